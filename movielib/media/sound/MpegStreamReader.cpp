/*
 * Reads a byte source as big-endian bits through a small cache and locates MPEG audio frames in
 * it. Bit reads, byte reads and the searches share one position, and Seek drops any bits read
 * ahead, so the byte-wise methods seek before they touch the source. FindFirstFrame skips ID3v2
 * tags and a VBR header frame, then accepts a candidate once a matching header follows it.
 * ExcludeId3v1Tag moves the end limit that this search and the byte-wise reads respect.
 */
#include "media/sound/MpegStreamReader.h"

#include <algorithm>

namespace rwsound {
namespace {

// Packs the characters in the order ReadBits(32) returns them; the uint8_t casts keep a negative
// char from spreading its sign bits.
constexpr uint32_t Tag(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}

}  // namespace

MpegStreamReader::MpegStreamReader(const ByteReader& reader) : m_reader(reader)
{
    m_length = std::max<int64_t>(0, reader.Length());
    m_endLimit = m_length;
}

// Compares three bytes, hence the zero in the tag's top byte. It leaves the position at 0, so call
// it before reading starts.
void MpegStreamReader::ExcludeId3v1Tag()
{
    m_endLimit = m_length;
    if (m_length > 128) {
        Seek(m_length - 128);
        if (ReadBits(24) == (Tag('\0', 'T', 'A', 'G')))
            m_endLimit = m_length - 128;
    }
    Seek(0);
}

// The byte cache survives a seek, so moving within it costs no new read.
void MpegStreamReader::Seek(int64_t position)
{
    m_pos = std::clamp<int64_t>(position, 0, m_length);
    m_window = 0;
    m_bitCount = 0;
}

uint8_t MpegStreamReader::NextByte(bool& ok)
{
    ok = false;
    if (m_pos >= m_length)
        return 0;
    if (m_pos < m_cacheStart || m_pos >= m_cacheStart + int64_t(m_cacheSize)) {
        m_cacheStart = m_pos;
        m_cacheSize = m_reader.ReadAt(m_pos, m_cache.data(), m_cache.size());
        if (m_cacheSize == 0)
            return 0;
    }
    ok = true;
    return m_cache[size_t(m_pos++ - m_cacheStart)];
}

// Returns 0 when the source runs out, which a caller can't tell from real zero bits. A peek keeps
// its bits for the next read.
uint32_t MpegStreamReader::ReadBits(int n, bool peek)
{
    n = std::clamp(n, 1, 32);
    while (m_bitCount < n) {
        bool ok = false;
        const uint8_t byte = NextByte(ok);
        if (!ok)
            return 0;
        m_window = (m_window << 8) | byte;
        m_bitCount += 8;
    }
    const uint32_t v = uint32_t((m_window >> (m_bitCount - n)) & ((uint64_t(1) << n) - 1));
    if (!peek)
        m_bitCount -= n;
    return v;
}

// Bytes behind the end limit are not handed out, and a short read moves the position only by what
// arrived.
size_t MpegStreamReader::ReadBytes(void* buffer, size_t count)
{
    const int64_t from = Pos();
    Seek(from);
    const int64_t room = std::max<int64_t>(0, m_endLimit - from);
    const size_t want = size_t(std::min<int64_t>(int64_t(count), room));
    const size_t got = want == 0 ? 0 : m_reader.ReadAt(from, buffer, want);
    Seek(from + int64_t(got));
    return got;
}

// Null means the source is not one block, and the position stays put so that the caller can fall
// back to ReadBytes. At the end of the data the pointer is not null but got is 0.
const uint8_t* MpegStreamReader::LendBytes(size_t count, size_t& got)
{
    got = 0;
    const uint8_t* block = m_reader.Contiguous();
    if (block == nullptr)
        return nullptr;
    const int64_t from = Pos();
    Seek(from);
    const int64_t room = std::max<int64_t>(0, std::min(m_endLimit, m_reader.Length()) - from);
    got = size_t(std::min<int64_t>(int64_t(count), room));
    Seek(from + int64_t(got));
    return block + from;
}

// Moves byte by byte to the first sync pattern and lets that one decide: if its header does not
// decode, the search ends with false. On success the position is behind the 4 header bytes.
bool MpegStreamReader::FindFrame(MpegAudioHeader& out, int64_t bytesLeft)
{
    while (bytesLeft > 3) {
        if (ReadBits(11, true) != 0x7FF) {
            if (Pos() >= m_length)
                return false;
            ReadBits(8);
            --bytesLeft;
            continue;
        }
        return DecodeMpegAudioHeader(ReadBits(32), out);
    }
    return false;
}

// Expects the position just behind "ID3" and the major version byte. A malformed tag gives -1 with
// the position back where it was.
int MpegStreamReader::ReadId3v2Size(int majorVersion)
{
    const int64_t entry = Pos();
    if (majorVersion == 0xFF || m_length - entry < 6)
        return -1;
    if (ReadBits(8) == 0xFF) {
        Seek(entry);
        return -1;
    }
    const uint32_t flags = ReadBits(8);
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t b = ReadBits(8);
        if (b & 0x80) {
            Seek(entry);
            return -1;
        }
        // Each size byte carries 7 bits: 00 00 02 01 gives 2 * 128 + 1 = 257. Flag 0x10 announces
        // a footer of 10 more bytes, which the size leaves out.
        size = size << 7 | b;
    }
    return int(size) + ((flags & 0x10) ? 10 : 0);
}

VbrHeaderInfo MpegStreamReader::ReadVbrHeader(int64_t frameStart)
{
    VbrHeaderInfo info;
    Seek(frameStart);
    if (!FindFrame(info.header, 512) || info.header.layer != 3) {
        Seek(frameStart);
        return VbrHeaderInfo{};
    }
    // The Xing or Info tag lies behind the side information: for MPEG-1 stereo at 4 + 32 = 36, for
    // MPEG-1 mono at 4 + 17 = 21.
    Seek(frameStart + 4 + info.header.SideInfoSize());
    const uint32_t xing = ReadBits(32);
    if (xing == Tag('X', 'i', 'n', 'g') || xing == Tag('I', 'n', 'f', 'o')) {
        info.found = true;
        if (ReadBits(32) & 1) {
            info.hasFrameCount = true;
            info.frameCount = ReadBits(32);
        }
    }
    Seek(frameStart + 36);
    if (ReadBits(32) == Tag('V', 'B', 'R', 'I')) {
        info.found = true;
        if (ReadBits(16) == 1) {
            ReadBits(32);
            ReadBits(32);
            ReadBits(32);
            info.hasFrameCount = true;
            info.frameCount = ReadBits(32);
        }
    }
    // A frame that holds a VBR header is stepped over whole; otherwise the caller gets its
    // starting position back.
    Seek(info.found ? frameStart + info.header.frameLength : frameStart);
    return info;
}

bool MpegStreamReader::FindFirstFrame(FirstFrame& out)
{
    out = FirstFrame{};
    while (true) {
        if (m_endLimit - Pos() < 5)
            return false;
        int64_t start = Pos();
        uint32_t word = ReadBits(32);
        if (Pos() > kSearchLimit)
            return false;
        if (!IsFrameHeaderWord(word, true)) {
            // The fourth byte of the word is the tag's major version, so only the upper three are
            // compared.
            if ((word >> 8) == Tag('\0', 'I', 'D', '3')) {
                const int size = ReadId3v2Size(int(word & 0xFF));
                if (size > 0)
                    Seek(Pos() + size);
                continue;
            }
            bool found = false;
            MpegAudioHeader scratch;
            // The scan moves one byte per try, since a frame can start at any offset, and gives up
            // after kScanTries. Free-format words do not count here.
            for (int tries = 0; tries < kScanTries && !found; ++tries) {
                if (m_endLimit - Pos() < 5)
                    return false;
                start = Pos();
                word = ReadBits(32);
                found = IsFrameHeaderWord(word) && DecodeMpegAudioHeader(word, scratch);
                if (!found)
                    Seek(start + 1);
            }
            if (!found)
                return false;
        }
        MpegAudioHeader header;
        const bool decodes = IsFrameHeaderWord(word) && DecodeMpegAudioHeader(word, header);
        if (!decodes)
            continue;   // a free-format word: go on behind it
        // One VBR header at most is taken. The loop then goes on behind its frame, so the reported
        // start is that of a later frame.
        if (!out.vbr.found && header.layer == 3) {
            const VbrHeaderInfo vbr = ReadVbrHeader(start);
            if (vbr.found) {
                out.vbr = vbr;
                continue;
            }
        }
        const int64_t next = start + header.frameLength;
        if (next > m_endLimit || m_endLimit - next < 5)
            return false;
        Seek(next);
        // Bit rate, padding and channel mode may differ between the two headers, as they can
        // change from frame to frame.
        const uint32_t confirm = ReadBits(32);
        if (!IsFrameHeaderWord(confirm) || ((confirm ^ word) & kMpegConfirmMask) != 0) {
            // Not confirmed: search on from the byte after the candidate, so that a real
            // frame between it and the unconfirming word is not passed over.
            Seek(start + 1);
            continue;
        }
        out.start = start;
        out.header = header;
        Seek(start);
        return true;
    }
}

}  // namespace rwsound
