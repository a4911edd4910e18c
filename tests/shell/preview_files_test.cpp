// The preview files the document keeps while the user browses a movie's characters.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Brimcast.h"
#include "PreviewFiles.h"
#include "SWFMovieData.h"

namespace {

namespace fs = std::filesystem;

// Lets a unique_ptr release the movie through the library's own DeleteMovie, so the early returns
// below and a fatal assertion in the test free it too. A unique_ptr skips its deleter for a null
// pointer.
struct MovieDeleter {
    void operator()(SWFMovieData::CMovie* movie) const { DeleteMovie(movie); }
};

// The sample movie (one shape) with a sound appended as its second character.
std::unique_ptr<SWFMovieData::CMovie, MovieDeleter> ShapeAndSoundMovie(const std::string& folder)
{
    const std::string path = folder + "/sample.swf";
    // std::system hands the text to a shell, so both the tool's path and the file's path stand in
    // quotes to survive spaces.
    const std::string command = std::string("\"" RW_SAMPLE_TOOL "\" \"") + path + "\"";
    if (std::system(command.c_str()) != 0)
        return nullptr;
    SWFMovieData::CMovie* movie = nullptr;
    const int result = ParseSWF(&movie, path.c_str(), nullptr, -1);
    // Ownership is taken before the result is looked at, so a movie left behind by a failed parse
    // is released as well. The check that follows tests the result first and reads through the
    // pointer only on success.
    std::unique_ptr<SWFMovieData::CMovie, MovieDeleter> owner(movie);
    if (result != 1 || movie->property == nullptr || movie->property->symbols.size() != 1)
        return nullptr;
    // The movie holds a plain pointer to the sound, and the test itself never deletes it.
    auto* sound = new SWFMovieData::CSound();
    sound->format = 2;
    movie->property->symbols.push_back(sound);
    return owner;
}

}  // namespace

TEST(ShellPreviewFiles, EachCharacterIsMadeOnceInTheRunsFolderAndEverythingGoesWithTheOwner)
{
    // mkdtemp writes the real name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char work[] = "/tmp/rwshell-previews-XXXXXX";
    ASSERT_NE(mkdtemp(work), nullptr);
    auto movie = ShapeAndSoundMovie(work);
    ASSERT_NE(movie, nullptr);
    // Vector positions start at 0 but the character indexes passed to the previews start at 1:
    // index 1 is symbols[0], the shape, and index 2 is the appended sound.
    const SWFMovieData::CSymbol* shape = movie->property->symbols[0];
    std::string folder;
    std::string shapeFile;
    std::string soundFile;
    {
        // The inner block ends this object's life while the movie still exists, so the check after
        // the block sees what its destructor leaves behind.
        rwshell::CPreviewFiles previews;
        const CShowMovieContext first = previews.CharacterPreview(movie.get(), 1);
        folder = previews.Folder();
        shapeFile = first.path;
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(fs::path(shapeFile).parent_path(), fs::path(folder));
        EXPECT_TRUE(fs::is_regular_file(shapeFile));
        EXPECT_GT(first.width, 0);
        EXPECT_GT(first.height, 0);
        // A second selection reuses the file: the folder still holds one.
        const CShowMovieContext again = previews.CharacterPreview(movie.get(), 1);
        EXPECT_EQ(again.path, shapeFile);
        EXPECT_EQ(again.width, first.width);
        // Counting directory entries would show 2 if the second call had written another file
        // under a new name.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
        EXPECT_EQ(previews.GetPreviewFile(shape).path, shapeFile);

        // Sounds get a sound file, not a movie; other indexes get nothing.
        EXPECT_TRUE(previews.CharacterPreview(movie.get(), 2).path.empty());
        soundFile = previews.SoundPreview(movie.get(), 2);
        EXPECT_EQ(fs::path(soundFile).parent_path(), fs::path(folder));
        EXPECT_EQ(previews.SoundPreview(movie.get(), 2), soundFile);
        EXPECT_TRUE(previews.SoundPreview(movie.get(), 1).empty());
        // With two characters the valid indexes are 1 and 2, so these are the values just below,
        // just above and negative.
        for (int index : {0, 3, -1})
            EXPECT_TRUE(previews.CharacterPreview(movie.get(), index).path.empty()) << index;
        EXPECT_TRUE(previews.CharacterPreview(nullptr, 1).path.empty());

        // A new movie: the files go, the folder stays for the next one.
        previews.DeleteAll();
        EXPECT_FALSE(fs::exists(shapeFile));
        EXPECT_FALSE(fs::exists(soundFile));
        EXPECT_TRUE(previews.GetPreviewFile(shape).path.empty());
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_FALSE(previews.CharacterPreview(movie.get(), 1).path.empty());
    }
    // The preview made again after DeleteAll was still in the folder, so the destructor has to
    // remove a folder that is not empty.
    EXPECT_FALSE(fs::exists(folder));
    movie.reset();
    fs::remove_all(work);
}
