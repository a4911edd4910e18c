/*
 * Turns the name of a character range into the list of its 16-bit codes. LookupRanges copies the
 * matching entry of a constant table into ranges; BuildCodeList calls it, adds up the range sizes
 * and fills a malloc block with the codes. Each build frees the block of the one before, so a
 * pointer taken from codes holds only until the next build.
 */
#include "EmbedRangeSet.h"

#include <cstdlib>
#include <initializer_list>
#include <string_view>

namespace {

// Both members only refer to their data, which suits a constant table but not entries put together
// at run time.
struct NamedRangeSet {
    std::string_view name;
    std::initializer_list<CEmbedRangeSet::Range> ranges;
};

// The general punctuation, currency and letterlike blocks several Latin-script sets share.
#define RW_SYMBOL_BLOCKS {0x2000, 0x206F}, {0x20A0, 0x20CF}, {0x2100, 0x2183}

// Bounds are inclusive and must fit 16 bits, because BuildCodeList stores each code as uint16_t.
// Ranges within one set must not overlap, or the shared codes would be listed twice.
const NamedRangeSet kRangeSets[] = {
    {"Uppercase", {{0x0041, 0x005A}}},
    {"Lowercase", {{0x0061, 0x007A}}},
    {"Numerals", {{0x0030, 0x0039}}},
    {"Punctuation", {{0x0020, 0x002F}, {0x003A, 0x0040}, {0x005B, 0x0060}, {0x007B, 0x007E}, {0x02C6, 0x02C6},
                     {0x02DC, 0x02DC}, {0x2013, 0x2014}, {0x2018, 0x201A}, {0x201C, 0x201E}, {0x2020, 0x2022},
                     {0x2026, 0x2026}, {0x2030, 0x2030}, {0x2039, 0x203A}, {0x20AC, 0x20AC}, {0x2122, 0x2122}}},
    {"BasicLatin", {{0x0020, 0x007E}}},
    {"ChineseAll", {{0x00B7, 0x00B7}, {0x2014, 0x2014}, {0x2018, 0x2019}, {0x201C, 0x201D}, {0x2026, 0x2026},
                    {0x3000, 0x303F}, {0x3105, 0x312C}, {0x31A0, 0x31BF}, {0x4E00, 0x9FAF}, {0xF900, 0xFAFF},
                    {0xFF01, 0xFF60}, {0xFFE5, 0xFFE5}}},
    {"HangulAll", {{0x0020, 0x007E}, {0x1100, 0x11F9}, {0x3000, 0x303F}, {0x3131, 0x318E}, {0x327F, 0x327F},
                   {0xAC00, 0xD7A3}, {0xFF01, 0xFF60}}},
    {"JapaneseKana", {{0x3000, 0x303F}, {0x3041, 0x30FF}, {0xFF61, 0xFF9F}}},
    {"Japanese", {{0xFF62, 0xFF9F}}},
    {"Thai", {{0x0E01, 0x0E5B}}},
    {"Devanagari", {{0x0900, 0x097F}}},
    {"LatinI", {{0x0020, 0x0020}, {0x00A1, 0x00FF}, RW_SYMBOL_BLOCKS}},
    {"LatinExtendedA", {{0x0100, 0x01FF}, RW_SYMBOL_BLOCKS}},
    {"LatinExtendedB", {{0x0180, 0x024F}, RW_SYMBOL_BLOCKS}},
    {"LatinExtendedAdd'I", {{0x1E00, 0x1EFF}, RW_SYMBOL_BLOCKS}},
    {"Greek", {{0x0374, 0x03F2}, {0x1F00, 0x1FFE}, RW_SYMBOL_BLOCKS}},
    {"Cyrillic", {{0x0400, 0x04CE}, RW_SYMBOL_BLOCKS}},
    {"Armenian", {{0x0530, 0x058F}}},
    {"Arabic", {{0x0600, 0x06FF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}}},
    {"Hebrew", {{0x05B0, 0x05FF}, RW_SYMBOL_BLOCKS, {0xFB1D, 0xFB4F}}},
};

#undef RW_SYMBOL_BLOCKS

// Folds A to Z only, whatever the locale; all other bytes must be equal.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

CEmbedRangeSet::~CEmbedRangeSet()
{
    std::free(codes);
}

void CEmbedRangeSet::LookupRanges()
{
    // Clearing first is what leaves an unknown name with no ranges instead of those of an earlier
    // lookup.
    ranges.clear();
    for (const NamedRangeSet& set : kRangeSets) {
        if (EqualIgnoringAsciiCase(set.name, name)) {
            ranges.assign(set.ranges.begin(), set.ranges.end());
            return;
        }
    }
}

void CEmbedRangeSet::BuildCodeList()
{
    LookupRanges();
    std::free(codes);
    codes = nullptr;
    count = 0;
    size_t total = 0;
    // Numerals gives 0x39 - 0x30 + 1 = 10 codes, so a block of 20 bytes.
    for (const Range& range : ranges)
        total += static_cast<size_t>(range.last - range.first + 1);
    if (total == 0)
        return;
    codes = static_cast<uint16_t*>(std::malloc(total * sizeof(uint16_t)));
    // After a failed allocation codes is null and count is 0, although ranges is filled.
    if (codes == nullptr)
        return;
    for (const Range& range : ranges)
        for (int32_t code = range.first; code <= range.last; ++code)
            codes[count++] = static_cast<uint16_t>(code);
}
