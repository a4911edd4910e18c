// Blocks and branches: ActionWith and ActionTry open blocks whose extent the record
// states; ActionIf and ActionJump are the raw branches from which if/else, loops,
// switch, conditional expressions, short-circuit operators, break and continue are
// rebuilt. The first test that takes a branch ends the handler.
#include <algorithm>

#include "DecompileContext.h"

namespace quillon {

namespace {

using C = CDecompileContext;

// The 11 bytes at a run offset drain an enumeration: Push null, Equals2, Not and an If
// back to the Push. A for-in loop ends there.
bool IsEnumerationDrain(const CDecompileRun& run, int at) {
    return run.ByteAt(at) == kActionPush && run.ByteAt(at + 1) == 0x01 && run.ByteAt(at + 2) == 0x00 &&
           run.ByteAt(at + 3) == 0x02 && run.ByteAt(at + 4) == kActionEquals2 && run.ByteAt(at + 5) == kActionNot &&
           run.ByteAt(at + 6) == kActionIf && run.ByteAt(at + 9) == 0xF5 && run.ByteAt(at + 10) == 0xFF;
}

}  // namespace

bool CDecompileContext::ActionWith() {
    WriteActionNameStart(kActionWith);
    if (SkipWithoutValues(1)) {
        m_skipFlush = true;
        return true;
    }
    std::string o = PopValue();
    DropOrigins(1);
    int size = ReadU16();
    EmitLine("with (" + o + ")", " {\r\n");
    m_blockEnds.Push(m_run.asCodeOffset, size, "}\r\n");
    ++m_indent;
    DecompileNestedBlock(nullptr, size);
    EndListingLine();
    m_skipFlush = true;
    return true;
}

// The register that holds a caught value reads as the name the catch clause shows
// ("catch(_local0){ var e = _local0; ...").
void CDecompileContext::NameCatchRegister(int r) {
    std::string name;
    if (m_inFunction2) {
        if (m_function2Registers.GetText(r, name) && !name.empty()) return;
        m_function2Registers.AppendEntryAt(r, "_local" + std::to_string(r), -1, 1);
        m_function2Registers.SetText(r, "_local" + std::to_string(r));
    } else if (!m_localNames.GetText(r, name) || name.empty()) {
        m_localNames.SetText(r, "_local" + std::to_string(r));
    }
}

bool CDecompileContext::ActionTry() {
    WriteActionNameStart(kActionTry);
    const int flags = ReadU8();
    const int trySize = ReadU16();
    const int catchSize = ReadU16();
    const int finallySize = ReadU16();
    std::string catchName;
    int catchRegister = -1;
    if (flags & 0x04) catchRegister = ReadU8();
    else ReadString(catchName);
    catchName = BareNameOfText(catchName);

    EmitLine("try {\r\n", "");
    ++m_indent;
    if (trySize >= 5 && PeekInput(trySize - 5) == kActionJump) {
        DecompileNestedBlock(nullptr, trySize - 5);
        SkipForward(5);
    } else {
        DecompileNestedBlock(nullptr, trySize);
    }
    --m_indent;
    EmitLine("}\r\n", "");

    if (flags & 0x01) {  // an empty catch clause has size 0 and still catches
        EmitLine("catch(", "");
        const int headerEnd = m_source.Length();
        if (catchRegister < 0) EmitLine(catchName, "){\r\n");
        else {
            m_catchInRegister = 1;
            NameCatchRegister(catchRegister);
        }
        ++m_indent;
        // The jump that ends the catch body and goes to the finally block or past the
        // statement is where the clause ends anyway.
        const int leaveOffset = catchSize >= 5 && PeekInput(catchSize - 5) == kActionJump
                                    ? InputS16(Offset() + catchSize - 2) : -1;
        if (leaveOffset == 0 || ((flags & 0x02) && leaveOffset == finallySize)) {
            DecompileNestedBlock(nullptr, catchSize - 5);
            SkipForward(5);
        } else {
            DecompileNestedBlock(nullptr, catchSize);
        }
        --m_indent;
        if (catchRegister >= 0 && m_catchInRegister) {
            // No declaration in the body named the variable: the register does.
            const std::string& text = m_source.Str();
            size_t lineEnd = text.find("\r\n", static_cast<size_t>(headerEnd));
            size_t close = text.find("){", static_cast<size_t>(headerEnd));
            if (close == std::string::npos || (lineEnd != std::string::npos && close > lineEnd)) {
                std::string name;
                if (!(m_inFunction2 && m_function2Registers.GetText(catchRegister, name)))
                    name = "_local" + std::to_string(catchRegister);
                std::string rest = text.substr(static_cast<size_t>(headerEnd));
                m_source.Truncate(headerEnd);
                m_source.Append(name + "){\r\n" + rest);
            }
        }
        m_catchInRegister = 0;
        EmitLine("}\r\n", "");
    }
    if ((flags & 0x02) && finallySize != 0) {
        EmitLine("finally {\r\n", "");
        ++m_indent;
        DecompileNestedBlock(nullptr, finallySize);
        --m_indent;
        EmitLine("}\r\n", "");
    } else if (!(flags & 0x01)) {
        // A try without handlers lets every error through, as an empty finally does.
        EmitLine("finally {\r\n", "");
        EmitLine("}\r\n", "");
    }
    EndListingLine();
    return true;
}

bool CDecompileContext::ActionIf() {
    m_skipFlush = true;
    WriteListingText("ActionIfTrue ");
    if (SkipWithoutValues(1)) return true;
    std::string c = PopValue();
    DropOrigins(1);
    const int offset = ReadS16();
    if (m_silent) {
        ++m_silentBranches;
        return m_silentBranches < 3;
    }
    // The loop after a for-in that drains the rest of the enumeration has no source.
    if (IsEnumerationDrain(m_run, m_run.asCodeOffset + offset) && offset == -11) {
        EndListingLine();
        return true;
    }
    const int prev = m_prevActionCode;
    const bool dupForm = prev == kActionPushDuplicate || (prev == kActionNot && CodeBack(3) == kActionPushDuplicate);
    if (!dupForm && NeedsOuterParentheses(c.c_str())) c = "(" + c + ")";

    if (ReconstructInterface(offset, c)) return true;

    const int target = Offset() + offset;
    // Guard code that creates a package object: skipped as a whole.
    if (offset > 0 && InputByte(target) == kActionPop && InputByte(target - 2) == kActionNewObject &&
        InputByte(target - 1) == kActionSetMember) {
        SkipForward(offset);
        return true;
    }

    std::string alternative;
    if (offset > 0 && TryConditionalValue(offset, alternative) && BuildConditional(offset, alternative, c))
        return true;

    // A comparison right before the branch: the block runs when it is false.
    if (prev == kActionLess2 || prev == kActionEquals2 || prev == kActionGreater || prev == kActionEquals ||
        prev == kActionLess)
        NegateCondition(c);
    const std::string plain = c;
    if (IsNotComparison()) PrefixNot(c);

    if (IsTypedCatchPattern(offset)) return true;

    if (IsClassGuardPattern(offset)) {
        // The class's name comes from the guard's test of _global.
        std::string path;
        for (char ch : plain)
            if (ch != '(' && ch != ')' && ch != '!') path += ch;
        std::string out;
        if (ReconstructClass(offset, std::string(), out, path)) return true;
    }

    if (prev == kActionStrictEquals && (!m_caseLabels.IsEmpty() || OpensSwitchTests(Offset()))) {
        // A switch test: the subject and the case value, without the negation.
        std::string out;
        StructureSwitch(offset, out, plain);
        EndListingLine();
        return true;
    }
    // A strict comparison that branches to the block for its true outcome: the code
    // that follows runs when it is false.
    if (prev == kActionStrictEquals) c = "!(" + plain + ")";

    if (prev == kActionNot) NegateCondition(c);

    if (dupForm && InputByte(target) != kActionIf && offset > 0) {
        std::string t = c + (prev == kActionNot ? "&&" : "||");
        DecompileValueBlock(offset, t);
        return true;
    }

    if (ScanBranchTarget(offset)) {
        std::string text = c;
        StructureLoop(offset, c, InputByte(target), text);
        return true;
    }
    if (m_inLoop != 1) StructureIf(offset, c);
    EndListingLine();
    return true;
}

// Whether the records from pos on are another case test or the jump past the tests: a
// value (short-circuit chains included) compared by StrictEquals and branched on, or a
// Jump, with no statement before it.
bool CDecompileContext::OpensSwitchTests(int pos) const {
    const int cap = m_input.Capacity();
    uint8_t previous = 0;
    while (pos < cap) {
        const uint8_t code = InputByte(pos);
        switch (code) {
        case kActionJump:
            return true;
        case kActionIf:
            if (previous == kActionStrictEquals) return true;
            if (previous != kActionNot && previous != kActionPushDuplicate) return false;
            break;
        case kActionPop:
            if (previous != kActionIf) return false;
            break;
        case kActionEnd: case kActionSetVariable: case kActionSetMember: case kActionTrace:
        case kActionDefineLocal: case kActionDefineLocal2: case kActionReturn: case kActionThrow:
            return false;
        default:
            break;
        }
        previous = code;
        pos += code >= 0x80 ? 3 + InputU16(pos + 1) : 1;
    }
    return false;
}

// Writes the else part of an if whose body ends at this jump, or the break of a
// switch case. Returns false when neither applies.
static bool ElseOrCaseEnd(C& ctx, int offset) {
    // The jump that ends a switch's tests, to a default whose body comes before the
    // first case label.
    if (ctx.m_switchState == 3 && ctx.m_caseEnd == 0 && offset >= 0) {
        ctx.StructureCaseEnd(offset);
        return true;
    }
    if (ctx.m_conditionOpen == 0 && (ctx.m_switchState == 1 || ctx.m_switchState == 3)) {
        if (ctx.m_jumpTarget.m_state == 1 && ctx.Offset() + offset == ctx.m_jumpTarget.m_offset) {
            ctx.EmitLine(" break;}\r\n", "");
            ctx.m_jumpTarget.Reset();
            return true;
        }
        // Only the if block that ends right here gets an else part.
        int run = 0, len = 0;
        if (offset >= 0 && ctx.m_blockEnds.Top(run, len) &&
            static_cast<long long>(run) + len == ctx.m_run.asCodeOffset) {
            ctx.m_blockEnds.Drop();
            --ctx.m_indent;
            ctx.EmitLine(" } else {\r\n", "");
            // The else part cannot outlast the block around the if nor this context's
            // bytes (a jump further on leaves them, as a for loop's continue does).
            int length = std::min(offset, ctx.m_input.Capacity() - ctx.Offset());
            if (ctx.m_blockEnds.Top(run, len)) {
                long long outer = static_cast<long long>(run) + len - ctx.m_run.asCodeOffset;
                if (outer >= 0 && outer < length) length = static_cast<int>(outer);
            }
            ctx.m_blockEnds.Push(ctx.m_run.asCodeOffset, length, "}\r\n");
            ++ctx.m_indent;
            return true;
        }
        return false;
    }
    if (ctx.m_switchState == 2) {
        ctx.StructureCaseEnd(offset);
        return true;
    }
    return false;
}

bool CDecompileContext::JumpsToLoopStep(long long runTarget) {
    if (m_run.loopEnds.empty() || m_run.loopStarts.empty()) return false;
    const int loopEnd = m_run.loopEnds.back();
    const int back = loopEnd - 5;
    if (runTarget <= m_run.asCodeOffset || runTarget >= back || m_run.ByteAt(back) != kActionJump) return false;
    // The loop closes with a jump back to its test.
    const int backOffset = static_cast<int16_t>(m_run.ByteAt(back + 3) | (m_run.ByteAt(back + 4) << 8));
    if (loopEnd + backOffset >= m_run.loopStarts.back()) return false;
    // An if block ends at this jump, and an else part up to the target would reach out
    // of the block around the if (or of this walk): the jump leaves that block for the
    // step, so it is a continue.
    int run = 0, length = 0;
    if (!m_blockEnds.Top(run, length) || static_cast<long long>(run) + length != m_run.asCodeOffset) return false;
    long long enclosingEnd = static_cast<long long>(m_run.asCodeOffset) + (m_input.Capacity() - Offset());
    if (m_blockEnds.Below(1, run, length)) enclosingEnd = std::min(enclosingEnd, static_cast<long long>(run) + length);
    if (runTarget <= enclosingEnd) return false;
    NoteLoopStep(static_cast<int>(runTarget));
    return true;
}

void CDecompileContext::NoteLoopStep(int runTarget) {
    if (m_run.loopEnds.empty()) return;
    const int loopEnd = m_run.loopEnds.back();
    const bool known = std::any_of(m_run.loopSteps.begin(), m_run.loopSteps.end(),
                                   [loopEnd](const CDecompileRun::LoopStep& s) { return s.loopEnd == loopEnd; });
    if (!known) m_run.loopSteps.push_back({loopEnd, runTarget, nullptr, 0, std::string()});
}

bool CDecompileContext::ActionJump() {
    const int offset = ReadS16();
    if (m_silent) return m_silentBranches < 3;
    WriteActionNameStart(kActionJump);
    EndListingLine();
    m_skipFlush = true;
    const int target = Offset() + offset;
    if (m_catchInRegister && target >= m_input.Capacity()) return true;
    if (StructureJump(offset) || SkipStepAheadOfTest(offset)) return true;
    UpdateCaseState();

    const long long runTarget = static_cast<long long>(m_run.asCodeOffset) + offset;
    const int loopStart = m_run.loopStarts.empty() ? 0 : m_run.loopStarts.back();
    const int loopEnd = m_run.loopEnds.empty() ? 0 : m_run.loopEnds.back();
    const bool forInEnd = runTarget == loopStart && m_run.asCodeLen - m_run.asCodeOffset >= 11 &&
                          RunByte(m_run.asCodeOffset) == kActionPush &&
                          RunByte(m_run.asCodeOffset + 4) == kActionEquals2 &&
                          RunByte(m_run.asCodeOffset + 5) == kActionNot && RunByte(m_run.asCodeOffset + 6) == kActionIf;

    if ((offset < 0 && (m_inLoop == 1 || m_forPending)) || forInEnd) {
        if (!m_run.loopStarts.empty()) m_run.loopStarts.pop_back();
        if (!m_run.loopEnds.empty()) m_run.loopEnds.pop_back();
        EmitLine("}\r\n", "");
        m_inLoop = 0;
        --m_indent;
        EndListingLine();
        return true;
    }

    // A backward jump to a point inside this context's bytes that no loop header
    // claimed: an endless loop.
    if (offset < 0 && target >= 0 && StructureEndlessLoop(offset)) {
        EndListingLine();
        return true;
    }

    if (offset > 0 && JumpsToLoopStep(runTarget)) {
        EmitLine("continue;\r\n", "");
        EndListingLine();
        return true;
    }

    if (!m_childOfLoop) {
        if (!ElseOrCaseEnd(*this, offset) && m_isChild) {
            if (target >= m_input.Capacity()) EmitLine("break;\r\n", "");
            else if (target <= 0) EmitLine("continue;\r\n", "");
        }
        EndListingLine();
        return true;
    }

    if (m_jumpTarget.m_state == 1 && Offset() + offset == m_jumpTarget.m_offset && m_switchState != 2) {
        EmitLine(" break;}\r\n", "");
        m_jumpTarget.Reset();
        EndListingLine();
        return true;
    }
    if (m_isChild) {
        const bool isBreak =
            IsEnumerationDrain(m_run, static_cast<int>(runTarget)) ||
            static_cast<long long>(m_run.blockBase) + Offset() + offset == m_loopEnd || runTarget == loopEnd ||
            (m_run.breakArmed &&
             static_cast<long long>(InputS16(target - 2)) + Offset() + m_run.blockBase <= m_run.breakTarget);
        const bool isContinue = (m_prevActionCode == kActionIf && offset == 0) || offset < 0 ||
                                (InputByte(target) == kActionJump && InputS16(target + 3) < 0);
        if (isBreak) {
            EmitLine("break;\r\n", "");
            m_breakWritten = 1;
            m_run.breakArmed = 0;
            EndListingLine();
            return true;
        }
        if (isContinue) {
            EmitLine("continue;\r\n", "");
            m_breakWritten = 1;
            EndListingLine();
            return true;
        }
    }
    ElseOrCaseEnd(*this, offset);
    EndListingLine();
    return true;
}

}  // namespace quillon
