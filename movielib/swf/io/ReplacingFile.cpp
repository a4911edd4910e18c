#include "ReplacingFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kDefaultUmask = 022;

// The process's umask, read without changing it (umask() itself would, for a moment,
// for every thread).
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "Umask:") == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    return kDefaultUmask;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool IsOneOf(const struct stat& file, std::initializer_list<const struct stat*> keep)
{
    for (const struct stat* kept : keep)
        if (kept != nullptr && kept->st_dev == file.st_dev && kept->st_ino == file.st_ino)
            return true;
    return false;
}

// The file a path leads to: a symbolic link is followed, so the file it names is the one
// replaced (the link stays). Empty when a link leads nowhere.
std::string ResolveTarget(const char* path)
{
    struct stat link;
    if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    char resolved[PATH_MAX];
    return realpath(path, resolved) != nullptr ? std::string(resolved) : std::string();
}

// Creates a new file of a name nobody has in folder, never through a link.
int CreateExclusive(const std::string& folder, std::string& name)
{
    std::random_device seed;
    std::mt19937_64 random((static_cast<uint64_t>(seed()) << 32) ^ static_cast<uint64_t>(getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tail[32];
        std::snprintf(tail, sizeof tail, "/.~rw%012llx.tmp", static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        name = folder + tail;
        const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || (errno != EEXIST && errno != EINTR))
            return fd;
    }
    return -1;
}

}  // namespace

bool CReplacingFile::Open(const char* path, int mode, std::initializer_list<const struct stat*> keep)
{
    Abandon();
    m_kept = false;
    m_failed = false;
    if (path == nullptr || path[0] == '\0')
        return false;
    m_target = ResolveTarget(path);
    if (m_target.empty())
        return false;
    struct stat existing;
    const bool exists = stat(m_target.c_str(), &existing) == 0;
    if (exists && IsOneOf(existing, keep)) {
        m_kept = true;
        return false;
    }
    // Only a regular file is replaced: never a folder, a device or a pipe.
    if (exists ? !S_ISREG(existing.st_mode) : errno != ENOENT)
        return false;
    if (mode != kTargetMode)
        m_mode = mode & 07777;
    else
        m_mode = static_cast<int>(exists ? existing.st_mode & 07777 : kNewFileMode & ~CurrentUmask());
    m_hadTarget = exists;
    m_fd = CreateExclusive(FolderOf(m_target), m_temp);
    if (m_fd < 0)
        m_temp.clear();
    return m_fd >= 0;
}

FILE* CReplacingFile::Stream()
{
    if (m_stream == nullptr && m_fd >= 0)
        m_stream = fdopen(m_fd, "wb");
    return m_stream;
}

bool CReplacingFile::Write(const void* data, size_t length)
{
    if (m_fd < 0 || m_failed)
        return false;
    if (length == 0)
        return true;
    if (m_stream != nullptr) {
        m_failed = std::fwrite(data, 1, length, m_stream) != length || std::ferror(m_stream) != 0;
        return !m_failed;
    }
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(m_fd, p, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_failed = true;
            return false;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Flushes and closes the new file; answers whether every byte reached the disk.
bool CReplacingFile::CloseNew()
{
    bool ok = !m_failed;
    if (m_stream != nullptr) {
        ok = std::fflush(m_stream) == 0 && std::ferror(m_stream) == 0 && ok;
        ok = ok && fchmod(m_fd, static_cast<mode_t>(m_mode)) == 0 && SyncIfReplacing();
        ok = std::fclose(m_stream) == 0 && ok;
    } else if (m_fd >= 0) {
        ok = ok && fchmod(m_fd, static_cast<mode_t>(m_mode)) == 0 && SyncIfReplacing();
        ok = ::close(m_fd) == 0 && ok;
    }
    m_stream = nullptr;
    m_fd = -1;
    return ok;
}

// Only bytes that replace an existing file must be on disk before the rename: a new name
// loses nothing if the system stops before the data reaches the disk. Extracting thousands
// of new files is spared a flush each.
bool CReplacingFile::SyncIfReplacing() const
{
    return !m_hadTarget || fsync(m_fd) == 0;
}

bool CReplacingFile::Commit()
{
    if (m_temp.empty())
        return false;
    const bool complete = CloseNew();
    if (!complete || std::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        unlink(m_temp.c_str());
        m_temp.clear();
        return false;
    }
    m_temp.clear();
    return true;
}

void CReplacingFile::Abandon()
{
    if (m_stream != nullptr)
        std::fclose(m_stream);
    else if (m_fd >= 0)
        ::close(m_fd);
    m_stream = nullptr;
    m_fd = -1;
    if (!m_temp.empty())
        unlink(m_temp.c_str());
    m_temp.clear();
}
