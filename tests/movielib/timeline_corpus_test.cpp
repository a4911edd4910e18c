// Every corpus movie, parsed through ParseSWF: the timelines it yields hold together
// (ascending key frames, closed raw frames, contexts that point into the model).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Brimcast.h"
#include "SWFMovieData.h"
#include "SWFTags.h"
#include "swf/timeline/SpriteParser.h"

using namespace SWFMovieData;

namespace {

// Gathers the .swf files under RW_CORPUS_DIR, parses them one after another and checks the
// structure of each movie for which ParseSWF returns 1. Such a movie has its scenes checked first,
// then the movie clips among its symbols, and both go into one set of known timelines. The named
// instances, frame labels and unknown tags are checked after that, because the label check looks
// its timeline up in the set. Each pass ends by deleting its movie, so no pointer into it may be
// kept for the next one. A missing directory gives an empty list, which skips the test.
std::vector<std::string> CorpusMovies()
{
    std::vector<std::string> files;
    std::error_code ec;
    if (!std::filesystem::is_directory(RW_CORPUS_DIR, ec))
        return files;
    // The error_code forms report an unreadable directory through ec instead of throwing; the walk
    // then ends and the files found so far are still used.
    for (auto it = std::filesystem::recursive_directory_iterator(RW_CORPUS_DIR, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (it->path().extension() == ".swf")
            files.push_back(it->path().string());
    }
    // Directory order is unspecified, so sorting keeps the order of failures the same from run to
    // run.
    std::sort(files.begin(), files.end());
    return files;
}

void CheckTimeline(const CMovieClip* clip, const std::string& where)
{
    std::set<const KeyFrameRecord*> seen;
    for (const LayerRecord* layer : clip->layers) {
        // A fatal assertion leaves only CheckTimeline; the calling test goes on with its next
        // check.
        ASSERT_NE(nullptr, layer) << where;
        EXPECT_FALSE(layer->name.empty()) << where;
        // Frames count from 1, so 0 lets a first key frame at 1 pass. Equal frames fail as well:
        // 1, 3, 3 stops at the second 3.
        int previous = 0;
        for (const KeyFrameRecord* k : layer->keyframes) {
            EXPECT_GT(k->frame, previous) << where << " " << layer->name;
            previous = k->frame;
            // 0 is a plain key frame, 1 a motion tween and 2 a shape tween.
            EXPECT_TRUE(k->tweenKind >= 0 && k->tweenKind <= 2) << where;
            // Position 0 holds no symbol: only an instance made by its class name stands there.
            for (const ElementRecord* e : k->elements)
                EXPECT_TRUE(e->characterId != kClassInstancePosition ||
                            (e->looks != nullptr && (e->looks->has & kLookClassName) != 0))
                    << where;
        }
        // 1 is an ordinary layer, 0x19 a clipping layer and 9 a layer masked by one.
        EXPECT_TRUE(layer->flags == 1 || layer->flags == 9 || layer->flags == 0x19) << where;
    }
    for (size_t i = 0; i < clip->frames.size(); ++i) {
        const CFrameTagContext* f = clip->frames[i];
        ASSERT_NE(nullptr, f->closingTag) << where;
        int code = f->closingTag->GetCode();
        // End may close just the last frame, when tags follow the final ShowFrame.
        EXPECT_TRUE(code == kTagShowFrame || (code == kTagEnd && i + 1 == clip->frames.size())) << where;
        for (TagBase* t : f->displayListTags)
            EXPECT_EQ(1, dynamic_cast<CDisplayListTag*>(t) != nullptr ? 1 : 0) << where;
        for (TagBase* t : f->actionTags)
            EXPECT_EQ(kTagDoAction, t->GetCode()) << where;
    }
}

// Layers can share a name, so the search goes on past a layer of the right name that lacks the key
// frame.
bool Owns(const CMovieClip* clip, const KeyFrameRecord* keyframe, const char* layerName)
{
    for (const LayerRecord* l : clip->layers)
        if (l->name == layerName && std::find(l->keyframes.begin(), l->keyframes.end(), keyframe) != l->keyframes.end())
            return true;
    return false;
}

TEST(TimelineCorpus, EveryMovieYieldsConsistentTimelines)
{
    std::vector<std::string> movies = CorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "corpus not present";
    int parsed = 0;
    for (const std::string& path : movies) {
        CMovie* movie = nullptr;
        int result = ParseSWF(&movie, path.c_str(), nullptr, 1);
        ASSERT_NE(nullptr, movie) << path;
        // Another result is no failure in itself, but the movie then stays out of the final count.
        if (result == 1) {
            ++parsed;
            ASSERT_NE(nullptr, movie->property) << path;
            EXPECT_LE(movie->scenes.size(), 1u) << path;
            std::set<const CMovieClip*> timelines(movie->scenes.begin(), movie->scenes.end());
            for (const CMovieClip* scene : movie->scenes)
                CheckTimeline(scene, path);
            const auto& symbols = movie->property->symbols;
            for (size_t i = 0; i < symbols.size(); ++i) {
                if (symbols[i] == nullptr)
                    continue;
                if (auto* clip = dynamic_cast<const CMovieClip*>(symbols[i])) {
                    timelines.insert(clip);
                    CheckTimeline(clip, path);
                }
            }
            for (const CElementContext* c : movie->namedInstances) {
                ASSERT_NE(nullptr, c->element) << path;
                EXPECT_FALSE(c->element->instanceName.empty()) << path;
                EXPECT_GE(c->frame, 1) << path;
            }
            for (const CFrameContext* c : movie->frameLabels) {
                ASSERT_NE(nullptr, c->keyframe) << path;
                EXPECT_EQ(c->frame, c->keyframe->frame) << path;
                EXPECT_GE(c->labelLayer, 1) << path;
                // The label's timeline holds it when that timeline was completed.
                if (timelines.count(c->timeline) != 0) {
                    EXPECT_TRUE(Owns(c->timeline, c->keyframe, "Label Layer")) << path;
                }
            }
            for (const TagBase* t : movie->unknownTags)
                EXPECT_EQ(nullptr, CSpriteParser::FindHandler(t->GetCode())) << path;
        }
        DeleteMovie(movie);
    }
    // Guards against a run that passes because hardly any movie was parsed and checked; exactly
    // 1000 is still too few.
    EXPECT_GT(parsed, 1000);
}

}  // namespace
