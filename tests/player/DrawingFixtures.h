// Hand-built shapes, morph shapes, bitmaps, buttons and placements for the drawing tests.
// Coordinates are given in pixels of the 550 x 400 stage (20 twips each).
#pragma once

#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "PlayerMovies.h"

namespace df {

using fx::Bytes;
using fx::Put16;
using fx::operator+;

constexpr int32_t kTwips = 20;

// Writes bit fields most significant bit first.
class BitWriter {
public:
    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            m_acc = static_cast<uint8_t>((m_acc << 1) | ((value >> i) & 1));
            if (++m_used == 8)
                Flush();
        }
    }
    void PutSigned(int32_t value, int bits) { Put(static_cast<uint32_t>(value) & ((bits == 32) ? ~0u : ((1u << bits) - 1)), bits); }
    void Align()
    {
        if (m_used > 0)
            Put(0, 8 - m_used);
    }
    void Byte(uint8_t v) { Align(); m_out.push_back(v); }
    void Bytes16(uint16_t v) { Byte(static_cast<uint8_t>(v)); Byte(static_cast<uint8_t>(v >> 8)); }
    void Append(const Bytes& bytes) { Align(); m_out.insert(m_out.end(), bytes.begin(), bytes.end()); }
    Bytes Take() { Align(); return std::move(m_out); }
    size_t Size() const { return m_out.size(); }

private:
    void Flush() { m_out.push_back(m_acc); m_acc = 0; m_used = 0; }
    Bytes m_out;
    uint8_t m_acc = 0;
    int m_used = 0;
};

constexpr int kCoordBits = 20;
// Edge deltas: the widest an edge record holds (a 4-bit count of bits beyond 2).
constexpr int kEdgeBits = 17;

inline void PutRect(BitWriter& w, int x0, int y0, int x1, int y1)
{
    w.Align();
    w.Put(kCoordBits, 5);
    for (int v : {x0, x1, y0, y1})
        w.PutSigned(v * kTwips, kCoordBits);
    w.Align();
}

// A matrix: scale (as a factor), translation in pixels.
struct Matrix {
    double sx = 1, sy = 1, r0 = 0, r1 = 0, tx = 0, ty = 0;
};

inline void PutMatrix(BitWriter& w, const Matrix& m)
{
    w.Align();
    // An optional pair of 16.16 values: its flag, then both in 31 bits.
    auto putPair = [&w](bool present, double a, double b) {
        w.Put(present ? 1 : 0, 1);
        if (!present)
            return;
        w.Put(31, 5);
        for (double v : {a, b})
            w.PutSigned(static_cast<int32_t>(std::lround(v * 65536)), 31);
    };
    putPair(m.sx != 1 || m.sy != 1, m.sx, m.sy);
    putPair(m.r0 != 0 || m.r1 != 0, m.r0, m.r1);
    w.Put(kCoordBits, 5);
    w.PutSigned(static_cast<int32_t>(std::lround(m.tx * kTwips)), kCoordBits);
    w.PutSigned(static_cast<int32_t>(std::lround(m.ty * kTwips)), kCoordBits);
    w.Align();
}

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct GradientStop {
    uint8_t ratio;
    Rgba color;
};

// A fill style: solid, gradient (type 0x10/0x12/0x13) or bitmap (0x40..0x43).
struct Fill {
    uint8_t type = 0;
    Rgba color;
    Matrix matrix;
    std::vector<GradientStop> stops;
    uint8_t spread = 0;
    uint8_t interpolation = 0;
    double focal = 0;
    uint16_t bitmapId = 0;
};

inline Fill Solid(Rgba c)
{
    Fill f;
    f.color = c;
    return f;
}

inline void PutFill(BitWriter& w, const Fill& f, int version)
{
    w.Byte(f.type);
    if (f.type == 0) {
        w.Byte(f.color.r);
        w.Byte(f.color.g);
        w.Byte(f.color.b);
        if (version >= 3)
            w.Byte(f.color.a);
        return;
    }
    if (f.type >= 0x40) {
        w.Bytes16(f.bitmapId);
        PutMatrix(w, f.matrix);
        return;
    }
    PutMatrix(w, f.matrix);
    w.Put(f.spread, 2);
    w.Put(f.interpolation, 2);
    w.Put(static_cast<uint32_t>(f.stops.size()), 4);
    for (const GradientStop& s : f.stops) {
        w.Byte(s.ratio);
        w.Byte(s.color.r);
        w.Byte(s.color.g);
        w.Byte(s.color.b);
        if (version >= 3)
            w.Byte(s.color.a);
    }
    if (f.type == 0x13)
        w.Bytes16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(f.focal * 256))));
}

// A gradient fill whose square spans `size` pixels centred on (cx, cy).
inline Fill Gradient(uint8_t type, double cx, double cy, double size, std::vector<GradientStop> stops,
                     uint8_t spread = 0, uint8_t interpolation = 0)
{
    Fill f;
    f.type = type;
    const double scale = size * kTwips / 32768.0;
    f.matrix = {scale, scale, 0, 0, cx, cy};
    f.stops = std::move(stops);
    f.spread = spread;
    f.interpolation = interpolation;
    return f;
}

struct Line {
    uint16_t width = 20;   // twips
    Rgba color;
    uint8_t cap = 0;       // DefineShape4: 0 round, 1 none, 2 square (both ends)
    const Fill* fill = nullptr;   // DefineShape4: a fill instead of the colour
    int endCap = -1;       // the end's cap when it differs
};

// One record of an outline: a style change (with an optional move) or a straight edge.
struct Record {
    enum Kind { Style, Edge } kind = Edge;
    bool move = false;
    int x = 0, y = 0;                 // move target or edge delta, pixels
    int fill0 = -1, fill1 = -1, line = -1;   // -1: unchanged
};

inline Record MoveTo(int x, int y, int fill0 = -1, int fill1 = -1, int line = -1)
{
    return {Record::Style, true, x, y, fill0, fill1, line};
}
inline Record StyleOnly(int fill0, int fill1, int line = -1) { return {Record::Style, false, 0, 0, fill0, fill1, line}; }
inline Record EdgeBy(int dx, int dy) { return {Record::Edge, false, dx, dy}; }

// The records of a closed axis-aligned rectangle drawn clockwise with the fill on its
// right (inside) side.
inline std::vector<Record> Rectangle(int x0, int y0, int x1, int y1, int fill, int line = 0)
{
    return {MoveTo(x0, y0, 0, fill, line), EdgeBy(x1 - x0, 0), EdgeBy(0, y1 - y0), EdgeBy(x0 - x1, 0), EdgeBy(0, y0 - y1)};
}

constexpr int kStyleBits = 4;

inline void PutRecords(BitWriter& w, const std::vector<Record>& records)
{
    for (const Record& r : records) {
        if (r.kind == Record::Style) {
            w.Put(0, 1);
            w.Put(0, 1);   // no new styles
            w.Put(r.line >= 0 ? 1 : 0, 1);
            w.Put(r.fill1 >= 0 ? 1 : 0, 1);
            w.Put(r.fill0 >= 0 ? 1 : 0, 1);
            w.Put(r.move ? 1 : 0, 1);
            if (r.move) {
                w.Put(kCoordBits, 5);
                w.PutSigned(r.x * kTwips, kCoordBits);
                w.PutSigned(r.y * kTwips, kCoordBits);
            }
            if (r.fill0 >= 0)
                w.Put(static_cast<uint32_t>(r.fill0), kStyleBits);
            if (r.fill1 >= 0)
                w.Put(static_cast<uint32_t>(r.fill1), kStyleBits);
            if (r.line >= 0)
                w.Put(static_cast<uint32_t>(r.line), kStyleBits);
            continue;
        }
        w.Put(1, 1);   // edge
        w.Put(1, 1);   // straight
        w.Put(kEdgeBits - 2, 4);
        w.Put(1, 1);   // general line
        w.PutSigned(r.x * kTwips, kEdgeBits);
        w.PutSigned(r.y * kTwips, kEdgeBits);
    }
    w.Put(0, 6);   // end of shape
    w.Align();
}

inline void PutStyles(BitWriter& w, const std::vector<Fill>& fills, const std::vector<Line>& lines, int version)
{
    w.Byte(static_cast<uint8_t>(fills.size()));
    for (const Fill& f : fills)
        PutFill(w, f, version);
    w.Byte(static_cast<uint8_t>(lines.size()));
    for (const Line& l : lines) {
        w.Bytes16(l.width);
        if (version == 4) {
            // Caps as given, round joins, scaled; the fill flag.
            w.Byte(static_cast<uint8_t>(l.cap << 6 | (l.fill ? 0x08 : 0)));
            w.Byte(static_cast<uint8_t>(l.endCap < 0 ? l.cap : l.endCap));
            if (l.fill) {
                PutFill(w, *l.fill, version);
                continue;
            }
        }
        w.Byte(l.color.r);
        w.Byte(l.color.g);
        w.Byte(l.color.b);
        if (version >= 3)
            w.Byte(l.color.a);
    }
    w.Align();
    w.Put(kStyleBits, 4);
    w.Put(kStyleBits, 4);
}

// DefineShape3 (version 3) or DefineShape4 (version 4, with the non-zero flag as given).
// Shapes claim the whole stage as their bounds unless given (pixels: left, top, right, bottom).
inline Bytes ShapeDef(uint16_t id, const std::vector<Fill>& fills, const std::vector<Line>& lines,
                      const std::vector<Record>& records, int version = 3, bool nonZero = false,
                      std::array<int, 4> bounds = {0, 0, 550, 400})
{
    BitWriter w;
    w.Bytes16(id);
    PutRect(w, bounds[0], bounds[1], bounds[2], bounds[3]);
    if (version == 4) {
        PutRect(w, bounds[0], bounds[1], bounds[2], bounds[3]);
        w.Byte(nonZero ? 0x04 : 0x00);
    }
    PutStyles(w, fills, lines, version);
    PutRecords(w, records);
    return fx::Tag(version == 4 ? kTagDefineShape4 : kTagDefineShape3, w.Take());
}

// DefineMorphShape from a rectangle in one solid colour to another rectangle and colour.
inline Bytes MorphDef(uint16_t id, int x0, int y0, int x1, int y1, Rgba startColor, int ex0, int ey0, int ex1,
                      int ey1, Rgba endColor)
{
    BitWriter styles;
    styles.Byte(1);
    styles.Byte(0);
    for (Rgba c : {startColor, endColor})
        for (uint8_t v : {c.r, c.g, c.b, c.a})
            styles.Byte(v);
    styles.Byte(0);   // no line styles
    BitWriter start;
    start.Put(1, 4);
    start.Put(0, 4);
    // Style bits of 1 for the one fill.
    auto putRect = [](BitWriter& w, int a0, int b0, int a1, int b1, bool styled) {
        w.Put(0, 1);
        w.Put(0, 2);   // no new styles, no line
        w.Put(styled ? 1 : 0, 1);   // fill1
        w.Put(0, 1);
        w.Put(1, 1);   // move
        w.Put(kCoordBits, 5);
        w.PutSigned(a0 * kTwips, kCoordBits);
        w.PutSigned(b0 * kTwips, kCoordBits);
        if (styled)
            w.Put(1, 1);
        for (auto [dx, dy] : {std::pair{a1 - a0, 0}, {0, b1 - b0}, {a0 - a1, 0}, {0, b0 - b1}}) {
            w.Put(3, 2);
            w.Put(kEdgeBits - 2, 4);
            w.Put(1, 1);
            w.PutSigned(dx * kTwips, kEdgeBits);
            w.PutSigned(dy * kTwips, kEdgeBits);
        }
        w.Put(0, 6);
        w.Align();
    };
    putRect(start, x0, y0, x1, y1, true);
    BitWriter end;
    end.Put(0, 4);
    end.Put(0, 4);
    putRect(end, ex0, ey0, ex1, ey1, false);
    const Bytes styleBytes = styles.Take(), startBytes = start.Take(), endBytes = end.Take();
    BitWriter w;
    w.Bytes16(id);
    PutRect(w, 0, 0, 550, 400);
    PutRect(w, 0, 0, 550, 400);
    const uint32_t offset = static_cast<uint32_t>(styleBytes.size() + startBytes.size());
    fx::Bytes body = w.Take();
    fx::Put32(body, offset);
    return fx::Tag(kTagDefineMorphShape, body + styleBytes + startBytes + endBytes);
}

// DefineMorphShape2 of one solid line style (the same at both ends) along the same edges at
// both ends.
inline Bytes MorphLineDef(uint16_t id, const Line& line, const std::vector<Record>& records)
{
    BitWriter styles;
    styles.Byte(0);   // no fills
    styles.Byte(1);
    styles.Bytes16(line.width);
    styles.Bytes16(line.width);
    styles.Byte(static_cast<uint8_t>(line.cap << 6));   // the cap, round joins, scaled, a colour
    styles.Byte(static_cast<uint8_t>(line.endCap < 0 ? line.cap : line.endCap));
    for (int end = 0; end < 2; ++end)
        for (uint8_t v : {line.color.r, line.color.g, line.color.b, line.color.a})
            styles.Byte(v);
    styles.Align();
    styles.Put(kStyleBits, 4);
    styles.Put(kStyleBits, 4);
    PutRecords(styles, records);
    BitWriter end;
    end.Put(kStyleBits, 4);
    end.Put(kStyleBits, 4);
    PutRecords(end, records);
    const Bytes styleBytes = styles.Take(), endBytes = end.Take();
    BitWriter w;
    w.Bytes16(id);
    for (int i = 0; i < 4; ++i)
        PutRect(w, 0, 0, 550, 400);
    w.Byte(0x01);   // scaling strokes
    fx::Bytes body = w.Take();
    fx::Put32(body, static_cast<uint32_t>(styleBytes.size()));
    return fx::Tag(kTagDefineMorphShape2, body + styleBytes + endBytes);
}

// DefineBitsLossless2 with 32-bit pixels (ARGB words, rows top to bottom).
inline Bytes BitmapDef(uint16_t id, int width, int height, const std::vector<uint32_t>& argb)
{
    Bytes raw;
    for (uint32_t p : argb)
        for (int shift : {24, 16, 8, 0})
            raw.push_back(static_cast<uint8_t>(p >> shift));
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(size);
    Bytes body;
    Put16(body, id);
    body.push_back(5);
    Put16(body, static_cast<uint16_t>(width));
    Put16(body, static_cast<uint16_t>(height));
    return fx::Tag(kTagDefineBitsLossless2, body + packed);
}

// A colour transform: multipliers (1 = unchanged) and additions per channel r, g, b, a.
struct ColorTransform {
    double mult[4] = {1, 1, 1, 1};
    int add[4] = {0, 0, 0, 0};
};

inline void PutColorTransform(BitWriter& w, const ColorTransform& cx)
{
    w.Align();
    w.Put(1, 1);
    w.Put(1, 1);
    w.Put(12, 4);
    for (double m : cx.mult)
        w.PutSigned(static_cast<int32_t>(std::lround(m * 256)), 12);
    for (int a : cx.add)
        w.PutSigned(a, 12);
    w.Align();
}

// PlaceObject2 of a new character with optional matrix, colour transform, ratio and clip depth.
struct Placement {
    uint16_t depth = 1;
    uint16_t id = 1;
    const Matrix* matrix = nullptr;
    const ColorTransform* color = nullptr;
    int ratio = -1;
    int clipDepth = 0;
};

inline Bytes PlaceDef(const Placement& p)
{
    uint8_t flags = 0x02;
    if (p.matrix)
        flags |= 0x04;
    if (p.color)
        flags |= 0x08;
    if (p.ratio >= 0)
        flags |= 0x10;
    if (p.clipDepth > 0)
        flags |= 0x40;
    BitWriter w;
    w.Byte(flags);
    w.Bytes16(p.depth);
    w.Bytes16(p.id);
    if (p.matrix)
        PutMatrix(w, *p.matrix);
    if (p.color)
        PutColorTransform(w, *p.color);
    if (p.ratio >= 0)
        w.Bytes16(static_cast<uint16_t>(p.ratio));
    if (p.clipDepth > 0)
        w.Bytes16(static_cast<uint16_t>(p.clipDepth));
    return fx::Tag(kTagPlaceObject2, w.Take());
}

// PlaceObject3 of a new character with a blend mode (0: none) and a filter list (the
// FILTERLIST bytes; empty: none); imageFlag sets the image flag as authoring tools do for
// bitmaps placed by their id alone.
inline Bytes Place3Def(uint16_t depth, uint16_t id, uint8_t blendMode, const Bytes& filters = {},
                       bool imageFlag = false)
{
    Bytes body = {0x02, static_cast<uint8_t>((filters.empty() ? 0 : 0x01) | (blendMode != 0 ? 0x02 : 0) |
                                             (imageFlag ? 0x10 : 0))};  // 0x10: image
    fx::Put16(body, depth);
    fx::Put16(body, id);
    body.insert(body.end(), filters.begin(), filters.end());
    if (blendMode != 0)
        body.push_back(blendMode);
    return fx::Tag(kTagPlaceObject3, body);
}

// DefineButton2 with records: (state flags, character, depth), and one action block run
// on the conditions given (first condition byte) or the key of keyPress when there are actions.
struct ButtonRecord {
    uint8_t states;
    uint16_t id;
    uint16_t depth;
};

inline Bytes ButtonDef(uint16_t id, const std::vector<ButtonRecord>& records, uint8_t conditions = 0,
                       const Bytes& actions = {}, uint8_t keyPress = 0)
{
    BitWriter r;
    for (const ButtonRecord& record : records) {
        r.Byte(record.states);
        r.Bytes16(record.id);
        r.Bytes16(record.depth);
        PutMatrix(r, Matrix());
        PutColorTransform(r, ColorTransform());
    }
    r.Byte(0);
    const Bytes recordBytes = r.Take();
    BitWriter w;
    w.Bytes16(id);
    w.Byte(0);        // track as button
    w.Bytes16(actions.empty() ? 0 : static_cast<uint16_t>(2 + recordBytes.size()));
    w.Append(recordBytes);
    if (!actions.empty()) {
        w.Bytes16(0);   // the last condition block
        w.Byte(conditions);
        w.Byte(static_cast<uint8_t>(keyPress << 1));
        w.Append(actions);
    }
    return fx::Tag(kTagDefineButton2, w.Take());
}

}  // namespace df
