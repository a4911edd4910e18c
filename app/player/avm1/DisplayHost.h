// What a display object (a clip, a button or a text field) offers the ActionScript 1/2
// machine. The player's clips implement it; the machine knows nothing else of them.
#pragma once

#include <memory>
#include <string>
#include <vector>
#include <cstdint>

#include "Value.h"

namespace rwplayer::avm1 {

class Machine;
class Object;

// The properties GetProperty and SetProperty address by number, in that order.
#define AVM1_DISPLAY_PROPERTIES(ENTRY)                                                              \
    ENTRY(X, "_x") ENTRY(Y, "_y") ENTRY(XScale, "_xscale") ENTRY(YScale, "_yscale")                              \
    ENTRY(CurrentFrame, "_currentframe") ENTRY(TotalFrames, "_totalframes") ENTRY(Alpha, "_alpha")          \
    ENTRY(Visible, "_visible") ENTRY(Width, "_width") ENTRY(Height, "_height") ENTRY(Rotation, "_rotation")      \
    ENTRY(Target, "_target") ENTRY(FramesLoaded, "_framesloaded") ENTRY(Name, "_name")                      \
    ENTRY(DropTarget, "_droptarget") ENTRY(Url, "_url") ENTRY(HighQuality, "_highquality")                  \
    ENTRY(FocusRect, "_focusrect") ENTRY(SoundBufTime, "_soundbuftime") ENTRY(Quality, "_quality")          \
    ENTRY(XMouse, "_xmouse") ENTRY(YMouse, "_ymouse")

enum class DisplayProperty : int {
#define AVM1_ENUM(Name, text) Name,
    AVM1_DISPLAY_PROPERTIES(AVM1_ENUM)
#undef AVM1_ENUM
    Count
};

// The property a name ("_x", "_X" too) stands for, or -1.
int DisplayPropertyIndex(const std::string& name);
// The number a display property is set to: undefined, null and text that is no number are
// NaN in every version, which leaves the property as it is.
double DisplayPropertyNumber(Machine& machine, const Value& value);

class DisplayHost {
public:
    virtual ~DisplayHost() = default;
    // The object scripts see for it (made on first use).
    virtual Object* ScriptObject(Machine& machine) = 0;
    // The version of the movie it shows or belongs to (0: none known).
    virtual int MovieVersion() { return 0; }
    virtual DisplayHost* ParentHost() = 0;
    // The root of the movie it belongs to.
    virtual DisplayHost* RootHost() = 0;
    // The child display object with that instance name, or null.
    virtual DisplayHost* ChildNamed(const std::string& name, bool caseSensitive) = 0;
    // The names of the child display objects, as for-in lists them.
    virtual std::vector<std::string> ChildNames() { return {}; }
    virtual Value GetDisplayProperty(Machine& machine, DisplayProperty property) = 0;
    virtual void SetDisplayProperty(Machine& machine, DisplayProperty property, const Value& value) = 0;
    // Timeline control for the actions that address the current target.
    virtual void Play(bool playing) = 0;
    // 0-based; true when the frame exists.
    virtual bool GotoFrame(int frame, bool play, bool changePlaying) = 0;
    virtual bool GotoLabel(const std::string& label, bool play, bool changePlaying) = 0;
    virtual int CurrentFrameIndex() = 0;
    virtual int LoadedFrames() = 0;
    // The 0-based frame of a label, or -1.
    virtual int FindLabel(const std::string& label) = 0;
    // The action blocks of a frame (for the Call action).
    virtual std::vector<std::shared_ptr<const std::vector<uint8_t>>> FrameActions(int frame) = 0;
    // duplicateMovieClip and removeMovieClip.
    virtual void Duplicate(Machine& machine, const std::string& name, int depth) = 0;
    virtual void Remove() = 0;
    // "_level0.a.b" style path.
    virtual std::string TargetPath() = 0;
    // "/a/b" style path.
    virtual std::string SlashPath() = 0;
    // Text fields: the selection Selection reads and sets (character indices, the caret at
    // its end; all -1 for the others), and a focus given by a script or Tab selects all.
    struct TextSelection {
        int begin = -1, end = -1, caret = -1;
    };
    virtual TextSelection Selection(Machine&) { return {}; }
    // Whether Selection.setFocus may give it the focus.
    virtual bool TakesFocus(Machine&) { return true; }

    // tabIndex as scripts set it (undefined: none).
    Value tabIndex;
    virtual void Select(Machine&, double /*begin*/, double /*end*/) {}
};

// gotoAndPlay/gotoAndStop: a whole number is a frame (1-based, wrapping as a 32-bit integer,
// past the last clamped, before the first ignored); anything else is taken as text, a frame
// number or a label. bias (a scene's first frame) is added either way.
void GotoFrameOrLabel(Machine& m, DisplayHost& target, const Value& frame, bool play, int bias);

}  // namespace rwplayer::avm1
