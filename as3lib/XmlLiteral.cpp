// XML literals rebuilt from the string concatenations compilers make of them.
#include "XmlLiteral.h"

#include <string_view>

namespace Ostrelin {

namespace {

constexpr size_t kMaxConcatParts = 1024;
constexpr size_t kMaxConcatBytes = 64 * 1024;

size_t TextBytes(const ConcatParts& parts)
{
    size_t bytes = 0;
    for (const ConcatPart& part : parts)
        bytes += part.text.size();
    return bytes;
}

// Where the text of an XML literal has got to.
struct XmlScan {
    enum class State : uint8_t { kContent, kTag, kAttributeValue, kMarkup };
    State state = State::kContent;
    char quote = '"';
    bool tagStarted = false;  // in a tag, nothing after its `<` yet
    bool closingTag = false;
    int depth = 0;
    int topElements = 0;
    size_t markupStart = 0;    // a comment, CDATA section or processing instruction: its `<`
    std::string_view markupEnd;  // and what ends it (empty while not known yet)
    size_t markupOpening = 0;    // length of what opens it
    std::string text;
};

// Inside a comment, CDATA section or processing instruction (in an element only):
// false for markup of another kind.
bool ScanMarkup(XmlScan& s)
{
    const std::string_view t(s.text);
    if (s.markupEnd.empty()) {
        const std::string_view opened = t.substr(s.markupStart);
        if (opened == "<?")
            s.markupEnd = "?>";
        else if (opened == "<!--")
            s.markupEnd = "-->";
        else if (opened == "<![CDATA[")
            s.markupEnd = "]]>";
        else
            return opened == "<!" || opened == "<!-" || std::string_view("<![CDATA[").substr(0, opened.size()) == opened;
        s.markupOpening = opened.size();
        return true;
    }
    if (t.size() >= s.markupStart + s.markupOpening + s.markupEnd.size() &&
        t.substr(t.size() - s.markupEnd.size()) == s.markupEnd)
        s.state = XmlScan::State::kContent;
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The tag just ended at `>`.
void EndTag(XmlScan& s)
{
    const bool selfClosing = s.text.size() >= 2 && s.text[s.text.size() - 2] == '/';
    if (s.closingTag)
        --s.depth;
    else if (!selfClosing)
        ++s.depth;
    if (s.depth == 0)
        ++s.topElements;
    s.state = XmlScan::State::kContent;
}

// The first character after a tag's `<`: false for a tag the scan does not follow
// (an empty name, a closing tag outside any element, markup outside the element).
bool StartTag(XmlScan& s, char c)
{
    s.tagStarted = false;
    s.closingTag = c == '/';
    if (c == '!' || c == '?') {
        s.state = XmlScan::State::kMarkup;
        s.markupStart = s.text.size() - 2;
        s.markupEnd = std::string_view();
        return s.depth > 0;
    }
    return c != '>' && !(s.closingTag && s.depth == 0);
}

// One character of a constant; false when the literal would not read it as the
// same character of the text.
bool ScanConstantChar(XmlScan& s, char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (c == '{' || c == '}' || (u < 0x20 && c != '\t' && c != '\n' && c != '\r'))
        return false;
    if (s.state == XmlScan::State::kContent && s.depth == 0 && c != '<') {
        // blanks after the element are no part of its value: they are left out
        return s.topElements > 0 && IsBlank(c);
    }
    s.text += c;
    if (s.tagStarted && !StartTag(s, c))
        return false;
    switch (s.state) {
    case XmlScan::State::kMarkup:
        return ScanMarkup(s);
    case XmlScan::State::kContent:
        if (c == '<') {
            s.state = XmlScan::State::kTag;
            s.tagStarted = true;
        }
        break;
    case XmlScan::State::kTag:
        if (c == '"' || c == '\'') {
            s.state = XmlScan::State::kAttributeValue;
            s.quote = c;
        } else if (c == '>') {
            EndTag(s);
        }
        break;
    case XmlScan::State::kAttributeValue:
        if (c == s.quote)
            s.state = XmlScan::State::kTag;
        break;
    }
    return true;
}


// A value converted as it stands is a tag or attribute name: right after `<`, `</`
// or a blank inside a tag, and followed by a blank, `=`, `/` or `>`.
bool NamePlaceFits(const XmlScan& s, const ConcatPart* next)
{
    if (s.state != XmlScan::State::kTag || s.text.empty() || next == nullptr ||
        next->kind != ConcatPart::Kind::kConstant || next->text.empty())
        return false;
    const char before = s.text.back();
    const char after = next->text.front();
    return (before == '<' || (before == '/' && s.tagStarted == false && s.closingTag) || IsBlank(before)) &&
           (IsBlank(after) || after == '=' || after == '/' || after == '>');
}

void AppendExpression(XmlScan& s, const std::string& expression)
{
    s.text += '{';
    s.text += expression;
    s.text += '}';
}

}  // namespace

SharedConcatParts SinglePart(ConcatPart::Kind kind, const std::string& text)
{
    if (text.size() > kMaxConcatBytes)
        return nullptr;
    return std::make_shared<const ConcatParts>(ConcatParts{ConcatPart{kind, text}});
}

SharedConcatParts JoinConcatParts(const ConcatParts& left, const ConcatParts& right)
{
    if (left.size() + right.size() > kMaxConcatParts || TextBytes(left) + TextBytes(right) > kMaxConcatBytes)
        return nullptr;
    auto joined = std::make_shared<ConcatParts>(left);
    for (const ConcatPart& part : right) {
        if (part.kind == ConcatPart::Kind::kConstant && !joined->empty() &&
            joined->back().kind == ConcatPart::Kind::kConstant)
            joined->back().text += part.text;
        else
            joined->push_back(part);
    }
    return joined;
}

std::optional<std::string> XmlLiteralText(const ConcatParts& parts, bool list)
{
    XmlScan s;
    bool escaped = false;
    bool skipQuote = false;  // the quote after an attribute's escaped value
    for (size_t k = 0; k < parts.size(); ++k) {
        const ConcatPart& part = parts[k];
        const ConcatPart* next = k + 1 < parts.size() ? &parts[k + 1] : nullptr;
        switch (part.kind) {
        case ConcatPart::Kind::kConstant:
            for (size_t i = 0; i < part.text.size(); ++i) {
                if (skipQuote) {
                    skipQuote = false;
                    s.state = XmlScan::State::kTag;
                    continue;
                }
                if (!ScanConstantChar(s, part.text[i]))
                    return std::nullopt;
            }
            break;
        case ConcatPart::Kind::kElement:
            if (s.state != XmlScan::State::kContent || s.depth == 0)
                return std::nullopt;
            AppendExpression(s, part.text);
            escaped = true;
            break;
        case ConcatPart::Kind::kAttribute:
            // `name="` + value + `"` is the attribute `name={value}`
            if (s.state != XmlScan::State::kAttributeValue || s.quote != '"' || s.text.size() < 2 ||
                s.text.compare(s.text.size() - 2, 2, "=\"") != 0 || next == nullptr ||
                next->kind != ConcatPart::Kind::kConstant || next->text.empty() || next->text.front() != '"')
                return std::nullopt;
            s.text.pop_back();
            AppendExpression(s, part.text);
            skipQuote = true;
            escaped = true;
            break;
        case ConcatPart::Kind::kValue:
            if (!NamePlaceFits(s, next))
                return std::nullopt;
            s.tagStarted = false;
            AppendExpression(s, part.text);
            break;
        }
        if (s.text.size() > (1u << 20))
            return std::nullopt;
    }
    if (!escaped || s.state != XmlScan::State::kContent || s.depth != 0 || (!list && s.topElements != 1))
        return std::nullopt;
    return list ? "<>" + s.text + "</>" : s.text;
}

std::string EscapeCallText(ConcatPart::Kind kind, const std::string& value)
{
    if (kind == ConcatPart::Kind::kAttribute)
        return "(function (v:*):String {return String(v).split(\"&\").join(\"&amp;\").split(\"\\\"\").join(\"&quot;\")"
               ".split(\"<\").join(\"&lt;\").split(\"\\n\").join(\"&#xA;\").split(\"\\r\").join(\"&#xD;\")"
               ".split(\"\\t\").join(\"&#x9;\");})(" +
               value + ")";
    return "(function (v:*):String {return (v is XML || v is XMLList) ? v.toXMLString() : String(v)"
           ".split(\"&\").join(\"&amp;\").split(\"<\").join(\"&lt;\").split(\">\").join(\"&gt;\");})(" +
           value + ")";
}

}  // namespace Ostrelin
