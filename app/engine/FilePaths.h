// File and path helpers shared by the whole program: the program folder, joining and
// splitting paths, copying a file with retries, exclusively created temporary files and
// folder chains. Paths are 8-bit, '/'-separated. Callable from any thread.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "UniqueFd.h"

// Longest path the program builds into a fixed place (folder chains, temporary folders,
// export paths).
inline constexpr std::size_t kMaxPathChars = 260;

// The folder of the running program file, without a trailing '/' ("/" for the root).
// Computed once; empty when the system cannot tell.
std::string GetProgramDir();
// Replaces the program folder for the rest of the run (tests, or a start-up that
// installs the helper files elsewhere).
void SetProgramDir(std::string folder);

// folder (null: the program folder) and fileName joined by one '/'; "." and ".." parts
// are resolved by text alone. An absolute fileName stands for itself.
std::string MakeProgramPath(const char* folder, std::string_view fileName);

// The text after the last '/'; the whole text when there is none.
std::string GetFileNamePart(std::string_view path);
// The text after the last '.', anywhere in the path; empty when there is no dot.
std::string GetFileExtPart(std::string_view path);
// The text before the last '/'; "/" when that is the first character; the whole text
// when there is no '/'.
std::string GetFolderPart(std::string_view path);
// When the file name (the text after the last '/') has a '.' after its first character:
// everything up to and including the last '.', then newExt. Otherwise newExt appended
// directly (no dot inserted).
std::string ReplaceFileExt(std::string_view path, std::string_view newExt);

// True when both records name the same file (device and inode).
bool IsSameFile(const struct stat& a, const struct stat& b);

// Opens a regular file for reading and fills st; never waits on a FIFO or a device.
// Closed for anything else.
UniqueFd OpenRegularForReading(const char* path, struct stat& st);

// Copies the regular file source over destination (created, or replaced once the copy is
// complete: a failed copy leaves an existing destination as it was), with the source's
// permissions made owner-writable. Up to 3 attempts, 1 ms apart. Copying a file
// onto itself (the same device and inode under any name) copies nothing and succeeds.
bool CopyFileRetry(const char* destination, const char* source);

// A temporary file this process created, open for reading and writing.
struct TempFile {
    std::string path;
    UniqueFd fd;
};

// Creates a new empty file named "%s%s%d.%s" from folder (null: the temporary folder,
// else the program folder), prefix (null: "~"), the first number from 0 whose name is
// free, and extension (null: "tmp"). Created exclusively (never through a symbolic
// link, never over an existing name; a taken name moves on to the next number) with
// mode 0600. False when the folder is longer than kMaxPathChars or creation fails.
bool CreateTempFile(TempFile& out, const char* extension, const char* folder, const char* prefix);

// True for an absolute path without control characters and without two '/' in a row.
bool IsValidDirectoryPath(std::string_view path);

// Makes sure every folder of path exists, creating the missing ones from the root down.
// False for a path longer than kMaxPathChars, one IsValidDirectoryPath refuses, or when a
// folder cannot be created (or a part of the path is not a folder).
bool CreateDirectoryChain(std::string_view path);
