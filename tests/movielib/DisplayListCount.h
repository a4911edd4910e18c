// What a movie file does to its display lists, counted from its tags (the main timeline
// and every DefineSprite's): the depths characters are placed at, new placements (named
// ones apart), moves and removals, and the frames its stream sound blocks lie in; and what
// it keeps beside them: the looks PlaceObject3 tags give, init actions, class bindings and
// exported names. An independent walk over the file's bytes (a plain or zlib- or
// LZMA-compressed movie, or the one a projector carries).
#pragma once

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace displaylist {

struct Counts {
    std::map<int, int> placedAtDepth;   // depth -> placements of a character there
    int placements = 0;                 // of a character or class (new or replacing)
    int namedPlacements = 0;
    int moves = 0;                      // changes of what stands at a depth
    int namedMoves = 0;                 // of them, those giving a name
    int removals = 0;
    std::map<int, std::map<int, int>> clipsAtDepth;   // depth -> clip depth -> clipping placements
    std::vector<int> moveRatios;                      // the ratios moves give, in file order
    std::vector<int> placeRatios;                     // of placements in file order (-1: none, or not read)
    std::vector<int> moveDepths;                      // the depths of moves, in file order
    int videoFrames = 0;                              // VideoFrame tags of a stream defined before them
    std::set<int> videoStreams;                       // the ids DefineVideoStream tags gave so far
    std::map<std::pair<int, size_t>, int> streamBlocks;   // (frame of its timeline, length) -> SoundStreamBlock tags
    // Per PlaceObject3 tag that gives any: its depth, the flags of its looks, its class name
    // and the bytes of its filters, blend mode, bitmap caching, visibility and background.
    std::multiset<std::string> placeLooks;
    std::multiset<std::string> initActions;           // the actions of each DoInitAction, with where it stands
    std::multiset<std::string> classNames;            // the names SymbolClass tags bind
    std::map<std::string, std::set<int>> exports;     // exported name -> the ids it names

    bool operator==(const Counts&) const = default;
};

// An LZMA movie: packed length, five property bytes, the stream of the declared length.
inline std::vector<uint8_t> UnpackLzma(const std::vector<uint8_t>& file)
{
    const uint32_t declared = file[4] | (file[5] << 8) | (file[6] << 16) | (static_cast<uint32_t>(file[7]) << 24);
    if (file.size() < 17 || declared <= 8)
        return {};
    std::vector<uint8_t> packed(file.begin() + 12, file.begin() + 17);   // the properties
    for (int n = 0; n < 8; ++n)
        packed.push_back(static_cast<uint8_t>(static_cast<uint64_t>(declared - 8) >> (8 * n)));
    packed.insert(packed.end(), file.begin() + 17, file.end());
    std::vector<uint8_t> image(file.begin(), file.begin() + 8);
    image.resize(declared);
    lzma_stream zs = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&zs, uint64_t{1} << 30) != LZMA_OK)
        return {};
    zs.next_in = packed.data();
    zs.avail_in = packed.size();
    zs.next_out = image.data() + 8;
    zs.avail_out = image.size() - 8;
    while (lzma_code(&zs, LZMA_FINISH) == LZMA_OK && zs.avail_out > 0) {
    }
    image.resize(image.size() - zs.avail_out);
    lzma_end(&zs);
    return image;
}

inline std::vector<uint8_t> ReadImage(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A projector: the movie its trailer names.
    if (file.size() >= 16 && file[file.size() - 8] == 0x56 && file[file.size() - 7] == 0x34 &&
        file[file.size() - 6] == 0x12 && file[file.size() - 5] == 0xFA) {
        const uint8_t* n = file.data() + file.size() - 4;
        const size_t length = n[0] | (n[1] << 8) | (n[2] << 16) | (static_cast<size_t>(n[3]) << 24);
        if (length + 8 > file.size())
            return {};
        file = std::vector<uint8_t>(file.end() - 8 - static_cast<std::ptrdiff_t>(length), file.end() - 8);
    }
    if (file.size() < 8 || file[1] != 'W' || file[2] != 'S' || (file[0] != 'F' && file[0] != 'C' && file[0] != 'Z'))
        return {};
    if (file[0] == 'F')
        return file;
    if (file[0] == 'Z')
        return UnpackLzma(file);
    std::vector<uint8_t> image(file.begin(), file.begin() + 8);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return {};
    zs.next_in = file.data() + 8;
    zs.avail_in = static_cast<uInt>(file.size() - 8);
    uint8_t chunk[1 << 16];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        image.insert(image.end(), chunk, chunk + (sizeof chunk - zs.avail_out));
    }
    inflateEnd(&zs);
    return image;
}

// Reads past a MATRIX record from byte at; false past the end.
inline bool SkipMatrix(const uint8_t* body, size_t length, size_t& at)
{
    size_t bit = at * 8;
    auto bits = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit)
            v = (v << 1) | (bit / 8 < length ? (body[bit / 8] >> (7 - bit % 8)) & 1 : 0);
        return v;
    };
    for (int part = 0; part < 3; ++part) {
        if (part < 2 && bits(1) == 0)
            continue;
        const int n = static_cast<int>(bits(5));
        bits(2 * n);
    }
    at = (bit + 7) / 8;
    return at <= length;
}

// Reads past a CXFORMWITHALPHA record from byte at.
inline bool SkipColorTransform(const uint8_t* body, size_t length, size_t& at)
{
    if (at >= length)
        return false;
    const int head = body[at] >> 6;
    const int n = (body[at] >> 2) & 0x0F;
    const size_t bits = 6 + static_cast<size_t>(n) * (((head & 1) ? 4 : 0) + ((head & 2) ? 4 : 0));
    at += (bits + 7) / 8;
    return at <= length;
}

// The ratio of a PlaceObject2 that has one (-1 when the body is cut short).
inline int RatioOf(const uint8_t* body, size_t length)
{
    const uint8_t flags = body[0];
    size_t at = 3 + ((flags & 0x02) != 0 ? 2 : 0);
    if (((flags & 0x04) != 0 && !SkipMatrix(body, length, at)) || ((flags & 0x08) != 0 && !SkipColorTransform(body, length, at)))
        return -1;
    return at + 2 <= length ? body[at] | (body[at + 1] << 8) : -1;
}

// The clip depth of a PlaceObject2 placement that has one (-1 when the body is cut short).
inline int ClipDepthOf(const uint8_t* body, size_t length)
{
    const uint8_t flags = body[0];
    size_t at = 3 + ((flags & 0x02) != 0 ? 2 : 0);
    if (((flags & 0x04) != 0 && !SkipMatrix(body, length, at)) || ((flags & 0x08) != 0 && !SkipColorTransform(body, length, at)))
        return -1;
    at += (flags & 0x10) != 0 ? 2 : 0;
    if ((flags & 0x20) != 0) {
        while (at < length && body[at] != 0)
            ++at;
        ++at;
    }
    return at + 2 <= length ? body[at] | (body[at + 1] << 8) : -1;
}

// Reads past a filter list from byte at; false past the end or at a filter of no known kind.
inline bool SkipFilters(const uint8_t* body, size_t length, size_t& at)
{
    if (at >= length)
        return false;
    const int count = body[at++];
    for (int n = 0; n < count; ++n) {
        if (at >= length)
            return false;
        const int kind = body[at++];
        size_t size = 0;
        if (kind == 0)
            size = 23;   // drop shadow
        else if (kind == 1)
            size = 9;    // blur
        else if (kind == 2)
            size = 15;   // glow
        else if (kind == 3)
            size = 27;   // bevel
        else if (kind == 6)
            size = 80;   // colour matrix
        else if ((kind == 4 || kind == 7) && at < length)
            size = 20 + 5 * static_cast<size_t>(body[at]);   // gradient glow and bevel
        else if (kind == 5 && at + 1 < length)
            size = 15 + 4 * static_cast<size_t>(body[at]) * body[at + 1];   // convolution
        else
            return false;
        at += size;
    }
    return at <= length;
}

// The looks of a PlaceObject3 body as Counts::placeLooks holds them; empty when it gives none.
inline std::string Place3Looks(const uint8_t* body, size_t length)
{
    if (length < 4)
        return {};
    const uint8_t flags = body[0];
    const uint8_t flags3 = body[1];
    size_t at = 4;
    std::string className;
    // A class name with its flag, or with the image and character flags when text follows.
    if ((flags3 & 0x08) != 0 || ((flags3 & 0x10) != 0 && (flags & 0x02) != 0 && length > 4 && body[4] >= 0x20)) {
        while (at < length && body[at] != 0)
            className.push_back(static_cast<char>(body[at++]));
        ++at;
    }
    const uint8_t looks = flags3 & 0x77;   // background, visible, image, caching, blend, filters
    if (looks == 0 && className.empty())
        return {};
    at += (flags & 0x02) != 0 ? 2 : 0;
    if (((flags & 0x04) != 0 && !SkipMatrix(body, length, at)) || ((flags & 0x08) != 0 && !SkipColorTransform(body, length, at)))
        return "cut short";
    at += (flags & 0x10) != 0 ? 2 : 0;
    if ((flags & 0x20) != 0) {
        while (at < length && body[at] != 0)
            ++at;
        ++at;
    }
    at += (flags & 0x40) != 0 ? 2 : 0;
    const size_t from = at;
    if ((flags3 & 0x01) != 0 && !SkipFilters(body, length, at))
        return "cut short";
    at += ((flags3 & 0x02) != 0) + ((flags3 & 0x04) != 0) + ((flags3 & 0x20) != 0) + 4 * ((flags3 & 0x40) != 0);
    if (at > length)
        return "cut short";
    const int depth = body[2] | (body[3] << 8);
    return std::to_string(depth) + " " + std::to_string(looks) + " " + className + " " +
           std::string(reinterpret_cast<const char*>(body + from), at - from);
}

// The names a SymbolClass body binds.
inline void CountClassNames(const uint8_t* body, size_t length, Counts& counts)
{
    const size_t count = length >= 2 ? static_cast<size_t>(body[0] | (body[1] << 8)) : 0;
    size_t at = 2;
    for (size_t n = 0; n < count && at + 2 < length; ++n) {
        std::string name;
        for (at += 2; at < length && body[at] != 0; ++at)
            name.push_back(static_cast<char>(body[at]));
        ++at;
        counts.classNames.insert(name);
    }
}

// The names an ExportAssets body gives, each with its id.
inline void CountExports(const uint8_t* body, size_t length, Counts& counts)
{
    const size_t count = length >= 2 ? static_cast<size_t>(body[0] | (body[1] << 8)) : 0;
    size_t at = 2;
    for (size_t n = 0; n < count && at + 2 < length; ++n) {
        const int id = body[at] | (body[at + 1] << 8);
        std::string name;
        for (at += 2; at < length && body[at] != 0; ++at)
            name.push_back(static_cast<char>(body[at]));
        ++at;
        counts.exports[name].insert(id);
    }
}

inline void CountTags(const uint8_t* p, size_t length, Counts& counts, bool inSprite = false)
{
    size_t pos = 0;
    int frame = 0;
    while (pos + 2 <= length) {
        const unsigned head = p[pos] | (p[pos + 1] << 8);
        const int code = static_cast<int>(head >> 6);
        size_t bodyLength = head & 0x3F;
        pos += 2;
        if (bodyLength == 0x3F) {
            if (pos + 4 > length)
                return;
            bodyLength = p[pos] | (p[pos + 1] << 8) | (p[pos + 2] << 16) | (static_cast<size_t>(p[pos + 3]) << 24);
            pos += 4;
        }
        if (bodyLength > length - pos)
            return;
        const uint8_t* body = p + pos;
        if (code == 0)
            return;
        if (code == 4 && bodyLength >= 4) {   // PlaceObject
            ++counts.placements;
            ++counts.placedAtDepth[body[2] | (body[3] << 8)];
            counts.placeRatios.push_back(-1);
        } else if ((code == 26 || code == 70) && bodyLength >= 3) {   // PlaceObject2, PlaceObject3
            const uint8_t flags = body[0];
            const int depth = code == 26 ? body[1] | (body[2] << 8) : (bodyLength >= 4 ? body[2] | (body[3] << 8) : 0);
            // A PlaceObject3 that is no move places an instance of its class name as well.
            const bool byClassName = code == 70 && (flags & 0x01) == 0 && (body[1] & 0x08) != 0;
            if ((flags & 0x02) != 0 || byClassName) {
                ++counts.placements;
                ++counts.placedAtDepth[depth];
                counts.namedPlacements += (flags & 0x20) != 0;
                if (code == 26 && (flags & 0x40) != 0)
                    ++counts.clipsAtDepth[depth][ClipDepthOf(body, bodyLength)];
                counts.placeRatios.push_back(code == 26 && (flags & 0x10) != 0 ? RatioOf(body, bodyLength) : -1);
            } else if ((flags & 0x01) != 0) {
                ++counts.moves;
                counts.namedMoves += (flags & 0x20) != 0;
                counts.moveDepths.push_back(depth);
                if (code == 26 && (flags & 0x10) != 0)
                    counts.moveRatios.push_back(RatioOf(body, bodyLength));
            }
            if (code == 70)
                if (std::string looks = Place3Looks(body, bodyLength); !looks.empty())
                    counts.placeLooks.insert(looks);
        } else if (code == 5 || code == 28) {   // RemoveObject, RemoveObject2
            ++counts.removals;
        } else if (code == 60 && bodyLength >= 2) {   // DefineVideoStream
            counts.videoStreams.insert(body[0] | (body[1] << 8));
        } else if (code == 61 && bodyLength >= 2) {   // VideoFrame: a frame of no stream shows nowhere
            counts.videoFrames += counts.videoStreams.count(body[0] | (body[1] << 8)) != 0;
        } else if (code == 19) {   // SoundStreamBlock
            ++counts.streamBlocks[{frame, bodyLength}];
        } else if (code == 1) {   // ShowFrame
            ++frame;
        } else if (code == 59 && bodyLength >= 2) {   // DoInitAction: inside a sprite, in which of its frames
            const std::string where = inSprite ? "sprite frame " + std::to_string(frame) + ": " : "main: ";
            counts.initActions.insert(where + std::string(reinterpret_cast<const char*>(body + 2), bodyLength - 2));
        } else if (code == 76) {   // SymbolClass
            CountClassNames(body, bodyLength, counts);
        } else if (code == 56) {   // ExportAssets
            CountExports(body, bodyLength, counts);
        } else if (code == 39 && bodyLength >= 4) {   // DefineSprite
            CountTags(body + 4, bodyLength - 4, counts, true);
        }
        pos += bodyLength;
    }
}

// What a written movie lost of what its source kept beside its display lists: items the
// source has more often than the written movie (an exported name counts once per id).
struct KeptItemsLost {
    int placeLooks = 0;
    int initActions = 0;
    int classNames = 0;
    int exports = 0;

    int Total() const { return placeLooks + initActions + classNames + exports; }
};

template <class Item>
int MissingFrom(const std::multiset<Item>& source, const std::multiset<Item>& written)
{
    int missing = 0;
    for (auto it = source.begin(); it != source.end(); it = source.upper_bound(*it))
        missing += std::max(0, static_cast<int>(source.count(*it)) - static_cast<int>(written.count(*it)));
    return missing;
}

inline KeptItemsLost LostFrom(const Counts& source, const Counts& written)
{
    KeptItemsLost lost;
    lost.placeLooks = MissingFrom(source.placeLooks, written.placeLooks);
    lost.initActions = MissingFrom(source.initActions, written.initActions);
    lost.classNames = MissingFrom(source.classNames, written.classNames);
    for (const auto& [name, ids] : source.exports) {
        const auto kept = written.exports.find(name);
        lost.exports += std::max(0, static_cast<int>(ids.size()) - (kept != written.exports.end() ? static_cast<int>(kept->second.size()) : 0));
    }
    return lost;
}

// The counts of a movie file; empty when it is no movie.
inline Counts OfFile(const std::string& path)
{
    Counts counts;
    const std::vector<uint8_t> image = ReadImage(path);
    if (image.size() <= 8)
        return counts;
    const size_t rectBits = 5 + 4 * static_cast<size_t>(image[8] >> 3);
    const size_t first = 8 + (rectBits + 7) / 8 + 4;
    if (first < image.size())
        CountTags(image.data() + first, image.size() - first, counts);
    return counts;
}

}  // namespace displaylist
