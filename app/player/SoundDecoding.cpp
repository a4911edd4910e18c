#include "SoundDecoding.h"

#include <mpg123.h>

#include <algorithm>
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
    if (is16Bit) {
        for (size_t i = 0; i + 1 < length && out.size() < limit; i += 2)
            out.push_back(static_cast<int16_t>(data[i] | (data[i + 1] << 8)));
        return;
    }
    for (size_t i = 0; i < length && out.size() < limit; ++i)
        out.push_back(static_cast<int16_t>((data[i] - 128) << 8));
}

mpg123_handle* OpenMp3Feed()
{
    static const bool initialised = mpg123_init() == MPG123_OK;
    if (!initialised)
        return nullptr;
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (handle == nullptr)
        return nullptr;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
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
        const size_t count = std::min(done / 2, limit - std::min(limit, out.size()));
        out.insert(out.end(), samples, samples + count);
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT)
            break;
        if (out.size() >= limit)
            break;
        status = mpg123_decode(handle, nullptr, 0, buffer, sizeof buffer, &done);
    }
}

}  // namespace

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
    sound.samples.resize(sound.samples.size() - sound.samples.size() % static_cast<size_t>(sound.channels));
    return sound;
}

PcmSound DecodeDefineSound(const uint8_t* body, size_t length)
{
    PcmSound sound;
    if (length < 7)
        return sound;
    const SoundFormatFields fields = SoundFormatFields::FromFlags(body[2]);
    const uint32_t declared = static_cast<uint32_t>(body[3] | body[4] << 8 | body[5] << 16) | uint32_t{body[6]} << 24;
    const uint8_t* data = body + 7;
    const size_t size = length - 7;
    sound.rate = rwsound::RateOfCode(fields.rateCode);
    sound.channels = fields.Channels();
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
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    }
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
    m_rate = rwsound::RateOfCode(fields.rateCode);
    m_channels = fields.Channels();
    m_is16Bit = fields.is16Bit != 0;
    if (static_cast<SoundCodec>(m_format) == SoundCodec::Mp3)
        m_mp3 = OpenMp3Feed();
}

StreamDecoder::~StreamDecoder()
{
    if (m_mp3 != nullptr)
        mpg123_delete(m_mp3);
}

void StreamDecoder::DecodeBlock(const uint8_t* body, size_t length, std::vector<int16_t>& out)
{
    const size_t limit = out.size() + kMaxSoundFrames * 2;
    switch (static_cast<SoundCodec>(m_format)) {
    case SoundCodec::NativePcm:
    case SoundCodec::LittlePcm:
        AppendUncompressed(body, length, m_is16Bit, out, limit);
        break;
    case SoundCodec::Adpcm: {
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
        break;
    }
}

}  // namespace rwplayer
