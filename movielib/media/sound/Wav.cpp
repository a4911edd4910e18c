/*
 * Builds, writes and parses RIFF WAVE data, assembling its little-endian fields byte by byte so
 * that the host's byte order does not matter. The memory image and the file writer share one
 * header layout. The writer does not know the length in advance, so Open writes a header for zero
 * bytes, Write keeps the running total and Close patches both size fields before committing.
 * ParseWav copies no samples: it returns the format and the place of the data within the caller's
 * block.
 */
#include "media/sound/Wav.h"

#include <cstring>

namespace rwsound {
namespace {

void Put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The 16 basic bytes plus a 16-bit extension size, written as 0. The body starts at 20, so the
// "data" id falls at 38 and its size at 42.
constexpr uint32_t kFmtSize = 18;
constexpr size_t kDataSizeOffset = 42;

uint32_t RiffSize(uint64_t dataBytes)
{
    // Leaves out the 8 bytes of the RIFF id and size field but counts the pad byte, so 5 data
    // bytes add 6.
    return static_cast<uint32_t>(kWavHeaderSize - 8 + dataBytes + (dataBytes & 1));
}

}  // namespace

WavFormat WavFormat::Pcm(int channels, int sampleRate, int bitsPerSample)
{
    WavFormat f;
    f.formatTag = uint16_t(WavFormatTag::Pcm);
    f.channels = uint16_t(channels);
    f.sampleRate = uint32_t(sampleRate);
    f.bitsPerSample = uint16_t(bitsPerSample);
    f.blockAlign = uint16_t(channels * bitsPerSample / 8);
    f.avgBytesPerSec = uint32_t(uint64_t(channels) * bitsPerSample * uint32_t(sampleRate) / 8);
    return f;
}

std::vector<uint8_t> WavHeader(const WavFormat& format, uint32_t dataBytes)
{
    std::vector<uint8_t> h(kWavHeaderSize, 0);
    uint8_t* p = h.data();
    std::memcpy(p, "RIFF", 4);
    Put32(p + 4, RiffSize(dataBytes));
    std::memcpy(p + 8, "WAVEfmt ", 8);
    Put32(p + 16, kFmtSize);
    Put16(p + 20, format.formatTag);
    Put16(p + 22, format.channels);
    Put32(p + 24, format.sampleRate);
    Put32(p + 28, format.avgBytesPerSec);
    Put16(p + 32, format.blockAlign);
    Put16(p + 34, format.bitsPerSample);
    Put16(p + 36, 0);
    std::memcpy(p + 38, "data", 4);
    Put32(p + kDataSizeOffset, dataBytes);
    return h;
}

std::vector<uint8_t> BuildWavImage(const WavFormat& format, const uint8_t* samples, size_t size)
{
    // Tested before the size is narrowed to 32 bits. An empty vector signals failure, since zero
    // samples still produce a header.
    if (uint64_t(size) > kWavMaxDataBytes)
        return {};
    std::vector<uint8_t> image = WavHeader(format, static_cast<uint32_t>(size));
    image.reserve(kWavHeaderSize + size + (size & 1));
    if (size != 0)
        image.insert(image.end(), samples, samples + size);
    // Chunks are padded to an even length; the data size field does not count this byte.
    if (size & 1)
        image.push_back(0);
    return image;
}

bool WavFileWriter::Open(const WavFormat& format, const std::string& path)
{
    Close();
    if (!m_target.Open(path.c_str()) || (m_file = m_target.Stream()) == nullptr) {
        m_target.Abandon();
        return false;
    }
    m_written = 0;
    m_failed = false;
    const std::vector<uint8_t> header = WavHeader(format, 0);
    // A failure here still lets Open return true; m_failed then makes Write return false and Close
    // abandon the file.
    m_failed = std::fwrite(header.data(), 1, header.size(), m_file) != header.size();
    return true;
}

bool WavFileWriter::Write(const void* bytes, size_t size)
{
    if (m_file == nullptr || m_failed)
        return false;
    // Refuses the whole block before any of it is written, and the failure sticks until the next
    // Open.
    if (m_written + size > kWavMaxDataBytes) {
        m_failed = true;
        return false;
    }
    if (size != 0 && std::fwrite(bytes, 1, size, m_file) != size) {
        m_failed = true;
        return false;
    }
    m_written += size;
    return true;
}

bool WavFileWriter::Close()
{
    if (m_file == nullptr)
        return true;
    bool ok = !m_failed;
    // The pad byte has to be written while the position is still at the end, before the seeks
    // below. `ok` comes last in these conditions so that an earlier failure does not skip the
    // steps.
    if (m_written & 1)
        ok = std::fputc(0, m_file) != EOF && ok;
    uint8_t field[4];
    Put32(field, RiffSize(m_written));
    ok = std::fseek(m_file, 4, SEEK_SET) == 0 && std::fwrite(field, 1, 4, m_file) == 4 && ok;
    Put32(field, static_cast<uint32_t>(m_written));
    ok = std::fseek(m_file, long(kDataSizeOffset), SEEK_SET) == 0 && std::fwrite(field, 1, 4, m_file) == 4 && ok;
    // The stream belongs to m_target, so it is let go here, not closed. With the pointer null, a
    // repeated Close just returns true.
    m_file = nullptr;
    if (!ok) {
        m_target.Abandon();
        return false;
    }
    ok = m_target.Commit();
    return ok;
}

bool LooksLikeWav(const uint8_t* data, size_t size)
{
    return data != nullptr && size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
}

std::optional<WavInfo> ParseWav(const uint8_t* data, size_t size)
{
    if (!LooksLikeWav(data, size))
        return std::nullopt;
    WavInfo info;
    bool haveFormat = false;
    const uint64_t end = size;
    uint64_t pos = 12;
    while (pos + 8 <= end) {
        const uint8_t* id = data + pos;
        const uint64_t chunkSize = Get32(data + pos + 4);
        const uint64_t body = pos + 8;
        // The sum is 64-bit, so a chunk size near 4 GB cannot wrap round and seem to fit.
        const bool fits = body + chunkSize <= end;
        if (std::memcmp(id, "fmt ", 4) == 0 && !haveFormat) {
            // A cut-off format chunk is fatal, unlike a cut-off data chunk. Bytes beyond the first
            // 16 are ignored.
            if (!fits || chunkSize < 16)
                return std::nullopt;
            const uint8_t* f = data + body;
            info.format.formatTag = Get16(f);
            info.format.channels = Get16(f + 2);
            info.format.sampleRate = Get32(f + 4);
            info.format.avgBytesPerSec = Get32(f + 8);
            info.format.blockAlign = Get16(f + 12);
            info.format.bitsPerSample = Get16(f + 14);
            // Callers divide by the sample rate and block align, so zeros are refused here.
            if (info.format.channels == 0 || info.format.sampleRate == 0 || info.format.blockAlign == 0)
                return std::nullopt;
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0 && !info.hasData) {
            info.hasData = true;
            info.dataOffset = body;
            // A data chunk that overruns the block is cut to what is there: 1000 declared with 600
            // left gives 600.
            info.dataSize = fits ? chunkSize : end - body;
        }
        if (!fits)
            break;
        // Steps over the pad byte: a 5-byte chunk at 12 has its body at 20, and the next chunk
        // starts at 26.
        pos = body + chunkSize + (chunkSize & 1);
    }
    if (!haveFormat)
        return std::nullopt;
    // hasData may still be false here, so a caller that needs samples must test it.
    return info;
}

}  // namespace rwsound
