// Writing the movies of both sets: BuildSWF of every movie as a compressed file, beside zlib's
// deflate alone on the same uncompressed output. Throughput counts uncompressed bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "BenchSets.h"
#include "Brimcast.h"
#include "SWFMovieData.h"

namespace {

struct ParsedMovie {
    SWFMovieData::CMovie* movie = nullptr;
    std::vector<uint8_t> plain;   // the movie as BuildSWF writes it uncompressed
};

std::string OutputPath()
{
    return (std::filesystem::temp_directory_path() / ("rw_bench_build_" + std::to_string(getpid()) + ".swf")).string();
}

using benchsets::Set;

// Every movie of the set, parsed once and kept for the whole run.
const std::vector<ParsedMovie>& Corpus(Set set)
{
    static std::vector<ParsedMovie> sets[2];
    static bool loaded[2] = {};
    const int which = set == Set::Corpus ? 0 : 1;
    if (!loaded[which]) {
        loaded[which] = true;
        std::vector<ParsedMovie>& all = sets[which];
        const std::string out = OutputPath();
        for (const std::string& path : benchsets::MoviesOf(set)) {
            ParsedMovie m;
            if (ParseSWF(&m.movie, path.c_str(), nullptr, 1) != 1) {
                DeleteMovie(m.movie);
                continue;
            }
            m.movie->property->compressed = 0;
            if (BuildSWF(m.movie, out.c_str(), nullptr, 1) == 1)
                m.plain = ReadWholeFile(out);
            m.movie->property->compressed = 1;
            all.push_back(std::move(m));
        }
        std::remove(out.c_str());
    }
    return sets[which];
}

uint64_t PlainBytes(Set set)
{
    uint64_t total = 0;
    for (const ParsedMovie& m : Corpus(set))
        total += m.plain.size();
    return total;
}

void BM_BuildSWFCompressed(benchmark::State& state, Set set)
{
    const std::string out = OutputPath();
    const std::vector<ParsedMovie>& corpus = Corpus(set);   // parsed before the timing starts
    if (benchsets::SkipWhenEmpty(state, set, corpus.empty()))
        return;
    for (auto _ : state)
        for (const ParsedMovie& m : corpus)
            benchmark::DoNotOptimize(BuildSWF(m.movie, out.c_str(), nullptr, 1));
    std::remove(out.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PlainBytes(set)));
}
RW_BENCHMARK_SETS(BM_BuildSWFCompressed, ->Unit(benchmark::kMillisecond));

// The floor: zlib's deflate (default level) of the same bytes, without any file.
void BM_DeflateAlone(benchmark::State& state, Set set)
{
    std::vector<uint8_t> packed;
    const std::vector<ParsedMovie>& corpus = Corpus(set);
    if (benchsets::SkipWhenEmpty(state, set, corpus.empty()))
        return;
    for (auto _ : state)
        for (const ParsedMovie& m : corpus) {
            if (m.plain.size() <= 8)
                continue;
            uLongf size = compressBound(static_cast<uLong>(m.plain.size() - 8));
            packed.resize(size);
            compress2(packed.data(), &size, m.plain.data() + 8, static_cast<uLong>(m.plain.size() - 8),
                      Z_DEFAULT_COMPRESSION);
            benchmark::DoNotOptimize(packed.data());
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PlainBytes(set)));
}
RW_BENCHMARK_SETS(BM_DeflateAlone, ->Unit(benchmark::kMillisecond));

}  // namespace
