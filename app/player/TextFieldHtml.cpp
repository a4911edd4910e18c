/*
 * Writes styled spans as HTML text. HtmlOfSpans has ParagraphsOf cut the spans at line breaks,
 * then wraps each paragraph in an optional margins tag and an alignment tag and lets WriteRuns
 * fill it. Margins come from the field as a whole and repeat on every paragraph, while alignment
 * comes from the paragraph's own style. Lengths arrive in twips and leave in pixels.
 */
#include "TextFieldHtml.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "StageView.h"
#include "avm1/Value.h"

namespace rwplayer {

namespace {

struct Run {
    TextStyle style;
    std::string text;
};

struct Paragraph {
    TextStyle style;   // of its first character, or of the line break before it
    std::vector<Run> runs;
};

std::vector<Paragraph> ParagraphsOf(const std::vector<TextSpan>& spans, const TextStyle& base)
{
    std::vector<Paragraph> paragraphs{{spans.empty() ? base : spans.front().style, {}}};
    for (const TextSpan& span : spans) {
        size_t at = 0;
        // Runs once more when at equals the size, so text ending in a line break leaves an empty
        // last paragraph. For ab, a break and cd, the passes cover 0 to 2 and 3 to 5.
        while (at <= span.text.size()) {
            const size_t end = std::min(span.text.find('\n', at), span.text.size());
            if (end > at) {
                Paragraph& p = paragraphs.back();
                if (p.runs.empty())
                    p.style = span.style;
                if (!p.runs.empty() && p.runs.back().style == span.style)
                    p.runs.back().text += span.text.substr(at, end - at);
                else
                    p.runs.push_back({span.style, span.text.substr(at, end - at)});
            }
            if (end == span.text.size())
                break;
            paragraphs.push_back({span.style, {}});
            at = end + 1;
        }
    }
    return paragraphs;
}

std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : std::string(1, c);
    return out;
}

std::string Pixels(double twips) { return avm1::NumberToText(twips / kTwipsPerPixel); }

// The text format tag of the field's paragraphs, "" when it has nothing to say.
std::string TextFormatTag(const EditTextFields& fields)
{
    const std::pair<const char*, double> attributes[] = {{"LEFTMARGIN", fields.leftMargin},
                                                         {"RIGHTMARGIN", fields.rightMargin},
                                                         {"INDENT", fields.indent},
                                                         {"LEADING", fields.leading}};
    std::string tag;
    // Zero values are left out; the others lose their fraction, so 50 twips are written as 2.
    for (const auto& [name, twips] : attributes)
        if (twips != 0)
            tag += std::string(" ") + name + "=\"" + avm1::NumberToText(std::trunc(twips / kTwipsPerPixel)) + "\"";
    return tag.empty() ? tag : "<TEXTFORMAT" + tag + ">";
}

bool SameFont(const TextStyle& a, const TextStyle& b)
{
    // The shift drops the low byte, so colours differing only there share a font tag. Bold and
    // italic are not compared because WriteRuns gives them tags of their own.
    return a.face == b.face && a.height == b.height && (a.rgba >> 8) == (b.rgba >> 8) &&
           a.letterSpacing == b.letterSpacing && a.kerning == b.kerning;
}

std::string FontTag(const TextStyle& style)
{
    // Room for the #, six digits and the terminator: 0xFF8000FF is written as #FF8000.
    char color[8];
    std::snprintf(color, sizeof color, "#%06X", static_cast<unsigned>(style.rgba >> 8));
    return "<FONT FACE=\"" + Escaped(style.face) + "\" SIZE=\"" + Pixels(style.height) + "\" COLOR=\"" + color +
           "\" LETTERSPACING=\"" + Pixels(style.letterSpacing) + "\" KERNING=\"" + (style.kerning ? "1" : "0") +
           "\">";
}

// Writes one paragraph's runs inside its font tags, bold and italic nested within.
void WriteRuns(const Paragraph& p, std::string& out)
{
    TextStyle open = p.style;
    bool bold = false, italic = false;
    out += FontTag(open);
    // Italic is nested inside bold, so it closes first, even when only bold ends; an italic run
    // that follows opens it again.
    const auto closeStyles = [&](bool closeBold) {
        if (italic)
            out += "</I>";
        italic = false;
        if (closeBold && bold) {
            out += "</B>";
            bold = false;
        }
    };
    for (const Run& run : p.runs) {
        if (!SameFont(run.style, open)) {
            // Bold and italic sit inside the font tag, so both must close before it does; the
            // checks below reopen what the new run needs.
            closeStyles(true);
            out += "</FONT>" + FontTag(run.style);
            open = run.style;
        }
        if (run.style.bold != bold || run.style.italic != italic)
            closeStyles(run.style.bold != bold);
        if (run.style.bold && !bold) {
            out += "<B>";
            bold = true;
        }
        if (run.style.italic && !italic) {
            out += "<I>";
            italic = true;
        }
        out += Escaped(run.text);
    }
    closeStyles(true);
    out += "</FONT>";
}

}  // namespace

std::string HtmlOfSpans(const std::vector<TextSpan>& spans, const TextStyle& base, const EditTextFields& fields)
{
    static const char* const kAligns[] = {"LEFT", "RIGHT", "CENTER", "JUSTIFY"};
    const std::string format = TextFormatTag(fields);
    std::string out;
    if (spans.empty())
        return out;
    for (const Paragraph& p : ParagraphsOf(spans, base)) {
        out += format;
        // An align of 4 or more has no entry in kAligns and is written as LEFT.
        out += std::string("<P ALIGN=\"") + (p.style.align < 4 ? kAligns[p.style.align] : "LEFT") + "\">";
        WriteRuns(p, out);
        out += "</P>";
        if (!format.empty())
            out += "</TEXTFORMAT>";
    }
    return out;
}

}  // namespace rwplayer
