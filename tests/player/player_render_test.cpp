// What the player draws: fill rules and edge stitching, gradients and their spread and
// interpolation modes, bitmap fills, colour transforms, masks, morph ratios, buttons and
// the stage's fit into the output, each read back from the drawn pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "DrawingChecks.h"

using namespace df;
using namespace dc;

// Overlapping contours of one fill: the even-odd rule leaves the inner square empty, the
// non-zero rule a DefineShape4 asks for fills it.
TEST(PlayerDrawing, FillRuleDecidesOverlappingContours)
{
    struct Case {
        int version;
        bool nonZero;
        uint32_t inner;
    } cases[] = {{3, false, kWhitePixel}, {4, false, kWhitePixel}, {4, true, Argb(kRed)}};
    std::vector<Record> records = Rectangle(100, 100, 300, 300, 1);
    for (const Record& r : Rectangle(150, 150, 250, 250, 1))
        records.push_back(r);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version * 10 + c.nonZero);
        const pr::Surface s = Draw(ShapeDef(1, {Solid(kRed)}, {}, records, c.version, c.nonZero) + PlaceDef({}));
        EXPECT_TRUE(Near(Pixel(s, 120, 120), Argb(kRed)));
        EXPECT_TRUE(Near(Pixel(s, 200, 200), c.inner));
        EXPECT_TRUE(Near(Pixel(s, 350, 200), kWhitePixel));
    }
}

// Two squares sharing an edge that carries one fill on each side, their other edges given
// in scattered order and direction: both fill completely, with no gap or hole.
TEST(PlayerDrawing, EdgesWithFillsOnEitherSideStitchIntoClosedAreas)
{
    const std::vector<Record> records = {
        MoveTo(200, 100, 2, 1), EdgeBy(0, 100),      // shared edge: red on its right, blue on its left
        MoveTo(300, 200, 2, 0), EdgeBy(0, -100),     // blue's right side, drawn upwards
        MoveTo(100, 100, 0, 1), EdgeBy(100, 0),      // red's top
        MoveTo(300, 100, 2, 0), EdgeBy(-100, 0),     // blue's top, drawn leftwards
        MoveTo(200, 200, 0, 1), EdgeBy(-100, 0), EdgeBy(0, -100),   // red's bottom and left
        MoveTo(200, 200, 2, 0), EdgeBy(100, 0),      // blue's bottom
    };
    const pr::Surface s = Draw(ShapeDef(1, {Solid(kRed), Solid(kBlue)}, {}, records) + PlaceDef({}));
    for (int x : {105, 150, 198})
        EXPECT_TRUE(Near(Pixel(s, x, 150), Argb(kRed))) << x;
    for (int x : {202, 250, 295})
        EXPECT_TRUE(Near(Pixel(s, x, 150), Argb(kBlue))) << x;
    EXPECT_TRUE(Near(Pixel(s, 150, 195), Argb(kRed)));
    EXPECT_TRUE(Near(Pixel(s, 150, 205), kWhitePixel));
}

// A black-to-white gradient whose square spans x 0..200: the colour along the line, past its
// end per spread mode, and halfway in linear-RGB interpolation.
TEST(PlayerDrawing, GradientsFollowSpreadAndInterpolationModes)
{
    struct Case {
        const char* name;
        uint8_t type, spread, interpolation;
        int x, y;
        int grey;
    } cases[] = {
        {"linear start", 0x10, 0, 0, 2, 200, 0},
        {"linear half", 0x10, 0, 0, 100, 200, 128},
        {"linear padded", 0x10, 0, 0, 250, 200, 255},
        {"linear reflected", 0x10, 1, 0, 250, 200, 191},
        {"linear repeated", 0x10, 2, 0, 250, 200, 64},
        {"linear-RGB half", 0x10, 0, 1, 100, 200, 188},
        {"radial centre", 0x12, 0, 0, 100, 200, 0},
        {"radial half radius", 0x12, 0, 0, 150, 200, 128},
        {"radial outside", 0x12, 0, 0, 100, 320, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fill fill = Gradient(c.type, 100, 200, 200, {{0, kBlack}, {255, kWhite}}, c.spread, c.interpolation);
        const pr::Surface s = Draw(ShapeDef(1, {fill}, {}, Rectangle(0, 0, 550, 400, 1)) + PlaceDef({}));
        const uint32_t p = Pixel(s, c.x, c.y);
        EXPECT_NEAR(Channel(p, 16), c.grey, 5);
        EXPECT_NEAR(Channel(p, 0), c.grey, 5);
    }
}

// A 2 x 2 bitmap whose pixels are 50 px squares: clipped fills repeat the edge pixels past
// the bitmap, repeating fills the bitmap; smoothed fills blend at a pixel boundary, hard
// ones do not.
TEST(PlayerDrawing, BitmapFillsClipOrRepeatAndSmoothOrNot)
{
    const std::vector<uint32_t> pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    struct Case {
        uint8_t type;
        int x, y;
        uint32_t expected;
        int tolerance;
    } cases[] = {
        {0x43, 25, 25, 0xFFFF0000, 3},   {0x43, 75, 25, 0xFF00FF00, 3},  {0x43, 25, 75, 0xFF0000FF, 3},
        {0x43, 150, 25, 0xFF00FF00, 3},  {0x42, 125, 25, 0xFFFF0000, 3}, {0x42, 49, 25, 0xFFFF0000, 3},
        {0x41, 50, 25, 0xFF808000, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.type) << std::dec << " at " << c.x << "," << c.y);
        Fill fill;
        fill.type = c.type;
        fill.bitmapId = 2;
        fill.matrix = {50.0 * kTwips, 50.0 * kTwips, 0, 0, 0, 0};
        const pr::Surface s =
            Draw(BitmapDef(2, 2, 2, pixels) + ShapeDef(1, {fill}, {}, Rectangle(0, 0, 200, 200, 1)) + PlaceDef({}));
        EXPECT_TRUE(Near(Pixel(s, c.x, c.y), c.expected, c.tolerance));
    }
}

// Colour transforms multiply and add per channel, also on bitmaps, and the transform of a
// sprite applies after that of the object inside it.
TEST(PlayerDrawing, ColourTransformsMultiplyAddAndCompose)
{
    auto transform = [](std::array<double, 4> mult, std::array<int, 4> add) {
        ColorTransform cx;
        for (int i = 0; i < 4; ++i) {
            cx.mult[i] = mult[i];
            cx.add[i] = add[i];
        }
        return cx;
    };
    const ColorTransform halfRed = transform({0.5, 1, 1, 1}, {0, 0, 0, 0});
    const ColorTransform addGreen = transform({1, 1, 1, 1}, {0, 255, 0, 0});
    const ColorTransform halfAlpha = transform({1, 1, 1, 0.5}, {0, 0, 0, 0});
    const Bytes redSquare = ShapeDef(1, {Solid(kRed)}, {}, Rectangle(0, 0, 200, 200, 1));
    struct Case {
        const char* name;
        Bytes tags;
        uint32_t expected;
    } cases[] = {
        {"multiply", redSquare + PlaceDef({1, 1, nullptr, &halfRed}), 0xFF800000},
        {"add", redSquare + PlaceDef({1, 1, nullptr, &addGreen}), 0xFFFFFF00},
        {"alpha over white", redSquare + PlaceDef({1, 1, nullptr, &halfAlpha}), 0xFFFF8080},
        {"sprite after child",
         redSquare + pm::Sprite(3, 1, PlaceDef({1, 1, nullptr, &addGreen}) + fx::ShowFrame()) +
             PlaceDef({1, 3, nullptr, &halfRed}),
         0xFF80FF00},
        {"bitmap", BitmapDef(2, 1, 1, {0xFFFF0000}) +
                       ShapeDef(1, {Fill{0x43, {}, {20.0 * kTwips, 20.0 * kTwips}, {}, 0, 0, 0, 2}}, {},
                                Rectangle(0, 0, 200, 200, 1)) +
                       PlaceDef({1, 1, nullptr, &halfRed}),
         0xFF800000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Near(Pixel(Draw(c.tags), 100, 100), c.expected));
    }
}

// A mask shows the depths up to its clip depth only inside its own shape; depths above
// it are drawn whole, and the mask itself is not drawn. A sprite masks with what it shows,
// through its placements.
TEST(PlayerDrawing, ClipDepthMasksTheDepthsItCovers)
{
    const Matrix moved{1, 1, 0, 0, 100, 0};
    const Bytes sprite = pm::Sprite(4, 1, PlaceDef({1, 1, &moved}) + fx::ShowFrame());
    struct Case {
        const char* what;
        uint16_t mask;
        int left, right;   // where the masked blue shows along y 300
    } cases[] = {{"a shape", 1, 0, 275}, {"a sprite", 4, 100, 375}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes tags = ShapeDef(1, {Solid(kGreen)}, {}, Rectangle(0, 0, 275, 400, 1)) +
                           ShapeDef(2, {Solid(kBlue)}, {}, Rectangle(0, 0, 550, 400, 1)) +
                           ShapeDef(3, {Solid(kRed)}, {}, Rectangle(400, 100, 500, 200, 1)) + sprite +
                           PlaceDef({1, c.mask, nullptr, nullptr, -1, 2}) + PlaceDef({2, 2}) + PlaceDef({3, 3});
        const pr::Surface s = Draw(tags);
        for (int x : {c.left - 10, c.left + 10, c.right - 10, c.right + 10})
            if (x >= 0)
                EXPECT_TRUE(Near(Pixel(s, x, 300), x > c.left && x < c.right ? Argb(kBlue) : kWhitePixel)) << x;
        EXPECT_TRUE(Near(Pixel(s, 450, 150), Argb(kRed)));
    }
}

// A morph shape at ratio 0, half and full: its outline and colour between start and end.
TEST(PlayerDrawing, MorphShapesFollowTheirRatio)
{
    struct Case {
        int ratio;
        int insideX;
        uint32_t color;
    } cases[] = {{0, 50, 0xFFFF0000}, {32768, 150, 0xFF800080}, {65535, 250, 0xFF0000FF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        const pr::Surface s =
            Draw(MorphDef(1, 0, 0, 100, 100, kRed, 200, 0, 300, 100, kBlue) + PlaceDef({1, 1, nullptr, nullptr, c.ratio}));
        EXPECT_TRUE(Near(Pixel(s, c.insideX, 50), c.color, 4));
        EXPECT_TRUE(Near(Pixel(s, c.insideX + 100, 50), kWhitePixel));
    }
}

// A button shows the characters of its up state only.
TEST(PlayerDrawing, ButtonsShowTheirUpState)
{
    const Bytes tags = ShapeDef(1, {Solid(kRed)}, {}, Rectangle(0, 0, 100, 100, 1)) +
                       ShapeDef(2, {Solid(kBlue)}, {}, Rectangle(0, 0, 300, 300, 1)) +
                       ButtonDef(3, {{0x02, 2, 1}, {0x01, 1, 2}}) + PlaceDef({1, 3});
    const pr::Surface s = Draw(tags);
    EXPECT_TRUE(Near(Pixel(s, 50, 50), Argb(kRed)));
    EXPECT_TRUE(Near(Pixel(s, 200, 200), kWhitePixel));
}

// Over its hit area a button shows its over state, and its down state while the pointer is
// held; released over the button, its release action runs on the timeline that holds it.
TEST(PlayerDrawing, ButtonsFollowThePointerAndRunTheirReleaseActions)
{
    constexpr uint8_t kReleaseInside = 0x08;
    const Bytes stop = {static_cast<uint8_t>(quillon::kActionStop), static_cast<uint8_t>(quillon::kActionEnd)};
    const Bytes tags = ShapeDef(1, {Solid(kRed)}, {}, Rectangle(0, 0, 100, 100, 1)) +
                       ShapeDef(2, {Solid(kGreen)}, {}, Rectangle(0, 0, 100, 100, 1)) +
                       ShapeDef(3, {Solid(kBlue)}, {}, Rectangle(0, 0, 100, 100, 1)) +
                       ShapeDef(4, {Solid(kBlack)}, {}, Rectangle(20, 20, 80, 80, 1)) +
                       ButtonDef(5, {{0x01, 1, 1}, {0x02, 2, 2}, {0x04, 3, 3}, {0x08, 4, 4}}, kReleaseInside, stop) +
                       PlaceDef({1, 5});
    pm::MovieFile file(pm::MovieWith(3, fx::BackgroundTag(255, 255, 255) + tags + fx::ShowFrame() + fx::ShowFrame() +
                                            fx::ShowFrame()),
                       ".swf");
    rwplayer::CPlayer player;
    player.PutMovie(file.path());
    struct Step {
        const char* name;
        std::function<void()> act;
        Rgba shown;
        bool playing;
    } steps[] = {
        {"no pointer", [] {}, kRed, true},
        {"outside the hit area", [&] { player.MouseMove(10, 10); }, kRed, true},
        {"over it", [&] { player.MouseMove(50, 50); }, kGreen, true},
        {"held", [&] { player.MouseDown(); }, kBlue, true},
        {"released", [&] { player.MouseUp(); }, kGreen, false},
        {"gone", [&] { player.MouseMove(300, 300); }, kRed, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const pr::Surface s = pr::RenderPlayer(player, 550, 400);
        EXPECT_TRUE(Near(Pixel(s, 90, 90), Argb(step.shown)));
        EXPECT_EQ(player.IsPlaying(), step.playing);
    }
}

// A host draws the stage into part of a larger surface, as a window does inside its
// toplevel: the context's transform places the area, and shapes, their outlines and the
// bars around the stage all land inside it.
TEST(PlayerDrawing, DrawsIntoTheAreaTheContextsTransformPlaces)
{
    const Bytes tags = ShapeDef(1, {Solid(kRed)}, {Line{200, kBlue}}, Rectangle(100, 100, 200, 200, 1, 1)) +
                       PlaceDef({1, 1});
    pm::MovieFile file(pm::MovieWith(1, fx::BackgroundTag(255, 255, 255) + tags + fx::ShowFrame()), ".swf");
    rwplayer::CPlayer player;
    player.PutMovie(file.path());
    // A 550 x 400 stage in a 1100 x 400 area: bars of 275 px left and right.
    constexpr int kLeft = 120, kTop = 70;
    pr::Surface s = pr::MakeSurface(1300, 500);
    cairo_t* cr = cairo_create(s.get());
    cairo_translate(cr, kLeft, kTop);
    player.Render(cr, 1100, 400);
    cairo_destroy(cr);
    cairo_surface_flush(s.get());
    EXPECT_TRUE(Near(Pixel(s, kLeft + 275 + 150, kTop + 150), Argb(kRed)));
    EXPECT_TRUE(Near(Pixel(s, kLeft + 275 + 100, kTop + 150), Argb(kBlue)));   // the outline
    EXPECT_TRUE(Near(Pixel(s, kLeft + 275 + 50, kTop + 50), kWhitePixel));
    EXPECT_TRUE(Near(Pixel(s, kLeft + 10, kTop + 10), kWhitePixel));              // a bar
    EXPECT_EQ(Pixel(s, kLeft - 10, kTop - 10), 0u);                               // outside the area
}

// A red square drawn over blue with each blend mode cairo has an operator for, and with
// the modes it lacks drawn as normal.
TEST(PlayerDrawing, BlendModesComposeWithWhatLiesBelow)
{
    struct Case {
        const char* name;
        uint8_t mode;
        Rgba shown;
    } cases[] = {
        {"normal", 1, kRed},     {"layer", 2, kRed},       {"multiply", 3, kBlack},
        {"screen", 4, {255, 0, 255, 255}}, {"lighten", 5, {255, 0, 255, 255}}, {"darken", 6, kBlack},
        {"difference", 7, {255, 0, 255, 255}}, {"add", 8, {255, 0, 255, 255}},
        {"subtract, which cairo lacks", 9, kRed}, {"erase outside a layer", 12, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes tags = ShapeDef(1, {Solid(kBlue)}, {}, Rectangle(0, 0, 550, 400, 1)) +
                           ShapeDef(2, {Solid(kRed)}, {}, Rectangle(100, 100, 200, 200, 1)) + PlaceDef({1, 1}) +
                           Place3Def(2, 2, c.mode);
        const pr::Surface s = Draw(tags);
        EXPECT_TRUE(Near(Pixel(s, 150, 150), Argb(c.shown)));
        EXPECT_TRUE(Near(Pixel(s, 250, 150), Argb(kBlue)));
    }
}

// Filters on a red square from x 100 to 200: a blur softens its edge, a colour matrix swaps
// red and blue, a drop shadow 20 px to the right shows black beside it.
TEST(PlayerDrawing, FiltersBlurRecolourAndShadow)
{
    auto fixed = [](Bytes& b, double v) { fx::Put32(b, static_cast<uint32_t>(static_cast<int32_t>(v * 65536))); };
    Bytes blur = {1, 1};
    fixed(blur, 20);
    fixed(blur, 20);
    blur.push_back(1 << 3);
    Bytes matrix = {1, 6};
    for (float v : {0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f}) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        fx::Put32(matrix, bits);
    }
    Bytes shadow = {1, 0, 0, 0, 0, 255};
    fixed(shadow, 0);
    fixed(shadow, 0);
    fixed(shadow, 0);    // angle: to the right
    fixed(shadow, 20);   // distance
    Put16(shadow, 256);  // strength 1
    shadow.push_back(0x20 | 1);
    struct Case {
        const char* name;
        Bytes filters;
        int x;
        uint32_t expected;
        int tolerance;
    } cases[] = {
        {"blur keeps the middle", blur, 150, Argb(kRed), 3},
        {"blur softens the edge", blur, 101, 0xFFFF8080, 40},
        {"colour matrix", matrix, 150, Argb(kBlue), 3},
        {"shadow beside", shadow, 210, Argb(kBlack), 3},
        {"object over its shadow", shadow, 150, Argb(kRed), 3},
        {"past the shadow", shadow, 230, kWhitePixel, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pr::Surface s =
            Draw(ShapeDef(1, {Solid(kRed)}, {}, Rectangle(100, 100, 200, 200, 1)) + Place3Def(1, 1, 0, c.filters));
        EXPECT_TRUE(Near(Pixel(s, c.x, 150), c.expected, c.tolerance));
    }
}

// The stage in an output of another shape: fitted with bars in the background colour, or
// stretched over the whole output; nothing drawn outside the stage shows.
TEST(PlayerDrawing, StageFitsTheOutputByScaleMode)
{
    const Bytes tags = ShapeDef(1, {Solid(kRed)}, {}, Rectangle(-100, 0, 650, 400, 1)) + PlaceDef({});
    const pr::Surface fitted = Draw(tags, 1100, 400, 0);
    EXPECT_TRUE(Near(Pixel(fitted, 200, 200), kWhitePixel));
    EXPECT_TRUE(Near(Pixel(fitted, 550, 200), Argb(kRed)));
    EXPECT_TRUE(Near(Pixel(fitted, 900, 200), kWhitePixel));
    const pr::Surface stretched = Draw(tags, 1100, 400, 2);
    EXPECT_TRUE(Near(Pixel(stretched, 5, 200), Argb(kRed)));
    EXPECT_TRUE(Near(Pixel(stretched, 1095, 200), Argb(kRed)));
}

// A button whose up state places the button itself many times over would multiply without
// end; the drawing stops at its work limit and still shows what came before.
TEST(PlayerDrawing, SelfPlacingButtonsEndAtTheWorkLimit)
{
    std::vector<ButtonRecord> records;
    for (uint16_t depth = 1; depth <= 40; ++depth)
        records.push_back({0x01, 2, depth});
    const Bytes tags = ShapeDef(1, {Solid(kRed)}, {}, Rectangle(0, 0, 100, 100, 1)) + ButtonDef(2, records) +
                       PlaceDef({1, 1}) + PlaceDef({2, 2});
    const auto start = std::chrono::steady_clock::now();
    const pr::Surface s = Draw(tags);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(Near(Pixel(s, 50, 50), Argb(kRed)));
}

// A 20 px wide horizontal line from x 100 to 300 at y 100, of a shape and of a morph shape:
// its caps reach past the ends as their kind says, and a gradient fill on the line runs
// along it.
TEST(PlayerDrawing, LineStylesDrawTheirCapsAndFills)
{
    const Fill gradient = Gradient(0x10, 200, 100, 200, {{0, kBlack}, {255, kWhite}});
    struct Case {
        const char* name;
        Line line;
        int x, y;
        uint32_t expected;
    } cases[] = {
        {"round cap beyond the end", {400, kBlue, 0}, 93, 100, Argb(kBlue)},
        {"round cap leaves the corner", {400, kBlue, 0}, 92, 92, kWhitePixel},
        {"square cap fills the corner", {400, kBlue, 2}, 92, 92, Argb(kBlue)},
        {"no cap stops at the end", {400, kBlue, 1}, 95, 100, kWhitePixel},
        {"gradient near the start", {400, kBlue, 1, &gradient}, 110, 100, 0xFF0D0D0D},
        {"gradient near the end", {400, kBlue, 1, &gradient}, 290, 100, 0xFFF2F2F2},
    };
    const std::vector<Record> records = {MoveTo(100, 100, -1, -1, 1), EdgeBy(200, 0)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes shape = ShapeDef(1, {}, {c.line}, records, 4);
        EXPECT_TRUE(Near(Pixel(Draw(shape + PlaceDef({})), c.x, c.y), c.expected, 8));
        // A morph shape's line of the same style draws the same.
        if (c.line.fill == nullptr)
            EXPECT_TRUE(Near(Pixel(Draw(MorphLineDef(1, c.line, records) + PlaceDef({})), c.x, c.y), c.expected, 8))
                << "morph";
    }
}

// A placement that flattens its shape to nothing and a gradient whose matrix does so are
// left out; what comes after them is still drawn.
TEST(PlayerDrawing, FlattenedPlacementsAndGradientsLeaveTheRestDrawn)
{
    const Matrix flat{0, 0, 0, 0, 0, 0};
    Fill flatGradient = Gradient(0x10, 100, 100, 200, {{0, kBlack}, {255, kWhite}});
    flatGradient.matrix = flat;
    const Bytes tags = ShapeDef(1, {Solid(kBlue)}, {}, Rectangle(0, 0, 550, 400, 1)) +
                       ShapeDef(2, {flatGradient}, {}, Rectangle(0, 0, 550, 400, 1)) +
                       ShapeDef(3, {Solid(kRed)}, {}, Rectangle(0, 0, 100, 100, 1)) + PlaceDef({1, 1, &flat}) +
                       PlaceDef({2, 2}) + PlaceDef({3, 3});
    const pr::Surface s = Draw(tags);
    EXPECT_TRUE(Near(Pixel(s, 50, 50), Argb(kRed)));
    EXPECT_TRUE(Near(Pixel(s, 300, 300), kWhitePixel));
}
