// The ActionScript 1/2 movies of the real-world set (CORPUS_MEDIA): with their scripts run,
// the movies listed in media_last_frame_list.txt leave their preloaders and reach their last
// frame (the list only grows; every movie's furthest frame is printed), and the first frames
// of every one draw. Skips when the set is absent.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "CorpusWalk.h"
#include "Player.h"

namespace {

// Frames a movie may take beyond its own count (a preloader's waiting, a stop and go).
constexpr int kSpareFrames = 600;
constexpr int kDrawnFrames = 300;
constexpr int kDrawEvery = 10;
constexpr int kWidth = 160;
constexpr int kHeight = 120;

bool IsActionScript12Movie(const std::string& path)
{
    return rwtest::CollectAbcBlocks(path).empty() && !rwtest::CollectActionBlocks(path).empty();
}

std::set<std::string> ListedMovies() { return rwtest::ReadNameList(RW_MEDIA_LAST_FRAME_LIST); }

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
        int furthest = player.CurrentFrame();
        for (int frame = 0; frame < total + kSpareFrames && furthest < total - 1; ++frame) {
            if (frame < kDrawnFrames && frame % kDrawEvery == 0)
                player.Render(cr, kWidth, kHeight);
            player.AdvanceTime(player.FrameInterval());
            furthest = std::max(furthest, player.CurrentFrame());
        }
        reached += furthest == total - 1;
        const std::string name = path.substr(path.rfind('/', path.rfind('/') - 1) + 1);
        std::printf("%-70s %5d of %5d frames\n", name.c_str(), furthest + 1, total);
        if (listed.count(name))
            EXPECT_EQ(furthest, total - 1) << name << " is listed but stops before its last frame";
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    std::printf("%d of %d ActionScript 1/2 movies reach their last frame\n", reached, tried);
}
