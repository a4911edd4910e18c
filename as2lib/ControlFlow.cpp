// Control-flow reconstruction. SWF action code has no blocks, only the conditional
// branch ActionIf and the unconditional ActionJump. The operations here turn branches
// back into source structure: if and else-if headers with && and || chains, while,
// do-while and for-in loops, switch statements, returns inside SWF 6 functions,
// conditional expressions, ActionScript 2 class and interface headers and function
// bodies. Structure is found by pattern: by the codes of the records just handled and
// by the bytes around branch targets, always read through the bounded accessors.
#include <algorithm>
#include <vector>

#include "DecompileContext.h"

namespace quillon {

namespace {

using C = CDecompileContext;

bool Has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

bool EndsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A loop found at its closing branch walks its body a second time; loops nested in
// it do the same inside that walk, so the work doubles with each level. Past this many
// levels, or once half of the run's work budget is spent, a loop stays as the plain
// code its first walk wrote.
constexpr int kMaxLoopRewalks = 4;

bool MayRewalk(const CDecompileRun& run) {
    return run.loopRewalks < kMaxLoopRewalks && run.workLeft > kMinWorkBudget / 2;
}

// Counts a second walk of a loop body for as long as it lasts.
class LoopRewalk {
public:
    explicit LoopRewalk(CDecompileRun& run) : m_run(run) { ++m_run.loopRewalks; }
    ~LoopRewalk() { --m_run.loopRewalks; }
    LoopRewalk(const LoopRewalk&) = delete;
    LoopRewalk& operator=(const LoopRewalk&) = delete;

private:
    CDecompileRun& m_run;
};

// Walks a child over its whole range and returns whether the walk succeeded.
bool WalkChild(C& child) {
    int n = child.m_input.Capacity();
    if (n < 1) return false;
    return child.DecompileActionRange(nullptr, n);
}

}  // namespace

// ---- small helpers ------------------------------------------------------------------

void CDecompileContext::SkipForward(int n) {
    int step = ClampToInput(n);
    if (step > 0) SkipInput(step);
}

void CDecompileContext::SeekTo(int offset) {
    const int from = Offset();
    const int cap = m_input.Capacity();
    m_input.Advance(std::clamp(offset, 0, cap) - std::min(from, cap));
    m_run.asCodeOffset += Offset() - from;
}

std::unique_ptr<CDecompileContext> CDecompileContext::MakeChildAt(int start, int length) {
    int cursor = Offset();
    int cap = m_input.Capacity();
    start = std::clamp(start, 0, cap);
    m_input.Advance(start - cursor);
    std::unique_ptr<CDecompileContext> child = MakeChild(length);
    m_input.Advance(cursor - start);
    if (child) child->m_runStart = m_run.asCodeOffset + (start - cursor);
    return child;
}

// ---- if headers and condition chains ------------------------------------------------

// Whether the if whose branch goes `offset` on (with the else part it may have) ends
// where the else part it opens ends: only then is it that else part's one statement.
bool CDecompileContext::IfFillsElsePart(int offset) const {
    int run = 0, len = 0;
    if (!m_blockEnds.Top(run, len)) return false;
    const long long elseEnd = static_cast<long long>(run) + len;
    const long long ifEnd = static_cast<long long>(m_run.asCodeOffset) + offset;
    if (ifEnd == elseEnd) return true;
    const int target = Offset() + offset;
    if (offset < 5 || InputByte(target - 5) != kActionJump) return false;
    return ifEnd + InputS16(target - 2) == elseEnd;
}

bool CDecompileContext::StructureIf(int offset, std::string condition, bool negatedChain) {
    if (!m_conditionOpen) {
        if (m_source.EndsWith("else {\r\n") && IfFillsElsePart(offset)) {
            m_source.Truncate(m_source.Length() - 3);
            m_source.Append("if ", 3);
            m_elseCloser = {0, 0};
            m_blockEnds.Top(m_elseCloser.first, m_elseCloser.second);
            m_blockEnds.Drop();
            --m_indent;
        } else {
            EmitLine("if", "");
        }
    }
    const bool andChain = CodeBack(3) == kActionPushDuplicate;
    const bool orChain = CodeBack(2) == kActionPushDuplicate;
    if ((andChain || orChain) && PeekInput(0) == kActionPop && PeekInput(1) == kActionPush) {
        AppendChainLink(condition, andChain, m_conditionOpen != 0);
        SkipInput(1);
        m_valueStack.Drop();
        DropOrigins(1);
        m_conditionOpen = 1;
        return true;
    }
    if (m_conditionOpen && negatedChain) {
        m_condition = "(!" + ClosedChain(condition) + "){\r\n";
    } else if (m_conditionOpen) {
        m_condition = ClosedChain(condition) + "{\r\n";
    } else {
        bool wrapped = IsWrapped(condition) && !Has(condition, "||") && !Has(condition, "&&");
        m_condition = wrapped ? condition : "(" + condition + ")";
        m_condition += "{\r\n";
    }
    ChargeText(m_condition.size());
    m_source.Append(m_condition);
    m_condition.clear();
    m_blockEnds.Push(m_run.asCodeOffset, offset, "}\r\n");
    ++m_indent;
    m_conditionOpen = 0;
    return true;
}

// Links whose join differs from the one before open a bracket: each link jumps to the
// chain's last branch with its own value, so the rest of the chain is its right operand.
void CDecompileContext::AppendChainLink(const std::string& operand, bool andJoin, bool chainOpen) {
    if (!chainOpen) {
        m_condition = "(";
        m_chainBrackets = 0;
        m_chainJoin = 0;
    }
    const int join = andJoin ? 1 : 2;
    if (m_chainJoin != 0 && m_chainJoin != join) {
        m_condition += "(";
        ++m_chainBrackets;
    }
    m_chainJoin = join;
    m_condition += ChainOperand(operand, andJoin);
    m_condition += andJoin ? "&&" : "||";
}

std::string CDecompileContext::ClosedChain(const std::string& last) {
    std::string text = m_condition + ChainOperand(last, m_chainJoin == 1);
    text.append(static_cast<size_t>(std::max(m_chainBrackets, 0)), ')');
    text += ")";
    m_condition.clear();
    m_chainBrackets = 0;
    m_chainJoin = 0;
    return text;
}

bool CDecompileContext::EmitConditionJoin(std::string text) {
    const char* join = nullptr;
    if (m_prevActionCode == kActionNot) join = "&&";
    else if (m_prevActionCode == kActionPushDuplicate) join = "||";
    if (!join) return false;
    NegateCondition(text);
    text += join;
    ChargeText(text.size());
    m_source.Append(text);
    return true;
}

// ---- loops --------------------------------------------------------------------------

// The record before the target is a backward 5-byte jump whose own target lies before
// the limit: the branch opens a loop. Marks a for-in loop when an enumeration precedes it.
static bool BackJumpBefore(C& ctx, int target, int limit) {
    if (ctx.InputByte(target - 5) != kActionJump) return false;
    if (ctx.InputByte(target - 1) <= 0x80) return false;
    int jumpTarget = target + ctx.InputS16(target - 2);
    if (jumpTarget < 0 || jumpTarget >= limit) return false;
    uint8_t before = ctx.InputByte(jumpTarget - 1);
    if (before == kActionEnumerate2 || before == kActionEnumerate) ctx.m_forPending = 1;
    return true;
}

bool CDecompileContext::ScanBranchTarget(int offset) {
    const int cursor = Offset();
    const int target = cursor + offset;
    if (offset < 0 && target >= 0) {
        m_doWhilePending = 1;
        return true;
    }
    if (BackJumpBefore(*this, target, cursor)) return true;
    // (A for-in loop that ends its function body has no record after its drain.)
    if ((InputByte(target) == kActionPush || target == m_input.Capacity()) && InputByte(target - 5) == kActionIf &&
        InputByte(target - 6) == kActionNot &&
        (InputByte(target - 7) == kActionEquals2 || InputByte(target - 7) == kActionEquals) &&
        (m_enumerateSeen || m_enumerate2Seen)) {
        m_forPending = 1;
        return true;
    }
    // Walk forward from the target over the tests of a condition chain.
    const int cap = m_input.Capacity();
    int pos = target;
    while (pos >= 0 && pos < cap) {
        uint8_t code = InputByte(pos);
        if ((code == kActionNot || code == kActionPushDuplicate) && InputByte(pos + 1) == kActionIf) {
            pos += 1 + 5;
            continue;
        }
        if (code == kActionIf) {
            int branch = InputS16(pos + 3);
            int next = pos + 5;
            if (branch < 0) {
                if (next + branch >= 0) {
                    // (A link of a chain tests a duplicate, "dup; iff" or "dup; not; iff";
                    // a Not of the last operand leaves the If the loop's own.)
                    const uint8_t before = InputByte(pos - 1);
                    const bool link = before == kActionPushDuplicate ||
                                      (before == kActionNot && InputByte(pos - 2) == kActionPushDuplicate);
                    if (!link) m_doWhilePending = 1;
                    return true;
                }
                return false;
            }
            pos = next + branch;
            continue;
        }
        // (At the target itself the back jump was looked at above: one that goes to a
        // record after the branch closes a loop inside the block, not this one.)
        return pos != target && BackJumpBefore(*this, pos, pos);
    }
    // (A loop that ends the bytes has its back jump last.)
    return pos == cap && pos != target && BackJumpBefore(*this, pos, pos);
}

// The length the source had when the walk stood at inputOffset; -1 when no mark is left.
static int SourceLengthAt(const C& ctx, int inputOffset) {
    for (size_t i = ctx.m_sourceMarks.size(); i-- > 0;) {
        if (ctx.m_sourceMarks[i].first <= inputOffset) return ctx.m_sourceMarks[i].second;
    }
    return -1;
}

// Where the text of the loop whose test branches by `offset` starts: the source length at
// the target of its closing jump; -1 when the jump goes back out of this walk's bytes.
static int LoopTextStart(const C& ctx, int offset) {
    const int back = ctx.Offset() + offset - 5;
    if (back < 0 || ctx.InputByte(back) != kActionJump) return -1;
    const int target = back + 5 + ctx.InputS16(back + 3);
    return target < 0 ? -1 : SourceLengthAt(ctx, target);
}

// Removes the loop's step line ("i++;") written just before the header and returns the
// step text, or an empty text when the condition has no step or the line differs. The
// line only belongs to the loop when it starts at or after loopTextStart (the loop's
// closing jump goes back to it); otherwise it runs once, before the loop.
static std::string TakeStepLine(C& ctx, const std::string& condition, int loopTextStart) {
    std::string inner = condition;
    std::string stripped;
    if (C::StripParentheses(condition, stripped)) inner = stripped;
    std::string var;
    const char* op = nullptr;
    size_t at;
    if ((at = inner.find(">=")) != std::string::npos) {
        var = inner.substr(0, inner.find('>'));
        op = "--";
    } else if ((at = inner.find("<=")) != std::string::npos) {
        var = inner.substr(0, inner.find('<'));
        op = "++";
    } else {
        return std::string();
    }
    const std::string& text = ctx.m_source.Str();
    for (const std::string& line : {var + op + ";", op + var + ";"}) {
        std::string tail = line + "\r\n";
        if (!EndsWith(text, tail)) continue;
        size_t start = text.size() - tail.size();
        if (start > 0 && text[start - 1] != '\t' && text[start - 1] != '\n') continue;
        if (loopTextStart < 0 || start < static_cast<size_t>(loopTextStart)) continue;
        size_t cut = tail.size() + (start > 0 && text[start - 1] == '\t' ? 1 : 0);
        ctx.m_source.Truncate(static_cast<int>(text.size() - cut));
        return var + op;
    }
    return std::string();
}

bool CDecompileContext::StructureLoop(int offset, const std::string& condition, int targetCode,
                                      std::string& conditionText, const std::string& tested) {
    m_inLoop = 1;
    if (m_forPending) {
        EmitLine("for(", "");
        EndListingLine();
        m_run.forLoopOpen = 1;
        m_blockEnds.Push(m_run.asCodeOffset, offset, "}\r\n");
        ++m_indent;
        m_forStart = Offset() + m_run.blockBase;
        ForInOverRegister();
        return true;
    }
    std::string cond = condition;
    // (The closing test at the end of a body being walked again writes its "} while"
    // line and walks nothing.)
    const bool closesRewalk = ClosesDoWhileRewalk();
    if (m_doWhilePending && !m_loopConditionOpen && !closesRewalk && !MayRewalk(m_run)) {
        // Too deep to walk the body again: the body stays as the plain code above.
        m_doWhilePending = 0;
        m_inLoop = 0;
        return true;
    }
    if (!m_loopConditionOpen) {
        if (m_doWhilePending) {
            --m_indent;
            EmitLine("} while", "");
            ++m_indent;
        } else {
            if (m_source.Length() >= static_cast<int>(cond.size())) {
                std::string step = TakeStepLine(*this, cond, LoopTextStart(*this, offset));
                if (!step.empty()) cond = "(" + step + "," + cond + ")";
            }
            m_loopHeaderAt = m_source.Length();
            EmitLine(CDecompileRun::LoopMark(m_run.asCodeOffset + offset) + "while", "");
            ++m_indent;
            m_run.blockBase += Offset();
            m_loopEnd = m_run.blockBase + offset;
            m_run.loopEnds.push_back(m_run.asCodeOffset + offset);
            m_run.loopStarts.push_back(m_run.asCodeOffset);
        }
    }
    const bool andChain = CodeBack(3) == kActionPushDuplicate;
    const bool orChain = CodeBack(2) == kActionPushDuplicate;
    const bool chainBytes = PeekInput(0) == kActionPop && PeekInput(1) == kActionPush;
    if ((targetCode == kActionIf && m_doWhilePending) || ((andChain || orChain) && chainBytes)) {
        // Each link holds its operand as it is; the chain's value is what the last
        // branch tests.
        AppendChainLink(cond, !orChain, m_loopConditionOpen != 0);
        if (PeekInput(0) == kActionPop) SkipInput(1);
        m_valueStack.Drop();
        DropOrigins(1);
        m_loopConditionOpen = 1;
        return true;
    }
    const bool doWhile = m_doWhilePending != 0;
    if (doWhile) {
        conditionText = cond;
        NegateCondition(conditionText);
        // (The loop goes round when the chain's value holds.)
        if (m_loopConditionOpen) m_condition = ClosedChain(tested) + ";\r\n";
        else m_condition = "(" + conditionText + ");\r\n";
        ChargeText(m_condition.size());
        m_source.Append(m_condition);
        --m_indent;
    } else {
        if (m_loopConditionOpen) {
            // The last branch leaves the loop when the chain's value holds.
            m_condition = "(!" + ClosedChain(tested) + "){\r\n";
        } else {
            bool wrapped = IsWrapped(cond);
            m_condition = (wrapped ? cond : "(" + cond + ")") + "{\r\n";
        }
        ChargeText(m_condition.size());
        m_source.Append(m_condition);
    }
    m_condition.clear();
    m_loopConditionOpen = 0;
    EndListingLine();
    if (doWhile) {
        BuildDoWhile(offset);
    } else {
        const int headerEnd = m_source.Length();
        const int loopEnd = m_run.loopEnds.empty() ? -1 : m_run.loopEnds.back();
        DecompileNestedBlock(nullptr, offset - 5);
        AppendStepAheadOfTest(loopEnd);
        MoveLoopStepToHeader(loopEnd, headerEnd);
        EndListingLine();
    }
    return true;
}

namespace {
// Whether the records in [from, to) are plain statements and values: no branch, no block,
// and the last one ends at `to`.
bool PlainRecords(const C& ctx, int from, int to) {
    int pos = from;
    while (pos < to) {
        const uint8_t code = ctx.InputByte(pos);
        switch (code) {
        case kActionEnd: case kActionJump: case kActionIf: case kActionTry: case kActionWith:
        case kActionDefineFunction: case kActionDefineFunction2: case kActionWaitForFrame:
        case kActionWaitForFrame2: case kActionReturn: case kActionThrow:
            return false;
        default:
            break;
        }
        pos += code >= 0x80 ? 3 + ctx.InputU16(pos + 1) : 1;
    }
    return pos == to;
}
}  // namespace

// A loop that keeps its step ahead of its test ("i = 0; jump test; step: i += 1;
// test: if (!cond) jump end; body; jump step; end:"): the first pass jumps over the step.
// The step is stepped over here and written at the end of the loop's body.
bool CDecompileContext::SkipStepAheadOfTest(int offset) {
    const int cursor = Offset();
    const int test = cursor + offset;
    const int cap = m_input.Capacity();
    if (offset <= 0 || test >= cap || !PlainRecords(*this, cursor, test)) return false;
    // The loop's branch is the first If of the test that is no link of a && / || chain
    // (those follow a PushDuplicate, with or without a Not between).
    int branch = test;
    uint8_t before = 0, previous = 0;
    while (branch < cap) {
        const uint8_t code = InputByte(branch);
        if (code == kActionJump || code == kActionEnd) return false;
        const bool chainLink =
            previous == kActionPushDuplicate || (previous == kActionNot && before == kActionPushDuplicate);
        if (code == kActionIf && !chainLink) break;
        before = previous;
        previous = code;
        branch += code >= 0x80 ? 3 + InputU16(branch + 1) : 1;
    }
    if (branch + 5 > cap) return false;
    const int end = branch + 5 + InputS16(branch + 3);
    if (end <= branch + 10 || end > cap || InputByte(end - 5) != kActionJump || end + InputS16(end - 2) != cursor)
        return false;
    m_run.stepsAhead.push_back({m_run.asCodeOffset + (end - cursor), m_run.asCodeOffset, offset});
    SkipForward(offset);
    return true;
}

void CDecompileContext::AppendStepAheadOfTest(int loopEnd) {
    auto found = std::find_if(m_run.stepsAhead.begin(), m_run.stepsAhead.end(),
                              [loopEnd](const CDecompileRun::StepAhead& s) { return s.loopEnd == loopEnd; });
    if (found == m_run.stepsAhead.end()) return;
    const CDecompileRun::StepAhead step = *found;
    m_run.stepsAhead.erase(found);
    const int cursor = Offset();
    const int runCursor = m_run.asCodeOffset;
    const int start = cursor + (step.start - runCursor);
    if (start < 0) return;
    const int textStart = m_source.Length();
    m_input.Advance(start - cursor);
    m_run.asCodeOffset = step.start;
    DecompileNestedBlock(nullptr, step.length);
    m_input.Advance(cursor - Offset());
    m_run.asCodeOffset = runCursor;
    m_run.loopSteps.push_back({loopEnd, step.start, nullptr, 0, m_source.Str().substr(static_cast<size_t>(textStart))});
}

namespace {
// The statements of a loop step as one expression list ("i++,j--"); false when a line
// is no simple statement.
bool StepExpression(const std::string& text, std::string& out) {
    out.clear();
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        line.erase(0, line.find_first_not_of(" \t"));
        if (line.empty()) continue;
        if (line.back() != ';') return false;
        line.pop_back();
        if (line.empty() || line.find_first_of("{};") != std::string::npos || line.rfind("var ", 0) == 0) return false;
        if (!out.empty()) out += ",";
        out += line;
    }
    return !out.empty();
}
}  // namespace

void CDecompileContext::MoveLoopStepToHeader(int loopEnd, int headerEnd) {
    const int headerAt = m_loopHeaderAt;
    m_loopHeaderAt = -1;
    auto found = std::find_if(m_run.loopSteps.begin(), m_run.loopSteps.end(),
                              [loopEnd](const CDecompileRun::LoopStep& s) { return s.loopEnd == loopEnd; });
    if (found == m_run.loopSteps.end()) return;
    const std::string stepText = std::move(found->text);
    m_run.loopSteps.erase(found);
    const std::string& text = m_source.Str();
    if (stepText.empty() || headerAt < 0 || headerAt > headerEnd || !m_source.EndsWith(stepText) ||
        text.size() - stepText.size() < static_cast<size_t>(headerEnd))
        return;
    std::string step;
    if (!StepExpression(stepText, step)) return;
    // The header reads "<tabs>while<condition>{\r\n".
    const std::string header = text.substr(static_cast<size_t>(headerAt), static_cast<size_t>(headerEnd - headerAt));
    const size_t word = header.find("while");
    const size_t open = header.rfind("{\r\n");
    if (word == std::string::npos || open == std::string::npos || open < word + 5) return;
    const std::string condition = header.substr(word + 5, open - word - 5);
    const std::string forHeader = header.substr(0, word) + "for(;" + condition + ";" + step + "){\r\n";
    const std::string body = text.substr(static_cast<size_t>(headerEnd), text.size() - stepText.size() - headerEnd);
    m_source.Truncate(headerAt);
    ChargeText(forHeader.size() + body.size());
    m_source.Append(forHeader);
    m_source.Append(body);
}

// Whether the If just read closes the body of a do-while that is being walked again (at
// the end of that walk's bytes); a child whose bytes merely end with a loop's closing If
// (the body of a try) rebuilds that loop.
bool CDecompileContext::ClosesDoWhileRewalk() const {
    return m_isChild && m_input.AtEnd() && !m_run.doWhileRewalkEnds.empty() &&
           m_run.doWhileRewalkEnds.back() == m_run.asCodeOffset;
}

bool CDecompileContext::BuildDoWhile(int offset) {
    m_doWhilePending = 0;
    m_inLoop = 1;
    if (ClosesDoWhileRewalk()) return false;
    const int cursor = Offset();
    const int loopStart = cursor + offset;
    if (offset >= 0 || loopStart < 0) return false;

    // The body was already written as plain code: cut the source back to the text
    // that stood there when the walk reached the loop's start.
    CutSourceBackTo(loopStart);
    DropClosersAfter(m_run.asCodeOffset + offset);

    // The body and its closing If, decompiled in a child; the cursor comes back here.
    const int runCursor = m_run.asCodeOffset;
    EmitLine(CDecompileRun::LoopMark(runCursor) + "do {\r\n", "");
    ++m_indent;
    const int bodyLength = cursor - loopStart;
    m_input.Advance(-bodyLength);
    m_run.asCodeOffset = runCursor - bodyLength;
    // A jump in the body to the loop's end is a break.
    const size_t starts = m_run.loopStarts.size();
    const size_t ends = m_run.loopEnds.size();
    m_run.loopStarts.push_back(runCursor - bodyLength);
    m_run.loopEnds.push_back(runCursor);
    {
        LoopRewalk rewalk(m_run);
        m_run.doWhileRewalkEnds.push_back(runCursor);
        DecompileNestedBlock(nullptr, bodyLength);
        m_run.doWhileRewalkEnds.pop_back();
    }
    if (m_run.loopStarts.size() > starts) m_run.loopStarts.resize(starts);
    if (m_run.loopEnds.size() > ends) m_run.loopEnds.resize(ends);
    m_input.Advance(cursor - Offset());
    m_run.asCodeOffset = runCursor;
    --m_indent;
    m_inLoop = 0;
    return true;
}

void CDecompileContext::CutSourceBackTo(int inputOffset) {
    // The entry for the start of the bytes only holds where the walk began there; a
    // walk that began later (the last button record, after the text of the records
    // before it) has no entry before its first record. Then only the text of the
    // current record goes: the loop's body stays written twice, but nothing written
    // before the walk is lost.
    int keep = -1;
    for (size_t i = m_sourceMarks.size(); i-- > 0;) {
        const auto& mark = m_sourceMarks[i];
        if (mark.first <= inputOffset) {
            if (i > 0 || inputOffset == 0) keep = mark.second;
            break;
        }
    }
    if (keep < 0 && m_sourceMarks.size() > 1) keep = m_sourceMarks.back().second;
    if (keep >= 0 && keep < m_source.Length()) m_source.Truncate(keep);
    while (m_sourceMarks.size() > 1 && m_sourceMarks.back().first > inputOffset) m_sourceMarks.pop_back();
}

void CDecompileContext::DropClosersAfter(int runOffset) {
    // Blocks opened inside a loop's range during the first, linear pass: their text was
    // cut away with the loop's body.
    int run = 0, len = 0;
    while (m_blockEnds.Top(run, len) && run > runOffset) {
        m_blockEnds.Drop();
        --m_indent;
    }
}

bool CDecompileContext::StructureEndlessLoop(int offset) {
    const int cursor = Offset();
    const int start = cursor + offset;
    if (offset > -5 || start < 0 || start >= cursor - 5) return false;
    // In a loop body, a jump back to the body's start is the loop's continue.
    if (m_childOfLoop && start == 0) return false;
    if (!MayRewalk(m_run)) return false;
    const int runCursor = m_run.asCodeOffset;
    const int runStart = runCursor + offset;
    // The loop's text replaces what the walk wrote from its start on, when the walk met
    // its start as a record's; a start inside an earlier record (the body of a try, the
    // bytes of a record) is reached only by this jump: that record's text stays.
    const bool startsARecord = std::any_of(m_sourceMarks.begin(), m_sourceMarks.end(),
                                           [start](const std::pair<int, int>& m) { return m.first == start; });
    if (startsARecord) {
        CutSourceBackTo(start);
        DropClosersAfter(runStart);
    }
    // Jumps from the body past the loop's end break out of labelled blocks around it.
    std::vector<int> exits;
    CollectBlockExits(start, cursor - 5, cursor, {}, exits);
    OpenBlockLabels(start, cursor, exits, runStart);
    EmitLine(CDecompileRun::LoopMark(runCursor) + "while(true){", "\r\n");
    const size_t starts = m_run.loopStarts.size();
    const size_t ends = m_run.loopEnds.size();
    m_run.loopStarts.push_back(runStart);
    m_run.loopEnds.push_back(runCursor);
    const int inLoop = m_inLoop;
    m_inLoop = 1;
    m_input.Advance(start - cursor);
    m_run.asCodeOffset = runStart;
    {
        LoopRewalk rewalk(m_run);
        DecompileNestedBlock(nullptr, cursor - 5 - start);
    }
    m_input.Advance(cursor - Offset());
    m_run.asCodeOffset = runCursor;
    m_inLoop = inLoop;
    if (m_run.loopStarts.size() > starts) m_run.loopStarts.resize(starts);
    if (m_run.loopEnds.size() > ends) m_run.loopEnds.resize(ends);
    EmitLine("}", "\r\n");
    return true;
}

// ---- switch -------------------------------------------------------------------------

bool CDecompileContext::UpdateCaseState() {
    int off = 0, len = 0;
    if (!m_caseLabels.Front(off, len)) {
        m_switchState = 1;
        return true;
    }
    m_switchState = (Offset() + 2 < off + len) ? 3 : 2;
    return true;
}

namespace {
// Where "===" stands outside parentheses, brackets, braces and string literals in a
// case test ("k===(a==0 ? b : c)"), or npos.
size_t TopLevelStrictEquals(const std::string& text) {
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            i = C::QuotedEnd(text, i);
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            --depth;
        } else if (depth == 0 && text.compare(i, 3, "===") == 0) {
            return i;
        }
    }
    return std::string::npos;
}
}  // namespace

namespace {
// A case test's text ("k===(a==0 ? b : c)") as the switch's subject and the case value.
void SplitCaseTest(const std::string& condition, std::string& subject, std::string& value) {
    std::string cond = condition;
    std::string stripped;
    if (C::StripParentheses(cond, stripped)) cond = stripped;
    // The test compares the subject with the case value: split at its own "===", so
    // that a value holding comparisons of its own stays whole.
    const size_t split = TopLevelStrictEquals(cond);
    size_t eq = cond.find('=');
    subject = eq == std::string::npos ? cond : cond.substr(0, eq);
    size_t last = cond.rfind("==");
    value = last == std::string::npos ? std::string() : cond.substr(last + 2);
    if (split != std::string::npos) {
        subject = cond.substr(0, split);
        value = cond.substr(split + 3);
    }
}
}  // namespace

bool CDecompileContext::StructureSwitch(int offset, std::string& out, const std::string& condition) {
    std::string subject, value;
    SplitCaseTest(condition, subject, value);
    std::string label = "case " + value + ":\r\n";
    if (m_switchState == 1) {
        out = "switch (" + subject + ") {\r\n";
        EmitLine(out, "");
        m_caseLabels.Append(Offset(), offset, label);
        m_switchState = 2;
    } else {
        if (m_run.asCodeOffset + offset != m_run.lastCaseTarget) {
            std::string text;
            if (m_caseLabels.LastText(text)) m_caseLabels.SetLastText(text + "{");
        }
        m_caseLabels.Append(Offset(), offset, label);
    }
    m_run.lastCaseTarget = m_run.asCodeOffset + offset;
    return true;
}

int CDecompileContext::NearestJumpPastLabels(int lastLabel) const {
    const int cap = m_input.Capacity();
    int nearest = cap + 1;
    for (int pos = Offset(); pos < lastLabel && pos < cap;) {
        const uint8_t code = InputByte(pos);
        if (code == 0) break;
        if (code == kActionJump) {
            const int target = pos + 5 + InputS16(pos + 3);
            if (target > lastLabel && target < nearest) nearest = target;
        }
        pos += code >= 0x80 ? 3 + InputU16(pos + 1) : 1;
    }
    return nearest;
}

int CDecompileContext::SwitchEndPastLabels(int lastLabel) const {
    const int cap = m_input.Capacity();
    const int nearest = NearestJumpPastLabels(lastLabel);
    if (nearest <= cap) return nearest;
    int end = lastLabel;
    for (int pos = Offset(); pos < end && pos < cap;) {
        const uint8_t code = InputByte(pos);
        if (code == 0) break;
        const int size = code >= 0x80 ? 3 + (InputByte(pos + 1) | (InputByte(pos + 2) << 8)) : 1;
        if (code == kActionJump) {
            const int target = pos + 5 + InputS16(pos + 3);
            if (target > end && target <= cap) end = target;
        }
        pos += size;
    }
    // No case breaks out: every way through the switch (one of its labels is the
    // default) runs on past the last label, so the rest of the walk belongs to the last
    // case.
    return end == lastLabel ? std::max(lastLabel, cap) : end;
}

bool CDecompileContext::StructureCaseEnd(int offset) {
    int target = Offset() + offset;
    int lastLabel = 0;
    // A jump past the tests to the last label when no case breaks out past it ends the
    // switch: the labels there are empty cases at its end (the code after them runs on
    // every way through, so it stands after the switch).
    const bool endsAtLastLabel = !m_caseEnd && m_caseLabels.LastPosition(lastLabel) && target == lastLabel &&
                                 NearestJumpPastLabels(lastLabel) > m_input.Capacity();
    if (endsAtLastLabel) m_caseLabels.DropAt(target);
    if (!m_caseEnd && !endsAtLastLabel && m_caseLabels.LastPosition(lastLabel) && target >= Offset() &&
        target <= lastLabel) {
        // The jump past the tests goes among the cases: the default stands there (with
        // a case's label or between two). The switch ends where the breaks of its cases
        // go (past the last label).
        // (A case body always stands in braces, so a default of its own opens one.)
        if (!m_caseLabels.PrefixTextAt(target, "default:\r\n")) m_caseLabels.InsertAt(target, "default:\r\n{");
        const int end = SwitchEndPastLabels(lastLabel);
        offset += end - target;
        target = end;
        m_defaultDone = 1;
        m_caseEndHandled = 1;
    }
    // A case that jumps past the switch's end to the step of the loop around it
    // continues that loop.
    const long long runTarget = static_cast<long long>(m_run.asCodeOffset) + offset;
    const bool continues =
        m_caseEnd && target > m_caseEnd && !m_run.loopEnds.empty() && runTarget < m_run.loopEnds.back();
    int off = 0, len = 0;
    if (m_caseLabels.Front(off, len)) {
        m_jumpTarget.Update(target);
        if (continues) NoteLoopStep(static_cast<int>(runTarget));
        if (Offset() == off + len && m_caseEnd) EmitLine(continues ? "continue;}\r\n" : "break;}\r\n", "");
    }
    if (m_caseEnd) {
        // The switch then ends where the breaks of the cases go, short of that step.
        int lastLabel = 0;
        if (continues && m_caseLabels.LastPosition(lastLabel)) {
            const int end = std::max(m_caseEnd, std::min(target, NearestJumpPastLabels(lastLabel)));
            offset += end - target;
            target = end;
        }
        if (m_caseEnd < target && !m_caseEndHandled) {
            if (!m_defaultDone) {
                m_caseLabels.Append(m_defaultOffset, 0, "default:{\r\n");
                m_jumpTarget.m_offset = m_run.asCodeOffset + offset;
                m_defaultDone = 1;
                m_caseEndHandled = 1;
            }
            m_caseLabels.Append(target, 0, "");
            m_blockEnds.ReplaceTop(m_run.asCodeOffset, offset, "}\r\n");
            m_caseEnd = target;
        }
        return true;
    }
    m_blockEnds.Push(m_run.asCodeOffset, offset, "}\r\n");
    if (m_run.asCodeOffset + offset != m_run.lastCaseTarget) {
        std::string text;
        if (m_caseLabels.LastText(text)) m_caseLabels.SetLastText(text + "{");
    }
    m_caseLabels.Append(target, 0, "");
    ++m_indent;
    m_caseEnd = target;
    m_defaultOffset = target;
    m_jumpTarget.AddOffset(m_caseEnd);
    m_jumpTarget.m_offset = m_run.asCodeOffset + offset;
    return true;
}

bool CDecompileContext::CloseCaseBlock(int /*position*/) {
    int off = 0, len = 0;
    if (!m_caseLabels.Front(off, len)) return true;
    const int end = off + len;
    const int length = end - Offset();
    if (length <= 0) return true;
    // A forward jump that ends the case is its break; a jump back is the closing jump of
    // a loop in the case and belongs to its body. (A jump of 0 runs on into the next case,
    // as a switch without cases nested at the case's end leaves it.)
    if (length >= 5 && InputByte(end - 5) == kActionJump && InputS16(end - 2) > 0) {
        DecompileCaseBlock(length - 5);
    } else {
        DecompileCaseBlock(length);
        if (m_caseEnd == Offset() || m_caseEnd == m_run.asCodeOffset) {
            EmitLine("}\r\n\t}\r\n", "");
            // That closed the switch too: its pending closer must not close it again.
            int run = 0, len = 0;
            if (m_blockEnds.Top(run, len) && static_cast<long long>(run) + len <= m_run.asCodeOffset) {
                m_blockEnds.Drop();
                --m_indent;
            }
        } else {
            EmitLine("}", "\r\n");
        }
    }
    return true;
}

void CDecompileContext::CloseEndedBlocks() {
    struct Mark {
        CDecompileContext& ctx;
        ~Mark() {
            auto& marks = ctx.m_sourceMarks;
            const int at = ctx.Offset();
            while (marks.size() > 1 && marks.back().first >= at) marks.pop_back();
            marks.emplace_back(at, ctx.m_source.Length());
        }
    } mark{*this};
    int run = 0, len = 0;
    while (m_blockEnds.Top(run, len) &&
           static_cast<long long>(m_run.asCodeOffset) >= static_cast<long long>(run) + len) {
        std::string text;
        m_blockEnds.PopText(text);
        --m_indent;
        EmitLine(text, "");
    }
    if (m_caseLabels.IsEmpty()) {
        m_switchState = 1;
        m_caseEnd = 0;
        m_defaultDone = 0;
        m_defaultOffset = 0;
        m_caseEndHandled = 0;
        return;
    }
    int off = 0;
    bool moved = false;
    while (!RunStopped() && m_caseLabels.Front(off, len) && Offset() == off + len) {
        std::string text;
        m_caseLabels.PopFront(text);
        if (!text.empty()) EmitLine(text, "");
        if (m_caseLabels.IsEmpty()) break;
        int before = Offset();
        CloseCaseBlock(off + len);
        if (Offset() != before) moved = true;
        if (Offset() == before && m_caseLabels.Front(off, len) && Offset() != off + len) break;
    }
    // The case bodies moved the walk on: blocks that end there close now, not after a
    // record that may never come.
    while (moved && m_blockEnds.Top(run, len) &&
           static_cast<long long>(m_run.asCodeOffset) >= static_cast<long long>(run) + len) {
        std::string text;
        m_blockEnds.PopText(text);
        --m_indent;
        EmitLine(text, "");
    }
}

// ---- returns in SWF 6 functions -------------------------------------------------------

bool CDecompileContext::StructureJump(int offset) {
    if (!m_inFunction || m_inFunction2 || m_inClass || m_inInterface || offset < 0 || m_swfVersion != 6) return false;
    const int target = Offset() + offset;
    // The compiler's return of undefined: a jump of 4 over "Push undefined".
    if (InputByte(target) == kActionPush && InputByte(target + 3) == 3 && InputByte(target - 5) == kActionJump &&
        InputByte(target - 2) == 4 && InputByte(target - 1) == 0)
        return true;
    if (InputByte(target) != kActionStoreRegister || !m_caseLabels.IsEmpty() ||
        m_run.asCodeOffset + offset <= m_jumpTarget.m_offset)
        return false;
    if (!m_registerPattern.m_done) {
        int remaining = m_registerPattern.m_start + m_registerPattern.m_length - m_run.asCodeOffset - offset;
        m_registerPattern.m_remaining = static_cast<int16_t>(std::clamp(remaining, -32768, 32767));
        bool onlyTail = remaining >= 0;
        int pos = target;
        const int end = target + remaining;
        while (onlyTail && pos < end) {
            uint8_t code = InputByte(pos);
            if (code != kActionPop && code != kActionReturn && code != kActionStoreRegister && code != kActionPush)
                onlyTail = false;
            pos += code >= 0x80 ? 3 + (InputByte(pos + 1) | (InputByte(pos + 2) << 8)) : 1;
        }
        if (onlyTail && PeekInput(0) == kActionPush && offset == 4) {
            SkipForward(4 + remaining);
            m_registerPattern.m_done = 1;
        }
    }
    if (CodeBack(2) == kActionPush && !m_valueStack.IsEmpty()) {
        std::string v = PopValue();
        DropOrigins(1);
        EmitLine("return " + v + ";", "");
    } else {
        EmitLine("return;", "");
    }
    return true;
}

// ---- conditional expressions --------------------------------------------------------

// Whether the records of [from, to) end statements, so that they are no part of a
// conditional value: a value stored and dropped, a trace, a jump back (an if block's body
// or the code after it). A value's part holds none (an assignment inside it keeps its
// value in a register).
bool CDecompileContext::HoldsStatements(int from, int to) const {
    uint8_t previous = 0;
    int last = -1;
    for (int pos = from; pos < to; pos = NextRecordOverBodies(pos)) {
        const uint8_t code = InputByte(pos);
        switch (code) {
        case kActionDefineLocal: case kActionDefineLocal2: case kActionTrace: case kActionThrow: case kActionReturn:
            return true;
        case kActionSetVariable: case kActionSetMember:
            if (previous != kActionStoreRegister) return true;
            break;
        case kActionPop:
            if (previous != kActionIf) return true;  // (a && / || chain drops its tested copy)
            break;
        case kActionJump: case kActionIf:
            if (InputS16(pos + 3) < 0) return true;
            break;
        default:
            break;
        }
        previous = code;
        last = pos;
    }
    return last >= 0 && (previous == kActionSetVariable || previous == kActionSetMember);
}

bool CDecompileContext::TryConditionalValue(int offset, std::string& value) {
    const int cursor = Offset();
    const int target = cursor + offset;
    if (InputByte(target - 5) != kActionJump || InputByte(target) != kActionPush) return false;
    const int jump = InputS16(target - 2);
    // (A value's part starts with what computes it, never with a jump: the jump after a
    // switch's case test is its way to the default.)
    if (jump < 0 || offset < 5 || InputByte(cursor) == kActionJump) return false;
    if (InputByte(target + jump) == kActionStoreRegister && m_inFunction && !m_inFunction2 && !m_inClass &&
        !m_inInterface && m_swfVersion == 6)
        return false;
    if (HoldsStatements(cursor, target - 5) || HoldsStatements(target, target + jump)) return false;
    const CDecompileRun::Snapshot snap(m_run);
    std::unique_ptr<CDecompileContext> child = MakeChild(offset - 5);
    if (!child) return false;
    child->m_valueStack.CopyFrom(m_valueStack);
    child->m_originTags.CopyFrom(m_originTags);
    child->m_silent = 1;
    child->m_localNames.CopyFrom(m_localNames);
    bool ok = WalkChild(*child);
    snap.Restore();
    if (!ok || child->m_valueStack.Count() <= m_valueStack.Count()) return false;
    child->m_valueStack.Top(value);
    return true;
}

// Decompiles a range of this context's bytes in a child and gives its text: the
// source it wrote, or its top value when it wrote none, cut at the first ";".
static std::string PartText(C& ctx, int start, int length, bool copyStack) {
    const CDecompileRun::Snapshot snap(ctx.m_run);
    std::unique_ptr<C> child = ctx.MakeChildAt(start, length);
    if (!child) return std::string();
    ctx.m_run.asCodeOffset = child->m_runStart;
    child->m_indent = 0;
    child->m_childOfLoop = 0;
    if (copyStack) {
        child->m_valueStack.CopyFrom(ctx.m_valueStack);
        child->m_originTags.CopyFrom(ctx.m_originTags);
    }
    WalkChild(*child);
    snap.Restore();
    std::string text = child->m_source.Str();
    if (text.empty()) child->m_valueStack.Top(text);
    C::CutAtSemicolon(text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

static std::string PartText(C& ctx, int start, int length, bool copyStack);

// ---- || tests that branch into the block ----------------------------------------------

namespace {
// Codes that only compute a value from values.
bool ComputesAValue(uint8_t code) {
    switch (code) {
    case kActionPush: case kActionGetVariable: case kActionGetMember: case kActionNot: case kActionLess2:
    case kActionGreater: case kActionEquals2: case kActionStrictEquals: case kActionAdd2: case kActionSubtract:
    case kActionMultiply: case kActionDivide: case kActionModulo: case kActionIncrement: case kActionDecrement:
    case kActionLess: case kActionEquals: case kActionAdd: case kActionCallFunction: case kActionCallMethod:
    case kActionTypeOf: case kActionBitAnd: case kActionBitOr: case kActionBitXor:
        return true;
    default:
        return false;
    }
}
}  // namespace

// "if (a || b) {x} else {y}" laid out as: a; If to x; b; Not; If to y; x; ...: every test
// but the last goes into the block when it holds, the last skips it. The If just read is
// the first test; its value is `first`.
bool CDecompileContext::StructureOrIntoBlock(int offset, const std::string& first) {
    const int cursor = Offset();
    const int block = cursor + offset;
    if (offset < 5 || block > m_input.Capacity() || InputByte(block - 5) != kActionIf) return false;
    const int skip = block + InputS16(block - 2);
    if (skip <= block || skip > m_input.Capacity()) return false;
    std::vector<std::pair<int, int>> tests;  // each later test's value: start and length
    int start = cursor;
    for (int pos = cursor; pos < block;) {
        const uint8_t code = InputByte(pos);
        const int end = pos + (code >= 0x80 ? 3 + InputU16(pos + 1) : 1);
        if (code == kActionIf) {
            const int target = end + InputS16(pos + 3);
            if (end != block && target != block) return false;
            if (pos == start) return false;
            tests.emplace_back(start, pos - start);
            start = end;
        } else if (!ComputesAValue(code)) {
            return false;
        }
        pos = end;
    }
    if (tests.empty() || start != block) return false;
    std::string condition = ChainOperand(first, false);
    for (size_t i = 0; i < tests.size(); ++i) {
        std::string value = PartText(*this, tests[i].first, tests[i].second, false);
        if (value.empty()) return false;
        if (i + 1 == tests.size()) NegateCondition(value);
        condition += "||" + ChainOperand(value, false);
    }
    SkipForward(offset);
    StructureIf(skip - block, condition);
    return true;
}

// ---- chains of loose tests ----------------------------------------------------------

namespace {
// One test of a chain: the Push record of its value (after the register in all tests but
// the first) and the input offset its branch goes to.
struct LooseTest {
    int push = 0;
    int target = 0;
};

int RecordLength(const C& ctx, int pos) { return ctx.InputByte(pos) >= 0x80 ? 3 + ctx.InputU16(pos + 1) : 1; }

// The bytes of a pushed value of each type after its type byte (strings end at a 0).
constexpr int kPushValueSizes[] = {-1, 4, 0, 0, 1, 1, 8, 4, 1, 2};

// The types of the values a Push record holds, or an empty list when it is cut.
std::vector<uint8_t> PushedTypes(const C& ctx, int pos) {
    const auto& kSizes = kPushValueSizes;
    std::vector<uint8_t> types;
    const int end = pos + RecordLength(ctx, pos);
    if (end > ctx.m_input.Capacity()) return {};
    for (int at = pos + 3; at < end;) {
        const uint8_t type = ctx.InputByte(at++);
        if (type >= std::size(kSizes)) return {};
        if (type == 0) {
            while (at < end && ctx.InputByte(at) != 0) ++at;
            ++at;
        } else {
            at += kSizes[type];
        }
        if (at > end) return {};
        types.push_back(type);
    }
    return types;
}

// The input offset of the Equals2 of a test at pos, or -1: a Push of one constant (with
// register reg before it when reg >= 0), or of a name read by GetVariable.
int LooseTestEquals(const C& ctx, int pos, int reg) {
    if (ctx.InputByte(pos) != kActionPush) return -1;
    const std::vector<uint8_t> types = PushedTypes(ctx, pos);
    const size_t registers = reg >= 0 ? 1 : 0;
    if (types.size() != registers + 1 || types.back() == 4) return -1;
    if (reg >= 0 && (types[0] != 4 || ctx.InputByte(pos + 4) != reg)) return -1;
    const int next = pos + RecordLength(ctx, pos);
    const bool name = types.back() == 0 || types.back() == 8 || types.back() == 9;
    return name && ctx.InputByte(next) == kActionGetVariable ? next + 1 : next;
}

// A test at pos followed by Equals2 and a forward If: its branch target, or -1.
int LooseTestTarget(const C& ctx, int pos, int reg) {
    const int equals = LooseTestEquals(ctx, pos, reg);
    if (equals < 0 || ctx.InputByte(equals) != kActionEquals2 || ctx.InputByte(equals + 1) != kActionIf) return -1;
    const int branch = ctx.InputS16(equals + 4);
    return branch > 0 ? equals + 6 + branch : -1;
}

// Whether the records of [start, end) line up with its end and every branch among them
// stays inside, but for a last Jump to `exit`; `jumpsOut` tells whether there is one.
bool IsClosedBlock(const C& ctx, int start, int end, int exit, bool& jumpsOut) {
    jumpsOut = false;
    int pos = start;
    while (pos < end) {
        const uint8_t code = ctx.InputByte(pos);
        const int length = RecordLength(ctx, pos);
        if (code == kActionJump || code == kActionIf) {
            const int target = pos + length + ctx.InputS16(pos + 3);
            jumpsOut = code == kActionJump && pos + length == end && target == exit;
            if (!jumpsOut && (target < start || target > end)) return false;
        }
        pos += length;
    }
    return pos == end;
}

bool IsPreloadedName(const std::string& name) {
    for (const char* preloaded : {"this", "arguments", "super", "_root", "_parent", "_global"})
        if (name == preloaded) return true;
    return false;
}
}  // namespace

static void DecompileClosedBlock(C& ctx, int length);

bool CDecompileContext::StructureLooseTestChain(int reg, const std::string& name, const std::string& value) {
    std::vector<LooseTest> tests;
    int pos = Offset();
    for (int target = LooseTestTarget(*this, pos, -1); target > 0; target = LooseTestTarget(*this, pos, reg)) {
        tests.push_back({pos, target});
        pos = LooseTestEquals(*this, pos, tests.size() == 1 ? -1 : reg) + 6;  // past Equals2 and If
    }
    if (tests.size() < 2) return false;
    const int noMatch = pos;
    // Each block ends with a jump to where all of them meet, but the last one, which may
    // run into it; targets in the order of the blocks.
    const int firstTarget = tests.front().target;
    if (firstTarget - 5 <= noMatch || InputByte(firstTarget - 5) != kActionJump) return false;
    const int exit = firstTarget + InputS16(firstTarget - 2);
    if (exit < tests.back().target || exit > m_input.Capacity()) return false;
    struct Block {
        int start = 0;
        int end = 0;
        bool jumpsOut = false;  // ends with a jump to the exit
    };
    std::vector<Block> blocks;  // the block of each test, then the one for no match
    for (size_t i = 0; i < tests.size(); ++i) {
        const int end = i + 1 < tests.size() ? tests[i + 1].target : exit;
        if (end <= tests[i].target) return false;
        blocks.push_back({tests[i].target, end});
    }
    blocks.push_back({noMatch, firstTarget});
    for (Block& block : blocks) {
        if (!IsClosedBlock(*this, block.start, block.end, exit, block.jumpsOut)) return false;
        if (block.end != exit && !block.jumpsOut) return false;
    }
    const std::string declared = name.rfind("var ", 0) == 0 ? name.substr(4) : name;
    if (IsPreloadedName(declared)) return false;

    PopValue();
    DropOrigins(1);
    EmitStatementLine(name + " = " + value + ";");
    const int cursor = Offset();
    const int runCursor = m_run.asCodeOffset;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i < tests.size()) {
            const LooseTest& t = tests[i];
            const int equals = LooseTestEquals(*this, t.push, i == 0 ? -1 : reg);
            const std::string constant = PartText(*this, t.push, equals - t.push, false);
            EmitLine((i == 0 ? "if (" : "} else if (") + declared + " == " + constant + "){\r\n", "");
        } else {
            EmitLine("} else {\r\n", "");
        }
        const Block& block = blocks[i];
        m_input.Advance(block.start - Offset());
        m_run.asCodeOffset = runCursor + block.start - cursor;
        ++m_indent;
        DecompileClosedBlock(*this, block.end - block.start - (block.jumpsOut ? 5 : 0));
        --m_indent;
    }
    EmitLine("}\r\n", "");
    m_input.Advance(exit - Offset());
    m_run.asCodeOffset = runCursor + exit - cursor;
    return true;
}

// ---- switch as a chain of StrictEquals tests ------------------------------------------

namespace {
using CaseTest = C::CaseTest;

// A case test at pos: records that only compute values, StrictEquals and a forward If.
bool ReadCaseTest(const C& ctx, int pos, int limit, CaseTest& test) {
    test.start = pos;
    const auto testEnds = [&](int at) {
        return ctx.InputByte(at) == kActionStrictEquals && ctx.InputByte(at + 1) == kActionIf;
    };
    while (pos < limit && !testEnds(pos) && ComputesAValue(ctx.InputByte(pos))) pos += RecordLength(ctx, pos);
    if (pos == test.start || ctx.InputByte(pos) != kActionStrictEquals || ctx.InputByte(pos + 1) != kActionIf)
        return false;
    test.equals = pos;
    const int branch = ctx.InputS16(pos + 4);
    test.target = pos + 6 + branch;
    return branch >= 0 && test.target <= limit;
}
}  // namespace

bool CDecompileContext::IsLoopContinuePoint(long long runTarget) const {
    return !m_run.loopEnds.empty() && IsContinuePointOf(m_run.loopEnds.back(), runTarget);
}

bool CDecompileContext::IsContinuePointOf(int loopEnd, long long runTarget) const {
    // (A jump to the next record may be one: a continue right before the step.)
    if (runTarget < m_run.asCodeOffset) return false;
    const int back = loopEnd - 5;
    const uint8_t closing = m_run.ByteAt(back);
    const int16_t backOffset = static_cast<int16_t>(m_run.ByteAt(back + 3) | (m_run.ByteAt(back + 4) << 8));
    if ((closing != kActionJump && closing != kActionIf) || backOffset >= 0 || runTarget > back) return false;
    // Between the target and the closing branch only straight code: the step, the test.
    for (long long pos = runTarget; pos < back;) {
        const uint8_t code = m_run.ByteAt(static_cast<int>(pos));
        switch (code) {
        case kActionEnd: case kActionJump: case kActionIf: case kActionTry: case kActionWith:
        case kActionDefineFunction: case kActionDefineFunction2: case kActionReturn: case kActionThrow:
            return false;
        default:
            break;
        }
        pos += code >= 0x80 ? 3 + (m_run.ByteAt(static_cast<int>(pos) + 1) | (m_run.ByteAt(static_cast<int>(pos) + 2) << 8)) : 1;
        if (pos > back) return false;
    }
    return true;
}

bool CDecompileContext::JumpToOuterLoop(long long runTarget) {
    const auto& ends = m_run.loopEnds;
    const bool switchInside = !m_run.switchExits.empty() && m_run.switchLoopDepths.back() == ends.size();
    // The innermost loop that the jump leaves or goes round again takes it; its own
    // break (but out of a switch) and continue need no name.
    for (size_t k = ends.size(); k-- > 0;) {
        const bool innermost = k + 1 == ends.size();
        if (ends[k] == runTarget) {
            const bool named = !innermost || switchInside;
            EmitLine(named ? "break " + m_run.LoopLabelName(ends[k]) + ";" : std::string("break;"), "\r\n");
            return true;
        }
        if (IsContinuePointOf(ends[k], runTarget)) {
            if (innermost) return false;
            NoteStepOfLoop(ends[k], static_cast<int>(runTarget));
            EmitLine("continue " + m_run.LoopLabelName(ends[k]) + ";", "\r\n");
            return true;
        }
    }
    return false;
}

namespace {
// The record after pos for a scan of statements: a function's body and a try
// statement's bodies are stepped over.
int NextStatementRecord(const C& ctx, int pos) {
    if (ctx.InputByte(pos) != kActionTry) return ctx.NextRecordOverBodies(pos);
    const int flags = ctx.InputByte(pos + 3);
    int end = pos + RecordLength(ctx, pos) + ctx.InputU16(pos + 4);
    if (flags & 0x01) end += ctx.InputU16(pos + 6);
    if (flags & 0x02) end += ctx.InputU16(pos + 8);
    return end;
}

// The registers the Push records of this context's bytes read.
std::bitset<256> RegistersPushed(const C& ctx) {
    std::bitset<256> read;
    for (int pos = 0; pos < ctx.m_input.Capacity(); pos += RecordLength(ctx, pos)) {
        if (ctx.InputByte(pos) != kActionPush) continue;
        const std::vector<uint8_t> types = PushedTypes(ctx, pos);
        int at = pos + 3;
        for (uint8_t type : types) {
            if (type == 4) read.set(ctx.InputByte(at + 1));
            if (type == 0) {
                at += 1;
                while (at < pos + RecordLength(ctx, pos) && ctx.InputByte(at) != 0) ++at;
                at += 1;
            } else {
                at += 1 + kPushValueSizes[type];
            }
        }
    }
    return read;
}

// Whether a Push of this context's bytes reads the register (one scan per context).
bool ReadsRegister(const C& ctx, uint8_t reg) {
    if (!ctx.m_registersPushed) ctx.m_registersPushed = RegistersPushed(ctx);
    return ctx.m_registersPushed->test(reg);
}
}  // namespace

// Where a switch that starts here ends at the latest: the innermost open block's end or
// this walk's; -1 when that block has ended already.
int CDecompileContext::SwitchLimit() const {
    int limit = m_input.Capacity();
    int run = 0, len = 0;
    if (m_blockEnds.Top(run, len)) {
        const long long end = static_cast<long long>(run) + len - m_run.asCodeOffset + Offset();
        if (end < Offset()) return -1;
        limit = static_cast<int>(std::min<long long>(limit, end));
    }
    return limit;
}

bool CDecompileContext::StructureSwitchChain(int offset, const std::string& firstTest) {
    constexpr size_t kMostCases = 1024;
    const int cursor = Offset();
    const int limit = SwitchLimit();
    std::vector<CaseTest> tests{{cursor, cursor, cursor + offset}};
    if (limit < 0 || offset < 0 || tests[0].target > limit) return false;
    int pos = cursor;
    for (CaseTest t; tests.size() < kMostCases && ReadCaseTest(*this, pos, limit, t); pos = t.equals + 6)
        tests.push_back(t);
    std::string subject, value;
    SplitCaseTest(firstTest, subject, value);
    return WriteSwitch(subject, value, tests, pos);
}

// A switch without cases: the stored value dropped ("StoreRegister; Pop") and a jump to
// the default's body, where no if block ends. The jump was just read.
bool CDecompileContext::StructureDefaultOnlySwitch(int offset) {
    if (offset < 0 || CodeBack(2) != kActionPop || CodeBack(3) != kActionStoreRegister) return false;
    // A jump to the step or test of the loop around it is that loop's continue.
    if (IsLoopContinuePoint(static_cast<long long>(m_run.asCodeOffset) + offset)) return false;
    int run = 0, len = 0;
    if (m_blockEnds.Top(run, len) && static_cast<long long>(run) + len == m_run.asCodeOffset) return false;
    // The value stored for the tests is read by none (a variable in a register is).
    const int stored = Offset() - 5 - 1 - 4;
    if (InputByte(stored) != kActionStoreRegister || ReadsRegister(*this, InputByte(stored + 3))) return false;
    return WriteSwitch("0", std::string(), {}, Offset() - 5);
}

bool CDecompileContext::WriteSwitch(const std::string& subject, std::string value,
                                    const std::vector<CaseTest>& tests, int pos) {
    SwitchLayout layout;
    if (!LayOutSwitch(tests, pos, layout)) return false;
    // The labels in the order they stand; a default shares its place with cases.
    std::vector<std::pair<int, std::string>> labels;
    for (size_t i = 0; i < tests.size(); ++i) {
        if (i > 0) value = PartText(*this, tests[i].start, tests[i].equals - tests[i].start, false);
        if (value.empty()) return false;
        labels.push_back({tests[i].target, "case " + Paren(value) + ":"});
    }
    // (A default that stands where the switch ends is none.)
    if (layout.hasDefault && layout.dispatch != layout.end) labels.push_back({layout.dispatch, "default:"});
    std::stable_sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (labels.empty() || labels.front().first != pos + 5) return false;

    const int cursor = Offset();
    const int end = layout.end;
    EmitLine("switch (" + subject + ") {", "\r\n");
    const int runCursor = m_run.asCodeOffset;
    m_run.switchExits.push_back(runCursor + end - cursor);
    m_run.switchLoopDepths.push_back(m_run.loopEnds.size());
    ++m_indent;
    for (size_t i = 0; i < labels.size(); ++i) {
        EmitLine(labels[i].second, "\r\n");
        const int from = labels[i].first;
        const int to = i + 1 < labels.size() ? labels[i + 1].first : end;
        if (to <= from || from >= end) continue;
        m_input.Advance(from - Offset());
        m_run.asCodeOffset = runCursor + from - cursor;
        ++m_indent;
        DecompileClosedBlock(*this, to - from);
        --m_indent;
    }
    --m_indent;
    m_run.switchExits.pop_back();
    m_run.switchLoopDepths.pop_back();
    EmitLine("}", "\r\n");
    m_input.Advance(end - Offset());
    m_run.asCodeOffset = runCursor + end - cursor;
    return true;
}

bool CDecompileContext::LayOutSwitch(const std::vector<CaseTest>& tests, int pos, SwitchLayout& layout) const {
    const int cursor = Offset();
    int limit = SwitchLimit();
    if (limit < 0 || InputByte(pos) != kActionJump || InputS16(pos + 3) < 0) return false;
    const int bodies = pos + 5;
    // A loop around the switch whose closing jump back comes first ends it there at the
    // latest: the innermost such loop starts last, and its last jump back closes it.
    // (A do-while's closing If tests a value computed right before it: the switch ends
    // where that value starts.)
    int loopStart = -1, closer = -1, valueStart = bodies;
    uint8_t previous = 0;
    for (int at = bodies; at < limit; previous = InputByte(at), at = NextStatementRecord(*this, at)) {
        const uint8_t code = InputByte(at);
        const bool forward = InputS16(at + 3) >= 0;
        const bool partOfAValue = ComputesAValue(code) || code == kActionPushDuplicate ||
                                  (code == kActionIf && forward) || (code == kActionPop && previous == kActionIf);
        if (code != kActionJump && code != kActionIf) {
            if (!partOfAValue) valueStart = NextStatementRecord(*this, at);
            continue;
        }
        const int target = at + RecordLength(*this, at) + InputS16(at + 3);
        if (target >= bodies || target < loopStart) {
            if (!partOfAValue) valueStart = NextStatementRecord(*this, at);
            continue;
        }
        loopStart = target;
        closer = code == kActionIf ? valueStart : at;
        valueStart = NextStatementRecord(*this, at);
    }
    if (closer >= 0) limit = closer;
    // (A jump that ends a body goes where this walk ends.)
    const bool toWalkEnd = std::find(m_run.bodyEndJumps.begin(), m_run.bodyEndJumps.end(),
                                     m_run.asCodeOffset + pos - cursor) != m_run.bodyEndJumps.end();
    const int dispatch = toWalkEnd ? std::max(bodies, limit) : bodies + InputS16(pos + 3);
    int lastCase = bodies;
    for (const CaseTest& t : tests) {
        if (t.target < bodies) return false;
        lastCase = std::max(lastCase, t.target);
    }
    if (dispatch > limit) return false;

    // Forward jumps of the bodies: breaks go past the last label to the switch's end, the
    // nearest place they go (a continue goes farther, or to the same place: to the loop
    // step right after the switch, where a break goes too).
    // (A jump whose end a forward If goes to jumps over an else part or the false part
    // of a conditional value: no break.)
    std::vector<int> ifTargets;
    for (int at = bodies; at < limit; at = NextStatementRecord(*this, at))
        if (InputByte(at) == kActionIf && InputS16(at + 3) >= 0)
            ifTargets.push_back(at + RecordLength(*this, at) + InputS16(at + 3));
    std::sort(ifTargets.begin(), ifTargets.end());
    // The loops that start in the bodies, by their closing branch back: an end inside one
    // is none (its branch back comes after it), and a jump to the end of one around it
    // is its break.
    std::vector<std::pair<int, int>> branchesBack;  // where, and the target in the bodies
    for (int at = bodies; at < limit; at = NextStatementRecord(*this, at)) {
        const uint8_t code = InputByte(at);
        if ((code != kActionJump && code != kActionIf) || InputS16(at + 3) >= 0) continue;
        const int target = at + RecordLength(*this, at) + InputS16(at + 3);
        if (target >= bodies) branchesBack.emplace_back(at, target);
    }
    auto breaksALoop = [&](int at, int target) {
        return std::any_of(branchesBack.begin(), branchesBack.end(),
                           [&](const auto& b) { return b.first + 5 == target && b.second <= at; });
    };
    // (The jump after a case test, StrictEquals and If, is a nested switch's way to its
    // default, and a jump back a loop's closing jump: no break.)
    auto firstJumpPast = [&](int from, int to, int past, bool orAt) {
        int found = -1;
        uint8_t before = 0, beforeThat = 0;
        for (int at = from; at < to && at < limit; beforeThat = before, before = InputByte(at),
                 at = NextStatementRecord(*this, at)) {
            if (InputByte(at) != kActionJump || std::binary_search(ifTargets.begin(), ifTargets.end(), at + 5)) continue;
            if (before == kActionIf && beforeThat == kActionStrictEquals) continue;
            const int target = at + RecordLength(*this, at) + InputS16(at + 3);
            if (target <= at || breaksALoop(at, target)) continue;
            if ((target > past || (orAt && target == past)) && target <= limit && (found < 0 || target < found))
                found = target;
        }
        return found;
    };
    // Whether every branch of [from, to) stays inside the switch (to `to` at most), goes
    // back, leaves the innermost block or continues the loop.
    auto closed = [&](int from, int to) {
        for (int at = from; at < to; at = NextStatementRecord(*this, at)) {
            const uint8_t code = InputByte(at);
            if (code != kActionJump && code != kActionIf) continue;
            const int target = at + RecordLength(*this, at) + InputS16(at + 3);
            const long long runTarget = static_cast<long long>(m_run.asCodeOffset) + target - cursor;
            if (target > to && target <= limit && !IsLoopContinuePoint(runTarget)) return false;
        }
        return true;
    };
    // Without a break the last case runs on into the rest of the block; a continue
    // jumps to the loop's step at its end, which stays out of the switch.
    // A jump out of the block that ends the rest (an if block's jump over its else part)
    // stays out of it too.
    auto straightTail = [&](int from) {
        int last = -1;
        for (int at = from; at < limit; last = at, at = NextStatementRecord(*this, at))
            if (IsLoopContinuePoint(static_cast<long long>(m_run.asCodeOffset) + at - cursor)) return at;
        const bool jumpsOut = last >= 0 && InputByte(last) == kActionJump &&
                              NextStatementRecord(*this, last) == limit && InputS16(last + 3) > 0;
        return jumpsOut ? last : limit;
    };
    // Past the last case the jump past the tests goes to the end unless a jump goes on
    // past it (a break of the default's body, or of a case before); every test and the
    // dispatch going to the first body's place with no jump on is an empty switch.
    const bool dispatchIsEnd = (dispatch > lastCase && firstJumpPast(bodies, limit, dispatch, false) < 0) ||
                               (!tests.empty() && dispatch == bodies && lastCase == bodies &&
                                firstJumpPast(bodies, limit, bodies, false) < 0);
    const int lastLabel = dispatchIsEnd ? lastCase : std::max(lastCase, dispatch);
    int end = dispatchIsEnd ? dispatch : firstJumpPast(bodies, lastLabel, lastLabel, true);
    constexpr int kMostTries = 64;
    // A switch nested in a case breaks to its own end, which may be a later label of this
    // one: when a jump goes farther, the switch ends at a place farther on.
    for (int tries = 0; !dispatchIsEnd && end >= 0 && !closed(bodies, end) && tries < kMostTries; ++tries) {
        const int next = firstJumpPast(bodies, lastLabel, end, false);
        if (next < 0) break;
        end = next;
    }
    // A jump there to the step of the loop around is a continue or a break of a switch that
    // ends the loop body: ending the switch at its last label keeps the same meaning and
    // leaves the statements after it to the loop.
    const auto toLoopStep = [&](int at) {
        return IsLoopContinuePoint(static_cast<long long>(m_run.asCodeOffset) + at - cursor);
    };
    // (Unless a jump after the last label goes on past that break to another point of the
    // loop's end: that one is the continue, and the break stays the switch's. Again the
    // jump after a case test is a nested switch's way to its default.)
    const auto continuesPast = [&](int from, int to) {
        uint8_t before = 0, beforeThat = 0;
        for (int at = from; at < to; beforeThat = before, before = InputByte(at), at = NextStatementRecord(*this, at)) {
            if (InputByte(at) != kActionJump || (before == kActionIf && beforeThat == kActionStrictEquals)) continue;
            const int target = at + 5 + InputS16(at + 3);
            if (target > to && toLoopStep(target)) return true;
        }
        return false;
    };
    const auto splitsALoop = [&](int at) {
        return std::any_of(branchesBack.begin(), branchesBack.end(),
                           [at](const auto& b) { return b.first >= at && b.second < at; });
    };
    // No case before the last breaks: the first jump of the last case that closes it,
    // else the rest of the block (a bounded number of tries).
    for (int from = lastLabel, tries = 0; end < 0; ++tries) {
        const int next = tries < kMostTries ? firstJumpPast(lastLabel, limit, from, false) : -1;
        if (next < 0) end = straightTail(lastLabel);
        else if (closed(bodies, next) && !splitsALoop(next)) end = next;
        else from = next;
        if (end >= 0 && end != lastLabel && toLoopStep(end) && closed(bodies, lastLabel) &&
            (next < 0 || !continuesPast(lastLabel, end)))
            end = lastLabel;
    }
    if (!closed(bodies, end)) return false;
    layout = {dispatch, end, !dispatchIsEnd};
    return true;
}

bool CDecompileContext::BuildConditionalExpression(int offset, std::string& condition) {
    // The branch goes to the true part when the condition holds, negated or not, so the
    // condition stays as it is.
    const int cursor = Offset();
    int target = cursor + offset;
    bool chained = false;
    for (int guard = 0; guard < 16 && InputByte(target) == kActionIf && target > cursor; ++guard) {
        std::string top = PartText(*this, cursor, target - cursor, true);
        condition += (CodeBack(3) == kActionPushDuplicate) ? "&&" : "||";
        condition += top;
        m_valueStack.Drop();
        DropOrigins(1);
        int next = target + 5 + InputS16(target + 3);
        chained = true;
        if (next <= target) return false;
        target = next;
    }
    if (InputByte(target - 5) != kActionJump) return false;
    const int jump = InputS16(target - 2);
    if (jump < 0 || target - 5 < cursor) return false;
    std::string falsePart = PartText(*this, cursor, target - 5 - cursor, false);
    std::string truePart = PartText(*this, target, jump, false);
    if (m_conditionOpen && !m_condition.empty()) {
        condition = ClosedChain(condition);
    }
    if (NeedsParentheses(condition) || chained) {
        if (!(condition.size() >= 2 && condition.front() == '(' && condition.back() == ')') || chained)
            condition = "(" + condition + ")";
    }
    std::string value = condition + "?" + Paren(truePart) + ":" + Paren(falsePart);
    PushValue(std::move(value), ValueOrigin::kConditionalExpression);
    // Continue after the true part.
    SkipForward(target + jump - Offset());
    if (m_source.EndsWith("else if ")) {
        // The else part stays a block around the statement that uses the value.
        m_source.Truncate(m_source.Length() - 3);
        m_source.Append("{\r\n", 3);
        m_blockEnds.Push(m_elseCloser.first, m_elseCloser.second, "}\r\n");
        ++m_indent;
        m_conditionOpen = 0;
    } else if (m_source.EndsWith("if")) {
        int cut = 2;
        const std::string& text = m_source.Str();
        int tabs = 0;
        while (tabs < m_indent && static_cast<int>(text.size()) - cut - 1 >= 0 &&
               text[text.size() - static_cast<size_t>(cut) - 1] == '\t') {
            ++cut;
            ++tabs;
        }
        m_source.Truncate(m_source.Length() - cut);
        m_conditionOpen = 0;
    }
    return true;
}

bool CDecompileContext::BuildConditional(int offset, const std::string& /*value*/, std::string& text) {
    std::string copy = text;
    if (!BuildConditionalExpression(offset, copy)) return false;
    EndListingLine();
    text = copy;
    return true;
}

// ---- ActionScript 2 classes and interfaces ------------------------------------------

bool CDecompileContext::ReconstructInterface(int offset, const std::string& condition) {
    if (m_actionCount <= 4) return false;
    if (CodeBack(5) != kActionPush || CodeBack(4) != kActionGetMember || CodeBack(3) != kActionNot ||
        CodeBack(2) != kActionNot)
        return false;
    const int target = Offset() + offset;
    if (offset < 0 || m_run.asCodeOffset + offset >= m_run.asCodeLen) return false;
    if (InputByte(target) != kActionPop || InputByte(target + 1) != 0 || InputByte(target - 1) == kActionCallFunction)
        return false;
    std::string text = condition;
    size_t at = text.find("!(!_global.");
    if (at != std::string::npos) text.erase(at, 11);
    if (!text.empty()) text.pop_back();
    std::string name;
    if (!StripParentheses(text, name)) name = text;
    EmitLine("interface " + name + "{}", "\r\n");
    SkipForward(offset + 1);
    return true;
}

bool CDecompileContext::ReconstructClass(int length, std::string name, std::string& out, const std::string& path) {
    m_classEnd = Offset() + length;
    m_inClass = 1;
    m_run.classRegisters.Clear();
    const bool isClass = InputByte(Offset() + length - 1) == kActionCallFunction;
    std::string keyword = isClass ? "class " : "interface ";
    if (!isClass) m_inInterface = 1;
    UnquoteName(name);
    std::string shortName = name;
    if (shortName.empty() && !path.empty()) {
        size_t dot = path.rfind('.');
        shortName = dot == std::string::npos ? path : path.substr(dot + 1);
    }
    EmitLine(keyword + shortName + "{\r\n", "");
    m_classEnd = length;
    m_run.classMembers.Clear();
    ++m_indent;
    DecompileFunctionBlock(length, true, 0);
    --m_indent;

    m_run.classMembers.RemoveDuplicates();
    const std::string text = m_source.Str();
    size_t brace = text.find('{');
    std::string body = brace == std::string::npos ? std::string() : text.substr(std::min(text.size(), brace + 3));
    // The class path that the body recorded names the class; without one the guard's
    // name stands.
    std::string path2 = (m_useHeaderAlt && !m_run.classHeaderAlt.empty()) ? m_run.classHeaderAlt : m_run.classHeader;
    m_useHeaderAlt = 0;
    std::string header = keyword + (path2.empty() ? shortName : path2);
    for (size_t at; (at = header.find("_global.")) != std::string::npos;) header.erase(at, 8);
    out = header;
    m_source.Truncate(0);
    ChargeText(header.size() + body.size() + 8);
    m_source.Append(header);
    m_source.Append("{\r\n", 3);
    for (const auto& node : m_run.classMembers.Nodes()) {
        if (!m_run.classMethods.Contains(node.text)) EmitLine("\tvar " + node.text + ";\r\n", "");
    }
    m_source.Append(body);
    m_source.Append("}\r\n", 3);
    m_inClass = 0;
    m_inInterface = 0;
    m_classEnd = 0;
    m_run.classMembers.Clear();
    m_run.classHeader.clear();
    m_run.classHeaderAlt.clear();
    SkipForward(1);
    m_useHeaderAlt = 0;
    return true;
}

bool CDecompileContext::IsTypedCatchPattern(int /*offset*/) const {
    if (!m_catchInRegister || m_actionCount <= 7) return false;
    static constexpr int kPattern[7] = {kActionPush,          kActionGetVariable, kActionPush,   kActionCastOp,
                                        kActionPushDuplicate, kActionPush,        kActionEquals2};
    for (int i = 0; i < 7; ++i) {
        if (CodeBack(8 - i) != kPattern[i]) return false;
    }
    return true;
}

bool CDecompileContext::IsClassGuardPattern(int offset) const {
    if (offset < 0) return false;
    const int target = Offset() + offset;
    return InputByte(target) == kActionPop && InputByte(target - 1) == kActionCallFunction &&
           InputByte(target + 1) == 0;
}

// ---- child-context builders ---------------------------------------------------------

// A child's blocks cannot outlive its range: the closers still pending when its walk
// ends (a block whose end lies on or past the range's end) and a tellTarget block left
// open are written at the end of its text.
static void CloseChildBlocks(C& child) {
    std::string text;
    while (!child.RunStopped() && child.m_blockEnds.PopText(text)) {
        --child.m_indent;
        child.EmitLine(text, "");
    }
    for (; child.m_tellTargetCount > 0; --child.m_tellTargetCount) child.EmitLine("}", "\r\n");
}

// A block in a child whose open blocks all close inside it.
static void DecompileClosedBlock(C& ctx, int length) {
    const int n = ctx.ClampToInput(length);
    if (n < 1) return;
    std::unique_ptr<C> child = ctx.MakeChild(n);
    if (!child) {
        ctx.SkipForward(n);
        return;
    }
    child->DecompileActionRange(nullptr, n);
    CloseChildBlocks(*child);
    ctx.MergeChild(*child, n, true);
}

void CDecompileContext::DecompileCaseBlock(int length) {
    int n = ClampToInput(length);
    if (n < 1) return;
    std::unique_ptr<CDecompileContext> child = MakeChild(n);
    if (!child) {
        SkipForward(n);
        return;
    }
    child->m_jumpTarget.CopyFrom(m_jumpTarget);
    child->DecompileActionRange(nullptr, n);
    CloseChildBlocks(*child);
    MergeChild(*child, n, true);
}

void CDecompileContext::DecompileValueBlock(int length, std::string& text) {
    int n = ClampToInput(length);
    if (n < 1) return;
    std::unique_ptr<CDecompileContext> child = MakeChild(n);
    if (!child) {
        SkipForward(n);
        return;
    }
    child->DecompileActionRange(nullptr, n);
    std::string top;
    child->m_valueStack.Top(top);
    const bool andJoin = EndsWith(text, "&&");
    if (andJoin || EndsWith(text, "||")) {
        // Both operands bracketed as the join needs.
        const std::string left = text.substr(0, text.size() - 2);
        text = ChainOperand(left, andJoin) + (andJoin ? "&&" : "||") + ChainOperand(top, andJoin);
    } else {
        text += top;
    }
    if (!m_valueStack.IsEmpty()) m_valueStack.Drop();
    else PushOrigin(ValueOrigin::kConditionalExpression);
    if (text.size() > kMaxValueText) text.resize(kMaxValueText);
    ChargeText(text.size());
    m_valueStack.Push(text);
    MergeChild(*child, n, false);
}

// A function's body in a child one level deeper; returns its source text.
static std::string FunctionBodyText(C& ctx, int length, bool copyStack, bool deeper, bool registerPattern, int n,
                                    std::unique_ptr<C>& child, bool ownThis = false) {
    child = ctx.MakeChild(n);
    if (!child) return std::string();
    // A function literal has a this of its own: inside it the class forms (members of
    // this by their bare names) would name other things.
    if (ownThis) child->m_inClass = 0;
    child->m_functionEndRun = ctx.m_run.asCodeOffset + n;
    if (deeper) ++child->m_indent;
    if (copyStack) {
        child->m_valueStack.CopyFrom(ctx.m_valueStack);
        child->m_originTags.CopyFrom(ctx.m_originTags);
    }
    if (registerPattern) {
        child->m_registerPattern.m_start = ctx.m_run.asCodeOffset;
        child->m_registerPattern.m_length = length;
    }
    // Breaks and continues inside the body never leave it: the loops and switches
    // around the definition are out of its reach while it is walked.
    CDecompileRun& run = ctx.m_run;
    std::vector<int> loopStarts, loopEnds, switchExits;
    std::vector<size_t> switchLoopDepths;
    loopStarts.swap(run.loopStarts);
    loopEnds.swap(run.loopEnds);
    switchExits.swap(run.switchExits);
    switchLoopDepths.swap(run.switchLoopDepths);
    child->DecompileActionRange(nullptr, n);
    CloseChildBlocks(*child);
    run.loopStarts.swap(loopStarts);
    run.loopEnds.swap(loopEnds);
    run.switchExits.swap(switchExits);
    run.switchLoopDepths.swap(switchLoopDepths);
    return child->m_source.Str();
}

void CDecompileContext::DecompileFunctionBlock(int length, bool copyStack, int type) {
    const bool value = type == 1 || type == 2;
    int n = ClampToInput(length);
    std::string tabs(static_cast<size_t>(std::clamp(m_indent, 0, 256)), '\t');
    if (n < 1) {
        if (value) PushValue(" function() {\r\n " + tabs + "}", ValueOrigin::kFunctionValue);
        return;
    }
    std::unique_ptr<CDecompileContext> child;
    std::string body = FunctionBodyText(*this, length, copyStack, value, false, n, child);
    if (!child) {
        SkipForward(n);
        if (value) PushValue(" function() {\r\n " + tabs + "}", ValueOrigin::kFunctionValue);
        return;
    }
    if (value) {
        MergeChild(*child, n, false);
        PushValue(" function() {\r\n " + body + tabs + "}", ValueOrigin::kFunctionValue);
    } else {
        MergeChild(*child, n, true);
    }
}

void CDecompileContext::DecompileFunctionValue(int length, int type, const std::string& prefix) {
    int n = ClampToInput(length);
    std::string tabs(static_cast<size_t>(std::clamp(m_indent, 0, 256)), '\t');
    if (n < 1) {
        PushValue(prefix + "{}", ValueOrigin::kFunctionValue);
        return;
    }
    std::unique_ptr<CDecompileContext> child;
    std::string body = FunctionBodyText(*this, length, false, type == 1 || type == 2, type == 1, n, child, true);
    if (!child) {
        SkipForward(n);
        PushValue(prefix + "{}", ValueOrigin::kFunctionValue);
        return;
    }
    MergeChild(*child, n, false);
    PushValue(prefix + "{" + body + tabs + "}", ValueOrigin::kFunctionValue);
}

}  // namespace quillon
