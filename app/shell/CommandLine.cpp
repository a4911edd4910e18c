/*
 * Interprets the command line's text: strips quotes, makes paths absolute and answers requests for
 * information. The functions keep no state, and the path ones touch the file system only to
 * resolve names.
 */
#include "CommandLine.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace rwshell {

std::string UnquoteArgument(const std::string& argument)
{
    // The length check keeps a lone quote from counting as both ends; an argument of just two
    // quotes becomes empty.
    if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"')
        return argument.substr(1, argument.size() - 2);
    return argument;
}

std::string MakeFullPath(const std::string& path)
{
    if (path.empty())
        return path;
    // realpath fails for a file that does not exist, which leads to the plain joining below. Its
    // result is allocated with malloc, hence the free.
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

std::optional<std::string> InformationRequested(const std::vector<std::string>& arguments,
                                                const std::string& version)
{
    if (arguments.empty())
        return std::nullopt;
    // Only the first argument is looked at, so --help after a movie name has no effect.
    const std::string& first = arguments.front();
    if (first == "--help" || first == "-h")
        return "Usage: Reelwright [movie]\n"
               "Opens a Flash movie (SWF, or a projector that carries one) in the desktop program.\n"
               "\n"
               "  --help     print this text and exit\n"
               "  --version  print the version and exit\n";
    if (first == "--version")
        return "Reelwright " + version + "\n";
    return std::nullopt;
}

}  // namespace rwshell
