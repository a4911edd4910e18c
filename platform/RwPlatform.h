// Stand-ins for the operating-system services of the libraries and the program:
// text conversion between code sets, the folder of a loaded module, and a
// thread-safe message queue that can receive posted work messages.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "WorkContext.h"

namespace rwplat {

// The code set of the current locale (LC_CTYPE); "UTF-8" for the C/POSIX locale.
std::string LocaleCodeSet();
bool LocaleIsUtf8();

// The library-wide legacy 8-bit code page of old movies (default "WINDOWS-1252").
void SetLegacyCodePage(const std::string& name);
std::string GetLegacyCodePage();

// Converts text between two iconv code sets. Whatever cannot be converted is replaced
// ('?' in the target, U+FFFD for UTF-8 targets); never fails, never drops the string.
std::string ConvertText(std::string_view text, const std::string& from, const std::string& to);

std::string LegacyToLocale(std::string_view text);
std::string Utf8ToLocale(std::string_view text);
std::string LocaleToUtf8(std::string_view text);
// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view text);

// The folder (without trailing '/') of the module file that contains address.
std::string ModuleFolderOf(const void* address);

// A message posted to a CPostQueue.
struct PostedMessage {
    unsigned message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// Thread-safe queue of posted messages; any thread posts, one thread takes them.
class CPostQueue : public CNotifyTarget {
public:
    void Post(unsigned message, uintptr_t wParam, intptr_t lParam) override;
    bool TryTake(PostedMessage& out);
    // Waits up to timeoutMs milliseconds for a message.
    bool WaitTake(PostedMessage& out, int timeoutMs);
    size_t Size() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<PostedMessage> m_queue;
};

}  // namespace rwplat
