// The frames of an embedded video stream (DefineVideoStream with its VideoFrame tags) as
// cairo pictures, decoded with libavcodec: Sorenson H.263, screen video 1 and 2, VP6, VP6
// with alpha and H.264. Frames depend on the ones before them, so the decoder goes on from the
// last frame it decoded, or starts again from the first when asked for an earlier one.
// H.264 frames carry a packet type (decoder configuration, pictures, end of sequence) and a
// composition time: pictures may come out of the decoder later than their data went in, and
// each shows at the frame its composition time names.
#pragma once

#include <cstdint>
#include <deque>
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
    H264 = 7,
};

// The packet types of H.264 video frame data.
enum AvcPacketType : uint8_t {
    kAvcConfiguration = 0,   // the decoder configuration record
    kAvcPictures = 1,
    kAvcEndOfSequence = 2,
};
// Packet type and composition time come before an H.264 frame's data.
constexpr size_t kAvcHeaderSize = 4;

class VideoDecoder {
public:
    // A decoder for the stream's codec and size (pixels), in a movie of that frame rate
    // (H.264: with its decoder configuration record); without libavcodec support for the
    // codec every frame is empty.
    VideoDecoder(uint8_t codec, int width, int height, double frameRate, std::vector<uint8_t> configuration = {});
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // The picture of frame n (frames: the VideoFrame data by frame number, null where a frame
    // is missing); null when nothing could be decoded up to it. At most maxDecodes frames
    // are decoded in one call, counted down.
    std::shared_ptr<cairo_surface_t> FrameAt(int n, const std::vector<VideoFrameData>& frames, int& maxDecodes);

private:
    bool Open();
    // Feeds frame n's data to the decoder and keeps the pictures that come out.
    void Feed(int n, const std::vector<uint8_t>& data);
    void Send(const uint8_t* data, size_t size, int64_t pts);
    void Receive();
    // Frames decoded ahead of the one shown at most: the decoder's reordering depth.
    int Lookahead() const;
    bool HasPictureAfter(int n) const;
    void Show(int n);
    void ReleasePending();

    uint8_t m_codec;
    int m_width, m_height;
    double m_frameRate;
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    std::vector<uint8_t> m_configuration;         // H.264: the decoder configuration record
    int m_fed = -1;                               // the last frame whose data went in
    bool m_drained = false;                       // the decoder gave out what it held
    int m_shown = -1;                             // the frame the picture stands for
    std::deque<AVFrame*> m_pending;               // decoded, by time; not shown yet
    std::shared_ptr<cairo_surface_t> m_picture;   // the picture shown
};

}  // namespace rwplayer
