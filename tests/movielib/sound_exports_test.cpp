// The media exports over the shared library: a sound made by CreateSoundIns loads, analyses
// and writes real audio through its virtual operations, and BuildWaveData gives an empty
// peak container of the asked size.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Brimcast.h"
#include "SWFMovieData.h"
#include "SwfFixture.h"

namespace {

TEST(SoundExports, CreatedSoundsLoadAnalyseAndExportRealAudio)
{
    // One second of a 440 Hz tone, 16-bit mono at 11025 Hz, as a WAV file.
    fx::Bytes wav = {'R', 'I', 'F', 'F'};
    const uint32_t frames = 11025;
    fx::Put32(wav, 38 + frames * 2);
    for (char c : std::string("WAVEfmt "))
        wav.push_back(uint8_t(c));
    fx::Put32(wav, 18);
    fx::Put16(wav, 1);
    fx::Put16(wav, 1);
    fx::Put32(wav, 11025);
    fx::Put32(wav, 22050);
    fx::Put16(wav, 2);
    fx::Put16(wav, 16);
    fx::Put16(wav, 0);
    for (char c : std::string("data"))
        wav.push_back(uint8_t(c));
    fx::Put32(wav, frames * 2);
    for (uint32_t i = 0; i < frames; ++i)
        fx::Put16(wav, uint16_t(int16_t(std::lround(9000 * std::sin(2 * M_PI * 440 * i / 11025.0)))));
    fx::TempFile source(wav, ".wav");

    SWFMovieData::CSound* sound = CreateSoundIns();
    ASSERT_NE(nullptr, sound);
    ASSERT_EQ(1, sound->LoadFromFile(source.path(), 0));
    EXPECT_EQ(0, sound->format);
    EXPECT_EQ(1, sound->rateCode);
    EXPECT_EQ(frames, sound->sampleCount);
    EXPECT_EQ(11025, sound->sampleRate);
    ASSERT_NE(nullptr, sound->wave);
    EXPECT_EQ(2, sound->wave->ArrayCount());

    const std::string out = std::string(source.path()) + ".out.wav";
    ASSERT_EQ(1, sound->ExportToFile(out.c_str()));
    std::ifstream in(out, std::ios::binary);
    const fx::Bytes written{std::istreambuf_iterator<char>(in), {}};
    std::remove(out.c_str());
    EXPECT_EQ(wav, written);
    DeleteSoundIns(sound);

    CWaveData* peaks = BuildWaveData(1000);
    ASSERT_NE(nullptr, peaks);
    EXPECT_EQ(1000, peaks->pointCount);
    EXPECT_EQ(0, peaks->channels);
    EXPECT_EQ(4, peaks->ArrayCount());
    EXPECT_EQ(1000u, peaks->peaks[3].size());
    delete peaks;
}

}  // namespace
