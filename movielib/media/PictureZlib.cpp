#include <zlib.h>

#include <algorithm>

#include "PictureFormats.h"

namespace rwmedia {

namespace {
constexpr size_t kChunk = 64 * 1024;
// zlib counts in 32-bit units; feed it at most this much at a time.
constexpr size_t kMaxFeed = 1u << 30;
}  // namespace

bool InflateInto(std::span<const uint8_t> zlibData, std::span<uint8_t> out, size_t& produced)
{
    produced = 0;
    const size_t limit = out.size();
    if (limit == 0) return true;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    size_t fed = 0;
    int rc = Z_OK;
    while (produced < limit) {
        if (zs.avail_in == 0 && fed < zlibData.size()) {
            const size_t n = std::min(kMaxFeed, zlibData.size() - fed);
            zs.next_in = const_cast<Bytef*>(zlibData.data() + fed);
            zs.avail_in = uInt(n);
            fed += n;
        }
        const size_t room = std::min(kMaxFeed, limit - produced);
        zs.next_out = out.data() + produced;
        zs.avail_out = uInt(room);
        rc = inflate(&zs, Z_NO_FLUSH);
        produced += room - zs.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
        // No progress and no input left: the stream is cut short.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && fed >= zlibData.size()) break;
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END || produced >= limit;
}

bool InflateBounded(std::span<const uint8_t> zlibData, size_t limit, std::vector<uint8_t>& out)
{
    out.clear();
    if (limit == 0) return true;
    // The limit is the size the caller expects and has already bounded by the input.
    out.resize(limit);
    size_t produced = 0;
    const bool whole = InflateInto(zlibData, out, produced);
    out.resize(produced);
    return whole;
}

std::vector<uint8_t> DeflateBytes(std::span<const uint8_t> data)
{
    std::vector<uint8_t> out;
    z_stream zs{};
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) return out;
    size_t fed = 0;
    int rc = Z_OK;
    do {
        if (zs.avail_in == 0 && fed < data.size()) {
            const size_t n = std::min(kMaxFeed, data.size() - fed);
            zs.next_in = const_cast<Bytef*>(data.data() + fed);
            zs.avail_in = uInt(n);
            fed += n;
        }
        const int flush = fed >= data.size() ? Z_FINISH : Z_NO_FLUSH;
        const size_t have = out.size();
        out.resize(have + kChunk);
        zs.next_out = out.data() + have;
        zs.avail_out = uInt(kChunk);
        rc = deflate(&zs, flush);
        out.resize(have + (kChunk - zs.avail_out));
    } while (rc == Z_OK || rc == Z_BUF_ERROR);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) out.clear();
    return out;
}

}  // namespace rwmedia
