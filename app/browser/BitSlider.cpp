/*
 * Paints a two-part slider channel and runs a small child window as its thumb, while the numbers
 * come from CBitSliderState. The thumb passes its mouse events on in the slider's coordinates, so
 * a press on either window takes the same path: the state turns x into a position, Report hands
 * the result to onTrack, and PlaceThumb moves the thumb. CreateThumb has to come before a channel
 * can show, because DrawChannel draws nothing without a thumb.
 */
#include "BitSlider.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

namespace rwbrowser {

namespace {

// The background reaches this far above and below the slider, so that it joins the bar's.
constexpr int kBackgroundOverhang = 7;

const wxColour kTransparent((kStripTransparentColour >> 16) & 0xFF, (kStripTransparentColour >> 8) & 0xFF,
                            kStripTransparentColour & 0xFF);

// The image comes by value and wxImage copies its shared pixels on write, so the caller's image
// gets no mask.
wxImage MaskedImage(wxImage image)
{
    image.SetMaskColour(kTransparent.Red(), kTransparent.Green(), kTransparent.Blue());
    return image;
}

}  // namespace

// Strips.

CBitmapStrip::CBitmapStrip(const wxBitmap& bitmap, int cellWidth, int cellHeight, bool transparent)
    : m_image(bitmap.IsOk() ? bitmap.ConvertToImage() : wxImage()),
      m_cells(m_image.IsOk() ? m_image.GetWidth() : 0, m_image.IsOk() ? m_image.GetHeight() : 0, cellWidth,
              cellHeight),
      m_transparent(transparent)
{
    // A count of 0 is what CellRect and DrawWhole test before the image is touched.
    if (!m_image.IsOk())
        m_cells.count = 0;
    if (m_transparent && m_image.IsOk())
        m_image = MaskedImage(m_image);
}

void CBitmapStrip::DrawCell(int index, wxDC& dc) const
{
    SliderRect cell;
    if (!CellRect(index, cell))
        return;
    wxImage part = m_image.GetSubImage(wxRect(cell.left, cell.top, cell.Width(), cell.Height()));
    dc.DrawBitmap(wxBitmap(part), 0, 0, m_transparent);
}

void CBitmapStrip::DrawWhole(wxDC& dc, int x, int y, int width, int height, int sourceY, bool stretch) const
{
    if (m_cells.count == 0 || sourceY < 0 || sourceY >= m_image.GetHeight())
        return;
    width = width > 0 ? width : m_image.GetWidth();
    height = height > 0 ? height : m_image.GetHeight();
    wxImage source = m_image.GetSubImage(wxRect(0, sourceY, m_image.GetWidth(), m_image.GetHeight() - sourceY));
    if (m_transparent || stretch) {
        // Nearest-neighbour scaling makes no mixed colours. A smoothing filter would blend the
        // mask colour into its neighbours, and those shades would no longer match the mask and
        // would show as a fringe.
        source.Rescale(width, height, wxIMAGE_QUALITY_NEAREST);
        dc.DrawBitmap(wxBitmap(source), x, y, m_transparent);
    } else {
        // Without stretching, the clip cuts a larger picture off at the area; it is removed so
        // that later drawing on the same dc is not cut.
        dc.SetClippingRegion(x, y, width, height);
        dc.DrawBitmap(wxBitmap(source), x, y, false);
        dc.DestroyClippingRegion();
    }
}

// The picture window.

CBitWnd::CBitWnd(wxWindow* parent, wxWindowID id) : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE)
{
    // wxAutoBufferedPaintDC needs this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxBLACK);
    SetCursor(wxCursor(wxCURSOR_ARROW));
    Bind(wxEVT_PAINT, &CBitWnd::OnPaint, this);
    Bind(wxEVT_MOTION, &CBitWnd::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CBitWnd::OnLeave, this);
    Bind(wxEVT_LEFT_DOWN, &CBitWnd::OnDown, this);
    Bind(wxEVT_LEFT_UP, &CBitWnd::OnUp, this);
}

void CBitWnd::LoadStrip(const wxBitmap& bitmap, int cellWidth, int cellHeight)
{
    m_strip = std::make_unique<CBitmapStrip>(bitmap, cellWidth, cellHeight);
    m_state.cellCount = m_strip->CellCount();
    Refresh();
}

void CBitWnd::Apply(void (BitWndCellState::*rule)())
{
    const int before = m_state.cell;
    (m_state.*rule)();
    if (m_state.cell != before)
        Refresh();
}

void CBitWnd::SendCommand()
{
    wxCommandEvent command(wxEVT_BUTTON, GetId());
    command.SetEventObject(this);
    GetParent()->GetEventHandler()->ProcessEvent(command);
}

// Copies the event and goes through screen coordinates to change its position: with the window at
// (50, 6) in its parent, a click at (2, 3) arrives as (52, 9). The object and id become the
// parent's, so its handlers see the event as their own.
void CBitWnd::Forward(wxMouseEvent& event)
{
    if (!m_forward)
        return;
    wxMouseEvent passed(event);
    passed.SetPosition(GetParent()->ScreenToClient(ClientToScreen(event.GetPosition())));
    passed.SetEventObject(GetParent());
    passed.SetId(GetParent()->GetId());
    GetParent()->GetEventHandler()->ProcessEvent(passed);
}

void CBitWnd::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    if (m_strip)
        m_strip->DrawCell(m_state.cell, dc);
}

void CBitWnd::OnMotion(wxMouseEvent& event)
{
    // The first motion after a leave counts as the pointer's entry; later ones skip this block and
    // are just forwarded.
    if (!m_tracking) {
        m_tracking = true;
        Show();
        if (!m_showRect.IsEmpty())
            Move(m_showRect.GetTopLeft());
        Apply(&BitWndCellState::Hover);
    }
    Forward(event);
}

void CBitWnd::OnLeave(wxMouseEvent& event)
{
    Apply(&BitWndCellState::Leave);
    m_tracking = false;
    event.Skip();
}

void CBitWnd::OnDown(wxMouseEvent& event)
{
    Apply(&BitWndCellState::Press);
    if (m_commandOnPress)
        SendCommand();
    Forward(event);
}

void CBitWnd::OnUp(wxMouseEvent& event)
{
    Apply(&BitWndCellState::Release);
    if (!m_commandOnPress)
        SendCommand();
    Forward(event);
}

// The slider.

CBitSlider::CBitSlider(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CBitSlider::OnPaint, this);
    Bind(wxEVT_SIZE, &CBitSlider::OnSize, this);
    Bind(wxEVT_MOTION, &CBitSlider::OnMotion, this);
    Bind(wxEVT_LEFT_DOWN, &CBitSlider::OnDown, this);
    Bind(wxEVT_LEFT_UP, &CBitSlider::OnUp, this);
    Bind(wxEVT_LEAVE_WINDOW, &CBitSlider::OnLeave, this);
    // wxWidgets expects a window that captures the mouse to handle the loss of the capture, and
    // asserts if it does not.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CBitSlider::OnCaptureLost, this);
    // The wheel never moves the slider.
    Bind(wxEVT_MOUSEWHEEL, [](wxMouseEvent&) {});
}

CBitSlider::~CBitSlider()
{
    // A window must not be destroyed while it still holds the mouse capture.
    if (HasCapture())
        ReleaseMouse();
}

void CBitSlider::CreateThumb(const wxBitmap& thumbPicture)
{
    // A second call changes nothing, not even the picture; LoadThumbStrip replaces that. The thumb
    // is a child window, so wxWidgets deletes it with the slider.
    if (m_thumb != nullptr)
        return;
    m_thumb = new CBitWnd(this, wxID_ANY);
    LoadThumbStrip(thumbPicture);
    m_thumb->SetForward(true);
    m_thumb->SetCursor(GetCursor());
    // UpdateTip returns early on an unchanged text, so the remembered one is cleared to make the
    // new thumb get its tooltip as well.
    m_tip.clear();
    UpdateTip();
}

void CBitSlider::LoadThumbStrip(const wxBitmap& thumbPicture)
{
    if (m_thumb == nullptr)
        return;
    m_thumb->LoadStrip(thumbPicture, kThumbWidth, kThumbHeight);
    wxSize cell = m_thumb->Strip()->CellSize();
    m_thumb->SetSize(0, 0, cell.x, cell.y);
    // The state computes the thumb's rectangle from this size, so it has to match the window's and
    // be set before PlaceThumb.
    m_state.SetThumbSize(cell.x, cell.y);
    PlaceThumb();
}

void CBitSlider::SetChannelBitmaps(const wxBitmap& remaining, const wxBitmap& elapsed)
{
    // Cell sizes of 0 make the whole picture one cell.
    m_remaining = std::make_unique<CBitmapStrip>(remaining, 0, 0);
    m_elapsed = std::make_unique<CBitmapStrip>(elapsed, 0, 0);
    Refresh();
}

void CBitSlider::SetThumbOffset(int offset)
{
    m_state.SetThumbOffset(offset);
    PlaceThumb();
}

void CBitSlider::SetBackgroundColours(const wxColour& top, const wxColour& bottom)
{
    m_top = top;
    m_bottom = bottom;
    Refresh();
}

void CBitSlider::SetRange(int minimum, int maximum)
{
    m_state.SetRange(minimum, maximum);
    PlaceThumb();
    Refresh();
}

// Sends no track report, since those come from the mouse handlers, so onTrack may call this
// without causing another report. The tip keeps its old text until UpdateTip runs.
void CBitSlider::SetValue(int position)
{
    m_state.SetPosition(position);
    PlaceThumb();
    Refresh();
}

bool CBitSlider::Enable(bool enable)
{
    bool changed = wxWindow::Enable(enable);
    if (m_thumb != nullptr) {
        m_thumb->Enable(enable);
        // Hiding also clears the pointer-inside flag, so after the slider is enabled again the
        // next motion shows and places the thumb.
        if (!enable)
            HideThumb();
    }
    return changed;
}

void CBitSlider::UpdateTip()
{
    wxString tip = wxString::FromUTF8(m_state.TipText());
    if (tip == m_tip)
        return;
    m_tip = tip;
    SetToolTip(tip);
    if (m_thumb != nullptr)
        m_thumb->SetToolTip(tip);
}

bool CBitSlider::IsThumbShown() const
{
    return m_thumb != nullptr && m_thumb->IsShown();
}

// The thumb's show rectangle follows the position; a shown thumb moves there.
void CBitSlider::PlaceThumb()
{
    if (m_thumb == nullptr || !IsEnabled())
        return;
    SliderRect thumb = m_state.ThumbRect();
    m_thumb->SetShowRect(wxRect(thumb.left, thumb.top, thumb.Width(), thumb.Height()));
    // With the pointer outside, the thumb's window stays where it is and just its show rectangle
    // is updated.
    if (m_state.PointerInside())
        m_thumb->Move(thumb.left, thumb.top);
}

void CBitSlider::HideThumb()
{
    if (m_thumb == nullptr)
        return;
    m_thumb->Hide();
    m_thumb->SetShowRect(m_thumb->GetRect());
    // The flag does two jobs: PaintChannel now extends the elapsed part under the hidden thumb,
    // and the next OnMotion shows the thumb again.
    m_state.SetPointerInside(false);
}

void CBitSlider::DrawChannel(wxDC& dc)
{
    if (m_thumb == nullptr || !m_elapsed || !m_remaining)
        return;
    ChannelPaint paint = m_state.PaintChannel(true);
    if (paint.elapsed.drawn) {
        const SliderRect& r = paint.elapsed.area;
        m_elapsed->DrawWhole(dc, r.left, r.top, r.Width(), r.Height(), 0, true);
    }
    // Drawn second on purpose of order: with the pointer outside, both areas cover the thumb's
    // width, and this part goes over the elapsed one there.
    if (paint.remaining.drawn) {
        const SliderRect& r = paint.remaining.area;
        m_remaining->DrawWhole(dc, r.left, r.top, r.Width(), r.Height(), 0, true);
    }
}

// Passes the reports on in order and at once. The handlers call PlaceThumb afterwards, so a
// position that onTrack sets through SetValue is taken into account.
void CBitSlider::Report(const std::vector<TrackReport>& reports)
{
    if (!reports.empty())
        Refresh();
    for (const TrackReport& report : reports) {
        if (onTrack)
            onTrack(report);
    }
}

bool CBitSlider::CursorOverSlider() const
{
    return GetScreenRect().Contains(wxGetMousePosition());
}

void CBitSlider::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    wxRect area = GetClientRect();
    // A client area 23 high gives a gradient 37 high that starts at -7, so the slider shows its
    // middle rows and neither end colour at its edges.
    area.Inflate(0, kBackgroundOverhang);
    dc.GradientFillLinear(area, m_top, m_bottom, wxSOUTH);
    DrawChannel(dc);
}

void CBitSlider::OnSize(wxSizeEvent& event)
{
    wxSize size = GetClientSize();
    m_state.SetClientSize(size.x, size.y);
    PlaceThumb();
    event.Skip();
}

void CBitSlider::OnMotion(wxMouseEvent& event)
{
    if (!IsEnabled())
        return;
    if (!m_state.PointerInside() && m_thumb != nullptr) {
        // Has to precede PlaceThumb, which moves the thumb only when this flag is set.
        m_state.SetPointerInside(true);
        m_thumb->Show();
        PlaceThumb();
    }
    Refresh();
    UpdateTip();
    // The button is tested as well as the state, so a motion with the button up never drags.
    if (m_state.Dragging() && event.LeftIsDown()) {
        Report(m_state.Drag(event.GetX()));
        PlaceThumb();
        UpdateTip();
    }
}

void CBitSlider::OnDown(wxMouseEvent& event)
{
    if (!IsEnabled())
        return;
    // The capture brings motion and release here even when the pointer leaves the window. After a
    // press forwarded by the thumb, it also makes the following events come straight to the
    // slider.
    if (!HasCapture())
        CaptureMouse();
    SetFocus();
    Report(m_state.Press(event.GetX()));
    PlaceThumb();
    UpdateTip();
}

void CBitSlider::OnUp(wxMouseEvent& event)
{
    Refresh();
    if (!m_state.Dragging())
        return;
    // The mouse is freed before Report, so onTrack runs without the capture held.
    if (HasCapture())
        ReleaseMouse();
    Report(m_state.Release(event.GetX()));
    PlaceThumb();
    UpdateTip();
}

void CBitSlider::OnLeave(wxMouseEvent& event)
{
    // Moving from the slider onto its thumb can arrive as a leave too. Testing the screen position
    // keeps the thumb from being hidden just as the pointer reaches it.
    if (!CursorOverSlider())
        HideThumb();
    Refresh();
    event.Skip();
}

// A drag cut off by another window taking the mouse ends where the pointer was last seen.
void CBitSlider::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The event has no position, so the pointer's is asked for. The capture is already gone and
    // needs no ReleaseMouse, and without a drag Release returns no reports.
    Report(m_state.Release(ScreenToClient(wxGetMousePosition()).x));
    PlaceThumb();
}

// Pictures.

wxBitmap DrawChannelStrip(const wxColour& colour)
{
    wxBitmap strip(CBitSlider::kStripWidth, CBitSlider::kStripHeight, 24);
    wxMemoryDC dc(strip);
    // Rows outside the band keep the mask colour and are left out when the strip is drawn. A band
    // colour equal to it would vanish as well.
    dc.SetBackground(wxBrush(kTransparent));
    dc.Clear();
    // A band across the middle: light top edge, the colour, dark bottom edge.
    const int top = CBitSlider::kStripHeight / 2 - 2;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    // With a height of 15, top is 7 - 2 = 5, so the band fills rows 5 to 9 and leaves five rows
    // free on either side.
    dc.DrawRectangle(0, top, CBitSlider::kStripWidth, 5);
    dc.SetPen(wxPen(colour.ChangeLightness(140)));
    // DrawLine leaves out its end point, so ending at kStripWidth still fills the last column.
    dc.DrawLine(0, top, CBitSlider::kStripWidth, top);
    dc.SetPen(wxPen(colour.ChangeLightness(70)));
    dc.DrawLine(0, top + 4, CBitSlider::kStripWidth, top + 4);
    // The bitmap has to leave the memory dc before other code uses it.
    dc.SelectObject(wxNullBitmap);
    return strip;
}

// The picture is exactly one thumb cell, so the hover and press rules fall back to cell 0 and the
// thumb looks the same in each state.
wxBitmap DrawThumbPicture()
{
    wxBitmap thumb(CBitSlider::kThumbWidth, CBitSlider::kThumbHeight, 24);
    wxMemoryDC dc(thumb);
    dc.SetBackground(wxBrush(wxColour(40, 40, 40)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(200, 200, 200)));
    dc.DrawLine(1, 1, 1, CBitSlider::kThumbHeight - 1);
    dc.SelectObject(wxNullBitmap);
    return thumb;
}

}  // namespace rwbrowser
