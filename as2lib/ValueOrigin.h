// Where a value on the value stack came from. Beside the value stack runs a stack of
// origins; a few actions decide their text by the origin of an operand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ActionCodes.h"

namespace quillon {

enum class ValueOrigin : uint8_t {
    kNone,  // what an empty origin stack shows
#define ACTION(Name, code, listingName, refusedWhenSilent) k##Name,  // the result of that action
#include "ActionCodes.def"
    kPushRegister,           // a value ActionPush took from a register
    kConditionalExpression,  // a rebuilt "c ? a : b" expression
    kFunctionValue,          // a function literal
};

// The origin of a value that the action with this code made (kNone for unknown codes).
constexpr ValueOrigin OriginOfAction(int code) {
    constexpr std::array<ValueOrigin, 256> kByCode = [] {
        std::array<ValueOrigin, 256> byCode{};
#define ACTION(Name, code, listingName, refusedWhenSilent) byCode[code] = ValueOrigin::k##Name;
#include "ActionCodes.def"
        return byCode;
    }();
    return code >= 0 && code < 256 ? kByCode[static_cast<std::size_t>(code)] : ValueOrigin::kNone;
}

// The origin as text: the action's listing name + " result" for action results.
std::string OriginText(ValueOrigin origin);

// The origins of the values on a value stack, bottom first. The two stacks are not kept
// in strict step: each action drops and pushes origins as it does values.
class COriginStack {
public:
    void Push(ValueOrigin origin) { m_items.push_back(origin); }
    void Drop() {
        if (!m_items.empty()) m_items.pop_back();
    }
    ValueOrigin Top() const { return m_items.empty() ? ValueOrigin::kNone : m_items.back(); }
    int Count() const { return static_cast<int>(m_items.size()); }
    // Entry i counted from the bottom (kNone outside).
    ValueOrigin At(int i) const {
        return (i < 0 || i >= Count()) ? ValueOrigin::kNone : m_items[static_cast<std::size_t>(i)];
    }
    // Pushes the other stack's origins (bottom first) onto this one.
    void CopyFrom(const COriginStack& other) {
        const std::vector<ValueOrigin> copy = other.m_items;
        m_items.insert(m_items.end(), copy.begin(), copy.end());
    }

private:
    std::vector<ValueOrigin> m_items;
};

}  // namespace quillon
