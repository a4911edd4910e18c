// A playing timeline: the root or a sprite placed on the stage. It keeps its display list
// frame by frame, plays on at every tick and runs the timeline-control part of its frame
// scripts. Seeking back replays from the first frame so the display list is exact; clips
// that stand at the same depth before and after keep their own state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "FrameScript.h"
#include "MovieDefinition.h"

namespace rwplayer {

class ClipInstance;

// Where the sounds of the frames a clip shows go.
class SoundSink {
public:
    virtual ~SoundSink() = default;
    virtual void StartSound(const SoundCommand& sound) = 0;
    // The block of the timeline's stream sound that frame (0-based) shows.
    virtual void StreamBlock(const Timeline& timeline, int frame, const std::vector<uint8_t>& block) = 0;
};

// What every clip of one player shares: where sounds go, and limits so that a hostile movie
// cannot make the work of one call grow without bound: the clips alive at once, and the
// work one call may do (each clip made, frame entered or script action run counts one).
struct WorkBudget {
    SoundSink* sounds = nullptr;
    static constexpr int kMaxClips = 10000;
    static constexpr int kWorkPerCall = 200000;
    int clipsLeft = kMaxClips;
    int workLeft = kWorkPerCall;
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
    std::shared_ptr<const std::vector<DisplayFilter>> filters;
    std::unique_ptr<ClipInstance> clip;          // sprites only
    std::unique_ptr<ButtonSprites> buttonSprites;   // buttons with sprites in their records only
};

class ClipInstance {
public:
    ClipInstance(const MovieDefinition& movie, std::shared_ptr<const Timeline> timeline, int nesting,
                 WorkBudget& budget);
    ~ClipInstance();
    ClipInstance(const ClipInstance&) = delete;
    ClipInstance& operator=(const ClipInstance&) = delete;

    // Enters the first frame (its display list and its script).
    void Start();

    int FrameCount() const { return m_timeline->FrameCount(); }
    int CurrentFrame() const { return m_current < 0 ? 0 : m_current; }   // 0-based
    bool IsPlaying() const { return m_playing; }
    void SetPlaying(bool playing) { m_playing = playing; }

    // Shows frame (clamped to the timeline); the clip keeps its playing flag.
    void GotoFrame(int frame);
    bool GotoLabel(const std::string& label);
    // One frame of time: the clip moves on when playing (looping at its end), then its
    // children tick.
    void Tick();

    const std::map<uint16_t, DisplayObject>& DisplayList() const { return m_displayList; }
    // The child clip placed under that instance name, or null.
    ClipInstance* FindChild(const std::string& name);
    // The child clip at that depth, or null.
    ClipInstance* ChildAt(uint16_t depth);
    // Shows the state (a button record state bit) of the button at that depth: the sprites
    // the state newly shows start again.
    void SetButtonState(uint16_t depth, uint8_t state);
    // Runs the timeline commands of an action block (a button's) on this clip.
    void RunActions(const std::vector<uint8_t>& block);

private:
    void Reset();
    void EnterFrame(int frame, bool runScripts);
    void Apply(const PlaceCommand& place);
    void Apply(const RemoveCommand& remove);
    void RunScripts(int frame);
    void PlaySounds(int frame);
    void Execute(const TimelineCommand& command);
    std::unique_ptr<ClipInstance> MakeClipFor(uint16_t characterId);
    std::unique_ptr<ClipInstance> ReuseOrMakeClip(uint16_t depth, uint16_t characterId);
    std::unique_ptr<ButtonSprites> MakeButtonSprites(uint16_t characterId);

    const MovieDefinition& m_movie;
    std::shared_ptr<const Timeline> m_timeline;
    int m_nesting;
    WorkBudget& m_budget;
    int m_current = -1;
    bool m_playing = true;
    // Frame scripts never nest: a go-to inside a script leaves the target frame's scripts
    // to run after the current ones.
    bool m_runningScripts = false;
    std::optional<int> m_pendingScriptFrame;
    std::map<uint16_t, DisplayObject> m_displayList;
    std::map<uint16_t, DisplayObject> m_previousList;   // during a jump back
};

}  // namespace rwplayer
