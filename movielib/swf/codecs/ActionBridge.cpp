// Loading the ActionScript 1/2 library around one decompilation.
#include "swf/codecs/ActionBridge.h"

#include <dlfcn.h>
#include <unistd.h>

#include "swf/io/BufManager.h"

namespace {

typedef char* (*ReadASFn)(const unsigned char*, int, int, int, int);
typedef void (*FreeASFn)(char*);

// While this is null, calls go to the script library; it is shared by the whole process and has no
// lock.
ActionScriptSource s_source = nullptr;

std::string ScriptLibraryPath()
{
    return MakeModulePath("libQuillon.so");
}

}  // namespace

void SetActionScriptSource(ActionScriptSource source)
{
    s_source = source;
}

std::string DecompileActionScript(const unsigned char* data, int length, int kind, int version, int outMode)
{
    // The replacement gets the arguments before the null and length checks below, so it also sees
    // empty blocks.
    if (s_source != nullptr)
        return s_source(data, length, kind, version, outMode);
    std::string result;
    if (data == nullptr || length <= 0)
        return result;
    const std::string path = ScriptLibraryPath();
    if (access(path.c_str(), F_OK) != 0)
        return result;
    // RTLD_NOW makes unresolved functions fail here, as an empty result, rather than during the
    // call; RTLD_LOCAL keeps the library's symbols out of later lookups.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return result;
    auto readAS = reinterpret_cast<ReadASFn>(dlsym(module, "ReadAS"));
    if (readAS == nullptr) {
        dlclose(module);
        return result;
    }
    char* text = readAS(data, length, kind, version, outMode);
    // The text is copied before FreeAS releases it and dlclose may unmap the library.
    if (text != nullptr)
        result = text;
    auto freeAS = reinterpret_cast<FreeASFn>(dlsym(module, "FreeAS"));
    if (freeAS != nullptr && text != nullptr)
        freeAS(text);
    dlclose(module);
    return result;
}
