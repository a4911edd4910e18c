// Control structures of real movies: every block of the branch and sample movies comes
// out with balanced braces, and a typed catch chain keeps one clause per type. Skipped
// when the test corpus (or the corpus walker) is not available.
#if __has_include("CorpusWalk.h")
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CorpusWalk.h"
#include "Quillon.h"

namespace {

std::string Decompile(const rwtest::ActionBlock& block, int mode) {
    char* text = ReadAS(block.bytes.data(), static_cast<int>(block.bytes.size()), block.kind, block.swfVersion, mode);
    if (!text) return std::string();
    std::string out = text;
    FreeAS(text);
    return out;
}

// Brace depth at the end of the text (string literals skipped); -1 when it ever goes
// below zero.
int BraceDepth(const std::string& text) {
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth < 0) return -1;
        }
    }
    return depth;
}

TEST(CorpusControlFlow, BranchAndSampleMoviesHaveBalancedBraces) {
    if (rwtest::CorpusDir().empty()) GTEST_SKIP() << "no corpus";
    size_t blocks = 0;
    for (const char* folder : {"avm1-samples/branches", "avm1-samples/samples", "avm1-samples/try",
                               "avm1-samples/nested-try", "avm1-samples/with"}) {
        for (const std::string& movie : rwtest::CorpusMovies(folder)) {
            for (const rwtest::ActionBlock& block : rwtest::CollectActionBlocks(movie)) {
                ++blocks;
                for (int mode : {kFormattedSource, kRawSource}) {
                    EXPECT_EQ(BraceDepth(Decompile(block, mode)), 0) << movie << " " << block.where << " mode " << mode;
                }
            }
        }
    }
    if (blocks == 0) GTEST_SKIP() << "no branch samples in the corpus";
}

TEST(CorpusControlFlow, TypedCatchChainKeepsEveryClause) {
    if (rwtest::CorpusDir().empty()) GTEST_SKIP() << "no corpus";
    const std::string movie = rwtest::CorpusDir() + "/player-tests/avm1/try_catch_finally/test.swf";
    std::vector<rwtest::ActionBlock> blocks = rwtest::CollectActionBlocks(movie);
    if (blocks.empty()) GTEST_SKIP() << "no " << movie;
    std::string text;
    for (const auto& block : blocks) text += Decompile(block, kRawSource);
    size_t at = 0;
    for (const char* clause : {"catch(error:String){", "}\r\n", "catch(error:Number){", "}\r\n",
                               "catch(error:Object){", "}\r\n", "catch(error){", "finally {"}) {
        size_t found = text.find(clause, at);
        ASSERT_NE(found, std::string::npos) << clause;
        at = found + 1;
    }
    EXPECT_EQ(BraceDepth(text), 0);
}

}  // namespace
#endif
