// The FLV writer: exact bytes of the header and a tag, and whole files read back by an
// independent demuxer (libavformat) for timestamps, key frames and payloads.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Brimcast.h"
#include "CorpusWalk.h"
#include "FlvWriter.h"
#include "ResourceExtractor.h"
#include "SWFMovieData.h"
#include "SwfFixture.h"
#include "TempFolder.h"

using apptest::Bytes;
using apptest::Exists;
using apptest::ReadFile;
using apptest::TempFolder;
using fx::operator+;

namespace {

// A stream whose frame n holds size(n) bytes of the value n; frames listed in missing do
// not occur.
struct StreamBuilder {
    std::vector<Bytes> storage;
    FlvVideoStream stream;

    StreamBuilder(int frameCount, std::vector<int> keyFrames, std::vector<int> missing = {},
                  int (*size)(int) = [](int n) { return 10 + n % 7; })
    {
        storage.resize(static_cast<size_t>(frameCount));
        stream.frameCount = frameCount;
        stream.frames.resize(static_cast<size_t>(frameCount));
        stream.keyFrames = std::move(keyFrames);
        for (int n = 0; n < frameCount; ++n) {
            if (std::find(missing.begin(), missing.end(), n) != missing.end())
                continue;
            storage[n].assign(static_cast<size_t>(size(n)), static_cast<unsigned char>(n));
            stream.frames[n] = {storage[n].data(), static_cast<int>(storage[n].size()), true};
        }
    }
};

struct DemuxedPacket {
    int64_t timestamp;
    bool key;
    Bytes data;
};

// Every packet of the file as libavformat reads it; fails the test when it cannot open it.
std::vector<DemuxedPacket> Demux(const std::string& path)
{
    std::vector<DemuxedPacket> packets;
    AVFormatContext* format = nullptr;
    const AVInputFormat* flv = av_find_input_format("flv");
    EXPECT_NE(flv, nullptr);
    if (avformat_open_input(&format, path.c_str(), flv, nullptr) != 0) {
        ADD_FAILURE() << "libavformat cannot open " << path;
        return packets;
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        const AVStream* stream = format->streams[packet->stream_index];
        EXPECT_EQ(stream->codecpar->codec_type, AVMEDIA_TYPE_VIDEO);
        const int64_t ms = av_rescale_q(packet->pts, stream->time_base, AVRational{1, 1000});
        packets.push_back({ms, (packet->flags & AV_PKT_FLAG_KEY) != 0, Bytes(packet->data, packet->data + packet->size)});
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return packets;
}

}  // namespace

TEST(FlvWriter, HeaderAndTagBytes)
{
    const Bytes frame = {0xAA, 0xBB, 0xCC};
    FlvVideoStream stream;
    stream.frameCount = 2;
    stream.frames = {{frame.data(), 3, true}, {nullptr, 0, true}};
    stream.keyFrames = {0};
    TempFolder dir;
    const std::string path = (dir / "clip.flv");
    CFlvWriter writer(&stream, 12.0f);
    ASSERT_TRUE(writer.Write(path));
    const Bytes expected = {
        'F', 'L', 'V', 1, 1, 0, 0, 0, 9, 0, 0, 0, 0,
        // frame 0: video, size 4, time 0, stream 0, key frame, data, previous size 15
        9, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0x12, 0xAA, 0xBB, 0xCC, 0, 0, 0, 15,
        // frame 1 without bytes: size 1, time 83 ms, inter frame, previous size 12
        9, 0, 0, 1, 0, 0, 83, 0, 0, 0, 0, 0x22, 0, 0, 0, 12,
    };
    EXPECT_EQ(ReadFile(path), expected);
}

TEST(FlvWriter, TimestampsKeyFramesAndPayloadsReadBack)
{
    struct Case {
        const char* name;
        int frames;
        std::vector<int> keyFrames;
        std::vector<int> missing;
        float rate;
        std::vector<int64_t> firstTimestamps;  // of the leading packets
        int64_t lastTimestamp;
    };
    const Case cases[] = {
        {"three frames at 12 fps", 3, {0}, {}, 12.0f, {0, 83, 166}, 166},
        {"frame 1 missing", 3, {0}, {1}, 12.0f, {0, 83}, 83},
        {"key frames 0 and 10", 12, {0, 10}, {}, 25.0f, {0, 40, 80}, 440},
        {"70 s at 1 fps", 70, {0}, {}, 1.0f, {0, 1000}, 69000},
        {"timestamp past 24 bits", 1100, {0}, {}, 0.0625f, {0, 16000}, 17584000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamBuilder built(c.frames, c.keyFrames, c.missing);
        TempFolder dir;
        const std::string path = (dir / "video.flv");
        CFlvWriter writer(&built.stream, c.rate);
        ASSERT_TRUE(writer.Write(path));
        const std::vector<DemuxedPacket> packets = Demux(path);
        ASSERT_EQ(packets.size(), static_cast<size_t>(c.frames) - c.missing.size());
        for (size_t i = 0; i < c.firstTimestamps.size(); ++i)
            EXPECT_EQ(packets[i].timestamp, c.firstTimestamps[i]) << "packet " << i;
        EXPECT_EQ(packets.back().timestamp, c.lastTimestamp);
        size_t index = 0;
        for (int n = 0; n < c.frames; ++n) {
            if (std::find(c.missing.begin(), c.missing.end(), n) != c.missing.end())
                continue;
            const bool key = std::find(c.keyFrames.begin(), c.keyFrames.end(), n) != c.keyFrames.end();
            EXPECT_EQ(packets[index].key, key) << "frame " << n;
            EXPECT_EQ(packets[index].data, built.storage[n]) << "frame " << n;
            ++index;
        }
    }
}

TEST(FlvWriter, SeventySecondsAtOneFrameFillsTheLowTimestampBytes)
{
    StreamBuilder built(70, {0}, {}, [](int) { return 0; });
    TempFolder dir;
    const std::string path = (dir / "long.flv");
    CFlvWriter writer(&built.stream, 1.0f);
    ASSERT_TRUE(writer.Write(path));
    const Bytes bytes = ReadFile(path);
    // 13 header bytes, then 70 tags of 16 bytes each (no frame data).
    ASSERT_EQ(bytes.size(), 13u + 70u * 16u);
    const size_t last = 13 + 69 * 16;
    EXPECT_EQ(Bytes(bytes.begin() + last + 4, bytes.begin() + last + 8), (Bytes{0x01, 0x0D, 0x88, 0x00}));
}

TEST(FlvWriter, FramesTooLargeForTheSizeFieldAreLeftOut)
{
    // 0xFFFFFE bytes still fit (size field 0xFFFFFF); one byte more does not.
    StreamBuilder built(3, {0}, {}, [](int n) { return n == 1 ? 0xFFFFFF : n == 2 ? 0xFFFFFE : 5; });
    TempFolder dir;
    const std::string path = (dir / "big.flv");
    CFlvWriter writer(&built.stream, 10.0f);
    ASSERT_TRUE(writer.Write(path));
    const std::vector<DemuxedPacket> packets = Demux(path);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].data, built.storage[0]);
    EXPECT_EQ(packets[1].data.size(), 0xFFFFFEu);
    EXPECT_EQ(packets[1].timestamp, 100) << "the left-out frame takes no time slot";
}

TEST(FlvWriter, WritingTwiceGivesIdenticalFiles)
{
    StreamBuilder built(9, {0, 4}, {3});
    TempFolder dir;
    CFlvWriter writer(&built.stream, 15.0f);
    ASSERT_TRUE(writer.Write((dir / "a.flv")));
    ASSERT_TRUE(writer.Write((dir / "b.flv")));
    EXPECT_EQ(ReadFile((dir / "a.flv")), ReadFile((dir / "b.flv")));
    EXPECT_EQ(Demux((dir / "b.flv")).size(), 8u);
}

TEST(FlvWriter, RefusesWhatCannotBeWritten)
{
    StreamBuilder built(2, {0});
    TempFolder dir;
    struct Case {
        const char* name;
        const FlvVideoStream* stream;
        float rate;
        std::string path;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"no stream data", nullptr, 12.0f, (dir / "none.flv")},
        {"frame rate 0", &built.stream, 0.0f, (dir / "zero.flv")},
        {"frame rate not a number", &built.stream, nan, (dir / "nan.flv")},
        {"frame rate above 120", &built.stream, 240.0f, (dir / "fast.flv")},
        {"folder missing", &built.stream, 12.0f, (dir / "missing/x.flv")},
        {"a folder", &built.stream, 12.0f, dir.Path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFlvWriter writer(c.stream, c.rate);
        EXPECT_FALSE(writer.Write(c.path));
        if (c.path != dir.Path()) {
            EXPECT_FALSE(Exists(c.path)) << "nothing is created";
        }
    }
}

TEST(FlvWriter, KeyFrameLookup)
{
    FlvVideoStream stream;
    stream.keyFrames = {0, 10, 25};
    CFlvWriter writer(&stream, 12.0f);
    for (int n : {0, 10, 25})
        EXPECT_TRUE(writer.IsKeyFrame(n)) << n;
    for (int n : {-1, 1, 9, 11, 26})
        EXPECT_FALSE(writer.IsKeyFrame(n)) << n;
    EXPECT_FALSE(CFlvWriter(nullptr, 12.0f).IsKeyFrame(0));
}

namespace {

// The video streams of a movie as its tags hold them (an independent walk of the
// uncompressed image, sprites included): stream facts and frames by number.
struct CorpusVideo {
    int id = 0;
    FlvVideoStream stream;
    std::vector<Bytes> storage;   // frame bytes by number
};

void WalkVideoTags(const uint8_t* at, const uint8_t* end, std::vector<CorpusVideo>& videos)
{
    while (end - at >= 2) {
        const int code = (at[0] | at[1] << 8) >> 6;
        uint32_t length = (at[0] | at[1] << 8) & 0x3F;
        at += 2;
        if (length == 0x3F) {
            if (end - at < 4)
                return;
            length = at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
            at += 4;
        }
        if (length > static_cast<uint32_t>(end - at))
            return;
        const uint8_t* body = at;
        at += length;
        if (code == 39 && length >= 4)
            WalkVideoTags(body + 4, body + length, videos);
        if (code == 60 && length >= 10) {
            CorpusVideo video;
            video.id = body[0] | body[1] << 8;
            video.stream.width = body[4] | body[5] << 8;
            video.stream.height = body[6] | body[7] << 8;
            video.stream.codecId = body[9];
            videos.push_back(std::move(video));
        }
        if (code == 61 && length >= 4) {
            const int id = body[0] | body[1] << 8;
            const size_t number = body[2] | body[3] << 8;
            for (CorpusVideo& video : videos) {
                if (video.id != id)
                    continue;
                if (video.storage.size() <= number)
                    video.storage.resize(number + 1);
                video.storage[number].assign(body + 4, body + length);
            }
        }
    }
}

std::vector<CorpusVideo> VideosOf(const std::string& path)
{
    std::vector<uint8_t> image;
    int version = 0;
    std::vector<CorpusVideo> videos;
    if (!rwtest::LoadMovie(path, image, version) || image.size() < 9)
        return videos;
    const size_t rectBytes = (5 + 4 * (image[8] >> 3) + 7) / 8;
    const size_t first = 8 + rectBytes + 4;
    if (first < image.size())
        WalkVideoTags(image.data() + first, image.data() + image.size(), videos);
    for (CorpusVideo& video : videos) {
        video.stream.frameCount = static_cast<int>(video.storage.size());
        video.stream.frames.resize(video.storage.size());
        for (size_t n = 0; n < video.storage.size(); ++n)
            if (!video.storage[n].empty())
                video.stream.frames[n] = {video.storage[n].data(), static_cast<int>(video.storage[n].size()), true};
    }
    return videos;
}

// A picture decoded as BGR, rows top down.
Bytes BgrRows(const AVFrame* frame)
{
    Bytes picture;
    for (int y = 0; y < frame->height; ++y) {
        const uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        picture.insert(picture.end(), row, row + frame->width * 3);
    }
    return picture;
}

struct DecodedVideo {
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::vector<bool> keys;        // of the packets, as the FLV tags flag them
    int pictures = 0;
    std::vector<Bytes> bgrPictures;   // pictures decoded as BGR, rows top down
    int refused = 0;                  // packets the decoder did not take
    int width = 0, height = 0;
};

// Demuxes the file with libavformat and decodes every packet with libavcodec.
DecodedVideo DecodeFlv(const std::string& path)
{
    DecodedVideo decoded;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), av_find_input_format("flv"), nullptr) != 0)
        return decoded;
    if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams < 1) {
        avformat_close_input(&format);
        return decoded;
    }
    const AVCodecParameters* parameters = format->streams[0]->codecpar;
    decoded.codec = parameters->codec_id;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (context == nullptr || avcodec_parameters_to_context(context, parameters) < 0 ||
        avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        avformat_close_input(&format);
        return decoded;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto receive = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            ++decoded.pictures;
            decoded.width = frame->width;
            decoded.height = frame->height;
            if (frame->format == AV_PIX_FMT_BGR24)
                decoded.bgrPictures.push_back(BgrRows(frame));
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        decoded.keys.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
        if (avcodec_send_packet(context, packet) == 0)
            receive();
        else
            ++decoded.refused;
        av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return decoded;
}

}  // namespace

// A video of each codec the test corpus holds, written as FLV, is decoded by libavcodec
// (through libavformat's FLV reader) into pictures of the stream's size: the codec id, the
// key frame flag and the VP6 crop byte are right.
TEST(FlvWriter, CorpusVideoOfEachCodecDecodesWithLibavcodecAtItsSize)
{
    if (rwtest::CorpusDir().empty())
        GTEST_SKIP() << "no test corpus";
    struct Case {
        const char* movie;
        VideoCodec codec;
        AVCodecID decoder;
    };
    const Case cases[] = {
        {"player-tests/from_gnash/misc-ming.all/Video-EmbedSquareTest/test.swf", VideoCodec::kH263, AV_CODEC_ID_FLV1},
        {"authored-samples/video/video.swf", VideoCodec::kVp6, AV_CODEC_ID_VP6F},
        {"player-tests/visual/video/vp6_dispsize/test.swf", VideoCodec::kVp6, AV_CODEC_ID_VP6F},
        {"player-tests/visual/video/vp6_alphaoffset/test.swf", VideoCodec::kVp6Alpha, AV_CODEC_ID_VP6A},
        {"player-tests/visual/video/colorconversion/vp6a/test.swf", VideoCodec::kVp6Alpha, AV_CODEC_ID_VP6A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        const std::vector<CorpusVideo> videos = VideosOf(rwtest::CorpusDir() + "/" + c.movie);
        ASSERT_FALSE(videos.empty());
        const CorpusVideo& video = videos.front();
        ASSERT_EQ(video.stream.codecId, static_cast<int>(c.codec));
        TempFolder dir;
        const std::string path = dir / "video.flv";
        CFlvWriter writer(&video.stream, 12.0f);
        ASSERT_TRUE(writer.Write(path));
        const DecodedVideo decoded = DecodeFlv(path);
        EXPECT_EQ(decoded.codec, c.decoder);
        EXPECT_GT(decoded.pictures, 0);
        EXPECT_EQ(decoded.width, video.stream.width);
        EXPECT_EQ(decoded.height, video.stream.height);
        if (c.codec != VideoCodec::kH263) {
            ASSERT_FALSE(decoded.keys.empty());
            EXPECT_TRUE(decoded.keys.front());
        }
    }
}

// Key frames of the codecs that say so in each frame: VP6 by the frame header's type bit
// (behind the alpha offset for VP6 with alpha), screen video when every block has data of
// its own.
TEST(FlvWriter, KeyFramesFromTheFrameBytes)
{
    struct Case {
        VideoCodec codec;
        Bytes frame;
        bool key;
    };
    const Case cases[] = {
        {VideoCodec::kVp6, {0x00, 0x46}, true},
        {VideoCodec::kVp6, {0x80, 0x46}, false},
        {VideoCodec::kVp6Alpha, {0x00, 0x00, 0x02, 0x00, 0x46}, true},
        {VideoCodec::kVp6Alpha, {0x00, 0x00, 0x02, 0x80, 0x46}, false},
        {VideoCodec::kVp6Alpha, {0x00, 0x00}, false},
        // 32 x 16 pixels in 16 x 16 blocks: two blocks, both with data, or one empty
        {VideoCodec::kScreen, {0x00, 0x20, 0x00, 0x10, 0x00, 0x01, 0xAA, 0x00, 0x01, 0xBB}, true},
        {VideoCodec::kScreen, {0x00, 0x20, 0x00, 0x10, 0x00, 0x01, 0xAA, 0x00, 0x00}, false},
        {VideoCodec::kScreen, {0x00, 0x20, 0x00, 0x10, 0x00, 0x01, 0xAA}, false},
        // Screen video 2: a flags byte after the header and one in front of each block's data.
        {VideoCodec::kScreen2, {0x00, 0x20, 0x00, 0x10, 0x00, 0x00, 0x02, 0x00, 0xAA, 0x00, 0x02, 0x00, 0xBB}, true},
        {VideoCodec::kScreen2, {0x00, 0x20, 0x00, 0x10, 0x00, 0x00, 0x02, 0x00, 0xAA, 0x00, 0x00}, false},
        // a block of the rows that differ from the key frame's, one primed with it, one
        // primed with another block of its own frame
        {VideoCodec::kScreen2, {0x00, 0x20, 0x00, 0x10, 0x00, 0x00, 0x02, 0x00, 0xAA, 0x00, 0x04, 0x04, 0, 1, 0xBB}, false},
        {VideoCodec::kScreen2, {0x00, 0x20, 0x00, 0x10, 0x00, 0x00, 0x02, 0x01, 0xAA, 0x00, 0x02, 0x00, 0xBB}, false},
        {VideoCodec::kScreen2, {0x00, 0x20, 0x00, 0x10, 0x00, 0x00, 0x04, 0x02, 0, 0, 0xAA, 0x00, 0x02, 0x00, 0xBB}, true},
        // a palette, whose size the header does not give
        {VideoCodec::kScreen2, {0x00, 0x20, 0x00, 0x10, 0x01, 0x00, 0x02, 0x00, 0xAA, 0x00, 0x02, 0x00, 0xBB}, false},
        {VideoCodec::kScreen2, {0x00, 0x20, 0x00, 0x10}, false},
        {VideoCodec::kH263, {0x00, 0x00, 0x84, 0x00}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsKeyFrameData(static_cast<int>(c.codec), c.frame.data(), static_cast<int>(c.frame.size())), c.key)
            << static_cast<int>(c.codec) << " " << c.frame.size();
}

namespace {

constexpr int kScreenWidth = 80;
constexpr int kScreenHeight = 48;

// Picture n of a screen recording, BGR rows top down: a gradient with a square that moves.
Bytes ScreenPicture(int n)
{
    Bytes picture(static_cast<size_t>(kScreenWidth * kScreenHeight * 3));
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            unsigned char* pixel = &picture[static_cast<size_t>((y * kScreenWidth + x) * 3)];
            const bool square = x >= 6 * n && x < 6 * n + 12 && y >= 3 * n && y < 3 * n + 12;
            pixel[0] = square ? 0 : static_cast<unsigned char>(x * 3);
            pixel[1] = square ? static_cast<unsigned char>(40 * n) : static_cast<unsigned char>(y * 5);
            pixel[2] = square ? 255 : 96;
        }
    return picture;
}

struct EncodedVideo {
    std::vector<Bytes> frames;
    std::vector<bool> keys;
};

// The pictures encoded by libavcodec's encoder of the codec, a key frame every keyEvery
// frames. Empty when the encoder is missing.
EncodedVideo EncodeScreenVideo(AVCodecID id, int count, int keyEvery)
{
    EncodedVideo video;
    const AVCodec* codec = avcodec_find_encoder(id);
    AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (context == nullptr)
        return video;
    context->width = kScreenWidth;
    context->height = kScreenHeight;
    context->pix_fmt = AV_PIX_FMT_BGR24;
    context->time_base = AVRational{1, 12};
    context->gop_size = keyEvery;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    const auto receive = [&] {
        while (avcodec_receive_packet(context, packet) == 0) {
            video.frames.emplace_back(packet->data, packet->data + packet->size);
            video.keys.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
            av_packet_unref(packet);
        }
    };
    frame->format = AV_PIX_FMT_BGR24;
    frame->width = kScreenWidth;
    frame->height = kScreenHeight;
    if (avcodec_open2(context, codec, nullptr) == 0 && av_frame_get_buffer(frame, 0) == 0) {
        for (int n = 0; n < count; ++n) {
            const Bytes picture = ScreenPicture(n);
            if (av_frame_make_writable(frame) < 0)
                break;
            for (int y = 0; y < kScreenHeight; ++y)
                std::copy_n(&picture[static_cast<size_t>(y * kScreenWidth * 3)], kScreenWidth * 3,
                            frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0]);
            frame->pts = n;
            if (avcodec_send_frame(context, frame) == 0)
                receive();
        }
        avcodec_send_frame(context, nullptr);
        receive();
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return video;
}

// A movie of one video stream of the codec holding the frames, one per movie frame.
Bytes ScreenVideoMovie(VideoCodec codec, const std::vector<Bytes>& frames)
{
    Bytes stream;
    fx::Put16(stream, 1);
    fx::Put16(stream, static_cast<uint32_t>(frames.size()));
    fx::Put16(stream, kScreenWidth);
    fx::Put16(stream, kScreenHeight);
    stream.push_back(0);
    stream.push_back(static_cast<unsigned char>(codec));
    Bytes tags = fx::Tag(60, stream);
    for (size_t n = 0; n < frames.size(); ++n) {
        Bytes frame;
        fx::Put16(frame, 1);
        fx::Put16(frame, static_cast<uint32_t>(n));
        tags = tags + fx::Tag(61, frame + frames[n], true) + fx::ShowFrame();
    }
    return fx::Movie('F', 8, tags + fx::End());
}

// The pictures libavcodec decodes from the encoded frames themselves, with their key flags.
std::vector<Bytes> DecodeFrames(AVCodecID id, const EncodedVideo& video)
{
    std::vector<Bytes> pictures;
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (context == nullptr)
        return pictures;
    context->width = kScreenWidth;
    context->height = kScreenHeight;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avcodec_open2(context, codec, nullptr) == 0) {
        for (size_t n = 0; n < video.frames.size(); ++n) {
            Bytes data = video.frames[n];
            data.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE);
            packet->data = data.data();
            packet->size = static_cast<int>(video.frames[n].size());
            packet->flags = video.keys[n] ? AV_PKT_FLAG_KEY : 0;
            if (avcodec_send_packet(context, packet) != 0)
                continue;
            while (avcodec_receive_frame(context, frame) == 0)
                pictures.push_back(BgrRows(frame));
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return pictures;
}

int LargestDifference(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

}  // namespace

// Screen video of both versions, encoded by libavcodec (the corpus holds none), stored in a
// movie and extracted as FLV: libavcodec decodes every frame into the picture it decodes
// from the encoder's own frames and flags (near the picture encoded), so the codec id is
// right and each frame is flagged key or inter as its encoder made it (a later frame of
// screen video 2 builds on the last key frame).
TEST(FlvWriter, ScreenVideoOfBothVersionsExtractedFromAMovieDecodesWithLibavcodec)
{
    struct Case {
        VideoCodec codec;
        AVCodecID id;
        int tolerance;   // screen video 2 may keep colours in 15 bits or a palette of 128
    };
    const Case cases[] = {
        {VideoCodec::kScreen, AV_CODEC_ID_FLASHSV, 0},
        {VideoCodec::kScreen2, AV_CODEC_ID_FLASHSV2, 24},
    };
    constexpr int kFrames = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.codec));
        const EncodedVideo encoded = EncodeScreenVideo(c.id, kFrames, 3);
        if (encoded.frames.empty())
            GTEST_SKIP() << "libavcodec has no encoder of the codec";
        ASSERT_EQ(encoded.frames.size(), static_cast<size_t>(kFrames));
        ASSERT_GT(std::count(encoded.keys.begin(), encoded.keys.end(), true), 1) << "key frames after the first";
        ASSERT_GT(std::count(encoded.keys.begin(), encoded.keys.end(), false), 1);

        const fx::TempFile source(ScreenVideoMovie(c.codec, encoded.frames));
        SWFMovieData::CMovie* movie = nullptr;
        ASSERT_EQ(ParseSWF(&movie, source.path(), nullptr, 1), 1);
        const std::unique_ptr<SWFMovieData::CMovie, void (*)(SWFMovieData::CMovie*)> owner(movie, DeleteMovie);
        TempFolder dir;
        ASSERT_TRUE(CSWFResExtractor(movie, 1, CExportFormats()).Extract(dir / "video"));

        const DecodedVideo decoded = DecodeFlv(dir / "video.flv");
        EXPECT_EQ(decoded.codec, c.id);
        EXPECT_EQ(decoded.keys, encoded.keys);
        EXPECT_EQ(decoded.refused, 0);
        const std::vector<Bytes> expected = DecodeFrames(c.id, encoded);
        ASSERT_EQ(expected.size(), static_cast<size_t>(kFrames));
        ASSERT_EQ(decoded.bgrPictures.size(), expected.size());
        for (size_t n = 0; n < expected.size(); ++n) {
            EXPECT_TRUE(decoded.bgrPictures[n] == expected[n]) << n;
            EXPECT_LE(LargestDifference(expected[n], ScreenPicture(static_cast<int>(n))), c.tolerance) << n;
        }
    }
}
