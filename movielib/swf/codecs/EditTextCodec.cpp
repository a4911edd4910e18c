// DefineEditText: reader and writer over the text field.
#include "swf/codecs/EditTextCodec.h"

#include <algorithm>

#include "TextCodeSet.h"
#include "swf/CodePage.h"
#include "swf/codecs/BodyComposer.h"
#include "swf/codecs/WriterLookup.h"
#include "swf/io/BitStream.h"

using SWFMovieData::CSymbol;
using SWFMovieData::CTextField;
using SWFMovieData::FontRecord;

namespace {

constexpr uint8_t kEditTextKind = 1;
constexpr uint8_t kHtmlTextKind = 2;
// BuildEditTextTag leaves the colour out for exactly this value, so a body that spelled out opaque
// black is written back without kEditHasTextColor.
constexpr uint32_t kOpaqueBlack = 0xFF000000u;   // R, G, B, A from the low byte

// The font's code table as locale text.
std::string FontCharacters(const FontRecord& font)
{
    std::string utf8;
    if (font.codes != nullptr)
        for (int i = 0; i < font.codeCount; ++i)
            rwplat::AppendUtf8(utf8, font.codes[i]);
    return ConvertUtf8ToAnsi(utf8);
}

// The password flag is tested first and wins over multiline. Word wrap counts only together with
// multiline: flags 0x4000 alone give kLineSingle.
uint8_t LineTypeOf(uint16_t flags)
{
    if (flags & kEditPassword)
        return kLinePassword;
    if ((flags & kEditMultiline) && (flags & kEditWordWrap))
        return kLineMultiWrapped;
    if (flags & kEditMultiline)
        return kLineMulti;
    return kLineSingle;
}

// The reverse of LineTypeOf. Values above 3 wrap round, so 5 is written like 1
// (kLineMultiWrapped).
uint16_t LineTypeFlags(uint8_t lineType)
{
    switch (lineType % 4) {
    case kLineMultiWrapped: return kEditMultiline | kEditWordWrap;
    case kLineMulti: return kEditMultiline;
    case kLinePassword: return kEditPassword;
    default: return 0;
    }
}

bool HasLayout(const CTextField& field)
{
    return field.align != 0 || field.leftMargin != 0 || field.rightMargin != 0 || field.indent != 0 ||
           field.leading != 0;
}

void WriteString(CSWFBitStream& s, const std::string& text)
{
    const std::string utf8 = ConvertAnsiToUtf8(text);
    s.WriteBytes(utf8.data(), utf8.size());
    s.WriteUI8(0);
}

}  // namespace

// Entries are keyed by the font's address, and the stored copy of the codes tells whether the
// table behind that address is still the one converted. The returned reference survives the
// insertion of other fonts, but its text changes when this font's table is converted again.
const std::string& CFontCharacterCache::CharactersOf(const FontRecord& font)
{
    Entry& entry = m_entries[&font];
    // A missing table or a negative count becomes zero codes, so neither the comparison nor the
    // copy below reads through a null pointer.
    const size_t count = font.codes != nullptr ? static_cast<size_t>(std::max(font.codeCount, 0)) : 0;
    const bool same = entry.filled && entry.codes.size() == count &&
                      std::equal(entry.codes.begin(), entry.codes.end(), font.codes);
    if (!same) {
        entry.codes.assign(font.codes, font.codes + count);
        entry.characters = FontCharacters(font);
        entry.filled = true;
    }
    return entry.characters;
}

std::string DefaultEditTextFamily()
{
    return ConvertUtf8ToAnsi("\xE5\xAE\x8B\xE4\xBD\x93");   // the CJK family "Song"
}

// Reads the parts in body order, because a part that its flag leaves out takes no bytes. Family,
// style and maximum length get defaults when absent; an absent colour, layout, font height or
// initial text leaves the field's present value alone.
int ParseEditTextInto(TagDefineEditText& tag, CTextField* field, std::vector<CSymbol*>* symbols, int version,
                      CFontCharacterCache* fonts)
{
    CSWFBitStream s(tag.GetBody(), tag.GetLength());
    tag.m_characterId = s.ReadUI16();
    s.ReadRect(tag.m_bounds);
    // The rectangle is packed in bits, and the flags start on the next whole byte.
    s.AlignByte();
    field->bounds = tag.m_bounds;
    // The high byte is read in a statement of its own, since the operands of | have no fixed order
    // of evaluation. Bytes 0x21 0x02 give 0x2102: multiline, has font, HTML.
    const uint16_t high = s.ReadUI8();
    tag.m_flags = static_cast<uint16_t>(high << 8 | s.ReadUI8());
    field->textKind = (tag.m_flags & kEditHtml) ? kHtmlTextKind : kEditTextKind;
    field->editable = (tag.m_flags & kEditReadOnly) ? 0 : 1;
    field->noSelect = (tag.m_flags & kEditNoSelect) ? 1 : 0;
    field->border = (tag.m_flags & kEditBorder) ? 1 : 0;
    field->lineType = LineTypeOf(tag.m_flags);

    // Set before the lookup, so that a field without a font, or with an id the symbols do not
    // hold, keeps this family and style 0.
    field->fontFamily = DefaultEditTextFamily();
    field->fontStyle = 0;
    if (tag.m_flags & kEditHasFont) {
        tag.m_fontId = s.ReadUI16();
        // The dependency is recorded even when the lookup below finds no font.
        field->AddDependency(tag.m_fontId);
        if (const FontRecord* font = FindFontRecordInSymbolList(symbols, tag.m_fontId)) {
            field->fontFamily = font->family;
            field->fontStyle = static_cast<uint8_t>(font->style);
            field->embeddedCharacters = fonts != nullptr ? fonts->CharactersOf(*font) : FontCharacters(*font);
        }
    }
    // The string lies between the font id and the height and must be consumed, or the reads after
    // it would start in the wrong place.
    if (tag.m_flags & kEditHasFontClass)
        s.ReadString();   // a class name of ActionScript 3 movies; not kept
    if (tag.m_flags & kEditHasFont) {
        tag.m_fontHeight = s.ReadUI16();
        field->fontHeight = tag.m_fontHeight;
    }
    if (tag.m_flags & kEditHasTextColor) {
        tag.m_red = s.ReadUI8();
        tag.m_green = s.ReadUI8();
        tag.m_blue = s.ReadUI8();
        tag.m_alpha = s.ReadUI8();
        // The first body byte ends up lowest: 0x11, 0x22, 0x33, 0xFF become 0xFF332211, the order
        // in which the writer's WriteUI32 puts them back.
        field->textColor = static_cast<uint32_t>(tag.m_red) | static_cast<uint32_t>(tag.m_green) << 8 |
                           static_cast<uint32_t>(tag.m_blue) << 16 | static_cast<uint32_t>(tag.m_alpha) << 24;
    }
    // A field without a maximum length has none (0), not the length of a new field.
    tag.m_maxLength = (tag.m_flags & kEditHasMaxLength) ? s.ReadUI16() : 0;
    field->maxLength = tag.m_maxLength;
    if (tag.m_flags & kEditHasLayout) {
        tag.m_align = s.ReadUI8();
        tag.m_leftMargin = s.ReadUI16();
        tag.m_rightMargin = s.ReadUI16();
        tag.m_indent = s.ReadUI16();
        tag.m_leading = s.ReadSI16();
        field->align = tag.m_align;
        field->leftMargin = tag.m_leftMargin;
        field->rightMargin = tag.m_rightMargin;
        field->indent = tag.m_indent;
        field->leading = tag.m_leading;
    }
    tag.m_variableName = DecodeMovieString(s.ReadString(), version);
    field->variableName = tag.m_variableName;
    if (tag.m_flags & kEditHasText) {
        tag.m_initialText = DecodeMovieString(s.ReadString(), version);
        field->initialText = tag.m_initialText;
    }
    return tag.BindSymbol(field);
}

int TagDefineEditText::ParseInto(CTextField* field, std::vector<CSymbol*>* symbols, int version)
{
    // Without a cache the font's characters are converted anew for this field.
    return ParseEditTextInto(*this, field, symbols, version, nullptr);
}

// The flags are built from the field alone and replace those of the tag. Font class, auto size and
// was-static are not among them, so they are lost when a parsed tag is rebuilt.
int BuildEditTextTag(TagDefineEditText& tag, const CTextField& field, CTextFonts* fonts)
{
    // The field names its font by family and style; a font the write does not hold
    // leaves the field without one (no flag, id or height).
    uint16_t fontId = 0;
    // The tests run from left to right, so the fonts are asked only when there is a family and a
    // font source; fontId is used only when this holds.
    const bool hasFont = !field.fontFamily.empty() && fonts != nullptr &&
                         fonts->GetFontSymbol(field.fontFamily, field.fontStyle, &fontId) != nullptr;
    uint16_t flags = LineTypeFlags(field.lineType);
    if (!field.embedRanges.empty() || !field.embeddedCharacters.empty())
        flags |= kEditUseOutlines;
    if (!field.initialText.empty())
        flags |= kEditHasText;
    // Zero stands for no maximum, as in the reader, so it is left out instead of written as a
    // limit of 0.
    if (field.maxLength != 0)
        flags |= kEditHasMaxLength;
    if (field.editable == 0)
        flags |= kEditReadOnly;
    if (field.noSelect)
        flags |= kEditNoSelect;
    if (field.border)
        flags |= kEditBorder;
    if (hasFont)
        flags |= kEditHasFont;
    if (HasLayout(field))
        flags |= kEditHasLayout;
    if (field.textColor != kOpaqueBlack)
        flags |= kEditHasTextColor;
    if (field.textKind == kHtmlTextKind)
        flags |= kEditHtml;

    // Bounds and flags change before the body is composed, so they keep the new values even when
    // this function returns 0.
    tag.m_bounds = field.bounds;
    tag.m_flags = flags;
    const uint8_t* body = nullptr;
    const int64_t bytes = ComposeBody(
        static_cast<int64_t>(field.variableName.size()) + 32,
        [&](CSWFBitStream& s) {
            s.WriteUI16(tag.GetCharacterId());
            s.WriteRect(field.bounds);
            s.PadByte();
            s.WriteUI8(flags >> 8);
            s.WriteUI8(flags & 0xFF);
            // Id and height can be written side by side because the font class string that may lie
            // between them is not written.
            if (flags & kEditHasFont) {
                s.WriteUI16(fontId);
                s.WriteUI16(field.fontHeight);
            }
            if (flags & kEditHasTextColor)
                s.WriteUI32(field.textColor);   // R, G, B, A in body order
            if (flags & kEditHasMaxLength)
                s.WriteUI16(field.maxLength);
            if (flags & kEditHasLayout) {
                s.WriteUI8(field.align);
                s.WriteUI16(field.leftMargin);
                s.WriteUI16(field.rightMargin);
                s.WriteUI16(field.indent);
                s.WriteUI16(static_cast<uint16_t>(field.leading));
            }
            WriteString(s, field.variableName);
            if (flags & kEditHasText)
                WriteString(s, field.initialText);
        },
        &body);
    if (bytes < 0)
        return 0;
    return AllocTagWith(tag, kTagDefineEditText, {{body, bytes}});
}

int TagDefineEditText::BuildFrom(CTextField* field, CCharacterBuilder* builder)
{
    return field != nullptr ? BuildEditTextTag(*this, *field, TextFontsOf(builder)) : 0;
}
