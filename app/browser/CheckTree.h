// A tree control whose items carry a three-state check box. The check states live in a
// CCheckStates over the nodes the items show; a click on a box or the space bar on the
// selected item toggles it and the change travels down to the descendants and up to the
// ancestors.
#pragma once

#include <wx/treectrl.h>

#include <functional>

#include "CheckStates.h"

namespace rwbrowser {

// The node an item shows; items without one show none.
class CNodeData : public wxTreeItemData {
public:
    explicit CNodeData(ResourceTreeItem::CTreeItem* node) : m_node(node) {}
    ResourceTreeItem::CTreeItem* GetNode() const { return m_node; }

private:
    ResourceTreeItem::CTreeItem* m_node;
};

class CMutiTreeCtrl : public wxTreeCtrl {
public:
    CMutiTreeCtrl(wxWindow* parent, wxWindowID id, CCheckStates& checks);

    ResourceTreeItem::CTreeItem* GetNode(const wxTreeItemId& item) const;
    // Shows the check state of item's node (or no box).
    void ShowCheck(const wxTreeItemId& item);
    // Shows the check states of item and of the items below it in open branches; a
    // closed branch shows its states as it opens. Setting a picture makes the control
    // measure the item, so the thousands of items in closed folders are left alone.
    void ShowChecks(const wxTreeItemId& item);
    // Toggles the box of item; false when it has none.
    bool ToggleItem(const wxTreeItemId& item);

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void CreateStatePictures();

    CCheckStates& m_checks;
    int m_hitFlags = 0;
};

}  // namespace rwbrowser
