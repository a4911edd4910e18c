// Plain descriptor I/O of the engine: whole reads and writes that retry after signals
// and short transfers, and copies through one fixed-size buffer (never the whole file).
#pragma once

#include <cstddef>
#include <cstdint>

// Reads exactly length bytes at offset; false on an error or an early end of file.
bool ReadExactlyAt(int fd, uint64_t offset, void* buffer, size_t length);
// Writes all length bytes at the current position.
bool WriteExactly(int fd, const void* buffer, size_t length);
// Copies from the current position of one descriptor to its end; copied counts the bytes.
bool CopyToEnd(int from, int to, uint64_t& copied);
// Copies length bytes from offset of one descriptor to the current position of another.
bool CopyRange(int from, uint64_t offset, uint64_t length, int to);
