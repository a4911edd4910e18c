/*
 * Turns a restrict pattern into an ordered list of allow and refuse ranges, then tests typed
 * characters against it. Unescape first marks the characters that followed a backslash, so the
 * constructor can tell an operator from a literal. Allows then reads the list backwards, and Admit
 * falls back to the other letter case.
 */
#include "TextFieldEditing.h"

#include <algorithm>

namespace rwplayer {

namespace {

struct PatternChar {
    uint32_t c;
    bool escaped;
};

// The pattern's characters with backslashes applied (a last lone backslash is dropped).
std::vector<PatternChar> Unescape(const std::vector<uint32_t>& pattern)
{
    std::vector<PatternChar> out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '\\')
            out.push_back({pattern[i], false});
        else if (i + 1 < pattern.size())
            out.push_back({pattern[++i], true});
    }
    return out;
}

bool Is(const PatternChar& p, uint32_t c) { return !p.escaped && p.c == c; }

}  // namespace

TextRestriction::TextRestriction(const std::vector<uint32_t>& pattern)
{
    const std::vector<PatternChar> chars = Unescape(pattern);
    // The loop below meets a leading ^ too and flips allow to false, so for ^a everything passes
    // but a. An empty pattern allows nothing.
    m_allowByDefault = !chars.empty() && Is(chars.front(), '^');
    bool allow = true;
    bool hasStart = false;   // the last character may start a range
    uint32_t start = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (Is(chars[i], '^')) {
            allow = !allow;
            hasStart = false;
            continue;
        }
        if (Is(chars[i], '-')) {
            size_t end = i + 1;
            while (end < chars.size() && Is(chars[end], '-'))
                ++end;
            if (end == chars.size())
                break;
            const uint32_t first = hasStart ? start : 0;
            const uint32_t last = chars[end].c;
            Add(first, std::max(first, last), allow);   // a reversed range keeps its start
            // The end of a range cannot start another one: in a-c-e the second dash ranges from 0
            // to e.
            hasStart = false;
            i = end;
            continue;
        }
        Add(chars[i].c, chars[i].c, allow);
        hasStart = true;
        start = chars[i].c;
    }
}

void TextRestriction::Add(uint32_t first, uint32_t last, bool allow)
{
    if (m_rules.size() < kMaxRules)
        m_rules.push_back({first, last, allow});
}

bool TextRestriction::Allows(uint32_t c) const
{
    // Newest first, so for a-z^m the refusal of m is found before the range that holds it.
    for (auto rule = m_rules.rbegin(); rule != m_rules.rend(); ++rule)
        if (c >= rule->first && c <= rule->last)
            return rule->allow;
    return m_allowByDefault;
}

uint32_t TextRestriction::Admit(uint32_t c) const
{
    if (Allows(c))
        return c;
    uint32_t other = 0;
    if (c >= 'a' && c <= 'z')
        other = c - 'a' + 'A';
    else if (c >= 'A' && c <= 'Z')
        other = c - 'A' + 'a';
    // With the pattern A-Z, a typed b comes back as B.
    return other != 0 && Allows(other) ? other : 0;
}

}  // namespace rwplayer
