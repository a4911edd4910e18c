// Builds minimal TrueType fonts whose glyphs are rectangles, so that outline numbers are
// known exactly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace tinyfont {

// Bounds and advance are in font units with y pointing up. A glyph's index is its position in the
// list, not a field.
struct Glyph {
    uint16_t code;   // 0 for glyph 0 (.notdef)
    int16_t xMin, yMin, xMax, yMax;
    uint16_t advance;
};

// Needs at least glyph 0. The ascending order of codes matters because Build writes one cmap
// segment per glyph in list order, and a format 4 lookup expects segments sorted by end code.
struct FontOutline {
    std::string family;
    std::string subfamily = "Regular";
    uint16_t unitsPerEm = 2048;
    int16_t ascender = 1800;
    int16_t descender = -248;
    uint16_t macStyle = 0;        // bit 0 bold, bit 1 italic
    std::vector<Glyph> glyphs;    // glyph 0 first, then codes ascending
};

// Growing buffer that writes numbers high byte first, as TrueType tables require.
class Bytes {
public:
    void U8(unsigned v) { data.push_back(static_cast<uint8_t>(v)); }
    // U8 keeps the low eight bits, so bits above 16 are dropped: 0x12345 is written as 23 45.
    void U16(unsigned v) { U8(v >> 8); U8(v); }
    // Negative values go out in two's complement: -248 becomes FF 08.
    void I16(int v) { U16(static_cast<unsigned>(v) & 0xFFFF); }
    void U32(uint32_t v) { U16(v >> 16); U16(v & 0xFFFF); }
    void Pad4() { while (data.size() % 4) U8(0); }
    std::vector<uint8_t> data;
};

// Puts a zero high byte before each character, so only ASCII text comes out right.
inline std::vector<uint8_t> Utf16Be(const std::string& ascii)
{
    std::vector<uint8_t> out;
    for (char c : ascii) {
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

// Fills eight tables separately, then joins them behind a directory, because the directory needs
// each table's final size. Checksums stay zero.
inline std::vector<uint8_t> Build(const FontOutline& outline)
{
    const auto glyphCount = static_cast<uint16_t>(outline.glyphs.size());
    struct Table {
        const char* tag;
        Bytes bytes;
    };
    Table cmap{"cmap", {}}, glyf{"glyf", {}}, head{"head", {}}, hhea{"hhea", {}}, hmtx{"hmtx", {}}, loca{"loca", {}},
        maxp{"maxp", {}}, name{"name", {}};

    // Format 4 map of every code but glyph 0's, one segment per code.
    const uint16_t segments = static_cast<uint16_t>(glyphCount);   // codes + the final 0xFFFF segment
    cmap.bytes.U16(0);
    cmap.bytes.U16(1);
    cmap.bytes.U16(3);
    cmap.bytes.U16(1);
    cmap.bytes.U32(12);
    cmap.bytes.U16(4);
    // 16 bytes of fixed fields plus four 2-byte arrays per segment: two segments give 32.
    cmap.bytes.U16(16 + 8 * segments);
    cmap.bytes.U16(0);
    cmap.bytes.U16(segments * 2);
    // Search hints: twice the largest power of two not above the segment count, and its logarithm.
    // Three segments give range 4, selector 1 and shift 2.
    unsigned searchRange = 2, selector = 0;
    while (searchRange * 2 <= segments * 2u) {
        searchRange *= 2;
        ++selector;
    }
    cmap.bytes.U16(searchRange);
    cmap.bytes.U16(selector);
    cmap.bytes.U16(segments * 2 - searchRange);
    // End codes come first, then a padding word, then start codes. Both hold the same values
    // because each segment covers a single code.
    for (uint16_t g = 1; g < glyphCount; ++g)
        cmap.bytes.U16(outline.glyphs[g].code);
    cmap.bytes.U16(0xFFFF);
    cmap.bytes.U16(0);
    for (uint16_t g = 1; g < glyphCount; ++g)
        cmap.bytes.U16(outline.glyphs[g].code);
    cmap.bytes.U16(0xFFFF);
    // The delta is added to the code modulo 65536 to give the glyph index: 'A' (65) as glyph 1
    // stores 0xFFC0, and 65 + 0xFFC0 wraps to 1.
    for (uint16_t g = 1; g < glyphCount; ++g)
        cmap.bytes.U16((g - outline.glyphs[g].code) & 0xFFFF);
    // Delta 1 wraps the closing code 0xFFFF to glyph 0.
    cmap.bytes.U16(1);
    // Zero range offsets make the reader use the deltas directly.
    for (uint16_t s = 0; s < segments; ++s)
        cmap.bytes.U16(0);

    // Each glyph one rectangle: (xMin, yMin) (xMin, yMax) (xMax, yMax) (xMax, yMin).
    for (const Glyph& g : outline.glyphs) {
        // The offset is taken before the glyph is appended. Each record is 34 bytes, so offsets
        // run 0, 34, 68.
        loca.bytes.U32(static_cast<uint32_t>(glyf.bytes.data.size()));
        glyf.bytes.I16(1);
        glyf.bytes.I16(g.xMin);
        glyf.bytes.I16(g.yMin);
        glyf.bytes.I16(g.xMax);
        glyf.bytes.I16(g.yMax);
        // Index of the contour's last point, hence four points; the zero after it means no
        // instructions.
        glyf.bytes.U16(3);
        glyf.bytes.U16(0);
        // On-curve points with the short and repeat bits clear, so each coordinate below must be a
        // full 16-bit delta.
        for (int i = 0; i < 4; ++i)
            glyf.bytes.U8(0x01);
        const int w = g.xMax - g.xMin, h = g.yMax - g.yMin;
        // Deltas from the previous point, the first from the origin. For x 100 to 900 they are
        // 100, 0, 800, 0.
        for (int dx : {static_cast<int>(g.xMin), 0, w, 0})
            glyf.bytes.I16(dx);
        for (int dy : {static_cast<int>(g.yMin), h, 0, -h})
            glyf.bytes.I16(dy);
        hmtx.bytes.U16(g.advance);
        // A left bearing equal to xMin keeps the outline from being shifted sideways.
        hmtx.bytes.I16(g.xMin);
    }
    // One entry beyond the last glyph, since a glyph's length is the difference of two
    // neighbouring offsets.
    loca.bytes.U32(static_cast<uint32_t>(glyf.bytes.data.size()));

    head.bytes.U32(0x00010000);
    head.bytes.U32(0x00010000);
    head.bytes.U32(0);
    head.bytes.U32(0x5F0F3CF5);
    head.bytes.U16(0x000B);
    head.bytes.U16(outline.unitsPerEm);
    for (int i = 0; i < 4; ++i)
        head.bytes.U32(0);
    // The font box is taken from the em and the vertical metrics, not measured from the glyphs.
    head.bytes.I16(0);
    head.bytes.I16(outline.descender);
    head.bytes.I16(outline.unitsPerEm);
    head.bytes.I16(outline.ascender);
    head.bytes.U16(outline.macStyle);
    head.bytes.U16(8);
    head.bytes.I16(2);
    head.bytes.I16(1);   // long loca offsets
    head.bytes.I16(0);

    hhea.bytes.U32(0x00010000);
    hhea.bytes.I16(outline.ascender);
    hhea.bytes.I16(outline.descender);
    hhea.bytes.I16(0);
    hhea.bytes.U16(outline.unitsPerEm);
    hhea.bytes.I16(0);
    hhea.bytes.I16(0);
    hhea.bytes.I16(outline.unitsPerEm);
    hhea.bytes.I16(1);
    for (int i = 0; i < 6; ++i)
        hhea.bytes.I16(0);
    hhea.bytes.I16(0);
    // Equal to the glyph count, so hmtx must hold an advance and bearing pair for each glyph.
    hhea.bytes.U16(glyphCount);

    maxp.bytes.U32(0x00010000);
    maxp.bytes.U16(glyphCount);
    // Limits match the glyphs above: four points, one contour, no composites.
    maxp.bytes.U16(4);
    maxp.bytes.U16(1);
    maxp.bytes.U16(0);
    maxp.bytes.U16(0);
    maxp.bytes.U16(2);
    for (int i = 0; i < 8; ++i)
        maxp.bytes.U16(0);

    // Windows Unicode names: family (1) and subfamily (2).
    const std::vector<uint8_t> family = Utf16Be(outline.family), sub = Utf16Be(outline.subfamily);
    name.bytes.U16(0);
    name.bytes.U16(2);
    // Strings start after the 6-byte header and two 12-byte records, at 30. Record offsets count
    // from there, so the strings must be appended in record order.
    name.bytes.U16(6 + 12 * 2);
    unsigned offset = 0;
    for (auto [id, text] : {std::pair{1u, &family}, std::pair{2u, &sub}}) {
        name.bytes.U16(3);
        name.bytes.U16(1);
        name.bytes.U16(0x409);
        name.bytes.U16(id);
        name.bytes.U16(static_cast<unsigned>(text->size()));
        name.bytes.U16(offset);
        offset += static_cast<unsigned>(text->size());
    }
    name.bytes.data.insert(name.bytes.data.end(), family.begin(), family.end());
    name.bytes.data.insert(name.bytes.data.end(), sub.begin(), sub.end());

    // Sorted by tag, as directory lookup expects; keep the order when adding a table.
    Table* tables[] = {&cmap, &glyf, &head, &hhea, &hmtx, &loca, &maxp, &name};
    const unsigned count = sizeof tables / sizeof tables[0];
    Bytes file;
    file.U32(0x00010000);
    file.U16(count);
    // Search hints for eight tables: 8 * 16 = 128, logarithm 3, remainder 0.
    file.U16(128);
    file.U16(3);
    file.U16(count * 16 - 128);
    // The first table follows the directory, at 12 + 16 * 8 = 140.
    uint32_t at = 12 + 16 * count;
    for (Table* t : tables) {
        file.U8(t->tag[0]);
        file.U8(t->tag[1]);
        file.U8(t->tag[2]);
        file.U8(t->tag[3]);
        file.U32(0);
        file.U32(at);
        file.U32(static_cast<uint32_t>(t->bytes.data.size()));
        // The directory keeps the unpadded length while the position moves on by the padded one,
        // 34 bytes taking 36. Pad4 below must add the same padding or later offsets would miss
        // their tables.
        at += static_cast<uint32_t>((t->bytes.data.size() + 3) & ~size_t(3));
    }
    for (Table* t : tables) {
        file.data.insert(file.data.end(), t->bytes.data.begin(), t->bytes.data.end());
        file.Pad4();
    }
    return file.data;
}

// Writes the font into the test's temporary folder and answers its path.
inline std::string WriteFile(const FontOutline& outline, const std::string& fileName)
{
    // The process id keeps test processes running at once from overwriting each other's fonts. The
    // caller removes the file.
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       (std::to_string(::getpid()) + "-" + fileName);
    const std::vector<uint8_t> bytes = Build(outline);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

}  // namespace tinyfont
