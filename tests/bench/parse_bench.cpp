// Reading movies of both sets: ParseSWF over every movie, and over the compressed ones beside
// zlib's inflate alone on the same movies. Throughput counts uncompressed movie bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Brimcast.h"
#include "MovieCorpus.h"
#include "SWFMovieData.h"

namespace {

using namespace benchcorpus;

// The selection is fixed in the wrapper and the set comes from the registration at the end, so one
// function yields a result per set.
void BM_ParseSWF_All(benchmark::State& state, Set set) { ParseSelected(state, set, Selection::All); }
void BM_ParseSWF_Compressed(benchmark::State& state, Set set) { ParseSelected(state, set, Selection::Compressed); }
// The movies with sounds: every sound is decoded for its symbol while the movie is read.
void BM_ParseSWF_SoundMovies(benchmark::State& state, Set set) { ParseSelected(state, set, Selection::Sound); }
// Pairs with BM_InflateOnly_CompressedWithoutSound: both pass the same selection, so the gap
// between them is the cost of parsing beyond zlib.
void BM_ParseSWF_CompressedWithoutSound(benchmark::State& state, Set set)
{
    ParseSelected(state, set, Selection::CompressedWithoutSound);
}

// zlib alone on the same compressed movies, from memory.
void InflateAll(benchmark::State& state, Set set, Selection selection)
{
    const auto& movies = Corpus(set);
    if (benchsets::SkipWhenEmpty(state, set, movies.empty()))
        return;
    // Allocated once before the timed loop and handed to each Inflate call, so setting up this
    // first megabyte is not measured.
    std::vector<uint8_t> out(1 << 20);
    uint64_t bytes = 0;
    for (auto _ : state) {
        for (const MovieFile& m : movies) {
            // The compression test stands beside the selection because there is nothing to inflate
            // in a plain movie, whatever the selection admits.
            if (!m.compressed || !Selected(m, selection))
                continue;
            benchmark::DoNotOptimize(Inflate(m.bytes, out));
            // Adds the uncompressed size, not m.bytes.size(), so the rate is in the same unit as
            // the parse benchmarks.
            bytes += m.plainSize;
        }
    }
    // The sum runs over all iterations, as SetBytesProcessed expects a total and divides by the
    // time itself.
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_InflateOnly_Compressed(benchmark::State& state, Set set) { InflateAll(state, set, Selection::Compressed); }
void BM_InflateOnly_CompressedWithoutSound(benchmark::State& state, Set set)
{
    InflateAll(state, set, Selection::CompressedWithoutSound);
}

void BM_ParseSWFProperty(benchmark::State& state, Set set)
{
    const auto& movies = Corpus(set);
    if (benchsets::SkipWhenEmpty(state, set, movies.empty()))
        return;
    for (auto _ : state) {
        for (const MovieFile& m : movies) {
            // A fresh property for each movie keeps results of one from reaching the next; its
            // construction and destruction are timed too.
            SWFMovieData::CMovieProperty property;
            benchmark::DoNotOptimize(ParseSWFProperty(&property, m.path.c_str()));
        }
    }
    // One item is one movie: 10 iterations over 50 movies report 500 items.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * movies.size()));
}

}  // namespace

// The second argument is a chain of calls applied to the registration. MeasureProcessCPUTime
// counts CPU time of the whole process, so work done on other threads is included.
RW_BENCHMARK_SETS(BM_ParseSWF_All, ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond));
RW_BENCHMARK_SETS(BM_ParseSWF_Compressed, ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond));
RW_BENCHMARK_SETS(BM_ParseSWF_SoundMovies, ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond));
RW_BENCHMARK_SETS(BM_ParseSWF_CompressedWithoutSound, ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond));
RW_BENCHMARK_SETS(BM_InflateOnly_Compressed, ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond));
RW_BENCHMARK_SETS(BM_InflateOnly_CompressedWithoutSound, ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond));
RW_BENCHMARK_SETS(BM_ParseSWFProperty, ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond));
