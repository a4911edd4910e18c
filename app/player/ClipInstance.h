// A playing timeline: the root or a sprite placed on the stage. It keeps its display list
// frame by frame, plays on at every tick and hands its frame scripts to the script runner,
// which runs them after the display list of the frame is built. Seeking back replays from
// the first frame so the display list is exact; clips that stand at the same depth before
// and after keep their own state. Scripts see it as a MovieClip through DisplayHost.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "ButtonInstance.h"
#include "MovieDefinition.h"
#include "TextFieldInstance.h"
#include "VideoInstance.h"
#include "ShapeGeometry.h"
#include "avm1/DisplayHost.h"

namespace rwplayer {

class ClipInstance;
class ScriptRunner;

// Where the sounds of the frames a clip shows go.
class SoundSink {
public:
    virtual ~SoundSink() = default;
    virtual void StartSound(const SoundCommand& sound) = 0;
    // The block of the timeline's stream sound that frame (0-based) shows.
    virtual void StreamBlock(const Timeline& timeline, int frame, const std::vector<uint8_t>& block) = 0;
};

// What every clip of one player shares: where sounds go, the script runner, and limits so
// that a hostile movie cannot make the work of one call grow without bound: the clips alive
// at once, and the work one call may do (each clip made or frame entered counts one).
struct WorkBudget {
    SoundSink* sounds = nullptr;
    ScriptRunner* scripts = nullptr;
    static constexpr int kMaxClips = 10000;
    static constexpr int kWorkPerCall = 200000;
    int clipsLeft = kMaxClips;
    int workLeft = kWorkPerCall;
    int instanceNames = 0;   // objects placed without a name so far: they are "instance1", ...
    uint64_t clipsMade = 0;  // clips made so far: each takes the next as its serial
    void StartCall() { workLeft = kWorkPerCall; }
    bool Spend()
    {
        if (workLeft <= 0)
            return false;
        --workLeft;
        return true;
    }
};

// The sprites of a placed button's records: each plays its own timeline while its record's
// state is the one shown, and starts again from its first frame when that state is entered.
struct ButtonSprites {
    struct Record {
        uint8_t states = 0;                      // the record's state bits
        uint16_t characterId = 0;
        std::unique_ptr<ClipInstance> clip;      // null: not a sprite
        SWFMatrix matrix;                        // within the button
    };
    uint8_t state = 0;                           // the state bit shown
    std::vector<Record> records;                 // as ReadButton lists the button's records
};

struct DisplayObject {
    uint16_t characterId = 0;
    SWFMatrix matrix;
    SWFColorTransform colorTransform;
    uint16_t ratio = 0;
    std::string name;
    uint16_t clipDepth = 0;
    uint8_t blendMode = 0;
    bool visible = true;
    // A script moved, scaled, turned it or changed its depth: the timeline moves it no more.
    bool scripted = false;
    std::shared_ptr<const std::vector<DisplayFilter>> filters;
    std::unique_ptr<ClipInstance> clip;          // sprites only
    std::shared_ptr<const ClipActions> clipActions;   // onClipEvent handlers of the placement
    std::unique_ptr<ButtonSprites> buttonSprites;   // buttons with sprites in their records only
    std::unique_ptr<TextFieldInstance> textField;   // edit texts and fields scripts made only
    std::unique_ptr<ButtonInstance> button;         // buttons only
    std::unique_ptr<VideoInstance> video;           // videos only
};

// Scale, rotation and skew of a placement matrix, as scripts read and write them.
struct MatrixParts {
    double xScale, yScale, rotation, skew;
};
MatrixParts PartsOf(const SWFMatrix& m);
void Compose(SWFMatrix& m, const MatrixParts& p);
// What scripts read of a placement alike on clips and text fields: _x, _y, _xscale,
// _yscale, _rotation, _alpha and _visible; false for the other properties.
bool ReadPlacementProperty(const DisplayObject* placement, avm1::DisplayProperty property, avm1::Value& out);

// The depth scripts give (attachMovie, swapDepths) and the display list's depth differ by
// this: timeline depths (1..65535 in the tags) stand as they are, script depths -16384 up to
// kMaxScriptDepth above them.
constexpr int kScriptDepthOffset = 16384;
constexpr int kMaxScriptDepth = 1048575;

// A display list by depth (the timeline's, or a script's plus kScriptDepthOffset).
using DepthMap = std::map<int, DisplayObject>;

// Whether a depth a script names lies in the range scripts may place at.
inline bool IsScriptDepth(double scriptDepth)
{
    return scriptDepth >= -kScriptDepthOffset && scriptDepth <= kMaxScriptDepth;
}

class ClipInstance : public avm1::DisplayHost {
public:
    ClipInstance(const MovieDefinition& movie, std::shared_ptr<const Timeline> timeline, int nesting,
                 WorkBudget& budget, ClipInstance* parent = nullptr, int depth = 0);
    ~ClipInstance() override;
    ClipInstance(const ClipInstance&) = delete;
    ClipInstance& operator=(const ClipInstance&) = delete;

    // Enters the first frame (its display list, its scripts queued).
    void Start();
    // Shows another movie instead of its own timeline (loadMovie): what it showed leaves
    // (unload events), its script variables go, and it waits for Start. The movie must
    // outlive the clip.
    void LoadMovie(const MovieDefinition& movie, std::shared_ptr<const Timeline> timeline);
    WorkBudget& Budget() { return m_budget; }

    int FrameCount() const { return m_timeline->FrameCount(); }
    int CurrentFrame() const { return m_current < 0 ? 0 : m_current; }   // 0-based
    bool IsPlaying() const { return m_playing; }
    // The furthest frame (0-based) entered with its scripts, though they may have left it
    // at once; -1 before the first.
    int FurthestFrame() const { return m_furthest; }
    void SetPlaying(bool playing) { m_playing = playing; }

    // Shows frame (clamped to the timeline); the clip keeps its playing flag.
    void GotoFrame(int frame, bool runScripts = true);
    bool GotoLabel(const std::string& label);
    // One frame of time: its children tick (the newest first), then it hears enterFrame and
    // moves on when playing (looping at its end).
    void Tick();

    const DepthMap& DisplayList() const { return m_displayList; }
    // The child clip placed under that instance name, or null.
    ClipInstance* FindChild(const std::string& name);
    // The child clip at that depth, or null.
    ClipInstance* ChildAt(int depth);
    ClipInstance* Parent() const { return m_parent; }
    int Depth() const { return m_depth; }
    const MovieDefinition& Movie() const { return *m_movie; }
    // The object at this clip's depth in its parent (null for the root).
    DisplayObject* Placement();
    const DisplayObject* Placement() const;
    // The matrix from the clip's space to the stage's (twips).
    SWFMatrix StageMatrix() const;
    // The clip has left its parent's list for good (it waits for its unload handlers, and
    // keeps the path it had).
    void Detach();
    // Once detached: whether it was the child of that name of parent.
    bool WasChildNamed(const ClipInstance* parent, const std::string& name, bool caseSensitive) const;
    // A sprite a button's state shows: the button is its parent for scripts, and it stands
    // where the button's record puts it, under a name of its own.
    void ShowInButton(ButtonInstance& button, const SWFMatrix& matrix, const std::string& name);
    ButtonInstance* HostButton() const { return m_button; }
    // The clip and every clip below it, parents first (the sprites of buttons' shown states
    // too).
    void ForEachClip(const std::function<void(ClipInstance&)>& visit);
    // Clips made later have greater serials.
    uint64_t Serial() const { return m_serial; }
    // The onClipEvent handlers of its placement (null for none).
    const ClipActions* Events();
    // The script object, when scripts have made one.
    avm1::Object* ExistingScriptObject() const { return m_object; }
    // Shows the state (a button record state bit) of the button at that depth: the sprites
    // the state newly shows start again.
    void SetButtonState(int depth, uint8_t state);

    // What the clip's scripts draw (made on first use), drawn below its children; the shape
    // to draw, or null when they drew nothing.
    ShapeBuilder& Drawing();
    const DrawableShape* DrawnShape() const;
    const SWFRect* DrawnBounds() const { return m_drawing && !m_drawing->Empty() ? &m_drawing->Bounds() : nullptr; }
    // setMask: the clip shows only where mask covers (null: everywhere). A clip masks one
    // clip at a time and is not drawn itself while it does.
    void SetMask(ClipInstance* mask);
    const ClipInstance* Mask() const { return m_mask; }
    bool IsMask() const { return m_masked != nullptr; }

    // Placing clips from scripts (attachMovie, createEmptyMovieClip, duplicateMovieClip: the
    // placement copyOf copied); null when the depth or the budget does not allow it.
    ClipInstance* PlaceScriptClip(uint16_t characterId, std::shared_ptr<const Timeline> timeline,
                                  const std::string& name, int scriptDepth, const DisplayObject* copyOf = nullptr);
    // A script places a character that is no sprite (a button attachMovie names), or copies
    // the button, text field or video at a depth (duplicateMovieClip); null when the depth,
    // the character or the budget does not allow it.
    DisplayObject* PlaceScriptObject(uint16_t characterId, const std::string& name, int scriptDepth);
    DisplayObject* DuplicatePlaced(int depth, const std::string& name, int scriptDepth);
    void RemoveChild(int depth);
    // Removed clips whose unload handlers have run leave the lists of this clip and below.
    void DropUnloaded();
    // Whether it or a clip holding it was removed and waits for unload handlers.
    bool IsUnloading() const;
    // Queues the unload handlers of the clip and of the clips it holds, dropping those of
    // them that have none; whether any was queued.
    bool QueueUnloadHandlers(ScriptRunner& scripts);
    // The object at a display-list depth, or null.
    DisplayObject* ObjectAt(int depth);
    // A text field createTextField makes; null when the depth or the budget does not allow it.
    // A field of the edit text character given instead when there is one (a copy).
    TextFieldInstance* PlaceTextField(const std::string& name, int scriptDepth, const SWFRect& bounds,
                                      uint16_t characterId = 0);
    bool SwapChildren(int depth, int otherDepth);
    int NextHighestScriptDepth() const;

    // DisplayHost.
    avm1::Object* ScriptObject(avm1::Machine& machine) override;
    int MovieVersion() override { return m_movie ? m_movie->version : 0; }
    // The movie a sprite of this clip's movie places its characters from (its own, or the
    // one it was imported from).
    const MovieDefinition& HomeOf(uint16_t characterId) const;
    avm1::DisplayHost* ParentHost() override;
    avm1::DisplayHost* RootHost() override;
    avm1::DisplayHost* ChildNamed(const std::string& name, bool caseSensitive) override;
    std::vector<std::string> ChildNames() override;
    // A clip takes the focus from scripts when it acts as a button or focusEnabled is set.
    bool TakesFocus(avm1::Machine& machine) override;
    avm1::Value GetDisplayProperty(avm1::Machine& machine, avm1::DisplayProperty property) override;
    void SetDisplayProperty(avm1::Machine& machine, avm1::DisplayProperty property, const avm1::Value& value) override;
    void Play(bool playing) override { m_playing = playing; }
    bool GotoFrame(int frame, bool play, bool changePlaying) override;
    bool GotoLabel(const std::string& label, bool play, bool changePlaying) override;
    int CurrentFrameIndex() override { return CurrentFrame(); }
    int LoadedFrames() override { return FrameCount(); }
    int FindLabel(const std::string& label) override;
    std::vector<std::shared_ptr<const std::vector<uint8_t>>> FrameActions(int frame) override;
    void Duplicate(avm1::Machine& machine, const std::string& name, int depth) override;
    void Remove() override;
    std::string TargetPath() override;
    std::string SlashPath() override;
    std::string Name();

private:
    void Reset();
    // The clips it shows (its children, its buttons' sprites of the states shown), the
    // latest made first.
    std::vector<ClipInstance*> ChildrenNewestFirst();
    void EnterFrame(int frame, bool runScripts);
    void Apply(const PlaceCommand& place);
    void Apply(const RemoveCommand& remove);
    // An object leaves the list: its clip's unload handlers are queued, and while they wait
    // it stays in the list at a depth of its own (see Unload in the source).
    void Unload(DisplayObject& object);

    void UnloadAll(DepthMap& list);
    // The placement's properties without its objects: what a removed clip keeps of it.
    static std::unique_ptr<DisplayObject> PlacementCopy(const DisplayObject& object);
    void StartButtonSprites();
    void MarkPassingPlacements(int target);
    void PlaySounds(int frame);
    std::unique_ptr<ClipInstance> MakeClipFor(uint16_t characterId, int depth);
    bool KeepsThroughJump(const PlaceCommand& place) const;
    // The script objects of a character that is no sprite: a text field, a button (with the
    // sprites of its states) or a video.
    void MakePlacedHosts(DisplayObject& object, uint16_t characterId, int depth);
    // What stood at a depth scripts place at leaves; the object there, named, shows the character.
    DisplayObject& EmptyScriptSlot(int depth, uint16_t characterId, const std::string& name);
    bool TakesInstanceName(uint16_t characterId) const;
    avm1::DisplayHost* ButtonHost(ButtonInstance& button) const;
    std::unique_ptr<ButtonSprites> MakeButtonSprites(uint16_t characterId, int depth, ButtonInstance* button);
    // The sprite of a button record, its first frame entered.
    std::unique_ptr<ClipInstance> MakeStateClip(const ButtonSprites::Record& record, int depth, ButtonInstance* button);
    std::string NextInstanceName() { return "instance" + std::to_string(++m_budget.instanceNames); }

    const MovieDefinition* m_movie;
    std::shared_ptr<const Timeline> m_timeline;
    int m_nesting;
    WorkBudget& m_budget;
    ClipInstance* m_parent;
    int m_depth;
    uint64_t m_serial;
    ButtonInstance* m_button = nullptr;                  // the button whose state shows it
    std::unique_ptr<DisplayObject> m_statePlacement;    // its record in that button
    int m_current = -1;
    int m_furthest = -1;
    bool m_playing = true;
    avm1::Object* m_object = nullptr;
    std::unique_ptr<ShapeBuilder> m_drawing;
    ClipInstance* m_mask = nullptr;     // the clip this one shows through
    ClipInstance* m_masked = nullptr;   // the clip this one masks
    DepthMap m_displayList;
    DepthMap m_previousList;   // during a jump back
    std::set<std::pair<int, size_t>> m_passing;   // during a jump back: commands left out (frame, index)
    std::string m_levelName;   // a level's root has no placement to name it
    std::optional<bool> m_focusRect;   // _focusrect as scripts set it
    std::shared_ptr<const ClipActions> m_leftEvents;   // its placement's handlers, once removed
    std::unique_ptr<DisplayObject> m_leftPlacement;    // its placement, once removed
    std::string m_leftPath, m_leftSlashPath;          // its paths, once detached
    std::string m_leftName;
    const ClipInstance* m_leftParent = nullptr;       // compared only: it may be gone
    int m_leftLevel = 0;                              // the level it stood in
};

}  // namespace rwplayer
