/*
 * Passes each call of the player interface on to a player library object that may be absent. Every
 * forwarding method tests m_player first: without a player, commands are dropped and reads return
 * zero, false or an empty value, so callers need no test of their own. Recreate is the only place
 * that makes a player, and whatever was set on the previous one must be set again afterwards.
 */
#include "PlayerControl.h"

#include "Player.h"

namespace rwbrowser {

// Defined here, where Player.h makes CPlayer a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
CReelplayerControl::CReelplayerControl() = default;
CReelplayerControl::~CReelplayerControl() = default;

void CReelplayerControl::Recreate()
{
    // The old player is destroyed before the new one is built, so two never exist together. If
    // construction throws, m_player stays null and later calls do nothing.
    m_player.reset();
    m_player = std::make_unique<rwplayer::CPlayer>();
}

void CReelplayerControl::AdvanceTime(double seconds)
{
    if (m_player)
        m_player->AdvanceTime(seconds);
}

double CReelplayerControl::FrameInterval() const
{
    // 0.0 stands for no player, so callers must not divide by the result unchecked.
    return m_player ? m_player->FrameInterval() : 0.0;
}

void CReelplayerControl::Render(cairo_t* cr, int width, int height) const
{
    if (m_player)
        m_player->Render(cr, width, height);
}

std::vector<std::string> CReelplayerControl::TraceLog() const
{
    return m_player ? m_player->TraceLog() : std::vector<std::string>{};
}

std::string CReelplayerControl::SoundName() const
{
    return m_player ? m_player->SoundName() : std::string();
}

void CReelplayerControl::PutMovie(const std::string& path)
{
    if (m_player)
        m_player->PutMovie(path);
}

std::string CReelplayerControl::GetMovie() const
{
    // Empty without a player, so a caller testing only for an empty path covers that case too.
    return m_player ? m_player->GetMovie() : std::string();
}

int CReelplayerControl::TotalFrames() const
{
    return m_player ? m_player->TotalFrames() : 0;
}

double CReelplayerControl::TGetPropertyNum(const std::string& target, int property) const
{
    return m_player ? m_player->TGetPropertyNum(target, property) : 0.0;
}

double CReelplayerControl::TGetPropertyAsNumber(const std::string& target, int property) const
{
    return m_player ? m_player->TGetPropertyAsNumber(target, property) : 0.0;
}

void CReelplayerControl::GotoFrame(int frame)
{
    if (m_player)
        m_player->GotoFrame(frame);
}

void CReelplayerControl::TGotoFrame(const std::string& target, int frame)
{
    if (m_player)
        m_player->TGotoFrame(target, frame);
}

void CReelplayerControl::Play()
{
    if (m_player)
        m_player->Play();
}

void CReelplayerControl::TPlay(const std::string& target)
{
    if (m_player)
        m_player->TPlay(target);
}

void CReelplayerControl::StopPlay()
{
    if (m_player)
        m_player->StopPlay();
}

void CReelplayerControl::TStopPlay(const std::string& target)
{
    if (m_player)
        m_player->TStopPlay(target);
}

void CReelplayerControl::Stop()
{
    if (m_player)
        m_player->Stop();
}

int CReelplayerControl::CurrentFrame() const
{
    // Frames count from 0, so 0 can mean the first frame as well as no player; Exists() tells the
    // two apart.
    return m_player ? m_player->CurrentFrame() : 0;
}

bool CReelplayerControl::IsPlaying() const
{
    return m_player && m_player->IsPlaying();
}

void CReelplayerControl::Zoom(int percent)
{
    // A setting made without a player is not remembered for the one created later.
    if (m_player)
        m_player->Zoom(percent);
}

void CReelplayerControl::SetZoomRect(int left, int top, int right, int bottom)
{
    if (m_player)
        m_player->SetZoomRect(left, top, right, bottom);
}

int CReelplayerControl::GetScaleMode() const
{
    return m_player ? m_player->GetScaleMode() : 0;
}

void CReelplayerControl::SetScaleMode(int mode)
{
    if (m_player)
        m_player->SetScaleMode(mode);
}

void CReelplayerControl::SetBackgroundColor(unsigned rgb)
{
    if (m_player)
        m_player->SetBackgroundColor(rgb);
}

void CReelplayerControl::SetAllowScriptAccess(const std::string& value)
{
    if (m_player)
        m_player->SetAllowScriptAccess(value);
}

// Having no player counts as success with an empty answer, not as an error. Clearing result keeps
// the caller from reading text left over from an earlier call.
bool CReelplayerControl::CallFunction(const std::string& request, std::string& result)
{
    if (!m_player) {
        result.clear();
        return true;
    }
    return m_player->CallFunction(request, result);
}

void CReelplayerControl::MouseMove(double x, double y)
{
    if (m_player)
        m_player->MouseMove(x, y);
}

void CReelplayerControl::MouseDown()
{
    if (m_player)
        m_player->MouseDown();
}

void CReelplayerControl::MouseUp()
{
    if (m_player)
        m_player->MouseUp();
}

void CReelplayerControl::KeyDown(int code, int ascii)
{
    if (m_player)
        m_player->KeyDown(code, ascii);
}

void CReelplayerControl::KeyUp(int code, int ascii)
{
    if (m_player)
        m_player->KeyUp(code, ascii);
}

void CReelplayerControl::TypeText(const std::string& text)
{
    if (m_player)
        m_player->TypeText(text);
}

void CReelplayerControl::EditText(rwplayer::TextEdit command, std::string& clipboard)
{
    // Without a player the clipboard string keeps what the caller put in it.
    if (m_player)
        m_player->EditText(command, clipboard);
}

}  // namespace rwbrowser
