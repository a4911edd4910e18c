// Random-access reading of a byte stream: what a source filter offers its parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rwsound {

class ByteReader {
public:
    virtual ~ByteReader() = default;
    virtual int64_t Length() const = 0;
    // Copies up to `count` bytes from `position`; returns the count copied (0 at the end).
    virtual size_t ReadAt(int64_t position, void* buffer, size_t count) const = 0;
    // The whole stream as one block, when the reader holds it so; else null.
    virtual const uint8_t* Contiguous() const { return nullptr; }
};

// A block of memory that the caller keeps alive and unchanged.
class MemoryByteReader : public ByteReader {
public:
    MemoryByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(data == nullptr ? 0 : size) {}
    int64_t Length() const override { return static_cast<int64_t>(m_size); }
    size_t ReadAt(int64_t position, void* buffer, size_t count) const override
    {
        if (position < 0 || uint64_t(position) >= m_size)
            return 0;
        const size_t n = count < m_size - size_t(position) ? count : m_size - size_t(position);
        std::memcpy(buffer, m_data + position, n);
        return n;
    }
    const uint8_t* Contiguous() const override { return m_data; }
    const uint8_t* Data() const { return m_data; }

private:
    const uint8_t* m_data;
    size_t m_size;
};

}  // namespace rwsound
