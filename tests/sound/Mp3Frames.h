// Hand-made MPEG audio streams for the reader tests: frames of silence behind real headers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "media/sound/MpegHeader.h"

namespace soundtest {

// MPEG-1 Layer III, 128 kbit/s, 44100 Hz, stereo: 417 bytes, 418 with padding.
constexpr uint32_t kMpeg1Stereo128 = 0xFFFB9000u;
// MPEG-2 Layer III, 64 kbit/s, 22050 Hz, mono: 208 bytes.
constexpr uint32_t kMpeg2Mono64 = 0xFFF380C0u;
// MPEG-1 Layer II, 128 kbit/s, 44100 Hz, stereo.
constexpr uint32_t kMpeg1Layer2 = 0xFFFD8000u;

inline void PutWord(std::vector<uint8_t>& out, size_t at, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(word >> (24 - 8 * i));
}

inline void AppendFrames(std::vector<uint8_t>& out, uint32_t word, int count)
{
    rwsound::MpegAudioHeader h;
    rwsound::DecodeMpegAudioHeader(word, h);
    for (int i = 0; i < count; ++i) {
        const size_t at = out.size();
        out.resize(at + size_t(h.frameLength), 0);
        PutWord(out, at, word);
    }
}

// Header words every `spacing` bytes, for words that carry no frame length (free format).
inline std::vector<uint8_t> Words(uint32_t word, int count, size_t spacing)
{
    std::vector<uint8_t> out(size_t(count) * spacing, 0);
    for (int i = 0; i < count; ++i)
        PutWord(out, size_t(i) * spacing, word);
    return out;
}

inline std::vector<uint8_t> Frames(uint32_t word, int count)
{
    std::vector<uint8_t> out;
    AppendFrames(out, word, count);
    return out;
}

// A 10-byte ID3v2 header declaring `size` bytes (synchsafe), with optional footer flag.
inline std::vector<uint8_t> Id3v2Header(uint32_t size, bool footer = false)
{
    return {'I', 'D', '3', 4, 0, uint8_t(footer ? 0x10 : 0),
            uint8_t((size >> 21) & 0x7F), uint8_t((size >> 14) & 0x7F), uint8_t((size >> 7) & 0x7F), uint8_t(size & 0x7F)};
}

// An MPEG-1 stereo frame carrying a Xing (or Info) header with a frame count.
inline std::vector<uint8_t> XingFrame(uint32_t frameCount, const char* tag = "Xing", bool withCount = true)
{
    std::vector<uint8_t> f = Frames(kMpeg1Stereo128, 1);
    const size_t at = 4 + 32;
    std::memcpy(&f[at], tag, 4);
    PutWord(f, at + 4, withCount ? 1u : 0u);
    PutWord(f, at + 8, frameCount);
    return f;
}

}  // namespace soundtest
