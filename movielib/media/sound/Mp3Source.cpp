/*
 * Keeps a reader over MP3 bytes in memory, positioned at the first audio frame, and copies out the
 * span from there to the reader's end limit.
 */
#include "media/sound/Mp3Source.h"

namespace rwsound {

bool Mp3Source::OpenMemory(const void* data, int64_t length)
{
    Close();
    if (data == nullptr || length <= 0)
        return false;
    m_bytes = std::make_unique<MemoryByteReader>(static_cast<const uint8_t*>(data), size_t(length));
    m_reader = std::make_unique<MpegStreamReader>(*m_bytes);
    // Done before the search, so that neither it nor the end limit takes in a trailing tag.
    m_reader->ExcludeId3v1Tag();
    if (!m_reader->FindFirstFrame(m_first)) {
        Close();
        return false;
    }
    m_reader->Seek(m_first.start);
    return true;
}

void Mp3Source::Close()
{
    // The reader works on m_bytes, so it goes first.
    m_reader.reset();
    m_bytes.reset();
    m_first = MpegStreamReader::FirstFrame{};
}

std::vector<uint8_t> Mp3Source::AudioFrames() const
{
    if (!m_reader)
        return {};
    const uint8_t* data = m_bytes->Data();
    return std::vector<uint8_t>(data + m_first.start, data + m_reader->EndLimit());
}

}  // namespace rwsound
