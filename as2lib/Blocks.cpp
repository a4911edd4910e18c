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

namespace {

int RecordEndAt(const C& ctx, int pos) {
    const uint8_t code = ctx.InputByte(pos);
    return pos + (code >= 0x80 ? 3 + ctx.InputU16(pos + 1) : 1);
}

int NextRecordSkippingBodies(const C& ctx, int pos) { return ctx.NextRecordOverBodies(pos); }

int JumpTargetAt(const C& ctx, int pos) { return RecordEndAt(ctx, pos) + ctx.InputS16(pos + 3); }

// Where control ends up from pos when the records there are jumps.
int PastJumps(const C& ctx, int pos) {
    for (int hops = 0; hops < 8 && pos >= 0 && ctx.InputByte(pos) == kActionJump; ++hops) {
        const int next = JumpTargetAt(ctx, pos);
        if (next == pos) break;
        pos = next;
    }
    return pos;
}

// The records of one body of a try statement, from `from` to its declared end: where
// the last one starts (-1 when none) and where the body ends. A record whose first byte
// lies inside the body runs whole, so the body may end past its declared end.
struct BodyRecords {
    int start = 0;
    int last = -1;
    int end = 0;
};

BodyRecords WalkBody(const C& ctx, int from, int declaredEnd) {
    BodyRecords b;
    b.start = from;
    b.end = from;
    const int cap = ctx.m_input.Capacity();
    while (b.end < declaredEnd && b.end < cap) {
        b.last = b.end;
        b.end = RecordEndAt(ctx, b.end);
    }
    b.end = std::min(std::max(b.end, declaredEnd), cap);
    return b;
}

// The last record of a body when it is a jump; -1 otherwise.
int TrailingJump(const C& ctx, const BodyRecords& b) {
    return b.last >= 0 && ctx.InputByte(b.last) == kActionJump && ctx.InputU16(b.last + 1) == 2 ? b.last : -1;
}

// Whether [from, to) holds a record with this code, function bodies stepped over.
bool HoldsRecord(const C& ctx, int from, int to, uint8_t code) {
    for (int pos = from; pos < to && pos < ctx.m_input.Capacity(); pos = NextRecordSkippingBodies(ctx, pos))
        if (ctx.InputByte(pos) == code) return true;
    return false;
}

// Whether a jump or branch in [from, to) goes outside [regionStart, regionEnd).
bool BranchesOutOf(const C& ctx, int from, int to, int regionStart, int regionEnd) {
    for (int pos = from; pos < to && pos < ctx.m_input.Capacity(); pos = NextRecordSkippingBodies(ctx, pos)) {
        const uint8_t code = ctx.InputByte(pos);
        if (code != kActionJump && code != kActionIf) continue;
        const int target = JumpTargetAt(ctx, pos);
        if (target < regionStart || target >= regionEnd) return true;
    }
    return false;
}

// Whether a branch in [from, to) goes to target.
bool BranchesTo(const C& ctx, int from, int to, int target) {
    for (int pos = from; pos < to && pos < ctx.m_input.Capacity(); pos = NextRecordSkippingBodies(ctx, pos)) {
        const uint8_t code = ctx.InputByte(pos);
        if ((code == kActionJump || code == kActionIf) && JumpTargetAt(ctx, pos) == target) return true;
    }
    return false;
}

// Straight code that runs from `from` on inside [regionStart, regionEnd), as stretches
// (start, end) that each end in a jump to the next one, in the order they run; the
// last one reaches regionEnd. False when the code branches, opens a block, stops, or
// comes back to a stretch already taken.
bool StraightStretches(const C& ctx, int from, int regionStart, int regionEnd,
                       std::vector<std::pair<int, int>>& stretches) {
    constexpr int kMostStretches = 16;
    for (int pos = from; static_cast<int>(stretches.size()) < kMostStretches;) {
        if (pos < regionStart || pos >= regionEnd) return false;
        for (const auto& [start, end] : stretches)
            if (pos >= start && pos <= end) return false;
        const int start = pos;
        while (pos < regionEnd && ctx.InputByte(pos) != kActionJump) {
            switch (ctx.InputByte(pos)) {
                case kActionIf: case kActionTry: case kActionWith: case kActionEnd:
                case kActionReturn: case kActionThrow: return false;
                default: break;
            }
            pos = NextRecordSkippingBodies(ctx, pos);
        }
        stretches.push_back({start, std::min(pos, regionEnd)});
        if (pos >= regionEnd) return pos == regionEnd;
        if (ctx.InputU16(pos + 1) != 2) return false;
        pos = JumpTargetAt(ctx, pos);
        if (pos == regionEnd) return true;
    }
    return false;
}

}  // namespace

// The next record a scan of a block looks at: a function's body is stepped over.
int CDecompileContext::NextRecordOverBodies(int pos) const {
    const int end = RecordEndAt(*this, pos);
    const uint8_t code = InputByte(pos);
    if (code == kActionDefineFunction || code == kActionDefineFunction2) return end + InputU16(end - 2);
    return end;
}

// Whether a jump to `target` (this context's offsets) past `after` can break out of a
// labelled block ending there: the block must end inside this context's bytes and the
// block around it, and not where a loop ends (that is a plain break).
bool CDecompileContext::IsBlockExit(int target, int after) const {
    const int cap = m_input.Capacity();
    long long limit = static_cast<long long>(m_run.asCodeOffset) + (cap - Offset());
    int run = 0, len = 0;
    if (m_blockEnds.Top(run, len)) limit = std::min(limit, static_cast<long long>(run) + len);
    const long long runTarget = static_cast<long long>(m_run.asCodeOffset) - Offset() + target;
    return target > after && target <= cap && runTarget <= limit &&
           std::find(m_run.loopEnds.begin(), m_run.loopEnds.end(), runTarget) == m_run.loopEnds.end();
}

// Adds the targets of the jumps in [from, to) past `after` that can break out of a
// labelled block, leaving out the jumps at `ordinary`.
void CDecompileContext::CollectBlockExits(int from, int to, int after, const std::vector<int>& ordinary,
                                          std::vector<int>& exits) const {
    for (int pos = from; pos < to && pos < m_input.Capacity(); pos = NextRecordSkippingBodies(*this, pos)) {
        if (InputByte(pos) != kActionJump || std::find(ordinary.begin(), ordinary.end(), pos) != ordinary.end())
            continue;
        const int target = JumpTargetAt(*this, pos);
        if (IsBlockExit(target, after) && std::find(exits.begin(), exits.end(), target) == exits.end())
            exits.push_back(target);
    }
}

// The jumps out of a region [regionStart, regionEnd) (a try statement, a loop) to the
// `exits` past its end, and the jumps that follow the region and leave such a stretch
// further still, become breaks out of labelled blocks that end at their targets. The
// blocks open here, before the region's text, outermost first; jumps from `labelRunStart`
// on may break out of them.
void CDecompileContext::OpenBlockLabels(int regionStart, int regionEnd, std::vector<int> exits, int labelRunStart) {
    // (Hand-made bytes with more exits than any compiler writes get no blocks.)
    constexpr size_t kMostBlocks = 64;
    if (exits.empty() || exits.size() > kMostBlocks) return;
    const int cap = m_input.Capacity();
    // A jump between the region and the farthest exit that leaves the innermost block
    // around it needs a block of its own.
    for (int pos = regionEnd; pos < *std::max_element(exits.begin(), exits.end()) && pos < cap;
         pos = NextRecordSkippingBodies(*this, pos)) {
        if (InputByte(pos) != kActionJump) continue;
        int inner = cap + 1;
        for (int e : exits)
            if (e > pos) inner = std::min(inner, e);
        const int target = JumpTargetAt(*this, pos);
        if (target > inner && IsBlockExit(target, pos) && std::find(exits.begin(), exits.end(), target) == exits.end())
            exits.push_back(target);
        if (exits.size() > kMostBlocks) return;
    }
    // A jump back from there to the region's start or after it would rebuild a loop over
    // some of the blocks: no blocks then. One into the middle of the region rebuilds its
    // loop after the region.
    const int farthest = *std::max_element(exits.begin(), exits.end());
    for (int pos = regionEnd; pos < farthest && pos < cap; pos = NextRecordSkippingBodies(*this, pos)) {
        if (InputByte(pos) != kActionJump) continue;
        const int back = JumpTargetAt(*this, pos);
        if (back <= pos && !(back > regionStart && back < regionEnd)) return;
    }
    const int base = m_run.asCodeOffset - Offset();  // run offset of this context's byte 0
    std::sort(exits.begin(), exits.end(), std::greater<int>());
    for (int target : exits) {
        std::string name = m_run.NewLabelName();
        EmitLine(name + ": {\r\n", "");
        m_blockEnds.Push(m_run.asCodeOffset, target - Offset(), "}\r\n");
        m_run.blockLabels.push_back({labelRunStart, base + target, name, false});
        ++m_indent;
    }
}

// A jump to the end of an open labelled block leaves that block.
// A jump to where the block ends anyway (offset 0) writes nothing.
bool CDecompileContext::BreakToBlockLabel(long long runTarget, bool endsHere) {
    for (auto it = m_run.blockLabels.rbegin(); it != m_run.blockLabels.rend(); ++it) {
        if (it->aroundBody || it->end != runTarget || it->start > m_run.asCodeOffset) continue;
        if (!endsHere) EmitLine("break " + it->name + ";\r\n", "");
        EndListingLine();
        return true;
    }
    return false;
}

// A jump to the end of the catch or finally body around it ends that body.
bool CDecompileContext::BreakOutOfBody(long long runTarget) {
    for (auto it = m_run.blockLabels.rbegin(); it != m_run.blockLabels.rend(); ++it) {
        if (!it->aroundBody || it->end != runTarget || it->start > m_run.asCodeOffset) continue;
        if (it->name.empty()) it->name = m_run.NewLabelName();
        EmitLine("break " + it->name + ";\r\n", "");
        return true;
    }
    return false;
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

    // The bodies follow each other; a body whose last record reaches past its declared
    // end shortens the next one.
    const int tryStart = Offset();
    const BodyRecords tryBody = WalkBody(*this, tryStart, tryStart + trySize);
    const int catchEnd = tryStart + trySize + ((flags & 0x01) ? catchSize : 0);
    const BodyRecords catchBody = WalkBody(*this, tryBody.end, (flags & 0x01) ? catchEnd : tryBody.end);
    const bool hasFinally = (flags & 0x02) && finallySize != 0;
    const BodyRecords finallyBody =
        WalkBody(*this, catchBody.end, hasFinally ? catchEnd + finallySize : catchBody.end);
    const int statementEnd = finallyBody.end;
    const int afterStatement = PastJumps(*this, statementEnd);

    // A try body that begins by jumping into the handlers' bytes leaves the try at once:
    // nothing runs under it and no handler is ever entered. What runs is the straight
    // code from the jump's target, written in the order it runs.
    if (tryBody.last >= 0 && InputByte(tryStart) == kActionJump && InputU16(tryStart + 1) == 2) {
        const int target = JumpTargetAt(*this, tryStart);
        std::vector<std::pair<int, int>> stretches;
        if (target > catchBody.start && target < statementEnd &&
            StraightStretches(*this, target, tryStart, statementEnd, stretches)) {
            EndListingLine();
            for (const auto& [start, end] : stretches) {
                SeekTo(start);
                DecompileNestedBlock(nullptr, end - start);
            }
            SeekTo(statementEnd);
            return true;
        }
    }

    // The jump that ends a body and goes where the body ends anyway (past the catch
    // body to the finally block, or past the statement) is written as nothing.
    std::vector<int> ordinary;
    // (A last jump back into the try body closes a loop there: it is the loop's.)
    int tryJump = TrailingJump(*this, tryBody);
    if (tryJump >= 0 && JumpTargetAt(*this, tryJump) >= tryStart && JumpTargetAt(*this, tryJump) < tryJump)
        tryJump = -1;
    if (tryJump >= 0) {
        const int target = JumpTargetAt(*this, tryJump);
            // a jump into the catch body has no text that means it: left out as before
        if (target == catchBody.end || PastJumps(*this, target) == afterStatement || target <= statementEnd)
            ordinary.push_back(tryJump);
    }
    const int catchJump = (flags & 0x01) ? TrailingJump(*this, catchBody) : -1;
    if (catchJump >= 0) {
        const int target = JumpTargetAt(*this, catchJump);
        if (target == catchBody.end || PastJumps(*this, target) == afterStatement) ordinary.push_back(catchJump);
    }
    const int finallyJump = hasFinally ? TrailingJump(*this, finallyBody) : -1;
    if (finallyJump >= 0 && PastJumps(*this, JumpTargetAt(*this, finallyJump)) == afterStatement)
        ordinary.push_back(finallyJump);
    auto isOrdinary = [&](int pos) { return pos >= 0 && std::find(ordinary.begin(), ordinary.end(), pos) != ordinary.end(); };
    // The body's records before its ordinary last jump, then that jump stepped over. A
    // catch or finally body that a jump leaves before its end is a labelled block.
    const int base = m_run.asCodeOffset - Offset();
    auto walkBody = [&](const BodyRecords& body, int trailing, bool labelled) {
        const size_t label = m_run.blockLabels.size();
        if (labelled) m_run.blockLabels.push_back({base + body.start, base + body.end, std::string(), true});
        const int textStart = m_source.Length();
        if (isOrdinary(trailing) && BranchesTo(*this, body.start, trailing, RecordEndAt(*this, trailing))) {
            // A test branches over the jump (the last test of a switch over its jump past
            // the tests): the jump stays among the body's records.
            m_run.bodyEndJumps.push_back(base + trailing);
            DecompileNestedBlock(nullptr, body.end - body.start);
            m_run.bodyEndJumps.pop_back();
        } else if (isOrdinary(trailing)) {
            DecompileNestedBlock(nullptr, trailing - body.start);
            SkipForward(RecordEndAt(*this, trailing) - trailing);
        } else {
            DecompileNestedBlock(nullptr, body.end - body.start);
        }
        if (!labelled || m_run.blockLabels.size() <= label || m_run.blockLabels[label].name.empty()) return;
        std::string text = m_source.Str().substr(static_cast<size_t>(textStart));
        // A caught value in a register: the body may begin by finishing the clause's
        // header ("err:Error){"); the block opens after it.
        size_t head = 0;
        const size_t firstLine = text.find("\r\n");
        if (!text.empty() && text[0] != '\t' && text[0] != '\r' && firstLine != std::string::npos &&
            firstLine >= 2 && text.compare(firstLine - 2, 2, "){") == 0)
            head = firstLine + 2;
        m_source.Truncate(textStart);
        m_source.Append(text.substr(0, head));
        EmitLine(m_run.blockLabels[label].name + ": {\r\n", "");
        m_source.Append(text.substr(head));
        EmitLine("}\r\n", "");
    };

    // Jumps past the statement's end (from the try body: or to its end, past the handlers)
    // break out of labelled blocks.
    std::vector<int> exits;
    CollectBlockExits(tryStart, tryBody.end, statementEnd - 1, ordinary, exits);
    CollectBlockExits(catchBody.start, statementEnd, statementEnd, ordinary, exits);
    OpenBlockLabels(tryStart, statementEnd, exits, m_run.asCodeOffset);
    // A last jump of the try body that no block can take is left out, as before.
    if (tryJump >= 0 && !isOrdinary(tryJump)) {
        const int runTarget = m_run.asCodeOffset + JumpTargetAt(*this, tryJump) - Offset();
        if (std::none_of(m_run.blockLabels.begin(), m_run.blockLabels.end(),
                         [&](const CDecompileRun::BlockLabel& l) { return l.end == runTarget && l.start == m_run.asCodeOffset; }))
            ordinary.push_back(tryJump);
    }
    const uint8_t tryLast = tryBody.last >= 0 ? InputByte(tryBody.last) : 0;
    const bool tryGoesIntoCatch = tryJump >= 0 ? JumpTargetAt(*this, tryJump) == catchBody.start
                                               : tryLast != kActionReturn && tryLast != kActionThrow;
    const bool runsIntoCatchBytes = (flags & 0x01) && tryGoesIntoCatch && catchBody.end > catchBody.start;
    // The player runs the finally block when an error leaves the try or catch body and
    // on a return from them; a jump out of them or an End skips it, and where they end
    // otherwise the finally's bytes are plain code that runs next. When control can
    // leave that way (and no return asks for the block), the finally is written as a
    // catch of every error that runs the block and throws the error on, and once more as
    // plain code after the statement.
    const bool finallyOnErrors =
        hasFinally && catchRegister < 0 && finallyBody.end > finallyBody.start &&
        !HoldsRecord(*this, tryStart, catchBody.end, kActionReturn) &&
        !BranchesOutOf(*this, finallyBody.start, isOrdinary(finallyJump) ? finallyJump : finallyBody.end,
                       finallyBody.start, finallyBody.end) &&
        (BranchesOutOf(*this, tryStart, catchBody.end, tryStart, statementEnd) || runsIntoCatchBytes ||
         (m_inFunction && HoldsRecord(*this, tryStart, catchBody.end, kActionEnd)));
    auto writeFinallyBytes = [&]() {
        SeekTo(finallyBody.start);
        walkBody(finallyBody, finallyJump, false);
    };
    // A try body that ends by going on into the catch body's bytes: the player leaves
    // the try there and runs those bytes as plain code; an error runs them as the catch
    // clause, which then leaves for the statement's end (or for the finally's bytes,
    // written after the statement). A labelled block holds the statement and the plain
    // copy, and the catch clause breaks out of it.
    std::string intoCatchLabel;
    const int catchTarget = catchJump >= 0 ? JumpTargetAt(*this, catchJump) : -1;
    const bool leavesCatchForTheEnd =
        catchJump < 0 || (isOrdinary(catchJump) && (PastJumps(*this, catchTarget) == afterStatement ||
                                                     (finallyOnErrors && catchTarget == catchBody.end)));
    if (runsIntoCatchBytes && (!hasFinally || finallyOnErrors) && catchRegister < 0 && exits.empty() &&
        leavesCatchForTheEnd) {
        intoCatchLabel = m_run.NewLabelName();
        EmitLine(intoCatchLabel + ": {\r\n", "");
        ++m_indent;
    }
    std::string thrownName;
    if (finallyOnErrors) {
        thrownName = m_run.NewThrownName();
        EmitLine("try {\r\n", "");
        ++m_indent;
    }
    const bool innerTry = !finallyOnErrors || (flags & 0x01);
    if (innerTry) {
        EmitLine("try {\r\n", "");
        ++m_indent;
    }
    walkBody(tryBody, tryJump, false);
    if (innerTry) {
        --m_indent;
        EmitLine("}\r\n", "");
    }

    if (flags & 0x01) {  // an empty catch clause has size 0 and still catches
        EmitLine("catch(", "");
        const int headerEnd = m_source.Length();
        if (catchRegister < 0) {
            ChargeText(catchName.size() + 3);
            m_source.Append(catchName + "){\r\n");  // on the clause's line: no indentation
        }
        else {
            m_catchInRegister = 1;
            m_catchRegister = catchRegister;
            NameCatchRegister(catchRegister);
        }
        ++m_indent;
        walkBody(catchBody, catchJump, true);
        if (!intoCatchLabel.empty()) EmitLine("break " + intoCatchLabel + ";\r\n", "");
        --m_indent;
        if (catchRegister >= 0 && m_catchInRegister) {
            // No declaration in the body named the variable: the register does.
            const std::string& text = m_source.Str();
            size_t lineEnd = text.find("\r\n", static_cast<size_t>(headerEnd));
            size_t close = text.find("){", static_cast<size_t>(headerEnd));
            // (A body line, indented, is no finished header.)
            const bool bodyFirst = text.size() > static_cast<size_t>(headerEnd) && text[static_cast<size_t>(headerEnd)] == '\t';
            if (close == std::string::npos || (lineEnd != std::string::npos && close > lineEnd) || bodyFirst) {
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
    if (finallyOnErrors) {
        --m_indent;
        EmitLine("}\r\n", "");
        EmitLine("catch(" + thrownName + "){\r\n", "");
        ++m_indent;
        writeFinallyBytes();
        EmitLine("throw " + thrownName + ";\r\n", "");
        --m_indent;
        EmitLine("}\r\n", "");
    }
    if (!intoCatchLabel.empty()) {
        // The catch body's bytes once more, as the code after the try body.
        const int cursor = Offset();
        SeekTo(catchBody.start);
        DecompileNestedBlock(nullptr, (catchJump >= 0 ? catchJump : catchBody.end) - catchBody.start);
        SeekTo(cursor);
        --m_indent;
        EmitLine("}\r\n", "");
    }
    if (finallyOnErrors) {
        writeFinallyBytes();
    } else if (hasFinally) {
        EmitLine("finally {\r\n", "");
        ++m_indent;
        walkBody(finallyBody, finallyJump, true);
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
        return m_silentBranches <= kMostSilentBranches;
    }
    // The loop after a for-in that drains the rest of the enumeration has no source.
    if (IsEnumerationDrain(m_run, m_run.asCodeOffset + offset) && offset == -11) {
        EndListingLine();
        return true;
    }
    const int prev = m_prevActionCode;
    const bool dupForm = prev == kActionPushDuplicate || (prev == kActionNot && CodeBack(3) == kActionPushDuplicate);
    if (!dupForm && NeedsOuterParentheses(c.c_str())) c = "(" + c + ")";
    const std::string tested = c;

    if (ReconstructInterface(offset, c)) return true;

    const int target = Offset() + offset;
    // Guard code that creates a package object: skipped as a whole.
    if (offset > 0 && InputByte(target) == kActionPop && InputByte(target - 2) == kActionNewObject &&
        InputByte(target - 1) == kActionSetMember) {
        SkipForward(offset);
        return true;
    }

    // A chain of StrictEquals tests followed by a jump is a switch, never a conditional
    // value (whose false part leaves a value before its jump).
    if (prev == kActionStrictEquals && m_caseLabels.IsEmpty() && StructureSwitchChain(offset, c)) {
        EndListingLine();
        return true;
    }

    std::string alternative;
    if (offset > 0 && TryConditionalValue(offset, alternative) && BuildConditional(offset, alternative, c))
        return true;

    // A branch to the end of the loop around it leaves the loop: a break when its test
    // holds (a loop's test in several branches, or "if (x) break;" as one branch).
    if (offset > 0 && !dupForm && !m_conditionOpen && !m_run.loopEnds.empty() &&
        m_run.asCodeOffset + offset == m_run.loopEnds.back() && m_caseLabels.IsEmpty()) {
        EmitLine("if" + (IsWrapped(tested) ? tested : "(" + tested + ")") + "{", "\r\n");
        EmitLine("\tbreak;", "\r\n");
        EmitLine("}", "\r\n");
        EndListingLine();
        return true;
    }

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

    if (offset > 0 && !dupForm && !m_conditionOpen && m_inLoop != 1 && StructureOrIntoBlock(offset, tested)) {
        EndListingLine();
        return true;
    }
    if (ScanBranchTarget(offset)) {
        std::string text = c;
        StructureLoop(offset, c, InputByte(target), text, tested);
        return true;
    }
    if (m_inLoop != 1) {
        // The last test of an open && / || chain branches on the value of the whole
        // chain (its links go to this branch, so a Not before it is the last operand's):
        // past the block when it is true.
        const bool chainTested = m_conditionOpen && !dupForm;
        StructureIf(offset, chainTested ? tested : c, chainTested);
    }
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
        // Only the if block that ends right here gets an else part (an else part does not).
        int run = 0, len = 0;
        if (offset >= 0 && ctx.m_blockEnds.Top(run, len) &&
            static_cast<long long>(run) + len == ctx.m_run.asCodeOffset && !ctx.EndsElsePart(ctx.m_run.asCodeOffset)) {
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
            ctx.m_elseEnds.push_back(static_cast<long long>(ctx.m_run.asCodeOffset) + length);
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
    if (!m_run.loopEnds.empty()) NoteStepOfLoop(m_run.loopEnds.back(), runTarget);
}

void CDecompileContext::NoteStepOfLoop(int loopEnd, int runTarget) {
    const bool known = std::any_of(m_run.loopSteps.begin(), m_run.loopSteps.end(),
                                   [loopEnd](const CDecompileRun::LoopStep& s) { return s.loopEnd == loopEnd; });
    if (!known) m_run.loopSteps.push_back({loopEnd, runTarget, nullptr, 0, std::string()});
}

// The jumps that the rebuilt switches and loops decide: a case's break, a jump that
// ends a body, a break or continue naming an outer loop, a switch without cases, a jump
// to the next record, a case's continue.
bool CDecompileContext::JumpOutOfSwitchOrLoop(int offset) {
    const long long runTarget = static_cast<long long>(m_run.asCodeOffset) + offset;
    const bool switchOpen = !m_run.switchExits.empty();
    if (offset >= 0 && switchOpen && runTarget == m_run.switchExits.back()) {
        // Inside a loop of the case body a plain break leaves that loop: where one of
        // those loops ends there too, the jump is its break, named when it is no innermost.
        const bool loopInside = m_run.loopEnds.size() > m_run.switchLoopDepths.back();
        if (loopInside && JumpToOuterLoop(runTarget)) return true;
        EmitLine("break;", "\r\n");
        return true;
    }
    if (offset > 0 && JumpToOuterLoop(runTarget)) return true;
    // (A jump that ends an if block there jumps over its else part.)
    int blockRun = 0, blockLength = 0;
    const bool endsIfBlock = m_blockEnds.Top(blockRun, blockLength) &&
                             static_cast<long long>(blockRun) + blockLength == m_run.asCodeOffset;
    if (m_catchInRegister && Offset() + offset >= m_input.Capacity() && !endsIfBlock) return true;
    if (std::find(m_run.bodyEndJumps.begin(), m_run.bodyEndJumps.end(), m_run.asCodeOffset - 5) !=
        m_run.bodyEndJumps.end())
        return true;
    if (m_caseLabels.IsEmpty() && StructureDefaultOnlySwitch(offset)) return true;
    // A jump to the next record does nothing.
    if (offset == 0 && m_caseLabels.IsEmpty() && m_switchState == 1) return true;
    // Out of a switch's case farther on in the loop around it: to the loop's step.
    if (offset > 0 && switchOpen && runTarget > m_run.switchExits.back() && IsLoopContinuePoint(runTarget)) {
        NoteLoopStep(static_cast<int>(runTarget));
        EmitLine("continue;", "\r\n");
        return true;
    }
    return false;
}

// A jump to the test or step of the loop around it is a continue, unless it ends an if
// block and may be the jump over an else part (one that ends inside the blocks around
// the if and inside this walk).
bool CDecompileContext::ContinuesTheLoop(long long runTarget) const {
    int blockRun = 0, blockLength = 0;
    const bool endsIfBlock = m_blockEnds.Top(blockRun, blockLength) &&
                             static_cast<long long>(blockRun) + blockLength == m_run.asCodeOffset &&
                             !EndsElsePart(m_run.asCodeOffset);
    long long enclosingEnd = static_cast<long long>(m_run.asCodeOffset) + (m_input.Capacity() - Offset());
    if (m_blockEnds.Below(1, blockRun, blockLength))
        enclosingEnd = std::min(enclosingEnd, static_cast<long long>(blockRun) + blockLength);
    return (!endsIfBlock || runTarget > enclosingEnd) && IsLoopContinuePoint(runTarget);
}

bool CDecompileContext::ActionJump() {
    const int offset = ReadS16();
    if (m_silent) return m_silentBranches <= kMostSilentBranches;
    WriteActionNameStart(kActionJump);
    EndListingLine();
    m_skipFlush = true;
    const int target = Offset() + offset;
    if (JumpOutOfSwitchOrLoop(offset)) return true;
    if (offset >= 0 && BreakToBlockLabel(static_cast<long long>(m_run.asCodeOffset) + offset, offset == 0)) return true;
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
    if (offset > 0 && ContinuesTheLoop(runTarget)) {
        NoteLoopStep(static_cast<int>(runTarget));
        EmitLine("continue;\r\n", "");
        EndListingLine();
        return true;
    }

    if (!m_childOfLoop) {
        if (!ElseOrCaseEnd(*this, offset) && m_isChild) {
            // (A jump right after a return or throw is never reached: no text.)
            const bool unreached = m_prevActionCode == kActionReturn || m_prevActionCode == kActionThrow;
            // (Nor one to the next record, where the walk goes on anyway.)
            const bool inPlace = offset == 0 && m_caseLabels.IsEmpty();
            if (target >= m_input.Capacity() && !unreached && !inPlace) {
                if (!BreakOutOfBody(runTarget)) EmitLine("break;\r\n", "");
            }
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
        // A break goes to the loop's end: past its drain, or right past the closing jump
        // back to its head (a jump to that closing jump goes round again).
        const bool isBreak =
            IsEnumerationDrain(m_run, static_cast<int>(runTarget)) ||
            static_cast<long long>(m_run.blockBase) + Offset() + offset == m_loopEnd || runTarget == loopEnd ||
            (m_run.breakArmed && m_run.asCodeOffset > m_run.breakTarget && InputByte(target - 5) == kActionJump &&
             static_cast<long long>(InputS16(target - 2)) + target + m_run.blockBase <= m_run.breakTarget);
        // (After a switch's tests, the jump past them belongs to the switch.)
        const bool isContinue = (m_prevActionCode == kActionIf && offset == 0 && m_caseLabels.IsEmpty()) || offset < 0 ||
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
