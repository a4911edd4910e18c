// Which part of the stage the player shows and how it maps onto the output: the visible
// rectangle in twips (zoom), and the scale mode that fits it into the output.
#pragma once

#include "SWFTypes.h"

namespace rwplayer {

// Movies measure in twips, scripts and the stage in pixels.
inline constexpr double kTwipsPerPixel = 20.0;

struct TwipsRect {
    double left = 0, top = 0, right = 0, bottom = 0;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
    bool operator==(const TwipsRect&) const = default;
};

// device = twips * scale + offset, per axis.
struct ViewTransform {
    double scaleX = 1, scaleY = 1, offsetX = 0, offsetY = 0;
};

enum ScaleModeValue : int {
    kScaleShowAll = 0,     // uniform fit, centred, bars in the background colour
    kScaleExactFit = 2,    // each axis stretched
};

class StageView {
public:
    // A new stage: the whole of it is visible.
    void SetStage(const SWFRect& stage);
    void Clear();

    // 0 shows the whole stage; otherwise the visible rectangle is scaled by percent/100
    // about its centre (below 100 magnifies).
    void Zoom(int percent);
    // The visible rectangle in twips (it may reach past the stage). An empty rectangle, or
    // any rectangle while there is no stage, is ignored.
    void SetZoomRect(int left, int top, int right, int bottom);

    int ScaleMode() const { return m_scaleMode; }
    void SetScaleMode(int mode) { m_scaleMode = mode; }

    bool HasStage() const { return m_hasStage; }
    const TwipsRect& Visible() const { return m_visible; }
    ViewTransform TransformFor(int width, int height) const;

private:
    bool m_hasStage = false;
    TwipsRect m_stage;
    TwipsRect m_visible;
    int m_scaleMode = kScaleShowAll;
};

}  // namespace rwplayer
