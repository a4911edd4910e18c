// The font codecs: the DefineFont2/DefineFont3 and DefineFontInfo/DefineFontInfo2 bodies
// as typed records with their readers and writers, the glyph SHAPE reader and writer, and
// the conversion of stored character codes to UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "SWFMovieData.h"
#include "SWFTypes.h"

// Flags byte of DefineFont2 and DefineFont3.
enum FontFlag : uint8_t {
    kFontBold = 0x01,
    kFontItalic = 0x02,
    kFontWideCodes = 0x04,
    kFontWideOffsets = 0x08,
    kFontAnsi = 0x10,
    kFontSmallText = 0x20,
    kFontShiftJis = 0x40,
    kFontHasLayout = 0x80,
};

// Flags byte of DefineFontInfo and DefineFontInfo2.
enum FontInfoFlag : uint8_t {
    kFontInfoWideCodes = 0x01,
    kFontInfoBold = 0x02,
    kFontInfoItalic = 0x04,
    kFontInfoAnsi = 0x08,
    kFontInfoShiftJis = 0x10,
    kFontInfoSmallText = 0x20,
};

struct FontKerning {
    uint16_t code1 = 0;
    uint16_t code2 = 0;
    int16_t adjustment = 0;
    bool operator==(const FontKerning&) const = default;
};

// A DefineFont2/DefineFont3 body. The reader fills the table positions (offsets into the
// body); the writer fills them for what it wrote.
struct FontBody {
    uint16_t characterId = 0;
    uint8_t flags = 0;
    uint8_t language = 0;
    std::string name;                          // the name bytes as stored
    uint16_t glyphCount = 0;                   // as stored; the writer stores glyphs.size()
    std::vector<std::vector<uint8_t>> glyphs;  // one SHAPE per glyph the offset table holds
    std::vector<uint16_t> codes;               // the code table as stored (narrow codes widened)
    int16_t ascent = 0;                        // this and the rest with HasLayout only
    int16_t descent = 0;
    int16_t leading = 0;
    std::vector<int16_t> advances;
    std::vector<SWFRect> bounds;
    std::vector<FontKerning> kerning;

    uint32_t offsetTable = 0;
    uint32_t glyphData = 0;
    uint32_t glyphDataLength = 0;
    uint32_t codeTable = 0;      // 0 without codes
    uint32_t advanceTable = 0;   // 0 without a layout

    bool operator==(const FontBody&) const;
};

// Whether ReadFontBody copies each glyph's SHAPE bytes, or only counts the glyphs (the
// glyphs are then empty, one per offset-table entry) for readers that take the glyphs from
// the tag later.
enum class GlyphBytes { Copy, CountOnly };

// Reads within the body: counts never run past it, missing bytes read as zeros.
FontBody ReadFontBody(const uint8_t* body, size_t length, GlyphBytes glyphBytes = GlyphBytes::Copy);
// Offsets are 32-bit when the flags ask for it or when 16 bits cannot hold them; codes
// are 16-bit when the flags ask for it. The record is updated to what was written (flags,
// glyph count, table positions).
std::vector<uint8_t> WriteFontBody(FontBody& record);

// A DefineFontInfo (info2 false) or DefineFontInfo2 body.
struct FontInfoBody {
    uint16_t fontId = 0;
    std::string name;               // the name bytes as stored
    uint8_t flags = 0;
    uint8_t language = 0;           // DefineFontInfo2 only
    std::vector<uint16_t> codes;    // narrow codes widened
    uint32_t codeTable = 0;         // where the codes start in the body

    bool operator==(const FontInfoBody&) const = default;
};

// DefineFontInfo2 codes are always read as whole UI16 values.
FontInfoBody ReadFontInfoBody(const uint8_t* body, size_t length, bool info2);
std::vector<uint8_t> WriteFontInfoBody(const FontInfoBody& record, bool info2);

// A font name as text in the locale's code set: UTF-8 from version 6 on, the legacy code
// page below; the name ends at its first NUL.
std::string DecodeFontName(const std::string& stored, int version);

// Stored codes to UTF-16. From version 6 on the values are UTF-16 already; below, each
// code is a character of the legacy code page (a wide code its high byte first when it is
// not 0), converted one by one: the count stays, and a code that does not convert to one
// UTF-16 unit keeps its stored value.
std::vector<uint16_t> DecodeFontCodes(const std::vector<uint16_t>& stored, bool wide, int version);

// One glyph SHAPE read into a shape: its outline (absolute points), the style sets its
// style changes select and the styles of any NewStyles record (read for the shape
// version). An invalid record ends the glyph with what was read before. Answers false then.
bool ReadGlyphShape(const uint8_t* data, size_t length, SWFMovieData::CShape* glyph, int shapeVersion = 1);
// A glyph outline as a SHAPE filled with fill style 1: one fill bit, no line bits, every
// move-to (or point with a style set) a move record, control points with their anchors as
// curves, the rest as straight edges. Relative points are taken from the current point;
// deltas too wide for an edge record are split over several edges.
std::vector<uint8_t> WriteGlyphShape(const std::vector<SWFMovieData::OutlinePoint>& outline);

// The bounds rectangle the font writer gives every glyph.
SWFRect FixedGlyphBounds();
