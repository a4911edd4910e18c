// Timelines as the player plays them: seeks, looping, nested clips and the timeline part of
// frame scripts.
#include <gtest/gtest.h>

#include "Player.h"
#include "PlayerMovies.h"

using namespace pm;
using fx::operator+;
using rwplayer::CPlayer;

namespace {

// Time passes in steps of exactly one frame interval, so each call to AdvanceTime is due one frame
// and a test can count frames instead of seconds.
void PlayFrames(CPlayer& player, int frames)
{
    for (int i = 0; i < frames; ++i)
        player.AdvanceTime(player.FrameInterval());
}

// The width stands in for the display list: 100 means shape 1 alone, 200 means the wider shape 2
// is there too.
double RootWidth(const CPlayer& player) { return player.TGetPropertyAsNumber("_root", rwplayer::kPropertyWidth); }

// Frame 0 shows shape 1 (100 px wide), frame 1 adds shape 2 (200 px), frame 2 removes it.
Bytes ThreeFrameMovie(const Bytes& extraFrame0 = {})
{
    // Shape sizes are in twips, 20 to a pixel, so 2000 is 100 px. The extra tags come before the
    // first ShowFrame and so belong to frame 0.
    return MovieWith(3, ShapeTag(1, 2000, 1000) + ShapeTag(2, 4000, 1000) + Place(1, 1) + extraFrame0 + ShowFrame() +
                            Place(2, 2) + Label("second") + ShowFrame() + Remove(2) + ShowFrame());
}

}  // namespace

TEST(PlayerTimeline, PlaysOnAndLoopsAtTheMovieRate)
{
    MovieFile movie(ThreeFrameMovie());
    CPlayer player;
    player.PutMovie(movie.path());
    // The movie starts on frame 0, so four steps give 1, 2, back to 0 after the last frame, then 1
    // again.
    const int expected[] = {1, 2, 0, 1};
    for (int frame : expected) {
        PlayFrames(player, 1);
        EXPECT_EQ(player.CurrentFrame(), frame);
    }
    // Frame 2 removed shape 2, so 200 here shows that the second pass placed it again.
    EXPECT_DOUBLE_EQ(RootWidth(player), 200);
}

TEST(PlayerTimeline, SeeksStopAndGoingBackReplaysTheDisplayList)
{
    MovieFile movie(ThreeFrameMovie());
    CPlayer player;
    player.PutMovie(movie.path());
    player.GotoFrame(1);
    EXPECT_EQ(player.CurrentFrame(), 1);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_DOUBLE_EQ(RootWidth(player), 200);
    // The seek left the movie stopped, so three intervals of time must not move it off frame 1.
    PlayFrames(player, 3);
    EXPECT_EQ(player.CurrentFrame(), 1);

    player.GotoFrame(0);
    // Frame 0 has no tag that removes shape 2; the width drops to 100 only if seeking back undoes
    // what frame 1 placed.
    EXPECT_DOUBLE_EQ(RootWidth(player), 100);
    player.GotoFrame(99);   // clamped to the last frame
    EXPECT_EQ(player.CurrentFrame(), 2);
    // The seek from 0 to 2 must also apply the removal in frame 2, or the width would stay 200.
    EXPECT_DOUBLE_EQ(RootWidth(player), 100);
    player.GotoFrame(-5);
    EXPECT_EQ(player.CurrentFrame(), 0);

    player.Play();
    PlayFrames(player, 1);
    EXPECT_EQ(player.CurrentFrame(), 1);
    player.StopPlay();
    PlayFrames(player, 1);
    EXPECT_EQ(player.CurrentFrame(), 1);
}

TEST(PlayerTimeline, FrameScriptsStopPlayAndGoToLabels)
{
    struct Case {
        const char* what;
        Bytes frame0Script;
        int framesPlayed;
        int expectedFrame;
        bool expectedPlaying;
    };
    // More steps are played than the jump needs where the script should hold: after "next frame" a
    // second step would reach frame 2 if the movie still ran.
    const Case cases[] = {
        {"stop in the first frame holds the movie", Actions({quillon::kActionStop}), 3, 0, false},
        {"a go-to-label and stop jumps and holds", GotoLabelAction("second", false), 3, 1, false},
        {"next frame steps and stops", Actions({quillon::kActionNextFrame}), 2, 1, false},
        {"a script without timeline actions plays on", Actions({quillon::kActionToggleQuality}), 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MovieFile movie(ThreeFrameMovie(c.frame0Script));
        CPlayer player;
        player.PutMovie(movie.path());
        PlayFrames(player, c.framesPlayed);
        EXPECT_EQ(player.CurrentFrame(), c.expectedFrame);
        EXPECT_EQ(player.IsPlaying(), c.expectedPlaying);
    }
}

TEST(PlayerTimeline, NamedClipsSeekAndPlayOnTheirOwn)
{
    const Bytes sprite = Sprite(2, 4, Actions({quillon::kActionStop}) + ShowFrame() + ShowFrame() + ShowFrame() +
                                          ShowFrame() + fx::End());
    MovieFile movie(MovieWith(2, sprite + Place(1, 2, "preview_mc") + ShowFrame() + ShowFrame()));
    CPlayer player;
    player.PutMovie(movie.path());
    player.TGotoFrame("_root.preview_mc", 2);
    // Seeks count frames from 0 but the property counts from 1, so seeking to 2 reads back as 3.
    EXPECT_EQ(player.TGetPropertyNum("_root.preview_mc", rwplayer::kPropertyCurrentFrame), 3);
    player.TPlay("_root.preview_mc");
    PlayFrames(player, 1);
    EXPECT_EQ(player.TGetPropertyNum("_root.preview_mc", rwplayer::kPropertyCurrentFrame), 4);
    EXPECT_EQ(player.CurrentFrame(), 1);   // the root plays on its own
    player.TStopPlay("_root.preview_mc");
    // The two-frame root loops to frame 0 in this step, and the stopped clip has to keep its place
    // through that.
    PlayFrames(player, 1);
    EXPECT_EQ(player.TGetPropertyNum("_root.preview_mc", rwplayer::kPropertyCurrentFrame), 4);
}

TEST(PlayerTimeline, HostileTimelinesStayBounded)
{
    // A sprite that places itself twice at every level, and a script that jumps back and forth
    // between two frames for ever.
    const Bytes selfPlacing = Sprite(3, 1, Place(1, 3) + Place(2, 3) + ShowFrame() + fx::End());
    // Unlimited nesting would double the clips at each level, over a million after 20.
    Bytes pingPong = MovieWith(2, selfPlacing + Place(1, 3) + GotoLabelAction("b", true) + Label("a") + ShowFrame() +
                                      GotoLabelAction("a", true) + Label("b") + ShowFrame());
    MovieFile movie(pingPong);
    CPlayer player;
    player.PutMovie(movie.path());
    PlayFrames(player, 3);
    player.GotoFrame(0);
    // Either frame is accepted, since the point is that the calls above return at all.
    EXPECT_LE(player.CurrentFrame(), 1);
}
