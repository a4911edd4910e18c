// Value and text helpers: strings and numbers from the action bytes, number texts,
// indented lines and the tests and rewrites of expression texts.
#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DecompileContext.h"
#include "NameText.h"

namespace quillon {

namespace {

// The dot counts as a word character, so a path such as "a.b.c" passes as one operand in the
// bracket tests and may lose its quotes in UnquoteIdentifier. IsIdentifierName is the stricter
// test for a single name.
bool IsWordChar(unsigned char c) {
    // Bytes above 0x7F are letters of the converted text.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' || c == '.' ||
           c == '_' || c >= 0x80;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// ---- reading --------------------------------------------------------------------------

int CDecompileContext::ReadString(std::string& out) {
    out.clear();
    int start = m_input.Offset();
    int cap = m_input.Capacity();
    int n = 0;
    if (start < cap) {
        const uint8_t* base = m_input.Base();
        const void* nul = std::memchr(base + start, 0, static_cast<size_t>(cap - start));
        n = nul ? static_cast<int>(static_cast<const uint8_t*>(nul) - (base + start)) : cap - start;
        out.assign(reinterpret_cast<const char*>(base + start), static_cast<size_t>(n));
    }
    // Consume the bytes and the terminating 0 (a missing 0 ends the string at the end of
    // the bytes and leaves the cursor past them).
    m_input.Read(nullptr, 1, n + 1);
    // From SWF 6 on the text is UTF-8; before, it is in the code set of the machine that
    // made the movie and its bytes stay.
    out = m_swfVersion > 5 ? Utf8ToLiteralText(out) : LocaleToLiteralText(out);
    // The count includes the terminating 0 and is the same when that 0 is missing: "abc" gives 4
    // either way.
    return n + 1;
}

bool CDecompileContext::ReadDouble(double& out) {
    // The zero fill gives a short read a defined value: the missing bytes count as 0, out is still
    // written, and only the return value tells the caller that fewer than eight bytes came.
    uint8_t b[8] = {};
    int got = m_input.Read(b, 1, 8);
    // High half first, each half little-endian.
    uint64_t hi = static_cast<uint64_t>(b[0]) | (static_cast<uint64_t>(b[1]) << 8) |
                  (static_cast<uint64_t>(b[2]) << 16) | (static_cast<uint64_t>(b[3]) << 24);
    uint64_t lo = static_cast<uint64_t>(b[4]) | (static_cast<uint64_t>(b[5]) << 8) |
                  (static_cast<uint64_t>(b[6]) << 16) | (static_cast<uint64_t>(b[7]) << 24);
    // The value 1.0 has the bits 3FF0000000000000 and so arrives as 00 00 F0 3F 00 00 00 00: the
    // first four bytes make hi = 3FF00000, the last four lo = 0.
    uint64_t bits = (hi << 32) | lo;
    std::memcpy(&out, &bits, sizeof out);
    return got == 8;
}

int16_t CDecompileContext::BytesToInt16(const uint8_t* bytes, int count) {
    if (count < 1 || !bytes) return 0;
    // Four bytes are the most that fit v, as a shift by 32 would be undefined. Only the low 16
    // bits reach the result, and a single byte is not sign-extended: FF gives 255, while FF FF
    // gives -1.
    count = std::min(count, 4);
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
}

// ---- numbers --------------------------------------------------------------------------

bool CDecompileContext::ParseIntText(std::string_view text, int& out) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    // Only blank text fails. Text without digits, such as "abc", succeeds with 0, and whatever
    // follows the digits is ignored, so "12px" gives 12.
    if (i == text.size()) return false;
    bool neg = false;
    if (text[i] == '+' || text[i] == '-') {
        neg = text[i] == '-';
        ++i;
    }
    long long v = 0;
    bool any = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        any = true;
        // Growth stops once v reaches 2^40, which keeps v * 10 far from overflow, yet the value is
        // already beyond the int range, so the clamp below still yields the right limit:
        // "99999999999" becomes 2147483647.
        if (v < (1ll << 40)) v = v * 10 + (text[i] - '0');
        ++i;
    }
    if (!any) {
        out = 0;
        return true;
    }
    if (neg) v = -v;
    v = std::clamp<long long>(v, INT32_MIN, INT32_MAX);
    out = static_cast<int>(v);
    return true;
}

void CDecompileContext::IntToText(int value, std::string& out) { out = std::to_string(value); }

void CDecompileContext::FormatDecimal(unsigned value, std::string& buffer) {
    std::string digits;
    // The loop runs at least once so that 0 writes a digit. The digits go in front of what the
    // buffer already holds: 42 with "px" gives "42px".
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
        value /= 10;
    } while (value != 0);
    buffer.insert(0, digits);
}

char CDecompileContext::HexDigit(int value) {
    if (value >= 0 && value <= 9) return static_cast<char>('0' + value);
    if (value >= 10 && value <= 15) return static_cast<char>('A' + value - 10);
    return 'I';
}

std::string CDecompileContext::ByteToHex(int value) {
    // The value should lie in 0 to 255: 60 splits into 3 and 12 and gives "3C". A larger one
    // leaves the range of HexDigit and shows its "I", as 300 does with 18 and 12: "IC".
    std::string out(2, '0');
    out[0] = HexDigit(value / 16);
    out[1] = HexDigit(value % 16);
    return out;
}

// The texts compared here are exactly those FormatNumber returns for infinities and NaNs, so both
// places must change together. The match is on the whole text, never on a part of an expression.
void CDecompileContext::FixFloatSpecials(std::string& buffer) {
    if (buffer == "1.#INF") buffer = "Number.POSITIVE_INFINITY";
    else if (buffer == "-1.#INF") buffer = "Number.NEGATIVE_INFINITY";
    else if (buffer == "1.#QNAN") buffer = "Number.NaN";
    else if (buffer == "-1.#IND") buffer = "-Number.NaN";
}

// FormatNumber keeps the point of a whole number, so its zero is "0."; both spellings have to
// count.
bool CDecompileContext::IsZeroText(std::string_view text) { return text == "0" || text == "0."; }

void CDecompileContext::TrimZeroText(std::string& text) {
    // Zero alone loses its point here; "5." and "-0." pass unchanged.
    if (text == "0.") text = "0";
}

// The test looks at characters, not at form: empty text and "1.2.3" pass, while a sign or an
// exponent fails.
bool CDecompileContext::IsNumberText(std::string_view text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.')) return false;
    return true;
}

bool CDecompileContext::EraseFirst(std::string& text, std::string_view part) {
    size_t at = text.find(part);
    if (at == std::string::npos) return false;
    text.erase(at, part.size());
    return true;
}

std::string CDecompileContext::PushedNumberText(double value) {
    // The fewest significant digits that read back as the same double: a pushed number
    // is written so that it means exactly the value the player computes with.
    int significant = 17;
    if (std::isfinite(value)) {
        char buf[40];
        // Without a precision argument, to_chars writes the shortest digits that read back as the
        // same double: 0.1 gives "1e-01", one digit, where 17 digits would show
        // 0.10000000000000001.
        const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        if (res.ec == std::errc()) {
            significant = 0;
            // Counting stops at the "e" so that the exponent's digits are left out: 1.5e+300
            // counts 2.
            for (const char* p = buf; p < res.ptr && *p != 'e'; ++p)
                if (*p >= '0' && *p <= '9') ++significant;
        }
    }
    // The 20 only sets where exponent form begins, at 1e20; the counted digits limit the
    // precision. For an infinity or NaN the count does not matter, as FormatNumber returns a fixed
    // text that FixFloatSpecials then replaces.
    std::string text = FormatNumber(value, 20, std::clamp(significant, 1, 17));
    TrimZeroText(text);
    FixFloatSpecials(text);
    return text;
}

std::string CDecompileContext::FormatNumber(double value, int digits, int maxExact) {
    if (std::isnan(value)) return std::signbit(value) ? "-1.#IND" : "1.#QNAN";
    if (std::isinf(value)) return value < 0 ? "-1.#INF" : "1.#INF";
    if (digits < 1) digits = 1;
    if (digits > 40) digits = 40;
    // The number text style of this decompiler: at most 17 significant digits are
    // exact, the digits asked for beyond them are zeros (and so disappear with the
    // trailing zeros); exponents have a sign and three digits; the point stays.
    const int exact = std::clamp(std::min(digits, maxExact), 1, 17);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", exact - 1, value);
    std::string out;
    const char* p = buf;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    // Picking out the digits alone also makes the result independent of the decimal point, which
    // snprintf takes from the locale.
    std::string mantissa;  // the significant digits, without the point
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') mantissa += *p;
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
    // Plain notation covers exponents from -4 up to digits - 1: 0.0001 is written as it is, but
    // 0.00001 becomes "1.e-005".
    if (exponent < -4 || exponent >= digits) {
        out += mantissa[0];
        out += '.';
        out.append(mantissa, 1, std::string::npos);
        char exp[16];
        std::snprintf(exp, sizeof exp, "e%c%03d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
        out += exp;
    } else if (exponent >= 0) {
        const size_t whole = static_cast<size_t>(exponent) + 1;
        // The point falls after exponent + 1 digits. 1200 has mantissa "12" and whole = 4, so two
        // zeros are filled in: "1200.". 1234.5 has mantissa "12345" and is split after four
        // digits.
        if (mantissa.size() <= whole) {
            out += mantissa;
            out.append(whole - mantissa.size(), '0');
            out += '.';
        } else {
            out.append(mantissa, 0, whole);
            out += '.';
            out.append(mantissa, whole, std::string::npos);
        }
    } else {
        out += "0.";
        // The exponent gives the zeros after the point: 0.05 has exponent -2, so one zero comes
        // before the 5.
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += mantissa == "0" ? "" : mantissa;
    }
    return out;
}

// ---- lines ----------------------------------------------------------------------------

void CDecompileContext::EmitLine(std::string_view text, std::string_view tail) {
    // A negative indent writes no tabs, and the upper limit bounds the line length however deep
    // the blocks nest.
    int tabs = std::clamp(m_indent, 0, 256);
    ChargeText(static_cast<size_t>(tabs) + text.size() + tail.size());
    std::string line(static_cast<size_t>(tabs), '\t');
    line.append(text);
    line.append(tail);
    m_source.Append(line);
}

void CDecompileContext::EmitStatementLine(std::string_view text) {
    // The statement is cleared only after EmitLine has copied the text, so the caller may pass
    // m_statement itself.
    EmitLine(text, "\r\n");
    m_statement.clear();
}

// ---- expression tests and rewrites ----------------------------------------------------

namespace {

// The operators that stand outside brackets and string literals in a condition text.
struct TopLevelOperators {
    size_t comparisons = 0;    // < <= > >= == != === !==
    size_t comparisonAt = 0;   // where the first one stands
    bool loose = false;        // && || ?: , = & | ^: a comparison is no longer the whole text
    bool binary = false;       // any other binary operator
    bool logicalOr = false;    // ||
    bool belowOr = false;      // ?: , = (bind looser than ||)
};

TopLevelOperators ScanTopLevel(const std::string& s) {
    TopLevelOperators ops;
    int depth = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';
        if (c == '"' || c == '\'') {
            // QuotedEnd gives the closing quote, and the loop's own increment then steps past it.
            i = CDecompileContext::QuotedEnd(s, i);
            continue;
        }
        if (c == '(' || c == '[' || c == '{') ++depth;
        else if (c == ')' || c == ']' || c == '}') --depth;
        if (depth != 0 || c == '(' || c == '[' || c == '{' || c == ')' || c == ']' || c == '}') continue;
        // Shifts must be taken out before the comparison test, or "a << 2" would count as two
        // comparisons. The inner loop also swallows the third character of ">>>".
        if ((c == '<' || c == '>') && next == c) {
            while (i + 1 < s.size() && s[i + 1] == c) ++i;  // a shift
            ops.binary = true;
            continue;
        }
        const bool equality = (c == '=' || c == '!') && next == '=';
        if (c == '<' || c == '>' || equality) {
            if (ops.comparisons++ == 0) ops.comparisonAt = i;
            if (next == '=') ++i;
            // The third character of "===" or "!==" has to be skipped here, because it would
            // otherwise be read as an assignment and set loose and belowOr.
            if (equality && i + 1 < s.size() && s[i + 1] == '=') ++i;
            continue;
        }
        if (c == '&' || c == '|' || c == '^' || c == '?' || c == ',' || c == '=') ops.loose = true;
        if (c == '|' && next == '|') ops.logicalOr = true;
        // An "=" that gets this far belongs to an assignment, since equality was handled above. A
        // leading minus sets binary just as a subtraction does, so "-x" is negated as "!(-x)".
        if (c == '?' || c == ',' || c == '=') ops.belowOr = true;
        else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '%' || c == ' ') ops.binary = true;  // or "instanceof"
        if ((c == '&' || c == '|') && next == c) ++i;
    }
    return ops;
}

}  // namespace

std::string CDecompileContext::ChainOperand(const std::string& text, bool andJoin) {
    const TopLevelOperators ops = ScanTopLevel(text);
    // Brackets are added only where the join would bind tighter than the operand: "a ? b : c" gets
    // them in either chain, "a || b" only when joined by &&, and "a && b" in neither.
    return ops.belowOr || (andJoin && ops.logicalOr) ? "(" + text + ")" : text;
}

void CDecompileContext::NegateCondition(std::string& s) {
    if (s.empty()) return;
    // Inside the brackets that hold the whole text, the negation stays inside them.
    if (IsWrapped(s)) {
        // For "(a < b)" the inner text "a < b" becomes "a >= b" and the result is "(a >= b)". Each
        // call removes one pair of brackets, so the recursion ends.
        std::string inner = s.substr(1, s.size() - 2);
        NegateCondition(inner);
        s = "(" + inner + ")";
        return;
    }
    const TopLevelOperators ops = ScanTopLevel(s);
    // Other binary operators do not matter here, as they bind tighter: "a + b < c" becomes "a + b
    // >= c". A loose operator does, because in "a < b && c" turning the comparison would negate
    // only one side.
    if (!ops.loose && ops.comparisons == 1) {
        // One comparison is the whole test: its operator turns round.
        const size_t i = ops.comparisonAt;
        const char c = s[i];
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';
        // Changing the first character is enough for equality: "==" becomes "!=" and "===" becomes
        // "!==", and the same the other way round.
        if (c == '=') s[i] = '!';
        else if (c == '!') s[i] = '=';
        else if (c == '<') s.replace(i, next == '=' ? 2 : 1, next == '=' ? ">" : ">=");
        else s.replace(i, next == '=' ? 2 : 1, next == '=' ? "<" : "<=");
        return;
    }
    // "!x" of one operand loses its "!"; anything else is negated whole.
    if (!s.empty() && s[0] == '!' && (s.size() < 2 || s[1] != '=')) {
        // The "!" may go only if it covers all the rest: "!f(x)" gives "f(x)", but "!a && b"
        // becomes "!(!a && b)", as its "!" belongs to a alone.
        const std::string rest = s.substr(1);
        const TopLevelOperators restOps = ScanTopLevel(rest);
        if (!restOps.loose && !restOps.binary && restOps.comparisons == 0) {
            s = rest;
            return;
        }
    }
    if (!ops.loose && !ops.binary && ops.comparisons == 0) s = "!" + s;
    else s = "!(" + s + ")";
}

namespace {

// True when the first "(" of the text closes at its last character, so the whole text is one
// bracketed operand: "(a < b)" is, "(a) ? b : (c)" and "(a) + (b)" are not. Brackets inside
// string literals do not count.
bool IsWhollyBracketed(std::string_view text) {
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
    int depth = 0;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == '\\') ++i;
            else if (c == quote) quote = 0;
        } else if (c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // The first return to depth 0 decides: if text follows that bracket, the first and
            // last brackets are no pair.
            if (--depth == 0) return i + 1 == text.size();
        }
    }
    return false;
}

}  // namespace

bool CDecompileContext::NeedsParentheses(std::string_view text) {
    if (text.empty()) return false;
    if (IsWhollyBracketed(text)) return false;
    // A character outside the word set asks for brackets, even in one operand: "a.b" needs none,
    // while "f(x)", "-1" and a quoted string do.
    for (char c : text)
        if (!IsWordChar(static_cast<unsigned char>(c))) return true;
    return false;
}

bool CDecompileContext::NeedsOuterParentheses(const char* text) {
    if (!text) return false;
    int left = 0, right = 0, ops = 0;
    static const char* const kOps = "&|!*+-/><=";
    // "&" and "|" are not in this list, so "&&" and "||" count as two operators each, unlike "=="
    // or "<=".
    static const char* const kPairFirst = "+-=*/><!";
    static const char* const kPairSecond = "=+-<>&|:";
    for (size_t i = 0; text[i]; ++i) {
        char c = text[i];
        if (c == '(') {
            ++left;
        } else if (c == ')') {
            ++right;
        } else if (std::strchr(kOps, c)) {
            char next = text[i + 1];
            if (next && std::strchr(kPairFirst, c) && std::strchr(kPairSecond, next)) {
                ++i;  // a two-character operator counts 0, and so do "===", "!==" and ">>>"
                if (text[i + 1] == (c == '>' ? '>' : '=') && (c == '=' || c == '!' || (c == '>' && next == '>'))) ++i;
            } else {
                ++ops;
            }
        }
    }
    // left == right is expected; a difference changes nothing.
    if (left == 1 && ops <= 1) return false;
    // The decision compares counts of opening brackets and single operators. "a" has 0 and 0 and
    // needs none; "(a)+(b)" has 2 and 1, each operand bracketed, and needs none; "a+b" has 0 and 1
    // and "(a+b)*c" has 1 and 2, so both need them.
    if (left == ops) return false;
    return left != ops + 1;
}

bool CDecompileContext::IsEmptyValue(std::string_view text) { return text.empty() || text == "\"\""; }

bool CDecompileContext::IsMeaningfulValue(std::string_view text) {
    if (IsEmptyValue(text)) return false;
    std::string t(text);
    // Unquoting a copy makes the strings "null" and "undefined" count like the bare words, and
    // leaves the caller's text alone.
    UnquoteIdentifier(t);
    return !(t.empty() || t == "null" || t == "undefined");
}

bool CDecompileContext::IsNotComparison() const {
    // The answer rests on the code of the preceding action, not on any text. Not and PushDuplicate
    // count with the comparisons.
    switch (m_prevActionCode) {
        case kActionEquals:
        case kActionLess:
        case kActionNot:
        case kActionLess2:
        case kActionEquals2:
        case kActionPushDuplicate:
        case kActionGreater: return false;
        default:
            return true;
    }
}

void CDecompileContext::UnquoteIdentifier(std::string& s) {
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return;
    std::string_view inside(s.data() + 1, s.size() - 2);
    // NeedsParentheses serves here as the test for a plain word: "a.b" loses its quotes, "a b"
    // keeps them, and an empty literal becomes empty text.
    if (NeedsParentheses(inside)) return;
    // The view points into s, so a separate string is built before s is overwritten.
    s = std::string(inside);
}

void CDecompileContext::UnquoteName(std::string& text) { UnquoteIdentifier(text); }

std::string CDecompileContext::BareName(const std::string& value) {
    if (IsStringLiteral(value)) {
        const std::string_view inside = std::string_view(value).substr(1, value.size() - 2);
        // Text with a dot, slash or colon is a path and not one name, so it skips the identifier
        // conversion. UnquoteName then turns "a.b" into a bare path but leaves "/clip:x" in its
        // quotes.
        if (inside.find_first_of("./:") == std::string_view::npos) return LiteralTextToIdentifier(inside, ScriptLanguage::kActionScript2);
    }
    std::string name = value;
    UnquoteName(name);
    return name;
}

std::string CDecompileContext::BareNameOfText(const std::string& literalText) {
    return literalText.empty() ? literalText : LiteralTextToIdentifier(literalText, ScriptLanguage::kActionScript2);
}

bool CDecompileContext::IsIdentifierName(std::string_view text) {
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
              c >= 0x80))
            return false;
    }
    // A reserved word fails although its characters fit, so MemberSuffix writes such a member in
    // brackets and not after a dot.
    return !IsReservedWord(text, ScriptLanguage::kActionScript2);
}

bool CDecompileContext::IsStringLiteral(std::string_view x) {
    if (x.size() < 2 || x.front() != '"' || x.back() != '"') return false;
    for (size_t i = 1; i + 1 < x.size(); ++i) {
        if (x[i] == '\\') {
            // An escape takes the next character with it. If that is the final quote, the literal
            // never closes. An unescaped quote further in means several pieces, as in "a" + "b",
            // and also fails.
            if (++i >= x.size() - 1) return false;  // the closing quote is escaped
        } else if (x[i] == '"') {
            return false;
        }
    }
    return true;
}

namespace {
// A whole number index the way a script engine and the player both name it ("0", "12").
bool IsIndexText(std::string_view text) {
    // Nine digits always fit a 32-bit int. A leading zero is refused because "07" and 7 name
    // different members.
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0')) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

std::string CDecompileContext::MemberSuffix(const std::string& member) {
    const bool literal = IsStringLiteral(member);
    const std::string_view inside =
        literal ? std::string_view(member).substr(1, member.size() - 2) : std::string_view(member);
    // A literal "name" gives .name, "12" gives [12], and "my key" keeps its quotes as ["my key"].
    // A member that is no literal is an expression, so a variable i gives [i] and never .i.
    const bool dot = literal && IsIdentifierName(inside);
    const bool index = literal && !dot && IsIndexText(inside);
    const std::string_view shown = dot || index ? inside : std::string_view(member);
    std::string out;
    out.reserve(shown.size() + 2);
    out += dot ? '.' : '[';
    out.append(shown);
    if (!dot) out += ']';
    return out;
}

bool CDecompileContext::IsNumberLiteral(std::string_view text) {
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // Exponent letters and signs are allowed so that FormatNumber texts such as "-1.5e+020"
        // pass. Their order is not checked, so "1+2" passes too; MemberReceiver brackets both
        // kinds alike.
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
    }
    return true;
}

namespace {
// Whether the text holds an operator outside brackets and quotes ("" + x, a ? b : c): as
// the object of a member it needs brackets of its own; a.b, f(x)[i] and "abc" do not.
bool HasTopLevelOperator(std::string_view text) {
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            const char quote = c;
            for (++i; i < text.size() && text[i] != quote; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if (c == ')' || c == ']') {
            --depth;
        } else if (depth == 0 && !IsWordChar(static_cast<unsigned char>(c))) {
            return true;
        }
    }
    return false;
}
}  // namespace

std::string CDecompileContext::MemberReceiver(const std::string& object) {
    // A number needs the brackets because a dot right after it would be read as its decimal point:
    // 5 with .x must become (5).x.
    if (IsNumberLiteral(object) || HasTopLevelOperator(object)) return "(" + object + ")";
    return object;
}

bool CDecompileContext::StripPrefix(std::string& buffer, std::string_view prefix, bool remove) {
    if (buffer.size() < prefix.size() || buffer.compare(0, prefix.size(), prefix) != 0) return false;
    if (remove) {
        // A prefix that begins with the opening quote takes it away, so the quote is put back when
        // the text still ends in one: "_root.a" without "_root. becomes "a" in quotes.
        bool quoted = !buffer.empty() && buffer.back() == '"';
        std::string rest = buffer.substr(prefix.size());
        buffer = quoted ? "\"" + rest : rest;
    }
    return true;
}

bool CDecompileContext::ContainsText(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    return text.find(part) != std::string_view::npos;
}

void CDecompileContext::FixAccessorName(std::string& buffer) const {
    // Both markers are seven characters long, and the new text starts with a space: inside a
    // class, "__get__size" becomes " get size".
    if (!m_inClass) return;
    if (buffer.rfind("__get__", 0) == 0) buffer.replace(0, 7, " get ");
    else if (buffer.rfind("__set__", 0) == 0) buffer.replace(0, 7, " set ");
}

// No brackets are added and nothing is simplified, so the text must be a single operand;
// NegateCondition handles whole conditions.
void CDecompileContext::PrefixNot(std::string& text) { text.insert(text.begin(), '!'); }

size_t CDecompileContext::QuotedEnd(const std::string& text, size_t open) {
    // The text must hold a quote at open, and only the same kind of quote closes it. Without a
    // closing quote the returned index is at or past the end of the text, so test it before using
    // it as a position.
    const char quote = text[open];
    size_t i = open + 1;
    for (; i < text.size() && text[i] != quote; ++i)
        if (text[i] == '\\') ++i;
    return i;
}

bool CDecompileContext::IsWrapped(const std::string& text) {
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            // A bracket within a string must not change the depth: (a == ")") is still one group.
            // Unlike IsWhollyBracketed, this test skips single-quoted strings as well.
            i = QuotedEnd(text, i);
            continue;
        }
        if (c == '(') ++depth;
        else if (c == ')' && --depth == 0) return i == text.size() - 1;
    }
    return false;
}

bool CDecompileContext::StripParentheses(const std::string& text, std::string& out) {
    // "(a)===(b)" opens and closes with a bracket but is no one group.
    if (!IsWrapped(text)) return false;
    // One level goes per call: "((a))" gives "(a)". On failure out keeps its old value.
    out = text.substr(1, text.size() - 2);
    return true;
}

bool CDecompileContext::StripQuotes(const std::string& text, std::string& out) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
    out = text.substr(1, text.size() - 2);
    return true;
}

bool CDecompileContext::TextBeforeChar(const std::string& text, char c, std::string& out) {
    size_t p = text.find(c);
    if (p == std::string::npos) return false;
    out = text.substr(0, p);
    return true;
}

bool CDecompileContext::TextAfter(const std::string& text, std::string_view separator, std::string& out,
                                  bool first) {
    if (text.empty()) return false;
    // Text of one character follows its own rule: if it equals the separator, the result is true
    // and out stays as it was; otherwise out receives the text although the result is false.
    if (text.size() == 1) {
        if (text == separator) return true;
        out = text;
        return false;
    }
    // With "." as separator, "a.b.c" gives "b.c" from the first match and "c" from the last.
    size_t p = first ? text.find(separator) : text.rfind(separator);
    if (p == std::string::npos) return false;
    out = text.substr(p + separator.size());
    return true;
}

void CDecompileContext::CutAtSemicolon(std::string& text) {
    // (The statements of a function literal in the text stand inside its braces.)
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            i = QuotedEnd(text, i);
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            // An unmatched closing bracket takes the depth below zero, and the test below still
            // accepts a semicolon there. In f("x;y"); g() the quoted one is skipped and f("x;y")
            // remains.
            --depth;
        } else if (c == ';' && depth <= 0) {
            text.resize(i);
            return;
        }
    }
}

bool CDecompileContext::FindAndErase(std::string& text, std::string_view part, bool erase) {
    size_t p = text.find(part);
    if (p == std::string::npos) return false;
    // With erase false the text is only searched, and the return value means the same in both
    // cases.
    if (erase) text.erase(p, part.size());
    return true;
}

}  // namespace quillon
