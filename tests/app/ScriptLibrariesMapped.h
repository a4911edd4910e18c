// Keeps both script libraries mapped while it lives, so that a corpus walk's many script
// texts load and unload them by reference count instead of mapping them anew each time.
// The libraries then add the raw text's trailing white space only to the first text of
// the walk (their once-flag is per load).
#pragma once

#include <dlfcn.h>

#include <string>

namespace apptest {

class ScriptLibrariesMapped {
public:
    explicit ScriptLibrariesMapped(const std::string& folder)
        : m_quillon(dlopen((folder + "/libQuillon.so").c_str(), RTLD_NOW)),
          m_ostrelin(dlopen((folder + "/libOstrelin.so").c_str(), RTLD_NOW))
    {
    }
    ~ScriptLibrariesMapped()
    {
        if (m_ostrelin != nullptr)
            dlclose(m_ostrelin);
        if (m_quillon != nullptr)
            dlclose(m_quillon);
    }
    ScriptLibrariesMapped(const ScriptLibrariesMapped&) = delete;
    ScriptLibrariesMapped& operator=(const ScriptLibrariesMapped&) = delete;

private:
    void* m_quillon;
    void* m_ostrelin;
};

}  // namespace apptest
