// Helpers of the corpus-wide tests of both script libraries: loading a library the way
// its callers do, a watchdog that names the block being decompiled when something goes
// wrong, and pulling names and literals out of ActionScript source text.
#pragma once

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define RW_CORPUS_HAS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RW_CORPUS_HAS_SANITIZER 1
#endif
#endif
#ifdef RW_CORPUS_HAS_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

namespace rwcorpus {

// A script library opened from the output folder, as the program opens it beside itself.
class Library {
public:
    explicit Library(std::string fileName) : m_path(std::string(RW_OUTPUT_DIR) + "/" + std::move(fileName)) {}
    ~Library() { Close(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool Open()
    {
        Close();
        m_handle = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle == nullptr) {
            const char* err = dlerror();
            m_error = err != nullptr ? err : "dlopen failed";
        }
        return m_handle != nullptr;
    }

    void Close()
    {
        if (m_handle != nullptr) dlclose(m_handle);
        m_handle = nullptr;
    }

    // Whether the file is still mapped into the process.
    bool IsMapped() const
    {
        void* h = dlopen(m_path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h == nullptr) return false;
        dlclose(h);
        return true;
    }

    template <typename F>
    F Get(const char* name) const
    {
        return m_handle == nullptr ? nullptr : reinterpret_cast<F>(dlsym(m_handle, name));
    }

    const std::string& Path() const { return m_path; }
    const std::string& Error() const { return m_error; }

private:
    std::string m_path;
    std::string m_error;
    void* m_handle = nullptr;
};

// Names the block in work when the sanitizers stop the process, and stops a call that
// runs far past any sane time, naming it too.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds hardLimit) : m_limit(hardLimit)
    {
        Current() = this;
#ifdef RW_CORPUS_HAS_SANITIZER
        __sanitizer_set_death_callback(&Watchdog::OnDeath);
#endif
        m_thread = std::thread([this] { Run(); });
    }

    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
#ifdef RW_CORPUS_HAS_SANITIZER
        __sanitizer_set_death_callback(nullptr);
#endif
        Current() = nullptr;
    }

    void Begin(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_what = what;
        m_start = std::chrono::steady_clock::now();
        m_busy = true;
    }

    // Returns the seconds the call took.
    double End()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_busy = false;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    static Watchdog*& Current()
    {
        static Watchdog* current = nullptr;
        return current;
    }

    static void OnDeath()
    {
        if (Watchdog* w = Current()) {
            std::fprintf(stderr, "\n*** stopped while decompiling: %s\n", w->m_what.c_str());
        }
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            m_wake.wait_for(lock, std::chrono::seconds(1));
            if (m_busy && std::chrono::steady_clock::now() - m_start > m_limit) {
                std::fprintf(stderr, "\n*** still decompiling after %lld s: %s\n",
                             static_cast<long long>(m_limit.count()), m_what.c_str());
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    std::chrono::seconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    std::string m_what;
    std::chrono::steady_clock::time_point m_start;
    bool m_busy = false;
    bool m_stop = false;
};

inline bool ReadTextFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    text = ss.str();
    return true;
}

// The source with comments and string literals blanked out, so that names are only
// taken from code.
inline std::string CodeOnly(const std::string& src)
{
    std::string out = src;
    size_t i = 0;
    while (i < out.size()) {
        if (out.compare(i, 2, "//") == 0) {
            while (i < out.size() && out[i] != '\n') out[i++] = ' ';
        } else if (out.compare(i, 2, "/*") == 0) {
            size_t end = out.find("*/", i + 2);
            end = end == std::string::npos ? out.size() : end + 2;
            for (; i < end; ++i) {
                if (out[i] != '\n') out[i] = ' ';
            }
        } else if (out[i] == '"' || out[i] == '\'') {
            const char q = out[i];
            out[i++] = ' ';
            while (i < out.size() && out[i] != q && out[i] != '\n') {
                if (out[i] == '\\' && i + 1 < out.size()) out[i++] = ' ';
                out[i++] = ' ';
            }
            if (i < out.size() && out[i] == q) out[i++] = ' ';
        } else {
            ++i;
        }
    }
    return out;
}

// String literals of the source (either quote), without escapes, in order of appearance.
inline std::vector<std::string> PlainStringLiterals(const std::string& src)
{
    std::vector<std::string> found;
    size_t i = 0;
    while (i < src.size()) {
        if (src.compare(i, 2, "//") == 0) {
            while (i < src.size() && src[i] != '\n') ++i;
        } else if (src.compare(i, 2, "/*") == 0) {
            const size_t end = src.find("*/", i + 2);
            i = end == std::string::npos ? src.size() : end + 2;
        } else if (src[i] == '"' || src[i] == '\'') {
            const char q = src[i++];
            std::string lit;
            bool plain = true;
            while (i < src.size() && src[i] != q && src[i] != '\n') {
                if (src[i] == '\\') {
                    plain = false;
                    ++i;
                }
                if (i < src.size()) lit += src[i++];
            }
            ++i;
            if (plain) found.push_back(lit);
        } else {
            ++i;
        }
    }
    return found;
}

// Names declared with `function name` in the code.
inline std::set<std::string> FunctionNames(const std::string& code)
{
    std::set<std::string> names;
    static const std::regex re(R"(\bfunction\s+(?:get\s+|set\s+)?([A-Za-z_$][A-Za-z0-9_$]*))");
    for (std::sregex_iterator it(code.begin(), code.end(), re), end; it != end; ++it) names.insert((*it)[1].str());
    return names;
}

// Whether the whole word occurs in the text.
inline bool HasWord(const std::string& text, const std::string& word)
{
    size_t pos = 0;
    auto isIdent = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    };
    while ((pos = text.find(word, pos)) != std::string::npos) {
        const bool before = pos == 0 || !isIdent(text[pos - 1]);
        const bool after = pos + word.size() >= text.size() || !isIdent(text[pos + word.size()]);
        if (before && after) return true;
        pos += 1;
    }
    return false;
}

}  // namespace rwcorpus
