// The engine over every corpus movie: the parse worker ends each run exactly once, the
// script nodes built on the parsed model show the decompilers' text for the blocks an
// independent tag walker finds (same bytes, same block kind, the movie's own version),
// and every character has bounds.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BoundBoxCalculator.h"
#include "Brimcast.h"
#include "CorpusWalk.h"
#include "ModelQueries.h"
#include "ProgramDirScope.h"
#include "ScriptLibrariesMapped.h"
#include "ResourceTreeItems.h"
#include "RwPlatform.h"
#include "SWFMovieData.h"
#include "SWFTags.h"
#include "ScriptLibraries.h"
#include "WorkContexts.h"
#include "WorkMessages.h"

using namespace ResourceTreeItem;

namespace {

// Takes the text by value, so the caller's string stays as it was. "a;\r\n" has its last kept
// character at index 1 and is cut to length 2; text of nothing but white space becomes empty.
std::string WithoutTrailingSpace(std::string text)
{
    const size_t end = text.find_last_not_of(" \t\r\n");
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

using BlockKey = std::vector<uint8_t>;

// The blocks of one movie as the independent walker finds them: bytes -> kind.
std::map<BlockKey, int> IndependentBlocks(const std::string& path, int& version)
{
    std::map<BlockKey, int> blocks;
    for (const rwtest::ActionBlock& block : rwtest::CollectActionBlocks(path)) {
        // Each block overwrites the version, so the last one decides. With no blocks the caller's
        // value stays as it was.
        version = block.swfVersion;
        // emplace keeps the first entry, so when the same bytes occur twice under different kinds,
        // the later kind is dropped.
        blocks.emplace(block.bytes, block.kind);
    }
    return blocks;
}

// Parses through the worker; checks the posts; answers the movie or null.
SWFMovieData::CMovie* ParseThroughWorker(const std::string& path)
{
    rwplat::CPostQueue queue;
    // Deleted by hand below, only after the queue is drained, because each post is matched against
    // this address.
    auto* context = new CSWFParseContext(&queue, path);
    context->progressMessage = WM_WORK_PROGRESS;
    context->failureMessage = WM_PARSE_FAILED;
    context->doneMessage = WM_PARSE_DONE;
    CWorkerThread worker;
    EXPECT_TRUE(worker.Start(ParseWorkerProc, context));
    // Joining before the queue is read means an empty queue really is the end of the posts, not a
    // worker that is still running.
    worker.Join();
    int ends = 0;
    int last = 0;
    SWFMovieData::CMovie* movie = nullptr;
    rwplat::PostedMessage message;
    while (queue.TryTake(message)) {
        EXPECT_EQ(message.lParam, reinterpret_cast<intptr_t>(context));
        // Checked before this message is counted, so both progress after the end and a second end
        // fail here.
        EXPECT_EQ(ends, 0) << "a post after the end";
        if (message.message == WM_WORK_PROGRESS) {
            // Progress must rise strictly from above 0: 10, 20 passes, while 0 or a repeated 20
            // fails.
            EXPECT_GT(static_cast<int>(message.wParam), last);
            last = static_cast<int>(message.wParam);
        } else {
            // Anything that is not progress counts as an end. A failure therefore satisfies the
            // single-end check too, but leaves the movie null.
            ++ends;
            // The movie is taken out before the context is deleted; from here the caller has to
            // delete it.
            if (message.message == WM_PARSE_DONE)
                movie = context->TakeMovie();
        }
    }
    EXPECT_EQ(ends, 1);
    delete context;
    return movie;
}

// State for one movie. The blocks and version must be filled before the first Expect, which looks
// up each node's bytes in the map.
struct ScriptCheck {
    std::map<BlockKey, int> blocks;
    int version = 0;
    int compared = 0;

    // The node's text is its header and the decompiler's text of the independent block.
    void Expect(CScriptItem& node, const std::string& header, const std::string& path)
    {
        SWF_BinaryCode code;
        // A node without bytecode is passed over and not counted, which is why the test asks for a
        // minimum count at the end.
        if (!node.GetByteCode(&code) || code.m_data == nullptr || code.m_length <= 0)
            return;
        const BlockKey bytes(code.m_data, code.m_data + code.m_length);
        const auto found = blocks.find(bytes);
        if (found == blocks.end()) {
            ADD_FAILURE() << path << ": a block the walker does not know";
            return;
        }
        const std::string expected =
            header + ReadActionScriptText(found->first.data(), static_cast<int>(found->first.size()), found->second,
                                          version);
        // The library appends the raw text's trailing white space to the first text after each
        // load; with the library kept mapped for the walk, which call that is differs.
        EXPECT_EQ(WithoutTrailingSpace(node.GetScript()), WithoutTrailingSpace(expected)) << path;
        ++compared;
    }
};

void CheckTimelineScripts(const SWFMovieData::CMovieClip& clip, ScriptCheck& check, const std::string& path)
{
    if (clip.initActionTag != nullptr) {
        CInitClipActionItem init(const_cast<SWFMovieData::CMovieClip*>(&clip), check.version);
        check.Expect(init, "// Initial MovieClip Action of sprite " + std::to_string(clip.characterId) + "\r\n", path);
    }
    for (size_t f = 0; f < clip.frames.size(); ++f) {
        const SWFMovieData::CFrameTagContext* frame = clip.frames[f];
        if (frame == nullptr)
            continue;
        // Frames are stored from 0 but numbered from 1, so index 0 is frame 1. The number is part
        // of the expected clip event header.
        const int number = static_cast<int>(f) + 1;
        for (TagBase* tag : frame->displayListTags) {
            auto* placement = dynamic_cast<CPlaceObjectTagBase*>(tag);
            if (placement == nullptr || !placement->HasClipActions())
                continue;
            CClipActionItem node(number, placement, check.version);
            check.Expect(node,
                         "//  onClipEvent of sprite " + std::to_string(placement->GetCharacterId()) + " in frame " +
                             std::to_string(number) + "\r\n",
                         path);
        }
        for (TagBase* tag : frame->actionTags) {
            if (auto* action = dynamic_cast<CActionTagBase*>(tag)) {
                CDoActionItem node(number, action, check.version);
                check.Expect(node, "//  DoAction\r\n", path);
            }
        }
    }
}

}  // namespace

TEST(EngineCorpus, ParseScriptNodesAndBoundsOfEveryMovie)
{
    const std::vector<std::string> movies = rwtest::CorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "no test corpus";
    apptest::ProgramDirScope program(RW_OUTPUT_DIR);
    const apptest::ScriptLibrariesMapped libraries(RW_OUTPUT_DIR);
    int parsed = 0;
    int compared = 0;
    for (const std::string& path : movies) {
        SWFMovieData::CMovie* movie = ParseThroughWorker(path);
        // A movie that does not parse is not an error by itself; the count after the loop limits
        // how many may fail.
        if (movie == nullptr)
            continue;
        ++parsed;
        ScriptCheck check;
        // Also sets check.version through the reference, so it has to run before any node is built
        // with that version.
        check.blocks = IndependentBlocks(path, check.version);
        // The walker learns the version only from blocks. Without any, the movie's version is
        // compared with itself and the check passes.
        EXPECT_EQ(GetMovieVersion(movie), check.blocks.empty() ? GetMovieVersion(movie) : check.version) << path;
        for (const SWFMovieData::CMovieClip* scene : movie->scenes) {
            if (scene != nullptr)
                CheckTimelineScripts(*scene, check, path);
        }
        for (SWFMovieData::CSymbol* symbol : movie->property->symbols) {
            if (symbol == nullptr)
                continue;
            if (const auto* clip = dynamic_cast<const SWFMovieData::CMovieClip*>(symbol))
                CheckTimelineScripts(*clip, check, path);
            if (auto* button = dynamic_cast<SWFMovieData::CBtn*>(symbol)) {
                CButtonActionItem node(button, check.version);
                check.Expect(node, "//  Action in button " + std::to_string(button->characterId) + "\r\n\r\n", path);
            }
            CBoundBoxCalculator calculator(movie, symbol);
            const SWFRect first = calculator.GetBounds(1);
            const SWFRect last = calculator.GetBounds(-1);
            for (const SWFRect& box : {first, last}) {
                // Allows the minimum to exceed the maximum by up to 2: 10 against 8 passes, 10
                // against 7 fails.
                EXPECT_LE(box.xMin, box.xMax + 2) << path << " character " << symbol->characterId;
                EXPECT_LE(box.yMin, box.yMax + 2) << path << " character " << symbol->characterId;
            }
        }
        compared += check.compared;
        // Comes last because the nodes and calculators above work on pointers into this movie.
        DeleteMovie(movie);
    }
    // The division drops the remainder: of 11 movies, more than 5 must parse, so at least 6.
    EXPECT_GT(parsed, static_cast<int>(movies.size()) / 2);
    EXPECT_GT(compared, 100) << "script nodes compared with the decompiler";
    std::printf("parsed %d of %zu movies, %d script nodes compared\n", parsed, movies.size(), compared);
}
