// The settings that survive a restart: four option records, the OpenFolder switch and
// the most-recently-used lists, kept in the user's configuration file.
#pragma once

#include <memory>
#include <string>
#include <vector>

class wxConfigBase;
class wxFileConfig;

namespace rwshell {

inline constexpr int kMaxListSize = 16;
// Longest path a path list keeps (the system's PATH_MAX); paths are never cut.
inline constexpr size_t kMaxPathLength = 4096;

// Group names inside the configuration file.
inline constexpr const char* kOptionSection = "/Workspace/Option";
inline constexpr const char* kRecentFileSection = "/Recent File List";
inline constexpr const char* kExportDirSection = "/Export Dir List";
inline constexpr const char* kScriptSearchSection = "/Scripts Search List";

// What the program does at start-up.
enum class StartupOperation : int { Nothing = 0, ReopenLastMovie = 1, ShowLastFolder = 2 };

struct CStartupOptions {
    int SavMRUFiles = 1;
    int SavMRUExportDirs = 1;
    int AutoSetExportDir = 1;
    int Operation = 0;
    int RecentFileListSize = kMaxListSize;
    int ExportDirListSize = kMaxListSize;

    void Load(wxConfigBase& config);
    void Save(wxConfigBase& config) const;
    // The list sizes the program uses: 0 when the list is switched off, else the stored
    // size clamped to 0..16.
    int RecentFileCapacity() const;
    int ExportDirCapacity() const;
};

// Look command ids.
enum LookId : int {
    ID_VIEW_APPLOOK_FIRST = 210,
    ID_VIEW_APPLOOK_OFF_2007_BLUE = 215,
    ID_VIEW_APPLOOK_OFF_2007_BLACK = 216,
    ID_VIEW_APPLOOK_OFF_2007_SILVER = 217,
    ID_VIEW_APPLOOK_OFF_2007_AQUA = 218,
    ID_VIEW_APPLOOK_WINDOWS_7 = 219,
};

struct CAppLookOptions {
    int ApplicationLook = ID_VIEW_APPLOOK_OFF_2007_BLUE;
    int HiColorIcons = 1;
    int ShowToolTips = 1;
    int ShowToolTipDescr = 1;
    int ShowKeyTips = 1;
    int RTLLayout = 0;

    void Load(wxConfigBase& config);
    void Save(wxConfigBase& config) const;
};

struct CExportFormats {
    int Image = 0;
    int Text = 0;
    int Sound = 0;
    int Video = 0;
    int Action = 0;

    void Load(wxConfigBase& config);
    void Save(wxConfigBase& config) const;
};

struct CScriptSearchOptions {
    int ToUp = 0;
    int MatchWholeWord = 0;
    int IgnoreCase = 0;
    int RegExpr = 0;

    void Load(wxConfigBase& config);
    void Save(wxConfigBase& config) const;
};

// The frame's OpenFolder switch (default 1).
int LoadOpenFolderOption(wxConfigBase& config);
void SaveOpenFolderOption(wxConfigBase& config, int value);

// A most-recently-used list with a fixed number of slots, most recent first.
class CMRUList {
public:
    // section: the configuration group; entryFormat: the entry name with one "%d"
    // (numbered from 1); pathList: the entries are file-system paths.
    CMRUList(std::string section, std::string entryFormat, int size, bool pathList);

    int GetSize() const { return static_cast<int>(m_entries.size()); }
    const std::string& operator[](int index) const { return m_entries[static_cast<size_t>(index)]; }
    const std::vector<std::string>& Entries() const { return m_entries; }
    std::string GetFirstEntry() const { return m_entries.empty() ? std::string() : m_entries.front(); }

    // Puts text at the top; an equal entry (ignoring case) among the first size-1 moves
    // up, else the last one drops out. A path list refuses an empty or too long path
    // and stays as it was; the result says whether the text was added.
    bool AddEntry(const std::string& text);

    void ReadList(wxConfigBase& config);
    void WriteList(wxConfigBase& config) const;

private:
    std::string EntryName(int index) const;

    std::string m_section;
    std::string m_entryFormat;
    bool m_pathList;
    std::vector<std::string> m_entries;
};

// The configuration file of the user: $XDG_CONFIG_HOME (or ~/.config) /Orvane/Reelwright.conf.
std::string UserConfigPath();
// Opens (or starts) the user's configuration file.
std::unique_ptr<wxFileConfig> OpenUserConfig();

}  // namespace rwshell
