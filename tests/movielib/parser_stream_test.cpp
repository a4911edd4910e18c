// The tag-stream reader: the walk over the tags, unknown and definition tags kept, the
// end of the data, hostile lengths, nesting, progress and cancellation.
#include <gtest/gtest.h>

#include <memory>

#include "RwPlatform.h"
#include "WorkContext.h"
#include "tagstream_fixture.h"

using namespace tagstream;
using namespace SWFMovieData;

namespace {

// These tests build tag streams byte by byte with Stream, run them through Parsed, and check the
// movie, the root clip and the result that come out. The root joins the movie's scenes when its
// End tag is read, so inScenes tells a finished timeline from one that ran out of data. The
// handler table is static state shared by the tests in the process, so a test that swaps a handler
// puts the old one back. The nesting tests install a handler that parses sprite bodies as
// timelines, and the progress tests call ParseSprite directly with a work context of their own.
TEST(SpriteParser, HandlerMapIsLoadedOnceAndShared)
{
    // The first result is ignored because another test may have loaded the map already; only the
    // second call has a known answer, 0.
    CSpriteParser::BuildHandlerMap();
    EXPECT_EQ(0, CSpriteParser::BuildHandlerMap());
    EXPECT_EQ(&CSpriteParser::OnShowFrame, CSpriteParser::FindHandler(kTagShowFrame));
    EXPECT_EQ(&CSpriteParser::OnDoABC, CSpriteParser::FindHandler(kTagDoABC));
    EXPECT_EQ(nullptr, CSpriteParser::FindHandler(3));
    EXPECT_EQ(nullptr, CSpriteParser::FindHandler(1023));
}

// A handler can be put in place and taken away for any 10-bit code; codes outside that
// range are never stored nor found.
TEST(SpriteParser, HandlersAreSetAndFoundOnlyForTenBitCodes)
{
    // 0 and 1023 are the two ends of the ten-bit range. The saved handler may be null, and setting
    // null is also how an entry is cleared, so the last step restores either state.
    for (const int code : {5, 0, 1023}) {
        const SpriteTagHandler saved = CSpriteParser::FindHandler(code);
        CSpriteParser::SetHandler(code, &CSpriteParser::OnKeepTag);
        EXPECT_EQ(&CSpriteParser::OnKeepTag, CSpriteParser::FindHandler(code)) << code;
        CSpriteParser::SetHandler(code, nullptr);
        EXPECT_EQ(nullptr, CSpriteParser::FindHandler(code)) << code;
        CSpriteParser::SetHandler(code, saved);
        EXPECT_EQ(saved, CSpriteParser::FindHandler(code)) << code;
    }
    // Masking to ten bits instead of rejecting would turn 1024 into 0 and 65535 into 1023, and the
    // lookup would then find the handler just set.
    for (const int code : {-1, 1024, 65535}) {
        CSpriteParser::SetHandler(code, &CSpriteParser::OnKeepTag);
        EXPECT_EQ(nullptr, CSpriteParser::FindHandler(code)) << code;
    }
}

TEST(SpriteParser, UnknownTagsAreKeptInFileOrderAndMarkTheMovie)
{
    Stream s;
    // The bodies of 3 and 0 bytes fit the two-byte header. A length of 63 or more needs the
    // six-byte one, so the 100-byte body gets that.
    s.Tag(3, {1, 2, 3}).Tag(77, {}).ShowFrame().Tag(1000, Bytes(100, 0xAB)).End();
    Parsed p(s.bytes());
    ASSERT_EQ(3u, p.movie->unknownTags.size());
    EXPECT_EQ(3, p.movie->unknownTags[0]->GetCode());
    EXPECT_EQ(3, p.movie->unknownTags[0]->GetLength());
    EXPECT_EQ(2, p.movie->unknownTags[0]->GetHeaderLength());
    // The body is a pointer into the raw tag, directly behind its header, not a separate buffer.
    EXPECT_EQ(p.movie->unknownTags[0]->GetRawTag() + 2, p.movie->unknownTags[0]->GetBody());
    EXPECT_EQ(77, p.movie->unknownTags[1]->GetCode());
    EXPECT_EQ(1000, p.movie->unknownTags[2]->GetCode());
    EXPECT_EQ(6, p.movie->unknownTags[2]->GetHeaderLength());
    EXPECT_STREQ("Unknown", p.movie->unknownTags[2]->GetName());
    EXPECT_EQ(0, p.supported);
    EXPECT_TRUE(p.inScenes);
}

TEST(SpriteParser, UnsupportedFlagFollowsTheTagKinds)
{
    struct Case {
        int code;
        int flag;
    };
    const Case cases[] = {{kTagDefineShape, 1},  {kTagDefineShape3, 1},      {kTagDefineShape4, 0},
                          {kTagDefineMorphShape, 0}, {kTagDefineMorphShape2, 0}, {kTagDefineFont3, 0},
                          {kTagDoABC, 0},        {kTagDefineSound, 1},       {kTagDefineText2, 1}};
    // Each code gets a stream and a movie of its own, so the flag can only come from that one tag.
    for (const Case& c : cases) {
        Stream s;
        s.Tag(c.code, {1, 0, 0, 0}).End();
        Parsed p(s.bytes());
        EXPECT_EQ(c.flag, p.supported) << c.code;
    }
}

TEST(SpriteParser, DefinitionTagsStayAsObjectsOfTheirKind)
{
    Stream s;
    // The bodies start with ids 1, 2 and 3, low byte first. The sprite's remaining bytes are a
    // frame count of 0 and an End tag, which makes an empty timeline.
    s.Tag(kTagDefineShape, {1, 0, 0}).Tag(kTagDefineBitsJPEG2, {2, 0}).Tag(kTagDefineSprite, {3, 0, 0, 0, 0, 0})
        .ShowFrame().End();
    Parsed p(s.bytes());
    EXPECT_TRUE(p.movie->unknownTags.empty());
    EXPECT_EQ(1u, p.root->frames.size());
    // They are owned by the movie; the sanitizer's leak check sees them freed.
}

TEST(SpriteParser, StreamWithoutEndStopsAtTheEndOfTheData)
{
    Stream s;
    // The second placement comes after the only ShowFrame, so the frame it opens is never closed
    // and does not count in frames.
    s.PlaceObject2(NewAt(1, 4)).ShowFrame().PlaceObject2(NewAt(2, 5));
    Parsed p(s.bytes());
    // Running out of data is not a failure: the result is 1, and only the missing scene shows that
    // no End was met.
    EXPECT_EQ(1, p.result);
    EXPECT_FALSE(p.inScenes);
    ASSERT_EQ(1u, p.root->frames.size());
    // The open frame's placement still built its layer; the layers reach into the frame the
    // placement made, as they would before an End.
    ASSERT_EQ(2u, p.root->layers.size());
    EXPECT_EQ(2, p.root->layers[0]->lastFrame);
    EXPECT_EQ(2, p.root->layers[1]->lastFrame);
}

TEST(SpriteParser, HostileLengthsEndTheStreamBeforeTheHandler)
{
    struct Case {
        const char* what;
        Bytes tail;
    };
    Bytes longPastEnd = {0x3F, 0x00, 0x10, 0x00, 0x00, 0x00, 1, 2};   // unknown code 0, long, 16 > 2
    // The header word is 0x00FF = 3 * 64 + 63, where 63 announces a 32-bit length. Read as a
    // signed int that length is -1, which would pass a plain "greater than what is left" test.
    Bytes hugeLength = {0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2};     // code 3, length 0xFFFFFFFF
    // 0x00C5 = 3 * 64 + 5: code 3 with five bytes claimed and one present.
    Bytes shortPastEnd = {0xC5, 0x00, 1};                                 // code 3, length 5 > 1
    Bytes halfHeader = {0xFF};
    Bytes halfLongHeader = {0xFF, 0x00, 0x01};
    const Case cases[] = {{"long past end", longPastEnd},
                          {"unsigned huge length", hugeLength},
                          {"short past end", shortPastEnd},
                          {"half a header", halfHeader},
                          {"half a long header", halfLongHeader}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stream s;
        // The good ShowFrame in front shows that what was read before the bad header is kept.
        s.ShowFrame().Raw(c.tail);
        Parsed p(s.bytes());
        EXPECT_EQ(1, p.result);
        // Code 3 has no handler and would be listed here if its tag had been accepted.
        EXPECT_TRUE(p.movie->unknownTags.empty());
        EXPECT_EQ(1u, p.root->frames.size());
        EXPECT_FALSE(p.inScenes);
    }
}

TEST(SpriteParser, LongHeaderWithASmallLengthIsReadAsLong)
{
    Stream s;
    // Three bytes would fit a short header, so the reader has to go by the 63 in the length field
    // and not by the size of the length.
    s.Tag(kTagSetBackgroundColor, {0x11, 0x22, 0x33}, /*forceLong=*/true).End();
    Parsed p(s.bytes());
    // Red, the first byte, lands in the low byte of the colour and blue in the high one.
    EXPECT_EQ(0x332211u, p.movie->property->background);
    EXPECT_TRUE(p.inScenes);
}

// A DefineSprite handler of the kind the definition handlers use: it parses the body as
// a nested timeline of a new clip.
TagBase* NestingSprite(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = new TagDefineSprite(*raw);
    auto* clip = new CMovieClip(tag);
    clip->spriteFlag = 1;
    clip->characterId = tag->ReadCharacterId();
    // The clip is filed before its body is parsed, so an outer sprite comes before the sprites
    // inside it.
    p->m_movie->property->AddSymbol(clip);
    // The four bytes skipped are the UI16 character id and the UI16 frame count. A body of four
    // bytes or fewer gives size 0; a negative difference cast to size_t would be huge.
    ParseSpriteBytes(p->m_session, clip, tag->GetBody() + 4,
                     static_cast<size_t>(tag->GetLength() > 4 ? tag->GetLength() - 4 : 0));
    return tag;
}

Bytes NestedSprites(int levels)
{
    // Innermost: a frame with one placement.
    Stream inner;
    inner.PlaceObject2(NewAt(1, 1)).ShowFrame().End();
    Bytes body = inner.bytes();
    // The stream is wrapped from the inside out, so the outermost sprite gets id 1. With levels =
    // 2 the first pass wraps the placement in sprite 2 and the second wraps that in sprite 1.
    for (int level = levels; level >= 1; --level) {
        Bytes sprite;
        Put16(sprite, static_cast<unsigned>(level));
        Put16(sprite, 1);
        sprite.insert(sprite.end(), body.begin(), body.end());
        Stream outer;
        outer.Tag(kTagDefineSprite, sprite).ShowFrame().End();
        body = outer.bytes();
    }
    return body;
}

TEST(SpriteParser, NestedSpritesAreBoundedInDepth)
{
    CSpriteParser::SetHandler(kTagDefineSprite, NestingSprite);
    // Eight levels beyond the bound make sure the bound stops the descent and not the end of the
    // data.
    const int levels = kMaxSpriteNesting + 8;
    Parsed p(NestedSprites(levels));
    // The handler is restored before the checks, because a failing ASSERT leaves the test at once.
    CSpriteParser::SetHandler(kTagDefineSprite, CSpriteParser::OnDefineSprite);

    EXPECT_TRUE(p.inScenes);
    auto& symbols = p.movie->property->symbols;
    // Sprites up to the bound have their timeline; the next one down is empty, so the
    // ones below it are never seen.
    ASSERT_EQ(static_cast<size_t>(kMaxSpriteNesting) + 1, symbols.size());
    // Index i holds the sprite with id i + 1. Indices below the bound have frames, and the one at
    // the bound is there but empty.
    for (size_t i = 0; i < symbols.size(); ++i)
        EXPECT_EQ(i < static_cast<size_t>(kMaxSpriteNesting), !static_cast<CMovieClip*>(symbols[i])->frames.empty())
            << i;
    EXPECT_TRUE(static_cast<CMovieClip*>(symbols.back())->layers.empty());
}

TEST(SpriteParser, RemoveOfAnEmptyDepthInsideASpriteEndsThatSpriteOnly)
{
    CSpriteParser::SetHandler(kTagDefineSprite, NestingSprite);
    Stream inner;
    // Nothing was placed at depth 9. One frame is closed before the removal, and the two after it
    // must not be read, so the clip ends with one frame though its body announces three.
    inner.ShowFrame().RemoveObject2(9).ShowFrame().ShowFrame().End();
    Bytes sprite;
    Put16(sprite, 1);
    Put16(sprite, 3);
    sprite.insert(sprite.end(), inner.bytes().begin(), inner.bytes().end());
    Stream outer;
    outer.Tag(kTagDefineSprite, sprite).ShowFrame().ShowFrame().End();
    Parsed p(outer.bytes());
    CSpriteParser::SetHandler(kTagDefineSprite, CSpriteParser::OnDefineSprite);

    ASSERT_EQ(1u, p.movie->property->symbols.size());
    auto* clip = static_cast<CMovieClip*>(p.movie->property->symbols[0]);
    EXPECT_EQ(1u, clip->frames.size());
    // The root goes on behind the sprite tag and reads both of its frames and its End.
    EXPECT_EQ(2u, p.root->frames.size());
    EXPECT_TRUE(p.inScenes);
}

class ProgressTest : public ::testing::Test {
protected:
    Bytes Movie()
    {
        Stream s;
        // Each round adds 206 bytes of unknown tag, long header included, and a two-byte
        // ShowFrame; with the End the movie is 10,402 bytes.
        for (int i = 0; i < 50; ++i)
            s.Tag(3, Bytes(200, 0)).ShowFrame();
        s.End();
        return s.bytes();
    }
    int Parse(const Bytes& bytes, CWorkContext& ctx, int span)
    {
        std::vector<uint8_t> image(bytes);
        // The eight zero bytes lie beyond the length given to the stream, so a read slightly past
        // the end stays inside the buffer.
        image.resize(image.size() + 8, 0);
        CSWFBitStream stream(image.data(), static_cast<int64_t>(bytes.size()));
        auto movie = std::make_unique<CMovie>();
        movie->property = new CMovieProperty();
        auto* root = new CMovieClip();
        int result = 0;
        try {
            // The session is local to the try block, so it is gone before the root may be deleted,
            // on the normal path and on a throw alike.
            CParseSession session(movie.get(), ParseMode::KeepImage, &ctx);
            result = ParseSprite(session, root, &stream, span);
        } catch (...) {
            // A root listed in scenes belongs to the movie. Otherwise it must be freed here, on
            // both ways out, or it would leak; deleting it when listed would free it twice.
            if (movie->scenes.empty())
                delete root;
            throw;
        }
        if (movie->scenes.empty())
            delete root;
        return result;
    }
};

TEST_F(ProgressTest, PositionsGrowSteadilyUpToBasePlusSpan)
{
    rwplat::CPostQueue queue;
    CWorkContext ctx;
    ctx.notifyWindow = &queue;
    ctx.progressMessage = 42;
    ctx.position = 1000;
    ASSERT_EQ(1, Parse(Movie(), ctx, 4000));
    rwplat::PostedMessage m;
    int last = 1000, count = 0;
    while (queue.TryTake(m)) {
        EXPECT_EQ(42u, m.message);
        // Each position must be greater than the one before, so neither the starting 1000 nor a
        // repeated value may be posted.
        EXPECT_GT(static_cast<int>(m.wParam), last);
        EXPECT_EQ(reinterpret_cast<intptr_t>(&ctx), m.lParam);
        last = static_cast<int>(m.wParam);
        ++count;
    }
    // Spread over 4,000 positions, a two-byte ShowFrame is worth less than one, so the count is a
    // lower limit and not the number of tags.
    EXPECT_GT(count, 50);
    EXPECT_LE(last, 5000);
    EXPECT_GT(last, 4900);
}

TEST_F(ProgressTest, CancellationLeavesThroughWorkCancel)
{
    rwplat::CPostQueue queue;
    CWorkContext ctx;
    ctx.notifyWindow = &queue;
    ctx.failureMessage = 7;
    // The work is stopped before parsing begins, so the parser has to notice it by itself on the
    // way.
    ctx.running = 0;
    bool cancelled = false;
    try {
        Parse(Movie(), ctx, 1000);
    } catch (CWorkCancel* e) {
        cancelled = true;
        // The exception is thrown as a pointer, and whoever catches it must release it with
        // Delete.
        e->Delete();
    }
    EXPECT_TRUE(cancelled);
    rwplat::PostedMessage m;
    bool failurePosted = false;
    // The loop empties the queue, since other messages may stand before or after the failure one.
    while (queue.TryTake(m))
        failurePosted = failurePosted || m.message == 7;
    EXPECT_TRUE(failurePosted);
}

}  // namespace
