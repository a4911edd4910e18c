// The script view: decompiled ActionScript, read-only, coloured and foldable. The main
// frame shows it in place of the player when a script is selected, and searches in it.
#pragma once

#include <wx/stc/stc.h>

#include <string>

#include "ScriptSearch.h"

class wxFindDialogEvent;
class wxFindReplaceDialog;
class wxFindReplaceData;

namespace rwbrowser {

class CScriptView : public wxStyledTextCtrl {
public:
    explicit CScriptView(wxWindow* parent);
    ~CScriptView() override;

    // Replaces the whole text; the view stays read-only.
    void SetScriptText(const std::string& text);
    // Searches from the selection and selects the match; F3 continues the search. A
    // search that finds nothing beeps and says so. The result says whether it found.
    bool SearchText(const ScriptSearch& search);
    // Searches without telling the user (the report is left to the caller).
    bool FindNext(const ScriptSearch& search);

private:
    void ApplyStyles();
    void ReportNotFound(const std::string& text);
    void OpenFindDialog();
    void OnFindDialog(wxFindDialogEvent& event);
    void OnKey(wxKeyEvent& event);

    ScriptSearch m_search;
    bool m_firstSearch = true;
    wxFindReplaceData* m_findData = nullptr;
    wxFindReplaceDialog* m_findDialog = nullptr;
};

}  // namespace rwbrowser
