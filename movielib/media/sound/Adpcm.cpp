/*
 * Decodes SWF ADPCM into interleaved 16-bit samples. DecodeAdpcmSound reads the code size, sets up
 * the decoder with Init, sizes the output by FramesAvailable and then calls Decode packet by
 * packet on one shared bit reader. A packet's header restarts each channel's prediction and step
 * index, which Step then advances code by code.
 */
#include "media/sound/Adpcm.h"

#include <algorithm>

namespace rwsound {
namespace {

constexpr int kHeaderBits = 16 + 6;   // initial sample and step index, per channel

// Each table has one entry per code, and its two halves are equal because the sign bit does not
// affect the step size. Small differences lower the step index, large ones raise it.
const int8_t kIndex2[4] = {-1, 2, -1, 2};
const int8_t kIndex3[8] = {-1, -1, 2, 4, -1, -1, 2, 4};
const int8_t kIndex4[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
const int8_t kIndex5[32] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16,
                            -1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
const int8_t* const kIndexTables[4] = {kIndex2, kIndex3, kIndex4, kIndex5};

const int16_t kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

}  // namespace

bool AdpcmDecoder::Init(int codeBits, int channels)
{
    if (codeBits < 2 || codeBits > 5 || channels < 1 || channels > 2)
        return false;
    m_bits = codeBits;
    m_channels = channels;
    m_indexTable = kIndexTables[codeBits - 2];
    // For 4-bit codes the sign mask is 8 and the top magnitude bit 4; for 2-bit codes they are 2
    // and 1.
    m_signMask = 1u << (codeBits - 1);
    m_topBit = 1u << (codeBits - 2);
    m_state[0] = m_state[1] = Channel{};
    return true;
}

// Adds the step, halved for each lower magnitude bit, wherever a bit is set. With 4-bit codes,
// index 8 (step 16) and code 5, the difference is 16 + 4 + 2 = 22 and the index moves to 12; code
// 13 gives -22.
int16_t AdpcmDecoder::Step(Channel& ch, uint32_t code) const
{
    // The step is read before the index moves: a code changes the step of the next sample, not its
    // own.
    int step = kSteps[ch.index];
    ch.index = std::clamp(ch.index + m_indexTable[code], 0, 88);
    int diff = 0;
    for (uint32_t bit = m_topBit; bit != 0; bit >>= 1) {
        if (code & bit)
            diff += step;
        step >>= 1;
    }
    // The remaining fraction is added for every code, so even a zero magnitude can move the
    // prediction.
    diff += step;
    ch.predicted = std::clamp(code & m_signMask ? ch.predicted - diff : ch.predicted + diff, -32768, 32767);
    return static_cast<int16_t>(ch.predicted);
}

int AdpcmDecoder::Decode(MsbBitReader& bits, int16_t* out, int samples)
{
    samples = std::min(samples, kPacketSamples);
    if (m_channels == 0 || samples <= 0 || bits.BitsLeft() < uint64_t(kHeaderBits) * m_channels)
        return 0;
    for (int c = 0; c < m_channels; ++c) {
        m_state[c].predicted = bits.ReadSigned(16);
        m_state[c].index = static_cast<int>(bits.Read(6)) & 0x3F;
        m_state[c].index = std::min(m_state[c].index, 88);
        *out++ = static_cast<int16_t>(m_state[c].predicted);
    }
    const uint64_t frameBits = uint64_t(m_bits) * m_channels;
    // The header's initial sample is itself the first output frame, so a full packet holds only
    // 4095 codes per channel.
    int done = 1;
    for (; done < samples && bits.BitsLeft() >= frameBits; ++done) {
        for (int c = 0; c < m_channels; ++c)
            *out++ = Step(m_state[c], bits.Read(m_bits));
    }
    return done;
}

// For mono 4-bit codes a packet takes 22 + 4 * 4095 = 16402 bits. With 16432 bits left that is
// 4096 frames, plus one from the next header and two from its remaining 8 bits: 4099.
uint64_t AdpcmDecoder::FramesAvailable(const MsbBitReader& bits) const
{
    if (m_channels == 0)
        return 0;
    const uint64_t header = uint64_t(kHeaderBits) * m_channels;
    const uint64_t frameBits = uint64_t(m_bits) * m_channels;
    const uint64_t packetBits = header + frameBits * (kPacketSamples - 1);
    const uint64_t left = bits.BitsLeft();
    uint64_t frames = left / packetBits * kPacketSamples;
    const uint64_t rest = left % packetBits;
    if (rest >= header)
        frames += 1 + (rest - header) / frameBits;
    return frames;
}

uint64_t DecodeAdpcmSound(const uint8_t* data, size_t size, int channels, uint64_t declaredFrames,
                          std::vector<int16_t>& out)
{
    out.clear();
    if (data == nullptr || size == 0 || channels < 1 || channels > 2)
        return 0;
    MsbBitReader bits(data, size);
    AdpcmDecoder decoder;
    decoder.Init(static_cast<int>(bits.Read(2)) + 2, channels);
    // Bounding the count by the data keeps an exaggerated declaration from sizing the buffer.
    const uint64_t frames = std::min(declaredFrames, decoder.FramesAvailable(bits));
    out.resize(static_cast<size_t>(frames) * channels);
    uint64_t done = 0;
    while (done < frames) {
        // Only the last request may be below a full packet, since the next Decode call expects the
        // reader to stand at a header.
        const int want = static_cast<int>(std::min<uint64_t>(frames - done, AdpcmDecoder::kPacketSamples));
        const int got = decoder.Decode(bits, out.data() + done * channels, want);
        done += static_cast<uint64_t>(got);
        if (got < want)
            break;
    }
    out.resize(static_cast<size_t>(done) * channels);
    return done;
}

}  // namespace rwsound
