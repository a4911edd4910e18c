#include "WorkContexts.h"

#include "Brimcast.h"
#include "SWFMovieData.h"

#include <new>
#include <system_error>

CEngineWorkContext::CEngineWorkContext(CNotifyTarget* notifyWindowIn)
{
    notifyWindow = notifyWindowIn;
}

void CEngineWorkContext::PostDone()
{
    if (position < rangeMax)
        SetProgress(rangeMax < rangeMin ? rangeMin : rangeMax, 1);
    PostNotify(notifyWindow, doneMessage, 0, reinterpret_cast<intptr_t>(this));
}

CSWFParseContext::CSWFParseContext(CNotifyTarget* notifyWindowIn, const std::string& pathIn)
    : CEngineWorkContext(notifyWindowIn), path(pathIn)
{
}

CSWFParseContext::~CSWFParseContext()
{
    DeleteMovie(movie);
}

SWFMovieData::CMovie* CSWFParseContext::TakeMovie()
{
    SWFMovieData::CMovie* taken = movie;
    movie = nullptr;
    return taken;
}

namespace {

// The movie ParseSWF allocates, freed unless it is handed on.
class MovieHolder {
public:
    MovieHolder() = default;
    ~MovieHolder() { DeleteMovie(m_movie); }
    MovieHolder(const MovieHolder&) = delete;
    MovieHolder& operator=(const MovieHolder&) = delete;

    SWFMovieData::CMovie** Out() { return &m_movie; }
    SWFMovieData::CMovie* Release()
    {
        SWFMovieData::CMovie* movie = m_movie;
        m_movie = nullptr;
        return movie;
    }
    void Free()
    {
        DeleteMovie(m_movie);
        m_movie = nullptr;
    }

private:
    SWFMovieData::CMovie* m_movie = nullptr;
};

constexpr int kKeepFileData = 1;

// Decompiles the movie's ActionScript 3 blocks one by one into the context; a stop asked
// for between two blocks ends the run through the failure path.
void ReadAbcClassesOf(const SWFMovieData::CMovie& movie, CSWFParseContext& context)
{
    for (const ResourceTreeItem::AbcBlockEntry& block : ResourceTreeItem::GetAbcBlocks(movie)) {
        if (context.IsCancelled())
            context.Abort();
        context.abcClasses.push_back(ResourceTreeItem::ReadAbcBlockClasses(block.tag));
    }
}

}  // namespace

unsigned ParseWorkerProc(void* param)
{
    auto* context = static_cast<CSWFParseContext*>(param);
    if (context == nullptr)
        return 0;
    MovieHolder movie;
    bool ending = false;
    try {
        int result;
        {
            const std::string path = context->GetPath();
            result = ParseSWF(movie.Out(), path.c_str(), context, kKeepFileData);
        }
        // A stop asked for after the library's last check still ends through the
        // failure path, so a cancelled run never reports success.
        if (result != 1 || context->IsCancelled()) {
            movie.Free();
            context->Abort();
        }
        if (context->readAbcClasses)
            ReadAbcClassesOf(**movie.Out(), *context);
        context->movie = movie.Release();
        ending = true;
        context->PostDone();
    } catch (CWorkCancel* cancel) {
        // The failure message was posted by Abort; the holder frees a partly built movie.
        cancel->Delete();
    } catch (...) {
        // Anything else (memory ran out) ends the run as a failure, once.
        movie.Free();
        if (!ending) {
            context->running.store(0);
            PostNotify(context->notifyWindow, context->failureMessage, 0, reinterpret_cast<intptr_t>(context));
        }
    }
    return 0;
}

std::thread StartSystemThread(std::function<void()> body)
{
    return std::thread(std::move(body));
}

bool CWorkerThread::Start(unsigned (*proc)(void*), CWorkContext* context)
{
    if (m_thread.joinable() || proc == nullptr || !m_starter)
        return false;
    // The system may refuse a thread, and making one allocates.
    try {
        m_thread = m_starter([proc, context] { proc(context); });
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!m_thread.joinable())
        return false;
    m_context = context;
    return true;
}

void CWorkerThread::Cancel()
{
    if (m_thread.joinable() && m_context != nullptr)
        m_context->running.store(0);
}

void CWorkerThread::Join()
{
    if (m_thread.joinable())
        m_thread.join();
    m_context = nullptr;
}
