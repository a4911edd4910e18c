/*
 * Builds the filter classes from one table: each row gives a class's settings, how each is
 * converted and its starting value. Installing a class makes a constructor and one accessor pair
 * per setting, and these carry the setting's position in the row. A script's write is converted
 * and kept in a native state at that position; a read takes it from there, handing out fresh
 * copies of lists and points. Objects are recognised by their className, which is set together
 * with the state. The flash package must exist first, or nothing is installed.
 */
#include "FilterClasses.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BitmapDataClass.h"
#include "GeometryClasses.h"

namespace rwplayer::avm1 {

namespace {

// How a setting is read from a script's value and kept.
enum class Setting {
    Number,      // as given
    Angle,       // degrees, within a turn
    Color,       // 24-bit RGB
    Alpha,       // 0 to 1 in steps of 1/255, rounded down
    Byte,        // 0 to 255 (blur, strength)
    Quality,     // a whole number from 0 to 15
    Boolean,
    BevelType,   // "inner", "outer" or "full" (anything else)
    Whole,       // a 32-bit integer
    Scale,       // -65535 to 65535
    Mode,        // "wrap", "clamp", "ignore" or "color"; anything else is "wrap"
    Bitmap,      // a BitmapData; anything else leaves it
    Point,       // whole x and y, read as a flash.geom.Point
    List,        // an array, kept as a copy
};

// A position in a class's settings is also the constructor argument's position and the index of
// the kept value, so reordering settings changes all three. The initial value is kept without
// conversion, so it must already be in range; for a List it is ignored and a new empty array is
// made.
struct FilterSetting {
    const char* name;
    Setting kind;
    Value initial;
};

// A class: its settings in the order of its constructor's arguments, and the order a for-in
// loop gives them in (first names last).
struct FilterClass {
    const char* name;
    std::vector<FilterSetting> settings;
    std::vector<const char*> listed;
};

// Built once and never moved: the constructors hold references into this table and filter states
// hold pointers to its rows.
const std::vector<FilterClass>& Classes()
{
    // The two gradient filters have the same settings.
    const std::vector<FilterSetting> gradient = {
        {"distance", Setting::Number, 4.0}, {"angle", Setting::Angle, 45.0},   {"colors", Setting::List, Value()},
        {"alphas", Setting::List, Value()}, {"ratios", Setting::List, Value()}, {"blurX", Setting::Byte, 4.0},
        {"blurY", Setting::Byte, 4.0},      {"strength", Setting::Byte, 1.0},  {"quality", Setting::Quality, 1.0},
        {"type", Setting::BevelType, "inner"}, {"knockout", Setting::Boolean, false}};
    // Each name here must be one of the settings above; a name with no match gets an accessor that
    // reads undefined and ignores writes.
    const std::vector<const char*> gradientListed = {"distance", "angle",    "colors",   "alphas",
                                                     "ratios",   "blurX",    "blurY",    "quality",
                                                     "strength", "knockout", "type"};
    // The second list of a row affects only the order in which the accessors are defined.
    // BevelFilter lists quality seventh, yet its accessors use index 9, its place among the
    // settings.
    static const std::vector<FilterClass> classes = {
        {"BevelFilter",
         {{"distance", Setting::Number, 4.0}, {"angle", Setting::Angle, 45.0},
          {"highlightColor", Setting::Color, 16777215.0}, {"highlightAlpha", Setting::Alpha, 1.0},
          {"shadowColor", Setting::Color, 0.0}, {"shadowAlpha", Setting::Alpha, 1.0}, {"blurX", Setting::Byte, 4.0},
          {"blurY", Setting::Byte, 4.0}, {"strength", Setting::Byte, 1.0}, {"quality", Setting::Quality, 1.0},
          {"type", Setting::BevelType, "inner"}, {"knockout", Setting::Boolean, false}},
         {"distance", "angle", "highlightColor", "highlightAlpha", "shadowColor", "shadowAlpha", "quality", "strength",
          "knockout", "blurX", "blurY", "type"}},
        {"BlurFilter",
         {{"blurX", Setting::Byte, 4.0}, {"blurY", Setting::Byte, 4.0}, {"quality", Setting::Quality, 1.0}},
         {"blurX", "blurY", "quality"}},
        {"ColorMatrixFilter", {{"matrix", Setting::List, Value()}}, {"matrix"}},
        {"ConvolutionFilter",
         {{"matrixX", Setting::Whole, 0.0}, {"matrixY", Setting::Whole, 0.0}, {"matrix", Setting::List, Value()},
          {"divisor", Setting::Number, 1.0}, {"bias", Setting::Number, 0.0}, {"preserveAlpha", Setting::Boolean, true},
          {"clamp", Setting::Boolean, true}, {"color", Setting::Color, 0.0}, {"alpha", Setting::Alpha, 0.0}},
         {"matrixX", "matrixY", "matrix", "divisor", "bias", "preserveAlpha", "clamp", "color", "alpha"}},
        {"DisplacementMapFilter",
         {{"mapBitmap", Setting::Bitmap, Value()}, {"mapPoint", Setting::Point, Value()},
          {"componentX", Setting::Whole, 0.0}, {"componentY", Setting::Whole, 0.0}, {"scaleX", Setting::Scale, 0.0},
          {"scaleY", Setting::Scale, 0.0}, {"mode", Setting::Mode, "wrap"}, {"color", Setting::Color, 0.0},
          {"alpha", Setting::Alpha, 0.0}},
         {"mapBitmap", "mapPoint", "componentX", "componentY", "scaleX", "scaleY", "mode", "color", "alpha"}},
        {"DropShadowFilter",
         {{"distance", Setting::Number, 4.0}, {"angle", Setting::Angle, 45.0}, {"color", Setting::Color, 0.0},
          {"alpha", Setting::Alpha, 1.0}, {"blurX", Setting::Byte, 4.0}, {"blurY", Setting::Byte, 4.0},
          {"strength", Setting::Byte, 1.0}, {"quality", Setting::Quality, 1.0}, {"inner", Setting::Boolean, false},
          {"knockout", Setting::Boolean, false}, {"hideObject", Setting::Boolean, false}},
         {"distance", "angle", "color", "alpha", "quality", "inner", "knockout", "blurX", "blurY", "strength",
          "hideObject"}},
        {"GlowFilter",
         {{"color", Setting::Color, 16711680.0}, {"alpha", Setting::Alpha, 1.0}, {"blurX", Setting::Byte, 6.0},
          {"blurY", Setting::Byte, 6.0}, {"strength", Setting::Byte, 2.0}, {"quality", Setting::Quality, 1.0},
          {"inner", Setting::Boolean, false}, {"knockout", Setting::Boolean, false}},
         {"color", "alpha", "quality", "inner", "knockout", "blurX", "blurY", "strength"}},
        {"GradientBevelFilter", gradient, gradientListed},
        {"GradientGlowFilter", gradient, gradientListed},
    };
    return classes;
}

// What a filter object keeps: its class and its settings, by the class's order.
struct FilterState {
    const FilterClass* kind = nullptr;
    // One value per setting, in step with kind->settings. The slot of mapPoint stays undefined,
    // since its coordinates are kept in the two integers below.
    std::vector<Value> values;
    int32_t pointX = 0, pointY = 0;   // mapPoint
};

// Null for anything that is not a filter. The cast is unchecked and relies on className
// "BitmapFilter" being given only together with a FilterState. The returned pointer shares
// ownership, so the state outlives script code run during a conversion.
std::shared_ptr<FilterState> StateOf(const Value& v)
{
    Object* o = v.AsObject();
    return o && o->className == "BitmapFilter" ? std::static_pointer_cast<FilterState>(o->nativeData) : nullptr;
}

// The settings objects refer to stay reachable through the filter object.
void KeepReferences(Object* o, const FilterState& state)
{
    // Rebuilt whole each time, so that an object a setting no longer holds is dropped from the
    // list.
    o->extraRefs.clear();
    for (const Value& v : state.values)
        if (Object* referred = v.AsObject())
            o->extraRefs.push_back(referred);
}

// A whole number as the Flash Player converts one: NaN and what lies outside 32 bits become
// the smallest integer.
int32_t WholeOf(double n)
{
    // Tested before the cast, because casting a double outside the range is undefined in C++. The
    // lower bound allows for truncation: -2147483648.5 still becomes -2147483648, while
    // -2147483649 is out.
    if (std::isnan(n) || n <= -2147483649.0 || n >= 2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(n);
}

// A new array with the same elements, or an empty one when the value is no array. The copy is
// shallow: objects among the elements are shared.
Object* CopiedList(Machine& m, const Value& v)
{
    Object* from = v.AsObject();
    std::vector<Value> elements;
    if (from && from->isArray)
        for (size_t i = 0; i < from->elements.size(); ++i)
            elements.push_back(m.ElementValue(from, i));
    return m.NewArray(std::move(elements));
}

// mapPoint from a value: x and y converted both (the first error thrown after), (0, 0) unless
// an object has both.
void SetPoint(Machine& m, FilterState& state, const Value& v)
{
    Object* o = v.AsObject();
    std::optional<ScriptThrow> error;
    // Catches a throw so that y is still converted after x has failed; the smallest integer stands
    // in for the failed coordinate.
    const auto coordinate = [&](const char* name) {
        try {
            return WholeOf(m.ToNumber(m.Get(o, name)));
        } catch (ScriptThrow& t) {
            if (!error)
                error = t;
            return std::numeric_limits<int32_t>::min();
        }
    };
    // With only one of the two present, that one is still converted, for what scripts may see of
    // it, but (0, 0) is kept.
    const bool complete = o && m.HasProperty(o, "x") && m.HasProperty(o, "y");
    const int32_t x = o ? coordinate("x") : 0, y = o ? coordinate("y") : 0;
    state.pointX = complete ? x : 0;
    state.pointY = complete ? y : 0;
    // Thrown only after storing: if x throws and y is 3, the point is already (-2147483648, 3)
    // when the script gets the error.
    if (error)
        throw *error;
}

// The value a setting keeps for what a script gives (nothing: leave it).
std::optional<Value> Converted(Machine& m, Setting kind, const Value& v)
{
    switch (kind) {
    case Setting::Number: return Value(m.ToNumber(v));
    // The remainder keeps the sign: 450 becomes 90 and -90 stays -90. NaN and the infinities give
    // NaN.
    case Setting::Angle: return Value(std::fmod(m.ToNumber(v), 360.0));
    // Only the low 24 bits count, so -1 becomes 16777215.
    case Setting::Color: return Value(static_cast<double>(static_cast<uint32_t>(m.ToInt(v)) & 0xFFFFFF));
    case Setting::Alpha: {
        const double a = m.ToNumber(v);
        // NaN is tested first because clamp would let it through. An alpha of 0.5 gives 127.5,
        // rounded down to 127, and is kept as 127/255, about 0.498.
        return Value(std::isnan(a) ? 0.0 : std::floor(std::clamp(a, 0.0, 1.0) * 255) / 255);
    }
    case Setting::Byte: {
        const double n = m.ToNumber(v);
        // Fractions are kept: 2.5 stays 2.5, and 300 becomes 255.
        return Value(std::isnan(n) ? 0.0 : std::clamp(n, 0.0, 255.0));
    }
    case Setting::Quality: return Value(static_cast<double>(std::clamp(m.ToInt(v), 0, 15)));
    case Setting::Boolean: return Value(m.ToBoolean(v));
    case Setting::BevelType: {
        const std::string t = m.ToString(v);
        return Value(t == "inner" || t == "outer" ? t : std::string("full"));
    }
    case Setting::Whole: return Value(static_cast<double>(WholeOf(m.ToNumber(v))));
    case Setting::Scale: {
        const double n = m.ToNumber(v);
        return Value(std::isnan(n) ? 0.0 : std::clamp(n, -65535.0, 65535.0));
    }
    case Setting::Mode: {
        // Unlike the bevel type, a mode is not converted to text: an object is taken as "wrap"
        // without its toString being called.
        const std::string t = v.IsString() ? v.String() : std::string();
        return Value(t == "clamp" || t == "ignore" || t == "color" ? t : std::string("wrap"));
    }
    // The bitmap object itself is kept, not a copy of it.
    case Setting::Bitmap: return PixelsOf(v.AsObject()) ? std::optional<Value>(v) : std::nullopt;
    case Setting::List: return v.AsObject() && v.AsObject()->isArray ? std::optional<Value>(CopiedList(m, v)) : std::nullopt;
    // Write handles points before it comes here, since they fill two integers and not a value.
    case Setting::Point: break;
    }
    return std::nullopt;
}

// Writes setting i of the state of o (null: a state no object holds).
void Write(Machine& m, Object* o, FilterState& state, size_t i, const Value& v)
{
    const FilterSetting& setting = state.kind->settings[i];
    if (setting.kind == Setting::Point) {
        SetPoint(m, state, v);
        return;
    }
    // With nothing converted the old value stays, and a conversion that throws also leaves it, as
    // the store comes after.
    if (std::optional<Value> kept = Converted(m, setting.kind, v)) {
        state.values[i] = *kept;
        if (o)
            KeepReferences(o, state);
    }
}

// What a script gets for a list or a point is its own: changing an element of filter.matrix has no
// effect on the filter until the array is assigned back.
Value Read(Machine& m, const FilterState& state, size_t i)
{
    const Setting kind = state.kind->settings[i].kind;
    if (kind == Setting::Point) {
        // Looked up at every read, so the Point class is whichever one the package holds at that
        // moment.
        Object* point = m.GetMember(m.GetMember(FlashPackage(m), "geom"), "Point").AsObject();
        Args args{static_cast<double>(state.pointX), static_cast<double>(state.pointY)};
        return m.Construct(point, args);
    }
    if (kind == Setting::List)
        return CopiedList(m, state.values[i]);
    return state.values[i];
}

// Makes an object a filter of a class once: a second construction converts its arguments
// and changes nothing.
void Construct(Machine& m, const FilterClass& kind, Object* o, Args& args)
{
    auto state = std::make_shared<FilterState>();
    state->kind = &kind;
    // Each filter gets its own empty arrays, and exactly one value goes in per setting to keep the
    // indices aligned.
    for (const FilterSetting& setting : kind.settings)
        state->values.push_back(setting.kind == Setting::List ? Value(m.NewArray()) : setting.initial);
    const bool first = o != nullptr && o->className != "BitmapFilter";
    if (first) {
        o->className = "BitmapFilter";
        // Attached before the arguments are read: if one of them throws, the object is already a
        // filter, with the earlier arguments set and the rest at their initial values.
        o->nativeData = state;
        KeepReferences(o, *state);
    }
    // Surplus arguments are ignored, unconverted. On a second construction the writes go to a
    // state that is then discarded, but the script code that conversions call still runs.
    for (size_t i = 0; i < args.size() && i < kind.settings.size(); ++i)
        Write(m, first ? o : nullptr, *state, i, args[i]);
}

void InstallClass(Machine& m, Object* package, Object* base, const FilterClass& kind)
{
    Object* proto = m.NewObject(base);
    Object* constructor = m.NewFunction(
        [&kind](Machine& m, Value self, Args& args) -> Value {
            Construct(m, kind, self.AsObject(), args);
            return Value();
        },
        proto);
    m.SetHidden(package, kind.name, constructor);
    for (const char* name : kind.listed) {
        // Compared as strings, since comparing the two char pointers would compare addresses.
        const auto at = std::find_if(kind.settings.begin(), kind.settings.end(),
                                     [name](const FilterSetting& s) { return std::string(s.name) == name; });
        const size_t i = static_cast<size_t>(at - kind.settings.begin());
        Property& p = m.DefineOwn(proto, name, Value());
        p.getter = m.NewFunction([i](Machine& m, Value self, Args&) -> Value {
            // The accessor may be called on another object: one that is no filter gives undefined,
            // and the bound covers a filter of a class with fewer settings.
            const std::shared_ptr<FilterState> state = StateOf(self);
            return state && i < state->values.size() ? Read(m, *state, i) : Value();
        });
        p.setter = m.NewFunction([i](Machine& m, Value self, Args& args) -> Value {
            const std::shared_ptr<FilterState> state = StateOf(self);
            if (state && i < state->values.size())
                Write(m, self.AsObject(), *state, i, Arg(args, 0));
            return Value();
        });
    }
}

// clone: a new filter of the same class with the same settings.
Value Clone(Machine& m, Value self, Args&)
{
    const std::shared_ptr<FilterState> state = StateOf(self);
    if (state == nullptr)
        return Value();
    // The prototype comes from the object itself and no constructor runs, so a clone keeps the
    // prototype of a script's subclass.
    Object* o = m.NewObject(m.GetMember(self, "__proto__").AsObject());
    auto copy = std::make_shared<FilterState>(*state);
    o->className = "BitmapFilter";
    o->nativeData = copy;
    // The copied state still refers to the original's arrays, so each list is replaced by its own
    // copy. A bitmap stays shared between both filters.
    for (size_t i = 0; i < copy->values.size(); ++i)
        if (copy->kind->settings[i].kind == Setting::List)
            copy->values[i] = CopiedList(m, copy->values[i]);
    // After the lists are copied, so that the new arrays are the ones kept reachable.
    KeepReferences(o, *copy);
    return o;
}

}  // namespace

void InstallFilterClasses(Machine& m)
{
    Object* flash = FlashPackage(m);
    if (flash == nullptr)
        return;
    Object* filters = m.NewObject();
    m.SetHidden(flash, "filters", filters);
    Object* baseProto = m.NewObject();
    // The base constructor attaches no state, so clone on a plain BitmapFilter gives undefined.
    m.SetHidden(filters, "BitmapFilter", m.NewFunction([](Machine&, Value, Args&) -> Value { return Value(); }, baseProto));
    // Put on the base prototype, from which every class's prototype is made, so one function
    // serves them all.
    m.Set(baseProto, "clone", m.NewFunction(Clone));
    for (const FilterClass& kind : Classes())
        InstallClass(m, filters, baseProto, kind);
}

}  // namespace rwplayer::avm1
