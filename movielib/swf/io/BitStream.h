// The SWF bit stream: bit fields most significant bit first, little-endian integers at
// any bit position, the fixed-point forms and the RECT, MATRIX, CXFORM and GRADIENT
// records. One record serves as reader and as writer.
//
// Every access is bounded by the length given to Attach: a read past the end yields
// zero bits, a write past the end is dropped, and the position never moves beyond the
// end. Well-formed data reads exactly as an unbounded reader would read it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "SWFTypes.h"

// Tag and file buffers: length + 8 zero bytes, suitably aligned. Null when length is
// negative or memory runs out.
uint8_t* AllocTagBuffer(int64_t length);
void FreeTagBuffer(void* buffer);

class CSWFBitStream {
public:
    CSWFBitStream() = default;
    CSWFBitStream(const void* data, int64_t length) { Attach(data, length); }

    // Runs the stream over length bytes at data, from their first bit.
    void Attach(const void* data, int64_t length);
    // The same over a block that holds readable bytes from data (at least length): fields
    // near the end are then read a word at a time too. Bits past length still read as zero.
    void AttachReadable(const void* data, int64_t length, int64_t readable);
    // Moves to another address inside the attached block (writer: after raw bytes were
    // copied at WriteBytePointer). An address outside the block moves to its end.
    void Reattach(const void* data);
    // Back to the attach point.
    void Rewind();

    // ---- reader ----
    // n 0..32 (a larger n reads 32); ReadBits(0) is 0.
    uint32_t ReadBits(unsigned n)
    {
        // With eight whole bytes of the block from the current one, the bits come from one
        // big-endian word (at most 7 + 32 of its 64 bits are needed).
        const uint64_t byteAt = m_bitPos >> 3;
        if (n - 1 < 32 && m_bitPos + n <= m_endBit && byteAt + 8 <= static_cast<uint64_t>(m_readable)) {
            const uint64_t word = WordAt(byteAt);
            const unsigned skip = static_cast<unsigned>(m_bitPos & 7);
            m_bitPos += n;
            return static_cast<uint32_t>((word << skip) >> (64 - n));
        }
        return ReadBitsByBytes(n);
    }
    uint32_t ReadBit() { return ReadBits(1); }
    // Signed n-bit field (n 0..32, a larger n reads 32 bits).
    int32_t ReadSBits(unsigned n)
    {
        if (n == 0)
            return 0;
        const uint32_t v = ReadBits(n);
        return n >= 32 ? static_cast<int32_t>(v) : static_cast<int32_t>(v << (32 - n)) >> (32 - n);
    }
    void SkipBits(uint64_t n);
    void AlignByte();
    // Address of the current byte, null when not byte aligned.
    const uint8_t* BytePointer() const;
    void SkipBytes(uint64_t n) { SkipBits(n * 8); }
    uint8_t ReadUI8() { return static_cast<uint8_t>(ReadBits(8)); }
    // Low byte first; no alignment first.
    uint16_t ReadUI16()
    {
        const uint32_t v = ReadBits(16);
        return static_cast<uint16_t>(((v & 0xFF) << 8) | (v >> 8));
    }
    uint32_t ReadUI32() { return __builtin_bswap32(ReadBits(32)); }
    int16_t ReadSI16() { return static_cast<int16_t>(ReadUI16()); }
    // Copies n bytes (zeros past the end) and advances; aligns first.
    void ReadBytes(void* destination, size_t n);
    // A NUL-terminated string as raw bytes (no conversion); the stream continues after
    // the NUL, or stands at the end when there is none.
    std::string ReadString();

    double ReadFB(unsigned n);              // signed 16.16 in n bits
    double ReadFixed8Bits(unsigned n);      // signed 8.8 in n bits
    double ReadFixed8();                    // byte-aligned FIXED 8.8, fraction byte first

    void ReadRect(SWFRect& rect);
    void ReadMatrix(SWFMatrix& matrix);     // absent fields keep the caller's values
    void ReadCXForm(SWFColorTransform& cx, bool withAlpha);
    void ReadGradient(SWFGradient& gradient, int shapeVersion);
    void ReadFocalGradient(SWFGradient& gradient, int shapeVersion);

    // ---- writer (over a zero-filled block) ----
    void AdvanceBits(uint64_t n) { SkipBits(n); }
    // n 1..32; the low n bits of value are written (bits above them are dropped).
    void PutBits(uint32_t value, unsigned n)
    {
        // With eight whole bytes of the block from the current one, the field goes into one
        // big-endian word, the bits around it kept.
        const uint64_t byteAt = m_bitPos >> 3;
        if (n - 1 < 32 && HasWordAt(byteAt, n)) {
            uint64_t word = WordAt(byteAt);
            const unsigned shift = 64 - static_cast<unsigned>(m_bitPos & 7) - n;
            const uint64_t mask = (~uint64_t{0} >> (64 - n)) << shift;
            word = (word & ~mask) | ((static_cast<uint64_t>(value) << shift) & mask);
            PutWordAt(byteAt, word);
            m_bitPos += n;
            return;
        }
        PutBitsByBytes(value, n);
    }
    void PutBit(uint32_t flag) { PutBits(flag ? 1u : 0u, 1); }
    void WriteUI8(uint32_t v) { PutBits(v & 0xFF, 8); }
    void WriteUI16(uint32_t v);
    void WriteUI32(uint32_t v);
    void PadByte();
    void Flush(bool clear = true) { (void)clear; PadByte(); }
    // Address of the next free byte, null when not byte aligned.
    uint8_t* WriteBytePointer();
    // Copies n raw bytes at the (padded) position and advances.
    void WriteBytes(const void* source, size_t n);
    // Bytes written since the attach point, a started byte counting whole.
    int WrittenBytes() const { return static_cast<int>((m_bitPos - m_startBit + 7) / 8); }

    void WriteFB(double x, unsigned n);
    void WriteFixed8Bits(double x, unsigned n);
    void WriteFixed8(double x);

    void WriteRect(const SWFRect& rect);
    void WriteMatrix(const SWFMatrix& matrix);
    void WriteCXForm(const SWFColorTransform& cx);  // always CXFORMWITHALPHA
    void WriteGradient(const SWFGradient& gradient, int shapeVersion);

    // ---- position ----
    int64_t Length() const { return m_length; }
    uint64_t BitPosition() const { return m_bitPos - m_startBit; }   // from the attach point
    int64_t BytePosition() const { return static_cast<int64_t>((m_bitPos - m_startBit) / 8); }
    int64_t BytesLeft() const { return static_cast<int64_t>((m_endBit - m_bitPos) / 8); }
    bool AtEnd() const { return m_bitPos >= m_endBit; }
    const uint8_t* Data() const { return m_data; }

private:
    // Whether the n bits from here lie in the block with eight whole bytes from this byte.
    bool HasWordAt(uint64_t byteAt, unsigned n) const
    {
        return m_bitPos + n <= m_endBit && byteAt + 8 <= static_cast<uint64_t>(m_length);
    }
    // The eight bytes from byteAt as one big-endian word, and back.
    uint64_t WordAt(uint64_t byteAt) const
    {
        uint64_t word;
        std::memcpy(&word, m_data + byteAt, sizeof word);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        return word;
    }
    void PutWordAt(uint64_t byteAt, uint64_t word)
    {
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        std::memcpy(m_data + byteAt, &word, sizeof word);
    }
    // ReadBits near the end of the block or for a width outside 1..32, byte by byte.
    uint32_t ReadBitsByBytes(unsigned n);
    // PutBits near the end of the block or for a width outside 1..32, byte by byte.
    void PutBitsByBytes(uint32_t value, unsigned n);

    uint8_t* m_data = nullptr;   // the attached block
    int64_t m_length = 0;
    int64_t m_readable = 0;      // bytes that may be read from m_data (m_length or more)
    uint64_t m_startBit = 0;     // attach point (always 0 here; kept for Rewind)
    uint64_t m_bitPos = 0;       // absolute bit position inside the block
    uint64_t m_endBit = 0;       // m_length * 8
};

// Bits of the magnitude of v, at least 1 (writers add 1 for the sign).
int SignedBitsNeeded(int32_t v);
int32_t SignExtend(uint32_t v, unsigned n);
// Negative v cut to its n low bits; non-negative v unchanged.
uint32_t MaskToBits(int32_t v, unsigned n);
int MaxOf(int count, ...);
// Width of a signed 16.16 field for x.
int FBBitsNeeded(double x);
// Width of a signed 8.8 field for x.
int Fixed8BitsNeeded(double x);
// dst word i = src word i with its bytes reversed, for every i with 4i < byteCount.
void ByteSwap32Array(void* dst, const void* src, int byteCount);
