// Small text operations shared by the writers of the ActionScript 3 library.
#pragma once

#include <cstdint>
#include <string>

namespace Ostrelin {

// The text of a value the stack does not hold: an operand of its own, never an empty
// text between two operators. The blank keeps a `/` before it from opening a comment.
constexpr const char* kMissingValue = " /*lost value*/undefined";

// Put before a parameterised type that the code applied to values other than types
// (`/*lost type*/Vector.<*>`): only type names can stand there in the text.
constexpr const char* kLostType = "/*lost type*/";

// Indentation state of a writer. Copied by value; a copy indents on its own.
class Indenter {
public:
    // A line feed followed by the current prefix. Mode 0 first deepens by one tab,
    // mode 1 first shallows by one, any other mode keeps the depth.
    std::string Line(int mode);
    int Depth() const { return m_depth; }

private:
    void Rebuild();
    int m_depth = 0;
    std::string m_base;
    std::string m_prefix;
};

// Access index (0..7) of a namespace kind and the static flag; kinds outside
// 0x05/0x16/0x17/0x18 leave `index` unchanged.
void AccessIndex(int namespaceKind, bool isStatic, int& index);

// Appends the access words of an access index (see Instance::AccessPrefix).
void AppendAccessPrefix(int index, std::string& text);

std::string IntToText(int32_t value);
bool IntToText(int32_t value, std::string& out);
bool StripQuotes(std::string& text);
bool Quote(std::string& text);
bool Parenthesize(std::string& text);

// ECMAScript ToInt32 of a double (NaN and infinities give 0).
int32_t DoubleToInt32(double value);

// A string constant as source text: enclosed in double quotes, with backslash, double
// quote and line-break characters escaped so the text cannot end the literal early.
std::string QuoteLiteral(const std::string& text);

// True when an expression text can stand next to any operator without changing what it
// means: a name, a literal, a member or call chain, or a text enclosed in one bracket
// pair. Operators and blanks outside brackets and string literals make it compound.
bool IsSelfContained(const std::string& text);

// The expression as the operand of an operator: compound texts are parenthesized.
std::string AsOperand(const std::string& text);

// An operand of an operator; an empty text (a value the stack did not hold) is shown
// by the lost-value marker, so that the operator keeps all its sides.
std::string OperandText(const std::string& text);

// The expression as the object of a member access (`x.name`): as an operand, and an
// integer literal parenthesized too, since `13.name` reads as the number `13.`.
std::string AsReceiver(const std::string& text);

// The expression as the left operand of a binary operator: as an operand, and an object
// literal parenthesized too (a sign after its closing brace reads as a signed number).
std::string AsLeftOperand(const std::string& text);

// The class expression of `new C(args)`: as an operand, and parenthesized where it
// holds a call (`new f(1)(2)` constructs f, `new typeof(x)(2)` typeof's operand).
std::string AsConstructor(const std::string& text);

// True when the text names a type as a type parameter or the base of one can: `*`, or a
// dotted name path of identifiers, which may end in parameters of its own (`a.B.<int>`).
bool IsTypeNameText(const std::string& text);

// The logical negation of an expression: `!v`, or the operand of a leading `!` itself.
std::string NegatedText(const std::string& text);

// A double constant as source text: the shortest digits that read back as the same
// value; NaN and the infinities by name.
std::string DoubleToText(double value);

}  // namespace Ostrelin
