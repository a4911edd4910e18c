// Filling the resource tree of a movie with 10,000 nodes.
#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/treectrl.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "BrowserHost.h"
#include "CheckTree.h"
#include "ResourceTreeModel.h"
#include "ResourceTreePane.h"
#include "SWFMovieData.h"

namespace {

// A movie of shapes and of sprites with frames, count nodes below the folders in all:
// every tenth character is a sprite of nine frames.
std::unique_ptr<SWFMovieData::CMovie> MakeMovie(int nodes)
{
    auto movie = std::make_unique<SWFMovieData::CMovie>();
    // The property object has to exist before the loop, which adds the symbols through it.
    movie->property = new SWFMovieData::CMovieProperty();
    int made = 0;
    // The id counts characters while made counts tree nodes. Ten characters give 19 nodes: nine
    // shapes and a sprite worth ten. For 10,000 nodes that is 526 such rounds (9,994 nodes) and
    // six more shapes, so the last id is 5,266.
    for (int id = 1; made < nodes; ++id) {
        SWFMovieData::CSymbol* symbol = nullptr;
        // A sprite is made only if all ten of its nodes still fit, so made ends exactly at nodes.
        // With 15 nodes, id 10 comes when 9 are made and 6 are missing, and becomes a shape.
        if (id % 10 == 0 && nodes - made >= 10) {
            auto* sprite = new SWFMovieData::CMovieClip();
            sprite->spriteFlag = 1;
            auto* layer = new SWFMovieData::LayerRecord();
            layer->lastFrame = 9;
            sprite->layers.push_back(layer);
            for (int frame = 0; frame < 9; ++frame)
                sprite->frames.push_back(new SWFMovieData::CFrameTagContext());
            symbol = sprite;
            // One node for the sprite and nine for its frames.
            made += 10;
        } else {
            symbol = new SWFMovieData::CShape();
            made += 1;
        }
        symbol->characterId = id;
        movie->property->AddSymbol(symbol);
    }
    // The main timeline goes into the scenes, not among the symbols, and is not part of the count
    // in made.
    auto* mainTimeline = new SWFMovieData::CMovieClip();
    mainTimeline->frames.push_back(new SWFMovieData::CFrameTagContext());
    movie->scenes.push_back(mainTimeline);
    return movie;
}

int CountNodes(const ResourceTreeItem::CTreeItem& node)
{
    // Starts at one for the node itself, so a leaf gives 1 and the total for a tree includes its
    // root.
    int count = 1;
    for (const auto& child : node.GetChildren())
        count += CountNodes(*child);
    return count;
}

void BM_TreeModelFill(benchmark::State& state)
{
    auto movie = MakeMovie(static_cast<int>(state.range(0)));
    int nodes = 0;
    for (auto _ : state) {
        // The model lives for one iteration, so each pass fills an empty tree and its destruction
        // is timed as well.
        rwbrowser::CResourceTreeModel model;
        model.InsertRootItem("movie.swf");
        model.InsertFolders();
        model.FillTree(movie.get());
        nodes = CountNodes(*model.Root());
        benchmark::DoNotOptimize(model.Root());
    }
    state.counters["nodes"] = nodes;
    state.SetItemsProcessed(state.iterations() * nodes);
}
BENCHMARK(BM_TreeModelFill)->Arg(10000)->Unit(benchmark::kMillisecond);

// Stands in for the program around the pane. Its answers do nothing, so opening the root starts no
// parse and the benchmark can hand over its ready movie itself.
struct QuietHost : rwbrowser::IBrowserHost {
    void OnParseMovie() override {}
    void OnResourceSelected(ResourceTreeItem::CTreeItem*) override {}
    bool QueryOpenMovie(bool, bool) override { return false; }
    void PostRefusedOpen() override {}
    void OpenMovie(const std::string&) override {}
    std::string GetOpenMoviePath() const override { return {}; }
};

// The pane as the program fills it after a parse: root and folders first, then the tree
// once the root was opened (which starts the parse).
void BM_TreePaneFill(benchmark::State& state)
{
    auto movie = MakeMovie(static_cast<int>(state.range(0)));
    QuietHost host;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(400, 600));
    auto* pane = new rwbrowser::CResourceView(frame, wxID_ANY, host, false);
    frame->Show();
    for (auto _ : state) {
        // Clears what the previous iteration left, so the tree does not grow from pass to pass;
        // from the second pass on this clearing is part of the time.
        pane->DeleteItemData();
        pane->InsertRootItem("movie.swf");
        pane->InsertFolders();
        pane->ExpandRoot();
        pane->FillTree(movie.get());
        // Events queued by the fill are handled inside the iteration, so their cost is counted and
        // they do not pile up.
        wxTheApp->ProcessPendingEvents();
    }
    // The count has to be read before the frame is destroyed, since the pane is its child.
    state.counters["items"] = static_cast<double>(pane->Tree().GetCount());
    // Destroying a top-level window is deferred by wxWidgets, hence the further round of pending
    // events while host and movie still exist.
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}

// The floor: a bare tree control taking the same number of items under one parent per
// hundred, frozen while it fills.
void BM_BareTreeCtrlAppend(benchmark::State& state)
{
    const int items = static_cast<int>(state.range(0));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(400, 600));
    auto* tree = new wxTreeCtrl(frame, wxID_ANY);
    frame->Show();
    for (auto _ : state) {
        tree->DeleteAllItems();
        tree->Freeze();
        wxTreeItemId root = tree->AddRoot("movie.swf");
        wxTreeItemId parent = root;
        for (int i = 0; i < items; ++i) {
            // A new parent starts at 0, 100, 200 and so on: 10,000 items make 100 folders, the
            // first holding Shape 1 to Shape 100.
            if (i % 100 == 0)
                parent = tree->AppendItem(root, wxString::Format("folder %d", i / 100));
            tree->AppendItem(parent, wxString::Format("Shape %d", i + 1));
        }
        tree->Thaw();
        wxTheApp->ProcessPendingEvents();
    }
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}

}  // namespace

int main(int argc, char** argv)
{
    // The benchmark library takes its own flags out of argc and argv first, so wxWidgets is
    // started with what remains.
    benchmark::Initialize(&argc, argv);
    // The tree control needs a display; without one only the model is measured.
    bool withDisplay = false;
    if (std::getenv("DISPLAY") != nullptr) {
        // The application object must be set before wxEntryStart, which then uses it.
        wxApp::SetInstance(new wxApp());
        withDisplay = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }
    if (withDisplay) {
        // These two are registered at run time because it is known only now whether a display can
        // be used. Registration has to come before the benchmarks are run.
        benchmark::RegisterBenchmark("BM_TreePaneFill", BM_TreePaneFill)->Arg(10000)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_BareTreeCtrlAppend", BM_BareTreeCtrlAppend)
            ->Arg(10000)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (withDisplay) {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
    return 0;
}
