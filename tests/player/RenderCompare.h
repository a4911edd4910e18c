// Drawing a movie's frame off-screen and comparing it with a reference picture.
#pragma once

#include <cairo.h>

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

// The share of pixels whose channels differ by more than tolerance (1.0 when the sizes differ).
inline double MismatchShare(cairo_surface_t* a, cairo_surface_t* b, int tolerance)
{
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b) || w == 0 || h == 0)
        return 1.0;
    long bad = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = PixelAt(a, x, y), q = PixelAt(b, x, y);
            for (int shift = 0; shift < 32; shift += 8) {
                if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) > tolerance) {
                    ++bad;
                    break;
                }
            }
        }
    }
    return static_cast<double>(bad) / (static_cast<double>(w) * h);
}

}  // namespace pr
