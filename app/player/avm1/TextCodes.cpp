/*
 * Converts between the bytes of a script string and its character codes, and does the substring,
 * escaping and case work built on that. The movie version decides what a character is: one byte
 * before version 6, a UTF-8 sequence from then on. Characters and FromCharacters are the two
 * directions, and the counting and substring functions go through them so that positions mean
 * characters, not bytes. The escaping and lower-case functions work on bytes whatever the version.
 */
#include "TextCodes.h"

#include <algorithm>
#include <cctype>

namespace rwplayer::avm1 {

namespace {

// The thresholds are the first codes that need two, three and four bytes. For 0xE9 the two-byte
// form gives 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::vector<uint32_t> Characters(const std::string& text, int version)
{
    std::vector<uint32_t> codes;
    codes.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (version < 6 || c < 0x80) {
            codes.push_back(c);
            ++i;
            continue;
        }
        // The lead byte tells how many bytes follow. A continuation byte in lead position gives 0,
        // and a sequence cut off by the end of the text fails the bound check below, which also
        // keeps the inner loop inside the buffer.
        const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra == 0 || i + static_cast<size_t>(extra) >= n) {
            codes.push_back(c);   // a stray byte stands for itself
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 1, 2 or 3 following
        // bytes. C3 A9 starts as 3, then (3 << 6) | 0x29 gives 0xE9.
        uint32_t code = c & (0x3F >> extra);
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d = p[i + static_cast<size_t>(k)];
            if ((d & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (d & 0x3F);
        }
        // Only the lead byte is consumed, so the bytes after a broken sequence are each read
        // afresh and none is lost.
        if (!valid) {
            codes.push_back(c);
            ++i;
            continue;
        }
        codes.push_back(code);
        i += static_cast<size_t>(extra) + 1;
    }
    return codes;
}

std::string FromCharacters(const std::vector<uint32_t>& codes, size_t from, size_t to, int version)
{
    std::string out;
    // Clamps only the end; a start at or past it gives an empty string.
    to = std::min(to, codes.size());
    for (size_t i = from; i < to; ++i) {
        if (version < 6)
            out += static_cast<char>(codes[i] & 0xFF);
        else
            AppendUtf8(out, codes[i]);
    }
    return out;
}

size_t CharacterCount(const std::string& text, int version)
{
    return version < 6 ? text.size() : Characters(text, version).size();
}

std::string Substring(const std::string& text, long long start, long long count, int version)
{
    const std::vector<uint32_t> codes = Characters(text, version);
    const long long size = static_cast<long long>(codes.size());
    // A negative start becomes 0 and does not count from the end. The count then runs from the
    // clamped start, and a negative count means the rest of the text: "hello" with 1 and 3 gives
    // "ell".
    start = std::clamp(start, 0LL, size);
    const long long end = count < 0 ? size : std::min(size, start + count);
    return end <= start ? std::string() : FromCharacters(codes, static_cast<size_t>(start), static_cast<size_t>(end), version);
}

uint32_t FirstCharacterCode(const std::string& text, int version)
{
    // Four bytes hold the longest sequence, so the rest of a long text need not be decoded.
    const std::vector<uint32_t> codes = Characters(text.substr(0, 4), version);
    return codes.empty() ? 0 : codes[0];
}

std::string CharacterFromCode(uint32_t code, int version)
{
    if (code == 0)
        return "";
    if (version < 6)
        return std::string(1, static_cast<char>(code & 0xFF));
    std::string out;
    // The mask keeps the 21 bits that the four-byte form can carry.
    AppendUtf8(out, code & 0x1FFFFF);
    return out;
}

std::string PercentEscape(const std::string& text, std::string_view keep)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    // Each byte is escaped by itself, so C3 A9 becomes %C3%A9. The unsigned type keeps the isalnum
    // argument and the kHex index in range for bytes above 0x7F.
    for (unsigned char c : text) {
        if (std::isalnum(c) || keep.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string PercentUnescape(const std::string& text)
{
    const auto hex = [&](size_t at) { return std::isxdigit(static_cast<unsigned char>(text[at])) != 0; };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A percent sign without two hex digits after it stays as written: "%41+%4" gives "A %4".
        // Output is not scanned again, so %2B yields a plus, not a space.
        if (text[i] == '%' && i + 2 < text.size() && hex(i + 1) && hex(i + 2)) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

std::string AsciiLower(std::string text)
{
    // Compares against A to Z directly, so the locale has no say and the bytes of multi-byte
    // characters stay unchanged.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace rwplayer::avm1
