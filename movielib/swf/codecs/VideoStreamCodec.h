// The video codecs: the DefineVideoStream and VideoFrame bodies as typed records, each
// with its reader and its writer, and the keyframe test of Sorenson H.263 frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Codec ids of DefineVideoStream that this library tells apart.
enum VideoCodecId : uint8_t {
    kVideoCodecSorensonH263 = 2,
};

// DefineVideoStream: UI16 id, UI16 NumFrames, UI16 width, UI16 height, UI8 flags, UI8 codec.
struct VideoStreamBody {
    uint16_t characterId = 0;
    uint16_t frameCount = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t flags = 0;
    uint8_t codecId = 0;
    bool operator==(const VideoStreamBody&) const = default;
};

constexpr int kVideoStreamBodyLength = 10;

// Missing bytes read as zeros.
VideoStreamBody ReadVideoStreamBody(const uint8_t* body, size_t length);
std::vector<uint8_t> WriteVideoStreamBody(const VideoStreamBody& record);

// VideoFrame: UI16 stream id, UI16 frame number, the encoded frame.
struct VideoFrameBody {
    uint16_t streamId = 0;
    uint16_t frameNumber = 0;
    std::vector<uint8_t> data;
    bool operator==(const VideoFrameBody&) const = default;
};

// The bytes before a VideoFrame's frame data; a shorter body holds no frame.
constexpr int kVideoFrameHeaderLength = 4;

VideoFrameBody ReadVideoFrameBody(const uint8_t* body, size_t length);
std::vector<uint8_t> WriteVideoFrameBody(const VideoFrameBody& record);

// True when the frame data is an intra picture of the given codec (only Sorenson H.263
// frames are ever keyframes here). Data too short for its picture header is not one.
bool IsVideoKeyFrame(int codecId, const uint8_t* data, size_t size);
