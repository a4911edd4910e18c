// A movie read from arbitrary bytes is written again (ids kept or renumbered, plain or
// compressed, as the first input byte says) and the written movie must read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Brimcast.h"
#include "FuzzInputFile.h"
#include "SWFMovieData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path;
    if (!fuzzsupport::WriteInputFile("fuzz_build", data, size, path))
        return 0;
    const int keepIds = size > 0 ? data[0] & 1 : 1;
    const int compressed = size > 0 ? (data[0] >> 1) & 1 : 0;
    SWFMovieData::CMovie* movie = nullptr;
    if (ParseSWF(&movie, path.c_str(), nullptr, 1) != 1) {
        DeleteMovie(movie);
        return 0;
    }
    movie->property->compressed = static_cast<uint8_t>(compressed);
    const std::string out = path + ".out.swf";
    const int built = BuildSWF(movie, out.c_str(), nullptr, keepIds);
    DeleteMovie(movie);
    if (built != 1)
        std::abort();
    SWFMovieData::CMovie* again = nullptr;
    const int reread = ParseSWF(&again, out.c_str(), nullptr, 1);
    DeleteMovie(again);
    std::remove(out.c_str());
    if (reread != 1)
        std::abort();
    return 0;
}
