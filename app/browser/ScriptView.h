// The script view: decompiled ActionScript, read-only, coloured and foldable. The main
// frame shows it in place of the player when a script is selected, and searches in it.
#pragma once

#include <wx/stc/stc.h>

#include <array>
#include <string>

class wxFindDialogEvent;
class wxFindReplaceDialog;
class wxFindReplaceData;

namespace rwbrowser {

// One search: the text and how to match it.
struct ScriptSearch {
    std::string text;
    bool forward = true;
    bool matchCase = false;
    bool wholeWord = false;
    bool regularExpression = false;
};

// A search range of the text: from start towards end (end below start searches backwards).
struct SearchRange {
    int start = 0;
    int end = 0;
    bool operator==(const SearchRange&) const = default;
};

// The two ranges a search from position from runs through in a text of length characters:
// on to the end (down) or the start (up), then around from the other end back to from.
std::array<SearchRange, 2> WrappedSearchRanges(int from, int length, bool forward);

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
