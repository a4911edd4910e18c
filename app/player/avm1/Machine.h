// The ActionScript 1/2 machine: runs action records (frame scripts, init actions, event
// handlers, functions) against its heap of objects and the display objects of the player.
// A movie is outside input: every run is bounded in actions, call depth, objects and text
// size; a script that goes past a bound is stopped with a message in the trace log.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "DisplayHost.h"
#include "Object.h"
#include "Value.h"

namespace rwplayer::avm1 {

// A file a script asks for: a movie or variables into a clip or a level, or the text of
// a LoadVars or XML object. The player serves it at the start of a later frame.
struct LoadRequest {
    enum class Kind { Movie, Variables, Text, Sound };
    Kind kind = Kind::Movie;
    std::string url;        // "" with Movie: unload the clip or level
    Object* clip = nullptr;   // Movie, Variables: the clip's object (null: the level)
    int level = -1;
    // Movie: a MovieClipLoader told of the load; Text: the object; Sound: the Sound object
    // (with no url: to follow its plays)
    Object* listener = nullptr;
};

// What the machine asks of the player beyond single display objects.
class MachineHost {
public:
    virtual ~MachineHost() = default;
    virtual void Trace(const std::string& line) = 0;
    // Milliseconds since the movie started.
    virtual double Timer() = 0;
    // The root of level n, or null.
    virtual DisplayHost* Level(int n) = 0;
    // fscommand and getURL into a window, for the player to refuse or serve; a GET or POST
    // method sends the variables (name, value) of the timeline that asked.
    using Variables = std::vector<std::pair<std::string, std::string>>;
    virtual void GetUrl(const std::string& url, const std::string& target, const std::string& method = {},
                        const Variables& variables = {}) = 0;
    // Queues a load; false when it is refused at once (too many waiting).
    virtual bool Load(const LoadRequest& request) = 0;
    // The display objects and other objects the host keeps alive (garbage collection roots).
    virtual void MarkRoots(const std::function<void(Object*)>& mark) = 0;
};

// Thrown through native code for a script's throw; caught by try blocks.
struct ScriptThrow {
    Value value;
    bool fromCall = false;   // thrown inside a function the throwing code called
    bool rethrown = false;   // passed on by a try without a catch, after its finally code
};
// Thrown when a run goes past a bound; caught where the run started. The reason goes to
// the trace log unless the Flash Player stops such a run without a word (too deep a
// recursion or prototype chain).
struct ScriptAbort {
    std::string reason;
    bool quiet = false;
    bool thisScriptOnly = false;   // the scripts after it still run
};

struct MachineLimits {
    // Between two ResetBudget calls. The Flash Player stops a script by time instead (15
    // seconds); scripts that test it run up to 2.5 million actions in one call.
    int64_t actionsPerRun = 4000000;
    int maxCallDepth = 256;
    size_t maxObjects = 1u << 20;
    size_t maxTextLength = 1u << 24;
    size_t maxArrayLength = 1u << 22;
};

struct Activation;
struct ScopeEntry {
    Object* object = nullptr;
    bool isTarget = false;   // the timeline scope: variables set without a home land here
};

class Machine {
public:
    Machine(int version, MachineHost& host, MachineLimits limits = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    int Version() const { return m_version; }
    MachineHost& Host() { return m_host; }

    // Runs an action block on a timeline (frame scripts, init actions, button actions).
    void RunBlock(const std::shared_ptr<const std::vector<uint8_t>>& bytes, DisplayHost* target);
    // Calls a function value; for the player's events. Errors end up in the trace log.
    Value CallHandler(const Value& function, const Value& self, std::vector<Value> args);
    // Starts a new budget of actions (one per player call).
    void ResetBudget() { m_actionsLeft = m_limits.actionsPerRun; m_stopped = false; }
    // Frees the objects nothing reaches and the values scripts left on the stack (between
    // frames, when no script runs).
    void CollectGarbage();
    size_t ObjectCount() const { return m_heap.size(); }
    // Counts one action; throws ScriptAbort when the budget is spent.
    void SpendAction();

    // Objects.
    Object* NewObject(Object* prototype);
    Object* NewObject() { return NewObject(objectPrototype); }
    Object* NewArray(std::vector<Value> elements = {});
    Object* NewFunction(NativeFunction function, Object* prototypeObject = nullptr);
    Object* NewScriptFunction(std::shared_ptr<const ScriptCode> code, const std::vector<ScopeEntry>& scope,
                              DisplayHost* target);
    // A function's prototype property (kept from delete).
    void SetPrototypeOf(Object* function, Object* prototype);
    // Adds a native method (not enumerable) to an object.
    void Method(Object* on, const std::string& name, NativeFunction function);
    Object* NewError(const std::string& message);

    // Property keys: names fold to lower case before version 7.
    std::string Key(const std::string& name) const;
    Property* FindOwn(Object* o, const std::string& name);
    // The property on the prototype chain and the object that holds it.
    Property* FindInChain(Object* o, const std::string& name, Object** holder = nullptr);
    bool HasProperty(Object* o, const std::string& name);
    // An own property, array elements written included.
    bool HasOwnProperty(Object* o, const std::string& name);
    Value Get(Object* o, const std::string& name);
    void Set(Object* o, const std::string& name, const Value& value);
    void SetHidden(Object* o, const std::string& name, const Value& value);   // not enumerable
    // Writes an own property as it is, past setters and watchers.
    Property& DefineOwn(Object* o, const std::string& name, const Value& value);
    bool Delete(Object* o, const std::string& name);
    // Names a for-in loop visits, own ones first, then the prototypes'.
    std::vector<std::string> EnumerableNames(Object* o);
    // Array elements as the properties they are: the creation order and flags of element i
    // (the array grown to hold it); element i written as the array methods write it (a
    // property that can be deleted is made anew); the array cut to n elements (one that
    // cannot be deleted stays as a property past the end); a value added at the end.
    Object::ElementInfo& ElementAt(Object* array, size_t i);
    void WriteElement(Object* array, size_t i, const Value& value);
    void TruncateArray(Object* array, size_t n);
    // The length as a script reads it, and set to n: elements at n and past it go; a length
    // below zero, or past what the elements may hold, is kept apart from them.
    int32_t ArrayLength(const Object* array) const;
    void SetArrayLength(Object* array, int32_t n);
    void PushElement(Object* array, const Value& value);
    Value ElementValue(Object* array, size_t i) const;
    // Members of any value (strings and numbers through their classes).
    Value GetMember(const Value& base, const std::string& name);
    void SetMember(const Value& base, const std::string& name, const Value& value);

    // Conversions, by the movie's version.
    double ToNumber(const Value& v);
    std::string ToString(const Value& v);
    bool ToBoolean(const Value& v);
    Value ToPrimitive(const Value& v, bool preferString = false);
    Object* ToObject(const Value& v);
    int32_t ToInt(const Value& v) { return ToInt32(ToNumber(v)); }
    std::string TypeOf(const Value& v);
    bool LooseEquals(const Value& a, const Value& b);
    bool StrictEquals(const Value& a, const Value& b);
    // a < b: true, false or undefined (NaN involved).
    Value LessThan(const Value& a, const Value& b);
    Value Add(const Value& a, const Value& b);
    bool InstanceOf(const Value& v, Object* constructor);
    // A pseudo-random number (random, Math.random).
    uint32_t Random();
    // Checks a new text's length against the bound.
    std::string CheckedText(std::string text);
    // Throws ScriptAbort when a text being built has grown past the bound.
    void CheckTextLength(size_t length) const;

    // Calls.
    Value Call(const Value& function, const Value& self, std::vector<Value>& args, Object* home = nullptr);
    Value Construct(const Value& constructor, std::vector<Value>& args);
    // Runs a constructor on an object that exists already (a clip of a registered class);
    // errors end up in the trace log.
    void ConstructExisting(Object* constructor, Object* self);
    Value CallMethod(const Value& base, const std::string& name, std::vector<Value>& args);
    // Whether the script function whose code runs was called by new.
    bool InConstructor() const { return m_inConstructor; }

    // Display objects.
    Object* DisplayObject(DisplayHost* host) { return host ? host->ScriptObject(*this) : nullptr; }
    // The timeline the code that runs started on (null: none, or it is gone).
    DisplayHost* CurrentTarget() const { return m_currentTarget ? m_currentTarget->display : nullptr; }
    // The display object a target path names from a clip ("/a/b", "_root.a", "../x", "a:b").
    // A path goes from name to name: "/" first starts at the root; ":" always, "." until a
    // "/" came, and "/" part names; ".." at the start or after "/" or ":" goes up; an empty
    // name is passed over unless it comes first or between two slashes. Each name is a child
    // clip, else a member. warnPrimitive: a path that leads to a text or number is warned
    // about in the log.
    DisplayHost* ResolveTarget(DisplayHost* from, const std::string& path, bool warnPrimitive = false);
    // Where such a path leads from an object (rootOf's root for a leading "/"): the value of
    // its last name, or nothing when it stops short of that.
    std::optional<Value> FollowPath(Object* start, DisplayHost* rootOf, const std::string& path);
    // The display object a value names (a clip object or a path), or null.
    DisplayHost* TargetOf(DisplayHost* from, const Value& v);
    // The Flash Player keeps a reference to a clip as its path: once the clip is gone, its
    // object stands for the clip now at that path. That clip's object, or null when none is
    // there; any other object is itself.
    Object* LiveClip(Object* o);
    // A value with a gone clip's object replaced by LiveClip's (undefined for none).
    Value LiveValue(const Value& v);

    // Well-known objects: those of the classes the code that runs sees. Code of versions
    // before 7 and code of later versions see classes of their own (each set made when its
    // first code runs), as the Flash Player keeps them for movies loaded into others.
    Object* global = nullptr;
    Object* objectPrototype = nullptr;
    Object* functionPrototype = nullptr;
    Object* arrayPrototype = nullptr;
    Object* stringPrototype = nullptr;
    Object* numberPrototype = nullptr;
    Object* booleanPrototype = nullptr;
    Object* errorPrototype = nullptr;
    Object* datePrototype = nullptr;
    Object* movieClipPrototype = nullptr;
    Object* buttonPrototype = nullptr;
    Object* textFieldPrototype = nullptr;
    // Installs the player's classes on a new set beside the core classes.
    std::function<void(Machine&)> installPlayerClasses;
    // Switches to the rules and classes of a version (for code about to run).
    void EnterVersion(int version);
    // MovieClip.prototype as the code of a version sees it.
    Object* MovieClipPrototypeFor(int version);
    static bool SameClasses(int a, int b);

    // Warnings as the debug player writes them into the trace log ("Warning: ..."); off
    // unless asked for.
    bool warnings = false;
    void Warn(const std::string& text)
    {
        if (warnings)
            m_host.Trace("Warning: " + text);
    }

    // Object.registerClass: the constructor of the clips of a linkage name for the movies of a
    // version, or null. Code registers for the movies that share its version's classes.
    Object* RegisteredClass(const std::string& linkageName, int version) const;
    bool AnyRegisteredClass() const { return !m_registered[0].empty() || !m_registered[1].empty(); }
    void RegisterClass(const std::string& linkageName, Object* constructor);
    // The name a constructor was last registered under that still names it, as objects
    // made by it are sent by name.
    std::optional<std::string> ClassAlias(Object* constructor) const;

    // Objects the player keeps: by name ("Key", "Mouse", "Stage" listeners and such).
    std::vector<Object*> pinned;

    // Runs code of a function (for Interpreter). Not for outside use.
    Value RunFunction(Object* function, const Value& self, std::vector<Value>& args, Object* home);
    // Runs an activation on the operand stack all runs share, as the Flash Player has one:
    // the stack of the run under way (or the one kept between runs) is stack while run runs,
    // and what it leaves there stays for the code that goes on.
    void WithSharedStack(std::vector<Value>& stack, const std::function<void()>& run);

private:
    friend class Interpreter;
    void Mark(Object* o);
    // A property whose getter, setter or watcher runs: the object that holds it, its key and
    // its creation order (a property deleted and added again is another one).
    using BusyProperty = std::tuple<Object*, std::string, uint64_t>;
    // Calls a getter, setter or watcher of a property unless too many of its own are under
    // way already (the Flash Player then skips the call and the property acts as a plain
    // value): false when skipped.
    bool CallAccessor(const BusyProperty& property, Object* function, const Value& self, std::vector<Value>& args,
                      Value& result);
    // Calls the watcher of an object's property: the value to store.
    Value CallWatcher(Object* o, const std::string& name, Property* p, const Value& value);
    void Store(Object* o, const std::string& name, const Value& value, Property* p, Object* holder);
    Value Resolve(Object* o, const std::string& name);
    std::vector<uint32_t> ComparedCharacters(const std::string& text) const;
    bool ChainReaches(Object* start, Object* constructor, Object* proto, std::vector<Object*>& seen);
    // The version whose rules code run on a timeline follows: its movie's (a movie loaded
    // into it counts), else otherwise.
    int VersionOf(DisplayHost* target, int otherwise) const;
    // Sets an object up as made by a constructor and runs it.
    void RunConstructor(Object* constructor, Object* self, std::vector<Value>& args);
    // Runs a call from the player: a throw nothing caught is warned about, a run past a
    // bound stops scripts until the next budget.
    void RunGuarded(const std::function<void()>& run);
    void WarnUncaught(const Value& value);
    void MarkValue(const Value& v);

    static constexpr size_t kBuiltInCount = 12;
    using BuiltIns = std::array<Object*, kBuiltInCount>;
    BuiltIns CurrentBuiltIns() const;
    void UseBuiltIns(const BuiltIns& builtIns);
    void MakeBuiltIns();
    BuiltIns m_builtIns[2] = {};   // before version 7, from 7 on (the set in use as last left)

    int m_version;      // the rules of the code that runs
    int m_keyVersion;   // the first movie's: property names fold to lower case before 7
    MachineHost& m_host;
    MachineLimits m_limits;
    std::vector<std::unique_ptr<Object>> m_heap;
    std::map<std::string, Object*> m_registered[2];   // by class set, by key of the linkage name
    std::map<std::string, std::pair<std::string, uint64_t>> m_registeredNames[2];   // as written, when
    size_t m_collectAt = 4096;
    uint64_t m_order = 0;
    int64_t m_actionsLeft = 0;
    bool m_stopped = false;   // the budget ran out: no more scripts until the next reset
    int m_depth = 0;
    uint32_t m_random = 0x2545F491;
    int m_runs = 0;           // runs under way (no collection while one is)
    std::map<BusyProperty, int> m_busyProperties;   // accessors under way, by property
    Object* m_runningFunction = nullptr;   // the script function whose code runs (arguments.caller)
    bool m_inConstructor = false;          // and whether new called it
    bool m_callConstructs = false;         // the next call is new's
    std::vector<Value>* m_stack = nullptr;   // the shared operand stack while a run is under way
    std::vector<Value> m_idleStack;          // and between runs
    // The constant pool the last action block left in force, for the next block to start with.
    std::shared_ptr<const std::vector<std::string>> m_lastPool;
    Object* m_currentTarget = nullptr;     // the timeline it started on
};

// Sets up the core classes (Object, Function, Array, String, Number, Boolean, Math, Date,
// Error) and the global functions on a machine.
void InstallCoreClasses(Machine& machine);

}  // namespace rwplayer::avm1
