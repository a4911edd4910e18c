// Fuzz target for ParseABC. An input is a DoABC body (UI32 flags, name, ABC block); a bare
// ABC block (starting with its version) gets empty flags and name put in front, and a
// plain or compressed movie gives each of its DoABC bodies, so .abc files and movies work
// as seeds.
#include "Ostrelin.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Run(const uint8_t* body, size_t size)
{
    // an exact-size copy, so any read past the body is caught
    std::vector<uint8_t> copy(body, body + size);
    AbcClassList* list = ParseABC(copy.empty() ? nullptr : copy.data(), static_cast<int>(copy.size()));
    if (list == nullptr) __builtin_trap();  // never null
    volatile size_t total = 0;
    for (int i = 0; i < list->count; ++i) {
        total = total + std::strlen(list->entries[i].package) + std::strlen(list->entries[i].name) +
                std::strlen(list->entries[i].source);
    }
    FreeABC(list);
}

// The uncompressed tag area of an FWS/CWS movie, at most 8 MB.
bool MovieTags(const uint8_t* data, size_t size, std::vector<uint8_t>& tags)
{
    if (size < 8 || data[1] != 'W' || data[2] != 'S') return false;
    if (data[0] == 'F') {
        tags.assign(data + 8, data + size);
    } else if (data[0] == 'C') {
        tags.resize(std::min<size_t>(8u << 20, 64 * size + 1024));
        z_stream z{};
        if (inflateInit(&z) != Z_OK) return false;
        z.next_in = const_cast<Bytef*>(data + 8);
        z.avail_in = static_cast<uInt>(size - 8);
        z.next_out = tags.data();
        z.avail_out = static_cast<uInt>(tags.size());
        inflate(&z, Z_FINISH);
        tags.resize(tags.size() - z.avail_out);
        inflateEnd(&z);
    } else {
        return false;
    }
    // skip the frame rectangle, rate and count
    if (tags.empty()) return true;
    const size_t rectBytes = (5 + 4 * (tags[0] >> 3) + 7) / 8;
    tags.erase(tags.begin(), tags.begin() + std::min(tags.size(), rectBytes + 4));
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20)) return 0;
    std::vector<uint8_t> tags;
    if (MovieTags(data, size, tags)) {
        size_t pos = 0;
        while (pos + 2 <= tags.size()) {
            const unsigned header = tags[pos] | tags[pos + 1] << 8;
            pos += 2;
            size_t length = header & 0x3F;
            if (length == 0x3F) {
                if (pos + 4 > tags.size()) break;
                length = tags[pos] | tags[pos + 1] << 8 | tags[pos + 2] << 16 | static_cast<size_t>(tags[pos + 3]) << 24;
                pos += 4;
            }
            if (length > tags.size() - pos) break;
            const unsigned code = header >> 6;
            if (code == 82) {
                Run(tags.data() + pos, length);
            } else if (code == 72) {
                std::vector<uint8_t> body(5, 0);
                body.insert(body.end(), tags.begin() + pos, tags.begin() + pos + length);
                Run(body.data(), body.size());
            }
            pos += length;
        }
        return 0;
    }
    if (size >= 4 && data[0] == 0x10 && data[1] == 0x00 && data[2] == 0x2E && data[3] == 0x00) {
        std::vector<uint8_t> body(5, 0);
        body.insert(body.end(), data, data + size);
        Run(body.data(), body.size());
        return 0;
    }
    Run(data, size);
    return 0;
}
