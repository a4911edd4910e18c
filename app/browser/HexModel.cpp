/*
 * Holds an editable byte buffer with its caret, selection, highlight and scroll position, and does
 * no drawing. PressKey moves the caret through MoveCaret, which also scrolls through
 * KeepCaretInView; Type, Paste and the insert and delete methods change m_data and drop the
 * selection. A selection includes the bytes at both of its ends, whereas DeleteRange takes an end
 * that is left out. HitTest turns a cell position into an offset and area for the caller.
 */
#include "HexModel.h"

#include <algorithm>
#include <cctype>

namespace rwbrowser {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool IsHexColumn(HexArea area)
{
    return area == HexArea::HighNibble || area == HexArea::LowNibble;
}

}  // namespace

// A cell width of 0 would divide by zero, so it gives the minimum of 8. With 650 pixels, cells of
// 10, a short address and hex shown, (650 - 10 - 60) / 40 gives 14 bytes.
int FitBytesPerRow(int clientWidth, int cellWidth, const HexGeometry& geometry)
{
    if (cellWidth <= 0)
        return 8;
    int width = clientWidth - 10;
    if (geometry.showAddress)
        width -= (geometry.longAddress ? 10 : 6) * cellWidth;
    int perByte = (geometry.showHex ? 4 : 1) * cellWidth;
    return std::max(width / perByte, 8);
}

void CHexModel::SetData(const uint8_t* bytes, size_t length)
{
    if (bytes == nullptr)
        length = 0;
    m_data.assign(bytes, bytes + length);
    ClearSelection();
    m_caret = 0;
    m_area = HexArea::HighNibble;
    m_top = 0;
}

// m_bytesPerRow is used as a divisor, so it stays at 1 or more. SetTop then moves the top back to
// a row start: 48 becomes 40 when rows change to 10 bytes.
void CHexModel::SetBytesPerRow(int bytes)
{
    m_bytesPerRow = std::max(bytes, 1);
    SetTop(m_top);
}

void CHexModel::SetTop(long top)
{
    top = std::max(top, 0L);
    m_top = top - top % m_bytesPerRow;
}

// The caret may stand at Length(), one past the last byte, where inserting appends; MoveCaret does
// not step there.
void CHexModel::SetCaret(long offset, HexArea area)
{
    m_caret = std::clamp(offset, 0L, Length());
    m_area = area;
}

void CHexModel::HighlightRange(long start, long end)
{
    m_highlightStart = start;
    m_highlightEnd = end;
    m_caret = std::clamp(start, 0L, Length());
    SetTop(start);
}

void CHexModel::ClearHighlight()
{
    m_highlightStart = kNone;
    m_highlightEnd = kNone;
}

bool CHexModel::IsSelected(long offset) const
{
    return HasSelection() && offset >= SelectionLow() && offset <= SelectionHigh();
}

void CHexModel::ClearSelection()
{
    m_selStart = kNone;
    m_selEnd = kNone;
}

void CHexModel::SelectAll()
{
    if (m_data.empty())
        return;
    m_selStart = 0;
    m_selEnd = Length() - 1;
}

void CHexModel::SetSelection(long anchor, long end)
{
    m_selStart = anchor;
    m_selEnd = end;
}

void CHexModel::KeepCaretInView()
{
    const long page = static_cast<long>(m_visibleRows) * m_bytesPerRow;
    if (m_caret < m_top && m_top > 0)
        m_top -= m_bytesPerRow;
    else if (m_caret >= m_top + page && m_top < Length() - page)
        m_top += m_bytesPerRow;
}

// In the hex columns a sideways step is one digit, so right from the low digit of byte 5 leads to
// the high digit of byte 6. A step of 0, 0 only runs the range check and the scrolling, which
// PressKey uses after it has set the caret itself.
void CHexModel::MoveCaret(int dx, int dy)
{
    if (m_area == HexArea::Address)
        return;
    long offset = m_caret;
    HexArea area = m_area;
    if (m_area == HexArea::Text) {
        offset += dx + static_cast<long>(dy) * m_bytesPerRow;
    } else {
        if (dx > 0) {
            if (area == HexArea::HighNibble) {
                area = HexArea::LowNibble;
            } else {
                area = HexArea::HighNibble;
                ++offset;
            }
        } else if (dx < 0) {
            if (area == HexArea::LowNibble) {
                area = HexArea::HighNibble;
            } else {
                area = HexArea::LowNibble;
                --offset;
            }
        }
        offset += static_cast<long>(dy) * m_bytesPerRow;
    }
    // A move before the first byte or onto the end is undone.
    if (offset < 0 || offset >= Length())
        return;
    m_caret = offset;
    m_area = area;
    KeepCaretInView();
}

// With shift, a new selection is anchored at the caret before the move and ends at the caret after
// it; without shift the selection goes. Tab only switches between digits and text and leaves the
// selection as it is.
void CHexModel::PressKey(Key key, bool shift)
{
    if (key != Key::Tab) {
        if (!shift)
            ClearSelection();
        else if (!HasSelection())
            m_selStart = m_caret;
    }
    // Caret 37 in rows of 16 gives a row start of 32, and End goes to 47, or to the last byte if
    // that comes first.
    const long rowStart = m_caret - m_caret % m_bytesPerRow;
    const long page = static_cast<long>(m_visibleRows) * m_bytesPerRow;
    switch (key) {
    case Key::Left: MoveCaret(-1, 0); break;
    case Key::Right: MoveCaret(1, 0); break;
    case Key::Up: MoveCaret(0, -1); break;
    case Key::Down: MoveCaret(0, 1); break;
    case Key::Home: m_caret = rowStart; MoveCaret(0, 0); break;
    case Key::CtrlHome: m_caret = 0; MoveCaret(0, 0); break;
    case Key::End: m_caret = std::min(rowStart + m_bytesPerRow - 1, Length() - 1); MoveCaret(0, 0); break;
    case Key::CtrlEnd: m_caret = Length() - 1; MoveCaret(0, 0); break;
    case Key::PageUp:
        if (m_top > 0)
            m_top = std::max(m_top - page, 0L);
        MoveCaret(0, 0);
        break;
    case Key::PageDown:
        if (m_top < Length() - page)
            m_top = std::min(m_top + page, Length() - page);
        MoveCaret(0, 0);
        break;
    case Key::Tab:
        m_area = IsHexColumn(m_area) ? HexArea::Text : HexArea::HighNibble;
        MoveCaret(0, 0);
        return;
    }
    if (shift)
        m_selEnd = m_caret;
}

bool CHexModel::Type(char c)
{
    if (m_data.empty() || c == '\t')
        return false;
    ClearSelection();
    // Typing overwrites and does not extend the data, so nothing can be typed past the last byte.
    if (m_caret >= Length())
        return false;
    uint8_t& byte = m_data[static_cast<size_t>(m_caret)];
    if (IsHexColumn(m_area)) {
        int nibble = HexValue(c);
        if (nibble < 0)
            return false;
        // Only the half under the caret changes: "a" typed on the high digit of 0x3C gives 0x0C |
        // 0xA0 = 0xAC.
        byte = m_area == HexArea::HighNibble ? static_cast<uint8_t>((byte & 0x0F) | (nibble << 4))
                                             : static_cast<uint8_t>((byte & 0xF0) | nibble);
    } else if (m_area == HexArea::Text) {
        byte = static_cast<uint8_t>(c);
    } else {
        return false;
    }
    MoveCaret(1, 0);
    return true;
}

bool CHexModel::Backspace()
{
    if (m_caret <= 0 || m_caret > Length())
        return false;
    const long at = m_caret - 1;
    DeleteRange(at, m_caret);
    m_caret = at;
    return true;
}

void CHexModel::DeleteRange(long start, long end)
{
    start = std::clamp(start, 0L, Length());
    // An end before start is raised to it, so a reversed range deletes nothing.
    end = std::clamp(end, start, Length());
    m_data.erase(m_data.begin() + start, m_data.begin() + end);
    ClearSelection();
    m_caret = std::min(m_caret, Length());
}

void CHexModel::InsertBytes(long offset, const std::vector<uint8_t>& bytes)
{
    offset = std::clamp(offset, 0L, Length());
    m_data.insert(m_data.begin() + offset, bytes.begin(), bytes.end());
    ClearSelection();
}

void CHexModel::InsertZeros()
{
    // A selection only sets the count: bytes 4 to 7 give 7 - 4 + 1 = 4 zeros, which go in at the
    // caret while the selected bytes stay.
    const long count = HasSelection() ? SelectionHigh() - SelectionLow() + 1 : 1;
    InsertBytes(m_caret, std::vector<uint8_t>(static_cast<size_t>(count), 0));
}

void CHexModel::Paste(const std::vector<uint8_t>& bytes)
{
    const long caret = m_caret;
    // From the low digit the bytes go in after the caret's byte. A selection is replaced instead,
    // and its low end is read before DeleteRange clears it.
    long at = m_caret + (m_area == HexArea::LowNibble ? 1 : 0);
    if (HasSelection()) {
        at = SelectionLow();
        DeleteRange(SelectionLow(), SelectionHigh() + 1);
    }
    InsertBytes(at, bytes);
    m_caret = std::min(caret, Length());
}

std::vector<uint8_t> CHexModel::SelectedBytes() const
{
    if (!HasSelection() || m_area == HexArea::Address || m_data.empty())
        return {};
    const long low = std::clamp(SelectionLow(), 0L, Length());
    const long high = std::clamp(SelectionHigh() + 1, low, Length());
    return std::vector<uint8_t>(m_data.begin() + low, m_data.begin() + high);
}

std::string CHexModel::SelectedText() const
{
    std::string text;
    for (uint8_t byte : SelectedBytes()) {
        if (m_area == HexArea::Text) {
            text += std::isprint(byte) ? static_cast<char>(byte) : '.';
        } else {
            // Bytes 0x0A and 0xFF become "0A FF ", with a space after each byte, the last
            // included.
            text += kHexDigits[byte >> 4];
            text += kHexDigits[byte & 0x0F];
            text += ' ';
        }
    }
    return text;
}

bool CHexModel::HitTest(int cellColumn, int row, const HexGeometry& geometry, long& offset, HexArea& area) const
{
    if (row < 0 || row > m_visibleRows)
        return false;
    const long rowStart = m_top + static_cast<long>(row) * m_bytesPerRow;
    if (rowStart > Length())
        return false;
    const int addressCells = geometry.AddressCells();
    const int hexX = addressCells;
    const int textX = hexX + geometry.HexCells(m_bytesPerRow);
    if (geometry.showAddress && cellColumn >= 0 && cellColumn < addressCells - 1) {
        offset = rowStart;
        area = HexArea::Address;
        return true;
    }
    if (geometry.showHex && cellColumn >= hexX && cellColumn < textX) {
        const int inHex = cellColumn - hexX;
        const int column = inHex / 3;
        const int digit = inHex % 3;
        // A byte takes two digit cells and a gap, and the gap counts as the next byte: cell 5 has
        // column 1 and digit 2, which gives the high digit of byte 2 in the row.
        offset = rowStart + column + (digit == 2 ? 1 : 0);
        area = digit == 1 ? HexArea::LowNibble : HexArea::HighNibble;
        offset = std::min(offset, Length());
        return true;
    }
    if (geometry.showText && cellColumn >= textX && cellColumn < textX + m_bytesPerRow) {
        offset = std::min(rowStart + (cellColumn - textX), Length());
        area = HexArea::Text;
        return true;
    }
    return false;
}

}  // namespace rwbrowser
