#include "ResourceTreeItems.h"

#include <array>
#include <cstdio>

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

bool HasCode(const SWF_BinaryCode* code)
{
    return code != nullptr && code->m_data != nullptr && code->m_length > 0;
}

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

}  // namespace

std::string GetFolderTitle(FolderKind kind)
{
    static constexpr std::array<const char*, 13> kTitles = {
        "",      "Shape",  "Morph Shape", "Image", "Font",   "Text",       "Sound",
        "Video", "Sprite", "Button",      "Frame", "Action", "Missing Tag",
    };
    const int index = static_cast<int>(kind) - 1;
    return index >= 0 && index < static_cast<int>(kTitles.size()) ? kTitles[static_cast<size_t>(index)] : "";
}

CTreeItem::~CTreeItem() = default;

CTreeItem* CTreeItem::AddChild(std::unique_ptr<CTreeItem> child)
{
    if (child == nullptr)
        return nullptr;
    child->m_parent = this;
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

std::string CScriptItem::GetScript()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_script.empty()) {
        std::string text;
        BuildScript(text);
        m_script = std::move(text);
    }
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

void CScriptItem::AppendChildScripts(std::string& text, const char* separator) const
{
    for (const auto& child : GetChildren()) {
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
    text = FormatNumber("// Initial MovieClip Action of sprite %d\r\n", sprite != nullptr ? sprite->characterId : 0);
    if (sprite != nullptr && HasCode(&sprite->initActions))
        text += DecompileActionBytes(sprite->initActions, ActionBlockKind::kActionRecords, m_swfVersion);
    return true;
}

bool CInitClipActionItem::GetByteCode(SWF_BinaryCode* out) const
{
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
        std::string* target = child->GetType() == ItemType::kAS3Class     ? &classes
                              : child->GetType() == ItemType::kAS3Package ? &packages
                                                                          : nullptr;
        if (target == nullptr)
            continue;
        *target += static_cast<CScriptItem*>(child.get())->GetScript();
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
    text = classes + packages;
    return hasChildren;
}

bool CDoABCItem::GetByteCode(SWF_BinaryCode* out) const
{
    return m_tag != nullptr && CopyCodeView(&m_tag->m_actions, out);
}

std::string CAS3PackageItem::GetFullName() const
{
    std::string name;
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
    text = classes + packages;
    // Only a package with classes of its own names itself.
    if (!classes.empty())
        text = "//  Package " + GetFullName() + "\r\n" + text;
    return hasChildren;
}

CAS3ClassItem::CAS3ClassItem(const std::string& name, const std::string& source) : m_name(name)
{
    // The text is complete now: GetScript never needs to build it.
    GetScriptCache() = "//  class " + name + "\r\n" + source;
}

bool CAS3ClassItem::GetByteCode(SWF_BinaryCode* out) const
{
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
    while (begin <= packageName.size()) {
        size_t end = packageName.find('.', begin);
        if (end == std::string::npos)
            end = packageName.size();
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
        CTreeItem* added = parent->AddChild(std::make_unique<CAS3ClassItem>(entry.className, entry.source));
        added->SetText(entry.className);
    }
}

void InsertAbcClasses(CDoABCItem& doAbc, const CActionTagBase* tag)
{
    if (tag == nullptr)
        return;
    InsertAbcClasses(doAbc, ReadAbcClassTexts(tag->GetBody(), tag->GetLength()));
}

}  // namespace ResourceTreeItem
