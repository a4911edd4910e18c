// Expression operators: arithmetic, comparison, logic, string and bit operators,
// conversions, stack helpers and the value-only built-ins. Each pops its operands,
// drops one origin per operand and pushes one text with its origin.
#include <cstdlib>

#include "DecompileContext.h"

namespace quillon {

namespace {

bool IsQuotedLiteral(const std::string& s) { return s.size() >= 3 && s.front() == '"' && s.back() == '"'; }

}  // namespace

// Operand layouts shared by the table-driven operators below.
namespace {
enum class Operands { Paren, Plain };
}

#define QUILLON_BINARY(Name, code, operands, build)                                   \
    bool CDecompileContext::Name() {                                                  \
        WriteActionName(code);                                                        \
        if (!HasValues(2)) return true;                                               \
        std::string b = PopValue();                                                   \
        std::string a = PopValue();                                                   \
        DropOrigins(2);                                                                  \
        if (operands == Operands::Paren) {                                            \
            a = Paren(a);                                                             \
            b = Paren(b);                                                             \
        }                                                                             \
        PushValue(build, OriginOfAction(code));                                                  \
        return true;                                                                  \
    }

QUILLON_BINARY(ActionMultiply, kActionMultiply, Operands::Paren, a + "*" + b)
QUILLON_BINARY(ActionDivide, kActionDivide, Operands::Paren, a + "/" + b)
QUILLON_BINARY(ActionEquals, kActionEquals, Operands::Paren, a + "==" + b)
QUILLON_BINARY(ActionLess, kActionLess, Operands::Paren, a + "<" + b)
QUILLON_BINARY(ActionAnd, kActionAnd, Operands::Paren, b + "&&" + a)
QUILLON_BINARY(ActionOr, kActionOr, Operands::Paren, b + "||" + a)
QUILLON_BINARY(ActionModulo, kActionModulo, Operands::Paren, a + "%" + b)
QUILLON_BINARY(ActionAdd2, kActionAdd2, Operands::Paren, a + " + " + b)
QUILLON_BINARY(ActionLess2, kActionLess2, Operands::Paren, "(" + a + "<" + b + ")")
QUILLON_BINARY(ActionInstanceOf, kActionInstanceOf, Operands::Paren, a + " instanceof " + b)
QUILLON_BINARY(ActionBitAnd, kActionBitAnd, Operands::Paren, a + "&" + b)
QUILLON_BINARY(ActionBitOr, kActionBitOr, Operands::Paren, a + "|" + b)
QUILLON_BINARY(ActionBitLShift, kActionBitLShift, Operands::Paren, a + "<<" + b)
QUILLON_BINARY(ActionBitRShift, kActionBitRShift, Operands::Paren, a + ">>" + b)
QUILLON_BINARY(ActionBitURShift, kActionBitURShift, Operands::Paren, a + ">>>" + b)
QUILLON_BINARY(ActionGreater, kActionGreater, Operands::Paren, a + " > " + b)
QUILLON_BINARY(ActionStringEquals, kActionStringEquals, Operands::Plain, "(" + a + "==" + b + ")")
QUILLON_BINARY(ActionStringLess, kActionStringLess, Operands::Plain, "(" + a + "<" + b + ")")
QUILLON_BINARY(ActionStringGreater, kActionStringGreater, Operands::Plain, "(" + a + ">" + b + ")")
QUILLON_BINARY(ActionStringAdd, kActionStringAdd, Operands::Plain, a + ".concat(" + b + ")")
QUILLON_BINARY(ActionCastOp, kActionCastOp, Operands::Plain, a + "(" + b + ")")

#undef QUILLON_BINARY

bool CDecompileContext::ActionAdd() {
    WriteActionName(kActionAdd);
    if (!HasValues(2)) return true;
    std::string b = PopValue();
    std::string a = PopValue();
    DropOrigins(2);
    // A quoted literal operand is used without its quotes.
    if (IsQuotedLiteral(a)) a = a.substr(1, a.size() - 2);
    if (IsQuotedLiteral(b)) b = b.substr(1, b.size() - 2);
    PushValue(Paren(a) + " + " + Paren(b), OriginOfAction(kActionAdd));
    return true;
}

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
    PushValue(a + "==" + b, OriginOfAction(kActionStrictEquals));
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
#define QUILLON_UNARY(Name, code, build)                    \
    bool CDecompileContext::Name() {                        \
        WriteActionName(code);                              \
        if (!HasValues(1)) return true;                     \
        std::string x = PopValue();                         \
        DropOrigins(1);                                        \
        PushValue(build, OriginOfAction(code));                        \
        return true;                                        \
    }

QUILLON_UNARY(ActionNot, kActionNot, "!" + Paren(x))
QUILLON_UNARY(ActionStringLength, kActionStringLength, "length(" + x + ")")
QUILLON_UNARY(ActionToInteger, kActionToInteger, "Math.floor(" + x + ")")
QUILLON_UNARY(ActionRandomNumber, kActionRandomNumber, "random (" + x + ")")
QUILLON_UNARY(ActionMBStringLength, kActionMBStringLength, "mblength (" + x + ")")
QUILLON_UNARY(ActionCharToAscii, kActionCharToAscii, "ord (" + x + ")")
QUILLON_UNARY(ActionAsciiToChar, kActionAsciiToChar, "chr (" + x + ")")
QUILLON_UNARY(ActionMBCharToAscii, kActionMBCharToAscii, "mbord(" + x + ")")
QUILLON_UNARY(ActionMBAsciiToChar, kActionMBAsciiToChar, "mbchr (" + x + ")")
QUILLON_UNARY(ActionTypeOf, kActionTypeOf, "typeof (" + x + ")")
QUILLON_UNARY(ActionToNumber, kActionToNumber, "Number(" + x + ")")
QUILLON_UNARY(ActionToString, kActionToString, "String(" + x + ")")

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
