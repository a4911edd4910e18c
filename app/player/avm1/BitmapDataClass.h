// flash.display.BitmapData and the flash.geom Rectangle and Point classes it takes: pixels
// scripts make, read and write, kept premultiplied by alpha as the Flash Player keeps them
// (a colour read back after a write is rounded as there).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rwplayer::avm1 {

class Machine;
class Object;

struct BitmapPixels {
    static constexpr int kMaxSide = 8191;
    static constexpr int64_t kMaxPixels = 16777215;
    int width = 0;
    int height = 0;
    bool transparent = true;
    bool disposed = false;
    std::vector<uint32_t> argb;   // premultiplied, rows top down

    // Unmultiplied ARGB in, stored as the Flash Player stores it, and back.
    static uint32_t Premultiply(uint32_t argb);
    static uint32_t Unmultiply(uint32_t premultiplied);
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint32_t& At(int x, int y) { return argb[static_cast<size_t>(y) * width + x]; }
};

// The package object at name below parent ("flash", "geom"), made when missing.
Object* Package(Machine& machine, Object* parent, const std::string& name);

// The pixels of a BitmapData object, or null for any other object.
std::shared_ptr<BitmapPixels> PixelsOf(Object* o);

// From version 8 on (before it there is no flash package).
void InstallBitmapDataClasses(Machine& machine);

}  // namespace rwplayer::avm1
