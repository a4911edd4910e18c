// The definition handlers over small tag streams: symbols filed under their character
// ids, pictures decoded into their symbols with the JPEG tables read before them, and
// sprite bodies parsed into timelines of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PictureFixtures.h"
#include "tagstream_fixture.h"

using namespace SWFMovieData;
using namespace tagstream;

namespace {

// The body with its first two bytes set to the character id.
Bytes WithCharacterId(Bytes body, uint16_t id)
{
    // The id is stored low byte first, so 0x0102 becomes 02 01. The body must already have two
    // bytes to overwrite; it is passed by value, so the caller's copy keeps its id.
    body[0] = static_cast<uint8_t>(id);
    body[1] = static_cast<uint8_t>(id >> 8);
    return body;
}

// A 2 x 2 DefineBitsLossless body (24-bit colour) of the given id.
Bytes SmallLossless(uint16_t id)
{
    // Each pixel takes four bytes, an unused one and then red, green and blue. The 2 x 2 pixels
    // are red, green, blue and a dark grey, 16 bytes in all.
    const Bytes pixels = {0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 9, 9, 9};
    return WithCharacterId(picfix::LosslessBody(5, 2, 2, 0, pixels), id);
}

// The frame count is written as given and not counted from the tags, and the tags must bring their
// own End.
Bytes SpriteBody(uint16_t id, const Bytes& tags, uint16_t frames = 1)
{
    Bytes body;
    Put16(body, id);
    Put16(body, frames);
    body.insert(body.end(), tags.begin(), tags.end());
    return body;
}

// Null means either that no symbol has the id or that the symbol is not a picture.
CPicture* PictureAt(const Parsed& p, int id)
{
    return dynamic_cast<CPicture*>(p.movie->property->FindSymbol(id));
}

// Null as well when the id belongs to something other than a clip.
CMovieClip* ClipAt(const Parsed& p, int id)
{
    return dynamic_cast<CMovieClip*>(p.movie->property->FindSymbol(id));
}

}  // namespace

TEST(DefinitionRegistry, SymbolsStandAtTheirIdsAndLaterDefinitionsReplaceEarlierOnes)
{
    Stream s;
    // This row is 3 pixels wide, against 2 for SmallLossless, so the bitmap width tells the two
    // definitions of id 5 apart.
    const Bytes row = {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9};
    s.Tag(kTagDefineBitsLossless, SmallLossless(5))
        .Tag(kTagDefineBitsLossless, WithCharacterId(picfix::LosslessBody(5, 3, 1, 0, row), 5))
        .Tag(kTagDefineBitsLossless, SmallLossless(0))
        .ShowFrame()
        .End();
    Parsed p(s.bytes(), 1, 8, {new CSymbol(), new CSymbol()});

    const std::vector<CSymbol*>& symbols = p.movie->property->symbols;
    // Symbol n stands at position n - 1, so id 5 is found at index 4 and unused positions hold
    // null. Id 0 has no such place; it takes the last entry of a list grown to kIdZeroPosition.
    ASSERT_EQ(static_cast<size_t>(SWFMovieData::kIdZeroPosition), symbols.size());
    EXPECT_EQ(nullptr, symbols[2]);
    EXPECT_EQ(nullptr, symbols[3]);
    ASSERT_NE(nullptr, symbols[4]);
    EXPECT_EQ(5, symbols[4]->characterId);
    // The later of the two definitions of id 5 (3 x 1 pixels) stands; id 0 stands past
    // every 16-bit id.
    auto* picture = dynamic_cast<CPicture*>(symbols[4]);
    ASSERT_NE(nullptr, picture);
    ASSERT_NE(nullptr, picture->bitmap);
    EXPECT_EQ(3, picture->bitmap->width);
    ASSERT_NE(nullptr, PictureAt(p, 0));
    EXPECT_EQ(0, PictureAt(p, 0)->characterId);
    EXPECT_EQ(symbols.back(), PictureAt(p, 0));
    // The ids are noted per definition in stream order, so the replaced picture is listed too.
    EXPECT_EQ((std::vector<int>{5, 5, 0}), p.ids);
    EXPECT_EQ(1, p.supported);
}

TEST(PictureHandlers, EachBitmapTagBecomesItsDecodedPicture)
{
    const picfix::PictureRaster gradient = picfix::Gradient(16, 8);
    const Bytes jpeg = picfix::JpegOf(gradient);
    // One alpha byte per pixel, all opaque. The JPEG3 row still expects hasAlpha 1, so the flag
    // does not depend on a pixel being transparent.
    const Bytes opaqueAlpha(16 * 8, 0xFF);
    // Alpha comes first in each pixel: 80 40 00 00 is a half-opaque red, and the last pixel is
    // fully transparent. No colour byte exceeds its alpha, as premultiplied colours require.
    const Bytes argb = {0x80, 0x40, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0};
    struct Case {
        const char* name;
        int code;
        Bytes body;
        int width;
        int height;
        int sourceKind;
        int hasAlpha;
    };
    const Case cases[] = {
        {"Lossless", kTagDefineBitsLossless, SmallLossless(1), 2, 2, 2, 0},
        {"Lossless2", kTagDefineBitsLossless2, picfix::LosslessBody(5, 2, 2, 0, argb), 2, 2, 2, 1},
        {"JPEG2", kTagDefineBitsJPEG2, picfix::WithId(jpeg), 16, 8, 1, 0},
        {"JPEG3", kTagDefineBitsJPEG3, picfix::Jpeg3Body(jpeg, picfix::Zlib(opaqueAlpha)), 16, 8, 1, 1},
    };
    for (const Case& c : cases) {
        Stream s;
        // The bodies come with different ids, so all are set to 3 and one lookup serves every row.
        s.Tag(c.code, WithCharacterId(c.body, 3)).ShowFrame().End();
        Parsed p(s.bytes());
        CPicture* picture = PictureAt(p, 3);
        ASSERT_NE(nullptr, picture) << c.name;
        EXPECT_EQ(5, picture->GetType()) << c.name;
        EXPECT_EQ(100, picture->quality) << c.name;
        EXPECT_EQ(c.sourceKind, picture->sourceKind) << c.name;
        EXPECT_EQ(c.hasAlpha, picture->hasAlpha) << c.name;
        ASSERT_NE(nullptr, picture->bitmap) << c.name;
        EXPECT_EQ(c.width, picture->bitmap->width) << c.name;
        EXPECT_EQ(c.height, picture->bitmap->height) << c.name;
        EXPECT_EQ(size_t(c.width) * size_t(c.height), picture->bitmap->pixels.size()) << c.name;
        ASSERT_NE(nullptr, picture->definingTag) << c.name;
        // The picture has to keep the tag it came from, with the code that was put in the stream.
        EXPECT_EQ(c.code, picture->definingTag->GetCode()) << c.name;
        EXPECT_EQ(1, p.supported) << c.name;
    }
}

TEST(PictureHandlers, BodiesThatDoNotDecodeStillRegisterAPictureWithoutBitmap)
{
    Stream s;
    // Each body breaks in its own way. Id 4 is a JPEG that ends after three bytes. Id 6 claims
    // 65535 x 65535 pixels but has a single byte of compressed data. Id 7 gives 0x7FFFFFFF as the
    // length of its JPEG data, with nothing behind it. The final DefineBits has no body at all.
    s.Tag(kTagDefineBitsJPEG2, {4, 0, 0xFF, 0xD8, 0xFF})
        .Tag(kTagDefineBitsLossless, {6, 0, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0x78})
        .Tag(kTagDefineBitsJPEG3, {7, 0, 0xFF, 0xFF, 0xFF, 0x7F})
        .Tag(kTagDefineBits)
        .End();
    Parsed p(s.bytes());
    for (int id : {4, 6, 7}) {
        CPicture* picture = PictureAt(p, id);
        ASSERT_NE(nullptr, picture) << id;
        EXPECT_EQ(nullptr, picture->bitmap) << id;
    }
    // An empty body has no id: nothing registered.
    EXPECT_EQ((std::vector<int>{4, 6, 7}), p.ids);
}

TEST(PictureHandlers, DefineBitsIsReadWithTheLastTablesBeforeIt)
{
    const picfix::PictureRaster gradient = picfix::Gradient(16, 16);
    Bytes tables;
    Bytes image;
    // Split this way, the image part cannot be decoded unless the matching tables have been read
    // from their own tag.
    picfix::SplitJpegTables(picfix::JpegOf(gradient), tables, image);
    // A start marker followed directly by an end marker: a JPEG stream that holds no tables.
    const Bytes wrongTables = {0xFF, 0xD8, 0xFF, 0xD9};

    // Tables read inside a sprite count for the tags after them wherever they stand.
    Stream tablesInside;
    tablesInside.Tag(kTagJPEGTables, tables).ShowFrame().End();
    Stream pictureInside;
    pictureInside.Tag(kTagDefineBits, WithCharacterId(picfix::WithId(image), 4)).ShowFrame().End();
    Stream s;
    // The order of the tags is the test. Picture 1 comes before any tables, and picture 6 after
    // the wrong ones have replaced the right ones. Sprite 5 then brings the right tables back, for
    // picture 2 on the root timeline and for picture 4 inside sprite 3.
    s.Tag(kTagDefineBits, WithCharacterId(picfix::WithId(image), 1))
        .Tag(kTagJPEGTables, tables)
        .Tag(kTagJPEGTables, wrongTables)
        .Tag(kTagDefineBits, WithCharacterId(picfix::WithId(image), 6))
        .Tag(kTagDefineSprite, SpriteBody(5, tablesInside.bytes()))
        .Tag(kTagDefineBits, WithCharacterId(picfix::WithId(image), 2))
        .Tag(kTagDefineSprite, SpriteBody(3, pictureInside.bytes()))
        .ShowFrame()
        .End();
    Parsed p(s.bytes());

    for (int id : {1, 6}) {
        ASSERT_NE(nullptr, PictureAt(p, id)) << id;
        EXPECT_EQ(nullptr, PictureAt(p, id)->bitmap) << id << ": no tables, or the wrong ones read last";
    }
    for (int id : {2, 4}) {
        ASSERT_NE(nullptr, PictureAt(p, id)) << id;
        ASSERT_NE(nullptr, PictureAt(p, id)->bitmap) << id;
        EXPECT_EQ(16, PictureAt(p, id)->bitmap->width) << id;
        EXPECT_EQ(16, PictureAt(p, id)->bitmap->height) << id;
        EXPECT_EQ(1, PictureAt(p, id)->sourceKind) << id;
    }
    ASSERT_NE(nullptr, p.movie->jpegTables);
    // The length is that of the full tables, not the 4 bytes of the wrong ones, because those in
    // sprite 5 were read last.
    EXPECT_EQ(static_cast<int>(tables.size()), p.movie->jpegTables->GetLength()) << "the later tables are kept";
}

TEST(SpriteHandler, SpriteBodyBecomesItsOwnTimelineRegisteredAfterItsContents)
{
    Stream inner;
    inner.Tag(kTagDefineBitsLossless, SmallLossless(2))
        .PlaceObject2(NewAt(1, 2).Name("inside"))
        .ShowFrame()
        .ShowFrame()
        .End();
    Stream s;
    s.Tag(kTagDefineSprite, SpriteBody(3, inner.bytes(), 2)).PlaceObject2(NewAt(1, 3)).ShowFrame().End();
    Parsed p(s.bytes());

    CMovieClip* clip = ClipAt(p, 3);
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(1, clip->GetType());
    EXPECT_EQ(1, clip->spriteFlag);
    EXPECT_EQ(2u, clip->frames.size());
    ASSERT_FALSE(clip->layers.empty());
    ASSERT_FALSE(clip->layers[0]->keyframes.empty());
    // The named placement of picture 2 must land on the sprite's first keyframe and not on the
    // root timeline.
    ASSERT_EQ(1u, clip->layers[0]->keyframes[0]->elements.size());
    EXPECT_EQ(2, clip->layers[0]->keyframes[0]->elements[0]->characterId);
    ASSERT_NE(nullptr, dynamic_cast<TagDefineSprite*>(clip->definingTag));
    EXPECT_EQ(2, static_cast<TagDefineSprite*>(clip->definingTag)->m_frameCount);
    EXPECT_NE(nullptr, PictureAt(p, 2));
    // Picture 2 comes first because the body of sprite 3 is read through before the sprite itself
    // is registered.
    EXPECT_EQ((std::vector<int>{2, 3}), p.ids);
    // A sprite's timeline hangs on its symbol and must not be added as another scene.
    ASSERT_EQ(1u, p.movie->scenes.size());
    EXPECT_EQ(p.root, p.movie->scenes[0]);
    // The root places sprite 3 without a name, so the only entry is "inside", and its context
    // points at the sprite's timeline.
    ASSERT_EQ(1u, p.movie->namedInstances.size());
    EXPECT_EQ(clip, p.movie->namedInstances[0]->timeline);
}

TEST(SpriteHandler, NestedSpritesDeeperThan32LevelsKeepEmptyTimelines)
{
    constexpr int kLevels = 40;
    Bytes body = (Stream().ShowFrame().End()).bytes();
    // The stream is built from the inside out: sprite 40 wraps the plain timeline, each lower id
    // wraps the one before, and sprite 1 ends up directly on the root.
    for (int id = kLevels; id >= 1; --id) {
        Stream level;
        level.Tag(kTagDefineSprite, SpriteBody(static_cast<uint16_t>(id), body)).ShowFrame().End();
        body = level.bytes();
    }
    Parsed p(body);

    // The root timeline is not a sprite: sprites 1 to 32 are read, sprite 33 stays empty
    // and what lies inside it is never reached.
    for (int id = 1; id <= kMaxSpriteNesting; ++id) {
        ASSERT_NE(nullptr, ClipAt(p, id)) << id;
        EXPECT_EQ(1u, ClipAt(p, id)->frames.size()) << id;
    }
    ASSERT_NE(nullptr, ClipAt(p, kMaxSpriteNesting + 1));
    EXPECT_TRUE(ClipAt(p, kMaxSpriteNesting + 1)->frames.empty());
    EXPECT_EQ(nullptr, p.movie->property->FindSymbol(kMaxSpriteNesting + 2));
    // Sprites are registered after their contents, so the deepest one reached, 33, is first in the
    // list and sprite 1 is last. Sprites 34 to 40 do not appear.
    ASSERT_EQ(static_cast<size_t>(kMaxSpriteNesting + 1), p.ids.size());
    EXPECT_EQ(kMaxSpriteNesting + 1, p.ids.front());
    EXPECT_EQ(1, p.ids.back());
}

TEST(SpriteHandler, ClipsOutsideTheSymbolListOutliveTheContextsPointingIntoThem)
{
    // Id 0 is a clip like any other; id 7 is replaced by a later clip. The named instances
    // and labels inside all of them stay valid as long as the movie.
    Stream inner;
    // Nothing defines character 9; the placement still has to give a named instance.
    inner.FrameLabel("here").PlaceObject2(NewAt(1, 9).Name("kept")).ShowFrame().End();
    Stream s;
    s.Tag(kTagDefineSprite, SpriteBody(0, inner.bytes()))
        .Tag(kTagDefineSprite, SpriteBody(7, inner.bytes()))
        .Tag(kTagDefineSprite, SpriteBody(7, Stream().ShowFrame().End().bytes()))
        .ShowFrame()
        .End();
    Parsed p(s.bytes());

    EXPECT_EQ((std::vector<int>{0, 7, 7}), p.ids);
    ASSERT_NE(nullptr, ClipAt(p, 0));
    ASSERT_NE(nullptr, ClipAt(p, 7));
    // Empty layers show that the later clip 7 is found, since that one places nothing.
    EXPECT_TRUE(ClipAt(p, 7)->layers.empty());
    // One instance and one label come from clip 0, the others from the first clip 7, which the
    // symbol list no longer holds.
    ASSERT_EQ(2u, p.movie->namedInstances.size());
    ASSERT_EQ(2u, p.movie->frameLabels.size());
    // These reads go through pointers into the clips. Had the replaced clip been deleted along
    // with its place in the list, they would touch freed memory.
    for (const CElementContext* c : p.movie->namedInstances) {
        ASSERT_NE(nullptr, c->timeline);
        EXPECT_EQ(1, c->timeline->spriteFlag);
        EXPECT_EQ("kept", c->element->instanceName);
    }
    for (const CFrameContext* c : p.movie->frameLabels)
        EXPECT_EQ("here", c->keyframe->label);
}
