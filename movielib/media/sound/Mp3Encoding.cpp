/*
 * Decodes a sound to PCM, runs it through LAME and sends the MP3 bytes to a file or to memory.
 * Each conversion creates one atomic flag and gives its address to the graph, the encoder and the
 * writer, so a failure in one stage stops the rest. RunChain drives the stages in a fixed order
 * and turns failures into result codes. CopyMp3Frames stands apart: it cuts frames out of existing
 * MP3 data without encoding.
 */
#include "media/sound/Mp3Encoding.h"

#include <lame/lame.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "media/sound/AudioGraphs.h"
#include "media/sound/Mp3Source.h"

namespace rwsound {

// The bit rate must be in the table and also suit the sample rate: 160 kbps passes at 22050 Hz
// while 192 does not, and 44100 Hz takes 32 but refuses 24.
bool Mp3Settings::IsValid() const
{
    static const int kRates[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 192, 224, 256, 320};
    if (channels != 1 && channels != 2)
        return false;
    if (std::find(std::begin(kRates), std::end(kRates), bitRateKbps) == std::end(kRates))
        return false;
    switch (sampleRate) {
    case 11025:
    case 22050: return bitRateKbps < 192;
    case 44100: return bitRateKbps > 24;
    default: return false;
    }
}

Mp3Encoder::Mp3Encoder(std::atomic<int>* ok) : ChainStage(ok)
{
    m_lame = lame_init();
    if (m_lame == nullptr)
        Fail();
    m_output.resize(kOutputBytes);
}

Mp3Encoder::~Mp3Encoder()
{
    if (m_lame != nullptr)
        lame_close(m_lame);
}

int Mp3Encoder::Init(int channels, int inRate, int outRate, int bitRateKbps, Mp3Mode mode)
{
    // Sources of more than two channels are refused rather than mixed down.
    if (m_lame == nullptr || channels < 1 || channels > 2 || inRate <= 0 || outRate <= 0)
        return -1;
    // LAME is given the same rate for input and output, so a rate change has to happen before it.
    // With equal rates the resampler is not set up and Process hands the samples over directly.
    if (inRate != outRate && !m_resampler.Init(channels == 2 ? 2 : 1, inRate, outRate))
        return -1;
    lame_set_in_samplerate(m_lame, outRate);
    lame_set_out_samplerate(m_lame, outRate);
    lame_set_num_channels(m_lame, 2);   // a mono source is handed over as both channels
    lame_set_quality(m_lame, 2);
    // The cast relies on Mp3Mode's 0 and 3 matching LAME's STEREO and MONO. With Mono, LAME mixes
    // its two input channels into one, even for a stereo source.
    lame_set_mode(m_lame, MPEG_mode(mode));
    lame_set_brate(m_lame, bitRateKbps);
    lame_set_VBR_min_bitrate_kbps(m_lame, lame_get_brate(m_lame));
    lame_set_compression_ratio(m_lame, 0.0f);
    lame_set_scale(m_lame, 1.0f);
    lame_set_VBR(m_lame, vbr_off);
    lame_set_bWriteVbrTag(m_lame, 0);
    if (lame_init_params(m_lame) < 0)
        return -1;
    // Set only after LAME has accepted the parameters, because Process takes zero channels to mean
    // that the encoder is not ready.
    m_channels = channels;
    m_inRate = inRate;
    return 0;
}

int Mp3Encoder::EncoderDelay() const
{
    return m_lame != nullptr ? lame_get_encoder_delay(m_lame) : 0;
}

void Mp3Encoder::PassOn(int bytes, int64_t timeMs)
{
    if (bytes <= 0 || m_next == nullptr)
        return;
    // The block points into m_output, which the next LAME call overwrites, so the next stage must
    // use or copy the bytes before it returns.
    ChainBlock out{m_output.data(), size_t(bytes), timeMs};
    m_next->Process(out);
}

// Splits again because resampling can enlarge a piece: 1152 frames at 11025 Hz become about 4608
// at 44100 Hz, or four calls of 1152. The resulting blocks all carry the time of the piece they
// came from.
void Mp3Encoder::Encode(const int16_t* samples, int frames, int64_t timeMs)
{
    const int stereo = m_channels == 2;
    for (int done = 0; done < frames;) {
        const int n = std::min(kMaxSamplesPerCall, frames - done);
        const int16_t* at = samples + size_t(done) * (stereo ? 2 : 1);
        const int bytes = stereo ? lame_encode_buffer_interleaved(m_lame, const_cast<short*>(at), n, m_output.data(), int(m_output.size()))
                                 : lame_encode_buffer(m_lame, at, at, n, m_output.data(), int(m_output.size()));
        PassOn(bytes, timeMs);
        done += n;
    }
}

int Mp3Encoder::Process(ChainBlock& block)
{
    if (!Ok() || m_channels == 0)
        return 0;
    const size_t frameBytes = size_t(m_channels == 2 ? 4 : 2);
    size_t offset = 0;
    while (true) {
        // Counts whole frames only: a stereo block of 4610 bytes gives 1152 frames (4608 bytes),
        // then 2 / 4 = 0 ends the loop and the odd bytes are dropped.
        const size_t n = std::min<size_t>(kMaxSamplesPerCall, (block.bytes - offset) / frameBytes);
        if (n == 0 || !Ok())
            break;
        const int16_t* samples = reinterpret_cast<const int16_t*>(block.data + offset);
        if (m_resampler.IsReady()) {
            m_resampled.clear();
            m_resampler.Process(samples, n, m_resampled);
            Encode(m_resampled.data(), int(m_resampled.size() / (m_channels == 2 ? 2 : 1)), block.timeMs);
        } else {
            Encode(samples, int(n), block.timeMs);
        }
        block.timeMs += int64_t(n) * 1000 / m_inRate;
        offset += n * frameBytes;
    }
    return 1;
}

int Mp3Encoder::Flush()
{
    if (!Ok() || m_lame == nullptr)
        return 0;
    PassOn(lame_encode_flush(m_lame, m_output.data(), int(m_output.size())), 0);
    // For example, 100 frames of 1152 samples give 115200; the count includes the padding that
    // fills the last frame.
    return lame_get_frameNum(m_lame) * lame_get_framesize(m_lame);
}

Mp3FileWriter::Mp3FileWriter(std::atomic<int>* ok, const std::string& path) : ChainStage(ok)
{
    if (m_target.Open(path.c_str()))
        m_file = m_target.Stream();
    if (m_file == nullptr)
        Fail();
}

// An encoding that never reached its flush leaves no file (and an earlier one as it was).
Mp3FileWriter::~Mp3FileWriter() = default;

int Mp3FileWriter::Process(ChainBlock& block)
{
    if (!Ok())
        return 0;
    if (std::fwrite(block.data, 1, block.bytes, m_file) != block.bytes) {
        Fail();
        return 0;
    }
    return 1;
}

int Mp3FileWriter::Flush()
{
    if (!Ok())
        return 0;
    // The stream belongs to m_target and is given up before the commit, so no block may follow a
    // flush.
    m_file = nullptr;
    if (!m_target.Commit()) {
        Fail();
        return 0;
    }
    return 1;
}

int Mp3MemoryWriter::Process(ChainBlock& block)
{
    if (!Ok())
        return 0;
    m_bytes.insert(m_bytes.end(), block.data, block.data + block.bytes);
    return 1;
}

namespace {

Mp3Mode ModeOf(const Mp3Settings& s)
{
    return s.channels == 2 ? Mp3Mode::Stereo : Mp3Mode::Mono;
}

// The steps shared by every conversion once the graph, encoder and writer exist.
template <typename OpenFn, typename RunFn>
Mp3Conversion RunChain(std::atomic<int>& ok, DecodeGraph& graph, Mp3Encoder& encoder, ChainStage& writer,
                       const Mp3Settings& settings, OpenFn open, RunFn run)
{
    Mp3Conversion c;
    // The graph opens first because the encoder needs its channel count and rate. The early
    // returns skip writer.Flush, so a file target stays uncommitted.
    if (!open()) {
        c.result = kConvertCannotBuild;
        return c;
    }
    if (!graph.isAudio) {
        c.result = kConvertNoAudio;
        return c;
    }
    if (!settings.IsValid() ||
        encoder.Init(graph.channels, graph.sampleRate, settings.sampleRate, settings.bitRateKbps, ModeOf(settings)) != 0) {
        c.result = kConvertBadSettings;
        return c;
    }
    c.encoderDelay = encoder.EncoderDelay();
    encoder.SetNext(&writer);
    if (!run(&encoder) || ok.load() != 1) {
        c.result = kConvertRunFailed;
        return c;
    }
    // The encoder's flush still sends bytes to the writer, so the writer may finish only
    // afterwards. The flag is tested again because either flush can fail.
    c.result = encoder.Flush();
    writer.Flush();
    if (ok.load() != 1)
        c.result = kConvertRunFailed;
    return c;
}

bool SameFile(const std::string& a, const std::string& b)
{
    // Compares the files themselves, so two spellings of one path count as the same. A target that
    // does not exist yet gives false.
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

Mp3Conversion ConvertFileToMp3(const std::string& source, const std::string& mp3Path, const Mp3Settings& settings,
                               WorkProgress* progress)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec))
        return {kConvertMissingSource, 0};
    // Has to come before the writer is built, since its constructor already opens the target.
    if (SameFile(source, mp3Path))
        return {kConvertOntoItself, 0};
    // Declared first so that it outlives the stages holding its address.
    std::atomic<int> ok{1};
    DecodeGraph graph(&ok);
    graph.SetWorkProgress(progress);
    Mp3Encoder encoder(&ok);
    Mp3FileWriter writer(&ok, mp3Path);
    return RunChain(ok, graph, encoder, writer, settings, [&] { return graph.OpenFile(source); },
                    [&](ChainStage* next) { return graph.RunFile(source, next) == 1; });
}

Mp3Conversion EncodeDataToMp3File(const uint8_t* data, size_t size, const std::string& mp3Path,
                                  const Mp3Settings& settings, WorkProgress* progress)
{
    if (data == nullptr || size == 0)
        return {kConvertMissingSource, 0};
    std::atomic<int> ok{1};
    DecodeGraph graph(&ok);
    graph.SetWorkProgress(progress);
    Mp3Encoder encoder(&ok);
    Mp3FileWriter writer(&ok, mp3Path);
    return RunChain(ok, graph, encoder, writer, settings, [&] { return graph.OpenMemory(data, size); },
                    [&](ChainStage* next) { return graph.RunMemory(data, size, next) == 1; });
}

Mp3Conversion EncodeDataToMp3(const uint8_t* data, size_t size, std::vector<uint8_t>& mp3, const Mp3Settings& settings,
                              WorkProgress* progress)
{
    // Cleared up front, so a failure leaves it empty; data must therefore not point into this
    // vector.
    mp3.clear();
    if (data == nullptr || size == 0)
        return {kConvertMissingSource, 0};
    std::atomic<int> ok{1};
    DecodeGraph graph(&ok);
    graph.SetWorkProgress(progress);
    Mp3Encoder encoder(&ok);
    Mp3MemoryWriter writer(&ok);
    const Mp3Conversion c = RunChain(ok, graph, encoder, writer, settings, [&] { return graph.OpenMemory(data, size); },
                                     [&](ChainStage* next) { return graph.RunMemory(data, size, next) == 1; });
    if (c.result >= 0)
        mp3 = std::move(writer.Bytes());
    return c;
}

bool CopyMp3Frames(const uint8_t* data, size_t size, std::vector<uint8_t>& frames)
{
    Mp3Source source;
    if (!source.OpenMemory(data, int64_t(size)))
        return false;
    frames = source.AudioFrames();
    return true;
}

}  // namespace rwsound
