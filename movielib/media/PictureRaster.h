// The decoded form of a picture: one ARGB word per pixel for display and export, plus
// what the lossless writers need to write the picture back in the layout it came in
// (the palette and index bytes of a colour-mapped picture).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "PixelBuffer.h"

namespace rwmedia {

// How the picture's pixels are laid out at their source; decides the lossless format a
// picture is written back in.
enum class RasterFormat : uint8_t {
    Argb32,     // 32-bit colour with alpha
    Rgb32,      // 32-bit colour, opaque (the fourth byte is unused)
    Rgb555,     // 15-bit colour, opaque
    Indexed8,   // one palette index per pixel
};

// What a decoder keeps besides the ARGB pixels.
enum class SourceLayout : uint8_t {
    Kept,      // the palette and index bytes of a colour-mapped picture, to write it back as it came
    Dropped,   // the pixels alone, as a picture that is only shown or exported needs them; the
               // format still tells the source's layout, palette and indices stay empty
};

// What a decoder made of its input.
enum class DecodeStatus : uint8_t {
    Complete,   // every pixel came from the data
    Partial,    // the picture has its full size, but some pixels are missing (left 0) or
                // defaulted: data shorter than promised, indices past the palette, a short
                // alpha plane, a damaged JPEG stream
    Empty,      // no picture: unknown format, unreadable data, a size the data cannot hold
};

// Largest picture a decoder builds (pixels); anything bigger is refused as Empty.
inline constexpr uint64_t kMaxPicturePixels = uint64_t(1) << 24;

struct PictureRaster {
    int width = 0;
    int height = 0;
    RasterFormat format = RasterFormat::Argb32;
    PixelBuffer pixels;              // ARGB (0xAARRGGBB), width * height, rows top to bottom
    std::vector<uint32_t> palette;   // Indexed8: ARGB entries as stored
    std::vector<uint8_t> indices;    // Indexed8: width * height palette indices, no row padding

    bool empty() const { return pixels.empty(); }
    bool HasTransparency() const
    {
        for (const uint32_t p : pixels) {
            if (p >> 24 != 0xFF) return true;
        }
        return false;
    }
    void clear() { *this = PictureRaster(); }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Sets the size and allocates width * height pixels, left unset for the decoder to write
// or clear every one (and as many indices, all 0, for an Indexed8 layout that is kept). False (raster cleared) when the size is 0 or beyond
// kMaxPicturePixels.
bool AllocateRaster(PictureRaster& raster, uint64_t width, uint64_t height, RasterFormat format,
                    SourceLayout layout = SourceLayout::Kept);

inline uint32_t PackArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
inline uint8_t AlphaOf(uint32_t argb) { return uint8_t(argb >> 24); }
inline uint8_t RedOf(uint32_t argb) { return uint8_t(argb >> 16); }
inline uint8_t GreenOf(uint32_t argb) { return uint8_t(argb >> 8); }
inline uint8_t BlueOf(uint32_t argb) { return uint8_t(argb); }

}  // namespace rwmedia
