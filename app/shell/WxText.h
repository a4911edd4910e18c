// The program's texts as wx strings.
#pragma once

#include <wx/string.h>

#include <string>

#include "StringTable.h"

namespace rwshell {

inline wxString Text(unsigned id)
{
    return wxString::FromUTF8(std::string(LoadResString(id)));
}

}  // namespace rwshell
