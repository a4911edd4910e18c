// Containers and value/text helpers of the decompiler.
#include <gtest/gtest.h>

#include <clocale>

#include "ContextRunner.h"

using quillon::CByteStream;
using quillon::CConstantPool;
using quillon::CTextStack;
using Ctx = quillon::CDecompileContext;
using namespace asmh;

namespace {

// ---- containers -------------------------------------------------------------------------

TEST(ByteStream, ShortReadCopiesWhatRemainsAndParksPastTheEnd) {
    const uint8_t bytes[] = {0x11, 0x22, 0x33};
    int runOffset = 0;
    CByteStream s;
    // Reads move the stream's offset and the caller's runOffset together, by the size asked for: 0
    // + 2 + 2 = 4, although only three bytes exist.
    s.InitInput(bytes, 3, 1, &runOffset);
    uint8_t two[2] = {0, 0};
    EXPECT_EQ(s.Read(two, 1, 2), 2);
    uint8_t dest[2] = {0xAA, 0xBB};
    // A short read returns 0 even though it copied one byte, so a zero result does not mean the
    // destination is unchanged.
    EXPECT_EQ(s.Read(dest, 1, 2), 0);
    EXPECT_EQ(dest[0], 0x33);
    EXPECT_EQ(dest[1], 0xBB) << "the rest of the destination is untouched";
    EXPECT_EQ(s.Offset(), 4);
    EXPECT_EQ(runOffset, 4) << "the run offset grows by the full size even when short";
    // Once the offset is past the end, a further read no longer moves it.
    EXPECT_EQ(s.Read(dest, 1, 1), 0);
    EXPECT_EQ(s.Offset(), 4);
    // Look-around never leaves the bytes.
    EXPECT_EQ(s.ByteAt(-1), 0);
    EXPECT_EQ(s.ByteAt(3), 0);
    EXPECT_EQ(s.ByteAt(2), 0x33);
    s.Skip(-100, 1);
    EXPECT_EQ(s.Offset(), 0) << "skips are clamped to the bytes";
}

TEST(ByteStream, AppendGrowsInWholeKilobytesAndCutsBack) {
    CByteStream s;
    s.InitOutput(2);
    ASSERT_TRUE(s.Allocate(1024));
    std::string block(1000, 'x');
    ASSERT_TRUE(s.Append(block));
    EXPECT_EQ(s.Capacity(), 1024);
    // 1000 + 24 fills the 1024 bytes exactly, and the buffer still grows to 2048, so an append
    // that leaves no free byte already triggers growth.
    ASSERT_TRUE(s.Append(std::string(24, 'y')));  // exactly the bytes left free
    EXPECT_EQ(s.Capacity(), 2048);
    EXPECT_EQ(s.Length(), 1024);
    // On an output stream a negative skip shortens the content: 1024 - 24 = 1000 drops the y's,
    // which is why the text then ends in x.
    s.Skip(-24, 1);
    EXPECT_EQ(s.Length(), 1000);
    EXPECT_TRUE(s.EndsWith("xx"));
}

TEST(ConstantPool, SetTextCopyFromAndDuplicates) {
    CConstantPool p;
    // Setting register 3 in an empty pool makes one node that carries the number 3; no nodes are
    // made for the lower registers.
    p.SetText(3, "a");
    ASSERT_EQ(p.Nodes().size(), 1u);
    EXPECT_EQ(p.Nodes()[0].index, 3);
    // Copies keep the register numbers: a nested body sees its parent's registers.
    CConstantPool q;
    q.Append("old");
    // CopyFrom replaces what the pool held: "old" is gone and the count is 1.
    q.CopyFrom(p);
    std::string t;
    EXPECT_FALSE(q.GetText(1, t));
    EXPECT_TRUE(q.GetText(3, t));
    EXPECT_EQ(t, "a");
    EXPECT_EQ(q.Count(), 1);

    p.SetText(3, "b");  // changes the first node and appends another
    EXPECT_TRUE(p.GetText(3, t));
    EXPECT_EQ(t, "b");
    EXPECT_EQ(p.Count(), 2);
    p.Append("b");
    // The two nodes left by SetText and the appended one collapse into a single node.
    p.RemoveDuplicates();
    EXPECT_EQ(p.Count(), 1);
    // A missing register is reported as -1 by GetValue and as false by GetText.
    EXPECT_EQ(p.GetValue(99), -1);
    EXPECT_FALSE(p.GetText(99, t));
}

TEST(TextStack, CopyFromKeepsOrderOnTopOfExisting) {
    CTextStack a, b;
    a.Push("a");
    a.Push("b");
    b.Push("x");
    // The copied entries go on top in their own order, so a's top is popped first and b's earlier
    // entry last.
    b.CopyFrom(a);
    std::string t;
    ASSERT_TRUE(b.Pop(t));
    EXPECT_EQ(t, "b");
    ASSERT_TRUE(b.Pop(t));
    EXPECT_EQ(t, "a");
    ASSERT_TRUE(b.Pop(t));
    EXPECT_EQ(t, "x");
    EXPECT_FALSE(b.Pop(t));
    EXPECT_EQ(b.TopValue(), -1);
}

TEST(ActionNames, TableSpellingsAndUnknownCodes) {
    quillon::CActionNameList names;
    std::string out = "unchanged";
    // An unknown code returns false and leaves the output string as it was.
    EXPECT_FALSE(names.GetName(0x16, out));
    EXPECT_EQ(out, "unchanged");
    // The comparisons are exact, trailing space included, so changing the spelling of one of these
    // table entries fails here.
    ASSERT_TRUE(names.GetName(0x46, out));
    EXPECT_EQ(out, "ActionEnumerate ");
    ASSERT_TRUE(names.GetName(0x12, out));
    EXPECT_EQ(out, "ActonNot");
    ASSERT_TRUE(names.GetName(0x8C, out));
    EXPECT_EQ(out, "ActionGoToLabel");
    int listed = 0;
    // Every one-byte code is tried and each listed one adds 1, so adding or removing a table entry
    // changes the total.
    for (int c = 0; c < 256; ++c) listed += quillon::CActionNameList::IsListed(c);
    EXPECT_EQ(listed, 100);
}

TEST(JumpTarget, UpdateOnlyWithOneRecordedOffset) {
    quillon::CJumpTarget j;
    // With no offset recorded, Update has nothing to compare and the state stays 0.
    j.Update(5);
    EXPECT_EQ(j.m_state, 0);
    j.AddOffset(7);
    // The given 9 differs from the recorded 7, so the state becomes 2 and 9 replaces the offset;
    // an equal value, as after the Reset below, gives state 1.
    j.Update(9);
    EXPECT_EQ(j.m_state, 2);
    EXPECT_EQ(j.m_offset, 9);
    j.Update(7);
    EXPECT_EQ(j.m_state, 2) << "done after the first update";
    j.Reset();
    j.AddOffset(7);
    j.Update(7);
    EXPECT_EQ(j.m_state, 1);
}

TEST(LabelQueue, FifoAndCopy) {
    quillon::CLabelQueue q;
    q.Append(1, 2, "case 1:");
    q.Append(5, 1, "case 2:");
    // Only the text of the newest entry changes; the first keeps "case 1:".
    q.SetLastText("case 2:{");
    int off = 0, len = 0;
    ASSERT_TRUE(q.Front(off, len));
    // The front entry gives 1 + 2 = 3, while the second would give 5 + 1 = 6, so the sum shows
    // which one was read.
    EXPECT_EQ(off + len, 3);
    quillon::CLabelQueue copy;
    copy.Append(9, 9, "old");
    copy.CopyFrom(q);
    std::string t;
    ASSERT_TRUE(copy.PopFront(t));
    EXPECT_EQ(t, "case 1:");
    ASSERT_TRUE(copy.LastText(t));
    EXPECT_EQ(t, "case 2:{");
    quillon::CLabelQueue empty;
    // A non-empty source replaced "old" above, but an empty one does not clear the target: the
    // entry left after PopFront survives.
    copy.CopyFrom(empty);
    EXPECT_EQ(copy.Count(), 1) << "copying an empty queue changes nothing";
}

// ---- text helpers -------------------------------------------------------------------------

TEST(TextHelpers, NegateCondition) {
    // An operator is flipped only where that negates the whole text. In a&b==c the comparison
    // binds tighter than &, so with a=2 both a&(b==c) and a&(b!=c) are 0 and flipping would be
    // wrong. Likewise a leading "!" is dropped only if it covers everything: in !a&&b it belongs
    // to a alone. Shifts and quoted text do not count as comparisons.
    const std::pair<const char*, const char*> cases[] = {
        {"a<b", "a>=b"},     {"a>b", "a<=b"},       {"a<=b", "a>b"},        {"a>=b", "a<b"},
        {"a==b", "a!=b"},    {"a!=b", "a==b"},      {"!(a)", "(a)"},        {"a<<2<b", "a<<2>=b"},
        {"a>>>2>b", "a>>>2<=b"}, {"", ""},          {"(a<b)", "(a>=b)"},    {"\"<\"==a", "\"<\"!=a"},
        {"a===b", "a!==b"},  {"!f(a,b)", "f(a,b)"},
        // more than one comparison, a loose operator or none at all: negated whole
        {"a", "!a"},         {"x=1", "!(x=1)"},     {"a&&b", "!(a&&b)"},    {"!a&&b", "!(!a&&b)"},
        {"a<b&&c", "!(a<b&&c)"}, {"(a>b)&&((c<d)||e)", "!((a>b)&&((c<d)||e))"}, {"a&b==c", "!(a&b==c)"},
        {"a instanceof B", "!(a instanceof B)"}, {"!a+b", "!(!a+b)"},
    };
    for (const auto& [in, out] : cases) {
        std::string s = in;
        Ctx::NegateCondition(s);
        EXPECT_EQ(s, out) << in;
    }
}

TEST(TextHelpers, Parentheses) {
    for (const char* t : {"a+b", "(a+b)*c"}) EXPECT_TRUE(Ctx::NeedsOuterParentheses(t)) << t;
    for (const char* t : {"a", "(a)", "(a+b)", "(a)+(b)"}) EXPECT_FALSE(Ctx::NeedsOuterParentheses(t)) << t;
    EXPECT_FALSE(Ctx::NeedsOuterParentheses(nullptr));
    // Empty text, plain names, dotted paths and one enclosing group need no parentheses;
    // operators, spaces and quotes call for them.
    for (const char* t : {"", "a", "a.b_c$1", "(a+b)"}) EXPECT_FALSE(Ctx::NeedsParentheses(t)) << t;
    for (const char* t : {"a+b", "a b", "\"x\"", "(a)+(b"}) EXPECT_TRUE(Ctx::NeedsParentheses(t)) << t;
}

TEST(TextHelpers, ValueTests) {
    // Values are passed with their source quotes. A quoted undefined and an empty quoted string
    // count as no value, but a quoted 0 is one.
    EXPECT_FALSE(Ctx::IsMeaningfulValue("\"undefined\""));
    EXPECT_FALSE(Ctx::IsMeaningfulValue("null"));
    EXPECT_FALSE(Ctx::IsMeaningfulValue("\"\""));
    EXPECT_TRUE(Ctx::IsMeaningfulValue("\"0\""));
    std::string s = "\"x\"";
    Ctx::UnquoteIdentifier(s);
    EXPECT_EQ(s, "x");
    // The quotes stay when the text inside is no identifier, here because of the space.
    s = "\"a b\"";
    Ctx::UnquoteIdentifier(s);
    EXPECT_EQ(s, "\"a b\"");
    // A lone quote is both first and last character, so there is no pair to remove.
    s = "\"";
    Ctx::UnquoteIdentifier(s);
    EXPECT_EQ(s, "\"");
    s = "_root.\"x\"";
    EXPECT_TRUE(Ctx::StripPrefix(s, "_root.", true));
    EXPECT_EQ(s, "\"\"x\"");
    EXPECT_FALSE(Ctx::StripPrefix(s, "longer than the text", true));
    std::string out = "keep";
    // The last argument picks the separator: false cuts after the last one, true after the first.
    EXPECT_TRUE(Ctx::TextAfter("a.b.c", ".", out, false));
    EXPECT_EQ(out, "c");
    EXPECT_TRUE(Ctx::TextAfter("a.b.c", ".", out, true));
    EXPECT_EQ(out, "b.c");
    // Without a separator the result is false, yet out is still overwritten, with the whole text.
    EXPECT_FALSE(Ctx::TextAfter("x", ".", out, true));
    EXPECT_EQ(out, "x");
    int v = 9;
    // Only blank text fails. Parsing stops at the first character that is no digit, so " -12abc"
    // gives -12, and "abc" succeeds with 0.
    EXPECT_FALSE(Ctx::ParseIntText("   ", v));
    EXPECT_TRUE(Ctx::ParseIntText(" -12abc", v));
    EXPECT_EQ(v, -12);
    EXPECT_TRUE(Ctx::ParseIntText("abc", v));
    EXPECT_EQ(v, 0);
    std::string d;
    Ctx::FormatDecimal(123, d);
    EXPECT_EQ(d, "123");
    d = "x";
    // The digits go in front of what the string already holds, so callers need an empty string to
    // get the number alone.
    Ctx::FormatDecimal(7, d);
    EXPECT_EQ(d, "7x");
    EXPECT_EQ(Ctx::HexDigit(16), 'I');
    EXPECT_EQ(Ctx::ByteToHex(0xAF), "AF");
    const uint8_t b[] = {0x34, 0x12, 0x99};
    // The low byte comes first: 0x34 + 0x12 * 256 = 0x1234. The third byte is ignored, and a
    // length of 0 gives 0.
    EXPECT_EQ(Ctx::BytesToInt16(b, 3), 0x1234);
    EXPECT_EQ(Ctx::BytesToInt16(b, 0), 0);
}

TEST(TextHelpers, AccessorNamesOnlyInClasses) {
    ContextRun run(Asm(), 7, false);
    std::string s = "__get__width";
    run.ctx->FixAccessorName(s);
    EXPECT_EQ(s, "__get__width");
    // The first call left s alone, so the same string shows that the flag decides; the rewritten
    // name starts with a space.
    run.ctx->m_inClass = 1;
    run.ctx->FixAccessorName(s);
    EXPECT_EQ(s, " get width");
}

TEST(TextHelpers, ReadStringEscapesAndConvertsAboveVersion5) {
    std::setlocale(LC_ALL, "C");  // plain C locale counts as UTF-8
    Asm a;
    a.raw({'a', '\t', '"', 'b', 0});
    a.raw({0xC3, 0xA9, 0});        // U+00E9 in UTF-8
    a.raw({0xC3, 0x28, 'z', 0});   // invalid UTF-8
    {
        ContextRun run(a, 6, false);
        std::string s;
        // The result counts the bytes consumed, with the closing 0: 4 + 1 = 5, although the
        // escaped text has 6 characters.
        EXPECT_EQ(run.ctx->ReadString(s), 5);
        EXPECT_EQ(s, "a\\t\\\"b");
        EXPECT_EQ(run.ctx->ReadString(s), 3);
        EXPECT_EQ(s, "\xC3\xA9");
        // 0xC3 needs a continuation byte and 0x28 is none, so only 0xC3 becomes "?" and "(" is
        // read as a character of its own.
        EXPECT_EQ(run.ctx->ReadString(s), 4);
        EXPECT_EQ(s, "?(z");
    }
    {
        ContextRun run(a, 5, false);  // version 5: bytes as they are
        std::string s;
        run.ctx->ReadString(s);
        run.ctx->ReadString(s);
        // Each read replaces s and moves to the next string, so the third result is the one
        // compared.
        run.ctx->ReadString(s);
        EXPECT_EQ(s, "\xC3(z");
    }
    // A string without its 0 ends at the end of the bytes.
    ContextRun run(Asm().raw({'a', 'b'}), 7, false);
    std::string s;
    // The count is 3 for two bytes, as if the closing 0 had been there.
    EXPECT_EQ(run.ctx->ReadString(s), 3);
    EXPECT_EQ(s, "ab");
}

TEST(TextHelpers, NumberTexts) {
    // Seven significant digits, with the point kept on whole numbers and exponents of three
    // digits. 1234567 just fits, while 123456789 has nine digits and is rounded to 1.234568e+008;
    // on the small side 0.0001 stays plain and 0.00001 does not.
    const std::pair<double, const char*> seven[] = {
        {1.0, "1."}, {2.5, "2.5"}, {0.0, "0."}, {-3.25, "-3.25"}, {1e20, "1.e+020"}, {123456789.0, "1.234568e+008"},
        {0.0001, "0.0001"}, {0.00001, "1.e-005"}, {1234567.0, "1234567."},
    };
    for (const auto& [v, t] : seven) EXPECT_EQ(Ctx::FormatNumber(v, 7), t) << v;
    // Twenty digits asked for: seventeen are exact, the rest are zeros.
    const std::pair<double, const char*> twenty[] = {
        {0.1, "0.10000000000000001"}, {5.2, "5.2000000000000002"}, {100.0, "100."},
        {123456789012345678.0, "123456789012345680."}, {1e22, "1.e+022"}, {-0.25, "-0.25"},
        {1.5e-7, "1.4999999999999999e-007"}, {0.0, "0."},
    };
    // 123456789012345678 is rounded to its 17 digits and padded with a zero, ending in 680; 1e22
    // needs 23 digits, more than 20, and so takes an exponent.
    for (const auto& [v, t] : twenty) EXPECT_EQ(Ctx::FormatNumber(v, 20), t) << v;
    std::string z = "0.";
    Ctx::TrimZeroText(z);
    EXPECT_EQ(z, "0");
    // These are the Microsoft C runtime's spellings of infinity and NaN; only the "Number." part
    // of the replacement is checked.
    for (const char* special : {"1.#INF", "-1.#INF", "1.#QNAN", "-1.#IND"}) {
        std::string s = special;
        Ctx::FixFloatSpecials(s);
        EXPECT_NE(s.find("Number."), std::string::npos) << special;
    }
}

TEST(TextHelpers, ThreePatterns) {
    // A number needs a digit before the point but none after it, so the "3." form that
    // FormatNumber writes is accepted; exponents are not.
    EXPECT_TRUE(Ctx::MatchNumberPattern("-12.5"));
    EXPECT_TRUE(Ctx::MatchNumberPattern("3."));
    EXPECT_FALSE(Ctx::MatchNumberPattern("1e5"));
    EXPECT_FALSE(Ctx::MatchNumberPattern(".5"));
    EXPECT_TRUE(Ctx::MatchIdentifierPattern("_$a9"));
    EXPECT_FALSE(Ctx::MatchIdentifierPattern("9a"));
    EXPECT_FALSE(Ctx::MatchIdentifierPattern("a.b"));
    // Blanks around a single 0 are allowed, a second digit is not.
    EXPECT_TRUE(Ctx::MatchZeroPattern(" 0 "));
    EXPECT_FALSE(Ctx::MatchZeroPattern("00"));
}

}  // namespace
