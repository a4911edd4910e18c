// Writing a tag header into bytes of one's own.
#pragma once

#include <cstdint>

// The header of a tag with code and body length at out (2 bytes, or 6 in the long form, for
// which the short form's length field reads 0x3F). Answers the bytes written.
int WriteTagHeader(uint8_t* out, int code, uint32_t bodyLength, bool longForm);
