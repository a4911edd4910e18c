/*
 * Holds the visible rectangle of the stage in twips and turns it into the scale and offset for an
 * output of a given size. Until SetStage has run, zooming does nothing and TransformFor answers
 * the identity. A new stage drops the zoom, but the scale mode outlasts both SetStage and Clear.
 */
#include "StageView.h"

#include <algorithm>

namespace rwplayer {

void StageView::SetStage(const SWFRect& stage)
{
    m_stage = {double(stage.xMin), double(stage.yMin), double(stage.xMax), double(stage.yMax)};
    m_visible = m_stage;
    m_hasStage = true;
}

void StageView::Clear()
{
    m_hasStage = false;
    m_stage = m_visible = TwipsRect();
}

void StageView::Zoom(int percent)
{
    if (!m_hasStage)
        return;
    if (percent == 0) {
        m_visible = m_stage;
        return;
    }
    if (percent < 0)
        return;
    // Zooms build on each other: Zoom(50) turns 0..200 into 50..150, and a second one gives
    // 75..125.
    const double factor = percent / 100.0;
    const double cx = (m_visible.left + m_visible.right) / 2;
    const double cy = (m_visible.top + m_visible.bottom) / 2;
    const double halfW = m_visible.Width() * factor / 2;
    const double halfH = m_visible.Height() * factor / 2;
    m_visible = {cx - halfW, cy - halfH, cx + halfW, cy + halfH};
}

void StageView::SetZoomRect(int left, int top, int right, int bottom)
{
    if (!m_hasStage || right <= left || bottom <= top)
        return;
    m_visible = {double(left), double(top), double(right), double(bottom)};
}

ViewTransform StageView::TransformFor(int width, int height) const
{
    ViewTransform t;
    const double w = m_visible.Width();
    const double h = m_visible.Height();
    if (!m_hasStage || w <= 0 || h <= 0 || width <= 0 || height <= 0)
        return t;
    t.scaleX = width / w;
    t.scaleY = height / h;
    // Every mode but exact fit takes the smaller scale, so that the whole visible rectangle fits
    // on both axes.
    if (m_scaleMode != kScaleExactFit) {
        const double s = std::min(t.scaleX, t.scaleY);
        t.scaleX = t.scaleY = s;
    }
    // Centred: what the scale leaves over becomes equal bars on both sides.
    t.offsetX = (width - w * t.scaleX) / 2 - m_visible.left * t.scaleX;
    t.offsetY = (height - h * t.scaleY) / 2 - m_visible.top * t.scaleY;
    return t;
}

}  // namespace rwplayer
