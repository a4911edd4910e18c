/*
 * Works on path text and on the file system through plain system calls, reporting failure as an
 * empty string, false or a closed descriptor. The program folder is the one piece of shared state:
 * it sits behind a mutex, is filled on first use or by SetProgramDir, and serves as the base for
 * MakeProgramPath and the last resort for temporary files. A copy goes from CopyFileRetry to
 * CopyOnce, which opens the source through OpenRegularForReading and puts the result in place with
 * a final commit.
 */
#include "FilePaths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "FileIo.h"
#include "ReplacingFile.h"

namespace {

struct ProgramDirCache {
    std::mutex mutex;
    std::string folder;
    // Kept apart from folder because an empty folder is also a remembered answer: a failed lookup
    // is not repeated.
    bool known = false;
};

ProgramDirCache& ProgramDir()
{
    // A function-local static is built on the first call, under the language's own locking, so it
    // also works while other globals are still being constructed.
    static ProgramDirCache cache;
    return cache;
}

std::string ReadExecutablePath()
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::string();
        // readlink adds no terminating zero and cuts a long target silently, so only a result
        // shorter than the buffer is known to be whole. A 256-byte result in the first buffer may
        // be cut and is read again with 512 bytes, doubling up to 65536.
        if (static_cast<size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(n));
        if (buffer.size() >= 65536)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// TMPDIR counts only when it is absolute and names an existing folder; otherwise /tmp is tried,
// then the program folder, which may be empty.
std::string TemporaryFolder()
{
    const char* env = std::getenv("TMPDIR");
    if (env != nullptr && env[0] == '/' && IsFolder(env))
        return env;
    if (IsFolder("/tmp"))
        return "/tmp";
    return GetProgramDir();
}

enum class CopyOutcome { kCopied, kSameFile, kFailed };

CopyOutcome CopyOnce(const char* destination, const char* source)
{
    struct stat in;
    UniqueFd from = OpenRegularForReading(source, in);
    if (!from.IsOpen())
        return CopyOutcome::kFailed;
    CReplacingFile to;
    // Permissions keep the nine rwx bits and gain owner write, so 0444 becomes 0644; set-id and
    // sticky bits are dropped. The source's record goes along so that a destination which is the
    // same file can be told from a real failure by IsKept.
    if (!to.Open(destination, static_cast<int>((in.st_mode & 0777) | S_IWUSR), {&in}))
        return to.IsKept() ? CopyOutcome::kSameFile : CopyOutcome::kFailed;
    // Copies the size recorded when the source was opened, so bytes appended to it later are not
    // included.
    if (!CopyRange(from.Get(), 0, static_cast<uint64_t>(in.st_size), to.Descriptor()))
        return CopyOutcome::kFailed;
    return to.Commit() ? CopyOutcome::kCopied : CopyOutcome::kFailed;
}

}  // namespace

std::string GetProgramDir()
{
    ProgramDirCache& cache = ProgramDir();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // The lock is held during the lookup, so concurrent first callers wait for one result.
    // "/usr/bin/app" gives "/usr/bin", and "/app" gives "/" rather than an empty string.
    if (!cache.known) {
        const std::string exe = ReadExecutablePath();
        const size_t slash = exe.rfind('/');
        if (slash == std::string::npos)
            cache.folder.clear();
        else
            cache.folder = slash == 0 ? std::string("/") : exe.substr(0, slash);
        cache.known = true;
    }
    return cache.folder;
}

void SetProgramDir(std::string folder)
{
    ProgramDirCache& cache = ProgramDir();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // Stops at one character so that "/" survives, while "/opt/x//" becomes "/opt/x".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    cache.folder = std::move(folder);
    cache.known = true;
}

// With folder "/opt/x", the name "../y/./z" gives "/opt/y/z". Symbolic links are not consulted, so
// ".." after a linked folder drops the link's name. An empty name gives the folder itself, because
// the separator left by the join is stripped at the end.
std::string MakeProgramPath(const char* folder, std::string_view fileName)
{
    const std::string base = folder != nullptr ? std::string(folder) : GetProgramDir();
    std::filesystem::path joined;
    if (!fileName.empty() && fileName.front() == '/')
        joined = std::filesystem::path(fileName);
    else
        joined = std::filesystem::path(base) / std::filesystem::path(fileName);
    std::string result = joined.lexically_normal().string();
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

std::string GetFileNamePart(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string GetFileExtPart(std::string_view path)
{
    const size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::string GetFolderPart(std::string_view path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return std::string(path);
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::string ReplaceFileExt(std::string_view path, std::string_view newExt)
{
    // Only a dot of the file name counts: a dot in a folder name never cuts the path.
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    std::string result;
    // A leading dot is part of the name, not an extension: with newExt "txt", "/a/.rc" becomes
    // "/a/.rctxt", while "/a/b.c" becomes "/a/b.txt".
    if (dot != std::string_view::npos && dot > nameStart)
        result.assign(path.substr(0, dot + 1));
    else
        result.assign(path);
    result.append(newExt);
    return result;
}

UniqueFd OpenRegularForReading(const char* path, struct stat& st)
{
    if (path == nullptr)
        return UniqueFd();
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging. The type is then checked
    // on the open descriptor, so st describes the file actually opened even if the name is changed
    // meanwhile.
    UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.IsOpen() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return UniqueFd();
    return fd;
}

bool IsSameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool CopyFileRetry(const char* destination, const char* source)
{
    if (destination == nullptr || source == nullptr)
        return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Copying a file onto itself ends the loop as a success; only kFailed earns another
        // attempt.
        if (CopyOnce(destination, source) != CopyOutcome::kFailed)
            return true;
    }
    return false;
}

bool CreateTempFile(TempFile& out, const char* extension, const char* folder, const char* prefix)
{
    out.path.clear();
    out.fd.Reset();
    std::string base = folder != nullptr && folder[0] != '\0' ? std::string(folder) : TemporaryFolder();
    if (base.empty() || base.size() > kMaxPathChars)
        return false;
    if (base.back() != '/')
        base.push_back('/');
    const std::string tail = std::string(".") + (extension != nullptr ? extension : "tmp");
    base += prefix != nullptr ? prefix : "~";
    for (int n = 0; n < INT_MAX; ++n) {
        std::string candidate = base + std::to_string(n) + tail;
        const int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            out.path = std::move(candidate);
            out.fd = UniqueFd(fd);
            return true;
        }
        // An interrupted open steps n back so that the loop's increment tries the same number
        // again. Errors other than a taken name end the search, since another number would not
        // help.
        if (errno == EINTR)
            --n;
        else if (errno != EEXIST)
            return false;
    }
    return false;
}

bool IsValidDirectoryPath(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return false;
    for (size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c < 32)
            return false;
        // A single trailing '/' passes, because only a '/' followed by another is refused.
        if (c == '/' && i + 1 < path.size() && path[i + 1] == '/')
            return false;
    }
    return true;
}

bool CreateDirectoryChain(std::string_view path)
{
    if (path.size() > kMaxPathChars || !IsValidDirectoryPath(path))
        return false;
    auto ensureFolder = [](const std::string& folder) {
        struct stat st;
        if (stat(folder.c_str(), &st) == 0)
            return S_ISDIR(st.st_mode);
        if (mkdir(folder.c_str(), 0777) == 0)
            return true;
        // Another process may create the folder between the stat and the mkdir; that counts as
        // success if the name now leads to a folder.
        return errno == EEXIST && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    // The search starts at 1 to skip the root. "/a/b" checks "/a" here and "/a/b" after the loop,
    // so a parent exists before its child is made.
    for (size_t slash = path.find('/', 1); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
        if (!ensureFolder(std::string(path.substr(0, slash))))
            return false;
    }
    return ensureFolder(std::string(path));
}
