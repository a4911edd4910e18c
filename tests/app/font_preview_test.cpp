// The font preview field: the font's characters read from its code table (bounded by the
// tag), the cell measurement, the block size and the layout of plain text into lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FontPreview.h"
#include "SWFMovieData.h"
#include "SWFTags.h"

namespace {

using Raw = std::vector<unsigned char>;

// A raw tag of the code with a short header, whose code table starts right after it.
template <typename Tag>
std::unique_ptr<Tag> TagWithCodes(int code, Raw& raw, const Raw& codes, int glyphCount, uint8_t flags)
{
    raw = {static_cast<unsigned char>(((code << 6) | codes.size()) & 0xFF), static_cast<unsigned char>(code >> 2)};
    raw.insert(raw.end(), codes.begin(), codes.end());
    auto tag = std::make_unique<Tag>();
    tag->SetRaw(code, static_cast<int>(codes.size()), raw.data(), 2);
    tag->m_codeTableStart = codes.empty() ? 0 : 2;
    tag->m_glyphCount = static_cast<uint16_t>(glyphCount);
    tag->m_fontFlags = flags;
    return tag;
}

Raw Utf16(const std::u16string& text)
{
    Raw bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<unsigned char>(unit));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return bytes;
}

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
        EXPECT_EQ(GetFontGlyphCount(font.get()), c.glyphCount);
    }
    EXPECT_EQ(GetFontGlyphText(nullptr), "");
    EXPECT_EQ(GetFontGlyphCount(nullptr), 0);

    // A bound font-information tag gives the codes, the count and the width flag (bit 0).
    Raw fontRaw;
    Raw infoRaw;
    const auto font = TagWithCodes<TagDefineFont>(10, fontRaw, {'x', 'y'}, 2, 0);
    const auto info = TagWithCodes<TagDefineFontInfo>(13, infoRaw, Utf16(u"\u00C0BC"), 3, 0x01);
    font->AttachFontInfo(info.get());
    EXPECT_EQ(GetFontGlyphText(font.get()), "\xC3\x80" "BC");
    EXPECT_EQ(GetFontGlyphCount(font.get()), 3);
}

TEST(FontPreviewField, BlockOfCells)
{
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
    const SWFRect bounds{0, 5000, 0, 4000};
    auto field = CreatePreviewTextField("\nA\n\nB\n", "Serif", 0x05, 600, bounds);
    EXPECT_EQ(field->textKind, 0) << "laid out";
    EXPECT_EQ(field->initialText, "\nA\n\nB\n");
    EXPECT_EQ(field->fontFamily, "Serif");
    EXPECT_EQ(field->fontHeight, 600);
    EXPECT_EQ(field->bounds.xMax, 5000);
    EXPECT_EQ(field->leftMargin, 40);
    EXPECT_EQ(field->rightMargin, 40);
    ASSERT_EQ(field->lines.size(), 2u);
    const char* texts[] = {"A", "B"};
    for (size_t i = 0; i < 2; ++i) {
        const SWFMovieData::TextLineRecord* line = field->lines[i];
        EXPECT_EQ(line->indent, 200);
        EXPECT_EQ(line->leading, 40);
        EXPECT_EQ(line->alignment, 0);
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
    EXPECT_EQ(LayoutPlainText(field.get()), -1) << "only plain text waiting for layout";
    EXPECT_EQ(LayoutPlainText(nullptr), -1);

    // Two characters of two bytes each.
    auto wide = CreatePreviewTextField("\xC3\xA9\xC3\xA0", "Serif", 0, 600, bounds);
    ASSERT_EQ(wide->lines.size(), 1u);
    EXPECT_EQ(wide->lines[0]->runs[0]->characterCount, 2);

    auto empty = CreatePreviewTextField("", "Serif", 0, 600, bounds);
    EXPECT_TRUE(empty->lines.empty());
}

TEST(FontPreviewField, WholeFieldOfAFont)
{
    Raw raw;
    const auto font =
        TagWithCodes<TagDefineFont2>(48, raw, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}, 10, kHasLayout);
    font->m_fontName = "DejaVu Sans";
    const auto field = BuildFontPreviewField(font.get(), 0x02);
    const CellSize cell = MeasureFontText("abcdefghij", 10, "DejaVu Sans");
    EXPECT_EQ(field->bounds.xMin, 0);
    EXPECT_EQ(field->bounds.yMin, 0);
    EXPECT_EQ(field->bounds.xMax, 5 * cell.width);
    EXPECT_EQ(field->bounds.yMax, 5 * cell.height);
    EXPECT_EQ(field->fontHeight, cell.height);
    EXPECT_EQ(field->initialText, "abcdefghij");
    EXPECT_EQ(field->fontStyle, 0x02);
    EXPECT_EQ(field->lines[0]->runs[0]->letterSpacing, 0) << "a font with layout steps by its advances";

    // A font without glyphs gives one empty square cell.
    Raw emptyRaw;
    const auto empty = TagWithCodes<TagDefineFont2>(48, emptyRaw, {}, 0, 0);
    const auto emptyField = BuildFontPreviewField(empty.get(), 0);
    EXPECT_GT(emptyField->bounds.xMax, 0);
    EXPECT_EQ(emptyField->bounds.xMax, emptyField->bounds.yMax);
    EXPECT_TRUE(emptyField->lines.empty());
    EXPECT_NE(BuildFontPreviewField(nullptr, 0), nullptr);
}

// A font without layout data has no advances: its glyphs would all stand at the line's
// start. Each one steps by a square cell at least an em wide, rows of them fill the field.
TEST(FontPreviewField, GlyphsOfAFontWithoutLayoutStandInACellEach)
{
    for (const int glyphs : {3, 10, 30}) {
        SCOPED_TRACE(glyphs);
        Raw raw;
        Raw codes;
        for (int i = 0; i < glyphs; ++i)
            codes.push_back(static_cast<unsigned char>('A' + i));
        const auto font = TagWithCodes<TagDefineFont3>(75, raw, codes, glyphs, 0);
        font->m_fontName = "DejaVu Sans";
        const auto field = BuildFontPreviewField(font.get(), 0);
        ASSERT_EQ(field->lines.size(), 1u);
        const SWFMovieData::TextRunRecord* run = field->lines[0]->runs[0];
        const int cell = FontPreviewFixedCell(run->height);
        // The writer steps a glyph without an advance by 20 twips, plus the spacing.
        const int step = 20 + run->letterSpacing;
        EXPECT_GE(step, run->height) << "an em box at the font height fits into the step";
        EXPECT_EQ(step, cell);
        const int k = FontPreviewCellsPerSide(glyphs);
        EXPECT_EQ(field->bounds.xMax, k * cell);
        EXPECT_EQ(field->bounds.yMax, k * cell);
        // Rows of k - 1 glyphs after the line's start (margin, indent, offset, gutter:
        // 400 twips) fit across, and the rows they make fit down.
        EXPECT_LE(400 + (k - 1) * step, field->bounds.xMax);
        EXPECT_LE((glyphs + k - 2) / (k - 1), k - 1);
    }
}
