// The action dispatcher: one record of a context per call. Each known action code has
// a handler of its own (ActionCodes.def); unknown codes only flush a pending statement.
#include <array>

#include "ActionCodes.h"
#include "DecompileContext.h"

namespace quillon {

namespace {

using ActionHandler = bool (CDecompileContext::*)();

// The handler of each known code, indexed by code; empty for unknown codes.
constexpr std::array<ActionHandler, 256> kHandlers = [] {
    std::array<ActionHandler, 256> handlers{};
#define ACTION(Name, code, listingName, refusedWhenSilent) handlers[code] = &CDecompileContext::Action##Name;
#include "ActionCodes.def"
    return handlers;
}();

}  // namespace

bool CDecompileContext::DispatchAction(int code) {
    m_skipFlush = false;
    if (--m_run.workLeft < 0) m_run.stopped = true;
    if (m_run.stopped) return true;
    m_actionCode = static_cast<uint8_t>(code);
    if (code >= 0 && code < 256 && kHandlers[static_cast<size_t>(code)]) {
        if (m_silent && IsRefusedWhenSilent(code)) return false;
        const bool ok = (this->*kHandlers[static_cast<size_t>(code)])();
        if (!ok) {
            m_skipFlush = false;
            return false;
        }
    }
    if (!m_skipFlush && !m_statement.empty()) {
        m_statement += ';';
        std::string line;
        line.swap(m_statement);
        EmitStatementLine(line);
    }
    m_skipFlush = false;
    m_prevActionCode = code;
    return true;
}

}  // namespace quillon
