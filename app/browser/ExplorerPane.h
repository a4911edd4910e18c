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
class wxSplitterWindow;
class wxToolBar;

namespace rwbrowser {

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
    void SetViewStyle(int style);
    void OnItemSelected(wxListEvent& event);
    void OnItemActivated(wxListEvent& event);
    std::string ItemPath(long index) const;
    void BindContextMenus();
    void ShowTreeMenu();
    void ShowListMenu();
    // The list's chosen item, or its folder when none is chosen.
    std::string ListTarget() const;
    void ApplyTreeHeight();

    IBrowserHost& m_host;
    wxSplitterWindow* m_splitter = nullptr;
    wxGenericDirCtrl* m_tree = nullptr;
    wxPanel* m_lower = nullptr;
    wxToolBar* m_toolBar = nullptr;
    wxListCtrl* m_list = nullptr;
    CFolderHistory m_history;
    std::string m_folder;
    std::vector<std::pair<std::string, bool>> m_entries;  // name, is a folder; in list order
    int m_viewStyle;
    bool m_showTree = true;
    bool m_syncing = false;
    int m_treeHeight = 200;
    ExplorerLayout m_stored;   // the proportion kept across runs
    bool m_gridLines = false;
};

}  // namespace rwbrowser
