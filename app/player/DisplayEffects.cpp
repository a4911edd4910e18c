/*
 * Decodes the filters and blend mode of a placement record and runs such filters over rendered
 * pixels. ReadPlaceEffects steps through the record in stored order, and ReadFilterList turns each
 * entry it knows into a DisplayFilter. ApplyFilters copies a surface into a Canvas, runs the
 * filters in list order, each on the result of the one before, and copies the pixels back.
 * Shadows, glows and bevels take the object's alpha as a coverage plane, shift and blur it, colour
 * it, and leave Compose to join the effect with the object. Pixels stay premultiplied between
 * filters, so a step that needs straight colours divides by alpha first and multiplies again
 * afterwards.
 */
#include "DisplayEffects.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "swf/codecs/PlaceObjectCodec.h"
#include "swf/io/BitStream.h"

namespace rwplayer {

namespace {

enum FilterFlag : uint8_t {
    kFilterInner = 0x80,
    kFilterKnockout = 0x40,
    kFilterCompositeSource = 0x20,
    kFilterOnTop = 0x10,           // bevels and gradient filters
    kFilterPassesMask = 0x1F,
    kFilterBevelPassesMask = 0x0F,
};

enum ConvolutionFlag : uint8_t {
    kConvolutionClamp = 0x02,
    kConvolutionPreserveAlpha = 0x01,
};

// Signed 16.16 fixed point. The cast to a signed type comes before the division so that negative
// values survive: 0xFFFF8000 reads as -0.5.
double ReadFixed16(CSWFBitStream& s) { return static_cast<int32_t>(s.ReadUI32()) / 65536.0; }

float ReadFloat(CSWFBitStream& s)
{
    const uint32_t bits = s.ReadUI32();
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    // NaN and infinity become 0 here, since a single one would spread through every sum a matrix
    // or kernel makes with it.
    return std::isfinite(value) ? value : 0.0f;
}

uint32_t ReadRgba(CSWFBitStream& s)
{
    // Separate initialisers fix the order of the reads; four calls joined in one expression could
    // run in any order. The result has alpha in the lowest byte, while canvas pixels have it in
    // the highest, so the shifts for the two forms differ.
    const uint32_t r = s.ReadUI8(), g = s.ReadUI8(), b = s.ReadUI8(), a = s.ReadUI8();
    return r << 24 | g << 16 | b << 8 | a;
}

// The blur, offset, strength and flags that shadows, glows and bevels share. Bevels and
// gradient filters keep four bits of passes and an on-top flag.
void ReadShadowTail(CSWFBitStream& s, DisplayFilter& f, bool angled, bool bevelFlags)
{
    f.blurX = ReadFixed16(s);
    f.blurY = ReadFixed16(s);
    // A plain glow's record has neither field, so reading them for it would shift everything that
    // follows.
    if (angled) {
        f.angle = ReadFixed16(s);
        f.distance = ReadFixed16(s);
    }
    // Strength is 8.8 fixed point: 0x0180 is 1.5.
    f.strength = s.ReadUI16() / 256.0;
    const uint8_t flags = s.ReadUI8();
    f.knockout = (flags & kFilterKnockout) != 0;
    // Bit 0x10 belongs to the pass count in one layout and is a flag in the other, so the mask has
    // to suit the filter kind. Flags 0x93 mean 19 passes and inner placement for a shadow, but 3
    // passes and full placement for a bevel, where on-top wins over the inner bit.
    f.passes = flags & (bevelFlags ? kFilterBevelPassesMask : kFilterPassesMask);
    const bool onTop = bevelFlags && (flags & kFilterOnTop) != 0;
    f.placement = onTop ? FilterPlacement::Full : (flags & kFilterInner) ? FilterPlacement::Inner : FilterPlacement::Outer;
    f.hideObject = f.kind == FilterKind::DropShadow && (flags & kFilterCompositeSource) == 0;
}

void ReadGradientStops(CSWFBitStream& s, DisplayFilter& f)
{
    const unsigned count = s.ReadUI8();
    f.stops.resize(count);
    // The record holds all the colours and then all the ratios, so this takes two passes; reading
    // colour and ratio in pairs would go wrong from the first ratio on.
    for (FilterStop& stop : f.stops)
        stop.rgba = ReadRgba(s);
    for (FilterStop& stop : f.stops)
        stop.ratio = s.ReadUI8();
}

void ReadConvolution(CSWFBitStream& s, DisplayFilter& f)
{
    f.columns = s.ReadUI8();
    f.rows = s.ReadUI8();
    f.divisor = ReadFloat(s);
    f.bias = ReadFloat(s);
    const size_t size = static_cast<size_t>(f.columns) * static_cast<size_t>(f.rows);
    f.kernel.reserve(size);
    // Two size bytes can ask for up to 65025 factors, so the loop stops when the data runs out.
    // The kernel is then shorter than columns times rows, and ApplyConvolution skips such a
    // filter.
    for (size_t i = 0; i < size && !s.AtEnd(); ++i)
        f.kernel.push_back(ReadFloat(s));
    f.rgba = ReadRgba(s);
    const uint8_t flags = s.ReadUI8();
    f.clampEdges = (flags & kConvolutionClamp) != 0;
    f.preserveAlpha = (flags & kConvolutionPreserveAlpha) != 0;
}

}  // namespace

// Returns false when the data ends before an entry or an entry's kind is unknown. The filters read
// up to then stay in the list, but the stream no longer stands at the list's end, so the caller
// must not read on from it.
bool ReadFilterList(CSWFBitStream& s, std::vector<DisplayFilter>& filters)
{
    const unsigned count = s.ReadUI8();
    for (unsigned i = 0; i < count; ++i) {
        if (s.AtEnd())
            return false;
        DisplayFilter f;
        const uint8_t kind = s.ReadUI8();
        f.kind = static_cast<FilterKind>(kind);
        switch (f.kind) {
        case FilterKind::DropShadow:
            f.rgba = ReadRgba(s);
            ReadShadowTail(s, f, true, false);
            break;
        case FilterKind::Blur:
            f.blurX = ReadFixed16(s);
            f.blurY = ReadFixed16(s);
            // The pass count sits in the upper five bits: 0x18 is 3 passes.
            f.passes = s.ReadUI8() >> 3;
            break;
        case FilterKind::Glow:
            f.rgba = ReadRgba(s);
            ReadShadowTail(s, f, false, false);
            break;
        case FilterKind::Bevel:
            // The highlight comes first in the record, then the shadow.
            f.highlightRgba = ReadRgba(s);
            f.rgba = ReadRgba(s);
            ReadShadowTail(s, f, true, true);
            break;
        case FilterKind::GradientGlow:
        case FilterKind::GradientBevel:
            ReadGradientStops(s, f);
            ReadShadowTail(s, f, true, true);
            break;
        case FilterKind::Convolution:
            ReadConvolution(s, f);
            break;
        case FilterKind::ColorMatrix:
            for (float& v : f.matrix)
                v = ReadFloat(s);
            break;
        default:
            // Entries carry no length, so an unknown kind can't be stepped over and the rest of
            // the list is out of reach.
            return false;
        }
        // Entries beyond the limit are still read and then dropped, which leaves the stream at the
        // end of the list, where the blend mode follows.
        if (filters.size() < kMaxFilters)
            filters.push_back(std::move(f));
    }
    return true;
}

// The fields ahead of the filters have no fixed size or may be absent, so each one present is read
// just to move past it. The order of these reads is the record's own and can't be changed.
PlaceEffects ReadPlaceEffects(const uint8_t* body, size_t length)
{
    PlaceEffects effects;
    CSWFBitStream s(body, static_cast<int64_t>(length));
    const uint8_t flags = s.ReadUI8();
    const uint8_t flags3 = s.ReadUI8();
    s.ReadUI16();   // depth
    if (PlaceObject3HasClassName(body, length))
        s.ReadString();
    if (flags & kPlaceHasCharacter)
        s.ReadUI16();
    SWFMatrix matrix;
    if (flags & kPlaceHasMatrix)
        s.ReadMatrix(matrix);
    SWFColorTransform color;
    if (flags & kPlaceHasColorTransform)
        s.ReadCXForm(color, true);
    // The matrix and colour transform are packed in bits; the fields after them start on a whole
    // byte.
    s.AlignByte();
    if (flags & kPlaceHasRatio)
        s.ReadUI16();
    if (flags & kPlaceHasName)
        s.ReadString();
    if (flags & kPlaceHasClipDepth)
        s.ReadUI16();
    // After a list that broke off, the position of the blend mode is unknown, so it keeps its
    // default while the filters already read are returned.
    if ((flags3 & kPlace3HasFilterList) && !ReadFilterList(s, effects.filters))
        return effects;
    if ((flags3 & kPlace3HasBlendMode) && !s.AtEnd())
        effects.blendMode = s.ReadUI8();
    return effects;
}

// The answer is a Cairo operator, one of the two special codes kDrawNothing and kDrawByInversion,
// or -1 for any mode without a case, unknown numbers included.
int BlendOperator(uint8_t blendMode, bool insideLayer)
{
    switch (static_cast<BlendMode>(blendMode)) {
    case BlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Lighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::Darken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::Difference: return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::Add: return CAIRO_OPERATOR_ADD;
    case BlendMode::Overlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    // Alpha and Erase draw no colour of their own: DEST_IN keeps what the layer already holds
    // where this object is opaque, and DEST_OUT removes it there. Outside a layer they therefore
    // draw nothing.
    case BlendMode::Alpha: return insideLayer ? CAIRO_OPERATOR_DEST_IN : kDrawNothing;
    case BlendMode::Erase: return insideLayer ? CAIRO_OPERATOR_DEST_OUT : kDrawNothing;
    case BlendMode::Subtract:
    case BlendMode::Invert: return kDrawByInversion;
    default: return -1;
    }
}

namespace {

using Pixels = std::vector<uint32_t>;   // premultiplied ARGB
using Plane = std::vector<float>;       // one channel, 0..1

// The pixels a filter works on, with their size.
struct Canvas {
    int width = 0, height = 0;
    Pixels px;

    size_t At(int x, int y) const { return static_cast<size_t>(y) * width + x; }
};

float Channel(uint32_t p, int shift) { return static_cast<float>((p >> shift) & 0xFF) / 255.0f; }

// A channel value 0..1 as a byte at its place (what lies outside, NaN too, is clamped).
uint32_t Byte(float v, int shift)
{
    // The comparison is false for NaN, which thus ends as 0 and never reaches the integer cast,
    // where it would be undefined.
    const float c = v > 0 ? std::min(v, 1.0f) : 0.0f;
    return static_cast<uint32_t>(c * 255 + 0.5f) << shift;
}

uint32_t Pack(float a, float r, float g, float b) { return Byte(a, 24) | Byte(r, 16) | Byte(g, 8) | Byte(b, 0); }

// A 0xRRGGBBAA colour premultiplied at a coverage, as ARGB.
uint32_t Premultiplied(uint32_t rgba, float cover)
{
    // The colour's own alpha and the coverage multiply: 0xFF000080 at coverage 0.5 gives alpha 64
    // and red 64, so 0x40400000.
    const float a = Channel(rgba, 0) * cover;
    return Pack(a, Channel(rgba, 24) * a, Channel(rgba, 16) * a, Channel(rgba, 8) * a);
}

// Every channel of a premultiplied pixel times k.
uint32_t Scaled(uint32_t p, float k)
{
    return Pack(Channel(p, 24) * k, Channel(p, 16) * k, Channel(p, 8) * k, Channel(p, 0) * k);
}

// Premultiplied top drawn over bottom.
uint32_t Over(uint32_t top, uint32_t bottom)
{
    // The top pixel already carries its alpha in its colours, so it is added whole and only the
    // bottom is weakened.
    const float keep = 1 - Channel(top, 24);
    uint32_t out = 0;
    for (int shift : {24, 16, 8, 0})
        out |= Byte(Channel(top, shift) + Channel(bottom, shift) * keep, shift);
    return out;
}

uint32_t Sum(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    // Each channel is added and capped on its own; adding the packed numbers directly would let
    // one channel carry into the next.
    for (int shift : {24, 16, 8, 0})
        out |= Byte(Channel(a, shift) + Channel(b, shift), shift);
    return out;
}

Plane AlphaOf(const Pixels& px)
{
    Plane a(px.size());
    for (size_t i = 0; i < px.size(); ++i)
        a[i] = Channel(px[i], 24);
    return a;
}

// The plane moved by (dx, dy); what comes in from outside has the value outside.
Plane Shifted(const Plane& in, int width, int height, int dx, int dy, float outside)
{
    if (dx == 0 && dy == 0)
        return in;
    Plane out(in.size(), outside);
    // The loops cover just the target cells whose source lies in the plane: with dx 3, columns 3
    // and up read from x - 3; with dx -3, the last three columns are left at the outside value. A
    // shift by the full width or more copies nothing.
    for (int y = std::max(0, dy); y < std::min(height, height + dy); ++y)
        for (int x = std::max(0, dx); x < std::min(width, width + dx); ++x)
            out[static_cast<size_t>(y) * width + x] = in[static_cast<size_t>(y - dy) * width + (x - dx)];
    return out;
}

// One box blur pass of radius r along rows or columns; samples past the edge are outside.
void BoxBlur(Plane& plane, int width, int height, int radius, bool rows, float outside)
{
    if (radius <= 0)
        return;
    const int lines = rows ? height : width, length = rows ? width : height;
    const size_t step = rows ? 1 : static_cast<size_t>(width);
    std::vector<float> line(static_cast<size_t>(length));
    const float window = static_cast<float>(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        const size_t first = rows ? static_cast<size_t>(l) * width : static_cast<size_t>(l);
        // The line is copied first because results overwrite the plane while later windows still
        // need the old values.
        for (int i = 0; i < length; ++i)
            line[static_cast<size_t>(i)] = plane[first + i * step];
        auto sample = [&](int i) { return i < 0 || i >= length ? outside : line[static_cast<size_t>(i)]; };
        double sum = 0;
        for (int i = -radius; i < radius; ++i)
            sum += sample(i);
        for (int i = 0; i < length; ++i) {
            sum += sample(i + radius);
            plane[first + i * step] = static_cast<float>(sum / window);
            sum -= sample(i - radius);
        }
    }
}

void BlurPlane(Plane& plane, int width, int height, double blurX, double blurY, int passes, float outside = 0)
{
    // Blur sizes are full widths, halved and cut to a whole radius: 5 gives radius 2, a window of
    // 5 samples. A size below 2 gives radius 0, which BoxBlur leaves unchanged.
    const int rx = static_cast<int>(std::min(blurX, 255.0) / 2), ry = static_cast<int>(std::min(blurY, 255.0) / 2);
    // A pass count of 0 still blurs once, and counts above 3 are held at 3. Repeated box passes
    // come close to a Gaussian blur.
    for (int p = 0; p < std::clamp(passes, 1, 3); ++p) {
        BoxBlur(plane, width, height, rx, true, outside);
        BoxBlur(plane, width, height, ry, false, outside);
    }
}

void Blur(Canvas& c, double blurX, double blurY, int passes)
{
    // Alpha and the premultiplied colours are blurred alike, so clear pixels add no dark fringe to
    // the colours beside them. The planes run alpha, red, green, blue, the order Pack takes.
    std::array<Plane, 4> planes;
    for (int k = 0; k < 4; ++k) {
        planes[k].resize(c.px.size());
        for (size_t i = 0; i < c.px.size(); ++i)
            planes[k][i] = Channel(c.px[i], 24 - 8 * k);
        BlurPlane(planes[k], c.width, c.height, blurX, blurY, passes);
    }
    for (size_t i = 0; i < c.px.size(); ++i)
        c.px[i] = Pack(planes[0][i], planes[1][i], planes[2][i], planes[3][i]);
}

void ApplyColorMatrix(Pixels& px, const std::array<float, 20>& m)
{
    for (uint32_t& p : px) {
        const double a = Channel(p, 24) * 255.0;
        double in[4] = {0, 0, 0, a};
        // The matrix works on straight colours in 0..255: alpha 128 with a stored red of 64 is a
        // red of 127.5. A clear pixel enters as all zeros, which avoids dividing by zero, yet the
        // matrix's offsets can still make it visible.
        if (a > 0)
            for (int c = 0; c < 3; ++c)
                in[c] = Channel(p, 16 - 8 * c) * 255.0 * 255.0 / a;
        double out[4];
        // Each row of five holds the factors for red, green, blue and alpha and then an offset in
        // 0..255 units. Rows 0 to 2 give the colours, row 3 the alpha that they are multiplied by
        // again.
        for (int r = 0; r < 4; ++r)
            out[r] = std::clamp(m[5 * r] * in[0] + m[5 * r + 1] * in[1] + m[5 * r + 2] * in[2] + m[5 * r + 3] * in[3] +
                                    m[5 * r + 4],
                                0.0, 255.0) / 255.0;
        p = Pack(static_cast<float>(out[3]), static_cast<float>(out[0] * out[3]), static_cast<float>(out[1] * out[3]),
                 static_cast<float>(out[2] * out[3]));
    }
}

// The filter's offset in device pixels, along its angle.
// (Offsets past the canvas are kept just past it: they move everything out all the same.)
void OffsetOf(const DisplayFilter& f, double scale, int width, int height, int& dx, int& dy)
{
    auto bounded = [](double v, int limit) {
        // The limit is applied before the cast, as converting a double too large for an int is
        // undefined; a value that isn't finite counts as no offset.
        return std::isfinite(v) ? static_cast<int>(std::clamp(std::round(v), -double(limit), double(limit))) : 0;
    };
    dx = bounded(std::cos(f.angle) * f.distance * scale, width);
    dy = bounded(std::sin(f.angle) * f.distance * scale, height);
}

// The colours of a gradient filter, premultiplied ARGB, at 256 steps.
std::array<uint32_t, 256> StopTable(const std::vector<FilterStop>& stops)
{
    std::array<uint32_t, 256> table{};
    if (stops.empty())
        return table;
    size_t next = 0;
    for (int k = 0; k < 256; ++k) {
        // Since k only grows, next moves forward and ends at the first stop whose ratio is above
        // k. With stops at 100 and 200, entries below 100 take the first colour, entry 150 is an
        // even mix, and entries from 200 up take the last colour.
        while (next < stops.size() && stops[next].ratio <= k)
            ++next;
        if (next == 0 || next == stops.size()) {
            table[k] = Premultiplied(stops[next == 0 ? 0 : next - 1].rgba, 1);
            continue;
        }
        const FilterStop& a = stops[next - 1];
        const FilterStop& b = stops[next];
        const float t = b.ratio > a.ratio ? static_cast<float>(k - a.ratio) / (b.ratio - a.ratio) : 1;
        uint32_t mixed = 0;
        for (int shift : {24, 16, 8, 0})
            mixed |= Byte(Channel(a.rgba, shift) + (Channel(b.rgba, shift) - Channel(a.rgba, shift)) * t, shift);
        // Stops are mixed as straight colours and premultiplied only afterwards. An empty list has
        // already returned a table of clear pixels.
        table[k] = Premultiplied(mixed, 1);
    }
    return table;
}

uint32_t Lookup(const std::array<uint32_t, 256>& table, float v)
{
    const float c = v > 0 ? std::min(v, 1.0f) : 0.0f;
    return table[static_cast<size_t>(c * 255 + 0.5f)];
}

// Puts an effect (premultiplied pixels) together with the object: inside it (atop), outside
// it (behind), or over all of it; knocked out, only the effect where it shows remains.
void Compose(Canvas& c, const Pixels& effect, const Plane& alpha, FilterPlacement placement, bool knockout,
             bool hideObject)
{
    for (size_t i = 0; i < c.px.size(); ++i) {
        const uint32_t e = effect[i];
        switch (placement) {
        case FilterPlacement::Inner:
            // The effect is cut to the object's coverage and the object gives way by the effect's
            // alpha, so the sum keeps the object's own alpha: a * e + a * (1 - e) = a.
            c.px[i] = knockout || hideObject ? Scaled(e, alpha[i])
                                             : Sum(Scaled(e, alpha[i]), Scaled(c.px[i], 1 - Channel(e, 24)));
            break;
        case FilterPlacement::Outer:
            // Knockout is tested first, so it wins over hideObject: the effect is then cut away
            // under the object, whereas hiding the object leaves the effect whole.
            c.px[i] = knockout ? Scaled(e, 1 - alpha[i]) : hideObject ? e : Over(c.px[i], e);
            break;
        case FilterPlacement::Full:
            // hideObject plays no part here: ReadShadowTail sets it for drop shadows alone, and
            // those never get full placement.
            c.px[i] = knockout ? e : Over(e, c.px[i]);
            break;
        }
    }
}

// A drop shadow, glow or gradient glow: the object's coverage (inside: the coverage of what
// lies around it), moved along the angle, blurred and strengthened, in the filter's colour
// or the gradient's colour at that coverage.
void ApplyShadow(Canvas& c, const DisplayFilter& f, double scale)
{
    const Plane alpha = AlphaOf(c.px);
    const bool inner = f.placement == FilterPlacement::Inner;
    Plane cover = alpha;
    if (inner)
        for (float& v : cover)
            v = 1 - v;
    int dx = 0, dy = 0;
    OffsetOf(f, scale, c.width, c.height, dx, dy);
    // Beyond the canvas there is no object, which counts as full once the coverage is inverted.
    // With 0 here, an inner shadow would fade where the object touches the canvas edge.
    const float outside = inner ? 1.0f : 0.0f;
    cover = Shifted(cover, c.width, c.height, dx, dy, outside);
    BlurPlane(cover, c.width, c.height, f.blurX * scale, f.blurY * scale, f.passes, outside);
    const bool gradient = f.kind == FilterKind::GradientGlow;
    const std::array<uint32_t, 256> table = gradient ? StopTable(f.stops) : std::array<uint32_t, 256>{};
    Pixels effect(c.px.size());
    for (size_t i = 0; i < effect.size(); ++i) {
        // A strength above 1 hardens the blurred edge: at strength 3 a coverage of 0.25 becomes
        // 0.75, and anything from a third up is solid.
        const float v = std::min(1.0f, cover[i] * static_cast<float>(f.strength));
        effect[i] = gradient ? Lookup(table, v) : Premultiplied(f.rgba, v);
    }
    Compose(c, effect, alpha, f.placement, f.knockout, f.hideObject);
}

// A bevel or gradient bevel: the blurred coverage seen from both sides of the angle; where
// the side towards the light holds more, the highlight shows, where the other side does, the
// shadow (gradient bevels: the gradient from its highlight end at 0 to its shadow end).
void ApplyBevel(Canvas& c, const DisplayFilter& f, double scale)
{
    const Plane alpha = AlphaOf(c.px);
    Plane blurred = alpha;
    BlurPlane(blurred, c.width, c.height, f.blurX * scale, f.blurY * scale, f.passes);
    int dx = 0, dy = 0;
    OffsetOf(f, scale, c.width, c.height, dx, dy);
    // Each pixel compares the blurred coverage one offset ahead with that one offset behind. With
    // dx 4, a pixel on the object's left edge finds more ahead, say 0.8 against 0.2, so v is -0.6
    // at strength 1 and the highlight shows at 0.6. On flat ground both agree and v is 0.
    const Plane lit = Shifted(blurred, c.width, c.height, -dx, -dy, 0);
    const Plane shaded = Shifted(blurred, c.width, c.height, dx, dy, 0);
    const bool gradient = f.kind == FilterKind::GradientBevel;
    const std::array<uint32_t, 256> table = gradient ? StopTable(f.stops) : std::array<uint32_t, 256>{};
    Pixels effect(c.px.size());
    for (size_t i = 0; i < effect.size(); ++i) {
        const float v = std::clamp((shaded[i] - lit[i]) * static_cast<float>(f.strength), -1.0f, 1.0f);
        // The range -1..1 is mapped onto the table: -1 picks entry 0, flat areas entry 128 and 1
        // entry 255.
        if (gradient)
            effect[i] = Lookup(table, 0.5f + v / 2);
        else
            effect[i] = v < 0 ? Premultiplied(f.highlightRgba, -v) : Premultiplied(f.rgba, v);
    }
    Compose(c, effect, alpha, f.placement, f.knockout, false);
}

// A convolution over the straight colours; samples past the edge repeat the edge or take
// the filter's colour.
void ApplyConvolution(Canvas& c, const DisplayFilter& f)
{
    // A kernel with an empty or too large side, or with fewer factors than its sides call for,
    // leaves the canvas as it was; the indexing below relies on this check.
    if (f.columns <= 0 || f.rows <= 0 || f.columns > kMaxKernelSide || f.rows > kMaxKernelSide ||
        f.kernel.size() != static_cast<size_t>(f.columns) * f.rows)
        return;
    auto straight = [](uint32_t p, float out[4]) {
        out[3] = Channel(p, 24);
        for (int k = 0; k < 3; ++k)
            out[k] = out[3] > 0 ? Channel(p, 16 - 8 * k) / out[3] : 0;
    };
    // Red, green, blue, alpha, the order straight writes, and not premultiplied, so this colour
    // can stand in for a sample directly.
    float edge[4] = {Channel(f.rgba, 24), Channel(f.rgba, 16), Channel(f.rgba, 8), Channel(f.rgba, 0)};
    const float divisor = f.divisor != 0 ? f.divisor : 1;
    // Results go to a second buffer because the neighbours still to come need the unfiltered
    // pixels.
    Pixels out(c.px.size());
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < f.rows; ++j)
                for (int i = 0; i < f.columns; ++i) {
                    // Whole-number halves place the kernel over the pixel: 3 columns reach from -1
                    // to 1, while 4 reach from -2 to 1.
                    int sx = x + i - f.columns / 2, sy = y + j - f.rows / 2;
                    float sample[4];
                    const bool inside = sx >= 0 && sy >= 0 && sx < c.width && sy < c.height;
                    if (inside || f.clampEdges)
                        straight(c.px[c.At(std::clamp(sx, 0, c.width - 1), std::clamp(sy, 0, c.height - 1))], sample);
                    else
                        std::copy(edge, edge + 4, sample);
                    const float k = f.kernel[static_cast<size_t>(j) * f.columns + i];
                    for (int n = 0; n < 4; ++n)
                        sum[n] += k * sample[n];
                }
            float own[4];
            straight(c.px[c.At(x, y)], own);
            float result[4];
            for (int n = 0; n < 4; ++n)
                result[n] = std::clamp(sum[n] / divisor + f.bias / 255.0f, 0.0f, 1.0f);
            const float a = f.preserveAlpha ? own[3] : result[3];
            out[c.At(x, y)] = Pack(a, result[0] * a, result[1] * a, result[2] * a);
        }
    c.px = std::move(out);
}

}  // namespace

double FilterReach(const std::vector<DisplayFilter>& filters)
{
    double reach = 0;
    for (const DisplayFilter& f : filters) {
        const double blur = std::max({0.0, std::min(f.blurX, 255.0), std::min(f.blurY, 255.0)}) / 2;
        // Every blur pass spreads by half the blur size, with passes limited as in BlurPlane: blur
        // 10, 3 passes and distance 4 give 5 * 3 + 4 = 19. The filters' reaches are added up
        // because each one works on what the one before has already spread. The result is not
        // scaled to device pixels.
        reach += blur * std::clamp(f.passes, 1, 3) + std::abs(f.distance);
        if (f.kind == FilterKind::Convolution)
            reach += std::max(f.columns, f.rows) / 2 + 1;
    }
    return reach;
}

size_t FilterWork(const std::vector<DisplayFilter>& filters)
{
    size_t work = 0;
    for (const DisplayFilter& f : filters)
        work += f.kind == FilterKind::Convolution ? 1 + f.kernel.size() : 1;
    return work;
}

// Works in place: data holds rows of 32-bit premultiplied ARGB pixels, stride bytes apart. The
// scale turns blur sizes and distances into device pixels; colour matrices and convolutions don't
// use it, so a kernel spans device pixels at any scale.
void ApplyFilters(const std::vector<DisplayFilter>& filters, unsigned char* data, int width, int height, int stride,
                  double scale)
{
    if (width <= 0 || height <= 0)
        return;
    Canvas c{width, height, Pixels(static_cast<size_t>(width) * height)};
    // Rows are copied one at a time because the canvas has no padding between them and the surface
    // may have; the copy back leaves that padding untouched.
    for (int y = 0; y < height; ++y)
        std::memcpy(&c.px[c.At(0, y)], data + static_cast<ptrdiff_t>(y) * stride, 4u * width);
    for (const DisplayFilter& f : filters) {
        switch (f.kind) {
        case FilterKind::Blur: Blur(c, f.blurX * scale, f.blurY * scale, f.passes); break;
        case FilterKind::ColorMatrix: ApplyColorMatrix(c.px, f.matrix); break;
        case FilterKind::DropShadow:
        case FilterKind::Glow:
        case FilterKind::GradientGlow: ApplyShadow(c, f, scale); break;
        case FilterKind::Bevel:
        case FilterKind::GradientBevel: ApplyBevel(c, f, scale); break;
        case FilterKind::Convolution: ApplyConvolution(c, f); break;
        }
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(data + static_cast<ptrdiff_t>(y) * stride, &c.px[c.At(0, y)], 4u * width);
}

}  // namespace rwplayer
