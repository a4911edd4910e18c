// Which files the program opens as movies, and the projector container: a player stub,
// the movie, then UI32 0xFA123456 and the movie's length (UI32), both little-endian.
// Every function reports failure as false (or an empty path) and shows nothing.
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint32_t kProjectorMagic = 0xFA123456u;
// The player stub expected in the program folder.
inline constexpr const char* kProjectorStubName = "FlashPlayer.exe";

// A regular file longer than 8 bytes that starts with "FWS" or "CWS" and a version byte
// other than 0.
bool IsSWFFile(const char* path);
// A regular file of at least 15 bytes whose trailer carries the magic and a movie length
// that fits in front of the trailer, where a movie (as IsSWFFile judges it) begins.
bool IsProjectorFile(const char* path);
// By extension, compared without case: "swf" as IsSWFFile, "exe" as IsProjectorFile;
// anything else is no movie.
bool IsMovieFile(const char* path);

// Copies the movie of a valid projector into moviePath (created, or replaced once the copy
// is complete), streaming it. False for a broken trailer, when moviePath is the projector
// itself, or on any file error (an existing moviePath then keeps its bytes).
bool ExtractMovieFromProjector(const char* projectorPath, const char* moviePath);

// Copies the movie of a projector into a new hidden temporary file beside it
// (".~pre<n>.swf", created exclusively) and answers its path; empty on failure, when
// nothing of the temporary file is left behind.
std::string ExtractProjectorMovieBeside(const char* projectorPath);

// Writes exePath as the stub from the program folder, the movie and the trailer; an
// existing exePath is replaced only once the projector is complete. False when the stub
// is missing, the movie is no regular file, no movie (as IsSWFFile judges it, with header
// facts that read) or 4 GiB or longer, exePath names the movie or the stub itself,
// or on any file error (an existing exePath then keeps its bytes).
bool BuildProjector(const char* exePath, const char* moviePath);
