/*
 * Reads, writes and copies whole byte counts over POSIX descriptors. The loops go on after short
 * transfers and retry calls interrupted by a signal. The copy functions move data through a 64 KB
 * buffer and build on ReadExactlyAt and WriteExactly.
 */
#include "FileIo.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

constexpr size_t kCopyChunk = 64 * 1024;

}  // namespace

bool ReadExactlyAt(int fd, uint64_t offset, void* buffer, size_t length)
{
    auto* p = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        const ssize_t n = pread(fd, p, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 is the end of the file before length bytes were read, which counts as
        // failure.
        if (n <= 0)
            return false;
        p += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Writes at the descriptor's current position. After a failure part of the data may already have
// been written.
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

bool CopyToEnd(int from, int to, uint64_t& copied)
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
        // Only chunks written in full are counted.
        copied += static_cast<uint64_t>(n);
    }
}

bool CopyRange(int from, uint64_t offset, uint64_t length, int to)
{
    std::vector<unsigned char> buffer(kCopyChunk);
    while (length > 0) {
        // A length of 150000 is copied in steps of 65536, 65536 and 18928 bytes. Since pread is
        // used, the source's own file position does not move.
        const size_t step = length < buffer.size() ? static_cast<size_t>(length) : buffer.size();
        if (!ReadExactlyAt(from, offset, buffer.data(), step) || !WriteExactly(to, buffer.data(), step))
            return false;
        offset += step;
        length -= step;
    }
    return true;
}
