// The formatting of the resource browser's texts that take numbers (rows of the
// program's string table, ids in StringTable.h).
#pragma once

#include <string>

namespace rwbrowser {

// The text of id with its printf conversions filled from the numbers. Only texts of the
// program's own table are formats; movie and user text never is.
std::string FormatIntText(unsigned id, long long value);
std::string FormatIntPairText(unsigned id, long long first, long long second);
std::string FormatDoubleText(unsigned id, double value);
// The tooltip part of a "menu text\ntooltip" text.
std::string TooltipText(unsigned id);

}  // namespace rwbrowser
