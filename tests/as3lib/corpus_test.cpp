// Corpus-wide checks of the ActionScript 3 library through its exported functions:
// the library is opened from the output folder and ParseABC/FreeABC are bound by name.
#include "CorpusWalk.h"
#include "Ostrelin.h"
#include "CorpusSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

size_t membersChecked = 0;

// This budget is compared after a block has returned, so it reports slow blocks but cannot deal
// with one that hangs. The larger limit below goes to the watchdog for that.
constexpr double kBlockBudgetSeconds = 60.0;
constexpr std::chrono::seconds kHardLimit{300};

// The strings are copies, so they stay valid after the library has freed its list and even after
// it is unloaded.
struct ClassText {
    std::string package, name, source;
};

// Holds the open library and its two entry points. The pointers belong to the current mapping:
// after lib.Close() they must not be called until Open() has bound them again.
struct Ostrelin {
    rwcorpus::Library lib{"libOstrelin.so"};
    ParseABCProc parseABC = nullptr;
    FreeABCProc freeABC = nullptr;

    bool Open()
    {
        // Fails when the library does not load or when either export is missing, so after a true
        // result both pointers can be called without a check.
        if (!lib.Open()) return false;
        parseABC = lib.Get<ParseABCProc>("ParseABC");
        freeABC = lib.Get<FreeABCProc>("FreeABC");
        return parseABC != nullptr && freeABC != nullptr;
    }

    // Decompiles one DoABC body and copies the list; `sane` is false when the list
    // breaks its contract (null list, null strings, count without entries).
    std::vector<ClassText> Decompile(const std::vector<uint8_t>& body, bool& sane)
    {
        std::vector<ClassText> out;
        // The list belongs to the library and has to go back through freeABC. The length is passed
        // as an int, which is what the export takes.
        AbcClassList* list = parseABC(body.data(), static_cast<int>(body.size()));
        sane = list != nullptr;
        if (list == nullptr) return out;
        // A negative count, or entries missing although the count is above zero, marks the list as
        // broken. It is then not read but still freed below.
        sane = list->count >= 0 && (list->count == 0 || list->entries != nullptr);
        if (sane) {
            for (int i = 0; i < list->count; ++i) {
                const AbcClassEntry& e = list->entries[i];
                if (e.package == nullptr || e.name == nullptr || e.source == nullptr) {
                    sane = false;
                    // A blank entry stands in for the broken one, so the result still has as many
                    // elements as the list's count.
                    out.push_back({});
                    continue;
                }
                out.push_back({e.package, e.name, e.source});
            }
        }
        freeABC(list);
        return out;
    }
};

// This is a macro because GTEST_SKIP returns from the enclosing function; inside a helper it would
// leave only the helper and the test would go on. The do/while form lets a call end in a semicolon
// like any statement.
#define REQUIRE_CORPUS()                                              \
    do {                                                              \
        if (rwtest::CorpusDir().empty()) GTEST_SKIP() << "no corpus"; \
    } while (0)

// A library that was not built skips the test, while one that exists but cannot be opened fails
// it. Both ways return from the caller, which therefore must be a void function.
#define OPEN_OSTRELIN(o)                                                                  \
    do {                                                                                  \
        if (!fs::exists((o).lib.Path())) GTEST_SKIP() << "not built: " << (o).lib.Path(); \
        ASSERT_TRUE((o).Open()) << (o).lib.Error();                                      \
    } while (0)

// Independent count of the instance records of a DoABC body: walks the constant pool,
// the method and metadata records up to the class count. Empty when the block is not
// version 46.16 or ends early.
class AbcCounter {
public:
    // Only a reference is kept, so the bytes must outlive the counter.
    explicit AbcCounter(const std::vector<uint8_t>& body) : m_b(body) {}

    // There are three outcomes: another or missing version gives no value and false, a block that
    // ends early or holds an unknown record gives no value and true, and a readable one gives the
    // count and true. Callers need the flag to tell the first two apart.
    std::optional<uint32_t> Instances(bool& version4616)
    {
        version4616 = false;
        // A DoABC body opens with four bytes of flags and a zero-terminated name; the ABC data
        // starts behind that zero. If the name has no end, the position runs past the last byte
        // and the size check below returns.
        m_pos = 4;
        while (m_pos < m_b.size() && m_b[m_pos] != 0) ++m_pos;
        ++m_pos;
        if (m_pos + 4 > m_b.size()) return std::nullopt;
        // Both halves of the version are little-endian 16-bit numbers, the minor one first: 10 00
        // 2E 00 reads as minor 16 and major 46.
        const unsigned minor = m_b[m_pos] | m_b[m_pos + 1] << 8;
        const unsigned major = m_b[m_pos + 2] | m_b[m_pos + 3] << 8;
        m_pos += 4;
        version4616 = minor == 16 && major == 46;
        if (!version4616) return std::nullopt;
        try {
            // The pools have no offsets, so each must be walked in file order to find the next.
            // Entry 0 is implied and not stored, hence the loops from 1; a count of 0 or 1 has no
            // entries.
            for (int pool = 0; pool < 2; ++pool) {  // int, uint
                for (uint32_t n = Count(), i = 1; i < n; ++i) U30();
            }
            for (uint32_t n = Count(), i = 1; i < n; ++i) Skip(8);  // double
            // A string is its byte length followed by that many bytes, so the inner read gives the
            // distance to skip.
            for (uint32_t n = Count(), i = 1; i < n; ++i) Skip(U30());  // string
            for (uint32_t n = Count(), i = 1; i < n; ++i) {  // namespace
                Skip(1);
                U30();
            }
            for (uint32_t n = Count(), i = 1; i < n; ++i) {  // ns set
                for (uint32_t k = U30(), j = 0; j < k; ++j) U30();
            }
            for (uint32_t n = Count(), i = 1; i < n; ++i) Multiname();
            // From here on the counts are plain and the loops start at 0. They need no bound of
            // their own: each round reads at least one byte, so a count that is too large ends in
            // the out_of_range exception.
            for (uint32_t n = U30(), i = 0; i < n; ++i) Method();
            for (uint32_t n = U30(), i = 0; i < n; ++i) {  // metadata
                U30();
                // An item takes two numbers, a key and a value. Only the total matters here, so
                // reading them in twos is enough to reach the end of the record.
                for (uint32_t k = U30(), j = 0; j < k; ++j) {
                    U30();
                    U30();
                }
            }
            // The number after the metadata is the class count, which is also the number of
            // instance records. The records themselves are not read.
            return U30();
        } catch (const std::out_of_range&) {
            return std::nullopt;
        }
    }

private:
    uint8_t Byte()
    {
        if (m_pos >= m_b.size()) throw std::out_of_range("abc");
        return m_b[m_pos++];
    }
    void Skip(size_t n)
    {
        // Comparing with the bytes left, instead of adding n to the position, cannot overflow for
        // a large n. The min keeps the subtraction from wrapping below zero.
        if (n > m_b.size() - std::min(m_pos, m_b.size())) throw std::out_of_range("abc");
        m_pos += n;
    }
    uint32_t U30()
    {
        uint32_t v = 0;
        // Seven bits come from each byte, lowest group first, and a clear top bit ends the number.
        // AC 02 gives 0x2C + (2 << 7) = 300. Five bytes are the most that are read, and bits
        // beyond the 32nd fall away.
        for (int shift = 0; shift < 35; shift += 7) {
            const uint8_t b = Byte();
            v |= static_cast<uint32_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        return v;
    }
    // Pool counts: a count of n means n - 1 entries; bound them by the bytes left.
    uint32_t Count()
    {
        const uint32_t n = U30();
        if (n > m_b.size()) throw std::out_of_range("abc");
        return n;
    }
    void Multiname()
    {
        // The kind byte decides how many numbers follow, and nothing else in the record gives its
        // length.
        switch (Byte()) {
        case 0x07: case 0x0D: U30(); U30(); break;              // QName(A)
        case 0x0F: case 0x10: U30(); break;                     // RTQName(A)
        case 0x11: case 0x12: break;                            // RTQNameL(A)
        case 0x09: case 0x0E: U30(); U30(); break;              // Multiname(A)
        case 0x1B: case 0x1C: U30(); break;                     // MultinameL(A)
        case 0x1D: {                                            // TypeName
            // A parameterized type stores the index of its base name, a count, and that many type
            // indexes.
            U30();
            for (uint32_t k = U30(), j = 0; j < k; ++j) U30();
            break;
        }
        // The length of an unknown kind cannot be known, so any further reading would be out of
        // step. Giving up makes the block count as unreadable instead of yielding a wrong number.
        default: throw std::out_of_range("abc");
        }
    }
    void Method()
    {
        // The order is parameter count, return type, parameter types, name and flags. The count is
        // kept because the optional name list at the end has no count of its own.
        const uint32_t params = U30();
        if (params > m_b.size()) throw std::out_of_range("abc");
        U30();
        for (uint32_t i = 0; i < params; ++i) U30();
        U30();
        const uint8_t flags = Byte();
        // Flag 0x08 announces default values: a count, then a value index and a kind byte for
        // each. They come before the parameter names of flag 0x80, so the two blocks must stay in
        // this order.
        if (flags & 0x08) {
            for (uint32_t k = U30(), j = 0; j < k; ++j) {
                U30();
                Byte();
            }
        }
        if (flags & 0x80) {
            for (uint32_t i = 0; i < params; ++i) U30();
        }
    }

    const std::vector<uint8_t>& m_b;
    size_t m_pos = 0;
};

TEST(OstrelinLibrary, UnloadsAndReloads)
{
    REQUIRE_CORPUS();
    Ostrelin o;
    OPEN_OSTRELIN(o);
    const std::vector<rwtest::AbcBlock> blocks =
        rwtest::CollectAbcBlocks((fs::path(rwtest::CorpusDir()) / "haxe" / "oop" / "out.swf").string());
    ASSERT_FALSE(blocks.empty());
    // One block is used throughout, so differences between the calls can come only from the state
    // of the library.
    const std::vector<uint8_t>& body = blocks.front().body;

    bool sane = false;
    const std::vector<ClassText> first = o.Decompile(body, sane);
    ASSERT_TRUE(sane);
    ASSERT_FALSE(first.empty());
    const std::vector<ClassText> second = o.Decompile(body, sane);
    ASSERT_EQ(first.size(), second.size());
    // only the very first formatting after loading may carry trailing white space
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].name, second[i].name);
        EXPECT_EQ(first[i].package, second[i].package);
        if (i == 0) {
            // The size check comes first so that the prefix comparison covers the whole second
            // text.
            ASSERT_GE(first[0].source.size(), second[0].source.size());
            EXPECT_EQ(first[0].source.substr(0, second[0].source.size()), second[0].source);
        } else {
            EXPECT_EQ(first[i].source, second[i].source) << first[i].name;
        }
    }

    o.lib.Close();
    EXPECT_FALSE(o.lib.IsMapped()) << "libOstrelin.so stays mapped after its last dlclose";

    // Opening again also rebinds both function pointers, which went stale with the close.
    ASSERT_TRUE(o.Open()) << o.lib.Error();
    const std::vector<ClassText> again = o.Decompile(body, sane);
    ASSERT_EQ(again.size(), first.size());
    // A fresh mapping has to repeat the very first result, any trailing white space included. If
    // the state had outlived the unload, the text would match `second` instead.
    EXPECT_EQ(again[0].source, first[0].source) << "once-flag did not reset on reload";
}

TEST(OstrelinLibrary, HeaderOnlyBodies)
{
    Ostrelin o;
    OPEN_OSTRELIN(o);
    // These bodies are written out here, so the test runs without a corpus. The last one has a
    // valid version and then an int pool count of FF FF FF FF 0F, which decodes to 4294967295 with
    // no bytes behind it.
    const std::vector<std::vector<uint8_t>> bodies = {
        {},
        {0, 0, 0},
        {1, 0, 0, 0, 'n', 'a', 'm', 'e'},                  // name never ends
        {1, 0, 0, 0, 0},                                   // no ABC block
        {0, 0, 0, 0, 0, 0x10, 0x00, 0x2F, 0x00, 0, 0, 0},  // version 47.16
        {0, 0, 0, 0, 0, 0x10, 0x00, 0x2E, 0x00},           // 46.16, nothing more
        {0, 0, 0, 0, 0, 0x10, 0x00, 0x2E, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
    };
    for (const auto& body : bodies) {
        bool sane = false;
        EXPECT_TRUE(o.Decompile(body, sane).empty());
        // An unreadable body must still give a list that is not null and has no entries, so
        // callers can free it in the usual way.
        EXPECT_TRUE(sane);
    }
    // Freeing a null list has to be harmless.
    o.freeABC(nullptr);
}

// These strings are compared with what ShardOf returns, so both places must be changed together; a
// name found only there would leave its movies unchecked.
const char* const kShards[] = {"haxe", "authored-samples", "player-tests/avm2", "player-tests/other"};

std::string ShardOf(const std::string& movie)
{
    // This expects the path to begin with the corpus folder, and the extra 1 drops the separator
    // after it.
    const std::string rel = movie.substr(rwtest::CorpusDir().size() + 1);
    // The narrower prefix is tested first; the next line would otherwise claim the avm2 movies as
    // well. The final return takes whatever is left, so a movie falls into exactly one shard.
    if (rel.rfind("player-tests/avm2/", 0) == 0) return "player-tests/avm2";
    if (rel.rfind("player-tests/", 0) == 0) return "player-tests/other";
    if (rel.rfind("haxe/", 0) == 0) return "haxe";
    return "authored-samples";  // and anything else at the top
}

// It is applied to both the text and the name before a search, so "a b" is found in "a\n b" as
// "ab".
std::string NoBlanks(std::string s)
{
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }),
            s.end());
    return s;
}

class OstrelinCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(OstrelinCorpus, EveryAbcBlockDecompiles)
{
    REQUIRE_CORPUS();
    Ostrelin o;
    OPEN_OSTRELIN(o);
    rwcorpus::Watchdog watchdog(kHardLimit);

    size_t blocks = 0, classes = 0, bytes = 0, otherVersions = 0, unreadable = 0;
    double slowest = 0;
    std::string slowestWhere;
    for (const std::string& movie : rwtest::CorpusMovies()) {
        // Movies of other shards are passed over before they are opened, so a shard pays only for
        // its own files.
        if (ShardOf(movie) != GetParam()) continue;
        const std::vector<rwtest::AbcBlock> found = rwtest::CollectAbcBlocks(movie);
        for (size_t i = 0; i < found.size(); ++i) {
            const std::string where = movie + " DoABC #" + std::to_string(i);
            watchdog.Begin(where);
            bool sane = false;
            const std::vector<ClassText> list = o.Decompile(found[i].body, sane);
            const double seconds = watchdog.End();
            // The checks are of the EXPECT kind, so one bad block does not hide the ones behind
            // it.
            EXPECT_TRUE(sane) << where;
            EXPECT_LT(seconds, kBlockBudgetSeconds) << where;
            if (seconds > slowest) {
                slowest = seconds;
                slowestWhere = where;
            }
            ++blocks;
            bytes += found[i].body.size();
            classes += list.size();

            bool version4616 = false;
            const std::optional<uint32_t> expected = AbcCounter(found[i].body).Instances(version4616);
            if (!version4616) {
                ++otherVersions;
                // An optional converts to true when it holds a value, so a block with a count of 0
                // still takes the next branch and must give an empty list.
                EXPECT_TRUE(list.empty()) << where << ": a block of another ABC version yields no classes";
            } else if (expected) {
                EXPECT_EQ(list.size(), *expected) << where << ": one entry per instance record";
            } else {
                // AbcCounter could not finish, so there is no number to compare with. Such blocks
                // are only counted, and the total shows in the summary line.
                ++unreadable;
            }
            for (const ClassText& c : list) {
                EXPECT_FALSE(c.name.empty()) << where;
                // the layout may put blanks into names that are no identifiers
                EXPECT_NE(NoBlanks(c.source).find(NoBlanks(c.name)), std::string::npos)
                    << where << ": " << c.name << " not in its text";
            }
        }
    }
    std::printf("[ shard %s ] blocks %zu, classes %zu, bytes %zu, other versions %zu, unreadable %zu, "
                "slowest %.3f s at %s\n",
                GetParam(), blocks, classes, bytes, otherVersions, unreadable, slowest, slowestWhere.c_str());
}

INSTANTIATE_TEST_SUITE_P(Shards, OstrelinCorpus, ::testing::ValuesIn(kShards),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // googletest accepts only letters, digits and underscores in a
                             // parameter name, so "player-tests/avm2" becomes "player_tests_avm2".
                             // The results must remain distinct.
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (c == '/' || c == '-') c = '_';
                             }
                             return name;
                         });

// A class or interface of a source file with the names of its members.
struct SourceClass {
    std::string package, name;
    // As a set it holds a getter and setter pair, which share one name, as a single member.
    std::set<std::string> members;
    std::vector<std::string> strings;  // string literals in the class body
};

// Literals of the sources that the class text leaves out by design or that the movie
// does not hold, each with the reason.
bool KnownUnprinted(const std::string& cls, const std::string& literal)
{
    static const struct {
        const char* cls;
        const char* literal;
        const char* reason;
    } known[] = {
        {"TestImplicitCoerce", "hello: ", "coerce_s quotes the already quoted string constant again"},
        {"TestProxy", "crazy_return", "a forward ifstrictne is not structured, its test is not written"},
        {"Test2", "Class constructor", "a static initialiser is written only for classes with static slots"},
        {"Test", "last", "the movie was compiled from an older source: it pushes frame 2"},
    };
    for (const auto& k : known) {
        // Both the class and the literal must match exactly. The package is not compared, so an
        // entry holds for each class of that name. The reason is there for the reader and takes no
        // part in the test.
        if (cls == k.cls && literal == k.literal) return true;
    }
    return false;
}

// The plain string literals of a class body that its decompiled text must show. Left
// out are the places the class text never prints: class-level declarations (slot and
// constant initial values, namespace values, regular expressions there), metadata,
// thrown errors and XML literals.
std::vector<std::string> CheckableLiterals(const std::string& body)
{
    std::vector<std::string> found;
    // The body begins at the class's own opening brace, so depth 1 is the class level and method
    // code starts at 2. In `{ var s = "ab"; function f() { trace("cd"); } }` only "cd" is
    // returned.
    int depth = 0;
    size_t i = 0;
    // Gives the source line around a position without its leading blanks, so the prefix tests
    // below work at any indentation.
    auto lineOf = [&](size_t at) {
        const size_t from = body.rfind('\n', at);
        const size_t to = body.find('\n', at);
        std::string line = body.substr(from == std::string::npos ? 0 : from + 1,
                                       to == std::string::npos ? std::string::npos : to - (from == std::string::npos ? 0 : from + 1));
        const size_t first = line.find_first_not_of(" \t\r");
        return first == std::string::npos ? std::string() : line.substr(first);
    };
    while (i < body.size()) {
        // Comments are stepped over first, because a quote or brace inside one would upset the
        // literals or the depth.
        if (body.compare(i, 2, "//") == 0) {
            while (i < body.size() && body[i] != '\n') ++i;
        } else if (body.compare(i, 2, "/*") == 0) {
            const size_t end = body.find("*/", i + 2);
            i = end == std::string::npos ? body.size() : end + 2;
        } else if (body[i] == '"' || body[i] == '\'') {
            const size_t at = i;
            const char q = body[i++];
            std::string lit;
            bool plain = true;
            while (i < body.size() && body[i] != q && body[i] != '\n') {
                if (body[i] == '\\') {
                    // A literal with an escape is not returned, since its source spelling may
                    // differ from the printed one. The character after the backslash is still
                    // consumed, so an escaped quote does not end the literal.
                    plain = false;
                    ++i;
                }
                if (i < body.size()) lit += body[i++];
            }
            ++i;
            const std::string line = lineOf(at);
            // The filter looks at the whole line: a leading "[" is taken for metadata, and a
            // leading "<" or a "=<" for XML. Every literal on a line with "throw " is dropped,
            // even one outside the thrown expression.
            const bool skipped = depth <= 1 || line.rfind("[", 0) == 0 || line.find("throw ") != std::string::npos ||
                                 line.rfind("<", 0) == 0 || line.find("=<") != std::string::npos;
            if (plain && !skipped) found.push_back(lit);
        } else {
            if (body[i] == '{') ++depth;
            if (body[i] == '}') --depth;
            ++i;
        }
    }
    return found;
}

// Finds the classes and interfaces of an ActionScript 3 or Haxe source and the names
// declared directly in their bodies (methods, accessors, fields, constants).
std::vector<SourceClass> ParseSourceClasses(const std::string& source, bool haxe)
{
    // Positions found in `code` are later used to cut `source`, so CodeOnly has to keep every
    // character at its offset.
    const std::string code = rwcorpus::CodeOnly(source);
    std::vector<SourceClass> found;
    std::string package;
    size_t packageEnd = std::string::npos;
    static const std::regex packageRe(R"(\bpackage\s*([A-Za-z0-9_.$]*)\s*(\{|;))");
    std::smatch pm;
    if (std::regex_search(code, pm, packageRe)) {
        package = pm[1].str();
        // An ActionScript package has braces and ends at the matching one. The form with a
        // semicolon leaves packageEnd at npos, so it covers the whole file, as does a brace that
        // is not closed.
        if (pm[2].str() == "{") {
            int depth = 0;
            for (size_t i = pm.position(2); i < code.size(); ++i) {
                if (code[i] == '{') ++depth;
                if (code[i] == '}' && --depth == 0) {
                    packageEnd = i;
                    break;
                }
            }
        }
    }
    static const std::regex classRe(R"(\b(class|interface)\s+([A-Za-z_$][A-Za-z0-9_$]*))");
    // Group 1 is a function or accessor name and group 2 a variable. Groups 3 and 4 exist only for
    // Haxe properties: `var w(get, never)` gives "w" and the reader "get".
    static const std::regex memberRe(
        R"(\b(?:function\s+(?:(?:get|set)\s+)?([A-Za-z_$][A-Za-z0-9_$]*)|(?:var|const)\s+([A-Za-z_$][A-Za-z0-9_$]*)(\s*\(\s*(\w+))?))");
    for (std::sregex_iterator it(code.begin(), code.end(), classRe), end; it != end; ++it) {
        const size_t at = it->position(0);
        const size_t open = code.find('{', at);
        if (open == std::string::npos) continue;
        // the class body, and only what stands at its own level
        std::string level;
        int depth = 0;
        size_t i = open;
        for (; i < code.size(); ++i) {
            const char c = code[i];
            if (c == '{') {
                ++depth;
                continue;
            }
            if (c == '}') {
                if (--depth == 0) break;
                continue;
            }
            // Deeper text turns into blanks, so locals and nested functions inside method bodies
            // are not taken for members of the class.
            level += depth == 1 ? c : ' ';
        }
        SourceClass sc;
        sc.name = (*it)[2].str();
        // The literals are cut from the original source, since they are needed word for word.
        for (std::string& lit : CheckableLiterals(source.substr(open, i - open))) {
            // Literals of one character would match almost any text, and those holding a quote of
            // either kind depend on how it is printed, so neither is used.
            if (lit.size() >= 2 && lit.find_first_of("\"'") == std::string::npos) sc.strings.push_back(std::move(lit));
        }
        // A class behind the closing brace of the package belongs to no package: in `package demo
        // { class A {} } class B {}` only A gets "demo".
        sc.package = packageEnd == std::string::npos || at < packageEnd ? package : std::string();
        for (std::sregex_iterator m(level.begin(), level.end(), memberRe), mend; m != mend; ++m) {
            if ((*m)[1].matched) {
                const std::string fn = (*m)[1].str();
                if (haxe && fn == "new") continue;  // the constructor takes the class name
                sc.members.insert(fn);
            } else {
                // Haxe properties have storage only with a default or null reader
                if (haxe && (*m)[3].matched && (*m)[4].str() != "default" && (*m)[4].str() != "null") continue;
                sc.members.insert((*m)[2].str());
            }
        }
        if (haxe) {
            // inline members are folded into their callers
            static const std::regex inlineRe(R"(\binline\s+(?:var|function)\s+([A-Za-z_$][A-Za-z0-9_$]*))");
            for (std::sregex_iterator m(level.begin(), level.end(), inlineRe), mend; m != mend; ++m) {
                // The loop above has already added these names, so they are taken out again. Only
                // `inline` directly in front of var or function is matched; `inline public
                // function f` keeps f as a member.
                sc.members.erase((*m)[1].str());
            }
        }
        found.push_back(std::move(sc));
    }
    return found;
}

std::vector<ClassText> DecompileMovie(Ostrelin& o, const std::string& movie)
{
    // The classes of a movie may be spread over several blocks, so they are gathered into one
    // list. The form of the lists is not judged here; the shard tests do that.
    std::vector<ClassText> all;
    for (const rwtest::AbcBlock& b : rwtest::CollectAbcBlocks(movie)) {
        bool sane = false;
        for (ClassText& c : o.Decompile(b.body, sane)) all.push_back(std::move(c));
    }
    return all;
}

// Checks every class of the sources against the movie's decompiled classes. A source
// whose main class (named as its file) is not in the movie was not compiled into it
// and is passed over; a movie the walker cannot read (LZMA) too.
enum class Check { Members, Strings };

void CheckSources(Ostrelin& o, const std::string& movie, const std::vector<fs::path>& sources, bool haxe,
                  size_t& classesChecked, Check check = Check::Members)
{
    const std::vector<ClassText> decompiled = DecompileMovie(o, movie);
    // This returns without counting anything. The lower bounds on `checked` at the end of the
    // tests keep a run in which everything was passed over from succeeding.
    if (decompiled.empty()) return;
    for (const fs::path& src : sources) {
        std::string text;
        if (!rwcorpus::ReadTextFile(src.string(), text)) continue;
        const std::vector<SourceClass> classes = ParseSourceClasses(text, haxe);
        auto matches = [&](const SourceClass& sc) {
            std::vector<const ClassText*> found;
            for (const ClassText& c : decompiled) {
                if (c.name == sc.name && c.package == sc.package) found.push_back(&c);
            }
            return found;
        };
        bool compiledIn = true;
        for (const SourceClass& sc : classes) {
            // Only a class named like its file can rule the file out: for Main.hx that is Main. A
            // file without such a class is treated as compiled in, and its classes must all be
            // found.
            if (sc.name == src.stem().string() && matches(sc).empty()) compiledIn = false;
        }
        if (!compiledIn) continue;
        for (const SourceClass& sc : classes) {
            // The class is counted before it is looked up, so the total also includes those
            // reported as not found.
            ++classesChecked;
            membersChecked += check == Check::Members ? sc.members.size() : sc.strings.size();
            const std::vector<const ClassText*> found = matches(sc);
            if (found.empty()) {
                ADD_FAILURE() << movie << ": class " << (sc.package.empty() ? "" : sc.package + ".") << sc.name
                              << " of " << src.filename() << " not found";
                continue;
            }
            // several files may hold private classes of one name: the best match counts
            std::vector<std::string> bestMissing;
            for (size_t k = 0; k < found.size(); ++k) {
                std::vector<std::string> missing;
                if (check == Check::Members) {
                    for (const std::string& member : sc.members) {
                        if (!rwcorpus::HasWord(found[k]->source, member)) missing.push_back(member);
                    }
                } else {
                    for (const std::string& lit : sc.strings) {
                        // The exception list is asked only once a literal is missing, so an entry
                        // does no harm when the text does hold the literal.
                        if (found[k]->source.find(lit) == std::string::npos && !KnownUnprinted(sc.name, lit))
                            missing.push_back("\"" + lit + "\"");
                    }
                }
                // The first candidate is taken as it is and a later one only if it lacks fewer
                // names. With two classes lacking 3 and 0 names, nothing is reported.
                if (k == 0 || missing.size() < bestMissing.size()) bestMissing = missing;
            }
            for (const std::string& member : bestMissing) {
                ADD_FAILURE() << movie << ": " << sc.name << "." << member << " not in its text";
            }
        }
    }
}

// The ActionScript 3 movies whose sources are in the corpus: the player's AVM2 tests
// (Test.as beside test.swf) and one movie compiled from one construct per class.
void CheckAs3Sources(Ostrelin& o, rwcorpus::Watchdog& watchdog, size_t& checked, Check check)
{
    for (const std::string& movie : rwtest::CorpusMovies("player-tests/avm2")) {
        const fs::path src = fs::path(movie).parent_path() / "Test.as";
        // A movie without a source beside it has nothing to be compared with.
        if (!fs::exists(src)) continue;
        watchdog.Begin(movie);
        CheckSources(o, movie, {src}, false, checked, check);
        watchdog.End();
    }

    // one construct per class, compiled into one movie
    const fs::path as3new = fs::path(rwtest::CorpusDir()) / "authored-samples" / "as3_new";
    const fs::path movie = as3new / "bin" / "as3_new.flex.swf";
    if (fs::exists(movie)) {
        std::vector<fs::path> sources;
        for (const auto& e : fs::recursive_directory_iterator(as3new / "src")) {
            if (e.path().extension() == ".as") sources.push_back(e.path());
        }
        // Directory iteration has no fixed order, so sorting keeps the order of reported failures
        // the same from run to run.
        std::sort(sources.begin(), sources.end());
        watchdog.Begin(movie.string());
        CheckSources(o, movie.string(), sources, false, checked, check);
        watchdog.End();
    }
}

TEST(OstrelinCorpusSources, HaxeClassesFound)
{
    REQUIRE_CORPUS();
    Ostrelin o;
    OPEN_OSTRELIN(o);
    rwcorpus::Watchdog watchdog(kHardLimit);
    size_t checked = 0;
    // The counter is global and keeps its value from an earlier test in the same process, so it
    // must be cleared before the first CheckSources call.
    membersChecked = 0;
    for (const std::string& movie : rwtest::CorpusMovies("haxe")) {
        const fs::path main = fs::path(movie).parent_path() / "Main.hx";
        if (!fs::exists(main)) continue;
        watchdog.Begin(movie);
        CheckSources(o, movie, {main}, true, checked);
        watchdog.End();
    }
    std::printf("[ haxe sources ] classes %zu, members %zu\n", checked, membersChecked);
    // Guards against an empty success, for instance when the sources were not found or no movie
    // could be read.
    EXPECT_GT(checked, 5u);
}

TEST(OstrelinCorpusSources, As3ClassesFound)
{
    REQUIRE_CORPUS();
    Ostrelin o;
    OPEN_OSTRELIN(o);
    rwcorpus::Watchdog watchdog(kHardLimit);
    size_t checked = 0;
    membersChecked = 0;
    CheckAs3Sources(o, watchdog, checked, Check::Members);
    std::printf("[ as3 sources ] classes %zu, members %zu\n", checked, membersChecked);
    EXPECT_GT(checked, 30u);
}

// Statements of method bodies: the plain string literals of each class stay in its text.
TEST(OstrelinCorpusSources, As3StringLiteralsKept)
{
    REQUIRE_CORPUS();
    Ostrelin o;
    OPEN_OSTRELIN(o);
    rwcorpus::Watchdog watchdog(kHardLimit);
    size_t checked = 0;
    membersChecked = 0;
    // In this mode the shared counter adds up string literals instead of members, which is why the
    // line printed below names them so.
    CheckAs3Sources(o, watchdog, checked, Check::Strings);
    std::printf("[ as3 sources ] classes %zu, string literals %zu\n", checked, membersChecked);
    EXPECT_GT(checked, 30u);
}

}  // namespace
