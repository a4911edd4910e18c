// What the resource tree shows, without the window: the root named after the movie, the
// category folders and, once the movie is parsed, one node per character, frame, script
// block, ActionScript 3 package and class and unknown tag, with each node's picture and
// check box. The tree pane mirrors it; extraction collects from it.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CheckStates.h"
#include "ResourceTreeItems.h"

class TagBase;
namespace SWFMovieData {
class CBtn;
class CFrameTagContext;
class CMovie;
class CMovieClip;
}

namespace rwbrowser {

// The pictures of the tree's items (indexes into its picture list).
enum class ItemImage : int {
    kRoot = 0,
    kFolder = 1,
    kShape = 2,
    kMorphShape = 3,
    kPicture = 4,
    kSound = 5,
    kVideo = 6,
    kFont = 7,
    kText = 8,
    kSprite = 9,
    kFrame = 10,
    kButton = 11,
    kAction = 12,
    kUnknownTag = 13,
};
inline constexpr int kItemImageCount = 14;

class CResourceTreeModel {
public:
    CResourceTreeModel() = default;
    CResourceTreeModel(const CResourceTreeModel&) = delete;
    CResourceTreeModel& operator=(const CResourceTreeModel&) = delete;

    // Creates the root when there is none, names it, unchecks it and everything below.
    void InsertRootItem(const std::string& movieName);
    // The twelve category folders under the root ("Frame" and "Missing Tag" without a
    // check box).
    void InsertFolders();
    // Everything the parsed movie holds, then the counts in the folder texts. A root that
    // was checked or partly checked before leaves everything checked. abcClasses: the
    // classes of the movie's ActionScript 3 blocks as the parse read them; blocks it does
    // not cover are decompiled here.
    void FillTree(SWFMovieData::CMovie* movie, const ResourceTreeItem::AbcClassLists* abcClasses = nullptr);
    // Forgets every node (before another movie is shown).
    void Clear();

    ResourceTreeItem::CFolderItem* Root() const { return m_root.get(); }
    ResourceTreeItem::CFolderItem* Folder(ResourceTreeItem::FolderKind kind) const;
    int FolderCount(ResourceTreeItem::FolderKind kind) const;

    ItemImage GetImage(const ResourceTreeItem::CTreeItem* node) const;
    CCheckStates& Checks() { return m_checks; }
    const CCheckStates& Checks() const { return m_checks; }

    // Appends the nodes to export at and below node and answers how many: characters and
    // the innermost script nodes; folders, frames and unknown tags never. With
    // checkedOnly, unchecked branches are passed over.
    int CollectItems(ResourceTreeItem::CTreeItem* node, std::vector<ResourceTreeItem::CTreeItem*>& items,
                     bool checkedOnly) const;
    // The caption of a node: the texts of its ancestors (category folders left out) and
    // its own, joined with "->".
    std::string GetItemPath(const ResourceTreeItem::CTreeItem* node) const;
    // Checks every node that has a check box.
    void SelectAll();

private:
    struct FolderSlot {
        ResourceTreeItem::CFolderItem* node = nullptr;
        int count = 0;
    };

    template <typename Node, typename... Args>
    Node* Insert(ResourceTreeItem::CTreeItem& parent, std::string text, ItemImage image, bool checkBox, Args&&... args);
    FolderSlot& Slot(ResourceTreeItem::FolderKind kind);

    bool InsertCharacterItem(int index, SWFMovieData::CMovie& movie);
    int InsertFrameItems(int timelineIndex, const SWFMovieData::CMovieClip* clip, ResourceTreeItem::CTreeItem& parent);
    int InsertSpriteScripts(SWFMovieData::CMovieClip* clip, int version);
    int InsertFrameScriptsItem(SWFMovieData::CFrameTagContext* frame, int number, ResourceTreeItem::CTreeItem& parent,
                               int version);
    bool InsertButtonActionItem(SWFMovieData::CBtn* button, int version);
    // One code block's node with its classes.
    void InsertDoABCItem(TagBase* tag, const std::string& label, const std::vector<AbcClassText>& classes);
    void InsertMissingTagItems(SWFMovieData::CMovie& movie);
    void AppendFolderCounts();

    std::unique_ptr<ResourceTreeItem::CFolderItem> m_root;
    std::array<FolderSlot, 14> m_folders{};  // by folder kind
    std::unordered_map<const ResourceTreeItem::CTreeItem*, ItemImage> m_images;
    CCheckStates m_checks;
};

}  // namespace rwbrowser
