/*
 * Draws the playback strip and turns clicks and slider moves into callbacks to its owner. Play and
 * Stop share one rectangle, and ShowPlaying decides which of them is visible. SetFrameCount puts
 * the whole bar into its playable or idle state, while SetSliderPosition only follows the movie.
 * The colours live in m_look, which ApplyLook replaces before it rebuilds the button and slider
 * pictures and which OnPaint reads for the background.
 */
#include "PlaybackBar.h"

#include <wx/bmpbuttn.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>

#include <algorithm>

#include "BitSlider.h"

namespace rwbrowser {

namespace {

constexpr int kButtonSize = 25;
constexpr int kSliderInset = 7;
constexpr int kIdleRange = 100;
// Where the slider's thumb sits: first above the middle, one pixel lower once a look applies.
constexpr int kFirstThumbOffset = 5;
constexpr int kLookThumbOffset = 6;

// Splits 0xRRGGBB, red in the high byte: 0xC4D8F0 becomes (196, 216, 240).
wxColour ColourOf(unsigned long rgb)
{
    return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

enum class ButtonShape { Play, Stop };

// One button image: a round face with the play triangle or the stop square.
wxBitmap DrawButtonImage(ButtonShape shape, const wxColour& face, const wxColour& ring)
{
    wxBitmap bitmap(kButtonSize, kButtonSize, 32);
    bitmap.UseAlpha();
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxTRANSPARENT_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(ring, 1));
    dc.SetBrush(wxBrush(face));
    // Centre 12 and radius 11 keep the ring one pixel inside the 25-pixel image, so its outline is
    // not clipped.
    dc.DrawCircle(kButtonSize / 2, kButtonSize / 2, kButtonSize / 2 - 1);
    dc.SetPen(*wxWHITE_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    if (shape == ButtonShape::Play) {
        const wxPoint triangle[] = {{9, 7}, {9, 18}, {18, 12}};
        dc.DrawPolygon(3, triangle);
    } else {
        dc.DrawRectangle(8, 8, 9, 9);
    }
    // The bitmap has to leave the DC before it is handed out; while selected it may not be used
    // elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

void SetSliderPictures(CBitSlider* slider, const PlaybackBarLook& look)
{
    wxColour dark = ColourOf(look.dark);
    slider->SetChannelBitmaps(DrawChannelStrip(ColourOf(look.light).ChangeLightness(115)),
                              DrawChannelStrip(dark.ChangeLightness(60)));
    slider->SetBackgroundColours(ColourOf(look.light), dark);
}

void SetButtonImages(wxBitmapButton* button, ButtonShape shape, const PlaybackBarLook& look)
{
    // ChangeLightness takes 100 as unchanged, lower as darker and higher as lighter. The
    // pointed-at face is therefore a lighter shade (130) of the normal one, and the disabled image
    // is grey whatever the look.
    wxColour face = ColourOf(look.dark).ChangeLightness(55);
    button->SetBitmapLabel(DrawButtonImage(shape, face, face.ChangeLightness(70)));
    button->SetBitmapCurrent(DrawButtonImage(shape, face.ChangeLightness(130), face));
    button->SetBitmapDisabled(DrawButtonImage(shape, wxColour(170, 170, 170), wxColour(140, 140, 140)));
}

}  // namespace

CPlaybackBar::CPlaybackBar(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, kPlaybackBarHeight), wxTAB_TRAVERSAL | wxFULL_REPAINT_ON_RESIZE)
{
    // wxAutoBufferedPaintDC in OnPaint requires this style; it also keeps the system from erasing
    // the background first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const long buttonStyle = wxBORDER_NONE | wxBU_EXACTFIT;
    m_play = new wxBitmapButton(this, wxID_ANY, wxBitmap(kButtonSize, kButtonSize), wxDefaultPosition,
                                wxDefaultSize, buttonStyle);
    m_stop = new wxBitmapButton(this, wxID_ANY, wxBitmap(kButtonSize, kButtonSize), wxDefaultPosition,
                                wxDefaultSize, buttonStyle);
    m_play->SetToolTip("Play");
    m_stop->SetToolTip("Stop");
    m_play->SetCursor(wxCursor(wxCURSOR_HAND));
    m_stop->SetCursor(wxCursor(wxCURSOR_HAND));
    m_slider = new CBitSlider(this, wxID_ANY);
    m_slider->SetCursor(wxCursor(wxCURSOR_HAND));
    m_slider->CreateThumb(DrawThumbPicture());
    SetSliderPictures(m_slider, m_look);
    m_slider->SetThumbOffset(kFirstThumbOffset);
    m_slider->SetRange(0, 1000);
    m_slider->SetValue(0);

    // The callbacks are tested at each click, not here, so the owner may set them after
    // construction or leave them empty.
    m_play->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (onPlay)
            onPlay();
    });
    m_stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (onStop)
            onStop();
    });
    // Every report of the slider, while dragging and at its release too, is one seek; the
    // view's own position changes send none.
    m_slider->onTrack = [this](const TrackReport& report) {
        if (onSeek)
            onSeek(report.position);
    };
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        Layout_();
        event.Skip();
    });
    Bind(wxEVT_PAINT, &CPlaybackBar::OnPaint, this);
    // Both calls use the buttons and the slider, so they come after all three exist. ApplyLook
    // replaces the blank button bitmaps, and SetFrameCount(0) replaces the provisional slider
    // range and leaves the bar idle until a movie is known.
    ApplyLook(m_look);
    SetFrameCount(0);
}

void CPlaybackBar::Layout_()
{
    wxSize client = GetClientSize();
    wxSize button = m_play->GetBestSize();
    wxPoint at(2, (client.y - button.y) / 2);
    m_play->SetSize(wxRect(at, button));
    m_stop->SetSize(wxRect(at, button));
    int left = at.x + button.x + 1;
    // The lower limits keep the slider's size positive in a tiny window. With a 25 by 25 button in
    // a 400 by 37 bar, the button sits at y = 6 and the slider starts at x = 28, 369 wide and 23
    // high.
    m_slider->SetSize(left, kSliderInset, std::max(client.x - 3 - left, 10), std::max(client.y - 2 * kSliderInset, 1));
}

void CPlaybackBar::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    wxRect area = GetClientRect();
    dc.GradientFillLinear(area, ColourOf(m_look.light), ColourOf(m_look.dark), wxSOUTH);
    dc.SetPen(wxPen(ColourOf(m_look.dark).ChangeLightness(80)));
    // DrawLine leaves out its end point, hence the extra pixel to reach the right edge.
    dc.DrawLine(area.GetLeft(), area.GetTop(), area.GetRight() + 1, area.GetTop());
}

void CPlaybackBar::ApplyLook(const PlaybackBarLook& look)
{
    wxBusyCursor wait;
    m_look = look;
    SetButtonImages(m_play, ButtonShape::Play, look);
    SetButtonImages(m_stop, ButtonShape::Stop, look);
    m_slider->LoadThumbStrip(DrawThumbPicture());
    SetSliderPictures(m_slider, look);
    m_slider->SetThumbOffset(kLookThumbOffset);
    Layout_();
    Refresh();
}

// A movie needs at least two frames to be playable. With 0 or 1 the slider gets the range 1 to 100
// and is disabled, and a disabled Play button shows; with 50 the range is 1 to 50 and Stop shows,
// as for a movie already running. m_frameCount keeps the number as given, not the idle range.
void CPlaybackBar::SetFrameCount(int frames)
{
    const bool playable = frames > 1;
    m_slider->SetRange(1, playable ? frames : kIdleRange);
    ShowPlaying(playable);
    m_slider->SetValue(1);
    m_slider->UpdateTip();
    m_frameCount = frames;
    EnableButtons(playable);
    m_slider->Enable(playable);
}

void CPlaybackBar::ShowPlaying(bool playing)
{
    m_play->Show(!playing);
    m_stop->Show(playing);
}

void CPlaybackBar::SetSliderPosition(int frame)
{
    m_slider->SetValue(frame);
    m_slider->UpdateTip();
}

void CPlaybackBar::EnableButtons(bool enable)
{
    m_play->Enable(enable);
    m_stop->Enable(enable);
}

bool CPlaybackBar::IsStopShown() const
{
    // IsShown reads the button's own flag, so the answer holds even while the bar itself is
    // hidden.
    return m_stop->IsShown();
}

bool CPlaybackBar::IsSliderEnabled() const
{
    // Also false while a parent window is disabled, since IsEnabled takes the parents into
    // account.
    return m_slider->IsEnabled();
}

int CPlaybackBar::SliderPosition() const
{
    return m_slider->GetValue();
}

}  // namespace rwbrowser
