// XML literals: compilers build the text of `<a b={v}>{w}</a>` as a string
// concatenation of constants and escaped values handed to the XML constructor. The
// pieces of such a concatenation are kept with its value, so that the construction
// can be written as the literal again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ostrelin {

struct ConcatPart {
    enum class Kind : uint8_t {
        kConstant,   // string constant: `text` holds its characters
        kElement,    // value escaped as element content: `text` is its expression
        kAttribute,  // value escaped as an attribute value
        kValue,      // any other value, converted to a string as it stands
    };
    Kind kind = Kind::kConstant;
    std::string text;
};

using ConcatParts = std::vector<ConcatPart>;
using SharedConcatParts = std::shared_ptr<const ConcatParts>;

// One piece; null when its text is too long to be kept.
SharedConcatParts SinglePart(ConcatPart::Kind kind, const std::string& text);

// The pieces of `left + right`; null when the result holds too many pieces.
SharedConcatParts JoinConcatParts(const ConcatParts& left, const ConcatParts& right);

// The XML literal (`list`: the XML list literal `<>...</>`) whose text is the
// concatenation of `parts`; nothing when the parts hold no escaped value or do not
// make a literal of that text (an escaped value outside the place its escape is for,
// a character the literal would read differently).
std::optional<std::string> XmlLiteralText(const ConcatParts& parts, bool list);

// An escaped value outside an XML literal: a function expression called in place
// that escapes as the instruction does (element content: XML values as their markup,
// others with & < > replaced; attribute values: also " and line breaks and tabs).
std::string EscapeCallText(ConcatPart::Kind kind, const std::string& value);

}  // namespace Ostrelin
