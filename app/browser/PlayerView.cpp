#include "PlayerView.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cairo.h>

namespace rwbrowser {

namespace {

// The stage clock's tick; the player plays the frames the elapsed time holds.
constexpr int kClockMs = 20;

}  // namespace

CPlayerCanvas::CPlayerCanvas(wxWindow* parent, CReelplayerControl& player)
    : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(200, 200), wxFULL_REPAINT_ON_RESIZE),
      m_player(player), m_clock(this)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CPlayerCanvas::OnPaint, this);
    Bind(wxEVT_TIMER, &CPlayerCanvas::OnClock, this);
    RestartClock();
}

void CPlayerCanvas::RestartClock()
{
    m_lastTick = std::chrono::steady_clock::now();
    if (!m_clock.IsRunning())
        m_clock.Start(kClockMs);
}

void CPlayerCanvas::OnClock(wxTimerEvent&)
{
    auto now = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(now - m_lastTick).count();
    m_lastTick = now;
    if (!m_player.Exists() || m_player.GetMovie().empty())
        return;
    m_player.AdvanceTime(seconds);
    Refresh(false);
}

void CPlayerCanvas::OnPaint(wxPaintEvent&)
{
    ++m_paints;
    wxPaintDC dc(this);
    wxSize size = GetClientSize();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (cr == nullptr || !m_player.Exists()) {
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        return;
    }
    cairo_save(cr);
    m_player.Render(cr, size.x, size.y);
    cairo_restore(cr);
}

CReelwrightView::CReelwrightView(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN | wxTAB_TRAVERSAL),
      m_frameTimer(this), m_logic(m_player, *(m_bar = new CPlaybackBar(this)), *this)
{
    m_canvas = new CPlayerCanvas(this, m_player);
    m_bar->onPlay = [this] { m_logic.OnPlay(); };
    m_bar->onStop = [this] { m_logic.OnStop(); };
    m_bar->onSeek = [this](int frame) { m_logic.OnSeek(frame); };
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_logic.OnFrameTimer(); }, m_frameTimer.GetId());
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        LayoutChildren();
        event.Skip();
    });
    BindPointer();
}

void CReelwrightView::BindPointer()
{
    // The canvas shows the stage area from its top left corner at its own size, so its
    // pointer positions are the area's.
    m_canvas->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        m_logic.OnPointerMove(event.GetX(), event.GetY());
        m_canvas->Refresh(false);
        event.Skip();
    });
    m_canvas->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        if (!m_canvas->HasCapture())
            m_canvas->CaptureMouse();
        m_logic.OnPointerDown(event.GetX(), event.GetY());
        m_canvas->Refresh(false);
        event.Skip();
    });
    m_canvas->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        if (m_canvas->HasCapture())
            m_canvas->ReleaseMouse();
        m_logic.OnPointerUp(event.GetX(), event.GetY());
        m_canvas->Refresh(false);
        event.Skip();
    });
    m_canvas->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) {
        wxMenu menu;
        menu.Append(wxID_INFO, "Script log...");
        menu.Bind(wxEVT_MENU, [this](wxCommandEvent&) { ShowTraceLog(); }, wxID_INFO);
        m_canvas->PopupMenu(&menu);
    });
    m_canvas->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_logic.OnPointerLost(); });
    m_canvas->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
        if (!m_canvas->HasCapture()) {
            m_logic.OnPointerLeft();
            m_canvas->Refresh(false);
        }
        event.Skip();
    });
}

void CReelwrightView::ShowTraceLog()
{
    wxString text;
    for (const std::string& line : m_player.TraceLog())
        text << wxString::FromUTF8(line) << "\n";
    wxDialog dialog(this, wxID_ANY, "Script log", wxDefaultPosition, wxSize(560, 400),
                    wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxTextCtrl(&dialog, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                              wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL),
               1, wxEXPAND | wxALL, 6);
    sizer->Add(dialog.CreateButtonSizer(wxOK), 0, wxEXPAND | wxALL, 6);
    dialog.SetSizer(sizer);
    dialog.ShowModal();
}

CReelwrightView::~CReelwrightView()
{
    m_frameTimer.Stop();
}

void CReelwrightView::LayoutChildren()
{
    wxSize client = GetClientSize();
    // The bar reaches 2 pixels past the right and bottom edges, so that its border
    // lines stay outside.
    m_canvas->SetSize(0, 0, client.x, std::max(client.y - (kPlaybackBarHeight - 2), 0));
    m_bar->SetSize(0, client.y - (kPlaybackBarHeight - 2), client.x + 2, kPlaybackBarHeight);
    m_bar->Refresh();
}

wxSize CReelwrightView::StageAreaSize() const
{
    return m_canvas->GetClientSize();
}

void CReelwrightView::CreatePlayer()
{
    m_player.Recreate();
    m_player.SetAllowScriptAccess("always");
    m_canvas->RestartClock();
    LayoutChildren();
    m_canvas->Refresh();
}

void CReelwrightView::LoadMovie(const std::string& path, int width, int height, const std::string& target)
{
    m_logic.LoadMovie(path, width, height, target);
    m_canvas->Refresh();
}

void CReelwrightView::ShowMovieFrame(const std::string& path, int frame, const std::string& target, int width,
                                     int height)
{
    m_logic.ShowMovieFrame(path, frame, target, width, height);
    m_canvas->Refresh();
}

void CReelwrightView::StopMovie()
{
    m_logic.StopMovie();
}

void CReelwrightView::ResetZoom()
{
    m_logic.SetZoomPercent(0);
    m_canvas->Refresh();
}

void CReelwrightView::SetSound(const std::string& soundPath, const std::string& soundName)
{
    std::string error;
    if (!m_logic.SetSound(soundPath, soundName, error))
        wxMessageBox("The program exited because of this error: " + wxString::FromUTF8(error.substr(0, 255)),
                     wxMessageBoxCaptionStr, wxOK, this);
}

void CReelwrightView::Start()
{
    m_frameTimer.Start(kFrameTimerMs);
}

void CReelwrightView::Stop()
{
    m_frameTimer.Stop();
}

}  // namespace rwbrowser
