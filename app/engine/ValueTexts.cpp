/*
 * Turns numbers and codes from character definitions into display text, keeping no state between
 * calls. Code names come from constant tables read through NameAt, and number formats go through
 * Printf. Twips and bounds rest on FormatDecimal, which joins a whole part to the digits
 * FractionText returns and adds one when that reports a carry. The two glyph formatters check
 * their input, wrap it in a span and share FormatCodeRuns, which differs between them in how codes
 * from 0x80 up are read.
 */
#include "ValueTexts.h"

#include <cmath>
#include <cstdio>
#include <span>
#include <string_view>

#include "SWFTypes.h"
#include "TextCodeSet.h"

namespace {

// The position in the table is the code, so the empty entries hold places 4 and 5 and keep
// "Nellymoser" at 6.
constexpr const char* kSoundFormatNames[] = {
    "uncompressed", "ADPCM", "MP3", "uncompressed little-endian", "", "", "Nellymoser",
};
constexpr const char* kSoundTypeNames[] = {"Mono", "Stereo"};
constexpr const char* kVideoCodecNames[] = {
    "", "", "Sorenson H.263", "Screen video", "VP6", "VP6 video with alpha channel",
};
constexpr const char* kVideoDeblockingNames[] = {
    "use VIDEOPACKET value",
    "off",
    "Level 1 (Fast deblocking filter)",
    "Level 2 (VP6 only, better deblocking filter)",
    "Level 3 (VP6 only, better deblocking plus fast deringing filter)",
    "Level 4 (VP6 only, better deblocking plus better deringing filter)",
    "Reserved",
    "Reserved",
};
constexpr const char* kVideoSmoothingNames[] = {"smoothing off (faster)", "smoothing on (higher quality)"};
constexpr const char* kTextAlignNames[] = {"Left", "Right", "Center", "Justify"};
constexpr const char* kLanguageNames[] = {
    "Local", "Latin", "Japanese", "Korean", "Simplified Chinese", "Traditional Chinese",
};

// N is deduced from the table, so the bound follows when an entry is added or removed.
template <size_t N>
std::string NameAt(const char* const (&table)[N], int index)
{
    if (index < 0 || static_cast<size_t>(index) >= N)
        return std::string();
    return table[index];
}

std::string Printf(const char* format, auto... values)
{
    // The buffer holds 159 characters and the terminator; snprintf cuts longer text there instead
    // of writing past the end.
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// The fraction of a value in [0, 1) as "%g" writes it without the leading "0" (".25").
// Fractions that "%g" would write with an exponent are written in fixed notation,
// trailing zeros dropped; a fraction that rounds to 1 is answered as carry.
std::string FractionText(double fraction, bool& carry)
{
    carry = false;
    // "%g" keeps six significant digits, so 0.9999999 comes out as "1" and has to be carried into
    // the whole part.
    std::string text = Printf("%g", fraction);
    if (text == "0")
        return std::string();
    if (text == "1") {
        carry = true;
        return std::string();
    }
    // Below 0.0001 "%g" switches to an exponent: 0.00005 gives "5e-05", which is redone as
    // "0.0000500000" and trimmed to "0.00005", so ".00005" is returned.
    if (text.find('e') != std::string::npos) {
        text = Printf("%.10f", fraction);
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        // A fraction too small for ten decimals has lost all its zeros down to "0." and counts as
        // no fraction.
        if (!text.empty() && text.back() == '.')
            return std::string();
    }
    return text.substr(1);
}

// One character of a code table in the locale's code set.
std::string CodeCharacter(unsigned code, bool legacyByte)
{
    // Surrogate values are halves of UTF-16 pairs and have no UTF-8 form of their own, so they
    // share the placeholder of the control codes.
    if (code < 0x20 || code == 0x7F || (code >= 0xD800 && code <= 0xDFFF))
        return "?";
    if (legacyByte && code >= 0x80)
        return rwplat::LegacyToLocale(std::string(1, static_cast<char>(code)));
    std::string utf8;
    rwplat::AppendUtf8(utf8, static_cast<char32_t>(code));
    return rwplat::Utf8ToLocale(utf8);
}

template <typename Code>
std::string FormatCodeRuns(std::span<const Code> codes, bool legacyBytes)
{
    std::string text;
    size_t start = 0;
    while (start < codes.size()) {
        size_t end = start;
        // A run grows while the next code is exactly one higher. Codes 0x41, 0x42, 0x43, 0x46 give
        // one run and one single; a repeated code ends the run and starts another.
        while (end + 1 < codes.size() && static_cast<unsigned>(codes[end + 1]) == static_cast<unsigned>(codes[end]) + 1)
            ++end;
        const unsigned first = codes[start];
        const unsigned last = codes[end];
        if (start == end) {
            text += Printf("[0X%04X, '", first) + CodeCharacter(first, legacyBytes) + "']";
        } else {
            text += Printf("[0X%04X-0X%04X, '", first, last) + CodeCharacter(first, legacyBytes) + "'-'" +
                    CodeCharacter(last, legacyBytes) + "']";
        }
        start = end + 1;
    }
    return text;
}

}  // namespace

std::string FormatDecimal(double value)
{
    // Infinity and NaN leave here because subtracting the whole part from infinity would give NaN.
    if (!std::isfinite(value))
        return Printf("%g", value);
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    double whole = std::trunc(magnitude);
    bool carry = false;
    const std::string fraction = FractionText(magnitude - whole, carry);
    // For 2.9999999 the whole part is 2 and the fraction rounds to 1, so the text becomes "3".
    if (carry)
        whole += 1;
    std::string text = Printf("%.0f", whole) + fraction;
    // The sign goes back on last, and not on a plain "0", so a tiny negative value does not read
    // "-0".
    return negative && text != "0" ? "-" + text : text;
}

std::string YesNoText(bool flag)
{
    return flag ? "Yes" : "No";
}

std::string FormatTwips(int twips)
{
    // The floating divisor keeps the part pixels: 25 twips give "1.25".
    return FormatDecimal(twips / 20.0);
}

std::string FormatBounds(const SWFRect& bounds)
{
    // Converting before subtracting keeps the difference of two far apart edges from overflowing
    // an integer.
    const double width = static_cast<double>(bounds.xMax) - bounds.xMin;
    const double height = static_cast<double>(bounds.yMax) - bounds.yMin;
    return "(" + FormatTwips(bounds.xMin) + ", " + FormatTwips(bounds.yMin) + ")-(" + FormatTwips(bounds.xMax) + ", " +
           FormatTwips(bounds.yMax) + "), " + FormatDecimal(width / 20.0) + " x " + FormatDecimal(height / 20.0);
}

std::string FormatRGBA(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    return Printf("%02X%02X%02X%02X(R:%d G:%d B:%d A:%d)", red, green, blue, alpha, red, green, blue, alpha);
}

std::string FormatTextAlign(int code)
{
    // A code outside the table still shows its number, with nothing between the brackets: 7 gives
    // "0X07()".
    return Printf("0X%02X(%s)", code, NameAt(kTextAlignNames, code).c_str());
}

std::string FormatYesNo(bool flag)
{
    return YesNoText(flag);
}

std::string FormatLanguageCode(int code)
{
    return Printf("%d(%s)", code, NameAt(kLanguageNames, code).c_str());
}

std::string GetSoundFormatName(int index) { return NameAt(kSoundFormatNames, index); }
std::string GetSoundTypeName(int index) { return NameAt(kSoundTypeNames, index); }
std::string GetVideoCodecName(int index) { return NameAt(kVideoCodecNames, index); }
std::string GetVideoDeblockingName(int index) { return NameAt(kVideoDeblockingNames, index); }
std::string GetVideoSmoothingName(int index) { return NameAt(kVideoSmoothingNames, index); }

std::string FormatGlyphCodes(int count, const uint8_t* codes)
{
    // The count must be positive before the cast below, which would turn a negative one into a
    // huge length.
    if (codes == nullptr || count <= 0)
        return std::string();
    return FormatCodeRuns(std::span<const uint8_t>(codes, static_cast<size_t>(count)), true);
}

std::string FormatGlyphCodesWide(const uint16_t* codes, int count)
{
    if (codes == nullptr || count <= 0)
        return std::string();
    return FormatCodeRuns(std::span<const uint16_t>(codes, static_cast<size_t>(count)), false);
}
