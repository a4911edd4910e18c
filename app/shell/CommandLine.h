// The movie named on the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rwshell {

// Strips one pair of double quotes that encloses the whole argument, and nothing else:
// quotes inside a name stay, and paths of any length are kept whole.
std::string UnquoteArgument(const std::string& argument);

// The path made absolute against the current folder (symbolic links resolved when the
// file exists).
std::string MakeFullPath(const std::string& path);

// What a command line that asks for information prints before the program ends: usage for
// --help (or -h), the program's name and version for --version. Nothing for a command line
// that starts the program (no argument, or a movie). arguments leaves out the program name.
std::optional<std::string> InformationRequested(const std::vector<std::string>& arguments,
                                                const std::string& version);

}  // namespace rwshell
