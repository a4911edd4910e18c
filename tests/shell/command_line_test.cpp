/*
 * Checks the handling of command-line arguments: a pair of enclosing quotes is removed, a relative
 * path is joined to the working folder, and help or version requests are answered with text
 * instead of a start.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "CommandLine.h"

using namespace rwshell;

TEST(ShellCommandLine, QuotesAreStrippedOnlyWhenTheyEncloseTheWholeArgument)
{
    struct Case {
        const char* argument;
        const char* path;
    };
    // A lone quote stays because a pair needs two characters, while two quotes leave an empty
    // string.
    const Case cases[] = {
        {"\"/movies/a b.swf\"", "/movies/a b.swf"},
        {"/movies/a.swf", "/movies/a.swf"},
        {"\"/movies/a.swf", "\"/movies/a.swf"},
        {"/movies/a.swf\"", "/movies/a.swf\""},
        {"/mo\"vi\"es/a.swf", "/mo\"vi\"es/a.swf"},
        {"\"/say \"hi\".swf\"", "/say \"hi\".swf"},
        {"\"", "\""},
        {"\"\"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnquoteArgument(c.argument), c.path) << c.argument;
}

TEST(ShellCommandLine, LongPathsStayWholeAndRelativePathsBecomeAbsolute)
{
    std::string longPath = "/nowhere";
    // Each pass adds 26 characters to the first 8, so 39 passes reach 1022 and the file name makes
    // 1032.
    while (longPath.size() < 1000)
        longPath += "/a-rather-long-folder-name";
    longPath += "/movie.swf";
    EXPECT_EQ(UnquoteArgument("\"" + longPath + "\""), longPath);
    EXPECT_EQ(MakeFullPath(longPath), longPath);

    // Given a null buffer and size 0, getcwd allocates the result, which the caller must free.
    char* cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    std::string folder = cwd;
    free(cwd);
    EXPECT_EQ(MakeFullPath("no-such-movie.swf"), folder + "/no-such-movie.swf");
    // An empty argument stays empty instead of becoming the working folder.
    EXPECT_EQ(MakeFullPath(""), "");
}

// --help and --version print and end the program; a movie (even one named like an option
// the program does not have) or no argument starts it.
TEST(CommandLine, HelpAndVersionAreAnsweredOtherArgumentsStartTheProgram)
{
    using rwshell::InformationRequested;
    const auto help = InformationRequested({"--help"}, "1.2");
    ASSERT_TRUE(help.has_value());
    EXPECT_EQ(help->rfind("Usage: Reelwright [movie]\n", 0), 0u);
    EXPECT_EQ(InformationRequested({"-h", "movie.swf"}, "1.2"), help);
    EXPECT_EQ(InformationRequested({"--version"}, "1.2"), std::optional<std::string>("Reelwright 1.2\n"));
    // An option after a movie is not answered.
    for (const std::vector<std::string>& starts :
         {std::vector<std::string>{}, {"movie.swf"}, {"--other"}, {"movie.swf", "--help"}})
        EXPECT_FALSE(InformationRequested(starts, "1.2").has_value()) << starts.size();
}
