// Frames per second of the player drawing the corpus's shape-heavy movies at 550 x 400,
// beside cairo alone painting the same frame's drawing operations (recorded once), which
// is the floor the player's own work adds to; and the first frames of every real-world movie.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <filesystem>
#include <string>

#include "BenchSets.h"
#include "Player.h"

namespace {

constexpr int kWidth = 550;
constexpr int kHeight = 400;

const char* const kMovies[] = {
    "authored-samples/graphics/graphics.swf",
    "authored-samples/morphshape/morphshape.swf",
    "authored-samples/morphshape_holes/morphshape_holes.swf",
    "authored-samples/nested_masks/nested_masks.swf",
    "authored-samples/subsprite_anim/subsprite_anim.swf",
    "player-tests/visual/simple_shapes/masks/test.swf",
    "player-tests/visual/simple_shapes/gradients/gradients/test.swf",
    "player-tests/visual/filters/bevel/test.swf",
};

// The movie of the benchmark's argument loaded into the player; false (the run marked as
// skipped) when the corpus lacks it.
bool LoadMovie(benchmark::State& state, rwplayer::CPlayer& player)
{
    const std::string path = std::string(RW_CORPUS_DIR) + "/" + kMovies[state.range(0)];
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("corpus movie missing");
        return false;
    }
    player.PutMovie(path);
    state.SetLabel(kMovies[state.range(0)]);
    return true;
}

void CountFrames(benchmark::State& state)
{
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The player plays on frame by frame and draws every frame.
void BM_PlayerFrames(benchmark::State& state)
{
    rwplayer::CPlayer player;
    if (!LoadMovie(state, player))
        return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        player.Render(cr, kWidth, kHeight);
        cairo_surface_flush(surface);
        player.AdvanceTime(player.FrameInterval());
    }
    CountFrames(state);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Cairo alone: the first frame's fills and strokes recorded once, then replayed.
void BM_CairoReplaysFrame(benchmark::State& state)
{
    rwplayer::CPlayer player;
    if (!LoadMovie(state, player))
        return;
    cairo_rectangle_t extents = {0, 0, kWidth, kHeight};
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    cairo_t* rc = cairo_create(recording);
    player.Render(rc, kWidth, kHeight);
    cairo_destroy(rc);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        cairo_set_source_surface(cr, recording, 0, 0);
        cairo_paint(cr);
        cairo_surface_flush(surface);
    }
    CountFrames(state);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_surface_destroy(recording);
}

// The real-world set: the first frames of every movie played and drawn (the movie is
// loaded outside the timing), beside cairo replaying each drawn frame's operations.
constexpr int kMediaFrames = 20;

void MediaFrames(benchmark::State& state, bool cairoAlone)
{
    const std::vector<std::string> movies = rwtest::MediaCorpusMovies();
    if (benchsets::SkipWhenEmpty(state, benchsets::Set::Media, movies.empty()))
        return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_rectangle_t extents = {0, 0, kWidth, kHeight};
    int64_t frames = 0;
    for (auto _ : state) {
        for (const std::string& path : movies) {
            state.PauseTiming();
            rwplayer::CPlayer player;
            player.PutMovie(path);
            state.ResumeTiming();
            for (int f = 0; f < kMediaFrames; ++f, ++frames) {
                if (!cairoAlone) {
                    player.Render(cr, kWidth, kHeight);
                    cairo_surface_flush(surface);
                    player.AdvanceTime(player.FrameInterval());
                    continue;
                }
                state.PauseTiming();
                cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
                cairo_t* rc = cairo_create(recording);
                player.Render(rc, kWidth, kHeight);
                player.AdvanceTime(player.FrameInterval());
                cairo_destroy(rc);
                state.ResumeTiming();
                cairo_set_source_surface(cr, recording, 0, 0);
                cairo_paint(cr);
                cairo_surface_flush(surface);
                cairo_surface_destroy(recording);
            }
        }
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void BM_PlayerFrames_Media(benchmark::State& state) { MediaFrames(state, false); }
void BM_CairoReplaysFrames_Media(benchmark::State& state) { MediaFrames(state, true); }

}  // namespace

BENCHMARK(BM_PlayerFrames_Media)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CairoReplaysFrames_Media)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlayerFrames)->DenseRange(0, static_cast<int>(std::size(kMovies)) - 1);
BENCHMARK(BM_CairoReplaysFrame)->DenseRange(0, static_cast<int>(std::size(kMovies)) - 1);
BENCHMARK_MAIN();
