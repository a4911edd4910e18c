// The movie named on the command line.
#pragma once

#include <string>

namespace rwshell {

// Strips one pair of double quotes that encloses the whole argument, and nothing else:
// quotes inside a name stay, and paths of any length are kept whole.
std::string UnquoteArgument(const std::string& argument);

// The path made absolute against the current folder (symbolic links resolved when the
// file exists).
std::string MakeFullPath(const std::string& path);

}  // namespace rwshell
