/*
 * Keeps settings in a wxConfigBase: records of integers, a folder option and lists of recent
 * entries. Each record has a table that ties a value name to a member and a default, and its Load
 * and Save walk that table through two shared templates. The capacity methods turn stored sizes
 * into slot counts. A CMRUList has its slots fixed at construction, so ReadList must run on a list
 * already built to size. OpenUserConfig opens the per-user settings file.
 */
#include "Options.h"

#include <wx/fileconf.h>
#include <wx/filename.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace rwshell {

namespace {

// One integer field of a record with its value name and default.
template <typename Record>
struct IntField {
    // The name is the key in the settings, so renaming it makes Load miss the saved value and take
    // the default.
    const char* name;
    int Record::*member;
    int defaultValue;
};

template <typename Record, size_t N>
void LoadFields(wxConfigBase& config, Record& record, const IntField<Record> (&fields)[N])
{
    for (const auto& field : fields)
        record.*field.member = static_cast<int>(
            config.ReadLong(wxString::Format("%s/%s", kOptionSection, field.name), field.defaultValue));
}

template <typename Record, size_t N>
void SaveFields(wxConfigBase& config, const Record& record, const IntField<Record> (&fields)[N])
{
    for (const auto& field : fields)
        config.Write(wxString::Format("%s/%s", kOptionSection, field.name), static_cast<long>(record.*field.member));
}

const IntField<CStartupOptions> kStartupFields[] = {
    {"SavMRUFiles", &CStartupOptions::SavMRUFiles, 1},
    {"SavMRUExportDirs", &CStartupOptions::SavMRUExportDirs, 1},
    {"AutoSetExportDir", &CStartupOptions::AutoSetExportDir, 1},
    {"Operation", &CStartupOptions::Operation, 0},
    {"RecentFileListSize", &CStartupOptions::RecentFileListSize, kMaxListSize},
    {"ExportDirListSize", &CStartupOptions::ExportDirListSize, kMaxListSize},
};

// ApplicationLook is stored as the number of its command ID, so renumbering the IDs changes what
// saved settings mean.
const IntField<CAppLookOptions> kLookFields[] = {
    {"ApplicationLook", &CAppLookOptions::ApplicationLook, ID_VIEW_APPLOOK_OFF_2007_BLUE},
    {"HiColorIcons", &CAppLookOptions::HiColorIcons, 1},
    {"ShowToolTips", &CAppLookOptions::ShowToolTips, 1},
    {"ShowToolTipDescr", &CAppLookOptions::ShowToolTipDescr, 1},
    {"ShowKeyTips", &CAppLookOptions::ShowKeyTips, 1},
    {"RTLLayout", &CAppLookOptions::RTLLayout, 0},
};

const IntField<CExportFormats> kFormatFields[] = {
    {"Image", &CExportFormats::Image, 0},
    {"Text", &CExportFormats::Text, 0},
    {"Sound", &CExportFormats::Sound, 0},
    {"Video", &CExportFormats::Video, 0},
    {"Action", &CExportFormats::Action, 0},
};

const IntField<CScriptSearchOptions> kSearchFields[] = {
    {"ToUp", &CScriptSearchOptions::ToUp, 0},
    {"MatchWholeWord", &CScriptSearchOptions::MatchWholeWord, 0},
    {"IgnoreCase", &CScriptSearchOptions::IgnoreCase, 0},
    {"RegExpr", &CScriptSearchOptions::RegExpr, 0},
};

constexpr const char* kOpenFolderName = "OpenFolder";

int ClampListSize(int size)
{
    return std::clamp(size, 0, kMaxListSize);
}

}  // namespace

void CStartupOptions::Load(wxConfigBase& config) { LoadFields(config, *this, kStartupFields); }
void CStartupOptions::Save(wxConfigBase& config) const { SaveFields(config, *this, kStartupFields); }
// A list switched off gets capacity 0 whatever its stored size, and a CMRUList of size 0 refuses
// new entries.
int CStartupOptions::RecentFileCapacity() const { return SavMRUFiles ? ClampListSize(RecentFileListSize) : 0; }
int CStartupOptions::ExportDirCapacity() const { return SavMRUExportDirs ? ClampListSize(ExportDirListSize) : 0; }

void CAppLookOptions::Load(wxConfigBase& config) { LoadFields(config, *this, kLookFields); }
void CAppLookOptions::Save(wxConfigBase& config) const { SaveFields(config, *this, kLookFields); }
void CExportFormats::Load(wxConfigBase& config) { LoadFields(config, *this, kFormatFields); }
void CExportFormats::Save(wxConfigBase& config) const { SaveFields(config, *this, kFormatFields); }
void CScriptSearchOptions::Load(wxConfigBase& config) { LoadFields(config, *this, kSearchFields); }
void CScriptSearchOptions::Save(wxConfigBase& config) const { SaveFields(config, *this, kSearchFields); }

int LoadOpenFolderOption(wxConfigBase& config)
{
    return static_cast<int>(config.ReadLong(wxString::Format("%s/%s", kOptionSection, kOpenFolderName), 1));
}

void SaveOpenFolderOption(wxConfigBase& config, int value)
{
    config.Write(wxString::Format("%s/%s", kOptionSection, kOpenFolderName), static_cast<long>(value));
}

// The clamp comes before the cast, since a negative size cast to size_t would ask for a huge
// vector. Unused slots are empty strings.
CMRUList::CMRUList(std::string section, std::string entryFormat, int size, bool pathList)
    : m_section(std::move(section)), m_entryFormat(std::move(entryFormat)), m_pathList(pathList),
      m_entries(static_cast<size_t>(ClampListSize(size)))
{
}

bool CMRUList::AddEntry(const std::string& text)
{
    // Only path lists refuse empty or overlong text; the longest path taken has kMaxPathLength - 1
    // bytes.
    if (m_pathList && (text.empty() || text.size() >= kMaxPathLength))
        return false;
    if (m_entries.empty())
        return false;
    // The last slot is given up by default, so the loop need not compare it: a match there and no
    // match at all shift the same entries. With a, b, c, adding B finds slot 1 and gives B, a, c,
    // while adding d gives d, a, b.
    size_t slot = m_entries.size() - 1;
    for (size_t i = 0; i + 1 < m_entries.size(); ++i) {
        if (strcasecmp(m_entries[i].c_str(), text.c_str()) == 0) {
            slot = i;
            break;
        }
    }
    // Moves from the back because the ranges overlap by all but one slot; for slot 0 nothing
    // moves.
    std::move_backward(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(slot),
                       m_entries.begin() + static_cast<std::ptrdiff_t>(slot) + 1);
    m_entries.front() = text;
    return true;
}

// Stored names count from 1: index 0 with the format "File%d" gives "File1" after the section and
// a slash.
std::string CMRUList::EntryName(int index) const
{
    char name[64];
    std::snprintf(name, sizeof name, "%s/", m_section.c_str());
    std::string out = name;
    std::string format = m_entryFormat;
    size_t at = format.find("%d");
    if (at != std::string::npos)
        format.replace(at, 2, std::to_string(index + 1));
    return out + format;
}

void CMRUList::ReadList(wxConfigBase& config)
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_entries[i] = config.Read(EntryName(static_cast<int>(i)), wxString()).utf8_string();
}

void CMRUList::WriteList(wxConfigBase& config) const
{
    // With capacity 0 the stored group stays untouched, so entries saved earlier survive while the
    // list has no slots.
    if (m_entries.empty())
        return;
    // Clears entries left from a longer list, which the loop below would not overwrite.
    config.DeleteGroup(m_section);
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (!m_entries[i].empty())
            config.Write(EntryName(static_cast<int>(i)), wxString::FromUTF8(m_entries[i]));
}

std::string UserConfigPath()
{
    std::string base;
    // A relative XDG_CONFIG_HOME is passed over; HOME=/home/u then gives the base /home/u/.config.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        base = std::string(home) + "/.config";
    else
        base = "/tmp";
    return base + "/Orvane/Reelwright.conf";
}

std::unique_ptr<wxFileConfig> OpenUserConfig()
{
    wxFileName file(wxString::FromUTF8(UserConfigPath()));
    file.Mkdir(0700, wxPATH_MKDIR_FULL);
    auto config = std::make_unique<wxFileConfig>(wxString(), wxString(), file.GetFullPath(), wxString(),
                                                 wxCONFIG_USE_LOCAL_FILE);
    // Otherwise Read would expand text such as $NAME inside a stored path.
    config->SetExpandEnvVars(false);
    return config;
}

}  // namespace rwshell
