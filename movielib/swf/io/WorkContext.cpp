/*
 * Keeps a job's forward-only progress and status log, posts advances to a window, and cancels by
 * clearing a flag and throwing.
 */
#include "WorkContext.h"

#include <algorithm>

CWorkCancel::CWorkCancel() = default;
CWorkCancel::~CWorkCancel() = default;

CWorkContext::CWorkContext() = default;
CWorkContext::~CWorkContext() = default;

bool CWorkContext::IsCancelled() const
{
    return running.load() == 0;
}

void CWorkContext::SetProgress(int newPosition, int post)
{
    // An inverted range collapses to its lower end: rangeMin 10 with rangeMax 5 clamps everything
    // to 5.
    const int lo = std::min(rangeMin, rangeMax);
    const int clamped = std::clamp(newPosition, lo, rangeMax < lo ? lo : rangeMax);
    if (clamped <= position)
        return;
    position = clamped;
    if (post)
        PostNotify(notifyWindow, progressMessage, static_cast<uintptr_t>(position), reinterpret_cast<intptr_t>(this));
}

void CWorkContext::SetStatus(int newPosition, const char* text)
{
    // The text is logged even when the position does not advance and nothing is posted.
    status = text ? text : "";
    statusLog += status;
    SetProgress(newPosition, 1);
}

void CWorkContext::Abort()
{
    running.store(0);
    PostNotify(notifyWindow, failureMessage, 0, reinterpret_cast<intptr_t>(this));
    // Thrown by pointer: catch CWorkCancel*, and the catcher deletes it.
    throw new CWorkCancel();
}
