/*
 * Builds the options dialog from two editable pages and a page of links, and commits the editable
 * ones together on OK. Each editable page copies its record into a page state when it is
 * constructed, fills its controls from that state and reads them back when it is stored. The
 * start-up page also sends every check box click through its state, so the rules between boxes
 * live there and not in the handlers. The records are held by reference and must outlive the
 * dialog.
 */
#include "OptionsSheet.h"

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/hyperlink.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "OptionsPages.h"
#include "StringTable.h"
#include "WebAddresses.h"
#include "WxText.h"

namespace rwshell {

namespace {

// A title strip at the top of a page: bold text on the look's colours.
class CDlgBanner : public wxWindow {
public:
    // The text is kept as the window's label, and the paint handler reads label and font back from
    // the window each time it draws.
    CDlgBanner(wxWindow* parent, const wxString& text) : wxWindow(parent, wxID_ANY)
    {
        SetLabel(text);
        // wxAutoBufferedPaintDC requires this style. The handler fills the whole client area, so
        // no separate erasing of the background is needed.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        wxFont bold = GetFont().Bold();
        SetFont(bold);
        // The height is measured from the current font, so this has to follow SetFont. A character
        // height of 16 gives 26 pixels, and -1 leaves the width to the sizer.
        SetMinSize(wxSize(-1, GetCharHeight() + 10));
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            wxRect area = GetClientRect();
            dc.GradientFillLinear(area, wxColour(0xC4, 0xD8, 0xF0), wxColour(0xE8, 0xF0, 0xFA), wxEAST);
            dc.SetFont(GetFont());
            dc.SetTextForeground(wxColour(0x15, 0x42, 0x8B));
            dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
            // Insets the text by 5 pixels on the left and right, after the gradient has covered
            // the full width.
            area.Deflate(5, 0);
            dc.DrawLabel(GetLabel(), area, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
        });
    }
};

// The page's description above its banner.
wxSizer* PageHeader(wxWindow* page, unsigned descriptionId, const char* banner)
{
    // The controls are children of the page, which destroys them. The returned sizer belongs to
    // whichever sizer the caller adds it to.
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* description = new wxStaticText(page, wxID_ANY, Text(descriptionId));
    description->SetFont(description->GetFont().Bold().Larger());
    // Wrapping measures the text in the current font, so it comes after the switch to the bold,
    // larger one.
    description->Wrap(420);
    column->Add(description, 0, wxALL, 8);
    column->Add(new CDlgBanner(page, banner), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    return column;
}

}  // namespace

// The start-up page. Its controls mirror m_state: a click reads all the controls into the state,
// applies the rule for that box and shows the whole state again.
class CStartupPage : public wxPanel {
public:
    CStartupPage(wxWindow* parent, const CStartupOptions& options)
        : wxPanel(parent, wxID_ANY), m_state(StartupPageState::FromOptions(options))
    {
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(PageHeader(this, IDS_STARTUP_PAGE_DESCR, "The options for starting up"), 0, wxEXPAND);
        // The order in which the controls are created also gives the keyboard's tab order.
        m_saveRecent = new wxCheckBox(this, 1016, "Remember my previewing flash movie history for ");
        // The initial value is only a placeholder, since ShowState sets the stored size at the end
        // of the constructor.
        m_recentSize = new wxSpinCtrl(this, 1017, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                      kListSizeMin, kListSizeMax, kListSizeMin);
        m_reopen = new wxCheckBox(this, 1014, "Load the last movie when start up");
        m_showFolder = new wxCheckBox(this, 1015, "Open the last browsing folder");
        m_saveDirs = new wxCheckBox(this, 1019, "Remember my export dir history for ");
        m_dirSize = new wxSpinCtrl(this, 1020, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                   kListSizeMin, kListSizeMax, kListSizeMin);
        m_autoSetDir = new wxCheckBox(this, 1022, "Auto set the last export dir as default export dir when start up");

        // Lays out a check box, its size and a unit as one line, so that they read as a single
        // sentence.
        auto sizeRow = [this](wxCheckBox* check, wxSpinCtrl* size, const char* unit) {
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            row->Add(check, 0, wxALIGN_CENTER_VERTICAL);
            row->Add(size, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
            row->Add(new wxStaticText(this, wxID_ANY, unit), 0, wxALIGN_CENTER_VERTICAL);
            return row;
        };
        column->Add(sizeRow(m_saveRecent, m_recentSize, "files"), 0, wxALL, 6);
        column->Add(m_reopen, 0, wxLEFT | wxBOTTOM, 24);
        column->Add(m_showFolder, 0, wxLEFT | wxBOTTOM, 24);
        column->Add(sizeRow(m_saveDirs, m_dirSize, "directories"), 0, wxALL, 6);
        column->Add(m_autoSetDir, 0, wxLEFT | wxBOTTOM, 24);
        SetSizer(column);

        // The history boxes have no rule of their own, but showing the state again enables or
        // greys the controls that depend on them. Greyed controls keep their values, and these are
        // still stored.
        m_saveRecent->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ReadControls(); ShowState(); });
        m_saveDirs->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ReadControls(); ShowState(); });
        // ReadControls runs first because ShowState rewrites every control, and a list size
        // changed since the last click would otherwise be lost. Ticking this box then ticks the
        // folder box too.
        m_reopen->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
            ReadControls();
            m_state.SetReopenLastMovie(m_reopen->GetValue());
            ShowState();
        });
        // Unticking the folder box also unticks reopening, while ticking it leaves reopening as it
        // was.
        m_showFolder->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
            ReadControls();
            m_state.SetShowLastFolder(m_showFolder->GetValue());
            ShowState();
        });
        ShowState();
    }

    // Reads the controls once more, because the size fields have no handlers and may have changed
    // since the last click. A refusal by the state is passed on to the caller.
    bool StoreInto(CStartupOptions& options)
    {
        ReadControls();
        return m_state.StoreInto(options);
    }

private:
    void ReadControls()
    {
        m_state.saveRecentFiles = m_saveRecent->GetValue();
        m_state.recentFileListSize = m_recentSize->GetValue();
        m_state.reopenLastMovie = m_reopen->GetValue();
        m_state.showLastFolder = m_showFolder->GetValue();
        m_state.saveExportDirs = m_saveDirs->GetValue();
        m_state.exportDirListSize = m_dirSize->GetValue();
        m_state.autoSetExportDir = m_autoSetDir->GetValue();
    }

    // Setting a check box from code sends no wxEVT_CHECKBOX, so this can run inside the click
    // handlers without starting them again.
    void ShowState()
    {
        m_saveRecent->SetValue(m_state.saveRecentFiles);
        m_recentSize->SetValue(m_state.recentFileListSize);
        m_reopen->SetValue(m_state.reopenLastMovie);
        m_showFolder->SetValue(m_state.showLastFolder);
        m_saveDirs->SetValue(m_state.saveExportDirs);
        m_dirSize->SetValue(m_state.exportDirListSize);
        m_autoSetDir->SetValue(m_state.autoSetExportDir);
        const bool recent = m_state.RecentFileControlsEnabled();
        m_recentSize->Enable(recent);
        m_reopen->Enable(recent);
        m_showFolder->Enable(recent);
        m_autoSetDir->Enable(m_state.AutoSetExportDirEnabled());
    }

    StartupPageState m_state;
    // These controls are child windows of the page, which destroys them, so the pointers are never
    // deleted here.
    wxCheckBox* m_saveRecent;
    wxSpinCtrl* m_recentSize;
    wxCheckBox* m_reopen;
    wxCheckBox* m_showFolder;
    wxCheckBox* m_saveDirs;
    wxSpinCtrl* m_dirSize;
    wxCheckBox* m_autoSetDir;
};

// The appearance page. Its controls do not depend on one another, so it needs no handlers: the
// state is shown once and read back when the page is stored.
class CThemePage : public wxPanel {
public:
    CThemePage(wxWindow* parent, const CAppLookOptions& options)
        : wxPanel(parent, wxID_ANY), m_state(ThemePageState::FromOptions(options))
    {
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(PageHeader(this, IDS_APPEARANCE_PAGE_DESCR, "The options for color scheme and window layout"), 0,
                    wxEXPAND);
        // The order must follow the look ids from 215 upwards, because the list index is added to
        // the first id. Index 2, Silver, stands for 217.
        const wxString schemes[] = {"Blue", "Black", "Silver", "Aqua", "Windows 7-like Scenic"};
        // The order must match ScreentipChoice, whose values are these list indexes.
        const wxString tips[] = {"Show feature descriptions in Screentips",
                                 "Don't show feature descriptions in Screentips", "Don't show Screentips"};
        m_scheme = new wxChoice(this, 1004, wxDefaultPosition, wxDefaultSize, WXSIZEOF(schemes), schemes);
        m_rightToLeft = new wxCheckBox(this, 1011, "&Right to Left Layout");
        m_tips = new wxChoice(this, 1005, wxDefaultPosition, wxDefaultSize, WXSIZEOF(tips), tips);
        m_keyTips = new wxCheckBox(this, 1003, "Show &KeyTips");
        auto* grid = new wxFlexGridSizer(2, 6, 6);
        grid->Add(new wxStaticText(this, wxID_ANY, "&Color scheme:"), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(m_scheme, 1, wxEXPAND);
        // Fills the label column, so that the check box lands in the second column under the list.
        grid->AddSpacer(0);
        grid->Add(m_rightToLeft);
        grid->Add(new wxStaticText(this, wxID_ANY, "&Screentip style:"), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(m_tips, 1, wxEXPAND);
        grid->AddSpacer(0);
        grid->Add(m_keyTips);
        column->Add(grid, 0, wxALL, 8);
        SetSizer(column);

        // An index of -1 is wxNOT_FOUND and leaves the list without a selection. GetSelection
        // later returns the same -1, which makes the state keep the stored value.
        m_scheme->SetSelection(m_state.colourScheme);
        m_tips->SetSelection(m_state.screentips);
        m_rightToLeft->SetValue(m_state.rightToLeft);
        m_keyTips->SetValue(m_state.showKeyTips);
    }

    void StoreInto(CAppLookOptions& options)
    {
        m_state.colourScheme = m_scheme->GetSelection();
        m_state.screentips = m_tips->GetSelection();
        m_state.rightToLeft = m_rightToLeft->GetValue();
        m_state.showKeyTips = m_keyTips->GetValue();
        m_state.StoreInto(options);
    }

private:
    ThemePageState m_state;
    wxChoice* m_scheme;
    wxCheckBox* m_rightToLeft;
    wxChoice* m_tips;
    wxCheckBox* m_keyTips;
};

namespace {

// This page has nothing to store, so it is a plain panel and the sheet keeps no pointer to it.
wxWindow* CreateResourcePage(wxWindow* parent)
{
    auto* page = new wxPanel(parent, wxID_ANY);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(PageHeader(page, IDS_RESOURCES_PAGE_DESCR, "The resources for Orvane Reelwright"), 0, wxEXPAND);
    struct Row {
        const char* label;
        const char* button;
        int id;
        const char* url;
    };
    const Row rows[] = {
        {"Visit Orvane Home Page", "&Home Page", 1007, kHomePageUrl},
        {"Contact us", "&Contact", 1008, kContactUrl},
        {"Product Home Page", "&Product", 1009, kProductUrl},
        {"Technical Support", "&Support", 1010, kSupportUrl},
    };
    auto* grid = new wxFlexGridSizer(2, 6, 12);
    for (const Row& row : rows) {
        grid->Add(new wxStaticText(page, wxID_ANY, row.label), 0, wxALIGN_CENTER_VERTICAL);
        // The link text is the button caption without its access key marker: "&Home Page" becomes
        // "Home Page".
        wxString label = wxString(row.button).Clone();
        label.Replace("&", "");
        grid->Add(new wxHyperlinkCtrl(page, row.id, label, row.url), 0, wxALIGN_CENTER_VERTICAL);
    }
    column->Add(grid, 0, wxALL, 8);
    page->SetSizer(column);
    return page;
}

}  // namespace

COptionsPropSheet::COptionsPropSheet(wxWindow* parent, int firstPage, CStartupOptions& startup, CAppLookOptions& look)
    : m_startup(startup), m_look(look)
{
    // The style decides which kind of book control Create builds, so it has to be set before
    // Create.
    SetSheetStyle(wxPROPSHEET_LISTBOOK);
    Create(parent, wxID_ANY, Text(IDS_OPTION_TITLE));
    CreateButtons(wxOK | wxCANCEL);
    // The book exists only after Create, and each page needs it as its parent window.
    wxBookCtrlBase* book = GetBookCtrl();
    m_startupPage = new CStartupPage(book, startup);
    m_themePage = new CThemePage(book, look);
    book->AddPage(m_startupPage, "Start up", firstPage == kStartupPage);
    book->AddPage(m_themePage, "Appearance", firstPage == kThemePage);
    book->AddPage(CreateResourcePage(book), "Resources", firstPage == kResourcePage);
    // Gives the dialog its final size from its pages. PlaceOnScreen works with that size and so
    // has to come afterwards.
    LayoutDialog();
    PlaceOnScreen();
    // Skip passes the click on to the dialog's own OK handling, which closes it. Without Skip the
    // click ends here, and the dialog stays open after the message so that the size can be
    // corrected.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        if (StorePages())
            event.Skip();
        else
            wxMessageBox("Please enter an integer between 1 and 16.", Text(IDS_APP_TITLE), wxOK | wxICON_EXCLAMATION,
                         this);
    }, wxID_OK);
}

bool COptionsPropSheet::StorePages()
{
    // Works on a copy and commits it only when the page accepts its values. The appearance page
    // cannot refuse, so it is stored last and both records change together or not at all.
    CStartupOptions startup = m_startup;
    if (!m_startupPage->StoreInto(startup))
        return false;
    m_startup = startup;
    m_themePage->StoreInto(m_look);
    return true;
}

void COptionsPropSheet::PlaceOnScreen()
{
    // A dialog that lies on no display is measured against the first one.
    int display = wxDisplay::GetFromWindow(this);
    wxDisplay screen(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display));
    wxRect work = screen.GetClientArea();
    wxRect frame = GetRect();
    // wxRect's right and bottom are the last pixels inside, while SheetRect's lie one past them,
    // hence the + 1. With x = 100 and width 400, GetRight gives 499 and the edge is 500.
    SheetRect rect{frame.GetLeft(), frame.GetTop(), frame.GetRight() + 1, frame.GetBottom() + 1};
    PlaceSheetOnScreen(rect, screen.GetGeometry().GetWidth(), work.GetBottom() + 1);
    if (rect.left != frame.GetLeft() || rect.top != frame.GetTop())
        Move(rect.left, rect.top);
}

}  // namespace rwshell
