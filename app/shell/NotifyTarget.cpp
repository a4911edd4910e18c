#include "NotifyTarget.h"

#include <wx/event.h>

namespace rwshell {

void CWxNotifyTarget::Post(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    auto* event = new wxThreadEvent(wxEVT_THREAD, static_cast<int>(message));
    event->SetInt(static_cast<int>(wParam));
    event->SetPayload<intptr_t>(lParam);
    wxQueueEvent(m_target, event);
}

}  // namespace rwshell
