// Sound test material: tone samples, MP3 data made from them, decoding MP3 data back with
// libmpg123, reading files, and SWF sound tag bodies.
#pragma once

#include <mpg123.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SwfFixture.h"
#include "media/sound/Mp3Encoding.h"
#include "media/sound/Wav.h"
#include "swf/io/BitStream.h"
#include "WholeFile.h"

namespace soundfx {

// A tag built by a test: its raw bytes are freed with it (the movie writer owns them otherwise).
template <class Tag>
struct Built : Tag {
    ~Built() override { FreeTagBuffer(this->m_raw); }
};

// Interleaved 16-bit samples of a tone at the given amplitude, the same on every channel.
inline std::vector<int16_t> Tone(int frames, int channels, int rate, double amplitude = 12000, double hz = 440)
{
    std::vector<int16_t> s;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s.push_back(int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate))));
    return s;
}

inline std::vector<uint8_t> Bytes16(const std::vector<int16_t>& samples)
{
    const auto* p = reinterpret_cast<const uint8_t*>(samples.data());
    return std::vector<uint8_t>(p, p + samples.size() * 2);
}

// MP3 frames (LAME, constant bit rate) of a tone.
inline std::vector<uint8_t> Mp3Tone(int frames, int channels, int rate, int kbps, double amplitude = 12000)
{
    const std::vector<uint8_t> pcm = Bytes16(Tone(frames, channels, rate, amplitude));
    const std::vector<uint8_t> wav = rwsound::BuildWavImage(rwsound::WavFormat::Pcm(channels, rate, 16), pcm.data(), pcm.size());
    std::vector<uint8_t> mp3;
    rwsound::Mp3Settings settings;
    settings.sampleRate = rate;
    settings.bitRateKbps = kbps;
    settings.channels = channels;
    rwsound::EncodeDataToMp3(wav.data(), wav.size(), mp3, settings);
    return mp3;
}

struct DecodedMp3 {
    std::vector<int16_t> samples;   // interleaved
    long rate = 0;
    int channels = 0;
    int errors = 0;

    size_t Frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};

// Decodes MPEG audio with libmpg123 (gapless handling off).
inline DecodedMp3 DecodeMp3(const uint8_t* data, size_t size)
{
    DecodedMp3 out;
    mpg123_init();
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(h);
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(h, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(h);
    mpg123_feed(h, data, size);
    for (;;) {
        off_t n = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int rc = mpg123_decode_frame(h, &n, &audio, &bytes);
        if (rc == MPG123_NEW_FORMAT) {
            int enc = 0;
            mpg123_getformat(h, &out.rate, &out.channels, &enc);
            continue;
        }
        if (rc == MPG123_NEED_MORE || rc == MPG123_DONE)
            break;
        if (rc != MPG123_OK) {
            if (++out.errors > 100)
                break;
            continue;
        }
        const auto* s = reinterpret_cast<const int16_t*>(audio);
        out.samples.insert(out.samples.end(), s, s + bytes / 2);
    }
    mpg123_delete(h);
    return out;
}

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    return rwtest::ReadWholeFile<std::vector<uint8_t>>(path);
}

inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return b.size() >= at + 4 ? uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24) : 0;
}

// DefineSound body: id, flags, sample count, the seek field for MP3, the data.
inline fx::Bytes DefineSoundBody(uint16_t id, uint8_t flags, uint32_t samples, const std::vector<uint8_t>& data,
                                 int16_t seek = 0)
{
    fx::Bytes b;
    fx::Put16(b, id);
    b.push_back(flags);
    fx::Put32(b, samples);
    if ((flags >> 4) == 2)
        fx::Put16(b, uint16_t(seek));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// An MP3 SoundStreamBlock body.
inline fx::Bytes Mp3BlockBody(uint16_t samples, const std::vector<uint8_t>& frames)
{
    fx::Bytes b;
    fx::Put16(b, samples);
    fx::Put16(b, 0);
    b.insert(b.end(), frames.begin(), frames.end());
    return b;
}

// The whole frames of MP3 data, each as its own byte block.
inline std::vector<std::vector<uint8_t>> SplitMp3Frames(const std::vector<uint8_t>& mp3)
{
    std::vector<std::vector<uint8_t>> frames;
    size_t at = 0;
    while (at + 4 <= mp3.size()) {
        const uint32_t word = uint32_t(mp3[at]) << 24 | mp3[at + 1] << 16 | mp3[at + 2] << 8 | mp3[at + 3];
        if ((word & 0xFFE00000u) != 0xFFE00000u)
            break;
        static const int kV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
        static const int kV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
        const bool v1 = ((word >> 19) & 3) == 3;
        const int versionBits = (word >> 19) & 3;
        static const int kRates[3] = {44100, 48000, 32000};
        const int rate = kRates[(word >> 10) & 3] / (v1 ? 1 : versionBits == 2 ? 2 : 4);
        const int kbps = (v1 ? kV1 : kV2)[(word >> 12) & 15];
        const int padding = (word >> 9) & 1;
        const size_t length = size_t((v1 ? 144 : 72) * kbps * 1000 / rate + padding);
        if (length == 0 || at + length > mp3.size())
            break;
        frames.emplace_back(mp3.begin() + long(at), mp3.begin() + long(at + length));
        at += length;
    }
    return frames;
}

}  // namespace soundfx
