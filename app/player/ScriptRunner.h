// Runs the ActionScript 1/2 of a movie in the Flash Player's order: within one frame, first
// the enterFrame handlers, then, as clips enter frames, init actions and frame actions in
// the order the frames were entered (a go-to inside a script queues the target frame's
// scripts after the current ones), then events. It collects what the movie traces.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MovieDefinition.h"
#include "ScriptOutside.h"
#include "StageView.h"
#include "avm1/FileReferenceClasses.h"
#include "avm1/NetClasses.h"
#include "avm1/XmlSocketClass.h"
#include "avm1/KeyMouseStage.h"
#include "avm1/Machine.h"

namespace rwplayer {

class ClipInstance;
class ContentLoader;
class SoundMixer;
struct PcmSound;
struct ScriptSound;
class TextFieldInstance;

class ScriptRunner : public avm1::MachineHost {
public:
    // Lines the trace log keeps; older ones are dropped.
    static constexpr size_t kMaxTraceLines = 20000;

    explicit ScriptRunner(const MovieDefinition& movie, avm1::MachineLimits limits = {});
    ~ScriptRunner() override;

    avm1::Machine& Machine() { return *m_machine; }
    // Where the scripts' requests outside the player go (null: refused).
    void SetOutside(ScriptOutside* outside);
    ScriptOutside& Outside() { return *m_outside; }
    // The movie's root clip, level 0; it holds the player's version as $version.
    void SetRoot(ClipInstance* root);

    // A frame's action block, to run on the clip once the frame is built.
    void QueueBlock(ClipInstance& clip, std::shared_ptr<const std::vector<uint8_t>> block);
    // An init action block of a frame: each sprite's runs once, before frame actions.
    void QueueInitAction(ClipInstance& clip, uint32_t spriteKey, std::shared_ptr<const std::vector<uint8_t>> block);
    // A clip's onClipEvent handlers for the event, then its method of that name if it has one;
    // false when it has neither.
    bool QueueClipEvent(ClipInstance& clip, uint32_t event, const std::string& method);
    // A new clip of a registered class (Object.registerClass) takes its class's prototype;
    // its construct and initialize handlers and its class's constructor are queued ahead of
    // the scripts waiting (or run at once: attachMovie returns a constructed clip).
    // init: attachMovie's object, whose properties the clip takes before its constructor.
    void QueueConstruct(ClipInstance& clip);
    void ConstructNow(ClipInstance& clip, avm1::Object* init = nullptr);
    // A clip leaves the display list: one with unload handlers is kept until they ran (it
    // answers no parent by then), the rest go at once.
    void Unload(std::unique_ptr<ClipInstance> clip);
    // A clip whose unload handlers were queued waits for them outside the display list (it
    // answers no parent by then), or in its parent's list (it leaves once they ran).
    void KeepUnloading(std::unique_ptr<ClipInstance> clip);
    void NoteUnloadingInList() { m_unloadingInLists = true; }
    // A clip of parent's so unloaded, by name, while its handlers wait (null: none).
    ClipInstance* UnloadingChild(const ClipInstance& parent, const std::string& name, bool caseSensitive) const;
    // The same event for every clip, the latest placed first (as mouse and key events reach
    // them).
    void QueueEventForAll(uint32_t event, const std::string& method);
    // A handler method ("onLoad") of a clip's object, when it has one.
    void QueueEvent(ClipInstance& clip, const std::string& handler);
    // A handler method of a display object's script object (a button's), when it has one.
    void QueueHandler(avm1::Object* object, const std::string& handler) { m_queue.push_back({object, nullptr, handler}); }
    // Runs everything queued (and what that queues) within the call's budget.
    void RunQueued();
    // A new call of the player: a fresh budget of actions.
    void StartCall() { m_machine->ResetBudget(); }
    // Time passes (getTimer reads it); then the timers (setInterval) due by then run.
    void PassTime(double seconds) { m_timeMs += seconds * 1000; }
    void RunDueTimers();
    // The mixer the sounds scripts load or attach are heard through (null: they are only
    // timed), and what makes one of them heard.
    void SetMixer(SoundMixer* mixer) { m_mixer = mixer; }
    void MakeHeard(ScriptSound& sound, std::shared_ptr<const PcmSound> pcm);
    // A sound decoded once under a key (a file, a character) and kept while the sounds kept
    // stay within kMaxHeardBytes; null past them or without a mixer.
    static constexpr size_t kMaxHeardBytes = 256u << 20;
    std::shared_ptr<const PcmSound> HeardSound(const std::string& key, const std::function<PcmSound()>& decode);
    // Serves the loads scripts asked for (at the start of a frame).
    void ServeLoads();
    // The roots of the levels above level 0 that movies were loaded into, by level.
    void ForEachLevel(const std::function<void(ClipInstance&)>& visit);
    // Frees unreachable script objects (between frames).
    void CollectGarbage() { m_machine->CollectGarbage(); }

    // The pointer over the stage (twips), as scripts read it; a dragged clip follows it.
    void SetPointer(double x, double y);
    double PointerX() const { return m_pointerX; }
    double PointerY() const { return m_pointerY; }
    // startDrag: the clip follows the pointer, its centre on it or kept where it was taken,
    // within bounds of its parent's space (twips) when given. One clip drags at a time.
    void StartDrag(ClipInstance& clip, bool lockCenter, const std::optional<TwipsRect>& bounds);
    void StopDrag() { m_drag = {}; }

    // Clips with pointer handlers (onPress, onRelease, onRollOver, ...) answer the pointer
    // as buttons do; the player finds the one under it (null: none) at each move, press
    // and release.
    bool AnswersPointer(ClipInstance& clip);
    void PointerMoved(ClipInstance* under);
    // The clip the pointer counts as over changes to now (null: none) without the pointer
    // moving, as the keyboard focus moves: the one before rolls out, now rolls over.
    void HoverClip(avm1::Object* now);
    // Whether a point of the stage (twips) lies in the fills of what a clip shows, as the
    // player finds it (false while none is given).
    using CoverageTest = std::function<bool(ClipInstance&, double x, double y)>;
    void SetCoverageTest(CoverageTest test) { m_coverage = std::move(test); }
    bool Covers(ClipInstance& clip, double x, double y) { return m_coverage && m_coverage(clip, x, y); }
    // Where a move of the focus shows (see InputState::focusHover).
    void SetFocusHover(std::function<void(avm1::Object*)> hover) { m_input.focusHover = std::move(hover); }
    void PointerPressed(ClipInstance* under);
    void PointerReleased(ClipInstance* under);

    // A key goes down or up (its code as Key.getCode answers, its character as getAscii):
    // the object with the focus hears onKeyDown or onKeyUp, then the clips' keyDown or keyUp
    // events, then Key's listeners.
    void KeyChanged(int code, int ascii, bool down);
    avm1::InputState& Input() { return m_input; }
    // An object removed or hidden loses the focus it or what it holds had.
    void DropFocusWithin(avm1::DisplayHost& host);
    // Tab: the focus moves to the next object of the tab order (the previous with Shift).
    void MoveFocusByTab(bool backwards);
    // A press gives the focus to the selectable text field under the pointer, or takes it.
    void FocusTextAtPointer();
    // The input field with the focus (null: none).
    TextFieldInstance* FocusedInputField();
    // Typing changed a field's text: the field and its listeners hear onChanged.
    void TextEdited(TextFieldInstance& field);

    const std::deque<std::string>& TraceLines() const { return m_trace; }
    // Seconds spent running scripts since the movie was loaded.
    double ScriptSeconds() const { return m_scriptSeconds; }
    void ClearTrace() { m_trace.clear(); }

    // MachineHost.
    void Trace(const std::string& line) override;
    double Timer() override { return m_timeMs; }
    avm1::DisplayHost* Level(int n) override;
    void GetUrl(const std::string& url, const std::string& target, const std::string& method,
                const Variables& variables) override;
    bool Load(const avm1::LoadRequest& request) override;
    void MarkRoots(const std::function<void(avm1::Object*)>& mark) override;

private:
    // A new clip's construction: its initialize handlers (after the class's prototype and
    // the init object), then its construct handlers, onConstruct and the class's constructor.
    enum class ConstructStage { All, Initialize, Construct };
    struct Queued {
        avm1::Object* clip = nullptr;                         // the clip's object (null once it is gone)
        std::shared_ptr<const std::vector<uint8_t>> block;   // an action block, or
        std::string handler;                                 // a method to call, or
        std::optional<ConstructStage> construct = {};        // or a stage of the clip's construction
        bool onRemoved = false;   // a load or unload handler: it runs on a removed clip too
    };
    struct Interval {
        int id = 0;
        avm1::Value function;   // a function, or an object with a method
        std::string method;
        std::vector<avm1::Value> args;
        double periodMs = 0;
        double dueMs = 0;
        bool once = false;
    };
    struct Drag {
        avm1::Object* clip = nullptr;   // the dragged clip's object (null: none)
        double offsetX = 0, offsetY = 0;
        std::optional<TwipsRect> bounds;
    };
    void InstallTimers(avm1::Machine& m);
    // Constructs a new clip (see QueueConstruct); the class is looked up now, as init
    // actions may have registered it since the clip was placed.
    void Construct(ClipInstance& clip, avm1::Object* init = nullptr, ConstructStage stage = ConstructStage::All);
    // Whether scripts gave every clip an onConstruct method.
    bool HasConstructMethod();
    void RunStep(Queued& step);
    // Fields bound to variables show their values.
    void RefreshTextFields();
    static void MarkDisplayTree(ClipInstance& clip, const std::function<void(avm1::Object*)>& mark);
    void InstallMovieClip();
    void FollowPointer();

    const MovieDefinition& m_movie;
    avm1::InputState m_input;   // before the machine, whose natives hold it
    ScriptOutside m_refusingOutside;
    ScriptOutside* m_outside = &m_refusingOutside;
    avm1::FileDialogs m_dialogs;
    avm1::NetServices m_net;
    avm1::XmlSockets m_sockets;
    std::unique_ptr<avm1::Machine> m_machine;
    ClipInstance* m_root = nullptr;
    std::deque<Queued> m_queue;
    std::deque<Queued> m_early;        // init actions and initialize handlers, run first
    std::deque<Queued> m_constructs;   // then these, before m_queue
    std::unique_ptr<ContentLoader> m_loader;   // before the clips that may show what it loaded
    std::vector<std::unique_ptr<ClipInstance>> m_unloaded;   // until their unload handlers ran
    bool m_unloadingInLists = false;   // removed clips wait in display lists for theirs
    SoundMixer* m_mixer = nullptr;
    uint32_t m_soundKeys = 0;   // mixer keys given to Sound objects
    std::map<std::string, std::shared_ptr<const PcmSound>> m_heardSounds;
    size_t m_heardBytes = 0;
    std::set<std::pair<const MovieDefinition*, uint32_t>> m_initDone;   // sprites by movie
    std::deque<std::string> m_trace;
    std::vector<Interval> m_intervals;
    int m_nextInterval = 1;
    double m_timeMs = 0;
    double m_scriptSeconds = 0;
    bool m_running = false;
    double m_pointerX = 0, m_pointerY = 0;
    Drag m_drag;
    avm1::Object* m_hovered = nullptr;   // the clip the pointer is over, as a button
    avm1::Object* m_pressed = nullptr;   // the clip pressed, until the release
    bool m_pointerDown = false;
    CoverageTest m_coverage;
};

// Copies the properties of attachMovie's or duplicateMovieClip's init object onto a new clip.
void CopyInitObject(avm1::Machine& machine, avm1::Object* to, avm1::Object* from);

// The MovieClip class: its methods on the prototype, the clip the call is made on found
// through the object's display host.
void InstallMovieClipClass(avm1::Machine& machine);
// MovieClip.blendMode (after the MovieClip class).
void InstallBlendModeProperty(avm1::Machine& machine);
// flash.geom.Transform and MovieClip.transform (after the geometry classes).
void InstallTransformClass(avm1::Machine& machine);
// The TextField and TextFormat classes, and MovieClip.createTextField (after the MovieClip
// class and AsBroadcaster).
void InstallTextFieldClass(avm1::Machine& machine);
void InstallTextSnapshotClass(avm1::Machine& machine);
// The Color and Sound classes.
void InstallColorAndSoundClasses(avm1::Machine& machine);

}  // namespace rwplayer
