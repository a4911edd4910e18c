/*
 * Hosts the movie player in a window: a canvas that advances and draws the stage, and a view that
 * joins the canvas, the playback bar and the logic object. The canvas clock moves the player by
 * real elapsed time and renders into an off-screen cairo surface, which paint events then copy to
 * the screen. User input goes from the canvas and bar handlers to m_logic, which acts on the same
 * m_player that the canvas draws. A second timer, run by Start and Stop, drives the logic's frame
 * bookkeeping. CreatePlayer has to come before a movie is loaded, since a control without a player
 * ignores calls.
 */
#include "PlayerView.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <utility>
#include <cairo.h>

namespace rwbrowser {

namespace {

// The player's key table is written in the toolkit's numbers.
constexpr std::pair<int, int> kToolkitNumbers[] = {
    {kToolkitBack, WXK_BACK},       {kToolkitTab, WXK_TAB},         {kToolkitReturn, WXK_RETURN},
    {kToolkitEscape, WXK_ESCAPE},   {kToolkitDelete, WXK_DELETE},   {kToolkitShift, WXK_SHIFT},
    {kToolkitAlt, WXK_ALT},         {kToolkitControl, WXK_CONTROL}, {kToolkitCapital, WXK_CAPITAL},
    {kToolkitEnd, WXK_END},         {kToolkitHome, WXK_HOME},       {kToolkitLeft, WXK_LEFT},
    {kToolkitUp, WXK_UP},           {kToolkitRight, WXK_RIGHT},     {kToolkitDown, WXK_DOWN},
    {kToolkitInsert, WXK_INSERT},   {kToolkitF1, WXK_F1},           {kToolkitPageUp, WXK_PAGEUP},
    {kToolkitPageDown, WXK_PAGEDOWN}, {kToolkitNumpadEnter, WXK_NUMPAD_ENTER},
    {kToolkitNumpadDelete, WXK_NUMPAD_DELETE},
};
// Stops the build if one of the player's key numbers differs from wxWidgets' own, because key
// codes are passed to PlayerKeyFor without translation.
static_assert(std::ranges::all_of(kToolkitNumbers, [](const auto& p) { return p.first == p.second; }));

// Gives UTF-8 text, or an empty string when the clipboard cannot be opened or holds no text. The
// locker closes the clipboard on return.
std::string ClipboardText()
{
    std::string text;
    wxClipboardLocker lock;
    wxTextDataObject data;
    if (!!lock && wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data))
        text = data.GetText().utf8_string();
    return text;
}

void SetClipboardText(const std::string& text)
{
    wxClipboardLocker lock;
    // The clipboard takes ownership of the data object, so it is not deleted here. If the
    // clipboard cannot be opened, its contents stay as they were.
    if (!!lock)
        wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
}

}  // namespace

// The canvas keeps a reference to the player control, which must outlive it. wxWANTS_CHARS lets
// Tab and Enter reach the stage instead of moving the focus between controls.
CPlayerCanvas::CPlayerCanvas(wxWindow* parent, CReelplayerControl& player)
    : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(200, 200), wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      m_player(player), m_clock(this)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CPlayerCanvas::OnPaint, this);
    Bind(wxEVT_TIMER, &CPlayerCanvas::OnClock, this);
    RestartClock();
}

CPlayerCanvas::~CPlayerCanvas()
{
    m_clock.Stop();
    if (m_stage != nullptr)
        cairo_surface_destroy(m_stage);
}

void CPlayerCanvas::RestartClock()
{
    // Starting from now keeps the time before the restart out of the next AdvanceTime. The stale
    // mark makes the next tick draw even if no movie is loaded.
    m_lastTick = std::chrono::steady_clock::now();
    m_stale = true;
    if (!m_clock.IsRunning())
        ScheduleTick();
}

void CPlayerCanvas::ScheduleTick()
{
    // One tick at a time: the next is set only once this one's drawing is done, so ticks
    // never pile up behind a slow frame.
    m_clock.StartOnce(NextStageTickMs(m_player.FrameInterval(), m_lastRenderSeconds));
}

void CPlayerCanvas::OnClock(wxTimerEvent&)
{
    // The player advances by the time really passed, not by the planned interval: a tick arriving
    // 50 ms after the last one advances it by 0.05 s, so late ticks do not slow the movie. With no
    // movie loaded, the stage is drawn only when marked stale.
    auto now = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(now - m_lastTick).count();
    m_lastTick = now;
    const bool playing = m_player.Exists() && !m_player.GetMovie().empty();
    if (playing)
        m_player.AdvanceTime(seconds);
    if (playing || m_stale) {
        RenderStage();
        Refresh(false);
    }
    ScheduleTick();
}

void CPlayerCanvas::RenderStage()
{
    const auto started = std::chrono::steady_clock::now();
    const wxSize size = GetClientSize();
    if (m_stage == nullptr || size != m_stageSize) {
        if (m_stage != nullptr)
            cairo_surface_destroy(m_stage);
        // A cairo surface needs at least one pixel each way, but m_stageSize keeps the true client
        // size. Otherwise a canvas of zero height would never match it and would get a new surface
        // at every draw.
        m_stage = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(size.x, 1), std::max(size.y, 1));
        m_stageSize = size;
    }
    cairo_t* cr = cairo_create(m_stage);
    // White is laid down first so that the surface has defined contents even when there is no
    // player to draw.
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_paint(cr);
    if (m_player.Exists())
        m_player.Render(cr, std::max(size.x, 1), std::max(size.y, 1));
    cairo_destroy(cr);
    // Pending drawing must reach the surface before OnPaint uses it as a source.
    cairo_surface_flush(m_stage);
    ++m_renders;
    m_stale = false;
    // ScheduleTick uses this duration to choose the next delay.
    m_lastRenderSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void CPlayerCanvas::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    // The native context belongs to gc, so it is not destroyed here, and the save and restore
    // below leave its state as it was found. If there is none, the canvas is just cleared to
    // white.
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (cr == nullptr) {
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        return;
    }
    // A paint shows the stage as last drawn; only a canvas of a new size draws it here.
    if (m_stage == nullptr || GetClientSize() != m_stageSize)
        RenderStage();
    cairo_save(cr);
    cairo_set_source_surface(cr, m_stage, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

// The bar is created inside the initializer list because m_logic takes a reference to it. The
// canvas follows only in the body, so StageAreaSize and LayoutChildren, which use m_canvas, must
// not run before then.
CReelwrightView::CReelwrightView(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN | wxTAB_TRAVERSAL),
      m_frameTimer(this), m_logic(m_player, *(m_bar = new CPlaybackBar(this)), *this)
{
    m_canvas = new CPlayerCanvas(this, m_player);
    m_bar->onPlay = [this] { m_logic.OnPlay(); };
    m_bar->onStop = [this] { m_logic.OnStop(); };
    m_bar->onSeek = [this](int frame) { m_logic.OnSeek(frame); };
    // Bound to the id of m_frameTimer, so other timers' events do not reach this handler.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_logic.OnFrameTimer(); }, m_frameTimer.GetId());
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        LayoutChildren();
        event.Skip();
    });
    BindPointer();
    BindKeys();
}

void CReelwrightView::BindKeys()
{
    m_canvas->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        const PlayerKey key = PlayerKeyFor(event.GetKeyCode(), event.ShiftDown(), event.ControlDown());
        // The string works both ways: for Paste it carries the system clipboard in, for Copy and
        // Cut it starts empty and brings the selected text back. If it comes back empty, the
        // system clipboard is left alone.
        std::string clipboard = key.edit == rwplayer::TextEdit::Paste ? ClipboardText() : std::string();
        m_logic.OnKeyDown(key, clipboard);
        if ((key.edit == rwplayer::TextEdit::Copy || key.edit == rwplayer::TextEdit::Cut) && !clipboard.empty())
            SetClipboardText(clipboard);
        m_canvas->StageChanged();
        event.Skip();   // a character key goes on to type its character
    });
    m_canvas->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& event) {
        m_logic.OnKeyUp(PlayerKeyFor(event.GetKeyCode(), event.ShiftDown(), event.ControlDown()));
        event.Skip();
    });
    // Typed characters; Tab, Enter and the control keys stay with the stage.
    m_canvas->Bind(wxEVT_CHAR, [this](wxKeyEvent& event) {
        const wxChar c = event.GetUnicodeKey();
        // Keys without a character give 0 here and fail the test, as do Tab (9) and Enter (13);
        // "a" (97) passes. The text goes on as UTF-8, so one character may be several bytes.
        if (c >= 32 && c != 127 && !event.ControlDown()) {
            m_logic.OnTextTyped(wxString(c).utf8_string());
            m_canvas->StageChanged();
        }
    });
}

void CReelwrightView::BindPointer()
{
    // The canvas shows the stage area from its top left corner at its own size, so its
    // pointer positions are the area's.
    m_canvas->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        m_logic.OnPointerMove(event.GetX(), event.GetY());
        m_canvas->StageChanged();
        event.Skip();
    });
    m_canvas->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        m_canvas->SetFocus();   // keys go to the stage pressed
        // Capturing the mouse brings the release here even when the button is let go outside the
        // canvas. wxWidgets asserts on a second capture by the same window and on a release
        // without one, hence the HasCapture tests here and in the release handler.
        if (!m_canvas->HasCapture())
            m_canvas->CaptureMouse();
        m_logic.OnPointerDown(event.GetX(), event.GetY());
        m_canvas->StageChanged();
        event.Skip();
    });
    m_canvas->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        if (m_canvas->HasCapture())
            m_canvas->ReleaseMouse();
        m_logic.OnPointerUp(event.GetX(), event.GetY());
        m_canvas->StageChanged();
        event.Skip();
    });
    m_canvas->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) {
        wxMenu menu;
        menu.Append(wxID_INFO, "Script log...");
        menu.Bind(wxEVT_MENU, [this](wxCommandEvent&) { ShowTraceLog(); }, wxID_INFO);
        m_canvas->PopupMenu(&menu);
    });
    // wxWidgets requires a window that captures the mouse to handle losing it. No button release
    // follows in that case, so the logic is told here.
    m_canvas->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_logic.OnPointerLost(); });
    m_canvas->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
        // While the button is held, a drag may go on outside the canvas, so leaving counts only
        // without capture.
        if (!m_canvas->HasCapture()) {
            m_logic.OnPointerLeft();
            m_canvas->StageChanged();
        }
        event.Skip();
    });
}

// Shows a snapshot: the lines are copied before the dialog opens, and later traces appear only
// when it is opened again.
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
    // Stops the frame timer before the members are destroyed, as its handler calls m_logic.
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
    // Script access is set after this, since a fresh player does not keep the old one's settings.
    // The clock restart then keeps time spent before the creation from counting for the new
    // player.
    m_player.Recreate();
    m_player.SetAllowScriptAccess("always");
    m_canvas->RestartClock();
    LayoutChildren();
    m_canvas->StageChanged();
}

void CReelwrightView::LoadMovie(const std::string& path, int width, int height, const std::string& target)
{
    m_logic.LoadMovie(path, width, height, target);
    m_canvas->StageChanged();
}

void CReelwrightView::ShowMovieFrame(const std::string& path, int frame, const std::string& target, int width,
                                     int height)
{
    m_logic.ShowMovieFrame(path, frame, target, width, height);
    m_canvas->StageChanged();
}

void CReelwrightView::StopMovie()
{
    m_logic.StopMovie();
}

void CReelwrightView::ResetZoom()
{
    // The size is read at the time of the call, so the movie is fitted to the canvas as it is now.
    const wxSize area = StageAreaSize();
    m_logic.ShowWhole(area.x, area.y);
    m_canvas->StageChanged();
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
    // Runs until Stop. This timer is separate from the canvas clock: stopping it ends the calls to
    // OnFrameTimer, while the canvas goes on advancing and drawing the movie.
    m_frameTimer.Start(kFrameTimerMs);
}

void CReelwrightView::Stop()
{
    m_frameTimer.Stop();
}

}  // namespace rwbrowser
