// LoadVars: its variables as "name=value&..." text and back. Nothing is sent or loaded: the
// player reaches no server, so load and send answer false.
#include "LoadVarsClass.h"

#include <cctype>
#include <string>

#include "Machine.h"

namespace rwplayer::avm1 {

namespace {

using Args = std::vector<Value>;

// Every byte but letters and digits as %XX, as the form encoding of the Flash Player.
std::string FormEscape(const std::string& text)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string FormUnescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto hex = [&](size_t at) { return std::isxdigit(static_cast<unsigned char>(text[at])) != 0; };
        if (text[i] == '%' && i + 2 < text.size() && hex(i + 1) && hex(i + 2)) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

Value ToText(Machine& m, Value self, Args&)
{
    Object* o = self.AsObject();
    if (o == nullptr)
        return Value();
    // Newest first, as a for-in loop visits them.
    const std::vector<std::string> names = m.EnumerableNames(o);
    std::string out;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        const Value v = m.Get(o, *it);
        if (!out.empty())
            out += '&';
        out += FormEscape(*it) + "=" + FormEscape(m.ToString(v));
        m.CheckTextLength(out.size());
    }
    return out;
}

Value Decode(Machine& m, Value self, Args& args)
{
    Object* o = self.AsObject();
    if (o == nullptr || args.empty())
        return Value();
    const std::string text = m.ToString(args[0]);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string pair = text.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (!pair.empty())
            m.Set(o, FormUnescape(pair.substr(0, equals)),
                  equals == std::string::npos ? std::string() : FormUnescape(pair.substr(equals + 1)));
        start = end + 1;
    }
    return Value();
}

}  // namespace

void InstallLoadVarsClass(Machine& m)
{
    Object* proto = m.NewObject();
    m.NewFunction([](Machine&, Value, Args&) -> Value { return Value(); }, proto);
    m.SetHidden(m.global, "LoadVars", m.Get(proto, "constructor"));
    m.Method(proto, "toString", ToText);
    m.Method(proto, "decode", Decode);
    for (const char* name : {"load", "send", "sendAndLoad"})
        m.Method(proto, name, [](Machine&, Value, Args&) -> Value { return false; });
    for (const char* name : {"getBytesLoaded", "getBytesTotal", "addRequestHeader"})
        m.Method(proto, name, [](Machine&, Value, Args&) -> Value { return Value(); });
    m.SetHidden(proto, "contentType", "application/x-www-form-urlencoded");
    m.SetHidden(proto, "loaded", false);
}

}  // namespace rwplayer::avm1
