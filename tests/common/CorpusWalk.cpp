/*
 * Finds test movies on disk and pulls the script bytecode out of them without using the library's
 * own parser. LoadMovie turns a file into an uncompressed image, Walk steps over the movie header,
 * and Walker then goes through the tag stream, entering sprites recursively and copying out
 * ActionScript blocks or ABC blocks. Reader does the field skipping needed to find where actions
 * begin inside button and placement tags. Damaged input ends the walk early, and the blocks
 * gathered up to then are kept. The collected blocks own their bytes, so they outlive the image.
 */
#include "CorpusWalk.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "WholeFile.h"

namespace fs = std::filesystem;

namespace rwtest {

namespace {

// Bounds what a compressed movie may expand to. LoadMovie tests it before each chunk, so the image
// can pass it by less than one 64 KB chunk.
constexpr size_t kMaxImage = 256u << 20;   // no test movie comes near this
constexpr int kMaxSpriteDepth = 32;

// The probing stream turns a file that cannot be opened into false before ReadWholeFile is called.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    if (!std::ifstream(path, std::ios::binary)) return false;
    out = ReadWholeFile<std::vector<uint8_t>>(path);
    return true;
}

// Assembles the value byte by byte, so it depends on neither the host's byte order nor the
// alignment of p.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Byte and bit reader that never leaves [begin, end).
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t pos() const { return pos_; }
    size_t size() const { return size_; }
    bool ok() const { return pos_ <= size_; }
    bool atEnd() const { return pos_ >= size_; }
    void seek(size_t p) { pos_ = p; bitCount_ = 0; }
    // Past the end this returns 0 but still advances, so pos() ends up beyond size(). Callers rely
    // on that: they skip fields without checking each one and compare the position once at the
    // end.
    uint8_t u8() { align(); return pos_ < size_ ? data_[pos_++] : (pos_++, 0); }
    // The low byte is read in a statement of its own, because the operands of | have no fixed
    // order of evaluation.
    uint16_t u16() { uint16_t lo = u8(); return uint16_t(lo | u8() << 8); }
    uint32_t u32() { uint32_t lo = u16(); return lo | uint32_t(u16()) << 16; }
    void skip(size_t n) { align(); pos_ += n; }
    // Steps over the terminating zero as well. Without a terminator the position lands one past
    // the end, which marks the overrun.
    void skipString() { align(); while (pos_ < size_ && data_[pos_] != 0) ++pos_; ++pos_; }
    // Takes bits from the highest of each byte downwards. n may exceed 32, as in SkipRect with up
    // to 4 * 31 = 124 bits: the upper bits fall out of the result, but the position is still
    // right, and the skipping callers use nothing else.
    uint32_t ubits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (bitCount_ == 0) {
                bitBuf_ = pos_ < size_ ? data_[pos_] : 0;
                ++pos_;
                bitCount_ = 8;
            }
            --bitCount_;
            v = (v << 1) | ((bitBuf_ >> bitCount_) & 1);
        }
        return v;
    }
    // Drops the unread bits of the current byte. pos_ already points at the next one, since ubits
    // advances when it loads a byte.
    void align() { bitCount_ = 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    uint8_t bitBuf_ = 0;
    int bitCount_ = 0;
};

// Five bits give the width of each of the four coordinates. With a width of 15 the rectangle takes
// 5 + 60 = 65 bits, so 9 bytes after alignment.
void SkipRect(Reader& r) {
    int n = int(r.ubits(5));
    r.ubits(4 * n);
    r.align();
}

// Scale and rotation are optional, each behind its own flag bit and with its own width; the
// translation is always present, though its width may be 0.
void SkipMatrix(Reader& r) {
    if (r.ubits(1)) { int n = int(r.ubits(5)); r.ubits(2 * n); }
    if (r.ubits(1)) { int n = int(r.ubits(5)); r.ubits(2 * n); }
    int n = int(r.ubits(5));
    r.ubits(2 * n);
    r.align();
}

// The add flag comes first in the stream, but the multiply terms precede the add terms. Both share
// one width: with alpha and 9 bits, each group takes 36 bits.
void SkipCxform(Reader& r, bool alpha) {
    bool hasAdd = r.ubits(1), hasMult = r.ubits(1);
    int n = int(r.ubits(4));
    int count = alpha ? 4 : 3;
    if (hasMult) r.ubits(count * n);
    if (hasAdd) r.ubits(count * n);
    r.align();
}

// Filters carry no length, so each kind must be skipped by its exact size or the clip actions
// behind the list would be read from the wrong place. An unknown kind ends the skipping, as its
// size cannot be told.
void SkipFilters(Reader& r) {
    int count = r.u8();
    for (int i = 0; i < count && !r.atEnd(); ++i) {
        switch (r.u8()) {
            case 0: r.skip(23); break;
            case 1: r.skip(9); break;
            case 2: r.skip(15); break;
            case 3: r.skip(27); break;
            // Each gradient entry has a four-byte colour and a one-byte ratio: 2 entries make 2 *
            // 5 + 19 = 29 bytes after the count.
            case 4: case 7: { int n = r.u8(); r.skip(size_t(n) * 5 + 19); break; }
            // The matrix holds x * y four-byte values: 3 by 3 gives 8 + 36 + 5 = 49 bytes after
            // the two dimensions.
            case 5: { int x = r.u8(), y = r.u8(); r.skip(8 + size_t(4) * x * y + 5); break; }
            case 6: r.skip(80); break;
            default: return;
        }
    }
}

// The fields PlaceObject2 and PlaceObject3 share, from the character id to the clip
// depth, as the first flags byte announces them.
void SkipPlaceFields(Reader& r, uint8_t flags) {
    if (flags & 0x02) r.u16();
    if (flags & 0x04) SkipMatrix(r);
    if (flags & 0x08) SkipCxform(r, true);
    if (flags & 0x10) r.u16();
    if (flags & 0x20) r.skipString();
    if (flags & 0x40) r.u16();
}

// The output lists are borrowed from the caller, and a null one turns off collecting of that sort.
struct Walker {
    std::string movie;
    int version = 0;
    std::vector<ActionBlock>* actions = nullptr;
    std::vector<AbcBlock>* abcs = nullptr;

    // Copies [from, to) of the tag body. The kind tells a reader how the bytes are laid out: 0 is
    // a bare action list, 1 is button condition records, 2 is clip event records. An empty range
    // still adds a block.
    void add(int kind, const uint8_t* base, size_t from, size_t to, const char* tag, size_t fileOffset) {
        if (!actions || from > to) return;
        ActionBlock b;
        b.movie = movie;
        b.swfVersion = version;
        b.kind = kind;
        b.bytes.assign(base + from, base + to);
        b.where = std::string(tag) + "@" + std::to_string(fileOffset);
        actions->push_back(std::move(b));
    }

    void walk(const uint8_t* data, size_t size, size_t baseOffset, int depth) {
        size_t pos = 0;
        while (pos + 2 <= size) {
            // The upper ten bits are the tag code and the lower six the length: 0x0305 is code 12
            // with 5 bytes. A length field of 0x3f announces a 32-bit length behind it.
            uint16_t codeLen = uint16_t(data[pos] | data[pos + 1] << 8);
            size_t header = 2;
            uint32_t len = codeLen & 0x3f;
            int code = codeLen >> 6;
            if (len == 0x3f) {
                if (pos + 6 > size) return;
                len = Le32(data + pos + 2);
                header = 6;
            }
            // Comparing with what remains, rather than adding len to pos, keeps a huge length from
            // wrapping around. The header is known to fit by now, so the subtraction cannot go
            // below zero.
            if (len > size - pos - header) return;   // tag runs past the bytes present
            const uint8_t* body = data + pos + header;
            size_t tagOffset = baseOffset + pos;
            tag(code, body, len, tagOffset, depth);
            if (code == 0) return;
            pos += header + len;
        }
    }

    void tag(int code, const uint8_t* body, size_t len, size_t off, int depth) {
        Reader r(body, len);
        switch (code) {
            case 12: add(0, body, 0, len, "DoAction", off); break;
            // The first two bytes are the sprite id, not actions.
            case 59: if (len >= 2) add(0, body, 2, len, "DoInitAction", off); break;
            case 7: {   // DefineButton: records up to a zero flag byte, then actions
                r.u16();
                while (!r.atEnd()) {
                    uint8_t flags = r.u8();
                    if (flags == 0) break;
                    r.u16(); r.u16();
                    SkipMatrix(r);
                }
                // A record cut short leaves the position past len, and then nothing is added.
                if (r.pos() <= len) add(0, body, r.pos(), len, "DefineButton", off);
                break;
            }
            case 34: {  // DefineButton2: condition records start at the action offset
                if (len < 5) break;
                size_t offsetField = 3;
                // The offset counts from its own field at byte 3: a value of 10 puts the first
                // condition record at byte 13. Zero means the button has no actions.
                size_t actionOffset = size_t(body[3] | body[4] << 8);
                if (actionOffset != 0 && offsetField + actionOffset < len)
                    add(1, body, offsetField + actionOffset, len, "DefineButton2", off);
                break;
            }
            case 26: {  // PlaceObject2
                uint8_t flags = r.u8();
                r.u16();
                SkipPlaceFields(r, flags);
                if ((flags & 0x80) && r.pos() < len) add(2, body, r.pos(), len, "PlaceObject2", off);
                break;
            }
            case 70: {  // PlaceObject3
                uint8_t flags = r.u8(), flags2 = r.u8();
                r.u16();
                // This string stands before the shared fields, so it must be skipped first. The
                // image flag calls for it only together with the character flag.
                if ((flags2 & 0x08) || ((flags2 & 0x10) && (flags & 0x02))) r.skipString();
                SkipPlaceFields(r, flags);
                // These optional fields follow in stream order, and all of them must be passed
                // before the clip actions.
                if (flags2 & 0x01) SkipFilters(r);
                if (flags2 & 0x02) r.u8();
                if (flags2 & 0x04) r.u8();
                if (flags2 & 0x20) r.u8();
                if (flags2 & 0x40) r.u32();
                if ((flags & 0x80) && r.pos() < len) add(2, body, r.pos(), len, "PlaceObject3", off);
                break;
            }
            case 39:    // DefineSprite: a nested tag stream after id and frame count
                // The depth limit bounds the recursion on sprites nested in damaged or odd movies.
                if (len >= 4 && depth < kMaxSpriteDepth) walk(body + 4, len - 4, off + 4, depth + 1);
                break;
            case 82:
                if (abcs) abcs->push_back({movie, 82, std::vector<uint8_t>(body, body + len)});
                break;
            // This tag holds bare ABC data, while tag 82 puts four flag bytes and a name before
            // it. Padding with five zero bytes gives both the same layout, so 100 bytes become 105
            // with the data at index 5.
            case 72:
                if (abcs) {
                    AbcBlock b{movie, 72, {}};
                    b.body.resize(5 + len);   // flags 0 and an empty name in front
                    std::copy(body, body + len, b.body.begin() + 5);
                    abcs->push_back(std::move(b));
                }
                break;
            default: break;
        }
    }
};

bool Walk(const std::string& path, std::vector<ActionBlock>* actions, std::vector<AbcBlock>* abcs) {
    std::vector<uint8_t> image;
    int version = 0;
    if (!LoadMovie(path, image, version)) return false;
    Reader r(image.data(), image.size());
    // Passes the eight-byte file header; the frame rectangle, frame rate and frame count follow
    // before the first tag.
    r.seek(8);
    SkipRect(r);
    r.u16();
    r.u16();
    if (r.pos() > image.size()) return false;
    Walker w;
    w.movie = path;
    w.version = version;
    w.actions = actions;
    w.abcs = abcs;
    // The start position goes along as base offset, so a top-level block's location counts from
    // the start of the uncompressed image.
    w.walk(image.data() + r.pos(), image.size() - r.pos(), r.pos(), 0);
    return true;
}

}  // namespace

// Empty when no corpus folder was set at build time or the folder does not exist; CorpusMovies
// then returns an empty list.
std::string CorpusDir() {
#ifdef RW_CORPUS_DIR
    std::error_code ec;
    if (fs::is_directory(RW_CORPUS_DIR, ec)) return fs::canonical(RW_CORPUS_DIR, ec).string();
#endif
    return {};
}

std::vector<std::string> CorpusMovies(const std::string& sub) {
    std::vector<std::string> out;
    std::string dir = CorpusDir();
    if (dir.empty()) return out;
    fs::path root = sub.empty() ? fs::path(dir) : fs::path(dir) / sub;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return out;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec) && it->path().extension() == ".swf") out.push_back(it->path().string());
    }
    // Directory iteration has no defined order, so sorting keeps the list the same from run to
    // run.
    std::sort(out.begin(), out.end());
    return out;
}

// Unlike CorpusDir, this folder is chosen at run time through the environment.
std::string MediaCorpusDir() {
    const char* dir = std::getenv("CORPUS_MEDIA");
    std::error_code ec;
    if (dir == nullptr || *dir == '\0' || !fs::is_directory(dir, ec)) return {};
    return fs::canonical(dir, ec).string();
}

std::vector<std::string> MediaCorpusMovies() {
    std::vector<std::string> out;
    const std::string dir = MediaCorpusDir();
    if (dir.empty()) return out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) break;
        const std::string ext = it->path().extension().string();
        // Executables are listed too because LoadMovie can take a movie appended to one.
        if (it->is_regular_file(ec) && (ext == ".swf" || ext == ".exe")) out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A file that cannot be opened gives an empty set, the same as one with only blank lines and #
// lines.
std::set<std::string> ReadNameList(const std::string& path) {
    std::set<std::string> names;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') names.insert(line);
    return names;
}

bool LoadMovie(const std::string& path, std::vector<uint8_t>& image, int& version) {
    std::vector<uint8_t> file;
    if (!ReadFile(path, file) || file.size() < 8) return false;
    size_t start = 0, end = file.size();
    // A movie appended to a player ends with this marker and the movie's length. For a file of
    // 1,000,000 bytes and a length of 200,000, the movie spans bytes 799,992 to 999,992. The
    // length is checked first so that start cannot wrap below zero.
    if (Le32(&file[end - 8]) == 0xFA123456u) {
        uint32_t movieLen = Le32(&file[end - 4]);
        if (movieLen > end - 8 || movieLen < 8) return false;
        start = end - 8 - movieLen;
        end -= 8;
    }
    const uint8_t* f = file.data() + start;
    size_t size = end - start;
    if (size < 8 || f[1] != 'W' || f[2] != 'S' || (f[0] != 'F' && f[0] != 'C')) return false;
    version = f[3];
    // The eight header bytes are never compressed, so they are copied as they are and inflating
    // starts behind them.
    image.assign(f, f + 8);
    if (f[0] == 'F') {
        image.insert(image.end(), f + 8, f + size);
        return true;
    }
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(f + 8);
    zs.avail_in = uInt(size - 8);
    uint8_t chunk[65536];
    int rc = Z_OK;
    while (rc == Z_OK && image.size() < kMaxImage) {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        image.insert(image.end(), chunk, chunk + (sizeof chunk - zs.avail_out));
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;   // truncated stream: keep what came out
    }
    inflateEnd(&zs);
    // The image is uncompressed now, so its signature is made to say so.
    image[0] = 'F';
    return image.size() > 8;
}

// Walk's result is dropped: a movie that cannot be loaded gives an empty list, just like one
// without actions.
std::vector<ActionBlock> CollectActionBlocks(const std::string& path) {
    std::vector<ActionBlock> out;
    Walk(path, &out, nullptr);
    return out;
}

std::vector<AbcBlock> CollectAbcBlocks(const std::string& path) {
    std::vector<AbcBlock> out;
    Walk(path, nullptr, &out);
    return out;
}

}  // namespace rwtest
