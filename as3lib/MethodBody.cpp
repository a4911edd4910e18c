/*
 * Turns the bytecode of a method body into statement text. Walk takes one opcode at a time and
 * hands it to TranslateOpcode; operands are read at the cursor, values wait as text on a
 * ValueStack, and finished statements are appended to m_text[0]. A block inside the body gets a
 * module of its own, made from its parent, and a nested function gets a whole writer; both work in
 * the same run. That run holds the budget that pushes, statements and scans are charged to, and
 * Walk stops once it is exhausted.
 */
#include "MethodBody.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <unordered_map>
#include <utility>

#include "Multiname.h"
#include "Operands.h"
#include "TextUtil.h"

namespace Ostrelin {

namespace {

// The floor gives a very short body room to work; above it the allowance grows in step with the
// code length.
uint64_t BudgetFor(uint64_t codeLength)
{
    return kWorkBudgetFloor + kWorkBudgetPerCodeByte * codeLength;
}

// Marks a function as being written, and where its blocks start, for as long as it
// is written.
class NestedFunctionScope {
public:
    NestedFunctionScope(BodyWalkRun& run, uint32_t methodIndex, int blockDepth)
        : m_run(run), m_savedDepth(run.blockDepth)
    {
        m_run.functionsBeingWritten.push_back(methodIndex);
        m_run.blockDepth = blockDepth;
    }
    // Runs when an exception passes through as well, so the run is left as it was found. pop_back
    // removes the last entry, which is the right one only while scopes end in the reverse order of
    // their making.
    ~NestedFunctionScope()
    {
        m_run.functionsBeingWritten.pop_back();
        m_run.blockDepth = m_savedDepth;
    }
    NestedFunctionScope(const NestedFunctionScope&) = delete;
    NestedFunctionScope& operator=(const NestedFunctionScope&) = delete;

private:
    BodyWalkRun& m_run;
    int m_savedDepth;
};

}  // namespace

// ---- value stack -------------------------------------------------------------

void ValueStack::Push(StackNode node)
{
    // Capacity goes 16, 32, 64 and so on, so a deep stack is moved to new storage only a few
    // times.
    if (m_nodes.size() == m_nodes.capacity())
        m_nodes.reserve(std::max<size_t>(16, 2 * m_nodes.capacity()));
    // Has to be counted before the move below, which may leave node.text empty.
    m_textBytes += node.text.size();
    m_nodes.push_back(std::move(node));
}

void ValueStack::Pop(StackNode& out)
{
    // An empty stack leaves out untouched, so the caller must either test Count first, as PopNode
    // does, or pass a fresh node and treat empty text as missing, as RuntimeDrop does.
    if (m_nodes.empty())
        return;
    out = std::move(m_nodes.back());
    // Counted from out, because the node still on the stack has just been moved from.
    m_textBytes -= out.text.size();
    m_nodes.pop_back();
}

void ValueStack::MarkTopAsCall()
{
    if (!m_nodes.empty())
        m_nodes.back().call = true;
}

void ValueStack::MarkTopAsMemberRead()
{
    if (!m_nodes.empty())
        m_nodes.back().memberRead = true;
}

void ValueStack::MarkTopAsNull()
{
    if (!m_nodes.empty())
        m_nodes.back().nullValue = true;
}

void ValueStack::SetTopType(ValueType type)
{
    if (!m_nodes.empty())
        m_nodes.back().type = type;
}

// Returns the texts of calls still waiting on the stack, bottom first, which is the order they
// were pushed in. The nodes stay where they are, but their call mark is cleared so that a second
// request does not return the same call again.
std::vector<std::string> ValueStack::TakePendingCalls()
{
    std::vector<std::string> calls;
    for (StackNode& node : m_nodes) {
        if (node.call) {
            calls.push_back(node.text);
            node.call = false;
        }
    }
    return calls;
}

void ValueStack::Drop()
{
    if (m_nodes.empty())
        return;
    m_textBytes -= m_nodes.back().text.size();
    m_nodes.pop_back();
}

void ValueStack::NameMarked(int mark, const std::string& name)
{
    for (StackNode& node : m_nodes) {
        if (node.mark != mark)
            continue;
        // The node is replaced whole, so that marks, type and concatenation parts of the old
        // expression do not stick to the plain name. The byte total follows: replacing "new Foo()"
        // by "_loc_2" takes off 9 and adds 6.
        m_textBytes -= node.text.size();
        node = StackNode();
        node.text = name;
        m_textBytes += name.size();
    }
}

void ValueStack::Clear()
{
    m_nodes.clear();
    m_textBytes = 0;
}

// ---- modules -------------------------------------------------------------------

DecompilerModule::DecompilerModule(const uint8_t* code, uint32_t codeLength, uint32_t registerCount,
                                   const AbcModel* model, MethodSignature* method, int nestedFunction,
                                   BodyWalkRun* run)
    : m_code(code),
      m_codeLength(code ? codeLength : 0),
      m_cursor(0),
      m_start(0),
      m_length(code ? codeLength : 0),
      m_model(model),
      m_method(method),
      m_nestedFunction(nestedFunction != 0),
      m_blockDepth(run ? run->blockDepth : 0),
      m_run(run),
      m_budget(run ? &run->budget : nullptr)
{
    // Without a run from the caller the module makes one. m_ownRun keeps it alive and is handed on
    // to block modules, so their plain m_run and m_budget pointers stay valid too.
    if (m_run == nullptr) {
        m_ownRun = std::make_shared<BodyWalkRun>();
        m_ownRun->budget.remaining = BudgetFor(m_codeLength);
        m_run = m_ownRun.get();
        m_budget = &m_run->budget;
    }
    NameLocals(registerCount, method);
    m_hasTries = method != nullptr && method->exceptions != nullptr && !method->exceptions->empty();
    // This must come after NameLocals, which fills the table that ObjectText answers from, and
    // after the budget is set, since WriteStatement spends from it.
    if (StoresRegisterZero()) {
        // the object register 0 held first lives on in a local of its own
        WriteStatement(std::string("var ") + kRegisterZeroLocal + " = " + m_locals.ObjectText());
        m_locals.MakeRegisterZeroLocal();
    }
}

// Makes a module for the range of the parent's code that begins at start. Names and scopes are
// copied, while the run and budget are shared; the parent's value stack and text are not taken
// over. Since Declare copies a shared set before changing it, a declaration made in the block does
// not alter the parent's table.
DecompilerModule::DecompilerModule(const DecompilerModule& parent, uint64_t start, uint64_t length, int kind)
    : DecBase(),
      m_code(parent.m_code),
      m_codeLength(parent.m_codeLength),
      m_cursor(start),
      m_start(start),
      m_length(length),
      m_model(parent.m_model),
      m_method(parent.m_method),
      m_locals(parent.m_locals),
      m_scopes(parent.m_scopes),
      m_inElse(kind == kElseBody),
      m_nestedFunction(false),
      m_exits(parent.m_exits),
      m_finallies(parent.m_finallies),
      m_labelsUsed(parent.m_labelsUsed),
      m_hasTries(parent.m_hasTries),
      m_triesWritten(parent.m_triesWritten),
      m_branchTargets(parent.m_branchTargets),
      m_skippedCode(parent.m_skippedCode),
      m_level(kind),
      m_blockDepth(parent.m_blockDepth + 1),
      m_run(parent.m_run),
      m_budget(parent.m_budget),
      m_ownRun(parent.m_ownRun)
{
}

DecompilerLModule::DecompilerLModule(const DecompilerModule& parent, uint64_t start, uint64_t length, int kind)
    : DecompilerModule(parent, start, length, kind), m_kind(kind)
{
}

// Returns true whether the range was walked to its end or the budget ran out first, so the result
// does not tell a complete text from a shortened one.
bool DecompilerModule::Walk(int level)
{
    m_level = level;
    // The getlocal_0, pushscope prologue of a compiled method is passed over. A
    // body that starts otherwise (static functions of some compilers) is walked
    // from its first byte: skipping two bytes there would misread all its code.
    if (level == 0 && !m_nestedFunction &&
        (m_codeLength <= 2 ||
         (IsOpcode(m_code[0], Opcode::GetLocal0) && IsOpcode(m_code[1], Opcode::PushScope)))) {
        // Bodies of two bytes or less come here whatever they hold; the cursor at 2 then ends the
        // loop below at once and nothing of them is translated.
        m_cursor += 2;
        m_scopes.emplace_back();  // `this`, which the skipped pushscope put on the scope stack
    }
    while (m_cursor < End() && m_cursor < m_codeLength && !m_budget->exhausted) {
        // Asked before the opcode is read, so that a try starting at this position is written
        // ahead of its first instruction.
        if (m_hasTries && WriteTryAt(m_cursor))
            continue;
        if (m_hasTries && !m_skippedCode->empty()) {
            if (const auto copy = m_skippedCode->find(m_cursor); copy != m_skippedCode->end()) {
                // An entry whose end is not beyond the cursor still moves it by one byte, so the
                // loop cannot stand still: at cursor 40 with end 40 it goes on at 41.
                m_cursor = std::max(copy->second, m_cursor + 1);
                continue;
            }
        }
        uint8_t opcode = m_code[m_cursor];
        ++m_cursor;
        // Added before the translation, so inside TranslateOpcode RecentOpcode(0) gives the
        // current opcode and RecentOpcode(1) the one before it, while m_lastOpcode still holds the
        // previous one.
        m_history.push_back(opcode);
        m_opcodeIndex = static_cast<int16_t>(m_opcodeIndex + 1);
        m_budget->Spend(1);
        TranslateOpcode(opcode, level);
        m_lastOpcode = opcode;
    }
    return true;
}

// A value the stack does not hold (code that reaches it from elsewhere, or a hostile
// body) is shown by the lost-value marker, so that no operator, argument or receiver
// is left empty.
void DecompilerModule::PopNode(StackNode& out)
{
    if (m_stack.Count() == 0) {
        out = StackNode();
        out.text = kMissingValue;
        return;
    }
    m_stack.Pop(out);
}

void DecompilerModule::PushNode(const StackNode& node)
{
    // The fields are copied one by one, and the call and memberRead marks are left out. A caller
    // that needs them has to mark the top again after the push.
    StackNode copy;
    copy.mark = node.mark;
    copy.declaredType = node.declaredType;
    copy.nullValue = node.nullValue;
    copy.type = node.type;
    copy.parts = node.parts;
    copy.lexicalName = node.lexicalName;
    if (node.text.size() > kMaxExpressionText)
        copy.text.assign(node.text, 0, kMaxExpressionText);
    else
        copy.text = node.text;
    // The extra 1 makes even an empty text cost something, so a long row of pushes cannot run on
    // for free.
    m_budget->Spend(copy.text.size() + 1);
    m_stack.Push(std::move(copy));
}

void DecompilerModule::PushText(std::string text, ValueType type)
{
    if (text.size() > kMaxExpressionText)
        text.resize(kMaxExpressionText);
    m_budget->Spend(text.size() + 1);
    StackNode node;
    node.text = std::move(text);
    node.type = type;
    m_stack.Push(std::move(node));
}

// A string value with the pieces it was concatenated from.
void DecompilerModule::PushConcatenation(std::string text, SharedConcatParts parts)
{
    PushText(std::move(text), ValueType::kString);
    if (StackNode* top = m_stack.MutableTop())
        top->parts = std::move(parts);
}

void DecompilerModule::PushCall(std::string text)
{
    PushText(std::move(text));
    m_stack.MarkTopAsCall();
}

bool DecompilerModule::ReadByte(uint8_t& value)
{
    if (m_cursor >= m_codeLength) {
        // Puts the cursor at or beyond both limits that Walk tests, so the walk ends after this
        // opcode even when the block's range reaches past the code.
        m_cursor = std::max<uint64_t>(m_codeLength, End());
        return false;
    }
    value = m_code[m_cursor++];
    return true;
}

bool DecompilerModule::ReadU30(uint32_t& value)
{
    return DecodeU30([this](uint8_t& b) { return ReadByte(b); }, value);
}

bool DecompilerModule::ReadS24(int32_t& value)
{
    // The low byte comes first: FE FF FF gives raw 0xFFFFFE, which sign extension turns into -2.
    // If a byte is missing, value keeps its old content although the cursor has moved.
    uint32_t raw = 0;
    for (int i = 0; i < 3; ++i) {
        uint8_t b = 0;
        if (!ReadByte(b))
            return false;
        raw |= static_cast<uint32_t>(b) << (8 * i);
    }
    value = SignExtend24(raw);
    return true;
}

// Looks at the whole body, not just this module's range, and does not move the cursor. The result
// -1 marks a position outside the code and cannot be mistaken for a byte, as 0xFF comes back as
// 255.
int DecompilerModule::ByteAt(int64_t position) const
{
    if (position < 0 || static_cast<uint64_t>(position) >= m_codeLength)
        return -1;
    return m_code[position];
}

int32_t DecompilerModule::S24At(int64_t position) const
{
    // An offset with a missing byte is returned as 0 and looks like a real offset of 0, so a
    // caller that cares must first check that the instruction fits, as ReachedFromElsewhere does.
    int b0 = ByteAt(position), b1 = ByteAt(position + 1), b2 = ByteAt(position + 2);
    if (b0 < 0 || b1 < 0 || b2 < 0)
        return 0;
    return SignExtend24(static_cast<uint32_t>(b0) | static_cast<uint32_t>(b1) << 8 |
                        static_cast<uint32_t>(b2) << 16);
}

bool DecompilerModule::U30At(int64_t& position, uint32_t& value) const
{
    return DecodeU30([&](uint8_t& b) {
        // position moves on even when there is no byte to read, so after a failed read it no
        // longer points at the start of the number.
        int byte = ByteAt(position++);
        b = static_cast<uint8_t>(byte);
        return byte >= 0;
    }, value);
}

// Gives the position after the instruction. The result is at least position + 1, even outside the
// code, which is why scans that step with it come to an end; it may lie beyond the code when the
// last instruction is cut off.
int64_t DecompilerModule::SkipInstructionAt(int64_t position) const
{
    const int code = ByteAt(position);
    int64_t p = position + 1;
    if (code < 0)
        return p;
    uint32_t value = 0;
    switch (InfoOf(static_cast<uint8_t>(code)).operands) {
    case OperandKind::None:
        break;
    case OperandKind::U30:
        U30At(p, value);
        break;
    case OperandKind::U30U30:
        U30At(p, value);
        U30At(p, value);
        break;
    case OperandKind::Byte:
        ++p;
        break;
    case OperandKind::S24:
        p += 3;
        break;
    case OperandKind::Debug:
        ++p;  // kind
        U30At(p, value);
        ++p;  // register
        U30At(p, value);
        break;
    case OperandKind::Switch:
        p += 3;  // default offset
        // The count is the highest case index, so one more offset follows than it says. A count of
        // 2 means three offsets: with a one-byte count the instruction takes 1 + 3 + 1 + 9 = 14
        // bytes.
        if (U30At(p, value))
            p += 3 * (static_cast<int64_t>(value) + 1);
        break;
    }
    return p;
}

// Tells whether a branch, a switch or an exception range outside from..to (to excluded) refers to
// a position inside it. Branches that start inside do not count. The targets are collected for the
// whole body on the first call and kept for modules that share them.
bool DecompilerModule::ReachedFromElsewhere(int64_t from, int64_t to) const
{
    BranchTargets& targets = *m_branchTargets;
    if (!targets.made) {
        // one walk over the whole body, once
        targets.made = true;
        const int64_t length = static_cast<int64_t>(m_codeLength);
        for (int64_t p = 0; p < length;) {
            const int op = ByteAt(p);
            const int64_t next = SkipInstructionAt(p);
            // An instruction that cannot be read in full makes the list unreliable, since branches
            // after it would go unnoticed. From then on each call answers true, the cautious
            // reply.
            if (op < 0 || next <= p || next > length) {
                targets.complete = false;
                break;
            }
            if (IsConditionalBranch(static_cast<uint8_t>(op)) || IsOpcode(op, Opcode::Jump)) {
                // Branch offsets count from the end of the four-byte instruction, switch offsets
                // from the opcode itself. With an offset of 6 at position 10, a jump goes to 20
                // and a switch to 16. Each pair holds the target first, then the source.
                targets.positions.emplace_back(p + 4 + S24At(p + 1), p);
            } else if (IsOpcode(op, Opcode::LookupSwitch)) {
                targets.positions.emplace_back(p + S24At(p + 1), p);
                int64_t at = p + 4;
                uint32_t count = 0;
                if (U30At(at, count)) {
                    for (; at + 3 <= next; at += 3)
                        targets.positions.emplace_back(p + S24At(at), p);
                }
            }
            p = next;
        }
        if (m_method != nullptr && m_method->exceptions != nullptr) {
            for (const AbcException& e : *m_method->exceptions) {
                // The source -1 lies outside a range that starts at 0 or later, so the edges and
                // the handler of an exception range count as reached from elsewhere.
                targets.positions.emplace_back(e.from, -1);
                targets.positions.emplace_back(e.to, -1);
                targets.positions.emplace_back(e.target, -1);
                targets.rangeEnds.push_back(e.to);
            }
        }
        std::sort(targets.positions.begin(), targets.positions.end());
        std::sort(targets.rangeEnds.begin(), targets.rangeEnds.end());
        m_budget->Spend(static_cast<uint64_t>(length) + targets.positions.size() * 8);
    }
    if (!targets.complete)
        return true;
    // The search starts with source -1, the lowest one stored, so that no entry for from itself is
    // missed. For the range 20 to 40, the pair (20, 10) gives true, while (30, 25) is passed over
    // because its source lies inside.
    for (auto it = std::lower_bound(targets.positions.begin(), targets.positions.end(), std::make_pair(from, int64_t{-1}));
         it != targets.positions.end() && it->first < to; ++it) {
        if (it->second < from || it->second >= to)
            return true;
    }
    return false;
}

int DecompilerModule::RecentOpcode(size_t back) const
{
    if (back >= m_history.size())
        return -1;
    return m_history[m_history.size() - 1 - back];
}

std::string DecompilerModule::ResolveNameText(uint32_t index) const
{
    if (m_model == nullptr)
        return std::string();
    return MultinameText(*m_model, index);
}

bool DecompilerModule::IsMemberName(const std::string& name) const
{
    return m_method != nullptr && m_method->IsMemberName(name);
}

// True only for the kinds whose namespace comes from the stack. A MultinameL gives false, although
// RuntimeDrop takes its name off the stack.
bool DecompilerModule::IsRuntimeName(uint32_t index) const
{
    if (index == 0 || m_model == nullptr)
        return false;
    const AbcMultiname* mn = m_model->Multiname(index);
    return mn != nullptr && (mn->kind == kRTQName || mn->kind == kRTQNameL);
}

// Takes the parts of a runtime name off the stack: the namespace of an RTQName, the
// name and namespace of an RTQNameL, the name of a MultinameL. The name is kept for
// the OperandName that follows: `ns::name` when the stack gave the namespace, an index
// text (`[name]`, `ns::[name]`) when it gave the name.
void DecompilerModule::RuntimeDrop(uint32_t index)
{
    // Cleared before the early return, so that a name left from an earlier instruction cannot end
    // up on this one.
    m_lateName.clear();
    const AbcMultiname* mn = index != 0 && m_model != nullptr ? m_model->Multiname(index) : nullptr;
    if (mn == nullptr || (mn->kind != kRTQName && mn->kind != kRTQNameL && mn->kind != kMultinameL))
        return;
    auto popped = [this] {
        StackNode node;
        m_stack.Pop(node);
        return node.text.empty() ? std::string(kMissingValue) : node.text;
    };
    // A namespace that is no bare name qualifies through a QName index: after a dot,
    // `o.(ns)::x` would be a filter.
    auto qualified = [](const std::string& ns, const std::string& name, const std::string& nameValue) {
        // The namespace myns with the name x gives `myns::x`. The text a.b contains a dot and is
        // not bare, so with a name value i it gives `[new QName(a.b,i)]`.
        const bool bare = !ns.empty() && !std::isdigit(static_cast<unsigned char>(ns[0])) &&
                          std::all_of(ns.begin(), ns.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; });
        return bare ? ns + "::" + name : "[new QName(" + ns + "," + nameValue + ")]";
    };
    if (mn->kind == kRTQName) {
        const std::string name = m_model->Name(mn->first);
        m_lateName = qualified(popped(), name, QuoteLiteral(m_model->String(mn->first)));
        return;
    }
    // The name lies above the namespace and must be popped first. With i on top of myns, an
    // RTQNameL gives `myns::[i]`; a MultinameL pops only i and gives `[i]`.
    const std::string name = popped();
    m_lateName = mn->kind == kRTQNameL ? qualified(popped(), "[" + name + "]", name) : "[" + name + "]";
}

// A namespace value: the name of the namespace constant of the block that holds it
// (`public namespace myns = "..."`), else a namespace made from its URI.
std::string DecompilerModule::NamespaceText(uint32_t index) const
{
    if (m_model == nullptr || index == 0 || index >= m_model->namespaces.size())
        return std::string();
    using Names = std::unordered_map<uint32_t, std::string>;
    // The map is built on the first request and kept in the model for later ones. It is keyed by
    // namespace index, and emplace keeps the first constant found for an index.
    if (!m_model->namespaceConstNames) {
        auto names = std::make_shared<Names>();
        for (const AbcScriptInfo& script : m_model->scripts) {
            for (const AbcTrait& trait : script.traits) {
                if (trait.kind == kTraitConst && trait.valueKind == kNsNamespace)
                    names->emplace(trait.ValueIndex(), MultinameText(*m_model, trait.name));
            }
        }
        m_model->namespaceConstNames = names;
    }
    const Names& names = *std::static_pointer_cast<const Names>(m_model->namespaceConstNames);
    if (const auto found = names.find(index); found != names.end() && !found->second.empty())
        return found->second;
    return "new Namespace(" + QuoteLiteral(m_model->String(m_model->Namespace(index).name)) + ")";
}

std::string DecompilerModule::OperandName(uint32_t index)
{
    // The name is taken out, not just read, so it serves one operand only. RuntimeDrop must
    // therefore run before this call for each instruction with a runtime name.
    std::string late = std::move(m_lateName);
    m_lateName.clear();
    if (!late.empty())
        return late;
    // A name without a local name stands for any name: `x.*`.
    if (const AbcMultiname* mn = m_model && index != 0 ? m_model->Multiname(index) : nullptr;
        mn != nullptr && ((mn->kind == kQName && mn->second == 0) || (mn->kind == kMultiname && mn->first == 0)))
        return "*";
    return ResolveNameText(index);
}

std::string DecompilerModule::ReceiverForm(const std::string& receiver, const std::string& name) const
{
    // An index text is joined without a dot. Without a receiver, x stays `x` and [i] becomes
    // `this[i]`, since a bare `[i]` would read as an array literal.
    const bool index = !name.empty() && name.front() == '[';
    if (receiver.empty() && name.find("::[") != std::string::npos)
        return "this." + name;  // a bare `ns::[x]` is too rare for some parsers
    if (name.empty())  // a name the block does not give
        return (receiver.empty() ? std::string("this") : AsReceiver(receiver)) + "[" + kMissingValue + "]";
    if (receiver.empty())
        return index ? "this" + name : name;
    return AsReceiver(receiver) + (index ? "" : ".") + name;
}

std::string LostValuesText(uint64_t count, const std::string& each)
{
    std::string text;
    // The limit keeps a huge count in a damaged body from producing a text of that size; the rest
    // is given as a number.
    const uint64_t shown = std::min<uint64_t>(count, kMaxLostValuesShown);
    for (uint64_t i = 0; i < shown; ++i)
        text += (i ? "," : "") + each;
    if (count > shown)
        text += "/*and " + std::to_string(count - shown) + " more lost*/";
    return text;
}

std::string DecompilerModule::ArgumentList(uint32_t count)
{
    if (count == 0)
        return "()";
    // Arguments that the stack does not hold are the first ones in source order; each
    // is marked as lost (a few, then their number).
    uint32_t held = std::min<uint32_t>(count, m_stack.Count());
    std::vector<std::string> values(held);
    // The last argument is on top of the stack, so the list is filled from the back: with a and
    // then b pushed, b is popped first and goes to values[1].
    for (uint32_t i = 0; i < held; ++i) {
        StackNode node;
        PopNode(node);
        // a scope object has no text of its own
        values[held - 1 - i] = node.text.empty() ? std::string(kMissingValue) : std::move(node.text);
    }
    std::string text = "(" + LostValuesText(count - held, kMissingValue);
    // When lost values already stand in the text, the first held one needs a comma before it.
    bool first = held == count;
    for (auto& v : values) {
        // Arguments beyond the limit are left out of the text, but they have already been popped,
        // so the stack is right for the next instruction.
        if (text.size() > kMaxExpressionText)
            break;
        if (!first)
            text += ",";
        text += v;
        first = false;
    }
    text += ")";
    return text;
}

void DecompilerModule::WriteStatement(const std::string& text)
{
    m_budget->Spend(text.size() + 1);
    m_text[0] += text;
    m_text[0] += ";";
}

void DecompilerModule::AppendBlockText(const std::string& text)
{
    m_budget->Spend(text.size());
    m_text[0] += text;
}

void DecompilerModule::AppendBracedText(std::string_view head, std::string_view body)
{
    m_budget->Spend(head.size() + body.size() + 2);
    std::string& text = m_text[0];
    text += head;
    text += '{';
    text += body;
    text += '}';
}

// ---- nested functions ----------------------------------------------------------

std::string DecompilerModule::WriteNestedFunction(uint32_t methodIndex)
{
    if (m_model == nullptr || m_model->Method(methodIndex) == nullptr)
        return std::string();
    // A function that creates itself (directly or through others) and functions
    // nested too deeply are not written again.
    const std::vector<uint32_t>& writing = m_run->functionsBeingWritten;
    // The empty string stands for a function that is not written; the same result comes from an
    // unknown method, a missing body and an exhausted budget.
    if (std::find(writing.begin(), writing.end(), methodIndex) != writing.end() ||
        static_cast<int>(writing.size()) >= kMaxFunctionDepth)
        return std::string();
    size_t position = 0;
    if (!FindMethodBody(*m_model, methodIndex, position))
        return std::string();

    // Charged at each attempt that gets this far, so many references to one tiny function still
    // use up the budget.
    m_budget->Spend(kNestedFunctionCost);
    if (m_budget->exhausted)
        return std::string();
    MethodSignature record;
    record.Read(methodIndex, *m_model);
    record.CopyBody(position, *m_model);
    if (m_method != nullptr)
        record.globalSlots = m_method->globalSlots;  // a function reaches its script's variables too
    // The grant is given once per method in a run. Otherwise a function referred to a hundred
    // times would refill the budget a hundred times.
    if (m_budget->grantedMethods.insert(methodIndex).second)
        m_budget->remaining += kWorkBudgetPerCodeByte * record.codeLength;

    // Must be in place before the writer starts: modules made with this run take their starting
    // depth from it, and the function has to be listed before its own body can refer to it.
    NestedFunctionScope scope(*m_run, methodIndex, m_blockDepth + 1);
    MethodDecImp writer(std::vector<MethodSignature>{record}, m_model, 1, m_run);
    writer.WriteMethod();
    return writer.TakeText(0);
}

// ---- entry point of the method writer ------------------------------------------

std::string DecompileBodyText(const AbcModel& model, MethodSignature& record, uint32_t registerCount, int nested,
                              BodyWalkRun* run)
{
    DecompilerModule module(record.code, record.code ? record.codeLength : 0, registerCount, &model, &record,
                            nested, run);
    // A walk cut short by the budget is no failure here: the text written up to that point is
    // returned.
    module.Walk(0);
    return module.TakeText(0);
}

}  // namespace Ostrelin
