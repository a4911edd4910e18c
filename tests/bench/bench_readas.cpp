// Decompiled bytes per second of ReadAS over every action block of both sets.
#include "BenchSets.h"
#include "CorpusWalk.h"
#include "Quillon.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Measures how fast ReadAS turns action blocks into text, in formatted and in raw mode. LoadBlocks
// gathers the blocks of a set's movies, Blocks keeps them for the whole process, and RunMode feeds
// each one to ReadAS and frees the text. Input and output bytes are summed apart, so the
// throughput is per byte of action code.
std::vector<rwtest::ActionBlock> LoadBlocks(benchsets::Set set)
{
    std::vector<rwtest::ActionBlock> all;
    for (const std::string& movie : benchsets::MoviesOf(set)) {
        for (rwtest::ActionBlock& b : rwtest::CollectActionBlocks(movie)) all.push_back(std::move(b));
    }
    return all;
}

// The first call loads both sets, whichever is asked for, before the timed loop starts.
const std::vector<rwtest::ActionBlock>& Blocks(benchsets::Set set)
{
    static const std::vector<rwtest::ActionBlock> corpus = LoadBlocks(benchsets::Set::Corpus);
    static const std::vector<rwtest::ActionBlock> media = LoadBlocks(benchsets::Set::Media);
    return set == benchsets::Set::Corpus ? corpus : media;
}

void RunMode(benchmark::State& state, benchsets::Set set, int mode)
{
    const auto& blocks = Blocks(set);
    if (benchsets::SkipWhenEmpty(state, set, blocks.empty()))
        return;
    size_t bytes = 0, textBytes = 0;
    for (auto _ : state) {
        for (const rwtest::ActionBlock& b : blocks) {
            char* text = ReadAS(b.bytes.data(), static_cast<int>(b.bytes.size()), b.kind, b.swfVersion, mode);
            // A block that gives no text still adds its input bytes below.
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

void BM_ReadAsFormatted(benchmark::State& state, benchsets::Set set) { RunMode(state, set, kFormattedSource); }
void BM_ReadAsRaw(benchmark::State& state, benchsets::Set set) { RunMode(state, set, kRawSource); }

RW_BENCHMARK_SETS(BM_ReadAsFormatted, ->Unit(benchmark::kMillisecond));
RW_BENCHMARK_SETS(BM_ReadAsRaw, ->Unit(benchmark::kMillisecond));

}  // namespace

BENCHMARK_MAIN();
