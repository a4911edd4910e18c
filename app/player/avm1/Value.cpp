#include "Value.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rwplayer::avm1 {

std::string NumberToText(double n)
{
    if (std::isnan(n))
        return "NaN";
    if (std::isinf(n))
        return n > 0 ? "Infinity" : "-Infinity";
    if (n == 0)
        return "0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", n);
    // buffer: [-]d.dddddddddddddde[+-]xx
    std::string text(buffer);
    const size_t e = text.find('e');
    const int exponent = std::atoi(text.c_str() + e + 1);
    const bool negative = text[0] == '-';
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < e; ++i)
        if (std::isdigit(static_cast<unsigned char>(text[i])))
            digits += text[i];
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string out = negative ? "-" : "";
    if (exponent >= 15 || exponent < -5) {
        out += digits[0];
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        out += exponent > 0 ? "e+" : "e-";
        out += std::to_string(std::abs(exponent));
        return out;
    }
    if (exponent < 0) {
        out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        return out;
    }
    const size_t whole = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= whole)
        return out + digits + std::string(whole - digits.size(), '0');
    return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

// The number a text without leading blanks stands for, or NaN.
double DecimalOrRadix(const char* start, int version);

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

double TextToNumber(const std::string& text, int version)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i == text.size())
        return version >= 7 ? std::nan("") : 0;
    const char* start = text.c_str() + i;
    const double number = DecimalOrRadix(start, version);
    // Before version 5 text that is no number counts as 0.
    return std::isnan(number) && version < 5 ? 0 : number;
}

double DecimalOrRadix(const char* start, int version)
{
    // "0x1F" (hexadecimal) and "017" (octal), signed or not, from version 6.
    const bool negative = start[0] == '-';
    const char* digits = (start[0] == '-' || start[0] == '+') ? start + 1 : start;
    if (version >= 6 && digits[0] == '0' && digits[1] != '\0' &&
        std::strspn(digits, "01234567") == std::strlen(digits)) {
        const double v = static_cast<double>(std::strtoull(digits, nullptr, 8));
        return negative ? -v : v;
    }
    if (version >= 6 && (start[0] == '0') && (start[1] == 'x' || start[1] == 'X')) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(start + 2, &end, 16);
        if (end == start + 2 || *end != '\0')
            return std::nan("");
        return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v)));
    }
    // Decimal digits, a point, an exponent; no "inf", "nan" nor hexadecimal floats.
    size_t j = 0;
    const std::string rest(start);
    if (j < rest.size() && (rest[j] == '+' || rest[j] == '-'))
        ++j;
    bool anyDigit = false;
    while (j < rest.size() && std::isdigit(static_cast<unsigned char>(rest[j]))) { ++j; anyDigit = true; }
    if (j < rest.size() && rest[j] == '.') {
        ++j;
        while (j < rest.size() && std::isdigit(static_cast<unsigned char>(rest[j]))) { ++j; anyDigit = true; }
    }
    if (!anyDigit)
        return std::nan("");
    if (j < rest.size() && (rest[j] == 'e' || rest[j] == 'E')) {
        size_t k = j + 1;
        if (k < rest.size() && (rest[k] == '+' || rest[k] == '-'))
            ++k;
        if (k < rest.size() && std::isdigit(static_cast<unsigned char>(rest[k]))) {
            while (k < rest.size() && std::isdigit(static_cast<unsigned char>(rest[k])))
                ++k;
            j = k;
        }
    }
    if (j != rest.size())
        return std::nan("");
    return std::strtod(rest.c_str(), nullptr);
}

int ClampToInt(double n)
{
    if (std::isnan(n))
        return 0;
    return static_cast<int>(std::clamp(n, -1073741824.0, 1073741824.0));
}

int32_t ToInt32(double n)
{
    if (!std::isfinite(n))
        return 0;
    const double t = std::trunc(n);
    const double m = std::fmod(t, 4294967296.0);
    const double u = m < 0 ? m + 4294967296.0 : m;
    return static_cast<int32_t>(static_cast<uint32_t>(u));
}

}  // namespace rwplayer::avm1
