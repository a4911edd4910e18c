// The "Hex" page: the whole decompressed movie file as addresses, hexadecimal bytes and
// characters, with the selected tag's bytes highlighted. The user moves a caret, selects,
// copies (as text and as raw "BinaryData") and edits the view's own copy of the bytes.
#pragma once

#include <wx/window.h>

#include <functional>

#include "HexModel.h"

namespace rwbrowser {

class CHexEditCtr : public wxWindow {
public:
    explicit CHexEditCtr(wxWindow* parent);

    void SetData(const uint8_t* bytes, size_t length);
    void ResetData();
    // The bytes [start, end) are shown in blue and their row comes to the top.
    void HighlightRange(long start, long end);
    void ClearHighlight();
    void Copy();
    void Paste();
    void SelectAll();

    const CHexModel& Model() const { return m_model; }
    std::function<void()> onHide;

private:
    void OnPaint(wxPaintEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void MeasureCells();
    void UpdateLayout();
    bool HitTestPoint(const wxPoint& point, long& offset, HexArea& area) const;
    void Changed();

    CHexModel m_model;
    HexGeometry m_geometry;
    wxFont m_font;
    int m_cellWidth = 8;
    int m_rowHeight = 16;
    bool m_dragging = false;
    long m_dragAnchor = 0;
};

}  // namespace rwbrowser
