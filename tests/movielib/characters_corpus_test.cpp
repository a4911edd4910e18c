// Every corpus movie read through ParseSWF in each keep-data mode: each definition tag of
// a wired kind becomes one symbol of its kind, sprites get timelines of their own, pictures
// decode and survive their writer, and the authored samples' library items are found.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Brimcast.h"
#include "CorpusWalk.h"
#include "PictureFixtures.h"
#include "PictureSymbol.h"
#include "SWFMovieData.h"
#include "SWFTags.h"
#include "swf/codecs/ActionBridge.h"
#include "WholeFile.h"

using namespace SWFMovieData;
namespace fs = std::filesystem;

namespace {

// Definition tags whose handlers file a symbol, and the kind of that symbol.
struct DefinitionKind {
    int code;
    int symbolKind;
};
const DefinitionKind kDefinitionKinds[] = {
    {kTagDefineBits, 5},
    {kTagDefineBitsJPEG2, 5},
    {kTagDefineBitsJPEG3, 5},
    {kTagDefineBitsLossless, 5},
    {kTagDefineBitsLossless2, 5},
    {kTagDefineSprite, 1},
    {kTagDefineShape, 0},
    {kTagDefineShape2, 0},
    {kTagDefineShape3, 0},
    {kTagDefineShape4, 0},
    {kTagDefineMorphShape, 7},
    {kTagDefineMorphShape2, 7},
    {kTagDefineButton, 2},
    {kTagDefineButton2, 2},
    {kTagDefineText, 3},
    {kTagDefineText2, 3},
    {kTagDefineEditText, 3},
    {kTagDefineFont, 8},
    {kTagDefineFont2, 8},
    {kTagDefineFont3, 8},
    {kTagDefineVideoStream, 6},
    {kTagDefineSound, 4},
};

const DefinitionKind* FindDefinitionKind(int code)
{
    for (const DefinitionKind& k : kDefinitionKinds)
        if (k.code == code)
            return &k;
    return nullptr;
}

bool IsWiredKind(int symbolKind)
{
    return std::any_of(std::begin(kDefinitionKinds), std::end(kDefinitionKinds),
                       [&](const DefinitionKind& k) { return k.symbolKind == symbolKind; });
}

constexpr int kSpriteLevels = 32;

// What the tag stream of a movie should yield, found by a walk over the image the parser
// read: which definition stands at each id, and the frames of each sprite standing.
class DefinitionWalk {
public:
    DefinitionWalk(const unsigned char* image, size_t length)
    {
        if (image == nullptr || length < 9)
            return;
        const size_t rectBytes = (5 + size_t(image[8] >> 3) * 4 + 7) / 8;
        const size_t start = 8 + rectBytes + 4;
        if (start < length)
            Walk(image + start, length - start, 1);
    }

    std::map<int, int> codeAt;           // id -> code of the definition standing there
    std::map<int, int> spriteFrames;     // sprite id -> ShowFrame tags of its timeline

private:
    int Walk(const unsigned char* data, size_t length, int level)
    {
        int frames = 0;
        size_t pos = 0;
        while (pos + 2 <= length) {
            const unsigned head = data[pos] | unsigned(data[pos + 1]) << 8;
            const int code = int(head >> 6);
            size_t body = head & 0x3F;
            size_t header = 2;
            if (body == 0x3F) {
                if (pos + 6 > length)
                    break;
                body = data[pos + 2] | size_t(data[pos + 3]) << 8 | size_t(data[pos + 4]) << 16 |
                       size_t(data[pos + 5]) << 24;
                header = 6;
            }
            if (body > length - pos - header)
                break;
            const unsigned char* b = data + pos + header;
            // A body too short for an id defines nothing; id 0 stands past every 16-bit id.
            const int id = body >= 2 ? SWFMovieData::SymbolPositionOfId(b[0] | b[1] << 8) : 0;
            if (code == kTagEnd)
                break;
            if (code == kTagShowFrame)
                ++frames;
            if (code == kTagDefineSprite) {
                const int inner = body > 4 && level <= kSpriteLevels ? Walk(b + 4, body - 4, level + 1) : 0;
                if (id != 0)
                    spriteFrames[id] = inner;
            }
            if (id != 0 && FindDefinitionKind(code) != nullptr)
                codeAt[id] = code;
            pos += header + body;
        }
        return frames;
    }
};

std::string Where(const std::string& path, int keepData) { return path + " keep-data " + std::to_string(keepData); }

int ShowFrames(const CMovieClip* clip)
{
    return int(std::count_if(clip->frames.begin(), clip->frames.end(), [](const CFrameTagContext* f) {
        return f->closingTag != nullptr && f->closingTag->GetCode() == kTagShowFrame;
    }));
}

// Symbols against the walk; the raw bytes every defining tag points into lie inside the
// image the movie holds.
void CheckDefinitions(const CMovie* movie, const DefinitionWalk& walk, const std::string& where)
{
    std::map<int, int> expected;
    for (const auto& [id, code] : walk.codeAt)
        ++expected[code];
    std::map<int, int> found;
    const unsigned char* image = movie->GetImage();
    const unsigned char* imageEnd = image + movie->GetImageLength();
    const auto& symbols = movie->property->symbols;
    for (size_t i = 0; i < symbols.size(); ++i) {
        const CSymbol* symbol = symbols[i];
        if (symbol == nullptr || symbol->definingTag == nullptr)
            continue;
        const TagBase* tag = symbol->definingTag;
        if (tag->GetRawTag() != nullptr) {
            const unsigned char* raw = tag->GetRawTag();
            ASSERT_TRUE(raw >= image && raw + tag->GetTotalLength() <= imageEnd) << where << " id " << i + 1;
            // Read under the sanitizers: the block is still allocated.
            volatile unsigned char edges = raw[0] ^ raw[tag->GetTotalLength() - 1];
            (void)edges;
        }
        const DefinitionKind* kind = FindDefinitionKind(tag->GetCode());
        if (kind == nullptr)
            continue;
        ++found[kind->code];
        EXPECT_EQ(kind->symbolKind, symbol->GetType()) << where << " id " << i + 1;
        EXPECT_EQ(int(i + 1), SWFMovieData::SymbolPositionOfId(symbol->characterId)) << where;
        if (kind->code == kTagDefineSprite) {
            const auto* clip = dynamic_cast<const CMovieClip*>(symbol);
            ASSERT_NE(nullptr, clip) << where;
            EXPECT_EQ(1, clip->spriteFlag) << where;
            EXPECT_EQ(walk.spriteFrames.at(int(i + 1)), ShowFrames(clip)) << where << " sprite " << i + 1;
        }
    }
    EXPECT_EQ(expected, found) << where;
}

// Decoded, written by its codec and decoded again: the same picture (JPEG close).
void CheckPictureRoundTrip(const CPicture& picture, const std::string& where)
{
    constexpr int kMaxJpegSide = 65500;
    const auto written = rwmedia::WritePictureTag(uint16_t(picture.characterId), picture);
    if (!written && picture.sourceKind == 1 && std::max(picture.bitmap->width, picture.bitmap->height) > kMaxJpegSide)
        return;
    if (!written) {
        ADD_FAILURE() << where << " picture " << picture.characterId << " not written";
        return;
    }
    CPicture again;
    rwmedia::ReadPictureTag(written->kind, written->body, {}, again);
    ASSERT_NE(nullptr, again.bitmap) << where;
    EXPECT_EQ(picture.bitmap->width, again.bitmap->width) << where;
    EXPECT_EQ(picture.bitmap->height, again.bitmap->height) << where;
    EXPECT_EQ(picture.sourceKind, again.sourceKind) << where;
    EXPECT_EQ(picture.hasAlpha, again.hasAlpha) << where;
    EXPECT_EQ(100, again.quality) << where;
    const picfix::PictureDifference d = picfix::Compare(rwmedia::RasterOfPicture(again), rwmedia::RasterOfPicture(picture));
    EXPECT_EQ(0, d.alpha) << where << " picture " << picture.characterId;
    if (picture.sourceKind == 2) {
        // Translucent colour is held premultiplied: it comes back within that rounding.
        EXPECT_EQ(0, d.opaqueColour) << where << " picture " << picture.characterId;
        EXPECT_LE(d.translucentShown, 2) << where << " picture " << picture.characterId;
    } else {
        EXPECT_LE(d.meanOpaqueColour, 24.0) << where << " picture " << picture.characterId;
    }
}

bool IsMovie(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[3] = {};
    in.read(head, 3);
    return (head[0] == 'F' || head[0] == 'C') && head[1] == 'W' && head[2] == 'S';
}

}  // namespace

TEST(CharactersCorpus, EveryDefinitionBecomesOneSymbolOfItsKindInEveryKeepDataMode)
{
    const std::vector<std::string> movies = rwtest::CorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "corpus not present";
    // Symbols are what this walk checks, not script texts: keep-data 0 takes its texts from a
    // stand-in instead of loading the script library for every action block.
    SetActionScriptSource([](const unsigned char*, int, int, int, int) { return std::string(); });
    struct RestoreSource {
        ~RestoreSource() { SetActionScriptSource(nullptr); }
    } restore;
    int pictures = 0;
    int sprites = 0;
    for (const std::string& path : movies) {
        if (!IsMovie(path))
            continue;
        size_t symbolCount = 0;
        for (int keepData : {1, 0, -1}) {
            const std::string where = Where(path, keepData);
            CMovie* movie = nullptr;
            const int result = ParseSWF(&movie, path.c_str(), nullptr, keepData);
            ASSERT_NE(nullptr, movie) << where;
            if (result != 1 || movie->property == nullptr) {
                DeleteMovie(movie);
                continue;
            }
            DefinitionWalk walk(movie->GetImage(), size_t(movie->GetImageLength()));
            CheckDefinitions(movie, walk, where);
            if (keepData == 1) {
                symbolCount = movie->property->symbols.size();
                for (const CSymbol* symbol : movie->property->symbols) {
                    if (const auto* picture = dynamic_cast<const CPicture*>(symbol)) {
                        ++pictures;
                        if (picture->bitmap != nullptr)
                            CheckPictureRoundTrip(*picture, where);
                    }
                    sprites += dynamic_cast<const CMovieClip*>(symbol) != nullptr;
                }
            } else {
                EXPECT_EQ(symbolCount, movie->property->symbols.size()) << where;
            }
            DeleteMovie(movie);
        }
    }
    EXPECT_GT(pictures, 50);
    EXPECT_GT(sprites, 500);
}

// Every bitmap tag that holds a picture gives its symbol a bitmap.
TEST(CharactersCorpus, EveryBitmapTagDecodesIntoItsSymbol)
{
    const std::vector<std::string> movies = rwtest::CorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "corpus not present";
    int decoded = 0;
    for (const std::string& path : movies) {
        CMovie* movie = nullptr;
        if (ParseSWF(&movie, path.c_str(), nullptr, -1) == 1 && movie->property != nullptr) {
            for (const CSymbol* symbol : movie->property->symbols) {
                const auto* picture = dynamic_cast<const CPicture*>(symbol);
                if (picture == nullptr)
                    continue;
                const TagBase* tag = picture->definingTag;
                ASSERT_NE(nullptr, tag) << path;
                // Only a lossless tag of width or height 0, or a JPEG tag with alpha whose
                // image is empty, holds no picture.
                const unsigned char* b = tag->GetBody();
                const int code = tag->GetCode();
                const bool zeroSize =
                    ((code == kTagDefineBitsLossless || code == kTagDefineBitsLossless2) && tag->GetLength() >= 7 &&
                     ((b[3] | b[4] << 8) == 0 || (b[5] | b[6] << 8) == 0)) ||
                    ((code == kTagDefineBitsJPEG3 || code == kTagDefineBitsJPEG4) && tag->GetLength() >= 6 &&
                     (b[2] | b[3] << 8 | b[4] << 16 | b[5] << 24) == 0);
                EXPECT_EQ(!zeroSize, picture->bitmap != nullptr) << path << " picture " << picture->characterId;
                decoded += picture->bitmap != nullptr;
            }
        }
        DeleteMovie(movie);
    }
    EXPECT_GT(decoded, 50);
}

namespace {

std::string ReadText(const fs::path& path)
{
    return rwtest::ReadWholeFile<std::string>(path.string());
}

std::string Attribute(const std::string& element, const std::string& name)
{
    std::smatch m;
    const std::regex pattern("\\s" + name + "=\"([^\"]*)\"");
    return std::regex_search(element, m, pattern) ? m[1].str() : std::string();
}

// Frames of a library symbol's timeline: the end of its last frame on any layer.
int TimelineFrames(const std::string& xml)
{
    int frames = 0;
    const std::regex frame("<DOMFrame\\b[^>]*>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), frame); it != std::sregex_iterator(); ++it) {
        const std::string element = it->str();
        const std::string duration = Attribute(element, "duration");
        frames = std::max(frames, std::stoi(Attribute(element, "index")) + (duration.empty() ? 1 : std::stoi(duration)));
    }
    return frames;
}

// Names of the library items a document uses: those its timelines place or fill with,
// those exported, and what they use in turn.
std::set<std::string> UsedItems(const std::string& document, const std::map<std::string, std::string>& items)
{
    const std::regex reference("(?:libraryItemName|bitmapPath)=\"([^\"]*)\"");
    std::set<std::string> used;
    std::vector<const std::string*> pending = {&document};
    for (const auto& [name, xml] : items)
        if (Attribute(xml.substr(0, xml.find('>') + 1), "linkageExportForAS") == "true" && used.insert(name).second)
            pending.push_back(&xml);
    while (!pending.empty()) {
        const std::string& text = *pending.back();
        pending.pop_back();
        for (auto it = std::sregex_iterator(text.begin(), text.end(), reference); it != std::sregex_iterator(); ++it) {
            const std::string name = (*it)[1].str();
            if (!used.insert(name).second)
                continue;
            if (auto item = items.find(name); item != items.end())
                pending.push_back(&item->second);
        }
    }
    return used;
}

struct LibraryProject {
    fs::path folder;   // holds DOMDocument.xml and LIBRARY/
    fs::path movie;    // the movie built from it
};

std::vector<LibraryProject> LibraryProjects(const fs::path& root)
{
    std::vector<LibraryProject> projects;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (it->path().filename() != "LIBRARY" || !it->is_directory())
            continue;
        const fs::path folder = it->path().parent_path();
        fs::path movie = folder;
        movie += ".swf";
        if (fs::exists(folder / "DOMDocument.xml") && fs::exists(movie))
            projects.push_back({folder, movie});
    }
    std::sort(projects.begin(), projects.end(), [](const auto& a, const auto& b) { return a.movie < b.movie; });
    return projects;
}

}  // namespace

// The library items the authoring tool put into each authored sample (those used on a
// timeline or exported) are symbols of the movie: symbols for every used item, one with
// the item's frame count for every clip, and for each bitmap one with its source's pixels.
TEST(CharactersCorpus, AuthoredLibraryItemsAreFoundAsSymbols)
{
    const std::string root = rwtest::CorpusDir();
    if (root.empty())
        GTEST_SKIP() << "corpus not present";
    const std::vector<LibraryProject> projects = LibraryProjects(fs::path(root) / "authored-samples");
    ASSERT_FALSE(projects.empty());
    int clipsFound = 0;
    int bitmapsFound = 0;
    for (const LibraryProject& project : projects) {
        const std::string where = project.movie.string();
        std::map<std::string, std::string> items;   // name -> the item's XML
        for (const auto& entry : fs::directory_iterator(project.folder / "LIBRARY")) {
            if (entry.path().extension() != ".xml")
                continue;
            std::string xml = ReadText(entry.path());
            const std::string head = xml.substr(0, xml.find('>') + 1);
            items[Attribute(head, "name")] = std::move(xml);
        }
        const std::set<std::string> used = UsedItems(ReadText(project.folder / "DOMDocument.xml"), items);

        CMovie* movie = nullptr;
        ASSERT_EQ(1, ParseSWF(&movie, project.movie.c_str(), nullptr, 1)) << where;
        std::map<int, int> symbolsOfKind;
        std::multiset<int> spriteFrames;
        std::vector<const CPicture*> pictures;
        for (const CSymbol* symbol : movie->property->symbols) {
            if (symbol == nullptr)
                continue;
            ++symbolsOfKind[symbol->GetType()];
            if (const auto* sprite = dynamic_cast<const TagDefineSprite*>(symbol->definingTag))
                spriteFrames.insert(sprite->m_frameCount);
            if (const auto* picture = dynamic_cast<const CPicture*>(symbol))
                pictures.push_back(picture);
        }

        std::map<int, int> itemsOfKind;
        for (const auto& [name, xml] : items) {
            const std::string head = xml.substr(0, xml.find('>') + 1);
            // Graphic symbols may be folded into their contents; imported ones stay in
            // the movie they come from.
            const std::string type = Attribute(head, "symbolType");
            const int kind = type == "button" ? 2 : 1;
            if (type == "graphic" || Attribute(head, "linkageImportForRS") == "true")
                continue;
            if (!IsWiredKind(kind) || used.count(name) == 0)
                continue;
            ++itemsOfKind[kind];
            if (kind == 1) {
                const int frames = TimelineFrames(xml);
                auto match = spriteFrames.find(frames);
                EXPECT_NE(spriteFrames.end(), match) << where << " " << Attribute(head, "name") << ": " << frames << " frames";
                if (match != spriteFrames.end()) {
                    spriteFrames.erase(match);
                    ++clipsFound;
                }
            }
        }
        for (const auto& [kind, count] : itemsOfKind)
            EXPECT_LE(count, symbolsOfKind[kind]) << where << " kind " << kind;

        const std::string document = ReadText(project.folder / "DOMDocument.xml");
        const std::regex bitmapItem("<DOMBitmapItem\\b[^>]*>");
        for (auto it = std::sregex_iterator(document.begin(), document.end(), bitmapItem);
             IsWiredKind(5) && it != std::sregex_iterator(); ++it) {
            const std::string element = it->str();
            const fs::path source = project.folder / "LIBRARY" / Attribute(element, "href");
            if (used.count(Attribute(element, "name")) == 0 || !fs::exists(source))
                continue;
            const std::string text = ReadText(source);
            rwmedia::PictureRaster expected;
            ASSERT_NE(rwmedia::DecodeStatus::Empty,
                      rwmedia::ReadEmbeddedImage(rwmedia::ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                                                 expected))
                << source;
            picfix::PictureDifference best;
            for (const CPicture* picture : pictures) {
                const picfix::PictureDifference d = picfix::Compare(rwmedia::RasterOfPicture(*picture), expected);
                if (d.meanShown < best.meanShown)
                    best = d;
            }
            ++bitmapsFound;
            EXPECT_LE(best.alpha, 1) << source;
            if (Attribute(element, "compressionType") == "lossless") {
                // Colour as stored; translucent pixels within the rounding of premultiplied
                // storage (the tool premultiplied one colour table, shown as stored).
                EXPECT_EQ(0, best.opaqueColour) << source;
                EXPECT_LE(best.translucentShown, 40) << source;
            } else {
                EXPECT_LE(best.meanShown, 5.0) << source;
            }
        }
        DeleteMovie(movie);
    }
    EXPECT_GT(clipsFound, 20);
    EXPECT_GT(bitmapsFound, 2);
}
