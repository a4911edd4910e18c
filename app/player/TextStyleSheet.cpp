// TextField.StyleSheet: styles by name, as objects of CSS properties (`_css`) and the text
// formats transform makes of them (`_styles`), set one by one or parsed from CSS text.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ScriptRunner.h"
#include "TextFieldFormat.h"
#include "avm1/Machine.h"

namespace rwplayer {

namespace {

using avm1::Args;
using avm1::Machine;
using avm1::Object;
using avm1::Value;

using CssBlock = std::vector<std::pair<std::string, std::string>>;

// The selectors of a text and the blocks they name (selectors of one list share theirs).
struct CssRules {
    std::vector<std::pair<std::string, size_t>> selectors;   // name, block
    std::vector<CssBlock> blocks;
};

// Properties the rules of one text may give in all (a selector counts its block's each).
constexpr size_t kMaxCssEntries = 1u << 18;

bool IsCssSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A CSS property name as scripts read it: a dash drops and raises the character after it.
std::string CamelName(const std::string& name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '-' && i + 1 < name.size())
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(name[++i])));
        else if (name[i] != '-')
            out += name[i];
    }
    return out;
}

// A name holds no blank between other characters (blanks after it stay in it).
bool BlankInside(const std::string& name)
{
    bool blank = false;
    for (char c : name) {
        if (IsCssSpace(c))
            blank = true;
        else if (blank)
            return true;
    }
    return false;
}

class CssParser {
public:
    explicit CssParser(const std::string& text) : m_text(text) {}

    // The rules of the whole text, or false when any part is malformed or the rules give
    // too much (nothing is taken).
    bool Parse(CssRules& rules)
    {
        size_t entries = 0;
        while (true) {
            SkipBlanks();
            if (AtEnd())
                return true;
            std::vector<std::string> selectors;
            if (!ReadSelectors(selectors))
                return false;
            CssBlock properties;
            if (!ReadBlock(properties))
                return false;
            entries += selectors.size() * std::max<size_t>(properties.size(), 1);
            if (entries > kMaxCssEntries)
                return false;
            for (std::string& selector : selectors)
                rules.selectors.emplace_back(std::move(selector), rules.blocks.size());
            rules.blocks.push_back(std::move(properties));
        }
    }

private:
    bool AtEnd() const { return m_at >= m_text.size(); }
    void SkipBlanks()
    {
        while (!AtEnd() && IsCssSpace(m_text[m_at]))
            ++m_at;
    }

    // "a, b {": names up to the brace, split at commas, without blanks around them.
    bool ReadSelectors(std::vector<std::string>& selectors)
    {
        const size_t brace = m_text.find('{', m_at);
        if (brace == std::string::npos)
            return false;
        const std::string list = m_text.substr(m_at, brace - m_at);
        m_at = brace + 1;
        size_t from = 0;
        while (from <= list.size()) {
            size_t comma = list.find(',', from);
            if (comma == std::string::npos)
                comma = list.size();
            std::string name = list.substr(from, comma - from);
            const size_t first = name.find_first_not_of(" \t\r\n");
            const size_t last = name.find_last_not_of(" \t\r\n");
            name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
            if (name.empty() || BlankInside(name))
                return false;
            selectors.push_back(std::move(name));
            from = comma + 1;
        }
        return true;
    }

    // "name: value; ...}": a name runs to its colon, a value to a semicolon or the closing
    // brace; a block the text ends in is closed where a property could start.
    bool ReadBlock(CssBlock& properties)
    {
        while (true) {
            SkipBlanks();
            if (AtEnd())
                return true;
            if (m_text[m_at] == '}') {
                ++m_at;
                return true;
            }
            const size_t colon = m_text.find(':', m_at);
            if (colon == std::string::npos)
                return false;
            std::string name = m_text.substr(m_at, colon - m_at);
            if (BlankInside(name))
                return false;
            m_at = colon + 1;
            SkipBlanks();
            const size_t end = m_text.find_first_of(";}", m_at);
            if (end == std::string::npos)
                return false;
            std::string value = m_text.substr(m_at, end - m_at);
            m_at = end + 1;
            if (!name.empty())
                properties.emplace_back(CamelName(name), std::move(value));
            if (m_text[end] == '}')
                return true;
        }
    }

    const std::string& m_text;
    size_t m_at = 0;
};

// The object of a sheet's named store ("_css" or "_styles"), made when missing.
Object* Store(Machine& m, Object* sheet, const char* name)
{
    if (Object* store = m.Get(sheet, name).AsObject())
        return store;
    Object* store = m.NewObject();
    m.SetHidden(sheet, name, store);
    return store;
}

// A style as the sheet keeps it: a new object with the given object's listed properties
// (their values as they are), or null for anything else.
Value CopyOfStyle(Machine& m, const Value& style)
{
    Object* from = style.AsObject();
    if (from == nullptr)
        return avm1::Null{};
    Object* copy = m.NewObject();
    for (const std::string& name : m.EnumerableNames(from))
        m.Set(copy, name, m.Get(from, name));
    return copy;
}

// Keeps a style under a name and the format the sheet's transform makes of it.
void KeepStyle(Machine& m, Object* sheet, const std::string& name, const Value& style)
{
    m.Set(Store(m, sheet, "_css"), name, style);
    Args args{style};
    const Value format = m.CallMethod(sheet, "transform", args);
    m.Set(Store(m, sheet, "_styles"), name, format);
}

// A CSS length or number ("12px", "12"): its leading whole number, or NaN.
double CssNumber(const std::string& text)
{
    char* end = nullptr;
    const double n = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? NAN : std::trunc(n);
}

// The text format a style stands for.
Value FormatOfStyle(Machine& m, Object* formatProto, const Value& style)
{
    Object* css = style.AsObject();
    if (css == nullptr)
        return avm1::Null{};
    TextFormatValues values;
    const auto text = [&](const char* name) {
        const Value v = m.Get(css, name);
        return v.IsUndefined() ? std::string() : m.ToString(v);
    };
    const auto number = [&](FormatField field, const char* name) {
        if (const double n = CssNumber(text(name)); std::isfinite(n))
            values[field] = n;
    };
    if (const std::string color = text("color"); color.size() > 1 && color[0] == '#')
        values[FormatField::Color] = static_cast<double>(std::strtoul(color.c_str() + 1, nullptr, 16) & 0xFFFFFF);
    if (const std::string font = text("fontFamily"); !font.empty())
        values[FormatField::Font] = font;
    number(FormatField::Size, "fontSize");
    number(FormatField::LeftMargin, "marginLeft");
    number(FormatField::RightMargin, "marginRight");
    number(FormatField::Indent, "textIndent");
    number(FormatField::Leading, "leading");
    number(FormatField::LetterSpacing, "letterSpacing");
    if (const std::string weight = text("fontWeight"); !weight.empty())
        values[FormatField::Bold] = weight == "bold";
    if (const std::string slant = text("fontStyle"); !slant.empty())
        values[FormatField::Italic] = slant == "italic";
    if (const std::string decoration = text("textDecoration"); !decoration.empty())
        values[FormatField::Underline] = decoration == "underline";
    if (const std::string kerning = text("kerning"); !kerning.empty())
        values[FormatField::Kerning] = kerning == "true";
    if (const std::string align = text("textAlign");
        align == "left" || align == "right" || align == "center" || align == "justify")
        values[FormatField::Align] = align;
    if (const std::string display = text("display"); !display.empty())
        values[FormatField::Display] = display;
    return NewTextFormat(m, formatProto, values);
}

using SheetMethod = Value (*)(Machine&, Object* sheet, Args&);

Value SetStyle(Machine& m, Object* sheet, Args& args)
{
    KeepStyle(m, sheet, m.ToString(avm1::Arg(args, 0)), CopyOfStyle(m, avm1::Arg(args, 1)));
    return Value();
}

Value GetStyle(Machine& m, Object* sheet, Args& args)
{
    Object* css = m.Get(sheet, "_css").AsObject();
    return css ? CopyOfStyle(m, m.Get(css, m.ToString(avm1::Arg(args, 0)))) : Value(avm1::Null{});
}

Value GetStyleNames(Machine& m, Object* sheet, Args&)
{
    std::vector<Value> names;
    if (Object* css = m.Get(sheet, "_css").AsObject())
        for (const std::string& name : m.EnumerableNames(css))
            names.emplace_back(name);
    return m.NewArray(std::move(names));
}

Value Clear(Machine& m, Object* sheet, Args&)
{
    m.SetHidden(sheet, "_css", m.NewObject());
    m.SetHidden(sheet, "_styles", m.NewObject());
    return Value();
}

Value ParseCss(Machine& m, Object* sheet, Args& args)
{
    CssRules rules;
    const std::string text = m.ToString(avm1::Arg(args, 0));
    if (!CssParser(text).Parse(rules))
        return false;
    for (const auto& [selector, block] : rules.selectors) {
        m.SpendAction();
        Object* style = m.NewObject();
        for (const auto& [name, value] : rules.blocks[block])
            m.Set(style, name, value);
        KeepStyle(m, sheet, selector, style);
    }
    return true;
}

// Style sheets are read from text a script gives; loading one from a file is not offered.
Value Load(Machine&, Object*, Args&) { return false; }

constexpr std::pair<const char*, SheetMethod> kMethods[] = {
    {"setStyle", SetStyle}, {"getStyle", GetStyle}, {"getStyleNames", GetStyleNames}, {"clear", Clear},
    {"parseCSS", ParseCss}, {"parse", ParseCss},      {"load", Load},
};

}  // namespace

void InstallStyleSheetClass(Machine& m, Object* textField, Object* formatProto)
{
    Object* proto = m.NewObject();
    Object* constructor = m.NewFunction([](Machine&, Value, Args&) -> Value { return Value(); }, proto);
    m.SetHidden(textField, "StyleSheet", constructor);
    constexpr uint8_t kFixed = avm1::kDontEnum | avm1::kDontDelete | avm1::kReadOnly;
    for (const auto& [name, method] : kMethods) {
        const SheetMethod call = method;
        m.DefineOwn(proto, name, m.NewFunction([call](Machine& m, Value self, Args& args) -> Value {
             Object* sheet = self.AsObject();
             return sheet ? call(m, sheet, args) : Value();
         })).flags |= kFixed;
    }
    // Called as a plain function too (a script keeps the original and calls it).
    m.DefineOwn(proto, "transform", m.NewFunction([formatProto](Machine& m, Value, Args& args) -> Value {
         return FormatOfStyle(m, formatProto, avm1::Arg(args, 0));
     })).flags |= kFixed;
}

}  // namespace rwplayer
