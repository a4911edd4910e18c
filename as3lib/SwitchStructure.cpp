// Switch statements rebuilt from the shapes compilers emit: a lookupswitch after a
// dispatch of strict-equals tests, a lookupswitch indexed by the value itself, and a
// chain of ifstricteq branches. Case bodies are written in the order of their code,
// so that a body falling through runs into the one after it in the text too.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "MethodBody.h"
#include "TextUtil.h"

namespace Ostrelin {

void DecompilerModule::SkipToNextTest(int32_t offset)
{
    if (offset < 0)
        return;  // the cursor never moves back
    uint64_t position = m_cursor + static_cast<uint64_t>(offset);
    if (IsOpcode(ByteAt(static_cast<int64_t>(position)), Opcode::Jump)) {
        int32_t jump = S24At(static_cast<int64_t>(position) + 1);
        if (jump >= 0)
            position += 4 + static_cast<uint64_t>(jump);
    }
    m_cursor = position;
}

void SwitchState::BuildCaseRanges(uint64_t lookupPosition)
{
    // Each case body runs from its start to the next case start in the code (or to
    // the end of the case bodies), so ranges never overlap and a default placed
    // between the cases keeps its body too. Cases that share a start (grouped
    // labels) all but the last get an empty body. Starts outside the case bodies
    // give no range.
    caseRanges.assign(rangeCount, CaseRange());
    std::vector<int64_t> starts(rangeCount, -1);
    std::vector<int64_t> sorted;
    sorted.reserve(rangeCount);
    for (size_t i = 0; i < rangeCount; ++i) {
        int64_t start = static_cast<int64_t>(lookupPosition) + caseOffsets[i];
        if (start < static_cast<int64_t>(bodiesStart) || start > static_cast<int64_t>(endOfBodies))
            continue;
        starts[i] = start;
        sorted.push_back(start);
    }
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::map<int64_t, size_t> lastWithStart;
    for (size_t i = 0; i < rangeCount; ++i) {
        if (starts[i] >= 0)
            lastWithStart[starts[i]] = i;
    }
    for (size_t i = 0; i < rangeCount; ++i) {
        if (starts[i] < 0)
            continue;
        auto next = std::upper_bound(sorted.begin(), sorted.end(), starts[i]);
        int64_t end = next == sorted.end() ? static_cast<int64_t>(endOfBodies) : *next;
        caseRanges[i].start = static_cast<uint64_t>(starts[i]);
        caseRanges[i].length = lastWithStart[starts[i]] == i ? static_cast<uint64_t>(end - starts[i]) : 0;
        caseRanges[i].valid = true;
    }
}

void SwitchState::Clear()
{
    expression.clear();
    caseCount = 0;
    rangeCount = 0;
    bodiesStart = 0;
    endOfBodies = 0;
    caseValues.clear();
    caseIndices.clear();
    caseBodies.clear();
    caseOffsets.clear();
    caseRanges.clear();
    savedStack.Clear();
}

void DecompilerModule::HandleLookupSwitch()
{
    uint64_t position = m_cursor - 1;
    int32_t defaultOffset = 0;
    uint32_t caseCount = 0;
    if (!ReadS24(defaultOffset) || !ReadU30(caseCount))
        return;
    StackNode index;
    PopNode(index);  // the case index
    uint64_t ranges = static_cast<uint64_t>(caseCount) + 1;
    if (ranges * 3 > m_codeLength - std::min(m_cursor, m_codeLength)) {
        m_cursor = std::max(m_codeLength, End());  // the offsets run past the body
        return;
    }
    std::vector<int32_t> offsets(static_cast<size_t>(ranges));
    for (auto& o : offsets)
        ReadS24(o);
    if (!m_inSwitch) {
        // No dispatch code was seen: the lookupswitch may come first, in front of the
        // case bodies it selects by the index itself.
        WriteIndexSwitch(position, defaultOffset, offsets, index);
        return;
    }

    m_switch.rangeCount = static_cast<size_t>(ranges);
    m_switch.caseOffsets = std::move(offsets);
    m_switch.BuildCaseRanges(position);

    uint64_t resume = m_cursor;
    DecompileCaseBodies(static_cast<int64_t>(m_cursor));
    AppendBlockText(StatementLabel(static_cast<int64_t>(m_switch.bodiesStart), true) + WriteSwitch());
    m_cursor = resume;
    m_inSwitch = false;
    m_switch.Clear();
}

// The register that the instruction before the jump at `jumpPosition` stores into, by
// name ("" when it is no setlocal): the value a switch's dispatch code compares.
std::string DecompilerModule::StoredBeforeJump(int64_t jumpPosition) const
{
    const int last = ByteAt(jumpPosition - 1);
    if (last >= OpcodeByte(Opcode::SetLocal0) && last <= OpcodeByte(Opcode::SetLocal3))
        return RegisterName(static_cast<uint32_t>(last - OpcodeByte(Opcode::SetLocal0)));
    if (IsOpcode(ByteAt(jumpPosition - 2), Opcode::SetLocal) && last >= 0 && last < 0x80)
        return RegisterName(static_cast<uint32_t>(last));
    return std::string();
}

// The common way out of case bodies laid out after their dispatch: the nearest place
// at or after the last case start that a jump in [from, lastStart) goes to, other than
// the targets of enclosing loops and switches; -1 when no jump goes there.
int64_t DecompilerModule::IndexSwitchExit(uint64_t from, uint64_t lastStart) const
{
    if (lastStart - from > kLoopTestWindow)
        return -1;
    int64_t exit = -1;
    int64_t after = -1;  // the nearest such place past the last case start
    // The switch ends inside the statements around it (a do-while loop walked in line):
    // a jump past their end leaves them too.
    int64_t within = static_cast<int64_t>(End());
    for (const JumpExit& around : m_exits) {
        if (around.breakTarget > static_cast<int64_t>(from))
            within = std::min(within, around.breakTarget);
    }
    int64_t p = static_cast<int64_t>(from);
    while (p >= 0 && p < static_cast<int64_t>(lastStart)) {
        const int op = ByteAt(p);
        if (op < 0)
            break;
        if (IsOpcode(op, Opcode::Jump)) {
            const int64_t target = p + 4 + S24At(p + 1);
            // (a break or continue of an enclosing statement leaves more than the switch)
            if (target >= static_cast<int64_t>(lastStart) && target <= within && JumpStatement(target).empty()) {
                if (exit < 0 || target < exit)
                    exit = target;
                int64_t testStart = -1;
                if (target > static_cast<int64_t>(lastStart) && (after < 0 || target < after) &&
                    LoopTailAt(target, testStart) < 0)
                    after = target;
            }
        }
        const int64_t next = SkipInstructionAt(p);
        if (next <= p)
            break;
        p = next;
    }
    m_budget->Spend(lastStart - from);
    // A jump to the last case start is the break of an inner switch or loop that ends
    // there, when a case body also jumps past it (the last case is not empty), other
    // than to the test of a loop around (a continue).
    return exit == static_cast<int64_t>(lastStart) && after >= 0 ? after : exit;
}

// Position after the first jump of offset 0 at or after `from` in this block that
// no earlier branch jumps over (the break that ends the last case body, not one inside
// a statement of that body), or after the first such break or continue of an enclosing
// statement; -1 when there is none nearby.
int64_t DecompilerModule::ClosingBreakAfter(int64_t from) const
{
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(End()), from + static_cast<int64_t>(kLoopTestWindow));
    int64_t p = from;
    int64_t furthest = from;  // the furthest forward target of the branches passed
    // a jump (not a conditional branch) goes there, and not to the test of a loop around
    // (such a jump is the loop's continue: the code there is no part of the body)
    bool jumpedTo = false;
    while (p >= 0 && p + 4 <= end) {
        const int op = ByteAt(p);
        // (a branch after it back into this code makes it the continue of a loop that
        // starts in it, not the end of the case)
        // (nor is the jump of 0 to the lookupswitch in the dispatch code of a switch)
        if (IsOpcode(op, Opcode::Jump) && S24At(p + 1) == 0 && p + 4 >= furthest && !BranchesBackInto(p + 4, from, p + 4) &&
            !DispatchesAt(p + 4)) {
            m_budget->Spend(static_cast<uint64_t>(p - from));
            return p + 4;
        }
        // (code after it that a jump of the body goes to is still the body's: the dispatch
        // code of a switch in it)
        if (IsOpcode(op, Opcode::Jump) && p + 4 >= furthest && p + 4 + S24At(p + 1) > p + 4 &&
            (((p + 4 > furthest || !jumpedTo) && !JumpStatement(p + 4 + S24At(p + 1)).empty()) ||
             (IfJumpsOver(p) && TestsBackTo(p + 4 + S24At(p + 1), from)))) {
            // a break or continue of an enclosing statement that nothing jumps over ends
            // the last body: the code after it is no part of the switch
            m_budget->Spend(static_cast<uint64_t>(p - from));
            return p + 4;
        }
        // (a conditional branch back before it closes a loop around the switch, which
        // ends before that loop's test)
        if (op >= 0 && IsConditionalBranch(static_cast<uint8_t>(op)) && p + 4 + S24At(p + 1) < from)
            break;
        if (op >= 0 && (IsConditionalBranch(static_cast<uint8_t>(op)) || IsOpcode(op, Opcode::Jump)) &&
            p + 4 + S24At(p + 1) > furthest && JumpStatement(p + 4 + S24At(p + 1)).empty()) {
            furthest = p + 4 + S24At(p + 1);
            jumpedTo = IsOpcode(op, Opcode::Jump) && !TestsBackTo(furthest, from);
        }
        const int64_t next = SkipInstructionAt(p);
        if (next <= p)
            break;
        p = next;
    }
    m_budget->Spend(static_cast<uint64_t>(std::max<int64_t>(0, p - from)));
    return -1;
}

// Whether the code at `from` is the end of a switch's dispatch code: a few instructions
// that neither branch nor store, then a lookupswitch going back to case bodies before
// `from`. (A lookupswitch going only forward starts a switch of its own after the code
// before `from`.)
bool DecompilerModule::DispatchesAt(int64_t from) const
{
    const int64_t p = FirstInstructionAfter(from, 4, [](int op) {
        return !IsConditionalBranch(static_cast<uint8_t>(op)) && !EndsTestCode(op);
    });
    return p >= 0 && p < static_cast<int64_t>(End()) && IsOpcode(ByteAt(p), Opcode::LookupSwitch) &&
           SwitchGoesInto(p, 0, from - 1);
}

// Whether a lookupswitch in [from, to) that goes only forward starts a switch of its own.
bool DecompilerModule::OpensSwitchIn(int64_t from, int64_t to) const
{
    int64_t p = from;
    bool found = false;
    while (!found && p >= 0 && p < to) {
        const int op = ByteAt(p);
        const int64_t next = SkipInstructionAt(p);
        if (op < 0 || next <= p)
            break;
        found = IsOpcode(op, Opcode::LookupSwitch) && !SwitchGoesInto(p, 0, p);
        p = next;
    }
    m_budget->Spend(static_cast<uint64_t>(std::max<int64_t>(0, p - from)));
    return found;
}

// Whether the jump at `jump` is the whole body of an if: the instruction before it is a
// conditional branch over it (`if (c) continue;`), not code that pushes a value.
bool DecompilerModule::IfJumpsOver(int64_t jump) const
{
    const int64_t branch = jump - 4;
    return branch >= 0 && IsConditionalBranch(static_cast<uint8_t>(std::max(0, ByteAt(branch)))) &&
           branch + 4 + S24At(branch + 1) == jump + 4;
}

// Whether the code at `from` is the test of a loop that starts before `before`: straight
// code up to a conditional branch back there (a do-while loop around, walked in line).
bool DecompilerModule::TestsBackTo(int64_t from, int64_t before) const
{
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(End()), from + kLoopTailWindow);
    int64_t p = from;
    bool found = false;
    while (p >= 0 && p + 4 <= end) {
        const int op = ByteAt(p);
        const int64_t next = SkipInstructionAt(p);
        if (op < 0 || next <= p || IsOpcode(op, Opcode::Jump) || IsOpcode(op, Opcode::Label) ||
            IsOpcode(op, Opcode::LookupSwitch))
            break;
        if (IsConditionalBranch(static_cast<uint8_t>(op))) {
            found = p + 4 + S24At(p + 1) < before;
            break;
        }
        p = next;
    }
    m_budget->Spend(static_cast<uint64_t>(std::max<int64_t>(0, p - from)));
    return found;
}

// Whether a branch in the code near `from` goes back into [low, high).
bool DecompilerModule::BranchesBackInto(int64_t from, int64_t low, int64_t high) const
{
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(End()), from + static_cast<int64_t>(kLoopTestWindow));
    int64_t p = from;
    bool found = false;
    while (!found && p >= 0 && p + 4 <= end) {
        const int op = ByteAt(p);
        const int64_t next = SkipInstructionAt(p);
        if (op < 0 || next <= p)
            break;
        if (IsConditionalBranch(static_cast<uint8_t>(op)) || IsOpcode(op, Opcode::Jump)) {
            const int64_t target = p + 4 + S24At(p + 1);
            found = target >= low && target < high;
        }
        p = next;
    }
    m_budget->Spend(static_cast<uint64_t>(std::max<int64_t>(0, p - from)));
    return found;
}

// The end of case bodies that start at `bodiesStart`, the last at `lastStart`, entered
// at `defaultStart` when no case matches: where the bodies' jumps go, else the break
// that ends the last body, else the default (bodies that all fall through into a
// default that comes last run what follows it the same way), else the test of a loop
// around the switch, else the end of this block. -1 when the default lies past the end.
int64_t DecompilerModule::SwitchExit(int64_t bodiesStart, int64_t lastStart, int64_t defaultStart) const
{
    int64_t exit = IndexSwitchExit(static_cast<uint64_t>(bodiesStart), static_cast<uint64_t>(lastStart));
    int64_t testStart = -1;
    if (exit > lastStart && LoopTailAt(exit, testStart) >= 0) {
        // Jumps into the code before the test of a loop around may be its continues:
        // a break that ends the last body before there ends the switch.
        if (const int64_t closing = ClosingBreakAfter(lastStart); closing >= 0 && closing < exit)
            exit = closing;
    }
    const bool noBodyJumpsOut = exit < 0;
    if (exit < 0)
        exit = ClosingBreakAfter(lastStart);
    // Every value goes to one place, the last label, where the default stands (no body
    // jumps past it): the switch ends there when the break found after it lies inside a
    // try statement that starts there.
    if (exit >= 0 && noBodyJumpsOut && defaultStart == lastStart && StartsTryReaching(lastStart, exit))
        exit = lastStart;
    if (exit < 0 && defaultStart == lastStart)
        exit = lastStart;
    // No body jumps out, the default stands at the last label and the break found lies
    // past a switch of its own after it: that break is the other switch's, this one ends
    // at its last label.
    if (exit > lastStart && noBodyJumpsOut && defaultStart == lastStart && OpensSwitchIn(lastStart, exit))
        exit = lastStart;
    if (exit < 0)
        exit = SplitBeforeBranchBack(lastStart, bodiesStart);
    if (exit < 0)
        exit = static_cast<int64_t>(End());
    return defaultStart > exit ? -1 : exit;
}

// True when the protected range of an exception record starts in [from, to) and the
// jump that ends it lies at or after `to`: a try statement that starts there goes on
// past `to` (its handlers follow that jump).
bool DecompilerModule::StartsTryReaching(int64_t from, int64_t to) const
{
    if (!m_hasTries || m_method == nullptr || m_method->exceptions == nullptr)
        return false;
    m_budget->Spend(m_method->exceptions->size());
    return std::any_of(m_method->exceptions->begin(), m_method->exceptions->end(), [&](const AbcException& r) {
        const int64_t jump = RangeJumpAt(r.from, r.to);
        return static_cast<int64_t>(r.from) >= from && static_cast<int64_t>(r.from) < to &&
               (jump >= to || static_cast<int64_t>(r.to) > to);
    });
}

// Where the code that runs from `from` into a branch back before `before` (the test of
// a loop around a last case body that falls through to it) can be split: after the
// last statement or label that no branch jumps over; -1 when a branch leaves the code
// or there is no such branch nearby.
int64_t DecompilerModule::SplitBeforeBranchBack(int64_t from, int64_t before) const
{
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(End()), from + static_cast<int64_t>(kLoopTestWindow));
    int64_t split = from;
    int64_t furthest = from;  // the furthest forward target of the branches passed
    int64_t p = from;
    int64_t found = -1;
    while (p >= 0 && p + 4 <= end) {
        const int op = ByteAt(p);
        const int64_t next = SkipInstructionAt(p);
        if (op < 0 || next <= p || IsOpcode(op, Opcode::LookupSwitch))
            break;
        const bool branch = IsConditionalBranch(static_cast<uint8_t>(op)) || IsOpcode(op, Opcode::Jump);
        const int64_t target = branch ? p + 4 + S24At(p + 1) : -1;
        const bool store = (op >= OpcodeByte(Opcode::SetLocal0) && op <= OpcodeByte(Opcode::SetLocal3)) ||
                           IsOpcode(op, Opcode::SetLocal) || IsOpcode(op, Opcode::Kill);
        if (branch && target < before) {
            found = furthest <= split ? split : -1;
            break;
        } else if (branch) {
            furthest = std::max(furthest, target);
        } else if ((EndsTestCode(op) || store) && next >= furthest) {
            split = next;
        }
        p = next;
    }
    m_budget->Spend(static_cast<uint64_t>(std::max<int64_t>(0, p - from)));
    return found;
}

// A lookupswitch in front of the case bodies it selects (the index is the switch's
// value, case k runs from the k-th target): the bodies end in jumps to a common way
// out, the default goes there or to a body of its own. Nothing is written when the
// targets do not all lie ahead in this block; when they all go to the way out, only
// an index that may call something is kept, as a statement.
void DecompilerModule::WriteIndexSwitch(uint64_t position, int32_t defaultOffset, const std::vector<int32_t>& offsets,
                                        const StackNode& index)
{
    if (index.text.empty() || m_blockDepth + 1 > kMaxBlockDepth || m_budget->exhausted)
        return;
    const int64_t bodiesStart = static_cast<int64_t>(m_cursor);
    const int64_t end = static_cast<int64_t>(End());
    std::vector<int64_t> starts;
    for (int32_t offset : offsets)
        starts.push_back(static_cast<int64_t>(position) + offset);
    const int64_t defaultStart = static_cast<int64_t>(position) + defaultOffset;
    int64_t lastStart = defaultStart;
    for (int64_t start : starts) {
        if (start < bodiesStart || start > end)
            return;
        lastStart = std::max(lastStart, start);
    }
    if (defaultStart < bodiesStart || defaultStart > end)
        return;
    const int64_t exit = SwitchExit(bodiesStart, lastStart, defaultStart);
    if (exit < 0)
        return;
    // A default that only jumps to the way out is no body of its own.
    const bool defaultJumpsOut = IsOpcode(ByteAt(defaultStart), Opcode::Jump) &&
                                 defaultStart + 4 + S24At(defaultStart + 1) == exit;
    const bool hasDefault = defaultStart < exit && !defaultJumpsOut;
    const bool anyBody = hasDefault || std::any_of(starts.begin(), starts.end(), [exit](int64_t s) { return s < exit; });
    if (!anyBody) {
        if (index.call || index.text.find('(') != std::string::npos)
            WriteStatement(index.text);  // what the index calls still runs
        m_cursor = static_cast<uint64_t>(exit);
        return;
    }

    std::vector<SwitchLabel> labels;
    for (size_t i = 0; i < starts.size(); ++i)
        labels.push_back(SwitchLabel{"case " + std::to_string(i) + ":", starts[i]});
    if (hasDefault)
        labels.push_back(SwitchLabel{"default :", defaultStart});
    WriteSwitchInCodeOrder(index.text, labels, bodiesStart, exit);
}

// `switch (expression){...}` over bodies that start at `bodiesStart` and end at `exit`,
// each label before the body it starts at: the bodies are walked in the order of the
// code (a jump to `exit` in them is a break) and the walk goes on at `exit`.
void DecompilerModule::WriteSwitchInCodeOrder(const std::string& expression, const std::vector<SwitchLabel>& labels,
                                              int64_t bodiesStart, int64_t exit)
{
    m_switch.Clear();
    m_switch.expression = expression;
    m_switch.bodiesStart = static_cast<uint64_t>(bodiesStart);
    m_switch.endOfBodies = static_cast<uint64_t>(exit);
    m_switch.savedStack = m_stack;
    m_budget->Spend(m_stack.TextBytes());
    for (const SwitchLabel& label : labels)
        m_switch.caseOffsets.push_back(static_cast<int32_t>(label.start));
    m_switch.rangeCount = m_switch.caseOffsets.size();
    m_switch.BuildCaseRanges(0);
    m_cursor = static_cast<uint64_t>(exit);
    DecompileCaseBodies(exit);
    std::vector<std::pair<std::string, size_t>> bodyLabels;
    for (size_t i = 0; i < labels.size(); ++i)
        bodyLabels.emplace_back(labels[i].text, i);
    AppendBlockText(StatementLabel(bodiesStart, true) + SwitchText(bodyLabels));
    m_switch.Clear();
}

// The case ranges in the order of their code: of ranges that start together (labels
// of one body) the empty ones first; ranges outside the bodies last.
std::vector<size_t> SwitchState::CodeOrder() const
{
    std::vector<size_t> order(caseRanges.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto key = [this](size_t i) {
        const CaseRange& r = caseRanges[i];
        return r.valid ? std::make_pair(r.start, r.length > 0) : std::make_pair(UINT64_MAX, true);
    };
    std::stable_sort(order.begin(), order.end(), [&key](size_t a, size_t b) { return key(a) < key(b); });
    return order;
}

// The case bodies of the switch being rebuilt, walked in the order of their code, so
// that a local is declared where it is first set; a jump to `exit` in them is a break.
void DecompilerModule::DecompileCaseBodies(int64_t exit)
{
    const JumpExit breakExit{exit, -1, static_cast<int64_t>(m_switch.bodiesStart), true};
    m_switch.caseBodies.assign(m_switch.caseRanges.size(), "{}");
    for (size_t i : m_switch.CodeOrder()) {
        const CaseRange range = m_switch.caseRanges[i];
        if (!m_budget->exhausted && range.valid && DecompileRange(range.start, range.length, kCaseBody, &breakExit))
            TakeLastBlock(m_switch.caseBodies[i]);
    }
}

// The case number that dispatch code pushes after a test (pushbyte or pushshort
// right after the ifstrictne); -1 when it is not there.
int64_t DecompilerModule::CaseIndexAt(uint64_t position) const
{
    int op = ByteAt(static_cast<int64_t>(position));
    if (IsOpcode(op, Opcode::PushByte)) {
        int b = ByteAt(static_cast<int64_t>(position) + 1);
        return b < 0 ? -1 : static_cast<int8_t>(b);
    }
    if (!IsOpcode(op, Opcode::PushShort))
        return -1;
    int64_t next = static_cast<int64_t>(position) + 1;
    uint32_t value = 0;
    return U30At(next, value) ? value : -1;
}

// The switch of a dispatch code: case i runs the body its case number selects (the
// number pushed after its test), else body i; the default is the body that no case
// selects, normally the one after the last case.
std::string DecompilerModule::WriteSwitch() const
{
    const std::vector<std::string>& bodies = m_switch.caseBodies;
    std::vector<bool> used(bodies.size(), false);
    std::vector<std::pair<std::string, size_t>> labels;
    for (size_t i = 0; i < m_switch.caseCount; ++i) {
        int64_t index = i < m_switch.caseIndices.size() ? m_switch.caseIndices[i] : -1;
        size_t body = index >= 0 && static_cast<uint64_t>(index) < bodies.size() ? static_cast<size_t>(index) : i;
        if (body >= bodies.size())
            break;
        used[body] = true;
        const std::string& value = m_switch.caseValues[i];
        labels.emplace_back("case " + (value.empty() ? std::string(kMissingValue) : value) + ":", body);
    }
    if (m_switch.rangeCount == m_switch.caseCount + 1 && bodies.size() > m_switch.caseCount) {
        size_t fallback = m_switch.caseCount;
        if (used[fallback]) {
            for (size_t k = 0; k < bodies.size(); ++k) {
                if (!used[k]) {
                    fallback = k;
                    break;
                }
            }
        }
        labels.emplace_back("default :", fallback);
    }
    return SwitchText(labels);
}

// `switch (expression){...}` from labels (their text and the case range whose body
// they select) in the order of the bodies' code; a body stands once, after the last of
// its labels.
std::string DecompilerModule::SwitchText(std::vector<std::pair<std::string, size_t>> labels) const
{
    const std::vector<size_t> order = m_switch.CodeOrder();
    std::vector<size_t> rank(order.size());
    for (size_t k = 0; k < order.size(); ++k)
        rank[order[k]] = k;
    std::stable_sort(labels.begin(), labels.end(),
                     [&rank](const auto& a, const auto& b) { return rank[a.second] < rank[b.second]; });
    // Only a default compares nothing: the value it was given does not matter.
    std::string text = "switch (" + (m_switch.expression.empty() ? std::string("0") : m_switch.expression) + "){";
    for (size_t k = 0; k < labels.size(); ++k) {
        text += labels[k].first;
        const size_t body = labels[k].second;
        if ((k + 1 == labels.size() || labels[k + 1].second != body) && m_switch.caseBodies[body] != "{}")
            text += m_switch.caseBodies[body];
    }
    text += "}";
    return text;
}

// The texts that the code [start, end) leaves on the stack, walked in a module of its
// own; false when it writes a statement or a block, or leaves other than `count`.
bool DecompilerModule::ProbeOperands(uint64_t start, uint64_t end, unsigned count, std::vector<std::string>& texts)
{
    DecompilerLModule probe(*this, start, end - start, kIfBody);
    probe.m_hasTries = false;
    probe.m_exits.clear();
    probe.m_finallies.clear();
    m_budget->Spend(m_locals.DeclaredCount() * 8 + 64);
    probe.Run();
    if (m_budget->exhausted || probe.m_cursor != end || !probe.m_text[0].empty() || !probe.m_finished.empty() ||
        probe.m_stack.Count() != count)
        return false;
    texts.assign(count, std::string());
    for (unsigned i = count; i-- > 0;) {
        StackNode node;
        probe.PopNode(node);
        texts[i] = std::move(node.text);
    }
    return true;
}

namespace {

// A case value a compiler compares with: a number or a string literal.
bool IsCaseValue(const std::string& text)
{
    if (text.empty())
        return false;
    if (text.front() == '"')
        return text.size() >= 2 && text.back() == '"';
    const size_t digits = text.front() == '-' ? 1 : 0;
    return text.size() > digits && text.find_first_not_of("0123456789.e+-", digits) == std::string::npos;
}

// Instructions that end the code of one test of an ifstricteq chain.
bool EndsChainTest(int op)
{
    for (Opcode stop : {Opcode::Jump, Opcode::Label, Opcode::LookupSwitch, Opcode::ReturnVoid, Opcode::ReturnValue,
                        Opcode::Throw}) {
        if (IsOpcode(op, stop))
            return true;
    }
    return false;
}

}  // namespace

// The tests of an ifstricteq chain from `from` on, each comparing `expression` with a
// case value, up to the jump after them: its position, or -1 when the code has
// another shape.
int64_t DecompilerModule::ReadChainTests(int64_t from, const std::string& expression, std::vector<ChainCase>& cases)
{
    constexpr size_t kMaxChainTests = 1024;
    constexpr int kMaxTestInstructions = 8;
    int64_t p = static_cast<int64_t>(SkipDebugInstructions(static_cast<uint64_t>(from)));
    while (cases.size() < kMaxChainTests && p + 4 <= static_cast<int64_t>(End())) {
        if (IsOpcode(ByteAt(p), Opcode::Jump))
            return p;
        int64_t branch = p;
        for (int n = 0; n < kMaxTestInstructions && branch >= 0 && branch < static_cast<int64_t>(End()); ++n) {
            const int op = ByteAt(branch);
            if (op < 0 || EndsChainTest(op) || IsConditionalBranch(static_cast<uint8_t>(op)))
                break;
            branch = SkipInstructionAt(branch);
        }
        std::vector<std::string> operands;
        if (branch < 0 || branch + 4 > static_cast<int64_t>(End()) || !IsOpcode(ByteAt(branch), Opcode::IfStrictEq) ||
            !ProbeOperands(static_cast<uint64_t>(p), static_cast<uint64_t>(branch), 2, operands))
            return -1;
        const bool valueSecond = operands[0] == expression && IsCaseValue(operands[1]);
        if (!valueSecond && !(operands[1] == expression && IsCaseValue(operands[0])))
            return -1;
        cases.push_back(ChainCase{operands[valueSecond ? 1 : 0], branch + 4 + S24At(branch + 1)});
        p = static_cast<int64_t>(SkipDebugInstructions(static_cast<uint64_t>(branch + 4)));
    }
    return -1;
}

// `x === v1 → L1; x === v2 → L2; ...; jump D`, the branch just read its first test
// (`x` and `v1` are `left` and `right` in either order): a switch over x whose case
// bodies follow the jump, D its default or its end. True when written.
bool DecompilerModule::WriteChainSwitch(int32_t offset, const std::string& left, const std::string& right)
{
    if (m_blockDepth + 1 > kMaxBlockDepth || m_budget->exhausted || m_inSwitch)
        return false;
    const bool valueRight = IsCaseValue(right) && !left.empty();
    if (!valueRight && !(IsCaseValue(left) && !right.empty()))
        return false;
    const std::string& expression = valueRight ? left : right;
    std::vector<ChainCase> cases{ChainCase{valueRight ? right : left, static_cast<int64_t>(m_cursor) + offset}};
    const int64_t jump = ReadChainTests(static_cast<int64_t>(m_cursor), expression, cases);
    if (jump < 0)
        return false;
    const int64_t jumpEnd = jump + 4;
    const int64_t defaultStart = jumpEnd + S24At(jump + 1);
    const int64_t bodiesStart = static_cast<int64_t>(SkipDebugInstructions(static_cast<uint64_t>(jumpEnd)));
    int64_t first = defaultStart;
    int64_t lastStart = defaultStart;
    for (const ChainCase& c : cases) {
        if (c.target < jumpEnd || c.target > static_cast<int64_t>(End()))
            return false;
        first = std::min(first, c.target);
        lastStart = std::max(lastStart, c.target);
    }
    if (defaultStart < jumpEnd || defaultStart > static_cast<int64_t>(End()) || (first != jumpEnd && first != bodiesStart))
        return false;
    const int64_t exit = SwitchExit(jumpEnd, lastStart, defaultStart);
    if (exit < 0)
        return false;
    std::vector<SwitchLabel> labels;
    for (const ChainCase& c : cases)
        labels.push_back(SwitchLabel{"case " + c.value + ":", c.target});
    if (defaultStart < exit)
        labels.push_back(SwitchLabel{"default :", defaultStart});
    WriteSwitchInCodeOrder(expression, labels, jumpEnd, exit);
    return true;
}

}  // namespace Ostrelin
