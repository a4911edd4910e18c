// The random programs of the differential tests: a small syntax tree over integer locals
// and parameters, a generator driven by a seed, the one printer to JavaScript (the
// reference run), and the smaller variants the shrinker tries.
//
// A program is a few functions f0..fN (each may call the ones before it) and `main`,
// which the harness calls once. Traces are the observable output. Loops terminate: every
// loop owns a counter that only its own head or first statement changes.
//
// How a construct is compiled (test at the top or the bottom, a switch as lookupswitch or
// as a chain of tests, ...) is chosen when the node is generated and kept in its `shape`,
// so a shrunk program compiles the same way as the original.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace difftest {

// SplitMix64: small, fast and the same on every platform.
class Rng {
public:
    explicit Rng(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}
    uint64_t Next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return n <= 1 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    int Range(int lo, int hi) { return lo + Below(hi - lo + 1); }
    bool Chance(int percent) { return Below(100) < percent; }

private:
    uint64_t m_state;
};

enum class Ex {
    Const,  // value
    Var,    // var: variable number of the function
    Add, Sub, Mod,          // args[0] op args[1]
    Lt, Le, Gt, Ge, Eq, Ne, // comparisons of two ints
    And, Or, Not,           // over conditions
    Cond,                   // args[0] ? args[1] : args[2]
    Call,                   // f<value>(args...)
    Concat,                 // kStrings[value] + args[0] (a string; traced only)
    Length,                 // (kStrings[value] + args[0]).length
    Member,                 // {a: args[0], b: args[1]}.a (value 0) or .b (value 1)
    Object,                 // {a: args[0], b: args[1]} (what for-in and with go over)
    Closure,                // (function () { return args[0]; })(), args[0] reading the function's variables
};

// The string literals of Concat and Length.
inline constexpr const char* kStrings[] = {"a", "b=", "x:", ""};
constexpr int kStringCount = 4;

struct Expr {
    Ex kind = Ex::Const;
    int value = 0;
    int shape = 0;
    std::vector<Expr> args;
};

enum class St {
    Trace,     // trace(expr)
    Assign,    // var = expr
    If,        // if (expr) body else other
    While,     // counter-bounded: c = 0; while (c < bound && expr?) { c = c + 1; body }
    DoWhile,   // c = 0; do { c = c + 1; body } while (c < bound)
    For,       // for (c = 0; c < bound; c = c + 1) body
    Forever,   // c = 0; while (true) { c = c + 1; if (c > bound) break; body }
    Break,     // break [label]
    Continue,  // continue [label]
    Switch,    // switch (expr) { cases }
    Try,       // try body catch (e) { trace(e); other } finally { final }
    Throw,     // throw expr
    Return,    // return expr
    ForIn,     // for (var in expr) { trace(var); body }
    With,      // with (expr) { trace(a) (bound 0) or trace(b) (bound 1); body }
};

struct Stmt;

struct Case {
    bool isDefault = false;
    int value = 0;
    std::vector<Stmt> body;
};

struct Stmt {
    St kind = St::Trace;
    int var = -1;       // Assign: target; loops: counter; Try: the catch's variable number
    int bound = 0;      // loops: iteration bound
    int label = -1;     // loops: own label (-1 none); Break/Continue: target label (-1 innermost)
    int shape = 0;
    bool hasExpr = false;  // While: extra condition present; Try: has catch
    bool hasFinally = false;
    Expr expr;
    std::vector<Stmt> body, other, final;
    std::vector<Case> cases;
};

struct Function {
    std::string name;
    int params = 0;
    int locals = 0;    // variables params..params+locals-1, each set at the top of the body
    int counters = 0;  // loop counters after them
    int catches = 0;   // catch variables (and the names of for-in loops) after those
    std::vector<int> init;  // first value of each local
    std::vector<Stmt> body;
    Expr result;       // returned at the end (functions other than main)
    int shape = 0;     // how the function is defined (action records: DefineFunction or DefineFunction2)
    bool isMain = false;

    int VarCount() const { return params + locals + counters + catches; }
    // The variable's name in the printed source.
    std::string VarName(int v) const;
};

struct Program {
    uint64_t seed = 0;
    int sizeClass = 0;
    int swfVersion = 7;  // action records: the movie's version (7 to 10)
    std::vector<Function> functions;  // the last one is main
};

// Which compiler-shape families exist for a target; the generator draws from them.
struct ShapeSet {
    int whileShapes = 2;    // 0 test at the top, 1 test at the bottom behind an opening jump
    int foreverShapes = 2;  // 0 label and backward jump, 1 opening jump and pushtrue/iftrue
    int switchShapes = 3;   // 0 lookupswitch after a strict-equals dispatch, 1 chain of tests, 2 jump table
    int andShapes = 2;      // 0 jump chain, 1 value form (dup, iffalse, pop)
    int functionShapes = 1; // action records: 0 DefineFunction2 with registers, 1 DefineFunction
    // Constructs only some targets compile (drawn only where on, so the other targets'
    // programs stay as they were): for-in and with statements, function literals reading
    // the variables of the function around them (in functions that keep them by name).
    bool forIn = false;
    bool with = false;
    bool closures = false;
};

constexpr int kSizeClasses = 4;

Program Generate(uint64_t seed, const ShapeSet& shapes);

// The program as JavaScript: the functions, then `main();`.
std::string ToJavaScript(const Program& p);

// Programs one step smaller (a statement removed or unwrapped, an expression simplified),
// largest steps first. Each is a valid program of the same subset.
std::vector<Program> Smaller(const Program& p);

// The test that keeps a loop going: its counter below the bound (and, for a while, the
// extra condition); and the test that ends a while (true): the counter above the bound.
Expr LoopTest(const Stmt& loop);
Expr ForeverExitTest(const Stmt& loop);

// A count of the statements and expressions, for reports.
int ProgramSize(const Program& p);

}  // namespace difftest
