/*
 * Mirrors the resource tree model in a wx tree control, where each item carries a pointer to its
 * model node. Nodes are created in the model first and then copied into items: the root, then the
 * folders, then the folders' contents once a movie is parsed. The first expansion of the root asks
 * the host to parse, and a selection is passed to the host as a node. Because items point into the
 * model, they have to be deleted before the nodes are.
 */
#include "ResourceTreePane.h"

#include <wx/artprov.h>
#include <wx/imaglist.h>
#include <wx/sizer.h>

#include "BrowserHost.h"
#include "CheckTree.h"

namespace rwbrowser {

using ResourceTreeItem::CTreeItem;

namespace {

constexpr int kTreeId = 100;

// The art of each item picture, in the order of ItemImage.
const wxArtID kItemArt[kItemImageCount] = {
    wxART_HARDDISK,          // root
    wxART_FOLDER,            // folders, packages
    wxART_NEW,               // shapes
    wxART_REDO,              // morph shapes
    wxART_MISSING_IMAGE,     // pictures
    wxART_HELP_SIDE_PANEL,   // sounds
    wxART_GO_FORWARD,        // videos
    wxART_HELP_SETTINGS,     // fonts
    wxART_HELP_PAGE,         // texts
    wxART_EXECUTABLE_FILE,   // sprites, script lists
    wxART_NORMAL_FILE,       // frames, frame scripts
    wxART_TICK_MARK,         // buttons
    wxART_EDIT,              // scripts, classes
    wxART_QUESTION,          // unknown tags
};

}  // namespace

// The panel handles the tree's events itself and passes any focus it receives on to the tree, so
// keyboard input lands there.
CResourceView::CResourceView(wxWindow* parent, wxWindowID id, IBrowserHost& host, bool hiColorIcons)
    : wxPanel(parent, id), m_host(host)
{
    m_tree = new CMutiTreeCtrl(this, kTreeId, m_model.Checks());
    CreateItemPictures(hiColorIcons);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_tree, 1, wxEXPAND | wxALL, 1);
    SetSizer(sizer);
    m_tree->Bind(wxEVT_TREE_ITEM_EXPANDING, &CResourceView::OnExpanding, this);
    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, &CResourceView::OnSelectionChanged, this);
    m_tree->Bind(wxEVT_RIGHT_DOWN, &CResourceView::OnRightDown, this);
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent&) { m_tree->SetFocus(); });
}

// The model is a member and dies before the base class destroys the child windows, so without this
// the tree would briefly hold items with dangling node pointers.
CResourceView::~CResourceView()
{
    // The items go before the nodes they point at.
    m_tree->DeleteAllItems();
}

void CResourceView::CreateItemPictures(bool hiColorIcons)
{
    // The desktop's art serves for both colour depths.
    (void)hiColorIcons;
    // Add hands out indexes in sequence, so the order of kItemArt is what makes an ItemImage value
    // usable as a picture index.
    auto* pictures = new wxImageList(16, 16, true, kItemImageCount);
    for (const wxArtID& art : kItemArt)
        pictures->Add(wxArtProvider::GetBitmap(art, wxART_OTHER, wxSize(16, 16)));
    // AssignImageList gives the list to the tree, which deletes it; SetImageList would leave that
    // to this class.
    m_tree->AssignImageList(pictures);
}

void CResourceView::DeleteItemData()
{
    // Items first, then the nodes they point at. Clearing the flag afterwards lets the next
    // movie's root trigger a parse again.
    m_tree->DeleteAllItems();
    m_model.Clear();
    m_rootExpandedOnce = false;
}

void CResourceView::InsertRootItem(const std::string& movieName)
{
    m_model.InsertRootItem(movieName);
    wxTreeItemId root = m_tree->GetRootItem();
    // A later call finds the root item in place and only renames it and redraws its checks.
    if (!root.IsOk()) {
        root = m_tree->AddRoot(wxString::FromUTF8(movieName), static_cast<int>(ItemImage::kRoot), -1,
                               new CNodeData(m_model.Root()));
        m_tree->SetItemBold(root);
    }
    m_tree->SetItemText(root, wxString::FromUTF8(movieName));
    m_tree->ShowChecks(root);
}

void CResourceView::InsertFolders()
{
    m_model.InsertFolders();
    const wxTreeItemId root = m_tree->GetRootItem();
    if (!root.IsOk() || m_model.Root() == nullptr)
        return;
    // The search skips folders that already have an item, so calling this twice adds no
    // duplicates.
    for (const auto& folder : m_model.Root()->GetChildren())
        if (!FindItem(root, folder.get()).IsOk())
            AppendItem(root, folder.get());
    m_tree->ShowChecks(root);
}

// Fills only folder items that already exist, so InsertFolders has to run first.
void CResourceView::FillTree(SWFMovieData::CMovie* movie, const ResourceTreeItem::AbcClassLists* abcClasses)
{
    const wxTreeItemId root = m_tree->GetRootItem();
    if (!root.IsOk() || m_model.Root() == nullptr)
        return;
    m_model.FillTree(movie, abcClasses);
    m_tree->Freeze();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId folder = m_tree->GetFirstChild(root, cookie); folder.IsOk();
         folder = m_tree->GetNextChild(root, cookie)) {
        CTreeItem* node = m_tree->GetNode(folder);
        if (node == nullptr)
            continue;
        // The model has just put its counts into the folder texts, so the caption is copied again.
        m_tree->SetItemText(folder, wxString::FromUTF8(node->GetText()));
        // Removing the old child items before appending keeps a second fill from showing
        // everything twice. The folder items stay, so the walk over the root's children is not
        // disturbed.
        m_tree->DeleteChildren(folder);
        AppendChildItems(folder, node);
    }
    m_tree->ShowChecks(root);
    m_tree->Thaw();
}

// The -1 means no separate picture for the selected state. The tree owns the CNodeData and deletes
// it with the item, while the node still belongs to the model.
wxTreeItemId CResourceView::AppendItem(const wxTreeItemId& parent, CTreeItem* node)
{
    const int image = static_cast<int>(m_model.GetImage(node));
    return m_tree->AppendItem(parent, wxString::FromUTF8(node->GetText()), image, -1, new CNodeData(node));
}

void CResourceView::AppendChildItems(const wxTreeItemId& item, CTreeItem* node)
{
    for (const auto& child : node->GetChildren())
        AppendChildItems(AppendItem(item, child.get()), child.get());
}

// Depth-first search that compares node pointers, not captions. It may visit the whole tree, and
// returns an invalid id when nothing matches.
wxTreeItemId CResourceView::FindItem(const wxTreeItemId& from, const CTreeItem* node) const
{
    if (!from.IsOk())
        return wxTreeItemId();
    if (m_tree->GetNode(from) == node)
        return from;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_tree->GetFirstChild(from, cookie); child.IsOk();
         child = m_tree->GetNextChild(from, cookie))
        if (wxTreeItemId found = FindItem(child, node); found.IsOk())
            return found;
    return wxTreeItemId();
}

int CResourceView::CollectItems(std::vector<CTreeItem*>& items, bool checkedOnly) const
{
    return m_model.CollectItems(m_model.Root(), items, checkedOnly);
}

std::string CResourceView::GetItemPath(const CTreeItem* node) const
{
    return m_model.GetItemPath(node);
}

void CResourceView::SelectAll()
{
    m_model.SelectAll();
    m_tree->ShowChecks(m_tree->GetRootItem());
}

void CResourceView::ExpandRoot()
{
    const wxTreeItemId root = m_tree->GetRootItem();
    if (root.IsOk())
        m_tree->Expand(root);
}

bool CResourceView::SelectNode(const CTreeItem* node)
{
    const wxTreeItemId item = FindItem(m_tree->GetRootItem(), node);
    if (!item.IsOk())
        return false;
    // Opens the collapsed ancestors so that the item can be seen. The selection that follows
    // reaches the host through OnSelectionChanged.
    m_tree->EnsureVisible(item);
    m_tree->SelectItem(item);
    return true;
}

void CResourceView::OnExpanding(wxTreeEvent& event)
{
    // The expansion always goes ahead; the first one of the root also parses the movie.
    if (event.GetItem() == m_tree->GetRootItem() && !m_rootExpandedOnce) {
        // Set before the call, so a further expansion of the root during the parse does not start
        // a second one. Only DeleteItemData resets it.
        m_rootExpandedOnce = true;
        m_host.OnParseMovie();
    }
    event.Skip();
}

void CResourceView::OnSelectionChanged(wxTreeEvent& event)
{
    if (CTreeItem* node = m_tree->GetNode(event.GetItem()))
        m_host.OnResourceSelected(node);
    event.Skip();
}

void CResourceView::OnRightDown(wxMouseEvent& event)
{
    // A right click selects the item under the mouse; there is no menu.
    int flags = 0;
    // Over empty space the id is invalid and the selection stays as it was.
    const wxTreeItemId item = m_tree->HitTest(event.GetPosition(), flags);
    if (item.IsOk())
        m_tree->SelectItem(item);
    m_tree->SetFocus();
}

}  // namespace rwbrowser
