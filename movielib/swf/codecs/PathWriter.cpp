/*
 * Turns a shape's outline into SWF SHAPE records and writes the fill and line style arrays that go
 * with a morph. WriteStyledEdges and WriteGlyphShape write the index widths, then hand an
 * OutlineStyle to WalkOutline, which steps through the points and drives a CEdgeWriter. That
 * writer holds the position the next edge is measured from, so records must go out in outline
 * order. ComputeOutlineBounds follows the same move, curve and line rules without writing
 * anything. The morph functions pair start and end styles by index and fill in for a shorter end
 * list.
 */
#include "swf/codecs/PathWriter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "SWFTags.h"
#include "swf/io/BitStream.h"

using SWFMovieData::CMorphShape;
using SWFMovieData::CShape;
using SWFMovieData::OutlinePoint;
using SWFMovieData::SWFFillStyle;
using SWFMovieData::SWFLineStyle;
using SWFMovieData::SWFStyleSet;

namespace {

// Move-to coordinates fit a field of at most 31 bits.
constexpr int64_t kMaxMoveCoordinate = (int64_t{1} << 30) - 1;
// Curves sampled for the bounds: every 40 twips of the chord, at most this many samples.
constexpr double kSampleStep = 40.0;
constexpr double kMaxSamples = 1024.0;
// Halvings of a curve whose deltas do not fit an edge record.
constexpr int kMaxCurveSplits = 40;

// The three bits go out as one field, highest first: line, fill 1, fill 0. The indices after the
// header come in the opposite order, fill 0 first.
enum StyleChangeBit : uint32_t {
    kChangeFill0 = 1,
    kChangeFill1 = 2,
    kChangeLine = 4,
};

// Positions are kept in 64 bits so that adding up relative offsets and subtracting far-apart
// points cannot overflow as 32-bit arithmetic would.
struct Point64 {
    int64_t x = 0;
    int64_t y = 0;
};

int32_t ClampToInt32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The limit is the same on both sides, -65535 to 65535.
bool FitsEdge(int64_t d)
{
    return d >= -kMaxEdgeDelta && d <= kMaxEdgeDelta;
}

int BitsFor(int64_t d)
{
    return SignedBitsNeeded(ClampToInt32(d));
}

// Bits of an unsigned style index (at least 1).
int IndexBits(uint32_t v)
{
    // Counts up until nothing is left above the chosen bits: 0 and 1 take 1 bit, 4 takes 3. The
    // test against 32 comes first because shifting a 32-bit value by 32 is undefined.
    int bits = 1;
    while (bits < 32 && (v >> bits) != 0)
        ++bits;
    return bits;
}

// The absolute position of a point, given the current position.
Point64 Absolute(const OutlinePoint& p, const Point64& current)
{
    // A relative point is an offset from whatever position the caller passes. For a curve's anchor
    // that is the control point, not the start of the curve.
    if (p.flags & kOutlineRelative)
        return {current.x + p.x, current.y + p.y};
    return {p.x, p.y};
}

// Writes SHAPERECORDs with a current position, splitting what an edge record cannot hold.
class CEdgeWriter {
public:
    explicit CEdgeWriter(CSWFBitStream& w) : m_w(w) {}

    const Point64& Current() const { return m_current; }

    // A STYLECHANGERECORD header: the change bits and, with a target, StateMoveTo and the
    // absolute position. The style indices follow at the caller.
    void StyleChange(uint32_t changeBits, const Point64* moveTo)
    {
        // Two zero bits: the record is not an edge, and it brings no new style arrays.
        m_w.PutBits(0, 2);
        m_w.PutBits(changeBits & 7u, 3);
        if (moveTo == nullptr) {
            m_w.PutBits(0, 1);
            return;
        }
        const int32_t x = static_cast<int32_t>(std::clamp(moveTo->x, -kMaxMoveCoordinate, kMaxMoveCoordinate));
        const int32_t y = static_cast<int32_t>(std::clamp(moveTo->y, -kMaxMoveCoordinate, kMaxMoveCoordinate));
        // The extra bit is for the sign. The clamp above keeps n at 31 or less, which the five-bit
        // count can hold.
        const unsigned n = static_cast<unsigned>(std::max(SignedBitsNeeded(x), SignedBitsNeeded(y)) + 1);
        m_w.PutBits(1, 1);
        m_w.PutBits(n, 5);
        m_w.PutBits(MaskToBits(x, n), n);
        m_w.PutBits(MaskToBits(y, n), n);
        // Keeps the clamped position, not the requested one, so that the next edge is measured
        // from where a reader of the records will be.
        m_current = {x, y};
    }

    // Straight edges to target, as many as the distance needs.
    void LineTo(const Point64& target)
    {
        const int64_t dx = target.x - m_current.x;
        const int64_t dy = target.y - m_current.y;
        const int64_t span = std::max(std::llabs(dx), std::llabs(dy));
        // Rounds the division up, with pieces planned one unit short of the limit because
        // truncating the intermediate points can lengthen a piece by one. A dx of 200000 gives
        // (200000 + 65533) / 65534 = 4 pieces of 50000. A distance of 0 still gives one record.
        const int64_t pieces = span <= kMaxEdgeDelta ? 1 : (span + kMaxEdgeDelta - 2) / (kMaxEdgeDelta - 1);
        const Point64 origin = m_current;
        for (int64_t i = 1; i <= pieces; ++i) {
            // Each point is computed from the origin instead of from the previous point, so
            // rounding does not add up and the last piece ends exactly on the target.
            const Point64 next = {origin.x + dx * i / pieces, origin.y + dy * i / pieces};
            StraightRecord(next.x - m_current.x, next.y - m_current.y);
            m_current = next;
        }
    }

    // A quadratic curve through control to anchor; halved while its deltas do not fit.
    void CurveTo(const Point64& control, const Point64& anchor, int depth = 0)
    {
        // An edge record stores the control point relative to the current position and the anchor
        // relative to the control point, so these are the four values that must fit.
        const int64_t cx = control.x - m_current.x, cy = control.y - m_current.y;
        const int64_t ax = anchor.x - control.x, ay = anchor.y - control.y;
        if (FitsEdge(cx) && FitsEdge(cy) && FitsEdge(ax) && FitsEdge(ay)) {
            CurveRecord(cx, cy, ax, ay);
            m_current = anchor;
            return;
        }
        // Bounds the recursion. Past this depth the curve is replaced by two straight runs through
        // the control point, which LineTo can split to any length.
        if (depth >= kMaxCurveSplits) {
            LineTo(control);
            LineTo(anchor);
            return;
        }
        const Point64 start = m_current;
        // Splits the curve at its midpoint by averaging neighbouring points. With x at 0, 100000
        // and 200000 the first delta is too wide; c1 is 50000, c2 150000 and the middle 100000, so
        // both halves have deltas of 50000 and fit. The second call relies on the first having
        // left the current position at the middle.
        const Point64 c1 = {Half(start.x + control.x), Half(start.y + control.y)};
        const Point64 c2 = {Half(control.x + anchor.x), Half(control.y + anchor.y)};
        const Point64 middle = {Half(c1.x + c2.x), Half(c1.y + c2.y)};
        CurveTo(c1, middle, depth + 1);
        CurveTo(c2, anchor, depth + 1);
    }

private:
    // Rounds toward zero on both sides: 3 gives 1 and -3 gives -1.
    static int64_t Half(int64_t v) { return v >= 0 ? v / 2 : -((-v) / 2); }

    void StraightRecord(int64_t dx, int64_t dy)
    {
        // The count field holds m - 1 in four bits and the deltas take m + 1 bits, so m must lie
        // between 1 and 16. At 16 the field is 15 and the deltas are 17 bits wide.
        const unsigned m = static_cast<unsigned>(std::max(BitsFor(dx), BitsFor(dy)));
        m_w.PutBits(3, 2);
        m_w.PutBits(m - 1, 4);
        const bool general = dx != 0 && dy != 0;
        m_w.PutBit(general);
        if (general) {
            m_w.PutBits(MaskToBits(static_cast<int32_t>(dx), m + 1), m + 1);
            m_w.PutBits(MaskToBits(static_cast<int32_t>(dy), m + 1), m + 1);
            return;
        }
        // An edge along one axis stores a single delta after a flag naming the axis. When both
        // deltas are 0 it is written as a vertical edge of length 0.
        const bool vertical = dx == 0;
        m_w.PutBit(vertical);
        m_w.PutBits(MaskToBits(static_cast<int32_t>(vertical ? dy : dx), m + 1), m + 1);
    }

    void CurveRecord(int64_t cx, int64_t cy, int64_t ax, int64_t ay)
    {
        // One width serves all four deltas, so the largest decides it. The limits are those of a
        // straight edge.
        const unsigned m =
            static_cast<unsigned>(std::max({BitsFor(cx), BitsFor(cy), BitsFor(ax), BitsFor(ay)}));
        m_w.PutBits(2, 2);
        m_w.PutBits(m - 1, 4);
        for (int64_t d : {cx, cy, ax, ay})
            m_w.PutBits(MaskToBits(static_cast<int32_t>(d), m + 1), m + 1);
    }

    CSWFBitStream& m_w;
    // The position a reader would have reached after the records so far. It starts at the origin
    // and moves only with a move-to or an edge.
    Point64 m_current;
};

// What the outline walk writes beside the edges.
struct OutlineStyle {
    const std::vector<SWFStyleSet>* styleSets = nullptr;   // null: no style indices
    // Widths of the indices in the style changes. They must equal the counts written ahead of the
    // records, or a reader loses its place in the bits.
    unsigned fillBits = 0;
    unsigned lineBits = 0;
    bool glyph = false;   // every point with a style-set position starts a sub-path
};

// Walks an outline: style changes and move-tos as STYLECHANGERECORDs, control points
// with their anchors as curves, other points as straight edges. A control point without
// an anchor becomes a straight edge.
void WalkOutline(CSWFBitStream& w, const std::vector<OutlinePoint>& outline, const OutlineStyle& style)
{
    CEdgeWriter edges(w);
    const SWFStyleSet* previous = nullptr;
    for (size_t i = 0; i < outline.size(); ++i) {
        const OutlinePoint& p = outline[i];
        const SWFStyleSet* set = nullptr;
        // Style sets are numbered from 1, and 0 means the point names none. A number past the list
        // is treated like 0, so the styles in force carry on.
        if (style.styleSets != nullptr && p.styleSet != 0 && p.styleSet <= style.styleSets->size())
            set = &(*style.styleSets)[p.styleSet - 1u];
        uint32_t bits = 0;
        if (set != nullptr) {
            // The first set has nothing to be compared with, so all three indices are written,
            // even those that are 0.
            if (previous == nullptr) {
                bits = kChangeFill0 | kChangeFill1 | kChangeLine;
            } else {
                bits |= set->fillStyle0 != previous->fillStyle0 ? kChangeFill0 : 0u;
                bits |= set->fillStyle1 != previous->fillStyle1 ? kChangeFill1 : 0u;
                bits |= set->lineStyle != previous->lineStyle ? kChangeLine : 0u;
                // The point still names its style set when read again.
                if (bits == 0)
                    bits = kChangeFill0 | kChangeFill1 | kChangeLine;
            }
        }
        const bool moveTo = (p.flags & kOutlineMoveTo) != 0 || (style.glyph && p.styleSet != 0);
        // A record is written only when at least one flag will be set, since a header with all
        // flags zero would read as the end of the shape. Bits are nonzero only when set is not
        // null, which the index writes below depend on.
        if (bits != 0 || moveTo) {
            const Point64 target = Absolute(p, edges.Current());
            edges.StyleChange(bits, moveTo ? &target : nullptr);
            if (bits & kChangeFill0)
                w.PutBits(MaskToBits(set->fillStyle0, style.fillBits), style.fillBits);
            if (bits & kChangeFill1)
                w.PutBits(MaskToBits(set->fillStyle1, style.fillBits), style.fillBits);
            if (bits & kChangeLine)
                w.PutBits(MaskToBits(set->lineStyle, style.lineBits), style.lineBits);
            if (set != nullptr)
                previous = set;
            // A move-to point is used up by its record and draws no edge.
            if (moveTo)
                continue;
        }
        if ((p.flags & kOutlineControl) && i + 1 < outline.size()) {
            const Point64 control = Absolute(p, edges.Current());
            const Point64 anchor = Absolute(outline[i + 1], control);
            edges.CurveTo(control, anchor);
            // The anchor is consumed with its control point, so a style set or move-to flag on the
            // anchor itself is not looked at.
            ++i;
        } else {
            edges.LineTo(Absolute(p, edges.Current()));
        }
    }
}

void Extend(SWFRect& r, int64_t x, int64_t y)
{
    r.xMin = ClampToInt32(std::min<int64_t>(r.xMin, x));
    r.xMax = ClampToInt32(std::max<int64_t>(r.xMax, x));
    r.yMin = ClampToInt32(std::min<int64_t>(r.yMin, y));
    r.yMax = ClampToInt32(std::max<int64_t>(r.yMax, y));
}

// A point exactly on the border counts as inside.
bool Outside(const SWFRect& r, const Point64& p)
{
    return p.x < r.xMin || p.x > r.xMax || p.y < r.yMin || p.y > r.yMax;
}

// Extends r by samples of the curve s-k-a every 40 twips of its chord.
void ExtendByCurve(SWFRect& r, const Point64& s, const Point64& k, const Point64& a)
{
    const double dx = static_cast<double>(a.x - s.x);
    const double dy = static_cast<double>(a.y - s.y);
    const double chord = std::floor(std::sqrt(dx * dx + dy * dy));
    // Long curves get a wider step to cap the work: a chord of 400 is sampled every 40 twips, one
    // of 81920 every 80. The end of the curve is not sampled because the caller has already added
    // the anchor.
    const double step = std::max(kSampleStep, chord / kMaxSamples);
    for (double d = 0; d == 0 || d < chord; d += step) {
        const float t = chord > 0 ? static_cast<float>(d / chord) : 0.0f;
        int32_t x = 0, y = 0;
        QuadraticPoint(static_cast<float>(s.x), static_cast<float>(k.x), static_cast<float>(a.x),
                       static_cast<float>(s.y), static_cast<float>(k.y), static_cast<float>(a.y), t, &x, &y);
        Extend(r, x, y);
    }
}

int32_t RoundToInt(float v)
{
    const double r = std::floor(static_cast<double>(v) + 0.5);
    // Written as a negated test so that NaN also ends here; converting NaN or an out-of-range
    // value to an integer is undefined. Halves round up: 2.5 gives 3 and -2.5 gives -2.
    if (!(r >= INT32_MIN))
        return INT32_MIN;
    return r > INT32_MAX ? INT32_MAX : static_cast<int32_t>(r);
}

// An index past the end answers the last style, and an empty list answers a default one. That
// default is static because a reference to it is returned.
const SWFFillStyle& FillAt(const CShape& shape, size_t i)
{
    static const SWFFillStyle kNone;
    if (shape.fillStyles.empty())
        return kNone;
    return shape.fillStyles[std::min(i, shape.fillStyles.size() - 1)];
}

const SWFLineStyle& LineAt(const CShape& shape, size_t i)
{
    static const SWFLineStyle kNone;
    if (shape.lineStyles.empty())
        return kNone;
    return shape.lineStyles[std::min(i, shape.lineStyles.size() - 1)];
}

// Outline steps for the size estimates: a curve's two points count once.
template <typename Visit>
void ForEachStep(const std::vector<OutlinePoint>& outline, Visit visit)
{
    for (size_t i = 0; i < outline.size(); ++i) {
        // The first point counts as a change whatever its set. Later ones are compared with the
        // entry just before them, which may be an anchor that was skipped.
        const bool changed = i == 0 || outline[i].styleSet != outline[i - 1].styleSet;
        const OutlinePoint& p = outline[i];
        visit(p, changed);
        if ((p.flags & kOutlineControl) && !(p.flags & kOutlineMoveTo) && i + 1 < outline.size())
            ++i;
    }
}

}  // namespace

void QuadraticPoint(float x0, float x1, float x2, float y0, float y1, float y2, float t, int32_t* x, int32_t* y)
{
    // Weights the three points by u², 2tu and t². With x at 0, 100 and 0, a t of 0.5 gives 50: the
    // curve reaches only halfway to its control point.
    const float u = 1.0f - t;
    *x = RoundToInt(u * u * x0 + 2.0f * t * u * x1 + t * t * x2);
    *y = RoundToInt(u * u * y0 + 2.0f * t * u * y1 + t * t * y2);
}

void ComputeOutlineBounds(const CShape& shape, SWFRect* bounds)
{
    SWFRect r;
    Point64 c;
    const auto& outline = shape.outline;
    for (size_t i = 0; i < outline.size(); ++i) {
        const OutlinePoint& p = outline[i];
        if (p.flags & kOutlineMoveTo) {
            c = Absolute(p, c);
            // A box that is still a single point is replaced, not extended, so a position nothing
            // was drawn from does not count. Moves to (100, 100) and then (300, 300) leave the box
            // at (300, 300).
            if (r.xMin == r.xMax && r.yMin == r.yMax)
                r = {ClampToInt32(c.x), ClampToInt32(c.x), ClampToInt32(c.y), ClampToInt32(c.y)};
            else
                Extend(r, c.x, c.y);
        } else if ((p.flags & kOutlineControl) && i + 1 < outline.size()) {
            const Point64 s = c;
            const Point64 k = Absolute(p, c);
            const Point64 a = Absolute(outline[i + 1], k);
            c = a;
            Extend(r, a.x, a.y);
            // A quadratic curve stays within the triangle of its ends and control point. With both
            // ends already in the box, a control point inside it means the curve cannot leave it,
            // and the sampling is skipped.
            if (Outside(r, k))
                ExtendByCurve(r, s, k, a);
            ++i;
        } else {
            c = Absolute(p, c);
            Extend(r, c.x, c.y);
        }
    }
    int64_t widest = 0;
    for (const SWFLineStyle& line : shape.lineStyles)
        widest = std::max<int64_t>(widest, line.width);
    // Uses the full width of the widest line on each side. A box from 0 to 100 with a widest line
    // of 20 becomes -21 to 121.
    const int64_t grow = widest + 1;
    bounds->xMin = ClampToInt32(int64_t{r.xMin} - grow);
    bounds->xMax = ClampToInt32(int64_t{r.xMax} + grow);
    bounds->yMin = ClampToInt32(int64_t{r.yMin} - grow);
    bounds->yMax = ClampToInt32(int64_t{r.yMax} + grow);
}

int WriteStyledEdges(const CShape& shape, CSWFBitStream& w, bool withStyles)
{
    OutlineStyle style;
    if (withStyles) {
        uint32_t fills = static_cast<uint32_t>(std::min<size_t>(shape.fillStyles.size(), 0xFFFF));
        uint32_t lines = static_cast<uint32_t>(std::min<size_t>(shape.lineStyles.size(), 0xFFFF));
        // Indices past the style lists (a damaged movie) are kept as they were read.
        for (const SWFStyleSet& set : shape.styleSets) {
            // A set naming a higher index than the list holds widens the field, so the index is
            // not cut off: five fills need 3 bits, but a set that names fill 9 raises this to 4.
            fills = std::max<uint32_t>({fills, set.fillStyle0, set.fillStyle1});
            lines = std::max<uint32_t>(lines, set.lineStyle);
        }
        style.styleSets = &shape.styleSets;
        // The width itself is stored in four bits, hence the cap of 15.
        style.fillBits = static_cast<unsigned>(std::min(15, IndexBits(fills)));
        style.lineBits = static_cast<unsigned>(std::min(15, IndexBits(lines)));
    }
    w.PutBits(style.fillBits, 4);
    w.PutBits(style.lineBits, 4);
    WalkOutline(w, shape.outline, style);
    // Six zero bits are the end record: the non-edge type followed by five clear flags.
    w.PutBits(0, 6);
    w.PadByte();
    return 1;
}

void WriteGlyphShape(CSWFBitStream& w, const std::vector<OutlinePoint>& outline)
{
    w.PutBits(1, 4);
    w.PutBits(0, 4);
    // Fill style 0 becomes 1 once, for the whole glyph.
    w.PutBits(0, 2);
    // Together with the two zero bits before it, this is a style change with only the fill 0 flag
    // set. The single bit after it is the index, 1, in the one-bit width declared above.
    w.PutBits(2, 4);
    w.PutBits(1, 1);
    OutlineStyle style;
    style.glyph = true;
    WalkOutline(w, outline, style);
    // Ends the shape without padding, so the writer may be left in the middle of a byte.
    w.PutBits(0, 6);
}

// Counts the start shape only. One fill, one line and an outline of a move-to and two straight
// edges in one style set give 36 + 186, then 10 + 2, then 24 + 24 + 12 + 12, then 2: 308. The 2
// added from 255 styles on matches the longer count form.
int64_t EstimateMorphSize(const CMorphShape& morph)
{
    if (morph.startShape == nullptr)
        return 64;
    const CShape& start = *morph.startShape;
    const int64_t fills = static_cast<int64_t>(start.fillStyles.size());
    const int64_t lines = static_cast<int64_t>(start.lineStyles.size());
    int64_t size = (fills < 255 ? 36 : 38) + 186 * fills;
    if (lines >= 255)
        size += 2;
    size += 10 * lines + 2;
    ForEachStep(start.outline, [&size](const OutlinePoint& p, bool changed) {
        if (changed)
            size += 24;
        if (p.flags & kOutlineMoveTo)
            size += 24;
        else if (p.flags & kOutlineControl)
            size += 20;
        else
            size += 12;
    });
    return size + 2;
}

void WriteMorphFillStyles(const CShape& start, const CShape& end, CSWFBitStream& w)
{
    // The longer list sets the count and FillAt repeats the last style of the shorter one: with
    // two start fills and three end fills, the third pair is start fill 2 with end fill 3.
    const size_t n = std::min<size_t>(std::max(start.fillStyles.size(), end.fillStyles.size()), 0xFFFF);
    WriteStyleCount(w, n);
    for (size_t i = 0; i < n; ++i)
        WriteMorphFillStyle(FillAt(start, i), FillAt(end, i), w);
}

void WriteMorphFillStyle(const SWFFillStyle& s, const SWFFillStyle& e, CSWFBitStream& w)
{
    // The start style's type decides the layout for both halves, so the end style is taken to be
    // of the same kind. A type not listed below writes this byte alone.
    w.WriteUI8(s.type);
    switch (s.type) {
    case 0x00:
        WriteRGBA(w, s.red, s.green, s.blue, s.alpha);
        WriteRGBA(w, e.red, e.green, e.blue, e.alpha);
        break;
    case 0x10:
    case 0x12:
    case 0x13:
        w.WriteMatrix(s.matrix);
        w.WriteMatrix(e.matrix);
        WriteMorphGradient(w, s.gradient, e.gradient);
        break;
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        w.PadByte();
        // One bitmap id serves both ends, taken from the start style; only the matrix differs
        // between them.
        w.WriteUI16(s.bitmapId);
        w.WriteMatrix(s.matrix);
        w.WriteMatrix(e.matrix);
        break;
    default:
        break;
    }
    w.PadByte();
}

void WriteMorphGradient(CSWFBitStream& w, const SWFGradient& s, const SWFGradient& e)
{
    static const SWFGradientEntry kNone;
    w.PadByte();
    // The start gradient sets the number of entries, capped at what one byte can hold. Each entry
    // is written as a start and end pair of ratio and colour, ten bytes in all; a shorter end
    // gradient repeats its last entry.
    const size_t n = std::min<size_t>(s.entries.size(), 255);
    w.WriteUI8(static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i) {
        const SWFGradientEntry& a = s.entries[i];
        const SWFGradientEntry& b = e.entries.empty() ? kNone : e.entries[std::min(i, e.entries.size() - 1)];
        for (const SWFGradientEntry* entry : {&a, &b}) {
            w.WriteUI8(entry->ratio);
            WriteRGBA(w, entry->red, entry->green, entry->blue, entry->alpha);
        }
    }
}

void WriteMorphLineStyles(const CShape& start, const CShape& end, CSWFBitStream& w, int version)
{
    w.PadByte();
    // Unlike the fills, the count comes from the start list alone. Extra end lines are dropped,
    // and missing ones are filled in by LineAt.
    const size_t n = std::min<size_t>(start.lineStyles.size(), 0xFFFF);
    WriteStyleCount(w, n);
    if (version == 1) {
        for (size_t i = 0; i < n; ++i) {
            const SWFLineStyle& s = start.lineStyles[i];
            const SWFLineStyle& e = LineAt(end, i);
            w.WriteUI16(s.width);
            w.WriteUI16(e.width);
            WriteRGBA(w, s.fill.red, s.fill.green, s.fill.blue, s.fill.alpha);
            WriteRGBA(w, e.fill.red, e.fill.green, e.fill.blue, e.fill.alpha);
        }
    }
    w.PadByte();
}

void WriteStyleCount(CSWFBitStream& w, size_t count)
{
    if (count < 255) {
        w.WriteUI8(static_cast<uint32_t>(count));
        return;
    }
    // 0xFF marks the long form, so a count of 255 cannot use the short one. A count of 300 is
    // written as FF 2C 01, low byte first.
    w.WriteUI8(0xFF);
    w.WriteUI16(static_cast<uint32_t>(std::min<size_t>(count, 0xFFFF)));
}

// Reads in the order WriteRGBA writes. The four pointers are written through unchecked, so none
// may be null.
void ReadRGBA(CSWFBitStream& r, uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha)
{
    *red = r.ReadUI8();
    *green = r.ReadUI8();
    *blue = r.ReadUI8();
    *alpha = r.ReadUI8();
}

void WriteRGBA(CSWFBitStream& w, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    w.WriteUI8(red);
    w.WriteUI8(green);
    w.WriteUI8(blue);
    w.WriteUI8(alpha);
}

