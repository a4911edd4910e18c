// The movie the run script starts the program on is a valid movie for the library.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Brimcast.h"
#include "SWFMovieData.h"

TEST(ShellSampleMovie, ParsesAsOneShapeOnOneFrameOverABlueStage)
{
    char folder[] = "/tmp/rwshell-sample-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/sample.swf";
    // The tool writes the movie to the path given as its argument; the quotes keep each path one
    // word for the shell.
    const std::string command = std::string("\"" RW_SAMPLE_TOOL "\" \"") + path + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);

    SWFMovieData::CMovie* movie = nullptr;
    int result = ParseSWF(&movie, path.c_str(), nullptr, -1);
    // The result is kept and the files go before the first assertion on it, so a failed parse
    // leaves nothing in /tmp. The file goes first because rmdir removes only an empty folder.
    unlink(path.c_str());
    rmdir(folder);
    ASSERT_EQ(result, 1);
    ASSERT_NE(movie, nullptr);
    ASSERT_NE(movie->property, nullptr);
    const SWFMovieData::CMovieProperty& property = *movie->property;
    EXPECT_EQ(property.frameCount, 1);
    // Sizes are in twips, 20 to a pixel: 8000 by 6000 is a stage of 400 by 300 pixels.
    EXPECT_EQ(property.width, 8000);
    EXPECT_EQ(property.height, 6000);
    EXPECT_EQ(property.background, 0x996633u);  // 0x336699 as COLORREF
    // This has to be fatal, because the next line reads the first element.
    ASSERT_EQ(property.symbols.size(), 1u);
    EXPECT_NE(dynamic_cast<SWFMovieData::CShape*>(property.symbols[0]), nullptr);
    DeleteMovie(movie);
}
