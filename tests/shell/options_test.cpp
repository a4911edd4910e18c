/*
 * Checks that option records and recent-entry lists come back from a configuration as they were
 * stored, and what they hold when nothing was stored. The restart tests share one cycle:
 * ConfigFrom parses text, records or lists save into the result, and SavedText turns it back into
 * text for a second ConfigFrom. That text is the sole link between the two halves, so a value kept
 * only in memory fails. The last test works on the process environment instead.
 */
#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/sstream.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Options.h"

using namespace rwshell;

namespace {

// A configuration that lives in memory and can be "restarted" from its saved text.
std::unique_ptr<wxFileConfig> ConfigFrom(const wxString& text)
{
    // The constructor parses the whole stream, so the stream may end with this function. A
    // configuration built this way has no file behind it, and its destructor writes nothing to
    // disk.
    wxStringInputStream in(text);
    return std::make_unique<wxFileConfig>(in);
}

wxString SavedText(wxFileConfig& config)
{
    wxStringOutputStream out;
    config.Save(out);
    return out.GetString();
}

// Every option record, read as the program reads them.
struct AllOptions {
    explicit AllOptions(wxConfigBase& config)
    {
        startup.Load(config);
        look.Load(config);
        formats.Load(config);
        search.Load(config);
    }
    CStartupOptions startup;
    CAppLookOptions look;
    CExportFormats formats;
    CScriptSearchOptions search;
};

}  // namespace

TEST(ShellOptions, FreshUserGetsTheDefaults)
{
    auto config = ConfigFrom("");
    AllOptions read(*config);
    const CStartupOptions& startup = read.startup;
    const CAppLookOptions& look = read.look;
    const CExportFormats& formats = read.formats;
    const CScriptSearchOptions& search = read.search;
    EXPECT_EQ(startup.SavMRUFiles, 1);
    EXPECT_EQ(startup.SavMRUExportDirs, 1);
    EXPECT_EQ(startup.AutoSetExportDir, 1);
    EXPECT_EQ(startup.Operation, 0);
    EXPECT_EQ(startup.RecentFileCapacity(), 16);
    EXPECT_EQ(startup.ExportDirCapacity(), 16);
    EXPECT_EQ(look.ApplicationLook, 215);
    EXPECT_EQ(look.HiColorIcons, 1);
    EXPECT_EQ(look.ShowToolTips, 1);
    EXPECT_EQ(look.ShowToolTipDescr, 1);
    EXPECT_EQ(look.ShowKeyTips, 1);
    EXPECT_EQ(look.RTLLayout, 0);
    // One sum stands for five checks as long as the flags are 0 or 1; a negative value could
    // cancel a positive one.
    EXPECT_EQ(formats.Image + formats.Text + formats.Sound + formats.Video + formats.Action, 0);
    EXPECT_EQ(search.ToUp + search.MatchWholeWord + search.IgnoreCase + search.RegExpr, 0);
    EXPECT_EQ(LoadOpenFolderOption(*config), 1);
}

TEST(ShellOptions, EveryRecordSurvivesARestartUnderItsValueNames)
{
    // The values set below differ from the fresh-user defaults, for instance size 5 against 16 and
    // look 219 against 215, so a key lost on the way would come back as its default and fail.
    auto config = ConfigFrom("");
    CStartupOptions startup;
    startup.SavMRUFiles = 0;
    startup.Operation = 2;
    startup.RecentFileListSize = 5;
    startup.ExportDirListSize = 7;
    CAppLookOptions look;
    look.ApplicationLook = 219;
    look.RTLLayout = 1;
    CExportFormats formats;
    formats.Sound = 1;
    formats.Action = 1;
    CScriptSearchOptions search;
    search.IgnoreCase = 1;
    search.RegExpr = 1;
    startup.Save(*config);
    look.Save(*config);
    formats.Save(*config);
    search.Save(*config);
    SaveOpenFolderOption(*config, 0);

    wxString text = SavedText(*config);
    // The keys are in the options group under the names other tools and users know.
    EXPECT_NE(text.Find("[Workspace/Option]"), wxNOT_FOUND) << text;
    for (const char* key : {"SavMRUFiles=0", "Operation=2", "RecentFileListSize=5", "ExportDirListSize=7",
                            "ApplicationLook=219", "RTLLayout=1", "Sound=1", "Action=1", "IgnoreCase=1",
                            "RegExpr=1", "OpenFolder=0"})
        EXPECT_NE(text.Find(key), wxNOT_FOUND) << key;

    auto restarted = ConfigFrom(text);
    AllOptions again(*restarted);
    const CStartupOptions& startup2 = again.startup;
    const CAppLookOptions& look2 = again.look;
    const CExportFormats& formats2 = again.formats;
    const CScriptSearchOptions& search2 = again.search;
    EXPECT_EQ(startup2.SavMRUFiles, 0);
    EXPECT_EQ(startup2.Operation, 2);
    // The size in the file is still 5, but SavMRUFiles is 0 and wins. Saving of export folders was
    // left on, so their 7 comes through.
    EXPECT_EQ(startup2.RecentFileCapacity(), 0);  // switched off: no list at all
    EXPECT_EQ(startup2.ExportDirCapacity(), 7);
    EXPECT_EQ(look2.ApplicationLook, 219);
    EXPECT_EQ(look2.RTLLayout, 1);
    EXPECT_EQ(formats2.Sound, 1);
    EXPECT_EQ(formats2.Action, 1);
    EXPECT_EQ(formats2.Image, 0);
    EXPECT_EQ(search2.IgnoreCase, 1);
    EXPECT_EQ(search2.RegExpr, 1);
    EXPECT_EQ(search2.ToUp, 0);
    EXPECT_EQ(LoadOpenFolderOption(*restarted), 0);
}

TEST(ShellOptions, ListSizesReadFromTheFileAreClampedTo0Through16)
{
    struct Case {
        const char* stored;
        int capacity;
    };
    const Case cases[] = {{"-5", 0}, {"0", 0}, {"1", 1}, {"16", 16}, {"17", 16}, {"2000000000", 16}};
    for (const Case& c : cases) {
        // Neither SavMRUFiles nor SavMRUExportDirs is written here, so both keep their default of
        // 1 and a capacity of 0 can only come from the size.
        auto config = ConfigFrom(wxString::Format("[Workspace/Option]\nRecentFileListSize=%s\nExportDirListSize=%s\n",
                                                  c.stored, c.stored));
        CStartupOptions startup;
        startup.Load(*config);
        EXPECT_EQ(startup.RecentFileCapacity(), c.capacity) << c.stored;
        EXPECT_EQ(startup.ExportDirCapacity(), c.capacity) << c.stored;
        CMRUList list(kRecentFileSection, "File%d", startup.RecentFileListSize, true);
        EXPECT_EQ(list.GetSize(), c.capacity) << c.stored;
    }
}

TEST(ShellMRUList, AddingMovesAnEqualEntryUpOrDropsTheLast)
{
    // Three slots show both outcomes: adding a known path again keeps the count at three, while a
    // fourth distinct path pushes one out. AddEntry returns true either way.
    CMRUList list(kExportDirSection, "Path%d", 3, true);
    EXPECT_TRUE(list.AddEntry("/a"));
    EXPECT_TRUE(list.AddEntry("/B"));
    EXPECT_TRUE(list.AddEntry("/c"));
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/c", "/B", "/a"}));
    // The same path in other letter case moves up, written as newly given.
    EXPECT_TRUE(list.AddEntry("/b"));
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/b", "/c", "/a"}));
    // A new entry into a full list drops the last one.
    EXPECT_TRUE(list.AddEntry("/d"));
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/d", "/b", "/c"}));
}

TEST(ShellMRUList, AnEntryThatCannotBeAddedLeavesTheListAsItWas)
{
    CMRUList paths(kExportDirSection, "Path%d", 4, true);
    const std::string longPath = "/" + std::string(1000, 'x');
    EXPECT_TRUE(paths.AddEntry(longPath));  // long paths are kept whole
    EXPECT_TRUE(paths.AddEntry("/second"));
    EXPECT_EQ(paths[1], longPath);
    // This copy shows that the two refused calls neither reorder nor drop anything. The
    // 5000-character text is refused although the 1001-character path above was kept.
    const std::vector<std::string> before = paths.Entries();
    EXPECT_FALSE(paths.AddEntry(std::string(5000, 'x')));
    EXPECT_FALSE(paths.AddEntry(std::string()));
    EXPECT_EQ(paths.Entries(), before);
    // A free-text list takes long text; a list of no slots takes nothing.
    CMRUList searches(kScriptSearchSection, "Script%d", 16, false);
    EXPECT_TRUE(searches.AddEntry(std::string(300, 'x')));
    CMRUList none(kExportDirSection, "Path%d", 0, true);
    EXPECT_FALSE(none.AddEntry("/a"));
    EXPECT_EQ(none.GetSize(), 0);
}

TEST(ShellMRUList, ListsSurviveARestartInTheirOwnSections)
{
    auto config = ConfigFrom("");
    CMRUList searches(kScriptSearchSection, "Script%d", 16, false);
    // Seventeen additions to sixteen slots leave text 17 down to text 2, newest first. Numbering
    // in the file starts at 1, so text 17 becomes Script1.
    for (int i = 1; i <= 17; ++i)
        searches.AddEntry("text " + std::to_string(i));
    searches.WriteList(*config);
    // The leading slash makes these names absolute, so the lookups do not depend on the
    // configuration's current path.
    EXPECT_TRUE(config->HasGroup("/Scripts Search List"));
    EXPECT_EQ(config->Read("/Scripts Search List/Script1"), "text 17");
    EXPECT_EQ(config->Read("/Scripts Search List/Script16"), "text 2") << "the 17th addition drops the oldest";
    EXPECT_FALSE(config->HasEntry("/Scripts Search List/Script17"));
    wxString text = SavedText(*config);

    auto restarted = ConfigFrom(text);
    CMRUList again(kScriptSearchSection, "Script%d", 16, false);
    again.ReadList(*restarted);
    EXPECT_EQ(again.Entries(), searches.Entries());
}

TEST(ShellOptions, UserConfigFollowsXdgConfigHome)
{
    // Restores one environment variable at the end of the test.
    struct SavedVariable {
        explicit SavedVariable(const char* name) : name(name)
        {
            // The value is copied because the pointer from getenv may go stale after setenv. The
            // flag keeps an unset variable apart from an empty one, so the destructor can unset it
            // again.
            const char* value = std::getenv(name);
            had = value != nullptr;
            if (had)
                old = value;
        }
        ~SavedVariable()
        {
            if (had)
                setenv(name, old.c_str(), 1);
            else
                unsetenv(name);
        }
        const char* name;
        bool had = false;
        std::string old;
    };
    // Both must be constructed before the first setenv, or they would record the test's own
    // values. Their destructors also run when an expectation fails.
    SavedVariable xdg("XDG_CONFIG_HOME");
    SavedVariable home("HOME");
    setenv("XDG_CONFIG_HOME", "/tmp/rw-xdg", 1);
    EXPECT_EQ(UserConfigPath(), "/tmp/rw-xdg/Orvane/Reelwright.conf");
    // A relative path is not accepted as the root, so the result falls back to .config under HOME.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(UserConfigPath(), "/home/someone/.config/Orvane/Reelwright.conf");
}
