// The HTML the Flash Player writes for a field's text: a paragraph per line with its
// alignment (inside a text format tag when the field has margins, an indent or leading), a
// font tag for each stretch of one face, size, colour, letter spacing and kerning, and
// bold and italic tags inside it.
#pragma once

#include <string>
#include <vector>

#include "TextLayout.h"

namespace rwplayer {

// base: the style of an empty text.
std::string HtmlOfSpans(const std::vector<TextSpan>& spans, const TextStyle& base, const EditTextFields& fields);

}  // namespace rwplayer
