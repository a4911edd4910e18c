/*
 * Runs a movie's scripts in order and feeds them clip events, pointer and key input, timers and
 * loaded data. Frame scripts, handlers and constructions are mostly put in three queues, and
 * RunQueued drains them: early steps first, then constructions, then the rest. Entries hold script
 * objects rather than clips, so a step whose clip has gone is dropped at its turn. Removed clips
 * that still have unload handlers stay alive until the queues are empty. MarkRoots names the
 * script objects held here, so that they stay in use while the runner refers to them.
 */
#include "ScriptRunner.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <limits>
#include <cmath>

#include "ClipInstance.h"
#include "ContentLoader.h"
#include "DisplayBounds.h"
#include "ScriptSound.h"
#include "SoundDecoding.h"
#include "TabOrder.h"
#include "avm1/BitmapDataClass.h"
#include "avm1/ExternalInterfaceClass.h"
#include "avm1/FileReferenceClasses.h"
#include "avm1/FilterClasses.h"
#include "avm1/GeometryClasses.h"
#include "avm1/KeyMouseStage.h"
#include "avm1/LoadVarsClass.h"
#include "avm1/NetClasses.h"
#include "avm1/SystemClasses.h"
#include "avm1/TextCodes.h"
#include "avm1/XmlSocketClass.h"
#include "avm1/XmlClasses.h"
#include "swf/codecs/EditTextCodec.h"

namespace rwplayer {

namespace {

using avm1::Value;
using avm1::Args;

// Adds the time a scope takes to a counter.
class Stopwatch {
public:
    // The counter is held by reference and must outlive the stopwatch. The time is added on
    // destruction, so a scope left by an early return is counted too.
    explicit Stopwatch(double& total) : m_total(total), m_start(std::chrono::steady_clock::now()) {}
    ~Stopwatch() { m_total += std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count(); }

private:
    double& m_total;
    std::chrono::steady_clock::time_point m_start;
};

// Timers due within one AdvanceTime, so that a 0 ms interval cannot spin.
constexpr int kMaxTimerRunsPerAdvance = 64;
constexpr size_t kMaxIntervals = 1000;
constexpr double kMinIntervalMs = 10;

}  // namespace

ScriptRunner::ScriptRunner(const MovieDefinition& movie, avm1::MachineLimits limits) : m_movie(movie)
{
    m_dialogs.SetOutside(m_outside);
    m_net.SetOutside(m_outside);
    m_sockets.SetOutside(m_outside);
    // Versions outside 4 to 10 are brought to the nearest end: a version 3 movie runs as 4, a
    // version 12 movie as 10.
    m_machine = std::make_unique<avm1::Machine>(std::clamp(movie.version, 4, 10), *this, limits);
    m_machine->installPlayerClasses = [this](avm1::Machine& m) {
        InstallMovieClipClass(m);
        InstallBlendModeProperty(m);
        InstallTimers(m);
        const SWFRect& stage = m_movie.frameRect;
        // The frame rectangle is in twips, 20 to a pixel: a width of 11000 twips gives a stage of
        // 550 pixels.
        avm1::InstallKeyMouseStage(m, (stage.xMax - stage.xMin) / 20.0, (stage.yMax - stage.yMin) / 20.0, m_input);
        InstallTextFieldClass(m);
        InstallTextSnapshotClass(m);
        InstallColorAndSoundClasses(m);
        InstallButtonClass(m);
        avm1::InstallTabIndex(m);
        avm1::InstallSystemClasses(m);
        avm1::InstallLoadVarsClass(m);
        avm1::InstallMovieClipLoaderClass(m);
        avm1::InstallGeometryClasses(m);
        InstallTransformClass(m);
        avm1::InstallFilterClasses(m);
        avm1::InstallBitmapDataClasses(m);
        avm1::InstallXmlClasses(m);
        avm1::InstallExternalInterfaceClass(m);
        avm1::InstallFileReferenceClasses(m, m_dialogs);
        avm1::InstallNetClasses(m, m_net);
        avm1::InstallXmlSocketClass(m, m_sockets);
    };
    m_machine->installPlayerClasses(*m_machine);
    // The loader takes its version from the machine, after the clamping above, so the machine has
    // to exist first.
    m_loader = std::make_unique<ContentLoader>(*this, movie.Folder(), m_machine->Version());
    m_net.localFile = [folder = movie.Folder()](const std::string& url) { return LocalFileFor(folder, url); };
}

ScriptRunner::~ScriptRunner() = default;

// A null root is accepted and just forgets the old one. For a real root, $version is set on its
// script object here, before this runner runs anything queued later.
void ScriptRunner::SetRoot(ClipInstance* root)
{
    m_root = root;
    if (root)
        m_machine->Set(root->ScriptObject(*m_machine), "$version", avm1::kPlayerVersion);
}

// Nothing runs here: the block waits for RunQueued. The entry keeps the clip's script object,
// through which RunStep later sees whether the clip is still on display.
void ScriptRunner::QueueBlock(ClipInstance& clip, std::shared_ptr<const std::vector<uint8_t>> block)
{
    m_queue.push_back({clip.ScriptObject(*m_machine), std::move(block), {}});
}

// The sprite key counts together with its movie, so the same key in two loaded movies stands for
// two sprites, and each gets its own init action.
void ScriptRunner::QueueInitAction(ClipInstance& clip, uint32_t spriteKey, std::shared_ptr<const std::vector<uint8_t>> block)
{
    // Init actions run ahead of every frame script, with the initialize handlers of the clips
    // placed in the order of the tags, and each sprite's only once.
    if (m_initDone.insert({&clip.Movie(), spriteKey}).second)
        m_early.push_back({clip.ScriptObject(*m_machine), std::move(block), {}});
}

void ScriptRunner::QueueEventForAll(uint32_t event, const std::string& method)
{
    // The latest placed first: children before their parents, upper levels before lower.
    std::vector<ClipInstance*> clips;
    // The clips are gathered before anything is queued, because the order needed is the reverse of
    // the one in which they are visited.
    const auto collect = [&](ClipInstance& clip) { clips.push_back(&clip); };
    if (m_root)
        m_root->ForEachClip(collect);
    ForEachLevel([&](ClipInstance& level) { level.ForEachClip(collect); });
    for (auto it = clips.rbegin(); it != clips.rend(); ++it)
        QueueClipEvent(**it, event, method);
}

void ScriptRunner::ServeLoads()
{
    m_loader->Serve();
    m_net.Serve(*m_machine);
    m_sockets.Serve(*m_machine);
    m_dialogs.Answer(*m_machine);
}

void ScriptRunner::SetOutside(ScriptOutside* outside)
{
    // Null brings back the refusing outside, so m_outside can be used without a check in GetUrl.
    // The dialogs, net and sockets keep their own setting and have to be told as well.
    m_outside = outside ? outside : &m_refusingOutside;
    m_dialogs.SetOutside(m_outside);
    m_net.SetOutside(m_outside);
    m_sockets.SetOutside(m_outside);
}

// Visits the levels the loader holds. Callers that also want the root clip's tree visit m_root
// themselves.
void ScriptRunner::ForEachLevel(const std::function<void(ClipInstance&)>& visit)
{
    for (const auto& [n, level] : m_loader->Levels())
        visit(*level);
}

// Queues the clip's own event actions first, then the method of the script object. The result
// tells whether anything was queued, found by comparing the queue's size before and after. A load
// event with a method name is queued even if no such method exists yet; RunStep drops it if there
// is still none at its turn.
bool ScriptRunner::QueueClipEvent(ClipInstance& clip, uint32_t event, const std::string& method)
{
    const size_t before = m_queue.size();
    // A clip placed and removed within one jump still hears its load and unload.
    const bool heardWhenRemoved = event == kClipEventUnload || event == kClipEventLoad;
    if (const ClipActions* events = clip.Events())
        for (const ClipAction& action : *events)
            if (action.events & event)
                m_queue.push_back({clip.ScriptObject(*m_machine), action.actions, {}, {}, heardWhenRemoved});
    // A load handler may come with the class the clip's construction gives it, or from the
    // scripts that run before its turn: it is looked up then.
    avm1::Object* o = event == kClipEventLoad ? clip.ScriptObject(*m_machine) : clip.ExistingScriptObject();
    if (o && !method.empty() && (event == kClipEventLoad || m_machine->HasProperty(o, method)))
        m_queue.push_back({o, nullptr, method, {}, heardWhenRemoved});
    return m_queue.size() > before;
}

// Runs a clip's construction whole or in one of two halves. Initialize runs just the initialize
// handlers. Construct gives the clip its class, then runs the construct handlers, onConstruct and
// the class's constructor, in that order. All does both, and sets the class and the init object's
// properties before any handler runs.
void ScriptRunner::Construct(ClipInstance& clip, avm1::Object* init, ConstructStage stage)
{
    const DisplayObject* placement = clip.Placement();
    if (placement == nullptr)
        return;
    avm1::Object* constructor = nullptr;
    // A symbol may be exported under several names; the search ends at the first one that has a
    // registered class.
    if (m_machine->AnyRegisteredClass())
        for (const auto& [name, id] : clip.Movie().exports)
            if (id == placement->characterId && (constructor = m_machine->RegisteredClass(name, clip.MovieVersion())) != nullptr)
                break;
    // The handlers may remove the clip: from here on it is reached through its object.
    const std::shared_ptr<const ClipActions> events = placement->clipActions;
    // With no class, handlers, init object or onConstruct there is nothing to run, and leaving
    // here avoids making a script object for a plain clip.
    if (constructor == nullptr && events == nullptr && init == nullptr && !HasConstructMethod())
        return;
    avm1::Object* self = clip.ScriptObject(*m_machine);
    // The display is checked again before each action, since an earlier one may have removed the
    // clip; the remaining actions are then skipped.
    const auto runEvents = [&](uint32_t event) {
        if (events)
            for (const ClipAction& action : *events)
                if ((action.events & event) && self->display)
                    m_machine->RunBlock(action.actions, self->display);
    };
    // Only the prototype is set here. The constructor itself is called at the end, so the handlers
    // before it already find the class's methods on the clip.
    const auto adoptClass = [&] {
        if (constructor)
            if (avm1::Object* prototype = m_machine->Get(constructor, "prototype").AsObject())
                self->proto = prototype;
    };
    if (stage == ConstructStage::All) {
        adoptClass();
        // The init object's properties come first, through the class's setters.
        if (init)
            CopyInitObject(*m_machine, self, init);
    }
    if (stage != ConstructStage::Construct)
        runEvents(kClipEventInitialize);
    if (stage == ConstructStage::Initialize)
        return;
    // The class is the one registered by now: init actions of the frame may come after it.
    if (stage == ConstructStage::Construct)
        adoptClass();
    runEvents(kClipEventConstruct);
    if (const Value method = m_machine->Get(self, "onConstruct"); method.AsObject() && self->display)
        m_machine->CallHandler(method, self, {});
    // The constructor runs on the object that already stands for the clip, and not at all if a
    // handler above has removed the clip.
    if (constructor && self->display)
        m_machine->ConstructExisting(constructor, self);
}

void CopyInitObject(avm1::Machine& machine, avm1::Object* to, avm1::Object* from)
{
    // Latest made first, the reverse of the order for-in lists them in.
    for (const std::string& name : machine.EnumerableNames(from))
        machine.Set(to, name, machine.Get(from, name));
}

void ScriptRunner::QueueConstruct(ClipInstance& clip)
{
    // Only a clip with such handlers, or of a symbol a class may be registered for, has a
    // construction to run.
    const DisplayObject* placement = clip.Placement();
    if (placement == nullptr)
        return;
    bool handlers = false;
    // Looks for construct or initialize actions alone; other clip events need no construction.
    if (placement->clipActions)
        for (const ClipAction& action : *placement->clipActions)
            handlers = handlers || (action.events & (kClipEventConstruct | kClipEventInitialize)) != 0;
    const auto& exports = clip.Movie().exports;
    // The export is enough, whether or not a class is registered for it yet: an init action may
    // still register one before the Construct step comes up.
    const bool linked = std::any_of(exports.begin(), exports.end(),
                                    [&](const auto& entry) { return entry.second == placement->characterId; });
    if (handlers || linked || HasConstructMethod()) {
        // The construction is split over two queues. Initialize takes its place among the init
        // actions, while Construct waits until the early queue is empty. If a clip is queued first
        // and the init action registering its class second, both early steps run before Construct
        // looks the class up.
        m_early.push_back({clip.ScriptObject(*m_machine), nullptr, {}, ConstructStage::Initialize});
        m_constructs.push_back({clip.ScriptObject(*m_machine), nullptr, {}, ConstructStage::Construct});
    }
}

// An onConstruct reachable from the movie clip prototype concerns clips in general, so while there
// is one, clips without handlers or exports are constructed too.
bool ScriptRunner::HasConstructMethod()
{
    return m_machine->movieClipPrototype && m_machine->HasProperty(m_machine->movieClipPrototype, "onConstruct");
}

// Constructs at once instead of through the queues, and can pass an init object, which the queued
// steps leave null.
void ScriptRunner::ConstructNow(ClipInstance& clip, avm1::Object* init)
{
    Construct(clip, init);
}

// Takes ownership of the clip. If unload handlers were queued, it is kept for them by
// KeepUnloading; otherwise it is destroyed on return.
void ScriptRunner::Unload(std::unique_ptr<ClipInstance> clip)
{
    if (clip == nullptr)
        return;
    // Scripts that keep the objects of these clips reach by their paths whatever clips come
    // to stand there (the path they had when scripts first saw them, else the last one).
    clip->ForEachClip([](ClipInstance& c) {
        if (avm1::Object* o = c.ExistingScriptObject(); o && o->displayPath.empty())
            o->displayPath = c.TargetPath();
    });
    if (clip->QueueUnloadHandlers(*this))
        KeepUnloading(std::move(clip));
}

// Holds a detached clip until RunQueued has emptied the queues, so that its queued steps do not
// outlive it.
void ScriptRunner::KeepUnloading(std::unique_ptr<ClipInstance> clip)
{
    clip->Detach();
    m_unloaded.push_back(std::move(clip));
}

// Script sounds take mixer keys above those of the movie's sounds and streams.
void ScriptRunner::MakeHeard(ScriptSound& sound, std::shared_ptr<const PcmSound> pcm)
{
    if (m_mixer == nullptr)
        return;
    // The key is given once, at the first call with a mixer; later calls replace just the samples.
    // With the counter at 2 the sound gets key 0x40000002.
    if (sound.mixer == nullptr) {
        sound.mixer = m_mixer;
        sound.mixerKey = 0x40000000u + m_soundKeys++;
    }
    sound.pcm = std::move(pcm);
}

// Decodes a sound once and shares the result by key. Null means there is no mixer or the budget
// for decoded sound is used up; a null from the budget is remembered as well.
std::shared_ptr<const PcmSound> ScriptRunner::HeardSound(const std::string& key, const std::function<PcmSound()>& decode)
{
    if (m_mixer == nullptr)
        return nullptr;
    if (auto known = m_heardSounds.find(key); known != m_heardSounds.end())
        return known->second;
    std::shared_ptr<const PcmSound> pcm;
    // The budget is checked twice, because the size is known only after decoding. A sound that
    // would go over it is dropped and not counted, so a smaller one may still fit. 44100 samples
    // count as 88200 bytes.
    if (m_heardBytes < kMaxHeardBytes) {
        pcm = std::make_shared<const PcmSound>(decode());
        const size_t bytes = pcm->samples.size() * sizeof(int16_t);
        if (m_heardBytes + bytes > kMaxHeardBytes)
            pcm = nullptr;
        else
            m_heardBytes += bytes;
    }
    m_heardSounds[key] = pcm;   // past the budget: not decoded again
    return pcm;
}

// Finds a removed clip by the parent and name it had, while it waits for its handlers. The pointer
// holds only until RunQueued clears m_unloaded, so it must not be kept.
ClipInstance* ScriptRunner::UnloadingChild(const ClipInstance& parent, const std::string& name, bool caseSensitive) const
{
    for (const std::unique_ptr<ClipInstance>& clip : m_unloaded)
        if (clip->WasChildNamed(&parent, name, caseSensitive))
            return clip.get();
    return nullptr;
}

// Whether the handler exists is not checked here; RunStep looks it up at its turn and does nothing
// if it finds none.
void ScriptRunner::QueueEvent(ClipInstance& clip, const std::string& handler)
{
    m_queue.push_back({clip.ScriptObject(*m_machine), nullptr, handler});
}

// Runs queued steps until all three queues are empty, including what the steps themselves add. A
// call made from inside a running script returns at once, so scripts queued by it do not interrupt
// the one under way.
void ScriptRunner::RunQueued()
{
    if (m_running)
        return;   // the outer loop runs what this call queued
    m_running = true;
    Stopwatch watch(m_scriptSeconds);
    while (!m_early.empty() || !m_constructs.empty() || !m_queue.empty()) {
        // The queue is chosen anew for each step. If A and B wait in m_queue and A queues an init
        // action I, the order is A, I, B.
        std::deque<Queued>& from = !m_early.empty() ? m_early : !m_constructs.empty() ? m_constructs : m_queue;
        Queued next = std::move(from.front());
        // The entry leaves the queue before it runs, since the step may add to the same queue.
        from.pop_front();
        RunStep(next);
    }
    RefreshTextFields();
    // Removed clips may go only now: until the loop ended, a queued step could still reach them
    // through their objects.
    m_unloaded.clear();
    // The flag is lowered as it is read, so the walk through the clips is made once for each time
    // it was raised.
    if (std::exchange(m_unloadingInLists, false)) {
        if (m_root)
            m_root->DropUnloaded();
        ForEachLevel([](ClipInstance& level) { level.DropUnloaded(); });
    }
    m_running = false;
}

void ScriptRunner::RunStep(Queued& step)
{
    if (step.clip == nullptr || step.clip->display == nullptr)
        return;   // the clip went away before its turn
    // A removed clip waiting for its unload handlers is still constructed and loaded, but
    // hears no other event and runs no frame scripts.
    auto* clip = dynamic_cast<ClipInstance*>(step.clip->display);
    // A display that is not a clip, such as a text field, gives null in the cast and passes this
    // test.
    if (clip && !step.onRemoved && !step.construct && clip->IsUnloading())
        return;
    // A step is a block, a construction or a named handler, tested in that order. The cast for
    // constructions relies on QueueConstruct making such entries from clips alone.
    if (step.block)
        m_machine->RunBlock(step.block, step.clip->display);
    else if (step.construct)
        Construct(static_cast<ClipInstance&>(*step.clip->display), nullptr, *step.construct);
    else if (const Value handler = m_machine->Get(step.clip, step.handler); handler.AsObject())
        m_machine->CallHandler(handler, step.clip, {});
}

// Runs after the queues are empty, so the fields are refreshed once from what the scripts left
// behind and not after each step.
void ScriptRunner::RefreshTextFields()
{
    const auto refresh = [this](ClipInstance& clip) {
        for (const auto& [depth, object] : clip.DisplayList())
            if (object.textField)
                object.textField->Refresh(*m_machine);
    };
    if (m_root)
        m_root->ForEachClip(refresh);
    ForEachLevel([&](ClipInstance& level) { level.ForEachClip(refresh); });
}

namespace {

constexpr const char* kPointerHandlers[] = {"onPress", "onRelease", "onReleaseOutside", "onRollOver",
                                            "onRollOut", "onDragOver", "onDragOut"};

}  // namespace

// One of the listed handlers is enough to make a clip act as a button. A clip without a script
// object is passed over, and none is made for it. MoveFocusByTab uses the same test for its tab
// stops.
bool ScriptRunner::AnswersPointer(ClipInstance& clip)
{
    avm1::Object* o = clip.ExistingScriptObject();
    if (o == nullptr || clip.Parent() == nullptr)
        return false;   // a level's root is never a button
    for (const char* handler : kPointerHandlers)
        if (m_machine->HasProperty(o, handler))
            return true;
    return false;
}

// Turns a change of the clip under the pointer into roll and drag events. Press on A and move to
// B: A gets onDragOut, and B gets nothing unless it has trackAsMenu, which gives it onDragOver.
// Back on A, A gets onDragOver. Without a press, the events are onRollOut and onRollOver.
void ScriptRunner::PointerMoved(ClipInstance* under)
{
    avm1::Object* now = under ? under->ExistingScriptObject() : nullptr;
    if (now == m_hovered)
        return;
    const bool dragging = m_pressed != nullptr;
    if (m_hovered && m_hovered->display)
        m_queue.push_back({m_hovered, nullptr, dragging && m_hovered == m_pressed ? "onDragOut" : "onRollOut"});
    // A menu item (trackAsMenu) takes a press begun elsewhere.
    const bool menu =
        now && now != m_pressed && m_pointerDown && m_machine->ToBoolean(m_machine->Get(now, "trackAsMenu"));
    // While a press lasts, a clip the press did not begin on is not rolled over (nor out).
    if (menu)
        m_queue.push_back({now, nullptr, "onDragOver"});
    else if (now && (!dragging || now == m_pressed))
        m_queue.push_back({now, nullptr, dragging ? "onDragOver" : "onRollOver"});
    else
        now = nullptr;
    // A clip that was refused the roll over is not recorded. If the button is released over it,
    // the next call therefore sees a change and sends the onRollOver then.
    m_hovered = now;
    RunQueued();
}

// Moves the hover without regard to presses. It shares m_hovered with PointerMoved, so the
// pointer's next move elsewhere rolls this clip out.
void ScriptRunner::HoverClip(avm1::Object* now)
{
    if (m_hovered && m_hovered->display)
        m_queue.push_back({m_hovered, nullptr, "onRollOut"});
    m_hovered = now;
    if (now)
        m_queue.push_back({now, nullptr, "onRollOver"});
    RunQueued();
}

void ScriptRunner::PointerPressed(ClipInstance* under)
{
    // Set even when no clip is under the pointer: a press begun on empty stage still lets a
    // trackAsMenu clip take the drag.
    m_pointerDown = true;
    m_pressed = under ? under->ExistingScriptObject() : nullptr;
    if (m_pressed) {
        m_queue.push_back({m_pressed, nullptr, "onPress"});
        RunQueued();
    }
}

void ScriptRunner::PointerReleased(ClipInstance* under)
{
    m_pointerDown = false;
    // The press is cleared before the handlers run, so they already find the runner without one.
    // Without a pressed clip there is no release event, whatever lies under the pointer.
    avm1::Object* pressed = std::exchange(m_pressed, nullptr);
    if (pressed == nullptr)
        return;
    const bool inside = under && under->ExistingScriptObject() == pressed;
    m_queue.push_back({pressed, nullptr, inside ? "onRelease" : "onReleaseOutside"});
    RunQueued();
}

// Records the key first, so handlers find the new state. The focused object's method and the
// clips' key actions are then queued and run, and after them the Key object's listeners are
// called. The second RunQueued runs what those listeners queued.
void ScriptRunner::KeyChanged(int code, int ascii, bool down)
{
    m_input.Key(code, ascii, down);
    const char* method = down ? "onKeyDown" : "onKeyUp";
    // Text fields have no key handlers of their own.
    if (m_input.focusShown && m_input.focus && m_input.focus->display &&
        !dynamic_cast<TextFieldInstance*>(m_input.focus->display))
        m_queue.push_back({m_input.focus, nullptr, method});
    // The empty method name limits this to the clips' own key actions; onKeyDown and onKeyUp
    // methods are not looked up on the clips.
    QueueEventForAll(down ? kClipEventKeyDown : kClipEventKeyUp, "");
    RunQueued();
    avm1::Object* key = m_machine->Get(m_machine->global, "Key").AsObject();
    if (key) {
        Stopwatch watch(m_scriptSeconds);
        m_machine->CallHandler(m_machine->Get(key, "broadcastMessage"), key, {Value(method)});
    }
    RunQueued();
}

// Moves the focus to the selectable, visible text field under the pointer. Where fields overlap,
// the last one met in the walk wins. With none there, null goes to MoveFocus.
void ScriptRunner::FocusTextAtPointer()
{
    if (m_root == nullptr)
        return;
    avm1::Object* found = nullptr;
    m_root->ForEachClip([&](ClipInstance& clip) {
        const SWFMatrix stage = clip.StageMatrix();
        for (const auto& [depth, object] : clip.DisplayList()) {
            if (!object.textField || !object.visible || (object.textField->Fields().flags & kEditNoSelect))
                continue;
            // The bounds go through the field's matrix and then the clip's stage matrix, so they
            // are compared with the pointer in stage twips. The result is an upright box, so a
            // turned field is also hit in the corners around it.
            const SWFRect& b = object.textField->Fields().bounds;
            const TwipsRect r = TransformRect(
                TransformRect(TwipsRect{double(b.xMin), double(b.yMin), double(b.xMax), double(b.yMax)}, object.matrix),
                stage);
            if (m_pointerX >= r.left && m_pointerX <= r.right && m_pointerY >= r.top && m_pointerY <= r.bottom)
                found = object.textField->ScriptObject(*m_machine);
        }
    });
    Stopwatch watch(m_scriptSeconds);
    avm1::MoveFocus(*m_machine, m_input, found);
    // The caret goes after the text.
    if (found && found->display)
        found->display->Select(*m_machine, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::infinity());
    RunQueued();
}

// With no next tab stop the focus stays as it is. The order is worked out afresh on each call, so
// clips that came or went since the last one are taken into account.
void ScriptRunner::MoveFocusByTab(bool backwards)
{
    if (m_root == nullptr)
        return;
    avm1::Object* next = NextTabStop(
        TabOrder(*m_root, *m_machine, [this](ClipInstance& clip) { return AnswersPointer(clip); }), m_input.focus,
        backwards);
    if (next == nullptr)
        return;
    Stopwatch watch(m_scriptSeconds);
    if (m_input.focusHover)
        m_input.focusHover(next);
    // What the focus handlers queue (the roll events of focus they move on) runs after them.
    const bool running = std::exchange(m_running, true);
    avm1::MoveFocus(*m_machine, m_input, next);
    if (next->display)
        avm1::SelectAllText(*m_machine, *next->display);
    // The old value is put back rather than false: when a running script led here, the outer loop
    // still owns the queues and the RunQueued below has to return at once.
    m_running = running;
    RunQueued();
}

void ScriptRunner::DropFocusWithin(avm1::DisplayHost& host)
{
    Stopwatch watch(m_scriptSeconds);
    // The qualified name calls the free function; the plain name would find this method.
    avm1::DropFocusWithin(*m_machine, m_input, host);
}

// Null when nothing has the focus, when its display has gone, and when it is something other than
// an editable text field.
TextFieldInstance* ScriptRunner::FocusedInputField()
{
    auto* field = m_input.focus ? dynamic_cast<TextFieldInstance*>(m_input.focus->display) : nullptr;
    return field && field->IsEditable() ? field : nullptr;
}

// Calls broadcastMessage on the field's object directly, with onChanged and the field as
// arguments, then runs whatever the listeners queued.
void ScriptRunner::TextEdited(TextFieldInstance& field)
{
    avm1::Object* object = field.ScriptObject(*m_machine);
    Stopwatch watch(m_scriptSeconds);
    m_machine->CallHandler(m_machine->Get(object, "broadcastMessage"), object, {Value("onChanged"), Value(object)});
    RunQueued();
}

void ScriptRunner::SetPointer(double x, double y)
{
    // Moving the pointer ends the shown focus, and with it the focused object's own key handlers
    // in KeyChanged.
    m_input.focusShown = false;
    m_pointerX = x;
    m_pointerY = y;
    FollowPointer();
}

namespace {

// A point of the stage (twips) in the space of a clip's parent, where it can be found.
std::optional<StagePoint> InParentSpace(ClipInstance& clip, double x, double y)
{
    const ClipInstance* parent = clip.Parent();
    // A parent scaled to nothing has no inverse matrix, so no point can be given and the callers
    // leave the clip where it is.
    const std::optional<SWFMatrix> inverse = InverseMatrix(parent ? parent->StageMatrix() : SWFMatrix());
    if (!inverse)
        return std::nullopt;
    return TransformPoint(*inverse, x, y);
}

}  // namespace

// Keeps the clip's distance from the pointer, in its parent's space. A clip at 2000 with the
// pointer at 2300 gets the offset -300, so a pointer at 2500 puts it at 2200. With lockCenter the
// offset is 0 and the clip's origin sits on the pointer. If no position can be worked out, an
// earlier drag is left unchanged.
void ScriptRunner::StartDrag(ClipInstance& clip, bool lockCenter, const std::optional<TwipsRect>& bounds)
{
    DisplayObject* placement = clip.Placement();
    const auto pointer = InParentSpace(clip, m_pointerX, m_pointerY);
    if (placement == nullptr || !pointer)
        return;
    m_drag.clip = clip.ScriptObject(*m_machine);
    m_drag.offsetX = lockCenter ? 0 : placement->matrix.translateX - pointer->x;
    m_drag.offsetY = lockCenter ? 0 : placement->matrix.translateY - pointer->y;
    m_drag.bounds = bounds;
    FollowPointer();
}

// Moves the dragged clip to the pointer. The pointer is converted anew on each call, because the
// parent may have moved since. Nothing happens without a drag or once the clip has gone.
void ScriptRunner::FollowPointer()
{
    auto* clip = m_drag.clip ? dynamic_cast<ClipInstance*>(m_drag.clip->display) : nullptr;
    DisplayObject* placement = clip ? clip->Placement() : nullptr;
    const auto pointer = placement ? InParentSpace(*clip, m_pointerX, m_pointerY) : std::nullopt;
    if (!pointer)
        return;
    double x = pointer->x + m_drag.offsetX, y = pointer->y + m_drag.offsetY;
    if (const std::optional<TwipsRect>& b = m_drag.bounds) {
        // The bounds may come with their sides swapped, and std::clamp needs the lower limit
        // first.
        x = std::clamp(x, std::min(b->left, b->right), std::max(b->left, b->right));
        y = std::clamp(y, std::min(b->top, b->bottom), std::max(b->top, b->bottom));
    }
    // A position that is not finite leaves the clip in place. Others are rounded to whole twips
    // and kept within 2e8 either way: 2200.6 becomes 2201.
    if (std::isfinite(x) && std::isfinite(y)) {
        placement->matrix.translateX = static_cast<float>(std::clamp(std::round(x), -2e8, 2e8));
        placement->matrix.translateY = static_cast<float>(std::clamp(std::round(y), -2e8, 2e8));
    }
}

void ScriptRunner::RunDueTimers()
{
    Stopwatch watch(m_scriptSeconds);
    int runs = 0;
    // Goes by index, as a handler may add or clear timers and so invalidate iterators. Timers left
    // over when the limit is reached stay due for the next call.
    for (size_t i = 0; i < m_intervals.size() && runs < kMaxTimerRunsPerAdvance; ++i) {
        if (m_intervals[i].dueMs > m_timeMs)
            continue;
        // Works on a copy: the call below may change m_intervals and move or remove the original.
        Interval interval = m_intervals[i];
        // The list is updated before the call, so a handler that clears its own timer is not
        // undone afterwards. The index steps back over an erased entry; at 0 it wraps, and the
        // loop's increment brings it to 0 again. A repeating timer counts from now: with a period
        // of 100, due at 1000 and run at 1030, it is next due at 1130.
        if (interval.once)
            m_intervals.erase(m_intervals.begin() + static_cast<long>(i--));
        else
            m_intervals[i].dueMs = m_timeMs + interval.periodMs;
        ++runs;
        Value function = interval.function;
        Value self;
        // The method is looked up by name at each run, so one replaced since setInterval is the
        // one called, with its object as this.
        if (!interval.method.empty()) {
            self = function;
            function = m_machine->GetMember(function, interval.method);
        }
        m_machine->CallHandler(function, self, interval.args);
    }
}

// Both setters share one function and differ in the once flag; both clearing functions are the
// same too, so either removes either kind of timer.
void ScriptRunner::InstallTimers(avm1::Machine& m)
{
    auto set = [this](bool once) {
        return [this, once](avm1::Machine& m, Value, Args& args) -> Value {
            if (args.size() < 2 || m_intervals.size() >= kMaxIntervals)
                return Value();
            Interval interval;
            interval.once = once;
            size_t next = 1;
            interval.function = args[0];
            avm1::Object* f = args[0].AsObject();
            // If the first argument is no function, it is an object and the second names its
            // method. (f, 50, 7) gives a delay of 50 and the argument 7; (o, "tick", 50, 7) gives
            // the same delay and argument for the method tick.
            if (f == nullptr || !f->IsFunction()) {
                interval.method = m.ToString(args[1]);
                next = 2;
            }
            const double ms = next < args.size() ? m.ToNumber(args[next]) : 0;
            // A delay that is no finite number, or is below 10 ms, becomes 10 ms.
            interval.periodMs = std::isfinite(ms) ? std::max(ms, kMinIntervalMs) : kMinIntervalMs;
            // The minimum keeps the start within the list: (o, "tick") has two arguments while
            // next + 1 is 3, which leaves the timer without arguments.
            interval.args.assign(args.begin() + static_cast<long>(std::min(args.size(), next + 1)), args.end());
            interval.dueMs = m_timeMs + interval.periodMs;
            interval.id = m_nextInterval++;
            m_intervals.push_back(std::move(interval));
            return m_intervals.back().id;
        };
    };
    m.Method(m.global, "setInterval", set(false));
    m.Method(m.global, "setTimeout", set(true));
    auto clear = [this](avm1::Machine& m, Value, Args& args) -> Value {
        const double id = args.empty() ? -1 : m.ToNumber(args[0]);
        // An id that matches no timer, NaN included, removes nothing.
        std::erase_if(m_intervals, [id](const Interval& i) { return i.id == id; });
        return Value();
    };
    m.Method(m.global, "clearInterval", clear);
    m.Method(m.global, "clearTimeout", clear);
    m.Method(m.global, "fscommand", [](avm1::Machine&, Value, Args&) -> Value { return Value(); });
}

void ScriptRunner::Trace(const std::string& line)
{
    // The new line goes in first and the oldest ones are then dropped, so the latest
    // kMaxTraceLines remain.
    m_trace.push_back(line);
    while (m_trace.size() > kMaxTraceLines)
        m_trace.pop_front();
}

// Level 0 is the root clip held here; the loader keeps the other levels.
avm1::DisplayHost* ScriptRunner::Level(int n)
{
    return n == 0 ? m_root : m_loader->Level(n);
}

bool ScriptRunner::Load(const avm1::LoadRequest& request) { return m_loader->Queue(request); }

void ScriptRunner::GetUrl(const std::string& url, const std::string& target, const std::string& method,
                          const Variables& variables)
{
    // An fscommand is the host's to serve; the player opens nothing outside the movie itself.
    if (avm1::AsciiLower(url.substr(0, 10)) == "fscommand:")
        return;
    // "_blank" may be written in any case, its underscore left out.
    std::string window = target;
    // Only this target is brought to one spelling; others go to the outside as the script wrote
    // them.
    if (const std::string folded = avm1::AsciiLower(target); folded == "_blank" || folded == "blank")
        window = "_blank";
    m_outside->NavigateToUrl(url, window, method, variables);
}

// The script objects of a clip and of everything it shows, the sprites of its buttons' states
// included: they live as long as what they stand for.
void ScriptRunner::MarkDisplayTree(ClipInstance& clip, const std::function<void(avm1::Object*)>& mark)
{
    mark(clip.ExistingScriptObject());
    for (const auto& [depth, object] : clip.DisplayList()) {
        if (object.clip)
            MarkDisplayTree(*object.clip, mark);
        if (object.buttonSprites)
            for (const ButtonSprites::Record& record : object.buttonSprites->records)
                if (record.clip)
                    MarkDisplayTree(*record.clip, mark);
        for (PlacedHost* host : {static_cast<PlacedHost*>(object.textField.get()),
                                 static_cast<PlacedHost*>(object.button.get()),
                                 static_cast<PlacedHost*>(object.video.get())})
            if (host)
                mark(host->ExistingScriptObject());
        if (object.textField)
            object.textField->MarkSettings(mark);
    }
}

// Names the script objects the runner holds itself or through its helpers. A queued step or a
// timer may hold the last reference to an object, so both are marked along with the display tree.
// A new member that keeps a script object has to be added here.
void ScriptRunner::MarkRoots(const std::function<void(avm1::Object*)>& mark)
{
    if (m_root)
        MarkDisplayTree(*m_root, mark);
    ForEachLevel([&](ClipInstance& level) { MarkDisplayTree(level, mark); });
    m_loader->MarkRoots(mark);
    m_dialogs.MarkRoots(mark);
    m_net.MarkRoots(mark);
    m_sockets.MarkRoots(mark);
    for (const std::deque<Queued>* queue : {&m_early, &m_constructs, &m_queue})
        for (const Queued& q : *queue)
            mark(q.clip);
    mark(m_drag.clip);
    mark(m_input.focus);
    mark(m_hovered);
    mark(m_pressed);
    for (const Interval& i : m_intervals) {
        mark(i.function.AsObject());
        for (const Value& v : i.args)
            mark(v.AsObject());
    }
}

}  // namespace rwplayer
