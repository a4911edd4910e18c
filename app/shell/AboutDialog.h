// The About box and the box that names the open-source libraries the program uses.
#pragma once

#include <wx/dialog.h>

#include <string>

namespace rwshell {

// "major.minor.build.revision" of the program; empty when the build carries no version.
std::string GetFileVersionText();

class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);
};

class CAboutLibsDlg : public wxDialog {
public:
    explicit CAboutLibsDlg(wxWindow* parent);
};

}  // namespace rwshell
