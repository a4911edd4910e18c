// Turns the engine's posted work messages into wx thread events with the same ids.
#pragma once

#include "WorkContext.h"

#include <condition_variable>
#include <mutex>

class wxEvtHandler;

namespace rwshell {

// The event carries wParam in its int and lParam as its payload.
class CWxNotifyTarget : public CNotifyTarget {
public:
    explicit CWxNotifyTarget(wxEvtHandler* target) : m_target(target) {}
    void Post(unsigned message, uintptr_t wParam, intptr_t lParam) override;

private:
    wxEvtHandler* m_target;
};

// Passes a worker's posts on to another target. While held (driven runs only), a post
// waits on the worker's thread until the hold is released or the run was asked to stop
// (the running flag of the context the post carries is cleared), so that a run is known
// to be in the middle of its work until then.
class CHeldNotifyTarget : public CNotifyTarget {
public:
    explicit CHeldNotifyTarget(CNotifyTarget& next) : m_next(next) {}
    void Post(unsigned message, uintptr_t wParam, intptr_t lParam) override;

    void Hold();
    void Release();
    bool IsHeld() const;

private:
    CNotifyTarget& m_next;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
};

}  // namespace rwshell
