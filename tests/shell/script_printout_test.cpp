/*
 * Tests the arithmetic behind printing a script and searching in it, with no printer or window
 * involved. Margins are read from and saved to a wxFileConfig held in memory, in hundredths of a
 * millimetre, and then turned into a printable rectangle in device pixels. Pagination and search
 * do not touch text themselves: each is given a callback, which the tests replace with a small
 * lambda, and decides only where to ask next and when to stop. Much of the checking is therefore
 * about limits, such as values out of range, empty areas and callbacks that make no progress.
 */
#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/sstream.h>

#include <optional>
#include <string>
#include <vector>

#include "ScriptPrintout.h"
#include "ScriptSearch.h"

using namespace rwbrowser;

TEST(ShellScriptPrint, MarginsComeFromPageSetupAndBadValuesKeepTheDefaults)
{
    // Each side is judged by itself: the negative right margin and the huge bottom one fall back
    // to their defaults, while left keeps its 1000. Zero is a valid margin and must not be taken
    // for a missing value.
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
    // The configuration starts empty, so whatever is loaded below was either written by
    // SavePrintMargins or is a default.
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
    // The fields are declared left, right, top, bottom, but the outputs come as left, top, right,
    // bottom. 1549 is 15.49 mm and gives 15, while 1550 is 15.5 mm and gives 16.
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
    // Margins are listed left, right, top, bottom. 2540 hundredths of a millimetre are one inch,
    // so 600 pixels at 600 dpi, and 4960 - 2 * 600 leaves 3760. In the third case 500 mm would be
    // about 11811 pixels on a page of 1000, so the origin stops at the page's edge and the size at
    // 0.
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
    // The callback gets a page's first position and returns where the next page starts. The page
    // from 200 would run to 300, past the end at 250, which finishes the list.
    EXPECT_EQ(PaginateText(250, [](int start) { return start + 100; }), (std::vector<int>{0, 100, 200}));
    EXPECT_EQ(PaginateText(0, [](int start) { return start; }), (std::vector<int>{0}));
    // An area too small for one line lays out nothing: one (empty) page, not an endless count.
    EXPECT_EQ(PaginateText(500, [](int start) { return start; }), (std::vector<int>{0}));
    // The first page takes 300 positions and the second takes none: the start at 300 stays in the
    // list and the count ends there.
    EXPECT_EQ(PaginateText(500, [](int start) { return start < 300 ? start + 300 : start; }),
              (std::vector<int>{0, 300}));
}

// The script view's search runs on from the caret to the end (down) or the start (up) and
// then around from the other end, so every occurrence is found, one across the caret too.
TEST(ScriptViewSearch, WrapsAroundInEitherDirectionAndFindsAMatchAcrossTheCaret)
{
    struct Case {
        const char* text;
        const char* word;
        int from;
        bool forward;
        int found;   // where the match starts; -1 none
    };
    // Searching up goes by where a match starts, which must be before the caret, though it may end
    // after it: "aa" in "aaaa" from 2 is found at 1, covering 1 to 3, and not at 0. From 0 nothing
    // starts earlier, so the search goes round to the last match, at 11 in the first text.
    const Case cases[] = {
        {"alpha beta alpha", "alpha", 3, true, 11},
        {"alpha beta alpha", "alpha", 12, true, 0},
        {"alpha beta alpha", "alpha", 11, false, 0},
        {"alpha beta alpha", "alpha", 0, false, 11},
        {"alpha beta alpha", "alpha", 0, true, 0},
        {"xx foobar yy", "foobar", 5, true, 3},
        {"xx foobar yy", "foobar", 5, false, 3},
        {"foobar foobar", "foobar", 10, false, 7},
        {"foobar foobar", "foobar", 10, true, 0},
        {"aaaa", "aa", 2, true, 2},
        {"aaaa", "aa", 2, false, 1},
        {"alpha", "beta", 2, true, -1},
        {"alpha", "beta", 2, false, -1},
        {"", "beta", 0, false, -1},
        // A caret past the text (a shorter script was put in) searches from the end.
        {"alpha beta", "alpha", 40, true, 0},
        {"alpha beta", "beta", 40, false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.word + " from " + std::to_string(c.from) +
                     (c.forward ? " down" : " up"));
        const std::string text = c.text;
        const std::string word = c.word;
        int calls = 0;
        // Stands in for the view's own search: it returns the first match that lies wholly between
        // the two positions and counts how often it is asked.
        const auto find = [&](int from, int to) -> std::optional<rwbrowser::TextMatch> {
            ++calls;
            const size_t at = text.find(word, static_cast<size_t>(from));
            // A match running past the end of the range is a miss. Later matches would end later
            // still, so looking at the first one is enough.
            if (at == std::string::npos || at + word.size() > static_cast<size_t>(to))
                return std::nullopt;
            return rwbrowser::TextMatch{static_cast<int>(at), static_cast<int>(at + word.size())};
        };
        const std::optional<rwbrowser::TextMatch> match =
            rwbrowser::FindWrapped(c.from, static_cast<int>(text.size()), c.forward, find);
        EXPECT_EQ(match ? match->start : -1, c.found);
        if (match) {
            EXPECT_EQ(match->end - match->start, static_cast<int>(word.size()));
        }
        // A search that kept going round for a missing word, or crept through the text in small
        // steps, would go over this bound.
        EXPECT_LE(calls, 8);
    }
}
