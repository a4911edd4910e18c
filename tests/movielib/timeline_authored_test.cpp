// Main timelines of sample movies made with the authoring tool, parsed as for import
// (keep data 0), against the layers, key frames, tweens and labels their authoring
// documents show.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "Brimcast.h"
#include "SWFMovieData.h"
#include "swf/codecs/ActionBridge.h"

using namespace SWFMovieData;

namespace {

// Every action block reads as one line of text, with or without the script library.
std::string OneLine(const unsigned char*, int, int, int, int) { return "script();\n"; }

struct LayerExpectation {
    const char* name;
    std::vector<int> frames;
    std::vector<int> tweenKinds;   // empty: not checked
    int lastFrame;                 // -1: not checked
};

struct MovieExpectation {
    const char* path;   // under the corpus folder
    int frameCount;
    std::vector<LayerExpectation> layers;
    std::vector<std::pair<int, std::string>> firstLabels;   // frame, label
    std::vector<std::string> instances;
};

// Test names and failure messages show the movie by its corpus path.
void PrintTo(const MovieExpectation& e, std::ostream* os)
{
    *os << e.path;
}

const LayerRecord* FindLayer(const CMovieClip* clip, const std::string& name)
{
    for (const LayerRecord* l : clip->layers)
        if (l->name == name)
            return l;
    return nullptr;
}

class AuthoredMovieTest : public ::testing::TestWithParam<MovieExpectation> {
protected:
    void SetUp() override { SetActionScriptSource(OneLine); }
    void TearDown() override { SetActionScriptSource(nullptr); }
};

TEST_P(AuthoredMovieTest, MainTimelineMatchesTheAuthoringDocument)
{
    const MovieExpectation& e = GetParam();
    const std::string path = std::string(RW_CORPUS_DIR) + "/" + e.path;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        GTEST_SKIP() << "corpus movie missing: " << path;

    CMovie* movie = nullptr;
    ASSERT_EQ(1, ParseSWF(&movie, path.c_str(), nullptr, 0));
    ASSERT_NE(nullptr, movie);
    ASSERT_EQ(1u, movie->scenes.size());
    const CMovieClip* root = movie->scenes[0];
    EXPECT_EQ(e.frameCount, static_cast<int>(root->frames.size()));

    for (const LayerExpectation& l : e.layers) {
        SCOPED_TRACE(l.name);
        const LayerRecord* layer = FindLayer(root, l.name);
        ASSERT_NE(nullptr, layer);
        std::vector<int> frames, kinds;
        for (const KeyFrameRecord* k : layer->keyframes) {
            frames.push_back(k->frame);
            kinds.push_back(k->tweenKind);
        }
        EXPECT_EQ(l.frames, frames);
        if (!l.tweenKinds.empty()) {
            EXPECT_EQ(l.tweenKinds, kinds);
        }
        if (l.lastFrame >= 0) {
            EXPECT_EQ(l.lastFrame, layer->lastFrame);
        }
    }

    ASSERT_LE(e.firstLabels.size(), movie->frameLabels.size());
    for (size_t i = 0; i < e.firstLabels.size(); ++i) {
        const CFrameContext* label = movie->frameLabels[i];
        EXPECT_EQ(e.firstLabels[i].first, label->frame);
        EXPECT_EQ(e.firstLabels[i].second, label->keyframe->label);
        EXPECT_EQ(root, label->timeline);
        EXPECT_EQ(label->frame, label->keyframe->frame);
    }

    std::vector<std::string> instances;
    for (const CElementContext* c : movie->namedInstances)
        if (c->timeline == root)
            instances.push_back(c->element->instanceName);
    EXPECT_EQ(e.instances, instances);
    DeleteMovie(movie);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, AuthoredMovieTest,
    ::testing::Values(
        // One symbol on one layer for the whole movie.
        MovieExpectation{"authored-samples/timeline/timeline.swf", 14, {{"Layer 1", {1}, {0}, 14}}, {}, {}},
        // Two scenes in one timeline: a motion tween in each, a label in each (ActionScript 3,
        // so no action layer).
        MovieExpectation{"authored-samples/scenes/scenes.swf", 40,
                         {{"Layer 1", {1, 20, 21, 40}, {1, 0, 1, 0}, 40}, {"Label Layer", {10, 30}, {}, 30}},
                         {{10, "S1 MiddleFrame"}, {30, "S2 MiddleFrame"}}, {}},
        // Frame scripts on alternate frames.
        MovieExpectation{"authored-samples/sounds/sounds.swf", 17,
                         {{"Action Layer", {1, 2, 4, 6, 8, 10, 12, 14, 16}, {}, 16}}, {}, {}},
        // Labels on two authoring layers end up on one label layer; named instances.
        MovieExpectation{"authored-samples/as2/as2.swf", 98, {},
                         {{13, "my name"}, {24, "unicodeTest"}, {25, "ifWithElseTest"}},
                         {"myBlueInstance", "myTest"}}),
    [](const ::testing::TestParamInfo<MovieExpectation>& info) {
        std::string name = std::filesystem::path(info.param.path).stem().string();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

}  // namespace
