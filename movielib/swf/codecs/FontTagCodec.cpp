// The font tags on the model: DefineFont, DefineFont2 and DefineFont3 read into their font
// symbol, DefineFontInfo and DefineFontInfo2 attached to their font, the glyph outlines
// decoded on demand, and DefineFont2 built from an installed font.
#include <algorithm>
#include <cstring>

#include "SWFMovieData.h"
#include "SWFTags.h"
#include "media/fonts/FontFace.h"
#include "media/fonts/SystemFontList.h"
#include "swf/CodePage.h"
#include "swf/codecs/FontCodec.h"
#include "swf/io/BitStream.h"

using SWFMovieData::CShape;
using SWFMovieData::FontRecord;

namespace {

constexpr int kUtf8Version = 6;

// Sets the font's codes, its code array reallocated to exactly that many entries (and
// its advance array, when it has one, to the same count, keeping the advances it had).
void SetFontCodes(FontRecord* font, const std::vector<uint16_t>& codes, int count)
{
    const int previous = font->codeCount;
    font->codeCount = count;
    font->ResizeCodes();
    std::copy_n(codes.begin(), std::min<size_t>(codes.size(), static_cast<size_t>(font->codeCount)), font->codes);
    if (font->advances != nullptr) {
        auto* advances = new int16_t[static_cast<size_t>(font->codeCount) + 1]();
        std::copy_n(font->advances, std::clamp(std::min(previous, font->codeCount), 0, 0xFFFF), advances);
        delete[] font->advances;
        font->advances = advances;
    }
}

void SetFontAdvances(FontRecord* font, const std::vector<int16_t>& advances)
{
    delete[] font->advances;
    font->advances = new int16_t[static_cast<size_t>(font->codeCount) + 1]();
    std::copy_n(advances.begin(), std::min<size_t>(advances.size(), static_cast<size_t>(font->codeCount)),
                font->advances);
}

// The common body of DefineFont2 and DefineFont3: the name decoded for nameVersion, the
// codes for codeVersion.
int ParseFontBody(CFontTagBase* tag, FontRecord* font, int nameVersion, int codeVersion)
{
    // The glyphs are decoded from the tag itself when asked for (DecodeGlyphShapes).
    const FontBody r = ReadFontBody(tag->GetBody(), static_cast<size_t>(std::max(tag->GetLength(), 0)),
                                    GlyphBytes::CountOnly);
    const uint32_t header = static_cast<uint32_t>(tag->GetHeaderLength());
    tag->m_characterId = r.characterId;
    tag->m_fontFlags = r.flags;
    tag->m_languageCode = r.language;
    tag->m_fontName = DecodeFontName(r.name, nameVersion);
    font->family = tag->m_fontName;
    font->style = r.flags & (kFontBold | kFontItalic);
    // A count the offset table cannot hold is cut to the entries it holds, so a short
    // tag claiming many glyphs makes no large tables.
    const auto count = static_cast<uint16_t>(r.glyphs.size());
    tag->m_glyphCount = count;
    tag->m_offsetTableStart = header + r.offsetTable;
    tag->SetGlyphSource(header + r.glyphData, r.glyphDataLength);
    SetFontCodes(font, DecodeFontCodes(r.codes, (r.flags & kFontWideCodes) != 0, codeVersion), count);
    tag->m_codeTableStart = r.codeTable != 0 ? header + r.codeTable : 0;
    if (r.flags & kFontHasLayout) {
        tag->m_ascent = font->ascent = r.ascent;
        tag->m_descent = font->descent = r.descent;
        tag->m_leading = font->leading = r.leading;
        tag->m_advanceTableStart = header + r.advanceTable;
        SetFontAdvances(font, r.advances);
    }
    return tag->BindSymbol(font);
}

// Reads one glyph per offset-table entry in [table, table + entries * width), offsets
// counted from tableBase; glyphs past the table's own entries are empty.
struct GlyphTable {
    uint32_t table = 0;       // where the offsets start (raw tag position)
    uint32_t entries = 0;     // offsets the tag itself holds
    uint32_t width = 2;
    uint32_t tableSize = 0;   // subtracted from every offset
    uint32_t data = 0;        // glyph data start (raw tag position)
    uint32_t dataLength = 0;
};

void DecodeGlyphTable(const TagBase* tag, const GlyphTable& t, int count,
                      std::vector<std::unique_ptr<CShape>>* glyphs)
{
    const uint32_t rawEnd = static_cast<uint32_t>(tag->GetTotalLength());
    const unsigned char* raw = tag->GetRawTag();
    const uint64_t dataEnd = std::min<uint64_t>(uint64_t{t.data} + t.dataLength, rawEnd);
    const int64_t dataLength = dataEnd > t.data ? static_cast<int64_t>(dataEnd - t.data) : 0;
    const uint32_t tableBytes = t.table < rawEnd ? rawEnd - t.table : 0;
    const uint32_t entries = std::min(t.entries, tableBytes / t.width);
    CSWFBitStream offsets(raw != nullptr ? raw + std::min(t.table, rawEnd) : nullptr, tableBytes);
    std::vector<int64_t> starts(entries);
    for (auto& o : starts)
        o = static_cast<int64_t>(t.width == 4 ? offsets.ReadUI32() : offsets.ReadUI16()) - t.tableSize;
    for (int i = 0; i < count; ++i) {
        auto glyph = std::make_unique<CShape>();
        if (static_cast<uint32_t>(i) < entries && raw != nullptr) {
            const int64_t from = starts[static_cast<size_t>(i)];
            const int64_t to = static_cast<uint32_t>(i) + 1 < entries ? starts[static_cast<size_t>(i) + 1] : dataLength;
            if (from >= 0 && from < to && to <= dataLength)
                ReadGlyphShape(raw + t.data + from, static_cast<size_t>(to - from), glyph.get(), 1);
        }
        glyphs->push_back(std::move(glyph));
    }
}

}  // namespace

int CFontTagBase::DecodeGlyphShapes(std::vector<std::unique_ptr<CShape>>* glyphs)
{
    const int count = GetGlyphCount();
    GlyphTable t;
    t.table = m_offsetTableStart;
    t.data = m_glyphDataStart;
    t.dataLength = m_glyphDataLength;
    if (IsDefineFont()) {
        // The offset table's own size is its first offset; glyphs the font info asks for
        // beyond the table's entries stay empty.
        t.entries = std::min<uint32_t>(static_cast<uint32_t>(std::max(count, 0)), m_glyphCount);
        t.tableSize = m_glyphCount * 2u;
        t.data = m_offsetTableStart + t.tableSize;
        t.dataLength = static_cast<uint32_t>(std::max<int64_t>(int64_t{m_length} - 2 - t.tableSize, 0));
    } else {
        t.width = HasWideOffsets() ? 4 : 2;
        t.entries = m_glyphCount;
        t.tableSize = static_cast<uint32_t>(m_glyphCount) * t.width + t.width;
    }
    DecodeGlyphTable(this, t, count, glyphs);
    return 1;
}

// ---------------------------------------------------------------------------------------

int TagDefineFont::ParseInto(FontRecord* font, int)
{
    ReadCharacterId();
    m_offsetTableStart = static_cast<uint32_t>(m_headerLength) + 2;
    // Until a font info says otherwise, the glyphs are those the offset table holds: its
    // first offset is its own size.
    CSWFBitStream s(GetBody(), m_length);
    s.SkipBytes(2);
    const uint32_t tableSize = std::min<uint32_t>(s.ReadUI16(), static_cast<uint32_t>(std::max(m_length - 2, 0)));
    m_glyphCount = static_cast<uint16_t>(tableSize / 2);
    SetGlyphSource(m_offsetTableStart + m_glyphCount * 2u,
                   static_cast<uint32_t>(std::max(m_length - 2 - m_glyphCount * 2, 0)));
    return BindSymbol(font);
}

int TagDefineFont2::ParseInto(FontRecord* font, int version)
{
    return ParseFontBody(this, font, version, version);
}

int TagDefineFont3::ParseInto(FontRecord* font, int version)
{
    return ParseFontBody(this, font, kUtf8Version, version);
}

// ---------------------------------------------------------------------------------------

namespace {

int ParseFontInfo(CFontInfTagBase* tag, SWFMovieData::CMovie* movie, int version, bool info2)
{
    const FontInfoBody r = ReadFontInfoBody(tag->GetBody(), static_cast<size_t>(std::max(tag->GetLength(), 0)), info2);
    tag->m_fontId = r.fontId;
    SWFMovieData::CSymbol* symbol =
        movie != nullptr && movie->property != nullptr ? movie->property->FindSymbol(r.fontId) : nullptr;
    auto* font = dynamic_cast<FontRecord*>(symbol);
    auto* fontTag = font != nullptr ? dynamic_cast<CFontTagBase*>(font->definingTag) : nullptr;
    if (fontTag == nullptr)
        return 0;
    fontTag->AttachFontInfo(tag);
    tag->m_fontName = DecodeFontName(r.name, info2 ? kUtf8Version : version);
    font->family = tag->m_fontName;
    tag->m_fontFlags = r.flags;
    font->style = (r.flags >> 1) & (kFontBold | kFontItalic);
    if (info2)
        tag->m_languageCode = r.language;
    const std::vector<uint16_t> codes =
        info2 ? r.codes : DecodeFontCodes(r.codes, (r.flags & kFontInfoWideCodes) != 0, version);
    tag->m_glyphCount = static_cast<uint16_t>(codes.size());
    tag->m_codeTableStart = static_cast<uint32_t>(tag->GetHeaderLength()) + r.codeTable;
    SetFontCodes(font, codes, static_cast<int>(codes.size()));
    if (fontTag->IsDefineFont()) {
        const uint32_t table = tag->m_glyphCount * 2u;
        const int64_t rest = int64_t{fontTag->GetLength()} - 2 - table;
        fontTag->SetGlyphSource(fontTag->m_offsetTableStart + table, static_cast<uint32_t>(std::max<int64_t>(rest, 0)));
    }
    return 1;
}

// The face style of the installed font of the font's family and style (0 when none).
uint8_t InstalledFaceStyle(const FontRecord* font)
{
    CFontFace face;
    unsigned char style = static_cast<unsigned char>(font->style & (kFontBold | kFontItalic));
    return face.OpenSystemFont(font->family, &style) ? face.style : 0;
}

int BuildFontInfo(CFontInfTagBase* tag, FontRecord* font, bool info2)
{
    FontInfoBody r;
    r.fontId = static_cast<uint16_t>(font->characterId);
    r.name = ConvertAnsiToUtf8(font->family);
    if (info2)
        r.name.push_back('\0');
    r.flags = static_cast<uint8_t>(InstalledFaceStyle(font) * 2 + kFontInfoWideCodes);
    r.language = tag->m_languageCode;
    if (font->codes != nullptr)
        r.codes.assign(font->codes, font->codes + std::max(font->codeCount, 0));
    const std::vector<uint8_t> body = WriteFontInfoBody(r, info2);
    tag->m_fontId = r.fontId;
    tag->m_fontFlags = r.flags;
    tag->m_glyphCount = static_cast<uint16_t>(r.codes.size());
    tag->Alloc(info2 ? kTagDefineFontInfo2 : kTagDefineFontInfo, static_cast<int>(body.size()));
    if (tag->GetBody() != nullptr)
        std::memcpy(tag->GetBody(), body.data(), body.size());
    return 1;
}

}  // namespace

int TagDefineFontInfo::ParseInto(SWFMovieData::CMovie* movie, std::vector<int>*, int version)
{
    return ParseFontInfo(this, movie, version, false);
}

int TagDefineFontInfo2::ParseInto(SWFMovieData::CMovie* movie, std::vector<int>*, int version)
{
    return ParseFontInfo(this, movie, version, true);
}

int TagDefineFontInfo::BuildFrom(FontRecord* font, CCharacterBuilder*)
{
    return BuildFontInfo(this, font, false);
}

int TagDefineFontInfo2::BuildFrom(FontRecord* font, CCharacterBuilder*)
{
    return BuildFontInfo(this, font, true);
}

// ---------------------------------------------------------------------------------------

int TagDefineFont2::BuildFromSystemFont(FontRecord* font)
{
    CFontFace face;
    unsigned char style = static_cast<unsigned char>(font->style & (kFontBold | kFontItalic));
    if (!face.OpenSystemFont(font->family, &style))
        return 0;

    FontBody r;
    r.characterId = m_characterId;
    r.language = static_cast<uint8_t>(CSystemFontList::GetInstance()->GetLanguageCode(font->family));
    r.flags = static_cast<uint8_t>(font->style & (kFontBold | kFontItalic));
    if (font->used)
        r.flags |= kFontHasLayout;
    r.name = ConvertAnsiToUtf8(font->family);
    const int count = font->codes != nullptr ? std::max(font->codeCount, 0) : 0;
    r.codes.assign(font->codes, font->codes + count);
    // The largest code decides the code width, wherever it stands in the list.
    if (!r.codes.empty() && *std::max_element(r.codes.begin(), r.codes.end()) > 127)
        r.flags |= kFontWideCodes;

    font->ascent = r.ascent = face.ascent;
    font->descent = r.descent = face.descent;
    font->leading = r.leading = face.leading;
    std::vector<int16_t> advances(static_cast<size_t>(count));
    std::vector<SWFMovieData::OutlinePoint> outline;
    for (int i = 0; i < count; ++i) {
        outline.clear();
        advances[static_cast<size_t>(i)] = static_cast<int16_t>(face.GetGlyphOutline(&outline, &r.codes[i], style));
        r.glyphs.push_back(WriteGlyphShape(outline));
    }
    SetFontAdvances(font, advances);
    if (r.flags & kFontHasLayout) {
        r.advances = advances;
        r.bounds.assign(static_cast<size_t>(count), FixedGlyphBounds());
    }

    const std::vector<uint8_t> body = WriteFontBody(r);
    Alloc(kTagDefineFont2, static_cast<int>(body.size()));
    if (GetBody() == nullptr)
        return 0;
    std::memcpy(GetBody(), body.data(), body.size());
    const uint32_t header = static_cast<uint32_t>(m_headerLength);
    m_fontFlags = r.flags;
    m_languageCode = r.language;
    m_fontName = font->family;
    m_glyphCount = r.glyphCount;
    m_offsetTableStart = header + r.offsetTable;
    SetGlyphSource(header + r.glyphData, r.glyphDataLength);
    m_codeTableStart = r.codeTable != 0 ? header + r.codeTable : 0;
    m_advanceTableStart = r.advanceTable != 0 ? header + r.advanceTable : 0;
    m_ascent = r.ascent;
    m_descent = r.descent;
    m_leading = r.leading;
    return 1;
}
