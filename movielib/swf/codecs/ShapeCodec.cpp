/*
 * Turns the bodies of the DefineShape tags into the flat shape model and back. Reading goes
 * through ParseShapeTag: the header fields come first, then ReadShapeWithStyle fills the style
 * lists and decodes records of 6 leading bits until a zero one, moving one running point along the
 * outline. Style arrays met midway are appended to the same lists, and later indices are shifted
 * to suit. A style selection waits in a CPendingStyleSet and enters the style table when a point
 * is appended. Writing goes through BuildShapeTag, which recomputes the bounds before the body is
 * composed.
 */
#include "swf/codecs/ShapeCodec.h"

#include <algorithm>
#include <unordered_set>

#include "SWFTags.h"
#include "swf/codecs/BodyComposer.h"
#include "swf/codecs/PathWriter.h"
#include "swf/io/BitStream.h"

using SWFMovieData::CShape;
using SWFMovieData::OutlinePoint;
using SWFMovieData::CSymbol;
using SWFMovieData::SWFFillStyle;
using SWFMovieData::SWFLineStyle;
using SWFMovieData::SWFStyleSet;

namespace {

// A fill with this id refers to no bitmap, so it never becomes a dependency.
constexpr uint16_t kNoBitmap = 0xFFFF;

// Signed overflow is undefined in C++, so the sum is made unsigned: 0x7FFFFFFF + 1 wraps to the
// lowest int32_t.
int32_t AddWrapped(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Adds bitmap ids to a symbol's dependencies, each once, without a search per id.
class CBitmapDependencies {
public:
    explicit CBitmapDependencies(CSymbol& symbol) : m_symbol(symbol)
    {
        // Seeded with the ids already listed, because a shape with several style arrays builds one
        // of these for each array.
        m_seen.insert(symbol.dependencies.begin(), symbol.dependencies.end());
    }
    void Add(const SWFFillStyle& fill)
    {
        // insert answers true in second only for an id not seen before, so one lookup both tests
        // and records it.
        if (IsBitmapFill(fill.type) && fill.bitmapId != kNoBitmap && m_seen.insert(fill.bitmapId).second)
            m_symbol.dependencies.push_back(fill.bitmapId);
    }

private:
    CSymbol& m_symbol;
    std::unordered_set<int> m_seen;
};

void WriteFill(CSWFBitStream& w, const SWFFillStyle& fill, int version)
{
    // DefineShape3 has no focal gradients: such a fill is written as a radial one.
    const uint8_t type = fill.type == kFillFocalGradient ? uint8_t{kFillRadialGradient} : fill.type;
    w.WriteUI8(type);
    if (type == kFillSolid) {
        w.WriteUI8(fill.red);
        w.WriteUI8(fill.green);
        w.WriteUI8(fill.blue);
        // Versions 1 and 2 store plain RGB; an alpha byte there would shift everything after it.
        if (version == 3)
            w.WriteUI8(fill.alpha);
    } else if (IsGradientFill(type)) {
        w.WriteMatrix(fill.matrix);
        w.WriteGradient(fill.gradient, version);
    } else if (IsBitmapFill(type)) {
        w.WriteUI16(fill.bitmapId);
        w.WriteMatrix(fill.matrix);
    }
    // A matrix can end inside a byte, while the next style has to start on a whole one.
    w.PadByte();
}

}  // namespace

uint32_t ReadStyleCount(CSWFBitStream& s)
{
    const uint32_t count = s.ReadUI8();
    return count == 0xFF ? s.ReadUI16() : count;
}

bool IsBitmapFill(uint8_t type)
{
    // Relies on the four bitmap types being consecutive, 0x40 to 0x43.
    return type >= kFillRepeatingBitmap && type <= kFillHardClippedBitmap;
}

bool IsGradientFill(uint8_t type)
{
    return type == kFillLinearGradient || type == kFillRadialGradient || type == kFillFocalGradient;
}

uint16_t CStyleSetIndex::FindOrAdd(CShape& shape, const SWFStyleSet& set, CShape* mirror)
{
    const uint64_t key = (uint64_t{set.lineStyle} << 32) | (uint64_t{set.fillStyle0} << 16) | set.fillStyle1;
    // An empty map means that the small array still holds every set added through this index.
    if (m_positions.empty()) {
        for (size_t i = 0; i < m_fewCount; ++i)
            if (m_few[i].key == key)
                return m_few[i].position;
    } else if (auto found = m_positions.find(key); found != m_positions.end()) {
        return found->second;
    }
    return Add(shape, set, mirror, key);
}

uint16_t CStyleSetIndex::Add(CShape& shape, const SWFStyleSet& set, CShape* mirror, uint64_t key)
{
    // Positions are 16 bits wide and 0 means none, so the table ends at 65535 sets.
    if (shape.styleSets.size() >= 0xFFFF)
        return 0;
    shape.styleSets.push_back(set);
    if (mirror != nullptr)
        mirror->styleSets.push_back(set);
    // Taken after the push, the size is the 1-based position of the new set.
    const uint16_t position = static_cast<uint16_t>(shape.styleSets.size());
    if (m_positions.empty() && m_fewCount < kFewSets) {
        m_few[m_fewCount++] = {key, position};
        return position;
    }
    // The 17th set moves the first 16 into the map. From then on lookups use the map alone, so
    // none may be left behind.
    if (m_positions.empty())
        for (size_t i = 0; i < m_fewCount; ++i)
            m_positions.emplace(m_few[i].key, m_few[i].position);
    m_positions.emplace(key, position);
    return position;
}

void CPendingStyleSet::Select(const SWFStyleSet& set)
{
    // A second selection before any point is appended replaces the first, which then never reaches
    // the table.
    m_set = set;
    m_pending = true;
}

uint16_t CPendingStyleSet::Take(CStyleSetIndex& index, CShape& shape, CShape* mirror)
{
    if (!m_pending)
        return 0;
    m_pending = false;
    return index.FindOrAdd(shape, m_set, mirror);
}

void ReadShapeEdge(CShape& shape, CSWFBitStream& s, OutlinePoint& point, uint32_t bits)
{
    // The low four bits hold the width of the deltas less two: a record of 0x35 is a straight edge
    // with 5 + 2 = 7 bits per delta.
    const unsigned n = (bits & 0x0F) + 2;
    point.flags &= static_cast<uint8_t>(~kOutlineMoveTo);
    if (!(bits & kRecordStraight)) {
        // A curve appends two points, the control point and then the anchor. The anchor's delta
        // counts from the control point, not from the start of the curve, so the running point
        // must be moved in this order.
        point.x = AddWrapped(point.x, s.ReadSBits(n));
        point.y = AddWrapped(point.y, s.ReadSBits(n));
        point.flags |= kOutlineControl;
        shape.outline.push_back(point);
        // The style set belongs to the first point of an edge, so the anchor goes in without one.
        point.styleSet = 0;
        point.flags &= static_cast<uint8_t>(~kOutlineControl);
        point.x = AddWrapped(point.x, s.ReadSBits(n));
        point.y = AddWrapped(point.y, s.ReadSBits(n));
        shape.outline.push_back(point);
        return;
    }
    // A set bit means both deltas follow. Otherwise one more bit picks the only delta present: 1
    // for vertical, 0 for horizontal.
    if (s.ReadBit()) {
        point.flags &= static_cast<uint8_t>(~kOutlineControl);
        point.x = AddWrapped(point.x, s.ReadSBits(n));
        point.y = AddWrapped(point.y, s.ReadSBits(n));
    } else if (s.ReadBit()) {
        point.y = AddWrapped(point.y, s.ReadSBits(n));
    } else {
        point.x = AddWrapped(point.x, s.ReadSBits(n));
    }
    shape.outline.push_back(point);
}

void ReadMoveTo(CSWFBitStream& s, OutlinePoint& point)
{
    const unsigned n = s.ReadBits(5);
    point.x = n > 0 ? s.ReadSBits(n) : 0;
    point.y = n > 0 ? s.ReadSBits(n) : 0;
    point.flags |= kOutlineMoveTo;
    point.flags &= static_cast<uint8_t>(~kOutlineControl);
}

bool ReadStyleIndices(CSWFBitStream& s, uint32_t bits, unsigned fillBits, unsigned lineBits, SWFStyleSet& set,
                      uint16_t fillBase, uint16_t lineBase)
{
    bool read = false;
    auto readIndex = [&](uint32_t bit, unsigned width, uint16_t base, uint16_t& member) {
        // With a width of 0 the stream holds no bits for the index even when its flag is set; the
        // member then keeps its earlier value.
        if (!(bits & bit) || width == 0)
            return;
        const uint32_t index = s.ReadBits(width);
        // Indices count from the latest style array, the model's from the start of the whole list:
        // index 2 after 5 earlier fills becomes 7. Index 0 means no style and must not be shifted.
        member = static_cast<uint16_t>(index != 0 ? index + base : 0);
        read = true;
    };
    readIndex(kRecordFill0, fillBits, fillBase, set.fillStyle0);
    readIndex(kRecordFill1, fillBits, fillBase, set.fillStyle1);
    readIndex(kRecordLine, lineBits, lineBase, set.lineStyle);
    return read;
}

void ReadStyleChange(CSWFBitStream& s, CShape& shape, OutlinePoint& point, uint32_t bits, unsigned fillBits,
                     unsigned lineBits, SWFStyleSet& current, CPendingStyleSet& pending, uint16_t fillBase,
                     uint16_t lineBase)
{
    // The move-to bits stand before the style indices in the stream, so they have to be read
    // first.
    if (bits & kRecordMoveTo)
        ReadMoveTo(s, point);
    // Indices absent from the record keep their values in current, so the whole set is selected
    // and not just the members read.
    if (ReadStyleIndices(s, bits, fillBits, lineBits, current, fillBase, lineBase))
        pending.Select(current);
    if (bits & kRecordMoveTo)
        shape.outline.push_back(point);
}

bool ReadFillStyle(CSWFBitStream& s, SWFFillStyle& fill, int version)
{
    // The style before may have ended inside a byte with its matrix or gradient.
    s.AlignByte();
    fill.type = s.ReadUI8();
    switch (fill.type) {
    case kFillSolid:
        fill.red = s.ReadUI8();
        fill.green = s.ReadUI8();
        fill.blue = s.ReadUI8();
        if (version > 2)
            fill.alpha = s.ReadUI8();
        return true;
    case kFillLinearGradient:
    case kFillRadialGradient:
        s.ReadMatrix(fill.matrix);
        s.ReadGradient(fill.gradient, version);
        return true;
    case kFillFocalGradient:
        s.ReadMatrix(fill.matrix);
        s.ReadFocalGradient(fill.gradient, version);
        return true;
    case kFillRepeatingBitmap:
    case kFillClippedBitmap:
    case kFillHardRepeatingBitmap:
    case kFillHardClippedBitmap:
        fill.bitmapId = s.ReadUI16();
        s.ReadMatrix(fill.matrix);
        return true;
    default:
        return false;
    }
}

bool ReadLineStyle(CSWFBitStream& s, SWFLineStyle& line, int version)
{
    if (version > 4)
        return false;
    s.AlignByte();
    line.width = s.ReadUI16();
    if (version == 4) {
        const uint8_t flags = s.ReadUI8();
        // The second flag byte is read just to keep the position right; nothing of it is stored.
        s.ReadUI8();
        // The miter limit is present for these joins and is dropped, but its two bytes must still
        // be consumed.
        if (flags & kLineMiterJoin)   // join style 2, and the undefined 3
            s.ReadUI16();
        if (flags & kLineHasFill) {
            // A gradient or bitmap fill brings no colour of its own, so the line's colour is
            // cleared first; a solid fill overwrites it.
            line.fill.red = line.fill.green = line.fill.blue = line.fill.alpha = 0;
            ReadFillStyle(s, line.fill, 4);
            return true;
        }
    }
    line.fill.type = kFillSolid;
    line.fill.red = s.ReadUI8();
    line.fill.green = s.ReadUI8();
    line.fill.blue = s.ReadUI8();
    if (version >= 3)
        line.fill.alpha = s.ReadUI8();
    return true;
}

namespace {

// Room for `count` more styles, or for as many as the bytes left can hold at most (a style
// takes a byte at least): no growth beyond them.
template <typename Style>
void ReserveStyles(std::vector<Style>& styles, uint32_t count, const CSWFBitStream& s)
{
    // A count of 65535 with 40 bytes left reserves room for 40 styles, and a negative BytesLeft
    // counts as none.
    styles.reserve(styles.size() + std::min<uint64_t>(count, uint64_t(std::max<int64_t>(s.BytesLeft(), 0))));
}

}  // namespace

void ReadFillStyleArray(CSWFBitStream& s, CShape& shape, int version)
{
    s.AlignByte();
    uint32_t count = s.ReadUI8();
    // Version 1 has no long count: there 255 gives an empty array and no UI16 is read.
    if (count == 0xFF)
        count = version == 1 ? 0 : s.ReadUI16();
    CBitmapDependencies dependencies(shape);
    ReserveStyles(shape.fillStyles, count, s);
    // Every style starts from a fresh record: nothing of the one before carries over.
    for (uint32_t i = 0; i < count && !s.AtEnd(); ++i) {
        SWFFillStyle fill;
        if (!ReadFillStyle(s, fill, version))
            continue;
        // Must come before the move, which may leave the record's contents unspecified.
        dependencies.Add(fill);
        shape.fillStyles.push_back(std::move(fill));
    }
}

void ReadLineStyleArray(CSWFBitStream& s, CShape& shape, int version)
{
    s.AlignByte();
    const uint32_t count = ReadStyleCount(s);
    CBitmapDependencies dependencies(shape);
    ReserveStyles(shape.lineStyles, count, s);
    for (uint32_t i = 0; i < count && !s.AtEnd(); ++i) {
        SWFLineStyle line;
        if (!ReadLineStyle(s, line, version))
            continue;
        // Matters for DefineShape4 lines with a bitmap fill; for solid lines it does nothing.
        dependencies.Add(line.fill);
        shape.lineStyles.push_back(std::move(line));
    }
}

namespace {

// The points of an outline are read into a buffer that keeps its room from shape to shape
// (one per thread): the outline grows without moving, and the shape then gets one block of
// exactly its size. A buffer grown past this many points is let go after its shape.
constexpr size_t kKeptOutlineRoom = size_t(1) << 16;

std::vector<OutlinePoint>& OutlineBuffer()
{
    thread_local std::vector<OutlinePoint> buffer;
    return buffer;
}

// Swaps the buffer in as the shape's outline (with what the outline held) while it lives,
// and gives the shape an exactly sized copy of the result on the way out.
class COutlineInBuffer {
public:
    explicit COutlineInBuffer(CShape& shape) : m_shape(shape), m_buffer(OutlineBuffer())
    {
        // Points already in the outline are copied in first, so new ones are appended after them.
        m_buffer.assign(shape.outline.begin(), shape.outline.end());
        m_shape.outline.swap(m_buffer);
    }
    ~COutlineInBuffer()
    {
        // m_buffer now holds the shape's own (empty) vector: assigning sizes it exactly.
        m_buffer.assign(m_shape.outline.begin(), m_shape.outline.end());
        m_shape.outline.swap(m_buffer);
        m_buffer.clear();
        // clear keeps the capacity, so an oversized block is freed by swapping it into a
        // temporary.
        if (m_buffer.capacity() > kKeptOutlineRoom)
            std::vector<OutlinePoint>().swap(m_buffer);
    }
    COutlineInBuffer(const COutlineInBuffer&) = delete;
    COutlineInBuffer& operator=(const COutlineInBuffer&) = delete;

private:
    CShape& m_shape;
    std::vector<OutlinePoint>& m_buffer;
};

}  // namespace

void ReadShapeWithStyle(CSWFBitStream& s, CShape& shape, int version)
{
    // The outline lives in the thread's buffer until this object is destroyed on return.
    COutlineInBuffer reading(shape);
    ReadFillStyleArray(s, shape, version);
    ReadLineStyleArray(s, shape, version);
    s.AlignByte();
    unsigned fillBits = s.ReadBits(4);
    unsigned lineBits = s.ReadBits(4);

    CStyleSetIndex styleSets;
    CPendingStyleSet pending;
    OutlinePoint point;
    point.flags = kOutlineMoveTo;
    SWFStyleSet current;
    uint16_t fillBase = 0;
    uint16_t lineBase = 0;
    for (;;) {
        // Both kinds of record start with 6 bits. An edge has the top one set; a style change has
        // it clear and five flags below; all zero ends the shape.
        const uint32_t bits = s.ReadBits(6);
        if (bits == 0)
            break;
        // A record appends no point, one or two, so the place of its first point is noted
        // beforehand.
        const size_t appendedAt = shape.outline.size();
        if (bits & kRecordEdge) {
            ReadShapeEdge(shape, s, point, bits);
        } else {
            ReadStyleChange(s, shape, point, bits, fillBits, lineBits, current, pending, fillBase, lineBase);
            if (bits & kRecordNewStyles) {
                // The bases are the list sizes before the new arrays are appended: after 3 fills,
                // index 1 of the new array becomes 4. The indices in this same record were already
                // read with the old bases and widths.
                fillBase = static_cast<uint16_t>(std::min<size_t>(shape.fillStyles.size(), 0xFFFF));
                lineBase = static_cast<uint16_t>(std::min<size_t>(shape.lineStyles.size(), 0xFFFF));
                ReadFillStyleArray(s, shape, version);
                ReadLineStyleArray(s, shape, version);
                fillBits = s.ReadBits(4);
                lineBits = s.ReadBits(4);
            }
        }
        // Only the first point a record appends takes the selection. A style change without a
        // move-to appends nothing, so its selection stays pending: if a curve follows, the control
        // point gets the position and the anchor keeps 0.
        if (shape.outline.size() > appendedAt)
            shape.outline[appendedAt].styleSet = pending.Take(styleSets, shape);
    }
}

void WriteShapeWithStyle(CSWFBitStream& w, const CShape& shape, int version)
{
    w.PadByte();
    WriteStyleCount(w, shape.fillStyles.size());
    // The long count is 16 bits wide, so no more than 65535 styles are written.
    const size_t fills = std::min<size_t>(shape.fillStyles.size(), 0xFFFF);
    for (size_t i = 0; i < fills; ++i)
        WriteFill(w, shape.fillStyles[i], version);
    WriteStyleCount(w, shape.lineStyles.size());
    const size_t lines = std::min<size_t>(shape.lineStyles.size(), 0xFFFF);
    for (size_t i = 0; i < lines; ++i) {
        const SWFLineStyle& line = shape.lineStyles[i];
        // Lines go out as a width and a plain colour; a gradient or bitmap on a line is not
        // written.
        w.WriteUI16(line.width);
        w.WriteUI8(line.fill.red);
        w.WriteUI8(line.fill.green);
        w.WriteUI8(line.fill.blue);
        if (version == 3)
            w.WriteUI8(line.fill.alpha);
    }
    WriteStyledEdges(shape, w, true);
}

int64_t EstimateShapeSize(const CShape& shape)
{
    const int64_t fills = static_cast<int64_t>(shape.fillStyles.size());
    const int64_t lines = static_cast<int64_t>(shape.lineStyles.size());
    // The 2 bytes added from 255 styles on are the long count. One fill and one line give 18 + 93
    // + 5 + 1 = 117; a move-to with set 1 adds 24, a straight edge with set 0 adds 18, and the
    // final byte makes 160.
    int64_t size = (fills < 255 ? 18 : 20) + 93 * fills + 5 * lines + (lines >= 255 ? 2 : 0) + 1;
    const auto& outline = shape.outline;
    for (size_t i = 0; i < outline.size(); ++i) {
        const OutlinePoint& p = outline[i];
        if (i == 0 || p.styleSet != outline[i - 1].styleSet)
            size += 12;
        if (p.flags & kOutlineMoveTo) {
            size += 12;
        } else if (p.flags & kOutlineControl) {
            size += 10;
            // The anchor belongs to the same edge record as its control point, so it is not
            // counted again.
            ++i;
        } else {
            size += 6;
        }
    }
    return size + 1;
}

// ---------------------------------------------------------------------------------------
// The tags.
namespace {

int ParseShapeTag(CShapeTagBase& tag, CShape* shape, int version)
{
    if (shape == nullptr)
        return 0;
    CSWFBitStream s(tag.GetBody(), tag.GetLength());
    tag.m_characterId = s.ReadUI16();
    s.ReadRect(tag.m_shapeBounds);
    if (version == 4) {
        s.ReadRect(tag.m_edgeBounds);
        s.AlignByte();
        s.ReadUI8();   // winding rule and stroke scaling: not kept
    }
    ReadShapeWithStyle(s, *shape, version);
    tag.BindSymbol(shape);
    return 1;
}

int BuildShapeTag(CShapeTagBase& tag, CSymbol* symbol, int code, int version)
{
    // The cast answers null for a null symbol as well as for one that is no shape, and the tag is
    // then left untouched.
    auto* shape = dynamic_cast<CShape*>(symbol);
    if (shape == nullptr)
        return 0;
    // The bounds held by the tag are replaced with ones computed from the outline, before the
    // lambda below writes them.
    ComputeOutlineBounds(*shape, &tag.m_shapeBounds);
    return WriteComposedBody(tag, code, EstimateShapeSize(*shape), [&](CSWFBitStream& w) {
        w.WriteUI16(tag.m_characterId);
        w.WriteRect(tag.m_shapeBounds);
        WriteShapeWithStyle(w, *shape, version);
    });
}

}  // namespace

// The last argument is the version, which decides on alpha bytes, the long fill count and the
// extra DefineShape4 fields.
int TagDefineShape::ParseInto(CShape* shape) { return ParseShapeTag(*this, shape, 1); }
int TagDefineShape2::ParseInto(CShape* shape) { return ParseShapeTag(*this, shape, 2); }
int TagDefineShape3::ParseInto(CShape* shape) { return ParseShapeTag(*this, shape, 3); }
int TagDefineShape4::ParseInto(CShape* shape) { return ParseShapeTag(*this, shape, 4); }

int TagDefineShape::BuildFrom(CSymbol* symbol) { return BuildShapeTag(*this, symbol, kTagDefineShape, 1); }
int TagDefineShape2::BuildFrom(CSymbol* symbol) { return BuildShapeTag(*this, symbol, kTagDefineShape2, 2); }
int TagDefineShape3::BuildFrom(CSymbol* symbol) { return BuildShapeTag(*this, symbol, kTagDefineShape3, 3); }
// Shapes are written as DefineShape3.
int TagDefineShape4::BuildFrom(CSymbol*) { return 0; }
