// Every bitmap tag of the test corpus, and the authored samples against their source pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "PictureCorpus.h"
#include "PictureFixtures.h"
#include "WholeFile.h"

using namespace rwmedia;
using namespace picfix;
namespace fs = std::filesystem;

namespace {

const char* KindName(PictureTagKind kind)
{
    static const char* const kNames[] = {"DefineBits", "DefineBitsJPEG2", "DefineBitsJPEG3", "DefineBitsLossless",
                                         "DefineBitsLossless2"};
    return kNames[size_t(kind)];
}

std::string Where(const std::string& movie, const BitmapTag& tag)
{
    return movie + " " + KindName(tag.kind) + " at " + std::to_string(tag.offset);
}

bool IsLossless(PictureTagKind kind)
{
    return kind == PictureTagKind::BitsLossless || kind == PictureTagKind::BitsLossless2;
}

constexpr int kMaxJpegSide = 65500;

// A lossless tag of width or height 0 holds no picture.
bool HasZeroSize(const BitmapTag& tag)
{
    const auto& b = tag.body;
    return IsLossless(tag.kind) && b.size() >= 7 && ((b[3] | b[4] << 8) == 0 || (b[5] | b[6] << 8) == 0);
}

ByteVector ReadBytes(const fs::path& path)
{
    return rwtest::ReadWholeFile<ByteVector>(path.string());
}

}  // namespace

TEST(PictureCorpus, EveryBitmapTagDecodesAndSurvivesItsWriter)
{
    const std::vector<std::string> movies = rwtest::CorpusMovies();
    if (movies.empty()) GTEST_SKIP() << "no corpus";
    std::map<PictureTagKind, int> decoded;
    double worstMean = 0;
    for (const std::string& movie : movies) {
        for (const BitmapTag& tag : BitmapTagsOf(movie)) {
            PictureRaster picture;
            const DecodeStatus status = ReadPictureBody(tag.kind, tag.body, tag.tables, picture);
            if (status == DecodeStatus::Empty) {
                EXPECT_TRUE(HasZeroSize(tag)) << Where(movie, tag);
                continue;
            }
            ++decoded[tag.kind];
            if (picture.format == RasterFormat::Indexed8) {
                // What a picture symbol keeps: the same pixels without the index bytes.
                PictureRaster pixelsOnly;
                EXPECT_EQ(ReadPictureBody(tag.kind, tag.body, tag.tables, pixelsOnly, SourceLayout::Dropped), status)
                    << Where(movie, tag);
                EXPECT_EQ(pixelsOnly.pixels, picture.pixels) << Where(movie, tag);
            }

            // Written by its codec and read again: lossless equal, JPEG close in what it shows.
            const bool alpha = tag.kind == PictureTagKind::BitsJpeg3 || tag.kind == PictureTagKind::BitsLossless2 ||
                               picture.HasTransparency();
            const PictureTagKind kind = WriteKindFor(IsLossless(tag.kind) ? 2 : 1, alpha);
            const auto body = WritePictureBody(kind, 1, picture, 100);
            if (!body) {
                EXPECT_TRUE(!IsLossless(kind) && std::max(picture.width, picture.height) > kMaxJpegSide) << Where(movie, tag);
                continue;
            }
            PictureRaster again;
            EXPECT_EQ(ReadPictureBody(kind, *body, {}, again), DecodeStatus::Complete) << Where(movie, tag);
            if (IsLossless(kind)) {
                EXPECT_EQ(again.pixels, picture.pixels) << Where(movie, tag);
                EXPECT_EQ(again.format, picture.format) << Where(movie, tag);
            } else {
                // JPEG keeps the size and the alpha plane exactly and opaque colour close;
                // pictures of single-pixel detail lose most to the halved colour resolution
                // (the PNG grids of the embed samples: about 20 on average). Translucent
                // colour is only restored where it still looks premultiplied.
                const PictureDifference d = Compare(again, picture);
                worstMean = std::max(worstMean, d.meanOpaqueColour);
                EXPECT_EQ(d.alpha, 0) << Where(movie, tag);
                EXPECT_LE(d.meanOpaqueColour, 24.0) << Where(movie, tag);
            }
        }
    }
    for (const auto& [kind, count] : decoded) std::printf("%s: %d decoded\n", KindName(kind), count);
    std::printf("JPEG written at quality 100 and read again: mean colour difference of opaque pixels at most %.2f\n", worstMean);
    EXPECT_FALSE(decoded.empty());
}

// Library pictures of the authored samples, matched to the movie's bitmap of the same size:
// lossless ones equal (translucent pixels within the rounding of premultiplied storage),
// JPEG ones close.
TEST(PictureCorpus, AuthoredSamplesMatchTheirSourcePictures)
{
    const std::string root = rwtest::CorpusDir();
    if (root.empty()) GTEST_SKIP() << "no corpus";
    struct Sample {
        const char* movie;
        const char* picture;
        int opaqueColour;        // largest colour difference of opaque pixels
        int translucentShown;    // largest difference in what translucent pixels show
        double meanShown;
    };
    const Sample samples[] = {
        {"authored-samples/graphics/graphics.swf", "authored-samples/graphics/graphics/LIBRARY/pony.jpg", 48, 0, 5.0},
        {"authored-samples/graphics/graphics.swf", "authored-samples/graphics/graphics/LIBRARY/bitmapfill.png", 0, 2, 0.5},
        {"authored-samples/graphics/graphics.swf", "authored-samples/graphics/graphics/LIBRARY/bitmapfill_smooth.png", 0, 2, 0.5},
        // Stored colour-mapped; the tool premultiplied its table, whose colour is taken as stored.
        {"authored-samples/as2/as2.swf", "authored-samples/as2/as2/LIBRARY/Page-White-Code-32.png", 0, 40, 0.5},
        {"authored-samples/as3_embed/bin/as3_embed_classes.flex.swf", "authored-samples/as3_embed/assets/image.png", 0, 2, 0.5},
        {"authored-samples/as3_embed/bin/as3_embed_attrib.flex.swf", "authored-samples/as3_embed/assets/image.png", 0, 2, 0.5},
    };
    for (const Sample& s : samples) {
        PictureRaster source;
        ASSERT_NE(ReadEmbeddedImage(ReadBytes(fs::path(root) / s.picture), source), DecodeStatus::Empty) << s.picture;
        PictureDifference best;
        for (const BitmapTag& tag : BitmapTagsOf((fs::path(root) / s.movie).string())) {
            PictureRaster picture;
            if (ReadPictureBody(tag.kind, tag.body, tag.tables, picture) == DecodeStatus::Empty) continue;
            const PictureDifference d = Compare(picture, source);
            if (d.meanShown < best.meanShown) best = d;
        }
        EXPECT_LE(best.alpha, 1) << s.picture;   // the authoring tool rounds some alpha values
        EXPECT_LE(best.opaqueColour, s.opaqueColour) << s.picture;
        EXPECT_LE(best.translucentShown, s.translucentShown) << s.picture;
        EXPECT_LE(best.meanShown, s.meanShown) << s.picture;
    }
}
