// The explorer pane's layout around its splitter bar, the bar's drag tracking, and the
// tree's share of the height as it is kept in the settings.
#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/sstream.h>

#include "ExplorerLayout.h"

namespace {

using rwbrowser::CSplitterTrack;
using rwbrowser::ExplorerLayout;
using rwbrowser::ExplorerPlaces;
using rwbrowser::FirstExplorerLayout;
using rwbrowser::LayOutAfterDrag;
using rwbrowser::LayOutExplorer;
using rwbrowser::PaneRect;

constexpr int kToolBar = 25;

TEST(ShellExplorerLayout, TreeKeepsItsStoredShareOfThePaneHeight)
{
    struct Case {
        ExplorerLayout stored;
        int paneHeight;
        int treeHeight;
    };
    const Case cases[] = {
        {{100, 400, true}, 801, 200},   // a quarter of the 800 pixels below the top line
        {{100, 400, true}, 401, 100},
        {{1, 3, true}, 100, 33},        // truncated
        {{0, 400, true}, 801, 0},       // nothing usable stored
        {{100, 0, true}, 801, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored.treeHeight) + "/" + std::to_string(c.stored.clientHeight) + " of " +
                     std::to_string(c.paneHeight));
        EXPECT_EQ(rwbrowser::ExplorerTreeHeight(c.stored, c.paneHeight), c.treeHeight);
        // The splitter bar sits right below the tree.
        EXPECT_EQ(LayOutExplorer(200, c.paneHeight, kToolBar, c.stored).splitter.y, c.treeHeight);
    }
}

TEST(ShellExplorerLayout, SavedValuesComeBackAndMissingOnesKeepTheDefaults)
{
    const std::string section = "Workspace/Panes/Pane-7";
    wxStringInputStream empty(wxString{});
    wxFileConfig config(empty);
    ExplorerLayout loaded{11, 22, true};
    // No section yet: nothing is read.
    EXPECT_FALSE(rwbrowser::LoadExplorerLayout(config, section, loaded));
    EXPECT_EQ(loaded.treeHeight, 11);

    rwbrowser::SaveExplorerLayout(config, section, {150, 600, false});
    ASSERT_TRUE(rwbrowser::LoadExplorerLayout(config, section, loaded));
    EXPECT_EQ(loaded.treeHeight, 150);
    EXPECT_EQ(loaded.clientHeight, 600);
    EXPECT_FALSE(loaded.showTree);
    long stored = 0;
    EXPECT_TRUE(config.Read("/" + section + "/ShellTreeHight", &stored));
    EXPECT_EQ(stored, 150);

    // A section holding one value changes that one only.
    wxStringInputStream partial("[Workspace/Panes/Pane-8]\nClientHight=300\n");
    wxFileConfig other(partial);
    ExplorerLayout kept{40, 200, true};
    ASSERT_TRUE(rwbrowser::LoadExplorerLayout(other, "Workspace/Panes/Pane-8", kept));
    EXPECT_EQ(kept.treeHeight, 40);
    EXPECT_EQ(kept.clientHeight, 300);
    EXPECT_TRUE(kept.showTree);
}

TEST(BrowserExplorerLayout, TheTreeKeepsItsShareOfTheHeightAndTheListFillsTheRest)
{
    const ExplorerLayout first = FirstExplorerLayout(kToolBar);
    EXPECT_EQ(first.treeHeight, 87);
    EXPECT_EQ(first.clientHeight, 200);
    EXPECT_TRUE(first.showTree);

    ExplorerPlaces shown = LayOutExplorer(200, 401, kToolBar, first);
    EXPECT_EQ(shown.tree, (PaneRect{1, 1, 198, 172}));
    EXPECT_EQ(shown.splitter, (PaneRect{0, 174, 200, 1}));
    EXPECT_EQ(shown.toolBar, (PaneRect{0, 175, 200, kToolBar}));
    EXPECT_EQ(shown.list, (PaneRect{1, 201, 198, 200}));

    ExplorerLayout withoutTree = first;
    withoutTree.showTree = false;
    ExplorerPlaces hidden = LayOutExplorer(200, 401, kToolBar, withoutTree);
    EXPECT_FALSE(hidden.treeShown);
    EXPECT_EQ(hidden.toolBar, (PaneRect{0, 0, 200, kToolBar}));
    EXPECT_EQ(hidden.list, (PaneRect{1, 26, 198, 375}));

    // A pane too small for its parts, or without a share yet, gets empty places, never
    // negative sizes.
    for (const ExplorerPlaces& tiny :
         {LayOutExplorer(1, 10, kToolBar, first), LayOutExplorer(200, 401, kToolBar, ExplorerLayout{})}) {
        for (const PaneRect& place : {tiny.tree, tiny.splitter, tiny.toolBar, tiny.list}) {
            EXPECT_GE(place.width, 0);
            EXPECT_GE(place.height, 0);
        }
    }
}

TEST(BrowserExplorerLayout, ADraggedSplitterSetsTheTreesShareForLaterResizes)
{
    ExplorerLayout share = FirstExplorerLayout(kToolBar);
    ExplorerPlaces dragged = LayOutAfterDrag(200, 401, kToolBar, 100, 1, share);
    EXPECT_EQ(dragged.tree, (PaneRect{1, 1, 198, 98}));
    EXPECT_EQ(dragged.splitter, (PaneRect{0, 100, 200, 1}));
    EXPECT_EQ(dragged.toolBar, (PaneRect{0, 101, 200, kToolBar}));
    EXPECT_EQ(dragged.list, (PaneRect{1, 127, 198, 273}));
    EXPECT_EQ(share.treeHeight, 98);
    EXPECT_EQ(share.clientHeight, 401);

    // Twice the height: the tree keeps its part of it.
    EXPECT_EQ(LayOutExplorer(200, 802, kToolBar, share).splitter.y, 195);

    // The bar dragged to the very top leaves no tree, and no share to keep.
    LayOutAfterDrag(200, 401, kToolBar, 0, 1, share);
    EXPECT_EQ(share.treeHeight, 0);
}

TEST(BrowserSplitterBar, ADragStartsNearTheBarAndItsTrackingStaysInsideTheParent)
{
    const PaneRect bar{0, 300, 200, 1};
    const PaneRect parent{0, 100, 200, 400};
    const CSplitterTrack zone(4);
    struct Case {
        int y;
        bool grabs;
    };
    for (Case c : {Case{296, true}, Case{295, false}, Case{304, true}, Case{305, false}, Case{300, true}})
        EXPECT_EQ(zone.InGrabZone(bar, 10, c.y), c.grabs) << c.y;
    EXPECT_FALSE(zone.InGrabZone(bar, 200, 300)) << "beside the bar";

    CSplitterTrack track(4);
    EXPECT_FALSE(track.Press(bar, parent, 10, 290));
    EXPECT_EQ(track.Release(290), -1) << "no drag, no move";

    ASSERT_TRUE(track.Press(bar, parent, 10, 300));
    EXPECT_EQ(track.Tracking(), (PaneRect{0, 300, 200, 4}));
    EXPECT_EQ(track.Move(20).y, 100) << "stops at the parent's top";
    EXPECT_EQ(track.Move(900).y, 496) << "stops at the parent's bottom less the frame height";
    EXPECT_EQ(track.Release(900), 396);
    EXPECT_FALSE(track.Dragging());

    // A drag that ends where it began still completes (and is reported by the bar).
    ASSERT_TRUE(track.Press(bar, parent, 10, 300));
    EXPECT_EQ(track.Release(300), 200);
}

}  // namespace
