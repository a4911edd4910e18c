// The timeline writer: a clip's layers and key frames back into PlaceObject2,
// RemoveObject2, FrameLabel, StartSound, SoundStreamHead and SoundStreamBlock, DoAction,
// ShowFrame and End tags. Only what changes from one key frame to the next is written.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "TextCodeSet.h"
#include "WorkContext.h"
#include "media/StreamSoundWriter.h"
#include "swf/codecs/PlaceObjectCodec.h"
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

// A run of frames (from 1, both ends included) in which a layer has elements on the stage.
struct FrameRun {
    int first = 0;
    int last = 0;
};

// When each layer has something to write: the frame before each of its key frames, its
// last frame, and every frame of a shape tween or of a video's motion tween. Frames are
// written in order; the layers due in a frame come in list order. A visit is never asked
// for a frame already written, and one past the timeline's last frame never comes.
class LayerSchedule {
public:
    void Clear(int frames) { m_due.assign(static_cast<size_t>(std::max(frames, 0)), {}); }
    void At(int frame, size_t layer)
    {
        if (frame >= 0 && static_cast<size_t>(frame) < m_due.size())
            m_due[static_cast<size_t>(frame)].push_back(layer);
    }
    // The layers due in frame e (from 0), in list order.
    const std::vector<size_t>& Due(int e)
    {
        m_now.clear();
        if (e >= 0 && static_cast<size_t>(e) < m_due.size()) {
            m_now.swap(m_due[static_cast<size_t>(e)]);
            std::sort(m_now.begin(), m_now.end());
            m_now.erase(std::unique(m_now.begin(), m_now.end()), m_now.end());
        }
        return m_now;
    }

private:
    std::vector<std::vector<size_t>> m_due;   // per frame, the layers due then
    std::vector<size_t> m_now;
};

// The state of one timeline being written.
class CTimelineWriter {
public:
    CTimelineWriter(CCharacterBuilder& builder, CMovieClip* clip, bool spriteMode, bool movieScene)
        : m_builder(builder), m_clip(clip), m_sprite(spriteMode), m_movieScene(movieScene), m_out(1)
    {
    }

    std::vector<uint8_t> Write(CWorkContext* context, int share, bool lastScene);
    // Writes the tags and hands them to buffers as they lie (the main timeline's tags).
    void WriteInto(BufManager* buffers, CWorkContext* context, int share, bool lastScene);

private:
    // Writes every tag into m_out; answers the frames shown.
    int WriteTags(CWorkContext* context, int share, bool lastScene);
    int FrameCount() const;
    void ComputeBaseDepths();
    size_t StageRuns(size_t i, std::vector<FrameRun>& runs) const;
    void WriteLayerFrame(size_t i, int e);
    void PrefetchDueKeys(const std::vector<size_t>& due, int e);
    const std::vector<size_t>& InDepthOrder(const std::vector<size_t>& due, int e);
    bool StoodBefore(size_t i, int e) const;
    void ScanKeyFrames();
    void StartKeyCursors();
    void StartSchedule();
    void ScheduleNextVisit(size_t i, int e);
    bool StepsEveryFrame(size_t i, size_t at) const;
    size_t CurrentKey(size_t i, int e);
    void WriteKeyFrame(size_t i, int e, KeyFrameRecord* key, KeyFrameRecord* previous);
    void WriteKeySound(size_t i, int e, const SoundInfo& entry);
    void WriteFrameSounds(int e);
    void WriteFrameLabel(const std::string& text);
    void WriteEmptyStreamHead(const SoundInfo& entry);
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
    // Writes cur, element k of the key frame or one placed before it in its frame, over prev.
    void WriteElement(size_t i, int e, KeyFrameRecord* key, size_t k, ElementRecord* cur, ElementRecord* prev);
    void WriteMorphRatio(size_t i, int e, KeyFrameRecord* key, KeyFrameRecord* next, size_t k);
    std::optional<uint16_t> ShapeTweenRatio(size_t i, const KeyFrameRecord* key, size_t k);
    int PlacedSince(size_t i, const KeyFrameRecord* key, size_t k);
    size_t KeyIndex(size_t i, const KeyFrameRecord* key) const;
    void WriteVideoUpdates(size_t i, int e, KeyFrameRecord* key);
    void WriteVideoFrame(CVideo* video, int offset);
    void WriteRemainingVideoFrames();
    void WriteVideoFramesReadIn(int e);
    // What the clip's DefineSprite body holds that the clip does not keep (m_readVideoFrames,
    // m_unclosedActions, m_keptBodyTags).
    void ReadOwnBodyTags();
    void WriteBodyTagsReadIn(int e, bool lastFrame);
    void WriteRemoveObject(size_t i, size_t k);
    void RemoveElement(size_t i, const KeyFrameRecord* key, size_t k);
    size_t PlacedExtent(size_t i, const KeyFrameRecord* key) const;
    void WriteActions(int e);
    void WriteClosing(bool lastScene, int frames);
    void AppendPlace(TagPlaceObject2& tag);
    // A PlaceObject3 of the fields and the looks of bits.
    void AppendPlace3(const TagPlaceObject2& fields, const SWFMovieData::PlacementLooks& looks, uint8_t bits);

    bool IsMask(size_t i) const
    {
        const int flags = m_clip->layers[i]->flags;
        return (flags & kLayerMaskGroup) != 0 && (flags & kLayerMask) != 0;
    }
    // Elements written of a key frame: a mask layer places only its first.
    size_t WrittenCount(size_t i, size_t count) const { return IsMask(i) ? std::min<size_t>(count, 1) : count; }
    uint16_t Depth(size_t i, size_t k) const { return static_cast<uint16_t>(m_base[i] + static_cast<int>(k)); }
    // True when the element is written: its character is a symbol, or an id written as
    // read (an import brings it, or nothing defines it), or it is an instance of a class.
    bool IsPlaceable(const ElementRecord* element) const
    {
        return element != nullptr && (SymbolOf(element) != nullptr || m_builder.IsIdWrittenAsRead(element->characterId) ||
                                      IsClassInstance(element));
    }
    static bool IsClassInstance(const ElementRecord* element)
    {
        return element->characterId == SWFMovieData::kClassInstancePosition && element->looks != nullptr &&
               (element->looks->has & SWFMovieData::kLookClassName) != 0;
    }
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
    std::vector<int> m_base;   // per layer, the depth of its first element
    std::vector<int> m_end;    // per layer, the depth above its last element
    std::vector<std::pair<size_t, KeyFrameRecord*>> m_actionKeys;   // layer, key frame
    LayerSchedule m_schedule;
    std::vector<size_t> m_dueByDepth;
    struct DuePlace {
        int depth;
        int stoodAfter;   // 0 when the layer stood on the stage in the frame before
        size_t position;  // in the list of layers due
        size_t layer;
    };
    std::vector<DuePlace> m_dueOrder;
    std::vector<const KeyFrameRecord*> m_dueKeys;   // PrefetchDueKeys' list
    std::vector<std::vector<FrameRun>> m_stageRuns;   // per layer, the frames its elements stand in
    std::vector<size_t> m_frameSounds;   // layers whose key frame of this frame holds a sound
    std::vector<char> m_soundsOnly;      // per layer, 1 for a layer of sounds alone
    // Per layer, the last run of key frames found (a shape tween run, or the key frames an
    // element has stood in): frames are written in order, so each run is walked once.
    struct KeyRun {
        size_t k = SIZE_MAX;
        size_t first = 0;
        size_t last = 0;
    };
    std::vector<KeyRun> m_tweenRuns;
    // Per layer, the key frame reached so far (kUnordered: the layer's list is out of order).
    static constexpr size_t kUnordered = SIZE_MAX;
    std::vector<size_t> m_keyAt;
    std::vector<KeyRun> m_placedRuns;
    // Per layer, what the writer asks of each key frame again and again, read once in one
    // pass: the records lie scattered in memory, these lie together.
    struct KeyFacts {
        int frame = 0;
        int tweenKind = 0;
        size_t placed = 0;   // PlacedExtent
    };
    std::vector<std::vector<KeyFacts>> m_keys;
    // The VideoFrame tags read inside the clip, by its frame (from 1): stream id, frame
    // number; the scripts of its unclosed last frame.
    std::multimap<int, std::pair<int, int>> m_readVideoFrames;
    std::vector<std::pair<const unsigned char*, int>> m_unclosedActions;
    std::vector<SpriteBodyTags::TagRead> m_keptBodyTags;
    bool m_hasStreamSound = false;
    bool m_hasBlocksWithoutSymbol = false;   // stream segments with blocks that are no symbol
    // The timeline's streaming sound, mixed anew from its segments; null when the mixer
    // cannot be opened (no stream is written then).
    std::unique_ptr<CStreamSoundWriter> m_stream;
    bool m_streamHeadWritten = false;
    // A stream whose segments still hold the blocks read, in the frames they were read
    // in, is copied as it was: the first segment's head in its frame, the head of each
    // later segment whose head differs from the one before it in that segment's frame, each
    // block in its frame (mixing would encode it anew, and the mixer takes MP3 only).
    using BlockNotes = std::vector<SWFMovieData::CMovie::StreamBlockNote>;
    struct CopiedSegment {
        int frame = 0;   // from 1
        const TagBase* head = nullptr;
    };
    bool StreamSegmentOf(const SoundInfo& start, const TagBase*& head, const BlockNotes*& blocks) const;
    bool PrepareStreamCopy();
    void KeepChangedHeads(std::vector<CopiedSegment> segments);
    bool CopyStreamBlocks(int e);
    void CopyStreamHead(const TagBase* head);
    bool m_copyingStream = false;
    std::multimap<int, const TagBase*> m_copiedHeads;    // frame (from 1) -> head
    std::multimap<int, const TagBase*> m_copiedBlocks;   // frame (from 1) -> block
};

namespace {

// Frame slots of a video's stream record.
int VideoSlots(CVideo* video)
{
    return video != nullptr && video->frameTable != nullptr ? video->frameTable->SlotCount() : 0;
}

// The ratio of a video placement: the number of the frame it shows, the one its VideoFrame
// tag carries (the frame offset modulo the slots); 0 for streams of one slot or none.
uint16_t VideoRatio(CVideo* video, int offset)
{
    const int slots = VideoSlots(video);
    if (slots <= 1 || offset < 0)
        return 0;
    return static_cast<uint16_t>(offset % slots);
}

bool SameBlock(const SWF_BinaryCode& a, const SWF_BinaryCode& b)
{
    const int32_t lengthA = a.m_data != nullptr ? std::max(a.m_length, 0) : 0;
    const int32_t lengthB = b.m_data != nullptr ? std::max(b.m_length, 0) : 0;
    return lengthA == lengthB && (lengthA == 0 || std::memcmp(a.m_data, b.m_data, static_cast<size_t>(lengthA)) == 0);
}

void SetIdentityTransform(SWFColorTransform& cx)
{
    cx = SWFColorTransform();
}

// The transforms of a placement. One that places the element anew, or writes it again as
// it was (prev null), names what the element has; a move names only what changed, as the
// identity when the element lost it (readers keep what a move does not name).
void SetTransforms(TagPlaceObject2& tag, const ElementRecord* prev, const ElementRecord* cur)
{
    if (prev == nullptr ? cur->matrix != nullptr : MatricesDiffer(prev->matrix, cur->matrix)) {
        tag.m_hasMatrix = 1;
        tag.SetMatrix(cur->matrix != nullptr ? *cur->matrix : SWFMatrix());
    }
    if (prev == nullptr ? cur->colorTransform != nullptr
                        : ColorTransformsDiffer(prev->colorTransform, cur->colorTransform)) {
        SWFColorTransform identity;
        SetIdentityTransform(identity);
        tag.m_hasColorTransform = 1;
        tag.SetColorTransform(cur->colorTransform != nullptr ? *cur->colorTransform : identity);
    }
}

// Looks a move names anew: those its tag gave and those that changed from prev's. A look
// prev had and cur lost is named with its default, but for the background (a move cannot
// take it away) and the character's class name and image flag.
const SWFMovieData::PlacementLooks& LooksOf(const ElementRecord* element)
{
    static const SWFMovieData::PlacementLooks kNone;
    return element->looks != nullptr ? *element->looks : kNone;
}

uint8_t ChangedLooks(const ElementRecord* prev, const ElementRecord* cur)
{
    const SWFMovieData::PlacementLooks& before = LooksOf(prev);
    const SWFMovieData::PlacementLooks& now = LooksOf(cur);
    constexpr uint8_t kResettable = SWFMovieData::kLookFilters | SWFMovieData::kLookBlendMode |
                                    SWFMovieData::kLookBitmapCache | SWFMovieData::kLookVisible;
    uint8_t bits = now.given;
    for (uint8_t bit = 1; bit != 0x80; bit = static_cast<uint8_t>(bit << 1))
        if (now.Differs(before, bit) && ((now.has & bit) != 0 || (bit & kResettable) != 0))
            bits |= bit;
    return bits;
}

// The fields every placement has, from a PlaceObject2 to a PlaceObject3.
void CopyPlaceFields(const TagPlaceObject2& from, TagPlaceObject3& to)
{
    to.m_hasClipActions = from.m_hasClipActions;
    to.m_hasClipDepth = from.m_hasClipDepth;
    to.m_hasName = from.m_hasName;
    to.m_hasRatio = from.m_hasRatio;
    to.m_hasColorTransform = from.m_hasColorTransform;
    to.m_hasMatrix = from.m_hasMatrix;
    to.m_hasCharacter = from.m_hasCharacter;
    to.m_move = from.m_move;
    to.m_depth = from.m_depth;
    to.m_characterId = from.m_characterId;
    to.m_matrix = from.m_matrix;
    if (from.m_colorTransform != nullptr)
        to.SetColorTransform(*from.m_colorTransform);
    to.m_ratio = from.m_ratio;
    to.m_clipDepth = from.m_clipDepth;
    to.m_name = from.m_name;
    if (from.m_clipActions.m_data != nullptr)
        to.m_clipActions.SetBorrowed(from.m_clipActions.m_data, from.m_clipActions.m_length);
}

// The looks of bits into the tag's fields (a look the element lacks with its default).
void SetLooks(TagPlaceObject3& tag, const SWFMovieData::PlacementLooks& looks, uint8_t bits)
{
    using namespace SWFMovieData;
    tag.m_hasFilterList = (bits & kLookFilters) != 0;
    if (tag.m_hasFilterList && (looks.has & kLookFilters) != 0 && !looks.filters.empty())
        tag.m_filters.SetBorrowed(looks.filters.data(), static_cast<int32_t>(looks.filters.size()));
    tag.m_hasBlendMode = (bits & kLookBlendMode) != 0;
    tag.m_blendMode = (looks.has & kLookBlendMode) != 0 ? looks.blendMode : 0;
    tag.m_hasCacheAsBitmap = (bits & kLookBitmapCache) != 0;
    tag.m_bitmapCache = (looks.has & kLookBitmapCache) != 0 ? looks.bitmapCache : 0;
    tag.m_hasVisible = (bits & kLookVisible) != 0;
    tag.m_visible = (looks.has & kLookVisible) != 0 ? looks.visible : 1;
    tag.m_hasBackground = (bits & kLookBackground) != 0;
    tag.m_background = looks.background;
    tag.m_hasClassName = (bits & kLookClassName) != 0;
    tag.m_className = looks.className;
    // Readers take the image flag with a character as the mark of a class name: without
    // one, it stays only where the id's low byte cannot be taken for a name's first letter.
    tag.m_hasImage = (bits & kLookImage) != 0 &&
                     (tag.m_hasClassName || !tag.m_hasCharacter || (tag.m_characterId & 0xFF) < 0x20);
}

}  // namespace

SpriteBodyTags ReadSpriteBodyTags(const TagBase* sprite)
{
    SpriteBodyTags found;
    if (sprite->GetLength() < 4)
        return found;
    const unsigned char* body = sprite->GetBody() + 4;
    const size_t length = static_cast<size_t>(sprite->GetLength()) - 4;
    int frame = 1;
    bool headRead = false;
    size_t at = 0;
    int code = -1;
    uint32_t bodyLength = 0;
    int headerLength = 0;
    while (at < length && ReadTagHeader(body + at, length - at, code, bodyLength, headerLength) && code != kTagEnd) {
        at += static_cast<size_t>(headerLength);
        if (bodyLength > length - at)
            return found;
        if (code == kTagShowFrame) {
            ++frame;
            found.unclosedActions.clear();
        } else if (code == kTagVideoFrame && bodyLength >= 4) {
            found.videoFrames.emplace(frame, std::pair<int, int>(body[at] | (body[at + 1] << 8), body[at + 2] | (body[at + 3] << 8)));
        } else if (code == kTagDoAction && bodyLength > 0) {
            found.unclosedActions.emplace_back(body + at, static_cast<int>(bodyLength));
        } else if (code == kTagSoundStreamHead || code == kTagSoundStreamHead2) {
            headRead = true;
        } else if ((code == kTagDoInitAction && bodyLength >= 2) || (code == kTagSoundStreamBlock && !headRead)) {
            found.kept.push_back({code, frame, body + at, static_cast<int>(bodyLength)});
        }
        at += bodyLength;
    }
    if (code == kTagEnd)
        found.unclosedActions.clear();   // End closed the last frame: the clip keeps it
    return found;
}

int CTimelineWriter::FrameCount() const
{
    return ClipFrameCount(m_clip);
}

namespace {

// Per depth, the runs of the layers written there so far (they never overlap), by their
// first frame.
class DepthOccupancy {
public:
    // True when nothing stands at the depth in the runs' frames (in a frame where one
    // layer leaves a depth and another comes, the one leaving is written first).
    bool IsFree(int depth, const std::vector<FrameRun>& runs) const
    {
        const auto at = m_runs.find(depth);
        if (at == m_runs.end())
            return true;
        const std::map<int, int>& taken = at->second;
        for (const FrameRun& run : runs) {
            auto next = taken.upper_bound(run.last);
            if (next != taken.begin() && std::prev(next)->second >= run.first)
                return false;
        }
        return true;
    }
    void Take(int depth, const std::vector<FrameRun>& runs)
    {
        for (const FrameRun& run : runs)
            m_runs[depth][run.first] = run.last;
    }

private:
    std::map<int, std::map<int, int>> m_runs;
};

}  // namespace

// The frames the layer's elements stand in: from each key frame that places something to
// the next key frame, the last one to the layer's end. Answers the positions it places.
size_t CTimelineWriter::StageRuns(size_t i, std::vector<FrameRun>& runs) const
{
    const LayerRecord* layer = m_clip->layers[i];
    const std::vector<KeyFacts>& keys = m_keys[i];
    size_t widest = 0;
    runs.clear();
    for (size_t n = 0; n < keys.size(); ++n) {
        // Key frames after the layer's end are never placed either.
        const size_t placed = keys[n].frame <= layer->lastFrame ? keys[n].placed : 0;
        if (placed == 0)
            continue;
        widest = std::max(widest, placed);
        const int first = keys[n].frame;
        int last = n + 1 < keys.size() ? keys[n + 1].frame - 1 : (layer->lastFrame > 0 ? layer->lastFrame : INT_MAX);
        last = std::max(last, first);
        if (!runs.empty() && runs.back().last != INT_MAX && runs.back().last + 1 >= first)
            runs.back().last = std::max(runs.back().last, last);
        else
            runs.push_back({first, last});
    }
    return widest;
}

// A layer read from a movie keeps the depth its elements stood at (scripts find clips by
// depth) unless a layer before it stands there in the same frames; any other layer goes
// right above the one before, on the first depths free in its frames.
void CTimelineWriter::ComputeBaseDepths()
{
    constexpr int kHighestDepth = 0xFFFF;
    const size_t count = m_clip->layers.size();
    m_base.assign(count, 1);
    m_end.assign(count, 1);
    m_stageRuns.assign(count, {});
    DepthOccupancy occupied;
    auto isFree = [&](int base, int extent, const std::vector<FrameRun>& runs) {
        if (base < 0 || base + extent - 1 > kHighestDepth)
            return false;
        for (int d = base; d < base + extent; ++d)
            if (!occupied.IsFree(d, runs))
                return false;
        return true;
    };
    // Looking for free depths is bounded over the whole timeline: past that, layers simply
    // follow each other.
    int searchesLeft = kHighestDepth;
    int next = 1;
    std::vector<FrameRun> runs;
    for (size_t i = 0; i < count; ++i) {
        const int extent = static_cast<int>(StageRuns(i, runs));
        int base = m_clip->layers[i]->depth;
        if (extent == 0 || !isFree(base, extent, runs)) {
            base = next;
            while (extent > 0 && searchesLeft > 0 && !isFree(base, extent, runs)) {
                ++base;
                --searchesLeft;
            }
            if (searchesLeft == 0)
                base = next;
        }
        occupied.Take(base, runs);
        for (int d = base + 1; d < base + extent; ++d)
            occupied.Take(d, runs);
        m_base[i] = base;
        m_end[i] = base + extent;
        m_stageRuns[i] = runs;
        next = std::max(next, m_end[i]);
    }
}

void CTimelineWriter::AppendPlace3(const TagPlaceObject2& fields, const SWFMovieData::PlacementLooks& looks, uint8_t bits)
{
    TagPlaceObject3 tag;
    tag.Init();
    CopyPlaceFields(fields, tag);
    SetLooks(tag, looks, bits);
    if (tag.BuildBody() != 0)
        AppendBuiltTagCopy(tag, &m_out);
}

void CTimelineWriter::AppendPlace(TagPlaceObject2& tag)
{
    // Most placements are built on the stack and copied once, with no block of their own.
    std::array<uint8_t, 256> bytes;
    if (const int length = WritePlaceObject2Tag(tag, bytes.data(), static_cast<int>(bytes.size())); length > 0)
        m_out.AppendCopy(bytes.data(), length);
    else if (tag.BuildBody() != 0)
        AppendBuiltTagCopy(tag, &m_out);
}

// Positions up to the last element of a key frame that is placed: elements naming no
// character are never placed, so they take no depth.
size_t CTimelineWriter::PlacedExtent(size_t i, const KeyFrameRecord* key) const
{
    for (size_t n = WrittenCount(i, key->elements.size()); n > 0; --n)
        if (IsPlaceable(key->elements[n - 1]))
            return n;
    return 0;
}

// Removes an element of a key frame when it was placed (a removal at an empty depth would
// end the timeline for readers).
void CTimelineWriter::RemoveElement(size_t i, const KeyFrameRecord* key, size_t k)
{
    if (k < WrittenCount(i, key->elements.size()) && IsPlaceable(key->elements[k]))
        WriteRemoveObject(i, k);
}

void CTimelineWriter::WriteRemoveObject(size_t i, size_t k)
{
    const uint16_t depth = Depth(i, k);
    const uint8_t body[2] = {static_cast<uint8_t>(depth & 0xFF), static_cast<uint8_t>(depth >> 8)};
    AppendTagCopy(kTagRemoveObject2, body, 2, &m_out);
}

void CTimelineWriter::WriteVideoFrame(CVideo* video, int offset)
{
    const int slots = VideoSlots(video);
    if (slots > 0 && offset >= 0)
        m_builder.WriteVideoFrame(video, offset % slots, &m_out);
}

// The video frames read in frame e (from 0) of this timeline: written there again.
void CTimelineWriter::WriteVideoFramesReadIn(int e)
{
    if (m_clip->spriteFlag == 0 && m_movieScene)
        m_builder.WriteVideoFramesReadIn(m_builder.m_framesWritten + e + 1, &m_out);
    const auto [first, last] = m_readVideoFrames.equal_range(e + 1);
    for (auto it = first; it != last; ++it)
        m_builder.WriteVideoFrame(dynamic_cast<CVideo*>(m_builder.SymbolAt(it->second.first)), it->second.second, &m_out);
}

// The frames no placement showed and no frame of their own took (read after the video's
// last move or removal, or inside a clip that is built anew): kept, in the movie's last
// frame. Those a copied clip carries are written already.
void CTimelineWriter::WriteRemainingVideoFrames()
{
    const SWFMovieData::CMovie* movie = m_builder.Movie();
    for (CSymbol* symbol : movie->property->symbols) {
        auto* video = dynamic_cast<CVideo*>(symbol);
        for (int n = 0; n < VideoSlots(video); ++n)
            if (const SWFMovieData::VideoFrameEntry* entry = video->frameTable->FrameAt(n); entry != nullptr && entry->written == 0)
                m_builder.WriteVideoFrame(video, n, &m_out);
    }
}

// A label in the text form of the movie's version (as its readers decode it): the legacy
// code page before version 6, UTF-8 from then on.
void CTimelineWriter::WriteFrameLabel(const std::string& text)
{
    const SWFMovieData::CMovie* movie = m_builder.Movie();
    if (movie != nullptr && movie->property != nullptr && movie->property->version < 6) {
        const std::string legacy = rwplat::LocaleToLegacy(text);
        AppendTag(kTagFrameLabel, legacy.c_str(), static_cast<int>(legacy.size()) + 1, &m_out);
        return;
    }
    TagFrameLabel label;
    label.m_label = text;
    if (label.BuildBody() != 0)
        AppendBuiltTag(label, &m_out);
}

void CTimelineWriter::WriteKeyFrame(size_t i, int e, KeyFrameRecord* key, KeyFrameRecord* previous)
{
    if (!key->label.empty())
        WriteFrameLabel(key->label);
    if (key->sound != nullptr)
        m_frameSounds.push_back(i);
    const size_t previousCount = previous != nullptr ? previous->elements.size() : 0;
    const size_t common = std::min(previousCount, key->elements.size());
    size_t k = 0;
    for (; k < WrittenCount(i, common); ++k)
        WritePlacement(i, e, key, previous, k);
    for (size_t r = k; r < previousCount; ++r)
        RemoveElement(i, previous, r);
    for (k = common; k < WrittenCount(i, key->elements.size()); ++k)
        WritePlacement(i, e, key, previous, k);
}

// A layer of sounds alone: no key frame places, names or runs anything.
// Reads the key facts of every layer, which layers hold sounds alone (no key frame places,
// names or runs anything) and whether the timeline has stream segments, in one pass over
// the key frames.
void CTimelineWriter::ScanKeyFrames()
{
    constexpr size_t kRecordAhead = 24;
    constexpr size_t kListAhead = 12;
    constexpr size_t kElementAhead = 6;
    const size_t count = m_clip->layers.size();
    m_keys.assign(count, {});
    m_soundsOnly.assign(count, 1);
    m_hasStreamSound = false;
    m_hasBlocksWithoutSymbol = false;
    for (size_t i = 0; i < count; ++i) {
        const std::vector<KeyFrameRecord*>& keys = m_clip->layers[i]->keyframes;
        std::vector<KeyFacts>& facts = m_keys[i];
        facts.reserve(keys.size());
        for (size_t n = 0; n < keys.size(); ++n) {
            // Key frames, their element lists and their elements lie scattered in memory:
            // while key frame n is read, the records of the next ones are asked for, each step
            // of the chain a little before the step that needs it (the element read first is
            // the last one). Written out here: a function that only prefetches counts as one
            // without effect and its calls are dropped.
            if (n + kRecordAhead < keys.size())
                __builtin_prefetch(keys[n + kRecordAhead]);
            if (n + kListAhead < keys.size())
                __builtin_prefetch(keys[n + kListAhead]->elements.data());
            if (n + kElementAhead < keys.size() && !keys[n + kElementAhead]->elements.empty())
                __builtin_prefetch(keys[n + kElementAhead]->elements.back());
            const KeyFrameRecord* key = keys[n];
            facts.push_back(KeyFacts{key->frame, key->tweenKind, PlacedExtent(i, key)});
            if (m_soundsOnly[i] != 0 && (!key->elements.empty() || !key->label.empty() || key->HasActions()))
                m_soundsOnly[i] = 0;
            if (key->sound != nullptr && IsStreamStart(*key->sound)) {
                const SWFMovieData::CMovie* movie = m_builder.Movie();
                if (key->sound->sound != 0)
                    m_hasStreamSound = true;
                else if (movie != nullptr && movie->BlocksWithoutSymbolOf(&key->sound->sound) != nullptr)
                    m_hasBlocksWithoutSymbol = true;
            }
        }
    }
}

// The sounds of the frame's key frames, in the order a reader gives them back to the
// same layers: a reader hands each sound of a frame to the topmost layer with a key frame
// there that has none yet, and the rest to layers of sounds alone, the lowest first.
void CTimelineWriter::WriteFrameSounds(int e)
{
    std::sort(m_frameSounds.begin(), m_frameSounds.end());   // in layer order
    std::vector<size_t> alone;
    for (auto it = m_frameSounds.rbegin(); it != m_frameSounds.rend(); ++it) {
        if (m_soundsOnly[*it] != 0)
            alone.insert(alone.begin(), *it);
        else
            WriteKeySound(*it, e, *m_clip->layers[*it]->keyframes[CurrentKey(*it, e)]->sound);
    }
    for (size_t i : alone)
        WriteKeySound(i, e, *m_clip->layers[i]->keyframes[CurrentKey(i, e)]->sound);
    m_frameSounds.clear();
}

void CTimelineWriter::WriteKeySound(size_t i, int e, const SoundInfo& entry)
{
    if (IsStreamStart(entry) && entry.sound == 0) {
        WriteEmptyStreamHead(entry);
        return;
    }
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

// A stream head that carried no block is copied in its frame, unless the timeline has a
// stream of its own (one head per timeline).
void CTimelineWriter::WriteEmptyStreamHead(const SoundInfo& entry)
{
    const SWFMovieData::CMovie* movie = m_builder.Movie();
    const TagBase* head = movie != nullptr ? movie->EmptyStreamHeadOf(&entry.sound) : nullptr;
    if (head == nullptr || m_streamHeadWritten || HasStreamSound() || m_copyingStream ||
        !m_builder.IsLiveTag(head))
        return;
    CopyStreamHead(head);
    m_streamHeadWritten = true;
}

// A stream segment plays until the next plain key frame of its layer, or to the layer's end.
int CTimelineWriter::StreamEndFrame(size_t i, int e) const
{
    const std::vector<KeyFacts>& keys = m_keys[i];
    size_t at = 0;
    for (size_t n = 0; n < keys.size(); ++n)
        if (keys[n].frame - 1 <= e)
            at = n;
    for (size_t n = at + 1; n < keys.size(); ++n)
        if (keys[n].tweenKind == kTweenNone)
            return keys[n].frame;
    return m_clip->layers[i]->lastFrame;
}

// Only timelines with stream segments open the mixer (its encoder is costly to set up).
bool CTimelineWriter::HasStreamSound() const
{
    return m_hasStreamSound;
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

// The head and blocks of the stream segment a start record begins: a sound symbol's, or
// those kept for the record when its blocks made no symbol (blocks without samples). A
// head without blocks is no segment of the copy (head null, answers true); false when the
// segment cannot be copied.
bool CTimelineWriter::StreamSegmentOf(const SoundInfo& start, const TagBase*& head, const BlockNotes*& blocks) const
{
    const SWFMovieData::CMovie* movie = m_builder.Movie();
    head = nullptr;
    blocks = nullptr;
    if (start.sound == 0) {
        blocks = movie->BlocksWithoutSymbolOf(&start.sound);
        if (blocks != nullptr)
            head = movie->EmptyStreamHeadOf(&start.sound);
        return blocks == nullptr || m_builder.IsLiveTag(head);
    }
    const auto* segment = dynamic_cast<const CSound*>(m_builder.SymbolAt(start.sound));
    if (segment == nullptr || !IsStreamSound(segment) || !m_builder.IsLiveTag(segment->definingTag))
        return false;
    head = segment->definingTag;
    blocks = movie->StreamBlocksOf(segment);
    return true;
}

bool CTimelineWriter::PrepareStreamCopy()
{
    if (m_builder.Movie() == nullptr)
        return false;
    std::multimap<int, const TagBase*> blocks;
    std::vector<CopiedSegment> segments;
    for (const LayerRecord* layer : m_clip->layers) {
        if ((layer->flags & kLayerHidden) != 0)
            continue;
        for (size_t n = 0; n < layer->keyframes.size(); ++n) {
            const KeyFrameRecord* key = layer->keyframes[n];
            if (key->sound == nullptr || !IsStreamStart(*key->sound))
                continue;
            const TagBase* own = nullptr;
            const BlockNotes* notes = nullptr;
            if (!StreamSegmentOf(*key->sound, own, notes))
                return false;
            if (own == nullptr)
                continue;
            segments.push_back(CopiedSegment{key->frame, own});
            // Its blocks lie between its key frame and the layer's next one.
            const int until = n + 1 < layer->keyframes.size() ? layer->keyframes[n + 1]->frame : INT_MAX;
            if (notes == nullptr)
                continue;
            for (const auto& note : *notes) {
                if (note.frame < key->frame || note.frame >= until || !m_builder.IsLiveTag(note.block))
                    return false;
                blocks.emplace(note.frame, note.block);
            }
        }
    }
    if (segments.empty())
        return false;
    KeepChangedHeads(std::move(segments));
    m_copiedBlocks = std::move(blocks);
    m_copyingStream = true;
    return true;
}

namespace {

bool SameTagBytes(const TagBase* a, const TagBase* b)
{
    return a->GetCode() == b->GetCode() && a->GetLength() == b->GetLength() &&
           std::memcmp(a->GetBody(), b->GetBody(), static_cast<size_t>(a->GetLength())) == 0;
}

}  // namespace

// A reader takes the blocks after a head for a segment of that head's format: a head is
// written where the timeline's segments begin, wherever the format changes and where heads
// were read right before it. Segments that go on in the format of the one before need none
// (a pause alone starts a segment).
void CTimelineWriter::KeepChangedHeads(std::vector<CopiedSegment> segments)
{
    std::stable_sort(segments.begin(), segments.end(),
                     [](const CopiedSegment& a, const CopiedSegment& b) { return a.frame < b.frame; });
    m_copiedHeads.clear();
    const TagBase* current = nullptr;
    for (const CopiedSegment& segment : segments) {
        if (current != nullptr && SameTagBytes(segment.head, current) &&
            m_builder.Movie()->EarlierStreamHeadsOf(segment.head) == nullptr)
            continue;
        m_copiedHeads.emplace(segment.frame, segment.head);
        current = segment.head;
    }
}

// A head as read: after the heads read right before it in its frame.
void CTimelineWriter::CopyStreamHead(const TagBase* head)
{
    if (const auto* earlier = m_builder.Movie()->EarlierStreamHeadsOf(head))
        for (const TagBase* tag : *earlier)
            if (m_builder.IsLiveTag(tag))
                m_out.Append(tag->GetRawTag(), tag->GetTotalLength(), 0);
    m_out.Append(head->GetRawTag(), head->GetTotalLength(), 0);
}

bool CTimelineWriter::CopyStreamBlocks(int e)
{
    if (!m_copyingStream)
        return false;
    const auto [firstHead, lastHead] = m_copiedHeads.equal_range(e + 1);
    for (auto it = firstHead; it != lastHead; ++it)
        CopyStreamHead(it->second);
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
    ElementRecord* prev = previous != nullptr && k < previous->elements.size() ? previous->elements[k] : nullptr;
    // What was placed at the depth earlier in the frame comes first, each over the one before.
    const std::vector<ElementRecord*>* earlier = k == 0 ? m_builder.Movie()->EarlierPlacementsOf(key) : nullptr;
    if (earlier != nullptr)
        for (ElementRecord* element : *earlier) {
            WriteElement(i, e, key, k, element, prev);
            prev = element;
        }
    WriteElement(i, e, key, k, key->elements[k], prev);
}

void CTimelineWriter::WriteElement(size_t i, int e, KeyFrameRecord* key, size_t k, ElementRecord* cur, ElementRecord* prev)
{
    CSymbol* symbol = SymbolOf(cur);
    if (!IsPlaceable(cur))
        return;   // nothing the output has
    // Never placed, or placed over without a removal: the tag names all the element has.
    if (!IsPlaceable(prev) || cur->placedAnew == SWFMovieData::kPlacedOver)
        prev = nullptr;
    const int type = TypeOf(symbol);
    const int prevType = TypeOf(SymbolOf(prev));
    const bool same = prev != nullptr && prev->characterId == cur->characterId;
    bool replace = false;
    if (prev != nullptr) {
        // A clip or button that stays is moved, keeping its instance and state. Clip actions
        // come with a placement only: other actions make another instance, and so does a
        // placement the source made anew after removing what stood there.
        const bool instance = type == kKindClip || type == kKindButton;
        const bool kept = same && instance && (cur->instanceName.empty() || cur->instanceName == prev->instanceName) &&
                          SameBlock(cur->clipActions, prev->clipActions);
        if (cur->placedAnew == SWFMovieData::kPlacedAnew || (!kept && (instance || prevType == kKindClip || prevType == kKindButton))) {
            WriteRemoveObject(i, k);
            replace = true;
        }
    }
    if (symbol != nullptr)
        m_builder.WriteCharacter(cur->characterId, &m_out, true);

    TagPlaceObject2 tag;
    tag.Init();
    const bool fresh = prev == nullptr || replace;
    // A move keeps the name it does not give anew; an empty name is written where it was read.
    if ((!cur->instanceName.empty() && (fresh || cur->instanceName != prev->instanceName)) || cur->emptyName != 0) {
        tag.m_hasName = 1;
        tag.m_name = cur->instanceName;
    }
    const uint16_t id = symbol != nullptr ? m_builder.GetCharacterId(cur->characterId)
                                          : static_cast<uint16_t>(cur->characterId);
    // A placement or move read with a ratio keeps it (a video's too when its frames were
    // read: they are written where they were).
    auto* video = type == kKindVideo ? dynamic_cast<CVideo*>(symbol) : nullptr;
    const bool readVideo = video != nullptr && m_builder.HasFramesRead(cur->characterId);
    const bool keptRatio = cur->hasRatio != 0 && (type == kKindMorph || video == nullptr || readVideo);
    const std::optional<uint16_t> givenRatio = keptRatio                                  ? std::optional<uint16_t>(cur->ratio)
                                               : same && !replace && type == kKindMorph ? ShapeTweenRatio(i, key, k)
                                                                                        : std::nullopt;
    // An element left as it was (the same character, transforms and ratio) is written
    // again without moving it: the tag keeps the key frame and names what the element has;
    // one read from a move that changed nothing is written as that move.
    const uint8_t changedLooks = prev != nullptr ? ChangedLooks(prev, cur) : 0;
    const bool unchanged = same && !replace && !givenRatio && (type != kKindVideo || readVideo) &&
                           !MatricesDiffer(prev->matrix, cur->matrix) &&
                           !ColorTransformsDiffer(prev->colorTransform, cur->colorTransform) && changedLooks == 0;
    const bool keptInPlace = unchanged && cur->placedAnew != SWFMovieData::kMovedThere;
    if (fresh) {
        // An instance of a class alone is made by the class name its looks carry.
        tag.m_hasCharacter = IsClassInstance(cur) ? 0 : 1;
        tag.SetCharacterId(id);
    } else if (!keptInPlace) {
        tag.m_move = 1;
        if (!same) {
            tag.m_hasCharacter = 1;
            tag.SetCharacterId(id);
        }
    }
    if (givenRatio) {
        tag.m_hasRatio = 1;
        tag.m_ratio = *givenRatio;
    }
    // A clip or button placed with its character (anew, or replacing another) carries the
    // frame it is placed in, unless it was read with a ratio of its own.
    if (tag.m_hasCharacter != 0 && !keptRatio && (type == kKindClip || type == kKindButton)) {
        if (!m_sprite && m_builder.m_framesWritten + e != 0) {
            tag.m_hasRatio = 1;
            tag.m_ratio = static_cast<uint16_t>(key->frame + m_builder.m_framesWritten - 1);
        } else if (m_sprite && e != 0) {
            tag.m_hasRatio = 1;
            tag.m_ratio = static_cast<uint16_t>(key->frame - 1);
        }
    }
    SetTransforms(tag, fresh || keptInPlace ? nullptr : prev, cur);
    tag.SetDepth(Depth(i, k));
    // Clip actions and the clip depth come with the character or with the element written
    // again as it was (a move keeps them).
    const bool namesAll = tag.m_hasCharacter != 0 || keptInPlace;
    if (namesAll && cur->clipActions.m_data != nullptr && cur->clipActions.m_length > 0) {
        tag.m_hasClipActions = 1;
        tag.m_clipActions.SetBorrowed(cur->clipActions.m_data, cur->clipActions.m_length);
    }
    if (namesAll && IsMask(i)) {
        size_t j = i + 1;
        const std::vector<LayerRecord*>& layers = m_clip->layers;
        while (j < layers.size() && (layers[j]->flags & kLayerMaskGroup) != 0 && (layers[j]->flags & kLayerMask) == 0)
            ++j;
        // The mask reaches up to the clip depth it was read with while it keeps the depth it
        // was read at (even one that masks nothing), otherwise up to the highest depth of its
        // masked layers.
        int top = m_end[i];
        for (size_t n = i + 1; n < j; ++n)
            top = std::max(top, m_end[n]);
        const LayerRecord* layer = m_clip->layers[i];
        tag.m_hasClipDepth = 1;
        tag.m_clipDepth = static_cast<uint16_t>(layer->depth == m_base[i] ? layer->clipDepth : top - 1);
    }
    const bool steppedVideo = video != nullptr && !readVideo;
    const int offset = steppedVideo ? e - PlacedSince(i, key, k) + 1 : 0;
    if (steppedVideo) {
        tag.m_hasRatio = 1;
        tag.m_ratio = VideoRatio(video, offset);
    }
    // Looks come in a PlaceObject3: all the element has with a tag that names everything,
    // on a move those its own tag gave and those that changed.
    const uint8_t looks = fresh || keptInPlace ? LooksOf(cur).has : changedLooks;
    if (looks != 0)
        AppendPlace3(tag, LooksOf(cur), looks);
    else
        AppendPlace(tag);
    if (steppedVideo)
        WriteVideoFrame(video, offset);
}

void CTimelineWriter::WriteMorphRatio(size_t i, int e, KeyFrameRecord* key, KeyFrameRecord* next, size_t k)
{
    // Without a later key frame the tween has no end to run towards.
    if (next == nullptr || next->frame <= key->frame || k >= key->elements.size() ||
        !IsPlaceable(key->elements[k]))
        return;
    TagPlaceObject2 tag;
    tag.Init();
    tag.m_move = 1;
    tag.m_hasRatio = 1;
    const uint32_t steps = static_cast<uint32_t>(e + 1 - key->frame) << 16;
    tag.m_ratio = static_cast<uint16_t>(steps / static_cast<uint32_t>(next->frame - key->frame));
    // Between two key frames that kept their ratios the ratio runs from one to the other.
    const ElementRecord* from = key->elements[k];
    const ElementRecord* to = k < next->elements.size() ? next->elements[k] : nullptr;
    if (from->hasRatio != 0 && to != nullptr && to->hasRatio != 0 && to->characterId == from->characterId) {
        const int64_t run = static_cast<int64_t>(to->ratio) - from->ratio;
        tag.m_ratio = static_cast<uint16_t>(from->ratio + run * (e + 1 - key->frame) / (next->frame - key->frame));
    }
    tag.SetDepth(Depth(i, k));
    AppendPlace(tag);
}

namespace {

bool SameCharacterAt(const KeyFrameRecord* a, const KeyFrameRecord* b, size_t k)
{
    return k < a->elements.size() && k < b->elements.size() &&
           a->elements[k]->characterId == b->elements[k]->characterId;
}

}  // namespace

// A shape tween read from a movie that sets the ratio in every frame is a run of shape
// tween key frames one frame apart: the ratio runs linearly from the run's first key
// frame (0) to the key frame that ends it (0xFFFF). A tween over several frames is such a
// run of one key frame. None when the key frame does not go on with (or end) a shape
// tween of the same morph shape.
std::optional<uint16_t> CTimelineWriter::ShapeTweenRatio(size_t i, const KeyFrameRecord* key, size_t k)
{
    const std::vector<KeyFrameRecord*>& keys = m_clip->layers[i]->keyframes;
    const size_t j = KeyIndex(i, key);
    if (j == 0 || j >= keys.size() || k >= key->elements.size())
        return std::nullopt;
    if (keys[j - 1]->tweenKind != kTweenShape || !SameCharacterAt(keys[j - 1], key, k) ||
        TypeOf(SymbolOf(key->elements[k])) != kKindMorph)
        return std::nullopt;
    // keys[n] runs into keys[n + 1] frame by frame.
    const std::vector<KeyFacts>& facts = m_keys[i];
    auto linked = [&](size_t n) {
        return facts[n].tweenKind == kTweenShape && facts[n].frame + 1 == facts[n + 1].frame &&
               SameCharacterAt(keys[n], keys[n + 1], k);
    };
    KeyRun& run = m_tweenRuns[i];
    if (run.k != k || run.first >= j || run.last < j) {
        run = KeyRun{k, j - 1, j};
        while (run.first > 0 && linked(run.first - 1))
            --run.first;
        while (run.last + 1 < keys.size() && linked(run.last))
            ++run.last;
    }
    const size_t first = run.first;
    const size_t last = run.last;
    const int span = facts[last].frame - facts[first].frame;
    const int done = key->frame - facts[first].frame;
    if (span <= 0 || done >= span)
        return static_cast<uint16_t>(0xFFFF);
    return static_cast<uint16_t>((static_cast<uint32_t>(std::max(done, 0)) << 16) / static_cast<uint32_t>(span));
}

// The frame (from 1) from which the element at position k has stood on the stage without
// a break: the first of the key frames before this one that hold the same character
// there. A video plays its frames from there.
int CTimelineWriter::PlacedSince(size_t i, const KeyFrameRecord* key, size_t k)
{
    const std::vector<KeyFrameRecord*>& keys = m_clip->layers[i]->keyframes;
    const size_t j = KeyIndex(i, key);
    if (j >= keys.size())
        return key->frame;
    const std::vector<KeyFacts>& facts = m_keys[i];
    auto stays = [&](size_t n) { return facts[n - 1].frame < facts[n].frame && SameCharacterAt(keys[n - 1], keys[n], k); };
    KeyRun& run = m_placedRuns[i];
    if (run.k == k && run.last + 1 == j && j > 0 && stays(j)) {
        run.last = j;
    } else if (run.k != k || run.first > j || run.last < j) {
        run = KeyRun{k, j, j};
        while (run.first > 0 && stays(run.first))
            --run.first;
    }
    return facts[run.first].frame;
}

// The position of a key frame in its layer (the list ascends by frame); the list's size
// when it is not there.
size_t CTimelineWriter::KeyIndex(size_t i, const KeyFrameRecord* key) const
{
    const std::vector<KeyFrameRecord*>& keys = m_clip->layers[i]->keyframes;
    // Most often the key frame the layer's cursor stands at.
    if (const size_t cursor = m_keyAt[i]; cursor < keys.size() && keys[cursor] == key)
        return cursor;
    const std::vector<KeyFacts>& facts = m_keys[i];
    size_t at = static_cast<size_t>(
        std::lower_bound(facts.begin(), facts.end(), key->frame, [](const KeyFacts& a, int frame) { return a.frame < frame; }) -
        facts.begin());
    while (at < keys.size() && facts[at].frame == key->frame && keys[at] != key)
        ++at;
    if (at == keys.size() || keys[at] != key)
        at = static_cast<size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());   // a list out of order
    return at;
}

void CTimelineWriter::WriteVideoUpdates(size_t i, int e, KeyFrameRecord* key)
{
    for (size_t k = 0; k < key->elements.size(); ++k) {
        CSymbol* symbol = SymbolOf(key->elements[k]);
        auto* video = TypeOf(symbol) == kKindVideo ? dynamic_cast<CVideo*>(symbol) : nullptr;
        // A stream without frames of its own (played over the network) has nothing to step;
        // one read from VideoFrame tags shows the frames its moves were read with.
        if (video == nullptr || VideoSlots(video) == 0 || m_builder.HasFramesRead(key->elements[k]->characterId))
            continue;
        const int offset = e - PlacedSince(i, key, k) + 1;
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

// The last key frame of the layer that has begun by frame e (from 0). Frames are written
// in order, so the layer's position only moves forward: each key frame is passed once.
// A list out of order is searched whole.
size_t CTimelineWriter::CurrentKey(size_t i, int e)
{
    const std::vector<KeyFacts>& keys = m_keys[i];
    size_t& at = m_keyAt[i];
    if (at == kUnordered) {
        size_t found = 0;
        for (size_t n = 0; n < keys.size(); ++n)
            if (keys[n].frame - 1 <= e)
                found = n;
        return found;
    }
    while (at + 1 < keys.size() && keys[at + 1].frame - 1 <= e)
        ++at;
    return at;
}

void CTimelineWriter::StartKeyCursors()
{
    m_keyAt.assign(m_clip->layers.size(), 0);
    for (size_t i = 0; i < m_clip->layers.size(); ++i) {
        const std::vector<KeyFacts>& keys = m_keys[i];
        const bool ordered =
            std::is_sorted(keys.begin(), keys.end(), [](const KeyFacts& a, const KeyFacts& b) { return a.frame < b.frame; });
        if (!ordered)
            m_keyAt[i] = kUnordered;
    }
}

void CTimelineWriter::StartSchedule()
{
    m_schedule.Clear(FrameCount());
    for (size_t i = 0; i < m_clip->layers.size(); ++i) {
        const LayerRecord* layer = m_clip->layers[i];
        if ((layer->flags & kLayerHidden) != 0 || layer->keyframes.empty())
            continue;
        const int first = std::max(m_keys[i].front().frame - 1, 0);
        if (first <= layer->lastFrame)
            m_schedule.At(first, i);
    }
}

// A shape tween sets its ratio, and a video on its way to the next key frame steps, in
// every frame.
bool CTimelineWriter::StepsEveryFrame(size_t i, size_t at) const
{
    const std::vector<KeyFacts>& keys = m_keys[i];
    if (keys[at].tweenKind == kTweenShape)
        return true;
    if (keys[at].tweenKind != kTweenMotion || at + 1 >= keys.size())
        return false;
    for (const ElementRecord* element : m_clip->layers[i]->keyframes[at]->elements)
        if (TypeOf(SymbolOf(element)) == kKindVideo)
            return true;
    return false;
}

void CTimelineWriter::ScheduleNextVisit(size_t i, int e)
{
    const LayerRecord* layer = m_clip->layers[i];
    if (e >= layer->lastFrame)
        return;
    if (m_keyAt[i] == kUnordered) {
        m_schedule.At(e + 1, i);
        return;
    }
    const std::vector<KeyFacts>& keys = m_keys[i];
    const size_t at = CurrentKey(i, e);
    int visit = layer->lastFrame;
    if (keys[at].frame - 1 <= e && StepsEveryFrame(i, at))
        visit = e + 1;
    else if (at + 1 < keys.size())
        visit = std::min(visit, std::max(keys[at + 1].frame - 1, e + 1));
    m_schedule.At(visit, i);
}

// True when the layer's elements stood on the stage in the frame before frame e (from 0).
bool CTimelineWriter::StoodBefore(size_t i, int e) const
{
    const std::vector<FrameRun>& runs = m_stageRuns[i];
    auto after = std::upper_bound(runs.begin(), runs.end(), e, [](int frame, const FrameRun& run) { return frame < run.first; });
    return after != runs.begin() && std::prev(after)->last >= e;
}

// The layers due in a frame (from 0) by the depths they are written at, layers that place
// nothing last. At one depth the layer that stood there in the frame before comes first
// (its removal before the other's placement); otherwise list order. A reader builds its
// layers in an order of its own (a masked layer can come before layers below it): the
// tags of a frame follow the depths alone, so a movie read back is written with the same
// bytes.
const std::vector<size_t>& CTimelineWriter::InDepthOrder(const std::vector<size_t>& due, int e)
{
    // Each layer's place is worked out once; the position in the list breaks ties.
    m_dueOrder.clear();
    for (size_t n = 0; n < due.size(); ++n) {
        const size_t i = due[n];
        m_dueOrder.push_back(DuePlace{m_end[i] > m_base[i] ? m_base[i] : INT_MAX, StoodBefore(i, e) ? 0 : 1, n, i});
    }
    std::sort(m_dueOrder.begin(), m_dueOrder.end(), [](const DuePlace& a, const DuePlace& b) {
        return std::tie(a.depth, a.stoodAfter, a.position) < std::tie(b.depth, b.stoodAfter, b.position);
    });
    m_dueByDepth.clear();
    for (const DuePlace& place : m_dueOrder)
        m_dueByDepth.push_back(place.layer);
    return m_dueByDepth;
}

// The key frames the due layers stand at, and the ones before them, lie scattered in
// memory with their element lists and elements: each step of those chains is asked for
// for all the layers at once, so that the memory reads overlap instead of following each
// other layer by layer.
void CTimelineWriter::PrefetchDueKeys(const std::vector<size_t>& due, int e)
{
    m_dueKeys.clear();
    for (size_t i : due) {
        if (m_keyAt[i] == kUnordered || m_keys[i].empty())
            continue;
        const std::vector<KeyFrameRecord*>& keys = m_clip->layers[i]->keyframes;
        const size_t at = CurrentKey(i, e);
        m_dueKeys.push_back(keys[at]);
        if (at > 0)
            m_dueKeys.push_back(keys[at - 1]);
    }
    for (const KeyFrameRecord* key : m_dueKeys)
        __builtin_prefetch(key);
    for (const KeyFrameRecord* key : m_dueKeys)
        __builtin_prefetch(key->elements.data());
    for (const KeyFrameRecord* key : m_dueKeys)
        for (const ElementRecord* element : key->elements)
            __builtin_prefetch(element);
}

void CTimelineWriter::WriteLayerFrame(size_t i, int e)
{
    LayerRecord* layer = m_clip->layers[i];
    const std::vector<KeyFrameRecord*>& keys = layer->keyframes;
    if ((layer->flags & kLayerHidden) != 0 || keys.empty() || m_keys[i].front().frame - 1 > e || layer->lastFrame < e)
        return;
    const size_t at = CurrentKey(i, e);
    KeyFrameRecord* key = keys[at];
    KeyFrameRecord* previous = at > 0 ? keys[at - 1] : nullptr;
    KeyFrameRecord* next = at + 1 < keys.size() ? keys[at + 1] : nullptr;
    if (e == layer->lastFrame) {
        // Only what was placed (a key frame after the layer's end never was).
        if (key->frame <= e)
            for (size_t k = 0; k < key->elements.size(); ++k)
                RemoveElement(i, key, k);
        return;
    }
    if (key->frame == e + 1) {
        // Every tween kind starts the same way: a placement that moves what stays and
        // names only what changed (a motion key that opens the layer is a plain placement).
        if (key->tweenKind == kTweenNone || key->tweenKind == kTweenMotion || key->tweenKind == kTweenShape) {
            WriteKeyFrame(i, e, key, previous);
            if (key->HasActions())
                m_actionKeys.emplace_back(i, key);
        } else {
            WriteVideoUpdates(i, e, key);
        }
        return;
    }
    if (key->tweenKind == kTweenShape)
        WriteMorphRatio(i, e, key, next, 0);
    else if (key->tweenKind == kTweenMotion && next != nullptr)
        WriteVideoUpdates(i, e, key);   // a video steps only on the way to its next key frame
}

void CTimelineWriter::WriteActions(int e)
{
    // Frame scripts the model holds only as the frame's source DoAction tags.
    if (m_actionKeys.empty() && static_cast<size_t>(e) < m_clip->frames.size() && m_clip->frames[e] != nullptr)
        for (const TagBase* tag : m_clip->frames[e]->actionTags)
            if (tag != nullptr && tag->GetCode() == kTagDoAction && m_builder.IsLiveTag(tag))
                AppendTag(kTagDoAction, tag->GetBody(), tag->GetLength(), &m_out);
    // The topmost layer's first.
    std::sort(m_actionKeys.begin(), m_actionKeys.end());
    for (auto it = m_actionKeys.rbegin(); it != m_actionKeys.rend(); ++it)
        AppendTag(kTagDoAction, it->second->script->actions.m_data, it->second->script->actions.m_length, &m_out);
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
            RemoveElement(i, layer->keyframes.back(), k);
    }
}

void CTimelineWriter::ReadOwnBodyTags()
{
    const TagBase* tag = m_clip->definingTag;
    if (m_clip->spriteFlag == 0 || tag == nullptr || tag->GetCode() != kTagDefineSprite || !m_builder.IsLiveTag(tag))
        return;
    SpriteBodyTags found = ReadSpriteBodyTags(tag);
    m_readVideoFrames = std::move(found.videoFrames);
    m_unclosedActions = std::move(found.unclosedActions);
    m_keptBodyTags = std::move(found.kept);
}

// The init actions and stream blocks read in frame e (from 0) of the clip's body, in the
// order read; the last frame also takes those of frames past it.
void CTimelineWriter::WriteBodyTagsReadIn(int e, bool lastFrame)
{
    for (const SpriteBodyTags::TagRead& read : m_keptBodyTags) {
        if (read.frame != e + 1 && !(lastFrame && read.frame > e + 1))
            continue;
        if (read.code == kTagDoInitAction)
            m_builder.WriteInitActionRead(read.body, read.length, &m_out);
        else
            AppendTag(read.code, read.body, read.length, &m_out);
    }
}

int CTimelineWriter::WriteTags(CWorkContext* context, int share, bool lastScene)
{
    const int frames = FrameCount();
    // Only a timeline that ends with End leaves its last frame open.
    const bool openLast = (m_sprite || lastScene) && EndsInOpenFrame(m_builder.Movie(), m_clip);
    const int shown = frames - (openLast ? 1 : 0);
    ScanKeyFrames();
    // The stream is copied as read when it can be; else its segments of sound are mixed anew.
    const bool copied = (HasStreamSound() || m_hasBlocksWithoutSymbol) && PrepareStreamCopy();
    if (!copied && HasStreamSound())
        OpenStream(frames);
    ComputeBaseDepths();
    StartKeyCursors();
    ReadOwnBodyTags();
    StartSchedule();
    m_tweenRuns.assign(m_clip->layers.size(), KeyRun());
    m_placedRuns.assign(m_clip->layers.size(), KeyRun());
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
        const std::vector<size_t>& due = InDepthOrder(m_schedule.Due(e), e);
        PrefetchDueKeys(due, e);
        for (size_t i : due) {
            WriteLayerFrame(i, e);
            ScheduleNextVisit(i, e);
        }
        WriteVideoFramesReadIn(e);
        WriteBodyTagsReadIn(e, e + 1 == frames);
        WriteFrameSounds(e);
        WriteStreamBlock(e);
        WriteActions(e);
        // The movie's last frame holds the definitions and video frames nothing reached.
        if (m_movieScene && lastScene && e + 1 == frames) {
            m_builder.WriteRemainingSymbols(&m_out);
            WriteRemainingVideoFrames();
        }
        if (e + 1 < frames || !openLast)
            AppendTagCopy(kTagShowFrame, nullptr, 0, &m_out);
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
    // Scripts of a last frame the source never closed run before End, in a frame not shown.
    if (m_sprite)
        for (const auto& [actions, length] : m_unclosedActions)
            AppendTag(kTagDoAction, actions, length, &m_out);
    WriteClosing(lastScene, frames);
    CloseStream();
    if (!m_sprite)
        m_builder.m_framesWritten += shown;
    return shown;
}

std::vector<uint8_t> CTimelineWriter::Write(CWorkContext* context, int share, bool lastScene)
{
    const int shown = WriteTags(context, share, lastScene);
    std::vector<uint8_t> block;
    block.reserve(static_cast<size_t>(m_out.TotalSize()) + (m_sprite ? 2 : 0));
    if (m_sprite) {
        block.push_back(static_cast<uint8_t>(shown & 0xFF));
        block.push_back(static_cast<uint8_t>((shown >> 8) & 0xFF));
    }
    for (int n = 0; n < m_out.Count(); ++n) {
        const BufManager::Entry& entry = m_out.At(n);
        if (entry.pointer != nullptr && entry.size > 0) {
            const auto* bytes = static_cast<const uint8_t*>(entry.pointer);
            block.insert(block.end(), bytes, bytes + entry.size);
        }
    }
    return block;
}

void CTimelineWriter::WriteInto(BufManager* buffers, CWorkContext* context, int share, bool lastScene)
{
    WriteTags(context, share, lastScene);
    buffers->AppendAll(m_out);
}

namespace {

struct ScenePlace {
    bool isScene = false;
    bool last = false;
};

// Where a clip stands among the movie's scenes. A clip that is not one of them (a sprite
// written as a movie of its own) closes like the last scene.
ScenePlace PlaceAmong(const std::vector<CMovieClip*>& scenes, const CMovieClip* clip)
{
    ScenePlace place;
    place.isScene = std::find(scenes.begin(), scenes.end(), clip) != scenes.end();
    place.last = !place.isScene || scenes.back() == clip;
    return place;
}

}  // namespace

std::vector<uint8_t> CCharacterBuilder::WriteTimeline(CMovieClip* clip, CWorkContext* context, int share,
                                                      bool mainMode)
{
    const bool sprite = !mainMode && clip->spriteFlag != 0;
    const ScenePlace place = PlaceAmong(m_scenes, clip);
    CTimelineWriter writer(*this, clip, sprite, place.isScene && !sprite);
    return writer.Write(context, share, place.last);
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
        MarkVideoFramesCarriedBy(tag);
        const int length = tag->GetLength() - 4;
        if (length > 0)
            buffers->Append(tag->GetBody() + 4, length, 0);
        return bytes + std::max(length, 0);
    }
    // The scene's tags go to the buffers as they lie, without a copy of the whole.
    const int before = buffers->TotalSize();
    const ScenePlace place = PlaceAmong(m_scenes, clip);
    CTimelineWriter writer(*this, clip, false, place.isScene);
    writer.WriteInto(buffers, context, share, place.last);
    return buffers->TotalSize() - before;
}
