/*
 * Reads an external call out of its XML text by plain searches instead of a full parser.
 * ParseInvokeRequest finds the opening tag, takes the function name from it through AttributeOf,
 * and hands the text behind <arguments> to ReadArguments. Names and argument texts are cut out
 * first and decoded afterwards by DecodeXmlEntities, so an escaped bracket or quote can't end an
 * element or attribute. The first failure sets the error sentence and drops the whole request.
 */
#include "InvokeRequest.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "TextCodeSet.h"

namespace rwplayer {

namespace {

struct NamedEntity {
    const char* name;
    char value;
};
constexpr NamedEntity kNamedEntities[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};

// Value of the attribute in the tag text (quoted with " or '); nullopt when absent.
std::optional<std::string> AttributeOf(const std::string& tag, const char* attribute)
{
    // The search goes on past matches inside longer names: for name, the hit in typename="x" is
    // preceded by an e and skipped. In returntype="xml"name="f" the closing quote before it lets
    // it count.
    const std::string key = std::string(attribute) + "=";
    for (size_t at = tag.find(key); at != std::string::npos; at = tag.find(key, at + 1)) {
        // The name must start the attribute: after the tag name, a blank or a closing quote.
        const char before = at > 0 ? tag[at - 1] : ' ';
        if (before != ' ' && before != '\t' && before != '\n' && before != '"' && before != '\'')
            continue;
        const size_t open = at + key.size();
        if (open >= tag.size() || (tag[open] != '"' && tag[open] != '\''))
            return std::nullopt;
        // The value ends at the same kind of quote that opened it, so 'a"b' gives a"b.
        const size_t close = tag.find(tag[open], open + 1);
        if (close == std::string::npos)
            return std::nullopt;
        return DecodeXmlEntities(tag.substr(open + 1, close - open - 1));
    }
    return std::nullopt;
}

// Reads the argument elements from pos up to </arguments>.
bool ReadArguments(const std::string& text, size_t pos, std::vector<std::string>& arguments, std::string& error)
{
    static const char* const kEmptyElements[] = {"true", "false", "null", "undefined"};
    while (true) {
        // Whatever stands between elements, such as blanks and line breaks, is skipped. Each turn
        // takes one element and moves pos past it, so the arguments keep their order.
        pos = text.find('<', pos);
        if (pos == std::string::npos) {
            error = "The request's arguments are not closed.";
            return false;
        }
        if (text.compare(pos, 12, "</arguments>") == 0)
            return true;
        bool matched = false;
        for (const char* word : {"string", "number"}) {
            const std::string open = std::string("<") + word + ">";
            const std::string close = std::string("</") + word + ">";
            if (text.compare(pos, open.size(), open) == 0) {
                const size_t end = text.find(close, pos + open.size());
                if (end == std::string::npos) {
                    error = std::string("An argument <") + word + "> is not closed.";
                    return false;
                }
                // The two kinds are not told apart in the result, and a number's text is not
                // checked.
                arguments.push_back(DecodeXmlEntities(text.substr(pos + open.size(), end - pos - open.size())));
                pos = end + close.size();
                matched = true;
                break;
            }
            const std::string empty = std::string("<") + word + "/>";
            // An empty element still adds an empty argument, so the ones after it keep their
            // places.
            if (text.compare(pos, empty.size(), empty) == 0) {
                arguments.emplace_back();
                pos += empty.size();
                matched = true;
                break;
            }
        }
        for (const char* word : kEmptyElements) {
            if (matched)
                break;
            const std::string element = std::string("<") + word + "/>";
            if (text.compare(pos, element.size(), element) == 0) {
                arguments.emplace_back(word);
                pos += element.size();
                matched = true;
            }
        }
        if (!matched) {
            error = "The request holds an argument of an unknown kind.";
            return false;
        }
    }
}

}  // namespace

std::string DecodeXmlEntities(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // Works in one pass and never reads its own output again: &amp;lt; becomes &lt; and not a
    // bracket.
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t semi = text[i] == '&' ? text.find(';', i + 1) : std::string::npos;
        // An ampersand with no semicolon within the next ten characters is ordinary text. The
        // limit leaves room for the longest code points, as in &#1114111; or &#x10FFFF;.
        if (semi == std::string::npos || semi - i > 10) {
            out += text[i];
            continue;
        }
        const std::string entity = text.substr(i + 1, semi - i - 1);
        bool decoded = false;
        if (entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            const char* digits = entity.c_str() + (hex ? 2 : 1);
            char* end = nullptr;
            const unsigned long cp = std::strtoul(digits, &end, hex ? 16 : 10);
            // At least one digit is needed and strtoul must reach the end, so &#65; gives A while
            // &#; and &#12z; stay as written.
            if (*digits != '\0' && end != nullptr && *end == '\0') {
                // NUL and values past the last code point read as the replacement character.
                rwplat::AppendUtf8(out, cp == 0 ? U'\uFFFD' : static_cast<char32_t>(std::min<unsigned long>(cp, 0x110000)));
                decoded = true;
            }
        } else {
            for (const NamedEntity& named : kNamedEntities) {
                if (entity == named.name) {
                    out += named.value;
                    decoded = true;
                    break;
                }
            }
        }
        // The loop's own increment then steps over the semicolon. Otherwise only the ampersand is
        // copied, and the characters after it are read in the usual way.
        if (decoded)
            i = semi;
        else
            out += text[i];
    }
    return out;
}

std::optional<InvokeRequest> ParseInvokeRequest(const std::string& text, std::string& error)
{
    const size_t start = text.find("<invoke");
    const size_t tagEnd = start == std::string::npos ? std::string::npos : text.find('>', start);
    if (tagEnd == std::string::npos) {
        error = "The request is not an <invoke> element.";
        return std::nullopt;
    }
    const std::string tag = text.substr(start + 7, tagEnd - start - 7);
    InvokeRequest request;
    std::optional<std::string> name = AttributeOf(tag, "name");
    if (!name || name->empty()) {
        error = "The request names no function.";
        return std::nullopt;
    }
    request.name = *name;
    const bool selfClosed = tagEnd > 0 && text[tagEnd - 1] == '/';
    if (!selfClosed) {
        const size_t arguments = text.find("<arguments>", tagEnd);
        const size_t close = text.find("</invoke>", tagEnd);
        if (close == std::string::npos) {
            error = "The request's <invoke> element is not closed.";
            return std::nullopt;
        }
        // An <arguments> behind the closing tag doesn't belong to this call. A request without one
        // is valid and has an empty list; 11 is the length of "<arguments>".
        if (arguments != std::string::npos && arguments < close &&
            !ReadArguments(text, arguments + 11, request.arguments, error))
            return std::nullopt;
    }
    return request;
}

}  // namespace rwplayer
