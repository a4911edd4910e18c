// The program's callers of the two script libraries, libQuillon.so (ActionScript 1/2)
// and libOstrelin.so (ActionScript 3). Each call loads the library from the program
// folder (GetProgramDir), copies the result into our own strings, releases it through
// the library and unloads it again. Calls into one library are made one at a time
// across all threads, from load to unload, because neither library is re-entrant.
// A missing file, a library that does not load or lacks an entry point gives an empty
// text or no classes.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kActionScriptLibraryName = "libQuillon.so";
inline constexpr const char* kAbcLibraryName = "libOstrelin.so";

// The formatted ActionScript source of one block of action bytes; kind is the block's
// ActionBlockKind, swfVersion the movie's own version (strings and clip-event flags
// depend on it).
std::string ReadActionScriptText(const unsigned char* data, int length, int kind, int swfVersion);

// One class or interface of a DoABC tag.
struct AbcClassText {
    std::string packageName;   // empty when the class lives in no package
    std::string className;
    std::string source;        // complete formatted ActionScript 3 source
};

// The classes of one DoABC tag body (flags, name and ABC block), in the block's order.
std::vector<AbcClassText> ReadAbcClassTexts(const unsigned char* doAbcBody, int length);
