/*
 * Checks that a pane layout and window place survive being written to a real file and read again,
 * and that stored data is vetted before use. The round trip depends on object lifetime: the
 * writing configuration must be destroyed before the next Open reads the file. The other two tests
 * need no file and run tables through LayoutNamesEveryPane and FitToWorkArea.
 */
#include <gtest/gtest.h>

#include <wx/fileconf.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PaneLayout.h"

using namespace rwshell;

namespace {

// A configuration file in a fresh temporary folder, opened again as at a restart.
class TempConfigFile {
public:
    TempConfigFile()
    {
        // The test name keeps tests of one run in separate folders. It is available only while a
        // test runs, so the object has to be created inside a test body.
        m_folder = std::filesystem::temp_directory_path() /
                   ("rw-pane-layout-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }
    // A configuration with unsaved changes writes when destroyed, so declare it after this object;
    // it then closes before the folder goes.
    ~TempConfigFile() { std::filesystem::remove_all(m_folder); }

    std::unique_ptr<wxFileConfig> Open() const
    {
        // With only the local file in use, no system-wide settings can mix into what a test reads.
        wxString path = wxString::FromUTF8((m_folder / "Reelwright.conf").string());
        return std::make_unique<wxFileConfig>(wxString(), wxString(), path, wxString(), wxCONFIG_USE_LOCAL_FILE);
    }

private:
    std::filesystem::path m_folder;
};

bool SameRect(const ScreenRect& a, const ScreenRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

TEST(ShellPaneLayout, LayoutAndWindowPlaceSurviveARestart)
{
    TempConfigFile file;
    {
        auto config = file.Open();
        CPaneLayout fresh = LoadPaneLayout(*config);
        EXPECT_FALSE(fresh.hasPlacement);
        EXPECT_TRUE(fresh.perspective.empty());
        EXPECT_EQ(fresh.placement.statusBar, 1);
    }
    CPaneLayout saved;
    // The text carries an escaped separator, a backslash and a two-byte UTF-8 letter, which the
    // configuration's own escaping and encoding must return unchanged.
    saved.perspective =
        "layout2|name=explorer;caption=Expl\\|orer \xc3\xa9;state=2044;dir=4;layer=0;row=0;pos=0;prop=100000;"
        "bestw=320;besth=600|name=caption;caption=;state=0|dock_size(4,0,0)=322|";
    saved.placement = {{-40, 25, 1111, 777}, 1, 0};
    {
        auto config = file.Open();
        SavePaneLayout(*config, saved);
    }  // written when the configuration closes
    auto config = file.Open();
    CPaneLayout read = LoadPaneLayout(*config);
    EXPECT_TRUE(read.hasPlacement);
    EXPECT_EQ(read.perspective, saved.perspective);
    EXPECT_TRUE(SameRect(read.placement.rect, saved.placement.rect));
    EXPECT_EQ(read.placement.maximized, 1);
    EXPECT_EQ(read.placement.statusBar, 0);
    EXPECT_TRUE(config->HasEntry("/Workspace/DockingManager/Perspective"));
    EXPECT_TRUE(config->HasEntry("/Workspace/WindowPlacement/Width"));
}

TEST(ShellPaneLayout, AStoredLayoutIsUsedOnlyWhenItNamesEveryPane)
{
    const std::vector<std::string> panes = {"explorer", "resource", "caption"};
    struct Case {
        const char* perspective;
        bool used;
    };
    // Order is free and extra parts such as dock_size are allowed, but a missing pane or another
    // leading version word rejects the layout. The last case ends on a lone backslash, with
    // nothing after it to escape.
    const Case cases[] = {
        {"layout2|name=explorer;state=1|name=resource;state=2|name=caption;state=3|dock_size(4,0,0)=300|", true},
        {"layout2|name=caption;state=3|name=resource|name=explorer;caption=x|", true},
        {"layout2|name=explorer;state=1|name=caption;state=3|", false},
        // A caption's escaped separators never start a pane of their own.
        {"layout2|name=explorer;caption=a\\|name=resource|name=caption|", false},
        {"layout2|name=explorer;caption=a\\;name=resource|name=caption|", false},
        {"layout1|name=explorer|name=resource|name=caption|", false},
        {"name=explorer|name=resource|name=caption|", false},
        {"", false},
        {"layout2\\", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayoutNamesEveryPane(c.perspective, panes), c.used) << c.perspective;
}

TEST(ShellPaneLayout, StoredPlacesAreFittedIntoTheWorkArea)
{
    const ScreenRect area{0, 30, 1920, 1050};
    struct Case {
        ScreenRect stored;
        ScreenRect fitted;
    };
    // In the second case the right edge would be 1800 + 1280 = 3080, so x becomes 1920 - 1280 =
    // 640; the area's bottom is 30 + 1050 = 1080, so y becomes 1080 - 860 = 220. The INT_MAX and
    // INT_MIN case would overflow if position and size were added before being limited.
    const Case cases[] = {
        {{100, 100, 1280, 860}, {100, 100, 1280, 860}},
        {{1800, 900, 1280, 860}, {640, 220, 1280, 860}},      // moved back inside
        {{-500, -500, 800, 600}, {0, 30, 800, 600}},
        {{0, 0, 5000, 4000}, {0, 30, 1920, 1050}},            // no larger than the area
        {{10, 40, -5, 0}, {10, 40, kMinWindowWidth, kMinWindowHeight}},
        {{INT_MAX, INT_MIN, INT_MAX, INT_MIN}, {0, 30, 1920, kMinWindowHeight}},
    };
    for (const Case& c : cases) {
        ScreenRect fitted = FitToWorkArea(c.stored, area);
        EXPECT_TRUE(SameRect(fitted, c.fitted))
            << c.stored.x << "," << c.stored.y << " " << c.stored.width << "x" << c.stored.height << " -> " << fitted.x
            << "," << fitted.y << " " << fitted.width << "x" << fitted.height;
    }
    // A work area smaller than the smallest window: the window fills it.
    EXPECT_TRUE(SameRect(FitToWorkArea({50, 50, 1000, 800}, {0, 0, 320, 240}), {0, 0, 320, 240}));
}
