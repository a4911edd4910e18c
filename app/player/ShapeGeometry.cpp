/*
 * Turns the bodies of shape and morph tags, and drawing calls made on a ShapeBuilder, into styled
 * edges and then into outlines to fill or stroke. Each source leads to a ShapeGeometry:
 * ReadShapeGeometry decodes one, InterpolateMorph blends one from the two ends that
 * ReadMorphGeometry paired, and ShapeBuilder gathers one edge by edge. MakeDrawable groups its
 * edges by layer and style, with StitchContours joining the fill edges. Edges name their styles by
 * 1-based position in the whole style list, 0 meaning none, and the layer keeps later groups of
 * edges after earlier ones.
 */
#include "ShapeGeometry.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>

#include "SWFTags.h"
#include "swf/codecs/MorphShapeCodec.h"
#include "swf/codecs/ShapeCodec.h"
#include "swf/io/BitStream.h"

namespace rwplayer {

using SWFMovieData::SWFFillStyle;

namespace {

// The version decides how styles are read: line colours have alpha from 3 on, and lines have caps,
// joins and fills in 4. Other tags are read as version 1.
int ShapeVersionOf(int tagCode)
{
    switch (tagCode) {
    case kTagDefineShape2: return 2;
    case kTagDefineShape3: return 3;
    case kTagDefineShape4: return 4;
    default: return 1;
    }
}

// Positions add up with wrap-around: a hostile outline cannot overflow.
int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

// Bits of the first flag byte of a DefineShape4 line style, and of its second.
enum LineFlags : uint8_t {
    kLineStartCapShift = 6,
    kLineJoinShift = 4,
    kLineNoHScale = 0x04,
    kLineNoVScale = 0x02,
    kLineEndCapMask = 0x03,
};

// DefineShape4 flag: fills use the non-zero winding rule.
constexpr uint8_t kShapeUsesFillWindingRule = 0x04;

// The two-bit field can also hold 3, which names no cap; it becomes Round, so the cast never makes
// a value outside the three. JoinOf does the same.
LineCap CapOf(unsigned bits) { return bits <= 2 ? static_cast<LineCap>(bits) : LineCap::Round; }
LineJoin JoinOf(unsigned bits) { return bits <= 2 ? static_cast<LineJoin>(bits) : LineJoin::Round; }

// The caps, join, scaling and miter limit of a LINESTYLE2 or MORPHLINESTYLE2 (the same
// two flag bytes); answers whether a fill follows in place of a colour.
bool ReadLineFlags(CSWFBitStream& s, LineStyle& line)
{
    const uint8_t flags = s.ReadUI8();
    const uint8_t flags2 = s.ReadUI8();
    // The start cap is the top two bits of the first byte: 0x60 >> 6 gives 1.
    line.startCap = CapOf(flags >> kLineStartCapShift);
    line.endCap = CapOf(flags2 & kLineEndCapMask);
    line.join = JoinOf((flags & kLineJoinMask) >> kLineJoinShift);
    line.scaleX = (flags & kLineNoHScale) == 0;
    line.scaleY = (flags & kLineNoVScale) == 0;
    // The limit is in the stream only for miter joins, so reading it for others would shift all
    // that follows. It is 8.8 fixed point: 0x0300 is 3.0.
    if (line.join == LineJoin::Miter)
        line.miterLimit = s.ReadUI16() / 256.0;
    return (flags & kLineHasFill) != 0;
}

void ReadLineColor(CSWFBitStream& s, SWFFillStyle& fill, bool alpha)
{
    // Starts from a blank fill, so that no gradient, bitmap or matrix of an earlier one stays
    // behind the colour.
    fill = SWFFillStyle();
    fill.type = kFillSolid;
    fill.red = s.ReadUI8();
    fill.green = s.ReadUI8();
    fill.blue = s.ReadUI8();
    fill.alpha = alpha ? s.ReadUI8() : 255;
}

bool ReadLine(CSWFBitStream& s, LineStyle& line, int version)
{
    s.AlignByte();
    line.width = s.ReadUI16();
    // ReadLineFlags consumes bytes, so the version has to be tested first: older line styles have
    // no flags. A version 4 line without a fill goes on to the colour below, with alpha.
    if (version == 4 && ReadLineFlags(s, line)) {
        line.fill = SWFFillStyle();
        return ReadFillStyle(s, line.fill, 4);
    }
    ReadLineColor(s, line.fill, version >= 3);
    return true;
}

// The MORPHLINESTYLE2 array of a DefineMorphShape2: start and end widths, the flags both
// ends share, and colours or a morph fill.
void ReadMorphLines2(CSWFBitStream& s, MorphGeometry& morph)
{
    s.AlignByte();
    unsigned count = s.ReadUI8();
    // 0xFF is an escape: the real count follows in 16 bits.
    if (count == 0xFF)
        count = s.ReadUI16();
    for (unsigned i = 0; i < count && !s.AtEnd(); ++i) {
        LineStyle start, end;
        start.width = s.ReadUI16();
        end.width = s.ReadUI16();
        const bool hasFill = ReadLineFlags(s, start);
        // The copy gives the end line the shared caps, joins and scaling but also the start's
        // width, so its own is saved and put back.
        const double width = end.width;
        end = start;
        end.width = width;
        if (hasFill) {
            ReadMorphFillStyle(start.fill, end.fill, s);
        } else {
            // The two colours of a line lie side by side, start first, both with alpha.
            ReadLineColor(s, start.fill, true);
            ReadLineColor(s, end.fill, true);
        }
        morph.startLines.push_back(start);
        morph.endLines.push_back(end);
    }
}

// Reads one style array into styles with read(stream, style); false when a style of an
// unknown kind leaves the rest of the body unreadable.
template <class Style, class Read>
bool ReadStyleArray(CSWFBitStream& s, std::vector<Style>& styles, Read read)
{
    s.AlignByte();
    const uint32_t count = ReadStyleCount(s);
    for (uint32_t i = 0; i < count; ++i) {
        Style style;
        // Testing for the end before each style keeps a large count in a short body from growing
        // the list beyond the data. Styles read before a failure stay in the list.
        if (s.AtEnd() || !read(s, style))
            return false;
        styles.push_back(std::move(style));
    }
    return true;
}

bool ReadStyleArrays(CSWFBitStream& s, ShapeGeometry& shape, int version)
{
    // Fills come first in the stream; if they fail, the position of the lines is unknown and they
    // are not tried.
    return ReadStyleArray(s, shape.fills, [version](CSWFBitStream& st, SWFFillStyle& f) { return ReadFillStyle(st, f, version); }) &&
           ReadStyleArray(s, shape.lines, [version](CSWFBitStream& st, LineStyle& l) { return ReadLine(st, l, version); });
}

// A style-change record: which indices it sets, and whether new style arrays follow.
struct StyleChange {
    bool hasFill0 = false, hasFill1 = false, hasLine = false, newStyles = false;
    uint32_t fill0 = 0, fill1 = 0, line = 0;
};

// Walks the shape records of a SHAPE or SHAPEWITHSTYLE after its bit counts. onStyle gets
// each style-change record, reads any new style arrays (and the bit counts after them) and
// answers whether the walk goes on; onEdge gets each edge with absolute points.
template <class OnStyle, class OnEdge>
void WalkRecords(CSWFBitStream& s, const unsigned& fillBits, const unsigned& lineBits, OnStyle onStyle, OnEdge onEdge)
{
    TwipsPoint pos;
    size_t edges = 0;
    // The cap bounds the work on a long body; edges count towards it even when the caller discards
    // them.
    while (!s.AtEnd() && edges < kMaxShapeEdges) {
        if (s.ReadBit() == 0) {
            const uint32_t flags = s.ReadBits(5);
            // A style-change record without flags is the end-of-shape record.
            if (flags == 0)
                return;
            if (flags & kRecordMoveTo) {
                const unsigned n = s.ReadBits(5);
                // A move gives the new position from the shape's origin, not from the pen, so it
                // replaces pos instead of adding to it.
                pos.x = s.ReadSBits(n);
                pos.y = s.ReadSBits(n);
            }
            StyleChange change;
            change.hasFill0 = (flags & kRecordFill0) != 0;
            change.hasFill1 = (flags & kRecordFill1) != 0;
            change.hasLine = (flags & kRecordLine) != 0;
            change.newStyles = (flags & kRecordNewStyles) != 0;
            // The indices come in this fixed order, and with the bit counts in force before any
            // new styles: onStyle reads the new counts only afterwards.
            if (change.hasFill0)
                change.fill0 = s.ReadBits(fillBits);
            if (change.hasFill1)
                change.fill1 = s.ReadBits(fillBits);
            if (change.hasLine)
                change.line = s.ReadBits(lineBits);
            if (!onStyle(change))
                return;
            continue;
        }
        ShapeEdge edge;
        edge.from = pos;
        const bool straight = s.ReadBit() != 0;
        // The four bits store the width less 2, so deltas are 2 to 17 bits wide.
        const unsigned n = s.ReadBits(4) + 2;
        if (straight) {
            int32_t dx = 0, dy = 0;
            // The first bit marks a line with both deltas; without it, a second bit tells vertical
            // from horizontal, and the delta not stored stays 0.
            if (s.ReadBit()) {
                dx = s.ReadSBits(n);
                dy = s.ReadSBits(n);
            } else if (s.ReadBit()) {
                dy = s.ReadSBits(n);
            } else {
                dx = s.ReadSBits(n);
            }
            pos = {Add(pos.x, dx), Add(pos.y, dy)};
        } else {
            const int32_t cdx = s.ReadSBits(n), cdy = s.ReadSBits(n);
            const int32_t adx = s.ReadSBits(n), ady = s.ReadSBits(n);
            // The control point is relative to the pen, and the end to the control point: from
            // (100, 100), deltas (20, 0) and (0, 30) give control (120, 100) and end (120, 130).
            edge.control = {Add(pos.x, cdx), Add(pos.y, cdy)};
            pos = {Add(edge.control.x, adx), Add(edge.control.y, ady)};
            edge.curved = true;
        }
        edge.to = pos;
        onEdge(edge);
        ++edges;
    }
}

// The style state of the shape being read: the current selection as positions into the
// whole style lists, and the offsets of the style arrays in force.
struct StyleState {
    uint32_t fillBase = 0, lineBase = 0;
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    uint16_t layer = 0;

    // Turns an index within the arrays in force into a position in the whole list. With base 5 and
    // 8 styles, index 2 gives 7, while index 4 would give 9, past the list, and becomes 0, no
    // style. A result other than 0 can thus be used, less 1, to index the list.
    static uint32_t Global(uint32_t index, uint32_t base, size_t count)
    {
        return index == 0 || base + index > count ? 0 : base + index;
    }
};

double Lerp(double a, double b, double t) { return a + (b - a) * t; }
// Rounds to the nearest twip, halves away from zero: halfway from 10 to 13 is 11.5, which gives
// 12.
int32_t LerpTwips(int32_t a, int32_t b, double t) { return static_cast<int32_t>(std::lround(Lerp(a, b, t))); }
uint8_t LerpByte(uint8_t a, uint8_t b, double t) { return static_cast<uint8_t>(std::lround(Lerp(a, b, t))); }

TwipsPoint LerpPoint(TwipsPoint a, TwipsPoint b, double t) { return {LerpTwips(a.x, b.x, t), LerpTwips(a.y, b.y, t)}; }

// A straight edge as the curve with its control point halfway.
TwipsPoint ControlOf(const ShapeEdge& e)
{
    if (e.curved)
        return e.control;
    // A curve with its control point halfway draws the same straight line, which lets a straight
    // edge morph into a curved one. The sum is taken in 64 bits, as two far coordinates can exceed
    // 32.
    return {static_cast<int32_t>((int64_t{e.from.x} + e.to.x) / 2), static_cast<int32_t>((int64_t{e.from.y} + e.to.y) / 2)};
}

SWFMatrix LerpMatrix(const SWFMatrix& a, const SWFMatrix& b, double t)
{
    SWFMatrix m;
    m.scaleX = static_cast<float>(Lerp(a.scaleX, b.scaleX, t));
    m.scaleY = static_cast<float>(Lerp(a.scaleY, b.scaleY, t));
    m.rotateSkew0 = static_cast<float>(Lerp(a.rotateSkew0, b.rotateSkew0, t));
    m.rotateSkew1 = static_cast<float>(Lerp(a.rotateSkew1, b.rotateSkew1, t));
    m.translateX = static_cast<float>(Lerp(a.translateX, b.translateX, t));
    m.translateY = static_cast<float>(Lerp(a.translateY, b.translateY, t));
    return m;
}

SWFFillStyle LerpFill(const SWFFillStyle& a, const SWFFillStyle& b, double t)
{
    SWFFillStyle f;
    // The kind and the bitmap cannot be blended, so the start's are kept all the way through the
    // morph.
    f.type = a.type;
    f.bitmapId = a.bitmapId;
    f.red = LerpByte(a.red, b.red, t);
    f.green = LerpByte(a.green, b.green, t);
    f.blue = LerpByte(a.blue, b.blue, t);
    f.alpha = LerpByte(a.alpha, b.alpha, t);
    f.matrix = LerpMatrix(a.matrix, b.matrix, t);
    // Copied whole before the blending, so entries the end has no partner for keep the start's
    // values.
    f.gradient = a.gradient;
    f.gradient.focalPoint = static_cast<float>(Lerp(a.gradient.focalPoint, b.gradient.focalPoint, t));
    const size_t n = std::min(a.gradient.entries.size(), b.gradient.entries.size());
    for (size_t i = 0; i < n; ++i) {
        const SWFGradientEntry& x = a.gradient.entries[i];
        const SWFGradientEntry& y = b.gradient.entries[i];
        f.gradient.entries[i] = {LerpByte(x.ratio, y.ratio, t), LerpByte(x.red, y.red, t), LerpByte(x.green, y.green, t),
                                 LerpByte(x.blue, y.blue, t), LerpByte(x.alpha, y.alpha, t)};
    }
    return f;
}

// The model's line has only a width and a fill taken from it; caps, joins and scaling keep
// LineStyle's defaults.
LineStyle LineOf(const SWFMovieData::SWFLineStyle& model)
{
    LineStyle line;
    line.width = model.width;
    line.fill = model.fill;
    return line;
}

// Both coordinates fit in one key, so equal keys mean equal points. The cast to unsigned comes
// first, or the sign bits of a negative y would spill over x.
uint64_t KeyOf(TwipsPoint p) { return (uint64_t{static_cast<uint32_t>(p.x)} << 32) | static_cast<uint32_t>(p.y); }

// The control point serves both directions, so only the ends change places.
ShapeEdge Reversed(const ShapeEdge& e) { return {e.to, e.control, e.from, e.curved}; }

}  // namespace

ShapeGeometry ReadShapeGeometry(int tagCode, const uint8_t* body, size_t length)
{
    ShapeGeometry shape;
    const int version = ShapeVersionOf(tagCode);
    CSWFBitStream s(body, static_cast<int64_t>(length));
    // The body begins with the character's two-byte id.
    s.SkipBytes(2);
    SWFRect bounds;
    s.ReadRect(bounds);
    if (version == 4) {
        // Version 4 has a second rectangle, the bounds without the strokes, before its flags.
        s.ReadRect(bounds);
        s.AlignByte();
        shape.nonZeroWinding = (s.ReadUI8() & kShapeUsesFillWindingRule) != 0;
    }
    // The styles read so far are returned without edges, as the position of the outline is not
    // known.
    if (!ReadStyleArrays(s, shape, version))
        return shape;
    s.AlignByte();

    unsigned fillBits = 0, lineBits = 0;
    StyleState state;
    auto onStyle = [&](const StyleChange& change) {
        if (change.newStyles) {
            // The bases are taken before the new arrays are appended. With 3 fills already there,
            // index 1 of the new array becomes position 4.
            state.fillBase = static_cast<uint32_t>(shape.fills.size());
            state.lineBase = static_cast<uint32_t>(shape.lines.size());
            // The old selection belongs to the arrays just replaced, so edges have no style until
            // this record or a later one selects.
            state.fill0 = state.fill1 = state.line = 0;
            // The layer stops at its highest value; wrapping to 0 would put the last groups
            // beneath the first.
            if (state.layer < UINT16_MAX)
                ++state.layer;
            if (!ReadStyleArrays(s, shape, version))
                return false;
            s.AlignByte();
            // The new arrays bring their own bit counts, which WalkRecords sees through its
            // references.
            fillBits = s.ReadBits(4);
            lineBits = s.ReadBits(4);
        }
        // Resolved after the new arrays are read, since indices in the same record refer to those.
        if (change.hasFill0)
            state.fill0 = StyleState::Global(change.fill0, state.fillBase, shape.fills.size());
        if (change.hasFill1)
            state.fill1 = StyleState::Global(change.fill1, state.fillBase, shape.fills.size());
        if (change.hasLine)
            state.line = StyleState::Global(change.line, state.lineBase, shape.lines.size());
        return true;
    };
    auto onEdge = [&](const ShapeEdge& edge) {
        // Edges without any style are dropped, but the walk has already moved the pen along them,
        // so later edges stay in place.
        if (state.fill0 != 0 || state.fill1 != 0 || state.line != 0)
            shape.edges.push_back({edge, state.fill0, state.fill1, state.line, state.layer});
    };
    s.AlignByte();
    fillBits = s.ReadBits(4);
    lineBits = s.ReadBits(4);
    // The bit counts change inside the walk when new styles arrive.
    WalkRecords(s, fillBits, lineBits, onStyle, onEdge);
    return shape;
}

MorphGeometry ReadMorphGeometry(int tagCode, const uint8_t* body, size_t length)
{
    MorphGeometry morph;
    const int version = tagCode == kTagDefineMorphShape2 ? 2 : 1;
    CSWFBitStream s(body, static_cast<int64_t>(length));
    s.SkipBytes(2);
    SWFRect bounds;
    s.ReadRect(bounds);
    s.ReadRect(bounds);
    // Version 2 adds the edge bounds of both ends and a flag byte, which are passed over to reach
    // the offset.
    if (version == 2) {
        s.ReadRect(bounds);
        s.ReadRect(bounds);
        s.AlignByte();
        s.ReadUI8();
    }
    s.AlignByte();
    const uint32_t offset = s.ReadUI32();
    // The offset counts from the byte after its own field, so the position is taken once it has
    // been read: a field ending at byte 30 with offset 200 puts the end outline at 230.
    const int64_t endEdgesAt = s.BytePosition() + static_cast<int64_t>(offset);

    SWFMovieData::CShape start, end;
    ReadMorphFillStyleArray(start, end, s);
    morph.startFills = start.fillStyles;
    morph.endFills = end.fillStyles;
    if (version == 2) {
        ReadMorphLines2(s, morph);
    } else {
        ReadMorphLineStyleArray(start, end, s, version);
        for (const auto& line : start.lineStyles)
            morph.startLines.push_back(LineOf(line));
        for (const auto& line : end.lineStyles)
            morph.endLines.push_back(LineOf(line));
    }
    // Both ends get lists of equal length, as InterpolateMorph reads them with one index.
    morph.endFills.resize(morph.startFills.size());
    morph.endLines.resize(morph.startLines.size());

    s.AlignByte();
    StyleState state;
    const unsigned fillBits = s.ReadBits(4);
    const unsigned lineBits = s.ReadBits(4);
    WalkRecords(
        s, fillBits, lineBits,
        [&](const StyleChange& change) {
            // The base is 0, as there is only one array, and the start's list sets the range for
            // both ends.
            if (change.hasFill0)
                state.fill0 = StyleState::Global(change.fill0, 0, morph.startFills.size());
            if (change.hasFill1)
                state.fill1 = StyleState::Global(change.fill1, 0, morph.startFills.size());
            if (change.hasLine)
                state.line = StyleState::Global(change.line, 0, morph.startLines.size());
            return !change.newStyles;   // a morph has a single style array
        },
        [&](const ShapeEdge& edge) { morph.startEdges.push_back({edge, state.fill0, state.fill1, state.line, 0}); });

    // Checked before the pointer is formed. Without an end outline the start edges have no
    // partners, so they go and the two edge lists stay equally long.
    if (endEdgesAt < 0 || endEdgesAt >= static_cast<int64_t>(length)) {
        morph.startEdges.clear();
        return morph;
    }
    CSWFBitStream e(body + endEdgesAt, static_cast<int64_t>(length) - endEdgesAt);
    const unsigned endFillBits = e.ReadBits(4);
    const unsigned endLineBits = e.ReadBits(4);
    // The end outline contributes points only: its edges pair with the start's by order and take
    // their styles from there.
    WalkRecords(
        e, endFillBits, endLineBits, [](const StyleChange& change) { return !change.newStyles; },
        [&](const ShapeEdge& edge) {
            // End edges beyond the number of start edges have no partner and are ignored.
            if (morph.endEdges.size() < morph.startEdges.size())
                morph.endEdges.push_back(edge);
        });
    // Start edges without an end edge have nothing to morph to: they are dropped.
    morph.startEdges.resize(morph.endEdges.size());
    return morph;
}

ShapeGeometry InterpolateMorph(const MorphGeometry& morph, uint16_t ratio)
{
    // Dividing by 65535, not 65536, makes the highest ratio exactly 1, so the morph reaches its
    // end shape.
    const double t = ratio / 65535.0;
    ShapeGeometry shape;
    // Indexing the end lists by the start's sizes relies on the equal lengths ReadMorphGeometry
    // leaves.
    for (size_t i = 0; i < morph.startFills.size(); ++i)
        shape.fills.push_back(LerpFill(morph.startFills[i], morph.endFills[i], t));
    for (size_t i = 0; i < morph.startLines.size(); ++i) {
        // Caps, joins, scaling and miter limit come from the start; only the width and the fill
        // are blended.
        LineStyle line = morph.startLines[i];
        line.width = Lerp(morph.startLines[i].width, morph.endLines[i].width, t);
        line.fill = LerpFill(morph.startLines[i].fill, morph.endLines[i].fill, t);
        shape.lines.push_back(std::move(line));
    }
    shape.edges.reserve(morph.startEdges.size());
    for (size_t i = 0; i < morph.startEdges.size(); ++i) {
        const ShapeEdge& a = morph.startEdges[i].edge;
        const ShapeEdge& b = morph.endEdges[i];
        StyledEdge styled = morph.startEdges[i];
        styled.edge.from = LerpPoint(a.from, b.from, t);
        styled.edge.to = LerpPoint(a.to, b.to, t);
        // If either end is curved the result is, with the straight one standing in as a curve
        // through ControlOf.
        styled.edge.curved = a.curved || b.curved;
        if (styled.edge.curved)
            styled.edge.control = LerpPoint(ControlOf(a), ControlOf(b), t);
        shape.edges.push_back(styled);
    }
    return shape;
}

DrawableShape MakeDrawable(const ShapeGeometry& shape)
{
    DrawableShape drawable;
    drawable.fills = shape.fills;
    drawable.lines = shape.lines;
    drawable.nonZeroWinding = shape.nonZeroWinding;
    // (layer, style) -> the directed edges of a fill, or the edges of a line in outline order.
    std::map<std::pair<uint16_t, uint32_t>, std::vector<ShapeEdge>> fillEdges, lineEdges;
    for (const StyledEdge& e : shape.edges) {
        if (e.fill0 != e.fill1) {   // an edge with the same fill on both sides bounds nothing
            // Keeping the edge for fill1 and turning it for fill0 puts each fill on the same side
            // of its edges, so that they run on head to tail and wind consistently.
            if (e.fill1 != 0)
                fillEdges[{e.layer, e.fill1}].push_back(e.edge);
            if (e.fill0 != 0)
                fillEdges[{e.layer, e.fill0}].push_back(Reversed(e.edge));
        }
        if (e.line != 0)
            lineEdges[{e.layer, e.line}].push_back(e.edge);
    }
    auto fillIt = fillEdges.begin();
    auto lineIt = lineEdges.begin();
    while (fillIt != fillEdges.end() || lineIt != lineEdges.end()) {
        const bool fillFirst =
            lineIt == lineEdges.end() || (fillIt != fillEdges.end() && fillIt->first.first <= lineIt->first.first);
        if (fillFirst) {
            drawable.edgeCount += fillIt->second.size();
            drawable.paths.push_back({false, fillIt->first.second, StitchContours(fillIt->second), fillIt->first.first});
            ++fillIt;
            continue;
        }
        StyledPath path{true, lineIt->first.second, {}, lineIt->first.first};
        for (const ShapeEdge& edge : lineIt->second) {
            // Strokes keep the order they were drawn in: an edge that does not start where the
            // last one ended opens a new contour. Each contour gets an edge at once, so back() on
            // it is valid.
            if (path.contours.empty() || !(path.contours.back().back().to == edge.from))
                path.contours.emplace_back();
            path.contours.back().push_back(edge);
        }
        drawable.edgeCount += lineIt->second.size();
        drawable.paths.push_back(std::move(path));
        ++lineIt;
    }
    return drawable;
}

std::vector<Contour> StitchContours(const std::vector<ShapeEdge>& edges)
{
    // Edges by the point they start at and by the point they end at, each list in edge
    // order when popped from its back.
    std::unordered_map<uint64_t, std::vector<size_t>> startingAt, endingAt;
    startingAt.reserve(edges.size());
    endingAt.reserve(edges.size());
    // Filled from the last edge to the first, so popping from the back gives the lowest index.
    for (size_t i = edges.size(); i-- > 0;) {
        startingAt[KeyOf(edges[i].from)].push_back(i);
        endingAt[KeyOf(edges[i].to)].push_back(i);
    }
    std::vector<bool> used(edges.size(), false);
    auto takeAt = [&](std::unordered_map<uint64_t, std::vector<size_t>>& index, TwipsPoint p) -> std::optional<size_t> {
        auto it = index.find(KeyOf(p));
        if (it == index.end())
            return std::nullopt;
        while (!it->second.empty()) {
            // An edge stands in both indexes, so one taken through the other may turn up here and
            // is discarded. Each entry is popped at most once, which keeps the stitching near
            // linear in the edges.
            const size_t i = it->second.back();
            it->second.pop_back();
            if (!used[i])
                return i;
        }
        return std::nullopt;
    };
    // The edge that goes on from p: one that starts there, or else one that ends there,
    // turned round (some tools write a fill's edges in either direction).
    auto next = [&](TwipsPoint p) -> std::optional<ShapeEdge> {
        // Edges in the right direction are preferred. For A to B, C to B and C to A, nothing
        // starts at B, so the second is turned to run B to C, and the third then closes the
        // outline.
        if (const auto i = takeAt(startingAt, p)) {
            used[*i] = true;
            return edges[*i];
        }
        if (const auto i = takeAt(endingAt, p)) {
            used[*i] = true;
            return Reversed(edges[*i]);
        }
        return std::nullopt;
    };
    std::vector<Contour> contours;
    // Each edge ends up in exactly one contour, either as its first edge or through next.
    for (size_t first = 0; first < edges.size(); ++first) {
        if (used[first])
            continue;
        used[first] = true;
        Contour contour{edges[first]};
        const TwipsPoint start = edges[first].from;
        while (!(contour.back().to == start)) {
            const auto edge = next(contour.back().to);
            // With nothing going on from here the contour stays open, and is kept as it is.
            if (!edge)
                break;
            contour.push_back(*edge);
        }
        contours.push_back(std::move(contour));
    }
    return contours;
}

// Assigning a fresh builder resets the pen, the selected styles, the layer and the bounds along
// with the edges.
void ShapeBuilder::Clear()
{
    *this = ShapeBuilder();
}

void ShapeBuilder::SetLineStyle(const std::optional<LineStyle>& line)
{
    // Cleared first, so that no style, or a full list, means no line. Earlier styles stay in the
    // list, since edges already drawn refer to them by position.
    m_line = 0;
    if (line && m_geometry.lines.size() < kMaxEdges) {
        m_geometry.lines.push_back(*line);
        m_drawable.reset();
        m_line = static_cast<uint32_t>(m_geometry.lines.size());
    }
}

void ShapeBuilder::BeginFill(const SWFMovieData::SWFFillStyle& fill)
{
    // The open outline is closed while m_fill still names the old fill; later, the closing edge
    // would go to the new one.
    CloseFill();
    if (m_geometry.fills.size() >= kMaxEdges)
        return;
    m_geometry.fills.push_back(fill);
    m_drawable.reset();
    m_fill = static_cast<uint32_t>(m_geometry.fills.size());
    m_fillStart = m_pen;
    // A new layer makes this fill come after the fills and lines drawn so far.
    if (m_layer < UINT16_MAX)
        ++m_layer;
}

void ShapeBuilder::EndFill()
{
    // Closes before the fill is cleared, as CloseFill does nothing without one.
    CloseFill();
    m_fill = 0;
}

void ShapeBuilder::CloseFill()
{
    if (m_fill != 0 && !(m_pen == m_fillStart))
        AddEdge({m_pen, {}, m_fillStart, false}, 0);
}

void ShapeBuilder::MoveTo(TwipsPoint to)
{
    // The outline must be closed from the old pen position, before the move. The point moved to
    // then begins the next outline of the same fill.
    CloseFill();
    m_pen = to;
    m_fillStart = to;
}

void ShapeBuilder::LineTo(TwipsPoint to)
{
    AddEdge({m_pen, {}, to, false}, m_line);
}

void ShapeBuilder::CurveTo(TwipsPoint control, TwipsPoint to)
{
    AddEdge({m_pen, control, to, true}, m_line);
}

void ShapeBuilder::AddEdge(const ShapeEdge& edge, uint32_t line)
{
    // The pen moves even if the edge is then refused for lack of room, so what follows goes on
    // from the right point.
    m_pen = edge.to;
    if (m_geometry.edges.size() >= kMaxEdges)
        return;
    // The bounds start at the first edge; growing the default rectangle would bring in a point
    // that was never drawn.
    if (m_geometry.edges.empty())
        m_bounds = {edge.from.x, edge.from.x, edge.from.y, edge.from.y};
    const auto include = [this](TwipsPoint p) {
        m_bounds.xMin = std::min(m_bounds.xMin, p.x);
        m_bounds.xMax = std::max(m_bounds.xMax, p.x);
        m_bounds.yMin = std::min(m_bounds.yMin, p.y);
        m_bounds.yMax = std::max(m_bounds.yMax, p.y);
    };
    include(edge.from);
    include(edge.to);
    // A quadratic curve stays within the triangle of its ends and control point, so including that
    // point covers it, though the box may be larger than the curve. Line widths are not counted.
    if (edge.curved)
        include(edge.control);
    // The fill is given on one side only, as fill1, so MakeDrawable uses these edges in the
    // direction they were drawn.
    m_geometry.edges.push_back({edge, 0, m_fill, line, m_layer});
    m_drawable.reset();
}

// Built on the first call after a change and then kept. The reference holds until the builder is
// next changed, as an added edge or style discards the result.
const DrawableShape& ShapeBuilder::Drawable() const
{
    if (!m_drawable)
        m_drawable = MakeDrawable(m_geometry);
    return *m_drawable;
}

}  // namespace rwplayer
