// Where ShowFrame puts the sound records of its frame, and the order of the timeline's
// layers. The records come from a stand-in StartSound handler of the kind the sound
// handlers use: the body's first byte is the sync value.
#include <gtest/gtest.h>

#include <memory>

#include "tagstream_fixture.h"

using namespace tagstream;
using namespace SWFMovieData;

namespace {

TagBase* PendingSound(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = new TagStartSound(*raw);
    p->m_movie->AdoptTag(tag);
    auto* record = new SoundInfo();
    record->sync = tag->GetLength() > 0 ? tag->GetBody()[0] : 0;
    record->sound = static_cast<uint16_t>(100 + p->m_pendingSounds.size());
    p->m_pendingSounds.push_back(record);
    if (p->m_session.idSlots != nullptr)
        p->m_session.idSlots->push_back(&record->sound);
    return tag;
}

class SoundLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_start = CSpriteParser::FindHandler(kTagStartSound);
        CSpriteParser::SetHandler(kTagStartSound, PendingSound);
    }
    void TearDown() override { CSpriteParser::SetHandler(kTagStartSound, m_start); }
    SpriteTagHandler m_start = nullptr;
    static Stream& Event(Stream& s) { return s.Tag(kTagStartSound, {0}); }
    static Stream& StreamStart(Stream& s) { return s.Tag(kTagStartSound, {2}); }
};

TEST_F(SoundLayerTest, EventSoundsTakeFreeKeyFramesThenSoundLayers)
{
    Stream s;
    s.FrameLabel("intro").PlaceObject2(NewAt(1, 3));
    Event(s);   // -> the label's key frame
    Event(s);   // -> the placement's key frame
    Event(s);   // -> EventSoundLayer1
    Event(s);   // -> EventSoundLayer2
    s.ShowFrame();
    Event(s);   // frame 2: no key frames here -> EventSoundLayer1 again
    s.ShowFrame().End();
    Parsed p(s.bytes());

    ASSERT_EQ((std::vector<std::string>{"Layer 1", "EventSoundLayer1", "EventSoundLayer2", "Label Layer"}),
              [&] {
                  std::vector<std::string> names;
                  for (LayerRecord* l : p.root->layers)
                      names.push_back(l->name);
                  return names;
              }());
    EXPECT_EQ(100, p.Layer("Label Layer")->keyframes.at(0)->sound->sound);
    EXPECT_EQ(101, p.Layer("Layer 1")->keyframes.at(0)->sound->sound);
    const LayerRecord* first = p.root->layers[1];
    const LayerRecord* second = p.root->layers[2];
    ASSERT_EQ(2u, first->keyframes.size());
    EXPECT_EQ(102, first->keyframes[0]->sound->sound);
    EXPECT_EQ(2, first->keyframes[1]->frame);
    EXPECT_EQ(100, first->keyframes[1]->sound->sound);
    EXPECT_EQ(2, first->lastFrame);
    ASSERT_EQ(1u, second->keyframes.size());
    EXPECT_EQ(103, second->keyframes[0]->sound->sound);
}

TEST_F(SoundLayerTest, StreamStartsGetOneKeyFramePerFrame)
{
    Stream s;
    StreamStart(s);
    StreamStart(s);   // the frame is covered already: not placed (the movie keeps the record)
    s.ShowFrame().ShowFrame();
    StreamStart(s);
    s.ShowFrame().FrameLabel("end").DoAction().ShowFrame().End();
    Parsed p(s.bytes());

    const LayerRecord* stream = p.Layer("StreamSoundLayer");
    ASSERT_NE(nullptr, stream);
    ASSERT_EQ(2u, stream->keyframes.size());
    EXPECT_EQ(1, stream->keyframes[0]->frame);
    EXPECT_EQ(3, stream->keyframes[1]->frame);
    ASSERT_EQ(3u, p.slots.size());
    EXPECT_NE(nullptr, p.slots[0]);
    EXPECT_NE(nullptr, p.slots[2]);
    // Order: depth layers, event-sound layers, stream layer, label layers, action layer.
    EXPECT_EQ("StreamSoundLayer", p.root->layers.at(0)->name);
    EXPECT_EQ("Label Layer", p.root->layers.at(1)->name);
}

TEST_F(SoundLayerTest, RecordsOfAnUnfinishedFrameReleaseTheirSlots)
{
    Stream s;
    s.ShowFrame();
    Event(s);
    StreamStart(s);   // no ShowFrame follows
    Parsed p(s.bytes());
    ASSERT_EQ(2u, p.slots.size());
    EXPECT_EQ(nullptr, p.slots[0]);
    EXPECT_EQ(nullptr, p.slots[1]);
}

// A stream that pauses goes on in a new segment where its blocks resume; its layer ends
// with the last frame that had a block (the writer mixes a block for every frame up to it).
TEST(StreamPause, SegmentsStartWhereBlocksResumeAndTheLayerEndsWithTheLastBlock)
{
    const Bytes head = {0x00, 0x00, 0x02, 0x00};   // uncompressed 8-bit mono, 2 samples a block
    const Bytes block = {0x80, 0x81};
    Stream s;
    s.Tag(kTagSoundStreamHead, head).Tag(kTagSoundStreamBlock, block).ShowFrame();
    s.Tag(kTagSoundStreamBlock, block).ShowFrame().Tag(kTagSoundStreamBlock, block).ShowFrame();
    s.ShowFrame().ShowFrame();   // frames 4 and 5 pause
    s.Tag(kTagSoundStreamBlock, block).ShowFrame().Tag(kTagSoundStreamBlock, block).ShowFrame();
    s.ShowFrame().End();
    Parsed p(s.bytes());
    const std::vector<std::unique_ptr<CSound>> owned(p.sounds.begin(), p.sounds.end());   // no symbol list here
    const LayerRecord* stream = p.Layer("StreamSoundLayer");
    ASSERT_NE(nullptr, stream);
    std::vector<int> keys;
    for (const KeyFrameRecord* key : stream->keyframes)
        keys.push_back(key->frame);
    EXPECT_EQ((std::vector<int>{1, 6}), keys);
    EXPECT_EQ(7, stream->lastFrame);
    ASSERT_EQ(2u, p.sounds.size());
    EXPECT_EQ(6u, p.sounds[0]->dataLength);
    EXPECT_EQ(4u, p.sounds[1]->dataLength);
}

}  // namespace
