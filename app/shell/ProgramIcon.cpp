/*
 * Draws the reel pixel by pixel from discs measured as fractions of the image size, so each icon
 * size is drawn afresh and not scaled. ProgramIconImage asks Cover how far each disc reaches into
 * a pixel and blends colour and transparency from the answers. ProgramIcons repeats this for its
 * list of sizes and collects the results in one bundle.
 */
#include "ProgramIcon.h"

#include <wx/bitmap.h>
#include <wx/icon.h>

#include <algorithm>
#include <cmath>

namespace rwshell {

namespace {

struct Rgb {
    unsigned char r, g, b;
};

constexpr Rgb kReel{0x24, 0x4A, 0x86};
constexpr Rgb kRim{0x12, 0x2A, 0x55};
constexpr Rgb kHole{0xF2, 0xF5, 0xFA};
constexpr int kHoleCount = 5;

// How much of the pixel at (x, y) a disc covers: 1 inside, 0 outside, a ramp of one
// pixel at its edge so that small sizes stay smooth.
double Cover(double x, double y, double cx, double cy, double radius)
{
    // The added half centres the ramp on the circle: with radius 10, distance 9.5 gives 1,
    // distance 10 gives 0.5 and distance 10.5 gives 0.
    const double distance = std::hypot(x - cx, y - cy);
    return std::clamp(radius - distance + 0.5, 0.0, 1.0);
}

}  // namespace

wxImage ProgramIconImage(int size)
{
    wxImage image(size, size);
    // The alpha channel must exist before SetAlpha writes to it below.
    image.InitAlpha();
    const double c = size / 2.0;
    const double outer = size * 0.47;
    const double rim = size * 0.40;
    const double holeRadius = size * 0.11;
    const double holeDistance = size * 0.23;
    const double hub = size * 0.06;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double disc = Cover(px, py, c, c, outer);
            const double inside = Cover(px, py, c, c, rim);
            double hole = Cover(px, py, c, c, hub);
            for (int i = 0; i < kHoleCount; ++i) {
                // Image y grows downwards, so -pi/2 puts the first hole straight above the hub;
                // the others follow 72 degrees apart.
                const double angle = -M_PI / 2 + i * 2 * M_PI / kHoleCount;
                // Taking the maximum, not the sum, keeps the coverage within 0 to 1 where ramps
                // overlap.
                hole = std::max(hole, Cover(px, py, c + holeDistance * std::cos(angle),
                                            c + holeDistance * std::sin(angle), holeRadius));
            }
            // The rim darker than the face, the holes light.
            auto mix = [&](unsigned char a, unsigned char b, unsigned char h) {
                const double face = a * inside + b * (1 - inside);
                return static_cast<unsigned char>(std::lround(h * hole + face * (1 - hole)));
            };
            image.SetRGB(x, y, mix(kReel.r, kRim.r, kHole.r), mix(kReel.g, kRim.g, kHole.g),
                         mix(kReel.b, kRim.b, kHole.b));
            image.SetAlpha(x, y, static_cast<unsigned char>(std::lround(255 * disc)));
        }
    }
    return image;
}

wxIconBundle ProgramIcons()
{
    wxIconBundle icons;
    for (int size : {16, 24, 32, 48, 64}) {
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(ProgramIconImage(size)));
        icons.AddIcon(icon);
    }
    return icons;
}

}  // namespace rwshell
