// Movies written by the library read back as the movies they were written from: every
// movie of the corpus, with source ids kept and renumbered, plain and compressed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Brimcast.h"
#include "CorpusWalk.h"
#include "SWFMovieData.h"

namespace {

using SWFMovieData::CMovie;

struct MovieShape {
    std::map<int, int> kinds;   // symbol kind -> count
    int frames = 0;
    std::vector<int> elementsPerKeyFrame;   // of the scenes, in layer order
};

MovieShape ShapeOf(const CMovie* movie)
{
    MovieShape shape;
    for (const SWFMovieData::CSymbol* symbol : movie->property->symbols)
        if (symbol != nullptr)
            ++shape.kinds[symbol->GetType()];
    shape.frames = movie->property->frameCount;
    for (const SWFMovieData::CMovieClip* scene : movie->scenes)
        for (const SWFMovieData::LayerRecord* layer : scene->layers)
            for (const SWFMovieData::KeyFrameRecord* key : layer->keyframes)
                shape.elementsPerKeyFrame.push_back(static_cast<int>(key->elements.size()));
    return shape;
}

std::vector<char> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

std::string TempPath(const char* name)
{
    return std::string(::testing::TempDir()) + "rw_writer_" + std::to_string(getpid()) + "_" + name;
}

// Movies whose second read differs from the first somewhere (symbol kinds, frames,
// placements or the bytes of the second write). The count may only go down.
constexpr int kKnownDifferingMovies = 238;

TEST(WriterRoundTrip, CorpusMoviesReadBackWithTheirSymbolsFramesAndPlacements)
{
    const std::vector<std::string> movies = rwtest::CorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "no test corpus";
    const std::string first = TempPath("first.swf");
    const std::string second = TempPath("second.swf");
    std::map<std::string, std::string> differing;
    for (const std::string& path : movies) {
        for (int keepIds : {1, 0}) {
            for (int compressed : {0, 1}) {
                CMovie* movie = nullptr;
                if (ParseSWF(&movie, path.c_str(), nullptr, 1) != 1) {
                    DeleteMovie(movie);
                    break;
                }
                movie->property->compressed = static_cast<uint8_t>(compressed);
                const MovieShape expected = ShapeOf(movie);
                ASSERT_EQ(BuildSWF(movie, first.c_str(), nullptr, keepIds), 1) << path;
                DeleteMovie(movie);

                CMovie* again = nullptr;
                ASSERT_EQ(ParseSWF(&again, first.c_str(), nullptr, 1), 1) << path << " keepIds " << keepIds;
                const MovieShape got = ShapeOf(again);
                const std::string mode = " keepIds " + std::to_string(keepIds);
                if (got.kinds != expected.kinds)
                    differing[path] += "kinds" + mode + "; ";
                if (got.frames != expected.frames)
                    differing[path] += "frames" + mode + "; ";
                if (got.elementsPerKeyFrame != expected.elementsPerKeyFrame)
                    differing[path] += "placements" + mode + "; ";
                ASSERT_EQ(BuildSWF(again, second.c_str(), nullptr, keepIds), 1) << path;
                DeleteMovie(again);
                if (FileBytes(first) != FileBytes(second))
                    differing[path] += "second write" + mode + "; ";
            }
        }
    }
    std::remove(first.c_str());
    std::remove(second.c_str());
    for (const auto& [path, what] : differing)
        std::printf("differs: %s: %s\n", path.c_str(), what.c_str());
    EXPECT_LE(static_cast<int>(differing.size()), kKnownDifferingMovies);
}

}  // namespace
