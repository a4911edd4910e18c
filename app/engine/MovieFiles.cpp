/*
 * Recognises movies and projectors, takes the movie out of a projector and puts a new projector
 * together. Each input is opened once, and the checks and copies then use that descriptor and the
 * size seen at opening. A projector is read from its end: the trailer gives the movie's length,
 * the offset follows from that, and no copy starts until the bytes there carry a movie signature.
 * Output goes to a replacing file, which needs a final commit, or to a temporary file that is
 * removed when the copy fails.
 */
#include "MovieFiles.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "FileIo.h"
#include "FilePaths.h"
#include "ReplacingFile.h"
#include "UniqueFd.h"

namespace {

constexpr uint64_t kTrailerLength = 8;
constexpr uint64_t kShortestProjector = 15;
constexpr uint64_t kShortestMovie = 9;   // a header of 8 bytes is not a movie yet

// The stat data is kept because the writers hand it to the output file, which refuses a path that
// names one of its own inputs.
struct OpenedFile {
    UniqueFd fd;
    uint64_t size = 0;
    struct stat st {};
};

bool OpenRegular(const char* path, OpenedFile& out)
{
    out.fd = OpenRegularForReading(path, out.st);
    out.size = out.fd.IsOpen() ? static_cast<uint64_t>(out.st.st_size) : 0;
    return out.fd.IsOpen();
}

uint32_t ReadLE32(const unsigned char* p)
{
    // Widened before shifting, as a top byte of 0xFA shifted by 24 would not fit a signed int. The
    // bytes 56 34 12 FA read as 0xFA123456.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void WriteLE32(unsigned char* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool HasMovieSignatureAt(int fd, uint64_t offset)
{
    unsigned char head[4];
    if (!ReadExactlyAt(fd, offset, head, sizeof head))
        return false;
    // Accepts LZMA movies (ZWS) besides plain and zlib ones; BuildProjector turns them down later
    // through the header facts.
    const bool signature = (head[0] == 'F' || head[0] == 'C' || head[0] == 'Z') && head[1] == 'W' && head[2] == 'S';
    return signature && head[3] != 0;
}

// The header facts after the signature (frame rectangle, rate and count) read from the
// movie at offset: a signature alone, or a compressed stream that inflates to nothing,
// is no movie.
bool HasHeaderFactsAt(int fd, uint64_t offset, uint64_t fileSize)
{
    constexpr size_t kFactsRoom = 21;   // the widest rectangle (17 bytes), rate and count
    unsigned char head[8 + 512];
    const uint64_t present = std::min<uint64_t>(fileSize - offset, sizeof head);
    if (present <= 8 || !ReadExactlyAt(fd, offset, head, static_cast<size_t>(present)))
        return false;
    unsigned char facts[kFactsRoom];
    size_t factsLength = 0;
    if (head[0] == 'Z')
        return false;   // LZMA movies are read, but a projector carries a movie the stub inflates
    if (head[0] == 'F') {
        factsLength = std::min<size_t>(static_cast<size_t>(present) - 8, kFactsRoom);
        std::memcpy(facts, head + 8, factsLength);
    } else {
        z_stream zs{};
        if (inflateInit(&zs) != Z_OK)
            return false;
        zs.next_in = head + 8;
        zs.avail_in = static_cast<uInt>(present - 8);
        zs.next_out = facts;
        zs.avail_out = kFactsRoom;
        // The input is cut at 512 bytes and the output at 21, so the stream need not reach its
        // end. The number of bytes that came out decides, not the return code.
        inflate(&zs, Z_SYNC_FLUSH);
        factsLength = kFactsRoom - zs.avail_out;
        inflateEnd(&zs);
    }
    if (factsLength == 0)
        return false;
    // The top five bits of the first byte give the width of each of the four rectangle fields. For
    // 0x78 that is 15: 5 + 60 = 65 bits, rounded up to 9 bytes, plus 4 for rate and count makes
    // 13.
    const size_t rectBits = 5 + 4 * static_cast<size_t>(facts[0] >> 3);
    return factsLength >= (rectBits + 7) / 8 + 4;
}

// Where the movie of a projector lies, once the trailer has been checked against the file.
struct EmbeddedMovie {
    uint64_t offset = 0;
    uint64_t length = 0;
};

bool LocateEmbeddedMovie(const OpenedFile& file, EmbeddedMovie& out)
{
    if (file.size < kShortestProjector)
        return false;
    unsigned char trailer[kTrailerLength];
    if (!ReadExactlyAt(file.fd.Get(), file.size - kTrailerLength, trailer, sizeof trailer))
        return false;
    if (ReadLE32(trailer) != kProjectorMagic)
        return false;
    const uint64_t length = ReadLE32(trailer + 4);
    if (length < kShortestMovie || length > file.size - kTrailerLength)
        return false;
    // The length was checked against the file first, so this cannot wrap: 1000 bytes with a
    // 300-byte movie give offset 692. The result is filled in before the signature test, so it
    // counts only when the function answers true.
    out.offset = file.size - kTrailerLength - length;
    out.length = length;
    return HasMovieSignatureAt(file.fd.Get(), out.offset);
}

}  // namespace

bool IsSWFFile(const char* path)
{
    OpenedFile file;
    if (!OpenRegular(path, file) || file.size < kShortestMovie)
        return false;
    return HasMovieSignatureAt(file.fd.Get(), 0);
}

bool IsProjectorFile(const char* path)
{
    OpenedFile file;
    EmbeddedMovie movie;
    return OpenRegular(path, file) && LocateEmbeddedMovie(file, movie);
}

bool IsMovieFile(const char* path)
{
    if (path == nullptr)
        return false;
    const std::string ext = GetFileExtPart(path);
    if (strcasecmp(ext.c_str(), "swf") == 0)
        return IsSWFFile(path);
    if (strcasecmp(ext.c_str(), "exe") == 0)
        return IsProjectorFile(path);
    return false;
}

bool ExtractMovieFromProjector(const char* projectorPath, const char* moviePath)
{
    OpenedFile projector;
    EmbeddedMovie movie;
    if (moviePath == nullptr || !OpenRegular(projectorPath, projector) || !LocateEmbeddedMovie(projector, movie))
        return false;
    CReplacingFile out;
    if (!out.Open(moviePath, 0644, {&projector.st}))
        return false;
    if (!CopyRange(projector.fd.Get(), movie.offset, movie.length, out.Descriptor()))
        return false;
    return out.Commit();
}

std::string ExtractProjectorMovieBeside(const char* projectorPath)
{
    OpenedFile projector;
    EmbeddedMovie movie;
    if (!OpenRegular(projectorPath, projector) || !LocateEmbeddedMovie(projector, movie))
        return std::string();
    const std::string folder = GetFolderPart(projectorPath);
    // A folder equal to the path itself means the name has no folder, so the current directory is
    // used.
    const std::string where = folder == projectorPath ? std::string(".") : folder;
    TempFile temp;
    if (!CreateTempFile(temp, "swf", where.c_str(), ".~pre"))
        return std::string();
    const bool copied = CopyRange(projector.fd.Get(), movie.offset, movie.length, temp.fd.Get());
    // Close runs first so that the descriptor is closed even after a failed copy, and its result
    // counts because a write error can surface there.
    if (!temp.fd.Close() || !copied) {
        unlink(temp.path.c_str());
        return std::string();
    }
    return temp.path;
}

bool BuildProjector(const char* exePath, const char* moviePath)
{
    if (exePath == nullptr)
        return false;
    const std::string stubPath = MakeProgramPath(nullptr, kProjectorStubName);
    OpenedFile stub;
    OpenedFile movie;
    if (!OpenRegular(stubPath.c_str(), stub) || !OpenRegular(moviePath, movie))
        return false;
    // Only a movie becomes a projector.
    if (movie.size > UINT32_MAX || !HasMovieSignatureAt(movie.fd.Get(), 0) ||
        !HasHeaderFactsAt(movie.fd.Get(), 0, movie.size))
        return false;
    CReplacingFile out;
    // The projector takes the stub's permission bits plus owner write: 0555 becomes 0755.
    if (!out.Open(exePath, static_cast<int>((stub.st.st_mode & 0777) | S_IWUSR), {&movie.st, &stub.st}))
        return false;
    // Both copies stop at the sizes seen when the files were opened.
    if (!CopyRange(stub.fd.Get(), 0, stub.size, out.Descriptor()) ||
        !CopyRange(movie.fd.Get(), 0, movie.size, out.Descriptor()))
        return false;
    unsigned char trailer[kTrailerLength];
    WriteLE32(trailer, kProjectorMagic);
    // The cast loses nothing, as a longer movie was refused above.
    WriteLE32(trailer + 4, static_cast<uint32_t>(movie.size));
    if (!WriteExactly(out.Descriptor(), trailer, sizeof trailer))
        return false;
    return out.Commit();
}
