/*
 * Checks help lookup in two stages. The first test passes topic paths and pane names through the
 * lookup functions, without starting wxWidgets, and sees which page comes back and whether it was
 * a real match. The second opens the built book in the folder RW_HELP_BOOK_DIR and compares it
 * with the HelpTopics table, both as raw text and through wxWidgets' own help reader, so table and
 * book cannot drift apart.
 */
#include <gtest/gtest.h>

#include <wx/html/helpdata.h>
#include <wx/init.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "HelpTopics.h"

using namespace rwshell;

namespace {

// A file that cannot be opened gives an empty string rather than an error, so the searches in its
// text then fail.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(ShellHelp, TopicPathsFindTheirPagesWhateverTheirCaseOrEscapes)
{
    // The start page comes from the lookup itself, so the fallback rows below hold whatever page
    // it is.
    const std::string intro = FindHelpPage(kHelpIntroduction).page;
    struct Case {
        const char* topic;
        const char* page;  // nullptr: the start page stands in
        bool found;
    };
    const Case cases[] = {
        {"interface/Explorer%20window.html", "interface/explorer-window.html", true},
        {"INTERFACE/explorer window.html", "interface/explorer-window.html", true},
        {"interface/resource%20panel.html", "interface/resource-panel.html", true},
        {"interface/tag%20information.html", "interface/tag-information.html", true},
        {"interface/movie%20Information.html", "interface/movie-information.html", true},
        {"welcome/introduction.htm", "welcome/introduction.htm", true},
        {"welcome/introduction.html", nullptr, false},
        {"interface/resource%2", nullptr, false},
        {"%", nullptr, false},
        {"", nullptr, false},
        {"../../etc/passwd", nullptr, false},
    };
    for (const Case& c : cases) {
        HelpPage page = FindHelpPage(c.topic);
        EXPECT_EQ(page.page, c.page != nullptr ? c.page : intro) << c.topic;
        EXPECT_EQ(page.found, c.found) << c.topic;
    }
    // Only a percent sign with two hex digits is decoded: %20 becomes a space, while %zz and the
    // cut-off %4 stay as they are.
    EXPECT_EQ(DecodePercentEscapes("a%20b%zz%4"), "a b%zz%4");

    // Each pane has its own topic; anything else gets the start page.
    for (const char* pane : {"explorer", "resource", "movieinfo", "taginfo"}) {
        EXPECT_TRUE(FindHelpPage(HelpTopicForPane(pane)).found) << pane;
        EXPECT_STRNE(HelpTopicForPane(pane), kHelpIntroduction) << pane;
    }
    EXPECT_STREQ(HelpTopicForPane("caption"), kHelpIntroduction);
    EXPECT_EQ(HelpBookPath("/opt/rw/bin/Reelwright"), "/opt/rw/bin/help/Reelwright.hhp");
}

TEST(ShellHelp, TheBuiltBookLoadsAndHoldsEveryTopicsPage)
{
    // Declared before the book, so wxWidgets stays initialised until after the book is destroyed.
    wxInitializer wx;
    const std::filesystem::path folder = RW_HELP_BOOK_DIR;
    const std::filesystem::path project = folder / "Reelwright.hhp";
    ASSERT_TRUE(std::filesystem::exists(project));
    const std::string files = ReadFile(project);
    const std::string contents = ReadFile(folder / "Reelwright.hhc");

    wxHtmlHelpData book;
    ASSERT_TRUE(book.AddBook(wxString::FromUTF8(project.string())));
    for (const HelpTopic& topic : HelpTopics()) {
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / topic.page)) << topic.page;
        EXPECT_NE(files.find(topic.page), std::string::npos) << topic.page;
        // The quotes make the whole path match, so a longer path that merely contains this one
        // does not count.
        EXPECT_NE(contents.find(std::string("\"") + topic.page + "\""), std::string::npos) << topic.page;
        EXPECT_FALSE(book.FindPageByName(wxString::FromUTF8(topic.page)).empty()) << topic.page;
    }
    // The book's own entry heads its contents.
    EXPECT_EQ(book.GetContentsArray().size(), HelpTopics().size() + 1);
}
