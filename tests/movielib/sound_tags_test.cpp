// Sound tag bodies read and written, the sound symbol's data, export and analysis, and the
// sound handlers of the tag-stream reader.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Brimcast.h"
#include "SWFTags.h"
#include "media/SoundImpl.h"
#include "sound_fixture.h"
#include "swf/codecs/SoundTagCodec.h"

using namespace SWFMovieData;
using fx::operator+;

namespace {

// True for a folder as well as for a file, since only the success of stat counts.
bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The process id in the name keeps test runs going on at the same time from writing each other's
// files. An empty TMPDIR counts as unset.
std::string OutPath(const char* name)
{
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/rwsound_" + std::to_string(::getpid()) + "_" + name;
}

// ---- bodies ------------------------------------------------------------------------------

TEST(SoundTagBodies, DefineSoundAndStreamTagsRoundTrip)
{
    // The records hold only pointers to these bytes, so both vectors must outlive the cases.
    const std::vector<uint8_t> three = {1, 2, 3};
    const std::vector<uint8_t> pcm = {0x10, 0x00, 0x20, 0x00};
    struct Case {
        const char* what;
        DefineSoundRecord record;
        fx::Bytes bytes;
    };
    // The format is the upper four bits of the flags, and the signed seek field is written for MP3
    // (2) alone: 0x2E has it, with -5 as FB FF, while the data of 0x3A follow the sample count
    // directly. An MP3 sound without data still keeps its seek field.
    const Case cases[] = {
        {"MP3 with its seek field", {3, 0x2E, 1152, -5, three.data(), 3},
         {0x03, 0x00, 0x2E, 0x80, 0x04, 0x00, 0x00, 0xFB, 0xFF, 1, 2, 3}},
        {"uncompressed, no seek field", {1, 0x3A, 2, 0, pcm.data(), 4},
         {0x01, 0x00, 0x3A, 0x02, 0x00, 0x00, 0x00, 0x10, 0x00, 0x20, 0x00}},
        {"MP3 without frames", {9, 0x22, 0, 7, nullptr, 0}, {0x09, 0x00, 0x22, 0, 0, 0, 0, 0x07, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.bytes, WriteDefineSound(c.record));
        const DefineSoundRecord r = ReadDefineSound(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(c.record.id, r.id);
        EXPECT_EQ(c.record.flags, r.flags);
        EXPECT_EQ(c.record.sampleCount, r.sampleCount);
        EXPECT_EQ(c.record.seekSamples, r.seekSamples);
        ASSERT_EQ(c.record.dataSize, r.dataSize);
        // The empty record has a null data pointer, which must not be passed to memcmp.
        if (r.dataSize != 0) {
            EXPECT_EQ(0, std::memcmp(c.record.data, r.data, r.dataSize));
        }
    }

    // The latency field depends on the format in the stream flags, not the playback flags: 0x2A
    // and 0x2E are MP3 and have six bytes, 0x3F has four. The samples per block are little-endian,
    // so 1838 is 2E 07.
    const struct {
        StreamHeadRecord record;
        fx::Bytes bytes;
    } heads[] = {
        {{0x0A, 0x2A, 1838, 0}, {0x0A, 0x2A, 0x2E, 0x07, 0x00, 0x00}},   // MP3 22050 Hz mono
        {{0x0F, 0x3F, 100, 0}, {0x0F, 0x3F, 0x64, 0x00}},                // uncompressed: no latency field
        {{0x02, 0x2E, 576, -3}, {0x02, 0x2E, 0x40, 0x02, 0xFD, 0xFF}},
    };
    for (const auto& h : heads) {
        EXPECT_EQ(h.bytes, WriteStreamHead(h.record));
        const StreamHeadRecord r = ReadStreamHead(h.bytes.data(), h.bytes.size());
        EXPECT_EQ(h.record.playbackFlags, r.playbackFlags);
        EXPECT_EQ(h.record.streamFlags, r.streamFlags);
        EXPECT_EQ(h.record.samplesPerBlock, r.samplesPerBlock);
        EXPECT_EQ(h.record.latencySeek, r.latencySeek);
    }

    // 0x0240 is 576 samples, 0x000A is a seek of 10, and the remaining two bytes are the MP3 data.
    const fx::Bytes block = {0x40, 0x02, 0x0A, 0x00, 0xFF, 0xFB};
    const Mp3StreamBlockRecord b = ReadMp3StreamBlock(block.data(), block.size());
    EXPECT_EQ(576, b.sampleCount);
    EXPECT_EQ(10, b.seekSamples);
    ASSERT_EQ(2u, b.dataSize);
    EXPECT_EQ(block, WriteMp3StreamBlock(b));
}

TEST(SoundTagBodies, StartSoundRoundTripsAndLeavesOutWhatMeansAbsent)
{
    SoundInfo full;
    full.sound = 5;
    full.sync = 1;
    full.inPoint = 10;
    full.outPoint = 20;
    full.loopCount = 3;
    // The right level of 32768 does not fit a signed 16-bit value, so the levels have to be read
    // back as unsigned.
    full.envelope.push_back({0, 16384, 32768});
    SoundInfo noMultiple;
    noMultiple.sound = 5;
    noMultiple.noMultiple = 1;
    // The flags byte 0x2F is sync 1 (0x20) with envelope (8), loops (4), out point (2) and in
    // point (1); no multiple is 0x10. The fields follow in the order in point, out point, loop
    // count, envelope, where a point takes eight bytes: a 32-bit position and two 16-bit levels.
    const struct {
        const char* what;
        SoundInfo info;
        fx::Bytes bytes;
    } cases[] = {
        {"every field", full, {0x05, 0x00, 0x2F, 0x0A, 0, 0, 0, 0x14, 0, 0, 0, 0x03, 0x00, 0x01, 0, 0, 0, 0, 0x00, 0x40, 0x00, 0x80}},
        {"no multiple only", noMultiple, {0x05, 0x00, 0x10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.bytes, WriteStartSound(c.info, c.info.sound));
        // A fresh record for each case, so a field the body leaves out is compared with its
        // default.
        SoundInfo back;
        ReadStartSound(c.bytes.data(), c.bytes.size(), back);
        EXPECT_EQ(c.info.sound, back.sound);
        EXPECT_EQ(c.info.sync, back.sync);
        EXPECT_EQ(c.info.noMultiple, back.noMultiple);
        EXPECT_EQ(c.info.inPoint, back.inPoint);
        EXPECT_EQ(c.info.outPoint, back.outPoint);
        EXPECT_EQ(c.info.loopCount, back.loopCount);
        ASSERT_EQ(c.info.envelope.size(), back.envelope.size());
        for (size_t i = 0; i < back.envelope.size(); ++i) {
            EXPECT_EQ(c.info.envelope[i].position, back.envelope[i].position);
            EXPECT_EQ(c.info.envelope[i].leftLevel, back.envelope[i].leftLevel);
            EXPECT_EQ(c.info.envelope[i].rightLevel, back.envelope[i].rightLevel);
        }
    }
    // A loop count of 1 and the stream-start sync value write nothing: the id is the caller's.
    SoundInfo once;
    once.loopCount = 1;
    once.sync = kStreamStartSync;
    // once.sound was never set, so the 7 can only come from the argument.
    EXPECT_EQ((fx::Bytes{0x07, 0x00, 0x00}), WriteStartSound(once, 7));
    soundfx::Built<TagStartSound> tag;
    ASSERT_EQ(1, tag.BuildFromSoundInfo(&once, 7));
    EXPECT_EQ(kTagStartSound, tag.GetCode());
    EXPECT_EQ(3, tag.GetLength());
}

TEST(SoundTagBodies, ShortBodiesGiveWhatFits)
{
    // In point flagged but only two bytes follow; five envelope points declared, one present.
    SoundInfo info;
    // The in point needs four bytes; the two that are there are not put together into a partial
    // value, and the field stays 0.
    const fx::Bytes cutIn = {0x01, 0x00, 0x01, 0xAA, 0xBB};
    ReadStartSound(cutIn.data(), cutIn.size(), info);
    EXPECT_EQ(1, info.sound);
    EXPECT_EQ(0u, info.inPoint);
    SoundInfo env;
    // Flag 8 announces the envelope and 5 its points. The first takes eight bytes (position 1,
    // left 2, right 3); the two bytes after it are too few for another and are dropped.
    const fx::Bytes cutEnvelope = {0x01, 0x00, 0x08, 0x05, 1, 0, 0, 0, 2, 0, 3, 0, 9, 9};
    ReadStartSound(cutEnvelope.data(), cutEnvelope.size(), env);
    ASSERT_EQ(1u, env.envelope.size());
    EXPECT_EQ(1u, env.envelope[0].position);
    EXPECT_EQ(3, env.envelope[0].rightLevel);

    // Enough for the id and the flags of a sound, but not for its sample count.
    const fx::Bytes threeBytes = {0x02, 0x00, 0x20};
    const DefineSoundRecord d = ReadDefineSound(threeBytes.data(), threeBytes.size());
    EXPECT_EQ(2, d.id);
    EXPECT_EQ(0u, d.sampleCount);
    EXPECT_EQ(0u, d.dataSize);
    // Read as a stream block, the same bytes are shorter than the four-byte header, so the sample
    // count is 0 although its own two bytes are there.
    const Mp3StreamBlockRecord b = ReadMp3StreamBlock(threeBytes.data(), threeBytes.size());
    EXPECT_EQ(0, b.sampleCount);
    EXPECT_EQ(0u, b.dataSize);
    // A null pointer is accepted as long as the size is 0.
    EXPECT_EQ(0u, ReadStreamHead(nullptr, 0).samplesPerBlock);
}

// ---- the sound symbol ---------------------------------------------------------------------

TEST(SoundSymbol, AppendDataGrowsByHalfAndSixtyFourKilobytes)
{
    CSoundImpl sound;
    const std::vector<uint8_t> bytes(1000, 7);
    EXPECT_EQ(1, sound.AppendData(bytes.data(), 1000, 500));
    // The 1000 bytes needed, half as much again and 64 KB: 1000 + 500 + 65536 = 67036.
    EXPECT_EQ(67036, sound.dataCapacity);
    unsigned char* block = sound.data;
    EXPECT_EQ(1, sound.AppendData(bytes.data(), 1000, 500));
    // 2000 bytes fit the capacity, so the second append must not move the block.
    EXPECT_EQ(block, sound.data);
    EXPECT_EQ(2000, sound.dataLength);
    // The third argument of AppendData is added to the sample count, 500 for each call.
    EXPECT_EQ(1000u, sound.sampleCount);
    EXPECT_EQ(7, sound.data[1999]);
}

// Borrowed data (a definition's body in the file image) are never written, grown in place
// or freed: every change gives the sound a block of its own with the same bytes first.
TEST(SoundSymbol, BorrowedDataAreCopiedBeforeTheyChange)
{
    struct Case {
        const char* what;
        void (*change)(CSoundImpl&);
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"appended to", [](CSoundImpl& s) { s.AppendData("xy", 2, 0); }, {1, 2, 3, 4, 'x', 'y'}},
        {"replaced", [](CSoundImpl& s) { s.AssignData(reinterpret_cast<const uint8_t*>("z"), 1); }, {'z'}},
        {"reallocated", [](CSoundImpl& s) { s.AllocData(2); s.dataLength = 0; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> body{1, 2, 3, 4};
        // A copy to compare with after the sound is gone, as a write into the borrowed body would
        // change the body itself.
        const std::vector<uint8_t> before = body;
        {
            CSoundImpl sound;
            sound.BorrowData(body.data(), body.size());
            EXPECT_EQ(body.data(), sound.data);
            EXPECT_EQ(4, sound.dataLength);
            // A clone owns its bytes even when its source borrows them, so it can outlive the
            // body.
            std::unique_ptr<CSoundImpl> copy(sound.Clone());
            EXPECT_NE(body.data(), copy->data);
            EXPECT_FALSE(copy->DataBorrowed());
            c.change(sound);
            EXPECT_FALSE(sound.DataBorrowed());
            EXPECT_NE(body.data(), sound.data);
            EXPECT_EQ(c.expected, std::vector<uint8_t>(sound.data, sound.data + sound.dataLength));
        }   // the sound goes without freeing the body
        EXPECT_EQ(before, body);
    }
}

TEST(SoundSymbol, ExportRefusesMissingDataUnknownFormatsAndUncreatableFiles)
{
    // ExportToFile tells the failures apart by code: -1 without data, -2 for a format it cannot
    // write, -3 when the file cannot be created.
    struct Case {
        const char* what;
        uint8_t format;
        bool withData;
        std::string path;
        int result;
    };
    const Case cases[] = {
        {"no data", 2, false, OutPath("none.mp3"), -1},
        {"Nellymoser data", 6, true, OutPath("nelly.wav"), -2},
        {"a folder that does not exist", 2, true, OutPath("missing/dir/out.mp3"), -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSoundImpl sound;
        sound.format = c.format;
        // The four bytes are no MP3 frames, which doesn't matter here: the export has to fail on
        // the path.
        if (c.withData)
            sound.AppendData("abcd", 4, 1);
        EXPECT_EQ(c.result, sound.ExportToFile(c.path.c_str()));
        // A refused export must not leave an empty or partial file behind.
        EXPECT_FALSE(FileExists(c.path));
    }
}

// ADPCM data of 4-bit mono codes, all zero: the 2-bit code size, then packets of 4096 samples.
std::vector<uint8_t> ZeroAdpcm(size_t bytes)
{
    std::vector<uint8_t> data(bytes, 0);
    data[0] = 0x80;   // code size 4 (2 + 2) in the top two bits
    return data;
}

TEST(SoundSymbol, AdpcmExportDecodesPacketsAndStatesTheBytesWritten)
{
    struct Case {
        const char* what;
        uint32_t declared;
        size_t dataBytes;
        uint32_t written;   // sample frames in the file
    };
    // A mono packet has a 22-bit head that holds its first sample, then 4-bit codes. A full one
    // takes 22 + 4095 * 4 = 16402 bits, so with the 2-bit code size the 4097th sample ends at bit
    // 16426, inside 2060 bytes. In the second case 20 bytes are 160 bits: less 2 and 22, 136 are
    // left for 34 codes, which with the head's sample makes 35. The file must state those 35, not
    // the declared count.
    const Case cases[] = {
        {"a second packet of one sample", 4097, 2060, 4097},
        {"4 billion samples declared in 20 bytes", 0xFFFFFFFFu, 20, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSoundImpl sound;
        sound.format = 1;
        sound.rateCode = 0;
        sound.sampleCount = c.declared;
        const std::vector<uint8_t> adpcm = ZeroAdpcm(c.dataBytes);
        // Passes 0 samples so that the declared count set above stays as it is.
        sound.AppendData(adpcm.data(), int(adpcm.size()), 0);
        const std::string path = OutPath("adpcm.wav");
        ASSERT_EQ(1, sound.ExportToFile(path.c_str()));
        const std::vector<uint8_t> file = soundfx::ReadFile(path);
        std::remove(path.c_str());
        ASSERT_GE(file.size(), 46u);
        // The WAV header takes 46 bytes: offset 42 has the size of the data, offset 4 the file
        // size less 8, and offset 24 the sample rate. Decoded samples are 16-bit mono, two bytes
        // each, so 4097 samples make 8194 bytes of data.
        EXPECT_EQ(c.written * 2, soundfx::Le32(file, 42));
        EXPECT_EQ(file.size() - 8, soundfx::Le32(file, 4));
        EXPECT_EQ(46 + c.written * 2 + (c.written * 2) % 2, file.size());
        // Rate code 0 stands for 5512 Hz.
        EXPECT_EQ(5512u, soundfx::Le32(file, 24));
    }
}

TEST(SoundSymbol, CloneCopiesDataAndPeaksButNotTheId)
{
    CSoundImpl sound;
    sound.characterId = 12;
    sound.format = 2;
    sound.sampleCount = 99;
    sound.AppendData("xyz", 3, 0);
    // Cloned before there are any peaks: the copy must have none, and its id is 0 because the id
    // belongs to the original's place in the movie.
    std::unique_ptr<CSoundImpl> bare(sound.Clone());
    EXPECT_EQ(0, bare->characterId);
    EXPECT_EQ(nullptr, bare->wave);
    EXPECT_EQ(99u, bare->sampleCount);
    ASSERT_EQ(3, bare->dataLength);
    EXPECT_NE(sound.data, bare->data);
    EXPECT_EQ(0, std::memcmp("xyz", bare->data, 3));
    // Set directly, without analysing the data, since "xyz" is no MP3 to take peaks from.
    sound.wave = new CWaveData(3, 1, 22050, 8);
    sound.wave->peaks[0][1] = 500;
    std::unique_ptr<CSoundImpl> withPeaks(sound.Clone());
    ASSERT_NE(nullptr, withPeaks->wave);
    // The peaks need a copy of their own, or both sounds would point to the same block.
    EXPECT_NE(sound.wave, withPeaks->wave);
    EXPECT_EQ(500, withPeaks->wave->peaks[0][1]);
    EXPECT_EQ(2, withPeaks->wave->ArrayCount());
}

TEST(SoundSymbol, LoadsFilesAndConvertsToMp3)
{
    // A WAV file loaded is analysed; converting it onto itself is refused and leaves it whole.
    const std::vector<uint8_t> pcm = soundfx::Bytes16(soundfx::Tone(22050, 1, 22050));
    // One second of 16-bit mono, which gives the 22050 samples and rate code 2 expected below.
    const std::vector<uint8_t> wav = rwsound::BuildWavImage(rwsound::WavFormat::Pcm(1, 22050, 16), pcm.data(), pcm.size());
    fx::TempFile wavFile(wav, ".wav");
    CSoundImpl loaded;
    ASSERT_EQ(1, loaded.LoadFromFile(wavFile.path(), 0));
    EXPECT_EQ(0, loaded.format);
    EXPECT_EQ(2, loaded.rateCode);
    EXPECT_EQ(22050u, loaded.sampleCount);
    EXPECT_EQ(-1, loaded.LoadFromFile(OutPath("missing.wav").c_str(), 0));
    EXPECT_EQ(22050u, loaded.sampleCount);   // an unreadable file changes nothing

    MP3Settings settings;
    settings.sampleRate = 22050;
    settings.bitRate = 64;
    settings.channels = 1;
    // Output onto the input would destroy the file still to be read, so the call has to notice
    // that the paths are the same before it opens anything for writing.
    EXPECT_EQ(-6, loaded.ConvertFileToMP3(wavFile.path(), wavFile.path(), &settings));
    EXPECT_EQ(wav, soundfx::ReadFile(wavFile.path()));
    EXPECT_EQ(-1, loaded.ConvertFileToMP3(OutPath("missing.wav").c_str(), OutPath("out.mp3").c_str(), &settings));

    // Re-encoded into the requested MP3, then copied without re-encoding when it already is one.
    CSoundImpl mp3;
    ASSERT_TRUE(loaded.ConvertToMP3(&mp3, &settings));
    EXPECT_EQ(2, mp3.format);
    EXPECT_EQ(2, mp3.rateCode);
    EXPECT_EQ(0, mp3.stereo);
    // The settings give the bit rate in kbit/s, the sound holds it in bit/s: 64 becomes 64000.
    EXPECT_EQ(64000, mp3.bitRate);
    // MP3 holds whole frames of 576 samples at this rate, so the count can go past the source's
    // 22050 but must not fall short of it.
    EXPECT_GE(mp3.sampleCount, 22050u);
    const soundfx::DecodedMp3 decoded = soundfx::DecodeMp3(mp3.data, size_t(mp3.dataLength));
    EXPECT_EQ(0, decoded.errors);
    EXPECT_EQ(22050, decoded.rate);
    CSoundImpl copy;
    // The sound already has the rate, channels and bit rate asked for, so its bytes must come
    // through unchanged; encoding again would cost quality.
    ASSERT_TRUE(mp3.ConvertToMP3(&copy, &settings));
    EXPECT_EQ(std::vector<uint8_t>(mp3.data, mp3.data + mp3.dataLength),
              std::vector<uint8_t>(copy.data, copy.data + copy.dataLength));
    EXPECT_EQ(mp3.sampleCount, copy.sampleCount);
}

// ---- the handlers, through a parsed movie -----------------------------------------------

struct ParsedMovie {
    // The file is declared before the movie and so exists when the parser gets its path. A failed
    // parse shows in the result, which each test checks before it uses the movie.
    explicit ParsedMovie(const fx::Bytes& tags) : file(fx::Movie('F', 8, tags))
    {
        result = ParseSWF(&movie, file.path(), nullptr, 1);
    }
    // Runs before the members go, so the movie is deleted while its file still exists.
    ~ParsedMovie() { DeleteMovie(movie); }
    // An id is a one-based position in the symbol list. The result is null for 0, for an id past
    // the end and for a place without a sound.
    CSound* Sound(size_t id) const
    {
        const auto& s = movie->property->symbols;
        return id >= 1 && id <= s.size() ? dynamic_cast<CSound*>(s[id - 1]) : nullptr;
    }
    // Searches the first scene alone and returns null when no layer has the name; a movie without
    // scenes makes at(0) throw.
    const LayerRecord* Layer(const std::string& name) const
    {
        for (const LayerRecord* l : movie->scenes.at(0)->layers)
            if (l->name == name)
                return l;
        return nullptr;
    }
    fx::TempFile file;
    CMovie* movie = nullptr;
    int result = 0;
};

TEST(SoundHandlers, EventSoundsBecomeAnalysedSymbols)
{
    const std::vector<int16_t> samples = soundfx::Tone(300, 1, 5512);
    const std::vector<uint8_t> pcm = soundfx::Bytes16(samples);
    const std::vector<uint8_t> mp3 = soundfx::Mp3Tone(22050, 1, 22050, 32);
    const fx::Bytes pcmBody = soundfx::DefineSoundBody(4, 0x32, 300, pcm);   // LE PCM, 5512 Hz, 16-bit, mono
    // The ids 4, 2 and 7 are out of order and have gaps, so a sound must be stored by its id and
    // not by its turn. The MP3 declares 0 samples, so its count has to come from its frames.
    const fx::Bytes tags = fx::Tag(kTagDefineSound, pcmBody) +
                           fx::Tag(kTagDefineSound, soundfx::DefineSoundBody(2, 0x2A, 0, mp3), true) +
                           fx::Tag(kTagDefineSound, soundfx::DefineSoundBody(7, 0x62, 100, {1, 2, 3, 4})) +
                           fx::ShowFrame() + fx::End();
    ParsedMovie p(tags);
    ASSERT_EQ(1, p.result);

    CSound* wav = p.Sound(4);
    ASSERT_NE(nullptr, wav);
    // The tag's format 3 turns into 0, the format of a sound held as a WAV image.
    EXPECT_EQ(0, wav->format);
    EXPECT_EQ(0, wav->rateCode);
    EXPECT_EQ(1, wav->is16Bit);
    EXPECT_EQ(0, wav->stereo);
    EXPECT_EQ(300u, wav->sampleCount);
    EXPECT_EQ(5512, wav->sampleRate);
    // The image is the sound's own block, not the tag's samples in the movie.
    EXPECT_FALSE(static_cast<CSoundImpl*>(wav)->DataBorrowed());
    // The peaks wait for their first request; then they are those of the tag's samples.
    EXPECT_EQ(nullptr, wav->wave);
    const CWaveData* peaks = wav->Peaks();
    ASSERT_NE(nullptr, peaks);
    constexpr size_t kPerPoint = 16;   // at 5512 Hz
    // Rounded up so that the rest gets a point too: 300 samples at 16 per point give 19 points,
    // the last of 12 samples.
    ASSERT_EQ(int((samples.size() + kPerPoint - 1) / kPerPoint), peaks->pointCount);
    EXPECT_EQ(int(kPerPoint), peaks->samplesPerPoint);
    for (size_t point = 0; point < size_t(peaks->pointCount); ++point) {
        // Both start at 0, so a point whose samples all lie above zero has a low of 0.
        int hi = 0;
        int lo = 0;
        for (size_t k = point * kPerPoint; k < std::min(samples.size(), (point + 1) * kPerPoint); ++k) {
            hi = std::max<int>(hi, samples[k]);
            lo = std::min<int>(lo, samples[k]);
        }
        EXPECT_EQ(hi, peaks->peaks[0][point]) << point;
        // The lows are stored as positive depths, hence the minus sign.
        EXPECT_EQ(-lo, peaks->peaks[1][point]) << point;
    }
    // Exported right after parsing: the stored WAV image, whose samples are the tag's.
    const std::string wavPath = OutPath("event.wav");
    ASSERT_EQ(1, wav->ExportToFile(wavPath.c_str()));
    const std::vector<uint8_t> file = soundfx::ReadFile(wavPath);
    std::remove(wavPath.c_str());
    EXPECT_EQ(std::vector<uint8_t>(wav->data, wav->data + wav->dataLength), file);
    ASSERT_EQ(46 + pcm.size(), file.size());
    EXPECT_EQ(pcm, std::vector<uint8_t>(file.begin() + 46, file.end()));
    // Built again, the tag carries the samples, not the image.
    soundfx::Built<TagDefineSound> rebuilt;
    rebuilt.SetCharacterId(4);
    ASSERT_EQ(1, rebuilt.BuildFromSound(wav));
    // Equal down to the flags byte: the sound's format 0 has to go back to the tag's 3, with the
    // 46 bytes of WAV header left out.
    EXPECT_EQ(pcmBody, fx::Bytes(rebuilt.GetBody(), rebuilt.GetBody() + rebuilt.GetLength()));

    CSound* music = p.Sound(2);
    ASSERT_NE(nullptr, music);
    EXPECT_EQ(2, music->format);
    EXPECT_EQ(2, music->rateCode);
    EXPECT_EQ(22050, music->sampleRate);
    EXPECT_EQ(32000, music->bitRate);
    // At 22050 Hz an MP3 frame has 576 samples, so a count taken from the frames is a multiple of
    // that.
    EXPECT_EQ(0u, music->sampleCount % 576);
    EXPECT_GE(music->sampleCount, 22050u);
    const std::string mp3Path = OutPath("event.mp3");
    ASSERT_EQ(1, music->ExportToFile(mp3Path.c_str()));
    const std::vector<uint8_t> written = soundfx::ReadFile(mp3Path);
    std::remove(mp3Path.c_str());
    const soundfx::DecodedMp3 decoded = soundfx::DecodeMp3(written.data(), written.size());
    EXPECT_EQ(0, decoded.errors);
    // The count found while parsing must match what a decoder gets out of the exported file.
    EXPECT_EQ(music->sampleCount, decoded.Frames());
    // Compressed data stay where the file image holds them; samples become a WAV of their own.
    const unsigned char* image = p.movie->GetImage();
    // The data must lie within the image from start to end. They are borrowed, so they last no
    // longer than the movie.
    EXPECT_TRUE(music->data > image && music->data + music->dataLength <= image + p.movie->GetImageLength());
    EXPECT_FALSE(wav->data > image && wav->data < image + p.movie->GetImageLength());

    // Nellymoser is kept as it is stored.
    CSound* nelly = p.Sound(7);
    ASSERT_NE(nullptr, nelly);
    EXPECT_EQ(6, nelly->format);
    EXPECT_EQ(4, nelly->dataLength);
    EXPECT_EQ(-2, nelly->ExportToFile(OutPath("nelly.wav").c_str()));
}

TEST(SoundHandlers, BuildingAnMp3DefineSoundKeepsItsSeekField)
{
    CSoundImpl sound;
    sound.format = 2;
    sound.rateCode = 3;
    sound.is16Bit = 1;
    sound.seekSamples = 1105;
    const std::vector<uint8_t> bytes(100, 0x55);
    sound.AppendData(bytes.data(), 100, 1152);
    soundfx::Built<TagDefineSound> tag;
    tag.SetCharacterId(3);
    ASSERT_EQ(1, tag.BuildFromSound(&sound));
    // 2 bytes of id, 1 of flags, 4 of sample count, 2 of seek samples and 100 of data.
    EXPECT_EQ(109, tag.GetLength());
    // A body of 63 bytes or more needs the long tag header: two bytes of code and a 32-bit length.
    EXPECT_EQ(6, tag.GetHeaderLength());
    // The seek field follows id, flags and sample count, at 2 + 1 + 4 = 7.
    EXPECT_EQ(1105, tag.GetBody()[7] | tag.GetBody()[8] << 8);
}

TEST(SoundHandlers, StreamBlocksBuildOneSoundPerSegment)
{
    const std::vector<uint8_t> mp3 = soundfx::Mp3Tone(576 * 12, 1, 22050, 32);
    const auto frames = soundfx::SplitMp3Frames(mp3);
    // The blocks below use the frames 0 to 9, two in each.
    ASSERT_GE(frames.size(), 10u);
    // Two MP3 frames of 576 samples make the 1152 the block and the stream head state.
    auto block = [&](size_t first) { return fx::Tag(kTagSoundStreamBlock, soundfx::Mp3BlockBody(1152, frames[first] + frames[first + 1]), true); };
    // Frames 1-3 with blocks, frame 4 without, frames 5-6 with blocks again.
    const fx::Bytes tags = fx::Tag(kTagSoundStreamHead2, {0x0A, 0x2A, 0x80, 0x04, 0, 0}) +
                           block(0) + fx::ShowFrame() + block(2) + fx::ShowFrame() + block(4) + fx::ShowFrame() +
                           fx::ShowFrame() + block(6) + fx::ShowFrame() + block(8) + fx::ShowFrame() + fx::End();
    ParsedMovie p(tags);
    ASSERT_EQ(1, p.result);
    // The movie has one stream head but two symbols: the frame without a block closes the first
    // sound, and the next block opens another.
    ASSERT_EQ(2u, p.movie->property->symbols.size());
    CSound* first = p.Sound(1);
    CSound* second = p.Sound(2);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(3u * 1152, first->sampleCount);
    EXPECT_EQ(2u * 1152, second->sampleCount);
    EXPECT_EQ(2, first->format);
    EXPECT_EQ(22050, second->sampleRate);
    auto* head1 = dynamic_cast<TagSoundStreamHead2*>(first->definingTag);
    auto* head2 = dynamic_cast<TagSoundStreamHead2*>(second->definingTag);
    ASSERT_NE(nullptr, head1);
    ASSERT_NE(nullptr, head2);
    // The sounds need separate head tags, since each carries the sample count of its own segment.
    EXPECT_NE(head1, head2);
    EXPECT_EQ(3u * 1152, head1->m_sampleCount);
    EXPECT_EQ(2u * 1152, head2->m_sampleCount);
    const LayerRecord* stream = p.Layer("StreamSoundLayer");
    ASSERT_NE(nullptr, stream);
    // A keyframe stands where a segment starts, at frames 1 and 5; the silent frame 4 gets none.
    ASSERT_EQ(2u, stream->keyframes.size());
    EXPECT_EQ(1, stream->keyframes[0]->frame);
    EXPECT_EQ(1, stream->keyframes[0]->sound->sound);
    EXPECT_EQ(5, stream->keyframes[1]->frame);
    EXPECT_EQ(2, stream->keyframes[1]->sound->sound);
}

TEST(SoundHandlers, UncompressedAndAdpcmStreamsBecomeWavSounds)
{
    // Stereo 16-bit samples take four bytes a pair, so the blocks have 400 and 240 bytes. They are
    // raw samples, without the count and seek fields of an MP3 block.
    const std::vector<uint8_t> pcmA = soundfx::Bytes16(soundfx::Tone(100, 2, 11025));
    const std::vector<uint8_t> pcmB = soundfx::Bytes16(soundfx::Tone(60, 2, 11025, 3000));
    // Little-endian PCM, 11025 Hz, 16-bit, stereo.
    const fx::Bytes pcmTags = fx::Tag(kTagSoundStreamHead, {0x07, 0x37, 100, 0}) +
                              fx::Tag(kTagSoundStreamBlock, pcmA, true) + fx::ShowFrame() +
                              fx::Tag(kTagSoundStreamBlock, pcmB, true) + fx::ShowFrame() + fx::End();
    ParsedMovie pcm(pcmTags);
    ASSERT_EQ(1, pcm.result);
    CSound* s = pcm.Sound(1);
    ASSERT_NE(nullptr, s);
    // 100 + 60: the second block is shorter than the 100 samples the head states, so the count
    // must follow the bytes received.
    EXPECT_EQ(160u, s->sampleCount);
    EXPECT_EQ(11025, s->sampleRate);
    const std::string path = OutPath("stream.wav");
    ASSERT_EQ(1, s->ExportToFile(path.c_str()));
    const std::vector<uint8_t> file = soundfx::ReadFile(path);
    std::remove(path.c_str());
    ASSERT_EQ(46 + pcmA.size() + pcmB.size(), file.size());
    EXPECT_EQ(pcmA + pcmB, std::vector<uint8_t>(file.begin() + 46, file.end()));
    // The image takes the samples' own block, sized to it.
    EXPECT_EQ(s->dataLength, int(file.size()));
    // None of the slack that AppendData adds while the blocks are collected is left.
    EXPECT_EQ(s->dataCapacity, s->dataLength);

    // 8-bit mono (11025 Hz) of an odd byte count: the image ends with a pad byte its sizes leave out.
    const std::vector<uint8_t> odd = {128, 200, 60, 128, 255};
    ParsedMovie eight(fx::Tag(kTagSoundStreamHead, {0x04, 0x34, 5, 0}) + fx::Tag(kTagSoundStreamBlock, odd, true) +
                      fx::ShowFrame() + fx::End());
    ASSERT_EQ(1, eight.result);
    CSound* e = eight.Sound(1);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(5u, e->sampleCount);
    EXPECT_EQ(0, e->is16Bit);
    // 46 bytes of header, 5 samples of one byte and the pad byte make 52.
    ASSERT_EQ(46 + 5 + 1, e->dataLength);
    const std::vector<uint8_t> image(e->data, e->data + e->dataLength);
    EXPECT_EQ(std::vector<uint8_t>({5, 0, 0, 0}), std::vector<uint8_t>(image.begin() + 42, image.begin() + 46));
    // The size at offset 4 is 52 - 8 = 44 and takes in the pad byte; only the data size at 42
    // stays at 5.
    EXPECT_EQ(std::vector<uint8_t>({46 - 8 + 5 + 1, 0, 0, 0}), std::vector<uint8_t>(image.begin() + 4, image.begin() + 8));
    EXPECT_EQ(odd, std::vector<uint8_t>(image.begin() + 46, image.end() - 1));
    EXPECT_EQ(0, image.back());

    // ADPCM, 5512 Hz mono, 4-bit codes, 50 samples per block: each block a stream of its own.
    const std::vector<uint8_t> adpcm = ZeroAdpcm(40);
    const fx::Bytes adpcmTags = fx::Tag(kTagSoundStreamHead, {0x02, 0x12, 50, 0}) +
                                fx::Tag(kTagSoundStreamBlock, adpcm) + fx::ShowFrame() +
                                fx::Tag(kTagSoundStreamBlock, adpcm) + fx::ShowFrame() + fx::End();
    ParsedMovie ad(adpcmTags);
    ASSERT_EQ(1, ad.result);
    CSound* a = ad.Sound(1);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(100u, a->sampleCount);
    // Decoded ADPCM is 16-bit and stored as a WAV image, so the format is 0 and no longer 1.
    EXPECT_EQ(1, a->is16Bit);
    EXPECT_EQ(0, a->format);
}

TEST(SoundHandlers, BlocksWithoutAStreamAreIgnored)
{
    // No stream head comes first, so the format of the blocks is unknown. The second block is also
    // too short for an MP3 block's four-byte header; neither may stop the parse.
    const fx::Bytes tags = fx::Tag(kTagSoundStreamBlock, {0x40, 0x02, 0, 0, 0xFF, 0xFB}) + fx::ShowFrame() +
                           fx::Tag(kTagSoundStreamBlock, {1}) + fx::ShowFrame() + fx::End();
    ParsedMovie p(tags);
    ASSERT_EQ(1, p.result);
    EXPECT_TRUE(p.movie->property->symbols.empty());
    EXPECT_EQ(nullptr, p.Layer("StreamSoundLayer"));
}

TEST(SoundHandlers, StartSoundRecordsGoToTheirFrame)
{
    fx::Bytes body = {0x05, 0x00, 0x24, 0x02, 0x00};   // sound 5, stop, two loops
    // The sound is defined ahead of the tag that starts it, with four 16-bit samples of silence.
    const fx::Bytes tags = fx::Tag(kTagDefineSound, soundfx::DefineSoundBody(5, 0x32, 4, {0, 0, 0, 0, 0, 0, 0, 0})) +
                           fx::Tag(kTagStartSound, body) + fx::ShowFrame() + fx::End();
    ParsedMovie p(tags);
    ASSERT_EQ(1, p.result);
    // Started sounds go to a layer of their own, apart from the one for streams.
    const LayerRecord* layer = p.Layer("EventSoundLayer1");
    ASSERT_NE(nullptr, layer);
    ASSERT_EQ(1u, layer->keyframes.size());
    const SoundInfo* info = layer->keyframes[0]->sound;
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(5, info->sound);
    // The flags byte 0x24 is 0x20 for sync 1 and 4 for a loop count, which is the 2 read here.
    EXPECT_EQ(1, info->sync);
    EXPECT_EQ(2, info->loopCount);
}

}  // namespace
