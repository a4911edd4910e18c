// Source formatter: tokenizer and layout shared by both script libraries.
#include "SourceFormatter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstddef>

namespace {

// Set by the first Format call after the library was loaded. Internal linkage and
// hidden visibility: every library that links this file has its own flag.
std::atomic<bool> s_trailingWritten{false};

// No line gets more tabs than this, so a deeply nested or hostile text cannot make
// the output grow with the square of its length.
constexpr int kMaxTabs = 100;

using Table = std::array<bool, 256>;

constexpr Table MakeTable(const char* chars)
{
    Table t{};
    for (const char* c = chars; *c != '\0'; ++c) t[static_cast<unsigned char>(*c)] = true;
    return t;
}

constexpr Table kOperatorStart = MakeTable("!%&()*+,-/:<=>?^{|}~");
constexpr Table kJoinFirst = MakeTable("!%&*+-/:<=>|");
constexpr Table kJoinSecond = MakeTable("&+-:<=>|");
constexpr Table kWordEnd = MakeTable(" \t\r\n!%&'()*+-/:;<=>?{|}");
constexpr Table kOperatorChar = MakeTable("!\"&'()*+,-/:;<=>?^|~");
// After a token ending in one of these a "-" or "+" directly before a digit is a sign.
constexpr Table kSignContext = MakeTable("=(,:?<>!&|+-*/%{;[");

inline bool In(const Table& t, char c) { return t[static_cast<unsigned char>(c)]; }
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool StartsWith(std::string_view t, char c) { return !t.empty() && t.front() == c; }
inline bool IsLineComment(std::string_view t) { return t.size() >= 2 && t[0] == '/' && t[1] == '/'; }
inline bool IsBlockComment(std::string_view t) { return t.size() >= 2 && t[0] == '/' && t[1] == '*'; }

// End of a string literal whose opening quote is at `open`: the index after the
// closing quote, or text.size() when the literal is not closed. A backslash always
// escapes the character after it, so "C:\\" ends at its last quote.
std::size_t StringEnd(std::string_view text, std::size_t open, bool& closed)
{
    const char quote = text[open];
    std::size_t j = open + 1;
    while (j < text.size()) {
        const char c = text[j];
        if (c == '\\') {
            j += 2;
        } else if (c == quote) {
            closed = true;
            return j + 1;
        } else {
            ++j;
        }
    }
    closed = false;
    return text.size();
}

// Whether text[start, j) ends in a number with an exponent letter ("1e", "-2.5E",
// "f(a,1e" where the comma does not end the word), so that a sign at j belongs to it:
// the digits before the letter do not continue a name ("x1e", "_$$1e").
bool IsExponentStem(std::string_view text, std::size_t start, std::size_t j)
{
    if (j < start + 2) return false;
    const char e = text[j - 1];
    if (e != 'e' && e != 'E') return false;
    std::size_t k = j - 1;
    while (k > start && (IsDigit(text[k - 1]) || text[k - 1] == '.')) --k;
    if (k == j - 1 || !IsDigit(text[k])) return false;
    if (k == start) return true;
    const char before = text[k - 1];
    const bool continuesName = (before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z') ||
                               before == '_' || before == '$' || before == '.' ||
                               static_cast<unsigned char>(before) >= 0x80;
    return !continuesName;
}

// Length of the operator at text[i]: the three-character operators ">>>", "===" and
// "!==" stay whole, other pairs of joining characters ("==", "<<", "+=") make one.
std::size_t OperatorLength(std::string_view text, std::size_t i)
{
    const std::string_view three = text.substr(i, 3);
    if (three == ">>>" || three == "===" || three == "!==") return 3;
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (In(kJoinFirst, c) && In(kJoinSecond, next) && !(c == '=' && (next == '+' || next == '-'))) return 2;
    return 1;
}

bool SignAllowedAfter(std::string_view prev)
{
    if (prev.empty()) return true;
    if (prev == "++" || prev == "--") return false;
    if (prev == "return" || prev == "case") return true;
    if (IsLineComment(prev) || IsBlockComment(prev)) return true;
    return In(kSignContext, prev.back());
}

// End of the `{...}` expression that opens at text[open] (string literals inside
// skipped), or npos when it is not closed.
std::size_t BracedEnd(std::string_view text, std::size_t open)
{
    int depth = 0;
    for (std::size_t k = open; k < text.size();) {
        const char c = text[k];
        if (c == '"' || c == '\'') {
            bool closed = true;
            k = StringEnd(text, k, closed);
            if (!closed) return std::string_view::npos;
            continue;
        }
        if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return k + 1;
        }
        ++k;
    }
    return std::string_view::npos;
}

// Position after the end of the markup that starts with `marker` at text[k], or npos.
std::size_t MarkupEnd(std::string_view text, std::size_t k, std::string_view end)
{
    const std::size_t found = text.find(end, k);
    return found == std::string_view::npos ? found : found + end.size();
}

// Position after the XML literal (`<a b={v}>text {w}</a>`, `<>...</>`) that starts at
// text[open], or `open` when no closed literal starts there. The inside of a literal
// is kept as it stands: blanks and line breaks are part of its value.
std::size_t XmlLiteralEnd(std::string_view text, std::size_t open)
{
    const std::size_t n = text.size();
    int depth = 0;
    std::size_t i = open;
    while (i < n) {
        const char c = text[i];
        if (c == '{') {
            i = BracedEnd(text, i);
            if (i == std::string_view::npos) return open;
            continue;
        }
        if (c != '<') {
            ++i;
            continue;
        }
        const std::string_view rest = text.substr(i);
        std::size_t after = 0;
        if (rest.substr(0, 4) == "<!--") {
            after = MarkupEnd(text, i + 4, "-->");
        } else if (rest.substr(0, 9) == "<![CDATA[") {
            after = MarkupEnd(text, i + 9, "]]>");
        } else if (rest.substr(0, 2) == "<?") {
            after = MarkupEnd(text, i + 2, "?>");
        }
        if (after == std::string_view::npos) return open;
        if (after > 0) {
            i = after;
            continue;
        }
        const bool closing = i + 1 < n && text[i + 1] == '/';
        std::size_t j = i + 1;
        while (j < n && text[j] != '>') {
            const char d = text[j];
            if (d == '"' || d == '\'') {
                const std::size_t q = text.find(d, j + 1);
                if (q == std::string_view::npos) return open;
                j = q + 1;
            } else if (d == '{') {
                j = BracedEnd(text, j);
                if (j == std::string_view::npos) return open;
            } else if (d == '<') {
                return open;
            } else {
                ++j;
            }
        }
        if (j >= n) return open;
        if (closing) {
            --depth;
        } else if (text[j - 1] != '/') {
            ++depth;
        }
        i = j + 1;
        if (depth <= 0) return depth == 0 ? i : open;
    }
    return open;
}

// Whether an operand may start after `prev`, so that a `<` there opens an XML literal
// rather than comparing.
bool OperandExpectedAfter(std::string_view prev)
{
    if (prev.empty()) return true;
    if (prev == "++" || prev == "--") return false;
    if (prev == "return" || prev == "case" || prev == "throw" || prev == "typeof" || prev == "delete" ||
        prev == "in")
        return true;
    if (IsLineComment(prev) || IsBlockComment(prev)) return false;
    static constexpr Table kBefore = MakeTable("=(,:?[{;!&|+-*%^~");
    return In(kBefore, prev.back());
}

struct TokenList {
    std::vector<std::string_view> tokens;
    std::string_view trailing;
    bool closed = true;
};

// Position after the type parameters that open at text[open] ('<' after a dot), or
// `open` itself when what follows is no list of type names.
std::size_t TypeParametersEnd(std::string_view text, std::size_t open)
{
    int depth = 0;
    for (std::size_t k = open; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '<') {
            ++depth;
        } else if (c == '>') {
            if (--depth == 0) return k + 1;
        } else if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$' && c != '.' && c != '*') {
            return open;
        }
    }
    return open;
}

void Tokenize(std::string_view text, TokenList& out)
{
    auto& toks = out.tokens;
    toks.clear();
    out.closed = true;
    const std::size_t n = text.size();
    std::size_t lastEnd = 0;
    std::size_t i = 0;
    // Texts that only look like XML literals cannot make the scans for their ends
    // cost more than a few passes over the text.
    std::ptrdiff_t xmlScanBudget = static_cast<std::ptrdiff_t>(4 * n + 4096);

    auto push = [&](std::size_t from, std::size_t to) {
        toks.push_back(text.substr(from, to - from));
        lastEnd = to;
        i = to;
    };

    // Letters, digits and the other word characters from `start` (whose first
    // character is always taken) up to the next character that ends a word.
    auto scanWord = [&](std::size_t start) {
        std::size_t j = start + 1;
        while (j < n) {
            const char c = text[j];
            if (c == '"') {
                bool closed = true;
                j = StringEnd(text, j, closed);
                if (!closed) out.closed = false;
                continue;
            }
            if (In(kWordEnd, c)) {
                if (c == '*' && text[j - 1] == '.') {
                    ++j;
                    continue;
                }
                if (c == '<' && text[j - 1] == '.') {
                    // a parameterised type, Vector.<Vector.<int>>, is one word
                    const std::size_t close = TypeParametersEnd(text, j);
                    if (close > j) {
                        j = close;
                        continue;
                    }
                }
                if ((c == '-' || c == '+') && j + 1 < n && IsDigit(text[j + 1]) &&
                    IsExponentStem(text, start, j)) {
                    ++j;
                    continue;
                }
                break;
            }
            ++j;
        }
        return j;
    };

    while (i < n) {
        const char c = text[i];
        const char next = i + 1 < n ? text[i + 1] : '\0';
        if (IsSpace(c)) {
            ++i;
            continue;
        }
        if (c == '/' && next == '/') {
            std::size_t j = i + 2;
            while (j < n && text[j] != '\r' && text[j] != '\n') ++j;
            push(i, j);
            continue;
        }
        if (c == '/' && next == '*') {
            const std::size_t close = text.find("*/", i + 2);
            push(i, close == std::string_view::npos ? n : close + 2);
            continue;
        }
        if (c == '"') {
            bool closed = true;
            const std::size_t end = StringEnd(text, i, closed);
            if (!closed) out.closed = false;
            push(i, end);
            continue;
        }
        if (c == ';') {
            push(i, i + 1);
            continue;
        }
        if (c == '<' && xmlScanBudget > 0 && (std::isalpha(static_cast<unsigned char>(next)) || next == '_' ||
                                             next == '{' || next == '>') &&
            OperandExpectedAfter(toks.empty() ? std::string_view() : toks.back())) {
            const std::size_t end = XmlLiteralEnd(text, i);
            xmlScanBudget -= static_cast<std::ptrdiff_t>(end > i ? end - i : n - i);
            if (end > i) {
                push(i, end);
                continue;
            }
        }
        if (In(kOperatorStart, c)) {
            if ((c == '-' || c == '+') && (IsDigit(next) || (next == '.' && i + 2 < n && IsDigit(text[i + 2]))) &&
                SignAllowedAfter(toks.empty() ? std::string_view() : toks.back())) {
                push(i, scanWord(i));
                continue;
            }
            push(i, i + OperatorLength(text, i));
            continue;
        }
        push(i, scanWord(i));
    }
    out.trailing = text.substr(lastEnd);
}

class Layout {
public:
    Layout(const std::vector<std::string_view>& tokens, bool lastClosed, std::string_view lineEnd,
           std::size_t sizeHint)
        : m_tok(tokens), m_lastClosed(lastClosed), m_eol(lineEnd)
    {
        m_out.reserve(sizeHint + sizeHint / 2 + 16);
    }

    std::string Run()
    {
        while (m_pos < m_tok.size()) {
            const std::string_view t = m_tok[m_pos];
            if (t.empty()) break;
            const std::string_view nx = Tok(m_pos + 1);

            if (t == "do" || t == "try" || t == "finally" || t == "else") {
                Keyword(t, nx);
            } else if ((t == "if" || t == "for" || t == "while" || t == "with") && nx == "(") {
                Header(t);
            } else if (t == "case") {
                Case();
            } else if (t == "default") {
                Default();
            } else if (IsLineComment(t)) {
                LineComment(t, nx);
            } else if (IsBlockComment(t)) {
                m_out += t;
                if (t.size() >= 4) {
                    const char c = t[t.size() - 3];
                    if (c == ';' || c == '\r' || c == '\n') NewLine();
                }
                ++m_pos;
            } else if (t == "(") {
                OpenParen(nx);
            } else if (t == ")") {
                CloseParen(nx);
            } else if (t == ";") {
                Semicolon(nx);
            } else if (t == "{") {
                OpenBrace(nx);
            } else if (t == "}") {
                CloseBrace(nx);
            } else if (t == "=") {
                if (StartsWith(nx, '{')) {
                    m_out += "= { ";
                    ++m_depth;
                    m_pos += 2;
                } else {
                    m_out += "= ";
                    ++m_pos;
                }
            } else {
                m_pos += Plain(m_pos);
            }
        }
        if (!m_lastClosed && !m_tok.empty()) KeepUnclosedEnd(m_tok.back());
        return std::move(m_out);
    }

private:
    // An unclosed string runs to the end of the text and stays exactly as it was: the
    // layout has put only white space after it, which goes again.
    void KeepUnclosedEnd(std::string_view last)
    {
        std::size_t end = m_out.size();
        while (end > 0 && IsSpace(m_out[end - 1])) --end;
        std::size_t keep = last.size();
        while (keep > 0 && IsSpace(last[keep - 1])) --keep;
        m_out.resize(end);
        m_out += last.substr(keep);
    }

    std::string_view Tok(std::size_t k) const { return k < m_tok.size() ? m_tok[k] : std::string_view(); }

    void NewLine() { m_out += m_eol; }

    void Tabs(int count)
    {
        count = std::min(count, kMaxTabs);
        if (count > 0) m_out.append(static_cast<std::size_t>(count), '\t');
    }

    // Indentation of a new line after a statement.
    void Indent()
    {
        if (m_depth == 0) {
            m_extra = 1;
        } else {
            Tabs(m_depth + m_extra - 1);
        }
    }

    // Indentation before a closing brace.
    void IndentBeforeClose()
    {
        Tabs(m_depth + m_extra - 2);
        if (m_depth == 1) m_extra = 1;
    }

    static bool GluesToPrevious(std::string_view n)
    {
        return StartsWith(n, ';') || StartsWith(n, ',') || StartsWith(n, '~') || n == "!";
    }

    // A token without a rule of its own; returns the number of tokens used (1 or 2).
    std::size_t Plain(std::size_t k)
    {
        const std::string_view t = m_tok[k];
        const std::string_view n = Tok(k + 1);
        m_out += t;
        if (IsLineComment(t)) {
            // nothing may follow a line comment on its line
            NewLine();
            return 1;
        }
        // These glue to what follows, except an XML literal: `*<a/>` would read back as one
        // operator.
        if ((t == "*" || t == "++" || t == "--" || t == "::") && !StartsWith(n, '<')) return 1;
        if (GluesToPrevious(n)) return 1;
        if (n == "++" || n == "--") {
            if (SourceFormatter::HasOperatorChar(t)) m_out += ' ';
            m_out += n;
            if (!GluesToPrevious(Tok(k + 2))) m_out += ' ';
            return 2;
        }
        m_out += ' ';
        return 1;
    }

    void Keyword(std::string_view t, std::string_view nx)
    {
        m_out += t;
        if (StartsWith(nx, '{')) {
            // the brace follows by its own rule
        } else if (nx == "if") {
            m_out += ' ';
        } else {
            NewLine();
            Tabs(m_depth + 1);
        }
        ++m_pos;
    }

    void Header(std::string_view t)
    {
        m_out += t;
        m_out += " ( ";
        m_pos += 2;
        int level = 1;
        while (m_pos < m_tok.size()) {
            const std::string_view h = m_tok[m_pos];
            if (h == "(") {
                ++level;
            } else if (h == ")") {
                if (--level == 0) {
                    m_pos += Plain(m_pos);
                    break;
                }
            } else if (h == "++" || h == "--") {
                const std::string_view operand = Tok(m_pos + 1);
                if (!operand.empty() && operand != "(" && operand != ")" && !IsLineComment(operand)) {
                    m_out += h;
                    m_out += operand;
                    m_out += ' ';
                    m_pos += 2;
                    continue;
                }
            }
            m_pos += Plain(m_pos);
        }
        bool afterComment = false;
        if (IsLineComment(Tok(m_pos))) {
            m_out += Tok(m_pos);
            ++m_pos;
            afterComment = true;
        }
        const std::string_view body = Tok(m_pos);
        if (body.empty() || StartsWith(body, '{')) return;
        if (StartsWith(body, ';')) {
            // a comment must not swallow the empty statement
            if (afterComment) NewLine();
            return;
        }
        NewLine();
        Tabs(m_depth + m_extra);
        if (body != "for" && body != "if" && body != "while") ++m_extra;
    }

    void Case()
    {
        m_out += "case ";
        ++m_pos;
        while (m_pos < m_tok.size() && !StartsWith(m_tok[m_pos], ':')) {
            m_out += m_tok[m_pos];
            if (IsLineComment(m_tok[m_pos])) {
                NewLine();
            } else {
                m_out += ' ';
            }
            ++m_pos;
        }
        if (m_pos < m_tok.size()) {
            m_out += m_tok[m_pos];
            ++m_pos;
        }
        if (!StartsWith(Tok(m_pos), '{')) NewLine();
        Tabs(m_depth);
    }

    void Default()
    {
        m_out += "default ";
        ++m_pos;
        // only the label's colon is taken along; any other word keeps its own rule
        if (StartsWith(Tok(m_pos), ':')) {
            m_out += m_tok[m_pos];
            ++m_pos;
            Tabs(m_depth);
        }
    }

    void LineComment(std::string_view t, std::string_view nx)
    {
        const bool endsWithSemicolon = t.back() == ';' || (t.size() >= 2 && t[t.size() - 2] == ';');
        const bool isLink = t.size() > 5 && t.substr(0, 5) == "//www";
        if (endsWithSemicolon && !isLink) NewLine();
        m_out += t;
        if (!IsLineComment(nx)) NewLine();
        if (StartsWith(nx, '}')) {
            IndentBeforeClose();
        } else {
            Indent();
        }
        ++m_pos;
    }

    void OpenParen(std::string_view nx)
    {
        if (!m_anonOpen && m_pos > 0 && m_tok[m_pos - 1] == "function" && nx == ")" && m_open - m_close == 1) {
            m_anonOpen = true;
            m_anonDepth = m_depth;
        }
        ++m_open;
        m_pos += Plain(m_pos);
    }

    void CloseParen(std::string_view nx)
    {
        ++m_close;
        if (m_anonOpen && m_open == m_close) {
            m_depth = m_anonDepth;
            m_anonOpen = false;
        }
        m_out += ')';
        if (!StartsWith(nx, '.')) m_out += ' ';
        ++m_pos;
    }

    void Semicolon(std::string_view nx)
    {
        m_out += ';';
        ++m_pos;
        if (StartsWith(nx, '}')) {
            NewLine();
            IndentBeforeClose();
        } else if (IsLineComment(nx)) {
            m_out += ' ';
        } else if (nx == "++" || nx == "--") {
            NewLine();
            Tabs(m_depth + m_extra - 1);
            m_out += nx;
            ++m_pos;
        } else {
            if (!StartsWith(nx, '{')) NewLine();
            Indent();
        }
    }

    void OpenBrace(std::string_view nx)
    {
        const std::string_view prev = m_pos > 0 ? m_tok[m_pos - 1] : std::string_view();
        const bool inExpression =
            prev == "(" || (!IsLineComment(prev) && !IsBlockComment(prev) && prev.find(',') != std::string_view::npos);
        if (!inExpression) {
            if (!m_out.empty()) NewLine();
            if (m_open == m_close || m_anonOpen) Tabs(m_depth + m_extra - 1);
        }
        m_out += '{';
        ++m_pos;
        if (!inExpression) {
            NewLine();
            Tabs(m_depth + m_extra - (StartsWith(nx, '}') ? 1 : 0));
            ++m_depth;
        }
    }

    void CloseBrace(std::string_view nx)
    {
        const bool shrunk = m_depth > 0;
        if (shrunk) --m_depth;
        m_out += '}';
        ++m_pos;
        if (StartsWith(nx, '}')) {
            NewLine();
            IndentBeforeClose();
        } else if (StartsWith(nx, ')')) {
            if (shrunk) ++m_depth;  // a brace inside parentheses
        } else if (!StartsWith(nx, ';') && nx != "while") {
            NewLine();
            Tabs(m_depth + m_extra - 1);
        }
    }

    const std::vector<std::string_view>& m_tok;
    bool m_lastClosed;
    std::string_view m_eol;
    std::string m_out;
    std::size_t m_pos = 0;
    int m_depth = 0;
    int m_extra = 1;
    long m_open = 0;
    long m_close = 0;
    bool m_anonOpen = false;
    int m_anonDepth = 0;
};

}  // namespace

std::string SourceFormatter::Format(std::string_view text, int /*braceOnOwnLine*/, int /*spaced*/,
                                    int /*keepComments*/, int lineEnd)
{
    TokenList list;
    list.tokens.reserve(text.size() / 3 + 1);
    Tokenize(text, list);

    const std::string_view eol = lineEnd == 1 ? "\n" : lineEnd == 0 ? "\r" : "\r\n";
    std::string out = Layout(list.tokens, list.closed, eol, text.size()).Run();
    if (!s_trailingWritten.exchange(true))
        out += list.trailing;
    return out;
}

bool SourceFormatter::SplitLine(std::string_view text, std::vector<std::string>& tokens, std::string& trailing)
{
    TokenList list;
    Tokenize(text, list);
    tokens.assign(list.tokens.begin(), list.tokens.end());
    trailing.assign(list.trailing);
    return list.closed;
}

bool SourceFormatter::IsCharIn(std::string_view text, char c)
{
    return text.find(c) != std::string_view::npos;
}

bool SourceFormatter::HasOperatorChar(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return In(kOperatorChar, c); });
}

void SourceFormatter::ResetOnceFlagForTesting()
{
    s_trailingWritten = false;
}
