/*
 * Converts the stored option records into plain page states and back, and works out the shift that
 * brings the sheet onto the screen. FromOptions turns the records' integers into flags and list
 * indexes, and StoreInto turns them back into 0/1 values and command ids. No window is touched
 * here, so the sheet's pages must copy their controls into the state before they store it.
 */
#include "OptionsPages.h"

namespace rwshell {

namespace {

bool IsListSize(int size)
{
    return size >= kListSizeMin && size <= kListSizeMax;
}

// 219 - 215 + 1 = 5 looks. The index arithmetic below relies on these ids being consecutive.
constexpr int kLookCount = ID_VIEW_APPLOOK_WINDOWS_7 - ID_VIEW_APPLOOK_OFF_2007_BLUE + 1;

}  // namespace

StartupPageState StartupPageState::FromOptions(const CStartupOptions& options)
{
    StartupPageState page;
    page.saveRecentFiles = options.SavMRUFiles != 0;
    page.recentFileListSize = options.RecentFileListSize;
    page.saveExportDirs = options.SavMRUExportDirs != 0;
    page.exportDirListSize = options.ExportDirListSize;
    page.autoSetExportDir = options.AutoSetExportDir != 0;
    page.reopenLastMovie = options.Operation == static_cast<int>(StartupOperation::ReopenLastMovie);
    // Operation 1 ticks both boxes, 2 ticks only the folder box, and 0 or an unknown number ticks
    // neither.
    page.showLastFolder = options.Operation == static_cast<int>(StartupOperation::ReopenLastMovie) ||
                          options.Operation == static_cast<int>(StartupOperation::ShowLastFolder);
    return page;
}

void StartupPageState::SetReopenLastMovie(bool checked)
{
    reopenLastMovie = checked;
    if (checked)
        showLastFolder = true;
}

void StartupPageState::SetShowLastFolder(bool checked)
{
    showLastFolder = checked;
    if (!checked)
        reopenLastMovie = false;
}

bool StartupPageState::StoreInto(CStartupOptions& options) const
{
    // Both sizes are checked before the first assignment, so a refusal cannot leave the record
    // half written. They are checked even when their history is switched off.
    if (!IsListSize(recentFileListSize) || !IsListSize(exportDirListSize))
        return false;
    // Reopening is tested first because it comes with the folder box ticked: both boxes store 1,
    // the folder box alone stores 2.
    StartupOperation operation = reopenLastMovie  ? StartupOperation::ReopenLastMovie
                                 : showLastFolder ? StartupOperation::ShowLastFolder
                                                  : StartupOperation::Nothing;
    options.Operation = static_cast<int>(operation);
    options.SavMRUFiles = saveRecentFiles ? 1 : 0;
    options.SavMRUExportDirs = saveExportDirs ? 1 : 0;
    options.AutoSetExportDir = autoSetExportDir ? 1 : 0;
    options.RecentFileListSize = recentFileListSize;
    options.ExportDirListSize = exportDirListSize;
    return true;
}

ThemePageState ThemePageState::FromOptions(const CAppLookOptions& options)
{
    ThemePageState page;
    // Id 217 gives index 2. Id 210 gives -5, which lies outside the list and becomes -1.
    int scheme = options.ApplicationLook - ID_VIEW_APPLOOK_OFF_2007_BLUE;
    page.colourScheme = scheme >= 0 && scheme < kLookCount ? scheme : -1;
    // With tips switched off, the description flag is not looked at.
    page.screentips = options.ShowToolTips == 0 ? kNoTips
                      : options.ShowToolTipDescr ? kTipsWithDescriptions
                                                 : kTipsWithoutDescriptions;
    page.showKeyTips = options.ShowKeyTips != 0;
    page.rightToLeft = options.RTLLayout != 0;
    return page;
}

void ThemePageState::StoreInto(CAppLookOptions& options) const
{
    // An index of -1 skips the assignment, so a stored id outside 215..219 survives opening and
    // storing the page.
    if (colourScheme >= 0 && colourScheme < kLookCount)
        options.ApplicationLook = colourScheme + ID_VIEW_APPLOOK_OFF_2007_BLUE;
    options.ShowKeyTips = showKeyTips ? 1 : 0;
    options.RTLLayout = rightToLeft ? 1 : 0;
    switch (screentips) {
    case kTipsWithDescriptions:
        options.ShowToolTips = 1;
        options.ShowToolTipDescr = 1;
        break;
    case kTipsWithoutDescriptions:
        options.ShowToolTips = 1;
        options.ShowToolTipDescr = 0;
        break;
    case kNoTips:
        options.ShowToolTips = 0;
        options.ShowToolTipDescr = 0;
        break;
    default:
        break;
    }
}

void PlaceSheetOnScreen(SheetRect& rect, int screenWidth, int workBottom)
{
    int dx = 0;
    int dy = 0;
    // A negative left or top edge takes precedence, and the right and bottom limits are then not
    // examined. Left -20 and right 380 become 0 and 400.
    if (rect.left < 0 || rect.top < 0) {
        if (rect.left < 0)
            dx = -rect.left;
        if (rect.top < 0)
            dy = -rect.top;
    } else {
        // On a screen 1920 wide, edges 1700 and 2100 give dx = -180 and end at 1520 and 1920.
        if (rect.right > screenWidth)
            dx = screenWidth - rect.right;
        if (rect.bottom > workBottom)
            dy = workBottom - rect.bottom;
    }
    rect.left += dx;
    rect.right += dx;
    rect.top += dy;
    rect.bottom += dy;
}

}  // namespace rwshell
