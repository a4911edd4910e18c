// The player view's bookkeeping against a player and a bar that write down what they
// are asked: loads, one-frame shows, seeks, Play and Stop, the frame timer and zoom.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "DrawingFixtures.h"
#include "PlayerControl.h"
#include "PlayerViewLogic.h"

namespace {

using rwbrowser::CPlayerViewLogic;

// A player whose answers the test sets and whose calls it reads back in order.
class RecordingPlayer : public rwbrowser::IPlayerControl {
public:
    std::vector<std::string> calls;
    std::string movie;
    int totalFrames = 0;
    double clipFrames = 0;
    double rootWidth = 0, rootHeight = 0;
    int currentFrame = 0;
    bool playing = false;
    int scaleMode = 0;
    bool acceptCall = true;

    void PutMovie(const std::string& path) override { Log("PutMovie " + path); movie = path; }
    std::string GetMovie() const override { return movie; }
    int TotalFrames() const override { return totalFrames; }
    double TGetPropertyNum(const std::string&, int property) const override { return property == 5 ? clipFrames : 0; }
    double TGetPropertyAsNumber(const std::string&, int property) const override
    {
        return property == 8 ? rootWidth : property == 9 ? rootHeight : 0;
    }
    void GotoFrame(int frame) override { Log("GotoFrame " + std::to_string(frame)); }
    void TGotoFrame(const std::string& target, int frame) override
    {
        Log("TGotoFrame " + target + " " + std::to_string(frame));
    }
    void Play() override { Log("Play"); }
    void TPlay(const std::string& target) override { Log("TPlay " + target); }
    void StopPlay() override { Log("StopPlay"); }
    void TStopPlay(const std::string& target) override { Log("TStopPlay " + target); }
    void Stop() override { Log("Stop"); }
    int CurrentFrame() const override { return currentFrame; }
    bool IsPlaying() const override { return playing; }
    void Zoom(int percent) override { Log("Zoom " + std::to_string(percent)); }
    void SetZoomRect(int l, int t, int r, int b) override
    {
        Log("SetZoomRect " + std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(r) + " " +
            std::to_string(b));
    }
    int GetScaleMode() const override { return scaleMode; }
    void SetScaleMode(int mode) override { Log("ScaleMode " + std::to_string(mode)); scaleMode = mode; }
    void SetBackgroundColor(unsigned) override {}
    void SetAllowScriptAccess(const std::string&) override {}
    bool CallFunction(const std::string& request, std::string& result) override
    {
        Log("CallFunction " + request);
        result = acceptCall ? "<undefined/>" : "Error calling method";
        return acceptCall;
    }
    void MouseMove(double, double) override {}
    void MouseDown() override {}
    void MouseUp() override {}
    void KeyDown(int code, int ascii) override { Log("KeyDown " + std::to_string(code) + " " + std::to_string(ascii)); }
    void KeyUp(int code, int ascii) override { Log("KeyUp " + std::to_string(code) + " " + std::to_string(ascii)); }
    void TypeText(const std::string& text) override { Log("TypeText " + text); }
    void EditText(rwplayer::TextEdit command, std::string& clipboard) override
    {
        Log("EditText " + std::to_string(static_cast<int>(command)) + " " + clipboard);
        if (command == rwplayer::TextEdit::Copy)
            clipboard = "copied";
    }

private:
    void Log(std::string call) { calls.push_back(std::move(call)); }
};

struct RecordingBar : rwbrowser::IPlaybackBar {
    int frameCount = -1;
    bool stopShown = false;
    int slider = 0;
    bool buttonsEnabled = false;
    void SetFrameCount(int frames) override
    {
        frameCount = frames;
        stopShown = frames > 1;
        slider = 1;
        buttonsEnabled = frames > 1;
    }
    void ShowPlaying(bool playing) override { stopShown = playing; }
    void SetSliderPosition(int frame) override { slider = frame; }
    void EnableButtons(bool enable) override { buttonsEnabled = enable; }
};

struct RecordingTimer : rwbrowser::IFrameTimer {
    bool running = false;
    int starts = 0;
    void Start() override { running = true; ++starts; }
    void Stop() override { running = false; }
};

struct ViewFixture : ::testing::Test {
    RecordingPlayer player;
    RecordingBar bar;
    RecordingTimer timer;
    CPlayerViewLogic view{player, bar, timer};
};

using ShellPlayerViewLoad = ViewFixture;

TEST_F(ShellPlayerViewLoad, ClearsTheStageFirstAndTakesTheFrameCountOfTheRootOrTheTargetClip)
{
    struct Case {
        const char* target;
        int rootFrames;
        double clipFrames;
        int expectedFrames;
        bool timerRuns;
    };
    const Case cases[] = {
        {"", 24, 0, 24, true},
        {"", 1, 0, 1, false},
        {"", 0, 0, 0, false},
        {"_root.preview_mc", 1, 7.9, 7, true},     // the clip's count, truncated
        {"_root.preview_mc", 30, 0, 0, false},     // an unknown clip counts 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " root " + std::to_string(c.rootFrames));
        player.calls.clear();
        player.totalFrames = c.rootFrames;
        player.clipFrames = c.clipFrames;
        timer.running = false;
        view.LoadMovie("/m/movie.swf", 8000, 6000, c.target);
        EXPECT_EQ(player.calls, (std::vector<std::string>{"PutMovie ?!@#?.swf", "PutMovie /m/movie.swf"}));
        EXPECT_EQ(view.FrameCount(), c.expectedFrames);
        EXPECT_EQ(bar.frameCount, c.expectedFrames);
        EXPECT_EQ(timer.running, c.timerRuns);
        EXPECT_EQ(view.Target(), c.target);
        EXPECT_EQ(view.CanPlayOrStop(), c.expectedFrames > 1);
    }
    EXPECT_TRUE(view.HasMovie());
}

TEST_F(ShellPlayerViewLoad, OneFrameShowSeeksTheGivenTargetStopsTheTimerAndKeepsTheStoredTarget)
{
    player.clipFrames = 12;
    view.LoadMovie("/m/a.swf", 0, 0, "_root.preview_mc");
    ASSERT_TRUE(timer.running);
    player.calls.clear();

    view.ShowMovieFrame("/m/b.swf", 5, "", 4000, 3000);
    EXPECT_EQ(player.calls, (std::vector<std::string>{"PutMovie ?!@#?.swf", "PutMovie /m/b.swf", "GotoFrame 4"}));
    EXPECT_FALSE(timer.running);
    EXPECT_EQ(view.FrameCount(), 1);
    EXPECT_EQ(bar.frameCount, 1);
    EXPECT_FALSE(bar.buttonsEnabled);
    EXPECT_EQ(view.Target(), "_root.preview_mc");
    EXPECT_EQ(view.MovieWidth(), 4000);

    player.calls.clear();
    view.ShowMovieFrame("/m/b.swf", 1, "_root.preview_mc", 0, 0);
    EXPECT_EQ(player.calls.back(), "TGotoFrame _root.preview_mc 0");
}

using ShellPlayerViewPlayback = ViewFixture;

TEST_F(ShellPlayerViewPlayback, SeeksPlayAndStopAddressTheTargetClipAndDriveTheTimerAndButtons)
{
    player.clipFrames = 10;
    view.LoadMovie("/m/a.swf", 0, 0, "_root.preview_mc");
    player.calls.clear();

    // A seek while playing stops the timer and leaves Play shown.
    view.OnSeek(4);
    EXPECT_EQ(player.calls.back(), "TGotoFrame _root.preview_mc 3");
    EXPECT_FALSE(timer.running);
    EXPECT_FALSE(bar.stopShown);

    view.OnPlay();
    EXPECT_EQ(player.calls.back(), "TPlay _root.preview_mc");
    EXPECT_TRUE(timer.running);
    EXPECT_TRUE(bar.stopShown);

    view.OnStop();
    EXPECT_EQ(player.calls.back(), "TStopPlay _root.preview_mc");
    EXPECT_FALSE(timer.running);
    EXPECT_FALSE(bar.stopShown);

    // Without a target the root is addressed.
    player.totalFrames = 3;
    view.LoadMovie("/m/b.swf", 0, 0, "");
    view.OnSeek(2);
    EXPECT_EQ(player.calls.back(), "GotoFrame 1");
    view.OnPlay();
    EXPECT_EQ(player.calls.back(), "Play");
    view.OnStop();
    EXPECT_EQ(player.calls.back(), "StopPlay");
}

TEST_F(ShellPlayerViewPlayback, FrameTimerMovesTheSliderWithTheRootAndShowsWhetherItPlays)
{
    player.clipFrames = 10;
    view.LoadMovie("/m/a.swf", 0, 0, "_root.preview_mc");
    player.currentFrame = 6;
    player.playing = false;
    view.OnFrameTimer();
    EXPECT_EQ(bar.slider, 7);
    EXPECT_FALSE(bar.stopShown);
    EXPECT_TRUE(bar.buttonsEnabled);

    player.playing = true;
    view.OnFrameTimer();
    EXPECT_TRUE(bar.stopShown);

    // A one-frame show keeps both buttons disabled.
    view.ShowMovieFrame("/m/a.swf", 1, "", 0, 0);
    view.OnFrameTimer();
    EXPECT_FALSE(bar.buttonsEnabled);
}

TEST_F(ShellPlayerViewPlayback, StopMovieSilencesThePlayerAndForgetsTheSizesButLeavesTheBar)
{
    player.totalFrames = 5;
    view.LoadMovie("/m/a.swf", 8000, 6000, "");
    view.StopMovie();
    EXPECT_EQ(player.calls.back(), "Stop");
    EXPECT_EQ(view.FrameCount(), 0);
    EXPECT_EQ(view.MovieWidth(), 0);
    EXPECT_FALSE(timer.running);
    EXPECT_EQ(bar.frameCount, 5);
}

using ShellPlayerViewZoom = ViewFixture;

TEST_F(ShellPlayerViewZoom, ZoomByFactorCentresTheVisiblePartOfTheStoredOrMeasuredStage)
{
    struct Case {
        int width, height;          // stored, twips
        double rootWidth, rootHeight;  // measured, pixels
        double factor;
        const char* rect;
    };
    const Case cases[] = {
        {8000, 6000, 0, 0, 0.5, "SetZoomRect 2000 1500 6000 4500"},
        {8000, 6000, 0, 0, 1.0, "SetZoomRect 0 0 8000 6000"},
        {8000, 6000, 0, 0, 2.0, "SetZoomRect -4000 -3000 12000 9000"},
        {0, 0, 400.7, 300.2, 0.5, "SetZoomRect 2000 1500 6000 4500"},  // pixels truncated, then twips
        {8000, 0, 200, 100, 1.0, "SetZoomRect 0 0 4000 2000"},          // one unknown side measures both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect);
        player.rootWidth = c.rootWidth;
        player.rootHeight = c.rootHeight;
        view.LoadMovie("/m/a.swf", c.width, c.height, "");
        view.ZoomByFactor(c.factor);
        EXPECT_EQ(player.calls.back(), c.rect);
    }
}

TEST_F(ShellPlayerViewZoom, PercentAndFitReturnToUniformScalingFirst)
{
    player.scaleMode = 2;
    view.SetZoomPercent(91);
    EXPECT_EQ(player.calls, (std::vector<std::string>{"ScaleMode 0", "Zoom 91"}));

    player.calls.clear();
    view.SetZoomPercent(111);
    EXPECT_EQ(player.calls, (std::vector<std::string>{"Zoom 111"}));

    player.calls.clear();
    view.FitToPlayerArea();
    EXPECT_EQ(player.calls, (std::vector<std::string>{"Zoom 0", "ScaleMode 2"}));
}

using ShellPlayerViewSound = ViewFixture;

TEST_F(ShellPlayerViewSound, SoundRequestCarriesPathAndNameVerbatimAndAPlayerRefusalIsReported)
{
    std::string error;
    EXPECT_TRUE(view.SetSound("/t/~dec0.mp3", "sound 3.mp3", error));
    EXPECT_EQ(player.calls.back(),
              "CallFunction <invoke name=\"SetSound\"returntype=\"xml\"><arguments><string>/t/~dec0.mp3</string>"
              "<string>sound 3.mp3</string></arguments></invoke>");
    // A name with a format sign or markup goes in as it is.
    EXPECT_EQ(rwbrowser::SetSoundRequest("/t/a%s.wav", "<b>"),
              "<invoke name=\"SetSound\"returntype=\"xml\"><arguments><string>/t/a%s.wav</string>"
              "<string><b></string></arguments></invoke>");

    player.acceptCall = false;
    EXPECT_FALSE(view.SetSound("/t/x.mp3", "x.mp3", error));
    EXPECT_EQ(error, "Error calling method");
}

// The view's calls reach a player that could not be made without harm.
TEST(ShellPlayerControl, WithoutAPlayerCallsDoNothingAndReadsAreZero)
{
    rwbrowser::CReelplayerControl control;
    control.PutMovie("/nonexistent.swf");
    control.Play();
    control.Zoom(50);
    std::string answer;
    EXPECT_TRUE(control.CallFunction("<invoke name=\"SetSound\"/>", answer));
    EXPECT_EQ(control.GetMovie(), "");
    EXPECT_EQ(control.TotalFrames(), 0);
    EXPECT_EQ(control.CurrentFrame(), 0);
    EXPECT_FALSE(control.IsPlaying());
}

// A fresh player after each movie: the colour and zoom of the last one are gone, and a
// movie loads into it.
TEST(ShellPlayerControl, RecreatingGivesAFreshPlayerThatLoadsTheSampleMovie)
{
    rwbrowser::CReelplayerControl control;
    control.Recreate();
    control.SetScaleMode(2);
    control.PutMovie(RW_SAMPLE_MOVIE);
    EXPECT_EQ(control.GetMovie(), RW_SAMPLE_MOVIE);
    EXPECT_EQ(control.TotalFrames(), 1);
    control.Recreate();
    EXPECT_EQ(control.GetMovie(), "");
    EXPECT_EQ(control.GetScaleMode(), 0);
}

// A button whose release stops the movie, pressed through the view at the place the
// zoomed or stretched stage shows it: the view hands the player the pointer in drawn
// pixels and the player maps them as it draws.
TEST(ShellPlayerViewPointer, PressesReachTheButtonWhereTheZoomedOrStretchedStageShowsIt)
{
    using namespace df;
    using fx::operator+;
    constexpr uint8_t kReleaseInside = 0x08;
    constexpr Rgba kRed{255, 0, 0, 255};
    constexpr Rgba kBlack{0, 0, 0, 255};
    const Bytes stop = {static_cast<uint8_t>(quillon::kActionStop), static_cast<uint8_t>(quillon::kActionEnd)};
    // Drawn at 0..100 px of the 550 x 400 px stage; hit only inside 20..80 px.
    const Bytes tags = ShapeDef(1, {Solid(kRed)}, {}, Rectangle(0, 0, 100, 100, 1)) +
                       ShapeDef(2, {Solid(kBlack)}, {}, Rectangle(20, 20, 80, 80, 1)) +
                       ButtonDef(3, {{0x07, 1, 1}, {0x08, 2, 2}}, kReleaseInside, stop) + PlaceDef({1, 3});
    pm::MovieFile file(pm::MovieWith(3, tags + fx::ShowFrame() + fx::ShowFrame() + fx::ShowFrame()));

    struct Case {
        const char* name;
        int zoom;        // percent; -1 fits the area, stretched
        int areaWidth, areaHeight;
        double x, y;
        bool stopped;
    };
    const Case cases[] = {
        {"whole stage, on the button", 0, 550, 400, 50, 50, true},
        {"whole stage, beside its hit area", 0, 550, 400, 90, 50, false},
        {"half size and centred, where it used to be", 200, 550, 400, 50, 50, false},
        {"half size and centred, where it is now", 200, 550, 400, 160, 125, true},
        {"stretched twice as wide, where it is now", -1, 1100, 400, 150, 50, true},
        {"uniform in a wide area: bars left and right", 0, 1100, 400, 50, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rwbrowser::CReelplayerControl player;
        player.Recreate();
        RecordingBar bar;
        RecordingTimer timer;
        CPlayerViewLogic view{player, bar, timer};
        view.LoadMovie(file.path(), 0, 0, "");
        if (c.zoom < 0)
            view.FitToPlayerArea();
        else
            view.SetZoomPercent(c.zoom);
        cairo_surface_t* area = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.areaWidth, c.areaHeight);
        cairo_t* cr = cairo_create(area);
        player.Render(cr, c.areaWidth, c.areaHeight);
        cairo_destroy(cr);
        cairo_surface_destroy(area);
        ASSERT_TRUE(player.IsPlaying());
        view.OnPointerMove(c.x, c.y);
        view.OnPointerDown(c.x, c.y);
        view.OnPointerUp(c.x, c.y);
        EXPECT_EQ(!player.IsPlaying(), c.stopped);
        // Leaving the area and pressing there runs nothing; a press cut off by a lost
        // pointer runs nothing either, and the next press counts again.
        view.OnPlay();
        view.OnPointerLeft();
        view.OnPointerDown(-5, -5);
        view.OnPointerUp(-5, -5);
        EXPECT_TRUE(player.IsPlaying());
        view.OnPointerDown(c.x, c.y);
        view.OnPointerLost();
        EXPECT_TRUE(player.IsPlaying());
        view.OnPointerDown(c.x, c.y);
        view.OnPointerUp(c.x, c.y);
        EXPECT_EQ(!player.IsPlaying(), c.stopped);
    }
}

}  // namespace

// The stage clock waits a frame interval between ticks, at least as long as the last
// drawing took (so the window's other work gets half the time or more), and keeps between
// 10 and 100 ms for movies of any rate.
TEST(ShellPlayerViewClock, NextTickFollowsTheFrameRateAndLeavesAsMuchTimeAsDrawingTook)
{
    struct Case {
        double frameInterval, renderSeconds;
        int waitMs;
    };
    const Case cases[] = {
        {1.0 / 25, 0.0, 40},      // a cheap frame: the movie's rate
        {1.0 / 25, 0.010, 30},    // drawing counts towards the interval
        {1.0 / 25, 0.105, 105},   // a slow frame: as long again for everything else
        {1.0 / 120, 0.0, 10},     // very fast movies are drawn at most 100 times a second
        {2.0, 0.0, 100},          // slow movies still show a zoom or a load soon
        {0.0, 0.0, 100},          // no movie
        {1.0 / 25, -1.0, 40},     // a clock that went back
        {1.0 / 25, 1e9, 10000},   // bounded wait
    };
    for (const Case& c : cases)
        EXPECT_EQ(rwbrowser::NextStageTickMs(c.frameInterval, c.renderSeconds), c.waitMs)
            << c.frameInterval << " " << c.renderSeconds;
}

// Showing a stage whole: one that fits the area once or more is drawn at the largest whole
// scale (its visible rectangle centred on it, the area's shape); a larger one, or one of
// unknown size, is fitted by the player.
TEST_F(ShellPlayerViewZoom, ShowWholeDrawsSmallStagesAtWholeScales)
{
    struct Case {
        int width, height;    // stage, twips
        int areaWidth, areaHeight;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {2000, 1000, 400, 300, {"Zoom 0", "SetZoomRect 0 -250 2000 1250"}},          // 100 x 50 px: 4 times
        {2000, 1000, 150, 60, {"Zoom 0", "SetZoomRect -500 -100 2500 1100"}},       // once: 1:1
        {8000, 6000, 100, 100, {"Zoom 0"}},                                          // larger: fitted
        {0, 0, 400, 300, {"Zoom 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        view.LoadMovie("/m/a.swf", c.width, c.height, "");
        player.calls.clear();
        view.ShowWhole(c.areaWidth, c.areaHeight);
        EXPECT_EQ(player.calls, c.calls);
    }
}

// Toolkit keys become the player's: named keys by the table, characters by their US key
// with small letters unless Shift is held, Control with A, C, X and V an edit; keys the
// player does not know go nowhere.
TEST(ShellPlayerKeyTable, ToolkitKeysBecomeActionScriptCodesCharactersAndEdits)
{
    using rwbrowser::PlayerKey;
    using rwplayer::TextEdit;
    const struct {
        int toolkit;
        bool shift, control;
        PlayerKey expected;
    } cases[] = {
        {rwbrowser::kToolkitLeft, false, false, {37, 0, TextEdit::Left}},
        {rwbrowser::kToolkitDelete, false, false, {46, 127, TextEdit::Delete}},
        {rwbrowser::kToolkitNumpadEnter, false, false, {13, 13, TextEdit::Enter}},
        {rwbrowser::kToolkitShift, true, false, {16, 0, std::nullopt}},
        {rwbrowser::kToolkitF1 + 11, false, false, {123, 0, std::nullopt}},
        {'A', false, false, {65, 'a', std::nullopt}},
        {'A', true, false, {65, 'A', std::nullopt}},
        {'V', false, true, {86, 'v', TextEdit::Paste}},
        {'B', false, true, {66, 'b', std::nullopt}},
        {'7', false, false, {55, '7', std::nullopt}},
        {';', false, false, {186, ';', std::nullopt}},
        {' ', false, false, {32, ' ', std::nullopt}},
        {400, false, false, {}},
        {0, false, false, {}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(rwbrowser::PlayerKeyFor(c.toolkit, c.shift, c.control) == c.expected) << c.toolkit;
}

// A key goes down to the player and then edits the focused field when it is an editing
// key, handing the clipboard both ways; typed text goes as it is; an unknown key goes
// nowhere.
using ShellPlayerViewKeys = ViewFixture;

TEST_F(ShellPlayerViewKeys, KeysAndTypedTextReachThePlayer)
{
    std::string clipboard = "pasted";
    view.OnKeyDown(rwbrowser::PlayerKeyFor('V', false, true), clipboard);
    view.OnKeyDown(rwbrowser::PlayerKeyFor('C', false, true), clipboard);
    view.OnKeyUp(rwbrowser::PlayerKeyFor('C', false, true));
    view.OnTextTyped("\xC3\xA4");
    view.OnTextTyped("");
    view.OnKeyDown(rwbrowser::PlayerKeyFor(999, false, false), clipboard);
    EXPECT_EQ(clipboard, "copied");
    EXPECT_EQ(player.calls, (std::vector<std::string>{"KeyDown 86 118", "EditText 10 pasted", "KeyDown 67 99",
                                                      "EditText 8 pasted", "KeyUp 67 99", "TypeText \xC3\xA4"}));
}
