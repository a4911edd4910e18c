// Every sound of the corpus movies, read through ParseSWF: each DefineSound and each
// streaming sound with data is a sound symbol with its format, rate, length and peaks; it
// is written by ExportToFile, and what is written plays back: MP3 files decode with
// libmpg123 to the symbol's length, WAV files hold the symbol's samples (for uncompressed
// sounds, the tag's own samples).
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "Brimcast.h"
#include "CorpusWalk.h"
#include "SWFTags.h"
#include "SoundCorpus.h"
#include "media/sound/Wav.h"
#include "sound_fixture.h"
#include "swf/timeline/SpriteParser.h"

using namespace SWFMovieData;

namespace {

// The file offset a "where" text of the walker names.
size_t OffsetOf(const std::string& where)
{
    return size_t(std::stoull(where.substr(where.rfind('@') + 1)));
}

std::string MovieOf(const std::string& where)
{
    return where.substr(0, where.rfind(" @"));
}

std::string OutPath(const std::string& suffix)
{
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/rwsoundcorpus_" + std::to_string(::getpid()) + suffix;
}

// The reader keeps no peaks: the first request builds them, the same as an analysis of
// the same data that keeps them.
void CheckPeaksOnRequest(CSound* sound)
{
    EXPECT_EQ(nullptr, sound->wave);
    const CWaveData* built = sound->Peaks();
    ASSERT_NE(nullptr, built);
    EXPECT_GT(built->pointCount, 0);
    EXPECT_EQ(built, sound->Peaks());
    const std::unique_ptr<CSound> analysed(sound->Clone());
    ASSERT_TRUE(analysed->Analyse());
    ASSERT_NE(nullptr, analysed->wave);
    EXPECT_EQ(analysed->wave->pointCount, built->pointCount);
    EXPECT_EQ(analysed->wave->channels, built->channels);
    EXPECT_EQ(analysed->wave->samplesPerPoint, built->samplesPerPoint);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(analysed->wave->peaks[i], built->peaks[i]) << "array " << i;
}

void CheckExport(const soundtest::CorpusSound& source, CSound* sound)
{
    const uint8_t stored = source.flags >> 4;
    if (stored > 3) {
        // Nellymoser, Speex and others are kept as they are stored.
        if (!source.stream) {
            EXPECT_EQ(stored, sound->format);
            EXPECT_EQ(source.data, std::vector<uint8_t>(sound->data, sound->data + sound->dataLength));
        }
        EXPECT_EQ(-2, sound->ExportToFile(OutPath(".bin").c_str()));
        return;
    }
    EXPECT_GT(sound->sampleRate, 0);
    EXPECT_GT(sound->sampleCount, 0u);
    CheckPeaksOnRequest(sound);
    const std::string path = OutPath(sound->format == 2 ? ".mp3" : ".wav");
    ASSERT_EQ(1, sound->ExportToFile(path.c_str()));
    const std::vector<uint8_t> file = soundfx::ReadFile(path);
    std::remove(path.c_str());
    if (sound->format == 2) {
        const soundfx::DecodedMp3 decoded = soundfx::DecodeMp3(file.data(), file.size());
        EXPECT_EQ(0, decoded.errors);
        EXPECT_EQ(sound->sampleRate, decoded.rate);
        EXPECT_EQ(sound->sampleCount, decoded.Frames());
        return;
    }
    EXPECT_EQ(0, sound->format);
    const auto wav = rwsound::ParseWav(file.data(), file.size());
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(uint32_t(sound->sampleRate), wav->format.sampleRate);
    EXPECT_EQ(sound->stereo ? 2 : 1, wav->format.channels);
    EXPECT_EQ(uint64_t(sound->sampleCount) * wav->format.blockAlign, wav->dataSize);
    const std::vector<uint8_t> samples(file.begin() + long(wav->dataOffset), file.begin() + long(wav->dataOffset + wav->dataSize));
    EXPECT_EQ(std::vector<uint8_t>(sound->data + wav->dataOffset, sound->data + wav->dataOffset + wav->dataSize), samples);
    if (stored == 0 || stored == 3) {
        // Uncompressed: the tag's own samples, as far as whole frames go.
        std::vector<uint8_t> expected = source.data;
        expected.resize(std::min<size_t>(expected.size(), samples.size()));
        EXPECT_EQ(expected, samples);
    }
}

TEST(SoundCorpus, EverySoundBecomesAPlayableSymbol)
{
    if (rwtest::CorpusDir().empty())
        GTEST_SKIP() << "no test corpus";
    std::map<std::string, std::vector<soundtest::CorpusSound>> byMovie;
    for (soundtest::CorpusSound& s : soundtest::CollectCorpusSounds())
        byMovie[MovieOf(s.where)].push_back(std::move(s));
    ASSERT_FALSE(byMovie.empty());
    int checked = 0;
    int streams = 0;
    // Sounds on sprite timelines are reached once DefineSprite's own handler reads them.
    const bool spriteTimelines = CSpriteParser::FindHandler(kTagDefineSprite) != CSpriteParser::OnKeepTag;
    for (const auto& [movieName, sounds] : byMovie) {
        SCOPED_TRACE(movieName);
        CMovie* movie = nullptr;
        const std::string path = rwtest::CorpusDir() + "/" + movieName;
        const int parsed = ParseSWF(&movie, path.c_str(), nullptr, 1);
        const std::unique_ptr<CMovie, void (*)(CMovie*)> owner(movie, DeleteMovie);
        ASSERT_EQ(1, parsed);
        // Sound symbols by the file offset of their defining tag.
        std::map<size_t, CSound*> symbols;
        for (CSymbol* symbol : movie->property->symbols) {
            auto* sound = dynamic_cast<CSound*>(symbol);
            if (sound == nullptr || sound->definingTag == nullptr)
                continue;
            EXPECT_EQ(4, sound->GetType());
            const size_t offset = size_t(sound->definingTag->GetRawTag() - movie->fileImage);
            symbols.emplace(offset, sound);   // a stream's later segments share its head
        }
        for (const soundtest::CorpusSound& s : sounds) {
            SCOPED_TRACE(s.where);
            if (s.stream && s.data.empty())
                continue;   // a stream head without blocks carries no sound
            if (s.inSprite && !spriteTimelines)
                continue;
            const auto found = symbols.find(OffsetOf(s.where));
            ASSERT_NE(symbols.end(), found) << "no sound symbol";
            CheckExport(s, found->second);
            ++checked;
            streams += s.stream;
        }
    }
    EXPECT_GT(checked, 20);
    // The corpus's streaming sounds all play on sprite timelines.
    if (spriteTimelines) {
        EXPECT_GT(streams, 0);
    }
}

}  // namespace
