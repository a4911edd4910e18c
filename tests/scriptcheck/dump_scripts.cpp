// Writes the decompiled text of every script of the test corpus into a folder, for the
// script checks that read it back with Node.js:
//
//   scriptcheck_dump as2 OUT   one file per action block (OUT/as2/NNNNN.as) and
//                              OUT/as2/manifest.jsonl, one JSON record per block
//   scriptcheck_dump as3 OUT   one file per class of every DoABC block (OUT/as3/NNNNN.as)
//                              and OUT/as3/manifest.jsonl, one JSON record per class
//   --media                    (after OUT) the same over the real-world set CORPUS_MEDIA
//                              names instead of the test corpus
//
// The libraries are opened from the output folder and called through their exports,
// as the program calls them. Texts are written as the library returns them (CRLF line
// ends). Exits 77 (the tests' "skipped") when the corpus or a library is missing.
#include "CorpusSupport.h"
#include "CorpusWalk.h"
#include "JsonString.h"
#include "Ostrelin.h"
#include "Quillon.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using rwtest::JsonString;

constexpr int kSkipped = 77;
constexpr std::chrono::seconds kHardLimit{300};


// The movies a dump walks: the test corpus, or with `media` the real-world set.
struct MovieSet {
    std::string root;
    std::vector<std::string> movies;
};

MovieSet Movies(bool media)
{
    if (media)
        return {rwtest::MediaCorpusDir(), rwtest::MediaCorpusMovies()};
    return {rwtest::CorpusDir(), rwtest::CorpusMovies()};
}

std::string Relative(const std::string& movie, const std::string& root)
{
    return fs::path(movie).lexically_relative(root).generic_string();
}

std::string FileName(size_t n)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%05zu.as", n);
    return buf;
}

bool WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Where the blocks of a movie's root timeline sit: the frame count of the header and,
// per root-level tag, its file offset, code and the frame it belongs to. Blocks found
// inside a sprite fall between these offsets.
struct RootTimeline {
    int frameCount = 0;
    struct Tag {
        size_t offset;
        int code;
        int frame;
    };
    std::vector<Tag> tags;

    bool Read(const std::string& path)
    {
        std::vector<uint8_t> image;
        int version = 0;
        if (!rwtest::LoadMovie(path, image, version) || image.size() < 9) return false;
        const size_t rectBits = 5 + 4 * static_cast<size_t>(image[8] >> 3);
        size_t pos = 8 + (rectBits + 7) / 8;
        if (pos + 4 > image.size()) return false;
        frameCount = Le16(&image[pos + 2]);
        pos += 4;
        int frame = 1;
        while (pos + 2 <= image.size()) {
            const uint16_t codeLen = Le16(&image[pos]);
            size_t header = 2;
            size_t len = codeLen & 0x3f;
            if (len == 0x3f) {
                if (pos + 6 > image.size()) break;
                len = Le16(&image[pos + 2]) | static_cast<size_t>(Le16(&image[pos + 4])) << 16;
                header = 6;
            }
            const int code = codeLen >> 6;
            tags.push_back({pos, code, frame});
            if (code == 1) ++frame;
            if (code == 0 || len > image.size() - pos - header) break;
            pos += header + len;
        }
        return true;
    }

    // The root-level tag at or before a file offset.
    const Tag* Holder(size_t offset) const
    {
        const Tag* found = nullptr;
        for (const Tag& t : tags) {
            if (t.offset > offset) break;
            found = &t;
        }
        return found;
    }
};

size_t OffsetOf(const std::string& where)
{
    const size_t at = where.rfind('@');
    return at == std::string::npos ? 0 : std::stoull(where.substr(at + 1));
}

int DumpAs2(const fs::path& out, const MovieSet& set)
{
    rwcorpus::Library lib("libQuillon.so");
    if (!fs::exists(lib.Path())) {
        std::printf("not built: %s\n", lib.Path().c_str());
        return kSkipped;
    }
    if (!lib.Open()) {
        std::fprintf(stderr, "%s\n", lib.Error().c_str());
        return 1;
    }
    const auto readAS = lib.Get<ReadASFunc>("ReadAS");
    const auto freeAS = lib.Get<FreeASFunc>("FreeAS");
    if (readAS == nullptr || freeAS == nullptr) return 1;

    const fs::path dir = out / "as2";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream manifest(dir / "manifest.jsonl", std::ios::binary);
    rwcorpus::Watchdog watchdog(kHardLimit);
    size_t n = 0;
    for (const std::string& movie : set.movies) {
        const std::vector<rwtest::ActionBlock> blocks = rwtest::CollectActionBlocks(movie);
        if (blocks.empty()) continue;
        RootTimeline root;
        root.Read(movie);
        const std::string rel = Relative(movie, set.root);
        for (size_t i = 0; i < blocks.size(); ++i) {
            const rwtest::ActionBlock& b = blocks[i];
            const std::string tagName = b.where.substr(0, b.where.rfind('@'));
            const size_t offset = OffsetOf(b.where);
            const RootTimeline::Tag* holder = root.Holder(offset);
            // a block whose tag is a root-level tag belongs to the root timeline; else to a sprite
            const bool onRoot = holder != nullptr && holder->offset == offset && holder->code != 39;
            watchdog.Begin(movie + " " + b.where);
            char* text = readAS(b.bytes.data(), static_cast<int>(b.bytes.size()), b.kind, b.swfVersion, 0);
            watchdog.End();
            const std::string copy = text != nullptr ? text : "";
            freeAS(text);
            const std::string file = FileName(n++);
            if (!WriteFile(dir / file, copy)) return 1;
            manifest << "{\"file\":" << JsonString(file) << ",\"movie\":" << JsonString(rel)
                     << ",\"where\":" << JsonString(b.where) << ",\"tag\":" << JsonString(tagName)
                     << ",\"index\":" << i << ",\"kind\":" << b.kind << ",\"swfVersion\":" << b.swfVersion
                     << ",\"timeline\":" << (onRoot ? "\"root\"" : "\"sprite\"")
                     << ",\"frame\":" << (holder != nullptr ? holder->frame : 0)
                     << ",\"rootFrames\":" << root.frameCount << ",\"bytes\":" << b.bytes.size() << "}\n";
        }
    }
    std::printf("action blocks written: %zu\n", n);
    return manifest ? 0 : 1;
}

int DumpAs3(const fs::path& out, const MovieSet& set)
{
    rwcorpus::Library lib("libOstrelin.so");
    if (!fs::exists(lib.Path())) {
        std::printf("not built: %s\n", lib.Path().c_str());
        return kSkipped;
    }
    if (!lib.Open()) {
        std::fprintf(stderr, "%s\n", lib.Error().c_str());
        return 1;
    }
    const auto parseABC = lib.Get<ParseABCProc>("ParseABC");
    const auto freeABC = lib.Get<FreeABCProc>("FreeABC");
    if (parseABC == nullptr || freeABC == nullptr) return 1;

    const fs::path dir = out / "as3";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream manifest(dir / "manifest.jsonl", std::ios::binary);
    rwcorpus::Watchdog watchdog(kHardLimit);
    size_t n = 0;
    for (const std::string& movie : set.movies) {
        const std::vector<rwtest::AbcBlock> blocks = rwtest::CollectAbcBlocks(movie);
        const std::string rel = Relative(movie, set.root);
        for (size_t i = 0; i < blocks.size(); ++i) {
            const std::vector<uint8_t>& body = blocks[i].body;
            watchdog.Begin(movie + " DoABC #" + std::to_string(i));
            AbcClassList* list = parseABC(body.data(), static_cast<int>(body.size()));
            watchdog.End();
            for (int k = 0; list != nullptr && list->entries != nullptr && k < list->count; ++k) {
                const AbcClassEntry& e = list->entries[k];
                const std::string file = FileName(n++);
                if (!WriteFile(dir / file, e.source != nullptr ? e.source : "")) {
                    freeABC(list);
                    return 1;
                }
                manifest << "{\"file\":" << JsonString(file) << ",\"movie\":" << JsonString(rel)
                         << ",\"block\":" << i << ",\"class\":" << k
                         << ",\"package\":" << JsonString(e.package != nullptr ? e.package : "")
                         << ",\"name\":" << JsonString(e.name != nullptr ? e.name : "") << "}\n";
            }
            freeABC(list);
        }
    }
    std::printf("class texts written: %zu\n", n);
    return manifest ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool media = argc == 4 && std::string(argv[3]) == "--media";
    if ((argc != 3 && !media) || (std::string(argv[1]) != "as2" && std::string(argv[1]) != "as3")) {
        std::fprintf(stderr, "usage: %s as2|as3 OUTPUT_FOLDER [--media]\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[2];
    // texts of an earlier run must not stand in for the ones this run cannot write
    std::error_code ec;
    fs::remove_all(out / argv[1], ec);
    const MovieSet set = Movies(media);
    if (set.root.empty()) {
        std::printf("no corpus at %s\n", media ? "CORPUS_MEDIA" : RW_CORPUS_DIR);
        return kSkipped;
    }
    return std::string(argv[1]) == "as2" ? DumpAs2(out, set) : DumpAs3(out, set);
}
