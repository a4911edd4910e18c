// The bitmap tags of a movie, found by a small tag walker (sprites included), each with
// the JPEGTables body met last before it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CorpusWalk.h"
#include "PictureCodec.h"

namespace picfix {

// Loads a movie and lists its bitmap tags in stream order. BitmapTagsOf passes the loaded bytes to
// a BitmapTagWalker, whose Walk steps over the movie header and starts WalkTags; that splits the
// stream into tags, and Visit files each one or goes back into WalkTags for a sprite. The latest
// JPEGTables body is state shared across all levels, so the order of the walk decides which tables
// a picture gets.
struct BitmapTag {
    int code = 0;
    rwmedia::PictureTagKind kind{};
    // Where the body starts in the movie image, after the tag's header.
    size_t offset = 0;
    std::vector<uint8_t> body;
    std::vector<uint8_t> tables;
};

inline bool PictureKindOfCode(int code, rwmedia::PictureTagKind& kind)
{
    using K = rwmedia::PictureTagKind;
    switch (code) {
    case 6: kind = K::Bits; return true;
    case 21: kind = K::BitsJpeg2; return true;
    case 35: kind = K::BitsJpeg3; return true;
    case 20: kind = K::BitsLossless; return true;
    case 36: kind = K::BitsLossless2; return true;
    default: return false;
    }
}

class BitmapTagWalker {
public:
    explicit BitmapTagWalker(const std::vector<uint8_t>& image) : m_image(image) {}

    std::vector<BitmapTag> Walk()
    {
        if (m_image.size() < 9) return m_found;
        const int bits = m_image[8] >> 3;
        // The rectangle takes 5 bits plus four fields of that width, rounded up to whole bytes,
        // and 4 more bytes follow. With 15-bit fields that is (5 + 60 + 7) / 8 = 9, so the tags
        // start at 21.
        const size_t start = 8 + (5 + size_t(bits) * 4 + 7) / 8 + 4;
        WalkTags(start, m_image.size(), 0);
        return m_found;
    }

private:
    static constexpr int kJpegTables = 8;
    static constexpr int kDefineSprite = 39;

    void WalkTags(size_t pos, size_t end, int depth)
    {
        while (pos + 2 <= end) {
            const unsigned head = m_image[pos] | unsigned(m_image[pos + 1]) << 8;
            pos += 2;
            const int code = int(head >> 6);
            size_t length = head & 0x3F;
            if (length == 0x3F) {
                if (pos + 4 > end) return;
                length = m_image[pos] | size_t(m_image[pos + 1]) << 8 | size_t(m_image[pos + 2]) << 16 |
                         size_t(m_image[pos + 3]) << 24;
                pos += 4;
            }
            if (code == 0) return;
            // A length running past the enclosing range is clipped, so a nested tag cannot reach
            // beyond its sprite.
            const size_t bodyEnd = pos + std::min(length, end - pos);
            Visit(code, pos, bodyEnd, depth);
            pos = bodyEnd;
        }
    }

    void Visit(int code, size_t begin, size_t end, int depth)
    {
        const auto first = m_image.begin() + long(begin);
        const auto last = m_image.begin() + long(end);
        rwmedia::PictureTagKind kind{};
        if (code == kJpegTables) {
            m_tables.assign(first, last);
        } else if (code == kDefineSprite && depth < 32 && end - begin >= 4) {
            // Four bytes precede a sprite's own tags. The depth limit bounds the recursion.
            WalkTags(begin + 4, end, depth + 1);
        } else if (PictureKindOfCode(code, kind)) {
            m_found.push_back({code, kind, begin, std::vector<uint8_t>(first, last), m_tables});
        }
    }

    // Held by reference: the image must outlive the walker.
    const std::vector<uint8_t>& m_image;
    std::vector<uint8_t> m_tables;
    std::vector<BitmapTag> m_found;
};

inline std::vector<BitmapTag> BitmapTagsOf(const std::string& path)
{
    std::vector<uint8_t> image;
    int version = 0;
    if (!rwtest::LoadMovie(path, image, version)) return {};
    return BitmapTagWalker(image).Walk();
}

}  // namespace picfix
