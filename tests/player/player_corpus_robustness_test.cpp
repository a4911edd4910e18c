// Every corpus movie, hostile ones included, loads, plays 100 frames while being drawn,
// and is sought back and forth, without a sanitizer report; a hang ends in the test runner's time-out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "CorpusWalk.h"
#include "RenderCompare.h"

namespace {

constexpr int kFramesPlayed = 100;
// Drawn small and now and then: the point is every drawing path, not the pixels.
constexpr int kWidth = 110;
constexpr int kHeight = 80;
constexpr int kDrawEvery = 10;

}  // namespace

TEST(PlayerCorpusRobustness, EveryMoviePlaysSeeksAndDraws)
{
    const std::vector<std::string> movies = rwtest::CorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "corpus not present";
    pr::Surface surface = pr::MakeSurface(kWidth, kHeight);
    cairo_t* cr = cairo_create(surface.get());
    size_t loaded = 0;
    for (const std::string& path : movies) {
        SCOPED_TRACE(path);
        rwplayer::CPlayer player;
        player.PutMovie(path);
        loaded += player.HasMovie() ? 1 : 0;
        for (int frame = 0; frame < kFramesPlayed; ++frame) {
            if (frame % kDrawEvery == 0)
                player.Render(cr, kWidth, kHeight);
            player.AdvanceTime(player.FrameInterval());
        }
        const int total = player.TotalFrames();
        for (int target : {total - 1, 0, total / 2, 1, total + 5}) {
            player.GotoFrame(target);
            player.Render(cr, kWidth, kHeight);
        }
    }
    cairo_destroy(cr);
    // All but the two files that are not movies and the eleven LZMA-compressed ones, which
    // the movie reader does not open yet.
    EXPECT_GE(loaded + 13, movies.size());
    std::printf("%zu of %zu movies loaded\n", loaded, movies.size());
}
