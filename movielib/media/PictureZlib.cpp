/*
 * Wraps zlib for the picture code: a pull-style Inflater that fills whatever buffer it is given,
 * two one-call helpers built on it, and a compressor. Inflater keeps its position in the input
 * between reads and moves from Open to Ended or Broken, after which Read produces nothing more.
 * Both directions feed zlib in pieces, since its counters are narrower than size_t.
 */
#include <zlib.h>

#include <algorithm>

#include "PictureFormats.h"

namespace rwmedia {

namespace {
constexpr size_t kChunk = 64 * 1024;
// zlib counts in 32-bit units; feed it at most this much at a time.
constexpr size_t kMaxFeed = 1u << 30;
}  // namespace

Inflater::Inflater(std::span<const uint8_t> zlibData, Check check) : m_data(zlibData)
{
    // The stream stays at one heap address for the Inflater's whole life, because zlib's internal
    // state points back to it.
    m_stream = new z_stream{};
    if (inflateInit(m_stream) != Z_OK) {
        delete m_stream;
        m_stream = nullptr;
        m_state = State::Broken;
        return;
    }
    // Turns off the comparison with the checksum at the end of the stream, so data with a wrong
    // checksum can still reach Ended.
    if (check == Check::Skip) inflateValidate(m_stream, 0);
}

Inflater::~Inflater()
{
    if (m_stream != nullptr) {
        inflateEnd(m_stream);
        delete m_stream;
    }
}

size_t Inflater::Read(std::span<uint8_t> out)
{
    size_t produced = 0;
    // The state test also guards m_stream, which is null once the constructor has set Broken.
    while (m_state == State::Open && produced < out.size()) {
        z_stream& zs = *m_stream;
        if (zs.avail_in == 0 && m_fed < m_data.size()) {
            const size_t n = std::min(kMaxFeed, m_data.size() - m_fed);
            zs.next_in = const_cast<Bytef*>(m_data.data() + m_fed);
            zs.avail_in = uInt(n);
            m_fed += n;
        }
        const size_t room = std::min(kMaxFeed, out.size() - produced);
        zs.next_out = out.data() + produced;
        zs.avail_out = uInt(room);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        // avail_out is what zlib left unused, so the difference is this round's output; it counts
        // even when the same call reported an error.
        produced += room - zs.avail_out;
        if (rc == Z_STREAM_END) {
            m_state = State::Ended;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            m_state = State::Broken;
        } else if (rc == Z_BUF_ERROR && zs.avail_in == 0 && m_fed >= m_data.size()) {
            m_state = State::Broken;   // no progress and no input left: the stream is cut short
        }
    }
    return produced;
}

bool InflateInto(std::span<const uint8_t> zlibData, std::span<uint8_t> out, size_t& produced)
{
    produced = 0;
    if (out.empty()) return true;
    Inflater inflater(zlibData);
    produced = inflater.Read(out);
    // A full buffer counts as success although the stream may hold more; only output that falls
    // short needs the stream to have ended.
    return inflater.Ended() || produced >= out.size();
}

bool InflateBounded(std::span<const uint8_t> zlibData, size_t limit, std::vector<uint8_t>& out)
{
    out.clear();
    if (limit == 0) return true;
    // The limit is the size the caller expects and has already bounded by the input.
    out.resize(limit);
    size_t produced = 0;
    const bool whole = InflateInto(zlibData, out, produced);
    // Cuts the buffer to what was really produced, so a damaged stream still hands over its
    // readable beginning along with false.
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
        // Z_FINISH is given from the moment the last piece has been handed over. Empty input gets
        // it in the first round and yields a valid stream of no bytes.
        const int flush = fed >= data.size() ? Z_FINISH : Z_NO_FLUSH;
        const size_t have = out.size();
        out.resize(have + kChunk);
        zs.next_out = out.data() + have;
        zs.avail_out = uInt(kChunk);
        rc = deflate(&zs, flush);
        // Drops the unused tail of the chunk, so the next round appends directly behind the bytes
        // written so far.
        out.resize(have + (kChunk - zs.avail_out));
    } while (rc == Z_OK || rc == Z_BUF_ERROR);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) out.clear();
    return out;
}

}  // namespace rwmedia
