/*
 * Computes the slider's geometry, positions and track reports in plain numbers, and picks the
 * cells of strip pictures. The thumb's rectangle is derived from the channel's, which comes from
 * the client size, so the sizes have to be set before a rectangle or a click means anything.
 * Press, Drag and Release share two flags: one says that a press is open, the other that it has
 * sent a report, which decides whether Release adds a final one.
 */
#include "BitSliderLogic.h"

#include <algorithm>
#include <cstdio>

namespace rwbrowser {

void CBitSliderState::SetRange(int minimum, int maximum)
{
    m_min = minimum;
    // A maximum below the minimum is raised to it, because std::clamp in SetPosition needs ordered
    // bounds. The position is then clamped again to fit the new range.
    m_max = std::max(minimum, maximum);
    SetPosition(m_position);
}

void CBitSliderState::SetPosition(int position)
{
    m_position = std::clamp(position, m_min, m_max);
}

void CBitSliderState::SetClientSize(int width, int height)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
}

void CBitSliderState::SetThumbSize(int width, int height)
{
    m_thumbWidth = std::max(width, 0);
    m_thumbHeight = std::max(height, 0);
}

SliderRect CBitSliderState::ChannelRect() const
{
    const int middle = m_height / 2;
    SliderRect channel{kChannelInset, middle - 2, m_width - kChannelInset, middle + 2};
    // A client narrower than 16 would put right before left; the channel then gets width 0, which
    // SetPosFromPoint refuses.
    channel.right = std::max(channel.right, channel.left);
    return channel;
}

SliderRect CBitSliderState::NativeThumbRect() const
{
    SliderRect channel = ChannelRect();
    int centre = channel.left;
    // An empty range would divide by zero, so the thumb stays at the left end. The product is
    // taken in long long because it can exceed an int. For a width of 100, the channel runs from 8
    // to 92, and position 50 of 0 to 100 gives 8 + 50 * 84 / 100 = 50.
    if (m_max > m_min)
        centre += static_cast<int>(static_cast<long long>(m_position - m_min) * channel.Width() / (m_max - m_min));
    const int left = centre - m_thumbWidth / 2;
    return {left, 0, left + m_thumbWidth, m_height};
}

SliderRect CBitSliderState::ThumbRect() const
{
    SliderRect native = NativeThumbRect();
    const int left = native.left + (m_thumbWidth - native.Width()) / 2;
    return {left, m_thumbOffset, left + m_thumbWidth, m_thumbOffset + m_thumbHeight};
}

ChannelPaint CBitSliderState::PaintChannel(bool fromPaint) const
{
    ChannelPaint paint;
    const SliderRect client = ClientRect();
    SliderRect channel = ChannelRect();
    channel.left += 2;
    channel.right -= 2;
    const SliderRect native = NativeThumbRect();
    const SliderRect thumb = ThumbRect();

    if (m_position > m_min && thumb.left > channel.left) {
        // With a width of 100, a thumb 4 wide and position 50 of 0 to 100, the trimmed channel
        // starts at 10 and the thumb covers 48 to 52. The elapsed part ends at 48 with the pointer
        // inside, at 52 otherwise.
        const int end = m_pointerInside ? thumb.left : thumb.right;
        if (end - channel.left > 0)
            paint.elapsed = {true, {channel.left, client.top, end, client.bottom}};
    }
    if (m_max > m_position && channel.right > thumb.right) {
        const int width = channel.right - thumb.right - native.Width();
        const int left = fromPaint ? thumb.left : thumb.right;
        if (width > 0)
            paint.remaining = {true, {left, client.top, left + width, client.bottom}};
    }
    return paint;
}

bool CBitSliderState::SetPosFromPoint(int x)
{
    const SliderRect channel = ChannelRect();
    if (channel.Width() <= 0)
        return false;
    const double along = static_cast<double>(x - channel.left) / channel.Width();
    // This comes to m_min + along * (m_max - m_min) + 0.5, so the cast below rounds to the nearest
    // position for values from 0 up. In a channel from 8 to 92 with range 0 to 100, x = 50 gives
    // 50.5 and so 50.
    const double exact = m_min + along * (static_cast<double>(m_max) + 1 - m_min) + 0.5 * (1 - 2 * along);
    // The trackbar keeps the position within its range; a click past either end of a
    // slider already there changes nothing.
    const int wanted = static_cast<int>(std::clamp(exact, static_cast<double>(m_min), static_cast<double>(m_max)));
    if (wanted == m_position)
        return false;
    m_position = wanted;
    return true;
}

std::vector<TrackReport> CBitSliderState::Press(int x)
{
    std::vector<TrackReport> reports;
    m_dragging = true;
    m_reported = false;
    if (SetPosFromPoint(x)) {
        m_reported = true;
        reports.push_back({TrackCode::kThumbTrack, m_position});
    }
    return reports;
}

std::vector<TrackReport> CBitSliderState::Drag(int x)
{
    std::vector<TrackReport> reports;
    if (m_dragging && SetPosFromPoint(x)) {
        m_reported = true;
        reports.push_back({TrackCode::kThumbTrack, m_position});
    }
    return reports;
}

// Closes the press. A press that moves to 50, a drag to 60 and a release there send track 50,
// track 60 and position 60 in all; a click on the current position sends nothing.
std::vector<TrackReport> CBitSliderState::Release(int x)
{
    std::vector<TrackReport> reports;
    if (!m_dragging)
        return reports;
    m_dragging = false;
    if (SetPosFromPoint(x)) {
        reports.push_back({TrackCode::kThumbTrack, m_position});
        m_reported = true;
    }
    if (m_reported)
        reports.push_back({TrackCode::kThumbPosition, m_position});
    m_reported = false;
    return reports;
}

std::string CBitSliderState::TipText() const
{
    // Two ints of up to 11 characters, the slash and the terminator need 24 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", m_position, m_max);
    return text;
}

StripCells::StripCells(int bitmapWidth, int bitmapHeight, int cellWidth_, int cellHeight_)
    : cellWidth(cellWidth_ > 0 ? cellWidth_ : bitmapWidth), cellHeight(cellHeight_ > 0 ? cellHeight_ : bitmapHeight)
{
    // A square picture counts as side by side. A remainder too small for a whole cell is dropped:
    // a width of 10 with cells of 4 gives 2.
    vertical = bitmapWidth < bitmapHeight;
    if (vertical)
        count = cellHeight > 0 ? bitmapHeight / cellHeight : 0;
    else
        count = cellWidth > 0 ? bitmapWidth / cellWidth : 0;
}

bool StripCells::CellRect(int index, SliderRect& cell) const
{
    if (index < 0 || index >= count)
        return false;
    const int left = vertical ? 0 : index * cellWidth;
    const int top = vertical ? index * cellHeight : 0;
    cell = {left, top, left + cellWidth, top + cellHeight};
    return true;
}

void BitWndCellState::Hover()
{
    cell = checked ? 2 : (cellCount > 1 ? 1 : 0);
}

void BitWndCellState::Leave()
{
    cell = checked && cellCount > 1 ? 2 : 0;
}

void BitWndCellState::Press()
{
    cell = !checked && cellCount > 2 ? 2 : 0;
    // Flipped after the cell is chosen from the old value, so a toggle button with three cells
    // shows 2 as it becomes checked and 0 as it is unchecked.
    if (toggle)
        checked = !checked;
}

void BitWndCellState::Release()
{
    // A checked button keeps the cell that Press chose; others go back to the hover cell.
    if (!checked)
        cell = cellCount > 1 ? 1 : 0;
}

}  // namespace rwbrowser
