// The options sheet's pages as values: what they show for the option records, the
// rules between the start-up check boxes, what OK stores, and the sheet's placement.
#include <gtest/gtest.h>

#include "OptionsPages.h"

namespace {

using namespace rwshell;

TEST(ShellOptionsPages, StartupOperationShowsAsTwoCheckBoxesThatKeepEachOtherConsistent)
{
    struct Case {
        int operation;
        bool reopen, showFolder;
    };
    for (const Case& c : {Case{0, false, false}, Case{1, true, true}, Case{2, false, true}}) {
        CStartupOptions options;
        options.Operation = c.operation;
        StartupPageState page = StartupPageState::FromOptions(options);
        EXPECT_EQ(page.reopenLastMovie, c.reopen) << c.operation;
        EXPECT_EQ(page.showLastFolder, c.showFolder) << c.operation;
        // Unchanged pages store the operation they showed.
        CStartupOptions stored;
        ASSERT_TRUE(page.StoreInto(stored));
        EXPECT_EQ(stored.Operation, c.operation);
    }

    StartupPageState page;
    page.SetReopenLastMovie(true);   // reopening implies the folder
    EXPECT_TRUE(page.showLastFolder);
    page.SetShowLastFolder(false);   // and the folder going off takes it along
    EXPECT_FALSE(page.reopenLastMovie);
    page.SetShowLastFolder(true);
    EXPECT_FALSE(page.reopenLastMovie);
    CStartupOptions stored;
    ASSERT_TRUE(page.StoreInto(stored));
    EXPECT_EQ(stored.Operation, 2);
}

TEST(ShellOptionsPages, StartupPageEnablesItsControlsByTheRememberBoxesAndStoresValidSizesOnly)
{
    CStartupOptions options;
    options.SavMRUFiles = 0;
    options.SavMRUExportDirs = 0;
    options.RecentFileListSize = 5;
    options.ExportDirListSize = 9;
    StartupPageState page = StartupPageState::FromOptions(options);
    EXPECT_FALSE(page.RecentFileControlsEnabled());
    EXPECT_FALSE(page.AutoSetExportDirEnabled());
    page.saveExportDirs = true;
    EXPECT_TRUE(page.AutoSetExportDirEnabled());

    page.saveRecentFiles = true;
    page.autoSetExportDir = false;
    ASSERT_TRUE(page.StoreInto(options));
    EXPECT_EQ(options.SavMRUFiles, 1);
    EXPECT_EQ(options.SavMRUExportDirs, 1);
    EXPECT_EQ(options.AutoSetExportDir, 0);
    EXPECT_EQ(options.RecentFileListSize, 5);
    EXPECT_EQ(options.ExportDirListSize, 9);

    // A size outside 1..16 keeps the page open and the record as it was.
    for (int size : {0, 17, -3}) {
        StartupPageState bad = page;
        bad.exportDirListSize = size;
        CStartupOptions before = options;
        EXPECT_FALSE(bad.StoreInto(options)) << size;
        EXPECT_EQ(options.ExportDirListSize, before.ExportDirListSize);
        EXPECT_EQ(options.SavMRUFiles, before.SavMRUFiles);
    }
}

TEST(ShellOptionsPages, AppearancePageMapsLookAndScreentipsBothWaysAndAnEmptyChoiceChangesNothing)
{
    struct Case {
        int showToolTips, showDescr;
        int choice;
    };
    for (const Case& c : {Case{1, 1, kTipsWithDescriptions}, Case{1, 0, kTipsWithoutDescriptions},
                          Case{0, 1, kNoTips}, Case{0, 0, kNoTips}}) {
        CAppLookOptions look;
        look.ShowToolTips = c.showToolTips;
        look.ShowToolTipDescr = c.showDescr;
        EXPECT_EQ(ThemePageState::FromOptions(look).screentips, c.choice);
    }

    CAppLookOptions look;
    look.ApplicationLook = ID_VIEW_APPLOOK_OFF_2007_SILVER;
    ThemePageState page = ThemePageState::FromOptions(look);
    EXPECT_EQ(page.colourScheme, 2);
    page.colourScheme = 4;
    page.screentips = kNoTips;
    page.rightToLeft = true;
    page.StoreInto(look);
    EXPECT_EQ(look.ApplicationLook, ID_VIEW_APPLOOK_WINDOWS_7);
    EXPECT_EQ(look.ShowToolTips, 0);
    EXPECT_EQ(look.ShowToolTipDescr, 0);
    EXPECT_EQ(look.RTLLayout, 1);
    // Reopened, the sheet shows the stored choice.
    EXPECT_EQ(ThemePageState::FromOptions(look).screentips, kNoTips);

    // A look outside the five shows no scheme; closing with none selected keeps the look
    // and the tips as they were.
    look.ApplicationLook = 212;
    look.ShowToolTips = 1;
    page = ThemePageState::FromOptions(look);
    EXPECT_EQ(page.colourScheme, -1);
    page.screentips = -1;
    page.StoreInto(look);
    EXPECT_EQ(look.ApplicationLook, 212);
    EXPECT_EQ(look.ShowToolTips, 1);
}

TEST(ShellOptionsPages, SheetIsMovedOntoTheScreenWithoutChangingItsSize)
{
    struct Case {
        SheetRect in;
        SheetRect out;
    };
    const Case cases[] = {
        {{100, 100, 600, 500}, {100, 100, 600, 500}},      // fits: stays
        {{100, 700, 600, 1100}, {100, 600, 600, 1000}},    // below the bottom: up by the overflow
        {{1500, 100, 2000, 500}, {1100, 100, 1600, 500}},  // past the right edge: left
        {{-50, 700, 450, 1100}, {0, 700, 500, 1100}},      // negative left: to 0, top kept
        {{20, -10, 520, 390}, {20, 0, 520, 400}},
    };
    for (const Case& c : cases) {
        SheetRect rect = c.in;
        PlaceSheetOnScreen(rect, 1600, 1000);
        EXPECT_EQ(rect.left, c.out.left);
        EXPECT_EQ(rect.top, c.out.top);
        EXPECT_EQ(rect.right, c.out.right);
        EXPECT_EQ(rect.bottom, c.out.bottom);
    }
}

}  // namespace
