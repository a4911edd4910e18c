#include "RwPlatform.h"

#include <dlfcn.h>
#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace rwplat {

namespace {

std::mutex g_codePageMutex;
std::string g_legacyCodePage = "WINDOWS-1252";

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool IsUtf8Name(const std::string& name)
{
    const std::string u = Upper(name);
    return u == "UTF-8" || u == "UTF8";
}

// Length of the valid UTF-8 sequence at p (n bytes available), 0 when invalid.
size_t Utf8SequenceLength(const unsigned char* p, size_t n)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return len;
}

}  // namespace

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

std::string SanitizeUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const size_t len = Utf8SequenceLength(p + i, n - i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(reinterpret_cast<const char*>(p + i), len);
            i += len;
        }
    }
    return out;
}

std::string ConvertText(std::string_view text, const std::string& from, const std::string& to)
{
    if (text.empty())
        return std::string();
    const bool toUtf8 = IsUtf8Name(to);
    if (IsUtf8Name(from) && toUtf8)
        return SanitizeUtf8(text);
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Unknown code set: keep the bytes, made safe for a UTF-8 target.
        return toUtf8 ? SanitizeUtf8(text) : std::string(text);
    }
    const bool fromUtf8 = IsUtf8Name(from);
    const char* replacement = toUtf8 ? "\xEF\xBF\xBD" : "?";
    std::string out;
    out.reserve(text.size() * 2 + 8);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        out.append(buffer, sizeof buffer - dstLeft);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: replace one input byte and go on.
            out += replacement;
            size_t skip = 1;
            if (fromUtf8) {
                const size_t len = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(in), inLeft);
                if (len > 1)
                    skip = len;
            }
            in += skip;
            inLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    // Flush any shift state.
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, sizeof buffer - dstLeft);
    iconv_close(cd);
    return out;
}

std::string LegacyToLocale(std::string_view text)
{
    return ConvertText(text, GetLegacyCodePage(), LocaleCodeSet());
}

std::string Utf8ToLocale(std::string_view text)
{
    return ConvertText(text, "UTF-8", LocaleCodeSet());
}

std::string LocaleToUtf8(std::string_view text)
{
    return ConvertText(text, LocaleCodeSet(), "UTF-8");
}

std::string ModuleFolderOf(const void* address)
{
    Dl_info info;
    std::memset(&info, 0, sizeof info);
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return ".";
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

void CPostQueue::Post(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(PostedMessage{message, wParam, lParam});
    }
    m_ready.notify_one();
}

bool CPostQueue::TryTake(PostedMessage& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_queue.empty())
        return false;
    out = m_queue.front();
    m_queue.pop_front();
    return true;
}

bool CPostQueue::WaitTake(PostedMessage& out, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_ready.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_queue.empty(); }))
        return false;
    out = m_queue.front();
    m_queue.pop_front();
    return true;
}

size_t CPostQueue::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

}  // namespace rwplat
