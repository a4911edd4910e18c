// What the player draws: fill rules and edge stitching, gradients and their spread and
// interpolation modes, bitmap fills, colour transforms, masks, morph ratios, buttons and
// the stage's fit into the output, each read back from the drawn pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "CharacterCache.h"
#include "DrawingChecks.h"
#include "MovieDefinition.h"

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

// Fills stitched from edges given in scattered order and direction fill completely, with no
// gap or hole: two squares sharing an edge that carries one fill on each side, and a square
// whose edges carry its fill on their left side only but run either way round.
TEST(PlayerDrawing, EdgesStitchIntoClosedAreasWhicheverWayTheyRun)
{
    struct Check {
        int x, y;
        uint32_t expected;
    };
    struct Case {
        const char* name;
        std::vector<Record> records;
        std::vector<Check> checks;
    } cases[] = {
        {"fills on either side",
         {
             MoveTo(200, 100, 2, 1), EdgeBy(0, 100),      // shared edge: red on its right, blue on its left
             MoveTo(300, 200, 2, 0), EdgeBy(0, -100),     // blue's right side, drawn upwards
             MoveTo(100, 100, 0, 1), EdgeBy(100, 0),      // red's top
             MoveTo(300, 100, 2, 0), EdgeBy(-100, 0),     // blue's top, drawn leftwards
             MoveTo(200, 200, 0, 1), EdgeBy(-100, 0), EdgeBy(0, -100),   // red's bottom and left
             MoveTo(200, 200, 2, 0), EdgeBy(100, 0),      // blue's bottom
         },
         {{105, 150, Argb(kRed)}, {150, 150, Argb(kRed)}, {198, 150, Argb(kRed)}, {202, 150, Argb(kBlue)},
          {250, 150, Argb(kBlue)}, {295, 150, Argb(kBlue)}, {150, 195, Argb(kRed)}, {150, 205, kWhitePixel}}},
        {"one fill on the left, edges running both ways",
         {
             MoveTo(100, 100, 1, 0), EdgeBy(200, 0),      // top, rightwards
             MoveTo(100, 100, 1, 0), EdgeBy(0, 200),      // left, downwards
             MoveTo(300, 100, 1, 0), EdgeBy(0, 200),      // right, downwards
             MoveTo(100, 300, 1, 0), EdgeBy(200, 0),      // bottom, rightwards
         },
         {{105, 105, Argb(kRed)}, {200, 200, Argb(kRed)}, {295, 295, Argb(kRed)}, {200, 305, kWhitePixel}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pr::Surface s = Draw(ShapeDef(1, {Solid(kRed), Solid(kBlue)}, {}, c.records) + PlaceDef({}));
        for (const Check& check : c.checks)
            EXPECT_TRUE(Near(Pixel(s, check.x, check.y), check.expected)) << check.x << "," << check.y;
    }
}

// Two fills of one shape that meet cover the pixels along their shared edges between them:
// white fills over a black stage leave no grey seam, along a slanting edge or between
// squares of a few pixels off the pixel grid. Fills that overlap do not mix.
TEST(PlayerDrawing, FillsThatMeetLeaveNoSeam)
{
    // A square split by a slanting edge from (180, 100) to (221, 300): fill 1 left of it, fill 2 right.
    const std::vector<Record> slant = {
        MoveTo(100, 100, 0, 1), EdgeBy(80, 0),  StyleOnly(2, 1), EdgeBy(41, 200), StyleOnly(0, 1),
        EdgeBy(-121, 0),        EdgeBy(0, -200), MoveTo(180, 100, 0, 2),          EdgeBy(120, 0),
        EdgeBy(0, 200),         EdgeBy(-79, 0),
    };
    // A chequer of 2 px squares, each with edges of its own, scaled to 2.6 px off the grid.
    std::vector<Record> chequer;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            for (const Record& r : Rectangle(100 + 2 * i, 100 + 2 * j, 102 + 2 * i, 102 + 2 * j, (i + j) % 2 + 1))
                chequer.push_back(r);
    const Matrix offGrid{1.3, 1.3, 0, 0, 0.4, 0.3};
    struct Case {
        const char* name;
        const std::vector<Record>& records;
        const Matrix* matrix;
        int left, top, right, bottom;   // pixels inside the fills
    } cases[] = {
        {"slanting edge", slant, nullptr, 102, 102, 298, 298},
        {"chequer off the pixel grid", chequer, &offGrid, 132, 132, 155, 155},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes tags = ShapeDef(1, {Solid(kBlack)}, {}, Rectangle(0, 0, 550, 400, 1)) +
                           ShapeDef(2, {Solid(kWhite), Solid(kWhite)}, {}, c.records) + PlaceDef({1, 1}) +
                           PlaceDef({2, 2, c.matrix});
        const pr::Surface s = Draw(tags);
        int seams = 0;
        for (int y = c.top; y <= c.bottom; ++y)
            for (int x = c.left; x <= c.right; ++x)
                seams += Near(Pixel(s, x, y), kWhitePixel, 8) ? 0 : 1;
        EXPECT_EQ(seams, 0);
    }
    // Fills of one layer that overlap do not add up: the higher style keeps the pixel.
    std::vector<Record> overlapping = Rectangle(100, 100, 300, 300, 1);
    for (const Record& r : Rectangle(200, 100, 400, 300, 2))
        overlapping.push_back(r);
    const pr::Surface s = Draw(ShapeDef(1, {Solid(kRed), Solid(kBlue)}, {}, overlapping) + PlaceDef({}));
    EXPECT_TRUE(Near(Pixel(s, 150, 200), Argb(kRed)));
    EXPECT_TRUE(Near(Pixel(s, 250, 200), Argb(kBlue)));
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

// A bitmap drawn under a colour transform is recoloured once and kept while the transform
// holds: drawn again under it, or under another and back, it costs no more recolouring.
TEST(PlayerDrawing, RecolouredBitmapsAreKeptWhileTheirTransformHolds)
{
    const Bytes movieBytes = pm::MovieWith(1, BitmapDef(2, 2, 2, {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000}) +
                                                  fx::ShowFrame());
    rwplayer::MovieDefinition movie;
    ASSERT_TRUE(movie.LoadImage(movieBytes.data(), movieBytes.size()));
    rwplayer::CharacterCache cache(movie);
    SWFColorTransform halfRed, addGreen;
    halfRed.redMult = 0.5f;
    addGreen.greenAdd = 255;
    size_t budget = 100;
    const std::shared_ptr<cairo_surface_t> first = cache.RecolouredBitmap(2, halfRed, budget);
    ASSERT_TRUE(first);
    EXPECT_EQ(pr::PixelAt(first.get(), 1, 1), 0xFF800000u);
    EXPECT_EQ(cache.RecolouredBitmap(2, halfRed, budget), first);
    const std::shared_ptr<cairo_surface_t> other = cache.RecolouredBitmap(2, addGreen, budget);
    ASSERT_TRUE(other);
    EXPECT_EQ(pr::PixelAt(other.get(), 0, 0), 0xFFFFFF00u);
    EXPECT_EQ(cache.RecolouredBitmap(2, halfRed, budget), first);
    EXPECT_EQ(budget, 92u) << "each transform recoloured once";
    size_t spent = 0;
    EXPECT_FALSE(cache.RecolouredBitmap(2, SWFColorTransform{0.25f}, spent)) << "past the budget";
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
            if (x >= 0) {
                EXPECT_TRUE(Near(Pixel(s, x, 300), x > c.left && x < c.right ? Argb(kBlue) : kWhitePixel)) << x;
            }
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

// Moving onto a button and off it runs its roll-over and roll-out actions (here a stop),
// and only those: the other move leaves the timeline playing.
TEST(PlayerDrawing, ButtonsRunTheirRollOverAndRollOutActions)
{
    constexpr uint8_t kRollOver = 0x01, kRollOut = 0x02;
    const Bytes stop = {static_cast<uint8_t>(quillon::kActionStop), static_cast<uint8_t>(quillon::kActionEnd)};
    const struct {
        uint8_t condition;
        bool playingOver, playingOff;
    } cases[] = {{kRollOver, false, false}, {kRollOut, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        const Bytes tags = ShapeDef(1, {Solid(kRed)}, {}, Rectangle(0, 0, 100, 100, 1)) +
                           ButtonDef(5, {{0x0F, 1, 1}}, c.condition, stop) + PlaceDef({1, 5});
        pm::MovieFile file(pm::MovieWith(3, tags + fx::ShowFrame() + fx::ShowFrame() + fx::ShowFrame()), ".swf");
        rwplayer::CPlayer player;
        player.PutMovie(file.path());
        pr::RenderPlayer(player, 550, 400);
        player.MouseMove(50, 50);
        EXPECT_EQ(player.IsPlaying(), c.playingOver);
        player.MouseMove(300, 300);
        EXPECT_EQ(player.IsPlaying(), c.playingOff);
    }
}

// A sprite in a button's record plays its own timeline while its state shows (here red,
// then green, looping) and starts again from its first frame whenever its state is entered.
TEST(PlayerDrawing, ButtonSpritesPlayWhileTheirStateShows)
{
    const Bytes sprite = pm::Sprite(4, 2, PlaceDef({1, 1}) + fx::ShowFrame() + pm::Remove(1) + PlaceDef({1, 2}) +
                                              fx::ShowFrame());
    const Bytes tags = ShapeDef(1, {Solid(kRed)}, {}, Rectangle(0, 0, 100, 100, 1)) +
                       ShapeDef(2, {Solid(kGreen)}, {}, Rectangle(0, 0, 100, 100, 1)) + sprite +
                       ButtonDef(5, {{0x01, 4, 1}, {0x02, 4, 2}, {0x08, 1, 3}}) + PlaceDef({1, 5});
    Bytes frames = fx::BackgroundTag(255, 255, 255) + tags;
    for (int i = 0; i < 10; ++i)
        frames = frames + fx::ShowFrame();
    pm::MovieFile file(pm::MovieWith(10, frames), ".swf");
    rwplayer::CPlayer player;
    player.PutMovie(file.path());
    const auto tick = [&] { player.AdvanceTime(player.FrameInterval()); };
    struct Step {
        const char* name;
        std::function<void()> act;
        Rgba shown;
    } steps[] = {
        {"up: the sprite's first frame", [] {}, kRed},
        {"up: its second frame", tick, kGreen},
        {"over: its own sprite from the start", [&] { player.MouseMove(50, 50); }, kRed},
        {"over: plays on", tick, kGreen},
        {"up again: from the start", [&] { player.MouseMove(300, 300); }, kRed},
        {"up: plays on", tick, kGreen},
        {"over again: from the start", [&] { player.MouseMove(50, 50); }, kRed},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_TRUE(Near(Pixel(pr::RenderPlayer(player, 550, 400), 50, 50), Argb(step.shown)));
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

// A square (red unless given) drawn over blue with each blend mode: cairo's operators, and
// subtract and invert through inversions of what lies below.
TEST(PlayerDrawing, BlendModesComposeWithWhatLiesBelow)
{
    struct Case {
        const char* name;
        uint8_t mode;
        Rgba shown;
        Rgba square = kRed;
        bool imageFlag = false;
    } cases[] = {
        {"normal", 1, kRed},     {"layer", 2, kRed},       {"multiply", 3, kBlack},
        {"screen", 4, {255, 0, 255, 255}}, {"lighten", 5, {255, 0, 255, 255}}, {"darken", 6, kBlack},
        {"difference", 7, {255, 0, 255, 255}}, {"add", 8, {255, 0, 255, 255}},
        {"subtract", 9, {0, 0, 155, 255}, {0, 0, 100, 255}}, {"subtract clamps at black", 9, kBlack, {0, 128, 255, 255}},
        {"invert", 10, {255, 255, 0, 255}}, {"erase outside a layer", 12, kBlue},
        {"multiply, placed with the image flag and no name", 3, kBlack, kRed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes tags = ShapeDef(1, {Solid(kBlue)}, {}, Rectangle(0, 0, 550, 400, 1)) +
                           ShapeDef(2, {Solid(c.square)}, {}, Rectangle(100, 100, 200, 200, 1)) + PlaceDef({1, 1}) +
                           Place3Def(2, 2, c.mode, {}, c.imageFlag);
        const pr::Surface s = Draw(tags);
        EXPECT_TRUE(Near(Pixel(s, 150, 150), Argb(c.shown)));
        EXPECT_TRUE(Near(Pixel(s, 250, 150), Argb(kBlue)));
    }
}

namespace {

// FILTERLIST records of one filter each.
struct FilterBytes {
    Bytes b;

    explicit FilterBytes(uint8_t kind) : b{1, kind} {}
    FilterBytes& Fixed(double v)
    {
        fx::Put32(b, static_cast<uint32_t>(static_cast<int32_t>(v * 65536)));
        return *this;
    }
    FilterBytes& Float(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        fx::Put32(b, bits);
        return *this;
    }
    FilterBytes& Color(Rgba c)
    {
        b.insert(b.end(), {c.r, c.g, c.b, c.a});
        return *this;
    }
    FilterBytes& U8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    // Blur, angle (0: to the right), distance, strength 1 and flags.
    FilterBytes& Tail(double blur, double distance, uint8_t flags, bool angled = true)
    {
        Fixed(blur).Fixed(blur);
        if (angled)
            Fixed(0).Fixed(distance);
        Put16(b, 256);
        return U8(flags);
    }
};

constexpr uint8_t kInner = 0x80, kKnockout = 0x40, kComposite = 0x20, kOnTop = 0x10;
constexpr Rgba kClear{0, 0, 0, 0};

Bytes Convolution(uint8_t columns, uint8_t rows, const std::vector<float>& kernel, float divisor, uint8_t flags)
{
    FilterBytes f(5);
    f.U8(columns).U8(rows).Float(divisor).Float(0);
    for (float v : kernel)
        f.Float(v);
    return f.Color(kClear).U8(flags).b;
}

}  // namespace

// Filters on a red square from x 100 to 200, read along y 150: blurs soften, colour matrices
// recolour, shadows, glows and bevels show beside, inside or around the square (knocked out:
// without it), gradient filters take their colours from their gradients, convolutions weigh
// neighbouring pixels.
TEST(PlayerDrawing, FiltersDrawAroundAndInsideTheirObjects)
{
    const Bytes blur = FilterBytes(1).Fixed(20).Fixed(20).U8(1 << 3).b;
    FilterBytes matrix(6);
    for (float v : {0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        matrix.Float(v);
    const Bytes shadow = FilterBytes(0).Color(kBlack).Tail(0, 20, kComposite | 1).b;
    const Bytes innerShadow = FilterBytes(0).Color(kBlack).Tail(0, 10, kInner | kComposite | 1).b;
    // Glows blurred 40 px at full strength cover 20 px around each edge.
    auto glow = [](uint8_t flags) {
        FilterBytes f(2);
        f.Color(kGreen).Fixed(40).Fixed(40);
        Put16(f.b, 0xFFFF);
        return f.U8(flags).b;
    };
    // Highlight green, shadow blue, lit from the left.
    auto bevel = [](uint8_t flags) { return FilterBytes(3).Color(kGreen).Color(kBlue).Tail(0, 10, flags | 1).b; };
    const Bytes gradientGlow = FilterBytes(4).U8(2).Color(kClear).Color({255, 255, 0, 255}).U8(0).U8(255)
                                   .Tail(0, 10, kComposite | 1).b;
    const Bytes gradientBevel = FilterBytes(7).U8(3).Color(kGreen).Color(kClear).Color(kBlue).U8(0).U8(128).U8(255)
                                    .Tail(0, 10, kInner | kComposite | 1).b;
    std::vector<float> fromLeft(15, 0.f);
    fromLeft.front() = 1;
    constexpr uint8_t kPreserveAlpha = 0x01, kClamp = 0x02;
    const Rgba darkRed{128, 0, 0, 255}, yellow{255, 255, 0, 255};
    struct Check {
        int x;
        uint32_t expected;
        int tolerance = 3;
    };
    struct Case {
        const char* name;
        Bytes filters;
        std::vector<Check> checks;
    } cases[] = {
        {"blur: the middle kept, the edge softened", blur, {{150, Argb(kRed)}, {101, 0xFFFF8080, 40}}},
        {"colour matrix", matrix.b, {{150, Argb(kBlue)}}},
        {"shadow beside, under the object", shadow, {{210, Argb(kBlack)}, {150, Argb(kRed)}, {230, kWhitePixel}}},
        {"inner shadow along the lit edge only", innerShadow, {{105, Argb(kBlack)}, {150, Argb(kRed)}, {95, kWhitePixel}}},
        {"glow outside only", glow(kComposite | 1), {{90, Argb(kGreen)}, {105, Argb(kRed)}}},
        {"inner glow inside only", glow(kInner | kComposite | 1),
         {{105, Argb(kGreen)}, {90, kWhitePixel}, {150, Argb(kRed)}}},
        {"knocked out glow", glow(kKnockout | kComposite | 1), {{150, kWhitePixel}, {90, Argb(kGreen)}}},
        {"knocked out inner glow", glow(kInner | kKnockout | kComposite | 1), {{150, kWhitePixel}, {105, Argb(kGreen)}}},
        {"inner bevel", bevel(kInner | kComposite),
         {{105, Argb(kGreen)}, {195, Argb(kBlue)}, {150, Argb(kRed)}, {95, kWhitePixel}}},
        {"outer bevel", bevel(kComposite), {{95, Argb(kGreen)}, {205, Argb(kBlue)}, {105, Argb(kRed)}}},
        {"full bevel", bevel(kOnTop | kComposite), {{105, Argb(kGreen)}, {205, Argb(kBlue)}}},
        {"knocked out bevel", bevel(kInner | kKnockout | kComposite), {{150, kWhitePixel}, {105, Argb(kGreen)}}},
        {"gradient glow", gradientGlow, {{205, Argb(yellow)}, {195, Argb(kRed)}}},
        {"gradient bevel", gradientBevel, {{105, Argb(kGreen)}, {195, Argb(kBlue)}, {150, Argb(kRed)}}},
        {"convolution weighs by its divisor", Convolution(1, 1, {1}, 2, kPreserveAlpha | kClamp), {{150, Argb(darkRed)}}},
        {"convolution reads its neighbours", Convolution(15, 1, fromLeft, 1, kClamp),
         {{205, Argb(kRed)}, {210, kWhitePixel}}},
        {"convolution kernel too large", Convolution(16, 1, std::vector<float>(16, 0.f), 1, kClamp), {{150, Argb(kRed)}}},
    };
    // The square's bounds are its own: what filters draw past them stands on their reach.
    const Bytes square = ShapeDef(1, {Solid(kRed)}, {}, Rectangle(100, 100, 200, 200, 1), 3, false, {100, 100, 200, 200});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pr::Surface s = Draw(square + Place3Def(1, 1, 0, c.filters));
        for (const Check& check : c.checks)
            EXPECT_TRUE(Near(Pixel(s, check.x, 150), check.expected, check.tolerance)) << check.x;
    }
    // A child's glow reaches past the bounds of the layered sprite that holds it.
    const Bytes sprite = pm::Sprite(5, 1, Place3Def(1, 1, 0, glow(kComposite | 1)) + fx::ShowFrame());
    EXPECT_TRUE(Near(Pixel(Draw(square + sprite + Place3Def(1, 5, 2)), 90, 150), Argb(kGreen))) << "inside a sprite";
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
        {"start cap of its own", {400, kBlue, 2, nullptr, 1}, 92, 92, Argb(kBlue)},
        {"end cap of its own", {400, kBlue, 2, nullptr, 1}, 305, 100, kWhitePixel},
        {"end cap round past a bare start", {400, kBlue, 1, nullptr, 0}, 307, 100, Argb(kBlue)},
        {"bare start before a round end", {400, kBlue, 1, nullptr, 0}, 95, 100, kWhitePixel},
        {"gradient near the start", {400, kBlue, 1, &gradient}, 110, 100, 0xFF0D0D0D},
        {"gradient near the end", {400, kBlue, 1, &gradient}, 290, 100, 0xFFF2F2F2},
    };
    const std::vector<Record> records = {MoveTo(100, 100, -1, -1, 1), EdgeBy(200, 0)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes shape = ShapeDef(1, {}, {c.line}, records, 4);
        EXPECT_TRUE(Near(Pixel(Draw(shape + PlaceDef({})), c.x, c.y), c.expected, 8));
        // A morph shape's line of the same style draws the same.
        if (c.line.fill == nullptr) {
            EXPECT_TRUE(Near(Pixel(Draw(MorphLineDef(1, c.line, records) + PlaceDef({})), c.x, c.y), c.expected, 8))
                << "morph";
        }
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
