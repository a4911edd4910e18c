// The action dispatcher: one record of a context per call. Each listed action code has
// a handler of its own; unlisted codes only flush a pending statement.
#include "DecompileContext.h"

namespace quillon {

namespace {

// Actions that refuse to run in silent mode (a walk that only evaluates values).
constexpr bool IsRefusedWhenSilent(int code) {
    switch (code) {
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x07:
        case 0x08:
        case 0x09:
        case 0x20:
        case 0x22:
        case 0x23:
        case 0x24:
        case 0x25:
        case 0x26:
        case 0x27:
        case 0x28:
        case 0x29:
        case 0x2A:
        case 0x2B:
        case 0x2C:
        case 0x30:
        case 0x34:
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43:
        case 0x44:
        case 0x45:
        case 0x46:
        case 0x53:
        case 0x55:
        case 0x69:
        case 0x81:
        case 0x83:
        case 0x88:
        case 0x8A:
        case 0x8B:
        case 0x8C:
        case 0x8D:
        case 0x8E:
        case 0x8F:
        case 0x94:
        case 0x9A:
        case 0x9B:
        case 0x9F:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool CDecompileContext::DispatchAction(int code) {
    m_skipFlush = false;
    if (--s_workLeft < 0) s_stopped = true;
    if (s_stopped) return true;
    m_actionCode = static_cast<uint8_t>(code);
    if (code >= 0 && code <= 0x9F && CActionNameList::IsListed(code)) {
        if (m_silent && IsRefusedWhenSilent(code)) return false;
        bool ok = true;
        switch (code) {
        case 0x00: ok = ActionEnd(); break;
        case 0x04: ok = ActionNextFrame(); break;
        case 0x05: ok = ActionPrevFrame(); break;
        case 0x06: ok = ActionPlay(); break;
        case 0x07: ok = ActionStop(); break;
        case 0x08: ok = ActionToggleQuality(); break;
        case 0x09: ok = ActionStopSounds(); break;
        case 0x0A: ok = ActionAdd(); break;
        case 0x0B: ok = ActionSubtract(); break;
        case 0x0C: ok = ActionMultiply(); break;
        case 0x0D: ok = ActionDivide(); break;
        case 0x0E: ok = ActionEquals(); break;
        case 0x0F: ok = ActionLess(); break;
        case 0x10: ok = ActionAnd(); break;
        case 0x11: ok = ActionOr(); break;
        case 0x12: ok = ActionNot(); break;
        case 0x13: ok = ActionStringEquals(); break;
        case 0x14: ok = ActionStringLength(); break;
        case 0x15: ok = ActionStringExtract(); break;
        case 0x17: ok = ActionPop(); break;
        case 0x18: ok = ActionToInteger(); break;
        case 0x1C: ok = ActionGetVariable(); break;
        case 0x1D: ok = ActionSetVariable(); break;
        case 0x20: ok = ActionSetTarget2(); break;
        case 0x21: ok = ActionStringAdd(); break;
        case 0x22: ok = ActionGetProperty(); break;
        case 0x23: ok = ActionSetProperty(); break;
        case 0x24: ok = ActionCloneSprite(); break;
        case 0x25: ok = ActionRemoveSprite(); break;
        case 0x26: ok = ActionTrace(); break;
        case 0x27: ok = ActionStartDrag(); break;
        case 0x28: ok = ActionEndDrag(); break;
        case 0x29: ok = ActionStringLess(); break;
        case 0x2A: ok = ActionThrow(); break;
        case 0x2B: ok = ActionCastOp(); break;
        case 0x2C: ok = ActionImplementsOp(); break;
        case 0x30: ok = ActionRandomNumber(); break;
        case 0x31: ok = ActionMBStringLength(); break;
        case 0x32: ok = ActionCharToAscii(); break;
        case 0x33: ok = ActionAsciiToChar(); break;
        case 0x34: ok = ActionGetTime(); break;
        case 0x35: ok = ActionMBStringExtract(); break;
        case 0x36: ok = ActionMBCharToAscii(); break;
        case 0x37: ok = ActionMBAsciiToChar(); break;
        case 0x3A: ok = ActionDelete(); break;
        case 0x3B: ok = ActionDelete2(); break;
        case 0x3C: ok = ActionDefineLocal(); break;
        case 0x3D: ok = ActionCallFunction(); break;
        case 0x3E: ok = ActionReturn(); break;
        case 0x3F: ok = ActionModulo(); break;
        case 0x40: ok = ActionNewObject(); break;
        case 0x41: ok = ActionDefineLocal2(); break;
        case 0x42: ok = ActionInitArray(); break;
        case 0x43: ok = ActionInitObject(); break;
        case 0x44: ok = ActionTypeOf(); break;
        case 0x45: ok = ActionTargetPath(); break;
        case 0x46: ok = ActionEnumerate(); break;
        case 0x47: ok = ActionAdd2(); break;
        case 0x48: ok = ActionLess2(); break;
        case 0x49: ok = ActionEquals2(); break;
        case 0x4A: ok = ActionToNumber(); break;
        case 0x4B: ok = ActionToString(); break;
        case 0x4C: ok = ActionPushDuplicate(); break;
        case 0x4D: ok = ActionStackSwap(); break;
        case 0x4E: ok = ActionGetMember(); break;
        case 0x4F: ok = ActionSetMember(); break;
        case 0x50: ok = ActionIncrement(); break;
        case 0x51: ok = ActionDecrement(); break;
        case 0x52: ok = ActionCallMethod(); break;
        case 0x53: ok = ActionNewMethod(); break;
        case 0x54: ok = ActionInstanceOf(); break;
        case 0x55: ok = ActionEnumerate2(); break;
        case 0x60: ok = ActionBitAnd(); break;
        case 0x61: ok = ActionBitOr(); break;
        case 0x62: ok = ActionBitXor(); break;
        case 0x63: ok = ActionBitLShift(); break;
        case 0x64: ok = ActionBitRShift(); break;
        case 0x65: ok = ActionBitURShift(); break;
        case 0x66: ok = ActionStrictEquals(); break;
        case 0x67: ok = ActionGreater(); break;
        case 0x68: ok = ActionStringGreater(); break;
        case 0x69: ok = ActionExtends(); break;
        case 0x81: ok = ActionGotoFrame(); break;
        case 0x83: ok = ActionGetURL(); break;
        case 0x87: ok = ActionStoreRegister(); break;
        case 0x88: ok = ActionConstantPool(); break;
        case 0x8A: ok = ActionWaitForFrame(); break;
        case 0x8B: ok = ActionSetTarget(); break;
        case 0x8C: ok = ActionGoToLabel(); break;
        case 0x8D: ok = ActionWaitForFrame2(); break;
        case 0x8E: ok = ActionDefineFunction2(); break;
        case 0x8F: ok = ActionTry(); break;
        case 0x94: ok = ActionWith(); break;
        case 0x96: ok = ActionPush(); break;
        case 0x99: ok = ActionJump(); break;
        case 0x9A: ok = ActionGetURL2(); break;
        case 0x9B: ok = ActionDefineFunction(); break;
        case 0x9D: ok = ActionIf(); break;
        case 0x9E: ok = ActionCall(); break;
        case 0x9F: ok = ActionGotoFrame2(); break;
        default: break;
        }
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
