// The core classes of ActionScript 1/2 and the global functions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "DisplayHost.h"
#include "Machine.h"
#include "NativeTable.h"
#include "TextCodes.h"

namespace rwplayer::avm1 {

namespace {

// A constructor function: called as a function or with new, with its prototype object.
Object* Constructor(Machine& m, const std::string& name, Object* prototype, NativeFunction call,
                    NativeFunction construct = nullptr)
{
    // When construct is left out, nativeConstruct stays empty and the one call function has to
    // serve both uses, as Function and Error below rely on.
    Object* f = m.NewFunction(std::move(call), prototype);
    f->nativeConstruct = std::move(construct);
    // The name goes into the global object, so m.global has to exist before the first call here;
    // InstallObject and InstallNumberAndBoolean read constructors back from it by name.
    m.SetHidden(m.global, name, f);
    return f;
}

// Sorting that stays within bounds whatever the comparison answers.
void MergeSort(std::vector<Value>& items, const std::function<bool(const Value&, const Value&)>& less)
{
    if (items.size() < 2)
        return;
    // The buffer has the full size from the start because each pass writes a complete new
    // arrangement into it before the two are swapped.
    std::vector<Value> buffer(items.size());
    // Runs of width sorted items are merged in pairs and the width doubles, without recursion.
    // Five items take three passes, with widths 1, 2 and 4.
    for (size_t width = 1; width < items.size(); width *= 2) {
        for (size_t lo = 0; lo < items.size(); lo += 2 * width) {
            // Both ends are cut to the size for a short last run. With five items, width 2 and lo
            // 4, mid and hi are both 5, so the right run is empty and the last item is just
            // copied.
            const size_t mid = std::min(lo + width, items.size());
            const size_t hi = std::min(lo + 2 * width, items.size());
            size_t i = lo, j = mid, k = lo;
            // The right item goes first only when it is strictly less, so equal items keep their
            // order and the sort is stable. The indices alone bound the loop, so a comparison that
            // contradicts itself gives an odd order but still ends.
            while (i < mid && j < hi)
                buffer[k++] = less(items[j], items[i]) ? items[j++] : items[i++];
            while (i < mid)
                buffer[k++] = items[i++];
            while (j < hi)
                buffer[k++] = items[j++];
        }
        // After the swap the merged runs are the input of the next pass, and the result is in
        // items whatever the number of passes.
        items.swap(buffer);
    }
}

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which bytes above 127 are where char is signed.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The counterpart of Lower, with the same cast for the same reason.
std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A text's characters in lower case, Latin-1 letters included, for comparing without case.
std::vector<uint32_t> FoldedCharacters(const std::string& text, int version)
{
    std::vector<uint32_t> codes = Characters(text, version);
    // Upper and lower case lie 0x20 apart in both ranges: 0xC9 becomes 0xE9. 0xD7 is left out
    // because it is the multiplication sign, which has no lower case.
    for (uint32_t& c : codes)
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c += 0x20;
    return codes;
}

// Array.sort's option flags.
enum SortFlag : int {
    // The values are single bits, so scripts add them up: 18 asks for a descending numeric sort.
    // InstallArray publishes the same values as constants of Array, so the two must stay in step.
    kSortCaseInsensitive = 1,
    kSortDescending = 2,
    kSortUniqueSort = 4,
    kSortReturnIndexedArray = 8,
    kSortNumeric = 16,
};

// Compares two elements as Array.sort does without a comparison function.
int CompareElements(Machine& m, const Value& a, const Value& b, int flags)
{
    // The numeric flag decides only when both values are numbers. Any other pair falls through to
    // the text comparison, so the texts "10" and "9" still sort as texts.
    if (flags & kSortNumeric) {
        const double x = m.ToNumber(a), y = m.ToNumber(b);
        // NaN sorts after every number.
        if (a.IsNumber() && b.IsNumber() && (std::isnan(x) || std::isnan(y)))
            return static_cast<int>(std::isnan(x)) - static_cast<int>(std::isnan(y));
        if (a.IsNumber() && b.IsNumber() ? x < y : false)
            return -1;
        // Two numbers are settled here and never reach the text comparison, so 9 sorts before 10
        // with the flag set.
        if (a.IsNumber() && b.IsNumber())
            return x > y ? 1 : 0;
    }
    // Without the numeric flag numbers are compared as texts too, so 10 comes before 9.
    std::string x = m.ToString(a), y = m.ToString(b);
    if (flags & kSortCaseInsensitive) {
        // The vectors compare code by code, and where one is the beginning of the other the
        // shorter comes first.
        const std::vector<uint32_t> cx = FoldedCharacters(x, m.Version()), cy = FoldedCharacters(y, m.Version());
        return cx < cy ? -1 : cx > cy ? 1 : 0;
    }
    return x < y ? -1 : x > y ? 1 : 0;
}

// Sorts an array's elements by a three-way order, as sort and sortOn do: 0 (the array as it
// was) when uniqueness is asked for and two compare equal; the sorted indices when asked for;
// else the array itself, sorted.
Value SortArray(Machine& m, const Value& self, Object* a, int flags,
                const std::function<int(const Value&, const Value&)>& order)
{
    // The sort works on a copy, since order may call a script function that changes the array
    // while it is being sorted. The items compared stay the same throughout.
    const std::vector<Value> items = a->elements;
    std::vector<Value> indices;
    // Indices are sorted, not the values, so one result serves both the returned index array and
    // the rewriting of the array. For ["b", "a"] the sorted indices are 1, 0.
    for (size_t i = 0; i < items.size(); ++i)
        indices.push_back(static_cast<double>(i));
    // The indices are held as number values so that they can be handed to NewArray as they are;
    // this turns one back into the item it stands for.
    const auto item = [&](const Value& index) -> const Value& { return items[static_cast<size_t>(index.Number())]; };
    // Only a negative answer counts as less. A descending order is already turned round by the
    // callers' order functions, so nothing here looks at that flag.
    MergeSort(indices, [&](const Value& x, const Value& y) { return order(item(x), item(y)) < 0; });
    // Once sorted, equal items are neighbours, so comparing each with the one before it finds
    // every duplicate. This comes before anything is written, which leaves the array unchanged
    // when 0 is returned.
    if (flags & kSortUniqueSort)
        for (size_t i = 1; i < indices.size(); ++i)
            if (order(item(indices[i - 1]), item(indices[i])) == 0)
                return 0.0;
    // The index array is returned in place of sorting, so the array keeps its order here as well.
    if (flags & kSortReturnIndexedArray)
        return m.NewArray(std::move(indices));
    for (size_t i = 0; i < indices.size(); ++i)
        a->elements[i] = item(indices[i]);
    return self;
}

// The value sortOn compares an element by: an object's own value of the field (its prototypes
// and getters are not asked; array elements and a boxed text's length count), a primitive
// itself.
Value SortField(Machine& m, const Value& v, const std::string& field)
{
    Object* o = v.AsObject();
    // A primitive gives itself for every field, so an array of plain numbers or texts sorts by its
    // values whatever field is named.
    if (o == nullptr)
        return v;
    // A property with a getter counts as undefined, and the getter is not run.
    if (const Property* p = m.FindOwn(o, field))
        return p->getter ? Value() : p->value;
    // Array elements and the values of boxed primitives are not found by FindOwn as plain
    // properties, so these objects go through the full lookup.
    if (o->isArray || !o->primitive.IsUndefined())
        return m.Get(o, field);
    return Value();
}

// Expects objectPrototype, functionPrototype and global to be set, and fills the prototype that
// the other prototypes inherit from.
void InstallObject(Machine& m)
{
    Object* proto = m.objectPrototype;
    // Object(v) and new Object(v) do the same: null and undefined give a new empty object, and
    // other values go through ToObject.
    Constructor(m, "Object", proto,
                [](Machine& m, Value, Args& args) -> Value {
                    const Value v = Arg(args, 0);
                    return v.IsNullish() ? Value(m.NewObject()) : Value(m.ToObject(v));
                },
                [](Machine& m, Value, Args& args) -> Value {
                    const Value v = Arg(args, 0);
                    return v.IsNullish() ? Value(m.NewObject()) : Value(m.ToObject(v));
                });
    m.Method(proto, "toString", [](Machine& m, Value self, Args&) -> Value {
        // The tests run from the special to the general: a function, something on the display
        // list, a boxed primitive, and last the plain answer. A later case is reached only when
        // the earlier ones do not apply.
        Object* o = self.AsObject();
        if (o && o->IsFunction())
            return "[type Function]";
        // A clip reads as its path when converted, not through this method.
        if (o && o->display && o->className != "MovieClip")
            return o->display->TargetPath();
        if (o && !o->primitive.IsUndefined())
            return m.ToString(o->primitive);
        return "[object Object]";
    });
    m.Method(proto, "valueOf", [](Machine&, Value self, Args&) -> Value {
        // A boxed primitive gives up its value and other objects give themselves. A MovieClip
        // object whose display pointer is null gives null, so scripts can notice that the clip has
        // been removed.
        Object* o = self.AsObject();
        if (o && !o->primitive.IsUndefined())
            return o->primitive;
        if (o && o->className == "MovieClip" && o->display == nullptr)
            return Null{};   // the clip is gone
        return self;
    });
    m.Method(proto, "hasOwnProperty", [](Machine& m, Value self, Args& args) -> Value {
        Object* o = self.AsObject();
        return m.HasOwnProperty(o, m.ToString(Arg(args, 0)));
    });
    m.Method(proto, "isPropertyEnumerable", [](Machine& m, Value self, Args& args) -> Value {
        Object* o = self.AsObject();
        // Only the object's own properties count: an inherited or missing one gives false, as does
        // one marked kDontEnum.
        Property* p = o ? m.FindOwn(o, m.ToString(Arg(args, 0))) : nullptr;
        return p != nullptr && !(p->flags & kDontEnum);
    });
    m.Method(proto, "isPrototypeOf", [](Machine&, Value self, Args& args) -> Value {
        Object* o = Arg(args, 0).AsObject();
        int steps = 0;
        // The search starts at the object's prototype, so an object is not its own prototype. The
        // bound of 256 steps ends the walk on a chain that leads back into itself.
        for (Object* p = o ? o->proto : nullptr; p && steps < 256; p = p->proto, ++steps)
            if (p == self.AsObject())
                return true;
        return false;
    });
    m.Method(proto, "addProperty", [](Machine& m, Value self, Args& args) -> Value {
        Object* o = self.AsObject();
        const std::string name = m.ToString(Arg(args, 0));
        Object* getter = Arg(args, 1).AsObject();
        // An accessor needs at least an object, a name and a getter function; otherwise nothing is
        // changed and the script gets false.
        if (o == nullptr || name.empty() || getter == nullptr || !getter->IsFunction())
            return false;
        // The setter must be a function or null.
        Object* setter = Arg(args, 2).AsObject();
        // Null is the way to ask for a property without a setter. An undefined argument is not
        // null, so it is refused like any other value that is no function.
        if (!Arg(args, 2).IsNull() && (setter == nullptr || !setter->IsFunction()))
            return false;
        // A value the property had stays under the accessors.
        Property* existing = m.FindOwn(o, name);
        // An existing property is reused, not replaced, so its value and flags survive. A new one
        // is defined with an undefined value first.
        Property& p = existing ? *existing : m.DefineOwn(o, name, Value());
        p.getter = getter;
        p.setter = setter;
        return true;
    });
    m.Method(proto, "watch", [](Machine& m, Value self, Args& args) -> Value {
        Object* o = self.AsObject();
        Object* callback = Arg(args, 1).AsObject();
        if (o == nullptr || args.empty() || callback == nullptr || !callback->IsFunction())
            return false;
        // Setting a watcher on a name that already has one replaces it. The name passes through
        // Key here and in unwatch, so that both find the same entry. The third argument is kept to
        // go with the callback.
        o->watchers[m.Key(m.ToString(args[0]))] = Object::Watcher{callback, Arg(args, 2)};
        return true;
    });
    m.Method(proto, "unwatch", [](Machine& m, Value self, Args& args) -> Value {
        Object* o = self.AsObject();
        // The count that erase returns makes the answer: true only when a watcher was there to
        // remove.
        return o != nullptr && !args.empty() && o->watchers.erase(m.Key(m.ToString(args[0]))) > 0;
    });
    // Constructor has just stored this object in the global object, which is why the lookup comes
    // after that call.
    Object* objectClass = m.Get(m.global, "Object").AsObject();
    // registerClass(linkage name, constructor): the clips of that symbol are made by the
    // constructor; null or undefined forgets it.
    m.Method(objectClass, "registerClass", [](Machine& m, Value, Args& args) -> Value {
        // Both arguments must be given. To forget a class a script has to pass null or undefined
        // in so many words; leaving the second argument out changes nothing.
        if (args.size() < 2)
            return false;
        Object* constructor = args[1].AsObject();
        // A value that is neither nullish nor a function is refused, so the constructor passed on
        // below is either a function or a null pointer.
        if (!args[1].IsNullish() && (constructor == nullptr || !constructor->IsFunction()))
            return false;
        m.RegisterClass(m.ToString(args[0]), constructor);
        return true;
    });
}

// Has to run before InstallNumberAndBoolean, which reads Function from the global object.
void InstallFunction(Machine& m)
{
    Object* proto = m.functionPrototype;
    // Function(x) gives x back; Function() a new object without a prototype (a function
    // without code: it reads as "[type Object]").
    Constructor(m, "Function", proto, [](Machine& m, Value, Args& args) -> Value {
        if (!args.empty())
            return args[0];
        Object* o = m.NewObject(nullptr);
        o->className = "Function";
        return o;
    });
    m.Method(proto, "call", [](Machine& m, Value self, Args& args) -> Value {
        // The first argument is the object to call on, the others are passed along. With no
        // arguments both ends are args.end() and rest is empty.
        Args rest(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
        Value thisValue = Arg(args, 0);
        // Null or undefined stands for the global object, here and in apply.
        if (thisValue.IsNullish())
            thisValue = m.global;
        return m.Call(self, thisValue, rest);
    });
    m.Method(proto, "apply", [](Machine& m, Value self, Args& args) -> Value {
        Args rest;
        // Any object with a length will do as the argument list, not only an array. When the
        // second argument is no object, the function is called without arguments.
        if (Object* list = Arg(args, 1).AsObject()) {
            const double n = m.ToNumber(m.Get(list, "length"));
            // The bound of 65536 keeps a script from asking for an enormous list through a made-up
            // length. A NaN length makes no pass, since the comparison is false.
            for (double i = 0; i < n && i < 65536; ++i)
                rest.push_back(m.Get(list, NumberToText(i)));
        }
        Value thisValue = Arg(args, 0);
        if (thisValue.IsNullish())
            thisValue = m.global;
        return m.Call(self, thisValue, rest);
    });
}

// The most elements an array method makes (the machine's bound on array indices).
constexpr size_t kMaxElements = 1u << 22;

// Methods that write every element count one action per 256 of them against the budget.
void SpendPerElements(Machine& m, size_t i)
{
    // Loops shorter than 256 cost nothing extra. A shift of 1000 elements spends three actions, at
    // indices 255, 511 and 767.
    if (i % 256 == 255)
        m.SpendAction();
}

// Gives null for anything that is not a true array. Most array methods then return undefined
// instead of treating the object as an array.
Object* ArrayOf(Machine& m, const Value& self)
{
    Object* o = self.AsObject();
    return o && o->isArray ? o : nullptr;
}

// Holes are not skipped: each element goes through ToString and takes its separator, so the number
// of separators is one less than the number of elements.
std::string Join(Machine& m, Object* a, const std::string& separator)
{
    std::string out;
    for (size_t i = 0; i < a->elements.size(); ++i) {
        if (i)
            out += separator;
        out += m.ToString(a->elements[i]);
        // The length is checked after each element, not once at the end, so that an oversized text
        // is noticed while it grows.
        m.CheckTextLength(out.size());
    }
    return out;
}

// join on an array, or on another object as an array of its length with no elements.
Value JoinOf(Machine& m, const Value& self, const std::string& separator)
{
    if (Object* a = ArrayOf(m, self))
        return Join(m, a, separator);
    Object* o = self.AsObject();
    // A primitive has no length to go by and gives undefined.
    if (o == nullptr)
        return Value();
    const double n = m.ToNumber(m.Get(o, "length"));
    Object* empty = m.NewArray();
    // An object of length 3 is joined as three holes with two separators between them. NaN, zero,
    // negative and too large lengths leave the array empty, and a fraction is cut off.
    if (n > 0 && n < static_cast<double>(kMaxElements))
        empty->elements.resize(static_cast<size_t>(n), Hole{});
    return Join(m, empty, separator);
}

// Turns a script's start or end argument into an index from 0 to size, both included. The array
// methods slice and splice and the text method slice share it.
long long RelativeIndex(Machine& m, const Value& v, long long size, long long fallback)
{
    // A missing argument takes the fallback: callers pass 0 for a start and size for an end.
    if (v.IsUndefined())
        return fallback;
    const double n = m.ToNumber(v);
    if (std::isnan(n))
        return 0;
    // The number is limited before the cast, because casting a double outside the integer's range
    // is undefined. The cast cuts fractions towards zero, so -1.5 becomes -1.
    long long i = static_cast<long long>(std::clamp(n, -1e15, 1e15));
    // A negative index counts from the end: with size 5, -2 becomes 3, while -9 becomes -4 and is
    // then raised to 0.
    if (i < 0)
        i += size;
    return std::clamp(i, 0LL, size);
}

void InstallArrayMethods(Machine& m, Object* proto)
{
    m.Method(proto, "push", [](Machine& m, Value self, Args& args) -> Value {
        Object* a = ArrayOf(m, self);
        if (a == nullptr)
            return Value();
        // Values go in one at a time through PushElement, and the new length is returned. With no
        // arguments the length is returned and nothing changes.
        for (const Value& v : args)
            m.PushElement(a, v);
        return static_cast<double>(a->elements.size());
    });
    m.Method(proto, "pop", [](Machine& m, Value self, Args&) -> Value {
        Object* a = ArrayOf(m, self);
        if (a == nullptr || a->elements.empty())
            return Value();
        // The value is read before the array is cut, since afterwards the element is gone.
        const Value v = m.ElementValue(a, a->elements.size() - 1);
        m.TruncateArray(a, a->elements.size() - 1);
        return v;
    });
    m.Method(proto, "shift", [](Machine& m, Value self, Args&) -> Value {
        Object* a = ArrayOf(m, self);
        if (a == nullptr || a->elements.empty())
            return Value();
        // Each element moves down as the method writes it anew.
        const Value first = m.ElementValue(a, 0);
        const size_t n = a->elements.size();
        // Going upwards reads every element before its slot is overwritten: with [a, b, c], b goes
        // to 0 and c to 1. The last slot is then left over and the truncation below removes it.
        for (size_t i = 1; i < n; ++i) {
            SpendPerElements(m, i);
            m.WriteElement(a, i - 1, m.ElementValue(a, i));
        }
        m.TruncateArray(a, n - 1);
        return first;
    });
    m.Method(proto, "unshift", [](Machine& m, Value self, Args& args) -> Value {
        Object* a = ArrayOf(m, self);
        if (a == nullptr)
            return Value();
        // The elements move up from the last, then the new ones are written from the first.
        const size_t n = a->elements.size(), k = args.size();
        // An unshift that would pass the bound leaves the array alone and returns its old length.
        if (n + k > kMaxElements)
            return static_cast<double>(n);
        // Going down from the last element keeps one that has not moved yet from being
        // overwritten. For [1, 2] and one new value, 2 goes to index 2 and 1 to index 1, which
        // frees index 0. The test with the decrement inside also copes with an empty array, as the
        // index is unsigned.
        for (size_t i = n; i-- > 0;) {
            SpendPerElements(m, i);
            m.WriteElement(a, i + k, m.ElementValue(a, i));
        }
        for (size_t i = 0; i < k; ++i)
            m.WriteElement(a, i, args[i]);
        return static_cast<double>(a->elements.size());
    });
    m.Method(proto, "join", [](Machine& m, Value self, Args& args) -> Value {
        // Only an undefined separator becomes a comma; null is converted to text like any other
        // value.
        return JoinOf(m, self, Arg(args, 0).IsUndefined() ? "," : m.ToString(Arg(args, 0)));
    });
    m.Method(proto, "toString", [](Machine& m, Value self, Args&) -> Value { return JoinOf(m, self, ","); });
    m.Method(proto, "reverse", [](Machine& m, Value self, Args&) -> Value {
        // Pairs from the ends inwards, each element written anew; a middle one stays.
        if (Object* a = ArrayOf(m, self)) {
            const size_t n = a->elements.size();
            // Five elements make two pairs, 0 with 4 and 1 with 3, and index 2 is not written.
            for (size_t i = 0; i < n / 2; ++i) {
                SpendPerElements(m, i);
                // Both values are read before either is written, otherwise the first write would
                // lose one of them.
                const Value low = m.ElementValue(a, i), high = m.ElementValue(a, n - 1 - i);
                m.WriteElement(a, i, high);
                m.WriteElement(a, n - 1 - i, low);
            }
        }
        return self;
    });
    m.Method(proto, "concat", [](Machine& m, Value self, Args& args) -> Value {
        Object* a = ArrayOf(m, self);
        // When this is no array the result starts empty, and this itself is not put in.
        std::vector<Value> out = a ? a->elements : std::vector<Value>{};
        for (const Value& v : args) {
            Object* o = v.AsObject();
            // Array arguments are opened up one level only: an array inside such an argument stays
            // a single element.
            if (o && o->isArray)
                out.insert(out.end(), o->elements.begin(), o->elements.end());
            else
                out.push_back(v);
        }
        return m.NewArray(std::move(out));
    });
    m.Method(proto, "slice", [](Machine& m, Value self, Args& args) -> Value {
        Object* a = ArrayOf(m, self);
        if (a == nullptr)
            return Value();
        const long long size = static_cast<long long>(a->elements.size());
        const long long from = RelativeIndex(m, Arg(args, 0), size, 0);
        // Both bounds lie between 0 and size, and a start at or after the end gives an empty
        // array. For five elements slice(-2) copies indices 3 and 4.
        const long long to = RelativeIndex(m, Arg(args, 1), size, size);
        std::vector<Value> out;
        for (long long i = from; i < to; ++i)
            out.push_back(a->elements[static_cast<size_t>(i)]);
        return m.NewArray(std::move(out));
    });
    m.Method(proto, "splice", [](Machine& m, Value self, Args& args) -> Value {
        Object* a = ArrayOf(m, self);
        // An undefined start or count splices nothing.
        if (a == nullptr || args.empty() || args[0].IsUndefined() || (args.size() > 1 && args[1].IsUndefined()))
            return Value();
        const long long size = static_cast<long long>(a->elements.size());
        const long long from = RelativeIndex(m, Arg(args, 0), size, 0);
        // With a start alone everything from there to the end is removed.
        long long count = size - from;
        if (args.size() > 1) {
            const double n = m.ToNumber(args[1]);
            if (n < 0)
                return Value();   // nor does a negative count
            // A NaN count removes nothing but still lets the new values in. Large counts are
            // limited before the cast, which would otherwise be undefined.
            count = std::isnan(n) ? 0 : static_cast<long long>(std::min(n, 1e15));
        }
        // The count cannot run past the end: with five elements, splice(3, 9) removes two.
        count = std::min(count, size - from);
        // The removed elements are copied out first, because they are the result and the erase
        // below destroys them.
        std::vector<Value> removed(a->elements.begin() + from, a->elements.begin() + from + count);
        // elements and elementInfo are parallel lists, and the erase below uses the same range in
        // both. Asking for the last element's record makes elementInfo reach that far.
        if (size > 0)
            m.ElementAt(a, static_cast<size_t>(size - 1));   // every element's record kept
        a->elements.erase(a->elements.begin() + from, a->elements.begin() + from + count);
        a->elementInfo.erase(a->elementInfo.begin() + from, a->elementInfo.begin() + from + count);
        if (args.size() > 2) {
            // Slots are opened in both lists before anything is written, which moves the later
            // elements and their records together. Each new value is then written through
            // WriteElement, as the other methods do.
            a->elements.insert(a->elements.begin() + from, args.begin() + 2, args.end());
            a->elementInfo.insert(a->elementInfo.begin() + from, args.size() - 2, Object::ElementInfo{});
            for (size_t i = 0; i < args.size() - 2; ++i)
                m.WriteElement(a, static_cast<size_t>(from) + i, args[i + 2]);
        }
        return m.NewArray(std::move(removed));
    });
    m.Method(proto, "sort", [](Machine& m, Value self, Args& args) -> Value {
        Object* a = ArrayOf(m, self);
        if (a == nullptr)
            return Value();
        // sort(flags), sort(number, flags), sort(comparison), sort(comparison, flags): flags
        // are numbers (a second argument that is none leaves the first's); a first argument
        // neither an object nor a number sorts nothing. An object that is no function
        // compares every two elements as equal.
        Value compare;
        int flags = 0;
        // Here a lone text, null or undefined ends the call with undefined and the array unsorted,
        // whereas no argument at all sorts by the default order.
        if (!args.empty() && !args[0].IsNumber() && !args[0].IsObject())
            return Value();
        if (!args.empty() && args[0].IsObject())
            compare = args[0];
        else if (!args.empty())
            flags = m.ToInt(args[0]);
        // A numeric second argument replaces the flags taken from the first; the two are not
        // combined.
        if (Arg(args, 1).IsNumber())
            flags = m.ToInt(args[1]);
        return SortArray(m, self, a, flags, [&](const Value& x, const Value& y) {
            int c;
            if (!compare.IsUndefined()) {
                Args pair{x, y};
                Object* f = compare.AsObject();
                // The script function is called with an undefined this, and its answer is
                // converted to a number. A NaN answer is neither above nor below 0, so it counts
                // as equal.
                const double n = f->IsFunction() ? m.ToNumber(m.Call(compare, Value(), pair)) : 0;
                c = n > 0 ? 1 : n < 0 ? -1 : 0;
            } else {
                c = CompareElements(m, x, y, flags);
            }
            // The sign is turned round last, so the descending flag also works on a script's
            // comparison. It puts NaN first in a numeric sort, where ascending order puts it last.
            return (flags & kSortDescending) ? -c : c;
        });
    });
    // sortOn(field or fields, flags or one flags per field): by each field in turn; uniqueness
    // and indices as the first field's flags ask.
    m.Method(proto, "sortOn", [](Machine& m, Value self, Args& args) -> Value {
        Object* a = ArrayOf(m, self);
        if (a == nullptr || args.empty())
            return Value();
        std::vector<std::string> fields;
        // An array names several fields in order of importance; anything else is converted to the
        // name of one.
        if (Object* list = args[0].AsObject(); list && list->isArray)
            for (const Value& f : list->elements)
                fields.push_back(m.ToString(f));
        else
            fields.push_back(m.ToString(args[0]));
        // Besides having nothing to sort by, an empty list must stop here because flags[0] is read
        // below.
        if (fields.empty())
            return self;
        std::vector<int> flags(fields.size(), 0);
        if (Object* list = Arg(args, 1).AsObject(); list && list->isArray) {
            // With a list of another length all flags stay 0, so each field is compared as text,
            // ascending and with case.
            if (list->elements.size() == fields.size())   // otherwise the flags are not used
                for (size_t i = 0; i < fields.size(); ++i)
                    flags[i] = m.ToInt(list->elements[i]);
        } else if (args.size() > 1) {
            // A single value applies to every field.
            std::fill(flags.begin(), flags.end(), m.ToInt(args[1]));
        }
        return SortArray(m, self, a, flags[0], [&](const Value& x, const Value& y) {
            // The first field that differs decides, under its own flags; later ones only break
            // ties. With fields age and name and flags 16 and 1, ages compare as numbers and equal
            // ages fall back to names without regard to case.
            for (size_t i = 0; i < fields.size(); ++i) {
                const int c = CompareElements(m, SortField(m, x, fields[i]), SortField(m, y, fields[i]), flags[i]);
                if (c != 0)
                    return (flags[i] & kSortDescending) ? -c : c;
            }
            return 0;
        });
    });
}

void InstallArray(Machine& m)
{
    Object* proto = m.arrayPrototype;
    // The same function serves Array(...) and new Array(...), so both make a new array.
    auto make = [](Machine& m, Value, Args& args) -> Value {
        // Only a lone number is a length. Array("3") holds one text, and Array(3, 4) holds two
        // numbers.
        if (args.size() == 1 && args[0].IsNumber()) {
            const double n = args[0].Number();
            Object* a = m.NewArray();
            // The holes give the array its length without defined elements, and a fraction is cut
            // off, so 2.7 makes two. NaN and lengths of 4194304 or more match neither branch and
            // leave an ordinary empty array.
            if (n >= 0 && n < (1 << 22))
                a->elements.resize(static_cast<size_t>(n), Hole{});
            else if (n < 0 && n >= -2147483648.0)
                a->lengthApart = ToInt32(n);   // a length of its own, with no elements
            return a;
        }
        return m.NewArray(args);
    };
    Object* array = Constructor(m, "Array", proto, make, make);
    InstallArrayMethods(m, proto);
    // The names scripts use for the SortFlag bits; changing a value there changes it here as well.
    const std::pair<const char*, int> constants[] = {{"CASEINSENSITIVE", kSortCaseInsensitive},
                                                     {"DESCENDING", kSortDescending},
                                                     {"UNIQUESORT", kSortUniqueSort},
                                                     {"RETURNINDEXEDARRAY", kSortReturnIndexedArray},
                                                     {"NUMERIC", kSortNumeric}};
    for (const auto& [name, value] : constants)
        m.SetHidden(array, name, value);
}

// A String object gives its stored text directly, without conversion through methods a script may
// have replaced. Any other this is converted, so the text methods also work on numbers or plain
// objects.
std::string ThisText(Machine& m, const Value& self)
{
    if (Object* o = self.AsObject(); o && o->primitive.IsString())
        return o->primitive.String();
    return m.ToString(self);
}

void InstallStringMethods(Machine& m, Object* proto)
{
    m.Method(proto, "toString", [](Machine& m, Value self, Args&) -> Value { return ThisText(m, self); });
    m.Method(proto, "valueOf", [](Machine& m, Value self, Args&) -> Value { return ThisText(m, self); });
    // Positions are 32-bit integers: NaN is 0 and larger numbers wrap.
    m.Method(proto, "charAt", [](Machine& m, Value self, Args& args) -> Value {
        const int32_t i = m.ToInt(Arg(args, 0));
        const std::string text = ThisText(m, self);
        // A negative position gives an empty text; it does not count from the end as in slice.
        if (i < 0)
            return "";
        return Substring(text, i, 1, m.Version());
    });
    m.Method(proto, "charCodeAt", [](Machine& m, Value self, Args& args) -> Value {
        const int32_t i = m.ToInt(Arg(args, 0));
        const std::vector<uint32_t> codes = Characters(ThisText(m, self), m.Version());
        // Outside the text the answer depends on the version. A negative position is NaN in all of
        // them, while one past the end is NaN from version 6 on and 0 before.
        if (i < 0 || (i >= static_cast<int64_t>(codes.size()) && m.Version() >= 6))
            return std::nan("");
        if (i >= static_cast<int64_t>(codes.size()))
            return 0.0;
        return static_cast<double>(codes[static_cast<size_t>(i)]);
    });
    m.Method(proto, "indexOf", [](Machine& m, Value self, Args& args) -> Value {
        if (args.empty())
            return Value();
        const std::string text = ThisText(m, self);
        const std::string what = m.ToString(Arg(args, 0));
        const double from = args.size() > 1 ? m.ToInt(args[1]) : 0;
        const size_t start = from > 0 ? static_cast<size_t>(std::min(from, 1e15)) : 0;
        if (start > text.size())
            return -1.0;
        const size_t at = text.find(what, start);
        // find answers with a position in bytes, but scripts count characters, so the characters
        // before the match are counted. A text that is not found gives -1.
        return at == std::string::npos ? -1.0 : static_cast<double>(CharacterCount(text.substr(0, at), m.Version()));
    });
    m.Method(proto, "lastIndexOf", [](Machine& m, Value self, Args& args) -> Value {
        if (args.empty())
            return Value();
        const std::string text = ThisText(m, self);
        const std::string what = m.ToString(Arg(args, 0));
        size_t from = std::string::npos;
        // A missing, undefined or NaN start leaves from at npos, and rfind then searches backwards
        // from the end of the text.
        if (args.size() > 1 && !args[1].IsUndefined()) {
            const double f = m.ToNumber(args[1]);
            if (f < 0)
                return -1.0;
            if (!std::isnan(f))
                from = static_cast<size_t>(std::min(f, 1e15));
        }
        const size_t at = text.rfind(what, from);
        // Turned from bytes into characters as in indexOf.
        return at == std::string::npos ? -1.0 : static_cast<double>(CharacterCount(text.substr(0, at), m.Version()));
    });
    m.Method(proto, "substr", [](Machine& m, Value self, Args& args) -> Value {
        if (args.empty())
            return Value();
        const std::string text = ThisText(m, self);
        const long long size = static_cast<long long>(CharacterCount(text, m.Version()));
        long long from = m.ToInt(args[0]);
        // A negative start counts from the end: in a text of 10 characters -3 becomes 7. The
        // result is then held between 0 and the size.
        from = std::clamp(from < 0 ? from + size : from, 0LL, size);
        // The value -1 is passed on when no count was given; a count from the script never arrives
        // below 0, as the negative ones are worked out first.
        long long count = -1;
        if (!Arg(args, 1).IsUndefined()) {
            count = m.ToInt(args[1]);
            // A negative count counts from the end of the text, and gives nothing when
            // that would reach the last character.
            if (count < 0) {
                // With 10 characters and a count of -3 this makes 7. From position 2 that ends at
                // 9 and gives seven characters; from position 4 it would end at 11, so the result
                // is empty.
                count += size;
                if (count < 0 || from + count >= size)
                    count = 0;
            }
        }
        return Substring(text, from, count, m.Version());
    });
    m.Method(proto, "substring", [](Machine& m, Value self, Args& args) -> Value {
        if (args.empty())
            return Value();
        const std::string text = ThisText(m, self);
        const long long size = static_cast<long long>(CharacterCount(text, m.Version()));
        auto index = [&](const Value& v, long long fallback) {
            // Negative positions become 0 and those past the end become the size; nothing counts
            // from the end here, unlike slice.
            return v.IsUndefined() ? fallback : std::clamp(static_cast<long long>(m.ToInt(v)), 0LL, size);
        };
        long long from = index(Arg(args, 0), 0), to = index(Arg(args, 1), size);
        // The order of the two positions does not matter: substring(5, 2) gives the same as
        // substring(2, 5).
        if (from > to)
            std::swap(from, to);
        return Substring(text, from, to - from, m.Version());
    });
    m.Method(proto, "slice", [](Machine& m, Value self, Args& args) -> Value {
        if (args.empty())
            return Value();
        const std::string text = ThisText(m, self);
        const long long size = static_cast<long long>(CharacterCount(text, m.Version()));
        const long long from = RelativeIndex(m, Arg(args, 0), size, 0);
        const long long to = RelativeIndex(m, Arg(args, 1), size, size);
        // Positions in the wrong order give an empty text; they are not swapped as in substring.
        return to > from ? Substring(text, from, to - from, m.Version()) : std::string();
    });
    m.Method(proto, "split", [](Machine& m, Value self, Args& args) -> Value {
        const std::string text = ThisText(m, self);
        Object* out = m.NewArray();
        const bool old = m.Version() < 6;
        // From version 6 on a missing separator gives the whole text as one element, before any
        // limit is looked at.
        if (Arg(args, 0).IsUndefined() && !old) {
            out->elements.push_back(text);
            return out;
        }
        // Version 5 splits at commas without a separator, keeps the text whole for an empty
        // one, and takes a limit below 1 as none.
        const std::string separator = Arg(args, 0).IsUndefined() ? "," : m.ToString(args[0]);
        // NaN stands for no limit. The old versions convert the limit to a 32-bit integer, the
        // newer ones to a number.
        const double limitValue = Arg(args, 1).IsUndefined() ? std::nan("") : old ? m.ToInt(args[1]) : m.ToNumber(args[1]);
        // In version 5 a limit of 0 or less returns the empty array. NaN fails this comparison, so
        // a missing limit goes on.
        if (old && limitValue <= 0)
            return out;
        // From version 6 on a negative limit means none, while 0 keeps the loops below from
        // running and gives an empty array. The value is capped before the cast to stay within
        // range.
        const size_t limit = std::isnan(limitValue) || limitValue < 0 ? SIZE_MAX : static_cast<size_t>(std::min(limitValue, 1e9));
        if (separator.empty() && old) {
            out->elements.push_back(text);
            return out;
        }
        if (separator.empty()) {
            // From version 6 on an empty separator cuts the text into characters. It has to be
            // handled apart, because find would match it at the same place again and again and the
            // loop below would not advance.
            const std::vector<uint32_t> codes = Characters(text, m.Version());
            for (size_t i = 0; i < codes.size() && out->elements.size() < limit; ++i)
                out->elements.push_back(FromCharacters(codes, i, i + 1, m.Version()));
            return out;
        }
        size_t start = 0;
        // The limit drops what is left over, it does not join it to the last part: "a,b,c" with
        // limit 2 gives "a" and "b".
        while (out->elements.size() < limit) {
            const size_t at = text.find(separator, start);
            // The part after the last separator is always added, so a text that ends in a
            // separator yields an empty last element, and one without any separator is returned
            // whole.
            out->elements.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
            if (at == std::string::npos)
                break;
            start = at + separator.size();
        }
        return out;
    });
    m.Method(proto, "toUpperCase", [](Machine& m, Value self, Args&) -> Value { return Upper(ThisText(m, self)); });
    m.Method(proto, "toLowerCase", [](Machine& m, Value self, Args&) -> Value { return Lower(ThisText(m, self)); });
    m.Method(proto, "concat", [](Machine& m, Value self, Args& args) -> Value {
        std::string text = ThisText(m, self);
        // The text is checked after each argument is added, so its length is bounded at every
        // step, not only at the end.
        for (const Value& v : args)
            text = m.CheckedText(text + m.ToString(v));
        return text;
    });
}

void InstallString(Machine& m)
{
    Object* proto = m.stringPrototype;
    // The prototype is a String object itself, so the text methods can also be called on it
    // directly.
    proto->className = "String";
    proto->primitive = std::string();
    Object* string = Constructor(
        m, "String", proto,
        [](Machine& m, Value, Args& args) -> Value { return args.empty() ? std::string() : m.ToString(args[0]); },
        [](Machine& m, Value, Args& args) -> Value {
            // new String boxes the converted text, while the plain call above returns it as a
            // primitive.
            const std::string text = args.empty() ? std::string() : m.ToString(args[0]);
            Object* box = m.ToObject(text);
            // A String object's length is its own: hidden, kept from delete, but writable.
            m.DefineOwn(box, "length", static_cast<double>(CharacterCount(text, m.Version()))).flags |=
                kDontEnum | kDontDelete;
            return box;
        });
    InstallStringMethods(m, proto);
    m.Method(string, "fromCharCode", [](Machine& m, Value, Args& args) -> Value {
        std::string out;
        for (const Value& v : args) {
            // Only the low 16 bits count, so 65601 gives the same character as 65. A code such as
            // 65536 becomes 0 and ends the text as well.
            const uint32_t code = static_cast<uint32_t>(m.ToInt(v)) & 0xFFFF;
            if (code == 0)
                break;   // a NUL ends the text
            out += CharacterFromCode(code, m.Version());
        }
        return out;
    });
}

std::string NumberInRadix(double n, int radix)
{
    if (radix == 10)
        return NumberToText(n);
    // The player takes NaN and the infinities as the lowest 32-bit integer, which it cannot
    // negate: its digits then come out as the characters below '0' their negative
    // remainders give.
    int32_t v = std::isfinite(n) ? ToInt32(n) : INT32_MIN;
    const bool negative = v < 0;
    // The negation is done unsigned because negating INT32_MIN as a signed integer overflows. That
    // one value comes out unchanged, still negative.
    if (negative)
        v = static_cast<int32_t>(0u - static_cast<uint32_t>(v));
    std::string digits;
    // The loop body runs at least once, so 0 gives "0". Digits come out lowest first and the sign
    // last, hence the reversal below: -10 in radix 2 collects "0101-" and becomes "-1010".
    do {
        const int d = v % radix;
        // The remainder is negative only for INT32_MIN. In radix 16 its last remainder is -8,
        // which gives the character '(' and the text "-(0000000".
        digits += d >= 0 ? "0123456789abcdefghijklmnopqrstuvwxyz"[d] : static_cast<char>('0' + d);
        v /= radix;
    } while (v != 0);
    if (negative)
        digits += '-';
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// Must follow InstallFunction, because Number's constructor property is read from the global
// Function.
void InstallNumberAndBoolean(Machine& m)
{
    Object* numberProto = m.numberPrototype;
    numberProto->className = "Number";
    numberProto->primitive = 0.0;
    Object* number = Constructor(
        m, "Number", numberProto,
        [](Machine& m, Value, Args& args) -> Value { return args.empty() ? 0.0 : m.ToNumber(args[0]); },
        [](Machine& m, Value, Args& args) -> Value { return m.ToObject(args.empty() ? 0.0 : m.ToNumber(args[0])); });
    m.Method(numberProto, "toString", [](Machine& m, Value self, Args& args) -> Value {
        Object* o = self.AsObject();
        // A Number object's value is read directly; any other this is converted.
        const double n = o && o->primitive.IsNumber() ? o->primitive.Number() : m.ToNumber(self);
        const int radix = args.empty() || args[0].IsUndefined() ? 10 : m.ToInt(args[0]);
        // A radix outside 2 to 36 falls back to 10 and raises no error.
        return NumberInRadix(n, radix >= 2 && radix <= 36 ? radix : 10);
    });
    m.Method(numberProto, "valueOf", [](Machine& m, Value self, Args&) -> Value {
        Object* o = self.AsObject();
        return o && o->primitive.IsNumber() ? o->primitive : Value(m.ToNumber(self));
    });
    m.SetHidden(number, "MAX_VALUE", 1.7976931348623157e308);
    m.SetHidden(number, "MIN_VALUE", 4.9406564584124654e-324);
    m.SetHidden(number, "NaN", std::nan(""));
    m.SetHidden(number, "POSITIVE_INFINITY", INFINITY);
    m.SetHidden(number, "NEGATIVE_INFINITY", -INFINITY);
    // Number is made as a script-made function is: with a constructor of its own.
    m.SetHidden(number, "constructor", m.Get(m.global, "Function"));

    Object* booleanProto = m.booleanPrototype;
    booleanProto->className = "Boolean";
    booleanProto->primitive = false;
    // The two uses differ without an argument: Boolean() gives undefined, while new Boolean()
    // boxes false.
    Constructor(
        m, "Boolean", booleanProto,
        [](Machine& m, Value, Args& args) -> Value { return args.empty() ? Value() : Value(m.ToBoolean(args[0])); },
        [](Machine& m, Value, Args& args) -> Value { return m.ToObject(!args.empty() && m.ToBoolean(args[0])); });
    m.Method(booleanProto, "toString", [](Machine& m, Value self, Args&) -> Value {
        Object* o = self.AsObject();
        // The stored value is converted, not the box, as a Boolean object would otherwise be
        // converted as an object.
        return m.ToString(o && o->primitive.IsBool() ? o->primitive : self);
    });
    m.Method(booleanProto, "valueOf", [](Machine& m, Value self, Args&) -> Value {
        Object* o = self.AsObject();
        return o && o->primitive.IsBool() ? o->primitive : Value(m.ToBoolean(self));
    });
}

// The operands of a Math function: the Flash Player converts the first two arguments,
// whatever the function takes, and reads a missing one as NaN.
struct MathOperands {
    // Operands that are not given stay NaN, so Math.sin() and Math.pow(2) come out as NaN without
    // a test of their own.
    double x = NAN, y = NAN;
};
// The first argument is converted before the second. Conversion may run script code, so both the
// order and the unused second conversion can be noticed.
MathOperands MathArgs(Machine& m, const Args& args)
{
    MathOperands o;
    if (!args.empty())
        o.x = m.ToNumber(args[0]);
    if (args.size() > 1)
        o.y = m.ToNumber(args[1]);
    return o;
}

void InstallMath(Machine& m)
{
    // Math is a plain object holding functions, not a constructor.
    Object* math = m.NewObject();
    m.SetHidden(m.global, "Math", math);
    using Unary = double (*)(double);
    // The lambdas pick the double version of each overloaded library function. Halves round
    // upwards: 2.5 gives 3 and -2.5 gives -2.
    const std::pair<const char*, Unary> unary[] = {
        {"abs", [](double x) { return std::fabs(x); }},   {"acos", [](double x) { return std::acos(x); }},
        {"asin", [](double x) { return std::asin(x); }},  {"atan", [](double x) { return std::atan(x); }},
        {"ceil", [](double x) { return std::ceil(x); }},  {"cos", [](double x) { return std::cos(x); }},
        {"exp", [](double x) { return std::exp(x); }},    {"floor", [](double x) { return std::floor(x); }},
        {"log", [](double x) { return std::log(x); }},    {"round", [](double x) { return std::floor(x + 0.5); }},
        {"sin", [](double x) { return std::sin(x); }},    {"sqrt", [](double x) { return std::sqrt(x); }},
        {"tan", [](double x) { return std::tan(x); }},
    };
    for (const auto& [name, f] : unary) {
        // The function pointer is copied into a variable of its own because a structured binding
        // cannot be captured portably; binary and the date fields below do the same.
        const Unary fn = f;
        m.Method(math, name, [fn](Machine& m, Value, Args& args) -> Value { return fn(MathArgs(m, args).x); });
    }
    using Binary = double (*)(double, double);
    // The NaN tests in min and max are needed because std::min(1, NaN) would return 1. As a
    // missing operand is NaN, Math.min(3) is NaN too.
    const std::pair<const char*, Binary> binary[] = {
        {"atan2", [](double y, double x) { return std::atan2(y, x); }},
        {"pow", [](double x, double y) { return std::pow(x, y); }},
        {"min", [](double x, double y) { return std::isnan(x) || std::isnan(y) ? NAN : std::min(x, y); }},
        {"max", [](double x, double y) { return std::isnan(x) || std::isnan(y) ? NAN : std::max(x, y); }},
    };
    for (const auto& [name, f] : binary) {
        const Binary fn = f;
        // The names are compared once at installation, and each lambda carries only the two
        // answers.
        const bool isMin = std::strcmp(name, "min") == 0, isMax = std::strcmp(name, "max") == 0;
        m.Method(math, name, [fn, isMin, isMax](Machine& m, Value, Args& args) -> Value {
            // With no arguments min gives Infinity and max -Infinity, the values that change
            // nothing when compared with further numbers.
            if (args.empty() && (isMin || isMax))
                return isMin ? INFINITY : -INFINITY;
            const MathOperands o = MathArgs(m, args);
            return fn(o.x, o.y);
        });
    }
    m.Method(math, "random", [](Machine& m, Value, Args& args) -> Value {
        // The result is not used; the call is there for the conversion of the arguments, which the
        // other Math functions do as well.
        MathArgs(m, args);
        return m.Random() / 16777216.0;
    });
    const std::pair<const char*, double> constants[] = {{"E", M_E},         {"LN10", M_LN10},     {"LN2", M_LN2},
                                                        {"LOG10E", M_LOG10E}, {"LOG2E", M_LOG2E}, {"PI", M_PI},
                                                        {"SQRT1_2", M_SQRT1_2}, {"SQRT2", M_SQRT2}};
    for (const auto& [name, value] : constants)
        m.SetHidden(math, name, value);
}

void InstallError(Machine& m)
{
    Object* proto = m.errorPrototype;
    // The defaults sit on the prototype, so an error made without a message still reads "Error"
    // through inheritance.
    m.SetHidden(proto, "message", "Error");
    m.SetHidden(proto, "name", "Error");
    // Called as a function Error makes nothing; it sets up an error made with new (its own
    // or a subclass's through super()).
    auto make = [](Machine& m, Value self, Args& args) -> Value {
        Object* e = self.AsObject();
        int steps = 0;
        Object* p = e ? e->proto : nullptr;
        // Walks up from the object's prototype to see whether errorPrototype is in its chain,
        // which holds for a subclass's objects too. The step bound ends the walk on a chain that
        // loops.
        while (p && p != m.errorPrototype && ++steps < 256)
            p = p->proto;
        if (p != m.errorPrototype)
            return Value();
        // An undefined message is not stored, so the inherited default stays visible.
        if (!args.empty() && !args[0].IsUndefined())
            m.Set(e, "message", args[0]);
        return Value();
    };
    // One function is enough because it fills in the object it is called on and makes none of its
    // own.
    Constructor(m, "Error", proto, make);
    // The message as it is, a text or not.
    m.Method(proto, "toString", [](Machine& m, Value self, Args&) -> Value { return m.GetMember(self, "message"); });
}

// Dates reach 100 million days either side of 1970.
constexpr double kMaxDateMs = 8.64e15;

void InstallDate(Machine& m)
{
    Object* proto = m.datePrototype;
    // Serves the plain call and new alike; both return a new Date object whose primitive is the
    // time in milliseconds since 1970.
    auto make = [](Machine& m, Value, Args& args) -> Value {
        Object* d = m.NewObject(m.datePrototype);
        d->className = "Date";
        if (args.empty()) {
            // std::time counts whole seconds, so the milliseconds of the current time are 0.
            d->primitive = std::floor(static_cast<double>(std::time(nullptr)) * 1000.0);
        } else if (args.size() == 1) {
            // A lone argument is the time in milliseconds itself, not a year.
            d->primitive = m.ToNumber(args[0]);
        } else {
            std::tm t{};
            // std::tm counts years from 1900 and months from 0; scripts count months from 0 too,
            // so only the year is shifted.
            t.tm_year = m.ToInt(args[0]) - 1900;
            t.tm_mon = m.ToInt(args[1]);
            t.tm_mday = args.size() > 2 ? m.ToInt(args[2]) : 1;
            t.tm_hour = args.size() > 3 ? m.ToInt(args[3]) : 0;
            t.tm_min = args.size() > 4 ? m.ToInt(args[4]) : 0;
            t.tm_sec = args.size() > 5 ? m.ToInt(args[5]) : 0;
            // timegm reads the fields as UTC, matching gmtime_r in the getters, and carries over
            // fields out of range: month 12 of 2000 becomes January 2001. The milliseconds have no
            // place in std::tm and are added afterwards.
            d->primitive = static_cast<double>(timegm(&t)) * 1000.0 + (args.size() > 6 ? m.ToNumber(args[6]) : 0);
        }
        return d;
    };
    Constructor(m, "Date", proto, make, make);
    // Gives NaN for an object without a number inside, which the getters then pass on as their
    // answer.
    auto time = [](Machine& m, const Value& self) {
        Object* o = self.AsObject();
        return o && o->primitive.IsNumber() ? o->primitive.Number() : std::nan("");
    };
    m.Method(proto, "getTime", [time](Machine& m, Value self, Args&) -> Value { return time(m, self); });
    m.Method(proto, "valueOf", [time](Machine& m, Value self, Args&) -> Value { return time(m, self); });
    using Field = int (*)(const std::tm&);
    const std::pair<const char*, Field> fields[] = {
        {"getFullYear", [](const std::tm& t) { return t.tm_year + 1900; }},
        {"getMonth", [](const std::tm& t) { return t.tm_mon; }},
        {"getDate", [](const std::tm& t) { return t.tm_mday; }},
        {"getDay", [](const std::tm& t) { return t.tm_wday; }},
        {"getHours", [](const std::tm& t) { return t.tm_hour; }},
        {"getMinutes", [](const std::tm& t) { return t.tm_min; }},
        {"getSeconds", [](const std::tm& t) { return t.tm_sec; }},
    };
    for (const auto& [name, f] : fields) {
        const Field field = f;
        m.Method(proto, name, [time, field](Machine& m, Value self, Args&) -> Value {
            const double ms = time(m, self);
            // Written as a negated comparison so that NaN is caught as well. It comes before the
            // cast to time_t, which needs a finite value in range.
            if (!(std::fabs(ms) <= kMaxDateMs))
                return std::nan("");
            // Rounding down, not towards zero, keeps times before 1970 right: -1 millisecond
            // belongs to second -1, which is 23:59:59 on the last day of 1969.
            const std::time_t seconds = static_cast<std::time_t>(std::floor(ms / 1000));
            std::tm t{};
            gmtime_r(&seconds, &t);
            return static_cast<double>(field(t));
        });
    }
    m.Method(proto, "getMilliseconds", [time](Machine& m, Value self, Args&) -> Value {
        const double ms = time(m, self);
        // The distance from the second below is never negative: for -1 it is -1 + 1000, so 999.
        return std::isnan(ms) ? ms : ms - std::floor(ms / 1000) * 1000;
    });
}

// Reads an optional sign and as many digits as fit the radix, and ignores what follows. A radix of
// 0 means that the text itself decides.
double ParseInt(const std::string& text, int radix)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (radix == 0) {
        radix = 10;
        // "0x1F" is read as hexadecimal and gives 31.
        if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            radix = 16;
            i += 2;
        } else if (i + 1 < text.size() && text[i] == '0' &&
                   text.find_first_not_of("01234567", i) == std::string::npos) {
            // A leading 0 means octal only when everything from there on is an octal digit: "017"
            // gives 15, while "019" and "017px" stay decimal and give 19 and 17.
            radix = 8;
        }
    } else if (radix == 16 && i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        // An explicit radix of 16 accepts the 0x prefix as well. Without this step the x would end
        // the number and leave 0.
        i += 2;
    }
    if (radix < 2 || radix > 36)
        return std::nan("");
    double v = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        const int c = std::tolower(static_cast<unsigned char>(text[i]));
        // Characters that are no digit become 99, which is above every allowed radix and so ends
        // the number: "12px" gives 12.
        const int d = std::isdigit(c) ? c - '0' : (c >= 'a' && c <= 'z') ? c - 'a' + 10 : 99;
        if (d >= radix)
            break;
        // The value is built up as a double, so long numbers lose precision instead of wrapping at
        // 32 bits.
        v = v * radix + d;
        any = true;
    }
    // Tells a text without digits from one that reads 0. A bare "0x" has its prefix skipped, finds
    // no digit and gives NaN.
    if (!any)
        return std::nan("");
    return negative ? -v : v;
}

double ParseFloat(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    const char* start = text.c_str() + i;
    // strtod would read such beginnings itself, as infinity, NaN or a hexadecimal number. They are
    // answered here first, so "0x10" gives 0, its one leading digit.
    if (std::strncmp(start, "inf", 3) == 0 || std::strncmp(start, "nan", 3) == 0 || std::strncmp(start, "0x", 2) == 0)
        return start[0] == '0' ? 0 : std::nan("");
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    // strtod stops at the first character that does not fit, so "3.5px" gives 3.5. When it has not
    // moved at all there was no number.
    return end == start ? std::nan("") : v;
}

void InstallGlobalFunctions(Machine& m)
{
    Object* g = m.global;
    m.SetHidden(g, "NaN", std::nan(""));
    m.SetHidden(g, "Infinity", INFINITY);
    // Without an argument a number is missing: not finite, not a number.
    m.Method(g, "isNaN", [](Machine& m, Value, Args& args) -> Value {
        return args.empty() || std::isnan(m.ToNumber(args[0]));
    });
    m.Method(g, "isFinite", [](Machine& m, Value, Args& args) -> Value {
        return !args.empty() && std::isfinite(m.ToNumber(args[0]));
    });
    m.Method(g, "parseInt", [](Machine& m, Value, Args& args) -> Value {
        // A missing radix is passed as 0, on which ParseInt looks for a prefix.
        return ParseInt(m.ToString(Arg(args, 0)), args.size() > 1 ? m.ToInt(args[1]) : 0);
    });
    m.Method(g, "parseFloat", [](Machine& m, Value, Args& args) -> Value { return ParseFloat(m.ToString(Arg(args, 0))); });
    m.Method(g, "escape", [](Machine& m, Value, Args& args) -> Value { return PercentEscape(m.ToString(Arg(args, 0)), "_-."); });
    m.Method(g, "unescape", [](Machine& m, Value, Args& args) -> Value { return PercentUnescape(m.ToString(Arg(args, 0))); });
    // Rounded down so that scripts get whole numbers.
    m.Method(g, "getTimer", [](Machine& m, Value, Args&) -> Value { return std::floor(m.Host().Timer()); });
    m.Method(g, "trace", [](Machine& m, Value, Args& args) -> Value {
        const Value v = Arg(args, 0);
        // undefined is written out here, not left to ToString, whose answer for it may depend on
        // the version.
        m.Host().Trace(v.IsUndefined() ? "undefined" : m.ToString(v));
        return Value();
    });
    m.Method(g, "ASSetPropFlags", [](Machine& m, Value, Args& args) -> Value {
        Object* o = Arg(args, 0).AsObject();
        if (o == nullptr)
            return Value();
        // The arguments are the object, the names, the bits to set and the bits to clear.
        const int set = m.ToInt(Arg(args, 2));
        const int clear = m.ToInt(Arg(args, 3));
        std::vector<std::string> names;
        // The names come as an array or as one text with commas; null means every property.
        if (Object* list = Arg(args, 1).AsObject(); list && list->isArray) {
            for (const Value& v : list->elements)
                names.push_back(m.ToString(v));
        } else if (!Arg(args, 1).IsNull()) {
            const std::string text = m.ToString(Arg(args, 1));
            size_t start = 0;
            // Each pass takes the text up to the next comma. Spaces are not trimmed, so "a, b"
            // names "a" and " b".
            while (start <= text.size()) {
                const size_t comma = text.find(',', start);
                names.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        }
        // With null the list of names stays empty and is not looked at. Otherwise a name has to
        // match exactly, case included.
        const auto listed = [&](const std::string& name) {
            return Arg(args, 1).IsNull() || std::find(names.begin(), names.end(), name) != names.end();
        };
        for (auto& [key, prop] : o->properties)
            if (listed(prop.name)) {
                // Bits are cleared before others are set, so one that is in both numbers ends up
                // set. Flags 7 with 4 to clear and 1 to set become 3. Only the three lowest bits
                // are kept here.
                prop.flags = static_cast<uint8_t>((prop.flags & ~clear) | set) & 7;
                // The same two numbers also carry version bits, which are kept in a field of their
                // own and picked out by kVersionFlags.
                prop.versions = static_cast<uint16_t>(((prop.versions & ~clear) | set) & kVersionFlags);
            }
        // Array elements are stored outside properties and need a pass of their own, in which they
        // are named by their index, "0", "1" and so on. Holes are passed over.
        if (o->isArray)
            for (size_t i = 0; i < o->elements.size(); ++i)
                if (!o->elements[i].IsHole() && listed(std::to_string(i))) {
                    Object::ElementInfo& info = m.ElementAt(o, i);
                    info.flags = static_cast<uint8_t>((info.flags & ~clear) | set) & 7;
                }
        return Value();
    });
}

}  // namespace

// Sets up the machine's built-in objects in two stages: first all prototypes and the global object
// are made, then the Install functions fill them.
void InstallCoreClasses(Machine& m)
{
    // This comes first because the prototypes below inherit from it. It has no prototype itself,
    // which ends their chains.
    m.objectPrototype = m.NewObject(nullptr);
    m.functionPrototype = m.NewObject(m.objectPrototype);
    // The global object inherits nothing, so names in it do not fall back to the methods of
    // Object.
    m.global = m.NewObject(nullptr);
    m.arrayPrototype = m.NewObject(m.objectPrototype);
    m.stringPrototype = m.NewObject(m.objectPrototype);
    m.numberPrototype = m.NewObject(m.objectPrototype);
    m.booleanPrototype = m.NewObject(m.objectPrototype);
    m.errorPrototype = m.NewObject(m.objectPrototype);
    m.datePrototype = m.NewObject(m.objectPrototype);
    // From here on the functions add to the objects made above. Object comes first, and Function
    // must come before Number, which looks it up by name.
    InstallObject(m);
    InstallFunction(m);
    InstallArray(m);
    InstallString(m);
    InstallNumberAndBoolean(m);
    InstallMath(m);
    InstallError(m);
    InstallDate(m);
    InstallGlobalFunctions(m);
    InstallNativeTable(m);
}

}  // namespace rwplayer::avm1
