// The test corpus's movies read into memory once, for the benchmarks that parse them.
#pragma once

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "Brimcast.h"
#include "SWFMovieData.h"

namespace benchcorpus {

struct MovieFile {
    std::string path;
    std::vector<uint8_t> bytes;   // the file as stored
    bool compressed = false;
    uint64_t plainSize = 0;       // uncompressed image size
};

// Inflates a CWS body; answers the inflated byte count.
inline uint64_t Inflate(const std::vector<uint8_t>& file, std::vector<uint8_t>& out)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return 0;
    zs.next_in = const_cast<Bytef*>(file.data() + 8);
    zs.avail_in = static_cast<uInt>(file.size() - 8);
    uint64_t total = 0;
    int rc;
    do {
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        total += out.size() - zs.avail_out;
    } while (rc == Z_OK && (zs.avail_in > 0 || zs.avail_out == 0));
    inflateEnd(&zs);
    return total;
}

inline const std::vector<MovieFile>& Corpus()
{
    static const std::vector<MovieFile> movies = [] {
        std::vector<MovieFile> all;
        std::error_code ec;
        const std::filesystem::path root(RW_CORPUS_DIR);
        if (!std::filesystem::is_directory(root, ec))
            return all;
        std::vector<uint8_t> scratch(1 << 20);
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (ec || !it->is_regular_file() || it->path().extension() != ".swf")
                continue;
            MovieFile m;
            m.path = it->path().string();
            m.bytes = ReadWholeFile(m.path);
            if (m.bytes.size() < 8 || m.bytes[1] != 'W' || m.bytes[2] != 'S')
                continue;
            if (m.bytes[0] == 'F') {
                m.plainSize = m.bytes.size();
            } else if (m.bytes[0] == 'C') {
                m.compressed = true;
                m.plainSize = 8 + Inflate(m.bytes, scratch);
            } else {
                continue;
            }
            all.push_back(std::move(m));
        }
        return all;
    }();
    return movies;
}

// The corpus movies whose manifest row lists sound among their tag kinds.
inline const std::set<std::string>& SoundMovies()
{
    static const std::set<std::string> paths = [] {
        std::set<std::string> out;
        std::ifstream manifest(std::string(RW_CORPUS_DIR) + "/MANIFEST.tsv");
        std::string line;
        std::getline(manifest, line);
        std::vector<std::string> header;
        std::stringstream names(line);
        for (std::string cell; std::getline(names, cell, '\t');)
            header.push_back(cell);
        while (std::getline(manifest, line)) {
            std::stringstream row(line);
            std::vector<std::string> cells;
            for (std::string cell; std::getline(row, cell, '\t');)
                cells.push_back(cell);
            for (size_t i = 0; i < header.size() && i < cells.size(); ++i)
                if (header[i] == "tag_kinds" && cells[i].find("sound") != std::string::npos)
                    out.insert((std::filesystem::path(RW_CORPUS_DIR) / cells[0]).string());
        }
        return out;
    }();
    return paths;
}

// Which movies a benchmark reads: all, the compressed ones, the ones with sounds, or the
// compressed ones without sounds (where no sound is decoded while the movie is read).
enum class Selection { All, Compressed, Sound, CompressedWithoutSound };

inline bool Selected(const MovieFile& m, Selection selection)
{
    switch (selection) {
    case Selection::All: return true;
    case Selection::Compressed: return m.compressed;
    case Selection::Sound: return SoundMovies().count(m.path) != 0;
    case Selection::CompressedWithoutSound: return m.compressed && SoundMovies().count(m.path) == 0;
    }
    return false;
}

// ParseSWF (keeping the file image) over the selected movies; throughput in uncompressed
// movie bytes.
inline void ParseSelected(benchmark::State& state, Selection selection)
{
    const auto& movies = Corpus();
    if (movies.empty()) {
        state.SkipWithError("no test corpus");
        return;
    }
    uint64_t bytes = 0;
    for (auto _ : state) {
        for (const MovieFile& m : movies) {
            if (!Selected(m, selection))
                continue;
            SWFMovieData::CMovie* movie = nullptr;
            benchmark::DoNotOptimize(ParseSWF(&movie, m.path.c_str(), nullptr, 1));
            DeleteMovie(movie);
            bytes += m.plainSize;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

}  // namespace benchcorpus
