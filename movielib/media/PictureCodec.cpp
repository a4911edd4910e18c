#include "PictureCodec.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "PictureFormats.h"

namespace rwmedia {

bool AllocateRaster(PictureRaster& raster, uint64_t width, uint64_t height, RasterFormat format)
{
    raster.clear();
    if (width == 0 || height == 0 || width > kMaxPicturePixels || height > kMaxPicturePixels ||
        width * height > kMaxPicturePixels) {
        return false;
    }
    raster.width = int(width);
    raster.height = int(height);
    raster.format = format;
    raster.pixels.assign(size_t(width * height), 0);
    if (format == RasterFormat::Indexed8) raster.indices.assign(size_t(width * height), 0);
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

// Index rows of a colour-mapped picture; false when an index lies past the palette.
bool ReadIndexRows(ByteSpan rows, uint64_t stride, PictureRaster& out)
{
    bool inPalette = true;
    for (int y = 0; y < out.height; ++y) {
        const uint64_t start = uint64_t(y) * stride;
        if (start >= rows.size()) break;
        const size_t n = size_t(std::min<uint64_t>(uint64_t(out.width), rows.size() - start));
        for (size_t x = 0; x < n; ++x) {
            const uint8_t index = rows[size_t(start) + x];
            const size_t at = size_t(y) * size_t(out.width) + x;
            out.indices[at] = index;
            if (index < out.palette.size()) {
                out.pixels[at] = out.palette[index];
            } else {
                inPalette = false;   // such pixels stay transparent black
            }
        }
    }
    return inPalette;
}

uint8_t Expand5(unsigned v) { return uint8_t(v << 3 | v >> 2); }

void ReadRgb15Rows(ByteSpan rows, uint64_t stride, PictureRaster& out)
{
    for (int y = 0; y < out.height; ++y) {
        const uint64_t start = uint64_t(y) * stride;
        for (int x = 0; x < out.width && start + uint64_t(x) * 2 + 2 <= rows.size(); ++x) {
            const uint8_t* p = rows.data() + start + size_t(x) * 2;
            const unsigned w = unsigned(p[0]) << 8 | p[1];
            out.pixels[size_t(y) * size_t(out.width) + size_t(x)] =
                PackArgb(255, Expand5(w >> 10 & 31), Expand5(w >> 5 & 31), Expand5(w & 31));
        }
    }
}

// Every whole 4-byte word of `data` as a pixel: (first byte, R, G, B).
template <typename MakePixel>
void ReadWordPixels(ByteSpan data, PictureRaster& out, MakePixel make)
{
    const size_t count = std::min(out.pixels.size(), data.size() / 4);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = data.data() + i * 4;
        out.pixels[i] = make(p[0], p[1], p[2], p[3]);
    }
}

bool IsPremultipliedArgb(ByteSpan data)
{
    for (size_t i = 0; i + 4 <= data.size(); i += 4) {
        const uint8_t a = data[i];
        if (data[i + 1] > a || data[i + 2] > a || data[i + 3] > a) return false;
    }
    return true;
}

uint8_t Unpremultiply(uint8_t c, uint8_t a) { return uint8_t(std::min(255u, unsigned(c) * 255u / a)); }
// Rounded up, so that a colour restored by Unpremultiply premultiplies back to exactly the
// stored value: a picture read, written and read again stays the same.
uint8_t Premultiply(uint8_t c, uint8_t a) { return uint8_t((unsigned(c) * a + 254u) / 255u); }

// 32-bit rows: inflated straight into the pixel words (four bytes each, no padding, no
// table), which are then turned into pixels where they lie, so the picture needs no second
// buffer of its size.
DecodeStatus ReadWordBody(const LosslessHeader& h, const LosslessPlan& plan, bool withAlpha, PictureRaster& out)
{
    const std::span<uint8_t> bytes(reinterpret_cast<uint8_t*>(out.pixels.data()), out.pixels.size() * 4);
    size_t produced = 0;
    const bool inflated = InflateInto(h.zlibData, bytes.first(size_t(std::min<uint64_t>(plan.total, bytes.size()))), produced);
    if (produced == 0) {
        out.clear();
        return DecodeStatus::Empty;
    }
    // Pixels the stream did not reach stay transparent black, also a word it only began.
    const size_t whole = produced / 4;
    if (whole < out.pixels.size()) std::fill(out.pixels.begin() + std::ptrdiff_t(whole), out.pixels.end(), 0u);
    const ByteSpan rows = bytes.first(whole * 4);
    if (!withAlpha) {
        ReadWordPixels(rows, out, [](uint8_t, uint8_t r, uint8_t g, uint8_t b) { return PackArgb(255, r, g, b); });
    } else if (IsPremultipliedArgb(rows)) {
        ReadWordPixels(rows, out, [](uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
            return a == 0 ? PackArgb(a, r, g, b) : PackArgb(a, Unpremultiply(r, a), Unpremultiply(g, a), Unpremultiply(b, a));
        });
    } else {
        ReadWordPixels(rows, out, [](uint8_t a, uint8_t r, uint8_t g, uint8_t b) { return PackArgb(a, r, g, b); });
    }
    return inflated && produced >= plan.total ? DecodeStatus::Complete : DecodeStatus::Partial;
}

DecodeStatus ReadLosslessBody(ByteSpan body, bool withAlpha, PictureRaster& out)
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
    if (!AllocateRaster(out, h.width, h.height, format)) return DecodeStatus::Empty;
    if (h.format == uint8_t(LosslessFormat::Rgb24)) return ReadWordBody(h, plan, withAlpha, out);

    ByteVector data;
    const bool inflated = InflateBounded(h.zlibData, size_t(plan.total), data);
    if (data.empty()) {
        out.clear();
        return DecodeStatus::Empty;
    }
    bool complete = inflated && data.size() >= plan.total;
    const ByteSpan all(data);
    const ByteSpan rows = all.subspan(size_t(std::min<uint64_t>(plan.tableBytes, all.size())));
    switch (LosslessFormat(h.format)) {
    case LosslessFormat::ColourMapped:
        ReadPalette(all.first(size_t(std::min<uint64_t>(plan.tableBytes, all.size()))), h.tableSize, withAlpha, out);
        complete = ReadIndexRows(rows, plan.stride, out) && complete;
        break;
    case LosslessFormat::Rgb15:
        ReadRgb15Rows(rows, plan.stride, out);
        break;
    case LosslessFormat::Rgb24:
        break;   // ReadWordBody
    }
    return complete ? DecodeStatus::Complete : DecodeStatus::Partial;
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

ByteVector RemoveJpegErrorHeader(ByteSpan data)
{
    static const uint8_t kPair[4] = {0xFF, 0xD9, 0xFF, 0xD8};
    ByteVector out;
    out.reserve(data.size());
    const uint8_t* p = data.data();
    const uint8_t* const end = p + data.size();
    const uint8_t* copied = p;
    while (p < end) {
        p = static_cast<const uint8_t*>(std::memchr(p, 0xFF, size_t(end - p)));
        if (p == nullptr) break;
        if (end - p >= 4 && std::memcmp(p, kPair, 4) == 0) {
            out.insert(out.end(), copied, p);
            p += 4;
            copied = p;
        } else {
            ++p;
        }
    }
    out.insert(out.end(), copied, end);
    return out;
}

ByteVector MergeJpegTables(ByteSpan tables, ByteSpan image)
{
    if (tables.empty()) return ByteVector(image.begin(), image.end());
    ByteVector out;
    const ByteSpan head = tables.first(tables.size() - std::min<size_t>(2, tables.size()));
    const ByteSpan tail = image.subspan(std::min<size_t>(2, image.size()));
    out.reserve(head.size() + tail.size());
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

DecodeStatus ReadEmbeddedImage(ByteSpan data, PictureRaster& out)
{
    if (HasPngSignature(data)) return DecodePng(data, out);
    if (HasGifSignature(data)) return DecodeGif(data, out);
    return DecodeJpeg(RemoveJpegErrorHeader(data), out);
}

uint32_t ApplyAlphaToPixel(uint32_t rgb, uint8_t a)
{
    uint8_t c[3] = {RedOf(rgb), GreenOf(rgb), BlueOf(rgb)};
    if (a != 0) {
        const bool below = c[0] < a && c[1] < a && c[2] < a;
        auto near = [a](uint8_t v) { return (v > a ? v - a : a - v) <= 1; };
        if (below || (near(c[0]) && near(c[1]) && near(c[2]))) {
            for (uint8_t& v : c) v = Unpremultiply(v, a);
        }
    }
    return PackArgb(a, c[0], c[1], c[2]);
}

DecodeStatus ApplyAlphaPlane(ByteSpan zlibPlane, PictureRaster& raster)
{
    if (raster.empty()) return DecodeStatus::Empty;
    ByteVector alpha;
    const bool inflated = InflateBounded(zlibPlane, raster.pixels.size(), alpha);
    raster.format = RasterFormat::Argb32;
    raster.palette.clear();
    raster.indices.clear();
    for (size_t i = 0; i < alpha.size(); ++i) raster.pixels[i] = ApplyAlphaToPixel(raster.pixels[i], alpha[i]);
    return inflated && alpha.size() == raster.pixels.size() ? DecodeStatus::Complete : DecodeStatus::Partial;
}

DecodeStatus ReadDefineBits(ByteSpan body, ByteSpan jpegTables, PictureRaster& out)
{
    return DecodeJpeg(MergeJpegTables(jpegTables, AfterId(body)), out);
}

DecodeStatus ReadDefineBitsJpeg2(ByteSpan body, PictureRaster& out) { return ReadEmbeddedImage(AfterId(body), out); }

DecodeStatus ReadDefineBitsJpeg3(ByteSpan body, PictureRaster& out)
{
    BodyReader r(body);
    r.U16();
    const uint32_t jpegLength = r.U32();
    const ByteSpan image = r.Take(jpegLength);
    const bool cut = r.Short();
    const DecodeStatus status = ReadEmbeddedImage(image, out);
    if (status == DecodeStatus::Empty) return status;
    const DecodeStatus alpha = ApplyAlphaPlane(r.Rest(), out);
    return Worse(Worse(status, alpha), cut ? DecodeStatus::Partial : DecodeStatus::Complete);
}

DecodeStatus ReadDefineBitsLossless(ByteSpan body, PictureRaster& out) { return ReadLosslessBody(body, false, out); }
DecodeStatus ReadDefineBitsLossless2(ByteSpan body, PictureRaster& out) { return ReadLosslessBody(body, true, out); }

DecodeStatus ReadPictureBody(PictureTagKind kind, ByteSpan body, ByteSpan jpegTables, PictureRaster& out)
{
    switch (kind) {
    case PictureTagKind::Bits: return ReadDefineBits(body, jpegTables, out);
    case PictureTagKind::BitsJpeg2: return ReadDefineBitsJpeg2(body, out);
    case PictureTagKind::BitsJpeg3: return ReadDefineBitsJpeg3(body, out);
    case PictureTagKind::BitsLossless: return ReadDefineBitsLossless(body, out);
    case PictureTagKind::BitsLossless2: return ReadDefineBitsLossless2(body, out);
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

std::optional<ByteVector> WriteDefineBitsJpeg3(uint16_t id, const PictureRaster& picture, int quality)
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
    w.Bytes(jpeg);
    w.Bytes(packed);
    return w.Take();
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

std::optional<ByteVector> WritePictureBody(PictureTagKind kind, uint16_t id, const PictureRaster& picture, int quality)
{
    switch (kind) {
    case PictureTagKind::Bits:
    case PictureTagKind::BitsJpeg2: return WriteDefineBitsJpeg2(id, picture, quality);
    case PictureTagKind::BitsJpeg3: return WriteDefineBitsJpeg3(id, picture, quality);
    case PictureTagKind::BitsLossless: return WriteDefineBitsLossless(id, picture);
    case PictureTagKind::BitsLossless2: return WriteDefineBitsLossless2(id, picture);
    }
    return std::nullopt;
}

}  // namespace rwmedia
