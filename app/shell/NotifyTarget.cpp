/*
 * Carries work messages from worker threads to a wx event handler, with a gate in front that keeps
 * the posting thread waiting between Hold and Release.
 */
#include "NotifyTarget.h"

#include <wx/event.h>

#include <chrono>

namespace rwshell {

void CWxNotifyTarget::Post(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    auto* event = new wxThreadEvent(wxEVT_THREAD, static_cast<int>(message));
    event->SetInt(static_cast<int>(wParam));
    event->SetPayload<intptr_t>(lParam);
    // wxQueueEvent takes ownership of the event, so nothing is deleted here, and it may be called
    // from a worker thread.
    wxQueueEvent(m_target, event);
}

void CHeldNotifyTarget::Post(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    {
        // A stop clears the flag without a signal: it is looked at every few milliseconds.
        const auto* context = reinterpret_cast<const CWorkContext*>(lParam);
        std::unique_lock<std::mutex> lock(m_mutex);
        // A zero lParam offers no flag, so only Release ends that wait; wait_for gives up the
        // mutex meanwhile, which lets Release in.
        while (m_held && (context == nullptr || context->running.load() != 0))
            m_released.wait_for(lock, std::chrono::milliseconds(10));
    }
    m_next.Post(message, wParam, lParam);
}

void CHeldNotifyTarget::Hold()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held = true;
}

void CHeldNotifyTarget::Release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = false;
    }
    m_released.notify_all();
}

bool CHeldNotifyTarget::IsHeld() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
}

}  // namespace rwshell
