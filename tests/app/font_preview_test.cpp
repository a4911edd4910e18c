// The font preview field: the font's characters read from its code table (bounded by the
// tag), the cell measurement, the block size and the layout of plain text into lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "Brimcast.h"
#include "CharacterPreview.h"
#include "FontPreview.h"
#include "SwfBits.h"
#include "SwfFixture.h"
#include "TempFolder.h"
#include "SWFMovieData.h"
#include "SWFTags.h"

namespace {

using Raw = std::vector<unsigned char>;

// A raw tag of the code with a short header, whose code table starts right after it.
template <typename Tag>
std::unique_ptr<Tag> TagWithCodes(int code, Raw& raw, const Raw& codes, int glyphCount, uint8_t flags)
{
    // The header packs the tag code above a six-bit length, low byte first. Code 48 with three
    // bytes of codes gives 0x0C03, so 0x03 and then 0x0C, which is 48 >> 2. The codes must stay
    // below 63 bytes, because a length of 0x3F announces the long header form.
    raw = {static_cast<unsigned char>(((code << 6) | codes.size()) & 0xFF), static_cast<unsigned char>(code >> 2)};
    raw.insert(raw.end(), codes.begin(), codes.end());
    auto tag = std::make_unique<Tag>();
    // The bytes sit in the caller's raw and not in a local, so they outlast this function along
    // with the tag. The last argument is the size of the header in front of the body.
    tag->SetRaw(code, static_cast<int>(codes.size()), raw.data(), 2);
    // The start counts from the first header byte, so a table right after the header is at 2, and
    // 0 stands for a font without a code table.
    tag->m_codeTableStart = codes.empty() ? 0 : 2;
    tag->m_glyphCount = static_cast<uint16_t>(glyphCount);
    tag->m_fontFlags = flags;
    return tag;
}

Raw Utf16(const std::u16string& text)
{
    // Each unit goes in low byte first, the order SWF uses for numbers: U+20AC becomes 0xAC, 0x20.
    Raw bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<unsigned char>(unit));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return bytes;
}

// Bits of the DefineFont2 and DefineFont3 flags byte: codes of two bytes each, and the presence of
// ascent, descent and advances. DefineFontInfo marks wide codes with bit 0 instead.
constexpr uint8_t kWide = 0x04;
constexpr uint8_t kHasLayout = 0x80;

}  // namespace

TEST(FontGlyphText, ReadsTheCodeTableWithinTheTag)
{
    struct Case {
        const char* name;
        Raw codes;
        int glyphCount;
        uint8_t flags;
        std::string expected;
    };
    const Case cases[] = {
        {"byte codes", {'A', 'B', 'C'}, 3, 0, "ABC"},
        {"byte codes end at a zero", {'A', 0, 'C'}, 3, 0, "A"},
        {"wide codes", Utf16(u"A\u00E9\u20AC"), 3, kWide, "A\xC3\xA9\xE2\x82\xAC"},
        {"a lone surrogate is replaced", Utf16(u"x\xD800"), 2, kWide, "x\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"count past the tag's end", {'A', 'B', 'C'}, 40, 0, "ABC"},
        {"wide count past the tag's end", Raw{'A', 0, 'B', 0, 'C'}, 300, kWide, "AB"},
        {"no code table", {}, 5, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Raw raw;
        const auto font = TagWithCodes<TagDefineFont2>(48, raw, c.codes, c.glyphCount, c.flags);
        EXPECT_EQ(GetFontGlyphText(font.get()), c.expected);
        // The count stays the declared one even when the text stops early: 40 glyphs over three
        // byte codes give "ABC" and still 40.
        EXPECT_EQ(GetFontGlyphCount(font.get()), c.glyphCount);
    }
    EXPECT_EQ(GetFontGlyphText(nullptr), "");
    EXPECT_EQ(GetFontGlyphCount(nullptr), 0);

    // A bound font-information tag gives the codes, the count and the width flag (bit 0).
    Raw fontRaw;
    Raw infoRaw;
    const auto font = TagWithCodes<TagDefineFont>(10, fontRaw, {'x', 'y'}, 2, 0);
    const auto info = TagWithCodes<TagDefineFontInfo>(13, infoRaw, Utf16(u"\u00C0BC"), 3, 0x01);
    // The font's own two codes, x and y, must give way to the attached tag's three, so both the
    // text and the count show which source was read.
    font->AttachFontInfo(info.get());
    // The literal is split because a hex escape takes every hex digit that follows, and B and C
    // would otherwise become part of \x80.
    EXPECT_EQ(GetFontGlyphText(font.get()), "\xC3\x80" "BC");
    EXPECT_EQ(GetFontGlyphCount(font.get()), 3);
}

TEST(FontPreviewField, BlockOfCells)
{
    // Each expected count is the square root of the glyph count rounded up, plus one: 16 gives 4 +
    // 1, 17 gives 5 + 1, and 65535 gives 256 + 1. No glyphs still leave one cell, so a division by
    // the count stays possible.
    const std::pair<int, int> cases[] = {{10, 5}, {16, 5}, {17, 6}, {1, 2}, {0, 1}, {65535, 257}};
    for (const auto& [glyphs, cells] : cases)
        EXPECT_EQ(FontPreviewCellsPerSide(glyphs), cells) << glyphs;
}

TEST(FontPreviewField, CellsFollowTheMeasuredText)
{
    const CellSize four = MeasureFontText("WWWW", 4, "DejaVu Sans");
    const CellSize eight = MeasureFontText("WWWWWWWW", 8, "DejaVu Sans");
    const CellSize narrow = MeasureFontText("iiii", 4, "DejaVu Sans");
    EXPECT_GT(four.width, 0);
    EXPECT_GT(four.height, 0);
    // Twice the glyphs over twice the text must give the same cell, but dividing the total width
    // may round differently, hence the tolerance of one.
    EXPECT_NEAR(four.width, eight.width, 1) << "the width is per glyph";
    EXPECT_EQ(four.height, eight.height);
    EXPECT_LT(narrow.width, four.width);
    // A line of 30 points is some 40 pixels high: about 880 twips with the growth.
    EXPECT_GT(four.height, 700);
    EXPECT_LT(four.height, 1300);

    // No glyphs: a square cell of the line height, not a division by zero.
    const CellSize none = MeasureFontText("", 0, "DejaVu Sans");
    EXPECT_EQ(none.width, none.height);
    EXPECT_GT(none.height, 0);
}

TEST(FontPreviewField, PlainTextLaysOutIntoOneLinePerNonEmptyLine)
{
    // The rectangle lists both x limits before the y limits, so 5000 is xMax.
    const SWFRect bounds{0, 5000, 0, 4000};
    auto field = CreatePreviewTextField("\nA\n\nB\n", "Serif", 0x05, 600, bounds);
    EXPECT_EQ(field->textKind, 0) << "laid out";
    EXPECT_EQ(field->initialText, "\nA\n\nB\n");
    EXPECT_EQ(field->fontFamily, "Serif");
    EXPECT_EQ(field->fontHeight, 600);
    EXPECT_EQ(field->bounds.xMax, 5000);
    EXPECT_EQ(field->leftMargin, 40);
    EXPECT_EQ(field->rightMargin, 40);
    // Splitting at the line breaks gives five pieces, three of them empty; just A and B become
    // lines.
    ASSERT_EQ(field->lines.size(), 2u);
    const char* texts[] = {"A", "B"};
    for (size_t i = 0; i < 2; ++i) {
        const SWFMovieData::TextLineRecord* line = field->lines[i];
        EXPECT_EQ(line->indent, 200);
        EXPECT_EQ(line->leading, 40);
        EXPECT_EQ(line->alignment, 0);
        // The left margin of 40 goes to the first line that is kept, not the first line of the
        // text: A follows an empty line and still starts at 40, while B starts at 0.
        EXPECT_EQ(line->xStart, i == 0 ? 40 : 0);
        ASSERT_EQ(line->runs.size(), 1u);
        const SWFMovieData::TextRunRecord* run = line->runs[0];
        EXPECT_EQ(run->text, texts[i]);
        EXPECT_EQ(run->characterCount, 1);
        EXPECT_EQ(run->fontName, "Serif");
        EXPECT_EQ(run->fontStyle, 0x05);
        EXPECT_EQ(run->height, 600);
        EXPECT_EQ(run->alpha, 255);
        EXPECT_EQ(run->red + run->green + run->blue, 0) << "opaque black";
    }
    // Creating the field has already run the layout and left textKind at 0, so a second run is
    // refused instead of adding the lines again.
    EXPECT_EQ(LayoutPlainText(field.get()), -1) << "only plain text waiting for layout";
    EXPECT_EQ(LayoutPlainText(nullptr), -1);

    // Two characters of two bytes each.
    auto wide = CreatePreviewTextField("\xC3\xA9\xC3\xA0", "Serif", 0, 600, bounds);
    ASSERT_EQ(wide->lines.size(), 1u);
    EXPECT_EQ(wide->lines[0]->runs[0]->characterCount, 2);

    auto empty = CreatePreviewTextField("", "Serif", 0, 600, bounds);
    EXPECT_TRUE(empty->lines.empty());
}

TEST(FontPreviewField, FontsWithoutGlyphsOrTagsGiveAField)
{
    // A font without glyphs gives one empty square cell.
    Raw emptyRaw;
    auto emptyTag = TagWithCodes<TagDefineFont2>(48, emptyRaw, {}, 0, 0);
    // release() gives the tag up without deleting it, so the record's pointer stays valid.
    // emptyRaw is declared before the record and therefore outlives it.
    SWFMovieData::FontRecord empty(emptyTag.release());
    const auto emptyField = BuildFontPreviewField(empty);
    EXPECT_GT(emptyField->bounds.xMax, 0);
    EXPECT_EQ(emptyField->bounds.xMax, emptyField->bounds.yMax);
    EXPECT_TRUE(emptyField->lines.empty());
    SWFMovieData::FontRecord tagless;
    EXPECT_NE(BuildFontPreviewField(tagless), nullptr);
}

namespace {

using apptest::BitReader;
using apptest::BitWriter;
using fx::Put16;
using fx::operator+;

// A glyph: a box of w by h units of the font's em standing on the baseline.
Raw BoxGlyph(int w, int h)
{
    // The glyph takes 22 bits for the style widths and the move, four edges of 24 bits and 6 bits
    // for the end: 124 bits, padded to 16 bytes.
    BitWriter bits;
    bits.Put(1, 4).Put(0, 4);                 // one fill bit, no line bits
    bits.Put(0b000011, 6).Put(1, 5).Put(0, 1).Put(0, 1).Put(1, 1);   // move to (0, 0), fill 1
    const auto edge = [&bits](bool vertical, int delta) {
        // A straight edge along one axis: the edge and straight bits, the field width stored less
        // two (14 means 16 bits), a zero for not diagonal, the axis and the signed delta. Sixteen
        // bits limit a side to 32767 units, enough for the 24000 used below.
        bits.Put(1, 1).Put(1, 1).Put(14, 4).Put(0, 1).Put(vertical ? 1 : 0, 1).Put(delta, 16);
    };
    edge(false, w);
    // The y axis points down, so a negative delta draws upwards from the baseline. The four edges
    // run right, up, left and down and close the box at its starting point.
    edge(true, -h);
    edge(false, -w);
    edge(true, h);
    bits.Put(0, 6).Align();
    return bits.Done();
}

struct FontFixture {
    const char* what;
    int code;         // 10 (with a DefineFontInfo), 48 or 75
    int glyphs;
    int width, height;   // of every glyph, in units of the font's em
    int advance;         // of every glyph, in the tag's units; 0: no layout data
};

int EmOf(const FontFixture& font)
{
    // DefineFont3 divides the em 20 times finer, so a width of 24000 there is about 1.17 ems,
    // whereas 2000 in a DefineFont2 is almost two.
    return font.code == 75 ? 20480 : 1024;
}

// The font's tags under id: glyphs coded 'A', 'B', ... and the family "Box" and the id.
Raw FontTags(const FontFixture& font, int id)
{
    const Raw glyph = BoxGlyph(font.width, font.height);
    const std::string name = "Box" + std::to_string(id);
    Raw body;
    Put16(body, static_cast<uint32_t>(id));
    const int count = font.glyphs;
    // Offsets count from the start of the offset table, so the first equals the table's own size.
    // DefineFont has one per glyph; the later tags add a last one that leads to the code table.
    // Ten glyphs of 16 bytes give 20, 36 and so on in DefineFont, but 22, 38 up to 182 in
    // DefineFont2.
    const auto offsets = [&](int tableBytes) {
        for (int i = 0; i <= count; ++i)
            if (i < count || font.code != 10)
                Put16(body, static_cast<uint32_t>(tableBytes + i * static_cast<int>(glyph.size())));
    };
    if (font.code == 10) {
        offsets(count * 2);
    } else {
        // The wide offsets bit stays clear, which is why the offsets are written with 16 bits. The
        // zero after the flags is the language code.
        body.push_back(static_cast<unsigned char>(0x04 | (font.advance != 0 ? kHasLayout : 0)));
        body.push_back(0);
        body.push_back(static_cast<unsigned char>(name.size()));
        body.insert(body.end(), name.begin(), name.end());
        Put16(body, static_cast<uint32_t>(count));
        offsets(count * 2 + 2);
    }
    for (int i = 0; i < count; ++i)
        body.insert(body.end(), glyph.begin(), glyph.end());
    Raw codes;
    for (int i = 0; i < count; ++i)
        Put16(codes, static_cast<uint32_t>('A' + i));
    // DefineFont holds shapes alone, so its name and codes travel in a DefineFontInfo that refers
    // to the font by the same id.
    if (font.code == 10) {
        Raw info;
        Put16(info, static_cast<uint32_t>(id));
        info.push_back(static_cast<unsigned char>(name.size()));
        info.insert(info.end(), name.begin(), name.end());
        info.push_back(0x01);   // wide codes
        return fx::Tag(10, body) + fx::Tag(13, info + codes);
    }
    body.insert(body.end(), codes.begin(), codes.end());
    if (font.advance != 0) {
        // Ascent and descent are three quarters and one quarter of the em, 768 and 256 for
        // DefineFont2, followed by no leading. Each advance is a signed 16-bit number, so it must
        // stay below 32768.
        Put16(body, static_cast<uint32_t>(EmOf(font) * 3 / 4));
        Put16(body, static_cast<uint32_t>(EmOf(font) / 4));
        Put16(body, 0);
        for (int i = 0; i < count; ++i)
            Put16(body, static_cast<uint32_t>(font.advance));
        // A rectangle with fields of no width is five zero bits padded to a byte, hence one zero
        // byte per glyph.
        body.insert(body.end(), static_cast<size_t>(count), 0);   // empty bounds
        Put16(body, 0);                                          // no kerning
    }
    return fx::Tag(font.code, body);
}

struct PlacedGlyph {
    int64_t x = 0;
    int64_t y = 0;   // the baseline
    int height = 0;  // the font height
};

void SkipRect(BitReader& in)
{
    const int bits = static_cast<int>(in.Bits(5));
    in.Bits(4 * bits);
}

// Where the glyphs of the first static text of an uncompressed movie stand, in the text's
// coordinates moved by its matrix.
std::vector<PlacedGlyph> GlyphsOfFirstText(const Raw& movie)
{
    std::vector<PlacedGlyph> glyphs;
    if (movie.size() < 9 || movie[0] != 'F')
        return glyphs;
    BitReader header(movie.data() + 8, movie.size() - 8);
    SkipRect(header);
    // Frame rate and frame count take two bytes each; the first tag follows them.
    header.Skip(4);
    size_t at = 8 + header.Position();
    while (at + 2 <= movie.size()) {
        BitReader tag(movie.data() + at, movie.size() - at);
        const uint32_t codeAndLength = tag.U16();
        uint32_t length = codeAndLength & 0x3F;
        if (length == 0x3F)
            length = tag.U32();
        const uint32_t code = codeAndLength >> 6;
        const size_t body = at + tag.Position();
        if (code == 0 || body + length > movie.size())
            break;
        if (code != 11 && code != 33) {
            at = body + length;
            continue;
        }
        BitReader in(movie.data() + body, length);
        in.U16();
        SkipRect(in);
        in.Align();
        // The matrix may hold a scale pair and a rotation pair before its translation. Both are
        // read past and not applied, so the positions hold for a text whose matrix only moves it.
        if (in.Bits(1) != 0)
            in.Bits(2 * static_cast<int>(in.Bits(5)));
        if (in.Bits(1) != 0)
            in.Bits(2 * static_cast<int>(in.Bits(5)));
        const int translateBits = static_cast<int>(in.Bits(5));
        const int64_t tx = in.Signed(translateBits);
        const int64_t ty = in.Signed(translateBits);
        const int glyphBits = static_cast<int>(in.U8());
        const int advanceBits = static_cast<int>(in.U8());
        // Position and height carry over from one text record to the next, and a record replaces
        // just the values its flags announce.
        int64_t x = 0;
        int64_t y = 0;
        int height = 0;
        while (!in.AtEnd()) {
            const uint32_t flags = in.U8();
            if (flags == 0)
                break;
            if (flags & 0x08)
                in.U16();
            if (flags & 0x04)
                in.Skip(code == 33 ? 4 : 3);
            if (flags & 0x01)
                x = in.S16();
            if (flags & 0x02)
                y = in.S16();
            // The height shares its flag with the font id but is stored after the colour and both
            // offsets, so it cannot be read together with the id.
            if (flags & 0x08)
                height = static_cast<int>(in.U16());
            const uint32_t count = in.U8();
            for (uint32_t i = 0; i < count; ++i) {
                in.Bits(glyphBits);
                glyphs.push_back({x + tx, y + ty, height});
                // The advance is added after the glyph is stored, so each glyph gets its own
                // starting point and the sum serves the next one.
                x += in.Signed(advanceBits);
            }
        }
        break;
    }
    return glyphs;
}

}  // namespace

// The preview of every kind of font, with and without layout data, as the movie writer
// lays it out: every glyph inside the stage, room below the last row for descenders, and
// the glyphs of a row side by side, each past the one before.
TEST(FontPreviewField, WrittenGlyphsStandSideBySideInsideTheStage)
{
    const FontFixture fonts[] = {
        {"DefineFont with its info, no advances", 10, 10, 600, 700, 0},
        {"DefineFont2 without layout, glyphs two ems wide", 48, 30, 2000, 700, 0},
        {"DefineFont2 with layout", 48, 10, 1400, 700, 1500},
        {"DefineFont3 without layout", 75, 30, 24000, 14000, 0},
        {"DefineFont3 with layout", 75, 10, 24000, 14000, 26000},
        {"DefineFont2 of many narrow glyphs", 48, 60, 100, 700, 120},
    };
    Raw tags;
    for (size_t i = 0; i < std::size(fonts); ++i)
        tags = tags + FontTags(fonts[i], static_cast<int>(i) + 1);
    const fx::TempFile source(fx::Movie('F', 8, tags + fx::ShowFrame() + fx::End()));
    SWFMovieData::CMovie* movie = nullptr;
    ASSERT_EQ(ParseSWF(&movie, source.path(), nullptr, 1), 1);
    const std::unique_ptr<SWFMovieData::CMovie, void (*)(SWFMovieData::CMovie*)> owner(movie, DeleteMovie);
    apptest::TempFolder folder;
    for (size_t i = 0; i < std::size(fonts); ++i) {
        const FontFixture& font = fonts[i];
        SCOPED_TRACE(font.what);
        CShowMovieContext preview;
        preview.path = folder / (std::to_string(i) + ".swf");
        ASSERT_TRUE(BuildCharacterPreview(static_cast<int>(i) + 1, movie, nullptr, preview));
        // The field: every character of the font, in its font and style.
        auto* record = dynamic_cast<SWFMovieData::FontRecord*>(movie->property->symbols[i]);
        ASSERT_NE(record, nullptr);
        // The style is changed only after the preview is written, so it affects just the field
        // built from the record here.
        record->style = 0x02;
        const auto field = BuildFontPreviewField(*record);
        EXPECT_EQ(field->initialText, std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~")
                                          .substr(0, static_cast<size_t>(font.glyphs)));
        EXPECT_EQ(field->fontFamily, "Box" + std::to_string(i + 1));
        EXPECT_EQ(field->fontStyle, 0x02);
        EXPECT_EQ(field->bounds.xMax, preview.width);
        EXPECT_EQ(field->bounds.yMax, preview.height);
        // Letter spacing is expected for DefineFont alone; DefineFont2 and DefineFont3 must have
        // none even when they carry no layout data.
        const int spacing = font.code == 10 ? FontPreviewFixedCell(field->fontHeight) - 20 : 0;
        EXPECT_EQ(field->lines[0]->runs[0]->letterSpacing, spacing) << "square cells only without advances";

        std::vector<PlacedGlyph> glyphs = GlyphsOfFirstText(apptest::ReadFile(preview.path));
        ASSERT_EQ(glyphs.size(), static_cast<size_t>(font.glyphs));
        // Ordering by baseline and then by x makes neighbours in a row adjacent in the list,
        // whatever order the writer stored them in.
        std::sort(glyphs.begin(), glyphs.end(),
                  [](const PlacedGlyph& a, const PlacedGlyph& b) { return std::tie(a.y, a.x) < std::tie(b.y, b.x); });
        for (size_t g = 0; g < glyphs.size(); ++g) {
            SCOPED_TRACE(g);
            const PlacedGlyph& glyph = glyphs[g];
            // Ink sizes scale from em units to the font height: at a height of 600, a width of
            // 2000 in an em of 1024 covers 1171 units.
            const int64_t inkWidth = static_cast<int64_t>(font.width) * glyph.height / EmOf(font);
            const int64_t inkHeight = static_cast<int64_t>(font.height) * glyph.height / EmOf(font);
            EXPECT_GE(glyph.x, 0);
            EXPECT_LE(glyph.x + inkWidth, preview.width);
            EXPECT_GE(glyph.y - inkHeight, 0);
            EXPECT_LE(glyph.y + glyph.height / 4, preview.height) << "a descender's room below the baseline";
            if (g + 1 < glyphs.size() && glyphs[g + 1].y == glyph.y) {
                EXPECT_GE(glyphs[g + 1].x, glyph.x + inkWidth) << "the next glyph of the row stands past this one";
            }
        }
    }
}
