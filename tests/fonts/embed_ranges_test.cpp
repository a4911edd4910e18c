/*
 * Checks that a named character set expands into a flat list of codes. Each case builds the list
 * from a name and compares its size, its ends and its order; the second test covers a name without
 * ranges and repeated building.
 */
#include <gtest/gtest.h>

#include "EmbedRangeSet.h"

namespace {

TEST(EmbedRangeSetTest, NamedSetsGiveTheirCodesInRangeOrder)
{
    struct Case {
        const char* name;
        int count;
        uint16_t first;
        uint16_t last;
    };
    // Sums add up the sizes of a set's ranges: Hebrew is 80 + 112 + 48 + 132 + 51 = 423 codes.
    const Case cases[] = {
        {"numerals", 10, 0x30, 0x39},
        {"Punctuation", 52, 0x20, 0x2122},
        {"LATINEXTENDEDADD'I", 256 + 112 + 48 + 132, 0x1E00, 0x2183},
        {"Hebrew", 80 + 112 + 48 + 132 + 51, 0x05B0, 0xFB4F},
        {"Japanese", 62, 0xFF62, 0xFF9F},
    };
    for (const Case& c : cases) {
        CEmbedRangeSet set(c.name);
        set.BuildCodeList();
        ASSERT_EQ(set.count, c.count) << c.name;
        ASSERT_NE(set.codes, nullptr);
        EXPECT_EQ(set.codes[0], c.first) << c.name;
        EXPECT_EQ(set.codes[c.count - 1], c.last) << c.name;
        // Strict order also rules out duplicates.
        for (int i = 1; i < set.count; ++i)
            ASSERT_LT(set.codes[i - 1], set.codes[i]) << c.name << " at " << i;
    }
}

TEST(EmbedRangeSetTest, UnknownNameGivesNoCodesAndRebuildingDoesNotRepeat)
{
    CEmbedRangeSet unknown("Klingon");
    unknown.BuildCodeList();
    EXPECT_EQ(unknown.count, 0);
    EXPECT_TRUE(unknown.ranges.empty());

    CEmbedRangeSet upper("Uppercase");
    // Neither the explicit lookup nor the second build may append the range again.
    upper.LookupRanges();
    upper.BuildCodeList();
    upper.BuildCodeList();
    EXPECT_EQ(upper.ranges.size(), 1u);
    EXPECT_EQ(upper.count, 26);
}

}  // namespace
