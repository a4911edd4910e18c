// Readers and writers of the bodies of the SWF bitmap tags. Every reader takes the whole
// tag body (the UI16 character id first; the caller keeps the id) and never reads outside
// it; every writer returns the whole body, id first, or nothing when it cannot write one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "PictureRaster.h"

namespace rwmedia {

using ByteSpan = std::span<const uint8_t>;
using ByteVector = std::vector<uint8_t>;

enum class PictureTagKind : uint8_t {
    Bits,            // DefineBits: JPEG image whose tables stand in the JPEGTables tag
    BitsJpeg2,       // DefineBitsJPEG2: complete JPEG (or PNG, GIF) data
    BitsJpeg3,       // DefineBitsJPEG3: as JPEG2, plus a zlib alpha plane
    BitsLossless,    // DefineBitsLossless: colour-mapped, 15-bit or 24-bit, zlib
    BitsLossless2,   // DefineBitsLossless2: colour-mapped or 32-bit with alpha, zlib
    BitsJpeg4,       // DefineBitsJPEG4: as JPEG3, with a deblocking filter value before the image
};

// Lossless format byte of the DefineBitsLossless tags.
enum class LosslessFormat : uint8_t { ColourMapped = 3, Rgb15 = 4, Rgb24 = 5 };

// --- Reading --------------------------------------------------------------------------

// DefineBits; `jpegTables` is the body of the JPEGTables tag met last (empty: no tables).
// `layout` tells whether a colour-mapped source (lossless format 3, GIF) keeps its palette
// and indices beside the pixels.
DecodeStatus ReadDefineBits(ByteSpan body, ByteSpan jpegTables, PictureRaster& out);
DecodeStatus ReadDefineBitsJpeg2(ByteSpan body, PictureRaster& out, SourceLayout layout = SourceLayout::Kept);
DecodeStatus ReadDefineBitsJpeg3(ByteSpan body, PictureRaster& out, SourceLayout layout = SourceLayout::Kept);
DecodeStatus ReadDefineBitsJpeg4(ByteSpan body, PictureRaster& out, SourceLayout layout = SourceLayout::Kept);
// The deblocking filter value of a DefineBitsJPEG4 body (0 when the body is too short).
uint16_t DeblockingOfJpeg4(ByteSpan body);
DecodeStatus ReadDefineBitsLossless(ByteSpan body, PictureRaster& out, SourceLayout layout = SourceLayout::Kept);
DecodeStatus ReadDefineBitsLossless2(ByteSpan body, PictureRaster& out, SourceLayout layout = SourceLayout::Kept);

// One of the readers above by kind; `jpegTables` is only used by Bits.
DecodeStatus ReadPictureBody(PictureTagKind kind, ByteSpan body, ByteSpan jpegTables, PictureRaster& out,
                             SourceLayout layout = SourceLayout::Kept);

// The data with every FF D9 FF D8 (an end-of-image marker followed by a start-of-image
// marker) removed, so that joined streams and the stray leading pair become one stream.
ByteVector RemoveJpegErrorHeader(ByteSpan data);

// One JPEG stream out of a JPEGTables body and a DefineBits image: the tables without
// their end marker, then the image without its start marker. Empty tables: the image.
ByteVector MergeJpegTables(ByteSpan tables, ByteSpan image);

// Decodes JPEG, PNG or GIF data, chosen by the data's signature (JPEG when it is neither
// PNG nor GIF; JPEG data has its stray FF D9 FF D8 pairs removed first).
DecodeStatus ReadEmbeddedImage(ByteSpan data, PictureRaster& out, SourceLayout layout = SourceLayout::Kept);

// Sets every pixel's alpha from the zlib-compressed plane (one byte per pixel) and restores
// colour that looks premultiplied. Pixels the plane does not reach stay opaque (Partial).
DecodeStatus ApplyAlphaPlane(ByteSpan zlibPlane, PictureRaster& raster);

// The colour of one JPEG3 pixel after its alpha byte `a` is applied (ARGB in and out).
uint32_t ApplyAlphaToPixel(uint32_t rgb, uint8_t a);

// --- Writing --------------------------------------------------------------------------

// The picture as JPEG at `quality` (0..100): RGB only, alpha ignored.
std::optional<ByteVector> WriteDefineBitsJpeg2(uint16_t id, const PictureRaster& picture, int quality);
// Colour premultiplied by alpha as JPEG at `quality`, then the zlib alpha plane.
std::optional<ByteVector> WriteDefineBitsJpeg3(uint16_t id, const PictureRaster& picture, int quality);
// As JPEG3, with the deblocking filter value after the image length.
std::optional<ByteVector> WriteDefineBitsJpeg4(uint16_t id, const PictureRaster& picture, int quality, uint16_t deblocking);
// Format from the picture's layout: Indexed8 -> 3, Rgb555 -> 4, any other -> 5.
std::optional<ByteVector> WriteDefineBitsLossless(uint16_t id, const PictureRaster& picture);
// Indexed8 -> 3 (RGBA palette as stored), any other -> 5 (premultiplied ARGB).
std::optional<ByteVector> WriteDefineBitsLossless2(uint16_t id, const PictureRaster& picture);

// The tag kind a picture is written as: JPEG kind (1) gives JPEG3 with alpha, else JPEG2;
// any other kind gives Lossless2 with alpha, else Lossless.
PictureTagKind WriteKindFor(int sourceKind, bool hasAlpha);

// One of the writers above by kind (Bits is written as JPEG2); only JPEG4 takes deblocking.
std::optional<ByteVector> WritePictureBody(PictureTagKind kind, uint16_t id, const PictureRaster& picture, int quality,
                                           uint16_t deblocking = 0);

}  // namespace rwmedia
