// Tag bodies of unknown size are composed in the library's scratch buffer, which grows
// until the body fits: a body never depends on a size estimate being right.
#pragma once

#include <cstdint>
#include <cstring>

#include "SWFTags.h"
#include "swf/io/BitStream.h"
#include "swf/io/BufManager.h"

// Largest body a writer composes (the long tag header counts 31 bits).
constexpr int64_t kMaxComposedBody = 0x7FFFFF00;

// Runs compose(stream) over a zeroed scratch block of at least firstSize bytes, again over
// a block twice as large whenever the body filled the block (the stream drops what does
// not fit). Answers the body's bytes and sets *body to them, or -1 when memory ran out.
template <class Compose>
int64_t ComposeBody(int64_t firstSize, Compose&& compose, const uint8_t** body)
{
    int64_t size = firstSize < 64 ? 64 : firstSize;
    for (;;) {
        if (size > kMaxComposedBody)
            return -1;
        uint8_t* block = CGlobalTempBuffer::Instance()->Prepare(static_cast<int>(size));
        if (block == nullptr)
            return -1;
        CSWFBitStream stream(block, size);
        compose(stream);
        const int64_t written = stream.WrittenBytes();
        if (written < size) {
            *body = block;
            return written;
        }
        size *= 2;
    }
}

// Gives the tag a new raw block (header chosen by the tag's Alloc) holding the parts in
// order. Answers 1, or 0 when memory ran out.
struct BodyPart {
    const void* data;
    int64_t length;
};
inline int AllocTagWith(TagBase& tag, int code, std::initializer_list<BodyPart> parts)
{
    int64_t total = 0;
    for (const BodyPart& part : parts)
        total += part.length > 0 ? part.length : 0;
    if (total > kMaxComposedBody)
        return 0;
    tag.Alloc(code, static_cast<int>(total));
    if (tag.GetRawTag() == nullptr)
        return 0;
    uint8_t* at = tag.GetBody();
    for (const BodyPart& part : parts) {
        if (part.length > 0 && part.data != nullptr) {
            std::memcpy(at, part.data, static_cast<size_t>(part.length));
            at += part.length;
        }
    }
    return 1;
}

// Composes a body with ComposeBody (firstSize is only where it starts) and gives the tag a
// new raw block with code holding it. Answers 1, or 0 when memory ran out or the body
// would not fit a tag.
template <class Compose>
int WriteComposedBody(TagBase& tag, int code, int64_t firstSize, Compose&& compose)
{
    const uint8_t* body = nullptr;
    const int64_t bytes = ComposeBody(firstSize, compose, &body);
    return bytes < 0 ? 0 : AllocTagWith(tag, code, {{body, bytes}});
}
