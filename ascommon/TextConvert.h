// Conversion of UTF-8 text to the code set of the current locale, shared by both
// script libraries (the conversion itself is rwplat::ConvertText).
//
// The target is nl_langinfo(CODESET) of the locale the host program set; the plain
// C/POSIX locale (ASCII code set) counts as UTF-8. Invalid UTF-8 and characters the
// target cannot hold each become '?'; the rest of the text is always kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Converts the NUL-terminated `utf8`. Returns a new NUL-terminated text allocated
// with malloc (release it with FreeAnsiText or free), or null when memory runs out.
// A null argument yields an empty text.
char* Utf8ToAnsi(const char* utf8);

// Same for a text of exactly `length` bytes (NUL bytes inside are kept).
char* Utf8ToAnsi(const char* utf8, std::size_t length);

// Releases a text returned by Utf8ToAnsi.
void FreeAnsiText(char* text);

// String form of the same conversion; never fails short of std::bad_alloc.
std::string Utf8ToAnsiString(std::string_view utf8);

// The conversion itself, to an explicitly named code set (as iconv names it). A code
// set that iconv does not know leaves the text as UTF-8 (ill-formed bytes still '?').
std::string Utf8ToCodeset(std::string_view utf8, const char* codeset);
