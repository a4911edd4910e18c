// The explorer pane: a folder tree above a list of the folders and movie files of the
// chosen folder, with a toolbar between them (back, forward, up, show or hide the tree,
// view style). Picking a movie in the list opens it once the host allows it.
#pragma once

#include <wx/panel.h>

#include <string>
#include <vector>

#include "ExplorerLayout.h"
#include "FolderHistory.h"

class wxConfigBase;
class wxGenericDirCtrl;
class wxListCtrl;
class wxListEvent;
class wxToolBar;

namespace rwbrowser {

class CSplitterBar;
class IBrowserHost;

class CExplorerView : public wxPanel {
public:
    CExplorerView(wxWindow* parent, wxWindowID id, IBrowserHost& host);

    // Shows the file's folder and selects the file in the list; false when the list does
    // not hold it.
    bool SelectFile(const std::string& path);
    // The folder the list shows.
    const std::string& GetListFolder() const { return m_folder; }
    // The tree's share of the height and whether it shows, in the pane's settings section.
    bool LoadState(wxConfigBase& config, const std::string& section);
    void SaveState(wxConfigBase& config, const std::string& section);

private:
    void BuildToolBar(wxWindow* parent);
    bool ShowFolder(const std::string& folder, bool record);
    void FillList();
    void ShowTree(bool show);
    int ToolBarHeight() const;
    void Place(const ExplorerPlaces& places);
    // Lays the children out with the tree keeping its share of the height.
    void AdjustLayout();
    // The tree ends where the splitter bar came to rest; its share is kept from then on.
    void OnSplitterMoved();
    void OnPaint(wxPaintEvent& event);
    void SetViewStyle(int style);
    void OnItemSelected(wxListEvent& event);
    void OnItemActivated(wxListEvent& event);
    std::string ItemPath(long index) const;
    void BindContextMenus();
    void ShowTreeMenu();
    void ShowListMenu();
    // The list's chosen item, or its folder when none is chosen.
    std::string ListTarget() const;

    IBrowserHost& m_host;
    CSplitterBar* m_splitter = nullptr;
    wxGenericDirCtrl* m_tree = nullptr;
    wxToolBar* m_toolBar = nullptr;
    wxListCtrl* m_list = nullptr;
    CFolderHistory m_history;
    std::string m_folder;
    std::vector<std::pair<std::string, bool>> m_entries;  // name, is a folder; in list order
    int m_viewStyle;
    bool m_syncing = false;
    bool m_gridLines = false;
    ExplorerLayout m_layout;  // the tree's share and whether it shows, kept across runs
};

}  // namespace rwbrowser
