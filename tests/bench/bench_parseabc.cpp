// Classes and bytes per second of ParseABC over every DoABC block of the test corpus.
#include "CorpusWalk.h"
#include "Ostrelin.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const std::vector<rwtest::AbcBlock>& Blocks()
{
    static const std::vector<rwtest::AbcBlock> blocks = [] {
        std::vector<rwtest::AbcBlock> all;
        for (const std::string& movie : rwtest::CorpusMovies()) {
            for (rwtest::AbcBlock& b : rwtest::CollectAbcBlocks(movie)) all.push_back(std::move(b));
        }
        return all;
    }();
    return blocks;
}

void BM_ParseAbcCorpus(benchmark::State& state)
{
    const auto& blocks = Blocks();
    if (blocks.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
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

BENCHMARK(BM_ParseAbcCorpus)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
