/*
 * Mixes several MP3 sounds into one newly encoded stream and cuts it into blocks that keep pace
 * with the movie's frames. MixBlock runs mixing steps until the stream reaches the end of the next
 * frame. In a step each unfinished source refills its buffers through DecodeNext, MixInto adds
 * them to the shared mix, and the encoder's output is appended to m_block. Open must succeed
 * before sounds are added, and one TakeBlock must follow each MixBlock, because it advances the
 * counters that the next target is based on.
 */
#include "media/StreamSoundWriter.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>

#include "media/sound/Envelope.h"

namespace {

int16_t Clamp16(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

bool Mpg123Ready()
{
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

}  // namespace

// ---- one mixing source -----------------------------------------------------------------

CMP3Source::~CMP3Source()
{
    Close();
}

void CMP3Source::Close()
{
    m_reader.Close();
    m_envelope.clear();
    if (m_decoder != nullptr) {
        mpg123_delete(m_decoder);
        m_decoder = nullptr;
    }
}

bool CMP3Source::OpenForMix(const SWFMovieData::CSound* sound, const SoundInfo* info, int endFrame)
{
    Close();
    if (sound == nullptr || sound->data == nullptr || sound->dataLength <= 0)
        return false;
    if (!m_reader.OpenMemory(sound->data, sound->dataLength))
        return false;
    m_first = m_reader.FirstHeader();
    if (m_first.layer != 3)
        return false;
    // A loop count of 3 plays the data three times, while 0 and 1 both play it once: GatherFrames
    // rewinds only while more than one pass is left.
    if (info != nullptr) {
        m_envelope = info->envelope;
        m_loopsLeft = info->loopCount;
    }
    m_delivered = 0;
    if (m_first.sampleRate != kMixRate && !m_resampler.Init(2, m_first.sampleRate, kMixRate))
        return false;
    if (!Mpg123Ready() || (m_decoder = mpg123_new(nullptr, nullptr)) == nullptr)
        return false;
    // Gapless mode would trim samples, and DecodeFrame would reject the shortened output as not
    // being whole frames. Forced stereo lets all later code count in left and right pairs, even
    // for mono sounds.
    mpg123_param(m_decoder, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(m_decoder, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_STEREO, 0.0);
    mpg123_format_none(m_decoder);
    if (mpg123_format(m_decoder, m_first.sampleRate, MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK ||
        mpg123_open_feed(m_decoder) != MPG123_OK)
        return false;
    m_endFrame = endFrame;
    m_finished = false;
    m_dataUsedUp = false;
    m_decoded = 0;
    m_readIndex = 0;
    return true;
}

bool CMP3Source::DecodeFrame(const uint8_t* frame, size_t size, std::vector<int16_t>& interleaved)
{
    if (mpg123_feed(m_decoder, frame, size) != MPG123_OK)
        return false;
    size_t made = 0;
    const size_t before = interleaved.size();
    for (;;) {
        off_t number = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        // MPG123_NEW_FORMAT announces a format and brings no audio, so the loop asks again. Any
        // other code but MPG123_OK, such as the request for more data, ends it.
        const int rc = mpg123_decode_frame(m_decoder, &number, &audio, &bytes);
        if (rc == MPG123_NEW_FORMAT)
            continue;
        if (rc != MPG123_OK)
            break;
        const auto* samples = reinterpret_cast<const int16_t*>(audio);
        interleaved.insert(interleaved.end(), samples, samples + bytes / sizeof(int16_t));
        made += bytes / (2 * sizeof(int16_t));
    }
    // The decoder may hold the stream's first frame until the next one confirms it: what
    // comes out must be whole frames, else none of it is taken.
    if (made == 0 || made % size_t(m_first.samplesPerFrame) != 0) {
        interleaved.resize(before);
        return false;
    }
    return true;
}

// Collects at least 1152 sample pairs at the sound's own rate: one frame of 1152 samples is
// enough, frames of 576 need two. False means the data ran out, but pairs gathered before that
// stay in the list.
bool CMP3Source::GatherFrames(std::vector<int16_t>& interleaved)
{
    rwsound::MpegStreamReader& reader = *m_reader.Reader();
    while (interleaved.size() < size_t(2 * kMixStepSamples)) {
        if (reader.EndLimit() - reader.Pos() < 4) {
            if (m_loopsLeft <= 1)
                return false;
            --m_loopsLeft;
            reader.Seek(m_reader.FirstFrameStart());
            continue;
        }
        rwsound::MpegAudioHeader h;
        const bool found = reader.FindFrame(h, reader.EndLimit() - reader.Pos());
        const int64_t headerStart = reader.Pos() - 4;
        // Only frames of the first frame's kind: version, layer, channels and rate.
        if (!found || h.version != m_first.version || h.layer != m_first.layer || h.Mono() != m_first.Mono() ||
            h.sampleRate != m_first.sampleRate) {
            // With 2 bytes left, the other branch would step back to 5 left and could search the
            // same tail for ever. Going to the limit lets the check at the top of the loop end the
            // pass.
            if (reader.EndLimit() - reader.Pos() < 4 && !found)
                reader.Seek(reader.EndLimit());
            else
                reader.Seek(headerStart + 1);
            continue;
        }
        reader.Seek(headerStart);
        m_frame.resize(size_t(h.frameLength));
        const size_t got = reader.ReadBytes(m_frame.data(), m_frame.size());
        DecodeFrame(m_frame.data(), got, interleaved);
    }
    return true;
}

// Envelope positions count from m_delivered, the samples handed out over all loops, so DecodeNext
// adds count to it only after this call. Level 32768 keeps a sample unchanged: 20000 at level
// 16384 gives 20000 * 16384 / 32768 = 10000.
void CMP3Source::ApplyEnvelope(const int16_t* left, const int16_t* right, int count)
{
    for (int i = 0; i < count; ++i) {
        if (m_envelope.empty()) {
            m_left[size_t(i)] = left[i];
            m_right[size_t(i)] = right[i];
            continue;
        }
        int64_t l = 0;
        int64_t r = 0;
        rwsound::EnvelopeLevels(m_envelope, m_delivered + i, l, r);
        m_left[size_t(i)] = Clamp16(int64_t(left[i]) * l / 32768);
        m_right[size_t(i)] = Clamp16(int64_t(right[i]) * r / 32768);
    }
}

int CMP3Source::DecodeNext()
{
    if (m_readIndex < m_decoded)
        return 1;
    m_left.fill(0);
    m_right.fill(0);
    m_decoded = 0;
    m_readIndex = 0;
    if (m_dataUsedUp)
        return 0;
    std::vector<int16_t> gathered;
    gathered.reserve(size_t(4 * kMixStepSamples));
    // Data that ends during this call still delivers its last samples; the flag makes the next
    // refill answer 0.
    m_dataUsedUp = !GatherFrames(gathered);
    const int frames = int(gathered.size() / 2);
    if (frames == 0)
        return 0;

    const int16_t* source = gathered.data();
    int count = frames;
    // At 11025 Hz, 1152 gathered samples become about 4608 at 44100 Hz, which is kOutputSamples
    // and lasts for four mixing steps.
    if (m_first.sampleRate != kMixRate) {
        m_resampled.clear();
        m_resampler.Process(gathered.data(), size_t(frames), m_resampled);
        count = int(m_resampled.size() / 2);
        if (count < 1)
            return -1;
        source = m_resampled.data();
    }
    // What one step brings fits the output buffers.
    count = std::min({count, 4 * frames, kOutputSamples});
    std::vector<int16_t> left(static_cast<size_t>(count));
    std::vector<int16_t> right(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        left[size_t(i)] = source[2 * i];
        right[size_t(i)] = source[2 * i + 1];
    }
    ApplyEnvelope(left.data(), right.data(), count);
    m_delivered += count;
    m_decoded = count;
    m_readIndex = 0;
    return count;
}

// Clamping after each source makes the order of sources matter: 30000 + 10000 stops at 32767, and
// adding -10000 then gives 22767.
void CMP3Source::MixInto(int16_t* mix)
{
    for (int i = 0; i < kMixStepSamples; ++i) {
        const int at = m_readIndex + i;
        if (at >= m_decoded || at >= kOutputSamples)
            break;
        mix[2 * i] = Clamp16(int64_t(mix[2 * i]) + m_left[size_t(at)]);
        mix[2 * i + 1] = Clamp16(int64_t(mix[2 * i + 1]) + m_right[size_t(at)]);
    }
    // Moving on by a whole step, even past m_decoded, is what tells DecodeNext to refill.
    m_readIndex += kMixStepSamples;
}

// ---- the writer --------------------------------------------------------------------------

CStreamSoundWriter::~CStreamSoundWriter()
{
    Close();
}

void CStreamSoundWriter::Open(const SWFMovieData::CMovieProperty* property, int lastFrame, bool* ok)
{
    bool opened = false;
    if (property != nullptr) {
        // A rate below one frame per second truncates to 0: no block could be timed.
        m_frameRate = property->frameRate >= 1.0f && property->frameRate < 65536.0f ? int(property->frameRate) : 0;
        m_streamRate = property->sampleRate;
        m_bitRate = property->bitRate * 1000;
        m_channels = property->channels;
        m_lastFrame = lastFrame;
        // One step of 1152 samples at 44100 Hz yields 576 samples in a 22050 Hz stream.
        m_stepSamples = int(int64_t(kMixStepSamples) * m_streamRate / kMixRate);
        opened = m_frameRate > 0 && m_stepSamples > 0 && InitEncoder();
    }
    if (ok != nullptr)
        *ok = opened;
}

// Builds a new encoder that passes its output to a new memory writer. Whatever the former encoder
// still held is dropped with it.
bool CStreamSoundWriter::InitEncoder()
{
    m_ok.store(1);
    m_encoder = std::make_unique<rwsound::Mp3Encoder>(&m_ok);
    m_encoded = std::make_unique<rwsound::Mp3MemoryWriter>(&m_ok);
    m_encoder->SetNext(m_encoded.get());
    const rwsound::Mp3Mode mode = m_channels == 1 ? rwsound::Mp3Mode::Mono : rwsound::Mp3Mode::Stereo;
    return m_encoder->Init(2, kMixRate, m_streamRate, m_bitRate / 1000, mode) == 0;
}

bool CStreamSoundWriter::AddSource(const SWFMovieData::CSound* sound, const SoundInfo* info, int stopFrame)
{
    if (m_encoder == nullptr)
        return false;
    auto source = std::make_unique<CMP3Source>();
    if (!source->OpenForMix(sound, info, std::min(stopFrame, m_lastFrame)))
        return false;
    // Every stretch of sound after silence starts a fresh encoder.
    if (m_sources.empty() && !InitEncoder())
        return false;
    m_sources.insert(m_sources.begin(), std::move(source));
    return true;
}

// Only the end frame counts here. A source whose data ran out earlier stays listed, which keeps
// AddSource from starting a new encoder in the middle of a stretch.
bool CStreamSoundWriter::RemoveFinishedSources(int frame)
{
    std::erase_if(m_sources, [frame](const std::unique_ptr<CMP3Source>& s) { return s->EndFrame() <= frame; });
    return !m_sources.empty();
}

void CStreamSoundWriter::MixStep()
{
    m_mix.fill(0);
    for (const std::unique_ptr<CMP3Source>& source : m_sources) {
        if (source->Finished())
            continue;
        int got = -1;
        // -1 is not an end: each retry reads on through the data until samples or 0 come back.
        while (got == -1)
            got = source->DecodeNext();
        if (got == 0) {
            source->SetFinished();
            continue;
        }
        source->MixInto(m_mix.data());
    }
    rwsound::ChainBlock block;
    block.data = reinterpret_cast<const uint8_t*>(m_mix.data());
    block.bytes = sizeof m_mix;
    m_encoder->Process(block);
    std::vector<uint8_t>& made = m_encoded->Bytes();
    m_block.insert(m_block.end(), made.begin(), made.end());
    made.clear();
}

int CStreamSoundWriter::MixBlock()
{
    m_block.clear();
    m_blockSamples = 0;
    if (m_frameRate <= 0 || m_encoder == nullptr)
        return 4;
    // The target is counted from the start of the stream, so rounding does not add up. At 44100 Hz
    // and 12 frames per second the first target, 3675, takes four steps (4608 samples); the
    // second, 7350, takes three more (8064). If earlier blocks already reach the target, no step
    // runs.
    const int64_t target = int64_t(double(m_streamRate) / m_frameRate * double(m_blocksTaken + 1));
    while (m_emitted + m_blockSamples < target) {
        MixStep();
        m_blockSamples += m_stepSamples;
    }
    return int(m_block.size()) + 4;
}

void CStreamSoundWriter::TakeBlock(uint8_t* body)
{
    // The block is counted even when nothing gets written, else the next target would fall behind
    // the frames.
    const int64_t k = m_blocksTaken++;
    if (m_blockSamples == 0 || body == nullptr)
        return;
    // The distance from the frame's start to the block's first sample: at 12 frames per second the
    // second block has 4608 - 3675 = 933. Both header values are stored low byte first.
    const int64_t seek = std::max<int64_t>(0, m_emitted - int64_t(m_streamRate) * k / m_frameRate);
    body[0] = uint8_t(m_blockSamples & 0xFF);
    body[1] = uint8_t((m_blockSamples >> 8) & 0xFF);
    body[2] = uint8_t(seek & 0xFF);
    body[3] = uint8_t((seek >> 8) & 0xFF);
    if (!m_block.empty())
        std::memcpy(body + 4, m_block.data(), m_block.size());
    m_emitted += m_blockSamples;
    m_block.clear();
}

void CStreamSoundWriter::Close()
{
    m_sources.clear();
    m_block.clear();
    // The encoder was given a plain pointer to the memory writer, so it goes first.
    m_encoder.reset();
    m_encoded.reset();
}
