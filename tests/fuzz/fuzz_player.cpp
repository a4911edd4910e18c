// The player over arbitrary movie bytes: the movie is read from memory, its first frames
// are entered with their scripts and clip events (enterFrame, mouse, keys and focus,
// timers) and drawn into a small picture, and a seek back replays them.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "CharacterCache.h"
#include "ClipInstance.h"
#include "MovieDefinition.h"
#include "ScriptRunner.h"
#include "StageRenderer.h"

namespace {

constexpr int kFrames = 4;
constexpr int kWidth = 64;
constexpr int kHeight = 48;

void Draw(cairo_t* cr, rwplayer::CharacterCache& cache, const rwplayer::MovieDefinition& movie,
          const rwplayer::ClipInstance& root)
{
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, 0.05, 0.05);
    rwplayer::StageRenderer renderer(cr, cache, movie, 0.05);
    // A held pointer in the middle: buttons under it are hit-tested and show their down state.
    renderer.SetPointer(rwplayer::PointerState{kWidth / 2.0, kHeight / 2.0, true});
    renderer.DrawList(root.DisplayList(), matrix, rwplayer::ColorXform(), 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that any read past the bytes given is reported.
    std::vector<uint8_t> image(data, data + size);
    auto movie = std::make_shared<rwplayer::MovieDefinition>();
    if (!movie->LoadImage(image.data(), image.size()))
        return 0;
    rwplayer::WorkBudget budget;
    budget.StartCall();
    // A small budget of actions per call keeps a script that loops for ever quick.
    rwplayer::avm1::MachineLimits limits;
    limits.actionsPerRun = 20000;
    limits.maxObjects = 20000;
    rwplayer::ScriptRunner scripts(*movie, limits);   // outlives the clips, whose objects it holds
    budget.scripts = &scripts;
    auto timeline = std::shared_ptr<const rwplayer::Timeline>(movie, &movie->root);
    rwplayer::ClipInstance root(*movie, timeline, 0, budget);
    scripts.SetRoot(&root);
    root.Start();
    scripts.RunQueued();
    rwplayer::CharacterCache cache(*movie);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    for (int frame = 0; frame < kFrames; ++frame) {
        Draw(cr, cache, *movie, root);
        budget.StartCall();
        scripts.StartCall();
        root.Tick();
        scripts.RunQueued();
        scripts.QueueEventForAll(frame % 2 ? rwplayer::kClipEventMouseUp : rwplayer::kClipEventMouseDown,
                                 frame % 2 ? "onMouseUp" : "onMouseDown");
        // The pointer moves (a dragged clip follows) and presses the last clip that
        // answers it, as the player's pointer does.
        scripts.SetPointer(frame * 400.0, frame * 300.0);
        rwplayer::ClipInstance* under = nullptr;
        root.ForEachClip([&](rwplayer::ClipInstance& clip) {
            if (scripts.AnswersPointer(clip))
                under = &clip;
        });
        scripts.PointerMoved(under);
        if (frame % 2)
            scripts.PointerReleased(under);
        else
            scripts.PointerPressed(under);
        // A key goes down and up, Tab moves the focus along the tab order, and a press may
        // give it to a text field.
        scripts.KeyChanged(frame % 2 ? 9 : 65, frame % 2 ? 9 : 'a', true);
        scripts.MoveFocusByTab(frame == 3);
        scripts.FocusTextAtPointer();
        scripts.KeyChanged(frame % 2 ? 9 : 65, 0, false);
        scripts.PassTime(0.1);
        scripts.RunDueTimers();
        scripts.RunQueued();
        scripts.CollectGarbage();
    }
    budget.StartCall();
    scripts.StartCall();
    root.GotoFrame(0);
    scripts.RunQueued();
    Draw(cr, cache, *movie, root);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return 0;
}
