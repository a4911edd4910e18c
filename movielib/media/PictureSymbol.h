// Pictures of the movie model filled from bitmap tag bodies and written back to them.
#pragma once

#include <optional>

#include "PictureCodec.h"
#include "SWFMovieData.h"

namespace rwmedia {

// Decodes the body into the picture: a new bitmap (replacing any old one; none when the
// status is Empty), the kind (1 JPEG for the JPEG tags, 2 lossless), the alpha flag of
// JPEG3 and Lossless2 (and of JPEG2 data that is a PNG or GIF with transparent pixels, so
// that writing it back keeps them), and quality 100.
DecodeStatus ReadPictureTag(PictureTagKind kind, ByteSpan body, ByteSpan jpegTables, SWFMovieData::CPicture& picture);

// The picture's bitmap as a raster: Argb32 when the picture has alpha, else Rgb32; empty
// without a bitmap or when the pixel count does not match the size.
PictureRaster RasterOfPicture(const SWFMovieData::CPicture& picture);

// The tag the picture is written as (WriteKindFor) and its body; the picture is not changed.
struct PictureTagBody {
    PictureTagKind kind;
    ByteVector body;
};
std::optional<PictureTagBody> WritePictureTag(uint16_t id, const SWFMovieData::CPicture& picture);

}  // namespace rwmedia
