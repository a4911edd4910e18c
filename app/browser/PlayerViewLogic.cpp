/*
 * Turns the view's events into calls on the player and the playback bar, and keeps the frame
 * count, stage size and target clip that later commands depend on. A load or a one-frame show
 * fills this state. Play, Stop and seeks then use the stored target to choose between the clip
 * calls and the whole-movie calls. While the frame timer runs, its ticks carry the player's
 * position and play state back to the bar. The free functions work out key translation, tick
 * waits, zoom rectangles and the sound request without touching that state.
 */
#include "PlayerViewLogic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "KeyCodes.h"
#include "Player.h"
#include "PlayerControl.h"

namespace rwbrowser {

namespace {

constexpr int kTwipsPerPixel = 20;
constexpr int kScaleShowAll = 0;
constexpr int kScaleExactFit = 2;
constexpr double kPointerGone = -1e7;

// Keys that type no character, with the code and character the player gives them and
// what they do in an input field.
struct NamedKey {
    int toolkit;
    int code;
    int ascii;
    std::optional<rwplayer::TextEdit> edit;
};
// Searched before the character range in PlayerKeyFor, because Back, Tab, Return, Escape and
// Delete have codes below 128 and would otherwise be taken as plain characters.
const NamedKey kNamedKeys[] = {
    {kToolkitBack, rwplayer::kKeyBackspace, 8, rwplayer::TextEdit::Backspace},
    {kToolkitTab, rwplayer::kKeyTab, 9, std::nullopt},
    {kToolkitReturn, rwplayer::kKeyEnter, 13, rwplayer::TextEdit::Enter},
    {kToolkitNumpadEnter, rwplayer::kKeyEnter, 13, rwplayer::TextEdit::Enter},
    {kToolkitEscape, rwplayer::kKeyEscape, 27, std::nullopt},
    {kToolkitDelete, rwplayer::kKeyDelete, 127, rwplayer::TextEdit::Delete},
    {kToolkitNumpadDelete, rwplayer::kKeyDelete, 127, rwplayer::TextEdit::Delete},
    {kToolkitShift, rwplayer::kKeyShift, 0, std::nullopt},
    {kToolkitControl, rwplayer::kKeyControl, 0, std::nullopt},
    {kToolkitAlt, rwplayer::kKeyAlt, 0, std::nullopt},
    {kToolkitCapital, rwplayer::kKeyCapsLock, 0, std::nullopt},
    {kToolkitPageUp, rwplayer::kKeyPageUp, 0, std::nullopt},
    {kToolkitPageDown, rwplayer::kKeyPageDown, 0, std::nullopt},
    {kToolkitEnd, rwplayer::kKeyEnd, 0, rwplayer::TextEdit::End},
    {kToolkitHome, rwplayer::kKeyHome, 0, rwplayer::TextEdit::Home},
    {kToolkitLeft, rwplayer::kKeyLeft, 0, rwplayer::TextEdit::Left},
    {kToolkitUp, rwplayer::kKeyUp, 0, std::nullopt},
    {kToolkitRight, rwplayer::kKeyRight, 0, rwplayer::TextEdit::Right},
    {kToolkitDown, rwplayer::kKeyDown, 0, std::nullopt},
    {kToolkitInsert, rwplayer::kKeyInsert, 0, std::nullopt},
};
constexpr int kFunctionKeys = 12;

// Control with these letters edits an input field.
constexpr std::pair<char, rwplayer::TextEdit> kControlEdits[] = {
    {'A', rwplayer::TextEdit::SelectAll}, {'C', rwplayer::TextEdit::Copy},
    {'X', rwplayer::TextEdit::Cut},       {'V', rwplayer::TextEdit::Paste},
};

}  // namespace

// The table of named keys wins, then the function keys, then plain characters. For example 'A'
// (65) without Shift keeps the key code of the capital but types 97, a small a.
PlayerKey PlayerKeyFor(int toolkitCode, bool shift, bool control)
{
    for (const NamedKey& key : kNamedKeys)
        if (key.toolkit == toolkitCode)
            return {key.code, key.ascii, key.edit};
    // Twelve codes in a row, 340 to 351, map onto the player's row by offset: 342 becomes kKeyF1 +
    // 2.
    if (toolkitCode >= kToolkitF1 && toolkitCode < kToolkitF1 + kFunctionKeys)
        return {rwplayer::kKeyF1 + toolkitCode - kToolkitF1, 0, std::nullopt};
    // What is left must be a character from 1 to 127. Anything else gives the default key with
    // code 0, which OnKeyDown and OnKeyUp ignore.
    if (toolkitCode <= 0 || toolkitCode >= 128)
        return {};
    PlayerKey key{rwplayer::KeyCodeOfCharacter(static_cast<uint32_t>(toolkitCode)), toolkitCode, std::nullopt};
    // Letters come as capitals; without Shift they type small letters.
    if (toolkitCode >= 'A' && toolkitCode <= 'Z' && !shift)
        key.ascii = toolkitCode - 'A' + 'a';
    // Only the edit is added. The code and character stay, so the player still gets the key itself
    // beside the edit.
    if (control)
        for (const auto& [letter, edit] : kControlEdits)
            if (toolkitCode == letter)
                key.edit = edit;
    return key;
}

// Takes the drawing time off the frame interval, but waits at least as long as the drawing took.
// With an interval of 100 ms, drawing for 25 ms leaves a wait of 75 ms; drawing for 62.5 ms would
// leave 37.5, so the wait is 62.5, rounded up to 63.
int NextStageTickMs(double frameInterval, double renderSeconds)
{
    constexpr double kFastestMs = 10.0;
    constexpr double kSlowestMs = 100.0;
    // An interval that is zero, negative or not finite counts as the slowest pace. The finite test
    // comes first, so a NaN doesn't get into the clamp.
    const double intervalMs = std::isfinite(frameInterval) && frameInterval > 0.0
                                  ? std::clamp(frameInterval * 1000.0, kFastestMs, kSlowestMs)
                                  : kSlowestMs;
    const double renderMs = std::isfinite(renderSeconds) && renderSeconds > 0.0 ? renderSeconds * 1000.0 : 0.0;
    const double waitMs = std::max({intervalMs - renderMs, renderMs, 1.0});
    // The cap of ten seconds is applied before the cast, so a huge drawing time can't leave the
    // range of int.
    return static_cast<int>(std::min(std::ceil(waitMs), 10000.0));
}

// Right and bottom mirror left and top, which keeps the rectangle centred. A width of 11000 with
// factor 0.5 gives 2750 to 8250; with factor 2 it gives -5500 to 16500, so the stage looks
// smaller.
ZoomRect ZoomRectForFactor(int width, int height, double factor)
{
    const int left = (width - static_cast<int>(std::trunc(width * factor))) / 2;
    const int top = (height - static_cast<int>(std::trunc(height * factor))) / 2;
    return {left, top, width - left, height - top};
}

std::string SetSoundRequest(const std::string& soundPath, const std::string& soundName)
{
    return "<invoke name=\"SetSound\"returntype=\"xml\"><arguments><string>" + soundPath + "</string><string>" +
           soundName + "</string></arguments></invoke>";
}

// The player, bar and timer are held by reference and must outlive this object.
CPlayerViewLogic::CPlayerViewLogic(IPlayerControl& player, IPlaybackBar& bar, IFrameTimer& timer)
    : m_player(player), m_bar(bar), m_timer(timer)
{
}

void CPlayerViewLogic::PutMovie(const std::string& path)
{
    m_player.PutMovie(kClearStageMovie);
    m_player.PutMovie(path);
}

// The movie must be in the player before its frames are counted, since both ways of counting ask
// the player.
void CPlayerViewLogic::LoadMovie(const std::string& path, int width, int height, const std::string& target)
{
    PutMovie(path);
    StopTimer();
    m_frameCount = 0;
    m_width = width;
    m_height = height;
    if (!target.empty()) {
        m_frameCount = static_cast<int>(std::trunc(m_player.TGetPropertyNum(target, rwplayer::kPropertyTotalFrames)));
        m_target = target;
    } else {
        m_frameCount = m_player.TotalFrames();
        // Forgets the clip of an earlier load, so that Play, Stop and seeks address the movie
        // itself again.
        m_target.clear();
    }
    m_bar.SetFrameCount(m_frameCount);
    if (m_frameCount > 1)
        StartTimer();
}

// The frame count is set to 1 whatever the file holds, so CanPlayOrStop answers false and the
// timer stays off.
void CPlayerViewLogic::ShowMovieFrame(const std::string& path, int frame, const std::string& target, int width,
                                      int height)
{
    StopTimer();
    PutMovie(path);
    m_width = width;
    m_height = height;
    m_frameCount = 1;
    Seek(frame, target);
    m_bar.SetFrameCount(1);
}

// With the size back at 0, ShowWhole only resets the zoom and ZoomByFactor asks the player for the
// size. HasMovie doesn't follow these fields; it goes by the movie name the player reports.
void CPlayerViewLogic::StopMovie()
{
    m_player.Stop();
    m_frameCount = 0;
    m_width = 0;
    m_height = 0;
    StopTimer();
}

bool CPlayerViewLogic::HasMovie() const
{
    return !m_player.GetMovie().empty();
}

// Frame 1 here is frame 0 at the player. The timer is stopped afterwards, so no tick moves the
// slider until a load or Play starts it again.
void CPlayerViewLogic::Seek(int frame, const std::string& target)
{
    if (!target.empty())
        m_player.TGotoFrame(target, frame - 1);
    else
        m_player.GotoFrame(frame - 1);
    StopTimer();
}

void CPlayerViewLogic::OnPlay()
{
    m_bar.ShowPlaying(true);
    if (!m_target.empty())
        m_player.TPlay(m_target);
    else
        m_player.Play();
    // OnPlay can come while the timer already runs, so it is stopped first and each start is
    // paired with a stop.
    StopTimer();
    StartTimer();
}

void CPlayerViewLogic::OnStop()
{
    m_bar.ShowPlaying(false);
    if (!m_target.empty())
        m_player.TStopPlay(m_target);
    else
        m_player.StopPlay();
    StopTimer();
}

void CPlayerViewLogic::OnSeek(int frame)
{
    Seek(frame, m_target);
    // The seek has stopped the timer, so no later tick would correct the buttons; they are set
    // here.
    m_bar.ShowPlaying(false);
}

void CPlayerViewLogic::OnFrameTimer()
{
    // The slider follows the root's frame, also while a target clip is addressed.
    m_bar.SetSliderPosition(m_player.CurrentFrame() + 1);
    // Read back from the player on each tick, so a start or stop that didn't come from the bar
    // shows there too.
    m_bar.ShowPlaying(m_player.IsPlaying());
    m_bar.EnableButtons(m_frameCount > 1);
}

void CPlayerViewLogic::OnPointerMove(double x, double y)
{
    m_player.MouseMove(x, y);
}

// MouseDown and MouseUp carry no position, so the pointer is moved first and the button then acts
// at that point.
void CPlayerViewLogic::OnPointerDown(double x, double y)
{
    m_player.MouseMove(x, y);
    m_player.MouseDown();
}

void CPlayerViewLogic::OnPointerUp(double x, double y)
{
    m_player.MouseMove(x, y);
    m_player.MouseUp();
}

void CPlayerViewLogic::OnPointerLeft()
{
    // Far off any stage, also a magnified one: buttons go back to their up state.
    m_player.MouseMove(kPointerGone, kPointerGone);
}

void CPlayerViewLogic::OnPointerLost()
{
    OnPointerUp(kPointerGone, kPointerGone);
}

// The player hears of the key before the input field is edited. A key with code 0 does neither.
void CPlayerViewLogic::OnKeyDown(const PlayerKey& key, std::string& clipboard)
{
    if (key.code == 0)
        return;
    m_player.KeyDown(key.code, key.ascii);
    if (key.edit)
        m_player.EditText(*key.edit, clipboard);
}

void CPlayerViewLogic::OnKeyUp(const PlayerKey& key)
{
    if (key.code != 0)
        m_player.KeyUp(key.code, key.ascii);
}

void CPlayerViewLogic::OnTextTyped(const std::string& text)
{
    if (!text.empty())
        m_player.TypeText(text);
}

void CPlayerViewLogic::SetZoomPercent(int percent)
{
    // FitToPlayerArea leaves the exact-fit mode behind, so a zoom first goes back to show-all.
    if (m_player.GetScaleMode() != kScaleShowAll)
        m_player.SetScaleMode(kScaleShowAll);
    m_player.Zoom(percent);
}

// Works in whole twips. An area of 800 x 600 pixels is 16000 x 12000 twips; a stage of 5000 x 4000
// fits 3 times each way, so 5333 x 4000 twips are visible and the rectangle runs from -166, 0 to
// 5167, 4000.
void CPlayerViewLogic::ShowWhole(int areaWidth, int areaHeight)
{
    // Done before the size checks, so each early return leaves the unzoomed show-all view.
    SetZoomPercent(0);
    if (m_width <= 0 || m_height <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return;
    const int64_t areaTwipsWidth = int64_t(areaWidth) * kTwipsPerPixel;
    const int64_t areaTwipsHeight = int64_t(areaHeight) * kTwipsPerPixel;
    const int64_t scale = std::min(areaTwipsWidth / m_width, areaTwipsHeight / m_height);
    // A scale of 0 means the stage is larger than the area in some direction. Show-all already
    // shrinks it, and the divisions below need at least 1.
    if (scale < 1)
        return;
    const int64_t visibleWidth = areaTwipsWidth / scale;
    const int64_t visibleHeight = areaTwipsHeight / scale;
    const auto left = static_cast<int>((m_width - visibleWidth) / 2);
    const auto top = static_cast<int>((m_height - visibleHeight) / 2);
    m_player.SetZoomRect(left, top, left + static_cast<int>(visibleWidth), top + static_cast<int>(visibleHeight));
}

// The zoom is cleared in show-all mode first and exact fit is set last. Exact fit stretches the
// stage to the area without keeping its proportions.
void CPlayerViewLogic::FitToPlayerArea()
{
    if (m_player.GetScaleMode() != kScaleShowAll)
        m_player.SetScaleMode(kScaleShowAll);
    m_player.Zoom(0);
    m_player.SetScaleMode(kScaleExactFit);
}

void CPlayerViewLogic::ZoomByFactor(double factor)
{
    int width = m_width;
    int height = m_height;
    // Without a known size, the root's size is asked for in pixels, cut to whole pixels and turned
    // into twips: 550.7 becomes 550, then 11000.
    if (width == 0 || height == 0) {
        width = static_cast<int>(std::trunc(m_player.TGetPropertyAsNumber("_root", rwplayer::kPropertyWidth))) * kTwipsPerPixel;
        height = static_cast<int>(std::trunc(m_player.TGetPropertyAsNumber("_root", rwplayer::kPropertyHeight))) * kTwipsPerPixel;
    }
    ZoomRect rect = ZoomRectForFactor(width, height, factor);
    m_player.SetZoomRect(rect.left, rect.top, rect.right, rect.bottom);
}

// The player's answer becomes the error text only when the call is refused; on success error is
// left as it was.
bool CPlayerViewLogic::SetSound(const std::string& soundPath, const std::string& soundName, std::string& error)
{
    std::string answer;
    if (m_player.CallFunction(SetSoundRequest(soundPath, soundName), answer))
        return true;
    error = answer;
    return false;
}

void CPlayerViewLogic::StartTimer()
{
    m_timer.Start();
    m_timerRunning = true;
}

// May be called at any time, since the timer's own Stop is reached only after a StartTimer.
void CPlayerViewLogic::StopTimer()
{
    if (m_timerRunning)
        m_timer.Stop();
    m_timerRunning = false;
}

}  // namespace rwbrowser
