#include "Value.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rwplayer::avm1 {

namespace {

// n divided by 10^k (k >= 0) or multiplied by 10^-k (k < 0) as the Flash Player does it:
// one factor at a time from the powers 10, 10^2, 10^4, ... made by repeated squaring. Its
// roundings decide the last of the 15 digits of very large and very small numbers.
double ScaleByPowerOfTen(double n, int k)
{
    const bool divide = k >= 0;
    double base = 10;
    for (int rest = divide ? k : -k; rest > 0; rest >>= 1, base *= base)
        if (rest & 1)
            n = divide ? n / base : n * base;
    return n;
}

// The 15 significant digits of n (> 0) and its decimal exponent: the number brought to
// [1, 10), then a digit at a time, the rest rounding the last one half up.
std::string SignificantDigits(double n, int& exponent)
{
    exponent = static_cast<int>(std::floor(std::log10(n)));
    double m = ScaleByPowerOfTen(n, exponent);
    if (!std::isfinite(m) || m == 0) {
        // Near the ends of the range the power itself overflows: plain rounding there.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.14e", n);
        exponent = std::atoi(std::strchr(buffer, 'e') + 1);
        std::string digits;
        for (const char* c = buffer; *c && *c != 'e'; ++c)
            if (std::isdigit(static_cast<unsigned char>(*c)))
                digits += *c;
        return digits;
    }
    if (m >= 10) {
        m /= 10;
        ++exponent;
    } else if (m < 1) {
        m *= 10;
        --exponent;
    }
    int digits[15];
    for (int& d : digits) {
        d = std::clamp(static_cast<int>(m), 0, 9);
        m = (m - d) * 10;
    }
    if (m >= 5) {
        int i = 14;
        for (; i >= 0 && ++digits[i] == 10; --i)
            digits[i] = 0;
        if (i < 0) {
            digits[0] = 1;
            ++exponent;
        }
    }
    std::string text;
    for (int d : digits)
        text += static_cast<char>('0' + d);
    return text;
}

}  // namespace

std::string NumberToText(double n)
{
    if (std::isnan(n))
        return "NaN";
    if (std::isinf(n))
        return n > 0 ? "Infinity" : "-Infinity";
    if (n == 0)
        return "0";
    const bool negative = n < 0;
    int exponent = 0;
    std::string digits = SignificantDigits(std::fabs(n), exponent);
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
double DecimalOrRadix(const char* start, int version, bool atStart);

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

double TextToNumber(const std::string& text, int version)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i == text.size())
        return version >= 5 ? std::nan("") : 0;
    const char* start = text.c_str() + i;
    // Octal and hexadecimal digits count as such only at the very start of the text.
    const double number = DecimalOrRadix(start, version, i == 0);
    // Before version 5 the number a text starts with counts ("12.5px" is 12.5), and 0 when
    // it starts with none.
    if (std::isnan(number) && version < 5) {
        char* end = nullptr;
        const double prefix = std::strtod(start, &end);
        const bool decimal = std::strspn(start, "0123456789+-.eE") >= static_cast<size_t>(end - start);
        return end == start || !decimal || !std::isfinite(prefix) ? 0 : prefix;
    }
    return number;
}

double DecimalOrRadix(const char* start, int version, bool atStart)
{
    // "0x1F" (hexadecimal) and "017" (octal), signed or not, from version 6.
    const bool negative = start[0] == '-';
    const char* digits = (start[0] == '-' || start[0] == '+') ? start + 1 : start;
    if (atStart && version >= 6 && digits[0] == '0' && digits[1] != '\0' &&
        std::strspn(digits, "01234567") == std::strlen(digits)) {
        // As a 32-bit integer, like hexadecimal.
        const double v = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(std::strtoull(digits, nullptr, 8))));
        return negative ? -v : v;
    }
    if (version >= 6 && atStart && (start[0] == '0') && (start[1] == 'x' || start[1] == 'X')) {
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
        // An exponent marker without digits ("2e", "-56e-") reads as no exponent.
        while (k < rest.size() && std::isdigit(static_cast<unsigned char>(rest[k])))
            ++k;
        j = k;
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
