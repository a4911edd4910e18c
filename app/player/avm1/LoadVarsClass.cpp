// LoadVars: its variables as "name=value&..." text and back. Nothing is sent or loaded: the
// player reaches no server, so load and send answer false.
#include "LoadVarsClass.h"

#include <cctype>
#include <string>

#include "Machine.h"
#include "TextCodes.h"

namespace rwplayer::avm1 {

namespace {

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
        out += PercentEscape(*it, "") + "=" + PercentEscape(m.ToString(v), "");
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
            m.Set(o, PercentUnescape(pair.substr(0, equals)),
                  equals == std::string::npos ? std::string() : PercentUnescape(pair.substr(equals + 1)));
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
