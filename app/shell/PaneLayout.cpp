/*
 * Writes the main window's place and pane layout to the configuration, reads them back, and offers
 * the checks a stored layout needs before use. Two tables pair entry names with struct members, so
 * saving and loading walk the same list. Loading does not judge the rectangle or the layout text;
 * that is left to FitToWorkArea and LayoutNamesEveryPane.
 */
#include "PaneLayout.h"

#include <wx/confbase.h>

#include <algorithm>

namespace rwshell {
namespace {

struct PlacementField {
    const char* name;
    int CWindowPlacement::*field;
};
struct RectField {
    const char* name;
    int ScreenRect::*field;
};
// The names are the keys in the user's file, so renaming one makes values already stored under it
// unreadable.
constexpr RectField kRectFields[] = {
    {"Left", &ScreenRect::x},
    {"Top", &ScreenRect::y},
    {"Width", &ScreenRect::width},
    {"Height", &ScreenRect::height},
};
constexpr PlacementField kPlacementFields[] = {
    {"Maximized", &CWindowPlacement::maximized},
    {"StatusBar", &CWindowPlacement::statusBar},
};
constexpr const char* kPerspectiveValue = "Perspective";

// The layout text's parts are separated by "|", its fields by ";"; a backslash escapes
// either inside a caption.
std::vector<std::string_view> SplitUnescaped(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Steps over the escaped character, so it cannot separate. Splitting a\|b|c at "|" gives
        // a\|b and c, with the backslash kept in the part.
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == separator) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The rest is added even when empty, so the result has at least one part and callers may use
    // front() on it.
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace

void SavePaneLayout(wxConfigBase& config, const CPaneLayout& layout)
{
    for (const RectField& entry : kRectFields)
        config.Write(wxString(kWindowPlacementSection) + "/" + entry.name, layout.placement.rect.*entry.field);
    for (const PlacementField& entry : kPlacementFields)
        config.Write(wxString(kWindowPlacementSection) + "/" + entry.name, layout.placement.*entry.field);
    config.Write(wxString(kDockingSection) + "/" + kPerspectiveValue, wxString::FromUTF8(layout.perspective));
}

CPaneLayout LoadPaneLayout(wxConfigBase& config)
{
    CPaneLayout layout;
    // Holds only if all four rectangle entries can be read. One missing entry clears it, though
    // the others are still filled in.
    layout.hasPlacement = true;
    for (const RectField& entry : kRectFields) {
        long value = 0;
        if (config.Read(wxString(kWindowPlacementSection) + "/" + entry.name, &value))
            layout.placement.rect.*entry.field = static_cast<int>(value);
        else
            layout.hasPlacement = false;
    }
    for (const PlacementField& entry : kPlacementFields) {
        // The member's initial value serves as the default: an absent entry means not maximized
        // and status bar shown. A nonzero number is stored as 1.
        long value = layout.placement.*entry.field;
        config.Read(wxString(kWindowPlacementSection) + "/" + entry.name, &value, value);
        layout.placement.*entry.field = value != 0 ? 1 : 0;
    }
    wxString perspective;
    if (config.Read(wxString(kDockingSection) + "/" + kPerspectiveValue, &perspective))
        layout.perspective = perspective.utf8_string();
    return layout;
}

bool LayoutNamesEveryPane(std::string_view perspective, const std::vector<std::string>& paneNames)
{
    std::vector<std::string_view> parts = SplitUnescaped(perspective, '|');
    if (parts.front() != "layout2")
        return false;
    std::vector<std::string_view> named;
    for (std::string_view part : parts) {
        // A pane's name counts only as the first field of its part; substr(5) then drops "name=".
        std::string_view first = SplitUnescaped(part, ';').front();
        if (first.starts_with("name="))
            named.push_back(first.substr(5));
    }
    // Extra panes in the layout do no harm, since only the window's own panes are looked up.
    return std::ranges::all_of(paneNames, [&](const std::string& name) {
        return std::ranges::find(named, std::string_view(name)) != named.end();
    });
}

ScreenRect FitToWorkArea(const ScreenRect& stored, const ScreenRect& workArea)
{
    ScreenRect fitted;
    // The minimum is lowered to the area's width on a narrow screen, because clamp needs its lower
    // bound not to exceed the upper. A stored 100 becomes 400 on a 1920 area, but 320 on a 320
    // area.
    fitted.width = std::clamp(stored.width, std::min(kMinWindowWidth, workArea.width), workArea.width);
    fitted.height = std::clamp(stored.height, std::min(kMinWindowHeight, workArea.height), workArea.height);
    // 64-bit sums: a stored place may hold any integer.
    long long maxX = static_cast<long long>(workArea.x) + workArea.width - fitted.width;
    long long maxY = static_cast<long long>(workArea.y) + workArea.height - fitted.height;
    // The size was fitted first, so maxX is not below the area's left edge. With an area from 0 to
    // 1920 and a width of 400, a stored x of 3000 becomes 1520.
    fitted.x = static_cast<int>(std::clamp<long long>(stored.x, workArea.x, maxX));
    fitted.y = static_cast<int>(std::clamp<long long>(stored.y, workArea.y, maxY));
    return fitted;
}

}  // namespace rwshell
