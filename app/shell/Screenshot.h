// Saves what a top-level window shows as a PNG file.
#pragma once

#include <string>

class wxWindow;

namespace rwshell {

bool SaveWindowScreenshot(wxWindow* window, const std::string& pngPath);

}  // namespace rwshell
