// A small, independent SWF tag walker for the tests: finds the movies of the test corpus
// and pulls action blocks and DoABC bodies out of them, without the movie library, so
// the script libraries can be checked against real movies on their own.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace rwtest {

struct ActionBlock {
    std::string movie;
    int swfVersion = 0;
    int kind = 0;                 // 0 action records, 1 button condition records, 2 clip actions
    std::vector<uint8_t> bytes;
    std::string where;            // tag name and file offset, for messages
};

struct AbcBlock {
    std::string movie;
    int tagCode = 0;              // 82 (DoABC) or 72 (the older form without flags and name)
    std::vector<uint8_t> body;    // always in DoABC form: UI32 flags, NUL-terminated name, ABC block
};

// The corpus folder, or "" when it is not there.
std::string CorpusDir();

// Sorted paths of every *.swf below the corpus (or below one of its sub-folders).
std::vector<std::string> CorpusMovies(const std::string& sub = "");

// The real-world movie set, taken from the CORPUS_MEDIA environment variable (laid out with
// its fetch script), or "" when the variable is unset or names no folder. Tests and
// benchmarks that read it skip when it is absent.
std::string MediaCorpusDir();

// Sorted paths of every movie of that set (SWF files and projectors), or none.
std::vector<std::string> MediaCorpusMovies();

// The lines of a list file kept beside the tests (pass lists, known failures), less empty
// lines and lines starting with '#'.
std::set<std::string> ReadNameList(const std::string& path);

// Reads a plain or zlib-compressed movie (also inside a projector) into its uncompressed
// image, the 8 header bytes included. False for anything else.
bool LoadMovie(const std::string& path, std::vector<uint8_t>& image, int& version);

// Every action block of the movie: DoAction, DoInitAction, DefineButton actions,
// DefineButton2 condition records and PlaceObject2/3 clip actions, in sprites too.
std::vector<ActionBlock> CollectActionBlocks(const std::string& path);

// Every DoABC body of the movie (main timeline and sprites).
std::vector<AbcBlock> CollectAbcBlocks(const std::string& path);

}  // namespace rwtest
