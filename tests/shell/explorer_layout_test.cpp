// The explorer pane's layout around its splitter bar, and the bar's drag tracking.
#include <gtest/gtest.h>

#include "ExplorerLayout.h"

namespace {

using rwbrowser::CSplitterTrack;
using rwbrowser::ExplorerPlaces;
using rwbrowser::FirstTreeShare;
using rwbrowser::LayOutAfterDrag;
using rwbrowser::LayOutExplorer;
using rwbrowser::PaneRect;
using rwbrowser::TreeShare;

constexpr int kToolBar = 25;

TEST(BrowserExplorerLayout, TheTreeKeepsItsShareOfTheHeightAndTheListFillsTheRest)
{
    const TreeShare first = FirstTreeShare(kToolBar);
    EXPECT_EQ(first.treeHeight, 87);
    EXPECT_EQ(first.clientHeight, 200);

    ExplorerPlaces shown = LayOutExplorer(200, 401, kToolBar, first, true);
    EXPECT_EQ(shown.tree, (PaneRect{1, 1, 198, 172}));
    EXPECT_EQ(shown.splitter, (PaneRect{0, 174, 200, 1}));
    EXPECT_EQ(shown.toolBar, (PaneRect{0, 175, 200, kToolBar}));
    EXPECT_EQ(shown.list, (PaneRect{1, 201, 198, 200}));

    ExplorerPlaces hidden = LayOutExplorer(200, 401, kToolBar, first, false);
    EXPECT_FALSE(hidden.treeShown);
    EXPECT_EQ(hidden.toolBar, (PaneRect{0, 0, 200, kToolBar}));
    EXPECT_EQ(hidden.list, (PaneRect{1, 26, 198, 375}));

    // A pane too small for its parts, or without a share yet, gets empty places, never
    // negative sizes.
    for (const ExplorerPlaces& tiny :
         {LayOutExplorer(1, 10, kToolBar, first, true), LayOutExplorer(200, 401, kToolBar, TreeShare{}, true)}) {
        for (const PaneRect& place : {tiny.tree, tiny.splitter, tiny.toolBar, tiny.list}) {
            EXPECT_GE(place.width, 0);
            EXPECT_GE(place.height, 0);
        }
    }
}

TEST(BrowserExplorerLayout, ADraggedSplitterSetsTheTreesShareForLaterResizes)
{
    TreeShare share = FirstTreeShare(kToolBar);
    ExplorerPlaces dragged = LayOutAfterDrag(200, 401, kToolBar, 100, 1, share);
    EXPECT_EQ(dragged.tree, (PaneRect{1, 1, 198, 98}));
    EXPECT_EQ(dragged.splitter, (PaneRect{0, 100, 200, 1}));
    EXPECT_EQ(dragged.toolBar, (PaneRect{0, 101, 200, kToolBar}));
    EXPECT_EQ(dragged.list, (PaneRect{1, 127, 198, 273}));
    EXPECT_EQ(share.treeHeight, 98);
    EXPECT_EQ(share.clientHeight, 401);

    // Twice the height: the tree keeps its part of it.
    EXPECT_EQ(LayOutExplorer(200, 802, kToolBar, share, true).splitter.y, 195);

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
