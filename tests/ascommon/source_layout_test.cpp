// Layout and tokenizing of the shared source formatter.
#include "SourceFormatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Formats with the once-flag already used, as every call but the first one sees it.
std::string Fmt(const std::string& text)
{
    // Resetting before the empty call gives every test the same starting state, whichever test in
    // the process called the formatter earlier.
    SourceFormatter::ResetOnceFlagForTesting();
    // The empty text takes the flag and adds nothing to the output. If the flag were still free,
    // white space after the last token of the text would be appended to the result below.
    SourceFormatter::Format("");
    // The last argument selects the line end: 2 gives "\r\n", which is why the expected texts in
    // the table use that pair.
    return SourceFormatter::Format(text, 1, 1, 1, 2);
}

// One row of the layout table. The name becomes part of the test name, so it must be unique and
// hold only letters, digits and underscores. The two texts are plain C strings and therefore end
// at their first NUL.
struct LayoutCase {
    const char* name;
    const char* input;
    const char* expected;
};

class FormatterLayout : public ::testing::TestWithParam<LayoutCase> {};

// The comparison is byte for byte, so a blank before a line break or a missing tab fails the row
// just as a lost token would.
TEST_P(FormatterLayout, ProducesExactText)
{
    EXPECT_EQ(Fmt(GetParam().input), GetParam().expected);
}

// Rows pin the whole output, including the blank that stays between a closing parenthesis and the
// line break: "if (x) {b;}" gives "if ( x ) " first, then the brace on its own line, then "b;"
// behind one tab. Texts left open (a string, header or block) end where the input ends, without an
// added line break, as in "if (a" giving "if ( a ". When changing a formatter rule, look for
// several rows to move together, because most inputs exercise spacing, line breaks and indentation
// at once.
const LayoutCase kLayoutCases[] = {
    {"Empty", "", ""},
    {"OnlyWhiteSpace", " \r\n\t ", ""},
    {"Statement", "trace (a);", "trace ( a ) ;\r\n"},
    {"StatementsOnOneLine", "a=1;b=2;", "a = 1;\r\nb = 2;\r\n"},
    {"IfBlockAtTop", "if (x) {b;}", "if ( x ) \r\n{\r\n\tb;\r\n}\r\n"},
    {"IfWithoutBracesAtTop", "if (a) b(); c();", "if ( a ) \r\n\tb ( ) ;\r\nc ( ) ;\r\n"},
    // inside braces the single-statement indentation stays until the block closes
    {"IfWithoutBracesInBlock", "function f(){ if (a) b(); c(); }",
     "function f ( ) \r\n{\r\n\tif ( a ) \r\n\t\tb ( ) ;\r\n\t\tc ( ) ;\r\n\t}\r\n"},
    {"NestedIfWithoutBraces", "if (a) if (b) c(); d();",
     "if ( a ) \r\n\tif ( b ) \r\n\tc ( ) ;\r\nd ( ) ;\r\n"},
    {"ElseIfChain", "if(a){b;}else if(c){d;}else{e;}",
     "if ( a ) \r\n{\r\n\tb;\r\n}\r\nelse if ( c ) \r\n{\r\n\td;\r\n}\r\nelse\r\n{\r\n\te;\r\n}\r\n"},
    {"ElseWithoutBraces", "if(a){b;}else c;", "if ( a ) \r\n{\r\n\tb;\r\n}\r\nelse\r\n\tc;\r\n"},
    {"ForHeader", "for(i=0;i<n;i++){trace(i);}",
     "for ( i = 0; i < n; i++ ) \r\n{\r\n\ttrace ( i ) ;\r\n}\r\n"},
    {"ForHeaderPrefixIncrement", "for(i=0;i<n;++i){}", "for ( i = 0; i < n; ++ i ) \r\n{\r\n}\r\n"},
    {"DoWhile", "do { i++; } while (i<10);", "do\r\n{\r\n\ti++;\r\n}while ( i < 10 );\r\n"},
    {"Switch", "switch(x){case 1:trace(1);break;case \"a\":case 2:{f();}default:g();}",
     "switch ( x ) \r\n{\r\n\tcase 1 :\r\n\ttrace ( 1 ) ;\r\n\tbreak;\r\n\tcase \"a\" :\r\n\tcase 2 :\t\r\n"
     "\t{\r\n\t\tf ( ) ;\r\n\t}\r\n\tdefault :\tg ( ) ;\r\n}\r\n"},
    {"TryCatchFinally", "try{a();}catch(e){b();}finally{c();}",
     "try\r\n{\r\n\ta ( ) ;\r\n}\r\ncatch ( e ) \r\n{\r\n\tb ( ) ;\r\n}\r\nfinally\r\n{\r\n\tc ( ) ;\r\n}\r\n"},
    {"ObjectLiteralStaysOnLine", "var o = {a:1, b:2};", "var o = { a : 1, b : 2 };\r\n"},
    {"ObjectLiteralAsArgument", "f({a:1});", "f ( {a : 1 }) ;\r\n"},
    {"AnonymousFunctionArgument", "f(function(){ trace(1); }); g();",
     "f ( function ( ) \r\n{\r\n\ttrace ( 1 ) ;\r\n}) ;\r\ng ( ) ;\r\n"},
    {"MemberAfterParenthesis", "(a).b();", "( a ).b ( ) ;\r\n"},
    {"NegativeNumberAfterAssignment", "a=-1;", "a = -1;\r\n"},
    {"CompoundAssignment", "a+=1;", "a += 1;\r\n"},
    {"ExponentKept", "a = 1e-7 + 2.5E+3;", "a = 1e-7 + 2.5E+3;\r\n"},
    {"ExponentAfterCommaKept", "f(a-b,1e-04,x1e-5,c[2e+3]);", "f ( a - b,1e-04,x1e - 5,c[2e+3] ) ;\r\n"},
    {"Subtraction", "a = b-1;", "a = b - 1;\r\n"},
    {"ThreeCharacterOperatorsStayWhole", "x = a>>>2; y = a===b; z = a!==b;",
     "x = a >>> 2;\r\ny = a === b;\r\nz = a !== b;\r\n"},
    {"PostIncrementJoined", "i++;j--;", "i++;\r\nj--;\r\n"},
    {"IncrementAfterStatement", "a;++i;", "a;\r\n++i;\r\n"},
    {"ScopeOperator", "a::b = 1;", "a ::b = 1;\r\n"},
    {"NotBeforeOperand", "x = !a;", "x = ! a;\r\n"},
    {"ImportWildcard", "import flash.events.*;", "import flash.events.*;\r\n"},
    {"StringWithEscapedQuote", "x = \"a \\\"b\\\"  c\";", "x = \"a \\\"b\\\"  c\";\r\n"},
    {"StringEndingInEscapedBackslash", "x = \"C:\\\\\"; y = 2;", "x = \"C:\\\\\";\r\ny = 2;\r\n"},
    {"StringInsideWordKeepsBlanks", "_root[\"a  b\"] = 1;", "_root[\"a  b\"] = 1;\r\n"},
    {"UnclosedStringKeptToEnd", "s = \"abc  def;\r\n  x();", "s = \"abc  def;\r\n  x();"},
    {"UnclosedStringInCaseLabel", "switch(x){case \"a  b\n", "switch ( x ) \r\n{\r\n\tcase \"a  b\n"},
    {"UnclosedStringInsideWord", "x = a[\"b  c", "x = a[\"b  c"},
    {"DefaultAsWord", "f(default);g();", "f ( default ) ;\r\ng ( ) ;\r\n"},
    {"BraceFirst", "{a;}", "{\r\n\ta;\r\n}\r\n"},
    {"LineCommentLast", "a; // c", "a; // c\r\n"},
    {"LineCommentEndingInSemicolon", "a; // c;", "a; \r\n// c;\r\n"},
    {"LineCommentLinkNotBroken", "a; //www.x.com;", "a; //www.x.com;\r\n"},
    {"LineCommentJoinsStatementLine", "a;\n// note\nb;", "a; // note\r\nb;\r\n"},
    {"LineCommentAfterHeader", "if (a) // why\n;", "if ( a ) // why\r\n;\r\n"},
    {"LineCommentInsideHeader", "for (i=0; // x\n i<2; i++) f();",
     "for ( i = 0; // x\r\ni < 2; i++ ) \r\n\tf ( ) ;\r\n"},
    {"BlockCommentEndingInSemicolon", "/* a;*/b;", "/* a;*/\r\nb;\r\n"},
    {"BlockCommentEndingInBlank", "/* a; */b;", "/* a; */b;\r\n"},
    {"BlockCommentInline", "a = /* x */ 1;", "a = /* x */1;\r\n"},
    // the inside of an XML literal is its value: blanks, line breaks and braces stay
    {"XmlLiteralKeptAsItStands", "x = <a b={v}>\r\n\t<c>{w + \"}\"}</c>  </a>;if(a<b)c();",
     "x = <a b={v}>\r\n\t<c>{w + \"}\"}</c>  </a>;\r\nif ( a < b ) \r\n\tc ( ) ;\r\n"},
    {"XmlListLiteralWithCommentAndNames", "return <><{t} id=\"1\"/><!-- a<b --></>;",
     "return <><{t} id=\"1\"/><!-- a<b --></>;\r\n"},
    {"XmlLiteralsAsElementsAndArguments", "z = [<a/>,<b>t</b>]; f(<a>{x}</a>,y<z);",
     "z = [ <a/>, <b>t</b> ];\r\nf ( <a>{x}</a>, y < z ) ;\r\n"},
    {"LessThanAfterAnOperandCompares", "x = (a)<b; y = f(c)<d; w = a <b;",
     "x = ( a ) < b;\r\ny = f ( c ) < d;\r\nw = a < b;\r\n"},
    {"XmlLiteralAfterAStarKeepsItsBlank", "x = a * <b/>;", "x = a * <b/>;\r\n"},
    {"UnclosedXmlLiteralIsAnOperator", "x = (<a b", "x = ( < a b "},
    {"UnbalancedClosingBraces", "}}}}a;", "}\r\n}\r\n}\r\n}\r\na;\r\n"},
    {"UnclosedHeader", "if (a", "if ( a "},
    {"UnclosedBlock", "function f() { if (a) {", "function f ( ) \r\n{\r\n\tif ( a ) \r\n\t{\r\n\t\t"},
};

// Names the tests after their rows, for example Cases/FormatterLayout.ProducesExactText/DoWhile,
// so a failure or a filter points at the row and not at an index that shifts when rows are added.
INSTANTIATE_TEST_SUITE_P(Cases, FormatterLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(FormatterLayoutOptions, LineEndOptionSelectsLfOrCr)
{
    // Uses up the once-flag if it is still free. No reset is needed, since both inputs end in a
    // semicolon and have no trailing white space to carry over.
    SourceFormatter::Format("");
    EXPECT_EQ(SourceFormatter::Format("a;b;", 1, 1, 1, 1), "a;\nb;\n");
    // Option 0 ends lines in a lone CR and option 1 in a lone LF; the "\r\n" of option 2 is
    // covered by the layout table.
    EXPECT_EQ(SourceFormatter::Format("a;b;", 1, 1, 1, 0), "a;\rb;\r");
}

TEST(FormatterOnceFlag, TrailingWhiteSpaceOnlyOnFirstCall)
{
    // Earlier tests in the same process may have used the flag, so it has to be made free again
    // before the first call.
    SourceFormatter::ResetOnceFlagForTesting();
    // Four characters follow the last token: a blank, CR, LF and a tab. They are what the two
    // calls treat differently.
    const std::string text = "trace (a); \r\n\t";
    // The order of these two calls is the point of the test: same text, same options, and only the
    // state left by the first call differs.
    const std::string first = SourceFormatter::Format(text, 1, 1, 1, 2);
    const std::string second = SourceFormatter::Format(text, 1, 1, 1, 2);
    // The formatted line with its own "\r\n" comes first, then the four trailing characters
    // unchanged.
    EXPECT_EQ(first, "trace ( a ) ;\r\n \r\n\t");
    EXPECT_EQ(second, "trace ( a ) ;\r\n");
    // two calls differ only in that trailing white space
    EXPECT_EQ(first.substr(0, second.size()), second);

    // an empty text also uses up the flag, and adds nothing
    SourceFormatter::ResetOnceFlagForTesting();
    // The empty call returns an empty text, yet the next call already drops the " \n" behind its
    // statement, which shows that the flag went with the empty one.
    EXPECT_EQ(SourceFormatter::Format("", 1, 1, 1, 2), "");
    EXPECT_EQ(SourceFormatter::Format("a; \n", 1, 1, 1, 2), "a;\r\n");
}

TEST(FormatterLimits, HostileNestingStaysLinear)
{
    // every line of a deep or badly balanced text is capped in indentation, so the
    // output grows with the input, not with its square
    std::string deep;
    // These 5000 braces are never closed, so the if statements added next sit at depth 5000 and
    // each of their lines would carry that many tabs without a cap.
    for (int i = 0; i < 5000; ++i) deep += "{a;";
    for (int i = 0; i < 5000; ++i) deep += "if(a)b;";
    const std::string out = Fmt(deep);
    // The input is 5000 * 3 + 5000 * 7 = 50000 bytes, so the limit is 5.5 million. Uncapped
    // indentation would pass it many times over: the 10000 lines of the if statements alone would
    // need about 50 million tabs.
    EXPECT_LT(out.size(), deep.size() * 110);
    // Any character other than a tab sets the run back to 0, so the longest run is the widest
    // indentation in the output.
    size_t longestRun = 0, run = 0;
    for (char c : out) {
        run = c == '\t' ? run + 1 : 0;
        longestRun = std::max(longestRun, run);
    }
    EXPECT_LE(longestRun, 100u);

    // nothing but closers and openers of every kind: no negative indentation, no overrun
    EXPECT_EQ(Fmt(")})}"), ") }) }\r\n");
    // Keywords without their operands, brackets closed in the wrong order and a block comment that
    // never ends. Only the absence of an exception is checked, not the layout.
    const std::string junk = "case default else ( { ) } ; = // x\n/* y";
    EXPECT_NO_THROW(Fmt(junk));
}

TEST(FormatterLimits, EveryNonBlankCharacterSurvives)
{
    // Re-layout only changes white space, whatever the text holds
    const char* texts[] = {
        "if(a){b(\"x;y\");}else{c=-1;}//end",
        "s = \"never closed { ( ;",
        "a = \"q\\\\\"; b = \"r\\\"s\";",
        "switch(x){case 1:case 2:default:}",
        "f(function(){g(function(){h();});});",
        "\x01\x7f\xff weird ++ -- :: ,,, ^~",
    };
    // The texts include an unclosed string, nested anonymous functions and bytes outside printable
    // ASCII, and each is compared with its own formatted form.
    for (const char* text : texts) {
        std::string in = text, out = Fmt(text);
        // Removes blanks, tabs, CR and LF everywhere, inside string literals too. What remains
        // must agree in content and order, while blanks kept within strings are the business of
        // the layout table.
        auto strip = [](std::string s) {
            s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }),
                    s.end());
            return s;
        };
        EXPECT_EQ(strip(out), strip(in)) << text;
    }
}

struct SplitCase {
    const char* input;
    std::vector<std::string> tokens;
    const char* trailing;
    bool closed;
};

class FormatterSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(FormatterSplit, Tokens)
{
    // Both outputs start with old content, so the test fails if SplitLine appends to them or
    // leaves them untouched. The row of two blanks, for instance, expects an empty token list.
    std::vector<std::string> tokens{"stale"};
    std::string trailing = "stale";
    const bool closed = SourceFormatter::SplitLine(GetParam().input, tokens, trailing);
    EXPECT_EQ(tokens, GetParam().tokens);
    EXPECT_EQ(trailing, GetParam().trailing);
    EXPECT_EQ(closed, GetParam().closed);
}

// Blanks and operators separate tokens, but a comma does not: "f(a,b, c)" gives "a,b," as one
// token and "c" as the next, split at the blank. A minus sign joins the number after "=", so
// "a=-1" ends in "-1", while "a=+b" keeps "+" and "b" apart. No name function is given, so the
// rows are numbered and a new row in the middle renumbers those behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatterSplit,
    ::testing::Values(
        SplitCase{"a=-1", {"a", "=", "-1"}, "", true},
        SplitCase{"a+=1", {"a", "+=", "1"}, "", true},
        SplitCase{"a=+b", {"a", "=", "+", "b"}, "", true},
        SplitCase{"x==y&&z||!w", {"x", "==", "y", "&&", "z", "||", "!", "w"}, "", true},
        SplitCase{"a<=b>>c", {"a", "<=", "b", ">>", "c"}, "", true},
        SplitCase{"a>>>b===c!==d", {"a", ">>>", "b", "===", "c", "!==", "d"}, "", true},
        SplitCase{"a>>>=1", {"a", ">>>", "=", "1"}, "", true},
        SplitCase{"a::b", {"a", "::", "b"}, "", true},
        SplitCase{"new Vector.<Vector.<int>>(a<b)", {"new", "Vector.<Vector.<int>>", "(", "a", "<", "b", ")"}, "", true},
        SplitCase{"f(a,b, c)", {"f", "(", "a,b,", "c", ")"}, "", true},
        SplitCase{"x?y:z;", {"x", "?", "y", ":", "z", ";"}, "", true},
        SplitCase{"a===b!==c", {"a", "===", "b", "!==", "c"}, "", true},
        SplitCase{"a.b.*", {"a.b.*"}, "", true},
        SplitCase{"a[i]^b~c", {"a[i]^b~c"}, "", true},
        SplitCase{"it's", {"it", "'s"}, "", true},
        SplitCase{"x = \"a b\\\"c\";", {"x", "=", "\"a b\\\"c\"", ";"}, "", true},
        SplitCase{"\"C:\\\\\" + d", {"\"C:\\\\\"", "+", "d"}, "", true},
        SplitCase{"// c;\r\nx", {"// c;", "x"}, "", true},
        SplitCase{"/* a;\n */y", {"/* a;\n */", "y"}, "", true},
        SplitCase{"/* open", {"/* open"}, "", true},
        SplitCase{"a  \r\n\t", {"a"}, "  \r\n\t", true},
        SplitCase{"  ", {}, "  ", true},
        SplitCase{"a\"b c\"d e", {"a\"b c\"d", "e"}, "", true},
        SplitCase{"s = \"abc  ", {"s", "=", "\"abc  "}, "", false}));

TEST(FormatterHelpers, CharacterTests)
{
    EXPECT_TRUE(SourceFormatter::IsCharIn("abc", 'b'));
    EXPECT_FALSE(SourceFormatter::IsCharIn("abc", 'd'));
    EXPECT_FALSE(SourceFormatter::IsCharIn("", 'a'));
    // The operator is put behind two letters, so a check of the first character alone would not
    // pass.
    for (char c : std::string("!\"&'()*+,-/:;<=>?^|~")) {
        EXPECT_TRUE(SourceFormatter::HasOperatorChar(std::string("ab") + c)) << c;
    }
    // Dots, square brackets, braces, "$" and "%" do not count as operators, which fits tokens such
    // as "a[i]" and "a.b.*" staying in one piece.
    EXPECT_FALSE(SourceFormatter::HasOperatorChar("a_b.c$[1]%{}"));
    EXPECT_FALSE(SourceFormatter::HasOperatorChar(""));
}

}  // namespace
