// The ribbon's description: the application menu, the categories with their panels and
// elements, and the context category. One table that the frame builds its ribbon from.
#pragma once

#include <span>

namespace rwshell {

enum class RibbonElementKind {
    Button,       // a command button, large or small image
    MenuButton,   // a button whose items follow in the item span
    Check,        // a check box
    Combo,        // an editable combo box
    Label,        // a text label
    Picture,      // an image at rest (no command behaviour)
    Placeholder,  // an edit box kept empty and zero wide
    Separator,
};

// Where the image comes from: the art provider id of the picture.
enum class RibbonArt {
    None, Open, Save, SaveAs, Parse, Extract, Folder, Find, Search, Help, Info, Options, Quit, Close,
    Explorer, TagInfo, Resource, MovieInfo, ShowAll, HideAll, AutoHide, ResetLayout, Style, Image,
    Text, Sound, Video, Script, Mail, Web, Manual,
};

struct RibbonItem {
    int id;
    const char* caption;
    RibbonArt art;
};

struct RibbonElement {
    RibbonElementKind kind;
    int id;
    const char* caption;
    RibbonArt art;
    bool large;
    int width;                         // combo boxes and placeholders
    std::span<const RibbonItem> items;  // menu buttons
};

struct RibbonPanel {
    const char* caption;
    std::span<const RibbonElement> elements;
};

struct RibbonCategory {
    const char* caption;
    const char* keyTip;
    std::span<const RibbonPanel> panels;
    int contextId;  // 0, or the context category set it belongs to
};

// The application button's menu.
struct AppMenuEntry {
    int id;  // 0 for a separator
    const char* caption;
    RibbonArt art;
    bool bottom;                        // one of the buttons at the menu's foot
    std::span<const RibbonItem> items;  // sub-menu
};

std::span<const RibbonCategory> RibbonCategories();
std::span<const AppMenuEntry> ApplicationMenu();
// The first element of the ribbon with that id, or null.
const RibbonElement* FindRibbonElement(int id);
inline constexpr const char* kRecentDocumentsCaption = "Recent Documents";

// The category index of each tab (the order of the table).
enum RibbonCategoryIndex { kHomeCategory = 0, kScriptCategory = 1, kViewCategory = 2, kExtractCategory = 3, kFormatsCategory = 4 };

}  // namespace rwshell
