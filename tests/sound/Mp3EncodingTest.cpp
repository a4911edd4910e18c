// The MP3 encoding chain: settings, LAME output that mpg123 decodes, resampling, and the
// conversions' result codes.
#include <gtest/gtest.h>

#include <mpg123.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "media/sound/AudioGraphs.h"
#include "media/sound/Mp3Encoding.h"
#include "media/sound/Mp3Source.h"
#include "media/sound/Wav.h"
#include "WholeFile.h"

using namespace rwsound;

namespace {

// Interleaved 16-bit PCM with a tone per channel, 440 Hz in the first and 660 Hz in the second, so
// the channels differ. The frame count is truncated: 1.5 s at 22050 Hz gives 33075 frames.
// BuildWavImage takes bytes, hence the sample count times 2.
std::vector<uint8_t> SineWav(int channels, int rate, double seconds)
{
    const int frames = int(rate * seconds);
    std::vector<int16_t> s(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[size_t(i) * channels + c] = int16_t(12000 * std::sin(2 * M_PI * (440 + 220 * c) * i / rate));
    return BuildWavImage(WavFormat::Pcm(channels, rate, 16), reinterpret_cast<const uint8_t*>(s.data()), s.size() * 2);
}

struct Decoded {
    long rate = 0;
    int channels = 0;
    int64_t frames = 0;
};

// Decodes the whole stream with an independent decoder and counts what comes out per channel. An
// error ends the loop just as the end of the data does, so a damaged stream shows up as too few
// frames, or as zero rate and channels if no format was found.
Decoded DecodeWithMpg123(const std::vector<uint8_t>& mp3)
{
    Decoded d;
    mpg123_init();
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    // Gapless decoding could trim encoder delay and padding. With it off the count covers whole
    // frames, which is what the tests compare with Mp3Conversion::result.
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_open_feed(h);
    mpg123_feed(h, mp3.data(), mp3.size());
    int enc = 0;
    int64_t bytes = 0;
    while (true) {
        off_t num;
        unsigned char* audio;
        size_t n = 0;
        const int rc = mpg123_decode_frame(h, &num, &audio, &n);
        // A format change arrives without samples and comes before the first decoded frame, so
        // rate and channels are known before they are needed for the division below.
        if (rc == MPG123_NEW_FORMAT) {
            mpg123_getformat(h, &d.rate, &d.channels, &enc);
            continue;
        }
        // With the whole stream fed in one piece, the request for more data means the end.
        if (rc != MPG123_OK)
            break;
        bytes += int64_t(n);
    }
    mpg123_delete(h);
    // Bytes become sample frames on the footing of 2-byte output samples. Zero channels means that
    // no format was reported, and would divide by zero.
    d.frames = d.channels == 0 ? 0 : bytes / (2 * d.channels);
    return d;
}

// The process id keeps test processes that run side by side apart. The same name gives the same
// path within one process, so a test must clear leftovers itself.
std::string TempPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("rwsound-" + std::to_string(::getpid()) + "-" + name)).string();
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    return rwtest::ReadWholeFile<std::vector<uint8_t>>(path);
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

TEST(Mp3Settings, ValidCombinations)
{
    struct Case {
        Mp3Settings s;
        bool valid;
    };
    // Each row is rate, kbit/s, channels. The lowest Layer III rate is 32 at 44100 Hz, and the
    // highest is 160 at 22050 Hz. 100 is no MPEG bit rate at all. 48000 Hz is refused although
    // MPEG-1 has it, and FileResultCodes relies on that for its bad settings.
    const Case cases[] = {
        {{44100, 24, 2}, false}, {{44100, 32, 2}, true},  {{22050, 192, 1}, false}, {{22050, 160, 1}, true},
        {{48000, 128, 2}, false}, {{44100, 100, 2}, false}, {{44100, 128, 0}, false}, {{44100, 128, 3}, false},
        {{11025, 8, 1}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.s.IsValid(), c.valid) << c.s.sampleRate << " " << c.s.bitRateKbps << " " << c.s.channels;
}

// Written MP3 decodes with mpg123 to the encoded sample count, in the asked format, and
// is at least as long as the source; no VBR tag frame leads it.
TEST(Mp3Encoding, EncodedDataDecodesWithMpg123)
{
    struct Case {
        int channels, rate;
        Mp3Settings settings;
    };
    const Case cases[] = {
        {2, 44100, {44100, 128, 2}},
        {1, 22050, {22050, 64, 1}},
        {1, 22050, {44100, 96, 2}},   // resampled up, mono to stereo
        {2, 44100, {11025, 32, 1}},   // resampled down, stereo to mono
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << "ch " << c.rate << " -> " << c.settings.sampleRate);
        const std::vector<uint8_t> wav = SineWav(c.channels, c.rate, 1.5);
        std::vector<uint8_t> mp3;
        // A positive result is the number of encoded samples per channel.
        const Mp3Conversion r = EncodeDataToMp3(wav.data(), wav.size(), mp3, c.settings);
        ASSERT_GT(r.result, 0);
        EXPECT_GT(r.encoderDelay, 0);
        const Decoded d = DecodeWithMpg123(mp3);
        EXPECT_EQ(d.rate, c.settings.sampleRate);
        EXPECT_EQ(d.channels, c.settings.channels);
        EXPECT_EQ(d.frames, r.result);
        // Delay and padding can only lengthen the stream: 1.5 s at 44100 Hz must give at least
        // 66150 frames.
        EXPECT_GE(d.frames, int64_t(c.settings.sampleRate * 1.5));
        Mp3Source source;
        ASSERT_TRUE(source.OpenMemory(mp3.data(), int64_t(mp3.size())));
        EXPECT_FALSE(source.HasVbrHeaderFrame());
        // Together with the missing VBR header frame this shows that byte 0 already belongs to an
        // audio frame.
        EXPECT_EQ(source.FirstFrameStart(), 0);
        EXPECT_EQ(source.BitRate(), c.settings.bitRateKbps * 1000);
        // Re-encoding the MP3 itself works through the splitter and decoder.
        std::vector<uint8_t> again;
        EXPECT_GT(EncodeDataToMp3(mp3.data(), mp3.size(), again, c.settings).result, 0);
    }
}

TEST(Mp3Encoding, EncoderTakesAtMost1152SamplesPerCallAndAdvancesTheBlockTime)
{
    // The encoder is given the flag's address, so a change made to the flag later reaches it.
    std::atomic<int> ok{1};
    Mp3Encoder encoder(&ok);
    ASSERT_EQ(encoder.Init(2, 11025, 11025, 32, Mp3Mode::Stereo), 0);
    std::vector<uint8_t> pcm(5000, 0);   // 1250 stereo frames: 1152 + 98
    ChainBlock block{pcm.data(), pcm.size(), 0};
    EXPECT_EQ(encoder.Process(block), 1);
    // The time is truncated per encoder call, not once for the block: 104 + 8 = 112 ms, where 1250
    // frames in one division would give 113. The split into 1152 and 98 is therefore visible here.
    EXPECT_EQ(block.timeMs, 1152 * 1000 / 11025 + 98 * 1000 / 11025);
    // A mono remainder of one sample and a half: one sample, the odd byte dropped.
    std::atomic<int> ok2{1};
    Mp3Encoder mono(&ok2);
    ASSERT_EQ(mono.Init(1, 11025, 11025, 32, Mp3Mode::Mono), 0);
    ChainBlock three{pcm.data(), 3, 0};
    EXPECT_EQ(mono.Process(three), 1);
    // One sample is far less than an MPEG frame, so the encoder's output for it appears when it is
    // flushed.
    EXPECT_GT(mono.Flush(), 0);
    // Stages do nothing once the chain's flag is clear.
    ok2 = 0;
    EXPECT_EQ(mono.Process(three), 0);
    EXPECT_EQ(mono.Flush(), 0);
    // Bad arguments give -1 even though the flag is already clear: three channels, then a rate of
    // zero.
    EXPECT_EQ(mono.Init(3, 11025, 11025, 32, Mp3Mode::Mono), -1);
    EXPECT_EQ(mono.Init(1, 0, 11025, 32, Mp3Mode::Mono), -1);
}

// The steps share one source and one target path, so their order matters: each check on the target
// depends on whether the step before left or removed a file there.
TEST(Mp3Conversion, FileResultCodes)
{
    const std::string wavPath = TempPath("src.wav");
    const std::string mp3Path = TempPath("out.mp3");
    WriteAll(wavPath, SineWav(2, 44100, 0.5));
    // A leftover from an earlier run would make the check for an absent target fail.
    std::filesystem::remove(mp3Path);

    EXPECT_EQ(ConvertFileToMp3(TempPath("missing.wav"), mp3Path, {44100, 128, 2}).result, kConvertMissingSource);
    EXPECT_FALSE(std::filesystem::exists(mp3Path));

    // A conversion that fails leaves an earlier file of the target's name as it was.
    const std::vector<uint8_t> earlier(100, 0x17);
    WriteAll(mp3Path, earlier);
    EXPECT_EQ(ConvertFileToMp3(wavPath, mp3Path, {48000, 128, 2}).result, kConvertBadSettings);
    EXPECT_EQ(ReadAll(mp3Path), earlier);
    std::filesystem::remove(mp3Path);
    // The same failure once more, now with no earlier file: nothing may be left behind under the
    // target's name.
    EXPECT_EQ(ConvertFileToMp3(wavPath, mp3Path, {48000, 128, 2}).result, kConvertBadSettings);
    EXPECT_FALSE(std::filesystem::exists(mp3Path));

    // Source and target are the same path here, so opening the target for writing would destroy
    // the source. The bytes are compared to show that the refusal comes first.
    const std::vector<uint8_t> before = ReadAll(wavPath);
    EXPECT_EQ(ConvertFileToMp3(wavPath, wavPath, {44100, 128, 2}).result, kConvertOntoItself);
    EXPECT_EQ(ReadAll(wavPath), before);

    const std::string junkPath = TempPath("junk.bin");
    // A run of 0x42 holds neither a RIFF header nor an MPEG sync word.
    WriteAll(junkPath, std::vector<uint8_t>(3000, 0x42));
    EXPECT_EQ(ConvertFileToMp3(junkPath, mp3Path, {44100, 128, 2}).result, kConvertNoAudio);

    // The source and settings are good, so the failure comes from the target, whose directory does
    // not exist.
    EXPECT_EQ(ConvertFileToMp3(wavPath, "/nonexistent-dir/out.mp3", {44100, 128, 2}).result, kConvertRunFailed);

    const Mp3Conversion ok = ConvertFileToMp3(wavPath, mp3Path, {44100, 128, 2});
    ASSERT_GT(ok.result, 0);
    EXPECT_EQ(DecodeWithMpg123(ReadAll(mp3Path)).frames, ok.result);

    // The frames of that file, with an ID3v1 tag behind them, are copied without the tag.
    std::vector<uint8_t> tagged = ReadAll(mp3Path);
    const size_t audio = tagged.size();
    tagged.insert(tagged.end(), {'T', 'A', 'G'});
    // An ID3v1 tag is 128 bytes long: the three letters and 125 bytes of filling.
    tagged.resize(audio + 128, ' ');
    std::vector<uint8_t> frames;
    ASSERT_TRUE(CopyMp3Frames(tagged.data(), tagged.size(), frames));
    EXPECT_EQ(frames.size(), audio);
    // 100 bytes are less than one frame, which takes 417 bytes at 128 kbit/s and 44100 Hz.
    EXPECT_FALSE(CopyMp3Frames(tagged.data(), 100, frames));

    for (const std::string& p : {wavPath, mp3Path, junkPath})
        std::filesystem::remove(p);
}

// MP3 frames inside a WAV image (format tag 85) are parsed from the image and decoded.
TEST(WaveGraph, Mp3InsideAWavImageIsDecodedAndReportedAsMp3)
{
    const std::vector<uint8_t> wav = SineWav(2, 44100, 1.0);
    std::vector<uint8_t> mp3;
    const Mp3Conversion r = EncodeDataToMp3(wav.data(), wav.size(), mp3, {44100, 128, 2});
    ASSERT_GT(r.result, 0);
    WavFormat f;
    f.formatTag = uint16_t(WavFormatTag::MpegLayer3);
    f.channels = 2;
    f.sampleRate = 44100;
    // 128 kbit/s is 16000 bytes per second, which agrees with the bit rate expected below.
    f.avgBytesPerSec = 16000;
    f.blockAlign = 1;
    const std::vector<uint8_t> image = BuildWavImage(f, mp3.data(), mp3.size());
    WaveGraph graph;
    ASSERT_EQ(graph.BuildFromMemory(image.data(), image.size()), WaveGraph::kReady);
    std::unique_ptr<WavePeaks> peaks;
    ASSERT_EQ(graph.Run(peaks), WaveGraph::RunResult::Completed);
    EXPECT_EQ(graph.formatCode, 2);
    EXPECT_EQ(graph.bitRate, 128000);
    // The total counts encoded samples, so delay and padding are part of it and it exceeds the
    // 44100 source frames.
    EXPECT_EQ(graph.totalFrames, r.result);
    // One peak point stands for 16 sample frames, so an MPEG frame of 1152 samples gives 72
    // points.
    EXPECT_EQ(peaks->PointCount(), r.result / 16);
}
