// The sound handlers: DefineSound makes a sound symbol, StartSound a sound record of the
// frame, SoundStreamHead/2 open a timeline's streaming sound and SoundStreamBlock feeds
// it. A stream that pauses for a frame goes on in a new streaming sound of the same format.
#include <algorithm>
#include <memory>

#include "media/SoundImpl.h"
#include "swf/codecs/SoundTagCodec.h"
#include "swf/timeline/SpriteParser.h"

using SWFMovieData::CSound;
using SWFMovieData::CSymbol;

namespace {

// A sound record that marks the frame where a streaming-sound segment starts; its first
// UI16 receives the sound's character id when parsing ends.
void AddStreamStart(CSpriteParser* p)
{
    auto* record = new SoundInfo();
    record->sync = kStreamStartSync;
    p->m_pendingSounds.push_back(record);
    p->m_session.idSlots->push_back(&record->sound);
}

// Makes the sound the timeline's current streaming sound. Without the session's lists
// there is nowhere to keep it: it is released, keeping its tag with the movie.
void OpenStreamSound(CSpriteParser* p, std::unique_ptr<CSoundImpl> sound)
{
    if (p->m_session.streamSounds == nullptr || p->m_session.idSlots == nullptr) {
        p->m_movie->AdoptTag(sound->definingTag);
        sound->definingTag = nullptr;
        p->m_currentStreamSound = nullptr;
        return;
    }
    p->m_session.streamSounds->push_back(sound.get());
    p->m_currentStreamSound = sound.release();
    AddStreamStart(p);
}

// The current segment when it has no block yet and its start record waits for this
// frame's end: a head read now takes it over (a frame holds one segment start).
bool CurrentSegmentIsOpenInThisFrame(const CSpriteParser* p)
{
    const CParseSession& session = p->m_session;
    if (p->m_currentStreamSound == nullptr || session.streamSounds == nullptr || session.idSlots == nullptr ||
        session.streamSounds->empty() || session.idSlots->empty() ||
        session.streamSounds->back() != p->m_currentStreamSound ||
        p->m_movie->StreamBlocksOf(p->m_currentStreamSound) != nullptr)
        return false;
    const uint16_t* slot = session.idSlots->back();
    return std::any_of(p->m_pendingSounds.begin(), p->m_pendingSounds.end(),
                       [slot](const SoundInfo* record) { return &record->sound == slot; });
}

// The new head's sound replaces the current segment's; the replaced head stays with the
// movie, noted before the new one.
void ReplaceOpenSegment(CSpriteParser* p, std::unique_ptr<CSoundImpl> sound)
{
    CSound* replaced = p->m_currentStreamSound;
    TagBase* earlier = replaced->definingTag;
    if (earlier != nullptr) {
        p->m_movie->AdoptTag(earlier);
        replaced->definingTag = nullptr;
        p->m_movie->NoteEarlierStreamHead(earlier, sound->definingTag);
    }
    p->m_session.streamSounds->back() = sound.get();
    p->m_currentStreamSound = sound.release();
    delete replaced;
}

template <class HeadTag>
TagBase* OnStreamHead(CSpriteParser* p, TagBase* raw)
{
    std::unique_ptr<HeadTag> tag(new HeadTag(*raw));
    auto sound = std::make_unique<CSoundImpl>(nullptr);
    HeadTag* head = tag.release();
    head->ParseIntoSound(sound.get());   // the sound owns its head from here on
    if (CurrentSegmentIsOpenInThisFrame(p))
        ReplaceOpenSegment(p, std::move(sound));
    else
        OpenStreamSound(p, std::move(sound));
    p->m_streamGap = 0;   // a head after a pause begins the next segment itself
    return head;
}

// The stream's next segment after a pause: a new sound in the current one's format,
// with a copy of its head tag.
void ContinueAfterGap(CSpriteParser* p)
{
    auto* current = dynamic_cast<CSoundImpl*>(p->m_currentStreamSound);
    auto sound = std::make_unique<CSoundImpl>(nullptr);
    if (current != nullptr) {
        sound->SetFormatFields(current->FormatFields());
        sound->seekSamples = current->seekSamples;
        sound->bareSamples = StreamBlocksHoldSamples(current->format);
    }
    if (p->m_currentStreamSound != nullptr && p->m_currentStreamSound->definingTag != nullptr) {
        TagBase* copy = CreateTagObject(*p->m_currentStreamSound->definingTag);
        if (!copy->BindSymbol(sound.get()))
            p->m_movie->AdoptTag(copy);
    }
    OpenStreamSound(p, std::move(sound));
}

}  // namespace

TagBase* CSpriteParser::OnDefineSound(CSpriteParser* p, TagBase* raw, void*)
{
    std::unique_ptr<TagDefineSound> tag(new TagDefineSound(*raw));
    auto* sound = new CSoundImpl(nullptr);
    TagDefineSound* defining = tag.release();
    defining->BindSymbol(sound);   // owned by the sound from here on
    defining->ParseIntoSound(sound);
    p->FileDefinition(sound, sound->characterId);
    return defining;
}

TagBase* CSpriteParser::OnStartSound(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = new TagStartSound(*raw);
    p->m_movie->AdoptTag(tag);
    auto* record = new SoundInfo();
    p->m_pendingSounds.push_back(record);
    tag->ParseSoundInfo(record);
    return tag;
}

TagBase* CSpriteParser::OnSoundStreamHead(CSpriteParser* p, TagBase* raw, void*)
{
    return OnStreamHead<TagSoundStreamHead>(p, raw);
}

TagBase* CSpriteParser::OnSoundStreamHead2(CSpriteParser* p, TagBase* raw, void*)
{
    return OnStreamHead<TagSoundStreamHead2>(p, raw);
}

TagBase* CSpriteParser::OnSoundStreamBlock(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = new TagSoundStreamBlock(*raw);
    p->m_movie->AdoptTag(tag);
    // A block before any stream head of this timeline has no sound to go to: it stays with
    // the movie (in its frame, on the main timeline).
    if (p->m_currentStreamSound == nullptr) {
        p->NoteMainTimelineFrame(tag);
        return tag;
    }
    if (p->m_streamGap != 0) {
        ContinueAfterGap(p);
        p->m_streamGap = 0;
        if (p->m_currentStreamSound == nullptr)
            return tag;
    }
    p->m_movie->NoteStreamBlock(p->m_currentStreamSound, tag, p->m_currentFrame);
    tag->AppendToSound(p->m_currentStreamSound);
    if (p->m_streamLayer != nullptr)
        p->m_streamLayer->lastFrame = std::max(p->m_streamLayer->lastFrame, p->m_currentFrame);
    return tag;
}
