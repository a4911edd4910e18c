// Drawing a movie's frame off-screen and comparing it with a reference picture.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "Player.h"

namespace pr {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

inline Surface MakeSurface(int width, int height)
{
    return Surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
}

inline Surface LoadPng(const std::string& path)
{
    Surface s(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
        return Surface(nullptr, cairo_surface_destroy);
    return s;
}

// The player's current frame drawn at width x height.
inline Surface RenderPlayer(const rwplayer::CPlayer& player, int width, int height)
{
    Surface surface = MakeSurface(width, height);
    cairo_t* cr = cairo_create(surface.get());
    player.Render(cr, width, height);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    return surface;
}

// Frame `frame` (1-based, reached by playing on) of the movie, at the picture's size.
inline Surface RenderFrame(const std::string& movie, int frame, int width, int height)
{
    rwplayer::CPlayer player;
    player.PutMovie(movie);
    for (int i = 1; i < frame; ++i)
        player.AdvanceTime(player.FrameInterval());
    return RenderPlayer(player, width, height);
}

inline uint32_t PixelAt(cairo_surface_t* s, int x, int y)
{
    const unsigned char* data = cairo_image_surface_get_data(s);
    return *reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * cairo_image_surface_get_stride(s) + x * 4);
}

inline bool Near(uint32_t p, uint32_t q, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// Whether each channel of p lies within the range the 3 x 3 neighbourhood of (x, y) in
// `expected` spans, widened by tolerance. In flat areas that is the expected colour; along
// edges it accepts any blend of the colours meeting there, so coverage that another
// rasteriser spreads differently, or an edge a sub-pixel apart, still matches.
inline bool WithinNeighbourhood(cairo_surface_t* expected, int x, int y, uint32_t p, int tolerance)
{
    const int w = cairo_image_surface_get_width(expected), h = cairo_image_surface_get_height(expected);
    for (int shift = 0; shift < 32; shift += 8) {
        int low = 255, high = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                    continue;
                const int v = static_cast<int>((PixelAt(expected, nx, ny) >> shift) & 0xFF);
                low = std::min(low, v);
                high = std::max(high, v);
            }
        const int v = static_cast<int>((p >> shift) & 0xFF);
        if (v < low - tolerance || v > high + tolerance)
            return false;
    }
    return true;
}

// The share of pixels of `actual` outside their neighbourhood in `expected` (see above);
// 1.0 when the sizes differ.
inline double MismatchShare(cairo_surface_t* expected, cairo_surface_t* actual, int tolerance)
{
    const int w = cairo_image_surface_get_width(expected), h = cairo_image_surface_get_height(expected);
    if (w != cairo_image_surface_get_width(actual) || h != cairo_image_surface_get_height(actual) || w == 0 || h == 0)
        return 1.0;
    long bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bad += WithinNeighbourhood(expected, x, y, PixelAt(actual, x, y), tolerance) ? 0 : 1;
    return static_cast<double>(bad) / (static_cast<double>(w) * h);
}

}  // namespace pr
