// The frames of an embedded video stream (DefineVideoStream with its VideoFrame tags) as
// cairo pictures, decoded with libavcodec: Sorenson H.263, screen video 1 and 2, VP6 and
// VP6 with alpha. Frames depend on the ones before them, so the decoder goes on from the
// last frame it decoded, or starts again from the first when asked for an earlier one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace rwplayer {

using VideoFrameData = std::shared_ptr<const std::vector<uint8_t>>;

// The codec numbers of DefineVideoStream.
enum class VideoCodec : uint8_t {
    SorensonH263 = 2,
    ScreenVideo = 3,
    Vp6 = 4,
    Vp6Alpha = 5,
    ScreenVideo2 = 6,
};

class VideoDecoder {
public:
    // A decoder for the stream's codec and size (pixels); without libavcodec support for the
    // codec every frame is empty.
    VideoDecoder(uint8_t codec, int width, int height);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // The picture of frame n (frames: the VideoFrame data by frame number, null where a frame
    // is missing); null when nothing could be decoded up to it. At most maxDecodes frames
    // are decoded in one call, counted down.
    std::shared_ptr<cairo_surface_t> FrameAt(int n, const std::vector<VideoFrameData>& frames, int& maxDecodes);

private:
    bool Open();
    bool Decode(const std::vector<uint8_t>& data);
    void KeepPicture();

    uint8_t m_codec;
    int m_width, m_height;
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_last = -1;                              // the last frame decoded
    std::shared_ptr<cairo_surface_t> m_picture;   // its picture
};

}  // namespace rwplayer
