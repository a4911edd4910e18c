#include "TextUtil.h"

#include <cmath>

#include "AbcModel.h"
#include "DecBase.h"

namespace Ostrelin {

std::string Indenter::Line(int mode)
{
    if (mode == 0) {
        ++m_depth;
        Rebuild();
    } else if (mode == 1) {
        --m_depth;
        Rebuild();
    }
    return "\n" + m_prefix;
}

void Indenter::Rebuild()
{
    m_prefix = m_base;
    if (m_depth > 0)
        m_prefix.append(static_cast<size_t>(m_depth), '\t');
}

void AccessIndex(int namespaceKind, bool isStatic, int& index)
{
    switch (namespaceKind) {
    case kNsPrivate: index = isStatic ? 6 : 2; break;
    case kNsPackage: index = isStatic ? 4 : 0; break;
    case kNsPackageInternal: index = isStatic ? 5 : 1; break;
    case kNsProtected: index = isStatic ? 7 : 3; break;
    default: break;
    }
}

void AppendAccessPrefix(int index, std::string& text)
{
    static const char* const kWords[8] = {"public ",        "",        "private ",        "protect ",
                                          "static public ", "static ", "static private ", "static protect "};
    if (index >= 0 && index < 8)
        text += kWords[index];
}

std::string IntToText(int32_t value)
{
    return std::to_string(value);
}

bool IntToText(int32_t value, std::string& out)
{
    out = IntToText(value);
    return true;
}

bool StripQuotes(std::string& text)
{
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return false;
    text = text.substr(1, text.size() - 2);
    return true;
}

bool Quote(std::string& text)
{
    text = "\"" + text + "\"";
    return true;
}

bool Parenthesize(std::string& text)
{
    text = "(" + text + ")";
    return true;
}

int32_t DoubleToInt32(double value)
{
    if (!std::isfinite(value))
        return 0;
    double truncated = std::trunc(value);
    double modulo = std::fmod(truncated, 4294967296.0);
    if (modulo < 0)
        modulo += 4294967296.0;
    uint32_t bits = static_cast<uint32_t>(modulo);
    return static_cast<int32_t>(bits);
}

std::string QuoteLiteral(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
    out += '"';
    return out;
}

std::string DecBase::GetText(int index) const
{
    if (index < 0 || index > 2)
        return std::string();
    return m_text[index];
}

void DecBase::AppendText(const std::string& text, int index)
{
    if (index < 0 || index > 2)
        return;
    m_text[index] += text;
}

}  // namespace Ostrelin
