/*
 * Lets the user drag a horizontal bar up and down within its parent. A press captures the mouse
 * and hands the bar's and the parent's rectangles to m_track, in screen coordinates; each motion
 * moves a tracking window while the bar itself stays put. Releasing the button and losing the
 * capture both end in EndDrag, which moves the bar and tells the owner.
 */
#include "SplitterBar.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

namespace rwbrowser {

namespace {

// The height of the tracking rectangle: the desktop's sizing-frame height.
int FrameHeight()
{
    // The metric is -1 on platforms that do not have it, so 4 pixels stand in.
    int height = wxSystemSettings::GetMetric(wxSYS_FRAMESIZE_Y);
    return height > 0 ? height : 4;
}

PaneRect FromWx(const wxRect& rect)
{
    return {rect.x, rect.y, rect.width, rect.height};
}

}  // namespace

CSplitterBar::CSplitterBar(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(0, 0), wxBORDER_NONE, "spliterWnd"), m_track(FrameHeight())
{
    SetCursor(wxCursor(wxCURSOR_SIZENS));
    Raise();
    Bind(wxEVT_PAINT, &CSplitterBar::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CSplitterBar::OnDown, this);
    Bind(wxEVT_MOTION, &CSplitterBar::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CSplitterBar::OnUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSplitterBar::OnCaptureLost, this);
}

CSplitterBar::~CSplitterBar()
{
    // wxWidgets does not allow a window to be destroyed while it holds the mouse capture.
    if (HasCapture())
        ReleaseMouse();
}

PaneRect CSplitterBar::ScreenRect() const
{
    return FromWx(GetScreenRect());
}

PaneRect CSplitterBar::ParentClientOnScreen() const
{
    wxRect client = GetParent()->GetClientRect();
    client.SetPosition(GetParent()->ClientToScreen(client.GetPosition()));
    return FromWx(client);
}

void CSplitterBar::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW)));
    dc.Clear();
}

void CSplitterBar::ShowTracking(const PaneRect& screenRect)
{
    wxWindow* parent = GetParent();
    // Created at the first drag and then only hidden and shown again. It is a child of the parent
    // window, which destroys it, so the destructor leaves it alone.
    if (m_tracker == nullptr) {
        m_tracker = new wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
        m_tracker->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW));
    }
    wxPoint at = parent->ScreenToClient(wxPoint(screenRect.x, screenRect.y));
    m_tracker->SetSize(at.x, at.y, screenRect.width, screenRect.height);
    m_tracker->Show();
    m_tracker->Raise();
}

void CSplitterBar::OnDown(wxMouseEvent& event)
{
    wxPoint point = ClientToScreen(event.GetPosition());
    if (!m_track.Press(ScreenRect(), ParentClientOnScreen(), point.x, point.y)) {
        event.Skip();
        return;
    }
    if (!HasCapture())
        CaptureMouse();
    ShowTracking(m_track.Tracking());
}

void CSplitterBar::OnMotion(wxMouseEvent& event)
{
    if (!m_track.Dragging() || !event.LeftIsDown()) {
        event.Skip();
        return;
    }
    ShowTracking(m_track.Move(ClientToScreen(event.GetPosition()).y));
}

void CSplitterBar::OnUp(wxMouseEvent& event)
{
    if (m_track.Dragging())
        EndDrag(ClientToScreen(event.GetPosition()).y);
    event.Skip();
}

// wxWidgets requires a window that captures the mouse to handle this event. The event carries no
// position, so the drag ends where the pointer is now.
void CSplitterBar::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    if (m_track.Dragging())
        EndDrag(wxGetMousePosition().y);
}

void CSplitterBar::EndDrag(int screenY)
{
    const int top = m_track.Release(screenY);
    if (m_tracker != nullptr)
        m_tracker->Hide();
    Move(GetPosition().x, top);
    // After a lost capture there is nothing left to release, and ReleaseMouse must not be called
    // without it.
    if (HasCapture())
        ReleaseMouse();
    // Called last, so that the owner lays the pane out from the bar's new position.
    if (onMoved)
        onMoved();
}

}  // namespace rwbrowser
