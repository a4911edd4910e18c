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
    while (longPath.size() < 1000)
        longPath += "/a-rather-long-folder-name";
    longPath += "/movie.swf";
    EXPECT_EQ(UnquoteArgument("\"" + longPath + "\""), longPath);
    EXPECT_EQ(MakeFullPath(longPath), longPath);

    char* cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    std::string folder = cwd;
    free(cwd);
    EXPECT_EQ(MakeFullPath("no-such-movie.swf"), folder + "/no-such-movie.swf");
    EXPECT_EQ(MakeFullPath(""), "");
}
