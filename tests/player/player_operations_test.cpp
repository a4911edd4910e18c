// The numbers of the player's operations as the program relies on them.
#include <cairo.h>
#include <gtest/gtest.h>

#include "Player.h"
#include "PlayerMovies.h"
#include "StageView.h"

using namespace pm;
using fx::operator+;
using rwplayer::CPlayer;

namespace {

// Draws the player into a new surface of the given size and reads back one pixel as 0xRRGGBB. The
// mask drops the top byte, which CAIRO_FORMAT_RGB24 leaves unused and undefined. x and y must lie
// inside width and height, since no bound is checked.
uint32_t PixelAt(const CPlayer& player, int width, int height, int x, int y)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    player.Render(cr, width, height);
    // Pending drawing has to reach the pixel memory before it is read directly.
    cairo_surface_flush(surface);
    // The stride counts bytes and may include padding, so the row is found on the byte pointer
    // before the cast to 32-bit pixels.
    const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return pixel;
}

}  // namespace

// One view runs through all steps in order, so a row's result can rest on the row before it: the
// empty rectangle must leave the zoom rectangle of the previous row in place.
TEST(PlayerZoom, VisibleRectangleFollowsZoomStepsAndRectangles)
{
    struct Step {
        const char* what;
        // The percentage is the share of the stage that stays visible: 50 gives 5500 x 4000 twips
        // about the centre (5500, 4000), so x runs from 2750 to 8250. 111 gives 12210 twips
        // across, 605 beyond each side.
        int percent;                 // -1: none
        int rect[4];                 // used when percent is -1
        rwplayer::TwipsRect expected;
    };
    // The stage is 11000 x 8000 twips.
    const Step steps[] = {
        {"a new movie shows the whole stage", 0, {}, {0, 0, 11000, 8000}},
        {"50 magnifies about the centre", 50, {}, {2750, 2000, 8250, 6000}},
        {"0 shows the whole stage again", 0, {}, {0, 0, 11000, 8000}},
        {"111 shows more", 111, {}, {-605, -440, 11605, 8440}},
        {"a zoom rectangle may reach past the stage", -1, {2000, 1500, 6000, 4500}, {2000, 1500, 6000, 4500}},
        {"an empty rectangle is ignored", -1, {0, 0, 0, 0}, {2000, 1500, 6000, 4500}},
    };
    rwplayer::StageView view;
    // SWFRect takes both x bounds before both y bounds, unlike the left, top, right, bottom order
    // of the expected rectangles.
    view.SetStage(SWFRect{0, 11000, 0, 8000});
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // 0 is a real zoom step that resets the view, so only a negative percentage selects the
        // rectangle.
        if (step.percent >= 0)
            view.Zoom(step.percent);
        else
            view.SetZoomRect(step.rect[0], step.rect[1], step.rect[2], step.rect[3]);
        EXPECT_NEAR(view.Visible().left, step.expected.left, 1e-6);
        EXPECT_NEAR(view.Visible().top, step.expected.top, 1e-6);
        EXPECT_NEAR(view.Visible().right, step.expected.right, 1e-6);
        EXPECT_NEAR(view.Visible().bottom, step.expected.bottom, 1e-6);
    }
}

TEST(PlayerZoom, ScaleModesFitOrStretchTheVisibleRectangle)
{
    rwplayer::StageView view;
    view.SetStage(SWFRect{0, 11000, 0, 8000});
    // Uniform fit into a wide area: bars left and right, the stage centred.
    rwplayer::ViewTransform fit = view.TransformFor(1100, 400);
    // The axes would allow 1100 / 11000 = 0.1 and 400 / 8000 = 0.05. The smaller one serves both,
    // so the stage is 550 pixels wide and half of the remaining 550 becomes the left offset of
    // 275.
    EXPECT_DOUBLE_EQ(fit.scaleX, 0.05);
    EXPECT_DOUBLE_EQ(fit.scaleY, 0.05);
    EXPECT_DOUBLE_EQ(fit.offsetX, 275);
    EXPECT_DOUBLE_EQ(fit.offsetY, 0);
    // With exact fit each axis keeps its own scale, which fills the area and leaves no offset.
    view.SetScaleMode(rwplayer::kScaleExactFit);
    rwplayer::ViewTransform stretch = view.TransformFor(1100, 400);
    EXPECT_DOUBLE_EQ(stretch.scaleX, 0.1);
    EXPECT_DOUBLE_EQ(stretch.scaleY, 0.05);
    EXPECT_DOUBLE_EQ(stretch.offsetX, 0);
}

TEST(PlayerMovie, PutLoadsSynchronouslyAndASentinelClearsTheStage)
{
    // The shape is 2000 x 1000 twips; at 20 twips to the pixel the root is 100 pixels wide.
    MovieFile movie(MovieWith(3, ShapeTag(1, 2000, 1000) + Place(1, 1) + ShowFrame() + ShowFrame() + ShowFrame()));
    CPlayer player;
    EXPECT_EQ(player.GetMovie(), "");
    EXPECT_EQ(player.TotalFrames(), 0);
    EXPECT_FALSE(player.IsPlaying());

    // Nothing advances time between the load and the checks, so the frame count, the position and
    // the playing state must be ready when PutMovie returns. CurrentFrame counts from 0.
    player.PutMovie(movie.path());
    EXPECT_EQ(player.GetMovie(), std::string(movie.path()));
    EXPECT_EQ(player.TotalFrames(), 3);
    EXPECT_EQ(player.CurrentFrame(), 0);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(player.TGetPropertyAsNumber("_root", rwplayer::kPropertyWidth), 100);

    // The name is still reported back although no movie stands behind it, while frames and playing
    // state return to those of a player without a movie.
    player.PutMovie("?!@#?.swf");
    EXPECT_EQ(player.GetMovie(), "?!@#?.swf");
    EXPECT_EQ(player.TotalFrames(), 0);
    EXPECT_EQ(player.CurrentFrame(), 0);
    EXPECT_FALSE(player.IsPlaying());
}

TEST(PlayerMovie, RootSizeIsTheTransformedBoundsOfTheDisplayListInPixels)
{
    // The last argument places the shape at double size, so its 100 x 50 pixels must be reported
    // as 200 x 100. Reading the untransformed bounds would fail here.
    MovieFile movie(MovieWith(1, ShapeTag(1, 2000, 1000) + Place(1, 1, "", true) + ShowFrame()));
    CPlayer player;
    player.PutMovie(movie.path());
    EXPECT_DOUBLE_EQ(player.TGetPropertyAsNumber("_root", rwplayer::kPropertyWidth), 200);
    EXPECT_DOUBLE_EQ(player.TGetPropertyAsNumber("_root", rwplayer::kPropertyHeight), 100);
}

TEST(PlayerMovie, TotalFramesOfANamedClipAndOfUnknownTargets)
{
    const Bytes sprite = Sprite(2, 5, ShowFrame() + ShowFrame() + ShowFrame() + ShowFrame() + ShowFrame() + fx::End());
    MovieFile movie(MovieWith(1, sprite + Place(1, 2, "preview_mc") + ShowFrame()));
    CPlayer player;
    player.PutMovie(movie.path());
    // Dotted and slash paths must reach the same clip. Its 5 frames differ from the root's single
    // one, so an answer from the wrong timeline shows up; an unknown target gives 0.
    EXPECT_EQ(player.TGetPropertyNum("_root.preview_mc", rwplayer::kPropertyTotalFrames), 5);
    EXPECT_EQ(player.TGetPropertyNum("/preview_mc", rwplayer::kPropertyTotalFrames), 5);
    EXPECT_EQ(player.TGetPropertyNum("_root.nothing_here", rwplayer::kPropertyTotalFrames), 0);
    EXPECT_EQ(player.TGetPropertyNum("_root", rwplayer::kPropertyTotalFrames), 1);
}

TEST(PlayerMovie, BackgroundColourOverridesTheMovieAcrossLoads)
{
    MovieFile red(MovieWith(1, fx::BackgroundTag(0xFF, 0, 0) + ShowFrame()));
    MovieFile blue(MovieWith(1, fx::BackgroundTag(0, 0, 0xFF) + ShowFrame()));
    CPlayer plain;
    plain.PutMovie(red.path());
    // Without an override the movie's own background shows, which proves that the later checks see
    // the override at work.
    EXPECT_EQ(PixelAt(plain, 55, 40, 10, 10), 0xFF0000u);

    CPlayer player;
    // The colour is set before any movie is loaded and has to survive both the first load and the
    // replacement by a second movie.
    player.SetBackgroundColor(0x123456);
    player.PutMovie(red.path());
    EXPECT_EQ(PixelAt(player, 55, 40, 10, 10), 0x123456u);
    player.PutMovie(blue.path());
    EXPECT_EQ(PixelAt(player, 55, 40, 10, 10), 0x123456u);
}

TEST(PlayerMovie, VersionIsThatOfAModernPlayer)
{
    CPlayer player;
    // The smallest value that passes is 0x60000, which holds 6 above its low 16 bits.
    EXPECT_GT(player.FlashVersion(), 0x5FFFF);
}

TEST(PlayerCalls, SetSoundRequestsAreReadAsTheProgramWritesThem)
{
    MovieFile sound(WavImage(22050, 22050));   // one second
    struct Case {
        const char* what;
        std::string request;
        bool ok;
        std::string soundName;
    };
    // An empty soundName means that no sound may be playing afterwards. In the entity case &#233;
    // is U+00E9, expected as the two UTF-8 bytes C3 A9.
    const Case cases[] = {
        {"the program's own request, no blank before returntype",
         "<invoke name=\"SetSound\"returntype=\"xml\"><arguments><string>" + std::string(sound.path()) +
             "</string><string>sound 3.mp3</string></arguments></invoke>",
         true, "sound 3.mp3"},
        {"entities in the arguments are decoded",
         "<invoke name=\"SetSound\" returntype=\"xml\"><arguments><string>" + std::string(sound.path()) +
             "</string><string>a &amp; b &#233;.wav</string></arguments></invoke>",
         true, "a & b \xC3\xA9.wav"},
        {"a missing file plays nothing but is no error",
         "<invoke name=\"SetSound\"returntype=\"xml\"><arguments><string>/no/such/file.mp3</string>"
         "<string>x.mp3</string></arguments></invoke>",
         true, ""},
        {"an unknown function is an error", "<invoke name=\"Other\"returntype=\"xml\"><arguments></arguments></invoke>",
         false, ""},
        {"a request that is no invoke element is an error", "SetSound(a, b)", false, ""},
        {"arguments that are not closed are an error",
         "<invoke name=\"SetSound\"><arguments><string>a</string>", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new player for each case keeps a sound started by one request from satisfying the
        // checks of the next.
        CPlayer player;
        // Without this even the well-formed requests would be refused, as the next test shows.
        player.SetAllowScriptAccess("always");
        std::string result;
        // The return value tells success from error; result is filled either way, with the
        // undefined element on success and some non-empty text on failure.
        EXPECT_EQ(player.CallFunction(c.request, result), c.ok);
        if (c.ok)
            EXPECT_EQ(result, "<undefined/>");
        else
            EXPECT_FALSE(result.empty());
        EXPECT_EQ(player.SoundName(), c.soundName);
        EXPECT_EQ(player.IsSoundPlaying(), !c.soundName.empty());
    }
}

TEST(PlayerCalls, ExternalCallsNeedScriptAccessAndStopSilencesTheSound)
{
    MovieFile sound(WavImage(22050, 22050));   // one second
    const std::string request = "<invoke name=\"SetSound\"returntype=\"xml\"><arguments><string>" + std::string(sound.path()) +
                                "</string><string>s.mp3</string></arguments></invoke>";
    CPlayer player;
    std::string result;
    // Script access has not been granted yet, so a request that is otherwise valid must fail and
    // still leave text in result.
    EXPECT_FALSE(player.CallFunction(request, result));
    EXPECT_FALSE(result.empty());
    player.SetAllowScriptAccess("always");
    // The checks of Stop mean nothing unless the sound started, so a failure here ends the test.
    ASSERT_TRUE(player.CallFunction(request, result));
    EXPECT_TRUE(player.IsSoundPlaying());
    // Stop has to silence the sound as well, even though no movie was loaded. The sound lasts one
    // second, so it should not have run out by itself by then.
    player.Stop();
    EXPECT_FALSE(player.IsSoundPlaying());
}
