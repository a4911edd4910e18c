// Classes and bytes per second of ParseABC over every DoABC block of both sets.
#include "BenchSets.h"
#include "CorpusWalk.h"
#include "Ostrelin.h"

#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_MAIN();
