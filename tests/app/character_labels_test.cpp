// Character labels and the model queries behind the tree, the information pane and the
// extraction: a small model built by hand per case.
#include <gtest/gtest.h>

#include <memory>

#include "CharacterLabels.h"
#include "ModelQueries.h"
#include "SWFMovieData.h"
#include "SWFTags.h"

using namespace SWFMovieData;

namespace {

// A symbol list that owns its symbols, as the movie's header record does.
struct SymbolList {
    // May hold null entries: a test pushes a null here to stand for a gap, and the delete in the
    // destructor does nothing on null.
    std::vector<CSymbol*> symbols;
    ~SymbolList()
    {
        for (CSymbol* symbol : symbols)
            delete symbol;
    }
    // Appends, so a symbol's position comes from the order of the calls and not from its id. The
    // list keeps ownership, so the returned pointer must not be deleted by the test.
    template <typename T>
    T* Add(int id)
    {
        T* symbol = new T();
        symbol->characterId = id;
        symbols.push_back(symbol);
        return symbol;
    }
};

// Builds a layer with one key frame per start, stored in the order given without sorting, so list
// the starts in rising order. The last frame is set apart from them, which lets a layer run on
// after its last key frame. The caller owns the result.
LayerRecord* Layer(std::initializer_list<int> starts, int lastFrame)
{
    auto* layer = new LayerRecord();
    layer->lastFrame = lastFrame;
    for (const int start : starts) {
        auto* keyframe = new KeyFrameRecord();
        keyframe->frame = start;
        layer->keyframes.push_back(keyframe);
    }
    return layer;
}

}  // namespace

TEST(CharacterLabels, EveryKindAndTheTwoIdZeroNames)
{
    struct Case {
        int kind;
        int id;
        const char* label;
    };
    // Id 0 has its own name for kinds 1 and 4, while "shape 0" keeps its number. Kinds outside
    // 0..8 give an empty label, on both sides of the range.
    const Case cases[] = {
        {0, 3, "shape 3"},        {1, 5, "sprite 5"},      {1, 0, "Main Movie"},    {2, 7, "button 7"},
        {3, 8, "text 8"},         {4, 9, "sound 9"},       {4, 0, "streaming sound"}, {5, 10, "image 10"},
        {6, 11, "video 11"},      {7, 12, "morph shape 12"}, {8, 65535, "font 65535"}, {0, 0, "shape 0"},
        {9, 4, ""},               {-1, 4, ""},             {10, 4, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatCharacterLabel(c.kind, c.id), c.label) << c.kind << " " << c.id;
    EXPECT_EQ(FormatFrameLabel(12), "frame 12");
}

TEST(CharacterLabels, SoundFileNamesFollowTheDataFormat)
{
    SymbolList list;
    CSound* sound = list.Add<CSound>(7);
    for (const int format : {0, 1, 2, 3, 6}) {
        sound->format = format;
        EXPECT_EQ(GetSoundFileName(sound), format == 2 ? "sound 7.mp3" : "sound 7.wav");
    }
    // Id 0 changes the stem of the name, but the ending still follows the format.
    sound->characterId = 0;
    sound->format = 2;
    EXPECT_EQ(GetSoundFileName(sound), "streaming sound.mp3");
}

TEST(CharacterLabels, ElementAndUsedCharacterLabelsSkipWhatIsMissing)
{
    CMovie movie;
    movie.property = new CMovieProperty();
    std::vector<CSymbol*>& symbols = movie.property->symbols;
    auto* shape = new CShape();
    shape->characterId = 1;
    symbols.push_back(shape);
    symbols.push_back(nullptr);
    auto* button = new CBtn();
    button->characterId = 3;
    symbols.push_back(button);
    // With three entries in the list, 1 resolves twice and is listed twice, 9 lies past the end
    // and 2 is the null entry. The last two must vanish without leaving a stray comma.
    button->dependencies = {1, 1, 9, 2};

    EXPECT_EQ(GetUsedCharacters(button, symbols), "shape 1, shape 1");
    // Entry 2 is null, and 0, 4 and -1 fall outside 1..3, so these four give an empty label. Ids 1
    // and 3 equal their positions in the list here.
    for (const auto& [index, label] : std::vector<std::pair<int, std::string>>{
             {1, "shape 1"}, {2, ""}, {3, "button 3"}, {0, ""}, {4, ""}, {-1, ""}}) {
        ElementRecord element;
        element.characterId = index;
        EXPECT_EQ(GetElementCharacterLabel(&movie, &element), label) << index;
    }
}

TEST(ModelQueries, FindSymbolByIdProbesNearbyThenSearchesButNeverPastTheCount)
{
    SymbolList list;
    list.Add<CShape>(1);
    list.symbols.push_back(nullptr);
    list.Add<CShape>(2);     // one place late
    list.Add<CShape>(40);    // far from its place, but 40 > 4 entries
    list.Add<CShape>(3);     // far from position 2: the full search finds it

    EXPECT_EQ(FindSymbolById(&list.symbols, 1), list.symbols[0]);
    EXPECT_EQ(FindSymbolById(&list.symbols, 2), list.symbols[2]);
    EXPECT_EQ(FindSymbolById(&list.symbols, 3), list.symbols[4]);
    // A symbol with id 40 is in the list, at index 3, but an id above the number of entries is
    // answered with null.
    EXPECT_EQ(FindSymbolById(&list.symbols, 40), nullptr);
    EXPECT_EQ(FindSymbolById(&list.symbols, 0), nullptr);
    EXPECT_EQ(FindSymbolById(&list.symbols, -2), nullptr);
    EXPECT_EQ(FindSymbolById(nullptr, 1), nullptr);
}

TEST(ModelQueries, FindLayerFrameGivesTheKeyFrameInForce)
{
    std::unique_ptr<LayerRecord> layer(Layer({1, 5, 9}, 12));
    struct Case {
        unsigned frame;
        int start;   // 0: none
    };
    // Key frames start at 1, 5 and 9 and the layer ends at 12: frame 4 still shows key frame 1, 12
    // shows 9, and 13 has none. The last value does not fit a signed 32-bit int, so a comparison
    // after such a conversion would see a negative frame.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{4, 1}, Case{5, 5}, Case{8, 5}, Case{9, 9}, Case{12, 9},
                         Case{13, 0}, Case{4000000000u, 0}}) {
        const KeyFrameRecord* found = FindLayerFrame(layer.get(), c.frame);
        // Mapping null to 0 is unambiguous because the key frames here start at 1 or later.
        EXPECT_EQ(found == nullptr ? 0 : found->frame, c.start) << c.frame;
    }
    // Frame 2 lies inside the layer but before its first key frame, so nothing is in force yet.
    std::unique_ptr<LayerRecord> late(Layer({3}, 6));
    EXPECT_EQ(FindLayerFrame(late.get(), 2), nullptr);
    std::unique_ptr<LayerRecord> empty(Layer({}, 6));
    EXPECT_EQ(FindLayerFrame(empty.get(), 2), nullptr);
    EXPECT_EQ(FindLayerFrame(nullptr, 2), nullptr);
}

TEST(ModelQueries, SpriteFrameCountFallsBackToTheLongestLayer)
{
    for (const int tagCount : {0, 4}) {
        auto* tag = new TagDefineSprite();
        tag->m_frameCount = static_cast<uint16_t>(tagCount);
        CMovieClip clip(tag);
        clip.spriteFlag = 1;
        // The layers end at 3 and 7. A tag count of 0 falls back to 7, while a count of 4 wins
        // even though a layer runs longer.
        clip.layers = {Layer({1}, 3), Layer({1, 2}, 7)};
        EXPECT_EQ(GetSpriteFrameCount(&clip), tagCount == 0 ? 7u : 4u);
    }
    CMovieClip timeline;
    EXPECT_EQ(GetSpriteFrameCount(&timeline), 0u);
}

TEST(ModelQueries, ScriptsOfFramesAndClips)
{
    CMovieClip clip;
    EXPECT_FALSE(ClipHasScripts(&clip));

    // A place tag alone is no script; it counts once its clip actions flag is set, as in the third
    // context below.
    auto* quiet = new CFrameTagContext();
    quiet->displayListTags.push_back(new TagPlaceObject2());
    quiet->displayListTags.push_back(new TagShowFrame());
    auto* withActions = new CFrameTagContext();
    withActions->actionTags.push_back(new TagDoAction());
    auto* withClipEvents = new CFrameTagContext();
    for (int i = 0; i < 2; ++i) {
        auto* place = new TagPlaceObject2();
        place->m_hasClipActions = 1;
        withClipEvents->displayListTags.push_back(place);
    }
    // The null frame must be stepped over by both the script search and the count.
    clip.frames = {quiet, nullptr};
    EXPECT_FALSE(FrameHasScripts(quiet));
    EXPECT_FALSE(ClipHasScripts(&clip));
    EXPECT_EQ(CountClipActions(&clip), 0);

    clip.frames = {quiet, nullptr, withActions, withClipEvents};
    EXPECT_TRUE(FrameHasScripts(withActions));
    EXPECT_TRUE(FrameHasScripts(withClipEvents));
    EXPECT_TRUE(ClipHasScripts(&clip));
    // One for each place tag with clip actions; the frame's action tag adds nothing to this count.
    EXPECT_EQ(CountClipActions(&clip), 2);

    CMovieClip initOnly;
    TagDoInitAction init;
    initOnly.initActionTag = &init;   // not owned
    EXPECT_TRUE(ClipHasScripts(&initOnly));
}

TEST(ModelQueries, TextsOfTextFieldsAndFonts)
{
    CTextField editText;
    editText.textKind = 1;
    editText.initialText = "typed <b>in</b>";
    EXPECT_EQ(GetTextFieldText(&editText), "typed <b>in</b>");

    CTextField staticText;
    // Gives one line with the runs "a1" and "b1" and one line without runs.
    for (const char* runs : {"ab", ""}) {
        auto* line = new TextLineRecord();
        for (const char* c = runs; *c != '\0'; ++c) {
            line->runs.push_back(new TextRunRecord());
            line->runs.back()->text = std::string(1, *c) + "1";
        }
        staticText.lines.push_back(line);
    }
    staticText.lines.push_back(new TextLineRecord());
    staticText.lines.back()->runs.push_back(new TextRunRecord());
    staticText.lines.back()->runs.back()->text = "z";
    // Runs and lines are joined with no separator, and the line without runs adds nothing.
    EXPECT_EQ(GetTextFieldText(&staticText), "a1b1z");

    TagDefineFont2 font;
    font.m_fontName = "Tag Name";
    EXPECT_EQ(GetFontName(&font), "Tag Name");
    TagDefineFontInfo2 info;
    info.m_fontName = "Info Name";
    // Once attached, the info tag's name takes precedence over the font tag's own.
    font.AttachFontInfo(&info);
    EXPECT_EQ(GetFontName(&font), "Info Name");
}
