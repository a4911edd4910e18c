// The ExportAssets reader.
#include "SWFTags.h"

#include "swf/io/BitStream.h"
#include "swf/CodePage.h"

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
