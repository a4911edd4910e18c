// WAV (RIFF WAVE) images and files: the 46-byte header the library writes, a file writer
// whose header states the bytes actually written, and a parser that trusts no size field.
#pragma once

#include "ReplacingFile.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace rwsound {

enum class WavFormatTag : uint16_t {
    Pcm = 1,
    MpegLayer3 = 0x55,
};

// The format record of a "fmt " chunk (WAVEFORMATEX without the extra bytes).
struct WavFormat {
    uint16_t formatTag = uint16_t(WavFormatTag::Pcm);
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;

    static WavFormat Pcm(int channels, int sampleRate, int bitsPerSample);
};

constexpr size_t kWavHeaderSize = 46;
// Largest sample byte count a RIFF header can state (the RIFF size counts header and pad).
constexpr uint64_t kWavMaxDataBytes = 0xFFFFFFFFull - (kWavHeaderSize - 8) - 1;

// The 46-byte header for `dataBytes` sample bytes (a pad byte follows odd data).
std::vector<uint8_t> WavHeader(const WavFormat& format, uint32_t dataBytes);

// A complete WAV image of the samples; empty when they do not fit a RIFF file.
std::vector<uint8_t> BuildWavImage(const WavFormat& format, const uint8_t* samples, size_t size);

// Writes a WAV file: the header first, the samples as they come, the sizes at Close.
class WavFileWriter {
public:
    WavFileWriter() = default;
    ~WavFileWriter() { Close(); }
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    bool Open(const WavFormat& format, const std::string& path);
    // False when the file refused the bytes or they would no longer fit a RIFF file.
    bool Write(const void* bytes, size_t size);
    // Fills in the sizes and closes; harmless when nothing is open. False when the
    // file could not be completed.
    bool Close();

    uint64_t BytesWritten() const { return m_written; }

private:
    CReplacingFile m_target;   // an earlier file of that name stays until the new one is complete
    std::FILE* m_file = nullptr;
    uint64_t m_written = 0;
    bool m_failed = false;
};

// What the parser found in a WAV image.
struct WavInfo {
    WavFormat format;
    uint64_t dataOffset = 0;   // first sample byte
    uint64_t dataSize = 0;     // sample bytes present (a "data" chunk cut by the end is clamped)
    bool hasData = false;
};

// Whether the block starts like a RIFF WAVE image.
bool LooksLikeWav(const uint8_t* data, size_t size);

// Parses a WAV image: refuses 0 channels, 0 rate or 0 block align and a "fmt " chunk
// shorter than its 16 bytes or cut by the end; walks the chunks with 64-bit offsets and
// stops at the first that does not fit.
std::optional<WavInfo> ParseWav(const uint8_t* data, size_t size);

}  // namespace rwsound
