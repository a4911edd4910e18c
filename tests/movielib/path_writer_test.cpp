// The outline writers the shape, morph and font builders share: outline bounds, edge
// records (split where a delta does not fit), glyph shapes and the morph style arrays.
#include <gtest/gtest.h>

#include <memory>

#include "SWFTags.h"
#include "ShapeModelSupport.h"
#include "swf/codecs/BodyComposer.h"
#include "swf/codecs/PathWriter.h"
#include "swf/codecs/ShapeCodec.h"
#include "swf/io/BitStream.h"

using namespace SWFMovieData;
using shapefx::Bits;
using shapefx::Bytes;
using shapefx::Point;
using shapefx::Set;

namespace {

// The tests encode outlines with the path writers and either compare the result with bit fields
// packed by hand or decode it again and compare the points. WriteEdges and ReadEdges form a pair
// for this: ReadEdges understands only records written without styles. Bits takes pairs of field
// width and value, so an expected value reads like the record layout. The bounds tests need no
// stream, and the last test sends its edges through a tag body instead of a fixed buffer.
Bytes WriteEdges(const CShape& shape, bool withStyles)
{
    // The buffer is 4 MiB, ample for long lines split into many edges, and is cut afterwards so
    // that comparing whole vectors sees no zero tail.
    Bytes buffer(1 << 22, 0);
    CSWFBitStream w(buffer.data(), static_cast<int64_t>(buffer.size()));
    WriteStyledEdges(shape, w, withStyles);
    buffer.resize(static_cast<size_t>(w.WrittenBytes()));
    return buffer;
}

// Reads edge records written without styles back into an outline, keeping the widest
// delta met.
std::vector<OutlinePoint> ReadEdges(const Bytes& bytes, int* widestField = nullptr)
{
    CShape shape;
    CSWFBitStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
    // This byte holds the two four-bit index widths. Both are 0 without styles, so a style change
    // carries no indices; with other widths the loop below would fall out of step.
    s.ReadBits(8);
    OutlinePoint point;
    point.flags = kOutlineMoveTo;
    for (;;) {
        // Six bits hold the type bit and five flags, or for an edge the type, the straight flag
        // and a four-bit width. Six zero bits are the end record.
        const uint32_t bits = s.ReadBits(6);
        if (bits == 0)
            break;
        if (bits & kRecordEdge) {
            // The width is stored less 2, so four bits cover 2 to 17.
            if (widestField != nullptr)
                *widestField = std::max(*widestField, static_cast<int>(bits & 0x0F) + 2);
            ReadShapeEdge(shape, s, point, bits);
        } else if (bits & kRecordMoveTo) {
            ReadMoveTo(s, point);
            shape.outline.push_back(point);
        }
    }
    return shape.outline;
}

TEST(PathWriter, OutlineBoundsCoverPointsCurvesAndLineWidths)
{
    struct Case {
        const char* what;
        std::vector<OutlinePoint> outline;
        int lineWidth;   // < 0: no line style
        SWFRect expected;
    };
    // Expected values are xMin, xMax, yMin, yMax. The margin is the line width plus 1: x from 100
    // to 300 becomes 99 to 301 without a line and 79 to 321 with a 20-twip one. The relative point
    // (5, -20) after (10, 10) stands for (15, -10).
    const Case cases[] = {
        {"a line without line styles", {Point(100, 100, kOutlineMoveTo), Point(300, 200)}, -1, {99, 301, 99, 201}},
        {"a line with a 20-twip line", {Point(100, 100, kOutlineMoveTo), Point(300, 200)}, 20, {79, 321, 79, 221}},
        // Samples at t = 0, 0.2 ... 0.8 reach y = 96; the control point's y = 200 is not taken.
        {"a curve sampled along its chord",
         {Point(0, 0, kOutlineMoveTo), Point(100, 200, kOutlineControl), Point(200, 0)}, -1, {-1, 201, -1, 97}},
        {"relative points", {Point(10, 10, kOutlineMoveTo), Point(5, -20, kOutlineRelative)}, -1, {9, 16, -11, 11}},
    };
    for (const Case& c : cases) {
        CShape shape;
        shape.outline = c.outline;
        if (c.lineWidth >= 0)
            shape.lineStyles = {shapefx::Line(static_cast<uint16_t>(c.lineWidth), 0, 0, 0)};
        SWFRect r;
        ComputeOutlineBounds(shape, &r);
        EXPECT_EQ(c.expected.xMin, r.xMin) << c.what;
        EXPECT_EQ(c.expected.xMax, r.xMax) << c.what;
        EXPECT_EQ(c.expected.yMin, r.yMin) << c.what;
        EXPECT_EQ(c.expected.yMax, r.yMax) << c.what;
    }
}

TEST(PathWriter, HugeCurvesGiveBoundsWithoutOverflowOrEndlessSampling)
{
    // The chord is longer than 32 bits can square.
    CShape shape;
    // The chord spans 2,000,000,000 on each axis; the sum of the squares, 8 * 10^18, still fits a
    // signed 64-bit integer.
    shape.outline = {Point(-1000000000, -1000000000, kOutlineMoveTo), Point(0, 2000000000, kOutlineControl),
                     Point(1000000000, 1000000000)};
    SWFRect r;
    ComputeOutlineBounds(shape, &r);
    EXPECT_EQ(-1000000001, r.xMin);
    EXPECT_EQ(1000000001, r.xMax);
    // The true top of this curve is y = 1,250,000,000, at t = 0.75. The limits only ask for a
    // value above the end point and below the control point, as the exact one depends on where the
    // samples fall.
    EXPECT_GT(r.yMax, 1000000001);
    EXPECT_LT(r.yMax, 2000000000);
}

TEST(PathWriter, StraightEdgesPickTheirShortestForm)
{
    struct Case {
        const char* what;
        OutlinePoint to;
        Bytes bytes;
    };
    // After the two index widths come the straight-edge bits, the width less 2, the general flag,
    // and for a non-general edge the vertical flag. 100 needs 8 signed bits, stored as 6, and -3
    // needs 3, stored as 1. No movement is written as a vertical edge of 0 in the smallest width,
    // 2.
    const Case cases[] = {
        {"vertical", Point(0, 100), Bits({{4, 0}, {4, 0}, {2, 3}, {4, 6}, {1, 0}, {1, 1}, {8, 100}, {6, 0}})},
        {"horizontal", Point(-3, 0), Bits({{4, 0}, {4, 0}, {2, 3}, {4, 1}, {1, 0}, {1, 0}, {3, -3}, {6, 0}})},
        {"no movement", Point(0, 0), Bits({{4, 0}, {4, 0}, {2, 3}, {4, 0}, {1, 0}, {1, 1}, {2, 0}, {6, 0}})},
        {"general", Point(1, -1), Bits({{4, 0}, {4, 0}, {2, 3}, {4, 0}, {1, 1}, {2, 1}, {2, -1}, {6, 0}})},
        // A control point without its anchor is a straight edge to it.
        {"trailing control point", Point(0, 100, kOutlineControl),
         Bits({{4, 0}, {4, 0}, {2, 3}, {4, 6}, {1, 0}, {1, 1}, {8, 100}, {6, 0}})},
    };
    for (const Case& c : cases) {
        CShape shape;
        // Without a move-to the pen starts at (0, 0), so the point's coordinates are the delta
        // itself.
        shape.outline = {c.to};
        EXPECT_EQ(c.bytes, WriteEdges(shape, false)) << c.what;
    }
}

TEST(PathWriter, DeltasTooWideForOneEdgeAreSplitIntoMoreEdges)
{
    struct Case {
        const char* what;
        std::vector<OutlinePoint> outline;
    };
    // A 17-bit signed field reaches from -65536 to 65535, so the vertical line of 65536 is one too
    // long. The last line's deltas of 4,000,000,000 do not even fit 32 bits. Its start needs 32
    // signed bits, while the five-bit width of a move-to allows 31, so the checks look at where
    // the path ends and not at how it starts.
    const Case cases[] = {
        {"a long line", {Point(-500000, 0, kOutlineMoveTo), Point(700000, -300000)}},
        {"a long vertical line", {Point(0, 0, kOutlineMoveTo), Point(0, 65536)}},
        {"a wide curve", {Point(0, 0, kOutlineMoveTo), Point(400000, 900000, kOutlineControl), Point(800000, 0)}},
        {"a line from far out", {Point(2000000000, -2000000000, kOutlineMoveTo), Point(-2000000000, 2000000000)}},
    };
    for (const Case& c : cases) {
        CShape shape;
        shape.outline = c.outline;
        int widest = 0;
        const std::vector<OutlinePoint> read = ReadEdges(WriteEdges(shape, false), &widest);
        // More points than went in shows that an edge was split.
        ASSERT_GT(read.size(), c.outline.size()) << c.what;
        EXPECT_LE(widest, 17) << c.what;
        // The pieces must add up to the exact end point; a rounding error left by the split would
        // show here.
        EXPECT_EQ(c.outline.back().x, read.back().x) << c.what;
        EXPECT_EQ(c.outline.back().y, read.back().y) << c.what;
    }
}

TEST(PathWriter, GlyphShapeSetsFillOnceAndMovesForEachSubPath)
{
    const std::vector<OutlinePoint> glyph = {Point(0, 0, kOutlineMoveTo), Point(10, 0), Point(0, 10, kOutlineMoveTo),
                                             Point(0, 20)};
    Bytes buffer(256, 0);
    CSWFBitStream w(buffer.data(), 256);
    WriteGlyphShape(w, glyph);
    // The last record ends inside a byte, which must be completed before the written bytes are
    // counted.
    w.PadByte();
    buffer.resize(static_cast<size_t>(w.WrittenBytes()));
    // The fill is chosen in a record of its own, and the second move does not repeat it. Moves
    // hold absolute positions and edges hold deltas: the second part moves to (0, 10), and its
    // line to (0, 20) is written as 10.
    const Bytes expected = Bits({{4, 1}, {4, 0},
                                 {2, 0}, {4, 2}, {1, 1},                              // fill 0 = 1
                                 {2, 0}, {4, 1}, {5, 2}, {2, 0}, {2, 0},              // move to (0, 0)
                                 {2, 3}, {4, 3}, {1, 0}, {1, 0}, {5, 10},             // line to (10, 0)
                                 {2, 0}, {4, 1}, {5, 5}, {5, 0}, {5, 10},             // move to (0, 10)
                                 {2, 3}, {4, 3}, {1, 0}, {1, 1}, {5, 10}, {6, 0}});
    EXPECT_EQ(expected, buffer);
}

TEST(PathWriter, MorphStyleWritersPairStylesWithinBothLists)
{
    CShape start, end;
    start.fillStyles = {shapefx::Solid(1, 1, 1), shapefx::Solid(2, 2, 2), shapefx::Solid(3, 3, 3)};
    end.fillStyles = {shapefx::Solid(4, 4, 4), shapefx::Solid(5, 5, 5)};
    start.lineStyles = {shapefx::Line(7, 1, 2, 3), shapefx::Line(8, 1, 2, 3)};   // the end has none
    Bytes buffer(512, 0);
    CSWFBitStream w(buffer.data(), 512);
    WriteMorphFillStyles(start, end, w);
    WriteMorphLineStyles(start, end, w, 1);
    buffer.resize(static_cast<size_t>(w.WrittenBytes()));
    // The counts, 3 and 2, are those of the start lists. A fill is its type, the start colour and
    // the end colour; a line is the start width, the end width, then both colours. The default end
    // line has width 0 and opaque black.
    const Bytes expected = {3,
                            0, 1, 1, 1, 255, 4, 4, 4, 255,
                            0, 2, 2, 2, 255, 5, 5, 5, 255,
                            0, 3, 3, 3, 255, 5, 5, 5, 255,   // the third start style meets the last end style
                            2,
                            7, 0, 0, 0, 1, 2, 3, 255, 0, 0, 0, 255,   // the end has no line 0: a default one
                            8, 0, 0, 0, 1, 2, 3, 255, 0, 0, 0, 255};
    EXPECT_EQ(expected, buffer);

    // Gradients: an end gradient with fewer entries repeats its last one.
    SWFFillStyle s, e;
    s.type = e.type = 0x10;
    s.gradient.entries = {{0, 1, 1, 1, 255}, {128, 2, 2, 2, 255}, {255, 3, 3, 3, 255}};
    // The single end entry is paired with each of the three start entries, so the output is the
    // count and three pairs of ten bytes, 31 in all.
    e.gradient.entries = {{10, 9, 9, 9, 9}};
    Bytes g(256, 0);
    CSWFBitStream gw(g.data(), 256);
    WriteMorphGradient(gw, s.gradient, e.gradient);
    g.resize(static_cast<size_t>(gw.WrittenBytes()));
    EXPECT_EQ((Bytes{3, 0, 1, 1, 1, 255, 10, 9, 9, 9, 9, 128, 2, 2, 2, 255, 10, 9, 9, 9, 9, 255, 3, 3, 3, 255, 10,
                     9, 9, 9, 9}),
              g);
}

TEST(PathWriter, TagBodiesGrowPastTheirSizeHint)
{
    CShape shape;
    // A step of 1000 needs 11 signed bits, so an edge takes 29 bits and the whole body roughly
    // 7,250 bytes, far beyond the 32 and 16 passed below.
    for (int i = 0; i < 2000; ++i)
        shape.outline.push_back(Point(i * 1000, -i * 1000));
    TagBase tag;
    ASSERT_EQ(1, WriteComposedBody(tag, 32, 16, [&](CSWFBitStream& w) { WriteStyledEdges(shape, w, false); }));
    ASSERT_NE(nullptr, tag.GetRawTag());
    EXPECT_GT(tag.GetLength(), 2000);
    // The body is copied out without the tag header, so it starts at the index widths, where
    // ReadEdges expects to begin.
    const Bytes body(tag.GetBody(), tag.GetBody() + tag.GetLength());
    // No step is wide enough to be split, and the first point, which does not move, still gets an
    // edge, so one point comes back for each one written.
    EXPECT_EQ(2000u, ReadEdges(body).size());
    // The test releases the composed buffer itself; the body above is a separate copy.
    FreeTagBuffer(tag.GetRawTag());
}

}  // namespace
