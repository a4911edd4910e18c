// The bitmap frame slider's arithmetic and press/drag/release reports, without a window.
#include <gtest/gtest.h>

#include "BitSliderLogic.h"

namespace {

using rwbrowser::BitWndCellState;
using rwbrowser::CBitSliderState;
using rwbrowser::SliderRect;
using rwbrowser::StripCells;
using rwbrowser::TrackCode;
using rwbrowser::TrackReport;

// A slider whose channel runs from x = 8 to x = 108 (100 pixels), with a 4 x 11 thumb.
CBitSliderState MakeSlider(int minimum, int maximum, int position)
{
    CBitSliderState slider;
    slider.SetClientSize(116, 23);
    slider.SetThumbSize(4, 11);
    slider.SetThumbOffset(6);
    slider.SetRange(minimum, maximum);
    slider.SetPosition(position);
    return slider;
}

TEST(ShellBitSlider, AClickGivesThePositionUnderItAndStaysInsideTheRange)
{
    struct Case {
        int minimum, maximum, start, x, expected;
        bool changed;
    };
    const Case cases[] = {
        {1, 10, 1, 58, 6, true},      // the channel's middle: trunc(1 + 5 + 0)
        {1, 10, 5, 0, 1, true},       // left of the channel: the minimum
        {1, 10, 5, 400, 10, true},    // right of it: the maximum
        {1, 10, 10, 400, 10, false},  // already at the end: nothing changes
        {1, 10, 1, 8, 1, false},      // the channel's left end
        {1, 10, 1, 108, 10, true},    // its right end: trunc(1 + 10 - 0.5)
        {0, 1000, 0, 33, 250, true},  // a quarter: trunc(250.25 + 0.25)
    };
    for (const Case& c : cases) {
        CBitSliderState slider = MakeSlider(c.minimum, c.maximum, c.start);
        EXPECT_EQ(slider.SetPosFromPoint(c.x), c.changed) << c.x;
        EXPECT_EQ(slider.Position(), c.expected) << c.x;
    }

    CBitSliderState empty;
    EXPECT_FALSE(empty.SetPosFromPoint(5)) << "a slider without a channel takes no click";
}

TEST(ShellBitSlider, ADragReportsEachChangeAndOnePositionAtTheReleaseOnlyWhenSomethingMoved)
{
    CBitSliderState slider = MakeSlider(1, 10, 6);
    using R = std::vector<TrackReport>;

    // Press and release on the thumb's own place: no report at all.
    EXPECT_EQ(slider.Press(58), R{});
    EXPECT_EQ(slider.Release(58), R{});

    EXPECT_EQ(slider.Press(8), (R{{TrackCode::kThumbTrack, 1}}));
    EXPECT_EQ(slider.Drag(9), R{}) << "a move that keeps the position reports nothing";
    EXPECT_EQ(slider.Drag(58), (R{{TrackCode::kThumbTrack, 6}}));
    EXPECT_EQ(slider.Drag(108), (R{{TrackCode::kThumbTrack, 10}}));
    EXPECT_EQ(slider.Release(108), (R{{TrackCode::kThumbPosition, 10}}));
    EXPECT_FALSE(slider.Dragging());

    // A change at the release itself is tracked and then comes to rest.
    EXPECT_EQ(slider.Press(108), R{});
    EXPECT_EQ(slider.Release(0), (R{{TrackCode::kThumbTrack, 1}, {TrackCode::kThumbPosition, 1}}));

    // Moves and releases without a press report nothing.
    EXPECT_EQ(slider.Drag(58), R{});
    EXPECT_EQ(slider.Release(58), R{});
    EXPECT_EQ(slider.Position(), 1);
}

TEST(ShellBitSlider, TheChannelShowsTheElapsedPartUpToTheThumbAndTheRemainingPartAfterIt)
{
    CBitSliderState slider = MakeSlider(1, 11, 6);
    // Position 6 of 1..11 is half way: the thumb's centre at 58, so it spans 56..60.
    EXPECT_EQ(slider.ThumbRect(), (SliderRect{56, 6, 60, 17}));

    slider.SetPointerInside(true);
    auto inside = slider.PaintChannel(true);
    ASSERT_TRUE(inside.elapsed.drawn);
    EXPECT_EQ(inside.elapsed.area, (SliderRect{10, 0, 56, 23}));
    ASSERT_TRUE(inside.remaining.drawn);
    EXPECT_EQ(inside.remaining.area, (SliderRect{56, 0, 98, 23}));

    slider.SetPointerInside(false);
    auto outside = slider.PaintChannel(false);
    EXPECT_EQ(outside.elapsed.area.right, 60) << "with the thumb hidden the elapsed part covers its place";
    EXPECT_EQ(outside.remaining.area.left, 60);

    EXPECT_FALSE(MakeSlider(1, 11, 1).PaintChannel(true).elapsed.drawn) << "nothing has elapsed at the start";
    EXPECT_FALSE(MakeSlider(1, 11, 11).PaintChannel(true).remaining.drawn) << "nothing remains at the end";
}

TEST(ShellBitSlider, TheTipShowsThePositionAndTheLastFrame)
{
    EXPECT_EQ(MakeSlider(1, 120, 37).TipText(), "37/120");
    EXPECT_EQ(MakeSlider(1, 120, 500).TipText(), "120/120") << "a position past the range is kept inside it";
}

TEST(ShellBitmapStrip, CellsAreCutSideBySideOrStackedWhenThePictureIsTall)
{
    SliderRect cell;
    StripCells channel(100, 15, 0, 0);
    EXPECT_EQ(channel.count, 1);
    ASSERT_TRUE(channel.CellRect(0, cell));
    EXPECT_EQ(cell, (SliderRect{0, 0, 100, 15}));
    EXPECT_FALSE(channel.CellRect(1, cell));

    StripCells buttons(75, 25, 25, 25);
    EXPECT_EQ(buttons.count, 3);
    ASSERT_TRUE(buttons.CellRect(2, cell));
    EXPECT_EQ(cell, (SliderRect{50, 0, 75, 25}));

    StripCells stacked(12, 40, 12, 12);
    EXPECT_TRUE(stacked.vertical);
    EXPECT_EQ(stacked.count, 3) << "a partial cell at the end does not count";
    ASSERT_TRUE(stacked.CellRect(2, cell));
    EXPECT_EQ(cell, (SliderRect{0, 24, 12, 36}));
    EXPECT_FALSE(stacked.CellRect(-1, cell));

    EXPECT_EQ(StripCells(0, 0, 0, 0).count, 0) << "a picture that could not be made has no cells";
}

TEST(ShellBitmapStrip, APictureButtonShowsTheCellOfItsHoverPressAndCheckedState)
{
    struct Case {
        int cells;
        bool toggle;
        int hover, press, release, leave;
        bool checkedAfter;
    };
    const Case cases[] = {
        {1, false, 0, 0, 0, 0, false},  // the slider's thumb: always its one cell
        {3, false, 1, 2, 1, 0, false},
        {2, false, 1, 0, 1, 0, false},  // no pressed cell in a two-cell strip
        {3, true, 1, 2, 2, 2, true},    // a toggle stays checked (and pressed) after the press
    };
    for (const Case& c : cases) {
        BitWndCellState button;
        button.cellCount = c.cells;
        button.toggle = c.toggle;
        button.Hover();
        EXPECT_EQ(button.cell, c.hover) << c.cells;
        button.Press();
        EXPECT_EQ(button.cell, c.press) << c.cells;
        button.Release();
        EXPECT_EQ(button.cell, c.release) << c.cells;
        button.Leave();
        EXPECT_EQ(button.cell, c.leave) << c.cells;
        EXPECT_EQ(button.checked, c.checkedAfter) << c.cells;
    }
}

}  // namespace
