// Media encoded in the tests with libavcodec's encoders, to be put into movies.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <functional>
#include <vector>

#include "SwfFixture.h"

namespace ef {

using fx::Bytes;

struct Packet {
    Bytes data;
    int64_t pts = 0, dts = 0;
};

struct Encoded {
    std::vector<Packet> packets;   // in decoding order
    Bytes extradata;               // the encoder's global headers
};

// The packets the encoder of that name makes, set up by setup, of the frames fill makes
// (fill(context, frame, n) gives frame n its format, size and samples or pixels, and answers
// false after the last); no packets when the encoder is not there or does not open.
inline Encoded Encode(const char* encoder, const std::function<void(AVCodecContext*)>& setup,
                      const std::function<bool(AVCodecContext*, AVFrame*, size_t)>& fill)
{
    Encoded out;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (codec == nullptr)
        return out;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    setup(context);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    if (avcodec_open2(context, codec, nullptr) == 0) {
        out.extradata.assign(context->extradata, context->extradata + context->extradata_size);
        auto drain = [&] {
            while (avcodec_receive_packet(context, packet) == 0) {
                out.packets.push_back({Bytes(packet->data, packet->data + packet->size), packet->pts, packet->dts});
                av_packet_unref(packet);
            }
        };
        for (size_t n = 0; fill(context, frame, n); ++n) {
            frame->pts = static_cast<int64_t>(n);
            avcodec_send_frame(context, frame);
            av_frame_unref(frame);
            drain();
        }
        avcodec_send_frame(context, nullptr);
        drain();
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return out;
}

}  // namespace ef
