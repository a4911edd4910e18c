// The small pop-up that turns a command away: a message, a link that runs the command
// that helps, and a beep. It stays on top at the given screen point and closes itself
// after three seconds.
#pragma once

#include <wx/artprov.h>
#include <wx/gdicmn.h>

class wxWindow;

namespace rwshell {

// The picture of each refusal.
enum class RefusalImage { NoMovie = 0, NotParsed = 1, NothingSelected = 2 };

// Shows the alert; the link posts the command (a menu event) to owner.
wxWindow* ShowDesktopAlert(wxWindow* owner, unsigned textId, unsigned linkTextId, int linkCommand,
                           RefusalImage image, const wxPoint& at);

}  // namespace rwshell
