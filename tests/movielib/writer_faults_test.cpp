// Writing hand-made movies through the exports: what must hold whatever the model holds
// (null symbols, long chains of clips, videos of one frame, tweens without an end), write
// errors that leave nothing behind, and projectors made of the player program and a movie.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Brimcast.h"
#include "SWFMovieData.h"
#include "SWFTags.h"
#include "WorkContext.h"
#include "WholeFile.h"

namespace {

using namespace SWFMovieData;

std::string TempPath(const std::string& name)
{
    return std::string(::testing::TempDir()) + "rw_wfault_" + std::to_string(getpid()) + "_" + name;
}

std::vector<char> FileBytes(const std::string& path)
{
    return rwtest::ReadWholeFile<std::vector<char>>(path);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A movie of one scene whose layers the test fills.
struct MovieBuilder {
    CMovie* movie = new CMovie();
    CMovieClip* scene = new CMovieClip();

    MovieBuilder()
    {
        if (movie->property == nullptr)
            movie->property = new CMovieProperty();
        movie->property->compressed = 0;
        movie->scenes.push_back(scene);
    }
    ~MovieBuilder() { DeleteMovie(movie); }

    int Add(CSymbol* symbol)
    {
        movie->property->symbols.push_back(symbol);
        symbol->characterId = static_cast<int>(movie->property->symbols.size());
        return symbol->characterId;
    }
    static KeyFrameRecord* Key(LayerRecord* layer, int frame, int character, int tween = 0)
    {
        auto* key = new KeyFrameRecord();
        key->frame = frame;
        key->tweenKind = tween;
        if (character != 0) {
            auto* element = new ElementRecord();
            element->characterId = character;
            key->elements.push_back(element);
        }
        layer->keyframes.push_back(key);
        return key;
    }
    static LayerRecord* Layer(CMovieClip* clip, int lastFrame)
    {
        auto* layer = new LayerRecord();
        layer->lastFrame = lastFrame;
        clip->layers.push_back(layer);
        return layer;
    }
};

CShape* Square()
{
    auto* shape = new CShape();
    SWFFillStyle fill;
    fill.red = 200;
    shape->fillStyles.push_back(fill);
    return shape;
}

// Writes and reads back; answers the movie read (null when either step failed).
CMovie* WriteAndRead(CMovie* movie, int keepIds, const std::string& path)
{
    if (BuildSWF(movie, path.c_str(), nullptr, keepIds) != 1)
        return nullptr;
    CMovie* again = nullptr;
    if (ParseSWF(&again, path.c_str(), nullptr, 1) != 1) {
        DeleteMovie(again);
        return nullptr;
    }
    return again;
}

int CountKind(const CMovie* movie, int kind)
{
    int n = 0;
    for (const CSymbol* symbol : movie->property->symbols)
        n += symbol != nullptr && symbol->GetType() == kind;
    return n;
}

TEST(WriterModel, NullSymbolsAndUndefinedCharactersAreSkipped)
{
    MovieBuilder m;
    m.movie->property->symbols.push_back(nullptr);
    const int shape = m.Add(Square());
    m.movie->property->symbols.push_back(nullptr);
    LayerRecord* layer = MovieBuilder::Layer(m.scene, 2);
    MovieBuilder::Key(layer, 1, shape);
    MovieBuilder::Key(MovieBuilder::Layer(m.scene, 2), 1, 3);     // an empty slot
    MovieBuilder::Key(MovieBuilder::Layer(m.scene, 2), 1, 999);   // beyond the list
    MovieBuilder::Layer(m.scene, 2);                              // no key frames
    const std::string path = TempPath("nulls.swf");
    for (int keepIds : {1, 0}) {
        CMovie* again = WriteAndRead(m.movie, keepIds, path);
        ASSERT_NE(again, nullptr) << keepIds;
        EXPECT_EQ(CountKind(again, 0), 1);
        EXPECT_EQ(again->property->frameCount, 2);
        DeleteMovie(again);
    }
    std::remove(path.c_str());
}

TEST(WriterModel, LongChainOfNestedClipsIsWrittenWithoutDeepRecursion)
{
    MovieBuilder m;
    constexpr int kChain = 60000;
    int inner = m.Add(Square());
    for (int i = 0; i < kChain; ++i) {
        auto* clip = new CMovieClip();
        clip->spriteFlag = 1;
        MovieBuilder::Key(MovieBuilder::Layer(clip, 1), 1, inner);
        inner = m.Add(clip);
    }
    MovieBuilder::Key(MovieBuilder::Layer(m.scene, 1), 1, inner);
    const std::string path = TempPath("chain.swf");
    ASSERT_EQ(BuildSWF(m.movie, path.c_str(), nullptr, 0), 1);
    CMovie* again = nullptr;
    ASSERT_EQ(ParseSWF(&again, path.c_str(), nullptr, 1), 1);
    EXPECT_EQ(CountKind(again, 1), kChain);
    DeleteMovie(again);
    std::remove(path.c_str());
}

TEST(WriterModel, VideosOfOneSlotOrNoneAndTweensWithoutAnEndWriteSoundMovies)
{
    for (int slots : {0, 1, 3}) {
        MovieBuilder m;
        auto* video = new CVideo();
        const uint8_t frame[8] = {0, 0, 0x84, 0, 0, 0, 0, 0};
        for (int n = 0; n < slots; ++n)
            video->AddFrame(frame, sizeof frame, n, n == 0);
        const int v = m.Add(video);
        const int s = m.Add(Square());
        MovieBuilder::Key(MovieBuilder::Layer(m.scene, 4), 1, v);
        // A shape tween as the layer's last key frame, a motion key opening a layer.
        MovieBuilder::Key(MovieBuilder::Layer(m.scene, 4), 1, s, 2);
        MovieBuilder::Key(MovieBuilder::Layer(m.scene, 4), 1, s, 1);
        const std::string path = TempPath("video.swf");
        CMovie* again = WriteAndRead(m.movie, 0, path);
        ASSERT_NE(again, nullptr) << slots;
        EXPECT_EQ(again->property->frameCount, 4) << slots;
        EXPECT_EQ(CountKind(again, 0), 1) << slots;
        DeleteMovie(again);
        std::remove(path.c_str());
    }
}

TEST(WriterModel, ShapeTweenRatiosRunTowardsTheNextKeyFrame)
{
    MovieBuilder m;
    auto* morph = new CMorphShape();
    morph->startShape = Square();
    morph->endShape = Square();
    const int id = m.Add(morph);
    LayerRecord* layer = MovieBuilder::Layer(m.scene, 11);
    MovieBuilder::Key(layer, 1, id, 2);
    MovieBuilder::Key(layer, 11, id);
    const std::string path = TempPath("tween.swf");
    ASSERT_EQ(BuildSWF(m.movie, path.c_str(), nullptr, 0), 1);
    const std::vector<char> bytes = FileBytes(path);
    // PlaceObject2 (code 26, 5 body bytes: flags Move|HasRatio, depth 1, ratio).
    std::vector<int> ratios;
    for (size_t i = 0; i + 7 <= bytes.size(); ++i) {
        const unsigned head = static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (head == (26u << 6 | 5u) && static_cast<uint8_t>(bytes[i + 2]) == 0x11)
            ratios.push_back(static_cast<uint8_t>(bytes[i + 5]) | static_cast<uint8_t>(bytes[i + 6]) << 8);
    }
    ASSERT_EQ(ratios.size(), 9u);
    EXPECT_EQ(ratios.front(), 6553);
    EXPECT_EQ(ratios.back(), 58982);
    std::remove(path.c_str());
}

TEST(WriterModel, WritingAPictureLeavesItsPixelsAsTheyWere)
{
    for (int kind : {1, 2}) {
        MovieBuilder m;
        auto* picture = new CPicture();
        picture->bitmap = new CBitmapImage();
        picture->bitmap->width = 2;
        picture->bitmap->height = 2;
        picture->bitmap->pixels = {0x80FF0000u, 0x4000FF00u, 0xFF0000FFu, 0x00FFFFFFu};
        picture->sourceKind = kind;
        picture->hasAlpha = 1;
        const std::vector<uint32_t> before = picture->bitmap->pixels;
        auto* shape = Square();
        shape->fillStyles[0].type = 0x41;
        shape->fillStyles[0].bitmapId = static_cast<uint16_t>(m.Add(picture));
        const int s = m.Add(shape);
        MovieBuilder::Key(MovieBuilder::Layer(m.scene, 1), 1, s);
        const std::string path = TempPath("picture.swf");
        CMovie* again = WriteAndRead(m.movie, 0, path);
        ASSERT_NE(again, nullptr) << kind;
        EXPECT_EQ(picture->bitmap->pixels, before) << kind;
        // The model still refers to the bitmap by its position.
        EXPECT_EQ(shape->fillStyles[0].bitmapId, 1) << kind;
        EXPECT_EQ(CountKind(again, 5), 1) << kind;
        DeleteMovie(again);
        std::remove(path.c_str());
    }
}

TEST(WriterModel, DefinitionsWithoutTheFileImageAreRebuiltFromTheModel)
{
    MovieBuilder m;
    auto* shape = Square();
    // A defining tag whose bytes are not in any kept file image.
    std::vector<unsigned char> stale = {0xFF, 0x08, 0x07, 0x00, 0xDE, 0xAD, 0xBE, 0xEF, 0xDE, 0xAD};
    auto* tag = new TagDefineShape();
    tag->SetRaw(2, 8, stale.data(), 2);
    shape->definingTag = tag;
    MovieBuilder::Key(MovieBuilder::Layer(m.scene, 1), 1, m.Add(shape));
    const std::string path = TempPath("stale.swf");
    CMovie* again = WriteAndRead(m.movie, 1, path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(CountKind(again, 0), 1);
    const std::vector<char> bytes = FileBytes(path);
    const char dead[4] = {static_cast<char>(0xDE), static_cast<char>(0xAD), static_cast<char>(0xBE), static_cast<char>(0xEF)};
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), dead, dead + 4), bytes.end());
    DeleteMovie(again);
    std::remove(path.c_str());
}

// Records every position the write posts.
class PositionLog : public CNotifyTarget {
public:
    void Post(unsigned, uintptr_t position, intptr_t) override { positions.push_back(static_cast<int>(position)); }
    std::vector<int> positions;
};

TEST(WriterProgress, ScenesShareTheRestOfTheRangeAndEndAtItsMaximum)
{
    MovieBuilder m;
    const int shape = m.Add(Square());
    MovieBuilder::Key(MovieBuilder::Layer(m.scene, 1), 1, shape);
    for (int s = 0; s < 2; ++s) {
        auto* scene = new CMovieClip();
        MovieBuilder::Key(MovieBuilder::Layer(scene, 1), 1, shape);
        m.movie->scenes.push_back(scene);
    }
    PositionLog log;
    CWorkContext context;
    context.notifyWindow = &log;
    context.progressMessage = 1;
    const std::string path = TempPath("progress.swf");
    ASSERT_EQ(BuildSWF(m.movie, path.c_str(), &context, 0), 1);
    EXPECT_EQ(log.positions, (std::vector<int>{3334, 6667, 10000}));
    EXPECT_NE(context.statusLog.find("Start to create scene 1"), std::string::npos);
    EXPECT_NE(context.statusLog.find("Create scene 3 completely"), std::string::npos);
    CMovie* again = nullptr;
    ASSERT_EQ(ParseSWF(&again, path.c_str(), nullptr, 1), 1);
    EXPECT_EQ(again->property->frameCount, 3);
    DeleteMovie(again);

    // A cancelled write leaves through CWorkCancel and leaves no file behind.
    context.running = 0;
    bool cancelled = false;
    try {
        BuildSWF(m.movie, path.c_str(), &context, 0);
    } catch (CWorkCancel* cancel) {
        cancel->Delete();
        cancelled = true;
    }
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(Exists(path));
}

TEST(WriterFiles, HeaderNamesTheFileLengthAndFailedWritesLeaveNothing)
{
    MovieBuilder m;
    MovieBuilder::Key(MovieBuilder::Layer(m.scene, 1), 1, m.Add(Square()));
    const std::string path = TempPath("header.swf");
    ASSERT_EQ(BuildSWF(m.movie, path.c_str(), nullptr, 1), 1);
    const std::vector<char> plain = FileBytes(path);
    ASSERT_GE(plain.size(), 8u);
    EXPECT_EQ(std::string(plain.data(), 3), "FWS");
    const uint32_t length = static_cast<uint8_t>(plain[4]) | static_cast<uint8_t>(plain[5]) << 8 |
                            static_cast<uint8_t>(plain[6]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(plain[7])) << 24;
    EXPECT_EQ(length, plain.size());
    m.movie->property->compressed = 1;
    ASSERT_EQ(BuildSWF(m.movie, path.c_str(), nullptr, 1), 1);
    const std::vector<char> packed = FileBytes(path);
    EXPECT_EQ(std::string(packed.data(), 3), "CWS");
    EXPECT_EQ(0, std::memcmp(packed.data() + 4, plain.data() + 4, 4));   // uncompressed length

    const std::string missing = TempPath("no-such-folder/out.swf");
    EXPECT_EQ(BuildSWF(m.movie, missing.c_str(), nullptr, 1), -1);
    EXPECT_EQ(BuildScene(m.movie, m.scene, missing.c_str(), nullptr), -1);
    EXPECT_FALSE(Exists(missing));
    std::remove(path.c_str());
}

TEST(WriterFiles, ProjectorIsThePlayerProgramThenTheMovieThenTheTrailer)
{
    const std::string stub = std::string(RW_OUTPUT_DIR) + "/FlashPlayer.exe";
    if (!Exists(stub))
        GTEST_SKIP() << "no player program built";
    MovieBuilder m;
    MovieBuilder::Key(MovieBuilder::Layer(m.scene, 1), 1, m.Add(Square()));
    const std::string swf = TempPath("movie.swf");
    const std::string exe = TempPath("movie.exe");
    ASSERT_EQ(BuildSWF(m.movie, swf.c_str(), nullptr, 1), 1);
    // A read-only file in the way is replaced.
    { std::ofstream(exe) << "old"; }
    chmod(exe.c_str(), 0444);
    ASSERT_EQ(PackSWF2EXE(swf.c_str(), exe.c_str()), 1);
    std::vector<char> expected = FileBytes(stub);
    const std::vector<char> movie = FileBytes(swf);
    expected.insert(expected.end(), movie.begin(), movie.end());
    const uint32_t n = static_cast<uint32_t>(movie.size());
    const char trailer[8] = {0x56, 0x34, 0x12, static_cast<char>(0xFA), static_cast<char>(n & 0xFF),
                             static_cast<char>((n >> 8) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
                             static_cast<char>(n >> 24)};
    expected.insert(expected.end(), trailer, trailer + 8);
    EXPECT_EQ(FileBytes(exe), expected);
    // The projector starts and finds its movie.
    const std::string snapshot = TempPath("movie.png");
    const int status = std::system((exe + " --snapshot " + snapshot + " >/dev/null 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::remove(snapshot.c_str());
    // The movie inside reads back; a target naming the movie itself is refused.
    CMovie* inside = nullptr;
    EXPECT_EQ(ParseSWF(&inside, exe.c_str(), nullptr, 1), 1);
    DeleteMovie(inside);
    EXPECT_EQ(PackSWF2EXE(swf.c_str(), swf.c_str()), 0);
    EXPECT_EQ(FileBytes(swf), movie);
    EXPECT_EQ(PackSWF2EXE(TempPath("missing.swf").c_str(), exe.c_str()), 0);
    std::remove(swf.c_str());
    std::remove(exe.c_str());
}

}  // namespace
