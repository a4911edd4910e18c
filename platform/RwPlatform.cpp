/*
 * Finds the folder of a loaded module from an address inside it, and passes posted messages
 * between threads through a first-in, first-out queue. Post appends under the mutex and wakes one
 * waiter; TryTake and WaitTake remove from the front under that same mutex, so messages leave in
 * posting order.
 */
#include "RwPlatform.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace rwplat {

namespace {

// dladdr names the main program as it was started (a relative path, or a bare
// name found on PATH); the kernel's link to the running program is absolute.
std::string AbsoluteModulePath(const char* reported)
{
    // realpath would look up a bare name such as "viewer" in the current folder, not on PATH.
    const char* source = std::strchr(reported, '/') != nullptr ? reported : "/proc/self/exe";
    char* resolved = realpath(source, nullptr);
    if (resolved == nullptr)
        return reported;
    std::string path = resolved;
    std::free(resolved);
    return path;
}

}  // namespace

std::string ModuleFolderOf(const void* address)
{
    Dl_info info;
    std::memset(&info, 0, sizeof info);
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return ".";
    const std::string path = AbsoluteModulePath(info.dli_fname);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/app.so" the slash is at 0, and substr(0, 0) would give an empty path.
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

void CPostQueue::Post(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(PostedMessage{message, wParam, lParam});
    }
    m_ready.notify_one();
}

bool CPostQueue::TryTake(PostedMessage& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_queue.empty())
        return false;
    out = m_queue.front();
    m_queue.pop_front();
    return true;
}

bool CPostQueue::WaitTake(PostedMessage& out, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is tested before sleeping and after each wake-up, so a message already queued
    // returns at once and front() never runs on an empty deque.
    if (!m_ready.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_queue.empty(); }))
        return false;
    out = m_queue.front();
    m_queue.pop_front();
    return true;
}

size_t CPostQueue::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

}  // namespace rwplat
