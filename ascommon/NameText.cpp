// Literal and identifier texts of names and strings from a movie (see NameText.h).
#include "NameText.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "TextCodeSet.h"
#include "TextConvert.h"

namespace {

// Turns names and strings into text that a script can hold, in two steps: UTF-8 or locale bytes
// become the inside of a string literal, and that literal text becomes a bare identifier, which
// reads the escapes back. Both steps try a cheap test first and return the input unchanged when
// nothing needs rewriting. Otherwise they walk it one character at a time, each decoder returning
// the length it consumed. The code set given to both steps must be the same. kIllFormed lies above
// every Unicode code point, so it cannot collide with a decoded one.
constexpr char32_t kIllFormed = 0xFFFFFFFF;
constexpr std::string_view kEscapePrefix = "_$";

// Decodes the UTF-8 character at `at` into `cp` and returns its length; an ill-formed
// sequence gives kIllFormed and the length of its longest ill-formed prefix (at least 1).
size_t DecodeUtf8(std::string_view text, size_t at, char32_t& cp)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    int follow = 0;
    // These bounds apply to the second byte only and are narrowed below for four leads: E0 and F0
    // refuse overlong forms, ED refuses surrogates, F4 refuses values past U+10FFFF. Leads C0 and
    // C1 could only start overlong forms, so they fall to the last branch.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        follow = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        cp = kIllFormed;
        return 1;
    }
    size_t length = 1;
    for (int i = 0; i < follow; ++i, ++length) {
        if (at + length >= text.size()) {
            cp = kIllFormed;
            return length;
        }
        const auto next = static_cast<unsigned char>(text[at + length]);
        // The offending byte is not counted in the length, so the caller resumes at it: E2
        // followed by 'A' gives one ill-formed sequence and then a normal 'A'.
        if (next < low || next > high) {
            cp = kIllFormed;
            return length;
        }
        low = 0x80;
        high = 0xBF;
        // Each following byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (next & 0x3F);
    }
    return length;
}

bool IsHighSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDBFF; }
bool IsLowSurrogate(char32_t cp) { return cp >= 0xDC00 && cp <= 0xDFFF; }

// A surrogate written as a three-byte sequence (ED A0..BF 80..BF), as compilers that
// encode UTF-16 units one by one write characters past U+FFFF; its length, or 0.
size_t DecodeEncodedSurrogate(std::string_view text, size_t at, char32_t& cp)
{
    if (at + 2 >= text.size() || static_cast<unsigned char>(text[at]) != 0xED) return 0;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    const auto third = static_cast<unsigned char>(text[at + 2]);
    if (second < 0xA0 || second > 0xBF || third < 0x80 || third > 0xBF) return 0;
    // The lead ED supplies 0xD000 and the other two bytes six bits each: ED A0 BD gives 0xD000 |
    // 0x800 | 0x3D = 0xD83D.
    cp = 0xD000 | static_cast<char32_t>((second & 0x3F) << 6) | (third & 0x3F);
    return 3;
}

// Decodes the character at `at` like DecodeUtf8, also taking a pair of encoded surrogates
// as the one character it stands for; a lone encoded surrogate gives its own value.
size_t DecodeUtf8OrSurrogates(std::string_view text, size_t at, char32_t& cp)
{
    const size_t length = DecodeEncodedSurrogate(text, at, cp);
    if (length == 0) return DecodeUtf8(text, at, cp);
    char32_t low = 0;
    // Only a high half directly followed by a low half is joined: D83D and DE00 give 0x10000 +
    // 0xF400 + 0x200 = 0x1F600, and all six bytes are consumed. A low half that comes first, or a
    // high half before anything else, is returned alone with length 3.
    if (IsHighSurrogate(cp) && DecodeEncodedSurrogate(text, at + length, low) != 0 && IsLowSurrogate(low)) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        return 2 * length;
    }
    return length;
}

char HexDigit(unsigned value) { return "0123456789ABCDEF"[value & 0xF]; }

void AppendHex(std::string& out, char32_t value, int digits)
{
    // Writes the highest digit first and pads with zeros, so the width is fixed: 0xA with two
    // digits gives "0A". Bits above the requested digits are dropped, so callers choose a width
    // that fits the value.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += HexDigit(static_cast<unsigned>(value >> shift));
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of `digits` hex digits at `at`, or -1.
long HexAt(std::string_view text, size_t at, int digits)
{
    // Too few characters left counts as a failure, just like a non-hex digit; callers then treat
    // the escape as malformed.
    if (at + static_cast<size_t>(digits) > text.size()) return -1;
    long value = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = HexValue(text[at + static_cast<size_t>(i)]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

void AppendUnicodeEscape(std::string& out, char32_t cp)
{
    // Past U+FFFF the value is split into a surrogate pair: U+1F600 leaves 0xF600, whose upper
    // bits give D83D and lower ten bits DE00. Both halves are below 0x10000, so the recursion goes
    // one level deep.
    if (cp > 0xFFFF) {
        const char32_t v = cp - 0x10000;
        AppendUnicodeEscape(out, 0xD800 + (v >> 10));
        AppendUnicodeEscape(out, 0xDC00 + (v & 0x3FF));
        return;
    }
    out += "\\u";
    AppendHex(out, cp, 4);
}

// Escapes of one ASCII character inside a literal; false when it stays as it is.
bool AppendAsciiEscape(std::string& out, unsigned char c)
{
    switch (c) {
        case '\b': out += "\\b"; return true;
        case '\t': out += "\\t"; return true;
        case '\n': out += "\\n"; return true;
        case '\f': out += "\\f"; return true;
        case '\r': out += "\\r"; return true;
        case '"': out += "\\\""; return true;
        case '\'': out += "\\'"; return true;
        case '\\': out += "\\\\"; return true;
        default: break;
    }
    // The controls with a short escape have already returned above; the others, and DEL, take two
    // hex digits, as in \x1B.
    if (c < 0x20 || c == 0x7F) {
        out += "\\x";
        AppendHex(out, c, 2);
        return true;
    }
    return false;
}

bool NeedsNoEscape(std::string_view text)
{
    // Bytes from 0x80 up also fail this test, although they may end up unchanged, because they
    // need decoding or at least the slower loop.
    return std::all_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= 0x20 && c < 0x7F && c != '"' && c != '\'' && c != '\\';
    });
}

bool IsAsciiNameChar(char32_t c)
{
    // Callers may pass a plain char: a negative one converts to a huge value and matches no range.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Characters past ASCII that read as letters in a name. The ranges left out are
// punctuation, spaces, symbols, surrogates, private use and non-characters; the rest is
// taken as letters.
bool IsWideNameLetter(char32_t c)
{
    if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA;
    if (c == 0xD7 || c == 0xF7) return false;
    if (c >= 0x0300 && c <= 0x036F) return false;  // combining marks cannot start a name
    if (c >= 0x2000 && c <= 0x2BFF) return false;
    if (c >= 0x3000 && c <= 0x303F) return false;
    if (c >= 0xD800 && c <= 0xF8FF) return false;
    if (c >= 0xFE00 && c <= 0xFE0F) return false;
    // The last test also refuses everything past U+FFFF, so such characters in a name are written
    // in the "$U" form.
    if (c == 0xFEFF || (c >= 0xFF00 && c <= 0xFF0F) || c >= 0xFFF0) return false;
    return true;
}

// One character of a name in literal text: its code point, and the locale bytes it is
// written with when it can be written as it stands (empty for an escaped character).
struct NameChar {
    char32_t cp = 0;
    // Points into the text that was split, so the list is valid only as long as that text is.
    std::string_view bytes;
};

// Reads the escape at `at` (a backslash); returns its length.
size_t ReadEscape(std::string_view text, size_t at, char32_t& cp)
{
    if (at + 1 >= text.size()) {
        cp = '\\';
        return 1;
    }
    const char c = text[at + 1];
    switch (c) {
        case 'b': cp = '\b'; return 2;
        case 't': cp = '\t'; return 2;
        case 'n': cp = '\n'; return 2;
        case 'f': cp = '\f'; return 2;
        case 'r': cp = '\r'; return 2;
        case 'x': {
            const long v = HexAt(text, at + 2, 2);
            if (v < 0) break;
            cp = static_cast<char32_t>(v);
            return 4;
        }
        case 'u': {
            const long v = HexAt(text, at + 2, 4);
            if (v < 0) break;
            cp = static_cast<char32_t>(v);
            if (v >= 0xD800 && v <= 0xDBFF && at + 7 < text.size() && text[at + 6] == '\\' && text[at + 7] == 'u') {
                const long low = HexAt(text, at + 8, 4);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = static_cast<char32_t>(0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00));
                    return 12;
                }
            }
            return 6;
        }
        default: break;
    }
    cp = static_cast<unsigned char>(c);
    return 2;
}

std::vector<NameChar> SplitLiteralText(std::string_view text, bool utf8Locale)
{
    std::vector<NameChar> chars;
    chars.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        NameChar ch;
        size_t length = 1;
        if (text[at] == '\\') {
            // `bytes` stays empty here, which marks the character as one that cannot be copied
            // into a name, even if its code point is a letter.
            length = ReadEscape(text, at, ch.cp);
        } else if (static_cast<unsigned char>(text[at]) < 0x80 || !utf8Locale) {
            // A byte of another code set is taken as a letter of that code set.
            ch.cp = static_cast<unsigned char>(text[at]);
            if (ch.cp >= 0x80) ch.cp = 0xC0;
            ch.bytes = text.substr(at, 1);
        } else {
            length = DecodeUtf8(text, at, ch.cp);
            if (ch.cp == kIllFormed) ch.cp = 0xC0;
            ch.bytes = text.substr(at, length);
        }
        chars.push_back(ch);
        at += length;
    }
    return chars;
}

bool IsWritableNameChar(const NameChar& ch)
{
    return !ch.bytes.empty() && (IsAsciiNameChar(ch.cp) || ch.cp == '$' || (ch.cp >= 0x80 && IsWideNameLetter(ch.cp)));
}

bool IsPlainAsciiName(std::string_view literal, ScriptLanguage language)
{
    // A shortcut that avoids splitting the text and asking for the code set. False does not mean
    // the name must be escaped, only that IsPlainName has to decide.
    if (literal.empty() || (literal[0] >= '0' && literal[0] <= '9')) return false;
    if (literal.substr(0, kEscapePrefix.size()) == kEscapePrefix) return false;
    const bool ascii = std::all_of(literal.begin(), literal.end(), [](char c) { return IsAsciiNameChar(c) || c == '$'; });
    return ascii && !IsReservedWord(literal, language);
}

bool IsPlainName(std::string_view literal, const std::vector<NameChar>& chars, ScriptLanguage language)
{
    if (chars.empty() || (chars[0].cp >= '0' && chars[0].cp <= '9')) return false;
    // A name that already begins with the prefix must not pass unchanged, or it could equal the
    // escaped form of another name: "_$a" becomes "_$_$$a".
    if (literal.substr(0, kEscapePrefix.size()) == kEscapePrefix) return false;
    if (!std::all_of(chars.begin(), chars.end(), IsWritableNameChar)) return false;
    return !IsReservedWord(literal, language);
}

void AppendEscapedNameChar(std::string& out, const NameChar& ch)
{
    // Tested before IsWritableNameChar, which accepts '$' and would copy it single, making it look
    // like the start of an escape.
    if (ch.cp == '$') {
        out += "$$";
    } else if (IsWritableNameChar(ch)) {
        out.append(ch.bytes);
    } else if (ch.cp < 0x100) {
        // The width can be read back from what follows the '$', since neither 'u' nor 'U' is a hex
        // digit: a space gives "$20", U+2028 "$u2028", U+1F600 "$U01F600".
        out += '$';
        AppendHex(out, ch.cp, 2);
    } else if (ch.cp < 0x10000) {
        out += "$u";
        AppendHex(out, ch.cp, 4);
    } else {
        out += "$U";
        AppendHex(out, ch.cp, 6);
    }
}

std::string TargetCodeSet(const char* codeSet)
{
    return codeSet != nullptr ? std::string(codeSet) : rwplat::LocaleCodeSet();
}

bool NamesUtf8(const std::string& codeSet)
{
    return rwplat::NamesUtf8(codeSet, rwplat::Replacement::kQuestionMarkPerSequence);
}

}  // namespace

std::string LocaleToLiteralText(std::string_view text)
{
    if (NeedsNoEscape(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    // Bytes from 0x80 up have no ASCII escape and are copied as they are.
    for (char c : text)
        if (!AppendAsciiEscape(out, static_cast<unsigned char>(c))) out += c;
    return out;
}

std::string Utf8ToLiteralText(std::string_view utf8, const char* codeSet)
{
    if (NeedsNoEscape(utf8)) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size() + 8);
    const std::string target = TargetCodeSet(codeSet);
    const bool utf8Locale = NamesUtf8(target);
    std::string character;
    for (size_t at = 0; at < utf8.size();) {
        char32_t cp = 0;
        // The position moves on before the character is handled, so the `continue` below skips
        // nothing that the loop needs.
        at += DecodeUtf8OrSurrogates(utf8, at, cp);
        if (cp == kIllFormed) {
            out += '?';
        } else if (cp < 0x80) {
            if (!AppendAsciiEscape(out, static_cast<unsigned char>(cp))) out += static_cast<char>(cp);
        } else if (cp == 0x2028 || cp == 0x2029 || IsHighSurrogate(cp) || IsLowSurrogate(cp)) {
            AppendUnicodeEscape(out, cp);  // line ends and lone surrogates stay visible
        } else {
            character.clear();
            rwplat::AppendUtf8(character, cp);
            if (utf8Locale) {
                out += character;
                continue;
            }
            // Converted one character at a time, so that one the code set lacks gets its own
            // escape and its neighbours keep their bytes. A result of "?" can be taken as failure
            // because a real question mark is ASCII and was handled above.
            const std::string converted = Utf8ToCodeset(character, target.c_str());
            if (converted == "?") AppendUnicodeEscape(out, cp);
            else out += converted;
        }
    }
    return out;
}

std::string LiteralTextToIdentifier(std::string_view literal, ScriptLanguage language, const char* codeSet)
{
    if (IsPlainAsciiName(literal, language)) return std::string(literal);
    // Without bytes from 0x80 up, the code set makes no difference to the split, so it is not
    // looked up.
    const bool wide = std::any_of(literal.begin(), literal.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    const std::vector<NameChar> chars = SplitLiteralText(literal, wide && NamesUtf8(TargetCodeSet(codeSet)));
    // Returning the literal itself is correct because a text with any backslash escape fails
    // IsPlainName.
    if (IsPlainName(literal, chars, language)) return std::string(literal);
    // An empty name ends up as the bare prefix "_$". A reserved word only gains the prefix, as in
    // "_$class", while "a-b" becomes "_$a$2Db".
    std::string out(kEscapePrefix);
    out.reserve(literal.size() + 8);
    for (const NameChar& ch : chars) AppendEscapedNameChar(out, ch);
    return out;
}

std::string Utf8ToIdentifier(std::string_view utf8, ScriptLanguage language, const char* codeSet)
{
    return LiteralTextToIdentifier(Utf8ToLiteralText(utf8, codeSet), language, codeSet);
}

bool IsReservedWord(std::string_view word, ScriptLanguage language)
{
    // ECMAScript 5 (with its strict-mode words) and ActionScript 1/2. ActionScript 3 parsers
    // refuse "goto" everywhere, even after a dot, though compilers let it name members.
    static constexpr std::string_view kEcmaWords[] = {
        "break",      "case",   "catch",   "class",     "const",    "continue", "debugger", "default",
        "delete",     "do",     "else",    "enum",      "export",   "extends",  "false",    "finally",
        "for",        "function", "if",    "implements", "import",  "in",       "instanceof", "interface",
        "let",        "new",    "null",    "package",   "private",  "protected", "public",  "return",
        "static",     "switch", "throw",   "true",      "try",      "typeof",   "var",      "void",
        "while",      "with",   "yield"};
    static constexpr std::string_view kAs3Words[] = {
        "as",       "break",     "case",       "catch",    "class",    "const",   "continue",   "default",
        "delete",   "do",        "else",       "extends",  "false",    "finally", "for",        "function",
        "goto",     "if",       "implements", "import",    "in",       "include",  "instanceof", "interface", "internal",
        "is",       "native",    "new",        "null",     "package",  "private", "protected",  "public",
        "return",   "switch",    "throw",      "true",     "try",      "typeof",  "use",        "var",
        "void",     "while",     "with"};
    // A word added out of order stops the build, where the binary search could otherwise miss
    // entries.
    static_assert(std::is_sorted(std::begin(kEcmaWords), std::end(kEcmaWords)), "binary search needs sorted words");
    static_assert(std::is_sorted(std::begin(kAs3Words), std::end(kAs3Words)), "binary search needs sorted words");
    // The same name can differ between languages: "static" is reserved only in the first list and
    // "internal" only in the second. The comparison is case-sensitive.
    if (language == ScriptLanguage::kActionScript3)
        return std::binary_search(std::begin(kAs3Words), std::end(kAs3Words), word);
    return std::binary_search(std::begin(kEcmaWords), std::end(kEcmaWords), word);
}
