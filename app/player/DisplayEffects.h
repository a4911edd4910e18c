// Blend modes and filters of placed objects (PlaceObject3, DefineButton2 records): read
// within their bytes, and kept in the form the renderer applies them. Blend modes are drawn
// through cairo operators (subtract and invert through inversions of what lies below);
// filters work on the pixels of the object's own group.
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

// A colour of a gradient filter at its ratio (0..255).
struct FilterStop {
    uint8_t ratio = 0;
    uint32_t rgba = 0;   // 0xRRGGBBAA
};

// Where a shadow, glow or bevel shows: inside the object, outside it, or over all of it.
enum class FilterPlacement : uint8_t { Outer, Inner, Full };

struct DisplayFilter {
    FilterKind kind = FilterKind::Blur;
    double blurX = 0, blurY = 0;          // pixels
    int passes = 1;
    uint32_t rgba = 0;                    // shadow or glow colour (bevels: the shadow), 0xRRGGBBAA
    uint32_t highlightRgba = 0;           // bevels
    double angle = 0, distance = 0;       // radians, pixels
    double strength = 1;
    FilterPlacement placement = FilterPlacement::Outer;
    bool knockout = false;
    bool hideObject = false;              // shadows: the object itself is not drawn
    std::array<float, 20> matrix{};       // colour matrix rows r, g, b, a
    std::vector<FilterStop> stops;        // gradient glows and bevels
    // Convolution: a kernel of columns x rows, applied to straight colours.
    int columns = 0, rows = 0;
    std::vector<float> kernel;
    float divisor = 1, bias = 0;
    bool clampEdges = true, preserveAlpha = false;
};

// Convolution kernels larger than this on either side are left out.
constexpr int kMaxKernelSide = 15;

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
// what lies below; -1 for normal drawing. Alpha and erase work on the layer they are drawn
// into; outside one such an object shows nothing (kDrawNothing). Subtract and invert have no
// operator of their own (kDrawByInversion).
constexpr int kDrawNothing = -2;
constexpr int kDrawByInversion = -3;
int BlendOperator(uint8_t blendMode, bool insideLayer);

// How far the filters reach past what an object covers, in filter pixels.
double FilterReach(const std::vector<DisplayFilter>& filters);

// What the filters cost per pixel, in passes over it (a convolution: one per kernel entry).
size_t FilterWork(const std::vector<DisplayFilter>& filters);

// Applies the filters to a premultiplied ARGB32 image in place, at scale device pixels per
// filter pixel.
void ApplyFilters(const std::vector<DisplayFilter>& filters, unsigned char* data, int width, int height, int stride,
                  double scale);

}  // namespace rwplayer
