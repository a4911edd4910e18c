/*
 * Turns a font's code table into a text field that shows its glyphs in a roughly square block.
 * BuildFontPreviewField drives the chain: the codes become text in the program's code set, the
 * text is measured in a face fontconfig picks for the font's name, and the measurement becomes a
 * cell size in twips, which sets the field's bounds and letter spacing. CreatePreviewTextField
 * fills the field before LayoutPlainText splits it into lines and runs. Measuring works in pixels
 * and everything after it in twips, 20 to the pixel.
 */
#include "FontPreview.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Brimcast.h"
#include "ModelQueries.h"
#include "SWFTags.h"
#include "TextCodeSet.h"

namespace {

// The two flags belong to different flag bytes: the first is tested on the attached info tag, the
// second on the font tag itself, so they are not interchangeable.
enum FontFlag : uint8_t {
    kFontInfoWideCodes = 0x01,
    kFontWideCodes = 0x04,
};

// 30 points on a 96-dpi screen.
constexpr int kMeasurePixels = 40;
constexpr double kCellGrowth = 1.1;
constexpr int kTwipsPerPixel = 20;

// LayoutPlainText acts only on the second kind and switches it to the first, which is what keeps a
// field from being laid out twice.
enum TextKind : uint8_t {
    kLaidOut = 0,
    kPlainTextToLayOut = 1,
};

// These are in twips. Margin, indent, first-line offset and the writer's gutter add up to 40 + 200
// + 40 + 120 = 400, the least cell width FontPreviewCellsOf gives.
constexpr uint16_t kPreviewLeading = 40;
constexpr uint16_t kPreviewIndent = 200;
constexpr uint16_t kPreviewMargin = 40;
constexpr int32_t kFirstLineOffset = 40;
// The step the movie's text writer gives a glyph without an advance: one pixel.
constexpr int kNoAdvanceStep = 20;
// Where the writer starts a line of the field: margin, indent, first-line offset and its
// own gutter of 120 twips.
constexpr int kLineStart = kPreviewMargin + kPreviewIndent + kFirstLineOffset + 120;

// Where a code table lies: inside the raw tag, from an offset, for count codes.
struct CodeTable {
    // Points into the tag's own bytes, so the table is usable only while the tag lives; null means
    // there is no table.
    const unsigned char* data = nullptr;
    size_t available = 0;  // bytes of the tag from the table's start
    // The count the tag declares, which may be more than available holds; the readers take the
    // smaller of the two.
    int count = 0;
    bool wide = false;
};

CodeTable LocateCodeTable(const TagBase& tag, uint32_t start, int count, bool wide)
{
    CodeTable table;
    const int total = tag.GetTotalLength();
    // A start of 0 stands for no table. The total is tested for being positive before the cast,
    // since a negative one would turn into a huge unsigned limit.
    if (tag.GetRawTag() == nullptr || start == 0 || total <= 0 || start >= static_cast<uint32_t>(total))
        return table;
    table.data = tag.GetRawTag() + start;
    table.available = static_cast<size_t>(total) - start;
    table.count = count;
    table.wide = wide;
    return table;
}

// An attached info tag decides alone: if its table cannot be located, the font's own is not tried.
// GetFontGlyphCount chooses its tag the same way, so text and count come from one source.
CodeTable FindCodeTable(const CFontTagBase& font)
{
    if (const CFontInfTagBase* info = font.m_fontInfo)
        return LocateCodeTable(*info, info->m_codeTableStart, info->m_glyphCount,
                               (info->m_fontFlags & kFontInfoWideCodes) != 0);
    return LocateCodeTable(font, font.m_codeTableStart, font.m_glyphCount, (font.m_fontFlags & kFontWideCodes) != 0);
}

std::string WideCodesText(const CodeTable& table)
{
    // Only whole units inside the tag are read: a count of 10 with 15 bytes available gives 7
    // units. The count must be positive here, which GetFontGlyphText checks beforehand.
    const size_t units = std::min(static_cast<size_t>(table.count), table.available / 2);
    std::string utf16(reinterpret_cast<const char*>(table.data), units * 2);
    // The text ends at its first zero unit.
    for (size_t i = 0; i + 1 < utf16.size(); i += 2) {
        // Both bytes of an aligned unit must be zero. In 41 00 00 01 the two middle bytes are zero
        // but belong to different units, so the text goes on.
        if (utf16[i] == 0 && utf16[i + 1] == 0) {
            utf16.resize(i);
            break;
        }
    }
    return rwplat::ConvertText(utf16, "UTF-16LE", rwplat::LocaleCodeSet());
}

std::string ByteCodesText(const CodeTable& table)
{
    const size_t count = std::min(static_cast<size_t>(table.count), table.available);
    const auto* begin = reinterpret_cast<const char*>(table.data);
    // Ends at the first zero byte or at the clamped count. The bytes are returned unconverted, and
    // MeasureFontText later reads them in the program's code set.
    return std::string(begin, strnlen(begin, count));
}

// Code points of 8-bit text of the program's code set.
std::u32string DecodeText(const std::string& text)
{
    const std::string utf8 =
        rwplat::LocaleIsUtf8() ? text : rwplat::ConvertText(text, rwplat::LocaleCodeSet(), "UTF-8");
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the sequence length, and the mask below keeps its payload bits:
        // 0x1F, 0x0F or 0x07 for lengths 2, 3 or 4. For E2 82 AC the code grows from 2 to 0x82 to
        // 0x20AC. A stray continuation byte counts as a character of its own, so the loop always
        // advances.
        const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        // A sequence cut off by the end of the text yields the bits read so far.
        for (int k = 1; k < length && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(code);
        i += static_cast<size_t>(length);
    }
    return out;
}

// The file and face index fontconfig chooses for a family name.
bool MatchFontFile(const std::string& family, std::string& file, int& index)
{
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return false;
    // Without a family the pattern stays open and fontconfig's defaults choose the face.
    if (!family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Both substitutions must come before the match: they add the configured aliases and fill in
    // defaults that FcFontMatch relies on.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    bool found = false;
    FcChar8* path = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr) {
        // The path belongs to the match pattern, so it is copied before that pattern is destroyed.
        file = reinterpret_cast<const char*>(path);
        index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        found = true;
    }
    if (match != nullptr)
        FcPatternDestroy(match);
    return found;
}

struct Extent {
    int64_t width = 0;
    int64_t height = 0;
};

// The text's extent in pixels in a 30-point face of the family, as a screen shows it.
Extent MeasureTextExtent(const std::u32string& text, const std::string& family)
{
    // Without any usable face: half an em per character, one em of line height.
    Extent extent{static_cast<int64_t>(text.size()) * kMeasurePixels / 2, kMeasurePixels};
    std::string file;
    int index = 0;
    if (!MatchFontFile(family, file, index))
        return extent;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return extent;
    FT_Face face = nullptr;
    // If the face opens but refuses the size, the estimate set above stands; the face is still
    // released below.
    if (FT_New_Face(library, file.c_str(), index, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, kMeasurePixels) == 0) {
        int64_t advance = 0;
        for (char32_t code : text) {
            // A character that fails to load adds no width. Advances are simply summed, without
            // kerning.
            if (FT_Load_Char(face, code, FT_LOAD_DEFAULT) == 0)
                advance += face->glyph->advance.x;
        }
        // FreeType gives these in 64ths of a pixel, and adding 32 before the shift rounds to the
        // nearest pixel: 100 becomes 132 >> 6 = 2. The descender is normally negative, so
        // subtracting it adds the part below the baseline.
        extent.width = (advance + 32) >> 6;
        extent.height = (face->size->metrics.ascender - face->size->metrics.descender + 32) >> 6;
    }
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return extent;
}

}  // namespace

std::string GetFontGlyphText(const CFontTagBase* fontTag)
{
    if (fontTag == nullptr)
        return std::string();
    const CodeTable table = FindCodeTable(*fontTag);
    if (table.data == nullptr || table.count <= 0)
        return std::string();
    return table.wide ? WideCodesText(table) : ByteCodesText(table);
}

int GetFontGlyphCount(const CFontTagBase* fontTag)
{
    if (fontTag == nullptr)
        return 0;
    return fontTag->m_fontInfo != nullptr ? fontTag->m_fontInfo->m_glyphCount : fontTag->m_glyphCount;
}

// Returns an average cell in twips, grown by a tenth. A text 201 pixels wide with 8 glyphs gives
// 201 * 20 / 8 * 1.1 = 552.75, rounded up to 553; a height of 40 pixels gives 880. The divisor is
// the glyph count passed in, not the length of the text.
CellSize MeasureFontText(const std::string& text, int glyphCount, const std::string& fontName)
{
    const Extent extent = MeasureTextExtent(DecodeText(text), fontName);
    CellSize cell;
    cell.height = static_cast<int>(static_cast<double>(extent.height) * kTwipsPerPixel * kCellGrowth);
    // With no glyphs there is nothing to divide by, so the cell becomes a square of the line
    // height.
    if (glyphCount <= 0) {
        cell.width = cell.height;
        return cell;
    }
    cell.width = static_cast<int>(
        std::ceil(static_cast<double>(extent.width) * kTwipsPerPixel / glyphCount * kCellGrowth));
    return cell;
}

// The square root is rounded up and one more cell added, because a row holds a cell less than the
// block is wide: 100 glyphs give 11, 101 give 12, and 0 or less gives 1.
int FontPreviewCellsPerSide(int glyphCount)
{
    return static_cast<int>(std::ceil(std::sqrt(static_cast<double>(std::max(glyphCount, 0))))) + 1;
}

int CountTextCharacters(const std::string& text)
{
    int count = 0;
    const bool utf8 = rwplat::LocaleIsUtf8();
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (utf8) {
            // Counts the bytes that are not UTF-8 continuation bytes, so E2 82 AC is one
            // character.
            count += (byte & 0xC0) != 0x80;
        } else {
            ++count;
            // In other code sets a byte from 0x80 up is taken as the first of a pair, and its
            // partner is skipped.
            if (byte >= 0x80)
                ++i;
        }
    }
    return count;
}

// Returns -1 and changes nothing for a null field or one not waiting for layout, otherwise 1.
// Existing lines are deleted and rebuilt from initialText, so pointers to them held elsewhere
// become invalid.
int LayoutPlainText(SWFMovieData::CTextField* field)
{
    if (field == nullptr || field->textKind != kPlainTextToLayOut)
        return -1;
    field->textKind = kLaidOut;
    for (SWFMovieData::TextLineRecord* line : field->lines)
        delete line;
    field->lines.clear();
    const std::string& text = field->initialText;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        // Empty lines get no record: "A\n\nB" gives two lines, not three.
        if (end > begin) {
            auto* run = new SWFMovieData::TextRunRecord();
            run->fontName = field->fontFamily;
            run->fontStyle = field->fontStyle;
            // Red sits in the lowest byte: 0xFF112233 gives red 0x33, green 0x22, blue 0x11 and
            // alpha 0xFF.
            run->red = static_cast<uint8_t>(field->textColor);
            run->green = static_cast<uint8_t>(field->textColor >> 8);
            run->blue = static_cast<uint8_t>(field->textColor >> 16);
            run->alpha = static_cast<uint8_t>(field->textColor >> 24);
            run->height = field->fontHeight;
            run->text = text.substr(begin, end - begin);
            // The count stops at 65535 instead of wrapping in its 16-bit field; the run's text is
            // kept whole.
            run->characterCount = static_cast<uint16_t>(std::min(CountTextCharacters(run->text), 0xFFFF));
            auto* line = new SWFMovieData::TextLineRecord();
            line->indent = field->indent;
            line->alignment = field->align;
            line->leading = static_cast<uint16_t>(field->leading);
            line->runs.push_back(run);
            field->lines.push_back(line);
        }
        begin = end + 1;
    }
    return 1;
}

std::unique_ptr<SWFMovieData::CTextField> CreatePreviewTextField(const std::string& text, const std::string& fontName,
                                                                 int fontFlags, int height, const SWFRect& bounds)
{
    auto field = std::make_unique<SWFMovieData::CTextField>();
    field->fontFamily = fontName;
    field->fontStyle = static_cast<uint8_t>(fontFlags);
    field->bounds = bounds;
    field->initialText = text;
    field->textKind = kPlainTextToLayOut;
    field->fontHeight = static_cast<uint16_t>(std::clamp(height, 0, 0xFFFF));
    field->align = 0;
    field->leading = kPreviewLeading;
    field->indent = kPreviewIndent;
    field->leftMargin = kPreviewMargin;
    field->rightMargin = kPreviewMargin;
    // Must follow the assignments above, because layout copies font, height, indent, alignment and
    // leading into the new records.
    LayoutPlainText(field.get());
    // Text made only of line breaks is not empty yet gives no lines, so the list is tested before
    // its front is used.
    if (!text.empty() && !field->lines.empty())
        field->lines.front()->xStart = kFirstLineOffset;
    return field;
}

int FontPreviewFixedCell(int fontHeight)
{
    return fontHeight + kNoAdvanceStep;
}

FontPreviewCells FontPreviewCellsOf(CellSize measured, int widestStep)
{
    FontPreviewCells cells;
    cells.fontHeight = measured.height;
    // The writer steps a line down by the font height less 20 and then by the leading.
    cells.cell.height = measured.height - kNoAdvanceStep + kPreviewLeading;
    if (widestStep <= kNoAdvanceStep) {
        // No advances to step the glyphs by: a square cell of an em at the font height each.
        cells.cell.width = FontPreviewFixedCell(measured.height);
        // The spacing makes up the rest of the cell after the writer's own step of 20. A measured
        // height of 880 gives a cell 900 wide and a spacing of 880.
        cells.letterSpacing = cells.cell.width - kNoAdvanceStep;
    } else {
        // The average width alone could be less than the widest glyph needs, so the larger value
        // wins.
        cells.cell.width = std::max(measured.width, widestStep);
    }
    // A cell at least as wide as a line's start, so each row takes a cell less than the
    // block is wide.
    cells.cell.width = std::max(cells.cell.width, kLineStart);
    return cells;
}

std::unique_ptr<SWFMovieData::CTextField> BuildFontPreviewField(SWFMovieData::FontRecord& font)
{
    // A missing or differently typed tag gives null here, which leads to empty text and a glyph
    // count of 0.
    const auto* fontTag = dynamic_cast<const CFontTagBase*>(font.definingTag);
    const std::string text = GetFontGlyphText(fontTag);
    const std::string name = GetFontName(fontTag);
    const int glyphs = GetFontGlyphCount(fontTag);
    const CellSize measured = MeasureFontText(text, glyphs, name);
    const FontPreviewCells cells = FontPreviewCellsOf(measured, WidestGlyphStep(&font, measured.height));
    const int64_t perSide = FontPreviewCellsPerSide(glyphs);
    const auto side = [perSide](int size) {
        // The product is formed in 64 bits and capped, so a huge cell cannot overflow the 32-bit
        // bounds. With 100 glyphs and cells 553 wide, the side is 11 * 553 = 6083.
        return static_cast<int32_t>(std::min<int64_t>(perSide * size, INT32_MAX));
    };
    const SWFRect bounds{0, side(cells.cell.width), 0, side(cells.cell.height)};
    auto field = CreatePreviewTextField(text, name, font.style, cells.fontHeight, bounds);
    // Spacing is set last because the runs exist only once the field has been laid out.
    for (SWFMovieData::TextLineRecord* line : field->lines)
        for (SWFMovieData::TextRunRecord* run : line->runs)
            run->letterSpacing = cells.letterSpacing;
    return field;
}
