// The main window's place and its panes' layout, kept across restarts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class wxConfigBase;

namespace rwshell {

inline constexpr const char* kWindowPlacementSection = "/Workspace/WindowPlacement";
inline constexpr const char* kDockingSection = "/Workspace/DockingManager";

// The smallest main window a stored place may give.
inline constexpr int kMinWindowWidth = 400;
inline constexpr int kMinWindowHeight = 300;

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct CWindowPlacement {
    ScreenRect rect;
    int maximized = 0;
    int statusBar = 1;  // the status bar is shown
};

struct CPaneLayout {
    std::string perspective;  // the pane manager's layout text; empty when none was stored
    CWindowPlacement placement;
    bool hasPlacement = false;
};

void SavePaneLayout(wxConfigBase& config, const CPaneLayout& layout);
CPaneLayout LoadPaneLayout(wxConfigBase& config);

// Whether a stored layout text names every pane the window has now (a layout from an
// older program lacks new panes, which loading it would hide).
bool LayoutNamesEveryPane(std::string_view perspective, const std::vector<std::string>& paneNames);

// A stored window place made to fit the screen's work area: at least the smallest size,
// at most the area, and moved inside it.
ScreenRect FitToWorkArea(const ScreenRect& stored, const ScreenRect& workArea);

}  // namespace rwshell
