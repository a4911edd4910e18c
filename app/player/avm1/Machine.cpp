/*
 * Runs the object side of ActionScript: property access, conversions, comparisons, calls and
 * garbage collection, by the rules of the current version. Get looks through elements, own
 * properties, display members, prototypes and __resolve, while Set passes a value through a
 * watcher, if there is one, to Store; accessors, watchers and methods come back in through Call.
 * Call hands script functions to RunFunction, which prepares an Activation for the Interpreter,
 * and RunBlock and RunGuarded are the outer entries that catch what scripts throw. The built-in
 * prototypes come in two sets, below version 7 and from 7 on, which EnterVersion swaps, so code of
 * another version has to run inside a VersionScope. m_heap owns the objects, and CollectGarbage
 * frees none while a run is under way.
 */
#include "Machine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "Interpreter.h"
#include "TextCodes.h"

namespace rwplayer::avm1 {

namespace {

// Scripts may assign __proto__ freely and so close a chain into a loop; walks along prototypes
// give up after this many objects.
constexpr int kMaxPrototypeChain = 256;

// An array index written as a name ("0", "12"), or -1.
long long ArrayIndex(const std::string& name)
{
    // Ten digits reach 9999999999 at most, which fits a long long, so the sum below cannot
    // overflow. The result may still lie past the end of the array, so callers compare it with the
    // element count or the limit.
    if (name.empty() || name.size() > 10)
        return -1;
    // "0" is an index, but "07" is a plain name, a property apart from element 7.
    if (name.size() > 1 && name[0] == '0')
        return -1;
    long long v = 0;
    for (char c : name) {
        // A sign, a point or a space makes it a plain name too: "-1" and "1.5" are no indexes.
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A name written as a whole number of any size ("-5", "4294967296"), as the 32-bit index it
// stands for when an array takes its length from it (digits wrap past 2^32), or nothing.
std::optional<int32_t> WrappedIndex(const std::string& name)
{
    // "4294967297" gives 1, "2147483648" gives -2147483648 and "-5" gives -5. ArrayIndex, in
    // contrast, refuses signs and more than ten digits and does not wrap.
    const bool negative = !name.empty() && name[0] == '-';
    const std::string digits = negative ? name.substr(1) : name;
    // Only the spelling a whole number has when written out counts, so "", "-", "007" and "-0"
    // give nothing.
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0') || (negative && digits == "0"))
        return std::nullopt;
    // Unsigned on purpose: its overflow is defined to wrap, where a signed sum past 2^31 would be
    // undefined.
    uint32_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10u + static_cast<uint32_t>(c - '0');
    }
    return static_cast<int32_t>(negative ? 0u - v : v);
}

// The order here fixes the slot of each pointer in a BuiltIns array, which CurrentBuiltIns and
// UseBuiltIns both walk. The global object has to stay first, as EnterVersion takes a null in slot
// 0 to mean that the set was not made yet. A new entry needs kBuiltInCount raised with it.
constexpr Object* Machine::* kBuiltInMembers[] = {
    &Machine::global,          &Machine::objectPrototype,    &Machine::functionPrototype, &Machine::arrayPrototype,
    &Machine::stringPrototype, &Machine::numberPrototype,    &Machine::booleanPrototype,  &Machine::errorPrototype,
    &Machine::datePrototype,   &Machine::movieClipPrototype, &Machine::buttonPrototype,   &Machine::textFieldPrototype,
};

// Versions up to 6 share slot 0, and 7 and later share slot 1; m_builtIns, m_registered and
// m_registeredNames are indexed by it.
size_t ClassSet(int version) { return version >= 7 ? 1 : 0; }

// Runs code by the rules and classes of a version while it lives.
class VersionScope {
public:
    // m_outer is read before the body changes the version. If EnterVersion throws here the
    // destructor does not run, which is why EnterVersion puts the old version back itself.
    VersionScope(Machine& m, int version) : m_machine(m), m_outer(m.Version()) { m.EnterVersion(version); }
    // The outer set was saved when the scope was entered, so going back swaps pointers and builds
    // nothing.
    ~VersionScope() { m_machine.EnterVersion(m_outer); }
    // A copy would enter the outer version a second time, at a moment when other code may be
    // running.
    VersionScope(const VersionScope&) = delete;
    VersionScope& operator=(const VersionScope&) = delete;

private:
    Machine& m_machine;
    int m_outer;
};

}  // namespace

double DisplayPropertyNumber(Machine& machine, const Value& value)
{
    // Undefined and null give NaN in every version, where ToNumber makes them 0 below version 7.
    if (value.IsNullish())
        return std::nan("");
    // Text that is no number is NaN here even in version 4.
    return value.IsString() ? TextToNumber(value.String(), std::max(machine.Version(), 5)) : machine.ToNumber(value);
}

int DisplayPropertyIndex(const std::string& name)
{
    // Built from the same macro list as the names' enum, so a position in this table is the
    // DisplayProperty that callers cast it back to.
    static const char* const kNames[] = {
#define AVM1_NAME(Name, text) text,
        AVM1_DISPLAY_PROPERTIES(AVM1_NAME)
#undef AVM1_NAME
    };
    // Quick way out for ordinary names, since this is asked on many property reads and writes.
    if (name.empty() || name[0] != '_')
        return -1;
    // Case does not matter here in any version: "_X" finds the same property as "_x", even where
    // Key keeps case apart.
    for (int i = 0; i < static_cast<int>(DisplayProperty::Count); ++i)
        if (strcasecmp(kNames[i], name.c_str()) == 0)
            return i;
    return -1;
}

// m_keyVersion starts as the same number but EnterVersion leaves it alone. Keys are therefore
// spelled one way for the whole machine, and a property stored by code of one version is found by
// code of another.
Machine::Machine(int version, MachineHost& host, MachineLimits limits)
    : m_version(version), m_keyVersion(version), m_host(host), m_limits(limits)
{
    ResetBudget();
    InstallCoreClasses(*this);
}

Machine::~Machine() = default;

void Machine::SpendAction()
{
    // With a budget of 3 the first three calls pass and the fourth throws. While m_stopped is set,
    // RunBlock and RunGuarded return at once, so no other script starts.
    if (--m_actionsLeft < 0) {
        m_stopped = true;
        throw ScriptAbort{"A script ran too long and was stopped."};
    }
}

Object* Machine::NewObject(Object* prototype)
{
    // The pointer given back is borrowed from m_heap. It lasts until a collection that cannot
    // reach the object, and as none happens during a run, native code called by a script may hold
    // it in a local variable.
    if (m_heap.size() >= m_limits.maxObjects)
        throw ScriptAbort{"A script made too many objects and was stopped."};
    m_heap.push_back(std::make_unique<Object>(prototype));
    return m_heap.back().get();
}

Object* Machine::NewArray(std::vector<Value> elements)
{
    Object* a = NewObject(arrayPrototype);
    a->className = "Array";
    a->isArray = true;
    a->elements = std::move(elements);
    // elementInfo runs beside elements and holds the flags and the creation order of each one.
    a->elementInfo.resize(a->elements.size());
    // Order numbers come from the counter named properties use as well, so that EnumerableNames
    // can sort both together. Holes are not listed and get none.
    for (size_t i = 0; i < a->elements.size(); ++i)
        if (!a->elements[i].IsHole())
            a->elementInfo[i].order = ++m_order;
    return a;
}

Object::ElementInfo& Machine::ElementAt(Object* array, size_t i)
{
    // A negative length was kept apart from an empty list; once an element is made, the length
    // follows the elements again. A length kept apart for being too large stays.
    if (array->lengthApart && *array->lengthApart < 0)
        array->lengthApart.reset();
    // Writing index 5 of an array of two elements fills 2 to 5 with holes, and the caller then
    // puts the value into 5. The growth may move the storage, so references to elements have to be
    // taken after this call.
    if (array->elements.size() <= i)
        array->elements.resize(i + 1, Hole{});
    // SetArrayLength grows elements without growing the info, so the two are evened out here
    // before the index is used.
    if (array->elementInfo.size() < array->elements.size())
        array->elementInfo.resize(array->elements.size());
    return array->elementInfo[i];
}

// Reads the stored element alone: accessors and the prototype chain are not asked, as Get would,
// and both a hole and an index past the end give undefined.
Value Machine::ElementValue(Object* array, size_t i) const
{
    return i < array->elements.size() && !array->elements[i].IsHole() ? array->elements[i] : Value();
}

void Machine::WriteElement(Object* array, size_t i, const Value& value)
{
    Object::ElementInfo& info = ElementAt(array, i);
    // An element that may not be deleted keeps its flags and its place in the order, and its value
    // too when it is also read-only. Any other is treated as removed and made anew: it loses its
    // flags and moves to the end of the for-in order, unlike in Set, where an existing element
    // keeps both.
    const bool kept = !array->elements[i].IsHole() && (info.flags & kDontDelete);
    if (!kept)
        info = {++m_order, 0};
    if (!kept || !(info.flags & kReadOnly))
        array->elements[i] = value;
}

void Machine::TruncateArray(Object* array, size_t n)
{
    // Elements marked kDontDelete outlive the cut as named properties. Shortening an array of 5 to
    // 2 when element 4 is so marked leaves a property "4", which Get finds once the index lies
    // past the elements.
    for (size_t i = n; i < array->elements.size(); ++i) {
        if (array->elements[i].IsHole() || i >= array->elementInfo.size() ||
            !(array->elementInfo[i].flags & kDontDelete))
            continue;
        // Key is not needed: digits have no case, so the name is its own key.
        Property& p = array->properties[std::to_string(i)];
        p.name = std::to_string(i);
        p.value = array->elements[i];
        p.flags = array->elementInfo[i].flags;
        p.order = array->elementInfo[i].order;
    }
    // The minimum keeps this from ever lengthening the array; SetArrayLength does that afterwards.
    array->elements.resize(std::min(n, array->elements.size()));
    array->elementInfo.resize(std::min(n, array->elementInfo.size()));
}

int32_t Machine::ArrayLength(const Object* array) const
{
    // The separate length wins when there is one. It can be negative or larger than the number of
    // elements, so it must not be used as a bound for reading them.
    return array->lengthApart ? *array->lengthApart : static_cast<int32_t>(array->elements.size());
}

void Machine::SetArrayLength(Object* array, int32_t n)
{
    // An ordinary length cuts or pads the elements and drops any length kept apart. The test for a
    // negative comes first, since the cast would turn it into a huge number.
    if (n >= 0 && static_cast<size_t>(n) < m_limits.maxArrayLength) {
        TruncateArray(array, static_cast<size_t>(n));
        array->elements.resize(static_cast<size_t>(n), Hole{});
        array->lengthApart.reset();
        return;
    }
    // Setting the length to -3 empties the array and reads back as -3. One at or over the limit
    // leaves the elements as they are and is merely remembered, so no memory is taken for it.
    if (n < 0)
        TruncateArray(array, 0);
    array->lengthApart = n;
}

void Machine::PushElement(Object* array, const Value& value)
{
    // The index is taken before ElementAt grows the list. It follows the stored elements, not a
    // length kept apart.
    const size_t i = array->elements.size();
    ElementAt(array, i) = {++m_order, 0};
    array->elements[i] = value;
}

Object* Machine::NewFunction(NativeFunction function, Object* prototypeObject)
{
    Object* f = NewObject(functionPrototype);
    f->className = "Function";
    f->native = std::move(function);
    // Links the two both ways, so that `new` finds the prototype through the function and an
    // instance finds the function through "constructor".
    if (prototypeObject) {
        SetPrototypeOf(f, prototypeObject);
        SetHidden(prototypeObject, "constructor", f);
    }
    return f;
}

Object* Machine::NewScriptFunction(std::shared_ptr<const ScriptCode> code, const std::vector<ScopeEntry>& scope,
                                   DisplayHost* target)
{
    Object* f = NewObject(functionPrototype);
    f->className = "Function";
    f->code = std::move(code);
    // Kept as an object and not as a DisplayHost, so the collector can follow it; RunFunction
    // reads the host from it at each call and copes with a null there.
    f->targetObject = DisplayObject(target);
    // The two lists run side by side: entry i of scopeTargets says whether scope object i is a
    // target. RunFunction joins them again.
    for (const ScopeEntry& entry : scope) {
        f->scope.push_back(entry.object);
        f->scopeTargets.push_back(entry.isTarget);
    }
    // Every script function gets a prototype object of its own, as a script may use it as a
    // constructor at any time.
    Object* proto = NewObject();
    SetHidden(proto, "constructor", f);
    SetPrototypeOf(f, proto);
    return f;
}

void Machine::SetPrototypeOf(Object* function, Object* prototype)
{
    SetHidden(function, "prototype", prototype);
    // Delete refuses such a property: a script can replace a function's prototype but not remove
    // it.
    FindOwn(function, "prototype")->flags |= kDontDelete;
}

void Machine::Method(Object* on, const std::string& name, NativeFunction function)
{
    SetHidden(on, name, NewFunction(std::move(function)));
}

Object* Machine::NewError(const std::string& message)
{
    Object* e = NewObject(errorPrototype);
    e->className = "Error";
    Set(e, "message", message);
    return e;
}

std::string Machine::Key(const std::string& name) const
{
    // Below 7 "MyVar" and "myvar" are one property with the key "myvar"; from 7 on they are two.
    // Maps have to be searched with this key, while Property::name keeps the spelling for-in
    // shows.
    if (m_keyVersion >= 7)
        return name;
    std::string key = name;
    // The cast to unsigned char is required: std::tolower is undefined for the negative values a
    // plain char can hold.
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

Property* Machine::FindOwn(Object* o, const std::string& name)
{
    auto it = o->properties.find(Key(name));
    // A property the current version may not see counts as absent, so the same name can be found
    // by one script and missed by another.
    return it == o->properties.end() || !VisibleIn(it->second, m_version) ? nullptr : &it->second;
}

Property* Machine::FindInChain(Object* o, const std::string& name, Object** holder)
{
    const std::string key = Key(name);
    int steps = 0;
    for (Object* p = o; p != nullptr; p = p->proto, ++steps) {
        // During a run the script is stopped, as its next lookup would circle again; outside a run
        // nobody is there to catch the abort, so the name just counts as not found.
        if (steps == kMaxPrototypeChain) {
            // A script that made its prototypes a loop stops there.
            if (m_runs > 0)
                throw ScriptAbort{"A prototype chain too long stopped a script.", true};
            return nullptr;
        }
        auto it = p->properties.find(key);
        if (it != p->properties.end() && VisibleIn(it->second, m_version)) {
            // Written on success only, so callers set holder to null beforehand.
            if (holder)
                *holder = p;
            return &it->second;
        }
    }
    return nullptr;
}

bool Machine::HasOwnProperty(Object* o, const std::string& name)
{
    if (o == nullptr)
        return false;
    // Every object with a prototype holds it as a property of its own.
    if (Key(name) == "__proto__" && o->proto && !FindOwn(o, name))
        return true;
    // A filled element counts as own. A hole goes on to the named properties, where an accessor
    // for that index may stand.
    if (o->isArray) {
        const long long i = ArrayIndex(name);
        if (i >= 0 && i < static_cast<long long>(o->elements.size()) && !o->elements[static_cast<size_t>(i)].IsHole())
            return true;
    }
    return FindOwn(o, name) != nullptr;
}

bool Machine::HasProperty(Object* o, const std::string& name)
{
    if (o == nullptr)
        return false;
    // Answers from names alone, without reading a value. Any name beginning with "_level" or
    // "_flash" counts as present, whether or not there is such a level.
    if (o->display) {
        if (FindOwn(o, name) || o->display->ChildNamed(name, m_version >= 7) || DisplayPropertyIndex(name) >= 0)
            return true;
        const std::string key = Key(name);
        if (key == "_root" || key == "_parent" || key == "_global" || key.rfind("_level", 0) == 0 ||
            key.rfind("_flash", 0) == 0)
            return true;
    }
    // The length always exists; an index does when its element is filled. A hole or an index past
    // the end may still be found on a prototype below.
    if (o->isArray && (name == "length" || ArrayIndex(name) >= 0)) {
        const long long i = ArrayIndex(name);
        if (i < 0 || (i < static_cast<long long>(o->elements.size()) && !o->elements[static_cast<size_t>(i)].IsHole()))
            return true;
    }
    if (o->primitive.IsString() && name == "length")
        return true;
    return FindInChain(o, name) != nullptr || Key(name) == "__proto__";
}

// Display objects answer, after their own properties, their children by name and then
// their display properties and paths.
static bool GetDisplayMember(Machine& m, Object* o, const std::string& name, Value& out)
{
    // The caller has already looked for an own property, which therefore hides a child of the same
    // name. A child in turn hides a display property or path.
    if (DisplayHost* child = o->display->ChildNamed(name, m.Version() >= 7)) {
        out = m.DisplayObject(child);
        return true;
    }
    const int index = DisplayPropertyIndex(name);
    if (index >= 0) {
        out = o->display->GetDisplayProperty(m, static_cast<DisplayProperty>(index));
        return true;
    }
    const std::string key = m.Key(name);
    // Key lowers case below key version 7 alone, so the capital spelling is accepted here by name
    // for the others.
    if (key == "_root" || key == "_ROOT") {
        out = m.DisplayObject(o->display->RootHost());
        return true;
    }
    // The top of the tree has no parent and gives undefined, yet true is returned: the name is
    // answered, and neither prototypes nor __resolve are asked.
    if (key == "_parent") {
        DisplayHost* parent = o->display->ParentHost();
        out = parent ? Value(m.DisplayObject(parent)) : Value();
        return true;
    }
    // Before version 6 the name is not answered here and is searched for like any other.
    if (key == "_global" && m.Version() >= 6) {
        out = m.global;
        return true;
    }
    // "_flashN" is another name of level N.
    if ((key.rfind("_level", 0) == 0 || key.rfind("_flash", 0) == 0) && key.size() > 6) {
        // "_level2" leaves "2" and gives level 2. "_level02" and "_levelx" leave no index and read
        // as undefined, as does a level that is not there; the search ends in each case.
        const long long n = ArrayIndex(key.substr(6));
        DisplayHost* level = n >= 0 ? m.Host().Level(static_cast<int>(n)) : nullptr;
        out = level ? Value(m.DisplayObject(level)) : Value();
        return true;
    }
    return false;
}

Value Machine::Get(Object* o, const std::string& name)
{
    if (o == nullptr)
        return {};
    // An accessor added on an element or the length stands before them.
    const Property* own = o->isArray && !o->properties.empty() ? FindOwn(o, name) : nullptr;
    if (o->isArray && !(own && own->getter)) {
        const long long i = ArrayIndex(name);
        // A hole within the elements reads as undefined without a look at the prototypes. An index
        // past the end goes on, and may be a property TruncateArray left or an element of an array
        // further up.
        if (i >= 0 && i < static_cast<long long>(o->elements.size()))
            return o->elements[static_cast<size_t>(i)].IsHole() ? Value() : o->elements[static_cast<size_t>(i)];
        if (name == "length")
            return ArrayLength(o);
    }
    if (o->primitive.IsString() && name == "length" && o->className == "String" && !FindOwn(o, name))
        return static_cast<double>(o->primitive.String().size());
    if (Key(name) == "__proto__") {
        // A super object stands one class above the one whose code runs.
        Object* proto = o->superThis && o->proto ? o->proto->proto : o->proto;
        return proto ? Value(proto) : Value();
    }
    Object* holder = nullptr;
    Property* p = FindInChain(o, name, &holder);
    // A plain own value comes before children and display properties. holder tells own from
    // inherited, since FindInChain gives just the first match.
    if (p && holder == o && !p->getter)
        return p->value;
    Value displayValue;
    // Display members stand between own and inherited properties: an own accessor goes before
    // them, an inherited property of the same name does not.
    if (!(p && holder == o) && o->display && GetDisplayMember(*this, o, name, displayValue))
        return displayValue;
    if (p == nullptr) {
        // An element of an array up the prototype chain.
        if (const long long i = ArrayIndex(name); i >= 0) {
            // Properties found nothing, so arrays among the prototypes are asked for the element;
            // FindInChain does not see elements.
            int steps = 0;
            for (Object* q = o->proto; q != nullptr && steps < kMaxPrototypeChain; q = q->proto, ++steps)
                if (q->isArray && i < static_cast<long long>(q->elements.size()) &&
                    !q->elements[static_cast<size_t>(i)].IsHole())
                    return q->elements[static_cast<size_t>(i)];
        }
        // Reached when nothing has the name, so __resolve cannot shadow a property that exists,
        // even one holding undefined.
        return Resolve(o, name);
    }
    if (p->getter) {
        std::vector<Value> none;
        Value result;
        // Copied before the call, because the getter may delete its own property and leave p
        // dangling.
        const Value underlying = p->value;
        // The property is known by its holder, while the getter runs with o as this. A getter of
        // version 6 that reads its own property gets the value stored under it instead of calling
        // itself without end.
        if (!CallAccessor({holder, Key(name), p->order}, p->getter, o, none, result))
            return underlying;
        return result;
    }
    return p->value;
}

bool Machine::CallAccessor(const BusyProperty& property, Object* function, const Value& self,
                           std::vector<Value>& args, Value& result)
{
    // The Flash Player runs the accessors of one property at most this many deep inside each
    // other (version 6 not at all); __resolve handlers 65 deep in every version.
    const int maxDepth = std::get<1>(property) == "__resolve" || m_version >= 7 ? 65 : 1;
    // The key holds the creation order besides object and name, so a property deleted and made
    // again inside its accessor counts from zero.
    int& depth = m_busyProperties[property];
    // In version 6 the first call finds 0 and raises it to 1; a call for the same property inside
    // it finds 1 and is refused. The caller then uses the stored value.
    if (depth >= maxDepth)
        return false;
    ++depth;
    // Lowers the count on a throw as well, and removes the entry at zero so the map holds only
    // accessors now running.
    struct Leave {
        std::map<BusyProperty, int>& busy;
        const BusyProperty& property;
        ~Leave()
        {
            auto it = busy.find(property);
            if (it != busy.end() && --it->second <= 0)
                busy.erase(it);
        }
    } leave{m_busyProperties, property};
    result = Call(function, self, args);
    return true;
}

// A name an object does not have goes to its __resolve method when it has one.
Value Machine::Resolve(Object* o, const std::string& name)
{
    // Without this a missing __resolve would be looked for through __resolve again.
    if (Key(name) == Key("__resolve"))
        return {};
    // The first __resolve up the chain that is an object other than a clip answers (when it
    // is a function); others are passed over.
    Object* holder = nullptr;
    Property* resolver = nullptr;
    int steps = 0;
    for (Object* p = o; p != nullptr && steps < kMaxPrototypeChain; p = p->proto, ++steps) {
        Property* found = FindOwn(p, "__resolve");
        if (found == nullptr)
            continue;
        const Object* value = found->value.AsObject();
        // An accessor ends the search too, but it is not called: the resolver is then not used and
        // the name reads as undefined.
        if (found->getter || (value && !value->display)) {
            holder = p;
            resolver = found;
            break;
        }
    }
    Object* f = resolver && !resolver->getter ? resolver->value.AsObject() : nullptr;
    if (f == nullptr || !f->IsFunction())
        return {};
    std::vector<Value> args{Value(name)};
    Value result;
    // When the handlers are already nested too deep the call is refused and result stays
    // undefined.
    CallAccessor({holder, Key("__resolve"), resolver->order}, f, o, args, result);
    return result;
}

void Machine::Set(Object* o, const std::string& name, const Value& value)
{
    if (o == nullptr)
        return;
    if (o->isArray) {
        const long long i = ArrayIndex(name);
        // Indexes under the limit are elements. Larger ones become named properties but move the
        // length: for "2147483647" one more is -2147483648 in 32 bits, so SetArrayLength empties
        // the array and the value is then stored under its name.
        if (i >= 0 && static_cast<size_t>(i) < m_limits.maxArrayLength) {
            // Has to come before the reference to the element, since it may enlarge and so move
            // the list.
            Object::ElementInfo& info = ElementAt(o, static_cast<size_t>(i));
            Value& element = o->elements[static_cast<size_t>(i)];
            // A new element gets the next order number; one already there keeps its flags and
            // place, and a read-only one drops the write without an error.
            if (element.IsHole())
                info = {++m_order, 0};
            else if (info.flags & kReadOnly)
                return;
            element = value;
            return;
        }
        if (name == "length") {
            // A length that is no number changes nothing. ToInt32 wraps large values, so the
            // length can arrive negative, which SetArrayLength allows for.
            if (const double n = ToNumber(value); !std::isnan(n))
                SetArrayLength(o, ToInt32(n));
            return;
        }
        // Any other whole number names a property of its own that still moves the length
        // on by 32-bit rules: past 2^31 it wraps below zero and the elements go.
        if (const std::optional<int32_t> index = WrappedIndex(name); index && *index >= ArrayLength(o))
            SetArrayLength(o, static_cast<int32_t>(static_cast<uint32_t>(*index) + 1u));
    }
    const std::string key = Key(name);
    // Changes the chain and stores no property. A value that is no object leaves the object
    // without a prototype, and a watcher on the name is not asked.
    if (key == "__proto__") {
        o->proto = value.AsObject();
        return;
    }
    Object* holder = nullptr;
    Property* p = FindInChain(o, name, &holder);
    // Watchers belong to the object itself and are kept by key, so they work for names it does not
    // have yet.
    if (!o->watchers.count(key)) {
        Store(o, name, value, p, holder);
        return;
    }
    Value stored;
    std::optional<ScriptThrow> thrown;
    try {
        stored = CallWatcher(o, name, p, value);
    } catch (ScriptThrow& t) {
        thrown = std::move(t);   // the assignment goes on with undefined, then the throw
    }
    p = FindInChain(o, name, &holder);   // the watcher may have changed the object
    Store(o, name, stored, p, holder);
    if (thrown)
        throw *thrown;
}

// Calls the watcher unless the property's accessors are too deep already; it gets the value
// under any getter, which it does not call.
Value Machine::CallWatcher(Object* o, const std::string& name, Property* p, const Value& value)
{
    const std::string key = Key(name);
    // A copy, because the callback may remove or replace its own watcher while it runs.
    const Object::Watcher watcher = o->watchers[key];
    Property* own = FindOwn(o, name);
    // The callback gets the name as first spelled, the old value, the new one and the data given
    // with the watcher; what it returns is stored in place of the new value.
    std::vector<Value> args{Value(p ? p->name : name), p ? p->value : Value(), value, watcher.userData};
    Value result;
    // When nested too deep, as when a callback assigns to the property it watches, the new value
    // is stored unchanged.
    if (!CallAccessor({o, key, own ? own->order : 0}, watcher.callback, o, args, result))
        return value;
    return result;
}

// Writes a value found or not on the object or its prototypes (p, held by holder): through
// a setter, to a display property or as the object's own.
void Machine::Store(Object* o, const std::string& name, const Value& value, Property* p, Object* holder)
{
    if (p && p->setter) {
        // The value stays under the accessors: a getter or setter skipped further in reads
        // and writes it; the outermost write leaves it last.
        std::vector<Value> args{value};
        Value ignored;
        const uint64_t order = p->order;
        if (CallAccessor({holder, Key(name), order}, p->setter, o, args, ignored)) {
            // Looked up again, as the setter may have deleted the property. An equal order number
            // shows it is still the same one, not another made under that name.
            p = FindOwn(holder, name);
            if (p && p->order != order)
                p = nullptr;
        }
        if (p)
            p->value = value;
        return;
    }
    if (p && p->getter)
        return;   // a property with a getter only is read-only, inherited too
    // An own property of that name takes the write, but an inherited one does not keep it from the
    // display property.
    if (o->display && !(p && holder == o)) {
        const int index = DisplayPropertyIndex(name);
        if (index >= 0) {
            o->display->SetDisplayProperty(*this, static_cast<DisplayProperty>(index), value);
            return;
        }
    }
    // A write to a read-only property is dropped silently and raises nothing in the script.
    if (p && holder == o) {
        if (!(p->flags & kReadOnly))
            p->value = value;
        return;
    }
    // An inherited value is left alone: the assignment makes an own property that hides it from
    // now on.
    Property& fresh = o->properties[Key(name)];
    fresh.name = name;
    fresh.value = value;
    fresh.order = ++m_order;
}

void Machine::SetHidden(Object* o, const std::string& name, const Value& value)
{
    // Hidden means left out of for-in; a script can still read and, unless other flags forbid it,
    // change it.
    DefineOwn(o, name, value).flags |= kDontEnum;
}

// Stores past setters, watchers, read-only flags and array elements, which makes it fit for
// setting up objects but not for carrying out a script's assignment.
Property& Machine::DefineOwn(Object* o, const std::string& name, const Value& value)
{
    Property& p = o->properties[Key(name)];
    // An empty name marks an entry the map has just made. An existing property keeps its order and
    // flags, and gets only the new value.
    if (p.name.empty()) {
        p.name = name;
        p.order = ++m_order;
    }
    p.value = value;
    return p;
}

bool Machine::Delete(Object* o, const std::string& name)
{
    if (o == nullptr)
        return false;
    // A deleted element leaves a hole, so the length and the other indexes stay. A hole passes on
    // to the named properties.
    if (const long long i = o->isArray ? ArrayIndex(name) : -1;
        i >= 0 && i < static_cast<long long>(o->elements.size()) && !o->elements[static_cast<size_t>(i)].IsHole()) {
        Object::ElementInfo& info = ElementAt(o, static_cast<size_t>(i));
        if (info.flags & kDontDelete)
            return false;
        o->elements[static_cast<size_t>(i)] = Hole{};
        // Clears the order with the flags, so an element written here later counts as new.
        info = {};
        return true;
    }
    auto it = o->properties.find(Key(name));
    // Only own properties are looked at: deleting an inherited name gives false and leaves the
    // prototype as it is.
    if (it == o->properties.end() || (it->second.flags & kDontDelete))
        return false;
    o->properties.erase(it);
    return true;
}

std::vector<std::string> Machine::EnumerableNames(Object* o)
{
    std::vector<std::string> names;
    // Keys met so far, from the object upwards, so a name hidden by a nearer object is not listed
    // again.
    std::vector<std::string> seen;
    // A display object lists the objects it shows by their names too.
    if (o->display)
        for (std::string& child : o->display->ChildNames())
            if (o->properties.find(Key(child)) == o->properties.end()) {
                seen.push_back(Key(child));
                names.push_back(std::move(child));
            }
    int steps = 0;
    for (Object* p = o; p != nullptr && steps < kMaxPrototypeChain; p = p->proto, ++steps) {
        // Elements and named properties together, in the order they were made.
        std::vector<std::pair<uint64_t, std::string>> own;
        for (const auto& [key, prop] : p->properties) {
            if (std::find(seen.begin(), seen.end(), key) != seen.end())
                continue;
            // Noted even when the property itself is not listed: a hidden one nearer the object
            // also hides an enumerable one further up.
            seen.push_back(key);
            if (!(prop.flags & kDontEnum))
                own.emplace_back(prop.order, prop.name);
        }
        if (p->isArray)
            for (size_t i = 0; i < p->elements.size(); ++i) {
                // The info may be shorter than the elements after the length was raised; such an
                // element counts as having no flags.
                const Object::ElementInfo info = i < p->elementInfo.size() ? p->elementInfo[i] : Object::ElementInfo{};
                if (!p->elements[i].IsHole() && !(info.flags & kDontEnum))
                    own.emplace_back(info.order, std::to_string(i));
            }
        // Sorted within one object only, so names of the object come before those of its
        // prototype. Elements 0 and 1 made with a property "x" in between come out as 0, x, 1.
        std::stable_sort(own.begin(), own.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [order, name] : own)
            names.push_back(std::move(name));
    }
    return names;
}

Value Machine::GetMember(const Value& base, const std::string& name)
{
    if (Object* o = base.AsObject()) {
        // A script may hold the object of a clip that is gone; the clip now at the same path
        // answers for it, or nothing does.
        o = LiveClip(o);
        return o ? Get(o, name) : Value();
    }
    if (base.IsString()) {
        if (name == "length")
            return static_cast<double>(base.String().size());
        // The member is read straight from the prototype, with no String object made for the
        // lookup.
        return Get(stringPrototype, name);
    }
    if (base.IsNumber())
        return Get(numberPrototype, name);
    if (base.IsBool())
        return Get(booleanPrototype, name);
    return {};
}

void Machine::SetMember(const Value& base, const std::string& name, const Value& value)
{
    // LiveClip passes null through, so a write to a number, a text or undefined is dropped, as is
    // one to a gone clip with none in its place.
    if (Object* o = LiveClip(base.AsObject()))
        Set(o, name, value);
}

// Conversions.

// An object's conversion method (valueOf, toString): looked up without __resolve.
static Value ConversionMethod(Machine& m, Object* o, const char* method)
{
    return o->display || m.FindInChain(o, method) ? m.Get(o, method) : Value();
}

// What an object's method (valueOf, toString) gives called on it; nothing when it has no
// such function.
static std::optional<Value> CallConversion(Machine& m, Object* o, const char* method)
{
    const Value f = ConversionMethod(m, o, method);
    Object* fn = f.AsObject();
    // Nothing and undefined are different answers: the first means there is no method to call, and
    // ToPrimitive and AddOperand go on differently for it.
    if (fn == nullptr || !fn->IsFunction())
        return std::nullopt;
    std::vector<Value> none;
    return m.Call(f, o, none);
}

// An object (not a function, nor one the Function class made) with neither valueOf nor
// toString nor __resolve, as one without prototype: its primitive is undefined.
static bool WithoutConversions(Machine& m, Object* o)
{
    const auto callable = [&](const char* method) {
        Object* f = ConversionMethod(m, o, method).AsObject();
        return f && f->IsFunction();
    };
    return !o->IsFunction() && o->className != "Function" && !callable("valueOf") && !callable("toString") &&
           m.FindInChain(o, "__resolve") == nullptr;
}

Value Machine::ToPrimitive(const Value& v, bool preferString)
{
    if (!v.IsObject())
        return v;
    Object* o = LiveClip(v.AsObject());
    if (o == nullptr)
        return std::string();   // a clip gone with none in its place names nothing
    const char* order[2] = {"valueOf", "toString"};
    // Dates turn into text first even where a number would do; others start with valueOf.
    if (preferString || o->className == "Date")
        std::swap(order[0], order[1]);
    bool anyMethod = false;
    // When valueOf gives an object, such as the object itself, toString is tried next. A method
    // that is missing is skipped, and anyMethod remembers whether either was there.
    for (const char* method : order) {
        const std::optional<Value> r = CallConversion(*this, o, method);
        anyMethod = anyMethod || r.has_value();
        if (r && r->IsPrimitive())
            return *r;
    }
    // An object with neither method (one without a prototype) reads as undefined; one whose
    // methods give objects by its type: a function as "[type Function]".
    if (!anyMethod)
        return Value();
    if (o->IsFunction())
        return std::string("[type Function]");
    return std::string("[type Object]");
}

// A clip counts as NaN wherever a number is wanted, whatever its valueOf gives.
static bool IsClipObject(const Value& v)
{
    // Goes by the class name and not by display, so it holds for a clip that is gone as well.
    const Object* o = v.AsObject();
    return o && o->className == "MovieClip";
}

double Machine::ToNumber(const Value& v)
{
    if (v.IsNumber())
        return v.Number();
    // An unset variable counts as 0 in sums below version 7 and spoils them with NaN from 7 on.
    if (v.IsUndefined() || v.IsNull())
        return m_version >= 7 ? std::nan("") : 0;
    if (v.IsBool())
        return v.Bool() ? 1 : 0;
    if (v.IsString())
        return TextToNumber(v.String(), m_version);
    if (IsClipObject(v))
        return std::nan("");
    Value p = ToPrimitive(v);
    if (p.IsObject())
        return std::nan("");
    // ToPrimitive leaves a text, number or the like, so this goes one level deeper at most: a
    // toString giving "12" ends as 12.
    return ToNumber(p);
}

std::string Machine::ToString(const Value& v)
{
    if (v.IsString())
        return v.String();
    if (v.IsNumber())
        return NumberToText(v.Number());
    // Joining an unset variable to a text adds nothing below version 7 and the word "undefined"
    // from then on.
    if (v.IsUndefined())
        return m_version >= 7 ? "undefined" : "";
    if (v.IsNull())
        return "null";
    if (v.IsBool())
        return m_version >= 5 ? (v.Bool() ? "true" : "false") : (v.Bool() ? "1" : "0");
    // A clip reads as its path; another object as what its toString gives when that is a
    // text, otherwise by its type.
    Object* o = LiveClip(v.AsObject());
    if (o == nullptr)
        return "";   // a clip gone with none in its place names nothing
    if (o->display && o->className == "MovieClip")
        return o->display->TargetPath();
    const Value method = ConversionMethod(*this, o, "toString");
    if (Object* f = method.AsObject(); f && f->IsFunction()) {
        std::vector<Value> none;
        const Value text = Call(method, o, none);
        // A toString that gives a number is not converted further; the object then reads by its
        // type.
        if (text.IsString())
            return text.String();
    } else if (WithoutConversions(*this, o)) {
        // Goes back through the rule for undefined, so the text depends on the version.
        return ToString(Value());
    }
    return o->IsFunction() ? "[type Function]" : "[type Object]";
}

bool Machine::ToBoolean(const Value& v)
{
    if (v.IsBool())
        return v.Bool();
    if (v.IsNumber())
        return !std::isnan(v.Number()) && v.Number() != 0;
    if (v.IsString()) {
        // From 7 on "0" is true because it is not empty. Below that the text is read as a number:
        // "0" and "abc" are false, "5" is true.
        if (m_version >= 7)
            return !v.String().empty();
        const double n = TextToNumber(v.String(), m_version);
        return !std::isnan(n) && n != 0;
    }
    if (v.IsObject())
        return true;
    return false;
}

Object* Machine::ToObject(const Value& v)
{
    if (Object* o = v.AsObject())
        return o;
    Object* proto = v.IsString() ? stringPrototype : v.IsNumber() ? numberPrototype : v.IsBool() ? booleanPrototype : nullptr;
    // Undefined and null have no object form, so callers must expect null.
    if (proto == nullptr)
        return nullptr;
    // Each call makes a new object: two boxes of the same text are not the same object.
    Object* box = NewObject(proto);
    box->className = v.IsString() ? "String" : v.IsNumber() ? "Number" : "Boolean";
    box->primitive = v;
    return box;
}

std::string Machine::TypeOf(const Value& v)
{
    if (v.IsUndefined())
        return "undefined";
    if (v.IsNull())
        return "null";
    if (v.IsBool())
        return "boolean";
    if (v.IsNumber())
        return "number";
    if (v.IsString())
        return "string";
    Object* o = v.AsObject();
    // A clip's object stays a movie clip once its clip is gone.
    if (o->className == "MovieClip")
        return "movieclip";
    if (o->display)
        return "object";
    return o->IsFunction() ? "function" : "object";
}

// Two objects of clips, one of them gone, that stand for the same clip now.
static bool SameLiveClip(Machine& m, Object* a, Object* b)
{
    // Two different objects that both still have a display stand for different clips, so no path
    // has to be followed.
    if (a->display && b->display)
        return false;
    // The test for null keeps two gone clips with nothing at their paths from counting as equal.
    Object* live = m.LiveClip(a);
    return live && live == m.LiveClip(b);
}

bool Machine::StrictEquals(const Value& a, const Value& b)
{
    // Undefined equals undefined and null equals null, but not each other; LooseEquals lets them
    // match.
    if (a.IsUndefined() || a.IsNull())
        return a.IsUndefined() == b.IsUndefined() && a.IsNull() == b.IsNull();
    if (a.IsNumber() && b.IsNumber())
        return a.Number() == b.Number();
    if (a.IsString() && b.IsString())
        return a.String() == b.String();
    if (a.IsBool() && b.IsBool())
        return a.Bool() == b.Bool();
    if (a.IsObject() && b.IsObject())
        return a.AsObject() == b.AsObject() || SameLiveClip(*this, a.AsObject(), b.AsObject());
    return false;
}

// Version 5 compares objects by what their valueOf gives (an object without one as
// undefined): two boxed numbers of one value are equal.
static Value ValueOfForVersion5(Machine& m, const Value& v)
{
    Object* o = v.AsObject();
    return o ? CallConversion(m, o, "valueOf").value_or(Value()) : v;
}

bool Machine::LooseEquals(const Value& a, const Value& b)
{
    // Reached for pairs not already identical. If one valueOf still gives an object and the other
    // side does not, neither return applies and the ordinary rules below decide on the original
    // operands.
    if (m_version < 6 && (a.IsObject() || b.IsObject()) && !StrictEquals(a, b)) {
        const Value pa = ValueOfForVersion5(*this, a), pb = ValueOfForVersion5(*this, b);
        if (pa.IsPrimitive() && pb.IsPrimitive())
            return LooseEquals(pa, pb);
        if (pa.IsObject() && pb.IsObject())
            return pa.AsObject() == pb.AsObject();
    }
    // An object has none of these kinds, so two objects also count as one type and are compared by
    // identity.
    const bool sameType = a.IsUndefined() == b.IsUndefined() && a.IsNull() == b.IsNull() &&
                          a.IsBool() == b.IsBool() && a.IsNumber() == b.IsNumber() && a.IsString() == b.IsString();
    // Versions before 7 take NaN as equal to itself.
    if (sameType && m_version < 7 && a.IsNumber() && std::isnan(a.Number()) && std::isnan(b.Number()))
        return true;
    if (sameType)
        return StrictEquals(a, b);
    // Undefined and null match each other here; further down they match no number, text or
    // boolean, so undefined == 0 is false in every version.
    if (a.IsNullish() && b.IsNullish())
        return true;
    if (a.IsNullish() && b.IsObject())
        return WithoutConversions(*this, b.AsObject());
    if (b.IsNullish() && a.IsObject())
        return WithoutConversions(*this, a.AsObject());
    if (a.IsNullish() || b.IsNullish())
        return false;
    if (a.IsNumber() && b.IsString())
        return a.Number() == ToNumber(b);
    if (a.IsString() && b.IsNumber())
        return ToNumber(a) == b.Number();
    // true == "1" becomes 1 == "1" and then 1 == 1, which holds; true == "true" becomes 1 against
    // a text that is no number and fails.
    if (a.IsBool())
        return LooseEquals(Value(a.Bool() ? 1.0 : 0.0), b);
    if (b.IsBool())
        return LooseEquals(a, Value(b.Bool() ? 1.0 : 0.0));
    // ToPrimitive does not give an object back, so the comparison cannot return to this branch for
    // the same operand.
    if (a.IsObject() && !b.IsObject())
        return LooseEquals(ToPrimitive(a), b);
    if (b.IsObject() && !a.IsObject())
        return LooseEquals(a, ToPrimitive(b));
    return false;
}

// Texts compare by their characters; a surrogate pair (as CESU-8 writes it) is the one
// character past U+FFFF it stands for.
std::vector<uint32_t> Machine::ComparedCharacters(const std::string& text) const
{
    std::vector<uint32_t> codes = Characters(text, m_version);
    std::vector<uint32_t> joined;
    joined.reserve(codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        const uint32_t c = codes[i];
        // Unjoined, a character past U+FFFF would sort by its first half and so before U+FF5E. The
        // pair D83D, DE00 gives 10000 + F400 + 200 in hexadecimal, which is 1F600. The length is
        // tested before the second half is read.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < codes.size() && codes[i + 1] >= 0xDC00 && codes[i + 1] <= 0xDFFF) {
            joined.push_back(0x10000 + ((c - 0xD800) << 10) + (codes[i + 1] - 0xDC00));
            ++i;
        } else {
            // Half a pair alone is kept as it is, so texts that differ only there still differ.
            joined.push_back(c);
        }
    }
    return joined;
}

Value Machine::LessThan(const Value& a, const Value& b)
{
    // A clip is NaN without its valueOf being called. The left operand is converted first, the
    // reverse of Add.
    const Value pa = IsClipObject(a) ? Value(std::nan("")) : ToPrimitive(a);
    const Value pb = IsClipObject(b) ? Value(std::nan("")) : ToPrimitive(b);
    // Two texts compare by characters, so "10" < "9" is true; as soon as one side is a number both
    // are numbers, and "10" < 9 is false.
    if (pa.IsString() && pb.IsString())
        return ComparedCharacters(pa.String()) < ComparedCharacters(pb.String());
    const double x = ToNumber(pa);
    const double y = ToNumber(pb);
    // Undefined, not false, so that the caller can tell a comparison with NaN from one that does
    // not hold.
    if (std::isnan(x) || std::isnan(y))
        return {};
    return x < y;
}

// An operand of + through its valueOf (a Date through its toString); an object when valueOf
// gives one.
static Value AddOperand(Machine& m, const Value& v)
{
    if (!v.IsObject())
        return v;
    Object* o = m.LiveClip(v.AsObject());
    if (o == nullptr)
        return std::string();   // a clip gone with none in its place names nothing
    if (o->className == "Date")
        return m.ToPrimitive(v);
    // Without a valueOf function the object goes through ToPrimitive, which asks its toString or
    // gives undefined.
    const std::optional<Value> r = CallConversion(m, o, "valueOf");
    if (!r)
        return m.ToPrimitive(v);
    // The operand itself is handed back when valueOf gives an object, so that Add can still turn
    // it into a text if the other side is one.
    return r->IsPrimitive() ? *r : v;
}

// The number of an operand of +: an object left over is asked its valueOf once more, never
// its toString.
static double AddNumber(Machine& m, const Value& v)
{
    if (!v.IsObject())
        return m.ToNumber(v);
    const Value r = AddOperand(m, v);
    return r.IsPrimitive() ? m.ToNumber(r) : std::nan("");
}

// a + b: the operands' values right to left; texts join when either is a text, numbers add
// otherwise.
Value Machine::Add(const Value& a, const Value& b)
{
    // Right before left, which a script can notice when both valueOf methods change something.
    const Value pb = AddOperand(*this, b);
    const Value pa = AddOperand(*this, a);
    // 1 + "2" joins to "12". Only the joined text is measured, as the operands were made before.
    if (pa.IsString() || pb.IsString())
        return CheckedText(ToString(pa) + ToString(pb));
    return AddNumber(*this, pa) + AddNumber(*this, pb);
}

std::string Machine::CheckedText(std::string text)
{
    CheckTextLength(text.size());
    return text;
}

void Machine::CheckTextLength(size_t length) const
{
    // The length is in bytes, and a text of exactly the limit passes.
    if (length > m_limits.maxTextLength)
        throw ScriptAbort{"A script made a text too long and was stopped."};
}

bool Machine::InstanceOf(const Value& v, Object* constructor)
{
    Object* o = v.AsObject();
    if (o == nullptr || constructor == nullptr)
        return false;
    // Read through Get, so a prototype set on the constructor later is the one that counts, even
    // for objects made earlier.
    Object* proto = Get(constructor, "prototype").AsObject();
    if (proto == nullptr)
        return false;
    std::vector<Object*> seen;
    // Starts one step up: an object is no instance through being the prototype itself.
    return ChainReaches(o->proto, constructor, proto, seen);
}

// A prototype chain from start that holds proto, or implements the constructor through an
// interface (which may extend or implement others in turn); each interface looked at once.
bool Machine::ChainReaches(Object* start, Object* constructor, Object* proto, std::vector<Object*>& seen)
{
    int steps = 0;
    for (Object* p = start; p != nullptr && steps < kMaxPrototypeChain; p = p->proto, ++steps) {
        if (p == proto)
            return true;
        for (Object* i : p->interfaces) {
            if (i == constructor)
                return true;
            // seen is shared by the whole recursion, so interfaces that refer to each other in a
            // circle end, and at most 256 are followed in all.
            if (std::find(seen.begin(), seen.end(), i) != seen.end() || seen.size() >= 256)
                continue;
            seen.push_back(i);
            // Taken without running a getter, so no script code runs while the chain is walked.
            Property* ip = FindOwn(i, "prototype");
            if (ip && !ip->getter && ChainReaches(ip->value.AsObject(), constructor, proto, seen))
                return true;
        }
    }
    return false;
}

// Calls.

Value Machine::Call(const Value& function, const Value& self, std::vector<Value>& args, Object* home)
{
    Object* f = function.AsObject();
    // Taken and cleared at once, so the mark RunConstructor leaves reaches this call alone and not
    // those a native function makes in turn.
    const bool constructs = std::exchange(m_callConstructs, false);
    // Calling something that is no function gives undefined and no error; the arguments have been
    // evaluated by then.
    if (f == nullptr || !f->IsFunction())
        return {};
    if (m_depth >= m_limits.maxCallDepth)
        throw ScriptAbort{"256 levels of recursion were exceeded in one action list.", true};
    // Lowers the depth when a script throws too, or later runs would start with less room.
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(m_depth);
    try {
        if (f->native)
            return f->native(*this, self, args);
        // Put back just for RunFunction, which takes it again as the first thing its code can see
        // of being a constructor.
        m_callConstructs = constructs;
        return RunFunction(f, self, args, home);
    } catch (ScriptThrow& t) {
        // Marks that the exception has crossed a call before passing it on. A ScriptAbort goes
        // through untouched.
        t.fromCall = true;
        throw;
    }
}

Value Machine::Construct(const Value& constructor, std::vector<Value>& args)
{
    Object* f = constructor.AsObject();
    if (f == nullptr || !f->IsFunction())
        return {};
    // Such a class makes its own object, so none is prepared here and this is undefined. The depth
    // is tested here because this way does not pass through Call.
    if (f->nativeConstruct) {
        if (m_depth >= m_limits.maxCallDepth)
            throw ScriptAbort{"256 levels of recursion were exceeded in one action list.", true};
        return f->nativeConstruct(*this, Value(), args);
    }
    // A "prototype" that is no object leaves the new object without one.
    Object* o = NewObject(Get(f, "prototype").AsObject());
    // What the constructor returns is ignored: `new` gives the object made here.
    RunConstructor(f, o, args);
    return o;
}

void Machine::RunConstructor(Object* constructor, Object* self, std::vector<Value>& args)
{
    SetHidden(self, "__constructor__", constructor);
    // Below version 7 the object itself holds "constructor", instead of finding it on the
    // prototype alone.
    if (m_version < 7)
        SetHidden(self, "constructor", constructor);
    // Tells RunFunction where super begins. It comes from the constructor being run, as self may
    // have a different prototype.
    Object* home = Get(constructor, "prototype").AsObject();
    // Must be set after the Get above: a getter run there goes through Call, which would use up
    // the mark.
    m_callConstructs = true;
    Call(constructor, self, args, home);
}

Object* Machine::RegisteredClass(const std::string& linkageName, int version) const
{
    const std::map<std::string, Object*>& registered = m_registered[ClassSet(version)];
    auto it = registered.find(Key(linkageName));
    return it == registered.end() ? nullptr : it->second;
}

void Machine::RegisterClass(const std::string& linkageName, Object* constructor)
{
    const size_t set = ClassSet(m_version);
    if (constructor) {
        m_registered[set][Key(linkageName)] = constructor;
        // Kept beside the constructor for ClassAlias: the name as spelled, and an order number
        // that rises with each registration.
        m_registeredNames[set][Key(linkageName)] = {linkageName, ++m_order};
    } else {
        // Registering null takes the name away; both maps change together, which ClassAlias relies
        // on.
        m_registered[set].erase(Key(linkageName));
        m_registeredNames[set].erase(Key(linkageName));
    }
}

std::optional<std::string> Machine::ClassAlias(Object* constructor) const
{
    std::optional<std::string> alias;
    uint64_t latest = 0;
    const size_t set = ClassSet(m_version);
    for (const auto& [key, registered] : m_registered[set]) {
        const auto& [name, order] = m_registeredNames[set].at(key);
        // One constructor may be registered under several names, and the latest wins: with orders
        // 10 and 25 the name of 25 is returned, whatever the order of the keys.
        if (registered == constructor && order >= latest) {
            alias = name;
            latest = order;
        }
    }
    return alias;
}

Value Machine::CallMethod(const Value& reference, const std::string& name, std::vector<Value>& args)
{
    // A gone clip's methods run on the clip now at its path; with none there, on its own
    // object (valueOf then gives null).
    Object* live = LiveClip(reference.AsObject());
    const Value base = live ? Value(live) : reference;
    Object* holder = nullptr;
    if (Object* o = base.AsObject()) {
        // Finds the object the method sits on, which becomes its home, so super in it starts one
        // above that. With C over B over A, a super.m() run from B without this would take the
        // home from this, C's prototype, find B's method again and never end.
        FindInChain(o, name, &holder);
        if (o->superThis) {
            // super.method(): looked up above the class, called on this.
            Object* start = o->proto;
            Value f = start ? Get(start, name) : Value();
            FindInChain(start, name, &holder);
            return Call(f, o->superThis, args, holder);
        }
    }
    // A text or number stays as it is when used as this; no object is made for the call.
    Value f = base.IsObject() ? Get(base.AsObject(), name) : GetMember(base, name);
    return Call(f, base, args, holder);
}

// Targets.

std::optional<Value> Machine::FollowPath(Object* start, DisplayHost* rootOf, const std::string& path)
{
    // Nothing as a result means the path led nowhere, while an undefined value means its last name
    // was followed and held nothing. "" gives start itself.
    Value at(start);
    size_t i = 0;
    bool slashPath = false;   // once a slash is seen, a dot is part of a name
    bool first = true;        // no name followed yet
    // A leading slash starts at the root whatever start is, and makes dots part of names at once.
    if (!path.empty() && path[0] == '/') {
        at = DisplayObject(rootOf ? rootOf->RootHost() : nullptr);
        i = 1;
        slashPath = true;
    }
    while (i < path.size()) {
        while (i < path.size() && path[i] == ':')
            ++i;   // "a::b" is "a:b"
        if (i >= path.size())
            break;
        // A value that is no object can end a path but cannot be gone through.
        Object* o = at.AsObject();
        if (o == nullptr)
            return std::nullopt;
        const std::string_view rest(path.data() + i, path.size() - i);
        // ".." means the parent only where a part begins; after a dot, as in "a..b", it is not
        // taken so.
        const bool partStart = i == 0 || path[i - 1] == '/' || path[i - 1] == ':';
        if (partStart && (rest == ".." || rest.starts_with("../") || rest.starts_with("..:"))) {
            slashPath = slashPath || (rest.size() > 2 && rest[2] == '/');
            first = false;
            // Skips the two dots and the separator. For a path ending in ".." this lands past the
            // end, which the loop condition allows for.
            i += 3;
            DisplayHost* parent = o->display ? o->display->ParentHost() : nullptr;
            if (parent == nullptr)
                return std::nullopt;
            at = DisplayObject(parent);
            continue;
        }
        // "a.b/c" gives a, b and c, as the dot comes before the slash; "a/b.c" gives a and then
        // one child named "b.c".
        size_t j = i;
        for (; j < path.size(); ++j) {
            const char c = path[j];
            if (c == ':' || (c == '.' && !slashPath))
                break;
            if (c == '/') {
                slashPath = true;
                break;
            }
        }
        const std::string name = path.substr(i, j - i);
        // An empty name is passed over, but one first (".a") or between two slashes names
        // nothing.
        if (name.empty()) {
            // "a//b" and ".a" fail, while "a..b" reads as a.b. Once first is false at least one
            // part was passed, so path[i - 1] is in range.
            if (first || (j < path.size() && path[j] == '/' && path[i - 1] == '/'))
                return std::nullopt;
            i = j + 1;
            continue;
        }
        first = false;
        i = j + 1;
        // Children by name first, then members (a variable may hold a clip).
        DisplayHost* child = o->display ? o->display->ChildNamed(name, m_version >= 7) : nullptr;
        // Members go through Get, so following a path may run a getter or __resolve.
        at = child ? Value(DisplayObject(child)) : Get(o, name);
    }
    return at;
}

DisplayHost* Machine::ResolveTarget(DisplayHost* from, const std::string& path, bool warnPrimitive)
{
    if (from == nullptr)
        return nullptr;
    // An empty path stays at from, so from is the target.
    const std::optional<Value> reached = FollowPath(DisplayObject(from), from, path);
    if (!reached)
        return nullptr;
    if (const Object* o = reached->AsObject())
        return o->display;
    // The Flash Player says so in its log when a path leads to a text or a number.
    if (warnPrimitive && m_version >= 5 && !reached->IsNullish())
        m_host.Trace("Parameters of primitive types are no longer coerced into the required type - Object.");
    return nullptr;
}

DisplayHost* Machine::TargetOf(DisplayHost* from, const Value& v)
{
    // A clip's object names its clip; any other object names the path its text gives.
    if (Object* o = v.AsObject(); o && (o->display || !o->displayPath.empty())) {
        // A gone clip leads to the one now at its path, and a null display is never read through
        // it.
        o = LiveClip(o);
        return o ? o->display : nullptr;
    }
    // Has to be caught before the conversion: below version 7 undefined turns into an empty text,
    // and that path would name from itself.
    if (v.IsUndefined())
        return nullptr;
    return ResolveTarget(from, ToString(v), true);
}

Object* Machine::LiveClip(Object* o)
{
    // Living clips and objects that never were clips come back unchanged, so callers may pass any
    // object or null.
    if (o == nullptr || o->display || o->displayPath.empty())
        return o;
    // The stored path is followed from level 0 and not from the running clip, so the answer is the
    // same wherever it is asked.
    DisplayHost* now = ResolveTarget(m_host.Level(0), o->displayPath);
    return now ? DisplayObject(now) : nullptr;
}

Value Machine::LiveValue(const Value& v)
{
    if (!v.IsObject())
        return v;
    Object* o = LiveClip(v.AsObject());
    // A gone clip becomes undefined here, where LiveClip gives null.
    return o ? Value(o) : Value();
}

// Garbage collection.

void Machine::MarkValue(const Value& v)
{
    if (Object* o = v.AsObject())
        Mark(o);
}

void Machine::Mark(Object* o)
{
    // A list of work in place of recursion: a script can chain objects far deeper than the C++
    // stack would bear.
    std::vector<Object*> work{o};
    while (!work.empty()) {
        Object* p = work.back();
        work.pop_back();
        // Null entries may be pushed freely below, and objects already marked end loops of
        // references.
        if (p == nullptr || p->marked)
            continue;
        p->marked = true;
        // Every pointer to another object has to be pushed from here on; a new field of Object
        // that is left out would have its object freed while still in use.
        work.push_back(p->proto);
        for (auto& [key, prop] : p->properties) {
            work.push_back(prop.value.AsObject());
            work.push_back(prop.getter);
            work.push_back(prop.setter);
        }
        for (const Value& e : p->elements)
            work.push_back(e.AsObject());
        for (Object* s : p->scope)
            work.push_back(s);
        for (Object* s : p->extraRefs)
            work.push_back(s);
        for (auto& [key, watcher] : p->watchers) {
            work.push_back(watcher.callback);
            work.push_back(watcher.userData.AsObject());
        }
        for (Object* s : p->interfaces)
            work.push_back(s);
        work.push_back(p->primitive.AsObject());
        work.push_back(p->superThis);
        work.push_back(p->superHome);
        work.push_back(p->targetObject);
    }
}

void Machine::CollectGarbage()
{
    // Values left on the stack last until the frame's end.
    if (m_runs == 0)
        m_idleStack.clear();
    // Running code holds objects in C++ variables the marking cannot see. Between runs the work is
    // put off until the heap has grown enough.
    if (m_runs > 0 || m_heap.size() < m_collectAt)
        return;
    for (auto& o : m_heap)
        o->marked = false;
    // The set in use may be newer than its saved copy, or not saved at all until a version change,
    // so it is marked along with both copies.
    for (const BuiltIns& builtIns : {CurrentBuiltIns(), m_builtIns[0], m_builtIns[1]})
        for (Object* o : builtIns)
            Mark(o);
    for (Object* o : pinned)
        Mark(o);
    for (const auto& registered : m_registered)
        for (const auto& [name, constructor] : registered)
            Mark(constructor);
    m_host.MarkRoots([this](Object* o) { Mark(o); });
    // Moves the living to the front in no particular order, then frees the rest; nothing may
    // depend on places in m_heap.
    auto alive = std::partition(m_heap.begin(), m_heap.end(), [](const auto& o) { return o->marked; });
    m_heap.erase(alive, m_heap.end());
    // 1000 living objects set the next collection at 4096, 5000 at 10000, so its cost stays in
    // proportion to what scripts make.
    m_collectAt = std::max<size_t>(4096, m_heap.size() * 2);
}

}  // namespace rwplayer::avm1

namespace rwplayer::avm1 {

namespace {

// DefineFunction2's preload and suppress flags.
enum Function2Flag : uint16_t {
    // Preloading puts a value into the next free register; suppressing keeps it from being given
    // at all. RunFunction fills registers in the order this, arguments, super, root, parent,
    // global, which compiled code counts on.
    kPreloadThis = 0x0001,
    kSuppressThis = 0x0002,
    kPreloadArguments = 0x0004,
    kSuppressArguments = 0x0008,
    kPreloadSuper = 0x0010,
    kSuppressSuper = 0x0020,
    kPreloadRoot = 0x0040,
    kPreloadParent = 0x0080,
    kPreloadGlobal = 0x0100,
};

// Counts a run under way so that no collection happens inside it.
struct RunGuard {
    int& runs;
    // A count and not a flag, since runs nest; collection waits for the outermost to end.
    explicit RunGuard(int& r) : runs(r) { ++runs; }
    ~RunGuard() { --runs; }
};

// Gives a variable another value while it lives, the one it had back at its end.
template <typename T>
class ScopedValue {
public:
    // The old value is copied before the new one is set. Scopes on one variable have to end in the
    // reverse order of their start, as local variables do.
    ScopedValue(T& variable, T value) : m_variable(variable), m_outer(variable) { m_variable = value; }
    ~ScopedValue() { m_variable = m_outer; }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& m_variable;
    T m_outer;
};

}  // namespace

uint32_t Machine::Random()
{
    m_random = m_random * 1103515245u + 12345u;
    // Gives 0 to 16777215. The lowest eight bits are dropped because in a generator of this kind
    // they repeat after a few steps.
    return (m_random >> 8) & 0xFFFFFF;
}

Value Machine::RunFunction(Object* function, const Value& self, std::vector<Value>& args, Object* home)
{
    // Needs a function with script code; Call has dealt with native ones before.
    const ScriptCode& code = *function->code;
    // Comes before the first object is made, as locals, arguments and super are held by C++
    // variables alone.
    RunGuard guard(m_runs);
    Activation a;
    a.bytes = code.bytes;
    for (size_t i = 0; i < function->scope.size(); ++i)
        a.scope.push_back({function->scope[i], i < function->scopeTargets.size() && function->scopeTargets[i]});
    // Without a prototype, so that looking for a variable among the locals finds no inherited
    // members. Pushed last, it is the innermost scope.
    Object* locals = NewObject(nullptr);
    a.scope.push_back({locals, false});
    a.locals = locals;
    a.target = a.baseTarget = function->targetObject;
    // Null when the function has no target or its clip is gone; the code then still runs, with
    // root and parent undefined.
    DisplayHost* target = a.target ? a.target->display : nullptr;
    a.self = self;
    // When the caller names no home, the prototype of this stands in for it.
    a.home = home ? home : (self.AsObject() ? self.AsObject()->proto : nullptr);
    a.constants = code.constants;
    // Other functions have four registers. Keeping at least one here makes register 0 exist even
    // if the code asks for none.
    a.registers.resize(code.isFunction2 ? std::max<size_t>(code.registerCount, 1) : 4);

    // Holds a copy of the arguments, so a script changing arguments[0] changes neither the
    // parameter nor the caller's list.
    Object* arguments = NewArray(args);
    SetHidden(arguments, "callee", function);
    // Read before m_runningFunction is changed below, so it still names the function that made the
    // call, or null at the outermost.
    SetHidden(arguments, "caller", m_runningFunction ? Value(m_runningFunction) : Value(Null{}));
    // super stands on the prototype above home and carries this along, so CallMethod can look up
    // there and still call on the same object.
    Object* super = NewObject(a.home ? a.home->proto : nullptr);
    super->className = "Super";
    super->superThis = self.AsObject();
    super->superHome = a.home;

    const uint16_t flags = code.isFunction2 ? code.flags : 0;
    // Preloading starts at 1, with no gaps: a function preloading this and root has them in 1 and
    // 2. Values with no register left are dropped.
    size_t reg = 1;
    auto preload = [&](uint16_t flag, const Value& v) {
        if ((flags & flag) && reg < a.registers.size())
            a.registers[reg++] = v;
    };
    // A suppressed value stays undefined in its register, even when also asked for there;
    // this preloaded or suppressed is no local variable.
    preload(kPreloadThis, (flags & kSuppressThis) ? Value() : self);
    preload(kPreloadArguments, (flags & kSuppressArguments) ? Value() : Value(arguments));
    preload(kPreloadSuper, (flags & kSuppressSuper) ? Value() : Value(super));
    // Tells the interpreter whether `this` may be looked up by name.
    a.thisByName = !(flags & (kPreloadThis | kSuppressThis));
    preload(kPreloadRoot, target ? Value(DisplayObject(target->RootHost())) : Value());
    preload(kPreloadParent, target && target->ParentHost() ? Value(DisplayObject(target->ParentHost())) : Value());
    preload(kPreloadGlobal, global);
    // Made a local only if it was neither put into a register nor suppressed; super follows the
    // same rule.
    if (!(flags & (kSuppressArguments | kPreloadArguments)))
        Set(locals, "arguments", arguments);
    if (!(flags & (kSuppressSuper | kPreloadSuper)))
        Set(locals, "super", super);
    // Comes after preloading, so a parameter given the same register replaces the preloaded value.
    // Missing arguments are undefined, and extra ones are found in arguments alone.
    for (size_t i = 0; i < code.params.size(); ++i) {
        const Value arg = i < args.size() ? args[i] : Value();
        // Register 0 stands for none: the parameter becomes a local variable under its name.
        const uint8_t r = i < code.paramRegisters.size() ? code.paramRegisters[i] : 0;
        if (r != 0) {
            if (r < a.registers.size())
                a.registers[r] = arg;
        } else {
            Set(locals, code.params[i], arg);
        }
    }
    const ScopedValue<Object*> running(m_runningFunction, function);
    const ScopedValue<Object*> runningOn(m_currentTarget, function->targetObject);
    // Takes the mark Call put back and clears it, so functions called from this code do not count
    // as constructors.
    const ScopedValue<bool> constructing(m_inConstructor, std::exchange(m_callConstructs, false));
    // Functions came with version 5: their code runs by its rules in a version 4 movie too.
    const VersionScope functionVersion(*this, std::max(VersionOf(target, code.version), 5));
    Outcome out;
    WithSharedStack(a.stack, [&] { out = Interpreter(*this, a).Run(code.start, code.end); });
    // Code that runs off its end without a return gives undefined.
    return out.flow == Flow::Return ? out.value : Value();
}

void Machine::WithSharedStack(std::vector<Value>& stack, const std::function<void()>& run)
{
    // Values a script leaves behind between runs are kept up to a bound.
    constexpr size_t kMaxIdleStack = 1u << 16;
    // A nested run carries on with the stack of the one around it, and an outermost run with what
    // earlier ones left.
    std::vector<Value>* const outer = m_stack ? m_stack : &m_idleStack;
    // Moved, not copied, so for the time of the run outer is empty and all work has to go through
    // stack.
    stack = std::move(*outer);
    struct GiveBack {
        Machine& m;
        std::vector<Value>& stack;
        std::vector<Value>* outer;
        std::vector<Value>* saved;
        // Hands the values back on a throw as well, and sets m_stack to what it was, null after an
        // outermost run.
        ~GiveBack()
        {
            *outer = std::move(stack);
            m.m_stack = saved;
            // Drops the oldest values, at the bottom: of 65540 the first 4 go. Stacks of nested
            // runs are left whole.
            if (outer == &m.m_idleStack && outer->size() > kMaxIdleStack)
                outer->erase(outer->begin(), outer->end() - static_cast<long>(kMaxIdleStack));
        }
    } giveBack{*this, stack, outer, m_stack};
    // Changed only after giveBack has noted the old pointer.
    m_stack = &stack;
    run();
}

bool Machine::SameClasses(int a, int b) { return ClassSet(a) == ClassSet(b); }

Machine::BuiltIns Machine::CurrentBuiltIns() const
{
    // Keeps the table and the array the same length; a member added to one alone stops the build.
    static_assert(std::size(kBuiltInMembers) == kBuiltInCount);
    BuiltIns builtIns;
    for (size_t i = 0; i < kBuiltInCount; ++i)
        builtIns[i] = this->*kBuiltInMembers[i];
    return builtIns;
}

void Machine::UseBuiltIns(const BuiltIns& builtIns)
{
    for (size_t i = 0; i < kBuiltInCount; ++i)
        this->*kBuiltInMembers[i] = builtIns[i];
}

void Machine::EnterVersion(int version)
{
    const size_t from = ClassSet(m_version), to = ClassSet(version);
    const int outerVersion = m_version;
    m_version = version;
    // Changes within one set, as from 5 to 6, alter the number only and cost nothing.
    if (from == to)
        return;
    // Saved on every change, as the pointers may have been set or replaced since the last one.
    m_builtIns[from] = CurrentBuiltIns();
    if (m_builtIns[to][0] != nullptr) {
        UseBuiltIns(m_builtIns[to]);
        return;
    }
    // Making a set creates many objects and may go over the object limit. Version and pointers are
    // then put back, so that the caller goes on as before.
    try {
        MakeBuiltIns();
    } catch (...) {
        m_version = outerVersion;
        UseBuiltIns(m_builtIns[from]);
        throw;
    }
}

void Machine::MakeBuiltIns()
{
    // Emptied first, so that no object of the new set is built on a prototype of the other one.
    UseBuiltIns({});
    InstallCoreClasses(*this);
    if (installPlayerClasses)
        installPlayerClasses(*this);
    // Stored at the very end: a set that failed half way leaves its slot empty and is tried again
    // at the next change.
    m_builtIns[ClassSet(m_version)] = CurrentBuiltIns();
}

Object* Machine::MovieClipPrototypeFor(int version)
{
    if (version < 4 || SameClasses(version, m_version))
        return movieClipPrototype;
    try {
        // The return value is read while the scope still holds, so it is the other set's
        // prototype; the version goes back after that.
        const VersionScope scope(*this, version);
        return movieClipPrototype;
    } catch (const ScriptAbort&) {
        return movieClipPrototype;   // no room for the other classes
    }
}

int Machine::VersionOf(DisplayHost* target, int otherwise) const
{
    const int version = target ? target->MovieVersion() : 0;
    // A movie of version 12 runs as 10. One below 4, or no target, takes the other number given,
    // and if that is below 4 too, the version now in force.
    return version >= 4 ? std::min(version, 10) : otherwise >= 4 ? otherwise : m_version;
}

void Machine::RunBlock(const std::shared_ptr<const std::vector<uint8_t>>& bytes, DisplayHost* target)
{
    if (m_stopped || target == nullptr || !bytes)
        return;
    RunGuard guard(m_runs);
    try {
        // Inside the try, as entering a version can build classes and so throw a ScriptAbort.
        const VersionScope blockVersion(*this, VersionOf(target, m_version));
        Activation a;
        a.bytes = bytes;
        Object* timeline = DisplayObject(target);
        const ScopedValue<Object*> runningOn(m_currentTarget, timeline);
        const ScopedValue<bool> constructing(m_inConstructor, false);
        // Names are looked for in the timeline before the global object, the last entry being the
        // innermost.
        a.scope = {{global, false}, {timeline, true}};
        a.target = a.baseTarget = timeline;
        a.endsWithTimeline = timeline != nullptr;
        a.self = timeline;
        a.registers.resize(4);
        // A block starts with the pool the one before it left.
        a.constants = m_lastPool;
        WithSharedStack(a.stack, [&] { Interpreter(*this, a).Run(0, bytes->size()); });
        // Skipped when the block throws, so the next one then starts with the earlier pool.
        m_lastPool = a.constants;
    } catch (const ScriptThrow& t) {
        // An exception nothing catches ends the script.
        WarnUncaught(t.value);
    } catch (const ScriptAbort& abort) {
        // An abort meant for this script alone lets later ones run; any other stops the machine
        // from running more.
        m_stopped = !abort.thisScriptOnly;
        if (!abort.quiet)
            m_host.Trace(abort.reason);
    }
}

// The Flash Player logs an exception nothing caught whether other warnings are asked for or not.
void Machine::WarnUncaught(const Value& value)
{
    // Turning the value into text may run its toString, and an exception from that is dropped, or
    // reporting one would raise the next.
    try {
        m_host.Trace("Warning: Uncaught exception, " + ToString(value));
    } catch (const ScriptThrow&) {
    }
}

Value Machine::CallHandler(const Value& function, const Value& self, std::vector<Value> args)
{
    Value result;
    // result stays undefined when the machine is stopped or the script throws, so callers cannot
    // tell this from a function giving undefined.
    RunGuarded([&] { result = Call(function, self, args); });
    return result;
}

void Machine::ConstructExisting(Object* constructor, Object* self)
{
    if (constructor == nullptr || self == nullptr)
        return;
    std::vector<Value> args;
    // Runs a constructor on an object that exists already, where Construct would make a new one;
    // its prototype is left as it is.
    RunGuarded([&] { RunConstructor(constructor, self, args); });
}

// Catches the same things as RunBlock but enters no version and no target: script functions set
// both for themselves in RunFunction.
void Machine::RunGuarded(const std::function<void()>& run)
{
    if (m_stopped)
        return;
    RunGuard guard(m_runs);
    try {
        run();
    } catch (const ScriptThrow& t) {
        WarnUncaught(t.value);
    } catch (const ScriptAbort& abort) {
        m_stopped = !abort.thisScriptOnly;
        if (!abort.quiet)
            m_host.Trace(abort.reason);
    }
}

}  // namespace rwplayer::avm1
