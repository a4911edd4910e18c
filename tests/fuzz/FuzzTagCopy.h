// A tag of the given code with a long header and exactly the body's bytes behind it, so
// that a reader over it sees no byte past the body (the sanitizers report any read past).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

inline std::unique_ptr<uint8_t[]> ExactTagCopy(int code, const uint8_t* body, size_t length)
{
    auto raw = std::make_unique<uint8_t[]>(length + 6);
    const uint32_t head = static_cast<uint32_t>(code) << 6 | 0x3F;
    raw[0] = static_cast<uint8_t>(head);
    raw[1] = static_cast<uint8_t>(head >> 8);
    for (int i = 0; i < 4; ++i)
        raw[2 + i] = static_cast<uint8_t>(length >> (8 * i));
    if (length)
        std::memcpy(raw.get() + 6, body, length);
    return raw;
}
