#include "StageRenderer.h"

#include <algorithm>
#include <utility>
#include <array>
#include <vector>
#include <cmath>

#include "DisplayBounds.h"
#include "swf/codecs/ButtonCodec.h"
#include "swf/codecs/ShapeCodec.h"

namespace rwplayer {

using SWFMovieData::SWFFillStyle;

namespace {

// Gradients span -16384..16384 twips of their own space.
constexpr double kGradientHalfSize = 16384.0;
// A gradient is drawn from a table of this many colours.
constexpr int kGradientSteps = 256;

enum SpreadMode : uint8_t { kSpreadPad = 0, kSpreadReflect = 1, kSpreadRepeat = 2 };
enum InterpolationMode : uint8_t { kInterpolateRgb = 0, kInterpolateLinearRgb = 1 };

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double ToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double ToSrgb(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

struct Rgba {
    double r, g, b, a;
};

Rgba Apply(const ColorXform& x, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const uint8_t in[4] = {r, g, b, a};
    double out[4];
    for (int i = 0; i < 4; ++i)
        out[i] = Clamp01((in[i] * x.mult[i] + x.add[i]) / 255.0);
    return {out[0], out[1], out[2], out[3]};
}

void AddStop(cairo_pattern_t* pattern, double offset, const Rgba& c)
{
    cairo_pattern_add_color_stop_rgba(pattern, Clamp01(offset), c.r, c.g, c.b, c.a);
}

Rgba Mix(const Rgba& a, const Rgba& b, double t, bool linearRgb)
{
    auto channel = [&](double x, double y) {
        return linearRgb ? ToSrgb(ToLinear(x) + (ToLinear(y) - ToLinear(x)) * t) : x + (y - x) * t;
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), a.a + (b.a - a.a) * t};
}

// The colour table of a gradient. Each entry takes the table from where the one before it
// ended (at least one step past it), so entries at the same or a falling ratio still show one
// after another, and those pushed past the last step do not show; colours between entries are
// mixed by their own ratios.
std::array<Rgba, kGradientSteps> GradientTable(const std::vector<SWFGradientEntry>& entries, uint8_t interpolation,
                                               const ColorXform& color)
{
    std::vector<int> starts;
    std::vector<Rgba> colors;
    for (const SWFGradientEntry& e : entries) {
        starts.push_back(starts.empty() ? e.ratio : std::max<int>(e.ratio, starts.back() + 1));
        colors.push_back(Apply(color, e.red, e.green, e.blue, e.alpha));
    }
    const bool linearRgb = interpolation == kInterpolateLinearRgb;
    std::array<Rgba, kGradientSteps> table;
    size_t next = 0;   // the first entry starting past the step
    for (int k = 0; k < kGradientSteps; ++k) {
        while (next < starts.size() && starts[next] <= k)
            ++next;
        if (next == 0) {
            table[k] = colors.front();
        } else if (next == starts.size()) {
            table[k] = colors.back();
        } else {
            const int from = entries[next - 1].ratio, to = entries[next].ratio;
            const double t = to > from ? Clamp01(static_cast<double>(k - from) / (to - from)) : 0.0;
            table[k] = Mix(colors[next - 1], colors[next], t, linearRgb);
        }
    }
    return table;
}

// What a gradient's pattern is made of, as a key to keep it by.
std::string GradientKey(const SWFFillStyle& fill, const ColorXform& color)
{
    std::string key;
    const auto add = [&key](const void* data, size_t size) { key.append(static_cast<const char*>(data), size); };
    add(&fill.type, 1);
    add(&fill.gradient.interpolationMode, 1);
    add(&fill.gradient.focalPoint, sizeof fill.gradient.focalPoint);
    add(color.mult, sizeof color.mult);
    add(color.add, sizeof color.add);
    for (const SWFGradientEntry& e : fill.gradient.entries) {
        const uint8_t bytes[5] = {e.ratio, e.red, e.green, e.blue, e.alpha};
        add(bytes, sizeof bytes);
    }
    return key;
}

// A gradient's pattern in a unit square (-1..1): cairo's gradients keep coordinates in 16.16
// fixed point, which the 16384-twip gradient square soon overflows. Its colours are a table
// of 256, each holding one 256th of the span.
cairo_pattern_t* MakeGradientPattern(const SWFFillStyle& fill, const ColorXform& color)
{
    cairo_pattern_t* pattern = nullptr;
    if (fill.type == kFillLinearGradient) {
        pattern = cairo_pattern_create_linear(-1, 0, 1, 0);
    } else {
        const double focal = fill.type == kFillFocalGradient ? std::clamp<double>(fill.gradient.focalPoint, -1, 1) : 0;
        pattern = cairo_pattern_create_radial(focal, 0, 0, 0, 0, 1);
    }
    const std::array<Rgba, kGradientSteps> table = GradientTable(fill.gradient.entries, fill.gradient.interpolationMode, color);
    for (int k = 0; k < kGradientSteps; ++k) {
        AddStop(pattern, static_cast<double>(k) / kGradientSteps, table[k]);
        AddStop(pattern, static_cast<double>(k + 1) / kGradientSteps, table[k]);
    }
    return pattern;
}

bool IsFinite(const cairo_matrix_t& m)
{
    return std::isfinite(m.xx) && std::isfinite(m.yx) && std::isfinite(m.xy) && std::isfinite(m.yy) &&
           std::isfinite(m.x0) && std::isfinite(m.y0);
}

// A matrix cairo can draw through: finite and invertible (a flattened one would leave the
// context in an error state for good).
bool Drawable(const cairo_matrix_t& m)
{
    cairo_matrix_t inverse = m;
    return IsFinite(m) && cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS && IsFinite(inverse);
}

cairo_line_cap_t CapOf(LineCap cap)
{
    switch (cap) {
    case LineCap::None: return CAIRO_LINE_CAP_BUTT;
    case LineCap::Square: return CAIRO_LINE_CAP_SQUARE;
    default: return CAIRO_LINE_CAP_ROUND;
    }
}

cairo_line_join_t JoinOf(LineJoin join)
{
    switch (join) {
    case LineJoin::Bevel: return CAIRO_LINE_JOIN_BEVEL;
    case LineJoin::Miter: return CAIRO_LINE_JOIN_MITER;
    default: return CAIRO_LINE_JOIN_ROUND;
    }
}

cairo_extend_t ExtendOf(uint8_t spread)
{
    switch (spread) {
    case kSpreadReflect: return CAIRO_EXTEND_REFLECT;
    case kSpreadRepeat: return CAIRO_EXTEND_REPEAT;
    default: return CAIRO_EXTEND_PAD;
    }
}

}  // namespace

ColorXform ColorXform::From(const SWFColorTransform& cx)
{
    ColorXform x;
    const float mult[4] = {cx.redMult, cx.greenMult, cx.blueMult, cx.alphaMult};
    const float add[4] = {cx.redAdd, cx.greenAdd, cx.blueAdd, cx.alphaAdd};
    for (int i = 0; i < 4; ++i) {
        x.mult[i] = std::isfinite(mult[i]) ? mult[i] : 1.0;
        x.add[i] = std::isfinite(add[i]) ? add[i] : 0.0;
    }
    return x;
}

ColorXform ColorXform::After(const ColorXform& inner) const
{
    ColorXform x;
    for (int i = 0; i < 4; ++i) {
        x.mult[i] = inner.mult[i] * mult[i];
        x.add[i] = inner.add[i] * mult[i] + add[i];
    }
    return x;
}

bool ColorXform::IsIdentity() const
{
    for (int i = 0; i < 4; ++i)
        if (mult[i] != 1.0 || add[i] != 0.0)
            return false;
    return true;
}

SWFColorTransform ColorXform::ToRecord() const
{
    SWFColorTransform cx;
    cx.redMult = static_cast<float>(mult[0]);
    cx.greenMult = static_cast<float>(mult[1]);
    cx.blueMult = static_cast<float>(mult[2]);
    cx.alphaMult = static_cast<float>(mult[3]);
    cx.redAdd = static_cast<float>(add[0]);
    cx.greenAdd = static_cast<float>(add[1]);
    cx.blueAdd = static_cast<float>(add[2]);
    cx.alphaAdd = static_cast<float>(add[3]);
    return cx;
}

cairo_matrix_t MatrixOf(const SWFMatrix& m)
{
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.scaleX, m.rotateSkew0, m.rotateSkew1, m.scaleY, m.translateX, m.translateY);
    return c;
}

void StageRenderer::DrawList(const DepthMap& list, const cairo_matrix_t& matrix,
                             const ColorXform& color, int nesting)
{
    Context context{matrix, color, false, nesting};
    if (nesting == 0)
        m_stage = matrix;
    DrawRange(list.begin(), list.end(), context);
}

void StageRenderer::DrawRange(ListIt begin, ListIt end, const Context& context)
{
    for (ListIt it = begin; it != end && m_edgesLeft > 0 && m_objectsLeft > 0;) {
        const DisplayObject& object = it->second;
        const int depth = it->first;
        ++it;
        if (!object.visible || (object.clip && object.clip->IsMask()))
            continue;   // hidden, or a clip that only masks another
        if (object.clipDepth == 0) {
            m_depths.push_back(depth);
            if (object.clip && object.clip->Mask() && !context.mask && m_masksLeft > 0) {
                --m_masksLeft;
                DrawThroughMask(object, *object.clip->Mask(), context);
            } else {
                DrawObject(object, context);
            }
            m_depths.pop_back();
            continue;
        }
        // A mask covers the depths above it up to its clip depth.
        ListIt last = it;
        while (last != end && last->first <= object.clipDepth)
            ++last;
        if (!context.mask && m_masksLeft > 0) {
            --m_masksLeft;
            DrawMasked(object, it, last, context);
        }
        it = last;
    }
}

void StageRenderer::DrawMasked(const DisplayObject& mask, ListIt begin, ListIt end, const Context& context)
{
    // Nothing outside the mask's bounds shows, so the groups need only cover them.
    cairo_save(m_cr);
    ClipToBoundsOf(mask, context);
    Context maskContext = context;
    maskContext.mask = true;
    ShowThroughCoverage([&] { DrawRange(begin, end, context); }, [&] { DrawObject(mask, maskContext); });
    cairo_restore(m_cr);
}

// A clip masked by a script (setMask) shows where its mask clip covers, the mask placed
// where it stands on the stage.
void StageRenderer::DrawThroughMask(const DisplayObject& object, const ClipInstance& mask, const Context& context)
{
    Context maskContext = context;
    maskContext.mask = true;
    const cairo_matrix_t toStage = MatrixOf(mask.StageMatrix());
    cairo_matrix_multiply(&maskContext.matrix, &toStage, &m_stage);
    ShowThroughCoverage([&] { DrawObject(object, context); }, [&] { DrawClip(mask, maskContext); });
}

void StageRenderer::ShowThroughCoverage(const std::function<void()>& drawContent, const std::function<void()>& drawMask)
{
    cairo_push_group(m_cr);
    drawContent();
    cairo_pattern_t* content = cairo_pop_group(m_cr);
    cairo_push_group(m_cr);
    drawMask();
    cairo_pattern_t* coverage = cairo_pop_group(m_cr);
    cairo_set_source(m_cr, content);
    cairo_mask(m_cr, coverage);
    cairo_pattern_destroy(coverage);
    cairo_pattern_destroy(content);
}

// A clip's own drawing, then its display list.
void StageRenderer::DrawClip(const ClipInstance& clip, const Context& context)
{
    if (&clip.Movie() != m_movie) {
        // A clip another movie was loaded into: its characters are that movie's.
        CharacterCache* cache = m_cacheSource ? m_cacheSource(clip.Movie()) : nullptr;
        if (cache == nullptr)
            return;
        const MovieDefinition* movie = std::exchange(m_movie, &clip.Movie());
        CharacterCache* outer = std::exchange(m_cache, cache);
        ++m_foreign;
        DrawClip(clip, context);
        --m_foreign;
        m_movie = movie;
        m_cache = outer;
        return;
    }
    if (const DrawableShape* drawn = clip.DrawnShape())
        DrawShape(*drawn, context);
    Context inner = context;
    ++inner.nesting;
    DrawRange(clip.DisplayList().begin(), clip.DisplayList().end(), inner);
}

namespace {

// The bounds of what an object shows, in its own space, where they are known for sure:
// shapes, texts, videos, and sprites made of them. Morph shapes and buttons change what they
// cover and filtered children reach past theirs, so sprites that hold them are left
// unbounded (nullopt).
std::optional<TwipsRect> KnownBounds(const DisplayObject& object, const MovieDefinition& movie, int nesting)
{
    const CharacterDef* def = movie.Find(object.characterId);
    if (def == nullptr || nesting > StageRenderer::kMaxNesting)
        return std::nullopt;
    switch (def->kind) {
    case CharacterKind::Shape:
    case CharacterKind::Text:
    case CharacterKind::EditText:
    case CharacterKind::Video: {
        const SWFRect& b = def->bounds;
        return TwipsRect{double(b.xMin), double(b.yMin), double(b.xMax), double(b.yMax)};
    }
    case CharacterKind::Sprite: {
        if (!object.clip || object.clip->DrawnShape() || object.clip->Mask())
            return std::nullopt;   // what scripts draw or mask is not in the character
        std::optional<TwipsRect> bounds = TwipsRect{};
        bool first = true;
        for (const auto& [depth, child] : object.clip->DisplayList()) {
            if (child.filters && !child.filters->empty())
                return std::nullopt;   // filters reach past the child's bounds
            const std::optional<TwipsRect> own = KnownBounds(child, object.clip->Movie(), nesting + 1);
            if (!own)
                return std::nullopt;
            const TwipsRect r = TransformRect(*own, child.matrix);
            if (first) {
                bounds = r;
                first = false;
                continue;
            }
            bounds->left = std::min(bounds->left, r.left);
            bounds->top = std::min(bounds->top, r.top);
            bounds->right = std::max(bounds->right, r.right);
            bounds->bottom = std::max(bounds->bottom, r.bottom);
        }
        return bounds;
    }
    default:
        return std::nullopt;
    }
}

}  // namespace

void StageRenderer::SetAreaMatrix(const cairo_matrix_t& matrix)
{
    cairo_matrix_t combined;
    cairo_matrix_multiply(&combined, &matrix, &m_area);
    cairo_set_matrix(m_cr, &combined);
}

void StageRenderer::ResetToArea()
{
    cairo_set_matrix(m_cr, &m_area);
}

void StageRenderer::ClipToBoundsOf(const DisplayObject& object, const Context& context, double margin)
{
    const std::optional<TwipsRect> known = KnownBounds(object, *m_movie, context.nesting);
    if (!known)
        return;
    cairo_matrix_t matrix;
    const cairo_matrix_t local = MatrixOf(object.matrix);
    cairo_matrix_multiply(&matrix, &local, &context.matrix);
    if (!IsFinite(matrix))
        return;
    // A pixel more covers anti-aliased edges.
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    for (double x : {known->left, known->right})
        for (double y : {known->top, known->bottom}) {
            double dx = x, dy = y;
            cairo_matrix_transform_point(&matrix, &dx, &dy);
            left = std::min(left, dx);
            right = std::max(right, dx);
            top = std::min(top, dy);
            bottom = std::max(bottom, dy);
        }
    cairo_save(m_cr);
    ResetToArea();
    const double reach = std::ceil(std::min(margin, 1e6)) + 1;
    cairo_rectangle(m_cr, std::floor(left) - reach, std::floor(top) - reach, std::ceil(right - left) + 2 * reach + 1,
                    std::ceil(bottom - top) + 2 * reach + 1);
    cairo_restore(m_cr);
    cairo_clip(m_cr);
}

void StageRenderer::DrawObject(const DisplayObject& object, const Context& context, const ClipInstance* clip)
{
    if (clip == nullptr)
        clip = object.clip.get();
    Context inner = context;
    const cairo_matrix_t local = MatrixOf(object.matrix);
    cairo_matrix_multiply(&inner.matrix, &local, &context.matrix);
    inner.color = context.color.After(ColorXform::From(object.colorTransform));
    const bool hasFilters = object.filters && !object.filters->empty();
    if (context.mask || (object.blendMode <= static_cast<uint8_t>(BlendMode::Normal) && !hasFilters)) {
        DrawCharacter(object, clip, inner);
        return;
    }
    DrawWithEffects(object, clip, inner, context);
}

// An object with a blend mode or filters is drawn into a group of its own, filtered, then
// composed onto what lies below with its blend mode's operator.
void StageRenderer::DrawWithEffects(const DisplayObject& object, const ClipInstance* clip, const Context& inner,
                                    const Context& outer)
{
    const bool hasFilters = object.filters && !object.filters->empty();
    const int op = BlendOperator(object.blendMode, outer.insideLayer);
    if (op == kDrawNothing)
        return;
    cairo_save(m_cr);
    // Filters reach past the object's bounds, as far as they blur and move it.
    ClipToBoundsOf(object, outer, hasFilters ? FilterReach(*object.filters) * FilterScale() : 0);
    cairo_push_group(m_cr);
    Context layer = inner;
    layer.insideLayer = object.blendMode == static_cast<uint8_t>(BlendMode::Layer);
    DrawCharacter(object, clip, layer);
    cairo_pattern_t* group = cairo_pop_group(m_cr);
    if (hasFilters)
        FilterGroup(group, *object.filters);
    if (op == kDrawByInversion) {
        ComposeByInversion(group, object.blendMode == static_cast<uint8_t>(BlendMode::Subtract));
    } else {
        cairo_set_source(m_cr, group);
        if (op >= 0)
            cairo_set_operator(m_cr, static_cast<cairo_operator_t>(op));
        cairo_paint(m_cr);
    }
    cairo_pattern_destroy(group);
    cairo_restore(m_cr);
}

// Inverts what lies below where the pattern covers it (white through the difference
// operator gives 1 - d).
void StageRenderer::InvertBelow(cairo_pattern_t* coverage)
{
    cairo_set_operator(m_cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(m_cr, 1, 1, 1);
    cairo_mask(m_cr, coverage);
}

// Invert shows what lies below inverted under the object. Subtract takes the object's colours
// away from what lies below, clamped at black: the object added between two inversions,
// 1 - ((1 - d) + s) = d - s.
void StageRenderer::ComposeByInversion(cairo_pattern_t* group, bool subtract)
{
    InvertBelow(group);
    if (!subtract)
        return;
    cairo_set_operator(m_cr, CAIRO_OPERATOR_ADD);
    cairo_set_source(m_cr, group);
    cairo_paint(m_cr);
    InvertBelow(group);
}

void StageRenderer::FilterGroup(cairo_pattern_t* group, const std::vector<DisplayFilter>& filters)
{
    cairo_surface_t* surface = nullptr;
    if (cairo_pattern_get_surface(group, &surface) != CAIRO_STATUS_SUCCESS)
        return;
    cairo_surface_t* image = cairo_surface_map_to_image(surface, nullptr);
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32) {
        const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
        const size_t work = static_cast<size_t>(width) * static_cast<size_t>(height) * FilterWork(filters);
        if (work <= m_filterWorkLeft) {
            m_filterWorkLeft -= work;
            cairo_surface_flush(image);
            ApplyFilters(filters, cairo_image_surface_get_data(image), width, height,
                         cairo_image_surface_get_stride(image), FilterScale());
            cairo_surface_mark_dirty(image);
        }
    }
    cairo_surface_unmap_image(surface, image);
}

void StageRenderer::DrawCharacter(const DisplayObject& object, const ClipInstance* clip, const Context& context)
{
    const uint16_t id = object.characterId, ratio = object.ratio;
    if (context.nesting > kMaxNesting || !IsFinite(context.matrix) || m_objectsLeft <= 0)
        return;
    --m_objectsLeft;
    if (object.textField) {
        if (const TextLayout* text = object.textField->Layout(*m_cache))
            DrawText(*text, context);
        return;
    }
    const CharacterDef* def = m_movie->Find(id);
    if (clip != nullptr && (def == nullptr || def->kind == CharacterKind::Sprite)) {
        DrawClip(*clip, context);   // a sprite, or a clip a script made empty
        return;
    }
    if (def == nullptr)
        return;
    switch (def->kind) {
    case CharacterKind::Shape:
        if (const DrawableShape* shape = m_cache->Shape(id))
            DrawShape(*shape, context);
        break;
    case CharacterKind::MorphShape:
        if (const MorphGeometry* morph = m_cache->Morph(id)) {
            if (morph->startEdges.size() > m_edgesLeft) {
                m_edgesLeft = 0;
                break;
            }
            DrawShape(MakeDrawable(InterpolateMorph(*morph, ratio)), context);
        }
        break;
    case CharacterKind::Sprite:
        break;   // no clip was made for it
    case CharacterKind::Button:
        if (const ButtonDefinition* button = m_cache->Button(id))
            DrawButton(id, *button, object.buttonSprites.get(), context);
        break;
    case CharacterKind::Text:
    case CharacterKind::EditText:
        if (const TextLayout* text = m_cache->Text(id))
            DrawText(*text, context);
        break;
    case CharacterKind::Video:
        DrawVideo(id, ratio, *def, context);
        break;
    default:
        break;   // fonts and sounds show nothing
    }
}

void StageRenderer::DrawButton(uint16_t id, const ButtonDefinition& button, const ButtonSprites* sprites,
                               const Context& context)
{
    const bool over = !context.mask && m_pointer && HitsButton(button, context);
    if (over && m_foreign == 0)
        m_buttonHit = ButtonHit{m_depths, id};
    const uint8_t state = !over ? kButtonStateUp : m_pointer->down ? kButtonStateDown : kButtonStateOver;
    for (size_t i = 0; i < button.parts.size(); ++i) {
        const ButtonPart& part = button.parts[i];
        if ((part.states & state) == 0)
            continue;
        // A sprite of a record plays in the clip the button keeps for it.
        const ClipInstance* clip = nullptr;
        if (sprites != nullptr && i < sprites->records.size() && sprites->records[i].characterId == part.characterId)
            clip = sprites->records[i].clip.get();
        Context inner = context;
        ++inner.nesting;
        DisplayObject placed;
        placed.characterId = part.characterId;
        placed.matrix = part.matrix;
        placed.colorTransform = part.colorTransform;
        placed.blendMode = part.blendMode;
        placed.filters = part.filters;
        DrawObject(placed, inner, clip);
    }
}

bool StageRenderer::HitsButton(const ButtonDefinition& button, const Context& context)
{
    for (const ButtonPart& part : button.parts) {
        if ((part.states & kButtonStateHitTest) == 0)
            continue;
        cairo_matrix_t matrix;
        const cairo_matrix_t local = MatrixOf(part.matrix);
        cairo_matrix_multiply(&matrix, &local, &context.matrix);
        if (Drawable(matrix) && HitsCharacter(part.characterId, matrix))
            return true;
    }
    return false;
}

namespace {

// Whether a point (in the space matrix maps into) lies in the bounds.
bool BoundsCover(const SWFRect& b, const cairo_matrix_t& matrix, double x, double y)
{
    cairo_matrix_t inverse = matrix;
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS)
        return false;
    cairo_matrix_transform_point(&inverse, &x, &y);
    return x >= b.xMin && x < b.xMax && y >= b.yMin && y < b.yMax;
}

}  // namespace

// Whether the pointer lies inside the character's fills (shapes) or its bounds (the rest).
bool StageRenderer::HitsCharacter(uint16_t id, const cairo_matrix_t& matrix)
{
    const CharacterDef* def = m_movie->Find(id);
    if (def == nullptr)
        return false;
    const DrawableShape* shape = def->kind == CharacterKind::Shape ? m_cache->Shape(id) : nullptr;
    if (shape != nullptr)
        return ShapeCovers(*shape, matrix, m_pointer->x, m_pointer->y);
    return BoundsCover(def->bounds, matrix, m_pointer->x, m_pointer->y);
}

bool StageRenderer::ShapeCovers(const DrawableShape& shape, const cairo_matrix_t& matrix, double x, double y)
{
    cairo_matrix_t inverse = matrix;
    if (!IsFinite(matrix) || cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS)
        return false;
    cairo_matrix_transform_point(&inverse, &x, &y);
    cairo_save(m_cr);
    SetAreaMatrix(matrix);
    cairo_new_path(m_cr);
    for (const StyledPath& path : shape.paths)
        if (!path.isLine)
            AddContours(path.contours, true);
    cairo_set_fill_rule(m_cr, shape.nonZeroWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    const bool inside = cairo_in_fill(m_cr, x, y) != 0;
    cairo_new_path(m_cr);
    cairo_restore(m_cr);
    return inside;
}

bool StageRenderer::Covers(const ClipInstance& clip, double x, double y)
{
    return ClipCovers(clip, MatrixOf(clip.StageMatrix()), x, y, 0);
}

bool StageRenderer::ClipCovers(const ClipInstance& clip, const cairo_matrix_t& matrix, double x, double y, int nesting)
{
    if (nesting > kMaxNesting || !IsFinite(matrix) || m_objectsLeft <= 0)
        return false;
    if (&clip.Movie() != m_movie) {
        CharacterCache* cache = m_cacheSource ? m_cacheSource(clip.Movie()) : nullptr;
        if (cache == nullptr)
            return false;
        const MovieDefinition* movie = std::exchange(m_movie, &clip.Movie());
        CharacterCache* outer = std::exchange(m_cache, cache);
        const bool covers = ClipCovers(clip, matrix, x, y, nesting);
        m_movie = movie;
        m_cache = outer;
        return covers;
    }
    if (const DrawableShape* drawn = clip.DrawnShape(); drawn && ShapeCovers(*drawn, matrix, x, y))
        return true;
    for (const auto& [depth, object] : clip.DisplayList()) {
        if (object.clipDepth != 0)
            continue;   // a mask
        cairo_matrix_t inner;
        const cairo_matrix_t local = MatrixOf(object.matrix);
        cairo_matrix_multiply(&inner, &local, &matrix);
        if (ObjectCovers(object, inner, x, y, nesting + 1))
            return true;
    }
    return false;
}

bool StageRenderer::ObjectCovers(const DisplayObject& object, const cairo_matrix_t& matrix, double x, double y,
                                 int nesting)
{
    --m_objectsLeft;
    const CharacterDef* def = m_movie->Find(object.characterId);
    if (object.clip && (def == nullptr || def->kind == CharacterKind::Sprite))
        return ClipCovers(*object.clip, matrix, x, y, nesting);
    if (object.textField || def == nullptr)
        return false;
    if (def->kind == CharacterKind::Shape) {
        const DrawableShape* shape = m_cache->Shape(object.characterId);
        return shape && ShapeCovers(*shape, matrix, x, y);
    }
    if (def->kind == CharacterKind::MorphShape) {
        const MorphGeometry* morph = m_cache->Morph(object.characterId);
        if (morph == nullptr || morph->startEdges.size() > m_edgesLeft)
            return false;
        return ShapeCovers(MakeDrawable(InterpolateMorph(*morph, object.ratio)), matrix, x, y);
    }
    return BoundsCover(def->bounds, matrix, x, y);
}

void StageRenderer::AddContours(const std::vector<Contour>& contours, bool close)
{
    for (const Contour& contour : contours) {
        if (contour.empty())
            continue;
        cairo_move_to(m_cr, contour.front().from.x, contour.front().from.y);
        for (const ShapeEdge& e : contour) {
            if (!e.curved) {
                cairo_line_to(m_cr, e.to.x, e.to.y);
                continue;
            }
            // The quadratic curve as the cubic with the same shape.
            const double c1x = e.from.x + 2.0 / 3.0 * (e.control.x - e.from.x);
            const double c1y = e.from.y + 2.0 / 3.0 * (e.control.y - e.from.y);
            const double c2x = e.to.x + 2.0 / 3.0 * (e.control.x - e.to.x);
            const double c2y = e.to.y + 2.0 / 3.0 * (e.control.y - e.to.y);
            cairo_curve_to(m_cr, c1x, c1y, c2x, c2y, e.to.x, e.to.y);
        }
        if (close)
            cairo_close_path(m_cr);
    }
}

void StageRenderer::DrawShape(const DrawableShape& shape, const Context& context)
{
    if (shape.edgeCount > m_edgesLeft) {
        m_edgesLeft = 0;
        return;
    }
    m_edgesLeft -= shape.edgeCount;
    // A flattened shape covers nothing; and a matrix cairo cannot invert would put the
    // caller's context into an error state for good.
    cairo_matrix_t inverse = context.matrix;
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS || !IsFinite(inverse))
        return;
    cairo_save(m_cr);
    SetAreaMatrix(context.matrix);
    const std::vector<StyledPath>& paths = shape.paths;
    for (size_t i = 0; i < paths.size();) {
        if (paths[i].isLine) {
            StrokePath(shape, paths[i++], context);
            continue;
        }
        size_t end = i + 1;
        while (end < paths.size() && !paths[end].isLine && paths[end].layer == paths[i].layer)
            ++end;
        DrawFills(shape, i, end, context);
        i = end;
    }
    cairo_new_path(m_cr);
    cairo_restore(m_cr);
}

// The fills of one layer, paths [begin, end). Each fill's coverage is added into a group of
// their own (saturating: a fill adds no more than the pixel has left uncovered), so that
// along an edge two fills share their coverages make up the whole pixel and nothing of what
// lies below shows through the seam; the group is then laid over what lies below, as one
// picture. Where fills overlap, the one of the higher style, drawn first, keeps the pixel.
void StageRenderer::DrawFills(const DrawableShape& shape, size_t begin, size_t end, const Context& context)
{
    if (end - begin == 1) {
        FillPath(shape, shape.paths[begin], context);
        return;
    }
    cairo_save(m_cr);
    ClipToContours(shape, begin, end, context.matrix);
    cairo_push_group(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_SATURATE);
    for (size_t i = end; i-- > begin;)
        FillPath(shape, shape.paths[i], context);
    cairo_pop_group_to_source(m_cr);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
}

void StageRenderer::FillPath(const DrawableShape& shape, const StyledPath& path, const Context& context)
{
    cairo_new_path(m_cr);
    if (path.style > shape.fills.size() || !SetFillSource(shape.fills[path.style - 1], context))
        return;
    AddContours(path.contours, true);
    cairo_set_fill_rule(m_cr, shape.nonZeroWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(m_cr);
}

void StageRenderer::StrokePath(const DrawableShape& shape, const StyledPath& path, const Context& context)
{
    cairo_new_path(m_cr);
    if (path.style > shape.lines.size())
        return;
    const LineStyle& line = shape.lines[path.style - 1];
    if (!SetFillSource(line.fill, context))
        return;
    AddContours(path.contours, false);
    Stroke(line, path.contours, context);
}

// Clips to the pixels the contours of paths [begin, end) touch (a pixel more on each side),
// so a group drawn for them covers no more. The context's transform stays as it is.
void StageRenderer::ClipToContours(const DrawableShape& shape, size_t begin, size_t end, const cairo_matrix_t& matrix)
{
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    auto extend = [&](const TwipsPoint& p) {
        left = std::min(left, double(p.x));
        right = std::max(right, double(p.x));
        top = std::min(top, double(p.y));
        bottom = std::max(bottom, double(p.y));
    };
    for (size_t i = begin; i < end; ++i)
        for (const Contour& contour : shape.paths[i].contours)
            for (const ShapeEdge& e : contour) {
                extend(e.from);
                extend(e.to);
                if (e.curved)
                    extend(e.control);   // the curve lies inside the triangle of its points
            }
    if (!(left <= right))
        return;
    double areaLeft = HUGE_VAL, areaTop = HUGE_VAL, areaRight = -HUGE_VAL, areaBottom = -HUGE_VAL;
    for (double x : {left, right})
        for (double y : {top, bottom}) {
            cairo_matrix_transform_point(&matrix, &x, &y);
            areaLeft = std::min(areaLeft, x);
            areaRight = std::max(areaRight, x);
            areaTop = std::min(areaTop, y);
            areaBottom = std::max(areaBottom, y);
        }
    if (!std::isfinite(areaLeft) || !std::isfinite(areaRight) || !std::isfinite(areaTop) || !std::isfinite(areaBottom))
        return;
    cairo_matrix_t current;
    cairo_get_matrix(m_cr, &current);
    ResetToArea();
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, std::floor(areaLeft) - 1, std::floor(areaTop) - 1, std::ceil(areaRight) - std::floor(areaLeft) + 2,
                    std::ceil(areaBottom) - std::floor(areaTop) + 2);
    cairo_clip(m_cr);
    cairo_set_matrix(m_cr, &current);
}

void StageRenderer::DrawText(const TextLayout& text, const Context& context)
{
    cairo_matrix_t matrix;
    const cairo_matrix_t local = MatrixOf(text.matrix);
    cairo_matrix_multiply(&matrix, &local, &context.matrix);
    if (!Drawable(matrix))
        return;
    cairo_save(m_cr);
    if (text.border && !context.mask) {
        SetAreaMatrix(matrix);
        DrawTextBox(text);
    }
    for (const TextRun& run : text.runs)
        DrawRun(run, matrix, context);
    cairo_restore(m_cr);
}

void StageRenderer::DrawVideo(uint16_t id, uint16_t frame, const CharacterDef& def, const Context& context)
{
    std::shared_ptr<cairo_surface_t> picture = m_cache->VideoFrame(id, frame, m_videoDecodesLeft);
    const double width = def.bounds.xMax - def.bounds.xMin, height = def.bounds.yMax - def.bounds.yMin;
    if (!picture || width <= 0 || height <= 0 || !Drawable(context.matrix))
        return;
    cairo_save(m_cr);
    SetAreaMatrix(context.matrix);
    cairo_rectangle(m_cr, 0, 0, width, height);
    if (context.mask) {
        cairo_set_source_rgb(m_cr, 0, 0, 0);
        cairo_fill(m_cr);
        cairo_restore(m_cr);
        return;
    }
    cairo_clip(m_cr);
    // The picture is stretched over the stream's declared size.
    cairo_scale(m_cr, width / cairo_image_surface_get_width(picture.get()),
                height / cairo_image_surface_get_height(picture.get()));
    cairo_set_source_surface(m_cr, picture.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(m_cr, std::clamp(context.color.mult[3] + context.color.add[3] / 255.0, 0.0, 1.0));
    cairo_restore(m_cr);
}

void StageRenderer::DrawTextBox(const TextLayout& text)
{
    const SWFRect& b = text.bounds;
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, b.xMin, b.yMin, b.xMax - b.xMin, b.yMax - b.yMin);
    cairo_set_source_rgb(m_cr, 1, 1, 1);
    cairo_fill(m_cr);
    // The frame runs along whole pixels: the box's corners in area pixels, rounded.
    double x0 = b.xMin, y0 = b.yMin, x1 = b.xMax, y1 = b.yMax;
    cairo_user_to_device(m_cr, &x0, &y0);
    cairo_user_to_device(m_cr, &x1, &y1);
    ResetToArea();
    cairo_device_to_user(m_cr, &x0, &y0);
    cairo_device_to_user(m_cr, &x1, &y1);
    cairo_rectangle(m_cr, std::round(x0) + 0.5, std::round(y0) + 0.5, std::round(x1) - std::round(x0) - 1,
                    std::round(y1) - std::round(y0) - 1);
    cairo_set_line_width(m_cr, 1);
    cairo_set_source_rgb(m_cr, 0, 0, 0);
    cairo_stroke(m_cr);
}

void StageRenderer::DrawRun(const TextRun& run, const cairo_matrix_t& matrix, const Context& context)
{
    if (!run.font || run.font->emSize <= 0)
        return;
    const double scale = run.height / run.font->emSize;
    cairo_new_path(m_cr);
    for (const PlacedGlyph& placed : run.glyphs) {
        if (placed.index >= run.font->glyphs.size())
            continue;
        const GlyphShape& glyph = run.font->glyphs[placed.index];
        size_t edges = 0;
        for (const Contour& contour : glyph.contours)
            edges += contour.size();
        if (edges > m_edgesLeft) {
            m_edgesLeft = 0;
            break;
        }
        m_edgesLeft -= edges;
        cairo_matrix_t glyphMatrix, combined;
        cairo_matrix_init(&glyphMatrix, scale, 0, 0, scale, placed.x, placed.y);
        cairo_matrix_multiply(&combined, &glyphMatrix, &matrix);
        if (!Drawable(combined))
            continue;
        SetAreaMatrix(combined);
        AddContours(glyph.contours, true);
    }
    if (context.mask) {
        cairo_set_source_rgb(m_cr, 0, 0, 0);
    } else {
        const Rgba c = Apply(context.color, static_cast<uint8_t>(run.rgba >> 24), static_cast<uint8_t>(run.rgba >> 16),
                             static_cast<uint8_t>(run.rgba >> 8), static_cast<uint8_t>(run.rgba));
        cairo_set_source_rgba(m_cr, c.r, c.g, c.b, c.a);
    }
    cairo_set_fill_rule(m_cr, run.font->nonZeroWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(m_cr);
}

void StageRenderer::Stroke(const LineStyle& line, const std::vector<Contour>& contours, const Context& context)
{
    // Widths below a pixel draw as one-pixel hairlines. A line follows the scale of the
    // axes it scales with: both (their mean), one of them, or neither (the stage's scale).
    const double axisX = std::hypot(context.matrix.xx, context.matrix.yx);
    const double axisY = std::hypot(context.matrix.xy, context.matrix.yy);
    const double scale = line.scaleX && line.scaleY ? (axisX + axisY) / 2
                         : line.scaleX             ? axisX
                         : line.scaleY             ? axisY
                                                   : m_stageScale;
    const double width = std::max(1.0, line.width * scale);
    // cairo caps both ends alike: ends that differ are stroked bare and capped one by one.
    const bool sameCaps = line.startCap == line.endCap;
    cairo_save(m_cr);
    ResetToArea();
    cairo_set_line_width(m_cr, width);
    cairo_set_line_cap(m_cr, sameCaps ? CapOf(line.startCap) : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(m_cr, JoinOf(line.join));
    cairo_set_miter_limit(m_cr, std::max(1.0, line.miterLimit));
    cairo_stroke(m_cr);
    if (!sameCaps)
        for (const Contour& contour : contours)
            CapEnds(contour, line, context.matrix);
    cairo_restore(m_cr);
}

namespace {

// A point a little way from an end of a line along its edge (towards the edge's control
// point or its other end); false when the edge has no length there.
bool InwardPoint(const TwipsPoint& end, const TwipsPoint& toward, double& x, double& y)
{
    const double dx = double(toward.x) - end.x, dy = double(toward.y) - end.y;
    const double length = std::hypot(dx, dy);
    if (!(length > 0))
        return false;
    const double step = std::min(1.0, length) / length;   // at most a twip
    x = end.x + dx * step;
    y = end.y + dy * step;
    return true;
}

}  // namespace

// Draws the caps of an open contour's two ends: a stub of the line ending at each end,
// stroked with that end's cap (the stub itself lies inside the line already drawn).
void StageRenderer::CapEnds(const Contour& contour, const LineStyle& line, const cairo_matrix_t& matrix)
{
    if (contour.empty())
        return;
    const ShapeEdge& first = contour.front();
    const ShapeEdge& last = contour.back();
    if (first.from.x == last.to.x && first.from.y == last.to.y)
        return;   // closed: no ends
    const struct {
        TwipsPoint end, toward;
        LineCap cap;
    } ends[] = {
        {first.from, first.curved ? first.control : first.to, line.startCap},
        {last.to, last.curved ? last.control : last.from, line.endCap},
    };
    for (const auto& e : ends) {
        double x0 = 0, y0 = 0, x1 = e.end.x, y1 = e.end.y;
        if (e.cap == LineCap::None || !InwardPoint(e.end, e.toward, x0, y0))
            continue;
        cairo_matrix_transform_point(&matrix, &x0, &y0);
        cairo_matrix_transform_point(&matrix, &x1, &y1);
        cairo_new_path(m_cr);
        cairo_move_to(m_cr, x0, y0);
        cairo_line_to(m_cr, x1, y1);
        cairo_set_line_cap(m_cr, CapOf(e.cap));
        cairo_stroke(m_cr);
    }
}

bool StageRenderer::SetFillSource(const SWFFillStyle& fill, const Context& context)
{
    if (context.mask) {
        cairo_set_source_rgb(m_cr, 0, 0, 0);
        return true;
    }
    if (fill.type == kFillSolid) {
        const Rgba c = Apply(context.color, fill.red, fill.green, fill.blue, fill.alpha);
        cairo_set_source_rgba(m_cr, c.r, c.g, c.b, c.a);
        return true;
    }
    if (IsGradientFill(fill.type))
        return SetGradientSource(fill, context);
    if (IsBitmapFill(fill.type))
        return SetBitmapSource(fill, context);
    return false;
}

bool StageRenderer::UsePattern(cairo_pattern_t* pattern)
{
    // A pattern in an error state (a matrix it cannot invert) would pass its error on to
    // the context: such a fill is left out.
    const bool usable = cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS;
    if (usable)
        cairo_set_source(m_cr, pattern);
    cairo_pattern_destroy(pattern);
    return usable;
}

bool StageRenderer::SetGradientSource(const SWFFillStyle& fill, const Context& context)
{
    const std::vector<SWFGradientEntry>& entries = fill.gradient.entries;
    if (entries.empty())
        return false;
    cairo_matrix_t inverse = MatrixOf(fill.matrix);
    cairo_matrix_scale(&inverse, kGradientHalfSize, kGradientHalfSize);
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS)
        return false;
    // Making the 512 stops costs more than many fills: the pattern is kept for the next.
    const std::string key = GradientKey(fill, context.color);
    cairo_pattern_t* pattern = m_cache->KeptGradient(key);
    if (pattern != nullptr) {
        cairo_pattern_reference(pattern);
    } else {
        pattern = MakeGradientPattern(fill, context.color);
        m_cache->KeepGradient(key, pattern);
    }
    cairo_pattern_set_matrix(pattern, &inverse);
    cairo_pattern_set_extend(pattern, ExtendOf(fill.gradient.spreadMode));
    return UsePattern(pattern);
}

bool StageRenderer::SetBitmapSource(const SWFFillStyle& fill, const Context& context)
{
    const BitmapImage* image = m_cache->Bitmap(fill.bitmapId);
    if (image == nullptr)
        return false;
    cairo_matrix_t inverse = MatrixOf(fill.matrix);
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS)
        return false;
    std::shared_ptr<cairo_surface_t> surface = image->surface;
    if (!context.color.IsIdentity()) {
        // Past the budget the bitmap keeps its colours.
        if (auto recoloured = m_cache->RecolouredBitmap(fill.bitmapId, context.color.ToRecord(), m_recolourLeft))
            surface = std::move(recoloured);
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface.get());
    cairo_pattern_set_matrix(pattern, &inverse);
    const bool repeating = fill.type == kFillRepeatingBitmap || fill.type == kFillHardRepeatingBitmap;
    const bool smoothed = fill.type == kFillRepeatingBitmap || fill.type == kFillClippedBitmap;
    cairo_pattern_set_extend(pattern, repeating ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, smoothed ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    return UsePattern(pattern);
}

}  // namespace rwplayer
