/*
 * Collects the sounds of SWF movies from the raw tag bytes. CollectSounds loads each movie, steps
 * over its header and starts a Walker, which appends to one result vector shared by all movies.
 * Sprites are walked recursively, and stream blocks join the last stream head of their own
 * timeline. Movies that fail to load or are too short are skipped.
 */
#include "SoundCorpus.h"

#include <cstddef>
#include <cstring>

#include "CorpusWalk.h"

namespace soundtest {
namespace {

enum TagCode : int { kEnd = 0, kDefineSound = 14, kStreamHead = 18, kStreamBlock = 19, kSprite = 39, kStreamHead2 = 45 };

uint32_t Le(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

struct Walker {
    std::string movie;
    std::vector<CorpusSound>* out = nullptr;
    int depth = 0;

    void Walk(const uint8_t* b, size_t size, size_t base)
    {
        // An index, because appending to `out` may move its elements. It is local, so a sprite's
        // stream head does not capture the outer timeline's blocks.
        std::ptrdiff_t stream = -1;   // index of the current stream sound in `out`
        size_t pos = 0;
        while (pos + 2 <= size) {
            const size_t tagPos = pos;
            const uint32_t head = Le(b + pos, 2);
            pos += 2;
            const int code = int(head >> 6);
            size_t len = head & 63;
            if (len == 63) {
                if (pos + 4 > size)
                    return;
                len = Le(b + pos, 4);
                pos += 4;
            }
            // Subtracting cannot wrap, as pos is at most size here; pos + len might.
            if (len > size - pos)
                return;
            const uint8_t* body = b + pos;
            const std::string where = movie + " @" + std::to_string(base + tagPos);
            if (code == kDefineSound && len >= 7) {
                CorpusSound s;
                s.where = where;
                s.inSprite = depth > 0;
                s.flags = body[2];
                s.sampleCount = Le(body + 3, 4);
                // MP3 data has a 2-byte seek count after the 7 fixed bytes.
                const size_t skip = (s.flags >> 4) == 2 ? 9 : 7;
                if (skip == 9 && len >= 9)
                    s.seekSamples = int16_t(Le(body + 7, 2));
                if (len >= skip)
                    s.data.assign(body + skip, body + len);
                out->push_back(std::move(s));
            } else if ((code == kStreamHead || code == kStreamHead2) && len >= 4) {
                CorpusSound s;
                s.where = where;
                s.inSprite = depth > 0;
                s.stream = true;
                // The first byte describes playback, the second the stream itself.
                s.flags = body[1];
                out->push_back(std::move(s));
                stream = std::ptrdiff_t(out->size()) - 1;
            } else if (code == kStreamBlock && stream >= 0) {
                CorpusSound& s = (*out)[size_t(stream)];
                const bool mp3 = (s.flags >> 4) == 2;
                if (mp3 && len < 4) {
                    // `continue` bypasses the advance at the loop's end, so the short block is
                    // stepped over here.
                    pos += len;
                    continue;
                }
                if (mp3)
                    s.sampleCount += Le(body, 2);
                s.blocks.emplace_back(body + (mp3 ? 4 : 0), body + len);
                s.data.insert(s.data.end(), s.blocks.back().begin(), s.blocks.back().end());
            } else if (code == kSprite && len >= 4) {
                ++depth;
                // Skips the sprite's id and frame count; base moves along so that `where` stays a
                // position in the whole movie.
                Walk(body + 4, len - 4, base + pos + 4);
                --depth;
            } else if (code == kEnd) {
                return;
            }
            pos += len;
        }
    }
};

}  // namespace

std::vector<CorpusSound> CollectCorpusSounds()
{
    return CollectSounds(rwtest::CorpusMovies(), rwtest::CorpusDir());
}

std::vector<CorpusSound> CollectSounds(const std::vector<std::string>& movies, const std::string& root)
{
    std::vector<CorpusSound> out;
    for (const std::string& path : movies) {
        std::vector<uint8_t> image;
        int version = 0;
        if (!rwtest::LoadMovie(path, image, version) || image.size() < 9)
            continue;
        // A RECT is 5 bits plus four fields of the width they give: 15-bit fields make 65 bits, so
        // 9 bytes. Frame rate and frame count add the 4 below.
        const size_t rectBytes = (5 + 4 * (image[8] >> 3) + 7) / 8;
        const size_t start = 8 + rectBytes + 4;
        if (start >= image.size())
            continue;
        Walker w;
        w.movie = path.size() > root.size() ? path.substr(root.size() + 1) : path;
        w.out = &out;
        w.Walk(image.data() + start, image.size() - start, start);
    }
    return out;
}

}  // namespace soundtest
