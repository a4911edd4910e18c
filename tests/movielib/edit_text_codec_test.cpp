// The edit-text codec: DefineEditText bodies to text fields and back, the font a field
// names, and the flags a field is written with.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SWFMovieData.h"
#include "SWFTags.h"
#include "TextButtonModels.h"
#include "swf/codecs/EditTextCodec.h"
#include "swf/codecs/WriterLookup.h"

namespace {

using namespace textbutton;
using fx::operator+;
using fx::Put16;
using SWFMovieData::CSymbol;
using SWFMovieData::CTextField;
using SWFMovieData::FontRecord;

// A symbol list with the font "Arial" (bold) at id 1, whose codes are "ab".
struct FontSymbols {
    std::vector<CSymbol*> list;
    FontSymbols()
    {
        // The list owns the font and the destructor deletes it. The code count is set before
        // ResizeCodes, so that there is room for the two codes written after it.
        auto* font = new FontRecord(nullptr);
        font->characterId = 1;
        font->family = "Arial";
        font->style = 1;
        font->codeCount = 2;
        font->ResizeCodes();
        font->codes[0] = 'a';
        font->codes[1] = 'b';
        list.push_back(font);
    }
    ~FontSymbols()
    {
        for (CSymbol* s : list)
            delete s;
    }
};

Bytes RectBytes(const SWFRect& r)
{
    // The rectangle is packed by the stream writer, so its length in bytes depends on the values.
    // Tests take the size from here instead of assuming one.
    return WrittenRecord([&](CSWFBitStream& w) { w.WriteRect(r); });
}

Bytes Text(const std::string& s)
{
    // Strings in the body end with a zero byte, so the text itself must not contain one.
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

struct ParsedField {
    RawTag<TagDefineEditText> t;
    CTextField field{nullptr};
    ParsedField(const Bytes& body, std::vector<CSymbol*>* symbols, int version = 8) : t(kTagDefineEditText, body)
    {
        // The check sits in the constructor, so every body read through this type, cut ones
        // included, must give 1.
        EXPECT_EQ(t.tag.ParseInto(&field, symbols, version), 1);
    }
    // The tag is part of t, so the field drops its pointer to it before the members are destroyed.
    // The field is declared last and therefore goes first.
    ~ParsedField() { field.definingTag = nullptr; }
};

// The body written for the field with the fonts of the list.
Bytes Written(const CTextField& field, std::vector<CSymbol*>* symbols)
{
    // The list may be null, as several tests pass it; the field is then written without a font.
    CSymbolListLookup fonts(symbols);
    TagDefineEditText out;
    out.SetCharacterId(static_cast<uint16_t>(field.characterId));
    EXPECT_EQ(BuildEditTextTag(out, field, &fonts), 1);
    EXPECT_EQ(out.GetCode(), kTagDefineEditText);
    // The bytes are copied out before the buffer of the tag is released.
    const Bytes body = BodyOf(out);
    FreeTagBuffer(out.GetRawTag());
    return body;
}

const SWFRect kBounds{-40, 2000, 0, 400};

// {version, record, bytes}: the reader turns the bytes into the field, the writer the
// field into the same bytes.
struct FieldRow {
    // The version is used only for reading. The fill function starts from a model that already has
    // id 5, the common bounds and text kind 1, so it sets just what a row adds.
    const char* what;
    int version;
    std::function<void(CTextField&)> fill;
    Bytes bytes;
};

// Two flag bytes follow the rectangle and announce the optional parts. In the first row 0x02
// stands for a maximum length and 0x08 for the border. In the second, 0xED announces text, word
// wrap, multiline, read-only, colour and font, and 0x33 layout, no selection, HTML and embedded
// outlines. The colour bytes 10 20 30 80 become 0x80302010, red lowest and alpha highest, and FE
// FF is the leading of -2. The lone 0 before the text is an empty variable name.
const FieldRow kFieldRows[] = {
    {"single-line input field without a font", 6,
     [](CTextField& f) {
         f.noSelect = 0;
         f.border = 1;
         f.editable = 1;
         f.lineType = kLineSingle;
         f.maxLength = 20;
         f.variableName = "name";
         f.fontFamily = DefaultEditTextFamily();
     },
     Bytes{5, 0} + RectBytes(kBounds) + Bytes{0x02, 0x08, 20, 0} + Text("name")},
    {"read-only multiline HTML field with font, colour, layout and text", 8,
     [](CTextField& f) {
         f.textKind = 2;
         f.noSelect = 1;
         f.border = 0;
         f.editable = 0;
         f.lineType = kLineMultiWrapped;
         f.maxLength = 0;
         f.initialText = "<p>hi</p>";
         f.fontFamily = "Arial";
         f.fontStyle = 1;
         f.embeddedCharacters = "ab";
         f.fontHeight = 240;
         f.textColor = 0x80302010;
         f.align = 1;
         f.leftMargin = 40;
         f.rightMargin = 60;
         f.indent = 20;
         f.leading = -2;
         f.AddDependency(1);
     },
     Bytes{5, 0} + RectBytes(kBounds) +
         Bytes{0xED, 0x33, 1, 0, 240, 0, 0x10, 0x20, 0x30, 0x80, 1, 40, 0, 60, 0, 20, 0, 0xFE, 0xFF, 0} +
         Text("<p>hi</p>")},
};

TEST(EditTextCodec, RowsReadAndWriteBothWays)
{
    for (const FieldRow& row : kFieldRows) {
        SCOPED_TRACE(row.what);
        FontSymbols symbols;
        CTextField model(nullptr);
        model.characterId = 5;
        model.bounds = kBounds;
        model.textKind = 1;
        row.fill(model);
        ParsedField read(row.bytes, &symbols.list, row.version);
        ExpectSameEditText(read.field, model);
        // The model is written, not the field just read, so a mistake in the reader cannot be
        // cancelled out by the same one in the writer.
        EXPECT_EQ(Written(model, &symbols.list), row.bytes);
    }
}

TEST(EditTextCodec, FlagsAreReadIntoTheFieldAndWrittenBackInTheirOwnForm)
{
    const Bytes head = Bytes{5, 0} + RectBytes(kBounds);
    // Each row pairs the flags read with those written back. 0x70 sets word wrap, multiline and
    // password together: password wins and only its 0x10 returns. 0xC4 holds font class, auto size
    // and was static, none of which the field keeps, so 0x00 is written.
    struct Case {
        const char* what;
        uint8_t flags[2];
        uint8_t editable, noSelect, lineType;
        uint8_t written[2];
    } cases[] = {
        {"read-only and selectable", {0x08, 0x00}, 0, 0, kLineSingle, {0x08, 0x00}},
        {"not selectable", {0x00, 0x10}, 1, 1, kLineSingle, {0x00, 0x10}},
        {"password that was multiline too", {0x70, 0x00}, 1, 0, kLinePassword, {0x10, 0x00}},
        {"multiline without word wrap", {0x20, 0x00}, 1, 0, kLineMulti, {0x20, 0x00}},
        {"auto size, was static and a font class are not kept", {0x00, 0xC4}, 1, 0, kLineSingle, {0x00, 0x00}},
        {"opaque black is no text colour", {0x04, 0x00}, 1, 0, kLineSingle, {0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes body = head + Bytes{c.flags[0], c.flags[1]};
        // A flag that announces data must be followed by it, in the fixed order of font class,
        // colour and variable name. Otherwise the reader would take the wrong bytes for the name.
        if (c.flags[1] & 0x80)
            body = body + Text("FontClass");
        if (c.flags[0] & 0x04)
            body = body + Bytes{0, 0, 0, 255};
        body = body + Text("v");
        ParsedField read(body, nullptr);
        EXPECT_EQ(read.field.editable, c.editable);
        EXPECT_EQ(read.field.noSelect, c.noSelect);
        EXPECT_EQ(read.field.lineType, c.lineType);
        EXPECT_EQ(read.field.variableName, "v");
        const Bytes written = Written(read.field, nullptr);
        // The flags stand right behind the id and the rectangle. The bounds survive the round
        // trip, so the offset is the same in the written body.
        const size_t at = head.size();
        ASSERT_GT(written.size(), at + 1);
        EXPECT_EQ(written[at], c.written[0]);
        EXPECT_EQ(written[at + 1], c.written[1]);
    }
}

TEST(EditTextCodec, FieldWhoseFontIsMissingIsWrittenWithoutOne)
{
    // HasFont with id 7, which no font symbol has.
    FontSymbols symbols;
    // The first flag byte is 0x01, for a font: id 7, then a height of 200.
    const Bytes body = Bytes{5, 0} + RectBytes(kBounds) + Bytes{0x01, 0x00, 7, 0, 200, 0} + Text("v");
    ParsedField read(body, &symbols.list);
    EXPECT_EQ(read.field.fontFamily, DefaultEditTextFamily());
    EXPECT_EQ(read.field.fontStyle, 0);
    EXPECT_EQ(read.field.fontHeight, 200);
    // The id stays as a dependency and on the tag although no symbol answers to it; only the
    // family falls back to the default.
    EXPECT_EQ(read.field.dependencies, std::vector<int>{7});
    EXPECT_EQ(read.t.tag.m_fontId, 7);

    // No font flag, id or height: the flags are followed by the variable name.
    const Bytes written = Written(read.field, &symbols.list);
    EXPECT_EQ(written, (Bytes{5, 0} + RectBytes(kBounds) + Bytes{0x00, 0x00} + Text("v")));
}

TEST(EditTextCodec, StringsFollowTheMovieVersionAndAreWrittenAsUtf8)
{
    // Version 5: legacy 8-bit text; version 6 on: UTF-8.
    const Bytes legacy = Bytes{5, 0} + RectBytes(kBounds) + Bytes{0x80, 0x00} + Text("caf\xE9") + Text("\xE9t\xE9");
    ParsedField v5(legacy, nullptr, 5);
    ParsedField v6(Bytes{5, 0} + RectBytes(kBounds) + Bytes{0x80, 0x00} + Text("caf\xC3\xA9") + Text("\xC3\xA9t\xC3\xA9"),
                   nullptr, 6);
    EXPECT_EQ(v5.field.variableName, v6.field.variableName);
    EXPECT_EQ(v5.field.initialText, v6.field.initialText);
    // The version 5 field comes out as UTF-8, not in the bytes it was read from.
    EXPECT_EQ(Written(v5.field, nullptr),
              (Bytes{5, 0} + RectBytes(kBounds) + Bytes{0x80, 0x00} + Text("caf\xC3\xA9") + Text("\xC3\xA9t\xC3\xA9")));
}

TEST(EditTextCodec, LongTextsAreWrittenWhole)
{
    // Far beyond the size the writer starts from (the variable name's length + 32).
    CTextField field(nullptr);
    field.characterId = 5;
    field.textKind = 1;
    field.maxLength = 0;
    field.variableName = "v";
    // The text is also longer than 65535, the most a 16-bit length could count, and "end" shows
    // that the tail was not lost.
    field.initialText = std::string(70000, 'x') + "end";
    const Bytes written = Written(field, nullptr);
    ParsedField read(written, nullptr);
    EXPECT_EQ(read.field.initialText, field.initialText);
    EXPECT_EQ(read.field.maxLength, 0);
}

TEST(EditTextCodec, CutBodiesStayInside)
{
    FontSymbols symbols;
    // The second row has font, colour, layout and text, so the cuts fall inside each of these
    // parts.
    const Bytes full = kFieldRows[1].bytes;
    // The loop runs from an empty body up to and including the whole one.
    for (size_t n = 0; n <= full.size(); ++n) {
        ParsedField read(Bytes(full.begin(), full.begin() + n), &symbols.list);
        // The whole text "<p>hi</p>" has 9 characters; a cut may shorten it but must not add bytes
        // from behind the body.
        EXPECT_LE(read.field.initialText.size(), 9u);
    }
}

}  // namespace
