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

}  // namespace rwplayer
