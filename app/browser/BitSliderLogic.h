// What the bitmap frame slider works out without a window: where its channel, the
// trackbar's own thumb and the picture thumb lie, which parts of the channel are painted,
// the position a click gives, and the track reports a press, drag and release send.
#pragma once

#include <string>
#include <vector>

namespace rwbrowser {

struct SliderRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const SliderRect&) const = default;
};

// A report to the slider's owner: the thumb is being tracked (while the button is down)
// or has come to rest at a position (after a tracked press ends).
enum class TrackCode { kThumbPosition = 4, kThumbTrack = 5 };

struct TrackReport {
    TrackCode code;
    int position;
    bool operator==(const TrackReport&) const = default;
};

// One painted part of the channel: the whole strip picture is stretched into the area.
struct ChannelPart {
    bool drawn = false;
    SliderRect area;
};

struct ChannelPaint {
    ChannelPart elapsed;
    ChannelPart remaining;
};

// The trackbar's range and position, its geometry and the press/drag/release rules.
class CBitSliderState {
public:
    // The channel keeps this far from either side.
    static constexpr int kChannelInset = 8;

    void SetRange(int minimum, int maximum);
    // Kept within the range, as the trackbar keeps it.
    void SetPosition(int position);
    int Position() const { return m_position; }
    int Minimum() const { return m_min; }
    int Maximum() const { return m_max; }

    void SetClientSize(int width, int height);
    void SetThumbSize(int width, int height);
    void SetThumbOffset(int offset) { m_thumbOffset = offset; }
    void SetPointerInside(bool inside) { m_pointerInside = inside; }
    bool PointerInside() const { return m_pointerInside; }
    bool Dragging() const { return m_dragging; }

    SliderRect ClientRect() const { return {0, 0, m_width, m_height}; }
    // The trackbar's channel: where the thumb's centre travels from minimum to maximum.
    SliderRect ChannelRect() const;
    // The trackbar's own thumb at the current position: as wide as the picture thumb,
    // centred on the position's place in the channel.
    SliderRect NativeThumbRect() const;
    // The picture thumb over the trackbar's thumb, at the thumb offset.
    SliderRect ThumbRect() const;

    // The elapsed part (left of the thumb) and the remaining part (right of it). With the
    // pointer outside, the thumb is hidden and the elapsed part reaches its right edge.
    ChannelPaint PaintChannel(bool fromPaint) const;

    // Moves to the position under x; true when the position changed.
    bool SetPosFromPoint(int x);

    std::vector<TrackReport> Press(int x);
    std::vector<TrackReport> Drag(int x);
    std::vector<TrackReport> Release(int x);

    // "position/maximum".
    std::string TipText() const;

private:
    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
    int m_width = 0;
    int m_height = 0;
    int m_thumbWidth = 0;
    int m_thumbHeight = 0;
    int m_thumbOffset = 0;
    bool m_pointerInside = false;
    bool m_dragging = false;
    // A track report went out during the current press.
    bool m_reported = false;
};

// The cells of a strip picture: equal cells side by side, or stacked when the picture is
// taller than wide. A cell size of 0 stands for the picture's own size.
struct StripCells {
    StripCells(int bitmapWidth, int bitmapHeight, int cellWidth, int cellHeight);

    // The cell's place in the picture; false past the last cell.
    bool CellRect(int index, SliderRect& cell) const;

    int count = 0;
    int cellWidth = 0;
    int cellHeight = 0;
    bool vertical = false;
};

// The picture cell a bitmap button shows: 0 normal, 1 hover, 2 pressed or checked.
struct BitWndCellState {
    int cell = 0;
    bool checked = false;
    bool toggle = false;
    int cellCount = 1;

    void Hover();
    void Leave();
    void Press();
    void Release();
};

}  // namespace rwbrowser
