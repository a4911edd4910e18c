/*
 * Turns the coded frames of a video stream into pictures on one cairo surface that is reused while
 * playback goes forward. FrameAt drives the work: it opens or reopens the decoder, feeds data in
 * frame order until frame n and any needed lookahead went in, then has Show bring the due picture
 * to the surface. Between them, Feed works out each picture's time, Send hands the packet to
 * libavcodec and Receive queues what comes out in m_pending. The counters m_fed and m_shown keep
 * the progress, so a call that ran out of maxDecodes is continued by the next one.
 */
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
// Decoded pictures waiting for their frame, at most.
constexpr size_t kMaxPending = 32;
// Frames the decoder may be fed ahead of the one shown, at most.
constexpr int kMaxLookahead = 16;

AVCodecID CodecIdOf(uint8_t codec)
{
    switch (static_cast<VideoCodec>(codec)) {
    case VideoCodec::SorensonH263: return AV_CODEC_ID_FLV1;
    case VideoCodec::ScreenVideo: return AV_CODEC_ID_FLASHSV;
    case VideoCodec::Vp6: return AV_CODEC_ID_VP6F;
    case VideoCodec::Vp6Alpha: return AV_CODEC_ID_VP6A;
    case VideoCodec::ScreenVideo2: return AV_CODEC_ID_FLASHSV2;
    case VideoCodec::H264: return AV_CODEC_ID_H264;
    default: return AV_CODEC_ID_NONE;
    }
}

uint8_t ClampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// BT.601 video-range YUV to ARGB. With an alpha plane (full range) the colour counts as
// premultiplied already: each channel is only capped at the alpha.
uint32_t Argb(int y, int u, int v, int alpha = 255)
{
    // Fixed point with 8 fraction bits; the 128 added below rounds. Luma 16 with neutral chroma
    // (128) gives 0, and luma 235 gives (219 * 298 + 128) >> 8 = 255.
    const int c = (y - 16) * 298, d = u - 128, e = v - 128;
    const int r = std::min<int>(ClampByte((c + 409 * e + 128) >> 8), alpha);
    const int g = std::min<int>(ClampByte((c - 100 * d - 208 * e + 128) >> 8), alpha);
    const int b = std::min<int>(ClampByte((c + 516 * d + 128) >> 8), alpha);
    return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

// Writes the frame's pixels into the surface (both the same size); false for a pixel format
// the player does not convert.
bool ConvertFrame(const AVFrame* frame, cairo_surface_t* surface)
{
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // The decoded size can differ from the declared one, so only the part both share is written;
    // the rest of the surface keeps its old pixels.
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
                // Cairo's ARGB32 is a 32-bit word in the machine's byte order, so the pixel is
                // built as a number, not byte by byte. BGR24 stores blue first, hence p[2] for
                // red.
                row[x] = 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
                continue;
            }
            const int luma = frame->data[0][static_cast<ptrdiff_t>(y) * frame->linesize[0] + x];
            // In 4:2:0 one chroma sample serves a block of 2 by 2 pixels: pixels (6, 4) and (7, 5)
            // both read chroma (3, 2).
            const int u = frame->data[1][static_cast<ptrdiff_t>(y / 2) * frame->linesize[1] + x / 2];
            const int v = frame->data[2][static_cast<ptrdiff_t>(y / 2) * frame->linesize[2] + x / 2];
            row[x] = format == AV_PIX_FMT_YUVA420P
                         ? Argb(luma, u, v, frame->data[3][static_cast<ptrdiff_t>(y) * frame->linesize[3] + x])
                         : Argb(luma, u, v);
        }
    }
    cairo_surface_mark_dirty(surface);
    return true;
}

}  // namespace

// Out-of-range sizes are clamped, not refused: a side of 5000 becomes 4096, and a negative one
// becomes 0, which Open then rejects. A frame rate that is NaN, not positive, or 1000 and more
// falls back to 12.
VideoDecoder::VideoDecoder(uint8_t codec, int width, int height, double frameRate,
                           std::vector<uint8_t> configuration)
    : m_codec(codec), m_width(std::clamp(width, 0, kMaxVideoSide)), m_height(std::clamp(height, 0, kMaxVideoSide)),
      m_frameRate(frameRate > 0 && frameRate < 1000 ? frameRate : 12.0), m_configuration(std::move(configuration))
{
}

VideoDecoder::~VideoDecoder()
{
    ReleasePending();
    avcodec_free_context(&m_context);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
}

// The queue owns its frames through raw pointers, so they must be freed before the entries are
// cleared.
void VideoDecoder::ReleasePending()
{
    for (AVFrame* frame : m_pending)
        av_frame_free(&frame);
    m_pending.clear();
}

bool VideoDecoder::Open()
{
    // A decoder left from an earlier run goes first, which makes Open usable for restarting as
    // well. The frame and packet buffers further down are kept and reused.
    avcodec_free_context(&m_context);
    m_drained = false;
    const AVCodec* codec = avcodec_find_decoder(CodecIdOf(m_codec));
    if (codec == nullptr || m_width <= 0 || m_height <= 0)
        return false;
    av_log_set_level(AV_LOG_QUIET);
    m_context = avcodec_alloc_context3(codec);
    if (m_context == nullptr)
        return false;
    m_context->width = m_width;
    m_context->height = m_height;
    // With frame threads libavcodec would hold pictures back by further frames, while Lookahead
    // counts only the reordering delay.
    m_context->thread_count = 1;
    if (!m_configuration.empty() && m_configuration.size() < static_cast<size_t>(INT32_MAX / 2)) {
        const size_t size = m_configuration.size();
        // The context takes ownership of extradata and frees it itself, so it must come from
        // libav's allocator. Decoders may read past the end, which is why zeroed padding follows
        // the data.
        m_context->extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
        if (m_context->extradata == nullptr) {
            avcodec_free_context(&m_context);
            return false;
        }
        std::memcpy(m_context->extradata, m_configuration.data(), size);
        m_context->extradata_size = static_cast<int>(size);
    }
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

void VideoDecoder::Send(const uint8_t* data, size_t size, int64_t pts)
{
    if (m_context == nullptr || size == 0 || size > static_cast<size_t>(INT32_MAX / 2))
        return;
    // The packet still holds the data of the previous call, and av_new_packet would overwrite that
    // reference without releasing it.
    av_packet_unref(m_packet);
    if (av_new_packet(m_packet, static_cast<int>(size)) < 0)
        return;
    std::memcpy(m_packet->data, data, size);
    m_packet->pts = pts;
    // Receive empties the decoder after each accepted packet, so the next one finds room. A packet
    // the decoder rejects gives no picture, and feeding goes on with the next frame.
    if (avcodec_send_packet(m_context, m_packet) == 0)
        Receive();
}

void VideoDecoder::Receive()
{
    while (avcodec_receive_frame(m_context, m_frame) == 0) {
        // A full queue gives up its oldest picture, so memory stays bounded and the newest
        // pictures survive.
        if (m_pending.size() >= kMaxPending) {
            av_frame_free(&m_pending.front());
            m_pending.pop_front();
        }
        // The clone is a new reference to the same picture buffers, not a copy of the pixels; it
        // stays valid after m_frame is released below.
        m_pending.push_back(av_frame_clone(m_frame));
        if (m_pending.back() == nullptr)
            m_pending.pop_back();
        av_frame_unref(m_frame);
    }
}

void VideoDecoder::Feed(int n, const std::vector<uint8_t>& data)
{
    // These codecs have no packet header or composition time: the whole data is one picture, due
    // at its own frame number.
    if (static_cast<VideoCodec>(m_codec) != VideoCodec::H264) {
        Send(data.data(), data.size(), n);
        return;
    }
    if (data.size() <= kAvcHeaderSize || data[0] != kAvcPictures)
        return;
    // The composition time (milliseconds, signed) moves the picture off its frame.
    const int32_t composition =
        static_cast<int32_t>(uint32_t{data[1]} << 24 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 8) >> 8;
    // The 24-bit time was shifted to the top of the word and back, which carries its sign: FF FF
    // D8 is -40 ms. At 25 frames per second that moves the picture one frame earlier, and 80 ms
    // moves it two frames later.
    Send(data.data() + kAvcHeaderSize, data.size() - kAvcHeaderSize, n + std::lround(composition * m_frameRate / 1000.0));
}

int VideoDecoder::Lookahead() const
{
    if (m_context == nullptr || static_cast<VideoCodec>(m_codec) != VideoCodec::H264)
        return 0;
    return std::clamp(m_context->has_b_frames, 0, kMaxLookahead);
}

bool VideoDecoder::HasPictureAfter(int n) const
{
    // Pictures leave the decoder in display order, so one later than n means that none for n or
    // before is still to come.
    return std::any_of(m_pending.begin(), m_pending.end(), [n](const AVFrame* f) { return f->pts > n; });
}

// The newest picture due by frame n becomes the one shown; the ones before it are dropped.
// The picture stands for frame n once every frame up to n went in.
void VideoDecoder::Show(int n)
{
    // If maxDecodes ran out before frame n went in, m_shown stays behind and the next call for n
    // continues instead of returning early.
    if (m_fed >= n)
        m_shown = n;
    AVFrame* due = nullptr;
    while (!m_pending.empty() && m_pending.front()->pts <= n) {
        // Each newer due picture replaces the one found before it. With times 3, 4 and 6 queued
        // and n = 5, 3 is freed, 4 is shown and 6 stays.
        av_frame_free(&due);
        due = m_pending.front();
        m_pending.pop_front();
    }
    // With nothing due, as for a missing frame, the surface keeps the last picture.
    if (due == nullptr)
        return;
    if (!m_picture) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height);
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
            m_picture.reset(surface, cairo_surface_destroy);
        else
            cairo_surface_destroy(surface);
    }
    if (m_picture) {
        // Cairo must finish its own drawing before the pixels are written directly; ConvertFrame
        // marks them changed afterwards. Pointers handed out earlier share this surface and show
        // the new picture too.
        cairo_surface_flush(m_picture.get());
        ConvertFrame(due, m_picture.get());
    }
    av_frame_free(&due);
}

std::shared_ptr<cairo_surface_t> VideoDecoder::FrameAt(int n, const std::vector<VideoFrameData>& frames,
                                                       int& maxDecodes)
{
    if (n < 0 || frames.empty())
        return nullptr;
    // A request past the end stands for the last frame, so the final picture stays up.
    n = std::min(n, static_cast<int>(frames.size()) - 1);
    if (n == m_shown)
        return m_picture;
    if (n < m_shown || m_context == nullptr) {
        // Back to the start: the frames before are needed again.
        ReleasePending();
        // Dropping the surface keeps a failed restart from answering with a picture of a later
        // frame.
        m_picture.reset();
        m_fed = m_shown = -1;
        if (!Open())
            return nullptr;
    }
    const int last = static_cast<int>(frames.size()) - 1;
    // Frames up to n are needed in any case; beyond it, feeding stops at the first picture later
    // than n. For n = 10 and a lookahead of 2, frames 11 and 12 go in at most.
    while (maxDecodes > 0 && m_fed < last && (m_fed < n || (m_fed < n + Lookahead() && !HasPictureAfter(n)))) {
        --maxDecodes;
        ++m_fed;
        if (frames[static_cast<size_t>(m_fed)])
            Feed(m_fed, *frames[static_cast<size_t>(m_fed)]);
    }
    if (m_fed == last && !m_drained && m_context != nullptr && Lookahead() > 0) {
        // Nothing more comes in: the decoder gives out the pictures it holds back.
        m_drained = true;
        // A null packet starts draining, after which the decoder takes no more data until Open
        // makes a new one. That is why it waits for the last frame.
        if (avcodec_send_packet(m_context, nullptr) == 0)
            Receive();
    }
    Show(n);
    return m_picture;
}

}  // namespace rwplayer
