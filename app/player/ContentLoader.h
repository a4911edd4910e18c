// What a movie's scripts load: other movies into clips and levels (loadMovie, loadMovieNum,
// MovieClipLoader), variables (loadVariables), the text of LoadVars and XML objects and the
// sounds of Sound objects (whose plays it follows to tell them when they end).
// Only files beside the movie are read: a plain relative name inside the movie's folder,
// never an absolute path, a parent folder or an address with a scheme, which answer as a
// failed load. Files are bounded in size and count. Loads are served at the start of the
// frame after the one that asked, with the events the Flash Player gives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MovieDefinition.h"
#include "avm1/Machine.h"

namespace rwplayer {

class ClipInstance;
class ScriptRunner;

// The file a script's address names inside folder, or nothing when it names none there.
std::optional<std::filesystem::path> LocalFileFor(const std::string& folder, const std::string& url);
// Loaded text as scripts see it: without a byte order mark; from version 6 UTF-8 (UTF-16 by
// its mark; a file that is not valid UTF-8 read leniently), before it Windows-1252. With
// System.useCodepage set, the system's code page is taken to be the one the text fits:
// UTF-8, else Shift-JIS when it has double-byte characters and nothing else, else
// Windows-1252.
std::string ScriptTextOf(const std::vector<uint8_t>& bytes, int version, bool codepage = false);

class ContentLoader {
public:
    static constexpr uintmax_t kMaxFileBytes = 32u << 20;
    static constexpr size_t kMaxWaiting = 256;
    // Movies read in all (each file once), and their bytes.
    static constexpr size_t kMaxLoadedMovies = 64;
    static constexpr uintmax_t kMaxLoadedBytes = 128u << 20;
    static constexpr int kMaxLevel = 65535;

    ContentLoader(ScriptRunner& runner, std::string folder, int version);
    ~ContentLoader();

    bool Queue(const avm1::LoadRequest& request);
    // Serves the loads asked for before this call.
    void Serve();
    // The root of level n (n > 0), or null.
    ClipInstance* Level(int n) const;
    const std::map<int, std::unique_ptr<ClipInstance>>& Levels() const { return m_levels; }
    void MarkRoots(const std::function<void(avm1::Object*)>& mark) const;

private:
    void ServeText(const avm1::LoadRequest& request);
    void ServeVariables(const avm1::LoadRequest& request);
    void ServeMovie(const avm1::LoadRequest& request);
    void ServeSound(const avm1::LoadRequest& request);
    // Tells the Sound objects followed of the plays that ended.
    void EndPlays();
    // The clip a request loads into; a level made when a movie comes for it.
    ClipInstance* TargetOf(const avm1::LoadRequest& request, bool makeLevel);
    std::shared_ptr<const MovieDefinition> ReadMovie(const std::string& url, double& size);
    std::optional<std::vector<uint8_t>> ReadFile(const std::string& url) const;
    bool LoadPicture(MovieDefinition& movie, const std::string& url) const;
    std::shared_ptr<const MovieDefinition> EmptyMovieFor(const std::string& url);
    std::optional<std::string> ReadText(const std::string& url) const;
    void Broadcast(avm1::Object* loader, const char* event, std::vector<avm1::Value> args);
    void Unload(ClipInstance& clip, int level);

    ScriptRunner& m_runner;
    std::string m_folder;
    int m_version;
    std::vector<avm1::LoadRequest> m_waiting;
    // By path; they outlive the clips showing them.
    std::map<std::string, std::shared_ptr<const MovieDefinition>> m_movies;
    uintmax_t m_bytesRead = 0;
    std::shared_ptr<MovieDefinition> m_empty;                        // what an unloaded clip shows
    std::map<int, std::unique_ptr<ClipInstance>> m_levels;
    std::set<avm1::Object*> m_playing;   // Sound objects with plays to follow
};

}  // namespace rwplayer
