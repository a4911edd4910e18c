// A program as ABC: class Main, one instance method per function, in the layouts the
// Flex and AIR compilers emit (test at the top or at the bottom behind an opening jump,
// fused compare-and-branch or a value and iffalse, && as a jump chain or dup/iffalse/pop,
// switch as a strict-equals dispatch feeding lookupswitch, as a chain of ifstricteq, or
// as a lookupswitch indexed by the value; a catch through newcatch and its scope slot).
#include "AbcAssembler.h"
#include "Compilers.h"

#include <functional>
#include <sstream>
#include <stdexcept>

namespace difftest {

using abcasm::Code;
using Ostrelin::Opcode;

// Turns a Program into the bytes of a DoABC block or into a readable listing. Both ways go through
// BuildAbc, which names every method before it compiles the first, then runs a fresh
// AbcMethodCompiler over each function. In there Compile drives Statement, Value and Branch, which
// call each other recursively, append to one code buffer and share the labels, the temporary
// registers and the stack of break and continue targets. Try statements record labels only;
// Compile turns them into offsets once the whole body is emitted. The shape set for this target is
// a default-constructed one.
ShapeSet AbcShapes() { return ShapeSet{}; }

namespace {

class AbcMethodCompiler {
public:
    AbcMethodCompiler(abcasm::Abc& abc, const Program& p, const Function& f, const std::vector<uint32_t>& methodNames)
        : m_abc(abc), m_program(p), m_fn(f), m_methodNames(methodNames)
    {
        m_trace = Name("trace");
        // Register 0 holds `this` and the function's variables follow from 1, so with VarCount() 4
        // the variables use registers 1 to 4 and the first temporary is 5.
        m_nextTemp = static_cast<uint32_t>(f.VarCount()) + 1;
    }

    // Emits the scope setup, the initial values, the body and the closing return in that order,
    // then fills in the body record. The record has to come last: the register count and the
    // handler offsets are known only after the last statement has been compiled.
    abcasm::BodyDef Compile(uint32_t method)
    {
        m_code.GetLocal(0).PushScope();
        for (int l = 0; l < m_fn.locals; ++l) {
            PushInt(m_fn.init[static_cast<size_t>(l)]);
            m_code.SetLocal(Reg(m_fn.params + l));
        }
        // Counters sit behind the parameters and locals. With 2 parameters and 3 locals the first
        // counter is variable 5, which Reg maps to register 6.
        for (int c = 0; c < m_fn.counters; ++c) m_code.PushByte(0).SetLocal(Reg(m_fn.params + m_fn.locals + c));
        List(m_fn.body);
        // The closing return is emitted even when the body already ends in one, so that no path
        // runs off the end of the code.
        if (m_fn.isMain) {
            m_code.ReturnVoid();
        } else {
            Value(m_fn.result);
            m_code.ReturnValue();
        }
        abcasm::BodyDef b;
        b.method = method;
        b.code = m_code.Finish();
        // Temp() has raised m_nextTemp past every register handed out, so it now equals the number
        // of registers used, `this` included.
        b.localCount = m_nextTemp;
        b.maxStack = 16;
        b.initScope = 0;
        b.maxScope = 4;
        // The records keep the order of m_handlers. It matters twice: newcatch names its record by
        // index, and the player takes the first record that covers the throwing instruction, so an
        // inner try has to come before the one around it.
        for (const Handler& h : m_handlers) {
            abcasm::ExceptionDef e;
            e.from = Offset(h.from);
            e.to = Offset(h.to);
            e.target = Offset(h.target);
            e.var = h.var;
            b.exceptions.push_back(e);
        }
        return b;
    }

private:
    // from, to and target are label numbers, not code offsets, because the labels may still be
    // unbound or the code still growing when the record is made. var is the multiname of the catch
    // variable, or 0 for a finally record.
    struct Handler {
        int from, to, target;
        uint32_t var;
    };

    uint32_t Name(const std::string& s) { return m_abc.QName(m_abc.PackageNs(""), s); }
    uint32_t Reg(int var) const { return static_cast<uint32_t>(var) + 1; }
    uint32_t Temp() { return m_nextTemp++; }

    // Works only for labels that went through Bind() of this class; m_code.Bind alone leaves no
    // entry in m_positions.
    uint32_t Offset(int label) const { return static_cast<uint32_t>(m_positions.at(static_cast<size_t>(label))); }

    void PushInt(int v)
    {
        // pushbyte takes a signed byte, so 127 goes inline while 128 needs an entry in the integer
        // pool.
        if (v >= -128 && v <= 127) {
            m_code.PushByte(static_cast<int8_t>(v));
        } else {
            m_code.PushInt(m_abc.Int(v));
        }
    }

    static bool IsCondition(const Expr& e) { return e.kind >= Ex::Lt && e.kind <= Ex::Not; }

    // Emits code that leaves exactly one value on the operand stack, whatever path it takes at run
    // time. The callers count on that, since they emit the consuming instruction straight after.
    void Value(const Expr& e)
    {
        switch (e.kind) {
        case Ex::Const:
            PushInt(e.value);
            return;
        case Ex::Var:
            m_code.GetLocal(Reg(e.value));
            return;
        case Ex::Add:
        case Ex::Sub:
        case Ex::Mod:
            Value(e.args[0]);
            Value(e.args[1]);
            m_code.Op(e.kind == Ex::Add ? Opcode::Add : e.kind == Ex::Sub ? Opcode::Subtract : Opcode::Modulo);
            return;
        case Ex::Lt:
        case Ex::Le:
        case Ex::Gt:
        case Ex::Ge:
        case Ex::Eq:
        case Ex::Ne: {
            // Indexed by the distance from Ex::Lt, so the order must match the enumerators Lt, Le,
            // Gt, Ge, Eq, Ne. There is no not-equals instruction that yields a value, hence Equals
            // for Ne with a `not` behind it.
            static const Opcode ops[] = {Opcode::LessThan, Opcode::LessEquals, Opcode::GreaterThan,
                                         Opcode::GreaterEquals, Opcode::Equals, Opcode::Equals};
            Value(e.args[0]);
            Value(e.args[1]);
            m_code.Op(ops[static_cast<int>(e.kind) - static_cast<int>(Ex::Lt)]);
            if (e.kind == Ex::Ne) m_code.Not();
            return;
        }
        case Ex::And:
        case Ex::Or: {
            // a; convert_b; dup; convert_b; iffalse end; pop; b; convert_b; end: (Flex)
            int end = m_code.NewLabel();
            Value(e.args[0]);
            // The branch eats the copy and the original stays as the result when it is taken. For
            // a && b with a = 0, false is left at `end`; with a = 1 the pop drops true and the
            // Boolean of b takes its place. Both paths reach `end` with one value.
            m_code.Op(Opcode::ConvertB).Dup().Op(Opcode::ConvertB);
            if (e.kind == Ex::And) m_code.IfFalse(end); else m_code.IfTrue(end);
            m_code.Pop();
            Value(e.args[1]);
            m_code.Op(Opcode::ConvertB);
            Bind(end);
            return;
        }
        case Ex::Not:
            Value(e.args[0]);
            m_code.Not();
            return;
        case Ex::Cond: {
            int otherwise = m_code.NewLabel(), end = m_code.NewLabel();
            // Each arm pushes one value, so the stack depth agrees where the arms meet at `end`,
            // as the verifier requires.
            BranchFalse(e.args[0], otherwise);
            Value(e.args[1]);
            m_code.Jump(end);
            Bind(otherwise);
            Value(e.args[2]);
            Bind(end);
            return;
        }
        case Ex::Concat:
        case Ex::Length:
            // The string goes first so that `add` concatenates: "ab" and 12 give "ab12", and for
            // Length the result is 4.
            m_code.PushString(m_abc.String(kStrings[e.value]));
            Value(e.args[0]);
            m_code.Add();
            if (e.kind == Ex::Length) m_code.GetProperty(Name("length"));
            return;
        case Ex::Member:
            m_code.PushString(m_abc.String("a"));
            Value(e.args[0]);
            m_code.PushString(m_abc.String("b"));
            Value(e.args[1]);
            // newobject takes name and value pairs from the stack, here a then b. With arguments 3
            // and 7, a nonzero e.value reads back 7 and zero reads back 3.
            m_code.NewObject(2).GetProperty(Name(e.value ? "b" : "a"));
            return;
        case Ex::Call: {
            // on the scope chain (findpropstrict) or on `this` (getlocal_0)
            uint32_t name = m_methodNames.at(static_cast<size_t>(e.value));
            // The receiver has to lie below the arguments, so it is pushed before they are
            // evaluated. e.value is the index of the called function in the program.
            if (e.shape == 0) m_code.FindPropStrict(name); else m_code.GetLocal(0);
            for (const Expr& a : e.args) Value(a);
            m_code.CallProperty(name, static_cast<uint32_t>(e.args.size()));
            return;
        }
        case Ex::Object:
        case Ex::Closure:
            throw std::logic_error("not drawn for ABC programs");
        }
    }

    // Binds the label and keeps its offset for the exception records.
    void Bind(int label)
    {
        m_code.Bind(label);
        // Labels are numbered when created but bound in another order, so the table only ever
        // grows and the gaps hold -1 until their label is bound.
        m_positions.resize(std::max(m_positions.size(), static_cast<size_t>(label) + 1), -1);
        m_positions[static_cast<size_t>(label)] = static_cast<int>(m_code.Size());
    }

    // Jumps to `target` when the condition is `when`; falls through otherwise.
    void Branch(const Expr& e, bool when, int target)
    {
        switch (e.kind) {
        case Ex::Lt:
        case Ex::Le:
        case Ex::Gt:
        case Ex::Ge:
        case Ex::Eq:
        case Ex::Ne:
            if (e.shape == 0) {
                // fused compare and branch
                static const Opcode yes[] = {Opcode::IfLt, Opcode::IfLe, Opcode::IfGt, Opcode::IfGe, Opcode::IfEq, Opcode::IfNe};
                // The negated forms are not the opposite comparisons. When an operand is NaN, a <
                // b is false, and ifnlt jumps where ifge would not. Equality has no such gap, so
                // ifne and ifeq serve as each other's negation.
                static const Opcode no[] = {Opcode::IfNlt, Opcode::IfNle, Opcode::IfNgt, Opcode::IfNge, Opcode::IfNe, Opcode::IfEq};
                Value(e.args[0]);
                Value(e.args[1]);
                size_t k = static_cast<size_t>(static_cast<int>(e.kind) - static_cast<int>(Ex::Lt));
                m_code.Branch(when ? yes[k] : no[k], target);
                return;
            }
            break;
        case Ex::And:
        case Ex::Or:
            if (e.shape == 0) {
                // jump chain
                bool shortCircuit = e.kind == Ex::Or;  // the value that decides alone
                // One operand alone can settle the outcome here, so both jump straight to the
                // target: a && b is false as soon as either is. In the other case the first
                // operand can only rule the jump out. For "jump when a && b is true", a false goes
                // to `skip`, and only then does b true go to the target.
                if (when == shortCircuit) {
                    Branch(e.args[0], when, target);
                    Branch(e.args[1], when, target);
                } else {
                    int skip = m_code.NewLabel();
                    Branch(e.args[0], shortCircuit, skip);
                    Branch(e.args[1], when, target);
                    Bind(skip);
                }
                return;
            }
            break;
        case Ex::Not:
            if (e.shape == 0) {
                // Negation costs no instruction; the wanted outcome is flipped instead, and this
                // carries on through nested conditions.
                Branch(e.args[0], !when, target);
                return;
            }
            break;
        default:
            break;
        }
        // Reached by plain values and by conditions whose shape asks for the unfused form: the
        // value is built on the stack and then tested.
        Value(e);
        if (when) m_code.IfTrue(target); else m_code.IfFalse(target);
    }
    void BranchFalse(const Expr& e, int target) { Branch(e, false, target); }

    void Set(int var) { m_code.SetLocal(Reg(var)); }

    void CounterStep(int var)
    {
        // The result of `add` is not typed as an int, so it is converted before it goes back into
        // the counter's register.
        m_code.GetLocal(Reg(var)).PushByte(1).Add().ConvertI();
        Set(var);
    }

    void List(const std::vector<Stmt>& list)
    {
        for (const Stmt& s : list) Statement(s);
    }

    // Test at the top (a label, the test jumping out, the body, a jump back) or at the
    // bottom (an opening jump to the test, which jumps back to the body's label).
    void Loop(const Stmt& s)
    {
        int exit = m_code.NewLabel(), cont = m_code.NewLabel(), top = m_code.NewLabel(), test = m_code.NewLabel();
        // Pushed before the body is compiled and popped after the exit is bound, so a break or
        // continue inside finds this loop and one behind it does not.
        m_jumps.Push({true, s.label, exit, cont});
        // The counter is cleared on each entry to the loop, so an inner loop starts from 0 again
        // in every round of the outer one.
        m_code.PushByte(0);
        Set(s.var);
        bool bottom = s.kind == St::DoWhile || s.shape == 1;
        // A do-while also has its test at the bottom but no opening jump, because its body must
        // run once before the first test.
        if (bottom && s.kind != St::DoWhile) m_code.Jump(test);
        Bind(top);
        // The verifier needs a `label` instruction where a backward branch lands, and the loop's
        // closing jump comes back here.
        m_code.Label();
        if (!bottom && (s.kind == St::While || s.kind == St::For)) Branch(LoopTest(s), false, exit);
        // All kinds but `for` step the counter ahead of the body, while `for` steps it behind the
        // continue label. Either way a continue cannot pass over the step.
        if (s.kind != St::For) CounterStep(s.var);
        if (s.kind == St::Forever) {
            // This loop has no test of its own; it leaves by an if around a jump to the exit,
            // placed after the counter step so that the test sees the new count.
            int go = m_code.NewLabel();
            BranchFalse(ForeverExitTest(s), go);
            m_code.Jump(exit);
            Bind(go);
        }
        List(s.body);
        Bind(cont);
        if (s.kind == St::For) CounterStep(s.var);
        if (!bottom) {
            m_code.Jump(top);
        } else {
            Bind(test);
            if (s.kind == St::Forever) {
                // An endless loop in the bottom form still closes with a conditional branch, on a
                // constant true.
                m_code.PushTrue().IfTrue(top);
            } else {
                Branch(LoopTest(s), true, top);
            }
        }
        Bind(exit);
        m_jumps.Pop();
    }

    void Switch(const Stmt& s)
    {
        int exit = m_code.NewLabel();
        // A switch enters -1 where a loop enters its continue label, as it has no place to
        // continue at.
        m_jumps.Push({false, -1, exit, -1});
        std::vector<int> bodies;
        // Without a default case, an unmatched value goes to the end of the switch.
        int defaultLabel = exit;
        for (const Case& c : s.cases) {
            bodies.push_back(m_code.NewLabel());
            if (c.isDefault) defaultLabel = bodies.back();
        }
        if (s.shape == 2) {
            // lookupswitch indexed by the value itself
            int maxValue = 0;
            for (const Case& c : s.cases) if (!c.isDefault) maxValue = std::max(maxValue, c.value);
            // Case values serve as indexes, so they must not be negative. Cases 1 and 3 give four
            // entries: default, the body of 1, default, the body of 3. Values beyond the table
            // take the default operand of lookupswitch.
            std::vector<int> table(static_cast<size_t>(maxValue) + 1, defaultLabel);
            for (size_t i = 0; i < s.cases.size(); ++i)
                if (!s.cases[i].isDefault) table[static_cast<size_t>(s.cases[i].value)] = bodies[i];
            Value(s.expr);
            m_code.ConvertI();
            m_code.LookupSwitch(defaultLabel, table);
            CaseBodies(s, bodies);
        } else if (s.shape == 1) {
            // a chain of strict-equals tests, then the bodies
            uint32_t tmp = Temp();
            Value(s.expr);
            // The value is kept in a register so that the switch expression is evaluated once,
            // however many cases are compared with it.
            m_code.SetLocal(tmp);
            for (size_t i = 0; i < s.cases.size(); ++i) {
                if (s.cases[i].isDefault) continue;
                m_code.GetLocal(tmp);
                PushInt(s.cases[i].value);
                m_code.Branch(Opcode::IfStrictEq, bodies[i]);
            }
            m_code.Jump(defaultLabel);
            CaseBodies(s, bodies);
        } else {
            // the bodies first, behind a jump to a strict-equals dispatch that feeds lookupswitch
            uint32_t tmp = Temp();
            int dispatch = m_code.NewLabel(), table = m_code.NewLabel();
            Value(s.expr);
            m_code.SetLocal(tmp);
            m_code.Jump(dispatch);
            CaseBodies(s, bodies);
            // Stops the last body from running into the dispatch code that follows it.
            m_code.Jump(exit);
            Bind(dispatch);
            std::vector<int> targets;
            for (size_t i = 0; i < s.cases.size(); ++i) {
                if (s.cases[i].isDefault) continue;
                int next = m_code.NewLabel();
                PushInt(s.cases[i].value);
                m_code.GetLocal(tmp);
                m_code.IfStrictNe(next);
                // The number of targets so far is the slot this case is about to take. With cases
                // 5 and 7 the targets are body 5, body 7, default: a value of 7 fails the first
                // test, pushes 1 and lands in body 7, and a value of 9 pushes 2 and takes the
                // default.
                m_code.PushShort(static_cast<uint32_t>(targets.size()));
                m_code.Jump(table);
                Bind(next);
                targets.push_back(bodies[i]);
            }
            m_code.PushShort(static_cast<uint32_t>(targets.size()));
            m_code.Jump(table);
            targets.push_back(defaultLabel);
            Bind(table);
            // The index stays on the stack for lookupswitch; only the register is released. Every
            // jump to `table` arrives with that one index pushed.
            m_code.Kill(tmp);
            m_code.LookupSwitch(defaultLabel, targets);
        }
        Bind(exit);
        m_jumps.Pop();
    }

    // The case bodies in order, each behind a label (Flex; the AIR jump table has none).
    void CaseBodies(const Stmt& s, const std::vector<int>& bodies)
    {
        for (size_t i = 0; i < s.cases.size(); ++i) {
            Bind(bodies[i]);
            // In shape 0 the bodies lie before the lookupswitch and are reached by backward
            // branches, which need the label. In shape 2 they all lie after it. No jump is put
            // between bodies, so a case without a break falls through into the next.
            if (s.shape != 2) m_code.Label();
            List(s.cases[i].body);
        }
    }

    // trace(value) as Flex calls it (findpropstrict, callproperty, pop) or, with `asc2`, as the
    // AIR compiler does (getlex, getglobalscope, call, pop).
    void Trace(const std::function<void()>& value, bool asc2 = false)
    {
        if (asc2) {
            // The function and then its receiver must lie below the argument, which is why the
            // argument comes in as a callback that emits its code in between.
            m_code.GetLex(m_trace).Op(Opcode::GetGlobalScope);
            value();
            m_code.Call(1).Pop();
            return;
        }
        m_code.FindPropStrict(m_trace);
        value();
        m_code.CallProperty(m_trace, 1).Pop();
    }

    // try { body } catch (e) { trace(e); other }: the caught value in the slot of the
    // catch scope (newcatch), or (shape 1) in a register.
    void Try(const Stmt& s)
    {
        if (s.hasFinally) return TryFinally(s);
        int from = m_code.NewLabel(), to = m_code.NewLabel(), end = m_code.NewLabel(), target = m_code.NewLabel();
        Bind(from);
        List(s.body);
        Bind(to);
        // The normal way out jumps over the handler, which lies directly behind the protected
        // range.
        m_code.Jump(end);
        Catch(s, from, to, target);
        Bind(end);
    }

    void Catch(const Stmt& s, int from, int to, int target)
    {
        uint32_t varName = Name(m_fn.VarName(s.var));
        // Taken before the push, so it is the index of the record added next. Tries nested in the
        // catch body are compiled later and get higher indexes.
        size_t index = m_handlers.size();
        m_handlers.push_back({from, to, target, varName});
        Bind(target);
        // Entering a handler clears the scope stack and leaves just the exception on the operand
        // stack, so `this` has to be put back as the outermost scope.
        m_code.GetLocal(0).PushScope();
        if (s.shape == 0) {
            uint32_t scope = Temp();
            m_code.OpU30(Opcode::NewCatch, static_cast<uint32_t>(index)).Dup().SetLocal(scope).Dup().PushScope();
            // The stack holds the exception below the catch scope object at this point; setslot
            // wants the object below the value, hence the swap.
            m_code.Swap().SetSlot(1);
            // Scope 0 is `this` and scope 1 the catch scope just pushed, whose slot 1 holds the
            // caught value.
            Trace([&] { m_code.OpU30(Opcode::GetScopeObject, 1).GetSlot(1); });
            List(s.other);
            m_code.PopScope().Kill(scope);
        } else {
            m_code.SetLocal(Reg(s.var));
            Trace([&] { m_code.GetLocal(Reg(s.var)); });
            List(s.other);
        }
    }

    // try [catch] finally as the compilers lay it out. Shape 0: a register holds the way
    // out (0 set before the try); the try and catch blocks jump to the finally code, the
    // finally record's handler keeps the exception in a register and takes way out 1, and
    // a lookupswitch after the finally code goes on (0) or throws again. Shape 1 (Flex):
    // the way out travels on the stack (-1 after the try and catch blocks), the handler
    // keeps the exception through its newcatch scope and takes way out 0, whose rethrow
    // code lies before the finally code.
    void TryFinally(const Stmt& s)
    {
        if (s.shape == 1) return TryFinallyOnStack(s);
        int from = m_code.NewLabel(), to = m_code.NewLabel(), catchTarget = m_code.NewLabel();
        int outerTo = m_code.NewLabel(), outerTarget = m_code.NewLabel();
        int finallyCode = m_code.NewLabel(), rethrow = m_code.NewLabel(), after = m_code.NewLabel();
        uint32_t selector = Temp(), thrown = Temp();
        m_code.PushByte(0).SetLocal(selector);
        Bind(from);
        List(s.body);
        // For a try, hasExpr tells that there is a catch clause besides the finally.
        if (s.hasExpr) {
            Bind(to);
            m_code.Jump(finallyCode);
            Catch(s, from, to, catchTarget);
            m_code.PushByte(0).SetLocal(selector);
        }
        Bind(outerTo);
        m_code.Jump(finallyCode);
        // The range starts at `from` and takes in the catch block too, so a throw out of the catch
        // also reaches the finally code. The record is added after the catch's own, so that the
        // catch gets the first chance at exceptions from the body.
        m_handlers.push_back({from, outerTo, outerTarget, 0});
        Bind(outerTarget);
        // The exception lies on the stack under nothing but the pushed scope, so setlocal can
        // store it directly. The handler then runs on into the finally code without a jump.
        m_code.GetLocal(0).PushScope().SetLocal(thrown).PushByte(1).SetLocal(selector);
        Bind(finallyCode);
        List(s.final);
        // After normal completion the selector is 0 and picks `after`; after the handler it is 1
        // and picks `rethrow`.
        m_code.GetLocal(selector).ConvertI().LookupSwitch(rethrow, {after, rethrow});
        Bind(rethrow);
        m_code.GetLocal(thrown).Throw();
        Bind(after);
    }

    void TryFinallyOnStack(const Stmt& s)
    {
        int from = m_code.NewLabel(), to = m_code.NewLabel(), target = m_code.NewLabel();
        int finallyCode = m_code.NewLabel(), rethrow = m_code.NewLabel(), after = m_code.NewLabel();
        uint32_t scope = Temp(), thrown = Temp();
        Bind(from);
        List(s.body);
        if (s.hasExpr) {
            int tryEnd = m_code.NewLabel(), normal = m_code.NewLabel();
            Bind(tryEnd);
            m_code.Jump(normal);
            Catch(s, from, tryEnd, m_code.NewLabel());
            Bind(normal);
        }
        // -1 lies outside the one-entry table at the end, so the lookupswitch takes its default
        // and goes on behind the statement.
        m_code.PushByte(-1);
        Bind(to);
        m_code.Jump(finallyCode);
        size_t index = m_handlers.size();
        m_handlers.push_back({from, to, target, 0});
        Bind(target);
        m_code.GetLocal(0).PushScope().OpU30(Opcode::NewCatch, static_cast<uint32_t>(index)).Dup().SetLocal(scope);
        // The catch scope is opened and closed unused, and the exception, still on the stack below
        // it, moves to its register. The 0 pushed last is the index of `rethrow` in the table.
        m_code.PushScope().PopScope().Kill(scope).CoerceA().SetLocal(thrown).PushByte(0).Jump(finallyCode);
        Bind(rethrow);
        m_code.Label().Pop().Label().GetLocal(thrown).Kill(thrown).Throw();
        Bind(finallyCode);
        List(s.final);
        m_code.LookupSwitch(after, {rethrow});
        Bind(after);
    }

    void Statement(const Stmt& s)
    {
        switch (s.kind) {
        case St::Trace:
            Trace([&] { Value(s.expr); }, s.shape == 1);
            return;
        case St::Assign:
            Value(s.expr);
            // Arithmetic and calls may leave a value that is not an int, so it is converted before
            // the store; a constant or a copied variable is stored as it is.
            if (s.expr.kind != Ex::Const && s.expr.kind != Ex::Var) m_code.ConvertI();
            Set(s.var);
            return;
        case St::If: {
            int otherwise = m_code.NewLabel();
            BranchFalse(s.expr, otherwise);
            List(s.body);
            // Without an else branch the false label is simply the end, and no jump over an empty
            // block is emitted.
            if (s.other.empty()) {
                Bind(otherwise);
                return;
            }
            int end = m_code.NewLabel();
            m_code.Jump(end);
            Bind(otherwise);
            List(s.other);
            Bind(end);
            return;
        }
        case St::While:
        case St::DoWhile:
        case St::For:
        case St::Forever:
            return Loop(s);
        case St::Break:
        case St::Continue: {
            // The lookup is given the label and whether a continue is wanted; a negative answer
            // means that no enclosing statement fits.
            int target = m_jumps.Find(s.kind == St::Continue, s.label);
            if (target < 0) throw std::logic_error("break or continue without a target");
            m_code.Jump(target);
            return;
        }
        case St::Switch:
            return Switch(s);
        case St::Try:
            return Try(s);
        case St::Throw:
            Value(s.expr);
            m_code.Throw();
            return;
        case St::Return:
            if (m_fn.isMain) {
                m_code.ReturnVoid();
            } else {
                Value(s.expr);
                m_code.ReturnValue();
            }
            return;
        case St::ForIn:
        case St::With:
            throw std::logic_error("not drawn for ABC programs");
        }
    }

    // The compiler keeps references only, so these objects must outlive it. The constant pools in
    // m_abc grow while a body is being compiled.
    abcasm::Abc& m_abc;
    const Program& m_program;
    const Function& m_fn;
    const std::vector<uint32_t>& m_methodNames;
    Code m_code;
    // Code offset for each label number, -1 while the label is unbound.
    std::vector<int> m_positions;
    std::vector<Handler> m_handlers;
    JumpTargets m_jumps;
    uint32_t m_trace = 0;
    uint32_t m_nextTemp = 0;
};

}  // namespace

namespace {

// The class with one method per function; `bodies` receives each method's code.
abcasm::Abc BuildAbc(const Program& p, std::vector<abcasm::BodyDef>* bodies)
{
    abcasm::Abc abc;
    uint32_t pub = abc.PackageNs("");
    uint32_t intType = abc.QName(pub, "int");
    uint32_t voidType = abc.QName(pub, "void");
    std::vector<uint32_t> names;
    // All names exist before any body is compiled, so a function can call one that comes later in
    // the program.
    for (const Function& f : p.functions) names.push_back(abc.QName(pub, f.name));

    abcasm::ClassDef cls;
    cls.name = abc.QName(pub, "Main");
    cls.super = abc.QName(pub, "Object");
    cls.flags = 0x01;
    abcasm::MethodDef ctor;
    cls.iinit = abc.Method(ctor);
    abcasm::Code ctorCode;
    ctorCode.GetLocal(0).PushScope().GetLocal(0).ConstructSuper(0).ReturnVoid();
    abc.Body(cls.iinit, ctorCode);
    cls.cinit = abc.Method({});
    abcasm::Code cinitCode;
    cinitCode.GetLocal(0).PushScope().ReturnVoid();
    abc.Body(cls.cinit, cinitCode);

    for (size_t i = 0; i < p.functions.size(); ++i) {
        const Function& f = p.functions[i];
        abcasm::MethodDef m;
        m.params.assign(static_cast<size_t>(f.params), intType);
        m.ret = f.isMain ? voidType : intType;
        uint32_t method = abc.Method(m);
        cls.traits.push_back(abcasm::Trait::Method(names[i], method));
        // Labels, registers and handlers belong to one method, so each function gets a compiler of
        // its own.
        AbcMethodCompiler compiler(abc, p, f, names);
        abcasm::BodyDef body = compiler.Compile(method);
        if (bodies) bodies->push_back(body);
        abc.Body(body);
    }
    uint32_t classIndex = abc.Class(cls);
    abcasm::ScriptDef script;
    script.init = abc.Method({});
    abcasm::Code scriptCode;
    scriptCode.GetLocal(0).PushScope().ReturnVoid();
    abc.Body(script.init, scriptCode);
    script.traits.push_back(abcasm::Trait::Class(cls.name, classIndex));
    abc.Script(script);
    return abc;
}

}  // namespace

// One instruction a line: offset, mnemonic, operands (branch targets as offsets).
void ListAbcCode(const std::vector<uint8_t>& code, std::ostream& out)
{
    size_t at = 0;
    auto u30 = [&]() {
        uint32_t v = 0;
        // Seven bits a byte, lowest first, with the top bit set while more follow; at most five
        // bytes are read. AC 02 gives 44 + 2 * 128 = 300.
        for (int shift = 0; at < code.size() && shift < 35; shift += 7) {
            uint8_t b = code[at++];
            v |= static_cast<uint32_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        return v;
    };
    auto s24 = [&]() {
        // Little-endian, with the sign taken from the third byte: FE FF FF gives 254 + 65280 -
        // 65536 = -2. It does not check the length, so the caller must know that three bytes are
        // left.
        int32_t v = code[at] | (code[at + 1] << 8) | (static_cast<int8_t>(code[at + 2]) * 65536);
        at += 3;
        return v;
    };
    while (at < code.size()) {
        size_t start = at;
        // Keeps the fixed-size operand reads inside the buffer. It also means that the listing
        // stops at an instruction with operands that starts in the last three bytes.
        if (at + 4 > code.size() && Ostrelin::InfoOf(code[at]).operands != Ostrelin::OperandKind::None) break;
        const Ostrelin::OpcodeInfo& info = Ostrelin::InfoOf(code[at++]);
        out << "  " << start << ": " << (info.mnemonic ? info.mnemonic : "?");
        switch (info.operands) {
        case Ostrelin::OperandKind::U30: out << " " << u30(); break;
        case Ostrelin::OperandKind::U30U30: out << " " << u30(); out << " " << u30(); break;
        case Ostrelin::OperandKind::Byte: out << " " << static_cast<int>(static_cast<int8_t>(code[at++])); break;
        case Ostrelin::OperandKind::Debug: ++at; out << " " << u30(); ++at; u30(); break;
        // A branch offset counts from the end of the instruction, and `at` has moved there once
        // the operand is read.
        case Ostrelin::OperandKind::S24: { int32_t off = s24(); out << " ->" << static_cast<int64_t>(at) + off; break; }
        case Ostrelin::OperandKind::Switch: {
            int32_t def = s24();
            // Unlike a branch, lookupswitch counts its offsets from its own first byte, so `start`
            // is the base here.
            out << " default ->" << static_cast<int64_t>(start) + def;
            uint32_t n = u30();
            // The stored count is one less than the number of entries, so n = 2 is followed by
            // three targets.
            for (uint32_t i = 0; i <= n && at + 3 <= code.size(); ++i) out << " ->" << static_cast<int64_t>(start) + s24();
            break;
        }
        default: break;
        }
        out << "\n";
    }
}

std::vector<uint8_t> CompileToAbc(const Program& p) { return BuildAbc(p, nullptr).DoAbc(); }

std::string AbcListing(const Program& p)
{
    std::vector<abcasm::BodyDef> bodies;
    // Only the collected bodies are wanted; the assembled block itself is dropped. They come in
    // the order of p.functions, which is what lets the loop pair names with code by index.
    BuildAbc(p, &bodies);
    std::ostringstream out;
    for (size_t i = 0; i < bodies.size(); ++i) {
        out << p.functions[i].name << ":\n";
        ListAbcCode(bodies[i].code, out);
        for (const abcasm::ExceptionDef& e : bodies[i].exceptions)
            out << "  exception from " << e.from << " to " << e.to << " target " << e.target << "\n";
    }
    return out.str();
}

}  // namespace difftest
