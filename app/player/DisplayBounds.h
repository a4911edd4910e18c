// Bounds of what a clip shows now: every object's character bounds, or a child clip's own
// display bounds, through the placement matrices.
#pragma once

#include <optional>

#include "ClipInstance.h"
#include "StageView.h"

namespace rwplayer {

// The bounds in the clip's own space (twips); nullopt when it shows nothing.
std::optional<TwipsRect> DisplayBounds(const ClipInstance& clip, const MovieDefinition& movie);

// The rectangle covering r after the matrix.
TwipsRect TransformRect(const TwipsRect& r, const SWFMatrix& m);

// A point in twips, off the grid shapes keep theirs on.
struct StagePoint {
    double x = 0, y = 0;
};
// The point after the matrix.
StagePoint TransformPoint(const SWFMatrix& m, double x, double y);

// The matrix that undoes m; nullopt when m flattens the plane.
std::optional<SWFMatrix> InverseMatrix(const SWFMatrix& m);

}  // namespace rwplayer
