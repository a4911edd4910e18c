// Movies written by the library read back as the movies they were written from: every
// movie of the corpus, with source ids kept and renumbered, plain and compressed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Brimcast.h"
#include "CorpusWalk.h"
#include "DisplayListCount.h"
#include "SwfFixture.h"
#include "SWFMovieData.h"
#include "WholeFile.h"

namespace {

using SWFMovieData::CMovie;

// Sends movies through parse, write, parse and write again, and compares what the second parse
// sees and what bytes the second write gives. Three tests take their movies from directory walks
// and one from a short table of named cases, while another hands the written files to a Python
// script and the last writes single sprites as movies. Differences in the large runs are collected
// by movie path or counted, printed, and held against a ceiling constant, so one odd movie doesn't
// stop a run, whereas a failed write or second parse ends the test at once. Each loop reuses its
// temporary files, so a result has to be read before the next pass overwrites it.
struct MovieShape {
    std::map<int, int> kinds;   // symbol kind -> count
    // Taken from the movie's own frameCount, not counted from the key frames, so it can differ
    // between two reads even when the placements agree.
    int frames = 0;
    std::vector<int> elementsPerKeyFrame;   // of the scenes, in layer order
};

// Flattens a clip into one list, layer after layer. Layers with key frames of 2 and 0 elements and
// then of 1 give {2, 0, 1}, and the borders between layers are not recorded. Key frames without
// elements count as 0, so an added or dropped empty key frame still changes the list.
std::vector<int> ElementsPerKeyFrame(const SWFMovieData::CMovieClip* clip)
{
    std::vector<int> counts;
    for (const SWFMovieData::LayerRecord* layer : clip->layers)
        for (const SWFMovieData::KeyFrameRecord* key : layer->keyframes)
            counts.push_back(static_cast<int>(key->elements.size()));
    return counts;
}

// Copies plain numbers out of the movie, so the result stays valid after DeleteMovie. The scenes
// are joined into one list in their order, and two shapes are equal only if kinds, frames and that
// whole list agree.
MovieShape ShapeOf(const CMovie* movie)
{
    MovieShape shape;
    // The symbol table can hold null slots, which are passed over. A kind that doesn't occur gets
    // no entry in the map, so map equality also catches a kind that appears or disappears.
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

// Loads the whole file, so that comparing two results is a comparison of length and of every byte,
// header included.
std::vector<char> FileBytes(const std::string& path)
{
    return rwtest::ReadWholeFile<std::vector<char>>(path);
}

// The process id keeps test processes running at the same time from writing over each other's
// files. Within one process the name alone tells files apart, so each test passes names of its
// own.
std::string TempPath(const char* name)
{
    return std::string(::testing::TempDir()) + "rw_writer_" + std::to_string(getpid()) + "_" + name;
}

// Movies whose second read differs from the first somewhere (symbol kinds, frames,
// placements or the bytes of the second write). The count may only go down. The causes:
// header frame counts that differ from the frames the movie holds (the header written
// names the frames written).
constexpr int kKnownDifferingMovies = 15;

// Movies whose second write (of the movie read back from the first) has other bytes than
// the first, in either mode. May only go down.
constexpr int kKnownSecondWriteDifferences = 0;

// Movies whose written display lists place characters at other depths, or place anew,
// name, clip or remove another number of times than the source, or that have another
// number of video frames or stream sound blocks in other frames.
constexpr int kKnownDisplayListChanges = 0;

// Looks, init actions, class names and exported names the written movies of the corpus
// lose, both id modes together.
constexpr int kKnownKeptItemsLost = 0;

// What differs between the display lists of a source and its written movie; empty when
// nothing does.
std::string DisplayListChange(const displaylist::Counts& source, const displaylist::Counts& written)
{
    // Each difference appends a short phrase ending in a space, and callers take an empty string
    // as no change. A new comparison must append text too, or its difference goes uncounted.
    std::string what;
    // Only the set of depths in use is compared here, not how often each is used. Depth 1 placed
    // three times in the source and twice in the written movie gives no "depths", but shows up in
    // the placement totals as 3->2.
    std::set<int> sourceDepths;
    std::set<int> writtenDepths;
    for (const auto& [depth, n] : source.placedAtDepth)
        sourceDepths.insert(depth);
    for (const auto& [depth, n] : written.placedAtDepth)
        writtenDepths.insert(depth);
    if (sourceDepths != writtenDepths)
        what += "depths ";
    if (source.placements != written.placements)
        what += "placements " + std::to_string(source.placements) + "->" + std::to_string(written.placements) + " ";
    if (source.namedPlacements != written.namedPlacements)
        what += "named " + std::to_string(source.namedPlacements) + "->" + std::to_string(written.namedPlacements) + " ";
    if (source.removals != written.removals)
        what += "removals " + std::to_string(source.removals) + "->" + std::to_string(written.removals) + " ";
    if (source.clipsAtDepth != written.clipsAtDepth)
        what += "clip depths ";
    if (source.videoFrames != written.videoFrames)
        what += "video frames " + std::to_string(source.videoFrames) + "->" + std::to_string(written.videoFrames) + " ";
    // The maps are compared entry by entry but only their sums are printed. Four blocks that moved
    // to other frames therefore read "stream blocks 4->4", which means the same number in other
    // places.
    if (source.streamBlocks != written.streamBlocks) {
        const auto total = [](const displaylist::Counts& counts) {
            int blocks = 0;
            for (const auto& [where, n] : counts.streamBlocks)
                blocks += n;
            return std::to_string(blocks);
        };
        what += "stream blocks " + total(source) + "->" + total(written) + " ";
    }
    return what;
}

// What written movies lost of the looks, init actions, class bindings and exports of
// their sources, summed over both id modes, with the movies that lost any.
struct KeptItemsTally {
    // Counts items, not movies: a movie that loses two exports in both id modes adds 4 here and
    // has one entry in the map below.
    displaylist::KeptItemsLost total;
    std::map<std::string, std::string> movies;

    void Add(const std::string& path, const displaylist::KeptItemsLost& lost, int keepIds)
    {
        // Returning early keeps movies without losses out of the map, since indexing it with the
        // path would create an entry.
        if (lost.Total() == 0)
            return;
        total.placeLooks += lost.placeLooks;
        total.initActions += lost.initActions;
        total.classNames += lost.classNames;
        total.exports += lost.exports;
        // Appends, because the same path comes once per id mode and both results should stay
        // readable in one line.
        movies[path] += "looks " + std::to_string(lost.placeLooks) + ", init actions " + std::to_string(lost.initActions) +
                        ", class names " + std::to_string(lost.classNames) + ", exports " +
                        std::to_string(lost.exports) + " keepIds " + std::to_string(keepIds) + "; ";
    }
    // The totals line is printed even when nothing was lost.
    void Print() const
    {
        for (const auto& [path, what] : movies)
            std::printf("kept items lost: %s: %s\n", path.c_str(), what.c_str());
        std::printf("kept items lost: looks %d, init actions %d, class names %d, exports %d\n", total.placeLooks,
                    total.initActions, total.classNames, total.exports);
    }
};

// Runs four passes per movie, two id modes times two compression settings. The source is parsed
// anew for each pass, so no pass depends on the state an earlier write left in the movie.
TEST(WriterRoundTrip, CorpusMoviesReadBackAsWrittenAndASecondWriteHasTheSameBytes)
{
    const std::vector<std::string> movies = rwtest::CorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "no test corpus";
    const std::string first = TempPath("first.swf");
    const std::string second = TempPath("second.swf");
    // Keyed by path, so a movie that differs in several ways or passes counts once against its
    // ceiling, while the text gathers every cause.
    std::map<std::string, std::string> differing;
    std::map<std::string, std::string> displayListChanged;
    std::set<std::string> secondWriteDiffers;
    KeptItemsTally lost;
    for (const std::string& path : movies) {
        for (int keepIds : {1, 0}) {
            for (int compressed : {0, 1}) {
                CMovie* movie = nullptr;
                // A source that can't be parsed is skipped and not counted as a difference. The
                // last argument, which Rewrite in the sound tests calls keepData, is 1 here, so
                // the movie keeps its file image.
                if (ParseSWF(&movie, path.c_str(), nullptr, 1) != 1) {
                    DeleteMovie(movie);
                    break;
                }
                movie->property->compressed = static_cast<uint8_t>(compressed);
                // Has to be taken before DeleteMovie below, as the comparison with the second read
                // happens after the source movie is gone.
                const MovieShape expected = ShapeOf(movie);
                // Ends the test on failure, because the steps below would otherwise read the file
                // an earlier pass left under the same name.
                ASSERT_EQ(BuildSWF(movie, first.c_str(), nullptr, keepIds), 1) << path;
                DeleteMovie(movie);
                // Done in one of the two compression passes only. Running it in both would add the
                // same losses to the tally twice and repeat each phrase in the report.
                if (compressed == 0) {
                    const displaylist::Counts source = displaylist::OfFile(path);
                    const displaylist::Counts written = displaylist::OfFile(first);
                    const std::string what = DisplayListChange(source, written);
                    if (!what.empty())
                        displayListChanged[path] += what + " keepIds " + std::to_string(keepIds) + "; ";
                    lost.Add(path, displaylist::LostFrom(source, written), keepIds);
                }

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
                // The compressed flag isn't set on this movie, so the files can match only if the
                // second parse restored the flag the first write was made with.
                ASSERT_EQ(BuildSWF(again, second.c_str(), nullptr, keepIds), 1) << path;
                DeleteMovie(again);
                if (FileBytes(first) != FileBytes(second)) {
                    differing[path] += "second write" + mode + "; ";
                    secondWriteDiffers.insert(path);
                }
            }
        }
    }
    std::remove(first.c_str());
    std::remove(second.c_str());
    for (const auto& [path, what] : differing)
        std::printf("differs: %s: %s\n", path.c_str(), what.c_str());
    EXPECT_LE(static_cast<int>(differing.size()), kKnownDifferingMovies);
    for (const auto& [path, what] : displayListChanged)
        std::printf("display list changed: %s: %s\n", path.c_str(), what.c_str());
    EXPECT_LE(static_cast<int>(displayListChanged.size()), kKnownDisplayListChanges);
    std::printf("second write differs: %zu movies\n", secondWriteDiffers.size());
    EXPECT_LE(static_cast<int>(secondWriteDiffers.size()), kKnownSecondWriteDifferences);
    lost.Print();
    EXPECT_LE(lost.total.Total(), kKnownKeptItemsLost);
}

namespace {

// Two clips with init actions, 1 and 2: clip 1 places the plain clip 3, then clip 2. Given
// new ids after their dependencies, a second read met them in another order.
fx::Bytes InitClipsPlacingEachOther()
{
    using fx::operator+;
    // Builds a PlaceObject2 tag whose flags byte 0x02 says that only a character id follows the
    // depth. place(1, 3) gives the body 02 01 00 03 00, with both numbers low byte first.
    const auto place = [](uint16_t depth, uint16_t id) {
        fx::Bytes body = {0x02};
        fx::Put16(body, depth);
        fx::Put16(body, id);
        return fx::Tag(26, body);
    };
    // The second number is the sprite's frame count, 1, which matches the single ShowFrame
    // appended after the given tags.
    const auto sprite = [](uint16_t id, const fx::Bytes& tags) {
        fx::Bytes body;
        fx::Put16(body, id);
        fx::Put16(body, 1);
        return fx::Tag(39, body + tags + fx::ShowFrame() + fx::End());
    };
    // A DoInitAction body is the id of the clip followed by its actions, here a stop (0x07) and
    // the end mark (0x00).
    const auto initStop = [](uint16_t id) {
        fx::Bytes body;
        fx::Put16(body, id);
        return fx::Tag(59, body + fx::Bytes{0x07, 0x00});
    };
    // Sprites are defined in the order 3, 2, 1 because clip 1 places the other two and a character
    // has to be defined before it is placed.
    return fx::Movie('F', 8, sprite(3, {}) + sprite(2, {}) + sprite(1, place(1, 3) + place(2, 2)) + initStop(2) +
                                 initStop(1) + fx::ShowFrame() + fx::End());
}

}  // namespace

// One movie for each way a second write used to differ from the first: corpus movies and
// small built ones.
TEST(WriterRoundTrip, MoviesThatOnceChangedOnTheirSecondWriteNowKeepTheirBytes)
{
    const std::string corpus = rwtest::CorpusDir();
    // Must live as long as the table below, which holds the pointer path() returns.
    const fx::TempFile initClips(InitClipsPlacingEachOther());
    const struct {
        // A path below the corpus directory, or just a label for messages when built is set.
        const char* movie;
        const char* cause;
        const char* built = nullptr;
    } cases[] = {
        {"init clips placing each other", "new ids given after a definition's dependencies", initClips.path()},
        {"authored-samples/morphshape/morphshape.swf", "a shape tween set in every frame"},
        {"authored-samples/nested_masks/nested_masks.swf", "key frames that change nothing"},
        {"player-tests/from_gnash/misc-ming.all/Video-EmbedSquareTest/test.swf", "a video moved in every frame"},
        {"player-tests/avm2/displayobject_early_init/test.swf", "a placement of a character never defined"},
        {"player-tests/timeline/clip_action_no_key_code/test.swf", "a placement after its layer's end"},
        {"authored-samples/debug/debug_as2.swf", "a clip whose only key frame lies past its end"},
        {"player-tests/from_gnash/actionscript.all/Key-v6/Dejagnu.swf", "exports that depend on each other"},
        {"authored-samples/embedded.swf", "static texts over a DefineFont3 font"},
        {"player-tests/avm1/textsnapshot_gettext/test.swf", "static texts whose font comes after them"},
        {"player-tests/from_gnash/misc-ming.all/DefineTextTest/test.swf", "a static text wrapped into parts"},
        {"authored-samples/swt_templates/f5_template.swf", "DefineFont fonts named by font-info tags, and subscripts"},
    };
    const std::string first = TempPath("again1.swf");
    const std::string second = TempPath("again2.swf");
    for (const auto& c : cases) {
        // Skips case by case instead of skipping the test, so the built movie is checked even
        // where there is no corpus.
        if (c.built == nullptr && corpus.empty())
            continue;  // no test corpus
        for (int keepIds : {1, 0}) {
            const std::string path = c.built != nullptr ? std::string(c.built) : corpus + "/" + c.movie;
            CMovie* movie = nullptr;
            // Unlike the corpus walk, a movie that can't be parsed fails the test here, since each
            // one is named for a cause of its own.
            ASSERT_EQ(ParseSWF(&movie, path.c_str(), nullptr, 1), 1) << c.movie;
            ASSERT_EQ(BuildSWF(movie, first.c_str(), nullptr, keepIds), 1) << c.movie;
            DeleteMovie(movie);
            CMovie* again = nullptr;
            ASSERT_EQ(ParseSWF(&again, first.c_str(), nullptr, 1), 1) << c.movie;
            ASSERT_EQ(BuildSWF(again, second.c_str(), nullptr, keepIds), 1) << c.movie;
            DeleteMovie(again);
            EXPECT_TRUE(FileBytes(first) == FileBytes(second)) << c.cause << ": " << c.movie << " keepIds " << keepIds;
        }
    }
    std::remove(first.c_str());
    std::remove(second.c_str());
}

// Real-world movies (CORPUS_MEDIA) whose written display lists differ from the source's,
// and those whose second write differs from the first, in either id mode. May only go
// down.
constexpr int kKnownMediaDisplayListChanges = 0;
constexpr int kKnownMediaSecondWriteDifferences = 0;
// A number of lost items summed over both id modes, whereas the two ceilings above count movies.
constexpr int kKnownMediaKeptItemsLost = 0;

// Real-world movies written twice, in either id mode: the second write has the first one's
// bytes, and the first keeps the source's depths and placements.
TEST(WriterRoundTrip, RealWorldMoviesKeepTheirDisplayListsAndASecondWriteHasTheSameBytes)
{
    const std::vector<std::string> movies = rwtest::MediaCorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "CORPUS_MEDIA is not set";
    const std::string first = TempPath("media1.swf");
    const std::string second = TempPath("media2.swf");
    std::map<std::string, std::string> displayListChanged;
    std::set<std::string> secondWriteDiffers;
    KeptItemsTally lost;
    for (const std::string& path : movies) {
        for (int keepIds : {1, 0}) {
            CMovie* movie = nullptr;
            // The break leaves the loop over the id modes, so an unreadable movie is reported once
            // and the walk goes on with the next.
            if (ParseSWF(&movie, path.c_str(), nullptr, 1) != 1) {
                DeleteMovie(movie);
                std::printf("not read (no movie the library reads): %s\n", path.c_str());
                break;
            }
            movie->property->compressed = 0;
            ASSERT_EQ(BuildSWF(movie, first.c_str(), nullptr, keepIds), 1) << path;
            DeleteMovie(movie);
            const std::string mode = " keepIds " + std::to_string(keepIds) + "; ";
            const displaylist::Counts source = displaylist::OfFile(path);
            const displaylist::Counts written = displaylist::OfFile(first);
            const std::string what = DisplayListChange(source, written);
            if (!what.empty())
                displayListChanged[path] += what + mode;
            lost.Add(path, displaylist::LostFrom(source, written), keepIds);
            CMovie* again = nullptr;
            ASSERT_EQ(ParseSWF(&again, first.c_str(), nullptr, 1), 1) << path;
            ASSERT_EQ(BuildSWF(again, second.c_str(), nullptr, keepIds), 1) << path;
            DeleteMovie(again);
            // Printed for each id mode at once, while the set keeps one entry per movie, so there
            // can be more of these lines than the count at the end.
            if (FileBytes(first) != FileBytes(second)) {
                std::printf("second write differs: %s%s\n", path.c_str(), mode.c_str());
                secondWriteDiffers.insert(path);
            }
        }
    }
    std::remove(first.c_str());
    std::remove(second.c_str());
    for (const auto& [path, what] : displayListChanged)
        std::printf("display list changed: %s: %s\n", path.c_str(), what.c_str());
    EXPECT_LE(static_cast<int>(displayListChanged.size()), kKnownMediaDisplayListChanges);
    std::printf("second write differs: %zu movies\n", secondWriteDiffers.size());
    EXPECT_LE(static_cast<int>(secondWriteDiffers.size()), kKnownMediaSecondWriteDifferences);
    lost.Print();
    EXPECT_LE(lost.total.Total(), kKnownMediaKeptItemsLost);
}

// Written movies the independent reader does not read as expected. May only go down.
constexpr int kKnownMisreadMovies = 2;

// Writes all movies first and starts the reader once for the whole list. The written files have to
// stay in place until the reader has ended.
TEST(WriterRoundTrip, AnIndependentReaderReadsEveryWrittenMovie)
{
    const std::string reader = "/usr/bin/python3";
    const std::string script = std::string(RW_SOURCE_DIR) + "/tests/movielib/independent_reader.py";
    // Tries the import in a Python process of its own; a non-zero status means the module can't be
    // loaded, and the test is skipped.
    if (std::system((reader + " -c 'import yaswfp' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "python3-yaswfp is not installed";
    const std::vector<std::string> movies = rwtest::CorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "no test corpus";
    const std::string listing = TempPath("independent.txt");
    std::ofstream list(listing);
    std::vector<std::string> written;
    for (size_t i = 0; i < movies.size(); ++i) {
        CMovie* movie = nullptr;
        if (ParseSWF(&movie, movies[i].c_str(), nullptr, 1) == 1) {
            // The index gives each movie its own file, as all of them exist side by side until the
            // reader is done.
            const std::string out = TempPath(("independent_" + std::to_string(i) + ".swf").c_str());
            // Alternates the id mode to cover both with one write per movie: index 0 is
            // renumbered, index 1 keeps its ids. The index also counts movies that didn't parse,
            // so the mode follows the position in the corpus.
            ASSERT_EQ(BuildSWF(movie, out.c_str(), nullptr, static_cast<int>(i & 1)), 1) << movies[i];
            written.push_back(out);
            // Two lines per movie, the source path and then the written one. Only movies that were
            // written are listed.
            list << movies[i] << "\n" << out << "\n";
        }
        DeleteMovie(movie);
    }
    // Flushes the buffered lines to disk before the reader opens the listing; without it the
    // reader could find the list cut short.
    list.close();
    FILE* pipe = popen((reader + " " + script + " " + listing).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string report;
    char line[4096];
    // A line longer than the buffer arrives in pieces, which the appending joins again.
    while (std::fgets(line, sizeof line, pipe) != nullptr)
        report += line;
    // Comes after the output is read to its end. A non-zero exit status fails the test and shows
    // what the reader printed up to then.
    ASSERT_EQ(pclose(pipe), 0) << report;
    for (const std::string& out : written)
        std::remove(out.c_str());
    std::remove(listing.c_str());
    std::printf("%s", report.c_str());
    int misread = 0;
    size_t files = 0;
    // Searches from the end, because earlier report lines may contain the same word. The summary
    // must therefore be the last place where "read " occurs.
    const size_t summary = report.rfind("read ");
    ASSERT_NE(summary, std::string::npos) << report;
    // Both numbers have to be found: "read 120 files, 2 not" gives files 120 and misread 2, which
    // just meets the ceiling.
    ASSERT_EQ(std::sscanf(report.c_str() + summary, "read %zu files, %d not", &files, &misread), 2) << report;
    // Guards against a reader that passes over files, which would otherwise look like a low number
    // of misread ones.
    EXPECT_EQ(files, written.size());
    EXPECT_LE(misread, kKnownMisreadMovies);
}

// Sprites whose movie of their own reads back with a different timeline. May only go down.
constexpr int kKnownDifferingSprites = 0;

// Writes every sprite with BuildScene to the same temporary file, parses that file and compares
// the key frames of its first scene with the sprite's own.
TEST(WriterRoundTrip, EverySpriteWrittenAsAMovieHasTheSpritesTimeline)
{
    const std::vector<std::string> movies = rwtest::CorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "no test corpus";
    const std::string out = TempPath("scene.swf");
    int sprites = 0;
    std::map<std::string, int> differing;
    for (const std::string& path : movies) {
        CMovie* movie = nullptr;
        if (ParseSWF(&movie, path.c_str(), nullptr, 1) != 1) {
            DeleteMovie(movie);
            continue;
        }
        for (SWFMovieData::CSymbol* symbol : movie->property->symbols) {
            // The cast gives null for symbols of other kinds and for null slots alike, so one test
            // covers both.
            auto* clip = dynamic_cast<SWFMovieData::CMovieClip*>(symbol);
            if (clip == nullptr || clip->spriteFlag == 0)
                continue;
            ++sprites;
            const std::vector<int> expected = ElementsPerKeyFrame(clip);
            ASSERT_EQ(BuildScene(movie, clip, out.c_str(), nullptr), 1) << path;
            CMovie* scene = nullptr;
            ASSERT_EQ(ParseSWF(&scene, out.c_str(), nullptr, 1), 1) << path << " sprite " << clip->characterId;
            // A movie without scenes counts as differing, and testing for that first keeps front()
            // from being called on an empty list.
            if (scene->scenes.empty() || ElementsPerKeyFrame(scene->scenes.front()) != expected)
                ++differing[path];
            DeleteMovie(scene);
        }
        // Only after the loop, since BuildScene still needs the movie and the clips come from its
        // symbol table.
        DeleteMovie(movie);
    }
    std::remove(out.c_str());
    int total = 0;
    // Adds up sprites, not movies: three differing sprites in one movie count as 3 against the
    // ceiling.
    for (const auto& [path, count] : differing) {
        std::printf("sprite timelines differ: %s: %d\n", path.c_str(), count);
        total += count;
    }
    std::printf("sprites written: %d\n", sprites);
    EXPECT_LE(total, kKnownDifferingSprites);
}

}  // namespace
