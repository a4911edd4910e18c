// File and path helpers: splitting and joining, copying with the same-file rule,
// exclusively created temporary files and folder chains.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <set>
#include <thread>

#include "FilePaths.h"
#include "TempFolder.h"

using apptest::Exists;
using apptest::ReadText;
using apptest::TempFolder;
using apptest::WriteFile;

namespace {

// One path and what each helper makes of it; the members are in the order in which the table lists
// them.
struct PathCase {
    const char* path;
    const char* name;
    const char* folder;
    const char* ext;
    const char* withExe;   // ReplaceFileExt(path, "exe")
};

// Without a separator the whole path also stands as its folder. GetFileExtPart takes what follows
// the last dot, even a dot in a folder name, hence "v/movie". ReplaceFileExt looks at the file
// name alone and does not count a leading dot; where it finds no extension it appends the new one
// without a dot, as in "movieexe".
const PathCase kPathCases[] = {
    {"movie.swf", "movie.swf", "movie.swf", "swf", "movie.exe"},
    {"/home/u/movie.swf", "movie.swf", "/home/u", "swf", "/home/u/movie.exe"},
    {"/home/u/movie", "movie", "/home/u", "", "/home/u/movieexe"},
    {"/home/u.v/movie", "movie", "/home/u.v", "v/movie", "/home/u.v/movieexe"},
    {"/home/u/.hidden", ".hidden", "/home/u", "hidden", "/home/u/.hiddenexe"},
    {"/home/u/name.", "name.", "/home/u", "", "/home/u/name.exe"},
    {"/home/u/a.b.c", "a.b.c", "/home/u", "c", "/home/u/a.b.exe"},
    {".hidden", ".hidden", ".hidden", "hidden", ".hiddenexe"},
    {"/movie.swf", "movie.swf", "/", "swf", "/movie.exe"},
    {"", "", "", "", "exe"},
};

}  // namespace

TEST(PathParts, SplitAndReplaceFollowTheLastSeparatorAndDot)
{
    for (const PathCase& c : kPathCases) {
        // Adds the path to each failure message, since the checks in the loop look alike.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetFileNamePart(c.path), c.name);
        EXPECT_EQ(GetFolderPart(c.path), c.folder);
        EXPECT_EQ(GetFileExtPart(c.path), c.ext);
        EXPECT_EQ(ReplaceFileExt(c.path, "exe"), c.withExe);
    }
}

TEST(PathParts, MakeProgramPathJoinsAndResolvesDotParts)
{
    // A folder with and without a trailing separator gives the same path. Dot parts are resolved
    // after joining, so "bin" and ".." cancel out; an absolute second part replaces the folder,
    // and a null folder stands for the program's own.
    EXPECT_EQ(MakeProgramPath("/opt/rw", "libQuillon.so"), "/opt/rw/libQuillon.so");
    EXPECT_EQ(MakeProgramPath("/opt/rw/", "libQuillon.so"), "/opt/rw/libQuillon.so");
    EXPECT_EQ(MakeProgramPath("/opt/rw/bin", "../share/./mp3Player.swf"), "/opt/rw/share/mp3Player.swf");
    EXPECT_EQ(MakeProgramPath("/opt/rw", ".."), "/opt");
    EXPECT_EQ(MakeProgramPath("/opt/rw", "/etc/x"), "/etc/x");
    EXPECT_EQ(MakeProgramPath(nullptr, "f"), GetProgramDir() + "/f");
}

TEST(ProgramDir, IsTheRunningExecutablesFolderUntilReplaced)
{
    const std::string folder = GetProgramDir();
    // readlink writes no terminating null. The zeroed buffer, of which the last byte is never
    // offered, supplies it.
    char exe[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(folder, GetFolderPart(exe));
    // The folder ends with a separator only if it is the root itself.
    EXPECT_EQ(folder.back() == '/', folder == "/");

    SetProgramDir("/somewhere/else/");
    EXPECT_EQ(GetProgramDir(), "/somewhere/else");
    // The folder is shared by the whole process, so it is put back for the tests that follow.
    SetProgramDir(folder);
    EXPECT_EQ(GetProgramDir(), folder);
}

TEST(CopyFileRetry, CopiesOverAReadOnlyDestinationAndLeavesItWritable)
{
    TempFolder dir;
    WriteFile(dir / "src", "new content");
    // Longer than the new content, so that a copy which did not shorten the file would leave a
    // visible tail.
    WriteFile(dir / "dst", "old content that is longer");
    ASSERT_EQ(chmod((dir / "dst").c_str(), 0444), 0);

    EXPECT_TRUE(CopyFileRetry((dir / "dst").c_str(), (dir / "src").c_str()));
    EXPECT_EQ(ReadText(dir / "dst"), "new content");
    EXPECT_NE(apptest::PermissionBits(dir / "dst") & S_IWUSR, 0u);

    EXPECT_TRUE(CopyFileRetry((dir / "fresh").c_str(), (dir / "src").c_str()));
    EXPECT_EQ(ReadText(dir / "fresh"), "new content");
}

TEST(CopyFileRetry, OntoItselfUnderAnyNameCopiesNothingAndSucceeds)
{
    TempFolder dir;
    const std::string source = dir / "movie.swf";
    WriteFile(source, "FWS\x0a movie bytes");
    // Both links lead to the source itself. Emptying the destination before copying would destroy
    // the only content there is, so the files have to be compared by identity and not by name.
    ASSERT_EQ(link(source.c_str(), (dir / "hardlink.swf").c_str()), 0);
    ASSERT_EQ(symlink(source.c_str(), (dir / "symlink.swf").c_str()), 0);

    for (const std::string& destination : {source, dir / "hardlink.swf", dir / "symlink.swf", dir / "./movie.swf"}) {
        SCOPED_TRACE(destination);
        EXPECT_TRUE(CopyFileRetry(destination.c_str(), source.c_str()));
        EXPECT_EQ(ReadText(source), "FWS\x0a movie bytes");
    }
}

TEST(CopyFileRetry, FailsForMissingOrSpecialSources)
{
    TempFolder dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
    WriteFile(dir / "src", "x");

    EXPECT_FALSE(CopyFileRetry((dir / "out").c_str(), (dir / "missing").c_str()));
    EXPECT_FALSE(CopyFileRetry((dir / "out").c_str(), (dir / "fifo").c_str()));   // must not wait for a writer
    EXPECT_FALSE(CopyFileRetry((dir / "out").c_str(), (dir / "folder").c_str()));
    EXPECT_FALSE(CopyFileRetry((dir / "folder").c_str(), (dir / "src").c_str()));
    EXPECT_FALSE(CopyFileRetry((dir / "no/such/folder/out").c_str(), (dir / "src").c_str()));
    // None of the failed copies may leave a destination behind, not even an empty one.
    EXPECT_FALSE(Exists(dir / "out"));
}

TEST(CreateTempFile, TakesTheFirstFreeNumberAndCreatesThePrivateFile)
{
    TempFolder dir;
    // Numbers 0 and 1 are taken, one by a file and one by a folder, so the first free name is
    // "~pre2.swf".
    WriteFile(dir / "~pre0.swf", "taken");
    ASSERT_EQ(mkdir((dir / "~pre1.swf").c_str(), 0700), 0);

    TempFile temp;
    ASSERT_TRUE(CreateTempFile(temp, "swf", dir.Path().c_str(), "~pre"));
    EXPECT_EQ(temp.path, dir / "~pre2.swf");
    EXPECT_TRUE(temp.fd.IsOpen());
    EXPECT_EQ(apptest::PermissionBits(temp.path), 0600u);
    EXPECT_EQ(ReadText(dir / "~pre0.swf"), "taken");

    // Without a prefix or an extension the name is made from "~", the number and ".tmp".
    TempFile defaults;
    ASSERT_TRUE(CreateTempFile(defaults, nullptr, (dir.Path() + "/").c_str(), nullptr));
    EXPECT_EQ(defaults.path, dir / "~0.tmp");
}

TEST(CreateTempFile, NeverFollowsOrReusesASymbolicLink)
{
    TempFolder dir;
    const std::string victim = dir / "victim";
    WriteFile(victim, "precious");
    ASSERT_EQ(symlink(victim.c_str(), (dir / "~dec0.mp3").c_str()), 0);
    // A check that follows links would find no target here and call the name free, and creating
    // the file would then make "nowhere". Exclusive creation refuses a name that is any kind of
    // link.
    ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "~dec1.mp3").c_str()), 0);   // dangling

    TempFile temp;
    ASSERT_TRUE(CreateTempFile(temp, "mp3", dir.Path().c_str(), "~dec"));
    EXPECT_EQ(temp.path, dir / "~dec2.mp3");
    ASSERT_EQ(write(temp.fd.Get(), "x", 1), 1);
    EXPECT_EQ(ReadText(victim), "precious");
    EXPECT_FALSE(Exists(dir / "nowhere"));
}

TEST(CreateTempFile, ConcurrentCallersGetDistinctFiles)
{
    TempFolder dir;
    std::mutex mutex;
    std::set<std::string> paths;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                TempFile temp;
                // A thread that fails stops quietly; the missing paths then show in the count
                // below.
                if (!CreateTempFile(temp, "swf", dir.Path().c_str(), "~dec"))
                    return;
                // The set is shared by all threads, while the file creation itself runs unguarded,
                // as that is what is being tested.
                std::lock_guard<std::mutex> lock(mutex);
                paths.insert(temp.path);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Eight threads with ten files each make 80. The files stay when their TempFile goes out of
    // scope, so the numbers run from 0 to 79 without a gap.
    EXPECT_EQ(paths.size(), 80u);
    EXPECT_EQ(paths.count(dir / "~dec79.swf"), 1u);
}

TEST(CreateTempFile, RefusesMissingOrOverlongFolders)
{
    TempFolder dir;
    TempFile temp;
    EXPECT_FALSE(CreateTempFile(temp, "swf", (dir / "missing").c_str(), "~dec"));
    // With the leading slash this is one character more than kMaxPathChars.
    const std::string overlong = "/" + std::string(kMaxPathChars, 'a');
    EXPECT_FALSE(CreateTempFile(temp, "swf", overlong.c_str(), "~dec"));
    // After a failure the caller finds neither a path nor an open descriptor.
    EXPECT_TRUE(temp.path.empty());
    EXPECT_FALSE(temp.fd.IsOpen());
}

TEST(DirectoryPaths, ValidityRules)
{
    struct Case {
        std::string path;
        bool valid;
    };
    // A path has to be absolute. One trailing separator is accepted, an empty part in the middle
    // is not, and neither are control characters. The last path is built with its length of 9, so
    // that the null byte and the "x" after it are part of it.
    const Case cases[] = {
        {"/", true},
        {"/home/u/export", true},
        {"/home/u/export/", true},
        {"/home/u/with space/and:colon?", true},
        {"", false},
        {"relative/path", false},
        {"/home//u", false},
        {"/home/u\tx", false},
        {std::string("/home/u\0x", 9), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidDirectoryPath(c.path), c.valid) << c.path;
}

TEST(DirectoryPaths, CreateDirectoryChainMakesEveryMissingFolder)
{
    TempFolder dir;
    const std::string deep = dir / "a/b/c";
    EXPECT_TRUE(CreateDirectoryChain(deep));
    struct stat st;
    ASSERT_EQ(stat(deep.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    // Existing chain, and a trailing separator: nothing new, still true.
    EXPECT_TRUE(CreateDirectoryChain(deep + "/"));
    EXPECT_TRUE(CreateDirectoryChain(dir.Path()));

    // A plain file in the chain is an error both as its last part and on the way to a deeper
    // folder.
    WriteFile(dir / "file", "x");
    EXPECT_FALSE(CreateDirectoryChain(dir / "file"));
    EXPECT_FALSE(CreateDirectoryChain(dir / "file/sub"));
    EXPECT_FALSE(CreateDirectoryChain("relative/a"));
    std::string overlong = dir.Path();
    // Grows by short parts, each a valid name, so that only the total length is at fault.
    while (overlong.size() <= kMaxPathChars)
        overlong += "/abcdefgh";
    EXPECT_FALSE(CreateDirectoryChain(overlong));
    // The length is checked before anything is made, so not even the first folder of the chain may
    // exist.
    EXPECT_FALSE(Exists(dir / "abcdefgh"));
}
