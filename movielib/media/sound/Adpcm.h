// SWF ADPCM: packets of 4096 samples per channel, 2- to 5-bit codes after a 2-bit code size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/sound/BitReader.h"

namespace rwsound {

class AdpcmDecoder {
public:
    static constexpr int kPacketSamples = 4096;

    // False for a code size outside 2..5 or a channel count other than 1 or 2.
    bool Init(int codeBits, int channels);

    // Decodes one packet of at most `samples` (<= 4096) samples per channel into `out`
    // (interleaved). Stops before the first sample whose codes are not all in the data;
    // returns the samples per channel written.
    int Decode(MsbBitReader& bits, int16_t* out, int samples);

    // Sample frames the remaining bits can still give, packet headers included.
    uint64_t FramesAvailable(const MsbBitReader& bits) const;

    int Channels() const { return m_channels; }

private:
    struct Channel {
        int predicted = 0;
        int index = 0;
    };
    int16_t Step(Channel& ch, uint32_t code) const;

    int m_bits = 0;
    int m_channels = 0;
    const int8_t* m_indexTable = nullptr;
    uint32_t m_signMask = 0;
    uint32_t m_topBit = 0;
    Channel m_state[2];
};

// Decodes a whole ADPCM sound (the 2-bit code size first, then packets) into interleaved
// 16-bit samples: at most `declaredFrames` frames and never more than the data holds.
// Returns the frames decoded; 0 for a bad channel count or no data.
uint64_t DecodeAdpcmSound(const uint8_t* data, size_t size, int channels, uint64_t declaredFrames,
                          std::vector<int16_t>& out);

}  // namespace rwsound
