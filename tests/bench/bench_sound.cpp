// Analysing the MP3 sounds of both sets (the waveform graph: splitter, decoder, peaks) beside
// libmpg123 alone decoding the same frames, for all of them and for those under 16 KB,
// where what a sound costs besides its frames shows. Throughput counts MP3 bytes.
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "BenchSets.h"
#include "SoundCorpus.h"
#include "media/sound/AudioGraphs.h"
#include "media/sound/Mp3Source.h"

namespace {

// The same sound is kept in two forms because the two benchmarks read different input: the graph
// takes the sound's own bytes, while libmpg123 is fed the audio frames alone. Both rates are
// computed from the size of data, so they can be compared.
struct Mp3Sound {
    std::vector<uint8_t> data;     // as the sound keeps it
    std::vector<uint8_t> frames;   // from the first audio frame on
};

using benchsets::Set;

// The bound is exclusive: a sound of 16,383 bytes counts as small, one of 16,384 does not.
constexpr size_t kSmallSound = 16 * 1024;

// The set's MP3 sounds, all of them or only those under 16 KB.
std::vector<Mp3Sound> LoadSounds(Set set, bool smallOnly)
{
    const std::string root = set == Set::Corpus ? rwtest::CorpusDir() : rwtest::MediaCorpusDir();
    std::vector<Mp3Sound> out;
    for (const soundtest::CorpusSound& s : soundtest::CollectSounds(benchsets::MoviesOf(set), root)) {
        // The upper four bits of the flags hold the sound format, and 2 is MP3: flags of 0x2F give
        // 2 and pass, 0x3F gives 3 and is skipped.
        if ((s.flags >> 4) != 2 || (smallOnly && s.data.size() >= kSmallSound))
            continue;
        // A sound that the source cannot open is left out here, so both benchmarks run over the
        // same list.
        rwsound::Mp3Source source;
        if (source.OpenMemory(s.data.data(), int64_t(s.data.size())))
            out.push_back({s.data, source.AudioFrames()});
    }
    return out;
}

const std::vector<Mp3Sound>& Sounds(Set set, bool smallOnly)
{
    // The first call loads all four lists, whichever one it asks for; later calls return
    // references to them. Callers fetch their list before the timing loop, which keeps loading out
    // of the measurement.
    static const std::vector<Mp3Sound> sets[2][2] = {
        {LoadSounds(Set::Corpus, false), LoadSounds(Set::Corpus, true)},
        {LoadSounds(Set::Media, false), LoadSounds(Set::Media, true)},
    };
    // The indexes must follow the order of the initialiser: corpus before media, then all sounds
    // before small ones.
    return sets[set == Set::Corpus ? 0 : 1][smallOnly ? 1 : 0];
}

int64_t TotalBytes(const std::vector<Mp3Sound>& sounds)
{
    int64_t n = 0;
    for (const Mp3Sound& s : sounds)
        n += int64_t(s.data.size());
    return n;
}

void AnalyseMp3(benchmark::State& state, Set set, bool smallOnly)
{
    const std::vector<Mp3Sound>& sounds = Sounds(set, smallOnly);
    if (benchsets::SkipWhenEmpty(state, set, sounds.empty()))
        return;
    int64_t frames = 0;
    for (auto _ : state) {
        for (const Mp3Sound& s : sounds) {
            // Graph and peaks are made anew for each sound, so setup and teardown are timed too.
            // With small sounds this share weighs most.
            rwsound::WaveGraph graph;
            if (graph.BuildFromMemory(s.data.data(), s.data.size()) != rwsound::WaveGraph::kReady)
                continue;
            std::unique_ptr<rwsound::WavePeaks> peaks;
            graph.Run(peaks);
            frames += graph.totalFrames;
        }
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes(sounds));
    state.counters["sounds"] = double(sounds.size());
    benchmark::DoNotOptimize(frames);
}

void Mpg123Alone(benchmark::State& state, Set set, bool smallOnly)
{
    const std::vector<Mp3Sound>& sounds = Sounds(set, smallOnly);
    if (benchsets::SkipWhenEmpty(state, set, sounds.empty()))
        return;
    mpg123_init();
    int64_t bytesOut = 0;
    for (auto _ : state) {
        for (const Mp3Sound& s : sounds) {
            mpg123_handle* h = mpg123_new(nullptr, nullptr);
            // Gapless decoding would trim encoder delay and padding from the output; without it
            // the samples of whole frames are delivered.
            mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
            mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
            mpg123_open_feed(h);
            // The whole sound is fed in one go, so a later request for more data means that its
            // end was reached.
            mpg123_feed(h, s.frames.data(), s.frames.size());
            while (true) {
                off_t num;
                unsigned char* audio;
                size_t n = 0;
                const int rc = mpg123_decode_frame(h, &num, &audio, &n);
                // A format report comes before the first samples and is no end of the stream, so
                // decoding goes on.
                if (rc == MPG123_NEW_FORMAT)
                    continue;
                if (rc != MPG123_OK)
                    break;
                bytesOut += int64_t(n);
            }
            mpg123_delete(h);
        }
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes(sounds));
    benchmark::DoNotOptimize(bytesOut);
}

void BM_AnalyseMp3(benchmark::State& state, Set set) { AnalyseMp3(state, set, false); }
void BM_Mpg123AloneMp3(benchmark::State& state, Set set) { Mpg123Alone(state, set, false); }
void BM_AnalyseMp3_Small(benchmark::State& state, Set set) { AnalyseMp3(state, set, true); }
void BM_Mpg123AloneMp3_Small(benchmark::State& state, Set set) { Mpg123Alone(state, set, true); }

}  // namespace

// Process CPU time includes the work of other threads, not just that of the thread running the
// loop.
RW_BENCHMARK_SETS(BM_AnalyseMp3, ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond));
RW_BENCHMARK_SETS(BM_Mpg123AloneMp3, ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond));
RW_BENCHMARK_SETS(BM_AnalyseMp3_Small, ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond));
RW_BENCHMARK_SETS(BM_Mpg123AloneMp3_Small, ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond));
BENCHMARK_MAIN();
