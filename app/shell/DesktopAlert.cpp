/*
 * Shows a short-lived message window that offers one helpful command. The link, the timer and the
 * user's close button all end in the same close event, whose handler destroys the window. The
 * command reaches the owner as a posted menu event, so it is handled like a menu choice.
 */
#include "DesktopAlert.h"

#include <wx/frame.h>
#include <wx/hyperlink.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "ProgramIcon.h"
#include "WxText.h"

namespace rwshell {

namespace {

constexpr int kAutoCloseMs = 3000;
constexpr int kTextWidth = 300;

wxArtID ArtOf(RefusalImage image)
{
    switch (image) {
    case RefusalImage::NoMovie: return wxART_FILE_OPEN;
    case RefusalImage::NotParsed: return wxART_EXECUTABLE_FILE;
    case RefusalImage::NothingSelected: return wxART_WARNING;
    }
    // Reached only by a value outside the enumeration, since each named one returns above.
    return wxART_WARNING;
}

class CDesktopAlertWnd : public wxFrame {
public:
    CDesktopAlertWnd(wxWindow* owner, unsigned textId, unsigned linkTextId, int linkCommand, RefusalImage image,
                     const wxPoint& at)
        : wxFrame(owner, wxID_ANY, "Message", at, wxDefaultSize,
                  wxCAPTION | wxCLOSE_BOX | wxSTAY_ON_TOP | wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR |
                      wxFRAME_FLOAT_ON_PARENT),
          m_owner(owner), m_timer(this)
    {
        SetIcons(ProgramIcons());
        auto* panel = new wxPanel(this);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticBitmap(panel, wxID_ANY, wxArtProvider::GetBitmap(ArtOf(image), wxART_MESSAGE_BOX,
                                                                              wxSize(32, 32))),
                 0, wxALL, 8);
        auto* column = new wxBoxSizer(wxVERTICAL);
        auto* text = new wxStaticText(panel, wxID_ANY, Text(textId));
        // Wrapped before the window is fitted, so a long message makes it taller and not wider.
        text->Wrap(kTextWidth);
        column->Add(text, 0, wxBOTTOM, 8);
        auto* link = new wxHyperlinkCtrl(panel, wxID_ANY, Text(linkTextId),
                                         wxString());
        // The handler does not call Skip, so the control does not go on to open a browser. The
        // command is posted, not run here, so it starts from the event loop after this handler has
        // returned.
        link->Bind(wxEVT_HYPERLINK, [this, linkCommand](wxHyperlinkEvent&) {
            if (m_owner != nullptr)
                wxPostEvent(m_owner, wxCommandEvent(wxEVT_MENU, linkCommand));
            Close();
        });
        column->Add(link);
        row->Add(column, 1, wxTOP | wxRIGHT | wxBOTTOM, 8);
        panel->SetSizer(row);
        // Fits the frame around the panel's content and keeps it from being made smaller.
        row->SetSizeHints(this);
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Close(); });
        // Stopping the timer keeps it from firing on a window that is going away. Destroy, unlike
        // delete, lets events still pending for the frame finish first.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
            m_timer.Stop();
            Destroy();
        });
        m_timer.StartOnce(kAutoCloseMs);
    }

private:
    wxWindow* m_owner;
    wxTimer m_timer;
};

}  // namespace

// The alert deletes itself when it closes, so the returned pointer is good only until then, and
// the caller must not delete it.
wxWindow* ShowDesktopAlert(wxWindow* owner, unsigned textId, unsigned linkTextId, int linkCommand,
                           RefusalImage image, const wxPoint& at)
{
    auto* alert = new CDesktopAlertWnd(owner, textId, linkTextId, linkCommand, image, at);
    alert->Show();
    wxBell();
    return alert;
}

}  // namespace rwshell
