/*
 * Keeps the program's texts in one constant table sorted by id and builds finished strings from
 * them. Lookups go through FindEntry, a binary search that depends on the sort order, which is
 * checked at compile time. LoadResString returns a view of the stored text, and the formatting
 * functions below take that view, cut or fill it and return a new string. FormatDecimal stands
 * apart and uses no table text. An unknown id is not an error: it reads as empty text all the way
 * through.
 */
#include "StringTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace rwshell {

namespace {

// The text is a view of a string literal, so an entry owns nothing and views handed out from it
// stay valid for the whole run.
struct StringEntry {
    unsigned id;
    std::string_view text;
};

// Sorted by id.
constexpr StringEntry kStrings[] = {
    {IDS_OLE_INIT_FAILED, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {IDS_RESOURCE_PANE, "Resource"},
    {IDS_FILE_PROPERTY, "File Property"},
    {IDS_PROP_NAME, "Name"},
    {IDS_PROP_NAME_DESC, "Specifies the name of the swf file"},
    {IDS_PROP_PATH, "Path"},
    {IDS_PROP_PATH_DESC, "Specifies the full path of the SWF file"},
    {IDS_PROP_VERSION, "Version"},
    {IDS_PROP_VERSION_DESC, "Specifies the flash player version"},
    {IDS_PROP_COMPRESSED, "Compressed"},
    {IDS_PROP_COMPRESSED_DESC, "Specifies whether the SWF file is compressed or not"},
    {IDS_PROP_MOVIE_SIZE, "Movie Size"},
    {IDS_PROP_MOVIE_SIZE_DESC, "Specifies the movie file's size"},
    {IDS_MOVIE_PROPERTY, "Movie Property"},
    {IDS_PROP_SCENE_SIZE, "Scene Size"},
    {IDS_PROP_SCENE_SIZE_DESC, "Specifies the size of the movie scene"},
    {IDS_PROP_FRAME_RATE, "Frame Rate"},
    {IDS_PROP_FRAME_RATE_DESC, "Specifies the frame rate of the movie"},
    {IDS_INFO_FRAME_COUNT, "Frame Count"},
    {IDS_PROP_FRAME_COUNT_DESC, "Specifies the frame number in the movie"},
    {IDS_PROP_BACKGROUND_DESC, "Specifies the scene background color"},
    {IDS_YES_NO, "Yes\nNo"},
    {IDS_INFO_CHARACTER, "Character"},
    {IDS_INFO_USE_CHARACTERS, "Use Characters"},
    {IDS_EXPLORER_BACK, "\nBack"},
    {IDS_EXPLORER_OPEN, "&Open"},
    {IDS_EXPLORER_EXPLORE, "&Explore"},
    {IDS_EXPLORER_REFRESH, "&Refresh"},
    {IDS_INFO_SHAPE, "Shape"},
    {IDS_INFO_USE_IMAGES, "Use Images"},
    {IDS_INFO_MORPH_SHAPE, "Morph Shape"},
    {IDS_VIEW_ICONS, "Ico&ns"},
    {IDS_VIEW_TILES, "Tile&s"},
    {IDS_VIEW_LIST, "&List"},
    {IDS_VIEW_DETAILS, "&Details"},
    {IDS_INFO_HIDE, "&Hide"},
    {IDS_INFO_IMAGE, "Image"},
    {IDS_EXPLORER_PANE, "Explorer"},
    {IDS_TAG_INFO_PANE, "Tag Information"},
    {IDS_MOVIE_INFO_PANE, "Movie Information"},
    {IDS_INFO_FONT, "Font"},
    {IDS_INFO_USE_FONTS, "Use Fonts"},
    {IDS_INFO_TEXT, "Text"},
    {IDS_INFO_SOUND, "Sound"},
    {IDS_INFO_VIDEO, "Video"},
    {IDS_INFO_SPRITE, "Sprite"},
    {IDS_INFO_BUTTON, "Button"},
    {IDS_INFO_NAME, "Name"},
    {IDS_INFO_LOCATION, "Location"},
    {IDS_INFO_FRAME_LAYER_LOCATION, "Frame %d, Layer %d"},
    {IDS_INFO_INSTANCE_NAME, "Instance Name"},
    {IDS_INFO_PARENT_CHARACTER, "Parent Character"},
    {IDS_INFO_FRAME_LABEL, "Frame Label"},
    {IDS_INFO_DO_ACTION, "Do Action"},
    {IDS_INFO_INIT_ACTION, "Init Action"},
    {IDS_INFO_CLIP_ACTION, "Clip Action"},
    {IDS_INFO_BUTTON_ACTION, "Button Action"},
    {IDS_INIT_ACTION, "init action %d"},
    {IDS_CLIP_ACTION, "clip action %d"},
    {IDS_FRAME_ACTION, "frame action %d"},
    {IDS_INFO_PROPERTY, "Property"},
    {IDS_INFO_VALUE, "Value"},
    {IDS_INFO_OFFSET, "Offset"},
    {IDS_INFO_TAG_TYPE, "Tag Type"},
    {IDS_INFO_SIZE_IN_BYTES, "Size in bytes"},
    {IDS_INFO_BOUNDS, "Bounds"},
    {IDS_INFO_EDGE_BOUNDS, "Edge Bounds"},
    {IDS_INFO_START_BOUNDS, "Start Bounds"},
    {IDS_INFO_END_BOUNDS, "End Bounds"},
    {IDS_INFO_START_EDGE_BOUNDS, "Start Edge Bounds"},
    {IDS_INFO_END_EDGE_BOUNDS, "End Edge Bounds"},
    {IDS_INFO_GLYPH_BITS, "Glyph Bits"},
    {IDS_INFO_ADVANCE_BITS, "Advance Bits"},
    {IDS_INFO_WORD_WRAP, "Word Wrap"},
    {IDS_INFO_MULTI_LINE, "Multi Line"},
    {IDS_INFO_PASSWORD, "Password"},
    {IDS_INFO_READ_ONLY, "Read Only"},
    {IDS_INFO_TEXT_COLOR, "Text Color"},
    {IDS_INFO_MAX_LENGTH, "Max Length"},
    {IDS_INFO_USING_FONT, "Using Font"},
    {IDS_INFO_FONT_HEIGHT, "Font Height"},
    {IDS_INFO_ALIGN, "Align"},
    {IDS_INFO_LEFT_MARGIN, "Left Margin"},
    {IDS_INFO_RIGHT_MARGIN, "Right Margin"},
    {IDS_INFO_INDENT, "Indent"},
    {IDS_INFO_LEADING, "Leading"},
    {IDS_INFO_VARIABLE_NAME, "Variable Name"},
    {IDS_INFO_USE_OUTLINES, "Use Outlines"},
    {IDS_INFO_INITIAL_TEXT, "Initial Text"},
    {IDS_INFO_LANGUAGE_CODE, "Language Code"},
    {IDS_INFO_IS_ITALIC, "Is Italic"},
    {IDS_INFO_IS_BOLD, "Is Bold"},
    {IDS_INFO_IS_SMALL_TEXT, "Is Small Text"},
    {IDS_INFO_FONT_ASCENT, "Font Ascent"},
    {IDS_INFO_FONT_DESCENT, "Font Descent"},
    {IDS_INFO_FONT_LEADING, "Font Leading"},
    {IDS_INFO_CODE_TABLE, "Code Table"},
    {IDS_INFO_CODEC, "Codec"},
    {IDS_INFO_SAMPLE_RATE, "Sample Rate"},
    {IDS_INFO_SAMPLE_SIZE, "Sample Size"},
    {IDS_INFO_STEREO_MONO, "Stereo/Mono"},
    {IDS_INFO_SAMPLE_COUNT, "Sample Count"},
    {IDS_INFO_DEBLOCKING_MODE, "Deblocking Mode"},
    {IDS_INFO_SMOOTHING_MODE, "Smoothing Mode"},
    {IDS_INFO_LAYER, "Layer"},
    {IDS_INFO_POSITION, "Position"},
    {IDS_INFO_SCALE, "Scale"},
    {IDS_INFO_ROTATE_SKEW, "Rotate Skew"},
    {IDS_MISSING_TAG_ITEM, "Missing Tag %d"},
    {IDS_NO_MOVIE, "No movie"},
    {IDS_CAPTION, "Caption"},
    {IDS_IMAGE_FORMATS, "Bitmap;SWF"},
    {IDS_TEXT_FORMATS, "TXT;SWF"},
    {IDS_SOUND_FORMATS, "MP3;SWF"},
    {IDS_VIDEO_FORMATS, "FLV;SWF"},
    {IDS_ACTION_FORMATS, "AS;Bin"},
    {IDS_SELECT_EXPORT_FOLDER, "Please select the target folder where the extracted objects should be saved."},
    {IDS_INVALID_MOVIE, "Failed to load \"%s\"; it is an invalid SWF movie."},
    {IDS_OPEN_FILTER, "SWF Files(*.swf)|*.swf|Flash Projector(*.exe)|*.exe||"},
    {IDS_SAVE_SWF_FILTER, "SWF Files(*.swf)|*.swf||"},
    {IDS_SAVE_EXE_FILTER, "Flash Projector(*.exe)|*.exe||"},
    {IDS_NOTHING_CHECKED, "You haven't selected any resources to export. Please check the items that you want to export in the resources panel."},
    {IDS_NO_MOVIE_SELECTED, "You haven't selected any movie yet. Please select the movie that you want to view."},
    {IDS_LINK_SELECT_MOVIE_TO_VIEW, "Click here to select a movie to view"},
    {IDS_MOVIE_NOT_PARSED, "The movie has not been parsed yet. Please parse the movie first by clicking the \"Parse Movie\" button."},
    {IDS_LINK_PARSE_MOVIE, "Click here to parse movie"},
    {IDS_SAVE_WITHOUT_MOVIE, "You haven't selected any movie. Please select a movie first."},
    {IDS_INFO_GENERAL, "General"},
    {IDS_INFO_INSTANCE, "Instance"},
    {IDS_INFO_LABLE, "Label"},
    {IDS_INFO_HEX, "Hex"},
    {IDS_EXPLORER_MENU, "Explorer"},
    {IDS_EDIT_MENU, "Edit"},
    {IDS_LINK_SELECT_MOVIE, "Click here to select a movie"},
    {IDS_LINK_SELECT_ALL, "Click here to select all SWF resource"},
    {IDS_MODULE_MISSING, "The moudle \"%s\" was not found, Please reinstall Orvane Reelwright."},
    {IDS_INFO_TRACK_MODE, "Track Mode"},
    {IDS_INFO_NORMAL_BUTTON, "Normal Button"},
    {IDS_INFO_MENU_BUTTON, "Menu Button"},
    {IDS_INFO_FONT_NAME, "Font Name"},
    {IDS_INFO_GLYPH_COUNT, "Glyph Count"},
    {IDS_BG_COLOR_AUTOMATIC, "&Automatic"},
    {IDS_BG_COLOR_MORE, "&More Colors..."},
    {IDS_BG_COLOR_MORE_TITLE, "More Colors"},
    {IDS_FIT_TIP, "Fit to player area"},
    {IDS_BG_COLOR_TIP, "Choose background color for current movie"},
    {IDS_ZOOM_LABEL_TIP, "Switch to orignal size"},
    {IDS_ZOOM_SLIDER, "Zoom Slider"},
    {IDS_ZOOM_SLIDER_TIP, "Drag to zoom in and out"},
    {IDS_POPULAR_COMMANDS, "Popular Commands"},
    {IDS_APPEARANCE_PAGE_DESCR, "Change the appearance options"},
    {IDS_CUSTOMIZE_PAGE_DESCR, "Customize the Quick Access Toolbar and keyboard shortcuts"},
    {IDS_RESOURCES_PAGE_DESCR, "Contact Orvane Inc, find online resources and obtain additional information regarding our products and services"},
    {IDS_OPTION_TITLE, "Option"},
    {IDS_STARTUP_PAGE_DESCR, "Change the options when starting up"},
    {IDS_PLAYER_MISSING, "Reelwright can not run properly without the appropriate Flash Player ActiveX control. Would you like to download and install it now?"},
    {IDS_PROP_BACKGROUND, "Background Color"},
    {IDS_INFO_HAS_LAYOUT, "Has Layout"},
    {IDS_INFO_HAS_FONT_CLASS, "Has Font Class"},
    {IDS_INFO_FONT_CLASS_NAME, "Font Class Name"},
    {IDS_INFO_AUTO_SIZE, "Auto Size"},
    {IDS_INFO_SELECTABLE, "Selectable"},
    {IDS_INFO_HAS_BORDER, "Has Border"},
    {IDS_INFO_WAS_STATIC, "Was Static"},
    {IDS_INFO_IS_HTML, "Is HTML"},
    {IDS_SEARCH_NOT_FOUND, "Can not find the string \"%s\"."},
    {IDS_CREATE_FOLDER_QUESTION, "Directory %s does not exist. Would you like to create it now?"},
    {IDS_CREATE_FOLDER_FAILED, "Failed to create Directory %s. Please select a valid export directory."},
    {IDS_LAST_FOLDER_FAILED, "Failed to open the last browsing folder \"%s\". Maybe the folder have been renamed or deleted."},
    {IDS_INFO_CHARACTER_ID, "Character ID"},
    {IDS_MOVIE_SIZE_BYTES, "%ubytes"},
    {IDS_SCENE_SIZE_PIXELS, "%d*%dpixels"},
    {IDS_FRAME_RATE_FPS, "%.2ffps"},
    {IDS_INFO_KHZ_FORMAT, "%skHz"},
    {IDS_INFO_BITS_FORMAT, "%sbits"},
    {IDS_PARSING_MOVIE, "Parsing movie..."},
    {IDS_EXTRACTING, "Extracting SWF resources..."},
    {IDS_BUSY_REFUSAL, "Can't open a new movie while the movie is being parsed or its resources extracted."},
    {IDS_TAGS_PAST_END, "The movie is cut short: its tags run past the end of the file. It was read up to there."},
    {IDS_EXTRACT_FAILED, "%s of %s items could not be written into %s:\n%s"},
    {IDS_EXPLORER_FORWARD, "\nForward"},
    {IDS_EXPLORER_UP, "\nUp"},
    {IDS_EXPLORER_TOGGLE_TREE, "\nShow or hide the shell tree."},
    {IDS_EXPLORER_VIEW_STYLE, "\nSpecify the shell list view style."},
    {IDS_EXPLORER_LIST_OPEN, "&Open"},
    {IDS_EXPLORER_LIST_EXPLORE, "&Explore"},
    {IDS_EXPLORER_FULL_ROW_SELECT, "&Full Row Select"},
    {IDS_EXPLORER_GRID_LINES, "&Show Grid Line"},
    {IDS_EXPLORER_LIST_REFRESH, "&Refresh"},
    {IDS_APP_TITLE, "Orvane Reelwright"},
    {IDS_READY, "Ready"},
    {IDS_OPEN_TITLE, "Open"},
    {IDS_SAVE_AS_TITLE, "Save As"},
    {IDS_ALL_FILES_FILTER, "All Files (*.*)"},
    {IDS_OPEN_DOCUMENT_FAILED, "Failed to open document."},
    {IDS_HELP_BOOK_MISSING, "Failed to launch help."},
    {IDS_SAVE_DOCUMENT_FAILED, "Failed to save document."},
    {IDS_NO_MAIL_SYSTEM, "Unable to load mail system support."},
    {IDS_MAIL_SYSTEM_INVALID, "Mail system DLL is invalid."},
    {IDS_MAIL_FAILED, "Send Mail failed to send message."},
};

// An entry added in the wrong place stops the build here, where it would otherwise make the binary
// search miss entries that are present. Position follows the numeric value of the id, not its
// name. Ids should also be unique: equal neighbours still count as sorted, and only the first of
// them would be found.
static_assert(std::is_sorted(std::begin(kStrings), std::end(kStrings),
                             [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; }),
              "the string table must stay sorted by id");

// Returns null for an id that is not in the table; LoadResString and HasResString both rest on
// this.
const StringEntry* FindEntry(unsigned id)
{
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const StringEntry& e, unsigned key) { return e.id < key; });
    // The search stops at the first entry whose id is not smaller, which for an absent id is its
    // next larger neighbour or the end. Hence both tests, with the end test first because the end
    // must not be dereferenced.
    return it != std::end(kStrings) && it->id == id ? it : nullptr;
}

}  // namespace

// An unknown id gives an empty view, which looks the same as an entry with empty text;
// HasResString tells the two apart.
std::string_view LoadResString(unsigned id)
{
    const StringEntry* entry = FindEntry(id);
    return entry != nullptr ? entry->text : std::string_view();
}

bool HasResString(unsigned id)
{
    return FindEntry(id) != nullptr;
}

// Replaces each "%s" with the next argument and "%%" with a single percent sign.
// IDS_EXTRACT_FAILED with "3", "10", "/tmp/out" and "a.png" gives "3 of 10 items could not be
// written into /tmp/out:", a line break and "a.png". Other specifiers are copied as they stand, so
// the "%d" in "Frame %d, Layer %d" is not filled in here. Argument text is not scanned again, so a
// percent sign in a file name comes through unchanged.
std::string FormatResString(unsigned id, std::initializer_list<std::string_view> args)
{
    std::string_view format = LoadResString(id);
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        // The length test keeps the look-ahead inside the text; a percent sign at the very end is
        // copied as an ordinary character.
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 's') {
                // When the arguments have run out, the placeholder is still skipped and leaves
                // nothing behind. Arguments left over at the end are ignored.
                if (next != args.end())
                    out += *next++;
                ++i;
                continue;
            }
        }
        // Also reached for the percent sign of an unhandled specifier; its letter is then copied
        // on the next round.
        out += format[i];
    }
    return out;
}

// Turns a stored filter of "description|pattern" pairs into one without the closing bars. "SWF
// Files(*.swf)|*.swf||" becomes "SWF Files(*.swf)|*.swf", and with addAllFiles set "|All Files
// (*.*)|*" follows.
std::string FileDialogFilter(unsigned filterId, bool addAllFiles)
{
    std::string filter(LoadResString(filterId));
    // The closing bars must go before anything is appended, or they would leave empty fields in
    // the middle of the list.
    while (!filter.empty() && filter.back() == '|')
        filter.pop_back();
    if (addAllFiles) {
        // The joining bar is added only after existing text, so an unknown filterId still gives a
        // well-formed list with just the all-files pair.
        if (!filter.empty())
            filter += '|';
        filter += std::string(LoadResString(IDS_ALL_FILES_FILTER)) + "|*";
    }
    return filter;
}

// Keeps the caption through its colon and puts the chosen format name after it. "Image:Bitmap"
// with IDS_IMAGE_FORMATS, "Bitmap;SWF", and value 1 gives "Image:SWF". Value 0 picks the name
// before the semicolon and any other value the text after it. The result can be passed in again as
// the next caption, since its prefix is unchanged.
std::string FormatButtonCaption(std::string_view caption, unsigned namesId, int value)
{
    constexpr size_t kMaxNameLength = 19;
    size_t colon = caption.find(':');
    // A caption without a colon contributes nothing, and the result is the format name alone.
    std::string out = colon == std::string_view::npos ? std::string() : std::string(caption.substr(0, colon + 1));
    std::string_view names = LoadResString(namesId);
    size_t split = names.find(';');
    // Without a semicolon the whole text serves as the first name and the second is empty. The
    // explicit npos test is needed because npos + 1 wraps to 0 and would return the first name for
    // the second choice.
    std::string_view name = value == 0 ? names.substr(0, split)
                                       : (split == std::string_view::npos ? std::string_view() : names.substr(split + 1));
    // The limit counts only the name, not the prefix; substr accepts names shorter than the limit.
    out += name.substr(0, kMaxNameLength);
    return out;
}

// Both words share one table entry, "Yes" and "No" split by a line break: true takes the part
// before the break, false the part after it. A translation has to keep that order and the break.
std::string YesNoText(bool value)
{
    std::string_view both = LoadResString(IDS_YES_NO);
    size_t newline = both.find('\n');
    return std::string(value ? both.substr(0, newline) : both.substr(newline + 1));
}

// Writes a number with all its whole digits and up to six significant digits of fraction, without
// trailing zeros: 12.5 gives "12.5" and 7.0 gives "7". Formatting the two parts separately is what
// keeps large values readable: 1234567.125 stays "1234567.125", where "%g" on the full number
// would give "1.23457e+06".
std::string FormatDecimal(double value)
{
    // The sign is set aside first so that the fraction is not negative and its text starts with a
    // digit, as the test on raw expects.
    bool negative = value < 0;
    double magnitude = std::fabs(value);
    double whole = std::trunc(magnitude);
    double fraction = magnitude - whole;
    char fractionText[32] = "";
    // "%g" of a fraction reads "0.5"; the leading zero is dropped. A fraction that rounds
    // up to a whole number at six digits, or is too small for "%g" without an exponent,
    // is written as no fraction.
    char raw[32];
    std::snprintf(raw, sizeof raw, "%g", fraction);
    // Only text starting with "0." is taken over, from the point onwards: 0.25 reads "0.25" and
    // leaves ".25". For 2.9999999 the fraction reads "1", so the result is "2", not "3". For
    // 0.00005 it reads "5e-05" and the result is "0".
    if (raw[0] == '0' && raw[1] == '.')
        std::snprintf(fractionText, sizeof fractionText, "%s", raw + 1);
    char text[64];
    // "%.0f" has nothing to round here because whole is already truncated. snprintf cuts the text
    // at 63 characters, which only extremely large values reach.
    std::snprintf(text, sizeof text, "%s%.0f%s", negative ? "-" : "", whole, fractionText);
    return text;
}

}  // namespace rwshell
