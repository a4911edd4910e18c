// The MPEG audio Layer III stream parser behind the splitter: checks the stream, finds its
// first frame, reads a VBR header, estimates the duration, and hands out frame after frame.
#pragma once

#include <cstdint>
#include <vector>

#include "media/sound/ByteReader.h"
#include "media/sound/MpegStreamReader.h"
#include "media/sound/Wav.h"

namespace rwsound {

class MpegAudioParser {
public:
    static constexpr int kFrameWindow = 8192;

    explicit MpegAudioParser(const ByteReader& reader) : m_stream(reader) {}

    // False when the stream starts with an MPEG system or video start code, has no first
    // frame within the search limits, or its first frame is not Layer III.
    bool Init();

    // The next frame within `window` bytes whose channel mode (mono or not) and rate match
    // the first frame's; the position is left at its start. False when none is found.
    bool NextFrame(int& size, int64_t& duration, int window = kFrameWindow);
    // Copies up to `count` bytes of the frame at the position and moves behind them.
    size_t ReadFrameBytes(void* buffer, size_t count) { return m_stream.ReadBytes(buffer, count); }
    // The frame's bytes where they lie, when the stream is one block in memory (else null).
    const uint8_t* LendFrameBytes(size_t count, size_t& got) { return m_stream.LendBytes(count, got); }

    void Seek(int64_t position) { m_stream.Seek(position); }
    int64_t Pos() const { return m_stream.Pos(); }
    int64_t DataStart() const { return m_dataStart; }
    int64_t DataEnd() const { return m_stream.EndLimit(); }

    const MpegAudioHeader& Header() const { return m_header; }
    // The stream's type as a WAVE format record: tag MPEG Layer-3, block align = frame length.
    WavFormat Format() const;
    bool HasVbrHeader() const { return m_vbr.found; }
    int BitRate() const { return m_bitRate; }
    int SampleRate() const { return m_header.sampleRate; }
    int Channels() const { return m_header.Channels(); }
    // From the VBR header's frame count; 0 when there is none.
    int64_t VbrDuration() const { return m_vbrDuration; }
    // From the average byte rate of the frames counted so far; 0 before the first one.
    int64_t DurationEstimate() const { return m_durationEstimate; }

private:
    void CountFrame(int byteRate);

    MpegStreamReader m_stream;
    MpegAudioHeader m_header;
    VbrHeaderInfo m_vbr;
    int64_t m_dataStart = 0;
    int m_bitRate = 0;
    int64_t m_vbrDuration = 0;
    int64_t m_durationEstimate = 0;
    int64_t m_byteRateSum = 0;
    // Start of every frame already counted, ascending: frames come in order (a seek back
    // meets them again), so a sorted array costs a few bytes per frame.
    std::vector<int64_t> m_counted;
};

}  // namespace rwsound
