// The status bar's zoom slider: what each move asks of the player and what the label
// shows, and the percentage shown after fitting the movie to the player area.
#include <gtest/gtest.h>

#include "ZoomSlider.h"

namespace {

using namespace rwshell;

TEST(ShellZoomSlider, EachMoveZoomsOneStepOrByAFactorAndLabelsTheResult)
{
    struct Case {
        int pos, last;
        ZoomAction action;
        int percent;
        double factor;
        int label;
    };
    const Case cases[] = {
        {210, 200, ZoomAction::Percent, 91, 0, 110},    // magnifies one step
        {220, 230, ZoomAction::Percent, 111, 0, 120},   // back towards the middle
        {400, 390, ZoomAction::Percent, 91, 0, 300},
        {100, 200, ZoomAction::Factor, 0, 5.0, 50},     // (200 - 100) / 20 > 1: used as it is
        {190, 200, ZoomAction::Factor, 0, 1 + 0.5 / 3, 95},  // 0.5 is not above 1: 1 + x / 3
        {180, 200, ZoomAction::Factor, 0, 1 + 1.0 / 3, 90},  // exactly 1 is not above 1 either
        {1, 2, ZoomAction::Factor, 0, 9.95, 1},         // the label never goes below 1
        {0, 2, ZoomAction::Factor, 0, 10.0, 1},
        {200, 230, ZoomAction::Reset, 0, 0, 100},       // the middle resets
        {200, 200, ZoomAction::Reset, 0, 0, 100},
        {250, 250, ZoomAction::None, 0, 0, 100},        // no move
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.last) + " -> " + std::to_string(c.pos));
        ZoomMove move = ZoomSliderMove(c.pos, c.last);
        EXPECT_EQ(move.action, c.action);
        if (c.action == ZoomAction::Percent) {
            EXPECT_EQ(move.percent, c.percent);
        }
        if (c.action == ZoomAction::Factor) {
            EXPECT_DOUBLE_EQ(move.factor, c.factor);
        }
        if (c.action != ZoomAction::None) {
            EXPECT_EQ(move.label, c.label);
        }
    }
    EXPECT_EQ(ZoomLabelText(110), "110%");
}

TEST(ShellZoomSlider, FittingShowsTheSmallerScaleAndASliderPositionThatLabelsTheSame)
{
    struct Case {
        int clientWidth, clientHeight, movieWidth, movieHeight;
        int percent, position;
    };
    const Case cases[] = {
        {400, 300, 8000, 6000, 100, 200},   // exactly the stage
        {800, 300, 8000, 6000, 100, 200},   // the height limits
        {600, 900, 8000, 6000, 150, 250},
        {200, 150, 8000, 6000, 50, 100},
        {1600, 1200, 4000, 3000, 800, 400}, // beyond the slider's end: clamped
        {1, 1, 80000, 60000, 1, 2},         // never below 1%
        {400, 300, 0, 0, 100, 200},         // unknown size: as at 100%
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.clientWidth) + "x" + std::to_string(c.clientHeight));
        FitZoom fit = FitZoomFor(c.clientWidth, c.clientHeight, c.movieWidth, c.movieHeight);
        EXPECT_EQ(fit.percent, c.percent);
        EXPECT_EQ(fit.position, c.position);
        // Moving the slider to that position would label it alike (within the slider).
        if (c.percent >= 2 && c.percent <= 300 && c.position != kZoomSliderMiddle) {
            EXPECT_EQ(ZoomSliderMove(fit.position, kZoomSliderMiddle).label, fit.percent);
        }
    }
}

}  // namespace
