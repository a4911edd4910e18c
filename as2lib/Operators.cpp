// Expression operators: arithmetic, comparison, logic, string and bit operators,
// conversions, stack helpers and the value-only built-ins. Each pops its operands,
// drops one origin per operand and pushes one text with its origin.
#include <cstdlib>
#include <utility>

#include "DecompileContext.h"

namespace quillon {

namespace {


bool IsStringLiteral(const std::string& s) { return s.size() >= 2 && s.front() == '"' && s.back() == '"'; }

// Results of these actions are numbers already.
bool IsNumericOrigin(ValueOrigin origin) {
    switch (origin) {
        case ValueOrigin::kAdd:
        case ValueOrigin::kSubtract:
        case ValueOrigin::kMultiply:
        case ValueOrigin::kDivide:
        case ValueOrigin::kModulo:
        case ValueOrigin::kToNumber:
        case ValueOrigin::kToInteger:
        case ValueOrigin::kStringLength:
        case ValueOrigin::kMBStringLength:
        case ValueOrigin::kCharToAscii:
        case ValueOrigin::kMBCharToAscii:
        case ValueOrigin::kGetTime:
        case ValueOrigin::kRandomNumber:
        case ValueOrigin::kBitAnd:
        case ValueOrigin::kBitOr:
        case ValueOrigin::kBitXor:
        case ValueOrigin::kBitLShift:
        case ValueOrigin::kBitRShift:
        case ValueOrigin::kBitURShift: return true;
        default: return false;
    }
}

// A decimal number the way both the player and a script engine read it: no leading
// zero before other digits (the player reads "010" as octal), no hexadecimal.
bool IsPlainDecimal(std::string_view text) {
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    if (text[i] == '0' && i + 1 < text.size() && text[i + 1] != '.') return false;
    return CDecompileContext::MatchNumberPattern(text);
}

// An operand of the numeric operators of SWF 4 (Add, Equals, Less), which turn both
// operands into numbers: a number stays as it is, a quoted decimal loses its quotes,
// anything else is converted with Number(), so that the text never joins or compares
// strings where the bytecode adds or compares numbers.
std::string NumericOperand(const std::string& x, ValueOrigin origin) {
    if (IsNumericOrigin(origin) || IsPlainDecimal(x)) return CDecompileContext::Paren(x);
    if (IsStringLiteral(x) && IsPlainDecimal(std::string_view(x).substr(1, x.size() - 2)))
        return x.substr(1, x.size() - 2);
    if (x.empty()) return "Number(undefined)";
    return "Number(" + x + ")";
}

bool ConvertsWithNumber(const std::string& operand) { return operand.rfind("Number(", 0) == 0; }

// Whether evaluating the text has no side effects: names, member reads and literals.
bool ReadsPlainly(const std::string& x) {
    bool quoted = false;
    for (size_t i = 0; i < x.size(); ++i) {
        const char c = x[i];
        if (quoted) {
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(' || c == '=' || c == '+' || c == '-') {
            return false;
        }
    }
    return !x.empty();
}

// An operand of the string comparisons, which compare the operands as strings.
std::string StringOperand(const std::string& x) {
    if (IsStringLiteral(x)) return x;
    return "String(" + x + ")";
}

// And and Or give a boolean (1 or 0 in SWF 4), never one of their operands, and both
// operands were evaluated before the action, the first pushed first. A short-circuit
// operator would skip the second one; where that can have an effect (a call, an
// assignment, a step), the bit operator on the two booleans evaluates both and its
// number is made a boolean again.
std::string LogicText(const std::string& a, const std::string& b, const char* shortCircuit, const char* both) {
    const std::string operands = "Boolean(" + a + ")" + (ReadsPlainly(b) ? shortCircuit : both) + "Boolean(" + b + ")";
    return ReadsPlainly(b) ? operands : "Boolean(" + operands + ")";
}

}  // namespace

// Operand layouts shared by the table-driven operators below.
namespace {
enum class Operands { Paren, Plain };
}

// Name: the action's name in ActionCodes.def; its handler is CDecompileContext::ActionName.
#define QUILLON_BINARY(Name, operands, build)   \
    bool CDecompileContext::Action##Name() {    \
        WriteActionName(kAction##Name);         \
        if (!HasValues(2)) return true;         \
        std::string b = PopValue();             \
        std::string a = PopValue();             \
        DropOrigins(2);                         \
        if (operands == Operands::Paren) {      \
            a = Paren(a);                       \
            b = Paren(b);                       \
        }                                       \
        PushValue(build, ValueOrigin::k##Name); \
        return true;                            \
    }

QUILLON_BINARY(Multiply, Operands::Paren, a + "*" + b)
QUILLON_BINARY(Divide, Operands::Paren, a + "/" + b)
QUILLON_BINARY(And, Operands::Plain, LogicText(a, b, "&&", "&"))
QUILLON_BINARY(Or, Operands::Plain, LogicText(a, b, "||", "|"))
QUILLON_BINARY(Modulo, Operands::Paren, a + "%" + b)
QUILLON_BINARY(Add2, Operands::Paren, a + " + " + b)
QUILLON_BINARY(Less2, Operands::Paren, "(" + a + "<" + b + ")")
QUILLON_BINARY(InstanceOf, Operands::Paren, a + " instanceof " + b)
QUILLON_BINARY(BitAnd, Operands::Paren, a + "&" + b)
QUILLON_BINARY(BitOr, Operands::Paren, a + "|" + b)
QUILLON_BINARY(BitLShift, Operands::Paren, a + "<<" + b)
QUILLON_BINARY(BitRShift, Operands::Paren, a + ">>" + b)
QUILLON_BINARY(BitURShift, Operands::Paren, a + ">>>" + b)
QUILLON_BINARY(Greater, Operands::Paren, a + " > " + b)
QUILLON_BINARY(StringAdd, Operands::Plain, a + ".concat(" + b + ")")
QUILLON_BINARY(CastOp, Operands::Plain, a + "(" + b + ")")

#undef QUILLON_BINARY

// The numeric operators of SWF 4: both operands become numbers.
static bool NumericBinary(CDecompileContext& ctx, int code, const char* op) {
    ctx.WriteActionName(code);
    if (!ctx.HasValues(2)) return true;
    const int tags = ctx.m_originTags.Count();
    const ValueOrigin bOrigin = ctx.m_originTags.At(tags - 1);
    const ValueOrigin aOrigin = ctx.m_originTags.At(tags - 2);
    std::string b = ctx.PopValue();
    std::string a = ctx.PopValue();
    ctx.DropOrigins(2);
    std::string left = NumericOperand(a, aOrigin);
    std::string right = NumericOperand(b, bOrigin);
    // Equals converts the operand pushed last first; with two conversions that may call
    // valueOf, and operands that read without side effects, the text keeps that order.
    if (code == kActionEquals && ConvertsWithNumber(left) && ConvertsWithNumber(right) && ReadsPlainly(a) &&
        ReadsPlainly(b))
        std::swap(left, right);
    ctx.PushValue(left + op + right, OriginOfAction(code));
    return true;
}

bool CDecompileContext::ActionAdd() { return NumericBinary(*this, kActionAdd, " + "); }
bool CDecompileContext::ActionEquals() { return NumericBinary(*this, kActionEquals, "=="); }
bool CDecompileContext::ActionLess() { return NumericBinary(*this, kActionLess, "<"); }

// The string comparisons: both operands are compared as strings.
static bool StringCompare(CDecompileContext& ctx, int code, const char* op) {
    ctx.WriteActionName(code);
    if (!ctx.HasValues(2)) return true;
    std::string b = ctx.PopValue();
    std::string a = ctx.PopValue();
    ctx.DropOrigins(2);
    ctx.PushValue("(" + StringOperand(a) + op + StringOperand(b) + ")", OriginOfAction(code));
    return true;
}

bool CDecompileContext::ActionStringEquals() { return StringCompare(*this, kActionStringEquals, "=="); }
bool CDecompileContext::ActionStringLess() { return StringCompare(*this, kActionStringLess, "<"); }
bool CDecompileContext::ActionStringGreater() { return StringCompare(*this, kActionStringGreater, ">"); }

bool CDecompileContext::ActionSubtract() {
    WriteActionName(kActionSubtract);
    if (!HasValues(2)) return true;
    std::string b = Paren(PopValue());
    std::string a = PopValue();
    DropOrigins(2);
    if (IsZeroText(a)) PushValue("-" + b, OriginOfAction(kActionSubtract));
    else PushValue(Paren(a) + "-" + b, OriginOfAction(kActionSubtract));
    return true;
}

bool CDecompileContext::ActionEquals2() {
    WriteActionName(kActionEquals2);
    if (!HasValues(2)) return true;
    std::string b = Paren(PopValue());
    std::string a = Paren(PopValue());
    DropOrigins(2);
    if (a.empty()) a = "\"\"";
    if (b.empty()) b = "\"\"";
    PushValue(a + "==" + b, OriginOfAction(kActionEquals2));
    return true;
}

bool CDecompileContext::ActionStrictEquals() {
    WriteActionName(kActionStrictEquals);
    if (!HasValues(2)) return true;
    std::string b = Paren(PopValue());
    std::string a = Paren(PopValue());
    DropOrigins(2);
    PushValue(a + "===" + b, OriginOfAction(kActionStrictEquals));
    return true;
}

bool CDecompileContext::ActionBitXor() {
    WriteActionName(kActionBitXor);
    if (!HasValues(2)) return true;
    std::string b = PopValue();
    std::string a = Paren(PopValue());
    DropOrigins(2);
    int value = 0;
    bool isMinusOne = ParseIntText(b, value) && value == -1;
    if (isMinusOne) PushValue("~" + a, OriginOfAction(kActionBitXor));
    else PushValue(a + " ^ " + Paren(b), OriginOfAction(kActionBitXor));
    return true;
}

// One-operand operators.
#define QUILLON_UNARY(Name, build)              \
    bool CDecompileContext::Action##Name() {    \
        WriteActionName(kAction##Name);         \
        if (!HasValues(1)) return true;         \
        std::string x = PopValue();             \
        DropOrigins(1);                         \
        PushValue(build, ValueOrigin::k##Name); \
        return true;                            \
    }

QUILLON_UNARY(Not, "!" + Paren(x))
QUILLON_UNARY(StringLength, "length(" + x + ")")
QUILLON_UNARY(ToInteger, "int(" + x + ")")
QUILLON_UNARY(RandomNumber, "random (" + x + ")")
QUILLON_UNARY(MBStringLength, "mblength (" + x + ")")
QUILLON_UNARY(CharToAscii, "ord (" + x + ")")
QUILLON_UNARY(AsciiToChar, "chr (" + x + ")")
QUILLON_UNARY(MBCharToAscii, "mbord(" + x + ")")
QUILLON_UNARY(MBAsciiToChar, "mbchr (" + x + ")")
QUILLON_UNARY(TypeOf, "typeof (" + x + ")")
QUILLON_UNARY(ToNumber, "Number(" + x + ")")
QUILLON_UNARY(ToString, "String(" + x + ")")

#undef QUILLON_UNARY

// The substring actions: string, index and count become function(string,index,count).
static bool Extract(CDecompileContext& ctx, int code, const char* function) {
    ctx.WriteActionName(code);
    if (!ctx.HasValues(3)) return true;
    std::string c = ctx.PopValue();
    std::string i = ctx.PopValue();
    std::string s = ctx.PopValue();
    ctx.DropOrigins(3);
    ctx.PushValue(function + s + "," + i + "," + c + ")", OriginOfAction(code));
    return true;
}

bool CDecompileContext::ActionStringExtract() { return Extract(*this, kActionStringExtract, "substring("); }
bool CDecompileContext::ActionMBStringExtract() { return Extract(*this, kActionMBStringExtract, "mbsubstring ("); }

bool CDecompileContext::ActionGetTime() {
    WriteActionName(kActionGetTime);
    PushValue("getTimer()", OriginOfAction(kActionGetTime));
    return true;
}

bool CDecompileContext::ActionPushDuplicate() {
    WriteActionName(kActionPushDuplicate);
    if (!HasValues(1)) return true;
    std::string top = *m_valueStack.TopText();
    PushValue(std::move(top), OriginOfAction(kActionPushDuplicate));
    return true;
}

bool CDecompileContext::ActionStackSwap() {
    WriteActionName(kActionStackSwap);
    if (!HasValues(2)) return true;
    std::string b = PopValue();
    std::string a = PopValue();
    DropOrigins(2);
    ChargeText(a.size() + b.size());
    m_valueStack.Push(std::move(b));
    m_valueStack.Push(std::move(a));
    PushOrigin(OriginOfAction(kActionStackSwap));
    PushOrigin(OriginOfAction(kActionStackSwap));
    return true;
}

}  // namespace quillon
