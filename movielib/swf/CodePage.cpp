#include "swf/CodePage.h"

#include "RwPlatform.h"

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
