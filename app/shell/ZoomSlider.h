// The status bar's zoom slider: what a new slider position asks of the player view and
// what the zoom label then shows. The slider spans 0..400 with 100% in the middle.
#pragma once

#include <string>

namespace rwshell {

inline constexpr int kZoomSliderMin = 0;
inline constexpr int kZoomSliderMax = 400;
inline constexpr int kZoomSliderMiddle = kZoomSliderMin + (kZoomSliderMax - kZoomSliderMin) / 2;
// The player's relative zoom steps: below 100 magnifies, above 100 reduces.
inline constexpr int kZoomInStep = 91;
inline constexpr int kZoomOutStep = 111;

enum class ZoomAction { None, Reset, Percent, Factor };

struct ZoomMove {
    ZoomAction action = ZoomAction::None;
    int percent = 0;      // for Percent: the relative zoom step
    double factor = 0;    // for Factor: the part of the stage that stays visible
    int label = 100;      // the number the zoom label shows (Reset: 100)
};

// The move from the last position to pos.
ZoomMove ZoomSliderMove(int pos, int last);

// The zoom label's text for a number: "150%".
std::string ZoomLabelText(int percent);

// After fitting the movie to the player area: the percentage the stage is shown at (the
// smaller of the two axes' scales) and the slider position that shows it.
struct FitZoom {
    int percent = 100;
    int position = kZoomSliderMiddle;
};
FitZoom FitZoomFor(int clientWidth, int clientHeight, int movieWidthTwips, int movieHeightTwips);

}  // namespace rwshell
