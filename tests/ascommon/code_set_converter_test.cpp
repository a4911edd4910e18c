// The one converter behind every text conversion: kept-open descriptors that must not
// carry state from one call into the next, shared by threads, and UTF-8 encoding of
// single code points.
#include "TextCodeSet.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(CodeSetConverter, ReusedConvertersStartFromTheInitialState)
{
    // A stateful target: each text must open and close its own shift sequence, even
    // when the previous text used the same descriptor.
    const std::string hiragana = "\xE3\x81\x82";
    const std::string expected = "\x1B$B$\"\x1B(B";
    EXPECT_EQ(rwplat::ConvertText(hiragana, "UTF-8", "ISO-2022-JP"), expected);
    EXPECT_EQ(rwplat::ConvertText(hiragana, "UTF-8", "ISO-2022-JP"), expected);
    EXPECT_EQ(rwplat::ConvertText("a" + hiragana + "\xFF", "UTF-8", "ISO-2022-JP"), "a" + expected + "?");
    EXPECT_EQ(rwplat::ConvertText(hiragana, "UTF-8", "ISO-2022-JP"), expected);
}

TEST(CodeSetConverter, PoliciesAndCodeSetPairsDoNotMix)
{
    // The same pair under both policies, other pairs and an unknown set in between.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(rwplat::ConvertText("\xE2\x82\xAC\xE2\x82", "UTF-8", "CP1252"), "\x80??");
        EXPECT_EQ(rwplat::ConvertText("\xE2\x82\xAC\xE2\x82", "UTF-8", "CP1252",
                                      rwplat::Replacement::kQuestionMarkPerSequence),
                  "\x80?");
        EXPECT_EQ(rwplat::ConvertText("\x80", "CP1252", "UTF-8"), "\xE2\x82\xAC");
        EXPECT_EQ(rwplat::ConvertText("\xE9\xFF", "NO-SUCH-SET", "UTF-8"), "\xEF\xBF\xBD\xEF\xBF\xBD");
        EXPECT_EQ(rwplat::ConvertText("\xE9\xFF", "NO-SUCH-SET", "ISO-8859-1"), "\xE9\xFF");
        EXPECT_EQ(rwplat::ConvertText("\xC3\xA9\xFF", "UTF-8", "NO-SUCH-SET",
                                      rwplat::Replacement::kQuestionMarkPerSequence),
                  "\xC3\xA9?");
    }
}

TEST(CodeSetConverter, ThreadsConvertAtTheSameTime)
{
    std::vector<std::thread> threads;
    std::vector<int> wrong(6, 0);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t, &wrong] {
            const bool latin = t % 2 == 0;
            for (int i = 0; i < 300; ++i) {
                const std::string out = rwplat::ConvertText("x\xC3\xA9\xE2\x82\xAC", "UTF-8", latin ? "ISO-8859-1" : "CP1252");
                if (out != (latin ? "x\xE9?" : "x\xE9\x80")) ++wrong[t];
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < 6; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(CodeSetConverter, AppendsTheUtf8FormOfOneCodePoint)
{
    struct Case {
        char32_t codePoint;
        std::string utf8;
    };
    const Case cases[] = {
        {U'\0', std::string(1, '\0')},
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xD800, "\xEF\xBF\xBD"},   // a lone surrogate is not a character
        {0xDFFF, "\xEF\xBF\xBD"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, "\xEF\xBF\xBD"},  // past the last code point
    };
    for (const Case& c : cases) {
        std::string out = "<";
        rwplat::AppendUtf8(out, c.codePoint);
        EXPECT_EQ(out, "<" + c.utf8) << std::hex << static_cast<unsigned>(c.codePoint);
    }
}

}  // namespace
