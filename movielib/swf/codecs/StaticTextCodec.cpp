#include "swf/codecs/StaticTextCodec.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>

#include "SWFTags.h"
#include "swf/io/BitStream.h"
#include "swf/codecs/BodyComposer.h"
#include "swf/CodePage.h"
#include "TextCodeSet.h"

using SWFMovieData::CSymbol;
using SWFMovieData::CTextField;
using SWFMovieData::FontRecord;
using SWFMovieData::TextLineRecord;
using SWFMovieData::TextRunRecord;

namespace {

constexpr uint8_t kHasFont = 0x08;
constexpr uint8_t kHasColor = 0x04;
constexpr uint8_t kHasYOffset = 0x02;
constexpr uint8_t kHasXOffset = 0x01;
constexpr uint8_t kStyleRecord = 0x80;

// Locale text -> UTF-16 code units (through UTF-8).
std::vector<uint16_t> ToUtf16(const std::string& text)
{
    const std::string u = ConvertAnsiToUtf8(text);
    std::vector<uint16_t> out;
    size_t i = 0;
    while (i < u.size()) {
        const unsigned char c = static_cast<unsigned char>(u[i]);
        uint32_t cp = c;
        size_t len = 1;
        if (c >= 0xF0 && i + 3 < u.size()) {
            cp = ((c & 0x07u) << 18) | ((u[i + 1] & 0x3Fu) << 12) | ((u[i + 2] & 0x3Fu) << 6) | (u[i + 3] & 0x3Fu);
            len = 4;
        } else if (c >= 0xE0 && i + 2 < u.size()) {
            cp = ((c & 0x0Fu) << 12) | ((u[i + 1] & 0x3Fu) << 6) | (u[i + 2] & 0x3Fu);
            len = 3;
        } else if (c >= 0xC0 && i + 1 < u.size()) {
            cp = ((c & 0x1Fu) << 6) | (u[i + 1] & 0x3Fu);
            len = 2;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<uint16_t>(cp));
        }
        i += len;
    }
    return out;
}

uint16_t ClampHeight(double h)
{
    if (!(h > 0))
        return 0;
    if (h > 65535)
        return 65535;
    return static_cast<uint16_t>(h);
}

// Closes a line: finds its baseline (kept, moved by the text's own y offset) and turns
// raised and lowered runs into super- and subscripts.
void CloseLine(TextLineRecord* line, const std::vector<int>& ys, int64_t translateY)
{
    if (line->runs.empty())
        return;
    int baseline = *std::max_element(ys.begin(), ys.end());
    for (size_t i = 0; i < line->runs.size(); ++i) {
        const int gap = baseline - ys[i];
        const int height = line->runs[i]->height;
        if (gap > 0 && height > 0 && static_cast<double>(gap) / height < 0.1)
            baseline = ys[i];
    }
    line->baseline = static_cast<int32_t>(std::clamp<int64_t>(baseline + translateY, INT32_MIN, INT32_MAX));
    line->hasBaseline = 1;
    for (size_t i = 0; i < line->runs.size(); ++i) {
        TextRunRecord* run = line->runs[i];
        const int d = ys[i] - baseline;
        if (d < 0) {
            run->script = 1;
            if (-d * 10.0 / 3.0 - run->height / 0.65 >= 20)
                run->height = ClampHeight(run->height * 2.0);
            else
                run->height = ClampHeight(std::round(run->height / 0.65));
        } else if (d > 0) {
            run->script = 2;
            run->height = ClampHeight(std::round(run->height / 0.65));
        }
    }
}

// A text record's colour into the run template (with alpha from DefineText2 on).
void ReadRecordColour(CSWFBitStream& s, TextRunRecord& style, int version)
{
    style.red = s.ReadUI8();
    style.green = s.ReadUI8();
    style.blue = s.ReadUI8();
    if (version >= 2)
        style.alpha = s.ReadUI8();
}

// A text record's glyphs as a run of the template's style, each with the advance it was
// read with, the pen moved past them; null when there are none or one of them is not in
// the font.
std::unique_ptr<TextRunRecord> ReadGlyphRun(CSWFBitStream& s, const FontRecord& font, const TextRunRecord& style,
                                            int glyphBits, int advanceBits, int64_t& pen)
{
    const unsigned glyphCount = s.ReadUI8();
    std::string utf8;
    std::vector<int32_t> advances(glyphCount);
    bool valid = true;
    for (unsigned g = 0; g < glyphCount; ++g) {
        const uint32_t index = s.ReadBits(static_cast<unsigned>(glyphBits));
        advances[g] = s.ReadSBits(static_cast<unsigned>(advanceBits));
        pen += advances[g];
        if (font.codes != nullptr && index < static_cast<uint32_t>(font.codeCount))
            rwplat::AppendUtf8(utf8, font.codes[index]);
        else
            valid = false;
    }
    if (!valid || glyphCount == 0)
        return nullptr;
    auto run = std::make_unique<TextRunRecord>(style);
    run->text = ConvertUtf8ToAnsi(utf8);
    run->characterCount = static_cast<uint16_t>(glyphCount);
    run->advances = std::move(advances);
    return run;
}

}  // namespace

int SignificantBits(uint32_t value)
{
    int bits = 0;
    while (value) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

void ReadTextRecords(CSWFBitStream& s, std::vector<CSymbol*>* symbols, CTextField* field, const SWFMatrix& matrix,
                     int glyphBits, int advanceBits, int version)
{
    TextRunRecord style;  // the run template: font, colour and height carry over
    FontRecord* font = nullptr;
    // The symbols stay as they are while one text is read: a font id named again is not
    // searched for again.
    int lookedUpId = -1;
    FontRecord* lookedUp = nullptr;
    uint8_t flags = s.ReadUI8();
    // Where the next glyph goes: a record without an x offset goes on from there.
    int64_t pen = 0;
    while (flags & kStyleRecord) {
        auto line = std::make_unique<TextLineRecord>();
        std::vector<int> ys;
        bool firstRecord = true;
        const auto startAt = [&](int64_t x) {
            line->xStart = static_cast<int32_t>(std::clamp<int64_t>(
                x + static_cast<int64_t>(std::trunc(matrix.translateX)) - field->bounds.xMin, INT32_MIN, INT32_MAX));
        };
        startAt(pen);
        for (;;) {
            if (flags & kHasFont) {
                const uint16_t id = s.ReadUI16();
                field->AddDependency(id);
                if (id != lookedUpId) {
                    lookedUpId = id;
                    lookedUp = FindFontRecordInSymbolList(symbols, id);
                }
                if (lookedUp != nullptr)
                    font = lookedUp;
            }
            if (font == nullptr)
                return;  // runs need a font; the lines closed so far stay
            style.fontName = font->family;
            style.fontStyle = static_cast<uint8_t>(font->style);
            if (flags & kHasColor)
                ReadRecordColour(s, style, version);
            if (flags & kHasXOffset) {
                pen = s.ReadSI16();
                // The line starts where its first record does.
                if (firstRecord)
                    startAt(pen);
            }
            firstRecord = false;
            int y;
            if (flags & kHasYOffset)
                y = s.ReadSI16();
            else
                y = ys.empty() ? 0 : ys.back();
            if (flags & kHasFont)
                style.height = s.ReadUI16();
            if (std::unique_ptr<TextRunRecord> run = ReadGlyphRun(s, *font, style, glyphBits, advanceBits, pen)) {
                line->runs.push_back(run.release());
                ys.push_back(y);
            }
            s.AlignByte();
            flags = s.ReadUI8();
            if (!(flags & kStyleRecord) || (flags & (kHasXOffset | kHasYOffset)) == (kHasXOffset | kHasYOffset))
                break;
        }
        CloseLine(line.get(), ys, static_cast<int64_t>(std::trunc(matrix.translateY)));
        field->lines.push_back(line.release());
    }
}

int ParseStaticText(CStaticTextTagBase* tag, CTextField* field, std::vector<CSymbol*>* symbols, int textVersion)
{
    CSWFBitStream s(tag->GetBody(), tag->GetLength());
    tag->m_characterId = s.ReadUI16();
    s.ReadRect(tag->m_textBounds);
    tag->m_textBounds.xMax += 120;
    tag->m_textBounds.yMin += 40;
    field->textKind = 0;
    field->bounds = tag->m_textBounds;
    s.ReadMatrix(tag->m_textMatrix);
    s.AlignByte();
    tag->m_glyphBits = s.ReadUI8();
    tag->m_advanceBits = s.ReadUI8();
    // Fields wider than 32 bits cannot be read: such a text has no records.
    if (tag->m_glyphBits <= 32 && tag->m_advanceBits <= 32)
        ReadTextRecords(s, symbols, field, tag->m_textMatrix, tag->m_glyphBits, tag->m_advanceBits, textVersion);
    return tag->BindSymbol(field);
}

int TagDefineText::ParseInto(CTextField* field, std::vector<CSymbol*>* symbols, int version)
{
    (void)version;
    return ParseStaticText(this, field, symbols, 1);
}

int TagDefineText2::ParseInto(CTextField* field, std::vector<CSymbol*>* symbols, int version)
{
    (void)version;
    return ParseStaticText(this, field, symbols, 2);
}

int TagDefineText::BuildFrom(CTextField* field, CCharacterBuilder* builder)
{
    return BuildStaticText(this, kTagDefineText, field, TextFontsOf(builder), 1);
}

int TagDefineText2::BuildFrom(CTextField* field, CCharacterBuilder* builder)
{
    return BuildStaticText(this, kTagDefineText2, field, TextFontsOf(builder), 2);
}

// ---------------------------------------------------------------------------------------
// Writing

namespace {

struct RunFont {
    FontRecord* font = nullptr;
    uint16_t id = 0;
    std::vector<uint16_t> codes;  // the run's text as UTF-16
};

int GlyphIndex(const FontRecord* font, uint16_t code)
{
    if (font->codes == nullptr)
        return 0;
    for (int i = 0; i < font->codeCount; ++i)
        if (font->codes[i] == code)
            return i;
    return 0;
}

// The running layout values of an edited text may lie anywhere in the int range: they
// are added up in 64 bits and kept inside it.
int32_t ClampToInt32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

class CTextLayout {
public:
    CTextLayout(CTextField* field, CTextFonts* fonts, CSWFBitStream& out, SWFRect& rect, int glyphBits,
                int advanceBits, int version, int64_t translateX, int64_t translateY)
        : m_field(field), m_fonts(fonts), m_out(out), m_rect(rect), m_glyphBits(glyphBits),
          m_advanceBits(advanceBits), m_version(version), m_translateX(translateX), m_translateY(translateY)
    {
    }

    // Writes every line, then the end byte.
    void WriteLines()
    {
        for (TextLineRecord* line : m_field->lines)
            WriteLine(line);
        m_out.PadByte();
        m_out.WriteUI8(0);
    }

private:
    // A run read from a text keeps the advances it was read with while its glyphs are the
    // ones read (its font's metrics may not give them: a font without a layout has none).
    static bool KeepsAdvances(const TextRunRecord* run, const RunFont& rf)
    {
        return !run->advances.empty() && run->advances.size() == rf.codes.size() && run->script == 0;
    }

    struct Piece {
        size_t run;
        size_t first;  // first character in the run
        size_t count;
    };

    void WriteLine(TextLineRecord* line)
    {
        if (line->runs.empty() || line->runs[0]->characterCount == 0 || line->runs[0]->text.empty()) {
            const int h = line->runs.empty() ? 0 : line->runs[0]->height;
            m_rect.yMin = ClampToInt32(static_cast<int64_t>(m_rect.yMin) + h + line->leading);
            return;
        }
        std::vector<RunFont> fonts(line->runs.size());
        for (size_t i = 0; i < line->runs.size(); ++i) {
            TextRunRecord* run = line->runs[i];
            fonts[i].font = m_fonts ? m_fonts->GetFontSymbol(run->fontName, run->fontStyle, &fonts[i].id) : nullptr;
            if (fonts[i].font == nullptr)
                continue;   // a run without its font is left out
            fonts[i].codes = ToUtf16(run->text);
        }
        // The previous written run (font, colour and script comparisons) carries over
        // from line to line.
        bool continuation = false;
        // Measured in the field's coordinates, as the right edge and the wrapped parts are
        // (a line's start counts from the field's left edge).
        int64_t x = static_cast<int64_t>(line->leftMargin) + line->indent + line->xStart + m_rect.xMin + 120;
        int64_t segStartX = x;
        std::vector<Piece> segment;
        for (size_t r = 0; r < line->runs.size(); ++r) {
            TextRunRecord* run = line->runs[r];
            for (size_t c = 0; c < fonts[r].codes.size(); ++c) {
                const int64_t w = CharWidth(run, fonts[r], c);
                // A line read from a text stays one line, as it was read.
                if (x + w > m_rect.xMax && line->hasBaseline == 0) {
                    if (!segment.empty()) {
                        WriteSegment(line, fonts, segment, continuation, static_cast<int>(x - segStartX));
                        segment.clear();
                        continuation = true;
                        x = static_cast<int64_t>(line->leftMargin) + line->indent + m_rect.xMin + 120;
                        segStartX = x;
                    }
                    if (x + w > m_rect.xMax && !continuation)
                        m_rect.xMax = static_cast<int32_t>(std::min<int64_t>(x + w, INT32_MAX));
                }
                if (!segment.empty() && segment.back().run == r)
                    ++segment.back().count;
                else
                    segment.push_back(Piece{r, c, 1});
                x += w;
            }
        }
        if (!segment.empty())
            WriteSegment(line, fonts, segment, continuation, static_cast<int>(x - segStartX));
    }

    int64_t CharWidth(const TextRunRecord* run, const RunFont& rf, size_t c) const
    {
        if (KeepsAdvances(run, rf))
            return run->advances[c];
        const int index = GlyphIndex(rf.font, rf.codes[c]);
        int w = GlyphCellWidth(run->height, GlyphAdvance(rf.font, index));
        if (run->script == 1 || run->script == 2)
            w /= 2;
        return static_cast<int64_t>(w) + run->letterSpacing;
    }

    void WriteSegment(TextLineRecord* line, const std::vector<RunFont>& fonts, const std::vector<Piece>& segment,
                      bool continuation, int width)
    {
        // Every segment, a wrapped part too, steps its baseline down by its largest height
        // less 20 twips. A wrapped part starts with its own x and y offsets, so it reads
        // back as a line of its own: stepped as a line, it is placed again where it was.
        int segLargest = 0;
        for (const Piece& p : segment)
            segLargest = std::max<int>(segLargest, line->runs[p.run]->height);
        const int64_t step = static_cast<int64_t>(segLargest) - 20;

        const int xs = continuation ? 0 : line->xStart;
        // A line read from a text starts where it was read (the reader's offset from the
        // field's left edge, back in the text's own coordinates); a wrapped part starts at
        // the field's left edge.
        int64_t x = (continuation ? static_cast<int64_t>(m_rect.xMin) + 60 : static_cast<int64_t>(line->xStart) + m_rect.xMin) -
                    m_translateX + line->leftMargin;
        // A line read from a text stands on the baseline it was read with.
        if (!continuation && line->hasBaseline != 0)
            m_rect.yMin = ClampToInt32(static_cast<int64_t>(line->baseline) - m_translateY);
        else
            m_rect.yMin = ClampToInt32(m_rect.yMin + step);
        const int64_t y = m_rect.yMin;
        const int64_t span = static_cast<int64_t>(m_rect.xMax) - m_rect.xMin;
        if (line->alignment == 1)
            x += (span - line->indent - line->leftMargin - xs - width - 120) / 2;
        else if (line->alignment == 2)
            x = x + span - line->indent - line->leftMargin - xs - width - 120;

        bool first = true;
        for (const Piece& p : segment) {
            const TextRunRecord* run = line->runs[p.run];
            const RunFont& rf = fonts[p.run];
            const bool script = run->script == 1 || run->script == 2;
            const int h = script ? run->height / 2 : run->height;
            const int raise = run->script == 1 ? -(run->height / 2) : 0;
            size_t done = 0;
            while (done < p.count) {
                const size_t chunk = std::min<size_t>(p.count - done, 255);
                uint8_t flags;
                if (done > 0) {
                    flags = kStyleRecord;  // the same run goes on
                } else {
                    const bool sameFont = m_prevWritten != nullptr && m_prevHeight == h &&
                                          m_prevWritten->fontName == run->fontName &&
                                          m_prevWritten->fontStyle == run->fontStyle;
                    flags = sameFont ? kStyleRecord : (kStyleRecord | kHasFont);
                    const bool colourDiffers =
                        m_prevWritten == nullptr || m_prevWritten->red != run->red ||
                        m_prevWritten->green != run->green || m_prevWritten->blue != run->blue ||
                        (m_version >= 2 && m_prevWritten->alpha != run->alpha);
                    if (colourDiffers)
                        flags |= kHasColor;
                    // A run on the previous run's line needs no y of its own: the
                    // reader carries that y over. A subscript is written on the baseline
                    // and reads back as a plain run, so the y is compared, not the script.
                    if (first || m_prevWritten == nullptr || m_prevY != y + raise)
                        flags |= kHasYOffset;
                    if (first)
                        flags |= kHasXOffset;
                }
                m_out.PadByte();
                m_out.WriteUI8(flags);
                if (flags & kHasFont)
                    m_out.WriteUI16(rf.id);
                if (flags & kHasColor) {
                    m_out.WriteUI8(run->red);
                    m_out.WriteUI8(run->green);
                    m_out.WriteUI8(run->blue);
                    if (m_version >= 2)
                        m_out.WriteUI8(run->alpha);
                }
                if (flags & kHasXOffset)
                    m_out.WriteUI16(static_cast<uint16_t>(static_cast<int16_t>(x)));
                if (flags & kHasYOffset)
                    m_out.WriteUI16(static_cast<uint16_t>(static_cast<int16_t>(y + raise)));
                if (flags & kHasFont)
                    m_out.WriteUI16(static_cast<uint16_t>(h));
                m_out.WriteUI8(static_cast<uint32_t>(chunk));
                for (size_t k = 0; k < chunk; ++k) {
                    const uint16_t code = rf.codes[p.first + done + k];
                    const int index = GlyphIndex(rf.font, code);
                    int32_t advance = 0;
                    if (KeepsAdvances(run, rf)) {
                        advance = run->advances[p.first + done + k];
                        x += advance;
                    } else {
                        advance = ClampToInt32(static_cast<int64_t>(GlyphCellWidth(h, GlyphAdvance(rf.font, index))) +
                                               run->letterSpacing);
                        if (advance < 0)
                            advance = 0;
                        else
                            x += advance;
                    }
                    if (m_glyphBits > 0)
                        m_out.PutBits(static_cast<uint32_t>(index) & ((m_glyphBits >= 32) ? 0xFFFFFFFFu : ((1u << m_glyphBits) - 1)),
                                      static_cast<unsigned>(m_glyphBits));
                    if (m_advanceBits > 0)
                        m_out.PutBits(MaskToBits(advance, static_cast<unsigned>(m_advanceBits)) &
                                          ((m_advanceBits >= 32) ? 0xFFFFFFFFu : ((1u << m_advanceBits) - 1)),
                                      static_cast<unsigned>(m_advanceBits));
                }
                done += chunk;
                first = false;
            }
            if (p.count > 0) {
                m_prevWritten = run;
                m_prevHeight = h;
                m_prevY = y + raise;
            }
        }
        m_rect.yMin = ClampToInt32(static_cast<int64_t>(m_rect.yMin) + line->leading);
    }

    CTextField* m_field;
    CTextFonts* m_fonts;
    CSWFBitStream& m_out;
    SWFRect& m_rect;
    int m_glyphBits;
    int m_advanceBits;
    int m_version;
    int64_t m_translateX;   // whole twips of the text's matrix
    int64_t m_translateY;
    const TextRunRecord* m_prevWritten = nullptr;
    int m_prevHeight = 0;
    int64_t m_prevY = 0;   // the y the previous written run stands on
};

}  // namespace

int BuildStaticText(CStaticTextTagBase* tag, int code, CTextField* field, CTextFonts* fonts, int textVersion)
{
    int maxHeight = 0;
    int maxSpacing = 0;
    int64_t estimate = 3;
    int64_t widestKept = 0;   // of the advances runs keep as read
    for (TextLineRecord* line : field->lines) {
        for (TextRunRecord* run : line->runs) {
            maxHeight = std::max<int>(maxHeight, run->height);
            maxSpacing = std::max(maxSpacing, run->letterSpacing);
            for (int32_t advance : run->advances)
                widestKept = std::max(widestKept, std::abs(static_cast<int64_t>(advance)));
        }
    }
    const int glyphBits = fonts ? SignificantBits(static_cast<uint32_t>(std::max(0, fonts->MaxFontCodeCount()))) : 0;
    const int widest = static_cast<int>(std::max<int64_t>(fonts ? fonts->MaxGlyphWidth(maxHeight) : 0, std::min<int64_t>(widestKept, INT32_MAX)));
    const int64_t widestAdvance = std::clamp<int64_t>(static_cast<int64_t>(widest) + maxSpacing, 0, UINT32_MAX);
    const int advanceBits = std::min(32, 1 + SignificantBits(static_cast<uint32_t>(widestAdvance)));
    tag->m_glyphBits = static_cast<uint8_t>(glyphBits);
    tag->m_advanceBits = static_cast<uint8_t>(advanceBits);
    // The records' size estimate (every run a record of its own) only starts the
    // scratch block, which grows until the records fit.
    for (TextLineRecord* line : field->lines)
        for (TextRunRecord* run : line->runs)
            estimate += static_cast<int64_t>(run->characterCount) * ((glyphBits + advanceBits) / 8 + 1) + 12;
    const uint8_t* records = nullptr;
    const int64_t recordBytes = ComposeBody(
        estimate + 29,
        [&](CSWFBitStream& stream) {
            SWFRect layout = field->bounds;
            CTextLayout(field, fonts, stream, layout, glyphBits, advanceBits, textVersion,
                        static_cast<int64_t>(std::trunc(tag->m_textMatrix.translateX)),
                        static_cast<int64_t>(std::trunc(tag->m_textMatrix.translateY)))
                .WriteLines();
        },
        &records);
    if (recordBytes < 0)
        return 0;

    uint8_t header[64];
    std::memset(header, 0, sizeof header);
    CSWFBitStream h(header, sizeof header);
    h.WriteUI16(tag->m_characterId);
    SWFRect bounds = field->bounds;
    bounds.xMax = ClampToInt32(static_cast<int64_t>(bounds.xMax) - 120);
    bounds.yMin = ClampToInt32(static_cast<int64_t>(bounds.yMin) - 40);
    tag->m_textBounds = bounds;
    h.WriteRect(bounds);
    h.WriteMatrix(tag->m_textMatrix);
    h.PadByte();
    h.WriteUI8(static_cast<uint32_t>(glyphBits));
    h.WriteUI8(static_cast<uint32_t>(advanceBits));
    const int headerBytes = h.WrittenBytes();

    return AllocTagWith(*tag, code, {{header, headerBytes}, {records, recordBytes}});
}
