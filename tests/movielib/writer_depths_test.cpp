// What the writer keeps of a movie's display lists: the depths of its placements (scripts
// find clips by depth) and instances moved rather than placed anew, in either id mode.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include <fstream>
#include <iterator>
#include <vector>

#include "Brimcast.h"
#include "DisplayListCount.h"
#include "SWFMovieData.h"
#include "swf/codecs/VideoStreamCodec.h"
#include "tagstream_fixture.h"

namespace {

using fx::Bytes;
using fx::Put16;
using fx::operator+;
using tagstream::MoveAt;
using tagstream::NewAt;
using tagstream::Stream;

constexpr uint16_t kShapeId = 1;
constexpr uint16_t kButtonId = 2;
constexpr uint16_t kSpriteId = 3;
constexpr uint16_t kPictureId = 5;
constexpr uint16_t kMorphId = 6;

// A shape of one red square, 20 px wide.
Bytes ShapeDefinition(uint16_t id)
{
    Bytes body;
    Put16(body, id);
    // RECT 0..400 twips on both axes (10 bits each).
    body = body + Bytes{0x50, 0x00, 0xC8, 0x00, 0x0C, 0x80};
    body = body + Bytes{0x01, 0x00, 0xFF, 0x00, 0x00};   // one solid red fill
    body = body + Bytes{0x00};                           // no line styles
    body = body + Bytes{0x10};                           // 1 fill bit, 0 line bits
    // Style change: fill 1, no move; then four straight edges of 400 twips; end.
    body = body + Bytes{0x0B, 0xC5, 0x90, 0x00, 0x38, 0x80, 0x0C, 0x87, 0x19, 0xC0, 0x00, 0xE2, 0x00, 0x4E, 0x00, 0x00};
    return body;
}

// A button showing the shape in every state.
Bytes ButtonDefinition(uint16_t id, uint16_t shape)
{
    Bytes body;
    Put16(body, id);
    body.push_back(0);   // not a menu
    Put16(body, 0);      // no actions
    body.push_back(0x0F);
    Put16(body, shape);
    Put16(body, 1);
    body = body + Bytes{0x00, 0x00, 0x00};   // matrix, colour transform, end of records
    return body;
}

// A morph shape without styles or edges.
Bytes EmptyMorphShape(uint16_t id)
{
    Bytes body;
    Put16(body, id);
    body = body + Bytes{0x08, 0x00, 0x08, 0x00};   // empty start and end bounds
    fx::Put32(body, 4);                             // to the end edges
    return body + Bytes{0, 0, 0x00, 0x00, 0x00, 0x00};   // no styles; no start edges, no end edges
}

// A sprite of one empty frame.
Bytes EmptySprite(uint16_t id)
{
    Bytes body;
    Put16(body, id);
    Put16(body, 1);
    return body + fx::ShowFrame() + fx::End();
}

// A movie file of the stream; answers its path.
std::string WriteMovie(const Stream& tags, const char* name)
{
    const Bytes bytes = fx::Movie('F', 8, tags.bytes());
    const std::string path = std::string(::testing::TempDir()) + "rw_depths_" + std::to_string(getpid()) + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// The counts of the movie read from source and written again with keepIds.
displaylist::Counts Rewritten(const std::string& source, int keepIds)
{
    SWFMovieData::CMovie* movie = nullptr;
    const std::string out = source + ".out.swf";
    displaylist::Counts counts;
    if (ParseSWF(&movie, source.c_str(), nullptr, 1) == 1 && BuildSWF(movie, out.c_str(), nullptr, keepIds) == 1)
        counts = displaylist::OfFile(out);
    DeleteMovie(movie);
    std::remove(out.c_str());
    return counts;
}

// The movie read from source, written to out with keepIds and read back; null when a
// step fails.
SWFMovieData::CMovie* WrittenAndReadBack(const std::string& source, const std::string& out, int keepIds)
{
    SWFMovieData::CMovie* movie = nullptr;
    const bool written =
        ParseSWF(&movie, source.c_str(), nullptr, 1) == 1 && BuildSWF(movie, out.c_str(), nullptr, keepIds) == 1;
    DeleteMovie(movie);
    movie = nullptr;
    if (written && ParseSWF(&movie, out.c_str(), nullptr, 1) == 1)
        return movie;
    DeleteMovie(movie);
    return nullptr;
}

TEST(WriterDisplayList, PlacementsKeepTheirDepthsOnEveryTimeline)
{
    Stream sprite;
    sprite.PlaceObject2(NewAt(2, kShapeId)).PlaceObject2(NewAt(300, kShapeId)).ShowFrame().End();
    Bytes spriteBody;
    Put16(spriteBody, kSpriteId);
    Put16(spriteBody, 1);
    spriteBody = spriteBody + sprite.bytes();
    Stream s;
    s.Tag(kTagDefineShape, ShapeDefinition(kShapeId)).Tag(kTagDefineSprite, spriteBody);
    for (int depth : {1, 5, 100, 16000})
        s.PlaceObject2(NewAt(depth, kShapeId));
    s.PlaceObject2(NewAt(16001, kSpriteId).Name("clip")).ShowFrame();
    s.RemoveObject2(5).ShowFrame().End();
    const std::string path = WriteMovie(s, "depths.swf");
    const displaylist::Counts source = displaylist::OfFile(path);
    ASSERT_EQ(source.placedAtDepth, (std::map<int, int>{{1, 1}, {2, 1}, {5, 1}, {100, 1}, {300, 1}, {16000, 1}, {16001, 1}}));
    for (int keepIds : {1, 0}) {
        SCOPED_TRACE(keepIds);
        const displaylist::Counts written = Rewritten(path, keepIds);
        EXPECT_EQ(written.placedAtDepth, source.placedAtDepth);
        EXPECT_EQ(written.removals, source.removals);
    }
    std::remove(path.c_str());
}

// A named button moved frame after frame stays one instance: one placement, then moves.
TEST(WriterDisplayList, AMovedButtonIsWrittenAsMovesOfOneInstance)
{
    Stream s;
    s.Tag(kTagDefineShape, ShapeDefinition(kShapeId)).Tag(kTagDefineButton2, ButtonDefinition(kButtonId, kShapeId));
    s.PlaceObject2(NewAt(3, kButtonId).Name("menu").At(0, 0)).ShowFrame();
    for (int frame = 1; frame < 8; ++frame)
        s.PlaceObject2(MoveAt(3).At(static_cast<float>(frame * 20), 0)).ShowFrame();
    s.End();
    const std::string path = WriteMovie(s, "button.swf");
    const displaylist::Counts source = displaylist::OfFile(path);
    ASSERT_EQ(source.namedPlacements, 1);
    ASSERT_EQ(source.moves, 7);
    for (int keepIds : {1, 0}) {
        SCOPED_TRACE(keepIds);
        const displaylist::Counts written = Rewritten(path, keepIds);
        EXPECT_EQ(written.placements, 1);
        EXPECT_EQ(written.namedPlacements, 1);
        EXPECT_EQ(written.moves, 7);
        EXPECT_EQ(written.removals, 0);
        EXPECT_EQ(written.placedAtDepth, source.placedAtDepth);
    }
    std::remove(path.c_str());
}

// A placement of an id the movie never defines keeps that id in either mode, and no
// character written gets it: it still names nothing.
TEST(WriterDisplayList, PlacementsOfAnIdNothingDefinesKeepItAndNoCharacterTakesIt)
{
    constexpr uint16_t kNeverDefined = 1;
    Stream s;
    s.Tag(kTagDefineShape, ShapeDefinition(40)).PlaceObject2(NewAt(2, 40));
    s.PlaceObject2(NewAt(784, kNeverDefined)).ShowFrame().End();
    const std::string path = WriteMovie(s, "undefined.swf");
    for (int keepIds : {1, 0}) {
        SCOPED_TRACE(keepIds);
        const std::string out = path + ".out.swf";
        SWFMovieData::CMovie* movie = WrittenAndReadBack(path, out, keepIds);
        ASSERT_NE(movie, nullptr);
        std::map<int, int> idAtDepth;
        for (const SWFMovieData::LayerRecord* layer : movie->scenes.at(0)->layers)
            for (const SWFMovieData::KeyFrameRecord* key : layer->keyframes)
                for (const SWFMovieData::ElementRecord* element : key->elements)
                    idAtDepth[layer->depth] = element->characterId;
        const std::vector<SWFMovieData::CSymbol*>& symbols = movie->property->symbols;
        EXPECT_EQ(idAtDepth[784], kNeverDefined);
        EXPECT_TRUE(symbols.size() < kNeverDefined || symbols[kNeverDefined - 1] == nullptr);
        ASSERT_TRUE(idAtDepth[2] >= 1 && static_cast<size_t>(idAtDepth[2]) <= symbols.size());
        EXPECT_NE(symbols[idAtDepth[2] - 1], nullptr);
        DeleteMovie(movie);
        std::remove(out.c_str());
    }
    std::remove(path.c_str());
}

// Movies read back and written again, in either id mode: the first write keeps the
// source's placements, depths, clip depths and moves (their order and ratios), and the
// second write has the first one's bytes. One row for each way a real movie changed.
TEST(WriterDisplayList, MoviesReadBackAreWrittenAgainWithTheSameBytes)
{
    constexpr uint16_t kVideoId = 4;
    const fx::Bytes intraPicture = {0, 0, 0x84, 0x01, 0x00, 0x11};   // Sorenson H.263, one intra picture
    auto videoFrame = [&](uint16_t number) {
        return fx::Tag(kTagVideoFrame, WriteVideoFrameBody({kVideoId, number, intraPicture}));
    };
    struct Row {
        const char* cause;
        Stream tags;
    };
    std::vector<Row> rows;
    {
        Stream s;   // the clip went to the ordinary layer of the depth
        s.Tag(kTagDefineShape, ShapeDefinition(kShapeId));
        s.PlaceObject2(NewAt(1, kShapeId)).PlaceObject2(NewAt(2, kShapeId)).ShowFrame();
        s.RemoveObject2(1).PlaceObject2(NewAt(1, kShapeId).ClipDepth(2)).ShowFrame().End();
        rows.push_back({"a clipping placement onto the depth of an ordinary layer", s});
    }
    {
        Stream s;   // one layer kept one clip depth
        s.Tag(kTagDefineShape, ShapeDefinition(kShapeId));
        s.PlaceObject2(NewAt(1, kShapeId).ClipDepth(3)).PlaceObject2(NewAt(2, kShapeId)).PlaceObject2(NewAt(3, kShapeId));
        s.ShowFrame().RemoveObject2(1).PlaceObject2(NewAt(1, kShapeId).ClipDepth(2)).ShowFrame().End();
        rows.push_back({"a mask placed again up to another depth", s});
    }
    {
        Stream s;   // a reader lists the layer of depth 4 after the masked one of depth 40
        s.Tag(kTagDefineShape, ShapeDefinition(kShapeId));
        s.PlaceObject2(NewAt(1, kShapeId).ClipDepth(50)).PlaceObject2(NewAt(40, kShapeId)).ShowFrame();
        s.PlaceObject2(NewAt(4, kShapeId)).ShowFrame();
        s.PlaceObject2(MoveAt(4).At(20, 0)).PlaceObject2(MoveAt(40).At(20, 0)).ShowFrame().End();
        rows.push_back({"layers listed in another order than their depths", s});
    }
    {
        Stream s;   // the ratio ran modulo one frame less than the stream has
        s.Tag(kTagDefineVideoStream, WriteVideoStreamBody({kVideoId, 3, 16, 16, 0, 2}));
        s.PlaceObject2(NewAt(1, kVideoId)).Raw(videoFrame(0)).ShowFrame();
        s.PlaceObject2(MoveAt(1).Ratio(1)).Raw(videoFrame(1)).ShowFrame();
        s.PlaceObject2(MoveAt(1).Ratio(2)).Raw(videoFrame(2)).ShowFrame().End();
        rows.push_back({"a video moved to its last frame", s});
    }
    {
        Stream s;   // frames read after the video's removal were not written
        s.Tag(kTagDefineVideoStream, WriteVideoStreamBody({kVideoId, 4, 16, 16, 0, 2}));
        s.PlaceObject2(NewAt(1, kVideoId)).Raw(videoFrame(0)).ShowFrame();
        s.PlaceObject2(MoveAt(1).Ratio(1)).Raw(videoFrame(1)).ShowFrame();
        s.RemoveObject2(1).Raw(videoFrame(2)).ShowFrame().Raw(videoFrame(3)).ShowFrame().End();
        rows.push_back({"video frames read after the video's removal", s});
    }
    {
        Stream s;   // an empty name was kept as no name
        s.Tag(kTagDefineShape, ShapeDefinition(kShapeId)).Tag(kTagDefineSprite, EmptySprite(kSpriteId));
        s.PlaceObject2(NewAt(1, kSpriteId).EmptyName()).PlaceObject2(NewAt(2, kShapeId)).ShowFrame();
        s.PlaceObject2(MoveAt(2).EmptyName().At(20, 0)).ShowFrame().End();
        rows.push_back({"instances given an empty name", s});
    }
    {
        Stream s;   // the picture tag was not read, so its placement named nothing
        Bytes jpeg4;
        Put16(jpeg4, kPictureId);
        fx::Put32(jpeg4, 4);
        Put16(jpeg4, 0x0100);   // deblocking
        jpeg4 = jpeg4 + Bytes{0xFF, 0xD8, 0xFF, 0xD9};
        s.Tag(kTagDefineBitsJPEG4, jpeg4).PlaceObject2(NewAt(7, kPictureId)).ShowFrame().End();
        rows.push_back({"a DefineBitsJPEG4 picture", s});
    }
    {
        Stream s;   // a sprite nothing placed, exported or bound was not written
        Stream inside;
        inside.PlaceObject2(NewAt(4, kShapeId)).ShowFrame().End();
        Bytes sprite;
        Put16(sprite, kSpriteId);
        Put16(sprite, 1);
        s.Tag(kTagDefineShape, ShapeDefinition(kShapeId)).Tag(kTagDefineSprite, sprite + inside.bytes());
        s.PlaceObject2(NewAt(1, kShapeId)).ShowFrame().ShowFrame().End();
        rows.push_back({"a sprite defined and never placed", s});
    }
    {
        Stream s;   // the model kept the last placement of a frame's depth only
        s.Tag(kTagDefineShape, ShapeDefinition(kShapeId)).Tag(kTagDefineSprite, EmptySprite(kSpriteId));
        s.PlaceObject2(NewAt(2, kShapeId)).RemoveObject2(2).PlaceObject2(NewAt(2, kSpriteId).Name("b"));
        s.PlaceObject2(NewAt(3, kSpriteId).Name("c")).PlaceObject2(NewAt(3, kSpriteId).Name("d")).ShowFrame();
        s.PlaceObject2(NewAt(4, kShapeId)).RemoveObject2(4);
        s.PlaceObject2(NewAt(4, kShapeId).At(40, 0)).ShowFrame().End();
        rows.push_back({"placements at one depth in one frame, with and without a removal between", s});
    }
    {
        Stream s;   // written as a removal and a placement
        s.Tag(kTagDefineShape, ShapeDefinition(kShapeId)).Tag(kTagDefineSprite, EmptySprite(kSpriteId));
        s.PlaceObject2(NewAt(3, kSpriteId).Name("c")).ShowFrame();
        s.PlaceObject2(NewAt(3, kSpriteId).Name("d")).ShowFrame();
        s.PlaceObject2(NewAt(3, kShapeId)).ShowFrame().End();
        rows.push_back({"placements over what stands at a depth", s});
    }
    {
        Stream s;   // the ratios ran linearly up to the last key frame of the morph shape
        s.Tag(kTagDefineShape, ShapeDefinition(kShapeId)).Tag(kTagDefineMorphShape, EmptyMorphShape(kMorphId));
        s.PlaceObject2(NewAt(1, kMorphId).Ratio(0)).ShowFrame();
        for (int step = 1; step < 5; ++step)
            s.PlaceObject2(MoveAt(1).Ratio(step * 0x3333)).ShowFrame();
        s.RemoveObject2(1).PlaceObject2(NewAt(1, kShapeId)).ShowFrame().End();
        rows.push_back({"a shape tween ending where another character takes its place", s});
    }
    {
        Stream s;   // each move was merged into the placement before it
        s.Tag(kTagDefineShape, ShapeDefinition(kShapeId)).Tag(kTagDefineMorphShape, EmptyMorphShape(kMorphId));
        s.Tag(kTagDefineSprite, EmptySprite(kSpriteId));
        s.PlaceObject2(NewAt(1, kMorphId).Ratio(0)).PlaceObject2(MoveAt(1).Ratio(0x8000));
        s.PlaceObject2(NewAt(2, kSpriteId).Name("a").At(0, 0)).PlaceObject2(MoveAt(2).At(20, 0)).ShowFrame();
        s.PlaceObject2(MoveAt(2).At(40, 0)).PlaceObject2(NewAt(3, kShapeId)).PlaceObject2(MoveAt(3).At(0, 20));
        s.PlaceObject2(MoveAt(3).At(0, 40)).ShowFrame().End();
        rows.push_back({"moves in the frame of their placement", s});
    }
    {
        Stream s;   // written with a removal before the second placement, or without it
        s.Tag(kTagDefineShape, ShapeDefinition(kShapeId)).PlaceObject(kShapeId, 1).ShowFrame();
        s.PlaceObject(kShapeId, 1, tagstream::Translate(20, 0)).ShowFrame();
        s.PlaceObject(kShapeId, 2).PlaceObject(kShapeId, 2, tagstream::Translate(20, 0)).ShowFrame().End();
        rows.push_back({"PlaceObject over what stands at a depth", s});
    }
    {
        Stream s;   // the clip's ratios became its frame numbers; a move changing nothing lost its move flag
        s.Tag(kTagDefineSprite, EmptySprite(kSpriteId)).PlaceObject2(NewAt(1, kSpriteId).Ratio(7).At(0, 0));
        s.PlaceObject2(NewAt(2, kSpriteId).At(0, 0)).ShowFrame();
        s.PlaceObject2(MoveAt(1).Ratio(9)).PlaceObject2(MoveAt(2)).ShowFrame().End();
        rows.push_back({"clips placed and moved with ratios of their own, and a move that changes nothing", s});
    }
    {
        Stream s;   // the moves stepped the video on: it showed other frames
        s.Tag(kTagDefineVideoStream, WriteVideoStreamBody({kVideoId, 3, 16, 16, 0, 2}));
        s.Raw(videoFrame(0)).Raw(videoFrame(1)).Raw(videoFrame(2));
        s.PlaceObject2(NewAt(1, kVideoId).Ratio(2)).ShowFrame();
        s.PlaceObject2(MoveAt(1).At(20, 0)).ShowFrame().PlaceObject2(MoveAt(1).At(40, 0)).ShowFrame().End();
        rows.push_back({"a video held at one frame while it moves", s});
    }
    {
        Stream s;   // written as PlaceObject2 tags: every look was lost
        using tagstream::Looks3;
        const Bytes blurThenGlow = Bytes{2, 1} + Bytes(9, 0x11) + Bytes{2} + Bytes(15, 0x22);
        const Bytes onLoadEnd = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x00, 0, 0, 0, 0};
        s.Tag(kTagDefineShape, ShapeDefinition(kShapeId)).Tag(kTagDefineSprite, EmptySprite(kSpriteId));
        s.PlaceObject3(NewAt(1, kSpriteId).Name("a").ClipActions(onLoadEnd),
                       Looks3().ClassName("pkg.Ball").Filters(blurThenGlow).Blend(3).Cache(1).Visible(1).Background(0xFF302010));
        s.PlaceObject3(NewAt(2, kShapeId), Looks3().Blend(12)).PlaceObject3(NewAt(3, kShapeId), Looks3().Filters({0}));
        s.PlaceObject3(NewAt(4, kShapeId), Looks3().Image()).PlaceObject3(NewAt(5, kShapeId), Looks3().Image().ClassName("Pic"));
        s.ShowFrame();
        s.PlaceObject3(MoveAt(1).At(20, 0), Looks3().Blend(5)).PlaceObject2(MoveAt(2).At(20, 0));
        s.PlaceObject3(MoveAt(3), Looks3().Filters({0})).ShowFrame();
        s.PlaceObject3(MoveAt(1), Looks3().Visible(0)).ShowFrame().End();
        rows.push_back({"looks PlaceObject3 tags give placements and moves", s});
    }
    {
        Stream s;   // the clip kept the last block; one read inside another clip was lost when renumbered
        auto initActions = [](uint16_t clip, uint8_t action) {
            Bytes body;
            Put16(body, clip);
            return fx::Tag(kTagDoInitAction, body + Bytes{action, 0x00});
        };
        Bytes holder;
        Put16(holder, kSpriteId + 1);
        Put16(holder, 1);
        holder = holder + initActions(kSpriteId, 0x06) + fx::ShowFrame() + fx::End();
        s.Tag(kTagDefineSprite, EmptySprite(kSpriteId)).Raw(initActions(kSpriteId, 0x07)).ShowFrame();
        s.Raw(initActions(kSpriteId, 0x08)).Tag(kTagDefineSprite, holder).PlaceObject2(NewAt(1, kSpriteId + 1));
        s.ShowFrame().End();
        rows.push_back({"init actions read twice for one clip, and inside another clip", s});
    }
    {
        Stream s;   // renumbered, bindings of a DefineFont4 font and of an id nothing defines were
                    // left out; an export of such an id was lost in both modes
        Bytes font4;
        Put16(font4, 7);
        font4 = font4 + Bytes{0x00, 'F', 0};   // no flags, its name, no font data
        Bytes bindings;
        Put16(bindings, 3);
        for (const auto& [id, name] : {std::pair<uint16_t, const char*>{7, "Font_1"}, {9, "Test"}, {0, "Main"}}) {
            Put16(bindings, id);
            tagstream::PutString(bindings, name);
        }
        Bytes exports;
        Put16(exports, 2);
        Put16(exports, kSpriteId);
        tagstream::PutString(exports, "dup");
        Put16(exports, 40);
        tagstream::PutString(exports, "dup");
        s.Tag(kTagDefineFont4, font4).Tag(kTagDefineSprite, EmptySprite(kSpriteId)).Tag(kTagExportAssets, exports);
        s.Tag(kTagSymbolClass, bindings).PlaceObject2(NewAt(1, kSpriteId)).ShowFrame().End();
        rows.push_back({"class bindings and exports of ids no symbol stands for", s});
    }
    {
        Stream s;   // placements of an id nothing defines were not written
        constexpr uint16_t kNeverDefined = 1;
        s.Tag(kTagDefineShape, ShapeDefinition(40)).PlaceObject2(NewAt(2, 40));
        s.PlaceObject2(NewAt(784, kNeverDefined).At(0, 0)).ShowFrame();
        s.PlaceObject2(NewAt(703, kNeverDefined)).PlaceObject2(MoveAt(784).At(20, 0)).ShowFrame().End();
        rows.push_back({"placements of a character nothing defines", s});
    }
    {
        Stream s;   // the model made no element: the placement was lost
        s.Tag(kTagDefineShape, ShapeDefinition(kShapeId)).PlaceObject2(NewAt(2, kShapeId));
        s.PlaceObject3(NewAt(1, 0).At(20, 0), tagstream::Looks3().ClassName("RedRect")).ShowFrame();
        s.PlaceObject3(MoveAt(1).At(40, 0), tagstream::Looks3().Blend(3)).ShowFrame().End();
        rows.push_back({"an instance placed by its class name alone", s});
    }
    // A clip that plays the video (ratios 0, 1, 2), with its frames on the main timeline or
    // in the clip itself; exported, the clip and the video are copied ahead of the scene.
    auto videoClip = [&](bool framesInside) {
        Stream inside;
        inside.PlaceObject2(NewAt(1, kVideoId));
        for (uint16_t n = 0; n < 3; ++n) {
            if (n > 0)
                inside.PlaceObject2(MoveAt(1).Ratio(n));
            if (framesInside)
                inside.Raw(videoFrame(n));
            inside.ShowFrame();
        }
        Bytes sprite;
        Put16(sprite, kSpriteId);
        Put16(sprite, 3);
        return sprite + inside.End().bytes();
    };
    for (bool exported : {false, true}) {
        Stream s;   // no frame was written, or all under stream id 0
        s.Tag(kTagDefineVideoStream, WriteVideoStreamBody({kVideoId, 3, 16, 16, 0, 2}));
        s.Tag(kTagDefineSprite, videoClip(false));
        if (exported) {
            Bytes names;
            Put16(names, 1);
            Put16(names, kSpriteId);
            tagstream::PutString(names, "player");
            s.Tag(kTagExportAssets, names);
        }
        s.PlaceObject2(NewAt(1, kSpriteId)).Raw(videoFrame(0)).ShowFrame();
        s.Raw(videoFrame(1)).ShowFrame().Raw(videoFrame(2)).ShowFrame().End();
        rows.push_back({exported ? "video frames on the main timeline of a video an exported clip plays"
                                 : "video frames on the main timeline of a video a clip plays",
                        s});
    }
    {
        Stream s;   // the frames the clip carries were written a second time
        s.Tag(kTagDefineVideoStream, WriteVideoStreamBody({kVideoId, 3, 16, 16, 0, 2}));
        s.Tag(kTagDefineSprite, videoClip(true));
        s.PlaceObject2(NewAt(1, kSpriteId)).ShowFrame().ShowFrame().ShowFrame().End();
        rows.push_back({"video frames in the clip that plays the video", s});
    }
    {
        Stream s;   // the frames of a video nothing placed were not written
        s.Tag(kTagDefineVideoStream, WriteVideoStreamBody({kVideoId, 2, 16, 16, 0, 2}));
        s.Tag(kTagDefineShape, ShapeDefinition(kShapeId)).PlaceObject2(NewAt(1, kShapeId));
        s.Raw(videoFrame(0)).ShowFrame().Raw(videoFrame(1)).ShowFrame().End();
        rows.push_back({"video frames of a video never placed", s});
    }
    for (const Row& row : rows) {
        const std::string path = WriteMovie(row.tags, "again.swf");
        const displaylist::Counts source = displaylist::OfFile(path);
        for (int keepIds : {1, 0}) {
            SCOPED_TRACE(std::string(row.cause) + (keepIds != 0 ? ", ids kept" : ", ids renumbered"));
            const std::string first = path + ".1.swf";
            const std::string second = path + ".2.swf";
            SWFMovieData::CMovie* movie = WrittenAndReadBack(path, first, keepIds);
            ASSERT_NE(movie, nullptr);
            ASSERT_EQ(BuildSWF(movie, second.c_str(), nullptr, keepIds), 1);
            DeleteMovie(movie);
            const displaylist::Counts written = displaylist::OfFile(first);
            EXPECT_EQ(written.placedAtDepth, source.placedAtDepth);
            EXPECT_EQ(written.clipsAtDepth, source.clipsAtDepth);
            EXPECT_EQ(written.namedPlacements, source.namedPlacements);
            EXPECT_EQ(written.namedMoves, source.namedMoves);
            EXPECT_EQ(written.removals, source.removals);
            EXPECT_EQ(written.moveDepths, source.moveDepths);
            EXPECT_EQ(written.moveRatios, source.moveRatios);
            // The ratios placements were read with (the writer gives clips placed later one).
            ASSERT_EQ(written.placeRatios.size(), source.placeRatios.size());
            for (size_t n = 0; n < source.placeRatios.size(); ++n)
                if (source.placeRatios[n] >= 0) {
                    EXPECT_EQ(written.placeRatios[n], source.placeRatios[n]) << "placement " << n;
                }
            EXPECT_EQ(written.videoFrames, source.videoFrames);
            EXPECT_EQ(written.placeLooks, source.placeLooks);
            EXPECT_EQ(written.initActions, source.initActions);
            EXPECT_EQ(written.classNames, source.classNames);
            EXPECT_EQ(displaylist::LostFrom(source, written).exports, 0);
            auto bytesOf = [](const std::string& file) {
                std::ifstream in(file, std::ios::binary);
                return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            };
            EXPECT_TRUE(bytesOf(first) == bytesOf(second));
            std::remove(first.c_str());
            std::remove(second.c_str());
        }
        std::remove(path.c_str());
    }
}

}  // namespace
