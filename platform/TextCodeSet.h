// Text conversion between code sets, shared by the movie library and both script
// libraries: one iconv-based converter, the code set of the current locale, the legacy
// code page of old movies, UTF-8 validation and UTF-8 encoding of single code points.
//
// A conversion never fails and never drops the text: what it cannot carry over is
// replaced as the chosen Replacement says.
#pragma once

#include <string>
#include <string_view>

namespace rwplat {

// How a conversion marks input it cannot carry over.
enum class Replacement {
    // For the movie library and the program. Each input byte that is not valid in the
    // source code set, and each character the target cannot hold, becomes U+FFFD in a
    // UTF-8 target and '?' in any other. Only "UTF-8" and "UTF8" name UTF-8. A code set
    // iconv does not know keeps the bytes as they are (made valid for a UTF-8 target).
    kPerByte,
    // For the script libraries. Each ill-formed UTF-8 sequence (its longest ill-formed
    // prefix counts once) and each character the target cannot hold becomes '?'. The
    // ASCII code set of the plain C/POSIX locale (and an empty name) counts as UTF-8. A
    // code set iconv does not know leaves the text as UTF-8. Plain ASCII text is
    // returned as it is (every code set used here is a superset of ASCII).
    kQuestionMarkPerSequence,
};

// Converts text between two code sets as iconv names them. Converters are kept open
// between calls (per pair of code sets), so converting many short texts stays cheap.
// Safe to call from several threads.
std::string ConvertText(std::string_view text, std::string_view from, std::string_view to,
                        Replacement replacement = Replacement::kPerByte);

// True when the code set name means UTF-8 under the given replacement policy.
bool NamesUtf8(std::string_view codeSet, Replacement replacement = Replacement::kPerByte);

// UTF-8 with every invalid byte replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view text);

// Appends the UTF-8 form of one code point; surrogates and values past U+10FFFF
// become U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

// The code set of the current locale (LC_CTYPE); "UTF-8" for the C/POSIX locale.
std::string LocaleCodeSet();
bool LocaleIsUtf8();

// The library-wide legacy 8-bit code page of old movies (default "WINDOWS-1252").
void SetLegacyCodePage(const std::string& name);
std::string GetLegacyCodePage();

// Shorthands of ConvertText between the legacy code page, UTF-8 and the locale's code set.
std::string LegacyToLocale(std::string_view text);
std::string LocaleToLegacy(std::string_view text);
std::string Utf8ToLocale(std::string_view text, Replacement replacement = Replacement::kPerByte);
std::string LocaleToUtf8(std::string_view text);

}  // namespace rwplat
