// The DefineShape codecs: SHAPEWITHSTYLE bytes to the flat shape model and back, the
// DefineShape tags, and their handlers filing shapes under their character ids.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "SWFTags.h"
#include "ShapeModelSupport.h"
#include "swf/codecs/PathWriter.h"
#include "swf/codecs/ShapeCodec.h"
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

std::unique_ptr<CShape> Read(const Bytes& bytes, int version)
{
    auto shape = std::make_unique<CShape>();
    CSWFBitStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
    ReadShapeWithStyle(s, *shape, version);
    return shape;
}

Bytes Write(const CShape& shape, int version)
{
    Bytes buffer(1 << 16, 0);
    CSWFBitStream w(buffer.data(), static_cast<int64_t>(buffer.size()));
    WriteShapeWithStyle(w, shape, version);
    buffer.resize(static_cast<size_t>(w.WrittenBytes()));
    return buffer;
}

struct ShapeCase {
    const char* what;
    int version;
    std::function<void(CShape&)> record;
    Bytes bytes;
};

// Styles and edges of the round-trip cases, written field by field.
const Bytes kSquareV1 = Bits({{8, 1}, {8, 0}, {8, 255}, {8, 0}, {8, 0},          // one solid red fill
                              {8, 1}, {8, 20}, {8, 0}, {8, 0}, {8, 0}, {8, 255},  // one blue line, 20 wide
                              {4, 1}, {4, 1},                                     // index bits
                              {2, 0}, {3, 7}, {1, 1}, {5, 8}, {8, 100}, {8, 100},  // move to (100, 100)
                              {1, 1}, {1, 0}, {1, 1},                             // fill 0 = 1, fill 1 = 0, line 1
                              {2, 3}, {4, 7}, {1, 1}, {9, 200}, {9, 100},         // general line (200, 100)
                              {2, 3}, {4, 6}, {1, 0}, {1, 1}, {8, 100},           // vertical line 100
                              {2, 3}, {4, 7}, {1, 0}, {1, 0}, {9, -200},          // horizontal line -200
                              {6, 0}});

const Bytes kCurveV3 = Bits({{8, 2}, {8, 0}, {8, 0}, {8, 255}, {8, 0}, {8, 128},  // two RGBA fills
                             {8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 0},       // no lines
                             {4, 2}, {4, 1},
                             {2, 0}, {3, 7}, {1, 1}, {5, 2}, {2, 0}, {2, 0}, {2, 1}, {2, 0}, {1, 0},
                             {2, 2}, {4, 7}, {9, 100}, {9, 200}, {9, 100}, {9, -200},  // curve
                             {2, 0}, {3, 1}, {1, 0}, {2, 2},                           // fill 0 = 2, no move
                             {2, 3}, {4, 7}, {1, 0}, {1, 0}, {9, -200}, {6, 0}});

const Bytes kBitmapAndGradientV2 =
    Bits({{8, 2},
          {8, 0x41}, {8, 7}, {8, 0}, {1, 0}, {1, 0}, {5, 6}, {6, 20}, {6, -20}, {0, 0},       // clipped bitmap 7
          {8, 0x10}, {1, 0}, {1, 0}, {5, 2}, {2, 0}, {2, 0}, {0, 0},                            // linear gradient
          {2, 0}, {2, 0}, {4, 2}, {8, 0}, {8, 255}, {8, 0}, {8, 0}, {8, 255}, {8, 0}, {8, 0}, {8, 255},
          {8, 0},                                                                               // no lines
          {4, 2}, {4, 1},
          {2, 0}, {3, 7}, {1, 0}, {2, 1}, {2, 2}, {1, 0},       // styles without a move: the edge carries them
          {2, 3}, {4, 5}, {1, 0}, {1, 0}, {7, 50},
          {2, 0}, {3, 0}, {1, 1}, {5, 5}, {5, 10}, {5, 10},     // move to (10, 10), no styles
          {6, 0}});

const ShapeCase kShapeCases[] = {
    {"straight edges with fill and line, DefineShape", 1,
     [](CShape& s) {
         s.fillStyles = {shapefx::Solid(255, 0, 0)};
         s.lineStyles = {shapefx::Line(20, 0, 0, 255)};
         s.styleSets = {Set(1, 1, 0)};
         s.outline = {Point(100, 100, kOutlineMoveTo, 1), Point(300, 200), Point(300, 300), Point(100, 300)};
     },
     kSquareV1},
    {"a curve and a fill change without a move, DefineShape3", 3,
     [](CShape& s) {
         s.fillStyles = {shapefx::Solid(0, 255, 0, 128), shapefx::Solid(1, 2, 3, 4)};
         s.styleSets = {Set(0, 1, 0), Set(0, 2, 0)};
         s.outline = {Point(0, 0, kOutlineMoveTo, 1), Point(100, 200, kOutlineControl), Point(200, 0),
                      Point(0, 0, 0, 2)};
     },
     kCurveV3},
    {"bitmap and gradient fills, an outline that starts with an edge, DefineShape2", 2,
     [](CShape& s) {
         SWFFillStyle bitmap;
         bitmap.type = 0x41;
         bitmap.bitmapId = 7;
         bitmap.matrix.translateX = 20;
         bitmap.matrix.translateY = -20;
         SWFFillStyle gradient;
         gradient.type = 0x10;
         gradient.gradient.entries = {{0, 255, 0, 0, 255}, {255, 0, 0, 255, 255}};
         s.fillStyles = {bitmap, gradient};
         s.styleSets = {Set(0, 1, 2)};
         s.outline = {Point(50, 0, 0, 1), Point(10, 10, kOutlineMoveTo)};
         s.dependencies = {7};
     },
     kBitmapAndGradientV2},
};

TEST(ShapeCodec, RoundTripTableDrivesReaderAndWriter)
{
    for (const ShapeCase& c : kShapeCases) {
        CShape expected;
        c.record(expected);
        auto read = Read(c.bytes, c.version);
        EXPECT_EQ("", ShapeDifference(expected, *read)) << c.what;
        EXPECT_EQ(c.bytes, Write(expected, c.version)) << c.what;
    }
}

TEST(ShapeCodec, StyleCountsOfTwoHundredFiftyFiveAndMoreTakeAWideCount)
{
    // Writing: 254 styles as one byte, 255 as 0xFF and a UI16.
    for (size_t count : {size_t{254}, size_t{255}}) {
        CShape shape;
        shape.fillStyles.assign(count, shapefx::Solid(1, 2, 3));
        const Bytes bytes = Write(shape, 2);
        const Bytes head = count < 255 ? Bytes{254, 0} : Bytes{0xFF, 0xFF, 0x00, 0x00};
        ASSERT_GE(bytes.size(), head.size());
        EXPECT_EQ(head, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(head.size()))) << count;
        EXPECT_EQ(count, Read(bytes, 2)->fillStyles.size());
    }
    // Reading a count byte of 255: DefineShape reads no fill styles and takes the next
    // byte as the line count; DefineShape2 reads a UI16 count.
    const Bytes v1 = Bits({{8, 255}, {8, 1}, {8, 20}, {8, 0}, {8, 1}, {8, 2}, {8, 3}, {4, 0}, {4, 1}, {6, 0}});
    auto shape1 = Read(v1, 1);
    EXPECT_TRUE(shape1->fillStyles.empty());
    ASSERT_EQ(1u, shape1->lineStyles.size());
    EXPECT_EQ(20, shape1->lineStyles[0].width);
    const Bytes v2 = Bits({{8, 255}, {8, 1}, {8, 0}, {8, 0}, {8, 9}, {8, 8}, {8, 7}, {8, 0}, {8, 0}});
    auto shape2 = Read(v2, 2);
    ASSERT_EQ(1u, shape2->fillStyles.size());
    EXPECT_EQ(9, shape2->fillStyles[0].red);
}

TEST(ShapeCodec, NewStylesAppendToTheFlatListsAndShiftLaterIndices)
{
    const Bytes withNewStyles =
        Bits({{8, 3}, {8, 0}, {8, 1}, {8, 1}, {8, 1}, {8, 0}, {8, 2}, {8, 2}, {8, 2}, {8, 0}, {8, 3}, {8, 3}, {8, 3},
              {8, 0}, {4, 2}, {4, 0},
              {2, 0}, {3, 1}, {1, 0}, {2, 3},
              {2, 3}, {4, 0}, {1, 0}, {1, 0}, {2, 1},
              {1, 0}, {1, 1}, {3, 0}, {1, 0}, {0, 0},
              {8, 2}, {8, 0}, {8, 4}, {8, 4}, {8, 4}, {8, 0}, {8, 5}, {8, 5}, {8, 5}, {8, 0},
              {4, 2}, {4, 0},
              {2, 0}, {3, 1}, {1, 0}, {2, 1},
              {2, 3}, {4, 0}, {1, 0}, {1, 0}, {2, 1}, {6, 0}});
    auto shape = Read(withNewStyles, 2);
    ASSERT_EQ(5u, shape->fillStyles.size());
    EXPECT_EQ(4, shape->fillStyles[3].red);
    ASSERT_EQ(2u, shape->styleSets.size());
    EXPECT_EQ(3, shape->styleSets[0].fillStyle0);
    EXPECT_EQ(4, shape->styleSets[1].fillStyle0);   // index 1 of the second array
    ASSERT_EQ(2u, shape->outline.size());
    EXPECT_EQ(2, shape->outline[1].styleSet);
    // Written back as one array, the model survives.
    EXPECT_EQ("", ShapeDifference(*shape, *Read(Write(*shape, 2), 2)));
}

TEST(ShapeCodec, StyleChangesShareStyleSetsAndCarryThemToTheNextEdge)
{
    // Two changes that select the same styles share one set; a change that reads no index
    // (fill bits 0) leaves the point as it was.
    const Bytes bytes = Bits({{8, 1}, {8, 0}, {8, 1}, {8, 1}, {8, 1}, {8, 0}, {4, 1}, {4, 0},
                              {2, 0}, {3, 1}, {1, 1}, {5, 2}, {2, 1}, {2, 1}, {1, 1},  // move (1, 1), fill 0 = 1
                              {2, 3}, {4, 0}, {1, 0}, {1, 0}, {2, 1},
                              {2, 0}, {3, 1}, {1, 0}, {1, 1},                          // fill 0 = 1 again
                              {2, 3}, {4, 0}, {1, 0}, {1, 1}, {2, 1},
                              {2, 0}, {3, 4}, {1, 0},                                  // line bit, 0 line bits
                              {2, 3}, {4, 0}, {1, 0}, {1, 1}, {2, 1}, {6, 0}});
    auto shape = Read(bytes, 1);
    ASSERT_EQ(1u, shape->styleSets.size());
    ASSERT_EQ(4u, shape->outline.size());
    EXPECT_EQ(1, shape->outline[0].styleSet);
    EXPECT_EQ(0, shape->outline[1].styleSet);
    EXPECT_EQ(1, shape->outline[2].styleSet);
    EXPECT_EQ(0, shape->outline[3].styleSet);
    EXPECT_EQ(3, shape->outline[3].y);   // vertical edges add to y only
    EXPECT_EQ(2, shape->outline[3].x);
    EXPECT_EQ("", ShapeDifference(*shape, *Read(Write(*shape, 1), 1)));
}

// Past the first few sets the index changes how it searches: every set keeps the
// position it got, on the shape and its mirror alike, however many there are.
TEST(ShapeCodec, StyleSetsKeepTheirPositionsAcrossManySets)
{
    CStyleSetIndex index;
    CShape shape;
    CShape mirror;
    constexpr int kSets = 40;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < kSets; ++i) {
            const SWFStyleSet set = Set(static_cast<uint16_t>(i % 3), static_cast<uint16_t>(i), 0);
            EXPECT_EQ(index.FindOrAdd(shape, set, &mirror), i + 1) << "pass " << pass << ", set " << i;
        }
    ASSERT_EQ(shape.styleSets.size(), size_t{kSets});
    EXPECT_EQ(mirror.styleSets.size(), size_t{kSets});
    EXPECT_EQ(shape.styleSets[kSets - 1].fillStyle0, kSets - 1);
}

TEST(ShapeCodec, ShapeReadAsDefineShape2GainsOpaqueAlphaWhenWrittenAsDefineShape3)
{
    CShape shape;
    shape.fillStyles = {shapefx::Solid(10, 20, 30)};
    shape.lineStyles = {shapefx::Line(5, 40, 50, 60)};
    auto v2 = Read(Write(shape, 2), 2);
    const Bytes v3 = Write(*v2, 3);
    EXPECT_EQ((Bytes{1, 0, 10, 20, 30, 255, 1, 5, 0, 40, 50, 60, 255}), Bytes(v3.begin(), v3.begin() + 13));
}

TEST(ShapeCodec, StylesAreDecodedFromFreshRecords)
{
    // A gradient after a scaled gradient keeps no scale of it; an unknown fill type is
    // dropped and reading goes on.
    SWFFillStyle scaled;
    scaled.type = 0x12;
    scaled.matrix.scaleX = 2.0f;
    scaled.matrix.scaleY = 2.0f;
    SWFFillStyle plain;
    plain.type = 0x10;
    CShape shape;
    shape.fillStyles = {scaled, plain};
    auto read = Read(Write(shape, 3), 3);
    ASSERT_EQ(2u, read->fillStyles.size());
    EXPECT_EQ(1.0f, read->fillStyles[1].matrix.scaleX);

    const Bytes unknown = Bits({{8, 2}, {8, 0x33}, {8, 0}, {8, 7}, {8, 7}, {8, 7}, {8, 0}, {4, 0}, {4, 0}, {6, 0}});
    auto dropped = Read(unknown, 1);
    EXPECT_EQ(1u, dropped->fillStyles.size());
}

TEST(ShapeCodec, DefineShape4LineStylesSkipTheirMiterAndReadTheirFill)
{
    // join style bits 0x20 (miter) and 0x30 skip a UI16 miter limit; a line with a fill
    // takes the fill's type and colour.
    struct Case {
        uint8_t flags;
        Bytes rest;
        uint8_t type;
        uint8_t red;
        uint8_t alpha;
    };
    const Case cases[] = {
        {0x00, {1, 2, 3, 4}, 0, 1, 4},
        {0x20, {0x00, 0x03, 1, 2, 3, 4}, 0, 1, 4},
        {0x30, {0x00, 0x03, 1, 2, 3, 4}, 0, 1, 4},
        {0x08, {0x00, 9, 8, 7, 6}, 0, 9, 6},
        {0x08, {0x10, 0x00, 0x00, 0x00}, 0x10, 0, 0},
    };
    for (const Case& c : cases) {
        const Bytes bytes = Bytes{0, 1, 40, 0, c.flags, 0} + c.rest + Bytes{0, 0};
        auto shape = Read(bytes, 4);
        ASSERT_EQ(1u, shape->lineStyles.size()) << int(c.flags);
        const SWFLineStyle& line = shape->lineStyles[0];
        EXPECT_EQ(40, line.width);
        EXPECT_EQ(c.type, line.fill.type) << int(c.flags);
        EXPECT_EQ(c.red, line.fill.red) << int(c.flags);
        EXPECT_EQ(c.alpha, line.fill.alpha) << int(c.flags);
    }
}

TEST(ShapeCodec, CountsAndRecordsStopAtTheEndOfTheBody)
{
    // A body claiming 65,535 fills and as many lines allocates nothing large.
    const Bytes claims = {0xFF, 0xFF, 0xFF};
    auto shape = Read(claims, 3);
    EXPECT_LE(shape->fillStyles.size(), 1u);
    EXPECT_LE(shape->lineStyles.size(), 1u);
    EXPECT_TRUE(shape->outline.empty());
    // Edges that run past the body end there: past the end reads as the end record.
    const Bytes cut = Bits({{8, 0}, {8, 0}, {4, 0}, {4, 0}, {2, 3}, {4, 15}, {1, 1}});
    auto edges = Read(cut, 1);
    EXPECT_LE(edges->outline.size(), 1u);
}

// ---- the tags and their handlers

Bytes ShapeBody(uint16_t id, const Bytes& shapeWithStyle)
{
    Bytes b = {static_cast<uint8_t>(id & 0xFF), static_cast<uint8_t>(id >> 8)};
    return b + Bits({{5, 1}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}) + shapeWithStyle;
}

TEST(ShapeTags, DefineShapeTagsRoundTripThroughTheirOwnCodes)
{
    struct Case {
        int code;
        const Bytes& shapeWithStyle;
        SWFRect bounds;   // from the outline, grown by the widest line + 1
    };
    const Case cases[] = {
        {kTagDefineShape, kSquareV1, {79, 321, 79, 321}},
        {kTagDefineShape2, kSquareV1, {79, 321, 79, 321}},
        {kTagDefineShape3, kCurveV3, {-1, 201, -1, 97}},
    };
    for (const Case& c : cases) {
        const Bytes file = fx::Tag(c.code, ShapeBody(12, c.shapeWithStyle));
        TagBase raw;
        raw.SetRaw(c.code, static_cast<int>(file.size()) - 2, const_cast<uint8_t*>(file.data()), 2);
        auto* tag = dynamic_cast<CShapeTagBase*>(CreateTagObject(raw));
        ASSERT_NE(nullptr, tag);
        auto shape = std::make_unique<CShape>(tag);
        EXPECT_EQ(1, tag->ParseInto(shape.get()));
        EXPECT_EQ(12, shape->characterId);
        ASSERT_EQ(4u, shape->outline.size()) << c.code;

        std::unique_ptr<CShapeTagBase> built(dynamic_cast<CShapeTagBase*>(CreateTagObject(raw)));
        built->SetCharacterId(12);
        ASSERT_EQ(1, built->BuildFrom(shape.get()));
        EXPECT_EQ(c.code, built->GetCode());
        EXPECT_EQ(c.bounds.xMin, built->m_shapeBounds.xMin) << c.code;
        EXPECT_EQ(c.bounds.xMax, built->m_shapeBounds.xMax) << c.code;
        EXPECT_EQ(c.bounds.yMin, built->m_shapeBounds.yMin) << c.code;
        EXPECT_EQ(c.bounds.yMax, built->m_shapeBounds.yMax) << c.code;
        TagBase builtRaw = *built;
        auto* reread = dynamic_cast<CShapeTagBase*>(CreateTagObject(builtRaw));
        CShape again(reread);
        reread->ParseInto(&again);
        EXPECT_EQ(12, again.characterId);
        EXPECT_EQ("", ShapeDifference(*shape, again)) << c.code;
        FreeTagBuffer(built->GetRawTag());
    }
    TagDefineShape4 shape4;
    CShape any;
    EXPECT_EQ(0, shape4.BuildFrom(&any));
}

TEST(ShapeHandlers, DefinitionsAreFiledUnderTheirIds)
{
    auto shapeTag = [](int code, uint16_t id) { return fx::Tag(code, ShapeBody(id, kSquareV1)); };
    tagstream::Stream s;
    s.Raw(shapeTag(kTagDefineShape, 5))
        .Raw(shapeTag(kTagDefineShape2, 5))
        .Raw(shapeTag(kTagDefineShape, 0))
        .Raw(shapeTag(kTagDefineShape4, 6))
        .End();
    // Two symbols already in the list: entries 3 and 4 stay empty; id 0 is filed past
    // every 16-bit id.
    tagstream::Parsed p(s.bytes(), 1, 8, {new CShape(), new CShape()});
    const auto& symbols = p.movie->property->symbols;
    ASSERT_EQ(size_t(SWFMovieData::kIdZeroPosition), symbols.size());
    EXPECT_NE(nullptr, dynamic_cast<CShape*>(symbols[SWFMovieData::kIdZeroPosition - 1]));
    EXPECT_EQ(nullptr, symbols[2]);
    EXPECT_EQ(nullptr, symbols[3]);
    auto* five = dynamic_cast<CShape*>(symbols[4]);
    ASSERT_NE(nullptr, five);
    EXPECT_EQ(kTagDefineShape2, five->definingTag->GetCode());   // the later definition stands
    EXPECT_EQ(4u, five->outline.size());
    EXPECT_NE(nullptr, dynamic_cast<CShape*>(symbols[5]));
    EXPECT_EQ((std::vector<int>{5, 5, 0, 6}), p.ids);
    EXPECT_EQ(0, p.supported);                       // DefineShape4 is lost on import
}

}  // namespace
