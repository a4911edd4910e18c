#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/sstream.h>

#include <vector>

#include "ScriptPrintout.h"
#include "ScriptView.h"

using namespace rwbrowser;

TEST(ShellScriptPrint, MarginsComeFromPageSetupAndBadValuesKeepTheDefaults)
{
    wxStringInputStream in("[PageSetup]\nLeftMargin=1000\nRightMargin=-5\nTopMargin=0\nBottomMargin=99999999\n");
    wxFileConfig config(in);
    PrintMargins margins = LoadPrintMargins(config);
    EXPECT_EQ(margins.left, 1000);
    EXPECT_EQ(margins.right, PrintMargins{}.right);
    EXPECT_EQ(margins.top, 0);
    EXPECT_EQ(margins.bottom, PrintMargins{}.bottom);
}

TEST(ShellScriptPrint, PageSetupMarginsAreKeptAndFoundAgainAndOutOfRangeOnesKeepTheDefaults)
{
    wxStringInputStream in("");
    wxFileConfig config(in);
    // Left, top, right, bottom in millimetres, as the page setup dialog gives them.
    SavePrintMargins(config, MarginsFromMillimetres(15, 0, 25, 1001));
    PrintMargins kept = LoadPrintMargins(config);
    EXPECT_EQ(kept.left, 1500);
    EXPECT_EQ(kept.top, 0);
    EXPECT_EQ(kept.right, 2500);
    EXPECT_EQ(kept.bottom, PrintMargins{}.bottom) << "past the largest margin";
    EXPECT_EQ(MarginsFromMillimetres(-1, 10, 10, 10).left, PrintMargins{}.left);

    int left = 0, top = 0, right = 0, bottom = 0;
    MarginsToMillimetres({.left = 1549, .right = 0, .top = 1550, .bottom = 2000}, left, top, right, bottom);
    EXPECT_EQ(left, 15);
    EXPECT_EQ(top, 16) << "rounded to the nearest millimetre";
    EXPECT_EQ(right, 0);
    EXPECT_EQ(bottom, 20);
}

TEST(ShellScriptPrint, ThePrintableAreaLiesInsideTheMarginsAndIsNeverNegative)
{
    struct Case {
        int width, height, ppi;
        PrintMargins margins;
        PrintRect area;
    };
    const Case cases[] = {
        // A4 at 600 dpi with 25.4 mm margins: one inch each side.
        {4960, 7016, 600, {2540, 2540, 2540, 2540}, {600, 600, 3760, 5816}},
        {4960, 7016, 600, {0, 0, 0, 0}, {0, 0, 4960, 7016}},
        {1000, 1000, 600, {50000, 50000, 50000, 50000}, {1000, 1000, 0, 0}},
        {0, 0, 300, {}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        PrintRect area = PrintableArea(c.width, c.height, c.ppi, c.ppi, c.margins);
        EXPECT_EQ(area.x, c.area.x);
        EXPECT_EQ(area.y, c.area.y);
        EXPECT_EQ(area.width, c.area.width);
        EXPECT_EQ(area.height, c.area.height);
    }
}

TEST(ShellScriptPrint, PagesStartWhereTheLastEndedAndAPageThatTakesNothingEndsTheCount)
{
    EXPECT_EQ(PaginateText(250, [](int start) { return start + 100; }), (std::vector<int>{0, 100, 200}));
    EXPECT_EQ(PaginateText(0, [](int start) { return start; }), (std::vector<int>{0}));
    // An area too small for one line lays out nothing: one (empty) page, not an endless count.
    EXPECT_EQ(PaginateText(500, [](int start) { return start; }), (std::vector<int>{0}));
    EXPECT_EQ(PaginateText(500, [](int start) { return start < 300 ? start + 300 : start; }),
              (std::vector<int>{0, 300}));
}

// The script view's search runs on from the caret to the end (down) or the start (up) and
// then around from the other end back to the caret, so every occurrence is found.
TEST(ScriptViewSearch, WrapsAroundInEitherDirection)
{
    using rwbrowser::SearchRange;
    using rwbrowser::WrappedSearchRanges;
    using Ranges = std::array<SearchRange, 2>;
    EXPECT_EQ(WrappedSearchRanges(40, 100, true), (Ranges{SearchRange{40, 100}, SearchRange{0, 40}}));
    EXPECT_EQ(WrappedSearchRanges(40, 100, false), (Ranges{SearchRange{40, 0}, SearchRange{100, 40}}));
    EXPECT_EQ(WrappedSearchRanges(0, 100, true), (Ranges{SearchRange{0, 100}, SearchRange{0, 0}}));
    // A caret past the text (a shorter script was put in) starts from the end.
    EXPECT_EQ(WrappedSearchRanges(150, 100, false), (Ranges{SearchRange{100, 0}, SearchRange{100, 100}}));
}
