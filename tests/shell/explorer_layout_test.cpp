// The explorer pane's share of the height for its folder tree: how a stored proportion
// sizes the tree in a pane of any height, and how it is kept in the settings.
#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/sstream.h>

#include "ExplorerLayout.h"

namespace {

using rwbrowser::ExplorerLayout;

TEST(ShellExplorerLayout, TreeKeepsItsStoredShareOfThePaneHeight)
{
    struct Case {
        ExplorerLayout stored;
        int paneHeight;
        int treeHeight;
    };
    const Case cases[] = {
        {{100, 400, true}, 801, 200},   // a quarter of the 800 pixels below the top line
        {{100, 400, true}, 401, 100},
        {{1, 3, true}, 100, 33},        // truncated
        {{0, 400, true}, 801, 0},       // nothing usable stored
        {{100, 0, true}, 801, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored.treeHeight) + "/" + std::to_string(c.stored.clientHeight) + " of " +
                     std::to_string(c.paneHeight));
        EXPECT_EQ(rwbrowser::ExplorerTreeHeight(c.stored, c.paneHeight), c.treeHeight);
    }
}

TEST(ShellExplorerLayout, SavedValuesComeBackAndMissingOnesKeepTheDefaults)
{
    const std::string section = "Workspace/Panes/Pane-7";
    wxStringInputStream empty(wxString{});
    wxFileConfig config(empty);
    ExplorerLayout loaded{11, 22, true};
    // No section yet: nothing is read.
    EXPECT_FALSE(rwbrowser::LoadExplorerLayout(config, section, loaded));
    EXPECT_EQ(loaded.treeHeight, 11);

    rwbrowser::SaveExplorerLayout(config, section, {150, 600, false});
    ASSERT_TRUE(rwbrowser::LoadExplorerLayout(config, section, loaded));
    EXPECT_EQ(loaded.treeHeight, 150);
    EXPECT_EQ(loaded.clientHeight, 600);
    EXPECT_FALSE(loaded.showTree);
    long stored = 0;
    EXPECT_TRUE(config.Read("/" + section + "/ShellTreeHight", &stored));
    EXPECT_EQ(stored, 150);

    // A section holding one value changes that one only.
    wxStringInputStream partial("[Workspace/Panes/Pane-8]\nClientHight=300\n");
    wxFileConfig other(partial);
    ExplorerLayout kept{40, 200, true};
    ASSERT_TRUE(rwbrowser::LoadExplorerLayout(other, "Workspace/Panes/Pane-8", kept));
    EXPECT_EQ(kept.treeHeight, 40);
    EXPECT_EQ(kept.clientHeight, 300);
    EXPECT_TRUE(kept.showTree);
}

}  // namespace
