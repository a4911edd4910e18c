// Embedded videos: streams encoded here with libavcodec (Sorenson H.263; H.264 through
// libx264, with pictures out of order), one colour per frame, show the frame their
// placement's ratio names, also after seeking back.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <functional>

#include "DrawingChecks.h"
#include "EncoderFixtures.h"
#include "VideoDecoding.h"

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

using ef::Packet;

// The packets, in decoding order, of frames of one colour each from the encoder of that
// name set up as setup says; empty when the encoder is not there. extradata gets the
// encoder's global headers.
std::vector<Packet> EncodeFrames(const std::vector<Rgba>& colours, const char* encoder,
                                 const std::function<void(AVCodecContext*)>& setup, Bytes* extradata = nullptr)
{
    ef::Encoded encoded = ef::Encode(
        encoder,
        [&setup](AVCodecContext* context) {
            context->width = kWidth;
            context->height = kHeight;
            context->pix_fmt = AV_PIX_FMT_YUV420P;
            context->time_base = {1, 12};
            context->gop_size = 100;
            setup(context);
        },
        [&colours](AVCodecContext*, AVFrame* frame, size_t n) {
            if (n >= colours.size())
                return false;
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = kWidth;
            frame->height = kHeight;
            av_frame_get_buffer(frame, 0);
            uint8_t y, u, v;
            ToYuv(colours[n], y, u, v);
            for (int row = 0; row < kHeight; ++row)
                std::fill_n(frame->data[0] + row * frame->linesize[0], kWidth, y);
            for (int row = 0; row < kHeight / 2; ++row) {
                std::fill_n(frame->data[1] + row * frame->linesize[1], kWidth / 2, u);
                std::fill_n(frame->data[2] + row * frame->linesize[2], kWidth / 2, v);
            }
            return true;
        });
    if (extradata != nullptr)
        *extradata = encoded.extradata;
    return encoded.packets;
}

// The NAL units of a byte stream (start codes between them).
std::vector<Bytes> NalUnits(const Bytes& stream)
{
    std::vector<Bytes> units;
    size_t start = SIZE_MAX;
    for (size_t i = 0; i + 3 <= stream.size();) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            if (start != SIZE_MAX) {
                size_t end = i;
                while (end > start && stream[end - 1] == 0)
                    --end;
                units.emplace_back(stream.begin() + static_cast<ptrdiff_t>(start), stream.begin() + static_cast<ptrdiff_t>(end));
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start != SIZE_MAX && start < stream.size())
        units.emplace_back(stream.begin() + static_cast<ptrdiff_t>(start), stream.end());
    return units;
}

// An H.264 decoder configuration record of the headers' sequence and picture parameter
// sets, NAL units then given with 4-byte lengths.
Bytes ConfigurationRecord(const Bytes& headers)
{
    Bytes sps, pps;
    for (const Bytes& unit : NalUnits(headers)) {
        if ((unit[0] & 0x1F) == 7)
            sps = unit;
        if ((unit[0] & 0x1F) == 8)
            pps = unit;
    }
    if (sps.size() < 4 || pps.empty())
        return {};
    Bytes record = {1, sps[1], sps[2], sps[3], 0xFF, 0xE1};
    record.push_back(static_cast<uint8_t>(sps.size() >> 8));
    record.push_back(static_cast<uint8_t>(sps.size()));
    record.insert(record.end(), sps.begin(), sps.end());
    record.push_back(1);
    record.push_back(static_cast<uint8_t>(pps.size() >> 8));
    record.push_back(static_cast<uint8_t>(pps.size()));
    record.insert(record.end(), pps.begin(), pps.end());
    return record;
}

// A video frame's H.264 data: packet type, composition time in milliseconds, then NAL
// units with 4-byte lengths.
Bytes AvcPacket(uint8_t type, int32_t compositionMs, const Bytes& payload)
{
    Bytes data = {type, static_cast<uint8_t>(compositionMs >> 16), static_cast<uint8_t>(compositionMs >> 8),
                  static_cast<uint8_t>(compositionMs)};
    if (type != 1)
        return data + payload;
    for (const Bytes& unit : NalUnits(payload)) {
        fx::Put32(data, 0);
        for (int k = 0; k < 4; ++k)
            data[data.size() - 4 + static_cast<size_t>(k)] = static_cast<uint8_t>(unit.size() >> (24 - 8 * k));
        data.insert(data.end(), unit.begin(), unit.end());
    }
    return data;
}

Bytes VideoStreamDef(uint16_t id, uint16_t frames, uint8_t codec = 2)
{
    Bytes body;
    fx::Put16(body, id);
    fx::Put16(body, frames);
    fx::Put16(body, kWidth);
    fx::Put16(body, kHeight);
    body.push_back(0);   // no deblocking, no smoothing
    body.push_back(codec);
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
    const std::vector<Packet> packets = EncodeFrames(colours, "flv", [](AVCodecContext* context) {
        context->max_b_frames = 0;
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = FF_QP2LAMBDA * 2;
    });
    if (packets.size() != colours.size())
        GTEST_SKIP() << "no Sorenson H.263 encoder";
    Bytes tags = fx::BackgroundTag(0, 0, 0) + VideoStreamDef(1, static_cast<uint16_t>(colours.size()));
    for (size_t i = 0; i < packets.size(); ++i) {
        const uint16_t frame = static_cast<uint16_t>(i);
        tags = tags + VideoFrameTag(1, frame, packets[i].data) + (i > 0 ? pm::Remove(1) : Bytes()) +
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
    // A drawing that may decode one frame at a time gets to the frame asked for over as many
    // drawings, each going on where the one before stopped.
    std::vector<rwplayer::VideoFrameData> frames;
    for (const Packet& p : packets)
        frames.push_back(std::make_shared<const Bytes>(p.data));
    rwplayer::VideoDecoder decoder(2, kWidth, kHeight, 24);
    std::shared_ptr<cairo_surface_t> picture;
    for (int drawing = 0; drawing < 4; ++drawing) {
        int decodes = 1;
        picture = decoder.FrameAt(3, frames, decodes);
        EXPECT_EQ(decodes, 0) << "drawing " << drawing;
    }
    ASSERT_TRUE(picture);
    cairo_surface_flush(picture.get());
    const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(picture.get()));
    EXPECT_TRUE(Near(pixels[0], Argb(colours[3]), 24));
}

// H.264 with pictures coded out of order: the decoder configuration comes first (sharing
// frame 0 with the first picture), each frame's composition time puts its picture at the
// frame it shows in, and seeking back decodes again from the start.
TEST(PlayerVideo, H264PicturesShowAtTheirCompositionTime)
{
    const std::vector<Rgba> colours = {kRed, kGreen, kBlue, kWhite, kRed, kBlue, kGreen, kWhite};
    Bytes headers;
    const std::vector<Packet> packets = EncodeFrames(
        colours, "libx264",
        [](AVCodecContext* context) {
            context->max_b_frames = 2;
            context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            av_opt_set(context->priv_data, "preset", "fast", 0);
            av_opt_set(context->priv_data, "qp", "10", 0);
        },
        &headers);
    if (packets.size() != colours.size())
        GTEST_SKIP() << "no H.264 encoder";
    ASSERT_TRUE(std::any_of(packets.begin(), packets.end(), [](const Packet& p) { return p.pts != p.dts; }))
        << "the encoder made no pictures out of order";
    const uint16_t count = static_cast<uint16_t>(colours.size());
    Bytes tags = fx::BackgroundTag(0, 0, 0) + VideoStreamDef(1, count, 7) +
                 VideoFrameTag(1, 0, AvcPacket(0, 0, ConfigurationRecord(headers)));
    for (size_t i = 0; i < packets.size(); ++i) {
        const uint16_t frame = static_cast<uint16_t>(i);
        // Frame i is the i-th picture decoded; it shows at the frame of its presentation time.
        const auto composition = static_cast<int32_t>(std::lround((packets[i].pts - static_cast<int64_t>(i)) * 1000 / 24.0));
        tags = tags + VideoFrameTag(1, frame, AvcPacket(1, composition, packets[i].data)) +
               (i > 0 ? pm::Remove(1) : Bytes()) + df::PlaceDef({1, 1, nullptr, nullptr, static_cast<int>(i)}) +
               fx::ShowFrame();
    }
    tags = tags + VideoFrameTag(1, count, AvcPacket(2, 0, {}));
    pm::MovieFile file(pm::MovieWith(count, tags), ".swf");
    rwplayer::CPlayer player;
    player.PutMovie(file.path());
    for (int frame : {0, 1, 2, 3, 4, 5, 6, 7, 2, 0, 5}) {
        SCOPED_TRACE(frame);
        player.GotoFrame(frame);
        const pr::Surface s = pr::RenderPlayer(player, 550, 400);
        EXPECT_TRUE(Near(Pixel(s, kWidth / 2, kHeight / 2), Argb(colours[static_cast<size_t>(frame)]), 24));
    }
}
