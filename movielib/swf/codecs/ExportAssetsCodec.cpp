// The ExportAssets reader.
#include "SWFTags.h"

#include "swf/io/BitStream.h"
#include "swf/CodePage.h"

// The body is a UI16 count, then a UI16 character id and a string per asset. ReadBody replaces the
// entries held so far, and BuildBody measures them, allocates once and fills the body in the same
// order.
int TagExportAssets::ParseFields()
{
    return ReadBody(m_version);
}

int TagExportAssets::ReadBody(int version)
{
    m_version = version;
    m_entries.clear();
    CSWFBitStream stream(GetBody(), m_length);
    unsigned count = stream.ReadUI16();
    // Every entry takes at least three bytes; a count the body cannot hold stops early.
    for (unsigned i = 0; i < count && stream.BytesLeft() >= 3; ++i) {
        Entry entry;
        entry.characterId = stream.ReadUI16();
        entry.name = DecodeMovieString(stream.ReadString(), version);
        m_entries.push_back(std::move(entry));
    }
    return 1;
}

int TagExportAssets::BuildBody()
{
    // Starts with the two count bytes and adds up in 64 bits, so the check below sees the true
    // total before it is narrowed to int.
    int64_t length = 2;
    for (const Entry& entry : m_entries)
        length += 2 + Utf8Length(entry.name);
    // The count has 16 bits, so a list of more than 65535 entries is refused instead of being cut.
    if (length > 0x7FFFFF00 || m_entries.size() > 0xFFFF)
        return 0;
    Alloc(kTagExportAssets, static_cast<int>(length));
    if (m_raw == nullptr)
        return 0;
    unsigned char* at = GetBody();
    const size_t count = m_entries.size();
    *at++ = static_cast<unsigned char>(count & 0xFF);
    *at++ = static_cast<unsigned char>(count >> 8);
    for (const Entry& entry : m_entries) {
        *at++ = static_cast<unsigned char>(entry.characterId & 0xFF);
        *at++ = static_cast<unsigned char>(entry.characterId >> 8);
        at = WriteUtf8String(entry.name, at);
    }
    return 1;
}
