// The program's texts, looked up by id. Movie or user text never becomes a format:
// it is only ever passed as an argument of FormatResString.
#pragma once

#include <string>
#include <string_view>

namespace rwshell {

// Ids of the texts the shell uses (the numbers are the string table's ids).
enum StringId : unsigned {
    IDS_OLE_INIT_FAILED = 100,
    IDS_RESOURCE_PANE = 101,
    IDS_YES_NO = 124,
    IDS_EXPLORER_PANE = 155,
    IDS_TAG_INFO_PANE = 157,
    IDS_MOVIE_INFO_PANE = 158,
    IDS_NO_MOVIE = 255,
    IDS_CAPTION = 256,
    IDS_IMAGE_FORMATS = 258,
    IDS_TEXT_FORMATS = 259,
    IDS_SOUND_FORMATS = 261,
    IDS_VIDEO_FORMATS = 280,
    IDS_ACTION_FORMATS = 281,
    IDS_SELECT_EXPORT_FOLDER = 282,
    IDS_INVALID_MOVIE = 283,
    IDS_OPEN_FILTER = 291,
    IDS_SAVE_SWF_FILTER = 292,
    IDS_SAVE_EXE_FILTER = 293,
    IDS_NOTHING_CHECKED = 294,
    IDS_NO_MOVIE_SELECTED = 295,
    IDS_LINK_SELECT_MOVIE_TO_VIEW = 296,
    IDS_MOVIE_NOT_PARSED = 297,
    IDS_LINK_PARSE_MOVIE = 298,
    IDS_SAVE_WITHOUT_MOVIE = 299,
    IDS_EXPLORER_MENU = 305,
    IDS_EDIT_MENU = 306,
    IDS_LINK_SELECT_MOVIE = 307,
    IDS_LINK_SELECT_ALL = 308,
    IDS_MODULE_MISSING = 309,
    IDS_BG_COLOR_AUTOMATIC = 316,
    IDS_BG_COLOR_MORE = 317,
    IDS_BG_COLOR_MORE_TITLE = 318,
    IDS_FIT_TIP = 320,
    IDS_BG_COLOR_TIP = 321,
    IDS_ZOOM_LABEL_TIP = 322,
    IDS_ZOOM_SLIDER = 323,
    IDS_ZOOM_SLIDER_TIP = 324,
    IDS_POPULAR_COMMANDS = 325,
    IDS_APPEARANCE_PAGE_DESCR = 326,
    IDS_CUSTOMIZE_PAGE_DESCR = 327,
    IDS_RESOURCES_PAGE_DESCR = 328,
    IDS_OPTION_TITLE = 329,
    IDS_STARTUP_PAGE_DESCR = 330,
    IDS_PLAYER_MISSING = 331,
    IDS_SEARCH_NOT_FOUND = 341,
    IDS_CREATE_FOLDER_QUESTION = 342,
    IDS_CREATE_FOLDER_FAILED = 343,
    IDS_LAST_FOLDER_FAILED = 344,
    IDS_PARSING_MOVIE = 351,
    IDS_EXTRACTING = 352,
    IDS_BUSY_REFUSAL = 353,
    IDS_APP_TITLE = 57344,
    IDS_READY = 57345,
    IDS_OPEN_TITLE = 61440,
    IDS_SAVE_AS_TITLE = 61441,
    IDS_ALL_FILES_FILTER = 61442,
    IDS_OPEN_DOCUMENT_FAILED = 61697,
    IDS_SAVE_DOCUMENT_FAILED = 61704,
    IDS_NO_MAIL_SYSTEM = 61840,
    IDS_MAIL_SYSTEM_INVALID = 61841,
    IDS_MAIL_FAILED = 61842,
};

// The text of id; empty for an id the table does not hold.
std::string_view LoadResString(unsigned id);
bool HasResString(unsigned id);

// The text of id with each "%s" replaced by the next argument and "%%" by "%". The
// arguments are inserted as they are: a "%" inside an argument is never read as a format.
std::string FormatResString(unsigned id, std::initializer_list<std::string_view> args);

// The file prompt's filter from a "name|pattern|...||" text: the pairs joined by "|"
// without the closing bars, and with addAllFiles the all-files pair ("*") last.
std::string FileDialogFilter(unsigned filterId, bool addAllFiles);

// A format button's caption: the caption up to and including its first ":" (nothing
// when it has none) followed by the name of value in the "native;SWF" names text
// (value 0 the part before ";", else the part after it), each name at most 19 characters.
std::string FormatButtonCaption(std::string_view caption, unsigned namesId, int value);

// "Yes" or "No": the two halves of the yes/no text.
std::string YesNoText(bool value);

// The number without trailing zeros: 12.5, -0.25, 3, 29.97.
std::string FormatDecimal(double value);

}  // namespace rwshell
