#include "CommandLine.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace rwshell {

std::string UnquoteArgument(const std::string& argument)
{
    if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"')
        return argument.substr(1, argument.size() - 2);
    return argument;
}

std::string MakeFullPath(const std::string& path)
{
    if (path.empty())
        return path;
    if (char* resolved = realpath(path.c_str(), nullptr); resolved != nullptr) {
        std::string full = resolved;
        std::free(resolved);
        return full;
    }
    if (path.front() == '/')
        return path;
    char* cwd = getcwd(nullptr, 0);
    std::string full = cwd != nullptr ? std::string(cwd) + "/" + path : path;
    std::free(cwd);
    return full;
}

}  // namespace rwshell
