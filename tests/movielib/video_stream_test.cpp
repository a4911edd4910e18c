// Video codecs: DefineVideoStream and VideoFrame bodies, the keyframe test, the frame
// table, the handlers and the writers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brimcast.h"
#include "CorpusWalk.h"
#include "SWFMovieData.h"
#include "SWFTags.h"
#include "SwfFixture.h"
#include "swf/codecs/VideoStreamCodec.h"
#include "swf/io/BitStream.h"

namespace {

using fx::Bytes;
using fx::operator+;
using SWFMovieData::CVideo;
using SWFMovieData::VideoStreamRecord;

// Follows embedded video from tag bytes to the frame table and back to tag bytes. The body readers
// and writers are compared with fixed bytes first, since the later tests build their input with
// those writers. The keyframe test and the frame table are then tried alone, before whole movies
// go through ParseSWF, where a stream definition creates the video and the frame tags after it
// fill its table. The writers turn a hand-made video back into tags, with the stream tag built
// before the frames because it restarts the frame count. Two corpus movies close the round.
TEST(VideoStreamCodec, BodiesRoundTrip)
{
    // Numbers are stored low byte first: id 0x0102 becomes 02 01 and width 320, which is 0x0140,
    // becomes 40 01. Flags and codec take one byte each, ten bytes in all.
    const VideoStreamBody stream{0x0102, 30, 320, 240, 0x06, 4};
    const Bytes streamBytes = {0x02, 0x01, 0x1E, 0x00, 0x40, 0x01, 0xF0, 0x00, 0x06, 0x04};
    EXPECT_EQ(WriteVideoStreamBody(stream), streamBytes);
    EXPECT_EQ(ReadVideoStreamBody(streamBytes.data(), streamBytes.size()), stream);

    // The second row has no picture data, so its body is just the four header bytes, stream id and
    // then frame number.
    struct Row {
        VideoFrameBody record;
        Bytes bytes;
    } rows[] = {
        {{1, 7, {0xAA, 0xBB}}, {0x01, 0x00, 0x07, 0x00, 0xAA, 0xBB}},
        {{0x0203, 0xFFFF, {}}, {0x03, 0x02, 0xFF, 0xFF}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(WriteVideoFrameBody(row.record), row.bytes);
        EXPECT_EQ(ReadVideoFrameBody(row.bytes.data(), row.bytes.size()), row.record);
    }
    // A short stream body reads zeros for what is missing.
    const Bytes shortBody = {0x05};
    // The single byte is the low half of the id; with a zero high half it reads as 5.
    EXPECT_EQ(ReadVideoStreamBody(shortBody.data(), shortBody.size()), (VideoStreamBody{5, 0, 0, 0, 0, 0}));
}

// The size is the low two bits of byte 3 followed by the top bit of byte 4: 0x00, 0x80 gives 1,
// and 0x01, 0xA0 gives 3. Bits 0x60 of the type byte must be clear for an intra picture. The size
// 1 rows put the opposite type in byte 6, so reading the type at the offset for size 0 would fail
// them.
TEST(VideoStreamCodec, SorensonIntraPicturesAreKeyFrames)
{
    // The picture size field spans bytes 3 and 4; the type sits in byte 6 (size 0), byte 8
    // (size 1) or byte 4 (other sizes), bits 0x60.
    struct Row {
        const char* what;
        // The rows for codecs 3 and 4 reuse the bytes of the size 2 intra picture, so the codec
        // alone makes them false.
        int codec;
        Bytes data;
        // Data that ends before the type byte is no keyframe: eight bytes at size 1 stop short of
        // byte 8, and four bytes stop short of byte 4.
        bool key;
    } rows[] = {
        {"size 0, intra", 2, {0, 0, 0x84, 0x00, 0x00, 0, 0x00, 0}, true},
        {"size 0, inter", 2, {0, 0, 0x84, 0x00, 0x00, 0, 0x20, 0}, false},
        {"size 1, intra", 2, {0, 0, 0x84, 0x00, 0x80, 0, 0x60, 0, 0x1F}, true},
        {"size 1, inter", 2, {0, 0, 0x84, 0x00, 0x80, 0, 0x00, 0, 0x40}, false},
        {"size 2, intra", 2, {0, 0, 0x84, 0x01, 0x00}, true},
        {"size 3, inter", 2, {0, 0, 0x84, 0x01, 0xA0}, false},
        {"size 1 without its type byte", 2, {0, 0, 0x84, 0x00, 0x80, 0, 0, 0}, false},
        {"header too short", 2, {0, 0, 0x84, 0x01}, false},
        {"screen video is never a keyframe", 3, {0, 0, 0x84, 0x01, 0x00}, false},
        {"VP6 is never a keyframe", 4, {0, 0, 0x84, 0x01, 0x00}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsVideoKeyFrame(row.codec, row.data.data(), row.data.size()), row.key) << row.what;
}

TEST(VideoFrameTable, FirstFrameOfANumberWinsAndKeyFramesStaySorted)
{
    VideoStreamRecord table;
    const unsigned char a[] = {1}, b[] = {2, 2}, c[] = {3, 3, 3}, d[] = {4};
    table.AddFrame(a, 1, 0, true);
    // Frame 2 arrives before frame 1, so the table grows to three slots and slot 1 stays null
    // until its frame comes.
    table.AddFrame(c, 3, 2, false);
    EXPECT_EQ(table.SlotCount(), 3);
    EXPECT_EQ(table.FrameAt(1), nullptr);
    table.AddFrame(b, 2, 1, false);
    table.AddFrame(d, 1, 2, true);   // slot 2 is taken: ignored, not a keyframe either
    ASSERT_NE(table.FrameAt(1), nullptr);
    EXPECT_EQ(table.FrameAt(1)->size, 2u);
    EXPECT_EQ(table.FrameAt(2)->data[0], 3);
    EXPECT_EQ(table.FrameAt(2)->frameNumber, 2);
    EXPECT_EQ(table.info->slotCount, 3);
    // Numbers past either end give null, so callers can probe without checking the range first.
    EXPECT_EQ(table.FrameAt(3), nullptr);
    EXPECT_EQ(table.FrameAt(-1), nullptr);

    // Frame 0 is already listed from the first AddFrame, so the 0 here and the second 10 are
    // dropped, while 10 goes in ahead of 20. No slot is needed: 30 is listed though the table has
    // three.
    for (int n : {20, 10, 0, 10, 30})
        table.AddKeyFrame(n);
    EXPECT_EQ(table.keyFrames, (std::vector<int>{0, 10, 20, 30}));
}

// Owns the parsed movie until the end of the test. The parse result is not checked here, so a
// failed parse shows up as a null video in the test.
struct ParsedMovie {
    SWFMovieData::CMovie* movie = nullptr;
    explicit ParsedMovie(const Bytes& tags)
    {
        const fx::TempFile file(fx::Movie('F', 8, tags + fx::End()));
        ParseSWF(&movie, file.path(), nullptr, -1);
    }
    ~ParsedMovie() { DeleteMovie(movie); }
    CVideo* Video(int id) const
    {
        // A symbol of another kind gives null too, so a non-null result proves that the id belongs
        // to a video.
        return movie != nullptr ? dynamic_cast<CVideo*>(movie->property->FindSymbol(id)) : nullptr;
    }
};

Bytes Frame(uint16_t stream, uint16_t number, const Bytes& data)
{
    return fx::Tag(kTagVideoFrame, WriteVideoFrameBody({stream, number, data}));
}

// Sorenson H.263 headers: picture size 2 with an intra and an inter picture.
const Bytes kIntra = {0, 0, 0x84, 0x01, 0x00, 0x11};
// Byte 4 is 0x20 here: its top bit is clear, which keeps the size at 2, and the bit left within
// 0x60 makes the picture inter.
const Bytes kInter = {0, 0, 0x84, 0x01, 0x20, 0x22};

TEST(VideoTags, StreamAndFramesFillTheFrameTable)
{
    const Bytes stream = WriteVideoStreamBody({3, 4, 160, 120, 0, 2});
    // Frame 2 comes twice, first inter and then intra. The first one keeps the slot, so 2 must not
    // become a keyframe; frame 1 arrives last and fills the gap.
    const ParsedMovie m(fx::Tag(kTagDefineVideoStream, stream) + Frame(3, 0, kIntra) + fx::ShowFrame() +
                        Frame(3, 2, kInter) + Frame(3, 2, kIntra) + fx::ShowFrame() + Frame(3, 1, kIntra) +
                        fx::ShowFrame());
    CVideo* video = m.Video(3);
    ASSERT_NE(video, nullptr);
    // This is the count the stream tag declares, not the three slots that the frames fill.
    EXPECT_EQ(video->frameCount, 4);
    auto* tag = dynamic_cast<TagDefineVideoStream*>(video->definingTag);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->m_width, 160);
    VideoStreamRecord* table = video->frameTable;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->info->width, 160);
    EXPECT_EQ(table->info->height, 120);
    EXPECT_EQ(table->info->codecId, 2);
    ASSERT_EQ(table->SlotCount(), 3);
    EXPECT_EQ(Bytes(table->FrameAt(2)->data, table->FrameAt(2)->data + table->FrameAt(2)->size), kInter);
    EXPECT_EQ(table->keyFrames, (std::vector<int>{0, 1}));
}

TEST(VideoTags, FramesNeedAVideoAndAWholeHeader)
{
    const Bytes stream = WriteVideoStreamBody({2, 1, 16, 16, 0, 2});
    // Frames for id 5 (nothing), for id 1 (an empty slot), a 3-byte frame for the video,
    // and a stream with id 0, a video like any other.
    const ParsedMovie m(Frame(2, 0, kIntra) + fx::Tag(kTagDefineVideoStream, stream) + Frame(5, 0, kIntra) +
                        Frame(1, 0, kIntra) + fx::Tag(kTagVideoFrame, {0x02, 0x00, 0x00}) +
                        fx::Tag(kTagDefineVideoStream, WriteVideoStreamBody({0, 1, 16, 16, 0, 2})) +
                        Frame(0, 0, kIntra) + fx::ShowFrame());
    CVideo* video = m.Video(2);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->frameTable, nullptr);
    EXPECT_EQ(video->frameTable->SlotCount(), 0);
    // The video with id 0 is not at index 0 of the symbols, yet FindSymbol finds it, so look that
    // id up through FindSymbol.
    EXPECT_EQ(m.movie->property->symbols[0], nullptr);
    CVideo* idZero = m.Video(0);
    ASSERT_NE(idZero, nullptr);
    ASSERT_NE(idZero->frameTable, nullptr);
    EXPECT_EQ(idZero->frameTable->SlotCount(), 1);
}

TEST(VideoTags, WritersCountTheSlotsWrittenAndWriteEachFrameOnce)
{
    CVideo video;
    video.FrameTable()->info->width = 320;
    video.FrameTable()->info->height = 240;
    video.FrameTable()->info->codecId = 4;
    video.AddFrame(kIntra.data(), static_cast<uint32_t>(kIntra.size()), 0, false);
    // Number 3 after number 0 leaves slots 1 and 2 empty, which the steps below rely on.
    video.AddFrame(kInter.data(), static_cast<uint32_t>(kInter.size()), 3, false);
    video.streamId = 9;
    video.frameCount = 7;

    TagDefineVideoStream first;
    ASSERT_EQ(first.BuildFromVideo(&video), 1);
    // The first two bytes are the tag header, code 60 shifted left by six plus length 10, which is
    // 0x0F0A stored low byte first. The declared count 7 follows the id.
    EXPECT_EQ(Bytes(first.GetRawTag(), first.GetRawTag() + first.GetTotalLength()),
              (Bytes{0x0A, 0x0F, 0x09, 0x00, 0x07, 0x00, 0x40, 0x01, 0xF0, 0x00, 0x00, 0x04}));
    // Building the stream tag writes the old count and then resets it, so that the frame tags
    // built next count from 0.
    EXPECT_EQ(video.frameCount, 0);
    // The field points just past the two-byte id, at the frame count inside the built tag.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(video.frameCountField), first.GetBody() + 2);
    FreeTagBuffer(first.GetRawTag());

    struct Step {
        int n;
        int result;
    } steps[] = {{0, 0}, {0, -1}, {1, -1}, {3, 0}, {4, -1}, {-1, -1}};
    for (const Step& step : steps) {
        TagVideoFrame tag;
        EXPECT_EQ(tag.BuildFromVideo(&video, step.n), step.result) << step.n;
        if (step.result == 0) {
            const auto* entry = video.FrameTable()->FrameAt(step.n);
            const Bytes expected = fx::Tag(kTagVideoFrame, WriteVideoFrameBody(
                                                               {9, static_cast<uint16_t>(step.n),
                                                                Bytes(entry->data, entry->data + entry->size)}));
            EXPECT_EQ(Bytes(tag.GetRawTag(), tag.GetRawTag() + tag.GetTotalLength()), expected);
            FreeTagBuffer(tag.GetRawTag());
        } else {
            // A refused frame leaves no buffer, so there is nothing to free on this path.
            EXPECT_EQ(tag.GetRawTag(), nullptr);
        }
    }
    // Two of the six calls built a tag, yet the count went from 0 to 5, so it is not the number of
    // frames written.
    EXPECT_EQ(video.frameCount, 5);

    TagDefineVideoStream second;
    ASSERT_EQ(second.BuildFromVideo(&video), 1);
    // The second build takes up the new count; byte 2 of the body is its low byte.
    EXPECT_EQ(second.GetBody()[2], 5);
    FreeTagBuffer(second.GetRawTag());
}

}  // namespace

namespace {

// Real movies: every embedded Sorenson stream gets all its frames and its keyframes.
TEST(VideoCorpus, EmbeddedVideosFillTheirFrameTables)
{
    const std::string corpus = rwtest::CorpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "corpus not present";
    struct Row {
        const char* movie;
        int videos;
        int slots;   // of each video
    } rows[] = {{"player-tests/from_gnash/misc-ming.all/Video-EmbedSquareTest/test.swf", 1, 11},
                {"player-tests/visual/video/deblocking/test.swf", 12, 1}};
    for (const Row& row : rows) {
        SWFMovieData::CMovie* movie = nullptr;
        ASSERT_EQ(ParseSWF(&movie, (corpus + "/" + row.movie).c_str(), nullptr, -1), 1) << row.movie;
        int videos = 0;
        for (auto* symbol : movie->property->symbols) {
            // Empty symbol slots need no check of their own, since dynamic_cast turns null into
            // null.
            auto* video = dynamic_cast<CVideo*>(symbol);
            if (video == nullptr)
                continue;
            ++videos;
            ASSERT_NE(video->frameTable, nullptr) << row.movie;
            EXPECT_EQ(video->frameTable->info->codecId, kVideoCodecSorensonH263) << row.movie;
            EXPECT_EQ(video->frameTable->SlotCount(), row.slots) << row.movie;
            EXPECT_FALSE(video->frameTable->keyFrames.empty()) << row.movie;
            EXPECT_EQ(video->frameTable->keyFrames.front(), 0) << row.movie;
        }
        // A movie whose videos were not found would pass the loop without a single check; the
        // count catches that.
        EXPECT_EQ(videos, row.videos) << row.movie;
        DeleteMovie(movie);
    }
}

}  // namespace
