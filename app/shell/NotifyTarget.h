// Turns the engine's posted work messages into wx thread events with the same ids.
#pragma once

#include "WorkContext.h"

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

}  // namespace rwshell
