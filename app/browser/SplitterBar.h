// The draggable bar between the explorer's folder tree and its file list. While it is
// dragged a tracking rectangle follows the pointer; on release the bar moves there and
// tells its owner, which lays the pane out again.
#pragma once

#include <wx/window.h>

#include <functional>

#include "ExplorerLayout.h"

namespace rwbrowser {

class CSplitterBar : public wxWindow {
public:
    CSplitterBar(wxWindow* parent, wxWindowID id);
    ~CSplitterBar() override;

    // After every completed drag, also when the bar did not move.
    std::function<void()> onMoved;

private:
    PaneRect ScreenRect() const;
    PaneRect ParentClientOnScreen() const;
    void ShowTracking(const PaneRect& screenRect);
    void OnPaint(wxPaintEvent& event);
    void OnDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void EndDrag(int screenY);

    CSplitterTrack m_track;
    // The tracking rectangle, a dark window over the parent's children while dragging.
    wxWindow* m_tracker = nullptr;
};

}  // namespace rwbrowser
