// Every movie of the test corpus is read under the sanitizers: plain and compressed
// movies parse, everything else gets its documented code, and the header facts of the
// parse agree with the header-only read.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Brimcast.h"
#include "CorpusWalk.h"
#include "SWFMovieData.h"
#include "SWFTags.h"

#include <algorithm>
#include <set>

namespace {

using SWFMovieData::CMovie;
using SWFMovieData::CMovieProperty;

// 1 for a plain, zlib- or LZMA-compressed movie (also at the end of a projector), -2
// otherwise.
int ExpectedResult(const std::string& path)
{
    // A path that cannot be opened expects -1, a third result besides the two named above.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return -1;
    unsigned char head[8] = {0};
    unsigned char tail[8] = {0};
    const size_t got = std::fread(head, 1, 8, f);
    long start = 0;
    // A projector ends in 8 bytes: the marker 56 34 12 FA, then the length of the movie in front
    // of it, low byte first. On a file shorter than 8 bytes the seek to -8 fails, so it drops to
    // the size check below.
    if (std::fseek(f, -8, SEEK_END) == 0 && std::fread(tail, 1, 8, f) == 8 && tail[0] == 0x56 &&
        tail[1] == 0x34 && tail[2] == 0x12 && tail[3] == 0xFA) {
        const long length = tail[4] | tail[5] << 8 | tail[6] << 16 | static_cast<long>(tail[7]) << 24;
        std::fseek(f, 0, SEEK_END);
        // In a projector of 1000 bytes whose trailer gives the length 300, the movie starts at
        // 1000 - 8 - 300 = 692. A length larger than the file makes start negative, which is
        // turned down before the seek. The read then replaces head, so one signature check serves
        // both kinds of file.
        start = std::ftell(f) - 8 - length;
        if (start < 0 || std::fseek(f, start, SEEK_SET) != 0 || std::fread(head, 1, 8, f) != 8) {
            std::fclose(f);
            return -2;
        }
    } else if (got < 8) {
        std::fclose(f);
        return -2;
    }
    std::fclose(f);
    // Only the three signature bytes decide. A movie that is damaged behind them still expects 1.
    const bool movie = (head[0] == 'F' || head[0] == 'C' || head[0] == 'Z') && head[1] == 'W' && head[2] == 'S';
    return movie ? 1 : -2;
}

TEST(Corpus, EveryMovieParsesAndAgreesWithItsHeader)
{
    const std::vector<std::string> movies = rwtest::CorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "no test corpus";
    int parsed = 0;
    for (const std::string& path : movies) {
        const int expected = ExpectedResult(path);
        CMovie* movie = nullptr;
        const int result = ParseSWF(&movie, path.c_str(), nullptr, 1);
        EXPECT_EQ(result, expected) << path;
        // A movie object is expected for failed parses too, and it is deleted below whatever the
        // result was.
        ASSERT_NE(movie, nullptr) << path;
        CMovieProperty header;
        EXPECT_EQ(ParseSWFProperty(&header, path.c_str()), expected) << path;
        if (result == 1) {
            ++parsed;
            const CMovieProperty* p = movie->property;
            ASSERT_NE(p, nullptr) << path;
            EXPECT_EQ(p->version, header.version) << path;
            EXPECT_EQ(p->compressed, header.compressed) << path;
            EXPECT_EQ(p->width, header.width) << path;
            EXPECT_EQ(p->height, header.height) << path;
            EXPECT_EQ(p->xOrigin, header.xOrigin) << path;
            EXPECT_EQ(p->yOrigin, header.yOrigin) << path;
            EXPECT_EQ(p->frameRate, header.frameRate) << path;
            EXPECT_EQ(p->frameCount, header.frameCount) << path;
            ASSERT_NE(movie->fileImage, nullptr) << path;
            // The 8 bytes are the fixed part of the header: signature, version and length.
            EXPECT_GE(movie->fileImageLength, 8) << path;
        }
        DeleteMovie(movie);
    }
    // Without this floor a corpus walk that found only a handful of movies would pass unnoticed.
    EXPECT_GT(parsed, 1000);
}

TEST(Corpus, HostileAndBrokenMoviesGetTheirDocumentedResults)
{
    const std::string dir = rwtest::CorpusDir();
    if (dir.empty())
        GTEST_SKIP() << "no test corpus";
    // The codes in this table are written by hand, while the fuzzed movies added below get theirs
    // from their signature through ExpectedResult.
    struct Case {
        const char* path;
        int expected;
    } cases[] = {
        {"player-tests/timeline/frame_label_count_oom/test.swf", 1},
        {"player-tests/timeline/scene_count_oom/test.swf", 1},
        {"player-tests/avm1/bad_swf_tag_past_eof/test.swf", 1},
        {"authored-samples/as3_harman/bin/harman_encrypted.swf", -2},
        {"authored-samples/as3_loader/bin/inside_xored.swf", -2},
        // Movies inside other data: neither a movie nor a projector.
        {"authored-samples/binary.bin", -2},
        {"authored-samples/zipped.zip", -2},
    };
    std::vector<std::pair<std::string, int>> all;
    for (const Case& c : cases)
        all.emplace_back(dir + "/" + c.path, c.expected);
    for (const std::string& fuzzed : rwtest::CorpusMovies("player-tests/from_shumway/fuzz"))
        all.emplace_back(fuzzed, ExpectedResult(fuzzed));
    int found = 0;
    for (const auto& [path, expected] : all) {
        // Opening the file only probes whether it is there. Missing ones are passed over, and the
        // count at the end keeps that from hiding an empty run: the table has 7 rows, so reaching
        // 10 takes at least 3 fuzzed movies.
        if (FILE* f = std::fopen(path.c_str(), "rb"))
            std::fclose(f);
        else
            continue;
        ++found;
        // The result must not depend on the last argument of ParseSWF, so each value gets a parse
        // and a movie of its own.
        for (int keep : {1, 0, -1}) {
            CMovie* movie = nullptr;
            EXPECT_EQ(ParseSWF(&movie, path.c_str(), nullptr, keep), expected) << path << " keep " << keep;
            DeleteMovie(movie);
        }
        CMovieProperty header;
        EXPECT_EQ(ParseSWFProperty(&header, path.c_str()), expected) << path;
    }
    EXPECT_GE(found, 10);
}

// Offsets of the root timeline's tags in the uncompressed image.
std::set<size_t> RootTagOffsets(const uint8_t* image, size_t length)
{
    std::set<size_t> offsets;
    // Byte 8 is read next, so at least 9 bytes are needed.
    if (length < 9)
        return offsets;
    // The top five bits of byte 8 give the width of each of the four rectangle fields. With 0x78
    // that is 15, so the rectangle takes 5 + 60 = 65 bits, rounded up to 9 bytes. Adding 2 bytes
    // each for frame rate and frame count puts the first tag at 8 + 9 + 4 = 21.
    const size_t rectBits = 5 + 4 * static_cast<size_t>(image[8] >> 3);
    size_t pos = 8 + (rectBits + 7) / 8 + 4;
    while (pos + 2 <= length) {
        // The low six bits are the body length and the rest is the tag code: the bytes 43 02 give
        // 0x0243, code 9 with 3 body bytes. A length of 0x3F means that the real one follows in 32
        // bits.
        const uint32_t head = image[pos] | image[pos + 1] << 8;
        uint64_t body = head & 0x3F;
        size_t header = 2;
        if (body == 0x3F) {
            if (pos + 6 > length)
                break;
            body = image[pos + 2] | image[pos + 3] << 8 | image[pos + 4] << 16 | static_cast<uint64_t>(image[pos + 5]) << 24;
            header = 6;
        }
        // The length is compared with what is left, not added to pos, so a huge value cannot wrap.
        // The checks above make sure that pos + header is within length, so the subtraction stays
        // at zero or more.
        if (body > length - pos - header)
            break;
        offsets.insert(pos);
        if ((head >> 6) == 0)
            break;
        // The step skips the whole body, so tags nested in a sprite never enter the set.
        pos += header + static_cast<size_t>(body);
    }
    return offsets;
}

// The clip-action blocks the parse bound on the root timeline.
std::vector<std::vector<uint8_t>> BoundClipActions(const CMovie* movie)
{
    std::vector<std::vector<uint8_t>> blocks;
    for (const SWFMovieData::CMovieClip* clip : movie->scenes)
        for (const SWFMovieData::CFrameTagContext* frame : clip->frames)
            for (TagBase* tag : frame->displayListTags)
                if (auto* place = dynamic_cast<CPlaceObjectTagBase*>(tag))
                    if (place->HasClipActions() && place->GetClipActions()->m_data != nullptr)
                        blocks.emplace_back(place->GetClipActions()->m_data,
                                            place->GetClipActions()->m_data + place->GetClipActions()->m_length);
    // Sorting makes the comparison independent of timeline order, and equal blocks stay in as
    // often as they occur.
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

TEST(Corpus, RootClipActionBlocksMatchAnIndependentWalk)
{
    const std::vector<std::string> movies = rwtest::CorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "no test corpus";
    int compared = 0;
    for (const std::string& path : movies) {
        std::vector<rwtest::ActionBlock> clipBlocks;
        for (rwtest::ActionBlock& b : rwtest::CollectActionBlocks(path))
            if (b.kind == 2)
                clipBlocks.push_back(std::move(b));
        if (clipBlocks.empty())
            continue;
        CMovie* movie = nullptr;
        ASSERT_EQ(ParseSWF(&movie, path.c_str(), nullptr, 1), 1) << path;
        const std::set<size_t> root = RootTagOffsets(movie->fileImage, static_cast<size_t>(movie->fileImageLength));
        std::vector<std::vector<uint8_t>> expected;
        for (const rwtest::ActionBlock& b : clipBlocks) {
            // The digits behind '@' are the offset of the tag: a text ending in "@120" gives 120.
            // They must count from the start of the uncompressed image, as the root offsets do.
            const size_t at = static_cast<size_t>(std::stoull(b.where.substr(b.where.find('@') + 1)));
            // BoundClipActions looks at the scenes' own frames only, so blocks from tags inside
            // sprites are left out here as well.
            if (root.count(at))
                expected.push_back(b.bytes);
        }
        std::sort(expected.begin(), expected.end());
        const auto bound = BoundClipActions(movie);
        EXPECT_EQ(bound.size(), expected.size()) << path;
        // Contents are compared only for equal counts, so a mismatch in number is reported once.
        if (bound.size() == expected.size()) {
            EXPECT_EQ(bound, expected) << path;
        }
        DeleteMovie(movie);
        ++compared;
    }
    EXPECT_GT(compared, 10);
}

}  // namespace
