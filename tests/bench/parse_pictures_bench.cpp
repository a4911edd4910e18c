// ParseSWF over the compressed movies of both sets with the bitmap tags left undecoded
// (each still becomes its picture symbol, without pixels), and with the sounds taken out
// as well (sound definitions become symbols without data or analysis, stream heads are
// kept as plain tags), beside the full parse and zlib's inflate of parse_bench.cpp; and
// the peak memory of a parse against the movie's uncompressed size. The undecoded parses
// swap handlers of the process-wide handler map for the time of the benchmark only: the
// library has no such mode.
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
#include "media/SoundImpl.h"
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

// DefineSound without its data: the id is read and the tag bound to a sound symbol.
TagBase* KeepSoundUndecoded(CSpriteParser* p, TagBase* raw, void*)
{
    return ParseDefinition<TagDefineSound, CSoundImpl>(p, *raw, [](TagDefineSound& tag, CSoundImpl& sound) {
        tag.ReadCharacterId();
        tag.BindSymbol(&sound);
    });
}

// A stream head kept as a plain tag: no stream sound opens, so its blocks stay plain tags.
template <class Tag>
TagBase* KeepStreamHeadOnly(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = new Tag(*raw);
    p->m_movie->AdoptTag(tag);
    return tag;
}

// Puts the undecoding handlers in place while it lives: for pictures, and for sounds too.
class PicturesUndecoded {
public:
    explicit PicturesUndecoded(bool soundsToo = false)
    {
        CSpriteParser::BuildHandlerMap();
        Swap(kTagDefineBits, &KeepPictureUndecoded<TagDefBits>);
        Swap(kTagDefineBitsJPEG2, &KeepPictureUndecoded<TagDefBitsJpeg2>);
        Swap(kTagDefineBitsJPEG3, &KeepPictureUndecoded<TagDefBitsJpeg3>);
        Swap(kTagDefineBitsLossless, &KeepPictureUndecoded<TagDefBitsLossless>);
        Swap(kTagDefineBitsLossless2, &KeepPictureUndecoded<TagDefBitsLossLess2>);
        if (soundsToo) {
            Swap(kTagDefineSound, &KeepSoundUndecoded);
            Swap(kTagSoundStreamHead, &KeepStreamHeadOnly<TagSoundStreamHead>);
            Swap(kTagSoundStreamHead2, &KeepStreamHeadOnly<TagSoundStreamHead2>);
        }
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

void ParseUndecoded(benchmark::State& state, Set set, Selection selection, bool soundsToo)
{
    PicturesUndecoded undecoded(soundsToo);
    ParseSelected(state, set, selection);
}

void BM_ParseSWF_Compressed_PicturesUndecoded(benchmark::State& state, Set set)
{
    ParseUndecoded(state, set, Selection::Compressed, false);
}
// Without the sound-heavy movies, whose sounds are decoded while they are read.
void BM_ParseSWF_CompressedWithoutSound_PicturesUndecoded(benchmark::State& state, Set set)
{
    ParseUndecoded(state, set, Selection::CompressedWithoutSound, false);
}
// Every compressed movie with its pictures and sounds taken out: shapes, texts, scripts
// and timelines, against BM_InflateOnly_Compressed.
void BM_ParseSWF_Compressed_PicturesSoundsUndecoded(benchmark::State& state, Set set)
{
    ParseUndecoded(state, set, Selection::Compressed, true);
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
// largest ratio, the ratio of the sums, and how many stay under 4x. For the ten largest
// movies, the peak against what the parsed movie must hold (the uncompressed movie and its
// pixels) and against the file; for the movies under 64 KB, the median growth (the fixed
// cost of a parse). Every movie is parsed once beforehand, so that what the library sets up
// once per process (the installed font list, decoder tables) is not counted against one movie.
void PeakMemory(benchmark::State& state, Set set, bool picturesUndecoded)
{
    const auto& movies = Corpus(set);
    if (benchsets::SkipWhenEmpty(state, set, movies.empty()))
        return;
    for (const MovieFile& m : movies) {
        SWFMovieData::CMovie* movie = nullptr;
        ParseSWF(&movie, m.path.c_str(), nullptr, 1);
        DeleteMovie(movie);
    }
    std::vector<const MovieFile*> bySize;
    for (const MovieFile& m : movies)
        bySize.push_back(&m);
    std::sort(bySize.begin(), bySize.end(), [](const MovieFile* a, const MovieFile* b) { return a->plainSize > b->plainSize; });
    constexpr uint64_t kSmallest = 64 * 1024;
    constexpr size_t kLargest = 10;
    double worst = 0;
    double worstHeld = 0;
    double worstFile = 0;
    long long peakSum = 0;
    uint64_t sizeSum = 0;
    int measured = 0;
    int under4x = 0;
    std::vector<long long> smallGrowth;
    std::string worstPath;
    for (auto _ : state) {
        for (size_t rank = 0; rank < bySize.size(); ++rank) {
            const MovieFile& m = *bySize[rank];
            const ParsePeak peak = ParsePeakGrowth(m, picturesUndecoded);
            const long long growth = peak.growth;
            if (growth < 0)
                continue;
            if (m.plainSize < kSmallest) {
                smallGrowth.push_back(growth);
                continue;
            }
            const double ratio = double(growth) / double(m.plainSize);
            if (rank < kLargest) {
                const double held = double(growth) / double(m.plainSize + uint64_t(peak.decoded.pixels));
                const double file = double(growth) / double(m.bytes.size());
                worstHeld = std::max(worstHeld, held);
                worstFile = std::max(worstFile, file);
                std::fprintf(stderr, "largest #%zu: peak %.1f MB = %.2fx (movie + pixels), %.2fx file: %s\n", rank + 1,
                             double(growth) / 1e6, held, file, m.path.c_str());
            }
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
    std::sort(smallGrowth.begin(), smallGrowth.end());
    state.counters["movies"] = measured;
    state.counters["under_4x"] = under4x;
    state.counters["peak_over_size_sum"] = sizeSum > 0 ? double(peakSum) / double(sizeSum) : 0;
    state.counters["peak_over_size_max"] = worst;
    state.counters["top10_peak_over_held_max"] = worstHeld;
    state.counters["top10_peak_over_file_max"] = worstFile;
    state.counters["small_median_KB"] = smallGrowth.empty() ? 0 : double(smallGrowth[smallGrowth.size() / 2]) / 1024;
    std::fprintf(stderr, "largest peak/size: %.2f  %s\n", worst, worstPath.c_str());
}

void BM_ParseSWF_PeakMemory(benchmark::State& state, Set set) { PeakMemory(state, set, false); }
void BM_ParseSWF_PeakMemory_PicturesUndecoded(benchmark::State& state, Set set) { PeakMemory(state, set, true); }

}  // namespace

RW_BENCHMARK_SETS(BM_ParseSWF_Compressed_PicturesUndecoded, ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond));
RW_BENCHMARK_SETS(BM_ParseSWF_CompressedWithoutSound_PicturesUndecoded,
                  ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond));
RW_BENCHMARK_SETS(BM_ParseSWF_Compressed_PicturesSoundsUndecoded, ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond));
RW_BENCHMARK_SETS(BM_ParseSWF_PeakMemory, ->Iterations(1)->Unit(benchmark::kMillisecond));
RW_BENCHMARK_SETS(BM_ParseSWF_PeakMemory_PicturesUndecoded, ->Iterations(1)->Unit(benchmark::kMillisecond));
