// AsBroadcaster, Key, Mouse, Stage and Selection.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>

#include "Value.h"

namespace rwplayer::avm1 {

class DisplayHost;
class Machine;
class Object;

// The keyboard and the focus as scripts see them: the keys held down, the last key pressed
// or released (its code and character) and the object with the keyboard focus.
struct InputState {
    static constexpr size_t kMaxKeysDown = 256;
    std::set<int> keysDown;
    int lastCode = 0;
    int lastAscii = 0;
    Object* focus = nullptr;   // a button, clip or text field's object, or null
    // Keys reach the focused object while its focus shows: from the time it got the focus
    // until the pointer moves.
    bool focusShown = false;
    // The focus about to move to an object (null: none) by a script or by Tab: what the
    // pointer was over rolls out, and a button or clip given the focus rolls over.
    std::function<void(Object* to)> focusHover;

    void Key(int code, int ascii, bool down)
    {
        lastCode = code;
        lastAscii = ascii;
        if (!down)
            keysDown.erase(code);
        else if (keysDown.size() < kMaxKeysDown)
            keysDown.insert(code);
    }
};

// Sets up the broadcaster and the input and stage objects on a machine; the stage's size
// in pixels is what Stage.width and Stage.height answer. Key and Selection read and give
// the input state, which outlives the machine.
void InstallKeyMouseStage(Machine& machine, double stageWidth, double stageHeight, InputState& input);

// Gives the focus to an object (null: none); the one that loses it hears onKillFocus, the
// one that gets it onSetFocus, and Selection's listeners onSetFocus. False when it already
// had it.
bool MoveFocus(Machine& machine, InputState& input, Object* to);
// A text field given the focus by a script or by Tab has all its text selected.
void SelectAllText(Machine& machine, DisplayHost& host);
// tabIndex on buttons and text fields (a clip's is a plain property): kept by the display
// object as a 32-bit integer, a text field's unsigned, a button's the lowest one when the
// value does not fit; undefined and null clear it.
void InstallTabIndex(Machine& machine);
// The focus leaves an object that is removed or hidden, or that holds the focus inside it:
// it moves to none, as MoveFocus tells. False when the focus was elsewhere.
bool DropFocusWithin(Machine& machine, InputState& input, DisplayHost& host);

// _focusrect as a script sets it. A level's root keeps one setting for the movie: null and
// undefined leave it as it was, an object turns it off, anything else counts as a number
// (text by the rules of version 7 whatever the movie's) and turns it on unless it is 0
// (NaN too). Any other object keeps its own: null and undefined clear it (it reads null
// then), anything else counts as a Boolean.
std::optional<bool> FocusRectSetting(Machine& machine, const Value& value, bool root, std::optional<bool> was);
Value FocusRectValue(std::optional<bool> setting, bool root);

}  // namespace rwplayer::avm1
