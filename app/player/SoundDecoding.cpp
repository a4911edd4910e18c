/*
 * Turns sound tags, sound files and streamed sound blocks into interleaved signed 16-bit samples
 * with a rate and a channel count. The format field of the flags picks the path: uncompressed and
 * ADPCM data are unpacked directly, MP3 goes through an mpg123 feed handle, and Nellymoser and
 * Speex go through a libavcodec wrapper. One-shot calls open a decoder, run it over the whole data
 * and close it, while a stream decoder keeps its handle open so that successive blocks continue
 * one stream. Output vectors are appended to under limits that count samples, not frames, so twice
 * the frame maximum leaves room for stereo. Rate and channels first come from the flags and give
 * way to what the MP3 or codec data turn out to hold.
 */
#include "SoundDecoding.h"

#include <mpg123.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "sound/Adpcm.h"
#include "sound/SoundFormat.h"
#include "sound/Wav.h"

namespace rwplayer {

namespace {

using rwsound::SoundCodec;
using rwsound::SoundFormatFields;

// Sound files the preview reads at most.
constexpr size_t kMaxSoundFileBytes = 256u << 20;

// Uncompressed samples: unsigned 8-bit, or signed 16-bit little-endian.
void AppendUncompressed(const uint8_t* data, size_t length, bool is16Bit, std::vector<int16_t>& out, size_t limit)
{
    // Samples are read in pairs of bytes, so an odd byte at the end is dropped rather than read
    // past.
    if (is16Bit) {
        for (size_t i = 0; i + 1 < length && out.size() < limit; i += 2)
            out.push_back(static_cast<int16_t>(data[i] | (data[i + 1] << 8)));
        return;
    }
    // Unsigned 8-bit silence is 128, so the offset goes first and the shift then fills the 16-bit
    // range: 128 gives 0, 255 gives 32512 and 0 gives -32768.
    for (size_t i = 0; i < length && out.size() < limit; ++i)
        out.push_back(static_cast<int16_t>((data[i] - 128) << 8));
}

// Returns a handle ready to be fed, or null on any failure; the caller owns it and must pass it to
// mpg123_delete.
mpg123_handle* OpenMp3Feed()
{
    // The static makes the library's initialisation run once for the process, and a failure is
    // remembered for later calls.
    static const bool initialised = mpg123_init() == MPG123_OK;
    if (!initialised)
        return nullptr;
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (handle == nullptr)
        return nullptr;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clearing the format list and allowing only signed 16-bit output is what lets FeedMp3 read
    // its byte buffer as int16_t. Rates stay as the stream has them, since each one is allowed and
    // none is forced.
    mpg123_format_none(handle);
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(handle, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(handle) != MPG123_OK) {
        mpg123_delete(handle);
        return nullptr;
    }
    return handle;
}

// Feeds bytes to the decoder and appends what it gives; rate and channels are set from the
// stream when it tells them.
void FeedMp3(mpg123_handle* handle, const uint8_t* data, size_t length, std::vector<int16_t>& out, int* rate,
             int* channels, size_t limit)
{
    unsigned char buffer[16384];
    size_t done = 0;
    int status = mpg123_decode(handle, data, length, buffer, sizeof buffer, &done);
    // The first decode call hands over all the input; the rounds after it pass none and only draw
    // out what the handle has buffered. The bound on rounds ends the loop even if the decoder goes
    // on reporting success without giving samples.
    for (int rounds = 0; rounds < 1 << 20; ++rounds) {
        if (status == MPG123_NEW_FORMAT) {
            long r = 0;
            int c = 0, encoding = 0;
            mpg123_getformat(handle, &r, &c, &encoding);
            if (rate != nullptr)
                *rate = static_cast<int>(r);
            if (channels != nullptr)
                *channels = c;
        }
        const auto* samples = reinterpret_cast<const int16_t*>(buffer);
        // done counts bytes, hence the halving. The inner min keeps the unsigned subtraction from
        // wrapping when out is already past the limit: with limit 100 and 120 samples held, the
        // room is 0.
        const size_t count = std::min(done / 2, limit - std::min(limit, out.size()));
        out.insert(out.end(), samples, samples + count);
        // Checked only after the append, because a call that ends by asking for more input may
        // still have delivered samples.
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT)
            break;
        if (out.size() >= limit)
            break;
        status = mpg123_decode(handle, nullptr, 0, buffer, sizeof buffer, &done);
    }
}

// The rate a codec decodes at whatever the rate code says, or the rate code's rate.
int RateOf(const SoundFormatFields& fields)
{
    switch (static_cast<SoundCodec>(fields.format)) {
    case SoundCodec::Nellymoser16k:
    case SoundCodec::Speex: return 16000;
    case SoundCodec::Nellymoser8k: return 8000;
    default: return rwsound::RateOfCode(fields.rateCode);
    }
}

// Picks the formats that go to CodecAudioDecoder; the other formats are handled by the switches in
// the callers.
bool IsCodecFormat(uint8_t format)
{
    switch (static_cast<SoundCodec>(format)) {
    case SoundCodec::Nellymoser16k:
    case SoundCodec::Nellymoser8k:
    case SoundCodec::Nellymoser:
    case SoundCodec::Speex: return true;
    default: return false;
    }
}

// Bytes of Nellymoser data given to the decoder at once (whole 64-byte blocks).
constexpr size_t kNellymoserPacket = 64 * 64;
// Samples of one Speex frame at 16 kHz, and the bytes of the smallest frame that sounds.
constexpr uint32_t kSpeexFrameSamples = 320;
constexpr size_t kMinSpeexFrameBytes = 6;

// An event sound's Speex frames are of one size when the data divide evenly into the frames
// its sample count needs; 0 when they do not (the data then go to the decoder whole).
size_t SpeexFrameBytes(size_t size, uint32_t samples)
{
    // Rounds the frame count up: 1600 samples need 5 frames, so 190 bytes give 38 a frame, while
    // 191 bytes do not divide and give 0. With no samples declared the division is skipped.
    const size_t frames = (size_t{samples} + kSpeexFrameSamples - 1) / kSpeexFrameSamples;
    const size_t bytes = frames > 0 && size % frames == 0 ? size / frames : 0;
    return bytes >= kMinSpeexFrameBytes ? bytes : 0;
}

// Clamping comes before scaling so that loud samples saturate instead of wrapping: 1.5 becomes
// 32767 and -1.5 becomes -32767.
int16_t SampleOf(float v) { return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

}  // namespace

// Nellymoser (every rate) and Speex through libavcodec; Speex through libspeex when
// libavcodec has it. Data goes in as packets of packetBytes (0: Nellymoser's blocks, a
// Speex stream block whole).
class CodecAudioDecoder {
public:
    // A missing decoder or a failed open leaves m_context null, and Decode and Finish then do
    // nothing, so callers get no samples rather than an error.
    CodecAudioDecoder(SoundCodec codec, int rate, size_t packetBytes = 0)
        : m_packetBytes(packetBytes != 0 ? packetBytes : codec == SoundCodec::Speex ? SIZE_MAX : kNellymoserPacket)
    {
        const AVCodec* decoder = codec == SoundCodec::Speex ? avcodec_find_decoder_by_name("libspeex") : nullptr;
        if (decoder == nullptr)
            decoder = avcodec_find_decoder(codec == SoundCodec::Speex ? AV_CODEC_ID_SPEEX : AV_CODEC_ID_NELLYMOSER);
        if (decoder == nullptr || rate <= 0)
            return;
        av_log_set_level(AV_LOG_QUIET);
        m_context = avcodec_alloc_context3(decoder);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (m_context == nullptr || m_frame == nullptr || m_packet == nullptr)
            return;
        m_context->sample_rate = rate;
        // The decoder is opened as mono; TakeFrame later records the channel count the frames
        // really have.
        av_channel_layout_default(&m_context->ch_layout, 1);
        if (avcodec_open2(m_context, decoder, nullptr) < 0)
            avcodec_free_context(&m_context);
    }
    ~CodecAudioDecoder()
    {
        avcodec_free_context(&m_context);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
    }
    // The object owns raw libavcodec pointers, so a copy would free them a second time.
    CodecAudioDecoder(const CodecAudioDecoder&) = delete;
    CodecAudioDecoder& operator=(const CodecAudioDecoder&) = delete;

    bool IsOpen() const { return m_context != nullptr; }
    int Rate() const { return m_context != nullptr ? m_context->sample_rate : 0; }
    int Channels() const { return m_channels; }

    // Appends the samples of the data (interleaved) to out, at most limit in all.
    void Decode(const uint8_t* data, size_t length, std::vector<int16_t>& out, size_t limit)
    {
        for (size_t at = 0; m_context != nullptr && at < length && out.size() < limit;) {
            // The last term keeps the size within the int that av_new_packet takes, which matters
            // when m_packetBytes is SIZE_MAX and so sets no bound itself.
            const size_t size = std::min({length - at, m_packetBytes, size_t{INT32_MAX / 2}});
            av_packet_unref(m_packet);
            if (av_new_packet(m_packet, static_cast<int>(size)) < 0)
                return;
            std::memcpy(m_packet->data, data + at, size);
            // The position moves on before the packet is sent, so a packet the decoder refuses is
            // skipped and the loop still advances.
            at += size;
            if (avcodec_send_packet(m_context, m_packet) < 0)
                continue;
            while (out.size() < limit && avcodec_receive_frame(m_context, m_frame) == 0)
                TakeFrame(out, limit);
        }
    }

    // Appends what the decoder still holds: the frames after the first of a packet of
    // several (Speex); no more data may follow.
    void Finish(std::vector<int16_t>& out, size_t limit)
    {
        // A null packet puts the decoder into draining mode, after which it accepts no data; this
        // is why Finish has to come last.
        if (m_context == nullptr || avcodec_send_packet(m_context, nullptr) < 0)
            return;
        while (out.size() < limit && avcodec_receive_frame(m_context, m_frame) == 0)
            TakeFrame(out, limit);
    }

private:
    void TakeFrame(std::vector<int16_t>& out, size_t limit)
    {
        const int channels = m_frame->ch_layout.nb_channels;
        // The first accepted frame fixes the channel count. Later frames with another count are
        // dropped, since mixing them would break the interleaving of out.
        if (channels < 1 || channels > 2 || (m_channels != 0 && channels != m_channels))
            return;
        m_channels = channels;
        const auto format = static_cast<AVSampleFormat>(m_frame->format);
        const bool planar = av_sample_fmt_is_planar(format) != 0;
        for (int i = 0; i < m_frame->nb_samples && out.size() < limit; ++i) {
            for (int c = 0; c < channels; ++c) {
                // Planar frames keep each channel in its own plane, indexed by i; packed frames
                // hold all in plane 0, where for stereo sample 3 of channel 1 is at index 7.
                const int plane = planar ? c : 0;
                const int index = planar ? i : i * channels + c;
                switch (av_get_packed_sample_fmt(format)) {
                case AV_SAMPLE_FMT_S16:
                    out.push_back(reinterpret_cast<const int16_t*>(m_frame->extended_data[plane])[index]);
                    break;
                case AV_SAMPLE_FMT_FLT:
                    out.push_back(SampleOf(reinterpret_cast<const float*>(m_frame->extended_data[plane])[index]));
                    break;
                default:
                    return;
                }
            }
        }
    }

    size_t m_packetBytes;
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_channels = 0;
};

PcmSound DecodeMp3(const uint8_t* data, size_t length)
{
    PcmSound sound;
    mpg123_handle* handle = OpenMp3Feed();
    if (handle == nullptr)
        return sound;
    FeedMp3(handle, data, length, sound.samples, &sound.rate, &sound.channels, kMaxSoundFrames * 2);
    mpg123_delete(handle);
    if (sound.channels <= 0 || sound.rate <= 0)
        return {};
    // Cuts a trailing partial frame, which the sample limit can leave: 7 stereo samples become 6.
    sound.samples.resize(sound.samples.size() - sound.samples.size() % static_cast<size_t>(sound.channels));
    return sound;
}

PcmSound DecodeDefineSound(const uint8_t* body, size_t length)
{
    PcmSound sound;
    // Seven bytes come before the data: a two-byte id, the flags byte and a four-byte sample
    // count.
    if (length < 7)
        return sound;
    const SoundFormatFields fields = SoundFormatFields::FromFlags(body[2]);
    // The top byte is widened to unsigned before its shift, as a value of 128 or more shifted by
    // 24 would not fit a signed int.
    const uint32_t declared = static_cast<uint32_t>(body[3] | body[4] << 8 | body[5] << 16) | uint32_t{body[6]} << 24;
    const uint8_t* data = body + 7;
    const size_t size = length - 7;
    sound.rate = RateOf(fields);
    sound.channels = fields.Channels();
    if (IsCodecFormat(fields.format)) {
        const auto codec = static_cast<SoundCodec>(fields.format);
        CodecAudioDecoder decoder(codec, sound.rate, codec == SoundCodec::Speex ? SpeexFrameBytes(size, declared) : 0);
        decoder.Decode(data, size, sound.samples, kMaxSoundFrames * 2);
        decoder.Finish(sound.samples, kMaxSoundFrames * 2);
        // Channels is 0 when no frame was decoded; raising it to 1 keeps the remainder below from
        // dividing by zero.
        sound.channels = std::max(1, decoder.Channels());
        sound.samples.resize(sound.samples.size() - sound.samples.size() % static_cast<size_t>(sound.channels));
        return sound;
    }
    // The declared count is in frames, so 1000 declared stereo frames allow 2000 samples; data
    // beyond that are ignored.
    const size_t limit = std::min<size_t>(declared, kMaxSoundFrames) * static_cast<size_t>(sound.channels);
    switch (static_cast<SoundCodec>(fields.format)) {
    case SoundCodec::NativePcm:
    case SoundCodec::LittlePcm:
        AppendUncompressed(data, size, fields.is16Bit != 0, sound.samples, limit);
        break;
    case SoundCodec::Adpcm:
        rwsound::DecodeAdpcmSound(data, size, sound.channels, std::min<uint64_t>(declared, kMaxSoundFrames),
                                  sound.samples);
        break;
    // The whole result comes from DecodeMp3, so rate and channels are the stream's own and the
    // declared count does not trim it.
    case SoundCodec::Mp3:
        // Two bytes of seek samples come before the frames.
        if (size > 2)
            return DecodeMp3(data + 2, size - 2);
        break;
    default:
        break;
    }
    return sound;
}

PcmSound DecodeSoundFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::vector<uint8_t> bytes;
    char chunk[65536];
    while (in && bytes.size() < kMaxSoundFileBytes) {
        in.read(chunk, sizeof chunk);
        // The final read is usually short and sets the stream's fail state; gcount still tells how
        // many bytes arrived, and the loop ends afterwards.
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    }
    // Whatever does not look like a WAV file is tried as MP3, and comes back empty if no MP3
    // format is found in it.
    if (!rwsound::LooksLikeWav(bytes.data(), bytes.size()))
        return DecodeMp3(bytes.data(), bytes.size());
    const auto info = rwsound::ParseWav(bytes.data(), bytes.size());
    const bool pcm = info && info->hasData && (info->format.bitsPerSample == 8 || info->format.bitsPerSample == 16);
    if (!pcm || info->format.channels > 2)
        return {};
    PcmSound sound;
    sound.rate = static_cast<int>(info->format.sampleRate);
    sound.channels = info->format.channels;
    AppendUncompressed(bytes.data() + info->dataOffset, static_cast<size_t>(info->dataSize),
                       info->format.bitsPerSample == 16, sound.samples, kMaxSoundFrames * 2);
    return sound;
}

StreamDecoder::StreamDecoder(uint8_t formatFlags)
{
    const SoundFormatFields fields = SoundFormatFields::FromFlags(formatFlags);
    m_format = fields.format;
    m_rate = RateOf(fields);
    m_channels = fields.Channels();
    m_is16Bit = fields.is16Bit != 0;
    // The handle lives as long as the object, so an MP3 frame split over two blocks is completed
    // when the second one is fed.
    if (static_cast<SoundCodec>(m_format) == SoundCodec::Mp3)
        m_mp3 = OpenMp3Feed();
    if (IsCodecFormat(m_format)) {
        m_codec = std::make_unique<CodecAudioDecoder>(static_cast<SoundCodec>(m_format), m_rate);
        m_channels = 1;
    }
}

StreamDecoder::~StreamDecoder()
{
    if (m_mp3 != nullptr)
        mpg123_delete(m_mp3);
}

void StreamDecoder::DecodeBlock(const uint8_t* body, size_t length, std::vector<int16_t>& out)
{
    // Measured from what out already holds, so the allowance is for this block and a long stream
    // can keep appending to one vector.
    const size_t limit = out.size() + kMaxSoundFrames * 2;
    switch (static_cast<SoundCodec>(m_format)) {
    case SoundCodec::NativePcm:
    case SoundCodec::LittlePcm:
        AppendUncompressed(body, length, m_is16Bit, out, limit);
        break;
    case SoundCodec::Adpcm: {
        // Decoded into a vector of its own and then appended, which leaves the samples of earlier
        // blocks in place.
        std::vector<int16_t> samples;
        rwsound::DecodeAdpcmSound(body, length, m_channels, kMaxSoundFrames, samples);
        out.insert(out.end(), samples.begin(), samples.end());
        break;
    }
    case SoundCodec::Mp3:
        // A sample count and a seek count come before the frames.
        if (m_mp3 != nullptr && length > 4)
            FeedMp3(m_mp3, body + 4, length - 4, out, &m_rate, &m_channels, limit);
        break;
    default:
        if (m_codec) {
            // Finish is not called here, because draining would stop the decoder from taking the
            // next block.
            m_codec->Decode(body, length, out, limit);
            m_channels = std::max(1, m_codec->Channels());
        }
        break;
    }
}

int StreamDecoder::SeekSamples(const uint8_t* body, size_t length) const
{
    if (static_cast<SoundCodec>(m_format) != SoundCodec::Mp3 || length < 4)
        return 0;
    // The two bytes are a signed little-endian number: 0x90 0x04 gives 1168, while 0xFF 0xFF is -1
    // and is returned as 0.
    return std::max(0, static_cast<int>(static_cast<int16_t>(body[2] | body[3] << 8)));
}

}  // namespace rwplayer
