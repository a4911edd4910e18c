// Decompiled bytes per second of ReadAS over every action block of the test corpus.
#include "CorpusWalk.h"
#include "Quillon.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const std::vector<rwtest::ActionBlock>& Blocks()
{
    static const std::vector<rwtest::ActionBlock> blocks = [] {
        std::vector<rwtest::ActionBlock> all;
        for (const std::string& movie : rwtest::CorpusMovies()) {
            for (rwtest::ActionBlock& b : rwtest::CollectActionBlocks(movie)) all.push_back(std::move(b));
        }
        return all;
    }();
    return blocks;
}

void RunMode(benchmark::State& state, int mode)
{
    const auto& blocks = Blocks();
    if (blocks.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    size_t bytes = 0, textBytes = 0;
    for (auto _ : state) {
        for (const rwtest::ActionBlock& b : blocks) {
            char* text = ReadAS(b.bytes.data(), static_cast<int>(b.bytes.size()), b.kind, b.swfVersion, mode);
            if (text != nullptr) {
                textBytes += std::char_traits<char>::length(text);
                FreeAS(text);
            }
            bytes += b.bytes.size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["blocks"] = benchmark::Counter(static_cast<double>(blocks.size()) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
    state.counters["text_bytes"] = benchmark::Counter(static_cast<double>(textBytes), benchmark::Counter::kIsRate);
}

void BM_ReadAsFormattedCorpus(benchmark::State& state) { RunMode(state, kFormattedSource); }
void BM_ReadAsRawCorpus(benchmark::State& state) { RunMode(state, kRawSource); }

BENCHMARK(BM_ReadAsFormattedCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAsRawCorpus)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
