// Records shared by the bit stream, the tag objects and the movie model.
#pragma once

#include "BrimcastApi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A rectangle in twips.
struct BRIMCAST_API SWFRect {
    int32_t xMin = 0;
    int32_t xMax = 0;
    int32_t yMin = 0;
    int32_t yMax = 0;
};

// A placement matrix: the six transform values, starting as the identity.
struct BRIMCAST_API SWFMatrix {
    float scaleX = 1.0f;
    float rotateSkew1 = 0.0f;
    float scaleY = 1.0f;
    float rotateSkew0 = 0.0f;
    float translateX = 0.0f;
    float translateY = 0.0f;

    // Storage from the movie's record arena or the heap: plain new and delete work as usual.
    static void* operator new(std::size_t size);
    static void operator delete(void* object, std::size_t size) noexcept;

    // Copies the six transform values of another matrix.
    void AssignTransform(const SWFMatrix& from)
    {
        scaleX = from.scaleX;
        rotateSkew1 = from.rotateSkew1;
        scaleY = from.scaleY;
        rotateSkew0 = from.rotateSkew0;
        translateX = from.translateX;
        translateY = from.translateY;
    }
};

// The composition of an element's matrix with the matrix accumulated above it: the
// element's matrix maps into its parent's space, the parent's into the outer space,
// C(x) = P(E(x)).
inline SWFMatrix ComposeMatrix(const SWFMatrix& e, const SWFMatrix& p)
{
    SWFMatrix c;
    c.scaleX = p.scaleX * e.scaleX + p.rotateSkew1 * e.rotateSkew0;
    c.rotateSkew1 = p.scaleX * e.rotateSkew1 + p.rotateSkew1 * e.scaleY;
    c.rotateSkew0 = p.rotateSkew0 * e.scaleX + p.scaleY * e.rotateSkew0;
    c.scaleY = p.rotateSkew0 * e.rotateSkew1 + p.scaleY * e.scaleY;
    c.translateX = p.scaleX * e.translateX + p.rotateSkew1 * e.translateY + p.translateX;
    c.translateY = p.rotateSkew0 * e.translateX + p.scaleY * e.translateY + p.translateY;
    return c;
}

// A colour transform: four multipliers (1.0 = unchanged) and four additions
// (whole numbers, -255..255 in practice).
struct BRIMCAST_API SWFColorTransform {
    float redMult = 1.0f;
    float greenMult = 1.0f;
    float blueMult = 1.0f;
    float alphaMult = 1.0f;
    float redAdd = 0.0f;
    float greenAdd = 0.0f;
    float blueAdd = 0.0f;
    float alphaAdd = 0.0f;

    // Storage from the movie's record arena or the heap: plain new and delete work as usual.
    static void* operator new(std::size_t size);
    static void operator delete(void* object, std::size_t size) noexcept;
};

struct BRIMCAST_API SWFGradientEntry {
    uint8_t ratio = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;
};

struct BRIMCAST_API SWFGradient {
    uint8_t spreadMode = 0;
    uint8_t interpolationMode = 0;
    std::vector<SWFGradientEntry> entries;
    float focalPoint = 0.0f;
};
