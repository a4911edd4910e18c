// Text utilities shared by the writers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TextUtil.h"

using namespace Ostrelin;

namespace {

// These tests pin down the small text helpers: indentation, access words, number conversion and
// printing, quoting, and the parentheses an expression needs as an operand. Most walk a table of
// inputs and exact outputs, so a changed character fails the row it belongs to. Only the indenter
// keeps state between calls, which makes the order of its checks matter.
TEST(As3TextUtil, IndenterLines)
{
    // Line(0) steps in before writing, Line(1) steps out before writing, and Line(2) keeps the
    // depth. From depth 0 the calls below reach 1, 1, 2 and 1.
    Indenter fresh;
    EXPECT_EQ(fresh.Line(0), "\n\t");
    EXPECT_EQ(fresh.Line(2), "\n\t");
    EXPECT_EQ(fresh.Line(0), "\n\t\t");
    EXPECT_EQ(fresh.Line(1), "\n\t");
    Indenter copy = fresh;  // copies indent on their own
    copy.Line(0);
    EXPECT_EQ(fresh.Line(2), "\n\t");

    // Depth may fall below zero: it writes no tabs there but is still counted, so one step in from
    // -1 gives 0, not 1.
    Indenter negative;
    EXPECT_EQ(negative.Line(1), "\n");
    EXPECT_EQ(negative.Depth(), -1);
    EXPECT_EQ(negative.Line(0), "\n");
    EXPECT_EQ(negative.Depth(), 0);
}

TEST(As3TextUtil, AccessWordsByNamespaceKind)
{
    struct Case {
        int kind;
        bool isStatic;
        const char* words;
    };
    const Case cases[] = {
        {0x05, false, "private "}, {0x05, true, "static private "},
        {0x16, false, "public "},  {0x16, true, "static public "},
        {0x17, false, ""},         {0x17, true, "static "},
        {0x18, false, "protect "}, {0x18, true, "static protect "},
        {0x08, false, "public "},  {0x08, true, "public "},  // other kinds: public, static ignored
        {0x1A, true, "public "},
    };
    for (const Case& c : cases) {
        int index = 0;
        AccessIndex(c.kind, c.isStatic, index);
        std::string text;
        AppendAccessPrefix(index, text);
        EXPECT_EQ(text, c.words) << "kind " << c.kind << " static " << c.isStatic;
    }
    // Indexes outside the table append nothing, on both sides of the range.
    std::string none;
    AppendAccessPrefix(8, none);
    AppendAccessPrefix(-1, none);
    EXPECT_EQ(none, "");
}

TEST(As3TextUtil, IntToTextTable)
{
    // INT32_MIN has no positive int32_t counterpart, so negating it before taking digits would
    // overflow.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"}, {-7, "-7"}, {10, "10"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(IntToText(value), text);
        // The old content shows that the result replaces the string instead of being appended.
        std::string out = "old";
        EXPECT_TRUE(IntToText(value, out));
        EXPECT_EQ(out, text);
    }
}

TEST(As3TextUtil, QuotesAndParentheses)
{
    // A lone quote must not count as both the opening and the closing one; on false the text stays
    // untouched.
    const std::tuple<std::string, bool, std::string> strip[] = {
        {"\"\"", true, ""}, {"\"abc\"", true, "abc"}, {"\"abc", false, "\"abc"}, {"\"", false, "\""}, {"", false, ""},
    };
    for (const auto& [in, result, out] : strip) {
        std::string text = in;
        EXPECT_EQ(StripQuotes(text), result) << in;
        EXPECT_EQ(text, out);
    }
    // Quote only wraps and leaves the inner quote bare, while QuoteLiteral below escapes.
    std::string quoted = "a\"b";
    EXPECT_TRUE(Quote(quoted));
    EXPECT_EQ(quoted, "\"a\"b\"");
    std::string group = "x+y";
    EXPECT_TRUE(Parenthesize(group));
    EXPECT_EQ(group, "(x+y)");

    EXPECT_EQ(QuoteLiteral(""), "\"\"");
    EXPECT_EQ(QuoteLiteral("say \"hi\"\\\n"), "\"say \\\"hi\\\"\\\\\\n\"");
    // The literal is split because \xA8 would otherwise take the following b as another hex digit.
    // The cut-off sequence at the end passes through unchanged.
    EXPECT_EQ(QuoteLiteral("a\xE2\x80\xA8" "b\xE2\x80\xA9" "\xE2\x80"), "\"a\\u2028b\\u2029\xE2\x80\"");
}

TEST(As3TextUtil, DoubleToInt32FollowsEcmaScript)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Values are truncated, then wrapped modulo 2^32 into the signed range: 4294967295 becomes -1,
    // and 1e300, a multiple of 2^32, becomes 0.
    const std::pair<double, int32_t> cases[] = {
        {2.9, 2},           {-2.9, -2},          {0.0, 0},
        {std::nan(""), 0},  {inf, 0},            {-inf, 0},
        {4294967295.0, -1}, {2147483648.0, INT32_MIN}, {4294967296.0 + 5, 5},
        {-4294967297.0, -1}, {1e300, 0},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(DoubleToInt32(value), expected) << value;
}

// Operands: compound texts get parentheses before an operator is put next to them;
// brackets and string literals hide what they hold.
TEST(As3TextUtil, CompoundOperandsAreParenthesized)
{
    // In (a)+(b) the outer parentheses are not one pair, so it is wrapped again. The angle
    // brackets of Vector.<int> are no comparison, unlike a>b.
    const struct {
        const char* text;
        const char* operand;
    } cases[] = {
        {"_loc_1", "_loc_1"},
        {"a.b[c+d](e, f)", "a.b[c+d](e, f)"},
        {"\"a + b\"", "\"a + b\""},
        {"\"a\\\" + b\"", "\"a\\\" + b\""},
        {"(a==b)", "(a==b)"},
        {"a+b", "(a+b)"},
        {"(a)+(b)", "((a)+(b))"},
        {"new Foo()", "(new Foo())"},
        {"-1", "(-1)"},
        {"!a", "(!a)"},
        {"a)", "(a))"},
        {"Vector.<Vector.<int>>", "Vector.<Vector.<int>>"},
        {"a>b", "(a>b)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AsOperand(c.text), c.operand) << c.text;
    EXPECT_EQ(NegatedText("a"), "!a");
    EXPECT_EQ(NegatedText("!a"), "a");
    // Dropping the leading ! here would negate only a, so the whole text is wrapped.
    EXPECT_EQ(NegatedText("!a&&b"), "!(!a&&b)");
}

TEST(As3TextUtil, DoublesReadBackAsTheSameValue)
{
    EXPECT_EQ(DoubleToText(2.5), "2.5");
    EXPECT_EQ(DoubleToText(0.1), "0.1");
    EXPECT_EQ(DoubleToText(0.0145843913778663), "0.0145843913778663");
    EXPECT_EQ(DoubleToText(-1e21), "-1e+21");
    EXPECT_EQ(DoubleToText(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(DoubleToText(-std::numeric_limits<double>::infinity()), "-Infinity");
}

}  // namespace
