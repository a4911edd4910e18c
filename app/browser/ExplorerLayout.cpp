#include "ExplorerLayout.h"

#include <wx/confbase.h>

namespace rwbrowser {

namespace {

constexpr const char* kTreeHeightKey = "ShellTreeHight";
constexpr const char* kClientHeightKey = "ClientHight";
constexpr const char* kShowTreeKey = "ShowShellTree";

}  // namespace

int ExplorerTreeHeight(const ExplorerLayout& layout, int paneHeight)
{
    if (layout.treeHeight < 1 || layout.clientHeight < 1)
        return 0;
    const int available = paneHeight - 1;
    return static_cast<int>(static_cast<double>(layout.treeHeight) / layout.clientHeight * available);
}

bool LoadExplorerLayout(wxConfigBase& config, const std::string& section, ExplorerLayout& layout)
{
    const wxString path = "/" + wxString::FromUTF8(section);
    if (!config.HasGroup(path))
        return false;
    const wxString old = config.GetPath();
    config.SetPath(path);
    long value = 0;
    if (config.Read(kTreeHeightKey, &value))
        layout.treeHeight = static_cast<int>(value);
    if (config.Read(kClientHeightKey, &value))
        layout.clientHeight = static_cast<int>(value);
    if (config.Read(kShowTreeKey, &value))
        layout.showTree = value != 0;
    config.SetPath(old);
    return true;
}

void SaveExplorerLayout(wxConfigBase& config, const std::string& section, const ExplorerLayout& layout)
{
    const wxString old = config.GetPath();
    config.SetPath("/" + wxString::FromUTF8(section));
    config.Write(kTreeHeightKey, static_cast<long>(layout.treeHeight));
    config.Write(kClientHeightKey, static_cast<long>(layout.clientHeight));
    config.Write(kShowTreeKey, static_cast<long>(layout.showTree ? 1 : 0));
    config.SetPath(old);
}

}  // namespace rwbrowser
