// The ids of the texts the resource browser's panes show (rows of the program's string
// table) and the formatting of the texts that take numbers.
#pragma once

#include <string>

namespace rwbrowser {

enum BrowserStringId : unsigned {
    IDS_FILE_PROPERTY = 102,
    IDS_PROP_NAME = 103,
    IDS_PROP_NAME_DESC = 104,
    IDS_PROP_PATH = 105,
    IDS_PROP_PATH_DESC = 106,
    IDS_PROP_VERSION = 107,
    IDS_PROP_VERSION_DESC = 108,
    IDS_PROP_COMPRESSED = 109,
    IDS_PROP_COMPRESSED_DESC = 110,
    IDS_PROP_MOVIE_SIZE = 111,
    IDS_PROP_MOVIE_SIZE_DESC = 112,
    IDS_MOVIE_PROPERTY = 113,
    IDS_PROP_SCENE_SIZE = 114,
    IDS_PROP_SCENE_SIZE_DESC = 115,
    IDS_PROP_FRAME_RATE = 116,
    IDS_PROP_FRAME_RATE_DESC = 117,
    IDS_PROP_FRAME_COUNT = 118,
    IDS_PROP_FRAME_COUNT_DESC = 119,
    IDS_PROP_BACKGROUND_DESC = 121,
    IDS_EXPLORER_BACK = 135,
    IDS_EXPLORER_OPEN = 136,
    IDS_EXPLORER_EXPLORE = 137,
    IDS_EXPLORER_REFRESH = 138,
    IDS_VIEW_ICONS = 145,
    IDS_VIEW_TILES = 146,
    IDS_VIEW_LIST = 147,
    IDS_VIEW_DETAILS = 148,
    IDS_INIT_ACTION = 178,
    IDS_CLIP_ACTION = 179,
    IDS_FRAME_ACTION = 180,
    IDS_MISSING_TAG_ITEM = 254,
    IDS_PROP_BACKGROUND = 332,
    IDS_MOVIE_SIZE_BYTES = 346,
    IDS_SCENE_SIZE_PIXELS = 347,
    IDS_FRAME_RATE_FPS = 348,
    IDS_EXPLORER_FORWARD = 32771,
    IDS_EXPLORER_UP = 32772,
    IDS_EXPLORER_TOGGLE_TREE = 32773,
    IDS_EXPLORER_VIEW_STYLE = 32774,
};

// The text of id with its printf conversions filled from the numbers. Only texts of the
// program's own table are formats; movie and user text never is.
std::string FormatIntText(unsigned id, long long value);
std::string FormatIntPairText(unsigned id, long long first, long long second);
std::string FormatDoubleText(unsigned id, double value);
// The tooltip part of a "menu text\ntooltip" text.
std::string TooltipText(unsigned id);

}  // namespace rwbrowser
