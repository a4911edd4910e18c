// The caller's work context: progress, status texts and cancellation of one long
// operation of the movie library, and the interface through which the library posts
// its messages back to the caller.
#pragma once

#include "BrimcastApi.h"

#include <atomic>
#include <cstdint>
#include <string>

// Receiver of posted messages. The host backs it with its own event queue; Post is
// called from worker threads and must not block for long. A message id of 0 is never
// delivered.
class BRIMCAST_API CNotifyTarget {
public:
    virtual ~CNotifyTarget() = default;
    virtual void Post(unsigned message, uintptr_t wParam, intptr_t lParam) = 0;
};

// Posts one message. Does nothing (and answers false) for a null target or message id 0.
inline bool PostNotify(CNotifyTarget* target, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    if (target == nullptr || message == 0)
        return false;
    target->Post(message, wParam, lParam);
    return true;
}

// Thrown (by pointer) when a long operation is cancelled through its work context.
// The catcher deletes it with Delete().
class BRIMCAST_API CWorkCancel {
public:
    CWorkCancel();
    virtual ~CWorkCancel();
    void Delete() { delete this; }
};

// Created and owned by the caller; the library reads and writes it while it parses
// and writes movies. The program may derive from it.
class BRIMCAST_API CWorkContext {
public:
    CWorkContext();
    virtual ~CWorkContext();

    CNotifyTarget* notifyWindow = nullptr;  // where progress and failure messages go
    void* reserved1 = nullptr;
    int rangeMin = 0;
    int rangeMax = 10000;
    int position = 0;
    std::atomic<int> running{1};            // 1 while the work may go on
    std::string statusLog;                  // every status text, appended
    std::string status;                     // the current status text
    unsigned progressMessage = 0;           // posted with wParam = position, lParam = this
    unsigned failureMessage = 0;            // posted with wParam 0, lParam = this
    void* reserved2 = nullptr;
    void* fontList = nullptr;               // the caller's system font list, not owned; may be null

    bool IsCancelled() const;
    // Clamps into [rangeMin, rangeMax]; only a larger position is stored, and posted
    // when post is nonzero.
    void SetProgress(int newPosition, int post);
    // Replaces the current status, appends it to the log, then SetProgress(newPosition, 1).
    void SetStatus(int newPosition, const char* text);
    // Clears the running flag, posts the failure message and throws a new CWorkCancel.
    [[noreturn]] void Abort();
    int GetMax() const { return rangeMax; }
    int GetPosition() const { return position; }
};
