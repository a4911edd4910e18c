// UTF-8 to locale code set conversion shared by both script libraries.
#include "TextConvert.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <mutex>
#include <new>

namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0 when the bytes there
// are not one. `consumed` receives the bytes of the longest ill-formed prefix, so
// that such a prefix becomes a single replacement character.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i, std::size_t& consumed)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    consumed = 1;
    if (lead < 0x80) return 1;

    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        if (lead == 0xE0) lo = 0xA0;       // no overlong forms
        if (lead == 0xED) hi = 0x9F;       // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;       // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < need; ++k) {
        if (i + k >= text.size()) return 0;
        const unsigned char b = byte(i + k);
        const unsigned char kLo = k == 1 ? lo : 0x80;
        const unsigned char kHi = k == 1 ? hi : 0xBF;
        if (b < kLo || b > kHi) return 0;
        consumed = k + 1;
    }
    return need;
}

// Copies `text` with every ill-formed sequence replaced by '?'.
std::string SanitizeUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t consumed = 1;
        const std::size_t len = Utf8SequenceLength(text, i, consumed);
        if (len == 0) {
            out += '?';
            i += consumed;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

bool IsAscii(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// "UTF-8", "utf8", and the ASCII code set of the plain C/POSIX locale all mean UTF-8 here.
bool MeansUtf8(const char* codeset)
{
    if (codeset == nullptr || *codeset == '\0') return true;
    std::string norm;
    for (const char* c = codeset; *c != '\0'; ++c) {
        if (*c == '-' || *c == '_' || *c == '.') continue;
        norm += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    }
    return norm == "utf8" || norm == "ansix341968" || norm == "ascii" || norm == "usascii" ||
           norm == "646" || norm == "posix" || norm == "c";
}

// One converter, kept open while the code set stays the same; the script libraries
// are called one at a time, the lock only guards against misuse.
struct Converter {
    std::mutex lock;
    std::string codeset;
    iconv_t cd = reinterpret_cast<iconv_t>(-1);

    ~Converter()
    {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }

    // Converts well-formed UTF-8; false when no converter exists for the code set.
    bool Convert(std::string_view utf8, const char* target, std::string& out)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (cd == reinterpret_cast<iconv_t>(-1) || codeset != target) {
            if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
            cd = iconv_open(target, "UTF-8");
            codeset = target;
            if (cd == reinterpret_cast<iconv_t>(-1)) return false;
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);

        out.clear();
        std::string buffer(utf8.size() * 2 + 16, '\0');
        char* in = const_cast<char*>(utf8.data());
        std::size_t inLeft = utf8.size();
        std::size_t used = 0;
        while (true) {
            char* dst = buffer.data() + used;
            std::size_t dstLeft = buffer.size() - used;
            const std::size_t rc = iconv(cd, inLeft > 0 ? &in : nullptr, inLeft > 0 ? &inLeft : nullptr,
                                         &dst, &dstLeft);
            used = buffer.size() - dstLeft;
            if (rc != static_cast<std::size_t>(-1)) {
                if (inLeft == 0) break;
                continue;
            }
            if (errno == E2BIG) {
                buffer.resize(buffer.size() * 2);
                continue;
            }
            // A character the code set cannot hold (or, defensively, a broken tail):
            // one '?' for it and go on after it.
            if (dstLeft == 0) {
                buffer.resize(buffer.size() * 2);
            }
            buffer[used++] = '?';
            std::size_t consumed = 1;
            const std::size_t len = Utf8SequenceLength(std::string_view(in, inLeft), 0, consumed);
            const std::size_t skip = len == 0 ? consumed : len;
            in += skip;
            inLeft -= skip;
            if (inLeft == 0) break;
        }
        buffer.resize(used);
        out = std::move(buffer);
        return true;
    }
};

Converter& TheConverter()
{
    static Converter converter;
    return converter;
}

char* CopyOut(const std::string& text)
{
    char* block = static_cast<char*>(std::malloc(text.size() + 1));
    if (block == nullptr) return nullptr;
    std::memcpy(block, text.data(), text.size());
    block[text.size()] = '\0';
    return block;
}

}  // namespace

std::string Utf8ToCodeset(std::string_view utf8, const char* codeset)
{
    if (IsAscii(utf8)) return std::string(utf8);
    std::string clean = SanitizeUtf8(utf8);
    if (MeansUtf8(codeset)) return clean;
    std::string out;
    if (!TheConverter().Convert(clean, codeset, out)) return clean;
    return out;
}

std::string Utf8ToAnsiString(std::string_view utf8)
{
    if (IsAscii(utf8)) return std::string(utf8);
    return Utf8ToCodeset(utf8, nl_langinfo(CODESET));
}

char* Utf8ToAnsi(const char* utf8, std::size_t length)
{
    try {
        if (utf8 == nullptr) length = 0;
        return CopyOut(Utf8ToAnsiString(std::string_view(utf8 == nullptr ? "" : utf8, length)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

char* Utf8ToAnsi(const char* utf8)
{
    return Utf8ToAnsi(utf8, utf8 == nullptr ? 0 : std::strlen(utf8));
}

void FreeAnsiText(char* text)
{
    std::free(text);
}
