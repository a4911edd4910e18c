#include "ClipInstance.h"

#include <algorithm>

#include "CharacterCache.h"
#include "FrameScript.h"
#include "swf/codecs/ButtonCodec.h"

namespace rwplayer {

ClipInstance::ClipInstance(const MovieDefinition& movie, std::shared_ptr<const Timeline> timeline, int nesting,
                           WorkBudget& budget)
    : m_movie(movie), m_timeline(std::move(timeline)), m_nesting(nesting), m_budget(budget)
{
    --m_budget.clipsLeft;
}

ClipInstance::~ClipInstance()
{
    m_displayList.clear();
    ++m_budget.clipsLeft;
}

void ClipInstance::Start()
{
    if (m_current < 0)
        EnterFrame(0, true);
}

void ClipInstance::Reset()
{
    m_previousList = std::move(m_displayList);
    m_displayList.clear();
    m_current = -1;
}

void ClipInstance::EnterFrame(int frame, bool runScripts)
{
    m_current = frame;
    if (!m_budget.Spend())
        return;   // the call has done all it may: the frame stays as it is
    if (frame < static_cast<int>(m_timeline->frames.size())) {
        for (const DisplayCommand& command : m_timeline->frames[static_cast<size_t>(frame)].commands)
            std::visit([this](const auto& c) { Apply(c); }, command);
    }
    if (runScripts) {
        PlaySounds(frame);
        RunScripts(frame);
    }
}

void ClipInstance::PlaySounds(int frame)
{
    if (m_budget.sounds == nullptr || frame >= static_cast<int>(m_timeline->frames.size()))
        return;
    const Frame& f = m_timeline->frames[static_cast<size_t>(frame)];
    for (const SoundCommand& sound : f.sounds)
        m_budget.sounds->StartSound(sound);
    if (f.streamBlock)
        m_budget.sounds->StreamBlock(*m_timeline, frame, *f.streamBlock);
}

void ClipInstance::GotoFrame(int frame)
{
    const int count = FrameCount();
    if (count <= 0)
        return;
    frame = std::clamp(frame, 0, count - 1);
    if (frame == m_current)
        return;
    if (frame < m_current)
        Reset();
    // The frames passed over build the display list; only the frame shown runs its scripts.
    for (int f = m_current + 1; f < frame; ++f)
        EnterFrame(f, false);
    EnterFrame(frame, true);
    m_previousList.clear();
}

bool ClipInstance::GotoLabel(const std::string& label)
{
    auto it = m_timeline->labels.find(label);
    if (it == m_timeline->labels.end())
        return false;
    GotoFrame(it->second);
    return true;
}

void ClipInstance::Tick()
{
    if (m_playing && FrameCount() > 1) {
        if (m_current + 1 >= FrameCount())
            GotoFrame(0);
        else
            EnterFrame(m_current + 1, true);
    }
    for (auto& [depth, object] : m_displayList) {
        if (object.clip)
            object.clip->Tick();
        if (object.buttonSprites)
            for (ButtonSprites::Record& record : object.buttonSprites->records)
                if (record.clip && (record.states & object.buttonSprites->state))
                    record.clip->Tick();
    }
}

ClipInstance* ClipInstance::FindChild(const std::string& name)
{
    for (auto& [depth, object] : m_displayList)
        if (object.clip && object.name == name)
            return object.clip.get();
    return nullptr;
}

ClipInstance* ClipInstance::ChildAt(uint16_t depth)
{
    auto it = m_displayList.find(depth);
    return it != m_displayList.end() ? it->second.clip.get() : nullptr;
}

void ClipInstance::SetButtonState(uint16_t depth, uint8_t state)
{
    auto it = m_displayList.find(depth);
    if (it == m_displayList.end() || !it->second.buttonSprites || it->second.buttonSprites->state == state)
        return;
    ButtonSprites& sprites = *it->second.buttonSprites;
    for (ButtonSprites::Record& record : sprites.records)
        if ((record.states & state) && !(record.states & sprites.state))
            record.clip = MakeClipFor(record.characterId);   // null for characters other than sprites
    sprites.state = state;
}

void ClipInstance::RunActions(const std::vector<uint8_t>& block)
{
    for (const TimelineCommand& command : ReadTimelineCommands(block, m_budget.workLeft))
        Execute(command);
}

std::unique_ptr<ClipInstance> ClipInstance::MakeClipFor(uint16_t characterId)
{
    const CharacterDef* def = m_movie.Find(characterId);
    if (def == nullptr || def->kind != CharacterKind::Sprite || !def->timeline)
        return nullptr;
    // A sprite that places itself stops at the nesting cap; a movie with more clips alive
    // than the budget shows the rest without their contents.
    if (m_nesting + 1 >= kMaxSpriteNesting || m_budget.clipsLeft <= 0 || !m_budget.Spend())
        return nullptr;
    auto clip = std::make_unique<ClipInstance>(m_movie, def->timeline, m_nesting + 1, m_budget);
    clip->Start();
    return clip;
}

std::unique_ptr<ClipInstance> ClipInstance::ReuseOrMakeClip(uint16_t depth, uint16_t characterId)
{
    // A clip that stood at the same depth before a jump back stays the same instance, with
    // its own frame and playing state, as long as the same character is placed there again.
    auto previous = m_previousList.find(depth);
    if (previous != m_previousList.end() && previous->second.characterId == characterId && previous->second.clip)
        return std::move(previous->second.clip);
    return MakeClipFor(characterId);
}

std::unique_ptr<ButtonSprites> ClipInstance::MakeButtonSprites(uint16_t characterId)
{
    const CharacterDef* def = m_movie.Find(characterId);
    if (def == nullptr || def->kind != CharacterKind::Button || !def->body)
        return nullptr;
    auto sprites = std::make_unique<ButtonSprites>();
    sprites->state = kButtonStateUp;
    bool any = false;
    for (const ButtonPart& part : ReadButton(def->tagCode, def->body->data(), def->body->size()).parts) {
        ButtonSprites::Record record{part.states, part.characterId, MakeClipFor(part.characterId)};
        any = any || record.clip != nullptr;
        sprites->records.push_back(std::move(record));
    }
    return any ? std::move(sprites) : nullptr;
}

void ClipInstance::Apply(const PlaceCommand& place)
{
    auto existing = m_displayList.find(place.depth);
    const bool replaces = place.move && existing != m_displayList.end();
    if (!replaces && !place.characterId)
        return;   // nothing to move and nothing to place
    DisplayObject& object = replaces ? existing->second : m_displayList[place.depth];
    if (!replaces)
        object = DisplayObject();
    if (place.characterId && (!replaces || object.characterId != *place.characterId)) {
        object.characterId = *place.characterId;
        object.clip = ReuseOrMakeClip(place.depth, object.characterId);
        object.buttonSprites = MakeButtonSprites(object.characterId);
    }
    if (place.matrix)
        object.matrix = *place.matrix;
    if (place.colorTransform)
        object.colorTransform = *place.colorTransform;
    if (place.ratio)
        object.ratio = *place.ratio;
    if (place.name)
        object.name = *place.name;
    if (place.clipDepth)
        object.clipDepth = *place.clipDepth;
    if (place.blendMode)
        object.blendMode = *place.blendMode;
    if (place.filters)
        object.filters = place.filters;
}

void ClipInstance::Apply(const RemoveCommand& remove)
{
    m_displayList.erase(remove.depth);
}

void ClipInstance::RunScripts(int frame)
{
    if (m_runningScripts) {
        m_pendingScriptFrame = frame;
        return;
    }
    m_runningScripts = true;
    std::optional<int> next = frame;
    while (next && m_budget.workLeft > 0) {
        const int f = *next;
        m_pendingScriptFrame.reset();
        if (f < static_cast<int>(m_timeline->frames.size())) {
            for (const std::vector<uint8_t>& block : m_timeline->frames[static_cast<size_t>(f)].actions)
                for (const TimelineCommand& command : ReadTimelineCommands(block, m_budget.workLeft))
                    Execute(command);
        }
        next = m_pendingScriptFrame;
    }
    m_pendingScriptFrame.reset();
    m_runningScripts = false;
}

void ClipInstance::Execute(const TimelineCommand& command)
{
    struct Visitor {
        ClipInstance& clip;
        void operator()(const PlayCommand& c) { clip.m_playing = c.play; }
        void operator()(const GotoFrameCommand& c)
        {
            clip.GotoFrame(c.frame);
            if (c.play)
                clip.m_playing = *c.play;
        }
        void operator()(const GotoLabelCommand& c)
        {
            if (clip.GotoLabel(c.label) && c.play)
                clip.m_playing = *c.play;
        }
        void operator()(const StepFrameCommand& c)
        {
            clip.GotoFrame(clip.CurrentFrame() + c.delta);
            clip.m_playing = false;
        }
    };
    std::visit(Visitor{*this}, command);
}

}  // namespace rwplayer
