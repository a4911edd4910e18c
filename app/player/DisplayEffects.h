// Blend modes and filters of placed objects (PlaceObject3, DefineButton2 records): read
// within their bytes, and kept in the form the renderer applies them. The renderer draws the
// blend modes cairo has an operator for, the blur, drop shadow, glow and colour matrix
// filters; the others (subtract, invert; bevels, gradient filters, convolution) are read so
// that what follows them is found, and drawn without.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class CSWFBitStream;

namespace rwplayer {

enum class BlendMode : uint8_t {
    Normal = 1,
    Layer = 2,
    Multiply = 3,
    Screen = 4,
    Lighten = 5,
    Darken = 6,
    Difference = 7,
    Add = 8,
    Subtract = 9,
    Invert = 10,
    Alpha = 11,
    Erase = 12,
    Overlay = 13,
    HardLight = 14,
};

enum class FilterKind : uint8_t {
    DropShadow = 0,
    Blur = 1,
    Glow = 2,
    Bevel = 3,
    GradientGlow = 4,
    Convolution = 5,
    ColorMatrix = 6,
    GradientBevel = 7,
};

struct DisplayFilter {
    FilterKind kind = FilterKind::Blur;
    double blurX = 0, blurY = 0;          // pixels
    int passes = 1;
    uint32_t rgba = 0;                    // shadow or glow colour, 0xRRGGBBAA
    double angle = 0, distance = 0;       // radians, pixels
    double strength = 1;
    bool inner = false, knockout = false;
    std::array<float, 20> matrix{};       // colour matrix rows r, g, b, a
};

// Filters a list holds at most; the rest are read past.
constexpr size_t kMaxFilters = 16;

// Reads a FILTERLIST; false when it runs past the bytes or names an unknown filter (the
// stream's position is then not to be trusted).
bool ReadFilterList(CSWFBitStream& s, std::vector<DisplayFilter>& filters);

// The blend mode and filters of a PlaceObject3 body, read past its other fields.
struct PlaceEffects {
    uint8_t blendMode = 0;                // 0: none given
    std::vector<DisplayFilter> filters;
};
PlaceEffects ReadPlaceEffects(const uint8_t* body, size_t length);

// The cairo operator (a cairo_operator_t value) that draws an object of the blend mode over
// what lies below; -1 for normal drawing (the modes cairo lacks included). Alpha and erase
// work on the layer they are drawn into; outside one such an object shows nothing
// (kDrawNothing).
constexpr int kDrawNothing = -2;
int BlendOperator(uint8_t blendMode, bool insideLayer);

// Applies the filters to a premultiplied ARGB32 image in place, at scale device pixels per
// filter pixel. Answers false when a filter was left out.
bool ApplyFilters(const std::vector<DisplayFilter>& filters, unsigned char* data, int width, int height, int stride,
                  double scale);

}  // namespace rwplayer
