// Frames per second of the ActionScript 1/2 movies of the real-world set (CORPUS_MEDIA),
// played with their scripts and drawn at 550 x 400, beside each movie's own frame rate, with
// the time its scripts take shown apart. Nothing runs when the set is absent.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>

#include "CorpusWalk.h"
#include "Player.h"

namespace {

constexpr int kWidth = 550;
constexpr int kHeight = 400;

void BM_ScriptedMovieFrames(benchmark::State& state, const std::string& path)
{
    rwplayer::CPlayer player;
    player.PutMovie(path);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    const double scriptsBefore = player.ScriptSeconds();
    for (auto _ : state) {
        player.AdvanceTime(player.FrameInterval());
        player.Render(cr, kWidth, kHeight);
        cairo_surface_flush(surface);
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["movie_fps"] = 1.0 / player.FrameInterval();
    state.counters["script_ms_per_frame"] = frames > 0 ? (player.ScriptSeconds() - scriptsBefore) * 1000 / frames : 0;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

}  // namespace

int main(int argc, char** argv)
{
    for (const std::string& path : rwtest::MediaCorpusMovies()) {
        if (!rwtest::CollectAbcBlocks(path).empty() || rwtest::CollectActionBlocks(path).empty())
            continue;   // only movies with ActionScript 1/2 and no ActionScript 3
        const std::string name = "BM_ScriptedMovieFrames/" + path.substr(path.rfind('/', path.rfind('/') - 1) + 1);
        benchmark::RegisterBenchmark(name.c_str(), BM_ScriptedMovieFrames, path)->Iterations(300);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
