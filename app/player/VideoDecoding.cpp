#include "VideoDecoding.h"

#include <cairo.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstring>

namespace rwplayer {

namespace {

// Largest picture side a stream may declare.
constexpr int kMaxVideoSide = 4096;

AVCodecID CodecIdOf(uint8_t codec)
{
    switch (static_cast<VideoCodec>(codec)) {
    case VideoCodec::SorensonH263: return AV_CODEC_ID_FLV1;
    case VideoCodec::ScreenVideo: return AV_CODEC_ID_FLASHSV;
    case VideoCodec::Vp6: return AV_CODEC_ID_VP6F;
    case VideoCodec::Vp6Alpha: return AV_CODEC_ID_VP6A;
    case VideoCodec::ScreenVideo2: return AV_CODEC_ID_FLASHSV2;
    default: return AV_CODEC_ID_NONE;
    }
}

uint8_t ClampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// BT.601 video-range YUV to premultiplied ARGB.
uint32_t Argb(int y, int u, int v, int alpha)
{
    const int c = (y - 16) * 298, d = u - 128, e = v - 128;
    const int r = ClampByte((c + 409 * e + 128) >> 8);
    const int g = ClampByte((c - 100 * d - 208 * e + 128) >> 8);
    const int b = ClampByte((c + 516 * d + 128) >> 8);
    return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(r * alpha / 255) << 16 |
           static_cast<uint32_t>(g * alpha / 255) << 8 | static_cast<uint32_t>(b * alpha / 255);
}

// Writes the frame's pixels into the surface (both the same size); false for a pixel format
// the player does not convert.
bool ConvertFrame(const AVFrame* frame, cairo_surface_t* surface)
{
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int w = std::min(frame->width, cairo_image_surface_get_width(surface));
    const int h = std::min(frame->height, cairo_image_surface_get_height(surface));
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const bool planar = format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVA420P;
    if (!planar && format != AV_PIX_FMT_BGR24)
        return false;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            if (!planar) {
                const uint8_t* p = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0] + 3 * x;
                row[x] = 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
                continue;
            }
            const int luma = frame->data[0][static_cast<ptrdiff_t>(y) * frame->linesize[0] + x];
            const int u = frame->data[1][static_cast<ptrdiff_t>(y / 2) * frame->linesize[1] + x / 2];
            const int v = frame->data[2][static_cast<ptrdiff_t>(y / 2) * frame->linesize[2] + x / 2];
            // The alpha plane is coded in video range too.
            const int alpha = format == AV_PIX_FMT_YUVA420P
                                  ? ClampByte((frame->data[3][static_cast<ptrdiff_t>(y) * frame->linesize[3] + x] - 16) *
                                              255 / 219)
                                  : 255;
            row[x] = Argb(luma, u, v, alpha);
        }
    }
    cairo_surface_mark_dirty(surface);
    return true;
}

}  // namespace

VideoDecoder::VideoDecoder(uint8_t codec, int width, int height)
    : m_codec(codec), m_width(std::clamp(width, 0, kMaxVideoSide)), m_height(std::clamp(height, 0, kMaxVideoSide))
{
}

VideoDecoder::~VideoDecoder()
{
    avcodec_free_context(&m_context);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
}

bool VideoDecoder::Open()
{
    avcodec_free_context(&m_context);
    const AVCodec* codec = avcodec_find_decoder(CodecIdOf(m_codec));
    if (codec == nullptr || m_width <= 0 || m_height <= 0)
        return false;
    av_log_set_level(AV_LOG_QUIET);
    m_context = avcodec_alloc_context3(codec);
    if (m_context == nullptr)
        return false;
    m_context->width = m_width;
    m_context->height = m_height;
    m_context->thread_count = 1;
    if (avcodec_open2(m_context, codec, nullptr) < 0) {
        avcodec_free_context(&m_context);
        return false;
    }
    if (m_frame == nullptr)
        m_frame = av_frame_alloc();
    if (m_packet == nullptr)
        m_packet = av_packet_alloc();
    return m_frame != nullptr && m_packet != nullptr;
}

bool VideoDecoder::Decode(const std::vector<uint8_t>& data)
{
    if (data.empty() || data.size() > static_cast<size_t>(INT32_MAX / 2))
        return false;
    av_packet_unref(m_packet);
    if (av_new_packet(m_packet, static_cast<int>(data.size())) < 0)
        return false;
    std::memcpy(m_packet->data, data.data(), data.size());
    if (avcodec_send_packet(m_context, m_packet) < 0)
        return false;
    bool got = false;
    while (avcodec_receive_frame(m_context, m_frame) == 0) {
        KeepPicture();
        got = true;
    }
    return got;
}

void VideoDecoder::KeepPicture()
{
    if (!m_picture) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return;
        }
        m_picture.reset(surface, cairo_surface_destroy);
    }
    cairo_surface_flush(m_picture.get());
    ConvertFrame(m_frame, m_picture.get());
}

std::shared_ptr<cairo_surface_t> VideoDecoder::FrameAt(int n, const std::vector<VideoFrameData>& frames,
                                                       int& maxDecodes)
{
    if (n < 0 || frames.empty())
        return nullptr;
    n = std::min(n, static_cast<int>(frames.size()) - 1);
    if (n == m_last)
        return m_picture;
    if (n < m_last || m_context == nullptr) {
        // Back to the start: the frames before are needed again.
        m_picture.reset();
        m_last = -1;
        if (!Open())
            return nullptr;
    }
    for (int f = m_last + 1; f <= n && maxDecodes > 0; ++f) {
        --maxDecodes;
        m_last = f;
        if (frames[static_cast<size_t>(f)])
            Decode(*frames[static_cast<size_t>(f)]);
    }
    return m_picture;
}

}  // namespace rwplayer
