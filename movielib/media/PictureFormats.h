// The image formats behind the bitmap tags: JPEG (libjpeg-turbo), PNG (libpng), GIF
// (giflib) and zlib, each reading only the bytes it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "PictureRaster.h"

struct z_stream_s;

namespace rwmedia {

// Decoders: `out` is cleared first; Empty leaves it cleared.
DecodeStatus DecodeJpeg(std::span<const uint8_t> data, PictureRaster& out);
// JPEG data held in chunks, read one after the other as one stream without being joined.
DecodeStatus DecodeJpegChunks(std::span<const std::span<const uint8_t>> chunks, PictureRaster& out);
DecodeStatus DecodePng(std::span<const uint8_t> data, PictureRaster& out);
DecodeStatus DecodeGif(std::span<const uint8_t> data, PictureRaster& out, SourceLayout layout = SourceLayout::Kept);

bool HasPngSignature(std::span<const uint8_t> data);
bool HasGifSignature(std::span<const uint8_t> data);

// Baseline JPEG of `width` x `height` ARGB pixels (alpha ignored) at `quality` 0..100,
// appended to `out`. False when the encoder fails.
bool EncodeJpeg(const uint32_t* argb, int width, int height, int quality, std::vector<uint8_t>& out);

// deflate can shrink data about 1032 times at most: a picture needing more bytes than its
// compressed data times this cannot come from that data.
inline constexpr uint64_t kMaxDeflateRatio = 1032;

// A zlib stream inflated a block at a time into memory the caller hands over.
class Inflater {
public:
    // Whether the stream's check value is computed and compared at its end. A reader that
    // asks for exactly the bytes it expects and judges the result by how many arrived gets
    // the same answer either way, and can leave it out.
    enum class Check : uint8_t { Verify, Skip };
    explicit Inflater(std::span<const uint8_t> zlibData, Check check = Check::Verify);
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Fills `out` as far as the stream reaches; answers the bytes written, fewer than
    // out.size() only once the stream has ended or broken off.
    size_t Read(std::span<uint8_t> out);
    // Whether the stream came to its clean end (not cut short, not damaged).
    bool Ended() const { return m_state == State::Ended; }

private:
    enum class State : uint8_t { Open, Ended, Broken };
    std::span<const uint8_t> m_data;
    ::z_stream_s* m_stream = nullptr;
    size_t m_fed = 0;
    State m_state = State::Open;
};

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
