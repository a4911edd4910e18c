/*
 * Shows a byte buffer as address, hex and character columns, and turns paint, keyboard, mouse,
 * wheel and scroll events into calls on m_model. The model holds the bytes, caret, selection,
 * highlight and top offset; the window adds only cell measurements, the column geometry and the
 * state of a mouse drag. Handlers change the model first and then call Changed, or just Refresh
 * where neither the length nor the top row can have moved. Painting and hit testing use the same
 * cell sizes and geometry, so a click lands on the byte drawn there.
 */
#include "HexView.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <cctype>
#include <cstdio>

#include "ReportList.h"

namespace rwbrowser {

namespace {

// The raw bytes travel under this clipboard format name.
const char* const kBinaryFormat = "BinaryData";
const wxColour kTagHighlight(0, 0, 255);

}  // namespace

// wxWANTS_CHARS lets Tab and the arrow keys reach OnKeyDown instead of moving the focus.
// wxFULL_REPAINT_ON_RESIZE redraws the whole window on a size change, which is needed because the
// number of bytes per row, and so every cell's place, depends on the width.
CHexEditCtr::CHexEditCtr(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      m_font(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE).FaceName("Courier New"))
{
    if (!m_font.IsOk())
        m_font = wxSystemSettings::GetFont(wxSYS_ANSI_FIXED_FONT);
    // wxAutoBufferedPaintDC in OnPaint requires this style; it also means that the background is
    // not erased beforehand, so OnPaint has to fill it.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    MeasureCells();
    Bind(wxEVT_PAINT, &CHexEditCtr::OnPaint, this);
    Bind(wxEVT_KEY_DOWN, &CHexEditCtr::OnKeyDown, this);
    Bind(wxEVT_CHAR, &CHexEditCtr::OnChar, this);
    Bind(wxEVT_LEFT_DOWN, &CHexEditCtr::OnMouse, this);
    Bind(wxEVT_MOTION, &CHexEditCtr::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CHexEditCtr::OnMouse, this);
    Bind(wxEVT_MOUSEWHEEL, &CHexEditCtr::OnWheel, this);
    Bind(wxEVT_SCROLLWIN_TOP, &CHexEditCtr::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_BOTTOM, &CHexEditCtr::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEUP, &CHexEditCtr::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &CHexEditCtr::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEUP, &CHexEditCtr::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CHexEditCtr::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CHexEditCtr::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CHexEditCtr::OnScroll, this);
    // No Refresh is needed here, since the window style already repaints everything. Skip lets
    // wxWidgets go on with its own handling of the size event.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        UpdateLayout();
        event.Skip();
    });
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) {
        EditMenuCommands commands;
        commands.canCopy = [this] { return !m_model.Data().empty() && m_model.HasSelection(); };
        commands.copy = [this] { Copy(); };
        commands.canSelectAll = [this] { return m_model.Length() > 0; };
        commands.selectAll = [this] { SelectAll(); };
        // onHide is optional, and calling an empty std::function would throw, hence the test when
        // the command runs.
        commands.hide = [this] {
            if (onHide)
                onHide();
        };
        ShowEditContextMenu(this, commands);
    });
}

// One "0" stands for all cells, which relies on a fixed-pitch font. Both sizes are kept at 1 or
// more because UpdateLayout, OnPaint and HitTestPoint divide by them.
void CHexEditCtr::MeasureCells()
{
    wxClientDC dc(this);
    dc.SetFont(m_font);
    wxSize zero = dc.GetTextExtent("0");
    m_cellWidth = std::max(zero.x, 1);
    m_rowHeight = std::max(zero.y, 1);
}

// Bytes per row must be set first, since the row count and scroll position are derived from it.
// The count rounds up so that a partial last row can be reached: 17 bytes at 8 per row give (17 +
// 7) / 8 = 3 rows. The scroll bar works in rows while the model's top is a byte offset, hence the
// division.
void CHexEditCtr::UpdateLayout()
{
    wxSize client = GetClientSize();
    m_model.SetBytesPerRow(FitBytesPerRow(client.x, m_cellWidth, m_geometry));
    m_model.SetVisibleRows(std::max(client.y / m_rowHeight, 1));
    const long rows = (m_model.Length() + m_model.BytesPerRow() - 1) / m_model.BytesPerRow();
    SetScrollbar(wxVERTICAL, static_cast<int>(m_model.Top() / m_model.BytesPerRow()), m_model.VisibleRows(),
                 static_cast<int>(rows));
}

// The common ending for whatever may alter the length or the top row: the scroll bar is brought in
// line before the repaint is requested.
void CHexEditCtr::Changed()
{
    UpdateLayout();
    Refresh();
}

void CHexEditCtr::SetData(const uint8_t* bytes, size_t length)
{
    m_model.SetData(bytes, length);
    Changed();
}

void CHexEditCtr::ResetData()
{
    m_model.ResetData();
    Changed();
}

// Goes through Changed and not just Refresh, because the model moves its top row to the
// highlighted bytes and the scroll bar has to follow.
void CHexEditCtr::HighlightRange(long start, long end)
{
    m_model.HighlightRange(start, end);
    Changed();
}

void CHexEditCtr::ClearHighlight()
{
    m_model.ClearHighlight();
    Refresh();
}

void CHexEditCtr::SelectAll()
{
    m_model.SelectAll();
    Refresh();
}

// Puts the selection on the clipboard in two formats at once, so that this view can take back
// exact bytes while other programs get text. With nothing selected, or when the clipboard can't be
// opened, its contents stay as they are.
void CHexEditCtr::Copy()
{
    std::vector<uint8_t> bytes = m_model.SelectedBytes();
    if (bytes.empty())
        return;
    wxClipboardLocker lock;
    if (!lock)
        return;
    // Ownership passes on at each step: the composite owns the objects given to Add, and the
    // clipboard owns the composite after SetData. None of them may be deleted here.
    auto* both = new wxDataObjectComposite;
    auto* raw = new wxCustomDataObject(wxDataFormat(kBinaryFormat));
    std::vector<uint8_t> block = bytes;
    block.push_back(0);
    raw->SetData(block.size(), block.data());
    both->Add(raw);
    // The true marks text as the preferred format. From8BitData maps each character of the copy
    // one to one, without regard to the locale.
    both->Add(new wxTextDataObject(wxString::From8BitData(m_model.SelectedText().c_str())), true);
    wxTheClipboard->SetData(both);
}

// The raw format is tried first, because the text copy has lost the unprintable bytes to dots.
// Plain text is taken character by character and not parsed as hex: the text "4A" gives the two
// bytes 0x34 and 0x41.
void CHexEditCtr::Paste()
{
    wxClipboardLocker lock;
    if (!lock)
        return;
    std::vector<uint8_t> bytes;
    wxDataFormat binary(kBinaryFormat);
    if (wxTheClipboard->IsSupported(binary)) {
        wxCustomDataObject raw(binary);
        if (wxTheClipboard->GetData(raw)) {
            auto* data = static_cast<const uint8_t*>(raw.GetData());
            bytes.assign(data, data + raw.GetSize());
        }
    } else if (wxTheClipboard->IsSupported(wxDF_TEXT)) {
        wxTextDataObject text;
        if (wxTheClipboard->GetData(text)) {
            wxScopedCharBuffer chars = text.GetText().To8BitData();
            bytes.assign(chars.data(), chars.data() + chars.length());
        }
    }
    if (bytes.empty())
        return;
    m_model.Paste(bytes);
    Changed();
}

// Negative positions occur while the mouse is captured and leaves the window. They must be refused
// before the division, which rounds toward zero: -3 / 8 is 0 and would count as the first column.
bool CHexEditCtr::HitTestPoint(const wxPoint& point, long& offset, HexArea& area) const
{
    if (point.x < 0 || point.y < 0)
        return false;
    return m_model.HitTest(point.x / m_cellWidth, point.y / m_rowHeight, m_geometry, offset, area);
}

void CHexEditCtr::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    const wxColour selectedBack = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour selectedText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    dc.SetBackground(wxBrush(window));
    dc.Clear();
    if (m_model.Data().empty())
        return;
    dc.SetFont(m_font);
    // Without the solid mode the text background colours set below would not be painted, and
    // selected cells would not stand out.
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    const std::vector<uint8_t>& data = m_model.Data();
    const int perRow = m_model.BytesPerRow();
    // With a 9-cell address, 8-pixel cells and 16 bytes per row, the hex column starts at 72 and
    // the text column at 72 + 48 * 8 = 456.
    const int hexX = m_geometry.AddressCells() * m_cellWidth;
    const int textX = hexX + m_geometry.HexCells(perRow) * m_cellWidth;
    // The selection is painted only in the column the caret stands in, so the user sees which form
    // a copy will take.
    const bool hexSelection = m_model.Area() == HexArea::HighNibble || m_model.Area() == HexArea::LowNibble;
    const int rows = GetClientSize().y / m_rowHeight;
    for (int row = 0; row < rows; ++row) {
        const long start = m_model.Top() + static_cast<long>(row) * perRow;
        if (start >= m_model.Length())
            break;
        const int y = row * m_rowHeight;
        char address[16];
        std::snprintf(address, sizeof address, "%08lX", start);
        dc.SetTextForeground(text);
        dc.SetTextBackground(window);
        dc.DrawText(address, 0, y);
        // The second condition ends a partial last row at the last byte.
        for (int column = 0; column < perRow && start + column < m_model.Length(); ++column) {
            const long offset = start + column;
            const uint8_t byte = data[static_cast<size_t>(offset)];
            const bool selected = m_model.IsSelected(offset);
            char hex[4];
            // Two digits, a blank and the terminating zero fill the four characters exactly. The
            // blank is drawn too, so a selected run has no gaps between its bytes.
            std::snprintf(hex, sizeof hex, "%02X ", byte);
            // Selection colours win over the highlight, which changes only the colour of the
            // digits.
            dc.SetTextForeground(selected && hexSelection ? selectedText
                                 : m_model.IsHighlighted(offset) ? kTagHighlight
                                                                 : text);
            dc.SetTextBackground(selected && hexSelection ? selectedBack : window);
            dc.DrawText(hex, hexX + 3 * column * m_cellWidth, y);
            // The byte is unsigned, so isprint gets a value from 0 to 255 as it demands; a
            // negative char would be undefined behaviour.
            const char shown[2] = {std::isprint(byte) ? static_cast<char>(byte) : '.', 0};
            const bool textSelected = selected && m_model.Area() == HexArea::Text;
            dc.SetTextForeground(textSelected ? selectedText : text);
            dc.SetTextBackground(textSelected ? selectedBack : window);
            dc.DrawText(wxString::From8BitData(shown), textX + column * m_cellWidth, y);
        }
    }
    // The caret: one cell, in the column it stands in.
    const long relative = m_model.Caret() - m_model.Top();
    // A selection takes the caret's place, and a caret scrolled out of view is not drawn. With 8
    // bytes per row, top 16 and caret 29, relative is 13, which is row 1, column 5.
    if (HasFocus() && !m_model.HasSelection() && relative >= 0 && relative < static_cast<long>(rows) * perRow) {
        const int row = static_cast<int>(relative / perRow);
        const int column = static_cast<int>(relative % perRow);
        int x = 0;
        switch (m_model.Area()) {
        case HexArea::Address: x = 0; break;
        case HexArea::Text: x = textX + column * m_cellWidth; break;
        case HexArea::HighNibble: x = hexX + 3 * column * m_cellWidth; break;
        case HexArea::LowNibble: x = hexX + (3 * column + 1) * m_cellWidth; break;
        }
        // Inverting keeps the character under the caret readable. The copy mode is restored
        // afterwards so that later drawing is not inverted.
        dc.SetLogicalFunction(wxINVERT);
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(x, row * m_rowHeight, m_cellWidth, m_rowHeight);
        dc.SetLogicalFunction(wxCOPY);
    }
}

// Shared edit keys come first, then caret movement and edits that need data. Keys not used here
// must be skipped, or wxWidgets would not generate the character event that OnChar relies on for
// typing.
void CHexEditCtr::OnKeyDown(wxKeyEvent& event)
{
    EditMenuCommands commands;
    commands.canCopy = [this] { return m_model.HasSelection(); };
    commands.copy = [this] { Copy(); };
    commands.canSelectAll = [this] { return m_model.Length() > 0; };
    commands.selectAll = [this] { SelectAll(); };
    if (HandleEditKeys(event, commands))
        return;
    if (m_model.Data().empty()) {
        event.Skip();
        return;
    }
    const bool shift = event.ShiftDown();
    const bool control = event.ControlDown();
    using Key = CHexModel::Key;
    switch (event.GetKeyCode()) {
    case WXK_LEFT: m_model.PressKey(Key::Left, shift); break;
    case WXK_RIGHT: m_model.PressKey(Key::Right, shift); break;
    case WXK_UP: m_model.PressKey(Key::Up, shift); break;
    case WXK_DOWN: m_model.PressKey(Key::Down, shift); break;
    case WXK_HOME: m_model.PressKey(control ? Key::CtrlHome : Key::Home, shift); break;
    case WXK_END: m_model.PressKey(control ? Key::CtrlEnd : Key::End, shift); break;
    case WXK_PAGEUP: m_model.PressKey(Key::PageUp, shift); break;
    case WXK_PAGEDOWN: m_model.PressKey(Key::PageDown, shift); break;
    case WXK_TAB: m_model.PressKey(Key::Tab, false); break;
    case WXK_INSERT: m_model.InsertZeros(); break;
    case WXK_BACK: m_model.Backspace(); break;
    default:
        // Returns instead of breaking, since Paste calls Changed itself when it inserted
        // something.
        if (control && event.GetKeyCode() == 'V') {
            Paste();
            return;
        }
        // The copy has to precede the deletion, which removes the bytes it reads. SelectionHigh is
        // the last selected byte while DeleteRange takes an exclusive end: a selection of 4 to 6
        // becomes DeleteRange(4, 7).
        if (control && event.GetKeyCode() == 'X' && m_model.HasSelection()) {
            Copy();
            m_model.DeleteRange(m_model.SelectionLow(), m_model.SelectionHigh() + 1);
            break;
        }
        event.Skip();
        return;
    }
    Changed();
}

void CHexEditCtr::OnChar(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    // Control combinations belong to OnKeyDown, and codes outside 32 to 255 are not characters
    // that fit one byte.
    if (m_model.Data().empty() || event.ControlDown() || code < 32 || code > 255) {
        event.Skip();
        return;
    }
    if (m_model.Type(static_cast<char>(code)))
        Changed();
}

// Serves press, motion and release. A plain press sets the anchor and captures the mouse, motion
// extends the selection from that anchor, and release ends the drag; motion without a started drag
// is ignored.
void CHexEditCtr::OnMouse(wxMouseEvent& event)
{
    long offset = 0;
    HexArea area = HexArea::Address;
    const bool hit = !m_model.Data().empty() && HitTestPoint(event.GetPosition(), offset, area);
    if (event.LeftDown()) {
        SetFocus();
        if (!hit)
            return;
        // Read before SetCaret overwrites it, as it anchors a new Shift selection: caret at 10 and
        // Shift+click on 20 select from 10 to 20.
        const long before = m_model.Caret();
        m_model.SetCaret(offset, area);
        if (event.ShiftDown()) {
            m_model.SetSelection(m_model.HasSelection() ? m_model.SelectionLow() : before, offset);
        } else {
            // A drag from here selects; a plain click only places the caret.
            m_model.ClearSelection();
            m_dragAnchor = offset;
            m_dragging = true;
            CaptureMouse();
        }
        Refresh();
        return;
    }
    if (!m_dragging)
        return;
    // Movement within the pressed byte is ignored, so a slightly shaky click does not turn into a
    // one-byte selection.
    if (hit && offset < m_model.Length() && offset != m_dragAnchor) {
        m_model.SetSelection(m_dragAnchor, offset);
        Refresh();
    }
    if (event.LeftUp()) {
        m_dragging = false;
        if (HasCapture())
            ReleaseMouse();
    }
}

// Moves one row per event, whatever the size of the rotation. With 100 bytes, 8 per row and 10
// visible rows, last is 20, so tops 0, 8 and 16 can still move down but 24 can't. If all the data
// fits, last is zero or negative and the wheel can't move down.
void CHexEditCtr::OnWheel(wxMouseEvent& event)
{
    if (m_model.Data().empty()) {
        event.Skip();
        return;
    }
    const long step = m_model.BytesPerRow();
    const long last = m_model.Length() - static_cast<long>(m_model.VisibleRows()) * step;
    if (event.GetWheelRotation() > 0 && m_model.Top() > 0)
        m_model.SetTop(m_model.Top() - step);
    else if (event.GetWheelRotation() < 0 && m_model.Top() < last)
        m_model.SetTop(m_model.Top() + step);
    Changed();
}

void CHexEditCtr::OnScroll(wxScrollWinEvent& event)
{
    if (m_model.Data().empty())
        return;
    const long step = m_model.BytesPerRow();
    const long page = static_cast<long>(m_model.VisibleRows()) * step;
    // Raised to at least 0 when the data is shorter than a page, because std::clamp below needs an
    // upper bound no smaller than the lower one.
    const long last = std::max(m_model.Length() - page, 0L);
    long top = m_model.Top();
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLLWIN_LINEUP)
        top -= step;
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
        top += step;
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
        top -= page;
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
        top += page;
    else if (type == wxEVT_SCROLLWIN_TOP)
        top = 0;
    else if (type == wxEVT_SCROLLWIN_BOTTOM)
        top = last;
    else
        top = static_cast<long>(event.GetPosition()) * step;
    m_model.SetTop(std::clamp(top, 0L, last));
    Changed();
}

}  // namespace rwbrowser
