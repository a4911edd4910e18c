/*
 * Reads morph shape tags into a pair of shapes, start and end, and writes the first tag form back
 * from such a pair. Bounds, styles and start edges come from one bit stream, while the end edges
 * are read through a second stream placed by a stored offset. Styles are stored interleaved and
 * appended to both shapes together, so a style index means the same style in each. The edge reader
 * then advances both streams in step, and the style sets chosen by the start records are applied
 * to both outlines.
 */
#include "swf/codecs/MorphShapeCodec.h"

#include <memory>
#include <unordered_set>

#include "SWFTags.h"
#include "swf/codecs/BodyComposer.h"
#include "swf/codecs/PathWriter.h"
#include "swf/codecs/ShapeCodec.h"
#include "swf/io/BitStream.h"

using SWFMovieData::CMorphShape;
using SWFMovieData::CShape;
using SWFMovieData::OutlinePoint;
using SWFMovieData::CSymbol;
using SWFMovieData::SWFFillStyle;
using SWFMovieData::SWFLineStyle;
using SWFMovieData::SWFStyleSet;

namespace {

void ReadGradientEntry(CSWFBitStream& s, SWFGradient& gradient)
{
    SWFGradientEntry e;
    e.ratio = s.ReadUI8();
    ReadRGBA(s, &e.red, &e.green, &e.blue, &e.alpha);
    gradient.entries.push_back(e);
}

// Lists each bitmap id once per shape, in order of first use. Id 0 is never listed, and seen must
// already hold the ids in the shape's dependencies.
void AddBitmapDependency(CShape& shape, const SWFFillStyle& fill, std::unordered_set<int>& seen)
{
    if (IsBitmapFill(fill.type) && fill.bitmapId != 0 && seen.insert(fill.bitmapId).second)
        shape.dependencies.push_back(fill.bitmapId);
}

// Decodes the end record that pairs with a start edge.
void ReadEndEdge(CShape& end, CSWFBitStream& s, OutlinePoint& point)
{
    // A record without the edge bit is either a move-to, which adds its point and is followed by
    // the edge itself, or something that leaves the end outline unchanged.
    uint32_t bits = s.ReadBits(6);
    if (!(bits & kRecordEdge)) {
        if (!(bits & kRecordMoveTo))
            return;   // this start edge has no end edge
        ReadMoveTo(s, point);
        end.outline.push_back(point);
        bits = s.ReadBits(6);
    }
    ReadShapeEdge(end, s, point, bits);
}

}  // namespace

// The type and any bitmap id are stored once and shared; colours, matrices and gradients come as a
// start value followed by its end value. An unlisted type uses up only its type byte.
void ReadMorphFillStyle(SWFFillStyle& start, SWFFillStyle& end, CSWFBitStream& s)
{
    s.AlignByte();
    start.type = end.type = s.ReadUI8();
    switch (start.type) {
    case kFillSolid:
        ReadRGBA(s, &start.red, &start.green, &start.blue, &start.alpha);
        ReadRGBA(s, &end.red, &end.green, &end.blue, &end.alpha);
        break;
    case kFillLinearGradient:
    case kFillRadialGradient:
    case kFillFocalGradient:
        s.ReadMatrix(start.matrix);
        s.ReadMatrix(end.matrix);
        ReadMorphGradient(s, start.gradient, end.gradient);
        break;
    case kFillRepeatingBitmap:
    case kFillClippedBitmap:
    case kFillHardRepeatingBitmap:
    case kFillHardClippedBitmap:
        start.bitmapId = end.bitmapId = s.ReadUI16();
        s.ReadMatrix(start.matrix);
        s.ReadMatrix(end.matrix);
        // Matrices are bit-packed and may stop inside a byte, while the next style begins on a
        // byte boundary. The gradient case gets the same alignment inside ReadMorphGradient.
        s.AlignByte();
        break;
    default:
        break;
    }
}

void ReadMorphGradient(CSWFBitStream& s, SWFGradient& start, SWFGradient& end)
{
    s.AlignByte();
    const uint32_t count = s.ReadUI8();
    // Entries alternate start, end, start, end, so a count of 2 reads four entries, two for each
    // gradient. Reaching the end of the stream stops the loop whatever the count says.
    for (uint32_t i = 0; i < count && !s.AtEnd(); ++i) {
        ReadGradientEntry(s, start);
        ReadGradientEntry(s, end);
    }
}

void ReadMorphFillStyleArray(CShape& start, CShape& end, CSWFBitStream& s)
{
    s.AlignByte();
    const uint32_t count = ReadStyleCount(s);
    // Seeding from the existing dependencies keeps ids unique even if the shapes already list
    // some.
    std::unordered_set<int> startSeen(start.dependencies.begin(), start.dependencies.end());
    std::unordered_set<int> endSeen(end.dependencies.begin(), end.dependencies.end());
    for (uint32_t i = 0; i < count && !s.AtEnd(); ++i) {
        SWFFillStyle a, b;
        ReadMorphFillStyle(a, b, s);
        AddBitmapDependency(start, a, startSeen);
        AddBitmapDependency(end, b, endSeen);
        start.fillStyles.push_back(std::move(a));
        end.fillStyles.push_back(std::move(b));
    }
}

// Both shapes gain one line style per turn, which keeps their indexes paired. Version 1 has only
// widths and colours; other versions put join and fill data between them.
void ReadMorphLineStyleArray(CShape& start, CShape& end, CSWFBitStream& s, int version)
{
    s.AlignByte();
    const uint32_t count = ReadStyleCount(s);
    for (uint32_t i = 0; i < count && !s.AtEnd(); ++i) {
        SWFLineStyle a, b;
        a.width = s.ReadUI16();
        b.width = s.ReadUI16();
        bool colours = true;
        if (version != 1) {
            const uint8_t flags = s.ReadUI8();
            // The second flags byte and the miter limit are not kept, but must be consumed or the
            // following fields would be read from the wrong place.
            s.ReadUI8();
            if ((flags & kLineJoinMask) == kLineMiterJoin)
                s.ReadUI16();
            if (flags & kLineHasFill) {
                SWFFillStyle fa, fb;
                ReadMorphFillStyle(fa, fb, s);
                // Only a solid fill supplies a line colour. Any other fill leaves all four
                // channels 0, so the line becomes fully transparent.
                const bool solid = fa.type == kFillSolid;
                a.fill.red = solid ? fa.red : 0;
                a.fill.green = solid ? fa.green : 0;
                a.fill.blue = solid ? fa.blue : 0;
                a.fill.alpha = solid ? fa.alpha : 0;
                b.fill.red = solid ? fb.red : 0;
                b.fill.green = solid ? fb.green : 0;
                b.fill.blue = solid ? fb.blue : 0;
                b.fill.alpha = solid ? fb.alpha : 0;
                // A line with a fill carries no separate colour pair, so reading one would swallow
                // the start of the next style.
                colours = false;
            }
        }
        if (colours) {
            ReadRGBA(s, &a.fill.red, &a.fill.green, &a.fill.blue, &a.fill.alpha);
            ReadRGBA(s, &b.fill.red, &b.fill.green, &b.fill.blue, &b.fill.alpha);
        }
        start.lineStyles.push_back(std::move(a));
        end.lineStyles.push_back(std::move(b));
    }
}

// Each start edge is matched with one record group from the end stream, while start style changes
// take nothing from it. Both streams must already stand at the beginning of their edge data.
void ReadMorphEdges(CShape& start, CSWFBitStream& ss, CShape& end, CSWFBitStream& es)
{
    ss.AlignByte();
    es.AlignByte();
    const unsigned fillBits = ss.ReadBits(4);
    const unsigned lineBits = ss.ReadBits(4);
    // Skips the end edges' own fill and line bit counts: styles are selected by the start records
    // alone.
    es.ReadBits(8);

    CStyleSetIndex styleSets;
    CPendingStyleSet pending;
    uint16_t endPosition = 0;   // the position the next end point takes
    // Edges are stored as deltas, so both points live outside the loop to carry the current
    // position from record to record.
    OutlinePoint sp, ep;
    sp.flags = ep.flags = kOutlineMoveTo;
    SWFStyleSet current;
    for (;;) {
        const uint32_t bits = ss.ReadBits(6);
        if (bits == 0)
            break;
        const size_t startAt = start.outline.size();
        if (bits & kRecordEdge) {
            ReadShapeEdge(start, ss, sp, bits);
        } else {
            ReadStyleChange(ss, start, sp, bits, fillBits, lineBits, current, pending);
        }
        // A style change may add no point, so its set waits for the next record that does. The set
        // goes on the first point added: if an edge appends points 4 and 5, only 4 receives it.
        // The same number is remembered for the end outline.
        if (start.outline.size() > startAt && pending.Pending())
            start.outline[startAt].styleSet = endPosition = pending.Take(styleSets, start, &end);
        if (!(bits & kRecordEdge))
            continue;
        const size_t endAt = end.outline.size();
        ReadEndEdge(end, es, ep);
        // If the end record added nothing, endPosition is kept for the next end edge; once used it
        // returns to 0 so that later points do not repeat the set.
        if (end.outline.size() > endAt) {
            end.outline[endAt].styleSet = endPosition;
            endPosition = 0;
        }
    }
}

// ---------------------------------------------------------------------------------------
namespace {

int ParseMorphTag(CMorphShapeTagBase& tag, CMorphShape* morph, int version)
{
    if (morph == nullptr)
        return 0;
    // The morph owns both shapes through raw pointers, so the old ones are freed before being
    // replaced, and pointers to them held elsewhere become invalid.
    delete morph->startShape;
    delete morph->endShape;
    morph->startShape = new CShape();
    morph->endShape = new CShape();
    CShape& start = *morph->startShape;
    CShape& end = *morph->endShape;

    CSWFBitStream s(tag.GetBody(), tag.GetLength());
    tag.m_characterId = s.ReadUI16();
    s.ReadRect(tag.m_startBounds);
    s.ReadRect(tag.m_endBounds);
    if (version == 2) {
        s.ReadRect(tag.m_startEdgeBounds);
        s.ReadRect(tag.m_endEdgeBounds);
        s.AlignByte();
        s.ReadUI8();   // stroke scaling flags: not kept
    }
    s.AlignByte();
    const uint32_t offset = s.ReadUI32();
    // The offset counts from just after its own field, so the stream must be copied here, before
    // any styles are read. An offset of 40 puts the end edges 40 bytes past this point.
    CSWFBitStream endEdges = s;
    endEdges.SkipBytes(offset);

    ReadMorphFillStyleArray(start, end, s);
    ReadMorphLineStyleArray(start, end, s, version);
    ReadMorphEdges(start, s, end, endEdges);

    // Merges the two lists without repeats: 3, 5 in the start shape and 5, 7 in the end shape add
    // 3, 5, 7.
    std::unordered_set<int> seen;
    for (const CShape* shape : {&start, &end})
        for (int id : shape->dependencies)
            if (seen.insert(id).second)
                morph->dependencies.push_back(id);
    tag.BindSymbol(morph);
    return 1;
}

}  // namespace

int TagDefineMorphShape::ParseInto(CMorphShape* morph) { return ParseMorphTag(*this, morph, 1); }
int TagDefineMorphShape2::ParseInto(CMorphShape* morph) { return ParseMorphTag(*this, morph, 2); }

int TagDefineMorphShape::BuildFrom(CSymbol* symbol)
{
    auto* morph = dynamic_cast<CMorphShape*>(symbol);
    if (morph == nullptr || morph->startShape == nullptr || morph->endShape == nullptr)
        return 0;
    const CShape& start = *morph->startShape;
    const CShape& end = *morph->endShape;
    ComputeOutlineBounds(start, &m_startBounds);
    ComputeOutlineBounds(end, &m_endBounds);
    return WriteComposedBody(*this, kTagDefineMorphShape, EstimateMorphSize(*morph), [&](CSWFBitStream& w) {
        w.WriteUI16(m_characterId);
        w.WriteRect(m_startBounds);
        w.WriteRect(m_endBounds);
        w.PadByte();
        // The offset is unknown until the styles and start edges are written, so its place is
        // remembered and filled with 0 for now. The padding before it puts the field on a whole
        // byte after the bit-packed rectangles.
        uint8_t* offsetField = w.WriteBytePointer();
        w.WriteUI32(0);
        const int64_t startOfStyles = w.BytePosition();
        WriteMorphFillStyles(start, end, w);
        WriteMorphLineStyles(start, end, w, 1);
        WriteStyledEdges(start, w, true);
        // Padding must come before the measurement, because the offset counts whole bytes and the
        // end edges start on one.
        w.PadByte();
        if (offsetField != nullptr && !w.AtEnd()) {
            const uint32_t offset = static_cast<uint32_t>(w.BytePosition() - startOfStyles);
            // Patches the field low byte first: an offset of 300 is stored as 2C 01 00 00.
            for (int i = 0; i < 4; ++i)
                offsetField[i] = static_cast<uint8_t>(offset >> (8 * i));
        }
        WriteStyledEdges(end, w, false);
    });
}
