/*
 * Answers questions about a parsed movie by walking its symbol list, frames, layers and text
 * lines, and changes none of them. Symbols and key frames come back as pointers to the model's own
 * objects, not copies. The script queries build on one another: a shared test recognises
 * placements with clip actions, the frame query adds action tags, and the clip query adds the init
 * action.
 */
#include "ModelQueries.h"

#include <algorithm>
#include <cstdint>

#include "SWFMovieData.h"
#include "SWFTags.h"

using SWFMovieData::CSymbol;

namespace {

bool IsPlacementWithClipActions(TagBase* tag)
{
    auto* place = dynamic_cast<CPlaceObjectTagBase*>(tag);
    return place != nullptr && place->IsPlaceObjectTag() && place->HasClipActions();
}

CSymbol* SymbolWithIdAt(const std::vector<CSymbol*>& symbols, int64_t position, int id)
{
    if (position <= 0 || position >= static_cast<int64_t>(symbols.size()))
        return nullptr;
    CSymbol* symbol = symbols[static_cast<size_t>(position)];
    return symbol != nullptr && symbol->characterId == id ? symbol : nullptr;
}

}  // namespace

CSymbol* FindSymbolById(const std::vector<CSymbol*>* symbols, int id)
{
    if (symbols == nullptr || id <= 0 || static_cast<size_t>(id) > symbols->size())
        return nullptr;
    // Widened to 64 bits before the addition, so the largest int cannot overflow. Id 5 tries
    // positions 4, 5 and 6; id 1 tries 1 and 2, since position 0 is turned down, and reaches entry
    // 0 in the scan below. With duplicate ids a hit here wins over an earlier entry.
    for (const int64_t position : {int64_t{id} - 1, int64_t{id}, int64_t{id} + 1}) {
        if (CSymbol* found = SymbolWithIdAt(*symbols, position, id))
            return found;
    }
    for (CSymbol* symbol : *symbols) {
        if (symbol != nullptr && symbol->characterId == id)
            return symbol;
    }
    return nullptr;
}

int GetMovieVersion(const SWFMovieData::CMovie* movie)
{
    // The fallback comes from a default-constructed property record, so it follows that class's
    // own default.
    if (movie == nullptr || movie->property == nullptr)
        return SWFMovieData::CMovieProperty().version;
    return movie->property->version;
}

SWFMovieData::CSymbol* SymbolAtIndex(const SWFMovieData::CMovieProperty* property, int index)
{
    if (property == nullptr || index < 1 || static_cast<size_t>(index) > property->symbols.size())
        return nullptr;
    return property->symbols[static_cast<size_t>(index) - 1];
}

unsigned GetSpriteFrameCount(const SWFMovieData::CMovieClip* clip)
{
    if (clip == nullptr)
        return 0;
    if (const auto* sprite = dynamic_cast<const CSpriteTagBase*>(clip->definingTag)) {
        if (sprite->m_frameCount >= 1)
            return sprite->m_frameCount;
    }
    // Starting from 0 gives a clip without layers 0 frames and keeps a negative last frame from
    // becoming a huge unsigned count.
    int last = 0;
    for (const SWFMovieData::LayerRecord* layer : clip->layers) {
        if (layer != nullptr)
            last = std::max(last, layer->lastFrame);
    }
    return static_cast<unsigned>(last);
}

bool FrameHasScripts(const SWFMovieData::CFrameTagContext* frame)
{
    if (frame == nullptr)
        return false;
    if (!frame->actionTags.empty())
        return true;
    return std::any_of(frame->displayListTags.begin(), frame->displayListTags.end(), IsPlacementWithClipActions);
}

bool ClipHasScripts(const SWFMovieData::CMovieClip* clip)
{
    if (clip == nullptr)
        return false;
    if (clip->initActionTag != nullptr)
        return true;
    // Null frames may be passed on, since FrameHasScripts answers false for them.
    return std::any_of(clip->frames.begin(), clip->frames.end(), FrameHasScripts);
}

int CountClipActions(const SWFMovieData::CMovieClip* clip)
{
    if (clip == nullptr)
        return 0;
    int count = 0;
    for (const SWFMovieData::CFrameTagContext* frame : clip->frames) {
        if (frame == nullptr)
            continue;
        count += static_cast<int>(
            std::count_if(frame->displayListTags.begin(), frame->displayListTags.end(), IsPlacementWithClipActions));
    }
    return count;
}

SWFMovieData::KeyFrameRecord* FindLayerFrame(const SWFMovieData::LayerRecord* layer, unsigned frame)
{
    // The first key frame supplies the lower bound below, so a null there ends the search at once.
    if (layer == nullptr || layer->keyframes.empty() || layer->keyframes.front() == nullptr)
        return nullptr;
    const int64_t wanted = frame;
    if (wanted < layer->keyframes.front()->frame || wanted > layer->lastFrame)
        return nullptr;
    // Relies on key frames sorted by start frame, as the first later one ends the loop. With
    // starts 1, 5 and 9, frame 7 takes 1, then 5, and stops at 9, answering 5; of two with equal
    // starts the later entry wins.
    SWFMovieData::KeyFrameRecord* inForce = nullptr;
    for (SWFMovieData::KeyFrameRecord* keyframe : layer->keyframes) {
        if (keyframe == nullptr)
            continue;
        if (keyframe->frame > wanted)
            break;
        inForce = keyframe;
    }
    return inForce;
}

std::string GetFontName(const CFontTagBase* font)
{
    if (font == nullptr)
        return std::string();
    return font->m_fontInfo != nullptr ? font->m_fontInfo->m_fontName : font->m_fontName;
}

std::string GetEditTextFont(const CDynamicTextTagBase* text)
{
    // The first of the tag's three texts holds the font class name.
    return text == nullptr ? std::string() : text->m_unused;
}

std::string GetEditTextVariableName(const CDynamicTextTagBase* text)
{
    return text == nullptr ? std::string() : text->m_variableName;
}

std::string GetEditTextInitialText(const CDynamicTextTagBase* text)
{
    return text == nullptr ? std::string() : text->m_initialText;
}

std::string GetTextFieldText(const SWFMovieData::CTextField* field)
{
    if (field == nullptr)
        return std::string();
    // Kind 0 keeps its text in the line records; other kinds answer the initial text, even when
    // the field also has lines.
    if (field->textKind != 0)
        return field->initialText;
    std::string text;
    for (const SWFMovieData::TextLineRecord* line : field->lines) {
        if (line == nullptr)
            continue;
        for (const SWFMovieData::TextRunRecord* run : line->runs) {
            if (run != nullptr)
                text += run->text;
        }
    }
    return text;
}
