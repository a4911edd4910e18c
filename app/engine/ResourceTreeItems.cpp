#include "ResourceTreeItems.h"

#include <array>
#include <climits>
#include <cstdio>
#include <string_view>

#include "CharacterLabels.h"
#include "SWFMovieData.h"
#include "SWFTags.h"

namespace ResourceTreeItem {

namespace {

// What a block of action bytes holds, as the ActionScript 1/2 library reads it.
enum class ActionBlockKind : int {
    kActionRecords = 0,
    kButtonConditions = 1,
    kClipActions = 2,
};

std::string DecompileActionBytes(const SWF_BinaryCode& code, ActionBlockKind kind, int swfVersion)
{
    return ReadActionScriptText(code.m_data, code.m_length, static_cast<int>(kind), swfVersion);
}

// A record can exist without bytes, so the pointer, the data and the length are each tested; a
// null record is allowed.
bool HasCode(const SWF_BinaryCode* code)
{
    return code != nullptr && code->m_data != nullptr && code->m_length > 0;
}

// Success means that a record was there, not that it holds bytes: an empty block still answers
// true.
bool CopyCodeView(const SWF_BinaryCode* code, SWF_BinaryCode* out)
{
    if (code == nullptr || out == nullptr)
        return false;
    out->m_data = code->m_data;
    out->m_length = code->m_length;
    out->m_owned = code->m_owned;
    return true;
}

std::string FormatNumber(const char* format, int value)
{
    // snprintf cuts a longer text at 127 characters and still ends it; the formats used here are
    // short and take only integers, so they fit.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string FormatTwoNumbers(const char* format, int first, int second)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, first, second);
    return buffer;
}

std::string ActionInHeader(const std::string& label)
{
    return "//  Action in " + label + "\r\n\r\n";
}

constexpr const char* kAbcBlockTitle = "ActionScript 3.0";
// The flags word and the empty name a DoABC body puts before its block.
constexpr int kAbcHeaderOfPlainBlock = 5;
// The longest block name a tree text shows (in bytes, before "...").
constexpr size_t kMaxShownBlockName = 48;

// The name a DoABC tag (code 82) gives its block, fit for a tree text: control characters
// become blanks and a long name is cut on a character boundary. Empty for code 72.
std::string ReadableBlockName(const TagBase* tag)
{
    // The name starts after the four flag bytes, so a body of four bytes or fewer has none.
    if (tag == nullptr || tag->GetCode() != kTagDoABC || tag->GetBody() == nullptr || tag->GetLength() <= 4)
        return {};
    const auto* begin = reinterpret_cast<const char*>(tag->GetBody()) + 4;
    const std::string_view rest(begin, static_cast<size_t>(tag->GetLength()) - 4);
    // Without a closing zero byte find gives npos and substr takes the rest of the body, so
    // nothing is read beyond the tag's length.
    std::string name(rest.substr(0, rest.find('\0')));
    // The cast matters where char is signed: bytes from 0x80 up, the parts of UTF-8 characters,
    // would compare as negative and be blanked.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    if (name.size() <= kMaxShownBlockName)
        return name;
    // Steps back while the first dropped byte is a UTF-8 continuation byte. With a two-byte
    // character at offsets 47 and 48, cut goes from 48 to 47 and the whole character is left out.
    size_t cut = kMaxShownBlockName;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut) + "...";
}

}  // namespace

std::string GetFolderTitle(FolderKind kind)
{
    // The order must follow FolderKind, whose values start at 1: kShapes is 2, which gives index
    // 1, "Shape".
    static constexpr std::array<const char*, 13> kTitles = {
        "",      "Shape",  "Morph Shape", "Image", "Font",   "Text",       "Sound",
        "Video", "Sprite", "Button",      "Frame", "Action", "Missing Tag",
    };
    const int index = static_cast<int>(kind) - 1;
    return index >= 0 && index < static_cast<int>(kTitles.size()) ? kTitles[static_cast<size_t>(index)] : "";
}

CTreeItem::~CTreeItem() = default;

// The returned pointer stays good while the list grows, because the vector moves only the owning
// pointers; it ends with the parent, which destroys its children.
CTreeItem* CTreeItem::AddChild(std::unique_ptr<CTreeItem> child)
{
    if (child == nullptr)
        return nullptr;
    // Set before the move, which leaves child null.
    child->m_parent = this;
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

std::string CScriptItem::GetScript()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_script.empty()) {
        // Built in a local string, so an exception from BuildScript leaves the cache empty and a
        // later call can try again.
        std::string text;
        // The answer is dropped: a text that is only a heading is cached like any other. A text
        // that stays empty, such as that of a code block without classes, is composed again on the
        // next call.
        BuildScript(text);
        m_script = std::move(text);
    }
    // The copy is made before the lock is released, so the caller's string does not depend on the
    // cache.
    return m_script;
}

bool CScriptItem::BuildScript(std::string&)
{
    return false;
}

bool CScriptItem::GetByteCode(SWF_BinaryCode*) const
{
    return false;
}

// Runs with this node's lock held and takes each child's lock inside GetScript. Locks therefore go
// from parent to child; a BuildScript that asked its parent for text would deadlock, as the mutex
// is not recursive.
void CScriptItem::AppendChildScripts(std::string& text, const char* separator) const
{
    for (const auto& child : GetChildren()) {
        // Children that are not script nodes are passed over, without a separator.
        if (auto* script = dynamic_cast<CScriptItem*>(child.get())) {
            text += script->GetScript();
            text += separator;
        }
    }
}

bool CScriptsItem::BuildScript(std::string& text)
{
    text = ActionInHeader(GetCharacterLabel(m_timeline));
    AppendChildScripts(text, "\r\n");
    return HasChildren();
}

bool CInitClipActionItem::BuildScript(std::string& text)
{
    const SWFMovieData::CMovieClip* sprite = GetTimeline();
    // A missing sprite appears as number 0.
    text = FormatNumber("// Initial MovieClip Action of sprite %d\r\n", sprite != nullptr ? sprite->characterId : 0);
    if (sprite != nullptr && HasCode(&sprite->initActions))
        text += DecompileActionBytes(sprite->initActions, ActionBlockKind::kActionRecords, m_swfVersion);
    return true;
}

bool CInitClipActionItem::GetByteCode(SWF_BinaryCode* out) const
{
    // The block is a member of the sprite, so its address is not null; only a missing sprite or a
    // null out gives false.
    return GetTimeline() != nullptr && CopyCodeView(&GetTimeline()->initActions, out);
}

bool CFrameScriptsItem::BuildScript(std::string& text)
{
    text = FormatNumber("//  Action in frame %d\r\n", m_frame);
    AppendChildScripts(text, "");
    return HasChildren();
}

bool CDoActionItem::BuildScript(std::string& text)
{
    // The heading is set before the test for code, so a node without code still shows what it is.
    text = "//  DoAction\r\n";
    if (m_tag == nullptr || !HasCode(&m_tag->m_actions))
        return false;
    text += DecompileActionBytes(m_tag->m_actions, ActionBlockKind::kActionRecords, m_swfVersion);
    return true;
}

bool CDoActionItem::GetByteCode(SWF_BinaryCode* out) const
{
    return m_tag != nullptr && CopyCodeView(&m_tag->m_actions, out);
}

bool CClipActionItem::BuildScript(std::string& text)
{
    const int placed = m_placement != nullptr ? m_placement->GetCharacterId() : 0;
    text = FormatTwoNumbers("//  onClipEvent of sprite %d in frame %d\r\n", placed, GetFrame());
    // A placement may have no clip actions; HasCode and CopyCodeView both accept the null pointer
    // this gives.
    const SWF_BinaryCode* block = m_placement != nullptr ? m_placement->GetClipActions() : nullptr;
    if (!HasCode(block))
        return false;
    text += DecompileActionBytes(*block, ActionBlockKind::kClipActions, m_swfVersion);
    return true;
}

bool CClipActionItem::GetByteCode(SWF_BinaryCode* out) const
{
    return m_placement != nullptr && CopyCodeView(m_placement->GetClipActions(), out);
}

bool CButtonActionItem::BuildScript(std::string& text)
{
    text = ActionInHeader(GetCharacterLabel(m_button));
    if (m_button == nullptr || !HasCode(&m_button->actions))
        return false;
    // A DefineButton holds one plain action-record stream; DefineButton2 holds
    // condition-action records.
    const ActionBlockKind kind = dynamic_cast<const TagDefineButton*>(m_button->definingTag) != nullptr
                                     ? ActionBlockKind::kActionRecords
                                     : ActionBlockKind::kButtonConditions;
    // A button with no defining tag is read as kButtonConditions too, since dynamic_cast of a null
    // pointer gives null.
    text += DecompileActionBytes(m_button->actions, kind, m_swfVersion);
    return true;
}

bool CButtonActionItem::GetByteCode(SWF_BinaryCode* out) const
{
    return m_button != nullptr && CopyCodeView(&m_button->actions, out);
}

bool CAS3ContainerItem::GatherClassesAndPackages(std::string& classes, std::string& packages) const
{
    for (const auto& child : GetChildren()) {
        // The static_cast below relies on these two types being reported only by classes derived
        // from CScriptItem.
        std::string* target = child->GetType() == ItemType::kAS3Class     ? &classes
                              : child->GetType() == ItemType::kAS3Package ? &packages
                                                                          : nullptr;
        if (target == nullptr)
            continue;
        *target += static_cast<CScriptItem*>(child.get())->GetScript();
        // Tests the gathered text: as long as it is empty no line break is added, so classes stays
        // empty for a package without classes, which CAS3PackageItem::BuildScript depends on.
        if (!target->empty())
            *target += "\r\n";
    }
    return HasChildren();
}

bool CDoABCItem::BuildScript(std::string& text)
{
    std::string classes;
    std::string packages;
    const bool hasChildren = GatherClassesAndPackages(classes, packages);
    // No heading is added, so a block without classes has an empty text.
    text = classes + packages;
    return hasChildren;
}

bool CDoABCItem::GetByteCode(SWF_BinaryCode* out) const
{
    if (m_tag == nullptr)
        return false;
    // Tested first, so a tag that keeps its code in an action record answers with that record,
    // whatever its tag code.
    if (const auto* action = dynamic_cast<const CActionTagBase*>(m_tag))
        return CopyCodeView(&action->m_actions, out);
    if (out == nullptr)
        return false;
    // A plain block (code 72): the whole body, a view into the model.
    out->m_data = m_tag->GetBody();
    // A null body gives length 0, so pointer and length agree.
    out->m_length = m_tag->GetBody() != nullptr ? m_tag->GetLength() : 0;
    out->m_owned = 0;
    return true;
}

std::string CAS3PackageItem::GetFullName() const
{
    std::string name;
    // Climbs from the innermost part and puts each outer name in front: for "events" inside
    // "flash" the name goes from "events" to "flash.events". The DoABC node ends the climb.
    for (const CTreeItem* item = this; item != nullptr; item = item->GetParent()) {
        if (item->GetType() == ItemType::kDoABC)
            break;
        if (const auto* package = dynamic_cast<const CAS3PackageItem*>(item))
            name = name.empty() ? package->GetName() : package->GetName() + "." + name;
    }
    return name;
}

bool CAS3PackageItem::BuildScript(std::string& text)
{
    std::string classes;
    std::string packages;
    const bool hasChildren = GatherClassesAndPackages(classes, packages);
    // Sub-packages bring their own headings inside packages. When a holds only b and b holds a
    // class, the text of a begins with "//  Package a.b".
    text = classes + packages;
    // Only a package with classes of its own names itself.
    if (!classes.empty())
        text = "//  Package " + GetFullName() + "\r\n" + text;
    return hasChildren;
}

// Filling the cache without the lock is possible only here, before another thread can know the
// node. The heading keeps it non-empty even when source is empty.
CAS3ClassItem::CAS3ClassItem(const std::string& name, const std::string& source) : m_name(name)
{
    // The text is complete now: GetScript never needs to build it.
    GetScriptCache() = "//  class " + name + "\r\n" + source;
}

bool CAS3ClassItem::GetByteCode(SWF_BinaryCode* out) const
{
    // Packages in between have no block of their own, so each class below one DoABC node answers
    // with the same bytes.
    for (const CTreeItem* item = GetParent(); item != nullptr; item = item->GetParent()) {
        if (const auto* doAbc = dynamic_cast<const CDoABCItem*>(item))
            return doAbc->GetByteCode(out);
    }
    return false;
}

namespace {

// The package child of item with that name, created at the end when there is none.
CTreeItem* FindOrAddPackage(CTreeItem& item, const std::string& name)
{
    for (const auto& child : item.GetChildren()) {
        // The cast keeps a class node from being taken for a package.
        const auto* package = dynamic_cast<const CAS3PackageItem*>(child.get());
        if (package != nullptr && package->GetName() == name)
            return child.get();
    }
    CTreeItem* added = item.AddChild(std::make_unique<CAS3PackageItem>(name));
    added->SetText(name);
    return added;
}

CTreeItem* InsertPackagePath(CTreeItem& start, const std::string& packageName)
{
    CTreeItem* current = &start;
    size_t begin = 0;
    // For "flash.events" the parts are 0 to 5 and 6 to 12, then begin is 13 and the loop ends. An
    // empty name makes one pass that adds nothing, so the class lands directly below start.
    while (begin <= packageName.size()) {
        size_t end = packageName.find('.', begin);
        if (end == std::string::npos)
            end = packageName.size();
        // Empty parts are skipped: "a..b" gives the same path as "a.b".
        if (end > begin)
            current = FindOrAddPackage(*current, packageName.substr(begin, end - begin));
        begin = end + 1;
    }
    return current;
}

}  // namespace

void InsertAbcClasses(CDoABCItem& doAbc, const std::vector<AbcClassText>& classes)
{
    for (const AbcClassText& entry : classes) {
        CTreeItem* parent = InsertPackagePath(doAbc, entry.packageName);
        // Package nodes are shared but classes are not looked up first, so inserting the same list
        // twice shows each class twice.
        CTreeItem* added = parent->AddChild(std::make_unique<CAS3ClassItem>(entry.className, entry.source));
        added->SetText(entry.className);
    }
}

void InsertAbcClasses(CDoABCItem& doAbc, const TagBase* tag)
{
    InsertAbcClasses(doAbc, ReadAbcBlockClasses(tag));
}

std::vector<AbcClassText> ReadAbcBlockClasses(const TagBase* tag)
{
    if (tag == nullptr || tag->GetBody() == nullptr || tag->GetLength() <= 0)
        return {};
    if (tag->GetCode() == kTagDoABC)
        return ReadAbcClassTexts(tag->GetBody(), tag->GetLength());
    // The length limit keeps the padded size within int for the cast below.
    if (tag->GetCode() != kTagDoABCPlain || tag->GetLength() > INT_MAX - kAbcHeaderOfPlainBlock)
        return {};
    // The library reads a DoABC body: give the plain block empty flags and an empty name.
    std::vector<unsigned char> body(kAbcHeaderOfPlainBlock, 0);
    body.insert(body.end(), tag->GetBody(), tag->GetBody() + tag->GetLength());
    // The result holds copied strings, so the temporary body may go on return.
    return ReadAbcClassTexts(body.data(), static_cast<int>(body.size()));
}

std::vector<AbcBlockEntry> GetAbcBlocks(const SWFMovieData::CMovie& movie)
{
    std::vector<AbcBlockEntry> blocks;
    // Notes without a tag are dropped, so positions in the result can differ from those in the
    // movie's own list.
    for (const SWFMovieData::CMovie::AbcBlockNote& note : movie.AbcBlocks())
        if (note.tag != nullptr)
            blocks.push_back(AbcBlockEntry{note.tag, note.timeline, note.frame});
    if (blocks.empty() && movie.doABC != nullptr)
        blocks.push_back(AbcBlockEntry{movie.doABC, nullptr, 0});
    return blocks;
}

std::string GetAbcBlockLabel(const std::vector<AbcBlockEntry>& blocks, size_t index)
{
    // An index beyond the list also gets the plain title.
    if (blocks.size() <= 1 || index >= blocks.size())
        return kAbcBlockTitle;
    const AbcBlockEntry& block = blocks[index];
    std::string label = std::string(kAbcBlockTitle) + " (block " + std::to_string(index + 1);
    // A scene can be noted as the timeline too; only a real sprite is named in the label.
    const bool inSprite = block.timeline != nullptr && block.timeline->spriteFlag != 0;
    if (inSprite)
        label += ", " + GetCharacterLabel(block.timeline);
    // The frame follows a sprite's label after a blank, otherwise after a comma; frame 0, not
    // known, is left out.
    if (block.frame > 0)
        label += std::string(inSprite ? " " : ", ") + FormatNumber("frame %d", block.frame);
    const std::string name = ReadableBlockName(block.tag);
    if (!name.empty())
        label += ", " + name;
    return label + ")";
}

}  // namespace ResourceTreeItem
