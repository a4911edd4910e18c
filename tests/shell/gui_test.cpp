// Drives the real program under an X server of its own: open a corpus movie from the
// command line, wait until the parse has finished, take a screenshot of the main
// window and close the program the polite way.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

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

std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsPng(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    return in && std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) == 0;
}

// One run of the program on a movie, closed by SIGTERM either once the parse finished
// (after the screenshot) or as soon as the parse started.
struct ProgramRun {
    std::vector<std::string> lines;
    int status = 0;
    std::string errors;
    bool screenshotSaved = false;
};

enum class CloseWhen { AfterScreenshot, WhileParsing, AfterOptionsScreenshot };

ProgramRun RunProgram(const std::string& display, const std::string& movie, const std::string& screenshot,
                      CloseWhen closeWhen, const std::string& optionsScreenshot = std::string())
{
    ProgramRun run;
    char configTemplate[] = "/tmp/rwshell-gui-XXXXXX";
    if (mkdtemp(configTemplate) == nullptr)
        return run;
    const std::string configHome = configTemplate;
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
        setenv("REELWRIGHT_SCREENSHOT", screenshot.c_str(), 1);
        if (!optionsScreenshot.empty())
            setenv("REELWRIGHT_OPTIONS_SCREENSHOT", optionsScreenshot.c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("LSAN_OPTIONS", "suppressions=" RW_LSAN_SUPPRESSIONS ":print_suppressions=0", 1);
        execl(RW_PROGRAM, RW_PROGRAM, movie.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);

    LineReader reader(out[0]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    std::string line;
    bool closeNow = false;
    while (!closeNow && reader.Next(line, deadline)) {
        run.lines.push_back(line);
        if (line.rfind("screenshot: saved", 0) == 0)
            run.screenshotSaved = true;
        switch (closeWhen) {
        case CloseWhen::WhileParsing: closeNow = line == "status: Parsing movie..."; break;
        case CloseWhen::AfterScreenshot: closeNow = line.rfind("screenshot: ", 0) == 0; break;
        case CloseWhen::AfterOptionsScreenshot: closeNow = line.rfind("options screenshot: ", 0) == 0; break;
        }
    }
    kill(pid, SIGTERM);
    // The rest of the output, until the program ended.
    while (reader.Next(line, std::chrono::steady_clock::now() + std::chrono::seconds(60)))
        run.lines.push_back(line);
    waitpid(pid, &run.status, 0);
    close(out[0]);
    run.errors = FileText(errorLog);
    fs::remove_all(configHome);
    return run;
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

void ExpectCleanExit(const ProgramRun& run)
{
    EXPECT_TRUE(WIFEXITED(run.status)) << "ended by signal " << (WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0);
    EXPECT_EQ(WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1, 0) << run.errors;
    EXPECT_EQ(run.errors.find("Sanitizer"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("runtime error"), std::string::npos) << run.errors;
}

}  // namespace

TEST(ShellProgram, ParsesAMovieFromTheCommandLineAndClosesCleanlyAfterOrDuringTheParse)
{
    if (system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    struct Case {
        const char* movie;
        CloseWhen closeWhen;
        const char* screenshot;
    };
    const Case cases[] = {
        {"avm1-samples/member/null-property/main.swf", CloseWhen::AfterScreenshot, "main-window-parsed.png"},
        {"authored-samples/sounds/sounds.swf", CloseWhen::WhileParsing, "main-window-closed-while-parsing.png"},
    };
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    fs::create_directories(RW_SCREENSHOT_DIR);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        const std::string movie = std::string(RW_CORPUS_DIR) + "/" + c.movie;
        if (!fs::exists(movie)) {
            ADD_FAILURE() << "corpus movie missing: " << movie;
            continue;
        }
        const std::string screenshot = std::string(RW_SCREENSHOT_DIR) + "/" + c.screenshot;
        fs::remove(screenshot);
        ProgramRun run = RunProgram(display.Name(), movie, screenshot, c.closeWhen);

        ASSERT_FALSE(run.lines.empty()) << run.errors;
        // The first status the program shows is the parse's.
        auto firstStatus = std::find_if(run.lines.begin(), run.lines.end(),
                                        [](const std::string& line) { return line.rfind("status: ", 0) == 0; });
        ASSERT_NE(firstStatus, run.lines.end());
        EXPECT_EQ(*firstStatus, "status: Parsing movie...");
        if (c.closeWhen == CloseWhen::AfterScreenshot) {
            // The parse succeeded, "Ready" came back and the window was captured.
            EXPECT_TRUE(Contains(run.lines, "parse: done"));
            EXPECT_TRUE(Contains(run.lines, "status: Ready"));
            EXPECT_TRUE(run.screenshotSaved);
            EXPECT_TRUE(IsPng(screenshot));
        }
        ExpectCleanExit(run);
    }
}

// The opened movie plays in the player view: its stage is drawn in the main area. Then
// the options sheet opens over the window and is closed again.
TEST(ShellProgram, PlayerViewDrawsTheOpenedMovieAndTheOptionsSheetOpens)
{
    if (system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    fs::create_directories(RW_SCREENSHOT_DIR);
    const std::string screenshot = std::string(RW_SCREENSHOT_DIR) + "/player-view-sample-movie.png";
    const std::string options = std::string(RW_SCREENSHOT_DIR) + "/options-sheet.png";
    fs::remove(screenshot);
    fs::remove(options);

    ProgramRun run = RunProgram(display.Name(), RW_SAMPLE_MOVIE, screenshot, CloseWhen::AfterOptionsScreenshot, options);
    ASSERT_FALSE(run.lines.empty()) << run.errors;
    // The sample movie is one frame over a 0x336699 stage.
    EXPECT_TRUE(Contains(run.lines, "player: frames 1"));
    EXPECT_TRUE(Contains(run.lines, "parse: done"));
    EXPECT_TRUE(run.screenshotSaved);
    EXPECT_GT(CountPixelsOfColour(screenshot, 0x336699), 100000) << "the stage was not drawn";
    EXPECT_TRUE(Contains(run.lines, "options screenshot: saved " + options));
    EXPECT_TRUE(IsPng(options));
    ExpectCleanExit(run);
}
