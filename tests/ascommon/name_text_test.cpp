// Names and strings from a movie as literal and identifier texts.
#include "NameText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
    const char* name;
    std::string utf8;
    const char* codeSet;
    std::string literal;
    std::string identifier;
};

class NameText : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameText, LiteralAndIdentifierForms)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(Utf8ToLiteralText(c.utf8, c.codeSet), c.literal);
    EXPECT_EQ(Utf8ToIdentifier(c.utf8, ScriptLanguage::kActionScript2, c.codeSet), c.identifier);
    // The identifier is the same whether it starts from the UTF-8 or the literal text.
    EXPECT_EQ(LiteralTextToIdentifier(c.literal, ScriptLanguage::kActionScript2, c.codeSet), c.identifier);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameText,
    ::testing::Values(
        NameCase{"PlainName", "walkSpeed", "UTF-8", "walkSpeed", "walkSpeed"},
        NameCase{"DollarAndUnderscore", "$x_1", "UTF-8", "$x_1", "$x_1"},
        NameCase{"WideLettersStay", "caf\xC3\xA9", "UTF-8", "caf\xC3\xA9", "caf\xC3\xA9"},
        NameCase{"ControlCharacters", "\x01\x02", "UTF-8", "\\x01\\x02", "_$$01$02"},
        NameCase{"QuotesAndLineEnds", "a\"b'\n", "UTF-8", "a\\\"b\\'\\n", "_$a$22b$27$0A"},
        NameCase{"LeadingDigit", "5N2p", "UTF-8", "5N2p", "_$5N2p"},
        NameCase{"ReservedWord", "class", "UTF-8", "class", "_$class"},
        NameCase{"ThisStaysANameRead", "this", "UTF-8", "this", "this"},
        NameCase{"EmptyName", "", "UTF-8", "", "_$"},
        NameCase{"DotsAndSpaces", "a.b c", "UTF-8", "a.b c", "_$a$2Eb$20c"},
        // A name that looks escaped is escaped itself, so that it stays apart from the
        // name it looks like ("_$class" above).
        NameCase{"EscapePrefixEscaped", "_$class", "UTF-8", "_$class", "_$_$$class"},
        NameCase{"LineSeparatorInLiteral", "a\xE2\x80\xA8", "UTF-8", "a\\u2028", "_$a$u2028"},
        NameCase{"WideSymbol", "\xE2\x98\x85", "UTF-8", "\xE2\x98\x85", "_$$u2605"},
        NameCase{"IllFormedByte", "a\xFF", "UTF-8", "a?", "_$a$3F"},
        // Characters the code set cannot hold keep their code points; two such names
        // stay different.
        NameCase{"OutsideCodeSet", "p\xE3\x81\x82", "ISO-8859-1", "p\\u3042", "_$p$u3042"},
        NameCase{"OtherOutsideCodeSet", "p\xE3\x81\x84", "ISO-8859-1", "p\\u3044", "_$p$u3044"},
        NameCase{"PastTheBasicPlane", "\xF0\x9F\x98\x80", "ISO-8859-1", "\\uD83D\\uDE00", "_$$U01F600"},
        NameCase{"ConvertedLetterStays", "caf\xC3\xA9", "ISO-8859-1", "caf\xE9", "caf\xE9"},
        // Surrogates encoded one by one in three bytes each: a pair is the one character
        // past U+FFFF it stands for, a lone surrogate a visible escape.
        NameCase{"EncodedSurrogatePair", "a\xED\xA0\xBD\xED\xB8\x80", "UTF-8", "a\xF0\x9F\x98\x80", "_$a$U01F600"},
        NameCase{"EncodedSurrogatePairOutsideCodeSet", "a\xED\xA0\xBD\xED\xB8\x80", "ISO-8859-1", "a\\uD83D\\uDE00",
                 "_$a$U01F600"},
        NameCase{"LoneHighSurrogate", "a\xED\xA0\xBD" "b", "UTF-8", "a\\uD83Db", "_$a$uD83Db"},
        NameCase{"LoneLowSurrogate", "\xED\xB8\x80", "ISO-8859-1", "\\uDE00", "_$$uDE00"},
        NameCase{"SurrogatesInWrongOrder", "\xED\xB8\x80\xED\xA0\xBD", "UTF-8", "\\uDE00\\uD83D", "_$$uDE00$uD83D"},
        NameCase{"CutEncodedSurrogate", "a\xED\xA0", "UTF-8", "a??", "_$a$3F$3F"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NameText, LocaleTextKeepsItsBytesAndEscapesControls)
{
    EXPECT_EQ(LocaleToLiteralText("caf\xE9\t\"x\"\\"), "caf\xE9\\t\\\"x\\\"\\\\");
    EXPECT_EQ(LocaleToLiteralText("plain"), "plain");
}

// Reserved words depend on the language: ActionScript 1/2 texts also have to read as
// ECMAScript 5, and ActionScript 3 keeps names like "export" (a method of real libraries).
TEST(NameText, ReservedWordsOfEachLanguage)
{
    struct Word {
        const char* word;
        bool as2;
        bool as3;
    };
    for (const Word& w : {Word{"if", true, true}, Word{"instanceof", true, true}, Word{"null", true, true},
                          Word{"enum", true, false}, Word{"export", true, false}, Word{"yield", true, false},
                          Word{"is", false, true}, Word{"as", false, true}, Word{"internal", false, true},
                          Word{"goto", false, true},
                          Word{"this", false, false}, Word{"super", false, false}, Word{"get", false, false},
                          Word{"int", false, false}, Word{"", false, false}}) {
        EXPECT_EQ(IsReservedWord(w.word, ScriptLanguage::kActionScript2), w.as2) << w.word;
        EXPECT_EQ(IsReservedWord(w.word, ScriptLanguage::kActionScript3), w.as3) << w.word;
    }
    EXPECT_EQ(Utf8ToIdentifier("export", ScriptLanguage::kActionScript3), "export");
    EXPECT_EQ(Utf8ToIdentifier("export", ScriptLanguage::kActionScript2), "_$export");
    EXPECT_EQ(Utf8ToIdentifier("is", ScriptLanguage::kActionScript3), "_$is");
}

}  // namespace
