// ParseSWF and ParseSWFProperty over arbitrary bytes, through a temporary file (the
// exports take paths). Every keep-data mode is exercised; the first input byte picks it.
#include <dlfcn.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Brimcast.h"
#include "FuzzInputFile.h"
#include "SWFMovieData.h"
#include "WorkContext.h"

// With keep-data 0 the library loads and unloads the ActionScript library for every
// action block. The fuzzer keeps reading the coverage counters of every instrumented
// module it has seen, so the script library is pinned once here and never unmapped.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        std::string folder(self);
        folder.erase(folder.rfind('/'));
        dlopen((folder + "/libQuillon.so").c_str(), RTLD_NOW | RTLD_NODELETE);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path;
    if (!fuzzsupport::WriteInputFile("fuzz_parseswf", data, size, path))
        return 0;

    const int keep = size > 0 ? static_cast<int>(data[0] % 3) - 1 : 1;   // -1, 0 or 1
    CWorkContext context;
    SWFMovieData::CMovie* movie = nullptr;
    try {
        ParseSWF(&movie, path.c_str(), &context, keep);
    } catch (CWorkCancel* cancel) {
        cancel->Delete();
    }
    DeleteMovie(movie);
    SWFMovieData::CMovieProperty property;
    ParseSWFProperty(&property, path.c_str());
    return 0;
}
