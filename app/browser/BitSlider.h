// The frame slider of the playback bar: a slider that paints its channel from two strip
// pictures (the elapsed part left of the thumb, the remaining part right of it) and shows
// a small picture thumb only while the pointer is over it.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

#include <functional>
#include <memory>

#include "BitSliderLogic.h"

namespace rwbrowser {

// Pixels of this colour are left out when a strip is drawn.
inline constexpr unsigned long kStripTransparentColour = 0xC0C0C0;

// A picture cut into equal cells. A picture that could not be made has no cells and
// draws nothing.
class CBitmapStrip {
public:
    CBitmapStrip(const wxBitmap& bitmap, int cellWidth, int cellHeight, bool transparent = true);

    int CellCount() const { return m_cells.count; }
    bool CellRect(int index, SliderRect& cell) const { return m_cells.CellRect(index, cell); }
    wxSize CellSize() const { return {m_cells.cellWidth, m_cells.cellHeight}; }
    // Draws cell index at the origin.
    void DrawCell(int index, wxDC& dc) const;
    // Draws the picture from row sourceY down into the area; a width or height of 0 is the
    // picture's own. Transparent strips are always stretched.
    void DrawWhole(wxDC& dc, int x, int y, int width, int height, int sourceY, bool stretch) const;

private:
    wxImage m_image;
    StripCells m_cells;
    bool m_transparent;
};

// A window that shows one cell of a strip by its hover/press state; as a slider's thumb it
// passes its mouse events on to the slider.
class CBitWnd : public wxWindow {
public:
    CBitWnd(wxWindow* parent, wxWindowID id);

    void LoadStrip(const wxBitmap& bitmap, int cellWidth, int cellHeight);
    const CBitmapStrip* Strip() const { return m_strip.get(); }
    void SetShowRect(const wxRect& rect) { m_showRect = rect; }
    const wxRect& ShowRect() const { return m_showRect; }
    void SetForward(bool forward) { m_forward = forward; }
    void SetToggle(bool toggle) { m_state.toggle = toggle; }
    void SetCommandOnPress(bool onPress) { m_commandOnPress = onPress; }
    int Cell() const { return m_state.cell; }

private:
    // Applies one of the cell rules; a changed cell is painted again.
    void Apply(void (BitWndCellState::*rule)());
    void SendCommand();
    void Forward(wxMouseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnDown(wxMouseEvent& event);
    void OnUp(wxMouseEvent& event);

    BitWndCellState m_state;
    std::unique_ptr<CBitmapStrip> m_strip;
    wxRect m_showRect;
    bool m_forward = false;
    bool m_commandOnPress = false;
    bool m_tracking = false;
};

class CBitSlider : public wxWindow {
public:
    // Strip pictures: 100 x 15 channel strips, the thumb 4 x 11.
    static constexpr int kStripWidth = 100;
    static constexpr int kStripHeight = 15;
    static constexpr int kThumbWidth = 4;
    static constexpr int kThumbHeight = 11;

    CBitSlider(wxWindow* parent, wxWindowID id);
    ~CBitSlider() override;

    // Every track report of a press, a drag or a release.
    std::function<void(const TrackReport&)> onTrack;

    void CreateThumb(const wxBitmap& thumbPicture);
    void LoadThumbStrip(const wxBitmap& thumbPicture);
    void SetChannelBitmaps(const wxBitmap& remaining, const wxBitmap& elapsed);
    void SetThumbOffset(int offset);
    // The colours the background is filled with, from top to bottom.
    void SetBackgroundColours(const wxColour& top, const wxColour& bottom);

    void SetRange(int minimum, int maximum);
    // Sets the position and repaints the channel.
    void SetValue(int position);
    int GetValue() const { return m_state.Position(); }
    int GetMin() const { return m_state.Minimum(); }
    int GetMax() const { return m_state.Maximum(); }
    bool Enable(bool enable = true) override;
    void UpdateTip();
    bool IsThumbShown() const;

protected:
    wxSize DoGetBestSize() const override { return {100, 23}; }

private:
    void DrawChannel(wxDC& dc);
    void PlaceThumb();
    void HideThumb();
    void Report(const std::vector<TrackReport>& reports);
    bool CursorOverSlider() const;
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnDown(wxMouseEvent& event);
    void OnUp(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    CBitSliderState m_state;
    CBitWnd* m_thumb = nullptr;
    std::unique_ptr<CBitmapStrip> m_elapsed;
    std::unique_ptr<CBitmapStrip> m_remaining;
    wxColour m_top{0xC4, 0xD8, 0xF0};
    wxColour m_bottom{0x9D, 0xBB, 0xE6};
    wxString m_tip;
};

// The pictures of one look: the channel strips drawn in the look's colour, the thumb.
wxBitmap DrawChannelStrip(const wxColour& colour);
wxBitmap DrawThumbPicture();

}  // namespace rwbrowser
