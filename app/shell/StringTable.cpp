#include "StringTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace rwshell {

namespace {

struct StringEntry {
    unsigned id;
    std::string_view text;
};

// Sorted by id. Rows with plain numbers are the resource browser's texts (their names are in
// the browser's BrowserTexts.h).
constexpr StringEntry kStrings[] = {
    {IDS_OLE_INIT_FAILED, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {IDS_RESOURCE_PANE, "Resource"},
    {102, "File Property"},
    {103, "Name"},
    {104, "Specifies the name of the swf file"},
    {105, "Path"},
    {106, "Specifies the full path of the SWF file"},
    {107, "Version"},
    {108, "Specifies the flash player version"},
    {109, "Compressed"},
    {110, "Specifies whether the SWF file is compressed or not"},
    {111, "Movie Size"},
    {112, "Specifies the movie file's size"},
    {113, "Movie Property"},
    {114, "Scene Size"},
    {115, "Specifies the size of the movie scene"},
    {116, "Frame Rate"},
    {117, "Specifies the frame rate of the movie"},
    {118, "Frame Count"},
    {119, "Specifies the frame number in the movie"},
    {121, "Specifies the scene background color"},
    {IDS_YES_NO, "Yes\nNo"},
    {135, "\nBack"},
    {136, "&Open"},
    {137, "&Explore"},
    {138, "&Refresh"},
    {145, "Ico&ns"},
    {146, "Tile&s"},
    {147, "&List"},
    {148, "&Details"},
    {IDS_EXPLORER_PANE, "Explorer"},
    {IDS_TAG_INFO_PANE, "Tag Information"},
    {IDS_MOVIE_INFO_PANE, "Movie Information"},
    {178, "init action %d"},
    {179, "clip action %d"},
    {180, "frame action %d"},
    {254, "Missing Tag %d"},
    {IDS_NO_MOVIE, "No movie"},
    {IDS_CAPTION, "Caption"},
    {IDS_IMAGE_FORMATS, "Bitmap;SWF"},
    {IDS_TEXT_FORMATS, "TXT;SWF"},
    {IDS_SOUND_FORMATS, "MP3;SWF"},
    {IDS_VIDEO_FORMATS, "FLV;SWF"},
    {IDS_ACTION_FORMATS, "AS;Bin"},
    {IDS_SELECT_EXPORT_FOLDER, "Please select targed folder where resulting extracted objects should be saved to."},
    {IDS_INVALID_MOVIE, "Failed to load \"%s\"; it is an invalid SWF movie."},
    {IDS_OPEN_FILTER, "SWF Files(*.swf)|*.swf|Flash Projector(*.exe)|*.exe||"},
    {IDS_SAVE_SWF_FILTER, "SWF Files(*.swf)|*.swf||"},
    {IDS_SAVE_EXE_FILTER, "Flash Projector(*.exe)|*.exe||"},
    {IDS_NOTHING_CHECKED, "You haven't selected any resources to export.Please check the items that you want to export in resouces panel."},
    {IDS_NO_MOVIE_SELECTED, "You haven't selected any movie yet.Please select the movie that you want to view."},
    {IDS_LINK_SELECT_MOVIE_TO_VIEW, "Click here to select a movie to view"},
    {IDS_MOVIE_NOT_PARSED, "The movie haven't parsed yet.Please parse the movie by click \"Parse Movie\" button at first."},
    {IDS_LINK_PARSE_MOVIE, "Click here to parse movie"},
    {IDS_SAVE_WITHOUT_MOVIE, "You haven't select any movie. Please select a movie at first."},
    {IDS_EXPLORER_MENU, "Explorer"},
    {IDS_EDIT_MENU, "Edit"},
    {IDS_LINK_SELECT_MOVIE, "Click here to select a movie"},
    {IDS_LINK_SELECT_ALL, "Click here to select all SWF resource"},
    {IDS_MODULE_MISSING, "The moudle \"%s\" was not found, Please reinstall Orvane Reelwright."},
    {IDS_BG_COLOR_AUTOMATIC, "&Automatic"},
    {IDS_BG_COLOR_MORE, "&More Colors..."},
    {IDS_BG_COLOR_MORE_TITLE, "More Colors"},
    {IDS_FIT_TIP, "Fit to player area"},
    {IDS_BG_COLOR_TIP, "Choose background color for current movie"},
    {IDS_ZOOM_LABEL_TIP, "Switch to orignal size"},
    {IDS_ZOOM_SLIDER, "Zoom Slider"},
    {IDS_ZOOM_SLIDER_TIP, "Drag to zoom in and out"},
    {IDS_POPULAR_COMMANDS, "Popular Commands"},
    {IDS_OPTION_TITLE, "Option"},
    {IDS_PLAYER_MISSING, "Reelwright can not run properly without the appropriate Flash Player ActiveX control. Would you like to download and install it now?"},
    {332, "Background Color"},
    {IDS_CREATE_FOLDER_QUESTION, "Directory %s does not exist. Would you like to create it now?"},
    {IDS_CREATE_FOLDER_FAILED, "Failed to create Directory %s. Please select a valid export directory."},
    {IDS_LAST_FOLDER_FAILED, "Failed to open the last browsing folder \"%s\". Maybe the folder have been renamed or deleted."},
    {346, "%ubytes"},
    {347, "%d*%dpixels"},
    {348, "%.2ffps"},
    {IDS_PARSING_MOVIE, "Parsing movie..."},
    {IDS_EXTRACTING, "Extracting SWF resources..."},
    {IDS_BUSY_REFUSAL, "Cann't open new movie when extracting SWF resources."},
    {32771, "\nForward"},
    {32772, "\nUp"},
    {32773, "\nShow or hide the shell tree."},
    {32774, "\nSpecify the shell list view style."},
    {IDS_APP_TITLE, "Orvane Reelwright"},
    {IDS_READY, "Ready"},
    {IDS_OPEN_TITLE, "Open"},
    {IDS_SAVE_AS_TITLE, "Save As"},
    {IDS_ALL_FILES_FILTER, "All Files (*.*)"},
    {IDS_OPEN_DOCUMENT_FAILED, "Failed to open document."},
    {IDS_SAVE_DOCUMENT_FAILED, "Failed to save document."},
    {IDS_NO_MAIL_SYSTEM, "Unable to load mail system support."},
    {IDS_MAIL_SYSTEM_INVALID, "Mail system DLL is invalid."},
    {IDS_MAIL_FAILED, "Send Mail failed to send message."},
};

static_assert(std::is_sorted(std::begin(kStrings), std::end(kStrings),
                             [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; }),
              "the string table must stay sorted by id");

const StringEntry* FindEntry(unsigned id)
{
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const StringEntry& e, unsigned key) { return e.id < key; });
    return it != std::end(kStrings) && it->id == id ? it : nullptr;
}

}  // namespace

std::string_view LoadResString(unsigned id)
{
    const StringEntry* entry = FindEntry(id);
    return entry != nullptr ? entry->text : std::string_view();
}

bool HasResString(unsigned id)
{
    return FindEntry(id) != nullptr;
}

std::string FormatResString(unsigned id, std::initializer_list<std::string_view> args)
{
    std::string_view format = LoadResString(id);
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 's') {
                if (next != args.end())
                    out += *next++;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

std::string FileDialogFilter(unsigned filterId, bool addAllFiles)
{
    std::string filter(LoadResString(filterId));
    while (!filter.empty() && filter.back() == '|')
        filter.pop_back();
    if (addAllFiles) {
        if (!filter.empty())
            filter += '|';
        filter += std::string(LoadResString(IDS_ALL_FILES_FILTER)) + "|*";
    }
    return filter;
}

std::string FormatButtonCaption(std::string_view caption, unsigned namesId, int value)
{
    constexpr size_t kMaxNameLength = 19;
    size_t colon = caption.find(':');
    std::string out = colon == std::string_view::npos ? std::string() : std::string(caption.substr(0, colon + 1));
    std::string_view names = LoadResString(namesId);
    size_t split = names.find(';');
    std::string_view name = value == 0 ? names.substr(0, split)
                                       : (split == std::string_view::npos ? std::string_view() : names.substr(split + 1));
    out += name.substr(0, kMaxNameLength);
    return out;
}

std::string YesNoText(bool value)
{
    std::string_view both = LoadResString(IDS_YES_NO);
    size_t newline = both.find('\n');
    return std::string(value ? both.substr(0, newline) : both.substr(newline + 1));
}

std::string FormatDecimal(double value)
{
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
    if (raw[0] == '0' && raw[1] == '.')
        std::snprintf(fractionText, sizeof fractionText, "%s", raw + 1);
    char text[64];
    std::snprintf(text, sizeof text, "%s%.0f%s", negative ? "-" : "", whole, fractionText);
    return text;
}

}  // namespace rwshell
