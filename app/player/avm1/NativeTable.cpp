#include "NativeTable.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

#include "Machine.h"

namespace rwplayer::avm1 {

namespace {

// A category of natives: the methods of one object, in their numbered order; or a class's
// constructor (number 0) and the getter and setter of each of its prototype's accessors.
struct NativeCategory {
    int number;
    const char* holder;   // a path from _global ("Math", "Date.prototype", "flash.filters.BlurFilter") or "" for _global
    const char* const* names;
    size_t count;
    bool accessors = false;
};

constexpr const char* kMath[] = {"abs",  "min",   "max",    "sin",   "cos",  "atan2", "tan",  "exp",  "log",
                                 "sqrt", "round", "random", "floor", "ceil", "atan",  "asin", "acos", "pow"};
constexpr const char* kDate[] = {
    "getFullYear", "getYear",    "getMonth",   "getDate",         "getDay",      "getHours",   "getMinutes",
    "getSeconds",  "getMilliseconds", "setFullYear", "setMonth", "setDate",     "setHours",   "setMinutes",
    "setSeconds",  "setMilliseconds", "getTime",     "setTime",  "getTimezoneOffset", "toString", "setYear"};

constexpr const char* kGlobalFunctions[] = {"escape", "unescape", "parseInt", "parseFloat"};
constexpr const char* kObject[] = {"watch",    "unwatch",        "addProperty",   "valueOf",
                                   "toString", "hasOwnProperty", "isPrototypeOf", "isPropertyEnumerable"};

constexpr const char* kConvolutionFilter[] = {"matrixX", "matrixY",       "matrix", "divisor", "bias",
                                              "preserveAlpha", "clamp", "color",  "alpha"};

constexpr NativeCategory kCategories[] = {
    {100, "", kGlobalFunctions, std::size(kGlobalFunctions)},
    {101, "Object.prototype", kObject, std::size(kObject)},
    {103, "Date.prototype", kDate, std::size(kDate)},
    {200, "Math", kMath, std::size(kMath)},
    {1109, "flash.filters.ConvolutionFilter", kConvolutionFilter, std::size(kConvolutionFilter), true},
};

// The object at a path of names from _global, whichever versions see them.
Object* HolderOf(Machine& m, const char* holder)
{
    const std::string path = holder;
    Object* o = m.global;
    for (size_t start = 0; o != nullptr && start < path.size();) {
        const size_t dot = std::min(path.find('.', start), path.size());
        const auto it = o->properties.find(m.Key(path.substr(start, dot - start)));
        o = it == o->properties.end() ? nullptr : it->second.value.AsObject();
        start = dot + 1;
    }
    return o;
}

// Native i of a class: its constructor (0), then the getter and the setter of each accessor.
Value ClassNative(Machine& m, const NativeCategory& c, int32_t index)
{
    Object* constructor = HolderOf(m, c.holder);
    if (constructor == nullptr || index < 0 || static_cast<size_t>(index) > 2 * c.count)
        return Value();
    if (index == 0)
        return constructor;
    Object* proto = m.Get(constructor, "prototype").AsObject();
    const auto it = proto ? proto->properties.find(m.Key(c.names[(index - 1) / 2])) : decltype(proto->properties.end()){};
    if (proto == nullptr || it == proto->properties.end())
        return Value();
    return (index - 1) % 2 == 0 ? it->second.getter : it->second.setter;
}

// The native of a number: the method the category's object has under that name; past a
// category's list (Math's), a function that reads two operands and answers NaN.
Value NativeById(Machine& m, int32_t category, int32_t index)
{
    // ASnew, on no object's list: whether the script function that calls it was called by new.
    if (category == 2 && index == 0)
        return m.NewFunction([](Machine& m, Value, Args&) -> Value { return m.InConstructor(); });
    for (const NativeCategory& c : kCategories) {
        if (c.number != category)
            continue;
        if (c.accessors)
            return ClassNative(m, c, index);
        Object* holder = HolderOf(m, c.holder);
        if (index >= 0 && static_cast<size_t>(index) < c.count)
            return holder ? m.Get(holder, c.names[index]) : Value();
        return m.NewFunction([](Machine& m, Value, Args& args) -> Value {
            for (size_t i = 0; i < args.size() && i < 2; ++i)
                m.ToNumber(args[i]);
            return std::nan("");
        });
    }
    return Value();
}

// One name of an ASSetNative list: a leading "6" to "9" or "10" is the first version that
// sees the property, a lone leading "1" is dropped.
struct NativeName {
    std::string name;
    int minVersion = 0;
};

NativeName ParseNativeName(const std::string& entry)
{
    if (entry.size() > 1 && entry[0] >= '6' && entry[0] <= '9')
        return {entry.substr(1), entry[0] - '0'};
    if (entry.size() > 2 && entry[0] == '1' && entry[1] == '0')
        return {entry.substr(2), 10};
    if (entry.size() > 1 && entry[0] == '1')
        return {entry.substr(1), 0};
    return {entry, 0};
}

// The names of a comma-separated list, with their positions (empty names take a position too).
std::vector<std::pair<size_t, NativeName>> NativeNames(const std::string& list)
{
    std::vector<std::pair<size_t, NativeName>> names;
    size_t start = 0, position = 0;
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start)
            names.emplace_back(position, ParseNativeName(list.substr(start, comma - start)));
        ++position;
        start = comma + 1;
    }
    return names;
}

// ASSetNative (values) and ASSetNativeAccessor (accessors): the natives from the first
// number on, under the names of the list, on the object. A name the object has keeps its
// flags and takes the native as its value; an accessor takes two natives, its getter and its
// setter, and the name's version in any case.
Value SetNatives(Machine& m, Args& args, bool accessors)
{
    Object* o = Arg(args, 0).AsObject();
    if (o == nullptr || args.size() < 3)
        return Value();
    const int32_t category = m.ToInt(args[1]);
    const std::vector<std::pair<size_t, NativeName>> names = NativeNames(m.ToString(args[2]));
    const int32_t first = m.ToInt(Arg(args, 3));
    for (const auto& [position, entry] : names) {
        const int64_t step = accessors ? 2 : 1;
        const auto id = static_cast<int32_t>(std::clamp<int64_t>(first + step * static_cast<int64_t>(position),
                                                                 INT32_MIN, INT32_MAX - 1));
        const bool existed = o->properties.count(m.Key(entry.name)) != 0;
        Property& p = m.DefineOwn(o, entry.name, accessors ? Value() : NativeById(m, category, id));
        if (accessors) {
            p.getter = NativeById(m, category, id).AsObject();
            p.setter = NativeById(m, category, id + 1).AsObject();
        }
        if (accessors || !existed)
            p.versions = FromVersionFlag(entry.minVersion);
    }
    return Value();
}

}  // namespace

void InstallNativeTable(Machine& m)
{
    m.Method(m.global, "ASnative", [](Machine& m, Value, Args& args) -> Value {
        return NativeById(m, m.ToInt(Arg(args, 0)), m.ToInt(Arg(args, 1)));
    });
    m.Method(m.global, "ASSetNative", [](Machine& m, Value, Args& args) { return SetNatives(m, args, false); });
    m.Method(m.global, "ASSetNativeAccessor", [](Machine& m, Value, Args& args) { return SetNatives(m, args, true); });
}

}  // namespace rwplayer::avm1
