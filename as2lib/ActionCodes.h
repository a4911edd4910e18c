// The action codes of ActionScript 1/2 and what the decompiler knows about each, all
// generated from the one table in ActionCodes.def.
#pragma once

#include <array>
#include <cstddef>

namespace quillon {

enum ActionCode : int {
#define ACTION(Name, code, listingName, refusedWhenSilent) kAction##Name = code,
#include "ActionCodes.def"
};

struct ActionInfo {
    const char* listingName = nullptr;  // nullptr: a code the decompiler does not know
    bool refusedWhenSilent = false;
};

inline constexpr std::array<ActionInfo, 256> kActionInfo = [] {
    std::array<ActionInfo, 256> rows{};
#define ACTION(Name, code, listingName, refusedWhenSilent) rows[code] = {listingName, (refusedWhenSilent) != 0};
#include "ActionCodes.def"
    return rows;
}();

inline constexpr int kKnownActionCount = [] {
    int n = 0;
    for (const ActionInfo& row : kActionInfo) n += row.listingName != nullptr;
    return n;
}();

// The listing name of a known code; nullptr for any other value.
constexpr const char* ActionListingName(int code) {
    return code >= 0 && code < 256 ? kActionInfo[static_cast<std::size_t>(code)].listingName : nullptr;
}

constexpr bool IsKnownAction(int code) { return ActionListingName(code) != nullptr; }

// Whether a walk that only evaluates values must stop at this action.
constexpr bool IsRefusedWhenSilent(int code) {
    return code >= 0 && code < 256 && kActionInfo[static_cast<std::size_t>(code)].refusedWhenSilent;
}

}  // namespace quillon
