// Points the program folder somewhere else for the length of a scope (where the script
// libraries and the projector stub are looked for), then restores it.
#pragma once

#include <string>

#include "FilePaths.h"

namespace apptest {

class ProgramDirScope {
public:
    explicit ProgramDirScope(const std::string& folder) : m_saved(GetProgramDir()) { SetProgramDir(folder); }
    ~ProgramDirScope() { SetProgramDir(m_saved); }
    ProgramDirScope(const ProgramDirScope&) = delete;
    ProgramDirScope& operator=(const ProgramDirScope&) = delete;

private:
    std::string m_saved;
};

}  // namespace apptest
