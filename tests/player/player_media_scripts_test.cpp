// The ActionScript 1/2 movies of the real-world set (CORPUS_MEDIA): with their scripts run,
// the movies listed in media_last_frame_list.txt leave their preloaders and reach their last
// frame (the list only grows; every movie's furthest frame is printed), and the first frames
// of every one draw. A movie that stops and waits is clicked over a grid of its stage, as a
// viewer looks for its "play" or "continue" button. Skips when the set is absent.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "CorpusWalk.h"
#include "Player.h"

namespace {

// Frames a movie may take beyond its own count (a preloader's waiting, a stop and go, pauses
// timed by getTimer): a fixed part and a part of its length.
constexpr int kSpareFrames = 600;
constexpr int kSpareFramesPerFrame = 4;   // one spare for every 4 frames
// A root stopped this many frames waits for the viewer; it is clicked a few times at most.
constexpr int kWaitBeforeClicking = 24;
constexpr int kMaxClickRounds = 40;
constexpr int kClickStep = 8;   // pixels between the points clicked
constexpr int kDrawnFrames = 300;
constexpr int kDrawEvery = 10;
constexpr int kWidth = 160;
constexpr int kHeight = 120;

bool IsActionScript12Movie(const std::string& path)
{
    return rwtest::CollectAbcBlocks(path).empty() && !rwtest::CollectActionBlocks(path).empty();
}

std::set<std::string> ListedMovies() { return rwtest::ReadNameList(RW_MEDIA_LAST_FRAME_LIST); }

// Clicks over the drawn area, row by row from the point after the one that last moved the
// root (a menu that comes back is left by its other buttons in turn), until the root plays
// or shows another frame; true when it did.
bool ClickUntilTheRootMoves(rwplayer::CPlayer& player, cairo_t* cr, int& nextPoint)
{
    player.Render(cr, kWidth, kHeight);
    const int frame = player.CurrentFrame();
    constexpr int kColumns = kWidth / kClickStep, kPoints = kColumns * (kHeight / kClickStep);
    for (int i = 0; i < kPoints; ++i) {
        const int point = (nextPoint + i) % kPoints;
        player.MouseMove(point % kColumns * kClickStep + kClickStep / 2, point / kColumns * kClickStep + kClickStep / 2);
        player.MouseDown();
        player.MouseUp();
        if (player.IsPlaying() || player.CurrentFrame() != frame) {
            nextPoint = point + 1;
            return true;
        }
    }
    player.MouseMove(-1, -1);
    return false;
}

}  // namespace

TEST(PlayerMediaScripts, MoviesLeaveTheirPreloadersAndReachTheirLastFrame)
{
    const std::vector<std::string> movies = rwtest::MediaCorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "CORPUS_MEDIA not set";
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    const std::set<std::string> listed = ListedMovies();
    int tried = 0, reached = 0;
    for (const std::string& path : movies) {
        if (!IsActionScript12Movie(path))
            continue;
        SCOPED_TRACE(path);
        rwplayer::CPlayer player;
        player.PutMovie(path);
        const int total = player.TotalFrames();
        if (total <= 1)
            continue;
        ++tried;
        int furthest = player.FurthestFrame();
        int stopped = 0, clickRounds = 0, shown = player.CurrentFrame(), nextPoint = 0;
        const int frames = total + kSpareFrames + total / kSpareFramesPerFrame;
        for (int frame = 0; frame < frames && furthest < total - 1; ++frame) {
            if (frame < kDrawnFrames && frame % kDrawEvery == 0)
                player.Render(cr, kWidth, kHeight);
            player.AdvanceTime(player.FrameInterval());
            furthest = std::max(furthest, player.FurthestFrame());
            stopped = player.IsPlaying() || player.CurrentFrame() != shown ? 0 : stopped + 1;
            shown = player.CurrentFrame();
            if (stopped == kWaitBeforeClicking && clickRounds < kMaxClickRounds) {
                ++clickRounds;
                ClickUntilTheRootMoves(player, cr, nextPoint);
            }
        }
        reached += furthest == total - 1;
        const std::string name = path.substr(path.rfind('/', path.rfind('/') - 1) + 1);
        std::printf("%-70s %5d of %5d frames, %d rounds of clicks\n", name.c_str(), furthest + 1, total, clickRounds);
        if (listed.count(name)) {
            EXPECT_EQ(furthest, total - 1) << name << " is listed but stops before its last frame";
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    std::printf("%d of %d ActionScript 1/2 movies reach their last frame\n", reached, tried);
}
