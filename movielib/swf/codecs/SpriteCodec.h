// The DefineSprite codec: the sprite's header fields and its body writer. The tag stream
// inside the body is a timeline of its own, read by the timeline layer.
#pragma once

#include <cstddef>

#include "SWFTags.h"

// Reads the character id and frame count; answers the offset of the sprite's tag stream
// in the body (0 when the body has no room for one).
size_t ReadSpriteHeader(TagDefineSprite& tag);
