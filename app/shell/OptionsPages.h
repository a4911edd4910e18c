// What the options sheet's pages show and store, apart from their windows: the start-up
// page's check boxes and their rules, the appearance page's lists, and where the sheet
// is placed so that it lies on the screen.
#pragma once

#include "Options.h"

namespace rwshell {

inline constexpr int kListSizeMin = 1;
inline constexpr int kListSizeMax = 16;

// The start-up page's controls.
struct StartupPageState {
    bool saveRecentFiles = false;    // "Remember my previewing flash movie history for "
    int recentFileListSize = 1;
    bool reopenLastMovie = false;    // "Load the last movie when start up"
    bool showLastFolder = false;     // "Open the last browsing folder"
    bool saveExportDirs = false;     // "Remember my export dir history for "
    int exportDirListSize = 1;
    bool autoSetExportDir = false;   // "Auto set the last export dir ..."

    static StartupPageState FromOptions(const CStartupOptions& options);
    // Reopening the last movie implies showing its folder, and the folder going off
    // takes the reopening with it.
    void SetReopenLastMovie(bool checked);
    void SetShowLastFolder(bool checked);
    // The recent-movie size and both start-up boxes follow "Remember ... history".
    bool RecentFileControlsEnabled() const { return saveRecentFiles; }
    bool AutoSetExportDirEnabled() const { return saveExportDirs; }
    // Writes the page into the record; false (record unchanged) when a list size lies
    // outside 1..16.
    bool StoreInto(CStartupOptions& options) const;
};

// The appearance page's screen tip choices, in list order.
enum ScreentipChoice : int { kTipsWithDescriptions = 0, kTipsWithoutDescriptions = 1, kNoTips = 2 };

struct ThemePageState {
    int colourScheme = 0;   // index into Blue, Black, Silver, Aqua, Windows 7 (-1: none)
    int screentips = 0;     // a ScreentipChoice (-1: none)
    bool showKeyTips = false;
    bool rightToLeft = false;

    static ThemePageState FromOptions(const CAppLookOptions& options);
    // A list left without a selection leaves its values as they were.
    void StoreInto(CAppLookOptions& options) const;
};

// The sheet's top-left corner so that it lies on a screen of screenWidth, with its
// bottom no lower than workBottom: a negative left or top edge goes to 0; otherwise it
// moves left and up by what reaches past the right and bottom limits. Its size stays.
struct SheetRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
void PlaceSheetOnScreen(SheetRect& rect, int screenWidth, int workBottom);

}  // namespace rwshell
