// Writing a file over an existing path without ever losing it: the new bytes go to an
// exclusively created file beside the target, which is renamed over the target only once
// it is complete and on disk. Whatever goes wrong before (a write error, a full disk, a
// file size limit, a cancelled write), the target keeps its old bytes, or stays absent.
// Shared by the movie library's writers and the program's file helpers.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string>

class CReplacingFile {
public:
    // The mode of the new file: the target's own when it exists, else 0666 less the umask.
    static constexpr int kTargetMode = -1;

    CReplacingFile() = default;
    ~CReplacingFile() { Abandon(); }
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // Creates the new file beside path (a symbolic link is followed to the file it names).
    // False when path is empty, names anything but a regular file or nothing, names one of
    // the files in keep (device and inode), or its folder takes no new file; IsKept then
    // tells the refusals for keep apart.
    bool Open(const char* path, int mode = kTargetMode, std::initializer_list<const struct stat*> keep = {});
    bool IsOpen() const { return m_fd >= 0; }
    bool IsKept() const { return m_kept; }

    // The new file's descriptor, for writes of one's own (not mixed with Stream).
    int Descriptor() const { return m_fd; }
    // A buffered stream over the new file, made on first use; null when none can be made.
    FILE* Stream();
    // Writes all of data; false on any error (the file is then abandoned at Commit).
    bool Write(const void* data, size_t length);

    // Flushes the new file to disk, gives it its mode and renames it over the target.
    // False on any failure: the new file is removed and the target left as it was.
    bool Commit();
    // Removes the new file; the target stays as it was.
    void Abandon();

private:
    bool CloseNew();
    bool SyncIfReplacing() const;

    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    FILE* m_stream = nullptr;
    bool m_failed = false;
    bool m_kept = false;
    bool m_hadTarget = false;
    int m_mode = kTargetMode;
};
