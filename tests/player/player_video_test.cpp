// Embedded videos: a stream encoded here with libavcodec's Sorenson H.263 encoder, one colour
// per frame, shows the frame its placement's ratio names, also after seeking back.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "DrawingChecks.h"

using namespace dc;
using df::Bytes;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// BT.601 video range.
void ToYuv(Rgba c, uint8_t& y, uint8_t& u, uint8_t& v)
{
    y = static_cast<uint8_t>(16 + (66 * c.r + 129 * c.g + 25 * c.b + 128) / 256);
    u = static_cast<uint8_t>(128 + (-38 * c.r - 74 * c.g + 112 * c.b + 128) / 256);
    v = static_cast<uint8_t>(128 + (112 * c.r - 94 * c.g - 18 * c.b + 128) / 256);
}

// The packets of frames of one colour each (the first one intra, the rest predicted);
// empty when the encoder is not there.
std::vector<Bytes> EncodeFrames(const std::vector<Rgba>& colours)
{
    std::vector<Bytes> packets;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLV1);
    if (codec == nullptr)
        return packets;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = kWidth;
    context->height = kHeight;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = {1, 12};
    context->gop_size = 100;
    context->max_b_frames = 0;
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = FF_QP2LAMBDA * 2;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    if (avcodec_open2(context, codec, nullptr) == 0) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = kWidth;
        frame->height = kHeight;
        av_frame_get_buffer(frame, 0);
        auto drain = [&] {
            while (avcodec_receive_packet(context, packet) == 0) {
                packets.emplace_back(packet->data, packet->data + packet->size);
                av_packet_unref(packet);
            }
        };
        for (size_t i = 0; i < colours.size(); ++i) {
            av_frame_make_writable(frame);
            uint8_t y, u, v;
            ToYuv(colours[i], y, u, v);
            for (int row = 0; row < kHeight; ++row)
                std::fill_n(frame->data[0] + row * frame->linesize[0], kWidth, y);
            for (int row = 0; row < kHeight / 2; ++row) {
                std::fill_n(frame->data[1] + row * frame->linesize[1], kWidth / 2, u);
                std::fill_n(frame->data[2] + row * frame->linesize[2], kWidth / 2, v);
            }
            frame->pts = static_cast<int64_t>(i);
            avcodec_send_frame(context, frame);
            drain();
        }
        avcodec_send_frame(context, nullptr);
        drain();
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return packets;
}

Bytes VideoStreamDef(uint16_t id, uint16_t frames)
{
    Bytes body;
    fx::Put16(body, id);
    fx::Put16(body, frames);
    fx::Put16(body, kWidth);
    fx::Put16(body, kHeight);
    body.push_back(0);   // no deblocking, no smoothing
    body.push_back(2);   // Sorenson H.263
    return fx::Tag(kTagDefineVideoStream, body);
}

Bytes VideoFrameTag(uint16_t id, uint16_t frame, const Bytes& data)
{
    Bytes body;
    fx::Put16(body, id);
    fx::Put16(body, frame);
    return fx::Tag(kTagVideoFrame, body + data);
}

}  // namespace

TEST(PlayerVideo, PlacementsShowTheFrameTheirRatioNamesAlsoAfterSeekingBack)
{
    const std::vector<Rgba> colours = {kRed, kGreen, kBlue, kWhite};
    const std::vector<Bytes> packets = EncodeFrames(colours);
    if (packets.size() != colours.size())
        GTEST_SKIP() << "no Sorenson H.263 encoder";
    Bytes tags = fx::BackgroundTag(0, 0, 0) + VideoStreamDef(1, static_cast<uint16_t>(colours.size()));
    for (size_t i = 0; i < packets.size(); ++i) {
        const uint16_t frame = static_cast<uint16_t>(i);
        tags = tags + VideoFrameTag(1, frame, packets[i]) + (i > 0 ? pm::Remove(1) : Bytes()) +
               df::PlaceDef({1, 1, nullptr, nullptr, static_cast<int>(i)}) + fx::ShowFrame();
    }
    pm::MovieFile file(pm::MovieWith(static_cast<uint16_t>(colours.size()), tags), ".swf");
    rwplayer::CPlayer player;
    player.PutMovie(file.path());
    for (int frame : {0, 1, 2, 3, 1, 0, 2}) {
        SCOPED_TRACE(frame);
        player.GotoFrame(frame);
        const pr::Surface s = pr::RenderPlayer(player, 550, 400);
        EXPECT_TRUE(Near(Pixel(s, kWidth / 2, kHeight / 2), Argb(colours[static_cast<size_t>(frame)]), 24));
        EXPECT_TRUE(Near(Pixel(s, kWidth + 10, kHeight / 2), 0xFF000000));
    }
}
