// VideoFrame: one encoded frame added to its video's frame table, and written from it.
#include <cstring>

#include "SWFMovieData.h"
#include "SWFTags.h"
#include "swf/codecs/VideoStreamCodec.h"
#include "swf/io/BitStream.h"

// Moves encoded frames between tag bodies and a video's frame table. Reading takes the stream id
// and frame number from the first four bytes and hands the rest to AddFrame with a keyframe flag.
// That flag depends on the codec id in the frame table's info, so the stream definition has to be
// parsed before its frames. Writing looks up frame n, marks its entry as written and copies its
// bytes into a newly allocated tag.
VideoFrameBody ReadVideoFrameBody(const uint8_t* body, size_t length)
{
    CSWFBitStream s(body, static_cast<int64_t>(length));
    VideoFrameBody r;
    r.streamId = s.ReadUI16();
    r.frameNumber = s.ReadUI16();
    if (length > kVideoFrameHeaderLength)
        r.data.assign(body + kVideoFrameHeaderLength, body + length);
    return r;
}

std::vector<uint8_t> WriteVideoFrameBody(const VideoFrameBody& record)
{
    std::vector<uint8_t> body(kVideoFrameHeaderLength, 0);
    CSWFBitStream s(body.data(), kVideoFrameHeaderLength);
    s.WriteUI16(record.streamId);
    s.WriteUI16(record.frameNumber);
    body.insert(body.end(), record.data.begin(), record.data.end());
    return body;
}

namespace {

// The picture type of a Sorenson H.263 picture header: bits 6 and 5 of the byte that
// follows the picture size field (whose place depends on that size).
bool IsSorensonIntraPicture(const uint8_t* data, size_t size)
{
    if (size < 5)
        return false;
    // The three size bits straddle two bytes: data[3] = 0x01 with data[4] = 0x00 gives 2, so the
    // type bits are in byte 4. Sizes 0 and 1 are followed by explicit dimensions of two or four
    // bytes, which push them to byte 6 or 8.
    const int pictureSize = ((data[3] & 3) << 1) | (data[4] >> 7);
    const size_t typeByte = pictureSize == 0 ? 6 : pictureSize == 1 ? 8 : 4;
    if (typeByte >= size)
        return false;
    return (data[typeByte] & 0x60) == 0;
}

}  // namespace

bool IsVideoKeyFrame(int codecId, const uint8_t* data, size_t size)
{
    return codecId == kVideoCodecSorensonH263 && IsSorensonIntraPicture(data, size);
}

int TagVideoFrame::ReadBody()
{
    CSWFBitStream stream(GetBody(), m_length);
    m_streamId = stream.ReadUI16();
    m_frameNumber = stream.ReadUI16();
    return 1;
}

int TagVideoFrame::AppendToVideo(SWFMovieData::CVideo* video)
{
    ReadBody();
    // A body too short for both numbers adds no frame to the video, yet still answers 1.
    if (m_length < kVideoFrameHeaderLength || GetBody() == nullptr)
        return 1;
    const uint8_t* data = GetBody() + kVideoFrameHeaderLength;
    const size_t size = static_cast<size_t>(m_length) - kVideoFrameHeaderLength;
    const bool keyframe = IsVideoKeyFrame(video->FrameTable()->info->codecId, data, size);
    return video->AddFrame(data, static_cast<uint32_t>(size), m_frameNumber, keyframe);
}

int TagVideoFrame::BuildFromVideo(SWFMovieData::CVideo* video, int n)
{
    // The count grows before the lookup, so a frame without an entry still extends it: n = 9
    // raises a count of 4 to 10. It stops at 65535, the most its 16 bits hold.
    if (n >= 0 && n + 1 > video->frameCount)
        video->frameCount = static_cast<uint16_t>(n + 1 > 0xFFFF ? 0xFFFF : n + 1);
    SWFMovieData::VideoFrameEntry* entry = video->FrameTable()->FrameAt(n);
    // A missing or already written frame answers -1 and no tag is allocated.
    if (entry == nullptr || entry->written)
        return -1;
    entry->written = 1;
    VideoFrameBody r;
    r.streamId = video->streamId;
    r.frameNumber = static_cast<uint16_t>(n);
    r.data.assign(entry->data, entry->data + entry->size);
    m_streamId = r.streamId;
    m_frameNumber = r.frameNumber;
    const std::vector<uint8_t> body = WriteVideoFrameBody(r);
    Alloc(kTagVideoFrame, static_cast<int>(body.size()));
    if (GetBody() != nullptr)
        std::memcpy(GetBody(), body.data(), body.size());
    return 0;
}
