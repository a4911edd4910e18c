// The MP3 frame reader over memory and the stream parser behind the splitter.
#include <gtest/gtest.h>

#include "Mp3Frames.h"
#include "media/sound/Mp3Source.h"
#include "media/sound/MpegAudioParser.h"

using namespace rwsound;
using namespace soundtest;

namespace {

// Joins the parts without gaps, so an expected offset in the tables is the sum of the sizes before
// it.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One stream for Mp3Source::OpenMemory. The firstFrame value is compared just for streams that
// open; the others carry a 0 that nothing reads.
struct OpenCase {
    const char* what;
    std::vector<uint8_t> data;
    bool opens;
    int64_t firstFrame;
};

std::vector<OpenCase> OpenCases()
{
    // This header promises 384 bytes, but the data is cut to 100. The place where its next header
    // should be lies 284 bytes into a real frame, among zeros, so the candidate fails and the
    // search must go on to offset 100.
    std::vector<uint8_t> unconfirmed = Frames(0xFFFB9400u, 1);   // 48000 Hz: a different rate index
    unconfirmed.resize(100);
    std::vector<uint8_t> tagged = Frames(kMpeg1Stereo128, 4);
    const std::vector<uint8_t> id3v1 = {'T', 'A', 'G'};
    tagged.insert(tagged.end(), id3v1.begin(), id3v1.end());
    tagged.resize(tagged.size() + 125, 0);
    // An ID3v2 size leaves out the 10-byte header and the 10-byte footer: 1000 bytes put the
    // frames at 1010, or at 1020 with a footer. The 0xFF filling resembles sync bytes, so the tag
    // has to be skipped by its size. A Xing or Info frame is passed over, which moves the start to
    // 417. A single frame has no successor to confirm it, and 70000 bytes in front exceed the
    // search. A run of 0xFF has the sync bits but an invalid bit rate index.
    return {
        {"plain frames", Frames(kMpeg1Stereo128, 3), true, 0},
        {"ID3v2 of 1000 bytes", Concat({Id3v2Header(1000), std::vector<uint8_t>(1000, 0xFF), Frames(kMpeg1Stereo128, 3)}), true, 1010},
        {"ID3v2 with footer", Concat({Id3v2Header(1000, true), std::vector<uint8_t>(1010, 0), Frames(kMpeg1Stereo128, 3)}), true, 1020},
        {"junk before the frames", Concat({std::vector<uint8_t>(333, 0x12), Frames(kMpeg2Mono64, 3)}), true, 333},
        {"unconfirmed candidate", Concat({unconfirmed, Frames(kMpeg1Stereo128, 3)}), true, 100},
        {"Xing frame first", Concat({XingFrame(1000), Frames(kMpeg1Stereo128, 3)}), true, 417},
        {"Info frame first", Concat({XingFrame(1000, "Info"), Frames(kMpeg1Stereo128, 3)}), true, 417},
        {"ID3v1 tag at the end", tagged, true, 0},
        {"a single frame", Frames(kMpeg1Stereo128, 1), false, 0},
        {"free format", Words(0xFFFB0000u, 5, 400), false, 0},
        {"70000 zero bytes first", Concat({std::vector<uint8_t>(70000, 0), Frames(kMpeg1Stereo128, 3)}), false, 0},
        {"ID3v2 of 70000 bytes", Concat({Id3v2Header(70000), std::vector<uint8_t>(70000, 0), Frames(kMpeg1Stereo128, 3)}), false, 0},
        {"empty", {}, false, 0},
        {"only sync bytes", std::vector<uint8_t>(5000, 0xFF), false, 0},
    };
}

}  // namespace

TEST(Mp3FrameReader, FindsTheFirstAudioFrame)
{
    for (const OpenCase& c : OpenCases()) {
        SCOPED_TRACE(c.what);
        Mp3Source source;
        // The assertion ends the test on a mismatch, because the start of a stream that did not
        // open means nothing.
        ASSERT_EQ(source.OpenMemory(c.data.data(), int64_t(c.data.size())), c.opens);
        if (c.opens) {
            EXPECT_EQ(source.FirstFrameStart(), c.firstFrame);
        }
    }
}

TEST(Mp3FrameReader, DescribesTheStreamByItsFirstAudioFrame)
{
    // The header claims 7 frames and 3 follow. The reader opens the stream all the same.
    const std::vector<uint8_t> data = Concat({XingFrame(7), Frames(kMpeg2Mono64, 3)});
    Mp3Source source;
    // The Xing frame is MPEG-1 stereo, the audio MPEG-2 mono: the audio frames describe it.
    ASSERT_TRUE(source.OpenMemory(data.data(), int64_t(data.size())));
    EXPECT_TRUE(source.HasVbrHeaderFrame());
    EXPECT_EQ(source.SampleRate(), 22050);
    EXPECT_EQ(source.Channels(), 1);
    EXPECT_EQ(source.BitRate(), 64000);
    EXPECT_EQ(source.FirstHeader().samplesPerFrame, 576);
    EXPECT_EQ(source.FirstHeader().frameLength, 208);
    // The audio frames come back byte for byte, 3 * 208 = 624 bytes, without the 417 bytes of the
    // Xing frame.
    EXPECT_EQ(source.AudioFrames(), Frames(kMpeg2Mono64, 3));
}

TEST(Mp3FrameReader, EndsBeforeATrailingId3v1Tag)
{
    std::vector<uint8_t> data = Frames(kMpeg1Stereo128, 4);
    // Four frames of 417 bytes, 1668 in all; the tag behind them adds 128.
    const size_t audio = data.size();
    data.push_back('T');
    data.push_back('A');
    data.push_back('G');
    data.resize(audio + 128, 'x');
    Mp3Source source;
    ASSERT_TRUE(source.OpenMemory(data.data(), int64_t(data.size())));
    EXPECT_EQ(source.EndLimit(), int64_t(audio));
    EXPECT_EQ(source.AudioFrames().size(), audio);
    std::vector<uint8_t> buf(1000);
    // From 10 bytes before the limit a read of 1000 returns 10, although 138 bytes are left in
    // memory. The reader stops at the tag, not at the end of the buffer.
    source.Reader()->Seek(int64_t(audio) - 10);
    EXPECT_EQ(source.Reader()->ReadBytes(buf.data(), buf.size()), 10u);
}

TEST(MpegHeader, DecodesSizesAndDurations)
{
    struct Case {
        uint32_t word;
        int layer, rate, bitRate, length, samples;
        int64_t duration;
    };
    const Case cases[] = {
        {kMpeg1Stereo128, 3, 44100, 128000, 417, 1152, 261224},
        {kMpeg1Stereo128 | 0x200, 3, 44100, 128000, 418, 1152, 261224},
        {kMpeg2Mono64, 3, 22050, 64000, 208, 576, 261224},
        {0xFFE380C0u, 3, 11025, 64000, 417, 576, 522448},       // MPEG-2.5
        {0xFFFF9000u, 1, 44100, 288000, 312, 384, 87074},       // Layer I: (12 * br / sr) * 4
        {kMpeg1Layer2, 2, 44100, 128000, 417, 1152, 261224},
    };
    for (const Case& c : cases) {
        MpegAudioHeader h;
        ASSERT_TRUE(DecodeMpegAudioHeader(c.word, h)) << std::hex << c.word;
        EXPECT_EQ(h.layer, c.layer);
        EXPECT_EQ(h.sampleRate, c.rate);
        EXPECT_EQ(h.bitRate, c.bitRate);
        EXPECT_EQ(h.frameLength, c.length);
        EXPECT_EQ(h.samplesPerFrame, c.samples);
        EXPECT_EQ(h.duration, c.duration);
        EXPECT_EQ(h.byteRate, c.bitRate / 8);
    }
    // After the two labelled words come bit rate index 15, sample rate index 3, the reserved
    // emphasis 2, bit rate index 0 (free format) and a sync word without its top bit. Each differs
    // from a usable header in one field, so each rule is tested by itself.
    for (uint32_t bad : {0xFFE00000u | (1u << 19) | (1u << 17) | 0x9000u,   // reserved version
                         0xFFF99000u,                                      // layer bits 0
                         0xFFFBF000u, 0xFFFB9C00u, 0xFFFB9002u, 0xFFFB0000u, 0x7FFB9000u}) {
        MpegAudioHeader h;
        EXPECT_FALSE(DecodeMpegAudioHeader(bad, h)) << std::hex << bad;
    }
}

TEST(MpegAudioParser, AcceptsLayerThreeStreamsOnly)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        bool ok;
    };
    std::vector<uint8_t> startCode = Frames(kMpeg1Stereo128, 4);
    // The bytes 00 00 01 BA begin an MPEG program stream pack. Four good frames still follow, so
    // the refusal has to come from the start code and not from a lack of audio.
    startCode.insert(startCode.begin(), {0, 0, 1, 0xBA});
    // DecodeMpegAudioHeader accepts the Layer II word, as the test above shows, so turning that
    // stream down is the parser's own rule. The run of 0x5C has no sync byte anywhere.
    const Case cases[] = {
        {"layer III", Frames(kMpeg1Stereo128, 4), true},
        {"layer II", Frames(kMpeg1Layer2, 4), false},
        {"system start code", startCode, false},
        {"ID3v2 past the search limit", Concat({Id3v2Header(70000), std::vector<uint8_t>(70000, 0), Frames(kMpeg1Stereo128, 3)}), false},
        {"random bytes", std::vector<uint8_t>(3000, 0x5C), false},
    };
    for (const Case& c : cases) {
        MemoryByteReader bytes(c.data.data(), c.data.size());
        MpegAudioParser parser(bytes);
        EXPECT_EQ(parser.Init(), c.ok) << c.what;
    }
}

TEST(MpegAudioParser, EstimatesTheDurationOfAConstantRateStream)
{
    const std::vector<uint8_t> data = Concat({Id3v2Header(90), std::vector<uint8_t>(90, 0), Frames(kMpeg1Stereo128, 40)});
    MemoryByteReader bytes(data.data(), data.size());
    MpegAudioParser parser(bytes);
    ASSERT_TRUE(parser.Init());
    // 10 bytes of tag header and 90 of tag body.
    EXPECT_EQ(parser.DataStart(), 100);
    // The estimate is audio bytes over byte rate: 16680 / 16000 is 1.0425 s, or 10425000 units.
    // Counting samples would give about 1.0449 s, since each truncated frame length loses a
    // fraction of a byte.
    EXPECT_EQ(parser.DurationEstimate(), int64_t(40 * 417) * 10000000 / 16000);
    EXPECT_EQ(parser.VbrDuration(), 0);
    EXPECT_FALSE(parser.HasVbrHeader());
    EXPECT_EQ(parser.Format().formatTag, 0x55);
    EXPECT_EQ(parser.Format().blockAlign, 417);
}

TEST(MpegAudioParser, TakesTheDurationFromAVbrHeader)
{
    struct Case {
        uint32_t count;
        bool withCount;
        int64_t duration;
    };
    // The duration follows the header's count, not the 5 frames present: 1000 * 1152 / 44100 s.
    // For the largest count the sample total wraps in 32 bits to 4294966144, and the 64-bit
    // product that follows does not overflow. In the last row the count is still in the frame but
    // its flag is clear, so it must be ignored while the header itself is recognised.
    const Case cases[] = {
        {1000, true, 261224489},
        {0xFFFFFFFFu, true, int64_t(uint32_t(0xFFFFFFFFu * 1152u)) * 10000000 / 44100},   // a hostile count stays a number
        {1000, false, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> data = Concat({XingFrame(c.count, "Xing", c.withCount), Frames(kMpeg1Stereo128, 5)});
        MemoryByteReader bytes(data.data(), data.size());
        MpegAudioParser parser(bytes);
        ASSERT_TRUE(parser.Init());
        EXPECT_TRUE(parser.HasVbrHeader());
        EXPECT_EQ(parser.VbrDuration(), c.duration);
        EXPECT_EQ(parser.DataStart(), 417);   // the Xing frame is not delivered
    }
}

TEST(MpegAudioParser, HandsOutEveryFrameOnceAndStopsAtTheEnd)
{
    // Junk between frames and a frame of another rate are skipped; the last frame is cut.
    std::vector<uint8_t> data = Concat({Frames(kMpeg2Mono64, 3), std::vector<uint8_t>(50, 0x11), Frames(kMpeg2Mono64, 2),
                                        Frames(0xFFF384C0u, 1), Frames(kMpeg2Mono64, 2)});
    // The last frame keeps 108 of its 208 bytes.
    data.resize(data.size() - 100);
    MemoryByteReader bytes(data.data(), data.size());
    MpegAudioParser parser(bytes);
    ASSERT_TRUE(parser.Init());
    // The walk begins at the first audio frame, wherever Init left the position.
    parser.Seek(parser.DataStart());
    std::vector<int> sizes;
    std::vector<uint8_t> frame(4096);
    int size = 0;
    int64_t duration = 0;
    // NextFrame reports the length and duration that the header declares, also for the cut frame.
    // ReadFrameBytes then returns what is really there, so the last size is 108 while the duration
    // stays the same.
    while (parser.DataEnd() - parser.Pos() > 9 && parser.NextFrame(size, duration)) {
        EXPECT_EQ(duration, 261224);
        sizes.push_back(int(parser.ReadFrameBytes(frame.data(), size_t(size))));
    }
    // Of eight frames seven are delivered: three, then two behind the junk, then two behind the
    // 24000 Hz frame.
    EXPECT_EQ(sizes, (std::vector<int>{208, 208, 208, 208, 208, 208, 108}));
}
