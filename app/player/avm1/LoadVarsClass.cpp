// LoadVars: its variables as "name=value&..." text and back, loaded from files beside the
// movie; nothing is sent (the player reaches no server). The requests of the other loads
// scripts make, and MovieClipLoader.
#include "LoadVarsClass.h"

#include <cctype>
#include <string>

#include "Machine.h"
#include "TextCodes.h"

namespace rwplayer::avm1 {

namespace {

// Lists the names backwards, so names [a, b] with values 1 and 2 give "b=2&a=1". Name and value
// are escaped separately, which keeps an & or = inside them apart from the separators.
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
        // Checked after every pair, so the limit applies while the text grows and not only once it
        // is complete.
        m.CheckTextLength(out.size());
    }
    return out;
}

// Adds to the variables the object already has; those the text does not name stay as they are.
Value Decode(Machine& m, Value self, Args& args)
{
    if (Object* o = self.AsObject(); o && !args.empty())
        DecodeFormText(m, o, m.ToString(args[0]));
    return Value();
}

// The level a target names ("_level3", or a number), or -1.
int LevelOf(Machine& m, const Value& target)
{
    if (target.IsNumber()) {
        const double n = m.ToNumber(target);
        // The fraction is cut off, so 3.7 means level 3. NaN fails both comparisons and gives -1.
        return n >= 0 && n <= 65535 ? static_cast<int>(n) : -1;
    }
    if (!target.IsString())
        return -1;
    const std::string& text = target.String();
    // The prefix has 6 characters, so 7 to 11 in all leaves one to five digits, and std::stoi
    // below can neither fail nor overflow. Both prefixes go through m.Key, so they match by the
    // machine's own rule for names.
    if (text.size() <= 6 || text.size() > 11 || m.Key(text.substr(0, 6)) != m.Key("_level") ||
        text.find_first_not_of("0123456789", 6) != std::string::npos)
        return -1;
    return std::stoi(text.substr(6));
}

}  // namespace

// The default onData of LoadVars and XML: the text read into the object (by its method of
// that name), then onLoad with whether there was any.
NativeFunction DefaultOnData(const char* reader)
{
    // Keeps the pointer, not a copy of the text, so reader must outlive the function; a string
    // literal does.
    return [reader](Machine& m, Value self, Args& args) -> Value {
        Object* o = self.AsObject();
        if (o == nullptr)
            return Value();
        // Only undefined means that nothing was loaded; an empty text still counts as loaded.
        const bool loaded = !Arg(args, 0).IsUndefined();
        if (loaded) {
            std::vector<Value> text{args[0]};
            // Called by name on the object, so a reader method that a script put in its place is
            // used.
            m.CallMethod(o, reader, text);
            // Set after the reader has run, so a variable called "loaded" in the text does not
            // decide the final value.
            m.Set(o, "loaded", true);
        }
        std::vector<Value> success{loaded};
        m.CallMethod(o, "onLoad", success);
        return Value();
    };
}

void InstallLoadMethods(Machine& m, Object* proto, const char* reader)
{
    // Answers whether the request was accepted, not whether the text has arrived; onLoad tells
    // that.
    m.Method(proto, "load", [](Machine& m, Value self, Args& args) -> Value {
        Object* o = self.AsObject();
        return o && RequestTextLoad(m, o, m.ToString(Arg(args, 0)));
    });
    // Nothing is sent: the answer, when a target object is given, is the file's text.
    m.Method(proto, "sendAndLoad", [](Machine& m, Value, Args& args) -> Value {
        // The text goes to the target object, whose own onData handles it, and not to the object
        // the method is called on. Without a target nothing is requested.
        Object* target = Arg(args, 1).AsObject();
        return target && RequestTextLoad(m, target, m.ToString(Arg(args, 0)));
    });
    m.Method(proto, "send", [](Machine&, Value, Args&) -> Value { return false; });
    m.Method(proto, "onData", DefaultOnData(reader));
    for (const char* name : {"getBytesLoaded", "getBytesTotal", "addRequestHeader"})
        m.Method(proto, name, [](Machine&, Value, Args&) -> Value { return Value(); });
}

// Splits at & first and unescapes afterwards, so an escaped & or = stays part of its value.
// "a=1&&b&c=x=y" sets a to "1", skips the empty pair, sets b to empty text and c to "x=y". When a
// name repeats, it is set again and the last value stays.
void DecodeFormText(Machine& m, Object* into, const std::string& text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string pair = text.substr(start, end - start);
        // Only the first = separates. When there is none, npos makes the whole pair the name.
        const size_t equals = pair.find('=');
        if (!pair.empty())
            m.Set(into, PercentUnescape(pair.substr(0, equals)),
                  equals == std::string::npos ? std::string() : PercentUnescape(pair.substr(equals + 1)));
        // After the last pair end is the text's size, so start passes it and the loop ends.
        start = end + 1;
    }
}

bool RequestClipLoad(Machine& m, DisplayHost* from, const std::string& url, const Value& target,
                     LoadRequest::Kind kind, Object* listener)
{
    LoadRequest request;
    request.kind = kind;
    request.url = url;
    request.listener = listener;
    // A target that names a level needs no clip. Otherwise the level stays -1 and the target is
    // looked up from the given clip; if none is found the request is not made.
    request.level = LevelOf(m, target);
    if (request.level < 0) {
        request.clip = m.DisplayObject(m.TargetOf(from, target));
        if (request.clip == nullptr)
            return false;
    }
    return m.Host().Load(request);
}

bool RequestTextLoad(Machine& m, Object* into, const std::string& url)
{
    LoadRequest request;
    request.kind = LoadRequest::Kind::Text;
    request.url = url;
    request.listener = into;
    // Reset before the host is asked, so a text delivered during the call can still set it to
    // true. It is reset even when the url is empty and the request is refused.
    m.Set(into, "loaded", false);
    return !url.empty() && m.Host().Load(request);
}

void InstallMovieClipLoaderClass(Machine& m)
{
    Object* proto = m.NewObject();
    // AsBroadcaster must already be installed; without it, new loaders get no listener list.
    Object* broadcaster = m.Get(m.global, "AsBroadcaster").AsObject();
    // The returned function is not kept: it is read back below as the prototype's constructor.
    m.NewFunction(
        [broadcaster](Machine& m, Value self, Args&) -> Value {
            if (Object* o = self.AsObject(); o && broadcaster) {
                // The loader is made a broadcaster and then its own first listener, so handlers
                // defined on it hear its messages. initialize must come first, since it creates
                // addListener and the list.
                std::vector<Value> args{o};
                m.CallMethod(broadcaster, "initialize", args);
                m.CallMethod(o, "addListener", args);
            }
            return Value();
        },
        proto);
    m.SetHidden(m.global, "MovieClipLoader", m.Get(proto, "constructor"));
    m.Method(proto, "loadClip", [](Machine& m, Value self, Args& args) -> Value {
        if (args.size() < 2 || self.AsObject() == nullptr)
            return false;
        // Target paths start at level 0, not at the clip whose script makes the call.
        return RequestClipLoad(m, m.Host().Level(0), m.ToString(args[0]), args[1], LoadRequest::Kind::Movie,
                               self.AsObject());
    });
    m.Method(proto, "unloadClip", [](Machine& m, Value, Args& args) -> Value {
        // No listener is given, so the request carries no loader to report to.
        return !args.empty() && RequestClipLoad(m, m.Host().Level(0), "", args[0], LoadRequest::Kind::Movie, nullptr);
    });
    m.Method(proto, "getProgress", [](Machine& m, Value, Args& args) -> Value {
        Object* progress = m.NewObject();
        DisplayHost* clip = m.TargetOf(m.Host().Level(0), Arg(args, 0));
        // Both fields get the same number, so a clip that is found reads as fully loaded and one
        // that is not reads 0 of 0.
        const double total = clip ? 1000.0 : 0.0;
        m.Set(progress, "bytesLoaded", total);
        m.Set(progress, "bytesTotal", total);
        return progress;
    });
}

void InstallLoadVarsClass(Machine& m)
{
    Object* proto = m.NewObject();
    m.NewFunction([](Machine&, Value, Args&) -> Value { return Value(); }, proto);
    m.SetHidden(m.global, "LoadVars", m.Get(proto, "constructor"));
    m.Method(proto, "toString", ToText);
    m.Method(proto, "decode", Decode);
    // Names the method above as the reader, so the default onData passes loaded text to decode.
    InstallLoadMethods(m, proto, "decode");
    // Hidden on the prototype, so that a new object's toString does not list them as variables.
    m.SetHidden(proto, "contentType", "application/x-www-form-urlencoded");
    m.SetHidden(proto, "loaded", false);
}

// The variables of a timeline as a request sends them, in the order a for-in loop visits
// them.
MachineHost::Variables TimelineVariables(Machine& m, DisplayHost* timeline)
{
    MachineHost::Variables variables;
    Object* o = m.DisplayObject(timeline);
    if (o == nullptr)
        return variables;
    const std::vector<std::string> names = m.EnumerableNames(o);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        const Value v = m.Get(o, *it);
        // Values that are objects are left out; the others go as text. A timeline without a
        // display object gives an empty list.
        if (!v.IsObject())
            variables.emplace_back(*it, m.ToString(v));
    }
    return variables;
}

}  // namespace rwplayer::avm1
