// The image formats behind the bitmap tags: JPEG (libjpeg-turbo), PNG (libpng), GIF
// (giflib) and zlib, each reading only the bytes it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "PictureRaster.h"

namespace rwmedia {

// Decoders: `out` is cleared first; Empty leaves it cleared.
DecodeStatus DecodeJpeg(std::span<const uint8_t> data, PictureRaster& out);
DecodeStatus DecodePng(std::span<const uint8_t> data, PictureRaster& out);
DecodeStatus DecodeGif(std::span<const uint8_t> data, PictureRaster& out);

bool HasPngSignature(std::span<const uint8_t> data);
bool HasGifSignature(std::span<const uint8_t> data);

// Baseline JPEG of `width` x `height` ARGB pixels (alpha ignored) at `quality` 0..100,
// appended to `out`. False when the encoder fails.
bool EncodeJpeg(const uint32_t* argb, int width, int height, int quality, std::vector<uint8_t>& out);

// deflate can shrink data about 1032 times at most: a picture needing more bytes than its
// compressed data times this cannot come from that data.
inline constexpr uint64_t kMaxDeflateRatio = 1032;

// Inflates the zlib stream into `out` (cleared first), stopping at `limit` bytes. True when
// the stream ended cleanly or the limit was reached; false on damaged or cut-short data
// (what was inflated before stays in `out`).
bool InflateBounded(std::span<const uint8_t> zlibData, size_t limit, std::vector<uint8_t>& out);
// The same into memory the caller owns, at most out.size() bytes; `produced` receives the
// bytes written.
bool InflateInto(std::span<const uint8_t> zlibData, std::span<uint8_t> out, size_t& produced);

// The data as one zlib stream at the default level.
std::vector<uint8_t> DeflateBytes(std::span<const uint8_t> data);

}  // namespace rwmedia
