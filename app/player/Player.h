// The player: loads a movie, keeps its display list frame by frame, plays it on at the
// movie's frame rate and draws it with cairo into any surface. Its operations are the ones
// the program's player view, playback bar and main frame drive (frames 0-based).
// No call throws into the caller; a movie that cannot be loaded shows an empty stage.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScriptOutside.h"
#include "TextFieldEditing.h"

typedef struct _cairo cairo_t;


namespace rwplayer {

struct ButtonHit;
namespace avm1 {
class Object;
}

// The clip properties the player answers by number.
enum ClipProperty : int {
    kPropertyCurrentFrame = 4,   // 1-based, as scripts see it
    kPropertyTotalFrames = 5,
    kPropertyWidth = 8,          // pixels
    kPropertyHeight = 9,
};

// The Key.getCode number of the key that types a character on a US keyboard (a letter's
// capital, a digit, Space, the codes of the punctuation keys); 0 for other characters.
REELPLAYER_API int KeyCodeOfCharacter(uint32_t c);

class REELPLAYER_API CPlayer {
public:
    CPlayer();
    ~CPlayer();
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // Unloads the movie and its sounds and loads the movie at path: frame 0's display list
    // is ready on return and the movie plays. A path that cannot be read gives an empty stage.
    void PutMovie(const std::string& path);
    // The last path put; "" at first.
    const std::string& GetMovie() const;
    // Whether a movie is loaded, and its stage size in pixels (0 without one).
    bool HasMovie() const;
    int StageWidth() const;
    int StageHeight() const;

    int TotalFrames() const;
    double TGetPropertyNum(const std::string& target, int property) const;
    double TGetPropertyAsNumber(const std::string& target, int property) const;

    // Shows the frame (clamped) of the root or of a clip and stops that timeline.
    void GotoFrame(int frame);
    void TGotoFrame(const std::string& target, int frame);
    void Play();
    void TPlay(const std::string& target);
    void StopPlay();
    void TStopPlay(const std::string& target);
    // Stops the root and silences every sound.
    void Stop();
    int CurrentFrame() const;
    bool IsPlaying() const;
    // The furthest frame of the root entered since the movie was put, counting a frame
    // whose script went elsewhere before it was drawn (a last frame that goes back).
    int FurthestFrame() const;

    void Zoom(int percent);
    void SetZoomRect(int left, int top, int right, int bottom);
    int GetScaleMode() const;
    void SetScaleMode(int mode);
    // Overrides the movie's background until the player is destroyed.
    void SetBackgroundColor(uint32_t rgb);
    void SetAllowScriptAccess(const std::string& value);
    // Runs an external call. True with the answer in result, or false with an error text.
    bool CallFunction(const std::string& request, std::string& result);
    long FlashVersion() const;

    // Seconds between two frames at the movie's rate.
    double FrameInterval() const;
    // Lets time pass: the playing timelines move on by the frames that time holds (at most
    // a few per call, so a stalled host catches up without a burst of work).
    void AdvanceTime(double seconds);
    // Draws the current frame into a width x height pixel area at the context's origin.
    void Render(cairo_t* cr, int width, int height) const;

    // The pointer over the area last drawn (pixels from its origin). Buttons under it show
    // their over state, their down state while its button is held; pressing and releasing
    // it over a button runs the button's actions for those moves; rolling over, off, pressing
    // and releasing play the button's sounds.
    void MouseMove(double x, double y);
    void MouseDown();
    void MouseUp();
    // A key goes down or up: code as ActionScript's Key.getCode numbers keys (Key.ENTER 13,
    // Key.LEFT 37, letters their capital's code), ascii the character it types (0: none).
    // The focused object, the clips, Key's listeners and buttons whose keyPress names the
    // key hear it.
    void KeyDown(int code, int ascii);
    void KeyUp(int code, int ascii);
    // Text typed on the keyboard (UTF-8): each character runs the keyPress of the first
    // button that names it, else goes into the input field with the focus in place of its
    // selection, as its restrict and maxChars settings let it; the field hears onChanged.
    // A key that types a character while an input field has the focus leaves its keyPress
    // to the character.
    void TypeText(const std::string& text);
    // An editing key for the input field with the focus; Copy and Cut fill clipboard, Paste
    // types what it holds.
    void EditText(TextEdit command, std::string& clipboard);

    // The lines the movie's scripts traced since it was put (or the log was cleared), oldest
    // first; a script stopped for running too long leaves a line saying so.
    std::vector<std::string> TraceLog() const;
    void ClearTraceLog();
    // Whether movies loaded from now on also log the warnings a debugging player writes
    // (undeclared variables, members of undefined, uncaught exceptions). Off at first.
    void SetScriptWarnings(bool on);
    // Where the scripts' requests outside the player go (getURL into a window, file
    // dialogs): for movies put from now on. Without one they are refused.
    void SetScriptOutside(std::shared_ptr<ScriptOutside> outside);
    // Seconds the movie's scripts took since it was put (for measuring).
    double ScriptSeconds() const;

    // The sound the built-in sound player holds ("" for none) and whether it plays.
    const std::string& SoundName() const;
    bool IsSoundPlaying() const;

private:
    struct State;
    // Draws the stage; answers the button under the pointer.
    static std::optional<ButtonHit> DrawStage(cairo_t* cr, State& s, int width, int height);
    std::optional<ButtonHit> ButtonAtPointer();
    void PlayButtonSound(uint16_t buttonId, int slot);
    void RunButtonEvent(uint8_t condition, int soundSlot);
    void RunButtonActions(const ButtonHit& hit, uint8_t condition);
    void QueueButtonActions(const ButtonHit& hit, uint8_t condition);
    bool RunButtonKeyPress(uint8_t keyCode);
    void PressFocusedButton();
    void HoverFocused(avm1::Object* to);
    void FollowPointerOver();
    void RunClipEvent(uint32_t event, const char* method);
    std::unique_ptr<State> m_state;
};

}  // namespace rwplayer
