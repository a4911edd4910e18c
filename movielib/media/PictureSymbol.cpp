/*
 * Moves pictures between bitmap tag bodies and the movie model. Reading decodes a body into a
 * temporary raster, hands its pixels to a new bitmap owned by the picture and records the source
 * kind, alpha flag and deblocking value. Writing goes the other way: those recorded fields choose
 * the tag, and a raster rebuilt from the bitmap supplies the pixels.
 */
#include "PictureSymbol.h"

#include <algorithm>

namespace rwmedia {

namespace {
constexpr int kJpegKind = 1;
constexpr int kLosslessKind = 2;
constexpr int kParsedQuality = 100;

bool IsJpegTag(PictureTagKind kind)
{
    return kind == PictureTagKind::Bits || kind == PictureTagKind::BitsJpeg2 || kind == PictureTagKind::BitsJpeg3 ||
           kind == PictureTagKind::BitsJpeg4;
}
}  // namespace

DecodeStatus ReadPictureTag(PictureTagKind kind, ByteSpan body, ByteSpan jpegTables, SWFMovieData::CPicture& picture)
{
    PictureRaster raster;
    // The symbol keeps the pixels only: a colour-mapped source is never written back as such.
    const DecodeStatus status = ReadPictureBody(kind, body, jpegTables, raster, SourceLayout::Dropped);
    // The old bitmap goes even when decoding failed, so an Empty status leaves the picture with a
    // null bitmap while its other fields are still set.
    delete picture.bitmap;
    picture.bitmap = nullptr;
    picture.sourceKind = IsJpegTag(kind) ? kJpegKind : kLosslessKind;
    const bool alphaTag = kind == PictureTagKind::BitsJpeg3 || kind == PictureTagKind::BitsJpeg4 ||
                          kind == PictureTagKind::BitsLossless2;
    // The tag kind alone can set the flag; otherwise one pixel with an alpha below 255 is enough.
    // This must run before the pixels are moved out of the raster below.
    picture.hasAlpha = alphaTag || raster.HasTransparency() ? 1 : 0;
    picture.quality = kParsedQuality;
    // -1 marks a picture without a deblocking value; WritePictureTag tests for >= 0 to choose the
    // JPEG4 tag.
    picture.deblocking = kind == PictureTagKind::BitsJpeg4 ? DeblockingOfJpeg4(body) : -1;
    if (status != DecodeStatus::Empty) {
        auto* bitmap = new SWFMovieData::CBitmapImage();
        bitmap->width = raster.width;
        bitmap->height = raster.height;
        bitmap->pixels = std::move(raster.pixels);
        picture.bitmap = bitmap;
    }
    return status;
}

PictureRaster RasterOfPicture(const SWFMovieData::CPicture& picture)
{
    PictureRaster raster;
    const SWFMovieData::CBitmapImage* bitmap = picture.bitmap;
    // The sides are multiplied as size_t, so large ints do not overflow before the comparison with
    // the pixel count.
    if (bitmap == nullptr || bitmap->width <= 0 || bitmap->height <= 0 ||
        bitmap->pixels.size() != size_t(bitmap->width) * size_t(bitmap->height)) {
        return raster;
    }
    raster.width = bitmap->width;
    raster.height = bitmap->height;
    raster.format = picture.hasAlpha ? RasterFormat::Argb32 : RasterFormat::Rgb32;
    raster.pixels = bitmap->pixels;
    return raster;
}

std::optional<PictureTagBody> WritePictureTag(uint16_t id, const SWFMovieData::CPicture& picture)
{
    // A JPEG read with a deblocking value keeps it (and its alpha plane).
    const bool deblocked = picture.sourceKind == kJpegKind && picture.deblocking >= 0;
    const PictureTagKind kind = deblocked ? PictureTagKind::BitsJpeg4 : WriteKindFor(picture.sourceKind, picture.hasAlpha != 0);
    // A deblocking value of -1 is raised to 0 first, as the cast would turn it into 65535.
    std::optional<ByteVector> body = WritePictureBody(kind, id, RasterOfPicture(picture), picture.quality,
                                                      static_cast<uint16_t>(std::max(picture.deblocking, 0)));
    if (!body) return std::nullopt;
    return PictureTagBody{kind, std::move(*body)};
}

}  // namespace rwmedia
