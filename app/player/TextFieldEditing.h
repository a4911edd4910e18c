// Editing an input field from the keyboard: the commands keys give, and the characters a
// field's restrict setting lets typed text hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rwplayer {

// What an editing key asks of the field with the focus. Copy and Cut put the selection on
// the clipboard, Paste types the clipboard's text in place of the selection.
enum class TextEdit { Enter, Backspace, Delete, Left, Right, Home, End, SelectAll, Copy, Cut, Paste };

// A restrict pattern: characters and ranges (a-z) allowed, those after a ^ refused (another
// ^ allows again), a backslash taking the next character as it is. A pattern starting with
// ^ allows everything it does not refuse; later entries win over earlier ones. A dash with
// nothing before it ranges from the first character; one with nothing after it is ignored.
class TextRestriction {
public:
    // Entries past this many are ignored.
    static constexpr size_t kMaxRules = 1024;

    explicit TextRestriction(const std::vector<uint32_t>& pattern);

    // The character as typed, or its other case (ASCII letters) when only that is allowed;
    // 0 when it is refused.
    uint32_t Admit(uint32_t c) const;

private:
    struct Rule {
        uint32_t first, last;
        bool allow;
    };
    bool Allows(uint32_t c) const;
    void Add(uint32_t first, uint32_t last, bool allow);

    bool m_allowByDefault = false;
    std::vector<Rule> m_rules;
};

}  // namespace rwplayer
