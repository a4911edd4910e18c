// The RemoveObject and RemoveObject2 readers.
#include "SWFTags.h"

#include "swf/io/BitStream.h"

int TagRemoveObject::ParseFields()
{
    CSWFBitStream stream(GetBody(), m_length);
    m_characterId = stream.ReadUI16();
    m_depth = stream.ReadUI16();
    return 1;
}

// RemoveObject2 names its target by depth alone, so unlike RemoveObject there is no character id
// to read first.
int TagRemoveObject2::ParseFields()
{
    CSWFBitStream stream(GetBody(), m_length);
    m_depth = stream.ReadUI16();
    return 1;
}
