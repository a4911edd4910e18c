// Handlers of the tags that shape a timeline: frames, placements, labels, scripts,
// exports, the background colour, video frames and the ActionScript 3 block. Besides the
// tag objects they build the raw frames and the authoring view (layers, key frames,
// elements) of every timeline.
#include <algorithm>
#include <cstdio>

#include "swf/codecs/ActionBridge.h"
#include "swf/codecs/PlaceObjectCodec.h"
#include "swf/timeline/SpriteParser.h"
#include "swf/timeline/TweenDetection.h"

using namespace SWFMovieData;

namespace {

std::string LayerName(const char* format, int number)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, format, number);
    return buffer;
}

LayerRecord* NewLayer(const std::string& name, int lastFrame)
{
    auto* layer = new LayerRecord();
    layer->name = name;
    layer->flags = 1;
    layer->lastFrame = lastFrame;
    return layer;
}

KeyFrameRecord* NewKeyFrame(CSpriteParser* p, int frame)
{
    auto* keyframe = p->Make<KeyFrameRecord>();
    keyframe->frame = frame;
    return keyframe;
}

KeyFrameRecord* LastKeyFrame(LayerRecord* layer)
{
    return layer != nullptr && !layer->keyframes.empty() ? layer->keyframes.back() : nullptr;
}

ElementRecord* LastElement(KeyFrameRecord* keyframe)
{
    return keyframe != nullptr && !keyframe->elements.empty() ? keyframe->elements.back() : nullptr;
}

SWFMatrix* CopyMatrix(CSpriteParser* p, const SWFMatrix* m)
{
    return m != nullptr ? p->Make<SWFMatrix>(*m) : nullptr;
}

SWFColorTransform* CopyColorTransform(CSpriteParser* p, const SWFColorTransform* c)
{
    return c != nullptr ? p->Make<SWFColorTransform>(*c) : nullptr;
}

// The placement's own matrix, in the movie's arena.
SWFMatrix* MatrixOfTag(CSpriteParser* p, const CPlaceObjectTagBase& tag)
{
    auto* matrix = p->Make<SWFMatrix>();
    tag.GetMatrix(*matrix);
    return matrix;
}

// An element's clip actions point at the placement's block (not owned), as frame
// actions point into their tags.
void BindClipActions(ElementRecord* element, const SWF_BinaryCode& block)
{
    if (block.m_data != nullptr && block.m_length > 0)
        element->clipActions.SetBorrowed(block.m_data, block.m_length);
}

// The placement fields shared by PlaceObject2 and PlaceObject3.
struct Placement {
    int depth = 0;
    int characterId = 0;
    bool move = false;
    bool hasCharacter = false;
    bool hasMatrix = false;
    bool hasColorTransform = false;
    bool hasName = false;     // a name that is not empty
    bool emptyName = false;   // a name that is
    bool hasRatio = false;
    bool hasClipDepth = false;
    int ratio = 0;
    int clipDepth = 0;
    const RecordText* name = nullptr;
    const RecordText* clipActionText = nullptr;
    const SWF_BinaryCode* clipActions = nullptr;
    const CPlaceObjectTagBase* tag = nullptr;
    PlacementLooks looks;     // of a PlaceObject3, what it gives (given = has)
};

PlacementLooks LooksOf(const TagPlaceObject2*)
{
    return {};
}

PlacementLooks LooksOf(const TagPlaceObject3* tag)
{
    PlacementLooks looks;
    if (tag->m_hasFilterList) {
        looks.has |= kLookFilters;
        if (tag->m_filters.m_data != nullptr && tag->m_filters.m_length > 0)
            looks.filters.assign(tag->m_filters.m_data, tag->m_filters.m_data + tag->m_filters.m_length);
    }
    if (tag->m_hasBlendMode) {
        looks.has |= kLookBlendMode;
        looks.blendMode = tag->m_blendMode;
    }
    if (tag->m_hasCacheAsBitmap) {
        looks.has |= kLookBitmapCache;
        looks.bitmapCache = tag->m_bitmapCache;
    }
    if (tag->m_hasClassName || !tag->m_className.empty()) {
        looks.has |= kLookClassName;
        looks.className = tag->m_className.str();
    }
    if (tag->m_hasImage)
        looks.has |= kLookImage;
    if (tag->m_hasVisible) {
        looks.has |= kLookVisible;
        looks.visible = tag->m_visible;
    }
    if (tag->m_hasBackground) {
        looks.has |= kLookBackground;
        looks.background = tag->m_background;
    }
    looks.given = looks.has;
    return looks;
}

// The looks of an element that takes the place of one with old looks: the fields of keep
// that old has, and what the tag gives. Null when there are none.
PlacementLooks* LooksChangedBy(const PlacementLooks* old, const PlacementLooks& given, uint8_t keep)
{
    if ((old == nullptr || (old->has & keep) == 0) && given.has == 0)
        return nullptr;
    auto* looks = new PlacementLooks();
    if (old != nullptr)
        looks->Take(*old, keep);
    looks->Take(given, given.has);
    looks->given = given.has;
    return looks;
}

// A placement's class name and image flag belong to its character: a replacement drops them.
constexpr uint8_t kLooksOfEveryCharacter = static_cast<uint8_t>(~(kLookClassName | kLookImage));

template <typename Tag>
Placement PlacementOf(const Tag* tag)
{
    Placement p;
    p.depth = tag->m_depth;
    p.characterId = tag->m_characterId;
    p.move = tag->m_move != 0;
    p.hasCharacter = tag->m_hasCharacter != 0;
    p.hasMatrix = tag->m_hasMatrix != 0;
    p.hasColorTransform = tag->m_hasColorTransform != 0;
    p.hasName = tag->m_hasName != 0 && !tag->m_name.empty();
    p.emptyName = tag->m_hasName != 0 && tag->m_name.empty();
    p.hasRatio = tag->m_hasRatio != 0;
    p.hasClipDepth = tag->m_hasClipDepth != 0;
    p.ratio = tag->m_ratio;
    p.clipDepth = tag->m_clipDepth;
    p.name = &tag->m_name;
    p.clipActionText = &tag->m_clipActionText;
    p.clipActions = &tag->m_clipActions;
    p.tag = tag;
    p.looks = LooksOf(tag);
    return p;
}

// A new element for what stands at the depth: the old element's character, clip actions,
// name, matrix and colour transform, each replaced by the tag's own where it gives one.
ElementRecord* ElementChangedBy(CSpriteParser* p, const ElementRecord* E, const Placement& tag)
{
    auto* N = p->Make<ElementRecord>();
    N->characterId = E->characterId;
    N->clipActionText = E->clipActionText;
    BindClipActions(N, E->clipActions);
    N->instanceName = tag.hasName || tag.emptyName ? *tag.name : E->instanceName;
    N->emptyName = tag.emptyName;
    N->hasRatio = tag.hasRatio ? 1 : 0;
    N->ratio = static_cast<uint16_t>(tag.ratio);
    N->matrix = tag.hasMatrix ? MatrixOfTag(p, *tag.tag) : CopyMatrix(p, E->matrix);
    N->colorTransform = tag.hasColorTransform ? p->Make<SWFColorTransform>(tag.tag->ColorTransform())
                                              : CopyColorTransform(p, E->colorTransform);
    N->looks = LooksChangedBy(E->looks, tag.looks, 0xFF);
    return N;
}

}  // namespace

// ---------------------------------------------------------------------------------------
int CSpriteParser::FindDepth(int depth) const
{
    if (m_clipRanges.empty()) {
        // Without clipping layers the depth list ascends without repeats.
        auto it = std::lower_bound(m_depths.begin(), m_depths.end(), depth);
        return it != m_depths.end() && *it == depth ? static_cast<int>(it - m_depths.begin()) : -1;
    }
    const auto sole = m_soleDepthPositions.find(depth);
    if (sole != m_soleDepthPositions.end())
        return static_cast<int>(sole->second);
    // Masks can give one depth several layers, in any order: the one that holds the depth
    // now is the one placed there last (its last key frame places something and is the
    // latest), or the last of the list when none still stands.
    int found = -1;
    int holder = -1;
    int holderFrame = -1;
    int layersThere = 0;
    for (size_t i = m_depths.size(); i-- > 0;) {
        if (m_depths[i] != depth)
            continue;
        ++layersThere;
        if (found < 0)
            found = static_cast<int>(i);
        const LayerRecord* layer = i < m_timeline->layers.size() ? m_timeline->layers[i] : nullptr;
        const KeyFrameRecord* last = layer != nullptr && !layer->keyframes.empty() ? layer->keyframes.back() : nullptr;
        if (last != nullptr && !last->elements.empty() && last->frame > holderFrame) {
            holder = static_cast<int>(i);
            holderFrame = last->frame;
        }
    }
    if (layersThere == 1)
        m_soleDepthPositions.emplace(depth, static_cast<size_t>(found));
    return holder >= 0 ? holder : found;
}

void CSpriteParser::InsertDepthLayer(size_t i, LayerRecord* layer, int depth)
{
    auto& layers = m_timeline->layers;
    layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(i), layer);
    m_depths.insert(m_depths.begin() + static_cast<std::ptrdiff_t>(i), depth);
    m_soleDepthPositions.clear();
}

LayerRecord* CSpriteParser::DepthLayer(int position) const
{
    if (position < 0 || static_cast<size_t>(position) >= m_timeline->layers.size())
        return nullptr;
    return m_timeline->layers[static_cast<size_t>(position)];
}

void CSpriteParser::NoteDependency(int id)
{
    if (id <= 0 || id > 0xFFFF) {
        m_timeline->AddDependency(id);
        return;
    }
    const size_t at = static_cast<size_t>(id);
    if (at >= m_dependencyNoted.size())
        m_dependencyNoted.resize(std::max(at + 1, m_dependencyNoted.size() * 2));
    if (m_dependencyNoted[at])
        return;
    m_dependencyNoted[at] = true;
    // While every dependency of the timeline came through here, an id not noted yet is not
    // in the list: it goes on its end without a search.
    if (m_timeline->dependencies.size() == m_dependenciesNoted) {
        m_timeline->dependencies.push_back(id);
        ++m_dependenciesNoted;
        return;
    }
    m_timeline->AddDependency(id);
}

void CSpriteParser::AddElementContext(ElementRecord* element, int depth)
{
    auto* context = new CElementContext();
    context->element = element;
    context->timeline = m_timeline;
    context->depth = depth;
    context->frame = m_currentFrame;
    m_movie->namedInstances.push_back(context);
    m_contexts[element].push_back(context);
}

void CSpriteParser::RepointContexts(ElementRecord* from, ElementRecord* to)
{
    auto it = m_contexts.find(from);
    if (it == m_contexts.end() || from == to)
        return;
    std::vector<CElementContext*> moved = std::move(it->second);
    m_contexts.erase(it);
    for (CElementContext* context : moved)
        context->element = to;
    auto& target = m_contexts[to];
    target.insert(target.end(), moved.begin(), moved.end());
}

void CSpriteParser::OpenLayer(LayerRecord* layer, KeyFrameRecord* keyframe)
{
    layer->lastFrame = 0;
    if (!layer->keyframes.empty() && layer->keyframes.back()->frame == m_currentFrame) {
        // Contexts may still point at its elements: the movie keeps it until it is deleted.
        m_movie->AdoptKeyFrame(layer->keyframes.back());
        layer->keyframes.pop_back();
    }
    layer->keyframes.push_back(keyframe);
}

namespace {

CFrameTagContext* CurrentFrameRecord(CSpriteParser* p)
{
    if (p->m_frameRecord == nullptr)
        p->m_frameRecord = p->Make<CFrameTagContext>();
    return p->m_frameRecord;
}

// Finds or creates the layer of a new placement at depth and answers its position.
int PlaceLayer(CSpriteParser* p, int depth, bool hasClipDepth, int clipDepth)
{
    auto& layers = p->m_timeline->layers;
    size_t count = std::min(p->m_depths.size(), layers.size());
    size_t i = 0;
    if (p->m_clipRanges.empty()) {
        // No masked layers yet: the depth list ascends, the first depth not below is found directly.
        i = static_cast<size_t>(std::lower_bound(p->m_depths.begin(), p->m_depths.begin() + static_cast<std::ptrdiff_t>(count), depth) -
                                p->m_depths.begin());
    }
    for (; i < count; ++i) {
        if (p->m_depths[i] < depth)
            continue;
        // A masked layer does not stop an ordinary placement. The clipping layer carries the
        // masked bit as well, but it still stops a placement below its own depth: such a
        // layer stands beneath the whole masked group, not above it.
        const bool clippingLayer = (layers[i]->flags & 0x10) != 0;
        if ((layers[i]->flags & 8) != 0 && !hasClipDepth && !(clippingLayer && p->m_depths[i] > depth))
            continue;
        break;
    }
    if (hasClipDepth) {
        // A clipping placement goes to the depth's clipping layer of the same clip depth. An
        // ordinary layer there, or one clipping up to another depth, would lose or change the
        // clip: a layer of its own follows them.
        for (; i < count && p->m_depths[i] == depth; ++i)
            if ((layers[i]->flags & 0x10) != 0 && layers[i]->clipDepth == clipDepth)
                return static_cast<int>(i);
    } else if (i < count && p->m_depths[i] == depth) {
        return static_cast<int>(i);
    }
    LayerRecord* layer = NewLayer(LayerName("Layer %d", depth), 0);
    layer->depth = depth;
    if (hasClipDepth) {
        layer->flags += 0x18;
        layer->clipDepth = clipDepth;
        p->m_clipRanges.emplace_back(depth, clipDepth);
    } else {
        for (const auto& range : p->m_clipRanges)
            if (range.first < depth && depth <= range.second) {
                layer->flags += 8;
                break;
            }
    }
    p->InsertDepthLayer(i, layer, depth);
    return static_cast<int>(i);
}

// A key frame that takes the place of the layer's last one: when that one stands in this
// frame too, what it placed or changed stays apart, before the new key frame.
void KeepEarlierInFrame(CSpriteParser* p, const KeyFrameRecord* last, const KeyFrameRecord* keyframe)
{
    if (last != nullptr && last->frame == p->m_currentFrame)
        p->m_movie->NoteEarlierPlacements(last, keyframe);
}

// A new placement onto the layer: placed over what still stands there (no removal before
// it), and after what was placed there earlier in this frame, which the model keeps apart.
void NotePlacementOver(CSpriteParser* p, LayerRecord* layer, KeyFrameRecord* keyframe)
{
    const KeyFrameRecord* last = LastKeyFrame(layer);
    if (last == nullptr || last->elements.empty())
        return;
    const bool sameFrame = last->frame == p->m_currentFrame;
    if (layer->lastFrame == 0 && !(sameFrame && p->m_clearedInFrame.count(layer) != 0))
        keyframe->elements.front()->placedAnew = kPlacedOver;
    KeepEarlierInFrame(p, last, keyframe);
}

void HandlePlacement(CSpriteParser* p, const Placement& tag)
{
    // A PlaceObject3 that is no move and names a class but no character makes an instance
    // of that class.
    const bool byClassName = !tag.move && !tag.hasCharacter && (tag.looks.has & kLookClassName) != 0;
    if (!tag.move && (tag.hasCharacter || byClassName)) {
        // New placement. Character id 0 without a definition names nothing: the tag stays
        // in its frame only.
        if (tag.hasCharacter && tag.characterId == 0 && p->Symbol(0) == nullptr)
            return;
        auto* element = p->Make<ElementRecord>();
        element->characterId = kClassInstancePosition;
        if (tag.hasCharacter) {
            p->NoteDependency(tag.characterId);
            element->characterId = SymbolPositionOfId(tag.characterId);
        }
        element->placedAnew = 1;
        element->emptyName = tag.emptyName;
        element->hasRatio = tag.hasRatio ? 1 : 0;
        element->ratio = static_cast<uint16_t>(tag.ratio);
        element->clipActionText = *tag.clipActionText;
        BindClipActions(element, *tag.clipActions);
        if (tag.hasName) {
            element->instanceName = *tag.name;
            p->AddElementContext(element, tag.depth);
        }
        if (tag.hasMatrix)
            element->matrix = MatrixOfTag(p, *tag.tag);
        if (tag.hasColorTransform)
            element->colorTransform = p->Make<SWFColorTransform>(tag.tag->ColorTransform());
        element->looks = LooksChangedBy(nullptr, tag.looks, 0);
        KeyFrameRecord* keyframe = NewKeyFrame(p, p->m_currentFrame);
        keyframe->elements.push_back(element);
        LayerRecord* layer = p->DepthLayer(PlaceLayer(p, tag.depth, tag.hasClipDepth, tag.clipDepth));
        NotePlacementOver(p, layer, keyframe);
        p->OpenLayer(layer, keyframe);
        return;
    }

    LayerRecord* layer = p->DepthLayer(p->FindDepth(tag.depth));
    KeyFrameRecord* last = LastKeyFrame(layer);
    ElementRecord* previousElement = LastElement(last);

    if (!tag.move && !tag.hasCharacter) {
        // Neither a move nor a character: what stands at the depth stays, with what the tag
        // gives anew, in a key frame of its own; the tween kind of the key frame before it
        // is left alone. Nothing there: nothing to keep.
        if (previousElement == nullptr)
            return;
        ElementRecord* E = previousElement;
        ElementRecord* N = ElementChangedBy(p, E, tag);
        if (last->frame == p->m_currentFrame)
            p->RepointContexts(E, N);
        KeyFrameRecord* keyframe = NewKeyFrame(p, p->m_currentFrame);
        keyframe->elements.push_back(N);
        KeepEarlierInFrame(p, last, keyframe);
        p->OpenLayer(layer, keyframe);
        return;
    }

    if (tag.move && !tag.hasCharacter) {
        // Modification of what stands at the depth. Nothing there: nothing to change.
        if (previousElement == nullptr)
            return;
        KeyFrameRecord* K = last;
        ElementRecord* E = previousElement;
        KeyFrameRecord* P = layer->keyframes.size() >= 2 ? layer->keyframes[layer->keyframes.size() - 2] : nullptr;
        ElementRecord* E0 = LastElement(P);
        if (E0 != nullptr && E0->characterId != E->characterId)
            E0 = nullptr;

        ElementRecord* N = ElementChangedBy(p, E, tag);
        N->placedAnew = kMovedThere;

        bool startsTween = false;   // this move made K the first key frame of a tween
        // K cannot move on while it holds the sound that starts in its frame, nor when it
        // stands in this frame (what it placed stays apart from the move).
        // Looks a tag gave stay with the key frame of that tag.
        const bool looksGiven = (E->looks != nullptr && E->looks->given != 0) || (N->looks != nullptr && N->looks->given != 0);
        if (E0 != nullptr && p->m_session.DecompilesScripts() && K->sound == nullptr && K->frame != p->m_currentFrame &&
            !looksGiven && IsLinearTween(P, K, N)) {
            K->frame = p->m_currentFrame;
            K->elements.back() = N;
            p->RepointContexts(E, N);
            p->m_movie->AdoptElement(E);
        } else {
            if (K->frame + 1 == p->m_currentFrame) {
                K->tweenKind = 1;
                startsTween = true;
            }
            // K leaves the view when it stands in this frame: its instance lives on in N.
            if (K->frame == p->m_currentFrame)
                p->RepointContexts(E, N);
            KeyFrameRecord* keyframe = NewKeyFrame(p, p->m_currentFrame);
            keyframe->elements.push_back(N);
            KeepEarlierInFrame(p, K, keyframe);
            p->OpenLayer(layer, keyframe);
        }
        if (tag.hasRatio && tag.ratio != 0) {
            CSymbol* symbol = N->characterId != kClassInstancePosition ? p->Symbol(N->characterId) : nullptr;
            auto* morph = dynamic_cast<CMorphShape*>(symbol);
            if (morph != nullptr && morph->ratioStep == 0) {
                morph->ratioStep = 0xFFFF / tag.ratio + 1;
                K->tweenKind = 2;
            } else if (morph != nullptr && startsTween) {
                // A morph shape used again: its next tween is a shape tween as well.
                K->tweenKind = 2;
            }
        }
        return;
    }

    if (tag.move && tag.hasCharacter) {
        // Replacement of the character at the depth; a depth without a layer is left alone.
        if (layer == nullptr || (tag.characterId == 0 && p->Symbol(0) == nullptr))
            return;
        ElementRecord* E = previousElement;
        auto* element = p->Make<ElementRecord>();
        element->characterId = SymbolPositionOfId(tag.characterId);
        element->clipActionText = *tag.clipActionText;
        BindClipActions(element, *tag.clipActions);
        element->emptyName = tag.emptyName;
        if (tag.hasName || tag.emptyName)
            element->instanceName = *tag.name;
        else if (E != nullptr)
            element->instanceName = E->instanceName;
        if (tag.hasMatrix)
            element->matrix = MatrixOfTag(p, *tag.tag);
        else if (E != nullptr)
            element->matrix = CopyMatrix(p, E->matrix);
        if (tag.hasColorTransform)
            element->colorTransform = p->Make<SWFColorTransform>(tag.tag->ColorTransform());
        else if (E != nullptr)
            element->colorTransform = CopyColorTransform(p, E->colorTransform);
        element->looks = LooksChangedBy(E != nullptr ? E->looks : nullptr, tag.looks, kLooksOfEveryCharacter);
        p->NoteDependency(tag.characterId);
        // The replaced instance of this very frame lives on in the new element.
        if (E != nullptr && last->frame == p->m_currentFrame)
            p->RepointContexts(E, element);
        KeyFrameRecord* keyframe = NewKeyFrame(p, p->m_currentFrame);
        keyframe->elements.push_back(element);
        KeepEarlierInFrame(p, last, keyframe);
        p->OpenLayer(layer, keyframe);
    }
}

void RemoveAtDepth(CSpriteParser* p, TagBase* tag, int depth)
{
    CurrentFrameRecord(p)->displayListTags.push_back(tag);
    int position = p->FindDepth(depth);
    if (position < 0)
        throw new CSpriteParser::CParseException(1);   // ends this timeline
    LayerRecord* layer = p->DepthLayer(position);
    if (layer == nullptr)
        return;
    layer->lastFrame = p->m_currentFrame - 1;
    // Key frames ascend and none lies past the current frame: only the last can be in it.
    if (!layer->keyframes.empty() && layer->keyframes.back()->frame == p->m_currentFrame) {
        p->m_clearedInFrame.insert(layer);
        return;
    }
    layer->keyframes.push_back(NewKeyFrame(p, p->m_currentFrame));
    layer->lastFrame = p->m_currentFrame;
}

// A PlaceObject2 or PlaceObject3 tag: kept in its frame record, decoded (clip actions
// turned into text when importing) and applied to the timeline.
template <class PlaceTag>
TagBase* AddPlacement(CSpriteParser* p, TagBase* raw)
{
    auto* tag = p->Make<PlaceTag>(*raw);
    // The colour transform the body announces is made beside the tag, where the decoder
    // then reads it.
    if (raw->GetLength() > 0 && (raw->GetBody()[0] & kPlaceHasColorTransform) != 0)
        tag->m_colorTransform = p->Make<SWFColorTransform>();
    CurrentFrameRecord(p)->displayListTags.push_back(tag);
    tag->Decode(p->Version(), p->m_session.DecompilesScripts() ? 1 : 0);
    HandlePlacement(p, PlacementOf(tag));
    return tag;
}

// When importing, an action tag's script becomes text and joins the frame's script.
void DecompileWhileImporting(CSpriteParser* p, CActionTagBase* tag)
{
    if (p->m_session.DecompilesScripts() && tag->m_actions.m_length > 0) {
        tag->m_scriptText = DecompileActionScript(tag->m_actions.m_data, tag->m_actions.m_length, 0, p->Version(), 0);
        p->m_frameScript += tag->m_scriptText;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
TagBase* CSpriteParser::OnEnd(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = p->Make<TagEnd>(*raw);
    // Placements after the last ShowFrame make a last frame that players show: the layers
    // still open reach into it.
    const bool openFrameShown = p->m_frameRecord != nullptr && !p->m_frameRecord->displayListTags.empty();
    for (size_t i = 0; i < p->m_depths.size() && i < p->m_timeline->layers.size(); ++i) {
        LayerRecord* layer = p->m_timeline->layers[i];
        if (openFrameShown && layer->lastFrame == 0)
            layer->lastFrame = p->m_currentFrame;
        else if (layer->lastFrame == 0 || layer->lastFrame <= p->m_currentFrame - 1)
            layer->lastFrame = p->m_currentFrame - 1;
    }
    if (p->m_timeline->spriteFlag == 0) {
        auto& scenes = p->m_movie->scenes;
        if (std::find(scenes.begin(), scenes.end(), p->m_timeline) == scenes.end())
            scenes.push_back(p->m_timeline);
    }
    CFrameTagContext* record = p->m_frameRecord;
    p->m_frameRecord = nullptr;
    if (record == nullptr || (record->displayListTags.empty() && record->actionTags.empty())) {
        delete record;
        p->m_movie->AdoptTag(tag);
    } else {
        record->closingTag = tag;
        p->m_timeline->frames.push_back(record);
    }
    return tag;
}

TagBase* CSpriteParser::OnShowFrame(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = p->Make<TagShowFrame>(*raw);
    const int frame = p->m_currentFrame;
    CMovieClip* timeline = p->m_timeline;
    if (!p->m_clearedInFrame.empty())
        p->m_clearedInFrame.clear();

    if (!p->m_frameScript.empty()) {
        KeyFrameRecord* keyframe = NewKeyFrame(p, frame);
        keyframe->Script().text = p->m_frameScript;
        if (p->m_actionLayer == nullptr)
            p->m_actionLayer = NewLayer("Action Layer", 0);
        p->m_actionLayer->lastFrame = frame;
        p->m_actionLayer->keyframes.push_back(keyframe);
        p->m_frameScript.clear();
    }

    // A frame without a stream block pauses the stream: its layer still ends with the last
    // frame that had one.
    if (p->m_streamLayer != nullptr && p->m_streamLayer->lastFrame < frame && p->m_streamGap == 0)
        p->m_streamGap = 1;

    for (SoundInfo* record : p->m_pendingSounds) {
        if (record->sync == 2) {
            if (p->m_streamLayer == nullptr)
                p->m_streamLayer = NewLayer("StreamSoundLayer", frame);
            KeyFrameRecord* last = LastKeyFrame(p->m_streamLayer);
            if (last != nullptr && last->frame >= frame) {
                p->m_movie->AdoptSoundRecord(record);
                continue;
            }
            KeyFrameRecord* keyframe = NewKeyFrame(p, frame);
            keyframe->sound = record;
            p->m_streamLayer->keyframes.push_back(keyframe);
            continue;
        }
        // Event sound: the first key frame of this frame without a sound takes it.
        KeyFrameRecord* target = nullptr;
        for (size_t i = p->m_labelLayers.size(); i-- > 0 && target == nullptr;) {
            KeyFrameRecord* last = LastKeyFrame(p->m_labelLayers[i]);
            if (last != nullptr && last->frame == frame && last->sound == nullptr)
                target = last;
        }
        for (size_t i = timeline->layers.size(); i-- > 0 && target == nullptr;) {
            KeyFrameRecord* last = LastKeyFrame(timeline->layers[i]);
            if (last != nullptr && last->frame == frame && last->sound == nullptr)
                target = last;
        }
        if (target != nullptr) {
            target->sound = record;
            continue;
        }
        LayerRecord* soundLayer = nullptr;
        for (LayerRecord* layer : p->m_eventSoundLayers) {
            KeyFrameRecord* last = LastKeyFrame(layer);
            if (last == nullptr || last->frame < frame) {
                soundLayer = layer;
                break;
            }
        }
        if (soundLayer == nullptr) {
            soundLayer = NewLayer(LayerName("EventSoundLayer%d", static_cast<int>(p->m_eventSoundLayers.size()) + 1),
                                  frame);
            p->m_eventSoundLayers.push_back(soundLayer);
        }
        KeyFrameRecord* keyframe = NewKeyFrame(p, frame);
        keyframe->sound = record;
        soundLayer->keyframes.push_back(keyframe);
        soundLayer->lastFrame = frame;
    }
    p->m_pendingSounds.clear();

    CFrameTagContext* record = CurrentFrameRecord(p);
    record->closingTag = tag;
    timeline->frames.push_back(record);
    p->m_frameRecord = p->Make<CFrameTagContext>();
    ++p->m_currentFrame;
    return tag;
}

TagBase* CSpriteParser::OnPlaceObject(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = p->Make<TagPlaceObject>(*raw);
    tag->ParseFields();
    CurrentFrameRecord(p)->displayListTags.push_back(tag);
    if (tag->m_characterId == 0 && p->Symbol(0) == nullptr)
        return tag;   // names nothing: kept in its frame only

    p->NoteDependency(tag->m_characterId);
    auto* element = p->Make<ElementRecord>();
    element->characterId = SymbolPositionOfId(tag->m_characterId);
    element->placedAnew = 1;
    element->matrix = MatrixOfTag(p, *tag);
    if (tag->m_hasColorTransform)
        element->colorTransform = p->Make<SWFColorTransform>(tag->ColorTransform());
    KeyFrameRecord* keyframe = NewKeyFrame(p, p->m_currentFrame);
    keyframe->elements.push_back(element);

    auto& layers = p->m_timeline->layers;
    size_t count = std::min(p->m_depths.size(), layers.size());
    size_t i = 0;
    if (p->m_clipRanges.empty())
        i = static_cast<size_t>(std::lower_bound(p->m_depths.begin(), p->m_depths.begin() + static_cast<std::ptrdiff_t>(count),
                                                 static_cast<int>(tag->m_depth)) - p->m_depths.begin());
    while (i < count && p->m_depths[i] < tag->m_depth)
        ++i;
    if (i == count || p->m_depths[i] > tag->m_depth) {
        LayerRecord* layer = NewLayer(LayerName("Layer %d", tag->m_depth), 0);
        layer->depth = tag->m_depth;
        p->InsertDepthLayer(i, layer, tag->m_depth);
    }
    NotePlacementOver(p, layers[i], keyframe);
    p->OpenLayer(layers[i], keyframe);
    return tag;
}

TagBase* CSpriteParser::OnPlaceObject2(CSpriteParser* p, TagBase* raw, void*)
{
    return AddPlacement<TagPlaceObject2>(p, raw);
}

TagBase* CSpriteParser::OnPlaceObject3(CSpriteParser* p, TagBase* raw, void*)
{
    p->NoteImportLoss(raw->GetCode());
    return AddPlacement<TagPlaceObject3>(p, raw);
}

TagBase* CSpriteParser::OnRemoveObject(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = p->Make<TagRemoveObject>(*raw);
    tag->ParseFields();
    RemoveAtDepth(p, tag, tag->m_depth);
    return tag;
}

TagBase* CSpriteParser::OnRemoveObject2(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = p->Make<TagRemoveObject2>(*raw);
    tag->ParseFields();
    RemoveAtDepth(p, tag, tag->m_depth);
    return tag;
}

TagBase* CSpriteParser::OnFrameLabel(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = p->Make<TagFrameLabel>(*raw);
    p->m_movie->AdoptTag(tag);
    tag->ReadBody(p->Version());
    const int frame = p->m_currentFrame;
    KeyFrameRecord* keyframe = NewKeyFrame(p, frame);
    keyframe->label = tag->m_label;

    int number = 0;
    for (size_t i = 0; i < p->m_labelLayers.size(); ++i)
        if (p->m_labelLayers[i]->lastFrame < frame) {
            number = static_cast<int>(i) + 1;
            break;
        }
    if (number == 0) {
        p->m_labelLayers.push_back(NewLayer("Label Layer", frame));
        number = static_cast<int>(p->m_labelLayers.size());
    }
    LayerRecord* layer = p->m_labelLayers[static_cast<size_t>(number) - 1];
    layer->lastFrame = frame;
    layer->keyframes.push_back(keyframe);

    auto* context = new CFrameContext();
    context->keyframe = keyframe;
    context->timeline = p->m_timeline;
    context->labelLayer = number;
    context->frame = frame;
    p->m_movie->frameLabels.push_back(context);
    return tag;
}

TagBase* CSpriteParser::OnDoAction(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = p->Make<TagDoAction>(*raw);
    CurrentFrameRecord(p)->actionTags.push_back(tag);
    tag->BindBody(0);
    DecompileWhileImporting(p, tag);
    return tag;
}

TagBase* CSpriteParser::OnDoInitAction(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = new TagDoInitAction(*raw);
    p->m_movie->AdoptTag(tag);   // in no frame; clips only point into it
    p->NoteMainTimelineFrame(tag);
    tag->ReadBody();
    DecompileWhileImporting(p, tag);
    if (tag->m_spriteId != 0) {
        if (auto* clip = dynamic_cast<CMovieClip*>(p->Symbol(tag->m_spriteId))) {
            clip->initActionText = tag->m_scriptText;
            clip->initActionTag = tag;
            clip->initActions.SetBorrowed(tag->m_actions.m_data, tag->m_actions.m_length);
            clip->initActionTags.push_back(tag);
        }
    }
    return tag;
}

TagBase* CSpriteParser::OnExportAssets(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = new TagExportAssets(*raw);
    p->m_movie->AdoptTag(tag);
    p->NoteMainTimelineFrame(tag);
    tag->ReadBody(p->Version());
    for (const TagExportAssets::Entry& entry : tag->m_entries) {
        if (CSymbol* symbol = p->Symbol(entry.characterId))
            symbol->name = (p->m_exportMarker ? "1" : "") + entry.name;
    }
    return tag;
}

TagBase* CSpriteParser::OnBackGroundColor(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = new TagBackGroundColor(*raw);
    p->m_movie->AdoptTag(tag);
    tag->ParseFields();
    if (p->m_movie->property != nullptr)
        p->m_movie->property->background =
            static_cast<uint32_t>(tag->m_red) | (static_cast<uint32_t>(tag->m_green) << 8) |
            (static_cast<uint32_t>(tag->m_blue) << 16);
    return tag;
}

TagBase* CSpriteParser::OnDoABC(CSpriteParser* p, TagBase* raw, void*)
{
    p->NoteImportLoss(raw->GetCode());
    auto* tag = new TagDoABC(*raw);
    tag->BindBody(0);
    // An earlier DoABC stays alive with the movie.
    p->m_movie->AdoptTag(p->m_movie->doABC);
    p->m_movie->doABC = tag;
    p->NoteMainTimelineFrame(tag);
    p->m_movie->NoteAbcBlock(tag, p->m_timeline, p->m_currentFrame);
    return tag;
}
