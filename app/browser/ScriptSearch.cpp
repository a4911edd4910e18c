/*
 * Finds a match before or after a position, wrapping around the text, through the caller's forward
 * search alone. Searching down takes at most two calls; searching up walks the matches from the
 * front and keeps the last one that starts early enough.
 */
#include "ScriptSearch.h"

#include <algorithm>

namespace rwbrowser {

namespace {

// The last match of the text that starts in [begin, limit).
std::optional<TextMatch> LastMatchStartingIn(int begin, int limit, int length, const FindForwardFn& find)
{
    std::optional<TextMatch> last;
    for (int at = begin; at <= length;) {
        const std::optional<TextMatch> match = find(at, length);
        if (!match || match->start >= limit || match->start < at)
            break;
        last = match;
        // Stepping from the match's start, not its end, also finds overlapping matches and gets
        // past an empty one.
        at = match->start + 1;
    }
    return last;
}

}  // namespace

std::optional<TextMatch> FindWrapped(int from, int length, bool forward, const FindForwardFn& find)
{
    length = std::max(length, 0);
    from = std::clamp(from, 0, length);
    if (forward) {
        if (std::optional<TextMatch> match = find(from, length))
            return match;
        return find(0, length);
    }
    if (std::optional<TextMatch> match = LastMatchStartingIn(0, from, length, find))
        return match;
    return LastMatchStartingIn(from, length + 1, length, find);
}

}  // namespace rwbrowser
