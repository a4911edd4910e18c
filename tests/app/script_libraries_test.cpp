// The callers of the two script libraries: the real libraries of this build (from the
// output folder, as the program finds them beside itself), and every way of the library
// not being usable.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FilePaths.h"
#include "ScriptLibraries.h"
#include "ProgramDirScope.h"
#include "ScriptFixtures.h"
#include "TempFolder.h"

using apptest::kTraceAction;
using apptest::ProgramDirScope;
using apptest::TempFolder;
using apptest::TwoClassesBody;
using apptest::WriteFile;

namespace {

// Runs the two library callers against the real libraries of the build output and against unusable
// files placed under the same names in a temporary folder. ProgramDirScope sets the folder they
// are looked for in, so each test creates it before its first call. Results are compared with
// known fixtures, and an unusable library must show as an empty result, not as a failure. IsMapped
// asks the loader, without loading anything, whether a library is still in the process.
bool IsMapped(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    // A successful dlopen with RTLD_NOLOAD still raises the reference count. Without this call the
    // check itself would keep the library mapped.
    dlclose(handle);
    return true;
}

std::string Trace(int version)
{
    return ReadActionScriptText(kTraceAction.data(), static_cast<int>(kTraceAction.size()), 0, version);
}

}  // namespace

TEST(ScriptLibraries, RealLibrariesDecompileAndAreUnloadedAfterEachCall)
{
    ProgramDirScope program(RW_OUTPUT_DIR);
    const std::string text = Trace(7);
    EXPECT_NE(text.find("trace"), std::string::npos) << text;
    // The two bytes are the UTF-8 form of U+00E9, so the text must arrive as UTF-8.
    EXPECT_NE(text.find("\"\xC3\xA9\""), std::string::npos) << text;
    EXPECT_FALSE(IsMapped(std::string(RW_OUTPUT_DIR) + "/" + kActionScriptLibraryName));

    const std::vector<unsigned char> body = TwoClassesBody();
    const std::vector<AbcClassText> classes = ReadAbcClassTexts(body.data(), static_cast<int>(body.size()));
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0].packageName, "a.b");
    EXPECT_EQ(classes[0].className, "First");
    EXPECT_NE(classes[0].source.find("class First"), std::string::npos) << classes[0].source;
    EXPECT_EQ(classes[1].packageName, "");
    EXPECT_EQ(classes[1].className, "Second");
    EXPECT_FALSE(IsMapped(std::string(RW_OUTPUT_DIR) + "/" + kAbcLibraryName));
}

TEST(ScriptLibraries, TheMoviesOwnVersionReachesTheDecompiler)
{
    ProgramDirScope program(RW_OUTPUT_DIR);
    // onClipEvent (load) { play(); }: event flags are 2 bytes wide up to version 5, 4 from 6 on.
    const std::vector<unsigned char> wide = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0x06, 0, 0, 0, 0, 0};
    const std::vector<unsigned char> narrow = {0, 0, 1, 0, 1, 0, 2, 0, 0, 0, 0x06, 0, 0, 0};
    auto clipEvents = [](const std::vector<unsigned char>& block, int version) {
        return ReadActionScriptText(block.data(), static_cast<int>(block.size()), 2, version);
    };
    const std::string fromWide = clipEvents(wide, 6);
    const std::string fromNarrow = clipEvents(narrow, 5);
    EXPECT_NE(fromWide.find("load"), std::string::npos) << fromWide;
    EXPECT_NE(fromWide.find("play"), std::string::npos) << fromWide;
    EXPECT_EQ(fromNarrow, fromWide);
    // Read with 2-byte flags, the wide block's first event flags are its bytes 4 and 5, both zero,
    // which ends the list before the load event.
    EXPECT_NE(clipEvents(wide, 5), fromWide);
    // Read with 4-byte flags, the narrow block gives event flags of 2 instead of 1 and a code size
    // of 6 with no bytes left.
    EXPECT_NE(clipEvents(narrow, 7), fromWide);
}

TEST(ScriptLibraries, UnusableLibrariesGiveEmptyResults)
{
    TempFolder dir;
    ProgramDirScope program(dir.Path());
    const std::vector<unsigned char> body = TwoClassesBody();
    const std::string bin = RW_OUTPUT_DIR;
    struct Case {
        const char* what;
        std::function<void(const std::string& path, const std::string& otherLibrary)> place;
    };
    const Case cases[] = {
        {"missing", [](const std::string&, const std::string&) {}},
        {"not a library", [](const std::string& path, const std::string&) { WriteFile(path, "\x7f" "ELF but no"); }},
        {"a folder", [](const std::string& path, const std::string&) { mkdir(path.c_str(), 0700); }},
        {"the other library, without the entry points",
         [](const std::string& path, const std::string& other) { ASSERT_TRUE(CopyFileRetry(path.c_str(), other.c_str())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left a file or a folder under this name, and either would get
        // in the way of the next one.
        std::filesystem::remove_all(dir / kActionScriptLibraryName);
        std::filesystem::remove_all(dir / kAbcLibraryName);
        // Each path is paired with the opposite library, so the last case loads a genuine library
        // that lacks the functions asked for.
        c.place(dir / kActionScriptLibraryName, bin + "/" + kAbcLibraryName);
        c.place(dir / kAbcLibraryName, bin + "/" + kActionScriptLibraryName);
        EXPECT_EQ(Trace(7), "");
        EXPECT_TRUE(ReadAbcClassTexts(body.data(), static_cast<int>(body.size())).empty());
    }
}

TEST(ScriptLibraries, CallsFromManyThreadsAllSucceed)
{
    ProgramDirScope program(RW_OUTPUT_DIR);
    const std::string expectedText = Trace(7);
    const std::vector<unsigned char> body = TwoClassesBody();
    ASSERT_FALSE(expectedText.empty());
    // Each thread writes only its own element, so no lock or atomic is needed, and the counts are
    // read after the joins.
    std::vector<int> good(6, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < good.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 4; ++i) {
                // Even threads use one library and odd threads the other, three each, so calls to
                // the same and to different libraries overlap.
                const bool ok = t % 2 == 0 ? Trace(7) == expectedText
                                           : ReadAbcClassTexts(body.data(), static_cast<int>(body.size())).size() == 2;
                good[t] += ok ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < good.size(); ++t)
        EXPECT_EQ(good[t], 4) << "thread " << t;
}
