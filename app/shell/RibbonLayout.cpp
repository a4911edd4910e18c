/*
 * Holds the ribbon and the application menu as constant tables and hands out read-only views of
 * them. The tables are built from the bottom up: item arrays are named by elements, elements by
 * panels, panels by categories, and the spans only point at those arrays. An array therefore has
 * to be declared before the table that uses it. All of it has static storage, so the returned
 * spans and pointers stay valid for the whole run. FindRibbonElement walks the same category table
 * that RibbonCategories returns, but not the application menu.
 */
#include "RibbonLayout.h"

#include "CommandIds.h"
#include "Options.h"

namespace rwshell {

namespace {

using K = RibbonElementKind;
using A = RibbonArt;

// Shared by the application menu's Save As entry and the Home panel's Save As button, so a change
// here shows up in both.
constexpr RibbonItem kSaveAsItems[] = {
    {ID_BUTTON_SAVE_AS_SWF, "Flash Movie(*.swf)", A::Save},
    {ID_BUTTON_SAVE_AS_EXE, "Flash Projector(*.exe)", A::SaveAs},
};

constexpr RibbonItem kHelpItems[] = {
    {ID_BUTTON_TEC_SUPPORT, "Contact Tec Support", A::Mail},
    {ID_BUTTON_CHECK_NEW_VERSION, "Check for Update", A::Web},
    {ID_BUTTON_ABOUT_THIRD_LIBS, "About Third-Party Components", A::Info},
};

// The script view's printing.
constexpr RibbonItem kPrintItems[] = {
    {ID_FILE_PRINT, "&Print...", A::None},
    {ID_FILE_PRINT_PREVIEW, "Print Pre&view", A::None},
    {ID_FILE_PRINT_SETUP, "Page Set&up...", A::None},
};

// The entry with id 0 and a null caption is the separator. The two entries with the bottom flag
// set go to the menu's foot. ID_FILE_PRINT stands both for the entry that opens the sub-menu and
// for the first item inside it.
constexpr AppMenuEntry kAppMenu[] = {
    {ID_FILE_OPEN, "&Open...", A::Open, false, {}},
    {ID_BUTTON_SAVE_AS, "Save As", A::SaveAs, false, kSaveAsItems},
    {ID_FILE_PRINT, "&Print", A::None, false, kPrintItems},
    {0, nullptr, A::None, false, {}},
    {ID_BUTTON_HELP, "Help", A::Help, false, kHelpItems},
    {ID_BUTTON_USER_MANUAL, "Open User Manual", A::Manual, false, {}},
    {ID_APP_ABOUT, "About Reelwright", A::Info, false, {}},
    {ID_FILE_CLOSE, "&Close", A::Close, false, {}},
    {ID_BUTTON_OPTION, "Reelwright Option", A::Options, true, {}},
    {ID_APP_EXIT, "E&xit", A::Quit, true, {}},
};

// ID_EDIT_PLACE_HOLDER1 is used again in kExportPath; a lookup by that id returns the element
// here, because Home comes first in the category table. Elements with a null caption carry no text
// of their own.
constexpr RibbonElement kQuickOpen[] = {
    {K::Picture, IDC_PICTURE_OPEN, nullptr, A::Open, true, 0, {}},
    {K::Label, 0, "Quick Open:", A::None, false, 0, {}},
    {K::Combo, ID_COMBO_FILE, nullptr, A::None, false, 300, {}},
    {K::Placeholder, ID_EDIT_PLACE_HOLDER1, "Place Holder 1", A::None, false, 0, {}},
    {K::Placeholder, ID_EDIT_PLACE_HOLDER2, nullptr, A::None, false, 0, {}},
    {K::Button, ID_FILE_OPEN, nullptr, A::Open, false, 0, {}},
};
constexpr RibbonElement kHomeSaveAs[] = {
    {K::MenuButton, ID_BUTTON_SAVE_AS, "Save As", A::SaveAs, true, 0, kSaveAsItems},
};
constexpr RibbonElement kQuickAction[] = {
    {K::Button, ID_BUTTON_PARSE_MOVIE, "Parse Movie", A::Parse, true, 0, {}},
    {K::Button, ID_BUTTON_EXTRACT_ALL, "Extract All Resource", A::Extract, true, 0, {}},
};
constexpr RibbonPanel kHomePanels[] = {
    {"Quick Open", kQuickOpen},
    {"Save As", kHomeSaveAs},
    {"Quick Action", kQuickAction},
};

// Labels and separators have id 0 because they stand for no command, so an id identifies an
// element only when it is not 0.
constexpr RibbonElement kScriptSearch[] = {
    {K::Picture, IDC_ICON_SEARCH_SCRIPTS, nullptr, A::Search, true, 0, {}},
    {K::Label, 0, "Find What:", A::None, false, 0, {}},
    {K::Combo, ID_COMBO_SCRIPTS_SEARCH, nullptr, A::None, false, 300, {}},
    {K::Check, ID_CHECK_SCRIPTS_SEARCH_REG_EXPR, "Use Regular Expression", A::None, false, 0, {}},
    {K::Separator, 0, nullptr, A::None, false, 0, {}},
    {K::Check, ID_CHECK_SCRIPTS_SEARCH_UP, "To Up", A::None, false, 0, {}},
    {K::Check, ID_CHECK_SCRIPTS_SEARCH_IGNORE_CASE, "Ignore Case", A::None, false, 0, {}},
    {K::Check, ID_CHECK_SCRIPTS_SEARCH_WHOLE_WORD, "Whole Word Only", A::None, false, 0, {}},
    {K::Separator, 0, nullptr, A::None, false, 0, {}},
    {K::Button, ID_BUTTON_SCRIPTS_SEARCH, "Search Now", A::Find, true, 0, {}},
};
constexpr RibbonPanel kScriptPanels[] = {
    {"ActionScript Search", kScriptSearch},
};

// The row with id 0 separates the application looks from the layout direction, which is a setting
// of its own and not one more look.
constexpr RibbonItem kStyleItems[] = {
    {ID_VIEW_APPLOOK_OFF_2007_BLUE, "Office 2007 (&Blue Style)", A::None},
    {ID_VIEW_APPLOOK_OFF_2007_BLACK, "Office 2007 (B&lack Style)", A::None},
    {ID_VIEW_APPLOOK_OFF_2007_SILVER, "Office 2007 (&Silver Style)", A::None},
    {ID_VIEW_APPLOOK_OFF_2007_AQUA, "Office 2007 (&Aqua Style)", A::None},
    {ID_VIEW_APPLOOK_WINDOWS_7, "Win&dows 7", A::None},
    {0, nullptr, A::None},
    {ID_VIEW_RTL, "&Right to Left Layout", A::None},
};
constexpr RibbonElement kViewPanes[] = {
    {K::Button, ID_VIEW_EXPLORER, "Explorer", A::Explorer, true, 0, {}},
    {K::Button, ID_VIEW_TAG_INF, "TagInf", A::TagInfo, true, 0, {}},
    {K::Button, ID_VIEW_RESOURCE, "Resource", A::Resource, true, 0, {}},
    {K::Button, ID_VIEW_MOVIE_INF, "MovieInf", A::MovieInfo, true, 0, {}},
};
constexpr RibbonElement kViewLayout[] = {
    {K::Button, ID_BUTTON_SHOW_ALL_PANES, "Show All", A::ShowAll, true, 0, {}},
    {K::Button, ID_BUTTON_HIDE_ALL_PANES, "Hide All", A::HideAll, true, 0, {}},
    {K::Button, ID_BUTTON_AUTOHIDE_ALL_PANES, "Auto Hide All", A::AutoHide, true, 0, {}},
    {K::Button, ID_BUTTON_RESET_WINDOW_LAYOUT, "Reset Window Layout", A::ResetLayout, true, 0, {}},
};
constexpr RibbonElement kViewBars[] = {
    {K::Check, ID_VIEW_CAPTION_BAR, "Caption Bar", A::None, false, 0, {}},
    {K::Check, ID_VIEW_STATUS_BAR, "Status Bar", A::None, false, 0, {}},
};
constexpr RibbonElement kViewStyle[] = {
    {K::MenuButton, ID_VIEW_APPLOOK, "Style", A::Style, true, 0, kStyleItems},
};
constexpr RibbonPanel kViewPanels[] = {
    {"Panels", kViewPanes},
    {"Layout", kViewLayout},
    {"Bar", kViewBars},
    {"Style", kViewStyle},
};

constexpr RibbonElement kExportPath[] = {
    {K::Picture, IDC_ICON_EXTRACT, nullptr, A::Extract, true, 0, {}},
    {K::Label, 0, "Export Path:", A::None, false, 0, {}},
    {K::Combo, ID_COMBO_EXPORT_PATH, nullptr, A::None, false, 300, {}},
    {K::Check, ID_CHECK_OPEN_EXPORT_FOLDER, "Open destination folder after extraction", A::None, false, 0, {}},
    {K::Placeholder, ID_EDIT_PLACE_HOLDER1, nullptr, A::None, false, 0, {}},
    {K::Button, ID_BUTTON_EXPORT_PATH, nullptr, A::Folder, false, 0, {}},
};
// Used by both the Extract and the Formats category. Both panels point at this one array, so a
// lookup gives the same element whichever category is reached first.
constexpr RibbonElement kExtractButtons[] = {
    {K::Button, ID_BUTTON_EXTRACT_SWF, "Extract SWF Objects", A::Extract, true, 0, {}},
};
constexpr RibbonPanel kExtractPanels[] = {
    {"Export Path", kExportPath},
    {"Extract", kExtractButtons},
};

// In this and the next four arrays the items stand in the same order as the names in the matching
// format string: here bitmap then SWF, as in IDS_IMAGE_FORMATS, "Bitmap;SWF". Keep the two in step
// when reordering.
constexpr RibbonItem kImageItems[] = {
    {ID_BUTTON_IMAGE_FORMAT_BMP, "Image(*.bmp;*.jpg;*.png)", A::None},
    {ID_BUTTON_IMAGE_FORMAT_SWF, "Flash(*.swf)", A::None},
};
constexpr RibbonItem kTextItems[] = {
    {ID_BUTTON_TEXT_FORMAT_TEXT, "Text(*.txt)", A::None},
    {ID_BUTTON_TEXT_FORMAT_SWF, "Flash Movie(*.swf)", A::None},
};
constexpr RibbonItem kSoundItems[] = {
    {ID_BUTTON_SOUND_FORMAT_SOUND, "Sound(*.wav;*.mp3)", A::None},
    {ID_BUTTON_SOUND_FORMAT_SWF, "Flash Movie(*.swf)", A::None},
};
constexpr RibbonItem kVideoItems[] = {
    {ID_BUTTON_VIDEO_FORMAT_VIDEO, "Video(*.flv)", A::None},
    {ID_BUTTON_VIDEO_FORMAT_SWF, "Flash Movie(*.swf)", A::None},
};
constexpr RibbonItem kActionItems[] = {
    {ID_BUTTON_ACTION_SCRIPT_FORMAT_AS, "Action Script(*.as)", A::None},
    {ID_BUTTON_ACTION_SCRIPT_FORMAT_BIN, "Binary(*.bin)", A::None},
};
// Each caption has the form "kind:format", the form FormatButtonCaption expects: it keeps the text
// through the colon and replaces the rest. "Video:SWF" with IDS_VIDEO_FORMATS and value 0 becomes
// "Video:FLV".
constexpr RibbonElement kFormatButtons[] = {
    {K::MenuButton, ID_BUTTON_IMAGE_FORMAT, "Image:Bitmap", A::Image, true, 0, kImageItems},
    {K::MenuButton, ID_BUTTON_TEXT_FORMAT, "Text:TXT", A::Text, true, 0, kTextItems},
    {K::MenuButton, ID_BUTTON_SOUND_FORMAT, "Sound:MP3", A::Sound, true, 0, kSoundItems},
    {K::MenuButton, ID_BUTTON_VIDEO_FORMAT, "Video:SWF", A::Video, true, 0, kVideoItems},
    {K::MenuButton, ID_BUTTON_ACTION_SCRIPT_FORMAT, "ActionScript:AS", A::Script, true, 0, kActionItems},
};
constexpr RibbonPanel kFormatPanels[] = {
    {"Export format", kFormatButtons},
    {"Extract", kExtractButtons},
};

// The order must match RibbonCategoryIndex in the header, since nothing here checks it:
// kExtractCategory is 3, so Extract has to stay fourth. Only Formats has a context id; it also has
// no key tip.
constexpr RibbonCategory kCategories[] = {
    {"Home", "H", kHomePanels, 0},
    {"ActionScript", "S", kScriptPanels, 0},
    {"View", "V", kViewPanels, 0},
    {"Extract", "E", kExtractPanels, 0},
    {"Formats", nullptr, kFormatPanels, ID_CONTEXT_EXTRACT_RESOURCE},
};

}  // namespace

std::span<const RibbonCategory> RibbonCategories()
{
    return kCategories;
}

// Searches depth first in table order, so an id used twice gives its earlier element. Items inside
// menu buttons are not compared, and an id that occurs only there gives null. Passing 0 does not
// give null but a label, because labels carry id 0.
const RibbonElement* FindRibbonElement(int id)
{
    for (const RibbonCategory& category : kCategories)
        for (const RibbonPanel& panel : category.panels)
            for (const RibbonElement& element : panel.elements)
                if (element.id == id)
                    return &element;
    return nullptr;
}

std::span<const AppMenuEntry> ApplicationMenu()
{
    return kAppMenu;
}

}  // namespace rwshell
