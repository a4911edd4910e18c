// Glyph outlines through FreeType: exact numbers on small generated fonts, face choice and
// face matching on the installed DejaVu and WenQuanYi families.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FontFace.h"
#include "FontTestSupport.h"
#include "TinyFont.h"

namespace {

using SWFMovieData::OutlinePoint;

// Comparable, printable copy of an outline point. In the expected lists flag 1 starts a contour, 4
// marks a curve's control point and 0 an end point.
struct Pt {
    int x, y, flags;
    bool operator==(const Pt&) const = default;
};

std::vector<Pt> Points(const std::vector<OutlinePoint>& outline)
{
    std::vector<Pt> out;
    for (const OutlinePoint& p : outline)
        out.push_back({p.x, p.y, p.flags});
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in Pt's namespace; failures
// then show coordinates instead of raw bytes.
void PrintTo(const Pt& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << " f" << p.flags << ")";
}

// Two generated families: "Tiny Square" (2048 units, 'A' a full-em square, glyph 0 a
// rectangle) and "Tiny Fallback" (1000 units, 'B' only), the latter the default family.
class GlyphOutlineTest : public FontRegistryTest {
protected:
    void SetUp() override
    {
        // The base class clears the registry, so it must run before the list is registered below.
        FontRegistryTest::SetUp();
        tinyfont::FontOutline square;
        square.family = "Tiny Square";
        square.glyphs = {{0, 100, 0, 900, 1000, 1000}, {'A', 0, 0, 2048, 2048, 2048}};
        squarePath = tinyfont::WriteFile(square, "tiny-square.ttf");
        // Same outlines as the regular font; just the subfamily name and the style bit differ, so
        // tests can tell which face was chosen only by its style.
        tinyfont::FontOutline bold = square;
        bold.subfamily = "Bold";
        bold.macStyle = 1;
        boldPath = tinyfont::WriteFile(bold, "tiny-square-bold.ttf");
        tinyfont::FontOutline fallback;
        fallback.family = "Tiny Fallback";
        fallback.unitsPerEm = 1000;
        fallback.ascender = 800;
        fallback.descender = -200;
        fallback.glyphs = {{0, 0, 0, 10, 10, 100}, {'B', 0, 0, 500, 500, 600}};
        fallbackPath = tinyfont::WriteFile(fallback, "tiny-fallback.ttf");

        // One entry is reused for several families: "Tiny Styles" keeps the metrics set here.
        // Descent is positive in the list, while the font file stores it as -248.
        SystemFontEntry entry;
        entry.family = "Tiny Square";
        entry.ascent = 1800;
        entry.descent = 248;
        list.AddFace(entry, SystemFontFace{squarePath, -1, 0});
        entry.family = "Tiny Styles";
        list.AddFace(entry, SystemFontFace{squarePath, -1, 0});
        // Makes "Tiny Styles" the one family with both a regular and a bold face.
        list.AddFace(entry, SystemFontFace{boldPath, -1, kFontStyleBold});
        entry.family = "Tiny Fallback";
        entry.ascent = 800;
        entry.descent = 200;
        list.AddFace(entry, SystemFontFace{fallbackPath, 0, 0});
        list.defaultFamily = "Tiny Fallback";
        CSingletonRegistry::Register(&list, "CSystemFontList", 0);
    }
    void TearDown() override
    {
        // Clears the registry while the list it points to still exists, as members are destroyed
        // only after TearDown.
        FontRegistryTest::TearDown();
        for (const std::string& path : {squarePath, boldPath, fallbackPath})
            std::remove(path.c_str());
    }

    // Starts empty, so lookups see only the generated families and not the fonts of the machine.
    CSystemFontList list{CSystemFontList::Contents::Empty};
    std::string squarePath, boldPath, fallbackPath;
};

TEST_F(GlyphOutlineTest, SquareOf2048UnitsIsHalvedWithYDown)
{
    CFontFace face;
    unsigned char style = 0;
    // The lower-case request must match, and the family read back has the font's own spelling.
    ASSERT_TRUE(face.OpenSystemFont("tiny square", &style));
    EXPECT_EQ(face.family, "Tiny Square");
    std::vector<OutlinePoint> outline;
    const uint16_t code = 'A';
    EXPECT_EQ(face.GetGlyphOutline(&outline, &code, 0), 1024);
    // Scale is 1024 / 2048, and y changes sign, so the top edge at 2048 lands on -1024. The fifth
    // point repeats the first to close the contour.
    const std::vector<Pt> expected = {{0, 0, 1}, {0, -1024, 0}, {1024, -1024, 0}, {1024, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(Points(outline), expected);
}

TEST_F(GlyphOutlineTest, MissingCodeComesFromDefaultFamilyThenGlyphZero)
{
    CFontFace face;
    unsigned char style = 0;
    ASSERT_TRUE(face.OpenSystemFont("Tiny Square", &style));
    // Starts with a stray point, so the comparison also proves that the call replaces old content
    // rather than appending to it.
    std::vector<OutlinePoint> outline{OutlinePoint{}};

    const uint16_t inFallback = 'B';   // 500-unit square of a 1000-unit em, advance 600
    // Scaled by the fallback font's own em of 1000, not by 2048: the advance is 614 after integer
    // division and the 500-unit side becomes 512.
    EXPECT_EQ(face.GetGlyphOutline(&outline, &inFallback, 0), 600 * 1024 / 1000);
    const std::vector<Pt> fromFallback = {{0, 0, 1}, {0, -512, 0}, {512, -512, 0}, {512, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(Points(outline), fromFallback);

    const uint16_t nowhere = 'C';   // the square font's glyph 0, advance 1000
    EXPECT_EQ(face.GetGlyphOutline(&outline, &nowhere, 0), 500);
    // Glyph 0 of the requested font, halved: x 100 to 900 becomes 50 to 450. The default family's
    // glyph 0 is a 10-unit square, so a wrong choice would show.
    const std::vector<Pt> glyphZero = {{50, 0, 1}, {50, -500, 0}, {450, -500, 0}, {450, 0, 0}, {50, 0, 0}};
    EXPECT_EQ(Points(outline), glyphZero);
}

TEST_F(GlyphOutlineTest, StyledFaceIsChosenElseStyleIsLeftForSynthesis)
{
    CFontFace styled;
    // The style goes in as the wish and comes back as what the face lacks. Zero means the bold
    // face itself was found and nothing is left to synthesise.
    unsigned char style = kFontStyleBold;
    ASSERT_TRUE(styled.OpenSystemFont("Tiny Styles", &style));
    EXPECT_EQ(style, 0);
    EXPECT_EQ(styled.style, kFontStyleBold);

    CFontFace plain;
    style = kFontStyleBold;
    ASSERT_TRUE(plain.OpenSystemFont("Tiny Square", &style));
    EXPECT_EQ(style, kFontStyleBold);
    EXPECT_EQ(plain.style, 0);

    // Synthetic bold widens the square beyond the em but keeps the advance.
    std::vector<OutlinePoint> outline;
    const uint16_t code = 'A';
    // Passes on the style left over from opening, which is what asks for the synthetic bold.
    EXPECT_EQ(plain.GetGlyphOutline(&outline, &code, style), 1024);
    ASSERT_FALSE(outline.empty());
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (const OutlinePoint& p : outline) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Only growth in both directions is required; the amount of emboldening is not fixed by this
    // test.
    EXPECT_GT(maxX - minX, 1024);
    EXPECT_GT(maxY - minY, 1024);
}

TEST_F(GlyphOutlineTest, SyntheticItalicShearsByTheFixedSlant)
{
    CFontFace face;
    unsigned char style = kFontStyleItalic;
    ASSERT_TRUE(face.OpenSystemFont("Tiny Square", &style));
    ASSERT_EQ(style, kFontStyleItalic);
    std::vector<OutlinePoint> outline;
    const uint16_t code = 'A';
    face.GetGlyphOutline(&outline, &code, style);
    // x' = x * 0xFFFF/65536 + y * 0x4E00/65536: the top edge moves right by 624 font units.
    const std::vector<Pt> expected = {{0, 0, 1}, {312, -1024, 0}, {1336, -1024, 0}, {1024, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(Points(outline), expected);
}

TEST_F(GlyphOutlineTest, MetricsScaleTheCellTo1024)
{
    struct Case {
        int16_t ascent, descent, leading;
        int16_t wantAscent, wantDescent, wantLeading;
    };
    // Each value is multiplied by 1024 / (ascent + descent). For 3 and 1 the cell is 4, giving 768
    // and 256; leading is scaled likewise but is not part of the cell.
    const Case cases[] = {
        {1800, 248, 0, 900, 124, 0},
        {3, 1, 1, 768, 256, 256},
        // A family listed without metrics takes the face's own (1800 and 248 here).
        {0, 0, 0, 900, 124, 0},
    };
    for (const Case& c : cases) {
        SystemFontEntry entry;
        entry.family = "Tiny Square";
        entry.ascent = c.ascent;
        entry.descent = c.descent;
        entry.leading = c.leading;
        entry.faces.push_back(SystemFontFace{squarePath, 0, 0});
        CFontFace face;
        // The second argument picks a face from the entry's own list, so the entry need not be in
        // the registered list.
        ASSERT_TRUE(face.OpenEntryFace(&entry, 0));
        EXPECT_EQ(face.ascent, c.wantAscent) << c.ascent << "/" << c.descent;
        EXPECT_EQ(face.descent, c.wantDescent) << c.ascent << "/" << c.descent;
        EXPECT_EQ(face.leading, c.wantLeading) << c.ascent << "/" << c.descent;
    }
}

TEST_F(GlyphOutlineTest, UnopenableFacesAndUnknownFamiliesGiveNothing)
{
    CFontFace face;
    unsigned char style = 0;
    EXPECT_FALSE(face.OpenSystemFont("No Such Family", &style));
    SystemFontEntry missing;
    missing.family = "Missing";
    missing.faces.push_back(SystemFontFace{"/nonexistent/font.ttf", -1, 0});
    EXPECT_FALSE(face.OpenEntryFace(&missing, 0));
    // Index 1 lies past the entry's single face and must be refused.
    EXPECT_FALSE(face.OpenEntryFace(&missing, 1));
    SystemFontEntry noFaces;
    noFaces.family = "Empty";
    // Added to the entries directly, to get a family that is found by name but has no face to
    // open.
    list.entries.push_back(noFaces);
    EXPECT_FALSE(face.OpenSystemFont("Empty", &style));

    // A face that was never opened gives advance 0 and leaves the outline empty.
    CFontFace closed;
    std::vector<OutlinePoint> outline;
    const uint16_t code = 'A';
    EXPECT_EQ(closed.GetGlyphOutline(&outline, &code, 0), 0);
    EXPECT_TRUE(outline.empty());
}

TEST_F(GlyphOutlineTest, OpenedFacesAreSharedFromTheLibraryCache)
{
    CFontFace first, second;
    ASSERT_TRUE(first.OpenFaceFile(squarePath.c_str(), 0));
    ASSERT_TRUE(second.OpenFaceFile(squarePath.c_str(), 0));
    // Both objects hold the same FreeType face, so a size or transform set through one would be
    // seen by the other.
    EXPECT_EQ(first.face, second.face);
    EXPECT_NE(CSingletonRegistry::Find("CFTLibrary"), nullptr);
}

// Calls the outline callbacks directly, without a font. The cases start without a move where they
// need none, since each callback works from its own arguments and the sink.
TEST(OutlineCallbackTest, SegmentsBecomePointsInEmUnitsWithYDown)
{
    struct Case {
        const char* what;
        double scale;
        std::vector<Pt> expected;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*emit)(OutlineSink*);
    };
    const Case cases[] = {
        {"cubic split at the controls' midpoint", 1.0,
         {{100, 0, 4}, {150, -50, 0}, {200, -100, 4}, {200, -200, 0}},
         [](OutlineSink* sink) {
             // One cubic becomes two quadratic curves that keep the controls and meet halfway
             // between them: (100, 0) and (200, 100) meet at (150, 50), written as (150, -50).
             const FT_Vector c1{100, 0}, c2{200, 100}, to{200, 200};
             OutlineCubicTo(&c1, &c2, &to, sink);
         }},
        {"cubic midpoint halved in font units before scaling", 2.0,
         {{2, -2, 4}, {0, 0, 0}, {0, 0, 4}, {0, 0, 0}},
         [](OutlineSink* sink) {
             // Integer halving of 1 + 0 gives 0, which stays 0 when scaled by 2. Scaling first
             // would give (2 + 0) / 2 = 1, so the order of the two steps matters.
             const FT_Vector c1{1, 1}, c2{0, 0}, to{0, 0};
             OutlineCubicTo(&c1, &c2, &to, sink);
         }},
        {"move, line and conic", 0.5,
         {{5, -10, 1}, {-7, 7, 0}, {50, -50, 4}, {100, 0, 0}},
         [](OutlineSink* sink) {
             // Fractions are cut towards zero: -15 * 0.5 = -7.5 becomes -7, and the flipped y
             // becomes 7 rather than 8.
             const FT_Vector move{10, 20}, line{-15, -15}, control{100, 100}, to{200, 0};
             OutlineMoveTo(&move, sink);
             OutlineLineTo(&line, sink);
             OutlineConicTo(&control, &to, sink);
         }},
    };
    for (const Case& c : cases) {
        std::vector<OutlinePoint> points;
        OutlineSink sink{&points, c.scale};
        c.emit(&sink);
        EXPECT_EQ(Points(points), c.expected) << c.what;
    }
}

// Face matching inside a collection file, on the installed WenQuanYi Micro Hei fonts
// (face 0 "WenQuanYi Micro Hei", face 1 "WenQuanYi Micro Hei Mono").
TEST_F(FontRegistryTest, UnknownFaceIndexIsMatchedByFamilyOrLocalisedName)
{
    // Built without the Empty argument, so it lists the installed fonts. The assertion below
    // fails, rather than skips, where the collection is not installed.
    CSystemFontList installed;
    const SystemFontEntry* mono = installed.FindFont("WenQuanYi Micro Hei Mono");
    ASSERT_TRUE(mono != nullptr && !mono->faces.empty());
    const std::string collection = mono->faces.front().path;

    struct Case {
        const char* family;
        int32_t wantIndex;
        const char* wantFreeTypeFamily;
    };
    const Case cases[] = {
        {"wenquanyi micro hei mono", 1, "WenQuanYi Micro Hei Mono"},
        {"\xE6\x96\x87\xE6\xB3\x89\xE9\xA9\xBF\xE7\xAD\x89\xE5\xAE\xBD\xE5\xBE\xAE\xE7\xB1\xB3\xE9\xBB\x91", 1,
         "WenQuanYi Micro Hei Mono"},   // its simplified Chinese name
        {"WenQuanYi Micro Hei", 0, "WenQuanYi Micro Hei"},
        {"Not In This File", 0, "WenQuanYi Micro Hei Mono"},   // no match: index 0, last face opened
    };
    for (const Case& c : cases) {
        SystemFontEntry entry;
        entry.family = c.family;
        // Index -1 means the face within the file is not known yet and has to be found by name.
        entry.faces.push_back(SystemFontFace{collection, -1, 0});
        CFontFace face;
        ASSERT_TRUE(face.OpenEntryFace(&entry, 0)) << c.family;
        // Opening writes the index it settled on back into the entry. The family is checked
        // separately because in the no-match case the stored index and the opened face differ.
        EXPECT_EQ(entry.faces.front().faceIndex, c.wantIndex) << c.family;
        EXPECT_EQ(face.family, c.wantFreeTypeFamily) << c.family;
    }
}

TEST_F(FontRegistryTest, InstalledBoldFaceIsChosenAndACodeNoFaceHasGivesGlyphZero)
{
    CFontFace dejavu;
    unsigned char style = kFontStyleBold;
    // No list is registered here, so the lookup has to obtain the installed fonts by itself.
    ASSERT_TRUE(dejavu.OpenSystemFont("DejaVu Sans", &style));
    EXPECT_EQ(style, 0);
    EXPECT_EQ(dejavu.style, kFontStyleBold);
    EXPECT_EQ(dejavu.ascent + dejavu.descent, 1023);   // truncated parts of 1024

    // A code none of the installed default family's faces has gives that face's glyph 0,
    // never an empty result.
    std::vector<OutlinePoint> outline;
    const uint16_t privateUse = 0xE000;
    // The advance must be positive as well, since 0 is what an unopened face returns.
    EXPECT_GT(dejavu.GetGlyphOutline(&outline, &privateUse, 0), 0);
    EXPECT_FALSE(outline.empty());
}

TEST(SfntNameTest, BigEndianUtf16BecomesLocaleText)
{
    // The tests run in the C locale, whose code set counts as UTF-8.
    const unsigned char cafe[] = {0x00, 'C', 0x00, 'a', 0x00, 'f', 0x00, 0xE9};
    unsigned short aligned[4];
    // Copied into an array of shorts for alignment only; the bytes stay in big-endian order and
    // the function has to convert them.
    std::memcpy(aligned, cafe, sizeof cafe);
    // The length is in bytes, not characters: 8 bytes are four UTF-16 units. The caller owns the
    // result and releases it with free.
    char* text = SfntNameToAnsi(aligned, sizeof cafe);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Caf\xC3\xA9");
    std::free(text);

    text = SfntNameToAnsi(aligned, 3);   // a trailing odd byte is dropped
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "C");
    std::free(text);

    // Length zero still allocates an empty string; null is kept for a negative length, tested
    // last.
    text = SfntNameToAnsi(aligned, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    std::free(text);
    EXPECT_EQ(SfntNameToAnsi(aligned, -2), nullptr);
}

}  // namespace
