// Control structures rebuilt from the shapes compilers emit, each pinned to its
// exact (unformatted) text.
#include <gtest/gtest.h>

#include <string>

#include "method_body_fixture.h"
#include "class_fixture.h"

using abcasm::Abc;
using abcasm::Code;
using abcasm::Opcode;
using bodytest::Name;
using bodytest::Trace;

namespace {

struct FlowCase {
    const char* name;
    bodytest::Emit emit;
    const char* expected;
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of FlowCase. A failing case is then shown by its name instead of a dump of the struct's bytes.
void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

class BodyFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(BodyFlow, MatchesExactly)
{
    EXPECT_EQ(bodytest::Decompile(GetParam().emit), GetParam().expected);
}

// A switch over _loc_2 the way compilers lay it out: a jump over the case bodies,
// the bodies, then for each case a test, and last the lookupswitch.
// `bodies[i]` emits case i's statements; the last one is the default body.
void Switch(Abc& a, Code& c, const std::vector<std::function<void(Code&)>>& bodies, int firstValue)
{
    // `bodies` must hold at least the default, since cases.back() and bodies.size() - 1 below need
    // an element. With three bodies and firstValue 1, a _loc_2 of 1 gives index 0, 2 gives index
    // 1, and anything else gives index 2, the default.
    Code::LabelId dispatch = c.NewLabel(), end = c.NewLabel(), lookup = c.NewLabel();
    std::vector<Code::LabelId> cases;
    for (size_t i = 0; i < bodies.size(); ++i)
        cases.push_back(c.NewLabel());
    c.Jump(dispatch);
    for (size_t i = 0; i < bodies.size(); ++i) {
        // The lookupswitch stands after the bodies and so branches backwards, and AVM2 wants a
        // label instruction at a backward target. It is written even when bodies[i] emits nothing,
        // which leaves an empty case running into the next body.
        c.Bind(cases[i]).Label();
        bodies[i](c);
    }
    c.Bind(dispatch);
    // The last body is the default and has no value to compare, so the loop stops one short of it.
    for (size_t i = 0; i + 1 < bodies.size(); ++i) {
        Code::LabelId next = c.NewLabel();
        // The case value is compared, but its position is what goes to the table: with firstValue
        // 7, a _loc_2 of 8 pushes index 1.
        c.PushShort(static_cast<uint32_t>(firstValue + static_cast<int>(i))).GetLocal(2).IfStrictNe(next);
        c.PushShort(static_cast<uint32_t>(i)).Jump(lookup);
        c.Bind(next);
    }
    // Reached when no test matched. The target is the very next instruction, so this jump has
    // offset 0, the same form the case bodies use for a break; only its place in the dispatch code
    // tells the two apart.
    c.PushShort(static_cast<uint32_t>(bodies.size() - 1)).Jump(lookup);
    // The default body is both the fallback target and the last table entry, so the index pushed
    // just above reaches it through the table.
    c.Bind(lookup).LookupSwitch(cases.back(), cases);
    c.Bind(end);
    (void)a;
}

INSTANTIATE_TEST_SUITE_P(
    Structures, BodyFlow,
    ::testing::Values(
        FlowCase{"if",
                 [](Abc&, Code& c) {
                     // The branch is taken when the value is false, so the code up to its target
                     // is the guarded block and the condition is written without a negation.
                     auto skip = c.NewLabel();
                     c.GetLocal(1).IfFalse(skip).ReturnVoid().Bind(skip).ReturnVoid();
                 },
                 "if (_loc_1){return;}return;"},
        FlowCase{"if_else",
                 [](Abc&, Code& c) {
                     // The jump that closes the first arm is what makes the code at `other` an
                     // else instead of plain following code. `var` goes to the first store in text
                     // order, so the second arm writes a bare assignment although a run executes
                     // only one of the two.
                     auto other = c.NewLabel(), end = c.NewLabel();
                     c.GetLocal(1).IfFalse(other).PushByte(1).SetLocal(2).Jump(end);
                     c.Bind(other).PushByte(2).SetLocal(2);
                     c.Bind(end).ReturnVoid();
                 },
                 "if (_loc_1){var _loc_2 = 1;}else {_loc_2= 2;}return;"},
        FlowCase{"else_if_chain",
                 [](Abc&, Code& c) {
                     // The second test is the sole content of the first else, so it is joined to
                     // it as "else if". Both arms jump to the same `end`, which closes the whole
                     // chain at once.
                     auto second = c.NewLabel(), third = c.NewLabel(), end = c.NewLabel();
                     c.GetLocal(1).IfFalse(second).PushByte(1).SetLocal(3).Jump(end);
                     c.Bind(second).GetLocal(2).IfFalse(third).PushByte(2).SetLocal(3).Jump(end);
                     c.Bind(third).PushByte(3).SetLocal(3);
                     c.Bind(end).ReturnVoid();
                 },
                 "if (_loc_1){var _loc_3 = 1;} else if (_loc_2){_loc_3= 2;}else {_loc_3= 3;}return;"},
        FlowCase{"ifs_among_other_statements_of_an_else_stay_in_its_block",
                 [](Abc&, Code& c) {
                     // Here the else part holds two ifs and a plain store, so no "else if" may be
                     // formed: joining the first if to the else would make the rest depend on it.
                     // The jump after the return is not reached when run, yet it still marks where
                     // the else ends.
                     auto other = c.NewLabel(), a = c.NewLabel(), b = c.NewLabel(), end = c.NewLabel();
                     c.GetLocal(1).IfFalse(other).ReturnVoid().Jump(end);
                     c.Bind(other).GetLocal(2).IfFalse(a).PushByte(1).SetLocal(4);
                     c.Bind(a).GetLocal(3).IfFalse(b).PushByte(2).SetLocal(4);
                     c.Bind(b).PushByte(3).SetLocal(5);
                     c.Bind(end).ReturnVoid();
                 },
                 "if (_loc_1){return;}else {if (_loc_2){var _loc_4 = 1;}if (_loc_3){_loc_4= 2;}"
                 "var _loc_5 = 3;}return;"},
        FlowCase{"local_declared_in_a_block_is_not_declared_again_after_it",
                 [](Abc&, Code& c) {
                     // ActionScript locals are scoped to the function, not the block, so the
                     // declaration inside the if also covers the store after it.
                     auto skip = c.NewLabel();
                     c.GetLocal(1).IfFalse(skip).PushByte(1).SetLocal(2);
                     c.Bind(skip).PushByte(2).SetLocal(2);
                 },
                 "if (_loc_1){var _loc_2 = 1;}_loc_2= 2;"},
        FlowCase{"while",
                 [](Abc& a, Code& c) {
                     // The jump to the condition ahead of the body makes this a while: the test
                     // runs before the first pass. The same backward branch without that jump is
                     // the do_while case below.
                     auto cond = c.NewLabel(), body = c.NewLabel();
                     c.Jump(cond).Bind(body).Label();
                     Trace(a, c, 1);
                     c.OpU30(Opcode::IncLocalI, 1);  // inclocal_i
                     c.Bind(cond).GetLocal(1).PushByte(10).IfLt(body).ReturnVoid();
                 },
                 "while  (_loc_1<10){trace(1);_loc_1++;}return;"},
        FlowCase{"for_with_counter",
                 [](Abc& a, Code& c) {
                     // for (var i = 0; i < 3; i++) trace(i);
                     auto cond = c.NewLabel(), body = c.NewLabel();
                     // The counter's start value and step stay ordinary statements around and
                     // inside a while, and no for header is built. The convert_i after the
                     // increment is kept as int(...), unlike the inclocal_i of the case above,
                     // which gives "++".
                     c.PushByte(0).SetLocal(1).Jump(cond);
                     c.Bind(body).Label();
                     uint32_t trace = Name(a, "trace");
                     c.FindPropStrict(trace).GetLocal(1).CallPropVoid(trace, 1);
                     c.GetLocal(1).Increment().ConvertI().SetLocal(1);
                     c.Bind(cond).GetLocal(1).PushByte(3).IfLt(body).ReturnVoid();
                 },
                 "var _loc_1 = 0;while  (_loc_1<3){trace(_loc_1);_loc_1= int(_loc_1+1);}return;"},
        FlowCase{"continue_inside_a_loop_is_written",
                 [](Abc& a, Code& c) {
                     // The jump in the middle goes to the loop's condition, which is what a
                     // continue does. The trace(2) behind it is not reached when run but must
                     // still be written.
                     auto cond = c.NewLabel(), body = c.NewLabel();
                     c.Jump(cond).Bind(body).Label();
                     Trace(a, c, 1);
                     c.Jump(cond);
                     Trace(a, c, 2);
                     c.Bind(cond).GetLocal(1).IfTrue(body).ReturnVoid();
                 },
                 "while  (_loc_1){trace(1);continue;trace(2);}return;"},
        FlowCase{"do_while",
                 [](Abc& a, Code& c) {
                     // Nothing jumps over the body to the test, so the body runs once before the
                     // first comparison.
                     auto body = c.NewLabel();
                     c.Bind(body).Label();
                     Trace(a, c, 1);
                     c.GetLocal(1).PushByte(10).IfLt(body).ReturnVoid();
                 },
                 "do {trace(1);}while (_loc_1<10);return;"},
        FlowCase{"do_while_body_holding_an_if_starts_at_its_label",
                 [](Abc& a, Code& c) {
                     // The first trace stands ahead of the label that the backward branch aims at,
                     // so it must stay outside the loop. The inner if ends exactly where the
                     // loop's test begins, and that test must not be drawn into the if.
                     auto body = c.NewLabel(), skip = c.NewLabel();
                     Trace(a, c, 1);
                     c.Bind(body).Label().GetLocal(2).IfFalse(skip);
                     Trace(a, c, 2);
                     c.Bind(skip).GetLocal(1).IfTrue(body).ReturnVoid();
                 },
                 "trace(1);do {if (_loc_2){trace(2);}}while (_loc_1);return;"},
        FlowCase{"test_at_the_top_reads_as_if",
                 [](Abc& a, Code& c) {
                     auto test = c.NewLabel(), exit = c.NewLabel();
                     c.Bind(test).GetLocal(1).IfFalse(exit);
                     Trace(a, c, 1);
                     c.Jump(test);
                     c.Bind(exit).ReturnVoid();
                 },
                 "if (_loc_1){trace(1);}return;"},
        FlowCase{"for_in",
                 [](Abc&, Code& c) {
                     // HasNext2(3, 2) takes the object from register 3 and keeps its position in
                     // register 2. The nextname and the store to register 4 turn into the loop
                     // variable in the header, which leaves the body empty.
                     auto cond = c.NewLabel(), body = c.NewLabel();
                     c.PushByte(0).SetLocal(2).GetLocal(1).SetLocal(3).Jump(cond);
                     c.Bind(body).Label().GetLocal(3).GetLocal(2).NextName().SetLocalGeneric(4);
                     c.Bind(cond).HasNext2(3, 2).IfTrue(body).ReturnVoid();
                 },
                 "var _loc_2 = 0;var _loc_3 = _loc_1;for (var _loc_4 in _loc_3 ){}return;"},
        FlowCase{"for_each",
                 [](Abc&, Code& c) {
                     // The layout is that of for_in, but nextvalue in place of nextname gives "for
                     // each". Registers 2 and 3 get no start values here, so no statements precede
                     // the loop.
                     auto cond = c.NewLabel(), body = c.NewLabel();
                     c.Jump(cond);
                     c.Bind(body).Label().GetLocal(3).GetLocal(2).NextValue().SetLocalGeneric(4);
                     c.Bind(cond).HasNext2(3, 2).IfTrue(body).ReturnVoid();
                 },
                 "for each (var _loc_4 in _loc_3 ){}return;"},
        FlowCase{"and",
                 [](Abc&, Code& c) {
                     // The left value is duplicated: one copy is tested, the other stays as the
                     // result if it is false. Otherwise the pop drops it and the right side takes
                     // its place, so exactly one value is on the stack at `rhs` on either path,
                     // ready for the outer iffalse.
                     auto rhs = c.NewLabel(), end = c.NewLabel();
                     c.GetLocal(1).GetLocal(2).Equals().Dup().IfFalse(rhs);
                     c.Pop().GetLocal(3).PushByte(1).LessThan();
                     c.Bind(rhs).IfFalse(end).ReturnVoid();
                     c.Bind(end).ReturnVoid();
                 },
                 "if ((_loc_1==_loc_2)&&(_loc_3<1)){return;}return;"},
        FlowCase{"or",
                 [](Abc&, Code& c) {
                     // The mirror of the case above: iftrue keeps a true left value and skips the
                     // right side. The result is stored instead of tested, so the operator has to
                     // survive as a value outside any if.
                     auto rhs = c.NewLabel();
                     c.GetLocal(1).GetLocal(2).LessThan().Dup().IfTrue(rhs);
                     c.Pop().GetLocal(3).GetLocal(1).GreaterThan();
                     c.Bind(rhs).SetLocal(4);
                 },
                 "var _loc_4 = (_loc_1<_loc_2)||(_loc_3>_loc_1);"},
        FlowCase{"try_catch_code_is_walked_in_line",
                 [](Abc& a, Code& c) {
                     // The jump passes over the handler when run, yet the handler's trace(2) must
                     // appear in the text. The scope push, newcatch and pop that open the handler
                     // leave nothing behind.
                     auto after = c.NewLabel();
                     Trace(a, c, 1);
                     c.Jump(after);
                     c.GetLocal(0).PushScope().OpU30(Opcode::NewCatch, 0).Pop();
                     Trace(a, c, 2);
                     c.Bind(after).ReturnVoid();
                 },
                 "trace(1);trace(2);return;"}));

INSTANTIATE_TEST_SUITE_P(
    Switches, BodyFlow,
    ::testing::Values(
        FlowCase{"switch_with_default",
                 [](Abc& a, Code& c) {
                     // Each body ends in a jump of offset 0, which must be read as a break. Values
                     // start at 1, so the first two bodies become case 1 and case 2 and the third
                     // the default.
                     c.GetLocal(1).SetLocal(2);
                     Switch(a, c,
                            {[&](Code& b) { Trace(a, b, 1); b.Op(Opcode::Jump).S24(0); },
                             [&](Code& b) { Trace(a, b, 2); b.Op(Opcode::Jump).S24(0); },
                             [&](Code& b) { Trace(a, b, 3); b.Op(Opcode::Jump).S24(0); }},
                            1);
                     c.ReturnVoid();
                 },
                 "var _loc_2 = _loc_1;switch (_loc_2){case 1:{trace(1);break;}case 2:{trace(2);break;}"
                 "default :{trace(3);break;}}return;"},
        FlowCase{"empty_case_body_is_a_bare_label",
                 [](Abc& a, Code& c) {
                     // The first body emits only its label, so 7 and 8 share one block: "case
                     // 7:case 8:{". The default holds nothing but its jump and still gets a block
                     // with a break.
                     Switch(a, c,
                            {[&](Code&) {},
                             [&](Code& b) { Trace(a, b, 2); b.Op(Opcode::Jump).S24(0); },
                             [&](Code& b) { b.Op(Opcode::Jump).S24(0); }},
                            7);
                 },
                 "switch (_loc_2){case 7:case 8:{trace(2);break;}default :{break;}}"},
        // its dispatch code ends in a jump of offset 0 to the lookupswitch, which is no
        // break of the case around it
        FlowCase{"switch_in_a_case_body_keeps_its_dispatch_jumps",
                 [](Abc& a, Code& c) {
                     // The outer switch has one table entry, index 0 to `outer`, and the inner one
                     // sits wholly inside that case. In the inner dispatch a _loc_2 of 1 pushes
                     // index 0 and reaches `body`; any other value pushes 1 and goes to `end`,
                     // hence the bare "default :".
                     auto outer = c.NewLabel(), end = c.NewLabel(), dispatch = c.NewLabel(), body = c.NewLabel();
                     auto other = c.NewLabel(), lookup = c.NewLabel();
                     c.GetLocal(1).LookupSwitch(end, {outer});
                     c.Bind(outer).Jump(dispatch).Bind(body).Label();
                     Trace(a, c, 1);
                     c.Jump(end).Bind(dispatch).PushShort(1).GetLocal(2).IfStrictNe(other);
                     c.PushShort(0).Jump(lookup).Bind(other).PushShort(1).Jump(lookup);
                     c.Bind(lookup).LookupSwitch(end, {body, end}).Bind(end).ReturnVoid();
                 },
                 "switch (_loc_1){case 0:{switch (_loc_2){case 1:{trace(1);break;}default :}}}return;"},
        FlowCase{"two_switches_stay_apart",
                 [](Abc& a, Code& c) {
                     // Both switches use the same register, so only their places in the code
                     // separate them. The case values 0 and 10 and the traces 0 and 1 show that no
                     // test or body moved from one to the other.
                     for (int s = 0; s < 2; ++s)
                         Switch(a, c,
                                {[&](Code& b) { Trace(a, b, static_cast<int8_t>(s)); b.Op(Opcode::Jump).S24(0); },
                                 [&](Code& b) { b.Op(Opcode::Jump).S24(0); }},
                                s * 10);
                 },
                 "switch (_loc_2){case 0:{trace(0);break;}default :{break;}}"
                 "switch (_loc_2){case 10:{trace(1);break;}default :{break;}}"},
        // The dispatch picks bodies out of code order: case 4 falls into the default
        // placed after it, not into case 1 whose body comes last.
        FlowCase{"dispatch_bodies_stand_in_code_order",
                 [](Abc& a, Code& c) {
                     // Index 0 is `four`, 1 is `one` and 2 is `other`. A _loc_2 of 4 enters at
                     // `four`, runs trace(0) of the default and goes on into `one`, so sorting the
                     // bodies by table index would change what runs.
                     auto dispatch = c.NewLabel(), lookup = c.NewLabel(), end = c.NewLabel();
                     auto four = c.NewLabel(), other = c.NewLabel(), one = c.NewLabel();
                     c.GetLocal(1).SetLocal(2).Jump(dispatch);
                     c.Bind(four).Label();
                     c.Bind(other).Label();
                     Trace(a, c, 0);
                     c.Bind(one).Label().Jump(end);
                     c.Bind(dispatch);
                     auto notFour = c.NewLabel(), notOne = c.NewLabel();
                     c.PushByte(4).GetLocal(2).IfStrictNe(notFour).PushShort(0).Jump(lookup);
                     c.Bind(notFour).PushByte(1).GetLocal(2).IfStrictNe(notOne).PushShort(1).Jump(lookup);
                     c.Bind(notOne).PushShort(2).Jump(lookup);
                     c.Bind(lookup).LookupSwitch(other, {four, one, other});
                     c.Bind(end).ReturnVoid();
                 },
                 "var _loc_2 = _loc_1;switch (_loc_2){case 4:default :{trace(0);}case 1:{break;}}return;"},
        FlowCase{"dispatch_with_only_a_default_switches_over_its_register",
                 [](Abc& a, Code& c) {
                     // With no case there is no comparison that names the switched value. The
                     // store to register 2 ahead of the jump is the only thing that ties the
                     // switch to _loc_2.
                     auto dispatch = c.NewLabel(), lookup = c.NewLabel(), end = c.NewLabel(), body = c.NewLabel();
                     c.GetLocal(1).SetLocal(2).Jump(dispatch);
                     c.Bind(body).Label();
                     Trace(a, c, 0);
                     c.Jump(end);
                     c.Bind(dispatch).PushShort(0).Jump(lookup);
                     c.Bind(lookup).LookupSwitch(body, {body});
                     c.Bind(end).ReturnVoid();
                 },
                 "var _loc_2 = _loc_1;switch (_loc_2){default :{trace(0);break;}}return;"},
        // x === 4 → A; x === 3 → B; jump D: case 4 is empty and falls into the default.
        FlowCase{"ifstricteq_chain_is_a_switch",
                 [](Abc& a, Code& c) {
                     // There is no lookupswitch at all: the run of strict comparisons on one
                     // register, closed by a jump to the default, must be recognised by itself.
                     // The bodies again keep code order, so case 3 comes last although it is
                     // tested second.
                     auto four = c.NewLabel(), three = c.NewLabel(), other = c.NewLabel();
                     c.GetLocal(1).SetLocal(2);
                     c.GetLocal(2).PushByte(4).Branch(Opcode::IfStrictEq, four);
                     c.GetLocal(2).PushByte(3).Branch(Opcode::IfStrictEq, three);
                     c.Jump(other);
                     c.Bind(four).Label();
                     c.Bind(other).Label();
                     Trace(a, c, 0);
                     c.Bind(three).Label().ReturnVoid();
                 },
                 "var _loc_2 = _loc_1;switch (_loc_2){case 4:default :{trace(0);}case 3:{return;}}"},
        FlowCase{"index_table_whose_targets_all_go_on_keeps_the_call",
                 [](Abc& a, Code& c) {
                     // Every index leads to the same place, so no switch is needed, but the call
                     // to f() may have effects and must remain as a statement.
                     auto after = c.NewLabel();
                     const uint32_t f = Name(a, "f");
                     c.FindPropStrict(f).CallProperty(f, 0).ConvertI().LookupSwitch(after, {after, after});
                     c.Bind(after).ReturnVoid();
                 },
                 "int(f());return;"},
        FlowCase{"index_table_with_one_body_guards_it",
                 [](Abc& a, Code& c) {
                     // Index 1 reaches the body, while index 0 and the fallback pass it by. Case 0
                     // has its target behind the body, so it is written after case 1 and has no
                     // block.
                     auto after = c.NewLabel(), body = c.NewLabel();
                     c.GetLocal(1).ConvertI().LookupSwitch(after, {after, body});
                     c.Bind(body);
                     Trace(a, c, 1);
                     c.Bind(after).ReturnVoid();
                 },
                 "switch (int(_loc_1)){case 1:{trace(1);}case 0:}return;"}));

// Shapes the differential tests found decompiled into code that runs otherwise.
INSTANTIATE_TEST_SUITE_P(
    Mismatches, BodyFlow,
    ::testing::Values(
        FlowCase{"continue_of_an_outer_do_while_from_an_inner_one",
                 [](Abc& a, Code& c) {
                     // The jump sits in the inner loop but goes to the outer test. A plain
                     // continue would test _loc_2 and might repeat trace(2), so the outer loop
                     // needs a label and the continue must name it.
                     auto outer = c.NewLabel(), inner = c.NewLabel(), outerTest = c.NewLabel();
                     c.Bind(outer).Label();
                     Trace(a, c, 1);
                     c.Bind(inner).Label();
                     Trace(a, c, 2);
                     c.Jump(outerTest);
                     c.GetLocal(2).IfTrue(inner);
                     Trace(a, c, 3);
                     c.Bind(outerTest).GetLocal(1).IfTrue(outer);
                     c.ReturnVoid();
                 },
                 "loop2:do {trace(1);do {trace(2);continue loop2;}while (_loc_2);trace(3);}while (_loc_1);return;"},
        FlowCase{"conditional_whose_test_holds_an_and_of_values",
                 [](Abc&, Code& c) {
                     // The first test and the inner "and" both go to `no` when false, so they form
                     // one condition. With _loc_1 true and _loc_2 false, the copied false stays on
                     // the stack at `right`, the iffalse takes it to `no`, and 2 is returned.
                     // Either arm leaves one value for the return at `join`.
                     auto no = c.NewLabel(), join = c.NewLabel(), right = c.NewLabel();
                     c.GetLocal(1).IfFalse(no);
                     c.GetLocal(2).Op(Opcode::ConvertB).Dup().Op(Opcode::ConvertB).IfFalse(right);
                     c.Pop().GetLocal(3).Op(Opcode::ConvertB);
                     c.Bind(right).IfFalse(no).PushByte(1).Jump(join);
                     c.Bind(no).PushByte(2);
                     c.Bind(join).ReturnValue();
                 },
                 "return ((_loc_1&&(Boolean(_loc_2)&&Boolean(_loc_3)))?1:2);"},
        FlowCase{"thrown_member_of_an_object_literal",
                 [](Abc& a, Code& c) {
                     // newobject(1) takes one pair from the stack, the name first and then the
                     // value. The literal must keep its parentheses in front of the member access.
                     c.PushString(a.String("a")).PushByte(0).NewObject(1).GetProperty(Name(a, "a")).Throw();
                 },
                 "throw ({a:0}).a;"},
        FlowCase{"loop_test_holding_a_conditional_expression",
                 [](Abc& a, Code& c) {
                     // ifnlt leaves the loop when the comparison fails, so the text holds the
                     // positive "<". The branches inside the second operand choose a value, not a
                     // path of the loop: a true _loc_2 gives 0, 0<0 is false, and the loop ends.
                     auto test = c.NewLabel(), body = c.NewLabel(), exit = c.NewLabel();
                     auto no = c.NewLabel(), join = c.NewLabel();
                     c.Jump(test).Bind(body).Label();
                     Trace(a, c, 1);
                     c.Bind(test).GetLocal(1).PushByte(1).IfNlt(exit);
                     c.GetLocal(2).IfFalse(no).PushByte(0).Jump(join);
                     c.Bind(no).PushByte(1);
                     c.Bind(join).PushByte(0).IfLt(body);
                     c.Bind(exit).ReturnVoid();
                 },
                 "while  ((_loc_1<1)&&(((_loc_2)?0:1)<0)){trace(1);}return;"},
        FlowCase{"index_switch_whose_case_breaks_the_loop_around_it",
                 [](Abc&, Code& c) {
                     // Indexes 0 and 1 go straight to the loop's test, and index 2 jumps out of
                     // the loop. An unlabelled break would end only the switch and then run the
                     // test, so the loop gets a label.
                     auto top = c.NewLabel(), test = c.NewLabel(), out = c.NewLabel(), two = c.NewLabel();
                     c.Bind(top).Label().GetLocal(1).ConvertI().LookupSwitch(test, {test, test, two});
                     c.Bind(two).Jump(out);
                     c.Bind(test).GetLocal(2).IfTrue(top);
                     c.Bind(out).ReturnVoid();
                 },
                 "loop2:do {switch (int(_loc_1)){case 2:{break loop2;}case 0:case 1:}}while (_loc_2);return;"},
        // Without a break the last case body runs into the loop's test, which stays the test.
        FlowCase{"switch_without_breaks_ends_before_the_loop_test",
                 [](Abc& a, Code& c) {
                     // The default is an empty label that runs into case 3, giving "default :case
                     // 3:". The iftrue after trace(1) branches back to `top`, so it belongs to the
                     // do loop and not to the last case.
                     auto top = c.NewLabel(), three = c.NewLabel(), other = c.NewLabel();
                     c.Bind(top).Label().GetLocal(1).SetLocal(2);
                     c.GetLocal(2).PushByte(3).Branch(Opcode::IfStrictEq, three).Jump(other);
                     c.Bind(other).Label();
                     c.Bind(three).Label();
                     Trace(a, c, 1);
                     c.GetLocal(1).IfTrue(top).ReturnVoid();
                 },
                 "do {var _loc_2 = _loc_1;switch (_loc_2){default :case 3:{trace(1);}}}while (_loc_1);return;"}));

TEST(BodySwitch, KeepsAllOfThreeHundredCases)
{
    std::string text = bodytest::Decompile([](Abc& a, Code& c) {
        std::vector<std::function<void(Code&)>> bodies;
        // This makes 301 bodies, and the last one is the default, so 300 of them carry a case
        // value.
        for (int i = 0; i <= 300; ++i)
            bodies.push_back([&a, i](Code& b) {
                // The remainder keeps the traced number inside int8_t. Body 299 traces 99 and body
                // 300, the default, traces 0. `i` is captured by value because the bodies run
                // after this loop has ended.
                Trace(a, b, static_cast<int8_t>(i % 100));
                b.Op(Opcode::Jump).S24(0);
            });
        Switch(a, c, bodies, 0);
    });
    size_t cases = 0;
    // The blank in the needle keeps the count to case labels; "default :" does not match it.
    for (size_t at = text.find("case "); at != std::string::npos; at = text.find("case ", at + 1))
        ++cases;
    EXPECT_EQ(cases, 300u);
    EXPECT_NE(text.find("case 299:{trace(99);break;}default :{trace(0);break;}}"), std::string::npos) << text;
    // rfind with position 0 can match only at the start of the text, so this checks that nothing
    // comes before the switch.
    EXPECT_EQ(text.rfind("switch (_loc_2){case 0:{trace(0);break;}case 1:{trace(1);break;}", 0), 0u);
}

TEST(BodyNestedFunction, ClosureIsWrittenFromItsFirstByte)
{
    Abc abc;
    // Both methods are registered before any code is written, because the outer body refers to the
    // closure by its method index.
    uint32_t outer = abc.Method({});
    abcasm::MethodDef inner;
    // Type index 0 means the untyped "*", and the parameter is accordingly written without a type.
    inner.params = {0};
    uint32_t closure = abc.Method(inner);
    Code c;
    c.GetLocal(0).PushScope().NewFunction(closure).SetLocal(1).ReturnVoid();
    abc.Body(outer, c, 2);
    Code f;
    f.GetLocal(1).ReturnValue();  // no prologue: the first byte is read
    abc.Body(closure, f, 2);
    EXPECT_EQ(bodytest::BodyText(abc, outer, 2),
              "var _loc_1 = function (param1)\n{\n\treturn param1;};return;");
}

}  // namespace

namespace {

// A class method's body reaches the class text through the method writer, with
// the class's slot names known to the body.
TEST(BodyInClass, MethodBodyIsJoinedIntoTheClassText)
{
    // The names are put into the Abc once and reused, so the slot trait and the property
    // instructions of the method refer to the same `total`.
    Abc abc;
    uint32_t ns = abc.PackageNs("demo");
    uint32_t total = abc.QName(ns, "total");
    abcasm::MethodDef stepDef;
    stepDef.params = {abc.QName(abc.PackageNs(""), "int")};
    uint32_t init = abc.Method({});
    uint32_t cinit = abc.Method({});
    uint32_t step = abc.Method(stepDef);
    Code ci;
    ci.GetLocal(0).PushScope().ReturnVoid();
    // Both initialisers get the same minimal code, as the class needs them to be complete and only
    // `step` is under test.
    abc.Body(init, ci);
    abc.Body(cinit, ci);
    Code c;
    auto other = c.NewLabel(), end = c.NewLabel();
    c.GetLocal(0).PushScope();
    // findproperty looks the name up through the scopes, which gives a bare "total" in the text,
    // while the reads through local 0 below give "this.total".
    c.GetLocal(1).IfFalse(other).FindProperty(total).GetLocal(1).SetProperty(total).Jump(end);
    c.Bind(other).GetLocal(0).GetProperty(total).SetLocal(2);
    // Register 2 has its declaration in the else block, so this second store must be written
    // without `var`, even inside a class text.
    c.Bind(end).GetLocal(0).GetProperty(total).SetLocalGeneric(2).ReturnVoid();
    abc.Body(step, c, 3);
    abcasm::ClassDef cls;
    cls.name = abc.QName(ns, "Counter");
    cls.iinit = init;
    cls.cinit = cinit;
    cls.traits = {abcasm::Trait::Slot(total), abcasm::Trait::Method(abc.QName(ns, "step"), step)};
    abc.Class(cls);

    classtest::Parsed parsed(abc);
    // RawText is asked only once the class has been parsed, so a broken setup stops here instead
    // of failing in the text checks.
    ASSERT_TRUE(parsed.ok);
    std::string text = parsed.RawText(0);
    // Register 1 appears as param1, not _loc_1, since the method has one declared parameter;
    // register 2 is the first that is a real local.
    EXPECT_NE(text.find("if (param1){total= param1;}else {var _loc_2 = this.total;}"), std::string::npos) << text;
    EXPECT_NE(text.find("}_loc_2= this.total;return;}"), std::string::npos) << text;
}

}  // namespace
