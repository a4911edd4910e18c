// DefineVideoStream: the stream definition read into a video and written from it.
#include "swf/codecs/VideoStreamCodec.h"

#include <cstring>

#include "SWFMovieData.h"
#include "SWFTags.h"
#include "swf/io/BitStream.h"

// Converts a video stream definition between its ten-byte body and a video with its frame table's
// info. Parsing copies size and codec id into info, where frame parsing later finds the codec for
// its keyframe test. Building resets the video's frame count and keeps a pointer to the count's
// place in the tag body, so it has to run before the frames are built, which raise the count again
// from zero.
VideoStreamBody ReadVideoStreamBody(const uint8_t* body, size_t length)
{
    CSWFBitStream s(body, static_cast<int64_t>(length));
    VideoStreamBody r;
    r.characterId = s.ReadUI16();
    r.frameCount = s.ReadUI16();
    r.width = s.ReadUI16();
    r.height = s.ReadUI16();
    r.flags = s.ReadUI8();
    r.codecId = s.ReadUI8();
    return r;
}

std::vector<uint8_t> WriteVideoStreamBody(const VideoStreamBody& record)
{
    // The order of the writes fixes the offsets: the count lies at byte 2, right after the id, and
    // BuildFromVideo points there.
    std::vector<uint8_t> body(kVideoStreamBodyLength, 0);
    CSWFBitStream s(body.data(), kVideoStreamBodyLength);
    s.WriteUI16(record.characterId);
    s.WriteUI16(record.frameCount);
    s.WriteUI16(record.width);
    s.WriteUI16(record.height);
    s.WriteUI8(record.flags);
    s.WriteUI8(record.codecId);
    return body;
}

int TagDefineVideoStream::ParseIntoVideo(SWFMovieData::CVideo* video)
{
    const VideoStreamBody r = ReadVideoStreamBody(GetBody(), static_cast<size_t>(m_length));
    SWFMovieData::VideoStreamInfo* info = video->FrameTable()->info;
    m_characterId = r.characterId;
    m_frameCount = r.frameCount;
    video->frameCount = r.frameCount;
    m_width = r.width;
    m_height = r.height;
    info->width = r.width;
    info->height = r.height;
    // The flags stay in the tag; the video gets no copy, and a later build writes zero.
    m_videoFlags = r.flags;
    m_codecId = r.codecId;
    info->codecId = r.codecId;
    BindSymbol(video);
    return 0;
}

int TagDefineVideoStream::BuildFromVideo(SWFMovieData::CVideo* video)
{
    const SWFMovieData::VideoStreamInfo* info = video->FrameTable()->info;
    VideoStreamBody r;
    r.characterId = video->streamId;
    // This is the count from before the reset below, and it stands in the body until the field is
    // overwritten.
    r.frameCount = video->frameCount;
    r.width = static_cast<uint16_t>(info->width);
    r.height = static_cast<uint16_t>(info->height);
    r.codecId = static_cast<uint8_t>(info->codecId);
    m_characterId = r.characterId;
    m_frameCount = r.frameCount;
    m_width = r.width;
    m_height = r.height;
    m_videoFlags = 0;
    m_codecId = r.codecId;

    const std::vector<uint8_t> body = WriteVideoStreamBody(r);
    Alloc(kTagDefineVideoStream, kVideoStreamBodyLength);
    video->frameCount = 0;
    // Cleared before the allocation is tested, so a failure leaves no pointer into an earlier
    // tag's buffer.
    video->frameCountField = nullptr;
    if (GetBody() == nullptr)
        return 1;
    std::memcpy(GetBody(), body.data(), body.size());
    // The frame-count field, for the timeline writer to fill in once the frames are written.
    video->frameCountField = reinterpret_cast<uint16_t*>(GetBody() + 2);
    return 1;
}
