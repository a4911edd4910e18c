// Small pictures and bodies for the picture codec tests.
#pragma once

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "PictureCodec.h"
#include "PictureFormats.h"

namespace picfix {

using rwmedia::ByteVector;
using rwmedia::PictureRaster;
using rwmedia::RasterFormat;

inline ByteVector Zlib(std::span<const uint8_t> data)
{
    uLongf size = compressBound(uLong(data.size()));
    ByteVector out(size);
    compress(out.data(), &size, data.data(), uLong(data.size()));
    out.resize(size);
    return out;
}

inline void Le16(ByteVector& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
inline void Le32(ByteVector& b, uint32_t v) { Le16(b, uint16_t(v)); Le16(b, uint16_t(v >> 16)); }
inline void Append(ByteVector& b, std::span<const uint8_t> more) { b.insert(b.end(), more.begin(), more.end()); }

inline ByteVector IdOnly(uint16_t id = 7) { ByteVector b; Le16(b, id); return b; }

// A DefineBitsLossless(2) body from raw (uncompressed) table and pixel bytes.
inline ByteVector LosslessBody(uint8_t format, uint16_t w, uint16_t h, int tableEntries, const ByteVector& raw)
{
    ByteVector b = IdOnly();
    b.push_back(format);
    Le16(b, w);
    Le16(b, h);
    if (format == 3) b.push_back(uint8_t(tableEntries - 1));
    Append(b, Zlib(raw));
    return b;
}

// A JPEG3 body around any embedded image data.
inline ByteVector Jpeg3Body(const ByteVector& image, const ByteVector& zlibAlpha)
{
    ByteVector b = IdOnly();
    Le32(b, uint32_t(image.size()));
    Append(b, image);
    Append(b, zlibAlpha);
    return b;
}

inline ByteVector WithId(const ByteVector& data)
{
    ByteVector b = IdOnly();
    Append(b, data);
    return b;
}

inline PictureRaster MakeRaster(int w, int h, RasterFormat format, uint32_t (*colour)(int x, int y))
{
    PictureRaster r;
    rwmedia::AllocateRaster(r, uint64_t(w), uint64_t(h), format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) r.pixels[size_t(y) * size_t(w) + size_t(x)] = colour(x, y);
    return r;
}

// A smooth opaque picture that JPEG keeps close.
inline PictureRaster Gradient(int w, int h)
{
    return MakeRaster(w, h, RasterFormat::Rgb32, [](int x, int y) {
        return rwmedia::PackArgb(255, uint32_t(x * 4 % 256), uint32_t(y * 4 % 256), 128);
    });
}

// A busy opaque picture: its JPEG has more scan data than header.
inline PictureRaster Noise(int w, int h)
{
    return MakeRaster(w, h, RasterFormat::Rgb32, [](int x, int y) -> uint32_t {
        const uint32_t v = uint32_t(x * 7919 + y * 104729) * 2654435761u;
        return rwmedia::PackArgb(255, v >> 24, v >> 16 & 0xFF, v >> 8 & 0xFF);
    });
}

inline ByteVector JpegOf(const PictureRaster& r, int quality = 90)
{
    ByteVector out;
    rwmedia::EncodeJpeg(r.pixels.data(), r.width, r.height, quality, out);
    return out;
}

// PNG bytes of ARGB pixels (straight alpha), written by libpng.
inline ByteVector PngOf(const PictureRaster& r)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(r.width);
    image.height = png_uint_32(r.height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, r.pixels.data(), 0, nullptr);
    ByteVector out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, r.pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

// Splits a JPEG into a JPEGTables body (SOI, every DQT and DHT, EOI) and the image
// without those tables (SOI, the other segments, the scan).
inline void SplitJpegTables(const ByteVector& jpeg, ByteVector& tables, ByteVector& image)
{
    tables = {0xFF, 0xD8};
    image = {0xFF, 0xD8};
    size_t i = 2;
    while (i + 4 <= jpeg.size()) {
        const uint8_t marker = jpeg[i + 1];
        const size_t len = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        ByteVector& to = marker == 0xDB || marker == 0xC4 ? tables : image;
        if (marker == 0xDA) {
            image.insert(image.end(), jpeg.begin() + long(i), jpeg.end());
            break;
        }
        to.insert(to.end(), jpeg.begin() + long(i), jpeg.begin() + long(i + 2 + len));
        i += 2 + len;
    }
    tables.insert(tables.end(), {0xFF, 0xD9});
}

// The first luminance quantiser (DC) of the first DQT segment.
inline int FirstQuantiser(std::span<const uint8_t> jpeg)
{
    for (size_t i = 0; i + 5 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDB) return jpeg[i + 5];
    }
    return -1;
}

inline int MaxChannelDiff(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    }
    return worst;
}

inline int MaxDiff(const PictureRaster& a, const PictureRaster& b)
{
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) worst = std::max(worst, MaxChannelDiff(a.pixels[i], b.pixels[i]));
    return worst;
}

// Largest difference in what a pixel shows: alpha, and colour premultiplied by alpha.
inline int MaxShownDiff(const PictureRaster& a, const PictureRaster& b)
{
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 256;
    auto shown = [](uint32_t p) {
        const uint32_t al = p >> 24;
        return al << 24 | ((p >> 16 & 0xFF) * al / 255) << 16 | ((p >> 8 & 0xFF) * al / 255) << 8 | (p & 0xFF) * al / 255;
    };
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) worst = std::max(worst, MaxChannelDiff(shown(a.pixels[i]), shown(b.pixels[i])));
    return worst;
}

// Mean difference per channel of what the pixels show.
inline double MeanShownDiff(const PictureRaster& a, const PictureRaster& b)
{
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 256;
    double total = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        PictureRaster x, y;
        x.width = y.width = x.height = y.height = 1;
        x.pixels = {a.pixels[i]};
        y.pixels = {b.pixels[i]};
        total += MaxShownDiff(x, y);
    }
    return total / double(a.pixels.size());
}

// How two pictures of the same size differ: in alpha, in the colour of pixels opaque in
// both, in what translucent pixels show, and on average in what any pixel shows.
struct PictureDifference {
    int alpha = 256;
    int opaqueColour = 256;
    int translucentShown = 256;
    double meanShown = 256;
    double meanOpaqueColour = 256;
};

inline PictureDifference Compare(const PictureRaster& a, const PictureRaster& b)
{
    PictureDifference d;
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size() || a.pixels.empty()) return d;
    d = PictureDifference{0, 0, 0, MeanShownDiff(a, b), 0};
    size_t opaque = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const uint32_t x = a.pixels[i], y = b.pixels[i];
        d.alpha = std::max(d.alpha, std::abs(int(x >> 24) - int(y >> 24)));
        if ((x >> 24) == 0xFF && (y >> 24) == 0xFF) {
            d.opaqueColour = std::max(d.opaqueColour, MaxChannelDiff(x, y));
            d.meanOpaqueColour += MaxChannelDiff(x, y);
            ++opaque;
        } else {
            PictureRaster px, py;
            px.width = py.width = px.height = py.height = 1;
            px.pixels = {x};
            py.pixels = {y};
            d.translucentShown = std::max(d.translucentShown, MaxShownDiff(px, py));
        }
    }
    d.meanOpaqueColour = opaque == 0 ? 0 : d.meanOpaqueColour / double(opaque);
    return d;
}

// A GIF of one frame placed on its logical screen, written by giflib.
struct GifFrame {
    int screenW, screenH;
    int left, top, w, h;
    std::vector<uint8_t> rgb;        // global colour table, 3 bytes per entry (2, 4, ... 256 entries)
    int background = 0;              // the screen's background index
    int transparent = -1;            // index made transparent by a graphic control extension
    bool interlaced = false;
    std::vector<uint8_t> indices;    // w * h, rows top to bottom
};

inline int AppendGifBytes(GifFileType* gif, const GifByteType* bytes, int count)
{
    auto* out = static_cast<ByteVector*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

inline ByteVector GifOf(const GifFrame& f)
{
    ByteVector out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGifBytes, &error);
    const int entries = int(f.rgb.size() / 3);
    ColorMapObject* map = GifMakeMapObject(entries, reinterpret_cast<const GifColorType*>(f.rgb.data()));
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, f.screenW, f.screenH, 8, f.background, map);
    if (f.transparent >= 0) {
        const GifByteType control[4] = {0x01, 0, 0, GifByteType(f.transparent)};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    }
    EGifPutImageDesc(gif, f.left, f.top, f.w, f.h, f.interlaced, nullptr);
    std::vector<int> order;
    if (f.interlaced) {
        for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int y = start; y < f.h; y += step) order.push_back(y);
    } else {
        for (int y = 0; y < f.h; ++y) order.push_back(y);
    }
    std::vector<GifPixelType> line(size_t(f.w));
    for (const int y : order) {
        std::copy_n(f.indices.begin() + long(y) * f.w, f.w, line.begin());
        EGifPutLine(gif, line.data(), f.w);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

}  // namespace picfix
