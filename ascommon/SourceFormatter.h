// Source formatter shared by both script libraries.
//
// Re-lays out a whole ActionScript text: the text is split into tokens which are
// written again with the formatter's own blanks, CRLF line ends and tab indentation.
// Each script library links its own copy (hidden symbols), so each has its own
// once-flag: the first Format call after the library was loaded appends the input's
// trailing white space, later calls leave it out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class SourceFormatter {
public:
    // Formats `text`. Both libraries pass the options (1, 1, 1, 2): opening brace on
    // its own line, a blank between tokens, comments kept, CRLF line ends. Other
    // option values are accepted and treated the same way (lineEnd 1 gives LF and
    // 0 gives CR). Never throws for any input; every character of an unclosed
    // string literal is kept.
    static std::string Format(std::string_view text, int braceOnOwnLine = 1, int spaced = 1,
                              int keepComments = 1, int lineEnd = 2);

    // The tokenizer: fills `tokens` (cleared first) and `trailing` (the white space
    // after the last token). Returns false when the text ended inside a string
    // literal; that literal is still the last token, copied unchanged.
    static bool SplitLine(std::string_view text, std::vector<std::string>& tokens,
                          std::string& trailing);

    // Whether `c` occurs in `text`.
    static bool IsCharIn(std::string_view text, char c);

    // Whether `text` contains one of  ! " & ' ( ) * + , - / : ; < = > ? ^ | ~
    static bool HasOperatorChar(std::string_view text);

    // Clears the once-flag as if the library had just been loaded (tests only).
    static void ResetOnceFlagForTesting();
};
