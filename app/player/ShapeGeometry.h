// Shapes and morph shapes in the form the renderer draws: the fill and line styles, and every
// edge of the outline with the styles on its two sides and on its stroke. Fills are drawn
// from closed contours that StitchFill builds out of the edges that carry a fill on either
// side. Everything is read from the tag body through the bounded bit stream; a body that
// ends early leaves a shorter outline.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "SWFMovieData.h"

namespace rwplayer {

struct TwipsPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const TwipsPoint&) const = default;
};

struct ShapeEdge {
    TwipsPoint from;
    TwipsPoint control;   // curves only
    TwipsPoint to;
    bool curved = false;
};

enum class LineCap : uint8_t { Round = 0, None = 1, Square = 2 };
enum class LineJoin : uint8_t { Round = 0, Bevel = 1, Miter = 2 };

struct LineStyle {
    double width = 0;                // twips
    LineCap startCap = LineCap::Round;
    LineCap endCap = LineCap::Round;
    LineJoin join = LineJoin::Round;
    double miterLimit = 3;
    bool scaleX = true;              // the width follows the horizontal scale
    bool scaleY = true;
    SWFMovieData::SWFFillStyle fill; // a solid colour for lines without a fill
};

// An edge with its styles: 1-based positions into the shape's style lists (0 = none).
// Edges of one layer were defined under the same style arrays; a new style array starts a
// layer drawn above the ones before.
struct StyledEdge {
    ShapeEdge edge;
    uint32_t fill0 = 0;
    uint32_t fill1 = 0;
    uint32_t line = 0;
    uint16_t layer = 0;
};

struct ShapeGeometry {
    std::vector<SWFMovieData::SWFFillStyle> fills;
    std::vector<LineStyle> lines;
    std::vector<StyledEdge> edges;
    bool nonZeroWinding = false;     // DefineShape4 may ask for the non-zero rule
};

// Edges and their styles of a morph shape: start and end correspond entry by entry.
struct MorphGeometry {
    std::vector<SWFMovieData::SWFFillStyle> startFills, endFills;
    std::vector<LineStyle> startLines, endLines;
    std::vector<StyledEdge> startEdges;
    std::vector<ShapeEdge> endEdges;   // the same count as startEdges
};

// Largest number of edges one shape keeps; the rest of a larger outline is dropped.
constexpr size_t kMaxShapeEdges = 1u << 20;

// DefineShape..DefineShape4 (tag code given) body, the character id first.
ShapeGeometry ReadShapeGeometry(int tagCode, const uint8_t* body, size_t length);
// DefineMorphShape or DefineMorphShape2 body.
MorphGeometry ReadMorphGeometry(int tagCode, const uint8_t* body, size_t length);
// The shape a morph shows at ratio 0..65535.
ShapeGeometry InterpolateMorph(const MorphGeometry& morph, uint16_t ratio);

// A run of connected edges: a closed contour of a fill, or a stretch of one line.
using Contour = std::vector<ShapeEdge>;

// One fill style or line style of a shape with the contours it covers or strokes.
struct StyledPath {
    bool isLine = false;
    uint32_t style = 0;              // 1-based position in fills or lines
    std::vector<Contour> contours;
    uint16_t layer = 0;
};

// A shape ready to draw: its paths in drawing order (each layer's fills, then its lines).
struct DrawableShape {
    std::vector<SWFMovieData::SWFFillStyle> fills;
    std::vector<LineStyle> lines;
    std::vector<StyledPath> paths;
    bool nonZeroWinding = false;
    size_t edgeCount = 0;
};

DrawableShape MakeDrawable(const ShapeGeometry& shape);

// Chains edges end to start into contours (each edge is used once), following their
// direction where it can and turning an edge round where no edge goes on from a point.
std::vector<Contour> StitchContours(const std::vector<ShapeEdge>& edges);

// The shape a clip's scripts draw (beginFill, lineStyle, moveTo, lineTo, curveTo, endFill,
// clear), in twips of the clip's space. Each fill begun starts a layer above the ones
// before, its lines drawn over it; an open fill closes back to where it began when it ends,
// when another begins or when the pen moves. At most kMaxEdges edges are kept.
class ShapeBuilder {
public:
    static constexpr size_t kMaxEdges = 1u << 16;

    void Clear();
    // The line style of the edges that follow; none: no lines.
    void SetLineStyle(const std::optional<LineStyle>& line);
    void BeginFill(const SWFMovieData::SWFFillStyle& fill);
    void EndFill();
    void MoveTo(TwipsPoint to);
    void LineTo(TwipsPoint to);
    void CurveTo(TwipsPoint control, TwipsPoint to);

    bool Empty() const { return m_geometry.edges.empty(); }
    // The box of every point drawn (control points too); meaningless while Empty().
    const SWFRect& Bounds() const { return m_bounds; }
    // The shape to draw (made again after a change).
    const DrawableShape& Drawable() const;

private:
    void AddEdge(const ShapeEdge& edge, uint32_t line);
    void CloseFill();

    ShapeGeometry m_geometry;
    TwipsPoint m_pen;
    TwipsPoint m_fillStart;
    uint32_t m_fill = 0;   // 1-based style of the open fill, 0: none
    uint32_t m_line = 0;
    uint16_t m_layer = 0;
    SWFRect m_bounds;
    mutable std::optional<DrawableShape> m_drawable;
};

}  // namespace rwplayer
