// The DefineMorphShape codecs: start and end edges decoded into two corresponding shape
// models, and a morph written back as a DefineMorphShape.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "SWFTags.h"
#include "ShapeModelSupport.h"
#include "swf/codecs/MorphShapeCodec.h"
#include "swf/codecs/PathWriter.h"
#include "swf/io/BitStream.h"
#include "tagstream_fixture.h"

using namespace SWFMovieData;
using shapefx::Bits;
using shapefx::Bytes;
using shapefx::Point;
using shapefx::Set;
using shapefx::ShapeDifference;
using shapefx::operator+;

namespace {

// Each pair is a bit width and a value. A 5-bit field width of 1 and four 1-bit zeroes take 9
// bits, so the rectangle fills two bytes.
const Bytes kEmptyRect = Bits({{5, 1}, {1, 0}, {1, 0}, {1, 0}, {1, 0}});

// The four-byte field that tells a reader where the end edges begin.
Bytes Offset(size_t n)
{
    Bytes b;
    fx::Put32(b, static_cast<uint32_t>(n));
    return b;
}

// A DefineMorphShape body: id 3, two empty rectangles, the offset, styles and edges.
Bytes MorphBody(const Bytes& styles, const Bytes& startEdges, const Bytes& endEdges, bool version2 = false)
{
    // The first two bytes are the character id 3, low byte first. The second version adds two more
    // rectangles and one flag byte, here 0, ahead of the offset.
    Bytes head = {3, 0};
    head = head + kEmptyRect + kEmptyRect;
    if (version2)
        head = head + kEmptyRect + kEmptyRect + Bytes{0};
    // The offset is counted from its own end, so it covers the styles and the start edges. In the
    // first table case that is 23 + 6 = 29.
    return head + Offset(styles.size() + startEdges.size()) + styles + startEdges + endEdges;
}

// The tag pointer is the same object that was given to the morph's constructor, kept in its
// concrete base type so that ParseInto can be called.
struct Decoded {
    std::unique_ptr<CMorphShape> morph;
    CMorphShapeTagBase* tag = nullptr;
};

Decoded Decode(const Bytes& body, int code = kTagDefineMorphShape)
{
    // Static, so the bytes stay alive for the returned tags too. When this vector grows, the inner
    // vectors are moved and their data stays at the same address.
    static std::vector<Bytes> files;   // tags point into their file
    files.push_back(fx::Tag(code, body, true));
    TagBase raw;
    // 6 is the size of the long tag header: two bytes of code and short length, then four of real
    // length. The true given to fx::Tag asks for that long form even for short bodies.
    raw.SetRaw(code, static_cast<int>(body.size()), files.back().data(), 6);
    Decoded d;
    // CreateTagObject picks the class from the code, so both morph tag versions pass through here
    // and are handled by their common base.
    d.tag = dynamic_cast<CMorphShapeTagBase*>(CreateTagObject(raw));
    d.morph = std::make_unique<CMorphShape>(d.tag);
    d.tag->ParseInto(d.morph.get());
    return d;
}

// One case serves both directions: record fills the two models the reader must produce, and the
// byte strings are what the writer must give back for those models.
struct MorphCase {
    const char* what;
    std::function<void(CShape&, CShape&)> record;
    Bytes styles, startEdges, endEdges;
};

const MorphCase kMorphCases[] = {
    {"a solid fill and a line morphing a straight edge",
     [](CShape& s, CShape& e) {
         s.fillStyles = {shapefx::Solid(255, 0, 0)};
         e.fillStyles = {shapefx::Solid(0, 0, 255)};
         s.lineStyles = {shapefx::Line(10, 1, 2, 3)};
         e.lineStyles = {shapefx::Line(20, 4, 5, 6)};
         // The arguments are line, first fill and second fill, each a one-based index with 0 for
         // none. Start and end share the set because the end edges carry no style choice of their
         // own.
         s.styleSets = e.styleSets = {Set(1, 1, 0)};
         s.outline = {Point(0, 0, kOutlineMoveTo, 1), Point(100, 0)};
         // The end edges start without a move, so the outline begins directly with the line's end
         // point: a vertical step of 100 from the origin, matching the horizontal 100 of the
         // start.
         e.outline = {Point(0, 100, 0, 1)};
     },
     Bytes{1, 0, 255, 0, 0, 255, 0, 0, 255, 255, 1, 10, 0, 20, 0, 1, 2, 3, 255, 4, 5, 6, 255},
     Bits({{4, 1}, {4, 1}, {2, 0}, {3, 7}, {1, 1}, {5, 2}, {2, 0}, {2, 0}, {1, 1}, {1, 0}, {1, 1},
           {2, 3}, {4, 6}, {1, 0}, {1, 0}, {8, 100}, {6, 0}}),
     Bits({{4, 0}, {4, 0}, {2, 3}, {4, 6}, {1, 0}, {1, 1}, {8, 100}, {6, 0}})},
    {"gradient and bitmap fills, a curve, end edges that begin with a move",
     [](CShape& s, CShape& e) {
         SWFFillStyle gs, ge;
         gs.type = ge.type = 0x10;
         gs.gradient.entries = {{0, 1, 2, 3, 4}};
         ge.gradient.entries = {{255, 5, 6, 7, 8}};
         SWFFillStyle bitmap;
         bitmap.type = 0x41;
         bitmap.bitmapId = 9;
         s.fillStyles = {gs, bitmap};
         e.fillStyles = {ge, bitmap};
         s.styleSets = e.styleSets = {Set(0, 2, 1)};
         // The edge bits hold steps, the model absolute points. From (0,0) the control step
         // (10,20) gives (10,20), then (10,-20) gives (20,0). The end outline moves to (5,5) first
         // and goes on to (6,6) and (7,5).
         s.outline = {Point(0, 0, kOutlineMoveTo, 1), Point(10, 20, kOutlineControl), Point(20, 0)};
         e.outline = {Point(5, 5, kOutlineMoveTo, 1), Point(6, 6, kOutlineControl), Point(7, 5)};
         // Only the bitmap fill names another character, so the gradient adds no dependency.
         s.dependencies = e.dependencies = {9};
     },
     Bits({{8, 2},
           {8, 0x10}, {1, 0}, {1, 0}, {5, 2}, {2, 0}, {2, 0}, {0, 0}, {1, 0}, {1, 0}, {5, 2}, {2, 0}, {2, 0}, {0, 0},
           {8, 1}, {8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 255}, {8, 5}, {8, 6}, {8, 7}, {8, 8},
           {8, 0x41}, {8, 9}, {8, 0}, {1, 0}, {1, 0}, {5, 2}, {2, 0}, {2, 0}, {0, 0}, {1, 0}, {1, 0}, {5, 2}, {2, 0},
           {2, 0}, {0, 0},
           {8, 0}}),
     Bits({{4, 2}, {4, 1}, {2, 0}, {3, 7}, {1, 1}, {5, 2}, {2, 0}, {2, 0}, {2, 2}, {2, 1}, {1, 0},
           {2, 2}, {4, 4}, {6, 10}, {6, 20}, {6, 10}, {6, -20}, {6, 0}}),
     Bits({{4, 0}, {4, 0}, {2, 0}, {3, 0}, {1, 1}, {5, 4}, {4, 5}, {4, 5},
           {2, 2}, {4, 0}, {2, 1}, {2, 1}, {2, 1}, {2, -1}, {6, 0}})},
};

TEST(MorphCodec, RoundTripTableDrivesReaderAndWriter)
{
    for (const MorphCase& c : kMorphCases) {
        CMorphShape expected;
        expected.startShape = new CShape();
        expected.endShape = new CShape();
        c.record(*expected.startShape, *expected.endShape);
        const Bytes body = MorphBody(c.styles, c.startEdges, c.endEdges);

        Decoded d = Decode(body);
        EXPECT_EQ(3, d.morph->characterId);
        ASSERT_NE(nullptr, d.morph->startShape);
        // ShapeDifference returns a text that is empty when the shapes agree, so a failure prints
        // where they differ.
        EXPECT_EQ("", ShapeDifference(*expected.startShape, *d.morph->startShape)) << c.what;
        EXPECT_EQ("", ShapeDifference(*expected.endShape, *d.morph->endShape)) << c.what;
        EXPECT_EQ(expected.startShape->dependencies, d.morph->dependencies) << c.what;

        TagDefineMorphShape built;
        built.SetCharacterId(3);
        ASSERT_EQ(1, built.BuildFrom(&expected));
        EXPECT_EQ(kTagDefineMorphShape, built.GetCode());
        // After the id and the two rectangles the body is the table's.
        CSWFBitStream s(built.GetBody(), built.GetLength());
        // Skips the character id to reach the bounds. The table's bodies carry empty rectangles,
        // so these cannot be compared byte for byte and are read separately.
        s.ReadUI16();
        SWFRect r;
        s.ReadRect(r);
        EXPECT_EQ(r.xMax, built.m_startBounds.xMax);
        s.ReadRect(r);
        // Rectangles are packed in bits and may stop inside a byte. The offset field starts on the
        // next whole byte, so BytePosition is only meaningful after this.
        s.AlignByte();
        const Bytes tail(built.GetBody() + s.BytePosition(), built.GetBody() + built.GetLength());
        EXPECT_EQ(Offset(c.styles.size() + c.startEdges.size()) + c.styles + c.startEdges + c.endEdges, tail)
            << c.what;
        // The buffer made by BuildFrom is still held by the caller at this point and is released
        // here by hand.
        FreeTagBuffer(built.GetRawTag());
    }
}

TEST(MorphCodec, DefineMorphShape2ReadsFourRectanglesAndItsLineFormat)
{
    // Line styles of DefineMorphShape2: flags, a miter limit only for join style 2, and a
    // fill instead of colours when it has one (solid: its colours; other fills: none).
    struct Case {
        const char* what;
        Bytes line;
        uint8_t startRed, startAlpha, endRed, endAlpha;
    };
    // The join style sits in the 0x30 bits of the first flag byte. Only 0x20 brings two extra
    // bytes for the miter limit; 0x30 does not. 0x08 announces a fill in place of the two colours,
    // and a gradient there leaves all colour parts at 0.
    const Case cases[] = {
        {"colours", {0x00, 0x00, 1, 0, 0, 2, 3, 0, 0, 4}, 1, 2, 3, 4},
        {"miter join", {0x20, 0x00, 0x00, 0x01, 1, 0, 0, 2, 3, 0, 0, 4}, 1, 2, 3, 4},
        {"join style 3 has no miter limit", {0x30, 0x00, 1, 0, 0, 2, 3, 0, 0, 4}, 1, 2, 3, 4},
        {"solid fill", {0x08, 0x00, 0x00, 7, 0, 0, 8, 9, 0, 0, 10}, 7, 8, 9, 10},
        {"gradient fill", {0x08, 0x00, 0x10, 0x00, 0x00, 0x01, 0, 1, 1, 1, 1, 255, 2, 2, 2, 2}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // No fills, one line, then the start and end widths as two bytes each, followed by the
        // flags of the case.
        const Bytes styles = Bytes{0, 1, 10, 0, 20, 0} + c.line;
        // These edges are a probe for the style reader: a single horizontal step of 1, and of -1
        // in the end edges. If a line style took one byte too many or too few, the steps would be
        // read from the wrong place.
        const Bytes edges = Bits({{4, 0}, {4, 1}, {2, 0}, {3, 4}, {1, 0}, {1, 1}, {2, 3}, {4, 0}, {1, 0}, {1, 0},
                                  {2, 1}, {6, 0}});
        const Bytes endEdges = Bits({{8, 0}, {2, 3}, {4, 0}, {1, 0}, {1, 0}, {2, -1}, {6, 0}});
        Decoded d = Decode(MorphBody(styles, edges, endEdges, true), kTagDefineMorphShape2);
        const CShape& s = *d.morph->startShape;
        const CShape& e = *d.morph->endShape;
        ASSERT_EQ(1u, s.lineStyles.size()) << c.what;
        ASSERT_EQ(1u, e.lineStyles.size()) << c.what;
        EXPECT_EQ(10, s.lineStyles[0].width) << c.what;
        EXPECT_EQ(20, e.lineStyles[0].width) << c.what;
        EXPECT_EQ(c.startRed, s.lineStyles[0].fill.red) << c.what;
        EXPECT_EQ(c.startAlpha, s.lineStyles[0].fill.alpha) << c.what;
        EXPECT_EQ(c.endRed, e.lineStyles[0].fill.red) << c.what;
        EXPECT_EQ(c.endAlpha, e.lineStyles[0].fill.alpha) << c.what;
        // The edges after the styles still line up.
        ASSERT_EQ(1u, s.outline.size()) << c.what;
        EXPECT_EQ(1, s.outline[0].x) << c.what;
        EXPECT_EQ(1, s.outline[0].styleSet) << c.what;
        ASSERT_EQ(1u, e.outline.size()) << c.what;
        EXPECT_EQ(-1, e.outline[0].x) << c.what;
    }
}

TEST(MorphCodec, BitmapFillsAddTheirIdsOnceAndIdZeroNever)
{
    const Bytes bitmapFill = {0x40, 0xFF, 0xFF, 0x00, 0x00};
    const Bytes zeroFill = {0x41, 0x00, 0x00, 0x00, 0x00};
    // The repeated id is separated by the fill with id 0, so a check against the previous fill
    // alone would not be enough. All three fills stay in the list; only the dependencies are
    // filtered.
    const Bytes styles = Bytes{3} + bitmapFill + zeroFill + bitmapFill + Bytes{0};
    Decoded d = Decode(MorphBody(styles, Bytes{0, 0}, Bytes{0, 0}));
    EXPECT_EQ(3u, d.morph->startShape->fillStyles.size());
    EXPECT_EQ((std::vector<int>{0xFFFF}), d.morph->startShape->dependencies);
    EXPECT_EQ((std::vector<int>{0xFFFF}), d.morph->endShape->dependencies);
    EXPECT_EQ((std::vector<int>{0xFFFF}), d.morph->dependencies);
}

TEST(MorphCodec, HostileCountsAndOffsetsStayInsideTheBody)
{
    struct Case {
        const char* what;
        Bytes body;
    };
    // In the first body the count byte 0xFF is the escape for a two-byte count, and FF FF then
    // claims 65,535. In the last, the top five bits of 0xF8 give a field width of 31, so the
    // rectangle needs far more bits than are left.
    const Case cases[] = {
        {"counts claiming 65,535 styles", Bytes{3, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF}},
        {"an offset past the body",
         Bytes{3, 0, 0x08, 0x08, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0x11, 0x30, 0xE0, 0x00}},
        {"a body cut inside the rectangles", Bytes{3, 0, 0xF8}},
    };
    for (const Case& c : cases) {
        Decoded d = Decode(c.body);
        // Even when the body ends early both shapes must exist, because the checks that follow use
        // them without a further test.
        ASSERT_NE(nullptr, d.morph->startShape) << c.what;
        // Upper bounds instead of exact sizes: what matters is that the lists follow the bytes
        // present and not the claimed counts.
        EXPECT_LE(d.morph->startShape->fillStyles.size(), 2u) << c.what;
        EXPECT_LE(d.morph->startShape->outline.size(), 8u) << c.what;
        EXPECT_LE(d.morph->endShape->outline.size(), 8u) << c.what;
    }
}

TEST(MorphCodec, HandlersFileMorphShapesAndMarkThemLostOnImport)
{
    const MorphCase& c = kMorphCases[0];
    tagstream::Stream s;
    s.Tag(kTagDefineMorphShape, MorphBody(c.styles, c.startEdges, c.endEdges)).End();
    tagstream::Parsed p(s.bytes());
    // Id 3 is filed at index id - 1 = 2, so the list has to grow to three entries although the
    // stream defines one symbol.
    ASSERT_EQ(3u, p.movie->property->symbols.size());
    auto* morph = dynamic_cast<CMorphShape*>(p.movie->property->symbols[2]);
    ASSERT_NE(nullptr, morph);
    EXPECT_EQ(7, morph->GetType());
    ASSERT_NE(nullptr, morph->endShape);
    // The one point is the vertical step of the first table case, which shows that the end edges
    // were decoded on this path as well.
    EXPECT_EQ(1u, morph->endShape->outline.size());
    EXPECT_EQ((std::vector<int>{3}), p.ids);
    // The flag drops to 0 even though the shape was decoded completely, so success in decoding and
    // support on import are separate results.
    EXPECT_EQ(0, p.supported);
}

}  // namespace
