// Names and string contents from a movie, written so that a script text can hold them:
// shared by both script libraries, so that one name looks the same in either.
//
// Two forms:
// - literal text: what goes between the double quotes of a string literal. Text in the
//   locale's code set; control characters, quotes and backslashes escaped
//   (\b \t \n \f \r \" \' \\ \xNN); characters the code set cannot hold, and the line
//   separators U+2028/U+2029, as \uXXXX (a surrogate pair past U+FFFF).
// - identifier text: where the syntax wants a bare name. A name that is an identifier
//   (letters, digits, '_' and '$', no digit first, no reserved word) stays as it is.
//   The reserved words are those of the script language the text is in. Any other name
//   is written "_$" followed by its characters, each letter, digit and
//   '_' as itself, '$' as "$$" and every other character as '$' with two hex digits
//   (below U+0100), "$u" with four, or "$U" with six. A name that starts with "_$" is
//   escaped too, so that two different names never come out the same.
#pragma once

#include <string>
#include <string_view>

// The language a text is written in: its reserved words differ.
enum class ScriptLanguage {
    kActionScript2,  // ActionScript 1 and 2, which also has to read as ECMAScript 5
    kActionScript3,
};

// Literal text of a UTF-8 string (ABC strings, SWF 6 and later action strings). A pair
// of surrogates each encoded in three bytes (CESU-8) is read as the one character it
// stands for; a lone encoded surrogate is written \uXXXX. Each other ill-formed UTF-8
// sequence becomes '?'. `codeSet` names the target code set as iconv does; null means
// the locale's.
std::string Utf8ToLiteralText(std::string_view utf8, const char* codeSet = nullptr);

// Literal text of a string already in the locale's code set (SWF 5 and earlier action
// strings): only the escapes, the bytes stay.
std::string LocaleToLiteralText(std::string_view text);

// Identifier text of a name given as literal text (the escapes above are read back).
std::string LiteralTextToIdentifier(std::string_view literal, ScriptLanguage language,
                                    const char* codeSet = nullptr);

// Identifier text of a UTF-8 name.
std::string Utf8ToIdentifier(std::string_view utf8, ScriptLanguage language, const char* codeSet = nullptr);

// True for the words a text in `language` cannot use as a bare name (for ActionScript
// 1/2 those of ECMAScript 5 too). "this" and "super" are no such words here: where a
// movie reads a variable by those names, the text means the object.
bool IsReservedWord(std::string_view word, ScriptLanguage language);
