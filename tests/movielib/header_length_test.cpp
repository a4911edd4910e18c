// The header length of a movie: a plain movie is as long as its header says when that
// length fits the bytes present; a wrong length (or any length of a compressed movie)
// leaves the image holding what the file really has, alone or inside a projector.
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
        {"plain, length 7", 'F', 7, false},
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

TEST(ReadingWithAFittingLength, APlainMovieEndsWhereItsHeaderSays)
{
    // The movie proper, then bytes that are not part of it: a second colour and more frames.
    const Bytes tags = fx::BackgroundTag(0x21, 0x43, 0x65) + fx::ShowFrame() + fx::End();
    const Bytes trailer = fx::BackgroundTag(0x01, 0x02, 0x03) + fx::ShowFrame() + fx::ShowFrame() + fx::End();
    const Bytes body = fx::StageFacts() + tags;
    const int64_t movieLength = static_cast<int64_t>(body.size()) + 8;

    struct Case {
        const char* name;
        int64_t declared;
        int64_t imageLength;   // what the parse keeps
    } cases[] = {
        {"length of the movie proper", movieLength, movieLength},
        {"length 8: the header alone", 8, 8},
        {"length of every byte present", movieLength + static_cast<int64_t>(trailer.size()),
         movieLength + static_cast<int64_t>(trailer.size())},
    };
    for (const Case& c : cases) {
        Bytes movie = fx::Movie('F', 8, tags + trailer, c.declared);
        fx::TempFile file(movie);

        CMovie* parsed = nullptr;
        ASSERT_EQ(ParseSWF(&parsed, file.path(), nullptr, 1), 1) << c.name;
        ASSERT_NE(parsed->fileImage, nullptr) << c.name;
        EXPECT_EQ(parsed->fileImageLength, c.imageLength) << c.name;
        EXPECT_EQ(std::memcmp(parsed->fileImage, movie.data(), static_cast<size_t>(parsed->fileImageLength)), 0)
            << c.name;
        DeleteMovie(parsed);
    }

    // The bytes after the declared length are not read: one frame and the first colour.
    fx::TempFile file(fx::Movie('F', 8, tags + trailer, movieLength));
    CMovie* parsed = nullptr;
    ASSERT_EQ(ParseSWF(&parsed, file.path(), nullptr, 1), 1);
    ASSERT_NE(parsed->property, nullptr);
    EXPECT_EQ(parsed->property->background, 0x654321u);
    ASSERT_EQ(parsed->scenes.size(), 1u);
    EXPECT_EQ(parsed->scenes[0]->frames.size(), 1u);
    DeleteMovie(parsed);
    CMovieProperty property;
    ASSERT_EQ(ParseSWFProperty(&property, file.path()), 1);
    EXPECT_EQ(property.background, 0x654321u);

    // A movie that stops inside the stage facts reads as the header alone: no frames.
    fx::TempFile cut(fx::Movie('F', 8, tags, 12));
    ASSERT_EQ(ParseSWF(&parsed, cut.path(), nullptr, 1), 1);
    EXPECT_EQ(parsed->fileImageLength, 12);
    DeleteMovie(parsed);
}

}  // namespace
