// Writing movies: BuildSWF of every movie as a compressed file, beside zlib's deflate alone
// on the same uncompressed output at the same level. Throughput counts uncompressed bytes.
// Two sets, reported apart: the test corpus, and the real-world movies of CORPUS_MEDIA
// (when set), whose movies of 1,000 frames or more are also timed one by one.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "Brimcast.h"
#include "CorpusWalk.h"
#include "SWFMovieData.h"

namespace {

constexpr int kLongMovieFrames = 1000;

struct ParsedMovie {
    std::string path;
    SWFMovieData::CMovie* movie = nullptr;
    std::vector<uint8_t> plain;   // the movie as BuildSWF writes it uncompressed
};

// Written files go to memory when the system has a memory file system: the benchmark times
// the writer, not the disk its output is flushed to.
std::string OutputPath()
{
    std::error_code ec;
    const std::filesystem::path shm("/dev/shm");
    const std::filesystem::path folder =
        std::filesystem::is_directory(shm, ec) && access(shm.c_str(), W_OK) == 0 ? shm
                                                                                   : std::filesystem::temp_directory_path();
    return (folder / ("rw_bench_build_" + std::to_string(getpid()) + ".swf")).string();
}

// Sorted movie files below a folder (SWF files and projectors).
std::vector<std::string> MovieFiles(const std::string& dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec))
        return out;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string ext = it->path().extension().string();
        if (!ec && it->is_regular_file(ec) && (ext == ".swf" || ext == ".exe"))
            out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Every movie of a folder, parsed once and kept for the whole run.
const std::vector<ParsedMovie>& Movies(const std::string& dir)
{
    static std::map<std::string, std::vector<ParsedMovie>> sets;
    if (auto it = sets.find(dir); it != sets.end())
        return it->second;
    std::vector<ParsedMovie>& all = sets[dir];
    const std::string out = OutputPath();
    for (const std::string& path : MovieFiles(dir)) {
        ParsedMovie m;
        m.path = path;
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
    return all;
}

uint64_t PlainBytes(const std::vector<const ParsedMovie*>& movies)
{
    uint64_t total = 0;
    for (const ParsedMovie* m : movies)
        total += m->plain.size();
    return total;
}

void BuildSWFCompressed(benchmark::State& state, const std::vector<const ParsedMovie*>& movies)
{
    if (movies.empty()) {
        state.SkipWithError("no movies");
        return;
    }
    const std::string out = OutputPath();
    for (auto _ : state)
        for (const ParsedMovie* m : movies)
            benchmark::DoNotOptimize(BuildSWF(m->movie, out.c_str(), nullptr, 1));
    std::remove(out.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PlainBytes(movies)));
}

// The floor: zlib's deflate (default level, as BuildSWF) of the same bytes, without any file.
void DeflateAlone(benchmark::State& state, const std::vector<const ParsedMovie*>& movies)
{
    if (movies.empty()) {
        state.SkipWithError("no movies");
        return;
    }
    std::vector<uint8_t> packed;
    for (auto _ : state)
        for (const ParsedMovie* m : movies) {
            if (m->plain.size() <= 8)
                continue;
            uLongf size = compressBound(static_cast<uLong>(m->plain.size() - 8));
            packed.resize(size);
            compress2(packed.data(), &size, m->plain.data() + 8, static_cast<uLong>(m->plain.size() - 8),
                      Z_DEFAULT_COMPRESSION);
            benchmark::DoNotOptimize(packed.data());
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PlainBytes(movies)));
}

std::vector<const ParsedMovie*> WholeSet(const std::string& dir)
{
    std::vector<const ParsedMovie*> out;
    for (const ParsedMovie& m : Movies(dir))
        out.push_back(&m);
    return out;
}

std::vector<const ParsedMovie*> OneMovie(const std::string& dir, const std::string& path)
{
    std::vector<const ParsedMovie*> out;
    for (const ParsedMovie& m : Movies(dir))
        if (m.path == path)
            out.push_back(&m);
    return out;
}

// The sets, and each long real-world movie (its frame count from the header alone).
const bool kRegistered = [] {
    const std::map<std::string, std::string> sets = {{"corpus", RW_CORPUS_DIR}, {"media", rwtest::MediaCorpusDir()}};
    for (const auto& [name, dir] : sets) {
        const std::string folder = dir;
        benchmark::RegisterBenchmark(("BM_BuildSWFCompressed/" + name).c_str(),
                                     [folder](benchmark::State& s) { BuildSWFCompressed(s, WholeSet(folder)); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_DeflateAlone/" + name).c_str(),
                                     [folder](benchmark::State& s) { DeflateAlone(s, WholeSet(folder)); })
            ->Unit(benchmark::kMillisecond);
    }
    const std::string media = rwtest::MediaCorpusDir();
    for (const std::string& path : MovieFiles(media)) {
        SWFMovieData::CMovieProperty property;
        if (ParseSWFProperty(&property, path.c_str()) != 1 || property.frameCount < kLongMovieFrames)
            continue;
        const std::string name = std::filesystem::path(path).lexically_relative(media).string();
        benchmark::RegisterBenchmark(("BM_BuildSWFCompressed/long/" + name).c_str(),
                                     [media, path](benchmark::State& s) { BuildSWFCompressed(s, OneMovie(media, path)); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_DeflateAlone/long/" + name).c_str(),
                                     [media, path](benchmark::State& s) { DeflateAlone(s, OneMovie(media, path)); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
