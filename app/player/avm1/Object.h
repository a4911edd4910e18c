// The objects of ActionScript 1/2: a table of properties (with getters and setters from
// addProperty), a prototype, and what a kind of object holds besides (a function's code,
// an array's elements, a boxed primitive, the clip a display object stands for).
// Property names compare without case before version 7, as the Flash Player does.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Value.h"

namespace rwplayer::avm1 {

class Machine;
class DisplayHost;

enum PropertyFlag : uint8_t {
    kDontEnum = 1,
    kDontDelete = 2,
    kReadOnly = 4,
};

// ASSetPropFlags' flags that hide a property from the code of some versions.
enum PropertyVersionFlag : uint16_t {
    kFromVersion6 = 0x80,
    kNotInVersion6 = 0x100,
    kFromVersion7 = 0x400,
    kFromVersion8 = 0x1000,
    kFromVersion9 = 0x2000,
    kFromVersion10 = 0x4000,
    kVersionFlags = 0x7580,
};

struct Property {
    std::string name;      // as first written
    Value value;
    Object* getter = nullptr;
    Object* setter = nullptr;
    uint8_t flags = 0;
    uint16_t versions = 0;   // PropertyVersionFlag bits
    uint64_t order = 0;    // creation order, for enumeration
};

// The flag that hides a property from the code of versions before the one given.
inline uint16_t FromVersionFlag(int version)
{
    switch (version) {
    case 6: return kFromVersion6;
    case 7: return kFromVersion7;
    case 8: return kFromVersion8;
    case 9: return kFromVersion9;
    default: return version >= 10 ? kFromVersion10 : 0;
    }
}

// Whether code of a version sees a property.
inline bool VisibleIn(const Property& p, int version)
{
    if (p.versions == 0)
        return true;
    return !((p.versions & kFromVersion6) && version < 6) && !((p.versions & kNotInVersion6) && version == 6) &&
           !((p.versions & kFromVersion7) && version < 7) && !((p.versions & kFromVersion8) && version < 8) &&
           !((p.versions & kFromVersion9) && version < 9) && !((p.versions & kFromVersion10) && version < 10);
}

// A function's code: the action bytes it runs in, where its body lies and how it is called.
struct ScriptCode {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    size_t start = 0, end = 0;
    std::string name;
    std::vector<std::string> params;
    std::vector<uint8_t> paramRegisters;   // DefineFunction2: 0 for a parameter kept by name
    bool isFunction2 = false;
    uint8_t registerCount = 0;
    uint16_t flags = 0;                    // DefineFunction2's preload and suppress flags
    int version = 0;                       // of the movie the code came from
    // The pool in force where the function was defined, shared with the code that defined it.
    std::shared_ptr<const std::vector<std::string>> constants;
};

using NativeFunction = std::function<Value(Machine&, Value self, std::vector<Value>& args)>;
using Args = std::vector<Value>;

// A native's argument i, undefined where the script gave fewer.
inline Value Arg(const Args& args, size_t i) { return i < args.size() ? args[i] : Value(); }

class Object {
public:
    explicit Object(Object* prototype) : proto(prototype) {}
    virtual ~Object() = default;

    Object* proto = nullptr;
    std::string className = "Object";   // what Object.prototype.toString names
    std::map<std::string, Property> properties;   // by key (folded before version 7)

    // Functions: native or script code, with the scope chain they close over.
    NativeFunction native;
    NativeFunction nativeConstruct;     // when new differs from a call
    std::shared_ptr<const ScriptCode> code;
    std::vector<Object*> scope;
    std::vector<bool> scopeTargets;     // which of the scope's objects is the timeline
    Object* targetObject = nullptr;     // the timeline a script function was defined on

    // Arrays keep their elements apart from named properties, with what a property has
    // besides its value (creation order and flags) as far as recorded.
    bool isArray = false;
    std::vector<Value> elements;
    struct ElementInfo {
        uint64_t order = 0;
        uint8_t flags = 0;
    };
    std::vector<ElementInfo> elementInfo;
    // A length apart from the elements: below zero (no elements then), or past what the
    // elements hold without allocating them.
    std::optional<int32_t> lengthApart;

    // Boxed Boolean, Number and String objects, and Date's time.
    Value primitive;
    // What a native class keeps for its objects beyond properties (BitmapData's pixels).
    std::shared_ptr<void> nativeData;
    // The clip (or button or text) this object stands for; null once it is gone.
    DisplayHost* display = nullptr;
    // A clip's target path when it went away: scripts holding its object then reach whatever
    // clip stands at that path (Machine::LiveClip).
    std::string displayPath;
    // The interfaces a class prototype implements (implements).
    std::vector<Object*> interfaces;
    // A super object: the this it calls on; its proto is where lookups start.
    Object* superThis = nullptr;
    Object* superHome = nullptr;        // the prototype of the class whose code runs
    // Objects kept alive by this one without being properties (watch handlers and such).
    std::vector<Object*> extraRefs;
    // watch(): by property key, the function called with each new value and its argument.
    struct Watcher {
        Object* callback = nullptr;
        Value userData;
    };
    std::map<std::string, Watcher> watchers;

    bool IsFunction() const { return native || code; }

    bool marked = false;
};

}  // namespace rwplayer::avm1
