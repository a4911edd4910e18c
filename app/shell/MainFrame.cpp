#include "MainFrame.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/confbase.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/tooltip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "AboutDialog.h"
#include "App.h"
#include "Brimcast.h"
#include "SWFMovieData.h"
#include "DesktopAlert.h"
#include "MovieFiles.h"
#include "OptionsSheet.h"
#include "CharacterInfoPane.h"
#include "CharacterLabels.h"
#include "PlayerView.h"
#include "ScriptView.h"
#include "ZoomSlider.h"
#include "CommandIds.h"
#include "Document.h"
#include "FilePaths.h"
#include "RibbonLayout.h"
#include "Screenshot.h"
#include "StringTable.h"
#include "WxText.h"
#include "WorkMessages.h"

namespace rwshell {

namespace {

wxArtID ArtIdOf(RibbonArt art)
{
    switch (art) {
    case RibbonArt::Open: return wxART_FILE_OPEN;
    case RibbonArt::Save: return wxART_FILE_SAVE;
    case RibbonArt::SaveAs: return wxART_FILE_SAVE_AS;
    case RibbonArt::Parse: return wxART_EXECUTABLE_FILE;
    case RibbonArt::Extract: return wxART_HARDDISK;
    case RibbonArt::Folder: return wxART_FOLDER_OPEN;
    case RibbonArt::Find: return wxART_FIND;
    case RibbonArt::Search: return wxART_FIND_AND_REPLACE;
    case RibbonArt::Help: return wxART_HELP;
    case RibbonArt::Info: return wxART_INFORMATION;
    case RibbonArt::Options: return wxART_LIST_VIEW;
    case RibbonArt::Quit: return wxART_QUIT;
    case RibbonArt::Close: return wxART_CLOSE;
    case RibbonArt::Explorer: return wxART_FOLDER;
    case RibbonArt::TagInfo: return wxART_REPORT_VIEW;
    case RibbonArt::Resource: return wxART_HELP_BOOK;
    case RibbonArt::MovieInfo: return wxART_TIP;
    case RibbonArt::ShowAll: return wxART_PLUS;
    case RibbonArt::HideAll: return wxART_MINUS;
    case RibbonArt::AutoHide: return wxART_GO_DOWN;
    case RibbonArt::ResetLayout: return wxART_UNDO;
    case RibbonArt::Style: return wxART_HELP_SETTINGS;
    case RibbonArt::Image: return wxART_NORMAL_FILE;
    case RibbonArt::Text: return wxART_HELP_PAGE;
    case RibbonArt::Sound: return wxART_HELP_SIDE_PANEL;
    case RibbonArt::Video: return wxART_GO_FORWARD;
    case RibbonArt::Script: return wxART_EDIT;
    case RibbonArt::Mail: return wxART_NEW;
    case RibbonArt::Web: return wxART_GO_HOME;
    case RibbonArt::Manual: return wxART_HELP_BOOK;
    case RibbonArt::None: break;
    }
    return wxART_MISSING_IMAGE;
}

wxBitmap ArtBitmap(RibbonArt art, int size)
{
    return wxArtProvider::GetBitmap(ArtIdOf(art), wxART_TOOLBAR, wxSize(size, size));
}

// The pane names and their captions, in the order of the layout commands.
struct PaneSpec {
    const char* name;
    unsigned caption;
    int id;
    int toggleCommand;
    wxSize size;
};
const PaneSpec kPanes[] = {
    {"explorer", IDS_EXPLORER_PANE, ID_EXPLORER_PANE, ID_VIEW_EXPLORER, wxSize(320, 600)},
    {"resource", IDS_RESOURCE_PANE, ID_RESOURCE_PANE, ID_VIEW_RESOURCE, wxSize(300, 500)},
    {"movieinfo", IDS_MOVIE_INFO_PANE, ID_MOVIE_INFO_PANE, ID_VIEW_MOVIE_INF, wxSize(300, 450)},
    {"taginfo", IDS_TAG_INFO_PANE, ID_TAG_INFO_PANE, ID_VIEW_TAG_INF, wxSize(600, 300)},
};

// The status bar's fields.
enum StatusField { kTextField, kProgressField, kColourField, kZoomLabelField, kZoomSliderField, kStatusFieldCount };
constexpr int kProgressMaxWidth = 450;

// The views that take turns in the main area.
enum MainAreaPage { kPlayerPage = 0, kScriptPage = 1, kThumbnailsPage = 2 };

bool StatusLogEnabled()
{
    const char* value = std::getenv("REELWRIGHT_STATUS_LOG");
    return value != nullptr && value[0] == '1';
}

}  // namespace

CMainFrame::CMainFrame(CReelwrightApp& app, CReelwrightDoc& document, wxConfigBase& config)
    : wxFrame(nullptr, wxID_ANY, Text(IDS_APP_TITLE), wxDefaultPosition, wxSize(1280, 860)),
      m_app(app), m_document(document), m_config(config)
{
    m_exportFormats.Load(m_config);
    m_openFolder = LoadOpenFolderOption(m_config);
    m_searchOptions.Load(m_config);

    m_aui.SetManagedWindow(this);
    CreateRibbon();
    CreateStatusBarElements();
    CreatePanes();
    BindCommands();
    m_aui.Update();
    m_initialLayout = m_aui.SavePerspective();
    ApplyLook(m_app.LookOptions().ApplicationLook);
    if (m_app.LookOptions().RTLLayout)
        ApplyLayoutDirection();
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
}

CMainFrame::~CMainFrame()
{
    m_aui.UnInit();
}

void CMainFrame::CreateRibbon()
{
    // The application button opens the application menu; the ribbon takes the rest of
    // the top row.
    auto* top = new wxPanel(this, wxID_ANY);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* appButton = new wxButton(top, wxID_ANY, "File", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    appButton->SetBitmap(ArtBitmap(RibbonArt::Open, 16));
    appButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowApplicationMenu(); });
    row->Add(appButton, 0, wxALIGN_TOP | wxALL, 2);

    m_ribbon = new wxRibbonBar(top, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxRIBBON_BAR_FLOW_HORIZONTAL | wxRIBBON_BAR_SHOW_PAGE_LABELS |
                                   wxRIBBON_BAR_SHOW_PANEL_EXT_BUTTONS | wxRIBBON_BAR_SHOW_HELP_BUTTON);
    for (const RibbonCategory& category : RibbonCategories()) {
        auto* page = new wxRibbonPage(m_ribbon, wxID_ANY, wxString::FromUTF8(category.caption));
        for (const RibbonPanel& panelSpec : category.panels) {
            auto* panel = new wxRibbonPanel(page, wxID_ANY, wxString::FromUTF8(panelSpec.caption), wxNullBitmap,
                                            wxDefaultPosition, wxDefaultSize, wxRIBBON_PANEL_NO_AUTO_MINIMISE);
            auto* panelSizer = new wxBoxSizer(wxHORIZONTAL);
            wxRibbonButtonBar* buttons = nullptr;
            wxBoxSizer* column = nullptr;
            int rowsInColumn = 0;
            wxStaticText* pendingLabel = nullptr;
            for (const RibbonElement& element : panelSpec.elements) {
                switch (element.kind) {
                case RibbonElementKind::Button:
                case RibbonElementKind::MenuButton: {
                    if (buttons == nullptr) {
                        buttons = new wxRibbonButtonBar(panel, wxID_ANY);
                        panelSizer->Add(buttons, 0, wxEXPAND);
                    }
                    wxString caption = element.caption ? wxString::FromUTF8(element.caption) : wxString();
                    auto kind = element.kind == RibbonElementKind::MenuButton ? wxRIBBON_BUTTON_HYBRID
                                                                              : wxRIBBON_BUTTON_NORMAL;
                    if (element.id == ID_VIEW_APPLOOK)
                        kind = wxRIBBON_BUTTON_DROPDOWN;
                    m_buttonBars[element.id] = buttons;
                    if (element.large)
                        buttons->AddButton(element.id, caption, ArtBitmap(element.art, 32), ArtBitmap(element.art, 16),
                                           wxNullBitmap, wxNullBitmap, kind, wxString());
                    else
                        buttons->AddButton(element.id, caption, ArtBitmap(element.art, 16), wxString(), kind);
                    break;
                }
                case RibbonElementKind::Picture:
                    panelSizer->Add(new wxStaticBitmap(panel, wxID_ANY, ArtBitmap(element.art, 32)), 0,
                                    wxALIGN_CENTER_VERTICAL | wxALL, 4);
                    break;
                case RibbonElementKind::Label:
                    pendingLabel = new wxStaticText(panel, wxID_ANY, wxString::FromUTF8(element.caption));
                    break;
                case RibbonElementKind::Combo:
                case RibbonElementKind::Check: {
                    if (column == nullptr || rowsInColumn == 3) {
                        column = new wxBoxSizer(wxVERTICAL);
                        panelSizer->Add(column, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
                        rowsInColumn = 0;
                    }
                    wxWindow* control = nullptr;
                    if (element.kind == RibbonElementKind::Combo) {
                        auto* combo = new wxComboBox(panel, wxID_ANY, wxString(), wxDefaultPosition,
                                                     wxSize(element.width, -1));
                        m_combos[element.id] = combo;
                        control = combo;
                    } else {
                        // Window ids stop below the command ids: the check box carries its
                        // command in its binding.
                        auto* check = new wxCheckBox(panel, wxID_ANY, wxString::FromUTF8(element.caption));
                        const int id = element.id;
                        check->Bind(wxEVT_CHECKBOX, [this, id](wxCommandEvent&) { RunCommand(id); });
                        check->Bind(wxEVT_UPDATE_UI, [this, id](wxUpdateUIEvent& event) { UpdateCheck(id, event); });
                        control = check;
                    }
                    if (pendingLabel != nullptr) {
                        auto* line = new wxBoxSizer(wxHORIZONTAL);
                        line->Add(pendingLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
                        line->Add(control, 1, wxALIGN_CENTER_VERTICAL);
                        column->Add(line, 0, wxEXPAND | wxBOTTOM, 2);
                        pendingLabel = nullptr;
                    } else {
                        column->Add(control, 0, wxBOTTOM, 2);
                    }
                    ++rowsInColumn;
                    break;
                }
                case RibbonElementKind::Separator:
                    column = nullptr;
                    break;
                case RibbonElementKind::Placeholder:
                    // Kept empty and zero wide: nothing to show.
                    break;
                }
            }
            panel->SetSizer(panelSizer);
        }
    }
    m_ribbon->Realise();
    m_ribbon->HidePage(kFormatsCategory);
    m_ribbon->Bind(wxEVT_RIBBONBAR_PAGE_CHANGED, [this](wxRibbonBarEvent&) { OnRibbonPageChanged(); });
    m_ribbon->Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, [this](wxRibbonButtonBarEvent& event) { RunCommand(event.GetId()); });
    m_ribbon->Bind(wxEVT_RIBBONBUTTONBAR_DROPDOWN_CLICKED, [this](wxRibbonButtonBarEvent& event) {
        ShowRibbonDropDown(event.GetId(), event.GetBar());
    });
    row->Add(m_ribbon, 1, wxEXPAND);
    top->SetSizer(row);
    m_aui.AddPane(top, wxAuiPaneInfo().Name("ribbon").Top().CaptionVisible(false).PaneBorder(false).Floatable(false)
                           .Movable(false).Resizable(false).DockFixed().Layer(10).BestSize(top->GetBestSize())
                           .MinSize(top->GetBestSize()));
}

void CMainFrame::OnRibbonPageChanged()
{
    // The Formats tab belongs to the Extract tab; Home and View hide it, ActionScript
    // leaves it as it is.
    int page = m_ribbon->GetActivePage();
    if (page == kExtractCategory)
        m_ribbon->ShowPage(kFormatsCategory, true);
    else if (page == kHomeCategory || page == kViewCategory)
        m_ribbon->ShowPage(kFormatsCategory, false);
    else
        return;
    m_ribbon->Realise();
}

void CMainFrame::ShowRibbonDropDown(int id, wxRibbonButtonBar* bar)
{
    const RibbonElement* element = FindRibbonElement(id);
    if (element == nullptr || element->items.empty())
        return;
    wxMenu menu;
    for (const RibbonItem& item : element->items) {
        if (item.id == 0)
            menu.AppendSeparator();
        else if (m_checkStates.count(item.id) != 0)
            menu.AppendCheckItem(item.id, wxString::FromUTF8(item.caption));
        else
            menu.Append(item.id, wxString::FromUTF8(item.caption));
    }
    bar->PopupMenu(&menu);
}

void CMainFrame::ShowApplicationMenu()
{
    wxMenu menu;
    for (const AppMenuEntry& entry : ApplicationMenu()) {
        if (entry.id == 0) {
            menu.AppendSeparator();
            continue;
        }
        wxString caption = wxString::FromUTF8(entry.caption);
        if (!entry.items.empty()) {
            auto* sub = new wxMenu;
            for (const RibbonItem& item : entry.items)
                sub->Append(item.id, wxString::FromUTF8(item.caption));
            menu.AppendSubMenu(sub, caption);
        } else {
            auto* item = new wxMenuItem(&menu, entry.id, caption);
            item->SetBitmap(ArtBitmap(entry.art, 16));
            menu.Append(item);
        }
    }
    if (m_recentFiles != nullptr && m_recentFiles->GetSize() > 0) {
        auto* recent = new wxMenu;
        for (int i = 0; i < m_recentFiles->GetSize(); ++i) {
            const std::string& path = (*m_recentFiles)[i];
            if (path.empty())
                continue;
            int id = wxID_FILE1 + i;
            recent->Append(id, wxString::Format("&%d %s", i + 1, wxString::FromUTF8(path)));
            recent->Bind(wxEVT_MENU, [this, path](wxCommandEvent&) {
                if (QueryOpenMovie(true))
                    m_app.OpenDocumentFile(path);
            }, id);
        }
        menu.AppendSeparator();
        menu.AppendSubMenu(recent, kRecentDocumentsCaption);
    }
    PopupMenu(&menu, 0, 0);
}

void CMainFrame::CreateStatusBarElements()
{
    wxStatusBar* bar = CreateStatusBar(kStatusFieldCount);
    // Tall enough for the zoom slider.
    bar->SetMinHeight(30);
    const int widths[kStatusFieldCount] = {-1, 460, 80, 60, 130};
    bar->SetStatusWidths(kStatusFieldCount, widths);
    bar->SetStatusText(Text(IDS_READY), kTextField);

    m_backgroundColour = new wxColourPickerCtrl(bar, wxID_ANY, *wxWHITE);
    m_backgroundColour->SetToolTip(Text(IDS_BG_COLOR_TIP));
    m_fitButton = new wxBitmapButton(bar, wxID_ANY, wxArtProvider::GetBitmap(wxART_FULL_SCREEN, wxART_BUTTON,
                                                                             wxSize(14, 14)));
    m_fitButton->SetToolTip(Text(IDS_FIT_TIP));
    m_zoomLabel = new wxStaticText(bar, wxID_ANY, "100%", wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    m_zoomLabel->SetToolTip(Text(IDS_ZOOM_LABEL_TIP));
    // Zoom controls of the player view: the slider spans 0..400 with 100% in the middle,
    // the label resets the zoom, the button fits the movie to the player area.
    m_zoomSlider = new wxSlider(bar, ID_ZOOM_SLIDER, kZoomSliderMiddle, kZoomSliderMin, kZoomSliderMax);
    m_zoomSlider->SetLineSize(10);
    m_zoomSlider->SetName(Text(IDS_ZOOM_SLIDER));
    m_zoomSlider->SetToolTip(Text(IDS_ZOOM_SLIDER_TIP));
    m_zoomPosition = kZoomSliderMiddle;
    m_zoomSlider->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { OnZoomSlider(); });
    m_zoomLabel->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
        if (m_zoomLabel->IsEnabled())
            ResetZoom();
    });
    m_fitButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FitToPlayerArea(); });
    m_backgroundColour->Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& event) {
        wxColour colour = event.GetColour();
        m_playerView->SetBackgroundColor((static_cast<unsigned>(colour.Red()) << 16) |
                                         (static_cast<unsigned>(colour.Green()) << 8) | colour.Blue());
    });
    bar->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        PlaceStatusControls();
        event.Skip();
    });
}

void CMainFrame::PlaceStatusControls()
{
    wxStatusBar* bar = GetStatusBar();
    wxRect field;
    bar->GetFieldRect(kColourField, field);
    int half = field.width / 2;
    m_backgroundColour->SetSize(field.x, field.y, half, field.height);
    m_fitButton->SetSize(field.x + half, field.y, field.width - half, field.height);
    bar->GetFieldRect(kZoomLabelField, field);
    m_zoomLabel->SetSize(field.x, field.y + (field.height - m_zoomLabel->GetBestSize().y) / 2, field.width, -1);
    bar->GetFieldRect(kZoomSliderField, field);
    m_zoomSlider->SetSize(field.x, field.y, field.width, field.height);
    if (m_progress != nullptr) {
        bar->GetFieldRect(kProgressField, field);
        m_progress->SetSize(field.x, field.y, std::min(field.width, kProgressMaxWidth), field.height);
    }
}

void CMainFrame::CreatePanes()
{
    auto caption = new wxPanel(this, ID_VIEW_CAPTION_BAR);
    m_caption = new wxStaticText(caption, wxID_ANY, Text(IDS_NO_MOVIE));
    m_caption->SetToolTip(Text(IDS_NO_MOVIE));
    auto* captionSizer = new wxBoxSizer(wxHORIZONTAL);
    captionSizer->Add(m_caption, 1, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    caption->SetSizer(captionSizer);
    m_aui.AddPane(caption, wxAuiPaneInfo().Name("caption").Top().Layer(5).CaptionVisible(false).PaneBorder(false)
                               .DockFixed().Floatable(false).BestSize(-1, 26).MinSize(-1, 26));

    // The main area: the views take turns in it (the player first).
    m_mainArea = new wxSimplebook(this, wxID_ANY);
    m_playerView = new rwbrowser::CReelwrightView(m_mainArea);
    m_scriptView = new rwbrowser::CScriptView(m_mainArea);
    m_mainArea->AddPage(m_playerView, "player", true);
    m_mainArea->AddPage(m_scriptView, "script", false);
    // The thumbnails view shows nothing; it only takes the area when asked to.
    m_mainArea->AddPage(new wxWindow(m_mainArea, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "ThumbnailsView"),
                        "thumbnails", false);
    m_aui.AddPane(m_mainArea, wxAuiPaneInfo().Name("player").CenterPane());

    for (const PaneSpec& layout : kPanes) {
        wxWindow* pane = nullptr;
        if (layout.id == ID_TAG_INFO_PANE) {
            // The character information pane: its controls' Hide hides it.
            m_tagInfo = new rwbrowser::CTagInfWnd(this, layout.id);
            m_tagInfo->SetSize(layout.size);
            m_tagInfo->onHide = [this, name = layout.name] {
                m_aui.GetPane(name).Hide();
                m_aui.Update();
            };
            pane = m_tagInfo;
        } else {
            pane = new wxPanel(this, layout.id, wxDefaultPosition, layout.size);
        }
        wxAuiPaneInfo info;
        info.Name(layout.name).Caption(Text(layout.caption)).BestSize(layout.size).Gripper(false).CloseButton(true)
            .MinimizeButton(true).Floatable(true);
        if (layout.id == ID_EXPLORER_PANE)
            info.Left().Layer(1);
        else if (layout.id == ID_RESOURCE_PANE)
            info.Right().Layer(1).Row(0).Position(0);
        else if (layout.id == ID_MOVIE_INFO_PANE)
            info.Right().Layer(1).Row(0).Position(1);
        else
            info.Bottom().Layer(0);
        m_aui.AddPane(pane, info);
    }
}

void CMainFrame::BindCommands()
{
    m_commands[ID_FILE_OPEN] = [this] { m_app.OnFileOpen(); };
    m_commands[ID_APP_EXIT] = [this] { Close(); };
    m_commands[ID_FILE_CLOSE] = [this] {
        if (!QueryOpenMovie(true))
            return;
        m_document.NewDocument();
        SetTitle(Text(IDS_APP_TITLE));
        m_caption->SetLabel(Text(IDS_NO_MOVIE));
        // The stage is emptied with the document.
        m_playerView->StopMovie();
        m_playerView->CreatePlayer();
        UpdateZoomControls();
    };
    // Dialogs and the script search.
    m_commands[ID_BUTTON_OPTION] = [this] { OpenOptionsSheet(kStartupPage); };
    m_commands[ID_APP_ABOUT] = [this] {
        CAboutDlg about(this);
        about.ShowModal();
    };
    m_commands[ID_BUTTON_ABOUT_THIRD_LIBS] = [this] {
        CAboutLibsDlg about(this);
        about.ShowModal();
    };
    m_commands[ID_BUTTON_SCRIPTS_SEARCH] = [this] { SearchScripts(); };
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(IsScriptViewActive()); },
         ID_BUTTON_SCRIPTS_SEARCH);
    m_commands[ID_BUTTON_PARSE_MOVIE] = [this] {
        if (m_document.GetPathName().empty())
            ShowRefusal(IDS_NO_MOVIE_SELECTED, IDS_LINK_SELECT_MOVIE_TO_VIEW, ID_FILE_OPEN, RefusalImage::NoMovie);
        else if (m_document.GetMovie() == nullptr && !m_parsing)
            StartParse(m_document.GetWorkingFile());
    };
    for (int id : {ID_BUTTON_EXTRACT_ALL, ID_BUTTON_EXTRACT_SWF}) {
        m_commands[id] = [this] {
            if (m_document.GetMovie() == nullptr)
                ShowRefusal(IDS_MOVIE_NOT_PARSED, IDS_LINK_PARSE_MOVIE, ID_BUTTON_PARSE_MOVIE, RefusalImage::NotParsed);
        };
        Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(!m_document.GetPathName().empty()); }, id);
    }
    m_commands[ID_BUTTON_SAVE_AS] = [this] { RunCommand(m_document.OpenedAsSWF() ? ID_BUTTON_SAVE_AS_EXE : ID_BUTTON_SAVE_AS_SWF); };
    m_commands[ID_BUTTON_SAVE_AS_SWF] = [this] { SaveAs(false); };
    m_commands[ID_BUTTON_SAVE_AS_EXE] = [this] { SaveAs(true); };
    for (int look = ID_VIEW_APPLOOK_FIRST; look <= ID_VIEW_APPLOOK_WINDOWS_7; ++look) {
        m_commands[look] = [this, look] { ApplyLook(look); };
        m_checkStates[look] = [this, look] { return m_app.LookOptions().ApplicationLook == look; };
    }
    m_commands[ID_VIEW_RTL] = [this] {
        int& rtl = m_app.LookOptions().RTLLayout;
        rtl = rtl ? 0 : 1;
        ApplyLayoutDirection();
    };
    m_checkStates[ID_VIEW_RTL] = [this] { return m_app.LookOptions().RTLLayout != 0; };
    for (const PaneSpec& layout : kPanes) {
        const char* name = layout.name;
        m_commands[layout.toggleCommand] = [this, name] { TogglePane(name); };
    }
    m_commands[ID_BUTTON_SHOW_ALL_PANES] = [this] { ShowAllPanes(true); };
    m_commands[ID_BUTTON_HIDE_ALL_PANES] = [this] { ShowAllPanes(false); };
    m_commands[ID_BUTTON_RESET_WINDOW_LAYOUT] = [this] { ResetWindowLayout(); };
    m_commands[ID_VIEW_CAPTION_BAR] = [this] { TogglePane("caption"); };
    m_checkStates[ID_VIEW_CAPTION_BAR] = [this] { return m_aui.GetPane("caption").IsShown(); };
    m_checkStates[ID_VIEW_STATUS_BAR] = [this] { return GetStatusBar()->IsShown(); };
    m_commands[ID_VIEW_STATUS_BAR] = [this] {
        GetStatusBar()->Show(!GetStatusBar()->IsShown());
        SendSizeEvent();
    };
    // Switches that only change an option record.
    const std::pair<int, int*> toggles[] = {
        {ID_CHECK_OPEN_EXPORT_FOLDER, &m_openFolder},
        {ID_CHECK_SCRIPTS_SEARCH_REG_EXPR, &m_searchOptions.RegExpr},
        {ID_CHECK_SCRIPTS_SEARCH_UP, &m_searchOptions.ToUp},
        {ID_CHECK_SCRIPTS_SEARCH_WHOLE_WORD, &m_searchOptions.MatchWholeWord},
        {ID_CHECK_SCRIPTS_SEARCH_IGNORE_CASE, &m_searchOptions.IgnoreCase},
    };
    for (auto [id, value] : toggles) {
        int* field = value;
        m_commands[id] = [field] { *field = *field ? 0 : 1; };
        m_checkStates[id] = [field] { return *field != 0; };
    }
    // Each format button, its two items, its names text and the value it shows.
    struct FormatChoice {
        int button, nativeItem, swfItem;
        unsigned names;
        int* value;
    };
    const FormatChoice formats[] = {
        {ID_BUTTON_IMAGE_FORMAT, ID_BUTTON_IMAGE_FORMAT_BMP, ID_BUTTON_IMAGE_FORMAT_SWF, IDS_IMAGE_FORMATS, &m_exportFormats.Image},
        {ID_BUTTON_TEXT_FORMAT, ID_BUTTON_TEXT_FORMAT_TEXT, ID_BUTTON_TEXT_FORMAT_SWF, IDS_TEXT_FORMATS, &m_exportFormats.Text},
        {ID_BUTTON_SOUND_FORMAT, ID_BUTTON_SOUND_FORMAT_SOUND, ID_BUTTON_SOUND_FORMAT_SWF, IDS_SOUND_FORMATS, &m_exportFormats.Sound},
        {ID_BUTTON_VIDEO_FORMAT, ID_BUTTON_VIDEO_FORMAT_VIDEO, ID_BUTTON_VIDEO_FORMAT_SWF, IDS_VIDEO_FORMATS, &m_exportFormats.Video},
        {ID_BUTTON_ACTION_SCRIPT_FORMAT, ID_BUTTON_ACTION_SCRIPT_FORMAT_AS, ID_BUTTON_ACTION_SCRIPT_FORMAT_BIN, IDS_ACTION_FORMATS,
         &m_exportFormats.Action},
    };
    for (const FormatChoice& format : formats) {
        auto choose = [this, format](int value) {
            *format.value = value;
            ShowFormatCaption(format.button, format.names, value);
        };
        m_commands[format.nativeItem] = [choose] { choose(0); };
        m_commands[format.swfItem] = [choose] { choose(1); };
        m_checkStates[format.nativeItem] = [field = format.value] { return *field == 0; };
        m_checkStates[format.swfItem] = [field = format.value] { return *field != 0; };
        ShowFormatCaption(format.button, format.names, *format.value);
    }
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
        if (m_commands.count(event.GetId()) != 0)
            RunCommand(event.GetId());
        else
            event.Skip();
    });
    m_combos[ID_COMBO_FILE]->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
        std::string path = m_combos[ID_COMBO_FILE]->GetValue().utf8_string();
        if (!path.empty() && QueryOpenMovie(true))
            m_app.OpenDocumentFile(path);
    });
    m_combos[ID_COMBO_FILE]->Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent&) {
        wxComboBox* box = m_combos[ID_COMBO_FILE];
        wxString text = box->GetValue();
        box->Clear();
        if (m_recentFiles != nullptr)
            for (const std::string& entry : m_recentFiles->Entries())
                box->Append(wxString::FromUTF8(entry));
        box->ChangeValue(text);
    });
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { UpdateCheck(event.GetId(), event); });
    DragAcceptFiles(true);
    Bind(wxEVT_DROP_FILES, [this](wxDropFilesEvent& event) {
        // Only the first file of a drop is opened.
        if (event.GetNumberOfFiles() > 0 && QueryOpenMovie(true))
            m_app.OpenDocumentFile(event.GetFiles()[0].utf8_string());
    });
    Bind(wxEVT_THREAD, &CMainFrame::OnWorkProgress, this, WM_WORK_PROGRESS);
    Bind(wxEVT_THREAD, &CMainFrame::OnParseDone, this, WM_PARSE_DONE);
    Bind(wxEVT_THREAD, &CMainFrame::OnParseFailed, this, WM_PARSE_FAILED);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        event.Enable(m_document.GetMovie() == nullptr && !m_parsing);
    }, ID_BUTTON_PARSE_MOVIE);
}

void CMainFrame::UpdateCheck(int id, wxUpdateUIEvent& event)
{
    auto it = m_checkStates.find(id);
    if (it != m_checkStates.end())
        event.Check(it->second());
    else
        event.Skip();
}

void CMainFrame::ShowFormatCaption(int buttonId, unsigned namesId, int value)
{
    auto bar = m_buttonBars.find(buttonId);
    const RibbonElement* element = FindRibbonElement(buttonId);
    if (bar == m_buttonBars.end() || element == nullptr || element->caption == nullptr)
        return;
    bar->second->SetButtonText(buttonId, wxString::FromUTF8(FormatButtonCaption(element->caption, namesId, value)));
}

void CMainFrame::ShowRefusal(unsigned textId, unsigned linkTextId, int linkCommand, RefusalImage image)
{
    ShowDesktopAlert(this, textId, linkTextId, linkCommand, image, wxGetMousePosition() + wxPoint(16, 16));
}

void CMainFrame::SaveAs(bool projector)
{
    if (m_document.GetPathName().empty()) {
        ShowRefusal(IDS_SAVE_WITHOUT_MOVIE, IDS_LINK_SELECT_MOVIE, ID_FILE_OPEN, RefusalImage::NoMovie);
        return;
    }
    std::string proposed = m_document.GetPathName();
    if (projector == m_document.OpenedAsSWF())
        proposed = ReplaceFileExt(proposed, projector ? "exe" : "swf");
    wxString filter = wxString::FromUTF8(FileDialogFilter(projector ? IDS_SAVE_EXE_FILTER : IDS_SAVE_SWF_FILTER, false));
    wxFileDialog prompt(this, Text(IDS_SAVE_AS_TITLE), wxString::FromUTF8(GetFolderPart(proposed)),
                        wxString::FromUTF8(GetFileNamePart(proposed)), filter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (prompt.ShowModal() != wxID_OK)
        return;
    std::string target = prompt.GetPath().utf8_string();
    // The engine's copy and build never empty the file they read from.
    bool saved = projector && m_document.OpenedAsSWF()
                     ? BuildProjector(target.c_str(), m_document.GetPathName().c_str())
                     : CopyFileRetry(target.c_str(), projector ? m_document.GetPathName().c_str()
                                                               : m_document.GetWorkingFile().c_str());
    if (!saved)
        wxMessageBox(Text(IDS_SAVE_DOCUMENT_FAILED), Text(IDS_APP_TITLE), wxOK | wxICON_ERROR, this);
}

void CMainFrame::ApplyLook(int look)
{
    // The colours of the parts we draw; native widgets keep the desktop's look.
    struct LookColours {
        int look;
        unsigned long primary, secondary, tertiary;
    };
    static const LookColours kLooks[] = {
        {ID_VIEW_APPLOOK_OFF_2007_BLUE, 0xC4D8F0, 0x9DBBE6, 0xFFD56E},
        {ID_VIEW_APPLOOK_OFF_2007_BLACK, 0x535353, 0x3A3A3A, 0xFFC04F},
        {ID_VIEW_APPLOOK_OFF_2007_SILVER, 0xD9DDE6, 0xB5BCCB, 0xFFD56E},
        {ID_VIEW_APPLOOK_OFF_2007_AQUA, 0xC9DCE3, 0x8FB6C4, 0xFFD56E},
        {ID_VIEW_APPLOOK_WINDOWS_7, 0xDFE9F5, 0xC2D4EA, 0xFAE39E},
    };
    m_app.LookOptions().ApplicationLook = look;
    const LookColours* colours = &kLooks[0];
    for (const LookColours& entry : kLooks)
        if (entry.look == look)
            colours = &entry;
    auto rgb = [](unsigned long value) { return wxColour((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF); };
    m_ribbon->GetArtProvider()->SetColourScheme(rgb(colours->primary), rgb(colours->secondary),
                                                rgb(colours->tertiary));
    wxAuiDockArt* dockArt = m_aui.GetArtProvider();
    dockArt->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_COLOUR, rgb(colours->secondary));
    dockArt->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_COLOUR, rgb(colours->primary));
    if (m_playerView != nullptr)
        m_playerView->ApplyLook({colours->primary, colours->secondary});
    m_ribbon->Refresh();
    m_aui.Update();
    Refresh();
}

void CMainFrame::ApplyLayoutDirection()
{
    SetLayoutDirection(m_app.LookOptions().RTLLayout ? wxLayout_RightToLeft : wxLayout_LeftToRight);
    m_aui.Update();
    Refresh();
}

void CMainFrame::RunCommand(int id)
{
    auto it = m_commands.find(id);
    if (it != m_commands.end())
        it->second();
}

void CMainFrame::TogglePane(const char* name)
{
    wxAuiPaneInfo& pane = m_aui.GetPane(name);
    if (!pane.IsOk())
        return;
    pane.Show(!pane.IsShown());
    m_aui.Update();
}

void CMainFrame::ShowAllPanes(bool show)
{
    for (const PaneSpec& layout : kPanes)
        m_aui.GetPane(layout.name).Show(show);
    m_aui.Update();
}

void CMainFrame::ResetWindowLayout()
{
    m_aui.LoadPerspective(m_initialLayout);
    GetStatusBar()->Show();
    SendSizeEvent();
}

void CMainFrame::AttachRecentFileList(CMRUList* recentFiles)
{
    m_recentFiles = recentFiles;
    m_scriptSearches = std::make_unique<CMRUList>(kScriptSearchSection, "Script%d", kMaxListSize, false);
    m_scriptSearches->ReadList(m_config);
    const CStartupOptions& startup = m_app.StartupOptions();
    m_exportDirs = std::make_unique<CMRUList>(kExportDirSection, "Path%d", startup.ExportDirCapacity(), true);
    m_exportDirs->ReadList(m_config);
    if (startup.SavMRUExportDirs && startup.AutoSetExportDir)
        m_combos[ID_COMBO_EXPORT_PATH]->ChangeValue(wxString::FromUTF8(m_exportDirs->GetFirstEntry()));
}

void CMainFrame::ReportStatus(const std::string& text)
{
    if (StatusLogEnabled()) {
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }
}

void CMainFrame::SetStatusText(unsigned stringId)
{
    GetStatusBar()->SetStatusText(Text(stringId), kTextField);
    ReportStatus("status: " + std::string(LoadResString(stringId)));
}

void CMainFrame::ShowProgressBar(bool show)
{
    wxStatusBar* bar = GetStatusBar();
    if (!show) {
        if (m_progress != nullptr)
            m_progress->Destroy();
        m_progress = nullptr;
        return;
    }
    wxRect field;
    bar->GetFieldRect(kProgressField, field);
    // No room, no bar: progress is then dropped.
    if (field.width < 20 || m_progress != nullptr)
        return;
    m_progress = new wxGauge(bar, ID_PROGRESS_BAR, 10000, field.GetPosition(),
                             wxSize(std::min(field.width, kProgressMaxWidth), field.height));
    m_progress->SetValue(0);
}


void CMainFrame::OnMovieOpened(const std::string& path)
{
    m_caption->SetLabel(wxString::FromUTF8(path));
    m_caption->SetToolTip(wxString::FromUTF8(path));
    m_combos[ID_COMBO_FILE]->ChangeValue(wxString::FromUTF8(path));
    ShowOpenedMovie(m_document.GetWorkingFile());
    // The resource tree parses the movie on its first expansion; until it exists the
    // movie is parsed as soon as it is open.
    StartParse(m_document.GetWorkingFile());
}

void CMainFrame::ShowOpenedMovie(const std::string& path)
{
    // A fresh player with the movie's colour plays the opened movie whole. A header that
    // cannot be read leaves the colour white.
    SWFMovieData::CMovieProperty header;
    wxColour colour = *wxWHITE;
    int width = 0;
    int height = 0;
    if (ParseSWFProperty(&header, path.c_str()) >= 1) {
        colour = wxColour(header.background & 0xFF, (header.background >> 8) & 0xFF, (header.background >> 16) & 0xFF);
        width = header.width;
        height = header.height;
    }
    m_backgroundColour->SetColour(colour);
    m_tagInfo->ClearMovie();
    m_playerView->CreatePlayer();
    m_playerView->SetBackgroundColor((static_cast<unsigned>(colour.Red()) << 16) |
                                     (static_cast<unsigned>(colour.Green()) << 8) | colour.Blue());
    PlayMovie(path, width, height);
}

bool CMainFrame::StartParse(const std::string& path)
{
    if (m_worker.IsRunning() || m_closing)
        return false;
    auto* context = new CSWFParseContext(&m_notify, path);
    context->progressMessage = WM_WORK_PROGRESS;
    context->failureMessage = WM_PARSE_FAILED;
    context->doneMessage = WM_PARSE_DONE;
    ShowProgressBar(true);
    SetStatusText(IDS_PARSING_MOVIE);
    m_parsing = true;
    if (!m_worker.Start(ParseWorkerProc, context)) {
        // Nothing runs: undo what was set for the worker.
        delete context;
        m_parsing = false;
        ShowProgressBar(false);
        SetStatusText(IDS_READY);
        return false;
    }
    m_parseContext = context;
    wxBeginBusyCursor();
    return true;
}

void CMainFrame::OnWorkProgress(wxThreadEvent& event)
{
    if (m_closing)
        return;
    if (m_progress != nullptr)
        m_progress->SetValue(std::clamp(event.GetInt(), 0, 10000));
}

void CMainFrame::OnParseDone(wxThreadEvent& event)
{
    auto* context = reinterpret_cast<CSWFParseContext*>(event.GetPayload<intptr_t>());
    if (context != m_parseContext || m_closing)
        return;
    m_worker.Join();
    m_document.SetMovie(context->TakeMovie());
    EndParse();
    // The movie's instances, labels and file bytes go to the information pane.
    if (const SWFMovieData::CMovie* movie = m_document.GetMovie()) {
        m_tagInfo->FillInstanceList(movie);
        m_tagInfo->FillLabelList(movie);
        m_tagInfo->SetHexData(movie);
    }
    ReportStatus("parse: done");
    if (const char* shot = std::getenv("REELWRIGHT_SCREENSHOT"); shot != nullptr && shot[0] != '\0') {
        std::string target = shot;
        CallAfter([this, target] {
            Update();
            bool saved = SaveWindowScreenshot(this, target);
            if (StatusLogEnabled()) {
                std::printf("screenshot: %s %s\n", saved ? "saved" : "failed", target.c_str());
                std::fflush(stdout);
            }
            SaveTestScreenshots();
        });
    }
}

void CMainFrame::OnParseFailed(wxThreadEvent& event)
{
    auto* context = reinterpret_cast<CSWFParseContext*>(event.GetPayload<intptr_t>());
    if (context != m_parseContext || m_closing)
        return;
    m_worker.Join();
    EndParse();
    ReportStatus("parse: failed");
}

void CMainFrame::EndParse()
{
    delete m_parseContext;
    m_parseContext = nullptr;
    ShowProgressBar(false);
    if (wxIsBusy())
        wxEndBusyCursor();
    SetStatusText(IDS_READY);
    m_parsing = false;
}

bool CMainFrame::QueryOpenMovie(bool showRefusal)
{
    bool busy = m_parsing || m_extracting;
    if (busy && showRefusal)
        wxMessageBox(Text(IDS_BUSY_REFUSAL), Text(IDS_APP_TITLE), wxOK | wxICON_INFORMATION, this);
    return !busy;
}

void CMainFrame::OnClose(wxCloseEvent& event)
{
    // A running worker is stopped and joined; its late messages are dropped and its
    // context freed here.
    m_closing = true;
    if (m_worker.IsRunning()) {
        m_worker.Cancel();
        m_worker.Join();
    }
    delete m_parseContext;
    m_parseContext = nullptr;
    while (wxIsBusy())
        wxEndBusyCursor();
    m_exportFormats.Save(m_config);
    SaveOpenFolderOption(m_config, m_openFolder);
    m_searchOptions.Save(m_config);
    if (m_scriptSearches)
        m_scriptSearches->WriteList(m_config);
    if (m_exportDirs)
        m_exportDirs->WriteList(m_config);
    Destroy();
}

// The main area's views and the status bar's zoom controls.

bool CMainFrame::IsPlayerViewActive() const
{
    return m_mainArea->GetSelection() == kPlayerPage;
}

bool CMainFrame::IsScriptViewActive() const
{
    return m_mainArea->GetSelection() == kScriptPage;
}

void CMainFrame::ShowPlayerView()
{
    if (!IsPlayerViewActive())
        m_mainArea->ChangeSelection(kPlayerPage);
    UpdateZoomControls();
}

void CMainFrame::PlayMovie(const std::string& path, int widthTwips, int heightTwips, const std::string& target)
{
    ShowPlayerView();
    m_playerView->LoadMovie(path, widthTwips, heightTwips, target);
    m_playerView->ResetZoom();
    ResetZoomControls();
    UpdateZoomControls();
    ReportStatus("player: frames " + std::to_string(m_playerView->FrameCount()));
}

void CMainFrame::ShowMovieFrame(const std::string& path, int frame, const std::string& target, int widthTwips,
                                int heightTwips)
{
    ShowPlayerView();
    m_playerView->ShowMovieFrame(path, frame, target, widthTwips, heightTwips);
    UpdateZoomControls();
}

void CMainFrame::PlaySound(const std::string& soundPath, const std::string& soundName)
{
    // The sound-player movie takes the sound; the player draws its panel.
    PlayMovie(GetSoundPlayerPath());
    m_playerView->SetSound(soundPath, soundName);
}

void CMainFrame::ShowScript(const std::string& text)
{
    if (IsPlayerViewActive())
        m_playerView->StopMovie();
    if (!IsScriptViewActive())
        m_mainArea->ChangeSelection(kScriptPage);
    m_scriptView->SetScriptText(text);
    UpdateZoomControls();
}

void CMainFrame::SearchScripts()
{
    wxComboBox* box = m_combos[ID_COMBO_SCRIPTS_SEARCH];
    if (box == nullptr || !IsScriptViewActive() || box->GetValue().empty())
        return;
    rwbrowser::ScriptSearch search;
    search.text = box->GetValue().utf8_string();
    search.forward = m_searchOptions.ToUp == 0;
    search.matchCase = m_searchOptions.IgnoreCase == 0;
    search.wholeWord = m_searchOptions.MatchWholeWord != 0;
    search.regularExpression = m_searchOptions.RegExpr != 0;
    m_scriptView->SearchText(search);
}

void CMainFrame::UpdateZoomControls()
{
    const bool zoomable = IsPlayerViewActive() && m_playerView->HasMovie();
    m_zoomSlider->Enable(zoomable);
    m_zoomLabel->Enable(zoomable);
    m_fitButton->Enable(zoomable);
    m_backgroundColour->Enable(IsPlayerViewActive());
}

void CMainFrame::ResetZoomControls()
{
    m_zoomSlider->SetValue(kZoomSliderMiddle);
    m_zoomPosition = kZoomSliderMiddle;
    m_zoomLabel->SetLabel(wxString::FromUTF8(ZoomLabelText(100)));
    PlaceStatusControls();
}

void CMainFrame::ResetZoom()
{
    ResetZoomControls();
    m_playerView->ResetZoom();
}

void CMainFrame::OnZoomSlider()
{
    ZoomMove move = ZoomSliderMove(m_zoomSlider->GetValue(), m_zoomPosition);
    switch (move.action) {
    case ZoomAction::None:
        return;
    case ZoomAction::Reset:
        ResetZoom();
        return;
    case ZoomAction::Percent:
        m_playerView->SetZoomPercent(move.percent);
        break;
    case ZoomAction::Factor:
        m_playerView->ZoomByFactor(move.factor);
        break;
    }
    m_zoomLabel->SetLabel(wxString::FromUTF8(ZoomLabelText(move.label)));
    PlaceStatusControls();
    m_zoomPosition = m_zoomSlider->GetValue();
}

void CMainFrame::FitToPlayerArea()
{
    m_playerView->FitToPlayerArea();
    wxSize area = m_playerView->StageAreaSize();
    FitZoom fit = FitZoomFor(area.x, area.y, m_playerView->MovieWidth(), m_playerView->MovieHeight());
    m_zoomLabel->SetLabel(wxString::FromUTF8(ZoomLabelText(fit.percent)));
    m_zoomSlider->SetValue(fit.position);
    PlaceStatusControls();
}

bool CMainFrame::OpenOptionsSheet(int page)
{
    CAppLookOptions& look = m_app.LookOptions();
    const int oldLook = look.ApplicationLook;
    const int oldRightToLeft = look.RTLLayout;
    COptionsPropSheet sheet(this, page, m_app.StartupOptions(), look);
    if (sheet.ShowModal() != wxID_OK)
        return false;
    if (look.ApplicationLook != oldLook)
        ApplyLook(look.ApplicationLook);
    if (look.RTLLayout != oldRightToLeft)
        ApplyLayoutDirection();
    wxToolTip::Enable(look.ShowToolTips != 0);
    return true;
}

void CMainFrame::SaveTestScreenshots()
{
    // A screenshot of the options sheet, taken while it is open and then cancelled.
    const char* target = std::getenv("REELWRIGHT_OPTIONS_SCREENSHOT");
    if (target == nullptr || target[0] == '\0')
        return;
    std::string path = target;
    CAppLookOptions& look = m_app.LookOptions();
    COptionsPropSheet sheet(this, kStartupPage, m_app.StartupOptions(), look);
    wxTimer shot;
    shot.Bind(wxEVT_TIMER, [this, &sheet, path](wxTimerEvent&) {
        sheet.Update();
        bool saved = SaveWindowScreenshot(&sheet, path);
        ReportStatus(std::string("options screenshot: ") + (saved ? "saved " : "failed ") + path);
        sheet.EndModal(wxID_CANCEL);
    });
    shot.StartOnce(500);
    sheet.ShowModal();
}

}  // namespace rwshell
