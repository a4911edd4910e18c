// Buffered reading of an MPEG audio elementary stream: a read position with a 2048-byte
// cache and a bit reader, and the search for the stream's first real audio frame (past
// ID3v2 tags, junk and a Xing, Info or VBRI header frame), confirmed by the frame after it.
#pragma once

#include <array>
#include <cstdint>

#include "media/sound/ByteReader.h"
#include "media/sound/MpegHeader.h"

namespace rwsound {

// What a Xing, Info or VBRI header frame says.
struct VbrHeaderInfo {
    bool found = false;
    bool hasFrameCount = false;
    uint32_t frameCount = 0;
    MpegAudioHeader header;       // of the header frame itself
};

class MpegStreamReader {
public:
    // The first frame must begin within this many bytes of the stream's start.
    static constexpr int64_t kSearchLimit = 0x10000;
    static constexpr int kScanTries = 0x10000;

    explicit MpegStreamReader(const ByteReader& reader);

    int64_t Length() const { return m_length; }
    // The end of the audio: the length less a trailing 128-byte ID3v1 tag.
    int64_t EndLimit() const { return m_endLimit; }
    void ExcludeId3v1Tag();

    int64_t Pos() const { return m_pos - m_bitCount / 8; }
    void Seek(int64_t position);
    // The next n bits (1..32), most significant first; 0 without consuming at the end.
    uint32_t ReadBits(int n, bool peek = false);
    // Copies up to `count` bytes from the position, no further than the end limit.
    size_t ReadBytes(void* buffer, size_t count);
    // The same bytes where they lie, when the stream is one block in memory (else null and
    // nothing moves); `got` receives their count.
    const uint8_t* LendBytes(size_t count, size_t& got);

    // Finds the next sync within `bytesLeft` bytes and decodes the header there; false at
    // once when that header is invalid. The position ends behind the header.
    bool FindFrame(MpegAudioHeader& out, int64_t bytesLeft);
    // Size of the ID3v2 tag whose "ID3" and major version were just read, footer included;
    // -1 when no size can be read (the position is then restored).
    int ReadId3v2Size(int majorVersion);
    // Reads a Xing, Info or VBRI header in the layer III frame at `frameStart`; when there is
    // one the position ends behind that frame, else at `frameStart`.
    VbrHeaderInfo ReadVbrHeader(int64_t frameStart);

    struct FirstFrame {
        int64_t start = 0;             // first audio frame
        MpegAudioHeader header;        // its header
        VbrHeaderInfo vbr;             // the header frame before it, if any
    };
    // Finds the first audio frame; false when none is found within the limits.
    bool FindFirstFrame(FirstFrame& out);

private:
    uint8_t NextByte(bool& ok);

    const ByteReader& m_reader;
    int64_t m_length = 0;
    int64_t m_endLimit = 0;
    int64_t m_pos = 0;                 // next byte to load into the bit window
    uint64_t m_window = 0;
    int m_bitCount = 0;
    std::array<uint8_t, 2048> m_cache{};
    int64_t m_cacheStart = 0;
    size_t m_cacheSize = 0;
};

}  // namespace rwsound
