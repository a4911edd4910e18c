/*
 * Shows script text in a read-only Scintilla control with C++ colouring and folding, and runs the
 * searches made in it. Ctrl+F opens a modeless dialog whose events become a ScriptSearch;
 * SearchText remembers that search, FindNext runs it and selects the match, and F3 repeats it. The
 * selection doubles as the search position, so each search goes on from the match before.
 * m_firstSearch marks the cases that start from the caret instead: before the first match, after
 * the text changes and after a failure.
 */
#include "ScriptView.h"

#include <algorithm>

#include <wx/fdrepdlg.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "ScriptKeywords.h"
#include "StringTable.h"

namespace rwbrowser {

namespace {

// Colours as red, green, blue.
struct StyleColour {
    int style;
    unsigned char red, green, blue;
};
const StyleColour kStyleColours[] = {
    {wxSTC_C_DEFAULT, 0, 0, 0},
    {wxSTC_C_COMMENT, 0, 128, 0},
    {wxSTC_C_COMMENTLINE, 0, 128, 0},
    {wxSTC_C_COMMENTDOC, 0, 128, 0},
    {wxSTC_C_COMMENTLINEDOC, 0, 128, 0},
    {wxSTC_C_COMMENTDOCKEYWORD, 0, 128, 0},
    {wxSTC_C_COMMENTDOCKEYWORDERROR, 0, 128, 0},
    {wxSTC_C_NUMBER, 0, 128, 128},
    {wxSTC_C_WORD, 0, 0, 128},
    {wxSTC_C_WORD2, 128, 0, 255},
    {wxSTC_C_STRING, 128, 0, 128},
    {wxSTC_C_CHARACTER, 128, 0, 128},
    {wxSTC_C_IDENTIFIER, 0, 0, 0},
    {wxSTC_C_PREPROCESSOR, 128, 0, 0},
    {wxSTC_C_OPERATOR, 128, 128, 0},
};

struct FoldMarker {
    int marker;
    int symbol;
};
const FoldMarker kFoldMarkers[] = {
    {wxSTC_MARKNUM_FOLDEROPEN, wxSTC_MARK_BOXMINUS},
    {wxSTC_MARKNUM_FOLDER, wxSTC_MARK_BOXPLUS},
    {wxSTC_MARKNUM_FOLDERSUB, wxSTC_MARK_VLINE},
    {wxSTC_MARKNUM_FOLDERTAIL, wxSTC_MARK_LCORNER},
    {wxSTC_MARKNUM_FOLDEREND, wxSTC_MARK_BOXPLUSCONNECTED},
    {wxSTC_MARKNUM_FOLDEROPENMID, wxSTC_MARK_BOXMINUSCONNECTED},
    {wxSTC_MARKNUM_FOLDERMIDTAIL, wxSTC_MARK_TCORNER},
};

constexpr int kLineNumberMargin = 0;
constexpr int kSymbolMargin = 1;
constexpr int kFoldMargin = 2;


}  // namespace

CScriptView::CScriptView(wxWindow* parent) : wxStyledTextCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                              wxBORDER_NONE, "ScriptView")
{
    ApplyStyles();
    Bind(wxEVT_STC_MARGINCLICK, [this](wxStyledTextEvent& event) {
        if (event.GetMargin() == kFoldMargin)
            ToggleFold(LineFromPosition(event.GetPosition()));
    });
    Bind(wxEVT_KEY_DOWN, &CScriptView::OnKey, this);
}

CScriptView::~CScriptView()
{
    if (m_findDialog != nullptr)
        m_findDialog->Destroy();
    delete m_findData;
}

void CScriptView::ApplyStyles()
{
    SetLexer(wxSTC_LEX_CPP);
    SetKeyWords(0, kScriptKeywords);
    SetKeyWords(1, kScriptBuiltIns);

    StyleSetForeground(wxSTC_STYLE_DEFAULT, *wxBLACK);
    StyleSetBackground(wxSTC_STYLE_DEFAULT, *wxWHITE);
    StyleSetSize(wxSTC_STYLE_DEFAULT, 11);
    StyleSetFaceName(wxSTC_STYLE_DEFAULT, "Courier New");
    // Copies the default style to all other styles, so it has to come after the default font and
    // colours and before the colours of the single styles, which it would wipe out.
    StyleClearAll();
    for (const StyleColour& entry : kStyleColours) {
        StyleSetForeground(entry.style, wxColour(entry.red, entry.green, entry.blue));
        StyleSetBackground(entry.style, *wxWHITE);
    }

    SetMarginWidth(kLineNumberMargin, 32);
    SetMarginWidth(kSymbolMargin, 0);
    SetMarginWidth(kFoldMargin, 16);
    // Without this the margin sends no click events, and the handler bound in the constructor
    // would never fold anything.
    SetMarginSensitive(kFoldMargin, true);
    SetMarginType(kFoldMargin, wxSTC_MARGIN_SYMBOL);
    SetMarginMask(kFoldMargin, wxSTC_MASK_FOLDERS);
    for (const char* property : {"fold", "fold.compact", "fold.comment", "fold.preprocessor"})
        SetProperty(property, "1");
    SetFoldFlags(wxSTC_FOLDFLAG_LINEAFTER_CONTRACTED);
    SetIndentationGuides(wxSTC_IV_LOOKBOTH);
    // The text is only ever replaced as a whole by the program, so there are no edits worth an
    // undo history.
    SetUndoCollection(false);
    SetReadOnly(true);
    for (const FoldMarker& entry : kFoldMarkers)
        MarkerDefine(entry.marker, entry.symbol, *wxWHITE, wxColour(128, 128, 128));
    AutoCompSetSeparator(10);
    SetMouseDwellTime(1000);
}

void CScriptView::SetScriptText(const std::string& text)
{
    // Scintilla ignores changes to a read-only document, SetText included, so the lock is lifted
    // for the replacement and put back only if it was set.
    const bool readOnly = GetReadOnly();
    if (readOnly)
        SetReadOnly(false);
    SetText(wxString::FromUTF8(text));
    if (readOnly)
        SetReadOnly(true);
}

bool CScriptView::FindNext(const ScriptSearch& search)
{
    if (search.text.empty())
        return false;
    int flags = 0;
    if (search.matchCase)
        flags |= wxSTC_FIND_MATCHCASE;
    if (search.wholeWord)
        flags |= wxSTC_FIND_WHOLEWORD;
    // The C++11 flag only picks the regular expression engine; it has no effect unless the general
    // flag is set with it.
    if (search.regularExpression)
        flags |= wxSTC_FIND_REGEXP | wxSTC_FIND_CXX11REGEX;
    // A first search starts at the caret; a continued one past the current match.
    int start = search.forward ? GetSelectionEnd() : GetSelectionStart();
    // With 10 to 14 selected, a continued search goes down from 14 or up from 10, so it does not
    // find the same match again. A first search ignores the selection's ends and uses the caret.
    if (m_firstSearch)
        start = GetCurrentPos();
    SetSearchFlags(flags);
    const wxString text = wxString::FromUTF8(search.text);
    const std::optional<TextMatch> found =
        FindWrapped(start, GetTextLength(), search.forward, [this, &text](int from, int to) -> std::optional<TextMatch> {
            // A successful search moves the target onto the match, so the range has to be set
            // again for each call that FindWrapped makes.
            SetTargetRange(from, to);
            // Negative results cover both no match and an invalid regular expression; either way
            // the caller sees nothing found.
            if (SearchInTarget(text) < 0)
                return std::nullopt;
            return TextMatch{GetTargetStart(), GetTargetEnd()};
        });
    if (!found)
        return false;
    SetSelection(found->start, found->end);
    EnsureCaretVisible();
    m_firstSearch = false;
    return true;
}

bool CScriptView::SearchText(const ScriptSearch& search)
{
    // Only a change of text restarts from the caret; changing the direction or the options goes on
    // from the current match.
    if (search.text != m_search.text)
        m_firstSearch = true;
    // Stored before the search runs, so F3 can repeat it even if it finds nothing.
    m_search = search;
    if (FindNext(search))
        return true;
    ReportNotFound(search.text);
    return false;
}

void CScriptView::ReportNotFound(const std::string& text)
{
    m_firstSearch = true;
    wxBell();
    wxMessageBox(wxString::FromUTF8(rwshell::FormatResString(rwshell::IDS_SEARCH_NOT_FOUND, {text})),
                 wxString::FromUTF8(std::string(rwshell::LoadResString(rwshell::IDS_APP_TITLE))),
                 wxOK | wxICON_ERROR, this);
}

void CScriptView::OpenFindDialog()
{
    if (m_findDialog != nullptr) {
        m_findDialog->Raise();
        return;
    }
    // Created once and kept when the dialog closes, so the options chosen earlier are still set
    // the next time. Only the text is refreshed, from the last search.
    if (m_findData == nullptr)
        m_findData = new wxFindReplaceData(wxFR_DOWN);
    m_findData->SetFindString(wxString::FromUTF8(m_search.text));
    m_findDialog = new wxFindReplaceDialog(this, m_findData, "Find");
    m_findDialog->Bind(wxEVT_FIND, &CScriptView::OnFindDialog, this);
    m_findDialog->Bind(wxEVT_FIND_NEXT, &CScriptView::OnFindDialog, this);
    // The dialog does not destroy itself. Clearing the pointer lets the next Ctrl+F create a new
    // one instead of raising a window that is gone.
    m_findDialog->Bind(wxEVT_FIND_CLOSE, [this](wxFindDialogEvent&) {
        m_findDialog->Destroy();
        m_findDialog = nullptr;
    });
    m_findDialog->Show();
}

void CScriptView::OnFindDialog(wxFindDialogEvent& event)
{
    // The dialog has no option for regular expressions, so that field keeps its default of false.
    ScriptSearch search;
    search.text = event.GetFindString().utf8_string();
    search.forward = (event.GetFlags() & wxFR_DOWN) != 0;
    search.matchCase = (event.GetFlags() & wxFR_MATCHCASE) != 0;
    search.wholeWord = (event.GetFlags() & wxFR_WHOLEWORD) != 0;
    SearchText(search);
}

void CScriptView::OnKey(wxKeyEvent& event)
{
    // The comparison is exact: Ctrl+Shift+F does not count and goes on to the control.
    const bool control = event.GetModifiers() == wxMOD_CONTROL;
    if (control && event.GetKeyCode() == 'F') {
        OpenFindDialog();
        return;
    }
    if (event.GetModifiers() == wxMOD_NONE && event.GetKeyCode() == WXK_F3) {
        // F3 continues the last search; without one it asks for the text.
        if (m_search.text.empty())
            OpenFindDialog();
        else
            SearchText(m_search);
        return;
    }
    // Passes the other keys on; without it the control would not get its own keys for moving the
    // caret, selecting and copying.
    event.Skip();
}

}  // namespace rwbrowser
