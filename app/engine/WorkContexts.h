// The program's work contexts and the thread that runs one worker over one of them.
//
// Protocol: the starter allocates a context, sets its message ids and hands it to a
// CWorkerThread. From then on only the worker (and the movie library on the worker's
// thread) uses the context; it ends by posting exactly one final message (done, or the
// failure message through CWorkContext::Abort) and never touches the context after
// that. The receiver of the final message joins the worker thread (CWorkerThread::Join)
// and then deletes the context through its virtual destructor.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ResourceTreeItems.h"
#include "WorkContext.h"

namespace SWFMovieData {
class CMovie;
}

// A work context with the message posted when the run completed.
class CEngineWorkContext : public CWorkContext {
public:
    explicit CEngineWorkContext(CNotifyTarget* notifyWindow);

    unsigned doneMessage = 0;  // posted with wParam 0, lParam = this

    // Raises the position to the range maximum (posting it when it grew), then posts
    // the done message. The last thing a worker does with the context.
    void PostDone();
};

// The context of one parse run.
class CSWFParseContext : public CEngineWorkContext {
public:
    CSWFParseContext(CNotifyTarget* notifyWindow, const std::string& path);
    ~CSWFParseContext() override;

    std::string GetPath() const { return path; }
    // Hands the parsed movie to the caller (null before a successful run); the context
    // no longer frees it.
    SWFMovieData::CMovie* TakeMovie();
    // Hands the classes read for the tree to the caller.
    ResourceTreeItem::AbcClassLists TakeAbcClasses() { return std::move(abcClasses); }

    SWFMovieData::CMovie* movie = nullptr;  // owned until taken
    std::string path;
    // When set, the run also reads the classes of every ActionScript 3 block of the movie
    // (the tree shows them), so that the window never decompiles them itself.
    bool readAbcClasses = false;
    ResourceTreeItem::AbcClassLists abcClasses;
};

// The parse worker's thread function: parses the context's file with the movie kept in
// memory (and reads its ActionScript 3 classes when asked), stores the movie and posts
// WM_PARSE_DONE, or frees it and posts the failure message. Returns 0 in every case.
unsigned ParseWorkerProc(void* param);

// Makes the thread that runs body. A thread that cannot be made is reported by throwing
// (std::system_error, std::bad_alloc) or by handing back a thread that is not joinable.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

// The starter of real threads: std::thread.
std::thread StartSystemThread(std::function<void()> body);

// One worker thread, owned by its starter: joined by Join or at destruction, never
// detached.
class CWorkerThread {
public:
    explicit CWorkerThread(ThreadStarter starter = StartSystemThread) : m_starter(std::move(starter)) {}
    ~CWorkerThread() { Join(); }
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts proc(context) on a new thread; false when a worker is still running here or
    // no thread could be made. After false, proc never runs and the context is untouched
    // and still the caller's.
    bool Start(unsigned (*proc)(void*), CWorkContext* context);
    // Makes the threads of later runs with starter; the running one is not affected.
    void SetStarter(ThreadStarter starter) { m_starter = std::move(starter); }
    // Asks the running worker to stop: clears the context's running flag so that its next
    // check ends the run through the failure path. Call it from the starter's thread
    // before the final message was handled; after Join it does nothing.
    void Cancel();
    // Waits for the thread to end and forgets the context.
    void Join();
    bool IsRunning() const { return m_thread.joinable(); }

private:
    ThreadStarter m_starter;
    std::thread m_thread;
    CWorkContext* m_context = nullptr;
};
