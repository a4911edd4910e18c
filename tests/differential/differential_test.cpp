// Differential tests of both decompilers: random programs (Program.h) are compiled to ABC
// and to action records, decompiled, and the decompiled text must trace what the
// program's own JavaScript traces when both run in Node.js (run_programs.js).
//
// Each test runs a range of seeds. Programs that fail today are listed by seed in
// known_failures_<target>.txt: the test fails on a failing seed the list does not hold
// and names the listed seeds that pass now (remove them: the list only shrinks). A new
// failure is shrunk to its smallest program and printed with its seed.
//
// Environment:
//   RW_DIFF_SEEDS=FIRST:COUNT  the seeds to run (default 0:1200); a longer run on demand
//   RW_DIFF_WRITE_KNOWN=1      write today's failures of the default range as the known list
//   RW_DIFF_REPORT=FILE        shrink failures and write them, grouped by class, to FILE
//   RW_DIFF_SHRINK_PER_CLASS=N shrink at most N failures per raw class for the report (default 3)
//   RW_DIFF_FAILING=FILE       write each failing seed with its verdict, one a line, to FILE
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "Compilers.h"
#include "CorpusSupport.h"
#include "JsonString.h"
#include "NodeRunner.h"
#include "Ostrelin.h"
#include "Program.h"
#include "Quillon.h"

namespace difftest {
namespace {

using rwtest::JsonString;

constexpr uint64_t kDefaultFirst = 0;
constexpr uint64_t kDefaultCount = 1200;

struct Verdict {
    std::string kind;  // same, differs, parse, hang, badsource, nodecompile
    std::string detail;
    bool Same() const { return kind == "same"; }
};

// One decompiler as the test drives it: its compiler, its shapes and its library.
class Target {
public:
    virtual ~Target() = default;
    virtual const char* Name() const = 0;
    virtual ShapeSet Shapes() const = 0;
    virtual bool Open() = 0;
    // The decompiled text of the compiled program, or "" with `why` set.
    virtual std::string Decompile(const Program& p, std::string& why) = 0;
    // The compiled form in words, for reports.
    virtual std::string Listing(const Program& p) = 0;
};

class As3Target : public Target {
public:
    const char* Name() const override { return "as3"; }
    ShapeSet Shapes() const override { return AbcShapes(); }
    bool Open() override
    {
        if (!m_lib.Open()) return false;
        m_parse = m_lib.Get<ParseABCProc>("ParseABC");
        m_free = m_lib.Get<FreeABCProc>("FreeABC");
        return m_parse && m_free;
    }
    std::string Decompile(const Program& p, std::string& why) override
    {
        std::vector<uint8_t> body = CompileToAbc(p);
        AbcClassList* list = m_parse(body.data(), static_cast<int>(body.size()));
        std::string text;
        if (list == nullptr || list->count != 1) {
            why = "the decompiler gave no class";
        } else {
            text = list->entries[0].source;
        }
        m_free(list);
        return text;
    }
    std::string Listing(const Program& p) override { return AbcListing(p); }

private:
    rwcorpus::Library m_lib{"libOstrelin.so"};
    ParseABCProc m_parse = nullptr;
    FreeABCProc m_free = nullptr;

};

class As2Target : public Target {
public:
    const char* Name() const override { return "as2"; }
    ShapeSet Shapes() const override { return ActionShapes(); }
    bool Open() override
    {
        if (!m_lib.Open()) return false;
        m_read = m_lib.Get<ReadASFunc>("ReadAS");
        m_free = m_lib.Get<FreeASFunc>("FreeAS");
        return m_read && m_free;
    }
    std::string Decompile(const Program& p, std::string& why) override { return Read(p, kFormattedSource, why); }
    std::string Listing(const Program& p) override
    {
        std::string why;
        return Read(p, kActionListing, why);
    }

private:
    std::string Read(const Program& p, int mode, std::string& why)
    {
        std::vector<uint8_t> code = CompileToActions(p);
        char* text = m_read(code.data(), static_cast<int>(code.size()), kActionRecords, p.swfVersion, mode);
        if (text == nullptr) {
            why = "the decompiler gave no text";
            return "";
        }
        std::string out = text;
        m_free(text);
        return out;
    }
    rwcorpus::Library m_lib{"libQuillon.so"};
    ReadASFunc m_read = nullptr;
    FreeASFunc m_free = nullptr;
};

class Harness {
public:
    Harness(Target& target, NodeRunner& node) : m_target(target), m_node(node) {}

    // A quick check judges a text that outruns the short time limit a hang at once; the
    // full one gives it a far longer second run first.
    enum class Patience { Full, Quick };

    Verdict Check(const Program& p, std::string* textOut = nullptr, Patience patience = Patience::Full)
    {
        std::string why;
        std::string text = m_target.Decompile(p, why);
        if (textOut) *textOut = text;
        if (!why.empty()) return {"nodecompile", why};
        return Ask(m_node, m_target.Name(), p.swfVersion, ToJavaScript(p), text, patience);
    }

    static Verdict Ask(NodeRunner& node, const std::string& target, int swfVersion, const std::string& source,
                       const std::string& text, Patience patience = Patience::Full)
    {
        std::string answer = node.Ask("{\"target\":\"" + target + "\",\"version\":" + std::to_string(swfVersion) +
                                      ",\"source\":" + JsonString(source) + ",\"text\":" + JsonString(text) +
                                      (patience == Patience::Quick ? ",\"patient\":false}" : "}"));
        if (answer.empty()) return {"badsource", "Node.js stopped"};
        size_t tab = answer.find('\t');
        return {answer.substr(0, tab), tab == std::string::npos ? "" : answer.substr(tab + 1)};
    }

    // The smallest program (greedy over Smaller) that still fails with the same kind.
    Program Shrink(const Program& start, const Verdict& verdict)
    {
        // a program that hangs costs the whole time limit per try (the short one: a
        // candidate that is only slow may pass for a hang here)
        int budget = verdict.kind == "hang" ? 120 : 2000;
        Program best = start;
        bool progress = true;
        while (progress && budget > 0) {
            progress = false;
            for (Program& candidate : Smaller(best)) {
                if (--budget <= 0) break;
                if (Check(candidate, nullptr, Patience::Quick).kind == verdict.kind) {
                    best = std::move(candidate);
                    progress = true;
                    break;
                }
            }
        }
        return best;
    }

    std::string Describe(const Program& p)
    {
        std::string text;
        Verdict v = Check(p, &text);
        std::ostringstream out;
        out << "seed " << p.seed << " (" << m_target.Name() << "), " << v.kind << ": " << v.detail << "\n"
            << "--- source\n" << ToJavaScript(p) << "--- decompiled\n" << text << "\n";
        return out.str();
    }

    Target& target() { return m_target; }

private:
    Target& m_target;
    NodeRunner& m_node;
};

std::set<uint64_t> ReadKnown(const std::string& file)
{
    std::set<uint64_t> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        out.insert(std::strtoull(line.c_str(), nullptr, 10));
    }
    return out;
}

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The constructs of a (shrunk) program with their shapes, as a class name for reports.
std::string ConstructsOf(const Program& p, const ShapeSet& shapes)
{
    std::set<std::string> names;
    std::function<void(const Expr&)> expr = [&](const Expr& e) {
        static const char* kinds[] = {"", "", "+", "-", "%", "<", "<=", ">", ">=", "==", "!=", "&&", "||", "!",
                                      "?:", "call", "string+", ".length", "{}.member", "{}", "closure"};
        const char* k = kinds[static_cast<int>(e.kind)];
        if (*k) {
            std::string n = k;
            bool logical = e.kind == Ex::And || e.kind == Ex::Or || e.kind == Ex::Not;
            if (logical && shapes.andShapes > 1) n += e.shape ? "/value" : "/chain";
            names.insert(n);
        }
        for (const Expr& a : e.args) expr(a);
    };
    std::function<void(const std::vector<Stmt>&)> list = [&](const std::vector<Stmt>& l) {
        for (const Stmt& s : l) {
            static const char* kinds[] = {"trace", "assign", "if", "while", "do-while", "for", "while(true)",
                                          "break", "continue", "switch", "try", "throw", "return", "for-in", "with"};
            std::string n = kinds[static_cast<int>(s.kind)];
            if (s.kind == St::While || s.kind == St::For) n += s.shape ? "/bottom" : "/top";
            if (s.kind == St::Forever) n += s.shape ? "/pushtrue" : "/jump";
            if (s.kind == St::Switch) n += s.shape == 0 ? "/dispatch" : s.shape == 1 ? "/chain" : "/table";
            if (s.kind == St::If && !s.other.empty()) n += "-else";
            if (s.kind == St::Try) n += std::string(s.hasExpr ? "-catch" : "") + (s.hasFinally ? "-finally" : "");
            if (s.label >= 0) n += "+label";
            if (s.kind != St::Trace && s.kind != St::Assign) names.insert(n);
            expr(s.expr);
            list(s.body);
            list(s.other);
            list(s.final);
            for (const Case& c : s.cases) {
                if (c.isDefault) names.insert("default");
                list(c.body);
            }
        }
    };
    for (const Function& f : p.functions) {
        if (!f.isMain) names.insert(f.shape ? "function" : "function2");
        list(f.body);
        expr(f.result);
    }
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
    return out.empty() ? "(straight code)" : out;
}

struct SeedRange {
    uint64_t first = kDefaultFirst;
    uint64_t count = kDefaultCount;
    bool isDefault = true;  // the range the known lists cover
};

SeedRange RangeFromEnvironment()
{
    SeedRange r;
    std::string text = Env("RW_DIFF_SEEDS");
    if (text.empty()) return r;
    size_t colon = text.find(':');
    r.first = std::strtoull(text.c_str(), nullptr, 10);
    r.count = colon == std::string::npos ? 1 : std::strtoull(text.c_str() + colon + 1, nullptr, 10);
    r.isDefault = false;
    return r;
}

// The verdicts of a range of seeds.
struct Outcome {
    std::map<std::string, int> counts;
    std::map<std::string, std::vector<Program>> byKind;  // failing programs by verdict
    std::vector<uint64_t> failing;
    std::vector<std::string> harnessFaults;  // programs whose own JavaScript failed
    std::string summary;
};

Outcome RunRange(Harness& h, const SeedRange& range)
{
    Outcome o;
    for (uint64_t seed = range.first; seed < range.first + range.count; ++seed) {
        Program p = Generate(seed, h.target().Shapes());
        Verdict v = h.Check(p);
        ++o.counts[v.kind];
        if (v.kind == "badsource") {
            o.harnessFaults.push_back(h.Describe(p));
        } else if (!v.Same()) {
            o.failing.push_back(seed);
            o.byKind[v.kind].push_back(p);
        }
    }
    std::ostringstream summary;
    summary << h.target().Name() << ": " << range.count << " programs from seed " << range.first << ":";
    for (const auto& [kind, n] : o.counts) summary << " " << kind << " " << n;
    o.summary = summary.str();
    return o;
}

void WriteKnown(const std::string& file, const SeedRange& range, const std::vector<uint64_t>& failing)
{
    std::ofstream out(file);
    out << "# Seeds (" << range.first << " to " << range.first + range.count - 1
        << ") whose decompiled program does not trace what the program\n"
        << "# traces. Remove the seeds that pass; never add seeds by hand.\n";
    for (uint64_t s : failing) out << s << "\n";
    std::cout << "wrote " << failing.size() << " seeds to " << file << std::endl;
}

// Each failing seed with its verdict, in seed order: runs before and after a change compare
// with `diff`.
void WriteFailing(const std::string& file, const Outcome& o)
{
    std::map<uint64_t, std::string> verdicts;
    for (const auto& [kind, programs] : o.byKind)
        for (const Program& p : programs) verdicts[p.seed] = kind;
    std::ofstream out(file);
    out << o.summary << "\n";
    for (const auto& [seed, kind] : verdicts) out << seed << " " << kind << "\n";
}

// Shrinks failures (a few per verdict) and writes them grouped by verdict and constructs.
void WriteReport(const std::string& file, Harness& h, const Outcome& o)
{
    std::string perClassText = Env("RW_DIFF_SHRINK_PER_CLASS");
    size_t perClass = perClassText.empty() ? 3 : static_cast<size_t>(std::atoi(perClassText.c_str()));
    std::map<std::string, std::vector<std::string>> classes;
    std::map<std::string, int> classCounts;
    for (const auto& [kind, programs] : o.byKind) {
        for (size_t i = 0; i < programs.size() && i < perClass * 8; ++i) {
            Program small = h.Shrink(programs[i], h.Check(programs[i]));
            std::string cls = kind + ": " + ConstructsOf(small, h.target().Shapes());
            ++classCounts[cls];
            if (classes[cls].size() < perClass)
                classes[cls].push_back(h.Describe(small) + "--- compiled\n" + h.target().Listing(small) + "\n");
        }
    }
    std::ofstream out(file);
    out << o.summary << "\n";
    for (const auto& [kind, programs] : o.byKind) out << kind << ": " << programs.size() << " programs\n";
    for (const auto& [cls, examples] : classes) {
        out << "\n==== " << cls << " (" << classCounts[cls] << " of the shrunk)\n";
        for (const std::string& e : examples) out << e << "\n";
    }
    std::cout << "wrote " << file << std::endl;
}

void RunSeeds(Target& target)
{
    std::string node = RW_NODE_PATH;
    if (node.empty()) GTEST_SKIP() << "Node.js not found";
    if (!target.Open()) GTEST_SKIP() << "library not built";
    NodeRunner runner(node, RW_DIFF_SCRIPT);
    ASSERT_TRUE(runner.Running());
    Harness h(target, runner);
    SeedRange range = RangeFromEnvironment();
    std::string knownFile = std::string(RW_DIFF_DIR) + "/known_failures_" + target.Name() + ".txt";

    Outcome o = RunRange(h, range);
    std::cout << o.summary << std::endl;
    EXPECT_TRUE(o.harnessFaults.empty()) << "programs whose own JavaScript fails:\n" << o.harnessFaults.front();
    if (range.isDefault && Env("RW_DIFF_WRITE_KNOWN") == "1") return WriteKnown(knownFile, range, o.failing);
    if (!Env("RW_DIFF_FAILING").empty()) WriteFailing(Env("RW_DIFF_FAILING"), o);
    if (!Env("RW_DIFF_REPORT").empty()) WriteReport(Env("RW_DIFF_REPORT"), h, o);
    if (!range.isDefault) return;  // a long run reports; the known lists cover the default range

    std::set<uint64_t> known;
    for (uint64_t s : ReadKnown(knownFile))
        if (s >= range.first && s < range.first + range.count) known.insert(s);
    std::set<uint64_t> failing(o.failing.begin(), o.failing.end());
    std::vector<uint64_t> fresh, gone;
    std::set_difference(failing.begin(), failing.end(), known.begin(), known.end(), std::back_inserter(fresh));
    std::set_difference(known.begin(), known.end(), failing.begin(), failing.end(), std::back_inserter(gone));
    if (!gone.empty()) {
        std::cout << "no longer failing (remove from " << knownFile << "):";
        for (uint64_t s : gone) std::cout << " " << s;
        std::cout << std::endl;
    }
    std::ostringstream details;
    for (size_t i = 0; i < fresh.size() && i < 3; ++i) {
        Program p = Generate(fresh[i], target.Shapes());
        details << h.Describe(h.Shrink(p, h.Check(p))) << "\n";
    }
    EXPECT_TRUE(fresh.empty()) << fresh.size() << " programs fail that " << knownFile
                               << " does not list; the first ones, shrunk:\n" << details.str();
}

TEST(DifferentialAs3, DecompiledMethodsTraceWhatTheProgramTraces)
{
    As3Target target;
    RunSeeds(target);
}

// On a loaded machine a text that ends may outrun the short time limit: it counts as a
// hang only when a far longer second run does not end either.
TEST(DifferentialAs3, ATextStoppedByTheTimeLimitRunsAgainBeforeItCountsAsAHang)
{
    std::string node = RW_NODE_PATH;
    if (node.empty()) GTEST_SKIP() << "Node.js not found";
    NodeRunner runner(node, RW_DIFF_SCRIPT);
    ASSERT_TRUE(runner.Running());
    const std::string source = "function main() {\n  trace(1);\n}\nmain();\n";
    const std::string slow =
        "public function main():void { var end:Number = Date.now() + 1000; while (Date.now() < end) {} trace(1); }";
    const std::string endless = "public function main():void { while (true) {} trace(1); }";
    struct Case {
        const char* what;
        std::string text;
        Harness::Patience patience;
        const char* want;
    } cases[] = {
        {"slow, then the same trace", slow, Harness::Patience::Full, "same"},
        {"slow, judged quickly", slow, Harness::Patience::Quick, "hang"},
        {"never ends", endless, Harness::Patience::Full, "hang"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Harness::Ask(runner, "as3", 10, source, c.text, c.patience).kind, c.want) << c.what;
}

TEST(DifferentialAs2, DecompiledActionsTraceWhatTheProgramTraces)
{
    As2Target target;
    RunSeeds(target);
}

TEST(DifferentialProgram, GenerationIsReproducibleAndShrinkingKeepsPrograms)
{
    for (uint64_t seed : {1ull, 2ull, 5ull}) {
        Program a = Generate(seed, AbcShapes());
        Program b = Generate(seed, AbcShapes());
        EXPECT_EQ(ToJavaScript(a), ToJavaScript(b));
        EXPECT_EQ(a.sizeClass, static_cast<int>(seed % kSizeClasses));
        // every smaller program still compiles with both compilers
        for (const Program& s : Smaller(a)) {
            EXPECT_LE(ProgramSize(s), ProgramSize(a));
            EXPECT_FALSE(CompileToAbc(s).empty());
        }
        Program c = Generate(seed, ActionShapes());
        for (const Program& s : Smaller(c)) EXPECT_FALSE(CompileToActions(s).empty());
    }
}

}  // namespace
}  // namespace difftest
