#include "media/sound/AudioGraphs.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "media/sound/MpegFilters.h"
#include "media/sound/Sources.h"

namespace rwsound {
namespace {

constexpr auto kWaitStep = std::chrono::milliseconds(50);

// A graph that knows how to parse a WAVE stream and decode MP3 audio on its way to PCM.
std::unique_ptr<FilterGraph> NewAudioGraph()
{
    auto graph = std::make_unique<FilterGraph>();
    graph->AddTransform([](const MediaType& from) -> std::unique_ptr<Filter> {
        if (from.major == MajorType::Stream && from.sub == SubType::Wave)
            return std::make_unique<WaveParser>();
        return nullptr;
    });
    AddMpegDecoderTransform(*graph);
    return graph;
}

struct SourcePart {
    MemorySource* source = nullptr;
    MpegSplitter* splitter = nullptr;
};

// The memory source, and for anything but a WAV image the MPEG splitter behind it. A
// splitter that could not connect shows when the grabber cannot be connected.
SourcePart AddSourcePart(FilterGraph& graph, const uint8_t* data, size_t size)
{
    SourcePart part;
    part.source = static_cast<MemorySource*>(graph.AddFilter(std::make_unique<MemorySource>(), "AudioMemSource"));
    part.source->SetData(data, size);
    if (!part.source->IsWav()) {
        part.splitter = static_cast<MpegSplitter*>(graph.AddFilter(std::make_unique<MpegSplitter>(), "AudioSplitter"));
        ConnectFilters(graph, *part.source, *part.splitter);
    }
    return part;
}

// The grabber, connected to whatever in the graph can feed it PCM; null when nothing can.
Grabber* AddGrabber(FilterGraph& graph)
{
    Grabber* grabber = static_cast<Grabber*>(graph.AddFilter(std::make_unique<Grabber>(), "Grabber"));
    return ConnectAnyToFilter(graph, *grabber) ? grabber : nullptr;
}

}  // namespace

int SamplesPerPoint(int sampleRate)
{
    if (sampleRate == 11025)
        return 4;
    return sampleRate == 22050 ? 8 : 16;
}

int64_t ExpectedPoints(int64_t duration, int sampleRate, int samplesPerPoint)
{
    if (duration <= 0 || sampleRate <= 0 || samplesPerPoint <= 0)
        return 0;
    // In floating point: duration times rate passes 64 bits for hours of sound.
    return int64_t(double(duration) * sampleRate / (double(samplesPerPoint) * 1e7));
}

namespace {

// The arrays of the channels that are tracked: one for mono, two for anything else.
int TrackedChannels(const WavePeaks& p)
{
    return p.channels == 1 ? 1 : 2;
}

// An estimate from a stream's header may fall a little short: some room is added.
size_t PointsToReserve(int64_t expected)
{
    if (expected <= 0)
        return 0;
    return size_t(expected + expected / 32 + 16);
}

// Even the most compressed audio (MP3 at its lowest bit rate) decodes to fewer points than
// this per byte; a duration claiming more comes from a damaged or lying header and reserves
// no more than the data could fill.
constexpr int64_t kMaxPointsPerDataByte = 4;

// Arrays filled far below what they hold are copied to their size once; a little spare
// room is cheaper to keep than a second copy of every array.
void FitArray(std::vector<uint16_t>& points)
{
    if (points.capacity() - points.size() > points.size() / 8 + 64)
        points.shrink_to_fit();
}

}  // namespace

void PeakBuilder::Reset(int channels, int bytesPerSample, int sampleRate, int samplesPerPoint, int64_t expectedPoints,
                        bool keepPoints)
{
    m_frames = 0;
    m_keepPoints = keepPoints;
    m_peaks = std::make_unique<WavePeaks>();
    m_peaks->channels = channels;
    m_peaks->bytesPerSample = bytesPerSample;
    m_peaks->sampleRate = sampleRate;
    m_peaks->samplesPerPoint = std::max(1, samplesPerPoint);
    const size_t reserve = keepPoints ? PointsToReserve(expectedPoints) : 0;
    for (int c = 0; c < TrackedChannels(*m_peaks); ++c) {
        m_peaks->positive[c].reserve(reserve);
        m_peaks->negative[c].reserve(reserve);
    }
}

namespace {

// A sample as a signed 16-bit value (8-bit samples are unsigned around 128); peaks are
// gathered in 16 bits, which the vector units compare directly.
template <typename Sample>
int16_t SampleAt(const uint8_t* s)
{
    if constexpr (sizeof(Sample) == 1)
        return int16_t(int(s[0]) - 128);
    else
        return int16_t(uint16_t(s[0] | s[1] << 8));
}

// Peaks of `count` frames for the first `Tracked` channels: the largest sample above 0 and
// the largest magnitude below 0. The running values stay in locals (the byte pointer may
// alias anything the compiler cannot keep in registers otherwise).
template <typename Sample, int Tracked>
void BlockPeaks(const uint8_t* data, size_t count, int (&hi)[2], int (&lo)[2])
{
    constexpr size_t kFrameBytes = sizeof(Sample) * Tracked;
    int16_t hi0 = 0, lo0 = 0, hi1 = 0, lo1 = 0;
    for (size_t f = 0; f < count; ++f) {
        const uint8_t* frame = data + f * kFrameBytes;
        const int16_t x0 = SampleAt<Sample>(frame);
        hi0 = std::max(hi0, x0);
        lo0 = std::min(lo0, x0);
        if constexpr (Tracked == 2) {
            const int16_t x1 = SampleAt<Sample>(frame + sizeof(Sample));
            hi1 = std::max(hi1, x1);
            lo1 = std::min(lo1, x1);
        }
    }
    hi[0] = hi0;
    lo[0] = lo0;
    hi[1] = hi1;
    lo[1] = lo1;
}

#if defined(__SSE2__)
// The peaks of one point of `values` 16-bit samples (a multiple of 8) at `at`, lane by lane;
// `Registers` of them when it is not 0 (the usual point sizes, unrolled).
template <size_t Registers>
inline void PointLanes(const uint8_t* at, size_t values, __m128i& hi, __m128i& lo)
{
    hi = _mm_setzero_si128();
    lo = _mm_setzero_si128();
    const size_t count = Registers != 0 ? Registers : values / 8;
    for (size_t k = 0; k < count; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k * 16));
        hi = _mm_max_epi16(hi, x);
        lo = _mm_min_epi16(lo, x);
    }
}

template <bool Largest>
inline __m128i Pick(__m128i x, __m128i y)
{
    return Largest ? _mm_max_epi16(x, y) : _mm_min_epi16(x, y);
}

// The lanes of four points folded to one 32-bit lane per point, in point order; each
// lane keeps its two 16-bit halves apart (the two channels of a stereo frame).
template <bool Largest>
inline __m128i FoldFourPoints(__m128i a, __m128i b, __m128i c, __m128i d)
{
    const __m128i ab = Pick<Largest>(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i cd = Pick<Largest>(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
    return Pick<Largest>(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// Each lane's two halves folded into its low half (mono: the even and the odd samples).
template <bool Largest>
inline __m128i FoldHalves(__m128i v)
{
    return Pick<Largest>(v, _mm_srli_epi32(v, 16));
}

// The low half of each 32-bit lane as a signed value.
inline __m128i SignedLow(__m128i v)
{
    return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
}

// The low halves of the lanes of `a`, then those of `b`, as eight 16-bit values.
inline __m128i LowHalves(__m128i a, __m128i b)
{
    return _mm_packs_epi32(SignedLow(a), SignedLow(b));
}

// The low halves of the lanes, then their high halves (of stereo frames: channel 0, then 1).
inline __m128i SplitHalves(__m128i v)
{
    return _mm_packs_epi32(SignedLow(v), _mm_srai_epi32(v, 16));
}

// Negative peaks are kept as magnitudes: 0 - x in 16 bits (-32768 gives 32768).
inline __m128i Magnitudes(__m128i lows)
{
    return _mm_sub_epi16(_mm_setzero_si128(), lows);
}

// Peaks of `points` whole points of 16-bit samples (little-endian), `perPoint` samples a
// point, a multiple of 8: a 128-bit register of samples at a time, four points folded
// together. With two channels every 32-bit lane holds one frame, so the folds keep the
// channels apart.
template <int Channels, size_t Registers>
void VectorPeaksOf(const uint8_t* data, size_t points, size_t perPoint, uint16_t* const (&positive)[2],
                   uint16_t* const (&negative)[2])
{
    const size_t pointBytes = perPoint * 2;
    size_t i = 0;
    for (; i + 4 <= points; i += 4) {
        const uint8_t* at = data + i * pointBytes;
        __m128i h0, l0, h1, l1, h2, l2, h3, l3;
        PointLanes<Registers>(at, perPoint, h0, l0);
        PointLanes<Registers>(at + pointBytes, perPoint, h1, l1);
        PointLanes<Registers>(at + 2 * pointBytes, perPoint, h2, l2);
        PointLanes<Registers>(at + 3 * pointBytes, perPoint, h3, l3);
        __m128i h = FoldFourPoints<true>(h0, h1, h2, h3);
        __m128i l = FoldFourPoints<false>(l0, l1, l2, l3);
        if constexpr (Channels == 1) {
            h = LowHalves(FoldHalves<true>(h), _mm_setzero_si128());
            l = LowHalves(FoldHalves<false>(l), _mm_setzero_si128());
        } else {
            h = SplitHalves(h);
            l = SplitHalves(l);
        }
        l = Magnitudes(l);
        for (int c = 0; c < Channels; ++c) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(positive[c] + i), c == 0 ? h : _mm_srli_si128(h, 8));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(negative[c] + i), c == 0 ? l : _mm_srli_si128(l, 8));
        }
    }
    for (; i < points; ++i) {
        __m128i hi, lo;
        PointLanes<Registers>(data + i * pointBytes, perPoint, hi, lo);
        hi = _mm_max_epi16(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(1, 0, 3, 2)));
        lo = _mm_min_epi16(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(1, 0, 3, 2)));
        hi = _mm_max_epi16(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(2, 3, 0, 1)));
        lo = _mm_min_epi16(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(2, 3, 0, 1)));
        if constexpr (Channels == 1) {
            hi = _mm_max_epi16(hi, _mm_shufflelo_epi16(hi, _MM_SHUFFLE(2, 3, 0, 1)));
            lo = _mm_min_epi16(lo, _mm_shufflelo_epi16(lo, _MM_SHUFFLE(2, 3, 0, 1)));
        }
        const uint32_t h = uint32_t(_mm_cvtsi128_si32(hi));
        const uint32_t l = uint32_t(_mm_cvtsi128_si32(lo));
        for (int c = 0; c < Channels; ++c) {
            positive[c][i] = uint16_t(h >> (16 * c));
            negative[c][i] = uint16_t(-int(int16_t(uint16_t(l >> (16 * c)))));
        }
    }
}

template <int Channels>
void VectorPeaks(const uint8_t* data, size_t points, size_t perPoint, uint16_t* const (&positive)[2],
                 uint16_t* const (&negative)[2])
{
    switch (perPoint / 8) {
    case 1: return VectorPeaksOf<Channels, 1>(data, points, perPoint, positive, negative);
    case 2: return VectorPeaksOf<Channels, 2>(data, points, perPoint, positive, negative);
    case 4: return VectorPeaksOf<Channels, 4>(data, points, perPoint, positive, negative);
    default: return VectorPeaksOf<Channels, 0>(data, points, perPoint, positive, negative);
    }
}

// Of a register of two mono points of 4 samples: each point folded into the 32-bit lanes
// 0 and 2.
template <bool Largest>
inline __m128i PairLanes(__m128i x)
{
    const __m128i v = Pick<Largest>(x, _mm_setzero_si128());
    return Pick<Largest>(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
}

// The lanes 0 and 2 of `a`, then those of `b`.
inline __m128i EvenLanes(__m128i a, __m128i b)
{
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

// The same for mono points of 4 samples, two points to a register, eight points at a
// time, then a pair at a time. Answers the points done (an odd last one is left).
size_t VectorPeaksOfPairs(const uint8_t* data, size_t points, uint16_t* positive, uint16_t* negative)
{
    const auto load = [data](size_t pair) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pair * 16)); };
    const size_t pairs = points / 2;
    size_t i = 0;
    for (; i + 4 <= pairs; i += 4) {
        const __m128i x[4] = {load(i), load(i + 1), load(i + 2), load(i + 3)};
        const __m128i h = LowHalves(FoldHalves<true>(EvenLanes(PairLanes<true>(x[0]), PairLanes<true>(x[1]))),
                                    FoldHalves<true>(EvenLanes(PairLanes<true>(x[2]), PairLanes<true>(x[3]))));
        const __m128i l = LowHalves(FoldHalves<false>(EvenLanes(PairLanes<false>(x[0]), PairLanes<false>(x[1]))),
                                    FoldHalves<false>(EvenLanes(PairLanes<false>(x[2]), PairLanes<false>(x[3]))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(positive + i * 2), h);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(negative + i * 2), Magnitudes(l));
    }
    for (; i < pairs; ++i) {
        const __m128i x = load(i);
        __m128i hi = _mm_max_epi16(x, _mm_setzero_si128());
        __m128i lo = _mm_min_epi16(x, _mm_setzero_si128());
        hi = _mm_max_epi16(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(2, 3, 0, 1)));
        lo = _mm_min_epi16(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(2, 3, 0, 1)));
        hi = _mm_max_epi16(hi, _mm_shufflehi_epi16(_mm_shufflelo_epi16(hi, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1)));
        lo = _mm_min_epi16(lo, _mm_shufflehi_epi16(_mm_shufflelo_epi16(lo, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1)));
        for (int half = 0; half < 2; ++half) {
            const int h = half == 0 ? _mm_extract_epi16(hi, 0) : _mm_extract_epi16(hi, 4);
            const int l = half == 0 ? _mm_extract_epi16(lo, 0) : _mm_extract_epi16(lo, 4);
            positive[i * 2 + size_t(half)] = uint16_t(h);
            negative[i * 2 + size_t(half)] = uint16_t(-int(int16_t(uint16_t(l))));
        }
    }
    return pairs * 2;
}
#endif

// Appends the peaks of `frames` frames of `Channels` channels, of which the first one or two
// are tracked.
template <typename Sample, int Channels>
void AppendPeaks(WavePeaks& p, const uint8_t* data, size_t frames)
{
    constexpr int kTracked = Channels == 1 ? 1 : 2;
    constexpr size_t kFrameBytes = sizeof(Sample) * Channels;
    const size_t perPoint = size_t(p.samplesPerPoint);
    const size_t first = p.positive[0].size();
    const size_t points = (frames + perPoint - 1) / perPoint;
    for (int c = 0; c < kTracked; ++c) {
        p.positive[c].resize(first + points);
        p.negative[c].resize(first + points);
    }
    size_t i = 0;
#if defined(__SSE2__)
    if constexpr (sizeof(Sample) == 2 && std::endian::native == std::endian::little) {
        if (perPoint * Channels % 8 == 0) {
            i = frames / perPoint;   // the whole points
            uint16_t* const positive[2] = {p.positive[0].data() + first, p.positive[kTracked - 1].data() + first};
            uint16_t* const negative[2] = {p.negative[0].data() + first, p.negative[kTracked - 1].data() + first};
            VectorPeaks<Channels>(data, i, perPoint * Channels, positive, negative);
        } else if (Channels == 1 && perPoint == 4) {
            i = VectorPeaksOfPairs(data, frames / perPoint, p.positive[0].data() + first, p.negative[0].data() + first);
        }
    }
#endif
    for (; i < points; ++i) {
        const size_t from = i * perPoint;
        int hi[2];
        int lo[2];
        BlockPeaks<Sample, Channels>(data + from * kFrameBytes, std::min(frames - from, perPoint), hi, lo);
        for (int c = 0; c < kTracked; ++c) {
            p.positive[c][first + i] = uint16_t(hi[c]);
            p.negative[c][first + i] = uint16_t(-lo[c]);
        }
    }
}

// The same for any channel count: frames of more than two channels are strided.
template <typename Sample>
void AppendPeaksStrided(WavePeaks& p, const uint8_t* data, size_t frameBytes, size_t frames)
{
    const size_t perPoint = size_t(p.samplesPerPoint);
    for (size_t from = 0; from < frames; from += perPoint) {
        const size_t count = std::min(frames - from, perPoint);
        int hi[2] = {0, 0};
        int lo[2] = {0, 0};
        for (size_t f = 0; f < count; ++f) {
            const uint8_t* frame = data + (from + f) * frameBytes;
            for (int c = 0; c < 2; ++c) {
                const int x = SampleAt<Sample>(frame + c * sizeof(Sample));
                hi[c] = std::max(hi[c], x);
                lo[c] = std::min(lo[c], x);
            }
        }
        for (int c = 0; c < 2; ++c) {
            p.positive[c].push_back(uint16_t(hi[c]));
            p.negative[c].push_back(uint16_t(-lo[c]));
        }
    }
}

}  // namespace

void PeakBuilder::OnBuffer(double, const uint8_t* data, size_t length)
{
    if (!m_peaks || m_peaks->channels < 1)
        return;
    WavePeaks& p = *m_peaks;
    const size_t frameBytes = size_t(p.channels) * size_t(p.bytesPerSample);
    const size_t frames = length / frameBytes;
    m_frames += int64_t(frames);
    if (!m_keepPoints)
        return;
    const bool wide = p.bytesPerSample != 1;
    if (p.channels == 1)
        wide ? AppendPeaks<int16_t, 1>(p, data, frames) : AppendPeaks<uint8_t, 1>(p, data, frames);
    else if (p.channels == 2)
        wide ? AppendPeaks<int16_t, 2>(p, data, frames) : AppendPeaks<uint8_t, 2>(p, data, frames);
    else
        wide ? AppendPeaksStrided<int16_t>(p, data, frameBytes, frames) : AppendPeaksStrided<uint8_t>(p, data, frameBytes, frames);
}

std::unique_ptr<WavePeaks> PeakBuilder::TakePeaks()
{
    if (m_peaks) {
        for (int c = 0; c < 2; ++c) {
            FitArray(m_peaks->positive[c]);
            FitArray(m_peaks->negative[c]);
        }
    }
    return std::move(m_peaks);
}

int WaveGraph::BuildFromMemory(const uint8_t* data, size_t size)
{
    if (m_graph)
        return kCannotBuild;
    m_graph = NewAudioGraph();
    const SourcePart part = AddSourcePart(*m_graph, data, size);
    if (part.splitter == nullptr) {
        formatCode = part.source->IsMp3() ? 2 : 0;
        bitRate = part.source->BitRate();
        sampleRate = part.source->SampleRate();
        channels = part.source->Channels();
    } else {
        formatCode = 2;
        bitRate = part.splitter->BitRate();
        sampleRate = part.splitter->SampleRate();
        channels = part.splitter->Channels();
        if (part.splitter->VbrDuration() > 0) {
            durationKnown = true;
            duration = part.splitter->VbrDuration();
        }
    }
    Grabber* grabber = AddGrabber(*m_graph);
    if (grabber == nullptr)
        return kCannotBuild;
    MediaType type;
    if (!grabber->GetConnectedMediaType(type) || !type.IsPcmAudio())
        return kNotPcm;
    bitsPerSample = type.format.bitsPerSample;
    if (!durationKnown && !m_graph->Duration(duration))
        return kNoDuration;
    const int perPoint = SamplesPerPoint(sampleRate);
    const int64_t expected = std::min<int64_t>(ExpectedPoints(duration, sampleRate, perPoint),
                                               int64_t(std::min<size_t>(size, INT32_MAX)) * kMaxPointsPerDataByte);
    m_peaks.Reset(type.format.channels, bitsPerSample == 8 ? 1 : 2, sampleRate, perPoint, expected, m_keepPoints);
    grabber->SetCallback(&m_peaks);
    return kReady;
}

WaveGraph::RunResult WaveGraph::Run(std::unique_ptr<WavePeaks>& out)
{
    // The graph streams on this thread: no thread is started for a sound.
    if (m_graph)
        m_graph->SetStreamOnCaller(true);
    if (!m_graph || !m_graph->Run())
        return RunResult::Failed;
    double scale = 0;
    if (m_progress != nullptr && duration > 0 && sampleRate > 0)
        scale = double(m_progress->Maximum() - m_progress->Position()) * 1e7 / double(duration) / sampleRate;
    // Progress is told and cancelling checked every few samples.
    constexpr int kProgressEvery = 64;
    int untilProgress = 0;
    bool cancelled = false;
    const GraphEvent event = m_graph->StreamToEnd([&] {
        if (m_progress == nullptr || --untilProgress > 0)
            return true;
        untilProgress = kProgressEvery;
        m_progress->SetProgress(int64_t(double(m_peaks.FramesCounted()) * scale));
        cancelled = m_progress->IsCancelled();
        return !cancelled;
    });
    const RunResult result = event == GraphEvent::Complete ? RunResult::Completed
                             : cancelled                   ? RunResult::Cancelled
                                                           : RunResult::Failed;
    m_graph.reset();
    totalFrames = m_peaks.FramesCounted();
    out = m_peaks.TakePeaks();
    return result;
}

// Hands each PCM buffer to the chain, 8-bit samples widened to 16 bits.
class DecodeGraph::Callback : public GrabberCallback {
public:
    Callback(ChainStage* next, int bitsPerSample) : m_next(next), m_bits(bitsPerSample) {}
    void OnSample(double seconds, const MediaSample& sample) override
    {
        m_latestMs = int64_t(seconds * 1000);
        if (m_next == nullptr)
            return;
        m_block.data = sample.Data();
        m_block.bytes = sample.length;
        if (m_bits == 8) {
            m_wide.resize(sample.length);
            for (size_t i = 0; i < sample.length; ++i)
                m_wide[i] = int16_t(std::min(32767, (int(sample.Data()[i]) - 127) * 258));
            m_block.data = reinterpret_cast<const uint8_t*>(m_wide.data());
            m_block.bytes = sample.length * 2;
        }
        m_next->Process(m_block);
    }
    int64_t LatestMs() const { return m_latestMs.load(); }

private:
    ChainStage* m_next;
    int m_bits;
    ChainBlock m_block;
    std::vector<int16_t> m_wide;
    std::atomic<int64_t> m_latestMs{0};
};

DecodeGraph::DecodeGraph(std::atomic<int>* ok) : m_ok(ok) {}

DecodeGraph::~DecodeGraph()
{
    Release();
}

void DecodeGraph::Release()
{
    m_graph.reset();   // threads end before the callback goes
    m_callback.reset();
    m_grabber = nullptr;
}

bool DecodeGraph::Build(const uint8_t* data, size_t size, ChainStage* next)
{
    Release();
    m_graph = NewAudioGraph();
    AddSourcePart(*m_graph, data, size);
    m_grabber = AddGrabber(*m_graph);
    RenderFreeOutputsToNull(*m_graph);
    if (m_grabber != nullptr) {
        MediaType type;
        isAudio = m_grabber->GetConnectedMediaType(type) && type.major == MajorType::Audio;
        if (isAudio) {
            bitRate = int(std::min<uint64_t>(uint64_t(type.format.avgBytesPerSec) * 8, INT32_MAX));
            sampleRate = int(type.format.sampleRate);
            channels = type.format.channels;
            bitsPerSample = type.format.bitsPerSample;
        }
        m_callback = std::make_unique<Callback>(next, bitsPerSample);
        m_grabber->SetCallback(m_callback.get());
    }
    int64_t ticks = 0;
    if (durationMs == 0 && m_graph->Duration(ticks))
        durationMs = int(std::min<int64_t>(ticks / 10000, INT32_MAX));
    return true;
}

bool DecodeGraph::OpenMemory(const uint8_t* data, size_t size)
{
    if (m_progress != nullptr && m_progress->IsCancelled())
        return false;
    durationMs = 0;
    isAudio = false;
    bitRate = sampleRate = channels = bitsPerSample = 0;
    const bool built = data != nullptr && size != 0 && Build(data, size, nullptr);
    Release();
    return built;
}

bool DecodeGraph::ReadFile(const std::string& path)
{
    m_file.clear();
    m_filePath = path;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    uint8_t chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        m_file.insert(m_file.end(), chunk, chunk + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool DecodeGraph::OpenFile(const std::string& path)
{
    return ReadFile(path) && OpenMemory(m_file.data(), m_file.size());
}

int DecodeGraph::RunMemory(const uint8_t* data, size_t size, ChainStage* next)
{
    if (data == nullptr || size == 0 || !Build(data, size, next) || m_grabber == nullptr) {
        Release();
        return 0;
    }
    if (m_ok->load() == 1 && !m_graph->Run())
        m_ok->store(0);
    double scale = 0;
    if (m_progress != nullptr && durationMs > 0)
        scale = double(m_progress->Maximum() - m_progress->Position()) / durationMs;
    while (m_ok->load() == 1) {
        const GraphEvent event = m_graph->WaitForCompletion(kWaitStep);
        if (event == GraphEvent::Complete)
            break;
        if (event != GraphEvent::None) {
            m_ok->store(0);
            break;
        }
        if (m_progress != nullptr) {
            m_progress->SetProgress(int64_t(double(m_callback->LatestMs()) * scale));
            if (m_progress->IsCancelled())
                m_ok->store(0);
        }
    }
    Release();
    return m_ok->load();
}

int DecodeGraph::RunFile(const std::string& path, ChainStage* next)
{
    if ((m_file.empty() || path != m_filePath) && !ReadFile(path))
        return 0;
    return RunMemory(m_file.data(), m_file.size(), next);
}

}  // namespace rwsound
