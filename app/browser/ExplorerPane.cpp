/*
 * Runs a folder browser whose tree, list and toolbar change folder through ShowFolder, which
 * checks the folder, refills the list, records the visit if asked and moves the tree to match.
 * m_syncing marks the pane's own changes to the tree, so that their selection events are not taken
 * for the user's. FillList keeps m_entries in step with the list's rows, and the item handlers
 * turn a row index back into a path through ItemPath. Child positions come from m_layout by way of
 * Place, after a resize, a splitter drag or a change of the tree's visibility.
 */
#include "ExplorerPane.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <wx/artprov.h>
#include <wx/dirctrl.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <algorithm>

#include "BrowserHost.h"
#include "BrowserTexts.h"
#include "SplitterBar.h"
#include "StringTable.h"
#include "FilePaths.h"
#include "MovieFiles.h"
#include "WxText.h"

namespace rwbrowser {

using namespace rwshell;

namespace {

constexpr int kTreeId = 101;
constexpr int kSplitterId = 102;
constexpr int kListId = 104;
constexpr int kToolBarId = 169;

struct ViewStyle {
    int command;
    long listStyle;
};
// The order here is both the order of the drop-down menu and the order in which clicks on the
// button step; SetViewStyle ignores a command that has no row.
const ViewStyle kViewStyles[] = {
    {IDS_VIEW_ICONS, wxLC_ICON},
    {IDS_VIEW_TILES, wxLC_SMALL_ICON},
    {IDS_VIEW_LIST, wxLC_LIST},
    {IDS_VIEW_DETAILS, wxLC_REPORT},
};

wxString Tip(unsigned id)
{
    return wxString::FromUTF8(TooltipText(id));
}

bool SamePathIgnoringCase(const std::string& a, const std::string& b)
{
    return !a.empty() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Turns "/a//" into "/a" but leaves "/" alone, since the root would otherwise become empty.
std::string WithoutTrailingSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// The root gets its own case, as the general one would give "//name". Other folders must come
// without a trailing slash, which ShowFolder ensures for m_folder.
std::string JoinPath(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Opens a folder or file the way the desktop does; failures are not reported.
void OpenOnDesktop(const std::string& path)
{
    if (!path.empty())
        wxLaunchDefaultApplication(wxString::FromUTF8(path));
}

}  // namespace

// The toolbar must exist before FirstExplorerLayout, which needs its height, and the list before
// SetViewStyle, which restyles and fills it. That first fill runs with m_folder empty and shows
// nothing; the closing ShowFolder loads the tree's starting folder and records it in the history.
CExplorerView::CExplorerView(wxWindow* parent, wxWindowID id, IBrowserHost& host)
    : wxPanel(parent, id), m_host(host), m_viewStyle(IDS_VIEW_DETAILS)
{
    m_tree = new wxGenericDirCtrl(this, kTreeId, wxDirDialogDefaultFolderStr, wxDefaultPosition, wxDefaultSize,
                                  static_cast<long>(wxDIRCTRL_DIR_ONLY) | wxBORDER_NONE);
    BuildToolBar(this);
    m_list = new wxListCtrl(this, kListId, wxDefaultPosition, wxDefaultSize,
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_NONE);
    m_splitter = new CSplitterBar(this, kSplitterId);
    m_splitter->onMoved = [this] { OnSplitterMoved(); };
    m_layout = FirstExplorerLayout(ToolBarHeight());
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        AdjustLayout();
        event.Skip();
    });
    Bind(wxEVT_PAINT, &CExplorerView::OnPaint, this);
    SetViewStyle(IDS_VIEW_DETAILS);

    m_tree->Bind(wxEVT_DIRCTRL_SELECTIONCHANGED, [this](wxTreeEvent&) {
        if (!m_syncing)
            ShowFolder(m_tree->GetPath().utf8_string(), true);
    });
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &CExplorerView::OnItemSelected, this);
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CExplorerView::OnItemActivated, this);
    BindContextMenus();
    ShowFolder(m_tree->GetPath().utf8_string(), true);
}

bool CExplorerView::LoadState(wxConfigBase& config, const std::string& section)
{
    if (!LoadExplorerLayout(config, section, m_layout))
        return false;
    AdjustLayout();
    return true;
}

void CExplorerView::SaveState(wxConfigBase& config, const std::string& section)
{
    SaveExplorerLayout(config, section, m_layout);
}

void CExplorerView::BindContextMenus()
{
    m_tree->GetTreeCtrl()->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) { ShowTreeMenu(); });
    m_list->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) { ShowListMenu(); });
}

// Acts on the folder selected in the tree, wherever the pointer is. GetPopupMenuSelectionFromUser
// waits for the choice and returns an id that matches no case when the menu is dismissed.
void CExplorerView::ShowTreeMenu()
{
    const std::string folder = WithoutTrailingSlash(m_tree->GetPath().utf8_string());
    const bool exists = IsFolder(folder);
    wxMenu menu;
    menu.Append(IDS_EXPLORER_OPEN, Text(IDS_EXPLORER_OPEN))->Enable(exists);
    menu.Append(IDS_EXPLORER_EXPLORE, Text(IDS_EXPLORER_EXPLORE))->Enable(exists);
    menu.Append(IDS_EXPLORER_REFRESH, Text(IDS_EXPLORER_REFRESH));
    switch (GetPopupMenuSelectionFromUser(menu)) {
    case IDS_EXPLORER_OPEN:
    case IDS_EXPLORER_EXPLORE: OpenOnDesktop(folder); break;
    case IDS_EXPLORER_REFRESH:
        // The tree is read again and shows the list's folder.
        m_syncing = true;
        // Rebuilding the tree and selecting a path in it can both send selection events; without
        // m_syncing they would go to ShowFolder and could record a folder the user did not choose.
        m_tree->ReCreateTree();
        if (!m_folder.empty())
            m_tree->SetPath(wxString::FromUTF8(m_folder));
        m_syncing = false;
        break;
    default: break;
    }
}

std::string CExplorerView::ListTarget() const
{
    const long chosen = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    const std::string path = ItemPath(chosen);
    return path.empty() ? m_folder : path;
}

void CExplorerView::ShowListMenu()
{
    const bool iconView = (m_list->GetWindowStyleFlag() & wxLC_ICON) != 0;
    wxMenu menu;
    menu.Append(IDS_EXPLORER_LIST_OPEN, Text(IDS_EXPLORER_LIST_OPEN));
    menu.Append(IDS_EXPLORER_LIST_EXPLORE, Text(IDS_EXPLORER_LIST_EXPLORE));
    // The list always marks whole rows.
    wxMenuItem* fullRow = menu.AppendCheckItem(IDS_EXPLORER_FULL_ROW_SELECT, Text(IDS_EXPLORER_FULL_ROW_SELECT));
    fullRow->Check(true);
    fullRow->Enable(false);
    wxMenuItem* grid = menu.AppendCheckItem(IDS_EXPLORER_GRID_LINES, Text(IDS_EXPLORER_GRID_LINES));
    grid->Check(m_gridLines);
    grid->Enable(!iconView);
    menu.Append(IDS_EXPLORER_LIST_REFRESH, Text(IDS_EXPLORER_LIST_REFRESH));
    // The target is taken before the menu opens, so the open commands act on the row that was
    // selected at that moment.
    const std::string target = ListTarget();
    switch (GetPopupMenuSelectionFromUser(menu)) {
    case IDS_EXPLORER_LIST_OPEN: OpenOnDesktop(target); break;
    case IDS_EXPLORER_LIST_EXPLORE: OpenOnDesktop(IsFolder(target) ? target : GetFolderPart(target)); break;
    case IDS_EXPLORER_GRID_LINES:
        m_gridLines = !m_gridLines;
        m_list->SetSingleStyle(wxLC_HRULES | wxLC_VRULES, m_gridLines);
        m_list->Refresh();
        break;
    case IDS_EXPLORER_LIST_REFRESH: FillList(); break;
    default: break;
    }
}

void CExplorerView::BuildToolBar(wxWindow* parent)
{
    m_toolBar = new wxToolBar(parent, kToolBarId, wxDefaultPosition, wxDefaultSize, wxTB_FLAT | wxTB_HORIZONTAL);
    const wxSize size(16, 16);
    auto art = [&size](const wxArtID& id) { return wxArtProvider::GetBitmap(id, wxART_TOOLBAR, size); };
    m_toolBar->AddTool(IDS_EXPLORER_BACK, wxString(), art(wxART_GO_BACK), Tip(IDS_EXPLORER_BACK));
    m_toolBar->AddTool(IDS_EXPLORER_FORWARD, wxString(), art(wxART_GO_FORWARD), Tip(IDS_EXPLORER_FORWARD));
    m_toolBar->AddTool(IDS_EXPLORER_UP, wxString(), art(wxART_GO_UP), Tip(IDS_EXPLORER_UP));
    m_toolBar->AddCheckTool(IDS_EXPLORER_TOGGLE_TREE, wxString(), art(wxART_FOLDER), wxNullBitmap,
                            Tip(IDS_EXPLORER_TOGGLE_TREE));
    m_toolBar->AddTool(IDS_EXPLORER_VIEW_STYLE, wxString(), art(wxART_REPORT_VIEW), wxNullBitmap, wxITEM_DROPDOWN,
                       Tip(IDS_EXPLORER_VIEW_STYLE));
    // The toolbar takes ownership of this menu in SetDropdownMenu and deletes it.
    auto* styles = new wxMenu;
    for (const ViewStyle& style : kViewStyles)
        styles->AppendRadioItem(style.command, rwshell::Text(static_cast<unsigned>(style.command)));
    m_toolBar->SetDropdownMenu(IDS_EXPLORER_VIEW_STYLE, styles);
    m_toolBar->Realize();

    // Back and Forward have already moved the history's position, so ShowFolder is told not to
    // record the visit.
    m_toolBar->Bind(wxEVT_TOOL, [this](wxCommandEvent&) { ShowFolder(m_history.Back(), false); }, IDS_EXPLORER_BACK);
    m_toolBar->Bind(wxEVT_TOOL, [this](wxCommandEvent&) { ShowFolder(m_history.Forward(), false); },
                    IDS_EXPLORER_FORWARD);
    m_toolBar->Bind(wxEVT_TOOL, [this](wxCommandEvent&) { ShowFolder(GetFolderPart(m_folder), true); },
                    IDS_EXPLORER_UP);
    m_toolBar->Bind(wxEVT_TOOL, [this](wxCommandEvent&) { ShowTree(!m_layout.showTree); }, IDS_EXPLORER_TOGGLE_TREE);
    m_toolBar->Bind(wxEVT_TOOL, [this](wxCommandEvent&) {
        // A click on the button itself steps to the next style.
        size_t next = 0;
        // The modulo wraps from the last style to the first: from index 3 the step gives (3 + 1) %
        // 4 = 0.
        for (size_t i = 0; i < std::size(kViewStyles); ++i)
            if (kViewStyles[i].command == m_viewStyle)
                next = (i + 1) % std::size(kViewStyles);
        SetViewStyle(kViewStyles[next].command);
    }, IDS_EXPLORER_VIEW_STYLE);
    for (const ViewStyle& style : kViewStyles) {
        const int command = style.command;
        m_toolBar->Bind(wxEVT_MENU, [this, command](wxCommandEvent&) { SetViewStyle(command); }, command);
    }
    // Tools and style items take their state from the pane whenever wxWidgets asks, so code that
    // changes the history, the folder, the tree's visibility or the style need not update them.
    // The default case marks the item whose id is the current style.
    m_toolBar->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        switch (event.GetId()) {
        case IDS_EXPLORER_BACK: event.Enable(m_history.CanGoBack()); break;
        case IDS_EXPLORER_FORWARD: event.Enable(m_history.CanGoForward()); break;
        case IDS_EXPLORER_UP: event.Enable(m_folder != "/" && !m_folder.empty()); break;
        case IDS_EXPLORER_TOGGLE_TREE: event.Check(m_layout.showTree); break;
        default: event.Check(event.GetId() == m_viewStyle);
        }
    });
}

// Fails before changing anything when the path cannot be read or is not a folder. An empty request
// means the root.
bool CExplorerView::ShowFolder(const std::string& requested, bool record)
{
    std::string folder = WithoutTrailingSlash(requested);
    if (folder.empty())
        folder = "/";
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // m_folder is set first because FillList reads it. Showing the same folder again does not
    // reread it; the list's refresh command calls FillList for that.
    if (folder != m_folder) {
        m_folder = folder;
        FillList();
    }
    if (record)
        m_history.Visit(folder);
    // The tree follows the list.
    if (WithoutTrailingSlash(m_tree->GetPath().utf8_string()) != folder) {
        // SetPath moves the tree's selection, and its event could come back into ShowFolder with
        // record set.
        m_syncing = true;
        m_tree->SetPath(wxString::FromUTF8(folder));
        m_syncing = false;
    }
    return true;
}

// Rereads m_folder from disk into m_entries and rebuilds the rows from it, so that row i stands
// for m_entries[i]; ItemPath and the item handlers depend on that. A folder that cannot be opened
// leaves the list empty.
void CExplorerView::FillList()
{
    m_entries.clear();
    if (DIR* dir = opendir(m_folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            // A copy is kept since the next readdir may overwrite the entry. The test for a
            // leading dot also drops "." and "..".
            const std::string name = entry->d_name;
            // Hidden entries are not listed.
            if (name.empty() || name[0] == '.')
                continue;
            const std::string path = JoinPath(m_folder, name);
            struct stat info {};
            // A link whose target is gone fails here and is left out; a working link is listed by
            // what it points to.
            if (stat(path.c_str(), &info) != 0)
                continue;
            if (S_ISDIR(info.st_mode))
                m_entries.emplace_back(name, true);
            else if (S_ISREG(info.st_mode) && IsMovieFile(path.c_str()))
                m_entries.emplace_back(name, false);
        }
        closedir(dir);
    }
    // Folders first, each group by name.
    std::sort(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
        // Folders compare as smaller than files, so a folder "b" comes before a file "A". Equal
        // entries yield false both ways, as std::sort requires.
        if (a.second != b.second)
            return a.second;
        return strcasecmp(a.first.c_str(), b.first.c_str()) < 0;
    });
    m_list->DeleteAllItems();
    const bool report = m_list->InReportView();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const auto& [name, isFolder] = m_entries[i];
        const long row = m_list->InsertItem(static_cast<long>(i), wxString::FromUTF8(name));
        if (report) {
            m_list->SetItem(row, 1, isFolder ? wxString("Folder") : wxString::FromUTF8(GetFileExtPart(name)));
            if (!isFolder) {
                struct stat info {};
                if (stat(JoinPath(m_folder, name).c_str(), &info) == 0)
                    m_list->SetItem(row, 2, wxString::Format("%lld", static_cast<long long>(info.st_size)));
            }
        }
    }
}

// Only the flag changes, so a tree shown again returns with the share of the height it had.
void CExplorerView::ShowTree(bool show)
{
    m_layout.showTree = show;
    AdjustLayout();
}

int CExplorerView::ToolBarHeight() const
{
    return m_toolBar->GetBestSize().y;
}

void CExplorerView::Place(const ExplorerPlaces& places)
{
    auto put = [](wxWindow* window, const PaneRect& rect) { window->SetSize(rect.x, rect.y, rect.width, rect.height); };
    m_tree->Show(places.treeShown);
    m_splitter->Show(places.treeShown);
    // LayOutExplorer sets no rectangles for a hidden tree and splitter, so both keep their old
    // size.
    if (places.treeShown) {
        put(m_tree, places.tree);
        put(m_splitter, places.splitter);
    }
    put(m_toolBar, places.toolBar);
    put(m_list, places.list);
    Refresh();
}

void CExplorerView::AdjustLayout()
{
    wxSize client = GetClientSize();
    Place(LayOutExplorer(client.x, client.y, ToolBarHeight(), m_layout));
}

// LayOutAfterDrag writes the new share into m_layout, so the next resize starts from where the bar
// was dropped.
void CExplorerView::OnSplitterMoved()
{
    wxSize client = GetClientSize();
    Place(LayOutAfterDrag(client.x, client.y, ToolBarHeight(), m_splitter->GetPosition().y,
                          m_splitter->GetSize().y, m_layout));
}

// A one-pixel frame around the tree and the list.
void CExplorerView::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    for (wxWindow* control : {static_cast<wxWindow*>(m_tree), static_cast<wxWindow*>(m_list)}) {
        // The frame is drawn one pixel outside the control, which would cover it otherwise; a
        // hidden tree gets none.
        if (control->IsShown())
            dc.DrawRectangle(control->GetRect().Inflate(1));
    }
}

void CExplorerView::SetViewStyle(int style)
{
    const ViewStyle* chosen = nullptr;
    for (const ViewStyle& entry : kViewStyles)
        if (entry.command == style)
            chosen = &entry;
    if (chosen == nullptr)
        return;
    m_viewStyle = style;
    // The view types exclude one another, so the old type's bits go before the new one is set.
    m_list->SetSingleStyle(wxLC_MASK_TYPE, false);
    m_list->SetSingleStyle(chosen->listStyle, true);
    if (m_list->InReportView() && m_list->GetColumnCount() == 0) {
        m_list->AppendColumn("Name", wxLIST_FORMAT_LEFT, 180);
        m_list->AppendColumn("Type", wxLIST_FORMAT_LEFT, 60);
        m_list->AppendColumn("Size", wxLIST_FORMAT_RIGHT, 80);
    }
    // The rows are built anew because FillList writes type and size only in report view.
    FillList();
}

// An index outside m_entries, such as the -1 that GetNextItem gives without a selection, yields an
// empty path. The item handlers test for that before they index m_entries themselves.
std::string CExplorerView::ItemPath(long index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size())
        return std::string();
    return JoinPath(m_folder, m_entries[static_cast<size_t>(index)].first);
}

void CExplorerView::OnItemSelected(wxListEvent& event)
{
    const long index = event.GetIndex();
    const std::string path = ItemPath(index);
    // Folders are browsed (by activation), never opened.
    if (path.empty() || m_entries[static_cast<size_t>(index)].second)
        return;
    // The open movie is not opened again, so SelectFile can mark its row without reloading it.
    if (SamePathIgnoringCase(path, m_host.GetOpenMoviePath()))
        return;
    if (m_host.QueryOpenMovie(false, false))
        m_host.OpenMovie(path);
    else
        m_host.PostRefusedOpen();
}

// Only folders react to activation. The path is a copy, so it outlives the clearing of m_entries
// in FillList.
void CExplorerView::OnItemActivated(wxListEvent& event)
{
    const long index = event.GetIndex();
    const std::string path = ItemPath(index);
    if (!path.empty() && m_entries[static_cast<size_t>(index)].second)
        ShowFolder(path, true);
}

// The folder is loaded only when the list shows another one, so otherwise the rows stay as they
// are. They are then compared by full path without regard to case.
bool CExplorerView::SelectFile(const std::string& path)
{
    const std::string folder = GetFolderPart(path);
    if (!SamePathIgnoringCase(WithoutTrailingSlash(folder), m_folder) && !ShowFolder(folder, true))
        return false;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (!SamePathIgnoringCase(JoinPath(m_folder, m_entries[i].first), path))
            continue;
        const long row = static_cast<long>(i);
        // Setting the state sends a selection event to OnItemSelected, so a row already selected
        // is left alone.
        if ((m_list->GetItemState(row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED) == 0)
            m_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_list->EnsureVisible(row);
        return true;
    }
    return false;
}

}  // namespace rwbrowser
