/*
 * Builds and classifies ActionScript source text held in plain strings, scanning characters
 * instead of parsing. IsSelfContained decides whether a text needs brackets, and AsOperand applies
 * that verdict. OperandText, AsReceiver, AsLeftOperand, AsConstructor and NegatedText add their
 * own special cases and otherwise rely on AsOperand or IsSelfContained. The scanners share one
 * table of name characters and one routine that steps over string literals, so brackets and
 * operators inside quotes don't count. DecBase's text accessors work on three slots addressed by
 * index.
 */
#include "TextUtil.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "AbcModel.h"
#include "DecBase.h"
#include "NameText.h"

namespace Ostrelin {

std::string Indenter::Line(int mode)
{
    if (mode == 0) {
        ++m_depth;
        Rebuild();
    } else if (mode == 1) {
        --m_depth;
        Rebuild();
    }
    return "\n" + m_prefix;
}

void Indenter::Rebuild()
{
    m_prefix = m_base;
    // The depth can drop below zero; the prefix is then just the base, while the count is kept, so
    // a later deepening from -1 to 0 still adds no tab.
    if (m_depth > 0)
        m_prefix.append(static_cast<size_t>(m_depth), '\t');
}

void AccessIndex(int namespaceKind, bool isStatic, int& index)
{
    // The static forms lie four above the plain ones, in the order of kWords: a static private
    // member gets 2 + 4 = 6, "static private ".
    switch (namespaceKind) {
    case kNsPrivate: index = isStatic ? 6 : 2; break;
    case kNsPackage: index = isStatic ? 4 : 0; break;
    case kNsPackageInternal: index = isStatic ? 5 : 1; break;
    case kNsProtected: index = isStatic ? 7 : 3; break;
    default: break;
    }
}

void AppendAccessPrefix(int index, std::string& text)
{
    static const char* const kWords[8] = {"public ",        "",        "private ",        "protect ",
                                          "static public ", "static ", "static private ", "static protect "};
    if (index >= 0 && index < 8)
        text += kWords[index];
}

std::string IntToText(int32_t value)
{
    return std::to_string(value);
}

bool IntToText(int32_t value, std::string& out)
{
    out = IntToText(value);
    return true;
}

bool StripQuotes(std::string& text)
{
    // The size check keeps a lone quote character from serving as both the opening and the closing
    // one. On false the text is unchanged.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return false;
    text = text.substr(1, text.size() - 2);
    return true;
}

bool Quote(std::string& text)
{
    // Characters inside are not escaped here; QuoteLiteral does that.
    text = "\"" + text + "\"";
    return true;
}

bool Parenthesize(std::string& text)
{
    text = "(" + text + ")";
    return true;
}

int32_t DoubleToInt32(double value)
{
    if (!std::isfinite(value))
        return 0;
    double truncated = std::trunc(value);
    double modulo = std::fmod(truncated, 4294967296.0);
    // fmod keeps the sign of its dividend, and converting a negative double to uint32_t is
    // undefined. For -1.5, truncation gives -1, the addition gives 4294967295, and the signed
    // result is -1.
    if (modulo < 0)
        modulo += 4294967296.0;
    uint32_t bits = static_cast<uint32_t>(modulo);
    return static_cast<int32_t>(bits);
}

std::string QuoteLiteral(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The line and paragraph separators (UTF-8 E2 80 A8 and A9) end a line too.
        if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
            (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // Together with the loop's own increment this passes all three bytes of the separator.
            i += 2;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
    out += '"';
    return out;
}

namespace {

// Bytes from 0x80 up count as name characters, so multi-byte UTF-8 letters pass whole. The dot is
// included for member chains and numbers such as 1.5.
constexpr std::array<bool, 256> kNameChars = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                        c == '_' || c == '$' || c == '.' || c >= 0x80;
    return table;
}();

bool IsNameChar(char c)
{
    // A plain char may be signed; without the cast a byte from 0x80 up could become a huge index.
    return kNameChars[static_cast<unsigned char>(c)];
}

// Position after the string literal that starts at `i` (its quote character); the text
// length when it is not closed.
size_t SkipStringLiteral(const std::string& text, size_t i)
{
    const char quote = text[i];
    for (++i; i < text.size(); ++i) {
        // The character after a backslash is skipped, so an escaped quote does not close the
        // literal.
        if (text[i] == '\\')
            ++i;
        else if (text[i] == quote)
            return i + 1;
    }
    return text.size();
}

}  // namespace

// In `a.b(c + d)` the blanks and the plus sit at depth 1 and are accepted, whereas `a + b` fails
// at its first blank. An empty text counts as self-contained, so callers that care must test for
// it first.
bool IsSelfContained(const std::string& text)
{
    int depth = 0;
    int typeParameters = 0;  // open `.<` of a parameterised type, `Vector.<int>`
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        // The dot is held back from this shortcut so that the test for `.<` below gets to see it.
        if (c != '.' && IsNameChar(c)) {
            ++i;  // most of a text: nothing to count
            continue;
        }
        if (c == '"' || c == '\'') {
            i = SkipStringLiteral(text, i);
            continue;
        }
        if (c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
            i += 2;  // a qualified name, `ns::x`
            continue;
        }
        if (c == '.' && i + 1 < text.size() && text[i + 1] == '<') {
            ++typeParameters;
            i += 2;
            continue;
        }
        // Without an open `.<` this character is a comparison, and falls through to be refused at
        // depth 0.
        if (c == '>' && typeParameters > 0) {
            --typeParameters;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (--depth < 0)
                return false;
        } else if (depth == 0 && !IsNameChar(c)) {
            return false;
        }
        ++i;
    }
    return depth == 0 && typeParameters == 0;
}

std::string AsOperand(const std::string& text)
{
    // The marker contains blanks and would fail the scan, so it is exempted from bracketing by
    // comparing the whole text.
    if (text == kMissingValue || IsSelfContained(text))
        return text;
    return "(" + text + ")";
}

std::string OperandText(const std::string& text)
{
    return text.empty() ? std::string(kMissingValue) : AsOperand(text);
}

// A receiver that would read otherwise before `.name` is bracketed: an integer (`13.x`
// is a number), an object or array literal (a block or metadata at the start of a
// statement, a block after `throw`) and `typeof(x)` (`new typeof(x).T()` constructs
// `typeof`'s operand).
std::string AsReceiver(const std::string& text)
{
    constexpr std::string_view kTypeOf = "typeof(";
    // A text such as `1.5` contains a dot, so it is not caught here and passes through AsOperand
    // unbracketed.
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    const bool literal = !text.empty() && (text.front() == '{' || text.front() == '[');
    const bool typeOf = text.compare(0, kTypeOf.size(), kTypeOf) == 0;
    return digits || literal || typeOf ? "(" + text + ")" : AsOperand(text);
}

std::string AsLeftOperand(const std::string& text)
{
    return !text.empty() && text.front() == '{' ? "(" + text + ")" : AsOperand(text);
}

std::string AsConstructor(const std::string& text)
{
    const std::string operand = AsOperand(text);
    // Compound texts come back from AsOperand already bracketed and must not be wrapped twice.
    if (operand.front() == '(')
        return operand;
    // Looks for a call's opening bracket outside string literals: `a.f(1)` becomes `(a.f(1))`,
    // while `a["("]` stays as it is.
    for (size_t i = 0; i < operand.size();) {
        const char c = operand[i];
        if (c == '"' || c == '\'') {
            i = SkipStringLiteral(operand, i);
            continue;
        }
        if (c == '(')
            return "(" + operand + ")";
        ++i;
    }
    return operand;
}

bool IsTypeNameText(const std::string& text)
{
    if (text == "*")
        return true;
    const size_t parameters = text.find(".<");
    const std::string path = text.substr(0, parameters);
    if (parameters != std::string::npos) {
        if (text.back() != '>')
            return false;
        // the parameters: type names separated by commas outside nested brackets
        const std::string inner = text.substr(parameters + 2, text.size() - parameters - 3);
        int depth = 0;
        size_t from = 0;
        // The index runs one past the end so that the last parameter is checked too. In
        // `b.<c,d>,e` the first comma is at depth 1 and does not split.
        for (size_t i = 0; i <= inner.size(); ++i) {
            if (i < inner.size() && inner[i] == '<') ++depth;
            if (i < inner.size() && inner[i] == '>') --depth;
            if (depth < 0)
                return false;
            if (i == inner.size() || (inner[i] == ',' && depth == 0)) {
                if (!IsTypeNameText(inner.substr(from, i - from)))
                    return false;
                from = i + 1;
            }
        }
    }
    // identifiers, no reserved words, joined by dots
    size_t from = 0;
    // Equality is allowed so that an empty text or a trailing dot still yields an empty part,
    // which is refused.
    while (from <= path.size()) {
        size_t dot = path.find('.', from);
        if (dot == std::string::npos)
            dot = path.size();
        const std::string part = path.substr(from, dot - from);
        if (part.empty() || (part[0] >= '0' && part[0] <= '9') || part == "this" ||
            IsReservedWord(part, ScriptLanguage::kActionScript3))
            return false;
        for (char c : part) {
            if (!IsNameChar(c) || c == '.')
                return false;
        }
        from = dot + 1;
    }
    return true;
}

std::string NegatedText(const std::string& text)
{
    // The rest must be self-contained for the `!` to cover all of it: `!a` gives `a`, but `!a &&
    // b` becomes `!(!a && b)`.
    if (text.size() > 1 && text[0] == '!' && IsSelfContained(text.substr(1)))
        return text.substr(1);
    return "!" + OperandText(text);
}

std::string DoubleToText(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    // The shortest round-trip form of a double takes at most 24 characters, so the conversion
    // cannot run out of room. to_chars writes no terminator, hence the end pointer below.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string DecBase::GetText(int index) const
{
    if (index < 0 || index > 2)
        return std::string();
    return m_text[index];
}

std::string DecBase::TakeText(int index)
{
    if (index < 0 || index > 2)
        return std::string();
    // The slot is left empty, so a second take returns nothing until text is appended again;
    // GetText leaves it filled.
    return std::exchange(m_text[index], std::string());
}

void DecBase::AppendText(const std::string& text, int index)
{
    if (index < 0 || index > 2)
        return;
    m_text[index] += text;
}

void DecBase::AppendText(std::string&& text, int index)
{
    if (index < 0 || index > 2)
        return;
    // An empty slot takes over the caller's string, avoiding a copy of long texts; otherwise the
    // text is appended to what is there.
    if (m_text[index].empty())
        m_text[index] = std::move(text);
    else
        m_text[index] += text;
}

}  // namespace Ostrelin
