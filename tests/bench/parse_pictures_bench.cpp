// ParseSWF over the compressed corpus with the bitmap tags left undecoded (each still
// becomes its picture symbol, without pixels), beside the full parse and zlib's inflate of
// parse_bench.cpp; and the peak memory of a parse against the movie's uncompressed size.
// The undecoded parse swaps the bitmap handlers of the process-wide handler map for the
// time of the benchmark only: the library has no such mode.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Brimcast.h"
#include "MovieCorpus.h"
#include "SWFMovieData.h"
#include "SWFTags.h"
#include "swf/timeline/DefinitionHandler.h"

namespace {

using namespace benchcorpus;

// The bitmap handler without the picture codecs: the id is read and the tag bound.
template <class Tag>
TagBase* KeepPictureUndecoded(CSpriteParser* p, TagBase* raw, void*)
{
    return ParseDefinition<Tag, SWFMovieData::CPicture>(p, *raw, [](Tag& tag, SWFMovieData::CPicture& picture) {
        tag.ReadCharacterId();
        tag.BindSymbol(&picture);
    });
}

// Puts the undecoding handlers in place while it lives.
class PicturesUndecoded {
public:
    PicturesUndecoded()
    {
        CSpriteParser::BuildHandlerMap();
        Swap(kTagDefineBits, &KeepPictureUndecoded<TagDefBits>);
        Swap(kTagDefineBitsJPEG2, &KeepPictureUndecoded<TagDefBitsJpeg2>);
        Swap(kTagDefineBitsJPEG3, &KeepPictureUndecoded<TagDefBitsJpeg3>);
        Swap(kTagDefineBitsLossless, &KeepPictureUndecoded<TagDefBitsLossless>);
        Swap(kTagDefineBitsLossless2, &KeepPictureUndecoded<TagDefBitsLossLess2>);
    }
    ~PicturesUndecoded()
    {
        for (const auto& [code, handler] : m_saved)
            CSpriteParser::SetHandler(code, handler);
    }

private:
    void Swap(int code, SpriteTagHandler handler)
    {
        m_saved.emplace_back(code, CSpriteParser::FindHandler(code));
        CSpriteParser::SetHandler(code, handler);
    }
    std::vector<std::pair<int, SpriteTagHandler>> m_saved;
};

void ParseUndecoded(benchmark::State& state, Selection selection)
{
    PicturesUndecoded undecoded;
    ParseSelected(state, selection);
}

void BM_ParseSWF_CompressedCorpus_PicturesUndecoded(benchmark::State& state)
{
    ParseUndecoded(state, Selection::Compressed);
}
// Without the sound-heavy movies, whose sounds are decoded while they are read.
void BM_ParseSWF_CompressedWithoutSound_PicturesUndecoded(benchmark::State& state)
{
    ParseUndecoded(state, Selection::CompressedWithoutSound);
}

// Resident kilobytes of this process: the peak ("VmHWM") or the current ("VmRSS") value.
long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    }
    return -1;
}

// A forked child maps the pages of the program's and the libraries' files only as it first
// touches them, so their code and tables would count as growth of the parse: every
// readable file mapping is brought in beforehand (where the kernel can do so).
void MapFilePagesIn()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long start = 0;
        unsigned long end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3 || perms[0] != 'r')
            continue;
        const size_t path = line.find('/');
        if (path == std::string::npos || line.compare(path, 5, "/dev/") == 0)
            continue;
        madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_READ);
    }
}

// What a parsed movie holds that the parse decoded: picture pixels, and sound data blocks
// with their waveform peaks.
struct DecodedBytes {
    long long pixels = 0;
    long long sounds = 0;
};

DecodedBytes DecodedBytesOf(const SWFMovieData::CMovie* movie)
{
    DecodedBytes out;
    if (movie == nullptr || movie->property == nullptr)
        return out;
    for (const SWFMovieData::CSymbol* symbol : movie->property->symbols) {
        if (const auto* picture = dynamic_cast<const SWFMovieData::CPicture*>(symbol)) {
            if (picture->bitmap != nullptr)
                out.pixels += static_cast<long long>(picture->bitmap->pixels.size() * 4);
        } else if (const auto* sound = dynamic_cast<const SWFMovieData::CSound*>(symbol)) {
            out.sounds += sound->data != nullptr ? sound->dataCapacity : 0;
            if (sound->wave != nullptr) {
                for (const auto& peaks : sound->wave->peaks)
                    out.sounds += static_cast<long long>(peaks.capacity() * sizeof(uint16_t));
            }
        }
    }
    return out;
}

struct ParsePeak {
    long long growth = -1;   // bytes, -1 when unknown
    DecodedBytes decoded;
};

// The growth of the resident set while one movie is parsed (every character decoded, the
// file image kept), measured in a child so that nothing of an earlier parse counts: the
// files' pages are mapped in, the free heap is given back and the peak is reset to the
// current size before the parse. With it, what the parsed movie holds of decoded data.
ParsePeak ParsePeakGrowth(const MovieFile& m, bool picturesUndecoded)
{
    ParsePeak result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return result;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        ParsePeak peakOfChild;
        long long& growth = peakOfChild.growth;
        std::optional<PicturesUndecoded> undecoded;
        if (picturesUndecoded)
            undecoded.emplace();
        MapFilePagesIn();
        // Free memory the parent left in the heap goes back to the system, so that a parse
        // reusing it counts it again.
        malloc_trim(0);
        if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", refs);   // resets the peak resident size
            std::fclose(refs);
            const long before = StatusKb("VmRSS");
            SWFMovieData::CMovie* movie = nullptr;
            ParseSWF(&movie, m.path.c_str(), nullptr, 1);
            const long peak = StatusKb("VmHWM");
            peakOfChild.decoded = DecodedBytesOf(movie);
            DeleteMovie(movie);
            if (before >= 0 && peak >= 0)
                growth = (peak - before) * 1024LL;
        }
        const ssize_t written = write(pipeFds[1], &peakOfChild, sizeof peakOfChild);
        _exit(written == sizeof peakOfChild ? 0 : 1);
    }
    close(pipeFds[1]);
    if (child < 0 || read(pipeFds[0], &result, sizeof result) != sizeof result)
        result = ParsePeak{};
    close(pipeFds[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return result;
}

// Peak memory of a parse over the movie's uncompressed size, for the movies of 64 KB and
// more (below that a few pages of allocator and decoder state outweigh the movie): the
// largest ratio, the ratio of the sums, and how many stay under 4x. Every movie is parsed
// once beforehand, so that what the library sets up once per process (the installed font
// list, decoder tables) is not counted against one movie.
void PeakMemory(benchmark::State& state, bool picturesUndecoded)
{
    const auto& movies = Corpus();
    if (movies.empty()) {
        state.SkipWithError("no test corpus");
        return;
    }
    for (const MovieFile& m : movies) {
        SWFMovieData::CMovie* movie = nullptr;
        ParseSWF(&movie, m.path.c_str(), nullptr, 1);
        DeleteMovie(movie);
    }
    constexpr uint64_t kSmallest = 64 * 1024;
    double worst = 0;
    long long peakSum = 0;
    uint64_t sizeSum = 0;
    int measured = 0;
    int under4x = 0;
    std::string worstPath;
    for (auto _ : state) {
        for (const MovieFile& m : movies) {
            if (m.plainSize < kSmallest)
                continue;
            const ParsePeak peak = ParsePeakGrowth(m, picturesUndecoded);
            const long long growth = peak.growth;
            if (growth < 0)
                continue;
            const double ratio = double(growth) / double(m.plainSize);
            // Beside the ratio, what the parsed movie must hold, against the same size: the
            // kept file image (1x), picture pixels, sound data and waveform peaks.
            if (ratio >= 4.0)
                std::fprintf(stderr, "peak/size %.2f (%llu KB; held: file 1.00, pixels %.2f, sounds %.2f): %s\n", ratio,
                             (unsigned long long)(m.plainSize / 1024), double(peak.decoded.pixels) / double(m.plainSize),
                             double(peak.decoded.sounds) / double(m.plainSize), m.path.c_str());
            ++measured;
            under4x += ratio < 4.0 ? 1 : 0;
            peakSum += growth;
            sizeSum += m.plainSize;
            if (ratio > worst) {
                worst = ratio;
                worstPath = m.path;
            }
        }
    }
    state.counters["movies"] = measured;
    state.counters["under_4x"] = under4x;
    state.counters["peak_over_size_sum"] = sizeSum > 0 ? double(peakSum) / double(sizeSum) : 0;
    state.counters["peak_over_size_max"] = worst;
    std::fprintf(stderr, "largest peak/size: %.2f  %s\n", worst, worstPath.c_str());
}

void BM_ParseSWF_PeakMemory(benchmark::State& state) { PeakMemory(state, false); }
void BM_ParseSWF_PeakMemory_PicturesUndecoded(benchmark::State& state) { PeakMemory(state, true); }

}  // namespace

BENCHMARK(BM_ParseSWF_CompressedCorpus_PicturesUndecoded)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSWF_CompressedWithoutSound_PicturesUndecoded)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSWF_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSWF_PeakMemory_PicturesUndecoded)->Iterations(1)->Unit(benchmark::kMillisecond);
