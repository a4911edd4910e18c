// The timeline handlers: raw frames, layers and key frames, tweens, clipping, labels,
// frame scripts, exports, init actions, the background colour and the DoABC tag, and
// what happens to ids and depths that name nothing.
#include <gtest/gtest.h>

#include "swf/codecs/ActionBridge.h"
#include "tagstream_fixture.h"

using namespace tagstream;
using namespace SWFMovieData;

namespace {

// Feeds small hand-built tag streams to the parser and checks the timeline that comes out. A test
// chains tags on a Stream, passes the bytes to Parsed with an optional keep data flag, movie
// version and symbol list, and then reads the root clip, its layers and the movie's label and
// instance lists. Frame numbers in key frames count from 1, while the raw frame records are
// indexed from 0. Tests that need script text install a script source before parsing, because the
// parser calls it while it runs.
std::vector<int> KeyFrames(const LayerRecord* layer)
{
    std::vector<int> frames;
    for (const KeyFrameRecord* k : layer->keyframes)
        frames.push_back(k->frame);
    return frames;
}

// Names come in the clip's own layer order, so a comparison with this list checks the stacking as
// well as which layers exist.
std::vector<std::string> LayerNames(const CMovieClip* clip)
{
    std::vector<std::string> names;
    for (const LayerRecord* l : clip->layers)
        names.push_back(l->name);
    return names;
}

TEST(Timeline, RawFramesCollectTheirTagsAndClosingTags)
{
    Stream s;
    // Tags belong to the ShowFrame that follows them: the placement and the script go to record 0,
    // record 1 stays empty, and the removal goes to record 2.
    s.PlaceObject2(NewAt(1, 4)).DoAction().ShowFrame().ShowFrame().RemoveObject2(1).ShowFrame().End();
    Parsed p(s.bytes());
    ASSERT_TRUE(p.inScenes);
    ASSERT_EQ(3u, p.root->frames.size());   // the End record is dropped: nothing followed the last frame
    const CFrameTagContext* f1 = p.root->frames[0];
    EXPECT_STREQ("ShowFrame", f1->closingTag->GetName());
    ASSERT_EQ(1u, f1->displayListTags.size());
    EXPECT_STREQ("PlaceObject2", f1->displayListTags[0]->GetName());
    ASSERT_EQ(1u, f1->actionTags.size());
    EXPECT_STREQ("DoAction", f1->actionTags[0]->GetName());
    EXPECT_TRUE(p.root->frames[1]->displayListTags.empty());
    EXPECT_STREQ("RemoveObject2", p.root->frames[2]->displayListTags[0]->GetName());
    // Only the placed character is a dependency; the removal names a depth and adds nothing.
    EXPECT_EQ((std::vector<int>{4}), p.root->dependencies);
}

TEST(Timeline, TagsAfterTheLastFrameGoIntoTheEndRecord)
{
    Stream s;
    // The script is still waiting for a closing tag when End arrives, so End closes a second
    // record instead of being dropped.
    s.ShowFrame().DoAction().End();
    Parsed p(s.bytes());
    ASSERT_EQ(2u, p.root->frames.size());
    EXPECT_STREQ("End", p.root->frames[1]->closingTag->GetName());
    EXPECT_EQ(1u, p.root->frames[1]->actionTags.size());
}

TEST(Timeline, DepthLayersAscendAndCloseAtTheEnd)
{
    Stream s;
    // The depths arrive as 5, 2, 3 and must come out as 2, 3, 5, so the order of the layers
    // follows depth and not the order of the tags.
    s.PlaceObject2(NewAt(5, 1)).PlaceObject2(NewAt(2, 2)).ShowFrame()
        .PlaceObject(3, 3, Translate(20, 40)).ShowFrame()
        .RemoveObject2(2).ShowFrame().End();
    Parsed p(s.bytes());
    ASSERT_EQ((std::vector<std::string>{"Layer 2", "Layer 3", "Layer 5"}), LayerNames(p.root));
    const LayerRecord* l2 = p.root->layers[0];
    const LayerRecord* l3 = p.root->layers[1];
    const LayerRecord* l5 = p.root->layers[2];
    EXPECT_EQ(1, l2->flags);
    // Removal in frame 3: the layer ends at 2, then an empty key frame at 3 closes it there.
    EXPECT_EQ((std::vector<int>{1, 3}), KeyFrames(l2));
    EXPECT_TRUE(l2->keyframes[1]->elements.empty());
    EXPECT_EQ(3, l2->lastFrame);
    // Depths 3 and 5 are not removed, so they run to the third and last ShowFrame.
    EXPECT_EQ(3, l3->lastFrame);
    EXPECT_EQ(3, l5->lastFrame);
    ASSERT_EQ(1u, l3->keyframes.size());
    const ElementRecord* e = l3->keyframes[0]->elements.at(0);
    EXPECT_EQ(3, e->characterId);
    ASSERT_NE(nullptr, e->matrix);
    EXPECT_FLOAT_EQ(20.0f, e->matrix->translateX);
    EXPECT_EQ(nullptr, e->colorTransform);
    // The placement follows the first ShowFrame, so its key frame is in frame 2, not 1.
    EXPECT_EQ(2, l3->keyframes[0]->frame);
}

TEST(Timeline, SecondPlacementAtADepthInOneFrameReplacesTheKeyFrame)
{
    Stream s;
    // No ShowFrame stands between the two placements, so both fall in frame 1 at depth 1 and only
    // character 6 may remain on the layer.
    s.PlaceObject2(NewAt(1, 4).Name("first")).PlaceObject2(NewAt(1, 6)).ShowFrame().End();
    Parsed p(s.bytes());
    ASSERT_EQ(1u, p.root->layers.size());
    ASSERT_EQ(1u, p.root->layers[0]->keyframes.size());
    const KeyFrameRecord* k = p.root->layers[0]->keyframes[0];
    ASSERT_EQ(1u, k->elements.size());
    EXPECT_EQ(6, k->elements[0]->characterId);
    // The named instance of the dropped placement still points at a live element.
    ASSERT_EQ(1u, p.movie->namedInstances.size());
    // The instance list was filled by the first placement, whose key frame is gone. Reading the
    // name through the element would touch freed memory if the replacement had deleted it.
    EXPECT_EQ("first", p.movie->namedInstances[0]->element->instanceName);
    EXPECT_EQ(1, p.movie->namedInstances[0]->depth);
    EXPECT_EQ(p.root, p.movie->namedInstances[0]->timeline);
}

TEST(Timeline, MoveInTheNextFrameMarksAMotionTween)
{
    Stream s;
    s.PlaceObject2(NewAt(1, 4).At(0, 0)).ShowFrame()
        .PlaceObject2(MoveAt(1).At(100, 0)).ShowFrame().End();
    Parsed p(s.bytes());
    const LayerRecord* layer = p.root->layers.at(0);
    ASSERT_EQ((std::vector<int>{1, 2}), KeyFrames(layer));
    // The tween kind is stored on the key frame where the tween starts, so the last key frame has
    // 0.
    EXPECT_EQ(1, layer->keyframes[0]->tweenKind);
    EXPECT_EQ(0, layer->keyframes[1]->tweenKind);
    const ElementRecord* moved = layer->keyframes[1]->elements.at(0);
    // The move tag names no character; the new element takes 4 over from the key frame before it.
    EXPECT_EQ(4, moved->characterId);
    EXPECT_FLOAT_EQ(100.0f, moved->matrix->translateX);
}

TEST(Timeline, EvenMovesMergeIntoOneTweenWhenScriptsAreDecompiled)
{
    Stream s;
    s.PlaceObject2(NewAt(1, 4).At(0, 0).Name("ball")).ShowFrame();
    // The ball stands at 0, 100, 200, 300 and 400 in frames 1 to 5, the same step of 100 each
    // time, which is what allows the merge.
    for (int x = 100; x <= 400; x += 100)
        s.PlaceObject2(MoveAt(1).At(static_cast<float>(x), 0)).ShowFrame();
    s.End();
    // The same bytes are parsed both ways: with keep data 0 the key frames in between are merged
    // away, with 1 all five stay. The tween mark, the last frame and the named instance must agree
    // in both.
    for (int keepData : {0, 1}) {
        SCOPED_TRACE(keepData);
        Parsed p(s.bytes(), keepData);
        const LayerRecord* layer = p.root->layers.at(0);
        if (keepData == 0) {
            // Frame 1 tweens to one key frame that moved on to frame 5.
            ASSERT_EQ((std::vector<int>{1, 5}), KeyFrames(layer));
            EXPECT_FLOAT_EQ(400.0f, layer->keyframes[1]->elements.at(0)->matrix->translateX);
            EXPECT_EQ("ball", layer->keyframes[1]->elements.at(0)->instanceName);
        } else {
            EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), KeyFrames(layer));
        }
        EXPECT_EQ(1, layer->keyframes[0]->tweenKind);
        EXPECT_EQ(5, layer->lastFrame);
        // The instance context must still reach a live element after key frames have been merged.
        EXPECT_EQ("ball", p.movie->namedInstances.at(0)->element->instanceName);
    }
}

TEST(Timeline, UnevenMovesStayKeyFrames)
{
    Stream s;
    // The steps are 100 and then 800, so even with keep data 0 frame 2 cannot be left out without
    // changing the motion.
    s.PlaceObject2(NewAt(1, 4).At(0, 0)).ShowFrame()
        .PlaceObject2(MoveAt(1).At(100, 0)).ShowFrame()
        .PlaceObject2(MoveAt(1).At(900, 0)).ShowFrame().End();
    Parsed p(s.bytes(), 0);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), KeyFrames(p.root->layers.at(0)));
}

TEST(Timeline, RatioOnAMorphShapeSetsItsStepAndAShapeTween)
{
    auto* morph = new CMorphShape();
    // Id 1 is the first slot of the symbol list given to Parsed, which is how the placement of
    // character 1 finds this morph shape.
    morph->characterId = 1;
    Stream s;
    s.PlaceObject2(NewAt(1, 1)).ShowFrame()
        .PlaceObject2(MoveAt(1).Ratio(0x8000)).ShowFrame()
        .PlaceObject2(MoveAt(1).Ratio(0x4000)).ShowFrame().End();
    Parsed p(s.bytes(), 1, 8, {morph});
    // 65535 / 32768 is 1 in whole numbers, plus 1 gives 2. The later ratio 0x4000 would give 3 + 1
    // = 4, so a 2 here shows that it was not applied.
    EXPECT_EQ(2, morph->ratioStep);   // 0xFFFF / 0x8000 + 1; later ratios leave it
    const LayerRecord* layer = p.root->layers.at(0);
    ASSERT_EQ(3u, layer->keyframes.size());
    // Kind 2 marks the shape tween, against 1 for a motion tween.
    EXPECT_EQ(2, layer->keyframes[0]->tweenKind);
}

TEST(Timeline, RatioOnAnIdOutsideTheSymbolsChangesNoSymbol)
{
    auto* clip = new CMovieClip();
    clip->characterId = 1;
    Stream s;
    // Two ways to miss a morph shape: id 70 lies beyond the one-entry symbol list, and id 1 is
    // found but is a movie clip. Both moves fall back to a motion tween, kind 1.
    s.PlaceObject2(NewAt(1, 70)).ShowFrame().PlaceObject2(MoveAt(1).Ratio(0x100)).ShowFrame()
        .PlaceObject2(NewAt(2, 1)).ShowFrame().PlaceObject2(MoveAt(2).Ratio(0x100)).ShowFrame().End();
    Parsed p(s.bytes(), 1, 8, {clip});
    EXPECT_EQ(1, p.root->layers.at(0)->keyframes[0]->tweenKind);
    EXPECT_EQ(1, p.root->layers.at(1)->keyframes[0]->tweenKind);
}

TEST(Timeline, ClippingLayersAndTheLayersTheyMask)
{
    Stream s;
    // The clipping layer at depth 2 reaches to depth 10, so depths 3 and 5 are masked and depth 12
    // is not.
    s.PlaceObject2(NewAt(2, 1).ClipDepth(10)).PlaceObject2(NewAt(5, 2)).PlaceObject2(NewAt(12, 3)).ShowFrame()
        .PlaceObject2(NewAt(3, 4)).ShowFrame().PlaceObject2(MoveAt(3).At(7, 7)).ShowFrame().End();
    Parsed p(s.bytes());
    // A masked layer does not stop the search for an ordinary placement's place, so depth
    // 3 lands behind the masked depth 5.
    ASSERT_EQ((std::vector<std::string>{"Layer 2", "Layer 5", "Layer 3", "Layer 12"}), LayerNames(p.root));
    // All four layers have bit 1. The clipping layer and the two it masks add 8, and only the
    // clipping layer adds 0x10: 1 + 8 + 16 = 0x19.
    EXPECT_EQ(0x19, p.root->layers[0]->flags);
    EXPECT_EQ(9, p.root->layers[1]->flags);
    EXPECT_EQ(9, p.root->layers[2]->flags);
    EXPECT_EQ(1, p.root->layers[3]->flags);
    // A later move finds its layer by depth.
    ASSERT_EQ((std::vector<int>{2, 3}), KeyFrames(p.root->layers[2]));
    EXPECT_FLOAT_EQ(7.0f, p.root->layers[2]->keyframes[1]->elements.at(0)->matrix->translateX);
}

TEST(Timeline, LabelsFillLabelLayersAndRecordTheirContexts)
{
    Stream s;
    // Labels a and b share frame 1, and a label layer has one key frame per frame, so b needs a
    // second layer. By frame 3 the first layer is free again and takes c.
    s.FrameLabel("a").FrameLabel("b").ShowFrame().ShowFrame().FrameLabel("c").ShowFrame().End();
    Parsed p(s.bytes());
    ASSERT_EQ((std::vector<std::string>{"Label Layer", "Label Layer"}), LayerNames(p.root));
    EXPECT_EQ((std::vector<int>{1, 3}), KeyFrames(p.root->layers[0]));
    EXPECT_EQ((std::vector<int>{1}), KeyFrames(p.root->layers[1]));
    ASSERT_EQ(3u, p.movie->frameLabels.size());
    const struct {
        const char* label;
        int layer;
        int frame;
    } expected[] = {{"a", 1, 1}, {"b", 2, 1}, {"c", 1, 3}};
    for (size_t i = 0; i < 3; ++i) {
        const CFrameContext* c = p.movie->frameLabels[i];
        EXPECT_EQ(expected[i].label, c->keyframe->label);
        EXPECT_EQ(expected[i].layer, c->labelLayer);
        EXPECT_EQ(expected[i].frame, c->frame);
        EXPECT_EQ(p.root, c->timeline);
    }
    // Label tags are in no frame record.
    for (const CFrameTagContext* f : p.root->frames)
        EXPECT_TRUE(f->displayListTags.empty() && f->actionTags.empty());
}

TEST(Timeline, LabelTextFollowsTheMovieVersion)
{
    Stream s;
    s.FrameLabel("caf\xC3\xA9").ShowFrame().End();
    Parsed v8(s.bytes(), 1, 8);
    Parsed v5(s.bytes(), 1, 5);
    // Version 6 on: UTF-8; below: the legacy code page, one character per byte (the
    // tests run in a UTF-8 locale).
    EXPECT_EQ("caf\xC3\xA9", v8.movie->frameLabels.at(0)->keyframe->label);
    // In version 5 the bytes C3 and A9 are two characters, U+00C3 and U+00E9's second byte read as
    // U+00A9; written as UTF-8 they become C3 83 and C2 A9.
    EXPECT_EQ("caf\xC3\x83\xC2\xA9", v5.movie->frameLabels.at(0)->keyframe->label);
}

// Puts the arguments into the text, so an expected string also checks what the parser passed: 2
// bytes of kind 0 in a version 7 movie read "script2k0v7;". The last argument is ignored.
std::string FakeScript(const unsigned char* data, int length, int kind, int version, int)
{
    return "script" + std::to_string(length) + "k" + std::to_string(kind) + "v" + std::to_string(version) + ";";
}

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override { SetActionScriptSource(FakeScript); }
    // The source is set for the whole program, not for one movie, so it is cleared before another
    // test parses.
    void TearDown() override { SetActionScriptSource(nullptr); }
};

TEST_F(ScriptTest, FrameScriptsMakeActionKeyFramesOnlyWhenDecompiled)
{
    Stream s;
    s.DoAction({0x07, 0x00}).DoAction({0x06, 0x07, 0x00}).ShowFrame().ShowFrame().DoAction().ShowFrame()
        .DoAction().End();
    Parsed decompiled(s.bytes(), 0, 7);
    const LayerRecord* actions = decompiled.Layer("Action Layer");
    ASSERT_NE(nullptr, actions);
    // The action layer comes last in the clip's list.
    EXPECT_EQ(actions, decompiled.root->layers.back());
    EXPECT_EQ((std::vector<int>{1, 3}), KeyFrames(actions));
    ASSERT_NE(nullptr, actions->keyframes[0]->script);
    // Both scripts of frame 1 share one key frame, joined in tag order; the lengths 2 and 3 tell
    // them apart.
    EXPECT_EQ("script2k0v7;script3k0v7;", actions->keyframes[0]->script->text);
    EXPECT_EQ(3, actions->lastFrame);
    // The script after the last frame has no key frame; its tag is in the End record.
    ASSERT_EQ(4u, decompiled.root->frames.size());
    EXPECT_EQ(1u, decompiled.root->frames[3]->actionTags.size());
    auto* first = dynamic_cast<TagDoAction*>(decompiled.root->frames[0]->actionTags.at(0));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(2, first->m_actions.m_length);
    // The action data points into the tag's own body and is marked as not owned, so it is valid
    // only as long as the tag is.
    EXPECT_EQ(first->GetBody(), first->m_actions.m_data);
    EXPECT_EQ(0, first->m_actions.m_owned);

    // The script source is still installed here, so it is keep data 1 alone that suppresses the
    // action layer. The raw tags stay in their frame either way.
    Parsed kept(s.bytes(), 1, 7);
    EXPECT_EQ(nullptr, kept.Layer("Action Layer"));
    EXPECT_EQ(2u, kept.root->frames[0]->actionTags.size());
}

TEST_F(ScriptTest, InitActionsGoToTheirClip)
{
    auto* clip = new CMovieClip();
    clip->characterId = 1;
    auto* shape = new CShape();
    shape->characterId = 2;
    Bytes init = {1, 0, 0x07, 0x00};          // sprite 1
    Bytes notAClip = {2, 0, 0x07, 0x00};      // a shape
    Bytes nothing = {9, 0, 0x07, 0x00};       // no such id
    Bytes zero = {0, 0, 0x07};
    Stream s;
    // The three unusable tags come first, so the test also shows that they do not stop the valid
    // one behind them.
    s.Tag(kTagDoInitAction, notAClip).Tag(kTagDoInitAction, nothing).Tag(kTagDoInitAction, zero)
        .Tag(kTagDoInitAction, init).ShowFrame().End();
    Parsed p(s.bytes(), 0, 6, {clip, shape});
    ASSERT_NE(nullptr, clip->initActionTag);
    EXPECT_EQ(1, clip->initActionTag->m_spriteId);
    // The body opens with a two-byte sprite id. The actions start behind it, which leaves 4 - 2 =
    // 2 bytes, the length seen in the script text.
    EXPECT_EQ(clip->initActionTag->GetBody() + 2, clip->initActions.m_data);
    EXPECT_EQ(2, clip->initActions.m_length);
    EXPECT_EQ("script2k0v6;", clip->initActionText);
    // An init action belongs to its clip and is not listed among the frame's scripts.
    EXPECT_TRUE(p.root->frames.at(0)->actionTags.empty());
}

TEST(Timeline, ExportsNameTheSymbolsTheyFind)
{
    auto* clip = new CMovieClip();
    clip->characterId = 1;
    Bytes body;
    // The body is a count of 3 and then pairs of id and name. The list holds one symbol, so ids 0
    // and 40 find nothing and must not disturb the name already given.
    Put16(body, 3);
    Put16(body, 1);
    PutString(body, "hero");
    Put16(body, 0);
    PutString(body, "zero");
    Put16(body, 40);
    PutString(body, "missing");
    Stream s;
    s.Tag(kTagExportAssets, body).End();
    Parsed p(s.bytes(), 1, 8, {clip});
    EXPECT_EQ("1hero", clip->name);
}

TEST(Timeline, BackgroundColourLastOneWins)
{
    Stream none;
    none.ShowFrame().End();
    // A movie without the tag gets white.
    EXPECT_EQ(0xFFFFFFu, Parsed(none.bytes()).movie->property->background);

    Stream two;
    two.BackgroundColor(0x10, 0x20, 0x30).ShowFrame().BackgroundColor(0xAA, 0xBB, 0xCC).End();
    // Red is in the lowest byte, so AA, BB, CC reads as 0xCCBBAA. The second colour counts
    // although it comes after the only ShowFrame.
    EXPECT_EQ(0xCCBBAAu, Parsed(two.bytes()).movie->property->background);
}

TEST(Timeline, LaterDoABCReplacesTheEarlierOne)
{
    Stream s;
    // The bodies are 6 and 7 bytes long, so a length of 7 identifies the later tag.
    s.Tag(kTagDoABC, {1, 0, 0, 0, 'a', 0}).Tag(kTagDoABC, {1, 0, 0, 0, 'b', 0, 0x10}).ShowFrame().End();
    Parsed p(s.bytes());
    ASSERT_NE(nullptr, p.movie->doABC);
    EXPECT_EQ(7, p.movie->doABC->GetLength());
    EXPECT_EQ(7, p.movie->doABC->m_actions.m_length);
    EXPECT_EQ(p.movie->doABC->GetBody(), p.movie->doABC->m_actions.m_data);
    EXPECT_EQ(0, p.supported);
}

// Ids and depths from the file that name nothing keep their tag in its frame record and
// leave the authoring view as it was.
TEST(Timeline, UnusableIdsAndDepthsKeepTheTagOnly)
{
    struct Case {
        const char* what;
        Stream stream;
        std::vector<int> keyframes;   // of the only layer; empty: no layer at all
        size_t displayListTags;
    };
    std::vector<Case> cases;
    // Each case goes in with an empty stream that is then filled through cases.back(), so the
    // filling line must directly follow its own push.
    cases.push_back({"move at a depth without a layer", Stream(), {}, 1});
    cases.back().stream.PlaceObject2(MoveAt(3).At(5, 5)).ShowFrame().End();
    cases.push_back({"replacement at a depth without a layer", Stream(), {}, 1});
    cases.back().stream.PlaceObject2(MoveAt(3).Character(2)).ShowFrame().End();
    cases.push_back({"placement of character 0", Stream(), {}, 2});
    cases.back().stream.PlaceObject2(NewAt(3, 0)).PlaceObject(0, 4).ShowFrame().End();
    // The removal closes the layer with an empty key frame in frame 2. The move in frame 3 finds
    // nothing to move and adds no key frame, but all three tags are still recorded.
    cases.push_back({"move after a removal", Stream(), {1, 2}, 3});
    cases.back().stream.PlaceObject2(NewAt(1, 2)).ShowFrame().RemoveObject2(1).ShowFrame()
        .PlaceObject2(MoveAt(1).At(1, 1)).ShowFrame().End();
    // One tag names an id that no symbol has and the other has no body at all. Neither counts as a
    // display list tag, hence 0.
    cases.push_back({"video frame of no video", Stream(), {}, 0});
    cases.back().stream.Tag(kTagVideoFrame, {0xFF, 0xFF, 0, 0}).Tag(kTagVideoFrame, {}).ShowFrame().End();

    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Parsed p(c.stream.bytes());
        EXPECT_TRUE(p.inScenes);
        if (c.keyframes.empty()) {
            EXPECT_TRUE(p.root->layers.empty());
        } else {
            ASSERT_EQ(1u, p.root->layers.size());
            EXPECT_EQ(c.keyframes, KeyFrames(p.root->layers[0]));
        }
        size_t tags = 0;
        for (const CFrameTagContext* f : p.root->frames)
            tags += f->displayListTags.size();
        EXPECT_EQ(c.displayListTags, tags);
    }
}

TEST(Timeline, RemovalOfAnEmptyDepthEndsTheRootTimeline)
{
    Stream s;
    // Depth 7 holds nothing, and its removal stops the parsing of this timeline: the two later
    // ShowFrame tags add no records, and the layer ends at frame 1.
    s.PlaceObject2(NewAt(1, 2)).ShowFrame().RemoveObject2(7).ShowFrame().ShowFrame().End();
    Parsed p(s.bytes());
    EXPECT_FALSE(p.inScenes);              // no End was handled
    EXPECT_EQ(1u, p.root->frames.size());
    EXPECT_EQ(1, p.root->layers.at(0)->lastFrame);
}

}  // namespace
