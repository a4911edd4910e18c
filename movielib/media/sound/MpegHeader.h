// The MPEG audio frame header (MPEG-1, MPEG-2 and MPEG-2.5, layers I to III).
#pragma once

#include <cstdint>

namespace rwsound {

enum class MpegVersion : uint8_t { V25 = 0, Reserved = 1, V2 = 2, V1 = 3 };
enum class ChannelMode : uint8_t { Stereo = 0, JointStereo = 1, DualChannel = 2, Mono = 3 };

struct MpegAudioHeader {
    MpegVersion version = MpegVersion::V1;
    uint8_t layer = 0;            // layer number 1..3 once decoded
    uint8_t protection = 0;
    uint8_t bitRateIndex = 0;
    uint8_t sampleRateIndex = 0;
    uint8_t padding = 0;
    uint8_t privateBit = 0;
    ChannelMode channelMode = ChannelMode::Stereo;
    uint8_t modeExtension = 0;
    uint8_t copyright = 0;
    uint8_t original = 0;
    uint8_t emphasis = 0;
    int sampleRate = 0;           // Hz
    int bitRate = 0;              // bits per second
    int byteRate = 0;             // bit rate / 8
    int frameLength = 0;          // bytes, header included
    int samplesPerFrame = 0;
    int64_t duration = 0;         // of one frame, 100 ns units

    bool Mono() const { return channelMode == ChannelMode::Mono; }
    int Channels() const { return Mono() ? 1 : 2; }
    // Bytes of layer III side information behind the header.
    int SideInfoSize() const;
};

// Bits a confirming frame must share with the first one: sync, version, layer, sample rate.
constexpr uint32_t kMpegConfirmMask = 0xFFFE0C00u;
constexpr int64_t kTicksPerSecond = 10000000;   // 100 ns units

// The quick test of a 32-bit header word: sync set, layer not 0, bit-rate index neither
// 15 nor (unless free format is allowed) 0, sample-rate index not 3.
bool IsFrameHeaderWord(uint32_t word, bool allowFreeFormat = false);

// Decodes a header word; false for a reserved version, layer 0, bit-rate index 15 or 0
// (free format), sample-rate index 3 or emphasis 2.
bool DecodeMpegAudioHeader(uint32_t word, MpegAudioHeader& out);

}  // namespace rwsound
