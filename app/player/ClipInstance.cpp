#include "ClipInstance.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <cmath>
#include <strings.h>

#include "CharacterCache.h"
#include "DisplayBounds.h"
#include "ScriptRunner.h"
#include "StageView.h"
#include "avm1/Machine.h"
#include "swf/codecs/ButtonCodec.h"

namespace rwplayer {

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

MatrixParts PartsOf(const SWFMatrix& m)
{
    // In double precision: the float overloads would turn a quarter turn into 90.0000025
    // degrees.
    const double a = m.scaleX, b = m.rotateSkew0, c = m.rotateSkew1, d = m.scaleY;
    MatrixParts p;
    p.xScale = std::hypot(a, b);
    p.yScale = std::hypot(c, d);
    p.rotation = std::atan2(b, a);
    p.skew = std::atan2(-c, d) - p.rotation;
    if (a * d - b * c < 0)
        p.yScale = -p.yScale;
    return p;
}

void Compose(SWFMatrix& m, const MatrixParts& p)
{
    m.scaleX = static_cast<float>(p.xScale * std::cos(p.rotation));
    m.rotateSkew0 = static_cast<float>(p.xScale * std::sin(p.rotation));
    m.rotateSkew1 = static_cast<float>(-p.yScale * std::sin(p.rotation + p.skew));
    m.scaleY = static_cast<float>(p.yScale * std::cos(p.rotation + p.skew));
}

namespace {

// Rounds to 1/20 of a pixel, as the player keeps positions.
double Twips(double pixels) { return std::round(pixels * kTwipsPerPixel); }

}  // namespace

ClipInstance::ClipInstance(const MovieDefinition& movie, std::shared_ptr<const Timeline> timeline, int nesting,
                           WorkBudget& budget, ClipInstance* parent, int depth)
    : m_movie(&movie), m_timeline(std::move(timeline)), m_nesting(nesting), m_budget(budget), m_parent(parent),
      m_depth(depth), m_serial(++budget.clipsMade)
{
    --m_budget.clipsLeft;
}

ClipInstance::~ClipInstance()
{
    SetMask(nullptr);
    if (m_masked)
        m_masked->SetMask(nullptr);
    m_displayList.clear();
    m_previousList.clear();
    if (m_object)
        m_object->display = nullptr;
    ++m_budget.clipsLeft;
}

void ClipInstance::Start()
{
    if (m_current < 0)
        EnterFrame(0, true);
}

void ClipInstance::LoadMovie(const MovieDefinition& movie, std::shared_ptr<const Timeline> timeline)
{
    SetMask(nullptr);
    UnloadAll(m_displayList);
    UnloadAll(m_previousList);
    m_drawing.reset();
    if (m_object && m_budget.scripts && !avm1::Machine::SameClasses(m_movie->version, movie.version) && movie.version >= 4) {
        // The clip takes the classes of the movie's version.
        avm1::Machine& machine = m_budget.scripts->Machine();
        if (m_object->proto == machine.MovieClipPrototypeFor(m_movie->version))
            m_object->proto = machine.MovieClipPrototypeFor(movie.version);
    }
    m_movie = &movie;
    m_timeline = std::move(timeline);
    m_current = -1;
    m_furthest = -1;
    m_playing = true;
    if (m_parent == nullptr)
        m_levelName.clear();   // a level's root is named anew
    if (m_object) {
        // A loaded movie starts without the variables of what was there, but keeps _lockroot.
        auto lock = m_object->properties.extract("_lockroot");
        m_object->properties.clear();
        if (lock)
            m_object->properties.insert(std::move(lock));
    }
}

void ClipInstance::Reset()
{
    // Clips that scripts placed stay; the timeline's depths are built again.
    m_previousList = std::move(m_displayList);
    m_displayList.clear();
    auto scripted = m_previousList.lower_bound(kScriptDepthOffset);
    while (scripted != m_previousList.end())
        m_displayList.insert(m_previousList.extract(scripted++));
    // So do clips waiting for their unload handlers.
    while (!m_previousList.empty() && m_previousList.begin()->first < 0)
        m_displayList.insert(m_previousList.extract(m_previousList.begin()));
    m_current = -1;
}

void ClipInstance::EnterFrame(int frame, bool runScripts)
{
    m_current = frame;
    if (!m_budget.Spend())
        return;   // the call has done all it may: the frame stays as it is
    const Frame* f = frame < static_cast<int>(m_timeline->frames.size()) ? &m_timeline->frames[size_t(frame)] : nullptr;
    if (runScripts) {
        m_furthest = std::max(m_furthest, frame);
        PlaySounds(frame);
    }
    ScriptRunner* scripts = runScripts ? m_budget.scripts : nullptr;
    // The frame's scripts wait in the order of its tags: those before a placement ahead of
    // the first frame of the clip it places.
    size_t action = 0, init = 0;
    const auto queueActionsBefore = [&](size_t command) {
        const auto at = [&](const std::vector<size_t>& positions, size_t i) {
            return i < positions.size() ? positions[i] : SIZE_MAX;
        };
        for (; scripts && init < f->initActions.size() && at(f->initActionsAt, init) <= command; ++init)
            scripts->QueueInitAction(*this, f->initActions[init].first, f->initActions[init].second);
        for (; scripts && action < f->actions.size() && at(f->actionsAt, action) <= command; ++action)
            scripts->QueueBlock(*this, f->actions[action]);
    };
    if (f) {
        for (size_t c = 0; c < f->commands.size(); ++c) {
            queueActionsBefore(c);
            if (!m_passing.empty() && m_passing.count({frame, c}))
                continue;
            std::visit([this](const auto& command) { Apply(command); }, f->commands[c]);
        }
        queueActionsBefore(SIZE_MAX);
    }
    StartButtonSprites();
}

// Sprites of buttons placed by the frame show their first frame once the frame's own
// scripts are queued: theirs run after the timeline's that placed them.
void ClipInstance::MarkPassingPlacements(int target)
{
    // An object the target frame of a jump back removes is not made again by the frames
    // replayed before it (those that frames before it remove still come and go).
    m_passing.clear();
    std::map<int, std::pair<int, size_t>> standing;   // depth -> where the placement standing there is
    const int last = std::min(target, static_cast<int>(m_timeline->frames.size()) - 1);
    for (int f = 0; f <= last; ++f) {
        const std::vector<DisplayCommand>& commands = m_timeline->frames[size_t(f)].commands;
        for (size_t c = 0; c < commands.size(); ++c) {
            if (const auto* place = std::get_if<PlaceCommand>(&commands[c])) {
                if (!place->move && place->characterId)
                    standing.try_emplace(place->depth, f, c);
            } else if (const auto at = standing.find(std::get<RemoveCommand>(commands[c]).depth); at != standing.end()) {
                if (f == target) {
                    m_passing.insert(at->second);
                    m_passing.insert({f, c});
                }
                standing.erase(at);
            }
        }
    }
}

void ClipInstance::StartButtonSprites()
{
    for (auto& [depth, object] : m_displayList)
        if (object.buttonSprites)
            for (ButtonSprites::Record& record : object.buttonSprites->records)
                if (record.clip)
                    record.clip->Start();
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

void ClipInstance::GotoFrame(int frame, bool runScripts)
{
    const int count = FrameCount();
    if (count <= 0)
        return;
    frame = std::clamp(frame, 0, count - 1);
    if (frame == m_current)
        return;
    if (frame < m_current) {
        Reset();
        MarkPassingPlacements(frame);
    }
    // The frames passed over build the display list; only the frame shown runs its scripts.
    for (int f = m_current + 1; f < frame; ++f)
        EnterFrame(f, false);
    EnterFrame(frame, runScripts);
    m_passing.clear();
    UnloadAll(m_previousList);
}

bool ClipInstance::GotoLabel(const std::string& label)
{
    const int frame = FindLabel(label);
    if (frame < 0)
        return false;
    GotoFrame(frame);
    return true;
}

void ClipInstance::Tick()
{
    // Children play before their parent, newest first; a child's tick cannot remove its
    // siblings (scripts run later), so they stay alive while they are walked. Clips the
    // parent's frame places show their first frame until the next tick.
    for (ClipInstance* child : ChildrenNewestFirst())
        child->Tick();
    // Its enterFrame handlers run ahead of the scripts of the frame it enters.
    if (m_budget.scripts)
        m_budget.scripts->QueueClipEvent(*this, kClipEventEnterFrame, "onEnterFrame");
    if (m_playing && FrameCount() > 1) {
        if (m_current + 1 < FrameCount())
            EnterFrame(m_current + 1, true);
        else if (!m_timeline->stopsAtEnd)
            GotoFrame(0);
    }
}

std::vector<ClipInstance*> ClipInstance::ChildrenNewestFirst()
{
    std::vector<ClipInstance*> children;
    for (auto& [depth, object] : m_displayList) {
        if (object.clip)
            children.push_back(object.clip.get());
        if (object.buttonSprites)
            for (ButtonSprites::Record& record : object.buttonSprites->records)
                if (record.clip && (record.states & object.buttonSprites->state))
                    children.push_back(record.clip.get());
    }
    std::sort(children.begin(), children.end(),
              [](const ClipInstance* a, const ClipInstance* b) { return a->m_serial > b->m_serial; });
    return children;
}

ClipInstance* ClipInstance::FindChild(const std::string& name)
{
    for (auto& [depth, object] : m_displayList)
        if (object.clip && object.name == name)
            return object.clip.get();
    return nullptr;
}

ClipInstance* ClipInstance::ChildAt(int depth)
{
    auto it = m_displayList.find(depth);
    return it != m_displayList.end() ? it->second.clip.get() : nullptr;
}

void ClipInstance::SetButtonState(int depth, uint8_t state)
{
    auto it = m_displayList.find(depth);
    if (it == m_displayList.end() || !it->second.buttonSprites || it->second.buttonSprites->state == state)
        return;
    ButtonSprites& sprites = *it->second.buttonSprites;
    for (ButtonSprites::Record& record : sprites.records)
        if ((record.states & state) && !(record.states & sprites.state))
            record.clip = MakeStateClip(record, depth, it->second.button.get());   // null: not a sprite
    sprites.state = state;
}

const ClipActions* ClipInstance::Events()
{
    DisplayObject* placement = Placement();
    if (placement == nullptr)
        return m_leftEvents.get();
    return placement->clipActions ? placement->clipActions.get() : nullptr;
}

DisplayObject* ClipInstance::Placement()
{
    return const_cast<DisplayObject*>(std::as_const(*this).Placement());
}

const DisplayObject* ClipInstance::Placement() const
{
    if (m_parent == nullptr)
        return m_leftPlacement.get();
    if (m_statePlacement)
        return m_statePlacement.get();
    auto it = m_parent->m_displayList.find(m_depth);
    return it != m_parent->m_displayList.end() && it->second.clip.get() == this ? &it->second : nullptr;
}

SWFMatrix ClipInstance::StageMatrix() const
{
    SWFMatrix total;
    for (const ClipInstance* c = this; c != nullptr; c = c->m_parent) {
        if (const DisplayObject* placement = c->Placement())
            total = ComposeMatrix(total, placement->matrix);
        if (const DisplayObject* button = c->m_button ? c->m_button->Placement() : nullptr)
            total = ComposeMatrix(total, button->matrix);   // a button's sprite stands within it
    }
    return total;
}

ShapeBuilder& ClipInstance::Drawing()
{
    if (!m_drawing)
        m_drawing = std::make_unique<ShapeBuilder>();
    return *m_drawing;
}

const DrawableShape* ClipInstance::DrawnShape() const
{
    return m_drawing && !m_drawing->Empty() ? &m_drawing->Drawable() : nullptr;
}

void ClipInstance::SetMask(ClipInstance* mask)
{
    if (mask == this)
        mask = nullptr;
    if (m_mask)
        m_mask->m_masked = nullptr;
    m_mask = nullptr;
    if (mask == nullptr)
        return;
    if (mask->m_masked)
        mask->m_masked->m_mask = nullptr;
    mask->m_masked = this;
    m_mask = mask;
}

void ClipInstance::Unload(DisplayObject& object)
{
    if (!object.clip || !m_budget.scripts)
        return;
    ClipInstance& clip = *object.clip;
    if (!clip.QueueUnloadHandlers(*m_budget.scripts))
        return;   // nothing hears it: it goes with the object
    // Until its handlers have run it stays in the list, below every depth scripts may place
    // at: depth d shows as -32769 - d. One already waiting there keeps its place; this one
    // then waits outside the list.
    const int waiting = -1 - clip.m_depth;
    if (clip.m_depth < 0 || m_displayList.count(waiting)) {
        clip.m_leftEvents = object.clipActions;
        clip.m_levelName = object.name;
        clip.m_leftPlacement = PlacementCopy(object);
        m_budget.scripts->KeepUnloading(std::move(object.clip));
        return;
    }
    DisplayObject& kept = m_displayList[waiting];
    kept = std::move(*PlacementCopy(object));
    kept.clip = std::move(object.clip);
    clip.m_depth = waiting;
    m_budget.scripts->NoteUnloadingInList();
}

bool ClipInstance::IsUnloading() const
{
    const ClipInstance* top = this;
    for (; top->m_parent != nullptr; top = top->m_parent)
        if (top->m_depth < 0)
            return true;
    return top->m_leftParent != nullptr;
}

bool ClipInstance::QueueUnloadHandlers(ScriptRunner& scripts)
{
    // The clips inside hear it first; those that hear nothing go at once, the others stay
    // where they are.
    bool heard = false;
    for (auto it = m_displayList.begin(); it != m_displayList.end();) {
        ClipInstance* child = it->second.clip.get();
        const bool stays = child == nullptr || it->first < 0 || child->QueueUnloadHandlers(scripts);
        heard = heard || (child && stays);
        it = stays ? std::next(it) : m_displayList.erase(it);
    }
    return scripts.QueueClipEvent(*this, kClipEventUnload, "onUnload") || heard;
}

void ClipInstance::DropUnloaded()
{
    m_displayList.erase(m_displayList.begin(), m_displayList.lower_bound(0));
    for (auto& [depth, object] : m_displayList)
        if (object.clip)
            object.clip->DropUnloaded();
}

std::unique_ptr<DisplayObject> ClipInstance::PlacementCopy(const DisplayObject& object)
{
    auto copy = std::make_unique<DisplayObject>();
    copy->characterId = object.characterId;
    copy->matrix = object.matrix;
    copy->colorTransform = object.colorTransform;
    copy->ratio = object.ratio;
    copy->name = object.name;
    copy->clipDepth = object.clipDepth;
    copy->blendMode = object.blendMode;
    copy->visible = object.visible;
    copy->filters = object.filters;
    copy->clipActions = object.clipActions;
    return copy;
}

void ClipInstance::UnloadAll(DepthMap& list)
{
    // Clips already waiting for their unload handlers keep waiting in this clip's list.
    DepthMap leaving = std::move(list);
    list.clear();
    for (auto& [depth, object] : leaving) {
        if (depth < 0 && object.clip)
            m_displayList[depth] = std::move(object);
        else
            Unload(object);
    }
}

void ClipInstance::ForEachClip(const std::function<void(ClipInstance&)>& visit)
{
    visit(*this);
    for (auto& [depth, object] : m_displayList) {
        if (object.clip)
            object.clip->ForEachClip(visit);
        if (object.buttonSprites)
            for (ButtonSprites::Record& record : object.buttonSprites->records)
                if (record.clip && (record.states & object.buttonSprites->state))
                    record.clip->ForEachClip(visit);
    }
}

std::unique_ptr<ClipInstance> ClipInstance::MakeClipFor(uint16_t characterId, int depth)
{
    const CharacterDef* def = m_movie->Find(characterId);
    if (def == nullptr || def->kind != CharacterKind::Sprite || !def->timeline)
        return nullptr;
    // A sprite that places itself stops at the nesting cap; a movie with more clips alive
    // than the budget shows the rest without their contents.
    if (m_nesting + 1 >= kMaxSpriteNesting || m_budget.clipsLeft <= 0 || !m_budget.Spend())
        return nullptr;
    return std::make_unique<ClipInstance>(HomeOf(characterId), def->timeline, m_nesting + 1, m_budget, this, depth);
}

const MovieDefinition& ClipInstance::HomeOf(uint16_t characterId) const
{
    const CharacterDef* def = m_movie->Find(characterId);
    return def && def->home ? *def->home : *m_movie;
}

bool ClipInstance::KeepsThroughJump(const PlaceCommand& place) const
{
    // A clip that stood at the depth before a jump back stays the same instance, with its
    // own frame, playing state and name, when it has the ratio placed there again, and the
    // character too unless a script took it over (it may have been swapped there).
    const auto previous = m_previousList.find(place.depth);
    if (previous == m_previousList.end() || !previous->second.clip)
        return false;
    const DisplayObject& before = previous->second;
    return before.ratio == place.ratio.value_or(0) && (before.characterId == *place.characterId || before.scripted);
}

void ClipInstance::MakePlacedHosts(DisplayObject& object, uint16_t characterId, int depth)
{
    object.textField = TextFieldInstance::ForCharacter(*this, depth, characterId);
    object.button = ButtonInstance::ForCharacter(*this, depth, characterId);
    object.buttonSprites = MakeButtonSprites(characterId, depth, object.button.get());
    object.video = VideoInstance::ForCharacter(*this, depth, characterId);
}

bool ClipInstance::TakesInstanceName(uint16_t characterId) const
{
    const CharacterDef* def = m_movie->Find(characterId);
    return def && (def->kind == CharacterKind::Sprite || def->kind == CharacterKind::Button ||
                   def->kind == CharacterKind::EditText);
}

std::unique_ptr<ButtonSprites> ClipInstance::MakeButtonSprites(uint16_t characterId, int depth, ButtonInstance* button)
{
    const CharacterDef* def = m_movie->Find(characterId);
    if (def == nullptr || def->kind != CharacterKind::Button || !def->body)
        return nullptr;
    auto sprites = std::make_unique<ButtonSprites>();
    sprites->state = kButtonStateUp;
    bool any = false;
    // Only the sprites of the state shown exist (and run their scripts); the others are made
    // when their state is entered.
    for (const ButtonPart& part : ReadButton(def->tagCode, def->body->data(), def->body->size()).parts) {
        const CharacterDef* partDef = m_movie->Find(part.characterId);
        if (partDef == nullptr || partDef->kind != CharacterKind::Sprite)
            continue;
        ButtonSprites::Record record{part.states, part.characterId, nullptr, part.matrix};
        if (part.states & sprites->state) {
            record.clip = MakeClipFor(part.characterId, depth);
            if (record.clip && button)
                record.clip->ShowInButton(*button, part.matrix, NextInstanceName());
        }
        sprites->records.push_back(std::move(record));
        any = true;
    }
    return any ? std::move(sprites) : nullptr;
}

std::unique_ptr<ClipInstance> ClipInstance::MakeStateClip(const ButtonSprites::Record& record, int depth,
                                                          ButtonInstance* button)
{
    std::unique_ptr<ClipInstance> clip = MakeClipFor(record.characterId, depth);
    if (clip == nullptr)
        return nullptr;
    if (button)
        clip->ShowInButton(*button, record.matrix, NextInstanceName());
    clip->Start();
    return clip;
}

void ClipInstance::ShowInButton(ButtonInstance& button, const SWFMatrix& matrix, const std::string& name)
{
    m_button = &button;
    m_statePlacement = std::make_unique<DisplayObject>();
    m_statePlacement->matrix = matrix;
    m_statePlacement->name = name;
}

avm1::DisplayHost* ClipInstance::ParentHost()
{
    // Buttons are script objects from version 6 on; before, a button's sprite answers the
    // clip holding the button.
    if (m_button && m_parent && m_movie->version >= 6)
        return m_button;
    return m_parent;
}

void ClipInstance::Apply(const PlaceCommand& place)
{
    auto existing = m_displayList.find(place.depth);
    const bool replaces = place.move && existing != m_displayList.end();
    if (!replaces && !place.characterId)
        return;   // nothing to move and nothing to place
    // From version 6 a placement on a depth already taken leaves what stands there.
    if (!place.move && existing != m_displayList.end() && m_movie->version >= 6)
        return;
    DisplayObject& object = replaces ? existing->second : m_displayList[place.depth];
    if (!replaces) {
        Unload(object);
        object = DisplayObject();
    }
    bool fresh = false, kept = false;
    if (place.characterId && (!replaces || object.characterId != *place.characterId)) {
        const uint16_t id = *place.characterId;
        // An unnamed object that scripts can address takes the next instance name, even when
        // the clip kept through a jump back keeps its own.
        const std::string name =
            place.name || replaces || !TakesInstanceName(id) ? std::string() : NextInstanceName();
        kept = !replaces && KeepsThroughJump(place);
        if (kept) {
            object = std::move(m_previousList[place.depth]);
            m_previousList.erase(place.depth);
        } else {
            object.characterId = id;
            object.clip = MakeClipFor(id, place.depth);
            fresh = object.clip != nullptr;
            MakePlacedHosts(object, id, place.depth);
            if (!replaces)
                object.name = name;
        }
    }
    if (place.matrix && !object.scripted)
        object.matrix = *place.matrix;
    if (place.colorTransform && !object.scripted)
        object.colorTransform = *place.colorTransform;
    if (place.ratio)
        object.ratio = *place.ratio;
    // A move leaves the name; a clip kept through a jump back keeps its own.
    if (place.name && !kept && !replaces)
        object.name = *place.name;
    if (place.clipDepth)
        object.clipDepth = *place.clipDepth;
    if (place.blendMode)
        object.blendMode = *place.blendMode;
    if (place.filters)
        object.filters = place.filters;
    if (place.clipActions && !kept)
        object.clipActions = place.clipActions;
    // A new clip enters its first frame once it stands in the list with its name; its load
    // event follows the frame's scripts.
    if (object.textField && !replaces && m_budget.scripts)
        object.textField->Bind(m_budget.scripts->Machine());
    if (fresh) {
        // Its load event waits ahead of the scripts of its first frame.
        ClipInstance* clip = object.clip.get();
        if (m_budget.scripts) {
            m_budget.scripts->QueueConstruct(*clip);
            m_budget.scripts->QueueClipEvent(*clip, kClipEventLoad, "onLoad");
        }
        clip->Start();
    }
}

void ClipInstance::Apply(const RemoveCommand& remove)
{
    RemoveChild(remove.depth);
}

// Clips placed by scripts.

DisplayObject& ClipInstance::EmptyScriptSlot(int depth, uint16_t characterId, const std::string& name)
{
    DisplayObject& object = m_displayList[depth];
    Unload(object);
    object = DisplayObject();
    object.characterId = characterId;
    object.name = name;
    return object;
}

ClipInstance* ClipInstance::PlaceScriptClip(uint16_t characterId, std::shared_ptr<const Timeline> timeline,
                                            const std::string& name, int scriptDepth, const DisplayObject* copyOf)
{
    if (!IsScriptDepth(scriptDepth) || !timeline || m_nesting + 1 >= kMaxSpriteNesting || m_budget.clipsLeft <= 0 ||
        !m_budget.Spend())
        return nullptr;
    const int depth = scriptDepth + kScriptDepthOffset;
    DisplayObject& object = EmptyScriptSlot(depth, characterId, name);
    object.clip = std::make_unique<ClipInstance>(HomeOf(characterId), std::move(timeline), m_nesting + 1, m_budget, this, depth);
    ClipInstance* clip = object.clip.get();
    if (copyOf) {
        // A copy keeps the placement's transform and its clip events, which it runs anew.
        object.matrix = copyOf->matrix;
        object.colorTransform = copyOf->colorTransform;
        object.visible = copyOf->visible;
        object.clipActions = copyOf->clipActions;
        if (m_budget.scripts)
            m_budget.scripts->QueueConstruct(*clip);
    }
    clip->Start();
    if (m_budget.scripts)
        m_budget.scripts->QueueClipEvent(*clip, kClipEventLoad, "onLoad");
    return clip;
}

DisplayObject* ClipInstance::PlaceScriptObject(uint16_t characterId, const std::string& name, int scriptDepth)
{
    const CharacterDef* def = m_movie->Find(characterId);
    if (def == nullptr || def->kind != CharacterKind::Button || !IsScriptDepth(scriptDepth) || !m_budget.Spend())
        return nullptr;
    const int depth = scriptDepth + kScriptDepthOffset;
    DisplayObject& object = EmptyScriptSlot(depth, characterId, name);
    MakePlacedHosts(object, characterId, depth);
    StartButtonSprites();
    return &object;
}

DisplayObject* ClipInstance::DuplicatePlaced(int fromDepth, const std::string& name, int scriptDepth)
{
    const int depth = scriptDepth + kScriptDepthOffset;
    const DisplayObject* from = ObjectAt(fromDepth);
    if (from == nullptr || from->clip || depth == fromDepth || !IsScriptDepth(scriptDepth) || !m_budget.Spend())
        return nullptr;
    DisplayObject copy = std::move(*PlacementCopy(*from));
    copy.name = name;
    copy.clipDepth = 0;
    MakePlacedHosts(copy, from->characterId, depth);
    if (from->textField && !copy.textField)   // a field scripts made: the same box
        copy.textField = TextFieldInstance::Created(*this, depth, from->textField->Fields().bounds);
    DisplayObject& object = m_displayList[depth];
    Unload(object);
    object = std::move(copy);
    if (object.textField && m_budget.scripts)
        object.textField->Bind(m_budget.scripts->Machine());
    StartButtonSprites();
    return &object;
}

void ClipInstance::RemoveChild(int depth)
{
    auto it = m_displayList.find(depth);
    if (it == m_displayList.end())
        return;
    Unload(it->second);
    m_displayList.erase(it);
}

DisplayObject* ClipInstance::ObjectAt(int depth)
{
    auto it = m_displayList.find(depth);
    return it == m_displayList.end() ? nullptr : &it->second;
}

TextFieldInstance* ClipInstance::PlaceTextField(const std::string& name, int scriptDepth, const SWFRect& bounds,
                                                uint16_t characterId)
{
    const int depth = scriptDepth + kScriptDepthOffset;
    if (!IsScriptDepth(scriptDepth) || !m_budget.Spend())
        return nullptr;
    DisplayObject& object = m_displayList[depth];
    object = DisplayObject();
    object.name = name;
    object.characterId = characterId;
    if (characterId)
        object.textField = TextFieldInstance::ForCharacter(*this, depth, characterId);
    if (!object.textField)
        object.textField = TextFieldInstance::Created(*this, depth, bounds);
    return object.textField.get();
}

bool ClipInstance::SwapChildren(int depth, int otherDepth)
{
    if (depth == otherDepth)
        return false;
    auto a = m_displayList.find(depth);
    if (a == m_displayList.end())
        return false;
    auto b = m_displayList.find(otherDepth);
    DisplayObject moving = std::move(a->second);
    moving.scripted = true;
    m_displayList.erase(a);
    if (b != m_displayList.end()) {
        DisplayObject other = std::move(b->second);
        other.scripted = true;
        if (other.clip)
            other.clip->m_depth = depth;
        if (other.textField)
            other.textField->SetDepth(depth);
        if (other.button)
            other.button->SetDepth(depth);
        if (other.video)
            other.video->SetDepth(depth);
        m_displayList[depth] = std::move(other);
    }
    if (moving.clip)
        moving.clip->m_depth = otherDepth;
    if (moving.textField)
        moving.textField->SetDepth(otherDepth);
    if (moving.button)
        moving.button->SetDepth(otherDepth);
    if (moving.video)
        moving.video->SetDepth(otherDepth);
    m_displayList[otherDepth] = std::move(moving);
    return true;
}

int ClipInstance::NextHighestScriptDepth() const
{
    if (m_displayList.empty())
        return 0;
    return std::max(0, m_displayList.rbegin()->first - kScriptDepthOffset + 1);
}

// What scripts see.

avm1::Object* ClipInstance::ScriptObject(avm1::Machine& machine)
{
    if (m_object == nullptr) {
        m_object = machine.NewObject(machine.MovieClipPrototypeFor(MovieVersion()));
        m_object->className = "MovieClip";
        m_object->display = this;
        // Once the clip is gone, scripts holding its object reach the clip at the path it
        // had when they first saw it.
        if (m_parent == nullptr || Placement() != nullptr)
            m_object->displayPath = TargetPath();
    }
    return m_object;
}

namespace {

// Whether a clip's _lockroot is set: _root in it and below then names it.
bool LocksRoot(const avm1::Object* o)
{
    if (o == nullptr)
        return false;
    const auto it = o->properties.find("_lockroot");
    if (it == o->properties.end() || it->second.getter)
        return false;
    const avm1::Value& v = it->second.value;
    return v.IsBool()     ? v.Bool()
           : v.IsNumber() ? v.Number() != 0 && !std::isnan(v.Number())
           : v.IsString() ? !v.String().empty()
                          : v.IsObject();
}

}  // namespace

avm1::DisplayHost* ClipInstance::RootHost()
{
    // A removed clip's unload handlers still reach the root of the level it stood in.
    if (m_parent == nullptr && m_leftParent != nullptr && m_budget.scripts)
        if (avm1::DisplayHost* level = m_budget.scripts->Level(m_leftLevel))
            return level;
    ClipInstance* clip = this;
    while (clip->m_parent && !LocksRoot(clip->m_object))
        clip = clip->m_parent;
    return clip;
}

avm1::DisplayHost* ClipInstance::ChildNamed(const std::string& name, bool caseSensitive)
{
    for (auto& [depth, object] : m_displayList) {
        avm1::DisplayHost* host = object.clip        ? static_cast<avm1::DisplayHost*>(object.clip.get())
                                  : object.textField ? static_cast<avm1::DisplayHost*>(object.textField.get())
                                  : object.button    ? static_cast<avm1::DisplayHost*>(ButtonHost(*object.button))
                                                     : object.video.get();
        if (object.name.empty() || object.name.size() != name.size())
            continue;
        // A named shape has no object of its own: scripts reach the clip that holds it.
        if (caseSensitive ? object.name == name : strcasecmp(object.name.c_str(), name.c_str()) == 0)
            return host ? host : this;
    }
    // A child removed is found by its name until its unload handlers ran.
    return m_budget.scripts ? m_budget.scripts->UnloadingChild(*this, name, caseSensitive) : nullptr;
}

std::vector<std::string> ClipInstance::ChildNames()
{
    std::vector<std::string> names;
    for (auto& [depth, object] : m_displayList)
        if (!object.name.empty() && depth >= 0)
            names.push_back(object.name);
    return names;
}

avm1::DisplayHost* ClipInstance::ButtonHost(ButtonInstance& button) const
{
    // Buttons are script objects from version 6 on; before, a name finds the clip holding it.
    return m_movie->version >= 6 ? &button : nullptr;
}

bool ClipInstance::WasChildNamed(const ClipInstance* parent, const std::string& name, bool caseSensitive) const
{
    return m_parent == nullptr && m_leftParent == parent && m_leftName.size() == name.size() &&
           (caseSensitive ? m_leftName == name : strcasecmp(m_leftName.c_str(), name.c_str()) == 0);
}

std::string ClipInstance::Name()
{
    DisplayObject* placement = Placement();
    return placement ? placement->name : m_levelName;
}

void ClipInstance::Detach()
{
    m_leftPath = TargetPath();
    m_leftSlashPath = SlashPath();
    m_leftName = Name();
    m_leftParent = m_parent;
    if (m_parent) {
        const ClipInstance* top = m_parent;
        while (top->m_parent)
            top = top->m_parent;
        m_leftLevel = top->m_depth;   // a level's root stands at its level
    }
    m_parent = nullptr;
    // Scripts find it below every depth they may place at while its unload handlers run:
    // script depth d shows as -32769 - d.
    m_depth = -1 - m_depth;
    m_button = nullptr;
}

std::string ClipInstance::TargetPath()
{
    if (!m_leftPath.empty())
        return m_leftPath;
    if (m_parent == nullptr)
        return "_level" + std::to_string(m_depth);   // a level's root stands at its level
    avm1::DisplayHost* above = m_button ? static_cast<avm1::DisplayHost*>(m_button) : m_parent;
    return above->TargetPath() + "." + Name();
}

std::string ClipInstance::SlashPath()
{
    if (!m_leftSlashPath.empty())
        return m_leftSlashPath;
    if (m_parent == nullptr)
        return m_depth == 0 ? "/" : "_level" + std::to_string(m_depth);
    const std::string above = (m_button ? static_cast<avm1::DisplayHost*>(m_button) : m_parent)->SlashPath();
    return (above == "/" ? "" : above) + "/" + Name();
}

bool ReadPlacementProperty(const DisplayObject* placement, avm1::DisplayProperty property, avm1::Value& out)
{
    using P = avm1::DisplayProperty;
    const SWFMatrix matrix = placement ? placement->matrix : SWFMatrix();
    const MatrixParts parts = PartsOf(matrix);
    switch (property) {
    case P::X: out = matrix.translateX / kTwipsPerPixel; return true;
    case P::Y: out = matrix.translateY / kTwipsPerPixel; return true;
    case P::XScale: out = parts.xScale * 100; return true;
    case P::YScale: out = parts.yScale * 100; return true;
    case P::Rotation: out = parts.rotation * 180 / kPi; return true;
    case P::Alpha: out = placement ? placement->colorTransform.alphaMult * 100.0 : 100.0; return true;
    case P::Visible: out = placement ? placement->visible : true; return true;
    default: return false;
    }
}

avm1::Value ClipInstance::GetDisplayProperty(avm1::Machine& machine, avm1::DisplayProperty property)
{
    using P = avm1::DisplayProperty;
    DisplayObject* placement = Placement();
    const SWFMatrix matrix = placement ? placement->matrix : SWFMatrix();
    if (avm1::Value common; ReadPlacementProperty(placement, property, common))
        return common;
    switch (property) {
    case P::CurrentFrame: return CurrentFrame() + 1;
    case P::TotalFrames:
    case P::FramesLoaded: return FrameCount();
    case P::Width:
    case P::Height: {
        std::optional<TwipsRect> bounds = DisplayBounds(*this, *m_movie);
        if (!bounds)
            return 0.0;
        const TwipsRect r = TransformRect(*bounds, matrix);
        return (property == P::Width ? r.Width() : r.Height()) / kTwipsPerPixel;
    }
    case P::Target: return SlashPath();
    case P::Name: return Name();
    case P::Url: return m_movie->url;
    case P::DropTarget: return std::string();
    case P::HighQuality: return 1.0;
    case P::FocusRect: return avm1::FocusRectValue(m_focusRect, m_parent == nullptr);
    case P::SoundBufTime: return 5.0;
    case P::Quality: return std::string("HIGH");
    case P::XMouse:
    case P::YMouse: {
        // The pointer in the clip's own space, in whole twips. A clip scaled to nothing
        // has no such space: it answers the stage position in pixels as twips.
        if (m_budget.scripts == nullptr)
            return 0.0;
        const double x = m_budget.scripts->PointerX(), y = m_budget.scripts->PointerY();
        SWFMatrix stage = StageMatrix();
        stage.translateX = static_cast<float>(std::round(stage.translateX / kTwipsPerPixel) * kTwipsPerPixel);
        stage.translateY = static_cast<float>(std::round(stage.translateY / kTwipsPerPixel) * kTwipsPerPixel);
        std::optional<SWFMatrix> inverse = InverseMatrix(stage);
        if (inverse) {
            inverse->translateX = std::round(inverse->translateX);
            inverse->translateY = std::round(inverse->translateY);
        }
        const StagePoint local = inverse ? TransformPoint(*inverse, x, y) : StagePoint{x / kTwipsPerPixel, y / kTwipsPerPixel};
        return std::round(property == P::XMouse ? local.x : local.y) / kTwipsPerPixel;
    }
    default: (void)machine; return avm1::Value();
    }
}

void ClipInstance::SetDisplayProperty(avm1::Machine& machine, avm1::DisplayProperty property, const avm1::Value& value)
{
    using P = avm1::DisplayProperty;
    DisplayObject* placement = Placement();
    if (property == P::Name) {
        (placement ? placement->name : m_levelName) = machine.ToString(value);
        return;
    }
    if (property == P::FocusRect) {
        m_focusRect = avm1::FocusRectSetting(machine, value, m_parent == nullptr, m_focusRect);
        return;
    }
    // Values far outside any stage are held at a bound the placement's floats can keep.
    const double n = std::clamp(avm1::DisplayPropertyNumber(machine, value), -1e7, 1e7);
    if (placement == nullptr)
        return;
    SWFMatrix& matrix = placement->matrix;
    MatrixParts parts = PartsOf(matrix);
    const bool finite = std::isfinite(n);
    constexpr P kTransforms[] = {P::X, P::Y, P::XScale, P::YScale, P::Rotation, P::Width, P::Height, P::Alpha};
    if (std::find(std::begin(kTransforms), std::end(kTransforms), property) != std::end(kTransforms))
        placement->scripted = true;
    switch (property) {
    case P::X: if (finite) matrix.translateX = static_cast<float>(Twips(n)); break;
    case P::Y: if (finite) matrix.translateY = static_cast<float>(Twips(n)); break;
    case P::XScale: if (finite) { parts.xScale = n / 100; Compose(matrix, parts); } break;
    case P::YScale: if (finite) { parts.yScale = n / 100; Compose(matrix, parts); } break;
    case P::Rotation: if (finite) { parts.rotation = n * kPi / 180; Compose(matrix, parts); } break;
    case P::Alpha: if (finite) placement->colorTransform.alphaMult = avm1::ColorFactor(n); break;
    case P::Visible:
        if (!finite)
            break;
        placement->visible = n != 0;
        if (!placement->visible && m_budget.scripts)
            m_budget.scripts->DropFocusWithin(*this);   // last: its listeners may remove this clip
        break;
    case P::Width:
    case P::Height: {
        std::optional<TwipsRect> bounds = DisplayBounds(*this, *m_movie);
        if (!finite)
            break;
        if (!bounds) {
            // A clip that shows nothing has no size to scale: it collapses to nothing, and
            // what it shows later stays so.
            parts.xScale = parts.yScale = 0;
            Compose(matrix, parts);
            break;
        }
        const double size = property == P::Width ? bounds->Width() : bounds->Height();
        if (size <= 0)
            break;
        (property == P::Width ? parts.xScale : parts.yScale) = n * kTwipsPerPixel / size;
        Compose(matrix, parts);
        break;
    }
    default: break;
    }
}

bool ClipInstance::TakesFocus(avm1::Machine& machine)
{
    if (m_budget.scripts && m_budget.scripts->AnswersPointer(*this))
        return true;
    return machine.ToBoolean(machine.Get(ScriptObject(machine), "focusEnabled"));
}

bool ClipInstance::GotoFrame(int frame, bool play, bool changePlaying)
{
    // Frames before the first are no frames: the clip stays where it is.
    if (FrameCount() <= 0 || frame < 0)
        return false;
    // A frame past the end shows the last one without running its scripts.
    GotoFrame(frame, frame < FrameCount());
    if (changePlaying)
        m_playing = play;
    return true;
}

bool ClipInstance::GotoLabel(const std::string& label, bool play, bool changePlaying)
{
    if (!GotoLabel(label))
        return false;
    if (changePlaying)
        m_playing = play;
    return true;
}

int ClipInstance::FindLabel(const std::string& label)
{
    auto it = m_timeline->labels.find(label);
    if (it != m_timeline->labels.end())
        return it->second;
    // Labels match without case.
    for (const auto& [name, frame] : m_timeline->labels)
        if (strcasecmp(name.c_str(), label.c_str()) == 0)
            return frame;
    return -1;
}

std::vector<std::shared_ptr<const std::vector<uint8_t>>> ClipInstance::FrameActions(int frame)
{
    if (frame < 0 || frame >= static_cast<int>(m_timeline->frames.size()))
        return {};
    return m_timeline->frames[static_cast<size_t>(frame)].actions;
}

void ClipInstance::Duplicate(avm1::Machine&, const std::string& name, int depth)
{
    DisplayObject* placement = Placement();
    if (placement == nullptr)
        return;
    // The copy may take this clip's place: what it copies is taken first.
    DisplayObject original;
    original.characterId = placement->characterId;
    original.matrix = placement->matrix;
    original.colorTransform = placement->colorTransform;
    original.visible = placement->visible;
    original.clipActions = placement->clipActions;
    m_parent->PlaceScriptClip(original.characterId, m_timeline, name, depth, &original);
}

void ClipInstance::Remove()
{
    // Only clips placed by scripts (at script depths, 0 and up) can be removed by scripts.
    if (m_parent == nullptr || m_depth < kScriptDepthOffset)
        return;
    // The focus leaves it first; the listeners told may have removed it themselves.
    if (m_budget.scripts) {
        avm1::Object* self = ScriptObject(m_budget.scripts->Machine());
        m_budget.scripts->DropFocusWithin(*this);
        if (self->display != this || m_parent == nullptr)
            return;
    }
    m_parent->RemoveChild(m_depth);
}

}  // namespace rwplayer
