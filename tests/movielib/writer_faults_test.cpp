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
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Brimcast.h"
#include "SWFMovieData.h"
#include "SWFTags.h"
#include "FileSizeLimit.h"
#include "WorkContext.h"
#include "WholeFile.h"

namespace {

using namespace SWFMovieData;

// The process id in the name keeps test runs side by side from touching each other's files. The
// name may hold a slash: "no-such-folder/out.swf" then names a file in a folder that was not made,
// which the failed-write test relies on.
std::string TempPath(const std::string& name)
{
    return std::string(::testing::TempDir()) + "rw_wfault_" + std::to_string(getpid()) + "_" + name;
}

std::vector<char> FileBytes(const std::string& path)
{
    return rwtest::ReadWholeFile<std::vector<char>>(path);
}

// Anything stat can reach counts, a folder or a device as much as a file, and a failed stat is
// read as absence.
bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A movie of one scene whose layers the test fills.
struct MovieBuilder {
    // The builder owns the movie, and the destructor hands only this pointer to DeleteMovie. The
    // scene, the symbols and the layers are reached through it, so a test must not delete them
    // itself.
    CMovie* movie = new CMovie();
    CMovieClip* scene = new CMovieClip();

    MovieBuilder()
    {
        // The property is made only where the movie's constructor left it null, so an existing one
        // is neither leaked nor replaced.
        if (movie->property == nullptr)
            movie->property = new CMovieProperty();
        // An uncompressed file lets the tests scan the written bytes directly for tags, which a
        // packed body would hide.
        movie->property->compressed = 0;
        movie->scenes.push_back(scene);
    }
    ~MovieBuilder() { DeleteMovie(movie); }

    // The id is the symbol's position in the list counted from one. Null entries pushed straight
    // into the list take a position too: after one null, the first symbol added gets id 2. Symbols
    // have to stay where they are once added, as key frames refer to them by this number.
    int Add(CSymbol* symbol)
    {
        movie->property->symbols.push_back(symbol);
        symbol->characterId = static_cast<int>(movie->property->symbols.size());
        return symbol->characterId;
    }
    // Appends a key frame and returns it, so the caller can go on to set a matrix, a colour
    // transform or clip actions on its first element. Character 0 gives a key frame without
    // elements, whose elements[0] must not be touched. Neither the order of frames nor the layer's
    // end is checked here, which lets tests build a key frame lying after its layer's last frame.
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
    // Works on any clip, the scene or a nested one. The order of calls matters: in the expected
    // logs the layers that place something get their depths in the order they were added, starting
    // at 1.
    static LayerRecord* Layer(CMovieClip* clip, int lastFrame)
    {
        auto* layer = new LayerRecord();
        layer->lastFrame = lastFrame;
        clip->layers.push_back(layer);
        return layer;
    }
};

// A video stream of three tiny frames, the first a key frame.
CVideo* VideoOfThreeFrames()
{
    // Frames are numbered from 0, and that number is what shows up in the logs after "video" and
    // as the ratio of the placement.
    auto* video = new CVideo();
    const uint8_t frame[8] = {0, 0, 0x84, 0, 0, 0, 0, 0};
    for (int n = 0; n < 3; ++n)
        video->AddFrame(frame, sizeof frame, n, n == 0);
    return video;
}

// One fill style and no further setup is enough for these tests, which look at how a shape is
// defined and placed and not at how it is drawn. Each call makes a new object that passes to the
// movie or morph it is put in.
CShape* Square()
{
    auto* shape = new CShape();
    SWFFillStyle fill;
    fill.red = 200;
    shape->fillStyles.push_back(fill);
    return shape;
}

// Two calls to Square give the morph a start and an end object of its own, so neither is shared.
// They have the same content, hence what changes over a tween in these tests is the ratio of the
// placement.
CMorphShape* SquareMorph()
{
    auto* morph = new CMorphShape();
    morph->startShape = Square();
    morph->endShape = Square();
    return morph;
}

// Writes and reads back; answers the movie read (null when either step failed).
CMovie* WriteAndRead(CMovie* movie, int keepIds, const std::string& path)
{
    // An answer other than 1 counts as failure. The file is left at the path in either case, so
    // the caller can read its bytes and has to remove it.
    if (BuildSWF(movie, path.c_str(), nullptr, keepIds) != 1)
        return nullptr;
    // Starting from null means the failure path below hands DeleteMovie either null or what the
    // parser stored, not an uninitialised pointer. On success the caller takes over the movie and
    // must delete it.
    CMovie* again = nullptr;
    if (ParseSWF(&again, path.c_str(), nullptr, 1) != 1) {
        DeleteMovie(again);
        return nullptr;
    }
    return again;
}

// The null test comes first, so GetType is not called on an empty slot. The kinds asked for in the
// tests are 0 for shapes, 1 for clips and 5 for pictures.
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
    // The nulls take slots 1 and 3 and the shape lands in slot 2. The literal 3 used as a
    // character below therefore names an existing but empty slot, while 999 lies beyond the list.
    m.movie->property->symbols.push_back(nullptr);
    const int shape = m.Add(Square());
    m.movie->property->symbols.push_back(nullptr);
    LayerRecord* layer = MovieBuilder::Layer(m.scene, 2);
    MovieBuilder::Key(layer, 1, shape);
    MovieBuilder::Key(MovieBuilder::Layer(m.scene, 2), 1, 3);     // an empty slot
    MovieBuilder::Key(MovieBuilder::Layer(m.scene, 2), 1, 999);   // beyond the list
    MovieBuilder::Layer(m.scene, 2);                              // no key frames
    const std::string path = TempPath("nulls.swf");
    // Both id modes are tried because an empty slot is a gap when the ids are kept and has to be
    // closed up when they are renumbered.
    for (int keepIds : {1, 0}) {
        CMovie* again = WriteAndRead(m.movie, keepIds, path);
        ASSERT_NE(again, nullptr) << keepIds;
        EXPECT_EQ(CountKind(again, 0), 1);
        // The length comes from the layers' last frame, 2, although the key frames all sit in
        // frame 1.
        EXPECT_EQ(again->property->frameCount, 2);
        DeleteMovie(again);
    }
    std::remove(path.c_str());
}

TEST(WriterModel, LongChainOfNestedClipsIsWrittenWithoutDeepRecursion)
{
    MovieBuilder m;
    // With the square this makes 60001 characters, which still fits the 16-bit ids of the format
    // (at most 65535), while one call level per clip would put a heavy load on the stack.
    constexpr int kChain = 60000;
    int inner = m.Add(Square());
    for (int i = 0; i < kChain; ++i) {
        auto* clip = new CMovieClip();
        clip->spriteFlag = 1;
        // Each clip places the one made before it, and the first places the square. Following the
        // outermost clip inwards thus passes through all 60000 levels before it meets a character
        // that depends on nothing.
        MovieBuilder::Key(MovieBuilder::Layer(clip, 1), 1, inner);
        inner = m.Add(clip);
    }
    // Only the outermost clip is on the scene, so the rest reach the file solely because the
    // writer follows the chain.
    MovieBuilder::Key(MovieBuilder::Layer(m.scene, 1), 1, inner);
    const std::string path = TempPath("chain.swf");
    ASSERT_EQ(BuildSWF(m.movie, path.c_str(), nullptr, 0), 1);
    CMovie* again = nullptr;
    ASSERT_EQ(ParseSWF(&again, path.c_str(), nullptr, 1), 1);
    // Counting the clips after the read shows that no link was dropped on the way; a successful
    // return alone would not.
    EXPECT_EQ(CountKind(again, 1), kChain);
    DeleteMovie(again);
    std::remove(path.c_str());
}

TEST(WriterModel, VideosOfOneSlotOrNoneAndTweensWithoutAnEndWriteSoundMovies)
{
    // Zero slots is a stream without pictures, one slot has no second frame to step to, and three
    // is the ordinary case for comparison.
    for (int slots : {0, 1, 3}) {
        MovieBuilder m;
        auto* video = new CVideo();
        const uint8_t frame[8] = {0, 0, 0x84, 0, 0, 0, 0, 0};
        for (int n = 0; n < slots; ++n)
            video->AddFrame(frame, sizeof frame, n, n == 0);
        const int v = m.Add(video);
        const int s = m.Add(Square());
        // The video's layer runs to frame 4, longer than even three slots last, so the stepping
        // must end by itself before the layer does.
        MovieBuilder::Key(MovieBuilder::Layer(m.scene, 4), 1, v);
        // A shape tween as the layer's last key frame, a motion key opening a layer.
        MovieBuilder::Key(MovieBuilder::Layer(m.scene, 4), 1, s, 2);
        MovieBuilder::Key(MovieBuilder::Layer(m.scene, 4), 1, s, 1);
        const std::string path = TempPath("video.swf");
        CMovie* again = WriteAndRead(m.movie, 0, path);
        ASSERT_NE(again, nullptr) << slots;
        // A tween without a following key frame must not stretch or cut the timeline: the layers'
        // last frame decides.
        EXPECT_EQ(again->property->frameCount, 4) << slots;
        // The square is placed on two layers but must be defined once.
        EXPECT_EQ(CountKind(again, 0), 1) << slots;
        DeleteMovie(again);
        std::remove(path.c_str());
    }
}

TEST(WriterModel, ShapeTweenRatiosRunTowardsTheNextKeyFrame)
{
    MovieBuilder m;
    const int id = m.Add(SquareMorph());
    LayerRecord* layer = MovieBuilder::Layer(m.scene, 11);
    // The tween runs from frame 1 to frame 11, that is ten steps. The expected values fit 65536 *
    // step / 10 cut to a whole number: step 1 gives 6553.6, so 6553, and step 9 gives 58982.4, so
    // 58982.
    MovieBuilder::Key(layer, 1, id, 2);
    MovieBuilder::Key(layer, 11, id);
    const std::string path = TempPath("tween.swf");
    ASSERT_EQ(BuildSWF(m.movie, path.c_str(), nullptr, 0), 1);
    const std::vector<char> bytes = FileBytes(path);
    // PlaceObject2 (code 26, 5 body bytes: flags Move|HasRatio, depth 1, ratio).
    std::vector<int> ratios;
    // The scan goes byte by byte instead of from tag to tag, which needs no header parsing. The
    // bound leaves room for the two header bytes and the five body bytes read below.
    for (size_t i = 0; i + 7 <= bytes.size(); ++i) {
        const unsigned head = static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8;
        // A short tag header holds the code above the low six length bits, so code 26 with length
        // 5 is 26 * 64 + 5 = 1669. The flag byte 0x11 is Move (0x01) with HasRatio (0x10); the
        // depth follows in two bytes and then the ratio, low byte first, which is why it is read
        // at i + 5.
        if (head == (26u << 6 | 5u) && static_cast<uint8_t>(bytes[i + 2]) == 0x11)
            ratios.push_back(static_cast<uint8_t>(bytes[i + 5]) | static_cast<uint8_t>(bytes[i + 6]) << 8);
    }
    // Frames 2 to 10 inside the tween, then the end shape at the next key frame.
    ASSERT_EQ(ratios.size(), 10u);
    // The first entry belongs to frame 2, because frame 1 places the morph and writes no ratio.
    // Entry 8 is frame 10, and the last is frame 11, where the full 65536 would not fit 16 bits
    // and 65535 stands for the end shape.
    EXPECT_EQ(ratios.front(), 6553);
    EXPECT_EQ(ratios[8], 58982);
    EXPECT_EQ(ratios.back(), 65535);
    std::remove(path.c_str());
}

// The main timeline of a plain movie as a list of its display tags, frame by frame:
// "place"/"move" with the depth and the fields present (c character, m matrix, x colour
// transform, r ratio, n name, k clip depth, a clip actions), "remove" with the depth,
// "video" with the frame number; frames end with "|".
class DisplayLog {
public:
    // Only a reference is kept, so the bytes must outlive the log. Passing a temporary vector to
    // an object that is used later would leave it dangling.
    explicit DisplayLog(const std::vector<char>& file) : m_file(file) {}

    // Walks the file tag by tag after the header and turns the display tags into text. Definitions
    // are stepped over by their length. That goes for a clip's definition as well, whose inner
    // tags lie within its body, so the log holds the main timeline alone.
    std::string Read()
    {
        // Byte 8 is the first of the frame rectangle and is read next, so nine bytes are the least
        // needed. A compressed file starts with another letter and is turned away here.
        if (m_file.size() < 9 || m_file[0] != 'F')
            return "not a plain movie";
        // The top five bits of the rectangle give the width of its four fields. With 15-bit fields
        // that is 5 + 60 = 65 bits, rounded up to 9 bytes; the tags then start at 8 + 9 + 4 = 21,
        // the last 4 being frame rate and frame count.
        const size_t rectBits = 5 + 4 * static_cast<size_t>(static_cast<uint8_t>(m_file[8]) >> 3);
        size_t at = 8 + (rectBits + 7) / 8 + 4;
        std::string log;
        while (at + 2 <= m_file.size()) {
            const unsigned head = U16(at);
            size_t length = head & 0x3F;
            at += 2;
            // A length of 0x3F in the short header does not mean 63 bytes: it says that the real
            // length follows as a 32-bit number, put together here from two 16-bit halves, low
            // half first.
            if (length == 0x3F) {
                length = U16(at) | static_cast<size_t>(U16(at + 2)) << 16;
                at += 4;
            }
            // The body must lie within the file before any field of it is read. The marker goes
            // into the log, so a damaged file shows up as a mismatch with the expected text.
            if (at + length > m_file.size())
                return log + "overrun";
            const unsigned code = head >> 6;
            if (code == 0)
                break;
            // Codes 1, 26, 28 and 61 are ShowFrame, PlaceObject2, RemoveObject2 and VideoFrame. A
            // frame in which nothing changes leaves a bare "|", so "|||" means that two empty
            // frames follow the first bar. In a video tag the stream's id comes first, hence the
            // frame number is read two bytes in.
            if (code == 1)
                log += "|";
            else if (code == 26)
                log += Place(at, at + length) + ",";
            else if (code == 28)
                log += "remove d" + std::to_string(U16(at)) + ",";
            else if (code == 61)
                log += "video " + std::to_string(U16(at + 2)) + ",";
            at += length;
        }
        return log;
    }

private:
    // Reads low byte first, the byte order of the format. The casts keep bytes from 0x80 up from
    // being sign-extended where char is signed. The caller has to make sure that both bytes exist.
    unsigned U16(size_t at) const
    {
        return static_cast<uint8_t>(m_file[at]) | static_cast<uint8_t>(m_file[at + 1]) << 8;
    }
    // Reads from the highest bit of each byte down and moves m_bit along. It also serves to skip:
    // a count above 32 pushes the early bits out of the unsigned value, which is harmless when the
    // result is dropped, and the position still ends up right. A count of 0 reads nothing and
    // gives 0.
    unsigned Bits(int count)
    {
        unsigned value = 0;
        for (int n = 0; n < count; ++n, ++m_bit)
            value = value << 1 | ((static_cast<uint8_t>(m_file[m_bit / 8]) >> (7 - m_bit % 8)) & 1);
        return value;
    }
    // Scale and rotation each begin with a bit saying whether they are there, then a five-bit
    // width and two values of that width. The translation has no such bit and is read in any case.
    void SkipMatrix()
    {
        for (int part = 0; part < 2; ++part)
            if (Bits(1) != 0)
                Bits(2 * static_cast<int>(Bits(5)));
        // The inner call has to run first, as it reads the width that the outer call then skips
        // twice over. With 8-bit values and no scale or rotation, the matrix takes 1 + 1 + 5 + 16
        // = 23 bits.
        Bits(2 * static_cast<int>(Bits(5)));
        // The next field starts on a whole byte, so the position is rounded up: 23 bits become 24,
        // while a position already on a byte boundary stays.
        m_bit = (m_bit + 7) / 8 * 8;
    }
    // Two bits say whether the add and the multiply terms are present, and four bits give the
    // width of each term. Each set present has four channels, alpha included. Multiply terms alone
    // at 9 bits take 2 + 4 + 36 = 42 bits, rounded up to 48.
    void SkipColorTransform()
    {
        const unsigned add = Bits(1);
        const unsigned mult = Bits(1);
        Bits(4 * static_cast<int>(Bits(4)) * static_cast<int>(add + mult));
        m_bit = (m_bit + 7) / 8 * 8;
    }
    // The fields follow each other in the order of the flag bits, so each one present has to be
    // stepped over before the next can be found. The depth is not optional and comes right after
    // the flags.
    std::string Place(size_t at, size_t end)
    {
        const unsigned flags = static_cast<uint8_t>(m_file[at]);
        std::string out = (flags & 0x01) != 0 ? "move d" : "place d";
        out += std::to_string(U16(at + 1));
        at += 3;
        // Only the presence of the character is logged, not its id. This lets one expected text
        // serve for kept ids and for renumbered ones.
        if ((flags & 0x02) != 0) {
            out += " c";
            at += 2;
        }
        // The bit position is set even when neither matrix nor colour transform follows, because
        // the byte position is taken back from it below. Both skips end on a byte boundary, so
        // that division loses nothing.
        m_bit = at * 8;
        if ((flags & 0x04) != 0) {
            out += " m";
            SkipMatrix();
        }
        if ((flags & 0x08) != 0) {
            out += " x";
            SkipColorTransform();
        }
        at = m_bit / 8;
        if ((flags & 0x10) != 0) {
            out += " r" + std::to_string(U16(at));
            at += 2;
        }
        // Name, clip depth and clip actions come after the ratio and are only noted, not stepped
        // over, as nothing behind them is read.
        if ((flags & 0x20) != 0)
            out += " n";
        if ((flags & 0x40) != 0)
            out += " k";
        if ((flags & 0x80) != 0)
            out += " a";
        // The check covers the fields up to the ratio. A tag whose flags promise more of these
        // than its body holds is marked in the log.
        return at <= end ? out : out + " overrun";
    }

    const std::vector<char>& m_file;
    size_t m_bit = 0;
};

// Lists the frames layer by layer, so the order of the layers counts in a comparison: a mask with
// keys at 1 and 2 over a layer with a key at 1 gives 1, 2, 1. Key frames without elements are left
// out, since they place nothing that could be read back.
std::vector<int> KeyFrameFrames(const CMovieClip* clip)
{
    std::vector<int> frames;
    for (const LayerRecord* layer : clip->layers)
        for (const KeyFrameRecord* key : layer->keyframes)
            if (!key->elements.empty())
                frames.push_back(key->frame);
    return frames;
}

// Clip actions of one event (version 6 on: 32-bit flags) running one empty action list.
const unsigned char kClipActionsA[] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// The same length as the first block and different in two bytes only, so the writer has to compare
// the contents to notice that the actions changed.
const unsigned char kClipActionsB[] = {0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Only the red multiplier is changed, which is enough to make the transform differ from the
// neutral one.
SWFColorTransform HalfRed()
{
    SWFColorTransform cx;
    cx.redMult = 0.5f;
    return cx;
}

// Layer flags of a mask and of a layer it masks.
constexpr int kLayerMaskBits = 0x18;
// This bit is set in kLayerMaskBits as well, so a nonzero test against that constant does not tell
// a mask from a masked layer; the 0x10 bit does.
constexpr int kLayerMaskedBits = 0x08;

// One row of the table: a movie to build and the text DisplayLog must give for it. The fill
// function is a plain pointer, so the lambdas in the table cannot capture anything and take all
// they need from the builder.
struct TimelineCase {
    const char* name;
    void (*fill)(MovieBuilder& m);
    const char* log;   // the main timeline as written
    // False where the timeline as written cannot show which frames were keys, as with the
    // in-between frames of a tween, or where a key frame has no place in the file.
    bool keyFramesKept;   // every key frame with elements reads back at its frame
};

const TimelineCase kTimelineCases[] = {
    {"a shape left where it was is written again, unmoved, in each key frame",
     [](MovieBuilder& m) {
         const int s = m.Add(Square());
         LayerRecord* layer = MovieBuilder::Layer(m.scene, 3);
         // A repeated placement carries neither the move flag nor a character. It changes nothing
         // on screen but leaves a trace in frames 2 and 3, without which the reader could not find
         // those key frames again.
         for (int f = 1; f <= 3; ++f)
             MovieBuilder::Key(layer, f, s);
     },
     "place d1 c,|place d1,|place d1,|", true},
    {"a mask left where it was is written again with its clip depth",
     [](MovieBuilder& m) {
         const int s = m.Add(Square());
         LayerRecord* mask = MovieBuilder::Layer(m.scene, 2);
         // The clip depth is part of what makes the object a mask, so it appears in the repeated
         // placement of frame 2 too and not only in the first.
         mask->flags = kLayerMaskBits;
         MovieBuilder::Key(mask, 1, s);
         MovieBuilder::Key(mask, 2, s);
         // This layer has one key frame and stays to the end, so frame 2 writes nothing for depth
         // 2.
         LayerRecord* masked = MovieBuilder::Layer(m.scene, 2);
         masked->flags = kLayerMaskedBits;
         MovieBuilder::Key(masked, 1, s);
     },
     "place d1 c k,place d2 c,|place d1 k,|", true},
    {"a motion key that changes nothing is written again; a changed one moves",
     [](MovieBuilder& m) {
         const int s = m.Add(Square());
         LayerRecord* layer = MovieBuilder::Layer(m.scene, 3);
         // Each element gets a matrix object of its own with equal values. The writer must see by
         // value that frame 2 changes nothing and write a plain "place"; frame 3, shifted by 100,
         // becomes a "move".
         MovieBuilder::Key(layer, 1, s, 1)->elements[0]->matrix = new SWFMatrix();
         MovieBuilder::Key(layer, 2, s, 1)->elements[0]->matrix = new SWFMatrix();
         auto* moved = new SWFMatrix();
         moved->translateX = 100;
         MovieBuilder::Key(layer, 3, s)->elements[0]->matrix = moved;
     },
     "place d1 c m,|place d1 m,|move d1 m,|", true},
    {"a shape tween set in every frame runs its ratio to the end shape",
     [](MovieBuilder& m) {
         const int id = m.Add(SquareMorph());
         LayerRecord* layer = MovieBuilder::Layer(m.scene, 5);
         // Each key frame starts a tween only one frame long, yet the ratio has to run over the
         // whole chain from frame 1 to 5. Four steps of 65536 / 4 give 16384, 32768 and 49152, and
         // the last is held to 65535.
         for (int f = 1; f <= 4; ++f)
             MovieBuilder::Key(layer, f, id, 2);
         MovieBuilder::Key(layer, 5, id);
     },
     "place d1 c,|move d1 r16384,|move d1 r32768,|move d1 r49152,|move d1 r65535,|", true},
    {"a shape tween over several frames writes the same ratios",
     [](MovieBuilder& m) {
         const int id = m.Add(SquareMorph());
         LayerRecord* layer = MovieBuilder::Layer(m.scene, 5);
         // The text is the same as for keys in every frame, so the file cannot tell the two movies
         // apart. The key frames 1 and 5 are therefore not expected back as they were.
         MovieBuilder::Key(layer, 1, id, 2);
         MovieBuilder::Key(layer, 5, id);
     },
     "place d1 c,|move d1 r16384,|move d1 r32768,|move d1 r49152,|move d1 r65535,|", false},
    {"a video plays on through the key frames that move it",
     [](MovieBuilder& m) {
         const int v = m.Add(VideoOfThreeFrames());
         LayerRecord* layer = MovieBuilder::Layer(m.scene, 3);
         // The ratio of each placement is the video frame to show, and the matching picture is
         // sent in the same frame. Keys of tween kind 1 keep the stepping going from one to the
         // next.
         MovieBuilder::Key(layer, 1, v, 1);
         MovieBuilder::Key(layer, 2, v, 1);
         MovieBuilder::Key(layer, 3, v);
     },
     "place d1 c r0,video 0,|move d1 r1,video 1,|move d1 r2,video 2,|", true},
    {"a video stops stepping at its last key frame though its layer goes on",
     [](MovieBuilder& m) {
         const int v = m.Add(VideoOfThreeFrames());
         LayerRecord* layer = MovieBuilder::Layer(m.scene, 5);
         // Stepping covers frames 1 to 3, the last being the closing key frame. Frames 4 and 5
         // show as bare bars. The step in frame 2 has no key frame behind it, so the frames are
         // not compared.
         MovieBuilder::Key(layer, 1, v, 1);
         MovieBuilder::Key(layer, 3, v);
     },
     "place d1 c r0,video 0,|move d1 r1,video 1,|move d1 r2,video 2,|||", false},
    {"a video is not stepped between key frames that do not tween; the frame it skips comes last",
     [](MovieBuilder& m) {
         const int v = m.Add(VideoOfThreeFrames());
         LayerRecord* layer = MovieBuilder::Layer(m.scene, 4);
         // With no tween between the keys, frame 2 writes nothing. The key at frame 3 shows
         // picture 2, counted by the frames gone by and not by the keys. Picture 1 is not lost but
         // sent in the closing frame, so the stream is whole after a read.
         MovieBuilder::Key(layer, 1, v);
         MovieBuilder::Key(layer, 3, v);
     },
     "place d1 c r0,video 0,||move d1 r2,video 2,|video 1,|", true},
    {"a video streamed without frames of its own is placed once and never stepped",
     [](MovieBuilder& m) {
         // The ratio is still written as 0, but no picture tag follows, since the stream has none
         // to send.
         const int v = m.Add(new CVideo());
         MovieBuilder::Key(MovieBuilder::Layer(m.scene, 3), 1, v);
     },
     "place d1 c r0,|||", true},
    {"an element naming a character nothing defines is placed under its id and removed at its layer's end",
     [](MovieBuilder& m) {
         const int s = m.Add(Square());
         // The second layer keeps the timeline going to frame 2, after the first layer has ended.
         // Only so is there a frame in which the removal of depth 1 can be seen.
         MovieBuilder::Key(MovieBuilder::Layer(m.scene, 1), 1, 999);
         MovieBuilder::Key(MovieBuilder::Layer(m.scene, 2), 1, s);
     },
     "place d1 c,place d2 c,|remove d1,|", false},
    {"a key frame after its layer's end is neither placed nor removed",
     [](MovieBuilder& m) {
         const int s = m.Add(Square());
         // The first layer ends at frame 1, before its only key, and places nothing. It takes up
         // no depth either: the square on the second layer goes to depth 1, not 2.
         MovieBuilder::Key(MovieBuilder::Layer(m.scene, 1), 2, s);
         MovieBuilder::Key(MovieBuilder::Layer(m.scene, 2), 1, s);
     },
     "place d1 c,||", false},
    {"a clip's key frame after its layer's end defines nothing",
     [](MovieBuilder& m) {
         auto* clip = new CMovieClip();
         clip->spriteFlag = 1;
         // The inner layer ends at frame 0, so its key in frame 1 is out of reach and the square
         // is not needed by the clip. The clip itself is still defined and placed.
         MovieBuilder::Key(MovieBuilder::Layer(clip, 0), 1, m.Add(Square()));
         MovieBuilder::Key(MovieBuilder::Layer(m.scene, 1), 1, m.Add(clip));
     },
     "place d1 c,|", true},
    {"a clip placed again with other clip actions is removed and placed anew",
     [](MovieBuilder& m) {
         auto* clip = new CMovieClip();
         clip->spriteFlag = 1;
         MovieBuilder::Key(MovieBuilder::Layer(clip, 1), 1, m.Add(Square()));
         const int c = m.Add(clip);
         LayerRecord* layer = MovieBuilder::Layer(m.scene, 2);
         // The arrays have static storage and outlive the movie, which the borrowed pointers
         // depend on. A local array would be gone by the time the movie is written.
         MovieBuilder::Key(layer, 1, c)->elements[0]->clipActions.SetBorrowed(kClipActionsA, sizeof kClipActionsA);
         // A move cannot exchange clip actions, so the object at depth 1 is removed and placed
         // again in the same frame. The new placement names its character again and carries ratio
         // 1.
         MovieBuilder::Key(layer, 2, c)->elements[0]->clipActions.SetBorrowed(kClipActionsB, sizeof kClipActionsB);
     },
     "place d1 c a,|remove d1,place d1 c r1 a,|", true},
    {"a colour transform taken away is undone once, then kept",
     [](MovieBuilder& m) {
         const int a = m.Add(Square());
         const int b = m.Add(Square());
         LayerRecord* layer = MovieBuilder::Layer(m.scene, 3);
         // Frame 2 has no transform, but leaving the field out would keep the half red of frame 1
         // on screen. So a transform is written once more to undo it. By frame 3 there is nothing
         // left to undo, and only the character changes.
         MovieBuilder::Key(layer, 1, a)->elements[0]->colorTransform = new SWFColorTransform(HalfRed());
         MovieBuilder::Key(layer, 2, a);
         MovieBuilder::Key(layer, 3, b);
     },
     "place d1 c x,|move d1 x,|move d1 c,|", true},
};

TEST(WriterModel, TimelinesWriteWhatReadsBackAndTheSecondWriteIsTheSame)
{
    const std::string first = TempPath("timeline1.swf");
    const std::string second = TempPath("timeline2.swf");
    for (const TimelineCase& c : kTimelineCases) {
        for (int keepIds : {1, 0}) {
            MovieBuilder m;
            // The version is set before the fill and for the whole table, because the clip action
            // blocks are laid out for version 6 and up.
            m.movie->property->version = 8;
            c.fill(m);
            CMovie* again = WriteAndRead(m.movie, keepIds, first);
            ASSERT_NE(again, nullptr) << c.name;
            const std::vector<char> bytes = FileBytes(first);
            // The same text is expected with kept and with renumbered ids, as the log leaves the
            // ids out.
            EXPECT_EQ(DisplayLog(bytes).Read(), c.log) << c.name << " keepIds " << keepIds;
            // The check stops the test before front() is called on an empty list, which would be
            // undefined.
            ASSERT_FALSE(again->scenes.empty()) << c.name;
            if (c.keyFramesKept) {
                EXPECT_EQ(KeyFrameFrames(again->scenes.front()), KeyFrameFrames(m.scene)) << c.name;
            }
            // The movie read back is written with the same id mode and must give the same bytes.
            // Anything the reader loses or the writer adds on each round would show up here, even
            // in tags the log does not look at.
            ASSERT_EQ(BuildSWF(again, second.c_str(), nullptr, keepIds), 1) << c.name;
            EXPECT_EQ(FileBytes(second), bytes) << c.name << " keepIds " << keepIds;
            DeleteMovie(again);
        }
    }
    std::remove(first.c_str());
    std::remove(second.c_str());
}

// The entries of an ExportAssets body, as "id name" pairs.
std::vector<std::string> ExportEntries(const std::vector<char>& file)
{
    // The same header arithmetic as in DisplayLog::Read, but without its checks: the file must be
    // a plain movie with at least the byte read here.
    const size_t rectBits = 5 + 4 * static_cast<size_t>(static_cast<uint8_t>(file[8]) >> 3);
    size_t at = 8 + (rectBits + 7) / 8 + 4;
    auto u16 = [&](size_t n) { return static_cast<uint8_t>(file[n]) | static_cast<uint8_t>(file[n + 1]) << 8; };
    std::vector<std::string> entries;
    while (at + 2 <= file.size()) {
        const unsigned head = u16(at);
        size_t length = head & 0x3F;
        at += 2;
        if (length == 0x3F) {
            length = u16(at) | static_cast<size_t>(u16(at + 2)) << 16;
            at += 4;
        }
        // Tag 56 starts with the number of entries, and each entry is an id of two bytes and a
        // name closed by a zero byte. The tag has to lie within the file before its entries are
        // read.
        if ((head >> 6) == 56 && length >= 2 && at + length <= file.size()) {
            size_t n = at + 2;
            for (int e = 0; e < u16(at) && n + 2 < at + length; ++e) {
                // Building the string from a pointer stops at the closing zero. An entry thus
                // takes two bytes for the id, the letters and one more: 7 bytes for "clip".
                const std::string name(&file[n + 2]);
                entries.push_back(std::to_string(u16(n)) + " " + name);
                n += 2 + name.size() + 1;
            }
        }
        at += length;
    }
    return entries;
}

TEST(WriterModel, RenumberedExportsFollowTheOrderInWhichTheWriterReachedThem)
{
    // The clip listed first uses the shape listed after it: the shape is defined first, but
    // the clip, reached first, has the first id, as it has again after a read.
    MovieBuilder m;
    auto* clip = new CMovieClip();
    clip->spriteFlag = 1;
    // The exported name comes out without the leading "1": "1clip" is written as "clip" and
    // "1square" as "square".
    clip->name = "1clip";
    m.Add(clip);
    CShape* shape = Square();
    shape->name = "1square";
    const int s = m.Add(shape);
    // The scene stays empty, so the two symbols get into the file as exports and not because the
    // timeline uses them.
    MovieBuilder::Key(MovieBuilder::Layer(clip, 1), 1, s);
    const std::string first = TempPath("exports1.swf");
    const std::string second = TempPath("exports2.swf");
    CMovie* again = WriteAndRead(m.movie, 0, first);
    ASSERT_NE(again, nullptr);
    const std::vector<char> bytes = FileBytes(first);
    // Ids follow the order in which the symbols were reached, not the order of their definitions.
    // Were it the latter, the shape would be 1, and the ids would change places on the second
    // write.
    EXPECT_EQ(ExportEntries(bytes), (std::vector<std::string>{"1 clip", "2 square"}));
    ASSERT_EQ(BuildSWF(again, second.c_str(), nullptr, 0), 1);
    EXPECT_EQ(FileBytes(second), bytes);
    DeleteMovie(again);
    std::remove(first.c_str());
    std::remove(second.c_str());
}

TEST(WriterModel, WritingAPictureLeavesItsPixelsAsTheyWere)
{
    for (int kind : {1, 2}) {
        MovieBuilder m;
        auto* picture = new CPicture();
        picture->bitmap = new CBitmapImage();
        picture->bitmap->width = 2;
        picture->bitmap->height = 2;
        // The pixels have different alpha values, and one has full colour at zero alpha.
        // Multiplying the colours by alpha in place, or clearing hidden ones, would change at
        // least one of them.
        picture->bitmap->pixels = {0x80FF0000u, 0x4000FF00u, 0xFF0000FFu, 0x00FFFFFFu};
        picture->sourceKind = kind;
        picture->hasAlpha = 1;
        // A copy taken before the write; a reference would follow any change and the comparison
        // below could not fail.
        const PixelBuffer before = picture->bitmap->pixels;
        auto* shape = Square();
        // Type 0x41 is a bitmap fill, which makes the shape depend on the picture. The picture is
        // added first, so its position, and the id stored in the fill, is 1.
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
    // The bytes belong to this test and not to a movie file the writer could copy from. Even with
    // kept ids the definition must come from the shape, and the DE AD BE EF pattern serves to show
    // whether the old bytes were used.
    tag->SetRaw(2, 8, stale.data(), 2);
    shape->definingTag = tag;
    MovieBuilder::Key(MovieBuilder::Layer(m.scene, 1), 1, m.Add(shape));
    const std::string path = TempPath("stale.swf");
    CMovie* again = WriteAndRead(m.movie, 1, path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(CountKind(again, 0), 1);
    const std::vector<char> bytes = FileBytes(path);
    // The casts are needed because values above 0x7F do not fit a signed char and would be a
    // narrowing error in the braces.
    const char dead[4] = {static_cast<char>(0xDE), static_cast<char>(0xAD), static_cast<char>(0xBE), static_cast<char>(0xEF)};
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), dead, dead + 4), bytes.end());
    DeleteMovie(again);
    std::remove(path.c_str());
}

// Records every position the write posts.
class PositionLog : public CNotifyTarget {
public:
    // The message number and the last argument are ignored, so whatever is posted to this target
    // ends up in the list, in order.
    void Post(unsigned, uintptr_t position, intptr_t) override { positions.push_back(static_cast<int>(position)); }
    std::vector<int> positions;
};

TEST(WriterProgress, ScenesShareTheRestOfTheRangeAndEndAtItsMaximum)
{
    MovieBuilder m;
    const int shape = m.Add(Square());
    MovieBuilder::Key(MovieBuilder::Layer(m.scene, 1), 1, shape);
    // With the builder's own scene this makes three scenes of one frame each, which explains both
    // the three positions and the frame count of 3 below.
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
    // The range of 10000 is split into thirds and rounded up: 3333.3 gives 3334 and 6666.7 gives
    // 6667. The exact list also rules out extra posts and a last position short of the maximum.
    EXPECT_EQ(log.positions, (std::vector<int>{3334, 6667, 10000}));
    EXPECT_NE(context.statusLog.find("Start to create scene 1"), std::string::npos);
    EXPECT_NE(context.statusLog.find("Create scene 3 completely"), std::string::npos);
    CMovie* again = nullptr;
    ASSERT_EQ(ParseSWF(&again, path.c_str(), nullptr, 1), 1);
    EXPECT_EQ(again->property->frameCount, 3);
    DeleteMovie(again);

    // A cancelled write leaves through CWorkCancel; the file written before stays as it
    // was, with nothing beside it.
    const std::vector<char> before = FileBytes(path);
    // The context now tells the write to stop. The same context is used for both cancelled writes,
    // the one over an existing file and the one with no file there.
    context.running = 0;
    bool cancelled = false;
    try {
        BuildSWF(m.movie, path.c_str(), &context, 0);
    } catch (CWorkCancel* cancel) {
        // The exception is thrown as a pointer, so the handler has to release it by Delete.
        cancel->Delete();
        cancelled = true;
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(FileBytes(path), before);
    // The target is removed and the write cancelled again, since a file that was there before
    // could not show whether a cancelled write creates one.
    std::remove(path.c_str());
    try {
        BuildSWF(m.movie, path.c_str(), &context, 0);
    } catch (CWorkCancel* cancel) {
        cancel->Delete();
    }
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
    // The length is stored low byte first. The top byte is widened to an unsigned type before the
    // shift, because moving a value from 0x80 up by 24 bits would run into the sign of an int.
    const uint32_t length = static_cast<uint8_t>(plain[4]) | static_cast<uint8_t>(plain[5]) << 8 |
                            static_cast<uint8_t>(plain[6]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(plain[7])) << 24;
    EXPECT_EQ(length, plain.size());
    m.movie->property->compressed = 1;
    ASSERT_EQ(BuildSWF(m.movie, path.c_str(), nullptr, 1), 1);
    const std::vector<char> packed = FileBytes(path);
    EXPECT_EQ(std::string(packed.data(), 3), "CWS");
    // Only bytes 4 to 7 are compared: the signature differs by design, and the length field counts
    // the unpacked movie in both forms.
    EXPECT_EQ(0, std::memcmp(packed.data() + 4, plain.data() + 4, 4));   // uncompressed length

    // The folder was not created, so opening the target must fail. The check after both exports
    // also makes sure that neither of them creates it.
    const std::string missing = TempPath("no-such-folder/out.swf");
    EXPECT_EQ(BuildSWF(m.movie, missing.c_str(), nullptr, 1), -1);
    EXPECT_EQ(BuildScene(m.movie, m.scene, missing.c_str(), nullptr), -1);
    EXPECT_FALSE(Exists(missing));
    std::remove(path.c_str());
}

// A write cut short (the file size limit stands for a full disk) fails and leaves the
// file it would have replaced, the movie's own source or any other, as it was, with no
// partial file beside it.
TEST(WriterFiles, AWriteCutShortFailsAndLeavesTheOldFileAsItWas)
{
    // A folder of its own, emptied first, so that the number of files in it can be counted after
    // each failed write.
    const std::filesystem::path dir = TempPath("cut");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    MovieBuilder m;
    MovieBuilder::Key(MovieBuilder::Layer(m.scene, 1), 1, m.Add(Square()));
    const std::string source = (dir / "source.swf").string();
    ASSERT_EQ(BuildSWF(m.movie, source.c_str(), nullptr, 1), 1);
    CMovie* parsed = nullptr;
    ASSERT_EQ(ParseSWF(&parsed, source.c_str(), nullptr, 1), 1);
    const std::string other = (dir / "other.swf").string();
    { std::ofstream(other) << "bytes the user keeps"; }
    // The player program may not have been built. The last case then answers 0 without calling the
    // export, which equals its failure value, and the remaining checks hold trivially.
    const std::string stub = std::string(RW_OUTPUT_DIR) + "/FlashPlayer.exe";

    struct Case {
        const char* what;
        std::string target;
        std::function<int(const std::string&)> write;   // answers the export's result
        // The exports do not agree on how they report failure: the two Build functions answer -1
        // and PackSWF2EXE answers 0. Each row therefore names its own value.
        int failure;
    };
    const Case cases[] = {
        {"BuildSWF onto its own source", source,
         [&](const std::string& to) { return BuildSWF(parsed, to.c_str(), nullptr, 1); }, -1},
        {"BuildSWF onto another file", other,
         [&](const std::string& to) { return BuildSWF(parsed, to.c_str(), nullptr, 1); }, -1},
        {"BuildScene onto another file", other,
         [&](const std::string& to) { return BuildScene(parsed, parsed->scenes[0], to.c_str(), nullptr); }, -1},
        {"PackSWF2EXE onto another file", other,
         [&](const std::string& to) { return Exists(stub) ? PackSWF2EXE(source.c_str(), to.c_str()) : 0; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<char> before = FileBytes(c.target);
        ASSERT_FALSE(before.empty());
        // The limit is half the size of the old file: 10 bytes for the 20 bytes of text in
        // other.swf, and half the movie for its own source. The write thus breaks off part way,
        // after it has begun. The callback turns the export's result into success or failure, and
        // 0 is expected.
        const int answered = rwtest::WriteUnderFileSizeLimit(
            static_cast<rlim_t>(before.size() / 2), [&] { return c.write(c.target) != c.failure; });
        EXPECT_EQ(answered, 0);
        EXPECT_EQ(FileBytes(c.target), before);
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            files += entry.is_regular_file();
        // The two are source.swf and other.swf. A temporary file left beside them would make
        // three.
        EXPECT_EQ(files, 2u);
    }
    // Without the limit the same writes succeed and replace the file.
    EXPECT_EQ(BuildSWF(parsed, other.c_str(), nullptr, 1), 1);
    // This shows that it was the limit that made the writes fail, not the movie or the target, and
    // that a movie read and written again gives the same bytes.
    EXPECT_EQ(FileBytes(other), FileBytes(source));
    DeleteMovie(parsed);
    std::filesystem::remove_all(dir);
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
    // The expected file is put together by hand from the program, the movie and eight closing
    // bytes: a fixed four-byte mark and the movie's length, low byte first. A movie of 300 bytes
    // (0x12C) would end in 2C 01 00 00.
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
    // The result of system is a wait status, not an exit code, so it has to be taken apart. A
    // program ended by a signal must not pass for a success.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::remove(snapshot.c_str());
    // The movie inside reads back; a target naming the movie itself is refused.
    CMovie* inside = nullptr;
    EXPECT_EQ(ParseSWF(&inside, exe.c_str(), nullptr, 1), 1);
    DeleteMovie(inside);
    // Source and target are the same file here. The result alone would not show whether the movie
    // had been emptied before the refusal, so its bytes are compared too.
    EXPECT_EQ(PackSWF2EXE(swf.c_str(), swf.c_str()), 0);
    EXPECT_EQ(FileBytes(swf), movie);
    EXPECT_EQ(PackSWF2EXE(TempPath("missing.swf").c_str(), exe.c_str()), 0);
    std::remove(swf.c_str());
    std::remove(exe.c_str());
}

// A projector is made only of a movie: a source that is no regular file is refused without
// waiting on it or reading it without end, one that is no movie is refused, and of a
// projector the movie it carries is packed. The target is never a folder, whose
// permissions stay as they were.
TEST(WriterFiles, ProjectorsAreMadeOnlyOfMoviesReadFromRegularFiles)
{
    const std::string stub = std::string(RW_OUTPUT_DIR) + "/FlashPlayer.exe";
    if (!Exists(stub))
        GTEST_SKIP() << "no player program built";
    const std::filesystem::path dir = TempPath("sources");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    MovieBuilder m;
    MovieBuilder::Key(MovieBuilder::Layer(m.scene, 1), 1, m.Add(Square()));
    const std::string movie = (dir / "movie.swf").string();
    ASSERT_EQ(BuildSWF(m.movie, movie.c_str(), nullptr, 1), 1);
    const std::vector<char> movieBytes = FileBytes(movie);
    // Writes the bytes into the test's folder and answers the full path, so that it can be called
    // inside the table of cases.
    auto write = [&](const char* name, const std::vector<char>& bytes) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    // A program, then what it carries and the trailer that names it.
    auto carrying = [](const std::vector<char>& carried) {
        std::vector<char> bytes = {'M', 'Z', 0, 0};
        bytes.insert(bytes.end(), carried.begin(), carried.end());
        const uint32_t n = static_cast<uint32_t>(carried.size());
        const char trailer[8] = {0x56, 0x34, 0x12, static_cast<char>(0xFA), static_cast<char>(n & 0xFF),
                                 static_cast<char>((n >> 8) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
                                 static_cast<char>(n >> 24)};
        bytes.insert(bytes.end(), trailer, trailer + 8);
        return bytes;
    };
    const std::vector<char> projectorBytes = carrying(movieBytes);
    const std::string projector = write("movie.exe", projectorBytes);
    const std::vector<char> nested = carrying(projectorBytes);
    const std::string fifo = (dir / "pipe.swf").string();
    // Nothing writes to this pipe, so opening it for reading in the usual way would hang the test
    // instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The first bytes look like the header of a compressed movie with a stated length of 100, but
    // what follows is text and cannot be unpacked. A check of the signature alone would let it
    // through.
    std::vector<char> signatureOnly = {'C', 'W', 'S', 10, 100, 0, 0, 0, 'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'};

    struct Case {
        const char* what;
        std::string source;
        int packed;
    };
    // The order matters in one point: the accepted projector has to come last, because the file it
    // leaves at the output path is examined after the loop.
    const Case cases[] = {
        {"a FIFO", fifo, 0},
        {"a device", "/dev/zero", 0},
        {"a folder", dir.string(), 0},
        {"an empty file", write("empty.swf", {}), 0},
        {"a text", write("text.swf", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}), 0},
        {"a signature without a movie", write("junk.swf", signatureOnly), 0},
        {"a projector of a projector", write("nested.exe", nested), 0},
        {"a projector", projector, 1},
    };
    const std::string out = (dir / "out.exe").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a file from an earlier case could be taken for the output of the present
        // one.
        std::remove(out.c_str());
        EXPECT_EQ(PackSWF2EXE(c.source.c_str(), out.c_str()), c.packed);
        EXPECT_EQ(Exists(out), c.packed == 1);
    }
    // Of a projector, its movie is packed.
    const std::vector<char> packed = FileBytes(out);
    // All but the four program bytes: the movie and its trailer. The output must end in just
    // these. Had the projector been packed whole, the length in the trailer would be four bytes of
    // program and eight of trailer larger.
    const size_t tail = projectorBytes.size() - 4;
    ASSERT_GE(packed.size(), tail);
    EXPECT_TRUE(std::equal(packed.end() - static_cast<std::ptrdiff_t>(tail), packed.end(), projectorBytes.begin() + 4));

    const std::filesystem::path folder = dir / "read-only";
    std::filesystem::create_directories(folder);
    // The folder starts without write permission, so a change of mode made to clear the way for
    // the output would be seen in the check below.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    EXPECT_EQ(PackSWF2EXE(movie.c_str(), folder.c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type, which st_mode holds as well.
    EXPECT_EQ(st.st_mode & 07777, 0555u);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The owner gets write permission back before the clean-up, so that remove_all can empty the
    // folder if something was put there.
    chmod(folder.c_str(), 0755);
    std::filesystem::remove_all(dir);
}

}  // namespace
