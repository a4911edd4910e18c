// The movie model: defaults, the symbol list and its lookup, dependencies, and that a
// movie frees everything it owns exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "SWFMovieData.h"
#include "SWFTags.h"
#include "model/RecordArena.h"
#include "swf/io/BitStream.h"

using namespace SWFMovieData;

namespace {

TEST(MovieProperty, DefaultsOfANewRecord)
{
    CMovieProperty p;
    EXPECT_EQ(0xFFFFFFu, p.background);
    EXPECT_FLOAT_EQ(12.0f, p.frameRate);
    EXPECT_EQ(0, p.frameCount);
    EXPECT_EQ(8000, p.width);
    EXPECT_EQ(6000, p.height);
    EXPECT_EQ(7, p.version);
    EXPECT_EQ(1, p.compressed);
    EXPECT_EQ(2, p.scriptFlag);
    EXPECT_EQ(44100, p.sampleRate);
    EXPECT_EQ(96, p.bitRate);
    EXPECT_EQ(2, p.channels);
    EXPECT_EQ(95, p.settingByte);
    EXPECT_TRUE(p.symbols.empty());
}

TEST(MovieProperty, SymbolLookupByCharacterId)
{
    CMovieProperty p;
    EXPECT_GE(p.Reserve(4), 4);
    auto* one = new CShape();
    one->characterId = 1;
    auto* four = new CMovieClip();
    four->characterId = 4;
    EXPECT_EQ(1, p.AddSymbol(one));
    p.AddSymbol(nullptr);
    p.AddSymbol(nullptr);
    EXPECT_EQ(4, p.AddSymbol(four));

    const struct {
        int id;
        int index;
    } cases[] = {{1, 0}, {4, 3}, {3, -1}, {2, -1}, {0, -1}, {-1, -1}, {5, -1}, {65536, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.index, p.FindSymbolIndex(c.id));
        EXPECT_EQ(c.index < 0 ? nullptr : p.symbols[static_cast<size_t>(c.index)], p.FindSymbol(c.id));
    }
}

TEST(Symbol, KindsAndLinkage)
{
    CShape shape;
    CMovieClip clip;
    CBtn button;
    CTextField text;
    CSound sound;
    CPicture picture;
    CVideo video;
    CMorphShape morph;
    FontRecord font;
    CSymbol plain;
    const CSymbol* all[] = {&shape, &clip, &button, &text, &sound, &picture, &video, &morph, &font, &plain};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(i, all[i]->GetType());
    EXPECT_EQ(0, clip.GetLinkageValue());
    clip.linkageValue = 3;
    EXPECT_EQ(3, clip.GetLinkageValue());
    EXPECT_EQ(0, shape.GetLinkageValue());
    EXPECT_EQ(600, text.maxLength);
    EXPECT_EQ(0xFF000000u, text.textColor);
}

TEST(Symbol, DependenciesKeepFirstUseOrderWithoutRepeats)
{
    CMovieClip clip;
    for (int id : {5, 2, 5, 0, 2, 9, 1, 1})
        clip.AddDependency(id);
    EXPECT_EQ((std::vector<int>{5, 2, 0, 9, 1}), clip.dependencies);
    // The shortcut: entry at index id equals id.
    CShape shape;
    for (int id : {0, 1, 2, 1, 2})
        shape.AddDependency(id);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), shape.dependencies);
}

TEST(Movie, FileImageIsFreedOnceInEveryMode)
{
    for (bool publish : {false, true}) {
        auto* movie = new CMovie();
        uint8_t* image = AllocTagBuffer(32);
        movie->AdoptFileImage(image, 32, publish);
        EXPECT_EQ(image, movie->GetImage());
        EXPECT_EQ(publish ? image : nullptr, movie->fileImage);
        EXPECT_EQ(publish ? 32 : 0, movie->fileImageLength);
        delete movie;   // the address sanitizer reports a double free or a leak
    }
}

TEST(Movie, DeletesTheWholeModelOnce)
{
    auto* movie = new CMovie();
    movie->property = new CMovieProperty();
    auto* root = new CMovieClip();
    movie->scenes.push_back(root);

    auto* frame = new CFrameTagContext();
    frame->closingTag = new TagShowFrame();
    frame->displayListTags.push_back(new TagPlaceObject2());
    frame->displayListTags.push_back(new TagRemoveObject2());
    frame->actionTags.push_back(new TagDoAction());
    root->frames.push_back(frame);

    auto* layer = new LayerRecord();
    auto* key = new KeyFrameRecord();
    auto* element = new ElementRecord();
    element->matrix = new SWFMatrix();
    element->colorTransform = new SWFColorTransform();
    element->clipActions.SetCopy(reinterpret_cast<const unsigned char*>("abc"), 3);
    key->elements.push_back(element);
    key->sound = new SoundInfo();
    key->sound->envelope.resize(2);
    layer->keyframes.push_back(key);
    root->layers.push_back(layer);

    auto* clip = new CMovieClip(new TagDefineSprite());
    clip->characterId = 1;
    movie->property->AddSymbol(clip);

    auto* context = new CElementContext();
    context->element = element;
    movie->namedInstances.push_back(context);
    auto* label = new CFrameContext();
    label->keyframe = key;
    movie->frameLabels.push_back(label);

    movie->unknownTags.push_back(new TagBase());
    movie->doABC = new TagDoABC();
    movie->jpegTables = new TagJpegTables();
    movie->AdoptTag(new TagExportAssets());
    movie->AdoptKeyFrame(new KeyFrameRecord());
    movie->AdoptElement(new ElementRecord());
    delete movie;   // leaks or double frees show up under the sanitizers
}

// The reader makes a movie's timeline records in the movie's arena; the program adds and
// replaces records made with plain new in the same lists. Deleting either kind through the
// model is right for both: heap records go back to the heap, arena records only end.
TEST(Movie, RecordsOfTheArenaAndOfTheHeapMix)
{
    auto* movie = new CMovie();
    CRecordArena& arena = movie->Records();
    auto* root = new CMovieClip();
    movie->scenes.push_back(root);
    auto* layer = new LayerRecord();
    root->layers.push_back(layer);
    for (int frame = 1; frame <= 300; ++frame) {   // more than one arena block
        auto* key = frame % 2 != 0 ? arena.Make<KeyFrameRecord>() : new KeyFrameRecord();
        key->frame = frame;
        auto* element = frame % 3 != 0 ? arena.Make<ElementRecord>() : new ElementRecord();
        element->instanceName = std::string(40, 'n');   // a name of its own heap block
        element->matrix = frame % 5 != 0 ? arena.Make<SWFMatrix>() : new SWFMatrix();
        element->colorTransform = frame % 7 == 0 ? arena.Make<SWFColorTransform>() : nullptr;
        key->elements.push_back(element);
        layer->keyframes.push_back(key);
    }
    // The program replaces an arena element and an arena matrix by its own.
    KeyFrameRecord* first = layer->keyframes.front();
    delete first->elements[0];
    first->elements[0] = new ElementRecord();
    ElementRecord* second = layer->keyframes[1]->elements[0];
    delete second->matrix;
    second->matrix = new SWFMatrix();
    second->matrix->translateX = 20.0f;

    auto* frame = arena.Make<CFrameTagContext>();
    frame->closingTag = arena.Make<TagShowFrame>();
    frame->displayListTags.push_back(arena.Make<TagPlaceObject2>());
    frame->displayListTags.push_back(new TagRemoveObject2());
    root->frames.push_back(frame);
    movie->AdoptElement(arena.Make<ElementRecord>());

    EXPECT_EQ(20.0f, layer->keyframes[1]->elements[0]->matrix->translateX);
    EXPECT_EQ(std::string(40, 'n'), layer->keyframes.back()->elements[0]->instanceName);
    delete movie;
}

// A key frame's element list keeps its first entry in place and moves to a block of its
// own from the second on: every edit the model's users make gives what a vector would,
// before and after that move.
TEST(Movie, ElementListEditsAsAVector)
{
    ElementRecord records[6];
    RecordPtrList<ElementRecord> list;
    std::vector<ElementRecord*> expected;
    auto same = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(expected.size(), list.size());
        EXPECT_EQ(expected.empty(), list.empty());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), list.begin(), list.end()));
    };
    list.push_back(&records[0]);
    expected.push_back(&records[0]);
    same("one entry, in place");
    EXPECT_EQ(1u, list.capacity());
    for (int i = 1; i < 4; ++i) {
        list.push_back(&records[i]);
        expected.push_back(&records[i]);
    }
    same("grown past the slot");
    EXPECT_EQ(&records[4], *list.insert(list.begin(), &records[4]));
    expected.insert(expected.begin(), &records[4]);
    list.insert(list.begin() + 2, &records[5]);
    expected.insert(expected.begin() + 2, &records[5]);
    list.insert(list.end(), &records[0]);
    expected.insert(expected.end(), &records[0]);
    same("inserted at the front, the middle and the end");
    EXPECT_EQ(&records[1], *list.erase(list.begin() + 2));
    expected.erase(expected.begin() + 2);
    list.erase(list.begin(), list.begin() + 3);
    expected.erase(expected.begin(), expected.begin() + 3);
    same("erased one and a range");
    list.back() = &records[5];
    expected.back() = &records[5];
    list.pop_back();
    expected.pop_back();
    list.resize(4);
    expected.resize(4);
    same("replaced, popped and resized with empty entries");
    EXPECT_EQ(nullptr, list.at(3));
    EXPECT_THROW(list.at(4), std::out_of_range);
    list.clear();
    expected.clear();
    same("cleared");
}

}  // namespace

// The record text reads as the string it was given, owns its bytes (copies never share,
// a text assigned from its own bytes survives) and costs no block while empty.
TEST(Movie, RecordTextKeepsItsOwnCopyOfAnyString)
{
    const std::string withNul("a\0b", 3);
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {{"empty", ""}, {"short", "ball"}, {"long", std::string(300, 'x')}, {"inner NUL", withNul}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordText text;
        text = c.text;
        EXPECT_EQ(c.text.empty(), text.empty());
        EXPECT_EQ(c.text.size(), text.size());
        EXPECT_EQ(c.text, std::string(text));
        EXPECT_TRUE(text == c.text);
        EXPECT_EQ('\0', text.c_str()[text.size()]);
        RecordText copy(text);
        text = "other";
        EXPECT_EQ(c.text, copy.str());
        copy = copy.view();   // from its own bytes
        EXPECT_EQ(c.text, copy.str());
        RecordText moved(std::move(copy));
        EXPECT_EQ(c.text, moved.str());
        EXPECT_TRUE(copy.empty());
        EXPECT_FALSE(moved == text);
    }
    EXPECT_EQ(sizeof(void*), sizeof(RecordText));
}
