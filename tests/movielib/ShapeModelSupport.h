// Helpers of the shape and morph-shape tests: bit-field byte fixtures, small outline
// builders and a field-by-field comparison of shape models that names the first
// difference.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "SWFMovieData.h"

namespace shapefx {

using Bytes = std::vector<uint8_t>;

// One bit field: width (1..32) and value (cut to the width), most significant bit first.
struct Field {
    int width;
    // Signed 64 bits hold negative numbers as well as the full unsigned 32-bit range; a negative
    // value goes out in two's complement, so -3 in 5 bits becomes 11101.
    int64_t value;
};

// Bytes from bit fields; the last byte is padded with zero bits. A width of 0 pads to
// the next byte boundary.
inline Bytes Bits(std::initializer_list<Field> fields)
{
    Bytes out;
    // Bits taken in the last byte; 8 means no byte is open, so the next bit appends one. An empty
    // list therefore gives no bytes at all.
    int used = 8;
    for (const Field& f : fields) {
        // Closing the byte is enough, since its remaining bits are already zero. On a boundary
        // this adds nothing, so repeated zero widths do not produce an empty byte.
        if (f.width == 0) {
            used = 8;
            continue;
        }
        for (int i = f.width - 1; i >= 0; --i) {
            if (used == 8) {
                out.push_back(0);
                used = 0;
            }
            // The bit goes to the highest free position of the last byte: {3, 5} then {2, 1}
            // writes 101 and 01, giving 10101000, or 0xA8.
            if ((static_cast<uint64_t>(f.value) >> i) & 1u)
                out.back() |= static_cast<uint8_t>(0x80u >> used);
            ++used;
        }
    }
    return out;
}

// Takes the left side by value, so both operands stay unchanged and sums can be chained. Bytes is
// only an alias of a std type, so argument lookup does not find this operator from outside the
// namespace; fx::operator+ has the same signature, and making both visible through using
// directives makes a sum ambiguous.
inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Flags come before the style set here, while Describe prints them the other way round.
inline SWFMovieData::OutlinePoint Point(int32_t x, int32_t y, uint8_t flags = 0, uint16_t styleSet = 0)
{
    SWFMovieData::OutlinePoint p;
    p.x = x;
    p.y = y;
    p.flags = flags;
    p.styleSet = styleSet;
    return p;
}

// Sets only the type and colour; bitmap id, matrix and gradient keep the defaults of the struct,
// and FillDifference still compares them.
inline SWFMovieData::SWFFillStyle Solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    SWFMovieData::SWFFillStyle f;
    f.type = 0;
    f.red = r;
    f.green = g;
    f.blue = b;
    f.alpha = a;
    return f;
}

inline SWFMovieData::SWFLineStyle Line(uint16_t width, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    SWFMovieData::SWFLineStyle l;
    // The colour lives in a complete fill style, which lets ShapeDifference check lines with
    // FillDifference too.
    l.fill = Solid(r, g, b, a);
    l.width = width;
    return l;
}

inline SWFMovieData::SWFStyleSet Set(uint16_t line, uint16_t fill0, uint16_t fill1)
{
    SWFMovieData::SWFStyleSet s;
    s.lineStyle = line;
    s.fillStyle0 = fill0;
    s.fillStyle1 = fill1;
    return s;
}

inline std::string Describe(const SWFMovieData::OutlinePoint& p)
{
    std::ostringstream o;
    // Without the cast a byte-sized value would be streamed as a character instead of a number.
    o << "(" << p.x << ", " << p.y << ", set " << p.styleSet << ", flags " << int(p.flags) << ")";
    return o.str();
}

// Returns the first difference, or an empty string when there is none. Every part is compared
// whatever the type, so two solid fills with different matrices still differ.
inline std::string FillDifference(const SWFMovieData::SWFFillStyle& a, const SWFMovieData::SWFFillStyle& b)
{
    if (a.type != b.type)
        return "type " + std::to_string(a.type) + " vs " + std::to_string(b.type);
    if (a.red != b.red || a.green != b.green || a.blue != b.blue || a.alpha != b.alpha)
        return "colour";
    if (a.bitmapId != b.bitmapId)
        return "bitmap id";
    const SWFMatrix& m = a.matrix;
    const SWFMatrix& n = b.matrix;
    // Exact comparison without a tolerance: a value rounded on a write and read counts as a
    // difference, unlike in ExpectSameMatrix.
    if (m.scaleX != n.scaleX || m.scaleY != n.scaleY || m.rotateSkew0 != n.rotateSkew0 ||
        m.rotateSkew1 != n.rotateSkew1 || m.translateX != n.translateX || m.translateY != n.translateY)
        return "matrix";
    const SWFGradient& g = a.gradient;
    const SWFGradient& h = b.gradient;
    if (g.spreadMode != h.spreadMode || g.interpolationMode != h.interpolationMode || g.focalPoint != h.focalPoint)
        return "gradient mode";
    // Must precede the loop, which uses one index for both lists.
    if (g.entries.size() != h.entries.size())
        return "gradient entry count";
    for (size_t i = 0; i < g.entries.size(); ++i) {
        const SWFGradientEntry& e = g.entries[i];
        const SWFGradientEntry& f = h.entries[i];
        if (e.ratio != f.ratio || e.red != f.red || e.green != f.green || e.blue != f.blue || e.alpha != f.alpha)
            return "gradient entry " + std::to_string(i);
    }
    return {};
}

// Empty when both shapes hold the same styles, style sets, outline and dependencies.
inline std::string ShapeDifference(const SWFMovieData::CShape& a, const SWFMovieData::CShape& b)
{
    if (a.fillStyles.size() != b.fillStyles.size())
        return "fill style count " + std::to_string(a.fillStyles.size()) + " vs " + std::to_string(b.fillStyles.size());
    for (size_t i = 0; i < a.fillStyles.size(); ++i) {
        // The inner result gets the index in front, for example "fill style 2: colour".
        const std::string d = FillDifference(a.fillStyles[i], b.fillStyles[i]);
        if (!d.empty())
            return "fill style " + std::to_string(i) + ": " + d;
    }
    if (a.lineStyles.size() != b.lineStyles.size())
        return "line style count " + std::to_string(a.lineStyles.size()) + " vs " + std::to_string(b.lineStyles.size());
    for (size_t i = 0; i < a.lineStyles.size(); ++i) {
        if (a.lineStyles[i].width != b.lineStyles[i].width)
            return "line style " + std::to_string(i) + ": width";
        const std::string d = FillDifference(a.lineStyles[i].fill, b.lineStyles[i].fill);
        if (!d.empty())
            return "line style " + std::to_string(i) + ": " + d;
    }
    if (a.styleSets.size() != b.styleSets.size())
        return "style set count " + std::to_string(a.styleSets.size()) + " vs " + std::to_string(b.styleSets.size());
    // Sets are matched by position, so the same sets in another order are reported even if the
    // points were renumbered to suit.
    for (size_t i = 0; i < a.styleSets.size(); ++i) {
        const auto& s = a.styleSets[i];
        const auto& t = b.styleSets[i];
        if (s.lineStyle != t.lineStyle || s.fillStyle0 != t.fillStyle0 || s.fillStyle1 != t.fillStyle1)
            return "style set " + std::to_string(i);
    }
    if (a.outline.size() != b.outline.size())
        return "outline length " + std::to_string(a.outline.size()) + " vs " + std::to_string(b.outline.size());
    for (size_t i = 0; i < a.outline.size(); ++i) {
        const auto& p = a.outline[i];
        const auto& q = b.outline[i];
        // The message shows both points in full, because several of their fields may differ at
        // once.
        if (p.x != q.x || p.y != q.y || p.styleSet != q.styleSet || p.flags != q.flags)
            return "point " + std::to_string(i) + ": " + Describe(p) + " vs " + Describe(q);
    }
    if (a.dependencies != b.dependencies)
        return "dependencies";
    return {};
}

}  // namespace shapefx
