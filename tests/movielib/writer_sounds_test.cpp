// What a written movie keeps besides its characters and placements: event sounds started
// at their frames, the timeline's stream mixed anew into one head and a block per frame,
// ActionScript 3 code with its class bindings in the frames it was read in, the tags about
// single characters, imports, debugger and product tags, and the metrics of fonts read
// without layout.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "Brimcast.h"
#include "SWFMovieData.h"
#include "sound_fixture.h"
#include "swf/codecs/FontCodec.h"
#include "swf/codecs/KeptTagCodec.h"
#include "swf/writer/CharacterBuilder.h"

namespace {

using fx::operator+;
using SWFMovieData::CMovie;
using SWFMovieData::CSound;

struct WrittenTag {
    int code = 0;
    int frame = 0;   // index of the frame the tag belongs to
    fx::Bytes body;
};

// The root tag stream of an uncompressed movie file.
std::vector<WrittenTag> RootTags(const std::vector<uint8_t>& file)
{
    std::vector<WrittenTag> tags;
    if (file.size() < 9 || file[0] != 'F')
        return tags;
    const size_t rectBytes = (5 + 4 * (file[8] >> 3) + 7) / 8;
    size_t at = 8 + rectBytes + 4;
    int frame = 0;
    while (at + 2 <= file.size()) {
        const int header = file[at] | file[at + 1] << 8;
        size_t length = size_t(header & 0x3F);
        at += 2;
        if (length == 0x3F) {
            length = soundfx::Le32(file, at);
            at += 4;
        }
        if (at + length > file.size())
            break;
        tags.push_back({header >> 6, frame, fx::Bytes(file.begin() + long(at), file.begin() + long(at + length))});
        at += length;
        if ((header >> 6) == 1)
            ++frame;
        if ((header >> 6) == 0)
            break;
    }
    return tags;
}

std::vector<WrittenTag> TagsOf(const std::vector<WrittenTag>& tags, int code)
{
    std::vector<WrittenTag> found;
    for (const WrittenTag& tag : tags)
        if (tag.code == code)
            found.push_back(tag);
    return found;
}

size_t PositionOf(const std::vector<WrittenTag>& tags, int code)
{
    for (size_t i = 0; i < tags.size(); ++i)
        if (tags[i].code == code)
            return i;
    return tags.size();
}

std::string OutPath(const char* name)
{
    return std::string(::testing::TempDir()) + "rw_wsound_" + std::to_string(getpid()) + "_" + name;
}

// Parses the movie (keeping its file image or not), writes it uncompressed in the given id
// mode and answers the file's bytes.
std::vector<uint8_t> Rewrite(const fx::Bytes& source, int keepIds, CMovie** parsed = nullptr, int keepData = 1)
{
    fx::TempFile file(source);
    CMovie* movie = nullptr;
    EXPECT_EQ(1, ParseSWF(&movie, file.path(), nullptr, keepData));
    if (movie == nullptr)
        return {};
    movie->property->compressed = 0;
    const std::string out = OutPath("out.swf");
    EXPECT_EQ(1, BuildSWF(movie, out.c_str(), nullptr, keepIds));
    if (parsed != nullptr)
        *parsed = movie;
    else
        DeleteMovie(movie);
    std::vector<uint8_t> bytes = soundfx::ReadFile(out);
    std::remove(out.c_str());
    return bytes;
}

std::map<int, int> SoundKinds(const std::vector<uint8_t>& file)
{
    fx::TempFile again(fx::Bytes(file.begin(), file.end()));
    CMovie* movie = nullptr;
    EXPECT_EQ(1, ParseSWF(&movie, again.path(), nullptr, 1));
    std::map<int, int> kinds;   // data format -> sounds with samples
    if (movie != nullptr)
        for (const SWFMovieData::CSymbol* symbol : movie->property->symbols)
            if (const auto* sound = dynamic_cast<const CSound*>(symbol); sound != nullptr && sound->sampleCount > 0)
                ++kinds[sound->definingTag != nullptr ? sound->definingTag->GetCode() : -1];
    DeleteMovie(movie);
    return kinds;
}

// A movie of three frames at 24 fps: an MP3 event sound started in the second frame (no
// multiple, three loops, one envelope point) and an MP3 stream with a block in every frame.
fx::Bytes SoundMovie(fx::Bytes& defineBody, fx::Bytes& startBody)
{
    const std::vector<uint8_t> event = soundfx::Mp3Tone(22050 / 4, 1, 22050, 32);
    const uint32_t samples = uint32_t(soundfx::DecodeMp3(event.data(), event.size()).Frames());
    defineBody = soundfx::DefineSoundBody(1, 0x2A, samples, event);
    startBody = {1, 0, 0x1C, 3, 0, 1};
    fx::Put32(startBody, 4410);
    fx::Put16(startBody, 16384);
    fx::Put16(startBody, 8192);
    const std::vector<std::vector<uint8_t>> frames =
        soundfx::SplitMp3Frames(soundfx::Mp3Tone(22050, 1, 22050, 32));
    auto block = [&](size_t n) {
        std::vector<uint8_t> data = frames[2 * n];
        data.insert(data.end(), frames[2 * n + 1].begin(), frames[2 * n + 1].end());
        return fx::Tag(19, soundfx::Mp3BlockBody(1152, data));
    };
    const fx::Bytes head = {0x0A, 0x2A, 0x97, 0x03, 0x00, 0x00};
    return fx::Movie('F', 8,
                     fx::BackgroundTag(255, 255, 255) + fx::Tag(14, defineBody) + fx::Tag(18, head) + block(0) +
                         fx::ShowFrame() + fx::Tag(15, startBody) + block(1) + fx::ShowFrame() + block(2) +
                         fx::ShowFrame() + fx::End());
}

// With the file image kept the stream's head and blocks are copied as they were read;
// without it the stream is mixed anew (the same tone encoded alike: the checks hold for both).
TEST(WriterSounds, EventSoundsStartAtTheirFrameAndStreamsAreCopiedOrMixedIntoOneBlockPerFrame)
{
    fx::Bytes defineBody;
    fx::Bytes startBody;
    const fx::Bytes source = SoundMovie(defineBody, startBody);
    const std::map<int, int> sourceKinds = SoundKinds(source);
    ASSERT_EQ(sourceKinds.size(), 2u);
    for (const auto& [keepIds, keepData] : std::vector<std::pair<int, int>>{{1, 1}, {0, 1}, {1, 0}, {0, 0}}) {
        SCOPED_TRACE(keepIds * 10 + keepData);
        const std::vector<uint8_t> file = Rewrite(source, keepIds, nullptr, keepData);
        const std::vector<WrittenTag> tags = RootTags(file);

        // The definition precedes its start; the start names the definition's id.
        const std::vector<WrittenTag> defines = TagsOf(tags, 14);
        const std::vector<WrittenTag> starts = TagsOf(tags, 15);
        ASSERT_EQ(defines.size(), 1u);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_LT(PositionOf(tags, 14), PositionOf(tags, 15));
        EXPECT_EQ(starts[0].frame, 1);
        fx::Bytes expectedStart = startBody;
        expectedStart[0] = defines[0].body[0];
        expectedStart[1] = defines[0].body[1];
        EXPECT_EQ(starts[0].body, expectedStart);
        EXPECT_EQ(fx::Bytes(defines[0].body.begin() + 2, defines[0].body.end()),
                  fx::Bytes(defineBody.begin() + 2, defineBody.end()));

        // One head before the first block, then one block for each frame of the stream.
        const std::vector<WrittenTag> heads = TagsOf(tags, 18);
        const std::vector<WrittenTag> blocks = TagsOf(tags, 19);
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_EQ(heads[0].frame, 0);
        EXPECT_LT(PositionOf(tags, 18), PositionOf(tags, 19));
        ASSERT_EQ(blocks.size(), 3u);
        for (size_t n = 0; n < blocks.size(); ++n)
            EXPECT_EQ(blocks[n].frame, int(n));

        EXPECT_EQ(SoundKinds(file), sourceKinds);
    }
}

// A 16-bit uncompressed stream that pauses in its fourth frame: the mixer cannot take it,
// so it is copied as it was read, in both id modes, and reads back as its two segments.
TEST(WriterSounds, StreamsTheMixerCannotTakeAreCopiedWithTheirPauses)
{
    const fx::Bytes head = {0x02, 0x32, 0x02, 0x00};
    const std::vector<fx::Bytes> bodies = {{1, 0, 2, 0}, {3, 0, 4, 0}, {5, 0, 6, 0}, {7, 0, 8, 0}};
    const fx::Bytes source = fx::Movie(
        'F', 8,
        fx::BackgroundTag(0, 0, 0) + fx::Tag(18, head) + fx::Tag(19, bodies[0]) + fx::ShowFrame() +
            fx::Tag(19, bodies[1]) + fx::ShowFrame() + fx::Tag(19, bodies[2]) + fx::ShowFrame() + fx::ShowFrame() +
            fx::Tag(19, bodies[3]) + fx::ShowFrame() + fx::End());
    for (int keepIds : {1, 0}) {
        SCOPED_TRACE(keepIds);
        const std::vector<uint8_t> file = Rewrite(source, keepIds);
        const std::vector<WrittenTag> tags = RootTags(file);
        const std::vector<WrittenTag> heads = TagsOf(tags, 18);
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_EQ(heads[0].body, head);
        EXPECT_LT(PositionOf(tags, 18), PositionOf(tags, 19));
        const std::vector<WrittenTag> blocks = TagsOf(tags, 19);
        ASSERT_EQ(blocks.size(), 4u);
        const int frames[] = {0, 1, 2, 4};
        for (size_t n = 0; n < blocks.size(); ++n) {
            EXPECT_EQ(blocks[n].frame, frames[n]);
            EXPECT_EQ(blocks[n].body, bodies[n]);
        }
        EXPECT_EQ(TagsOf(tags, 1).size(), 5u);
        EXPECT_EQ(SoundKinds(file), SoundKinds(source));
    }
}

// A clip that starts a sound in its frame and a button with a sound in its first slot,
// both placed, and a video stream placed without any frame of its own.
// A stream head with no block after it (a timeline that declares a stream and never
// feeds it) is written again as it was, in its frame, and not mixed into a stream.
TEST(WriterSounds, StreamHeadsWithoutBlocksAreWrittenAgainInTheirFrame)
{
    const fx::Bytes head = {0x0A, 0x2A, 0x97, 0x03};
    const struct {
        const char* what;
        fx::Bytes tags;
        int frame;   // of the head, from 0
    } cases[] = {
        {"a head in the first frame", fx::Tag(45, head) + fx::ShowFrame() + fx::ShowFrame(), 0},
        {"a head in the second frame", fx::ShowFrame() + fx::Tag(45, head) + fx::ShowFrame(), 1},
    };
    for (const auto& c : cases) {
        for (int keepIds : {1, 0}) {
            SCOPED_TRACE(std::string(c.what) + (keepIds != 0 ? " keeping ids" : " renumbered"));
            const std::vector<WrittenTag> tags =
                RootTags(Rewrite(fx::Movie('F', 10, fx::BackgroundTag(0, 0, 0) + c.tags + fx::End()), keepIds));
            const std::vector<WrittenTag> heads = TagsOf(tags, 45);
            ASSERT_EQ(heads.size(), 1u);
            EXPECT_EQ(heads[0].body, head);
            EXPECT_EQ(heads[0].frame, c.frame);
            EXPECT_TRUE(TagsOf(tags, 18).empty() && TagsOf(tags, 19).empty());
            EXPECT_EQ(TagsOf(tags, 1).size(), 2u);
        }
    }
}

fx::Bytes CopiedSoundsMovie()
{
    const std::vector<uint8_t> mp3 = soundfx::Mp3Tone(1152, 1, 22050, 32);
    const uint32_t samples = uint32_t(soundfx::DecodeMp3(mp3.data(), mp3.size()).Frames());
    const fx::Bytes shape = {2, 0, 0x00, 0x00, 0x00, 0x00, 0x00};
    const fx::Bytes sprite = fx::Bytes{3, 0, 1, 0} + fx::Tag(15, {1, 0, 0}) + fx::ShowFrame() + fx::End();
    const fx::Bytes button = {4, 0, 0, 0, 0, 0x0F, 2, 0, 1, 0, 0x00, 0x00, 0x00};
    const fx::Bytes buttonSound = {4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    const fx::Bytes video = {5, 0, 0, 0, 64, 0, 48, 0, 0, 2};
    auto place = [](uint8_t depth, uint8_t id) { return fx::Tag(26, {0x02, depth, 0, id, 0}); };
    return fx::Movie('F', 8,
                     fx::BackgroundTag(0, 0, 0) + fx::Tag(14, soundfx::DefineSoundBody(1, 0x2A, samples, mp3)) +
                         fx::Tag(2, shape) + fx::Tag(39, sprite) + fx::Tag(34, button) + fx::Tag(17, buttonSound) +
                         fx::Tag(60, video) + place(1, 3) + place(2, 4) + place(3, 5) + fx::ShowFrame() + fx::End());
}

TEST(WriterSounds, ClipsButtonsAndVideosHaveEveryCharacterTheyNameDefined)
{
    const fx::Bytes source = CopiedSoundsMovie();
    for (int keepIds : {1, 0}) {
        SCOPED_TRACE(keepIds);
        const std::vector<WrittenTag> tags = RootTags(Rewrite(source, keepIds));
        const size_t sound = PositionOf(tags, 14);
        ASSERT_LT(sound, tags.size());
        EXPECT_LT(sound, PositionOf(tags, 39));
        const std::vector<WrittenTag> buttonSounds = TagsOf(tags, 17);
        ASSERT_EQ(buttonSounds.size(), 1u);
        EXPECT_LT(PositionOf(tags, 34), PositionOf(tags, 17));
        const std::vector<WrittenTag> buttons = TagsOf(tags, 34);
        ASSERT_EQ(buttons.size(), 1u);
        const fx::Bytes expected = {buttons[0].body[0], buttons[0].body[1], tags[sound].body[0], tags[sound].body[1],
                                    0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(buttonSounds[0].body, expected);
        // The video comes right after the background colour, with no frames.
        ASSERT_GE(tags.size(), 2u);
        EXPECT_EQ(tags[1].code, 60);
        EXPECT_EQ(tags[1].body[2] | tags[1].body[3] << 8, 0);
    }
}

// A movie with ActionScript 3 code: file attributes, binary data, two code blocks and the
// class bindings of the main timeline, a shape no frame places, the binary data and a
// character the movie never defined.
fx::Bytes ScriptMovie()
{
    const fx::Bytes shape = {3, 0, 0x00, 0x00, 0x00, 0x00, 0x00};
    fx::Bytes binary = {5, 0, 0, 0, 0, 0, 'd', 'a', 't', 'a'};
    fx::Bytes bindings;
    fx::Put16(bindings, 4);
    for (const auto& [id, name] : std::vector<std::pair<int, std::string>>{{0, "Main"}, {3, "Art"}, {5, "Blob"}, {9, "Gone"}}) {
        fx::Put16(bindings, uint32_t(id));
        bindings.insert(bindings.end(), name.begin(), name.end());
        bindings.push_back(0);
    }
    const fx::Bytes first = {1, 0, 0, 0, 'a', 0, 0x10, 0x00, 0x2E, 0x00};
    const fx::Bytes second = {1, 0, 0, 0, 'b', 0, 0x10, 0x00, 0x2E, 0x00, 0x00};
    const fx::Bytes exported = {1, 0, 5, 0, 'b', 'l', 'o', 'b', 0};
    return fx::Movie('F', 10,
                     fx::Tag(69, {0x08, 0, 0, 0}) + fx::BackgroundTag(0, 0, 0) + fx::Tag(2, shape) +
                         fx::Tag(87, binary) + fx::Tag(56, exported) + fx::Tag(82, first) + fx::Tag(82, second) +
                         fx::Tag(76, bindings) + fx::ShowFrame() + fx::End());
}

TEST(WriterKeptTags, ScriptMoviesKeepTheirCodeAndClassBindingsUnderTheOutputIds)
{
    const fx::Bytes source = ScriptMovie();
    const std::vector<WrittenTag> sourceTags = RootTags(source);
    for (int keepIds : {1, 0}) {
        SCOPED_TRACE(keepIds);
        const std::vector<uint8_t> file = Rewrite(source, keepIds);
        const std::vector<WrittenTag> tags = RootTags(file);
        ASSERT_GE(tags.size(), 2u);
        EXPECT_EQ(tags[0].code, 69);
        EXPECT_EQ(tags[1].code, 9);

        const std::vector<WrittenTag> code = TagsOf(tags, 82);
        ASSERT_EQ(code.size(), 2u);
        EXPECT_EQ(code[0].body, TagsOf(sourceTags, 82)[0].body);
        EXPECT_EQ(code[1].body, TagsOf(sourceTags, 82)[1].body);

        const std::vector<WrittenTag> binary = TagsOf(tags, 87);
        ASSERT_EQ(binary.size(), 1u);
        EXPECT_EQ(fx::Bytes(binary[0].body.begin() + 2, binary[0].body.end()),
                  fx::Bytes(sourceTags[3].body.begin() + 2, sourceTags[3].body.end()));
        const size_t shapeAt = std::min(PositionOf(tags, 2), PositionOf(tags, 32));
        ASSERT_LT(shapeAt, tags.size());
        const int shapeId = tags[shapeAt].body[0] | tags[shapeAt].body[1] << 8;
        const int binaryId = binary[0].body[0] | binary[0].body[1] << 8;
        EXPECT_NE(shapeId, binaryId);
        // The name the binary data was exported under follows it, under its output id.
        const std::vector<WrittenTag> exports = TagsOf(tags, 56);
        ASSERT_EQ(exports.size(), 1u);
        EXPECT_EQ(exports[0].body, (fx::Bytes{1, 0, uint8_t(binaryId), uint8_t(binaryId >> 8), 'b', 'l', 'o', 'b', 0}));
        EXPECT_LT(PositionOf(tags, 87), PositionOf(tags, 56));

        // Bound characters are defined before the bindings, which come after the code.
        const std::vector<WrittenTag> bindings = TagsOf(tags, 76);
        ASSERT_EQ(bindings.size(), 1u);
        EXPECT_LT(shapeAt, PositionOf(tags, 76));
        EXPECT_LT(PositionOf(tags, 82), PositionOf(tags, 76));
        fx::Bytes expected;
        fx::Put16(expected, 4);
        auto entry = [&](int id, const std::string& name) {
            fx::Put16(expected, uint32_t(id));
            expected.insert(expected.end(), name.begin(), name.end());
            expected.push_back(0);
        };
        entry(0, "Main");
        entry(shapeId, "Art");
        entry(binaryId, "Blob");
        entry(9, "Gone");   // an id nothing defines stays as it was, in either mode
        EXPECT_EQ(bindings[0].body, expected);
    }
}

TEST(WriterKeptTags, SceneDataIsCopiedOnlyWhenItsCountsMatchItsBody)
{
    const struct {
        fx::Bytes body;
        bool kept;
    } cases[] = {
        {{1, 0, 'S', 0, 1, 2, 'L', 0}, true},             // one scene at 0, one label at frame 2
        {{0, 0}, true},                                     // no scenes, no labels
        {{0xFF, 0xFF, 0xFF, 0x7F, 0, 'S', 0, 0}, false},    // a scene count far beyond the body
        {{1, 0, 'S', 0, 1, 2, 'L'}, false},                 // a name without its end
        {{1, 0, 'S', 0, 0, 7}, false},                      // bytes after the tables
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.size());
        const fx::Bytes source = fx::Movie('F', 10, fx::Tag(69, {0x08, 0, 0, 0}) + fx::BackgroundTag(0, 0, 0) +
                                                        fx::Tag(86, c.body) + fx::ShowFrame() + fx::End());
        const std::vector<WrittenTag> scenes = TagsOf(RootTags(Rewrite(source, 1)), 86);
        ASSERT_EQ(scenes.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(scenes[0].body, c.body);
        }
    }
}

// The tags of a movie's root stream and of every sprite body in it, with the sprite a tag
// was read in (0 for the root).
std::vector<std::pair<int, WrittenTag>> TagsWithSprites(const std::vector<uint8_t>& file)
{
    std::vector<std::pair<int, WrittenTag>> all;
    for (const WrittenTag& tag : RootTags(file)) {
        all.emplace_back(0, tag);
        if (tag.code != kTagDefineSprite || tag.body.size() < 4)
            continue;
        // A sprite body read as the tag stream of a movie of its own.
        std::vector<uint8_t> inner = fx::Movie('F', 8, fx::Bytes(tag.body.begin() + 4, tag.body.end()));
        for (const WrittenTag& nested : RootTags(inner))
            all.emplace_back(tag.body[0] | tag.body[1] << 8, nested);
    }
    return all;
}

// Symbols a movie reaches though no frame places them, no export names them and no class
// binds them: clips whose init actions run code, and fonts, which scripts and texts name
// by family. A character nothing reaches is kept as well, once.
TEST(WriterKeptTags, ClipsWithInitActionsAndNamedFontsAreWrittenThoughNothingPlacesThem)
{
    const fx::Bytes emptySprite = fx::Bytes{1, 0, 1, 0} + fx::End();
    const fx::Bytes initActions = {1, 0, 0x07, 0x00};   // stop, end
    const fx::Bytes namedFont2 = fx::Bytes{1, 0, 0x00, 0x00, 4, 'Q', 'z', 'x', 'v', 0, 0, 2, 0};
    const fx::Bytes glyphFont = {1, 0, 2, 0, 0x10, 0x00};
    const fx::Bytes fontInfo = {1, 0, 4, 'Q', 'z', 'x', 'v', 0x00, 'A'};
    const fx::Bytes shape = {1, 0, 0x00, 0x00, 0x00, 0x00, 0x00};
    const fx::Bytes initInSprite = fx::Bytes{2, 0, 1, 0} + fx::Tag(kTagDoInitAction, initActions) + fx::ShowFrame() +
                                   fx::End();
    const struct {
        const char* what;
        fx::Bytes tags;
        int definition;      // code of the definition expected once, 0 for none
        int follower;        // code of the tag that follows it about the same id, 0 for none
        fx::Bytes rest;      // the follower's body after the id
        int initActionTags;  // DoInitAction tags in the whole file
    } cases[] = {
        {"init actions on the main timeline", fx::Tag(kTagDefineSprite, emptySprite) +
                                                  fx::Tag(kTagDoInitAction, initActions),
         kTagDefineSprite, kTagDoInitAction, {0x07, 0x00}, 1},
        {"init actions inside another clip, once", fx::Tag(kTagDefineSprite, emptySprite) +
                                                       fx::Tag(kTagDefineSprite, initInSprite) +
                                                       fx::Tag(26, {0x02, 1, 0, 2, 0}),
         0, 0, {}, 1},
        {"a named DefineFont2", fx::Tag(kTagDefineFont2, namedFont2), kTagDefineFont2, 0, {}, 0},
        {"a DefineFont named by its font info", fx::Tag(kTagDefineFont, glyphFont) + fx::Tag(kTagDefineFontInfo, fontInfo),
         kTagDefineFont, kTagDefineFontInfo, fx::Bytes(fontInfo.begin() + 2, fontInfo.end()), 0},
        {"a shape nothing uses", fx::Tag(32, shape), 32, 0, {}, 0},
    };
    for (const auto& c : cases) {
        for (int keepIds : {1, 0}) {
            SCOPED_TRACE(std::string(c.what) + (keepIds != 0 ? " keeping ids" : " renumbered"));
            const std::vector<uint8_t> file =
                Rewrite(fx::Movie('F', 8, fx::BackgroundTag(0, 0, 0) + c.tags + fx::ShowFrame() + fx::End()), keepIds);
            const std::vector<WrittenTag> tags = RootTags(file);
            int initActionTags = 0;
            for (const auto& [sprite, tag] : TagsWithSprites(file))
                initActionTags += tag.code == kTagDoInitAction ? 1 : 0;
            EXPECT_EQ(initActionTags, c.initActionTags);
            if (c.definition == 0) {
                EXPECT_TRUE(TagsOf(tags, 2).empty() && TagsOf(tags, 32).empty());
                continue;
            }
            ASSERT_EQ(TagsOf(tags, c.definition).size(), 1u);
            const size_t at = PositionOf(tags, c.definition);
            if (c.follower == 0)
                continue;
            ASSERT_LT(at + 1, tags.size());
            EXPECT_EQ(tags[at + 1].code, c.follower);
            ASSERT_GE(tags[at + 1].body.size(), 2u);
            EXPECT_EQ(fx::Bytes(tags[at + 1].body.begin(), tags[at + 1].body.begin() + 2),
                      fx::Bytes(tags[at].body.begin(), tags[at].body.begin() + 2));
            EXPECT_EQ(fx::Bytes(tags[at + 1].body.begin() + 2, tags[at + 1].body.end()), c.rest);
        }
    }
}

// Init actions stay where they were read: one read in a frame of another clip stays in
// that frame of that clip, under the output id of its clip. Those naming an id nothing
// defines are kept as read (and no character written takes the id); one naming a
// character that is no clip, or a clip defined after it, follows that character's id.
TEST(WriterKeptTags, InitActionsStayInTheClipAndFrameTheyWereReadIn)
{
    constexpr uint8_t kTarget = 10, kHolder = 20, kShape = 30, kLater = 40, kNothingInside = 1, kNothingMain = 2;
    const auto init = [](uint8_t id, uint8_t action) { return fx::Tag(kTagDoInitAction, {id, 0, action, 0x00}); };
    const auto sprite = [](uint8_t id, uint8_t frames, const fx::Bytes& tags) {
        return fx::Tag(kTagDefineSprite, fx::Bytes{id, 0, frames, 0} + tags + fx::End());
    };
    const fx::Bytes holderBody = init(kNothingInside, 0x07) + fx::ShowFrame() + init(kTarget, 0x06) + fx::ShowFrame();
    const fx::Bytes source =
        fx::Movie('F', 8, fx::BackgroundTag(0, 0, 0) + sprite(kTarget, 1, fx::ShowFrame()) + sprite(kHolder, 2, holderBody) +
                              fx::Tag(32, {kShape, 0, 0x00, 0x00, 0x00, 0x00, 0x00}) + init(kNothingMain, 0x08) +
                              init(kShape, 0x09) + init(kLater, 0x0A) + sprite(kLater, 1, fx::ShowFrame()) +
                              fx::Tag(kTagDoInitAction, {kNothingMain, 0}) +
                              fx::Tag(26, {0x02, 1, 0, kHolder, 0}) +
                              fx::Tag(26, {0x02, 2, 0, kShape, 0}) + fx::ShowFrame() + fx::End());
    for (int keepIds : {1, 0}) {
        SCOPED_TRACE(keepIds != 0 ? "keeping ids" : "renumbered");
        const std::vector<uint8_t> file = Rewrite(source, keepIds);
        std::map<int, int> definedIds;   // output id -> definition code
        for (const WrittenTag& tag : RootTags(file))
            if ((tag.code == kTagDefineSprite || tag.code == 32) && tag.body.size() >= 2)
                definedIds[tag.body[0] | tag.body[1] << 8] = tag.code;
        EXPECT_EQ(definedIds.count(kNothingInside) + definedIds.count(kNothingMain), 0u);
        // Per action: the sprite it was written in, its frame there and the id it names.
        std::map<uint8_t, std::tuple<int, int, int>> written;
        std::vector<WrittenTag> withoutActions;
        for (const auto& [inSprite, tag] : TagsWithSprites(file))
            if (tag.code == kTagDoInitAction && tag.body.size() == 4)
                EXPECT_TRUE(written.emplace(tag.body[2], std::tuple(inSprite, tag.frame, tag.body[0] | tag.body[1] << 8)).second);
            else if (tag.code == kTagDoInitAction)
                withoutActions.push_back(tag);
        ASSERT_EQ(withoutActions.size(), 1u);
        EXPECT_EQ(withoutActions[0].body, (fx::Bytes{kNothingMain, 0}));
        ASSERT_EQ(written.size(), 5u);
        const auto [holder, targetFrame, target] = written[0x06];
        EXPECT_EQ(definedIds[holder], kTagDefineSprite);
        EXPECT_EQ(targetFrame, 1);
        EXPECT_EQ(definedIds[target], kTagDefineSprite);
        EXPECT_NE(target, holder);
        EXPECT_EQ(written[0x07], std::tuple(holder, 0, int{kNothingInside}));
        EXPECT_EQ(written[0x08], std::tuple(0, 0, int{kNothingMain}));
        EXPECT_EQ(std::get<0>(written[0x09]), 0);
        EXPECT_EQ(definedIds[std::get<2>(written[0x09])], 32);
        EXPECT_EQ(std::get<0>(written[0x0A]), 0);
        EXPECT_EQ(definedIds[std::get<2>(written[0x0A])], kTagDefineSprite);
        EXPECT_EQ(Rewrite(fx::Bytes(file.begin(), file.end()), keepIds), file);
    }
}

// Tags after a timeline's last ShowFrame make a frame players run though it is never
// shown: unless the frame count declared covers it, it is written the same way, and the
// frame count written leaves it out.
TEST(WriterKeptTags, TagsAfterTheLastShowFrameStayAfterIt)
{
    const fx::Bytes shape = {1, 0, 0x00, 0x00, 0x00, 0x00, 0x00};
    const fx::Bytes placeShape = fx::Tag(26, {0x02, 1, 0, 1, 0});
    auto sprite = [&](uint8_t declared) {
        return fx::Tag(kTagDefineSprite, fx::Bytes{2, 0, declared, 0} + placeShape + fx::End());
    };
    const struct {
        const char* what;
        fx::Bytes tags;
        uint16_t declared;        // the movie header's frame count
        int frames;               // written in the header
        int rootShowFrames;
        std::vector<int> spriteTags;   // codes of the written sprite's body, when there is one
        int spriteFrames;
    } cases[] = {
        {"a script after the last ShowFrame", fx::ShowFrame() + fx::Tag(kTagDoAction, {0x07, 0x00}), 1, 1, 1, {}, 0},
        {"a sprite declaring no frame places its shape before End",
         fx::Tag(2, shape) + sprite(0) + fx::Tag(26, {0x02, 1, 0, 2, 0}) + fx::ShowFrame(), 1, 1, 1, {26, 0}, 0},
        {"a placement after the last ShowFrame that the header counts",
         fx::Tag(2, shape) + fx::ShowFrame() + placeShape, 2, 2, 2, {}, 0},
    };
    for (const auto& c : cases) {
        for (int keepIds : {1, 0}) {
            SCOPED_TRACE(std::string(c.what) + (keepIds != 0 ? " keeping ids" : " renumbered"));
            fx::Bytes source = fx::Movie('F', 8, fx::BackgroundTag(0, 0, 0) + c.tags + fx::End());
            source[19] = static_cast<uint8_t>(c.declared);
            const std::vector<uint8_t> file = Rewrite(source, keepIds);
            ASSERT_GT(file.size(), 20u);
            const size_t rectBytes = (5 + 4 * (file[8] >> 3) + 7) / 8;
            EXPECT_EQ(file[8 + rectBytes + 2] | file[8 + rectBytes + 3] << 8, c.frames);
            const std::vector<WrittenTag> tags = RootTags(file);
            EXPECT_EQ(static_cast<int>(TagsOf(tags, 1).size()), c.rootShowFrames);
            EXPECT_EQ(TagsOf(tags, kTagDoAction).size(), TagsOf(RootTags(source), kTagDoAction).size());
            const std::vector<WrittenTag> sprites = TagsOf(tags, kTagDefineSprite);
            ASSERT_EQ(sprites.size(), c.spriteTags.empty() ? 0u : 1u);
            if (sprites.empty())
                continue;
            EXPECT_EQ(sprites[0].body[2] | sprites[0].body[3] << 8, c.spriteFrames);
            std::vector<int> codes;
            for (const auto& [in, tag] : TagsWithSprites(file))
                if (in != 0)
                    codes.push_back(tag.code);
            EXPECT_EQ(codes, c.spriteTags);
        }
    }
}

// A sprite whose stream runs out before its last frame is closed (no ShowFrame, no End):
// the script of that frame is kept in either mode.
TEST(WriterKeptTags, TheScriptOfASpritesUnclosedLastFrameIsKept)
{
    const fx::Bytes sprite = fx::Tag(kTagDefineSprite, fx::Bytes{2, 0, 1, 0} + fx::Tag(kTagDoAction, {0x07, 0x00}));
    const fx::Bytes source =
        fx::Movie('F', 8, fx::BackgroundTag(0, 0, 0) + sprite + fx::Tag(26, {0x02, 1, 0, 2, 0}) + fx::ShowFrame() + fx::End());
    for (int keepIds : {1, 0}) {
        SCOPED_TRACE(keepIds);
        for (int write = 0; write < 2; ++write) {
            const std::vector<uint8_t> file = Rewrite(write == 0 ? source : fx::Bytes(Rewrite(source, keepIds)), keepIds);
            int scripts = 0;
            for (const auto& [in, tag] : TagsWithSprites(file))
                scripts += in != 0 && tag.code == kTagDoAction && tag.body == fx::Bytes{0x07, 0x00};
            EXPECT_EQ(scripts, 1) << "write " << write + 1;
        }
    }
}

// DefineFont2 body without layout whose glyphs are rectangles of the given sizes.
fx::Bytes FontWithoutLayout(const std::vector<std::pair<int, int>>& sizes)
{
    FontBody font;
    font.characterId = 1;
    font.flags = kFontWideCodes;
    font.name = "Box";
    for (size_t i = 0; i < sizes.size(); ++i) {
        const auto [w, h] = sizes[i];
        std::vector<SWFMovieData::OutlinePoint> outline;
        if (w > 0 || h > 0)
            outline = {{0, 0, 0, kOutlineMoveTo}, {w, 0, 0, 0}, {w, -h, 0, 0}, {0, -h, 0, 0}, {0, 0, 0, 0}};
        font.glyphs.push_back(WriteGlyphShape(outline));
        font.codes.push_back(uint16_t('A' + i));
    }
    return WriteFontBody(font);
}

TEST(WriterFontMetrics, FontsWithoutLayoutGetAdvancesAndHeightsFromTheirGlyphs)
{
    struct Case {
        int code;
        std::vector<std::pair<int, int>> glyphs;   // width, height
        std::vector<int> advances;
        int ascent;
        int descent;
    };
    // Bounds are one unit wider on each side than the outline; wide DefineFont2 glyphs (drawn
    // on an em of 20480) count a twentieth; an empty glyph advances 400 units. DefineFont3
    // glyphs lie on that larger em: the metrics are a twentieth of them, the advances stay
    // in the tag's units (a twentieth of them is what a text steps by).
    const Case cases[] = {
        {48, {{500, 700}, {1000, 300}}, {607, 1212}, 566, 283},
        {48, {{19998, 14998}, {0, 0}}, {1210, 484}, 604, 302},
        {75, {{19998, 14998}, {0, 0}, {998, 18}}, {24200, 9680, 1200}, 604, 302},
        {75, {{40000, 100}}, {INT16_MAX}, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.glyphs.front().first));
        fx::Bytes body = FontWithoutLayout(c.glyphs);
        const fx::Bytes raw = fx::Tag(c.code, body, true);
        TagBase tag;
        tag.SetRaw(c.code, int(body.size()), const_cast<uint8_t*>(raw.data()), 6);
        SWFMovieData::FontRecord font(&tag);
        font.codeCount = int(c.glyphs.size());
        font.ResizeCodes();
        ComputeFontMetrics(&font);
        font.definingTag = nullptr;
        ASSERT_NE(font.advances, nullptr);
        for (size_t i = 0; i < c.advances.size(); ++i)
            EXPECT_EQ(font.advances[i], c.advances[i]) << i;
        EXPECT_EQ(font.ascent, c.ascent);
        EXPECT_EQ(font.descent, c.descent);
        EXPECT_EQ(font.leading, 0);
    }
}

}  // namespace

namespace {

fx::Bytes Text(const std::string& text)
{
    fx::Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

}  // namespace

TEST(WriterKeptTags, TagsAboutCharactersAndImportsReadAndWriteTheSameBytes)
{
    const struct {
        int code;
        CharacterNoteRecord record;
        fx::Bytes bytes;
    } notes[] = {
        {kTagDefineScalingGrid, {0x0102, {0x00}}, {0x02, 0x01, 0x00}},
        {kTagDefineFontName, {5, Text("Serif") + Text("(c)")}, fx::Bytes{5, 0} + Text("Serif") + Text("(c)")},
        {kTagCSMTextSettings, {7, {}}, {7, 0}},
    };
    for (const auto& c : notes) {
        SCOPED_TRACE(c.code);
        EXPECT_TRUE(NotesACharacter(c.code));
        EXPECT_EQ(WriteCharacterNote(c.record), std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        CharacterNoteRecord read;
        ASSERT_TRUE(ReadCharacterNote(c.bytes.data(), c.bytes.size(), read));
        EXPECT_EQ(read.characterId, c.record.characterId);
        EXPECT_EQ(read.rest, c.record.rest);
    }
    CharacterNoteRecord shortNote;
    EXPECT_FALSE(ReadCharacterNote(notes[0].bytes.data(), 1, shortNote));

    ImportRecord first;
    first.url = "lib.swf";
    first.entries = {{1, "A"}, {300, "B"}};
    ImportRecord second;
    second.url = "x";
    second.secondForm = true;
    second.entries = {{2, "C"}};
    const struct {
        int code;
        const ImportRecord& record;
        fx::Bytes bytes;
    } imports[] = {
        {kTagImportAssets, first, Text("lib.swf") + fx::Bytes{2, 0, 1, 0} + Text("A") + fx::Bytes{0x2C, 1} + Text("B")},
        {kTagImportAssets2, second, Text("x") + fx::Bytes{1, 0, 1, 0, 2, 0} + Text("C")},
    };
    for (const auto& c : imports) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(WriteImports(c.record), std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        ImportRecord read;
        ASSERT_TRUE(ReadImports(c.code, c.bytes.data(), c.bytes.size(), read));
        EXPECT_EQ(read.url, c.record.url);
        EXPECT_EQ(read.secondForm, c.record.secondForm);
        EXPECT_EQ(read.entries, c.record.entries);
    }
    // Bodies that end inside a field are refused.
    const struct {
        int code;
        fx::Bytes bytes;
    } broken[] = {
        {kTagImportAssets, {'l', 'i', 'b'}},                      // the URL never ends
        {kTagImportAssets, Text("u") + fx::Bytes{2, 0, 1, 0} + Text("A")},   // one entry of two
        {kTagImportAssets, Text("u") + fx::Bytes{1, 0, 1, 0, 'A'}},          // a name without its end
        {kTagImportAssets2, Text("u") + fx::Bytes{1}},            // no room for the reserved bytes
    };
    for (const auto& c : broken) {
        ImportRecord read;
        EXPECT_FALSE(ReadImports(c.code, c.bytes.data(), c.bytes.size(), read)) << c.bytes.size();
    }
}

// A movie of two frames: an import of character 1, placed, the debugger and product tags,
// a placed shape with its scaling grid, an unplaced shape with a font name naming it, and a
// code block read in the second frame.
fx::Bytes KeptTagsMovie(fx::Bytes& importBody)
{
    importBody = Text("lib.swf") + fx::Bytes{1, 0, 1, 0} + Text("Shared");
    const fx::Bytes debugId(16, 0xAB);
    const fx::Bytes product = {3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const fx::Bytes placed = {2, 0, 0x00, 0x00, 0x00, 0x00, 0x00};
    const fx::Bytes unplaced = {3, 0, 0x00, 0x00, 0x00, 0x00, 0x00};
    const fx::Bytes place = {0x02, 1, 0, 2, 0};
    const fx::Bytes code = {1, 0, 0, 0, 'b', 0, 0x10, 0x00, 0x2E, 0x00, 0x00};
    return fx::Movie('F', 10,
                     fx::BackgroundTag(0, 0, 0) + fx::Tag(kTagProductInfo, product) + fx::Tag(kTagImportAssets, importBody) +
                         fx::Tag(kTagEnableDebugger2, fx::Bytes{0, 0} + Text("pw")) + fx::Tag(kTagDebugID, debugId) +
                         fx::Tag(2, placed) + fx::Tag(kTagDefineScalingGrid, {2, 0, 0x00}) + fx::Tag(2, unplaced) +
                         fx::Tag(kTagDefineFontName, fx::Bytes{3, 0} + Text("F") + Text("")) + fx::Tag(26, place) +
                         fx::Tag(26, {0x02, 2, 0, 1, 0}) + fx::ShowFrame() + fx::Tag(kTagDoABC, code) + fx::ShowFrame() + fx::End());
}

TEST(WriterKeptTags, ImportsDebuggerTagsNotesAndLaterCodeKeepTheirPlace)
{
    fx::Bytes importBody;
    const fx::Bytes source = KeptTagsMovie(importBody);
    const std::vector<WrittenTag> sourceTags = RootTags(source);
    for (int keepIds : {1, 0}) {
        SCOPED_TRACE(keepIds);
        const std::vector<uint8_t> file = Rewrite(source, keepIds);
        const std::vector<WrittenTag> tags = RootTags(file);
        ASSERT_GE(tags.size(), 2u);
        // The import comes before any definition, and its id stays the imported one's.
        EXPECT_EQ(tags[1].code, kTagImportAssets);
        EXPECT_EQ(tags[1].body, importBody);
        for (int code : {kTagProductInfo, kTagEnableDebugger2, kTagDebugID}) {
            const std::vector<WrittenTag> found = TagsOf(tags, code);
            ASSERT_EQ(found.size(), 1u) << code;
            EXPECT_EQ(found[0].frame, 0);
            EXPECT_EQ(found[0].body, TagsOf(sourceTags, code)[0].body);
        }
        // The grid follows its shape under the shape's output id; the shape nothing places
        // is kept, with the font name naming it after it.
        const size_t shapeAt = std::min(PositionOf(tags, 2), PositionOf(tags, 32));
        ASSERT_LT(shapeAt + 1, tags.size());
        const int shapeId = tags[shapeAt].body[0] | tags[shapeAt].body[1] << 8;
        EXPECT_EQ(shapeId, 2);   // kept, or the first id the import leaves free
        EXPECT_EQ(tags[shapeAt + 1].code, kTagDefineScalingGrid);
        EXPECT_EQ(tags[shapeAt + 1].body, (fx::Bytes{2, 0, 0x00}));
        const size_t nameAt = PositionOf(tags, kTagDefineFontName);
        ASSERT_EQ(TagsOf(tags, kTagDefineFontName).size(), 1u);
        ASSERT_GT(nameAt, 0u);
        EXPECT_TRUE(tags[nameAt - 1].code == 2 || tags[nameAt - 1].code == 32);
        EXPECT_EQ(tags[nameAt - 1].body[0] | tags[nameAt - 1].body[1] << 8, tags[nameAt].body[0] | tags[nameAt].body[1] << 8);
        // The imported character is placed under the id the import gives it.
        int importPlaced = 0;
        for (const WrittenTag& place : TagsOf(tags, 26))
            importPlaced += place.body.size() >= 5 && (place.body[0] & 0x02) != 0 && place.body[3] == 1 && place.body[4] == 0;
        EXPECT_EQ(importPlaced, 1);
        // The code block stays in its frame.
        const std::vector<WrittenTag> code = TagsOf(tags, kTagDoABC);
        ASSERT_EQ(code.size(), 1u);
        EXPECT_EQ(code[0].frame, 1);
        EXPECT_EQ(TagsOf(tags, 1).size(), 2u);
    }
}

namespace {

// Sounds started together in a frame, beside placements (a reader gives them to the
// placements' key frames) and alone (a reader makes layers of sounds for them), and a
// label of a movie older than version 6, whose text is in the legacy code page.
TEST(WriterSounds, SoundsOfOneFrameAndOldLabelsComeBackAsTheyWereOnASecondWrite)
{
    auto pcm = [](uint16_t id) { return fx::Tag(14, soundfx::DefineSoundBody(id, 0x00, 4, {1, 2, 3, 4})); };
    auto start = [](uint16_t id) { return fx::Tag(15, {static_cast<uint8_t>(id), 0, 0}); };
    auto place = [](uint8_t depth, uint8_t id) { return fx::Tag(26, {0x02, depth, 0, id, 0}); };
    const fx::Bytes shape = {9, 0, 0x00, 0x00, 0x00, 0x00, 0x00};
    const fx::Bytes label = {'Y', 'o', 'u', 0xA1, 'r', 'e', 0};
    fx::Bytes tags = fx::BackgroundTag(0, 0, 0) + pcm(1) + pcm(2) + pcm(3) + fx::Tag(2, shape);
    tags = tags + place(1, 9) + place(2, 9) + fx::Tag(43, label) + start(1) + start(2) + start(3) + fx::ShowFrame();
    tags = tags + start(3) + start(1) + start(2) + fx::ShowFrame() + fx::End();
    const fx::Bytes source = fx::Movie('F', 5, tags);
    for (int keepIds : {1, 0}) {
        SCOPED_TRACE(keepIds);
        const std::vector<uint8_t> first = Rewrite(source, keepIds);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(Rewrite(first, keepIds), first);
        // The label keeps its single byte.
        const std::vector<WrittenTag> labels = TagsOf(RootTags(first), 43);
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0].body, label);
    }
}

}  // namespace

namespace {

struct ReadBlock {
    int sprite = 0;   // 0 for the main timeline
    int frame = 0;
    fx::Bytes body;
    bool operator==(const ReadBlock&) const = default;
};

void PrintTo(const ReadBlock& block, std::ostream* out)
{
    *out << "{sprite " << block.sprite << ", frame " << block.frame << ", " << block.body.size() << " bytes}";
}

std::vector<ReadBlock> StreamBlocks(const std::vector<uint8_t>& file)
{
    std::vector<ReadBlock> blocks;
    for (const auto& [sprite, tag] : TagsWithSprites(file))
        if (tag.code == kTagSoundStreamBlock)
            blocks.push_back({sprite, tag.frame, tag.body});
    return blocks;
}

// An MP3 stream by frames: 'S' a block of sound, 's' one of sound at half the rate, '0' a
// block without samples (its segment makes no sound), 'X' a block whose bytes are no MP3,
// '.' a frame without a block. A block after a frame without one starts a new segment of
// the stream. The stream head comes first, or where an 'H' stands (in the frame of the
// block after it), or nowhere after an 'N'; a 'K' is a head of half the rate.
fx::Bytes StreamFrames(const std::string& pattern)
{
    const std::vector<std::vector<uint8_t>> mp3 = soundfx::SplitMp3Frames(soundfx::Mp3Tone(22050, 1, 22050, 32));
    const std::vector<std::vector<uint8_t>> slow = soundfx::SplitMp3Frames(soundfx::Mp3Tone(11025, 1, 11025, 16));
    const fx::Bytes head = fx::Tag(kTagSoundStreamHead, {0x0A, 0x2A, 0x40, 0x02, 0x00, 0x00});
    const fx::Bytes slowHead = fx::Tag(kTagSoundStreamHead, {0x06, 0x26, 0x40, 0x02, 0x00, 0x00});
    const bool headFirst = pattern.find_first_of("HN") == std::string::npos;
    fx::Bytes tags = headFirst ? head : fx::Bytes{};
    size_t next = 0;
    for (char c : pattern) {
        if (c == 'H' || c == 'N' || c == 'K') {
            tags = tags + (c == 'H' ? head : c == 'K' ? slowHead : fx::Bytes{});
            continue;
        }
        if (c == 'S')
            tags = tags + fx::Tag(kTagSoundStreamBlock, soundfx::Mp3BlockBody(576, mp3[next++ % mp3.size()]));
        else if (c == 's')
            tags = tags + fx::Tag(kTagSoundStreamBlock, soundfx::Mp3BlockBody(576, slow[next++ % slow.size()]));
        else if (c == '0')
            tags = tags + fx::Tag(kTagSoundStreamBlock, soundfx::Mp3BlockBody(0, {}));
        else if (c == 'X')
            tags = tags + fx::Tag(kTagSoundStreamBlock, soundfx::Mp3BlockBody(576, {'n', 'o', 'n', 'e'}));
        tags = tags + fx::ShowFrame();
    }
    return tags;
}

}  // namespace

// Streams whose blocks come in every frame, then every other frame, then only at the end;
// one-block segments often carry no samples; blocks before the stream head, or with none;
// heads of another rate mid-stream. Every block is written in the frame (and the timeline)
// it was read in, with its bytes, after the head it was read after, in either id mode, and
// a second write is the first one's bytes.
TEST(WriterSounds, EveryStreamBlockIsWrittenInTheFrameItWasReadIn)
{
    const fx::Bytes shape = {1, 0, 0x00, 0x00, 0x00, 0x00, 0x00};
    auto inClip = [&](const std::string& pattern) {
        fx::Bytes sprite = {2, 0, static_cast<uint8_t>(pattern.size()), 0};
        return fx::Tag(2, shape) + fx::Tag(kTagDefineSprite, sprite + StreamFrames(pattern) + fx::End()) +
               fx::Tag(26, {0x02, 1, 0, 2, 0}) + fx::ShowFrame();
    };
    const struct {
        const char* what;
        fx::Bytes tags;
    } cases[] = {
        {"sound in every frame, then blocks without samples every other frame and at the end",
         StreamFrames("SSSS0.0.0.0....0")},
        {"sound every other frame", StreamFrames("S.S.S.SS")},
        {"blocks without samples alone", StreamFrames("000.0")},
        {"a block that is no MP3 between sound", StreamFrames("SS.X.SS")},
        {"inside a clip", inClip("SSS0.0.0..0")},
        {"blocks before the stream head", StreamFrames("S.SHSSS")},
        {"blocks and no stream head", StreamFrames("NSS.S")},
        {"inside a clip, blocks before the stream head", inClip("S0HSS.S")},
        {"a change of rate and back", StreamFrames("HSSKss.s.HSS")},
        {"blocks without samples under either head", StreamFrames("HS0.K0.ss.0.H0")},
        {"inside a clip, a change of rate", inClip("HSSKss0.s")},
        {"two heads together, at the start and after a pause", StreamFrames("HKss.s.HKs.KHS")},
    };
    for (const auto& c : cases) {
        const fx::Bytes source = fx::Movie('F', 8, fx::BackgroundTag(0, 0, 0) + c.tags + fx::End());
        const std::vector<ReadBlock> read = StreamBlocks(std::vector<uint8_t>(source.begin(), source.end()));
        for (int keepIds : {1, 0}) {
            SCOPED_TRACE(std::string(c.what) + (keepIds != 0 ? " keeping ids" : " renumbered"));
            const std::vector<uint8_t> first = Rewrite(source, keepIds);
            std::vector<ReadBlock> written = StreamBlocks(first);
            // A clip may be renumbered: its blocks are compared by frame and bytes.
            for (ReadBlock& block : written)
                block.sprite = block.sprite != 0 ? 2 : 0;
            EXPECT_EQ(written, read);
            // Each head stays where it was read: after the blocks before it, before its own.
            auto headsAndBlocks = [](const std::vector<uint8_t>& file) {
                std::string order;
                for (const auto& [sprite, tag] : TagsWithSprites(file))
                    if (tag.code == kTagSoundStreamHead || tag.code == kTagSoundStreamBlock)
                        order += tag.code == kTagSoundStreamBlock ? 'b' : tag.body.at(1) == 0x26 ? 'K' : 'H';
                return order;
            };
            EXPECT_EQ(headsAndBlocks(first), headsAndBlocks(std::vector<uint8_t>(source.begin(), source.end())));
            EXPECT_EQ(Rewrite(first, keepIds), first);
        }
    }
}
