// UTF-8 to locale code set conversion.
#include "TextConvert.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Input and result are std::string and not C strings because one row holds a NUL byte in the
// middle, which would cut a C string short.
struct ConvertCase {
    const char* name;
    std::string input;
    const char* codeset;
    std::string expected;
};

class TextConvert : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(TextConvert, ToCodeset)
{
    EXPECT_EQ(Utf8ToCodeset(GetParam().input, GetParam().codeset), GetParam().expected);
}

// Some literals are split, as in "\x80" "5", because a hex escape takes in every hex digit that
// follows. The number of question marks depends on the kind of fault: the cut sequence E2 82 gives
// one, the overlong C0 AF two, and the encoded surrogate ED A0 80 three, one for each byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextConvert,
    ::testing::Values(
        ConvertCase{"AsciiUnchanged", "trace(\"hi\");", "ISO-8859-1", "trace(\"hi\");"},
        ConvertCase{"Utf8Kept", "caf\xC3\xA9 \xE2\x82\xAC", "UTF-8", "caf\xC3\xA9 \xE2\x82\xAC"},
        ConvertCase{"CLocaleCountsAsUtf8", "caf\xC3\xA9", "ANSI_X3.4-1968", "caf\xC3\xA9"},
        ConvertCase{"Latin1", "caf\xC3\xA9", "ISO-8859-1", "caf\xE9"},
        ConvertCase{"Cp1252Euro", "\xE2\x82\xAC" "5", "CP1252", "\x80" "5"},
        ConvertCase{"UnconvertibleBecomesQuestionMark", "a\xE2\x82\xAC" "b\xF0\x9F\x98\x80" "c", "ISO-8859-1", "a?b?c"},
        ConvertCase{"InvalidByteUtf8Target", "a\xFF" "b", "UTF-8", "a?b"},
        ConvertCase{"InvalidByteOtherTarget", "\xC3\xA9\xFF\xC3\xA9", "ISO-8859-1", "\xE9?\xE9"},
        ConvertCase{"TruncatedSequenceAtEnd", "ab\xE2\x82", "UTF-8", "ab?"},
        ConvertCase{"TruncatedSequenceInside", "a\xE2\x82z", "ISO-8859-1", "a?z"},
        ConvertCase{"OverlongForm", "\xC0\xAF" "x", "UTF-8", "??x"},
        ConvertCase{"Surrogate", "\xED\xA0\x80", "UTF-8", "???"},
        ConvertCase{"AboveUnicode", "\xF4\x90\x80\x80", "UTF-8", "????"},
        ConvertCase{"EmbeddedNulKept", std::string("a\0\xC3\xA9", 4), "ISO-8859-1", std::string("a\0\xE9", 3)},
        ConvertCase{"UnknownCodesetLeavesUtf8", "\xC3\xA9\xFF", "NO-SUCH-SET", "\xC3\xA9?"}),
    [](const ::testing::TestParamInfo<ConvertCase>& info) { return std::string(info.param.name); });

TEST(TextConvertAnsi, FollowsTheLocaleCodeset)
{
    // The tests run under the C locale unless told otherwise: UTF-8 is kept.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    EXPECT_EQ(Utf8ToAnsiString("\xC3\xA9\xFF"), "\xC3\xA9?");
    // This locale need not be installed; setlocale then returns null, leaves the locale as it was,
    // and the check is passed over.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
        EXPECT_EQ(Utf8ToAnsiString("\xC3\xA9\xFF"), "\xC3\xA9?");
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_CTYPE, "C");
}

TEST(TextConvertAnsi, AllocatedForms)
{
    char* text = Utf8ToAnsi("x\xFFy");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "x?y");
    FreeAnsiText(text);

    // A null pointer yields an allocated empty text, which is released like any other result.
    char* empty = Utf8ToAnsi(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    FreeAnsiText(empty);

    // explicit length: reads exactly that many bytes, nothing behind them
    const char bytes[] = {'a', 'b', 'c', 'd'};
    // The array has no terminating NUL, so only the length tells the function where to stop.
    char* prefix = Utf8ToAnsi(bytes, 2);
    ASSERT_NE(prefix, nullptr);
    EXPECT_STREQ(prefix, "ab");
    FreeAnsiText(prefix);

    // a sequence cut by the length is ill-formed, not read past
    const char cut[] = {'a', '\xC3', '\xA9'};
    // Length 2 leaves out the byte A9, so C3 stands alone and becomes one question mark.
    char* cutText = Utf8ToAnsi(cut, 2);
    ASSERT_NE(cutText, nullptr);
    EXPECT_STREQ(cutText, "a?");
    FreeAnsiText(cutText);
}

TEST(TextConvertAnsi, LongMixedText)
{
    std::string in, expected;
    for (int i = 0; i < 2000; ++i) {
        in += "\xC3\xA9\xE2\x82\xAC\xFFz";
        // Each round turns 7 bytes into 4: the letter fits the code set, while the euro sign and
        // the stray FF become a question mark each.
        expected += "\xE9??z";
    }
    EXPECT_EQ(Utf8ToCodeset(in, "ISO-8859-1"), expected);
}

}  // namespace
