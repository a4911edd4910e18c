// Most-significant-bit-first reader over a byte block; never reads past the block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rwsound {

class MsbBitReader {
public:
    MsbBitReader(const uint8_t* data, size_t size) : m_data(data), m_bitEnd(static_cast<uint64_t>(size) * 8) {}

    uint64_t BitsLeft() const { return m_bitPos < m_bitEnd ? m_bitEnd - m_bitPos : 0; }

    // The next n bits (0..32); bits past the end read as 0 and are not consumed.
    uint32_t Read(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (m_bitPos >= m_bitEnd) return v << (n - i);
            const uint8_t byte = m_data[m_bitPos >> 3];
            v = (v << 1) | ((byte >> (7 - (m_bitPos & 7))) & 1u);
            ++m_bitPos;
        }
        return v;
    }

    int32_t ReadSigned(int n)
    {
        const uint32_t v = Read(n);
        const uint32_t sign = 1u << (n - 1);
        return static_cast<int32_t>((v ^ sign)) - static_cast<int32_t>(sign);
    }

private:
    const uint8_t* m_data;
    uint64_t m_bitEnd;
    uint64_t m_bitPos = 0;
};

}  // namespace rwsound
