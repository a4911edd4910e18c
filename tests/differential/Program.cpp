/*
 * Draws a random program from a seed, prints a program as JavaScript, and lists the variants of
 * one that a single edit gives, for shrinking. All of it works on one tree of functions,
 * statements and expressions in which variables and called functions are plain numbers, so
 * whatever adds or removes one has to keep the numbers after it in step. The generator builds the
 * tree from a single stream of random draws, so the order of the draws decides the program. The
 * loop tests at the end are built here so that a compiler tests the same condition as the printed
 * source.
 */
#include "Program.h"

#include <algorithm>
#include <functional>
#include <sstream>

namespace difftest {

// Variables share one sequence: parameters, locals, counters, then the catch and for-in variables.
// With 2 parameters, 1 local and 1 counter, 0 and 1 are p0 and p1, 2 is l0, 3 is c0 and 4 is e0.
std::string Function::VarName(int v) const
{
    if (v < params) return "p" + std::to_string(v);
    v -= params;
    if (v < locals) return "l" + std::to_string(v);
    v -= locals;
    if (v < counters) return "c" + std::to_string(v);
    return "e" + std::to_string(v - counters);
}

namespace {

// ---- generation ---------------------------------------------------------------------

struct Limits {
    // functions is the most helpers drawn before main, statements the budget of main, depth how
    // deep statements nest, and exprDepth how deep expressions do.
    int functions, statements, depth, exprDepth;
};

// Picked by the seed modulo kSizeClasses, so a run of consecutive seeds mixes small and large
// programs.
constexpr Limits kLimits[kSizeClasses] = {
    {0, 5, 2, 1},
    {1, 10, 3, 2},
    {2, 18, 3, 2},
    {3, 30, 4, 3},
};

// One enclosing statement that break or continue may leave.
struct Exit {
    bool loop;
    // -1 when the statement has no label; a switch has none.
    int label;
};

// Builds the functions one after the other, with the state of the current one in the members. The
// programs it makes come to an end: a function calls only functions before it, and each loop has a
// counter of its own that no assignment writes.
class Generator {
public:
    Generator(uint64_t seed, const ShapeSet& shapes) : m_rng(seed), m_shapes(shapes) {}

    // Helpers come first and main last, at index count. m_params must already hold an entry for
    // each helper.
    Program Run(uint64_t seed)
    {
        Program p;
        p.seed = seed;
        p.sizeClass = static_cast<int>(seed % kSizeClasses);
        m_limits = kLimits[p.sizeClass];
        int count = m_rng.Range(0, m_limits.functions);
        for (int i = 0; i <= count; ++i) {
            Function f;
            f.isMain = i == count;
            f.name = f.isMain ? "main" : "f" + std::to_string(i);
            f.params = f.isMain ? 0 : m_params[static_cast<size_t>(i)];
            f.locals = m_rng.Range(1, 3);
            f.shape = m_rng.Below(m_shapes.functionShapes);
            for (int l = 0; l < f.locals; ++l) f.init.push_back(m_rng.Range(-2, 9));
            m_fn = &f;
            // Only functions 0 to i - 1 may be called, which rules out recursion; the first
            // function calls none.
            m_callable = i;
            // A helper gets half of main's statements but at least 2: with 18 for main, a helper
            // has 9.
            m_budget = f.isMain ? m_limits.statements : std::max(2, m_limits.statements / 2);
            m_nextLabel = 0;
            m_exits.clear();
            m_returnAllowed = true;
            while (m_budget > 0 && (f.body.empty() || !EndsFlow(f.body.back()))) f.body.push_back(Statement(0));
            // Drawn after the body, so the result may also read the counters that the body's loops
            // added.
            if (!f.isMain) f.result = IntExpr(m_limits.exprDepth);
            // Only now is the number of counters final. With 1 parameter, 2 locals and 3 counters,
            // the first catch or for-in variable becomes number 6.
            NumberCatches(f.body, f.params + f.locals + f.counters);
            p.functions.push_back(std::move(f));
        }
        return p;
    }

private:
    // Provisional numbers for catch and for-in variables start here, far above real variable
    // numbers, so that NumberCatches can tell them apart.
    static constexpr int kCatchBase = 1 << 20;

    // Turns provisional numbers into final ones through all nested lists. A try without a catch
    // block has no provisional number and is left as it is.
    static void NumberCatches(std::vector<Stmt>& list, int first)
    {
        for (Stmt& s : list) {
            if ((s.kind == St::Try || s.kind == St::ForIn) && s.var >= kCatchBase) s.var = first + (s.var - kCatchBase);
            NumberCatches(s.body, first);
            NumberCatches(s.other, first);
            NumberCatches(s.final, first);
            for (Case& c : s.cases) NumberCatches(c.body, first);
        }
    }

    // Counters may be read but not assigned: a loop whose counter was set back in its body might
    // not end. The catch and for-in variables are in neither range.
    int ReadableVar() { return m_rng.Below(m_fn->params + m_fn->locals + m_fn->counters); }
    int WritableVar() { return m_rng.Below(m_fn->params + m_fn->locals); }

    Expr Const(int v)
    {
        Expr e;
        e.kind = Ex::Const;
        e.value = v;
        return e;
    }

    // Each level passes depth - 1 down, and at 0 or below only the first two picks remain, a
    // constant or a variable, so the recursion ends. Calls, about two picks in ten, become
    // constants when there is no earlier function to call.
    Expr IntExpr(int depth)
    {
        // (drawn only where the target has them, so other targets' programs stay the same)
        if (m_shapes.closures && (m_fn->shape & 1) != 0 && depth > 0 && m_rng.Chance(6)) return Closure(depth);
        int pick = depth <= 0 ? m_rng.Below(2) : m_rng.Below(10);
        Expr e;
        switch (pick) {
        case 0:
            return Const(m_rng.Range(-3, 9));
        case 1:
        case 2:
            e.kind = Ex::Var;
            e.value = ReadableVar();
            return e;
        case 3:
        case 4:
            e.kind = m_rng.Chance(50) ? Ex::Add : Ex::Sub;
            e.args.push_back(IntExpr(depth - 1));
            // The right operand is a constant or a variable, so sums grow deeper on their left
            // side only.
            if (m_rng.Chance(50)) {
                e.args.push_back(Const(m_rng.Range(1, 5)));
            } else {
                Expr v;
                v.kind = Ex::Var;
                v.value = ReadableVar();
                e.args.push_back(v);
            }
            return e;
        case 5:
            e.kind = Ex::Mod;
            e.args.push_back(IntExpr(depth - 1));
            // The divisor is a constant from 2 to 5, so there is no remainder by zero.
            e.args.push_back(Const(m_rng.Range(2, 5)));
            return e;
        case 6:
            e.kind = Ex::Cond;
            e.shape = m_rng.Below(m_shapes.andShapes);
            // Order of the operands: the test, the value when true, the value when false.
            e.args.push_back(CondExpr(depth - 1));
            e.args.push_back(IntExpr(depth - 1));
            e.args.push_back(IntExpr(depth - 1));
            return e;
        case 7:
            if (m_rng.Chance(50)) {
                e.kind = Ex::Length;
                e.value = m_rng.Below(kStringCount);
                e.args.push_back(IntExpr(depth - 1));
            } else {
                e.kind = Ex::Member;
                // 0 takes member a, 1 takes member b; both values are evaluated either way.
                e.value = m_rng.Below(2);
                e.args.push_back(IntExpr(depth - 1));
                e.args.push_back(IntExpr(depth - 1));
            }
            return e;
        default:
            if (m_callable == 0) return Const(m_rng.Range(0, 5));
            e.kind = Ex::Call;
            e.value = m_rng.Below(m_callable);
            e.shape = m_rng.Below(2);
            // The number of arguments comes from m_params, the same table that set the parameters
            // of the called function.
            for (int a = 0; a < m_params[e.value]; ++a) e.args.push_back(IntExpr(depth - 1));
            return e;
        }
    }

    // A function literal called where it stands, its value read from the variables of the
    // function around it.
    Expr Closure(int depth)
    {
        Expr e;
        e.kind = Ex::Closure;
        e.args.push_back(IntExpr(depth - 1));
        return e;
    }

    Expr ObjectOf(int depth)
    {
        Expr e;
        e.kind = Ex::Object;
        e.args.push_back(IntExpr(depth - 1));
        e.args.push_back(IntExpr(depth - 1));
        return e;
    }

    // May be called with depth 0; the operands then get -1, which IntExpr treats as a leaf.
    Expr Compare(int depth)
    {
        static constexpr Ex kinds[] = {Ex::Lt, Ex::Le, Ex::Gt, Ex::Ge, Ex::Eq, Ex::Ne};
        Expr e;
        e.kind = kinds[m_rng.Below(6)];
        e.shape = m_rng.Below(2);
        e.args.push_back(IntExpr(depth - 1));
        e.args.push_back(m_rng.Chance(50) ? Const(m_rng.Range(-1, 6)) : IntExpr(depth - 1));
        return e;
    }

    // Without depth left this is a comparison. Otherwise 45 in 100 are comparisons too, and the
    // rest split two to two to one between And, Or and Not.
    Expr CondExpr(int depth)
    {
        if (depth <= 0 || m_rng.Chance(45)) return Compare(depth);
        Expr e;
        int pick = m_rng.Below(5);
        e.kind = pick < 2 ? Ex::And : pick < 4 ? Ex::Or : Ex::Not;
        e.shape = m_rng.Below(m_shapes.andShapes);
        e.args.push_back(CondExpr(depth - 1));
        if (e.kind != Ex::Not) e.args.push_back(CondExpr(depth - 1));
        return e;
    }

    // One to three statements; none after a jump, a return or a throw (no dead code).
    std::vector<Stmt> Block(int depth)
    {
        std::vector<Stmt> out;
        // The list may be shorter than n, and is empty when the budget has already run out, so
        // callers must cope with an empty block.
        int n = m_rng.Range(1, 3);
        for (int i = 0; i < n && m_budget > 0 && (out.empty() || !EndsFlow(out.back())); ++i)
            out.push_back(Statement(depth));
        return out;
    }

    static bool EndsFlow(const Stmt& s)
    {
        // Looks at the kind of this one statement only: an if whose two branches both return does
        // not count as ending the flow.
        return s.kind == St::Break || s.kind == St::Continue || s.kind == St::Return || s.kind == St::Throw;
    }

    // Returns the number after the last counter and then counts it in. With 1 parameter and 2
    // locals the first loop gets 3, the next one 4. Variables numbered after the counters would
    // shift with each call, hence the provisional numbers.
    int NewCounter() { return m_fn->params + m_fn->locals + m_fn->counters++; }

    Stmt Loop(St kind, int depth)
    {
        Stmt s;
        s.kind = kind;
        s.var = NewCounter();
        s.bound = m_rng.Range(1, 4);
        if (kind == St::While || kind == St::For) s.shape = m_rng.Below(m_shapes.whileShapes);
        if (kind == St::Forever) s.shape = m_rng.Below(m_shapes.foreverShapes);
        // An extra condition that LoopTest joins to the counter test with And; it can end the loop
        // early but never prolong it.
        if (kind == St::While && m_rng.Chance(35)) {
            s.hasExpr = true;
            s.expr = CondExpr(m_limits.exprDepth);
        }
        if (m_rng.Chance(25)) s.label = m_nextLabel++;
        // On the stack only while the body is drawn, so that jumps inside the body can choose this
        // loop and later statements cannot.
        m_exits.push_back({true, s.label});
        s.body = Block(depth + 1);
        m_exits.pop_back();
        return s;
    }

    Stmt Switch(int depth)
    {
        Stmt s;
        s.kind = St::Switch;
        s.shape = m_rng.Below(m_shapes.switchShapes);
        s.expr = IntExpr(m_limits.exprDepth);
        if (s.shape != 2 && m_rng.Chance(40)) {
            // the value kept small so cases are taken
            Expr mod;
            mod.kind = Ex::Mod;
            mod.args = {s.expr, Const(4)};
            s.expr = mod;
        }
        int n = m_rng.Range(1, 4);
        // The place of the default among the cases, from 0 for first to n for last, or -1 for no
        // default. With n = 2 and place 1 it stands between the two cases.
        int defaultAt = m_rng.Chance(60) ? m_rng.Below(n + 1) : -1;
        std::vector<int> values;
        for (int i = 0; i < n; ++i) {
            int v;
            // Draws again until the value is new, as each case needs its own. Both ranges hold six
            // values and at most four are needed, so this ends.
            do {
                v = s.shape == 2 ? m_rng.Range(0, 5) : m_rng.Range(-1, 4);
            } while (std::find(values.begin(), values.end(), v) != values.end());
            values.push_back(v);
        }
        // Not a loop: a break may stop here, while a continue passes over it to a loop further
        // out.
        m_exits.push_back({false, -1});
        for (int i = 0; i <= n; ++i) {
            if (i == defaultAt) {
                Case c;
                c.isDefault = true;
                if (m_rng.Chance(80)) c.body = Block(depth + 1);
                EndWithBreak(c, 60);
                s.cases.push_back(std::move(c));
            }
            // The extra round with i equal to n exists only for a default in last place; there is
            // no case value for it.
            if (i == n) break;
            Case c;
            c.value = values[static_cast<size_t>(i)];
            // A body may stay empty, and a missing break lets control fall through into the next
            // case, so both forms are covered.
            if (m_rng.Chance(80)) c.body = Block(depth + 1);
            EndWithBreak(c, 65);
            s.cases.push_back(std::move(c));
        }
        m_exits.pop_back();
        return s;
    }

    // A case body ends with break (with the given chance) unless it ends the flow already.
    void EndWithBreak(Case& c, int percent)
    {
        if (m_rng.Chance(percent) && (c.body.empty() || !EndsFlow(c.body.back()))) c.body.push_back(BreakStmt(-1));
    }

    Stmt TraceOf(Expr e)
    {
        Stmt s;
        s.kind = St::Trace;
        s.expr = std::move(e);
        return s;
    }

    Stmt BreakStmt(int label)
    {
        Stmt s;
        s.kind = St::Break;
        s.label = label;
        return s;
    }

    Stmt Try(int depth)
    {
        Stmt s;
        s.kind = St::Try;
        s.hasExpr = m_rng.Chance(80);
        // A try needs a catch or a finally: without the first, the second is forced.
        s.hasFinally = !s.hasExpr || m_rng.Chance(40);
        s.shape = m_rng.Below(2);
        // break and continue do not leave a try; return leaves one without finally
        std::vector<Exit> saved;
        // With the stack empty, a jump in these blocks can only go to a loop or switch that also
        // lies inside the block.
        saved.swap(m_exits);
        bool returnWas = m_returnAllowed;
        m_returnAllowed = returnWas && !s.hasFinally;
        s.body = Block(depth + 1);
        if (s.body.empty()) s.body.push_back(TraceOf(Const(1)));  // compilers leave an empty try out
        if (s.hasExpr) {
            // The catch variable is written by the throw alone; assignments and expressions do not
            // pick it.
            s.var = kCatchBase + m_fn->catches++;  // numbered after the counters once all are known
            s.other = Block(depth + 1);
        }
        // A finally block gets no return, whatever was allowed in the try and catch blocks.
        m_returnAllowed = false;
        if (s.hasFinally) s.final = Block(depth + 1);
        m_returnAllowed = returnWas;
        m_exits.swap(saved);
        return s;
    }

    // for (c in {a: .., b: ..}) or with ({a: .., b: ..}): their bodies leave them only at
    // their end (a jump out of a for-in would leave its names on the stack).
    Stmt ObjectStatement(St kind, int depth)
    {
        Stmt s;
        s.kind = kind;
        s.expr = ObjectOf(m_limits.exprDepth);
        // (the names go to a variable of their own, after the counters, that nothing else
        // reads: a name is no number to compare)
        if (kind == St::ForIn) s.var = kCatchBase + m_fn->catches++;
        // Not a count here: bound tells which member the block traces first, 0 for a and 1 for b.
        if (kind == St::With) s.bound = m_rng.Below(2);
        std::vector<Exit> saved;
        saved.swap(m_exits);
        bool returnWas = m_returnAllowed;
        m_returnAllowed = false;
        s.body = Block(depth + 1);
        m_returnAllowed = returnWas;
        m_exits.swap(saved);
        return s;
    }

    // Break or continue to a statement that encloses this one, or nothing when none does.
    bool Jump(Stmt& s)
    {
        if (m_exits.empty()) return false;
        bool toContinue = m_rng.Chance(40);
        // Entries of 0 and above are indexes into m_exits. Entries below 0 stand for an unlabelled
        // continue to the loop at index i, stored as -1 - i, so index 0 becomes -1 and stays apart
        // from a plain 0.
        std::vector<int> targets;
        for (size_t i = 0; i < m_exits.size(); ++i) {
            const Exit& x = m_exits[i];
            if (toContinue && !x.loop) continue;
            // Without a label only the innermost statement can be named, so outer ones count only
            // when they have one.
            if (i + 1 == m_exits.size() || x.label >= 0) targets.push_back(static_cast<int>(i));
        }
        if (toContinue) {
            // an unlabelled continue goes to the innermost loop
            for (int i = static_cast<int>(m_exits.size()) - 1; i >= 0; --i) {
                if (m_exits[static_cast<size_t>(i)].loop) {
                    targets.push_back(-1 - i);
                    break;
                }
            }
        }
        // Happens for a continue with no loop around it, for instance inside a switch alone; the
        // caller then draws another statement.
        if (targets.empty()) return false;
        int t = targets[static_cast<size_t>(m_rng.Below(static_cast<int>(targets.size())))];
        s.kind = toContinue ? St::Continue : St::Break;
        if (t < 0) {
            s.label = -1;  // innermost loop
        } else {
            const Exit& x = m_exits[static_cast<size_t>(t)];
            // Whether the jump reaches this target without a label. For a continue, switches
            // further in do not matter. With a loop L0 around a switch, a continue in the switch
            // reaches the loop unlabelled, but a break needs L0.
            bool innermost = static_cast<size_t>(t) + 1 == m_exits.size() ||
                             (toContinue && std::none_of(m_exits.begin() + t + 1, m_exits.end(),
                                                         [](const Exit& e) { return e.loop; }));
            // An unlabelled target gets -1. A labelled one that is innermost shows its label half
            // of the time, so that both spellings occur.
            s.label = innermost && (x.label < 0 || m_rng.Chance(50)) ? -1 : x.label;
            if (s.label < 0 && !innermost) return false;
        }
        return true;
    }

    Stmt Statement(int depth)
    {
        // Nested statements draw on the same budget, so the budget bounds the whole function and
        // not one block.
        --m_budget;
        bool nest = depth < m_limits.depth && m_budget > 1;
        // The shape flags are tested before the draw: a target with neither statement uses up no
        // random number here, and its programs do not change.
        if (nest && (m_shapes.forIn || m_shapes.with) && m_rng.Chance(8)) {
            bool forIn = m_shapes.forIn && (!m_shapes.with || m_rng.Chance(50));
            return ObjectStatement(forIn ? St::ForIn : St::With, depth);
        }
        for (;;) {
            // The first nine picks are statements without a body. The others hold blocks and are
            // left out at the depth limit or near the end of the budget. A pick that cannot be
            // used goes round the loop again.
            int pick = m_rng.Below(nest ? 20 : 9);
            Stmt s;
            switch (pick) {
            case 0:
            case 1:
            case 2:
                s.kind = St::Trace;
                s.shape = m_rng.Below(2);
                s.expr = m_rng.Chance(20) ? CondExpr(m_limits.exprDepth) : IntExpr(m_limits.exprDepth);
                if (m_rng.Chance(15)) {
                    Expr text;
                    text.kind = Ex::Concat;
                    text.value = m_rng.Below(kStringCount);
                    text.args.push_back(std::move(s.expr));
                    s.expr = std::move(text);
                }
                // Marks a traced value that is itself a condition. The range test relies on the
                // order of Ex: the comparison and logic kinds must stay between Lt and Not, as in
                // IsCondition.
                s.hasExpr = s.expr.kind >= Ex::Lt && s.expr.kind <= Ex::Not;
                return s;
            case 3:
            case 4:
            case 5:
                s.kind = St::Assign;
                s.var = WritableVar();
                s.expr = IntExpr(m_limits.exprDepth);
                return s;
            case 6:
                if (!Jump(s)) continue;
                return s;
            case 7:
                if (!m_returnAllowed || !m_rng.Chance(40)) continue;
                s.kind = St::Return;
                // The return of main carries no value, and the printer writes a bare return for
                // it.
                if (!m_fn->isMain) s.expr = IntExpr(m_limits.exprDepth);
                return s;
            case 8:
                if (!m_rng.Chance(40)) continue;
                s.kind = St::Throw;
                s.expr = IntExpr(1);
                return s;
            case 9:
            case 10:
            case 11:
                s.kind = St::If;
                s.expr = CondExpr(m_limits.exprDepth);
                s.body = Block(depth + 1);
                if (m_rng.Chance(50)) {
                    if (m_rng.Chance(40) && m_budget > 0) {
                        s.other.push_back(Statement(depth));  // else if
                        // Only an if makes an else-if; any other statement is thrown away. Its
                        // share of the budget and the counters it took stay used, so a function
                        // may declare a counter that no loop has.
                        if (s.other[0].kind != St::If) s.other.clear();
                    } else {
                        s.other = Block(depth + 1);
                    }
                }
                return s;
            case 12:
                return Loop(St::While, depth);
            case 13:
                return Loop(St::DoWhile, depth);
            case 14:
            case 15:
                return Loop(St::For, depth);
            case 16:
                return Loop(St::Forever, depth);
            case 17:
            case 18:
                return Switch(depth);
            default:
                return Try(depth);
            }
        }
    }

public:
    // Parameter count of each helper by its index; public because Generate fills it before Run.
    std::vector<int> m_params;

private:
    Rng m_rng;
    ShapeSet m_shapes;
    Limits m_limits{};
    // Points to the function that Run is building, a local of its loop, so it is valid only during
    // that round.
    Function* m_fn = nullptr;
    int m_callable = 0;
    int m_budget = 0;
    int m_nextLabel = 0;
    bool m_returnAllowed = true;
    // The statements around the current place that a jump may target, innermost last.
    std::vector<Exit> m_exits;
};

// ---- printing -------------------------------------------------------------------------

class Printer {
public:
    explicit Printer(const Program& p) : m_program(p) {}

    std::string Run()
    {
        for (const Function& f : m_program.functions) PrintFunction(f);
        m_out << "main();\n";
        return m_out.str();
    }

private:
    // Two spaces for each level of indent.
    void Line(int indent, const std::string& text) { m_out << std::string(static_cast<size_t>(indent) * 2, ' ') << text << "\n"; }

    std::string Var(int v) const { return m_fn->VarName(v); }

    static const char* Op(Ex k)
    {
        switch (k) {
        case Ex::Add: return " + ";
        case Ex::Sub: return " - ";
        case Ex::Mod: return " % ";
        case Ex::Lt: return " < ";
        case Ex::Le: return " <= ";
        case Ex::Gt: return " > ";
        case Ex::Ge: return " >= ";
        case Ex::Eq: return " == ";
        case Ex::Ne: return " != ";
        case Ex::And: return " && ";
        case Ex::Or: return " || ";
        default: return "";
        }
    }

public:
    // Puts each operation in parentheses, so the text keeps the shape of the tree whatever the
    // precedence of the operators.
    std::string E(const Expr& e)
    {
        switch (e.kind) {
        case Ex::Const:
            return e.value < 0 ? "(" + std::to_string(e.value) + ")" : std::to_string(e.value);
        case Ex::Var:
            return Var(e.value);
        case Ex::Not:
            return "!(" + E(e.args[0]) + ")";
        case Ex::Cond:
            return "(" + E(e.args[0]) + " ? " + E(e.args[1]) + " : " + E(e.args[2]) + ")";
        case Ex::Concat:
            return "(" + Quoted(e) + " + " + E(e.args[0]) + ")";
        case Ex::Length:
            return "(" + Quoted(e) + " + " + E(e.args[0]) + ").length";
        case Ex::Member:
            return "({a: " + E(e.args[0]) + ", b: " + E(e.args[1]) + "})." + (e.value ? "b" : "a");
        case Ex::Object:
            return "({a: " + E(e.args[0]) + ", b: " + E(e.args[1]) + "})";
        case Ex::Closure:
            return "(function () { return " + E(e.args[0]) + "; })()";
        case Ex::Call: {
            std::string s = m_program.functions[static_cast<size_t>(e.value)].name + "(";
            for (size_t i = 0; i < e.args.size(); ++i) s += (i ? ", " : "") + E(e.args[i]);
            return s + ")";
        }
        default:
            return "(" + E(e.args[0]) + Op(e.kind) + E(e.args[1]) + ")";
        }
    }

private:
    // The string is written without escapes, so the entries of kStrings must hold no quote,
    // backslash or line break.
    static std::string Quoted(const Expr& e) { return std::string("\"") + kStrings[e.value] + "\""; }

    static std::string LabelName(int l) { return "L" + std::to_string(l); }

    void Body(const std::vector<Stmt>& list, int indent)
    {
        for (const Stmt& s : list) S(s, indent);
    }

    void S(const Stmt& s, int in)
    {
        // Only loops print this prefix. In a break or continue the same field names the target.
        std::string labelPrefix = s.label >= 0 ? LabelName(s.label) + ": " : "";
        std::string c = s.var >= 0 ? Var(s.var) : "";
        switch (s.kind) {
        case St::Trace:
            Line(in, "trace(" + E(s.expr) + ");");
            break;
        case St::Assign:
            Line(in, c + " = " + E(s.expr) + ";");
            break;
        case St::If:
            Line(in, "if (" + E(s.expr) + ") {");
            Body(s.body, in + 1);
            if (!s.other.empty()) {
                Line(in, "} else {");
                Body(s.other, in + 1);
            }
            Line(in, "}");
            break;
        case St::While:
            // Set on each entry, so a loop nested in another one starts its count again every
            // time.
            Line(in, c + " = 0;");
            // The label stands on the loop itself and not on the assignment before it, since a
            // labelled continue must name a loop.
            Line(in, labelPrefix + "while (" + c + " < " + std::to_string(s.bound) +
                         (s.hasExpr ? " && " + E(s.expr) : "") + ") {");
            // Counting first in the body means that a continue cannot skip it.
            Line(in + 1, c + " = " + c + " + 1;");
            Body(s.body, in + 1);
            Line(in, "}");
            break;
        case St::DoWhile:
            Line(in, c + " = 0;");
            Line(in, labelPrefix + "do {");
            Line(in + 1, c + " = " + c + " + 1;");
            Body(s.body, in + 1);
            Line(in, "} while (" + c + " < " + std::to_string(s.bound) + ");");
            break;
        case St::For:
            Line(in, labelPrefix + "for (" + c + " = 0; " + c + " < " + std::to_string(s.bound) + "; " + c + " = " + c +
                         " + 1) {");
            Body(s.body, in + 1);
            Line(in, "}");
            break;
        case St::Forever:
            Line(in, c + " = 0;");
            Line(in, labelPrefix + "while (true) {");
            Line(in + 1, c + " = " + c + " + 1;");
            // The counter is raised before this test, so with bound 3 the body runs for 1, 2 and 3
            // and the loop is left at 4.
            Line(in + 1, "if (" + c + " > " + std::to_string(s.bound) + ") {");
            Line(in + 2, "break;");
            Line(in + 1, "}");
            Body(s.body, in + 1);
            Line(in, "}");
            break;
        case St::Break:
            Line(in, s.label >= 0 ? "break " + LabelName(s.label) + ";" : "break;");
            break;
        case St::Continue:
            Line(in, s.label >= 0 ? "continue " + LabelName(s.label) + ";" : "continue;");
            break;
        case St::Switch:
            Line(in, "switch (" + E(s.expr) + ") {");
            for (const Case& k : s.cases) {
                Line(in, k.isDefault ? "default:" : "case " + std::to_string(k.value) + ":");
                Body(k.body, in + 1);
            }
            Line(in, "}");
            break;
        case St::Try:
            Line(in, "try {");
            Body(s.body, in + 1);
            if (s.hasExpr) {
                Line(in, "} catch (" + c + ") {");
                // Not a statement of the tree. CompileToActions emits the same trace at the start
                // of a catch block, a for-in body and a with block, so printer and compiler have
                // to change together.
                Line(in + 1, "trace(" + c + ");");
                Body(s.other, in + 1);
            }
            if (s.hasFinally) {
                Line(in, "} finally {");
                Body(s.final, in + 1);
            }
            Line(in, "}");
            break;
        case St::Throw:
            Line(in, "throw " + E(s.expr) + ";");
            break;
        case St::ForIn:
            Line(in, "for (" + c + " in " + E(s.expr) + ") {");
            Line(in + 1, "trace(" + c + ");");
            Body(s.body, in + 1);
            Line(in, "}");
            break;
        case St::With:
            Line(in, "with (" + E(s.expr) + ") {");
            Line(in + 1, s.bound ? "trace(b);" : "trace(a);");
            Body(s.body, in + 1);
            Line(in, "}");
            break;
        case St::Return:
            Line(in, m_fn->isMain ? "return;" : "return " + E(s.expr) + ";");
            break;
        }
    }

    void PrintFunction(const Function& f)
    {
        // Must come first: Var takes the names from m_fn, also for the parameters in the head.
        m_fn = &f;
        std::string head = "function " + f.name + "(";
        for (int i = 0; i < f.params; ++i) head += (i ? ", " : "") + Var(i);
        Line(0, head + ") {");
        for (int l = 0; l < f.locals; ++l) Line(1, "var " + Var(f.params + l) + " = " + std::to_string(f.init[static_cast<size_t>(l)]) + ";");
        for (int c = 0; c < f.counters; ++c) Line(1, "var " + Var(f.params + f.locals + c) + " = 0;");
        Body(f.body, 1);
        if (!f.isMain) Line(1, "return " + E(f.result) + ";");
        Line(0, "}");
    }

    const Program& m_program;
    const Function* m_fn = nullptr;
    std::ostringstream m_out;
};

// ---- shrinking ------------------------------------------------------------------------

// Applies the edit number `target` of a pre-order walk over the program; `Applied` says
// whether there was one.
class Editor {
public:
    explicit Editor(int target) : m_target(target) {}
    bool Applied() const { return m_done; }

    // Offers the edits inside the functions first, then unused functions, then unused variables.
    // The order is the same for each target, so the edit numbers have no gaps.
    void Run(Program& p)
    {
        for (Function& f : p.functions) {
            if (m_done) return;
            List(f.body);
            if (!f.isMain) Expression(f.result, false);
        }
        // a function nobody calls goes, the calls after it renumbered
        for (size_t i = 0; i + 1 < p.functions.size() && !m_done; ++i) {
            // main, the last function, is not offered. The call check stands before Hit, so a
            // function still in use takes no edit number.
            if (Called(p, static_cast<int>(i)) || !Hit()) continue;
            p.functions.erase(p.functions.begin() + static_cast<long>(i));
            // Calls and names follow the new positions: when f1 of f0, f1, f2 and main goes, f2
            // becomes f1 and calls to number 2 become calls to number 1.
            for (Function& f : p.functions) Renumber(f, static_cast<int>(i));
            for (size_t k = i; k < p.functions.size(); ++k)
                if (!p.functions[k].isMain) p.functions[k].name = "f" + std::to_string(k);
        }
        // a local or a counter nothing uses goes, the variables after it renumbered
        for (Function& f : p.functions) {
            // Parameters stay, since calls pass an argument for each. The search ends after one
            // removal because Hit has set m_done.
            for (int v = f.params; v < f.params + f.locals + f.counters && !m_done; ++v) {
                if (Uses(f, v) || !Hit()) continue;
                RemoveVar(f, v);
            }
        }
    }

private:
    // Each call before the edit takes the next number, and the one that equals m_target answers
    // true, once. With target 2 that is the third call. Conditions must therefore be tested before
    // Hit, or places that cannot be edited would use up numbers.
    bool Hit() { return !m_done && m_seen++ == m_target && (m_done = true); }

    static void WalkExprs(Function& f, const std::function<void(Expr&)>& fn)
    {
        Walk(f, fn, [](Stmt&) {});
    }

    // Visits each statement and expression of the body, then the result. fn runs on an expression
    // before its operands, and expressions are visited even where the statement's kind does not
    // use them.
    static void Walk(Function& f, const std::function<void(Expr&)>& fn, const std::function<void(Stmt&)>& onStmt)
    {
        std::function<void(Expr&)> expr = [&](Expr& e) {
            fn(e);
            for (Expr& a : e.args) expr(a);
        };
        std::function<void(std::vector<Stmt>&)> list = [&](std::vector<Stmt>& l) {
            for (Stmt& s : l) {
                onStmt(s);
                expr(s.expr);
                list(s.body);
                list(s.other);
                list(s.final);
                for (Case& c : s.cases) list(c.body);
            }
        };
        list(f.body);
        expr(f.result);
    }

    static bool Uses(Function& f, int var)
    {
        bool used = false;
        // A statement's own var counts too, so the counter of a loop or the target of an
        // assignment is in use even if nothing reads it.
        Walk(f, [&](Expr& e) { used = used || (e.kind == Ex::Var && e.value == var); },
             [&](Stmt& s) { used = used || s.var == var; });
        return used;
    }

    static void RemoveVar(Function& f, int var)
    {
        // Nothing may refer to var itself any more. With 1 parameter, 2 locals and 1 counter,
        // removing 1 turns 2 into 1 and 3 into 2, and the first entry of init goes. A var of -1 is
        // not touched.
        Walk(f, [&](Expr& e) { if (e.kind == Ex::Var && e.value > var) --e.value; },
             [&](Stmt& s) { if (s.var > var) --s.var; });
        if (var < f.params + f.locals) {
            f.init.erase(f.init.begin() + (var - f.params));
            --f.locals;
        } else {
            --f.counters;
        }
    }

    static bool Called(Program& p, int index)
    {
        bool called = false;
        for (Function& f : p.functions)
            WalkExprs(f, [&](Expr& e) { called = called || (e.kind == Ex::Call && e.value == index); });
        return called;
    }

    static void Renumber(Function& f, int removed)
    {
        WalkExprs(f, [&](Expr& e) {
            if (e.kind == Ex::Call && e.value > removed) --e.value;
        });
    }

    static bool IsCondition(const Expr& e) { return e.kind >= Ex::Lt && e.kind <= Ex::Not; }

    // condition says that the place needs a truth value: such an expression shrinks to a
    // comparison or one of its own conditions, any other to a constant or one of its operands.
    void Expression(Expr& e, bool condition)
    {
        if (m_done) return;
        if (condition) {
            // A comparison of two constants is not offered again, otherwise repeated shrinking
            // would never run out of edits.
            if (e.kind != Ex::Lt || e.args[0].kind != Ex::Const || e.args[1].kind != Ex::Const) {
                if (Hit()) {
                    Expr lt;
                    lt.kind = Ex::Lt;
                    lt.args.resize(2);
                    lt.args[0].value = 0;
                    // Gives 0 < 0, which is false, for a Not, and 0 < 1, which is true, for the
                    // rest.
                    lt.args[1].value = e.kind == Ex::Not ? 0 : 1;
                    e = lt;
                    return;
                }
            }
            if (e.kind == Ex::And || e.kind == Ex::Or || e.kind == Ex::Not) {
                for (size_t i = 0; i < e.args.size(); ++i) {
                    if (Hit()) {
                        // Copied out first: the operand lives inside e, and assigning to e would
                        // overwrite it while it is being read.
                        Expr keep = e.args[i];
                        e = keep;
                        return;
                    }
                }
            }
        } else {
            if (e.kind != Ex::Const && Hit()) {
                e = Expr();
                return;
            }
            if (e.kind == Ex::Const && e.value != 0 && Hit()) {
                e.value = 0;
                return;
            }
            for (size_t i = 0; i < e.args.size(); ++i) {
                // The test of a Cond is a condition and is not offered as a replacement for its
                // value.
                if (e.kind == Ex::Cond && i == 0) continue;
                if (Hit()) {
                    Expr keep = e.args[i];
                    e = keep;
                    return;
                }
            }
        }
        for (size_t i = 0; i < e.args.size() && !m_done; ++i) {
            bool cond = e.kind == Ex::And || e.kind == Ex::Or || e.kind == Ex::Not || (e.kind == Ex::Cond && i == 0);
            Expression(e.args[i], cond);
        }
    }

    // Replaces list[i] by the statements of `inner`.
    static void Splice(std::vector<Stmt>& list, size_t i, std::vector<Stmt> inner)
    {
        // inner is taken by value because callers pass a block of list[i] itself, which this erase
        // destroys.
        list.erase(list.begin() + static_cast<long>(i));
        list.insert(list.begin() + static_cast<long>(i), std::make_move_iterator(inner.begin()),
                    std::make_move_iterator(inner.end()));
    }

    // Tries the edits of each statement from the largest to the smallest, so big cuts get low
    // numbers. An edit that changes the list returns at once, as s would no longer be valid. With
    // keepOne the last statement is not offered for deletion.
    void List(std::vector<Stmt>& list, bool keepOne = false)
    {
        for (size_t i = 0; i < list.size() && !m_done; ++i) {
            if ((!keepOne || list.size() > 1) && Hit()) {
                list.erase(list.begin() + static_cast<long>(i));
                return;
            }
            Stmt& s = list[i];
            if (s.kind == St::If) {
                if (Hit()) return Splice(list, i, s.body);
                if (!s.other.empty() && Hit()) return Splice(list, i, s.other);
                if (!s.other.empty() && Hit()) return s.other.clear();
            }
            if (s.kind == St::Try) {
                if (Hit()) return Splice(list, i, s.body);
                // Either the finally or the catch may go, but only while both are there, so one of
                // them remains.
                if (s.hasExpr && s.hasFinally && Hit()) {
                    s.hasFinally = false;
                    s.final.clear();
                    return;
                }
                if (s.hasExpr && s.hasFinally && Hit()) {
                    s.hasExpr = false;
                    s.other.clear();
                    return;
                }
            }
            if ((s.kind == St::ForIn || s.kind == St::With) && Hit()) return Splice(list, i, s.body);
            // Loops have bounds from 1 to 4; the 0 or 1 that a with statement keeps here is never
            // above 1.
            if (s.bound > 1 && Hit()) {
                s.bound = 1;
                return;
            }
            if (s.kind == St::While && s.hasExpr && Hit()) {
                s.hasExpr = false;
                // Cleared as well as switched off: Walk visits it regardless, and Uses would still
                // find its variables.
                s.expr = Expr();
                return;
            }
            // A switch keeps at least one case.
            for (size_t k = 0; s.cases.size() > 1 && k < s.cases.size() && !m_done; ++k) {
                if (Hit()) {
                    s.cases.erase(s.cases.begin() + static_cast<long>(k));
                    return;
                }
            }
            // The extra test of a while, the test of an if and a traced comparison must stay
            // conditions.
            bool cond = s.kind == St::If || (s.kind == St::Trace && IsCondition(s.expr)) || s.kind == St::While;
            if (s.kind != St::While || s.hasExpr) Expression(s.expr, cond);
            List(s.body, s.kind == St::Try);
            List(s.other);
            List(s.final);
            for (Case& c : s.cases) List(c.body);
        }
    }

    // The number of the wanted edit from 0, with m_seen counting the candidates passed so far.
    int m_target;
    int m_seen = 0;
    bool m_done = false;
};

}  // namespace

Program Generate(uint64_t seed, const ShapeSet& shapes)
{
    // parameter counts are drawn first so calls know them
    Rng counts(seed ^ 0x5A5A5A5Aull);
    Generator g(seed, shapes);
    // Eight entries are more than the three helpers of the largest size class need. They have to
    // be in place before Run.
    for (int i = 0; i < 8; ++i) g.m_params.push_back(counts.Range(0, 2));
    Program p = g.Run(seed);
    // Taken from counts and not from the generator's stream, so for one seed the version and the
    // parameter counts do not depend on the shapes.
    p.swfVersion = counts.Range(7, 10);
    return p;
}

std::string ToJavaScript(const Program& p) { return Printer(p).Run(); }

// Each candidate is a fresh copy with exactly one edit, and the first number without an edit ends
// the list. Not every candidate has fewer nodes: turning a < b into 0 < 1 keeps the size. The
// result is empty when nothing is left to edit.
std::vector<Program> Smaller(const Program& p)
{
    std::vector<Program> out;
    for (int k = 0;; ++k) {
        Program copy = p;
        Editor e(k);
        e.Run(copy);
        if (!e.Applied()) break;
        out.push_back(std::move(copy));
    }
    return out;
}

namespace {

Expr CounterCompare(Ex kind, const Stmt& loop)
{
    Expr e;
    e.kind = kind;
    e.args.resize(2);
    e.args[0].kind = Ex::Var;
    e.args[0].value = loop.var;
    // Only the value is set; the kind stays that of a default Expr, which has to be a constant.
    e.args[1].value = loop.bound;
    return e;
}

}  // namespace

// Must agree with the text that the printer writes for the loop. The counter test comes first, so
// the extra condition, and any call in it, is evaluated only while the counter is below the bound.
Expr LoopTest(const Stmt& loop)
{
    Expr below = CounterCompare(Ex::Lt, loop);
    if (!(loop.kind == St::While && loop.hasExpr)) return below;
    Expr both;
    both.kind = Ex::And;
    both.shape = loop.expr.shape;
    both.args = {below, loop.expr};
    return both;
}

// For a counter already raised in this round: with bound 2 it is false at 1 and 2 and true at 3.
Expr ForeverExitTest(const Stmt& loop) { return CounterCompare(Ex::Gt, loop); }

// Counts statements and expression nodes in the bodies; function results, functions and cases add
// nothing of their own. The assignment l0 = p0 + 1 counts 4: the statement, the sum and its two
// operands.
int ProgramSize(const Program& p)
{
    int n = 0;
    std::function<void(const Expr&)> expr = [&](const Expr& e) {
        ++n;
        for (const Expr& a : e.args) expr(a);
    };
    std::function<void(const std::vector<Stmt>&)> list = [&](const std::vector<Stmt>& l) {
        for (const Stmt& s : l) {
            ++n;
            expr(s.expr);
            list(s.body);
            list(s.other);
            list(s.final);
            for (const Case& c : s.cases) list(c.body);
        }
    };
    for (const Function& f : p.functions) list(f.body);
    return n;
}

}  // namespace difftest
