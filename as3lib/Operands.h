// Integer encodings of the ABC format, shared by the block reader and the method
// body decompiler so that every reader decodes them the same way.
#pragma once

#include <cstdint>

namespace Ostrelin {

// A variable-length unsigned integer: up to five bytes, seven bits each, low bits first;
// the fifth byte gives the top four bits. `next(uint8_t&)` yields the following byte, or
// false at the end of the data; the result is then false and `value` holds the bits read
// so far.
template <class NextByte>
bool DecodeU30(NextByte&& next, uint32_t& value)
{
    value = 0;
    for (int i = 0; i < 5; ++i) {
        uint8_t b = 0;
        if (!next(b))
            return false;
        if (i == 4) {
            value |= static_cast<uint32_t>(b & 0x0F) << 28;
            break;
        }
        value |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
        if (!(b & 0x80))
            break;
    }
    return true;
}

// A three-byte little-endian value widened to a signed 32-bit integer.
inline int32_t SignExtend24(uint32_t raw)
{
    if (raw & 0x800000)
        raw |= 0xFF000000u;
    return static_cast<int32_t>(raw);
}

}  // namespace Ostrelin
