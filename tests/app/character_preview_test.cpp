// One-character movies over a small movie that holds one character of every kind: each
// preview parses back with its character placed at the stage origin on a stage of the
// character's size; characters without what their preview is made of give false and leave
// no file; the source movie keeps its ids and video state; sounds go to temporary audio
// files; the extractor writes sounds in their own format and any kind as a movie.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BoundBoxCalculator.h"
#include "Brimcast.h"
#include "CharacterPreview.h"
#include "CorpusWalk.h"
#include "DisplayListCount.h"
#include "ExportTreeFixture.h"
#include "FontPreview.h"
#include "ResourceExtractor.h"
#include "SWFMovieData.h"
#include "SWFTags.h"
#include "SwfBits.h"
#include "SwfFixture.h"
#include "TempFolder.h"
#include "media/sound/Wav.h"

using fx::Bytes;
using fx::operator+;
using fx::Put16;
using fx::Put32;

namespace {

using apptest::BitWriter;

// The 16-bit id that opens the body of each definition tag below.
Bytes Id(int id)
{
    Bytes b;
    Put16(b, static_cast<uint32_t>(id));
    return b;
}

// Strings in the format end with a zero byte, so an empty string still takes one byte.
Bytes Text(const std::string& s)
{
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

// A line from (-200, -100) to (1800, 900) without styles.
Bytes ShapeTag(int id)
{
    BitWriter bits;
    bits.Rect(-200, 1800, -100, 900).Align();
    bits.Put(0, 8).Put(0, 8).Put(0, 4).Put(0, 4);                            // no styles
    // A style change record: type bit 0, then five flags with just the move bit set, then the
    // width of the coordinates (16 bits) and the two coordinates.
    bits.Put(0, 1).Put(1, 5).Put(16, 5).Put(-200, 16).Put(-100, 16);         // move to
    // A straight edge record. The width field holds the bit count less two, so 14 means 16 bits.
    // The values are distances, not end points: -200 + 2000 = 1800 and -100 + 1000 = 900, which
    // matches the bounds above.
    bits.Put(1, 1).Put(1, 1).Put(14, 4).Put(1, 1).Put(2000, 16).Put(1000, 16);  // line
    bits.Put(0, 6);                                                        // end
    return fx::Tag(2, Id(id) + bits.Done());
}

// The flag byte says that a character id follows and nothing else, so the character is placed at
// depth 1 with no matrix, name or clip actions.
Bytes PlaceTag(int character)
{
    Bytes body = {0x02};
    Put16(body, 1);
    Put16(body, static_cast<uint32_t>(character));
    return fx::Tag(26, body);
}

// A sprite has its own frame count and its own tag list, which needs its own end tag inside the
// body. The placed character must be defined earlier in the movie.
Bytes SpriteTag(int id, int placed)
{
    Bytes body = Id(id);
    Put16(body, 1);
    return fx::Tag(39, body + PlaceTag(placed) + fx::ShowFrame() + fx::End());
}

Bytes ButtonTag(int id, int shown)
{
    // After the id come the menu flag, a 16-bit action offset of 0 for no actions, and the state
    // flags of the one button record: 0x0F shows the character in all four states.
    Bytes body = Id(id) + Bytes{0x00, 0x00, 0x00, 0x0F};
    Put16(body, static_cast<uint32_t>(shown));
    Put16(body, 1);
    return fx::Tag(34, body + Bytes{0x00, 0x00, 0x00});   // identity matrix, no colour change, end
}

Bytes EditTextTag(int id)
{
    BitWriter bits;
    bits.Rect(0, 2000, 0, 400);
    // The first flag byte announces initial text, so two strings follow: the variable name "v" and
    // then the text "hi".
    return fx::Tag(37, Id(id) + bits.Done() + Bytes{0x80, 0x00} + Text("v") + Text("hi"));
}

// Two seconds of silence: 44100 16-bit mono samples at 22 kHz, little-endian PCM.
Bytes SoundTag(int id)
{
    Bytes body = Id(id) + Bytes{0x3A};
    Put32(body, 44100);
    // Two bytes a sample, so 88200 zero bytes. The sample count above and this size must change
    // together.
    body.resize(body.size() + 44100 * 2, 0);
    return fx::Tag(14, body);
}

Bytes PictureTag(int id, int width, int height)
{
    Bytes pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0x80);
    // The size is passed in as the room available and comes back as the bytes used, so the buffer
    // is cut to it before it goes into the tag.
    uLongf size = compressBound(static_cast<uLong>(pixels.size()));
    Bytes packed(size);
    compress(packed.data(), &size, pixels.data(), static_cast<uLong>(pixels.size()));
    packed.resize(size);
    // Format 5 is 32 bits a pixel, which is why the buffer above has four bytes for each.
    Bytes body = Id(id) + Bytes{5};
    Put16(body, static_cast<uint32_t>(width));
    Put16(body, static_cast<uint32_t>(height));
    return fx::Tag(20, body + packed, true);
}

Bytes VideoTags(int id)
{
    Bytes stream = Id(id);
    // Two frames announced, matching the two frame tags below, then the size in pixels. In twips
    // that is 320 * 20 = 6400 by 240 * 20 = 4800.
    Put16(stream, 2);
    Put16(stream, 320);
    Put16(stream, 240);
    Bytes tags = fx::Tag(60, stream + Bytes{0x00, 0x02});
    for (int n = 0; n < 2; ++n) {
        Bytes frame = Id(id);
        // Frame numbers count from 0, and each frame tag names its stream by the id it starts
        // with.
        Put16(frame, static_cast<uint32_t>(n));
        tags = tags + fx::Tag(61, frame + Bytes{0x00, 0x00, 0x84, 0x00, 0x11, 0x22});
    }
    return tags;
}

// Start bounds 0..1000 x 0..500, end bounds -300..600 x 0..800, no styles or edges.
Bytes MorphTag(int id)
{
    // Each rectangle gets its own writer because the format starts every rectangle on a byte
    // boundary.
    BitWriter bounds;
    bounds.Rect(0, 1000, 0, 500);
    BitWriter endBounds;
    endBounds.Rect(-300, 600, 0, 800);
    Bytes body = Id(id) + bounds.Done() + endBounds.Done();
    // Distance from the end of this field to the end shape: two empty style counts and the two
    // bytes of the start shape make 4. The last two bytes of the body are the end shape.
    Put32(body, 4);
    return fx::Tag(46, body + Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
}

// The glyphs of "A" and "B" (empty outlines), byte codes, no layout.
Bytes FontTag(int id)
{
    Bytes body = Id(id) + Bytes{0x00, 0x00, 5, 'A', 'r', 'i', 'a', 'l'};
    // Two glyphs, then a table of 16-bit offsets counted from the table's own start. Its three
    // entries take 6 bytes, so the outlines of two bytes each begin at 6 and 8, and the character
    // codes at 10.
    Put16(body, 2);
    Put16(body, 6);
    Put16(body, 8);
    Put16(body, 10);
    return fx::Tag(48, body + Bytes{0x10, 0x00, 0x10, 0x00, 'A', 'B'});
}

// Each value is both the character's id in the movie and its position in the symbol list counted
// from 1. The tests use it as either, so a new kind must be defined in the same place in the
// movie, and the count must follow the last one.
enum Character : int {
    kShape = 1, kSprite, kButton, kText, kSound, kPicture, kTallPicture, kVideo, kMorph, kFont, kCount = kFont
};

// Exports the sound under a name, as library sounds are.
Bytes ExportTag(int id, const std::string& name)
{
    Bytes body;
    Put16(body, 1);
    return fx::Tag(56, body + Id(id) + Text(name));
}

Bytes EveryKindMovie()
{
    // The shape comes first because the sprite and the button place it, and the export tag follows
    // the sound it names.
    const Bytes tags = ShapeTag(kShape) + SpriteTag(kSprite, kShape) + ButtonTag(kButton, kShape) +
                       EditTextTag(kText) + SoundTag(kSound) + ExportTag(kSound, "loop") +
                       PictureTag(kPicture, 200, 100) +
                       PictureTag(kTallPicture, 200, 180) + VideoTags(kVideo) + MorphTag(kMorph) + FontTag(kFont) +
                       fx::ShowFrame() + fx::End();
    // Compressed and version 8. The previews are expected to keep the compression but to carry
    // version 7, so the two versions must stay different for that check to mean anything.
    return fx::Movie('C', 8, tags);
}

// Points the temporary folder at folder for its lifetime, then puts the old one back.
class TemporaryFolderScope {
public:
    explicit TemporaryFolderScope(const std::string& folder)
    {
        // Copied into a string at once, because the pointer from getenv may no longer be valid
        // after setenv.
        if (const char* old = std::getenv("TMPDIR"))
            m_old = old;
        // Kept apart from the text because a variable that is set but empty must be put back as
        // empty, not removed. It has to be read before the next line sets the variable.
        m_hadOld = std::getenv("TMPDIR") != nullptr;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderScope()
    {
        if (m_hadOld)
            setenv("TMPDIR", m_old.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // A copy would put the old value back at the end of its own life, while the first object still
    // counts on the new one.
    TemporaryFolderScope(const TemporaryFolderScope&) = delete;
    TemporaryFolderScope& operator=(const TemporaryFolderScope&) = delete;

private:
    std::string m_old;
    bool m_hadOld = false;
};

struct MovieDeleter {
    void operator()(SWFMovieData::CMovie* movie) const { DeleteMovie(movie); }
};
using MoviePtr = std::unique_ptr<SWFMovieData::CMovie, MovieDeleter>;

// Gives null unless the parser reports 1, so callers need just one check.
MoviePtr ParseFile(const std::string& path)
{
    SWFMovieData::CMovie* movie = nullptr;
    const int result = ParseSWF(&movie, path.c_str(), nullptr, 1);
    // Takes ownership before the result is looked at, so a movie handed out by a failed parse is
    // released too.
    MoviePtr owner(movie);
    if (result != 1)
        owner.reset();
    return owner;
}

// Every test gets its own freshly parsed source, so one test may add symbols to it without
// changing what the next one sees.
class CharacterPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_file = std::make_unique<fx::TempFile>(EveryKindMovie());
        m_source = ParseFile(m_file->path());
        ASSERT_NE(m_source, nullptr);
        // The tests index the symbol list by the enum without a check of their own, so a short
        // list must stop them here.
        ASSERT_GE(m_source->property->symbols.size(), static_cast<size_t>(kCount));
    }

    // Takes a position counted from 1, with no range check: index 1 reads element 0. The movie
    // keeps ownership.
    SWFMovieData::CSymbol* At(int index) const { return m_source->property->symbols[static_cast<size_t>(index) - 1]; }

    std::unique_ptr<fx::TempFile> m_file;
    MoviePtr m_source;
    apptest::TempFolder m_folder;
};

// The only element of the preview's first key frame.
const SWFMovieData::ElementRecord* PlacedElement(const SWFMovieData::CMovie& preview)
{
    if (preview.scenes.empty() || preview.scenes[0]->layers.empty())
        return nullptr;
    // Goes through the layers in order and takes the first element of the first key frame that has
    // one. Null means that nothing is placed, which is what the sound's preview must give.
    for (const SWFMovieData::LayerRecord* layer : preview.scenes[0]->layers)
        for (const SWFMovieData::KeyFrameRecord* key : layer->keyframes)
            if (!key->elements.empty())
                return key->elements[0];
    return nullptr;
}

}  // namespace

TEST_F(CharacterPreviewTest, EachKindParsesBackPlacedAtTheOriginOnAStageOfItsBounds)
{
    auto* font = dynamic_cast<SWFMovieData::FontRecord*>(At(kFont));
    ASSERT_NE(font, nullptr);
    // The expected size comes from the same field the preview is built from, since it depends on
    // the font's text layout. The bounds are copied out before the temporary field goes away.
    const SWFRect fontBounds = BuildFontPreviewField(*font)->bounds;
    ASSERT_GT(fontBounds.xMax, 0);
    const float videoRate = GetVideoFrameRate(*dynamic_cast<SWFMovieData::CVideo*>(At(kVideo)));
    // Sprites and buttons are measured from what they draw (a hairline shifts the extremes).
    CBoundBoxCalculator measure(m_source.get(), At(kSprite));
    const SWFRect drawn = measure.GetBounds(1);
    // Moving the character by minus its smallest coordinate puts its left edge on 0; the next line
    // does the same for the top.
    const float drawnX = -static_cast<float>(drawn.xMin);
    const float drawnY = -static_cast<float>(drawn.yMin);
    ASSERT_EQ(drawn.xMax - drawn.xMin, 2000);

    struct Case {
        int index;
        int width, height;   // stage in twips
        int placedKind;      // -1: nothing placed
        const char* name;
        float x, y;          // where the character's origin lands
        int frames;
        size_t definitions;  // the character and what it uses, nothing else of the source
    };
    // The shape's bounds start at (-200, -100), so its origin lands at (200, 100). A picture is
    // shown through a shape filled with it, hence kind 0, two definitions and 200 * 20 = 4000
    // twips of width. The morph shape needs room for both ends: x from -300 to 1000 is 1300, y
    // from 0 to 800 is 800, and the origin moves right by 300. The sprite and the button bring the
    // shape they place as their second definition.
    const Case cases[] = {
        {kShape, 2000, 1000, 0, "", 200, 100, 1, 1},
        {kSprite, 2000, 1000, 1, "preview_mc", drawnX, drawnY, 1, 2},
        {kButton, 2000, 1000, 2, "", drawnX, drawnY, 1, 2},
        {kText, 2000, 400, 3, "", 0, 0, 1, 1},
        {kSound, 8000, 6000, -1, "", 0, 0, 24, 1},
        {kPicture, 4000, 2000, 0, "", 0, 0, 1, 2},
        {kTallPicture, 4000, 3600, 0, "", 0, 0, 1, 2},
        {kVideo, 6400, 4800, 6, "", 0, 0, 2, 1},
        {kMorph, 1300, 800, 7, "", 300, 0, 2, 1},
        {kFont, fontBounds.xMax, fontBounds.yMax, 3, "", 0, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("character " + std::to_string(c.index));
        CShowMovieContext record;
        // With a path given, the preview goes exactly there; the width and height in the record
        // are filled in by the build.
        record.path = m_folder / (std::to_string(c.index) + ".swf");
        ASSERT_TRUE(BuildCharacterPreview(c.index, m_source.get(), nullptr, record));
        EXPECT_EQ(record.width, c.width);
        EXPECT_EQ(record.height, c.height);
        const apptest::Bytes bytes = apptest::ReadFile(record.path);
        // Stops the case before the header bytes are read by index below.
        ASSERT_GT(bytes.size(), 8u);
        EXPECT_EQ(bytes[0], 'C');   // compressed as the source is
        EXPECT_EQ(bytes[3], 7);
        MoviePtr preview = ParseFile(record.path);
        ASSERT_NE(preview, nullptr);
        // Null entries are left out of the count, so gaps in the list cannot hide a missing or an
        // extra definition.
        EXPECT_EQ(std::count_if(preview->property->symbols.begin(), preview->property->symbols.end(),
                                [](const SWFMovieData::CSymbol* symbol) { return symbol != nullptr; }),
                  static_cast<long>(c.definitions));
        EXPECT_EQ(preview->property->width, c.width);
        EXPECT_EQ(preview->property->height, c.height);
        EXPECT_EQ(preview->property->frameCount, c.frames);
        const SWFMovieData::ElementRecord* element = PlacedElement(*preview);
        // A sound has nothing to place, so the preview is checked by the presence of a sound
        // symbol (type 4) instead, and the placement checks are skipped.
        if (c.placedKind < 0) {
            EXPECT_EQ(element, nullptr);
            bool hasSound = false;
            for (const SWFMovieData::CSymbol* symbol : preview->property->symbols)
                hasSound = hasSound || (symbol != nullptr && symbol->GetType() == 4);
            EXPECT_TRUE(hasSound);
            continue;
        }
        ASSERT_NE(element, nullptr);
        // Looks the character up in the preview's own list, because ids there need not be the ones
        // of the source.
        const SWFMovieData::CSymbol* placed = preview->property->FindSymbol(element->characterId);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->GetType(), c.placedKind);
        EXPECT_EQ(element->instanceName, c.name);
        // An element without a matrix stands at the origin, so null counts as a shift of 0.
        const float x = element->matrix != nullptr ? element->matrix->translateX : 0.0f;
        const float y = element->matrix != nullptr ? element->matrix->translateY : 0.0f;
        EXPECT_FLOAT_EQ(x, c.x);
        EXPECT_FLOAT_EQ(y, c.y);
        if (c.index == kVideo) {
            EXPECT_FLOAT_EQ(preview->property->frameRate, videoRate);
        }
        // Follows the shape's single fill to its bitmap. The definition count alone would not show
        // that the two are linked.
        if (c.index == kPicture || c.index == kTallPicture) {
            const auto* shape = dynamic_cast<const SWFMovieData::CShape*>(placed);
            ASSERT_NE(shape, nullptr);
            ASSERT_EQ(shape->fillStyles.size(), 1u);
            const SWFMovieData::CSymbol* bitmap = preview->property->FindSymbol(shape->fillStyles[0].bitmapId);
            ASSERT_NE(bitmap, nullptr);
            EXPECT_EQ(bitmap->GetType(), 5);
        }
    }
}

TEST_F(CharacterPreviewTest, PictureOutlinesDrawLongSidesAsTwoHalves)
{
    struct Case {
        int index;
        std::vector<std::pair<int, int>> points;
    };
    // The sides of 4000 get a middle point at 2000 and those of 3600 one at 1800, while the sides
    // of 2000 stay whole. Each outline ends where it began.
    const Case cases[] = {
        {kPicture, {{0, 0}, {2000, 0}, {4000, 0}, {4000, 2000}, {2000, 2000}, {0, 2000}, {0, 0}}},
        {kTallPicture,
         {{0, 0}, {2000, 0}, {4000, 0}, {4000, 1800}, {4000, 3600}, {2000, 3600}, {0, 3600}, {0, 1800}, {0, 0}}},
    };
    for (const Case& c : cases) {
        CCharacterEmitter emitter;
        // Prepare has to come before Emit, and the preview is read after it. The symbols belong to
        // the preview, so the emitter must stay alive while they are checked.
        emitter.Prepare(c.index, m_folder / "picture.swf", m_source.get(), nullptr);
        ASSERT_TRUE(emitter.Emit());
        const std::vector<SWFMovieData::CSymbol*>& symbols = emitter.Preview()->property->symbols;
        // The picture's shape is expected as the last symbol, after the bitmap it is filled with.
        const auto* shape = dynamic_cast<const SWFMovieData::CShape*>(symbols.back());
        ASSERT_NE(shape, nullptr);
        std::vector<std::pair<int, int>> points;
        for (const SWFMovieData::OutlinePoint& point : shape->outline)
            points.emplace_back(point.x, point.y);
        EXPECT_EQ(points, c.points) << c.index;
        // The first point must open the contour and choose the style set; without that the edges
        // after it would have no fill.
        EXPECT_EQ(shape->outline.front().flags, kOutlineMoveTo);
        EXPECT_EQ(shape->outline.front().styleSet, 1);
        ASSERT_EQ(shape->fillStyles.size(), 1u);
        // 0x41 is the clipped bitmap fill, which does not repeat the picture beyond its edges.
        EXPECT_EQ(shape->fillStyles[0].type, 0x41);
        EXPECT_EQ(shape->fillStyles[0].bitmapId, c.index);
        // One pixel is 20 twips, so a scale of 20 spreads 200 pixels over the 4000 twips of the
        // outline.
        EXPECT_FLOAT_EQ(shape->fillStyles[0].matrix.scaleX, 20.0f);
        EXPECT_FLOAT_EQ(shape->fillStyles[0].matrix.scaleY, 20.0f);
    }
}

TEST_F(CharacterPreviewTest, CharactersWithoutTheirPartsGiveFalseAndLeaveNoFile)
{
    // A reference to the source's own list: what is added here is what the preview builder sees.
    std::vector<SWFMovieData::CSymbol*>& symbols = m_source->property->symbols;
    // Characters that lack what their preview is made of, added to the source's list.
    std::vector<std::unique_ptr<SWFMovieData::CSymbol>> broken;
    broken.push_back(std::make_unique<SWFMovieData::CShape>());         // no defining tag
    broken.push_back(std::make_unique<SWFMovieData::CPicture>());       // no pixels
    broken.push_back(std::make_unique<SWFMovieData::CVideo>());         // no stream data
    broken.push_back(std::make_unique<SWFMovieData::CMorphShape>());    // no defining tag
    broken.push_back(std::make_unique<SWFMovieData::FontRecord>());     // no font tag
    broken.push_back(std::make_unique<SWFMovieData::CSymbol>());        // plain symbol
    // Positions count from 1, so the first symbol added stands at the old size plus one.
    const int firstBroken = static_cast<int>(symbols.size()) + 1;
    // The list just borrows these pointers; ownership stays with the vector above, which is why
    // they are cut off again at the end.
    for (auto& symbol : broken)
        symbols.push_back(symbol.get());
    symbols.push_back(nullptr);
    const int emptySlot = static_cast<int>(symbols.size());

    // Below the range, below zero, a null entry, and one past the end.
    std::vector<int> indexes = {0, -3, emptySlot, emptySlot + 1};
    for (int i = 0; i < static_cast<int>(broken.size()); ++i)
        indexes.push_back(firstBroken + i);
    const std::string tempFolder = m_folder / "tmp";
    ASSERT_EQ(mkdir(tempFolder.c_str(), 0700), 0);
    // Held in an optional so that the old setting can be put back before the end of the test,
    // ahead of the check on the folder.
    std::optional<TemporaryFolderScope> temporaryFolder(std::in_place, tempFolder);
    for (int index : indexes) {
        // Each index is tried twice: with a path given, where no file may be left, and with an
        // empty path, where the record must not keep the name of a temporary file.
        CShowMovieContext given;
        given.path = m_folder / "given.swf";
        EXPECT_FALSE(BuildCharacterPreview(index, m_source.get(), nullptr, given)) << index;
        EXPECT_NE(access(given.path.c_str(), F_OK), 0) << index;
        CShowMovieContext temporary;
        EXPECT_FALSE(BuildCharacterPreview(index, m_source.get(), nullptr, temporary)) << index;
        EXPECT_EQ(temporary.path, "") << index;
    }
    // A file that cannot be created.
    CShowMovieContext unwritable;
    // The shape itself is good, but the folders in the path do not exist, so the failure comes
    // from opening the file.
    unwritable.path = m_folder / "missing/folder/shape.swf";
    EXPECT_FALSE(BuildCharacterPreview(kShape, m_source.get(), nullptr, unwritable));
    EXPECT_FALSE(BuildCharacterPreview(kShape, nullptr, nullptr, unwritable));
    temporaryFolder.reset();
    // The temporary folder was empty at the start, so a file left by a failed build would show up
    // here.
    EXPECT_TRUE(apptest::ListFolderTree(tempFolder).empty());
    // Back to the original size, so that the movie does not release symbols which the vector above
    // also owns.
    symbols.resize(static_cast<size_t>(firstBroken) - 1);
}

TEST_F(CharacterPreviewTest, TheSourceKeepsItsIdsAndVideoStateAndStillWrites)
{
    auto* video = dynamic_cast<SWFMovieData::CVideo*>(At(kVideo));
    ASSERT_NE(video, nullptr);
    // Ids are noted by position, with -1 for an empty entry, so a moved or dropped symbol shows as
    // well as a changed id.
    std::vector<int> ids;
    for (const SWFMovieData::CSymbol* symbol : m_source->property->symbols)
        ids.push_back(symbol != nullptr ? symbol->characterId : -1);
    // Written before the first preview as the baseline for the comparison of bytes at the end.
    const std::string before = m_folder / "before.swf";
    ASSERT_EQ(BuildSWF(m_source.get(), before.c_str(), nullptr, 1), 1);
    // Read after the first write, so a difference later on can come just from the previews.
    const uint16_t frames = video->frameCount;
    const uint16_t stream = video->streamId;

    // One source serves all the kinds in turn, so anything a preview leaves changed in it also
    // reaches the ones after it.
    for (int index = 1; index <= kCount; ++index) {
        CShowMovieContext record;
        record.path = m_folder / "preview.swf";
        EXPECT_TRUE(BuildCharacterPreview(index, m_source.get(), nullptr, record)) << index;
    }
    std::vector<int> idsAfter;
    for (const SWFMovieData::CSymbol* symbol : m_source->property->symbols)
        idsAfter.push_back(symbol != nullptr ? symbol->characterId : -1);
    EXPECT_EQ(idsAfter, ids);
    EXPECT_EQ(video->frameCount, frames);
    EXPECT_EQ(video->streamId, stream);
    const std::string after = m_folder / "after.swf";
    ASSERT_EQ(BuildSWF(m_source.get(), after.c_str(), nullptr, 1), 1);
    // Compares whole files, which also catches changes in the source that the ids and the two
    // video fields do not show.
    EXPECT_EQ(apptest::ReadFile(after), apptest::ReadFile(before));
}

TEST_F(CharacterPreviewTest, SoundsGoToNumberedTemporaryAudioFiles)
{
    const std::string tempFolder = m_folder / "tmp";
    ASSERT_EQ(mkdir(tempFolder.c_str(), 0700), 0);
    std::optional<TemporaryFolderScope> temporaryFolder(std::in_place, tempFolder);
    auto* sound = dynamic_cast<SWFMovieData::CSound*>(At(kSound));
    ASSERT_NE(sound, nullptr);
    const std::string first = WriteSoundPreviewFile(sound);
    // The first file is still there, so the same sound must get the next number and not overwrite
    // it.
    const std::string second = WriteSoundPreviewFile(sound);
    // Has the format but no data. Its name starts again at 0, since the files written before it
    // have another ending.
    SWFMovieData::CSound emptyMp3;
    emptyMp3.format = 2;
    const std::string third = WriteSoundPreviewFile(&emptyMp3);
    temporaryFolder.reset();
    EXPECT_EQ(first, tempFolder + "/~dec0.wav");
    EXPECT_EQ(second, tempFolder + "/~dec1.wav");
    const apptest::Bytes wav = apptest::ReadFile(first);
    const auto parsed = rwsound::ParseWav(wav.data(), wav.size());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->format.sampleRate, 22050u);
    // 44100 samples of two bytes each, the size that the sound tag was built with.
    EXPECT_EQ(parsed->dataSize, 44100u * 2);
    // A sound that cannot be written still names its file.
    EXPECT_EQ(third, tempFolder + "/~dec0.mp3");
    EXPECT_EQ(WriteSoundPreviewFile(nullptr), "");
}

TEST_F(CharacterPreviewTest, PreviewsAndSoundsGoToTheFolderGivenInsteadOfTheTemporaryOne)
{
    const std::string own = m_folder / "own";
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    CShowMovieContext record;
    // The record's path is empty, so the builder picks the name itself, in the folder passed last
    // and not in the temporary one.
    EXPECT_TRUE(BuildCharacterPreview(kShape, m_source.get(), nullptr, record, own.c_str()));
    EXPECT_EQ(record.path, own + "/~dec0.swf");
    EXPECT_EQ(WriteSoundPreviewFile(dynamic_cast<SWFMovieData::CSound*>(At(kSound)), own.c_str()), own + "/~dec0.wav");
}

TEST_F(CharacterPreviewTest, ExtractorWritesSoundsInTheirFormatAndAnyKindAsAMovie)
{
    CExportFormats native;
    // The path is given without an ending; the extractor adds the one that fits the format, here
    // ".wav".
    EXPECT_TRUE(CSWFResExtractor(m_source.get(), kSound, native).Extract(m_folder / "sound"));
    const apptest::Bytes wav = apptest::ReadFile(m_folder / "sound.wav");
    EXPECT_TRUE(rwsound::ParseWav(wav.data(), wav.size()).has_value());
    SWFMovieData::CSound noData;
    // This sound is not in the movie, so it is passed in directly. Without data the call must fail
    // and leave no file behind.
    EXPECT_FALSE(CSWFResExtractor(m_source.get(), kSound, native).ExtractSound(m_folder / "nothing", noData));
    EXPECT_NE(access((m_folder / "nothing.wav").c_str(), F_OK), 0);

    CExportFormats movies;
    // One format for all four settings, so that each of the ten kinds goes out as a movie,
    // including those with no setting of their own.
    movies.image = movies.text = movies.sound = movies.video = ExportFormat::kCharacterMovie;
    for (int index = 1; index <= kCount; ++index) {
        const std::string path = m_folder / ("movie" + std::to_string(index));
        EXPECT_TRUE(CSWFResExtractor(m_source.get(), index, movies).Extract(path)) << index;
        // Parsing the result back shows that a readable movie was written, not just that the call
        // returned true.
        MoviePtr written = ParseFile(path + ".swf");
        EXPECT_NE(written, nullptr) << index;
    }
}

// A clip whose body carries its video's frames is copied with them: its own movie holds
// each of those frames once, never a second copy beside the clip.
TEST(CharacterPreviewOfCorpus, VideoFramesAClipCarriesAreWrittenOnce)
{
    const std::string corpus = rwtest::CorpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "corpus not present";
    const std::string path = corpus + "/authored-samples/video/video.swf";
    MoviePtr source = ParseFile(path);
    ASSERT_NE(source, nullptr);
    const int sourceFrames = displaylist::OfFile(path).videoFrames;
    // With no frames in the source, the comparison in the loop would hold for clips that lost
    // theirs.
    ASSERT_GT(sourceFrames, 0);
    apptest::TempFolder folder;
    int clips = 0;
    for (size_t i = 0; i < source->property->symbols.size(); ++i) {
        const SWFMovieData::CSymbol* symbol = source->property->symbols[i];
        // Type 1 is a sprite; the other kinds and the empty entries are passed over.
        if (symbol == nullptr || symbol->GetType() != 1)
            continue;
        ++clips;
        CShowMovieContext record;
        record.path = folder / ("clip" + std::to_string(i + 1) + ".swf");
        // The loop counts from 0 but the builder takes positions from 1.
        ASSERT_TRUE(BuildCharacterPreview(static_cast<int>(i) + 1, source.get(), nullptr, record));
        // Equality catches both faults: a count of 0 would mean lost frames, and twice the
        // source's count a second copy.
        EXPECT_EQ(displaylist::OfFile(record.path).videoFrames, sourceFrames) << record.path;
    }
    // Without a clip in the list the loop would check nothing and the test would still pass.
    EXPECT_GT(clips, 0);
}
