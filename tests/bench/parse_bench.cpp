// Reading the test corpus: ParseSWF over every movie, and over the compressed ones beside
// zlib's inflate alone on the same movies. Throughput counts uncompressed movie bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Brimcast.h"
#include "MovieCorpus.h"
#include "SWFMovieData.h"

namespace {

using namespace benchcorpus;

void BM_ParseSWF_Corpus(benchmark::State& state) { ParseSelected(state, Selection::All); }
void BM_ParseSWF_CompressedCorpus(benchmark::State& state) { ParseSelected(state, Selection::Compressed); }
// The movies with sounds: every sound is decoded for its symbol while the movie is read.
void BM_ParseSWF_SoundMovies(benchmark::State& state) { ParseSelected(state, Selection::Sound); }
void BM_ParseSWF_CompressedWithoutSound(benchmark::State& state) { ParseSelected(state, Selection::CompressedWithoutSound); }

// zlib alone on the same compressed movies, from memory.
void InflateAll(benchmark::State& state, Selection selection)
{
    const auto& movies = Corpus();
    if (movies.empty()) {
        state.SkipWithError("no test corpus");
        return;
    }
    std::vector<uint8_t> out(1 << 20);
    uint64_t bytes = 0;
    for (auto _ : state) {
        for (const MovieFile& m : movies) {
            if (!m.compressed || !Selected(m, selection))
                continue;
            benchmark::DoNotOptimize(Inflate(m.bytes, out));
            bytes += m.plainSize;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_InflateOnly_CompressedCorpus(benchmark::State& state) { InflateAll(state, Selection::Compressed); }
void BM_InflateOnly_CompressedWithoutSound(benchmark::State& state)
{
    InflateAll(state, Selection::CompressedWithoutSound);
}

void BM_ParseSWFProperty_Corpus(benchmark::State& state)
{
    const auto& movies = Corpus();
    if (movies.empty()) {
        state.SkipWithError("no test corpus");
        return;
    }
    for (auto _ : state) {
        for (const MovieFile& m : movies) {
            SWFMovieData::CMovieProperty property;
            benchmark::DoNotOptimize(ParseSWFProperty(&property, m.path.c_str()));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * movies.size()));
}

}  // namespace

BENCHMARK(BM_ParseSWF_Corpus)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSWF_CompressedCorpus)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSWF_SoundMovies)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSWF_CompressedWithoutSound)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateOnly_CompressedCorpus)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateOnly_CompressedWithoutSound)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSWFProperty_Corpus)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
