// Bitmap tag bodies read into pictures and written back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "PictureFixtures.h"
#include "PictureSymbol.h"

using namespace rwmedia;
using namespace picfix;

namespace {

// Checks how bitmap tag bodies turn into pictures and how pictures turn back into bodies. Tests
// build a body with the fixture helpers or by hand, run it through a reader, and compare status,
// format and pixels with values worked out beforehand or with a second, simpler rule. The
// table-driven tests name each case in their failure messages, and several run it with the source
// layout both kept and dropped. Damaged and oversized bodies must give the listed status and leave
// no pixel unset, while the round trips hold writers and readers to each other.
ByteVector Inflate(std::span<const uint8_t> z)
{
    ByteVector out;
    // The cap of 1 MiB is far above what these tests inflate, at most 128 bytes. The status is not
    // looked at, because the callers compare the resulting bytes.
    InflateBounded(z, 1u << 20, out);
    return out;
}

}  // namespace

// --- JPEG tags ----------------------------------------------------------------------------

namespace {

// Joins the blocks in the order given, with nothing between them, so a case can place stray
// markers exactly where it wants them.
ByteVector Cat(std::initializer_list<ByteVector> blocks)
{
    ByteVector out;
    for (const ByteVector& block : blocks) Append(out, block);
    return out;
}

}  // namespace

// Each row: data with stray FF D9 FF D8 pairs, and the same stream without them.
TEST(PictureJpegTags, StrayEndStartPairsAreIgnoredWhereverTheyLie)
{
    const ByteVector jpeg = JpegOf(Noise(96, 96));
    const ByteVector pair = {0xFF, 0xD9, 0xFF, 0xD8};
    // An application segment the decoder skips, of six bytes once the pair inside is gone.
    const auto withSegment = [&](const ByteVector& payload) {
        ByteVector out(jpeg.begin(), jpeg.begin() + 2);
        // The length 8 counts its own two bytes, which leaves six for the payload. With the pair
        // still inside, the payload has ten bytes and a parser trusting the length would land in
        // the middle of it, so the case passes only if the pair goes before the segments are
        // parsed.
        Append(out, ByteVector{0xFF, 0xE1, 0, 8});
        Append(out, payload);
        out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
        return out;
    };
    // Finds the start-of-scan marker. The cut then falls halfway between it and the end of the
    // data, so all the headers survive and only picture data are lost.
    size_t scan = 0;
    while (scan + 1 < jpeg.size() && !(jpeg[scan] == 0xFF && jpeg[scan + 1] == 0xDA)) ++scan;
    const ByteVector cut(jpeg.begin(), jpeg.begin() + long(scan + (jpeg.size() - scan) / 2));
    struct Case {
        const char* name;
        ByteVector stray, clean;
        DecodeStatus expected;
    };
    const Case cases[] = {
        {"one pair before the image", Cat({pair, jpeg}), jpeg, DecodeStatus::Complete},
        {"pairs back to back before the image", Cat({pair, pair, jpeg}), jpeg, DecodeStatus::Complete},
        {"a pair inside a skipped segment", withSegment(Cat({{'a', 'b', 'c'}, pair, {'d', 'e', 'f'}})),
         withSegment({'a', 'b', 'c', 'd', 'e', 'f'}), DecodeStatus::Complete},
        {"a pair after the end marker", Cat({jpeg, pair}), jpeg, DecodeStatus::Complete},
        {"a leading pair, then data cut inside the scan", Cat({pair, cut}), cut, DecodeStatus::Partial},
    };
    for (const Case& c : cases) {
        PictureRaster plain, stray;
        // The clean stream is decoded first as the yardstick. Even the cut stream must match
        // exactly, since after the pair is removed the decoder gets the same bytes.
        EXPECT_EQ(ReadDefineBitsJpeg2(WithId(c.clean), plain), c.expected) << c.name;
        EXPECT_EQ(ReadDefineBitsJpeg2(WithId(c.stray), stray), c.expected) << c.name;
        EXPECT_EQ(stray.pixels, plain.pixels) << c.name;
        // Two empty rasters would also compare equal, so the width proves that a picture was
        // really decoded.
        EXPECT_EQ(stray.width, 96) << c.name;
        // The cleaned bytes themselves must match too. This catches a pair left after the end
        // marker, which would not show in the pixels.
        EXPECT_EQ(RemoveJpegErrorHeader(c.stray), c.clean) << c.name;
    }
}

// The split moves the quantisation and Huffman tables into a stream of their own without changing
// a byte of them. The decode must therefore equal that of the whole JPEG exactly, although an end
// marker and a second start marker now lie in the middle.
TEST(PictureJpegTags, TablesAndImageJoinedInOneBodyDecodeAsOneStream)
{
    const ByteVector jpeg = JpegOf(Gradient(24, 16));
    ByteVector tables, image;
    SplitJpegTables(jpeg, tables, image);
    ByteVector joined = tables;   // ... FF D9 | FF D8 ...
    Append(joined, image);
    PictureRaster whole, fromJoined;
    ASSERT_EQ(ReadDefineBitsJpeg2(WithId(jpeg), whole), DecodeStatus::Complete);
    ASSERT_EQ(ReadDefineBitsJpeg2(WithId(joined), fromJoined), DecodeStatus::Complete);
    EXPECT_EQ(fromJoined.pixels, whole.pixels);
}

TEST(PictureJpegTags, DefineBitsTakesItsTablesFromJpegTables)
{
    const ByteVector jpeg = JpegOf(Gradient(24, 16));
    ByteVector tables, image;
    SplitJpegTables(jpeg, tables, image);
    const ByteVector body = WithId(image);
    // Merging drops the end marker of the tables and the start marker of the image, 4 bytes
    // together. The body is 2 bytes longer than the image because of its id, which makes 6 in all.
    EXPECT_EQ(MergeJpegTables(tables, image).size(), tables.size() + body.size() - 6);

    PictureRaster whole, merged, withoutTables;
    ASSERT_EQ(DecodeJpeg(jpeg, whole), DecodeStatus::Complete);
    // The body has its id in front and the tables have none, so the reader must strip the id
    // before it merges the two.
    ASSERT_EQ(ReadDefineBits(body, tables, merged), DecodeStatus::Complete);
    EXPECT_EQ(merged.pixels, whole.pixels);
    // Without its tables the image has no quantisation tables: nothing to show.
    EXPECT_EQ(ReadDefineBits(body, {}, withoutTables), DecodeStatus::Empty);
    EXPECT_TRUE(withoutTables.empty());
}

// Counterpart of the case above: missing tables are no error in themselves. Here the image carries
// its own, and the result depends only on whether the decoder finds what it needs.
TEST(PictureJpegTags, DefineBitsWithEmptyTablesDecodesTheImageAlone)
{
    const ByteVector jpeg = JpegOf(Gradient(24, 16));
    PictureRaster whole, bits;
    ASSERT_EQ(DecodeJpeg(jpeg, whole), DecodeStatus::Complete);
    ASSERT_EQ(ReadDefineBits(WithId(jpeg), ByteVector{}, bits), DecodeStatus::Complete);
    EXPECT_EQ(bits.pixels, whole.pixels);
}

TEST(PictureJpegTags, ImageDataIsChosenBySignature)
{
    // The alpha runs from 50 to 210 while green stays at 200, so four of the five columns hold a
    // colour above their alpha. Exact equality below shows that PNG pixels pass through with
    // straight alpha, neither premultiplied nor restored.
    const PictureRaster source = MakeRaster(5, 3, RasterFormat::Argb32, [](int x, int y) {
        return PackArgb(uint32_t(40 * x + 50), uint32_t(10 * y), 200, uint32_t(30 * x));
    });
    PictureRaster png;
    ASSERT_EQ(ReadDefineBitsJpeg2(WithId(PngOf(source)), png), DecodeStatus::Complete);
    EXPECT_EQ(png.pixels, source.pixels);
    EXPECT_EQ(png.format, RasterFormat::Argb32);

    // GIF87a, 2 x 1, global table of 2 colours, pixels 1 0.
    const ByteVector gif = {'G', 'I', 'F', '8', '7', 'a', 2, 0, 1, 0, 0x80, 0, 0,
                            255, 0, 0, 0, 0, 255,
                            ',', 0, 0, 0, 0, 2, 0, 1, 0, 0,
                            2, 2, 0x0C, 0x0A, 0, ';'};
    PictureRaster fromGif;
    ASSERT_EQ(ReadDefineBitsJpeg2(WithId(gif), fromGif), DecodeStatus::Complete);
    // Index 0 is red and index 1 is blue, so the stored pixels 1 0 come out as blue, then red. The
    // format tells that the picture came with a palette.
    EXPECT_EQ(fromGif.format, RasterFormat::Indexed8);
    EXPECT_EQ(fromGif.pixels, (std::vector<uint32_t>{0xFF0000FF, 0xFFFF0000}));

    // The same as GIF89a whose graphic control extension makes index 0 transparent.
    ByteVector gif89 = gif;
    gif89[4] = '9';
    const ByteVector control = {'!', 0xF9, 4, 0x01, 0, 0, 0, 0};
    // The extension must stand just before the image descriptor: 6 bytes of signature, 7 of screen
    // description and 2 * 3 of palette put it at offset 19.
    gif89.insert(gif89.begin() + 19, control.begin(), control.end());
    PictureRaster clear;
    ASSERT_EQ(ReadDefineBitsJpeg2(WithId(gif89), clear), DecodeStatus::Complete);
    // A transparent index loses its alpha but keeps its red, in the pixels and in the palette
    // alike.
    EXPECT_EQ(clear.pixels, (std::vector<uint32_t>{0xFF0000FF, 0x00FF0000}));
    EXPECT_EQ(clear.palette, (std::vector<uint32_t>{0x00FF0000, 0xFF0000FF}));
}

// Alpha is applied through the whole JPEG3 path; PNG data keeps the colours exact.
TEST(PictureJpegTags, Jpeg3AlphaRestoresColourThatLooksPremultiplied)
{
    struct Case { uint32_t rgb; uint8_t alpha; uint32_t expected; };
    // The restored colour is c * 255 / alpha rounded down: for alpha 200, 100 gives 127.5 and so
    // 127, and 25 gives 31.875 and so 31. A channel one above the alpha still counts as
    // premultiplied and is held at 255, while 220 is too far above and leaves the whole pixel
    // alone.
    const Case cases[] = {
        {0xFFC9C9C9, 200, 0xC8FFFFFF},   // (201,201,201): each within 1 of alpha -> 255
        {0xFF643219, 200, 0xC87F3F1F},   // (100,50,25): all below alpha -> (127,63,31)
        {0xFFDC0A0A, 200, 0xC8DC0A0A},   // (220,10,10): kept
        {0xFF102030, 0, 0x00102030},     // alpha 0: colour kept
        {0xFF808080, 255, 0xFF808080},
    };
    PictureRaster source;
    // One row with a column for each case, so pixel i of the result answers case i. The alpha
    // plane is filled in the same order.
    AllocateRaster(source, std::size(cases), 1, RasterFormat::Rgb32);
    ByteVector alpha;
    for (size_t i = 0; i < std::size(cases); ++i) {
        source.pixels[i] = cases[i].rgb;
        alpha.push_back(cases[i].alpha);
    }
    PictureRaster out;
    ASSERT_EQ(ReadDefineBitsJpeg3(Jpeg3Body(PngOf(source), Zlib(alpha)), out), DecodeStatus::Complete);
    // An assertion rather than an expectation, because the loop below indexes the pixels.
    ASSERT_EQ(out.pixels.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(out.pixels[i], cases[i].expected) << "pixel " << i;
    EXPECT_EQ(out.format, RasterFormat::Argb32);
}

// The plane is applied many pixels at a time; every colour and alpha must come out as the
// rule for one pixel says (the block form divides in floating point, the rule by table).
TEST(PictureJpegTags, AlphaPlaneGivesEveryPixelWhatTheSinglePixelRuleGives)
{
    PictureRaster picture;
    ByteVector alpha;
    std::vector<uint32_t> expected;
    // Every alpha meets every value of c in three colours, 256 * 256 * 3 = 196608 pixels. The
    // second colour sits one above and one below the alpha, where the choice between restoring and
    // keeping a colour flips.
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t c = 0; c < 256; ++c) {
            const uint32_t colours[] = {
                PackArgb(255, c, c, c),                                          // grey
                PackArgb(255, c, std::min(255u, a + 1), a > 0 ? a - 1 : 0),       // around the alpha
                PackArgb(255, c, c * 7 & 255, (c * 13 + a) & 255),                // anything
            };
            for (const uint32_t rgb : colours) {
                picture.pixels.push_back(rgb);
                alpha.push_back(uint8_t(a));
                // The expected value has to be taken now: ApplyAlphaPlane changes the picture in
                // place, and the opaque input colour is gone afterwards.
                expected.push_back(ApplyAlphaToPixel(rgb, uint8_t(a)));
            }
        }
    }
    // One long row. Its width is more than a tag's 16-bit field can hold, which does not matter
    // here because the raster goes straight to ApplyAlphaPlane.
    picture.width = int(picture.pixels.size());
    picture.height = 1;
    ASSERT_EQ(ApplyAlphaPlane(Zlib(alpha), picture), DecodeStatus::Complete);
    size_t wrong = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        // Every mismatch is counted but only the first five are printed, so a broken rule does not
        // flood the log with thousands of lines.
        if (picture.pixels[i] != expected[i] && ++wrong <= 5)
            ADD_FAILURE() << std::hex << "alpha " << unsigned(alpha[i]) << ": " << picture.pixels[i] << " for " << expected[i];
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(PictureJpegTags, QualityOfThePictureIsTheEncoderQuality)
{
    // libjpeg's DC luminance quantiser 16 scaled: quality 80 -> 6, 50 -> 16, 100 -> 1.
    const PictureRaster picture = Gradient(16, 16);
    // From quality 50 upwards libjpeg scales by 200 - 2 * quality percent. Quality 80 gives (16 *
    // 40 + 50) / 100 = 6, 50 leaves 16 as it is, and 100 would give 0, which is raised to 1.
    for (const auto& [quality, quantiser] : {std::pair{80, 6}, std::pair{50, 16}, std::pair{100, 1}}) {
        const auto body = WriteDefineBitsJpeg2(9, picture, quality);
        ASSERT_TRUE(body);
        EXPECT_EQ(FirstQuantiser(*body), quantiser) << "quality " << quality;
    }
    SWFMovieData::CPicture symbol;
    symbol.bitmap = new SWFMovieData::CBitmapImage();
    symbol.bitmap->width = picture.width;
    symbol.bitmap->height = picture.height;
    symbol.bitmap->pixels = picture.pixels;
    symbol.sourceKind = 1;
    // The quality stored in the symbol must reach the encoder through WritePictureTag, so the
    // quantiser of 6 seen for 80 in the loop has to appear again.
    symbol.quality = 80;
    const auto tag = WritePictureTag(9, symbol);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->kind, PictureTagKind::BitsJpeg2);
    EXPECT_EQ(FirstQuantiser(tag->body), 6);
}

TEST(PictureJpegTags, Jpeg3BodyHoldsPremultipliedColourAndTheAlphaPlane)
{
    // The alpha changes at column 8, a boundary of the 8 x 8 JPEG blocks, so no luminance block
    // mixes the two halves and the colour check can use a narrow tolerance.
    const PictureRaster picture = MakeRaster(16, 8, RasterFormat::Argb32, [](int x, int) {
        return PackArgb(x < 8 ? 255 : 128, 200, 100, 50);
    });
    const auto body = WriteDefineBitsJpeg3(0x1234, picture, 95);
    ASSERT_TRUE(body);
    ASSERT_GT(body->size(), 6u);
    // The id is stored low byte first. Its two bytes differ, so a swapped order would show.
    EXPECT_EQ((*body)[0], 0x34);
    EXPECT_EQ((*body)[1], 0x12);
    const uint32_t jpegLength = uint32_t((*body)[2]) | uint32_t((*body)[3]) << 8 | uint32_t((*body)[4]) << 16 | uint32_t((*body)[5]) << 24;
    // The length comes from the body under test, and taking a subspan past the end is undefined,
    // so it is checked before it is used.
    ASSERT_LE(6u + jpegLength, body->size());
    const std::span<const uint8_t> all(*body);
    PictureRaster colour;
    ASSERT_EQ(DecodeJpeg(all.subspan(6, jpegLength), colour), DecodeStatus::Complete);
    // The translucent half went in premultiplied (rounded up): 200 * 128 / 255 -> 101.
    EXPECT_LE(MaxChannelDiff(colour.at(12, 4), PackArgb(255, 101, 51, 26)), 4);
    const ByteVector alpha = Inflate(all.subspan(6 + jpegLength));
    ASSERT_EQ(alpha.size(), 16u * 8u);
    // The plane has one byte per pixel in row order: byte 0 is the opaque left edge of the first
    // row and byte 15 its translucent right edge.
    EXPECT_EQ(alpha[0], 255);
    EXPECT_EQ(alpha[15], 128);
}

TEST(PictureJpegTags, GifFrameLiesOnItsScreenOverTheBackground)
{
    const std::vector<uint8_t> rgb = {10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0};
    const uint32_t c0 = 0xFF0A0000, c1 = 0xFF140000, c2 = 0xFF1E0000, c3 = 0xFF280000;
    // One index per row, repeating every four rows. Interlaced data store the rows as 0, 8, 4, 2,
    // 6, 1, 3, 5, 7, 9, so a reader that took them top to bottom would begin with c0 three times
    // instead of c0, c1, c2.
    std::vector<uint8_t> stripes(10);
    std::vector<uint32_t> stripePixels;
    for (size_t y = 0; y < stripes.size(); ++y) {
        stripes[y] = uint8_t(y % 4);
        stripePixels.push_back((std::vector<uint32_t>{c0, c1, c2, c3})[y % 4]);
    }
    struct Case {
        const char* name;
        GifFrame gif;
        DecodeStatus expected;
        std::vector<uint32_t> pixels;
    };
    // In the first case the 2 x 2 frame sits at (1, 1) and background index 2 fills the rest of
    // the 4 x 3 screen. A background index with no palette entry matters only where it shows: it
    // leaves pixel 0 and a Partial status beside the frame, but not under a frame that covers the
    // screen. With a transparent index, the uncovered area takes that index's colour with alpha 0
    // in place of the stated background.
    const Case cases[] = {
        {"frame inside the screen", {4, 3, 1, 1, 2, 2, rgb, 2, -1, false, {0, 1, 2, 3}}, DecodeStatus::Complete,
         {c2, c2, c2, c2, c2, c0, c1, c2, c2, c2, c3, c2}},
        {"background past the palette beside the frame", {3, 1, 0, 0, 2, 1, rgb, 9, -1, false, {1, 1}},
         DecodeStatus::Partial, {c1, c1, 0}},
        {"background past the palette under a whole-screen frame", {2, 1, 0, 0, 2, 1, rgb, 9, -1, false, {3, 0}},
         DecodeStatus::Complete, {c3, c0}},
        {"interlaced rows", {1, 10, 0, 0, 1, 10, rgb, 0, -1, true, stripes}, DecodeStatus::Complete, stripePixels},
        {"transparent index as background", {2, 2, 0, 0, 1, 1, rgb, 0, 3, false, {1}}, DecodeStatus::Complete,
         {c1, 0x00280000, 0x00280000, 0x00280000}},
    };
    for (const Case& c : cases) {
        const ByteVector body = WithId(GifOf(c.gif));
        for (const SourceLayout layout : {SourceLayout::Kept, SourceLayout::Dropped}) {
            const std::string where = std::string(c.name) + (layout == SourceLayout::Kept ? ", layout kept" : ", pixels only");
            PictureRaster out;
            EXPECT_EQ(ReadDefineBitsJpeg2(body, out, layout), c.expected) << where;
            // The format stays Indexed8 even when the indices are dropped: it describes the
            // source, not what the raster still holds.
            EXPECT_EQ(out.format, RasterFormat::Indexed8) << where;
            EXPECT_EQ(out.pixels, c.pixels) << where;
            EXPECT_EQ(out.indices.size(), layout == SourceLayout::Kept ? c.pixels.size() : 0u) << where;
        }
    }
}

// --- Lossless tags ------------------------------------------------------------------------

TEST(PictureLosslessTags, ReadsEachFormatsLayout)
{
    struct Case {
        std::string name;
        // Chooses the reader: Lossless2 when set, plain Lossless otherwise.
        bool alpha;
        uint8_t format;
        uint16_t w, h;
        // Entries in the colour table. LosslessBody writes the count only for format 3, so the
        // other formats leave it 0.
        int table;
        ByteVector raw;
        RasterFormat layout;
        std::vector<uint32_t> pixels;
    };
    // Padding bytes are 0xEE, so a reader that took them for data would give wrong pixels or an
    // index past the table. Three indices need 1 byte to fill a row to 4, five need 3 to reach 8,
    // and three 15-bit words need 2. In the premultiplied 32-bit case, alpha 128 turns 64 into 64
    // * 255 / 128 = 127 and 32 into 63. A stored table colour is left alone, even red 200 over
    // alpha 128.
    const Case cases[] = {
        {"colour-mapped rows padded to 4", false, 3, 3, 2, 2,
         {10, 20, 30, 40, 50, 60, /*row 0*/ 1, 0, 1, 0xEE, /*row 1*/ 0, 0, 1, 0xEE}, RasterFormat::Indexed8,
         {0xFF28323C, 0xFF0A141E, 0xFF28323C, 0xFF0A141E, 0xFF0A141E, 0xFF28323C}},
        {"15-bit big-endian words, rows padded to 4", false, 4, 1, 2, 0,
         {0x7C, 0x00, 0xEE, 0xEE, 0x00, 0x1F, 0xEE, 0xEE}, RasterFormat::Rgb555, {0xFFFF0000, 0xFF0000FF}},
        {"24-bit reserved R G B", false, 5, 2, 1, 0, {0x00, 1, 2, 3, 0x77, 4, 5, 6}, RasterFormat::Rgb32,
         {0xFF010203, 0xFF040506}},
        {"colour-mapped RGBA table kept as stored", true, 3, 2, 1, 2, {200, 100, 50, 128, 1, 2, 3, 0, 0, 1, 0, 0},
         RasterFormat::Indexed8, {0x80C86432, 0x00010203}},
        {"32-bit premultiplied ARGB restored", true, 5, 2, 1, 0, {128, 64, 32, 0, 0, 0, 0, 0}, RasterFormat::Argb32,
         {0x807F3F00, 0x00000000}},
        {"colour-mapped 5 x 3, rows padded by 3", false, 3, 5, 3, 3,
         {1, 2, 3, 4, 5, 6, 7, 8, 9,
          /*row 0*/ 0, 1, 2, 0, 1, 0xEE, 0xEE, 0xEE, /*row 1*/ 2, 2, 1, 1, 0, 0xEE, 0xEE, 0xEE,
          /*row 2*/ 1, 0, 2, 0, 2, 0xEE, 0xEE, 0xEE},
         RasterFormat::Indexed8,
         {0xFF010203, 0xFF040506, 0xFF070809, 0xFF010203, 0xFF040506, 0xFF070809, 0xFF070809, 0xFF040506,
          0xFF040506, 0xFF010203, 0xFF040506, 0xFF010203, 0xFF070809, 0xFF010203, 0xFF070809}},
        {"15-bit 3 x 3, rows padded by 2", false, 4, 3, 3, 0,
         {/*row 0*/ 0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0xEE, 0xEE, /*row 1*/ 0x7F, 0xFF, 0x7C, 0x00, 0x03, 0xE0, 0xEE, 0xEE,
          /*row 2*/ 0x00, 0x1F, 0x7F, 0xFF, 0x7C, 0x00, 0xEE, 0xEE},
         RasterFormat::Rgb555,
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFFFF0000}},
    };
    for (const Case& c : cases) {
        const ByteVector body = LosslessBody(c.format, c.w, c.h, c.table, c.raw);
        for (const SourceLayout layout : {SourceLayout::Kept, SourceLayout::Dropped}) {
            const std::string where = c.name + (layout == SourceLayout::Kept ? ", layout kept" : ", pixels only");
            PictureRaster out;
            const DecodeStatus status =
                c.alpha ? ReadDefineBitsLossless2(body, out, layout) : ReadDefineBitsLossless(body, out, layout);
            EXPECT_EQ(status, DecodeStatus::Complete) << where;
            EXPECT_EQ(out.format, c.layout) << where;
            EXPECT_EQ(out.pixels, c.pixels) << where;
            // Indices are expected only for a colour-mapped source whose layout is kept; every
            // other combination must leave the list empty.
            const bool indexed = c.layout == RasterFormat::Indexed8 && layout == SourceLayout::Kept;
            EXPECT_EQ(out.indices.size(), indexed ? out.pixels.size() : 0u) << where;
        }
    }
}

// Whether colours count as premultiplied is decided for the picture as a whole. Pixel 0 on its own
// would be restored to (127, 63, 31), but pixel 1 cannot be premultiplied, so both keep their
// stored colours.
TEST(PictureLosslessTags, OnePixelWithAlphaBelowItsColourLeavesEveryPixelAsStored)
{
    // Pixel 0 looks premultiplied, pixel 1 has alpha 100 below its red 150.
    const ByteVector raw = {200, 100, 50, 25, 100, 150, 10, 10};
    PictureRaster out;
    ASSERT_EQ(ReadDefineBitsLossless2(LosslessBody(5, 2, 1, 0, raw), out), DecodeStatus::Complete);
    EXPECT_EQ(out.pixels, (std::vector<uint32_t>{0xC8643219, 0x64960A0A}));
}

// Premultiplied pixels are restored many at a time: every alpha with every colour it can
// hold must give c * 255 / a rounded down (at most 255), and 0 and 255 leave colours as stored.
TEST(PictureLosslessTags, EveryPremultipliedColourIsRestoredAtEveryAlpha)
{
    ByteVector raw;
    std::vector<uint32_t> expected;
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t c = 0; c <= a; ++c) {
            // All three colours stay at or below the alpha. A single one above it would make the
            // reader treat the whole picture as not premultiplied, and nothing would be restored.
            const uint32_t g = a - c, b = c / 2;
            raw.insert(raw.end(), {uint8_t(a), uint8_t(c), uint8_t(g), uint8_t(b)});
            // The reference rule in whole numbers: alpha 128 turns 64 into 16320 / 128 = 127.
            // Alpha 0 is set apart because it would divide by zero.
            auto restored = [a](uint32_t v) { return a == 0 || a == 255 ? v : std::min(255u, v * 255 / a); };
            expected.push_back(PackArgb(a, restored(c), restored(g), restored(b)));
        }
    }
    // The loops give 256 * 257 / 2 = 32896 pixels, laid out as four rows of 8224. That divides
    // evenly, so the resizes below drop nothing; they keep the sizes in step if the loops change.
    const auto width = uint16_t(expected.size() / 4);
    expected.resize(size_t(width) * 4);
    raw.resize(expected.size() * 4);
    PictureRaster out;
    ASSERT_EQ(ReadDefineBitsLossless2(LosslessBody(5, width, 4, 0, raw), out), DecodeStatus::Complete);
    size_t wrong = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (out.pixels[i] != expected[i] && ++wrong <= 5) ADD_FAILURE() << std::hex << out.pixels[i] << " for " << expected[i];
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(PictureLosslessTags, ColourMappedIsWrittenWithPaddedRowsAndTableSizeLessOne)
{
    PictureRaster p;
    AllocateRaster(p, 3, 1, RasterFormat::Indexed8);
    p.palette = {0xFF0A141E, 0xFF28323C, 0xFF505A64};
    p.indices = {2, 0, 1};
    // The raster holds each pixel twice, as an index and as a colour, and a hand-made one has to
    // keep the two in agreement.
    p.pixels = {p.palette[2], p.palette[0], p.palette[1]};
    const auto body = WriteDefineBitsLossless(5, p);
    ASSERT_TRUE(body);
    const ByteVector head(body->begin(), body->begin() + 8);
    // In order: id 5, format 3, width 3, height 1, each size low byte first, and then 2 for a
    // table of three colours.
    EXPECT_EQ(head, (ByteVector{5, 0, 3, 3, 0, 1, 0, 2}));
    // The table goes out as R G B without alpha. The three indices follow, and a zero byte pads
    // their row to 4.
    EXPECT_EQ(Inflate(std::span<const uint8_t>(*body).subspan(8)),
              (ByteVector{10, 20, 30, 40, 50, 60, 80, 90, 100, 2, 0, 1, 0}));
}

TEST(PictureLosslessTags, ThirtyTwoBitFormsAreWrittenAsTheReaderExpects)
{
    const PictureRaster p = MakeRaster(2, 1, RasterFormat::Argb32, [](int x, int) {
        return x == 0 ? PackArgb(255, 1, 2, 3) : PackArgb(128, 200, 100, 0);
    });
    // The same raster goes through both writers. The tag without alpha must ignore the
    // translucency of pixel 1 and write its colour unscaled, with 255 in the first byte.
    const auto opaque = WriteDefineBitsLossless(1, p);
    const auto withAlpha = WriteDefineBitsLossless2(1, p);
    ASSERT_TRUE(opaque && withAlpha);
    EXPECT_EQ((*opaque)[2], 5);
    // Data start at 7 here, after the id, the format byte and two sizes of 2 bytes each. The
    // colour-mapped form has one more byte for its table size.
    EXPECT_EQ(Inflate(std::span<const uint8_t>(*opaque).subspan(7)), (ByteVector{255, 1, 2, 3, 255, 200, 100, 0}));
    // Premultiplied, rounded up: 200 * 128 / 255 -> 101, 100 * 128 / 255 -> 51.
    EXPECT_EQ(Inflate(std::span<const uint8_t>(*withAlpha).subspan(7)), (ByteVector{255, 1, 2, 3, 128, 101, 51, 0}));
}

// --- Hostile bodies -----------------------------------------------------------------------

namespace {

struct HostileCase {
    std::string name;
    PictureTagKind kind;
    // A function rather than a finished body, so that each body, the bombs among them, is built
    // when its case runs and released before the next.
    std::function<ByteVector()> body;
    DecodeStatus expected;
    // Looks at what could be saved from the body. It is run for results other than Empty and may
    // be null.
    std::function<void(const PictureRaster&)> check;
};

ByteVector JpegWithClaimedSize(uint16_t w, uint16_t h)
{
    ByteVector jpeg = JpegOf(Gradient(16, 16));
    for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
        // In the baseline frame header, the marker, the length and the precision take 5 bytes. The
        // height comes next and then the width, both high byte first. The scan still holds 16 x 16
        // pixels, so only the claim is wrong.
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = uint8_t(h >> 8);
            jpeg[i + 6] = uint8_t(h);
            jpeg[i + 7] = uint8_t(w >> 8);
            jpeg[i + 8] = uint8_t(w);
            break;
        }
    }
    return jpeg;
}

ByteVector Bomb(size_t inflatedSize)
{
    // Deflate packs a run of one byte about a thousandfold, so 256 MiB becomes a body of a few
    // hundred kilobytes.
    return Zlib(ByteVector(inflatedSize, 0x11));
}

}  // namespace

// Each case names the status its body must give. Empty means that nothing usable was found or that
// the claimed size is refused, and Partial that some pixels were saved. Data beyond what the
// picture needs are no error: both bombs are Complete, because the reader takes the bytes it needs
// and ignores the rest.
TEST(PictureHostileBodies, NeverReadOutsideAndNeverAllocateBeyondTheData)
{
    const ByteVector jpeg = JpegOf(Gradient(32, 32));
    const HostileCase cases[] = {
        {"empty JPEG2 body", PictureTagKind::BitsJpeg2, [] { return ByteVector{}; }, DecodeStatus::Empty, nullptr},
        {"id only", PictureTagKind::BitsJpeg3, [] { return IdOnly(); }, DecodeStatus::Empty, nullptr},
        {"empty lossless body", PictureTagKind::BitsLossless, [] { return ByteVector{1}; }, DecodeStatus::Empty, nullptr},
        {"not an image", PictureTagKind::BitsJpeg2, [] { return WithId(ByteVector(100, 0x42)); }, DecodeStatus::Empty, nullptr},
        {"JPEG cut inside its scan", PictureTagKind::BitsJpeg2,
         [] {
             const ByteVector big = JpegOf(Noise(96, 96));
             size_t scan = 0;
             while (scan + 1 < big.size() && !(big[scan] == 0xFF && big[scan + 1] == 0xDA)) ++scan;
             return WithId(ByteVector(big.begin(), big.begin() + long(scan + (big.size() - scan) / 2)));
         },
         DecodeStatus::Partial, [](const PictureRaster& r) { EXPECT_EQ(r.width, 96); }},
        {"JPEG claiming 60000 x 60000", PictureTagKind::BitsJpeg2, [] { return WithId(JpegWithClaimedSize(60000, 60000)); },
         DecodeStatus::Empty, nullptr},
        {"JPEG3 length past the body", PictureTagKind::BitsJpeg3,
         [&] {
             ByteVector b = Jpeg3Body(jpeg, {});
             // Byte 5 is the top byte of the JPEG length, so the body now claims about 2 GB of
             // image data. The reader has to make do with the bytes present and still deliver the
             // picture.
             b[5] = 0x7F;
             return b;
         },
         DecodeStatus::Partial, [](const PictureRaster& r) { EXPECT_EQ(r.width, 32); }},
        {"JPEG3 alpha plane shorter than the picture", PictureTagKind::BitsJpeg3,
         [&] { return Jpeg3Body(jpeg, Zlib(ByteVector(10, 0x40))); }, DecodeStatus::Partial,
         [](const PictureRaster& r) {
             // The plane has ten bytes, so pixels 0 to 9 get the alpha 0x40. From pixel 10 on the
             // picture stays opaque rather than clear.
             EXPECT_EQ(AlphaOf(r.pixels[9]), 0x40);
             EXPECT_EQ(AlphaOf(r.pixels[10]), 255);
         }},
        {"JPEG3 alpha plane that does not inflate", PictureTagKind::BitsJpeg3,
         [&] { return Jpeg3Body(jpeg, ByteVector(40, 0xAB)); }, DecodeStatus::Partial,
         [](const PictureRaster& r) { EXPECT_EQ(AlphaOf(r.pixels[0]), 255); }},
        {"JPEG4 cut inside its deblocking value", PictureTagKind::BitsJpeg4,
         [] { return ByteVector{1, 0, 4, 0, 0, 0, 0x10}; }, DecodeStatus::Empty, nullptr},
        {"JPEG3 alpha plane bomb", PictureTagKind::BitsJpeg3, [&] { return Jpeg3Body(jpeg, Bomb(64u << 20)); },
         DecodeStatus::Complete, [](const PictureRaster& r) { EXPECT_EQ(AlphaOf(r.pixels.back()), 0x11); }},
        {"unknown lossless format", PictureTagKind::BitsLossless, [] { return LosslessBody(7, 1, 1, 0, {0, 1, 2, 3}); },
         DecodeStatus::Empty, nullptr},
        {"15-bit format in Lossless2", PictureTagKind::BitsLossless2, [] { return LosslessBody(4, 1, 1, 0, {0, 1, 2, 3}); },
         DecodeStatus::Empty, nullptr},
        {"zero width", PictureTagKind::BitsLossless, [] { return LosslessBody(5, 0, 5, 0, {1, 2, 3, 4}); },
         DecodeStatus::Empty, nullptr},
        {"65535 x 65535 claimed by a tiny tag", PictureTagKind::BitsLossless2,
         [] { return LosslessBody(5, 0xFFFF, 0xFFFF, 0, {1, 2, 3, 4}); }, DecodeStatus::Empty, nullptr},
        {"pixel data shorter than the size", PictureTagKind::BitsLossless,
         [] { return LosslessBody(5, 2, 2, 0, {0, 9, 9, 9, 0, 8, 8, 8, 0}); }, DecodeStatus::Partial,
         [](const PictureRaster& r) {
             // Four pixels need 16 bytes and 9 are there. The two whole pixels are kept, the odd
             // byte is dropped, and the rest is cleared.
             EXPECT_EQ(r.pixels, (std::vector<uint32_t>{0xFF090909, 0xFF080808, 0, 0}));
         }},
        {"indices past the palette", PictureTagKind::BitsLossless,
         [] { return LosslessBody(3, 2, 1, 1, {1, 2, 3, 0, 200, 0, 0}); }, DecodeStatus::Partial,
         [](const PictureRaster& r) {
             // Index 200 has no entry in the one-colour table, so its pixel is cleared, while the
             // index itself is kept as the source had it.
             EXPECT_EQ(r.pixels, (std::vector<uint32_t>{0xFF010203, 0}));
             EXPECT_EQ(r.indices, (ByteVector{0, 200}));
         }},
        {"colour table cut short", PictureTagKind::BitsLossless2,
         [] { return LosslessBody(3, 1, 1, 256, {1, 2, 3, 4}); }, DecodeStatus::Partial,
         [](const PictureRaster& r) { EXPECT_EQ(r.palette.size(), 1u); }},
        {"pixel data that does not inflate", PictureTagKind::BitsLossless,
         [] {
             ByteVector b = IdOnly();
             // The fields for a 2 x 2 picture are valid here; the four bytes after them are not a
             // zlib stream. No pixel can be read, so the result is Empty rather than a cleared
             // picture.
             Append(b, ByteVector{5, 2, 0, 2, 0, 0x12, 0x34, 0x56, 0x78});
             return b;
         },
         DecodeStatus::Empty, nullptr},
        {"pixel data bomb", PictureTagKind::BitsLossless,
         [] {
             ByteVector b = IdOnly();
             Append(b, ByteVector{5, 2, 0, 2, 0});
             // The picture needs just 16 of the 256 MiB. Its last pixel must be right, and the
             // rest of the stream must not count as an error.
             Append(b, Bomb(256u << 20));
             return b;
         },
         DecodeStatus::Complete, [](const PictureRaster& r) { EXPECT_EQ(r.pixels[3], 0xFF111111); }},
        {"PNG cut short", PictureTagKind::BitsJpeg2,
         [] {
             const ByteVector png = PngOf(Gradient(20, 20));
             // The last 20 bytes hold the 12-byte end chunk, the checksum before it and the tail
             // of the pixel data. Unlike a cut JPEG or GIF, a cut PNG yields no picture at all.
             return WithId(ByteVector(png.begin(), png.begin() + long(png.size() - 20)));
         },
         DecodeStatus::Empty, nullptr},
        {"GIF cut inside the pixels", PictureTagKind::BitsJpeg2,
         [] {
             // A 4 x 4 frame whose first data block announces 3 bytes and has one. The size is
             // known, so a picture comes back with what could be decoded.
             return WithId(ByteVector{'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x80, 0, 0, 1, 2, 3, 4, 5, 6,
                                      ',', 0, 0, 0, 0, 4, 0, 4, 0, 0, 2, 3, 0x84});
         },
         DecodeStatus::Partial, [](const PictureRaster& r) { EXPECT_EQ(r.width, 4); }},
        {"GIF frame claiming 65535 x 65535", PictureTagKind::BitsJpeg2,
         [] {
             // The screen and the frame agree on their huge size, so only the small amount of data
             // speaks against allocating it.
             return WithId(ByteVector{'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                                      ',', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x4C, 0x01, 0, ';'});
         },
         DecodeStatus::Empty, nullptr},
    };
    for (const HostileCase& c : cases) {
        const ByteVector body = c.body();
        PictureRaster out;
        EXPECT_EQ(ReadPictureBody(c.kind, body, {}, out), c.expected) << c.name;
        if (c.expected == DecodeStatus::Empty) {
            // An Empty result must leave the raster empty too, so that a caller who looks only at
            // the pixels does not take it for a picture.
            EXPECT_TRUE(out.empty()) << c.name;
        } else if (c.check) {
            // The checks index pixels directly, so an empty raster has to stop the test here.
            ASSERT_FALSE(out.empty()) << c.name;
            c.check(out);
        }
        // Without the source layout, colour-mapped data give the same pixels and status.
        if (c.expected == DecodeStatus::Empty || out.format == RasterFormat::Indexed8) {
            PictureRaster pixelsOnly;
            EXPECT_EQ(ReadPictureBody(c.kind, body, {}, pixelsOnly, SourceLayout::Dropped), c.expected) << c.name;
            EXPECT_EQ(pixelsOnly.pixels, out.pixels) << c.name;
            EXPECT_TRUE(pixelsOnly.indices.empty()) << c.name;
        }
    }
}

// Fresh pixel memory is not cleared (builds with assertions fill it with kUnsetPixel): every
// decoder must write or clear each pixel itself, also when its data end early or are damaged.
TEST(PictureHostileBodies, EveryPixelIsWrittenOrClearedWhateverTheDataHold)
{
    // Noise, so that the compressed data run evenly through the picture.
    auto noiseBytes = [](size_t n) {
        ByteVector b(n);
        // A fixed multiplicative pattern instead of a random generator: a failing cut or damaged
        // byte can be reproduced exactly.
        for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i * 2654435761u) >> 13);
        return b;
    };
    const int w = 61, h = 37;   // odd sizes: rows of the 8- and 15-bit formats are padded
    const size_t n = size_t(w) * h;
    ByteVector indexed = noiseBytes(4 * 3 + size_t(64) * h);   // 4-entry table, rows of 64
    // The first 12 bytes are the colour table and may hold anything. The rest are masked to 0..3
    // so that every index lies in the table and undamaged data stay valid.
    for (size_t i = 12; i < indexed.size(); ++i) indexed[i] &= 3;
    std::vector<uint8_t> gifIndices = noiseBytes(n);
    for (uint8_t& v : gifIndices) v &= 3;
    struct Case {
        const char* name;
        PictureTagKind kind;
        ByteVector body;
        bool lossless;   // the tail of a lossless picture cut early is never reached
    };
    const Case cases[] = {
        {"JPEG", PictureTagKind::BitsJpeg2, WithId(JpegOf(Noise(w, h))), false},
        {"JPEG with alpha", PictureTagKind::BitsJpeg3, Jpeg3Body(JpegOf(Noise(w, h)), Zlib(noiseBytes(n))), false},
        {"PNG", PictureTagKind::BitsJpeg2, WithId(PngOf(Noise(w, h))), false},
        {"GIF", PictureTagKind::BitsJpeg2,
         WithId(GifOf({w, h, 0, 0, w, h, {10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0}, 0, -1, false, gifIndices})), false},
        {"colour-mapped", PictureTagKind::BitsLossless, LosslessBody(3, w, h, 4, indexed), true},
        {"15-bit", PictureTagKind::BitsLossless, LosslessBody(4, w, h, 0, noiseBytes(size_t(124) * h)), true},
        {"32-bit", PictureTagKind::BitsLossless, LosslessBody(5, w, h, 0, noiseBytes(n * 4)), true},
        {"32-bit with alpha", PictureTagKind::BitsLossless2, LosslessBody(5, w, h, 0, noiseBytes(n * 4)), true},
    };
    for (const Case& c : cases) {
        // The last step, 8/8, keeps the body whole in the cut copy, so a complete decode is
        // checked for unset pixels as well.
        for (int eighths = 1; eighths <= 8; ++eighths) {
            const size_t cut = c.body.size() * size_t(eighths) / 8;
            ByteVector cutShort(c.body.begin(), c.body.begin() + long(cut));
            ByteVector damaged = c.body;
            // Flips bits in every seventh byte of the second half of the range and keeps the
            // length. Damage thus starts at 1/16 of the body in the first step and at its middle
            // in the last.
            for (size_t i = cut / 2; i < cut; i += 7) damaged[i] ^= 0x5A;
            for (const auto& [what, body] : {std::pair{"cut", &cutShort}, {"damaged", &damaged}}) {
                const std::string where = std::string(c.name) + ", " + what + " at " + std::to_string(eighths) + "/8";
                for (const SourceLayout layout : {SourceLayout::Kept, SourceLayout::Dropped}) {
                    PictureRaster out;
                    // Giving up on a body is allowed; the rule concerns pixels that are handed
                    // out.
                    if (ReadPictureBody(c.kind, *body, {}, out, layout) == DecodeStatus::Empty) continue;
                    // Checked first, because a raster with too few pixels would pass the count
                    // below without being complete.
                    ASSERT_EQ(out.pixels.size(), size_t(out.width) * size_t(out.height)) << where;
                    EXPECT_EQ(std::count(out.pixels.begin(), out.pixels.end(), rwpixels::kUnsetPixel), 0) << where;
                    if (c.lossless && body == &cutShort && eighths <= 4) {
                        // With at most half of the body there, the noise runs out long before the
                        // last pixel, so that pixel must have been cleared to 0 rather than left
                        // alone.
                        EXPECT_EQ(out.pixels.back(), 0u) << where;
                    }
                }
            }
        }
    }
}

// --- Round trips --------------------------------------------------------------------------

TEST(PictureRoundTrip, PictureToBodyToPicture)
{
    struct Case {
        std::string name;
        PictureTagKind kind;
        std::function<PictureRaster()> picture;
        int tolerance;          // largest channel difference allowed
        RasterFormat layout;    // the layout read back
    };
    auto indexed = [](bool alpha) {
        PictureRaster p;
        AllocateRaster(p, 5, 3, RasterFormat::Indexed8);
        // Alpha in a colour table is stored straight, not premultiplied, so even the translucent
        // entry must survive with tolerance 0.
        p.palette = {0xFF102030, alpha ? 0x80405060u : 0xFF405060u, 0xFFFFFFFF};
        for (size_t i = 0; i < p.indices.size(); ++i) {
            p.indices[i] = uint8_t(i % 3);
            p.pixels[i] = p.palette[i % 3];
        }
        return p;
    };
    const Case cases[] = {
        {"colour-mapped", PictureTagKind::BitsLossless, [&] { return indexed(false); }, 0, RasterFormat::Indexed8},
        {"colour-mapped with alpha", PictureTagKind::BitsLossless2, [&] { return indexed(true); }, 0, RasterFormat::Indexed8},
        {"15-bit", PictureTagKind::BitsLossless,
         [] {
             return MakeRaster(7, 3, RasterFormat::Rgb555, [](int x, int y) {
                 // Colours a 5-bit component expands to: v << 3 | v >> 2.
                 const uint32_t r = uint32_t(x * 4), g = uint32_t(y * 9);
                 // The fixed blue 0x42 fits the same rule: 8 << 3 | 8 >> 2 is 66. Since every
                 // channel is a value that 5 bits can express, the round trip is exact.
                 return PackArgb(255, r << 3 | r >> 2, g << 3 | g >> 2, 0x42);
             });
         },
         0, RasterFormat::Rgb555},
        {"24-bit", PictureTagKind::BitsLossless, [] { return Gradient(9, 4); }, 0, RasterFormat::Rgb32},
        {"32-bit opaque and clear", PictureTagKind::BitsLossless2,
         [] {
             return MakeRaster(4, 4, RasterFormat::Argb32, [](int x, int y) {
                 // Alpha 255 and 0 are the two values where premultiplying loses nothing of these
                 // colours, so no tolerance is needed.
                 return (x + y) % 2 ? PackArgb(255, uint32_t(x * 60), uint32_t(y * 60), 7) : 0u;
             });
         },
         0, RasterFormat::Argb32},
        {"32-bit translucent", PictureTagKind::BitsLossless2,
         [] {
             return MakeRaster(16, 2, RasterFormat::Argb32, [](int x, int y) {
                 // Writing rounds up and reading rounds down, so colours can shift a little: red
                 // 250 at alpha 128 is stored as 126 and read back as 251.
                 return PackArgb(uint32_t(128 + x * 8), 250, uint32_t(x * 16), uint32_t(y * 100));
             });
         },
         2, RasterFormat::Argb32},
        {"JPEG", PictureTagKind::BitsJpeg2, [] { return Gradient(32, 24); }, 12, RasterFormat::Rgb32},
        {"JPEG with alpha", PictureTagKind::BitsJpeg3,
         [] {
             return MakeRaster(32, 16, RasterFormat::Argb32, [](int x, int) {
                 return PackArgb(x < 16 ? 255 : 0, 200, 120, 40);
             });
         },
         32, RasterFormat::Argb32},   // the sharp edge to the clear half rings
        {"JPEG with alpha and a deblocking value", PictureTagKind::BitsJpeg4,
         [] {
             return MakeRaster(32, 16, RasterFormat::Argb32, [](int x, int) {
                 return PackArgb(x < 16 ? 255 : 0, 200, 120, 40);
             });
         },
         32, RasterFormat::Argb32},
    };
    for (const Case& c : cases) {
        const PictureRaster picture = c.picture();
        PictureRaster expected = picture;
        if (c.kind == PictureTagKind::BitsJpeg3 || c.kind == PictureTagKind::BitsJpeg4) {
            // Fully clear pixels keep no colour.
            for (uint32_t& px : expected.pixels) px = AlphaOf(px) == 0 ? 0 : px;
        }
        const auto body = WritePictureBody(c.kind, 300, picture, 95);
        ASSERT_TRUE(body) << c.name;
        // The id 300 is 0x012C and needs both bytes, so a writer that dropped the high one would
        // be caught.
        EXPECT_EQ((*body)[0] | (*body)[1] << 8, 300) << c.name;
        PictureRaster back;
        ASSERT_EQ(ReadPictureBody(c.kind, *body, {}, back), DecodeStatus::Complete) << c.name;
        EXPECT_EQ(back.format, c.layout) << c.name;
        EXPECT_LE(MaxDiff(back, expected), c.tolerance) << c.name;
        if (c.layout == RasterFormat::Indexed8) {
            // Equal pixels could also come from a reordered palette, so the table and the indices
            // are compared on their own.
            EXPECT_EQ(back.palette, picture.palette) << c.name;
            EXPECT_EQ(back.indices, picture.indices) << c.name;
        }
        // A lossless body read back writes the same body again.
        const bool lossless = c.kind == PictureTagKind::BitsLossless || c.kind == PictureTagKind::BitsLossless2;
        if (lossless) {
            // The rounding must settle after one pass: the 251 read back at alpha 128 is stored as
            // 126 again, so repeated saving does not make the colours drift.
            EXPECT_EQ(WritePictureBody(c.kind, 300, back, 95), body) << c.name;
        }
    }
}

// The writers return no body for a picture without pixels or for one whose size does not fit. The
// width of 70000 is above 65535, the most a 16-bit field can hold, and would otherwise be cut off
// silently.
TEST(PictureRoundTrip, WritersRefuseWhatTheTagsCannotHold)
{
    EXPECT_FALSE(WriteDefineBitsJpeg2(1, PictureRaster{}, 80));
    EXPECT_FALSE(WriteDefineBitsJpeg3(1, PictureRaster{}, 80));
    EXPECT_FALSE(WriteDefineBitsLossless(1, PictureRaster{}));
    PictureRaster wide;
    AllocateRaster(wide, 70000, 1, RasterFormat::Rgb32);
    EXPECT_FALSE(WriteDefineBitsLossless2(1, wide));
}

// Follows one symbol through reading, writing and reading again. Later steps reuse the same
// symbol, so each read must replace everything the last one left behind.
TEST(PictureRoundTrip, PictureSymbolThroughItsTag)
{
    const ByteVector raw = {128, 64, 32, 0, 255, 1, 2, 3};
    SWFMovieData::CPicture picture;
    ASSERT_EQ(ReadPictureTag(PictureTagKind::BitsLossless2, LosslessBody(5, 2, 1, 0, raw), {}, picture),
              DecodeStatus::Complete);
    ASSERT_NE(picture.bitmap, nullptr);
    // Lossless data set the kind to 2 and the quality to 100, and the JPEG reads further down give
    // kind 1. WritePictureTag picks the tag from such fields, so they must survive along with the
    // pixels.
    EXPECT_EQ(picture.sourceKind, 2);
    EXPECT_EQ(picture.hasAlpha, 1);
    EXPECT_EQ(picture.quality, 100);
    EXPECT_EQ(picture.bitmap->pixels, (std::vector<uint32_t>{0x807F3F00, 0xFF010203}));

    const auto tag = WritePictureTag(44, picture);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->kind, PictureTagKind::BitsLossless2);
    SWFMovieData::CPicture again;
    ASSERT_EQ(ReadPictureTag(tag->kind, tag->body, {}, again), DecodeStatus::Complete);
    // Exact in spite of the rounding: 127 at alpha 128 is stored as 64 and restored to 127, and 63
    // goes through 32 back to 63.
    EXPECT_EQ(again.bitmap->pixels, picture.bitmap->pixels);

    // A JPEG4 picture keeps its deblocking value when it is written anew; other tags have none.
    const PictureRaster opaque = Gradient(16, 8);
    const auto jpeg4 = WriteDefineBitsJpeg4(45, opaque, 90, 0x0123);
    ASSERT_TRUE(jpeg4);
    ASSERT_EQ(ReadPictureTag(PictureTagKind::BitsJpeg4, *jpeg4, {}, again), DecodeStatus::Complete);
    EXPECT_EQ(again.deblocking, 0x0123);
    // The source picture is opaque, yet the symbol counts as having alpha, because the JPEG4 body
    // carries an alpha plane.
    EXPECT_EQ(again.hasAlpha, 1);
    const auto rewritten = WritePictureTag(45, again);
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(rewritten->kind, PictureTagKind::BitsJpeg4);
    EXPECT_EQ(DeblockingOfJpeg4(rewritten->body), 0x0123);
    ASSERT_EQ(ReadPictureTag(PictureTagKind::BitsJpeg2, WithId(JpegOf(opaque)), {}, again), DecodeStatus::Complete);
    // The value -1 stands for no deblocking value. Were the old 0x0123 or the alpha flag left
    // over, the next write could choose the wrong tag.
    EXPECT_EQ(again.deblocking, -1);
    EXPECT_EQ(WritePictureTag(45, again)->kind, PictureTagKind::BitsJpeg2);

    // A body that decodes to nothing leaves no bitmap, also in place of an old one.
    EXPECT_EQ(ReadPictureTag(PictureTagKind::BitsJpeg2, IdOnly(), {}, again), DecodeStatus::Empty);
    // The earlier bitmap must be gone, or a failed read would pass off the old picture as the new
    // one. The kind is still set from the tag, and with no bitmap there is nothing to write.
    EXPECT_EQ(again.bitmap, nullptr);
    EXPECT_EQ(again.sourceKind, 1);
    EXPECT_FALSE(WritePictureTag(44, again));
}
