// Method-body decompiler over large assembled bodies: straight-line statements,
// long if/else chains, loops and switches, and deep block nesting. Reports code
// bytes per second so that a walk that stops being linear shows at once.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../as3lib/AbcAssembler.h"
#include "AbcModel.h"
#include "MethodBody.h"
#include "MethodSignature.h"

namespace {

using abcasm::Code;

// Parses an assembled block and prepares the record of its method 0. The cursor is given pointers
// into the byte vector, so the vector must keep its storage while the cursor is in use; being
// declared first, it is also destroyed after the cursor.
struct Fixture {
    explicit Fixture(const abcasm::Abc& abc) : bytes(abc.Block())
    {
        cursor = std::make_unique<Ostrelin::AbcCursor>(bytes.data(), bytes.data() + bytes.size(),
                                                       static_cast<int32_t>(bytes.size()));
        model = cursor->ReadAbc();
        record.Read(0, *model);
        size_t position = 0;
        Ostrelin::FindMethodBody(*model, 0, position);
        record.CopyBody(position, *model);
    }
    std::vector<uint8_t> bytes;
    std::unique_ptr<Ostrelin::AbcCursor> cursor;
    Ostrelin::AbcModel* model = nullptr;
    Ostrelin::MethodSignature record;
};

// Builds one method whose body repeats `unit` n times after the prologue.
template <typename Unit>
abcasm::Abc Body(int n, Unit unit)
{
    // One method per block, which is why the fixture can look up index 0. The unit callback gets
    // the round number and must leave the operand stack as it found it, since the next round
    // follows directly.
    abcasm::Abc abc;
    uint32_t m = abc.Method({});
    uint32_t trace = abc.QName(abc.PackageNs(""), "trace");
    Code c;
    c.GetLocal(0).PushScope();
    for (int i = 0; i < n; ++i)
        unit(c, trace, i);
    c.ReturnVoid();
    abc.Body(m, c, 16);
    return abc;
}

void Run(benchmark::State& state, const abcasm::Abc& abc)
{
    Fixture f(abc);
    size_t text = 0;
    for (auto _ : state) {
        std::string out = Ostrelin::DecompileBodyText(*f.model, f.record, 16, 0);
        text = out.size();
        benchmark::DoNotOptimize(out);
    }
    // Code bytes per pass times passes gives a rate that can be compared across sizes; for a
    // linear walk it stays about level.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.record.codeLength);
    state.counters["text"] = static_cast<double>(text);
}

void BM_Statements(benchmark::State& state)
{
    // The cast wraps the round number, so round 128 pushes -128 and the constants repeat every 256
    // rounds.
    Run(state, Body(static_cast<int>(state.range(0)), [](Code& c, uint32_t trace, int i) {
            c.FindPropStrict(trace).GetLocal(1).PushByte(static_cast<int8_t>(i)).Add().CallPropVoid(trace, 1);
            c.GetLocal(2).PushByte(1).Add().SetLocal(2);
        }));
}

void BM_IfElse(benchmark::State& state)
{
    // Each round is an if/else on local 1 being less than 3: the first branch calls trace and
    // jumps over the second, which stores 0 in local 3.
    Run(state, Body(static_cast<int>(state.range(0)), [](Code& c, uint32_t trace, int) {
            auto other = c.NewLabel(), end = c.NewLabel();
            c.GetLocal(1).PushByte(3).LessThan().IfFalse(other);
            c.FindPropStrict(trace).GetLocal(1).CallPropVoid(trace, 1).Jump(end);
            c.Bind(other).PushByte(0).SetLocal(3);
            c.Bind(end);
        }));
}

void BM_Loops(benchmark::State& state)
{
    // A loop tested at its end: the code jumps ahead to the condition, which branches back to the
    // body. The label instruction marks the target of that backward branch.
    Run(state, Body(static_cast<int>(state.range(0)), [](Code& c, uint32_t trace, int) {
            auto cond = c.NewLabel(), body = c.NewLabel();
            c.Jump(cond).Bind(body).Label();
            c.FindPropStrict(trace).GetLocal(1).CallPropVoid(trace, 1).OpU30(abcasm::Opcode::IncLocalI, 1);
            c.Bind(cond).GetLocal(1).PushByte(10).IfLt(body);
        }));
}

void BM_Switches(benchmark::State& state)
{
    // The case bodies come first and the dispatch after them. The dispatch compares local 2 with
    // 0, 1 and 2 and pushes the matching index, or 3 when none matches, for the lookup. With local
    // 2 equal to 1, the first test moves on, the second pushes 1, and the lookup goes to the
    // second case.
    Run(state, Body(static_cast<int>(state.range(0)), [](Code& c, uint32_t trace, int) {
            auto dispatch = c.NewLabel(), lookup = c.NewLabel();
            std::vector<Code::LabelId> cases;
            c.Jump(dispatch);
            for (int k = 0; k < 4; ++k) {
                cases.push_back(c.NewLabel());
                c.Bind(cases.back()).Label().FindPropStrict(trace).PushByte(static_cast<int8_t>(k));
                c.CallPropVoid(trace, 1).Op(abcasm::Opcode::Jump).S24(0);
            }
            c.Bind(dispatch);
            for (int k = 0; k < 3; ++k) {
                auto next = c.NewLabel();
                c.PushByte(static_cast<int8_t>(k)).GetLocal(2).IfStrictNe(next).PushShort(static_cast<uint32_t>(k));
                c.Jump(lookup).Bind(next);
            }
            c.PushShort(3).Jump(lookup).Bind(lookup).LookupSwitch(cases.back(), cases);
        }));
}

void BM_NestedIfs(benchmark::State& state)
{
    abcasm::Abc abc;
    uint32_t m = abc.Method({});
    Code c;
    c.GetLocal(0).PushScope();
    // All the conditions branch to this one label behind the last round, so each if encloses every
    // later one and the depth equals the argument. Body() cannot build this, as it offers no place
    // to bind a label after its rounds.
    auto end = c.NewLabel();
    for (int i = 0; i < state.range(0); ++i)
        c.GetLocal(1).PushByte(1).Add().SetLocal(2).GetLocal(1).IfFalse(end);
    c.Bind(end).ReturnVoid();
    abc.Body(m, c, 16);
    Run(state, abc);
}

// The sizes of a benchmark lie a factor of 20 or more apart, so a cost growing faster than the
// code shows as a drop in bytes per second.
BENCHMARK(BM_Statements)->Arg(1000)->Arg(20000);
BENCHMARK(BM_IfElse)->Arg(1000)->Arg(20000);
BENCHMARK(BM_Loops)->Arg(1000)->Arg(20000);
BENCHMARK(BM_Switches)->Arg(200)->Arg(4000);
BENCHMARK(BM_NestedIfs)->Arg(90)->Arg(20000);

}  // namespace

BENCHMARK_MAIN();
