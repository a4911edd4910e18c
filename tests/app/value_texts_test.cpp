// Value texts of the information pane: decimal numbers, bounds, colours, code names
// and the code ranges of a font.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "SWFTypes.h"
#include "ValueTexts.h"

// Checks the information pane's formatting functions against exact strings, one test per group of
// values. The functions are called directly with plain values, so no movie or library is needed,
// and the cases sit mostly at the edges: rounding, 32-bit extremes, codes just outside a table and
// breaks between glyph runs.
TEST(ValueTexts, DecimalNumbers)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {29.97, "29.97"}, {-3, "-3"},          {0, "0"},           {0.5, "0.5"},      {-0.05, "-0.05"},
        {12.25, "12.25"}, {0.00001, "0.00001"}, {-1e-12, "0"},     {0.9999999, "1"},   {-2.9999999, "-3"},
        {3e9, "3000000000"}, {-107374182.4, "-107374182.4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDecimal(c.value), c.text) << c.value;
}

TEST(ValueTexts, TwipsBoundsAndColours)
{
    EXPECT_EQ(FormatTwips(-30), "-1.5");
    SWFRect bounds;
    bounds.xMin = -20;
    bounds.xMax = 210;
    bounds.yMin = 0;
    bounds.yMax = 61;
    // Twenty twips make one pixel: the width is (210 + 20) / 20 = 11.5 and the height 61 / 20 =
    // 3.05.
    EXPECT_EQ(FormatBounds(bounds), "(-1, 0)-(10.5, 3.05), 11.5 x 3.05");
    SWFRect extreme;
    extreme.xMin = INT32_MIN;
    extreme.xMax = INT32_MAX;
    // The width is 4294967295 twips, more than a signed 32-bit number holds, so the subtraction
    // must be done in a wider type.
    EXPECT_EQ(FormatBounds(extreme), "(-107374182.4, 0)-(107374182.35, 0), 214748364.75 x 0");
    EXPECT_EQ(FormatRGBA(0xFF, 0x00, 0x7F, 0x80), "FF007F80(R:255 G:0 B:127 A:128)");
    EXPECT_EQ(FormatYesNo(true), "Yes");
    EXPECT_EQ(YesNoText(false), "No");
}

TEST(ValueTexts, CodeNamesStayInsideTheirTables)
{
    EXPECT_EQ(FormatTextAlign(2), "0X02(Center)");
    // A code without a name keeps its number and shows empty brackets.
    EXPECT_EQ(FormatTextAlign(4), "0X04()");
    EXPECT_EQ(FormatLanguageCode(5), "5(Traditional Chinese)");
    EXPECT_EQ(FormatLanguageCode(-1), "-1()");
    EXPECT_EQ(GetSoundFormatName(3), "uncompressed little-endian");
    EXPECT_EQ(GetSoundFormatName(4), "");
    EXPECT_EQ(GetSoundFormatName(6), "Nellymoser");
    EXPECT_EQ(GetSoundFormatName(7), "");
    EXPECT_EQ(GetSoundTypeName(1), "Stereo");
    EXPECT_EQ(GetVideoCodecName(5), "VP6 video with alpha channel");
    EXPECT_EQ(GetVideoCodecName(6), "");
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(GetVideoDeblockingName(i).empty()) << i;
    EXPECT_EQ(GetVideoDeblockingName(8), "");
    EXPECT_EQ(GetVideoSmoothingName(1), "smoothing on (higher quality)");
    EXPECT_EQ(GetVideoSmoothingName(-1), "");
}

TEST(ValueTexts, GlyphCodeRuns)
{
    const std::vector<uint8_t> narrow = {65, 66, 67, 70};
    EXPECT_EQ(FormatGlyphCodes(4, narrow.data()), "[0X0041-0X0043, 'A'-'C'][0X0046, 'F']");
    EXPECT_EQ(FormatGlyphCodes(0, narrow.data()), "");
    EXPECT_EQ(FormatGlyphCodes(2, nullptr), "");

    // Bytes above 127 are characters of the legacy code page; control codes show as '?'.
    const std::vector<uint8_t> high = {0, 1, 0xE9, 0xFF};
    // Runs are formed from the codes, not from the characters shown, so 0 and 1 join although both
    // appear as '?'.
    EXPECT_EQ(FormatGlyphCodes(4, high.data()), "[0X0000-0X0001, '?'-'?'][0X00E9, '\xC3\xA9'][0X00FF, '\xC3\xBF']");

    // The codes are taken in the given order, unsorted, and 0xFFFF followed by 0 does not wrap
    // round into one run.
    const std::vector<uint16_t> wide = {0x4E2D, 0x4E2E, 0x41, 0xFFFF, 0};
    EXPECT_EQ(FormatGlyphCodesWide(wide.data(), 5),
              "[0X4E2D-0X4E2E, '\xE4\xB8\xAD'-'\xE4\xB8\xAE'][0X0041, 'A'][0XFFFF, '\xEF\xBF\xBF'][0X0000, '?']");
}
