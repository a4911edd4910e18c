// Corpus-wide checks of the ActionScript 1/2 library, driven through its exported
// functions exactly as the program and the movie library call them: the library is
// opened from the output folder, ReadAS/FreeAS are bound by name.
#include "CorpusWalk.h"
#include "Quillon.h"
#include "CorpusSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// A block that takes longer than this under the sanitizers is a failure; far above
// what any real block needs, so it only catches runaway walks.
constexpr double kBlockBudgetSeconds = 20.0;
// The watchdog ends the process when one call runs this long.
constexpr std::chrono::seconds kHardLimit{120};

struct Quillon {
    rwcorpus::Library lib{"libQuillon.so"};
    ReadASFunc readAS = nullptr;
    FreeASFunc freeAS = nullptr;

    bool Open()
    {
        if (!lib.Open()) return false;
        readAS = lib.Get<ReadASFunc>("ReadAS");
        freeAS = lib.Get<FreeASFunc>("FreeAS");
        return readAS != nullptr && freeAS != nullptr;
    }

    // Decompiles and copies the text; checks the ten zero bytes behind it.
    std::string Decompile(const std::vector<uint8_t>& bytes, int kind, int version, int mode, bool& zeroTail)
    {
        char* text = readAS(bytes.data(), static_cast<int>(bytes.size()), kind, version, mode);
        zeroTail = false;
        if (text == nullptr) return std::string();
        std::string copy(text);
        // the block holds the text and ten zero bytes
        zeroTail = true;
        for (size_t k = 0; k < 10; ++k) zeroTail = zeroTail && text[copy.size() + k] == '\0';
        freeAS(text);
        return copy;
    }
};

#define REQUIRE_CORPUS()                                            \
    do {                                                            \
        if (rwtest::CorpusDir().empty()) GTEST_SKIP() << "no corpus"; \
    } while (0)

#define OPEN_QUILLON(q)                                                                   \
    do {                                                                                  \
        if (!fs::exists((q).lib.Path())) GTEST_SKIP() << "not built: " << (q).lib.Path(); \
        ASSERT_TRUE((q).Open()) << (q).lib.Error();                                      \
    } while (0)

// push "x"; trace; end
const std::vector<uint8_t> kTraceBlock = {0x96, 0x03, 0x00, 0x00, 'x', 0x00, 0x26, 0x00};

TEST(QuillonLibrary, UnloadsAndReloadsWithFreshOnceFlag)
{
    Quillon q;
    OPEN_QUILLON(q);
    bool zeroTail = false;
    const std::string first = q.Decompile(kTraceBlock, 0, 7, 0, zeroTail);
    EXPECT_TRUE(zeroTail);
    const std::string second = q.Decompile(kTraceBlock, 0, 7, 0, zeroTail);
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second.find("trace"), std::string::npos) << second;
    // the first call after loading may add the raw text's trailing white space, nothing else
    ASSERT_GE(first.size(), second.size());
    EXPECT_EQ(first.substr(0, second.size()), second);
    EXPECT_EQ(first.find_first_not_of(" \t\r\n", second.size()), std::string::npos);
    // the raw text ends its statement line, so the first text carries that line end twice
    EXPECT_NE(first, second) << "no trailing white space on the first call after loading";

    q.lib.Close();
    EXPECT_FALSE(q.lib.IsMapped()) << "libQuillon.so stays mapped after its last dlclose";

    ASSERT_TRUE(q.Open()) << q.lib.Error();
    EXPECT_EQ(q.Decompile(kTraceBlock, 0, 7, 0, zeroTail), first) << "once-flag did not reset on reload";
    EXPECT_EQ(q.Decompile(kTraceBlock, 0, 7, 0, zeroTail), second);
}

TEST(QuillonLibrary, EmptyAndTinyBlocks)
{
    Quillon q;
    OPEN_QUILLON(q);
    bool zeroTail = false;
    for (int mode : {0, 1, 2, 3}) {
        for (int kind : {0, 1, 2, 5}) {
            EXPECT_EQ(q.Decompile({}, kind, 7, mode, zeroTail), "") << kind << "/" << mode;
            EXPECT_TRUE(zeroTail);
        }
        EXPECT_EQ(q.Decompile({0x00}, 0, 7, mode, zeroTail), "") << mode;
    }
}

// Shards of the corpus, so the sweep runs in parallel under CTest.
const char* const kShards[] = {"avm1-samples", "authored-samples", "player-tests/avm1", "player-tests/from_gnash",
                               "player-tests/other", "rest"};

std::string ShardOf(const std::string& movie)
{
    const std::string rel = movie.substr(rwtest::CorpusDir().size() + 1);
    for (const char* s : {"player-tests/avm1/", "player-tests/from_gnash/"}) {
        if (rel.rfind(s, 0) == 0) return std::string(s, std::strlen(s) - 1);
    }
    if (rel.rfind("player-tests/", 0) == 0) return "player-tests/other";
    for (const char* s : {"avm1-samples/", "authored-samples/"}) {
        if (rel.rfind(s, 0) == 0) return std::string(s, std::strlen(s) - 1);
    }
    return "rest";
}

class QuillonCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(QuillonCorpus, EveryActionBlockDecompiles)
{
    REQUIRE_CORPUS();
    Quillon q;
    OPEN_QUILLON(q);
    rwcorpus::Watchdog watchdog(kHardLimit);

    size_t movies = 0, blocks = 0, bytes = 0, emptyTexts = 0;
    std::map<int, size_t> byKind;
    double slowest = 0;
    std::string slowestWhere;
    for (const std::string& movie : rwtest::CorpusMovies()) {
        if (ShardOf(movie) != GetParam()) continue;
        const std::vector<rwtest::ActionBlock> found = rwtest::CollectActionBlocks(movie);
        if (!found.empty()) ++movies;
        for (const rwtest::ActionBlock& b : found) {
            const std::string where = movie + " " + b.where;
            watchdog.Begin(where);
            bool zeroTail = false;
            const std::string text = q.Decompile(b.bytes, b.kind, b.swfVersion, 0, zeroTail);
            const double seconds = watchdog.End();
            EXPECT_TRUE(zeroTail) << where;
            EXPECT_LT(seconds, kBlockBudgetSeconds) << where;
            if (seconds > slowest) {
                slowest = seconds;
                slowestWhere = where;
            }
            ++blocks;
            ++byKind[b.kind];
            bytes += b.bytes.size();
            // a block with more than its end action says something
            if (text.empty() && b.bytes.size() > 1 && b.bytes[0] != 0) ++emptyTexts;
        }
    }
    std::printf("[ shard %s ] movies %zu, blocks %zu (frame %zu, button %zu, clip %zu), bytes %zu, "
                "empty texts %zu, slowest %.3f s at %s\n",
                GetParam(), movies, blocks, byKind[0], byKind[1], byKind[2], bytes, emptyTexts, slowest,
                slowestWhere.c_str());
}

INSTANTIATE_TEST_SUITE_P(Shards, QuillonCorpus, ::testing::ValuesIn(kShards),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (c == '/' || c == '-') c = '_';
                             }
                             return name;
                         });

// The text ReadString writes for a string constant.
std::string AsEscaped(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\'': out += "\\'"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out;
}

// The decompiled text of all action blocks of a movie; `raw` gets their bytes.
std::string DecompileMovie(Quillon& q, const std::string& movie, std::string* raw = nullptr)
{
    std::string all;
    bool zeroTail = false;
    for (const rwtest::ActionBlock& b : rwtest::CollectActionBlocks(movie)) {
        all += q.Decompile(b.bytes, b.kind, b.swfVersion, 0, zeroTail);
        all += "\n";
        if (raw != nullptr) raw->append(b.bytes.begin(), b.bytes.end());
    }
    return all;
}

size_t itemsChecked = 0;

// What of a source must show up in the decompiled text of its movie.
std::vector<std::string> MissingFromOutput(const std::string& source, const std::string& output)
{
    std::vector<std::string> missing;
    const std::string code = rwcorpus::CodeOnly(source);
    for (const std::string& name : rwcorpus::FunctionNames(code)) {
        ++itemsChecked;
        if (!rwcorpus::HasWord(output, name)) missing.push_back("function " + name);
    }
    for (const std::string& lit : rwcorpus::PlainStringLiterals(source)) {
        if (lit.empty()) continue;
        ++itemsChecked;
        if (output.find(AsEscaped(lit)) == std::string::npos) missing.push_back("string \"" + lit + "\"");
    }
    // control structures, allowing for the equivalent forms a compiler may leave
    const std::vector<std::pair<std::string, std::vector<std::string>>> structures = {
        {"if", {"if"}},         {"while", {"while", "for"}}, {"for", {"for", "while"}},
        {"switch", {"switch", "if"}}, {"try", {"try"}},     {"with", {"with"}},
        {"do", {"do", "while"}}};
    for (const auto& [keyword, accepted] : structures) {
        if (!rwcorpus::HasWord(code, keyword)) continue;
        ++itemsChecked;
        bool ok = false;
        for (const std::string& a : accepted) ok = ok || rwcorpus::HasWord(output, a);
        if (!ok) missing.push_back("structure " + keyword);
    }
    return missing;
}

// Whether every item of a source must show in the output: the compiler drops branches under
// constant conditions, and hand-written action code leaves values on the stack that no
// statement shows.
bool ItemsAllShown(const std::string& source)
{
    static const std::regex constantIf(R"(\bif\s*\(\s*(true|false)\s*\))");
    return !std::regex_search(source, constantIf) && source.find("@PCode") == std::string::npos;
}

void ExpectSourceInOutput(const std::string& movie, const std::string& source, const std::string& output)
{
    for (const std::string& miss : MissingFromOutput(source, output)) {
        ADD_FAILURE() << movie << ": " << miss << " not in the decompiled text";
    }
}

TEST(QuillonCorpusSources, SampleSourcesAppearInOutput)
{
    REQUIRE_CORPUS();
    Quillon q;
    OPEN_QUILLON(q);
    rwcorpus::Watchdog watchdog(kHardLimit);

    const fs::path samples = fs::path(rwtest::CorpusDir()) / "avm1-samples";
    size_t checked = 0;
    itemsChecked = 0;
    for (const std::string& movie : rwtest::CorpusMovies("avm1-samples")) {
        const fs::path src = fs::path(movie).parent_path() / "src" / "main.as";
        std::string source;
        if (!rwcorpus::ReadTextFile(src.string(), source)) continue;
        if (!ItemsAllShown(source)) continue;
        watchdog.Begin(movie);
        const std::string output = DecompileMovie(q, movie);
        watchdog.End();
        ++checked;
        ExpectSourceInOutput(movie, source, output);
    }
    std::printf("[ avm1 sample sources ] movies %zu, items %zu\n", checked, itemsChecked);
    EXPECT_GT(checked, 50u) << "avm1 samples with sources not found under " << samples;
}

TEST(QuillonCorpusSources, PlayerTestSourcesAppearInOutput)
{
    REQUIRE_CORPUS();
    Quillon q;
    OPEN_QUILLON(q);
    rwcorpus::Watchdog watchdog(kHardLimit);

    // the player's AVM1 tests with their test.as; a sample of every fourth
    size_t checked = 0, n = 0;
    itemsChecked = 0;
    for (const std::string& movie : rwtest::CorpusMovies("player-tests/avm1")) {
        if (fs::path(movie).filename() != "test.swf") continue;  // test.as is the source of test.swf only
        const fs::path src = fs::path(movie).parent_path() / "test.as";
        std::string source;
        if (!rwcorpus::ReadTextFile(src.string(), source) || n++ % 4 != 0) continue;
        if (!ItemsAllShown(source)) continue;
        watchdog.Begin(movie);
        const std::string output = DecompileMovie(q, movie);
        watchdog.End();
        if (output.find_first_not_of("\r\n") == std::string::npos) continue;  // a movie the walker cannot read
        ++checked;
        ExpectSourceInOutput(movie, source, output);
    }
    std::printf("[ player test sources ] movies %zu, items %zu\n", checked, itemsChecked);
    EXPECT_GT(checked, 20u);
}

TEST(QuillonCorpusSources, ClassSourcesAppearInOutput)
{
    REQUIRE_CORPUS();
    Quillon q;
    OPEN_QUILLON(q);
    rwcorpus::Watchdog watchdog(kHardLimit);

    const fs::path folder = fs::path(rwtest::CorpusDir()) / "authored-samples" / "as2";
    const std::string movie = (folder / "as2.swf").string();
    if (!fs::exists(movie)) GTEST_SKIP() << "no " << movie;
    watchdog.Begin(movie);
    std::string raw;
    const std::string output = DecompileMovie(q, movie, &raw);
    watchdog.End();

    size_t classes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() != ".as") continue;
        if (entry.path().string().find("expected") != std::string::npos) continue;
        std::string source;
        ASSERT_TRUE(rwcorpus::ReadTextFile(entry.path().string(), source));
        const std::string code = rwcorpus::CodeOnly(source);
        static const std::regex classRe(R"(\b(class|interface)\s+([A-Za-z0-9_$.]+))");
        std::smatch m;
        if (!std::regex_search(code, m, classRe)) continue;
        ++classes;
        const std::string keyword = m[1].str();
        const std::string name = m[2].str();
        // sources of classes that were not compiled into this movie
        if (raw.find(name.substr(name.rfind('.') + 1)) == std::string::npos) continue;
        EXPECT_NE(output.find(keyword + " " + name), std::string::npos) << keyword << " " << name << " not rebuilt";
        for (const std::string& fn : rwcorpus::FunctionNames(code)) {
            EXPECT_TRUE(rwcorpus::HasWord(output, fn)) << name << ": method " << fn << " not in the decompiled text";
        }
    }
    EXPECT_GT(classes, 5u);
}

}  // namespace
