// Format codes and rates of SWF sounds, shared by the sound codecs and the decoders.
#pragma once

#include <cstdint>

namespace rwsound {

// The SWF sound format code (high nibble of a sound's flags byte).
enum class SoundCodec : uint8_t {
    NativePcm = 0,   // uncompressed, byte order of the authoring machine (little-endian in practice)
    Adpcm = 1,
    Mp3 = 2,
    LittlePcm = 3,
    Nellymoser16k = 4,
    Nellymoser8k = 5,
    Nellymoser = 6,   // at the rate of the rate code
    Speex = 11,       // 16 kHz
};

// The four format fields of a SWF sound, as a DefineSound or stream head packs them.
struct SoundFormatFields {
    uint8_t format = 0;     // SoundCodec value; other SWF values are kept as they are
    uint8_t rateCode = 0;   // 0..3
    uint8_t is16Bit = 0;
    uint8_t stereo = 0;

    static SoundFormatFields FromFlags(uint8_t flags)
    {
        return {uint8_t(flags >> 4), uint8_t((flags >> 2) & 3), uint8_t((flags >> 1) & 1), uint8_t(flags & 1)};
    }
    uint8_t ToFlags() const
    {
        return uint8_t((format & 0x0F) << 4 | (rateCode & 3) << 2 | (is16Bit & 1) << 1 | (stereo & 1));
    }
    int Channels() const { return stereo ? 2 : 1; }
};

// Hz of a SWF rate code (5512, not 5513, for code 0).
inline int RateOfCode(int rateCode)
{
    static const int kRates[4] = {5512, 11025, 22050, 44100};
    return kRates[rateCode & 3];
}

// The SWF rate code of a real rate, by whole kHz: 11 -> 1, 22 -> 2, 44 -> 3, else 0.
inline uint8_t RateCodeOfRate(int hz)
{
    switch (hz / 1000) {
    case 11: return 1;
    case 22: return 2;
    case 44: return 3;
    default: return 0;
    }
}

}  // namespace rwsound
