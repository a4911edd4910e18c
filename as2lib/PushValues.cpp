// Leaf values: ActionPush, the constant pool and register stores.
#include <cstring>

#include "DecompileContext.h"

namespace quillon {

bool CDecompileContext::ActionPush() {
    WriteActionNameStart(kActionPush);
    const int start = m_input.Offset();
    const int cap = m_input.Capacity();
    while (m_input.Offset() - start < m_actionLength && !RunStopped()) {
        if (m_input.Offset() >= cap) {
            // The record runs past the bytes: the push ends here, and so does the walk
            // (the cursor stands past the bytes, so the next code reads as 0).
            m_input.Read(nullptr, 1, 1);
            break;
        }
        int type = ReadU8();
        std::string text;
        ValueOrigin origin = ValueOrigin::kPush;
        int kind = -1;
        bool truncated = false;
        switch (type) {
            case 0: {
                std::string s;
                ReadString(s);
                text = "\"" + s + "\"";
                break;
            }
            case 1: {
                uint8_t b[4] = {};
                truncated = m_input.Read(b, 1, 4) != 4;
                uint32_t bits = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
                float f;
                std::memcpy(&f, &bits, sizeof f);
                text = PushedNumberText(static_cast<double>(f));
                break;
            }
            case 2: text = "null"; break;
            case 3: text = "undefined"; break;
            case 4: {
                int r = ReadU8();
                origin = ValueOrigin::kPushRegister;
                if (m_inFunction2 == 1) {
                    m_function2Registers.GetText(r, text);
                    kind = m_function2Registers.GetValue(r);
                } else if (m_inClass && !m_inFunction && !m_inFunction2) {
                    m_run.classRegisters.GetText(r, text);
                    kind = -1;
                } else {
                    m_localNames.GetText(r, text);
                    kind = 1;
                }
                break;
            }
            case 5: text = ReadU8() ? "true" : "false"; break;
            case 6: {
                double d = 0;
                truncated = !ReadDouble(d);
                text = PushedNumberText(d);
                break;
            }
            case 7: {
                uint8_t b[4] = {};
                truncated = m_input.Read(b, 1, 4) != 4;
                int32_t v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                                 (static_cast<uint32_t>(b[2]) << 16) |
                                                 (static_cast<uint32_t>(b[3]) << 24));
                text = std::to_string(v);
                break;
            }
            // An index past the pool reads as undefined, as in the player.
            case 8:
                if (!m_run.constantPool.GetText(ReadU8() + 1, text)) text = "undefined";
                break;
            case 9:
                if (!m_run.constantPool.GetText(ReadU16() + 1, text)) text = "undefined";
                break;
            default: text = "undefined"; break;
        }
        if (m_input.Offset() > cap || truncated) break;  // a truncated value is not pushed
        WriteListingText(text);
        WriteListingText(" ");
        PushValue(std::move(text), origin, kind);
    }
    EndListingLine();
    return true;
}

bool CDecompileContext::ActionConstantPool() {
    WriteActionNameStart(kActionConstantPool);
    // A second pool replaces the first, as the player does.
    m_run.constantPool.Clear();
    const int start = m_input.Offset();
    int count = ReadU16();
    for (int i = 0; i < count && !RunStopped(); ++i) {
        if (m_input.Offset() >= m_input.Capacity()) break;
        if (m_actionLength > 0 && m_input.Offset() - start >= m_actionLength) break;
        std::string s;
        ReadString(s);
        std::string quoted = "\"" + s + "\"";
        ChargeText(quoted.size() * 2 + 1);
        WriteListingText(quoted);
        WriteListingText(" ");
        m_run.constantPool.Append(quoted);
    }
    EndListingLine();
    m_skipFlush = true;
    return true;
}

namespace {
// The value of a DefineFunction2 register entry that shows a copied value, not a name.
constexpr int kCopiedValue = -2;

// A value that can be written twice without doing anything twice: a literal or a name.
bool IsPlainValue(const std::string& v) {
    if (v.empty()) return false;
    if (CDecompileContext::IsStringLiteral(v) || CDecompileContext::IsNumberLiteral(v)) return true;
    if (v == "true" || v == "false" || v == "null" || v == "undefined") return true;
    return CDecompileContext::IsIdentifierName(v);
}
}  // namespace

bool CDecompileContext::ActionStoreRegister() {
    WriteActionNameStart(kActionStoreRegister);
    if (SkipWithoutValues(1)) return true;
    if (m_prevActionCode == kActionEnumerate || m_prevActionCode == kActionEnumerate2)
        m_run.loopStarts.push_back(m_run.asCodeOffset - 3);
    int r = ReadU8();
    m_lastStoredRegister = r;
    WriteListingText("@ 0x" + ByteToHex(r));
    std::string v = *m_valueStack.TopText();
    if (v == "new Array()") m_newArrayStored = 1;

    if (m_inClass && !m_inFunction && !m_inFunction2) {
        std::string p = PopValue();
        std::string o = PopValue();
        UnquoteName(p);
        UnquoteName(o);
        std::string t;
        if (o == "prototype") {
            t = m_run.classHeader + ".prototype";
            // "C.prototype = new B()": the class extends B
            if ((m_prevActionCode == kActionNewMethod || m_prevActionCode == kActionNewObject) &&
                p.compare(0, 4, "new ") == 0 && !m_run.classHeader.empty()) {
                std::string c = p.substr(4);
                size_t paren = c.find('(');
                if (paren != std::string::npos) c.resize(paren);
                const bool plainPath = !c.empty() && c.find_first_not_of(
                    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$.") == std::string::npos;
                if (plainPath) {
                    m_run.classHeaderAlt = m_run.classHeader + " extends " + c;
                    m_useHeaderAlt = 1;
                }
            }
        } else if (p.find("prototype") != std::string::npos) {
            t = o + p;
        } else {
            t = o + "." + p;
            m_run.classHeader = t;
        }
        if (!m_run.classRegisters.Contains(t)) m_run.classRegisters.AppendAt(r, t);
        return true;
    }

    std::string d;
    bool scratch = false;  // a register of no name yet, or one that held a copied value
    if (m_inFunction2) {
        std::string name;
        if (m_function2Registers.GetText(r, name) && m_function2Registers.GetValue(r) == kCopiedValue) {
            name = "_local" + std::to_string(r);
            m_function2Registers.SetEntry(r, name, -1, m_function2Registers.GetFlagOf(r));
            scratch = true;
        }
        if (!m_function2Registers.GetText(r, name)) {
            name = "_local" + std::to_string(r);
            m_function2Registers.AppendAt(r, name);
        }
        // A register of no name of its own (no parameter, no preloaded value).
        if (name == "_local" + std::to_string(r) && m_function2Registers.GetValue(r) != 1) scratch = true;
        if (m_function2Registers.GetFlagOf(r) == 0) {
            d = "var " + name;
            m_function2Registers.SetFlag(r, 1);
            m_newArrayStored = 0;
        } else {
            d = name;
        }
    } else {
        std::string name = "_local" + std::to_string(r);
        if (m_localNames.GetFlag(name) == 0) {
            d = "var " + name;
            std::string held;
            if (m_localNames.GetText(r, held)) m_localNames.SetFlag(r, 1);
            else m_localNames.AppendEntryAt(r, name, -1, 1);
        } else {
            d = name;
        }
    }

    if (m_inFunction2 && (r == 0 || scratch) &&
        (m_prevActionCode == kActionEnumerate || m_prevActionCode == kActionEnumerate2)) {
        // The register (0, or a local of no name) takes each name of the enumerated
        // object in turn: the for-in header that reads it back shows the object itself,
        // not the register.
        std::string object = v;
        UnquoteName(object);
        m_function2Registers.SetEntry(r, object, -1, 1);
    }

    if (m_run.forLoopOpen && (m_enumerateSeen || m_enumerate2Seen)) {
        std::string header = d + " in " + v + "){\r\n";
        ChargeText(header.size());
        m_source.Append(header);
        m_run.forLoopOpen = 0;
        m_enumerateSeen = 0;
        m_enumerate2Seen = 0;
        int s = 0, n = 0;
        m_blockEnds.Top(s, n);
        m_blockEnds.Drop();
        m_run.blockBase += m_input.Offset();
        m_run.breakTarget = m_run.blockBase - 4;
        m_run.breakArmed = 1;
        m_run.loopEnds.push_back(ForInBreakTarget(s + n));  // the loop's end in the run, as its closer gives it
        m_forPending = 0;
        EndListingLine();
        DecompileNestedBlock(nullptr, s + n - m_run.asCodeOffset - 5);
        return true;
    }

    if (m_inFunction2 && PeekInput(0) == kActionPush && StructureLooseTestChain(r, d, v)) {
        EndListingLine();
        return true;
    }
    if (m_inFunction2 && scratch && (PeekInput(0) == kActionSetMember || PeekInput(0) == kActionSetVariable) &&
        IsPlainValue(v)) {
        // "a.x = a.y = -100": the value is kept in a register for the second assignment,
        // which reads it as the value itself.
        m_function2Registers.SetEntry(r, v, kCopiedValue, m_function2Registers.GetFlagOf(r));
    } else if (m_inFunction2 && scratch && PeekInput(0) == kActionSetMember &&
               (m_prevActionCode == kActionIncrement || m_prevActionCode == kActionDecrement)) {
        // "return ++o.n": the assignment writes no statement of its own, the step is
        // written where the register is read; read more than once, the register takes
        // the stepped value first.
        if (RegisterReadsAhead(r) == 1) m_function2Registers.SetEntry(r, v, kCopiedValue, m_function2Registers.GetFlagOf(r));
        else m_statement = d + " = " + v;
    } else if (m_inFunction2 && scratch && PeekInput(0) == kActionSetMember && !v.empty() &&
               m_prevActionCode != kActionIncrement && m_prevActionCode != kActionDecrement) {
        // "a.x = a.y = f()": a value that cannot be written twice is assigned to the
        // register first; both assignments read the register.
        m_statement = d + " = " + v;
        m_valueStack.Drop();
        m_valueStack.Push(d.compare(0, 4, "var ") == 0 ? d.substr(4) : d);
    }
    if (m_inFunction2 && scratch && (PeekInput(0) == kActionIncrement || PeekInput(0) == kActionDecrement)) {
        // "b = a++" kept through a register: the register holds the old value, which is
        // read after the step, so it is assigned here, before the step is written.
        m_statement = d + " = " + v;
    }
    if (m_inFunction2 && PeekInput(0) == kActionPop) {
        // Inside a DefineFunction2 a later push of the register shows its name, so the
        // assignment itself is the statement ("var _local2 = s.charAt(0);", "++_local4;");
        // the Pop that follows discards the value.
        const bool step = m_prevActionCode == kActionIncrement || m_prevActionCode == kActionDecrement;
        if (!step) m_statement = d + " = " + v;
        else if (!FoldStepIntoOldValue(1, v)) m_statement = v;
    }
    std::string stored = v;
    UnquoteName(stored);
    m_localNames.SetText(r, stored);
    PushOrigin(ValueOrigin::kStoreRegister);
    EndListingLine();
    return true;
}

}  // namespace quillon
