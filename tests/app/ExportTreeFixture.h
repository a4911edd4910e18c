// The resource tree of a parsed movie, as much of it as extraction needs: a folder per
// character kind with its characters, and the script blocks of every timeline, button and
// ActionScript 3 code block, with texts unique among siblings. Used by the extraction tests and the
// extraction benchmark.
#pragma once

#include <dirent.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CharacterLabels.h"
#include "ModelQueries.h"
#include "ResourceTreeItems.h"
#include "SWFMovieData.h"
#include "SWFTags.h"

namespace apptest {

using namespace ResourceTreeItem;

// A value without a case here goes to kUnknownTags, so every character gets some folder in
// BuildTree.
inline FolderKind FolderOfKind(SymbolKind kind)
{
    switch (kind) {
    case SymbolKind::kShape: return FolderKind::kShapes;
    case SymbolKind::kMorphShape: return FolderKind::kMorphShapes;
    case SymbolKind::kPicture: return FolderKind::kPictures;
    case SymbolKind::kFont: return FolderKind::kFonts;
    case SymbolKind::kTextField: return FolderKind::kTexts;
    case SymbolKind::kSound: return FolderKind::kSounds;
    case SymbolKind::kVideo: return FolderKind::kVideos;
    case SymbolKind::kMovieClip: return FolderKind::kSprites;
    case SymbolKind::kButton: return FolderKind::kButtons;
    default: return FolderKind::kUnknownTags;
    }
}

// Builds a Node from args and hands its ownership to parent; the returned pointer is only
// borrowed. The downcast is unchecked and relies on AddChild returning the node it was given.
template <typename Node, typename... Args>
Node* AddNode(CTreeItem& parent, const std::string& text, Args&&... args)
{
    auto* node = static_cast<Node*>(parent.AddChild(std::make_unique<Node>(std::forward<Args>(args)...)));
    node->SetText(text);
    return node;
}

// Adds nothing for a null clip or one without scripts, so no empty timeline node appears.
// Otherwise the init action comes first, then the frames in ascending order, each with its clip
// actions ahead of its frame actions.
inline void AddTimelineScripts(CTreeItem& scripts, SWFMovieData::CMovieClip* clip, int version, const std::string& title)
{
    if (clip == nullptr || !ClipHasScripts(clip))
        return;
    auto* timeline = AddNode<CScriptsItem>(scripts, title, clip);
    if (clip->initActionTag != nullptr)
        AddNode<CInitClipActionItem>(*timeline, "InitClipAction", clip, version);
    for (size_t f = 0; f < clip->frames.size(); ++f) {
        SWFMovieData::CFrameTagContext* frame = clip->frames[f];
        if (frame == nullptr || !FrameHasScripts(frame))
            continue;
        // Frame numbers are one-based and count the skipped frames too: if only frames[2] has
        // scripts, its node is still numbered 3.
        const int number = static_cast<int>(f) + 1;
        auto* frameNode = AddNode<CFrameScriptsItem>(*timeline, FormatFrameLabel(number), number);
        // Restarts in each frame and advances only for placements with clip actions. Of three
        // placements where the second has none, the others become "onClipEvent 1" and "onClipEvent
        // 2".
        int clipActions = 0;
        for (TagBase* tag : frame->displayListTags) {
            auto* placement = dynamic_cast<CPlaceObjectTagBase*>(tag);
            if (placement != nullptr && placement->HasClipActions())
                AddNode<CClipActionItem>(*frameNode, "onClipEvent " + std::to_string(++clipActions), number, placement,
                                         version);
        }
        int doActions = 0;
        for (TagBase* tag : frame->actionTags) {
            if (auto* action = dynamic_cast<CActionTagBase*>(tag))
                AddNode<CDoActionItem>(*frameNode, "DoAction " + std::to_string(++doActions), number, action, version);
        }
    }
}

// The tree the resource browser shows, enough of it for extraction: a folder per kind with
// its characters, and the script blocks.
inline std::unique_ptr<CFolderItem> BuildTree(SWFMovieData::CMovie& movie, const std::string& movieName)
{
    auto root = std::make_unique<CFolderItem>(FolderKind::kRoot);
    root->SetText(movieName);
    const int version = GetMovieVersion(&movie);
    // Borrowed pointers to folders that root owns, used to find the folder of a kind again.
    std::map<FolderKind, CTreeItem*> folders;
    const std::vector<SWFMovieData::CSymbol*>& symbols = movie.property->symbols;
    for (size_t i = 0; i < symbols.size(); ++i) {
        if (symbols[i] == nullptr)
            continue;
        const FolderKind kind = FolderOfKind(static_cast<SymbolKind>(symbols[i]->GetType()));
        // A kind seen for the first time gets a null entry, filled through this reference. Folders
        // therefore stand in the order their first characters appear, and a kind without
        // characters has none.
        CTreeItem*& folder = folders[kind];
        if (folder == nullptr)
            folder = AddNode<CFolderItem>(*root, GetFolderTitle(kind), kind);
        // The number is the position in symbols plus one, with null entries counted: symbols[4]
        // gets 5 even if symbols[0] is null.
        AddNode<CCharacterItem>(*folder, GetCharacterLabel(symbols[i]), static_cast<int>(i) + 1);
    }
    // Created even when the movie has no scripts, and always after the character folders.
    auto* scripts = AddNode<CFolderItem>(*root, GetFolderTitle(FolderKind::kScripts), FolderKind::kScripts);
    // A scene without scripts gets no node but still uses up its number, so "Main Movie 3" is
    // always scenes[2].
    for (size_t s = 0; s < movie.scenes.size(); ++s)
        AddTimelineScripts(*scripts, movie.scenes[s], version, "Main Movie " + std::to_string(s + 1));
    // Null entries need no check here, because dynamic_cast of a null pointer gives null.
    for (SWFMovieData::CSymbol* symbol : symbols) {
        if (auto* clip = dynamic_cast<SWFMovieData::CMovieClip*>(symbol))
            AddTimelineScripts(*scripts, clip, version, GetCharacterLabel(clip));
        if (auto* button = dynamic_cast<SWFMovieData::CBtn*>(symbol); button != nullptr && button->actions.m_length > 0)
            AddNode<CButtonActionItem>(*scripts, GetCharacterLabel(button), button, version);
    }
    const std::vector<AbcBlockEntry> blocks = GetAbcBlocks(movie);
    for (size_t i = 0; i < blocks.size(); ++i) {
        auto* doAbc = AddNode<CDoABCItem>(*scripts, GetAbcBlockLabel(blocks, i), blocks[i].tag);
        InsertAbcClasses(*doAbc, blocks[i].tag);
    }
    return root;
}

// Lists the item itself before its children, depth first: a root with children A (holding A1) and
// B gives root, A, A1, B. The pointers are valid only while the tree lives.
inline void CollectInTreeOrder(CTreeItem& item, std::vector<CTreeItem*>& out)
{
    out.push_back(&item);
    for (const auto& child : item.GetChildren())
        CollectInTreeOrder(*child, out);
}

// Every entry below folder, files and folders, as paths relative to it ("a", "a/b.as").
inline void ListFolderTree(const std::string& folder, const std::string& prefix, std::set<std::string>& out)
{
    // opendir also fails on a plain file, which is what ends the recursion; a missing or
    // unreadable folder likewise adds nothing.
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Following these entries would list the same folder again without end, or climb out of
        // it.
        if (name == "." || name == "..")
            continue;
        out.insert(prefix + name);
        // Called for files as well as folders. For a folder "a" holding "b.as", the prefix becomes
        // "a/" and the nested call inserts "a/b.as". The parent stays open meanwhile, so each
        // level of depth holds one directory handle.
        ListFolderTree(folder + "/" + name, prefix + name + "/", out);
    }
    closedir(dir);
}

// The set is sorted, so two listings compare equal whatever order readdir reports the entries in.
inline std::set<std::string> ListFolderTree(const std::string& folder)
{
    std::set<std::string> out;
    ListFolderTree(folder, "", out);
    return out;
}

}  // namespace apptest
