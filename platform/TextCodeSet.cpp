#include "TextCodeSet.h"

#include <iconv.h>
#include <langinfo.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace rwplat {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

std::mutex g_codePageMutex;
std::string g_legacyCodePage = "WINDOWS-1252";

std::string Upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view upper)
{
    if (a.size() != upper.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char c = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        if (c != upper[i])
            return false;
    }
    return true;
}

bool IsUtf8Name(std::string_view name)
{
    return EqualsIgnoringCase(name, "UTF-8") || EqualsIgnoringCase(name, "UTF8");
}

// "UTF-8" in any spelling, an empty name, and the ASCII code set of the plain C/POSIX locale.
bool IsUtf8OrPlainLocaleName(std::string_view name)
{
    // The names nl_langinfo answers for UTF-8 and for the plain C locale, as they come.
    if (name == "UTF-8" || name == "ANSI_X3.4-1968")
        return true;
    // Compared without case and without '-', '_' and '.'; no name that matches is longer.
    char norm[16];
    size_t n = 0;
    for (char c : name) {
        if (c == '-' || c == '_' || c == '.')
            continue;
        if (n == sizeof norm)
            return false;
        norm[n++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (n == 1 && norm[0] != 'u' && norm[0] != 'a' && norm[0] != '6' && norm[0] != 'p' && norm[0] != 'c')
            return false;
    }
    const std::string_view s(norm, n);
    return s.empty() || s == "utf8" || s == "ansix341968" || s == "ascii" || s == "usascii" || s == "646" ||
           s == "posix" || s == "c";
}

bool IsAscii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Length of the well-formed UTF-8 sequence at text[i], or 0 when the bytes there are not
// one; then `illFormed` receives the length of the longest ill-formed prefix (at least 1).
size_t Utf8SequenceLength(std::string_view text, size_t i, size_t& illFormed)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    illFormed = 1;
    if (lead < 0x80)
        return 1;
    size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        if (lead == 0xE0)
            lo = 0xA0;  // no overlong forms
        if (lead == 0xED)
            hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        if (lead == 0xF0)
            lo = 0x90;
        if (lead == 0xF4)
            hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (size_t k = 1; k < need; ++k) {
        if (i + k >= text.size())
            return 0;
        const unsigned char b = byte(i + k);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
            return 0;
        illFormed = k + 1;
    }
    return need;
}

// Copies UTF-8 text with `mark` in place of each invalid byte, or of each longest
// ill-formed prefix when `perSequence`.
std::string MarkIllFormedUtf8(std::string_view text, std::string_view mark, bool perSequence)
{
    std::string out;
    out.reserve(text.size());
    size_t kept = 0;   // the well-formed run from here to i is copied in one piece
    size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t illFormed = 1;
        const size_t len = Utf8SequenceLength(text, i, illFormed);
        if (len == 0) {
            out.append(text.substr(kept, i - kept));
            out += mark;
            i += perSequence ? illFormed : 1;
            kept = i;
        } else {
            i += len;
        }
    }
    out.append(text.substr(kept, text.size() - kept));
    return out;
}

// One iconv descriptor from one code set to another; a code set iconv does not know
// leaves it closed.
class Converter {
public:
    Converter(std::string_view from, std::string_view to)
        : m_from(from), m_to(to), m_cd(iconv_open(m_to.c_str(), m_from.c_str())),
          m_shifts(m_cd != kNoConverter && TargetShifts(m_to))
    {
    }
    ~Converter()
    {
        if (m_cd != kNoConverter)
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Converts(std::string_view from, std::string_view to) const { return m_from == from && m_to == to; }
    bool IsOpen() const { return m_cd != kNoConverter; }

    // Appends the converted text to `out`, `mark` in place of each input byte iconv
    // rejects (of the whole character when the source is UTF-8 and the character is
    // well formed but not in the target).
    // The converter is left in its initial shift state, ready for the next text.
    void Convert(std::string_view text, bool fromUtf8, std::string_view mark, std::string& out)
    {
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char buffer[1024];
        while (inLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            const size_t r = iconv(m_cd, &in, &inLeft, &dst, &dstLeft);
            out.append(buffer, sizeof buffer - dstLeft);
            if (r != static_cast<size_t>(-1) || errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: mark it (in the initial shift state) and go on after it.
            if (m_shifts)
                AppendReturnToInitialState(out);
            out += mark;
            size_t skip = 1;
            if (fromUtf8) {
                size_t illFormed = 1;
                const size_t len = Utf8SequenceLength(std::string_view(in, inLeft), 0, illFormed);
                if (len > 1)
                    skip = len;
            }
            in += skip;
            inLeft -= skip;
        }
        if (m_shifts)
            AppendReturnToInitialState(out);
    }

private:
    // Stateful targets (ISO-2022-*) need their shift sequence back to the initial state.
    void AppendReturnToInitialState(std::string& out)
    {
        char buffer[64];
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        iconv(m_cd, nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, sizeof buffer - dstLeft);
    }

    // True when the target code set has shift states (ISO-2022-*, UTF-7, EBCDIC with
    // SO/SI): some character converted from UTF-8 leaves bytes to write on the way back
    // to the initial state. Stateless targets skip those extra iconv calls.
    static bool TargetShifts(const std::string& to)
    {
        iconv_t probe = iconv_open(to.c_str(), "UTF-8");
        if (probe == kNoConverter)
            return true;
        // Hiragana, Hangul, a CJK ideograph and e-acute.
        static const char* const kSamples[] = {"\xE3\x81\x82", "\xEA\xB0\x80", "\xE4\xB8\xAD", "\xC3\xA9"};
        bool shifts = false;
        for (const char* sample : kSamples) {
            char* in = const_cast<char*>(sample);
            size_t inLeft = std::strlen(sample);
            char buffer[64];
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            iconv(probe, &in, &inLeft, &dst, &dstLeft);
            const size_t converted = sizeof buffer - dstLeft;
            iconv(probe, nullptr, nullptr, &dst, &dstLeft);
            if (converted > 0 && sizeof buffer - dstLeft > converted)
                shifts = true;
            iconv(probe, nullptr, nullptr, nullptr, nullptr);
        }
        iconv_close(probe);
        return shifts;
    }

    std::string m_from;
    std::string m_to;
    iconv_t m_cd;
    bool m_shifts;
};

// Converters not in use, kept for the next call; each caller takes one out for the
// length of its conversion, so callers on several threads never share a descriptor.
// The one used last waits in a slot taken without a lock: the usual caller converts
// many short texts between the same two code sets.
class ConverterPool {
public:
    ~ConverterPool() { delete m_recent.exchange(nullptr); }

    std::unique_ptr<Converter> Take(std::string_view from, std::string_view to)
    {
        std::unique_ptr<Converter> recent(m_recent.exchange(nullptr));
        if (recent && recent->Converts(from, to))
            return recent;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (recent)
            KeepIdle(std::move(recent));
        for (auto& idle : m_idle) {
            if (idle->Converts(from, to)) {
                std::unique_ptr<Converter> found = std::move(idle);
                idle = std::move(m_idle.back());
                m_idle.pop_back();
                return found;
            }
        }
        return std::make_unique<Converter>(from, to);
    }

    void Give(std::unique_ptr<Converter> converter)
    {
        std::unique_ptr<Converter> displaced(m_recent.exchange(converter.release()));
        if (displaced) {
            std::lock_guard<std::mutex> lock(m_mutex);
            KeepIdle(std::move(displaced));
        }
    }

private:
    static constexpr size_t kMaxIdle = 8;

    void KeepIdle(std::unique_ptr<Converter> converter)
    {
        if (m_idle.size() >= kMaxIdle)
            m_idle.erase(m_idle.begin());
        m_idle.push_back(std::move(converter));
    }

    std::atomic<Converter*> m_recent{nullptr};
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Converter>> m_idle;
};

ConverterPool& Pool()
{
    static ConverterPool pool;
    return pool;
}

// Runs the pooled converter; false when iconv does not know one of the code sets.
bool RunConverter(std::string_view text, std::string_view from, std::string_view to, std::string_view mark,
                  std::string& out)
{
    std::unique_ptr<Converter> converter = Pool().Take(from, to);
    const bool open = converter->IsOpen();
    if (open) {
        out.reserve(text.size() * 2 + 8);
        converter->Convert(text, IsUtf8Name(from), mark, out);
    }
    Pool().Give(std::move(converter));
    return open;
}

std::string ConvertMarkingBytes(std::string_view text, std::string_view from, std::string_view to)
{
    const bool toUtf8 = IsUtf8Name(to);
    if (toUtf8 && IsUtf8Name(from))
        return SanitizeUtf8(text);
    std::string out;
    if (!RunConverter(text, from, to, toUtf8 ? kReplacementCharacter : "?", out))
        return toUtf8 ? SanitizeUtf8(text) : std::string(text);
    return out;
}

std::string ConvertMarkingSequences(std::string_view text, std::string_view from, std::string_view to)
{
    if (IsAscii(text))
        return std::string(text);
    const bool fromUtf8 = IsUtf8OrPlainLocaleName(from);
    const bool toUtf8 = IsUtf8OrPlainLocaleName(to);
    std::string clean = fromUtf8 ? MarkIllFormedUtf8(text, "?", true) : std::string(text);
    if (fromUtf8 && toUtf8)
        return clean;
    std::string out;
    if (!RunConverter(clean, fromUtf8 ? "UTF-8" : from, toUtf8 ? "UTF-8" : to, "?", out))
        return clean;
    return out;
}

}  // namespace

std::string ConvertText(std::string_view text, std::string_view from, std::string_view to, Replacement replacement)
{
    if (text.empty())
        return std::string();
    if (replacement == Replacement::kQuestionMarkPerSequence)
        return ConvertMarkingSequences(text, from, to);
    return ConvertMarkingBytes(text, from, to);
}

bool NamesUtf8(std::string_view codeSet, Replacement replacement)
{
    return replacement == Replacement::kQuestionMarkPerSequence ? IsUtf8OrPlainLocaleName(codeSet)
                                                                : IsUtf8Name(codeSet);
}

std::string SanitizeUtf8(std::string_view text)
{
    return MarkIllFormedUtf8(text, kReplacementCharacter, false);
}

void AppendUtf8(std::string& out, char32_t codePoint)
{
    uint32_t cp = codePoint;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string LocaleCodeSet()
{
    const char* cs = nl_langinfo(CODESET);
    if (cs == nullptr || *cs == '\0')
        return "UTF-8";
    const std::string name = Upper(cs);
    // The plain C locale counts as UTF-8.
    if (name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII" || name == "POSIX")
        return "UTF-8";
    return cs;
}

bool LocaleIsUtf8()
{
    return IsUtf8Name(LocaleCodeSet());
}

void SetLegacyCodePage(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_codePageMutex);
    g_legacyCodePage = name.empty() ? std::string("WINDOWS-1252") : name;
}

std::string GetLegacyCodePage()
{
    std::lock_guard<std::mutex> lock(g_codePageMutex);
    return g_legacyCodePage;
}

std::string LegacyToLocale(std::string_view text)
{
    return ConvertText(text, GetLegacyCodePage(), LocaleCodeSet());
}

std::string LocaleToLegacy(std::string_view text)
{
    return ConvertText(text, LocaleCodeSet(), GetLegacyCodePage());
}

std::string Utf8ToLocale(std::string_view text, Replacement replacement)
{
    if (replacement == Replacement::kQuestionMarkPerSequence) {
        // This policy reads the plain locale's code set names itself; no copy of the name.
        const char* codeSet = nl_langinfo(CODESET);
        return ConvertText(text, "UTF-8", codeSet == nullptr ? "" : codeSet, replacement);
    }
    return ConvertText(text, "UTF-8", LocaleCodeSet(), replacement);
}

std::string LocaleToUtf8(std::string_view text)
{
    return ConvertText(text, LocaleCodeSet(), "UTF-8");
}

}  // namespace rwplat
