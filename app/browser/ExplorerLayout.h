// Where the explorer pane's children go: the folder tree, the one-pixel splitter bar below
// it, the toolbar and the file list; how a drag of the splitter bar is tracked; and the
// tree's share of the height, kept across runs.
#pragma once

#include <string>

#include "LayoutRect.h"

class wxConfigBase;

namespace rwbrowser {

using PaneRect = LayoutRect;

struct ExplorerPlaces {
    PaneRect tree;
    PaneRect splitter;
    PaneRect toolBar;
    PaneRect list;
    bool treeShown = true;
};

// How the pane's height is shared between the folder tree and the rest: the tree's height
// out of the client height it was given in (both 0 until the first layout), and whether
// the tree shows.
struct ExplorerLayout {
    int treeHeight = 0;
    int clientHeight = 0;
    bool showTree = true;
};

// The first share: the tree takes about half of a 200-pixel pane.
ExplorerLayout FirstExplorerLayout(int toolBarHeight);

// The tree's height in a pane of paneHeight pixels: its share of the height below the
// pane's one-pixel top line; 0 when no usable share is kept.
int ExplorerTreeHeight(const ExplorerLayout& layout, int paneHeight);

// The layout of a pane of width x height with a toolbar of toolBarHeight; the tree keeps
// its share of the height and shows as the layout says. No size is negative.
ExplorerPlaces LayOutExplorer(int width, int height, int toolBarHeight, const ExplorerLayout& layout);

// The layout after the splitter bar came to rest with its top at barTop (pane client
// coordinates); the layout's share becomes the new tree's height out of the pane's height.
ExplorerPlaces LayOutAfterDrag(int width, int height, int toolBarHeight, int barTop, int barHeight,
                               ExplorerLayout& layout);

// The layout's values in the pane's section of the settings ("ShellTreeHight",
// "ClientHight", "ShowShellTree"); a missing value keeps the layout's own. Loading is
// false when the section does not exist.
bool LoadExplorerLayout(wxConfigBase& config, const std::string& section, ExplorerLayout& layout);
void SaveExplorerLayout(wxConfigBase& config, const std::string& section, const ExplorerLayout& layout);

// A drag of a horizontal splitter bar, in screen coordinates. The bar can be taken within
// kGrabMargin pixels above or below it; its tracking rectangle follows the pointer up and
// down inside the parent's client area and is frameHeight pixels high.
class CSplitterTrack {
public:
    static constexpr int kGrabMargin = 4;

    CSplitterTrack(int frameHeight) : m_frameHeight(frameHeight > 0 ? frameHeight : 1) {}

    bool InGrabZone(const PaneRect& bar, int x, int y) const;
    // Starts a drag when the point is in the grab zone.
    bool Press(const PaneRect& bar, const PaneRect& parent, int x, int y);
    // The tracking rectangle for the pointer at y (unchanged without a drag).
    const PaneRect& Move(int y);
    // Ends the drag; the bar's new top in the parent's client coordinates, or -1 when no
    // drag ran.
    int Release(int y);

    bool Dragging() const { return m_dragging; }
    const PaneRect& Tracking() const { return m_tracking; }

private:
    int m_frameHeight;
    bool m_dragging = false;
    PaneRect m_bar;
    PaneRect m_parent;
    PaneRect m_tracking;
};

}  // namespace rwbrowser
