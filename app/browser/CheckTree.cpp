#include "CheckTree.h"

#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/renderer.h>

namespace rwbrowser {

namespace {

constexpr int kBoxSize = 13;

// The state picture index of a check state (the control's own numbering starts at 0
// with the first picture; no box is wxTREE_ITEMSTATE_NONE).
int StatePictureOf(CheckState state)
{
    return state == CheckState::kNone ? wxTREE_ITEMSTATE_NONE : static_cast<int>(state) - 1;
}

}  // namespace

CMutiTreeCtrl::CMutiTreeCtrl(wxWindow* parent, wxWindowID id, CCheckStates& checks)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE | wxCLIP_CHILDREN | wxCLIP_SIBLINGS),
      m_checks(checks)
{
    CreateStatePictures();
    // Bound to the control itself, these run before its own mouse and key handling.
    Bind(wxEVT_LEFT_DOWN, &CMutiTreeCtrl::OnLeftDown, this);
    Bind(wxEVT_KEY_DOWN, &CMutiTreeCtrl::OnKeyDown, this);
    Bind(wxEVT_TREE_ITEM_EXPANDING, [this](wxTreeEvent& event) {
        wxTreeItemIdValue cookie;
        const wxTreeItemId item = event.GetItem();
        for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie))
            ShowChecks(child);
        event.Skip();
    });
}

void CMutiTreeCtrl::CreateStatePictures()
{
    // Unchecked, partly checked, checked, drawn by the desktop's own renderer.
    const int flags[] = {0, wxCONTROL_UNDETERMINED, wxCONTROL_CHECKED};
    auto* pictures = new wxImageList(kBoxSize, kBoxSize, true, 3);
    for (int flag : flags) {
        wxBitmap bitmap(kBoxSize, kBoxSize);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            wxRendererNative::Get().DrawCheckBox(this, dc, wxRect(0, 0, kBoxSize, kBoxSize), flag);
        }
        pictures->Add(bitmap);
    }
    AssignStateImageList(pictures);
}

ResourceTreeItem::CTreeItem* CMutiTreeCtrl::GetNode(const wxTreeItemId& item) const
{
    if (!item.IsOk())
        return nullptr;
    auto* data = dynamic_cast<CNodeData*>(GetItemData(item));
    return data != nullptr ? data->GetNode() : nullptr;
}

void CMutiTreeCtrl::ShowCheck(const wxTreeItemId& item)
{
    const int picture = StatePictureOf(m_checks.Get(GetNode(item)));
    if (GetItemState(item) != picture)
        SetItemState(item, picture);
}

void CMutiTreeCtrl::ShowChecks(const wxTreeItemId& item)
{
    if (!item.IsOk())
        return;
    ShowCheck(item);
    if (!IsExpanded(item))
        return;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie))
        ShowChecks(child);
}

bool CMutiTreeCtrl::ToggleItem(const wxTreeItemId& item)
{
    ResourceTreeItem::CTreeItem* node = GetNode(item);
    if (node == nullptr || !m_checks.Toggle(*node))
        return false;
    ShowChecks(GetRootItem());
    return true;
}

void CMutiTreeCtrl::OnLeftDown(wxMouseEvent& event)
{
    const wxTreeItemId item = HitTest(event.GetPosition(), m_hitFlags);
    // A click on a box toggles it and goes no further: the item is not selected by it.
    if (item.IsOk() && (m_hitFlags & wxTREE_HITTEST_ONITEMSTATEICON) != 0) {
        ToggleItem(item);
        return;
    }
    event.Skip();
}

void CMutiTreeCtrl::OnKeyDown(wxKeyEvent& event)
{
    if (event.GetKeyCode() != WXK_SPACE) {
        event.Skip();
        return;
    }
    // Space toggles the selected item's box; on an item without one it does nothing.
    const wxTreeItemId selected = GetSelection();
    if (selected.IsOk())
        ToggleItem(selected);
}

}  // namespace rwbrowser
