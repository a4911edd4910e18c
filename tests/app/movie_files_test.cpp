// Movie file recognition, projector trailers (hostile ones as a table), building a
// projector and taking its movie out again.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>

#include "ExportFiles.h"
#include "FilePaths.h"
#include "FileSizeLimit.h"
#include "MovieFiles.h"
#include "ProgramDirScope.h"
#include "TempFolder.h"

using apptest::Bytes;
using apptest::Exists;
using apptest::ProgramDirScope;
using apptest::ReadFile;
using apptest::TempFolder;
using apptest::WriteFile;

namespace {

// Fills the whole buffer first, then overwrites the signature in bytes 0 to 2 and the version in
// byte 3, so bytes 4 to 7 stay 0x11. The signature must hold at least three characters unless the
// length is smaller. The bytes have the shape of a header, with no real tags or compressed data
// behind it.
Bytes Movie(const char* signature = "FWS", unsigned char version = 10, size_t length = 40)
{
    Bytes bytes(length, 0x11);
    for (size_t i = 0; i < 3 && i < length; ++i)
        bytes[i] = static_cast<unsigned char>(signature[i]);
    if (length > 3)
        bytes[3] = version;
    // The body depends on the position, so a copy shifted by one byte or cut short does not
    // compare equal. Values wrap at 256: byte 37 is 259 - 256 = 3.
    for (size_t i = 8; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    return bytes;
}

// Shifts out the lowest byte first, so the result does not depend on the byte order of the host:
// 0xFA123456 becomes 56 34 12 FA.
void AppendLE32(Bytes& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Lays out stub, movie, then an 8-byte trailer of magic and length. The length is written as given
// and never checked against the movie, which lets the cases below make trailers that lie.
Bytes Projector(const Bytes& stub, const Bytes& movie, uint32_t magic, uint32_t length)
{
    Bytes bytes = stub;
    bytes.insert(bytes.end(), movie.begin(), movie.end());
    AppendLE32(bytes, magic);
    AppendLE32(bytes, length);
    return bytes;
}

// Ten bytes that stand for the player program. They carry no trailer, so alone they must not count
// as a projector.
const Bytes kStub = {'M', 'Z', 0x90, 0x00, 'p', 'l', 'a', 'y', 'e', 'r'};

}  // namespace

// A name and its content must agree: a movie needs the .swf extension, and an .exe counts only
// through its projector trailer, which is why the same nine movie bytes fail as movie-as.exe.
// Extensions match in either case.
TEST(MovieFileRecognition, ByExtensionAndContent)
{
    TempFolder dir;
    struct Case {
        const char* name;
        Bytes bytes;
        bool movie;
    };
    // Nine bytes is the shortest movie accepted here; the 8-byte case beside it pins the limit
    // from below.
    Bytes nine = Movie("FWS", 10, 9);
    const Case cases[] = {
        {"eight.swf", Movie("FWS", 10, 8), false},
        {"nine.swf", nine, true},
        {"compressed.swf", Movie("CWS", 6), true},
        {"capitals.SWF", nine, true},
        {"version0.swf", Movie("CWS", 0), false},
        {"lzma.swf", Movie("ZWS", 13), true},
        {"text.swf", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, false},
        {"movie.swf.txt", nine, false},
        {"noextension", nine, false},
        {"projector.exe", Projector(kStub, Movie(), kProjectorMagic, 40), true},
        {"projector.EXE", Projector(kStub, Movie(), kProjectorMagic, 40), true},
        {"plain.exe", kStub, false},
        {"movie-as.exe", nine, false},
    };
    for (const Case& c : cases) {
        WriteFile(dir / c.name, c.bytes);
        EXPECT_EQ(IsMovieFile((dir / c.name).c_str()), c.movie) << c.name;
    }
    // A path that does not exist and a null path both answer false instead of failing in some
    // other way.
    EXPECT_FALSE(IsMovieFile((dir / "missing.swf").c_str()));
    EXPECT_FALSE(IsMovieFile(nullptr));
}

// Opening a pipe for reading normally waits for a writer, and none ever comes here, so a plain
// blocking open would hang the test instead of failing it. The .exe pipe covers the trailer check
// as well as the .swf one.
TEST(MovieFileRecognition, SpecialFilesAreNoMoviesAndDoNotBlock)
{
    TempFolder dir;
    ASSERT_EQ(mkfifo((dir / "pipe.swf").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir / "pipe.exe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir / "folder.swf").c_str(), 0700), 0);
    EXPECT_FALSE(IsMovieFile((dir / "pipe.swf").c_str()));
    EXPECT_FALSE(IsMovieFile((dir / "pipe.exe").c_str()));
    EXPECT_FALSE(IsMovieFile((dir / "folder.swf").c_str()));
}

// Each case runs through both the check and the extraction, which must agree. The movie starts at
// file size - 8 - length. For "length one past the start" that is 72 - 8 - 65 = -1, before the
// file; with length 63 it falls one byte late, on the W, and the signature no longer matches.
TEST(ProjectorTrailer, HostileTrailersAreRefusedAndValidOnesGiveTheMovieBack)
{
    TempFolder dir;
    const Bytes movie = Movie("CWS", 9, 64);
    struct Case {
        const char* what;
        Bytes file;
        bool valid;
    };
    // Six movie bytes plus the 8-byte trailer make 14 bytes, with a length that is true. The
    // refusal therefore comes from the size and not from a wrong trailer.
    const Bytes fourteen = Projector({}, {'F', 'W', 'S', 1, 0, 0}, kProjectorMagic, 6);
    Bytes tinyMovie = Projector(kStub, {'F', 'W', 'S'}, kProjectorMagic, 3);
    const Case cases[] = {
        {"valid", Projector(kStub, movie, kProjectorMagic, 64), true},
        {"valid without stub", Projector({}, movie, kProjectorMagic, 64), true},
        {"length 0", Projector(kStub, movie, kProjectorMagic, 0), false},
        {"length one past the start", Projector({}, movie, kProjectorMagic, 65), false},
        {"length far past the start", Projector(kStub, movie, kProjectorMagic, 0xFFFFFFFFu), false},
        {"length short of the movie", Projector(kStub, movie, kProjectorMagic, 63), false},
        {"wrong magic", Projector(kStub, movie, 0xFA123457u, 64), false},
        {"magic bytes reversed", Projector(kStub, movie, 0x563412FAu, 64), false},
        {"movie version 0", Projector(kStub, Movie("FWS", 0, 64), kProjectorMagic, 64), false},
        {"14 bytes", fourteen, false},
        {"movie shorter than a header", tinyMovie, false},
        {"trailer alone", Projector({}, {}, kProjectorMagic, 8), false},
    };
    ASSERT_EQ(fourteen.size(), 14u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "p.exe";
        const std::string out = dir / "out.swf";
        // The output of an earlier valid case would otherwise still be there and make the Exists
        // check below fail for a refused one.
        unlink(out.c_str());
        WriteFile(path, c.file);
        EXPECT_EQ(IsProjectorFile(path.c_str()), c.valid);
        EXPECT_EQ(ExtractMovieFromProjector(path.c_str(), out.c_str()), c.valid);
        if (c.valid)
            EXPECT_EQ(ReadFile(out), movie);
        else
            EXPECT_FALSE(Exists(out));
    }
}

// The target is named once by the same path and once through a symbolic link, so comparing path
// strings would not be enough. The last check shows that the refusal comes before the file is
// truncated or changed.
TEST(ProjectorTrailer, ExtractingOntoTheProjectorItselfIsRefused)
{
    TempFolder dir;
    const Bytes file = Projector(kStub, Movie(), kProjectorMagic, 40);
    WriteFile(dir / "p.exe", file);
    ASSERT_EQ(symlink((dir / "p.exe").c_str(), (dir / "alias.swf").c_str()), 0);
    EXPECT_FALSE(ExtractMovieFromProjector((dir / "p.exe").c_str(), (dir / "p.exe").c_str()));
    EXPECT_FALSE(ExtractMovieFromProjector((dir / "p.exe").c_str(), (dir / "alias.swf").c_str()));
    EXPECT_EQ(ReadFile(dir / "p.exe"), file);
}

TEST(ProjectorTrailer, MovieGoesIntoAHiddenPrivateFileBesideTheProjector)
{
    TempFolder dir;
    const Bytes movie = Movie("FWS", 8, 100);
    WriteFile(dir / "game.exe", Projector(kStub, movie, kProjectorMagic, 100));
    const std::string victim = dir / "victim";
    WriteFile(victim, "precious");
    // The first candidate name is taken by a link to another file. Writing through it would
    // destroy the victim's content, so the extraction must skip to the next number.
    ASSERT_EQ(symlink(victim.c_str(), (dir / ".~pre0.swf").c_str()), 0);

    const std::string first = ExtractProjectorMovieBeside((dir / "game.exe").c_str());
    EXPECT_EQ(first, dir / ".~pre1.swf");
    EXPECT_EQ(ReadFile(first), movie);
    EXPECT_EQ(apptest::PermissionBits(first), 0600u);
    EXPECT_EQ(apptest::ReadText(victim), "precious");

    // The first extracted file still exists, so a second call takes a new name and does not reuse
    // it.
    EXPECT_EQ(ExtractProjectorMovieBeside((dir / "game.exe").c_str()), dir / ".~pre2.swf");

    // A length of 101 for a 100-byte movie moves the start back onto the last byte of the stub, so
    // no signature is found. The answer is an empty path, and the next free name stays unused.
    WriteFile(dir / "broken.exe", Projector(kStub, movie, kProjectorMagic, 101));
    EXPECT_EQ(ExtractProjectorMovieBeside((dir / "broken.exe").c_str()), "");
    EXPECT_FALSE(Exists(dir / ".~pre3.swf"));
}

// Runs once onto a new name and once onto an existing read-only file, which must be replaced and
// end up writable by its owner.
TEST(BuildProjector, RoundTripsThroughTheTrailer)
{
    TempFolder dir;
    ProgramDirScope program(dir.Path());
    WriteFile(dir / kProjectorStubName, kStub);
    const Bytes movie = Movie("FWS", 10, 300);
    WriteFile(dir / "movie.swf", movie);
    WriteFile(dir / "old.exe", "an older projector, read-only");
    ASSERT_EQ(chmod((dir / "old.exe").c_str(), 0444), 0);

    for (const char* name : {"new.exe", "old.exe"}) {
        SCOPED_TRACE(name);
        const std::string exe = dir / name;
        ASSERT_TRUE(BuildProjector(exe.c_str(), (dir / "movie.swf").c_str()));
        const Bytes built = ReadFile(exe);
        // This must stop the test on failure, because the iterators below step back 8 bytes from
        // the end. The expected size is 10 + 300 + 8 = 318.
        ASSERT_EQ(built.size(), kStub.size() + movie.size() + 8);
        EXPECT_TRUE(std::equal(kStub.begin(), kStub.end(), built.begin()));
        const Bytes trailer(built.end() - 8, built.end());
        // The magic comes first, then the length 300, which is 0x012C and so is stored as 2C 01 00
        // 00.
        EXPECT_EQ(trailer, (Bytes{0x56, 0x34, 0x12, 0xFA, 0x2C, 0x01, 0x00, 0x00}));
        EXPECT_TRUE(IsProjectorFile(exe.c_str()));
        ASSERT_TRUE(ExtractMovieFromProjector(exe.c_str(), (dir / "back.swf").c_str()));
        EXPECT_EQ(ReadFile(dir / "back.swf"), movie);
        EXPECT_NE(apptest::PermissionBits(exe) & S_IWUSR, 0u);
    }
}

// The four targets reach just two files: the movie by name and by hard link, the stub by name and
// by symbolic link. A hard link has no path to resolve, so the files themselves must be compared.
TEST(BuildProjector, RefusesToWriteOntoItsOwnInputs)
{
    TempFolder dir;
    ProgramDirScope program(dir.Path());
    const std::string stub = dir / kProjectorStubName;
    const std::string movie = dir / "movie.swf";
    WriteFile(stub, kStub);
    WriteFile(movie, Movie());
    ASSERT_EQ(link(movie.c_str(), (dir / "movie-link.exe").c_str()), 0);
    ASSERT_EQ(symlink(stub.c_str(), (dir / "stub-alias.exe").c_str()), 0);

    for (const std::string& exe : {movie, dir / "movie-link.exe", stub, dir / "stub-alias.exe"}) {
        SCOPED_TRACE(exe);
        EXPECT_FALSE(BuildProjector(exe.c_str(), movie.c_str()));
    }
    EXPECT_EQ(ReadFile(movie), Movie());
    EXPECT_EQ(ReadFile(stub), kStub);
}

// Takes away one input at a time; either way the build fails and leaves no partial output.
TEST(BuildProjector, FailsWithoutStubOrMovie)
{
    TempFolder dir;
    ProgramDirScope program(dir.Path());
    WriteFile(dir / "movie.swf", Movie());
    EXPECT_FALSE(BuildProjector((dir / "a.exe").c_str(), (dir / "movie.swf").c_str()));
    EXPECT_FALSE(Exists(dir / "a.exe"));

    WriteFile(dir / kProjectorStubName, kStub);
    EXPECT_FALSE(BuildProjector((dir / "b.exe").c_str(), (dir / "missing.swf").c_str()));
    EXPECT_FALSE(Exists(dir / "b.exe"));
}

// Saving over an existing file with the disk full half way (the file size limit stands
// for it): the save fails, the old file keeps its bytes and nothing is left beside it.
TEST(SavedFiles, AWriteCutShortFailsAndLeavesTheOldFileAsItWas)
{
    TempFolder dir;
    ProgramDirScope program(dir.Path());
    WriteFile(dir / kProjectorStubName, kStub);
    const Bytes movie = Movie("FWS", 10, 4000);
    WriteFile(dir / "movie.swf", movie);
    WriteFile(dir / "game.exe", Projector(kStub, Movie("FWS", 9, 3000), 0xFA123456u, 3000));
    const std::string swf = dir / "movie.swf";
    const std::string exe = dir / "game.exe";
    struct Case {
        const char* what;
        std::string target;
        std::function<bool()> save;
    };
    // In each case the data to save is larger than half of the old target, so the limit cuts the
    // write: game.exe has 3018 bytes and a limit of 1509, movie.swf has 4000 and a limit of 2000.
    // The lambdas hold references to the locals above, which outlive the loop.
    const Case cases[] = {
        {"projector over a projector", exe, [&] { return BuildProjector(exe.c_str(), swf.c_str()); }},
        {"movie of a projector over a movie", swf, [&] { return ExtractMovieFromProjector(exe.c_str(), swf.c_str()); }},
        {"copy over a projector", exe, [&] { return CopyFileRetry(exe.c_str(), swf.c_str()); }},
        {"extracted file over an earlier one", exe, [&] { return WriteExportFile(exe, movie.data(), movie.size()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes before = ReadFile(c.target);
        EXPECT_EQ(rwtest::WriteUnderFileSizeLimit(before.size() / 2, c.save), 0);
        EXPECT_EQ(ReadFile(c.target), before);
        // The stub, movie.swf and game.exe make three; a temporary file left by a failed save
        // would be the fourth.
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            files += entry.is_regular_file();
        EXPECT_EQ(files, 3u);
    }
}

// Save As projector takes only a movie read from a regular file (never waiting on a pipe
// or reading a device without end) and never writes onto a folder or changes its
// permissions.
TEST(BuildProjector, IsMadeOnlyOfAMovieInARegularFile)
{
    TempFolder dir;
    ProgramDirScope program(dir.Path());
    WriteFile(dir / kProjectorStubName, kStub);
    WriteFile(dir / "empty.swf", Bytes());
    WriteFile(dir / "text.swf", "hello, world\n");
    WriteFile(dir / "junk.swf", Movie("CWS", 10, 300));   // a signature, then no zlib stream
    WriteFile(dir / "short.swf", Movie("FWS", 10, 12));   // no room for the header facts
    WriteFile(dir / "movie.swf", Movie("FWS", 10, 300));
    WriteFile(dir / "lzma.swf", Movie("ZWS", 13, 300));   // read, but not a stub's movie
    ASSERT_EQ(mkfifo((dir / "pipe.swf").c_str(), 0600), 0);
    const std::string exe = dir / "out.exe";
    struct Case {
        std::string source;
        bool built;
    };
    const Case cases[] = {
        {dir / "pipe.swf", false}, {"/dev/zero", false},    {dir / "empty.swf", false}, {dir / "text.swf", false},
        {dir / "junk.swf", false}, {dir / "short.swf", false}, {dir / "lzma.swf", false}, {dir / "movie.swf", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Removes what an earlier case may have built, so that Exists speaks for this case alone.
        unlink(exe.c_str());
        EXPECT_EQ(BuildProjector(exe.c_str(), c.source.c_str()), c.built);
        EXPECT_EQ(Exists(exe), c.built);
    }
    const std::string folder = dir / "read-only";
    ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
    // The source is the movie that was just accepted, so the refusal can only be due to the target
    // being a folder.
    EXPECT_FALSE(BuildProjector(folder.c_str(), (dir / "movie.swf").c_str()));
    EXPECT_EQ(apptest::PermissionBits(folder), 0555u);
    chmod(folder.c_str(), 0755);
}
