// The script view's search without the editing control: what a search asks for, and
// which match a search from a position finds when it wraps around the script.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace rwbrowser {

// One search: the text and how to match it.
struct ScriptSearch {
    std::string text;
    bool forward = true;
    bool matchCase = false;
    bool wholeWord = false;
    bool regularExpression = false;
};

// A match in the text: [start, end).
struct TextMatch {
    int start = 0;
    int end = 0;
    bool operator==(const TextMatch&) const = default;
};

// The editing control's own search: the first match that starts at or after from and ends
// by to, or nothing.
using FindForwardFn = std::function<std::optional<TextMatch>(int from, int to)>;

// The match a search from position from finds in a text of length characters, wrapping
// around. Down: the first match starting at or after from, else the first of the text. Up:
// the last match starting before from, else the last of the text. A match that runs across
// from starts before it: down it comes after the wrap, up before it.
std::optional<TextMatch> FindWrapped(int from, int length, bool forward, const FindForwardFn& find);

}  // namespace rwbrowser
