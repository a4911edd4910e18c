// The resource tree pane: the movie as a check-box tree. Expanding the root for the first
// time asks the host to parse the movie; selecting an item tells the host which node it
// shows; the checks choose what Extract writes.
#pragma once

#include <wx/panel.h>
#include <wx/treectrl.h>

#include <string>
#include <vector>

#include "ResourceTreeModel.h"

namespace SWFMovieData {
class CMovie;
}

namespace rwbrowser {

class CMutiTreeCtrl;
class IBrowserHost;

class CResourceView : public wxPanel {
public:
    CResourceView(wxWindow* parent, wxWindowID id, IBrowserHost& host, bool hiColorIcons);
    ~CResourceView() override;

    // Before another movie: every node goes and the next expansion of the root is a
    // first one again.
    void DeleteItemData();
    void InsertRootItem(const std::string& movieName);
    void InsertFolders();
    void FillTree(SWFMovieData::CMovie* movie, const ResourceTreeItem::AbcClassLists* abcClasses = nullptr);
    int CollectItems(std::vector<ResourceTreeItem::CTreeItem*>& items, bool checkedOnly) const;
    std::string GetItemPath(const ResourceTreeItem::CTreeItem* node) const;
    // Checks everything (the link of the "nothing checked" refusal).
    void SelectAll();

    // The root's node, null before a movie was opened.
    ResourceTreeItem::CFolderItem* GetRootNode() const { return m_model.Root(); }
    ItemImage GetImage(const ResourceTreeItem::CTreeItem* node) const { return m_model.GetImage(node); }
    CMutiTreeCtrl& Tree() { return *m_tree; }
    const CResourceTreeModel& Model() const { return m_model; }

    // Expands the root as a user's click on its button does.
    void ExpandRoot();
    // Selects the item that shows node; false when no item does.
    bool SelectNode(const ResourceTreeItem::CTreeItem* node);

private:
    void CreateItemPictures(bool hiColorIcons);
    wxTreeItemId AppendItem(const wxTreeItemId& parent, ResourceTreeItem::CTreeItem* node);
    void AppendChildItems(const wxTreeItemId& item, ResourceTreeItem::CTreeItem* node);
    wxTreeItemId FindItem(const wxTreeItemId& from, const ResourceTreeItem::CTreeItem* node) const;
    void OnExpanding(wxTreeEvent& event);
    void OnSelectionChanged(wxTreeEvent& event);
    void OnRightDown(wxMouseEvent& event);

    IBrowserHost& m_host;
    CResourceTreeModel m_model;
    CMutiTreeCtrl* m_tree = nullptr;
    bool m_rootExpandedOnce = false;
};

}  // namespace rwbrowser
