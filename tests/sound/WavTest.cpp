// WAV images and files: written headers state the bytes written, the parser trusts no size.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "media/sound/Wav.h"

using namespace rwsound;

namespace {

void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// The declared size is independent of the body, so that a test can state a wrong one. No pad byte
// is added either; an odd chunk has to bring its own.
void Chunk(std::vector<uint8_t>& b, const char* id, uint32_t size, std::vector<uint8_t> body)
{
    b.insert(b.end(), id, id + 4);
    Put32(b, size);
    b.insert(b.end(), body.begin(), body.end());
}

std::vector<uint8_t> FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t align, uint16_t bits)
{
    std::vector<uint8_t> f;
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, rate * align);
    Put16(f, align);
    Put16(f, bits);
    return f;
}

// The RIFF size stays 0. Images built on this still have to parse, so the parser may not depend on
// that field.
std::vector<uint8_t> Riff()
{
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    return b;
}

}  // namespace

TEST(WavParsing, RefusesWhatCannotDescribeSamples)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        bool ok;
    };
    auto with = [](std::vector<uint8_t> fmt, uint32_t fmtSize, std::vector<uint8_t> tail = {}) {
        std::vector<uint8_t> b = Riff();
        Chunk(b, "fmt ", fmtSize, std::move(fmt));
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    std::vector<uint8_t> cut = FmtBody(1, 2, 44100, 4, 16);
    // The chunk declares 16 bytes, but the image ends after 10 of them.
    cut.resize(10);
    std::vector<uint8_t> hugeFirst = Riff();
    // A complete fmt chunk follows, but the declared size reaches beyond the image. Adding it to
    // an offset in 32 bits would wrap, so the walk must stop here instead of going on to that fmt
    // chunk.
    Chunk(hugeFirst, "LIST", 0xFFFFFFFFu, {1, 2, 3});
    Chunk(hugeFirst, "fmt ", 16, FmtBody(1, 2, 44100, 4, 16));
    const Case cases[] = {
        {"good", with(FmtBody(1, 2, 44100, 4, 16), 16), true},
        {"0 channels", with(FmtBody(1, 0, 44100, 4, 16), 16), false},
        {"0 rate", with(FmtBody(1, 2, 0, 4, 16), 16), false},
        {"0 block align", with(FmtBody(1, 2, 44100, 0, 16), 16), false},
        {"fmt shorter than 16", with(FmtBody(1, 2, 44100, 4, 16), 14), false},
        {"fmt cut by the end", with(cut, 16), false},
        {"chunk larger than the file first", hugeFirst, false},
        {"no fmt", Riff(), false},
        {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false},
        {"short", {'R', 'I', 'F', 'F'}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseWav(c.image.data(), c.image.size()).has_value(), c.ok) << c.what;
}

TEST(WavParsing, WalksPaddedChunksAndClampsACutDataChunk)
{
    std::vector<uint8_t> b = Riff();
    Chunk(b, "LIST", 3, {1, 2, 3, 0});   // odd size, one pad byte
    // The declared 18 bytes are the 16 from FmtBody and the two zeros pushed next.
    Chunk(b, "fmt ", 18, FmtBody(0x55, 1, 22050, 1, 0));
    b.push_back(0);
    b.push_back(0);
    // 1000 bytes are declared and 5 present, so the size is cut to 5 while the offset still points
    // at the first of them.
    Chunk(b, "data", 1000, {9, 8, 7, 6, 5});
    const auto info = ParseWav(b.data(), b.size());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->format.formatTag, uint16_t(WavFormatTag::MpegLayer3));
    EXPECT_EQ(info->format.sampleRate, 22050u);
    EXPECT_TRUE(info->hasData);
    EXPECT_EQ(info->dataOffset, b.size() - 5);
    EXPECT_EQ(info->dataSize, 5u);
}

TEST(WavFiles, WrittenSamplesReadBackAndTheHeaderStatesTheBytes)
{
    const std::string path = (std::filesystem::temp_directory_path() / ("rwsound-wav-" + std::to_string(::getpid()))).string();
    // Empty, odd and large inputs. Each is written in two calls, and for a count of 1 the first
    // call writes zero bytes.
    for (size_t count : {size_t(0), size_t(1), size_t(5), size_t(70001)}) {
        std::vector<uint8_t> samples(count);
        for (size_t i = 0; i < count; ++i)
            samples[i] = uint8_t(i * 7);
        {
            WavFileWriter w;
            ASSERT_TRUE(w.Open(WavFormat::Pcm(1, 11025, 8), path));
            ASSERT_TRUE(w.Write(samples.data(), count / 2));
            ASSERT_TRUE(w.Write(samples.data() + count / 2, count - count / 2));
            EXPECT_TRUE(w.Close());
            EXPECT_TRUE(w.Close());   // closing twice is harmless
        }
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
        const auto info = ParseWav(file.data(), file.size());
        ASSERT_TRUE(info.has_value());
        // The data size leaves out the pad byte: 5 samples give a dataSize of 5, though 6 bytes
        // follow the header.
        EXPECT_EQ(info->dataSize, count);
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + long(info->dataOffset), file.begin() + long(info->dataOffset + count)), samples);
        EXPECT_EQ(file.size(), kWavHeaderSize + count + (count & 1));
        // The RIFF size covers what follows its own 8 bytes, pad byte included. The top byte is
        // widened to unsigned before the shift, since a value of 128 or more would not fit an int.
        EXPECT_EQ(uint32_t(file[4] | file[5] << 8 | file[6] << 16 | uint32_t(file[7]) << 24), file.size() - 8);
        // The same samples as an image in memory give the same bytes.
        EXPECT_EQ(BuildWavImage(WavFormat::Pcm(1, 11025, 8), samples.data(), samples.size()), file);
    }
    std::remove(path.c_str());
    WavFileWriter cannot;
    EXPECT_FALSE(cannot.Open(WavFormat::Pcm(1, 11025, 8), "/nonexistent-dir/x.wav"));
    // After a failed Open the writer has no file, and Write must report that rather than accept
    // the byte.
    EXPECT_FALSE(cannot.Write("x", 1));
}
