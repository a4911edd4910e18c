// The 37-pixel strip under the player: a Play button, a Stop button in the same place,
// and the frame slider. Moving the slider reports a seek; the player view moves the
// slider while the movie plays.
#pragma once

#include <wx/panel.h>

#include <functional>

#include "PlayerViewLogic.h"

class wxBitmapButton;

namespace rwbrowser {

class CBitSlider;

inline constexpr int kPlaybackBarHeight = 37;

// The colours of one look (0xRRGGBB): the bar's two background colours; the buttons'
// face is a darker shade of the second.
struct PlaybackBarLook {
    unsigned long light = 0xC4D8F0;
    unsigned long dark = 0x9DBBE6;
};

class CPlaybackBar : public wxPanel, public IPlaybackBar {
public:
    explicit CPlaybackBar(wxWindow* parent);

    std::function<void()> onPlay;
    std::function<void()> onStop;
    std::function<void(int frame)> onSeek;

    void SetFrameCount(int frames) override;
    void ShowPlaying(bool playing) override;
    void SetSliderPosition(int frame) override;
    void EnableButtons(bool enable) override;
    void ApplyLook(const PlaybackBarLook& look);

    int FrameCount() const { return m_frameCount; }
    bool IsStopShown() const;
    bool IsSliderEnabled() const;
    int SliderPosition() const;
    CBitSlider* Slider() const { return m_slider; }

private:
    void Layout_();
    void OnPaint(wxPaintEvent& event);

    wxBitmapButton* m_play = nullptr;
    wxBitmapButton* m_stop = nullptr;
    CBitSlider* m_slider = nullptr;
    int m_frameCount = 0;
    PlaybackBarLook m_look;
};

}  // namespace rwbrowser
