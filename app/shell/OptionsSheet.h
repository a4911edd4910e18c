// The options sheet: start-up, appearance and resource pages over the application's
// option records. OK writes the shown pages into the records; Cancel changes nothing.
#pragma once

#include <wx/propdlg.h>

#include "Options.h"

namespace rwshell {

class CStartupPage;
class CThemePage;

enum OptionsPage : int { kStartupPage = 0, kThemePage = 1, kResourcePage = 2 };

class COptionsPropSheet : public wxPropertySheetDialog {
public:
    COptionsPropSheet(wxWindow* parent, int firstPage, CStartupOptions& startup, CAppLookOptions& look);

    // Writes the pages into the records; false (nothing written) when a page holds a value
    // it cannot store.
    bool StorePages();

private:
    void PlaceOnScreen();

    CStartupOptions& m_startup;
    CAppLookOptions& m_look;
    CStartupPage* m_startupPage = nullptr;
    CThemePage* m_themePage = nullptr;
};

}  // namespace rwshell
