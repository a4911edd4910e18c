// DefineEditText: reader and writer over the text field.
#include "swf/codecs/EditTextCodec.h"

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

std::string DefaultEditTextFamily()
{
    return ConvertUtf8ToAnsi("\xE5\xAE\x8B\xE4\xBD\x93");   // the CJK family "Song"
}

int TagDefineEditText::ParseInto(CTextField* field, std::vector<CSymbol*>* symbols, int version)
{
    CSWFBitStream s(GetBody(), GetLength());
    m_characterId = s.ReadUI16();
    s.ReadRect(m_bounds);
    s.AlignByte();
    field->bounds = m_bounds;
    const uint16_t high = s.ReadUI8();
    m_flags = static_cast<uint16_t>(high << 8 | s.ReadUI8());
    field->textKind = (m_flags & kEditHtml) ? kHtmlTextKind : kEditTextKind;
    field->editable = (m_flags & kEditReadOnly) ? 0 : 1;
    field->noSelect = (m_flags & kEditNoSelect) ? 1 : 0;
    field->border = (m_flags & kEditBorder) ? 1 : 0;
    field->lineType = LineTypeOf(m_flags);

    field->fontFamily = DefaultEditTextFamily();
    field->fontStyle = 0;
    if (m_flags & kEditHasFont) {
        m_fontId = s.ReadUI16();
        field->AddDependency(m_fontId);
        if (const FontRecord* font = FindFontRecordInSymbolList(symbols, m_fontId)) {
            field->fontFamily = font->family;
            field->fontStyle = static_cast<uint8_t>(font->style);
            field->embeddedCharacters = FontCharacters(*font);
        }
    }
    if (m_flags & kEditHasFontClass)
        s.ReadString();   // a class name of ActionScript 3 movies; not kept
    if (m_flags & kEditHasFont) {
        m_fontHeight = s.ReadUI16();
        field->fontHeight = m_fontHeight;
    }
    if (m_flags & kEditHasTextColor) {
        m_red = s.ReadUI8();
        m_green = s.ReadUI8();
        m_blue = s.ReadUI8();
        m_alpha = s.ReadUI8();
        field->textColor = static_cast<uint32_t>(m_red) | static_cast<uint32_t>(m_green) << 8 |
                           static_cast<uint32_t>(m_blue) << 16 | static_cast<uint32_t>(m_alpha) << 24;
    }
    // A field without a maximum length has none (0), not the length of a new field.
    m_maxLength = (m_flags & kEditHasMaxLength) ? s.ReadUI16() : 0;
    field->maxLength = m_maxLength;
    if (m_flags & kEditHasLayout) {
        m_align = s.ReadUI8();
        m_leftMargin = s.ReadUI16();
        m_rightMargin = s.ReadUI16();
        m_indent = s.ReadUI16();
        m_leading = s.ReadSI16();
        field->align = m_align;
        field->leftMargin = m_leftMargin;
        field->rightMargin = m_rightMargin;
        field->indent = m_indent;
        field->leading = m_leading;
    }
    m_variableName = DecodeMovieString(s.ReadString(), version);
    field->variableName = m_variableName;
    if (m_flags & kEditHasText) {
        m_initialText = DecodeMovieString(s.ReadString(), version);
        field->initialText = m_initialText;
    }
    return BindSymbol(field);
}

int BuildEditTextTag(TagDefineEditText& tag, const CTextField& field, CTextFonts* fonts)
{
    // The field names its font by family and style; a font the write does not hold
    // leaves the field without one (no flag, id or height).
    uint16_t fontId = 0;
    const bool hasFont = !field.fontFamily.empty() && fonts != nullptr &&
                         fonts->GetFontSymbol(field.fontFamily, field.fontStyle, &fontId) != nullptr;
    uint16_t flags = LineTypeFlags(field.lineType);
    if (!field.embedRanges.empty() || !field.embeddedCharacters.empty())
        flags |= kEditUseOutlines;
    if (!field.initialText.empty())
        flags |= kEditHasText;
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
