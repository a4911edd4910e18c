// Drawing a hand-built movie's first frame and reading its pixels back, for the drawing tests.
#pragma once

#include <gtest/gtest.h>

#include "DrawingFixtures.h"
#include "RenderCompare.h"

namespace dc {

using df::Bytes;
using df::Rgba;
using fx::operator+;

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr uint32_t kWhitePixel = 0xFFFFFFFF;

// The first frame of a movie of these tags (on a white stage), drawn at 550 x 400.
inline pr::Surface Draw(const Bytes& tags, int width = 550, int height = 400, int scaleMode = 0)
{
    pm::MovieFile file(pm::MovieWith(1, fx::BackgroundTag(255, 255, 255) + tags + fx::ShowFrame()), ".swf");
    rwplayer::CPlayer player;
    player.PutMovie(file.path());
    player.SetScaleMode(scaleMode);
    return pr::RenderPlayer(player, width, height);
}

inline uint32_t Pixel(const pr::Surface& s, int x, int y) { return pr::PixelAt(s.get(), x, y); }

inline uint32_t Argb(Rgba c) { return uint32_t{c.a} << 24 | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; }

inline int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// Opaque pixels compared channel by channel within a tolerance.
inline ::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 3)
{
    if (pr::Near(actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << "pixel 0x" << actual << ", expected 0x" << expected;
}

}  // namespace dc
