// The timeline writer: a clip's layers and key frames back into PlaceObject2,
// RemoveObject2, FrameLabel, StartSound, SoundStreamHead and SoundStreamBlock, DoAction,
// ShowFrame and End tags. Only what changes from one key frame to the next is written.
#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>

#include "WorkContext.h"
#include "media/StreamSoundWriter.h"
#include "swf/codecs/SoundTagCodec.h"
#include "swf/io/BitStream.h"
#include "swf/timeline/TweenDetection.h"
#include "swf/writer/CharacterBuilder.h"

using SWFMovieData::CMovieClip;
using SWFMovieData::CSound;
using SWFMovieData::CSymbol;
using SWFMovieData::CVideo;
using SWFMovieData::ElementRecord;
using SWFMovieData::KeyFrameRecord;
using SWFMovieData::LayerRecord;

// The state of one timeline being written.
class CTimelineWriter {
public:
    CTimelineWriter(CCharacterBuilder& builder, CMovieClip* clip, bool spriteMode, bool movieScene)
        : m_builder(builder), m_clip(clip), m_sprite(spriteMode), m_movieScene(movieScene), m_out(1)
    {
    }

    std::vector<uint8_t> Write(CWorkContext* context, int share, bool lastScene);

private:
    int FrameCount() const;
    void ComputeBaseDepths();
    void WriteLayerFrame(size_t i, int e);
    void WriteKeyFrame(size_t i, int e, KeyFrameRecord* key, KeyFrameRecord* previous);
    void WriteKeySound(size_t i, int e, const SoundInfo& entry);
    int StreamEndFrame(size_t i, int e) const;
    void OpenStream(int frames);
    void WriteStreamBlock(int e);
    bool HasStreamSound() const;
    void CloseStream()
    {
        if (m_stream != nullptr)
            m_stream->Close();
        m_stream.reset();
    }
    void WritePlacement(size_t i, int e, KeyFrameRecord* key, KeyFrameRecord* previous, size_t k);
    void WriteMotionKey(size_t i, int e, KeyFrameRecord* previous, KeyFrameRecord* key, size_t k);
    void WriteMorphRatio(size_t i, int e, KeyFrameRecord* key, KeyFrameRecord* next, size_t k);
    void WriteVideoUpdates(size_t i, int e, KeyFrameRecord* key);
    void WriteVideoFrame(CVideo* video, int offset);
    void WriteRemoveObject(size_t i, size_t k);
    void WriteActions(int e);
    void WriteClosing(bool lastScene, int frames);
    void AppendPlace(TagPlaceObject2& tag);

    bool IsMask(size_t i) const
    {
        const int flags = m_clip->layers[i]->flags;
        return (flags & kLayerMaskGroup) != 0 && (flags & kLayerMask) != 0;
    }
    // Elements written of a key frame: a mask layer places only its first.
    size_t WrittenCount(size_t i, size_t count) const { return IsMask(i) ? std::min<size_t>(count, 1) : count; }
    uint16_t Depth(size_t i, size_t k) const { return static_cast<uint16_t>(m_base[i] + static_cast<int>(k)); }
    CSymbol* SymbolOf(const ElementRecord* element) const
    {
        return element != nullptr ? m_builder.SymbolAt(element->characterId) : nullptr;
    }
    static int TypeOf(const CSymbol* symbol) { return symbol != nullptr ? symbol->GetType() : -1; }

    CCharacterBuilder& m_builder;
    CMovieClip* m_clip;
    bool m_sprite;
    bool m_movieScene;   // a scene of the movie's main timeline: its later frames take the kept tags
    BufManager m_out;
    std::vector<int> m_base;
    std::vector<KeyFrameRecord*> m_actionKeys;
    // The timeline's streaming sound, mixed anew from its segments; null when the mixer
    // cannot be opened (no stream is written then).
    std::unique_ptr<CStreamSoundWriter> m_stream;
    bool m_streamHeadWritten = false;
    // A stream whose segments still hold the blocks read, in the frames they were read
    // in, is copied as it was: its head at the first segment's frame, each block in its
    // frame (mixing would encode it anew, and the mixer takes MP3 only).
    bool PrepareStreamCopy();
    bool CopyStreamBlocks(int e);
    const TagBase* m_copiedHead = nullptr;
    int m_copiedHeadFrame = 0;
    std::multimap<int, const TagBase*> m_copiedBlocks;   // frame (from 1) -> block
};

namespace {

// Frame slots of a video's stream record.
int VideoSlots(CVideo* video)
{
    return video != nullptr && video->frameTable != nullptr ? video->frameTable->SlotCount() : 0;
}

// The ratio of a video placement: the frame offset modulo (slots - 1); 0 for streams of
// one slot or none.
uint16_t VideoRatio(CVideo* video, int offset)
{
    const int slots = VideoSlots(video);
    if (slots <= 1 || offset < 0)
        return 0;
    return static_cast<uint16_t>(offset % (slots - 1));
}

void SetIdentityTransform(SWFColorTransform& cx)
{
    cx = SWFColorTransform();
}

}  // namespace

int CTimelineWriter::FrameCount() const
{
    return ClipFrameCount(m_clip);
}

void CTimelineWriter::ComputeBaseDepths()
{
    m_base.assign(m_clip->layers.size() + 1, 1);
    for (size_t i = 0; i < m_clip->layers.size(); ++i) {
        size_t widest = 0;
        for (const KeyFrameRecord* key : m_clip->layers[i]->keyframes)
            widest = std::max(widest, key->elements.size());
        m_base[i + 1] = m_base[i] + static_cast<int>(widest);
    }
}

void CTimelineWriter::AppendPlace(TagPlaceObject2& tag)
{
    if (tag.BuildBody() != 0)
        AppendBuiltTag(tag, &m_out);
}

void CTimelineWriter::WriteRemoveObject(size_t i, size_t k)
{
    const uint16_t depth = Depth(i, k);
    const uint8_t body[2] = {static_cast<uint8_t>(depth & 0xFF), static_cast<uint8_t>(depth >> 8)};
    AppendTag(kTagRemoveObject2, body, 2, &m_out);
}

void CTimelineWriter::WriteVideoFrame(CVideo* video, int offset)
{
    const int slots = VideoSlots(video);
    if (slots <= 0 || offset < 0)
        return;
    TagVideoFrame frame;
    if (frame.BuildFromVideo(video, offset % slots) == 0)
        AppendBuiltTag(frame, &m_out);
}

void CTimelineWriter::WriteKeyFrame(size_t i, int e, KeyFrameRecord* key, KeyFrameRecord* previous)
{
    if (!key->label.empty()) {
        TagFrameLabel label;
        label.m_label = key->label;
        if (label.BuildBody() != 0)
            AppendBuiltTag(label, &m_out);
    }
    if (key->sound != nullptr)
        WriteKeySound(i, e, *key->sound);
    const size_t previousCount = previous != nullptr ? previous->elements.size() : 0;
    const size_t common = std::min(previousCount, key->elements.size());
    size_t k = 0;
    for (; k < WrittenCount(i, common); ++k)
        WritePlacement(i, e, key, previous, k);
    for (size_t r = k; r < previousCount; ++r)
        WriteRemoveObject(i, r);
    for (k = common; k < WrittenCount(i, key->elements.size()); ++k)
        WritePlacement(i, e, key, previous, k);
}

void CTimelineWriter::WriteKeySound(size_t i, int e, const SoundInfo& entry)
{
    auto* sound = dynamic_cast<CSound*>(m_builder.SymbolAt(entry.sound));
    if (sound == nullptr)
        return;   // a sound the movie never defined
    if (IsStreamStart(entry)) {
        if (m_stream != nullptr)
            m_stream->AddSource(sound, &entry, StreamEndFrame(i, e));
        return;
    }
    if (IsStreamSound(sound))
        return;   // a stream segment has no definition a StartSound could name
    m_builder.WriteCharacter(entry.sound, &m_out, true);
    TagStartSound start;
    start.BuildFromSoundInfo(&entry, m_builder.GetCharacterId(entry.sound));
    AppendBuiltTag(start, &m_out);
}

// A stream segment plays until the next plain key frame of its layer, or to the layer's end.
int CTimelineWriter::StreamEndFrame(size_t i, int e) const
{
    const LayerRecord* layer = m_clip->layers[i];
    const std::vector<KeyFrameRecord*>& keys = layer->keyframes;
    size_t at = 0;
    for (size_t n = 0; n < keys.size(); ++n)
        if (keys[n]->frame - 1 <= e)
            at = n;
    for (size_t n = at + 1; n < keys.size(); ++n)
        if (keys[n]->tweenKind == kTweenNone)
            return keys[n]->frame;
    return layer->lastFrame;
}

// Only timelines with stream segments open the mixer (its encoder is costly to set up).
bool CTimelineWriter::HasStreamSound() const
{
    for (const LayerRecord* layer : m_clip->layers)
        for (const KeyFrameRecord* key : layer->keyframes)
            if (key->sound != nullptr && IsStreamStart(*key->sound))
                return true;
    return false;
}

void CTimelineWriter::OpenStream(int frames)
{
    const SWFMovieData::CMovie* movie = m_builder.Movie();
    if (movie == nullptr || movie->property == nullptr)
        return;
    m_stream = std::make_unique<CStreamSoundWriter>();
    bool ok = false;
    m_stream->Open(movie->property, frames, &ok);
    if (!ok) {
        m_stream->Close();
        m_stream.reset();
    }
}

bool CTimelineWriter::PrepareStreamCopy()
{
    const SWFMovieData::CMovie* movie = m_builder.Movie();
    if (movie == nullptr)
        return false;
    std::multimap<int, const TagBase*> blocks;
    const TagBase* head = nullptr;
    int headFrame = 0;
    for (const LayerRecord* layer : m_clip->layers) {
        if ((layer->flags & kLayerHidden) != 0)
            continue;
        for (size_t n = 0; n < layer->keyframes.size(); ++n) {
            const KeyFrameRecord* key = layer->keyframes[n];
            if (key->sound == nullptr || !IsStreamStart(*key->sound))
                continue;
            const auto* segment = dynamic_cast<const CSound*>(m_builder.SymbolAt(key->sound->sound));
            if (segment == nullptr || !IsStreamSound(segment) || !m_builder.IsLiveTag(segment->definingTag))
                return false;
            // Every segment shares the first one's head.
            const TagBase* own = segment->definingTag;
            if (head == nullptr) {
                head = own;
                headFrame = key->frame;
            } else if (own->GetCode() != head->GetCode() || own->GetLength() != head->GetLength() ||
                       std::memcmp(own->GetBody(), head->GetBody(), static_cast<size_t>(own->GetLength())) != 0) {
                return false;
            }
            headFrame = std::min(headFrame, key->frame);
            // Its blocks lie between its key frame and the layer's next one.
            const int until = n + 1 < layer->keyframes.size() ? layer->keyframes[n + 1]->frame : INT_MAX;
            const std::vector<SWFMovieData::CMovie::StreamBlockNote>* notes = movie->StreamBlocksOf(segment);
            if (notes == nullptr)
                continue;
            for (const auto& note : *notes) {
                if (note.frame < key->frame || note.frame >= until || !m_builder.IsLiveTag(note.block))
                    return false;
                blocks.emplace(note.frame, note.block);
            }
        }
    }
    if (head == nullptr)
        return false;
    m_copiedHead = head;
    m_copiedHeadFrame = headFrame;
    m_copiedBlocks = std::move(blocks);
    return true;
}

bool CTimelineWriter::CopyStreamBlocks(int e)
{
    if (m_copiedHead == nullptr)
        return false;
    if (e + 1 == m_copiedHeadFrame)
        m_out.Append(m_copiedHead->GetRawTag(), m_copiedHead->GetTotalLength(), 0);
    const auto [first, last] = m_copiedBlocks.equal_range(e + 1);
    for (auto it = first; it != last; ++it)
        m_out.Append(it->second->GetRawTag(), it->second->GetTotalLength(), 0);
    return true;
}

void CTimelineWriter::WriteStreamBlock(int e)
{
    if (CopyStreamBlocks(e))
        return;
    if (m_stream == nullptr || !m_stream->RemoveFinishedSources(e))
        return;
    if (!m_streamHeadWritten) {
        TagSoundStreamHead head;
        head.BuildFromStream(m_stream.get());
        AppendBuiltTag(head, &m_out);
        m_streamHeadWritten = true;
    }
    TagSoundStreamBlock block;
    if (block.BuildFromStream(m_stream.get()) == 1)
        AppendBuiltTag(block, &m_out);
}

void CTimelineWriter::WritePlacement(size_t i, int e, KeyFrameRecord* key, KeyFrameRecord* previous, size_t k)
{
    ElementRecord* cur = key->elements[k];
    ElementRecord* prev = previous != nullptr && k < previous->elements.size() ? previous->elements[k] : nullptr;
    CSymbol* symbol = SymbolOf(cur);
    if (symbol == nullptr)
        return;   // a character the movie never defined
    const int type = TypeOf(symbol);
    const int prevType = TypeOf(SymbolOf(prev));
    const bool same = prev != nullptr && prev->characterId == cur->characterId;
    bool replace = false;
    if (prev != nullptr) {
        const bool keptClip = same && type == kKindClip && prevType == kKindClip &&
                              (cur->instanceName.empty() || cur->instanceName == prev->instanceName);
        if (!keptClip && (type == kKindClip || type == kKindButton || prevType == kKindClip ||
                          prevType == kKindButton)) {
            WriteRemoveObject(i, k);
            replace = true;
        }
    }
    m_builder.WriteCharacter(cur->characterId, &m_out, true);

    TagPlaceObject2 tag;
    tag.Init();
    if (!cur->instanceName.empty()) {
        tag.m_hasName = 1;
        tag.m_name = cur->instanceName;
    }
    if (cur->clipActions.m_data != nullptr && cur->clipActions.m_length > 0) {
        tag.m_hasClipActions = 1;
        tag.m_clipActions.SetBorrowed(cur->clipActions.m_data, cur->clipActions.m_length);
    }
    const uint16_t id = m_builder.GetCharacterId(cur->characterId);
    if (prev == nullptr || replace) {
        tag.m_hasCharacter = 1;
        tag.SetCharacterId(id);
    } else if (!same || MatricesDiffer(prev->matrix, cur->matrix) ||
               ColorTransformsDiffer(prev->colorTransform, cur->colorTransform)) {
        tag.m_move = 1;
        if (!same) {
            tag.m_hasCharacter = 1;
            tag.SetCharacterId(id);
        }
    }
    if (!same && (type == kKindClip || type == kKindButton)) {
        if (!m_sprite && m_builder.m_framesWritten + e != 0) {
            tag.m_hasRatio = 1;
            tag.m_ratio = static_cast<uint16_t>(key->frame + m_builder.m_framesWritten - 1);
        } else if (m_sprite && e != 0) {
            tag.m_hasRatio = 1;
            tag.m_ratio = static_cast<uint16_t>(key->frame - 1);
        }
    }
    if (cur->matrix != nullptr) {
        tag.m_hasMatrix = 1;
        tag.SetMatrix(*cur->matrix);
    }
    if (cur->colorTransform != nullptr) {
        tag.m_hasColorTransform = 1;
        tag.SetColorTransform(*cur->colorTransform);
    } else if (prev != nullptr && prev->colorTransform != nullptr) {
        tag.m_hasColorTransform = 1;
        SWFColorTransform identity;
        SetIdentityTransform(identity);
        tag.SetColorTransform(identity);
    }
    tag.SetDepth(Depth(i, k));
    if (IsMask(i)) {
        size_t j = i + 1;
        const std::vector<LayerRecord*>& layers = m_clip->layers;
        while (j < layers.size() && (layers[j]->flags & kLayerMaskGroup) != 0 && (layers[j]->flags & kLayerMask) == 0)
            ++j;
        tag.m_hasClipDepth = 1;
        tag.m_clipDepth = static_cast<uint16_t>(m_base[j] - 1);
    }
    auto* video = type == kKindVideo ? dynamic_cast<CVideo*>(symbol) : nullptr;
    const int offset = e - key->frame + 1;
    if (video != nullptr) {
        tag.m_hasRatio = 1;
        tag.m_ratio = VideoRatio(video, offset);
    }
    AppendPlace(tag);
    if (video != nullptr)
        WriteVideoFrame(video, offset);
}

void CTimelineWriter::WriteMotionKey(size_t i, int e, KeyFrameRecord* previous, KeyFrameRecord* key, size_t k)
{
    ElementRecord* cur = key->elements[k];
    ElementRecord* prev = previous != nullptr && k < previous->elements.size() ? previous->elements[k] : nullptr;
    CSymbol* symbol = SymbolOf(cur);
    auto* video = TypeOf(symbol) == kKindVideo ? dynamic_cast<CVideo*>(symbol) : nullptr;
    const bool matrixChanged = MatricesDiffer(prev != nullptr ? prev->matrix : nullptr, cur->matrix);
    const bool colorChanged = ColorTransformsDiffer(prev != nullptr ? prev->colorTransform : nullptr,
                                                    cur->colorTransform);
    if (video == nullptr && !matrixChanged && !colorChanged)
        return;
    TagPlaceObject2 tag;
    tag.Init();
    tag.m_move = 1;
    tag.SetDepth(Depth(i, k));
    if (matrixChanged) {
        tag.m_hasMatrix = 1;
        tag.SetMatrix(cur->matrix != nullptr ? *cur->matrix : SWFMatrix());
    }
    if (colorChanged) {
        tag.m_hasColorTransform = 1;
        tag.SetColorTransform(cur->colorTransform != nullptr ? *cur->colorTransform : SWFColorTransform());
    }
    if (video != nullptr) {
        // The ratio counts from the nearest plain key frame before this one.
        const std::vector<KeyFrameRecord*>& keys = m_clip->layers[i]->keyframes;
        int start = key->frame;
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            if ((*it)->frame - 1 <= e && (*it)->tweenKind == kTweenNone) {
                start = (*it)->frame;
                break;
            }
        tag.m_hasRatio = 1;
        tag.m_ratio = VideoRatio(video, e - start + 1);
    }
    AppendPlace(tag);
    if (video != nullptr)
        WriteVideoFrame(video, e - key->frame + 1);
}

void CTimelineWriter::WriteMorphRatio(size_t i, int e, KeyFrameRecord* key, KeyFrameRecord* next, size_t k)
{
    // Without a later key frame the tween has no end to run towards.
    if (next == nullptr || next->frame <= key->frame)
        return;
    TagPlaceObject2 tag;
    tag.Init();
    tag.m_move = 1;
    tag.m_hasRatio = 1;
    const uint32_t steps = static_cast<uint32_t>(e + 1 - key->frame) << 16;
    tag.m_ratio = static_cast<uint16_t>(steps / static_cast<uint32_t>(next->frame - key->frame));
    tag.SetDepth(Depth(i, k));
    AppendPlace(tag);
}

void CTimelineWriter::WriteVideoUpdates(size_t i, int e, KeyFrameRecord* key)
{
    for (size_t k = 0; k < key->elements.size(); ++k) {
        CSymbol* symbol = SymbolOf(key->elements[k]);
        auto* video = TypeOf(symbol) == kKindVideo ? dynamic_cast<CVideo*>(symbol) : nullptr;
        if (video == nullptr)
            continue;
        const int offset = e - key->frame + 1;
        TagPlaceObject2 tag;
        tag.Init();
        tag.m_move = 1;
        tag.m_hasRatio = 1;
        tag.m_ratio = VideoRatio(video, offset);
        tag.SetDepth(Depth(i, k));
        AppendPlace(tag);
        WriteVideoFrame(video, offset);
    }
}

void CTimelineWriter::WriteLayerFrame(size_t i, int e)
{
    LayerRecord* layer = m_clip->layers[i];
    const std::vector<KeyFrameRecord*>& keys = layer->keyframes;
    if ((layer->flags & kLayerHidden) != 0 || keys.empty() || keys.front()->frame - 1 > e || layer->lastFrame < e)
        return;
    size_t at = 0;
    for (size_t n = 0; n < keys.size(); ++n)
        if (keys[n]->frame - 1 <= e)
            at = n;
    KeyFrameRecord* key = keys[at];
    KeyFrameRecord* previous = at > 0 ? keys[at - 1] : nullptr;
    KeyFrameRecord* next = at + 1 < keys.size() ? keys[at + 1] : nullptr;
    if (e == layer->lastFrame) {
        for (size_t k = 0; k < key->elements.size(); ++k)
            WriteRemoveObject(i, k);
        return;
    }
    if (key->frame == e + 1) {
        // A motion key that opens the layer (or whose element is missing) is a plain
        // placement: there is nothing placed yet to move.
        const bool motion = key->tweenKind == kTweenMotion && previous != nullptr;
        if (key->tweenKind == kTweenNone || key->tweenKind == kTweenShape || (key->tweenKind == kTweenMotion && !motion)) {
            WriteKeyFrame(i, e, key, previous);
            if (key->actions.m_data != nullptr && key->actions.m_length > 0)
                m_actionKeys.push_back(key);
        } else if (motion) {
            for (size_t k = 0; k < WrittenCount(i, key->elements.size()); ++k) {
                if (k < previous->elements.size())
                    WriteMotionKey(i, e, previous, key, k);
                else
                    WritePlacement(i, e, key, previous, k);
            }
            if (key->actions.m_data != nullptr && key->actions.m_length > 0)
                m_actionKeys.push_back(key);
        } else {
            WriteVideoUpdates(i, e, key);
        }
        return;
    }
    if (key->tweenKind == kTweenShape)
        WriteMorphRatio(i, e, key, next, 0);
    else
        WriteVideoUpdates(i, e, key);
}

void CTimelineWriter::WriteActions(int e)
{
    // Frame scripts the model holds only as the frame's source DoAction tags.
    if (m_actionKeys.empty() && static_cast<size_t>(e) < m_clip->frames.size() && m_clip->frames[e] != nullptr)
        for (const TagBase* tag : m_clip->frames[e]->actionTags)
            if (tag != nullptr && tag->GetCode() == kTagDoAction && m_builder.IsLiveTag(tag))
                AppendTag(kTagDoAction, tag->GetBody(), tag->GetLength(), &m_out);
    for (auto it = m_actionKeys.rbegin(); it != m_actionKeys.rend(); ++it)
        AppendTag(kTagDoAction, (*it)->actions.m_data, (*it)->actions.m_length, &m_out);
    m_actionKeys.clear();
}

void CTimelineWriter::WriteClosing(bool lastScene, int frames)
{
    if (m_sprite || lastScene) {
        AppendTag(kTagEnd, nullptr, 0, &m_out);
        return;
    }
    // Another scene follows: it starts on an empty stage.
    for (size_t i = 0; i < m_clip->layers.size(); ++i) {
        const LayerRecord* layer = m_clip->layers[i];
        if ((layer->flags & kLayerHidden) != 0 || layer->lastFrame != frames || layer->keyframes.empty())
            continue;
        for (size_t k = 0; k < layer->keyframes.back()->elements.size(); ++k)
            WriteRemoveObject(i, k);
    }
}

std::vector<uint8_t> CTimelineWriter::Write(CWorkContext* context, int share, bool lastScene)
{
    const int frames = FrameCount();
    if (HasStreamSound() && !PrepareStreamCopy())
        OpenStream(frames);
    ComputeBaseDepths();
    int step = 0;
    int remainder = -1;
    if (context != nullptr && frames > 0) {
        step = share / frames + 1;
        remainder = share % frames;
    }
    for (int e = 0; e < frames; ++e) {
        if (context != nullptr)
            context->SetStatus(context->GetPosition(), "Start to create a swf frame");
        const int movieFrame = m_builder.m_framesWritten + e + 1;
        if (m_movieScene && movieFrame > 1)
            m_builder.WriteKeptTagsOfFrame(movieFrame, lastScene && e + 1 == frames, &m_out);
        for (size_t i = 0; i < m_clip->layers.size(); ++i)
            WriteLayerFrame(i, e);
        WriteStreamBlock(e);
        WriteActions(e);
        AppendTag(kTagShowFrame, nullptr, 0, &m_out);
        if (context != nullptr) {
            if (context->IsCancelled()) {
                CloseStream();
                context->Abort();
            }
            if (e == remainder)
                --step;
            context->SetStatus(context->GetPosition() + step, "Create a swf frame completely");
        }
    }
    WriteClosing(lastScene, frames);
    CloseStream();
    std::vector<uint8_t> block(static_cast<size_t>(m_out.TotalSize()) + (m_sprite ? 2 : 0));
    if (m_sprite) {
        block[0] = static_cast<uint8_t>(frames & 0xFF);
        block[1] = static_cast<uint8_t>((frames >> 8) & 0xFF);
    }
    m_out.WriteAll(block.data() + (m_sprite ? 2 : 0));
    if (!m_sprite)
        m_builder.m_framesWritten += frames;
    return block;
}

std::vector<uint8_t> CCharacterBuilder::WriteTimeline(CMovieClip* clip, CWorkContext* context, int share,
                                                      bool mainMode)
{
    const bool sprite = !mainMode && clip->spriteFlag != 0;
    // A clip that is not one of the movie's scenes (a sprite written as a movie of its
    // own) closes like the last scene.
    const bool isScene = std::find(m_scenes.begin(), m_scenes.end(), clip) != m_scenes.end();
    const bool lastScene = !isScene || m_scenes.back() == clip;
    CTimelineWriter writer(*this, clip, sprite, isScene && !sprite);
    return writer.Write(context, share, lastScene);
}

int CCharacterBuilder::WriteScene(CMovieClip* clip, BufManager* buffers, CWorkContext* context, int share)
{
    if (clip == nullptr)
        return 0;
    if (m_keepIds != 0 && clip->spriteFlag != 0 && HasLiveSource(clip) &&
        clip->definingTag->GetCode() == kTagDefineSprite && clip->definingTag->GetLength() >= 4) {
        int bytes = 0;
        for (int index : ReferencesOf(clip))
            bytes += WriteCharacter(index, buffers, true);
        TagBase* tag = clip->definingTag;
        const int length = tag->GetLength() - 4;
        if (length > 0)
            buffers->Append(tag->GetBody() + 4, length, 0);
        return bytes + std::max(length, 0);
    }
    std::vector<uint8_t> block = WriteTimeline(clip, context, share, true);
    const int size = static_cast<int>(block.size());
    uint8_t* owned = AllocTagBuffer(size > 0 ? size : 1);
    if (owned == nullptr)
        return 0;
    if (size > 0)
        std::memcpy(owned, block.data(), block.size());
    buffers->Append(owned, size, 1);
    return size;
}
