// The static-text writer over the fonts of a movie's symbol list: fonts found by family
// and style, the bit widths they give, texts written and read back, and the limits of
// the reader and the writer.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "SWFMovieData.h"
#include "SWFTags.h"
#include "TextButtonModels.h"
#include "swf/codecs/StaticTextCodec.h"
#include "swf/codecs/WriterLookup.h"

namespace {

using namespace textbutton;
using fx::operator+;
using SWFMovieData::CSymbol;
using SWFMovieData::CTextField;
using SWFMovieData::FontRecord;
using SWFMovieData::TextLineRecord;
using SWFMovieData::TextRunRecord;

FontRecord* Font(int id, const std::string& family, int style, const std::u16string& codes,
                 const std::vector<int16_t>& advances)
{
    auto* font = new FontRecord(nullptr);
    font->characterId = id;
    font->family = family;
    font->style = style;
    font->codeCount = static_cast<int>(codes.size());
    font->ResizeCodes();
    for (size_t i = 0; i < codes.size(); ++i)
        font->codes[i] = codes[i];
    font->advances = new int16_t[advances.size()];
    for (size_t i = 0; i < advances.size(); ++i)
        font->advances[i] = advances[i];
    font->ascent = 800;
    font->descent = 224;
    return font;
}

// Symbols: "Sans" (plain) at id 2 with codes "ABC", "Sans" bold at id 4 with "xy",
// a second plain "SANS" at id 5 (never chosen: the first match wins).
struct Symbols {
    std::vector<CSymbol*> list = std::vector<CSymbol*>(5, nullptr);
    Symbols()
    {
        list[1] = Font(2, "Sans", 0, u"ABC", {512, 1024, -100});
        list[3] = Font(4, "Sans", 1, u"xy", {600, 600});
        list[4] = Font(5, "SANS", 0, u"Z", {2048});
    }
    ~Symbols()
    {
        for (CSymbol* s : list)
            delete s;
    }
};

TEST(SymbolListLookup, FindsFontsByFamilyAndStyleAndMeasuresThem)
{
    Symbols symbols;
    CSymbolListLookup lookup(&symbols.list);
    struct Case {
        const char* family;
        int style;
        int id;   // 0: not found
    } cases[] = {{"Sans", 0, 2}, {"sans", 0, 2}, {"Sans", 1, 4}, {"Sans", 2, 0}, {"Serif", 0, 0}, {"", 0, 0}};
    for (const Case& c : cases) {
        uint16_t id = 0;
        FontRecord* font = lookup.GetFontSymbol(c.family, c.style, &id);
        EXPECT_EQ(font != nullptr ? id : 0, c.id) << c.family << " " << c.style;
    }
    EXPECT_EQ(lookup.MaxFontCodeCount(), 3);
    // Height 240: advances 512, 1024, -100, 600 and 2048 give cells 140, 260, 0, 160 and 500.
    EXPECT_EQ(lookup.MaxGlyphWidth(240), 500);
    EXPECT_EQ(lookup.GetCharacterId(4), 4);
    EXPECT_EQ(lookup.GetCharacterId(3), 3);   // an empty position keeps its number

    std::vector<CSymbol*> none;
    CSymbolListLookup empty(&none);
    EXPECT_EQ(empty.MaxFontCodeCount(), 0);
    EXPECT_EQ(empty.MaxGlyphWidth(240), 0);
}

TEST(SymbolListLookup, AdvancesOfDefineFont3FontsCountOnTheirLargerEmSquare)
{
    // The same glyph widths read from a DefineFont2 (1024 units to the em) and from a
    // DefineFont3 (20480): the text writer measures both alike.
    struct Case {
        int code;                  // the font's defining tag, 0 for none
        std::vector<int16_t> advances;
    } cases[] = {{0, {512, 1024}}, {kTagDefineFont2, {512, 1024}}, {kTagDefineFont3, {10240, 20480}}};
    for (const Case& c : cases) {
        std::vector<CSymbol*> list = {Font(1, "Sans", 0, u"AB", c.advances)};
        if (c.code != 0) {
            TagBase* tag = c.code == kTagDefineFont3 ? static_cast<TagBase*>(new TagDefineFont3())
                                                     : static_cast<TagBase*>(new TagDefineFont2());
            tag->SetRaw(c.code, 0, nullptr, 2);
            list[0]->definingTag = tag;
        }
        const auto* font = static_cast<const FontRecord*>(list[0]);
        EXPECT_EQ(GlyphAdvance(font, 0), 512) << c.code;
        EXPECT_EQ(GlyphAdvance(font, 1), 1024) << c.code;
        EXPECT_EQ(GlyphAdvance(font, 2), 0) << c.code;   // outside the table
        CSymbolListLookup lookup(&list);
        EXPECT_EQ(lookup.MaxGlyphWidth(240), 260) << c.code;
        delete list[0];
    }
}

TextRunRecord* TextRun(const std::string& family, int style, const std::string& text, uint8_t red, uint16_t height = 240)
{
    auto* run = new TextRunRecord();
    run->fontName = family;
    run->fontStyle = static_cast<uint8_t>(style);
    run->text = text;
    run->characterCount = static_cast<uint16_t>(text.size());
    run->red = red;
    run->height = height;
    return run;
}

struct WrittenText {
    CTextField* read = new CTextField(nullptr);
    TagDefineText2 out;
    WrittenText(CTextField& field, Symbols& symbols)
    {
        CSymbolListLookup fonts(&symbols.list);
        out.SetCharacterId(9);
        EXPECT_EQ(BuildStaticText(&out, kTagDefineText2, &field, &fonts, 2), 1);
        TagDefineText2 back;
        back.SetRaw(kTagDefineText2, out.GetLength(), out.GetRawTag(), out.GetHeaderLength());
        EXPECT_EQ(back.ParseInto(read, &symbols.list, 8), 1);
        read->definingTag = nullptr;
    }
    ~WrittenText()
    {
        delete read;
        FreeTagBuffer(out.GetRawTag());
    }
    std::vector<std::string> Runs() const
    {
        std::vector<std::string> runs;
        for (const TextLineRecord* line : read->lines)
            for (const TextRunRecord* run : line->runs)
                runs.push_back(run->fontName + "/" + std::to_string(run->fontStyle) + "/" + run->text + "/" +
                               std::to_string(run->red));
        return runs;
    }
};

TEST(StaticTextWriter, TextsOverTheMovieFontsReadBackRunByRun)
{
    Symbols symbols;
    CTextField field(nullptr);
    field.bounds = SWFRect{0, 20000, 0, 2000};
    auto* first = new TextLineRecord();
    first->runs.push_back(TextRun("Sans", 0, "AB", 10));
    first->runs.push_back(TextRun("Sans", 1, "xy", 20));
    auto* second = new TextLineRecord();
    second->runs.push_back(TextRun("sans", 0, "CA", 30));
    field.lines.push_back(first);
    field.lines.push_back(second);

    WrittenText w(field, symbols);
    // Glyph bits from the largest code count (3), advance bits from the widest cell.
    EXPECT_EQ(w.out.m_glyphBits, 2);
    EXPECT_EQ(w.out.m_advanceBits, 1 + SignificantBits(500));
    EXPECT_EQ(w.Runs(), (std::vector<std::string>{"Sans/0/AB/10", "Sans/1/xy/20", "Sans/0/CA/30"}));
    EXPECT_EQ(w.read->lines.size(), 2u);
    EXPECT_EQ(w.read->dependencies, (std::vector<int>{2, 4}));
}

// A text written and read again starts its lines where they were, whatever the field's
// left edge and the text's own offset (so a movie saved twice does not move its texts).
TEST(StaticTextWriter, LinesReadBackAtTheirOffsets)
{
    const struct {
        int32_t left;
        float translateX;
        int32_t xStart;
    } cases[] = {{0, 0, 300}, {-400, 0, 0}, {500, 0, 120}, {-60, 250, 45}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        Symbols symbols;
        CTextField field(nullptr);
        field.bounds = SWFRect{c.left, 20000, 0, 2000};
        auto* line = new TextLineRecord();
        line->xStart = c.xStart;
        line->runs.push_back(TextRun("Sans", 0, "AB", 10));
        field.lines.push_back(line);
        SWFMatrix matrix;
        matrix.translateX = c.translateX;
        CSymbolListLookup fonts(&symbols.list);
        TagDefineText2 out;
        out.SetCharacterId(9);
        out.SetMatrix(matrix);
        ASSERT_EQ(BuildStaticText(&out, kTagDefineText2, &field, &fonts, 2), 1);
        TagDefineText2 back;
        back.SetRaw(kTagDefineText2, out.GetLength(), out.GetRawTag(), out.GetHeaderLength());
        CTextField read(nullptr);
        EXPECT_EQ(back.ParseInto(&read, &symbols.list, 8), 1);
        read.definingTag = nullptr;
        ASSERT_EQ(read.lines.size(), 1u);
        EXPECT_EQ(read.lines[0]->xStart, c.xStart);
        FreeTagBuffer(out.GetRawTag());
    }
}

TEST(StaticTextWriter, RunsOfFontsTheMovieLacksAreLeftOut)
{
    Symbols symbols;
    CTextField field(nullptr);
    field.bounds = SWFRect{0, 20000, 0, 2000};
    auto* line = new TextLineRecord();
    line->runs.push_back(TextRun("Sans", 0, "AB", 10));
    line->runs.push_back(TextRun("Serif", 0, "AB", 20));
    line->runs.push_back(TextRun("Sans", 1, "y", 30));
    field.lines.push_back(line);
    auto* lost = new TextLineRecord();
    lost->runs.push_back(TextRun("Serif", 0, "C", 40));
    field.lines.push_back(lost);
    WrittenText w(field, symbols);
    EXPECT_EQ(w.Runs(), (std::vector<std::string>{"Sans/0/AB/10", "Sans/1/y/30"}));
    EXPECT_EQ(w.out.GetBody()[w.out.GetLength() - 1], 0);
}

TEST(StaticTextWriter, ANarrowFieldWritesOneGlyphPerSegmentAndKeepsEveryCharacter)
{
    // Far more records than the size the writer starts from: the buffer grows.
    Symbols symbols;
    CTextField field(nullptr);
    field.bounds = SWFRect{0, 10, 0, 400};
    auto* line = new TextLineRecord();
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "AB"[i % 2];
    line->runs.push_back(TextRun("Sans", 0, text, 10));
    field.lines.push_back(line);
    WrittenText w(field, symbols);
    std::string all;
    for (const TextLineRecord* l : w.read->lines)
        for (const TextRunRecord* r : l->runs)
            all += r->text;
    EXPECT_EQ(all, text);
    EXPECT_EQ(w.read->lines.size(), text.size());
}

std::vector<uint8_t> WrittenBody(CTextField& field, Symbols& symbols)
{
    CSymbolListLookup fonts(&symbols.list);
    TagDefineText2 out;
    out.SetCharacterId(9);
    EXPECT_EQ(BuildStaticText(&out, kTagDefineText2, &field, &fonts, 2), 1);
    std::vector<uint8_t> body(out.GetBody(), out.GetBody() + out.GetLength());
    FreeTagBuffer(out.GetRawTag());
    return body;
}

// A text read back from what the writer wrote is written again with the same bytes, so
// a movie saved twice does not change.
TEST(StaticTextWriter, ATextReadBackFromItsRecordsIsWrittenAgainUnchanged)
{
    const struct {
        const char* what;
        int32_t right;     // the field's right edge
        uint8_t script;    // of the second run: 0 plain, 1 superscript, 2 subscript
        size_t linesRead;     // lines of the text read back
        int32_t xStart = 0;   // of the first line, from the field's left edge
        int32_t left = 0;     // the field's left edge
    } cases[] = {
        {"a line wider than the field, wrapped into parts", 400, 0, 7},
        {"a subscript, written on the baseline", 20000, 2, 2},
        {"a superscript, raised", 20000, 1, 2},
        {"plain runs", 20000, 0, 2},
        {"a field left of the origin, its line starting inside it, unwrapped", 5000, 1, 2, 6400, -5400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Symbols symbols;
        CTextField field(nullptr);
        field.bounds = SWFRect{c.left, c.right, 0, 2000};
        auto* line = new TextLineRecord();
        line->xStart = c.xStart;
        line->runs.push_back(TextRun("Sans", 0, "ABCAB", 10));
        line->runs.push_back(TextRun("Sans", 0, "CA", 10));
        line->runs.back()->script = c.script;
        field.lines.push_back(line);
        auto* next = new TextLineRecord();
        next->runs.push_back(TextRun("Sans", 1, "xy", 20, 400));
        field.lines.push_back(next);

        const std::vector<uint8_t> first = WrittenBody(field, symbols);
        TagDefineText2 back;
        std::vector<uint8_t> raw = {static_cast<uint8_t>(0x3F | (kTagDefineText2 << 6)),
                                    static_cast<uint8_t>(kTagDefineText2 >> 2)};
        const uint32_t length = static_cast<uint32_t>(first.size());
        for (int i = 0; i < 4; ++i)
            raw.push_back(static_cast<uint8_t>(length >> (8 * i)));
        raw.insert(raw.end(), first.begin(), first.end());
        back.SetRaw(kTagDefineText2, static_cast<int>(first.size()), raw.data(), 6);
        CTextField read(nullptr);
        ASSERT_EQ(back.ParseInto(&read, &symbols.list, 8), 1);
        read.definingTag = nullptr;
        EXPECT_EQ(read.lines.size(), c.linesRead);
        EXPECT_EQ(WrittenBody(read, symbols), first);
    }
}

// One glyph of a static text where a player draws it: its glyph index and pen position.
struct GlyphPlace {
    uint32_t index;
    int64_t x;
    int64_t y;
    bool operator==(const GlyphPlace&) const = default;
};

// The glyphs of a DefineText2 body, walked as a player walks them: a record without an x
// or y offset goes on from the pen.
std::vector<GlyphPlace> GlyphPlaces(const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> block(body);
    block.resize(body.size() + 8, 0);
    CSWFBitStream s(block.data(), static_cast<int>(body.size()));
    s.ReadUI16();
    SWFRect bounds;
    s.ReadRect(bounds);
    SWFMatrix matrix;
    s.ReadMatrix(matrix);
    s.AlignByte();
    const unsigned glyphBits = s.ReadUI8();
    const unsigned advanceBits = s.ReadUI8();
    std::vector<GlyphPlace> places;
    int64_t x = 0;
    int64_t y = 0;
    for (uint8_t flags = s.ReadUI8(); (flags & 0x80) != 0; flags = s.ReadUI8()) {
        if (flags & 0x08)
            s.ReadUI16();
        if (flags & 0x04)
            for (int n = 0; n < 4; ++n)
                s.ReadUI8();
        if (flags & 0x01)
            x = static_cast<int16_t>(s.ReadUI16());
        if (flags & 0x02)
            y = static_cast<int16_t>(s.ReadUI16());
        if (flags & 0x08)
            s.ReadUI16();
        const unsigned count = s.ReadUI8();
        for (unsigned g = 0; g < count; ++g) {
            const uint32_t index = s.ReadBits(glyphBits);
            places.push_back({index, x + static_cast<int64_t>(matrix.translateX), y});
            x += SignExtend(s.ReadBits(advanceBits), advanceBits);
        }
        s.AlignByte();
    }
    return places;
}

// A static text read from its tag and written again puts every glyph where it stood: the
// first line where its records put it, each glyph after its advance as read, whatever its
// font's metrics (a font without a layout has none).
TEST(StaticTextWriter, ATextReadFromItsTagIsWrittenWithEveryGlyphWhereItStood)
{
    struct Record {
        bool hasX;
        int16_t x;
        int16_t y;
        std::vector<std::pair<uint32_t, int32_t>> glyphs;   // index, advance
    };
    const struct {
        const char* what;
        uint16_t font;   // 2: "Sans" with advances; 6: "Mono" without a layout
        int32_t left;    // the field's left edge
        std::vector<Record> records;
    } cases[] = {
        {"a first line without an x offset", 2, 100, {{false, 0, 200, {{0, 140}, {1, 260}}}, {true, 40, 500, {{2, 140}}}}},
        {"a font without an advance table", 6, 0, {{true, 60, 200, {{0, 300}, {1, 310}}}}},
        {"advances other than the font's", 2, -200, {{true, 0, 200, {{0, 150}, {1, 255}, {0, 90}}}}},
        {"a line running past the field's right edge", 2, 0, {{true, 19800, 200, {{0, 140}, {1, 260}, {2, 140}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Symbols symbols;
        FontRecord* mono = Font(6, "Mono", 0, u"AB", {});
        delete[] mono->advances;
        mono->advances = nullptr;
        symbols.list.push_back(mono);
        uint8_t block[256] = {};
        CSWFBitStream w(block, sizeof block);
        {
            w.WriteUI16(9);
            w.WriteRect(SWFRect{c.left, 20000, 0, 2000});
            w.WriteMatrix(SWFMatrix());
            w.PadByte();
            w.WriteUI8(2);    // glyph bits
            w.WriteUI8(10);   // advance bits
            bool first = true;
            for (const Record& r : c.records) {
                w.WriteUI8(0x80 | (first ? 0x08 : 0) | 0x02 | (r.hasX ? 0x01 : 0));
                if (first)
                    w.WriteUI16(c.font);
                if (r.hasX)
                    w.WriteUI16(static_cast<uint16_t>(r.x));
                w.WriteUI16(static_cast<uint16_t>(r.y));
                if (first)
                    w.WriteUI16(240);
                w.WriteUI8(static_cast<uint32_t>(r.glyphs.size()));
                for (const auto& [index, advance] : r.glyphs) {
                    w.PutBits(index, 2);
                    w.PutBits(static_cast<uint32_t>(advance) & 0x3FF, 10);
                }
                w.PadByte();
                first = false;
            }
            w.WriteUI8(0);
        }
        const Bytes source(block, block + w.WrittenBytes());
        RawTag<TagDefineText2> tag(kTagDefineText2, source);
        CTextField read(nullptr);
        ASSERT_EQ(tag.tag.ParseInto(&read, &symbols.list, 8), 1);
        read.definingTag = nullptr;
        const std::vector<GlyphPlace> expected = GlyphPlaces(source);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(GlyphPlaces(WrittenBody(read, symbols)), expected);
    }
}

// The parts of a line wrapped at the field's right edge start at its left edge, also in a
// text whose matrix moves it (a field beyond the reach of 16-bit offsets).
TEST(StaticTextWriter, WrappedPartsStartAtTheFieldsLeftEdgeWhateverTheTextsOffset)
{
    for (int32_t left : {0, -40000}) {
        SCOPED_TRACE(left);
        Symbols symbols;
        CTextField field(nullptr);
        field.bounds = SWFRect{left, left + 400, 0, 2000};
        auto* line = new TextLineRecord();
        line->runs.push_back(TextRun("Sans", 0, "ABABAB", 10));
        field.lines.push_back(line);
        SWFMatrix matrix;
        matrix.translateX = static_cast<float>(left);
        CSymbolListLookup fonts(&symbols.list);
        TagDefineText2 out;
        out.SetCharacterId(9);
        out.SetMatrix(matrix);
        ASSERT_EQ(BuildStaticText(&out, kTagDefineText2, &field, &fonts, 2), 1);
        const std::vector<GlyphPlace> places = GlyphPlaces(std::vector<uint8_t>(out.GetBody(), out.GetBody() + out.GetLength()));
        FreeTagBuffer(out.GetRawTag());
        ASSERT_GT(places.size(), 2u);
        std::set<int64_t> starts;
        for (size_t n = 1; n < places.size(); ++n)
            if (places[n].y != places[n - 1].y)
                starts.insert(places[n].x);
        EXPECT_EQ(starts, (std::set<int64_t>{left + 60}));
    }
}

TEST(StaticTextReader, BitWidthsAbove32StopDecoding)
{
    Symbols symbols;
    for (int bits : {32, 33, 255}) {
        SCOPED_TRACE(bits);
        // id 9, empty RECT, identity MATRIX, glyph bits, advance bits 8, one record of one glyph.
        Bytes body = {9, 0, 0x00, 0x00, static_cast<uint8_t>(bits), 8, 0x88, 2, 0, 240, 0, 1};
        body = body + Bytes(6, 0) + Bytes{0};
        RawTag<TagDefineText> t(kTagDefineText, body);
        CTextField field(nullptr);
        EXPECT_EQ(t.tag.ParseInto(&field, &symbols.list, 8), 1);
        EXPECT_EQ(t.tag.GetCharacterId(), 9);
        EXPECT_EQ(field.characterId, 9);
        EXPECT_EQ(field.lines.size(), bits <= 32 ? 1u : 0u);
        field.definingTag = nullptr;
    }
}

}  // namespace
