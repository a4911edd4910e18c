/*
 * Turns slider moves into zoom requests and label numbers, and a fitted movie size back into a
 * slider position; nothing is kept between calls, so the caller supplies the last position.
 */
#include "ZoomSlider.h"

#include <algorithm>
#include <cmath>

namespace rwshell {

ZoomMove ZoomSliderMove(int pos, int last)
{
    ZoomMove move;
    if (pos == kZoomSliderMiddle) {
        move.action = ZoomAction::Reset;
        return move;
    }
    if (pos == last)
        return move;
    if (pos > kZoomSliderMiddle) {
        move.action = ZoomAction::Percent;
        move.percent = pos > last ? kZoomInStep : kZoomOutStep;
        move.label = pos - kZoomSliderMiddle + 100;
    } else {
        // At 100, x is 5, so the factor is 5 and the label 50; at 190, x is 0.5, the factor about
        // 1.17 and the label 95.
        double x = (kZoomSliderMiddle - pos) / 20.0;
        move.action = ZoomAction::Factor;
        move.factor = x > 1 ? x : 1 + x / 3;
        move.label = std::max(pos / 2, 1);
    }
    return move;
}

std::string ZoomLabelText(int percent)
{
    return std::to_string(percent) + "%";
}

FitZoom FitZoomFor(int clientWidth, int clientHeight, int movieWidthTwips, int movieHeightTwips)
{
    FitZoom fit;
    if (clientWidth <= 0 || clientHeight <= 0 || movieWidthTwips <= 0 || movieHeightTwips <= 0)
        return fit;
    // A twip is a twentieth of a pixel: 11000 by 8000 twips in 1100 by 400 pixels scale by 2 and
    // 1, so 100%.
    double scale = std::min(clientWidth * 20.0 / movieWidthTwips, clientHeight * 20.0 / movieHeightTwips);
    fit.percent = std::max(1, static_cast<int>(std::lround(scale * 100)));
    // The inverse of the label's rule: above 100% one slider step per percent, below it
    // two steps per percent.
    int position = fit.percent >= 100 ? kZoomSliderMiddle + fit.percent - 100 : fit.percent * 2;
    fit.position = std::clamp(position, kZoomSliderMin, kZoomSliderMax);
    return fit;
}

}  // namespace rwshell
