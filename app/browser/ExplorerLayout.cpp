#include "ExplorerLayout.h"

#include <algorithm>

namespace rwbrowser {

namespace {

PaneRect Place(int x, int y, int width, int height)
{
    return {x, y, std::max(width, 0), std::max(height, 0)};
}

}  // namespace

TreeShare FirstTreeShare(int toolBarHeight)
{
    return {(199 - toolBarHeight) / 2, 200};
}

ExplorerPlaces LayOutExplorer(int width, int height, int toolBarHeight, const TreeShare& share, bool showTree)
{
    ExplorerPlaces places;
    const int available = height - 1;
    int tree = 0;
    int splitter = 0;
    if (showTree) {
        if (share.treeHeight >= 1 && share.clientHeight >= 1)
            tree = static_cast<int>(static_cast<long long>(share.treeHeight) * available / share.clientHeight);
        tree = std::max(tree, 0);
        splitter = 1;
        places.tree = Place(1, 1, width - 2, tree - 2);
        places.splitter = Place(0, tree, width, 1);
    }
    places.treeShown = showTree;
    places.toolBar = Place(0, tree + splitter, width, toolBarHeight);
    places.list = Place(1, tree + splitter + toolBarHeight + 1, width - 2, available - tree - splitter - toolBarHeight);
    return places;
}

ExplorerPlaces LayOutAfterDrag(int width, int height, int toolBarHeight, int barTop, int barHeight, TreeShare& share)
{
    ExplorerPlaces places;
    const int y = std::max(barTop, 0);
    places.tree = Place(1, 1, width - 2, y - 2);
    places.splitter = Place(0, y, width, barHeight);
    places.toolBar = Place(0, y + barHeight, width, toolBarHeight);
    places.list = Place(1, places.toolBar.Bottom() + 1, width - 2, height - y - barHeight - toolBarHeight - 2);
    share.treeHeight = places.tree.width > 0 && places.tree.height > 0 ? places.tree.height : 0;
    share.clientHeight = width > 0 && height > 0 ? height : 0;
    return places;
}

bool CSplitterTrack::InGrabZone(const PaneRect& bar, int x, int y) const
{
    return x >= bar.x && x < bar.x + bar.width && y >= bar.y - kGrabMargin && y < bar.Bottom() + kGrabMargin;
}

bool CSplitterTrack::Press(const PaneRect& bar, const PaneRect& parent, int x, int y)
{
    if (!InGrabZone(bar, x, y))
        return false;
    m_dragging = true;
    m_bar = bar;
    m_parent = parent;
    Move(y);
    return true;
}

const PaneRect& CSplitterTrack::Move(int y)
{
    if (m_dragging) {
        const int lowest = std::max(m_parent.y, m_parent.Bottom() - m_frameHeight);
        m_tracking = {m_bar.x, std::clamp(y, m_parent.y, lowest), m_bar.width, m_frameHeight};
    }
    return m_tracking;
}

int CSplitterTrack::Release(int y)
{
    if (!m_dragging)
        return -1;
    Move(y);
    m_dragging = false;
    return m_tracking.y - m_parent.y;
}

}  // namespace rwbrowser
