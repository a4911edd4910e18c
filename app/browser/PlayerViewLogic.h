// The player view's bookkeeping without a window: what a load, a one-frame show, a seek,
// Play, Stop and the frame timer do to the player and to the playback bar. Frames are
// 1-based here and on the bar, 0-based at the player.
#pragma once

#include <optional>
#include <string>

#include "TextFieldEditing.h"

namespace rwbrowser {

class IPlayerControl;

// The playback bar as the view drives it.
class IPlaybackBar {
public:
    virtual ~IPlaybackBar() = default;
    // After every load: slider range, position 1, buttons and slider enabled for n > 1.
    virtual void SetFrameCount(int frames) = 0;
    // Shows Stop (while playing) or Play in the buttons' place.
    virtual void ShowPlaying(bool playing) = 0;
    virtual void SetSliderPosition(int frame) = 0;
    virtual void EnableButtons(bool enable) = 0;
};

// Starts or stops the view's 40 ms frame timer.
class IFrameTimer {
public:
    virtual ~IFrameTimer() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

// The name put into the player to clear its stage before each load, so that loading the
// same file again starts it afresh.
inline constexpr const char* kClearStageMovie = "?!@#?.swf";
inline constexpr int kFrameTimerMs = 40;

// The wait before the stage clock's next tick, in milliseconds, after a tick whose drawing
// took renderSeconds: the movie's frame interval (kept between 10 and 100 ms, so that a
// zoom or a load shows soon), and never less than the drawing took, so that the window's
// other work (a worker's messages, input) gets at least half of the time.
int NextStageTickMs(double frameInterval, double renderSeconds);

// A zoom rectangle in twips.
struct ZoomRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ZoomRect&) const = default;
};

// The visible rectangle that shows the middle factor part of a w x h twips stage.
ZoomRect ZoomRectForFactor(int width, int height, double factor);

// The request that hands a sound file to the built-in sound player; path and name are
// inserted as they are.
std::string SetSoundRequest(const std::string& soundPath, const std::string& soundName);

// Key codes the window toolkit gives for keys that type no character (its own numbers;
// character keys come as their character's code, letters as capitals).
enum ToolkitKey : int {
    kToolkitBack = 8,
    kToolkitTab = 9,
    kToolkitReturn = 13,
    kToolkitEscape = 27,
    kToolkitDelete = 127,
    kToolkitShift = 306,
    kToolkitAlt = 307,
    kToolkitControl = 308,
    kToolkitCapital = 311,
    kToolkitEnd = 312,
    kToolkitHome = 313,
    kToolkitLeft = 314,
    kToolkitUp = 315,
    kToolkitRight = 316,
    kToolkitDown = 317,
    kToolkitInsert = 322,
    kToolkitF1 = 340,          // to F12 after it
    kToolkitPageUp = 366,
    kToolkitPageDown = 367,
    kToolkitNumpadEnter = 370,
    kToolkitNumpadDelete = 385,
};

// A key as the player takes it: its code as Key.getCode answers (0: a key the player does
// not know), the character it types as Key.getAscii answers, and what it does in an input
// field.
struct PlayerKey {
    int code = 0;
    int ascii = 0;
    std::optional<rwplayer::TextEdit> edit;
    bool operator==(const PlayerKey&) const = default;
};

// The player's key for a toolkit key code with Shift or Control held (Control with A, C, X
// and V selects all, copies, cuts and pastes in an input field).
PlayerKey PlayerKeyFor(int toolkitCode, bool shift, bool control);

class CPlayerViewLogic {
public:
    CPlayerViewLogic(IPlayerControl& player, IPlaybackBar& bar, IFrameTimer& timer);

    // Plays a movie file; width and height in twips (0 when unknown); target empty or the
    // path of the clip that frame operations address.
    void LoadMovie(const std::string& path, int width, int height, const std::string& target);
    // Loads a movie file and shows one 1-based frame of it (of target when given).
    void ShowMovieFrame(const std::string& path, int frame, const std::string& target, int width, int height);
    // Stops the movie when another view takes the main area.
    void StopMovie();
    bool HasMovie() const;

    // The playback bar's commands and reports.
    void OnPlay();
    void OnStop();
    void OnSeek(int frame);
    void OnFrameTimer();
    bool CanPlayOrStop() const { return m_frameCount > 1; }

    // The pointer over the stage area, in pixels from its top left corner (the player maps
    // them through its zoom and scale mode as it draws); its left button; leaving the area.
    void OnPointerMove(double x, double y);
    void OnPointerDown(double x, double y);
    void OnPointerUp(double x, double y);
    void OnPointerLeft();
    // The view lost the pointer while its button was held: released far off every button,
    // so that nothing runs and the next press counts.
    void OnPointerLost();

    // Keys going down and up on the stage, and the text they type (UTF-8). An editing key
    // also edits the input field with the focus: Copy and Cut fill clipboard, Paste types it.
    void OnKeyDown(const PlayerKey& key, std::string& clipboard);
    void OnKeyUp(const PlayerKey& key);
    void OnTextTyped(const std::string& text);

    void SetZoomPercent(int percent);
    // Shows the whole stage in an area of that many pixels: a stage that fits once or more
    // is drawn at the largest whole scale that fits (1:1 for a small character, so its
    // pixels stay sharp), centred; a larger one is shrunk to fit.
    void ShowWhole(int areaWidth, int areaHeight);
    void ZoomByFactor(double factor);
    void FitToPlayerArea();
    // Hands a sound file to the sound-player movie; false with the error text when the
    // player refused the request.
    bool SetSound(const std::string& soundPath, const std::string& soundName, std::string& error);

    int FrameCount() const { return m_frameCount; }
    const std::string& Target() const { return m_target; }
    int MovieWidth() const { return m_width; }
    int MovieHeight() const { return m_height; }

private:
    void PutMovie(const std::string& path);
    void Seek(int frame, const std::string& target);
    void StartTimer();
    void StopTimer();

    IPlayerControl& m_player;
    IPlaybackBar& m_bar;
    IFrameTimer& m_timer;
    std::string m_target;
    int m_frameCount = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_timerRunning = false;
};

}  // namespace rwbrowser
