// Hand-built fonts and texts for the drawing tests. The test font has three glyphs in its
// 1024-unit em: 'A' a square one em high above the baseline, 'B' the same square with a
// square hole, ' ' an empty space; each advances 1.25 em.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "DrawingFixtures.h"

namespace tf {

using df::BitWriter;
using df::Bytes;
using df::Rgba;
using fx::operator+;

constexpr int kEm = 1024;
constexpr int kAdvance = 1280;

// A glyph SHAPE of closed squares (font units), one fill bit and no line bits.
inline Bytes GlyphOfSquares(const std::vector<std::array<int, 4>>& squares)
{
    BitWriter w;
    w.Put(1, 4);
    w.Put(0, 4);
    constexpr int kBits = 14;
    for (const auto& q : squares) {
        const int x0 = q[0], y0 = q[1], x1 = q[2], y1 = q[3];
        // A style change: move and fill 1.
        w.Put(0, 1);
        w.Put(0b00011, 5);
        w.Put(kBits, 5);
        w.PutSigned(x0, kBits);
        w.PutSigned(y0, kBits);
        w.Put(1, 1);
        for (auto [dx, dy] : {std::pair{x1 - x0, 0}, {0, y1 - y0}, {x0 - x1, 0}, {0, y0 - y1}}) {
            w.Put(1, 1);   // edge
            w.Put(1, 1);   // straight
            w.Put(kBits - 2, 4);
            w.Put(1, 1);   // general line
            w.PutSigned(dx, kBits);
            w.PutSigned(dy, kBits);
        }
    }
    w.Put(0, 6);
    return w.Take();
}

// A kerning pair of the test font: codes and the adjustment in font units.
struct KerningPair {
    char left, right;
    int16_t adjustment;
};

constexpr uint8_t kFontBold = 0x01;

// DefineFont2 named name with the glyphs 'A', 'B' and ' ', with or without a layout. A bold
// font's 'A' has the hole of 'B', so the tests see which font drew it.
inline Bytes TestFont(uint16_t id, const std::string& name = "Test", bool layout = true, uint8_t style = 0,
                      const std::vector<KerningPair>& kerning = {})
{
    const std::vector<std::array<int, 4>> square = {{0, -kEm, kEm, 0}};
    const std::vector<std::array<int, 4>> hollow = {{0, -kEm, kEm, 0}, {256, -768, 768, -256}};
    const std::vector<Bytes> glyphs = {
        GlyphOfSquares((style & kFontBold) ? hollow : square),
        GlyphOfSquares(hollow),
        GlyphOfSquares({}),
    };
    Bytes body;
    fx::Put16(body, id);
    body.push_back(static_cast<uint8_t>((layout ? 0x80 : 0x00) | style));   // narrow offsets and codes
    body.push_back(1);                      // Latin
    body.push_back(static_cast<uint8_t>(name.size()));
    body.insert(body.end(), name.begin(), name.end());
    fx::Put16(body, static_cast<uint16_t>(glyphs.size()));
    size_t offset = 2 * glyphs.size() + 2;
    for (const Bytes& g : glyphs) {
        fx::Put16(body, static_cast<uint16_t>(offset));
        offset += g.size();
    }
    fx::Put16(body, static_cast<uint16_t>(offset));   // the code table
    for (const Bytes& g : glyphs)
        body.insert(body.end(), g.begin(), g.end());
    body.insert(body.end(), {'A', 'B', ' '});
    if (layout) {
        fx::Put16(body, 820);    // ascent
        fx::Put16(body, 204);    // descent
        fx::Put16(body, 0);      // leading
        for (size_t i = 0; i < glyphs.size(); ++i)
            fx::Put16(body, kAdvance);
        for (size_t i = 0; i < glyphs.size(); ++i)
            body.push_back(0);   // empty bounds (a RECT of 0-bit fields)
        fx::Put16(body, static_cast<uint16_t>(kerning.size()));
        for (const KerningPair& k : kerning) {
            body.insert(body.end(), {static_cast<uint8_t>(k.left), static_cast<uint8_t>(k.right)});
            fx::Put16(body, static_cast<uint16_t>(k.adjustment));
        }
    }
    return fx::Tag(kTagDefineFont2, body);
}

// One record of a static text: a new colour, position and height, then glyphs (index,
// advance in pixels).
struct TextRecord {
    Rgba color;
    int x = 0, y = 0;          // pixels
    int height = 0;            // pixels per em
    std::vector<std::pair<int, int>> glyphs;
};

// DefineText2 with font 1 under a translation (pixels).
inline Bytes StaticTextDef(uint16_t id, uint16_t fontId, const std::vector<TextRecord>& records, double tx = 0,
                           double ty = 0)
{
    constexpr int kGlyphBits = 4;
    constexpr int kAdvanceBits = 16;
    BitWriter w;
    w.Bytes16(id);
    df::PutRect(w, 0, 0, 550, 400);
    df::PutMatrix(w, {1, 1, 0, 0, tx, ty});
    w.Byte(kGlyphBits);
    w.Byte(kAdvanceBits);
    for (const TextRecord& r : records) {
        w.Byte(0x80 | 0x08 | 0x04 | 0x02 | 0x01);
        w.Bytes16(fontId);
        for (uint8_t c : {r.color.r, r.color.g, r.color.b, r.color.a})
            w.Byte(c);
        w.Bytes16(static_cast<uint16_t>(r.x * df::kTwips));
        w.Bytes16(static_cast<uint16_t>(r.y * df::kTwips));
        w.Bytes16(static_cast<uint16_t>(r.height * df::kTwips));
        w.Byte(static_cast<uint8_t>(r.glyphs.size()));
        for (auto [index, advance] : r.glyphs) {
            w.Put(static_cast<uint32_t>(index), kGlyphBits);
            w.PutSigned(advance * df::kTwips, kAdvanceBits);
        }
        w.Align();
    }
    w.Byte(0);
    return fx::Tag(kTagDefineText2, w.Take());
}

// The parts of a DefineEditText the tests set.
struct EditText {
    int x0 = 0, y0 = 0, x1 = 550, y1 = 400;   // bounds, pixels
    uint16_t flags = 0x8000 | 0x0400 | 0x0100 | 0x0020;   // text, colour, font, layout
    uint16_t fontId = 1;
    int height = 40;                           // pixels
    Rgba color{0, 0, 0, 255};
    uint8_t align = 0;
    std::string text;
    std::string variable;                      // the variable the field shows, "" for none
};

inline Bytes EditTextDef(uint16_t id, const EditText& e)
{
    BitWriter w;
    w.Bytes16(id);
    df::PutRect(w, e.x0, e.y0, e.x1, e.y1);
    w.Byte(static_cast<uint8_t>(e.flags >> 8));
    w.Byte(static_cast<uint8_t>(e.flags));
    if (e.flags & 0x0100) {
        w.Bytes16(e.fontId);
        w.Bytes16(static_cast<uint16_t>(e.height * df::kTwips));
    }
    if (e.flags & 0x0400)
        for (uint8_t c : {e.color.r, e.color.g, e.color.b, e.color.a})
            w.Byte(c);
    if (e.flags & 0x0020) {
        w.Byte(e.align);
        for (int i = 0; i < 4; ++i)
            w.Bytes16(0);   // margins, indent, leading
    }
    for (char c : e.variable)
        w.Byte(static_cast<uint8_t>(c));
    w.Byte(0);
    if (e.flags & 0x8000) {
        for (char c : e.text)
            w.Byte(static_cast<uint8_t>(c));
        w.Byte(0);
    }
    return fx::Tag(kTagDefineEditText, w.Take());
}

}  // namespace tf
