// AsBroadcaster and the objects built on it that stand for the input and the stage: Key,
// Mouse, Stage and Selection, over the player's input state.
#include "KeyMouseStage.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "KeyCodes.h"
#include "Machine.h"

namespace rwplayer::avm1 {

namespace {

// Listeners lists stay within this many entries, so that a script adding in a loop cannot
// grow a list without bound.
constexpr size_t kMaxListeners = 1u << 16;

// Null when self has no _listeners or a script replaced it with something that is not an array, so
// callers must test the result before using it.
Object* Listeners(Machine& m, const Value& self)
{
    Object* list = m.GetMember(self, "_listeners").AsObject();
    return list && list->isArray ? list : nullptr;
}

// Takes out the first entry that loosely equals the argument and answers whether there was one.
// Later equal entries stay, and the order of the rest is kept.
Value RemoveListener(Machine& m, Value self, Args& args)
{
    Object* list = Listeners(m, self);
    if (list == nullptr)
        return false;
    for (size_t i = 0; i < list->elements.size(); ++i) {
        if (m.LooseEquals(list->elements[i], Arg(args, 0))) {
            list->elements.erase(list->elements.begin() + static_cast<long>(i));
            return true;
        }
    }
    return false;
}

Value AddListener(Machine& m, Value self, Args& args)
{
    // Removing first keeps a listener from being listed twice and moves it to the end: adding a to
    // [a, b] gives [b, a]. In a full list the removal also frees the place that the listener then
    // takes again.
    RemoveListener(m, self, args);
    Object* list = Listeners(m, self);
    if (list != nullptr && list->elements.size() < kMaxListeners)
        list->elements.push_back(Arg(args, 0));
    // The answer is true also when there is no list or the list is full, so it does not tell
    // whether the listener was added.
    return true;
}

// The first argument names the handler and the others are passed on: ("onX", 1, 2) calls onX(1, 2)
// on each listener, in the order they were added.
Value BroadcastMessage(Machine& m, Value self, Args& args)
{
    Object* list = Listeners(m, self);
    if (list == nullptr || args.empty())
        return Value();
    const std::string name = m.ToString(args[0]);
    const std::vector<Value> listeners = list->elements;   // a handler may change the list
    // Going over the copy, a listener that an earlier handler removed is still called this time,
    // and one that a handler added waits for the next message.
    for (const Value& listener : listeners) {
        // Built anew for each listener, so a change one call makes to its arguments does not reach
        // the next.
        Args rest(args.begin() + 1, args.end());
        if (name.empty())
            m.Call(listener, Value(), rest);   // as CallMethod does with no name
        else
            m.CallMethod(listener, name, rest);
    }
    return listeners.empty() ? Value() : Value(true);
}

// Gives an object the listener list and the three methods of a broadcaster.
void MakeBroadcaster(Machine& m, Object* o, Object* broadcaster)
{
    // Each object gets an array of its own, so two broadcasters never share listeners.
    // Initializing an object again replaces its list with an empty one.
    m.SetHidden(o, "_listeners", m.NewArray());
    // The methods are copied as they stand on the broadcaster now; replacing one there later does
    // not change objects set up before.
    for (const char* name : {"addListener", "removeListener", "broadcastMessage"})
        m.SetHidden(o, name, m.Get(broadcaster, name));
}

// AsBroadcaster does nothing when called as a function; the work is in its initialize method. The
// object is returned because the other objects here copy their methods from it.
Object* InstallAsBroadcaster(Machine& m)
{
    Object* broadcaster = m.NewFunction([](Machine&, Value, Args&) -> Value { return Value(); }, m.NewObject());
    m.Method(broadcaster, "addListener", AddListener);
    m.Method(broadcaster, "removeListener", RemoveListener);
    m.Method(broadcaster, "broadcastMessage", BroadcastMessage);
    // Captures the broadcaster instead of using this, so it works however a script calls it. An
    // argument that is not an object is ignored.
    m.Method(broadcaster, "initialize", [broadcaster](Machine& m, Value, Args& args) -> Value {
        if (Object* o = Arg(args, 0).AsObject())
            MakeBroadcaster(m, o, broadcaster);
        return Value();
    });
    m.SetHidden(m.global, "AsBroadcaster", broadcaster);
    return broadcaster;
}

Object* BroadcasterObject(Machine& m, Object* broadcaster, const char* name)
{
    Object* o = m.NewObject();
    MakeBroadcaster(m, o, broadcaster);
    m.SetHidden(m.global, name, o);
    return o;
}

// The methods hold a reference to the input state and read it at each call, so they follow the
// keys without being installed again.
void InstallKey(Machine& m, Object* broadcaster, InputState& input)
{
    Object* key = BroadcasterObject(m, broadcaster, "Key");
    const std::pair<const char*, int> codes[] = {
        {"ALT", kKeyAlt},         {"BACKSPACE", kKeyBackspace}, {"CAPSLOCK", kKeyCapsLock}, {"CONTROL", kKeyControl},
        {"DELETEKEY", kKeyDelete}, {"DOWN", kKeyDown},          {"END", kKeyEnd},           {"ENTER", kKeyEnter},
        {"ESCAPE", kKeyEscape},   {"HOME", kKeyHome},           {"INSERT", kKeyInsert},     {"LEFT", kKeyLeft},
        {"PGDN", kKeyPageDown},   {"PGUP", kKeyPageUp},         {"RIGHT", kKeyRight},       {"SHIFT", kKeyShift},
        {"SPACE", kKeySpace},     {"TAB", kKeyTab},             {"UP", kKeyUp},
    };
    for (const auto& [name, code] : codes)
        m.SetHidden(key, name, code);
    m.Method(key, "getCode", [&input](Machine&, Value, Args&) -> Value { return input.lastCode; });
    m.Method(key, "getAscii", [&input](Machine&, Value, Args&) -> Value { return input.lastAscii; });
    m.Method(key, "isDown", [&input](Machine& m, Value, Args& args) -> Value {
        // With no argument the answer is false. InputState::Key adds no key while 256 are held, so
        // a key pressed beyond that reads as up.
        return args.empty() ? Value(false) : Value(input.keysDown.count(m.ToInt(args[0])) != 0);
    });
    // Fixed answers: the input state records which keys are down, not which are toggled.
    m.Method(key, "isToggled", [](Machine&, Value, Args&) -> Value { return false; });
    m.Method(key, "isAccessible", [](Machine&, Value, Args&) -> Value { return false; });
}

void InstallMouse(Machine& m, Object* broadcaster)
{
    Object* mouse = BroadcasterObject(m, broadcaster, "Mouse");
    // show and hide answer whether the pointer was shown before.
    m.Method(mouse, "show", [](Machine& m, Value self, Args&) -> Value {
        Object* o = self.AsObject();
        // Before the first call __hidden is not set and counts as false, so the pointer counts as
        // shown. The calls hide, hide, show, show answer 1, 0, 0, 1.
        const bool was = o == nullptr || !m.ToBoolean(m.Get(o, "__hidden"));
        if (o)
            m.SetHidden(o, "__hidden", false);
        return was ? 1 : 0;
    });
    m.Method(mouse, "hide", [](Machine& m, Value self, Args&) -> Value {
        Object* o = self.AsObject();
        const bool was = o == nullptr || !m.ToBoolean(m.Get(o, "__hidden"));
        if (o)
            m.SetHidden(o, "__hidden", true);
        return was ? 1 : 0;
    });
}

// A property with a getter (and a setter when given) that scripts cannot enumerate.
void Accessor(Machine& m, Object* o, const std::string& name, NativeFunction get, NativeFunction set = nullptr)
{
    // The property has to exist before FindOwn can return it to take the getter and setter.
    m.SetHidden(o, name, Value());
    if (Property* p = m.FindOwn(o, name)) {
        p->getter = m.NewFunction(std::move(get));
        if (set)
            p->setter = m.NewFunction(std::move(set));
    }
}

void InstallStage(Machine& m, Object* broadcaster, double width, double height)
{
    Object* stage = BroadcasterObject(m, broadcaster, "Stage");
    // The size is captured by value, so Stage.width and Stage.height keep answering what was given
    // at installation; without a setter, a script has no way to store another.
    Accessor(m, stage, "width", [width](Machine&, Value, Args&) -> Value { return width; });
    Accessor(m, stage, "height", [height](Machine&, Value, Args&) -> Value { return height; });
    // The settings scripts may change and read back.
    const std::pair<const char*, Value> settings[] = {
        {"scaleMode", "showAll"}, {"align", ""}, {"showMenu", true}, {"displayState", "normal"}};
    // Each setting is two properties: a hidden slot such as __scaleMode that holds the value, and
    // the accessor scaleMode that reads and writes it. The slot name is captured by copy, since it
    // goes away at the end of each round.
    for (const auto& [name, initial] : settings) {
        const std::string slot = std::string("__") + name;
        m.SetHidden(stage, slot, initial);
        Accessor(
            m, stage, name, [slot](Machine& m, Value self, Args&) -> Value { return m.GetMember(self, slot); },
            [slot](Machine& m, Value self, Args& args) -> Value {
                // The value is stored as given, with no conversion or check: after Stage.scaleMode
                // = 5 it reads back 5.
                if (Object* o = self.AsObject())
                    m.SetHidden(o, slot, Arg(args, 0));
                return Value();
            });
    }
}

// The object a focus argument names: a display object, or a target path from the root.
Object* FocusTarget(Machine& m, const Value& v)
{
    // An object without a display names nothing; it is not turned into text and tried as a path.
    if (Object* o = v.AsObject())
        return o->display ? o : nullptr;
    if (!v.IsString())
        return nullptr;
    DisplayHost* root = m.Host().Level(0);
    DisplayHost* host = root ? m.ResolveTarget(root, m.ToString(v)) : nullptr;
    return host ? m.DisplayObject(host) : nullptr;
}

void InstallSelection(Machine& m, Object* broadcaster, InputState& input)
{
    Object* selection = BroadcasterObject(m, broadcaster, "Selection");
    m.Method(selection, "getFocus", [&input](Machine&, Value, Args&) -> Value {
        // The focused object can outlast its display, so both are tested; with either missing the
        // answer is null.
        if (input.focus && input.focus->display)
            return input.focus->display->TargetPath();
        return Null{};
    });
    m.Method(selection, "setFocus", [&input](Machine& m, Value, Args& args) -> Value {
        const Value target = Arg(args, 0);
        Object* to = FocusTarget(m, target);
        if (to && (to->display->ParentHost() == nullptr || !to->display->TakesFocus(m)))
            to = nullptr;   // the root takes no focus, nor a clip that is no button
        // Only null and undefined clear the focus. Any other value that led to no focusable object
        // leaves the focus where it is and answers false.
        if (to == nullptr && !target.IsNull() && !target.IsUndefined())
            return false;
        // Called before MoveFocus, while input.focus still holds the old object.
        if (input.focusHover)
            input.focusHover(to);   // even when it has the focus already
        MoveFocus(m, input, to);
        // The display is tested again because the handlers MoveFocus runs are scripts and may have
        // removed the clip.
        if (to && to->display)
            SelectAllText(m, *to->display);
        return true;
    });
    m.Method(selection, "setSelection", [&input](Machine& m, Value, Args& args) -> Value {
        if (input.focus && input.focus->display)
            input.focus->display->Select(m, m.ToNumber(Arg(args, 0)), m.ToNumber(Arg(args, 1)));
        return Value();
    });
    using Index = int DisplayHost::TextSelection::*;
    // Pointers to members let one function body serve all three methods, each reading its own
    // field of the selection.
    const std::pair<const char*, Index> indices[] = {{"getBeginIndex", &DisplayHost::TextSelection::begin},
                                                     {"getEndIndex", &DisplayHost::TextSelection::end},
                                                     {"getCaretIndex", &DisplayHost::TextSelection::caret}};
    for (const auto& entry : indices) {
        const Index index = entry.second;
        m.Method(selection, entry.first, [&input, index](Machine& m, Value, Args&) -> Value {
            // Without a focused object on display there is no selection, and all three answer -1.
            if (input.focus == nullptr || input.focus->display == nullptr)
                return -1;
            return input.focus->display->Selection(m).*index;
        });
    }
}

}  // namespace

void InstallKeyMouseStage(Machine& m, double stageWidth, double stageHeight, InputState& input)
{
    // Must come first: the other four copy their methods from this object.
    Object* broadcaster = InstallAsBroadcaster(m);
    InstallKey(m, broadcaster, input);
    InstallMouse(m, broadcaster);
    InstallStage(m, broadcaster, stageWidth, stageHeight);
    InstallSelection(m, broadcaster, input);
}

void SelectAllText(Machine& m, DisplayHost& host)
{
    // Infinity stands for the end of the text, so its length need not be known here.
    host.Select(m, 0, std::numeric_limits<double>::infinity());
}

bool MoveFocus(Machine& m, InputState& input, Object* to)
{
    // A focused object that has lost its display counts as no focus: it hears no onKillFocus, and
    // the others are told null as the old focus.
    Object* from = input.focus && input.focus->display ? input.focus : nullptr;
    // Set before the early return, so giving the focus again to the object that has it makes it
    // show once more.
    input.focusShown = to != nullptr;
    if (from == to)
        return false;
    // Stored before any handler runs: Selection.getFocus inside onKillFocus already answers the
    // new object, and if a handler moves the focus again, that later choice stands.
    input.focus = to;
    const Value fromValue = from ? Value(from) : Value(Null{});
    const Value toValue = to ? Value(to) : Value(Null{});
    if (from)
        m.CallHandler(m.Get(from, "onKillFocus"), from, {toValue});
    if (to)
        m.CallHandler(m.Get(to, "onSetFocus"), to, {fromValue});
    // Looked up at each move, so a broadcastMessage that a script replaced is used. Going from a
    // to b calls a.onKillFocus(b), b.onSetFocus(a), then onSetFocus(a, b) on the listeners.
    Object* selection = m.Get(m.global, "Selection").AsObject();
    if (selection)
        m.CallHandler(m.Get(selection, "broadcastMessage"), selection, {Value("onSetFocus"), fromValue, toValue});
    return true;
}

void InstallTabIndex(Machine& m)
{
    const auto install = [&m](Object* proto, bool unsignedIndex) {
        if (proto == nullptr)
            return;
        m.SetHidden(proto, "tabIndex", Value());
        // Not tested for null, as the line above has just made the property. Accessor does not
        // serve here because it leaves the property hidden from for-in.
        Property* p = m.FindOwn(proto, "tabIndex");
        p->flags &= static_cast<uint8_t>(~kDontEnum);   // for-in lists it
        p->getter = m.NewFunction([](Machine&, Value self, Args&) -> Value {
            Object* o = self.AsObject();
            return o && o->display ? o->display->tabIndex : Value();
        });
        p->setter = m.NewFunction([unsignedIndex](Machine& m, Value self, Args& args) -> Value {
            Object* o = self.AsObject();
            if (o == nullptr || o->display == nullptr)
                return Value();
            const Value v = Arg(args, 0);
            if (v.IsNullish())
                o->display->tabIndex = Value();
            else if (unsignedIndex)
                o->display->tabIndex = static_cast<double>(static_cast<uint32_t>(m.ToInt(v)));
            else {
                const double n = m.ToNumber(v);
                // The bounds lie just outside the 32-bit range because the fraction is cut off
                // afterwards: 2147483647.5 fits and becomes 2147483647, while 2147483648 does not
                // fit and becomes -2147483648.
                const bool fits = n > -2147483649.0 && n < 2147483648.0;   // false for NaN
                o->display->tabIndex = fits ? std::trunc(n) : -2147483648.0;   // as the processor converts
            }
            return Value();
        });
    };
    install(m.buttonPrototype, false);
    // Unsigned, so -1 on a text field is kept as 4294967295.
    install(m.textFieldPrototype, true);
}

bool DropFocusWithin(Machine& m, InputState& input, DisplayHost& host)
{
    // Climbs from the focused display through its parents, so the focus is dropped when host is
    // the focused object itself or a clip around it at any depth.
    for (DisplayHost* at = input.focus ? input.focus->display : nullptr; at; at = at->ParentHost())
        if (at == &host)
            return MoveFocus(m, input, nullptr);
    return false;
}

// For a root, the text "0" gives false, while "abc" counts as NaN, which differs from 0 and gives
// true.
std::optional<bool> FocusRectSetting(Machine& m, const Value& value, bool root, std::optional<bool> was)
{
    if (value.IsNullish())
        return root ? was : std::nullopt;
    if (!root)
        return m.ToBoolean(value);
    // Tested before the conversion to a number, so an object turns the setting off whatever number
    // it would convert to.
    if (value.IsObject())
        return false;
    // Text reads as a number whatever the version: text that is none counts as NaN.
    return (value.IsString() ? TextToNumber(value.String(), 7) : m.ToNumber(value)) != 0;
}

Value FocusRectValue(std::optional<bool> setting, bool root)
{
    // A root that was never set reads true; other objects read null until they have a setting.
    if (root)
        return setting.value_or(true);
    return setting ? Value(*setting) : Value(Null{});
}

}  // namespace rwplayer::avm1
