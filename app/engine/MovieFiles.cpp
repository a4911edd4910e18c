#include "MovieFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <vector>

#include "FilePaths.h"
#include "UniqueFd.h"

namespace {

constexpr uint64_t kTrailerLength = 8;
constexpr uint64_t kShortestProjector = 15;
constexpr uint64_t kShortestMovie = 9;   // a header of 8 bytes is not a movie yet
constexpr size_t kCopyChunk = 64 * 1024;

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

bool ReadExactly(int fd, uint64_t offset, void* buffer, size_t length)
{
    auto* p = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        const ssize_t n = pread(fd, p, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteExactly(int fd, const void* buffer, size_t length)
{
    const auto* p = static_cast<const unsigned char*>(buffer);
    while (length > 0) {
        const ssize_t n = write(fd, p, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

uint32_t ReadLE32(const unsigned char* p)
{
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
    if (!ReadExactly(fd, offset, head, sizeof head))
        return false;
    const bool signature = (head[0] == 'F' || head[0] == 'C') && head[1] == 'W' && head[2] == 'S';
    return signature && head[3] != 0;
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
    if (!ReadExactly(file.fd.Get(), file.size - kTrailerLength, trailer, sizeof trailer))
        return false;
    if (ReadLE32(trailer) != kProjectorMagic)
        return false;
    const uint64_t length = ReadLE32(trailer + 4);
    if (length < kShortestMovie || length > file.size - kTrailerLength)
        return false;
    out.offset = file.size - kTrailerLength - length;
    out.length = length;
    return HasMovieSignatureAt(file.fd.Get(), out.offset);
}

// Copies length bytes from offset of one file to the current position of another.
bool StreamRange(int from, uint64_t offset, uint64_t length, int to)
{
    std::vector<unsigned char> buffer(kCopyChunk);
    while (length > 0) {
        const size_t step = length < buffer.size() ? static_cast<size_t>(length) : buffer.size();
        if (!ReadExactly(from, offset, buffer.data(), step) || !WriteExactly(to, buffer.data(), step))
            return false;
        offset += step;
        length -= step;
    }
    return true;
}

// Copies a whole file from its current position to its end; counts the bytes.
bool StreamToEnd(int from, int to, uint64_t& copied)
{
    std::vector<unsigned char> buffer(kCopyChunk);
    copied = 0;
    for (;;) {
        const ssize_t n = read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!WriteExactly(to, buffer.data(), static_cast<size_t>(n)))
            return false;
        copied += static_cast<uint64_t>(n);
    }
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
    UniqueFd out = OpenForReplacing(moviePath, 0644, {&projector.st}).fd;
    if (!out.IsOpen())
        return false;
    if (!StreamRange(projector.fd.Get(), movie.offset, movie.length, out.Get()))
        return false;
    return out.Close();
}

std::string ExtractProjectorMovieBeside(const char* projectorPath)
{
    OpenedFile projector;
    EmbeddedMovie movie;
    if (!OpenRegular(projectorPath, projector) || !LocateEmbeddedMovie(projector, movie))
        return std::string();
    const std::string folder = GetFolderPart(projectorPath);
    const std::string where = folder == projectorPath ? std::string(".") : folder;
    TempFile temp;
    if (!CreateTempFile(temp, "swf", where.c_str(), ".~pre"))
        return std::string();
    const bool copied = StreamRange(projector.fd.Get(), movie.offset, movie.length, temp.fd.Get());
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
    if (movie.size > UINT32_MAX)
        return false;
    UniqueFd out = OpenForReplacing(exePath, (stub.st.st_mode & 0777) | S_IWUSR, {&movie.st, &stub.st}).fd;
    if (!out.IsOpen())
        return false;
    uint64_t stubBytes = 0;
    uint64_t movieBytes = 0;
    if (!StreamToEnd(stub.fd.Get(), out.Get(), stubBytes) || !StreamToEnd(movie.fd.Get(), out.Get(), movieBytes))
        return false;
    if (movieBytes > UINT32_MAX)
        return false;
    unsigned char trailer[kTrailerLength];
    WriteLE32(trailer, kProjectorMagic);
    WriteLE32(trailer + 4, static_cast<uint32_t>(movieBytes));
    if (!WriteExactly(out.Get(), trailer, sizeof trailer))
        return false;
    return out.Close();
}
