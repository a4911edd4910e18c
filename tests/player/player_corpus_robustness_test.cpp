// Every corpus movie, hostile ones included, loads, plays 100 frames while being drawn,
// and is sought back and forth, without a sanitizer report or a hang.
#include <gtest/gtest.h>

#include <chrono>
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
// A movie that takes longer than this under the sanitizers hangs in all but name.
constexpr auto kMovieTimeLimit = std::chrono::seconds(20);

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
        const auto start = std::chrono::steady_clock::now();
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
        EXPECT_LT(std::chrono::steady_clock::now() - start, kMovieTimeLimit);
    }
    cairo_destroy(cr);
    // All but the two files that are not movies and the eleven LZMA-compressed ones, which
    // the movie reader does not open yet.
    EXPECT_GE(loaded + 13, movies.size());
    std::printf("%zu of %zu movies loaded\n", loaded, movies.size());
}
