// Analysing the corpus's MP3 sounds (the waveform graph: splitter, decoder, peaks) beside
// libmpg123 alone decoding the same frames. Throughput counts MP3 bytes.
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "SoundCorpus.h"
#include "media/sound/AudioGraphs.h"
#include "media/sound/Mp3Source.h"

namespace {

struct Mp3Sound {
    std::vector<uint8_t> data;     // as the sound keeps it
    std::vector<uint8_t> frames;   // from the first audio frame on
};

const std::vector<Mp3Sound>& Sounds()
{
    static const std::vector<Mp3Sound> sounds = [] {
        std::vector<Mp3Sound> out;
        for (const soundtest::CorpusSound& s : soundtest::CollectCorpusSounds()) {
            if ((s.flags >> 4) != 2)
                continue;
            rwsound::Mp3Source source;
            if (source.OpenMemory(s.data.data(), int64_t(s.data.size())))
                out.push_back({s.data, source.AudioFrames()});
        }
        return out;
    }();
    return sounds;
}

int64_t TotalBytes()
{
    int64_t n = 0;
    for (const Mp3Sound& s : Sounds())
        n += int64_t(s.data.size());
    return n;
}

void BM_AnalyseCorpusMp3(benchmark::State& state)
{
    int64_t frames = 0;
    for (auto _ : state) {
        for (const Mp3Sound& s : Sounds()) {
            rwsound::WaveGraph graph;
            if (graph.BuildFromMemory(s.data.data(), s.data.size()) != rwsound::WaveGraph::kReady)
                continue;
            std::unique_ptr<rwsound::WavePeaks> peaks;
            graph.Run(peaks);
            frames += graph.totalFrames;
        }
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes());
    state.counters["sounds"] = double(Sounds().size());
    benchmark::DoNotOptimize(frames);
}

void BM_Mpg123AloneCorpusMp3(benchmark::State& state)
{
    mpg123_init();
    int64_t bytesOut = 0;
    for (auto _ : state) {
        for (const Mp3Sound& s : Sounds()) {
            mpg123_handle* h = mpg123_new(nullptr, nullptr);
            mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
            mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
            mpg123_open_feed(h);
            mpg123_feed(h, s.frames.data(), s.frames.size());
            while (true) {
                off_t num;
                unsigned char* audio;
                size_t n = 0;
                const int rc = mpg123_decode_frame(h, &num, &audio, &n);
                if (rc == MPG123_NEW_FORMAT)
                    continue;
                if (rc != MPG123_OK)
                    break;
                bytesOut += int64_t(n);
            }
            mpg123_delete(h);
        }
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes());
    benchmark::DoNotOptimize(bytesOut);
}

}  // namespace

BENCHMARK(BM_AnalyseCorpusMp3)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mpg123AloneCorpusMp3)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
