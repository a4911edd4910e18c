// Drives the real program under an X server of its own: open a corpus movie from the
// command line (or the sample movie the way the run script starts the program), expand the
// resource tree (which parses the movie), select a character or a script, extract
// everything, take screenshots of the main window on the way and close the program the
// polite way, or close it in the middle of a parse or an extraction; workers that cannot
// start and commands refused while a worker runs.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "Brimcast.h"
#include "CommandIds.h"
#include "CorpusWalk.h"
#include "ProgramDirScope.h"
#include "SWFMovieData.h"
#include "ScriptLibraries.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads whole lines from a pipe with a deadline.
class LineReader {
public:
    explicit LineReader(int fd) : m_fd(fd) {}
    // The next line, or false when the deadline passed or the pipe closed.
    bool Next(std::string& line, std::chrono::steady_clock::time_point deadline)
    {
        for (;;) {
            size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char chunk[512];
            ssize_t got = read(m_fd, chunk, sizeof chunk);
            if (got <= 0)
                return false;
            m_buffer.append(chunk, static_cast<size_t>(got));
        }
    }

private:
    int m_fd;
    std::string m_buffer;
};

// An Xvfb server on a display number it picks itself; stopped at the end.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDERR_FILENO);
            dup2(devnull, STDOUT_FILENO);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        LineReader reader(fds[0]);
        std::string line;
        if (m_pid > 0 && reader.Next(line, std::chrono::steady_clock::now() + std::chrono::seconds(30)))
            m_display = ":" + line;
        close(fds[0]);
    }
    ~VirtualDisplay()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Name() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// Each test drives the program on an X server of its own.
class ShellProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (system("command -v Xvfb >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "Xvfb is not installed";
        m_display.emplace();
        ASSERT_FALSE(m_display->Name().empty()) << "Xvfb did not start";
    }
    const std::string& Display() const { return m_display->Name(); }

private:
    std::optional<VirtualDisplay> m_display;
};

std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsSwfMovie(const std::string& path)
{
    const std::string head = FileText(path).substr(0, 3);
    return head == "FWS" || head == "CWS";
}

bool IsPng(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    return in && std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) == 0;
}

// One run of the program on a movie, driven through the steps and closed by SIGTERM as
// soon as it printed a line starting with closeOn.
struct ProgramRun {
    std::vector<std::string> lines;
    int status = 0;
    std::string errors;
};

// A settings folder of the runs' own (XDG_CONFIG_HOME), removed at the end.
class ConfigHome {
public:
    ConfigHome()
    {
        char name[] = "/tmp/rwshell-gui-XXXXXX";
        if (mkdtemp(name) == nullptr)
            return;
        m_path = name;
        // No file manager is started after the extraction.
        fs::create_directories(m_path + "/Orvane");
        std::ofstream(m_path + "/Orvane/Reelwright.conf") << "[Workspace/Option]\nOpenFolder=0\n";
    }
    ~ConfigHome()
    {
        if (!m_path.empty())
            fs::remove_all(m_path);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Runs a command line that ends in the program (the program itself, or a script that
// replaces itself with the program).
ProgramRun RunCommandLine(const std::string& display, const std::vector<std::string>& commandLine,
                          const std::string& steps, const std::string& closeOn, const ConfigHome& config,
                          int endSignal = SIGTERM, int deadlineSeconds = 180)
{
    ProgramRun run;
    if (config.Path().empty())
        return run;
    const std::string configHome = config.Path();
    const std::string errorLog = configHome + "/stderr.txt";

    int out[2];
    if (pipe(out) != 0)
        return run;
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        dup2(out[1], STDOUT_FILENO);
        int err = open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, STDERR_FILENO);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        setenv("REELWRIGHT_STATUS_LOG", "1", 1);
        setenv("REELWRIGHT_GUI_STEPS", steps.c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("LSAN_OPTIONS", "suppressions=" RW_LSAN_SUPPRESSIONS ":print_suppressions=0", 1);
        std::vector<char*> arguments;
        for (const std::string& argument : commandLine)
            arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        execv(arguments[0], arguments.data());
        _exit(127);
    }
    close(out[1]);

    LineReader reader(out[0]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadlineSeconds);
    std::string line;
    bool closeNow = false;
    while (!closeNow && reader.Next(line, deadline)) {
        run.lines.push_back(line);
        closeNow = line.rfind(closeOn, 0) == 0;
    }
    kill(pid, endSignal);
    // The rest of the output, until the program ended.
    while (reader.Next(line, std::chrono::steady_clock::now() + std::chrono::seconds(60)))
        run.lines.push_back(line);
    // A program that hangs on its way out (a worker never joined) is ended by force after a
    // minute, which the run's status then shows.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &run.status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            kill(pid, SIGKILL);
            waitpid(pid, &run.status, 0);
            break;
        }
        usleep(20000);
    }
    close(out[0]);
    run.errors = FileText(errorLog);
    fs::remove(errorLog);
    return run;
}

ProgramRun RunProgram(const std::string& display, const std::string& movie, const std::string& steps,
                      const std::string& closeOn, const ConfigHome& config = ConfigHome(), int endSignal = SIGTERM)
{
    return RunCommandLine(display, {RW_PROGRAM, movie}, steps, closeOn, config, endSignal);
}

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// How many pixels of a PNG have exactly the colour 0xRRGGBB; -1 when it cannot be read.
long CountPixelsOfColour(const std::string& path, unsigned rgb)
{
    GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (image == nullptr)
        return -1;
    const int channels = gdk_pixbuf_get_n_channels(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    const guchar* pixels = gdk_pixbuf_read_pixels(image);
    long count = 0;
    for (int y = 0; y < gdk_pixbuf_get_height(image); ++y) {
        for (int x = 0; x < gdk_pixbuf_get_width(image); ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            count += (static_cast<unsigned>(p[0]) << 16 | static_cast<unsigned>(p[1]) << 8 | p[2]) == rgb ? 1 : 0;
        }
    }
    g_object_unref(image);
    return count;
}

// Where a PNG's pixels differ from the background colour: their count and bounding box.
struct Drawn {
    long pixels = -1;
    int width = 0, height = 0;
    int left = 0, top = 0, right = -1, bottom = -1;
};

Drawn PixelsBesides(const std::string& path, unsigned background)
{
    Drawn drawn;
    GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (image == nullptr)
        return drawn;
    drawn.pixels = 0;
    drawn.width = gdk_pixbuf_get_width(image);
    drawn.height = gdk_pixbuf_get_height(image);
    drawn.left = drawn.width;
    drawn.top = drawn.height;
    const int channels = gdk_pixbuf_get_n_channels(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    const guchar* pixels = gdk_pixbuf_read_pixels(image);
    for (int y = 0; y < drawn.height; ++y) {
        for (int x = 0; x < drawn.width; ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            if ((static_cast<unsigned>(p[0]) << 16 | static_cast<unsigned>(p[1]) << 8 | p[2]) == background)
                continue;
            ++drawn.pixels;
            drawn.left = std::min(drawn.left, x);
            drawn.right = std::max(drawn.right, x);
            drawn.top = std::min(drawn.top, y);
            drawn.bottom = std::max(drawn.bottom, y);
        }
    }
    g_object_unref(image);
    return drawn;
}

// The folders a tree of the movie shows, "Title count", from the movie library's own parse:
// characters by kind and the main movie's frames.
std::vector<std::string> FoldersOfModel(const std::string& path)
{
    SWFMovieData::CMovie* movie = nullptr;
    if (ParseSWF(&movie, path.c_str(), nullptr, -1) != 1 || movie == nullptr)
        return {};
    // Kind numbers of the model, in the tree's folder order.
    const std::vector<std::pair<const char*, int>> kinds = {{"Shape", 0}, {"Morph Shape", 7}, {"Image", 5},
                                                            {"Sound", 4}, {"Video", 6},       {"Font", 8},
                                                            {"Text", 3},  {"Sprite", 1},      {"Button", 2}};
    std::map<int, int> counts;
    for (const SWFMovieData::CSymbol* symbol : movie->property->symbols)
        if (symbol != nullptr)
            ++counts[symbol->GetType()];
    std::vector<std::string> folders;
    for (const auto& [title, kind] : kinds)
        folders.push_back(std::string(title) + " " + std::to_string(counts[kind]));
    folders.push_back("Frame " + std::to_string(movie->property->frameCount));
    DeleteMovie(movie);
    return folders;
}

// The lines that follow the first line equal to after, up to the next "step: " line.
std::vector<std::string> LinesAfter(const std::vector<std::string>& lines, const std::string& after)
{
    auto it = std::find(lines.begin(), lines.end(), after);
    std::vector<std::string> following;
    if (it == lines.end())
        return following;
    for (++it; it != lines.end() && it->rfind("step: ", 0) != 0; ++it)
        following.push_back(*it);
    return following;
}

void ExpectCleanExit(const ProgramRun& run)
{
    EXPECT_TRUE(WIFEXITED(run.status)) << "ended by signal " << (WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0);
    EXPECT_EQ(WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1, 0) << run.errors;
    EXPECT_EQ(run.errors.find("Sanitizer"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("runtime error"), std::string::npos) << run.errors;
}

}  // namespace

bool HasLineStartingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

TEST_F(ShellProgram, BrowsesParsesAndExtractsAMovieAndClosesCleanlyAfterOrDuringTheParse)
{
    fs::create_directories(RW_SCREENSHOT_DIR);
    char exportTemplate[] = "/tmp/rwshell-export-XXXXXX";
    ASSERT_NE(mkdtemp(exportTemplate), nullptr);
    const std::string exportDir = exportTemplate;
    const std::string shots = RW_SCREENSHOT_DIR;
    // The movie's folder exists already, so no question about creating it stops the run.
    fs::create_directories(exportDir + "/subsprite_anim.swf");

    struct Case {
        const char* movie;
        std::string steps;
        const char* closeOn;
    };
    const Case cases[] = {
        {"authored-samples/subsprite_anim/subsprite_anim.swf",
         "expand;tree;screenshot=" + shots + "/main-window-parsed.png;select-character;player-screenshot=" + shots +
             "/shape-preview.png;screenshot=" + shots + "/main-window-character-selected.png;select-sprite=2;" +
             "select-sprite-frame;select-frame;screenshot=" + shots + "/main-window-frame-selected.png;export-path=" +
             exportDir + ";extract-checked;extract-all;check-all;extract-checked;end",
         "step: end"},
        {"authored-samples/sounds/sounds.swf", "expand", "status: Parsing movie..."},
        // The largest movie of the corpus: the window goes on drawing while it is parsed.
        {"authored-samples/sounds/sounds.swf",
         "expand;select-sound;screenshot=" + shots + "/main-window-sound-selected.png;end", "step: end"},
    };
    for (const char* name : {"main-window-parsed.png", "main-window-character-selected.png", "shape-preview.png",
                             "main-window-frame-selected.png", "main-window-sound-selected.png"})
        fs::remove(shots + "/" + name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        const std::string movie = std::string(RW_CORPUS_DIR) + "/" + c.movie;
        if (!fs::exists(movie)) {
            ADD_FAILURE() << "corpus movie missing: " << movie;
            continue;
        }
        ProgramRun run = RunProgram(Display(), movie, c.steps, c.closeOn);

        ASSERT_FALSE(run.lines.empty()) << run.errors;
        // Nothing is parsed before the tree's root is expanded.
        const auto expand = std::find(run.lines.begin(), run.lines.end(), "step: expand");
        const auto parsing = std::find(run.lines.begin(), run.lines.end(), "status: Parsing movie...");
        EXPECT_NE(parsing, run.lines.end());
        EXPECT_LT(expand, parsing);
        if (c.steps.find("select-sound") != std::string::npos) {
            // The progress bar moved on while the stage went on being drawn, and the
            // parse ended.
            const std::vector<std::string> parse = LinesAfter(run.lines, "step: expand");
            int percent = -1, moves = 0, drawn = 0;
            for (const std::string& line : parse) {
                if (line.rfind("progress: ", 0) == 0) {
                    const int now = std::atoi(line.c_str() + 10);
                    EXPECT_GT(now, percent) << line;
                    percent = now;
                    ++moves;
                }
                std::sscanf(line.c_str(), "parse: stage drawn %d times", &drawn);
            }
            EXPECT_TRUE(Contains(parse, "parse: done"));
            EXPECT_GE(moves, 2);
            // The parse takes about a third of a second here: a window the parse blocked
            // would be drawn once at most.
            EXPECT_GE(drawn, 2) << "the window was not drawn during the parse";
            // The first sound's preview file plays in the player view under its file name.
            const std::vector<std::string> sound = LinesAfter(run.lines, "step: select-sound");
            ASSERT_GE(sound.size(), 3u);
            EXPECT_EQ(sound[0].rfind("selected: sounds.swf->", 0), 0u) << sound[0];
            EXPECT_EQ(sound[1].rfind("preview: ", 0), 0u) << sound[1];
            EXPECT_NE(sound[1].find("/reelwright-"), std::string::npos) << sound[1];
            EXPECT_TRUE(HasLineStartingWith(sound, "sound: "));
            EXPECT_FALSE(Contains(sound, "sound: ")) << "no sound was handed to the player";
            EXPECT_TRUE(IsPng(shots + "/main-window-sound-selected.png"));
        } else if (c.steps != "expand") {
            EXPECT_TRUE(Contains(run.lines, "parse: done"));
            EXPECT_TRUE(Contains(run.lines, "status: Ready"));
            // The first character of the tree plays its own preview movie, made in a folder of
            // the run's own that is gone when the program ended.
            const auto selected = std::find(run.lines.begin(), run.lines.end(), "selected: subsprite_anim.swf->shape 1");
            ASSERT_NE(selected, run.lines.end()) << "first character of the tree";
            ASSERT_GE(run.lines.end() - selected, 3);
            const std::string preview = selected[1].rfind("preview: ", 0) == 0 ? selected[1].substr(9) : std::string();
            EXPECT_NE(preview.find("/reelwright-"), std::string::npos) << selected[1];
            EXPECT_EQ(selected[2].rfind("player: frames ", 0), 0u) << selected[2];
            EXPECT_NE(selected[2], "player: frames 0");
            EXPECT_FALSE(preview.empty() || fs::exists(fs::path(preview).parent_path()));
            EXPECT_TRUE(IsPng(shots + "/main-window-parsed.png"));
            EXPECT_TRUE(IsPng(shots + "/main-window-character-selected.png"));
            EXPECT_TRUE(IsPng(shots + "/main-window-frame-selected.png"));
            // The tree's folders and their counts are the model's.
            std::vector<std::string> folders;
            for (const std::string& line : LinesAfter(run.lines, "step: tree"))
                if (line.rfind("tree: ", 0) == 0)
                    folders.push_back(line.substr(6));
            for (const std::string& folder : FoldersOfModel(movie))
                EXPECT_TRUE(Contains(folders, folder)) << folder;
            // The shape's preview (a square of 1669 twips, green with a black outline, on white)
            // is drawn at the largest whole scale that fits the stage area, centred.
            const Drawn shape = PixelsBesides(shots + "/shape-preview.png", 0xFFFFFF);
            ASSERT_GT(shape.pixels, 0) << "no pixels drawn";
            const double side = 1669.0 / 20.0;
            const int scale = static_cast<int>(std::min(shape.width, shape.height) / side);
            ASSERT_GE(scale, 1);
            EXPECT_NEAR(shape.bottom - shape.top + 1, side * scale, 3.0);
            EXPECT_NEAR(shape.right - shape.left + 1, side * scale, 3.0);
            EXPECT_GT(shape.pixels, static_cast<long>(side * side * scale * scale * 9 / 10));
            EXPECT_LE(std::abs(shape.left - (shape.width - 1 - shape.right)), 3) << "not centred";
            EXPECT_LE(std::abs(shape.top - (shape.height - 1 - shape.bottom)), 3) << "not centred";
            // The second sprite plays its own 30 frames; a sprite's frame and a main-movie
            // frame are shown one frame at a time.
            const std::vector<std::string> sprite = LinesAfter(run.lines, "step: select-sprite=2");
            EXPECT_TRUE(Contains(sprite, "player: frames 30")) << (sprite.empty() ? "" : sprite.back());
            for (const char* step : {"step: select-sprite-frame", "step: select-frame"}) {
                const std::vector<std::string> frame = LinesAfter(run.lines, step);
                EXPECT_FALSE(Contains(frame, "selected: none")) << step;
                EXPECT_TRUE(Contains(frame, "player: frames 1")) << step;
            }
            // Extract with nothing checked starts nothing; Extract All and, once everything is
            // checked, Extract write below the export folder, in a folder named after the movie.
            const std::string done = "extract: done " + exportDir + "/subsprite_anim.swf";
            EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), done), 2);
            EXPECT_TRUE(Contains(run.lines, "extract: not started"));
            // Each character is written as a movie of its own in its kind's folder.
            for (const char* folder : {"/subsprite_anim.swf/Shape 2", "/subsprite_anim.swf/Sprite 3"}) {
                const fs::path written = exportDir + folder;
                ASSERT_TRUE(fs::is_directory(written)) << written;
                for (const auto& entry : fs::directory_iterator(written))
                    EXPECT_TRUE(IsSwfMovie(entry.path().string())) << entry.path();
                EXPECT_FALSE(fs::is_empty(written)) << written;
            }
            EXPECT_FALSE(HasLineStartingWith(run.lines, "screenshot: failed"));
        }
        ExpectCleanExit(run);
    }
    fs::remove_all(exportDir);
}

namespace {

// The decompiler's text of the movie's first DoAction block, under the header of a frame's
// action node; blocks as the independent walker finds them.
std::string FirstDoActionText(const std::string& movie)
{
    for (const rwtest::ActionBlock& block : rwtest::CollectActionBlocks(movie))
        if (block.where.rfind("DoAction@", 0) == 0)
            return "//  DoAction\r\n" + ReadActionScriptText(block.bytes.data(), static_cast<int>(block.bytes.size()),
                                                              block.kind, block.swfVersion);
    return {};
}

// The first class of the movie's first DoABC block under the header of a class node.
std::string FirstAbcClassText(const std::string& movie)
{
    const std::vector<rwtest::AbcBlock> blocks = rwtest::CollectAbcBlocks(movie);
    if (blocks.empty())
        return {};
    const std::vector<AbcClassText> classes =
        ReadAbcClassTexts(blocks.front().body.data(), static_cast<int>(blocks.front().body.size()));
    if (classes.empty())
        return {};
    return "//  class " + classes.front().className + "\r\n" + classes.front().source;
}

}  // namespace

// Selecting a script's node puts the decompiler's text of that block into the script view,
// character for character; the window with the script is drawn and its print preview opens
// (and closes with the program).
TEST_F(ShellProgram, ScriptViewHoldsTheDecompiledTextOfTheSelectedScript)
{
    const std::string shots = RW_SCREENSHOT_DIR;
    fs::create_directories(shots);
    // The expected texts come from the script libraries beside the program.
    const apptest::ProgramDirScope libraries(RW_OUTPUT_DIR);

    struct Case {
        const char* movie;
        const char* select;
        std::string (*expected)(const std::string& movie);
        const char* screenshot;
    };
    const Case cases[] = {
        {"authored-samples/as2_definefunc_regs/as2_definefunc_regs.swf", "select-do-action", FirstDoActionText,
         "main-window-script-selected.png"},
        {"authored-samples/as3_accessibility/as3_accessibility.swf", "select-as3-class", FirstAbcClassText,
         "main-window-class-selected.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        const std::string movie = std::string(RW_CORPUS_DIR) + "/" + c.movie;
        ASSERT_TRUE(fs::exists(movie)) << movie;
        const std::string expected = c.expected(movie);
        ASSERT_FALSE(expected.empty()) << "no script found by the walker";
        ConfigHome config;
        const std::string held = config.Path() + "/script-view.txt";
        const std::string screenshot = shots + "/" + c.screenshot;
        fs::remove(screenshot);

        ProgramRun run = RunProgram(Display(), movie,
                                    std::string("expand;") + c.select + ";script-text=" + held +
                                        ";screenshot=" + screenshot + ";print-preview;end",
                                    "step: end", config);
        ASSERT_FALSE(run.lines.empty()) << run.errors;
        EXPECT_FALSE(Contains(run.lines, "selected: none"));
        ASSERT_TRUE(Contains(run.lines, "script text: saved " + held)) << run.errors;
        EXPECT_EQ(FileText(held), expected);
        EXPECT_TRUE(Contains(run.lines, "screenshot: saved " + screenshot));
        EXPECT_TRUE(IsPng(screenshot));
        EXPECT_TRUE(Contains(run.lines, "preview: open"));
        ExpectCleanExit(run);
    }
}

namespace {

// The lines of a run that start with prefix, in order.
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// The "state: " line the program reports for its workers' marks on the window.
std::string WorkState(bool parsing, bool extracting, bool workers, bool progressBar, bool busy, bool movie,
                      const std::string& document)
{
    const auto flag = [](bool set) { return set ? "1" : "0"; };
    return std::string("state: parsing ") + flag(parsing) + ", extracting " + flag(extracting) + ", workers " +
           flag(workers) + ", progress bar " + flag(progressBar) + ", busy " + flag(busy) + ", movie " + flag(movie) +
           ", document " + document;
}

// A worker runs: its flag, the thread, the progress bar and the busy cursor are all set.
std::string Running(bool parse, bool movie, const std::string& document)
{
    return WorkState(parse, !parse, true, true, true, movie, document);
}

std::string Idle(bool movie, const std::string& document)
{
    return WorkState(false, false, false, false, false, movie, document);
}

constexpr const char* kBusyRefusal = "message: Can't open a new movie while the movie is being parsed or its resources extracted.";

}  // namespace

// Started as the run script starts it without a movie, the program opens the sample movie
// the build made and draws its first frame in the player view. The options sheet opens
// over the window and is closed again; a look and two export formats are chosen; the movie
// is saved as a movie and as a projector. After a restart on the projector, it opens its
// movie, and the options are as they were left.
TEST_F(ShellProgram, StartsOnTheSampleMovieLikeTheRunScriptSavesItAndKeepsOptionsAcrossARestart)
{
    const std::string shots = RW_SCREENSHOT_DIR;
    fs::create_directories(shots);
    const std::string screenshot = shots + "/player-view-sample-movie.png";
    const std::string options = shots + "/options-sheet.png";
    const std::string thumbnails = shots + "/thumbnails-view.png";
    fs::remove(screenshot);
    fs::remove(options);
    fs::remove(thumbnails);
    ConfigHome config;
    const std::string savedMovie = config.Path() + "/saved.swf";
    const std::string savedProjector = config.Path() + "/saved.exe";
    constexpr int kAquaLook = 218;
    const std::string choices = "command=" + std::to_string(kAquaLook) +
                                ";command=" + std::to_string(rwshell::ID_BUTTON_IMAGE_FORMAT_SWF) +
                                ";command=" + std::to_string(rwshell::ID_BUTTON_SOUND_FORMAT_SWF);

    // The run script's start, with the build folder of these tests and no movie.
    ProgramRun run = RunCommandLine(Display(), {"/bin/bash", RW_START_SCRIPT, RW_BUILD_DIR},
                                    "state;screenshot=" + screenshot + ";expand;options-screenshot=" + options +
                                        ";options;" + choices + ";save-as-swf=" + savedMovie +
                                        ";save-as-exe=" + savedProjector + ";show-thumbnails;screenshot=" +
                                        thumbnails + ";end",
                                    "step: end", config);
    ASSERT_FALSE(run.lines.empty()) << run.errors;
    // The sample movie is the open document before anything else happened; it is one frame
    // over a 0x336699 stage, drawn before the movie was parsed.
    const std::vector<std::string> opened = LinesStartingWith(run.lines, "state: ");
    EXPECT_EQ(opened, std::vector<std::string>{Idle(false, RW_SAMPLE_MOVIE)});
    EXPECT_TRUE(Contains(LinesAfter(run.lines, "step: screenshot=" + screenshot), "screenshot: saved " + screenshot));
    EXPECT_TRUE(Contains(run.lines, "player: frames 1"));
    EXPECT_GT(CountPixelsOfColour(screenshot, 0x336699), 100000) << "the first frame was not drawn";
    EXPECT_TRUE(Contains(run.lines, "parse: done"));
    EXPECT_TRUE(Contains(run.lines, "options screenshot: saved " + options));
    EXPECT_TRUE(IsPng(options));
    EXPECT_TRUE(Contains(run.lines, "options: look 215, image format 0, sound format 0"));
    EXPECT_TRUE(Contains(run.lines, "save: done " + savedMovie));
    EXPECT_TRUE(Contains(run.lines, "save: done " + savedProjector));
    // The thumbnails view shows nothing: it takes the main area from the player.
    EXPECT_TRUE(Contains(run.lines, "screenshot: saved " + thumbnails));
    EXPECT_LT(CountPixelsOfColour(thumbnails, 0x336699), 1000) << "the player still shows";
    ExpectCleanExit(run);

    // The saved movie parses and is the sample's stage.
    SWFMovieData::CMovieProperty sample, saved;
    ASSERT_EQ(ParseSWFProperty(&sample, RW_SAMPLE_MOVIE), 1);
    ASSERT_EQ(ParseSWFProperty(&saved, savedMovie.c_str()), 1);
    EXPECT_EQ(saved.width, sample.width);
    EXPECT_EQ(saved.height, sample.height);
    SWFMovieData::CMovie* parsed = nullptr;
    EXPECT_EQ(ParseSWF(&parsed, savedMovie.c_str(), nullptr, -1), 1);
    DeleteMovie(parsed);

    ProgramRun restarted = RunProgram(Display(), savedProjector, "expand;options;end", "step: end", config);
    ASSERT_FALSE(restarted.lines.empty()) << restarted.errors;
    EXPECT_TRUE(Contains(restarted.lines, "player: frames 1"));
    EXPECT_TRUE(Contains(restarted.lines, "parse: done"));
    EXPECT_TRUE(Contains(restarted.lines, "options: look 218, image format 1, sound format 1"));
    ExpectCleanExit(restarted);
}

// A worker whose thread cannot be made leaves no flag, progress bar or busy cursor behind
// and posts nothing; parsing and extracting work again once threads can be made.
TEST_F(ShellProgram, WorkerThatCannotStartLeavesTheWindowIdleAndTheNextStartRuns)
{
    const std::string movie = std::string(RW_CORPUS_DIR) + "/authored-samples/subsprite_anim/subsprite_anim.swf";
    ASSERT_TRUE(fs::exists(movie)) << movie;
    ConfigHome config;
    const std::string exportDir = config.Path() + "/export";
    fs::create_directories(exportDir + "/subsprite_anim.swf");

    ProgramRun run = RunProgram(Display(), movie,
                                "refuse-threads;expand;state;parse;state;allow-threads;parse;state;export-path=" +
                                    exportDir + ";refuse-threads;extract-all;state;allow-threads;extract-all;state;end",
                                "step: end", config);
    ASSERT_FALSE(run.lines.empty()) << run.errors;

    const std::vector<std::string> expected = {Idle(false, movie), Idle(false, movie), Idle(true, movie),
                                               Idle(true, movie), Idle(true, movie)};
    EXPECT_EQ(LinesStartingWith(run.lines, "state: "), expected);
    for (const std::string& status : LinesStartingWith(run.lines, "status line: "))
        EXPECT_EQ(status, "status line: Ready");
    // Both refused parses (the tree's first expansion and the command) started nothing and
    // nothing came from them later; the allowed one ran to its end.
    std::vector<std::string> parses;
    for (const std::string& line : LinesStartingWith(run.lines, "parse: "))
        if (line.rfind("parse: stage drawn", 0) != 0)
            parses.push_back(line);
    EXPECT_EQ(parses, (std::vector<std::string>{"parse: not started", "parse: not started", "parse: done"}));
    const auto allowed = std::find(run.lines.begin(), run.lines.end(), "step: allow-threads");
    EXPECT_TRUE(LinesStartingWith(std::vector<std::string>(run.lines.begin(), allowed), "progress: ").empty());
    EXPECT_EQ(LinesStartingWith(run.lines, "extract: "),
              (std::vector<std::string>{"extract: not started", "extract: done " + exportDir + "/subsprite_anim.swf"}));
    ExpectCleanExit(run);
}

// An export folder where some items cannot be written (a file stands where the sprites'
// folder goes, which no user's rights change): the run ends with an error that counts
// and names them, in the status line and a message, never with "Ready".
TEST_F(ShellProgram, ExtractionThatCannotWriteItemsEndsWithAnErrorNamingThem)
{
    const std::string movie = std::string(RW_CORPUS_DIR) + "/authored-samples/subsprite_anim/subsprite_anim.swf";
    ASSERT_TRUE(fs::exists(movie)) << movie;
    ConfigHome config;
    const std::string exportDir = config.Path() + "/export";
    const std::string target = exportDir + "/subsprite_anim.swf";
    fs::create_directories(target);
    { std::ofstream blocker(target + "/Sprite 3"); }

    ProgramRun run = RunProgram(Display(), movie,
                                "expand;export-path=" + exportDir + ";answer-messages;extract-all;state;end",
                                "step: end", config);
    ASSERT_FALSE(run.lines.empty()) << run.errors;
    const std::vector<std::string> extracts = LinesStartingWith(run.lines, "extract: ");
    ASSERT_EQ(extracts.size(), 1u);
    EXPECT_EQ(extracts[0].rfind("extract: failed 3 of ", 0), 0u) << extracts[0];
    EXPECT_EQ(extracts[0].substr(extracts[0].size() - target.size()), target);
    const std::vector<std::string> messages = LinesStartingWith(run.lines, "message: 3 of ");
    ASSERT_EQ(messages.size(), 1u);
    const std::vector<std::string> named = LinesAfter(run.lines, messages[0]);
    ASSERT_GE(named.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(named[i].rfind("Sprite 3/sprite ", 0), 0u) << named[i];
    const std::vector<std::string> status = LinesStartingWith(run.lines, "status line: ");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].rfind("status line: 3 of ", 0), 0u) << status[0];
    // What could be written was written.
    EXPECT_TRUE(fs::is_directory(target + "/Shape 2"));
    ExpectCleanExit(run);
}

// While a worker is known to be in the middle of its run: Close is refused with the busy
// message and the movie being parsed stays, the parse then ends normally; ending the program
// stops and joins the worker, drops its late messages and frees everything.
TEST_F(ShellProgram, CloseIsRefusedDuringAParseAndEndingDuringAWorkerRunIsClean)
{
    // The largest movie of the corpus: its parse has the most work left when it is held.
    const std::string movie = std::string(RW_CORPUS_DIR) + "/authored-samples/sounds/sounds.swf";
    ASSERT_TRUE(fs::exists(movie)) << movie;
    const std::string close = "command=" + std::to_string(rwshell::ID_FILE_CLOSE);

    struct Case {
        const char* what;
        std::string steps;
        const char* closeOn;
        std::vector<std::string> states;
        std::vector<std::string> messages;
        const char* workerEnd;  // the line that reports the held worker's run ended
        bool endsBeforeExit;
    };
    ConfigHome config;
    const std::string exportDir = config.Path() + "/export";
    fs::create_directories(exportDir + "/sounds.swf");
    const Case cases[] = {
        {"close refused during the parse",
         "answer-messages;hold-workers;expand;state;" + close + ";state;release-workers;state;tree;end", "step: end",
         {Running(true, false, movie), Running(true, false, movie), Idle(true, movie)},
         {kBusyRefusal},
         "parse: done",
         true},
        {"exit during the parse", "hold-workers;expand;state", "state: ", {Running(true, false, movie)}, {},
         "parse: done", false},
        {"exit during the extraction", "expand;export-path=" + exportDir + ";hold-workers;extract-all;state", "state: ",
         {Running(false, true, movie)}, {}, "extract: done", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun run = RunProgram(Display(), movie, c.steps, c.closeOn, config);
        ASSERT_FALSE(run.lines.empty()) << run.errors;
        EXPECT_EQ(LinesStartingWith(run.lines, "state: "), c.states);
        EXPECT_EQ(LinesStartingWith(run.lines, "message: "), c.messages);
        EXPECT_EQ(HasLineStartingWith(run.lines, c.workerEnd), c.endsBeforeExit);
        // A stopped run's last message comes after the close began: it is dropped.
        EXPECT_FALSE(Contains(run.lines, "parse: failed"));
        if (c.endsBeforeExit) {
            // The parse that went on after the refusal built the whole movie.
            std::vector<std::string> folders;
            for (const std::string& line : LinesStartingWith(run.lines, "tree: "))
                folders.push_back(line.substr(6));
            for (const std::string& folder : FoldersOfModel(movie))
                EXPECT_TRUE(Contains(folders, folder)) << folder;
        }
        ExpectCleanExit(run);
    }
}

// SIGTERM and SIGINT end the program cleanly also while a message box waits for an answer
// (the busy refusal, shown while a held parse runs).
TEST_F(ShellProgram, SignalsEndTheProgramCleanlyWhileAMessageBoxIsUp)
{
    const std::string movie = std::string(RW_CORPUS_DIR) + "/authored-samples/sounds/sounds.swf";
    ASSERT_TRUE(fs::exists(movie)) << movie;
    const std::string close = "command=" + std::to_string(rwshell::ID_FILE_CLOSE);
    for (int endSignal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(endSignal));
        ConfigHome config;
        ProgramRun run = RunProgram(Display(), movie, "hold-workers;expand;state;" + close, "step: " + close, config,
                                    endSignal);
        ASSERT_FALSE(run.lines.empty()) << run.errors;
        EXPECT_EQ(LinesStartingWith(run.lines, "state: "), std::vector<std::string>{Running(true, false, movie)});
        ExpectCleanExit(run);
    }
}

// --help and --version print their text and end the program at once, with no display.
TEST(ShellProgramOptions, HelpAndVersionPrintAndEndWithoutADisplay)
{
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + RW_PROGRAM + " " + option;
        FILE* out = popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string text;
        char chunk[256];
        while (size_t got = fread(chunk, 1, sizeof chunk, out))
            text.append(chunk, got);
        EXPECT_EQ(pclose(out), 0);
        EXPECT_EQ(text.rfind(std::string(option) == "--help" ? "Usage: Reelwright" : "Reelwright ", 0), 0u) << text;
    }
}

namespace {

// Whether libavformat reads the file and libavcodec decodes a picture or a block of sound
// from its first stream.
bool DecodesWithLibav(const std::string& path)
{
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0)
        return false;
    bool decoded = false;
    AVCodecContext* context = nullptr;
    const AVCodec* codec = nullptr;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams > 0 &&
        (codec = avcodec_find_decoder(format->streams[0]->codecpar->codec_id)) != nullptr &&
        (context = avcodec_alloc_context3(codec)) != nullptr &&
        avcodec_parameters_to_context(context, format->streams[0]->codecpar) >= 0 &&
        avcodec_open2(context, codec, nullptr) >= 0) {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        while (!decoded && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == 0 && avcodec_send_packet(context, packet) == 0)
                decoded = avcodec_receive_frame(context, frame) == 0;
            av_packet_unref(packet);
        }
        if (!decoded && avcodec_send_packet(context, nullptr) == 0)
            decoded = avcodec_receive_frame(context, frame) == 0;
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return decoded;
}

bool DecodesAsPicture(const std::string& path)
{
    GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (image == nullptr)
        return false;
    g_object_unref(image);
    return true;
}

bool ParsesAsMovie(const std::string& path)
{
    SWFMovieData::CMovie* movie = nullptr;
    const bool parsed = ParseSWF(&movie, path.c_str(), nullptr, -1) == 1 && movie != nullptr;
    DeleteMovie(movie);
    return parsed;
}

// What Extract All wrote: every file checked by a reader of its own kind; the bytes of the
// one-character movies added up, and the largest of them.
struct ExtractedFiles {
    int checked = 0;
    int64_t movieBytes = 0;
    int64_t largestMovie = 0;
};

ExtractedFiles CheckExtractedFiles(const fs::path& folder)
{
    ExtractedFiles files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        const std::string path = entry.path().string();
        const std::string extension = entry.path().extension().string();
        if (extension == ".png" || extension == ".jpeg" || extension == ".jpg") {
            EXPECT_TRUE(DecodesAsPicture(path)) << path;
        } else if (extension == ".mp3" || extension == ".wav" || extension == ".flv") {
            EXPECT_TRUE(DecodesWithLibav(path)) << path;
        } else if (extension == ".swf") {
            EXPECT_TRUE(ParsesAsMovie(path)) << path;
            const auto size = static_cast<int64_t>(entry.file_size());
            files.movieBytes += size;
            files.largestMovie = std::max(files.largestMovie, size);
        } else {
            continue;
        }
        ++files.checked;
    }
    return files;
}

// A one-character movie holds a part of its source, compressed as the source is: never
// more than the source and its own header, frame and placement. All of them together may
// hold this much per byte of the movie (a bitmap or font many sprites share is in each of
// their movies), and a little more for the smallest movies.
constexpr int64_t kMovieBytesBeyondSource = 4096;
constexpr int64_t kMovieBytesPerSourceByte = 32;
constexpr int64_t kMovieBytesAtLeast = 64 * 1024;

// Sounds in a format the program writes no file of (Nellymoser, Speex): an extraction counts
// them among the items it could not write.
int SoundsWithoutAFileFormat(const std::string& path)
{
    SWFMovieData::CMovie* movie = nullptr;
    int count = 0;
    if (ParseSWF(&movie, path.c_str(), nullptr, -1) == 1 && movie != nullptr && movie->property != nullptr)
        for (const SWFMovieData::CSymbol* symbol : movie->property->symbols)
            if (const auto* sound = dynamic_cast<const SWFMovieData::CSound*>(symbol); sound != nullptr && sound->format > 3)
                ++count;
    DeleteMovie(movie);
    return count;
}

// deadlineSeconds: for the whole run (a sanitizer build extracts large movies slowly).
void OpenPlayParseAndExtractAll(const std::string& display, const std::string& movie, int deadlineSeconds)
{
    SCOPED_TRACE(movie);
    ConfigHome config;
    const std::string exportDir = config.Path() + "/export";
    // The program names the folder after the movie's real file.
    const std::string name = fs::canonical(movie).filename().string();
    fs::create_directories(exportDir + "/" + name);
    const auto started = std::chrono::steady_clock::now();
    ProgramRun run =
        RunCommandLine(display, {RW_PROGRAM, movie}, "answer-messages;expand;export-path=" + exportDir + ";extract-all;end",
                       "step: end", config, SIGTERM, deadlineSeconds);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    ASSERT_FALSE(run.lines.empty()) << run.errors;
    // The stage played from the start, and the parse and the extraction ended while it did.
    EXPECT_TRUE(HasLineStartingWith(run.lines, "player: frames ")) << movie;
    EXPECT_TRUE(Contains(run.lines, "parse: done")) << seconds << " s";
    const int unwritable = SoundsWithoutAFileFormat(movie);
    const std::string ending = unwritable == 0 ? "extract: done " : "extract: failed " + std::to_string(unwritable) + " of ";
    const std::vector<std::string> extracts = LinesStartingWith(run.lines, "extract: ");
    EXPECT_TRUE(extracts.size() == 1 && extracts[0].rfind(ending, 0) == 0 &&
                extracts[0].substr(extracts[0].size() - name.size() - 1) == "/" + name)
        << seconds << " s\n" << ::testing::PrintToString(LinesStartingWith(run.lines, "extract: ")) << "\n"
        << ::testing::PrintToString(LinesStartingWith(run.lines, "message: ")) << "\n"
        << ::testing::PrintToString(LinesAfter(run.lines, [&run] {
               const std::vector<std::string> messages = LinesStartingWith(run.lines, "message: ");
               return messages.empty() ? std::string() : messages.front();
           }()));
    ExpectCleanExit(run);
    const ExtractedFiles files = CheckExtractedFiles(exportDir + "/" + name);
    const auto source = static_cast<int64_t>(fs::file_size(movie));
    EXPECT_LE(files.largestMovie, source + kMovieBytesBeyondSource);
    EXPECT_LE(files.movieBytes, std::max(kMovieBytesPerSourceByte * source, kMovieBytesAtLeast));
    std::printf("%s: %lld bytes, %d files checked, one-character movies %lld bytes (largest %lld), %d sounds "
                "without a file format, %lld s\n",
                movie.c_str(), static_cast<long long>(source), files.checked, static_cast<long long>(files.movieBytes),
                static_cast<long long>(files.largestMovie), unwritable, static_cast<long long>(seconds));
}

}  // namespace

// Movies with texts and fonts, and videos of each codec the corpus holds (one under
// character id 0): opened while their stage plays, parsed, and extracted whole; every file
// written is read back by a reader of its own kind.
TEST_F(ShellProgram, CorpusMoviesParseWhilePlayingAndExtractAllWritesReadableFiles)
{
    for (const char* name : {"authored-samples/as2/as2.swf", "authored-samples/video/video.swf",
                             "player-tests/from_gnash/misc-ming.all/Video-EmbedSquareTest/test.swf",
                             "player-tests/visual/video/vp6_alphaoffset/test.swf"}) {
        const std::string movie = std::string(RW_CORPUS_DIR) + "/" + name;
        ASSERT_TRUE(fs::exists(movie)) << movie;
        OpenPlayParseAndExtractAll(Display(), movie, 180);
    }
}

// The same for every real-world movie of CORPUS_MEDIA (skipped without it).
TEST_F(ShellProgram, RealMoviesParseWhilePlayingAndExtractAllWritesReadableFiles)
{
    const std::vector<std::string> movies = rwtest::MediaCorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "CORPUS_MEDIA is not set";
    for (const std::string& movie : movies)
        OpenPlayParseAndExtractAll(Display(), movie, 900);
}
