// The FLV writer: exact bytes of the header and a tag, and whole files read back by an
// independent demuxer (libavformat) for timestamps, key frames and payloads.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "FlvWriter.h"
#include "TempFolder.h"

using apptest::Bytes;
using apptest::Exists;
using apptest::ReadFile;
using apptest::TempFolder;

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
        EXPECT_EQ(stream->codecpar->codec_id, AV_CODEC_ID_FLV1);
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
