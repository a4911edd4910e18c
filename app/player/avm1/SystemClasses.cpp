/*
 * Fills the global object with the player's environment, mostly as objects whose methods give
 * fixed answers and reach no device, printer or clipboard. Each Install function builds an object
 * or a constructor, puts natives on it or on its prototype, and names it on the global or on
 * System. SetSeenFrom ties class names to movie versions. The context menu classes keep real
 * state: their constructors fill properties of the new object, and copy rebuilds a menu or item
 * from those properties.
 */
#include "SystemClasses.h"

#include <utility>
#include <vector>

namespace rwplayer::avm1 {

// The extern declaration in the header gives this const its external linkage. The serverString in
// InstallCapabilities holds the same version percent-escaped, so the two must change together.
const char* const kPlayerVersion = "LNX 32,0,0,0";

namespace {

Value Nothing(Machine&, Value, Args&) { return Value(); }
Value False(Machine&, Value, Args&) { return false; }

// A property not listed by for-in that the code of versions before fromVersion does not see.
void SetSeenFrom(Machine& m, Object* on, const std::string& name, const Value& value, int fromVersion)
{
    // The enumeration flag joins whatever flags DefineOwn leaves, while the versions are replaced.
    // A fromVersion of 7 gives kFromVersion7, which VisibleIn hides from version 6 code; 0 gives
    // no bits, so code of every version sees the name.
    Property& p = m.DefineOwn(on, name, value);
    p.flags |= kDontEnum;
    p.versions = FromVersionFlag(fromVersion);
}

// A class that does nothing when made, under a name seen from a version on: its constructor.
Object* PlainClass(Machine& m, Object* on, const std::string& name, int fromVersion = 0)
{
    // The new object becomes the constructor's prototype, which callers fetch again with
    // PrototypeOf when they add methods for instances.
    Object* constructor = m.NewFunction(Nothing, m.NewObject());
    SetSeenFrom(m, on, name, constructor, fromVersion);
    return constructor;
}

Object* PrototypeOf(Machine& m, Object* constructor) { return m.Get(constructor, "prototype").AsObject(); }

// What the player tells about itself and the screen it runs on.
void InstallCapabilities(Machine& m, Object* system)
{
    Object* c = m.NewObject();
    // Fixed values, not read from the host. The serverString repeats many of the others in query
    // form and nothing derives it from them: R=1536x864 matches the two resolutions, DP=72 the
    // screenDPI, L=en the language. A value changed in one place must be changed in the other.
    const std::pair<const char*, Value> values[] = {
        {"version", kPlayerVersion},
        {"os", "Linux"},
        {"manufacturer", "Adobe Linux"},
        {"playerType", "StandAlone"},
        {"language", "en"},
        {"serverString", "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=t&SP=t&SB=f&DEB=t&V=LNX%2032%2C0%2C0%2C0&M="
                         "Adobe%20Linux&R=1536x864&DP=72&COL=color&AR=1.0&OS=Linux&L=en&PT=StandAlone&AVD=f&LFD=f&WD=f"
                         "&TLS=t"},
        {"screenResolutionX", 1536.0},
        {"screenResolutionY", 864.0},
        {"screenDPI", 72.0},
        {"pixelAspectRatio", 1.0},
        {"screenColor", "color"},
        {"isDebugger", true},
        {"localFileReadDisable", false},
        {"avHardwareDisable", false},
        {"windowlessDisable", false},
        {"hasAccessibility", false},
        {"hasAudio", true},
        {"hasAudioEncoder", true},
        {"hasEmbeddedVideo", true},
        {"hasIME", false},
        {"hasMP3", true},
        {"hasPrinting", true},
        {"hasScreenBroadcast", false},
        {"hasScreenPlayback", true},
        {"hasStreamingAudio", true},
        {"hasStreamingVideo", true},
        {"hasTLS", true},
        {"hasVideoEncoder", true},
    };
    for (const auto& [name, value] : values)
        m.Set(c, name, value);
    m.SetHidden(system, "capabilities", c);
}

void InstallSecurity(Machine& m, Object* system)
{
    // The number of arguments is the whole answer of both allow methods. The domain is neither
    // examined nor stored, so even an undefined argument gives true.
    Object* security = m.NewObject();
    // allowDomain answers whether it was given a domain.
    m.Method(security, "allowDomain", [](Machine&, Value, Args& args) -> Value { return !args.empty(); });
    m.Method(security, "allowInsecureDomain", [](Machine&, Value, Args& args) -> Value { return !args.empty(); });
    m.Method(security, "loadPolicyFile", Nothing);
    m.SetHidden(system, "security", security);
}

// The input method editor: there is none.
void InstallIme(Machine& m, Object* system)
{
    Object* ime = m.NewObject();
    for (const char* name : {"getEnabled", "setEnabled", "getConversionMode", "setConversionMode",
                             "setCompositionString", "doConversion"})
        m.Method(ime, name, False);
    m.Set(ime, "_listeners", m.NewArray());
    m.SetHidden(system, "IME", ime);
}

void InstallSystem(Machine& m)
{
    Object* system = m.NewObject();
    m.Set(system, "useCodepage", false);
    m.Method(system, "setClipboard", False);
    m.Method(system, "showSettings", Nothing);
    // download and launch go on the prototype, not on the constructor, so that objects made with
    // new System.Product() find them.
    Object* product = PrototypeOf(m, PlainClass(m, system, "Product"));
    m.Method(product, "download", False);
    m.Method(product, "launch", False);
    InstallCapabilities(m, system);
    InstallSecurity(m, system);
    InstallIme(m, system);
    m.SetHidden(m.global, "System", system);
}

// A print job with no printer: it never starts, and its page measures read 0.
void InstallPrintJob(Machine& m)
{
    Object* proto = PrototypeOf(m, PlainClass(m, m.global, "PrintJob", 7));
    m.Method(proto, "start", False);
    m.Method(proto, "addPage", False);
    m.Method(proto, "send", Nothing);
    for (const char* name : {"paperHeight", "paperWidth", "pageHeight", "pageWidth", "orientation"}) {
        // The measures are accessors on the shared prototype: the getter gives 0 and the setter
        // drops what is written, so a script's assignment raises no error and later reads still
        // give 0.
        Property& p = m.DefineOwn(proto, name, Value());
        p.getter = m.NewFunction([](Machine&, Value, Args&) -> Value { return 0.0; });
        p.setter = m.NewFunction(Nothing);
    }
}

// The items of the context menu the player itself has, all shown at first.
Object* BuiltInItems(Machine& m, Object* from)
{
    Object* items = m.NewObject();
    // Only these eight names are carried over, so a property a script added to the source object
    // does not reach the copy. A null source is how the constructor asks for the defaults.
    for (const char* name : {"print", "forward_back", "rewind", "loop", "play", "quality", "zoom", "save"})
        m.Set(items, name, from ? m.Get(from, name) : Value(true));
    return items;
}

// A copy of a list of custom items: each item copied by its own copy method.
Object* CopiedItems(Machine& m, const Value& list)
{
    Object* copy = m.NewArray();
    Object* from = list.AsObject();
    // Anything but an array, including a customItems a script has overwritten, copies as an empty
    // list.
    if (from == nullptr || !from->isArray)
        return copy;
    // The size is read again on each pass because an item's copy method may be script code that
    // changes the list while it is being walked.
    for (size_t i = 0; i < from->elements.size(); ++i) {
        const Value item = m.ElementValue(from, i);
        // Natives take their arguments by non-const reference, so each call gets its own empty
        // list. Items that are not objects have no copy method to call and are passed on as they
        // are.
        Args none;
        m.PushElement(copy, item.IsObject() ? m.CallMethod(item, "copy", none) : item);
    }
    return copy;
}

void InstallContextMenu(Machine& m)
{
    Object* menuProto = m.NewObject();
    Object* menu = m.NewFunction(
        [](Machine& m, Value self, Args& args) -> Value {
            // The constructor writes onto the object it is called on and does nothing when self is
            // no object. Each menu gets its own builtInItems and customItems, so hiding items in
            // one leaves the others alone.
            if (Object* o = self.AsObject()) {
                m.Set(o, "onSelect", Arg(args, 0));
                m.Set(o, "builtInItems", BuiltInItems(m, nullptr));
                m.Set(o, "customItems", m.NewArray());
            }
            return Value();
        },
        menuProto);
    SetSeenFrom(m, m.global, "ContextMenu", menu, 7);
    m.Method(menuProto, "copy", [menu](Machine& m, Value self, Args&) -> Value {
        // The copy goes through the captured constructor, so it still works after a script
        // replaces the global ContextMenu. Construction sets onSelect and default lists, which the
        // two assignments below then overwrite with copies of this menu's own.
        Args args{m.GetMember(self, "onSelect")};
        Object* copy = m.Construct(menu, args).AsObject();
        if (copy) {
            m.Set(copy, "builtInItems", BuiltInItems(m, m.GetMember(self, "builtInItems").AsObject()));
            m.Set(copy, "customItems", CopiedItems(m, m.GetMember(self, "customItems")));
        }
        return copy;
    });
    m.Method(menuProto, "hideBuiltInItems", [](Machine& m, Value self, Args&) -> Value {
        // Changes the existing items object in place, and covers every enumerable name on it,
        // including ones a script added.
        if (Object* items = m.GetMember(self, "builtInItems").AsObject())
            for (const std::string& name : m.EnumerableNames(items))
                m.Set(items, name, false);
        return Value();
    });

    // The order must match the constructor's parameters, because copy reads the fields in this
    // order and passes them by position. Swapping two entries would swap those values in each
    // copied item.
    static const char* const kItemFields[] = {"caption", "onSelect", "separatorBefore", "enabled", "visible"};
    Object* itemProto = m.NewObject();
    Object* item = m.NewFunction(
        [](Machine& m, Value self, Args& args) -> Value {
            if (Object* o = self.AsObject()) {
                m.Set(o, "caption", Arg(args, 0));
                m.Set(o, "onSelect", Arg(args, 1));
                // The defaults depend on how many arguments came, not on their values. With a
                // caption and a handler only, the size is 2, so separatorBefore is false while
                // enabled and visible are true. An undefined passed explicitly is converted by
                // ToBoolean instead of taking the default.
                m.Set(o, "separatorBefore", args.size() > 2 && m.ToBoolean(args[2]));
                m.Set(o, "enabled", args.size() <= 3 || m.ToBoolean(args[3]));
                m.Set(o, "visible", args.size() <= 4 || m.ToBoolean(args[4]));
            }
            return Value();
        },
        itemProto);
    SetSeenFrom(m, m.global, "ContextMenuItem", item, 7);
    m.Method(itemProto, "copy", [item](Machine& m, Value self, Args&) -> Value {
        Args args;
        for (const char* field : kItemFields)
            args.push_back(m.GetMember(self, field));
        return m.Construct(item, args);
    });
}

// Devices the player has none of: Camera.get and Microphone.get find nothing.
void InstallDeviceClasses(Machine& m)
{
    for (const char* name : {"Camera", "Microphone"}) {
        Object* constructor = PlainClass(m, m.global, name, 6);
        // Both get and names sit on the constructor, as scripts call them without an instance. The
        // answer is null rather than undefined, and names is an empty array, so its length can
        // still be read.
        m.Method(constructor, "get", [](Machine&, Value, Args&) -> Value { return Value(Null{}); });
        m.Set(constructor, "names", m.NewArray());
    }
    Object* video = PrototypeOf(m, PlainClass(m, m.global, "Video", 6));
    m.Method(video, "attachVideo", Nothing);
    m.Method(video, "clear", Nothing);

    Object* accessibility = m.NewObject();
    m.Method(accessibility, "isActive", False);
    m.Method(accessibility, "updateProperties", Nothing);
    m.SetHidden(m.global, "Accessibility", accessibility);
}

}  // namespace

// The four add different names to the global object and do not use each other's results, so their
// order is free, but m.global must exist before the call.
void InstallSystemClasses(Machine& m)
{
    InstallSystem(m);
    InstallPrintJob(m);
    InstallContextMenu(m);
    InstallDeviceClasses(m);
}

}  // namespace rwplayer::avm1
