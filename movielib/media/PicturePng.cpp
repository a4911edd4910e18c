// PNG through libpng's simplified reading interface, which catches libpng's own errors
// inside libpng and reports them as a failed call.
#include <png.h>

#include <bit>
#include <cstring>

#include "PictureFormats.h"

namespace rwmedia {

namespace {
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
}

// Data shorter than the eight signature bytes answers false before memcmp can read past its end.
bool HasPngSignature(std::span<const uint8_t> data)
{
    return data.size() >= sizeof kPngSignature && std::memcmp(data.data(), kPngSignature, sizeof kPngSignature) == 0;
}

DecodeStatus DecodePng(std::span<const uint8_t> data, PictureRaster& out)
{
    out.clear();
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return DecodeStatus::Empty;
    // The alpha flag describes the file, so it has to be read before the next statement overwrites
    // the format with the one requested for output.
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // The raster holds 0xAARRGGBB words. On a little-endian machine such a word lies in memory as
    // B, G, R, A, on a big-endian one as A, R, G, B.
    image.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    if (!AllocateRaster(out, image.width, image.height, alpha ? RasterFormat::Argb32 : RasterFormat::Rgb32)) {
        png_image_free(&image);
        return DecodeStatus::Empty;
    }
    // AllocateRaster has refused more than 2^24 pixels, so four bytes per pixel stay far inside 32
    // bits.
    const png_int_32 stride = png_int_32(out.width) * 4;
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), stride, nullptr)) {
        png_image_free(&image);
        out.clear();
        return DecodeStatus::Empty;
    }
    return DecodeStatus::Complete;
}

}  // namespace rwmedia
