// The movies of both sets read into memory once, for the benchmarks that parse them.
#pragma once

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "BenchSets.h"
#include "Brimcast.h"
#include "CorpusWalk.h"
#include "SWFMovieData.h"

namespace benchcorpus {

using benchsets::Set;

struct MovieFile {
    std::string path;
    std::vector<uint8_t> bytes;   // the movie as stored (a projector's without the player)
    bool compressed = false;
    bool sound = false;           // holds sound definitions or stream sounds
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

// The SWF part of a file: the whole file, or the movie a projector carries before its
// trailer (signature and length).
inline std::vector<uint8_t> SwfPartOf(std::vector<uint8_t> file)
{
    const size_t n = file.size();
    if (n < 16)
        return file;
    const auto le32 = [&](size_t at) {
        return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
               uint32_t(file[at + 3]) << 24;
    };
    if (le32(n - 8) != 0xFA123456u || le32(n - 4) < 8 || le32(n - 4) > n - 8)
        return file;
    const size_t begin = n - 8 - le32(n - 4);
    return std::vector<uint8_t>(file.begin() + long(begin), file.end() - 8);
}

// Whether the uncompressed movie holds a sound definition or a stream sound head, on its
// timeline or a sprite's.
inline bool HasSoundTags(const std::vector<uint8_t>& image, size_t pos, size_t end, int depth = 0)
{
    constexpr int kDefineSound = 14, kSoundStreamHead = 18, kSoundStreamHead2 = 45, kDefineSprite = 39;
    while (pos + 2 <= end) {
        const unsigned head = image[pos] | unsigned(image[pos + 1]) << 8;
        pos += 2;
        size_t length = head & 0x3F;
        if (length == 0x3F) {
            if (pos + 4 > end)
                return false;
            length = image[pos] | size_t(image[pos + 1]) << 8 | size_t(image[pos + 2]) << 16 |
                     size_t(image[pos + 3]) << 24;
            pos += 4;
        }
        const int code = int(head >> 6);
        const size_t bodyEnd = pos + std::min(length, end - pos);
        if (code == kDefineSound || code == kSoundStreamHead || code == kSoundStreamHead2)
            return true;
        if (code == kDefineSprite && depth < 16 && bodyEnd - pos >= 4 &&
            HasSoundTags(image, pos + 4, bodyEnd, depth + 1))
            return true;
        pos = bodyEnd;
    }
    return false;
}

inline std::vector<MovieFile> LoadSet(Set set)
{
    std::vector<MovieFile> all;
    for (const std::string& path : benchsets::MoviesOf(set)) {
        MovieFile m;
        m.path = path;
        m.bytes = SwfPartOf(ReadWholeFile(path));
        std::vector<uint8_t> image;
        int version = 0;
        if (m.bytes.size() < 8 || !rwtest::LoadMovie(path, image, version) || image.size() < 9)
            continue;
        m.compressed = m.bytes[0] == 'C';
        m.plainSize = image.size();
        const size_t header = 8 + (5 + 4 * size_t(image[8] >> 3) + 7) / 8 + 4;
        m.sound = HasSoundTags(image, header, image.size());
        all.push_back(std::move(m));
    }
    return all;
}

// The set's movies, read once.
inline const std::vector<MovieFile>& Corpus(Set set)
{
    static const std::vector<MovieFile> corpus = LoadSet(Set::Corpus);
    static const std::vector<MovieFile> media = LoadSet(Set::Media);
    return set == Set::Corpus ? corpus : media;
}

// Which movies a benchmark reads: all, the compressed ones, the ones with sounds, or the
// compressed ones without sounds (where no sound is decoded while the movie is read).
enum class Selection { All, Compressed, Sound, CompressedWithoutSound };

inline bool Selected(const MovieFile& m, Selection selection)
{
    switch (selection) {
    case Selection::All: return true;
    case Selection::Compressed: return m.compressed;
    case Selection::Sound: return m.sound;
    case Selection::CompressedWithoutSound: return m.compressed && !m.sound;
    }
    return false;
}

// ParseSWF (keeping the file image) over the selected movies; throughput in uncompressed
// movie bytes.
inline void ParseSelected(benchmark::State& state, Set set, Selection selection)
{
    const auto& movies = Corpus(set);
    if (benchsets::SkipWhenEmpty(state, set, movies.empty()))
        return;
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
