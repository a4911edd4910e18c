// The hex view's state without a window: its own copy of the bytes, the caret (byte and
// column), the selection, the highlighted range and the top row, with the edits and
// copies the view offers. Edits change only this copy, never the movie.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace rwbrowser {

enum class HexArea : int { Address = 0, Text = 1, HighNibble = 2, LowNibble = 3 };

// Column geometry in cells (one cell is the width of "0").
struct HexGeometry {
    bool showAddress = true;
    bool longAddress = true;   // 8 digits, else 4
    bool showHex = true;
    bool showText = true;
    int AddressCells() const { return showAddress ? (longAddress ? 9 : 5) : 0; }
    int HexCells(int bytesPerRow) const { return showHex ? 3 * bytesPerRow : 0; }
};

// The bytes per row that fill a client width (pixels), at least 8.
int FitBytesPerRow(int clientWidth, int cellWidth, const HexGeometry& geometry);

class CHexModel {
public:
    static constexpr long kNone = -1;

    void SetData(const uint8_t* bytes, size_t length);
    void ResetData() { SetData(nullptr, 0); }
    const std::vector<uint8_t>& Data() const { return m_data; }
    long Length() const { return static_cast<long>(m_data.size()); }

    int BytesPerRow() const { return m_bytesPerRow; }
    void SetBytesPerRow(int bytes);
    long Top() const { return m_top; }
    void SetTop(long top);
    int VisibleRows() const { return m_visibleRows; }
    void SetVisibleRows(int rows) { m_visibleRows = rows > 0 ? rows : 1; }

    long Caret() const { return m_caret; }
    HexArea Area() const { return m_area; }
    void SetCaret(long offset, HexArea area);

    // The highlighted bytes [start, end) and whether blue (a tag) or green (none).
    void HighlightRange(long start, long end);
    void ClearHighlight();
    long HighlightStart() const { return m_highlightStart; }
    long HighlightEnd() const { return m_highlightEnd; }
    bool IsHighlighted(long offset) const { return offset >= m_highlightStart && offset < m_highlightEnd; }

    bool HasSelection() const { return m_selStart != kNone && m_selEnd != kNone; }
    long SelectionLow() const { return std::min(m_selStart, m_selEnd); }
    long SelectionHigh() const { return std::max(m_selStart, m_selEnd); }
    bool IsSelected(long offset) const;
    void ClearSelection();
    void SelectAll();
    // The selection's anchor and its moving end.
    void SetSelection(long anchor, long end);

    // Moves the caret by columns (dx: nibbles in the hex column, bytes in the text column)
    // and rows; a move past the end is undone. The view scrolls by a row to follow it.
    void MoveCaret(int dx, int dy);
    // Arrow keys, Home/End (toRowEdge false: Ctrl, the data's edge), with Shift extending
    // the selection.
    enum class Key { Left, Right, Up, Down, Home, End, CtrlHome, CtrlEnd, PageUp, PageDown, Tab };
    void PressKey(Key key, bool shift);
    // Typing: a hex digit (lower case) in the hex column, any character in the text
    // column; true when a byte changed.
    bool Type(char c);
    // Removes the byte before the caret.
    bool Backspace();
    // Inserts as many zero bytes as the selection holds (one without a selection).
    void InsertZeros();
    void DeleteRange(long start, long end);
    void InsertBytes(long offset, const std::vector<uint8_t>& bytes);
    // Inserts clipboard bytes in place of the selection, or at the caret (after the caret
    // byte when the caret is on its low nibble).
    void Paste(const std::vector<uint8_t>& bytes);

    // The selected bytes, and the text copy: printable characters (others as ".") in the
    // text column, two digits and a blank per byte in the hex column.
    std::vector<uint8_t> SelectedBytes() const;
    std::string SelectedText() const;

    // The byte and area under a cell (column counted from the left edge of the address
    // column, row from the top row); false when nothing is there.
    bool HitTest(int cellColumn, int row, const HexGeometry& geometry, long& offset, HexArea& area) const;

private:
    void KeepCaretInView();

    std::vector<uint8_t> m_data;
    int m_bytesPerRow = 8;
    int m_visibleRows = 1;
    long m_top = 0;
    long m_caret = 0;
    HexArea m_area = HexArea::HighNibble;
    long m_selStart = kNone;
    long m_selEnd = kNone;
    long m_highlightStart = kNone;
    long m_highlightEnd = kNone;
};

}  // namespace rwbrowser
