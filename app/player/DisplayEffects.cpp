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
    kFilterPassesMask = 0x1F,
};

double ReadFixed16(CSWFBitStream& s) { return static_cast<int32_t>(s.ReadUI32()) / 65536.0; }

float ReadFloat(CSWFBitStream& s)
{
    const uint32_t bits = s.ReadUI32();
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return std::isfinite(value) ? value : 0.0f;
}

uint32_t ReadRgba(CSWFBitStream& s)
{
    const uint32_t r = s.ReadUI8(), g = s.ReadUI8(), b = s.ReadUI8(), a = s.ReadUI8();
    return r << 24 | g << 16 | b << 8 | a;
}

void ReadShadowTail(CSWFBitStream& s, DisplayFilter& f, bool angled)
{
    f.blurX = ReadFixed16(s);
    f.blurY = ReadFixed16(s);
    if (angled) {
        f.angle = ReadFixed16(s);
        f.distance = ReadFixed16(s);
    }
    f.strength = s.ReadUI16() / 256.0;
    const uint8_t flags = s.ReadUI8();
    f.inner = (flags & kFilterInner) != 0;
    f.knockout = (flags & kFilterKnockout) != 0;
    f.passes = flags & kFilterPassesMask;
}

}  // namespace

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
            ReadShadowTail(s, f, true);
            break;
        case FilterKind::Blur:
            f.blurX = ReadFixed16(s);
            f.blurY = ReadFixed16(s);
            f.passes = s.ReadUI8() >> 3;
            break;
        case FilterKind::Glow:
            f.rgba = ReadRgba(s);
            ReadShadowTail(s, f, false);
            break;
        case FilterKind::Bevel:
            s.SkipBytes(8);   // shadow and highlight colours
            ReadShadowTail(s, f, true);
            break;
        case FilterKind::GradientGlow:
        case FilterKind::GradientBevel:
            s.SkipBytes(s.ReadUI8() * 5u);   // colours and ratios
            ReadShadowTail(s, f, true);
            break;
        case FilterKind::Convolution: {
            const unsigned columns = s.ReadUI8(), rows = s.ReadUI8();
            s.SkipBytes(8u + 4u * columns * rows + 5u);
            break;
        }
        case FilterKind::ColorMatrix:
            for (float& v : f.matrix)
                v = ReadFloat(s);
            break;
        default:
            return false;
        }
        if (filters.size() < kMaxFilters)
            filters.push_back(f);
    }
    return true;
}

PlaceEffects ReadPlaceEffects(const uint8_t* body, size_t length)
{
    PlaceEffects effects;
    CSWFBitStream s(body, static_cast<int64_t>(length));
    const uint8_t flags = s.ReadUI8();
    const uint8_t flags3 = s.ReadUI8();
    s.ReadUI16();   // depth
    if ((flags3 & kPlace3HasClassName) || ((flags3 & kPlace3HasImage) && (flags & kPlaceHasCharacter)))
        s.ReadString();
    if (flags & kPlaceHasCharacter)
        s.ReadUI16();
    SWFMatrix matrix;
    if (flags & kPlaceHasMatrix)
        s.ReadMatrix(matrix);
    SWFColorTransform color;
    if (flags & kPlaceHasColorTransform)
        s.ReadCXForm(color, true);
    s.AlignByte();
    if (flags & kPlaceHasRatio)
        s.ReadUI16();
    if (flags & kPlaceHasName)
        s.ReadString();
    if (flags & kPlaceHasClipDepth)
        s.ReadUI16();
    if ((flags3 & kPlace3HasFilterList) && !ReadFilterList(s, effects.filters))
        return effects;
    if ((flags3 & kPlace3HasBlendMode) && !s.AtEnd())
        effects.blendMode = s.ReadUI8();
    return effects;
}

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
    case BlendMode::Alpha: return insideLayer ? CAIRO_OPERATOR_DEST_IN : kDrawNothing;
    case BlendMode::Erase: return insideLayer ? CAIRO_OPERATOR_DEST_OUT : kDrawNothing;
    default: return -1;
    }
}

namespace {

using Pixels = std::vector<uint32_t>;

// One box blur pass along rows (dx 1) or columns, radius r, over premultiplied pixels.
void BoxBlur(Pixels& px, int width, int height, int radius, bool rows)
{
    if (radius <= 0)
        return;
    const int lines = rows ? height : width, length = rows ? width : height;
    std::vector<uint32_t> line(static_cast<size_t>(length));
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uint32_t& {
            return rows ? px[static_cast<size_t>(l) * width + i] : px[static_cast<size_t>(i) * width + l];
        };
        for (int i = 0; i < length; ++i)
            line[static_cast<size_t>(i)] = at(i);
        uint32_t sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            if (i < 0 || i >= length)
                return;
            const uint32_t p = line[static_cast<size_t>(i)];
            for (int c = 0; c < 4; ++c)
                sum[c] += static_cast<uint32_t>(sign) * ((p >> (8 * c)) & 0xFF);
        };
        for (int i = -radius; i < radius; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            add(i + radius, 1);
            uint32_t out = 0;
            for (int c = 0; c < 4; ++c)
                out |= (sum[c] / static_cast<uint32_t>(window)) << (8 * c);
            at(i) = out;
            add(i - radius, -1);
        }
    }
}

void Blur(Pixels& px, int width, int height, double blurX, double blurY, int passes)
{
    const int rx = static_cast<int>(std::min(blurX, 255.0) / 2), ry = static_cast<int>(std::min(blurY, 255.0) / 2);
    for (int p = 0; p < std::clamp(passes, 1, 3); ++p) {
        BoxBlur(px, width, height, rx, true);
        BoxBlur(px, width, height, ry, false);
    }
}

uint8_t Channel(uint32_t p, int shift) { return static_cast<uint8_t>((p >> shift) & 0xFF); }

void ApplyColorMatrix(Pixels& px, const std::array<float, 20>& m)
{
    for (uint32_t& p : px) {
        const double a = Channel(p, 24);
        double in[4] = {0, 0, 0, a};
        if (a > 0)
            for (int c = 0; c < 3; ++c)
                in[c] = Channel(p, 16 - 8 * c) * 255.0 / a;
        double out[4];
        for (int r = 0; r < 4; ++r)
            out[r] = std::clamp(m[5 * r] * in[0] + m[5 * r + 1] * in[1] + m[5 * r + 2] * in[2] + m[5 * r + 3] * in[3] +
                                    m[5 * r + 4],
                                0.0, 255.0);
        const double alpha = out[3] / 255.0;
        p = static_cast<uint32_t>(std::lround(out[3])) << 24 | static_cast<uint32_t>(std::lround(out[0] * alpha)) << 16 |
            static_cast<uint32_t>(std::lround(out[1] * alpha)) << 8 | static_cast<uint32_t>(std::lround(out[2] * alpha));
    }
}

// A drop shadow or glow: the object's coverage blurred, in the filter's colour and
// strength, moved by the distance along the angle, behind the object (or alone, knocked out).
void ApplyShadow(Pixels& px, int width, int height, const DisplayFilter& f, double scale)
{
    if (f.inner)
        return;   // inner shadows and glows are not drawn
    Pixels shadow(px.size());
    const double r = (f.rgba >> 24) / 255.0, g = ((f.rgba >> 16) & 0xFF) / 255.0, b = ((f.rgba >> 8) & 0xFF) / 255.0;
    const double alpha = (f.rgba & 0xFF) / 255.0;
    const int dx = static_cast<int>(std::lround(std::cos(f.angle) * f.distance * scale));
    const int dy = static_cast<int>(std::lround(std::sin(f.angle) * f.distance * scale));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int sx = x - dx, sy = y - dy;
            if (sx < 0 || sy < 0 || sx >= width || sy >= height)
                continue;
            shadow[static_cast<size_t>(y) * width + x] = px[static_cast<size_t>(sy) * width + sx] & 0xFF000000u;
        }
    Blur(shadow, width, height, f.blurX * scale, f.blurY * scale, f.passes);
    for (size_t i = 0; i < px.size(); ++i) {
        const double cover = std::min(1.0, Channel(shadow[i], 24) / 255.0 * f.strength) * alpha;
        const uint32_t s = static_cast<uint32_t>(std::lround(cover * 255)) << 24 |
                           static_cast<uint32_t>(std::lround(r * cover * 255)) << 16 |
                           static_cast<uint32_t>(std::lround(g * cover * 255)) << 8 |
                           static_cast<uint32_t>(std::lround(b * cover * 255));
        const uint32_t o = px[i];
        const double objectAlpha = Channel(o, 24) / 255.0;
        uint32_t out = 0;
        for (int shift : {24, 16, 8, 0}) {
            const double v = f.knockout ? Channel(s, shift) * (1 - objectAlpha)
                                        : Channel(o, shift) + Channel(s, shift) * (1 - objectAlpha);
            out |= static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)) << shift;
        }
        px[i] = out;
    }
}

}  // namespace

bool ApplyFilters(const std::vector<DisplayFilter>& filters, unsigned char* data, int width, int height, int stride,
                  double scale)
{
    if (width <= 0 || height <= 0)
        return true;
    Pixels px(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(&px[static_cast<size_t>(y) * width], data + static_cast<ptrdiff_t>(y) * stride, 4u * width);
    bool all = true;
    for (const DisplayFilter& f : filters) {
        switch (f.kind) {
        case FilterKind::Blur: Blur(px, width, height, f.blurX * scale, f.blurY * scale, f.passes); break;
        case FilterKind::ColorMatrix: ApplyColorMatrix(px, f.matrix); break;
        case FilterKind::DropShadow:
        case FilterKind::Glow: ApplyShadow(px, width, height, f, scale); break;
        default: all = false; break;
        }
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(data + static_cast<ptrdiff_t>(y) * stride, &px[static_cast<size_t>(y) * width], 4u * width);
    return all;
}

}  // namespace rwplayer
