// What the shared library shows: the exported functions and the classes shared with the
// program, and none of its internals.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

TEST(ExportedSymbols, OnlyTheExportsAndContractClassesAreVisible)
{
    const std::string path = std::string(RW_OUTPUT_DIR) + "/libBrimcast.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : {"ParseSWF", "ParseSWFProperty", "DeleteMovie", "BuildWaveData", "CreateSoundIns",
                             "DeleteSoundIns", "SetQuestionCallback",
                             "_ZTV7TagBase",                   // the tag classes' tables and type data
                             "_ZTI15TagPlaceObject2", "_ZN12SWFMovieData6CMovieD1Ev"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    for (const char* name : {"_Z15AskHostQuestioniPKc",         // internals stay inside
                             "_ZN13CSpriteParser15BuildHandlerMapEv", "_Z15FindTagCodeInfoi"})
        EXPECT_EQ(dlsym(library, name), nullptr) << name;
    dlclose(library);
}

}  // namespace
