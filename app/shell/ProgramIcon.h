// The program's icon: a film reel drawn at any size, for the window, the about boxes and
// the refusal alerts.
#pragma once

#include <wx/iconbndl.h>
#include <wx/image.h>

namespace rwshell {

// The reel on a transparent square of size x size pixels.
wxImage ProgramIconImage(int size);
// The icon at the sizes desktops ask for (16, 24, 32, 48, 64).
wxIconBundle ProgramIcons();

}  // namespace rwshell
