// The SWF bit stream: exact encodings, the fixed-point forms, and the bounds of reading
// and writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "swf/io/BitStream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes with fn into a zeroed block and answers the bytes written.
template <typename Fn>
Bytes Write(Fn fn, int capacity = 64)
{
    Bytes block(static_cast<size_t>(capacity), 0);
    CSWFBitStream s(block.data(), capacity);
    fn(s);
    // The block is cut to the bytes written, with a started byte counted whole: the 13 bits of a
    // zero RECT come back as two bytes. Tests can then compare whole vectors, and a record that
    // writes a byte too many or too few fails on length alone.
    block.resize(static_cast<size_t>(s.WrittenBytes()));
    return block;
}

TEST(BitStreamRead, FieldsCrossByteBoundariesMostSignificantFirst)
{
    const Bytes data = {0xA5, 0x3C, 0xFF, 0x01};
    CSWFBitStream s(data.data(), static_cast<int64_t>(data.size()));
    // A zero-width read gives 0 and takes nothing, since the next read still starts at the first
    // bit. The widths 3, 7 and 6 then add up to 16, so the last field starts on a byte boundary
    // again.
    EXPECT_EQ(s.ReadBits(0), 0u);
    EXPECT_EQ(s.ReadBits(3), 0b101u);
    EXPECT_EQ(s.ReadBits(7), 0b0010100u);   // 00101 | 00
    EXPECT_EQ(s.ReadBits(6), 0b111100u);
    EXPECT_EQ(s.ReadBits(16), 0xFF01u);
    EXPECT_TRUE(s.AtEnd());
}

// Long blocks are read a word at a time, their last bytes one at a time (or a word at a
// time too where the block goes on past the stream's end, here with set bits): every start
// bit and width gives the bits counted out one by one, zeros past the end.
TEST(BitStreamRead, EveryStartAndWidthGivesTheBitsInOrder)
{
    const Bytes data = {0xA5, 0x3C, 0xFF, 0x01, 0x80, 0x7E, 0x5A, 0xC3, 0x12, 0xEF, 0x90, 0x0F};
    Bytes readable = data;
    // The eight extra bytes are all ones, so a word read that runs over the stream's end and is
    // not masked shows up as set bits where zeros are expected.
    readable.resize(data.size() + 8, 0xFF);
    // This is the plain model the stream is checked against: bit i sits in byte i / 8, counted
    // from the top. Bit 9, for example, is byte 1 shifted right by 6, and indexes past the real
    // data give 0 even when readable goes on.
    const auto bitAt = [&](size_t i) -> uint32_t { return i < data.size() * 8 ? (data[i / 8] >> (7 - i % 8)) & 1 : 0; };
    for (const bool readAhead : {false, true}) {
        for (unsigned start = 0; start < data.size() * 8; ++start) {
            for (unsigned width = 1; width <= 32; ++width) {
                // Each case gets a fresh stream, because reading moves the position and SkipBits
                // counts from where the stream stands.
                CSWFBitStream s;
                if (readAhead)
                    s.AttachReadable(readable.data(), static_cast<int64_t>(data.size()), static_cast<int64_t>(readable.size()));
                else
                    s.Attach(data.data(), static_cast<int64_t>(data.size()));
                s.SkipBits(start);
                uint32_t expected = 0;
                for (unsigned k = 0; k < width; ++k)
                    expected = expected << 1 | bitAt(start + k);
                ASSERT_EQ(s.ReadBits(width), expected) << "start " << start << " width " << width << " ahead " << readAhead;
                // The position stops at the end instead of counting bits that were not there:
                // start 90 with width 32 leaves it at 96, not 122.
                EXPECT_EQ(s.BitPosition(), std::min<uint64_t>(start + width, data.size() * 8));
            }
        }
    }
}

// Fields go in a word at a time where eight bytes follow, byte by byte near the end: every
// start bit and width writes the value's low bits there and keeps every other bit of the
// block, and a field reaching past the end keeps what fits.
TEST(BitStreamWrite, EveryStartAndWidthWritesItsBitsAndKeepsTheRest)
{
    const Bytes pattern = {0xA5, 0x3C, 0xFF, 0x01, 0x80, 0x7E, 0x5A, 0xC3, 0x12, 0xEF, 0x90, 0x0F};
    const uint32_t value = 0x9E3779B9;   // bits above the width must not show
    const size_t bits = pattern.size() * 8;
    for (unsigned start = 0; start < bits; ++start) {
        for (unsigned width = 1; width <= 32; ++width) {
            Bytes expected = pattern;
            // k counts from the field's top bit, so a field cut by the end keeps its high bits:
            // start 90 with width 10 writes only the first six.
            for (unsigned k = 0; k < width && start + k < bits; ++k) {
                const size_t at = start + k;
                const uint8_t bit = static_cast<uint8_t>(1u << (7 - at % 8));
                const bool one = (value >> (width - 1 - k)) & 1;
                // The pattern holds ones and zeros, so the model both sets and clears bits. A
                // writer that merely ORs its field into the block would fail here.
                expected[at / 8] = static_cast<uint8_t>(one ? expected[at / 8] | bit : expected[at / 8] & ~bit);
            }
            Bytes block = pattern;
            CSWFBitStream s(block.data(), static_cast<int64_t>(block.size()));
            // AdvanceBits has to move over the earlier bits without changing them, as the
            // comparison below covers the whole block and not just the field.
            s.AdvanceBits(start);
            s.PutBits(value, width);
            ASSERT_EQ(block, expected) << "start " << start << " width " << width;
            EXPECT_EQ(s.BitPosition(), std::min<uint64_t>(start + width, bits));
        }
    }
}

TEST(BitStreamRead, PastTheEndReadsZerosAndStaysInside)
{
    // Exact-size heap block: any read outside it is reported by the sanitizer.
    auto block = std::make_unique<uint8_t[]>(3);
    block[0] = 0xFF;
    block[1] = 0xFF;
    block[2] = 0xFF;
    CSWFBitStream s(block.get(), 3);
    EXPECT_EQ(s.ReadBits(20), 0xFFFFFu);
    EXPECT_EQ(s.ReadBits(8), 0xF0u);       // 4 real bits, then zeros
    EXPECT_EQ(s.ReadUI32(), 0u);
    EXPECT_EQ(s.ReadString(), "");
    // The skip goes far past the end, and the count of bytes left must stop at 0 rather than turn
    // negative.
    s.SkipBytes(1000);
    EXPECT_EQ(s.BytesLeft(), 0);
    EXPECT_EQ(s.ReadUI16(), 0u);
    // The copy starts out non-zero, so the zeros checked below prove that ReadBytes fills the
    // caller's buffer past the end instead of leaving it as it was.
    uint8_t copy[4] = {1, 2, 3, 4};
    s.ReadBytes(copy, sizeof copy);
    EXPECT_EQ(copy[0] | copy[1] | copy[2] | copy[3], 0);
}

TEST(BitStreamRead, IntegersAreLittleEndianAtAnyBitPosition)
{
    const Bytes data = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x0F, 0xF0, 0x0F};
    CSWFBitStream s(data.data(), static_cast<int64_t>(data.size()));
    EXPECT_EQ(s.ReadUI16(), 0x1234u);
    EXPECT_EQ(s.ReadUI32(), 0x12345678u);
    s.SkipBits(4);
    // Not aligned first: the 16 bits from here are 1111 1111 0000 0000.
    EXPECT_EQ(s.ReadUI16(), 0x00FFu);
}

TEST(BitStreamRead, StringsStopAtNulOrAtTheEnd)
{
    const Bytes data = {'a', 'b', 0, 'c', 'd'};
    CSWFBitStream s(data.data(), static_cast<int64_t>(data.size()));
    EXPECT_EQ(s.ReadString(), "ab");
    // The terminator is consumed along with the string: two letters and the NUL put the next read
    // at byte 3.
    EXPECT_EQ(s.BytePosition(), 3);
    EXPECT_EQ(s.ReadString(), "cd");   // no NUL: the rest of the data
    EXPECT_TRUE(s.AtEnd());
}

TEST(BitStreamRecords, StageRectHasItsKnownBytes)
{
    // The first five bits, 01111, give a width of 15: 11000 needs 14 bits and a sign bit. Five
    // bits and four 15-bit fields make 65, which is why a ninth byte is needed for a single bit.
    const Bytes stage = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00};
    CSWFBitStream s(stage.data(), static_cast<int64_t>(stage.size()));
    SWFRect r;
    s.ReadRect(r);
    EXPECT_EQ(r.xMin, 0);
    EXPECT_EQ(r.xMax, 11000);
    EXPECT_EQ(r.yMin, 0);
    EXPECT_EQ(r.yMax, 8000);
    EXPECT_EQ(Write([&](CSWFBitStream& w) { w.WriteRect(r); }), stage);
}

TEST(BitStreamRecords, ZeroRectUsesTwoBitFields)
{
    const Bytes bytes = Write([](CSWFBitStream& w) { w.WriteRect(SWFRect{}); });
    EXPECT_EQ(bytes, (Bytes{0x10, 0x00}));   // 00010 00 00 00 00
    CSWFBitStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
    // The rectangle starts with non-zero members, so the zero result shows that the read
    // overwrites all four of them.
    SWFRect r{1, 2, 3, 4};
    s.ReadRect(r);
    EXPECT_EQ(r.xMin | r.xMax | r.yMin | r.yMax, 0);
}

TEST(BitStreamRecords, NegativeRectRoundTrips)
{
    // The four fields share one width, set by the widest value, here -4000. The smaller negatives
    // are stored wider than they need and must come back through sign extension.
    const SWFRect in{-200, 300, -4000, -1};
    const Bytes bytes = Write([&](CSWFBitStream& w) { w.WriteRect(in); });
    CSWFBitStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
    SWFRect r;
    s.ReadRect(r);
    EXPECT_EQ(r.xMin, -200);
    EXPECT_EQ(r.xMax, 300);
    EXPECT_EQ(r.yMin, -4000);
    EXPECT_EQ(r.yMax, -1);
}

TEST(BitStreamRecords, IdentityMatrixWritesTwoZeroBitsAndATwoBitTranslation)
{
    const Bytes bytes = Write([](CSWFBitStream& w) { w.WriteMatrix(SWFMatrix{}); });
    // 0 (no scale) 0 (no rotation) 00010 (n = 2) 00 00
    EXPECT_EQ(bytes, (Bytes{0x04, 0x00}));
}

TEST(BitStreamRecords, MatrixRoundTripsAndKeepsAbsentFields)
{
    SWFMatrix in;
    // The four factors differ from each other and mix signs, so swapped fields or a lost sign
    // would show. They are all exact multiples of 1/65536 and lose nothing in fixed point.
    in.scaleX = 2.5f;
    in.scaleY = -0.75f;
    in.rotateSkew0 = 0.25f;
    in.rotateSkew1 = -1.5f;
    in.translateX = 1234;
    in.translateY = -567;
    const Bytes bytes = Write([&](CSWFBitStream& w) { w.WriteMatrix(in); });
    CSWFBitStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
    SWFMatrix out;
    s.ReadMatrix(out);
    EXPECT_FLOAT_EQ(out.scaleX, 2.5f);
    EXPECT_FLOAT_EQ(out.scaleY, -0.75f);
    EXPECT_FLOAT_EQ(out.rotateSkew0, 0.25f);
    EXPECT_FLOAT_EQ(out.rotateSkew1, -1.5f);
    EXPECT_FLOAT_EQ(out.translateX, 1234);
    EXPECT_FLOAT_EQ(out.translateY, -567);

    // A translate-only matrix leaves the caller's scale and rotation alone.
    const Bytes only = {0x04, 0x00};
    CSWFBitStream t(only.data(), 2);
    SWFMatrix kept;
    // Neither value is the default, so a reader that reset absent fields to the identity would be
    // caught. The two bytes carry zero flags for both scale and rotation.
    kept.scaleX = 3.0f;
    kept.rotateSkew0 = 0.5f;
    t.ReadMatrix(kept);
    EXPECT_FLOAT_EQ(kept.scaleX, 3.0f);
    EXPECT_FLOAT_EQ(kept.rotateSkew0, 0.5f);
}

TEST(BitStreamRecords, OversizedValuesKeepTheWidthFieldValid)
{
    // Widths above 31 do not fit the 5-bit field; the records stay readable.
    SWFRect huge{INT32_MIN, INT32_MAX, 0, 0};
    SWFMatrix wide;
    // Both numbers lie outside what a 32-bit field can hold, in 16.16 form for the scale and as an
    // integer for the translation.
    wide.scaleX = 3.0e9f;
    wide.translateX = -3.0e9f;
    // The records go into one stream back to back, so a width that disagrees with the fields after
    // it would make the matrix start at the wrong bit.
    const Bytes bytes = Write([&](CSWFBitStream& w) {
        w.WriteRect(huge);
        w.WriteMatrix(wide);
    }, 128);
    CSWFBitStream r(bytes.data(), static_cast<int64_t>(bytes.size()));
    // The width field holds its largest value. The x bounds are not compared below because 31 bits
    // cannot hold INT32_MIN or INT32_MAX; only the fields that fit are checked.
    EXPECT_EQ(r.ReadBits(5), 31u);
    // The peek at the width consumed five bits, and ReadRect has to begin at the width itself.
    r.Rewind();
    SWFRect back;
    r.ReadRect(back);
    EXPECT_EQ(back.yMin, 0);
    EXPECT_EQ(back.yMax, 0);
    SWFMatrix m;
    r.ReadMatrix(m);
    EXPECT_FLOAT_EQ(m.scaleY, 1.0f);   // scaleY was 1.0 and is read back
    EXPECT_EQ(r.BytesLeft(), 0);
}

TEST(BitStreamFixed, ReadFBEqualsASignedFieldOver65536)
{
    struct Case {
        unsigned n;
        uint32_t bits;
    };
    // The cases sit on both sides of the sign bit and around 16 bits, where the integer part
    // begins. With n = 17, 0x10000 is the sign bit alone and gives -1.0, while 0x0FFFF gives
    // 65535/65536.
    const Case cases[] = {{1, 1}, {5, 0x1F}, {16, 0x8000}, {17, 0x10000}, {17, 0x0FFFF},
                          {18, 0x20000}, {18, 0x1FFFF}, {24, 0xFFFFFF}, {31, 0x40000001}, {32, 0x80000000}};
    for (const Case& c : cases) {
        Bytes block(8, 0);
        CSWFBitStream w(block.data(), 8);
        w.PutBits(c.bits, c.n);
        CSWFBitStream r(block.data(), 8);
        const double expected = SignExtend(c.bits, c.n) / 65536.0;
        EXPECT_DOUBLE_EQ(r.ReadFB(c.n), expected) << "n=" << c.n << " bits=" << c.bits;
    }
}

TEST(BitStreamFixed, FrameRateIsFractionByteThenIntegerByte)
{
    // 200 * 256 is 0xC800, stored low byte first, so the fraction byte leads.
    EXPECT_EQ(Write([](CSWFBitStream& w) { w.WriteFixed8(200.0); }), (Bytes{0x00, 0xC8}));
    // 29.97 * 256 is 7672.32, which is stored as 7672, or 0x1DF8. The rate read back is therefore
    // close to 29.97 but not equal to it.
    EXPECT_EQ(Write([](CSWFBitStream& w) { w.WriteFixed8(29.97); }), (Bytes{0xF8, 0x1D}));
    const Bytes rate = {0x80, 0x0C};
    CSWFBitStream s(rate.data(), 2);
    EXPECT_DOUBLE_EQ(s.ReadFixed8(), 12.5);
    const Bytes fps200 = {0x00, 0xC8};
    CSWFBitStream t(fps200.data(), 2);
    EXPECT_DOUBLE_EQ(t.ReadFixed8(), 200.0);
}

TEST(BitStreamRecords, ColorTransformWithoutAlphaKeepsAlphaDefaults)
{
    // hasAdd 1, hasMult 1, n = 10: mult 0.5 0.5 0.5, add 16 32 -16 (as 8.8 / 256).
    SWFColorTransform in;
    in.redMult = in.greenMult = in.blueMult = 0.5f;
    in.redAdd = 16;
    in.greenAdd = 32;
    in.blueAdd = -16;
    Bytes block(32, 0);
    CSWFBitStream w(block.data(), 32);
    // The record is built by hand because the layout without alpha is what is tested: two flags, a
    // 4-bit width, then three multipliers and three addends of 10 bits each.
    w.PutBit(1);
    w.PutBit(1);
    w.PutBits(10, 4);
    for (int i = 0; i < 3; ++i)
        w.WriteFixed8Bits(0.5, 10);
    // The addends are whole numbers in the record, but WriteFixed8Bits scales by 256. Dividing
    // first cancels that, so 16 / 256.0 puts the plain integer 16 into the field.
    w.WriteFixed8Bits(16 / 256.0, 10);
    w.WriteFixed8Bits(32 / 256.0, 10);
    w.WriteFixed8Bits(-16 / 256.0, 10);
    CSWFBitStream r(block.data(), 32);
    SWFColorTransform out;
    r.ReadCXForm(out, false);
    EXPECT_FLOAT_EQ(out.redMult, 0.5f);
    EXPECT_FLOAT_EQ(out.blueMult, 0.5f);
    EXPECT_FLOAT_EQ(out.redAdd, 16);
    EXPECT_FLOAT_EQ(out.greenAdd, 32);
    EXPECT_FLOAT_EQ(out.blueAdd, -16);
    EXPECT_FLOAT_EQ(out.alphaMult, 1.0f);
    EXPECT_FLOAT_EQ(out.alphaAdd, 0.0f);
}

TEST(BitStreamRecords, ColorTransformWithAlphaRoundTripsAndIsStable)
{
    SWFColorTransform in;
    in.redMult = 0.25f;
    in.alphaMult = 0.5f;
    in.greenAdd = -255;
    in.alphaAdd = 100;
    const Bytes first = Write([&](CSWFBitStream& w) { w.WriteCXForm(in); });
    const Bytes second = Write([&](CSWFBitStream& w) { w.WriteCXForm(in); });
    EXPECT_EQ(first, second);
    CSWFBitStream r(first.data(), static_cast<int64_t>(first.size()));
    SWFColorTransform out;
    r.ReadCXForm(out, true);
    EXPECT_FLOAT_EQ(out.redMult, 0.25f);
    // Changing one multiplier writes the whole group, so the untouched green factor has to survive
    // as an explicit 1.0.
    EXPECT_FLOAT_EQ(out.greenMult, 1.0f);
    EXPECT_FLOAT_EQ(out.alphaMult, 0.5f);
    EXPECT_FLOAT_EQ(out.greenAdd, -255);
    EXPECT_FLOAT_EQ(out.alphaAdd, 100);
    EXPECT_FLOAT_EQ(out.redAdd, 0);
    // The unchanged transform is two zero flags and a zero width.
    EXPECT_EQ(Write([](CSWFBitStream& w) { w.WriteCXForm(SWFColorTransform{}); }), (Bytes{0x00}));
}

TEST(BitStreamRecords, GradientCountIsCutByShapeVersion)
{
    SWFGradient g;
    for (int i = 0; i < 10; ++i)
        g.entries.push_back(SWFGradientEntry{static_cast<uint8_t>(i * 20), 1, 2, 3, 200});
    struct Case {
        int version;
        unsigned count;
        size_t bytes;
    };
    // One byte holds the count, then each entry takes a ratio and three colour bytes, with a
    // fourth for alpha above version 2. Versions 1 and 3 cut the ten entries to eight; version 4
    // keeps them all.
    for (const Case c : {Case{1, 8, 1 + 8 * 4}, Case{3, 8, 1 + 8 * 5}, Case{4, 10, 1 + 10 * 5}}) {
        const Bytes bytes = Write([&](CSWFBitStream& w) { w.WriteGradient(g, c.version); }, 128);
        ASSERT_EQ(bytes.size(), c.bytes) << "version " << c.version;
        EXPECT_EQ(bytes[0] & 0x0F, static_cast<int>(c.count));
        CSWFBitStream r(bytes.data(), static_cast<int64_t>(bytes.size()));
        SWFGradient out;
        r.ReadGradient(out, c.version);
        ASSERT_EQ(out.entries.size(), c.count);
        EXPECT_EQ(out.entries[7].ratio, 140);
        // The source alpha is 200, but version 1 has nowhere to store it, so the reader supplies
        // an opaque 255.
        EXPECT_EQ(out.entries[7].alpha, c.version > 2 ? 200 : 255);
    }
}

TEST(BitStreamRecords, FocalPointIsASignedFixed8AfterTheGradient)
{
    // Version 2 entries have no alpha, so the focal point starts right after the three colour
    // bytes. Low byte first it is 0xFF80, or -128, and -128 / 256 is -0.5.
    const Bytes bytes = {0x01, 10, 1, 2, 3, 0x80, 0xFF};   // one entry, focal -0.5
    CSWFBitStream r(bytes.data(), static_cast<int64_t>(bytes.size()));
    SWFGradient g;
    r.ReadFocalGradient(g, 2);
    ASSERT_EQ(g.entries.size(), 1u);
    EXPECT_FLOAT_EQ(g.focalPoint, -0.5f);
}

TEST(BitStreamWrite, WritingPastTheBlockIsDropped)
{
    auto block = std::make_unique<uint8_t[]>(3);
    CSWFBitStream w(block.get(), 3);
    // Four bytes meet room for three: AA, BB and CC are stored and DD is dropped. The writes after
    // it change nothing, and dropped bytes are not counted as written.
    w.WriteUI32(0xDDCCBBAA);
    w.WriteUI16(0x1234);
    w.WriteBytes("xyz", 3);
    EXPECT_EQ(w.WrittenBytes(), 3);
    EXPECT_EQ(block[0], 0xAA);
    EXPECT_EQ(block[2], 0xCC);
}

TEST(BitStreamWrite, BytePointerAndReattachContinueAfterRawBytes)
{
    Bytes block(16, 0);
    CSWFBitStream w(block.data(), 16);
    w.PutBits(5, 3);
    // Three bits into a byte there is no address to hand out, so the pointer is null until PadByte
    // moves on to the next whole byte.
    EXPECT_EQ(w.WriteBytePointer(), nullptr);
    w.PadByte();
    uint8_t* at = w.WriteBytePointer();
    ASSERT_EQ(at, block.data() + 1);
    at[0] = 0x11;
    at[1] = 0x22;
    // The stream cannot see bytes stored through the raw pointer, so Reattach tells it where they
    // end. The count still runs from the start of the block: one padded byte, two raw ones and the
    // two of the integer make 5.
    w.Reattach(at + 2);
    w.WriteUI16(0xBEEF);
    EXPECT_EQ(w.WrittenBytes(), 5);
    EXPECT_EQ(block, (Bytes{0xA0, 0x11, 0x22, 0xEF, 0xBE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(BitHelpers, WidthsSignsAndMasks)
{
    struct Case {
        int32_t v;
        int bits;
    };
    // These counts leave out the sign bit: 11000 gives 14, although the stage RECT above stores it
    // in 15-bit fields.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{-1, 1}, Case{2, 2}, Case{-4, 3}, Case{11000, 14},
                         Case{INT32_MIN, 32}}) {
        EXPECT_EQ(SignedBitsNeeded(c.v), c.bits) << c.v;
    }
    EXPECT_EQ(SignExtend(0x1F, 5), -1);
    EXPECT_EQ(SignExtend(0x0F, 5), 15);
    EXPECT_EQ(SignExtend(0x10, 5), -16);
    // MaskToBits undoes SignExtend: -16 becomes 0x10 in five bits, and extending 0x10 from five
    // bits gives -16 again.
    EXPECT_EQ(MaskToBits(-1, 5), 0x1Fu);
    EXPECT_EQ(MaskToBits(-16, 5), 0x10u);
    EXPECT_EQ(MaskToBits(7, 5), 7u);
    EXPECT_EQ(MaxOf(4, 3, -2, 9, 1), 9);
    // 1.0 is 65536 in 16.16 form, which takes 17 bits, plus one for the sign.
    EXPECT_EQ(FBBitsNeeded(1.0), 18);    // an integer part needs at least 18
    EXPECT_EQ(FBBitsNeeded(0.5), 17);    // 32768 needs 16 bits, plus the sign
    // Only a lower bound is checked for a negative fraction. A wider field than strictly needed
    // still holds the value.
    EXPECT_GE(FBBitsNeeded(-0.25), 18);
}

TEST(BitHelpers, ByteSwapReversesEveryWordIncludingAPartialLastOne)
{
    const Bytes src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Bytes dst(src.size(), 0);
    // The length is given in bytes, not words, and need not be a multiple of four. The destination
    // has no room beyond those ten bytes.
    ByteSwap32Array(dst.data(), src.data(), static_cast<int>(src.size()));
    // The partial word 9 10 (_ _) is swapped whole: its two bytes land at the far end.
    EXPECT_EQ(dst, (Bytes{4, 3, 2, 1, 8, 7, 6, 5, 0, 0}));
}

TEST(TagBuffers, CarryEightZeroSpareBytes)
{
    uint8_t* p = AllocTagBuffer(5);
    ASSERT_NE(p, nullptr);
    // Five requested bytes and eight spare ones make 13, and all of them must be zero.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(p[i], 0);
    FreeTagBuffer(p);
    // A negative size is refused with a null pointer, so there is nothing to free.
    EXPECT_EQ(AllocTagBuffer(-1), nullptr);
}

}  // namespace
