// The main area's player view: the player's stage above the playback bar. The main frame
// loads movies, previews and single frames into it and drives its zoom; the bar's Play,
// Stop and seeks come back to it.
#pragma once

#include <wx/panel.h>
#include <wx/timer.h>

#include <chrono>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

#include "PlaybackBar.h"
#include "PlayerControl.h"
#include "PlayerViewLogic.h"

namespace rwbrowser {

// The window the player draws its stage into; it lets the player's time pass. The stage is
// drawn into a surface of the canvas's own on the clock's ticks, at the movie's frame rate
// (slower when drawing takes long, so that the window's other work always gets its turn);
// paints show that surface.
class CPlayerCanvas : public wxWindow {
public:
    CPlayerCanvas(wxWindow* parent, CReelplayerControl& player);
    ~CPlayerCanvas() override;
    // Starts the stage clock afresh (after a new player was made).
    void RestartClock();
    // The stage changed outside the clock (a load, a seek, a zoom, the pointer): it is drawn
    // again on the next tick.
    void StageChanged() { m_stale = true; }
    // How often the stage was drawn.
    long PaintCount() const { return m_renders; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnClock(wxTimerEvent& event);
    // Draws the stage into the kept surface, made anew at the canvas's size.
    void RenderStage();
    void ScheduleTick();

    CReelplayerControl& m_player;
    wxTimer m_clock;
    std::chrono::steady_clock::time_point m_lastTick;
    cairo_surface_t* m_stage = nullptr;
    wxSize m_stageSize;
    double m_lastRenderSeconds = 0.0;
    bool m_stale = true;
    long m_renders = 0;
};

class CReelwrightView : public wxPanel, private IFrameTimer {
public:
    explicit CReelwrightView(wxWindow* parent);
    ~CReelwrightView() override;

    // Makes a fresh player (no movie, no zoom, the movie's colours); the caller then sets
    // the background colour.
    void CreatePlayer();
    void LoadMovie(const std::string& path, int width, int height, const std::string& target = std::string());
    void ShowMovieFrame(const std::string& path, int frame, const std::string& target, int width, int height);
    void StopMovie();
    bool HasMovie() const { return m_logic.HasMovie(); }
    void SetZoomPercent(int percent) { m_logic.SetZoomPercent(percent); }
    void ZoomByFactor(double factor) { m_logic.ZoomByFactor(factor); }
    void FitToPlayerArea() { m_logic.FitToPlayerArea(); }
    // Plays a sound file through the sound-player movie; a refusal is shown in a box.
    void SetSound(const std::string& soundPath, const std::string& soundName);
    // Shows the movie whole again: no zoom, at the largest whole scale that fits the area,
    // or shrunk to fit.
    void ResetZoom();
    void SetBackgroundColor(unsigned rgb) { m_player.SetBackgroundColor(rgb); }
    void ApplyLook(const PlaybackBarLook& look) { m_bar->ApplyLook(look); }

    wxSize StageAreaSize() const;
    wxWindow* Canvas() const { return m_canvas; }
    // How often the stage was drawn since the view was made.
    long RepaintCount() const { return m_canvas->PaintCount(); }
    int FrameCount() const { return m_logic.FrameCount(); }
    int MovieWidth() const { return m_logic.MovieWidth(); }
    int MovieHeight() const { return m_logic.MovieHeight(); }
    int CurrentFrame() const { return m_player.CurrentFrame(); }
    bool IsPlaying() const { return m_player.IsPlaying(); }
    std::string SoundName() const { return m_player.SoundName(); }
    // Opens a window with what the movie's scripts traced (the stage's context menu too).
    void ShowTraceLog();

private:
    void Start() override;
    void Stop() override;
    void LayoutChildren();
    // Hands the canvas's pointer moves and left-button presses to the player.
    void BindPointer();
    // Hands the canvas's keys and the text they type to the player.
    void BindKeys();

    CReelplayerControl m_player;
    CPlaybackBar* m_bar = nullptr;
    CPlayerCanvas* m_canvas = nullptr;
    wxTimer m_frameTimer;
    CPlayerViewLogic m_logic;
};

}  // namespace rwbrowser
