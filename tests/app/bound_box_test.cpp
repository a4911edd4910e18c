// Character bounds: the extremes of single paths (lines, curves, line widths), the walk
// through clips and buttons with their matrices, and hostile structures (self-placing
// clips, deep nesting, huge fan-out, absurd matrices) that must end with a bounded answer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "BoundBoxCalculator.h"
#include "SWFMovieData.h"
#include "SWFTags.h"

using SWFMovieData::OutlinePoint;

namespace {

// A movie whose symbol list the test fills; symbols are owned by the movie.
class ModelFixture {
public:
    ModelFixture() { movie.property = new SWFMovieData::CMovieProperty(); }

    // Adds a symbol and answers its 1-based index.
    template <typename T>
    int Add(T* symbol)
    {
        return movie.property->AddSymbol(symbol);
    }

    int AddShape(std::vector<OutlinePoint> points, std::vector<uint16_t> lineWidths = {})
    {
        auto* shape = new SWFMovieData::CShape();
        shape->outline = std::move(points);
        for (uint16_t width : lineWidths) {
            SWFMovieData::SWFLineStyle style;
            style.width = width;
            shape->lineStyles.push_back(style);
        }
        return Add(shape);
    }

    SWFMovieData::CSymbol* Symbol(int index) { return movie.property->symbols[static_cast<size_t>(index) - 1]; }

    SWFRect Measure(int index, int frame = 1)
    {
        CBoundBoxCalculator calculator(&movie, Symbol(index));
        return calculator.GetBounds(frame);
    }

    SWFMovieData::CMovie movie;
};

// A clip with one layer whose single display record starts at startFrame and ends at
// lastFrame, placing the given symbol indices (with an optional matrix each).
SWFMovieData::CMovieClip* NewClip(const std::vector<std::pair<int, const SWFMatrix*>>& placements, int startFrame = 1,
                                  int lastFrame = 1)
{
    auto* clip = new SWFMovieData::CMovieClip();
    clip->spriteFlag = 1;
    auto* layer = new SWFMovieData::LayerRecord();
    layer->lastFrame = lastFrame;
    auto* keyframe = new SWFMovieData::KeyFrameRecord();
    keyframe->frame = startFrame;
    for (const auto& [index, matrix] : placements) {
        auto* element = new SWFMovieData::ElementRecord();
        element->characterId = index;
        if (matrix != nullptr)
            element->matrix = new SWFMatrix(*matrix);
        keyframe->elements.push_back(element);
    }
    layer->keyframes.push_back(keyframe);
    clip->layers.push_back(layer);
    return clip;
}

SWFMatrix Translate(float x, float y)
{
    SWFMatrix m;
    m.translateX = x;
    m.translateY = y;
    return m;
}

SWFMatrix Scale(float sx, float sy)
{
    SWFMatrix m;
    m.scaleX = sx;
    m.scaleY = sy;
    return m;
}

// x' = a x + c y + tx, y' = b x + d y + ty.
SWFMatrix Matrix(float a, float c, float b, float d, float tx, float ty)
{
    SWFMatrix m;
    m.scaleX = a;
    m.rotateSkew1 = c;
    m.rotateSkew0 = b;
    m.scaleY = d;
    m.translateX = tx;
    m.translateY = ty;
    return m;
}

void ExpectBox(const SWFRect& box, int xMin, int xMax, int yMin, int yMax)
{
    EXPECT_EQ(box.xMin, xMin);
    EXPECT_EQ(box.xMax, xMax);
    EXPECT_EQ(box.yMin, yMin);
    EXPECT_EQ(box.yMax, yMax);
}

constexpr uint8_t kMove = 1;
constexpr uint8_t kRel = 2;
constexpr uint8_t kCtl = 4;

std::vector<OutlinePoint> Line(int x0, int y0, int x1, int y1)
{
    return {{x0, y0, 0, kMove}, {x1, y1, 0, 0}};
}

}  // namespace

TEST(PathExtremes, LinesCurvesAndLineWidths)
{
    struct Case {
        const char* name;
        std::vector<OutlinePoint> points;
        int lineWidth;
        SWFRect expected;
    };
    const Case cases[] = {
        {"line without line style", Line(0, 0, 100, 50), 0, {1, 101, 1, 51}},
        {"line of width 20", Line(0, 0, 100, 50), 20, {-19, 121, -19, 71}},
        {"curve sampled at 0, 0.4, 0.8", {{0, 0, 0, kMove}, {50, 100, 0, kCtl}, {100, 0, 0, 0}}, 0, {1, 101, 1, 49}},
        {"relative curve", {{0, 0, 0, kMove}, {50, 100, 0, kCtl | kRel}, {50, -100, 0, kRel}}, 0, {1, 101, 1, 49}},
        {"control inside the box is not sampled",
         {{0, 0, 0, kMove}, {0, 100, 0, 0}, {100, 100, 0, 0}, {50, 50, 0, kCtl}, {100, 0, 0, 0}},
         0,
         {1, 101, 1, 101}},
        {"control point without anchor ends the list", {{0, 0, 0, kMove}, {50, 100, 0, kCtl}}, 0, {1, 51, 1, 101}},
        {"lines start from the origin", {{-30, -40, 0, 0}, {10, 20, 0, kRel}}, 0, {-29, 1, -39, 1}},
        {"a move on an empty box takes the point", {{300, 400, 0, kMove}, {10, 10, 0, kRel}}, 0, {301, 311, 401, 411}},
        {"no points", {}, 0, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SWFRect box = ComputePathExtremes(c.points, c.lineWidth);
        ExpectBox(box, c.expected.xMin, c.expected.xMax, c.expected.yMin, c.expected.yMax);
    }
}

TEST(PathExtremes, LongCurvesAreSampledBoundedAndStayInside)
{
    // A chord of about 2^31 twips: the samples are spread out, and the peak lies close to
    // the true one (control at y = 2^30 puts the curve's top at 2^29).
    const int big = CBoundBoxCalculator::kCoordinateLimit;
    const std::vector<OutlinePoint> points = {{-big, 0, 0, kMove}, {0, big, 0, kCtl}, {big, 0, 0, 0}};
    const SWFRect box = ComputePathExtremes(points, 0);
    EXPECT_EQ(box.xMin, 1 - big);
    EXPECT_EQ(box.xMax, big + 1);
    EXPECT_GT(box.yMax, big / 2 - big / 1000);
    EXPECT_LE(box.yMax, big / 2 + 1);
}

TEST(CharacterBounds, ClipsButtonsAndTheirMatrices)
{
    ModelFixture model;
    const int shape = model.AddShape(Line(0, 0, 100, 50));
    const SWFMatrix moved = Translate(1000, 2000);
    const SWFMatrix doubled = Scale(2, 3);
    const int inner = model.Add(NewClip({{shape, &doubled}}));
    const int outer = model.Add(NewClip({{inner, &moved}}));
    // (0,0)-(100,50) scaled 2 x 3, then moved by (1000, 2000).
    ExpectBox(model.Measure(outer), 1001, 1201, 2001, 2151);

    auto* field = new SWFMovieData::CTextField();
    field->bounds = {-100, 300, 0, 200};
    const int text = model.Add(field);
    ExpectBox(model.Measure(model.Add(NewClip({{text, nullptr}}))), 1, 401, 1, 201);

    auto* video = new SWFMovieData::CVideo(new TagDefineVideoStream());
    static_cast<CVideoTagBase*>(video->definingTag)->m_width = 10;
    static_cast<CVideoTagBase*>(video->definingTag)->m_height = 5;
    ExpectBox(model.Measure(model.Add(video)), 1, 201, 1, 101);

    auto* morph = new SWFMovieData::CMorphShape();
    morph->startShape = new SWFMovieData::CShape();
    morph->startShape->outline = Line(0, 0, 10, 10);
    morph->endShape = new SWFMovieData::CShape();
    morph->endShape->outline = Line(-50, 0, 0, 80);
    ExpectBox(model.Measure(model.Add(morph)), -49, 11, 1, 81);

    // Every state counts, the hit area too.
    auto* button = new SWFMovieData::CBtn();
    for (auto [flags, x] : {std::pair{0x01, 0.0f}, std::pair{0x08, 5000.0f}}) {
        auto* record = new SWFMovieData::ButtonRecord();
        record->flags = static_cast<uint8_t>(flags);
        record->character = static_cast<uint16_t>(shape);
        record->matrix = Translate(x, 0);
        button->records.push_back(record);
    }
    ExpectBox(model.Measure(model.Add(button)), 1, 5101, 1, 51);

    // Kinds without a drawing, empty slots and indices outside the list add nothing.
    model.Add(new SWFMovieData::CSound());
    const int sound = static_cast<int>(model.movie.property->symbols.size());
    model.movie.property->symbols.push_back(nullptr);
    const int empty = static_cast<int>(model.movie.property->symbols.size());
    ExpectBox(model.Measure(model.Add(NewClip({{sound, nullptr}, {empty, nullptr}, {999, nullptr}, {0, nullptr}}))),
              0, 0, 0, 0);
}

TEST(CharacterBounds, FrameChoice)
{
    ModelFixture model;
    const int shape = model.AddShape(Line(0, 0, 100, 50));
    // The only display record starts at frame 3 of 5.
    const int clip = model.Add(NewClip({{shape, nullptr}}, 3, 5));
    ExpectBox(model.Measure(clip, 1), 0, 0, 0, 0);
    ExpectBox(model.Measure(clip, 3), 1, 101, 1, 51);
    ExpectBox(model.Measure(clip, -1), 1, 101, 1, 51);  // the last frame
    ExpectBox(model.Measure(clip, 6), 0, 0, 0, 0);

    // Nested clips are measured at their first frame whatever frame the outer one shows.
    const int outer = model.Add(NewClip({{clip, nullptr}}, 1, 5));
    ExpectBox(model.Measure(outer, 3), 0, 0, 0, 0);
}

TEST(CharacterBounds, SelfPlacingClipsEndAndKeepTheirShapes)
{
    ModelFixture model;
    const int shape = model.AddShape(Line(0, 0, 100, 50));
    // Index of the next symbol: the clip places itself and the shape.
    const int self = static_cast<int>(model.movie.property->symbols.size()) + 1;
    ASSERT_EQ(model.Add(NewClip({{self, nullptr}, {shape, nullptr}})), self);
    ExpectBox(model.Measure(self), 1, 101, 1, 51);

    // Two clips that place each other, each with the shape moved.
    const int first = static_cast<int>(model.movie.property->symbols.size()) + 1;
    const SWFMatrix moved = Translate(500, 0);
    model.Add(NewClip({{first + 1, &moved}, {shape, nullptr}}));
    model.Add(NewClip({{first, &moved}, {shape, nullptr}}));
    CBoundBoxCalculator calculator(&model.movie, model.Symbol(first));
    ExpectBox(calculator.GetBounds(1), 1, 601, 1, 51);
    EXPECT_EQ(calculator.ShapeBounds().size(), 2u);

    // A button that shows itself.
    auto* button = new SWFMovieData::CBtn();
    const int buttonIndex = static_cast<int>(model.movie.property->symbols.size()) + 1;
    for (int index : {buttonIndex, shape}) {
        auto* record = new SWFMovieData::ButtonRecord();
        record->character = static_cast<uint16_t>(index);
        button->records.push_back(record);
    }
    model.Add(button);
    ExpectBox(model.Measure(buttonIndex), 1, 101, 1, 51);
}

TEST(CharacterBounds, NestingAndCollectedWorkAreCapped)
{
    ModelFixture model;
    const int shape = model.AddShape(Line(0, 0, 100, 50));

    // A chain deeper than the nesting limit: the shape at its bottom is out of reach.
    int next = shape;
    for (int level = 0; level < CBoundBoxCalculator::kMaxNesting + 10; ++level)
        next = model.Add(NewClip({{next, nullptr}}));
    ExpectBox(model.Measure(next), 0, 0, 0, 0);
    // A chain within the limit reaches it.
    next = shape;
    for (int level = 0; level < CBoundBoxCalculator::kMaxNesting; ++level)
        next = model.Add(NewClip({{next, nullptr}}));
    ExpectBox(model.Measure(next), 1, 101, 1, 51);

    // Each level places the one below twice: 2^40 paths without the caps.
    next = shape;
    for (int level = 0; level < 40; ++level)
        next = model.Add(NewClip({{next, nullptr}, {next, nullptr}}));
    CBoundBoxCalculator fanOut(&model.movie, model.Symbol(next));
    ExpectBox(fanOut.GetBounds(1), 1, 101, 1, 51);
    EXPECT_LE(fanOut.ShapeBounds().size(), CBoundBoxCalculator::kMaxShapeBounds);

    // One clip that places the shape more often than shape copies may be collected.
    std::vector<std::pair<int, const SWFMatrix*>> many(CBoundBoxCalculator::kMaxShapeBounds + 5, {shape, nullptr});
    CBoundBoxCalculator capped(&model.movie, model.Symbol(model.Add(NewClip(many))));
    ExpectBox(capped.GetBounds(1), 1, 101, 1, 51);
    EXPECT_EQ(capped.ShapeBounds().size(), CBoundBoxCalculator::kMaxShapeBounds);
    capped.Clear();
    EXPECT_TRUE(capped.ShapeBounds().empty());
}

TEST(CharacterBounds, TransformedValuesAreClamped)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int limit = CBoundBoxCalculator::kCoordinateLimit;
    struct Case {
        const char* name;
        SWFMatrix matrix;
        SWFRect expected;
    };
    const Case cases[] = {
        {"huge scale", Scale(1e30f, -1e30f), {1, limit + 1, 1 - limit, 1}},
        {"huge translation", Translate(1e30f, -1e30f), {limit + 1, limit + 1, 1 - limit, 1 - limit}},
        // 0 x infinity in the composition gives no number at all.
        {"infinite translation", Translate(inf, -inf), {1, 1, 1, 1}},
        {"not a number", Translate(nan, nan), {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelFixture model;
        const int shape = model.AddShape({{0, 0, 0, kMove}, {100, 50, 0, 0}});
        const int clip = model.Add(NewClip({{shape, &c.matrix}}));
        const SWFRect box = model.Measure(clip);
        ExpectBox(box, c.expected.xMin, c.expected.xMax, c.expected.yMin, c.expected.yMax);
    }
}

// The element's matrix applies first, then the parent's: a point of the element maps to
// P(E(x)), checked on a sample point against applying both in turn.
TEST(CharacterBounds, MatrixCompositionAppliesTheElementFirst)
{
    const SWFMatrix element = Matrix(2, 3, 5, 7, 11, 13);
    const SWFMatrix parent = Matrix(17, 19, 23, 29, 31, 37);
    const auto apply = [](const SWFMatrix& m, double x, double y) {
        return std::pair{m.scaleX * x + m.rotateSkew1 * y + m.translateX,
                         m.rotateSkew0 * x + m.scaleY * y + m.translateY};
    };
    const SWFMatrix c = ComposeMatrix(element, parent);
    for (auto [x, y] : {std::pair{0.0, 0.0}, std::pair{1.0, 0.0}, std::pair{0.0, 1.0}, std::pair{-4.0, 9.0}}) {
        const auto [ex, ey] = apply(element, x, y);
        const auto [px, py] = apply(parent, ex, ey);
        const auto [cx, cy] = apply(c, x, y);
        EXPECT_DOUBLE_EQ(cx, px) << x << "," << y;
        EXPECT_DOUBLE_EQ(cy, py) << x << "," << y;
    }
}
