// The ActionScript 1/2 test movies of the corpus played and what they trace compared with the
// output they expect. The movies that match are listed in avm1_trace_pass_list.txt: a listed
// movie that no longer matches fails the test (the list only grows). Run with
// RW_TRACE_PASS_LIST_OUT=file to write the list of what matches now, and with
// RW_TRACE_SHOW=name to print one movie's trace beside its expected output, with
// RW_TRACE_DIFFS=1 to print the first line where each failing movie differs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <cairo.h>

#include "CorpusWalk.h"
#include "Player.h"
#include "TraceInput.h"

namespace {

namespace fs = std::filesystem;

// The folders with trace tests, below the corpus.
const char* const kFolders[] = {"player-tests/avm1", "player-tests/from_gnash", "avm1-samples"};
// The test folders give no frame count: a movie plays until its trace matches, its trace
// grows past the expected one, or this many frames (at least its own frame count) passed,
// and while it still traces, until it stopped tracing for the fewer of them.
constexpr int kMinFrames = 60;
constexpr int kMaxFrames = 400;

struct TraceCase {
    std::string name;       // the folder below the corpus
    std::string movie;
    std::vector<std::string> expected;
    std::string input;      // the recorded input (input.json), or ""
    std::string socketScript;   // what its socket server does (socket.json), or ""
};

// Some expected files were saved with the blanks at the ends of their lines taken off: lines
// compare without them.
void DropTrailingBlanks(std::string& line)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        DropTrailingBlanks(line);
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<TraceCase> TraceCases(const std::string& corpus)
{
    std::vector<TraceCase> cases;
    for (const char* folder : kFolders) {
        const fs::path root = fs::path(corpus) / folder;
        std::error_code ec;
        if (!fs::is_directory(root, ec))
            continue;
        for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec || !it->is_directory())
                continue;
            const fs::path dir = it->path();
            for (const auto& [movie, output] : {std::pair{"test.swf", "output.txt"}, std::pair{"main.swf", "main.log"}}) {
                if (fs::is_regular_file(dir / movie) && fs::is_regular_file(dir / output))
                    cases.push_back({fs::relative(dir, corpus).string(), (dir / movie).string(),
                                     Lines(ReadText(dir / output)),
                                     fs::is_regular_file(dir / "input.json") ? ReadText(dir / "input.json") : "",
                                     fs::is_regular_file(dir / "socket.json") ? ReadText(dir / "socket.json") : ""});
            }
        }
    }
    std::sort(cases.begin(), cases.end(), [](const TraceCase& a, const TraceCase& b) { return a.name < b.name; });
    return cases;
}

// A socket server that follows a test's script (socket.json): a list of steps, each with a
// "type": Receive waits for the bytes in "expected" from the movie, Send gives it "payload",
// Disconnect closes the connection, WaitForDisconnect waits for the movie to close it.
class ScriptedSocket : public rwplayer::ScriptSocket {
public:
    struct Step {
        std::string type;
        std::vector<uint8_t> bytes;
    };
    explicit ScriptedSocket(std::vector<Step> steps) : m_steps(std::move(steps)) {}

    // The steps of a script; a reader of the little JSON the scripts hold.
    static std::vector<Step> Read(const std::string& json)
    {
        std::vector<Step> steps;
        for (size_t at = json.find("\"type\""); at != std::string::npos; at = json.find("\"type\"", at + 1)) {
            const size_t open = json.find('"', json.find(':', at) + 1), close = json.find('"', open + 1);
            Step step{json.substr(open + 1, close - open - 1), {}};
            const size_t next = json.find("\"type\"", close);
            const size_t list = json.find('[', close);
            if (list != std::string::npos && list < next) {
                std::istringstream numbers(json.substr(list + 1, json.find(']', list) - list - 1));
                for (std::string n; std::getline(numbers, n, ',');)
                    step.bytes.push_back(static_cast<uint8_t>(std::atoi(n.c_str())));
            }
            steps.push_back(std::move(step));
        }
        return steps;
    }

    void Send(const std::vector<uint8_t>& bytes) override { m_fromMovie.insert(m_fromMovie.end(), bytes.begin(), bytes.end()); }
    std::vector<uint8_t> Receive() override
    {
        std::vector<uint8_t> out;
        for (; m_next < m_steps.size(); ++m_next) {
            const Step& step = m_steps[m_next];
            if (step.type == "Receive") {
                if (m_fromMovie.size() < step.bytes.size() ||
                    !std::equal(step.bytes.begin(), step.bytes.end(), m_fromMovie.begin()))
                    break;
                m_fromMovie.erase(m_fromMovie.begin(), m_fromMovie.begin() + static_cast<long>(step.bytes.size()));
            } else if (step.type == "Send") {
                out.insert(out.end(), step.bytes.begin(), step.bytes.end());
            } else if (step.type == "Disconnect") {
                m_peerClosed = true;
            } else if (step.type == "WaitForDisconnect" && !m_closed) {
                break;
            }
        }
        return out;
    }
    bool PeerClosed() const override { return m_peerClosed; }
    void Close() override { m_closed = true; }

private:
    std::vector<Step> m_steps;
    size_t m_next = 0;
    std::vector<uint8_t> m_fromMovie;
    bool m_peerClosed = false, m_closed = false;
};

// The outside world of the test movies, as the harness that recorded their expected output
// answers: it logs the requests a movie makes in the trace, where they fall among its
// lines, and answers a file dialog whose filter is described "debug-select-success" with
// three files; other dialogs are cancelled. A socket connects to the server of the test's
// script when it has one, and is logged and refused when it has none.
class HarnessOutside : public rwplayer::ScriptOutside {
public:
    HarnessOutside(const rwplayer::CPlayer& player, fs::path folder, std::vector<ScriptedSocket::Step> socketScript)
        : m_player(player), m_folder(std::move(folder)), m_socketScript(std::move(socketScript))
    {
    }

    std::shared_ptr<rwplayer::ScriptSocket> ConnectSocket(const std::string& host, int port) override
    {
        if (!m_socketScript.empty())
            return std::make_shared<ScriptedSocket>(m_socketScript);
        Log({"Navigator::connect_socket", "    Host: " + host + "; Port: " + std::to_string(port)});
        return nullptr;
    }

    void NavigateToUrl(const std::string& url, const std::string& target, const std::string& method,
                       const std::vector<std::pair<std::string, std::string>>& variables) override
    {
        std::vector<std::string> lines = {"Navigator::navigate_to_url:", "  URL: " + url, "  Target: " + target};
        if (!method.empty()) {
            lines.push_back("  Method: " + method);
            for (const auto& [name, value] : variables)
                lines.push_back("  Param: " + name + "=" + value);
        }
        Log(lines);
    }
    // The answer is the file of the test's "localhost" folder the address names on the
    // harness's server; a request for anything else fails.
    std::optional<std::vector<uint8_t>> Fetch(const std::string& url, const std::string& method,
                                              const std::string& mimeType, const std::vector<uint8_t>& body) override
    {
        std::string bytes;
        for (uint8_t b : body) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%s%02X", bytes.empty() ? "" : ", ", b);
            bytes += hex;
        }
        Log({"Navigator::fetch:", "  URL: " + url, "  Method: " + method, "  Mime-Type: " + mimeType,
             "  Body: [" + bytes + "]"});
        const std::string server = "http://localhost:8000/";
        const std::string path = url.rfind(server, 0) == 0 ? url.substr(server.size()) : "";
        if (path.empty() || path.find("..") != std::string::npos || !fs::is_regular_file(m_folder / "localhost" / path))
            return std::nullopt;
        const std::string answer = ReadText(m_folder / "localhost" / path);
        return std::vector<uint8_t>(answer.begin(), answer.end());
    }
    std::optional<std::vector<std::string>> ChooseFiles(const std::vector<rwplayer::FileFilter>& filters,
                                                        bool) override
    {
        for (const rwplayer::FileFilter& filter : filters)
            if (filter.description == "debug-select-success")
                return std::vector<std::string>{"test1.txt", "test2.txt", "test3.txt"};
        return std::nullopt;
    }
    // The lines logged, each after the trace line it followed.
    const std::vector<std::pair<size_t, std::string>>& Logged() const { return m_logged; }

private:
    void Log(const std::vector<std::string>& lines)
    {
        const size_t at = m_player.TraceLog().size();
        for (const std::string& line : lines)
            m_logged.emplace_back(at, line);
    }
    const rwplayer::CPlayer& m_player;
    fs::path m_folder;
    std::vector<ScriptedSocket::Step> m_socketScript;
    std::vector<std::pair<size_t, std::string>> m_logged;
};

// The trace as the log file has it: a traced text with line breaks ("\n", "\r" or both)
// is as many lines; without its trailing empty lines, which the expected files do not keep.
// What the harness logged falls in between.
std::vector<std::string> TrimmedTrace(rwplayer::CPlayer& player, const HarnessOutside& outside)
{
    std::vector<std::string> entries;
    const std::vector<std::string> traced = player.TraceLog();
    auto logged = outside.Logged().begin();
    for (size_t i = 0; i <= traced.size(); ++i) {
        for (; logged != outside.Logged().end() && logged->first == i; ++logged)
            entries.push_back(logged->second);
        if (i < traced.size())
            entries.push_back(traced[i]);
    }
    std::vector<std::string> trace;
    for (const std::string& entry : entries) {
        std::string line;
        for (size_t i = 0; i < entry.size(); ++i) {
            if (entry[i] != '\n' && entry[i] != '\r') {
                line += entry[i];
                continue;
            }
            if (entry[i] == '\r' && i + 1 < entry.size() && entry[i + 1] == '\n')
                ++i;
            DropTrailingBlanks(line);
            trace.push_back(std::move(line));
            line.clear();
        }
        DropTrailingBlanks(line);
        trace.push_back(std::move(line));
    }
    while (!trace.empty() && trace.back().empty())
        trace.pop_back();
    return trace;
}

// The pointer's area is the stage at its own size, so that input positions are stage pixels.
void DrawOnceAtStageSize(rwplayer::CPlayer& player)
{
    const int width = std::clamp(player.StageWidth(), 1, 4096), height = std::clamp(player.StageHeight(), 1, 4096);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    player.Render(cr, width, height);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Plays the movie until its trace matches, feeding its recorded input: the events up to
// each wait before the next frame; the trace it ended with.
std::vector<std::string> PlayUntilMatch(const TraceCase& c, bool& matched)
{
    rwplayer::CPlayer player;
    auto outside = std::make_shared<HarnessOutside>(player, fs::path(c.movie).parent_path(),
                                                    ScriptedSocket::Read(c.socketScript));
    player.SetScriptOutside(outside);
    // These samples were recorded with a debugging player, whose warnings are in their logs.
    player.SetScriptWarnings(c.name.rfind("avm1-samples/", 0) == 0);
    player.PutMovie(c.movie);
    rwtest::InputFeeder input(rwtest::ParseInputEvents(c.input));
    if (!input.Empty())
        DrawOnceAtStageSize(player);
    const int frames = std::min(kMaxFrames, std::max(kMinFrames, player.TotalFrames() + 1));
    std::vector<std::string> trace = TrimmedTrace(player, *outside);
    // A movie still tracing (sounds that end, timers) may go on to the most frames.
    int lastGrowth = 0;
    for (int frame = 0; trace != c.expected && trace.size() <= c.expected.size() &&
                        (frame < frames || (frame < kMaxFrames && frame - lastGrowth < kMinFrames));
         ++frame) {
        input.FeedFrame(player);
        player.AdvanceTime(player.FrameInterval());
        std::vector<std::string> now = TrimmedTrace(player, *outside);
        if (now.size() != trace.size())
            lastGrowth = frame;
        trace = std::move(now);
    }
    matched = trace == c.expected;
    return trace;
}

std::set<std::string> PassList() { return rwtest::ReadNameList(RW_TRACE_PASS_LIST); }

}  // namespace

TEST(PlayerTraceCorpus, ListedMoviesTraceWhatTheyExpect)
{
    const std::string corpus = rwtest::CorpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "corpus not present";
    const std::vector<TraceCase> cases = TraceCases(corpus);
    const std::set<std::string> listed = PassList();
    const char* show = std::getenv("RW_TRACE_SHOW");
    std::vector<std::string> passing;
    std::map<std::string, std::pair<int, int>> families;   // folder -> passed, total
    for (const TraceCase& c : cases) {
        if (show && c.name.find(show) == std::string::npos)
            continue;
        bool matched = false;
        const std::vector<std::string> trace = PlayUntilMatch(c, matched);
        if (matched)
            passing.push_back(c.name);
        auto& family = families[c.name.substr(0, c.name.find('/', c.name.find('/') + 1))];
        family.first += matched;
        ++family.second;
        EXPECT_TRUE(matched || !listed.count(c.name)) << c.name << " is on the pass list but its trace differs";
        if (!matched && std::getenv("RW_TRACE_DIFFS")) {
            size_t i = 0;
            while (i < trace.size() && i < c.expected.size() && trace[i] == c.expected[i])
                ++i;
            std::printf("DIFF %s @%zu: got [%s] expected [%s]\n", c.name.c_str(), i,
                        i < trace.size() ? trace[i].substr(0, 80).c_str() : "<end>",
                        i < c.expected.size() ? c.expected[i].substr(0, 80).c_str() : "<end>");
        }
        if (show) {
            std::printf("== %s (%s)\n-- got\n", c.name.c_str(), matched ? "matches" : "differs");
            for (const std::string& line : trace)
                std::printf("%s\n", line.c_str());
            std::printf("-- expected\n");
            for (const std::string& line : c.expected)
                std::printf("%s\n", line.c_str());
        }
    }
    for (const auto& [family, counts] : families)
        std::printf("%-40s %4d of %4d\n", family.c_str(), counts.first, counts.second);
    std::printf("%zu of %zu movies trace what they expect\n", passing.size(), cases.size());
    if (const char* out = std::getenv("RW_TRACE_PASS_LIST_OUT")) {
        std::ofstream file(out);
        file << "# Corpus movies whose trace matches their expected output (see player_trace_corpus_test.cpp)\n";
        for (const std::string& name : passing)
            file << name << "\n";
    }
}
