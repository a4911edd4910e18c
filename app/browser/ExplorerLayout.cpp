/*
 * Computes the rectangles of the explorer pane's children from plain numbers, without touching a
 * window. The split is kept as a ratio of two heights: a resize goes through LayOutExplorer and
 * ExplorerTreeHeight and leaves the ratio alone, while LayOutAfterDrag writes a new one.
 * CSplitterTrack follows the pointer from Press through Move to Release, and the settings
 * functions store the two heights and the tree's visibility.
 */
#include "ExplorerLayout.h"

#include <wx/confbase.h>

#include <algorithm>

namespace rwbrowser {

namespace {

constexpr const char* kTreeHeightKey = "ShellTreeHight";
constexpr const char* kClientHeightKey = "ClientHight";
constexpr const char* kShowTreeKey = "ShowShellTree";

PaneRect Place(int x, int y, int width, int height)
{
    return {x, y, std::max(width, 0), std::max(height, 0)};
}

}  // namespace

ExplorerLayout FirstExplorerLayout(int toolBarHeight)
{
    // With a toolbar of 29 pixels the share is 85 out of 200, so a pane of 401 pixels gets a tree
    // of 85 * 400 / 200 = 170.
    return {(199 - toolBarHeight) / 2, 200, true};
}

int ExplorerTreeHeight(const ExplorerLayout& layout, int paneHeight)
{
    if (layout.treeHeight < 1 || layout.clientHeight < 1)
        return 0;
    // The 64-bit factor keeps the product of two heights from overflowing an int before the
    // division.
    const long long available = paneHeight - 1;
    return std::max(static_cast<int>(layout.treeHeight * available / layout.clientHeight), 0);
}

ExplorerPlaces LayOutExplorer(int width, int height, int toolBarHeight, const ExplorerLayout& layout)
{
    ExplorerPlaces places;
    const int available = height - 1;
    const bool showTree = layout.showTree;
    int tree = 0;
    int splitter = 0;
    if (showTree) {
        tree = ExplorerTreeHeight(layout, height);
        splitter = 1;
        // The tree sits one pixel inside its strip on each side, which leaves room for a frame
        // line; the splitter starts right below the strip.
        places.tree = Place(1, 1, width - 2, tree - 2);
        places.splitter = Place(0, tree, width, 1);
    }
    places.treeShown = showTree;
    places.toolBar = Place(0, tree + splitter, width, toolBarHeight);
    places.list = Place(1, tree + splitter + toolBarHeight + 1, width - 2, available - tree - splitter - toolBarHeight);
    return places;
}

ExplorerPlaces LayOutAfterDrag(int width, int height, int toolBarHeight, int barTop, int barHeight,
                               ExplorerLayout& layout)
{
    ExplorerPlaces places;
    const int y = std::max(barTop, 0);
    places.tree = Place(1, 1, width - 2, y - 2);
    places.splitter = Place(0, y, width, barHeight);
    places.toolBar = Place(0, y + barHeight, width, toolBarHeight);
    places.list = Place(1, places.toolBar.Bottom() + 1, width - 2, height - y - barHeight - toolBarHeight - 2);
    // A tree squeezed to nothing is kept as 0, for which ExplorerTreeHeight returns 0 at the next
    // layout.
    layout.treeHeight = places.tree.width > 0 && places.tree.height > 0 ? places.tree.height : 0;
    layout.clientHeight = width > 0 && height > 0 ? height : 0;
    return places;
}

bool LoadExplorerLayout(wxConfigBase& config, const std::string& section, ExplorerLayout& layout)
{
    const wxString path = "/" + wxString::FromUTF8(section);
    if (!config.HasGroup(path))
        return false;
    // SetPath changes the current path of the caller's config object, so the old one is put back
    // at the end.
    const wxString old = config.GetPath();
    config.SetPath(path);
    long value = 0;
    if (config.Read(kTreeHeightKey, &value))
        layout.treeHeight = static_cast<int>(value);
    if (config.Read(kClientHeightKey, &value))
        layout.clientHeight = static_cast<int>(value);
    if (config.Read(kShowTreeKey, &value))
        layout.showTree = value != 0;
    config.SetPath(old);
    return true;
}

void SaveExplorerLayout(wxConfigBase& config, const std::string& section, const ExplorerLayout& layout)
{
    const wxString old = config.GetPath();
    config.SetPath("/" + wxString::FromUTF8(section));
    config.Write(kTreeHeightKey, static_cast<long>(layout.treeHeight));
    config.Write(kClientHeightKey, static_cast<long>(layout.clientHeight));
    config.Write(kShowTreeKey, static_cast<long>(layout.showTree ? 1 : 0));
    config.SetPath(old);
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
        // std::clamp needs an upper bound no less than the lower one, so a parent shorter than the
        // frame pins the rectangle to the parent's top.
        const int lowest = std::max(m_parent.y, m_parent.Bottom() - m_frameHeight);
        m_tracking = {m_bar.x, std::clamp(y, m_parent.y, lowest), m_bar.width, m_frameHeight};
    }
    return m_tracking;
}

int CSplitterTrack::Release(int y)
{
    if (!m_dragging)
        return -1;
    // Move ignores the pointer once m_dragging is false, so the last position is taken first. The
    // clamp keeps the result at 0 or above, which sets it apart from -1.
    Move(y);
    m_dragging = false;
    return m_tracking.y - m_parent.y;
}

}  // namespace rwbrowser
