// Classes and bytes per second of ParseABC over every DoABC block of both sets, and for each
// set the cost per byte of each block against the median block's (no block may cost much
// more).
#include "BenchSets.h"
#include "CorpusWalk.h"
#include "Ostrelin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstring>
#include <limits>
#include <vector>

namespace {

std::vector<rwtest::AbcBlock> LoadBlocks(benchsets::Set set)
{
    std::vector<rwtest::AbcBlock> all;
    for (const std::string& movie : benchsets::MoviesOf(set)) {
        for (rwtest::AbcBlock& b : rwtest::CollectAbcBlocks(movie)) all.push_back(std::move(b));
    }
    return all;
}

const std::vector<rwtest::AbcBlock>& Blocks(benchsets::Set set)
{
    static const std::vector<rwtest::AbcBlock> corpus = LoadBlocks(benchsets::Set::Corpus);
    static const std::vector<rwtest::AbcBlock> media = LoadBlocks(benchsets::Set::Media);
    return set == benchsets::Set::Corpus ? corpus : media;
}

void BM_ParseAbc(benchmark::State& state, benchsets::Set set)
{
    const auto& blocks = Blocks(set);
    if (benchsets::SkipWhenEmpty(state, set, blocks.empty()))
        return;
    size_t bytes = 0, classes = 0;
    for (auto _ : state) {
        for (const rwtest::AbcBlock& b : blocks) {
            AbcClassList* list = ParseABC(b.body.data(), static_cast<int>(b.body.size()));
            classes += static_cast<size_t>(list->count);
            FreeABC(list);
            bytes += b.body.size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["classes"] = benchmark::Counter(static_cast<double>(classes), benchmark::Counter::kIsRate);
    state.counters["blocks"] = benchmark::Counter(static_cast<double>(blocks.size()) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

RW_BENCHMARK_SETS(BM_ParseAbc, ->Unit(benchmark::kMillisecond));

// Bytes of class text ParseABC writes for a block.
size_t TextBytes(const std::vector<uint8_t>& body)
{
    AbcClassList* list = ParseABC(body.data(), static_cast<int>(body.size()));
    size_t bytes = 0;
    for (int i = 0; i < list->count; ++i)
        bytes += std::strlen(list->entries[i].source);
    FreeABC(list);
    return bytes;
}

// CPU time of this thread: a block's cost without the time other processes take the
// processor away.
double ThreadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The worst of the costs against their median.
double WorstRatio(const std::vector<double>& costs)
{
    std::vector<double> sorted = costs;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    return sorted.back() / median;
}

// The cost per byte of each block of the set (the fastest of the runs) against the median
// block's: the worst ratio, over all blocks and over blocks of 16 KB or more
// (where a block's fixed cost no longer counts). Also per byte of the text written:
// a block whose text is many times its size costs that much more per block byte.
void BM_ParseAbcBlockCost(benchmark::State& state, benchsets::Set set)
{
    const auto& blocks = Blocks(set);
    if (benchsets::SkipWhenEmpty(state, set, blocks.empty()))
        return;
    std::vector<double> perTextByte;
    std::vector<double> best(blocks.size(), std::numeric_limits<double>::max());
    for (auto _ : state) {
        for (size_t i = 0; i < blocks.size(); ++i) {
            const auto& body = blocks[i].body;
            const double start = ThreadCpuNs();
            FreeABC(ParseABC(body.data(), static_cast<int>(body.size())));
            const double took = ThreadCpuNs() - start;
            best[i] = std::min(best[i], took / static_cast<double>(std::max<size_t>(body.size(), 1)));
        }
    }
    std::vector<double> sorted = best;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    double worst = 0, worstLarge = 0, worstBytes = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (best[i] / median > worst) {
            worst = best[i] / median;
            worstBytes = static_cast<double>(blocks[i].body.size());
        }
        if (blocks[i].body.size() >= 16 * 1024)
            worstLarge = std::max(worstLarge, best[i] / median);
    }
    state.counters["blocks"] = static_cast<double>(blocks.size());
    state.counters["median_ns_per_byte"] = median;
    state.counters["worst_ratio"] = worst;
    state.counters["worst_block_bytes"] = worstBytes;
    state.counters["worst_ratio_16KB_up"] = worstLarge;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (const size_t text = TextBytes(blocks[i].body); text > 0)  // a block without classes has no text
            perTextByte.push_back(best[i] * static_cast<double>(blocks[i].body.size()) / static_cast<double>(text));
    }
    if (!perTextByte.empty())
        state.counters["worst_ratio_per_text_byte"] = WorstRatio(perTextByte);
}

RW_BENCHMARK_SETS(BM_ParseAbcBlockCost, ->Unit(benchmark::kMillisecond)->Iterations(3));

}  // namespace

BENCHMARK_MAIN();
