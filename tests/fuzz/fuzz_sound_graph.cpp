// The waveform graph over arbitrary sound data: build, run to the end, hand out the peaks.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "media/sound/AudioGraphs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    rwsound::WaveGraph graph;
    if (graph.BuildFromMemory(data, size) == rwsound::WaveGraph::kReady) {
        std::unique_ptr<rwsound::WavePeaks> peaks;
        graph.Run(peaks);
    }
    return 0;
}
