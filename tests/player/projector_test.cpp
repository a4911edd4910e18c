// A projector: the stub with a movie packed at its end starts, finds its movie and draws it.
#include <cairo.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "PlayerMovies.h"
#include "WholeFile.h"

using namespace pm;
using fx::operator+;

namespace {

Bytes ReadFile(const std::string& path)
{
    return rwtest::ReadWholeFile<Bytes>(path);
}

// Gives the exit code, or -1 when the shell could not be started or was ended by a signal. A
// program the shell cannot find gives 127, so neither case passes for the 0 or 1 expected below.
int RunQuietly(const std::string& command)
{
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(Projector, PackedMovieStartsAndDrawsItsFirstFrame)
{
    const Bytes stub = ReadFile(std::string(RW_OUTPUT_DIR) + "/FlashPlayer.exe");
    ASSERT_GT(stub.size(), 1000u);
    const Bytes movie = MovieWith(1, fx::BackgroundTag(0x00, 0x80, 0x00) + ShowFrame());
    MovieFile projector(fx::Projector(movie, static_cast<uint32_t>(movie.size()), stub), "");
    // The shell runs this file directly, which needs execute permission.
    chmod(projector.path(), 0700);
    MovieFile picture({}, ".png");

    ASSERT_EQ(RunQuietly(std::string(projector.path()) + " --snapshot " + picture.path()), 0);
    cairo_surface_t* surface = cairo_image_surface_create_from_png(picture.path());
    // Cairo returns an error surface rather than null, so a picture left empty by the run stops
    // here, before its pixels are read.
    ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(surface), 550);
    EXPECT_EQ(cairo_image_surface_get_height(surface), 400);
    const auto* pixel = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
    // The mask drops the top byte, leaving red, green and blue: background 0x00, 0x80, 0x00 reads
    // as 0x008000.
    EXPECT_EQ(pixel[0] & 0xFFFFFF, 0x008000u);
    cairo_surface_destroy(surface);
}

TEST(Projector, StubWithoutAMovieSaysSoAndFails)
{
    EXPECT_EQ(RunQuietly(std::string(RW_OUTPUT_DIR) + "/FlashPlayer.exe --snapshot /dev/null"), 1);
}
