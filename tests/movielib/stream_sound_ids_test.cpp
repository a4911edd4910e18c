// Streaming sounds become symbols after the highest character id when a movie is read;
// an id that would not fit in 16 bits drops the sound instead of wrapping to a small id.
// Stand-in handlers take the place of the definition handlers: DefineShape defines its id,
// SoundStreamHead opens a streaming sound with data and its stream start record.
#include <gtest/gtest.h>

#include "Brimcast.h"
#include "SwfFixture.h"
#include "swf/timeline/SpriteParser.h"

using namespace SWFMovieData;
using fx::operator+;

namespace {

const unsigned char kSoundData[4] = {1, 2, 3, 4};

// Symbols sit at index id - 1. The first tag with a given nonzero id fills its slot with a new
// shape and records the id in the session. A zero id, or one whose slot is taken, adds no shape,
// and the movie adopts the tag instead.
TagBase* DefineShapeStandIn(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = new TagDefineShape(*raw);
    const int id = tag->ReadCharacterId();
    auto& symbols = p->m_movie->property->symbols;
    // The list grows just far enough to reach the id, with null gaps, so a lone shape with id 100
    // gives 100 slots and the size equals the highest id.
    if (id > 0 && static_cast<size_t>(id) > symbols.size())
        symbols.resize(static_cast<size_t>(id), nullptr);
    if (id > 0 && symbols[static_cast<size_t>(id) - 1] == nullptr) {
        auto* shape = new CShape();
        symbols[static_cast<size_t>(id) - 1] = shape;
        tag->ParseInto(shape);
        p->m_session.definedIds->push_back(id);
    } else {
        p->m_movie->AdoptTag(tag);
    }
    return tag;
}

TagBase* StreamHeadStandIn(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = new TagSoundStreamHead(*raw);
    p->m_movie->AdoptTag(tag);
    auto* sound = new CSound();
    sound->data = const_cast<unsigned char*>(kSoundData);   // not owned by the sound
    sound->dataLength = sizeof kSoundData;
    auto* record = new SoundInfo();
    record->sync = 2;
    p->m_pendingSounds.push_back(record);
    p->m_session.streamSounds->push_back(sound);
    // The sound has no id yet, so the session keeps the address of the record's id field. The
    // number chosen later arrives through this pointer, and the record must stay in place until
    // then.
    p->m_session.idSlots->push_back(&record->sound);
    return tag;
}

class StreamSoundIdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_shape = CSpriteParser::FindHandler(kTagDefineShape);
        m_head = CSpriteParser::FindHandler(kTagSoundStreamHead);
        CSpriteParser::SetHandler(kTagDefineShape, DefineShapeStandIn);
        CSpriteParser::SetHandler(kTagSoundStreamHead, StreamHeadStandIn);
    }
    void TearDown() override
    {
        CSpriteParser::SetHandler(kTagDefineShape, m_shape);
        CSpriteParser::SetHandler(kTagSoundStreamHead, m_head);
    }
    SpriteTagHandler m_shape = nullptr;
    SpriteTagHandler m_head = nullptr;
};

TEST_F(StreamSoundIdTest, StreamSoundsTakeTheIdsAfterTheHighestOneOrAreDropped)
{
    struct Case {
        const char* what;
        uint16_t highestId;
        size_t symbols;       // after the parse
        uint16_t soundId;     // in the stream start record; 0: dropped
    };
    // A stream sound takes the highest id plus one. 65534 gives 65535, the last value 16 bits
    // hold; 65535 would give 65536, which wraps to 0, so that sound is dropped and the list stays
    // at 65535 entries.
    const std::vector<Case> cases = {
        {"ids to spare", 100, 101, 101},
        {"the last 16-bit id", 65534, 65535, 65535},
        {"no id left", 65535, 65535, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::Bytes shape;
        fx::Put16(shape, c.highestId);
        const fx::Bytes tags = fx::Tag(kTagDefineShape, shape) + fx::Tag(kTagSoundStreamHead, {0, 0, 0, 0}) +
                               fx::ShowFrame() + fx::End();
        fx::TempFile file(fx::Movie('F', 8, tags));
        CMovie* movie = nullptr;
        ASSERT_EQ(1, ParseSWF(&movie, file.path(), nullptr, 1));
        ASSERT_NE(nullptr, movie->property);
        EXPECT_EQ(c.symbols, movie->property->symbols.size());
        ASSERT_EQ(1u, movie->scenes.size());
        const LayerRecord* stream = nullptr;
        for (const LayerRecord* l : movie->scenes[0]->layers)
            if (l->name == "StreamSoundLayer")
                stream = l;
        ASSERT_NE(nullptr, stream);
        // The keyframe and its start record are expected even when the sound is dropped; only the
        // id in the record is then 0.
        ASSERT_EQ(1u, stream->keyframes.size());
        ASSERT_NE(nullptr, stream->keyframes[0]->sound);
        EXPECT_EQ(c.soundId, stream->keyframes[0]->sound->sound);
        if (c.soundId != 0) {
            const CSymbol* sound = movie->property->symbols.back();
            ASSERT_NE(nullptr, sound);
            EXPECT_EQ(4, sound->GetType());
            EXPECT_EQ(c.soundId, sound->characterId);
        }
        DeleteMovie(movie);
    }
}

}  // namespace
