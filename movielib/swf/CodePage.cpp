/*
 * Forwards text conversion between the locale, UTF-8 and the legacy page of old movies to rwplat.
 * The sizing and writing functions share one conversion, so their byte counts agree.
 */
#include "swf/CodePage.h"

#include <cstring>

#include "TextCodeSet.h"

std::string ConvertAnsiToUtf8(std::string_view text)
{
    return rwplat::LocaleToUtf8(text);
}

std::string ConvertUtf8ToAnsi(std::string_view text)
{
    return rwplat::Utf8ToLocale(text);
}

std::string DecodeMovieString(std::string_view raw, int swfVersion)
{
    if (swfVersion >= 6)
        return rwplat::Utf8ToLocale(raw);
    return rwplat::LegacyToLocale(raw);
}

int Utf8Length(std::string_view text)
{
    // Text that converts to 5 bytes answers 6, the distance WriteUtf8String advances.
    return static_cast<int>(ConvertAnsiToUtf8(text).size()) + 1;
}

unsigned char* WriteUtf8String(std::string_view text, unsigned char* destination)
{
    const std::string utf8 = ConvertAnsiToUtf8(text);
    std::memcpy(destination, utf8.data(), utf8.size());
    destination[utf8.size()] = 0;
    return destination + utf8.size() + 1;
}
