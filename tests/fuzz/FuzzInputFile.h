// Fuzz targets of exports that take paths write each input to one temporary file per
// process.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzsupport {

// Writes the input to "<TMPDIR>/<stem>_<pid>.swf" and answers that path; false when the
// file cannot be written.
inline bool WriteInputFile(const char* stem, const uint8_t* data, size_t size, std::string& path)
{
    const char* t = std::getenv("TMPDIR");
    path = std::string(t && *t ? t : "/tmp") + "/" + stem + "_" + std::to_string(getpid()) + ".swf";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}

}  // namespace fuzzsupport
