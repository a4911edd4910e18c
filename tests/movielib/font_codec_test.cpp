// Font codecs: the DefineFont2/3 and font-info bodies, glyph SHAPEs, code conversion,
// fonts built from installed faces, and font tags read through a whole movie.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Brimcast.h"
#include "SWFMovieData.h"
#include "SWFTags.h"
#include "SwfFixture.h"
#include "TextCodeSet.h"
#include "media/fonts/FontFace.h"
#include "swf/codecs/FontCodec.h"
#include "swf/io/BitStream.h"

namespace {

using fx::Bytes;
using fx::operator+;
using SWFMovieData::CShape;
using SWFMovieData::FontRecord;
using SWFMovieData::OutlinePoint;

// A tag object over a copy of its raw bytes.
template <typename T>
struct RawTag {
    Bytes raw;
    T tag;
    RawTag(int code, const Bytes& body) : raw(fx::Tag(code, body, true))
    {
        tag.SetRaw(code, static_cast<int>(body.size()), raw.data(), static_cast<int>(raw.size() - body.size()));
    }
};

OutlinePoint Pt(int32_t x, int32_t y, uint8_t flags = 0)
{
    OutlinePoint p;
    p.x = x;
    p.y = y;
    p.flags = flags;
    return p;
}

// Gives the positions without the flags, so a failed comparison prints plain number pairs and the
// flags are checked apart from them.
std::vector<std::pair<int, int>> Coordinates(const std::vector<OutlinePoint>& outline)
{
    std::vector<std::pair<int, int>> out;
    for (const auto& p : outline)
        out.emplace_back(p.x, p.y);
    return out;
}

std::vector<int> Flags(const std::vector<OutlinePoint>& outline)
{
    std::vector<int> out;
    for (const auto& p : outline)
        out.push_back(p.flags);
    return out;
}

// A glyph: move to (0, 0), a line to (10, 0), end. One fill bit, no line bits.
const Bytes kSmallGlyph = {0x10, 0x0A, 0x08, 0x83, 0x31, 0x40, 0x00};

// ---- body records ------------------------------------------------------------------

struct FontBodyRow {
    const char* what;
    // The expected record includes the positions WriteFontBody fills in, such as offsetTable and
    // codeTable, as well as the font's own values.
    FontBody record;
    Bytes bytes;
};

std::vector<FontBodyRow> FontBodyRows()
{
    std::vector<FontBodyRow> rows;
    {
        FontBody r;
        r.characterId = 7;
        r.flags = kFontBold;
        r.language = 1;
        r.name = "Ab";
        r.glyphCount = 2;
        r.glyphs = {{0xAA, 0xBB}, {0xCC}};
        r.codes = {'a', 'b'};
        // The header takes 2 bytes for the id, 1 for flags, 1 for language, 1 + 2 for the name and
        // 2 for the count, which is 9. Two glyph offsets and the code table offset as UI16 end at
        // 15. Stored offsets count from the table's start: 6 gives 15 for the first glyph and 9
        // gives 18 for the codes.
        r.offsetTable = 9;
        r.glyphData = 15;
        r.glyphDataLength = 3;
        r.codeTable = 18;
        rows.push_back({"narrow offsets and codes, no layout", r,
                        {0x07, 0x00, 0x01, 0x01, 0x02, 'A', 'b', 0x02, 0x00, 0x06, 0x00, 0x08, 0x00, 0x09, 0x00,
                         0xAA, 0xBB, 0xCC, 'a', 'b'}});
    }
    {
        FontBody r;
        r.characterId = 1;
        r.flags = kFontHasLayout | kFontWideCodes | kFontWideOffsets;
        r.name = "";
        r.glyphCount = 1;
        r.glyphs = {{0x11}};
        r.codes = {0x3042};
        r.ascent = 900;
        r.descent = 124;
        r.leading = -2;
        r.advances = {512};
        r.bounds = {FixedGlyphBounds()};
        r.kerning = {{0x3042, 0x41, -30}};
        // An empty name puts the offset table at 7, and two UI32 entries end at 15. One glyph byte
        // puts the codes at 16; the 2-byte code and 6 bytes of ascent, descent and leading bring
        // the advances to 24.
        r.offsetTable = 7;
        r.glyphData = 15;
        r.glyphDataLength = 1;
        r.codeTable = 16;
        r.advanceTable = 24;
        rows.push_back({"wide offsets and codes with a layout and kerning", r,
                        Bytes{0x01, 0x00, 0x8C, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00,
                              0x11, 0x42, 0x30, 0x84, 0x03, 0x7C, 0x00, 0xFE, 0xFF, 0x00, 0x02,
                              // RECT 10, 100, 20, 200 in 9-bit fields
                              0x48, 0x28, 0xC8, 0x14, 0x64, 0x00,
                              0x01, 0x00, 0x42, 0x30, 0x41, 0x00, 0xE2, 0xFF}});
    }
    {
        FontBody r;
        r.characterId = 3;
        r.name = "X";
        // Without glyphs the table still has one entry, the code table offset, whose value 2 is
        // the size of that entry; glyphData is therefore 8 + 2.
        r.offsetTable = 8;
        r.glyphData = 10;
        rows.push_back({"no glyphs", r, {0x03, 0x00, 0x00, 0x00, 0x01, 'X', 0x00, 0x00, 0x02, 0x00}});
    }
    return rows;
}

TEST(FontBodyCodec, RecordsAndBytesRoundTrip)
{
    for (const FontBodyRow& row : FontBodyRows()) {
        // WriteFontBody changes the record it is given, so it gets a copy and the row stays intact
        // as the expected value of the read.
        FontBody written = row.record;
        EXPECT_EQ(WriteFontBody(written), row.bytes) << row.what;
        EXPECT_EQ(written, row.record) << row.what;
        EXPECT_EQ(ReadFontBody(row.bytes.data(), row.bytes.size()), row.record) << row.what;
    }
}

TEST(FontBodyCodec, OffsetWidthFollowsTheGlyphBytes)
{
    // The last offset, that of the codes, decides the width. Three glyphs make four entries, 8
    // bytes when narrow: with 0xFFFF - 8 glyph bytes the codes start at 0xFFFF, which still fits a
    // UI16, while one byte more gives 0x10000. The wide table takes 4 x 4 = 16 bytes, so the first
    // glyph starts there.
    struct Row {
        size_t glyphBytes;
        bool wide;
        uint32_t firstOffset;
    } rows[] = {{10, false, 8}, {0xFFFF - 8, false, 8}, {0xFFFF - 7, true, 16}};
    for (const Row& row : rows) {
        FontBody r;
        // The first glyph holds the whole size; the two empty ones after it have the same start
        // and end offset and must still come back as glyphs.
        r.glyphs = {Bytes(row.glyphBytes, 0), {}, {}};
        r.codes = {1, 2, 3};
        const Bytes body = WriteFontBody(r);
        EXPECT_EQ((r.flags & kFontWideOffsets) != 0, row.wide) << row.glyphBytes;
        // Offsets are little-endian, so the low two bytes are enough for a wide entry too, as 8
        // and 16 are small.
        const uint32_t first = body[r.offsetTable] | body[r.offsetTable + 1] << 8;
        EXPECT_EQ(first, row.firstOffset) << row.glyphBytes;
        EXPECT_EQ(ReadFontBody(body.data(), body.size()), r) << row.glyphBytes;
    }
}

TEST(FontBodyCodec, DamagedTablesStayInsideTheBody)
{
    // A 7-byte body that claims 65,535 glyphs holds no offset, so it gets no glyph.
    const Bytes claim = {0x01, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF};
    FontBody r = ReadFontBody(claim.data(), claim.size());
    // The count stays as the body states it; the glyph and code lists are sized by what the body
    // can hold, so code that walks them must use their own size and not glyphCount.
    EXPECT_EQ(r.glyphCount, 0xFFFF);
    EXPECT_TRUE(r.glyphs.empty());
    EXPECT_TRUE(r.codes.empty());

    // Three glyphs: the second runs backwards, the third starts inside the offset table,
    // and the code table offset points past the body.
    Bytes body = {0x01, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00};
    for (uint16_t o : {8, 9, 7, 60}) fx::Put16(body, o);
    body = body + Bytes{0x51, 0x52};
    r = ReadFontBody(body.data(), body.size());
    ASSERT_EQ(r.glyphs.size(), 3u);
    // The table starts at 7 and its four entries end at 15. Offsets 8 and 9 give this glyph the
    // single byte at 15, which is 0x51.
    EXPECT_EQ(r.glyphs[0], (Bytes{0x51}));
    EXPECT_EQ(r.glyphs[1], (Bytes{}));
    EXPECT_EQ(r.glyphs[2], (Bytes{}));
    // Code table offset 60 would mean position 67, but the body ends at 17. The glyph data is cut
    // there and runs from 15 to 17, counting 0x52 although no glyph takes it.
    EXPECT_EQ(r.glyphDataLength, 2u);
}

TEST(FontInfoCodec, RecordsAndBytesRoundTrip)
{
    // The last number in a record is where its codes begin: 2 + 1 + 2 + 1 = 6 for the two-letter
    // name, 4 for the empty one, and 2 + 1 + 3 + 1 + 1 = 8 for info2, which has a language byte
    // after the flags.
    struct Row {
        const char* what;
        bool info2;
        FontInfoBody record;
        Bytes bytes;
    } rows[] = {
        {"narrow codes", false, {5, "Ab", kFontInfoBold, 0, {'x', 'y'}, 6}, {0x05, 0x00, 0x02, 'A', 'b', 0x02, 'x', 'y'}},
        {"wide codes", false, {5, "", kFontInfoWideCodes, 0, {0x20AC}, 4}, {0x05, 0x00, 0x00, 0x01, 0xAC, 0x20}},
        {"info2 keeps the name's NUL and a language", true, {9, std::string("Ab\0", 3), 1, 2, {0x41}, 8},
         {0x09, 0x00, 0x03, 'A', 'b', 0x00, 0x01, 0x02, 0x41, 0x00}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(WriteFontInfoBody(row.record, row.info2), row.bytes) << row.what;
        EXPECT_EQ(ReadFontInfoBody(row.bytes.data(), row.bytes.size(), row.info2), row.record) << row.what;
    }
    // Info2 codes are whole UI16 values even without the wide flag: an odd byte is dropped.
    const Bytes odd = {0x01, 0x00, 0x00, 0x00, 0x00, 0x41, 0x00, 0x42};
    EXPECT_EQ(ReadFontInfoBody(odd.data(), odd.size(), true).codes, (std::vector<uint16_t>{0x41}));
}

// ---- codes and names -----------------------------------------------------------------

class LegacyCodePage : public ::testing::Test {
protected:
    // The legacy code page is a setting outside the fixture that font names and codes are decoded
    // with, so each test puts back what it found; otherwise CP932 could carry over into later
    // tests.
    void SetUp() override { m_saved = rwplat::GetLegacyCodePage(); }
    void TearDown() override { rwplat::SetLegacyCodePage(m_saved); }
    std::string m_saved;
};

TEST_F(LegacyCodePage, OldCodesConvertOneByOneAndKeepWhatFails)
{
    rwplat::SetLegacyCodePage("CP932");
    // Under CP932 the pair 0x82A0 is U+3042 and 0x8140 is U+3000, while 0x00B1 is a one-byte code
    // for the half-width U+FF71. 0xFFFF has no character and stays as it is. From version 6 on the
    // codes are taken as Unicode, so the list comes back unchanged.
    const std::vector<uint16_t> wide = {0x82A0, 0x0041, 0x8140, 0xFFFF, 0x00B1};
    EXPECT_EQ(DecodeFontCodes(wide, true, 5), (std::vector<uint16_t>{0x3042, 0x41, 0x3000, 0xFFFF, 0xFF71}));
    EXPECT_EQ(DecodeFontCodes(wide, true, 6), wide);

    rwplat::SetLegacyCodePage("WINDOWS-1252");
    // In Windows-1252 the byte 0x80 is the euro sign U+20AC and 0xE9 has the same value in
    // Unicode. 0x81 is unassigned, so it is the code that fails and is kept.
    const std::vector<uint16_t> narrow = {0x80, 0x41, 0xE9, 0x81};
    EXPECT_EQ(DecodeFontCodes(narrow, false, 5), (std::vector<uint16_t>{0x20AC, 0x41, 0xE9, 0x81}));
    EXPECT_EQ(DecodeFontCodes(narrow, false, 6), narrow);
}

TEST_F(LegacyCodePage, NamesEndAtTheirNulAndFollowTheVersion)
{
    rwplat::SetLegacyCodePage("WINDOWS-1252");
    // The length 10 is given because a string built from the bare literal would stop at the NUL,
    // and there would be nothing for DecodeFontName to cut off.
    EXPECT_EQ(DecodeFontName(std::string("Arial\0junk", 10), 6), "Arial");
    // Version 6 reads the bytes as UTF-8 and version 5 reads them in the legacy code page, so C3
    // A9 and E9 stand for the same letter.
    EXPECT_EQ(DecodeFontName("Caf\xC3\xA9", 6), rwplat::Utf8ToLocale("Caf\xC3\xA9"));
    EXPECT_EQ(DecodeFontName("Caf\xE9", 5), rwplat::LegacyToLocale("Caf\xE9"));
}

// ---- glyph SHAPEs ----------------------------------------------------------------------

TEST(GlyphShapeCodec, ReadsMovesLinesAndCurvesAsAbsolutePoints)
{
    CShape glyph;
    const std::vector<OutlinePoint> outline = {Pt(100, -200, kOutlineMoveTo), Pt(300, -200), Pt(350, -100, kOutlineControl),
                                               Pt(300, 0), Pt(300, -200), Pt(-5, 7, kOutlineMoveTo), Pt(-5, 70)};
    const Bytes bytes = WriteGlyphShape(outline);
    ASSERT_TRUE(ReadGlyphShape(bytes.data(), bytes.size(), &glyph));
    EXPECT_EQ(Coordinates(glyph.outline), Coordinates(outline));
    EXPECT_EQ(Flags(glyph.outline), Flags(outline));
    // The fill set once, carried by the first move; the second sub-path only moves.
    ASSERT_EQ(glyph.styleSets.size(), 1u);
    EXPECT_EQ(glyph.styleSets[0].fillStyle0, 1);
    // A point's styleSet counts from 1, so 1 refers to styleSets[0], and 0 marks a point that
    // brings no style change.
    EXPECT_EQ(glyph.outline[0].styleSet, 1);
    EXPECT_EQ(glyph.outline[5].styleSet, 0);

    // Fixes the exact bits as well: 0x10 for one fill bit and no line bits, a record that sets the
    // fill, a move with 2-bit zero deltas, a horizontal line with the 5-bit delta 10, then six
    // zero bits as the end record.
    EXPECT_EQ(WriteGlyphShape({Pt(0, 0, kOutlineMoveTo), Pt(10, 0)}), kSmallGlyph);
}

TEST(GlyphShapeCodec, WriterTakesRelativePointsAndSplitsWideDeltas)
{
    CShape glyph;
    // A SHAPE edge delta has at most 17 signed bits, so it reaches 65,535 and the 200,000 units to
    // the right need at least four lines. The relative point adds (10, 10) to the point before it,
    // which gives (200010, -69990).
    const std::vector<OutlinePoint> outline = {Pt(0, 0, kOutlineMoveTo), Pt(200000, -70000), Pt(10, 10, kOutlineRelative),
                                               Pt(-100000, 0, kOutlineControl), Pt(0, 0)};
    const Bytes bytes = WriteGlyphShape(outline);
    ASSERT_TRUE(ReadGlyphShape(bytes.data(), bytes.size(), &glyph));
    // A lower bound, because the number of pieces is the writer's choice; the checks below look
    // for the points that must survive any split.
    ASSERT_GE(glyph.outline.size(), 5u);
    // Every edge of the split line lies on it and the pieces end where the line ends.
    const auto has = [&](int x, int y) {
        // Control points are passed over since the curve does not run through them; a match there
        // would not show that an edge ends at that place.
        for (const auto& p : glyph.outline)
            if (p.x == x && p.y == y && !(p.flags & kOutlineControl))
                return true;
        return false;
    };
    EXPECT_TRUE(has(200000, -70000));
    EXPECT_TRUE(has(200010, -69990));
    EXPECT_EQ(glyph.outline.back().x, 0);
    EXPECT_EQ(glyph.outline.back().y, 0);
}

TEST(GlyphShapeCodec, InvalidRecordsEndTheGlyphWithWhatWasRead)
{
    // Move to (0, 0) with fill 0, a line to (10, 0), then NewStyles with the extended count
    // byte 255, which the glyph version refuses.
    const Bytes bytes = {0x10, 0x0C, 0x41, 0xCC, 0x52, 0x00, 0xFF};
    CShape glyph;
    // The result is false, yet the outline keeps the points read before the bad record, so callers
    // can still use a partly read glyph.
    EXPECT_FALSE(ReadGlyphShape(bytes.data(), bytes.size(), &glyph));
    EXPECT_EQ(Coordinates(glyph.outline), (std::vector<std::pair<int, int>>{{0, 0}, {10, 0}}));
}

// ---- fonts through a movie -------------------------------------------------------------

struct ParsedMovie {
    // Owned by this object and handed to DeleteMovie in the destructor, so a ParsedMovie must not
    // be copied; pointers from Symbol are good only while it lives.
    SWFMovieData::CMovie* movie = nullptr;
    explicit ParsedMovie(const Bytes& tags, uint8_t version = 8, int keepData = -1)
    {
        // The tags under test get a frame and an end tag after them. The file object goes away
        // with the constructor, so later decoding has to work from what the parse kept.
        const fx::TempFile file(fx::Movie('F', version, tags + fx::ShowFrame() + fx::End()));
        ParseSWF(&movie, file.path(), nullptr, keepData);
    }
    ~ParsedMovie() { DeleteMovie(movie); }
    template <typename T>
    T* Symbol(int id) const
    {
        // Gives null when the parse left no movie and also when the id belongs to a symbol of
        // another type, so a test's null check covers both cases.
        return movie != nullptr ? dynamic_cast<T*>(movie->property->FindSymbol(id)) : nullptr;
    }
};

Bytes Font2Body(uint16_t id, uint8_t flags, const std::vector<Bytes>& glyphs, const std::vector<uint16_t>& codes,
                std::vector<int16_t> advances = {})
{
    FontBody r;
    r.characterId = id;
    r.flags = flags;
    r.name = "Sans";
    r.glyphs = glyphs;
    r.codes = codes;
    r.advances = std::move(advances);
    return WriteFontBody(r);
}

std::vector<std::unique_ptr<CShape>> Glyphs(FontRecord* font)
{
    std::vector<std::unique_ptr<CShape>> glyphs;
    // The cast is unchecked, so the font must have been defined by a font tag. That tag is reached
    // through the movie's symbol, so the movie must still exist here; the decoded shapes belong to
    // the caller.
    static_cast<CFontTagBase*>(font->definingTag)->DecodeGlyphShapes(&glyphs);
    return glyphs;
}

TEST(FontTags, DefineFont2BecomesAFontSymbolWithCodesAndLayout)
{
    // In every keep-data mode the glyphs can still be decoded once the parse has ended.
    for (int keepData : {1, 0, -1}) {
        SCOPED_TRACE(keepData);
        const Bytes body = Font2Body(4, kFontHasLayout | kFontItalic, {kSmallGlyph, kSmallGlyph}, {'A', 'B'}, {300, 400});
        const ParsedMovie m(fx::Tag(kTagDefineFont2, body), 8, keepData);
        FontRecord* font = m.Symbol<FontRecord>(4);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->family, "Sans");
        EXPECT_EQ(font->style, kFontItalic);
        ASSERT_EQ(font->codeCount, 2);
        EXPECT_EQ(font->codes[0], 'A');
        EXPECT_EQ(font->codes[1], 'B');
        // The code table has one entry more than codeCount, a closing 0.
        EXPECT_EQ(font->codes[2], 0);
        ASSERT_NE(font->advances, nullptr);
        EXPECT_EQ(font->advances[1], 400);
        const auto glyphs = Glyphs(font);
        ASSERT_EQ(glyphs.size(), 2u);
        EXPECT_EQ(Coordinates(glyphs[1]->outline), (std::vector<std::pair<int, int>>{{0, 0}, {10, 0}}));
    }
}

TEST(FontTags, DefineFontTakesCountNameAndCodesFromItsFontInfo)
{
    // DefineFont id 2 with two glyphs, then a DefineFontInfo with three narrow codes.
    Bytes font = {0x02, 0x00};
    // DefineFont has no glyph count: its first offset divided by two gives it, here 4 / 2 = 2. The
    // offsets count from the start of the table, so the second glyph is at 4 + 7 = 11.
    fx::Put16(font, 4);
    fx::Put16(font, 4 + static_cast<uint32_t>(kSmallGlyph.size()));
    font = font + kSmallGlyph + kSmallGlyph;
    const Bytes info = {0x02, 0x00, 0x03, 'O', 'l', 'd', kFontInfoBold, 'a', 'b', 'c'};
    const ParsedMovie m(fx::Tag(kTagDefineFont, font) + fx::Tag(kTagDefineFontInfo, info));
    FontRecord* f = m.Symbol<FontRecord>(2);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->family, "Old");
    EXPECT_EQ(f->style, kFontBold);
    // The count follows the three codes of the font info and not the two glyphs of the tag, so the
    // code table can be longer than the glyph table.
    ASSERT_EQ(f->codeCount, 3);
    EXPECT_EQ(f->codes[2], 'c');
    // Three glyphs asked for, two in the table: the third is empty, and none is read
    // from outside the tag.
    const auto glyphs = Glyphs(f);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0]->outline.size(), 2u);
    EXPECT_TRUE(glyphs[2]->outline.empty());
}

TEST(FontTags, FontInfoReallocatesTablesToItsOwnCount)
{
    // A DefineFont2 with one glyph and a layout, then a DefineFontInfo2 with four codes.
    const Bytes body = Font2Body(3, kFontHasLayout, {kSmallGlyph}, {'A'}, {250});
    // Id 3, a one-byte name, flags 0 and language 1, then four UI16 codes: the wide flag is off,
    // but info2 codes take two bytes anyway.
    const Bytes info = {0x03, 0x00, 0x01, 'N', 0x00, 0x01, 0x41, 0x00, 0x42, 0x00, 0x43, 0x00, 0x44, 0x00};
    const ParsedMovie m(fx::Tag(kTagDefineFont2, body) + fx::Tag(kTagDefineFontInfo2, info));
    FontRecord* font = m.Symbol<FontRecord>(3);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->codeCount, 4);
    EXPECT_EQ(font->codes[3], 'D');
    ASSERT_NE(font->advances, nullptr);
    // Growing from one entry to four must carry the old advance over and set the new entries to 0,
    // as the font info has no advances of its own.
    EXPECT_EQ(font->advances[0], 250);
    EXPECT_EQ(font->advances[3], 0);
    // The glyph table is the tag's own: one glyph, then empty ones.
    const auto glyphs = Glyphs(font);
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[0]->outline.size(), 2u);
    EXPECT_TRUE(glyphs[3]->outline.empty());
}

// An edit text lists the characters its font has when the text is read: font info that
// changes the font's codes later shows in the texts after it, not in those before.
TEST(FontTags, EditTextsListTheFontCharactersOfTheirPlaceInTheMovie)
{
    const auto info = [](uint8_t a, uint8_t b) { return Bytes{0x02, 0x00, 0x01, 'F', 0x00, a, b}; };
    const auto editText = [](uint16_t id) {
        Bytes body;
        fx::Put16(body, id);
        body = body + Bytes{0x00, 0x01, 0x00};   // an empty rectangle; the has-font flag
        // The has-font flag calls for a font id, 2 here, followed by the height 240; the single
        // 0x00 added after them is an empty variable name.
        fx::Put16(body, 2);
        fx::Put16(body, 240);
        return body + Bytes{0x00};
    };
    Bytes font = {0x02, 0x00};
    fx::Put16(font, 4);
    fx::Put16(font, 4 + static_cast<uint32_t>(kSmallGlyph.size()));
    font = font + kSmallGlyph + kSmallGlyph;
    const ParsedMovie m(fx::Tag(kTagDefineFont, font) + fx::Tag(kTagDefineFontInfo, info('a', 'b')) +
                        fx::Tag(kTagDefineEditText, editText(3)) + fx::Tag(kTagDefineEditText, editText(4)) +
                        fx::Tag(kTagDefineFontInfo, info('x', 'y')) + fx::Tag(kTagDefineEditText, editText(5)));
    const std::vector<std::pair<int, std::string>> expected = {{3, "ab"}, {4, "ab"}, {5, "xy"}};
    // The texts are looked at after the whole parse, when the font already has the codes 'x' and
    // 'y'. Ids 3 and 4 can still show "ab" because a text stores its characters when it is read.
    for (const auto& [id, characters] : expected) {
        const auto* field = m.Symbol<SWFMovieData::CTextField>(id);
        ASSERT_NE(field, nullptr) << id;
        EXPECT_EQ(field->fontFamily, "F") << id;
        EXPECT_EQ(field->embeddedCharacters, characters) << id;
    }
}

// A font under id 0 is a font like any other; font info for an id without a font
// changes nothing.
TEST(FontTags, IdZeroIsAFontAndInfoWithoutFontChangesNothing)
{
    // The info names id 9, which no tag in this movie defines.
    const Bytes info = {0x09, 0x00, 0x01, 'Z', 0x00, 'a'};
    const ParsedMovie m(fx::Tag(kTagDefineFont2, Font2Body(0, 0, {kSmallGlyph}, {'A'})) +
                        fx::Tag(kTagDefineFontInfo, info));
    ASSERT_NE(m.movie, nullptr);
    int fonts = 0;
    // The symbol list may hold null entries, so its size would not tell how many symbols exist.
    for (const auto* symbol : m.movie->property->symbols)
        fonts += symbol != nullptr ? 1 : 0;
    EXPECT_EQ(fonts, 1);
    FontRecord* font = m.Symbol<FontRecord>(0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->codeCount, 1);
}

TEST(FontTags, ShortTagClaimingManyGlyphsMakesNoLargeTables)
{
    // The offset table starts at 7 in a 9-byte body, so one UI16 entry fits. The font gets one
    // code and one glyph in place of the 65,535 it claims, although the layout flag is set as
    // well.
    const ParsedMovie m(fx::Tag(kTagDefineFont2, {0x05, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0x08, 0x00}));
    FontRecord* font = m.Symbol<FontRecord>(5);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->codeCount, 1);
    EXPECT_EQ(Glyphs(font).size(), 1u);
}

TEST(FontTags, DefineFont3NameIsUtf8InAnyVersion)
{
    FontBody r;
    r.characterId = 1;
    r.name = "Caf\xC3\xA9";
    // DecodeFontName would take a version 5 name in the legacy code page; a DefineFont3 name has
    // to come out as UTF-8 even so.
    const ParsedMovie m(fx::Tag(kTagDefineFont3, WriteFontBody(r)), 5);
    FontRecord* font = m.Symbol<FontRecord>(1);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->family, rwplat::Utf8ToLocale("Caf\xC3\xA9"));
}

// ---- building from installed fonts -------------------------------------------------------

class InstalledFont : public ::testing::Test {
protected:
    void SetUp() override
    {
        CFontFace face;
        unsigned char style = 0;
        // A skip raised in SetUp also keeps the test body from running, so Build can count on the
        // face being there.
        if (!face.OpenSystemFont("DejaVu Sans", &style))
            GTEST_SKIP() << "DejaVu Sans is not installed";
    }

    // Builds a DefineFont2 for the codes and reads it back.
    FontBody Build(std::vector<uint16_t> codes, int used, FontRecord& font)
    {
        font.family = "DejaVu Sans";
        font.used = used;
        // codeCount has to be set before ResizeCodes, which makes the table the copy then fills.
        font.codeCount = static_cast<int>(codes.size());
        font.ResizeCodes();
        std::copy(codes.begin(), codes.end(), font.codes);
        TagDefineFont2 tag;
        tag.m_characterId = 12;
        EXPECT_EQ(tag.BuildFromSystemFont(&font), 1);
        EXPECT_EQ(tag.GetCode(), kTagDefineFont2);
        // The body is read before the tag's buffer is freed; FontBody holds its own byte vectors,
        // so the result stays usable afterwards.
        FontBody body = ReadFontBody(tag.GetBody(), static_cast<size_t>(tag.GetLength()));
        FreeTagBuffer(tag.GetRawTag());
        return body;
    }
};

TEST_F(InstalledFont, BuiltFontHasGlyphsCodesAndLayoutWhenUsed)
{
    FontRecord font;
    const FontBody used = Build({'A', 'B', 'C'}, 1, font);
    EXPECT_EQ(used.characterId, 12);
    EXPECT_EQ(used.flags & (kFontWideOffsets | kFontWideCodes), 0);
    EXPECT_EQ(used.offsetTable + 8u, used.glyphData);   // 3 x 2 + 2
    EXPECT_EQ(used.codes, (std::vector<uint16_t>{'A', 'B', 'C'}));
    ASSERT_TRUE(used.flags & kFontHasLayout);
    // The two metrics are scaled to a 1024-unit em and are whole numbers, so rounding can move
    // their sum by one.
    EXPECT_NEAR(used.ascent + used.descent, 1024, 1);
    ASSERT_EQ(used.advances.size(), 3u);
    EXPECT_GT(used.advances[0], 0);
    // The build also writes the advances back into the symbol, so the model and the tag agree.
    EXPECT_EQ(font.advances[0], used.advances[0]);
    ASSERT_EQ(used.bounds.size(), 3u);
    // These are the maxima of FixedGlyphBounds, the same box for whichever glyph, not the measured
    // size of a 'C'.
    EXPECT_EQ(used.bounds[2].xMax, 100);
    EXPECT_EQ(used.bounds[2].yMax, 200);
    EXPECT_TRUE(used.kerning.empty());
    for (const Bytes& g : used.glyphs) {
        CShape glyph;
        EXPECT_TRUE(ReadGlyphShape(g.data(), g.size(), &glyph));
        EXPECT_FALSE(glyph.outline.empty());
    }

    FontRecord plain;
    EXPECT_FALSE(Build({'A'}, 0, plain).flags & kFontHasLayout);
}

TEST_F(InstalledFont, CodeWidthFollowsTheLargestCode)
{
    // Codes up to 127 take one byte and 128 already makes them wide, although it would fit. The
    // third font has its largest code first, so looking at the last code alone would fail.
    FontRecord a, b, c;
    EXPECT_FALSE(Build({'A', 127}, 0, a).flags & kFontWideCodes);
    EXPECT_TRUE(Build({'A', 128}, 0, b).flags & kFontWideCodes);
    EXPECT_TRUE(Build({0xE9, 'A'}, 0, c).flags & kFontWideCodes);
}

TEST(FontBuild, FamilyNotInstalledBuildsNothing)
{
    FontRecord font;
    font.family = "No Such Family Reelwright";
    TagDefineFont2 tag;
    EXPECT_EQ(tag.BuildFromSystemFont(&font), 0);
    // A failed build leaves no raw buffer behind, so there is nothing to free here.
    EXPECT_EQ(tag.GetRawTag(), nullptr);
}

TEST(FontBuild, FontInfoBodiesFromTheSymbol)
{
    FontRecord font;
    font.characterId = 6;
    font.family = "No Such Family Reelwright";
    font.codeCount = 2;
    font.ResizeCodes();
    font.codes[0] = 'h';
    font.codes[1] = 0x3042;
    TagDefineFontInfo info;
    ASSERT_EQ(info.BuildFrom(&font, nullptr), 1);
    const Bytes one(info.GetBody(), info.GetBody() + info.GetLength());
    // The name has 25 bytes. 0x3042 does not fit one byte, so the flags are 0x01 and 'h' is
    // written as two bytes too. The family is not installed, which shows that the symbol alone is
    // enough for a font info.
    EXPECT_EQ(one, (Bytes{0x06, 0x00, 25, 'N', 'o', ' ', 'S', 'u', 'c', 'h', ' ', 'F', 'a', 'm', 'i', 'l', 'y', ' ', 'R',
                          'e', 'e', 'l', 'w', 'r', 'i', 'g', 'h', 't', 0x01, 'h', 0x00, 0x42, 0x30}));
    FreeTagBuffer(info.GetRawTag());

    TagDefineFontInfo2 info2;
    info2.m_languageCode = 1;
    ASSERT_EQ(info2.BuildFrom(&font, nullptr), 1);
    ASSERT_EQ(info2.GetCode(), kTagDefineFontInfo2);
    // The name counts 26 with its closing NUL, two codes take 4 bytes, and the 5 are the id (2),
    // name length, flags and language. The name starts at 3, so its NUL is at 3 + 25 = 28, the
    // position checked below.
    EXPECT_EQ(info2.GetLength(), 26 + 2 * 2 + 5);
    EXPECT_EQ(info2.GetBody()[2], 26);
    EXPECT_EQ(info2.GetBody()[2 + 26], 0);
    FreeTagBuffer(info2.GetRawTag());
}

}  // namespace
