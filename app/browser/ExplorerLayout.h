// The explorer pane's share of its height for the folder tree, kept across runs.
#pragma once

#include <string>

class wxConfigBase;

namespace rwbrowser {

// How the pane's height is shared between the folder tree and the rest, kept across runs:
// the tree's height out of a client height (the proportion), and whether the tree shows.
struct ExplorerLayout {
    int treeHeight = 0;
    int clientHeight = 0;
    bool showTree = true;
};

// The tree's height in a pane of paneHeight pixels: the stored proportion of the height
// below the pane's one-pixel top line; 0 when nothing usable is stored.
int ExplorerTreeHeight(const ExplorerLayout& layout, int paneHeight);
// The layout's values in the pane's section of the settings ("ShellTreeHight",
// "ClientHight", "ShowShellTree"); a missing value keeps the layout's own. Loading is
// false when the section does not exist.
bool LoadExplorerLayout(wxConfigBase& config, const std::string& section, ExplorerLayout& layout);
void SaveExplorerLayout(wxConfigBase& config, const std::string& section, const ExplorerLayout& layout);

}  // namespace rwbrowser
