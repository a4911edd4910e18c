/*
 * Builds the main window (ribbon, docked panes, main area, status bar) and steers a movie through
 * it. A command id, from whichever control, is looked up in one table of callbacks filled at
 * construction. Opening a movie fills the panes from its header; a parse worker then hands over
 * the whole movie, which the document keeps, and a selection in the resource tree decides what the
 * panes and main area show. Parsing and extraction run on workers that report by thread events,
 * and opening another movie is refused meanwhile. A list of scripted steps can drive the same
 * commands.
 */
#include "MainFrame.h"

#include <wx/artprov.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/utils.h>
#include <wx/button.h>
#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/confbase.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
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
#include <fstream>
#include <system_error>
#include <thread>

#include "AboutDialog.h"
#include "App.h"
#include "Brimcast.h"
#include "SWFMovieData.h"
#include "DesktopAlert.h"
#include "MovieFiles.h"
#include "OptionsSheet.h"
#include "CharacterInfoPane.h"
#include "CharacterLabels.h"
#include "CheckTree.h"
#include "HexView.h"
#include "ModelQueries.h"
#include "PlayerView.h"
#include "ProgramIcon.h"
#include "ScriptPrintout.h"
#include "ThumbnailsView.h"
#include "ScriptView.h"
#include "ZoomSlider.h"
#include "CommandIds.h"
#include "ExplorerPane.h"
#include "ExtractWorker.h"
#include "MovieInfoPane.h"
#include "MovieInfoRows.h"
#include "ResourceTreePane.h"
#include "SelectionPlan.h"
#include "Document.h"
#include "FilePaths.h"
#include "HelpBook.h"
#include "HelpTopics.h"
#include "PaneLayout.h"
#include "SupportMail.h"
#include "RibbonLayout.h"
#include "Screenshot.h"
#include "StringTable.h"
#include "WxText.h"
#include "WorkMessages.h"

namespace rwshell {

namespace {

// Maps a ribbon picture to a stock wxWidgets art id. The switch has no default label, so a
// compiler that warns about unhandled enumerators can point out a new RibbonArt value; None, and a
// value without a case, end in the missing-image picture.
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
    // The key of the pane in the dock manager. It is also written into the saved layout string and
    // passed to HelpTopicForPane, so a renamed pane no longer matches layouts stored under the old
    // name and loses its help topic until that table follows.
    const char* name;
    unsigned caption;
    // The window id of the pane. CreatePanes compares it to choose the dock side, and
    // CreateBrowserPane to choose the class to build.
    int id;
    // The command that shows or hides this pane; BindCommands registers one toggle for each row.
    int toggleCommand;
    wxSize size;
};
// CreatePanes, BindCommands, ShowAllPanes and ShowContextHelp all walk this table. A new row
// therefore gets a toggle command and takes part in show-all and context help at once, but it
// docks at the bottom as a plain panel unless CreatePanes and CreateBrowserPane learn its id.
const PaneSpec kPanes[] = {
    {"explorer", IDS_EXPLORER_PANE, ID_EXPLORER_PANE, ID_VIEW_EXPLORER, wxSize(320, 600)},
    {"resource", IDS_RESOURCE_PANE, ID_RESOURCE_PANE, ID_VIEW_RESOURCE, wxSize(300, 500)},
    {"movieinfo", IDS_MOVIE_INFO_PANE, ID_MOVIE_INFO_PANE, ID_VIEW_MOVIE_INF, wxSize(300, 450)},
    {"taginfo", IDS_TAG_INFO_PANE, ID_TAG_INFO_PANE, ID_VIEW_TAG_INF, wxSize(600, 300)},
};

// The status bar's fields.
enum StatusField { kTextField, kProgressField, kColourField, kZoomLabelField, kZoomSliderField, kStatusFieldCount };
// Upper limit of the gauge in pixels. The progress field is 460 wide, so the gauge stops 10 pixels
// short of the field's end.
constexpr int kProgressMaxWidth = 450;

// --- Resource browser ---
// The resource tree's select-all command (the link of the "nothing checked" refusal).
constexpr int ID_SELECT_ALL_RESOURCES = 32835;

// The stored export formats as the extraction worker takes them; a stored value other
// than 0 chooses the second format, as the format buttons show it.
::CExportFormats ToEngineFormats(const CExportFormats& stored)
{
    // Zero gives the native format and anything else the character movie: a stored 1 and a stored
    // 7 both become kCharacterMovie.
    auto format = [](int value) { return value == 0 ? ExportFormat::kNative : ExportFormat::kCharacterMovie; };
    ::CExportFormats formats;
    formats.image = format(stored.Image);
    formats.text = format(stored.Text);
    formats.sound = format(stored.Sound);
    formats.video = format(stored.Video);
    // Scripts have their own pair of formats, source or byte code, so they cannot go through the
    // helper above, though the zero test is the same.
    formats.action = stored.Action == 0 ? ScriptFormat::kSource : ScriptFormat::kByteCode;
    return formats;
}
// --- end resource browser ---
// The views that take turns in the main area.
enum MainAreaPage { kPlayerPage = 0, kScriptPage = 1, kThumbnailsPage = 2 };

// Looks at the first character only: "1" and "10" both turn the log on, while "0", "yes", an empty
// value or an unset variable leave it off.
bool StatusLogEnabled()
{
    const char* value = std::getenv("REELWRIGHT_STATUS_LOG");
    return value != nullptr && value[0] == '1';
}

}  // namespace

// The order of the calls matters. The dock manager needs its window before panes are added, and
// BindCommands uses the combo boxes and button bars of CreateRibbon as well as the script view of
// CreatePanes. The default layout is recorded before RestoreWindowLayout loads the user's own,
// because ResetWindowLayout goes back to that record. The close handler is bound last, once there
// is a complete window to store.
CMainFrame::CMainFrame(CReelwrightApp& app, CReelwrightDoc& document, wxConfigBase& config)
    : wxFrame(nullptr, wxID_ANY, Text(IDS_APP_TITLE), wxDefaultPosition, wxSize(1280, 860)),
      m_app(app), m_document(document), m_config(config)
{
    SetIcons(ProgramIcons());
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
    RestoreWindowLayout();
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
}

// The dock manager hooks itself into the frame's event handling, so it has to be detached before
// the frame is gone.
CMainFrame::~CMainFrame()
{
    m_aui.UnInit();
}

// Builds the ribbon from the RibbonCategories table, one page for each category and one panel for
// each of its panels. On the way it fills m_buttonBars and m_combos, which map a command id to the
// control that carries it; ShowFormatCaption, BindCommands and the export code find their controls
// through these maps.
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
            // These four are the state of one panel while its elements are read in order: the
            // button bar shared by its buttons, the column being filled, the rows already in it,
            // and a label waiting for its control.
            wxRibbonButtonBar* buttons = nullptr;
            wxBoxSizer* column = nullptr;
            int rowsInColumn = 0;
            wxStaticText* pendingLabel = nullptr;
            for (const RibbonElement& element : panelSpec.elements) {
                switch (element.kind) {
                case RibbonElementKind::Button:
                case RibbonElementKind::MenuButton: {
                    // The first button of a panel creates the bar and later ones join it. The bar
                    // therefore stands where the first button stood, even when pictures or columns
                    // come between the buttons in the table.
                    if (buttons == nullptr) {
                        buttons = new wxRibbonButtonBar(panel, wxID_ANY);
                        panelSizer->Add(buttons, 0, wxEXPAND);
                    }
                    wxString caption = element.caption ? wxString::FromUTF8(element.caption) : wxString();
                    // A hybrid button has two parts: a click on the face runs the button's own
                    // command, and the arrow opens its menu.
                    auto kind = element.kind == RibbonElementKind::MenuButton ? wxRIBBON_BUTTON_HYBRID
                                                                              : wxRIBBON_BUTTON_NORMAL;
                    // The look button has no command of its own to run, so it is a pure drop-down:
                    // a click anywhere on it opens the list of looks.
                    if (element.id == ID_VIEW_APPLOOK)
                        kind = wxRIBBON_BUTTON_DROPDOWN;
                    m_buttonBars[element.id] = buttons;
                    // A large button supplies both sizes, so the ribbon can shrink it to the
                    // 16-pixel picture when space runs out; a small one has only that picture.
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
                    // The label is created now but not placed. The next combo or check box takes
                    // it into its own line, which keeps the two together when a new column starts.
                    pendingLabel = new wxStaticText(panel, wxID_ANY, wxString::FromUTF8(element.caption));
                    break;
                case RibbonElementKind::Combo:
                case RibbonElementKind::Check: {
                    // Columns hold three rows. With five check boxes in a row, the first three
                    // fill one column and the last two start a second.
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
                        // A copy for the two handlers below: they outlive this loop, so they must
                        // not refer to the table element through the loop variable.
                        const int id = element.id;
                        check->Bind(wxEVT_CHECKBOX, [this, id](wxCommandEvent&) { RunCommand(id); });
                        check->Bind(wxEVT_UPDATE_UI, [this, id](wxUpdateUIEvent& event) { UpdateCheck(id, event); });
                        control = check;
                    }
                    // With a waiting label the two share a horizontal line and the control
                    // stretches over the rest of it; clearing the pointer keeps the label from
                    // being added a second time for the next control.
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
                    // Dropping the column makes the next control open a new one, so a separator
                    // shows as a column break; the count of rows need not be reset here, as a null
                    // column is enough.
                    column = nullptr;
                    break;
                case RibbonElementKind::Placeholder:
                    // Kept empty and zero wide: nothing to show.
                    break;
                }
            }
            // A panel is at least as wide as its caption, which would be cut short otherwise
            // (a panel of one small button).
            constexpr int kCaptionMargin = 24;
            const int captionWidth = panel->GetTextExtent(wxString::FromUTF8(panelSpec.caption)).GetWidth();
            panelSizer->SetMinSize(wxSize(captionWidth + kCaptionMargin, -1));
            panel->SetSizer(panelSizer);
        }
    }
    m_ribbon->Realise();
    // The page of format choices starts hidden; OnRibbonPageChanged brings it in when the Extract
    // page is chosen.
    m_ribbon->HidePage(kFormatsCategory);
    m_ribbon->Bind(wxEVT_RIBBONBAR_PAGE_CHANGED, [this](wxRibbonBarEvent&) { OnRibbonPageChanged(); });
    m_ribbon->Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, [this](wxRibbonButtonBarEvent& event) { RunCommand(event.GetId()); });
    // The arrow part of a button arrives as its own event, separate from the click above, and
    // carries the bar on which the menu is to pop up.
    m_ribbon->Bind(wxEVT_RIBBONBUTTONBAR_DROPDOWN_CLICKED, [this](wxRibbonButtonBarEvent& event) {
        ShowRibbonDropDown(event.GetId(), event.GetBar());
    });
    row->Add(m_ribbon, 1, wxEXPAND);
    top->SetSizer(row);
    // The minimum size equals the best size, so docking other panes cannot squeeze the ribbon, and
    // the high layer number puts it outside the caption bar and the panes.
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
    // Showing or hiding a page changes the row of tabs, which the ribbon lays out again only when
    // it is realised.
    m_ribbon->Realise();
}

// Builds the menu afresh for each click and shows it modally, so it can live on the stack. The
// chosen item reaches the frame as an ordinary menu event, and the handler bound in BindCommands
// turns it into RunCommand. An id without a ribbon element, or an element without items, shows
// nothing.
void CMainFrame::ShowRibbonDropDown(int id, wxRibbonButtonBar* bar)
{
    const RibbonElement* element = FindRibbonElement(id);
    if (element == nullptr || element->items.empty())
        return;
    wxMenu menu;
    for (const RibbonItem& item : element->items) {
        // An id of 0 stands for a separator. An item with an entry in m_checkStates becomes a
        // check item; its tick is set by UpdateCheck when the menu asks for its state.
        if (item.id == 0)
            menu.AppendSeparator();
        else if (m_checkStates.count(item.id) != 0)
            menu.AppendCheckItem(item.id, wxString::FromUTF8(item.caption));
        else
            menu.Append(item.id, wxString::FromUTF8(item.caption));
    }
    bar->PopupMenu(&menu);
}

// Rebuilt on each opening, so the recent files shown are those of this moment. Submenus are handed
// to the menu, which deletes them when it leaves the scope.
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
            // wxWidgets wants the picture set before the item joins its menu; some platforms
            // ignore it afterwards.
            item->SetBitmap(ArtBitmap(entry.art, 16));
            menu.Append(item);
        }
    }
    if (m_recentFiles != nullptr && m_recentFiles->GetSize() > 0) {
        auto* recent = new wxMenu;
        // Empty slots are skipped without renumbering, so number and id follow the slot: slot 0
        // gives "&1" and wxID_FILE1, and if slot 1 is empty, slot 2 still shows "&3".
        for (int i = 0; i < m_recentFiles->GetSize(); ++i) {
            const std::string& path = (*m_recentFiles)[i];
            if (path.empty())
                continue;
            int id = wxID_FILE1 + i;
            recent->Append(id, wxString::Format("&%d %s", i + 1, wxString::FromUTF8(path)));
            // The path is captured by value because opening a file may reorder the list while the
            // handler still needs it. The binding is on the submenu itself, so these ids need no
            // entry in m_commands.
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

// Creates the fields and the controls that lie over them. The controls are only created here;
// PlaceStatusControls gives them their positions, on each size event of the bar and after a change
// of the zoom label. The handlers use m_playerView, which CreatePanes makes later, so they must
// not be triggered before that.
void CMainFrame::CreateStatusBarElements()
{
    wxStatusBar* bar = CreateStatusBar(kStatusFieldCount);
    // Tall enough for the zoom slider.
    bar->SetMinHeight(30);
    // A width of -1 takes what the fixed fields leave. Those need 460 + 80 + 60 + 130 = 730
    // pixels, so in a narrow window the text field suffers first.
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
    // The last slider position that was acted on. OnZoomSlider compares the new position with it
    // to work out the move.
    m_zoomPosition = kZoomSliderMiddle;
    m_zoomSlider->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { OnZoomSlider(); });
    // A static text reports mouse clicks itself, so its enabled state is asked here; it follows
    // UpdateZoomControls, which disables the label when there is nothing to zoom.
    m_zoomLabel->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
        if (m_zoomLabel->IsEnabled())
            ResetZoom();
    });
    m_fitButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FitToPlayerArea(); });
    m_backgroundColour->Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& event) {
        // The player takes the colour as 0xRRGGBB: red 255, green 128, blue 0 becomes 0xFF8000.
        wxColour colour = event.GetColour();
        m_playerView->SetBackgroundColor((static_cast<unsigned>(colour.Red()) << 16) |
                                         (static_cast<unsigned>(colour.Green()) << 8) | colour.Blue());
    });
    // Skip passes the event on, so the status bar still does its own layout after the controls
    // have been moved.
    bar->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        PlaceStatusControls();
        event.Skip();
    });
}

// Moves the child controls over their status fields, since a status bar does not do that for its
// children. The first field is shared by two controls, and the second takes the remainder so that
// no pixel is lost: a width of 81 gives 40 to the colour and 41 to the fit button.
void CMainFrame::PlaceStatusControls()
{
    wxStatusBar* bar = GetStatusBar();
    wxRect field;
    bar->GetFieldRect(kColourField, field);
    int half = field.width / 2;
    m_backgroundColour->SetSize(field.x, field.y, half, field.height);
    m_fitButton->SetSize(field.x + half, field.y, field.width - half, field.height);
    bar->GetFieldRect(kZoomLabelField, field);
    // The label is centred by hand: in a field 30 high, a label 16 high starts 7 pixels down.
    m_zoomLabel->SetSize(field.x, field.y + (field.height - m_zoomLabel->GetBestSize().y) / 2, field.width, -1);
    bar->GetFieldRect(kZoomSliderField, field);
    m_zoomSlider->SetSize(field.x, field.y, field.width, field.height);
    if (m_progress != nullptr) {
        bar->GetFieldRect(kProgressField, field);
        m_progress->SetSize(field.x, field.y, std::min(field.width, kProgressMaxWidth), field.height);
    }
}

// Creates the caption bar, the main area and the rows of kPanes, and hands each to the dock
// manager under a name. Nothing is laid out here; the constructor calls Update once after the
// commands are bound.
void CMainFrame::CreatePanes()
{
    auto caption = new wxPanel(this, ID_VIEW_CAPTION_BAR);
    m_captionIcon = new wxStaticBitmap(caption, wxID_ANY, wxBitmap(ProgramIconImage(16)));
    m_caption = new wxStaticText(caption, wxID_ANY, Text(IDS_NO_MOVIE));
    m_caption->SetToolTip(Text(IDS_NO_MOVIE));
    auto* captionSizer = new wxBoxSizer(wxHORIZONTAL);
    captionSizer->Add(m_captionIcon, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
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
    m_mainArea->AddPage(new rwbrowser::CThumbnailsView(m_mainArea), "thumbnails", false);
    m_aui.AddPane(m_mainArea, wxAuiPaneInfo().Name("player").CenterPane());

    for (const PaneSpec& layout : kPanes) {
        wxWindow* pane = nullptr;
        if (layout.id == ID_TAG_INFO_PANE) {
            // The character information pane: its controls' Hide hides it.
            m_tagInfo = new rwbrowser::CTagInfWnd(this, layout.id);
            m_tagInfo->SetSize(layout.size);
            // The name points into the static pane table, so a copy of the pointer stays valid for
            // as long as the pane may call this.
            m_tagInfo->onHide = [this, name = layout.name] {
                m_aui.GetPane(name).Hide();
                m_aui.Update();
            };
            pane = m_tagInfo;
        } else {
            pane = CreateBrowserPane(layout.id, layout.size);
        }
        wxAuiPaneInfo info;
        info.Name(layout.name).Caption(Text(layout.caption)).BestSize(layout.size).Gripper(false).CloseButton(true)
            .MinimizeButton(true).Floatable(true);
        // The resource and movie information panes share one dock row on the right, at positions 0
        // and 1, so they stack; the explorer goes left. The tag information pane falls through to
        // the bottom, on an inner layer, and so lies between the side panes.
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

// Fills two tables: m_commands says what an id does and m_checkStates whether it is ticked. Ribbon
// buttons, menus, check boxes, refusal links and driven steps share them, so a new command needs
// one entry here rather than a handler for each control. The lambdas keep this pointer and the
// addresses of members, so they are valid only while the frame lives.
void CMainFrame::BindCommands()
{
    m_commands[ID_FILE_OPEN] = [this] { m_app.OnFileOpen(); };
    m_commands[ID_APP_EXIT] = [this] { Close(); };
    m_commands[ID_FILE_CLOSE] = [this] {
        // A running worker still reads the movie or its tree nodes, so closing is refused until it
        // has ended.
        if (!QueryOpenMovie(true))
            return;
        ClearMoviePanes();
        m_document.NewDocument();
        SetTitle(Text(IDS_APP_TITLE));
        SetCaptionText(std::string(LoadResString(IDS_NO_MOVIE)));
        SetCaptionIcon(nullptr);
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
    BindHelpCommands();
    m_commands[ID_BUTTON_SCRIPTS_SEARCH] = [this] { SearchScripts(); };
    BindPrintCommands();
    // Bound for one id only. The general update handler further down is asked first, as the latest
    // binding, and skips ids that have no tick, which is how this one gets its turn.
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(IsScriptViewActive()); },
         ID_BUTTON_SCRIPTS_SEARCH);
    // Three outcomes: without a file the user gets a refusal with a link to the open command, with
    // an unparsed file the parse starts, and with a parsed or currently parsing one nothing
    // happens.
    m_commands[ID_BUTTON_PARSE_MOVIE] = [this] {
        if (m_document.GetPathName().empty())
            ShowRefusal(IDS_NO_MOVIE_SELECTED, IDS_LINK_SELECT_MOVIE_TO_VIEW, ID_FILE_OPEN, RefusalImage::NoMovie);
        else if (m_document.GetMovie() == nullptr && !m_parsing)
            StartParse(m_document.GetWorkingFile());
    };
    // --- Resource browser: extraction commands ---
    for (int id : {ID_BUTTON_EXTRACT_ALL, ID_BUTTON_EXTRACT_SWF}) {
        const bool checkedOnly = id == ID_BUTTON_EXTRACT_SWF;
        m_commands[id] = [this, checkedOnly] {
            if (m_document.GetMovie() == nullptr)
                ShowRefusal(IDS_MOVIE_NOT_PARSED, IDS_LINK_PARSE_MOVIE, ID_BUTTON_PARSE_MOVIE, RefusalImage::NotParsed);
            else
                ExtractNodes(checkedOnly);
        };
        Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(!m_document.GetPathName().empty()); }, id);
    }
    m_commands[ID_BUTTON_EXPORT_PATH] = [this] { PromptExportFolder(); };
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(!m_document.GetPathName().empty()); },
         ID_BUTTON_EXPORT_PATH);
    m_commands[ID_SELECT_ALL_RESOURCES] = [this] { m_resourceView->SelectAll(); };
    Bind(wxEVT_THREAD, &CMainFrame::OnExtractDone, this, WM_EXTRACT_DONE);
    // --- end resource browser ---
    m_commands[ID_BUTTON_SAVE_AS] = [this] { RunCommand(m_document.OpenedAsSWF() ? ID_BUTTON_SAVE_AS_EXE : ID_BUTTON_SAVE_AS_SWF); };
    m_commands[ID_BUTTON_SAVE_AS_SWF] = [this] { SaveAs(false); };
    m_commands[ID_BUTTON_SAVE_AS_EXE] = [this] { SaveAs(true); };
    // The look ids are walked as numbers, so they have to be consecutive from the first to
    // ID_VIEW_APPLOOK_WINDOWS_7.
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
        // The names of a structured binding cannot be captured by a lambda before C++20, so the
        // pointer is copied into a plain variable. It leads to a member of the frame, not into the
        // local table, which is gone after this method.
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
        // The format is captured by value because the table is local; its value pointer leads to
        // m_exportFormats and stays good. Choosing stores the value first and then rewrites the
        // button's caption to match.
        auto choose = [this, format](int value) {
            *format.value = value;
            ShowFormatCaption(format.button, format.names, value);
        };
        m_commands[format.nativeItem] = [choose] { choose(0); };
        m_commands[format.swfItem] = [choose] { choose(1); };
        m_checkStates[format.nativeItem] = [field = format.value] { return *field == 0; };
        m_checkStates[format.swfItem] = [field = format.value] { return *field != 0; };
        // Shows the format loaded from the settings at once, before anything has been chosen.
        ShowFormatCaption(format.button, format.names, *format.value);
    }
    // Receives the menu events that reach the frame. An id without a command is skipped, so other
    // handlers, such as those of standard wxWidgets items, can still take it.
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
        if (m_commands.count(event.GetId()) != 0)
            RunCommand(event.GetId());
        else
            event.Skip();
    });
    // The map would create a null entry for a missing id, so the ribbon table must hold this combo
    // box by the time the commands are bound.
    m_combos[ID_COMBO_FILE]->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
        std::string path = m_combos[ID_COMBO_FILE]->GetValue().utf8_string();
        if (!path.empty() && QueryOpenMovie(true))
            m_app.OpenDocumentFile(path);
    });
    // The list is filled anew each time it drops down, so it follows the recent files without
    // being told of changes. Clearing may empty the text as well, so the text is kept and put
    // back; ChangeValue does that without sending a change event.
    m_combos[ID_COMBO_FILE]->Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent&) {
        wxComboBox* box = m_combos[ID_COMBO_FILE];
        wxString text = box->GetValue();
        box->Clear();
        if (m_recentFiles != nullptr)
            for (const std::string& entry : m_recentFiles->Entries())
                box->Append(wxString::FromUTF8(entry));
        box->ChangeValue(text);
    });
    // General handler for ticks. It is bound for all ids and leaves those without an entry in
    // m_checkStates to the handlers bound for single ids.
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { UpdateCheck(event.GetId(), event); });
    DragAcceptFiles(true);
    Bind(wxEVT_DROP_FILES, [this](wxDropFilesEvent& event) {
        // Only the first file of a drop is opened.
        if (event.GetNumberOfFiles() > 0 && QueryOpenMovie(true))
            m_app.OpenDocumentFile(event.GetFiles()[0].utf8_string());
    });
    // Both workers report their progress through this one message; each has its own message for
    // the end of its run.
    Bind(wxEVT_THREAD, &CMainFrame::OnWorkProgress, this, WM_WORK_PROGRESS);
    Bind(wxEVT_THREAD, &CMainFrame::OnParseDone, this, WM_PARSE_DONE);
    Bind(wxEVT_THREAD, &CMainFrame::OnParseFailed, this, WM_PARSE_FAILED);
    // A movie is parsed once: the button is grey during the parse and after it, and comes back
    // when a failed parse leaves the document without a movie.
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        event.Enable(m_document.GetMovie() == nullptr && !m_parsing);
    }, ID_BUTTON_PARSE_MOVIE);
}

// Sets the tick of an id that has one. Skip is essential in the other case: without it this
// handler would swallow the update events and the handlers that enable or grey the buttons would
// never run.
void CMainFrame::UpdateCheck(int id, wxUpdateUIEvent& event)
{
    auto it = m_checkStates.find(id);
    if (it != m_checkStates.end())
        event.Check(it->second());
    else
        event.Skip();
}

// Rewrites a format button's caption from the table's caption and the chosen format's name. It
// always starts from the table's text, so repeated choices do not pile up names; a button missing
// from the ribbon is passed over.
void CMainFrame::ShowFormatCaption(int buttonId, unsigned namesId, int value)
{
    auto bar = m_buttonBars.find(buttonId);
    const RibbonElement* element = FindRibbonElement(buttonId);
    if (bar == m_buttonBars.end() || element == nullptr || element->caption == nullptr)
        return;
    bar->second->SetButtonText(buttonId, wxString::FromUTF8(FormatButtonCaption(element->caption, namesId, value)));
}

// A refusal that does not block: the alert appears 16 pixels right of and below the pointer and
// offers a link with the command that would help.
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
    // The extension changes only when the kind changes. A document opened from "game.swf" is
    // proposed as "game.exe" for a projector and stays "game.swf" for a movie; one opened from
    // "game.exe" gets "game.swf" as a movie.
    if (projector == m_document.OpenedAsSWF())
        proposed = ReplaceFileExt(proposed, projector ? "exe" : "swf");
    wxString filter = wxString::FromUTF8(FileDialogFilter(projector ? IDS_SAVE_EXE_FILTER : IDS_SAVE_SWF_FILTER, false));
    wxFileDialog prompt(this, Text(IDS_SAVE_AS_TITLE), wxString::FromUTF8(GetFolderPart(proposed)),
                        wxString::FromUTF8(GetFileNamePart(proposed)), filter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (prompt.ShowModal() != wxID_OK)
        return;
    SaveDocumentAs(prompt.GetPath().utf8_string(), projector);
}

// Does the saving without a dialog, so both SaveAs and the driven steps use it. A projector is
// built only from a plain movie; if the document was opened as a projector, that file itself is
// copied. Saving a movie copies the working file, which differs from the opened file when a movie
// was taken out of a projector. A failure is reported, shown to the user and returned.
bool CMainFrame::SaveDocumentAs(const std::string& target, bool projector)
{
    // The engine's copy and build never empty the file they read from.
    const bool saved = projector && m_document.OpenedAsSWF()
                           ? BuildProjector(target.c_str(), m_document.GetPathName().c_str())
                           : CopyFileRetry(target.c_str(), projector ? m_document.GetPathName().c_str()
                                                                     : m_document.GetWorkingFile().c_str());
    ReportStatus(std::string("save: ") + (saved ? "done " : "failed ") + target);
    if (!saved)
        wxMessageBox(Text(IDS_SAVE_DOCUMENT_FAILED), Text(IDS_APP_TITLE), wxOK | wxICON_ERROR, this);
    return saved;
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
    // An unknown look takes the colours of the first row, though the number stored above remains
    // the one that was asked for.
    const LookColours* colours = &kLooks[0];
    for (const LookColours& entry : kLooks)
        if (entry.look == look)
            colours = &entry;
    // Splits 0xRRGGBB: 0xC4D8F0 gives red 196, green 216 and blue 240.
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

// The single way to a command. An id without an entry is ignored, so callers may pass on whatever
// they receive, including the number of a driven "command=" step. It does not ask whether the
// command's button is enabled; each command checks its own conditions.
void CMainFrame::RunCommand(int id)
{
    auto it = m_commands.find(id);
    if (it != m_commands.end())
        it->second();
}

// For an unknown name the manager returns its null pane, which IsOk tells apart; that shared
// object must not be changed.
void CMainFrame::TogglePane(const char* name)
{
    wxAuiPaneInfo& pane = m_aui.GetPane(name);
    if (!pane.IsOk())
        return;
    pane.Show(!pane.IsShown());
    m_aui.Update();
}

// Goes through kPanes only, so the ribbon, the caption bar and the main area stay as they are. One
// Update after the loop lays everything out in a single pass.
void CMainFrame::ShowAllPanes(bool show)
{
    for (const PaneSpec& layout : kPanes)
        m_aui.GetPane(layout.name).Show(show);
    m_aui.Update();
}

// Returns to the layout recorded in the constructor. The status bar is not managed by the dock
// manager and so is missing from that record; it is shown separately, and the size event makes the
// frame leave room for it.
void CMainFrame::ResetWindowLayout()
{
    m_aui.LoadPerspective(m_initialLayout);
    GetStatusBar()->Show();
    SendSizeEvent();
}

// Takes the recent files, which stay the caller's: the pointer is kept but not deleted here, and
// it is null until this call, which is why its users check it. The two other lists are owned by
// the frame, read here and written back in OnClose. The latest export folder is filled in only if
// both of its options are set.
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

// Prints a line for whoever drives the program, and wakes a driven step that waits for a line
// beginning with m_guiWaitFor. The wait is cleared first, so one run wakes one step. For a parse,
// the first matching line is "parse: stage drawn ...", sent in the middle of OnParseDone;
// CallAfter holds the next step back until that handler has filled the panes.
void CMainFrame::ReportStatus(const std::string& text)
{
    if (StatusLogEnabled()) {
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }
    // --- Resource browser: a driven step that waited for this line goes on ---
    if (!m_guiWaitFor.empty() && text.rfind(m_guiWaitFor, 0) == 0) {
        m_guiWaitFor.clear();
        CallAfter([this] { RunNextGuiStep(); });
    }
    // --- end resource browser ---
}

// Takes a string id, unlike the frame method of the same name that takes a text, and repeats the
// text on the status log.
void CMainFrame::SetStatusText(unsigned stringId)
{
    GetStatusBar()->SetStatusText(Text(stringId), kTextField);
    ReportStatus("status: " + std::string(LoadResString(stringId)));
}

// Creates or destroys the gauge; m_progress is null whenever there is none. Hiding twice or
// showing twice does no harm, so the undo paths of the workers can call it freely.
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
    // The range of 10000 gives hundredths of a percent, the unit in which OnWorkProgress takes the
    // workers' values.
    m_progress = new wxGauge(bar, ID_PROGRESS_BAR, 10000, field.GetPosition(),
                             wxSize(std::min(field.width, kProgressMaxWidth), field.height));
    m_progress->SetValue(0);
}


// Called once the document has its file but no parsed movie yet. The tree gets its root and
// folders first, because ShowOpenedMovie takes the caption and its picture from the root node.
// Driven steps are put off until this handler has returned, so they find the window complete.
void CMainFrame::OnMovieOpened(const std::string& path)
{
    // --- Resource browser: a new movie in the tree, the information pane and the explorer ---
    ClearMoviePanes();
    m_resourceView->InsertRootItem(GetFileNamePart(path));
    m_resourceView->InsertFolders();
    m_combos[ID_COMBO_FILE]->ChangeValue(wxString::FromUTF8(path));
    ShowOpenedMovie(path);
    m_explorerView->SelectFile(path);
    // The resource tree asks for the parse on its root's first expansion.
    if (!m_guiSteps.empty() || std::getenv("REELWRIGHT_GUI_STEPS") != nullptr ||
        std::getenv("REELWRIGHT_SCREENSHOT") != nullptr)
        CallAfter([this] { StartGuiSteps(); });
    // --- end resource browser ---
}

// Shows what the file's header alone can tell, long before a parse: size and properties in the
// information pane, the background colour, and the movie itself in the player.
void CMainFrame::ShowOpenedMovie(const std::string& path)
{
    // A header that cannot be read leaves the colour white; the information pane then
    // shows the file alone.
    SWFMovieData::CMovieProperty header;
    wxColour colour = *wxWHITE;
    const bool readable = ParseSWFProperty(&header, m_document.GetWorkingFile().c_str()) >= 1;
    // The header keeps red in the lowest byte, the player wants it in the highest. A header value
    // of 0x0000FF is pure red here and goes to the player as 0xFF0000.
    if (readable)
        colour = wxColour(header.background & 0xFF, (header.background >> 8) & 0xFF, (header.background >> 16) & 0xFF);
    m_movieInfo->SetMovieProperty(readable ? &header : nullptr, path);
    m_backgroundColour->SetColour(colour);
    m_tagInfo->ClearMovie();
    m_playerView->CreatePlayer();
    m_playerView->SetBackgroundColor((static_cast<unsigned>(colour.Red()) << 16) |
                                     (static_cast<unsigned>(colour.Green()) << 8) | colour.Blue());
    ShowWholeMovie();
}

// Starts the one parse that may run. The context belongs to this method until the worker has
// started, then to m_parseContext, and is deleted by EndParse or OnClose. False means that nothing
// is running because of this call: a worker was busy, the window is closing, or no thread could be
// started.
bool CMainFrame::StartParse(const std::string& path)
{
    if (m_worker.IsRunning() || m_closing)
        return false;
    // The context tells the worker what to read and which message to send for progress, failure
    // and success.
    auto* context = new CSWFParseContext(&m_workerPosts, path);
    context->readAbcClasses = true;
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
    // OnParseDone subtracts this from the later count and reports how often the stage was drawn
    // while the worker ran.
    m_parseRepaintsBefore = m_playerView->RepaintCount();
    // Begun only after a successful start, and matched by the one in EndParse; busy cursors are
    // counted, so a begin without its end would leave the hourglass on.
    wxBeginBusyCursor();
    return true;
}

// Serves both workers. Without a gauge, because the field was too narrow or the run is already
// over, the value is dropped.
void CMainFrame::OnWorkProgress(wxThreadEvent& event)
{
    if (m_closing)
        return;
    if (m_progress == nullptr)
        return;
    // The clamp keeps the value inside the gauge's range. Reports come per whole percent: going
    // from 1234 to 1290 stays at 12 and says nothing, while 1301 reports 13%.
    const int value = std::clamp(event.GetInt(), 0, 10000);
    // The driven runs see the bar move in whole percents.
    if (value / 100 != m_progress->GetValue() / 100)
        ReportStatus("progress: " + std::to_string(value / 100) + "%");
    m_progress->SetValue(value);
}

// Takes the worker's result over on the window's side. The order is strict: join, so the worker no
// longer touches its context; take the movie and class lists out; then EndParse, which deletes the
// context and sets the status to ready. The note on a movie cut short has to follow, or the ready
// text would overwrite it.
void CMainFrame::OnParseDone(wxThreadEvent& event)
{
    auto* context = reinterpret_cast<CSWFParseContext*>(event.GetPayload<intptr_t>());
    // The pointer is only compared, not followed. A message from a run that has already been ended
    // does not match m_parseContext and is dropped before its context, possibly deleted, is
    // touched.
    if (context != m_parseContext || m_closing)
        return;
    m_worker.Join();
    ReportStatus("parse: stage drawn " + std::to_string(m_playerView->RepaintCount() - m_parseRepaintsBefore) +
                 " times");
    // The document owns the movie from here on; the tree and the panes only point into it.
    m_document.SetMovie(context->TakeMovie());
    const ResourceTreeItem::AbcClassLists abcClasses = context->TakeAbcClasses();
    FillMoviePanes(m_document.GetMovie(), m_document.GetPathName(), abcClasses);
    EndParse();
    // A movie cut short is shown as far as it goes, and the user is told.
    if (const SWFMovieData::CMovie* movie = m_document.GetMovie();
        movie != nullptr && rwbrowser::TagsRunPastEnd(movie->GetImage(), movie->GetImageLength())) {
        SetStatusText(IDS_TAGS_PAST_END);
        m_movieInfo->NoteCutShort();
    }
    // The movie's instances, labels and file bytes go to the information pane.
    if (const SWFMovieData::CMovie* movie = m_document.GetMovie()) {
        m_tagInfo->FillInstanceList(movie);
        m_tagInfo->FillLabelList(movie);
        m_tagInfo->SetHexData(movie);
    }
    ReportStatus("parse: done");
}

// The document keeps its file but gets no movie, so the parse command becomes available again for
// another try.
void CMainFrame::OnParseFailed(wxThreadEvent& event)
{
    auto* context = reinterpret_cast<CSWFParseContext*>(event.GetPayload<intptr_t>());
    if (context != m_parseContext || m_closing)
        return;
    m_worker.Join();
    EndParse();
    ReportStatus("parse: failed");
}

// Common end of a parse, good or bad; the worker must have been joined, since its context is
// deleted here. It undoes what StartParse set: gauge, busy cursor, status text and the m_parsing
// mark.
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

// Answers whether the open movie may be replaced now. While a worker reads it the answer is false,
// and a message box explains why if showRefusal is set. Callers ask this before they open or close
// anything.
bool CMainFrame::QueryOpenMovie(bool showRefusal)
{
    bool busy = m_parsing || m_extracting;
    if (busy && showRefusal)
        wxMessageBox(Text(IDS_BUSY_REFUSAL), Text(IDS_APP_TITLE), wxOK | wxICON_INFORMATION, this);
    return !busy;
}

// Ends the workers, then stores the settings, then destroys the frame. Setting m_closing comes
// first, because the message handlers and the start methods test it and so do nothing from then
// on. A context may be deleted only after Join, since its worker uses it to the last moment; for a
// worker that never ran the pointer is null and the delete does nothing.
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
    // --- Resource browser: a running extraction stops the same way ---
    if (m_extractWorker.IsRunning()) {
        m_extractWorker.Cancel();
        m_extractWorker.Join();
    }
    delete m_extractContext;
    m_extractContext = nullptr;
    // --- end resource browser ---
    while (wxIsBusy())
        wxEndBusyCursor();
    // The settings are written while the panes and the status bar still exist, because
    // StoreWindowLayout reads their state from the live windows.
    m_exportFormats.Save(m_config);
    SaveOpenFolderOption(m_config, m_openFolder);
    m_searchOptions.Save(m_config);
    if (m_scriptSearches)
        m_scriptSearches->WriteList(m_config);
    if (m_exportDirs)
        m_exportDirs->WriteList(m_config);
    StoreWindowLayout();
    // The help window goes with its controller, before the frame it belongs to.
    m_helpBook.reset();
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

// Brings the player to the front. ChangeSelection, unlike SetSelection, sends no page events.
void CMainFrame::ShowPlayerView()
{
    if (!IsPlayerViewActive())
        m_mainArea->ChangeSelection(kPlayerPage);
    UpdateZoomControls();
}

// Loads a movie and returns the zoom to 100 percent, in the player and in the controls, so the
// slider never shows the zoom of the movie before. The controls are updated after loading because
// they are enabled only when the player has a movie.
void CMainFrame::PlayMovie(const std::string& path, int widthTwips, int heightTwips, const std::string& target)
{
    ShowPlayerView();
    m_playerView->LoadMovie(path, widthTwips, heightTwips, target);
    m_playerView->ResetZoom();
    ResetZoomControls();
    UpdateZoomControls();
    ReportStatus("player: frames " + std::to_string(m_playerView->FrameCount()));
}

// Differs from PlayMovie in that the zoom is left alone: stepping through the frames of a movie
// keeps the magnification the user has set.
void CMainFrame::ShowMovieFrame(const std::string& path, int frame, const std::string& target, int widthTwips,
                                int heightTwips)
{
    ShowPlayerView();
    m_playerView->ShowMovieFrame(path, frame, target, widthTwips, heightTwips);
    UpdateZoomControls();
    ReportStatus("player: frames " + std::to_string(m_playerView->FrameCount()));
}

void CMainFrame::PlaySound(const std::string& soundPath, const std::string& soundName)
{
    // The sound-player movie takes the sound; the player draws its panel.
    PlayMovie(GetSoundPlayerPath());
    m_playerView->SetSound(soundPath, soundName);
    ReportStatus("sound: " + m_playerView->SoundName());
}

// The movie is stopped before the page is changed, so it does not play on behind the script;
// afterwards the test for the active player would no longer hold.
void CMainFrame::ShowScript(const std::string& text)
{
    if (IsPlayerViewActive())
        m_playerView->StopMovie();
    if (!IsScriptViewActive())
        m_mainArea->ChangeSelection(kScriptPage);
    m_scriptView->SetScriptText(text);
    UpdateZoomControls();
}

// Turns the ribbon's search box and switches into one search. It does nothing unless the script
// view is in front and there is text to look for.
void CMainFrame::SearchScripts()
{
    wxComboBox* box = m_combos[ID_COMBO_SCRIPTS_SEARCH];
    if (box == nullptr || !IsScriptViewActive() || box->GetValue().empty())
        return;
    rwbrowser::ScriptSearch search;
    search.text = box->GetValue().utf8_string();
    // Two switches are stored the other way round from what the search takes: ToUp 1 means forward
    // false, and IgnoreCase 1 means matchCase false.
    search.forward = m_searchOptions.ToUp == 0;
    search.matchCase = m_searchOptions.IgnoreCase == 0;
    search.wholeWord = m_searchOptions.MatchWholeWord != 0;
    search.regularExpression = m_searchOptions.RegExpr != 0;
    m_scriptView->SearchText(search);
}

// Zooming needs the player in front and a movie in it; the background colour needs only the
// player. It has to be called after each change of either, as nothing else refreshes these
// controls.
void CMainFrame::UpdateZoomControls()
{
    const bool zoomable = IsPlayerViewActive() && m_playerView->HasMovie();
    m_zoomSlider->Enable(zoomable);
    m_zoomLabel->Enable(zoomable);
    m_fitButton->Enable(zoomable);
    m_backgroundColour->Enable(IsPlayerViewActive());
}

// Sets slider, label and remembered position to 100 percent without touching the player; ResetZoom
// does both.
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

// ZoomSliderMove compares the new position with the last one acted on and says what to do. With
// None the remembered position stays, so small moves are measured from the same starting point;
// Reset lets ResetZoom set everything, slider included. The other two change the player, then the
// label, and remember the position last.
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

// The player fits the movie itself; FitZoomFor works out, from the stage area and the movie's
// size, the percentage and slider position that the controls then show.
void CMainFrame::FitToPlayerArea()
{
    m_playerView->FitToPlayerArea();
    wxSize area = m_playerView->StageAreaSize();
    FitZoom fit = FitZoomFor(area.x, area.y, m_playerView->MovieWidth(), m_playerView->MovieHeight());
    m_zoomLabel->SetLabel(wxString::FromUTF8(ZoomLabelText(fit.percent)));
    m_zoomSlider->SetValue(fit.position);
    PlaceStatusControls();
}

// The sheet works on the live option records, so the old look and direction are noted first and
// compared afterwards; only what has changed is applied. Cancel returns false before anything is
// applied.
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

void CMainFrame::SaveOptionsScreenshot(const std::string& path)
{
    // The options sheet is opened, captured and cancelled.
    CAppLookOptions& look = m_app.LookOptions();
    COptionsPropSheet sheet(this, kStartupPage, m_app.StartupOptions(), look);
    // The timer fires inside the event loop of ShowModal below, takes the picture and ends the
    // dialog. Sheet and timer are locals captured by reference, which holds because this method
    // does not return before the dialog has ended.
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

// Help, support mail and the layout kept across restarts.

void CMainFrame::BindHelpCommands()
{
    m_helpBook = std::make_unique<CHelpBook>(this);
    m_commands[ID_BUTTON_USER_MANUAL] = [this] { ShowHelpTopic(kHelpIntroduction); };
    m_commands[ID_BUTTON_TEC_SUPPORT] = [this] { SendSupportMail({}, this); };
    m_commands[ID_BUTTON_CHECK_NEW_VERSION] = [] { OpenProductPage(); };
    m_ribbon->Bind(wxEVT_RIBBONBAR_HELP_CLICK, [this](wxRibbonBarEvent&) { ShowHelpTopic(kHelpIntroduction); });
    // F1 asks for the help of the pane that holds the focus; Ctrl+P prints the script.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_F1 && event.GetModifiers() == wxMOD_NONE)
            ShowContextHelp();
        else if (event.GetKeyCode() == 'P' && event.GetModifiers() == wxMOD_CONTROL &&
                 m_mainArea->GetCurrentPage() == m_scriptView)
            m_printing->Print(false);
        else
            event.Skip();
    });
}

// Printing of the script view: print, print without asking, preview, page setup.
void CMainFrame::BindPrintCommands()
{
    m_printing = std::make_unique<rwbrowser::CScriptPrinting>(*m_scriptView, m_config, this);
    m_commands[ID_FILE_PRINT] = [this] { m_printing->Print(false); };
    m_commands[ID_FILE_PRINT_DIRECT] = [this] { m_printing->Print(true); };
    m_commands[ID_FILE_PRINT_PREVIEW] = [this] { m_printing->Preview(); };
    m_commands[ID_FILE_PRINT_SETUP] = [this] { m_printing->PageSetup(); };
    for (int id : {ID_FILE_PRINT, ID_FILE_PRINT_DIRECT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP}) {
        Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
            event.Enable(IsScriptViewActive() || m_printing->IsPreviewOpen());
        }, id);
    }
}

void CMainFrame::ShowHelpTopic(const char* topic)
{
    if (m_helpBook)
        m_helpBook->ShowTopic(topic);
}

void CMainFrame::ShowContextHelp()
{
    wxWindow* focus = wxWindow::FindFocus();
    for (const PaneSpec& layout : kPanes) {
        wxWindow* pane = m_aui.GetPane(layout.name).window;
        // IsDescendant is asked of the pane about the focused window, so any control inside a pane
        // counts. A focus in the ribbon or main area, or none at all, ends at the introduction.
        if (focus != nullptr && pane != nullptr && (pane == focus || pane->IsDescendant(focus))) {
            ShowHelpTopic(HelpTopicForPane(layout.name));
            return;
        }
    }
    ShowHelpTopic(kHelpIntroduction);
}

// Applies the stored layout, then the size and place of the window. A stored layout is used only
// if it names every pane of today, since LoadPerspective hides the panes that the string does not
// mention. Explorer state and status bar are restored even when no window placement has been
// stored.
void CMainFrame::RestoreWindowLayout()
{
    CPaneLayout stored = LoadPaneLayout(m_config);
    std::vector<std::string> names;
    const wxAuiPaneInfoArray& panes = m_aui.GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); ++i)
        names.push_back(panes.Item(i).name.utf8_string());
    if (LayoutNamesEveryPane(stored.perspective, names))
        m_aui.LoadPerspective(wxString::FromUTF8(stored.perspective));
    m_explorerView->LoadState(m_config, ExplorerStateSection());
    if (!stored.placement.statusBar)
        GetStatusBar()->Hide();
    if (!stored.hasPlacement)
        return;
    // GetFromWindow gives -1 when the window lies on no display; max turns that into display 0.
    // The stored rectangle is fitted to that display's work area, so a window stored on a larger
    // screen comes back within reach.
    wxRect area = wxDisplay(static_cast<unsigned>(std::max(0, wxDisplay::GetFromWindow(this)))).GetClientArea();
    ScreenRect fitted = FitToWorkArea(stored.placement.rect, {area.x, area.y, area.width, area.height});
    // The normal size is set before maximizing, so that leaving the maximized state leads back to
    // it.
    SetSize(fitted.x, fitted.y, fitted.width, fitted.height);
    if (stored.placement.maximized)
        Maximize();
}

void CMainFrame::StoreWindowLayout()
{
    CPaneLayout layout;
    layout.perspective = m_aui.SavePerspective().utf8_string();
    wxRect rect = GetRect();
    layout.placement.rect = {rect.x, rect.y, rect.width, rect.height};
    // A maximized window keeps its stored normal place, so it comes back there.
    if (IsMaximized()) {
        CPaneLayout stored = LoadPaneLayout(m_config);
        if (stored.hasPlacement)
            layout.placement.rect = stored.placement.rect;
    }
    layout.placement.maximized = IsMaximized() ? 1 : 0;
    layout.placement.statusBar = GetStatusBar()->IsShown() ? 1 : 0;
    SavePaneLayout(m_config, layout);
    m_explorerView->SaveState(m_config, ExplorerStateSection());
}

std::string CMainFrame::ExplorerStateSection()
{
    return "Workspace/Panes/Pane-" + std::to_string(static_cast<int>(ID_EXPLORER_PANE));
}

// --- Resource browser: panes, the movie's road through them, selection, extraction ---

wxWindow* CMainFrame::CreateBrowserPane(int paneId, const wxSize& size)
{
    switch (paneId) {
    case ID_RESOURCE_PANE:
        m_resourceView = new rwbrowser::CResourceView(this, paneId, *this, m_app.LookOptions().HiColorIcons != 0);
        return m_resourceView;
    case ID_EXPLORER_PANE:
        m_explorerView = new rwbrowser::CExplorerView(this, paneId, *this);
        return m_explorerView;
    case ID_MOVIE_INFO_PANE:
        m_movieInfo = new rwbrowser::CMovieInfoWnd(this, paneId);
        return m_movieInfo;
    default:
        return new wxPanel(this, paneId, wxDefaultPosition, size);
    }
}

// Empties tree, movie information and caption when a file is closed or another one is shown. The
// character information pane is not touched here; ShowOpenedMovie clears it.
void CMainFrame::ClearMoviePanes()
{
    // The nodes point into the movie: they go before it does.
    m_resourceView->DeleteItemData();
    m_movieInfo->SetMovieProperty(nullptr, std::string());
    SetCaptionText(std::string(LoadResString(IDS_NO_MOVIE)));
    SetCaptionIcon(nullptr);
}

void CMainFrame::FillMoviePanes(SWFMovieData::CMovie* movie, const std::string& path, const ResourceTreeItem::AbcClassLists& abcClasses)
{
    if (movie == nullptr)
        return;
    m_resourceView->FillTree(movie, &abcClasses);
    m_movieInfo->SetMovieProperty(movie->property, path);
}

// The tree's request for a parse. Unlike the ribbon command it stays silent when there is no file,
// and it does nothing when the movie is parsed or being parsed.
void CMainFrame::OnParseMovie()
{
    if (!m_document.GetPathName().empty() && m_document.GetMovie() == nullptr && !m_parsing)
        StartParse(m_document.GetWorkingFile());
}

bool CMainFrame::QueryOpenMovie(bool showRefusal, bool reselect)
{
    const bool allowed = QueryOpenMovie(showRefusal);
    // A refused pick in the explorer returns its selection to the open movie.
    if (!allowed && reselect && !m_document.GetPathName().empty())
        m_explorerView->SelectFile(m_document.GetPathName());
    return allowed;
}

// Defers the refusal until the caller's event has been handled, so the message box does not open
// its own event loop in the middle of that event.
void CMainFrame::PostRefusedOpen()
{
    CallAfter([this] { QueryOpenMovie(true, true); });
}

// Makes no check for running workers itself; QueryOpenMovie has to be asked beforehand.
void CMainFrame::OpenMovie(const std::string& path)
{
    m_app.OpenDocumentFile(path);
}

std::string CMainFrame::GetOpenMoviePath() const
{
    return m_document.GetPathName();
}

void CMainFrame::SetCaptionText(const std::string& text)
{
    m_caption->SetLabel(wxString::FromUTF8(text));
    m_caption->SetToolTip(wxString::FromUTF8(text));
}

void CMainFrame::SetCaptionIcon(const ResourceTreeItem::CTreeItem* node)
{
    // The node's picture in the tree; the program's own without a node.
    wxBitmap picture;
    const wxImageList* pictures = m_resourceView->Tree().GetImageList();
    // Without a node the index is -1, which fails the range test below and leads to the program's
    // icon, as does a node whose picture is missing from the list.
    const int index = node != nullptr ? static_cast<int>(m_resourceView->GetImage(node)) : -1;
    if (pictures != nullptr && index >= 0 && index < pictures->GetImageCount())
        picture = pictures->GetBitmap(index);
    if (!picture.IsOk())
        picture = wxBitmap(ProgramIconImage(16));
    m_captionIcon->SetBitmap(picture);
    // The new picture may differ in size from the old one, so the caption bar is laid out again.
    m_captionIcon->GetParent()->Layout();
}

// PlanSelection decides what a node shows, and this method carries it out: path and information
// panes first, then caption, then the main area. A null node or one with nothing to show is left
// to the plan, whose shown flag ends the matter. For the whole movie the caption is skipped, as
// ShowWholeMovie sets it itself.
void CMainFrame::OnResourceSelected(ResourceTreeItem::CTreeItem* node)
{
    const rwbrowser::SelectionPlan plan = rwbrowser::PlanSelection(node, m_document.GetMovie());
    if (!plan.shown)
        return;
    const std::string path = m_resourceView->GetItemPath(node);
    ReportStatus("selected: " + path);
    ShowInspectors(plan);
    if (plan.centre != rwbrowser::CentreKind::kWholeMovie) {
        SetCaptionText(path);
        SetCaptionIcon(node);
    }
    ShowCentre(plan);
}

void CMainFrame::ShowInspectors(const rwbrowser::SelectionPlan& plan)
{
    const SWFMovieData::CMovie* movie = m_document.GetMovie();
    switch (plan.info) {
    case rwbrowser::InfoKind::kUnchanged: break;
    case rwbrowser::InfoKind::kClear: m_tagInfo->ClearGeneralList(); break;
    case rwbrowser::InfoKind::kFolder:
        m_tagInfo->ShowFolder(static_cast<int>(plan.folder->GetFolderKind()), movie);
        break;
    case rwbrowser::InfoKind::kActionFolder: m_tagInfo->ShowActionFolder(movie); break;
    case rwbrowser::InfoKind::kCharacter: m_tagInfo->ShowCharacter(movie, plan.character); break;
    case rwbrowser::InfoKind::kFrame: m_tagInfo->ShowFrame(movie, plan.clip, plan.frame); break;
    case rwbrowser::InfoKind::kTag: m_tagInfo->ShowTag(movie, plan.tag); break;
    }
    // A negative start means that the selection has no bytes of its own in the file, so an earlier
    // highlight is removed rather than left pointing at the wrong tag.
    const auto [start, end] = rwbrowser::TagByteRange(plan.highlight, movie);
    if (start < 0)
        m_tagInfo->HexView()->ClearHighlight();
    else
        m_tagInfo->HexView()->HighlightRange(start, end);
}

// Switches the main area to what the plan names. With kNothing the view keeps its content,
// although caption and information panes have already moved on to the new node.
void CMainFrame::ShowCentre(const rwbrowser::SelectionPlan& plan)
{
    switch (plan.centre) {
    case rwbrowser::CentreKind::kWholeMovie: ShowWholeMovie(); break;
    case rwbrowser::CentreKind::kCharacter: ShowCharacterPreview(plan.characterIndex, plan.target, plan.sound); break;
    case rwbrowser::CentreKind::kFrame: ShowFramePreview(plan.characterIndex, plan.frameNumber, plan.target); break;
    case rwbrowser::CentreKind::kScript: ShowScriptItem(*plan.script); break;
    case rwbrowser::CentreKind::kNothing: break;
    }
}

void CMainFrame::ShowWholeMovie()
{
    const ResourceTreeItem::CTreeItem* root = m_resourceView->GetRootNode();
    SetCaptionText(root != nullptr ? m_resourceView->GetItemPath(root) : std::string(LoadResString(IDS_NO_MOVIE)));
    SetCaptionIcon(root);
    const CShowMovieContext movie = WorkingMovieFile();
    PlayMovie(movie.path, movie.width, movie.height);
}

// Also works before the parse, as it reads only the file's header. Without a file the path is
// empty and the header is not read.
CShowMovieContext CMainFrame::WorkingMovieFile() const
{
    // The stage size comes from the header; an unreadable one lets the player decide.
    CShowMovieContext record;
    record.path = m_document.GetWorkingFile();
    SWFMovieData::CMovieProperty header;
    if (!record.path.empty() && ParseSWFProperty(&header, record.path.c_str()) >= 1) {
        record.width = header.width;
        record.height = header.height;
    }
    return record;
}

void CMainFrame::ShowScriptItem(ResourceTreeItem::CScriptItem& script)
{
    // Decompiles on first use; the node keeps the text.
    ShowScriptText(script.GetScript());
}

void CMainFrame::ShowScriptText(const std::string& text)
{
    ShowScript(text);
    ReportStatus("script: " + std::to_string(text.size()) + " bytes");
}

// Prepares a preview file and plays it. The busy cursor covers only the preparation; its scope
// ends before the movie starts. An empty path, reported as "none", is still passed on, so the
// player leaves the former character instead of showing it under the new caption.
void CMainFrame::ShowCharacterPreview(int characterIndex, const std::string& target, bool sound)
{
    // The document keeps each preview file, so a character is built or written once.
    SWFMovieData::CMovie* movie = m_document.GetMovie();
    CPreviewFiles& previews = m_document.Previews();
    if (sound) {
        std::string path;
        {
            wxBusyCursor wait;
            path = previews.SoundPreview(movie, characterIndex);
        }
        const auto* symbol = movie != nullptr ? SymbolAtIndex(movie->property, characterIndex) : nullptr;
        ReportStatus("preview: " + (path.empty() ? std::string("none") : path));
        // The cast gives null for a missing symbol or one that is not a sound, and
        // GetSoundFileName receives that null.
        PlaySound(path, GetSoundFileName(dynamic_cast<const SWFMovieData::CSound*>(symbol)));
        return;
    }
    CShowMovieContext record;
    {
        wxBusyCursor wait;
        record = previews.CharacterPreview(movie, characterIndex);
    }
    ReportStatus("preview: " + (record.path.empty() ? std::string("none") : record.path));
    PlayMovie(record.path, record.width, record.height, target);
}

void CMainFrame::ShowFramePreview(int timelineIndex, int frame, const std::string& target)
{
    // Timeline 0 is the main movie; a sprite's frames play in its preview movie.
    CShowMovieContext record;
    if (timelineIndex == 0) {
        record = WorkingMovieFile();
    } else {
        wxBusyCursor wait;
        record = m_document.Previews().CharacterPreview(m_document.GetMovie(), timelineIndex);
    }
    // The target names a clip inside a preview movie; the main timeline is the file itself, so it
    // is replaced by an empty one.
    ShowMovieFrame(record.path, frame, timelineIndex == 0 ? std::string() : target, record.width, record.height);
}

// Collects the nodes and starts the extraction. The list holds plain pointers into the resource
// tree, which must therefore not change during the run; QueryOpenMovie sees to that by refusing
// another movie. Only a request for checked nodes can be refused as empty.
void CMainFrame::ExtractNodes(bool checkedOnly)
{
    std::vector<ResourceTreeItem::CTreeItem*> items;
    m_resourceView->CollectItems(items, checkedOnly);
    if (items.empty() && checkedOnly) {
        ShowRefusal(IDS_NOTHING_CHECKED, IDS_LINK_SELECT_ALL, ID_SELECT_ALL_RESOURCES, RefusalImage::NothingSelected);
        return;
    }
    StartExtract(std::move(items));
}

// Cancelling leaves the box as it was, which StartExtract recognises by its still being empty.
void CMainFrame::PromptExportFolder()
{
    wxComboBox* box = m_combos[ID_COMBO_EXPORT_PATH];
    wxDirDialog prompt(this, Text(IDS_SELECT_EXPORT_FOLDER), box->GetValue(), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (prompt.ShowModal() != wxID_OK || prompt.GetPath().empty())
        return;
    box->ChangeValue(prompt.GetPath());
    if (m_exportDirs && m_exportDirs->GetSize() > 0)
        m_exportDirs->AddEntry(prompt.GetPath().utf8_string());
}

// Finds the target folder, creates it if the user agrees, and starts the worker. True means that
// the worker runs and m_extractContext owns the context; each false leaves no mark on the window.
// The movie and the nodes in the context are only borrowed.
bool CMainFrame::StartExtract(std::vector<ResourceTreeItem::CTreeItem*> items)
{
    // One extraction at a time; the nodes of a second request are dropped.
    if (m_extracting || m_extractWorker.IsRunning() || m_closing || m_document.GetMovie() == nullptr)
        return false;
    wxComboBox* box = m_combos[ID_COMBO_EXPORT_PATH];
    if (box->GetValue().empty())
        PromptExportFolder();
    const std::string folder = box->GetValue().utf8_string();
    if (folder.empty())
        return false;
    // The movie's file name, extension and all, names the folder the resources go to.
    std::string target = folder;
    // With "/tmp/out" in the box and a movie "game.swf" the target is "/tmp/out/game.swf"; a slash
    // already at the end is not doubled.
    if (target.back() != '/')
        target += '/';
    target += GetFileNamePart(m_document.GetPathName());
    const wxString targetText = wxString::FromUTF8(target);
    bool usable = wxFileName::DirExists(targetText);
    // If a file already has the target's name, no folder can be made there: the question is left
    // out and the error below follows. A no to the question ends quietly, without an error.
    if (!usable && !wxFileName::FileExists(targetText)) {
        const wxString question = wxString::FromUTF8(FormatResString(IDS_CREATE_FOLDER_QUESTION, {target}));
        if (wxMessageBox(question, Text(IDS_APP_TITLE), wxYES_NO | wxICON_QUESTION, this) != wxYES)
            return false;
        usable = CreateDirectoryChain(target);
    }
    if (!usable) {
        wxMessageBox(wxString::FromUTF8(FormatResString(IDS_CREATE_FOLDER_FAILED, {target})), Text(IDS_APP_TITLE),
                     wxOK | wxICON_ERROR, this);
        return false;
    }
    auto* context = new CSWFResExportContext(&m_workerPosts, target.c_str());
    context->progressMessage = WM_WORK_PROGRESS;
    // There is no message for failure: items that could not be written are gathered in the
    // context, and OnExtractDone looks at that list.
    context->failureMessage = 0;
    context->doneMessage = WM_EXTRACT_DONE;
    context->movie = m_document.GetMovie();
    context->items = std::move(items);
    context->formats = ToEngineFormats(m_exportFormats);
    ShowProgressBar(true);
    SetStatusText(IDS_EXTRACTING);
    m_extracting = true;
    if (!m_extractWorker.Start(ExtractWorkerProc, context)) {
        // Nothing runs: undo what was set for the worker.
        delete context;
        m_extracting = false;
        ShowProgressBar(false);
        SetStatusText(IDS_READY);
        return false;
    }
    m_extractContext = context;
    wxBeginBusyCursor();
    return true;
}

// Copies what it needs out of the context, as EndExtract deletes it. EndExtract also comes before
// the message box, so the gauge, busy cursor and m_extracting are already cleared while the user
// reads it. The folder is opened only when nothing failed.
void CMainFrame::OnExtractDone(wxThreadEvent& event)
{
    auto* context = reinterpret_cast<CSWFResExportContext*>(event.GetPayload<intptr_t>());
    if (context != m_extractContext || m_closing)
        return;
    m_extractWorker.Join();
    const std::string folder = context->GetPath();
    const std::vector<std::string> failed = context->failedItems;
    const int fileItems = context->fileItems;
    EndExtract();
    if (!failed.empty()) {
        // Not "Ready": the status bar and a message say how many items and which.
        const std::string message = FormatResString(
            IDS_EXTRACT_FAILED,
            {std::to_string(failed.size()), std::to_string(fileItems), folder, ListFailedItems(failed)});
        // The status bar has room for one line, so only the text up to the first line break goes
        // there; without a break, find returns npos and substr keeps the whole.
        GetStatusBar()->SetStatusText(wxString::FromUTF8(message.substr(0, message.find('\n'))), kTextField);
        ReportStatus("extract: failed " + std::to_string(failed.size()) + " of " + std::to_string(fileItems) + " " +
                     folder);
        wxMessageBox(wxString::FromUTF8(message), Text(IDS_APP_TITLE), wxOK | wxICON_ERROR, this);
        return;
    }
    if (m_openFolder != 0)
        wxLaunchDefaultApplication(wxString::FromUTF8(folder));
    ReportStatus("extract: done " + folder);
}

// Counterpart of EndParse for extraction, with the same condition: the worker must be joined
// before its context is deleted here.
void CMainFrame::EndExtract()
{
    ShowProgressBar(false);
    if (wxIsBusy())
        wxEndBusyCursor();
    SetStatusText(IDS_READY);
    delete m_extractContext;
    m_extractContext = nullptr;
    m_extracting = false;
}

// Driven runs (the GUI tests): REELWRIGHT_GUI_STEPS lists steps separated by ";", run in
// order once a movie is open: "expand" (the tree's root, which parses the movie), "parse"
// (the Parse Movie command; both report "parse: not started" when no parse began),
// "select-character", "select-script", "select-do-action", "select-as3-class",
// "select-sound", "select-sprite", "select-frame" (of the main movie), "select-sprite-frame"
// (the first of each in the tree; "select-sprite=2" the second), "tree" (reports the root's
// folders), "check-all", "show-thumbnails" (the thumbnails view takes the main area),
// "print-preview" (of the script), "script-text=FILE" (the script view's text, as it holds
// it, written to FILE), "export-path=DIR",
// "extract-all", "extract-checked", "save-as-swf=FILE", "save-as-exe=FILE", "command=ID" (a
// ribbon command), "options" (reports the look and two export formats), "screenshot=FILE",
// "screenshot" (to REELWRIGHT_SCREENSHOT), "player-screenshot=FILE" (the stage alone) and
// "options-screenshot=FILE" (the options sheet, opened and cancelled), and the steps about
// the workers (RunWorkerStep). Without a list, a screenshot path alone means
// "expand;screenshot".
void CMainFrame::StartGuiSteps()
{
    // A list still being worked off, or a step waiting for a worker, is not disturbed when another
    // movie is opened in the meantime.
    if (!m_guiSteps.empty() || !m_guiWaitFor.empty())
        return;
    const char* list = std::getenv("REELWRIGHT_GUI_STEPS");
    std::string steps = list != nullptr ? list : "expand;screenshot";
    // Each list runs once per program run.
    unsetenv("REELWRIGHT_GUI_STEPS");
    size_t begin = 0;
    // Splits at semicolons and leaves out empty parts: "expand;;tree" gives "expand" and "tree".
    // The last part has no semicolon, so its end is the string's length, and begin then lies
    // beyond it and ends the loop.
    while (begin <= steps.size()) {
        size_t end = steps.find(';', begin);
        if (end == std::string::npos)
            end = steps.size();
        if (end > begin)
            m_guiSteps.push_back(steps.substr(begin, end - begin));
        begin = end + 1;
    }
    RunNextGuiStep();
}

// Selects the first node that the test accepts. The test is called once per node until it says
// yes, and SelectDrivenNode relies on that to count matches.
bool CMainFrame::SelectFirstNode(const std::function<bool(const ResourceTreeItem::CTreeItem&)>& wanted)
{
    // Depth first, in the tree's order.
    std::vector<const ResourceTreeItem::CTreeItem*> pending;
    if (const ResourceTreeItem::CTreeItem* root = m_resourceView->GetRootNode())
        pending.push_back(root);
    while (!pending.empty()) {
        const ResourceTreeItem::CTreeItem* node = pending.back();
        pending.pop_back();
        if (wanted(*node))
            return m_resourceView->SelectNode(node);
        const auto& children = node->GetChildren();
        // The children go onto the stack in reverse, so the first child is taken off first and the
        // walk keeps the tree's order.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(child->get());
    }
    return false;
}

void CMainFrame::SelectDrivenNode(const std::string& what)
{
    using ResourceTreeItem::CTreeItem;
    using ResourceTreeItem::FolderKind;
    using ResourceTreeItem::ItemType;
    // A character counts only directly under the folder of the given kind; the cast yields null
    // for any other parent.
    auto inFolder = [](const CTreeItem& node, FolderKind kind) {
        const auto* folder = dynamic_cast<const ResourceTreeItem::CFolderItem*>(node.GetParent());
        return node.GetType() == ItemType::kCharacter && folder != nullptr && folder->GetFolderKind() == kind;
    };
    auto frameOf = [](const CTreeItem& node, bool mainMovie) {
        const auto* frame = dynamic_cast<const ResourceTreeItem::CFrameItem*>(&node);
        return frame != nullptr && (frame->GetTimelineIndex() == 0) == mainMovie;
    };
    const std::map<std::string, std::function<bool(const CTreeItem&)>> kinds = {
        {"character", [](const CTreeItem& node) { return node.GetType() == ItemType::kCharacter; }},
        {"script", [](const CTreeItem& node) { return dynamic_cast<const ResourceTreeItem::CScriptItem*>(&node) != nullptr; }},
        {"do-action", [](const CTreeItem& node) { return node.GetType() == ItemType::kDoAction; }},
        {"as3-class", [](const CTreeItem& node) { return node.GetType() == ItemType::kAS3Class; }},
        {"sound", [&](const CTreeItem& node) { return inFolder(node, FolderKind::kSounds); }},
        {"sprite", [&](const CTreeItem& node) { return inFolder(node, FolderKind::kSprites); }},
        {"frame", [&](const CTreeItem& node) { return frameOf(node, true); }},
        {"sprite-frame", [&](const CTreeItem& node) { return frameOf(node, false); }},
    };
    // "sprite=2": the second sprite.
    const size_t equals = what.find('=');
    const auto kind = kinds.find(what.substr(0, equals));
    int wanted = equals == std::string::npos ? 1 : std::atoi(what.c_str() + equals + 1);
    // Only nodes of the right kind lower the counter, because the left side is tested first. With
    // "sprite=2" it goes from 2 to 1 at the first sprite and to 0 at the second, which is taken. A
    // count of 0 or less never comes to 0, so it selects nothing.
    const bool selected = kind != kinds.end() && SelectFirstNode([&](const CTreeItem& node) {
        return kind->second(node) && --wanted == 0;
    });
    if (!selected)
        ReportStatus("selected: none");
}

// Runs one step and arranges for the next. A step that finishes at once falls through to the
// CallAfter at the end; one that needs time returns early and leaves it to something else, a
// status line or a timer, to call this again. A new branch must do exactly one of the two, or the
// chain stops or runs double. Unknown steps are reported and passed over.
void CMainFrame::RunNextGuiStep()
{
    if (m_guiSteps.empty() || m_closing)
        return;
    const std::string step = m_guiSteps.front();
    m_guiSteps.erase(m_guiSteps.begin());
    ReportStatus("step: " + step);
    if (step == "expand" || step == "parse") {
        RunParseStep([this, step] {
            if (step == "expand")
                m_resourceView->ExpandRoot();
            else
                RunCommand(ID_BUTTON_PARSE_MOVIE);
        });
        return;
    }
    if (step == "extract-all" || step == "extract-checked") {
        RunExtractStep(step == "extract-all" ? ID_BUTTON_EXTRACT_ALL : ID_BUTTON_EXTRACT_SWF);
        return;
    }
    if (RunWorkerStep(step))
        return;
    if (step.rfind("select-", 0) == 0) {
        SelectDrivenNode(step.substr(7));
    } else if (step == "check-all") {
        m_resourceView->SelectAll();
    } else if (step == "show-thumbnails") {
        m_mainArea->ChangeSelection(kThumbnailsPage);
    } else if (step == "print-preview") {
        RunCommand(ID_FILE_PRINT_PREVIEW);
        ReportStatus(m_printing->IsPreviewOpen() ? "preview: open" : "preview: none");
    } else if (step.rfind("export-path=", 0) == 0) {
        m_combos[ID_COMBO_EXPORT_PATH]->ChangeValue(wxString::FromUTF8(step.substr(12)));
    } else if (step == "tree") {
        // The folders under the root as the tree shows them.
        if (const ResourceTreeItem::CTreeItem* root = m_resourceView->GetRootNode())
            for (const auto& child : root->GetChildren())
                ReportStatus("tree: " + child->GetText());
    } else if (step.rfind("save-as-swf=", 0) == 0 || step.rfind("save-as-exe=", 0) == 0) {
        // Both names are 12 characters long with the equals sign, so one offset serves for either
        // file name.
        SaveDocumentAs(step.substr(12), step.rfind("save-as-exe=", 0) == 0);
    } else if (step.rfind("command=", 0) == 0) {
        RunCommand(std::atoi(step.c_str() + 8));
    } else if (step == "options") {
        const CAppLookOptions& look = m_app.LookOptions();
        ReportStatus("options: look " + std::to_string(look.ApplicationLook) + ", image format " +
                     std::to_string(m_exportFormats.Image) + ", sound format " + std::to_string(m_exportFormats.Sound));
    } else if (step.rfind("script-text=", 0) == 0) {
        SaveScriptViewText(step.substr(12));
    } else if (step.rfind("options-screenshot=", 0) == 0) {
        SaveOptionsScreenshot(step.substr(19));
    } else if (step.rfind("screenshot", 0) == 0 || step.rfind("player-screenshot=", 0) == 0) {
        const char* named = std::getenv("REELWRIGHT_SCREENSHOT");
        const bool stageOnly = step.rfind("player-", 0) == 0;
        // Three sources for the file name: the player step, the named step, or the environment
        // variable for the bare "screenshot". An unset variable gives an empty name, which is
        // reported as a failure without a picture being tried.
        const std::string shot = stageOnly                          ? step.substr(18)
                                 : step.rfind("screenshot=", 0) == 0 ? step.substr(11)
                                                                     : (named != nullptr ? named : "");
        wxWindow* window = stageOnly ? m_playerView->Canvas() : this;
        const std::string label = stageOnly ? "player screenshot: " : "screenshot: ";
        // The views paint on the toolkit's next frames: the picture is taken a moment later.
        auto* delay = new wxTimer();
        delay->Bind(wxEVT_TIMER, [this, delay, shot, window, label](wxTimerEvent&) {
            Update();
            const bool saved = !shot.empty() && SaveWindowScreenshot(window, shot);
            ReportStatus(label + (saved ? "saved " : "failed ") + shot);
            CallAfter([this, delay] {
                delete delay;
                RunNextGuiStep();
            });
        });
        delay->StartOnce(400);
        return;
    }
    CallAfter([this] { RunNextGuiStep(); });
}

void CMainFrame::SaveScriptViewText(const std::string& path)
{
    const std::string text = m_scriptView->GetText().utf8_string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the file, so the stream's state tested in the next line covers the writing
    // as well as the opening.
    out.close();
    ReportStatus(std::string("script text: ") + (out ? "saved " : "failed ") + path);
}

// Runs the start and then decides how to go on. A parse under way is waited for through
// m_guiWaitFor. With held workers there is no waiting, since the run cannot end before a later
// "release-workers" step. If the movie was parsed already, the next step simply follows.
void CMainFrame::RunParseStep(const std::function<void()>& start)
{
    start();
    if (m_parsing && !m_workerPosts.IsHeld()) {
        m_guiWaitFor = "parse: ";
        return;
    }
    if (!m_parsing && m_document.GetMovie() == nullptr)
        ReportStatus("parse: not started");
    CallAfter([this] { RunNextGuiStep(); });
}

// Works like RunParseStep for extraction. The start can be refused, for instance when nothing is
// checked or no folder is given; then "not started" is reported and the steps go on.
void CMainFrame::RunExtractStep(int command)
{
    RunCommand(command);
    if (m_extracting && !m_workerPosts.IsHeld()) {
        m_guiWaitFor = "extract: ";  // done or failed
        return;
    }
    if (!m_extracting)
        ReportStatus("extract: not started");
    CallAfter([this] { RunNextGuiStep(); });
}

namespace {

// Answers every message box with OK instead of showing it, and reports its text.
class CMessageAnswers : public wxModalDialogHook {
public:
    explicit CMessageAnswers(std::function<void(const std::string&)> report) : m_report(std::move(report)) {}

protected:
    // Returning wxID_NONE lets the dialog appear as usual; any other value becomes the dialog's
    // result without it being shown. Dialogs that are not message boxes therefore still open.
    int Enter(wxDialog* dialog) override
    {
        const auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (box == nullptr)
            return wxID_NONE;
        m_report("message: " + box->GetMessage().utf8_string());
        return wxID_OK;
    }

private:
    std::function<void(const std::string&)> m_report;
};

// Stands in for the function that starts threads and throws the same kind of error that
// std::thread throws when the system has no thread to give, which leads the start methods into
// their undo branches.
std::thread RefuseThread(std::function<void()>)
{
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

}  // namespace

// "hold-workers" keeps every worker in the middle of its run (at its first post) until
// "release-workers" (which then waits for the run's end) or a stop; "refuse-threads" makes
// every later worker start fail, "allow-threads" undoes it; "answer-messages" answers the
// message boxes that follow with OK and reports their texts; "state" reports the workers'
// marks on the window.
bool CMainFrame::RunWorkerStep(const std::string& step)
{
    if (step == "hold-workers") {
        m_workerPosts.Hold();
    } else if (step == "release-workers") {
        m_workerPosts.Release();
        // The released run is waited for here, as the step that started it did not wait. Without a
        // run in progress the steps go straight on.
        if (m_parsing || m_extracting) {
            m_guiWaitFor = m_parsing ? "parse: " : "extract: ";
            return true;
        }
    } else if (step == "refuse-threads" || step == "allow-threads") {
        const ThreadStarter starter = step == "refuse-threads" ? ThreadStarter(RefuseThread) : StartSystemThread;
        // The starter is set for both workers, and a run already under way is not affected, since
        // it has its thread.
        m_worker.SetStarter(starter);
        m_extractWorker.SetStarter(starter);
    } else if (step == "answer-messages") {
        AnswerMessages();
    } else if (step == "state") {
        ReportWorkState();
    } else {
        return false;
    }
    CallAfter([this] { RunNextGuiStep(); });
    return true;
}

// The hook stays registered for as long as the frame keeps it; asking again changes nothing, so
// messages are not reported twice.
void CMainFrame::AnswerMessages()
{
    if (m_messageAnswers != nullptr)
        return;
    m_messageAnswers = std::make_unique<CMessageAnswers>([this](const std::string& text) { ReportStatus(text); });
    m_messageAnswers->Register();
}

// For messages that may appear before the first step runs, that is, before a movie is open. It
// acts only if the list begins with "answer-messages"; the step itself then finds the hook in
// place and does nothing more.
void CMainFrame::AnswerMessagesFromTheStart()
{
    const char* list = std::getenv("REELWRIGHT_GUI_STEPS");
    if (list != nullptr && std::string(list).rfind("answer-messages", 0) == 0)
        AnswerMessages();
}

// Reports the marks in one line, for instance "state: parsing 1, extracting 0, workers 1, progress
// bar 1, busy 1, movie 0, document ..." during a parse. When a run has ended, the first five are
// expected to be back at 0.
void CMainFrame::ReportWorkState()
{
    const auto flag = [](bool set) { return set ? std::string("1") : std::string("0"); };
    ReportStatus("state: parsing " + flag(m_parsing) + ", extracting " + flag(m_extracting) + ", workers " +
                 flag(m_worker.IsRunning() || m_extractWorker.IsRunning()) + ", progress bar " +
                 flag(m_progress != nullptr) + ", busy " + flag(wxIsBusy()) + ", movie " +
                 flag(m_document.GetMovie() != nullptr) + ", document " + m_document.GetPathName());
    ReportStatus("status line: " + GetStatusBar()->GetStatusText(kTextField).utf8_string());
}

// --- end resource browser ---

}  // namespace rwshell
