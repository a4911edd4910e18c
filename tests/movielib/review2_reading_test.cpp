// Reading movies whose header length is wrong: the image holds what the file really
// has, plain or compressed, alone or inside a projector.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Brimcast.h"
#include "SWFMovieData.h"
#include "SwfFixture.h"

namespace {

using fx::Bytes;
using fx::operator+;
using SWFMovieData::CMovie;
using SWFMovieData::CMovieProperty;

TEST(ReadingWithAWrongLength, TheImageHoldsEveryByteOfTheBody)
{
    // 200 KB of tags before the colour: far more than any of the lengths below claim, and
    // more than the first part the header-only read takes.
    const Bytes filler(50000, 0x5A);
    Bytes tags;
    for (int i = 0; i < 4; ++i)
        tags = tags + fx::Tag(2, filler);
    tags = tags + fx::BackgroundTag(0x21, 0x43, 0x65) + fx::ShowFrame() + fx::End();
    const Bytes body = fx::StageFacts() + tags;
    const int64_t trueLength = static_cast<int64_t>(body.size()) + 8;

    struct Case {
        const char* name;
        char signature;
        int64_t declared;
        bool projector;
    } cases[] = {
        {"plain, length 0", 'F', 0, false},
        {"plain, length 16", 'F', 16, false},
        {"plain, length too large", 'F', trueLength + 100000, false},
        {"compressed, length 0", 'C', 0, false},
        {"compressed, length 16", 'C', 16, false},
        {"compressed, length half", 'C', trueLength / 2, false},
        {"compressed, length huge", 'C', 0xFFFFFFF0, false},
        {"compressed, true length", 'C', -1, false},
        {"projector of compressed, length 16", 'C', 16, true},
    };
    for (const Case& c : cases) {
        Bytes movie = fx::Movie(c.signature, 8, tags, c.declared);
        if (c.projector)
            movie = fx::Projector(movie, static_cast<uint32_t>(movie.size()));
        fx::TempFile file(movie);

        CMovie* parsed = nullptr;
        ASSERT_EQ(ParseSWF(&parsed, file.path(), nullptr, 1), 1) << c.name;
        ASSERT_NE(parsed->fileImage, nullptr) << c.name;
        EXPECT_EQ(parsed->fileImageLength, trueLength) << c.name;
        if (parsed->fileImageLength == trueLength) {
            // The header bytes as the file has them, then the uncompressed body.
            EXPECT_EQ(std::memcmp(parsed->fileImage, movie.data() + (c.projector ? 300 : 0), 8), 0) << c.name;
            EXPECT_EQ(std::memcmp(parsed->fileImage + 8, body.data(), body.size()), 0) << c.name;
        }
        ASSERT_NE(parsed->property, nullptr) << c.name;
        EXPECT_EQ(parsed->property->frameCount, 1) << c.name;
        EXPECT_EQ(parsed->scenes.size(), 1u) << c.name;
        DeleteMovie(parsed);

        CMovieProperty property;
        ASSERT_EQ(ParseSWFProperty(&property, file.path()), 1) << c.name;
        EXPECT_EQ(property.background, 0x654321u) << c.name;
        EXPECT_EQ(property.compressed, c.signature == 'C' ? 1 : 0) << c.name;
        EXPECT_EQ(property.width, 11000) << c.name;
    }
}

}  // namespace
