// The stream-sound mixer: block timing, the sources' decoding (loops, envelope, other frame
// kinds, resampling), the mix itself and the MP3 stream it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "SWFTags.h"
#include "media/SoundImpl.h"
#include "media/StreamSoundWriter.h"
#include "sound_fixture.h"

using namespace SWFMovieData;

namespace {

// The caller owns the returned property; the tests hold it in a unique_ptr that outlives the
// writer, which is given only the raw pointer.
SWFMovieData::CMovieProperty* Settings(float fps, int rate, int channels)
{
    auto* p = new CMovieProperty();
    p->frameRate = fps;
    p->sampleRate = rate;
    p->channels = channels;
    return p;
}

// Format 2 is MP3. The sample count stays 0, so what the tests measure comes from decoding the
// frames, not from a stated length.
std::unique_ptr<CSoundImpl> Mp3Sound(const std::vector<uint8_t>& mp3)
{
    auto sound = std::make_unique<CSoundImpl>();
    sound->format = 2;
    sound->AppendData(mp3.data(), int(mp3.size()), 0);
    return sound;
}

// Every sample a source delivers until it ends, interleaved.
std::vector<int16_t> DrainSource(CMP3Source& source)
{
    std::vector<int16_t> out;
    // The bound ends a source that never reports its end, so a broken loop fails the test instead
    // of hanging it.
    for (int guard = 0; guard < 10000; ++guard) {
        const int got = source.DecodeNext();
        if (got == 0)
            break;
        // A result of -1 means the step gave nothing to mix although the source goes on; only 0
        // ends it.
        if (got == -1)
            continue;
        // MixInto adds to what the buffer holds, so each step needs a zeroed one. The whole step
        // is kept even when the source filled less of it, which makes every drained size a
        // multiple of 2 * kMixStepSamples.
        std::vector<int16_t> step(2 * kMixStepSamples, 0);
        source.MixInto(step.data());
        out.insert(out.end(), step.begin(), step.end());
    }
    return out;
}

TEST(StreamSoundMixer, BlocksFollowTheFrameClockWithTheirSeekSamples)
{
    struct Case {
        int rate;
        int channels;
        std::vector<int> samples;
        std::vector<int> seeks;
        fx::Bytes head;
    };
    // At 44100 Hz and 12 fps a frame lasts 3675 samples (0x0E5B in the head), but a block holds
    // whole MP3 frames of 1152. Four of them give 4608, so the next block starts 4608 - 3675 = 933
    // samples ahead; after two blocks it is 8064 - 7350 = 714. Once the lead is down to 57, three
    // frames no longer reach the frame's end and the block takes four again. At 22050 Hz a frame
    // lasts 1837.5 samples and halves round up: 2304 - 1837.5 gives 467.
    const Case cases[] = {
        {44100, 2, {4608, 3456, 3456, 3456, 3456, 4608}, {0, 933, 714, 495, 276, 57}, {0x0F, 0x2F, 0x5B, 0x0E, 0, 0}},
        {22050, 1, {2304, 1728, 1728, 1728, 1728, 2304}, {0, 467, 357, 248, 138, 29}, {0x0A, 0x2A, 0x2E, 0x07, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        std::unique_ptr<CMovieProperty> property(Settings(12.0f, c.rate, c.channels));
        CStreamSoundWriter writer;
        bool ok = false;
        writer.Open(property.get(), 100, &ok);
        ASSERT_TRUE(ok);
        soundfx::Built<TagSoundStreamHead> head;
        ASSERT_EQ(1, head.BuildFromStream(&writer));
        EXPECT_EQ(c.head, fx::Bytes(head.GetBody(), head.GetBody() + head.GetLength()));
        for (size_t i = 0; i < c.samples.size(); ++i) {
            soundfx::Built<TagSoundStreamBlock> block;
            ASSERT_EQ(1, block.BuildFromStream(&writer));
            const uint8_t* body = block.GetBody();
            EXPECT_EQ(c.samples[i], body[0] | body[1] << 8) << "block " << i;
            // The seek field is a signed 16-bit value, hence the cast before comparing.
            EXPECT_EQ(c.seeks[i], int16_t(body[2] | body[3] << 8)) << "block " << i;
        }
    }
}

TEST(StreamSoundMixer, FrameRatesBelowOneOpenNoStream)
{
    std::unique_ptr<CMovieProperty> property(Settings(0.5f, 44100, 2));
    CStreamSoundWriter writer;
    // Starts as true so that the check proves Open itself cleared it.
    bool ok = true;
    writer.Open(property.get(), 10, &ok);
    EXPECT_FALSE(ok);
    soundfx::Built<TagSoundStreamBlock> block;
    EXPECT_EQ(0, block.BuildFromStream(&writer));
    // The result is 0, yet the body still has its two 16-bit fields, with no MP3 data behind them.
    EXPECT_EQ(4, block.GetLength());
}

TEST(StreamSoundMixer, SourcesAreMp3LayerThreeOnly)
{
    std::unique_ptr<CMovieProperty> property(Settings(12.0f, 44100, 2));
    CStreamSoundWriter writer;
    bool ok = false;
    writer.Open(property.get(), 10, &ok);
    ASSERT_TRUE(ok);
    CSoundImpl pcm;
    const std::vector<uint8_t> samples = soundfx::Bytes16(soundfx::Tone(4000, 1, 22050));
    pcm.AppendData(samples.data(), int(samples.size()), 4000);
    EXPECT_FALSE(writer.AddSource(&pcm, nullptr, 5));
    // False means no source is left, so the refused sound was not stored.
    EXPECT_FALSE(writer.RemoveFinishedSources(0));
    const std::unique_ptr<CSoundImpl> mp3 = Mp3Sound(soundfx::Mp3Tone(1152 * 4, 2, 44100, 128));
    EXPECT_TRUE(writer.AddSource(mp3.get(), nullptr, 5));
    // The source was added with end frame 5: it is still there at frame 4 and goes at frame 5
    // itself.
    EXPECT_TRUE(writer.RemoveFinishedSources(4));
    EXPECT_FALSE(writer.RemoveFinishedSources(5));
}

TEST(StreamSoundMixer, SourcesLoopShapeAndSkipFramesOfAnotherKind)
{
    // The amplitude of 30000 is chosen for the mix below: two copies reach about 60000, well past
    // the 16-bit limit.
    const std::vector<uint8_t> mp3 = soundfx::Mp3Tone(1152 * 6, 2, 44100, 128, 30000);
    const std::unique_ptr<CSoundImpl> sound = Mp3Sound(mp3);

    CMP3Source plain;
    ASSERT_TRUE(plain.OpenForMix(sound.get(), nullptr, 100));
    const std::vector<int16_t> once = DrainSource(plain);
    ASSERT_FALSE(once.empty());

    SoundInfo threeTimes;
    threeTimes.loopCount = 3;
    CMP3Source looping;
    ASSERT_TRUE(looping.OpenForMix(sound.get(), &threeTimes, 100));
    EXPECT_EQ(3 * once.size(), DrainSource(looping).size());

    SoundInfo half;
    // A single envelope point holds its levels for the whole sound; 16384 of 32768 is one half on
    // each side.
    half.envelope.push_back({0, 16384, 16384});
    CMP3Source shaped;
    ASSERT_TRUE(shaped.OpenForMix(sound.get(), &half, 100));
    const std::vector<int16_t> quiet = DrainSource(shaped);
    ASSERT_EQ(once.size(), quiet.size());
    // The division truncates toward zero, so a sample of -3 becomes -1, not -2.
    for (size_t i = 0; i < once.size(); ++i)
        ASSERT_EQ(int16_t(once[i] * 16384 / 32768), quiet[i]) << i;

    // Two in-phase sources add up, clamped to 16 bits.
    CMP3Source a;
    CMP3Source b;
    ASSERT_TRUE(a.OpenForMix(sound.get(), nullptr, 100));
    ASSERT_TRUE(b.OpenForMix(sound.get(), nullptr, 100));
    ASSERT_GT(a.DecodeNext(), 0);
    ASSERT_GT(b.DecodeNext(), 0);
    std::vector<int16_t> mix(2 * kMixStepSamples, 0);
    a.MixInto(mix.data());
    b.MixInto(mix.data());
    int clamped = 0;
    // One step is compared with the start of the drained samples, which works because both sources
    // delivered output on their first call.
    for (size_t i = 0; i < mix.size(); ++i) {
        ASSERT_EQ(std::clamp(2 * int(once[i]), -32768, 32767), mix[i]) << i;
        clamped += mix[i] == 32767;
    }
    // Without a clamped sample the comparison above would not have tested the limit.
    EXPECT_GT(clamped, 0);

    // Layer II frames of the same rate between the layer III frames are not decoded.
    std::vector<uint8_t> mixed(mp3.begin(), mp3.begin() + long(mp3.size() / 2));
    for (int i = 0; i < 20; ++i) {
        // The header says MPEG-1 layer II, 128 kbit/s, 44100 Hz, so a frame takes 144 * 128000 /
        // 44100 = 417 bytes.
        std::vector<uint8_t> frame(417, 0);
        frame[0] = 0xFF;
        frame[1] = 0xFD;
        frame[2] = 0x80;
        mixed.insert(mixed.end(), frame.begin(), frame.end());
    }
    mixed.insert(mixed.end(), mp3.begin() + long(mp3.size() / 2), mp3.end());
    const std::unique_ptr<CSoundImpl> other = Mp3Sound(mixed);
    CMP3Source filtered;
    ASSERT_TRUE(filtered.OpenForMix(other.get(), nullptr, 100));
    // Decoding the 20 extra frames would add 23040 samples per channel. One step of slack is
    // allowed, since the cut at half the bytes need not fall between two frames.
    EXPECT_LE(DrainSource(filtered).size(), once.size() + 2 * kMixStepSamples);
}

TEST(StreamSoundMixer, ResampledSourcesFitTheirBuffers)
{
    for (int rate : {11025, 22050}) {
        SCOPED_TRACE(rate);
        // One second of mono sound, to be stretched by 4 from 11025 Hz and by 2 from 22050 Hz.
        const std::vector<uint8_t> mp3 = soundfx::Mp3Tone(rate, 1, rate, 32);
        const std::unique_ptr<CSoundImpl> sound = Mp3Sound(mp3);
        CMP3Source source;
        ASSERT_TRUE(source.OpenForMix(sound.get(), nullptr, 100));
        int64_t total = 0;
        for (int guard = 0; guard < 1000; ++guard) {
            const int got = source.DecodeNext();
            if (got == 0)
                break;
            ASSERT_LE(got, CMP3Source::kOutputSamples);
            // Keeps the -1 of a step without output from lowering the total.
            if (got > 1)
                total += got;
            std::vector<int16_t> step(2 * kMixStepSamples, 0);
            source.MixInto(step.data());
        }
        // As long as the data last, at 44100 Hz.
        const double expected = double(soundfx::DecodeMp3(mp3.data(), mp3.size()).Frames()) * kMixRate / rate;
        EXPECT_NEAR(double(total), expected, expected * 0.02);
    }
}

TEST(StreamSoundMixer, WrittenBlocksFormOneDecodableStream)
{
    // The stream is 22050 Hz mono while the source is 44100 Hz stereo, so the mix must be
    // converted before it is encoded.
    std::unique_ptr<CMovieProperty> property(Settings(12.0f, 22050, 1));
    CStreamSoundWriter writer;
    bool ok = false;
    writer.Open(property.get(), 12, &ok);
    ASSERT_TRUE(ok);
    const std::unique_ptr<CSoundImpl> sound = Mp3Sound(soundfx::Mp3Tone(44100, 2, 44100, 128, 20000));
    ASSERT_TRUE(writer.AddSource(sound.get(), nullptr, 12));
    std::vector<uint8_t> stream;
    int64_t samples = 0;
    // The source ends at frame 12, so the checks for 0 to 11 pass and twelve blocks, one second,
    // are written.
    for (int frame = 1; frame <= 12 && writer.RemoveFinishedSources(frame - 1); ++frame) {
        soundfx::Built<TagSoundStreamBlock> block;
        ASSERT_EQ(1, block.BuildFromStream(&writer));
        const uint8_t* body = block.GetBody();
        samples += body[0] | body[1] << 8;
        // The four bytes of sample count and seek samples are left out, so the MP3 data of all
        // blocks join into one stream.
        stream.insert(stream.end(), body + 4, body + block.GetLength());
    }
    // Whole MP3 frames of 576 samples that cover the second: 22050 - 162 + 576 = 22464, or 39
    // frames.
    EXPECT_EQ(22050 - 22050 % 576 + 576, samples);
    const soundfx::DecodedMp3 decoded = soundfx::DecodeMp3(stream.data(), stream.size());
    EXPECT_EQ(0, decoded.errors);
    EXPECT_EQ(22050, decoded.rate);
    EXPECT_EQ(1, decoded.channels);
    int peak = 0;
    for (int16_t s : decoded.samples)
        peak = std::max(peak, std::abs(int(s)));
    // The source's amplitude is 20000; a clear peak shows that the sound reached the stream and
    // not just silence.
    EXPECT_GT(peak, 10000);
    writer.Close();
}

}  // namespace
