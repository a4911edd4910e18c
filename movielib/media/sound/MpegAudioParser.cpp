/*
 * Finds the Layer III frames of a stream one by one and estimates its duration from their average
 * byte rate. Init must succeed first: it picks the reference header and the data start that
 * NextFrame and CountFrame measure against. Each frame NextFrame finds goes through CountFrame, so
 * the estimate keeps improving as the stream is read.
 */
#include "media/sound/MpegAudioParser.h"

#include <algorithm>
#include <chrono>

namespace rwsound {

bool MpegAudioParser::Init()
{
    m_stream.Seek(0);
    if (m_stream.ReadBits(24, true) == 0x000001)
        return false;
    m_stream.ExcludeId3v1Tag();
    MpegStreamReader::FirstFrame first;
    if (!m_stream.FindFirstFrame(first) || first.header.layer != 3)
        return false;
    m_header = first.header;
    m_vbr = first.vbr;
    m_dataStart = first.start;
    // A VBR header frame describes the stream's bit rate; its own frame is not delivered.
    m_bitRate = m_vbr.found ? m_vbr.header.bitRate : m_header.bitRate;
    if (m_vbr.found && m_vbr.hasFrameCount) {
        // For example, 1000 frames of 1152 samples at 44100 Hz last about 26.1 seconds.
        const uint32_t samples = m_vbr.frameCount * uint32_t(m_header.version == MpegVersion::V1 ? 1152 : 576);
        m_vbrDuration = int64_t(samples) * kTicksPerSecond / m_header.sampleRate;
    }
    // Settle the duration estimate: until the frames run out, a second has passed, or ten
    // frames in a row leave it unchanged.
    const auto begin = std::chrono::steady_clock::now();
    m_stream.Seek(m_dataStart);
    int unchanged = 0;
    int size = 0;
    int64_t duration = 0;
    // The clock is read every 16 frames rather than at each one.
    for (int frames = 0; unchanged < 10; ++frames) {
        if (frames % 16 == 15 && std::chrono::steady_clock::now() - begin >= std::chrono::seconds(1))
            break;
        const int64_t before = m_durationEstimate;
        if (!NextFrame(size, duration))
            break;
        // NextFrame stops at the frame's header, so without this step the same frame would be
        // found again.
        m_stream.Seek(m_stream.Pos() + size);
        unchanged = m_durationEstimate == before ? unchanged + 1 : 0;
    }
    m_stream.Seek(m_dataStart);
    return true;
}

// Searches at most window bytes from the current position and leaves the stream on the header
// found, so the caller must skip size bytes itself. Frames whose mono state or sample rate differs
// from the first one's are passed over as false matches. On false, size and duration are
// unchanged.
bool MpegAudioParser::NextFrame(int& size, int64_t& duration, int window)
{
    const int64_t limit = std::min(m_stream.Pos() + window, DataEnd());
    if (limit - 4 < m_stream.Pos())
        return false;
    MpegAudioHeader h;
    while (true) {
        const bool found = m_stream.FindFrame(h, limit - m_stream.Pos());
        if (m_stream.Pos() > limit - 4 && !found)
            return false;
        if (found && h.Mono() == m_header.Mono() && h.sampleRate == m_header.sampleRate)
            break;
        if (m_stream.Pos() > limit - 4)
            return false;
    }
    // FindFrame ends just behind the four header bytes; CountFrame needs the position of the frame
    // itself.
    const int64_t start = m_stream.Pos() - 4;
    m_stream.Seek(start);
    CountFrame(h.byteRate);
    size = h.frameLength;
    duration = h.duration;
    return true;
}

// The sorted list of start positions keeps a frame from counting twice when the stream is rewound,
// as Init does. With byte rates of 16000 and 24000 the average is 20000, so 1000000 bytes of data
// give 50 seconds.
void MpegAudioParser::CountFrame(int byteRate)
{
    const int64_t start = m_stream.Pos();
    const auto at = std::lower_bound(m_counted.begin(), m_counted.end(), start);
    if (at != m_counted.end() && *at == start)
        return;
    m_counted.insert(at, start);
    m_byteRateSum += byteRate;
    const int64_t average = m_byteRateSum / int64_t(m_counted.size());
    if (average > 0)
        m_durationEstimate = (DataEnd() - m_dataStart) * kTicksPerSecond / average;
}

// Describes the first audio frame alone, so in a variable rate stream the byte rate and block size
// are only that frame's.
WavFormat MpegAudioParser::Format() const
{
    WavFormat f;
    f.formatTag = uint16_t(WavFormatTag::MpegLayer3);
    f.channels = uint16_t(m_header.Channels());
    f.sampleRate = uint32_t(m_header.sampleRate);
    f.avgBytesPerSec = uint32_t(m_header.byteRate);
    f.blockAlign = uint16_t(m_header.frameLength);
    f.bitsPerSample = 0;
    return f;
}

}  // namespace rwsound
