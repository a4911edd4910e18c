// MPEG audio held in memory: finds the first real audio frame and keeps its header as the
// description of the stream; cuts the bare frames out of a sound's data.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/sound/ByteReader.h"
#include "media/sound/MpegStreamReader.h"

namespace rwsound {

class Mp3Source {
public:
    // False for no data or when no first audio frame is found.
    bool OpenMemory(const void* data, int64_t length);
    void Close();
    bool IsOpen() const { return m_reader != nullptr; }

    const MpegAudioHeader& FirstHeader() const { return m_first.header; }
    int64_t FirstFrameStart() const { return m_first.start; }
    int64_t EndLimit() const { return m_reader ? m_reader->EndLimit() : 0; }
    bool HasVbrHeaderFrame() const { return m_first.vbr.found; }
    int SampleRate() const { return m_first.header.sampleRate; }
    int Channels() const { return m_first.header.Channels(); }
    int BitRate() const { return m_first.header.bitRate; }

    // The bytes from the first audio frame to the end of the audio (a trailing ID3v1 tag
    // excluded); empty when not open.
    std::vector<uint8_t> AudioFrames() const;

    // The reader, for walking frame headers after the first one.
    MpegStreamReader* Reader() { return m_reader.get(); }

private:
    std::unique_ptr<MemoryByteReader> m_bytes;
    std::unique_ptr<MpegStreamReader> m_reader;
    MpegStreamReader::FirstFrame m_first;
};

}  // namespace rwsound
