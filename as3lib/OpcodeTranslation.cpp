// One AVM2 instruction at a time: the opcode table (Opcodes.def) gives each opcode
// its operands and its handler; the handlers pop and push value texts and write
// statements; branches and switches go to the flow structuring.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MethodBody.h"
#include "Multiname.h"
#include "Opcodes.h"
#include "TextUtil.h"

namespace Ostrelin {

namespace {

std::string PopText(DecompilerModule& m)
{
    StackNode node;
    m.PopNode(node);
    return std::move(node.text);
}

// before + text + after, built in place.
std::string Enclose(const char* before, const std::string& text, const char* after = "")
{
    std::string out(before);
    out += text;
    out += after;
    return out;
}

template <class Form, size_t N>
const Form* FindForm(const std::array<Form, N>& forms, Opcode op)
{
    for (const Form& form : forms) {
        if (form.op == op)
            return &form;
    }
    return nullptr;
}

struct ConstantForm {
    Opcode op;
    const char* text;
};

constexpr std::array<ConstantForm, 5> kConstants{{
    {Opcode::PushNull, "Null"},
    {Opcode::PushUndefined, "undefined"},
    {Opcode::PushTrue, "true"},
    {Opcode::PushFalse, "false"},
    {Opcode::PushNaN, "NaN"},
}};

// Unary operators and conversions: before + v + after.
struct UnaryForm {
    Opcode op;
    const char* before;
    const char* after;
};

constexpr std::array<UnaryForm, 13> kUnaryForms{{
    {Opcode::ConvertS, "ToString (", ")"},
    {Opcode::ConvertI, "ToInt32 (", ")"},
    {Opcode::ConvertU, "ToUint32 (", ")"},
    {Opcode::ConvertD, "ToNumber (", ")"},
    {Opcode::ConvertB, "ToBoolean (", ")"},
    {Opcode::DxnsLate, "( ToString ", ")"},
    {Opcode::EscXElem, "( ToXmlString algorithm  ", ")"},
    {Opcode::EscXAttr, "( EscapeAttributeValue  ", ")"},
    {Opcode::TypeOf, "typeof(", ")"},
    {Opcode::Not, "-ToBoolean (", ")"},
    {Opcode::BitNot, "~", ""},
    {Opcode::Negate, "-", ""},
    {Opcode::NegateI, "-", ""},
}};

// Binary operators: before + first + middle + second + after, where first and
// second are x (the lower entry) or y (the top entry) as each form puts them.
enum class Side : uint8_t { X, Y };

struct BinaryForm {
    Opcode op;
    const char* before;
    Side first;
    const char* middle;
    Side second;
    const char* after;
};

constexpr std::array<BinaryForm, 21> kBinaryForms{{
    {Opcode::Add, "", Side::X, "+", Side::Y, ""},
    {Opcode::AddI, "", Side::X, "+", Side::Y, ""},
    {Opcode::Subtract, "ToNumber(", Side::X, ")-ToNumber(", Side::Y, ")"},
    {Opcode::SubtractI, "ToUint32(", Side::X, ")-ToUint32(", Side::Y, ")"},
    {Opcode::Multiply, "", Side::Y, "*", Side::X, ""},
    {Opcode::MultiplyI, "", Side::Y, "*", Side::X, ""},
    {Opcode::Divide, "ToNumber (", Side::X, ")/ToNumber (", Side::Y, ")"},
    {Opcode::Modulo, "", Side::X, "%", Side::Y, ""},
    {Opcode::LShift, "", Side::X, "<<(", Side::Y, "&0x1F)"},
    {Opcode::RShift, "ToInt32(", Side::X, ")>>(ToUInt32(", Side::Y, ")&0x1F)"},
    {Opcode::URShift, "ToUInt32(", Side::X, ")>>(ToUInt32(", Side::Y, ")&0x1F)"},
    {Opcode::BitAnd, "", Side::Y, "&", Side::X, ""},
    {Opcode::BitXor, "", Side::Y, "^", Side::X, ""},
    {Opcode::BitOr, "", Side::Y, "|", Side::X, ""},
    {Opcode::Equals, "(", Side::X, "==", Side::Y, ")"},
    {Opcode::StrictEquals, "(", Side::Y, "==", Side::X, ")"},
    {Opcode::LessThan, "(", Side::X, "<", Side::Y, ")"},
    {Opcode::GreaterThan, "(", Side::Y, "<", Side::X, ")"},
    {Opcode::LessEquals, "", Side::X, "<=", Side::Y, ""},
    {Opcode::GreaterEquals, "", Side::Y, "<=", Side::X, ""},
    {Opcode::IsTypeLate, "", Side::X, " is ", Side::Y, ""},
}};

// The comparison a two-operand branch prints between x and y.
struct RelationForm {
    Opcode op;
    const char* relation;
};

constexpr std::array<RelationForm, 11> kRelations{{
    {Opcode::IfNlt, "<"},
    {Opcode::IfLt, "<"},
    {Opcode::IfNle, "<="},
    {Opcode::IfNgt, ">"},
    {Opcode::IfNge, ">="},
    {Opcode::IfNe, "=="},
    {Opcode::IfEq, "=="},
    {Opcode::IfLe, "<="},
    {Opcode::IfGt, ">"},
    {Opcode::IfGe, ">="},
    {Opcode::IfStrictEq, "==="},
}};

std::string Comparison(Opcode op, const std::string& x, const std::string& y)
{
    const RelationForm* form = FindForm(kRelations, op);
    std::string condition = "(" + x + (form ? form->relation : "") + y + ")";
    if (condition.size() > kMaxExpressionText)
        condition.resize(kMaxExpressionText);
    return condition;
}

uint32_t FixedRegister(Opcode op, Opcode registerZero)
{
    return static_cast<uint32_t>(OpcodeByte(op)) - OpcodeByte(registerZero);
}

}  // namespace

// Entry 0 of a pool is its placeholder even when the block has no entries.
bool DecompilerModule::InPool(uint32_t index, size_t poolSize) const
{
    return m_model != nullptr && (index == 0 || index < poolSize);
}

// ---- dispatch ------------------------------------------------------------------

DecompilerModule::OpcodeHandler DecompilerModule::HandlerOf(uint8_t code)
{
    static constexpr std::array<OpcodeHandler, 256> kHandlers = [] {
        std::array<OpcodeHandler, 256> table{};
#define AVM2_OPCODE(name, mnemonic, code, operands, pops, pushes, handler) \
        table[code] = std::string_view(#handler) == "Untranslated" ? nullptr : &DecompilerModule::On##handler;
#include "Opcodes.def"
        return table;
    }();
    return kHandlers[code];
}

bool DecompilerModule::ReadOperands(OperandKind kind, InstructionOperands& out)
{
    switch (kind) {
    case OperandKind::None:
        return true;
    case OperandKind::U30:
        return ReadU30(out.u30[0]);
    case OperandKind::U30U30:
        return ReadU30(out.u30[0]) && ReadU30(out.u30[1]);
    case OperandKind::Byte:
        return ReadByte(out.byte);
    case OperandKind::S24:
        return ReadS24(out.offset);
    case OperandKind::Debug:
        // The whole instruction is read: compilers put line numbers in the last
        // operand, which walked as an opcode would swallow the instructions after it.
        return ReadByte(out.byte) && ReadU30(out.u30[0]) && ReadByte(out.byte) && ReadU30(out.u30[1]);
    case OperandKind::Switch:
        return true;  // its handler reads the variable-length offset list
    }
    return true;
}

bool DecompilerModule::TranslateOpcode(int opcode, int level)
{
    const uint8_t code = static_cast<uint8_t>(opcode);
    InstructionOperands operands;
    // Untranslated opcodes read no operand: their operand bytes are walked as opcodes.
    if (const OpcodeHandler handler = HandlerOf(code); handler != nullptr && ReadOperands(InfoOf(code).operands, operands))
        (this->*handler)(static_cast<Opcode>(code), operands, level);
    m_text[1] += std::string();
    m_text[2] += std::string();
    return true;
}

// ---- handlers ------------------------------------------------------------------

void DecompilerModule::OnUntranslated(Opcode, const InstructionOperands&, int) {}

void DecompilerModule::OnNoText(Opcode, const InstructionOperands&, int) {}

void DecompilerModule::OnPop(Opcode, const InstructionOperands&, int)
{
    // A call whose result nobody uses was written for its effect: keep it as a
    // statement instead of losing it with the value.
    const StackNode* top = m_stack.Top();
    if (top && top->call && !top->text.empty())
        WriteStatement(top->text);
    m_stack.Drop();
}

void DecompilerModule::OnPopOne(Opcode, const InstructionOperands&, int)
{
    PopText(*this);
}

void DecompilerModule::OnPopTwo(Opcode, const InstructionOperands&, int)
{
    PopText(*this);
    PopText(*this);
}

void DecompilerModule::OnConstructSuper(Opcode, const InstructionOperands& in, int)
{
    // The arguments of the base constructor are kept; a call without any is the
    // implicit one and writes nothing.
    const uint32_t count = in.u30[0];
    if (count > 0)
        WriteStatement("super" + ArgumentList(count));
    PopText(*this);
}

void DecompilerModule::OnLoopTest(Opcode op, const InstructionOperands& in, int)
{
    std::string y = PopText(*this);
    std::string x = PopText(*this);
    // Forward, the branch is not followed. Backward to the label of the loop body
    // just walked, it is that loop's test: the body is joined to it.
    if (in.offset < 0 && LastBlockIsLoopAt(static_cast<int64_t>(m_cursor) + in.offset))
        WriteLoop(Comparison(op, x, y));
}

void DecompilerModule::OnCaseTest(Opcode, const InstructionOperands& in, int)
{
    std::string y = PopText(*this);
    std::string x = PopText(*this);
    if (!m_inSwitch)
        return;
    m_switch.expression = std::move(y);
    m_switch.caseValues.push_back(std::move(x));
    m_switch.caseIndices.push_back(CaseIndexAt(m_cursor));
    ++m_switch.caseCount;
    SkipToNextTest(in.offset);
}

void DecompilerModule::OnConstant(Opcode op, const InstructionOperands&, int)
{
    const ConstantForm* form = FindForm(kConstants, op);
    PushText(form ? form->text : "");
}

void DecompilerModule::OnPushByte(Opcode, const InstructionOperands& in, int)
{
    PushText(IntToText(static_cast<int8_t>(in.byte)));
}

void DecompilerModule::OnPushShort(Opcode, const InstructionOperands& in, int)
{
    PushText(std::to_string(in.u30[0]));
}

void DecompilerModule::OnPushPooled(Opcode op, const InstructionOperands& in, int)
{
    const uint32_t index = in.u30[0];
    switch (op) {
    case Opcode::PushInt:
        PushText(InPool(index, m_model ? m_model->ints.size() : 0) ? IntToText(m_model->Int(index)) : std::string());
        break;
    case Opcode::PushUint:
        PushText(InPool(index, m_model ? m_model->uints.size() : 0) ? std::to_string(m_model->UInt(index))
                                                                    : std::string());
        break;
    default:
        PushText(InPool(index, m_model ? m_model->strings.size() : 0) ? QuoteLiteral(m_model->String(index))
                                                                      : std::string());
        break;
    }
}

void DecompilerModule::OnPushEmpty(Opcode, const InstructionOperands&, int)
{
    PushText(std::string());
}

void DecompilerModule::OnDup(Opcode, const InstructionOperands&, int)
{
    if (!m_stack.Top()) {
        PushText(std::string());
        return;
    }
    // Once a call's result is used twice, neither copy stands for the call.
    StackNode copy;
    PopNode(copy);
    copy.call = false;
    PushNode(copy);
    PushNode(copy);
}

void DecompilerModule::OnSwap(Opcode, const InstructionOperands&, int)
{
    std::string y = PopText(*this);
    std::string x = PopText(*this);
    PushText(std::move(y));
    PushText(std::move(x));
}

void DecompilerModule::OnReplaceTop(Opcode, const InstructionOperands&, int)
{
    PopText(*this);
    PushText(std::string());
}

void DecompilerModule::OnPopTwoPushEmpty(Opcode, const InstructionOperands&, int)
{
    PopText(*this);
    PopText(*this);
    PushText(std::string());
}

void DecompilerModule::OnNextOfLoop(Opcode op, const InstructionOperands&, int level)
{
    std::string y = PopText(*this);
    std::string x = PopText(*this);
    if (level == kLoopBody) {
        std::string header = y + " in " + x;
        if (header.size() > kMaxExpressionText)
            header.resize(kMaxExpressionText);
        (op == Opcode::NextName ? m_forInText : m_forEachText) = std::move(header);
    }
    PushText(std::string());
}

void DecompilerModule::OnFindProperty(Opcode, const InstructionOperands& in, int)
{
    RuntimeDrop(in.u30[0]);
    StackNode node;
    node.mark = IsMemberName(ResolveNameText(in.u30[0])) ? kMarkMemberFind : kMarkNone;
    PushNode(node);
}

void DecompilerModule::OnGetLex(Opcode, const InstructionOperands& in, int)
{
    PushText(ResolveNameText(in.u30[0]));
}

void DecompilerModule::OnGetProperty(Opcode, const InstructionOperands& in, int)
{
    RuntimeDrop(in.u30[0]);
    std::string object = PopText(*this);
    std::string name = ResolveNameText(in.u30[0]);
    StackNode node;
    node.mark = IsMemberName(name) ? kMarkMemberGet : kMarkNone;
    node.text = ReceiverForm(object, name);
    PushNode(node);
}

void DecompilerModule::OnGetDescendants(Opcode, const InstructionOperands&, int)
{
    PushText(PopText(*this) + ".Descendants");
}

void DecompilerModule::OnSetProperty(Opcode, const InstructionOperands& in, int)
{
    std::string value = PopText(*this);
    RuntimeDrop(in.u30[0]);
    std::string object = PopText(*this);
    std::string name = ResolveNameText(in.u30[0]);
    if (!IsMemberName(name))
        WriteStatement(ReceiverForm(object, name) + "= " + value);
}

void DecompilerModule::OnInitProperty(Opcode, const InstructionOperands& in, int)
{
    std::string value = PopText(*this);
    RuntimeDrop(in.u30[0]);
    PopText(*this);
    WriteStatement(ResolveNameText(in.u30[0]) + "= " + value);
}

void DecompilerModule::OnSetSlot(Opcode, const InstructionOperands& in, int)
{
    std::string value = PopText(*this);
    PopText(*this);
    std::string name;
    int seenBefore = 1;
    bool known = m_method != nullptr && m_method->slotNames.Lookup(in.u30[0], name, seenBefore);
    if (known && seenBefore == 0)
        WriteStatement("var " + name + ":" + value);
    else
        WriteStatement(name + "= " + value);
}

void DecompilerModule::OnGetLocal(Opcode op, const InstructionOperands& in, int)
{
    const uint32_t reg = op == Opcode::GetLocal ? in.u30[0] : FixedRegister(op, Opcode::GetLocal0);
    std::string name;
    m_locals.GetName(reg, name);
    PushText(std::move(name));
}

void DecompilerModule::OnSetLocal(Opcode op, const InstructionOperands& in, int)
{
    const bool generic = op == Opcode::SetLocal;
    const uint32_t reg = generic ? in.u30[0] : FixedRegister(op, Opcode::SetLocal0);
    StackNode value;
    PopNode(value);
    std::string name;
    m_locals.GetName(reg, name);
    if (!generic && (value.mark == kMarkMemberFind || value.mark == kMarkMemberGet))
        return;  // the value stands for a class member
    if (m_locals.IsFirstAssignment(reg))
        WriteStatement("var " + name + ": " + value.text);
    else
        WriteStatement(name + "= " + value.text);
}

void DecompilerModule::OnUnary(Opcode op, const InstructionOperands&, int)
{
    const UnaryForm* form = FindForm(kUnaryForms, op);
    PushText(form ? Enclose(form->before, PopText(*this), form->after) : PopText(*this));
}

void DecompilerModule::OnIncrementDecrement(Opcode op, const InstructionOperands&, int)
{
    // Written as a statement and also left on the stack as a value.
    const bool increment = op == Opcode::Increment || op == Opcode::IncrementI;
    PushText(Enclose(increment ? " ++" : "-- ", PopText(*this)));
    WriteStatement(m_stack.Top()->text);
}

void DecompilerModule::OnCoerce(Opcode op, const InstructionOperands& in, int)
{
    std::string v = PopText(*this);
    switch (op) {
    case Opcode::Coerce:
        PushText(v == "Null" ? ResolveNameText(in.u30[0]) : std::move(v));
        break;
    case Opcode::CoerceA:
        PushText(v == "undefined" ? std::string("*") : std::move(v));
        break;
    default:  // coerce_s
        if (v == "Null") {
            PushText("String");
        } else {
            Quote(v);
            PushText(std::move(v));
        }
        break;
    }
}

void DecompilerModule::OnBinary(Opcode op, const InstructionOperands&, int)
{
    // y is the top entry, x the one below it.
    std::string y = PopText(*this);
    std::string x = PopText(*this);
    const BinaryForm* form = FindForm(kBinaryForms, op);
    if (form == nullptr) {
        PushText(std::string());
        return;
    }
    std::string t = form->before;
    t += form->first == Side::X ? x : y;
    t += form->middle;
    t += form->second == Side::X ? x : y;
    t += form->after;
    PushText(std::move(t));
}

void DecompilerModule::OnReturn(Opcode op, const InstructionOperands&, int)
{
    if (op == Opcode::ReturnVoid)
        WriteStatement("return");
    else
        WriteStatement("return " + PopText(*this));
}

void DecompilerModule::OnNewFunction(Opcode, const InstructionOperands& in, int)
{
    PushText(WriteNestedFunction(in.u30[0]));
}

void DecompilerModule::OnCall(Opcode, const InstructionOperands& in, int)
{
    std::string args = ArgumentList(in.u30[0]);
    PopText(*this);
    std::string f = PopText(*this);
    PushCall(f + args);
}

void DecompilerModule::OnConstruct(Opcode, const InstructionOperands& in, int)
{
    for (uint32_t i = 0; i < in.u30[0] && m_stack.Count() > 0; ++i)
        m_stack.Drop();
    PushCall(PopText(*this) + ".");
}

void DecompilerModule::OnCallOnReceiver(Opcode, const InstructionOperands& in, int)
{
    std::string args = ArgumentList(in.u30[1]);
    std::string r = PopText(*this);
    PushCall(r + "." + args);
}

void DecompilerModule::OnCallProperty(Opcode op, const InstructionOperands& in, int)
{
    const uint32_t nameIndex = in.u30[0];
    std::string args = ArgumentList(in.u30[1]);
    RuntimeDrop(nameIndex);
    std::string receiver = PopText(*this);
    std::string text = ReceiverForm(receiver, ResolveNameText(nameIndex)) + args;
    if (op == Opcode::CallProperty)
        PushCall(std::move(text));
    else
        WriteStatement(text);
}

void DecompilerModule::OnConstructProp(Opcode, const InstructionOperands& in, int)
{
    const uint32_t nameIndex = in.u30[0];
    std::string args = ArgumentList(in.u30[1]);
    RuntimeDrop(nameIndex);
    PopText(*this);
    PushCall("new " + ResolveNameText(nameIndex) + args);
}

void DecompilerModule::OnNewObject(Opcode, const InstructionOperands& in, int)
{
    const uint32_t count = in.u30[0];
    std::vector<std::string> pairs;
    for (uint32_t i = 0; i < count && m_stack.Count() > 0; ++i) {
        std::string v = PopText(*this);
        std::string k = PopText(*this);
        StripQuotes(k);
        pairs.push_back(k + ":" + v);
    }
    // Pairs that the stack does not hold are ":" with two empty texts.
    uint64_t missing = count - pairs.size();
    std::string text;
    for (uint64_t i = 0; i < missing && text.size() <= kMaxExpressionText; ++i) {
        if (!text.empty() || i > 0)
            text += ",";
        text += ":";
    }
    for (size_t i = pairs.size(); i-- > 0 && text.size() <= kMaxExpressionText;) {
        if (!text.empty())
            text += ",";
        text += pairs[i];
    }
    Parenthesize(text);
    PushText(std::move(text));
}

void DecompilerModule::OnNewArray(Opcode, const InstructionOperands& in, int)
{
    std::string list = ArgumentList(in.u30[0]);
    // "(a,b)" -> "[a,b]"
    list.front() = '[';
    list.back() = ']';
    PushText(std::move(list));
}

void DecompilerModule::OnBranch(Opcode op, const InstructionOperands& in, int)
{
    std::string condition;
    if (op == Opcode::IfFalse) {
        condition = Enclose("(", PopText(*this), ")");
    } else if (op == Opcode::IfTrue) {
        PopText(*this);
        condition = "( true )";
    } else {
        std::string y = PopText(*this);
        std::string x = PopText(*this);
        condition = Comparison(op, x, y);
    }
    if (condition.size() > kMaxExpressionText)
        condition.resize(kMaxExpressionText);
    if (in.offset < 0)
        WriteLoop(condition);
    else if (!m_inSwitch)
        WriteIf(in.offset, std::move(condition));
    // In the dispatch code of a switch a forward branch only picks a case number
    // (a default placed before other cases): it is not an if.
}

void DecompilerModule::OnJump(Opcode, const InstructionOperands& in, int level)
{
    HandleJump(in.offset, level);
}

void DecompilerModule::OnLookupSwitch(Opcode, const InstructionOperands&, int)
{
    HandleLookupSwitch();
}

}  // namespace Ostrelin
