// SWF bit fields for small hand-made fixtures and for reading back what was written: most
// significant bit first, signed fields in two's complement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace apptest {

// Packs numbers into bytes bit by bit and reads them back. Each write continues at the bit where
// the last one stopped, so the order of the chained calls is the layout. On the reading side, bit
// fields, byte values and skips share one bit position, and byte-sized reads first move it up to a
// byte boundary.
class BitWriter {
public:
    BitWriter& Put(int64_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            // A byte is added only when its first bit is due, so Align need not append anything:
            // after 13 bits it sets the count to 16 and the next Put opens byte three.
            if (m_used % 8 == 0)
                m_bytes.push_back(0);
            if (((static_cast<uint64_t>(value) >> i) & 1) != 0)
                m_bytes.back() = static_cast<uint8_t>(m_bytes.back() | (0x80 >> (m_used % 8)));
            ++m_used;
        }
        return *this;
    }
    BitWriter& Rect(int xMin, int xMax, int yMin, int yMax)
    {
        // The leading 16 is 10000 in five bits, the width of the four fields. The total is 69
        // bits, so call Align before byte data.
        return Put(16, 5).Put(xMin, 16).Put(xMax, 16).Put(yMin, 16).Put(yMax, 16);
    }
    // Pads to the next byte.
    BitWriter& Align()
    {
        m_used = (m_used + 7) / 8 * 8;
        return *this;
    }
    const std::vector<uint8_t>& Done() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    int m_used = 0;
};

// Reads bit fields and aligned little-endian values; past the end it reads zeros.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint32_t Bits(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++m_bit) {
            const size_t byte = m_bit / 8;
            const int bit = byte < m_size ? (m_data[byte] >> (7 - m_bit % 8)) & 1 : 0;
            value = (value << 1) | static_cast<uint32_t>(bit);
        }
        return value;
    }
    int32_t Signed(int count)
    {
        if (count == 0)
            return 0;
        const uint32_t value = Bits(count);
        // Five bits 11101 read as 29, and 29 - 32 wraps to -3. A count of 32 skips this, since
        // shifting 1u by 32 is undefined.
        return count < 32 && (value >> (count - 1)) != 0 ? static_cast<int32_t>(value - (1u << count))
                                                        : static_cast<int32_t>(value);
    }
    void Align() { m_bit = (m_bit + 7) / 8 * 8; }
    uint32_t U8()
    {
        Align();
        return Bits(8);
    }
    uint32_t U16()
    {
        // Read in its own statement because C++ leaves the evaluation order of the operands of |
        // open.
        const uint32_t low = U8();
        return low | U8() << 8;
    }
    int32_t S16() { return static_cast<int16_t>(U16()); }
    uint32_t U32()
    {
        const uint32_t low = U16();
        return low | U16() << 16;
    }
    void Skip(size_t bytes)
    {
        Align();
        m_bit += bytes * 8;
    }
    // Rounds up, so a partly read byte counts as consumed.
    size_t Position() const { return (m_bit + 7) / 8; }
    bool AtEnd() const { return Position() >= m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_bit = 0;
};

}  // namespace apptest
