// Text of movies and of the system: "Ansi" here is the code set of the current locale.
#pragma once

#include <string>
#include <string_view>

// Locale text -> UTF-8 (what the writers put in movies).
std::string ConvertAnsiToUtf8(std::string_view text);
// UTF-8 -> locale text.
std::string ConvertUtf8ToAnsi(std::string_view text);
// A string read from a movie of the given SWF version: UTF-8 from version 6 on, the
// legacy 8-bit code page below. Unconvertible characters are replaced, never dropped.
std::string DecodeMovieString(std::string_view raw, int swfVersion);

// Bytes of the UTF-8 form of locale text, its NUL included.
int Utf8Length(std::string_view text);
// Writes the UTF-8 form of locale text with its NUL at destination (which has room for
// Utf8Length bytes); answers the address after the NUL.
unsigned char* WriteUtf8String(std::string_view text, unsigned char* destination);
