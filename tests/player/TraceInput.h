// The recorded input of a corpus test movie (its input.json): a list of events, each an object
// with a "type" (MouseMove, MouseDown, MouseUp with "pos" [x, y] in stage pixels, KeyDown and
// KeyUp with "key" a name or {"Char": c}, Wait for one frame, and kinds the player does not
// take), read and fed to a player.
#pragma once

#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Player.h"

namespace rwtest {

// Turns recorded input text into calls on a player. ParseInputEvents runs an InputReader over the
// JSON and returns a flat list of InputEvent, in which Wait entries stay as frame marks. An
// InputFeeder then owns that list, and each FeedFrame call passes on the events up to the next
// mark, so it has to be called once per frame and in step with the player's time. Between calls
// the feeder keeps its place in the list, the last pointer position and the clipboard text, since
// later events depend on them.
struct InputEvent {
    std::string type;
    // Both stay 0 when the event has no "pos".
    double x = 0, y = 0;
    std::string key;        // a key's name, or "Char" with text the character
    std::string text;
    std::string button;     // "Left", "Right", "Middle"
    std::string code;       // a text control's command ("Paste", "Enter"...)
};

namespace detail {

// A reader of the small JSON subset the input files use; it stops at anything else.
class InputReader {
public:
    // Keeps a reference, not a copy, so the text has to outlive the reader.
    explicit InputReader(const std::string& text) : m_s(text) {}

    std::vector<InputEvent> Events()
    {
        std::vector<InputEvent> events;
        if (!Take('['))
            return events;
        // A failure ends the list but keeps the events already complete; the one being read when
        // it happened is dropped.
        while (!m_failed && !Take(']')) {
            InputEvent e;
            ReadEvent(e);
            if (m_failed)
                break;
            events.push_back(std::move(e));
            // The result is ignored, so a comma between events is optional and one before the
            // closing bracket does no harm.
            Take(',');
        }
        return events;
    }

private:
    void Skip()
    {
        while (m_p < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[m_p])))
            ++m_p;
    }
    // Skips white space, then consumes c if it comes next. A different character leaves the
    // position alone and is no failure, which lets callers probe for an optional comma or a
    // closing bracket. Only the end of the text sets m_failed, and that is what ends the loops on
    // a cut file.
    bool Take(char c)
    {
        Skip();
        if (m_p < m_s.size() && m_s[m_p] == c) {
            ++m_p;
            return true;
        }
        if (m_p >= m_s.size())
            m_failed = true;
        return false;
    }
    std::string String()
    {
        std::string out;
        if (!Take('"')) {
            m_failed = true;
            return out;
        }
        while (m_p < m_s.size() && m_s[m_p] != '"') {
            char c = m_s[m_p++];
            if (c == '\\' && m_p < m_s.size()) {
                c = m_s[m_p++];
                if (c == 'n')
                    c = '\n';
                else if (c == 't')
                    c = '\t';
                else if (c == 'r')
                    c = '\r';
                else if (c == 'u' && m_p + 4 <= m_s.size()) {
                    c = static_cast<char>(std::strtol(m_s.substr(m_p, 4).c_str(), nullptr, 16));
                    m_p += 4;
                }
            }
            out += c;
        }
        ++m_p;
        return out;
    }
    // strtod finds the end of the number itself; if it consumes nothing, there was no number and
    // the reader fails.
    double Number()
    {
        Skip();
        const char* start = m_s.c_str() + m_p;
        char* end = nullptr;
        const double v = std::strtod(start, &end);
        if (end == start)
            m_failed = true;
        m_p += static_cast<size_t>(end - start);
        return v;
    }
    // Any value the reader does not keep.
    void SkipValue()
    {
        Skip();
        if (m_p >= m_s.size()) {
            m_failed = true;
        } else if (m_s[m_p] == '"') {
            // Read as a string rather than scanned, so that brackets and commas inside the quotes
            // do not count as structure.
            String();
        } else if (m_s[m_p] == '{' || m_s[m_p] == '[') {
            const char close = m_s[m_p] == '{' ? '}' : ']';
            ++m_p;
            // Nested values are skipped by recursion. For {"a": [1, 2]} the outer call reads the
            // name and colon, and an inner call takes the array up to its own bracket.
            while (!m_failed && !Take(close)) {
                if (close == '}') {
                    String();
                    Take(':');
                }
                SkipValue();
                Take(',');
            }
        } else {
            // A number, true, false or null runs up to the next comma or closing bracket, which is
            // left for the caller.
            while (m_p < m_s.size() && m_s[m_p] != ',' && m_s[m_p] != '}' && m_s[m_p] != ']')
                ++m_p;
        }
    }
    // A named key is a plain string, while {"Char": "a"} gives key "Char" and text "a", the pair
    // FeedKey looks for.
    void ReadKey(InputEvent& e)
    {
        Skip();
        if (m_p < m_s.size() && m_s[m_p] == '{') {
            Take('{');
            e.key = String();
            Take(':');
            e.text = String();
            Take('}');
        } else {
            e.key = String();
        }
    }
    void ReadEvent(InputEvent& e)
    {
        if (!Take('{')) {
            m_failed = true;
            return;
        }
        // Members may come in any order, and a missing one leaves its field at the default. Each
        // branch has to consume its whole value, or the next round would take the rest of it for a
        // name.
        while (!m_failed && !Take('}')) {
            const std::string name = String();
            Take(':');
            if (name == "type") {
                e.type = String();
            } else if (name == "pos") {
                Take('[');
                e.x = Number();
                Take(',');
                e.y = Number();
                Take(']');
            } else if (name == "key") {
                ReadKey(e);
            } else if (name == "btn") {
                e.button = String();
            } else if (name == "codepoint" || name == "text") {
                e.text = String();
            } else if (name == "code") {
                e.code = String();
            } else {
                // Unknown members have to be read past as well, to reach the next name.
                SkipValue();
            }
            Take(',');
        }
    }

    const std::string& m_s;
    size_t m_p = 0;
    bool m_failed = false;
};

struct KeyName {
    const char* name;
    int code;    // as Key.getCode answers
    int ascii;   // as Key.getAscii answers
};

// Left and right variants share one code. An ascii of 0 marks a key that gives no character.
constexpr KeyName kKeyNames[] = {
    {"Backspace", 8, 8},    {"Tab", 9, 9},          {"Enter", 13, 13},      {"LeftShift", 16, 0},
    {"RightShift", 16, 0},  {"LeftControl", 17, 0}, {"RightControl", 17, 0}, {"LeftAlt", 18, 0},
    {"Escape", 27, 27},     {"Space", 32, 32},      {"PageUp", 33, 0},      {"PageDown", 34, 0},
    {"End", 35, 0},         {"Home", 36, 0},        {"ArrowLeft", 37, 0},   {"ArrowUp", 38, 0},
    {"ArrowRight", 39, 0},  {"ArrowDown", 40, 0},   {"Insert", 45, 0},      {"Delete", 46, 127},
};

}  // namespace detail

inline std::vector<InputEvent> ParseInputEvents(const std::string& json)
{
    // The reader lives only within this expression, so its reference to json stays valid
    // throughout.
    return detail::InputReader(json).Events();
}

// Gives the player one key event; false for a key it does not know.
inline bool FeedKey(rwplayer::CPlayer& player, const InputEvent& e, bool down)
{
    int code = 0, ascii = 0;
    // "Char" without text falls through to the table, matches no name there and is refused below
    // as code 0.
    if (e.key == "Char" && !e.text.empty()) {
        // Goes through unsigned char so that a byte above 127 does not turn negative; only the
        // first byte of the text counts.
        ascii = static_cast<unsigned char>(e.text[0]);
        code = rwplayer::KeyCodeOfCharacter(static_cast<uint32_t>(ascii));
    } else {
        for (const detail::KeyName& k : detail::kKeyNames)
            if (e.key == k.name) {
                code = k.code;
                ascii = k.ascii;
            }
    }
    if (code == 0)
        return false;
    if (down)
        player.KeyDown(code, ascii);
    else
        player.KeyUp(code, ascii);
    return true;
}

// Feeds recorded events to a player a frame's worth at a time.
class InputFeeder {
public:
    explicit InputFeeder(std::vector<InputEvent> events) : m_events(std::move(events)) {}

    // Tells whether there were events to begin with. Feeding moves m_next and removes nothing, so
    // this does not turn true once the last event is fed.
    bool Empty() const { return m_events.empty(); }

    // The events up to the next wait (taken) or the end.
    void FeedFrame(rwplayer::CPlayer& player)
    {
        for (; m_next < m_events.size(); ++m_next) {
            const InputEvent& e = m_events[m_next];
            if (e.type == "Wait") {
                // Steps past the wait before returning, or the next call would stop at the same
                // one. Two waits in a row thus give one frame without input.
                ++m_next;
                return;
            }
            if (e.type == "MouseMove") {
                // Sent even when the position is unchanged, unlike the move before a press or
                // release.
                Move(player, e);
            } else if ((e.type == "MouseDown" || e.type == "MouseUp") && (e.button.empty() || e.button == "Left")) {
                MoveTo(player, e);
                if (e.type == "MouseDown")
                    player.MouseDown();
                else
                    player.MouseUp();
            } else if (e.type == "KeyDown" || e.type == "KeyUp") {
                FeedKey(player, e, e.type == "KeyDown");
            } else if (e.type == "TextInput") {
                player.TypeText(e.text);
            } else if (e.type == "TextControl") {
                FeedTextControl(player, e.code);
            } else if (e.type == "SetClipboardText") {
                // Only stored here; it reaches the player with the text commands that follow, so
                // it has to come before the Paste that uses it.
                m_clipboard = e.text;
            }
        }
    }

private:
    void FeedTextControl(rwplayer::CPlayer& player, const std::string& code)
    {
        using rwplayer::TextEdit;
        static const std::pair<const char*, TextEdit> kCommands[] = {
            {"Enter", TextEdit::Enter},         {"Backspace", TextEdit::Backspace}, {"Delete", TextEdit::Delete},
            {"MoveLeft", TextEdit::Left},       {"MoveRight", TextEdit::Right},     {"MoveLeftLine", TextEdit::Home},
            {"MoveRightLine", TextEdit::End},   {"SelectAll", TextEdit::SelectAll}, {"Copy", TextEdit::Copy},
            {"Cut", TextEdit::Cut},             {"Paste", TextEdit::Paste},
        };
        // A code missing from the table does nothing.
        for (const auto& [name, command] : kCommands)
            if (code == name)
                player.EditText(command, m_clipboard);
    }
    void Move(rwplayer::CPlayer& player, const InputEvent& e)
    {
        m_moved = true;
        m_x = e.x;
        m_y = e.y;
        player.MouseMove(e.x, e.y);
    }
    // A press or release elsewhere than the pointer is moves it there first.
    void MoveTo(rwplayer::CPlayer& player, const InputEvent& e)
    {
        // m_moved makes a first press at 0, 0 still send a move, though the stored position
        // already equals it. The exact comparison works because m_x and m_y are copies of earlier
        // event values.
        if (!m_moved || e.x != m_x || e.y != m_y)
            Move(player, e);
    }

    std::vector<InputEvent> m_events;
    std::string m_clipboard;
    size_t m_next = 0;
    bool m_moved = false;
    double m_x = 0, m_y = 0;
};

}  // namespace rwtest
