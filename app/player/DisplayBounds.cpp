#include "DisplayBounds.h"

#include <algorithm>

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
    if (b.xMin == b.xMax && b.yMin == b.yMax)
        return std::nullopt;
    return TwipsRect{double(b.xMin), double(b.yMin), double(b.xMax), double(b.yMax)};
}

}  // namespace

TwipsRect TransformRect(const TwipsRect& r, const SWFMatrix& m)
{
    const double xs[2] = {r.left, r.right};
    const double ys[2] = {r.top, r.bottom};
    std::optional<TwipsRect> out;
    for (double x : xs) {
        for (double y : ys) {
            const double tx = x * m.scaleX + y * m.rotateSkew1 + m.translateX;
            const double ty = x * m.rotateSkew0 + y * m.scaleY + m.translateY;
            Unite(out, TwipsRect{tx, ty, tx, ty});
        }
    }
    return *out;
}

// Clip nesting is capped where clips are made, so the recursion is bounded too.
std::optional<TwipsRect> DisplayBounds(const ClipInstance& clip, const MovieDefinition& movie)
{
    std::optional<TwipsRect> bounds;
    for (const auto& [depth, object] : clip.DisplayList()) {
        if (std::optional<TwipsRect> own = BoundsOf(object, movie))
            Unite(bounds, TransformRect(*own, object.matrix));
    }
    return bounds;
}

}  // namespace rwplayer
