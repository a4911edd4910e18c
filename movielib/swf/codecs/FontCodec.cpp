// The font body records, the glyph SHAPE reader and writer and the code conversion.
#include "swf/codecs/FontCodec.h"

#include <algorithm>
#include <cstdlib>

#include "TextCodeSet.h"
#include "media/fonts/FontFace.h"
#include "swf/CodePage.h"
#include "swf/codecs/BodyComposer.h"
#include "swf/io/BitStream.h"

using SWFMovieData::CShape;
using SWFMovieData::OutlinePoint;

namespace {

// WriteFontBody cuts the glyph list to this, since its count is a UI16; ReadFontInfoBody uses it
// as a ceiling, because that body holds no count.
constexpr uint16_t kMaxGlyphs = 0xFFFF;

// A composed body (see ComposeBody) as bytes of its own.
template <typename Compose>
std::vector<uint8_t> ComposeBits(size_t startSize, Compose&& compose)
{
    const uint8_t* body = nullptr;
    const int64_t bytes = ComposeBody(static_cast<int64_t>(startSize), compose, &body);
    // A failed composition and an empty one both give an empty vector, so callers cannot tell them
    // apart.
    return bytes > 0 ? std::vector<uint8_t>(body, body + bytes) : std::vector<uint8_t>();
}

bool RectEqual(const SWFRect& a, const SWFRect& b)
{
    return a.xMin == b.xMin && a.xMax == b.xMax && a.yMin == b.yMin && a.yMax == b.yMax;
}

std::string ReadStoredBytes(CSWFBitStream& s, size_t n)
{
    // The length comes from the body and may exceed what is left: a length of 10 with 4 bytes left
    // gives a 4-byte string.
    n = std::min(n, static_cast<size_t>(std::max<int64_t>(s.BytesLeft(), 0)));
    std::string out(n, '\0');
    s.ReadBytes(out.data(), n);
    return out;
}

// How many whole items of itemBytes the rest of the stream can hold, at most count.
size_t FittingCount(const CSWFBitStream& s, size_t count, size_t itemBytes)
{
    // Keeps a declared count from sizing a list beyond the data: 65535 items of 4 bytes with 10
    // bytes left give 2.
    return std::min(count, static_cast<size_t>(std::max<int64_t>(s.BytesLeft(), 0)) / itemBytes);
}

uint16_t ReadCode(CSWFBitStream& s, bool wide)
{
    return wide ? s.ReadUI16() : s.ReadUI8();
}

void WriteCode(CSWFBitStream& s, uint16_t code, bool wide)
{
    // In narrow form the high byte of the code is dropped.
    if (wide)
        s.WriteUI16(code);
    else
        s.WriteUI8(code & 0xFF);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// DefineFont2 / DefineFont3

bool FontBody::operator==(const FontBody& o) const
{
    // The sizes must agree before the loop indexes both lists.
    if (bounds.size() != o.bounds.size())
        return false;
    for (size_t i = 0; i < bounds.size(); ++i)
        if (!RectEqual(bounds[i], o.bounds[i]))
            return false;
    // Positions in the body count as well as contents, and a body read without copying its glyph
    // bytes can differ from the same body read with them.
    return characterId == o.characterId && flags == o.flags && language == o.language && name == o.name &&
           glyphCount == o.glyphCount && glyphs == o.glyphs && codes == o.codes && ascent == o.ascent &&
           descent == o.descent && leading == o.leading && advances == o.advances && kerning == o.kerning &&
           offsetTable == o.offsetTable && glyphData == o.glyphData && glyphDataLength == o.glyphDataLength &&
           codeTable == o.codeTable && advanceTable == o.advanceTable;
}

namespace {

// The offset table and the glyph data after it. Offsets count from the table's start; a
// glyph whose range leaves the glyph data or runs backwards is kept empty.
void ReadGlyphTable(CSWFBitStream& s, const uint8_t* body, size_t length, GlyphBytes glyphBytes, FontBody& r)
{
    // With two glyphs and narrow offsets the table takes 6 bytes. Offsets 6 and 10 followed by
    // code table offset 15 then give glyphs of 4 and 5 bytes.
    const bool wide = (r.flags & kFontWideOffsets) != 0;
    const uint32_t width = wide ? 4 : 2;
    r.offsetTable = static_cast<uint32_t>(s.BytePosition());
    // A truncated body yields fewer entries than glyphCount.
    const size_t entries = FittingCount(s, r.glyphCount, width);
    std::vector<uint32_t> offsets(entries);
    for (auto& o : offsets)
        o = wide ? s.ReadUI32() : s.ReadUI16();
    // Stored right after the glyph offsets; it also marks the end of the last glyph.
    const uint32_t codeTableOffset = wide ? s.ReadUI32() : s.ReadUI16();
    // Uses the declared count, not the entries that were read, because stored offsets are relative
    // to the full table. The extra width is the code table offset.
    const uint32_t tableSize = static_cast<uint32_t>(r.glyphCount) * width + width;
    // Held to the body's length, so the subtraction for room below cannot wrap.
    r.glyphData = std::min<uint32_t>(r.offsetTable + tableSize, static_cast<uint32_t>(length));
    const uint32_t room = static_cast<uint32_t>(length) - r.glyphData;
    r.glyphDataLength = codeTableOffset > tableSize ? std::min(codeTableOffset - tableSize, room) : 0;

    // The list gets its size even when the bytes are not copied, so its length still tells how
    // many entries were read.
    r.glyphs.assign(entries, {});
    for (size_t i = 0; i < entries && glyphBytes == GlyphBytes::Copy; ++i) {
        const uint32_t next = i + 1 < entries ? offsets[i + 1] : codeTableOffset;
        // The order of the tests matters: the first two ensure that next is not below tableSize,
        // so the unsigned subtraction in the third cannot wrap.
        if (offsets[i] < tableSize || next < offsets[i] || next - tableSize > r.glyphDataLength)
            continue;
        const uint8_t* from = body + r.glyphData + (offsets[i] - tableSize);
        r.glyphs[i].assign(from, from + (next - offsets[i]));
    }
    // The glyph bytes were taken through the body pointer, not the stream, so the stream is moved
    // past them to where the codes start.
    s.Reattach(body + r.glyphData + r.glyphDataLength);
}

// Lists are cut to what the body can hold and may end up shorter than glyphCount; WriteFontBody
// fills such gaps with zeros.
void ReadLayout(CSWFBitStream& s, FontBody& r)
{
    const bool wideCodes = (r.flags & kFontWideCodes) != 0;
    r.ascent = s.ReadSI16();
    r.descent = s.ReadSI16();
    r.leading = s.ReadSI16();
    r.advanceTable = static_cast<uint32_t>(s.BytePosition());
    r.advances.resize(FittingCount(s, r.glyphCount, 2));
    for (auto& a : r.advances)
        a = s.ReadSI16();
    // A rectangle takes varying bits, so this only reserves room, at one byte apiece; the loop's
    // end test decides how many are read.
    r.bounds.reserve(FittingCount(s, r.glyphCount, 1));
    for (size_t i = 0; i < r.glyphCount && !s.AtEnd(); ++i) {
        SWFRect rect;
        s.ReadRect(rect);
        r.bounds.push_back(rect);
    }
    // The bounds are packed in bits, while the kerning count starts on a whole byte.
    s.AlignByte();
    const uint16_t kerningCount = s.ReadUI16();
    // A record is two codes and a two-byte adjustment: 6 bytes with wide codes, 4 with narrow
    // ones.
    r.kerning.resize(FittingCount(s, kerningCount, wideCodes ? 6 : 4));
    for (auto& k : r.kerning) {
        k.code1 = ReadCode(s, wideCodes);
        k.code2 = ReadCode(s, wideCodes);
        k.adjustment = s.ReadSI16();
    }
}

}  // namespace

// Sections are read in body order, each starting where the one before ended. The positions noted
// on the way count from the start of the body.
FontBody ReadFontBody(const uint8_t* body, size_t length, GlyphBytes glyphBytes)
{
    FontBody r;
    if (body == nullptr)
        length = 0;
    CSWFBitStream s(body, static_cast<int64_t>(length));
    r.characterId = s.ReadUI16();
    r.flags = s.ReadUI8();
    r.language = s.ReadUI8();
    r.name = ReadStoredBytes(s, s.ReadUI8());
    r.glyphCount = s.ReadUI16();
    // ReadGlyphTable does pointer arithmetic on the body, so a null one must stop here.
    if (body == nullptr)
        return r;
    ReadGlyphTable(s, body, length, glyphBytes, r);
    const bool wideCodes = (r.flags & kFontWideCodes) != 0;
    // Without glyphs there are no codes, and codeTable keeps its initial value.
    if (r.glyphCount > 0) {
        r.codeTable = static_cast<uint32_t>(s.BytePosition());
        r.codes.resize(FittingCount(s, r.glyphCount, wideCodes ? 2 : 1));
        for (auto& c : r.codes)
            c = ReadCode(s, wideCodes);
    }
    if (r.flags & kFontHasLayout)
        ReadLayout(s, r);
    return r;
}

// Brings r in line with the bytes it writes: the glyph list and name may be cut, the count, offset
// flag and table positions are set anew. The caller's body is therefore changed by a write.
std::vector<uint8_t> WriteFontBody(FontBody& r)
{
    if (r.glyphs.size() > kMaxGlyphs)
        r.glyphs.resize(kMaxGlyphs);
    const uint32_t n = static_cast<uint32_t>(r.glyphs.size());
    r.glyphCount = static_cast<uint16_t>(n);
    uint64_t glyphBytes = 0;
    for (const auto& g : r.glyphs)
        glyphBytes += g.size();
    // The largest offset is that of the code table, the glyph bytes plus the table of 2n + 2. With
    // 100 glyphs, 65333 glyph bytes reach 65535 and still fit; one more needs wide offsets. A flag
    // already set stays set for small fonts.
    if (glyphBytes + 2 * n + 2 > 0xFFFF)
        r.flags |= kFontWideOffsets;
    const bool wide = (r.flags & kFontWideOffsets) != 0;
    const bool wideCodes = (r.flags & kFontWideCodes) != 0;
    const uint32_t tableSize = wide ? 4 * n + 4 : 2 * n + 2;
    // The name's length is stored in one byte.
    if (r.name.size() > 0xFF)
        r.name.resize(0xFF);

    // The 7 bytes are the id (2), flags, language, name length (1 each) and glyph count (2). These
    // sums must follow any change to the order or widths written below.
    r.offsetTable = static_cast<uint32_t>(7 + r.name.size());
    r.glyphData = r.offsetTable + tableSize;
    r.glyphDataLength = static_cast<uint32_t>(glyphBytes);
    r.codeTable = n > 0 ? r.glyphData + r.glyphDataLength : 0;
    r.advanceTable = 0;
    // The advances come after the codes and the 6 bytes of ascent, descent and leading.
    if (r.flags & kFontHasLayout)
        r.advanceTable = r.glyphData + r.glyphDataLength + n * (wideCodes ? 2 : 1) + 6;
    const size_t start = r.glyphData + glyphBytes + n * 16 + r.kerning.size() * 6 + 16;

    return ComposeBits(start, [&](CSWFBitStream& s) {
        s.WriteUI16(r.characterId);
        s.WriteUI8(r.flags);
        s.WriteUI8(r.language);
        s.WriteUI8(static_cast<uint32_t>(r.name.size()));
        s.WriteBytes(r.name.data(), r.name.size());
        s.WriteUI16(n);
        uint32_t offset = tableSize;
        // Runs once more than there are glyphs, and the last round writes the code table offset.
        // Glyph sizes 4 and 5 with narrow offsets give 6, 10, 15, as ReadGlyphTable expects.
        for (uint32_t i = 0; i <= n; ++i) {
            if (wide)
                s.WriteUI32(offset);
            else
                s.WriteUI16(offset);
            if (i < n)
                offset += static_cast<uint32_t>(r.glyphs[i].size());
        }
        for (const auto& g : r.glyphs)
            s.WriteBytes(g.data(), g.size());
        // There must be exactly n codes, because the body stores no separate count for them; a
        // short list is filled up with zeros, and the advances and bounds below likewise.
        for (uint32_t i = 0; i < n; ++i)
            WriteCode(s, i < r.codes.size() ? r.codes[i] : 0, wideCodes);
        if (!(r.flags & kFontHasLayout))
            return;
        s.WriteUI16(static_cast<uint16_t>(r.ascent));
        s.WriteUI16(static_cast<uint16_t>(r.descent));
        s.WriteUI16(static_cast<uint16_t>(r.leading));
        for (uint32_t i = 0; i < n; ++i)
            s.WriteUI16(static_cast<uint16_t>(i < r.advances.size() ? r.advances[i] : 0));
        for (uint32_t i = 0; i < n; ++i)
            s.WriteRect(i < r.bounds.size() ? r.bounds[i] : SWFRect{});
        // Ends the bit-packed bounds on a whole byte, matching the AlignByte in ReadLayout.
        s.PadByte();
        s.WriteUI16(static_cast<uint32_t>(std::min<size_t>(r.kerning.size(), 0xFFFF)));
        // Stops at the same limit as the count above, so the count and the records agree.
        for (size_t i = 0; i < r.kerning.size() && i < 0xFFFF; ++i) {
            WriteCode(s, r.kerning[i].code1, wideCodes);
            WriteCode(s, r.kerning[i].code2, wideCodes);
            s.WriteUI16(static_cast<uint16_t>(r.kerning[i].adjustment));
        }
    });
}

SWFRect FixedGlyphBounds()
{
    SWFRect r;
    r.xMin = 10;
    r.xMax = 100;
    r.yMin = 20;
    r.yMax = 200;
    return r;
}

// ---------------------------------------------------------------------------------------
// DefineFontInfo / DefineFontInfo2

FontInfoBody ReadFontInfoBody(const uint8_t* body, size_t length, bool info2)
{
    FontInfoBody r;
    if (body == nullptr)
        length = 0;
    CSWFBitStream s(body, static_cast<int64_t>(length));
    r.fontId = s.ReadUI16();
    r.name = ReadStoredBytes(s, s.ReadUI8());
    r.flags = s.ReadUI8();
    if (info2)
        r.language = s.ReadUI8();
    r.codeTable = static_cast<uint32_t>(s.BytePosition());
    // The second form has two-byte codes whatever its flag says. WriteFontInfoBody applies the
    // same rule.
    const bool wide = info2 || (r.flags & kFontInfoWideCodes) != 0;
    // No count is stored, so the codes fill the rest of the body: 7 bytes left give 3 wide codes,
    // and the odd byte is ignored.
    r.codes.resize(FittingCount(s, kMaxGlyphs, wide ? 2 : 1));
    for (auto& c : r.codes)
        c = ReadCode(s, wide);
    return r;
}

std::vector<uint8_t> WriteFontInfoBody(const FontInfoBody& r, bool info2)
{
    const bool wide = info2 || (r.flags & kFontInfoWideCodes) != 0;
    // The name is cut only in the output; unlike WriteFontBody, this leaves the caller's body
    // unchanged.
    const size_t nameLength = std::min<size_t>(r.name.size(), 0xFF);
    return ComposeBits(nameLength + r.codes.size() * 2 + 8, [&](CSWFBitStream& s) {
        s.WriteUI16(r.fontId);
        s.WriteUI8(static_cast<uint32_t>(nameLength));
        s.WriteBytes(r.name.data(), nameLength);
        s.WriteUI8(r.flags);
        if (info2)
            s.WriteUI8(r.language);
        for (uint16_t c : r.codes)
            WriteCode(s, c, wide);
    });
}

// ---------------------------------------------------------------------------------------
// Names and codes

std::string DecodeFontName(const std::string& stored, int version)
{
    // The stored name may carry a terminator inside its counted length. When there is none, find
    // gives npos and the whole name is taken.
    const size_t end = stored.find('\0');
    return DecodeMovieString(std::string_view(stored).substr(0, end), version);
}

namespace {

// The one UTF-16 unit that UTF-8 text holds, or -1 when it holds anything else (more
// characters, a character outside the basic plane, or the replacement character).
int SingleUtf16Unit(const std::string& utf8)
{
    if (utf8.empty())
        return -1;
    const auto b = [&](size_t i) { return static_cast<uint8_t>(utf8[i]); };
    // Stays -1 unless the text is exactly one sequence of one to three bytes. E5 AE 8B gives
    // 0x5000 | 0xB80 | 0x0B, which is 0x5B8B.
    int value = -1;
    if (utf8.size() == 1 && b(0) < 0x80)
        value = b(0);
    else if (utf8.size() == 2 && (b(0) & 0xE0) == 0xC0 && (b(1) & 0xC0) == 0x80)
        value = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    else if (utf8.size() == 3 && (b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80)
        value = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    // The replacement character stands for bytes the conversion could not map, so it counts as no
    // result and DecodeLegacyCode keeps the stored code.
    return value == 0xFFFD ? -1 : value;
}

uint16_t DecodeLegacyCode(uint16_t stored, bool wide, const std::string& codePage)
{
    std::string bytes;
    // The high byte is the lead byte and goes first: in GBK, 0xCBCE becomes CB CE and converts to
    // 0x5B8B. A zero high byte is left out, as it would add a second character and make the
    // conversion fail.
    if (wide && (stored >> 8) != 0)
        bytes.push_back(static_cast<char>(stored >> 8));
    bytes.push_back(static_cast<char>(stored & 0xFF));
    const int unit = SingleUtf16Unit(rwplat::ConvertText(bytes, codePage, "UTF-8"));
    return unit < 0 ? stored : static_cast<uint16_t>(unit);
}

}  // namespace

std::vector<uint16_t> DecodeFontCodes(const std::vector<uint16_t>& stored, bool wide, int version)
{
    // From version 6 on the codes are Unicode already; earlier ones are in the legacy code page.
    if (version >= 6)
        return stored;
    const std::string codePage = rwplat::GetLegacyCodePage();
    std::vector<uint16_t> out(stored.size());
    for (size_t i = 0; i < stored.size(); ++i)
        out[i] = DecodeLegacyCode(stored[i], wide, codePage);
    return out;
}

// ---------------------------------------------------------------------------------------
// Glyph SHAPEs

namespace {

// Shape-record field widths and flags.
enum ShapeRecordFlag : uint32_t {
    kStateMoveTo = 0x01,
    kStateFillStyle0 = 0x02,
    kStateFillStyle1 = 0x04,
    kStateLineStyle = 0x08,
    kStateNewStyles = 0x10,
};

constexpr uint8_t kFillSolid = 0x00;
constexpr uint8_t kFillLinearGradient = 0x10;
constexpr uint8_t kFillRadialGradient = 0x12;
constexpr uint8_t kFillFocalGradient = 0x13;
constexpr uint8_t kFillFirstBitmap = 0x40;
constexpr uint8_t kFillLastBitmap = 0x43;
constexpr uint8_t kExtendedCount = 0xFF;

// A style array count: UI8, or 0xFF and a UI16 after it from shape version 2 on; with
// version 1 the 0xFF marks the glyph as invalid (-1).
int ReadStyleCount(CSWFBitStream& s, int shapeVersion)
{
    const uint8_t count = s.ReadUI8();
    if (count != kExtendedCount)
        return count;
    return shapeVersion == 1 ? -1 : s.ReadUI16();
}

void ReadColour(CSWFBitStream& s, SWFMovieData::SWFFillStyle& f, int shapeVersion)
{
    f.red = s.ReadUI8();
    f.green = s.ReadUI8();
    f.blue = s.ReadUI8();
    // Colours carry alpha from shape version 3 on; before that there is no such byte and the
    // colour is opaque.
    f.alpha = shapeVersion >= 3 ? s.ReadUI8() : 255;
}

// False for a fill the glyph reader refuses (focal gradients, unknown types).
bool ReadFillStyle(CSWFBitStream& s, SWFMovieData::SWFFillStyle& f, int shapeVersion)
{
    // The data that follows depends on the type. After a refused type the stream stands inside the
    // style, so the caller has to give up the glyph and not read on.
    f.type = s.ReadUI8();
    if (f.type == kFillSolid) {
        ReadColour(s, f, shapeVersion);
    } else if (f.type == kFillLinearGradient || f.type == kFillRadialGradient) {
        s.ReadMatrix(f.matrix);
        s.ReadGradient(f.gradient, shapeVersion);
    } else if (f.type >= kFillFirstBitmap && f.type <= kFillLastBitmap) {
        f.bitmapId = s.ReadUI16();
        s.ReadMatrix(f.matrix);
    }
    // Focal gradients and unknown types end the glyph.
    return f.type != kFillFocalGradient && (f.type == kFillSolid || f.type == kFillLinearGradient ||
                                            f.type == kFillRadialGradient ||
                                            (f.type >= kFillFirstBitmap && f.type <= kFillLastBitmap));
}

bool ReadNewStyles(CSWFBitStream& s, CShape* glyph, int shapeVersion)
{
    // Style arrays start on a whole byte, while the record before them is packed in bits.
    s.AlignByte();
    const int fills = ReadStyleCount(s, shapeVersion);
    if (fills < 0)
        return false;
    // The end test keeps a large count in a short body from adding styles that have no data.
    for (int i = 0; i < fills && !s.AtEnd(); ++i) {
        SWFMovieData::SWFFillStyle f;
        if (!ReadFillStyle(s, f, shapeVersion))
            return false;
        // New styles are appended and earlier ones stay, since style sets already recorded still
        // refer to them by index.
        glyph->fillStyles.push_back(f);
    }
    const int lines = ReadStyleCount(s, shapeVersion);
    if (lines < 0)
        return false;
    for (int i = 0; i < lines && !s.AtEnd(); ++i) {
        SWFMovieData::SWFLineStyle l;
        l.width = s.ReadUI16();
        ReadColour(s, l.fill, shapeVersion);
        glyph->lineStyles.push_back(l);
    }
    return true;
}

// Positions are counted from 1, because 0 on an outline point means that it has no style set.
uint16_t FindOrAddStyleSet(CShape* glyph, const SWFMovieData::SWFStyleSet& set)
{
    for (size_t i = 0; i < glyph->styleSets.size(); ++i) {
        const auto& e = glyph->styleSets[i];
        if (e.lineStyle == set.lineStyle && e.fillStyle0 == set.fillStyle0 && e.fillStyle1 == set.fillStyle1)
            return static_cast<uint16_t>(i + 1);
    }
    glyph->styleSets.push_back(set);
    return static_cast<uint16_t>(glyph->styleSets.size());
}

// The glyph reader's running state: the pen in 64 bits (deltas of a hostile glyph may
// add up past 32), the current styles and the style-set position waiting for a move.
struct GlyphPen {
    int64_t x = 0;
    int64_t y = 0;
    unsigned fillBits = 0;
    unsigned lineBits = 0;
    uint16_t fillBase = 0;
    uint16_t lineBase = 0;
    SWFMovieData::SWFStyleSet styles;
    uint16_t pendingSet = 0;

    // The running position stays in 64 bits; only the copy stored in the point is narrowed.
    void Add(CShape* glyph, uint8_t flags, uint16_t set = 0) const
    {
        OutlinePoint p;
        p.x = static_cast<int32_t>(x);
        p.y = static_cast<int32_t>(y);
        p.styleSet = set;
        p.flags = flags;
        glyph->outline.push_back(p);
    }
};

// A stored 0 means no style and must stay 0 whatever the base. Otherwise the index is moved to the
// latest arrays: 2 with base 3 gives 5.
uint16_t StyleIndex(uint32_t stored, uint16_t base)
{
    return static_cast<uint16_t>(stored == 0 ? 0 : stored + base);
}

// A STYLECHANGERECORD; false when it makes the glyph invalid.
bool ReadStyleChange(CSWFBitStream& s, CShape* glyph, GlyphPen& pen, uint32_t flags, int shapeVersion)
{
    // The parts follow in a fixed order: move, fill 0, fill 1, line, new styles. A move is
    // absolute and replaces the pen position, while edges add to it.
    if (flags & kStateMoveTo) {
        const unsigned n = s.ReadBits(5);
        pen.x = s.ReadSBits(n);
        pen.y = s.ReadSBits(n);
    }
    if (flags & kStateFillStyle0)
        pen.styles.fillStyle0 = StyleIndex(s.ReadBits(pen.fillBits), pen.fillBase);
    if (flags & kStateFillStyle1)
        pen.styles.fillStyle1 = StyleIndex(s.ReadBits(pen.fillBits), pen.fillBase);
    if (flags & kStateLineStyle)
        pen.styles.lineStyle = StyleIndex(s.ReadBits(pen.lineBits), pen.lineBase);
    if (flags & kStateNewStyles) {
        // Taken before ReadNewStyles appends to the lists. With three fills present the base
        // becomes 3, so a later index 1 means the fourth. Indexes in this same record were read
        // above and still use the old bases.
        const size_t fills = glyph->fillStyles.size();
        const size_t lines = glyph->lineStyles.size();
        if (!ReadNewStyles(s, glyph, shapeVersion))
            return false;
        pen.fillBase = static_cast<uint16_t>(fills);
        pen.lineBase = static_cast<uint16_t>(lines);
        pen.fillBits = s.ReadBits(4);
        pen.lineBits = s.ReadBits(4);
    }
    // A change without a move leaves the set waiting, so edges before the next move carry 0.
    // Clearing it after use keeps later moves from repeating the set.
    if (flags & (kStateFillStyle0 | kStateFillStyle1 | kStateLineStyle))
        pen.pendingSet = FindOrAddStyleSet(glyph, pen.styles);
    if (flags & kStateMoveTo) {
        pen.Add(glyph, kOutlineMoveTo, pen.pendingSet);
        pen.pendingSet = 0;
    }
    return true;
}

void ReadEdge(CSWFBitStream& s, CShape* glyph, GlyphPen& pen)
{
    const bool straight = s.ReadBit() != 0;
    // The field holds the width less 2: a stored 3 means deltas of 5 bits.
    const unsigned n = s.ReadBits(4) + 2;
    if (straight) {
        // A first bit of 1 announces both deltas; otherwise a second bit chooses between a
        // vertical and a horizontal line.
        if (s.ReadBit()) {
            pen.x += s.ReadSBits(n);
            pen.y += s.ReadSBits(n);
        } else if (s.ReadBit()) {
            pen.y += s.ReadSBits(n);
        } else {
            pen.x += s.ReadSBits(n);
        }
        pen.Add(glyph, 0);
        return;
    }
    // The control point counts from the pen and the end point from the control point. From (0,0),
    // deltas (10,0) and (0,10) give control (10,0) and end (10,10).
    pen.x += s.ReadSBits(n);
    pen.y += s.ReadSBits(n);
    pen.Add(glyph, kOutlineControl);
    pen.x += s.ReadSBits(n);
    pen.y += s.ReadSBits(n);
    pen.Add(glyph, 0);
}

}  // namespace

// Points and styles are added to what the glyph holds. Missing data is a valid empty glyph, and
// after a false result the parts read so far remain in the glyph.
bool ReadGlyphShape(const uint8_t* data, size_t length, CShape* glyph, int shapeVersion)
{
    if (data == nullptr || length == 0)
        return true;
    CSWFBitStream s(data, static_cast<int64_t>(length));
    GlyphPen pen;
    pen.fillBits = s.ReadBits(4);
    pen.lineBits = s.ReadBits(4);
    while (!s.AtEnd()) {
        // A 1 starts an edge. A 0 is followed by five flag bits, and all of them clear end the
        // shape.
        if (s.ReadBit()) {
            ReadEdge(s, glyph, pen);
            continue;
        }
        const uint32_t flags = s.ReadBits(5);
        if (flags == 0)
            return true;
        if (!ReadStyleChange(s, glyph, pen, flags, shapeVersion))
            return false;
    }
    // Data that runs out without an end record is accepted as it stands.
    return true;
}

namespace {

// The widest delta an edge record holds: 16 magnitude bits and the sign.
constexpr int64_t kMaxEdgeDelta = 0xFFFF;
// A move record's coordinates have at most 31 bits.
constexpr int64_t kMaxMoveCoordinate = (int64_t{1} << 30) - 1;

// Keeps the width within the five bits MoveTo stores it in: 30 magnitude bits and the sign make
// 31.
int32_t ClampMove(int64_t v)
{
    return static_cast<int32_t>(std::clamp(v, -kMaxMoveCoordinate, kMaxMoveCoordinate));
}

// x and y hold the position a reader would have after the records written so far, and edge deltas
// are taken from there.
struct GlyphWriter {
    CSWFBitStream& s;
    int64_t x = 0;
    int64_t y = 0;

    void MoveTo(int64_t tx, int64_t ty)
    {
        const int32_t mx = ClampMove(tx);
        const int32_t my = ClampMove(ty);
        const unsigned n = static_cast<unsigned>(MaxOf(2, SignedBitsNeeded(mx), SignedBitsNeeded(my)) + 1);
        s.PutBits(0, 1);
        s.PutBits(kStateMoveTo, 5);
        s.PutBits(n, 5);
        s.PutBits(MaskToBits(mx, n), n);
        s.PutBits(MaskToBits(my, n), n);
        // The clamped position is kept, not the requested one, so the next edge starts from where
        // the move really went.
        x = mx;
        y = my;
    }

    // One straight edge record; the delta fits.
    void PutLine(int32_t dx, int32_t dy)
    {
        // m counts magnitude bits and the sign adds one, so values take m + 1 bits. Since the
        // reader adds 2 to the stored width, m - 1 is stored; 16 magnitude bits give 15, the most
        // the four bits hold.
        const unsigned m = static_cast<unsigned>(MaxOf(2, SignedBitsNeeded(dx), SignedBitsNeeded(dy)));
        s.PutBits(3, 2);
        s.PutBits(m - 1, 4);
        // A line along one axis stores one delta. With both deltas zero it is written as a
        // vertical line of length 0.
        if (dx != 0 && dy != 0) {
            s.PutBit(1);
            s.PutBits(MaskToBits(dx, m + 1), m + 1);
            s.PutBits(MaskToBits(dy, m + 1), m + 1);
        } else {
            s.PutBit(0);
            s.PutBit(dx == 0 ? 1 : 0);
            s.PutBits(MaskToBits(dx == 0 ? dy : dx, m + 1), m + 1);
        }
    }

    void LineTo(int64_t tx, int64_t ty)
    {
        const int64_t dx = tx - x;
        const int64_t dy = ty - y;
        const int64_t widest = std::max(std::llabs(dx), std::llabs(dy));
        // Rounded up: a widest delta of 100000 needs 2 pieces. A line without length still gives
        // one record.
        const int64_t pieces = std::max<int64_t>(1, (widest + kMaxEdgeDelta - 1) / kMaxEdgeDelta);
        int64_t doneX = 0;
        int64_t doneY = 0;
        for (int64_t i = 1; i <= pieces; ++i) {
            // Each piece is the difference of two positions computed from the whole delta, so
            // rounding does not add up and the last piece ends on the target: 100001 in 2 pieces
            // gives 50000 and 50001.
            const int64_t px = dx * i / pieces;
            const int64_t py = dy * i / pieces;
            PutLine(static_cast<int32_t>(px - doneX), static_cast<int32_t>(py - doneY));
            doneX = px;
            doneY = py;
        }
        x = tx;
        y = ty;
    }

    // A curve whose deltas do not fit is halved (de Casteljau) until they do; past a
    // few halvings what is left becomes straight edges.
    void CurveTo(int64_t cx, int64_t cy, int64_t ax, int64_t ay, int depth = 0)
    {
        // Control from pen, then end from control, the order in which ReadEdge adds them.
        const int64_t d[4] = {cx - x, cy - y, ax - cx, ay - cy};
        bool fits = true;
        for (int64_t v : d)
            fits = fits && std::llabs(v) <= kMaxEdgeDelta;
        if (fits) {
            // All four deltas share one width, so the largest decides it.
            const unsigned m = static_cast<unsigned>(MaxOf(4, SignedBitsNeeded(static_cast<int32_t>(d[0])),
                                                           SignedBitsNeeded(static_cast<int32_t>(d[1])),
                                                           SignedBitsNeeded(static_cast<int32_t>(d[2])),
                                                           SignedBitsNeeded(static_cast<int32_t>(d[3]))));
            s.PutBits(2, 2);
            s.PutBits(m - 1, 4);
            for (int64_t v : d)
                s.PutBits(MaskToBits(static_cast<int32_t>(v), m + 1), m + 1);
            x = ax;
            y = ay;
            return;
        }
        // Bounds the recursion to 256 parts. LineTo splits edges that are too long by itself, so
        // this end needs no further check.
        if (depth >= 8) {
            LineTo(cx, cy);
            LineTo(ax, ay);
            return;
        }
        const int64_t x0 = x;
        const int64_t y0 = y;
        // The point at the middle of the curve. For x from 0 over control 100000 to 200000 it is
        // 100000; the halves have controls 50000 and 150000, and deltas of 50000 that fit.
        const int64_t midX = (x0 + 2 * cx + ax) / 4;
        const int64_t midY = (y0 + 2 * cy + ay) / 4;
        // The first half must be written first, as it leaves the pen at the middle, where the
        // second half starts.
        CurveTo((x0 + cx) / 2, (y0 + cy) / 2, midX, midY, depth + 1);
        CurveTo((cx + ax) / 2, (cy + ay) / 2, ax, ay, depth + 1);
    }
};

}  // namespace

// Writes the outline with one fill throughout; the points' own style sets are not stored and serve
// only to start contours.
std::vector<uint8_t> WriteGlyphShape(const std::vector<OutlinePoint>& outline)
{
    return ComposeBits(outline.size() * 10 + 8, [&](CSWFBitStream& s) {
        s.PutBits(1, 4);   // one fill bit
        s.PutBits(0, 4);   // no line bits
        s.PutBits(0, 1);   // fill style 0 becomes 1
        s.PutBits(kStateFillStyle0, 5);
        s.PutBits(1, 1);
        GlyphWriter w{s};
        // A point's absolute position (relative points count from the current point).
        const auto at = [&](const OutlinePoint& p, int64_t fromX, int64_t fromY) {
            return (p.flags & kOutlineRelative) ? std::pair<int64_t, int64_t>{fromX + p.x, fromY + p.y}
                                                            : std::pair<int64_t, int64_t>{p.x, p.y};
        };
        for (size_t i = 0; i < outline.size(); ++i) {
            const OutlinePoint& p = outline[i];
            const auto [px, py] = at(p, w.x, w.y);
            if ((p.flags & kOutlineMoveTo) || p.styleSet != 0) {
                w.MoveTo(px, py);
            } else if ((p.flags & kOutlineControl) && i + 1 < outline.size()) {
                // A relative end point counts from its control point, not from the pen.
                const auto [ax, ay] = at(outline[i + 1], px, py);
                w.CurveTo(px, py, ax, ay);
                // The end point went into the curve and must not be handled again as a point of
                // its own.
                ++i;
            } else {
                // Also takes a control point that closes the list, as no end point follows to
                // curve to.
                w.LineTo(px, py);
            }
        }
        // A 0 for a record that is no edge and five clear flags form the end record at which
        // ReadGlyphShape stops.
        s.PutBits(0, 6);
        s.PadByte();
    });
}
