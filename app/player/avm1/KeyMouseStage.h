// AsBroadcaster, Key, Mouse, Stage and Selection.
#pragma once

#include <cstddef>
#include <set>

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

}  // namespace rwplayer::avm1
