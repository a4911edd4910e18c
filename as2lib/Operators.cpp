// Expression operators: arithmetic, comparison, logic, string and bit operators,
// conversions, stack helpers and the value-only built-ins. Each pops its operands,
// drops one origin tag per operand and pushes one text with its tag.
#include <cstdlib>

#include "DecompileContext.h"

namespace quillon {

namespace {

bool IsQuotedLiteral(const std::string& s) { return s.size() >= 3 && s.front() == '"' && s.back() == '"'; }

std::string Tag(int code) {
    const char* name = CActionNameList::NameOf(code);
    return std::string(name ? name : "") + " result";
}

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
        DropTags(2);                                                                  \
        if (operands == Operands::Paren) {                                            \
            a = Paren(a);                                                             \
            b = Paren(b);                                                             \
        }                                                                             \
        PushValue(build, Tag(code));                                                  \
        return true;                                                                  \
    }

QUILLON_BINARY(ActionMultiply, 0x0C, Operands::Paren, a + "*" + b)
QUILLON_BINARY(ActionDivide, 0x0D, Operands::Paren, a + "/" + b)
QUILLON_BINARY(ActionEquals, 0x0E, Operands::Paren, a + "==" + b)
QUILLON_BINARY(ActionLess, 0x0F, Operands::Paren, a + "<" + b)
QUILLON_BINARY(ActionAnd, 0x10, Operands::Paren, b + "&&" + a)
QUILLON_BINARY(ActionOr, 0x11, Operands::Paren, b + "||" + a)
QUILLON_BINARY(ActionModulo, 0x3F, Operands::Paren, a + "%" + b)
QUILLON_BINARY(ActionAdd2, 0x47, Operands::Paren, a + " + " + b)
QUILLON_BINARY(ActionLess2, 0x48, Operands::Paren, "(" + a + "<" + b + ")")
QUILLON_BINARY(ActionInstanceOf, 0x54, Operands::Paren, a + " instanceof " + b)
QUILLON_BINARY(ActionBitAnd, 0x60, Operands::Paren, a + "&" + b)
QUILLON_BINARY(ActionBitOr, 0x61, Operands::Paren, a + "|" + b)
QUILLON_BINARY(ActionBitLShift, 0x63, Operands::Paren, a + "<<" + b)
QUILLON_BINARY(ActionBitRShift, 0x64, Operands::Paren, a + ">>" + b)
QUILLON_BINARY(ActionBitURShift, 0x65, Operands::Paren, a + ">>>" + b)
QUILLON_BINARY(ActionGreater, 0x67, Operands::Paren, a + " > " + b)
QUILLON_BINARY(ActionStringEquals, 0x13, Operands::Plain, "(" + a + "==" + b + ")")
QUILLON_BINARY(ActionStringLess, 0x29, Operands::Plain, "(" + a + "<" + b + ")")
QUILLON_BINARY(ActionStringGreater, 0x68, Operands::Plain, "(" + a + ">" + b + ")")
QUILLON_BINARY(ActionStringAdd, 0x21, Operands::Plain, a + ".concat(" + b + ")")
QUILLON_BINARY(ActionCastOp, 0x2B, Operands::Plain, a + "(" + b + ")")

#undef QUILLON_BINARY

bool CDecompileContext::ActionAdd() {
    WriteActionName(0x0A);
    if (!HasValues(2)) return true;
    std::string b = PopValue();
    std::string a = PopValue();
    DropTags(2);
    // A quoted literal operand is used without its quotes.
    if (IsQuotedLiteral(a)) a = a.substr(1, a.size() - 2);
    if (IsQuotedLiteral(b)) b = b.substr(1, b.size() - 2);
    PushValue(Paren(a) + " + " + Paren(b), Tag(0x0A));
    return true;
}

bool CDecompileContext::ActionSubtract() {
    WriteActionName(0x0B);
    if (!HasValues(2)) return true;
    std::string b = Paren(PopValue());
    std::string a = PopValue();
    DropTags(2);
    if (IsZeroText(a)) PushValue("-" + b, Tag(0x0B));
    else PushValue(Paren(a) + "-" + b, Tag(0x0B));
    return true;
}

bool CDecompileContext::ActionEquals2() {
    WriteActionName(0x49);
    if (!HasValues(2)) return true;
    std::string b = Paren(PopValue());
    std::string a = Paren(PopValue());
    DropTags(2);
    if (a.empty()) a = "\"\"";
    if (b.empty()) b = "\"\"";
    PushValue(a + "==" + b, Tag(0x49));
    return true;
}

bool CDecompileContext::ActionStrictEquals() {
    WriteActionName(0x66);
    if (!HasValues(2)) return true;
    std::string b = Paren(PopValue());
    std::string a = Paren(PopValue());
    DropTags(2);
    PushValue(a + "==" + b, Tag(0x66));
    return true;
}

bool CDecompileContext::ActionBitXor() {
    WriteActionName(0x62);
    if (!HasValues(2)) return true;
    std::string b = PopValue();
    std::string a = Paren(PopValue());
    DropTags(2);
    int value = 0;
    bool isMinusOne = ParseIntText(b, value) && value == -1;
    if (isMinusOne) PushValue("~" + a, Tag(0x62));
    else PushValue(a + " ^ " + Paren(b), Tag(0x62));
    return true;
}

// One-operand operators.
#define QUILLON_UNARY(Name, code, build)                    \
    bool CDecompileContext::Name() {                        \
        WriteActionName(code);                              \
        if (!HasValues(1)) return true;                     \
        std::string x = PopValue();                         \
        DropTags(1);                                        \
        PushValue(build, Tag(code));                        \
        return true;                                        \
    }

QUILLON_UNARY(ActionNot, 0x12, "!" + Paren(x))
QUILLON_UNARY(ActionStringLength, 0x14, "length(" + x + ")")
QUILLON_UNARY(ActionToInteger, 0x18, "Math.floor(" + x + ")")
QUILLON_UNARY(ActionRandomNumber, 0x30, "random (" + x + ")")
QUILLON_UNARY(ActionMBStringLength, 0x31, "mblength (" + x + ")")
QUILLON_UNARY(ActionCharToAscii, 0x32, "ord (" + x + ")")
QUILLON_UNARY(ActionAsciiToChar, 0x33, "chr (" + x + ")")
QUILLON_UNARY(ActionMBCharToAscii, 0x36, "mbord(" + x + ")")
QUILLON_UNARY(ActionMBAsciiToChar, 0x37, "mbchr (" + x + ")")
QUILLON_UNARY(ActionTypeOf, 0x44, "typeof (" + x + ")")
QUILLON_UNARY(ActionToNumber, 0x4A, "Number(" + x + ")")
QUILLON_UNARY(ActionToString, 0x4B, "String(" + x + ")")

#undef QUILLON_UNARY

// The substring actions: string, index and count become function(string,index,count).
static bool Extract(CDecompileContext& ctx, int code, const char* function) {
    ctx.WriteActionName(code);
    if (!ctx.HasValues(3)) return true;
    std::string c = ctx.PopValue();
    std::string i = ctx.PopValue();
    std::string s = ctx.PopValue();
    ctx.DropTags(3);
    ctx.PushValue(function + s + "," + i + "," + c + ")", Tag(code));
    return true;
}

bool CDecompileContext::ActionStringExtract() { return Extract(*this, 0x15, "substring("); }
bool CDecompileContext::ActionMBStringExtract() { return Extract(*this, 0x35, "mbsubstring ("); }

bool CDecompileContext::ActionGetTime() {
    WriteActionName(0x34);
    PushValue("getTimer()", Tag(0x34));
    return true;
}

bool CDecompileContext::ActionPushDuplicate() {
    WriteActionName(0x4C);
    if (!HasValues(1)) return true;
    std::string top = *m_valueStack.TopText();
    PushValue(std::move(top), Tag(0x4C));
    return true;
}

bool CDecompileContext::ActionStackSwap() {
    WriteActionName(0x4D);
    if (!HasValues(2)) return true;
    std::string b = PopValue();
    std::string a = PopValue();
    DropTags(2);
    ChargeText(a.size() + b.size());
    m_valueStack.Push(std::move(b));
    m_valueStack.Push(std::move(a));
    PushTag(Tag(0x4D));
    PushTag(Tag(0x4D));
    return true;
}

}  // namespace quillon
