/*
 * Walks a clip's display list and gathers the rectangle that covers what it shows. DisplayBounds
 * and BoundsOf call each other: a child clip answers with its own bounds, a plain character with
 * its definition's, and TransformRect carries each answer into the parent's space before Unite
 * joins it. An empty optional means nothing is shown, so an empty child doesn't stretch its
 * parent's bounds towards the origin.
 */
#include "DisplayBounds.h"

#include <algorithm>
#include <cmath>

namespace rwplayer {

namespace {

void Unite(std::optional<TwipsRect>& into, const TwipsRect& r)
{
    if (!into) {
        into = r;
        return;
    }
    into->left = std::min(into->left, r.left);
    into->top = std::min(into->top, r.top);
    into->right = std::max(into->right, r.right);
    into->bottom = std::max(into->bottom, r.bottom);
}

std::optional<TwipsRect> BoundsOf(const DisplayObject& object, const MovieDefinition& movie)
{
    if (object.clip)
        return DisplayBounds(*object.clip, movie);
    const CharacterDef* def = movie.Find(object.characterId);
    if (def == nullptr)
        return std::nullopt;
    const SWFRect& b = def->bounds;
    // Only a box that is zero in both directions counts as empty; a flat horizontal or vertical
    // line keeps its bounds.
    if (b.xMin == b.xMax && b.yMin == b.yMax)
        return std::nullopt;
    return TwipsRect{double(b.xMin), double(b.yMin), double(b.xMax), double(b.yMax)};
}

}  // namespace

StagePoint TransformPoint(const SWFMatrix& m, double x, double y)
{
    return {x * m.scaleX + y * m.rotateSkew1 + m.translateX, x * m.rotateSkew0 + y * m.scaleY + m.translateY};
}

// Every corner is mapped because a rotation can make any of them the extreme one: 100 by 20 turned
// a quarter becomes 20 by 100.
TwipsRect TransformRect(const TwipsRect& r, const SWFMatrix& m)
{
    const double xs[2] = {r.left, r.right};
    const double ys[2] = {r.top, r.bottom};
    std::optional<TwipsRect> out;
    for (double x : xs) {
        for (double y : ys) {
            const StagePoint t = TransformPoint(m, x, y);
            Unite(out, TwipsRect{t.x, t.y, t.x, t.y});
        }
    }
    return *out;
}

std::optional<SWFMatrix> InverseMatrix(const SWFMatrix& s)
{
    const double det = double(s.scaleX) * s.scaleY - double(s.rotateSkew0) * s.rotateSkew1;
    if (det == 0 || !std::isfinite(det))
        return std::nullopt;
    SWFMatrix inv;
    inv.scaleX = static_cast<float>(s.scaleY / det);
    inv.rotateSkew0 = static_cast<float>(-s.rotateSkew0 / det);
    inv.rotateSkew1 = static_cast<float>(-s.rotateSkew1 / det);
    inv.scaleY = static_cast<float>(s.scaleX / det);
    // The translation is the old one taken through the inverted linear part and negated: scale 2
    // both ways with translateX 100 gives -200 / 4 = -50.
    inv.translateX = static_cast<float>((s.rotateSkew1 * double(s.translateY) - s.scaleY * double(s.translateX)) / det);
    inv.translateY = static_cast<float>((s.rotateSkew0 * double(s.translateX) - s.scaleX * double(s.translateY)) / det);
    return inv;
}

// Clip nesting is capped where clips are made, so the recursion is bounded too.
std::optional<TwipsRect> DisplayBounds(const ClipInstance& clip, const MovieDefinition& movie)
{
    std::optional<TwipsRect> bounds;
    if (const SWFRect* b = clip.DrawnBounds())
        bounds = TwipsRect{double(b->xMin), double(b->yMin), double(b->xMax), double(b->yMax)};
    for (const auto& [depth, object] : clip.DisplayList()) {
        if (std::optional<TwipsRect> own = BoundsOf(object, movie))
            Unite(bounds, TransformRect(*own, object.matrix));
    }
    return bounds;
}

}  // namespace rwplayer
