/*
 * Tests and decodes 32-bit MPEG audio frame header words. IsFrameHeaderWord looks at bit fields
 * alone, so a word can pass it and still fail DecodeMpegAudioHeader, which also rejects a reserved
 * version and emphasis 2. Decoding then derives rates, frame length and duration from the tables,
 * and SideInfoSize relies on the decoded version and channel mode.
 */
#include "media/sound/MpegHeader.h"

namespace rwsound {
namespace {

// kbit/s by index, columns: MPEG-1 layer I, II, III; MPEG-2/2.5 layer I; MPEG-2/2.5 layers II and III.
const int kBitRates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};
const int kMpeg1Rates[3] = {44100, 48000, 32000};

int BitRateColumn(MpegVersion version, int layer)
{
    if (version == MpegVersion::V1)
        return layer - 1;
    return layer == 1 ? 3 : 4;
}

}  // namespace

int MpegAudioHeader::SideInfoSize() const
{
    if (version == MpegVersion::V1)
        return Mono() ? 17 : 32;
    return Mono() ? 9 : 17;
}

bool IsFrameHeaderWord(uint32_t word, bool allowFreeFormat)
{
    const uint32_t bitRateIndex = (word >> 12) & 0xF;
    return (word & 0xFFE00000u) == 0xFFE00000u && ((word >> 17) & 3) != 0 && bitRateIndex != 15 &&
           (allowFreeFormat || bitRateIndex != 0) && ((word >> 10) & 3) != 3;
}

// The header is reset first and filled while the checks run, so after false it holds partial
// fields and must not be used.
bool DecodeMpegAudioHeader(uint32_t word, MpegAudioHeader& h)
{
    h = MpegAudioHeader{};
    if ((word & 0xFFE00000u) != 0xFFE00000u)
        return false;
    h.version = MpegVersion((word >> 19) & 3);
    const uint32_t layerBits = (word >> 17) & 3;
    h.protection = uint8_t((word >> 16) & 1);
    h.bitRateIndex = uint8_t((word >> 12) & 0xF);
    h.sampleRateIndex = uint8_t((word >> 10) & 3);
    h.padding = uint8_t((word >> 9) & 1);
    h.privateBit = uint8_t((word >> 8) & 1);
    h.channelMode = ChannelMode((word >> 6) & 3);
    h.modeExtension = uint8_t((word >> 4) & 3);
    h.copyright = uint8_t((word >> 3) & 1);
    h.original = uint8_t((word >> 2) & 1);
    h.emphasis = uint8_t(word & 3);
    if (h.version == MpegVersion::Reserved || layerBits == 0 || h.bitRateIndex == 15 || h.sampleRateIndex == 3 ||
        h.emphasis == 2)
        return false;
    // The layer bits count backwards: 3 is layer I, 1 is layer III.
    h.layer = uint8_t(4 - layerBits);
    h.bitRate = kBitRates[BitRateColumn(h.version, h.layer)][h.bitRateIndex] * 1000;
    if (h.bitRate == 0)
        return false;
    // Index 0 ends up as 44100 Hz for MPEG-1, 22050 for MPEG-2 and 11025 for MPEG-2.5.
    h.sampleRate = kMpeg1Rates[h.sampleRateIndex];
    if (h.version == MpegVersion::V2)
        h.sampleRate /= 2;
    else if (h.version == MpegVersion::V25)
        h.sampleRate /= 4;
    const bool lsfLayer3 = h.layer == 3 && h.version != MpegVersion::V1;
    if (h.layer == 1)
        h.frameLength = (12 * h.bitRate / h.sampleRate + h.padding) * 4;
    else
        h.frameLength = (lsfLayer3 ? 72 : 144) * h.bitRate / h.sampleRate + h.padding;
    h.samplesPerFrame = h.layer == 1 ? 384 : lsfLayer3 ? 576 : 1152;
    h.byteRate = h.bitRate / 8;
    h.duration = int64_t(h.samplesPerFrame) * kTicksPerSecond / h.sampleRate;
    return true;
}

}  // namespace rwsound
