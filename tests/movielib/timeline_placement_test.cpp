// The timeline handlers in detail: where named-instance contexts end up, what a move or a
// replacement takes over from the element before it, layers in and around clipping ranges,
// shape tweens of reused morph shapes, last frames, and which key frame or layer a frame's
// sounds go to.
#include <gtest/gtest.h>

#include <functional>

#include "tagstream_fixture.h"

using namespace tagstream;
using namespace SWFMovieData;

namespace {

std::vector<std::string> LayerNames(const CMovieClip* clip)
{
    std::vector<std::string> names;
    for (const LayerRecord* l : clip->layers)
        names.push_back(l->name);
    return names;
}

std::vector<int> LayerFlags(const CMovieClip* clip)
{
    std::vector<int> flags;
    for (const LayerRecord* l : clip->layers)
        flags.push_back(l->flags);
    return flags;
}

std::vector<int> KeyFrames(const LayerRecord* layer)
{
    std::vector<int> frames;
    for (const KeyFrameRecord* k : layer->keyframes)
        frames.push_back(k->frame);
    return frames;
}

// Every named-instance context points at the element its depth shows at the end of its
// run of key frames; a move or a replacement under the same name in the same frame hands
// the context on instead of leaving it at the element that left the view.
TEST(TimelinePlacement, NamedInstanceContextsFollowTheVisibleElement)
{
    struct Case {
        const char* what;
        std::function<void(Stream&)> build;
        int keepData;
        size_t contexts;
        size_t keyframe;         // of Layer 1 holding the element the last context points at
        int character;           // of that element
        const char* name;
        int frame = 1;           // of the context
    };
    const std::vector<Case> cases = {
        {"move in the placement's frame",
         [](Stream& s) { s.PlaceObject2(NewAt(1, 4).Name("ball").At(0, 0)).PlaceObject2(MoveAt(1).At(50, 0)); },
         1, 1, 0, 4, "ball"},
        {"replacement in the placement's frame",
         [](Stream& s) { s.PlaceObject2(NewAt(1, 4).Name("ball")).PlaceObject2(MoveAt(1).Character(6)); },
         1, 1, 0, 6, "ball"},
        {"move with a new name in the placement's frame",
         [](Stream& s) { s.PlaceObject2(NewAt(1, 4).Name("ball")).PlaceObject2(MoveAt(1).Name("disc").At(9, 9)); },
         1, 1, 0, 4, "disc"},
        {"new placement under the same name",
         [](Stream& s) { s.PlaceObject2(NewAt(1, 4).Name("ball")).PlaceObject2(NewAt(1, 6).Name("ball")); },
         1, 2, 0, 6, "ball"},
        {"move in a later frame",
         [](Stream& s) { s.PlaceObject2(NewAt(1, 4).Name("ball").At(0, 0)).ShowFrame().PlaceObject2(MoveAt(1).At(7, 0)); },
         1, 1, 0, 4, "ball"},
        {"named placement merged into a tween by the next move",
         [](Stream& s) {
             s.PlaceObject2(NewAt(1, 4).At(0, 0)).ShowFrame()
                 .PlaceObject2(NewAt(1, 4).Name("ball").At(100, 0)).ShowFrame()
                 .PlaceObject2(MoveAt(1).At(200, 0));
         },
         0, 1, 1, 4, "ball", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stream s;
        c.build(s);
        s.ShowFrame().End();
        Parsed p(s.bytes(), c.keepData);
        ASSERT_EQ(c.contexts, p.movie->namedInstances.size());
        const LayerRecord* layer = p.Layer("Layer 1");
        ASSERT_NE(nullptr, layer);
        ASSERT_LT(c.keyframe, layer->keyframes.size());
        const ElementRecord* shown = layer->keyframes[c.keyframe]->elements.at(0);
        const CElementContext* context = p.movie->namedInstances.back();
        EXPECT_EQ(shown, context->element);
        EXPECT_EQ(c.character, context->element->characterId);
        EXPECT_EQ(c.name, context->element->instanceName);
        EXPECT_EQ(p.root, context->timeline);
        EXPECT_EQ(1, context->depth);
        EXPECT_EQ(c.frame, context->frame);
    }
    // The other context of a replaced placement keeps its own, live element.
    Stream s;
    s.PlaceObject2(NewAt(1, 4).Name("ball")).PlaceObject2(NewAt(1, 6).Name("ball")).ShowFrame().End();
    Parsed p(s.bytes());
    EXPECT_EQ(4, p.movie->namedInstances.at(0)->element->characterId);
}

// What a modification (move, no character), a replacement (move with a character) and a
// placement with neither take from the element before them.
TEST(TimelinePlacement, MovesAndReplacementsInheritFromThePreviousElement)
{
    struct Case {
        const char* what;
        Place2 change;
        int character;
        const char* name;
        float x;
        std::vector<int> dependencies;
    };
    const std::vector<Case> cases = {
        {"bare move", MoveAt(1), 4, "a", 10, {4}},
        {"move with its own name and matrix", MoveAt(1).Name("b").At(30, 0), 4, "b", 30, {4}},
        {"replacement", MoveAt(1).Character(6), 6, "a", 10, {4, 6}},
        {"replacement with its own name and matrix", MoveAt(1).Character(6).Name("c").At(5, 5), 6, "c", 5, {4, 6}},
        {"neither move nor character", NewAt(1, 0), 4, "a", 10, {4}},
        {"neither, with its own name and matrix", NewAt(1, 0).Name("d").At(7, 0), 4, "d", 7, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stream s;
        s.PlaceObject2(NewAt(1, 4).Name("a").At(10, 20)).ShowFrame().ShowFrame()
            .PlaceObject2(c.change).ShowFrame().End();
        Parsed p(s.bytes());
        const LayerRecord* layer = p.root->layers.at(0);
        ASSERT_EQ((std::vector<int>{1, 3}), KeyFrames(layer));
        EXPECT_EQ(0, layer->keyframes[0]->tweenKind);   // the change came two frames later
        const ElementRecord* before = layer->keyframes[0]->elements.at(0);
        const ElementRecord* after = layer->keyframes[1]->elements.at(0);
        EXPECT_EQ(c.character, after->characterId);
        EXPECT_EQ(c.name, after->instanceName);
        ASSERT_NE(nullptr, after->matrix);
        EXPECT_NE(before->matrix, after->matrix);        // a copy of its own
        EXPECT_FLOAT_EQ(c.x, after->matrix->translateX);
        EXPECT_FLOAT_EQ(10.0f, before->matrix->translateX);
        EXPECT_EQ(c.dependencies, p.root->dependencies);
        EXPECT_EQ(1u, p.movie->namedInstances.size());   // only new placements name instances
    }
}

// A placement that neither moves nor names a character keeps what stands at its depth in a
// key frame of its own and leaves the key frame before it plain; at an empty depth it
// changes nothing.
TEST(TimelinePlacement, PlacementWithNeitherMoveNorCharacterKeepsTheElementInAKeyFrame)
{
    Stream s;
    s.PlaceObject2(NewAt(1, 4).At(10, 20)).ShowFrame().PlaceObject2(NewAt(1, 0)).PlaceObject2(NewAt(2, 0))
        .ShowFrame().End();
    Parsed p(s.bytes());
    ASSERT_EQ(1u, p.root->layers.size());
    const LayerRecord* layer = p.root->layers[0];
    ASSERT_EQ((std::vector<int>{1, 2}), KeyFrames(layer));
    EXPECT_EQ(0, layer->keyframes[0]->tweenKind);
    EXPECT_EQ(4, layer->keyframes[1]->elements.at(0)->characterId);
    size_t tags = 0;
    for (const CFrameTagContext* f : p.root->frames)
        tags += f->displayListTags.size();
    EXPECT_EQ(3u, tags);
}

// Layers created inside and around a clipping range, and the layers a masked depth gets
// when it is placed anew.
TEST(TimelinePlacement, LayersInAndAroundClippingRanges)
{
    struct Case {
        const char* what;
        std::function<void(Stream&)> build;
        std::vector<std::string> names;
        std::vector<int> flags;
    };
    const std::vector<Case> cases = {
        {"range bounds: below the clip, at the clip depth, beyond it",
         [](Stream& s) {
             s.PlaceObject2(NewAt(1, 2)).PlaceObject2(NewAt(2, 1).ClipDepth(10)).PlaceObject2(NewAt(10, 3))
                 .PlaceObject2(NewAt(11, 4));
         },
         {"Layer 1", "Layer 2", "Layer 10", "Layer 11"}, {1, 0x19, 9, 1}},
        {"PlaceObject stops at a masked layer and is not masked itself",
         [](Stream& s) { s.PlaceObject2(NewAt(2, 1).ClipDepth(10)).PlaceObject2(NewAt(5, 2)).PlaceObject(3, 3); },
         {"Layer 2", "Layer 3", "Layer 5"}, {0x19, 1, 9}},
        {"a clipping placement at the depth of an ordinary layer opens a clipping layer after it",
         [](Stream& s) {
             s.PlaceObject2(NewAt(3, 1)).ShowFrame().RemoveObject2(3).PlaceObject2(NewAt(3, 2).ClipDepth(9))
                 .PlaceObject2(NewAt(5, 3));
         },
         {"Layer 3", "Layer 3", "Layer 5"}, {1, 0x19, 9}},
        {"a later placement below a clipping layer stays beneath the masked group",
         [](Stream& s) {
             s.PlaceObject2(NewAt(4, 1).ClipDepth(10)).PlaceObject2(NewAt(6, 2)).PlaceObject2(NewAt(20, 3))
                 .ShowFrame().PlaceObject2(NewAt(1, 4)).PlaceObject2(NewAt(5, 5));
         },
         {"Layer 1", "Layer 4", "Layer 6", "Layer 5", "Layer 20"}, {1, 0x19, 9, 9, 1}},
        {"a plain placement at the clipping layer's own depth opens a layer of its own",
         [](Stream& s) {
             s.PlaceObject2(NewAt(4, 1).ClipDepth(10)).PlaceObject2(NewAt(6, 2)).ShowFrame().RemoveObject2(4)
                 .ShowFrame().PlaceObject2(NewAt(4, 3));
         },
         {"Layer 4", "Layer 6", "Layer 4"}, {0x19, 9, 1}},
        {"a second clipping layer stops at a masked layer",
         [](Stream& s) {
             s.PlaceObject2(NewAt(2, 1).ClipDepth(10)).PlaceObject2(NewAt(5, 2)).PlaceObject2(NewAt(20, 3))
                 .PlaceObject2(NewAt(4, 4).ClipDepth(6));
         },
         {"Layer 2", "Layer 4", "Layer 5", "Layer 20"}, {0x19, 0x19, 9, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stream s;
        c.build(s);
        s.ShowFrame().End();
        Parsed p(s.bytes());
        EXPECT_EQ(c.names, LayerNames(p.root));
        EXPECT_EQ(c.flags, LayerFlags(p.root));
    }
}

TEST(TimelinePlacement, MaskedDepthPlacedAnewOpensAnotherLayerThatLaterTagsFind)
{
    Stream s;
    s.PlaceObject2(NewAt(2, 1).ClipDepth(10)).PlaceObject2(NewAt(5, 2)).PlaceObject2(NewAt(12, 3)).ShowFrame()
        .RemoveObject2(5).PlaceObject2(NewAt(5, 4)).ShowFrame()
        .PlaceObject2(MoveAt(5).At(8, 8)).ShowFrame()
        .RemoveObject2(5).ShowFrame().End();
    Parsed p(s.bytes());
    ASSERT_TRUE(p.inScenes);
    ASSERT_EQ((std::vector<std::string>{"Layer 2", "Layer 5", "Layer 5", "Layer 12"}), LayerNames(p.root));
    EXPECT_EQ((std::vector<int>{0x19, 9, 9, 1}), LayerFlags(p.root));
    const LayerRecord* first = p.root->layers[1];
    const LayerRecord* second = p.root->layers[2];
    ASSERT_EQ((std::vector<int>{1, 2}), KeyFrames(first));
    EXPECT_TRUE(first->keyframes[1]->elements.empty());
    // The move and the second removal find the newer layer of the depth.
    ASSERT_EQ((std::vector<int>{2, 3, 4}), KeyFrames(second));
    EXPECT_EQ(4, second->keyframes[1]->elements.at(0)->characterId);
    EXPECT_FLOAT_EQ(8.0f, second->keyframes[1]->elements.at(0)->matrix->translateX);
    EXPECT_TRUE(second->keyframes[2]->elements.empty());
    EXPECT_EQ(4, second->lastFrame);
}

// A shape used in two tweens: the ratio step comes from the first ratio ever seen, and
// each tween's first key frame is a shape tween; other characters tween as motion.
TEST(TimelinePlacement, EveryTweenOfAMorphShapeIsAShapeTween)
{
    struct Case {
        const char* what;
        bool morph;
        std::vector<int> kinds;   // tween kind per key frame 1, 3, 4, 5, 7
    };
    const std::vector<Case> cases = {
        {"morph shape", true, {2, 0, 0, 2, 0}},
        {"movie clip", false, {1, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSymbol* symbol = c.morph ? static_cast<CSymbol*>(new CMorphShape()) : new CMovieClip();
        symbol->characterId = 1;
        Stream s;
        s.PlaceObject2(NewAt(1, 1)).ShowFrame()
            .PlaceObject2(MoveAt(1).Ratio(0x2000)).ShowFrame()
            .PlaceObject2(MoveAt(1).Ratio(0x4000)).ShowFrame()
            .RemoveObject2(1).ShowFrame()
            .PlaceObject2(NewAt(1, 1)).ShowFrame()
            .PlaceObject2(MoveAt(1).Ratio(0x4000)).ShowFrame()
            .PlaceObject2(MoveAt(1).Ratio(0x8000)).ShowFrame().End();
        Parsed p(s.bytes(), 0, 8, {symbol});
        const LayerRecord* layer = p.root->layers.at(0);
        ASSERT_EQ((std::vector<int>{1, 3, 4, 5, 7}), KeyFrames(layer));
        std::vector<int> kinds;
        for (const KeyFrameRecord* k : layer->keyframes)
            kinds.push_back(k->tweenKind);
        EXPECT_EQ(c.kinds, kinds);
        if (c.morph) {
            EXPECT_EQ(0xFFFF / 0x2000 + 1, static_cast<CMorphShape*>(symbol)->ratioStep);
        }
    }
}

// Last frames that removals leave behind; a stream that stops without End keeps them, End
// carries every depth layer to the last frame.
TEST(TimelinePlacement, RemovalsAndTheEndSetLastFrames)
{
    struct Case {
        const char* what;
        bool withEnd;
        std::vector<int> keyframes;
        int lastFrame;
    };
    const std::vector<Case> cases = {
        {"removed in a later frame, no End", false, {1, 3}, 3},
        {"removed in a later frame, End two frames on", true, {1, 3}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stream s;
        s.PlaceObject2(NewAt(1, 4)).ShowFrame().ShowFrame().RemoveObject2(1).ShowFrame().ShowFrame();
        if (c.withEnd)
            s.End();
        Parsed p(s.bytes());
        EXPECT_EQ(c.withEnd, p.inScenes);
        const LayerRecord* layer = p.root->layers.at(0);
        EXPECT_EQ(c.keyframes, KeyFrames(layer));
        EXPECT_EQ(c.lastFrame, layer->lastFrame);
    }
    // Placements after the last ShowFrame make a last frame players show: the layers still
    // open reach into it, whether an End closes the body or the bytes just run out; a script
    // alone there does not.
    struct OpenFrameCase {
        const char* what;
        std::function<void(Stream&)> tags;
        std::vector<int> lastFrames;   // per depth layer
    };
    const std::vector<OpenFrameCase> openFrames = {
        {"placed after the only ShowFrame", [](Stream& t) { t.ShowFrame().PlaceObject2(NewAt(1, 4)); }, {2}},
        {"placed with no ShowFrame at all", [](Stream& t) { t.PlaceObject2(NewAt(1, 4)); }, {1}},
        {"open since the first frame, another placed after the last ShowFrame",
         [](Stream& t) { t.PlaceObject2(NewAt(1, 4)).ShowFrame().PlaceObject2(NewAt(2, 4)); }, {2, 2}},
        {"removed in the open frame", [](Stream& t) { t.PlaceObject2(NewAt(1, 4)).ShowFrame().RemoveObject2(1); }, {2}},
        {"a script after the last ShowFrame", [](Stream& t) { t.PlaceObject2(NewAt(1, 4)).ShowFrame().DoAction(); }, {1}},
    };
    for (const OpenFrameCase& c : openFrames) {
        for (bool ended : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (ended ? ", then End" : ", no End"));
            Stream t;
            c.tags(t);
            if (ended)
                t.End();
            Parsed p(t.bytes());
            std::vector<int> lastFrames;
            for (const LayerRecord* layer : p.root->layers)
                lastFrames.push_back(layer->lastFrame);
            EXPECT_EQ(c.lastFrames, lastFrames);
        }
    }
    // Placed and removed in one frame: no empty key frame, the layer ends the frame before.
    Stream s;
    s.ShowFrame().PlaceObject2(NewAt(1, 4)).RemoveObject2(1).ShowFrame().ShowFrame();
    Parsed p(s.bytes());
    const LayerRecord* layer = p.root->layers.at(0);
    EXPECT_EQ((std::vector<int>{2}), KeyFrames(layer));
    EXPECT_EQ(1, layer->lastFrame);
}

// Sound records of a frame, with the stand-in StartSound handler of the sound tests: the
// body's first byte is the sync value; records are numbered from 100 in their frame.
TagBase* PendingSound(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = new TagStartSound(*raw);
    p->m_movie->AdoptTag(tag);
    auto* record = new SoundInfo();
    record->sync = tag->GetLength() > 0 ? tag->GetBody()[0] : 0;
    record->sound = static_cast<uint16_t>(100 + p->m_pendingSounds.size());
    p->m_pendingSounds.push_back(record);
    return tag;
}

class SoundPlacementTest : public ::testing::Test {
protected:
    void SetUp() override { CSpriteParser::SetHandler(kTagStartSound, PendingSound); }
    void TearDown() override { CSpriteParser::SetHandler(kTagStartSound, CSpriteParser::OnKeepTag); }
};

TEST_F(SoundPlacementTest, EventSoundsSearchLabelLayersThenDepthLayersFromTheLast)
{
    Stream s;
    s.FrameLabel("a").FrameLabel("b").PlaceObject2(NewAt(1, 3)).PlaceObject2(NewAt(2, 3));
    for (int i = 0; i < 5; ++i)
        s.Tag(kTagStartSound, {0});
    s.ShowFrame().End();
    Parsed p(s.bytes());
    ASSERT_EQ((std::vector<std::string>{"Layer 1", "Layer 2", "EventSoundLayer1", "Label Layer", "Label Layer"}),
              LayerNames(p.root));
    const std::vector<int> expected = {103, 102, 104, 101, 100};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const KeyFrameRecord* k = p.root->layers[i]->keyframes.at(0);
        ASSERT_NE(nullptr, k->sound);
        EXPECT_EQ(expected[i], k->sound->sound);
    }
}

// A sound that starts inside an even motion tween stays in its frame: the key frame that
// took it stops moving on with the tween.
TEST_F(SoundPlacementTest, EventSoundInsideAMergedTweenKeepsItsFrame)
{
    Stream s;
    s.PlaceObject2(NewAt(1, 4).At(0, 0)).ShowFrame();
    for (int frame = 2; frame <= 5; ++frame) {
        s.PlaceObject2(MoveAt(1).At(static_cast<float>(100 * (frame - 1)), 0));
        if (frame == 3)
            s.Tag(kTagStartSound, {0});
        s.ShowFrame();
    }
    s.End();
    Parsed p(s.bytes(), 0);
    const LayerRecord* layer = p.Layer("Layer 1");
    ASSERT_NE(nullptr, layer);
    ASSERT_EQ((std::vector<int>{1, 3, 5}), KeyFrames(layer));
    ASSERT_NE(nullptr, layer->keyframes[1]->sound);
    EXPECT_EQ(100, layer->keyframes[1]->sound->sound);
    EXPECT_EQ(1, layer->keyframes[1]->tweenKind);
    EXPECT_FLOAT_EQ(400.0f, layer->keyframes[2]->elements.at(0)->matrix->translateX);
}

// Without blocks the stream layer ends with the frame that started it.
TEST_F(SoundPlacementTest, StreamLayerWithoutStreamDataEndsWhereItStarted)
{
    Stream s;
    s.Tag(kTagStartSound, {2}).ShowFrame().ShowFrame().ShowFrame().ShowFrame().End();
    Parsed p(s.bytes());
    const LayerRecord* stream = p.Layer("StreamSoundLayer");
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ((std::vector<int>{1}), KeyFrames(stream));
    EXPECT_EQ(1, stream->lastFrame);
    EXPECT_EQ(4u, p.root->frames.size());
}

}  // namespace

namespace {

// A move keeps the looks it does not give and notes those it gives; a replacement keeps
// them too, but for the class name and image flag of the character it replaces; a
// placement without looks has none.
TEST(TimelinePlacement, MovesAndReplacementsTakeOverTheLooksTheyDoNotGive)
{
    Stream s;
    s.PlaceObject3(NewAt(1, 4), Looks3().ClassName("A").Image().Blend(3).Filters({0})).ShowFrame();
    s.PlaceObject3(MoveAt(1), Looks3().Blend(5)).ShowFrame();
    s.PlaceObject2(MoveAt(1).At(10, 0)).ShowFrame();
    s.PlaceObject2(MoveAt(1).Character(6)).PlaceObject2(NewAt(2, 4)).ShowFrame().End();
    Parsed p(s.bytes());
    const LayerRecord* layer = p.Layer("Layer 1");
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->keyframes.size(), 4u);
    const uint8_t placed = kLookClassName | kLookImage | kLookBlendMode | kLookFilters;
    const struct {
        uint8_t has;
        uint8_t given;
        const char* className;
        uint8_t blendMode;
    } expected[] = {
        {placed, placed, "A", 3},
        {placed, kLookBlendMode, "A", 5},
        {placed, 0, "A", 5},
        {kLookBlendMode | kLookFilters, 0, "", 5},
    };
    for (size_t k = 0; k < 4; ++k) {
        const PlacementLooks* looks = layer->keyframes[k]->elements.back()->looks;
        ASSERT_NE(looks, nullptr) << "key frame " << k;
        EXPECT_EQ(looks->has, expected[k].has) << "key frame " << k;
        EXPECT_EQ(looks->given, expected[k].given) << "key frame " << k;
        EXPECT_EQ(looks->className, expected[k].className) << "key frame " << k;
        EXPECT_EQ(looks->blendMode, expected[k].blendMode) << "key frame " << k;
        EXPECT_EQ(looks->filters, Bytes{0}) << "key frame " << k;
    }
    const LayerRecord* plain = p.Layer("Layer 2");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->keyframes.back()->elements.back()->looks, nullptr);
}

}  // namespace
