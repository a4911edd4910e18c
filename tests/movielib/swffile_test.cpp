// Reading movie files through the exported functions: return codes, header facts,
// projectors, compressed bodies, kept file images, the host question and progress.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <lzma.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Brimcast.h"
#include "RwPlatform.h"
#include "SWFMovieData.h"
#include "SwfFixture.h"
#include "WorkContext.h"
#include "media/SoundImpl.h"

namespace {

using fx::Bytes;
using fx::operator+;
using SWFMovieData::CMovie;
using SWFMovieData::CMovieProperty;

// One movie per test, released on every path.
struct Parsed {
    // Starts null so that the destructor can run whatever the parse stored; DeleteMovie takes a
    // null pointer. If ParseSWF throws inside the constructor the destructor does not run, so
    // tests that expect an exception hold the movie themselves.
    CMovie* movie = nullptr;
    int result = 0;
    Parsed(const char* path, int keepData = 1, CWorkContext* context = nullptr)
    {
        result = ParseSWF(&movie, path, context, keepData);
    }
    ~Parsed() { DeleteMovie(movie); }
};

// The colour bytes are red, green, blue, and the property holds them with red lowest: 0x11, 0x22,
// 0x33 reads back as 0x332211.
const Bytes kTags = fx::BackgroundTag(0x11, 0x22, 0x33) + fx::ShowFrame() + fx::End();

// An LZMA movie ("ZWS") of the tags: the header, the packed length, the five property
// bytes and the raw stream; declaredLength < 0 writes the true unpacked length.
Bytes LzmaMovie(uint8_t version, const Bytes& tags, int64_t declaredLength = -1)
{
    const Bytes body = fx::StageFacts() + tags;
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream zs = LZMA_STREAM_INIT;
    // The spare 1024 bytes leave room for the 13-byte header and for a body so small that packing
    // makes it longer.
    Bytes classic(body.size() + 1024);
    if (lzma_alone_encoder(&zs, &options) != LZMA_OK)
        return {};
    zs.next_in = body.data();
    zs.avail_in = body.size();
    zs.next_out = classic.data();
    zs.avail_out = classic.size();
    // With LZMA_FINISH the encoder returns LZMA_OK while it has more to write. The normal end is
    // LZMA_STREAM_END, which stops the loop just as an error would.
    while (lzma_code(&zs, LZMA_FINISH) == LZMA_OK) {
    }
    // avail_out is what the encoder left unused, so the difference is the number of bytes written.
    classic.resize(classic.size() - zs.avail_out);
    lzma_end(&zs);
    // The classic form: properties (5), unpacked length (8), stream.
    const Bytes stream(classic.begin() + 13, classic.end());
    Bytes file = {'Z', 'W', 'S', version};
    // The unpacked length counts the 8 bytes of signature, version and length as well as the body,
    // hence the + 8. A declared length replaces only this field; the packed stream stays intact,
    // so a case tests the field alone.
    fx::Put32(file, static_cast<uint32_t>(declaredLength < 0 ? static_cast<int64_t>(body.size() + 8) : declaredLength));
    fx::Put32(file, static_cast<uint32_t>(stream.size()));
    file.insert(file.end(), classic.begin(), classic.begin() + 5);
    return file + stream;
}

struct CodeCase {
    const char* name;
    Bytes file;
    int expected;
};

// Builds the damaged files from sound ones, so that a case differs from a readable movie in one
// respect. Wrong lengths and cut or damaged zlib data still give 1, because what can be read is
// kept; -2 stands for files that cannot be taken as a movie at all.
std::vector<CodeCase> ReturnCodeCases()
{
    const Bytes fws = fx::Movie('F', 8, kTags);
    const Bytes cws = fx::Movie('C', 10, kTags);
    Bytes zws = fws;
    zws[0] = 'Z';
    // Offset 12 follows the signature, version and two 4-byte lengths, so it is the first LZMA
    // property byte. Valid values end at 224, which makes 0xFF unusable.
    zws[12] = 0xFF;   // no LZMA properties
    Bytes lowerC = cws;
    lowerC[0] = 'c';   // the encrypted variant's signature
    Bytes truncatedCws = cws;
    // Six bytes reach past the four-byte checksum that ends a zlib stream and into the packed data
    // itself.
    truncatedCws.resize(cws.size() - 6);
    Bytes damagedCws = cws;
    // Starts at 10 to spare the 8-byte movie header and the 2-byte zlib header: the stream opens
    // normally and fails only while unpacking.
    for (size_t i = 10; i < damagedCws.size(); ++i)
        damagedCws[i] ^= 0x5A;
    Bytes endsInOtherBytes = fws + Bytes{1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes lzma = LzmaMovie(13, kTags);
    Bytes truncatedLzma = lzma;
    truncatedLzma.resize(lzma.size() - 4);
    return {
        {"empty", {}, -2},
        {"five bytes", {'F', 'W', 'S', 8, 0}, -2},
        {"header only", Bytes{'F', 'W', 'S', 8, 8, 0, 0, 0}, 1},
        {"plain", fws, 1},
        {"compressed", cws, 1},
        {"lzma signature without LZMA properties", zws, -2},
        {"lzma", lzma, 1},
        {"lzma length huge", LzmaMovie(13, kTags, 0xFFFFFFFF), 1},
        {"lzma length below eight", LzmaMovie(13, kTags, 4), -2},
        {"truncated lzma stream", truncatedLzma, 1},
        {"projector of an lzma movie", fx::Projector(lzma, static_cast<uint32_t>(lzma.size())), 1},
        {"lower-case signature", lowerC, -2},
        {"not a movie", Bytes(64, 'x'), -2},
        {"length zero", fx::Movie('F', 8, kTags, 0), 1},
        {"length below eight", fx::Movie('F', 8, kTags, 3), 1},
        {"length past the end", fx::Movie('F', 8, kTags, 0xFFFFFFF0), 1},
        {"compressed length zero", fx::Movie('C', 8, kTags, 0), 1},
        {"compressed length huge", fx::Movie('C', 8, kTags, 0xFFFFFFFF), 1},
        {"truncated zlib stream", truncatedCws, 1},
        {"damaged zlib stream", damagedCws, 1},
        {"other bytes at the end", endsInOtherBytes, 1},
        {"projector", fx::Projector(fws, static_cast<uint32_t>(fws.size())), 1},
        {"projector of a compressed movie", fx::Projector(cws, static_cast<uint32_t>(cws.size())), 1},
        {"projector without a stub", fx::Projector(fws, static_cast<uint32_t>(fws.size()), {}), 1},
        {"projector length past the start", fx::Projector(fws, static_cast<uint32_t>(fws.size() + 301)), -2},
        {"projector length huge", fx::Projector(fws, 0xFFFFFFFF), -2},
        {"projector of a non-movie", fx::Projector(zws, static_cast<uint32_t>(zws.size())), -2},
        {"projector movie too short", fx::Projector(fws, 4), -2},
    };
}

// Runs a file through three calls that must agree on the code: a full read, a header-only read,
// and a full read without an out pointer. After a failure the caller still gets a movie object to
// delete, but one with no property and no scenes.
TEST(ParseSWFResult, DocumentedCodeForEveryKindOfFile)
{
    for (const CodeCase& c : ReturnCodeCases()) {
        fx::TempFile file(c.file);
        {
            Parsed p(file.path(), 1);
            EXPECT_EQ(p.result, c.expected) << c.name;
            ASSERT_NE(p.movie, nullptr) << c.name << ": the movie is stored on every path";
            if (c.expected != 1) {
                EXPECT_EQ(p.movie->property, nullptr) << c.name << ": a failed read leaves the movie empty";
                EXPECT_TRUE(p.movie->scenes.empty()) << c.name;
            }
        }
        CMovieProperty property;
        EXPECT_EQ(ParseSWFProperty(&property, file.path()), c.expected) << c.name;
        // Nowhere to hand the movie: same code, and the movie is freed (the leak check sees it).
        EXPECT_EQ(ParseSWF(nullptr, file.path(), nullptr, 1), c.expected) << c.name;
    }
}

// -1 means the path could not be opened as a file, as opposed to -2 for a file whose content is no
// movie. A missing file, a folder, a FIFO and a null path all belong here.
TEST(ParseSWFResult, UnopenableFilesAreMinusOne)
{
    Parsed missing("/nonexistent/folder/movie.swf");
    EXPECT_EQ(missing.result, -1);
    ASSERT_NE(missing.movie, nullptr);
    const char* dir = std::getenv("TMPDIR");
    Parsed folder(dir && *dir ? dir : "/tmp");
    EXPECT_EQ(folder.result, -1);
    // A FIFO without a writer would block a plain open: it is no file to read.
    const std::string fifo = std::string(dir && *dir ? dir : "/tmp") + "/rw_moviea_fifo_" + std::to_string(getpid());
    // The process id in the name keeps parallel runs apart. Where the file system refuses a FIFO
    // this part is skipped rather than failed.
    if (mkfifo(fifo.c_str(), 0600) == 0) {
        Parsed pipe(fifo.c_str());
        EXPECT_EQ(pipe.result, -1);
        unlink(fifo.c_str());
    }
    CMovieProperty property;
    EXPECT_EQ(ParseSWFProperty(&property, "/nonexistent/folder/movie.swf"), -1);
    EXPECT_EQ(ParseSWFProperty(&property, nullptr), -1);
}

// The same stage and tags are wrapped in four ways, and the header-only read and the full read
// must report the same facts. For the projector these are the facts of the embedded movie, here a
// compressed one of version 10.
TEST(ParseSWFHeader, FactsOfPlainCompressedAndProjectorMoviesAgree)
{
    const Bytes fws = fx::Movie('F', 8, kTags);
    const Bytes cws = fx::Movie('C', 10, kTags);
    struct Case {
        const char* name;
        Bytes file;
        int version;
        int compressed;
    } cases[] = {
        {"plain", fws, 8, 0},
        {"compressed", cws, 10, 1},
        {"projector", fx::Projector(cws, static_cast<uint32_t>(cws.size())), 10, 1},
        {"lzma, counted compressed: it is written again with zlib", LzmaMovie(13, kTags), 13, 1},
    };
    for (const Case& c : cases) {
        fx::TempFile file(c.file);
        CMovieProperty property;
        property.background = 0;
        ASSERT_EQ(ParseSWFProperty(&property, file.path()), 1) << c.name;
        EXPECT_EQ(property.version, c.version) << c.name;
        EXPECT_EQ(property.compressed, c.compressed) << c.name;
        // The size is in twips, 20 to the pixel: 11000 by 8000 is a stage of 550 by 400.
        EXPECT_EQ(property.width, 11000) << c.name;
        EXPECT_EQ(property.height, 8000) << c.name;
        EXPECT_EQ(property.xOrigin, 0) << c.name;
        EXPECT_FLOAT_EQ(property.frameRate, 24.0f) << c.name;
        EXPECT_EQ(property.frameCount, 1) << c.name;
        EXPECT_EQ(property.background, 0x332211u) << c.name;

        Parsed p(file.path(), -1);
        ASSERT_EQ(p.result, 1) << c.name;
        ASSERT_NE(p.movie->property, nullptr);
        EXPECT_EQ(p.movie->property->version, c.version) << c.name;
        EXPECT_EQ(p.movie->property->compressed, c.compressed) << c.name;
        EXPECT_EQ(p.movie->property->width, 11000) << c.name;
        EXPECT_EQ(p.movie->property->frameCount, 1) << c.name;
        EXPECT_EQ(p.movie->scenes.size(), 1u) << c.name;
    }
}

TEST(ParseSWFHeader, OriginAndSizeOfAnOffsetStage)
{
    // RECT n = 12: xMin -100, xMax 300, yMin 50, yMax -150.
    Bytes facts(7, 0);
    {
        uint64_t bits = 0;
        int used = 0;
        // Appends the low n bits of v, highest bit first. The mask turns a negative number into
        // its n-bit two's complement: -100 in 12 bits is 4096 - 100 = 3996.
        auto put = [&](uint32_t v, int n) {
            bits = (bits << n) | (v & ((1u << n) - 1));
            used += n;
        };
        put(12, 5);
        put(static_cast<uint32_t>(-100), 12);
        put(300, 12);
        put(50, 12);
        put(static_cast<uint32_t>(-150), 12);
        // The RECT takes 5 + 4 x 12 = 53 bits. Shifting by the 3 left over aligns it to the top of
        // 7 bytes, so that the loop can take the first byte from bits 48 to 55.
        bits <<= (56 - used);
        for (int i = 0; i < 7; ++i)
            facts[static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (48 - 8 * i));
    }
    // The frame rate is 8.8 fixed point with the low byte first, so 0x00, 0x0C is 12.0; the next
    // two bytes are the frame count, 2.
    Bytes body = facts + Bytes{0x00, 0x0C, 0x02, 0x00} + fx::End();
    Bytes file = {'F', 'W', 'S', 6};
    fx::Put32(file, static_cast<uint32_t>(body.size() + 8));
    fx::TempFile temp(file + body);
    CMovieProperty property;
    ASSERT_EQ(ParseSWFProperty(&property, temp.path()), 1);
    EXPECT_EQ(property.xOrigin, -100);
    EXPECT_EQ(property.yOrigin, 50);
    EXPECT_EQ(property.width, 400);
    // yMax lies below yMin here: -150 - 50 is -200, and the height is reported as its absolute
    // value. The origin stays yMin, 50, and is not swapped to the smaller edge.
    EXPECT_EQ(property.height, 200);
    EXPECT_FLOAT_EQ(property.frameRate, 12.0f);
    EXPECT_EQ(property.frameCount, 2);
}

// Packs the tag code above a 6-bit length. The length must stay below 63, which marks the long
// form, and it is not masked, so a larger one would spill into the code.
Bytes ShortHeader(int code, uint32_t length)
{
    Bytes t;
    fx::Put16(t, static_cast<uint32_t>(code << 6) | length);
    return t;
}

TEST(ParseSWFProperty, OnlyTheRootTimelinesFirstBackgroundBeforeEndCounts)
{
    Bytes spriteBody;
    fx::Put16(spriteBody, 1);
    fx::Put16(spriteBody, 1);
    // The sprite body is an id, a frame count and its own tags. Its background tag would give
    // 0x030201 if the walk looked inside sprites.
    spriteBody = spriteBody + fx::BackgroundTag(1, 2, 3) + fx::ShowFrame() + fx::End();
    Bytes longTag = {0x7F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};   // code 1, long form, length 0xFFFFFFFF
    struct Case {
        const char* name;
        Bytes tags;
        uint32_t expected;
    } cases[] = {
        {"inside a sprite", fx::Tag(39, spriteBody) + fx::ShowFrame() + fx::End(), 0xABCDEFu},
        {"after End", fx::End() + fx::BackgroundTag(1, 2, 3), 0xABCDEFu},
        {"first of two", fx::BackgroundTag(9, 8, 7) + fx::BackgroundTag(1, 2, 3) + fx::End(), 0x070809u},
        {"after a long-form tag", fx::Tag(1, {}, true) + fx::BackgroundTag(4, 5, 6), 0x060504u},
        {"no End at all", fx::ShowFrame() + fx::BackgroundTag(4, 5, 6), 0x060504u},
        // Tags that claim more bytes than the file has end the walk before any handler.
        {"colour running past the end", ShortHeader(9, 40) + Bytes{1, 2, 3}, 0xABCDEFu},
        {"huge length", longTag + fx::BackgroundTag(1, 2, 3), 0xABCDEFu},
        {"half a header", Bytes{0x43}, 0xABCDEFu},
    };
    for (const Case& c : cases) {
        for (char signature : {'F', 'C'}) {
            fx::TempFile file(fx::Movie(signature, 8, c.tags));
            CMovieProperty property;
            // 0xABCDEF serves as a marker: a read that finds no background must leave the caller's
            // value alone, so cases without a usable colour expect it back unchanged.
            property.background = 0xABCDEF;
            ASSERT_EQ(ParseSWFProperty(&property, file.path()), 1) << c.name;
            EXPECT_EQ(property.background, c.expected) << c.name << " " << signature;
            Parsed p(file.path(), 0);
            EXPECT_EQ(p.result, 1) << c.name << " " << signature;
        }
    }
}

TEST(ParseSWFTimeline, AMovieWithoutEndKeepsTheFramesItHas)
{
    for (char signature : {'F', 'C'}) {
        fx::TempFile file(fx::Movie(signature, 8, fx::ShowFrame() + fx::ShowFrame()));
        Parsed p(file.path(), 1);
        ASSERT_EQ(p.result, 1);
        ASSERT_EQ(p.movie->scenes.size(), 1u) << signature;
        EXPECT_EQ(p.movie->scenes[0]->spriteFlag, 0);
    }
}

// The colour lies behind 50 tags of 60000 bytes. In the compressed movie the repeated filler packs
// very small, so the file is short while the distance in unpacked data remains 3 MB; both ways of
// getting there must keep on reading.
TEST(ParseSWFProperty, BackgroundFarIntoALargeMovieIsFound)
{
    // 3 MB of tags before the colour: more than the first part the header read takes.
    Bytes filler(60000, 0xEE);
    Bytes tags;
    for (int i = 0; i < 50; ++i)
        tags = tags + fx::Tag(2, filler);
    tags = tags + fx::BackgroundTag(0x0A, 0x0B, 0x0C) + fx::End();
    for (char signature : {'F', 'C'}) {
        fx::TempFile file(fx::Movie(signature, 8, tags));
        CMovieProperty property;
        ASSERT_EQ(ParseSWFProperty(&property, file.path()), 1);
        EXPECT_EQ(property.background, 0x0C0B0Au) << signature;
        EXPECT_EQ(property.compressed, signature == 'C' ? 1 : 0);
    }
}

// The kept image is a mixture: the first 8 bytes are those of the file, still signed "CWS", and
// the unpacked body follows. Code that reads it must therefore not take the signature as a sign
// that the body is packed. Zero and negative values leave no image.
TEST(ParseSWFKeepData, OnlyAPositiveValuePublishesTheUncompressedImage)
{
    const Bytes cws = fx::Movie('C', 9, kTags);
    const Bytes plainBody = fx::StageFacts() + kTags;
    fx::TempFile file(cws);
    for (int keep : {1, 5, 0, -1}) {
        Parsed p(file.path(), keep);
        ASSERT_EQ(p.result, 1);
        if (keep > 0) {
            ASSERT_NE(p.movie->fileImage, nullptr);
            ASSERT_EQ(p.movie->fileImageLength, static_cast<int>(plainBody.size() + 8));
            EXPECT_EQ(std::memcmp(p.movie->fileImage, cws.data(), 8), 0);   // "CWS", version, length
            EXPECT_EQ(std::memcmp(p.movie->fileImage + 8, plainBody.data(), plainBody.size()), 0);
        } else {
            EXPECT_EQ(p.movie->fileImage, nullptr) << keep;
            EXPECT_EQ(p.movie->fileImageLength, 0) << keep;
        }
    }
}

TEST(ParseSWFKeepData, ProjectorImageIsTheEmbeddedMovie)
{
    const Bytes fws = fx::Movie('F', 7, kTags);
    fx::TempFile file(fx::Projector(fws, static_cast<uint32_t>(fws.size())));
    Parsed p(file.path(), 1);
    ASSERT_EQ(p.result, 1);
    // The length equals that of the movie alone, so neither the player stub before it nor the
    // projector's trailing data is part of the image.
    ASSERT_EQ(p.movie->fileImageLength, static_cast<int>(fws.size()));
    EXPECT_EQ(std::memcmp(p.movie->fileImage, fws.data(), fws.size()), 0);
}

// Files up to 1 MB are read whole and taken apart in memory, larger ones are streamed: a
// projector with a large player stub takes the second way. Both give the same image.
TEST(ParseSWFKeepData, ImageIsTheSameWhetherTheFileIsReadWholeOrStreamed)
{
    const Bytes fws = fx::Movie('F', 8, kTags);
    const Bytes cws = fx::Movie('C', 10, kTags);
    // 1.5 MB of stub puts the file over the 1 MB limit although the movie inside is tiny.
    const Bytes largeStub(1536 * 1024, 0x90);
    for (const Bytes* movie : {&fws, &cws}) {
        const uint32_t length = static_cast<uint32_t>(movie->size());
        fx::TempFile whole(fx::Projector(*movie, length));
        fx::TempFile streamed(fx::Projector(*movie, length, largeStub));
        Parsed a(whole.path(), 1);
        Parsed b(streamed.path(), 1);
        ASSERT_EQ(a.result, 1);
        ASSERT_EQ(b.result, 1);
        // The plain movie's size is right for the compressed one too: both hold the same body, and
        // the image is unpacked.
        ASSERT_EQ(a.movie->fileImageLength, static_cast<int>(fws.size()));
        ASSERT_EQ(b.movie->fileImageLength, a.movie->fileImageLength);
        EXPECT_EQ(std::memcmp(a.movie->fileImage, b.movie->fileImage, fws.size()), 0);
        // The first 8 bytes are left out because signature and version differ between the two
        // movies, 'F' with 8 against 'C' with 10.
        EXPECT_EQ(std::memcmp(a.movie->fileImage + 8, fws.data() + 8, fws.size() - 8), 0);
        EXPECT_EQ(a.movie->fileImage[0], (*movie)[0]);
        EXPECT_EQ(b.movie->scenes.size(), 1u);
    }
}

// ---- the unsupported-features question ----

struct QuestionLog {
    int asked = 0;
    int lastId = 0;
    std::string lastText;
    int answer = 1;
};

// Gets its log back through the user pointer, so the pointer given to SetQuestionCallback must
// outlive the calls. The returned value decides the parse: 0 cancels it, 1 goes on.
int Answer(int id, const char* text, void* user)
{
    auto* log = static_cast<QuestionLog*>(user);
    ++log->asked;
    log->lastId = id;
    log->lastText = text ? text : "";
    return log->answer;
}

struct QuestionTest : ::testing::Test {
    QuestionLog log;
    void SetUp() override { SetQuestionCallback(&Answer, &log); }
    // The callback is not tied to one movie. Left set, it would reach into this fixture's log
    // after the fixture is gone.
    void TearDown() override { SetQuestionCallback(nullptr, nullptr); }
};

TEST_F(QuestionTest, AskedOnlyWithKeepDataZeroAndCancelAnswersZero)
{
    // The body of a DoABC tag: 32-bit flags, an empty name ended by its zero byte, then the start
    // of the bytecode, version 46.16. Script of this kind is what makes the reader ask.
    Bytes abc;
    fx::Put32(abc, 1);
    abc.push_back(0);
    abc = abc + Bytes{0x10, 0x00, 0x2E, 0x00};
    fx::TempFile file(fx::Movie('F', 10, fx::Tag(82, abc) + fx::ShowFrame() + fx::End()));

    log.answer = 0;
    {
        Parsed p(file.path(), 0);
        EXPECT_EQ(p.result, 0);
        ASSERT_NE(p.movie, nullptr);   // still the caller's, freed by DeleteMovie
    }
    EXPECT_EQ(log.asked, 1);
    EXPECT_EQ(log.lastId, 3000);
    EXPECT_EQ(log.lastText,
              "The SWF File may contain some unsupported features, they will be lost after importing. "
              "Do you want to continue?");
    log.answer = 1;
    {
        Parsed p(file.path(), 0);
        EXPECT_EQ(p.result, 1);
    }
    EXPECT_EQ(log.asked, 2);
    for (int keep : {1, -1}) {
        Parsed p(file.path(), keep);
        EXPECT_EQ(p.result, 1);
    }
    // Still 2: with a positive or negative keepData the same movie is read without a question, so
    // the answer cannot matter.
    EXPECT_EQ(log.asked, 2);

    // A movie with nothing unsupported asks nothing.
    fx::TempFile plain(fx::Movie('F', 10, kTags));
    Parsed q(plain.path(), 0);
    EXPECT_EQ(q.result, 1);
    EXPECT_EQ(log.asked, 2);
}

// With no callback the parse goes on as if the answer had been 1, so a program that never sets one
// can still read such movies.
TEST(QuestionDefault, WithoutACallbackTheAnswerIsOk)
{
    Bytes abc;
    fx::Put32(abc, 1);
    abc.push_back(0);
    fx::TempFile file(fx::Movie('F', 10, fx::Tag(82, abc) + fx::End()));
    Parsed p(file.path(), 0);
    EXPECT_EQ(p.result, 1);
}

// ---- progress and cancellation ----

Bytes ManyFrames(int frames)
{
    Bytes tags;
    for (int i = 0; i < frames; ++i)
        tags = tags + fx::ShowFrame();
    return tags + fx::End();
}

// The context starts at 2000 of 10000, and a parse may use half of the 8000 left, so positions
// stay within 2000 to 6000. They must rise strictly: a position equal to the last one is not to be
// posted again. The message carries the position in wParam and the context's address in lParam.
TEST(ParseSWFProgress, PostsRisingPositionsWithinHalfOfWhatIsLeft)
{
    fx::TempFile file(fx::Movie('C', 8, ManyFrames(200)));
    rwplat::CPostQueue queue;
    CWorkContext context;
    context.notifyWindow = &queue;
    context.progressMessage = 7;
    context.failureMessage = 8;
    context.SetProgress(2000, 0);
    {
        Parsed p(file.path(), 1, &context);
        ASSERT_EQ(p.result, 1);
    }
    rwplat::PostedMessage m;
    int count = 0;
    uintptr_t last = 2000;
    while (queue.TryTake(m)) {
        EXPECT_EQ(m.message, 7u);
        EXPECT_GT(m.wParam, last);
        EXPECT_LE(m.wParam, 2000u + (10000u - 2000u) / 2);
        EXPECT_EQ(m.lParam, reinterpret_cast<intptr_t>(&context));
        last = m.wParam;
        ++count;
    }
    EXPECT_GT(count, 10);
    EXPECT_GE(context.GetPosition(), 5900);   // near the end of the span
    EXPECT_LE(context.GetPosition(), 6000);
}

TEST(ParseSWFProgress, CountsFromTheStartOfTheFileAgainstItsLength)
{
    // 30 bytes: the 21-byte header, a background colour (5), ShowFrame (2) and End (2).
    // Before each tag the reader posts span x (its offset in the file) / 30, span 5000.
    const Bytes movie = fx::Movie('F', 8, fx::BackgroundTag(1, 2, 3) + fx::ShowFrame() + fx::End());
    ASSERT_EQ(movie.size(), 30u);
    fx::TempFile file(movie);
    rwplat::CPostQueue queue;
    CWorkContext context;
    context.notifyWindow = &queue;
    context.progressMessage = 7;
    CMovie* parsed = nullptr;
    ASSERT_EQ(ParseSWF(&parsed, file.path(), &context, 1), 1);
    DeleteMovie(parsed);
    std::vector<uintptr_t> posted;
    rwplat::PostedMessage m;
    while (queue.TryTake(m))
        if (m.message == 7)
            posted.push_back(m.wParam);
    // The tags start at offsets 21, 26 and 28: 5000 x 21 / 30 = 3500, 5000 x 26 / 30 = 4333 and
    // 5000 x 28 / 30 = 4666, with fractions cut off. End is counted like any other tag.
    EXPECT_EQ(posted, (std::vector<uintptr_t>{3500, 4333, 4666}));
}

TEST(ParseSWFProgress, ACancelledContextEndsTheParseWithCWorkCancel)
{
    fx::TempFile file(fx::Movie('F', 8, ManyFrames(20)));
    rwplat::CPostQueue queue;
    CWorkContext context;
    context.notifyWindow = &queue;
    context.progressMessage = 7;
    context.failureMessage = 8;
    // Cleared before the call, so the parse finds itself cancelled at its first check and the test
    // needs no second thread.
    context.running = 0;
    // A plain pointer instead of Parsed: the exception would leave Parsed's constructor, its
    // destructor would not run, and the partly filled movie would leak.
    CMovie* movie = nullptr;
    bool cancelled = false;
    try {
        ParseSWF(&movie, file.path(), &context, 1);
    } catch (CWorkCancel* cancel) {
        cancelled = true;
        // The exception is thrown as a pointer, so whoever catches it has to release it with
        // Delete.
        cancel->Delete();
    }
    EXPECT_TRUE(cancelled);
    ASSERT_NE(movie, nullptr);   // partly filled, still the caller's
    DeleteMovie(movie);
    bool failurePosted = false;
    rwplat::PostedMessage m;
    while (queue.TryTake(m))
        failurePosted |= m.message == 8;
    EXPECT_TRUE(failurePosted);
    // A cancelled parse with nowhere to hand the movie frees it and still reports the cancel.
    bool cancelledWithoutOut = false;
    try {
        ParseSWF(nullptr, file.path(), &context, 1);
    } catch (CWorkCancel* cancel) {
        cancelledWithoutOut = true;
        cancel->Delete();
    }
    EXPECT_TRUE(cancelledWithoutOut);
    // The library is usable again afterwards.
    Parsed again(file.path(), 1);
    // Two parses have just ended by an exception. This one, without a context, shows that neither
    // left behind a lock or a state that stops the next call.
    EXPECT_EQ(again.result, 1);
}

// Four threads make 10 rounds each, and a round counts only if both the full and the header-only
// read succeed, which gives 40. The threads share just the file and the atomic counter; keepData
// alternates between 0 and 1, and this movie has nothing to ask about.
TEST(ParseSWFConcurrency, CallsFromSeveralThreadsAreSerialised)
{
    fx::TempFile file(fx::Movie('C', 8, ManyFrames(50)));
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                Parsed p(file.path(), i % 2);
                CMovieProperty property;
                if (p.result == 1 && ParseSWFProperty(&property, file.path()) == 1)
                    ++ok;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(ok.load(), 40);
}

TEST(MediaObjects, CreateAndDeleteThroughTheExports)
{
    CWaveData* wave = BuildWaveData(1000);
    ASSERT_NE(wave, nullptr);
    SWFMovieData::CSound* sound = CreateSoundIns();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetType(), 4);
    EXPECT_EQ(sound->definingTag, nullptr);
    // The buffer passes to the sound, which is why it comes from malloc and the test does not free
    // it. A sound whose data is not its own must not be released this way.
    sound->data = static_cast<unsigned char*>(std::malloc(16));
    sound->dataLength = 16;
    DeleteSoundIns(sound);   // frees its data too
    // Both delete functions accept null, so callers can release without checking first.
    DeleteSoundIns(nullptr);
    DeleteMovie(nullptr);
    delete wave;
}

}  // namespace
