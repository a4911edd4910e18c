// Control structures rebuilt on the fly from the shapes compilers emit: a branch's
// offset gives the byte range of a block, a nested module walks that range at
// once and the block's text is joined to the statement that owns it.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>
#include <string>
#include <string_view>
#include <utility>

#include "MethodBody.h"
#include "TextUtil.h"

namespace Ostrelin {

bool DecompilerModule::DecompileRange(uint64_t start, uint64_t length, int kind, const JumpExit* exit,
                                      int64_t elseSkipTarget)
{
    if (m_blockDepth + 1 > kMaxBlockDepth)
        return false;
    if (kind != kCaseBody) {
        // Blocks only lie ahead of the cursor, inside this module's range.
        if (start < m_cursor || start > End())
            return false;
        length = std::min<uint64_t>(length, End() - start);
    }

    DecompilerLModule child(*this, start, length, kind);
    child.m_opcodeIndex = m_opcodeIndex;
    if (exit != nullptr)
        child.m_exits.push_back(*exit);
    child.m_elseSkipTarget = elseSkipTarget;
    m_budget->Spend(m_locals.DeclaredCount() * 8 + 64);
    if (kind == kCaseBody) {
        child.m_stack = m_switch.savedStack;
        m_budget->Spend(m_switch.savedStack.TextBytes());
    } else if (kind == kCatchBody) {
        child.m_stack.Push(std::move(m_caughtValue));
        m_caughtValue = StackNode();
    } else {
        child.m_stack = std::move(m_stack);
        child.m_history = std::move(m_history);
        m_stack.Clear();
        m_history.clear();
    }

    child.Run();

    FinishedBlock block;
    block.text = std::move(child.m_text[0]);
    if (const StackNode* top = child.m_stack.Top()) {
        block.hasStackTop = true;
        block.stackTop = top->text;
    }
    block.elseIfWritten = child.m_elseIfWritten;
    block.elseIfOnly = child.m_elseIfWritten && child.m_elseIfChainEnd == block.text.size();
    block.kind = kind;
    block.start = start;
    if (kind == kLoopBody) {
        // The header of this body's own loop; loops nested in it have used theirs.
        block.forInText = std::move(child.m_forInText);
        block.forEachText = std::move(child.m_forEachText);
    }
    m_finished.push_back(std::move(block));
    // A local declared in a block is declared for the rest of the body (var is
    // function-wide): later blocks and this one assign it without `var`.
    m_locals = std::move(child.m_locals);

    if (kind != kCaseBody && kind != kCatchBody) {
        m_stack = std::move(child.m_stack);
        m_history = std::move(child.m_history);
        m_opcodeIndex = child.m_opcodeIndex;
    }
    if (kind != kCaseBody)
        m_cursor += length;
    return true;
}

bool DecompilerModule::TakeLastBlock(std::string& text)
{
    bool braced = false;
    if (!TakeLastBlockBody(text, braced))
        return false;
    if (braced) {
        text.insert(text.begin(), '{');
        text.push_back('}');
    }
    return true;
}

void DecompilerModule::AppendLastBlock(const std::string& head)
{
    std::string block;
    bool braced = false;
    TakeLastBlockBody(block, braced);
    if (braced)
        AppendBracedText(head, block);
    else
        AppendBlockText(head + block);
}

bool DecompilerModule::TakeLastBlockBody(std::string& text, bool& braced)
{
    if (m_finished.empty())
        return false;
    FinishedBlock& last = m_finished.back();
    braced = !m_shortCircuit;
    if (m_shortCircuit) {
        if (last.hasStackTop)
            text = last.stackTop;
    } else {
        text = std::move(last.text);
    }
    m_finished.pop_back();
    return true;
}

void DecompilerModule::HandleJump(int32_t offset, int level)
{
    int64_t target = static_cast<int64_t>(m_cursor) + offset;

    if (offset < 0 && level != kCaseBody && LastBlockIsLoopAt(target)) {
        // A loop without a test of its own (while (true), for (;;)) jumps back to its label.
        WriteLoop("( true )");
        return;
    }
    // Debug instructions that a debug build puts between the jump and its label
    // write nothing; the label behind them still opens the block.
    const uint64_t label = SkipDebugInstructions(m_cursor);
    const bool labelFollows = offset > 0 && label < End() &&
                              IsOpcode(ByteAt(static_cast<int64_t>(label)), Opcode::Label) &&
                              static_cast<int64_t>(label) < target;
    if (labelFollows && target == static_cast<int64_t>(label) + 1) {
        // The jump into the body of a do-while loop, past its label: the body is
        // walked in line up to the test that branches back to the label.
        if (m_exits.size() < kMaxJumpExits)
            m_exits.push_back(JumpExit{LoopExitAt(label + 1, label), -1, static_cast<int64_t>(label)});
        return;
    }
    if (!labelFollows && !m_finallies.empty() && target == m_finallies.back().entry) {
        // A way out of a try or catch block through its finally block.
        if (const std::string statement = FinallyJumpStatement(static_cast<int64_t>(m_cursor) - 4, m_finallies.back());
            !statement.empty())
            WriteStatement(statement);
        return;
    }
    const bool opensSwitch = labelFollows && IsOpcode(ByteAt(target - 4), Opcode::Jump) &&
                             static_cast<uint64_t>(target) <= End() && !ClosesLoopAt(static_cast<uint64_t>(target), label);
    if (m_inSwitch && offset >= 0)
        return;  // the dispatch code of a switch jumps to its lookupswitch (the last one by 0)
    if (level == kCaseBody && !opensSwitch) {
        // Every other jump in a case body leaves it, but for those that open a loop or a switch.
        if (!labelFollows || static_cast<uint64_t>(target) > End() || LoopExitAt(static_cast<uint64_t>(target), label) < 0) {
            std::string statement = JumpStatement(target, true);
            if (statement.empty())  // into the test of a do-while loop walked in line in the case
                statement = ContinueThroughTail(target, true, true);
            WriteStatement(statement.empty() ? "break" : statement);
            return;
        }
    } else if (!labelFollows) {
        // A break or a continue of an enclosing loop or switch, or a jump out to a return
        // (another jump writes nothing).
        if (offset > 0) {
            if (const std::string statement = JumpStatement(target, true); !statement.empty())
                WriteStatement(statement);
            else if (ReturnsAt(target))
                WriteStatement("return");
            else if (const std::string next = ContinueThroughTail(target, true, true); !next.empty())
                WriteStatement(next);
            else if (IsUnreachable(static_cast<int64_t>(m_cursor), target))
                m_cursor = static_cast<uint64_t>(target);
        }
        return;
    } else if (opensSwitch) {
        // The jump over the case bodies to the dispatch code of a switch.
        if (m_blockDepth + 1 > kMaxBlockDepth)
            return;
        m_switch.Clear();
        m_switch.expression = StoredBeforeJump(static_cast<int64_t>(m_cursor) - 4);
        m_switch.bodiesStart = label;
        m_switch.endOfBodies = static_cast<uint64_t>(target);
        m_inSwitch = true;
        m_switch.savedStack = m_stack;
        m_budget->Spend(m_stack.TextBytes());
        m_cursor = static_cast<uint64_t>(target);
        return;
    }

    // The jump to the condition of a loop whose body starts at the label. When the
    // condition lies outside this block nothing could join the body to it: the
    // body is walked in line instead.
    if (m_blockDepth + 1 > kMaxBlockDepth || static_cast<uint64_t>(target) > End())
        return;
    m_cursor = label + 1;
    const JumpExit exit{LoopExitAt(static_cast<uint64_t>(target), label), target, static_cast<int64_t>(label)};
    DecompileRange(m_cursor, static_cast<uint64_t>(target) - m_cursor, kLoopBody, &exit);
}

// True when nothing reaches the code in [from, to) of this block, which the jump before
// `from` passes over: code left after a continue, or put there to mislead. Handlers
// after the jump that ends a protected range, whose try statement could not be rebuilt,
// stay: they are walked in line.
bool DecompilerModule::IsUnreachable(int64_t from, int64_t to) const
{
    if (to > static_cast<int64_t>(End()) || ReachedFromElsewhere(from, to))
        return false;
    const std::vector<int64_t>& ends = m_branchTargets->rangeEnds;
    if (std::binary_search(ends.begin(), ends.end(), from) || std::binary_search(ends.begin(), ends.end(), from - 4))
        return false;
    for (int64_t p = from; p < to;) {
        const int op = ByteAt(p);
        const int64_t next = SkipInstructionAt(p);
        if (op < 0 || next <= p || IsOpcode(op, Opcode::NewCatch))
            return false;
        p = next;
    }
    m_budget->Spend(static_cast<uint64_t>(to - from));
    return true;
}

// True when a jump out of this if or loop body to `target` lands on a returnvoid
// (debug instructions aside): the jump returns. Never inside a try with a finally
// block, whose ways out run the finally code.
bool DecompilerModule::ReturnsAt(int64_t target) const
{
    if ((m_level != kIfBody && m_level != kLoopBody) || target <= static_cast<int64_t>(End()) || !m_finallies.empty() ||
        (target == m_elseSkipTarget && m_cursor >= End()))
        return false;
    const int64_t p = FirstInstructionAfter(target, 8, [](int op) {
        return IsOpcode(op, Opcode::Debug) || IsOpcode(op, Opcode::DebugLine) || IsOpcode(op, Opcode::DebugFile);
    });
    return IsOpcode(ByteAt(p), Opcode::ReturnVoid);
}

// Position of the first of at most `count` instructions from `from` that `passOver`
// does not accept; -1 when all of them are passed over or the code ends among them.
int64_t DecompilerModule::FirstInstructionAfter(int64_t from, int count, bool (*passOver)(int op)) const
{
    int64_t p = from;
    for (int n = 0; n < count; ++n) {
        const int op = ByteAt(p);
        if (op < 0 || !passOver(op))
            return op < 0 ? -1 : p;
        const int64_t next = SkipInstructionAt(p);
        if (next <= p)
            return -1;
        p = next;
    }
    return -1;
}

// The statement a forward jump to `target` stands for: "break" when it leaves the
// innermost enclosing loop or switch, "continue" when it goes to the test of the
// innermost loop, the same with a label for an outer one; "" for any other jump.
std::string DecompilerModule::JumpStatement(int64_t target, bool write) const
{
    if (target < 0)
        return std::string();
    bool innermostLoop = true;
    for (size_t i = m_exits.size(); i-- > 0;) {
        const JumpExit& exit = m_exits[i];
        const bool breaks = exit.breakTarget == target;
        // (a jump to the jump back to a loop's start continues the loop too)
        const bool continues = !exit.isSwitch && exit.continueTarget >= 0 &&
                               (exit.continueTarget == target ||
                                (IsOpcode(ByteAt(target), Opcode::Jump) && target + 4 + S24At(target + 1) == exit.continueTarget));
        if (breaks || continues) {
            const bool plain = breaks ? i + 1 == m_exits.size() : innermostLoop;
            std::string statement = breaks ? "break" : "continue";
            if (plain)
                return statement;
            if (exit.label < 0)
                return std::string();
            if (write)
                m_labelsUsed->insert(exit.label);
            return statement + " " + LabelName(exit.label, exit.isSwitch);
        }
        if (!exit.isSwitch)
            innermostLoop = false;
    }
    return ContinueThroughTail(target, write);
}

// A jump out of this block to straight code that runs into the test of an enclosing
// loop (the step of a for loop, the start of a do-while test) does what that code
// followed by a continue of the loop does: "code;continue" (labelled for an outer
// loop). "" for any other jump, and for the jump that skips the else block of this
// if body. A target inside this block counts only for a jump that is a statement of
// the block (`inBlock`): a do-while loop walked in line has its test here.
std::string DecompilerModule::ContinueThroughTail(int64_t target, bool write, bool inBlock) const
{
    if ((!inBlock && target <= static_cast<int64_t>(End())) || (target == m_elseSkipTarget && m_cursor >= End()) ||
        m_blockDepth + 1 > kMaxBlockDepth)
        return std::string();
    int64_t testStart = -1;
    const int index = LoopTailAt(target, testStart);
    if (index < 0)
        return std::string();
    const JumpExit& exit = m_exits[static_cast<size_t>(index)];
    // A continue inside a switch continues the loop around it: only a loop in between
    // needs the label.
    bool innermost = true;
    for (size_t i = static_cast<size_t>(index) + 1; i < m_exits.size(); ++i)
        innermost = innermost && m_exits[i].isSwitch;
    std::string statement = "continue";
    if (!innermost) {
        if (exit.label < 0)
            return std::string();
        if (write)
            m_labelsUsed->insert(exit.label);
        statement += " " + LabelName(exit.label, false);
    }
    DecompilerLModule tail(*this, static_cast<uint64_t>(target), static_cast<uint64_t>(testStart - target), kIfBody);
    tail.m_opcodeIndex = m_opcodeIndex;
    tail.m_hasTries = false;
    tail.m_exits.clear();
    m_budget->Spend(m_locals.DeclaredCount() * 8 + 64);
    tail.Run();
    return tail.m_text[0] + statement;
}

// The innermost enclosing loop whose test starts after `target`, reached from it
// through straight code (no branch, jump or label); -1 when none. `testStart` is where
// that loop's test starts: the continue target of a loop entered at its test, the
// closing branch of a do-while loop (its test code lies in the straight code).
int DecompilerModule::LoopTailAt(int64_t target, int64_t& testStart) const
{
    for (size_t i = m_exits.size(); i-- > 0;) {
        const JumpExit& exit = m_exits[i];
        if (exit.isSwitch)
            continue;
        const int64_t start = exit.continueTarget >= 0 ? exit.continueTarget
                              : exit.breakTarget >= 4 ? exit.breakTarget - 4
                                                      : -1;
        if (start < 0 || target <= exit.label || target >= start)
            continue;
        if (start - target > kLoopTailWindow || !IsStraightCode(target, start))
            return -1;
        testStart = start;
        return static_cast<int>(i);
    }
    return -1;
}

// True when an instruction in [from, to) branches to `destination`, or when the range
// is too long to look at.
bool DecompilerModule::BodyBranchesTo(uint64_t from, uint64_t to, int64_t destination) const
{
    if (to - from > kLoopTestWindow)
        return true;
    int64_t p = static_cast<int64_t>(from);
    bool found = false;
    while (!found && p >= 0 && p < static_cast<int64_t>(to)) {
        const int op = ByteAt(p);
        if (op < 0)
            break;
        found = (IsConditionalBranch(static_cast<uint8_t>(op)) || IsOpcode(op, Opcode::Jump)) &&
                p + 4 + S24At(p + 1) == destination;
        const int64_t next = SkipInstructionAt(p);
        if (next <= p)
            break;
        p = next;
    }
    m_budget->Spend(to - from);
    return found;
}

// True when the instructions from `from` end exactly at `to` without a branch, a
// jump, a label or a switch among them.
bool DecompilerModule::IsStraightCode(int64_t from, int64_t to) const
{
    int64_t p = from;
    while (p >= 0 && p < to) {
        const int op = ByteAt(p);
        if (op < 0 || IsConditionalBranch(static_cast<uint8_t>(op)) || IsOpcode(op, Opcode::Jump) ||
            IsOpcode(op, Opcode::Label) || IsOpcode(op, Opcode::LookupSwitch))
            break;
        const int64_t next = SkipInstructionAt(p);
        if (next <= p)
            break;
        p = next;
    }
    m_budget->Spend(static_cast<uint64_t>(std::max<int64_t>(0, p - from)));
    return p == to;
}

// The label of a loop or switch, named after the position of its label opcode.
std::string DecompilerModule::LabelName(int64_t label, bool isSwitch)
{
    return (isSwitch ? "switch" : "loop") + std::to_string(label);
}

// "name:" before a loop or switch whose label a break or continue names, else "".
std::string DecompilerModule::StatementLabel(int64_t label, bool isSwitch) const
{
    return label >= 0 && m_labelsUsed->count(label) ? LabelName(label, isSwitch) + ":" : std::string();
}

// Position after the branch that closes the loop labelled at `label`, searched from
// `from` instruction by instruction; -1 when none is found nearby. A test joined by ||
// branches back more than once (`a; iftrue L; b; iftrue L`, with forward branches of its
// && parts in between): the loop ends after the last of them.
int64_t DecompilerModule::LoopExitAt(uint64_t from, uint64_t label) const
{
    const uint64_t end = std::min<uint64_t>(m_codeLength, from + kLoopTestWindow);
    uint64_t scanned = 0;
    int64_t exit = -1;
    int64_t p = static_cast<int64_t>(from);
    while (p >= 0 && static_cast<uint64_t>(p) + 4 <= end) {
        const int op = ByteAt(p);
        if (op < 0)
            break;
        const int64_t next = SkipInstructionAt(p);
        scanned += static_cast<uint64_t>(next - p);
        const bool conditional = IsConditionalBranch(static_cast<uint8_t>(op));
        if ((conditional || IsOpcode(op, Opcode::Jump)) && p + 4 + S24At(p + 1) == static_cast<int64_t>(label)) {
            exit = p + 4;
            if (!conditional)
                break;
        } else if (exit >= 0) {
            // the rest of the test is straight code and forward branches
            const bool other = IsOpcode(op, Opcode::Jump) || IsOpcode(op, Opcode::Label) ||
                               IsOpcode(op, Opcode::LookupSwitch) || (conditional && S24At(p + 1) < 0);
            if (other || p - exit > kLoopTailWindow)
                break;
        }
        if (next <= p)
            break;
        p = next;
    }
    m_budget->Spend(scanned);
    return exit;
}

// Position after the debug, debugline and debugfile instructions that start at
// `position` (at most a few, inside this module's range).
uint64_t DecompilerModule::SkipDebugInstructions(uint64_t position) const
{
    for (int n = 0; n < 8 && position < End(); ++n) {
        int op = ByteAt(static_cast<int64_t>(position));
        if (!IsOpcode(op, Opcode::Debug) && !IsOpcode(op, Opcode::DebugLine) && !IsOpcode(op, Opcode::DebugFile))
            break;
        int64_t p = SkipInstructionAt(static_cast<int64_t>(position));
        if (static_cast<uint64_t>(p) > End())
            break;
        position = static_cast<uint64_t>(p);
    }
    return position;
}

// A loop whose body ends with a jump (a break or continue at its end) looks like the
// jump over the case bodies of a switch. The loop's test after the target ends with a
// conditional branch back to the label; a switch's dispatch code never branches back.
bool DecompilerModule::ClosesLoopAt(uint64_t target, uint64_t label) const
{
    // Read instruction by instruction: an operand byte may look like an opcode.
    const int64_t end = static_cast<int64_t>(std::min<uint64_t>(End(), target + kLoopTestWindow));
    int64_t p = static_cast<int64_t>(target);
    bool closes = false;
    while (!closes && p >= 0 && p + 4 <= end) {
        const int op = ByteAt(p);
        if (op < 0 || IsOpcode(op, Opcode::LookupSwitch))
            break;  // this is the dispatch code of a switch
        closes = IsConditionalBranch(static_cast<uint8_t>(op)) && p + 4 + S24At(p + 1) == static_cast<int64_t>(label);
        const int64_t next = SkipInstructionAt(p);
        if (next <= p)
            break;
        p = next;
    }
    m_budget->Spend(static_cast<uint64_t>(std::max<int64_t>(0, p - static_cast<int64_t>(target))));
    return closes;
}

// True when the last finished block is the body of a loop whose label lies at the
// destination of a backward branch: the branch closes that loop.
bool DecompilerModule::LastBlockIsLoopAt(int64_t destination) const
{
    if (m_finished.empty() || destination < 0)
        return false;
    const FinishedBlock& last = m_finished.back();
    return last.kind == kLoopBody && last.start == static_cast<uint64_t>(destination) + 1;
}

// A backward branch target that starts a loop of this block: the label of the body
// just walked, or the label of a do-while loop walked in line.
bool DecompilerModule::IsLoopStart(int64_t target) const
{
    return LastBlockIsLoopAt(target) || m_labelTexts.count(static_cast<uint64_t>(target)) != 0;
}

// `L: test; branch exit; body; jump L; exit:` is a loop tested at the top: the branch
// over the body ends at a jump back to a label walked in line right before the test
// code (which wrote nothing). A jump to the code before that jump back continues it.
bool DecompilerModule::WriteTopTestedLoop(int32_t offset, const std::string& condition)
{
    const int64_t exit = static_cast<int64_t>(m_cursor) + offset;
    const int64_t back = exit - 4;
    if (offset < 4 || static_cast<uint64_t>(exit) > End() || !IsOpcode(ByteAt(back), Opcode::Jump) ||
        m_blockDepth + 1 > kMaxBlockDepth)
        return false;
    const int64_t label = exit + S24At(back + 1);
    const auto found = m_labelTexts.find(static_cast<uint64_t>(label));
    if (label >= static_cast<int64_t>(m_cursor) || found == m_labelTexts.end() || found->second != m_text[0].size())
        return false;
    m_labelTexts.erase(found, m_labelTexts.end());
    const JumpExit loop{exit, back, label};
    if (!DecompileRange(m_cursor, static_cast<uint64_t>(back) - m_cursor, kLoopBody, &loop))
        return false;
    m_cursor = static_cast<uint64_t>(exit);
    AppendLastBlock(StatementLabel(label, false) + "while  " + condition);
    return true;
}

// True when the first branch of the test code at `from` goes to `target`.
bool DecompilerModule::FirstBranchGoesTo(uint64_t from, int64_t target) const
{
    int64_t p = static_cast<int64_t>(from);
    for (int n = 0; n < 64 && p >= 0 && p + 4 <= static_cast<int64_t>(End()); ++n) {
        const int op = ByteAt(p);
        if (op < 0 || EndsTestCode(op))
            return false;
        if (IsConditionalBranch(static_cast<uint8_t>(op)))
            return p + 4 + S24At(p + 1) == target;
        const int64_t next = SkipInstructionAt(p);
        if (next <= p)
            return false;
        p = next;
    }
    return false;
}

// Position of the last jump or branch in [from, End()) back to `label`; -1 when none.
int64_t DecompilerModule::LastJumpBackTo(uint64_t from, int64_t label) const
{
    int64_t last = -1;
    int64_t p = static_cast<int64_t>(from);
    const int64_t end = static_cast<int64_t>(End());
    while (p >= 0 && p + 4 <= end) {
        const int op = ByteAt(p);
        if (op < 0 || (IsOpcode(op, Opcode::LookupSwitch) && SwitchGoesInto(p, label, label)))
            break;  // the dispatch code of a switch branches back to case labels
        if ((IsConditionalBranch(static_cast<uint8_t>(op)) || IsOpcode(op, Opcode::Jump)) &&
            p + 4 + S24At(p + 1) == label)
            last = p;
        const int64_t next = SkipInstructionAt(p);
        if (next <= p)
            break;
        p = next;
    }
    m_budget->Spend(static_cast<uint64_t>(std::max<int64_t>(0, p - static_cast<int64_t>(from))));
    return last;
}

// True when the lookupswitch at `lookup` (read whole inside this block) has a target in
// [low, high], or cannot be read.
bool DecompilerModule::SwitchGoesInto(int64_t lookup, int64_t low, int64_t high) const
{
    constexpr uint32_t kMaxTargetsRead = 4096;
    const auto inside = [&](int64_t target) { return target >= low && target <= high; };
    int64_t p = lookup + 4;
    uint32_t count = 0;
    if (inside(lookup + S24At(lookup + 1)))
        return true;
    if (!U30At(p, count) || count >= kMaxTargetsRead || p + 3 * (static_cast<int64_t>(count) + 1) > static_cast<int64_t>(End()))
        return true;
    m_budget->Spend(count + 1);
    for (uint32_t i = 0; i <= count; ++i, p += 3) {
        if (inside(lookup + S24At(p)))
            return true;
    }
    return false;
}

// `L: body; jump L`: a label walked in line whose last way back is a jump opens a loop
// without a test (`while (true)`), which only a break, a return or a throw leaves.
bool DecompilerModule::WriteEndlessLoop(int64_t label)
{
    const int64_t back = LastJumpBackTo(m_cursor, label);
    if (back < 0 || !IsOpcode(ByteAt(back), Opcode::Jump) || m_blockDepth + 1 > kMaxBlockDepth ||
        FirstBranchGoesTo(m_cursor, back + 4))
        return false;  // a loop tested at the top is written with its test
    m_labelTexts.erase(static_cast<uint64_t>(label));
    const JumpExit loop{back + 4, label, label};
    if (!DecompileRange(m_cursor, static_cast<uint64_t>(back) - m_cursor, kLoopBody, &loop))
        return false;
    m_cursor = static_cast<uint64_t>(back) + 4;
    AppendLastBlock(StatementLabel(label, false) + "while  ( true )");
    return true;
}

// The test of a loop, read whole, goes on at `destination`.
void DecompilerModule::WriteLoopTest(int64_t destination, const std::string& condition)
{
    if (!WriteDoWhile(destination, condition))
        WriteLoop(condition);
}

void DecompilerModule::WriteLoop(const std::string& condition)
{
    std::string forIn, forEach, label;
    const bool loopBody = !m_finished.empty() && m_finished.back().kind == kLoopBody;
    if (loopBody) {
        forIn = std::move(m_finished.back().forInText);
        forEach = std::move(m_finished.back().forEachText);
        label = StatementLabel(static_cast<int64_t>(m_finished.back().start) - 1, false);
    }
    // A branch back to code walked in line: its loop body is written already (the last
    // finished block, an else body say, belongs to a statement written before).
    std::string block = "{}";
    if (loopBody)
        TakeLastBlock(block);
    std::string text;
    if (!forIn.empty()) {
        text = "for (" + forIn + " )" + block;
    } else if (!forEach.empty()) {
        text = "for each (" + forEach + " )" + block;
    } else {
        text = "while  " + condition + block;
    }
    AppendBlockText(label + text);
}

// A backward branch to a label that this module walked in line closes a do-while
// loop: the statements written since the label are its body.
bool DecompilerModule::WriteDoWhile(int64_t label, const std::string& condition)
{
    if (label < 0 || LastBlockIsLoopAt(label))
        return false;
    const auto found = m_labelTexts.find(static_cast<uint64_t>(label));
    if (found == m_labelTexts.end() || found->second > m_text[0].size())
        return false;
    std::string body = m_text[0].substr(found->second);
    m_text[0].resize(found->second);
    m_labelTexts.erase(found, m_labelTexts.end());
    while (!m_exits.empty() && m_exits.back().label >= label)
        m_exits.pop_back();
    AppendBlockText(StatementLabel(label, false) + "do {" + body + "}while " + condition + ";");
    return true;
}

// True when the branch just read tests a copy of a value that it keeps as the result
// when taken: `x; dup; iffalse L; pop; y; L:` is x && y (iftrue: x || y), the
// fall-through drops the copy for the right operand.
bool DecompilerModule::TestsACopy() const
{
    int before = RecentOpcode(2);
    const int current = RecentOpcode(0);
    // (Some compilers convert the copy to a Boolean between dup and the branch.)
    const bool copyTested = IsOpcode(m_lastOpcode, Opcode::Dup) ||
                            (IsOpcode(m_lastOpcode, Opcode::ConvertB) && IsOpcode(before, Opcode::Dup));
    const bool comparisonCopied = IsOpcode(m_lastOpcode, Opcode::Dup) &&
                                  (IsOpcode(before, Opcode::Equals) || IsOpcode(before, Opcode::LessThan) ||
                                   IsOpcode(before, Opcode::GreaterThan));
    return copyTested &&
           (comparisonCopied || ((IsOpcode(current, Opcode::IfFalse) || IsOpcode(current, Opcode::IfTrue)) &&
                                 IsOpcode(ByteAt(static_cast<int64_t>(SkipDebugInstructions(m_cursor))), Opcode::Pop)));
}

// True when the branch just read leaves a Boolean constant on the stack as the value of
// its way out, which the fall-through drops for another value: `false; test; branch L;
// pop; y; L:` (some compilers' && and ||). `keptTrue` tells which constant.
bool DecompilerModule::KeepsAConstant(bool& keptTrue) const
{
    const StackNode* top = m_stack.Top();
    if (top == nullptr || (top->text != "true" && top->text != "false") ||
        !IsOpcode(ByteAt(static_cast<int64_t>(SkipDebugInstructions(m_cursor))), Opcode::Pop))
        return false;
    keptTrue = top->text == "true";
    return true;
}

void DecompilerModule::ClassifyBranch(int32_t offset)
{
    bool keptTrue = false;
    if (TestsACopy() || KeepsAConstant(keptTrue))
        m_shortCircuit = true;
    else
        m_ifKind = m_inElse && m_text[0].empty() ? 2 : 1;  // only an else's first statement continues its chain

    int64_t target = static_cast<int64_t>(m_cursor) + offset;
    m_hasElse = false;
    m_elseLength = 0;
    if (target - 4 >= static_cast<int64_t>(m_cursor) && IsOpcode(ByteAt(target - 4), Opcode::Jump)) {
        int32_t elseLength = S24At(target - 3);
        // An if body that is only a jump into the code before a loop's test is a
        // continue, not an empty block before an else.
        // When a branch inside the body goes where this one does (`if (a && b)
        // continue;`), the jump belongs to the inner if: reading it as the end of
        // this if body would run the else code for the wrong tests.
        int64_t testStart = -1;
        const bool toLoopTest = LoopTailAt(target + elseLength, testStart) >= 0 ||
                                (JumpStatement(target + elseLength).rfind("continue", 0) == 0);
        const bool onlyContinue =
            toLoopTest && (SkipDebugInstructions(m_cursor) == static_cast<uint64_t>(target - 4) ||
                           BodyBranchesTo(m_cursor, static_cast<uint64_t>(target - 4), target));
        if (elseLength >= 1 && !onlyContinue && ElseEndsAt(target + elseLength)) {
            m_hasElse = true;
            m_elseLength = elseLength;
        }
    }
}

namespace {

constexpr size_t kMaxJoinedTests = 12;     // conditional branches joined into one test
constexpr int64_t kJoinWindow = 2048;      // bytes searched for them

// One conditional branch of a run of tests: its test code runs from `start` to the
// branch at `branch`, which goes to `target` when taken.
struct RunTest {
    int64_t start;
    int64_t branch;
    int64_t target;
    uint8_t op;
};

// A test made of the run's tests: test `leaf`, the && or || of two, or a negation.
struct JoinedTest {
    enum Kind { kLeaf, kAnd, kOr, kNot } kind;
    int leaf;
    int left;
    int right;
};

// Reduces the run to one test that holds where the run falls through to `thenStart`
// and fails where it goes to `elseStart`: a test whose two ways out are the next test
// and a way out of that next test (reached from nowhere else) joins it with && or ||.
// Index of the joined test in `nodes`, or -1 when the branches form no such test.
int JoinRun(const std::vector<RunTest>& tests, int64_t thenStart, int64_t elseStart, std::vector<JoinedTest>& nodes)
{
    struct Open {
        int64_t key;
        int node;
        int64_t onTrue;  // where the walk goes when the test holds
        int64_t onFalse;
    };
    std::vector<Open> open;
    for (size_t i = 0; i < tests.size(); ++i) {
        nodes.push_back(JoinedTest{JoinedTest::kLeaf, static_cast<int>(i), -1, -1});
        const int64_t next = i + 1 < tests.size() ? tests[i + 1].start : thenStart;
        open.push_back(Open{tests[i].start, static_cast<int>(i), next, tests[i].target});
    }
    auto add = [&nodes](JoinedTest::Kind kind, int left, int right) {
        nodes.push_back(JoinedTest{kind, -1, left, right});
        return static_cast<int>(nodes.size()) - 1;
    };
    while (open.size() > 1) {
        bool joined = false;
        for (size_t x = 0; x + 1 < open.size() && !joined; ++x) {
            const size_t y = x + 1;
            const Open a = open[x];
            const Open b = open[y];
            int ways = 0;
            for (const Open& o : open)
                ways += (o.onTrue == b.key) + (o.onFalse == b.key);
            if (ways != 1)
                continue;
            int node = -1;
            if (a.onTrue == b.key && a.onFalse == b.onFalse)
                node = add(JoinedTest::kAnd, a.node, b.node);
            else if (a.onTrue == b.key && a.onFalse == b.onTrue)
                node = add(JoinedTest::kOr, add(JoinedTest::kNot, a.node, -1), b.node);
            else if (a.onFalse == b.key && a.onTrue == b.onTrue)
                node = add(JoinedTest::kOr, a.node, b.node);
            else if (a.onFalse == b.key && a.onTrue == b.onFalse)
                node = add(JoinedTest::kAnd, add(JoinedTest::kNot, a.node, -1), b.node);
            if (node < 0)
                continue;
            open[x] = Open{a.key, node, b.onTrue, b.onFalse};
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(y));
            joined = true;
        }
        if (!joined)
            return -1;
    }
    if (open[0].onTrue == thenStart && open[0].onFalse == elseStart)
        return open[0].node;
    return -1;
}

// A parenthesized test as an operand of && or ||.
std::string TestOperand(const std::string& test)
{
    if (test.size() >= 2 && test.front() == '(' && test.back() == ')')
        return AsOperand(test.substr(1, test.size() - 2));
    return AsOperand(test);
}

// The text of a joined test (negated: of its opposite, by De Morgan's laws down to the
// tests of the branches); `kind` tells whether it is a single test, an && or an ||.
std::string JoinedText(const std::vector<JoinedTest>& nodes, int node, bool negated,
                       const std::vector<std::pair<std::string, std::string>>& leaves, JoinedTest::Kind& kind)
{
    const JoinedTest& n = nodes[static_cast<size_t>(node)];
    if (n.kind == JoinedTest::kLeaf) {
        kind = JoinedTest::kLeaf;
        const auto& leaf = leaves[static_cast<size_t>(n.leaf)];
        return TestOperand(negated ? leaf.second : leaf.first);
    }
    if (n.kind == JoinedTest::kNot)
        return JoinedText(nodes, n.left, !negated, leaves, kind);
    kind = (n.kind == JoinedTest::kAnd) != negated ? JoinedTest::kAnd : JoinedTest::kOr;
    std::string text;
    for (const int side : {n.left, n.right}) {
        JoinedTest::Kind sideKind = JoinedTest::kLeaf;
        const std::string part = JoinedText(nodes, side, negated, leaves, sideKind);
        if (!text.empty())
            text += kind == JoinedTest::kAnd ? "&&" : "||";
        text += sideKind != JoinedTest::kLeaf && sideKind != kind ? "(" + part + ")" : part;
    }
    return text;
}

}  // namespace

// Instructions that end the code of a test: what a statement or another block starts with.
bool EndsTestCode(int op)
{
    for (Opcode stop : {Opcode::Jump, Opcode::Label, Opcode::LookupSwitch, Opcode::ReturnVoid, Opcode::ReturnValue,
                        Opcode::Throw, Opcode::CallPropVoid, Opcode::CallSuperVoid, Opcode::SetProperty,
                        Opcode::InitProperty, Opcode::SetSlot, Opcode::Pop, Opcode::PushScope, Opcode::PopScope}) {
        if (IsOpcode(op, stop))
            return true;
    }
    return false;
}

// The walk of the test code [start, branch) of a later branch of a run, in a module of
// its own: true when it only leaves the branch's operands, then popped into the two
// tests of the branch. `history` takes its instructions and the branch.
bool DecompilerModule::ProbeTestCode(uint64_t start, uint64_t branch, std::string& fallThrough, std::string& taken,
                                     std::vector<uint8_t>& history)
{
    const uint8_t op = m_code[branch];
    DecompilerLModule probe(*this, start, branch - start, kIfBody);
    probe.m_hasTries = false;
    probe.m_exits.clear();
    probe.m_finallies.clear();
    m_budget->Spend(m_locals.DeclaredCount() * 8 + 64);
    probe.Run();
    const unsigned operands = IsOpcode(op, Opcode::IfTrue) || IsOpcode(op, Opcode::IfFalse) ? 1 : 2;
    if (m_budget->exhausted || probe.m_cursor != branch || !probe.m_text[0].empty() || !probe.m_finished.empty() ||
        probe.m_stack.Count() != operands)
        return false;
    probe.PopBranchTests(static_cast<Opcode>(op), fallThrough, taken);
    if (fallThrough.find(kMissingValue) != std::string::npos)
        return false;
    history.insert(history.end(), probe.m_history.begin(), probe.m_history.end());
    history.push_back(op);
    return true;
}

// Compilers write `if (a && b)` as two branches over the if body to the same place,
// and `if (a || b)` as a branch into the if body followed by one over it. From the
// branch just read (its tests `condition` and `taken`), the following test code and
// branches that form one test with it are read as a whole: `condition` becomes the
// joined test, `offset` the branch over the if body from the cursor, which moves past
// the last branch. False (nothing changed) when no such run follows.
bool DecompilerModule::JoinBranchRun(int32_t& offset, std::string& condition, const std::string& taken,
                                     std::string* loopCondition)
{
    bool keptTrue = false;
    if (TestsACopy() || KeepsAConstant(keptTrue) || m_cursor < 4 || m_blockDepth + 2 > kMaxBlockDepth)
        return false;
    const uint8_t firstOp = m_code[m_cursor - 4];
    std::vector<RunTest> tests{
        RunTest{static_cast<int64_t>(m_cursor) - 4, static_cast<int64_t>(m_cursor) - 4,
                static_cast<int64_t>(m_cursor) + offset, firstOp}};
    // A run ends at most in one branch back to the start of a loop: the loop's test.
    const bool firstBack = tests[0].target <= static_cast<int64_t>(m_cursor);
    if (firstBack && (loopCondition == nullptr || !IsLoopStart(tests[0].target)))
        return false;

    // The branches ahead, while only test code lies between them; the runs among them
    // that join into one test.
    const int64_t end = static_cast<int64_t>(End());
    int64_t limit = std::min<int64_t>(end, static_cast<int64_t>(m_cursor) + kJoinWindow);
    if (m_hasTries && m_method != nullptr && m_method->exceptions != nullptr) {
        // A try statement starts a block of its own.
        for (const AbcException& record : *m_method->exceptions) {
            if (static_cast<int64_t>(record.from) >= static_cast<int64_t>(m_cursor))
                limit = std::min<int64_t>(limit, static_cast<int64_t>(record.from));
        }
        m_budget->Spend(m_method->exceptions->size());
    }
    std::vector<size_t> runs;
    std::vector<JoinedTest> nodes;
    int64_t p = static_cast<int64_t>(m_cursor);
    int64_t start = p;
    while (p < limit && tests.size() < kMaxJoinedTests) {
        const int op = ByteAt(p);
        if (op < 0 || EndsTestCode(op))
            break;
        if (IsConditionalBranch(static_cast<uint8_t>(op))) {
            const int64_t target = p + 4 + S24At(p + 1);
            const bool copied = IsOpcode(ByteAt(p - 1), Opcode::Dup) ||
                                (IsOpcode(ByteAt(p - 1), Opcode::ConvertB) && IsOpcode(ByteAt(p - 2), Opcode::Dup));
            const bool back = target <= p + 4;
            if (copied && !back && target <= limit && IsOpcode(ByteAt(p + 4), Opcode::Pop)) {
                p = target;  // an && or || of values inside the next test's code
                continue;
            }
            // (a branch whose ways out are those of earlier tests belongs to the run)
            const bool sharesTarget = std::any_of(tests.begin(), tests.end(), [target, p](const RunTest& t) {
                return t.target == target || t.target == p + 4;
            });
            // (an earlier test of the run that goes into that value belongs to its test)
            if (const int64_t join = !copied && !back && !sharesTarget ? ConditionalValueEnd(p, target, limit) : -1;
                join > 0 && std::none_of(tests.begin(), tests.end(), [p, join](const RunTest& t) {
                    return t.target > p && t.target <= join;
                })) {
                p = join;  // a conditional expression inside the next test's code
                continue;
            }
            if ((back && (loopCondition == nullptr || !IsLoopStart(target))) || target > end || copied || p == start)
                break;
            tests.push_back(RunTest{start, p, target, static_cast<uint8_t>(op)});
            nodes.clear();
            // a run that starts with a branch back ends with one
            if (JoinRun(tests, p + 4, target, nodes) >= 0 && (back || !firstBack))
                runs.push_back(tests.size());
            p += 4;
            start = p;
            continue;
        }
        const int64_t next = SkipInstructionAt(p);
        if (next <= p)
            break;
        p = next;
    }
    m_budget->Spend(static_cast<uint64_t>(std::max<int64_t>(0, p - static_cast<int64_t>(m_cursor))) +
                    tests.size() * tests.size() * tests.size());
    if (runs.empty())
        return false;

    // The test code of each later branch must only compute its operands.
    std::vector<std::pair<std::string, std::string>> leaves{{condition, taken}};
    std::vector<uint8_t> history;
    std::vector<size_t> historyEnds;  // its length after each test's code
    size_t read = 1;
    while (read < runs.back()) {
        std::string fallThrough, whenTaken;
        const RunTest& t = tests[read];
        if (!ProbeTestCode(static_cast<uint64_t>(t.start), static_cast<uint64_t>(t.branch), fallThrough, whenTaken,
                           history))
            break;
        leaves.emplace_back(std::move(fallThrough), std::move(whenTaken));
        historyEnds.push_back(history.size());
        ++read;
    }
    while (!runs.empty() && runs.back() > read)
        runs.pop_back();
    if (runs.empty())
        return false;

    const size_t count = runs.back();
    tests.resize(count);
    const int64_t thenStart = tests.back().branch + 4;
    const int64_t elseStart = tests.back().target;
    nodes.clear();
    const int root = JoinRun(tests, thenStart, elseStart, nodes);
    if (root < 0)
        return false;
    JoinedTest::Kind kind = JoinedTest::kLeaf;
    if (loopCondition != nullptr) {
        // where the run goes on at `elseStart`: for the test of a loop, where it goes back
        *loopCondition = "(" + JoinedText(nodes, root, true, leaves, kind) + ")";
        if (loopCondition->size() > kMaxExpressionText)
            loopCondition->resize(kMaxExpressionText);
    }
    condition = "(" + JoinedText(nodes, root, false, leaves, kind) + ")";
    if (condition.size() > kMaxExpressionText)
        condition.resize(kMaxExpressionText);

    // The walk goes on after the last branch, as if it had read the test code.
    history.resize(historyEnds[count - 2]);
    m_history.insert(m_history.end(), history.begin(), history.end());
    m_opcodeIndex = static_cast<int16_t>(m_opcodeIndex + static_cast<int>(history.size()));
    m_lastOpcode = tests.back().op;
    m_cursor = static_cast<uint64_t>(thenStart);
    offset = static_cast<int32_t>(elseStart - thenStart);
    return true;
}

// The conditional branch that the test code from `from` goes on to, or -1.
int64_t DecompilerModule::TestBranchAfter(int64_t from, int64_t limit) const
{
    int64_t p = from;
    for (int n = 0; n < 64 && p >= 0 && p + 4 <= limit; ++n) {
        const int op = ByteAt(p);
        if (op < 0 || EndsTestCode(op))
            return -1;
        if (IsConditionalBranch(static_cast<uint8_t>(op)))
            return p;
        const int64_t next = SkipInstructionAt(p);
        if (next <= p)
            return -1;
        p = next;
    }
    return -1;
}

// `branch → X; a; jump Y; X: b; Y:` where a and b each only push one value, and test
// code goes on after Y, is the conditional expression `test ? a : b` inside the code
// of a later test of a run: the position Y, or -1. The test may be several branches
// (an && or || of tests): each goes forward, no farther than X, and the last one is
// the branch right before a.
int64_t DecompilerModule::ConditionalValueEnd(int64_t branch, int64_t target, int64_t limit)
{
    std::vector<int64_t> earlier;  // targets of the test's branches before the last
    for (size_t tests = 1; tests <= kMaxJoinedTests; ++tests) {
        const auto inTest = [&](int64_t t) { return t <= branch + 4 || t == target; };
        if (std::all_of(earlier.begin(), earlier.end(), inTest))
            if (const int64_t join = ConditionalValuesAt(branch, target, limit); join > 0)
                return join;
        // the next branch of the test, through test code only
        const int64_t p = TestBranchAfter(branch + 4, limit);
        if (p < 0)
            return -1;
        earlier.push_back(target);
        branch = p;
        target = p + 4 + S24At(p + 1);
        if (target <= branch + 4)
            return -1;  // a branch back: a loop's test, no conditional value
    }
    return -1;
}

// The two values and the join of `branch → X; a; jump Y; X: b; Y:` (see above): Y, or -1.
int64_t DecompilerModule::ConditionalValuesAt(int64_t branch, int64_t target, int64_t limit)
{
    const int64_t jump = target - 4;
    if (jump < branch + 4 || !IsOpcode(ByteAt(jump), Opcode::Jump))
        return -1;
    const int64_t join = target + S24At(jump + 1);
    std::vector<std::string> values;
    if (join <= target || join > limit || TestBranchAfter(join, limit) < 0 ||
        !ProbeOperands(static_cast<uint64_t>(branch + 4), static_cast<uint64_t>(jump), 1, values) ||
        !ProbeOperands(static_cast<uint64_t>(target), static_cast<uint64_t>(join), 1, values))
        return -1;
    return join;
}

// A jump at the end of an if body skips an else block that ends at its target, when
// that lies in this block and is no break or continue of an enclosing loop or
// switch. (A continue from the very end of a block means the same as an else.)
bool DecompilerModule::ElseEndsAt(int64_t end) const
{
    if (end > static_cast<int64_t>(End()))
        return false;
    const std::string statement = JumpStatement(end);
    return statement.empty() || (statement == "continue" && end == static_cast<int64_t>(End()));
}

void DecompilerModule::WriteIf(int32_t offset, std::string condition, const std::string& taken)
{
    // Too deeply nested: the branch is left out and its body walked in line.
    if (m_blockDepth + 1 > kMaxBlockDepth)
        return;

    std::string whenTaken = taken.empty() ? "(!" + condition + ")" : taken;
    if (!taken.empty()) {
        std::string joinedTaken;
        if (JoinBranchRun(offset, condition, taken, &joinedTaken)) {
            whenTaken = std::move(joinedTaken);
            if (offset < 0) {
                WriteLoopTest(static_cast<int64_t>(m_cursor) + offset, whenTaken);
                return;
            }
        }
    }
    if (WriteTopTestedLoop(offset, condition))
        return;
    if (const int64_t target = static_cast<int64_t>(m_cursor) + offset; target > static_cast<int64_t>(End())) {
        // A branch out of this block: a break or continue of an enclosing statement.
        if (const std::string statement = JumpStatement(target, true); !statement.empty()) {
            AppendBlockText("if " + whenTaken + "{" + statement + ";}");
            return;
        }
    }
    ClassifyBranch(offset);
    // A test of the constant true guards nothing: its body is written in line.
    const bool always = !m_shortCircuit && !m_hasElse && m_ifKind == 1 &&
                        (condition == "(true)" || condition == "(!false)");
    bool joinsOperands = false;
    bool continuesChain = false;
    const std::string test = condition;
    const bool elseIfBefore = m_elseIfWritten;
    const unsigned stackBefore = m_stack.Count();
    bool booleanOperands = false;  // && or || of two Booleans is a Boolean
    bool keptTrue = false;
    if (m_shortCircuit && !TestsACopy() && KeepsAConstant(keptTrue)) {
        // `false; test; branch L; pop; y; L:` is (test && y), with true (taken || y).
        joinsOperands = true;
        condition = keptTrue ? TestOperand(taken) + "||" : TestOperand(condition) + "&&";
    } else if (m_shortCircuit) {
        int current = RecentOpcode(0);
        const StackNode* top = m_stack.Top();
        booleanOperands = top && top->type == ValueType::kBoolean;
        std::string left = OperandText(top ? top->text : std::string());
        joinsOperands = IsOpcode(current, Opcode::IfFalse) || IsOpcode(current, Opcode::IfTrue);
        if (IsOpcode(current, Opcode::IfFalse))
            condition = left + "&&";
        else if (IsOpcode(current, Opcode::IfTrue))
            condition = left + "||";
    } else if (always) {
        condition.clear();
    } else if (m_ifKind == 1) {
        condition = "if " + condition;
    } else if (m_ifKind == 2) {
        condition = " else if " + condition;
        m_elseIfWritten = true;
        continuesChain = true;
    }

    uint64_t target = m_cursor + static_cast<uint64_t>(offset);
    bool made = DecompileRange(m_cursor, static_cast<uint64_t>(offset), kIfBody, nullptr,
                               m_hasElse ? static_cast<int64_t>(target) + m_elseLength : -1);
    bool bodyComplete = made && m_cursor == target;
    // The body's text without its braces (`braced`: they belong around it): a long body
    // is copied once, into this block's text, whatever its depth.
    std::string block;
    bool braced = false;
    // The right operand of && or || replaces the left one on the stack.
    const bool rightOperand = m_shortCircuit && made && m_finished.back().hasStackTop && m_stack.Count() == stackBefore;
    if (made)
        TakeLastBlockBody(block, braced);  // never a block that belongs to an earlier statement
    if (rightOperand) {
        booleanOperands = booleanOperands && m_stack.Top() != nullptr && m_stack.Top()->type == ValueType::kBoolean;
        m_stack.Drop();
    }
    if (always)
        braced = false;
    if (joinsOperands)
        condition += OperandText(block);
    else if (!braced)
        condition += block;

    // The if body and the else body only push a value: a conditional expression.
    if (!m_shortCircuit && !always && m_hasElse && bodyComplete && braced && block.empty() &&
        m_stack.Count() == stackBefore + 1) {
        condition += "{}";
        const unsigned middle = m_stack.Count();
        if (!DecompileRange(m_cursor, static_cast<uint64_t>(m_elseLength), kElseBody)) {
            AppendBlockText(condition);
        } else if (m_finished.back().text.empty() && m_stack.Count() == middle + 1) {
            StackNode no, yes;
            PopNode(no);
            PopNode(yes);
            m_finished.pop_back();
            m_elseIfWritten = elseIfBefore;
            PushText("(" + test + "?" + AsOperand(yes.text.empty() ? std::string(kMissingValue) : yes.text) + ":" +
                     AsOperand(no.text.empty() ? std::string(kMissingValue) : no.text) + ")");
            return;
        } else {
            AppendBlockText(condition);
            AppendElseText();
        }
        if (continuesChain)
            m_elseIfChainEnd = m_text[0].size();
        return;
    }

    if (m_shortCircuit) {
        PushText(std::move(condition), rightOperand && booleanOperands ? ValueType::kBoolean : ValueType::kUnknown);
        m_shortCircuit = false;
    } else if (braced) {
        AppendBracedText(condition, block);
    } else {
        AppendBlockText(condition);
    }

    if (m_hasElse && bodyComplete)
        WriteElse(static_cast<uint64_t>(m_elseLength));
    if (continuesChain)
        m_elseIfChainEnd = m_text[0].size();
}

void DecompilerModule::WriteElse(uint64_t length)
{
    if (DecompileRange(m_cursor, length, kElseBody))
        AppendElseText();
}

// The else block that the last finished block holds.
void DecompilerModule::AppendElseText()
{
    // An else whose body is one if statement continues the chain (`else if`); when
    // other statements follow that if, the body is a block of its own.
    const FinishedBlock& block = m_finished.back();  // else bodies stay in the list
    constexpr std::string_view kElseIf = " else if ";
    if (block.elseIfOnly)
        AppendBlockText(block.text);
    else if (block.elseIfWritten && std::string_view(block.text).substr(0, kElseIf.size()) == kElseIf)
        AppendBracedText("else ", std::string_view(block.text).substr(kElseIf.size() - 3));
    else
        AppendBracedText("else ", block.text);
}

// A try statement rebuilt from the exception records whose range starts at
// `position`: the try body is the range; the jump at its end skips the handlers, each
// of which runs from its target to the next one (the last to the jump's target) and
// starts with the caught value on the stack. A range that does not have this shape
// (a finally, handlers outside the jump) is walked in line. True when written.
bool DecompilerModule::WriteTryAt(uint64_t position)
{
    constexpr size_t kMaxRecordsLooked = 256;
    if (m_method == nullptr || m_method->exceptions == nullptr || m_method->exceptions->empty() ||
        m_method->exceptions->size() > kMaxRecordsLooked)
        return false;
    const std::vector<AbcException>& records = *m_method->exceptions;
    for (;;) {
        // The widest range that starts here first: a try nested at the same start is
        // met again inside its body.
        // Of two that end together, the finally record: its rebuild takes the catches.
        const auto isFinally = [&](size_t i) { return records[i].varName == 0 && records[i].excType == 0; };
        size_t widest = records.size();
        for (size_t i = 0; i < records.size(); ++i) {
            if (records[i].from == position && !m_triesWritten->count(i) &&
                (widest == records.size() || records[i].to > records[widest].to ||
                 (records[i].to == records[widest].to && isFinally(i) && !isFinally(widest))))
                widest = i;
        }
        if (widest == records.size())
            return false;
        if (isFinally(widest) && WriteTryFinally(position, widest))
            return true;
        if (WriteInlinedFinally(position, records[widest].to))
            return true;
        const uint64_t to = records[widest].to;
        std::vector<size_t> handlers;
        for (size_t i = 0; i < records.size(); ++i) {
            if (records[i].from == position && records[i].to == to && m_triesWritten->insert(i).second)
                handlers.push_back(i);
        }
        std::sort(handlers.begin(), handlers.end(),
                  [&](size_t a, size_t b) { return records[a].target < records[b].target; });

        // A debug build puts a line record between the end of the range and the jump;
        // some compilers end the range after the jump.
        uint64_t jumpAt = to > position ? SkipDebugInstructions(to) : to;
        if (to > position && !IsOpcode(ByteAt(static_cast<int64_t>(jumpAt)), Opcode::Jump) && EndsInJump(position, to))
            jumpAt = to - 4;
        const uint64_t bodyEnd = std::min(to, jumpAt);
        if (to <= position || jumpAt + 4 > End() || !IsOpcode(ByteAt(static_cast<int64_t>(jumpAt)), Opcode::Jump) ||
            m_blockDepth + 1 > kMaxBlockDepth)
            continue;
        const int32_t skip = S24At(static_cast<int64_t>(jumpAt) + 1);
        const uint64_t after = jumpAt + 4 + static_cast<uint64_t>(std::max(skip, 0));
        bool shaped = skip > 0 && after <= End();
        uint64_t previous = jumpAt + 4;
        for (size_t h : handlers) {
            shaped = shaped && records[h].target >= previous && records[h].target < after &&
                     !(records[h].varName == 0 && records[h].excType == 0 && IsFinallyHandler(records[h].target));
            previous = static_cast<uint64_t>(records[h].target) + 1;
        }
        if (!shaped || !DecompileRange(position, bodyEnd - position, kTryBody))
            continue;

        std::string text = "try ";
        std::string block;
        TakeLastBlock(block);
        text += block;
        for (size_t k = 0; k < handlers.size() && !m_budget->exhausted; ++k) {
            const uint64_t end = k + 1 < handlers.size() ? records[handlers[k + 1]].target : after;
            text += CatchClauseText(records[handlers[k]], end);
        }
        AppendBlockText(text);
        m_cursor = after;
        return true;
    }
}

// The jump that ends the protected range [from, to): at `to`, or (where the range
// ends after its jump) the last instruction of the range; -1 when there is none.
int64_t DecompilerModule::RangeJumpAt(uint64_t from, uint64_t to) const
{
    if (to + 4 <= End() && IsOpcode(ByteAt(static_cast<int64_t>(to)), Opcode::Jump))
        return static_cast<int64_t>(to);
    return EndsInJump(from, to) ? static_cast<int64_t>(to) - 4 : -1;
}

// True when the last instruction of [from, to) is a jump, read instruction by
// instruction from `from`.
bool DecompilerModule::EndsInJump(uint64_t from, uint64_t to) const
{
    if (to < from + 4 || to > End())
        return false;
    int64_t p = static_cast<int64_t>(from);
    uint64_t scanned = 0;
    while (p >= 0 && static_cast<uint64_t>(p) + 4 < to) {
        const int64_t next = SkipInstructionAt(p);
        if (next <= p)
            break;
        p = next;
        ++scanned;
    }
    m_budget->Spend(scanned);
    return static_cast<uint64_t>(p) + 4 == to && IsOpcode(ByteAt(p), Opcode::Jump);
}

// A handler without name and type that compilers make for a finally block: its code
// ends in the lookupswitch that returns to where the finally block was entered from.
bool DecompilerModule::IsFinallyHandler(uint64_t target) const
{
    return FinallyDispatchAt(target) >= 0;
}

// Position of the first lookupswitch at or after `target`, searched instruction by
// instruction inside this block; -1 when there is none nearby.
int64_t DecompilerModule::FinallyDispatchAt(uint64_t target) const
{
    const uint64_t end = std::min<uint64_t>(End(), target + kLoopTestWindow);
    uint64_t scanned = 0;
    for (int64_t p = static_cast<int64_t>(target); p >= 0 && static_cast<uint64_t>(p) < end; ++scanned) {
        if (IsOpcode(ByteAt(p), Opcode::LookupSwitch)) {
            m_budget->Spend(scanned);
            return p;
        }
        p = SkipInstructionAt(p);
    }
    m_budget->Spend(scanned);
    return -1;
}

// The targets of the lookupswitch at `lookup`; false when it does not lie whole in
// this block, has no case 0 or sends a way out backwards anywhere but into the try
// statement before its finally code [start, entry) (where some compilers put the
// rethrow and the code of a return).
bool DecompilerModule::ReadFinallyExit(int64_t lookup, int64_t start, int64_t entry, FinallyExit& out) const
{
    constexpr uint32_t kMaxWaysOut = 256;
    int64_t p = lookup + 4;
    uint32_t count = 0;
    if (!U30At(p, count) || count >= kMaxWaysOut)
        return false;
    const int64_t end = p + 3 * (static_cast<int64_t>(count) + 1);
    if (end > static_cast<int64_t>(End()))
        return false;
    const auto wayOut = [&](int64_t target) {
        return (target >= end && target <= static_cast<int64_t>(End())) || (target >= start && target < entry);
    };
    out.lookup = lookup;
    out.defaultTarget = lookup + S24At(lookup + 1);
    out.cases.clear();
    for (uint32_t i = 0; i <= count; ++i, p += 3) {
        const int64_t target = lookup + S24At(p);
        if (!wayOut(target))
            return false;
        out.cases.push_back(target);
    }
    return wayOut(out.defaultTarget);
}

// The register a finally handler keeps the way-out number in: the handler at `handler`
// restores the scope stack, stores the exception, then `pushbyte n; setlocal r`. -1 when
// the handler has another shape (the number travels on the stack).
int64_t DecompilerModule::FinallySelectorAt(uint64_t handler) const
{
    int64_t p = static_cast<int64_t>(handler);
    if (!IsOpcode(ByteAt(p), Opcode::GetLocal0) || !IsOpcode(ByteAt(p + 1), Opcode::PushScope))
        return -1;
    p += 2;
    const auto readStore = [this, &p](int64_t& reg) {
        const int op = ByteAt(p);
        if (op >= OpcodeByte(Opcode::SetLocal0) && op <= OpcodeByte(Opcode::SetLocal3)) {
            reg = op - OpcodeByte(Opcode::SetLocal0);
            p += 1;
            return true;
        }
        const int operand = ByteAt(p + 1);
        if (!IsOpcode(op, Opcode::SetLocal) || operand < 0 || operand >= 0x80)
            return false;
        reg = operand;
        p += 2;
        return true;
    };
    int64_t thrown = -1, selector = -1;
    if (!readStore(thrown) || !IsOpcode(ByteAt(p), Opcode::PushByte))
        return -1;
    p += 2;
    return readStore(selector) ? selector : -1;
}

// True when the instructions right before `lookup` read register `selector` (and
// convert it to an integer).
bool DecompilerModule::ReadsSelectorBefore(int64_t lookup, int64_t selector) const
{
    int64_t p = IsOpcode(ByteAt(lookup - 1), Opcode::ConvertI) ? lookup - 1 : lookup;
    if (selector < 4)
        return ByteAt(p - 1) == OpcodeByte(Opcode::GetLocal0) + selector;
    return IsOpcode(ByteAt(p - 2), Opcode::GetLocal) && ByteAt(p - 1) == selector;
}

// The lookupswitch that ends the finally code entered at `entry` (its handler at
// `handler`, the try statement from `start`), with its ways out. A switch inside the
// finally code is passed over: its targets are no ways out, or it reads another value
// than the handler's way-out register (or, where the number travels on the stack, no
// way out goes back into the try statement).
bool DecompilerModule::FindFinallyDispatch(uint64_t handler, int64_t start, int64_t entry, FinallyExit& out) const
{
    const int64_t selector = FinallySelectorAt(handler);
    const uint64_t end = std::min<uint64_t>(End(), handler + kLoopTestWindow);
    uint64_t scanned = 0;
    bool found = false;
    for (int64_t p = static_cast<int64_t>(handler); !found && p >= 0 && static_cast<uint64_t>(p) < end; ++scanned) {
        if (IsOpcode(ByteAt(p), Opcode::LookupSwitch) && p >= entry && ReadFinallyExit(p, start, entry, out)) {
            const auto intoTry = [&](int64_t target) { return target >= start && target < entry; };
            found = selector >= 0 ? ReadsSelectorBefore(p, selector)
                                  : intoTry(out.defaultTarget) || std::any_of(out.cases.begin(), out.cases.end(), intoTry);
        }
        const int64_t next = SkipInstructionAt(p);
        if (next <= p)
            break;
        p = next;
    }
    m_budget->Spend(scanned);
    return found;
}

// True when the code at `target` is the finally code entered at `entry`, or the code
// that sets the way-out number (pushes and stores of a number, debug records) and a
// jump to it.
bool DecompilerModule::LeadsToFinallyCode(int64_t target, int64_t entry) const
{
    int64_t p = target;
    for (int n = 0; n < 6 && p >= 0 && p != entry; ++n) {
        const int op = ByteAt(p);
        if (IsOpcode(op, Opcode::Jump))
            return p + 4 + S24At(p + 1) == entry;
        const bool setsNumber = IsOpcode(op, Opcode::PushByte) || IsOpcode(op, Opcode::PushShort) ||
                                IsOpcode(op, Opcode::CoerceA) || IsOpcode(op, Opcode::SetLocal) ||
                                (op >= OpcodeByte(Opcode::SetLocal0) && op <= OpcodeByte(Opcode::SetLocal3)) ||
                                IsOpcode(op, Opcode::Debug) || IsOpcode(op, Opcode::DebugLine) ||
                                IsOpcode(op, Opcode::DebugFile);
        const int64_t next = SkipInstructionAt(p);
        if (!setsNumber || next <= p)
            return false;
        p = next;
    }
    return p == entry;
}

// The catch records of a try statement at `position` with the finally record
// `finallyRecord`: those of the same start that end last, no later than the finally
// record, in code order (records that end earlier belong to a try inside the try
// block). `tryEnd` is where their range ends, the finally record's when there are none.
std::vector<size_t> DecompilerModule::CatchesWithFinally(uint64_t position, size_t finallyRecord,
                                                         uint64_t& tryEnd) const
{
    const std::vector<AbcException>& records = *m_method->exceptions;
    const AbcException& fin = records[finallyRecord];
    tryEnd = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (i != finallyRecord && records[i].from == position && records[i].to <= fin.to && !m_triesWritten->count(i))
            tryEnd = std::max<uint64_t>(tryEnd, records[i].to);
    }
    std::vector<size_t> catches;
    for (size_t i = 0; i < records.size(); ++i) {
        if (i != finallyRecord && records[i].from == position && records[i].to == tryEnd && !m_triesWritten->count(i))
            catches.push_back(i);
    }
    std::sort(catches.begin(), catches.end(),
              [&](size_t a, size_t b) { return records[a].target < records[b].target; });
    if (catches.empty())
        tryEnd = fin.to;
    return catches;
}

// try {...} catch (...) {...} finally {...} from the shape compilers emit: the try
// block [position, first catch's end) and each catch block end in a jump to the
// finally code; the finally record's handler stores the exception and falls into
// that code; the code ends in the lookupswitch that picks the way out. The walk goes
// on at the way out of case 0, the end of the statement. False (nothing written)
// for any other shape.
bool DecompilerModule::WriteTryFinally(uint64_t position, size_t finallyRecord)
{
    const std::vector<AbcException>& records = *m_method->exceptions;
    const AbcException& fin = records[finallyRecord];
    if (m_blockDepth + 1 > kMaxBlockDepth || fin.to <= position)
        return false;
    const int64_t finJump = RangeJumpAt(position, fin.to);
    if (finJump < static_cast<int64_t>(position))
        return false;
    const int64_t entry = finJump + 4 + S24At(finJump + 1);
    FinallyExit exit;
    if (entry <= static_cast<int64_t>(fin.target) ||
        !FindFinallyDispatch(fin.target, static_cast<int64_t>(position), entry, exit))
        return false;
    exit.entry = entry;
    const int64_t lookup = exit.lookup;
    // Way out 0 goes on after the statement; compilers that keep the way-out number
    // on the stack make it the rethrow in the handler and go on through the default.
    const int64_t resume = exit.cases[0] < lookup ? exit.defaultTarget : exit.cases[0];

    uint64_t tryEnd = 0;
    std::vector<size_t> catches = CatchesWithFinally(position, finallyRecord, tryEnd);
    int64_t jumpFound = tryEnd == fin.to ? finJump : RangeJumpAt(position, tryEnd);
    if (jumpFound < static_cast<int64_t>(position))
        return false;
    if (!catches.empty() && !LeadsToFinallyCode(jumpFound + 4 + S24At(jumpFound + 1), entry)) {
        // Catches whose try block goes on elsewhere belong to a try statement inside this one.
        catches.clear();
        tryEnd = fin.to;
        jumpFound = finJump;
    }
    const uint64_t tryJump = static_cast<uint64_t>(jumpFound);
    // The catch blocks lie inside the finally record's range, or (when both ranges end
    // together) between it and the finally handler.
    const uint64_t catchesEnd = tryEnd < fin.to ? fin.to : fin.target;
    uint64_t previous = tryJump + 4;
    for (size_t c : catches) {
        if (records[c].target < previous || records[c].target >= catchesEnd)
            return false;
        previous = static_cast<uint64_t>(records[c].target) + 1;
    }
    if (resume <= lookup)
        return false;

    m_triesWritten->insert(finallyRecord);
    for (size_t c : catches)
        m_triesWritten->insert(c);
    std::string text = TryAndCatchesText(position, tryJump, catches, catchesEnd, exit);
    AppendBlockText(text + "finally " + FinallyCodeText(entry, lookup));
    m_cursor = static_cast<uint64_t>(resume);
    return true;
}

// `try {...} catch (...) {...}` of a try statement with a finally block: the try block
// [position, tryJump) and the catch blocks, whose jumps to the finally code `exit` are
// its ways out.
std::string DecompilerModule::TryAndCatchesText(uint64_t position, uint64_t tryJump, const std::vector<size_t>& catches,
                                                uint64_t catchesEnd, const FinallyExit& exit)
{
    const std::vector<AbcException>& records = *m_method->exceptions;
    m_finallies.push_back(exit);
    std::string text = "try ";
    std::string block = "{}";
    if (DecompileRange(position, tryJump - position, kTryBody))
        TakeLastBlock(block);
    text += block;
    for (size_t k = 0; k < catches.size() && !m_budget->exhausted; ++k) {
        const uint64_t end = k + 1 < catches.size() ? records[catches[k + 1]].target : catchesEnd;
        text += CatchClauseText(records[catches[k]], end);
    }
    m_finallies.pop_back();
    return text;
}

// The block of the finally code [entry, lookup): what it leaves on the stack is the
// way-out number.
std::string DecompilerModule::FinallyCodeText(int64_t entry, int64_t lookup)
{
    m_cursor = static_cast<uint64_t>(entry);
    std::string block = "{}";
    if (DecompileRange(static_cast<uint64_t>(entry), static_cast<uint64_t>(lookup - entry), kTryBody)) {
        TakeLastBlock(block);
        m_stack.Drop();
    }
    return block;
}

namespace {

bool IsNop(int op)
{
    return op == 0x02;  // nop, which the decompiler reads as no instruction
}

}  // namespace

// try {...} catch (...) {...} finally {...} from the shape of compilers that copy the
// finally code to every way out: the try block and each catch block end with a jump to
// a copy of the finally code that the statement after the try goes on from; a handler
// without name and type for the same range restores the scope stack, runs the finally
// code and throws the caught value again. Copies before the other ways out (a return,
// a break) are passed over. False (nothing written) for any other shape.
bool DecompilerModule::WriteInlinedFinally(uint64_t position, uint64_t to)
{
    const std::vector<AbcException>& records = *m_method->exceptions;
    if (m_blockDepth + 1 > kMaxBlockDepth || to <= position || to > End())
        return false;
    size_t catchAll = records.size();
    std::vector<size_t> catches;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].from != position || records[i].to != to || m_triesWritten->count(i))
            continue;
        if (records[i].varName == 0 && records[i].excType == 0)
            catchAll = i;
        else
            catches.push_back(i);
    }
    if (catchAll == records.size())
        return false;
    std::sort(catches.begin(), catches.end(), [&](size_t a, size_t b) { return records[a].target < records[b].target; });
    const uint64_t handler = records[catchAll].target;
    if (handler < to || handler >= End() || (!catches.empty() && records[catches.back()].target >= handler))
        return false;

    // The handler: nops, the scope stack restored, nops, the finally code, throw.
    int64_t p = static_cast<int64_t>(handler);
    auto skipNops = [&] {
        for (int n = 0; n < 8 && IsNop(ByteAt(p)); ++n)
            ++p;
    };
    skipNops();
    if (!IsOpcode(ByteAt(p), Opcode::GetLocal0) || !IsOpcode(ByteAt(p + 1), Opcode::PushScope))
        return false;
    p += 2;
    for (int n = 0; n < 4; ++n) {
        const int op = ByteAt(p);
        const bool local = (op >= OpcodeByte(Opcode::GetLocal0) && op <= OpcodeByte(Opcode::GetLocal3));
        if (!local || !IsOpcode(ByteAt(p + 1), Opcode::PushScope))
            break;
        p += 2;
    }
    skipNops();
    const int64_t finallyStart = p;
    const int64_t windowEnd = std::min<int64_t>(static_cast<int64_t>(End()), finallyStart + kLoopTailWindow);
    while (p < windowEnd && !IsOpcode(ByteAt(p), Opcode::Throw)) {
        const int op = ByteAt(p);
        if (op < 0 || IsOpcode(op, Opcode::ReturnVoid) || IsOpcode(op, Opcode::ReturnValue))
            return false;
        const int64_t next = SkipInstructionAt(p);
        if (next <= p)
            return false;
        p = next;
    }
    m_budget->Spend(static_cast<uint64_t>(std::max<int64_t>(0, p - finallyStart)));
    if (p >= windowEnd || p == finallyStart || !IsStraightCode(finallyStart, p))
        return false;
    const uint64_t finallyLength = static_cast<uint64_t>(p - finallyStart);

    // The try block ends with the jump to the copy the statement goes on from.
    int64_t jump = static_cast<int64_t>(to) - 1;
    while (jump > static_cast<int64_t>(position) && IsNop(ByteAt(jump)))
        --jump;
    jump -= 3;
    if (jump < static_cast<int64_t>(position) || !IsOpcode(ByteAt(jump), Opcode::Jump))
        return false;
    const int64_t exitTarget = jump + 4 + S24At(jump + 1);
    int64_t resume = exitTarget;
    if (resume <= static_cast<int64_t>(handler) || resume > static_cast<int64_t>(End()))
        return false;
    for (int n = 0; n < 8 && IsNop(ByteAt(resume)); ++n)
        ++resume;
    if (resume + static_cast<int64_t>(finallyLength) > static_cast<int64_t>(End()) ||
        std::memcmp(m_code + resume, m_code + finallyStart, finallyLength) != 0)
        return false;

    for (size_t c : catches)
        m_triesWritten->insert(c);
    m_triesWritten->insert(catchAll);
    SkipFinallyCopies(position, handler, static_cast<uint64_t>(finallyStart), finallyLength);
    std::string text = "try ";
    std::string block = "{}";
    // The jumps to the copy the statement goes on from end the blocks: they write nothing.
    if (DecompileRange(position, to - position, kTryBody, nullptr, exitTarget))
        TakeLastBlock(block);
    text += block;
    for (size_t k = 0; k < catches.size() && !m_budget->exhausted; ++k) {
        const uint64_t end = k + 1 < catches.size() ? records[catches[k + 1]].target : handler;
        text += CatchClauseText(records[catches[k]], end, exitTarget);
    }
    m_cursor = static_cast<uint64_t>(finallyStart);
    block = "{}";
    if (DecompileRange(static_cast<uint64_t>(finallyStart), finallyLength, kTryBody))
        TakeLastBlock(block);
    AppendBlockText(text + "finally " + block);
    m_cursor = static_cast<uint64_t>(resume) + finallyLength;
    return true;
}

// Marks the copies of the finally code in [from, to) that stand right before a way out
// (a return or a jump): the walk passes over them.
void DecompilerModule::SkipFinallyCopies(uint64_t from, uint64_t to, uint64_t finallyStart, uint64_t finallyLength)
{
    constexpr size_t kMaxCopies = 256;
    int64_t p = static_cast<int64_t>(from);
    uint64_t work = 0;
    while (p >= 0 && p < static_cast<int64_t>(to) && m_skippedCode->size() < kMaxCopies) {
        const int64_t copyEnd = p + static_cast<int64_t>(finallyLength);
        if (m_code[p] == m_code[finallyStart] && copyEnd <= static_cast<int64_t>(to)) {
            work += finallyLength;
            if (std::memcmp(m_code + p, m_code + finallyStart, finallyLength) == 0) {
                int64_t way = copyEnd;
                for (int n = 0; n < 8 && IsNop(ByteAt(way)); ++n)
                    ++way;
                const int after = ByteAt(way);
                // (The copy of an enclosing try's finally code may follow.)
                if (IsOpcode(after, Opcode::ReturnVoid) || IsOpcode(after, Opcode::ReturnValue) ||
                    IsOpcode(after, Opcode::Jump) || m_skippedCode->count(static_cast<uint64_t>(way)) ||
                    (after >= OpcodeByte(Opcode::GetLocal0) && after <= OpcodeByte(Opcode::GetLocal3) &&
                     IsOpcode(ByteAt(way + 1), Opcode::ReturnValue))) {
                    (*m_skippedCode)[static_cast<uint64_t>(p)] = static_cast<uint64_t>(copyEnd);
                    p = copyEnd;
                    continue;
                }
            }
        }
        const int64_t next = SkipInstructionAt(p);
        if (next <= p)
            break;
        ++work;
        p = next;
    }
    m_budget->Spend(work);
}

// A jump from a try or catch block to the finally code leaves by the way out whose
// number it stored just before (pushbyte n, coerce_a, setlocal): what that way out
// does after the finally code, as a statement ("" for case 0, the end of the try).
std::string DecompilerModule::FinallyJumpStatement(int64_t jumpPosition, const FinallyExit& exit) const
{
    int64_t p = jumpPosition;
    const int last = ByteAt(p - 1);
    // The way-out number is stored into a register, or handed over on the stack.
    const bool onStack = IsOpcode(ByteAt(p - 2), Opcode::PushByte);
    if (!onStack && last >= OpcodeByte(Opcode::SetLocal0) && last <= OpcodeByte(Opcode::SetLocal3))
        p -= 1;
    else if (!onStack && IsOpcode(ByteAt(p - 2), Opcode::SetLocal) && last >= 0 && last < 0x80)
        p -= 2;
    else if (!onStack)
        return std::string();
    if (!onStack && IsOpcode(ByteAt(p - 1), Opcode::CoerceA))
        p -= 1;
    if (!IsOpcode(ByteAt(p - 2), Opcode::PushByte))
        return std::string();
    const int number = static_cast<int8_t>(ByteAt(p - 1));
    if (number <= 0)
        return std::string();
    const int64_t target = static_cast<size_t>(number) < exit.cases.size() ? exit.cases[static_cast<size_t>(number)]
                                                                            : exit.defaultTarget;
    return WayOutStatement(target);
}

// The statement that the code at a way out of a finally block stands for: a return
// of a register or of nothing, or a break or continue of an enclosing statement.
std::string DecompilerModule::WayOutStatement(int64_t target) const
{
    const int op = ByteAt(target);
    if (IsOpcode(op, Opcode::ReturnVoid))
        return "return";
    if (IsOpcode(op, Opcode::Jump))
        return JumpStatement(target + 4 + S24At(target + 1), true);
    int64_t p = target + 1;
    uint32_t reg = 0;
    if (op >= OpcodeByte(Opcode::GetLocal0) && op <= OpcodeByte(Opcode::GetLocal3))
        reg = static_cast<uint32_t>(op - OpcodeByte(Opcode::GetLocal0));
    else if (!IsOpcode(op, Opcode::GetLocal) || !U30At(p, reg))
        return std::string();
    if (!IsOpcode(ByteAt(p), Opcode::ReturnValue))
        return std::string();
    return "return " + RegisterName(reg);
}

std::string DecompilerModule::CatchName(const AbcException& handler) const
{
    std::string name = ResolveNameText(handler.varName);
    return name.empty() ? std::string("error") : name;
}

// One catch clause: its header (the caught value's name and type) and the body that runs
// from the handler's target up to end, with the caught value on the stack.
std::string DecompilerModule::CatchClauseText(const AbcException& handler, uint64_t end, int64_t exitTarget)
{
    m_caughtValue = StackNode();
    m_caughtValue.text = CatchName(handler);
    m_cursor = handler.target;
    std::string block = "{}";
    if (DecompileRange(handler.target, end - handler.target, kCatchBody, nullptr, exitTarget))
        TakeLastBlock(block);
    std::string header = CatchName(handler);
    if (const std::string type = handler.excType != 0 ? ResolveNameText(handler.excType) : std::string(); !type.empty())
        header += ":" + type;
    return "catch (" + header + ")" + block;
}

}  // namespace Ostrelin
