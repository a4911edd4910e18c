// A program as SWF 7 action records, in the layouts of the authoring tool's compiler:
// each function a DefineFunction2 with its parameters and locals in registers, or a
// DefineFunction with named locals; conditions as the value, Not and If; && and || as
// Dup, (Not,) If, Pop; loops with their test at the top (do-while at
// the bottom); switch as a chain of StrictEquals tests on the value kept in a register;
// try as one Try record with its blocks one after the other, the try block ending with a
// jump over the catch block.
#include "ActionFixtures.h"
#include "Compilers.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace difftest {

using namespace asmh;

ShapeSet ActionShapes()
{
    ShapeSet s;
    s.whileShapes = 1;
    s.switchShapes = 2;
    s.andShapes = 1;  // one form: the value form
    s.functionShapes = 4;  // bit 0: DefineFunction, bit 1: pushes merged
    s.forIn = true;
    s.with = true;
    s.closures = true;
    return s;
}

namespace {

constexpr uint8_t kNoThisArgumentsSuper = 0x2A;  // DefineFunction2 flags: suppress this, arguments, super

// Action records with labelled jumps (offsets from the end of the Jump or If record).
class Actions {
public:
    int NewLabel()
    {
        m_labels.push_back(-1);
        return static_cast<int>(m_labels.size() - 1);
    }
    void Bind(int l) { m_labels.at(static_cast<size_t>(l)) = static_cast<int>(m_asm.b.size()); }
    void Jump(int l) { Branch(kActionJump, l); }
    void If(int l) { Branch(kActionIf, l); }
    void Op(uint8_t code) { m_asm.op(code); }
    Asm& A() { return m_asm; }
    // A Push record; with merging on, values pushed right after a Push join its record
    // (as the authoring tool writes them) unless a jump lands between them.
    void Push(std::initializer_list<Val> values)
    {
        std::vector<uint8_t> data;
        for (const Val& v : values) {
            data.push_back(v.type);
            data.insert(data.end(), v.payload.begin(), v.payload.end());
        }
        size_t end = m_asm.b.size();
        bool join = mergePushes && m_lastPushEnd == end && m_lastPush < end &&
                    std::find(m_labels.begin(), m_labels.end(), static_cast<int>(end)) == m_labels.end();
        if (join) {
            m_asm.b.insert(m_asm.b.end(), data.begin(), data.end());
            unsigned length = static_cast<unsigned>(m_asm.b.size() - m_lastPush - 3);
            m_asm.b[m_lastPush + 1] = static_cast<uint8_t>(length & 0xFF);
            m_asm.b[m_lastPush + 2] = static_cast<uint8_t>(length >> 8);
        } else {
            m_lastPush = end;
            m_asm.rec(kActionPush, data);
        }
        m_lastPushEnd = m_asm.b.size();
    }
    bool mergePushes = false;

    std::vector<uint8_t> Finish() const
    {
        std::vector<uint8_t> out = m_asm.b;
        for (const auto& [at, label] : m_fixups) {
            int target = m_labels.at(static_cast<size_t>(label));
            if (target < 0) throw std::logic_error("unbound label");
            int off = target - static_cast<int>(at + 2);
            out[at] = static_cast<uint8_t>(off & 0xFF);
            out[at + 1] = static_cast<uint8_t>((off >> 8) & 0xFF);
        }
        return out;
    }

private:
    void Branch(uint8_t code, int l)
    {
        m_asm.rec(code, {0, 0});
        m_fixups.push_back({m_asm.b.size() - 2, l});
    }
    Asm m_asm;
    size_t m_lastPush = 0, m_lastPushEnd = static_cast<size_t>(-1);
    std::vector<int> m_labels;
    std::vector<std::pair<size_t, int>> m_fixups;
};

class FunctionCompiler {
public:
    FunctionCompiler(const Program& p, const Function& f)
        : m_program(p), m_fn(f), m_registers((f.shape & 1) == 0), m_mergePushes((f.shape & 2) != 0)
    {
        m_nextRegister = static_cast<uint8_t>(f.VarCount() + 1);
    }

    // The function's definition record and its body.
    std::vector<uint8_t> Compile()
    {
        Actions body;
        body.mergePushes = m_mergePushes;
        m_out = &body;
        for (int l = 0; l < m_fn.locals; ++l) Declare(m_fn.params + l, m_fn.init[static_cast<size_t>(l)]);
        for (int c = 0; c < m_fn.counters; ++c) Declare(m_fn.params + m_fn.locals + c, 0);
        List(m_fn.body);
        if (!m_fn.isMain) {
            Value(m_fn.result);
            Op(kActionReturn);
        }
        std::vector<uint8_t> code = body.Finish();
        Asm bodyAsm;
        bodyAsm.b = code;
        Asm def;
        if (m_registers) {
            std::vector<std::pair<uint8_t, std::string>> params;
            for (int i = 0; i < m_fn.params; ++i) params.push_back({static_cast<uint8_t>(i + 1), m_fn.VarName(i)});
            def = DefineFunction2(m_fn.name, m_nextRegister, kNoThisArgumentsSuper, 0, params, bodyAsm);
        } else {
            std::vector<uint8_t> data = CStr(m_fn.name);
            Append(data, U16(static_cast<unsigned>(m_fn.params)));
            for (int i = 0; i < m_fn.params; ++i) Append(data, CStr(m_fn.VarName(i)));
            Append(data, U16(static_cast<unsigned>(code.size())));
            def.rec(kActionDefineFunction, data).raw(bodyAsm);
        }
        return def.b;
    }

private:
    void Op(uint8_t code) { m_out->Op(code); }
    Asm& A() { return m_out->A(); }
    void Push(std::initializer_list<Val> values) { m_out->Push(values); }
    uint8_t Reg(int var) const { return static_cast<uint8_t>(var + 1); }

    void Declare(int var, int value)
    {
        if (m_registers) {
            Push({Int(value)});
            A().store(Reg(var)).op(kActionPop);
        } else {
            Push({Str(m_fn.VarName(var)), Int(value)});
            A().op(kActionDefineLocal);
        }
    }

    void Get(int var)
    {
        if (m_registers) {
            Push({asmh::Reg(Reg(var))});
        } else {
            Push({Str(m_fn.VarName(var))});
            A().op(kActionGetVariable);
        }
    }

    void SetFrom(int var, const std::function<void()>& value)
    {
        if (m_registers) {
            value();
            A().store(Reg(var)).op(kActionPop);
        } else {
            Push({Str(m_fn.VarName(var))});
            value();
            Op(kActionSetVariable);
        }
    }

    void Value(const Expr& e)
    {
        switch (e.kind) {
        case Ex::Const:
            Push({Int(e.value)});
            return;
        case Ex::Var:
            Get(e.value);
            return;
        case Ex::Add:
        case Ex::Sub:
        case Ex::Mod:
            Value(e.args[0]);
            Value(e.args[1]);
            Op(e.kind == Ex::Add ? kActionAdd2 : e.kind == Ex::Sub ? kActionSubtract : kActionModulo);
            return;
        case Ex::Lt:
        case Ex::Gt:
        case Ex::Eq:
        case Ex::Ne:
            Value(e.args[0]);
            Value(e.args[1]);
            Op(e.kind == Ex::Lt ? kActionLess2 : e.kind == Ex::Gt ? kActionGreater : kActionEquals2);
            if (e.kind == Ex::Ne) Op(kActionNot);
            return;
        case Ex::Le:
        case Ex::Ge:
            // a <= b is !(a > b), a >= b is !(a < b)
            Value(e.args[0]);
            Value(e.args[1]);
            Op(e.kind == Ex::Le ? kActionGreater : kActionLess2);
            Op(kActionNot);
            return;
        case Ex::And:
        case Ex::Or: {
            int end = m_out->NewLabel();
            Value(e.args[0]);
            Op(kActionPushDuplicate);
            if (e.kind == Ex::And) Op(kActionNot);
            m_out->If(end);
            Op(kActionPop);
            Value(e.args[1]);
            m_out->Bind(end);
            return;
        }
        case Ex::Not:
            Value(e.args[0]);
            Op(kActionNot);
            return;
        case Ex::Cond: {
            // the test jumps to the true part; the false part jumps over it
            int yes = m_out->NewLabel(), end = m_out->NewLabel();
            Value(e.args[0]);
            m_out->If(yes);
            Value(e.args[2]);
            m_out->Jump(end);
            m_out->Bind(yes);
            Value(e.args[1]);
            m_out->Bind(end);
            return;
        }
        case Ex::Concat:
        case Ex::Length:
            Push({Str(kStrings[e.value])});
            Value(e.args[0]);
            Op(kActionAdd2);
            if (e.kind == Ex::Length) {
                Push({Str("length")});
                Op(kActionGetMember);
            }
            return;
        case Ex::Member:
        case Ex::Object:
            // {a: .., b: ..}, and for a member its a or b
            Push({Str("a")});
            Value(e.args[0]);
            Push({Str("b")});
            Value(e.args[1]);
            Push({Int(2)});
            Op(kActionInitObject);
            if (e.kind == Ex::Member) {
                Push({Str(e.value ? "b" : "a")});
                Op(kActionGetMember);
            }
            return;
        case Ex::Closure:
            return CalledFunctionLiteral(e.args[0]);
        case Ex::Call:
            for (size_t i = e.args.size(); i-- > 0;) Value(e.args[i]);
            Push({Int(static_cast<int32_t>(e.args.size())), Str(m_program.functions[static_cast<size_t>(e.value)].name)});
            Op(kActionCallFunction);
            return;
        }
    }

    // (function () { return value; })(): no arguments, the literal, no method name (the
    // object itself is called). The literal reads the variables by name through the scope
    // chain it was made in, so only functions that keep them by name have one.
    void CalledFunctionLiteral(const Expr& value)
    {
        if (m_registers) throw std::logic_error("a function literal in a function with registers");
        std::vector<uint8_t> body = Block([&] {
            Value(value);
            Op(kActionReturn);
        });
        Push({Int(0)});
        std::vector<uint8_t> data = CStr("");
        Append(data, U16(0));
        Append(data, U16(static_cast<unsigned>(body.size())));
        A().rec(kActionDefineFunction, data);
        A().b.insert(A().b.end(), body.begin(), body.end());
        Push({Undef()});
        Op(kActionCallMethod);
    }

    // for (var in object) as the compiler lays it out with Enumerate2: the names on the
    // stack above a null, each taken through register 0 until the null comes.
    void ForIn(const Stmt& s)
    {
        int top = m_out->NewLabel(), end = m_out->NewLabel();
        Value(s.expr);
        Op(kActionEnumerate2);
        m_out->Bind(top);
        A().store(0);
        Push({Null()});
        Op(kActionEquals2);
        m_out->If(end);
        SetFrom(s.var, [&] { Push({asmh::Reg(0)}); });
        Get(s.var);
        Op(kActionTrace);
        List(s.body);
        m_out->Jump(top);
        m_out->Bind(end);
    }

    // with (object) { ... }: the With record sized over its block.
    void With(const Stmt& s)
    {
        Value(s.expr);
        std::vector<uint8_t> block = Block([&] {
            Push({Str(s.bound ? "b" : "a")});
            Op(kActionGetVariable);
            Op(kActionTrace);
            List(s.body);
        });
        A().rec(kActionWith, U16(static_cast<unsigned>(block.size())));
        A().b.insert(A().b.end(), block.begin(), block.end());
    }

    // Jumps to target when the condition is `when`: the condition's value (&& and || in
    // their value form, Dup, (Not,) If, Pop, as the authoring tool compiles them in an
    // if too), then Not and If, or If.
    void Branch(const Expr& e, bool when, int target)
    {
        Value(e);
        if (!when) Op(kActionNot);
        m_out->If(target);
    }

    void List(const std::vector<Stmt>& list)
    {
        for (const Stmt& s : list) Statement(s);
    }

    void Step(int var)
    {
        SetFrom(var, [&] {
            Get(var);
            Push({Int(1)});
            Op(kActionAdd2);
        });
    }

    void Loop(const Stmt& s)
    {
        int exit = m_out->NewLabel(), cont = m_out->NewLabel(), top = m_out->NewLabel();
        m_jumps.Push({true, s.label, exit, cont});
        SetFrom(s.var, [&] { Push({Int(0)}); });
        m_out->Bind(top);
        if (s.kind == St::While || s.kind == St::For) {
            Branch(LoopTest(s), false, exit);
        } else if (s.kind == St::Forever && s.shape == 0) {
            Push({Bool(1)});
            Op(kActionNot);
            m_out->If(exit);
        }
        if (s.kind != St::For) Step(s.var);
        if (s.kind == St::Forever) {
            int go = m_out->NewLabel();
            Branch(ForeverExitTest(s), false, go);
            m_out->Jump(exit);
            m_out->Bind(go);
        }
        List(s.body);
        m_out->Bind(cont);
        if (s.kind == St::For) Step(s.var);
        if (s.kind == St::DoWhile) {
            Branch(LoopTest(s), true, top);
        } else {
            m_out->Jump(top);
        }
        m_out->Bind(exit);
        m_jumps.Pop();
    }

    void Switch(const Stmt& s)
    {
        int exit = m_out->NewLabel();
        m_jumps.Push({false, -1, exit, -1});
        std::vector<int> bodies;
        int defaultLabel = exit;
        for (const Case& c : s.cases) {
            bodies.push_back(m_out->NewLabel());
            if (c.isDefault) defaultLabel = bodies.back();
        }
        // the value in a register of its own (in a function without registers, register 0)
        uint8_t tmp = m_registers ? m_nextRegister++ : 0;
        Value(s.expr);
        A().store(tmp);
        bool first = true;
        for (size_t i = 0; i < s.cases.size(); ++i) {
            if (s.cases[i].isDefault) continue;
            if (first && s.shape == 1) {
                Push({Int(s.cases[i].value)});  // the stored value is still on the stack
            } else {
                if (first) Op(kActionPop);
                Push({asmh::Reg(tmp), Int(s.cases[i].value)});
            }
            first = false;
            Op(kActionStrictEquals);
            m_out->If(bodies[i]);
        }
        if (first) Op(kActionPop);
        m_out->Jump(defaultLabel);
        for (size_t i = 0; i < s.cases.size(); ++i) {
            m_out->Bind(bodies[i]);
            List(s.cases[i].body);
        }
        m_out->Bind(exit);
        m_jumps.Pop();
    }

    // A block compiled on its own (a Try record's blocks are sized up front).
    std::vector<uint8_t> Block(const std::function<void()>& emit)
    {
        Actions inner;
        inner.mergePushes = m_mergePushes;
        Actions* outer = m_out;
        m_out = &inner;
        emit();
        m_out = outer;
        return inner.Finish();
    }

    void Try(const Stmt& s)
    {
        std::vector<uint8_t> body = Block([&] { List(s.body); });
        std::vector<uint8_t> handler, final;
        if (s.hasExpr) {
            handler = Block([&] {
                if (m_registers) {
                    Push({asmh::Reg(Reg(s.var))});
                } else {
                    Push({Str(m_fn.VarName(s.var))});
                    A().op(kActionGetVariable);
                }
                Op(kActionTrace);
                List(s.other);
            });
        }
        if (s.hasFinally) final = Block([&] { List(s.final); });
        if (s.hasExpr) {
            // the try block ends with a jump over the catch block
            Asm over;
            over.jump(static_cast<int16_t>(handler.size()));
            Append(body, over.b);
        }
        uint8_t flags = static_cast<uint8_t>((s.hasExpr ? 1 : 0) | (s.hasFinally ? 2 : 0) | (m_registers ? 4 : 0));
        std::vector<uint8_t> data = {flags};
        Append(data, U16(static_cast<unsigned>(body.size())));
        Append(data, U16(static_cast<unsigned>(handler.size())));
        Append(data, U16(static_cast<unsigned>(final.size())));
        if (m_registers) {
            data.push_back(Reg(s.var));
        } else {
            Append(data, CStr(m_fn.VarName(s.var >= 0 ? s.var : 0)));
        }
        A().rec(kActionTry, data);
        A().b.insert(A().b.end(), body.begin(), body.end());
        A().b.insert(A().b.end(), handler.begin(), handler.end());
        A().b.insert(A().b.end(), final.begin(), final.end());
    }

    void Statement(const Stmt& s)
    {
        switch (s.kind) {
        case St::Trace:
            Value(s.expr);
            Op(kActionTrace);
            return;
        case St::Assign:
            SetFrom(s.var, [&] { Value(s.expr); });
            return;
        case St::If: {
            int otherwise = m_out->NewLabel();
            Branch(s.expr, false, otherwise);
            List(s.body);
            if (s.other.empty()) {
                m_out->Bind(otherwise);
                return;
            }
            int end = m_out->NewLabel();
            m_out->Jump(end);
            m_out->Bind(otherwise);
            List(s.other);
            m_out->Bind(end);
            return;
        }
        case St::While:
        case St::DoWhile:
        case St::For:
        case St::Forever:
            return Loop(s);
        case St::Break:
        case St::Continue: {
            int target = m_jumps.Find(s.kind == St::Continue, s.label);
            if (target < 0) throw std::logic_error("break or continue without a target");
            m_out->Jump(target);
            return;
        }
        case St::Switch:
            return Switch(s);
        case St::Try:
            return Try(s);
        case St::ForIn:
            return ForIn(s);
        case St::With:
            return With(s);
        case St::Throw:
            Value(s.expr);
            Op(kActionThrow);
            return;
        case St::Return:
            if (m_fn.isMain) {
                Push({Undef()});
            } else {
                Value(s.expr);
            }
            Op(kActionReturn);
            return;
        }
    }

    const Program& m_program;
    const Function& m_fn;
    bool m_registers;
    bool m_mergePushes;
    uint8_t m_nextRegister = 1;
    Actions* m_out = nullptr;
    JumpTargets m_jumps;
};

}  // namespace

std::vector<uint8_t> CompileToActions(const Program& p)
{
    std::vector<uint8_t> out;
    for (const Function& f : p.functions) Append(out, FunctionCompiler(p, f).Compile());
    Asm call;
    call.push({Int(0), Str("main")}).op(kActionCallFunction).op(kActionPop).end();
    Append(out, call.b);
    return out;
}

}  // namespace difftest
