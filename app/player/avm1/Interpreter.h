// Runs the action records of one activation (a frame script or a function call): one
// handler per action code, dispatched through the table the action code list builds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Machine.h"

namespace rwplayer::avm1 {

struct Activation {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::vector<ScopeEntry> scope;     // outermost first
    Object* locals = nullptr;          // where DefineLocal puts variables; null: the timeline
    // The current target (tellTarget changes it) and the timeline the code runs on, by their
    // objects: a clip that goes away while its script runs leaves them without a display.
    Object* target = nullptr;
    Object* baseTarget = nullptr;
    bool endsWithTimeline = false;     // a frame's or event's block: it ends once its clip is gone
    Value self;                        // this
    bool thisByName = true;            // false: this is in a register only, not a name
    Object* home = nullptr;            // the prototype whose method runs (for super)
    std::vector<Value> registers;
    std::shared_ptr<const std::vector<std::string>> constants;   // shared: calls do not copy it
    std::vector<Value> stack;
};

// How a run over a range of records ended.
enum class Flow { Normal, Return, End, JumpOut };
struct Outcome {
    Flow flow = Flow::Normal;
    size_t target = 0;   // JumpOut: where to go on
    Value value;         // Return: the value
};

struct Record {
    uint8_t code = 0;
    const uint8_t* data = nullptr;
    size_t length = 0;
    size_t next = 0;     // offset of the record after it
};

// Where a handler leaves the run: the next offset, or an outcome that ends the run.
struct Step {
    size_t next = 0;
    bool exit = false;
    Outcome outcome;
};

class Interpreter {
public:
    Interpreter(Machine& machine, Activation& activation) : m(machine), a(activation) {}
    // Runs the records in [start, end); a jump that leaves the range ends the run.
    Outcome Run(size_t start, size_t end);

#define ACTION(Name, code, listing, silent) void Name(const Record& r, Step& s);
#include "ActionCodes.def"

private:
    DisplayHost* Target() const { return a.target ? a.target->display : nullptr; }
    DisplayHost* BaseTarget() const { return a.baseTarget ? a.baseTarget->display : nullptr; }
    static bool IsGoneClip(const Object* o);
    DisplayHost* TimelineTarget() const;
    // The clip a property or drag action names: "" is the target; a path starts there, or
    // at the root when the target is gone or names no clip.
    DisplayHost* NamedClip(const Value& target);
    void Retarget(DisplayHost* target);
    Value Pop();
    void Push(Value v) { a.stack.push_back(std::move(v)); }
    std::vector<Value> PopArguments();
    // The two operands of a version 4 operation, converted first to last or the other way;
    // texts last to first.
    std::pair<double, double> PopNumbers(bool firstToLast);
    std::pair<std::string, std::string> PopTexts();
    Object* Timeline();
    Object* Locals() { return a.locals ? a.locals : Timeline(); }
    Value GetVariable(const std::string& name);
    void SetVariable(const std::string& name, const Value& value);
    Value LookUp(const std::string& name);
    // The object a scope entry looks names up in (a gone clip's stand-in).
    Object* ScopeObject(const ScopeEntry& entry);
    bool NameDiffersOnlyInCase(const std::string& name) const;
    bool SplitPath(const std::string& path, Object*& target, std::string& variable);
    Object* ObjectAtSlashPath(const std::string& path);
    Value Boolean(bool b) const;
    void PushNames(const Value& v);
    Value CallSuperConstructor(Object* super, std::vector<Value>& args);
    void DefineFunctionFrom(std::shared_ptr<ScriptCode> code, Step& s, size_t bodySize);
    void RunBody(size_t start, size_t end, Step& s);
    struct TryRegion {
        size_t finallyStart, after;
        bool hasFinally;
        bool finallyRunsPastEnd;   // declared longer than the actions left
    };
    bool FinallyEndsTheThrow(const TryRegion& region, Step& s);
    void Finish(const Outcome& out, size_t fallThrough, const TryRegion& region, Step& s);
    void Goto(DisplayHost* target, const Value& frame, bool play, int bias);
    void StepFrame(int delta);

    Machine& m;
    Activation& a;
    // The variable a GetVariable left on the stack, and how deep the stack then was.
    std::string m_lastVariable;
    size_t m_lastVariableDepth = SIZE_MAX;
};

}  // namespace rwplayer::avm1
