#include "BrowserTexts.h"

#include <cstdio>
#include <string_view>

#include "StringTable.h"

namespace rwbrowser {

namespace {

// Each conversion of the table's texts reads one number: "%d", "%u" or "%.2f". A text
// with any other conversion (or with more of them than numbers given) is shown as it
// stands, so that no table text can make the formatter read what it was not given.
bool HasOnlyNumberConversions(std::string_view format, int numbers, char kind)
{
    int found = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < format.size() && (format[j] == '.' || (format[j] >= '0' && format[j] <= '9')))
            ++j;
        if (j >= format.size())
            return false;
        const char conversion = format[j];
        const bool integer = conversion == 'd' || conversion == 'u';
        if ((kind == 'i' && !integer) || (kind == 'f' && conversion != 'f'))
            return false;
        ++found;
        i = j;
    }
    return found <= numbers;
}

}  // namespace

std::string FormatIntText(unsigned id, long long value)
{
    return FormatIntPairText(id, value, 0);
}

std::string FormatIntPairText(unsigned id, long long first, long long second)
{
    const std::string format(rwshell::LoadResString(id));
    if (!HasOnlyNumberConversions(format, 2, 'i'))
        return format;
    // "%d" and "%u" read ints; the values are narrowed on purpose to what the texts show.
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), static_cast<int>(first), static_cast<int>(second));
    return text;
}

std::string FormatDoubleText(unsigned id, double value)
{
    const std::string format(rwshell::LoadResString(id));
    if (!HasOnlyNumberConversions(format, 1, 'f'))
        return format;
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), value);
    return text;
}

std::string TooltipText(unsigned id)
{
    std::string_view text = rwshell::LoadResString(id);
    const size_t newline = text.find('\n');
    return std::string(newline == std::string_view::npos ? text : text.substr(newline + 1));
}

}  // namespace rwbrowser
