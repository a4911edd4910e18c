/*
 * Reads and writes the bit-packed records of a SWF movie over a block of memory that the caller
 * owns. One bit position serves both directions, and each access moves it forward up to the end of
 * the block. Record readers align to a byte, take a width field and then read fields of that
 * width. Record writers run the other way: they first work out the width their values need, cap it
 * to what the width field can hold, and then put the fields. Fixed-point values are split into a
 * floor and a non-negative fraction, and both the width and the field are made from these two
 * parts.
 */
#include "swf/io/BitStream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>

uint8_t* AllocTagBuffer(int64_t length)
{
    // The upper bound keeps length + 8 from wrapping around in size_t. A length of 0 passes and
    // yields a block of just the 8 spare bytes.
    if (length < 0 || static_cast<uint64_t>(length) > std::numeric_limits<size_t>::max() - 16)
        return nullptr;
    return static_cast<uint8_t*>(std::calloc(static_cast<size_t>(length) + 8, 1));
}

void FreeTagBuffer(void* buffer)
{
    // Plain free, so a null pointer is accepted, and so are blocks from malloc or realloc such as
    // those InflateToBuffer hands out.
    std::free(buffer);
}

void CSWFBitStream::Attach(const void* data, int64_t length)
{
    // The const is cast away because the same pointer serves the writer; a stream attached to
    // constant data must be used for reading only.
    m_data = static_cast<uint8_t*>(const_cast<void*>(data));
    // A null block or a negative length becomes an empty stream: the end bit is then 0, so reads
    // give zeros and writes are dropped without touching m_data.
    if (m_data == nullptr || length < 0)
        length = 0;
    m_length = length;
    m_readable = length;
    m_startBit = 0;
    m_bitPos = 0;
    m_endBit = static_cast<uint64_t>(length) * 8;
}

void CSWFBitStream::AttachReadable(const void* data, int64_t length, int64_t readable)
{
    Attach(data, length);
    // This widens only what ReadBits may load as a whole word. PutBits checks m_length instead, so
    // writes stay within the attached length. A readable count below length is ignored.
    if (m_data != nullptr && readable > m_length)
        m_readable = readable;
}

void CSWFBitStream::Reattach(const void* data)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The address just past the last byte is accepted too and means the end of the stream. The new
    // position is the first bit of the addressed byte, so a partly used byte is not remembered.
    if (m_data != nullptr && p >= m_data && p <= m_data + m_length)
        m_bitPos = static_cast<uint64_t>(p - m_data) * 8;
    else
        m_bitPos = m_endBit;
}

void CSWFBitStream::Rewind()
{
    m_bitPos = m_startBit;
}

uint32_t CSWFBitStream::ReadBitsByBytes(unsigned n)
{
    if (n == 0)
        return 0;
    if (n > 32)
        n = 32;
    // 64 bits wide so that the shift by left stays defined when it is 32, which happens when the
    // stream is already at its end.
    uint64_t value = 0;
    unsigned left = n;
    while (left > 0) {
        if (m_bitPos >= m_endBit) {
            // Past the end: the remaining bits read as zero.
            value <<= left;
            break;
        }
        const uint8_t byte = m_data[m_bitPos >> 3];
        const unsigned avail = 8 - static_cast<unsigned>(m_bitPos & 7);
        const unsigned take = std::min(avail, left);
        // Takes the next bits from the top of what remains in the byte. Six bits from bit 5 of the
        // bytes 0x05 0xC0: first 3 of 3 remaining bits give 5, then the top 3 of 8 give 6, so the
        // value is 5 * 8 + 6 = 46.
        value = (value << take) | ((byte >> (avail - take)) & ((1u << take) - 1));
        m_bitPos += take;
        left -= take;
    }
    return static_cast<uint32_t>(value);
}

void CSWFBitStream::SkipBits(uint64_t n)
{
    // The position never exceeds m_endBit, so this cannot wrap, and clamping n to the room also
    // avoids an overflow in the addition for a huge n.
    const uint64_t room = m_endBit - m_bitPos;
    m_bitPos += std::min(n, room);
}

void CSWFBitStream::AlignByte()
{
    // Bit position 13 has 13 & 7 = 5, so 3 bits are skipped to reach 16. The end bit is a multiple
    // of 8, so there is room for the whole step.
    if (m_bitPos & 7)
        SkipBits(8 - (m_bitPos & 7));
}

// At the end of the stream this is the address one past the block, so compare with BytesLeft
// before reading through it.
const uint8_t* CSWFBitStream::BytePointer() const
{
    if (m_bitPos & 7)
        return nullptr;
    return m_data + (m_bitPos >> 3);
}

void CSWFBitStream::ReadBytes(void* destination, size_t n)
{
    AlignByte();
    uint8_t* dst = static_cast<uint8_t*>(destination);
    const uint64_t avail = (m_endBit - m_bitPos) / 8;
    const size_t copy = static_cast<size_t>(std::min<uint64_t>(n, avail));
    // The copy is guarded because an empty stream may have a null m_data. The destination must
    // have room for n bytes even when fewer are left, since the remainder is filled with zeros.
    if (copy > 0)
        std::memcpy(dst, m_data + (m_bitPos >> 3), copy);
    if (n > copy)
        std::memset(dst + copy, 0, n - copy);
    SkipBits(static_cast<uint64_t>(copy) * 8);
}

std::string CSWFBitStream::ReadString()
{
    AlignByte();
    const uint8_t* start = m_data + (m_bitPos >> 3);
    const size_t avail = static_cast<size_t>((m_endBit - m_bitPos) / 8);
    const void* nul = avail ? std::memchr(start, 0, avail) : nullptr;
    // Without a NUL the string takes everything up to the end. With one, the skip below covers len
    // + 1 bytes: for the bytes 'a' 'b' 0 the result is "ab" and the stream moves 24 bits.
    const size_t len = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - start) : avail;
    std::string s(reinterpret_cast<const char*>(start), len);
    SkipBits(static_cast<uint64_t>(nul ? len + 1 : len) * 8);
    return s;
}

namespace {

// A signed fixed-point value in n bits with fracBits bits of fraction: up to 32 bits the
// field is one signed number over the fraction's scale (exact in a double); a wider field
// reads its whole part and fraction apart.
inline double ReadSignedFixedBits(CSWFBitStream& s, unsigned n, unsigned fracBits)
{
    if (n == 0)
        return 0.0;
    const double scale = static_cast<double>(1u << fracBits);
    // Dividing the whole signed field handles the sign and the fraction together: 18 bits holding
    // 98304 with 16 fraction bits give 98304 / 65536 = 1.5.
    if (n <= 32)
        return s.ReadSBits(n) / scale;
    // The high part is read first and carries the sign; the fraction adds upwards from it, so -1.5
    // is stored as whole -2 and fraction 0.5.
    const int32_t whole = SignExtend(s.ReadBits(n - fracBits), n - fracBits);
    const uint32_t frac = s.ReadBits(fracBits);
    return whole + frac / scale;
}

}  // namespace

double CSWFBitStream::ReadFB(unsigned n)
{
    return ReadSignedFixedBits(*this, n, 16);
}

double CSWFBitStream::ReadFixed8Bits(unsigned n)
{
    return ReadSignedFixedBits(*this, n, 8);
}

double CSWFBitStream::ReadFixed8()
{
    AlignByte();
    // The fraction byte comes first: the bytes 0x80 0x01 give 1 + 128 / 256 = 1.5. The whole byte
    // is taken unsigned.
    const uint32_t frac = ReadBits(8);
    const uint32_t whole = ReadBits(8);
    return whole + frac / 256.0;
}

void CSWFBitStream::ReadRect(SWFRect& rect)
{
    AlignByte();
    // One width applies to all four sides, and a width of 0 makes them all 0. The record may end
    // inside a byte; the next record reader aligns for itself.
    const unsigned n = ReadBits(5);
    rect.xMin = ReadSBits(n);
    rect.xMax = ReadSBits(n);
    rect.yMin = ReadSBits(n);
    rect.yMax = ReadSBits(n);
}

void CSWFBitStream::ReadMatrix(SWFMatrix& m)
{
    AlignByte();
    // A clear flag leaves the scale as the caller set it, so pass an identity matrix to get the
    // usual defaults. A set flag with width 0 is different: it stores 0 in both.
    if (ReadBit()) {
        const unsigned n = ReadBits(5);
        m.scaleX = static_cast<float>(ReadFB(n));
        m.scaleY = static_cast<float>(ReadFB(n));
    }
    if (ReadBit()) {
        const unsigned n = ReadBits(5);
        m.rotateSkew0 = static_cast<float>(ReadFB(n));
        m.rotateSkew1 = static_cast<float>(ReadFB(n));
    }
    const unsigned n = ReadBits(5);
    if (n != 0) {
        m.translateX = static_cast<float>(ReadSBits(n));
        m.translateY = static_cast<float>(ReadSBits(n));
    }
}

void CSWFBitStream::ReadCXForm(SWFColorTransform& cx, bool withAlpha)
{
    AlignByte();
    // The flag for the additions comes first in the stream, but the multipliers come first among
    // the terms. Changing either order here means changing WriteCXForm too.
    const bool hasAdd = ReadBit() != 0;
    const bool hasMult = ReadBit() != 0;
    const unsigned n = ReadBits(4);
    if (hasMult) {
        cx.redMult = static_cast<float>(ReadFixed8Bits(n));
        cx.greenMult = static_cast<float>(ReadFixed8Bits(n));
        cx.blueMult = static_cast<float>(ReadFixed8Bits(n));
        if (withAlpha)
            cx.alphaMult = static_cast<float>(ReadFixed8Bits(n));
    }
    if (hasAdd) {
        // Additions are kept in units of 1/256, so multiplying by 256 restores the raw field: a
        // field of 100 reads as 100 / 256 and becomes 100.
        cx.redAdd = static_cast<float>(ReadFixed8Bits(n) * 256);
        cx.greenAdd = static_cast<float>(ReadFixed8Bits(n) * 256);
        cx.blueAdd = static_cast<float>(ReadFixed8Bits(n) * 256);
        if (withAlpha)
            cx.alphaAdd = static_cast<float>(ReadFixed8Bits(n) * 256);
    }
}

// Appends up to 15 entries to g without clearing it, so the caller passes an empty list unless it
// wants them added to earlier ones. The two modes and the count fill one byte, which leaves the
// entries byte aligned.
void CSWFBitStream::ReadGradient(SWFGradient& g, int shapeVersion)
{
    AlignByte();
    g.spreadMode = static_cast<uint8_t>(ReadBits(2));
    g.interpolationMode = static_cast<uint8_t>(ReadBits(2));
    const unsigned count = ReadBits(4);
    for (unsigned i = 0; i < count; ++i) {
        SWFGradientEntry e;
        e.ratio = ReadUI8();
        e.red = ReadUI8();
        e.green = ReadUI8();
        e.blue = ReadUI8();
        // Shape versions 1 and 2 store no alpha byte; their colours become opaque.
        e.alpha = shapeVersion > 2 ? ReadUI8() : 255;
        g.entries.push_back(e);
    }
}

void CSWFBitStream::ReadFocalGradient(SWFGradient& g, int shapeVersion)
{
    ReadGradient(g, shapeVersion);
    AlignByte();
    const uint32_t frac = ReadBits(8);
    // The whole byte is sign-extended here, since a focal point may be negative: the bytes 0x80
    // 0xFF give -1 + 0.5 = -0.5.
    const int32_t whole = static_cast<int8_t>(ReadBits(8));
    g.focalPoint = static_cast<float>(whole + frac / 256.0);
}

// ---- writer ----

void CSWFBitStream::PutBitsByBytes(uint32_t value, unsigned n)
{
    if (n == 0)
        return;
    if (n > 32)
        n = 32;
    unsigned left = n;
    while (left > 0) {
        if (m_bitPos >= m_endBit)
            return;  // no room: the rest is dropped
        uint8_t& byte = m_data[m_bitPos >> 3];
        const unsigned avail = 8 - static_cast<unsigned>(m_bitPos & 7);
        const unsigned take = std::min(avail, left);
        // The highest bits go out first. When the block ends in the middle of a field, its leading
        // bits are therefore already written and only the low ones are lost.
        const uint32_t bits = static_cast<uint32_t>((static_cast<uint64_t>(value) >> (left - take)) & ((1u << take) - 1));
        const unsigned shift = avail - take;
        // The mask covers just the bits being replaced, so neighbours in the same byte survive.
        // Writing 46 in 6 bits at bit 5 puts 5 in the low 3 bits, then 6 in the top 3 of the next
        // byte.
        const uint8_t mask = static_cast<uint8_t>(((1u << take) - 1) << shift);
        byte = static_cast<uint8_t>((byte & ~mask) | (bits << shift));
        m_bitPos += take;
        left -= take;
    }
}

void CSWFBitStream::WriteUI16(uint32_t v)
{
    // PutBits sends the most significant bit first, so the bytes are swapped beforehand to come
    // out low byte first: 0x1234 is put as 0x3412 and stored as 0x34 0x12.
    PutBits(((v & 0xFF) << 8) | ((v >> 8) & 0xFF), 16);
}

void CSWFBitStream::WriteUI32(uint32_t v)
{
    PutBits(((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24), 32);
}

// Unlike AlignByte this writes zeros into the skipped bits, so old contents of the block do not
// show through in the padding.
void CSWFBitStream::PadByte()
{
    if (m_bitPos & 7)
        PutBits(0, 8 - static_cast<unsigned>(m_bitPos & 7));
}

// Does not pad by itself, so call PadByte or Flush first. After copying bytes to this address,
// move the stream with AdvanceBits or Reattach, or the next write overwrites them.
uint8_t* CSWFBitStream::WriteBytePointer()
{
    if (m_bitPos & 7)
        return nullptr;
    return m_data + (m_bitPos >> 3);
}

void CSWFBitStream::WriteBytes(const void* source, size_t n)
{
    PadByte();
    // Source bytes that do not fit are dropped and no error is reported; the position then stands
    // at the end.
    const uint64_t avail = (m_endBit - m_bitPos) / 8;
    const size_t copy = static_cast<size_t>(std::min<uint64_t>(n, avail));
    if (copy > 0)
        std::memcpy(m_data + (m_bitPos >> 3), source, copy);
    SkipBits(static_cast<uint64_t>(copy) * 8);
}

namespace {
// truncate((x - floor(x)) * scale), with a full unit counting as 0.
uint32_t FractionOf(double x, double scale)
{
    const double f = std::floor(x);
    // Taking the floor keeps the fraction non-negative: -1.25 has floor -2, and 0.75 * 256 = 192.
    // For a tiny negative x such as -1e-20 the difference rounds to 1, which is the full unit
    // caught below.
    double d = std::trunc((x - f) * scale);
    if (!(d >= 0 && d < scale))
        d = 0;  // also NaN and infinities, which have no fraction to write
    return static_cast<uint32_t>(d);
}

int32_t ClampToInt(double v)
{
    // Only NaN differs from itself. The two range tests after it matter because converting an
    // out-of-range double to int is undefined.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

// floor(x) and trunc((x - floor(x)) * 2^fracBits) (a full unit counting as 0), computed as
// the general path below computes them but without calls into the maths library, for x
// well inside the range of a 32-bit whole part. False for larger x, infinities and NaN.
bool SplitFixed(double x, unsigned fracBits, int32_t& whole, uint32_t& fraction)
{
    // Written as a negated comparison so that NaN, for which it is false, is turned away as well.
    if (!(std::fabs(x) < 1073741824.0))
        return false;
    // The cast rounds toward zero, so negative values with a fraction need one step down to reach
    // the floor: -1.25 gives -1, then -2.
    int64_t f = static_cast<int64_t>(x);
    if (static_cast<double>(f) > x)
        --f;
    const double scale = static_cast<double>(1u << fracBits);
    const double d = (x - static_cast<double>(f)) * scale;
    whole = static_cast<int32_t>(f);
    fraction = d < scale ? static_cast<uint32_t>(d) : 0;
    return true;
}

// Width of a signed fixed field from the parts SplitFixed gives.
int FixedBitsNeeded(int32_t whole, uint32_t fraction, unsigned fracBits)
{
    // Magnitude bits, fraction bits and a sign bit. With 8 fraction bits, 1.5 needs 1 + 8 + 1 =
    // 10, while 0.5 has no whole part and needs only 8 + 1 = 9 for its fraction of 128.
    if (whole != 0)
        return SignedBitsNeeded(whole) + static_cast<int>(fracBits) + 1;
    return SignedBitsNeeded(static_cast<int32_t>(fraction)) + 1;
}

// The field of n bits (1..32) of a fixed value from its parts: a field wider than one sign
// bit above the fraction holds the whole part's low bits and the fraction; a narrower one
// the fraction alone.
uint32_t FixedField(int32_t whole, uint32_t fraction, unsigned n, unsigned fracBits)
{
    // For -1.25 with 8 fraction bits the parts are -2 and 192, so the field is -512 + 192 = -320,
    // which in 11 bits is 0x6C0. Reading that back gives -320 / 256 = -1.25.
    const uint64_t field =
        n > fracBits + 1 ? (static_cast<uint64_t>(static_cast<int64_t>(whole)) << fracBits) | fraction : fraction;
    return static_cast<uint32_t>(field & (~uint64_t{0} >> (64 - n)));
}

// The writing side of ReadSignedFixedBits (see FixedField).
void WriteSignedFixedBits(CSWFBitStream& s, double x, unsigned n, unsigned fracBits)
{
    int32_t whole = 0;
    uint32_t fraction = 0;
    // The unsigned n - 1 wraps for n = 0, so one test limits n to 1..32, as FixedField requires.
    // Other widths and values SplitFixed refuses take the slower path below.
    if (n - 1 < 32 && SplitFixed(x, fracBits, whole, fraction)) {
        s.PutBits(FixedField(whole, fraction, n, fracBits), n);
        return;
    }
    const int32_t f = ClampToInt(std::floor(x));
    const uint32_t d = FractionOf(x, static_cast<double>(1u << fracBits));
    if (n > fracBits + 1) {
        s.PutBits(MaskToBits(f, n - fracBits), n - fracBits);
        s.PutBits(d, fracBits);
    } else {
        s.PutBits(MaskToBits(static_cast<int32_t>(d), n), n);
    }
}
}  // namespace

void CSWFBitStream::WriteFB(double x, unsigned n)
{
    WriteSignedFixedBits(*this, x, n, 16);
}

void CSWFBitStream::WriteFixed8Bits(double x, unsigned n)
{
    WriteSignedFixedBits(*this, x, n, 8);
}

void CSWFBitStream::WriteFixed8(double x)
{
    PadByte();
    const int32_t whole = ClampToInt(std::trunc(x));
    // The order matches ReadFixed8: 1.5 gives integer 1 and fraction 128, stored as 0x80 0x01.
    const uint32_t integer = static_cast<uint32_t>(whole) & 0xFF;
    const uint32_t frac = static_cast<uint32_t>(ClampToInt(std::trunc((x - static_cast<uint8_t>(integer)) * 256))) & 0xFF;
    PutBits(frac, 8);
    PutBits(integer, 8);
}

void CSWFBitStream::WriteRect(const SWFRect& r)
{
    PadByte();
    // The width field has 5 bits: 31 is the widest a RECT can hold.
    const unsigned n = std::min(31u, 1 + static_cast<unsigned>(MaxOf(4, SignedBitsNeeded(r.xMin), SignedBitsNeeded(r.xMax),
                                                                         SignedBitsNeeded(r.yMin), SignedBitsNeeded(r.yMax))));
    // For sides between 0 and 11000 the largest magnitude takes 14 bits, so n is 15 and the record
    // is 5 + 4 * 15 = 65 bits. Sides that need more than 31 bits lose their high bits.
    PutBits(n, 5);
    PutBits(MaskToBits(r.xMin, n), n);
    PutBits(MaskToBits(r.xMax, n), n);
    PutBits(MaskToBits(r.yMin, n), n);
    PutBits(MaskToBits(r.yMax, n), n);
}

void CSWFBitStream::WriteMatrix(const SWFMatrix& m)
{
    PadByte();
    // A scale of 1 in both directions is left out; a reader that starts from an identity matrix
    // gets the same result back.
    if (m.scaleX != 1.0f || m.scaleY != 1.0f) {
        PutBit(1);
        // Both values share the wider width: 1.5 needs 18 bits and 2.0 needs 19, so both are
        // written in 19.
        const unsigned n = std::min(31u, static_cast<unsigned>(std::max(FBBitsNeeded(m.scaleX), FBBitsNeeded(m.scaleY))));
        PutBits(n, 5);
        WriteFB(m.scaleX, n);
        WriteFB(m.scaleY, n);
    } else {
        PutBit(0);
    }
    if (m.rotateSkew0 != 0.0f || m.rotateSkew1 != 0.0f) {
        PutBit(1);
        const unsigned n =
            std::min(31u, static_cast<unsigned>(std::max(FBBitsNeeded(m.rotateSkew0), FBBitsNeeded(m.rotateSkew1))));
        PutBits(n, 5);
        WriteFB(m.rotateSkew0, n);
        WriteFB(m.rotateSkew1, n);
    } else {
        PutBit(0);
    }
    const int32_t tx = ClampToInt(std::trunc(m.translateX));
    const int32_t ty = ClampToInt(std::trunc(m.translateY));
    // The width is at least 2 even for a zero translation, so ReadMatrix sees a nonzero width and
    // stores the zeros rather than keeping the caller's values.
    const unsigned n = std::min(31u, 1 + static_cast<unsigned>(std::max(SignedBitsNeeded(tx), SignedBitsNeeded(ty))));
    PutBits(n, 5);
    PutBits(MaskToBits(tx, n), n);
    PutBits(MaskToBits(ty, n), n);
}

namespace {

// The eight terms of a colour transform in 1/256 units (multipliers, then additions) when
// each is a whole number of them below 65536 in magnitude, as in every transform read from
// a movie. SplitFixed of such a term gives the number's high bits and its low byte.
bool WholeUnits(const SWFColorTransform& cx, int32_t (&units)[8])
{
    const float scaled[8] = {cx.redMult * 256.0f, cx.greenMult * 256.0f, cx.blueMult * 256.0f, cx.alphaMult * 256.0f,
                             cx.redAdd,           cx.greenAdd,           cx.blueAdd,           cx.alphaAdd};
    bool whole = true;
    for (int i = 0; i < 8; ++i) {
        // The range test comes before the cast to keep the cast defined, and it fails for NaN.
        // Comparing the integer with the scaled value afterwards detects a leftover fraction.
        const bool inRange = std::fabs(scaled[i]) < 65536.0f;
        units[i] = inRange ? static_cast<int32_t>(scaled[i]) : 0;
        whole = whole && inRange && static_cast<float>(units[i]) == scaled[i];
    }
    return whole;
}

}  // namespace

void CSWFBitStream::WriteCXForm(const SWFColorTransform& cx)
{
    PadByte();
    // Additions are divided by 256 to fit the same 8.8 fields as the multipliers. Indices 0 to 3
    // are multipliers and 4 to 7 additions, in the order they are written.
    const double terms[8] = {cx.redMult,         cx.greenMult,         cx.blueMult,         cx.alphaMult,
                             cx.redAdd / 256.0, cx.greenAdd / 256.0, cx.blueAdd / 256.0, cx.alphaAdd / 256.0};
    const bool hasMult = cx.redMult != 1.0f || cx.greenMult != 1.0f || cx.blueMult != 1.0f || cx.alphaMult != 1.0f;
    const bool hasAdd = cx.redAdd != 0.0f || cx.greenAdd != 0.0f || cx.blueAdd != 0.0f || cx.alphaAdd != 0.0f;
    auto written = [&](int i) { return i < 4 ? hasMult : hasAdd; };
    // Each term is split once: its width and its field come from the same parts.
    int32_t whole[8] = {};
    uint32_t fraction[8] = {};
    bool exact = true;
    if (int32_t units[8]; WholeUnits(cx, units)) {
        for (int i = 0; i < 8; ++i) {
            // The arithmetic shift rounds down, matching SplitFixed: -320 units give whole -2 and
            // fraction 192, that is -1.25.
            whole[i] = units[i] >> 8;
            fraction[i] = static_cast<uint32_t>(units[i]) & 0xFF;
        }
    } else {
        for (int i = 0; i < 8; ++i)
            if (written(i))
                exact = SplitFixed(terms[i], 8, whole[i], fraction[i]) && exact;
    }
    int n = 0;
    for (int i = 0; i < 8; ++i)
        if (written(i))
            n = std::max(n, exact ? FixedBitsNeeded(whole[i], fraction[i], 8) : Fixed8BitsNeeded(terms[i]));
    if (n > 15)
        n = 15;  // the width field has 4 bits
    // Reached when a written term is 2^30 or more in magnitude, infinite or NaN. The terms then go
    // out one by one through WriteFixed8Bits, which clamps them.
    if (!exact) {
        PutBit(hasAdd);
        PutBit(hasMult);
        PutBits(static_cast<uint32_t>(n), 4);
        for (int i = 0; i < 8; ++i)
            if (written(i))
                WriteFixed8Bits(terms[i], static_cast<unsigned>(n));
        return;
    }
    // The record is at most 6 + 8 * 15 bits: gathered in a word and written 32 bits at a
    // time, not field by field.
    uint64_t gathered = (hasAdd ? 2u : 0u) | (hasMult ? 1u : 0u);
    gathered = gathered << 4 | static_cast<uint32_t>(n);
    unsigned bits = 6;
    for (int i = 0; i < 8; ++i) {
        if (!written(i))
            continue;
        // At most 31 bits are pending here and n is at most 15, so the 64-bit word has room. With
        // n = 10, the third term brings 6 to 36 bits: 32 are written and 4 stay.
        gathered = gathered << n | FixedField(whole[i], fraction[i], static_cast<unsigned>(n), 8);
        bits += static_cast<unsigned>(n);
        if (bits >= 32) {
            bits -= 32;
            PutBits(static_cast<uint32_t>(gathered >> bits), 32);
            gathered &= (uint64_t{1} << bits) - 1;
        }
    }
    if (bits > 0)
        PutBits(static_cast<uint32_t>(gathered), bits);
}

void CSWFBitStream::WriteGradient(const SWFGradient& g, int shapeVersion)
{
    PadByte();
    PutBits(g.spreadMode & 3u, 2);
    PutBits(g.interpolationMode & 3u, 2);
    size_t count = g.entries.size();
    // Entries beyond the cap are dropped from the end of the list; 15 is also the largest count 4
    // bits can hold. The focal point is not written here.
    const size_t cap = shapeVersion <= 3 ? 8 : 15;
    if (count > cap)
        count = cap;
    PutBits(static_cast<uint32_t>(count), 4);
    for (size_t i = 0; i < count; ++i) {
        const SWFGradientEntry& e = g.entries[i];
        WriteUI8(e.ratio);
        WriteUI8(e.red);
        WriteUI8(e.green);
        WriteUI8(e.blue);
        if (shapeVersion > 2)
            WriteUI8(e.alpha);
    }
}

// ---- free functions ----

int SignedBitsNeeded(int32_t v)
{
    // Negating as unsigned keeps the smallest int32_t defined: its magnitude is 2^31 and takes 32
    // bits. The bit set by | 1 makes 0 count as one bit.
    const uint32_t mag = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    return static_cast<int>(std::bit_width(mag | 1u));
}

int32_t SignExtend(uint32_t v, unsigned n)
{
    if (n == 0 || n >= 32)
        return static_cast<int32_t>(v);
    const uint32_t sign = 1u << (n - 1);
    v &= (sign << 1) - 1;
    // Flipping the sign bit and subtracting it spreads it upwards: for n = 3 and v = 6, 6 ^ 4 = 2
    // and 2 - 4 = -2.
    return static_cast<int32_t>((v ^ sign) - sign);
}

uint32_t MaskToBits(int32_t v, unsigned n)
{
    if (v >= 0)
        return static_cast<uint32_t>(v);
    // A shift by 32 would be undefined, and the value already fills the word. For smaller widths,
    // -2 in 3 bits becomes 6.
    if (n >= 32)
        return static_cast<uint32_t>(v);
    return static_cast<uint32_t>(v) & ((1u << n) - 1);
}

int MaxOf(int count, ...)
{
    va_list args;
    va_start(args, count);
    int best = std::numeric_limits<int>::min();
    // Each argument is fetched as an int, so callers must pass exactly count arguments of that
    // type.
    for (int i = 0; i < count; ++i)
        best = std::max(best, va_arg(args, int));
    va_end(args);
    return count > 0 ? best : 0;
}

int FBBitsNeeded(double x)
{
    int32_t whole = 0;
    uint32_t fraction = 0;
    if (SplitFixed(x, 16, whole, fraction))
        return FixedBitsNeeded(whole, fraction, 16);
    // Reached for infinities, NaN and magnitudes from 2^30. Infinity clamps to 2147483647 and asks
    // for 31 + 17 = 48 bits, so callers must cap the result to their width field.
    const int32_t f = ClampToInt(std::floor(x));
    if (f != 0)
        return SignedBitsNeeded(f) + 17;
    return SignedBitsNeeded(static_cast<int32_t>(FractionOf(x, 65536.0))) + 1;
}

int Fixed8BitsNeeded(double x)
{
    int32_t whole = 0;
    uint32_t fraction = 0;
    if (SplitFixed(x, 8, whole, fraction))
        return FixedBitsNeeded(whole, fraction, 8);
    const int32_t f = ClampToInt(std::floor(x));
    if (f != 0)
        return SignedBitsNeeded(f) + 9;
    return SignedBitsNeeded(ClampToInt(std::trunc(x * 256))) + 1;
}

void ByteSwap32Array(void* dst, const void* src, int byteCount)
{
    if (byteCount <= 0)
        return;
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* d = static_cast<uint8_t*>(dst);
    for (int i = 0; i < byteCount; i += 4) {
        uint8_t w[4] = {0, 0, 0, 0};
        const int have = std::min(4, byteCount - i);
        // Each word passes through a local copy, so dst and src may be the same array and neither
        // needs to be aligned.
        std::memcpy(w, s + i, static_cast<size_t>(have));
        const uint8_t r[4] = {w[3], w[2], w[1], w[0]};
        std::memcpy(d + i, r, static_cast<size_t>(have));
    }
}
