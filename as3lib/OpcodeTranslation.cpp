// One AVM2 instruction at a time: the opcode table (Opcodes.def) gives each opcode
// its operands and its handler; the handlers pop and push value texts and write
// statements; branches and switches go to the flow structuring.
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MethodBody.h"
#include "Multiname.h"
#include "NameText.h"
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
    {Opcode::PushNull, "null"},
    {Opcode::PushUndefined, "undefined"},
    {Opcode::PushTrue, "true"},
    {Opcode::PushFalse, "false"},
    {Opcode::PushNaN, "NaN"},
}};

// Conversions: a call of the type's conversion function, left out when the value
// already has the type (a literal of it, or an expression whose values all have it).
struct ConversionForm {
    Opcode op;
    const char* function;
    ValueType type;
    bool (*isLiteral)(const std::string& value);
};

bool IsIntegerLiteral(const std::string& v)
{
    size_t i = !v.empty() && v[0] == '-' ? 1 : 0;
    if (i >= v.size() || v.size() - i > 9)
        return false;
    for (; i < v.size(); ++i) {
        if (v[i] < '0' || v[i] > '9')
            return false;
    }
    return true;
}

bool IsUnsignedLiteral(const std::string& v)
{
    return IsIntegerLiteral(v) && v[0] != '-';
}

bool IsNumberLiteral(const std::string& v)
{
    if (v == "NaN" || v == "Infinity" || v == "-Infinity")
        return true;
    if (v.empty())
        return false;
    char* end = nullptr;
    std::strtod(v.c_str(), &end);
    return end == v.c_str() + v.size() && v.find_first_of("xXnN") == std::string::npos;
}

bool IsBooleanLiteral(const std::string& v)
{
    return v == "true" || v == "false";
}

// One string literal, not an expression that starts and ends with one (`"5"-"3"`).
bool IsStringLiteral(const std::string& v)
{
    if (v.size() < 2 || v.front() != '"')
        return false;
    size_t i = 1;
    while (i < v.size() && v[i] != '"')
        i += v[i] == '\\' ? 2 : 1;
    return i == v.size() - 1;
}

constexpr std::array<ConversionForm, 5> kConversions{{
    {Opcode::ConvertS, "String", ValueType::kString, IsStringLiteral},
    {Opcode::ConvertI, "int", ValueType::kInt, IsIntegerLiteral},
    {Opcode::ConvertU, "uint", ValueType::kUint, IsUnsignedLiteral},
    {Opcode::ConvertD, "Number", ValueType::kNumber, IsNumberLiteral},
    {Opcode::ConvertB, "Boolean", ValueType::kBoolean, IsBooleanLiteral},
}};

// The type a call of a global conversion function (`Number(v)`, one argument) gives;
// unknown for any other function.
ValueType ConversionCallType(const std::string& function, uint32_t argumentCount)
{
    for (const ConversionForm& form : kConversions) {
        if (function == form.function)
            return argumentCount == 1 ? form.type : ValueType::kUnknown;
    }
    return ValueType::kUnknown;
}

// Global functions whose result always has one type: functions of the top level
// (`owner` empty) and of the Math class.
struct KnownResult {
    const char* owner;
    const char* function;
    ValueType result;
};

constexpr std::array<KnownResult, 22> kKnownResults{{
    {"", "parseFloat", ValueType::kNumber}, {"", "parseInt", ValueType::kNumber},
    {"", "isNaN", ValueType::kBoolean},     {"", "isFinite", ValueType::kBoolean},
    {"Math", "abs", ValueType::kNumber},    {"Math", "acos", ValueType::kNumber},
    {"Math", "asin", ValueType::kNumber},   {"Math", "atan", ValueType::kNumber},
    {"Math", "atan2", ValueType::kNumber},  {"Math", "ceil", ValueType::kNumber},
    {"Math", "cos", ValueType::kNumber},    {"Math", "exp", ValueType::kNumber},
    {"Math", "floor", ValueType::kNumber},  {"Math", "log", ValueType::kNumber},
    {"Math", "max", ValueType::kNumber},    {"Math", "min", ValueType::kNumber},
    {"Math", "pow", ValueType::kNumber},    {"Math", "random", ValueType::kNumber},
    {"Math", "round", ValueType::kNumber},  {"Math", "sin", ValueType::kNumber},
    {"Math", "sqrt", ValueType::kNumber},   {"Math", "tan", ValueType::kNumber},
}};

ValueType KnownResultType(const std::string& owner, const std::string& function)
{
    for (const KnownResult& known : kKnownResults) {
        if (owner == known.owner && function == known.function)
            return known.result;
    }
    return ValueType::kUnknown;
}

// True when every value of type `has` is a value of type `wanted` (int and uint
// values are Numbers).
bool TypeHolds(ValueType has, ValueType wanted)
{
    if (has == ValueType::kUnknown)
        return false;
    return has == wanted ||
           (wanted == ValueType::kNumber && (has == ValueType::kInt || has == ValueType::kUint));
}

// Unary operators: before + v + after, where v is parenthesized when compound.
struct UnaryForm {
    Opcode op;
    const char* before;
    const char* after;
    ValueType result;
};

constexpr std::array<UnaryForm, 4> kUnaryForms{{
    {Opcode::TypeOf, "typeof(", ")", ValueType::kString},
    {Opcode::BitNot, "~", "", ValueType::kInt},
    {Opcode::Negate, "-", "", ValueType::kNumber},
    {Opcode::NegateI, "-", "", ValueType::kNumber},
}};

// Binary operators: before + first + middle + second + after, where first and
// second are x (the lower entry) or y (the top entry) as each form puts them; the
// type of the text's value where the operator gives one whatever its operands.
enum class Side : uint8_t { X, Y };

struct BinaryForm {
    Opcode op;
    const char* before;
    Side first;
    const char* middle;
    Side second;
    const char* after;
    ValueType result;
};

constexpr std::array<BinaryForm, 24> kBinaryForms{{
    {Opcode::Add, "", Side::X, "+", Side::Y, "", ValueType::kUnknown},
    {Opcode::AddI, "int(", Side::X, "+", Side::Y, ")", ValueType::kInt},
    {Opcode::Subtract, "", Side::X, "-", Side::Y, "", ValueType::kNumber},
    {Opcode::SubtractI, "int(", Side::X, "-", Side::Y, ")", ValueType::kInt},
    {Opcode::Multiply, "", Side::X, "*", Side::Y, "", ValueType::kNumber},
    {Opcode::MultiplyI, "int(", Side::X, "*", Side::Y, ")", ValueType::kInt},
    {Opcode::Divide, "", Side::X, "/", Side::Y, "", ValueType::kNumber},
    {Opcode::Modulo, "", Side::X, "%", Side::Y, "", ValueType::kNumber},
    {Opcode::LShift, "", Side::X, "<<", Side::Y, "", ValueType::kInt},
    {Opcode::RShift, "", Side::X, ">>", Side::Y, "", ValueType::kInt},
    {Opcode::URShift, "", Side::X, ">>>", Side::Y, "", ValueType::kUint},
    {Opcode::BitAnd, "", Side::X, "&", Side::Y, "", ValueType::kInt},
    {Opcode::BitXor, "", Side::X, "^", Side::Y, "", ValueType::kInt},
    {Opcode::BitOr, "", Side::X, "|", Side::Y, "", ValueType::kInt},
    {Opcode::Equals, "(", Side::X, "==", Side::Y, ")", ValueType::kBoolean},
    {Opcode::StrictEquals, "(", Side::X, "===", Side::Y, ")", ValueType::kBoolean},
    {Opcode::LessThan, "(", Side::X, "<", Side::Y, ")", ValueType::kBoolean},
    {Opcode::GreaterThan, "(", Side::X, ">", Side::Y, ")", ValueType::kBoolean},
    {Opcode::LessEquals, "(", Side::X, "<=", Side::Y, ")", ValueType::kBoolean},
    {Opcode::GreaterEquals, "(", Side::X, ">=", Side::Y, ")", ValueType::kBoolean},
    {Opcode::IsTypeLate, "(", Side::X, " is ", Side::Y, ")", ValueType::kBoolean},
    {Opcode::AsTypeLate, "(", Side::X, " as ", Side::Y, ")", ValueType::kUnknown},
    {Opcode::InstanceOf, "(", Side::X, " instanceof ", Side::Y, ")", ValueType::kBoolean},
    {Opcode::In, "(", Side::X, " in ", Side::Y, ")", ValueType::kBoolean},
}};

// The test under which a conditional branch is taken: x relation y, or its negation
// where the instruction branches when the relation does not hold (NaN compares false
// both ways, so `!(x<y)` is no `x>=y`).
struct RelationForm {
    Opcode op;
    const char* relation;
    bool negated;
};

constexpr std::array<RelationForm, 12> kRelations{{
    {Opcode::IfNlt, "<", true},
    {Opcode::IfNle, "<=", true},
    {Opcode::IfNgt, ">", true},
    {Opcode::IfNge, ">=", true},
    {Opcode::IfEq, "==", false},
    {Opcode::IfNe, "!=", false},
    {Opcode::IfLt, "<", false},
    {Opcode::IfLe, "<=", false},
    {Opcode::IfGt, ">", false},
    {Opcode::IfGe, ">=", false},
    {Opcode::IfStrictEq, "===", false},
    {Opcode::IfStrictNe, "!==", false},
}};

// The opposite of an equality relation; null for an ordering relation, whose opposite
// is its negation.
const char* OppositeEquality(std::string_view relation)
{
    if (relation == "==")
        return "!=";
    if (relation == "!=")
        return "==";
    if (relation == "===")
        return "!==";
    if (relation == "!==")
        return "===";
    return nullptr;
}

// A value as a whole (an assignment's right side); a value the stack did not hold is
// shown by a marker.
std::string ValueText(const std::string& text)
{
    return text.empty() ? std::string(kMissingValue) : text;
}

// The parenthesized test of a two-operand branch: the test under which it is taken
// (a loop that goes on), or its opposite (an if whose body the branch jumps over).
std::string Comparison(Opcode op, const std::string& x, const std::string& y, bool taken = true)
{
    const RelationForm* form = FindForm(kRelations, op);
    std::string relation = form ? form->relation : "==";
    bool negated = form && form->negated;
    if (!taken) {
        if (const char* opposite = OppositeEquality(relation))
            relation = opposite;
        else
            negated = !negated;
    }
    std::string test = OperandText(x) + relation + OperandText(y);
    std::string condition = negated ? "(!(" + test + "))" : "(" + test + ")";
    if (condition.size() > kMaxExpressionText)
        condition.resize(kMaxExpressionText);
    return condition;
}

// A name that can stand unquoted as an object literal key: an identifier that is no
// reserved word, not `this` or `super` (which name objects), and none of the words that
// the language reads as its own in some places (`get`, `set`, `each`, ...).
bool IsIdentifier(const std::string& text)
{
    static constexpr std::array<std::string_view, 11> kContextualWords{{
        "dynamic", "each", "final", "get", "namespace", "native", "override", "set", "static",
        "super", "this",
    }};
    if (text.empty() || (text[0] >= '0' && text[0] <= '9') || IsReservedWord(text, ScriptLanguage::kActionScript3))
        return false;
    for (std::string_view word : kContextualWords) {
        if (word == text)
            return false;
    }
    for (char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_' && c != '$')
            return false;
    }
    return true;
}

// A value that reads nothing the method computed: a literal, or an array, object or
// new expression over no local and no parameter.
bool IsConstantValue(const std::string& v)
{
    if (v.empty() || v.find("_loc_") != std::string::npos || v.find("param") != std::string::npos)
        return false;
    return IsNumberLiteral(v) || IsStringLiteral(v) || v == "true" || v == "false" || v == "null" ||
           v == "undefined" || v.rfind("new ", 0) == 0 || v[0] == '[' || v[0] == '{';
}

// The value of a return or throw statement; an object literal is parenthesized, so
// that its brace cannot be read as a block after the keyword.
std::string ReturnedValue(std::string value)
{
    if (value.empty())
        return kMissingValue;
    return value.front() == '{' ? "(" + value + ")" : value;
}

// The XML literal that `argument` makes when it is the one argument of a construction
// of XML or XMLList (`type`).
std::optional<std::string> XmlLiteralOf(const StackNode& argument, const std::string& type)
{
    if (!argument.parts || (type != "XML" && type != "XMLList"))
        return std::nullopt;
    return XmlLiteralText(*argument.parts, type == "XMLList");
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

// A catch block starts with an empty scope stack.
bool DecompilerModule::IsCatchTarget(uint64_t position) const
{
    constexpr size_t kMaxCatchesLooked = 256;
    if (m_method == nullptr || m_method->exceptions == nullptr || m_method->exceptions->size() > kMaxCatchesLooked)
        return false;
    for (const AbcException& e : *m_method->exceptions) {
        if (e.target == position)
            return true;
    }
    return false;
}

bool DecompilerModule::TranslateOpcode(int opcode, int level)
{
    const uint8_t code = static_cast<uint8_t>(opcode);
    if (m_cursor > 0 && IsCatchTarget(m_cursor - 1))
        m_scopes.clear();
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
    // So is a member read, which may run a getter.
    const StackNode* top = m_stack.Top();
    if (top && (top->call || top->memberRead) && !top->text.empty())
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

void DecompilerModule::OnLoopTest(Opcode op, const InstructionOperands& in, int level)
{
    if (in.offset >= 0) {
        // Forward, the branch jumps over the code that runs when its test fails, or
        // starts a chain of ifstricteq tests of a switch.
        if (op == Opcode::IfStrictEq && !m_inSwitch && m_stack.Count() >= 2) {
            StackNode y, x;
            PopNode(y);
            PopNode(x);
            if (WriteChainSwitch(in.offset, x.text, y.text))
                return;
            PushNode(std::move(x));
            PushNode(std::move(y));
        }
        OnBranch(op, in, level);
        return;
    }
    std::string y = PopText(*this);
    std::string x = PopText(*this);
    // Backward to the label of the loop body just walked, it is that loop's test: the
    // body is joined to it.
    if (LastBlockIsLoopAt(static_cast<int64_t>(m_cursor) + in.offset))
        WriteLoop(Comparison(op, x, y));
}

void DecompilerModule::OnCaseTest(Opcode op, const InstructionOperands& in, int level)
{
    if (!m_inSwitch && in.offset >= 0) {
        // Outside the dispatch code of a switch, the test of an if.
        OnBranch(op, in, level);
        return;
    }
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
    if (op == Opcode::PushNull)
        m_stack.MarkTopAsNull();
}

void DecompilerModule::OnPushDouble(Opcode, const InstructionOperands& in, int)
{
    const uint32_t index = in.u30[0];
    PushText(InPool(index, m_model ? m_model->doubles.size() : 0) ? DoubleToText(m_model->Double(index))
                                                                  : std::string());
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
        if (InPool(index, m_model ? m_model->strings.size() : 0))
            PushConcatenation(QuoteLiteral(m_model->String(index)),
                              SinglePart(ConcatPart::Kind::kConstant, m_model->String(index)));
        else
            PushText(std::string());
        break;
    }
}

void DecompilerModule::OnPushEmpty(Opcode, const InstructionOperands&, int)
{
    PushText(std::string());
}

void DecompilerModule::OnPushNamespace(Opcode, const InstructionOperands& in, int)
{
    PushText(NamespaceText(in.u30[0]));
}

// The activation object: its slots are the body's variables, a register that keeps it
// is no variable of the source.
void DecompilerModule::OnNewActivation(Opcode, const InstructionOperands&, int)
{
    StackNode node;
    node.mark = kMarkFoundObject;
    PushNode(node);
}

void DecompilerModule::OnDup(Opcode, const InstructionOperands&, int)
{
    // Once a call's result is used twice, neither copy stands for the call.
    StackNode copy;
    PopNode(copy);
    copy.call = false;
    PushNode(copy);
    PushNode(copy);
}

void DecompilerModule::OnSwap(Opcode, const InstructionOperands&, int)
{
    StackNode y, x;
    PopNode(y);
    PopNode(x);
    PushNode(y);
    PushNode(x);
}

void DecompilerModule::OnGetSuper(Opcode, const InstructionOperands& in, int)
{
    RuntimeDrop(in.u30[0]);
    PopText(*this);
    PushText(ReceiverForm("super", OperandName(in.u30[0])));
}

void DecompilerModule::OnSetSuper(Opcode, const InstructionOperands& in, int)
{
    std::string value = PopText(*this);
    RuntimeDrop(in.u30[0]);
    PopText(*this);
    WriteStatement(ReceiverForm("super", OperandName(in.u30[0])) + "= " + ValueText(value));
}

void DecompilerModule::OnPushScope(Opcode op, const InstructionOperands&, int)
{
    // Nested blocks copy the scope stack: it stays small whatever the body pushes.
    StackNode node;
    PopNode(node);
    if (op == Opcode::PushWith && node.text == "{}")
        node.mark = kMarkNameScope;  // compilers put the name of a function expression there
    if (node.text.size() > kMaxScopeText)
        node = StackNode();
    if (m_scopes.size() < kMaxScopeDepth)
        m_scopes.push_back(std::move(node));
}

void DecompilerModule::OnPopScope(Opcode, const InstructionOperands&, int)
{
    if (!m_scopes.empty())
        m_scopes.pop_back();
}

void DecompilerModule::OnGetScopeObject(Opcode, const InstructionOperands& in, int)
{
    if (in.u30[0] < m_scopes.size())
        PushNode(m_scopes[in.u30[0]]);
    else
        PushText(std::string());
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
    StackNode key;
    if (level == kLoopBody) {
        // Until the key is stored into its variable, the header names the index register.
        std::string header = y + " in " + x;
        if (header.size() > kMaxExpressionText)
            header.resize(kMaxExpressionText);
        (op == Opcode::NextName ? m_forInText : m_forEachText) = std::move(header);
        m_loopObject = std::move(x);
        key.mark = kMarkLoopKey;
    }
    key.text = kMissingValue;  // read elsewhere than in a store, the key has no text of its own
    PushNode(key);
}

// The store of the key a loop takes next is the loop's variable: `for (k in o)`.
bool DecompilerModule::TakeLoopKey(const StackNode& value, const std::string& variable)
{
    if (value.mark != kMarkLoopKey || variable.empty())
        return false;
    std::string header = variable + " in " + m_loopObject;
    if (header.size() > kMaxExpressionText)
        header.resize(kMaxExpressionText);
    (m_forInText.empty() ? m_forEachText : m_forInText) = std::move(header);
    // A copy of the key made before the store (a dup) reads the loop's variable.
    constexpr std::string_view declaration = "var ";
    const std::string name = variable.compare(0, declaration.size(), declaration) == 0
                                 ? variable.substr(declaration.size())
                                 : variable;
    m_budget->Spend(m_stack.Count());
    m_stack.NameMarked(kMarkLoopKey, name);
    return true;
}

void DecompilerModule::OnFindProperty(Opcode, const InstructionOperands& in, int)
{
    RuntimeDrop(in.u30[0]);
    StackNode node;
    node.mark = kMarkFoundObject;
    PushNode(node);
}

void DecompilerModule::OnGetLex(Opcode, const InstructionOperands& in, int)
{
    PushText(ResolveNameText(in.u30[0]));
    if (StackNode* top = m_stack.MutableTop())
        top->lexicalName = true;
}

void DecompilerModule::OnGetProperty(Opcode, const InstructionOperands& in, int)
{
    RuntimeDrop(in.u30[0]);
    StackNode objectNode;
    PopNode(objectNode);
    const std::string& object = objectNode.text;
    std::string name = OperandName(in.u30[0]);
    PushText(ReceiverForm(object, name));
    m_stack.MarkTopAsMemberRead();
    // a name read from the object that findproperty found is looked up through the scopes
    if (objectNode.mark == kMarkFoundObject && object.empty())
        m_stack.MutableTop()->lexicalName = true;
}

// `x..name`; a name the stack gives is looked up through the method form.
void DecompilerModule::OnGetDescendants(Opcode, const InstructionOperands& in, int)
{
    RuntimeDrop(in.u30[0]);
    std::string object = PopText(*this);
    object = AsOperand(object.empty() ? std::string(kMissingValue) : object);
    std::string name = OperandName(in.u30[0]);
    if (!name.empty() && name.front() == '[' && name.back() == ']')
        PushText(object + ".descendants(" + name.substr(1, name.size() - 2) + ")");
    else
        PushText(object + ".." + (name.empty() ? std::string("*") : name));
}

void DecompilerModule::OnSetProperty(Opcode, const InstructionOperands& in, int)
{
    StackNode valueNode;
    PopNode(valueNode);
    std::string value = std::move(valueNode.text);
    RuntimeDrop(in.u30[0]);
    StackNode objectNode;
    PopNode(objectNode);
    const int objectMark = objectNode.mark;
    std::string object = std::move(objectNode.text);
    std::string name = OperandName(in.u30[0]);
    if (valueNode.mark == kMarkLoopKey && TakeLoopKey(valueNode, ReceiverForm(object, name)))
        return;
    if (objectMark == kMarkNameScope && NameFunctionExpression(value, name))
        return;
    if (FoldIntoInitialValue(name, value))
        return;
    WriteStatement(ReceiverForm(object, name) + "= " + ValueText(value));
}

// `function name (...)`: a function expression stored under its own name in the scope
// object compilers make for it names itself. The copy of the function left on the
// stack (the expression's value) takes the name; nothing else is written.
bool DecompilerModule::NameFunctionExpression(const std::string& function, const std::string& name)
{
    constexpr std::string_view kFunction = "function ";
    const StackNode* top = m_stack.Top();
    if (top == nullptr || top->text != function || function.compare(0, kFunction.size(), kFunction) != 0 ||
        name.empty() || name.front() == '[' || name.find("::") != std::string::npos)
        return false;
    StackNode named;
    PopNode(named);
    named.text = std::string(kFunction) + name + " " + function.substr(kFunction.size());
    PushNode(named);
    return true;
}

// True when an expression names a member of the class: as an initial value it could
// be read before that member's own initial value is set.
bool DecompilerModule::ReadsMember(const std::string& value) const
{
    for (size_t i = 0; i < value.size();) {
        const char c = value[i];
        if (c == '"') {
            for (++i; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\')
                    ++i;
            }
            ++i;
            continue;
        }
        const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
        if (!start) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < value.size() && (std::isalnum(static_cast<unsigned char>(value[end])) || value[end] == '_' ||
                                      value[end] == '$'))
            ++end;
        if (IsMemberName(value.substr(i, end - i)))
            return true;
        i = end;
    }
    return false;
}

// In a static initialiser, an assignment of a constant value to a member before any
// other statement is that member's initial value.
bool DecompilerModule::FoldIntoInitialValue(const std::string& name, const std::string& value)
{
    if (m_method == nullptr || !m_method->staticInitialiser || m_level != 0 || !m_text[0].empty() ||
        !IsMemberName(name) || !IsConstantValue(value) || ReadsMember(value))
        return false;
    for (const auto& folded : m_method->initialValues) {
        if (folded.first == name)
            return false;
    }
    m_method->initialValues.emplace_back(name, value);
    return true;
}

void DecompilerModule::OnInitProperty(Opcode, const InstructionOperands& in, int)
{
    std::string value = PopText(*this);
    RuntimeDrop(in.u30[0]);
    PopText(*this);
    std::string name = OperandName(in.u30[0]);
    if (!FoldIntoInitialValue(name, value))
        WriteStatement(ReceiverForm(std::string(), name) + "= " + ValueText(value));
}

void DecompilerModule::OnSetSlot(Opcode, const InstructionOperands& in, int)
{
    StackNode valueNode;
    PopNode(valueNode);
    StackNode object;
    PopNode(object);
    if (object.mark == kMarkCatchScope)
        return;  // the caught value put into its catch scope
    if (std::string other = OtherSlotName(object, in.u30[0]); !other.empty()) {
        std::string member = ReceiverForm(object.mark == kMarkGlobalScope ? std::string() : object.text, other);
        if (!TakeLoopKey(valueNode, member) && !FoldIntoInitialValue(other, valueNode.text))
            WriteStatement(member + "= " + ValueText(valueNode.text));
        return;
    }
    std::string name;
    int seenBefore = 1;
    bool known = m_method != nullptr && m_method->slotNames.Lookup(in.u30[0], name, seenBefore);
    if (TakeLoopKey(valueNode, name))
        return;
    StackNode node;
    node.text = std::move(valueNode.text);
    // a slot the body does not name is a lost place
    WriteAssignment(name.empty() ? std::string(kMissingValue) : name, node, known && seenBefore == 0);
}

void DecompilerModule::OnGetSlot(Opcode, const InstructionOperands& in, int)
{
    StackNode object;
    PopNode(object);
    if (object.mark == kMarkCatchScope) {
        PushText(object.text);
    } else if (std::string other = OtherSlotName(object, in.u30[0]); !other.empty()) {
        PushText(ReceiverForm(object.mark == kMarkGlobalScope ? std::string() : object.text, other));
    } else {
        PushText(SlotName(in.u30[0]));
    }
}

void DecompilerModule::OnGetGlobalScope(Opcode, const InstructionOperands&, int)
{
    StackNode node;
    node.mark = kMarkGlobalScope;
    PushNode(node);
}

// The slots of the global object, read and written by id: the script's variables.
void DecompilerModule::OnGlobalSlot(Opcode op, const InstructionOperands& in, int)
{
    StackNode global;
    global.mark = kMarkGlobalScope;
    std::string name = OtherSlotName(global, in.u30[0]);
    if (op == Opcode::GetGlobalSlot) {
        PushText(name.empty() ? std::string(kMissingValue) : name);
        return;
    }
    std::string value = PopText(*this);
    if (!name.empty())
        WriteStatement(name + "= " + ValueText(value));
}

// The scope object of a catch block; its one slot holds the caught value, read and
// written under the name the exception record gives it.
void DecompilerModule::OnNewCatch(Opcode, const InstructionOperands& in, int)
{
    StackNode node;
    node.mark = kMarkCatchScope;
    if (m_method != nullptr && m_method->exceptions != nullptr && in.u30[0] < m_method->exceptions->size())
        node.text = ResolveNameText((*m_method->exceptions)[in.u30[0]].varName);
    if (node.text.empty())
        node.text = "error";
    PushNode(node);
}

// The name of slot `slotId` of an object other than the activation: of the class's
// instances (or of the class on the static side) where the object is register 0, of
// the script's global object where it is that object. Empty when there is none.
std::string DecompilerModule::OtherSlotName(const StackNode& object, uint32_t slotId) const
{
    if (m_method == nullptr)
        return std::string();
    const SlotNameTable::SlotMap* slots = nullptr;
    if (object.mark == kMarkGlobalScope)
        slots = m_method->globalSlots.get();
    else if (!object.text.empty() && object.text == RegisterName(0))
        slots = m_method->classSlots.get();
    if (slots == nullptr)
        return std::string();
    const auto found = slots->find(slotId);
    return found == slots->end() ? std::string() : found->second.name.nameText;
}

std::string DecompilerModule::SlotName(uint32_t slotId) const
{
    if (m_method == nullptr)
        return std::string();
    const auto slots = m_method->slotNames.SharedSlots();
    if (!slots)
        return std::string();
    const auto found = slots->find(slotId);
    return found == slots->end() ? std::string() : found->second.name.nameText;
}

// A store into a local or slot: the first one declares it, with the type a coerced
// null or undefined names (`var x:Foo;`) or with its value (`var x = 0;`).
void DecompilerModule::WriteAssignment(const std::string& name, const StackNode& value, bool firstAssignment)
{
    if (!firstAssignment)
        WriteStatement(name + "= " + (value.text.empty() ? std::string(kMissingValue) : value.text));
    else if (!value.declaredType.empty())
        WriteStatement("var " + name + ":" + value.declaredType);
    else if (value.text.empty())
        WriteStatement("var " + name);
    else
        WriteStatement("var " + name + " = " + value.text);
}

// A register past the body's local count (which the verifier refuses) is still named
// as a local, so that its reads and stores stay statements.
std::string DecompilerModule::RegisterName(uint32_t reg) const
{
    std::string name;
    if (!m_locals.GetName(reg, name))
        name = "_loc_" + std::to_string(reg);
    return name;
}

void DecompilerModule::OnGetLocal(Opcode op, const InstructionOperands& in, int)
{
    const uint32_t reg = op == Opcode::GetLocal ? in.u30[0] : FixedRegister(op, Opcode::GetLocal0);
    PushText(RegisterName(reg));
}

void DecompilerModule::OnSetLocal(Opcode op, const InstructionOperands& in, int)
{
    const bool generic = op == Opcode::SetLocal;
    const uint32_t reg = generic ? in.u30[0] : FixedRegister(op, Opcode::SetLocal0);
    StackNode value;
    PopNode(value);
    const std::string name = RegisterName(reg);
    if (value.mark == kMarkCatchScope || value.mark == kMarkFoundObject)
        return;  // a register that keeps a scope: the scope of a catch block, the object that holds a name
    const bool first = m_locals.IsFirstAssignment(reg);
    if (value.mark == kMarkLoopKey && TakeLoopKey(value, (first ? "var " : "") + name))
        return;
    WriteAssignment(name, value, first);
}

void DecompilerModule::OnUnary(Opcode op, const InstructionOperands&, int)
{
    std::string v = PopText(*this);
    if (op == Opcode::Not) {
        PushText("!" + OperandText(v), ValueType::kBoolean);  // as a value, `!!v` is a Boolean, never v itself
        return;
    }
    if (op == Opcode::EscXElem || op == Opcode::EscXAttr) {
        const auto kind = op == Opcode::EscXElem ? ConcatPart::Kind::kElement : ConcatPart::Kind::kAttribute;
        v = ValueText(v);
        PushConcatenation(EscapeCallText(kind, v), SinglePart(kind, v));
        return;
    }
    const UnaryForm* form = FindForm(kUnaryForms, op);
    if (form != nullptr)
        PushText(Enclose(form->before, OperandText(v), form->after), form->result);
    else
        PushText(std::move(v));
}

// `default xml namespace = uri;`: dxns names the namespace by a string constant,
// dxnslate takes it from the stack.
void DecompilerModule::OnXmlNamespace(Opcode op, const InstructionOperands& in, int)
{
    std::string value;
    if (op == Opcode::Dxns)
        value = InPool(in.u30[0], m_model ? m_model->strings.size() : 0) ? QuoteLiteral(m_model->String(in.u30[0]))
                                                                        : std::string(kMissingValue);
    else
        value = PopText(*this);
    WriteStatement("default xml namespace = " + (value.empty() ? std::string(kMissingValue) : value));
}

void DecompilerModule::OnConvert(Opcode op, const InstructionOperands&, int)
{
    if (const StackNode* top = m_stack.Top(); top != nullptr && top->mark == kMarkLoopKey)
        return;  // the loop's key keeps its mark up to the store into the loop's variable
    StackNode value;
    PopNode(value);
    const ConversionForm* form = FindForm(kConversions, op);
    if (form != nullptr && (form->isLiteral(value.text) || TypeHolds(value.type, form->type))) {
        if (!TypeHolds(value.type, form->type))
            value.type = form->type;
        PushNode(value);
        return;
    }
    std::string v = std::move(value.text);
    if (form == nullptr)
        PushText(std::move(v));
    else if (op == Opcode::ConvertS && IsIntegerLiteral(v))
        PushText("\"" + v + "\"", ValueType::kString);  // the string the conversion gives (an object key, for one)
    else
        PushText(std::string(form->function) + "(" + v + ")", form->type);
}

void DecompilerModule::OnTypeTest(Opcode, const InstructionOperands& in, int)
{
    std::string v = PopText(*this);
    PushText("(" + OperandText(v) + " is " + ResolveNameText(in.u30[0]) + ")", ValueType::kBoolean);
}

void DecompilerModule::OnDeleteProperty(Opcode, const InstructionOperands& in, int)
{
    RuntimeDrop(in.u30[0]);
    std::string object = PopText(*this);
    PushCall("delete " + ReceiverForm(object, OperandName(in.u30[0])));
}

void DecompilerModule::OnIncrementLocal(Opcode op, const InstructionOperands& in, int)
{
    const std::string name = RegisterName(in.u30[0]);
    const bool increment = op == Opcode::IncLocal || op == Opcode::IncLocalI;
    WriteStatement(name + (increment ? "++" : "--"));
}

void DecompilerModule::OnIncrementDecrement(Opcode op, const InstructionOperands&, int)
{
    // The value plus or minus one; storing it back is the assignment that follows.
    const bool increment = op == Opcode::Increment || op == Opcode::IncrementI;
    std::string v = PopText(*this);
    if (v.empty())
        v = "undefined";
    PushText(AsLeftOperand(v) + (increment ? "+1" : "-1"));
}

void DecompilerModule::OnCoerce(Opcode op, const InstructionOperands& in, int)
{
    // The value stays what it is; a null or undefined constant remembers the type it
    // was coerced to, for the declaration of the local it is stored into.
    StackNode node;
    PopNode(node);
    if (node.nullValue || node.text == "undefined") {
        switch (op) {
        case Opcode::Coerce:
            node.declaredType = ResolveNameText(in.u30[0]);
            break;
        case Opcode::CoerceA:
            node.declaredType = "*";
            break;
        default:  // coerce_s
            node.declaredType = "String";
            break;
        }
    }
    PushNode(node);
}

// The pieces of a string concatenation `x + y`; null when neither side is a string
// whose pieces are known.
SharedConcatParts DecompilerModule::ConcatenationParts(const StackNode& x, const StackNode& y)
{
    if (!x.parts && !y.parts)
        return nullptr;
    auto partsOf = [](const StackNode& node) {
        return node.parts ? node.parts : SinglePart(ConcatPart::Kind::kValue, ValueText(node.text));
    };
    const SharedConcatParts left = partsOf(x), right = partsOf(y);
    if (!left || !right)
        return nullptr;
    SharedConcatParts joined = JoinConcatParts(*left, *right);
    if (joined)
        m_budget->Spend(x.text.size() + y.text.size());
    return joined;
}

void DecompilerModule::OnBinary(Opcode op, const InstructionOperands&, int)
{
    // y is the top entry, x the one below it.
    StackNode yNode, xNode;
    PopNode(yNode);
    PopNode(xNode);
    std::string y = yNode.text;
    std::string x = xNode.text;
    const BinaryForm* form = FindForm(kBinaryForms, op);
    if (form == nullptr) {
        PushText(std::string());
        return;
    }
    x = OperandText(x);
    y = OperandText(y);
    (form->first == Side::X ? x : y) = AsLeftOperand(form->first == Side::X ? x : y);
    std::string t = form->before;
    t += form->first == Side::X ? x : y;
    t += form->middle;
    t += form->second == Side::X ? x : y;
    t += form->after;
    if (op != Opcode::Add) {
        PushText(std::move(t), form->result);
    } else if (SharedConcatParts parts = ConcatenationParts(xNode, yNode)) {
        PushConcatenation(std::move(t), std::move(parts));
    } else {
        // a string on either side makes a string
        const bool text = xNode.type == ValueType::kString || yNode.type == ValueType::kString;
        PushText(std::move(t), text ? ValueType::kString : ValueType::kUnknown);
    }
}

void DecompilerModule::OnReturn(Opcode op, const InstructionOperands&, int)
{
    std::string value;
    if (op == Opcode::ReturnValue)
        value = ReturnedValue(PopText(*this));
    // Calls whose results the code leaves on the stack (no pop before the return)
    // still run.
    for (const std::string& call : m_stack.TakePendingCalls())
        WriteStatement(call);
    WriteStatement(op == Opcode::ReturnVoid ? std::string("return") : "return " + value);
}

void DecompilerModule::OnNewFunction(Opcode, const InstructionOperands& in, int)
{
    // A function that the next instruction pops leaves no text, so it is not written:
    // obfuscated blocks hold trees of functions that only create each other and drop
    // them, which would be written again at every place that creates them.
    if (!m_hasTries && m_cursor < End() && IsOpcode(ByteAt(static_cast<int64_t>(m_cursor)), Opcode::Pop)) {
        PushText(std::string());
        return;
    }
    PushText(WriteNestedFunction(in.u30[0]));
}

void DecompilerModule::OnCall(Opcode, const InstructionOperands& in, int)
{
    std::string args = ArgumentList(in.u30[0]);
    PopText(*this);
    std::string f = PopText(*this);
    PushCall(OperandText(f) + args);  // a function literal called in place is parenthesized
}

void DecompilerModule::OnConstruct(Opcode, const InstructionOperands& in, int)
{
    std::optional<std::string> literal;
    if (const StackNode* top = m_stack.Top(); in.u30[0] == 1 && top != nullptr && top->parts) {
        StackNode arg;
        PopNode(arg);
        if (const StackNode* constructor = m_stack.Top())
            literal = XmlLiteralOf(arg, constructor->text);  // the type under its argument
        PushNode(arg);
    }
    std::string args = ArgumentList(in.u30[0]);
    std::string f = PopText(*this);
    if (literal) {
        PushCall(std::move(*literal));  // a construction, kept as a statement when unused
        return;
    }
    PushCall("new " + AsConstructor(f.empty() ? std::string("undefined") : f) + args);
}

// The name of the method callmethod (by its dispatch id among the methods of the
// receiver, known when that is the object the body runs on) or callstatic (by its
// method index) calls; empty when the block does not tell.
std::string DecompilerModule::CalledMethodName(Opcode op, uint32_t id, const std::string& receiver) const
{
    if (m_model == nullptr)
        return std::string();
    if (op == Opcode::CallStatic) {
        const auto found = m_model->methodTraitName.find(id);
        return found == m_model->methodTraitName.end() || found->second == 0 ? std::string()
                                                                              : ResolveNameText(found->second);
    }
    if (id == 0 || m_method == nullptr || !m_method->ownTraits || receiver != RegisterName(0))
        return std::string();
    uint32_t name = 0;
    for (const AbcTrait& trait : *m_method->ownTraits) {
        if ((trait.kind & kTraitKindMask) != kTraitMethod || trait.DispId() != id)
            continue;
        if (name != 0 && name != trait.name)
            return std::string();  // two methods claim the id
        name = trait.name;
    }
    return name == 0 ? std::string() : ResolveNameText(name);
}

// callmethod and callstatic name the method by a number, not by a name: where the
// block names the method, the call is written on that name; elsewhere on a member named
// after the instruction and that number, which a reader can look up.
void DecompilerModule::OnCallOnReceiver(Opcode op, const InstructionOperands& in, int)
{
    std::string args = ArgumentList(in.u30[1]);
    std::string r = PopText(*this);
    std::string member = CalledMethodName(op, in.u30[0], r);
    if (member.empty())
        member = (op == Opcode::CallStatic ? "callstatic_" : "callmethod_") + std::to_string(in.u30[0]);
    PushCall(AsReceiver(r.empty() ? std::string(kMissingValue) : r) + "." + member + args);
}

void DecompilerModule::OnCallProperty(Opcode op, const InstructionOperands& in, int)
{
    const uint32_t nameIndex = in.u30[0];
    std::string args = ArgumentList(in.u30[1]);
    RuntimeDrop(nameIndex);
    StackNode receiverNode;
    PopNode(receiverNode);
    const std::string& receiver = receiverNode.text;
    const std::string name = OperandName(nameIndex);
    std::string text = ReceiverForm(receiver, name) + args;
    if (op == Opcode::CallPropVoid) {
        WriteStatement(text);
        return;
    }
    PushCall(std::move(text));
    // A global function (not a member of the class of the same name), or a function of
    // the Math class found through the scopes.
    if (receiver.empty() && !IsMemberName(name)) {
        const ValueType conversion = ConversionCallType(name, in.u30[1]);
        m_stack.SetTopType(conversion != ValueType::kUnknown ? conversion : KnownResultType("", name));
    } else if (receiverNode.lexicalName && receiver == "Math" && !IsMemberName(receiver)) {
        m_stack.SetTopType(KnownResultType(receiver, name));
    }
}

// A parameterised type: the base type and its parameters, `Vector.<int>`. Only type
// names can stand there in the text; where the code applies types to other values
// (obfuscated code does) the text is marked as a lost type, with `Vector` (the one
// type that takes parameters) for such a base and `*` for such a parameter.
void DecompilerModule::OnApplyType(Opcode, const InstructionOperands& in, int)
{
    const uint32_t count = in.u30[0];
    const uint32_t held = std::min<uint32_t>(count, m_stack.Count());
    bool lost = count == 0 || held < count;
    std::vector<std::string> values(held);
    for (uint32_t i = 0; i < held; ++i) {
        std::string text = PopText(*this);
        if (text == "null")
            text = "*";  // the any type is pushed as null
        if (!IsTypeNameText(text)) {
            text = "*";
            lost = true;
        }
        values[held - 1 - i] = std::move(text);
    }
    // parameters the stack does not hold: a few, then their number
    std::string parameters = LostValuesText(count == 0 ? 1 : count - held, "*");
    for (const std::string& v : values) {
        if (parameters.size() > kMaxExpressionText)
            break;
        parameters += (parameters.empty() ? "" : ",") + v;
    }
    std::string base = PopText(*this);
    if (base == "*" || !IsTypeNameText(base)) {
        base = "Vector";
        lost = true;
    }
    PushText((lost ? std::string(kLostType) : std::string()) + base + ".<" + parameters + ">");
}

void DecompilerModule::OnThrow(Opcode, const InstructionOperands&, int)
{
    std::string value = PopText(*this);
    WriteStatement("throw " + ReturnedValue(value));
}

// A call of the base class's method on this object: `super.f(args)`.
void DecompilerModule::OnCallSuper(Opcode op, const InstructionOperands& in, int)
{
    const uint32_t nameIndex = in.u30[0];
    std::string args = ArgumentList(in.u30[1]);
    RuntimeDrop(nameIndex);
    PopText(*this);  // the receiver, this
    std::string text = ReceiverForm("super", OperandName(nameIndex)) + args;
    if (op == Opcode::CallSuper)
        PushCall(std::move(text));
    else
        WriteStatement(text);
}

void DecompilerModule::OnConstructProp(Opcode, const InstructionOperands& in, int)
{
    const uint32_t nameIndex = in.u30[0];
    std::optional<std::string> literal;
    if (const StackNode* top = m_stack.Top(); in.u30[1] == 1 && top != nullptr)
        literal = XmlLiteralOf(*top, ResolveNameText(nameIndex));
    std::string args = ArgumentList(in.u30[1]);
    RuntimeDrop(nameIndex);
    std::string receiver = PopText(*this);
    if (literal && receiver.empty()) {
        PushCall(std::move(*literal));  // a construction, kept as a statement when unused
        return;
    }
    PushCall("new " + ReceiverForm(receiver, OperandName(nameIndex)) + args);
}

// A key of an object literal: a name, a string or a number; a key that is none of them
// (a stack the block left in disorder) is marked as lost.
static std::string ObjectKeyText(std::string key)
{
    if (IsStringLiteral(key) && IsIdentifier(key.substr(1, key.size() - 2)))
        StripQuotes(key);
    if (IsIdentifier(key) || IsStringLiteral(key) || (IsNumberLiteral(key) && key.front() != '-'))
        return key;
    return kMissingValue;
}

// `{key:value, ...}`; pairs the stack does not hold are the first ones, marked as lost.
void DecompilerModule::OnNewObject(Opcode, const InstructionOperands& in, int)
{
    const uint32_t count = in.u30[0];
    std::vector<std::string> pairs;
    for (uint32_t i = 0; i < count && m_stack.Count() > 0; ++i) {
        std::string v = PopText(*this);
        std::string k = PopText(*this);
        pairs.push_back(ObjectKeyText(std::move(k)) + ":" + ValueText(v));
    }
    std::string text = LostValuesText(count - pairs.size(), std::string(kMissingValue) + ":" + kMissingValue);
    for (size_t i = pairs.size(); i-- > 0 && text.size() <= kMaxExpressionText;) {
        if (!text.empty())
            text += ",";
        text += pairs[i];
    }
    PushText("{" + text + "}");
}

void DecompilerModule::OnNewArray(Opcode, const InstructionOperands& in, int)
{
    std::string list = ArgumentList(in.u30[0]);
    // "(a,b)" -> "[a,b]"
    list.front() = '[';
    list.back() = ']';
    PushText(std::move(list));
}

void DecompilerModule::PopBranchTests(Opcode op, std::string& fallThrough, std::string& taken)
{
    if (op == Opcode::IfFalse || op == Opcode::IfTrue) {
        std::string v = ValueText(PopText(*this));
        const bool whenTrue = op == Opcode::IfTrue;
        taken = Enclose("(", whenTrue ? v : NegatedText(v), ")");
        fallThrough = Enclose("(", whenTrue ? NegatedText(v) : v, ")");
    } else {
        std::string y = PopText(*this);
        std::string x = PopText(*this);
        taken = Comparison(op, x, y, true);
        fallThrough = Comparison(op, x, y, false);
    }
    if (taken.size() > kMaxExpressionText)
        taken.resize(kMaxExpressionText);
    if (fallThrough.size() > kMaxExpressionText)
        fallThrough.resize(kMaxExpressionText);
}

void DecompilerModule::OnBranch(Opcode op, const InstructionOperands& in, int)
{
    // A backward branch closes a loop that goes on while it is taken; a forward one
    // jumps over an if body, which runs while it is not taken.
    std::string fallThrough, taken;
    PopBranchTests(op, fallThrough, taken);
    if (in.offset < 0) {
        // `while (a || b)`: a run of tests that starts with a branch back may follow
        int32_t offset = in.offset;
        std::string loopCondition = taken;
        if (!JoinBranchRun(offset, fallThrough, taken, &loopCondition) || offset >= 0)
            loopCondition = taken;
        WriteLoopTest(static_cast<int64_t>(m_cursor) + offset, loopCondition);
    }
    else if (!m_inSwitch)
        WriteIf(in.offset, std::move(fallThrough), taken);
    // In the dispatch code of a switch a forward branch only picks a case number
    // (a default placed before other cases): it is not an if.
}

// A label walked in line may start the body of a do-while loop, whose test branches
// back to it: a jump past that branch is a break of the loop, one into the code of its
// test a continue.
void DecompilerModule::OnLabel(Opcode, const InstructionOperands&, int)
{
    const int64_t label = static_cast<int64_t>(m_cursor) - 1;
    m_labelTexts[static_cast<uint64_t>(label)] = m_text[0].size();
    const bool entered = !m_exits.empty() && m_exits.back().label == label;  // entered past its label
    if (!entered && WriteEndlessLoop(label))
        return;
    if (!entered && m_exits.size() < kMaxJumpExits) {
        // Only a conditional branch in this block closes such a loop (the dispatch code
        // of a switch branches back to case labels too, from outside the case).
        if (const int64_t exit = LoopExitAt(m_cursor, static_cast<uint64_t>(label));
            exit >= 0 && static_cast<uint64_t>(exit) <= End() && IsConditionalBranch(static_cast<uint8_t>(ByteAt(exit - 4))))
            m_exits.push_back(JumpExit{exit, -1, label});
    }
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
