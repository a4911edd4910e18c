/*
 * Computes the bounding box of a symbol at a given frame, with everything placed inside it.
 * GetBounds first lets Collect walk down through clips and buttons, composing matrices on the way
 * and storing a copy of each outline with its final matrix. It then transforms each copy, measures
 * its path with ComputePathExtremes and joins the boxes. m_path holds the clips and buttons being
 * entered, while m_visits and m_collectedPoints limit the work that one call can cause; Clear
 * resets them all, so every call starts afresh.
 */
#include "BoundBoxCalculator.h"

#include <algorithm>
#include <cmath>

#include "CharacterLabels.h"
#include "ModelQueries.h"
#include "SWFTags.h"

using SWFMovieData::OutlinePoint;

namespace {

// Bits of an outline point's flags. A point with none of them is the end of a straight line in
// absolute coordinates. A curve takes two entries: the control point with its flag, then the
// anchor.
enum PointFlag : uint8_t {
    kMoveTo = 1,
    kRelative = 2,
    kCurveControl = 4,
};

struct Point {
    int64_t x = 0;
    int64_t y = 0;
};

// Converting NaN or a value out of range to int is undefined, and clamp lets NaN through, so NaN
// is caught first and the limit is applied before the cast.
int ClampCoordinate(double value)
{
    if (std::isnan(value))
        return 0;
    const double limit = CBoundBoxCalculator::kCoordinateLimit;
    return static_cast<int>(std::clamp(value, -limit, limit));
}

int WidestLine(const std::vector<SWFMovieData::SWFLineStyle>& styles)
{
    int widest = 0;
    for (const auto& style : styles)
        widest = std::max(widest, static_cast<int>(style.width));
    return widest;
}

// A relative point is an offset: {10, -5} from {100, 50} gives {110, 45}. The sums are made in 64
// bits, so a long run of offsets does not overflow as 32-bit coordinates would.
Point Resolve(const OutlinePoint& point, Point from)
{
    if (point.flags & kRelative)
        return {from.x + point.x, from.y + point.y};
    return {point.x, point.y};
}

class Extremes {
public:
    // Also true for a box of a single point. ComputePathExtremes uses this so that a move-to
    // directly after another replaces it, and a position where nothing was drawn does not stretch
    // the box.
    bool IsEmpty() const { return m_box.xMax == m_box.xMin && m_box.yMax == m_box.yMin; }
    void Set(Point p)
    {
        m_box.xMin = m_box.xMax = Narrow(p.x);
        m_box.yMin = m_box.yMax = Narrow(p.y);
    }
    void Widen(Point p)
    {
        m_box.xMin = std::min(m_box.xMin, Narrow(p.x));
        m_box.xMax = std::max(m_box.xMax, Narrow(p.x));
        m_box.yMin = std::min(m_box.yMin, Narrow(p.y));
        m_box.yMax = std::max(m_box.yMax, Narrow(p.y));
    }
    bool Contains(Point p) const
    {
        return p.x >= m_box.xMin && p.x <= m_box.xMax && p.y >= m_box.yMin && p.y <= m_box.yMax;
    }
    // The low sides move by 1 - w, the high sides by w + 1.
    SWFRect WithLineWidth(int width) const
    {
        // A box from 0 to 100 with a line width of 20 becomes -19 to 121; with a width of 0 it
        // becomes 1 to 101.
        SWFRect box = m_box;
        box.xMax += width + 1;
        box.yMax += width + 1;
        box.xMin += 1 - width;
        box.yMin += 1 - width;
        return box;
    }

private:
    // Relative paths may add up beyond the clamp; the box stays inside it.
    static int32_t Narrow(int64_t value)
    {
        const int64_t limit = CBoundBoxCalculator::kCoordinateLimit;
        return static_cast<int32_t>(std::clamp(value, -limit, limit));
    }
    SWFRect m_box;
};

// Samples a quadratic curve every 40 twips of its chord (fewer samples for very long
// chords) and widens the box by each sample.
void SampleCurve(Extremes& box, Point start, Point control, Point anchor)
{
    const double dx = static_cast<double>(anchor.x - start.x);
    const double dy = static_cast<double>(anchor.y - start.y);
    const auto chord = static_cast<int64_t>(std::sqrt(dx * dx + dy * dy));
    if (chord <= 0)
        return;
    // The second value is always greater than chord / kMaxCurveSamples, so the loop takes at most
    // kMaxCurveSamples samples however long the chord is.
    const int64_t step = std::max<int64_t>(CBoundBoxCalculator::kCurveSampleStep,
                                           chord / CBoundBoxCalculator::kMaxCurveSamples + 1);
    // A chord of 100 with a step of 40 is sampled at t = 0, 0.4 and 0.8. The anchor at t = 1 is
    // left out, because the caller has already widened the box by it.
    for (int64_t s = 0; s < chord; s += step) {
        const float t = static_cast<float>(s) / static_cast<float>(chord);
        const double u = 1.0 - t;
        const double x = u * u * start.x + 2.0 * t * u * control.x + double(t) * t * anchor.x;
        const double y = u * u * start.y + 2.0 * t * u * control.y + double(t) * t * anchor.y;
        box.Widen({static_cast<int64_t>(x + 0.5), static_cast<int64_t>(y + 0.5)});
    }
}

const SWFMovieData::CSymbol* SymbolAt(const SWFMovieData::CMovie* movie, int index)
{
    return movie != nullptr ? SymbolAtIndex(movie->property, index) : nullptr;
}

}  // namespace

// Overwrites the points, so it may run only once on each collected copy. With a scale of 2, no
// skew and a translation of 100, an x of 10 becomes 120.
void TransformPoints(std::vector<OutlinePoint>& points, const SWFMatrix& m)
{
    for (OutlinePoint& point : points) {
        const auto x = static_cast<float>(point.x);
        const auto y = static_cast<float>(point.y);
        const float newX = m.scaleX * x + m.rotateSkew1 * y + m.translateX;
        const float newY = m.rotateSkew0 * x + m.scaleY * y + m.translateY;
        point.x = ClampCoordinate(newX);
        point.y = ClampCoordinate(newY);
    }
}

// Follows the path with current as the pen position, which relative points are measured from. The
// line width is added once at the end, to the finished box.
SWFRect ComputePathExtremes(const std::vector<OutlinePoint>& points, int lineWidth)
{
    Extremes box;
    Point current;
    const size_t count = points.size();
    for (size_t i = 0; i < count; ++i) {
        const OutlinePoint& point = points[i];
        if (point.flags & kMoveTo) {
            // A move-to is taken as absolute, whatever its relative bit says.
            current = {point.x, point.y};
            if (box.IsEmpty())
                box.Set(current);
            else
                box.Widen(current);
        } else if ((point.flags & kCurveControl) && i + 1 < count) {
            const Point start = current;
            const Point control = Resolve(point, current);
            // A relative anchor is an offset from the control point, not from the start of the
            // curve.
            const Point anchor = Resolve(points[i + 1], control);
            current = anchor;
            box.Widen(anchor);
            // A quadratic curve stays within the triangle of its start, control and anchor. The
            // start and the anchor are in the box by now, so only a control point outside it can
            // let the curve leave the box, and the sampling is skipped otherwise.
            if (!box.Contains(control))
                SampleCurve(box, start, control, anchor);
            // The anchor was used up together with its control point and must not be read again as
            // a line.
            ++i;
        } else {
            // A line, or a control point the list ends with.
            current = Resolve(point, current);
            box.Widen(current);
        }
    }
    return box.WithLineWidth(lineWidth);
}

CBoundBoxCalculator::CShapeBound::CShapeBound(const SWFMovieData::CShape& shape, const SWFMatrix& matrix)
    : CShapeBound(shape.outline, WidestLine(shape.lineStyles), matrix)
{
}

// The points are taken by value, so the later transformation changes this copy and not the outline
// in the model.
CBoundBoxCalculator::CShapeBound::CShapeBound(std::vector<OutlinePoint> pointsIn, int lineWidthIn,
                                              const SWFMatrix& matrixIn)
    : points(std::move(pointsIn)), lineWidth(lineWidthIn), matrix(matrixIn)
{
}

void CBoundBoxCalculator::Clear()
{
    m_shapeBounds.clear();
    m_path.clear();
    m_collectedPoints = 0;
    m_visits = 0;
}

SWFRect CBoundBoxCalculator::GetBounds(int frame)
{
    Clear();
    // Starts with the default matrix at depth 0. All shapes are collected before any is measured.
    Collect(symbol, SWFMatrix(), frame, 0);
    m_path.clear();
    bounds = SWFRect();
    bool first = true;
    for (const auto& shapeBound : m_shapeBounds) {
        TransformPoints(shapeBound->points, shapeBound->matrix);
        shapeBound->bounds = ComputePathExtremes(shapeBound->points, shapeBound->lineWidth);
        const SWFRect& b = shapeBound->bounds;
        // The first box is taken as it is, so that the initial rectangle does not become part of
        // the union. If nothing was collected, that rectangle is the result.
        if (first) {
            bounds = b;
            first = false;
            continue;
        }
        bounds.xMin = std::min(bounds.xMin, b.xMin);
        bounds.xMax = std::max(bounds.xMax, b.xMax);
        bounds.yMin = std::min(bounds.yMin, b.yMin);
        bounds.yMax = std::max(bounds.yMax, b.yMax);
    }
    return bounds;
}

bool CBoundBoxCalculator::HasRoomFor(size_t points) const
{
    // The subtraction cannot wrap around, because points are only added after this check and the
    // total never passes the maximum. A shape that does not fit is left out, while smaller ones
    // after it may still be added.
    return m_shapeBounds.size() < kMaxShapeBounds && points <= kMaxCollectedPoints - m_collectedPoints;
}

void CBoundBoxCalculator::AddShape(const SWFMovieData::CShape* shape, const SWFMatrix& matrix)
{
    if (shape == nullptr || !HasRoomFor(shape->outline.size()))
        return;
    m_collectedPoints += shape->outline.size();
    m_shapeBounds.push_back(std::make_unique<CShapeBound>(*shape, matrix));
}

// Adds a closed path of five points, the last one back at the start, with no line width. The sizes
// come in 64 bits because the difference of two 32-bit edges may not fit in 32, and the sign is
// dropped before the limit is applied.
void CBoundBoxCalculator::AddRectangle(int64_t width, int64_t height, const SWFMatrix& matrix)
{
    constexpr size_t kCorners = 5;
    if (!HasRoomFor(kCorners))
        return;
    const auto w = static_cast<int32_t>(std::min<int64_t>(std::llabs(width), kCoordinateLimit));
    const auto h = static_cast<int32_t>(std::min<int64_t>(std::llabs(height), kCoordinateLimit));
    std::vector<OutlinePoint> corners = {{0, 0, 0, kMoveTo}, {w, 0, 0, 0}, {w, h, 0, 0}, {0, h, 0, 0}, {0, 0, 0, 0}};
    m_collectedPoints += kCorners;
    m_shapeBounds.push_back(std::make_unique<CShapeBound>(std::move(corners), 0, matrix));
}

void CBoundBoxCalculator::Collect(const SWFMovieData::CSymbol* what, const SWFMatrix& matrix, int frame, int depth)
{
    // The depth limits how far the recursion goes down. The visit count limits the total, which
    // can grow enormous even at a small depth when clips place the same children many times.
    if (what == nullptr || depth > kMaxNesting || m_visits >= kMaxVisits)
        return;
    ++m_visits;
    switch (static_cast<SymbolKind>(what->GetType())) {
    case SymbolKind::kShape:
        AddShape(dynamic_cast<const SWFMovieData::CShape*>(what), matrix);
        break;
    case SymbolKind::kMorphShape:
        if (const auto* morph = dynamic_cast<const SWFMovieData::CMorphShape*>(what)) {
            // Both ends of the morph are added, so the box covers the start shape and the end
            // shape.
            AddShape(morph->startShape, matrix);
            AddShape(morph->endShape, matrix);
        }
        break;
    case SymbolKind::kTextField:
        if (const auto* field = dynamic_cast<const SWFMovieData::CTextField*>(what)) {
            const SWFRect& r = field->bounds;
            AddRectangle(int64_t(r.xMax) - r.xMin, int64_t(r.yMax) - r.yMin, matrix);
        }
        break;
    case SymbolKind::kVideo:
        if (const auto* stream = dynamic_cast<const CVideoTagBase*>(what->definingTag))
            AddRectangle(int64_t(stream->m_width) * 20, int64_t(stream->m_height) * 20, matrix);
        break;
    case SymbolKind::kMovieClip:
    case SymbolKind::kButton:
        // A character that is being collected further out is not entered again.
        if (std::find(m_path.begin(), m_path.end(), what) != m_path.end())
            return;
        m_path.push_back(what);
        if (const auto* clip = dynamic_cast<const SWFMovieData::CMovieClip*>(what))
            CollectClip(*clip, matrix, frame, depth);
        else if (const auto* button = dynamic_cast<const SWFMovieData::CBtn*>(what))
            CollectButton(*button, matrix, depth);
        // Removed again on the way out, so that the same clip can be collected once more where it
        // is placed a second time side by side. Only a clip inside itself is refused.
        m_path.pop_back();
        break;
    default:
        break;
    }
}

void CBoundBoxCalculator::CollectClip(const SWFMovieData::CMovieClip& clip, const SWFMatrix& matrix, int frame,
                                      int depth)
{
    // A negative frame asks for the frame whose number is the clip's frame count.
    const unsigned wanted = frame < 0 ? GetSpriteFrameCount(&clip) : static_cast<unsigned>(frame);
    for (const SWFMovieData::LayerRecord* layer : clip.layers) {
        const SWFMovieData::KeyFrameRecord* keyframe = FindLayerFrame(layer, wanted);
        if (keyframe == nullptr)
            continue;
        for (const SWFMovieData::ElementRecord* element : keyframe->elements) {
            if (element == nullptr)
                continue;
            // The element's own matrix is combined with that of the clip around it; an element
            // without one takes the outer matrix unchanged.
            const SWFMatrix placed = element->matrix != nullptr ? ComposeMatrix(*element->matrix, matrix) : matrix;
            // Nested characters are measured at their frame 1; the frame asked for applies only to
            // the outermost clip.
            Collect(SymbolAt(movie, element->characterId), placed, 1, depth + 1);
        }
    }
}

// Takes in each record without looking at the button's states, so the box covers all of them
// together.
void CBoundBoxCalculator::CollectButton(const SWFMovieData::CBtn& button, const SWFMatrix& matrix, int depth)
{
    for (const SWFMovieData::ButtonRecord* record : button.records) {
        if (record != nullptr)
            Collect(SymbolAt(movie, record->character), ComposeMatrix(record->matrix, matrix), 1, depth + 1);
    }
}
