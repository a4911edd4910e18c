// The two graphs that decode a sound: the waveform graph, which learns a sound's format and
// length and reduces it to peaks, and the decode graph, which streams PCM into a
// conversion chain. Both run to completion on the caller's behalf.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "media/sound/ChainStage.h"
#include "media/sound/Graph.h"
#include "media/sound/Renderers.h"

namespace rwsound {

// Peaks of a sound, one point per block of samples-per-point frames: per channel the
// largest positive sample and the largest magnitude of the negative ones (0..32768).
struct WavePeaks {
    int channels = 0;
    int sampleRate = 0;
    int bytesPerSample = 2;
    int samplesPerPoint = 16;
    std::vector<uint16_t> positive[2];
    std::vector<uint16_t> negative[2];

    int PointCount() const { return int(positive[0].size()); }
};

// Builds peaks from the PCM buffers a grabber hands over. The arrays are sized once for the
// points the sound's duration promises and grow only past them; they are handed out at
// about the size the data filled. Without `keepPoints` only the frames are counted: the
// peaks handed out carry the format and no points.
class PeakBuilder : public GrabberCallback {
public:
    void Reset(int channels, int bytesPerSample, int sampleRate, int samplesPerPoint, int64_t expectedPoints = 0,
               bool keepPoints = true);
    void OnBuffer(double seconds, const uint8_t* data, size_t length) override;
    int64_t FramesCounted() const { return m_frames.load(); }
    std::unique_ptr<WavePeaks> TakePeaks();

private:
    std::atomic<int64_t> m_frames{0};
    std::unique_ptr<WavePeaks> m_peaks;
    bool m_keepPoints = true;
};

// Frames per peak point at a sample rate: 4 at 11025 Hz, 8 at 22050 Hz, else 16.
int SamplesPerPoint(int sampleRate);

// Points a sound of `duration` (100 ns units) makes at that rate and block size; 0 when any
// of them is not positive.
int64_t ExpectedPoints(int64_t duration, int sampleRate, int samplesPerPoint);

class WaveGraph {
public:
    enum BuildResult : int { kReady = 0, kCannotBuild = -2, kNotPcm = -3, kNoDuration = -5 };
    enum class RunResult { Completed, Failed, Cancelled };

    // Builds and connects the graph over a WAV image or MP3 data that stays valid until
    // the graph is destroyed.
    int BuildFromMemory(const uint8_t* data, size_t size);
    void SetWorkProgress(WorkProgress* progress) { m_progress = progress; }
    // Before BuildFromMemory: the run learns format and length only, its peaks hold no points.
    void SetKeepPoints(bool keep) { m_keepPoints = keep; }
    // Runs to the end of the stream and hands out the peaks, also when the run failed or
    // was cancelled.
    RunResult Run(std::unique_ptr<WavePeaks>& out);

    int formatCode = 0;       // 2 for MPEG audio (also inside a WAV image), else 0
    int sampleRate = 0;
    int bitRate = 0;          // bits per second
    int bitsPerSample = 0;    // of the decoded PCM
    int channels = 0;
    bool durationKnown = false;
    int64_t duration = 0;     // 100 ns units
    int64_t totalFrames = 0;  // decoded sample frames, after Run

private:
    std::unique_ptr<FilterGraph> m_graph;
    PeakBuilder m_peaks;
    WorkProgress* m_progress = nullptr;
    bool m_keepPoints = true;
};

class DecodeGraph {
public:
    // `ok` is the chain's shared flag; the graph clears it when decoding stops early.
    explicit DecodeGraph(std::atomic<int>* ok);
    ~DecodeGraph();
    void SetWorkProgress(WorkProgress* progress) { m_progress = progress; }

    // Builds the graph once to learn the decoded format and the duration; false when the
    // data cannot be read as a WAV image or MPEG audio. isAudio tells whether PCM came out.
    bool OpenMemory(const uint8_t* data, size_t size);
    bool OpenFile(const std::string& path);
    // Decodes everything into `next`; returns the ok flag's final value.
    int RunMemory(const uint8_t* data, size_t size, ChainStage* next);
    int RunFile(const std::string& path, ChainStage* next);

    int durationMs = 0;
    bool isAudio = false;
    int bitRate = 0;
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;

private:
    class Callback;
    bool Build(const uint8_t* data, size_t size, ChainStage* next);
    bool ReadFile(const std::string& path);
    void Release();

    std::atomic<int>* m_ok;
    WorkProgress* m_progress = nullptr;
    std::unique_ptr<FilterGraph> m_graph;
    std::unique_ptr<Callback> m_callback;
    Grabber* m_grabber = nullptr;
    std::vector<uint8_t> m_file;        // a file's bytes, read once for both passes
    std::string m_filePath;
};

}  // namespace rwsound
