// The tag header: its reader and the writers of the short and long forms.
#include "swf/codecs/TagHeaderCodec.h"

#include "SWFTags.h"

#include "swf/io/BitStream.h"

// Packs a tag code and body length into a little-endian header and reads it back. The first 16-bit
// word holds the code above six bits of length, and a length field of 0x3F says that a 32-bit
// length follows. Alloc picks the form; the chosen allocator records code, length and header size,
// obtains one buffer for header and body, and writes the header at its start. The body bytes are
// left to the caller.
int WriteTagHeader(uint8_t* out, int code, uint32_t bodyLength, bool longForm)
{
    if (!longForm) {
        // Only six bits of the length survive, so the short form needs a length below 63. Code 11
        // with 20 bytes gives 0x02D4, stored as D4 02.
        const uint16_t head = static_cast<uint16_t>((bodyLength & 0x3F) | (static_cast<uint32_t>(code) << 6));
        out[0] = static_cast<uint8_t>(head & 0xFF);
        out[1] = static_cast<uint8_t>(head >> 8);
        return 2;
    }
    const uint16_t head = static_cast<uint16_t>((static_cast<uint32_t>(code) << 6) | 0x3F);
    out[0] = static_cast<uint8_t>(head & 0xFF);
    out[1] = static_cast<uint8_t>(head >> 8);
    out[2] = static_cast<uint8_t>(bodyLength & 0xFF);
    out[3] = static_cast<uint8_t>((bodyLength >> 8) & 0xFF);
    out[4] = static_cast<uint8_t>((bodyLength >> 16) & 0xFF);
    out[5] = static_cast<uint8_t>(bodyLength >> 24);
    return 6;
}

int TagBase::AllocLong(int code, int bodyLength)
{
    m_code = code;
    m_length = bodyLength;
    m_headerLength = 6;
    uint32_t body = static_cast<uint32_t>(bodyLength);
    uint8_t* block = AllocTagBuffer(static_cast<int64_t>(body) + 6);
    m_raw = block;
    if (block == nullptr)
        return 1;
    WriteTagHeader(block, code, body, true);
    return 1;
}

int TagBase::AllocShort(int code, int bodyLength)
{
    m_code = code;
    m_length = bodyLength;
    m_headerLength = 2;
    uint32_t body = static_cast<uint32_t>(bodyLength);
    uint8_t* block = AllocTagBuffer(static_cast<int64_t>(body) + 2);
    m_raw = block;
    if (block == nullptr)
        return 1;
    WriteTagHeader(block, code, body, false);
    return 1;
}

int TagBase::Alloc(int code, int bodyLength)
{
    // 62 is the longest short body, since 63 in the length field announces the long form.
    if (static_cast<uint32_t>(bodyLength) < 63)
        return AllocShort(code, bodyLength);
    return AllocLong(code, bodyLength);
}

bool ReadTagHeader(const unsigned char* p, size_t avail, int& code, uint32_t& length, int& headerLength)
{
    if (p == nullptr || avail < 2)
        return false;
    uint16_t head = static_cast<uint16_t>(p[0] | (p[1] << 8));
    code = head >> 6;
    length = head & 0x3F;
    headerLength = 2;
    if (length == 0x3F) {
        // A cut-off long header fails after code and length were set, so the outputs count only
        // when the answer is true.
        if (avail < 6)
            return false;
        length = static_cast<uint32_t>(p[2]) | (static_cast<uint32_t>(p[3]) << 8) |
                 (static_cast<uint32_t>(p[4]) << 16) | (static_cast<uint32_t>(p[5]) << 24);
        headerLength = 6;
    }
    return true;
}
