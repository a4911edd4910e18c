/*
 * Builds the tree of a movie's characters, frames, scripts and unknown tags, and answers which
 * items are checked. The root comes first, then the category folders, then the fill, which hangs
 * items under the folders and ends by writing the counts into their titles. The nodes are owned by
 * the tree, while their pictures and check states lie in side tables keyed by node address.
 * Collecting walks the finished tree by those check states and gives back pointers into it, which
 * are valid until the tree is cleared.
 */
#include "ResourceTreeModel.h"

#include "BrowserTexts.h"
#include "StringTable.h"
#include "CharacterLabels.h"
#include "ModelQueries.h"
#include "SWFMovieData.h"
#include "SWFTags.h"

namespace rwbrowser {

using namespace rwshell;

using namespace ResourceTreeItem;

namespace {

struct FolderRow {
    // The order of the values in kFolderRows is the order on screen; a folder without a box gets
    // the state kNone and is passed over when only checked items are collected.
    FolderKind kind;
    bool checkBox;
};
// The category folders in the order they stand under the root.
constexpr FolderRow kFolderRows[] = {
    {FolderKind::kShapes, true},  {FolderKind::kMorphShapes, true}, {FolderKind::kPictures, true},
    {FolderKind::kSounds, true},  {FolderKind::kVideos, true},      {FolderKind::kFonts, true},
    {FolderKind::kTexts, true},   {FolderKind::kSprites, true},     {FolderKind::kButtons, true},
    {FolderKind::kFrames, false}, {FolderKind::kScripts, true},     {FolderKind::kUnknownTags, false},
};

struct CharacterRow {
    SymbolKind kind;
    FolderKind folder;
    ItemImage image;
};
// Where each kind of character goes; other kinds (plain symbols) get no item.
constexpr CharacterRow kCharacterRows[] = {
    {SymbolKind::kShape, FolderKind::kShapes, ItemImage::kShape},
    {SymbolKind::kMovieClip, FolderKind::kSprites, ItemImage::kSprite},
    {SymbolKind::kButton, FolderKind::kButtons, ItemImage::kButton},
    {SymbolKind::kTextField, FolderKind::kTexts, ItemImage::kText},
    {SymbolKind::kSound, FolderKind::kSounds, ItemImage::kSound},
    {SymbolKind::kPicture, FolderKind::kPictures, ItemImage::kPicture},
    {SymbolKind::kVideo, FolderKind::kVideos, ItemImage::kVideo},
    {SymbolKind::kMorphShape, FolderKind::kMorphShapes, ItemImage::kMorphShape},
    {SymbolKind::kFont, FolderKind::kFonts, ItemImage::kFont},
};

// Null means a kind without a row; InsertCharacterItem then adds nothing for it.
const CharacterRow* FindCharacterRow(int kind)
{
    for (const CharacterRow& row : kCharacterRows)
        if (static_cast<int>(row.kind) == kind)
            return &row;
    return nullptr;
}

// Relies on the order of the ItemType values: whatever stands between kScripts and kAS3Class
// counts as collected, so a new type placed there joins in.
bool IsCollectedType(ItemType type)
{
    const int code = static_cast<int>(type);
    return type == ItemType::kCharacter || (code >= static_cast<int>(ItemType::kScripts) &&
                                            code <= static_cast<int>(ItemType::kAS3Class));
}

// The root is a folder item too but doesn't count, so the movie's name stays in item paths.
bool IsCategoryFolder(const CTreeItem* node)
{
    auto* folder = dynamic_cast<const CFolderItem*>(node);
    return folder != nullptr && folder->GetFolderKind() != FolderKind::kRoot;
}

}  // namespace

// Makes a node, hands it to its parent and records its picture and check state. The returned
// pointer belongs to the parent. Nodes added to the tree by another way lack these records and
// need them set separately, as InsertDoABCItem does.
template <typename Node, typename... Args>
Node* CResourceTreeModel::Insert(CTreeItem& parent, std::string text, ItemImage image, bool checkBox, Args&&... args)
{
    auto* node = static_cast<Node*>(parent.AddChild(std::make_unique<Node>(std::forward<Args>(args)...)));
    node->SetText(std::move(text));
    m_images[node] = image;
    m_checks.Set(node, checkBox ? CheckState::kUnchecked : CheckState::kNone);
    return node;
}

// Doesn't check its range, so kind must be a real folder kind. Folder and FolderCount take other
// values too and answer null or 0.
CResourceTreeModel::FolderSlot& CResourceTreeModel::Slot(FolderKind kind)
{
    return m_folders[static_cast<size_t>(kind)];
}

CFolderItem* CResourceTreeModel::Folder(FolderKind kind) const
{
    const auto index = static_cast<size_t>(kind);
    return index < m_folders.size() ? m_folders[index].node : nullptr;
}

int CResourceTreeModel::FolderCount(FolderKind kind) const
{
    const auto index = static_cast<size_t>(kind);
    return index < m_folders.size() ? m_folders[index].count : 0;
}

ItemImage CResourceTreeModel::GetImage(const CTreeItem* node) const
{
    auto it = m_images.find(node);
    return it != m_images.end() ? it->second : ItemImage::kFolder;
}

// Can be called again on a filled tree: the root is kept, gets the new name, and the whole tree is
// unchecked.
void CResourceTreeModel::InsertRootItem(const std::string& movieName)
{
    if (m_root == nullptr) {
        m_root = std::make_unique<CFolderItem>(FolderKind::kRoot);
        m_images[m_root.get()] = ItemImage::kRoot;
    }
    m_root->SetText(movieName);
    m_checks.Set(m_root.get(), CheckState::kUnchecked);
    m_checks.SetChildrenCheck(*m_root, CheckState::kUnchecked);
    m_checks.UpdateParentsCheck(*m_root, CheckState::kUnchecked);
}

// Needs the root, and is meant for one call per tree, since each call adds a full set of folders
// and points the slots at the new ones.
void CResourceTreeModel::InsertFolders()
{
    if (m_root == nullptr)
        return;
    for (const FolderRow& row : kFolderRows)
        Slot(row.kind).node =
            Insert<CFolderItem>(*m_root, GetFolderTitle(row.kind), ItemImage::kFolder, row.checkBox, row.kind);
}

// Everything goes together: the slots, pictures and check states refer to nodes that die with the
// root, and a new node could get an old address.
void CResourceTreeModel::Clear()
{
    m_root.reset();
    m_folders = {};
    m_images.clear();
    m_checks.Clear();
}

// Needs the root and the folders; items whose folder is absent are left out. Scripts of the first
// scene come before those of the characters, and the ABC blocks follow both.
void CResourceTreeModel::FillTree(SWFMovieData::CMovie* movie, const ResourceTreeItem::AbcClassLists* abcClasses)
{
    if (m_root == nullptr || movie == nullptr || movie->property == nullptr)
        return;
    const int version = GetMovieVersion(movie);
    if (!movie->scenes.empty())
        InsertSpriteScripts(movie->scenes.front(), version);
    const std::vector<SWFMovieData::CSymbol*>& symbols = movie->property->symbols;
    for (size_t i = 0; i < symbols.size(); ++i) {
        SWFMovieData::CSymbol* symbol = symbols[i];
        if (symbol == nullptr)
            continue;
        // Characters are numbered by their place in the symbol list from 1, so symbols[0] has
        // index 1. Null entries are skipped but keep their number.
        InsertCharacterItem(static_cast<int>(i) + 1, *movie);
        if (symbol->GetType() == static_cast<int>(SymbolKind::kMovieClip))
            InsertSpriteScripts(dynamic_cast<SWFMovieData::CMovieClip*>(symbol), version);
        else if (symbol->GetType() == static_cast<int>(SymbolKind::kButton))
            InsertButtonActionItem(dynamic_cast<SWFMovieData::CBtn*>(symbol), version);
    }
    const std::vector<AbcBlockEntry> blocks = GetAbcBlocks(*movie);
    for (size_t i = 0; i < blocks.size(); ++i) {
        // The class lists are matched to the blocks by position. A block beyond the end of the
        // lists has its classes read from its tag.
        if (abcClasses != nullptr && i < abcClasses->size())
            InsertDoABCItem(blocks[i].tag, GetAbcBlockLabel(blocks, i), (*abcClasses)[i]);
        else
            InsertDoABCItem(blocks[i].tag, GetAbcBlockLabel(blocks, i), ReadAbcBlockClasses(blocks[i].tag));
    }
    if (CFolderItem* frames = Folder(FolderKind::kFrames)) {
        int count = 0;
        // Timeline 0 stands for the movie's own scenes, since characters start at 1. Frame numbers
        // begin at 1 again in each scene, and the folder's count is the sum: scenes of 10 and 5
        // frames give 15.
        for (SWFMovieData::CMovieClip* scene : movie->scenes)
            count += std::max(0, InsertFrameItems(0, scene, *frames));
        Slot(FolderKind::kFrames).count = count;
    }
    InsertMissingTagItems(*movie);
    // Comes last, when the counts are final.
    AppendFolderCounts();
}

// False when the index has no symbol, its kind has no row, or the folder isn't there. A movie clip
// also gets its frames as children; they have no boxes, so CollectItems still takes the clip
// itself.
bool CResourceTreeModel::InsertCharacterItem(int index, SWFMovieData::CMovie& movie)
{
    SWFMovieData::CSymbol* symbol = SymbolAtIndex(movie.property, index);
    const CharacterRow* row = symbol != nullptr ? FindCharacterRow(symbol->GetType()) : nullptr;
    FolderSlot* slot = row != nullptr ? &Slot(row->folder) : nullptr;
    if (slot == nullptr || slot->node == nullptr)
        return false;
    auto* item = Insert<CCharacterItem>(*slot->node, GetCharacterLabel(symbol), row->image, true, index);
    ++slot->count;
    if (row->kind == SymbolKind::kMovieClip)
        InsertFrameItems(index, dynamic_cast<SWFMovieData::CMovieClip*>(symbol), *item);
    return true;
}

int CResourceTreeModel::InsertFrameItems(int timelineIndex, const SWFMovieData::CMovieClip* clip, CTreeItem& parent)
{
    if (clip == nullptr)
        return 0;
    const int count = static_cast<int>(GetSpriteFrameCount(clip));
    for (int frame = 1; frame <= count; ++frame)
        Insert<CFrameItem>(parent, FormatFrameLabel(frame), ItemImage::kFrame, false, timelineIndex, frame);
    return count;
}

// Returns the number of scripts, while the folder's count grows by one for each clip. An init
// action and frames with three actions in all return 4 but add 1 to the folder.
int CResourceTreeModel::InsertSpriteScripts(SWFMovieData::CMovieClip* clip, int version)
{
    CFolderItem* scripts = Folder(FolderKind::kScripts);
    if (clip == nullptr || scripts == nullptr || !ClipHasScripts(clip))
        return 0;
    auto* list = Insert<CScriptsItem>(*scripts, GetCharacterLabel(clip), ItemImage::kSprite, true, clip);
    int count = 0;
    if (clip->initActionTag != nullptr) {
        Insert<CInitClipActionItem>(*list, FormatIntText(IDS_INIT_ACTION, 1), ItemImage::kFrame, true, clip, version);
        count = 1;
    }
    for (size_t f = 0; f < clip->frames.size(); ++f) {
        SWFMovieData::CFrameTagContext* frame = clip->frames[f];
        // Frames without scripts get no item, but the numbers still follow the timeline: scripts
        // on the first and fifth frames are shown as frames 1 and 5.
        if (frame != nullptr && FrameHasScripts(frame))
            count += InsertFrameScriptsItem(frame, static_cast<int>(f) + 1, *list, version);
    }
    if (count > 0)
        ++Slot(FolderKind::kScripts).count;
    return count;
}

// Two placements with clip actions and one action tag become clip actions 1 and 2 and frame action
// 3, and 3 is returned. Tags of other types are passed over without using up a number.
int CResourceTreeModel::InsertFrameScriptsItem(SWFMovieData::CFrameTagContext* frame, int number, CTreeItem& parent,
                                               int version)
{
    auto* item = Insert<CFrameScriptsItem>(parent, FormatFrameLabel(number), ItemImage::kFrame, true, number);
    // Clip actions and frame actions are numbered together.
    int running = 0;
    for (TagBase* tag : frame->displayListTags) {
        auto* placement = dynamic_cast<CPlaceObjectTagBase*>(tag);
        if (placement != nullptr && placement->HasClipActions())
            Insert<CClipActionItem>(*item, FormatIntText(IDS_CLIP_ACTION, ++running), ItemImage::kAction, true, number,
                                    placement, version);
    }
    for (TagBase* tag : frame->actionTags) {
        auto* action = dynamic_cast<CActionTagBase*>(tag);
        if (action != nullptr)
            Insert<CDoActionItem>(*item, FormatIntText(IDS_FRAME_ACTION, ++running), ItemImage::kAction, true, number,
                                  action, version);
    }
    return running;
}

// A button has a single script item directly under the folder, and it counts as one there. A
// button with no actions gets none.
bool CResourceTreeModel::InsertButtonActionItem(SWFMovieData::CBtn* button, int version)
{
    CFolderItem* scripts = Folder(FolderKind::kScripts);
    if (button == nullptr || scripts == nullptr || button->actions.m_length < 1)
        return false;
    Insert<CButtonActionItem>(*scripts, GetCharacterLabel(button), ItemImage::kButton, true, button, version);
    ++Slot(FolderKind::kScripts).count;
    return true;
}

void CResourceTreeModel::InsertDoABCItem(TagBase* tag, const std::string& label,
                                         const std::vector<AbcClassText>& classes)
{
    CFolderItem* scripts = Folder(FolderKind::kScripts);
    if (scripts == nullptr)
        return;
    auto* item = Insert<CDoABCItem>(*scripts, label, ItemImage::kAction, true, tag);
    InsertAbcClasses(*item, classes);
    // The package and class nodes came from the engine: give them their pictures and boxes.
    std::vector<CTreeItem*> pending{item};
    while (!pending.empty()) {
        CTreeItem* node = pending.back();
        pending.pop_back();
        for (const auto& child : node->GetChildren()) {
            const bool package = child->GetType() == ItemType::kAS3Package;
            m_images[child.get()] = package ? ItemImage::kFolder : ItemImage::kAction;
            m_checks.Set(child.get(), CheckState::kUnchecked);
            pending.push_back(child.get());
        }
    }
    ++Slot(FolderKind::kScripts).count;
}

void CResourceTreeModel::InsertMissingTagItems(SWFMovieData::CMovie& movie)
{
    FolderSlot& slot = Slot(FolderKind::kUnknownTags);
    if (slot.node == nullptr)
        return;
    int number = 0;
    for (TagBase* tag : movie.unknownTags) {
        // A tag of a known code shows its name and code, the others their number.
        const std::string name = tag != nullptr ? tag->GetName() : "Unknown";
        // Counts the named tags as well, so a nameless tag after two named ones is shown as number
        // 3.
        ++number;
        const std::string text = name != "Unknown" ? name + " (" + std::to_string(tag->GetCode()) + ")"
                                                   : FormatIntText(IDS_MISSING_TAG_ITEM, number);
        Insert<CMissTagItem>(*slot.node, text, ItemImage::kUnknownTag, false, tag);
        ++slot.count;
    }
}

// Appends to the present title, so "Shapes" with 12 items becomes "Shapes 12". A second run on the
// same folders would add a second number.
void CResourceTreeModel::AppendFolderCounts()
{
    for (const FolderRow& row : kFolderRows) {
        FolderSlot& slot = Slot(row.kind);
        if (slot.node != nullptr)
            slot.node->SetText(slot.node->GetText() + " " + std::to_string(slot.count));
    }
    // Items are inserted unchecked. If the root is already checked, even partly, the check is
    // applied to the whole tree so that the new items get it too.
    const CheckState root = m_checks.Get(m_root.get());
    if (root == CheckState::kPartly || root == CheckState::kChecked)
        m_checks.Apply(*m_root, CheckState::kChecked);
}

// Adds to items and returns how many were added. A node with boxed children stands only for them
// and isn't added itself; a node without them is added if its type is collected. An empty category
// folder therefore adds nothing.
int CResourceTreeModel::CollectItems(CTreeItem* node, std::vector<CTreeItem*>& items, bool checkedOnly) const
{
    if (node == nullptr)
        return 0;
    const CheckState state = m_checks.Get(node);
    // A partly checked node must be entered, since checked items may lie below it.
    if (checkedOnly && state != CheckState::kPartly && state != CheckState::kChecked)
        return 0;
    bool childWithBox = false;
    for (const auto& child : node->GetChildren())
        childWithBox = childWithBox || m_checks.HasCheckBox(child.get());
    if (childWithBox) {
        int count = 0;
        for (const auto& child : node->GetChildren())
            count += CollectItems(child.get(), items, checkedOnly);
        return count;
    }
    if (!IsCollectedType(node->GetType()))
        return 0;
    items.push_back(node);
    return 1;
}

// Built from the node upwards, leaving out category folders among its ancestors. A shape "Box" in
// the shapes folder of "movie.swf" gives "movie.swf->Box". The node's own text is kept even when
// it is such a folder.
std::string CResourceTreeModel::GetItemPath(const CTreeItem* node) const
{
    if (node == nullptr)
        return std::string();
    std::string path = node->GetText();
    for (const CTreeItem* ancestor = node->GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
        if (!IsCategoryFolder(ancestor))
            path = ancestor->GetText() + "->" + path;
    return path;
}

void CResourceTreeModel::SelectAll()
{
    if (m_root != nullptr)
        m_checks.Apply(*m_root, CheckState::kChecked);
}

}  // namespace rwbrowser
