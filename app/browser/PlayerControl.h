// The player as the player view drives it: the operations of the player library with
// 0-based frames. The view talks to this interface so that its bookkeeping can be
// checked without a window and without a movie.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TextFieldEditing.h"

typedef struct _cairo cairo_t;

namespace rwplayer {
class CPlayer;
}

namespace rwbrowser {

class IPlayerControl {
public:
    virtual ~IPlayerControl() = default;

    virtual void PutMovie(const std::string& path) = 0;
    virtual std::string GetMovie() const = 0;
    virtual int TotalFrames() const = 0;
    virtual double TGetPropertyNum(const std::string& target, int property) const = 0;
    virtual double TGetPropertyAsNumber(const std::string& target, int property) const = 0;
    virtual void GotoFrame(int frame) = 0;
    virtual void TGotoFrame(const std::string& target, int frame) = 0;
    virtual void Play() = 0;
    virtual void TPlay(const std::string& target) = 0;
    virtual void StopPlay() = 0;
    virtual void TStopPlay(const std::string& target) = 0;
    virtual void Stop() = 0;
    virtual int CurrentFrame() const = 0;
    virtual bool IsPlaying() const = 0;
    virtual void Zoom(int percent) = 0;
    virtual void SetZoomRect(int left, int top, int right, int bottom) = 0;
    virtual int GetScaleMode() const = 0;
    virtual void SetScaleMode(int mode) = 0;
    virtual void SetBackgroundColor(unsigned rgb) = 0;
    virtual void SetAllowScriptAccess(const std::string& value) = 0;
    // True with the answer, or false with an error text in result.
    virtual bool CallFunction(const std::string& request, std::string& result) = 0;
    // The pointer over the stage as last drawn, in pixels from its top left corner, and
    // its button pressed and released there.
    virtual void MouseMove(double x, double y) = 0;
    virtual void MouseDown() = 0;
    virtual void MouseUp() = 0;
    // Keys (codes as Key.getCode answers), typed text (UTF-8) and editing keys for the input
    // field with the focus.
    virtual void KeyDown(int code, int ascii) = 0;
    virtual void KeyUp(int code, int ascii) = 0;
    virtual void TypeText(const std::string& text) = 0;
    virtual void EditText(rwplayer::TextEdit command, std::string& clipboard) = 0;
};

// The player library behind the interface. It may hold no player (before the first
// creation, or when one could not be made): then calls do nothing and reads give 0.
class CReelplayerControl : public IPlayerControl {
public:
    CReelplayerControl();
    ~CReelplayerControl() override;

    // Drops the player (movie, sounds, zoom, colour) and makes a fresh one.
    void Recreate();
    bool Exists() const { return m_player != nullptr; }
    // Lets time pass for the player's timelines, and draws its stage.
    void AdvanceTime(double seconds);
    double FrameInterval() const;
    void Render(cairo_t* cr, int width, int height) const;
    // The sound the built-in sound player holds ("" for none).
    std::string SoundName() const;
    // What the movie's scripts traced, one line per entry.
    std::vector<std::string> TraceLog() const;

    void PutMovie(const std::string& path) override;
    std::string GetMovie() const override;
    int TotalFrames() const override;
    double TGetPropertyNum(const std::string& target, int property) const override;
    double TGetPropertyAsNumber(const std::string& target, int property) const override;
    void GotoFrame(int frame) override;
    void TGotoFrame(const std::string& target, int frame) override;
    void Play() override;
    void TPlay(const std::string& target) override;
    void StopPlay() override;
    void TStopPlay(const std::string& target) override;
    void Stop() override;
    int CurrentFrame() const override;
    bool IsPlaying() const override;
    void Zoom(int percent) override;
    void SetZoomRect(int left, int top, int right, int bottom) override;
    int GetScaleMode() const override;
    void SetScaleMode(int mode) override;
    void SetBackgroundColor(unsigned rgb) override;
    void SetAllowScriptAccess(const std::string& value) override;
    bool CallFunction(const std::string& request, std::string& result) override;
    void MouseMove(double x, double y) override;
    void MouseDown() override;
    void MouseUp() override;
    void KeyDown(int code, int ascii) override;
    void KeyUp(int code, int ascii) override;
    void TypeText(const std::string& text) override;
    void EditText(rwplayer::TextEdit command, std::string& clipboard) override;

private:
    std::unique_ptr<rwplayer::CPlayer> m_player;
};

}  // namespace rwbrowser
