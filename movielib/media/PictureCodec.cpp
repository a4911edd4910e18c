#include "PictureCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "PictureFormats.h"

namespace rwmedia {

bool AllocateRaster(PictureRaster& raster, uint64_t width, uint64_t height, RasterFormat format, SourceLayout layout)
{
    raster.clear();
    if (width == 0 || height == 0 || width > kMaxPicturePixels || height > kMaxPicturePixels ||
        width * height > kMaxPicturePixels) {
        return false;
    }
    raster.width = int(width);
    raster.height = int(height);
    raster.format = format;
    raster.pixels.resize(size_t(width * height));
    if (format == RasterFormat::Indexed8 && layout == SourceLayout::Kept) raster.indices.assign(size_t(width * height), 0);
    return true;
}

namespace {

// --- Body reading -----------------------------------------------------------------------

// Little-endian fields of a body; reads past the end give 0 and mark the reader short.
class BodyReader {
public:
    explicit BodyReader(ByteSpan body) : m_body(body) {}
    uint8_t U8() { return m_pos < m_body.size() ? m_body[m_pos++] : (m_short = true, 0); }
    uint16_t U16() { const uint16_t lo = U8(); return uint16_t(lo | U8() << 8); }
    uint32_t U32() { const uint32_t lo = U16(); return lo | uint32_t(U16()) << 16; }
    // The next `n` bytes, or as many as there are.
    ByteSpan Take(uint64_t n)
    {
        const size_t left = m_body.size() - std::min(m_pos, m_body.size());
        const size_t count = size_t(std::min<uint64_t>(n, left));
        if (count < n) m_short = true;
        ByteSpan s = m_body.subspan(m_body.size() - left, count);
        m_pos += count;
        return s;
    }
    ByteSpan Rest() { return Take(m_body.size() - std::min(m_pos, m_body.size())); }
    bool Short() const { return m_short; }

private:
    ByteSpan m_body;
    size_t m_pos = 0;
    bool m_short = false;
};

constexpr size_t kIdSize = 2;

ByteSpan AfterId(ByteSpan body) { return body.size() > kIdSize ? body.subspan(kIdSize) : ByteSpan(); }

DecodeStatus Worse(DecodeStatus a, DecodeStatus b) { return a > b ? a : b; }

// --- JPEG data in chunks -----------------------------------------------------------------

// The data cut around every FF D9 FF D8 wholly within it (matches taken left to right).
std::vector<ByteSpan> ChunksWithoutErrorHeaders(ByteSpan data)
{
    static const uint8_t kPair[4] = {0xFF, 0xD9, 0xFF, 0xD8};
    std::vector<ByteSpan> chunks;
    const uint8_t* p = data.data();
    const uint8_t* const end = p + data.size();
    const uint8_t* kept = p;
    while (p < end) {
        p = static_cast<const uint8_t*>(std::memchr(p, 0xFF, size_t(end - p)));
        if (p == nullptr) break;
        if (end - p >= 4 && std::memcmp(p, kPair, 4) == 0) {
            if (p > kept) chunks.emplace_back(kept, p);
            p += 4;
            kept = p;
        } else {
            ++p;
        }
    }
    if (end > kept) chunks.emplace_back(kept, end);
    return chunks;
}

// The tables without their end marker, then the image without its start marker; empty
// tables: the image as it is.
std::vector<ByteSpan> TablesThenImage(ByteSpan tables, ByteSpan image)
{
    if (tables.empty()) return {image};
    return {tables.first(tables.size() - std::min<size_t>(2, tables.size())), image.subspan(std::min<size_t>(2, image.size()))};
}

ByteVector Joined(const std::vector<ByteSpan>& chunks)
{
    size_t size = 0;
    for (const ByteSpan& chunk : chunks) size += chunk.size();
    ByteVector out;
    out.reserve(size);
    for (const ByteSpan& chunk : chunks) out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

// --- Lossless reading -------------------------------------------------------------------

struct LosslessHeader {
    uint8_t format = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    int tableSize = 0;     // colour-mapped: entries in the colour table
    ByteSpan zlibData;
};

LosslessHeader ReadLosslessHeader(ByteSpan body)
{
    BodyReader r(body);
    LosslessHeader h;
    r.U16();
    h.format = r.U8();
    h.width = r.U16();
    h.height = r.U16();
    if (h.format == uint8_t(LosslessFormat::ColourMapped)) h.tableSize = r.U8() + 1;
    h.zlibData = r.Rest();
    return h;
}

uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t(3); }

// Bytes of one row in the tag's pixel data.
uint64_t LosslessStride(uint8_t format, uint64_t width)
{
    switch (LosslessFormat(format)) {
    case LosslessFormat::ColourMapped: return Align4(width);
    case LosslessFormat::Rgb15: return Align4(width * 2);
    case LosslessFormat::Rgb24: return width * 4;
    }
    return 0;
}

struct LosslessPlan {
    uint64_t tableBytes = 0;
    uint64_t stride = 0;
    uint64_t total = 0;     // table + rows
};

LosslessPlan PlanLossless(const LosslessHeader& h, bool withAlpha)
{
    LosslessPlan p;
    if (h.format == uint8_t(LosslessFormat::ColourMapped)) p.tableBytes = uint64_t(h.tableSize) * (withAlpha ? 4 : 3);
    p.stride = LosslessStride(h.format, h.width);
    p.total = p.tableBytes + p.stride * h.height;
    return p;
}

bool IsLosslessFormat(uint8_t format, bool withAlpha)
{
    if (format == uint8_t(LosslessFormat::ColourMapped) || format == uint8_t(LosslessFormat::Rgb24)) return true;
    return !withAlpha && format == uint8_t(LosslessFormat::Rgb15);
}

void ReadPalette(ByteSpan table, int entries, bool withAlpha, PictureRaster& out)
{
    const size_t entrySize = withAlpha ? 4 : 3;
    out.palette.clear();
    for (int i = 0; i < entries && (size_t(i) + 1) * entrySize <= table.size(); ++i) {
        const uint8_t* e = table.data() + size_t(i) * entrySize;
        out.palette.push_back(PackArgb(withAlpha ? e[3] : 255, e[0], e[1], e[2]));
    }
}

// The rows of the tag's pixel data are inflated into the front of the picture's own pixel
// memory, which is large enough for them (a row never takes more than 4 bytes per pixel),
// and turned into pixels from the last one back: pixel i takes bytes 4i..4i+3, and every
// row byte not yet read lies below 4i (row y, column x start at y * stride + x * size,
// stride at most width * size + 3, size 1 or 2). The picture needs no second buffer of its
// size.
std::span<uint8_t> PixelBytes(PictureRaster& out)
{
    return {reinterpret_cast<uint8_t*>(out.pixels.data()), out.pixels.size() * 4};
}

// Pixels of row y that the `produced` row bytes reach, at `size` bytes a pixel.
size_t PixelsReached(size_t produced, uint64_t stride, size_t y, size_t size, size_t width)
{
    const uint64_t start = uint64_t(y) * stride;
    return start < produced ? std::min<size_t>(width, size_t(produced - start) / size) : 0;
}

// Colour-mapped rows (`produced` bytes of them) as pixels and, when the layout is kept,
// unpadded indices; false when an index lies past the palette. Pixels not reached, or past
// the palette, are transparent black.
bool ExpandIndexRows(size_t produced, uint64_t stride, PictureRaster& out)
{
    const uint8_t* rows = PixelBytes(out).data();
    const size_t width = size_t(out.width);
    if (!out.indices.empty()) {
        for (size_t y = 0; y < size_t(out.height) && y * stride < produced; ++y) {
            const size_t n = std::min<size_t>(width, produced - y * stride);
            std::memcpy(out.indices.data() + y * width, rows + y * stride, n);
        }
    }
    std::array<uint32_t, 256> colours{};
    const size_t paletteSize = std::min<size_t>(out.palette.size(), colours.size());
    std::copy_n(out.palette.begin(), paletteSize, colours.begin());
    unsigned past = 0;
    for (size_t y = size_t(out.height); y-- > 0;) {
        const uint8_t* from = rows + y * size_t(stride);
        uint32_t* to = out.pixels.data() + y * width;
        const size_t reached = PixelsReached(produced, stride, y, 1, width);
        std::fill(to + reached, to + width, 0u);
        for (size_t x = reached; x-- > 0;) {
            const uint8_t index = from[x];
            past |= unsigned(index >= paletteSize);
            to[x] = colours[index];
        }
    }
    return past == 0;
}

uint8_t Expand5(unsigned v) { return uint8_t(v << 3 | v >> 2); }

// 15-bit rows (`produced` bytes of them, big-endian words) as pixels.
void ExpandRgb15Rows(size_t produced, uint64_t stride, PictureRaster& out)
{
    const uint8_t* rows = PixelBytes(out).data();
    const size_t width = size_t(out.width);
    for (size_t y = size_t(out.height); y-- > 0;) {
        const uint8_t* from = rows + y * size_t(stride);
        uint32_t* to = out.pixels.data() + y * width;
        const size_t reached = PixelsReached(produced, stride, y, 2, width);
        std::fill(to + reached, to + width, 0u);
        for (size_t x = reached; x-- > 0;) {
            const unsigned w = unsigned(from[x * 2]) << 8 | from[x * 2 + 1];
            to[x] = PackArgb(255, Expand5(w >> 10 & 31), Expand5(w >> 5 & 31), Expand5(w & 31));
        }
    }
}

// The first `count` pixel words, each still holding the 4 bytes (first byte, R, G, B) of the
// tag's data, turned into pixels where they lie: loops over words in place, which the
// compiler vectorises (with byte shuffles where the processor has them).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define RW_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define RW_VECTOR_CLONES
#endif

inline uint32_t LoadWord(const uint32_t* word)
{
    uint32_t v;
    std::memcpy(&v, word, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

// Bytes (unused, R, G, B) as opaque 0xFFRRGGBB.
RW_VECTOR_CLONES void WordsToOpaqueRgb(uint32_t* words, size_t count)
{
    for (size_t i = 0; i < count; ++i) words[i] = __builtin_bswap32(LoadWord(words + i)) | 0xFF000000u;
}

// floor(2^32 / a) + 1 for every alpha: (n * kReciprocal[a]) >> 32 is n / a, rounded down,
// for every n below 2^16 (the error n / 2^32 never reaches the distance of n / a from the
// next whole number, which is at least 1 / a).
constexpr std::array<uint64_t, 256> kReciprocal = [] {
    std::array<uint64_t, 256> r{};
    for (uint64_t a = 1; a < 256; ++a) r[a] = (uint64_t(1) << 32) / a + 1;
    return r;
}();

// c * 255 / a (a > 0), at most 255.
inline uint8_t Unpremultiply(uint8_t c, uint8_t a)
{
    return uint8_t(std::min<uint64_t>(255, (uint64_t(c) * 255u * kReciprocal[a]) >> 32));
}
// Rounded up, so that a colour restored by Unpremultiply premultiplies back to exactly the
// stored value: a picture read, written and read again stays the same.
uint8_t Premultiply(uint8_t c, uint8_t a) { return uint8_t((unsigned(c) * a + 254u) / 255u); }

// A JPEG pixel with its alpha: colours the JPEG holds premultiplied (all below the alpha,
// or all within 1 of it) are restored. Opaque and fully transparent pixels keep their
// colours as they are, which is what restoring gives for them.
inline uint32_t WithAlpha(uint32_t rgb, uint8_t a)
{
    if (a == 255) return rgb | 0xFF000000u;
    if (a == 0) return rgb & 0x00FFFFFFu;
    uint8_t c[3] = {RedOf(rgb), GreenOf(rgb), BlueOf(rgb)};
    const bool below = c[0] < a && c[1] < a && c[2] < a;
    auto near = [a](uint8_t v) { return (v > a ? v - a : a - v) <= 1; };
    if (below || (near(c[0]) && near(c[1]) && near(c[2]))) {
        for (uint8_t& v : c) v = Unpremultiply(v, a);
    }
    return PackArgb(a, c[0], c[1], c[2]);
}

// What a run of 32-bit words with alpha held.
struct ArgbWordsSeen {
    bool premultiplied = true;   // no colour byte above its alpha
    bool partial = false;        // some pixel partly transparent
};

// Bytes (A, R, G, B) as 0xAARRGGBB, noting on the way what ReadWordBody needs to know.
RW_VECTOR_CLONES ArgbWordsSeen WordsToArgb(uint32_t* words, size_t count)
{
    uint32_t above = 0, partial = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = __builtin_bswap32(LoadWord(words + i));
        const uint32_t a = v >> 24;
        above |= uint32_t((v >> 16 & 0xFF) > a) | uint32_t((v >> 8 & 0xFF) > a) | uint32_t((v & 0xFF) > a);
        partial |= uint32_t(a - 1 < 254);
        words[i] = v;
    }
    return {above == 0, partial != 0};
}

// The colour (0x00RRGGBB) that premultiplied r, g, b come from at alpha a (0 < a < 255):
// each c * 255 / a, rounded down, at most 255, as Unpremultiply gives it, here in a form
// the compiler vectorises: a division in single precision is exact for it, as c * 255 is a
// whole number below 2^24 and a quotient below 512 that is not whole lies at least 1/255
// from the next whole number, far beyond the rounding error.
inline uint32_t RestoredColour(int32_t r, int32_t g, int32_t b, int32_t a)
{
    const float divisor = float(a + int32_t(a == 0));
    const int32_t rr = std::min(255, int32_t(float(r * 255) / divisor));
    const int32_t gg = std::min(255, int32_t(float(g * 255) / divisor));
    const int32_t bb = std::min(255, int32_t(float(b * 255) / divisor));
    return uint32_t(rr << 16 | gg << 8 | bb);
}

// All ones for a partly transparent alpha, else 0.
inline uint32_t PartialMask(uint32_t a) { return 0u - uint32_t(a - 1 < 254); }

// Whether some pixel of the group is partly transparent.
inline bool AnyPartialAlpha(const uint32_t* pixels, size_t n)
{
    uint32_t partial = 0;
    for (size_t i = 0; i < n; ++i) partial |= PartialMask(pixels[i] >> 24);
    return partial != 0;
}

// Restores the colours of the block's partly transparent pixels, which premultiplied data
// holds scaled by their alpha; opaque and fully transparent pixels are left as they are.
// A group of pixels at a time: groups without partly transparent pixels are passed over.
RW_VECTOR_CLONES void UnpremultiplyPartialPixels(uint32_t* pixels, size_t n)
{
    constexpr size_t kGroup = 64;
    for (size_t from = 0; from < n; from += kGroup) {
        uint32_t* group = pixels + from;
        const size_t count = std::min(n - from, kGroup);
        if (!AnyPartialAlpha(group, count)) continue;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t c = group[i];
            const uint32_t a = c >> 24;
            const uint32_t restore = PartialMask(a);
            const uint32_t colour = RestoredColour(int32_t(c >> 16 & 0xFF), int32_t(c >> 8 & 0xFF), int32_t(c & 0xFF), int32_t(a));
            group[i] = (c & ~(restore & 0x00FFFFFFu)) | (colour & restore);
        }
    }
}

// 32-bit rows: inflated straight into the pixel words (four bytes each, no padding, no
// table) a block at a time, each block turned into pixels where it lies while it is still
// in the cache, so the picture needs no second buffer of its size and no second pass. Data
// with alpha is premultiplied only when every pixel is: its colours are restored at the
// end, in the blocks that hold partly transparent pixels.
DecodeStatus ReadWordBody(const LosslessHeader& h, const LosslessPlan& plan, bool withAlpha, PictureRaster& out)
{
    constexpr size_t kBlockBytes = 256 * 1024;
    const std::span<uint8_t> target = PixelBytes(out).first(size_t(std::min<uint64_t>(plan.total, out.pixels.size() * 4)));
    uint32_t* words = out.pixels.data();
    // Judged by the bytes that arrive: the check value changes nothing (see Inflater).
    Inflater inflater(h.zlibData, Inflater::Check::Skip);
    bool premultiplied = true;
    std::vector<std::pair<size_t, size_t>> partialBlocks;   // first word and count
    size_t produced = 0;
    while (produced < target.size()) {
        const size_t wanted = std::min(kBlockBytes, target.size() - produced);
        const size_t got = inflater.Read(target.subspan(produced, wanted));
        uint32_t* block = words + produced / 4;   // blocks start on whole words
        produced += got;
        const size_t count = size_t(words + produced / 4 - block);
        if (!withAlpha) {
            WordsToOpaqueRgb(block, count);
        } else {
            const ArgbWordsSeen seen = WordsToArgb(block, count);
            premultiplied = premultiplied && seen.premultiplied;
            if (seen.partial) partialBlocks.emplace_back(size_t(block - words), count);
        }
        if (got < wanted) break;
    }
    if (produced == 0) {
        out.clear();
        return DecodeStatus::Empty;
    }
    // Pixels the stream did not reach stay transparent black, also a word it only began.
    const size_t whole = produced / 4;
    if (whole < out.pixels.size()) std::fill(out.pixels.begin() + std::ptrdiff_t(whole), out.pixels.end(), 0u);
    if (withAlpha && premultiplied) {
        for (const auto& [first, count] : partialBlocks) UnpremultiplyPartialPixels(words + first, count);
    }
    const bool inflated = inflater.Ended() || produced >= target.size();
    return inflated && produced >= plan.total ? DecodeStatus::Complete : DecodeStatus::Partial;
}

// Colour-mapped and 15-bit rows, inflated in place (see PixelBytes); the colour table of a
// colour-mapped picture comes first in the stream.
DecodeStatus ReadRowBody(const LosslessHeader& h, const LosslessPlan& plan, bool withAlpha, PictureRaster& out)
{
    // Judged by the bytes that arrive: the check value changes nothing (see Inflater).
    Inflater inflater(h.zlibData, Inflater::Check::Skip);
    std::array<uint8_t, 256 * 4> table{};
    const size_t tableRead = inflater.Read(std::span(table).first(size_t(plan.tableBytes)));
    const std::span<uint8_t> bytes = PixelBytes(out);
    const size_t rowsRead = tableRead < plan.tableBytes ? 0 : inflater.Read(bytes.first(size_t(plan.stride * h.height)));
    if (tableRead + rowsRead == 0) {
        out.clear();
        return DecodeStatus::Empty;
    }
    bool complete = tableRead + rowsRead >= plan.total;
    if (h.format == uint8_t(LosslessFormat::ColourMapped)) {
        ReadPalette(std::span(table).first(tableRead), h.tableSize, withAlpha, out);
        complete = ExpandIndexRows(rowsRead, plan.stride, out) && complete;
    } else {
        ExpandRgb15Rows(rowsRead, plan.stride, out);
    }
    return complete ? DecodeStatus::Complete : DecodeStatus::Partial;
}

DecodeStatus ReadLosslessBody(ByteSpan body, bool withAlpha, SourceLayout layout, PictureRaster& out)
{
    out.clear();
    const LosslessHeader h = ReadLosslessHeader(body);
    if (!IsLosslessFormat(h.format, withAlpha)) return DecodeStatus::Empty;
    const LosslessPlan plan = PlanLossless(h, withAlpha);
    // A size the compressed data could never fill is refused before anything is allocated.
    if (plan.stride * h.height > (uint64_t(h.zlibData.size()) + 64) * kMaxDeflateRatio) return DecodeStatus::Empty;
    const RasterFormat format = h.format == uint8_t(LosslessFormat::ColourMapped) ? RasterFormat::Indexed8
                                : h.format == uint8_t(LosslessFormat::Rgb15)    ? RasterFormat::Rgb555
                                : withAlpha                                      ? RasterFormat::Argb32
                                                                                 : RasterFormat::Rgb32;
    if (!AllocateRaster(out, h.width, h.height, format, layout)) return DecodeStatus::Empty;
    if (h.format == uint8_t(LosslessFormat::Rgb24)) return ReadWordBody(h, plan, withAlpha, out);
    return ReadRowBody(h, plan, withAlpha, out);
}

// --- Writing ----------------------------------------------------------------------------

class BodyWriter {
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16(uint16_t v) { U8(uint8_t(v)); U8(uint8_t(v >> 8)); }
    void U32(uint32_t v) { U16(uint16_t(v)); U16(uint16_t(v >> 16)); }
    void Bytes(ByteSpan b) { m_bytes.insert(m_bytes.end(), b.begin(), b.end()); }
    ByteVector Take() { return std::move(m_bytes); }

private:
    ByteVector m_bytes;
};

bool HasPixels(const PictureRaster& p)
{
    return p.width > 0 && p.height > 0 && p.pixels.size() == size_t(p.width) * size_t(p.height);
}

bool FitsLossless(const PictureRaster& p) { return HasPixels(p) && p.width <= 0xFFFF && p.height <= 0xFFFF; }

bool HasPaletteData(const PictureRaster& p)
{
    return p.format == RasterFormat::Indexed8 && !p.palette.empty() && p.palette.size() <= 256 &&
           p.indices.size() == p.pixels.size();
}

void AppendIndexRows(const PictureRaster& p, ByteVector& data)
{
    const size_t stride = size_t(Align4(uint64_t(p.width)));
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = p.indices.data() + size_t(y) * size_t(p.width);
        data.insert(data.end(), row, row + p.width);
        data.resize(data.size() + (stride - size_t(p.width)), 0);
    }
}

void AppendRgb15Rows(const PictureRaster& p, ByteVector& data)
{
    const size_t stride = size_t(Align4(uint64_t(p.width) * 2));
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.at(x, y);
            const unsigned w = unsigned(RedOf(c) >> 3) << 10 | unsigned(GreenOf(c) >> 3) << 5 | unsigned(BlueOf(c) >> 3);
            data.push_back(uint8_t(w >> 8));
            data.push_back(uint8_t(w));
        }
        data.resize(data.size() + (stride - size_t(p.width) * 2), 0);
    }
}

template <typename MakeWord>
void AppendWordPixels(const PictureRaster& p, ByteVector& data, MakeWord make)
{
    for (const uint32_t c : p.pixels) {
        const std::array<uint8_t, 4> w = make(c);
        data.insert(data.end(), w.begin(), w.end());
    }
}

std::optional<ByteVector> WriteLosslessBody(uint16_t id, const PictureRaster& p, bool withAlpha)
{
    if (!FitsLossless(p)) return std::nullopt;
    LosslessFormat format = LosslessFormat::Rgb24;
    if (HasPaletteData(p)) {
        format = LosslessFormat::ColourMapped;
    } else if (!withAlpha && p.format == RasterFormat::Rgb555) {
        format = LosslessFormat::Rgb15;
    }
    ByteVector data;
    switch (format) {
    case LosslessFormat::ColourMapped:
        for (const uint32_t c : p.palette) {
            data.insert(data.end(), {RedOf(c), GreenOf(c), BlueOf(c)});
            if (withAlpha) data.push_back(AlphaOf(c));
        }
        AppendIndexRows(p, data);
        break;
    case LosslessFormat::Rgb15:
        AppendRgb15Rows(p, data);
        break;
    case LosslessFormat::Rgb24:
        if (withAlpha) {
            AppendWordPixels(p, data, [](uint32_t c) {
                const uint8_t a = AlphaOf(c);
                return std::array<uint8_t, 4>{a, Premultiply(RedOf(c), a), Premultiply(GreenOf(c), a), Premultiply(BlueOf(c), a)};
            });
        } else {
            AppendWordPixels(p, data, [](uint32_t c) { return std::array<uint8_t, 4>{255, RedOf(c), GreenOf(c), BlueOf(c)}; });
        }
        break;
    }
    const ByteVector packed = DeflateBytes(data);
    if (packed.empty()) return std::nullopt;
    BodyWriter w;
    w.U16(id);
    w.U8(uint8_t(format));
    w.U16(uint16_t(p.width));
    w.U16(uint16_t(p.height));
    if (format == LosslessFormat::ColourMapped) w.U8(uint8_t(p.palette.size() - 1));
    w.Bytes(packed);
    return w.Take();
}

std::vector<uint32_t> PremultipliedPixels(const PictureRaster& p)
{
    std::vector<uint32_t> out(p.pixels.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const uint32_t c = p.pixels[i];
        const uint8_t a = AlphaOf(c);
        out[i] = PackArgb(a, Premultiply(RedOf(c), a), Premultiply(GreenOf(c), a), Premultiply(BlueOf(c), a));
    }
    return out;
}

}  // namespace

// --- Public reading -----------------------------------------------------------------------

ByteVector RemoveJpegErrorHeader(ByteSpan data) { return Joined(ChunksWithoutErrorHeaders(data)); }

ByteVector MergeJpegTables(ByteSpan tables, ByteSpan image) { return Joined(TablesThenImage(tables, image)); }

DecodeStatus ReadEmbeddedImage(ByteSpan data, PictureRaster& out, SourceLayout layout)
{
    if (HasPngSignature(data)) return DecodePng(data, out);
    if (HasGifSignature(data)) return DecodeGif(data, out, layout);
    return DecodeJpegChunks(ChunksWithoutErrorHeaders(data), out);
}

uint32_t ApplyAlphaToPixel(uint32_t rgb, uint8_t a) { return WithAlpha(rgb, a); }

namespace {

// WithAlpha over a group of pixels, with nothing the compiler cannot vectorise: no table
// and no branch.
inline void WithAlphaGroup(uint32_t* pixels, const uint8_t* alpha, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const uint32_t rgb = pixels[i];
        const int32_t a = alpha[i];
        const int32_t r = int32_t(rgb >> 16 & 0xFF), g = int32_t(rgb >> 8 & 0xFF), b = int32_t(rgb & 0xFF);
        const int32_t hi = std::max(std::max(r, g), b), lo = std::min(std::min(r, g), b);
        // All colours below the alpha, or all within 1 of it; only for partly transparent pixels.
        const bool premultiplied = (hi < a) | ((hi <= a + 1) & (lo >= a - 1));
        const uint32_t restore = PartialMask(uint32_t(a)) & (0u - uint32_t(premultiplied));
        const uint32_t colour = (RestoredColour(r, g, b, a) & restore) | (rgb & 0x00FFFFFFu & ~restore);
        pixels[i] = uint32_t(a) << 24 | colour;
    }
}

// Alpha into every pixel of a group, which is all opaque and fully transparent pixels need
// (their colour bytes stay); true when some pixel of the group is partly transparent.
inline bool PutAlpha(uint32_t* pixels, const uint8_t* alpha, size_t n)
{
    unsigned partial = 0;
    for (size_t i = 0; i < n; ++i) partial |= unsigned(uint8_t(alpha[i] - 1) < 254);
    if (partial != 0) return true;
    for (size_t i = 0; i < n; ++i) pixels[i] = (pixels[i] & 0x00FFFFFFu) | uint32_t(alpha[i]) << 24;
    return false;
}

// WithAlpha over a block, a group of pixels at a time: groups without partly transparent
// pixels only take the alpha.
RW_VECTOR_CLONES void ApplyAlphaBlock(uint32_t* pixels, const uint8_t* alpha, size_t n)
{
    constexpr size_t kGroup = 64;
    for (size_t from = 0; from < n; from += kGroup) {
        const size_t count = std::min(n - from, kGroup);
        if (PutAlpha(pixels + from, alpha + from, count)) WithAlphaGroup(pixels + from, alpha + from, count);
    }
}

}  // namespace

DecodeStatus ApplyAlphaPlane(ByteSpan zlibPlane, PictureRaster& raster)
{
    if (raster.empty()) return DecodeStatus::Empty;
    raster.format = RasterFormat::Argb32;
    raster.palette.clear();
    raster.indices.clear();
    // The plane is inflated a block at a time and applied as it comes.
    // Judged by the bytes that arrive: the check value changes nothing (see Inflater).
    Inflater inflater(zlibPlane, Inflater::Check::Skip);
    std::array<uint8_t, 16 * 1024> alpha;
    uint32_t* pixels = raster.pixels.data();
    const size_t count = raster.pixels.size();
    size_t done = 0;
    while (done < count) {
        const size_t n = inflater.Read(std::span(alpha).first(std::min(alpha.size(), count - done)));
        ApplyAlphaBlock(pixels + done, alpha.data(), n);
        done += n;
        if (n < alpha.size()) break;
    }
    return done == count ? DecodeStatus::Complete : DecodeStatus::Partial;
}

DecodeStatus ReadDefineBits(ByteSpan body, ByteSpan jpegTables, PictureRaster& out)
{
    return DecodeJpegChunks(TablesThenImage(jpegTables, AfterId(body)), out);
}

DecodeStatus ReadDefineBitsJpeg2(ByteSpan body, PictureRaster& out, SourceLayout layout)
{
    return ReadEmbeddedImage(AfterId(body), out, layout);
}

namespace {

// A JPEG3 or JPEG4 body: id, image length, (JPEG4) deblocking value, image, zlib alpha plane.
DecodeStatus ReadJpegWithAlpha(ByteSpan body, bool deblocking, PictureRaster& out, SourceLayout layout)
{
    BodyReader r(body);
    r.U16();
    const uint32_t jpegLength = r.U32();
    if (deblocking) r.U16();
    const ByteSpan image = r.Take(jpegLength);
    const bool cut = r.Short();
    const DecodeStatus status = ReadEmbeddedImage(image, out, layout);
    if (status == DecodeStatus::Empty) return status;
    const DecodeStatus alpha = ApplyAlphaPlane(r.Rest(), out);
    return Worse(Worse(status, alpha), cut ? DecodeStatus::Partial : DecodeStatus::Complete);
}

}  // namespace

DecodeStatus ReadDefineBitsJpeg3(ByteSpan body, PictureRaster& out, SourceLayout layout)
{
    return ReadJpegWithAlpha(body, false, out, layout);
}

DecodeStatus ReadDefineBitsJpeg4(ByteSpan body, PictureRaster& out, SourceLayout layout)
{
    return ReadJpegWithAlpha(body, true, out, layout);
}

uint16_t DeblockingOfJpeg4(ByteSpan body)
{
    BodyReader r(body);
    r.U16();
    r.U32();
    const uint16_t deblocking = r.U16();
    return r.Short() ? 0 : deblocking;
}

DecodeStatus ReadDefineBitsLossless(ByteSpan body, PictureRaster& out, SourceLayout layout)
{
    return ReadLosslessBody(body, false, layout, out);
}

DecodeStatus ReadDefineBitsLossless2(ByteSpan body, PictureRaster& out, SourceLayout layout)
{
    return ReadLosslessBody(body, true, layout, out);
}

DecodeStatus ReadPictureBody(PictureTagKind kind, ByteSpan body, ByteSpan jpegTables, PictureRaster& out, SourceLayout layout)
{
    switch (kind) {
    case PictureTagKind::Bits: return ReadDefineBits(body, jpegTables, out);
    case PictureTagKind::BitsJpeg2: return ReadDefineBitsJpeg2(body, out, layout);
    case PictureTagKind::BitsJpeg3: return ReadDefineBitsJpeg3(body, out, layout);
    case PictureTagKind::BitsJpeg4: return ReadDefineBitsJpeg4(body, out, layout);
    case PictureTagKind::BitsLossless: return ReadDefineBitsLossless(body, out, layout);
    case PictureTagKind::BitsLossless2: return ReadDefineBitsLossless2(body, out, layout);
    }
    out.clear();
    return DecodeStatus::Empty;
}

// --- Public writing -----------------------------------------------------------------------

std::optional<ByteVector> WriteDefineBitsJpeg2(uint16_t id, const PictureRaster& picture, int quality)
{
    if (!HasPixels(picture)) return std::nullopt;
    ByteVector body = {uint8_t(id), uint8_t(id >> 8)};
    if (!EncodeJpeg(picture.pixels.data(), picture.width, picture.height, quality, body)) return std::nullopt;
    return body;
}

namespace {

// A JPEG3 body, or with a deblocking value a JPEG4 one.
std::optional<ByteVector> WriteJpegWithAlpha(uint16_t id, const PictureRaster& picture, int quality,
                                             std::optional<uint16_t> deblocking)
{
    if (!HasPixels(picture)) return std::nullopt;
    ByteVector jpeg;
    if (!EncodeJpeg(PremultipliedPixels(picture).data(), picture.width, picture.height, quality, jpeg)) return std::nullopt;
    ByteVector alpha(picture.pixels.size());
    std::transform(picture.pixels.begin(), picture.pixels.end(), alpha.begin(), AlphaOf);
    const ByteVector packed = DeflateBytes(alpha);
    if (packed.empty() || jpeg.size() > UINT32_MAX) return std::nullopt;
    BodyWriter w;
    w.U16(id);
    w.U32(uint32_t(jpeg.size()));
    if (deblocking) w.U16(*deblocking);
    w.Bytes(jpeg);
    w.Bytes(packed);
    return w.Take();
}

}  // namespace

std::optional<ByteVector> WriteDefineBitsJpeg3(uint16_t id, const PictureRaster& picture, int quality)
{
    return WriteJpegWithAlpha(id, picture, quality, std::nullopt);
}

std::optional<ByteVector> WriteDefineBitsJpeg4(uint16_t id, const PictureRaster& picture, int quality, uint16_t deblocking)
{
    return WriteJpegWithAlpha(id, picture, quality, deblocking);
}

std::optional<ByteVector> WriteDefineBitsLossless(uint16_t id, const PictureRaster& picture)
{
    return WriteLosslessBody(id, picture, false);
}

std::optional<ByteVector> WriteDefineBitsLossless2(uint16_t id, const PictureRaster& picture)
{
    return WriteLosslessBody(id, picture, true);
}

PictureTagKind WriteKindFor(int sourceKind, bool hasAlpha)
{
    if (sourceKind == 1) return hasAlpha ? PictureTagKind::BitsJpeg3 : PictureTagKind::BitsJpeg2;
    return hasAlpha ? PictureTagKind::BitsLossless2 : PictureTagKind::BitsLossless;
}

std::optional<ByteVector> WritePictureBody(PictureTagKind kind, uint16_t id, const PictureRaster& picture, int quality,
                                           uint16_t deblocking)
{
    switch (kind) {
    case PictureTagKind::Bits:
    case PictureTagKind::BitsJpeg2: return WriteDefineBitsJpeg2(id, picture, quality);
    case PictureTagKind::BitsJpeg3: return WriteDefineBitsJpeg3(id, picture, quality);
    case PictureTagKind::BitsJpeg4: return WriteDefineBitsJpeg4(id, picture, quality, deblocking);
    case PictureTagKind::BitsLossless: return WriteDefineBitsLossless(id, picture);
    case PictureTagKind::BitsLossless2: return WriteDefineBitsLossless2(id, picture);
    }
    return std::nullopt;
}

}  // namespace rwmedia
