// The parse worker: what it posts and in which order, that a run ends exactly once, and
// that stopping it at any point leaves no thread, no movie and no context behind.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "SWFMovieData.h"
#include "SwfFixture.h"
#include "WorkContexts.h"
#include "WorkMessages.h"

namespace {

// Records every post; a hook runs on the posting thread before the post is recorded.
class RecordingTarget : public CNotifyTarget {
public:
    std::function<void(unsigned message, uintptr_t wParam, intptr_t lParam)> hook;

    void Post(unsigned message, uintptr_t wParam, intptr_t lParam) override
    {
        if (hook)
            hook(message, wParam, lParam);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posts.push_back({message, wParam, lParam});
    }
    struct Posted {
        unsigned message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<Posted> Posts() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_posts;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Posted> m_posts;
};

CSWFParseContext* NewParseContext(CNotifyTarget* target, const std::string& path)
{
    auto* context = new CSWFParseContext(target, path);
    context->progressMessage = WM_WORK_PROGRESS;
    context->failureMessage = WM_PARSE_FAILED;
    context->doneMessage = WM_PARSE_DONE;
    return context;
}

// A movie of many frames, so that the parse reports progress many times.
fx::Bytes ManyFramesMovie()
{
    using fx::operator+;
    fx::Bytes tags = fx::BackgroundTag(1, 2, 3);
    for (int i = 0; i < 400; ++i)
        tags = tags + fx::ShowFrame();
    return fx::Movie('F', 8, tags + fx::End());
}

struct RunOutcome {
    std::vector<int> progress;  // positions in posting order
    int done = 0;
    int failed = 0;
    bool postedAfterEnd = false;
    bool movie = false;
};

// Checks what every post carried, then plays the receiver of the final message: it joins
// the worker and deletes the context (with any movie it still holds).
RunOutcome FinishRun(CWorkerThread& worker, const RecordingTarget& target, CSWFParseContext* context)
{
    worker.Join();
    RunOutcome outcome;
    for (const auto& post : target.Posts()) {
        EXPECT_EQ(post.lParam, reinterpret_cast<intptr_t>(context));
        if (outcome.done + outcome.failed > 0)
            outcome.postedAfterEnd = true;
        if (post.message == WM_WORK_PROGRESS) {
            outcome.progress.push_back(static_cast<int>(post.wParam));
        } else {
            EXPECT_EQ(post.wParam, 0u);
            outcome.done += post.message == WM_PARSE_DONE;
            outcome.failed += post.message == WM_PARSE_FAILED;
            EXPECT_TRUE(post.message == WM_PARSE_DONE || post.message == WM_PARSE_FAILED) << post.message;
        }
    }
    outcome.movie = context->movie != nullptr;
    delete context;
    return outcome;
}

// Waits until count messages were posted or the run ended.
void WaitForPosts(const RecordingTarget& target, size_t count)
{
    for (;;) {
        const auto posts = target.Posts();
        if (posts.size() >= count || (!posts.empty() && posts.back().message != WM_WORK_PROGRESS))
            return;
        std::this_thread::yield();
    }
}

void ExpectIncreasing(const std::vector<int>& positions)
{
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_LT(positions[i - 1], positions[i]) << "at post " << i;
    for (int position : positions) {
        EXPECT_GT(position, 0);
        EXPECT_LE(position, 10000);
    }
}

}  // namespace

TEST(ParseWorker, SuccessfulRunPostsRisingProgressThenDoneOnce)
{
    fx::TempFile file(ManyFramesMovie());
    RecordingTarget target;
    CSWFParseContext* context = NewParseContext(&target, file.path());
    CWorkerThread worker;
    ASSERT_TRUE(worker.Start(ParseWorkerProc, context));
    EXPECT_FALSE(worker.Start(ParseWorkerProc, context)) << "one run at a time";
    worker.Join();

    ASSERT_NE(context->movie, nullptr);
    SWFMovieData::CMovie* movie = context->movie;
    ASSERT_NE(movie->property, nullptr);
    EXPECT_EQ(movie->property->version, 8);
    EXPECT_NE(movie->fileImage, nullptr) << "the file bytes are kept for the tags";

    const RunOutcome outcome = FinishRun(worker, target, context);
    EXPECT_EQ(outcome.done, 1);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_FALSE(outcome.postedAfterEnd);
    ASSERT_GE(outcome.progress.size(), 2u);
    ExpectIncreasing(outcome.progress);
    EXPECT_EQ(outcome.progress.back(), 10000);
}

TEST(ParseWorker, FilesThatAreNoMovieEndWithTheFailureMessageOnly)
{
    fx::TempFile notMovie(fx::Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'});
    fx::TempFile empty(fx::Bytes{});
    const std::string paths[] = {"/nonexistent/folder/movie.swf", notMovie.path(), empty.path(), ""};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        RecordingTarget target;
        CSWFParseContext* context = NewParseContext(&target, path);
        CWorkerThread worker;
        ASSERT_TRUE(worker.Start(ParseWorkerProc, context));
        worker.Join();
        EXPECT_EQ(context->running.load(), 0);
        const RunOutcome outcome = FinishRun(worker, target, context);
        EXPECT_EQ(outcome.failed, 1);
        EXPECT_EQ(outcome.done, 0);
        EXPECT_FALSE(outcome.movie);
        EXPECT_FALSE(outcome.postedAfterEnd);
    }
}

// The library sees the stop at its next check, wherever the parse is.
TEST(ParseWorker, StopInsideTheLibraryEndsWithOneFailureAndFreesTheMovie)
{
    fx::TempFile file(ManyFramesMovie());
    struct Case {
        int stopAt;
        bool done;
    };
    // A stop seen by the worker's own final report comes after the run succeeded.
    const Case cases[] = {{1, false}, {500, false}, {2500, false}, {4000, false}, {10000, true}};
    for (const Case& c : cases) {
        const int stopAt = c.stopAt;
        SCOPED_TRACE(stopAt);
        RecordingTarget target;
        CSWFParseContext* context = NewParseContext(&target, file.path());
        target.hook = [context, stopAt](unsigned message, uintptr_t wParam, intptr_t) {
            if (message == WM_WORK_PROGRESS && static_cast<int>(wParam) >= stopAt)
                context->running.store(0);
        };
        CWorkerThread worker;
        ASSERT_TRUE(worker.Start(ParseWorkerProc, context));
        const RunOutcome outcome = FinishRun(worker, target, context);
        EXPECT_EQ(outcome.done + outcome.failed, 1);
        EXPECT_FALSE(outcome.postedAfterEnd);
        EXPECT_EQ(outcome.done, c.done ? 1 : 0);
        EXPECT_EQ(outcome.movie, c.done);
        ExpectIncreasing(outcome.progress);
    }
}

// Stops asked for by the starter at arbitrary moments: every run ends with exactly one
// final message, the thread is gone after Join and nothing leaks (the sanitizer build
// checks the heap at exit).
TEST(ParseWorker, StopFromTheStarterAtAnyMomentEndsExactlyOnce)
{
    fx::TempFile file(ManyFramesMovie());
    int failures = 0;
    for (int round = 0; round < 40; ++round) {
        RecordingTarget target;
        CSWFParseContext* context = NewParseContext(&target, file.path());
        CWorkerThread worker;
        ASSERT_TRUE(worker.Start(ParseWorkerProc, context));
        // Spread the stop over the run: immediately, after some posts, or at the end.
        if (round % 4 == 1)
            WaitForPosts(target, static_cast<size_t>(round));
        else if (round % 4 == 3)
            std::this_thread::yield();
        worker.Cancel();
        const RunOutcome outcome = FinishRun(worker, target, context);
        EXPECT_FALSE(worker.IsRunning());
        EXPECT_EQ(outcome.done + outcome.failed, 1) << "round " << round;
        EXPECT_FALSE(outcome.postedAfterEnd);
        EXPECT_EQ(outcome.movie, outcome.done == 1);
        ExpectIncreasing(outcome.progress);
        failures += outcome.failed;
    }
    EXPECT_GT(failures, 0);
    CWorkerThread idle;
    idle.Cancel();
    idle.Join();
    EXPECT_FALSE(idle.IsRunning());
}

// A receiver whose queue fails while progress is posted (memory ran out) still gets one
// final message, and the run leaves nothing behind.
TEST(ParseWorker, FailingProgressPostsEndTheRunAsAFailureOnce)
{
    fx::TempFile file(ManyFramesMovie());
    RecordingTarget target;
    target.hook = [](unsigned message, uintptr_t, intptr_t) {
        if (message == WM_WORK_PROGRESS)
            throw std::bad_alloc();
    };
    CSWFParseContext* context = NewParseContext(&target, file.path());
    CWorkerThread worker;
    ASSERT_TRUE(worker.Start(ParseWorkerProc, context));
    const RunOutcome outcome = FinishRun(worker, target, context);
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.done, 0);
    EXPECT_FALSE(outcome.movie);
    EXPECT_TRUE(outcome.progress.empty());
}

// A thread that cannot be made: the start answers false, the run never begins and posts
// nothing, the worker keeps no hold on the context (the caller frees it before Cancel and
// Join), and the same worker starts the next run once threads can be made again.
TEST(WorkerThreadStart, ThreadThatCannotBeMadeLeavesNothingBehindAndTheNextStartRuns)
{
    fx::TempFile file(ManyFramesMovie());
    struct Case {
        const char* name;
        ThreadStarter refuse;
    };
    const Case cases[] = {
        {"the system refuses a thread",
         [](std::function<void()>) -> std::thread {
             throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
         }},
        {"memory runs out", [](std::function<void()>) -> std::thread { throw std::bad_alloc(); }},
        {"no thread is handed back", [](std::function<void()>) { return std::thread(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool refusing = true;
        CWorkerThread worker([&](std::function<void()> body) {
            return refusing ? c.refuse(std::move(body)) : StartSystemThread(std::move(body));
        });
        RecordingTarget target;
        CSWFParseContext* context = NewParseContext(&target, file.path());
        EXPECT_FALSE(worker.Start(ParseWorkerProc, context));
        EXPECT_FALSE(worker.IsRunning());
        EXPECT_EQ(context->running.load(), 1);
        EXPECT_EQ(context->GetPosition(), 0);
        EXPECT_EQ(context->movie, nullptr);
        delete context;
        worker.Cancel();
        worker.Join();
        EXPECT_TRUE(target.Posts().empty()) << "a run that never began posted";

        refusing = false;
        CSWFParseContext* next = NewParseContext(&target, file.path());
        ASSERT_TRUE(worker.Start(ParseWorkerProc, next));
        const RunOutcome outcome = FinishRun(worker, target, next);
        EXPECT_EQ(outcome.done, 1);
        EXPECT_EQ(outcome.failed, 0);
        EXPECT_TRUE(outcome.movie);
    }
}

TEST(WorkContextEnd, FinalProgressOnlyWhenBelowTheMaximum)
{
    struct Case {
        int position;
        std::vector<unsigned> expected;
    };
    const Case cases[] = {
        {0, {WM_WORK_PROGRESS, WM_PARSE_DONE}},
        {9999, {WM_WORK_PROGRESS, WM_PARSE_DONE}},
        {10000, {WM_PARSE_DONE}},
    };
    for (const Case& c : cases) {
        RecordingTarget target;
        CSWFParseContext context(&target, "x.swf");
        context.progressMessage = WM_WORK_PROGRESS;
        context.doneMessage = WM_PARSE_DONE;
        context.position = c.position;
        context.PostDone();
        std::vector<unsigned> messages;
        for (const auto& post : target.Posts()) {
            messages.push_back(post.message);
            if (post.message == WM_WORK_PROGRESS) {
                EXPECT_EQ(post.wParam, 10000u);
            }
        }
        EXPECT_EQ(messages, c.expected) << "from " << c.position;
        EXPECT_EQ(context.GetPosition(), 10000);
    }
}

// An extraction context has no failure message: its abort posts nothing the receiver sees.
TEST(WorkContextEnd, AbortWithoutFailureMessagePostsNothing)
{
    RecordingTarget target;
    CEngineWorkContext context(&target);
    context.progressMessage = WM_WORK_PROGRESS;
    context.doneMessage = WM_EXTRACT_DONE;
    try {
        context.Abort();
    } catch (CWorkCancel* cancel) {
        cancel->Delete();
    }
    EXPECT_TRUE(context.IsCancelled());
    EXPECT_TRUE(target.Posts().empty());
}
