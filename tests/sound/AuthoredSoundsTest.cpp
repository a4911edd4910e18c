// The authored sample movie of sounds, whose source media lie beside it: the decoded length
// of each source and of each sound the movie holds matches the authoring tool's sample
// count within one MP3 frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>

#include "CorpusWalk.h"
#include "SoundCorpus.h"
#include "media/sound/AudioGraphs.h"
#include "WholeFile.h"

using namespace rwsound;

namespace {

constexpr int64_t kMp3Frame = 1152;

std::vector<uint8_t> ReadAll(const std::string& path)
{
    return rwtest::ReadWholeFile<std::vector<uint8_t>>(path);
}

struct SourceItem {
    std::string file;
    int64_t sampleCount = 0;
};

std::vector<SourceItem> SourceItems(const std::string& folder)
{
    std::vector<SourceItem> items;
    const std::string xml = rwtest::ReadWholeFile<std::string>(folder + "/sounds/DOMDocument.xml");
    static const std::regex item(R"re(<DOMSoundItem[^>]*\bhref="([^"]+)"[^>]*\bsampleCount="([0-9]+)")re");
    for (std::sregex_iterator it(xml.begin(), xml.end(), item), end; it != end; ++it)
        items.push_back({folder + "/sounds/LIBRARY/" + (*it)[1].str(), std::atoll((*it)[2].str().c_str())});
    return items;
}

struct Decoded {
    int64_t frames = -1;
    int rate = 0;
};

Decoded Decode(const std::vector<uint8_t>& data)
{
    WaveGraph graph;
    if (graph.BuildFromMemory(data.data(), data.size()) != WaveGraph::kReady)
        return {};
    std::unique_ptr<WavePeaks> peaks;
    if (graph.Run(peaks) != WaveGraph::RunResult::Completed)
        return {};
    return {graph.totalFrames, graph.sampleRate};
}

}  // namespace

// WAV sources decode to exactly the authored sample count; every MP3 sound of the movie,
// less its seek samples, lasts as long as one of the sources (decoded where it lies beside
// the movie, else as authored at 44100 Hz) within one MP3 frame at the sound's rate.
TEST(AuthoredSounds, DecodedLengthsMatchTheSourcesWithinOneFrame)
{
    const std::string folder = rwtest::CorpusDir() + "/authored-samples/sounds";
    std::vector<double> sourceSeconds;
    int wavSources = 0;
    for (const SourceItem& item : SourceItems(folder)) {
        const std::vector<uint8_t> bytes = ReadAll(item.file);
        if (bytes.empty()) {
            sourceSeconds.push_back(double(item.sampleCount) / 44100);
            continue;
        }
        SCOPED_TRACE(item.file);
        const Decoded d = Decode(bytes);
        ASSERT_GT(d.frames, 0);
        sourceSeconds.push_back(double(d.frames) / d.rate);
        if (item.file.size() > 4 && item.file.compare(item.file.size() - 4, 4, ".wav") == 0) {
            EXPECT_EQ(d.frames, item.sampleCount);
            ++wavSources;
        } else {
            EXPECT_EQ(d.frames % kMp3Frame, 0);
        }
    }
    if (sourceSeconds.empty())
        GTEST_SKIP() << "no authored sound sources";
    EXPECT_GT(wavSources, 0);
    int sounds = 0;
    for (const soundtest::CorpusSound& s : soundtest::CollectCorpusSounds()) {
        if (s.where.rfind("authored-samples/sounds/", 0) != 0 || (s.flags >> 4) != 2 || s.stream)
            continue;
        SCOPED_TRACE(s.where);
        const Decoded d = Decode(s.data);
        ASSERT_GT(d.frames, 0);
        const int64_t played = d.frames - s.seekSamples;
        int64_t best = INT64_MAX;
        for (double seconds : sourceSeconds)
            best = std::min<int64_t>(best, std::llabs(played - std::llround(seconds * d.rate)));
        EXPECT_LE(best, kMp3Frame) << played << " samples played at " << d.rate << " Hz";
        ++sounds;
    }
    EXPECT_GT(sounds, 0);
}
