// Exact bit encodings of the fixed-point fields and colour transforms, and the record
// flags of written static texts across lines.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "SWFMovieData.h"
#include "SWFTags.h"
#include "swf/io/BitStream.h"
#include "swf/codecs/StaticTextCodec.h"

namespace {

using Bytes = std::vector<uint8_t>;
using SWFMovieData::CTextField;
using SWFMovieData::FontRecord;
using SWFMovieData::TextLineRecord;
using SWFMovieData::TextRunRecord;

// The first `bits` bits of a block as a '0'/'1' string.
std::string BitString(const uint8_t* data, size_t bits)
{
    std::string out;
    for (size_t i = 0; i < bits; ++i)
        out += (data[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
    return out;
}

// ---- signed fixed-point fields: written bits and the value read back ----

TEST(FixedPointFields, WrittenBitsAndReadBack)
{
    struct Case {
        bool sixteen;  // 16.16 (FB) or 8.8
        double value;
        unsigned n;
        const char* bits;
    } cases[] = {
        // FB: integer part in n - 16 bits, then 16 fraction bits.
        {true, 1.5, 18, "01" "1000000000000000"},
        {true, -1.5, 19, "110" "1000000000000000"},
        {true, -0.25, 18, "11" "1100000000000000"},
        // FB below 18 bits: the fraction alone.
        {true, 0.25, 16, "0100000000000000"},
        // 8.8: integer part in n - 8 bits, then 8 fraction bits.
        {false, 2.25, 11, "010" "01000000"},
        {false, -0.5, 10, "11" "10000000"},
        {false, 0.5, 9, "010000000"},
    };
    for (const Case& c : cases) {
        uint8_t block[16] = {};
        CSWFBitStream w(block, sizeof block);
        if (c.sixteen)
            w.WriteFB(c.value, c.n);
        else
            w.WriteFixed8Bits(c.value, c.n);
        EXPECT_EQ(BitString(block, c.n), c.bits) << c.value;
        EXPECT_EQ(BitString(block, 64).substr(c.n), std::string(64 - c.n, '0')) << c.value << ": nothing behind";
        CSWFBitStream r(block, sizeof block);
        EXPECT_DOUBLE_EQ(c.sixteen ? r.ReadFB(c.n) : r.ReadFixed8Bits(c.n), c.value);
    }
}

// Values at the edges of the parts a field is made of: the whole part is floor(x), the
// fraction what x - floor(x) gives in double arithmetic (a negative value too small to
// move 1.0 has the fraction 0), a field of one sign bit above the fraction takes the
// fraction alone, and a whole part past 32 bits is clamped.
TEST(FixedPointFields, EdgeValuesWriteTheBitsOfTheirParts)
{
    struct Case {
        bool sixteen;
        double value;
        unsigned n;
        const char* bits;
    } cases[] = {
        {false, -std::ldexp(1.0, -100), 10, "11" "00000000"},
        {true, -std::ldexp(1.0, -100), 18, "11" "0000000000000000"},
        {false, -std::ldexp(1.0, -20), 10, "11" "11111111"},
        {false, -0.5, 9, "010000000"},
        {true, -0.5, 17, "01000000000000000"},
        {false, 255.99609375, 17, "011111111" "11111111"},
        {false, 300.0, 10, "00" "00000000"},
        {true, std::ldexp(1.0, 29) + 0.5, 31, "000000000000000" "1000000000000000"},
        {true, std::ldexp(1.0, 31), 31, "111111111111111" "0000000000000000"},
        {true, -std::ldexp(1.0, 31) - 0.5, 31, "000000000000000" "1000000000000000"},
    };
    for (const Case& c : cases) {
        uint8_t block[16] = {};
        CSWFBitStream w(block, sizeof block);
        if (c.sixteen)
            w.WriteFB(c.value, c.n);
        else
            w.WriteFixed8Bits(c.value, c.n);
        EXPECT_EQ(BitString(block, c.n), c.bits) << c.value << " in " << c.n;
        EXPECT_EQ(BitString(block, 64).substr(c.n), std::string(64 - c.n, '0')) << c.value << ": nothing behind";
    }
}

TEST(FixedPointFields, NonFiniteValuesStillWriteValidRecords)
{
    const double values[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
    for (double v : values) {
        uint8_t block[16] = {};
        CSWFBitStream w(block, sizeof block);
        w.WriteFB(v, 18);
        w.WriteFixed8Bits(v, 10);
        EXPECT_EQ(w.BitPosition(), 28u) << v;
        EXPECT_EQ(BitString(block, 64).substr(28), std::string(36, '0')) << v;

        // Whole records keep their width fields valid and read back as finite numbers.
        SWFMatrix m;
        m.scaleX = static_cast<float>(v);
        m.rotateSkew0 = static_cast<float>(v);
        m.translateX = static_cast<float>(v);
        SWFColorTransform cx;
        cx.redMult = static_cast<float>(v);
        cx.blueAdd = static_cast<float>(v);
        uint8_t record[64] = {};
        CSWFBitStream rw(record, sizeof record);
        rw.WriteMatrix(m);
        rw.WriteCXForm(cx);
        CSWFBitStream rr(record, sizeof record);
        SWFMatrix mb;
        rr.ReadMatrix(mb);
        SWFColorTransform cb;
        rr.ReadCXForm(cb, true);
        EXPECT_TRUE(std::isfinite(mb.scaleX) && std::isfinite(mb.rotateSkew0) && std::isfinite(mb.translateX)) << v;
        EXPECT_TRUE(std::isfinite(cb.redMult) && std::isfinite(cb.blueAdd)) << v;
        rr.AlignByte();
        EXPECT_EQ(rr.BytePosition(), rw.WrittenBytes()) << v;
    }
}

TEST(FixedPointFields, WidthsTheWritersChoose)
{
    struct Case {
        double value;
        int fb;
        int fixed8;
    } cases[] = {
        {0.0, 2, 2},
        {0.5, 17, 9},
        {-0.5, 18, 10},
        {1.0, 18, 10},
        {-1.0, 18, 10},
        {100.25, 24, 16},
        {-255.0 / 256.0, 18, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FBBitsNeeded(c.value), c.fb) << c.value;
        EXPECT_EQ(Fixed8BitsNeeded(c.value), c.fixed8) << c.value;
    }
}

TEST(FixedPointFields, FrameRateBytes)
{
    struct Case {
        double written;
        uint8_t fraction, integer;
        double read;
    } cases[] = {
        {200.0, 0x00, 0xC8, 200.0},
        {12.5, 0x80, 0x0C, 12.5},
        {29.97, 0xF8, 0x1D, 29.96875},
        {255.75, 0xC0, 0xFF, 255.75},
        {0.0, 0x00, 0x00, 0.0},
    };
    for (const Case& c : cases) {
        uint8_t block[4] = {0xAA, 0, 0, 0};
        CSWFBitStream w(block, sizeof block);
        w.PutBits(1, 3);  // the field starts on the next byte
        w.WriteFixed8(c.written);
        EXPECT_EQ(block[1], c.fraction) << c.written;
        EXPECT_EQ(block[2], c.integer) << c.written;
        CSWFBitStream r(block, sizeof block);
        r.ReadBits(3);
        EXPECT_DOUBLE_EQ(r.ReadFixed8(), c.read);
    }
}

// ---- colour transforms ----

// Writes a colour transform into a cleared block and checks the bytes it takes.
void ExpectWrittenAs(const SWFColorTransform& cx, const Bytes& bytes, const char* name, uint8_t (&block)[32])
{
    CSWFBitStream w(block, sizeof block);
    w.WriteCXForm(cx);
    ASSERT_EQ(w.WrittenBytes(), static_cast<int>(bytes.size())) << name;
    EXPECT_EQ(Bytes(block, block + bytes.size()), bytes) << name;
}

TEST(ColorTransformBits, WrittenWithAlphaAndTheSharedWidth)
{
    SWFColorTransform halfRed;
    halfRed.redMult = 0.5f;
    SWFColorTransform darker;
    darker.redAdd = -255;
    struct Case {
        const char* name;
        SWFColorTransform cx;
        Bytes bytes;
    } cases[] = {
        // hasAdd 0, hasMult 1, n 10; 0.5 and three 1.0 multipliers.
        {"multipliers", halfRed, {0x68, 0x80, 0x40, 0x10, 0x04, 0x00}},
        // hasAdd 1, hasMult 0, n 10; -255 / 256 and three zero additions.
        {"additions", darker, {0xAB, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {"identity", SWFColorTransform{}, {0x00}},
    };
    for (const Case& c : cases) {
        uint8_t block[32] = {};
        ExpectWrittenAs(c.cx, c.bytes, c.name, block);

        SWFColorTransform back;
        CSWFBitStream r(block, sizeof block);
        r.ReadCXForm(back, true);
        EXPECT_FLOAT_EQ(back.redMult, c.cx.redMult) << c.name;
        EXPECT_FLOAT_EQ(back.alphaMult, c.cx.alphaMult) << c.name;
        EXPECT_FLOAT_EQ(back.redAdd, c.cx.redAdd) << c.name;
        EXPECT_FLOAT_EQ(back.alphaAdd, 0.0f) << c.name;
    }
}

// Eight fields of the widest width cross several 32-bit words; a multiplier between two
// 1/256 units is cut to the unit below it.
TEST(ColorTransformBits, WideFieldsAndTermsBetweenUnits)
{
    SWFColorTransform wide;
    wide.redMult = wide.greenMult = wide.blueMult = wide.alphaMult = 32.0f;
    wide.redAdd = wide.greenAdd = wide.blueAdd = wide.alphaAdd = -255;
    SWFColorTransform between;
    between.redMult = 0.3f;
    struct Case {
        const char* name;
        SWFColorTransform cx;
        Bytes bytes;
    } cases[] = {
        // hasAdd 1, hasMult 1, n 15; four times 8192, four times -255 in 15 bits.
        {"wide", wide, {0xFD, 0x00, 0x02, 0x00, 0x04, 0x00, 0x08, 0x00, 0x3F, 0x80, 0xFF, 0x01, 0xFE, 0x03, 0xFC, 0x04}},
        // hasAdd 0, hasMult 1, n 10; 76 (76.8 cut) and three times 256.
        {"between units", between, {0x68, 0x4C, 0x40, 0x10, 0x04, 0x00}},
    };
    for (const Case& c : cases) {
        uint8_t block[32] = {};
        ExpectWrittenAs(c.cx, c.bytes, c.name, block);
    }
}

// ---- static text: record flags of the first run of a following line ----

struct OneFont : CTextFonts {
    FontRecord font{nullptr};
    OneFont()
    {
        font.characterId = 3;
        font.family = "Sans";
        font.style = 0;
        font.codeCount = 2;
        font.ResizeCodes();
        font.codes[0] = 'A';
        font.codes[1] = 'B';
        font.advances = new int16_t[2]{512, 512};
        font.ascent = 800;
        font.descent = 224;
    }
    FontRecord* GetFontSymbol(const std::string& family, int style, uint16_t* id) override
    {
        if (family != font.family || style != font.style)
            return nullptr;
        *id = 3;
        return &font;
    }
    int MaxFontCodeCount() override { return font.codeCount; }
    int MaxGlyphWidth(int height) override { return height / 2 / 20 * 20 + 20; }
};

TextLineRecord* LineOf(int height, uint8_t red)
{
    auto* run = new TextRunRecord();
    run->fontName = "Sans";
    run->height = static_cast<uint16_t>(height);
    run->red = red;
    run->text = "AB";
    run->characterCount = 2;
    auto* line = new TextLineRecord();
    line->runs.push_back(run);
    return line;
}

// Flags bytes of every text record of a DefineText2 body, in order.
std::vector<uint8_t> RecordFlags(TagDefineText2& tag)
{
    CSWFBitStream s(tag.GetBody(), tag.GetLength());
    s.ReadUI16();
    SWFRect r;
    s.ReadRect(r);
    SWFMatrix m;
    s.ReadMatrix(m);
    s.AlignByte();
    const unsigned glyphBits = s.ReadUI8();
    const unsigned advanceBits = s.ReadUI8();
    std::vector<uint8_t> flags;
    for (uint8_t f = s.ReadUI8(); f & 0x80; f = s.ReadUI8()) {
        flags.push_back(f);
        if (f & 0x08)
            s.ReadUI16();
        if (f & 0x04)
            s.ReadUI32();  // red, green, blue, alpha
        if (f & 0x01)
            s.ReadUI16();
        if (f & 0x02)
            s.ReadUI16();
        if (f & 0x08)
            s.ReadUI16();
        const unsigned count = s.ReadUI8();
        s.SkipBits(static_cast<uint64_t>(count) * (glyphBits + advanceBits));
        s.AlignByte();
    }
    return flags;
}

TEST(StaticTextWriter, PreviousRunCarriesOverToTheNextLine)
{
    struct Case {
        const char* name;
        int secondHeight;
        uint8_t secondRed;
        uint8_t secondFlags;
    } cases[] = {
        {"same font, height and colour", 240, 0x10, 0x83},
        {"colour differs", 240, 0x20, 0x87},
        {"height differs", 300, 0x10, 0x8B},
    };
    for (const Case& c : cases) {
        OneFont fonts;
        CTextField field(nullptr);
        field.bounds = SWFRect{0, 100000, 0, 2000};
        field.lines.push_back(LineOf(240, 0x10));
        field.lines.push_back(LineOf(c.secondHeight, c.secondRed));
        TagDefineText2 out;
        out.SetCharacterId(7);
        ASSERT_EQ(BuildStaticText(&out, kTagDefineText2, &field, &fonts, 2), 1) << c.name;
        const std::vector<uint8_t> flags = RecordFlags(out);
        ASSERT_EQ(flags.size(), 2u) << c.name;
        EXPECT_EQ(flags[0], 0x8F) << c.name;
        EXPECT_EQ(flags[1], c.secondFlags) << c.name;

        // Read back: two lines, the second still in the first line's font.
        std::vector<SWFMovieData::CSymbol*> symbols{&fonts.font};
        auto* read = new CTextField(nullptr);
        TagDefineText2 back;
        back.SetRaw(33, out.GetLength(), out.GetRawTag(), out.GetHeaderLength());
        ASSERT_EQ(back.ParseInto(read, &symbols, 8), 1) << c.name;
        ASSERT_EQ(read->lines.size(), 2u) << c.name;
        ASSERT_EQ(read->lines[1]->runs.size(), 1u) << c.name;
        EXPECT_EQ(read->lines[1]->runs[0]->fontName, "Sans") << c.name;
        EXPECT_EQ(read->lines[1]->runs[0]->text, "AB") << c.name;
        EXPECT_EQ(read->lines[1]->runs[0]->red, c.secondRed) << c.name;
        read->definingTag = nullptr;
        delete read;
        FreeTagBuffer(out.GetRawTag());
    }
}

TEST(StaticTextWriter, ExtremeModelValuesStayInRange)
{
    // Texts edited in the program may hold any int: the layout must not overflow on
    // its running baseline, its advances or the advance width.
    struct Case {
        const char* name;
        int32_t yMin;
        int32_t letterSpacing;
        uint16_t leading;
    } cases[] = {
        {"baseline near the top of the range", INT32_MAX - 1000, 0, 0},
        {"leading past the top of the range", INT32_MAX - 70000, 0, 65535},
        {"huge letter spacing", 0, INT32_MAX, 0},
        {"huge negative letter spacing", 0, INT32_MIN, 0},
    };
    for (const Case& c : cases) {
        OneFont fonts;
        CTextField field(nullptr);
        field.bounds = SWFRect{0, 100000, c.yMin, INT32_MAX};
        for (int i = 0; i < 3; ++i) {
            TextLineRecord* line = LineOf(60000, 0x10);
            line->leading = c.leading;
            line->runs[0]->letterSpacing = c.letterSpacing;
            field.lines.push_back(line);
        }
        TagDefineText2 out;
        out.SetCharacterId(7);
        ASSERT_EQ(BuildStaticText(&out, kTagDefineText2, &field, &fonts, 2), 1) << c.name;
        ASSERT_NE(out.GetRawTag(), nullptr) << c.name;
        EXPECT_GE(RecordFlags(out).size(), 3u) << c.name;
        // Every character is still written.
        std::vector<SWFMovieData::CSymbol*> symbols{&fonts.font};
        auto* read = new CTextField(nullptr);
        TagDefineText2 back;
        back.SetRaw(33, out.GetLength(), out.GetRawTag(), out.GetHeaderLength());
        ASSERT_EQ(back.ParseInto(read, &symbols, 8), 1) << c.name;
        std::string all;
        for (const TextLineRecord* line : read->lines)
            for (const TextRunRecord* run : line->runs)
                all += run->text;
        EXPECT_EQ(all, "ABABAB") << c.name;
        read->definingTag = nullptr;
        delete read;
        FreeTagBuffer(out.GetRawTag());
    }
}

}  // namespace
