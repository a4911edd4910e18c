// Export paths of arbitrary movie names: class and package names (through the package
// tree the resource browser builds), character labels and export names. Every path the
// extraction would write lies inside the export folder, no two items share a file, no
// file takes the place of a folder, and no two different names share a segment.
//
// Input: records of a kind byte (the low two bits: 0 class, 1 package for the classes
// that follow, 2 character label, 3 export name; bit 6 reads the name bytes as letters of
// a small alphabet of the characters that matter; the top bit makes the name four times
// longer, to reach the cut of long names), a length byte and that many name bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ExportPaths.h"
#include "ExtractWorker.h"
#include "ResourceTreeItems.h"

using namespace ResourceTreeItem;

namespace {

constexpr const char* kFolder = "/export/movie.swf";

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// The bytes as characters that escapes and numbered names are made of, so that names
// which come close to one another's segments are common.
std::string FromSmallAlphabet(const std::string& bytes)
{
    static constexpr char kAlphabet[] = {'a', '~', '2', '.', '%', '/', '\\', '\0', '_', 'F', 'e', 'm', 'p', 't', 'y'};
    std::string name;
    for (const char c : bytes)
        name += kAlphabet[static_cast<unsigned char>(c) % sizeof kAlphabet];
    return name;
}

template <typename Node, typename... Args>
CTreeItem* Add(CTreeItem& parent, const std::string& text, Args&&... args)
{
    CTreeItem* node = parent.AddChild(std::make_unique<Node>(std::forward<Args>(args)...));
    node->SetText(text);
    return node;
}

// The tree of the names: classes below "ActionScript 3.0" in their package folders,
// labels and export names as characters of the "Sprite" and "Button" folders.
std::unique_ptr<CFolderItem> BuildTree(const uint8_t* data, size_t size, std::vector<std::string>& names)
{
    auto root = std::make_unique<CFolderItem>(FolderKind::kRoot);
    root->SetText("movie.swf");
    CTreeItem* sprites = Add<CFolderItem>(*root, "Sprite", FolderKind::kSprites);
    CTreeItem* buttons = Add<CFolderItem>(*root, "Button", FolderKind::kButtons);
    CTreeItem* scripts = Add<CFolderItem>(*root, "Action", FolderKind::kScripts);
    auto* block = static_cast<CDoABCItem*>(Add<CDoABCItem>(*scripts, "ActionScript 3.0", nullptr));
    std::vector<AbcClassText> classes;
    std::string package;
    size_t pos = 0;
    while (pos + 2 <= size) {
        const uint8_t kind = data[pos];
        size_t length = data[pos + 1];
        pos += 2;
        if (length > size - pos)
            length = size - pos;
        std::string name(reinterpret_cast<const char*>(data + pos), length);
        pos += length;
        if ((kind & 0x40) != 0)
            name = FromSmallAlphabet(name);
        if ((kind & 0x80) != 0)
            name = name + name + name + name;
        names.push_back(name);
        switch (kind & 3) {
        case 0: classes.push_back({package, name, ""}); break;
        case 1: package = name; break;
        case 2: Add<CCharacterItem>(*sprites, name, 1); break;
        default: Add<CCharacterItem>(*buttons, name, 1); break;
        }
    }
    InsertAbcClasses(*block, classes);
    return root;
}

void CollectAll(CTreeItem& item, std::vector<CTreeItem*>& out)
{
    out.push_back(&item);
    for (const auto& child : item.GetChildren())
        CollectAll(*child, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> names;
    std::unique_ptr<CFolderItem> root = BuildTree(data, size, names);

    // One segment per name, and never one for two names.
    std::map<std::string, std::string> nameOfSegment;
    for (const std::string& name : names) {
        const std::string segment = EscapeExportName(name);
        Require(!segment.empty() && segment.size() <= kMaxExportSegmentBytes);
        Require(segment != "." && segment != ".." && segment.find('/') == std::string::npos &&
                segment.find('\0') == std::string::npos);
        const auto [at, added] = nameOfSegment.emplace(segment, name);
        Require(added || at->second == name);
    }

    std::vector<CTreeItem*> items;
    CollectAll(*root, items);
    CSWFResEmitter emitter(CExportFormats{}, nullptr, nullptr, kFolder);
    std::set<std::string> files;
    std::set<std::string> folders;
    for (CTreeItem* item : items) {
        if (item == root.get())
            continue;
        const std::string path = emitter.GetItemPath(*item);
        Require(IsInsideFolder(kFolder, path));
        // A file name keeps room for the longest extension.
        const std::string leaf = path.substr(path.rfind('/') + 1);
        Require(leaf.size() + 5 <= 255);
        Require(files.insert(path + ".as").second);
        for (const CTreeItem* up = item->GetParent(); up != nullptr && up != root.get(); up = up->GetParent())
            folders.insert(emitter.GetItemPath(*up));
    }
    for (const std::string& folder : folders)
        Require(files.count(folder) == 0);
    return 0;
}
