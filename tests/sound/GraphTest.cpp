// The filter graphs over in-memory sounds: what they learn, the peaks they build, the PCM
// they hand on, and how they end.
#include <gtest/gtest.h>

#include <mpg123.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "Mp3Frames.h"
#include "SoundCorpus.h"
#include "media/sound/AudioGraphs.h"
#include "media/sound/Mp3Source.h"
#include "media/sound/MpegFilters.h"
#include "media/sound/Sources.h"

using namespace rwsound;

namespace {

// The tests below edit the returned image by byte offset: 20 is the low byte of the format tag, 22
// that of the channel count. Their cases depend on the header keeping that layout.
std::vector<uint8_t> WavOf(int channels, int rate, int bits, const std::vector<uint8_t>& samples)
{
    return BuildWavImage(WavFormat::Pcm(channels, rate, bits), samples.data(), samples.size());
}

// Copies the samples in host byte order, which matches the little-endian order of WAV data only on
// a little-endian machine.
std::vector<uint8_t> Pcm16(const std::vector<int16_t>& s)
{
    std::vector<uint8_t> b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}

// Frames libmpg123 alone decodes from the data, with gapless handling off.
int64_t Mpg123Frames(const std::vector<uint8_t>& data, int& channels)
{
    mpg123_init();
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    // With gapless handling on, mpg123 could trim encoder delay and padding, and the total would
    // no longer be whole frames times samples per frame.
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_open_feed(h);
    // The whole stream is fed at once, so when the decoder asks for more data the input is used
    // up, and the loop below treats that like any other end.
    mpg123_feed(h, data.data(), data.size());
    int64_t bytes = 0;
    long rate = 0;
    int enc = 0;
    channels = 0;
    while (true) {
        off_t num;
        unsigned char* audio;
        size_t n = 0;
        const int rc = mpg123_decode_frame(h, &num, &audio, &n);
        // A new format is announced by a return of its own, before audio in that format is handed
        // out. The channel count is picked up here, and the loop goes on to the frame itself.
        if (rc == MPG123_NEW_FORMAT) {
            mpg123_getformat(h, &rate, &channels, &enc);
            continue;
        }
        if (rc != MPG123_OK)
            break;
        bytes += int64_t(n);
    }
    mpg123_delete(h);
    // Each sample takes 2 bytes: a stereo MPEG-1 Layer III frame gives 4608 bytes, and 4608 / (2 *
    // 2) = 1152 frames. A stream that never announced a format leaves channels at 0 and must not
    // reach the division.
    return channels == 0 ? 0 : bytes / (2 * channels);
}

// Collects what reaches the end of a chain.
class Collect : public ChainStage {
public:
    using ChainStage::ChainStage;
    // The block that reaches failAfter is still stored and counted, and the call still returns 1.
    // The stop is signalled through Fail() alone, so a test can tell whether the graph notices it
    // without a 0 from this stage.
    int Process(ChainBlock& block) override
    {
        if (!Ok())
            return 0;
        bytes.insert(bytes.end(), block.data, block.data + block.bytes);
        ++calls;
        if (failAfter > 0 && calls >= failAfter)
            Fail();
        return 1;
    }
    std::vector<uint8_t> bytes;
    int calls = 0;
    // 0 means the stage never fails by itself.
    int failAfter = 0;
};

// A progress sink with a fixed range that records what it is told. The answer to IsCancelled is
// whatever the test set beforehand, so a cancelled run does not depend on timing.
class Progress : public WorkProgress {
public:
    int64_t Maximum() const override { return 1000; }
    int64_t Position() const override { return 0; }
    void SetProgress(int64_t p) override { last = p; ++reports; }
    bool IsCancelled() const override { return cancel; }
    int64_t last = -1;
    int reports = 0;
    bool cancel = false;
};

}  // namespace

// Checks the graph against two independent readings of the same bytes: Mp3Source for the rate and
// frame size, and libmpg123 fed with the extracted audio frames for the length.
TEST(WaveGraph, CorpusMp3SoundsDecodeToFramesTimesSamplesPerFrame)
{
    int checked = 0;
    for (const soundtest::CorpusSound& s : soundtest::CollectCorpusSounds()) {
        // The format code sits above the low four bits of the flags, and 2 is MP3: flags of 0x2F
        // give 0x2F >> 4 = 2.
        if ((s.flags >> 4) != 2 || s.data.empty())
            continue;
        SCOPED_TRACE(s.where);
        Mp3Source source;
        // Data that Mp3Source cannot open are passed over without a failure. The count checked at
        // the end keeps the test from passing when nearly everything was passed over.
        if (!source.OpenMemory(s.data.data(), int64_t(s.data.size())))
            continue;
        WaveGraph graph;
        ASSERT_EQ(graph.BuildFromMemory(s.data.data(), s.data.size()), WaveGraph::kReady);
        std::unique_ptr<WavePeaks> peaks;
        ASSERT_EQ(graph.Run(peaks), WaveGraph::RunResult::Completed);
        ASSERT_TRUE(peaks);
        EXPECT_EQ(graph.formatCode, 2);
        EXPECT_EQ(graph.sampleRate, source.SampleRate());
        EXPECT_EQ(graph.bitsPerSample, 16);
        int channels = 0;
        const std::vector<uint8_t> frames = source.AudioFrames();
        EXPECT_EQ(graph.totalFrames, Mpg123Frames(frames, channels));
        EXPECT_EQ(graph.totalFrames % source.FirstHeader().samplesPerFrame, 0);
        // The division rounds up, because a last point with fewer samples still counts. At 16
        // samples per point, 11520 frames make 720 points and 11521 would make 721.
        EXPECT_EQ(peaks->PointCount(), (graph.totalFrames + SamplesPerPoint(graph.sampleRate) - 1) / SamplesPerPoint(graph.sampleRate));
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

TEST(WaveGraph, PcmImageGivesItsFormatFramesAndPeaks)
{
    // Stereo 16-bit at 22050 Hz: 8 frames per point, channel 0 from the even samples.
    std::vector<int16_t> samples;
    // The pattern repeats every 8 frames, the size of one point at this rate, so every point has
    // the same peaks: 5 and -7 in channel 0, 100 and -32768 in channel 1. Any point can then stand
    // for the rest.
    for (int i = 0; i < 10000; ++i) {
        samples.push_back(int16_t(i % 8 == 0 ? 5 : i % 8 == 1 ? -7 : 0));
        samples.push_back(int16_t(i % 8 == 3 ? -32768 : 100));
    }
    const std::vector<uint8_t> image = WavOf(2, 22050, 16, Pcm16(samples));
    WaveGraph graph;
    ASSERT_EQ(graph.BuildFromMemory(image.data(), image.size()), WaveGraph::kReady);
    std::unique_ptr<WavePeaks> peaks;
    ASSERT_EQ(graph.Run(peaks), WaveGraph::RunResult::Completed);
    EXPECT_EQ(graph.formatCode, 0);
    EXPECT_EQ(graph.sampleRate, 22050);
    EXPECT_EQ(graph.channels, 2);
    // Bits per second: 22050 frames of 4 bytes, times 8, is 705600.
    EXPECT_EQ(graph.bitRate, 22050 * 4 * 8);
    EXPECT_EQ(graph.totalFrames, 10000);
    // Durations count units of 100 ns, rounded down: 10000 frames at 22050 Hz give 4535147. The
    // product is 10^11, so it has to be formed in 64 bits.
    EXPECT_EQ(graph.duration, int64_t(10000) * 10000000 / 22050);
    ASSERT_EQ(peaks->PointCount(), 1250);
    EXPECT_EQ(peaks->samplesPerPoint, 8);
    EXPECT_EQ(peaks->positive[0][7], 5);
    // Negative peaks are kept as magnitudes in unsigned 16-bit values, which is why -32768 can
    // appear below as 32768.
    EXPECT_EQ(peaks->negative[0][7], 7);
    EXPECT_EQ(peaks->positive[1][7], 100);
    EXPECT_EQ(peaks->negative[1][7], 32768);
}

// Each case must already be refused while the graph is built, so Run is not called. EXPECT rather
// than ASSERT lets the remaining cases go on after a mismatch.
TEST(WaveGraph, RefusesWhatItCannotDecode)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        int result;
    };
    std::vector<uint8_t> adpcmWav = WavOf(1, 22050, 16, std::vector<uint8_t>(100, 1));
    adpcmWav[20] = 2;   // format tag 2: no decoder for it
    std::vector<uint8_t> zeroChannels = WavOf(1, 22050, 16, std::vector<uint8_t>(100, 1));
    zeroChannels[22] = 0;
    std::vector<uint8_t> short32 = WavOf(1, 8000, 8, std::vector<uint8_t>(40, 0x80));
    // Cuts the image off inside its header. MemorySource does not take a WAV image of 32 bytes for
    // WAV, as its own test below shows, and there are no MPEG frames in it either.
    short32.resize(32);
    const Case cases[] = {
        {"random bytes", std::vector<uint8_t>(5000, 0x3C), WaveGraph::kCannotBuild},
        {"layer II frames", soundtest::Frames(soundtest::kMpeg1Layer2, 10), WaveGraph::kCannotBuild},
        {"WAV of an unknown format", adpcmWav, WaveGraph::kCannotBuild},
        {"WAV with 0 channels", zeroChannels, WaveGraph::kCannotBuild},
        {"a 32-byte WAV-looking block", short32, WaveGraph::kCannotBuild},
    };
    for (const Case& c : cases) {
        WaveGraph graph;
        EXPECT_EQ(graph.BuildFromMemory(c.data.data(), c.data.size()), c.result) << c.what;
    }
}

TEST(WaveGraph, CancellationStopsTheRunAndHandsOutThePeaksSoFar)
{
    // Thirty seconds of mono sound, so that a run which ignored the cancellation would have plenty
    // left to stream and would end as Completed.
    const std::vector<uint8_t> image = WavOf(1, 44100, 16, std::vector<uint8_t>(44100 * 2 * 30, 0x10));
    WaveGraph graph;
    Progress progress;
    progress.cancel = true;
    ASSERT_EQ(graph.BuildFromMemory(image.data(), image.size()), WaveGraph::kReady);
    graph.SetWorkProgress(&progress);
    std::unique_ptr<WavePeaks> peaks;
    const auto begin = std::chrono::steady_clock::now();
    const WaveGraph::RunResult result = graph.Run(peaks);
    // The run streams on this thread and asks at its first check.
    EXPECT_EQ(result, WaveGraph::RunResult::Cancelled);
    // Cancelling is not treated as a failure: the caller still receives a peaks object, though it
    // covers only what was streamed before the stop.
    EXPECT_TRUE(peaks != nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
}

// Threads of this process, as the kernel lists them.
int ThreadCount()
{
    // Linux keeps one directory per live thread under /proc/self/task, so counting the entries
    // counts the threads, the calling one included.
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

TEST(WaveGraph, AnalysisRunsOnTheCallingThreadWithoutStartingAny)
{
    // Takes its samples inside the progress callback, which is when the analysis is under way; a
    // thread that came and went between two reports would not be seen.
    class ThreadWatch : public Progress {
    public:
        void SetProgress(int64_t p) override
        {
            Progress::SetProgress(p);
            onCaller = onCaller && std::this_thread::get_id() == caller;
            most = std::max(most, ThreadCount());
        }
        // Taken when the object is constructed, so the watch has to be created on the same thread
        // that calls Run.
        std::thread::id caller = std::this_thread::get_id();
        bool onCaller = true;
        int most = 0;
    };
    const std::vector<uint8_t> wav = WavOf(2, 44100, 16, std::vector<uint8_t>(44100 * 4 * 20, 0x10));
    const std::vector<uint8_t> mp3 = soundtest::Frames(soundtest::kMpeg1Stereo128, 400);
    for (const std::vector<uint8_t>* data : {&wav, &mp3}) {
        WaveGraph graph;
        ThreadWatch watch;
        ASSERT_EQ(graph.BuildFromMemory(data->data(), data->size()), WaveGraph::kReady);
        graph.SetWorkProgress(&watch);
        // Counted after the graph is built, so the comparison below concerns only threads that
        // appear during the run.
        const int before = ThreadCount();
        std::unique_ptr<WavePeaks> peaks;
        EXPECT_EQ(graph.Run(peaks), WaveGraph::RunResult::Completed);
        // Without a single report onCaller would keep its initial true and prove nothing.
        EXPECT_GT(watch.reports, 0);
        EXPECT_TRUE(watch.onCaller);
        EXPECT_EQ(watch.most, before);
    }
}

namespace {

// What the analysis of a sound gives, run on a thread of its own (a decoder set up for it)
// or on `thread` after other sounds, each first analysed and cancelled after a frame when
// `cancelFirst` (a decoder left in the middle of a stream).
struct Analysis {
    // Stays -1 when the analysis did not complete. Two failed analyses compare equal, so a test
    // that compares them must also rule out -1.
    int64_t frames = -1;
    std::vector<uint16_t> positive[2];
    std::vector<uint16_t> negative[2];
    bool operator==(const Analysis&) const = default;
};

Analysis Analyse(const std::vector<uint8_t>& data, bool cancelFirst)
{
    // The throwaway run has its own graph, destroyed at the end of this block. What can carry over
    // to the real analysis is therefore what the thread keeps, not what the graph holds.
    if (cancelFirst) {
        WaveGraph graph;
        Progress cancel;
        cancel.cancel = true;
        if (graph.BuildFromMemory(data.data(), data.size()) == WaveGraph::kReady) {
            graph.SetWorkProgress(&cancel);
            std::unique_ptr<WavePeaks> dropped;
            graph.Run(dropped);
        }
    }
    Analysis a;
    WaveGraph graph;
    std::unique_ptr<WavePeaks> peaks;
    if (graph.BuildFromMemory(data.data(), data.size()) != WaveGraph::kReady ||
        graph.Run(peaks) != WaveGraph::RunResult::Completed || !peaks)
        return a;
    a.frames = graph.totalFrames;
    for (int c = 0; c < 2; ++c) {
        a.positive[c] = peaks->positive[c];
        a.negative[c] = peaks->negative[c];
    }
    return a;
}

}  // namespace

// A thread keeps its MP3 decoder between sounds: every sound decodes as with a decoder of
// its own, also after a sound whose analysis was cancelled in the middle of its stream.
TEST(WaveGraph, ADecoderKeptBetweenSoundsStartsEachSoundAfresh)
{
    // Two generated streams of different MPEG version and channel count come first, so the kept
    // decoder has to change format even if the corpus adds nothing. At most six corpus sounds
    // follow.
    std::vector<std::vector<uint8_t>> sounds = {soundtest::Frames(soundtest::kMpeg1Stereo128, 40),
                                                soundtest::Frames(soundtest::kMpeg2Mono64, 40)};
    for (const soundtest::CorpusSound& s : soundtest::CollectCorpusSounds()) {
        if ((s.flags >> 4) == 2 && !s.data.empty() && sounds.size() < 8)
            sounds.push_back(s.data);
    }
    std::vector<Analysis> own(sounds.size());
    // Each reference result comes from a new thread that is joined before the next starts, so no
    // decoder kept by a thread can be shared between sounds.
    for (size_t i = 0; i < sounds.size(); ++i)
        std::thread([&, i] { own[i] = Analyse(sounds[i], false); }).join();
    // One thread goes through both rounds, so its decoder passes from sound to sound. The second
    // round also puts a cancelled run of the same sound before each analysis.
    std::thread([&] {
        for (const bool cancelFirst : {false, true}) {
            for (size_t i = 0; i < sounds.size(); ++i) {
                EXPECT_NE(own[i].frames, -1) << i;
                EXPECT_TRUE(Analyse(sounds[i], cancelFirst) == own[i]) << "sound " << i << (cancelFirst ? ", after a cancelled run" : "");
            }
        }
    }).join();
}

// Expected values are peaks per point, with negative ones as magnitudes. In the first case 16
// frames of 3 give 3 and 0, and the four left over contain -9 and give 3 and 9. Samples of 8 bits
// are centred on 128, so 255 counts as 127 and 0 as -128.
TEST(PeakBuilder, PointsFollowTheBuffers)
{
    struct Case {
        const char* what;
        int channels, bytesPerSample, samplesPerPoint;
        std::vector<uint8_t> buffer;
        std::vector<uint16_t> positive0, negative0;
        std::vector<uint16_t> positive1 = {}, negative1 = {};   // empty for mono
        // A buffer boundary closes the current point even when it is not full: 4 bytes hold the
        // samples 4 and -1, and the next two start a second point although 16 would fit in one.
        size_t firstBufferBytes = 0;                            // 0: one buffer
        // Only a hint for the builder. The cases with 100000 and with 2 promised points show that
        // neither too high nor too low a value changes the points that come out.
        int64_t expectedPoints = 0;                             // what the duration promised
    };
    std::vector<int16_t> twenty(20, 3);
    twenty[17] = -9;
    const Case cases[] = {
        {"20 mono frames at 16 per point", 1, 2, 16, Pcm16(twenty), {3, 3}, {0, 9}},
        {"one block of 5, -7, 0, -32768", 1, 2, 16, Pcm16({5, -7, 0, -32768}), {5}, {32768}},
        {"8-bit silence", 1, 1, 16, {128, 128, 128}, {0}, {0}},
        {"8-bit extremes", 1, 1, 2, {255, 128, 0, 128}, {127, 0}, {0, 128}},
        {"stereo channels kept apart", 2, 2, 2, Pcm16({100, -5, -300, 7, 1, 2}), {100, 1}, {300, 0}, {7, 2}, {5, 0}},
        {"8-bit stereo", 2, 1, 4, {200, 10, 128, 255}, {72}, {0}, {127}, {118}},
        {"a third channel is not tracked", 3, 2, 16, Pcm16({1, 2, 30000, -4, -5, -30000}), {1}, {4}, {2}, {5}},
        {"a second buffer starts a new point", 1, 2, 16, Pcm16({4, -1, 6, -2}), {4, 6}, {1, 2}, {}, {}, 4},
        {"a duration promising far more points", 2, 2, 1, Pcm16({1, -2, 3, -4}), {1, 3}, {0, 0}, {0, 0}, {2, 4}, 0, 100000},
        {"a duration promising fewer points", 1, 2, 1, Pcm16({1, -1, 2, -2, 3}), {1, 0, 2, 0, 3}, {0, 1, 0, 2, 0}, {}, {}, 0, 2},
    };
    for (const Case& c : cases) {
        PeakBuilder b;
        b.Reset(c.channels, c.bytesPerSample, 44100, c.samplesPerPoint, c.expectedPoints);
        const size_t first = c.firstBufferBytes != 0 ? c.firstBufferBytes : c.buffer.size();
        b.OnBuffer(0, c.buffer.data(), first);
        // When a case uses one buffer this second call passes zero bytes, which must add neither a
        // frame nor an empty point.
        b.OnBuffer(0, c.buffer.data() + first, c.buffer.size() - first);
        EXPECT_EQ(b.FramesCounted(), int64_t(c.buffer.size()) / (c.channels * c.bytesPerSample)) << c.what;
        const auto peaks = b.TakePeaks();
        EXPECT_EQ(peaks->positive[0], c.positive0) << c.what;
        EXPECT_EQ(peaks->negative[0], c.negative0) << c.what;
        EXPECT_EQ(peaks->positive[1], c.positive1) << c.what;
        EXPECT_EQ(peaks->negative[1], c.negative1) << c.what;
        // The arrays come out about as large as the points they hold, whatever was promised.
        for (const auto* array : {&peaks->positive[0], &peaks->negative[0], &peaks->positive[1], &peaks->negative[1]})
            EXPECT_LE(array->capacity(), array->size() + array->size() / 8 + 64) << c.what;
    }
    // 44100 / 16 is 2756.25, and the part of a point is dropped.
    EXPECT_EQ(ExpectedPoints(10'000'000, 44100, 16), 2756);       // one second
    // 3.6 million seconds at 3000 points each: the result does not fit in 32 bits.
    EXPECT_EQ(ExpectedPoints(36'000'000'000'000, 48000, 16), 10'800'000'000);   // a thousand hours
    EXPECT_EQ(ExpectedPoints(0, 44100, 16), 0);
    // A rate of 0 gives no points.
    EXPECT_EQ(ExpectedPoints(10'000'000, 0, 16), 0);
    // The point size follows the rate so that points stay about equally dense in time: 11025 / 4,
    // 22050 / 8 and 44100 / 16 all give 2756.25 points a second, and 48000 / 16 gives 3000.
    EXPECT_EQ(SamplesPerPoint(11025), 4);
    EXPECT_EQ(SamplesPerPoint(22050), 8);
    EXPECT_EQ(SamplesPerPoint(44100), 16);
    EXPECT_EQ(SamplesPerPoint(48000), 16);
}

// Long buffers go through the builder's fast paths: every channel count and point size must
// give what a plain scan of the samples gives, extremes and a short last point included.
TEST(PeakBuilder, LongBuffersGiveThePeaksOfAPlainScan)
{
    uint32_t seed = 12345;
    // 2310 samples are 2310 mono or 1155 stereo frames. At 16 per point that leaves a last point
    // of 6 or 3 frames, so the handling of the remainder is exercised as well.
    std::vector<int16_t> samples(2 * 1152 + 6);
    for (int16_t& x : samples) {
        // The fixed seed and the wrapping unsigned arithmetic give the same samples on every run,
        // so a mismatch can be reproduced.
        seed = seed * 1664525u + 1013904223u;
        x = int16_t(seed >> 16);
    }
    // In stereo the odd index 3 falls in channel 1 and the even index 40 in channel 0, so each
    // channel gets one of the two extremes.
    samples[3] = -32768;
    samples[40] = 32767;
    for (const int channels : {1, 2}) {
        for (const int perPoint : {1, 2, 4, 8, 16}) {
            const size_t frames = samples.size() / size_t(channels);
            PeakBuilder b;
            b.Reset(channels, 2, 44100, perPoint);
            const std::vector<uint8_t> pcm = Pcm16(samples);
            b.OnBuffer(0, pcm.data(), frames * size_t(channels) * 2);
            const auto peaks = b.TakePeaks();
            for (int c = 0; c < channels; ++c) {
                std::vector<uint16_t> positive, negative;
                for (size_t from = 0; from < frames; from += size_t(perPoint)) {
                    // Both start at 0, so a point with only negative samples has a positive peak
                    // of 0, and the other way round.
                    int hi = 0, lo = 0;
                    for (size_t f = from; f < std::min(frames, from + size_t(perPoint)); ++f) {
                        hi = std::max<int>(hi, samples[f * size_t(channels) + size_t(c)]);
                        lo = std::min<int>(lo, samples[f * size_t(channels) + size_t(c)]);
                    }
                    positive.push_back(uint16_t(hi));
                    // lo is an int, so negating -32768 gives 32768, which fits the unsigned type
                    // but would not fit int16_t.
                    negative.push_back(uint16_t(-lo));
                }
                const std::string where = std::to_string(channels) + " channels, " + std::to_string(perPoint) + " per point";
                EXPECT_EQ(peaks->positive[c], positive) << where;
                EXPECT_EQ(peaks->negative[c], negative) << where;
            }
        }
    }
}

// The splitter's queue wakes its reader by batches: every packet still arrives, in order,
// for streams shorter than a batch, far longer than the bound, and of packets larger than
// half the bound (where the writer waits on a queue below half full).
TEST(AudioPacketQueue, HandsOverEveryPacketInOrderWhateverTheBatching)
{
    // Against their bounds, the cases hold 1200 bytes in 1 MiB, 834000 bytes in 8 KiB, and packets
    // of 600 bytes of which two already exceed 1000.
    struct Case {
        const char* what;
        size_t maxBytes, packetBytes;
        int packets;
    };
    const Case cases[] = {
        {"a stream shorter than a batch", 1 << 20, 400, 3},
        {"many times the bound", 8 * 1024, 417, 2000},
        {"packets over half the bound", 1000, 600, 50},
    };
    for (const Case& c : cases) {
        AudioPacketQueue queue(c.maxBytes);
        std::thread writer([&] {
            // The start field carries the running number, which the reader compares with its own
            // count. The writer gives up as soon as Push refuses a packet.
            for (int i = 0; i < c.packets; ++i) {
                auto packet = std::make_unique<AudioPacket>();
                packet->bytes.assign(c.packetBytes, uint8_t(i));
                packet->start = i;
                if (!queue.Push(std::move(packet)))
                    return;
            }
            // A null packet marks the end of the stream. The reader stops on it although Pop
            // itself succeeded.
            queue.Push(nullptr);
        });
        int received = 0;
        bool inOrder = true;
        std::unique_ptr<AudioPacket> packet;
        while (queue.Pop(packet) && packet) {
            inOrder = inOrder && packet->start == received && packet->bytes.size() == c.packetBytes;
            ++received;
        }
        // The writer uses the queue and the case by reference, so it has to finish before this
        // pass of the loop destroys them.
        writer.join();
        EXPECT_EQ(received, c.packets) << c.what;
        EXPECT_TRUE(inOrder) << c.what;
    }
}

TEST(MemorySource, TellsWavImagesFromMpegAudio)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        bool wav, mp3;
    };
    // The LIST chunk declares 3 bytes and is followed by a pad byte, since RIFF chunks start at
    // even offsets. A reader that skipped only 3 bytes would miss the format chunk. The RIFF size
    // is left at 0, and the image is still expected to count as WAV.
    std::vector<uint8_t> withList = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T', 3, 0, 0, 0, 1, 2, 3, 0};
    const std::vector<uint8_t> plain = WavOf(2, 44100, 16, std::vector<uint8_t>(8, 0));
    // Leaves out the 12 bytes of the RIFF and WAVE header, so only the chunks follow the LIST.
    withList.insert(withList.end(), plain.begin() + 12, plain.end());
    std::vector<uint8_t> mp3Wav = plain;
    // Format tag 0x55 is MP3. The source then answers yes to both questions, yet offers the type
    // Wave on its pin, because the container decides that type.
    mp3Wav[20] = 0x55;
    const Case cases[] = {
        {"plain WAV", plain, true, false},
        {"LIST of odd size first", withList, true, false},
        {"MP3 inside WAV", mp3Wav, true, true},
        {"32-byte WAV", std::vector<uint8_t>(plain.begin(), plain.begin() + 32), false, true},
        {"MP3 frames", soundtest::Frames(soundtest::kMpeg1Stereo128, 2), false, true},
    };
    for (const Case& c : cases) {
        MemorySource source;
        source.SetData(c.data.data(), c.data.size());
        EXPECT_EQ(source.IsWav(), c.wav) << c.what;
        EXPECT_EQ(source.IsMp3(), c.mp3) << c.what;
        MediaType type;
        ASSERT_TRUE(source.GetPin(0)->GetMediaType(0, type));
        EXPECT_EQ(type.sub, c.wav ? SubType::Wave : SubType::MpegAudio) << c.what;
    }
}

TEST(Renderers, GrabberTakesPcmOnlyAndTheNullRendererAnything)
{
    Grabber grabber;
    NullRenderer null;
    const MediaType pcm = MediaType::Audio(SubType::Pcm, WavFormat::Pcm(2, 44100, 16));
    const MediaType mp3 = MediaType::Audio(SubType::Mp3, WavFormat{});
    const MediaType wide = MediaType::Audio(SubType::Pcm, WavFormat::Pcm(2, 44100, 24));
    EXPECT_TRUE(grabber.GetPin(0)->CheckMediaType(pcm));
    EXPECT_FALSE(grabber.GetPin(0)->CheckMediaType(mp3));
    EXPECT_FALSE(grabber.GetPin(0)->CheckMediaType(wide));
    EXPECT_TRUE(null.GetPin(0)->CheckMediaType(mp3));
    EXPECT_TRUE(null.GetPin(0)->CheckMediaType(MediaType::Stream(SubType::Wave)));
    // The grabber's pin was only asked about types and never connected, so there is no connected
    // type to return.
    MediaType connected;
    EXPECT_FALSE(grabber.GetConnectedMediaType(connected));
}

TEST(DecodeGraph, WidensEightBitSamplesOnTheirWayToTheChain)
{
    const std::vector<uint8_t> image = WavOf(1, 11025, 8, {0, 127, 128, 254, 255});
    std::atomic<int> ok{1};
    DecodeGraph graph(&ok);
    ASSERT_TRUE(graph.OpenMemory(image.data(), image.size()));
    EXPECT_TRUE(graph.isAudio);
    EXPECT_EQ(graph.sampleRate, 11025);
    EXPECT_EQ(graph.channels, 1);
    // Reports the depth of the source, although the chain receives 16-bit samples.
    EXPECT_EQ(graph.bitsPerSample, 8);
    Collect sink(&ok);
    ASSERT_EQ(graph.RunMemory(image.data(), image.size(), &sink), 1);
    std::vector<int16_t> got(sink.bytes.size() / 2);
    std::memcpy(got.data(), sink.bytes.data(), sink.bytes.size());
    // The expected values follow (v - 127) * 258, limited to the 16-bit range: 0 gives -32766, 128
    // gives 258, 254 gives 32766, and 255 would give 33024 and is held at 32767.
    EXPECT_EQ(got, (std::vector<int16_t>{-32766, 0, 258, 32766, 32767}));
}

TEST(DecodeGraph, EndsWhenAStageStopsTheChainOrNothingCanBeDecoded)
{
    // Two seconds of stereo, enough blocks for the sink to stop the run well before the data end.
    std::vector<int16_t> samples(44100 * 4, 1000);
    const std::vector<uint8_t> image = WavOf(2, 44100, 16, Pcm16(samples));
    {
        std::atomic<int> ok{1};
        DecodeGraph graph(&ok);
        Collect sink(&ok);
        sink.failAfter = 2;
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(graph.RunMemory(image.data(), image.size(), &sink), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
        // Process counts a block only while Ok() holds, so this shows that nothing was taken in
        // after the stop, not that the stage was never called again.
        EXPECT_EQ(sink.calls, 2);
    }
    {
        std::atomic<int> ok{0};   // a stage that could not start
        DecodeGraph graph(&ok);
        Collect sink(&ok);
        EXPECT_EQ(graph.RunMemory(image.data(), image.size(), &sink), 0);
        EXPECT_EQ(sink.calls, 0);
    }
    {
        std::atomic<int> ok{1};
        DecodeGraph graph(&ok);
        const std::vector<uint8_t> junk(4000, 0x42);
        // Junk may be turned down by OpenMemory or opened without being audio; either outcome
        // passes.
        EXPECT_FALSE(graph.OpenMemory(junk.data(), junk.size()) && graph.isAudio);
        Collect sink(&ok);
        EXPECT_EQ(graph.RunMemory(junk.data(), junk.size(), &sink), 0);
        EXPECT_FALSE(graph.OpenFile("/nonexistent-dir/none.mp3"));
    }
}

TEST(DecodeGraph, Mp3DataReachesTheChainAsPcmWithProgress)
{
    for (const soundtest::CorpusSound& s : soundtest::CollectCorpusSounds()) {
        if ((s.flags >> 4) != 2 || s.data.size() < 2000)
            continue;
        SCOPED_TRACE(s.where);
        std::atomic<int> ok{1};
        DecodeGraph graph(&ok);
        Progress progress;
        graph.SetWorkProgress(&progress);
        ASSERT_TRUE(graph.OpenMemory(s.data.data(), s.data.size()));
        ASSERT_TRUE(graph.isAudio);
        EXPECT_GT(graph.durationMs, 0);
        Collect sink(&ok);
        ASSERT_EQ(graph.RunMemory(s.data.data(), s.data.size(), &sink), 1);
        int channels = 0;
        Mp3Source source;
        ASSERT_TRUE(source.OpenMemory(s.data.data(), int64_t(s.data.size())));
        // The chain receives 16-bit samples, so the bytes are divided by 2 and the channel count
        // to get frames, which must equal what libmpg123 decodes from the same audio frames.
        EXPECT_EQ(int64_t(sink.bytes.size()) / (2 * graph.channels), Mpg123Frames(source.AudioFrames(), channels));
        // One suitable sound is enough. The skip below is reached only when the corpus has none.
        return;
    }
    GTEST_SKIP() << "no MP3 sound in the corpus";
}
