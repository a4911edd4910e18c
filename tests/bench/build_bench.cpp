// Writing the test corpus: BuildSWF of every movie as a compressed file, beside zlib's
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

// Every movie of the corpus, parsed once and kept for the whole run.
const std::vector<ParsedMovie>& Corpus()
{
    static const std::vector<ParsedMovie> movies = [] {
        std::vector<ParsedMovie> all;
        std::error_code ec;
        const std::filesystem::path root(RW_CORPUS_DIR);
        if (!std::filesystem::is_directory(root, ec))
            return all;
        const std::string out = OutputPath();
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (ec || !it->is_regular_file() || it->path().extension() != ".swf")
                continue;
            ParsedMovie m;
            if (ParseSWF(&m.movie, it->path().string().c_str(), nullptr, 1) != 1) {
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
        return all;
    }();
    return movies;
}

uint64_t PlainBytes()
{
    uint64_t total = 0;
    for (const ParsedMovie& m : Corpus())
        total += m.plain.size();
    return total;
}

void BM_BuildSWFCompressed(benchmark::State& state)
{
    const std::string out = OutputPath();
    const std::vector<ParsedMovie>& corpus = Corpus();   // parsed before the timing starts
    for (auto _ : state)
        for (const ParsedMovie& m : corpus)
            benchmark::DoNotOptimize(BuildSWF(m.movie, out.c_str(), nullptr, 1));
    std::remove(out.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PlainBytes()));
}
BENCHMARK(BM_BuildSWFCompressed)->Unit(benchmark::kMillisecond);

// The floor: zlib's deflate (default level) of the same bytes, without any file.
void BM_DeflateAlone(benchmark::State& state)
{
    std::vector<uint8_t> packed;
    const std::vector<ParsedMovie>& corpus = Corpus();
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PlainBytes()));
}
BENCHMARK(BM_DeflateAlone)->Unit(benchmark::kMillisecond);

}  // namespace
