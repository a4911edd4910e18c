/*
 * Runs each request to a script library as one closed step: lock, load, find the entry points,
 * call, copy the strings, free the result, unload. The lock is declared before the library object,
 * so destruction in reverse order closes the library while the lock is still held. The two
 * libraries have separate locks, so a call into one does not wait for the other.
 */
#include "ScriptLibraries.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <mutex>

#include "FilePaths.h"
#include "Ostrelin.h"
#include "Quillon.h"

namespace {

// One lock per library: its calls are serialised process-wide, whoever makes them.
std::mutex& ActionScriptLibraryLock()
{
    // A local static is created on the first call, and the language makes that safe between
    // threads.
    static std::mutex lock;
    return lock;
}

std::mutex& AbcLibraryLock()
{
    static std::mutex lock;
    return lock;
}

// A library loaded from the program folder for the length of one call.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* fileName)
    {
        const std::string path = MakeProgramPath(nullptr, fileName);
        struct stat st;
        // dlopen searches the library path for a bare name: only a real file beside
        // the program is loaded.
        if (path.find('/') == std::string::npos || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return;
        // RTLD_NOW makes a library with unresolved functions fail here, leaving the handle null,
        // instead of in the middle of a call; RTLD_LOCAL keeps its symbols from resolving those of
        // libraries loaded later.
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~LoadedLibrary()
    {
        if (m_handle != nullptr)
            dlclose(m_handle);
    }
    // A copy would close the same handle twice.
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // F must match the real signature of the entry point, since dlsym gives only an address. Null
    // when the library did not load or lacks the name.
    template <typename F>
    F Find(const char* name) const
    {
        return m_handle == nullptr ? nullptr : reinterpret_cast<F>(dlsym(m_handle, name));
    }

private:
    void* m_handle = nullptr;
};

// Building a std::string from a null pointer is undefined, so null becomes an empty text.
std::string CopyText(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

std::string ReadActionScriptText(const unsigned char* data, int length, int kind, int swfVersion)
{
    if (data == nullptr || length <= 0)
        return std::string();
    std::lock_guard<std::mutex> lock(ActionScriptLibraryLock());
    const LoadedLibrary library(kActionScriptLibraryName);
    const auto readAS = library.Find<ReadASFunc>("ReadAS");
    const auto freeAS = library.Find<FreeASFunc>("FreeAS");
    // Both are required before the call: without freeAS the returned text could not be released.
    if (readAS == nullptr || freeAS == nullptr)
        return std::string();
    char* text = readAS(data, length, kind, swfVersion, kFormattedSource);
    std::string result = CopyText(text);
    freeAS(text);
    return result;
}

std::vector<AbcClassText> ReadAbcClassTexts(const unsigned char* doAbcBody, int length)
{
    std::vector<AbcClassText> classes;
    if (doAbcBody == nullptr || length <= 0)
        return classes;
    std::lock_guard<std::mutex> lock(AbcLibraryLock());
    const LoadedLibrary library(kAbcLibraryName);
    const auto parseABC = library.Find<ParseABCProc>("ParseABC");
    const auto freeABC = library.Find<FreeABCProc>("FreeABC");
    if (parseABC == nullptr || freeABC == nullptr)
        return classes;
    AbcClassList* list = parseABC(doAbcBody, length);
    if (list != nullptr && list->entries != nullptr && list->count > 0) {
        classes.reserve(static_cast<size_t>(list->count));
        for (int i = 0; i < list->count; ++i) {
            const AbcClassEntry& entry = list->entries[i];
            // Each string is copied because the entries belong to the list that freeABC releases
            // below.
            classes.push_back(AbcClassText{CopyText(entry.package), CopyText(entry.name), CopyText(entry.source)});
        }
    }
    freeABC(list);
    return classes;
}
