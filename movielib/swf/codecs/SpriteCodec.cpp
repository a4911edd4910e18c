/*
 * Reads a sprite's id and frame count from the body's first four bytes, and builds a body by
 * putting the id before a ready timeline.
 */
#include "swf/codecs/SpriteCodec.h"

#include <cstring>

#include "swf/io/BitStream.h"

size_t ReadSpriteHeader(TagDefineSprite& tag)
{
    CSWFBitStream s(tag.GetBody(), tag.GetLength());
    tag.m_characterId = s.ReadUI16();
    tag.m_frameCount = s.ReadUI16();
    return s.BytesLeft() > 0 ? 4 : 0;
}

int TagDefineSprite::BuildFrom(const unsigned char* timeline, int length)
{
    if (length < 0)
        length = 0;
    // Only the id is added, so the timeline passed in must itself begin with the frame count.
    Alloc(kTagDefineSprite, length + 2);
    if (m_raw == nullptr)
        return 0;
    unsigned char* body = GetBody();
    body[0] = static_cast<unsigned char>(m_characterId & 0xFF);
    body[1] = static_cast<unsigned char>(m_characterId >> 8);
    if (length > 0 && timeline != nullptr)
        std::memcpy(body + 2, timeline, static_cast<size_t>(length));
    return 1;
}
