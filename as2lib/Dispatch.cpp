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

bool CDecompileContext::SkipFunctionLiteral() {
    // The record ends with its body's size; the body follows it.
    const int dataEnd = Offset() + m_actionLength;
    // (One with a name is a statement: no value.)
    if (m_actionLength < 2 || dataEnd > m_input.Capacity() || InputByte(Offset()) != 0) return false;
    const int bodySize = InputU16(dataEnd - 2);
    if (dataEnd + bodySize > m_input.Capacity()) return false;
    SeekTo(dataEnd + bodySize);
    PushValue("function(){}", ValueOrigin::kDefineFunction);
    return true;
}

bool CDecompileContext::DispatchAction(int code) {
    m_skipFlush = false;
    if (--m_run.workLeft < 0) m_run.stopped = true;
    if (m_run.stopped) return true;
    m_actionCode = static_cast<uint8_t>(code);
    if (code >= 0 && code < 256 && kHandlers[static_cast<size_t>(code)]) {
        const bool literal = m_silent && (code == kActionDefineFunction || code == kActionDefineFunction2);
        if (m_silent && !literal && IsRefusedWhenSilent(code)) return false;
        const bool ok = literal ? SkipFunctionLiteral() : (this->*kHandlers[static_cast<size_t>(code)])();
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
