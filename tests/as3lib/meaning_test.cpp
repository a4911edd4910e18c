// Texts that mean what the bytecode does: each case gives the instructions and the
// statement text whose meaning is the same (branch tests, negation, operator
// precedence, conversions, literals, catch variables, static initialisers).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "class_fixture.h"
#include "method_body_fixture.h"

using abcasm::Abc;
using abcasm::Code;
using abcasm::Opcode;
using bodytest::Decompile;
using bodytest::Name;
using bodytest::Trace;

namespace {

// One row of the tables below. The instructions written by `emit` and the statement text in
// `expected` have to mean the same, so a change to one of them needs a fresh trace of the other.
// Rows are filled by position, which makes the order of the three fields part of every table.
struct MeaningCase {
    // Shown by PrintTo when a row fails. The tables for this type pass no name generator, so gtest
    // numbers the tests by position (BranchTests/SameMeaning.TextMatches/0 and so on), and a row
    // inserted in the middle shifts the numbers of those after it.
    const char* name;
    // Runs when the test runs, long after the table was built. Whatever a lambda stored here
    // captures must therefore be held by value, as the helpers below do with their arguments.
    bodytest::Emit emit;
    // Compared character by character with the whole body text. The two blanks after `while`, the
    // missing blank before the = of a later assignment (`_loc_1= 7`) and the lack of line breaks
    // between statements all count.
    const char* expected;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// MeaningCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const MeaningCase& c, std::ostream* os) { *os << c.name; }

// Carries the row and no state of its own. The prefix of an instantiation keeps the parameterised
// tests (BranchTests/SameMeaning) apart from the plain tests further down, which use TEST with the
// same suite name.
class SameMeaning : public ::testing::TestWithParam<MeaningCase> {};

// The one test body behind all SameMeaning tables: an INSTANTIATE_TEST_SUITE_P adds rows to it, so
// a new group of cases needs a new prefix but no new test.
TEST_P(SameMeaning, TextMatches)
{
    EXPECT_EQ(Decompile(GetParam().emit), GetParam().expected);
}

// if (...) { trace(1); } where `test` pushes the operands and branches over the body.
bodytest::Emit IfOver(std::function<void(Code&, Code::LabelId)> test)
{
    // `test` is captured by copy because the parameter is gone by the time the row's lambda is
    // called.
    return [test](Abc& a, Code& c) {
        // The label exists before it has a place: `test` needs it as the target of a forward
        // branch, and it is bound only after the body has been written.
        auto skip = c.NewLabel();
        // `test` must consume what it pushes, so that the body and the code at `skip` both start
        // with an empty stack. Relational tests are negated as a whole in the expected texts: for
        // NaN, !(_loc_1<0) is true while _loc_1>=0 is false, so the second form would change which
        // path runs.
        test(c, skip);
        Trace(a, c, 1);
        c.Bind(skip).ReturnVoid();
    };
}

// A loop whose body is trace(1), closed by `test` branching back to the body.
bodytest::Emit LoopClosedBy(std::function<void(Code&, Code::LabelId)> test)
{
    // Captured by copy for the same reason as in IfOver. The difference between the two helpers is
    // the direction of the branch: here the label handed to `test` is already bound when the
    // branch is written.
    return [test](Abc& a, Code& c) {
        auto check = c.NewLabel(), body = c.NewLabel();
        // The entry jump goes to the check and not to the body, so the body may run zero times.
        // That is why the rows using this helper expect `while` and not `do ... while`. The label
        // instruction marks the place a backward branch may land on.
        c.Jump(check).Bind(body).Label();
        Trace(a, c, 1);
        c.Bind(check);
        // The branch is taken to repeat, so its condition appears unchanged: iftrue gives while
        // (_loc_1), iffalse gives while (!_loc_1). When the branch is not taken, control falls
        // through to the code after the loop.
        test(c, body);
        c.ReturnVoid();
    };
}

// A forward branch jumps over the body, so the body runs when the branch is not
// taken; a backward branch repeats the loop when it is taken.
INSTANTIATE_TEST_SUITE_P(
    BranchTests, SameMeaning,
    ::testing::Values(
        MeaningCase{"iftrue_over_a_body_runs_it_when_false",
                    IfOver([](Code& c, Code::LabelId l) { c.GetLocal(1).IfTrue(l); }),
                    "if (!_loc_1){trace(1);}return;"},
        MeaningCase{"iffalse_over_a_body_runs_it_when_true",
                    IfOver([](Code& c, Code::LabelId l) { c.GetLocal(1).IfFalse(l); }),
                    "if (_loc_1){trace(1);}return;"},
        MeaningCase{"iftrue_over_a_negation_tests_the_value",
                    IfOver([](Code& c, Code::LabelId l) { c.GetLocal(1).Op(Opcode::Not).IfTrue(l); }),
                    "if (_loc_1){trace(1);}return;"},
        MeaningCase{"iflt_over_a_body_runs_it_when_not_less",
                    IfOver([](Code& c, Code::LabelId l) { c.GetLocal(1).PushByte(0).IfLt(l); }),
                    "if (!(_loc_1<0)){trace(1);}return;"},
        MeaningCase{"ifnge_over_a_body_runs_it_when_greater_or_equal",
                    IfOver([](Code& c, Code::LabelId l) { c.GetLocal(1).PushByte(0).IfNge(l); }),
                    "if (_loc_1>=0){trace(1);}return;"},
        MeaningCase{"ifeq_over_a_body_runs_it_when_different",
                    IfOver([](Code& c, Code::LabelId l) { c.GetLocal(1).PushNull().Branch(Opcode::IfEq, l); }),
                    "if (_loc_1!=null){trace(1);}return;"},
        MeaningCase{"ifstricteq_over_a_body_runs_it_when_not_identical",
                    IfOver([](Code& c, Code::LabelId l) { c.GetLocal(1).PushByte(0).Branch(Opcode::IfStrictEq, l); }),
                    "if (_loc_1!==0){trace(1);}return;"},
        MeaningCase{"ifstrictne_outside_a_switch_runs_the_body_when_identical",
                    IfOver([](Code& c, Code::LabelId l) { c.GetLocal(1).PushByte(0).IfStrictNe(l); }),
                    "if (_loc_1===0){trace(1);}return;"},
        MeaningCase{"ifge_over_a_body_runs_it_when_not_greater_or_equal",
                    IfOver([](Code& c, Code::LabelId l) { c.GetLocal(1).PushByte(0).Branch(Opcode::IfGe, l); }),
                    "if (!(_loc_1>=0)){trace(1);}return;"},
        MeaningCase{"both_parts_pushing_a_value_are_a_conditional_expression",
                    [](Abc&, Code& c) {
                        auto no = c.NewLabel(), join = c.NewLabel();
                        // Both ways to `join` arrive with exactly one value on the stack, _loc_2
                        // on the fall-through path and 0 by way of `no`. That single value left by
                        // two arms is what makes this an expression; with statements in the arms
                        // it would be an if with an else.
                        c.GetLocal(1).IfFalse(no).GetLocal(2).Jump(join);
                        c.Bind(no).PushByte(0);
                        c.Bind(join).ReturnValue();
                    },
                    "return ((_loc_1)?_loc_2:0);"},
        MeaningCase{"and_of_values_whose_copy_is_converted_before_the_test",
                    [](Abc&, Code& c) {
                        auto rhs = c.NewLabel();
                        // The branch takes the copy and leaves the first Boolean below it. If
                        // _loc_1 is false, that false is the result; otherwise it is popped and
                        // Boolean(_loc_2) takes its place. The second conversion sits between dup
                        // and branch and changes nothing, so the && has to be recognised through
                        // it.
                        c.GetLocal(1).Op(Opcode::ConvertB).Dup().Op(Opcode::ConvertB).IfFalse(rhs);
                        c.Pop().GetLocal(2).Op(Opcode::ConvertB);
                        c.Bind(rhs).ReturnValue();
                    },
                    "return Boolean(_loc_1)&&Boolean(_loc_2);"},
        MeaningCase{"kept_false_under_a_comparison_is_an_and_of_values",
                    [](Abc&, Code& c) {
                        auto rhs = c.NewLabel();
                        // The false lies under both operands of the comparison. If _loc_1 and
                        // _loc_2 differ, ifne jumps with the false still there and it becomes the
                        // result; if they are equal, it is popped and _loc_3 replaces it. So the
                        // jump stands for the left side being false, which gives == and not !=.
                        c.PushFalse().GetLocal(1).GetLocal(2).IfNe(rhs).Pop().GetLocal(3);
                        c.Bind(rhs).ReturnValue();
                    },
                    "return (_loc_1==_loc_2)&&_loc_3;"},
        MeaningCase{"kept_true_over_a_test_is_an_or_of_values",
                    [](Abc&, Code& c) {
                        auto rhs = c.NewLabel();
                        // The mirror image of the kept false: when _loc_1 is false the branch is
                        // taken and true remains, and when _loc_1 is true the result is _loc_3.
                        // Hence the left side of the || is the negation of what was pushed,
                        // !_loc_1.
                        c.PushTrue().GetLocal(1).IfFalse(rhs).Pop().GetLocal(3);
                        c.Bind(rhs).ReturnValue();
                    },
                    "return (!_loc_1)||_loc_3;"},
        MeaningCase{"kept_constants_nested_in_an_if_test",
                    [](Abc& a, Code& c) {
                        auto inner = c.NewLabel(), outer = c.NewLabel(), skip = c.NewLabel();
                        // Two falses are pushed, the lower one for the outer && and the upper one
                        // for the inner. With _loc_1 different from _loc_2 the code reaches
                        // `inner` holding false, false; the iffalse there takes one and jumps, and
                        // the iffalse at `outer` takes the other and skips the body.
                        c.PushFalse().PushFalse().GetLocal(1).GetLocal(2).IfNe(inner).Pop().GetLocal(3);
                        c.Bind(inner).IfFalse(outer).Pop().GetLocal(4);
                        c.Bind(outer).IfFalse(skip);
                        Trace(a, c, 1);
                        c.Bind(skip).ReturnVoid();
                    },
                    "if (((_loc_1==_loc_2)&&_loc_3)&&_loc_4){trace(1);}return;"},
        MeaningCase{"or_of_any_values",
                    [](Abc&, Code& c) {
                        auto rhs = c.NewLabel();
                        // No conversion comes before the copy, so the result is the value itself:
                        // for _loc_1 = 5 the function returns 5, not true. The text therefore must
                        // not wrap either side in Boolean().
                        c.GetLocal(1).Dup().IfTrue(rhs).Pop().GetLocal(2);
                        c.Bind(rhs).ReturnValue();
                    },
                    "return _loc_1||_loc_2;"},
        // Tests joined by && and || that the compiler wrote as branches to a shared place.
        MeaningCase{"branches_to_a_shared_else_are_one_and_test",
                    [](Abc& a, Code& c) {
                        auto other = c.NewLabel(), end = c.NewLabel();
                        // Both tests fail to the same place. Written as two nested ifs, trace(2)
                        // would have to appear twice, once for each failing test; as one && test
                        // it appears once, in the else.
                        c.GetLocal(1).IfFalse(other).GetLocal(2).IfFalse(other);
                        Trace(a, c, 1);
                        c.Jump(end).Bind(other);
                        Trace(a, c, 2);
                        c.Bind(end).ReturnVoid();
                    },
                    "if (_loc_1&&_loc_2){trace(1);}else {trace(2);}return;"},
        MeaningCase{"branch_into_the_body_then_over_it_is_an_or_test",
                    [](Abc& a, Code& c) {
                        auto then = c.NewLabel(), other = c.NewLabel(), end = c.NewLabel();
                        // The two branches have opposite senses. A true _loc_1 jumps straight into
                        // the body, while a false _loc_2 jumps over it, so _loc_2 is read only
                        // when _loc_1 is false, just as || reads it.
                        c.GetLocal(1).IfTrue(then).GetLocal(2).IfFalse(other);
                        c.Bind(then);
                        Trace(a, c, 1);
                        c.Jump(end).Bind(other);
                        Trace(a, c, 2);
                        c.Bind(end).ReturnVoid();
                    },
                    "if (_loc_1||_loc_2){trace(1);}else {trace(2);}return;"},
        MeaningCase{"or_test_into_the_next_test_is_grouped_before_and",
                    [](Abc& a, Code& c) {
                        auto third = c.NewLabel(), skip = c.NewLabel();
                        // A true _loc_1 skips the second test but still has to pass the third.
                        // Without the inner parentheses && would bind tighter: for _loc_1 true and
                        // _loc_3 false, _loc_1||(_loc_2&&_loc_3) would run the body, and this code
                        // does not.
                        c.GetLocal(1).IfTrue(third).GetLocal(2).IfFalse(skip);
                        c.Bind(third).GetLocal(3).IfFalse(skip);
                        Trace(a, c, 1);
                        c.Bind(skip).ReturnVoid();
                    },
                    "if ((_loc_1||_loc_2)&&_loc_3){trace(1);}return;"},
        MeaningCase{"and_of_comparisons_into_an_or_keeps_each_test",
                    [](Abc& a, Code& c) {
                        auto third = c.NewLabel(), then = c.NewLabel(), skip = c.NewLabel();
                        // The first branch leaves the && early for the third test, the second one
                        // enters the body. With _loc_1 = 0 and _loc_2 = 3 the body runs without
                        // reading _loc_3; with _loc_1 = 0 and _loc_2 = 4 control falls into the
                        // third test.
                        c.GetLocal(1).PushByte(1).IfNlt(third).GetLocal(2).PushByte(3).Branch(Opcode::IfEq, then);
                        c.Bind(third).GetLocal(3).IfFalse(skip);
                        c.Bind(then);
                        Trace(a, c, 1);
                        c.Bind(skip).ReturnVoid();
                    },
                    "if (((_loc_1<1)&&(_loc_2==3))||_loc_3){trace(1);}return;"},
        MeaningCase{"branch_taken_when_true_over_the_body_negates_its_test",
                    [](Abc& a, Code& c) {
                        auto skip = c.NewLabel();
                        // Both branches go over the body, so each test is written as the opposite
                        // of its branch: iftrue becomes !_loc_1 and ifne becomes ==. The body
                        // needs both, which gives the &&.
                        c.GetLocal(1).IfTrue(skip).GetLocal(2).PushByte(3).IfNe(skip);
                        Trace(a, c, 1);
                        c.Bind(skip).ReturnVoid();
                    },
                    "if ((!_loc_1)&&(_loc_2==3)){trace(1);}return;"},
        MeaningCase{"and_test_choosing_between_two_values_is_a_conditional_expression",
                    [](Abc&, Code& c) {
                        auto no = c.NewLabel(), join = c.NewLabel();
                        // Two branches share the place of the second value. The && has to be
                        // joined first and then used as the test of the ?:, since `no` with its
                        // value 2 is reached from both tests but exists once.
                        c.GetLocal(1).IfFalse(no).GetLocal(2).IfFalse(no).PushByte(1).Jump(join);
                        c.Bind(no).PushByte(2);
                        c.Bind(join).ReturnValue();
                    },
                    "return ((_loc_1&&_loc_2)?1:2);"},
        MeaningCase{"inner_if_with_its_own_else_stays_nested",
                    [](Abc& a, Code& c) {
                        auto inner = c.NewLabel(), end = c.NewLabel();
                        // The outer branch goes to `end`, the inner one to `inner`. Joined into
                        // one && test, a false _loc_1 would run trace(2), whereas here it runs
                        // neither body. The differing targets are what keeps the ifs apart.
                        c.GetLocal(1).IfFalse(end).GetLocal(2).IfFalse(inner);
                        Trace(a, c, 1);
                        c.Jump(end).Bind(inner);
                        Trace(a, c, 2);
                        c.Bind(end).ReturnVoid();
                    },
                    "if (_loc_1){if (_loc_2){trace(1);}else {trace(2);}}return;"},
        MeaningCase{"statement_between_the_branches_keeps_two_ifs",
                    [](Abc& a, Code& c) {
                        auto skip = c.NewLabel();
                        // Both branches share the target `skip`, as in an && test, but trace(1)
                        // between them has an effect. For _loc_1 true and _loc_2 false it must
                        // still run, so the two tests cannot be merged.
                        c.GetLocal(1).IfFalse(skip);
                        Trace(a, c, 1);
                        c.GetLocal(2).IfFalse(skip);
                        Trace(a, c, 2);
                        c.Bind(skip).ReturnVoid();
                    },
                    "if (_loc_1){trace(1);if (_loc_2){trace(2);}}return;"},
        MeaningCase{"constant_true_test_leaves_the_body_in_line",
                    IfOver([](Code& c, Code::LabelId l) { c.PushTrue().IfFalse(l); }), "trace(1);return;"},
        MeaningCase{"iffalse_closing_a_loop_repeats_while_false",
                    LoopClosedBy([](Code& c, Code::LabelId l) { c.GetLocal(1).IfFalse(l); }),
                    "while  (!_loc_1){trace(1);}return;"},
        MeaningCase{"iftrue_closing_a_loop_repeats_while_true",
                    LoopClosedBy([](Code& c, Code::LabelId l) { c.GetLocal(1).IfTrue(l); }),
                    "while  (_loc_1){trace(1);}return;"},
        MeaningCase{"ifnlt_closing_a_loop_repeats_while_not_less",
                    LoopClosedBy([](Code& c, Code::LabelId l) { c.GetLocal(1).PushByte(9).IfNlt(l); }),
                    "while  (!(_loc_1<9)){trace(1);}return;"},
        MeaningCase{"ifne_closing_a_loop_repeats_while_different",
                    LoopClosedBy([](Code& c, Code::LabelId l) { c.GetLocal(1).PushByte(9).IfNe(l); }),
                    "while  (_loc_1!=9){trace(1);}return;"}));

// switch (_loc_3) { case 7: <body of case 7> break; default: trace(6); }, with `caseBody`
// writing the first case's statements (its breaks jump to `end`).
bodytest::Emit SwitchWithCase(std::function<void(Abc&, Code&, Code::LabelId end)> caseBody)
{
    // The strict-equals layout of a switch: the case bodies come first and the dispatch code last.
    // A row supplies the first body alone, so the surrounding text `switch (_loc_3){case
    // 7:{...}default :{trace(6);break;}}` stays the same in the rows that use this helper.
    return [caseBody](Abc& a, Code& c) {
        Code::LabelId dispatch = c.NewLabel(), end = c.NewLabel(), lookup = c.NewLabel();
        Code::LabelId case0 = c.NewLabel(), case1 = c.NewLabel(), next = c.NewLabel();
        // The dispatch code lies behind the bodies, so it has to be jumped to. Without this jump
        // control would fall into the first case whatever _loc_3 holds.
        c.Jump(dispatch);
        c.Bind(case0).Label();
        // The body may simply run off its end, since the jump after it supplies the break. It must
        // leave the stack empty, and it may use `end` itself for earlier breaks.
        caseBody(a, c, end);
        c.Jump(end);
        c.Bind(case1).Label();
        Trace(a, c, 6);
        c.Jump(end);
        c.Bind(dispatch);
        // If _loc_3 is strictly equal to 7 the branch is not taken and index 0 is pushed. Each way
        // to `lookup` brings exactly one integer, which the lookupswitch takes.
        c.PushShort(7).GetLocal(3).IfStrictNe(next).PushShort(0).Jump(lookup);
        // No further case value is tested, so whatever fails the comparison gets index 1, the
        // default's place in the table.
        c.Bind(next).PushShort(1).Jump(lookup);
        // The first argument is the target for an index outside the table, the list holds the
        // targets from index 0 up. Here _loc_3 = 7 gives 0 and case0; another value gives 1 and
        // case1, which is also the default, so that body is written as `default` without a case
        // value.
        c.Bind(lookup).LookupSwitch(case1, {case0, case1});
        c.Bind(end).ReturnVoid();
    };
}

// for (; _loc_1 < 10; _loc_1++) { <body> }: `body` gets the label of the step code at the
// end of the loop body, where a continue of the loop jumps.
bodytest::Emit ForLoop(std::function<void(Abc&, Code&, Code::LabelId step)> body)
{
    // The loop is built with its step code between body and test. The expected texts write it as a
    // `while` whose step is an ordinary statement, so a continue that jumps to `step` needs a copy
    // of the step before it.
    return [body](Abc& a, Code& c) {
        auto test = c.NewLabel(), top = c.NewLabel(), step = c.NewLabel();
        // The loop starts at the test with _loc_1 = 0. The number in a name such as loop9 follows
        // the byte position: pushbyte (2), setlocal (1) and jump (4) put the label instruction at
        // 7, and the name is two more. A loop whose label is at 4 is loop6 and one at 0 is loop2.
        c.PushByte(0).SetLocal(1).Jump(test).Bind(top).Label();
        // A body that reaches its end falls into the step. A body that ends in a return, as one
        // row does, leaves the step to be reached by jumps.
        body(a, c, step);
        // Read, increment and store as separate instructions come out as `_loc_1= _loc_1+1`. The
        // form `_loc_1++` belongs to the inclocal instructions, which other rows test.
        c.Bind(step).GetLocal(1).Increment().SetLocal(1);
        c.Bind(test).GetLocal(1).PushByte(10).IfLt(top);
        c.ReturnVoid();
    };
}

// A jump out of a loop or switch is a break, a jump to the loop's test a continue; an
// if body that ends with one has no else block, and a loop inside a case keeps its body.
INSTANTIATE_TEST_SUITE_P(
    LoopExits, SameMeaning,
    ::testing::Values(
        MeaningCase{"break_before_other_statements_of_the_body",
                    [](Abc& a, Code& c) {
                        auto test = c.NewLabel(), body = c.NewLabel(), exit = c.NewLabel(), skip = c.NewLabel();
                        c.Jump(test).Bind(body).Label();
                        // `exit` lies just behind the branch that closes the loop, so this jump
                        // leaves the loop: a break. The iffalse before it covers the jump alone,
                        // which is why trace(1) stays outside the if.
                        c.GetLocal(2).IfFalse(skip).Jump(exit);
                        c.Bind(skip);
                        Trace(a, c, 1);
                        c.Bind(test).GetLocal(1).PushByte(10).IfLt(body);
                        c.Bind(exit).ReturnVoid();
                    },
                    "while  (_loc_1<10){if (_loc_2){break;}trace(1);}return;"},
        // an if body that only continues needs no else block around what follows
        MeaningCase{"continue_from_an_if_before_other_statements",
                    [](Abc& a, Code& c) {
                        auto test = c.NewLabel(), body = c.NewLabel(), skip = c.NewLabel();
                        c.Jump(test).Bind(body).Label();
                        // The target is the loop's own test, so the jump is a continue. Reading it
                        // as the jump over an else block would give the same order of execution
                        // but would put trace(1) into an else, which the expected text does not
                        // have.
                        c.GetLocal(2).IfFalse(skip).Jump(test);
                        c.Bind(skip);
                        Trace(a, c, 1);
                        c.Bind(test).GetLocal(1).IfTrue(body).ReturnVoid();
                    },
                    "while  (_loc_1){if (_loc_2){continue;}trace(1);}return;"},
        MeaningCase{"do_while_entered_past_its_label_with_a_break",
                    [](Abc& a, Code& c) {
                        auto top = c.NewLabel(), in = c.NewLabel(), exit = c.NewLabel(), skip = c.NewLabel();
                        // The entry jump passes over the label instruction and nothing else. The
                        // loop is thus entered at its body and not at its test, so the body runs
                        // once before _loc_2 is first read, and the loop must be a `do ... while`.
                        c.Jump(in).Bind(top).Label().Bind(in);
                        Trace(a, c, 1);
                        c.GetLocal(1).IfFalse(skip).Jump(exit);
                        c.Bind(skip);
                        Trace(a, c, 2);
                        c.GetLocal(2).IfTrue(top);
                        c.Bind(exit).ReturnVoid();
                    },
                    "do {trace(1);if (_loc_1){break;}trace(2);}while (_loc_2);return;"},
        // the continue of a do-while loop walked in line in a case jumps to the loop's test
        MeaningCase{"continue_of_a_do_while_loop_inside_a_case",
                    SwitchWithCase([](Abc& a, Code& c, Code::LabelId) {
                        auto body = c.NewLabel(), test = c.NewLabel();
                        Trace(a, c, 0);
                        c.Bind(body).Label();
                        Trace(a, c, 1);
                        // The jump has offset 0: it goes to the next instruction, where the test
                        // starts. It still appears as `continue`, which in a do-while goes to the
                        // condition. It must not be mistaken for a break that ends the switch
                        // around the loop.
                        c.Jump(test).Bind(test).GetLocal(1).IfTrue(body);
                    }),
                    "switch (_loc_3){case 7:{trace(0);do {trace(1);continue;}while (_loc_1);break;}"
                    "default :{trace(6);break;}}return;"},
        // a case of a switch indexed by its value inside a do-while loop walked in line
        // continues the for loop around: its jump to the step is no way out of the switch
        MeaningCase{"labelled_continue_from_a_switch_inside_a_do_while_loop",
                    ForLoop([](Abc& a, Code& c, Code::LabelId step) {
                        auto top = c.NewLabel(), test = c.NewLabel(), jumpOut = c.NewLabel();
                        c.Bind(top).Label();
                        Trace(a, c, 1);
                        // Index 0 and values outside the table go to `test`, which lies right
                        // behind the switch, so `case 0:` stays empty. Only index 1 has code of
                        // its own, a jump to the outer loop's step.
                        c.GetLocal(3).LookupSwitch(test, {test, jumpOut});
                        c.Bind(jumpOut).Jump(step);
                        // The inner loop is closed here and followed by a return. The helper's
                        // step after it is therefore reached through `jumpOut`, and the expected
                        // text shows the step twice: copied before `continue loop9` and once in
                        // its own place.
                        c.Bind(test).GetLocal(2).PushByte(2).IfLt(top).ReturnVoid();
                    }),
                    "var _loc_1 = 0;loop9:while  (_loc_1<10){do {trace(1);switch (_loc_3){case 1:{_loc_1= _loc_1+1;"
                    "continue loop9;}case 0:}}while (_loc_2<2);return;_loc_1= _loc_1+1;}return;"},
        // a case that continues a for loop tested at the top jumps to its step; the
        // default's break (a jump of 0 after the do-while loop, whose continue is one
        // too) ends the switch before that
        MeaningCase{"switch_whose_only_early_case_continues_the_loop_around",
                    [](Abc& a, Code& c) {
                        auto top = c.NewLabel(), out = c.NewLabel(), step = c.NewLabel(), other = c.NewLabel();
                        auto next = c.NewLabel(), after = c.NewLabel(), inner = c.NewLabel(), test = c.NewLabel();
                        c.PushByte(0).SetLocal(1).Bind(top).Label().GetLocal(1).PushByte(2).IfNlt(out);
                        // Index 1 goes to `next`, index 0 and the default share `other`. Since
                        // `next` is written first, case 1 comes first in the text, and `case
                        // 0:default :` stand together before the second body.
                        c.GetLocal(3).LookupSwitch(other, {other, next});
                        c.Bind(next).Jump(step).Bind(other).Bind(inner).Label();
                        Trace(a, c, 1);
                        c.Jump(test).Bind(test).GetLocal(2).IfTrue(inner);
                        // Two jumps in a row with different meanings: the first, of offset 0, is
                        // the break of the switch, the second leaves the outer loop. Together they
                        // give `break;}}break;`, one inside the switch and one behind it.
                        c.Jump(after).Bind(after).Jump(out);
                        // The step ends by jumping to the test at the top instead of running into
                        // it. A jump to `step` therefore means the increment and then the test,
                        // and case 1 is written as the increment followed by `continue`.
                        c.Bind(step).GetLocal(1).Increment().SetLocal(1).Jump(top);
                        c.Bind(out).ReturnVoid();
                    },
                    "var _loc_1 = 0;while  (_loc_1<2){switch (_loc_3){case 1:{_loc_1= _loc_1+1;continue;}"
                    "case 0:default :{do {trace(1);continue;}while (_loc_2);break;}}break;_loc_1= _loc_1+1;}return;"},
        // the last body of a chain switch in a loop holds a switch whose dispatch code
        // comes after a return and a continue: that code is still the body's
        MeaningCase{"switch_after_the_continue_of_a_case_of_a_chain_switch",
                    [](Abc& a, Code& c) {
                        auto top = c.NewLabel(), out = c.NewLabel(), other = c.NewLabel(), three = c.NewLabel();
                        auto dispatch = c.NewLabel(), inner = c.NewLabel(), back = c.NewLabel(), next = c.NewLabel();
                        auto lookup = c.NewLabel();
                        c.Bind(top).Label().GetLocal(4).PushByte(1).IfNlt(out);
                        // One strict-equals test per case value, then a jump for the default. A
                        // value of 3 goes to `three`, another value to `other`, and since the two
                        // labels stand side by side both run the same code: `default :case 3:`
                        // with one body.
                        c.GetLocal(5).PushByte(3).Branch(Opcode::IfStrictEq, three).Jump(other);
                        c.Bind(other).Label().Bind(three).Label();
                        c.GetLocal(3).SetLocal(6).Jump(dispatch);
                        // The jump behind the return is still written as `break` after `return
                        // 0;`. It also separates the inner case from the dispatch code, which is
                        // reached by the jump before `inner`.
                        c.Bind(inner).Label().PushByte(0).ReturnValue().Jump(back);
                        // The inner switch compares -1 with register 6, a copy of _loc_3. A match
                        // gives index 0 and the return; otherwise index 1 leads to `back`, the
                        // jump to the loop's top, which leaves the inner default empty.
                        c.Bind(dispatch).PushByte(-1).GetLocal(6).IfStrictNe(next).PushShort(0).Jump(lookup);
                        c.Bind(next).PushShort(1).Jump(lookup);
                        // Clearing register 6 between the index and the lookupswitch adds no
                        // statement to the text. It stands inside the dispatch code, so that code
                        // has to be recognised with the extra instruction in it.
                        c.Bind(lookup).Kill(6).LookupSwitch(back, {inner, back});
                        c.Bind(back).Jump(top);
                        c.Bind(out).ReturnVoid();
                    },
                    "while  (_loc_4<1){switch (_loc_5){default :case 3:{var _loc_6 = _loc_3;"
                    "switch (_loc_6){case -1:{return 0;break;}default :}}}}return;"},
        MeaningCase{"loop_inside_a_case_keeps_its_body",
                    SwitchWithCase([](Abc& a, Code& c, Code::LabelId) {
                        auto test = c.NewLabel(), body = c.NewLabel();
                        // This entry jump has the same shape as the helper's jump to its dispatch
                        // code: forward, over a body that starts with a label. The target tells
                        // them apart, since the code at `test` branches back to the body while the
                        // dispatch code does not.
                        c.Jump(test).Bind(body).Label();
                        Trace(a, c, 1);
                        c.Bind(test).GetLocal(1).IfTrue(body);
                    }),
                    "switch (_loc_3){case 7:{while  (_loc_1){trace(1);}break;}default :{trace(6);break;}}return;"},
        MeaningCase{"and_of_values_inside_a_case_is_a_value",
                    SwitchWithCase([](Abc&, Code& c, Code::LabelId) {
                        auto rhs = c.NewLabel();
                        // The same && of converted values as in the branch table, now between case
                        // bodies and with its result stored in register 4. The forward branch to
                        // `rhs` must not be taken as an if, or the conversion of _loc_2 would be
                        // lost as a value.
                        c.GetLocal(1).Op(Opcode::ConvertB).Dup().Op(Opcode::ConvertB).IfFalse(rhs);
                        c.Pop().GetLocal(2).Op(Opcode::ConvertB);
                        c.Bind(rhs).SetLocal(4);
                    }),
                    "switch (_loc_3){case 7:{var _loc_4 = Boolean(_loc_1)&&Boolean(_loc_2);break;}"
                    "default :{trace(6);break;}}return;"},
        MeaningCase{"break_out_of_a_switch_from_a_loop_inside_a_case_names_its_label",
                    SwitchWithCase([](Abc& a, Code& c, Code::LabelId end) {
                        auto test = c.NewLabel(), body = c.NewLabel(), skip = c.NewLabel();
                        c.Jump(test).Bind(body).Label();
                        // The jump leaves both the inner while loop and the switch. A plain
                        // `break` would end the while loop alone, so the switch gets a name. Its
                        // number is again the position of the first label instruction, 4 behind
                        // the jump to the dispatch code, plus two.
                        c.GetLocal(2).IfFalse(skip).Jump(end);
                        c.Bind(skip);
                        Trace(a, c, 1);
                        c.Bind(test).GetLocal(1).IfTrue(body);
                    }),
                    "switch6:switch (_loc_3){case 7:{while  (_loc_1){if (_loc_2){break switch6;}trace(1);}break;}"
                    "default :{trace(6);break;}}return;"},
        MeaningCase{"break_out_of_an_outer_loop_names_its_label",
                    [](Abc& a, Code& c) {
                        auto outerTest = c.NewLabel(), outerBody = c.NewLabel(), exit = c.NewLabel();
                        auto innerTest = c.NewLabel(), innerBody = c.NewLabel(), skip = c.NewLabel();
                        c.Jump(outerTest).Bind(outerBody).Label();
                        c.Jump(innerTest).Bind(innerBody).Label();
                        // `exit` lies behind both closing branches, so one jump leaves two loops.
                        // A plain break would end the inner loop, and the test of _loc_1 could
                        // then start the outer body again; `break loop6` prevents that.
                        c.GetLocal(3).IfFalse(skip).Jump(exit);
                        c.Bind(skip);
                        Trace(a, c, 1);
                        c.Bind(innerTest).GetLocal(2).IfTrue(innerBody);
                        c.Bind(outerTest).GetLocal(1).IfTrue(outerBody);
                        c.Bind(exit).ReturnVoid();
                    },
                    "loop6:while  (_loc_1){while  (_loc_2){if (_loc_3){break loop6;}trace(1);}}return;"},
        MeaningCase{"continue_of_an_outer_loop_names_its_label",
                    [](Abc& a, Code& c) {
                        auto outerTest = c.NewLabel(), outerBody = c.NewLabel();
                        auto innerTest = c.NewLabel(), innerBody = c.NewLabel(), skip = c.NewLabel();
                        c.Jump(outerTest).Bind(outerBody).Label();
                        c.Jump(innerTest).Bind(innerBody).Label();
                        // The jump goes to the outer test and so passes over trace(2). A plain
                        // break of the inner loop would run trace(2) first, and a plain continue
                        // would test _loc_2, so neither can replace `continue loop6`.
                        c.GetLocal(3).IfFalse(skip).Jump(outerTest);
                        c.Bind(skip);
                        Trace(a, c, 1);
                        c.Bind(innerTest).GetLocal(2).IfTrue(innerBody);
                        Trace(a, c, 2);
                        c.Bind(outerTest).GetLocal(1).IfTrue(outerBody).ReturnVoid();
                    },
                    "loop6:while  (_loc_1){while  (_loc_2){if (_loc_3){continue loop6;}trace(1);}trace(2);}return;"},
        // a continue of a for loop jumps to the step code before the test: the step
        // runs before the loop's test, whichever if the continue comes from
        MeaningCase{"continue_of_a_for_loop_from_an_if_of_two_tests_runs_the_step",
                    ForLoop([](Abc& a, Code& c, Code::LabelId step) {
                        auto skip = c.NewLabel();
                        // Both tests skip the same jump and are joined by &&. The increment has to
                        // be copied before the continue: at _loc_1 = 3 with both tests true, a
                        // bare continue would go back to the test with 3 still in the register.
                        c.GetLocal(2).IfFalse(skip).GetLocal(3).IfFalse(skip).Jump(step);
                        c.Bind(skip);
                        Trace(a, c, 1);
                    }),
                    "var _loc_1 = 0;while  (_loc_1<10){if (_loc_2&&_loc_3){_loc_1= _loc_1+1;continue;}trace(1);"
                    "_loc_1= _loc_1+1;}return;"},
        MeaningCase{"if_holding_only_a_continue_of_a_for_loop_has_no_else",
                    ForLoop([](Abc& a, Code& c, Code::LabelId step) {
                        auto skip = c.NewLabel();
                        // One test and one jump to the step. The if body ends in a continue, so
                        // trace(1) follows without an else, and the step is written twice: once
                        // for the continue and once for the normal end of the body.
                        c.GetLocal(2).IfFalse(skip).Jump(step);
                        c.Bind(skip);
                        Trace(a, c, 1);
                    }),
                    "var _loc_1 = 0;while  (_loc_1<10){if (_loc_2){_loc_1= _loc_1+1;continue;}trace(1);_loc_1= _loc_1+1;}return;"},
        MeaningCase{"if_else_before_the_step_of_a_for_loop_stays_an_else",
                    ForLoop([](Abc& a, Code& c, Code::LabelId step) {
                        auto other = c.NewLabel();
                        c.GetLocal(2).IfFalse(other);
                        Trace(a, c, 1);
                        // The same jump to the step, but here it follows a statement and the other
                        // branch falls into the step as well. Both arms meet there, so it is an if
                        // with an else, and the step is written once behind them.
                        c.Jump(step).Bind(other);
                        Trace(a, c, 2);
                    }),
                    "var _loc_1 = 0;while  (_loc_1<10){if (_loc_2){trace(1);}else {trace(2);}_loc_1= _loc_1+1;}return;"},
        MeaningCase{"continue_of_an_outer_for_loop_runs_its_step_and_names_its_label",
                    ForLoop([](Abc& a, Code& c, Code::LabelId step) {
                        auto innerTest = c.NewLabel(), innerBody = c.NewLabel(), skip = c.NewLabel();
                        c.Jump(innerTest).Bind(innerBody).Label();
                        // The jump leaves the inner loop and passes over trace(2) to reach the
                        // outer step. The text needs two things for that: the copied increment,
                        // and the label of the outer loop, because a plain continue would belong
                        // to the inner one.
                        c.GetLocal(3).IfFalse(skip).Jump(step);
                        c.Bind(skip);
                        Trace(a, c, 1);
                        c.Bind(innerTest).GetLocal(2).IfTrue(innerBody);
                        Trace(a, c, 2);
                    }),
                    "var _loc_1 = 0;loop9:while  (_loc_1<10){while  (_loc_2){if (_loc_3){_loc_1= _loc_1+1;continue loop9;}trace(1);}"
                    "trace(2);_loc_1= _loc_1+1;}return;"},
        // a do-while continue jumps to the code of the test, a break past the branch back
        MeaningCase{"continue_of_a_do_while_from_an_if_of_two_tests_runs_the_code_before_its_test",
                    [](Abc& a, Code& c) {
                        auto top = c.NewLabel(), test = c.NewLabel(), skip = c.NewLabel();
                        c.Bind(top).Label();
                        Trace(a, c, 1);
                        // The jump goes to `test`, where trace(3) stands before the condition. A
                        // continue of a do-while goes straight to its condition, so trace(3) is
                        // copied in front of it; otherwise that iteration would lose the call.
                        c.GetLocal(1).IfFalse(skip).GetLocal(2).IfFalse(skip).Jump(test);
                        c.Bind(skip);
                        Trace(a, c, 2);
                        c.Bind(test);
                        Trace(a, c, 3);
                        c.GetLocal(3).IfTrue(top).ReturnVoid();
                    },
                    "do {trace(1);if (_loc_1&&_loc_2){trace(3);continue;}trace(2);trace(3);}while (_loc_3);return;"},
        MeaningCase{"break_of_a_do_while_from_an_if_of_two_tests",
                    [](Abc& a, Code& c) {
                        auto top = c.NewLabel(), exit = c.NewLabel(), skip = c.NewLabel();
                        c.Bind(top).Label();
                        // The target lies behind the branch back, so the jump leaves the loop
                        // without reading _loc_3. The two tests before it guard the same jump and
                        // become one && test.
                        c.GetLocal(1).IfFalse(skip).GetLocal(2).IfFalse(skip).Jump(exit);
                        c.Bind(skip);
                        Trace(a, c, 2);
                        c.GetLocal(3).IfTrue(top);
                        c.Bind(exit).ReturnVoid();
                    },
                    "do {if (_loc_1&&_loc_2){break;}trace(2);}while (_loc_3);return;"},
        MeaningCase{"jump_out_of_a_loop_to_a_return_returns",
                    [](Abc& a, Code& c) {
                        auto test = c.NewLabel(), body = c.NewLabel(), out = c.NewLabel(), skip = c.NewLabel();
                        c.Jump(test).Bind(body).Label();
                        // `out` is not the end of the loop: trace(2) lies between. A break would
                        // run trace(2), so the jump is written as what it leads to, a return.
                        c.GetLocal(2).IfFalse(skip).Jump(out);
                        c.Bind(skip);
                        Trace(a, c, 1);
                        c.Bind(test).GetLocal(1).IfTrue(body);
                        Trace(a, c, 2);
                        c.Bind(out).ReturnVoid();
                    },
                    "while  (_loc_1){if (_loc_2){return;}trace(1);}trace(2);return;"},
        // a conditional value whose test starts with the first branch, stored, then an if:
        // its later branches are no test code of the if after it
        MeaningCase{"stored_conditional_value_of_an_or_and_before_an_if",
                    [](Abc& a, Code& c) {
                        auto yes = c.NewLabel(), no = c.NewLabel(), join = c.NewLabel(), skip = c.NewLabel();
                        // _loc_1 true goes to `yes`; otherwise both _loc_2 and _loc_3 must be true
                        // to get there. For false, true, false the code goes to `no` and pushes 1.
                        // This gives _loc_1||(_loc_2&&_loc_3) choosing between 0 and 1.
                        c.GetLocal(1).IfTrue(yes).GetLocal(2).IfFalse(no).GetLocal(3).IfFalse(no);
                        c.Bind(yes).PushByte(0).Jump(join).Bind(no).PushByte(1);
                        // The value chosen above is converted and stored before the next test
                        // starts. The iffalse on _loc_5 therefore opens an if of its own, and the
                        // earlier branches to `yes` and `no` must not be drawn into its condition.
                        c.Bind(join).Op(Opcode::ConvertI).SetLocal(4).GetLocal(5).IfFalse(skip);
                        Trace(a, c, 1);
                        c.Bind(skip).ReturnVoid();
                    },
                    "var _loc_4 = int(((_loc_1||(_loc_2&&_loc_3))?0:1));if (_loc_5){trace(1);}return;"},
        // the loop's test holds a conditional value whose own test is an ||
        MeaningCase{"loop_test_holding_a_conditional_value_of_an_or",
                    LoopClosedBy([](Code& c, Code::LabelId body) {
                        auto out = c.NewLabel(), seven = c.NewLabel(), zero = c.NewLabel(), join = c.NewLabel();
                        // The first branch leaves the loop, the next two choose between 7 and 0.
                        // With _loc_1 and _loc_2 true, 7>0 repeats the loop; with both _loc_2 and
                        // _loc_3 false, 0>0 ends it.
                        c.GetLocal(1).IfFalse(out).GetLocal(2).IfTrue(seven).GetLocal(3).IfFalse(zero);
                        c.Bind(seven).PushByte(7).Jump(join).Bind(zero).PushByte(0);
                        // The backward branch compares the value chosen at `join`, not a plain
                        // register. The whole ?: expression must be on the stack before the
                        // comparison is written as the loop's test.
                        c.Bind(join).PushByte(0).Branch(Opcode::IfGt, body);
                        // `out` is bound behind the branch back, where the helper goes on with the
                        // return. A false _loc_1 thus ends the loop without working out the chosen
                        // value.
                        c.Bind(out);
                    }),
                    "while  (_loc_1&&(((_loc_2||_loc_3)?7:0)>0)){trace(1);}return;"},
        // a branch back to code without a label (obfuscated code) after an if with an
        // else: the else body, written already, is no body of the loop
        MeaningCase{"branch_back_after_an_else_takes_no_else_body",
                    [](Abc& a, Code& c) {
                        auto top = c.NewLabel(), other = c.NewLabel(), join = c.NewLabel();
                        c.Bind(top);
                        Trace(a, c, 1);
                        c.GetLocal(2).IfFalse(other);
                        Trace(a, c, 2);
                        c.Jump(join).Bind(other);
                        c.GetLocal(3).IfFalse(join);
                        Trace(a, c, 3);
                        c.Bind(join).GetLocal(1).IfTrue(top).ReturnVoid();
                    },
                    "trace(1);if (_loc_2){trace(2);} else if (_loc_3){trace(3);}while  (_loc_1){}return;"},
        // a loop whose body ends in a jump (here the jump back of a loop tested at the top)
        // and whose test's first branch has the offset 27, the byte of lookupswitch: the
        // jump to the test is no jump to the dispatch code of a switch
        MeaningCase{"loop_test_with_an_operand_byte_like_a_lookupswitch",
                    [](Abc& a, Code& c) {
                        auto test = c.NewLabel(), body = c.NewLabel(), inner = c.NewLabel(), out = c.NewLabel();
                        auto no = c.NewLabel(), join = c.NewLabel();
                        c.Jump(test).Bind(body).Label();
                        Trace(a, c, 1);
                        c.Bind(inner).Label().GetLocal(2).PushByte(1).IfNlt(test);
                        Trace(a, c, 2);
                        c.Jump(inner);
                        // The 27 is the number of bytes between this branch and `out`: ten for the
                        // first pushes, the comparison, the negation and the iffalse, eight for
                        // the two values and the jump, then nine for two more pushes, the modulo
                        // and the ifeq. A search for the dispatch code has to step by
                        // instructions, not by bytes.
                        c.Bind(test).GetLocal(1).PushByte(1).IfNlt(out);
                        c.PushByte(0).PushByte(0).Op(Opcode::Equals).Op(Opcode::Not).IfFalse(no).PushByte(0).Jump(join).Bind(no).PushByte(1);
                        c.Bind(join).PushByte(0).PushByte(0).Op(Opcode::Modulo).Branch(Opcode::IfEq, body);
                        c.Bind(out).ReturnVoid();
                    },
                    "while  ((_loc_1<1)&&(((!(0==0))?0:1)==(0%0))){trace(1);while  (_loc_2<1){trace(2);}}return;"},
        // a test joined by || branches back twice: the loop ends after the last branch,
        // so the jump there is a break
        MeaningCase{"break_of_a_loop_whose_test_ends_in_an_or",
                    [](Abc& a, Code& c) {
                        auto test = c.NewLabel(), body = c.NewLabel(), out = c.NewLabel();
                        c.Jump(test).Bind(body).Label();
                        Trace(a, c, 1);
                        c.Jump(out);
                        // Three branches form the test: a false _loc_1 leaves, a true _loc_2 goes
                        // back at once, and otherwise _loc_3 decides. Ending the loop at the first
                        // branch back would leave the test of _loc_3 outside it.
                        c.Bind(test).GetLocal(1).IfFalse(out).GetLocal(2).IfTrue(body).GetLocal(3).IfTrue(body);
                        c.Bind(out);
                        Trace(a, c, 2);
                        c.ReturnVoid();
                    },
                    "while  (_loc_1&&(_loc_2||_loc_3)){trace(1);break;}trace(2);return;"},
        // the break of a switch inside case 4 lands where case 1 starts: the outer switch
        // ends where its default's break goes
        MeaningCase{"inner_switch_breaking_to_the_last_case_start_leaves_the_case_inside",
                    [](Abc& a, Code& c) {
                        auto def = c.NewLabel(), c4 = c.NewLabel(), c1 = c.NewLabel(), end = c.NewLabel();
                        auto innerDef = c.NewLabel(), innerDispatch = c.NewLabel();
                        c.GetLocal(1).PushByte(4).Branch(Opcode::IfStrictEq, c4);
                        // The tests come first and the bodies later, in the order default, case 4,
                        // case 1. The text follows the order of the bodies, so `default` stands
                        // first although its jump is the last part of the dispatch.
                        c.GetLocal(1).PushByte(1).Branch(Opcode::IfStrictEq, c1).Jump(def);
                        c.Bind(def).Label().Jump(end);
                        c.Bind(c4).Label().GetLocal(2).SetLocal(3).Jump(innerDispatch);
                        // The inner default consists of this jump to `c1`, which lies right behind
                        // the inner switch's code. It is a break of the inner switch, after which
                        // case 4 falls into case 1; no break is written between those two cases.
                        c.Bind(innerDef).Label().Jump(c1);
                        // The index is the constant 0 and both targets are the same, so the inner
                        // switch has one body. Register 3, which took the switch's value just
                        // before, is still what the text names: switch (_loc_3).
                        c.Bind(innerDispatch).PushShort(0).Kill(3).LookupSwitch(innerDef, {innerDef});
                        c.Bind(c1).Label();
                        Trace(a, c, 1);
                        c.Bind(end).ReturnVoid();
                    },
                    "switch (_loc_1){default :{break;}case 4:{var _loc_3 = _loc_2;switch (_loc_3){default :{break;}}}"
                    "case 1:{trace(1);}}return;"},
        // a jump to the jump back to the loop's start continues the loop
        MeaningCase{"jump_to_the_jump_back_is_a_continue",
                    [](Abc& a, Code& c) {
                        auto top = c.NewLabel(), back = c.NewLabel(), exit = c.NewLabel();
                        auto otherwise = c.NewLabel(), after = c.NewLabel();
                        c.Bind(top).Label().GetLocal(1).PushByte(3).IfNlt(exit);
                        c.GetLocal(1).Increment().SetLocal(1).GetLocal(2).IfFalse(otherwise).Jump(after);
                        // With _loc_2 false the way to the top takes two steps: this jump to
                        // `back`, and the jump found there. A jump whose target is the loop's jump
                        // back has to count as a continue, just like one to the top itself.
                        c.Bind(otherwise).Jump(back).Bind(after);
                        Trace(a, c, 8);
                        c.Bind(back).Jump(top);
                        c.Bind(exit).ReturnVoid();
                    },
                    "while  (_loc_1<3){var _loc_1 = _loc_1+1;if (_loc_2){trace(8);continue;}continue;trace(8);}return;"},
        MeaningCase{"break_of_a_switch_inside_an_if_of_a_case",
                    SwitchWithCase([](Abc& a, Code& c, Code::LabelId end) {
                        auto skip = c.NewLabel();
                        // `end` is the way out of the switch, so the jump is a break even though
                        // it is nested in an if. It is followed by trace(5), and the helper's own
                        // jump gives the second break of the case.
                        c.GetLocal(1).IfFalse(skip).Jump(end);
                        c.Bind(skip);
                        Trace(a, c, 5);
                    }),
                    "switch (_loc_3){case 7:{if (_loc_1){break;}trace(5);break;}default :{trace(6);break;}}return;"}));

// new XML(p1 + p2 + ...) (XMLList: constructed through its name), where a piece is
// "s" and a string constant, or "e", "a" or "v" and a register: escaped as element
// content, escaped as an attribute value, or taken as it stands.
bodytest::Emit XmlConstruction(std::string type, std::vector<std::string> pieces)
{
    // Type and pieces are copied into the lambda because a row outlives the call that made it.
    // Pieces are handled from left to right, so the sum comes out as ((p1+p2)+p3) and its text
    // order is the order of the vector.
    return [type, pieces](Abc& a, Code& c) {
        // Selects between two shapes: XMLList is looked up as a property of its scope object and
        // built with constructprop, XML is read as a value first and built with construct. The
        // choice has to be the same at both ends, since the two forms leave different things below
        // the argument.
        const bool list = type == "XMLList";
        if (list)
            c.FindPropStrict(Name(a, type));
        else
            c.GetLex(Name(a, type));
        for (size_t i = 0; i < pieces.size(); ++i) {
            // The first character is the kind and the rest is the payload, so a piece needs at
            // least its letter. "a1" means register 1 escaped as an attribute, "s<a>" the string
            // <a>.
            const std::string& p = pieces[i];
            if (p[0] == 's') {
                c.PushString(a.String(p.substr(1)));
            } else {
                // The rest of the piece must be a register number; std::stoul throws when it does
                // not start with one. A letter other than s, e or a, such as the v of "v3", loads
                // the register without an escape.
                c.GetLocal(static_cast<uint32_t>(std::stoul(p.substr(1))));
                if (p[0] == 'e')
                    c.Op(Opcode::EscXElem);
                else if (p[0] == 'a')
                    c.Op(Opcode::EscXAttr);
            }
            // The first piece has nothing to be added to. From the second on there are two values
            // above the constructor, the sum so far and the new piece, and the add leaves one, so
            // the constructor gets a single argument however long the vector is.
            if (i > 0)
                c.Add();
        }
        if (list)
            c.ConstructProp(Name(a, type), 1);
        else
            c.OpU30(Opcode::Construct, 1);
        c.ReturnValue();
    };
}

// A lookupswitch in front of the case bodies it selects: the index is the switch's
// value, each body runs only for its own cases, jumps to the common way out break.
INSTANTIATE_TEST_SUITE_P(
    SwitchesDispatchingFirst, SameMeaning,
    ::testing::Values(
        MeaningCase{"bodies_ending_in_jumps_to_the_way_out_are_cases_that_break",
                    [](Abc& a, Code& c) {
                        auto end = c.NewLabel(), c0 = c.NewLabel(), c1 = c.NewLabel(), c2 = c.NewLabel();
                        // The first argument is the target for values outside 0 to 2. It is the
                        // common way out, so no default clause is written and such a value runs
                        // trace(13) alone.
                        c.GetLocal(1).LookupSwitch(end, {c0, c1, c2});
                        c.Bind(c0);
                        Trace(a, c, 10);
                        c.Jump(end).Bind(c1);
                        Trace(a, c, 11);
                        c.Jump(end).Bind(c2);
                        Trace(a, c, 12);
                        // Case 2 leaves the function instead of jumping to the way out, so it has
                        // no break. The switch ends where `end` is bound, and trace(13) stays
                        // outside it.
                        c.ReturnVoid();
                        c.Bind(end);
                        Trace(a, c, 13);
                        c.ReturnVoid();
                    },
                    "switch (_loc_1){case 0:{trace(10);break;}case 1:{trace(11);break;}case 2:{trace(12);return;}}"
                    "trace(13);return;"},
        MeaningCase{"default_that_only_jumps_out_adds_no_clause",
                    [](Abc& a, Code& c) {
                        auto end = c.NewLabel(), def = c.NewLabel(), c0 = c.NewLabel(), c1 = c.NewLabel();
                        c.GetLocal(1).LookupSwitch(def, {c0, c1});
                        // The default's code is a lone jump to the way out. Leaving it out of the
                        // text changes nothing, since a value without a matching case leaves the
                        // switch anyway.
                        c.Bind(def).Jump(end).Bind(c0);
                        Trace(a, c, 10);
                        c.Jump(end).Bind(c1);
                        // The last body runs into the way out without a jump, so case 1 has no
                        // break, unlike case 0 before it.
                        Trace(a, c, 11);
                        c.Bind(end).ReturnVoid();
                    },
                    "switch (_loc_1){case 0:{trace(10);break;}case 1:{trace(11);}}return;"},
        // the default body comes first in the code and case 1 shares it; case 2's body
        // lies before case 0's and falls into it: labels follow the code
        MeaningCase{"default_sharing_a_body_and_fall_through_keep_the_order_of_the_code",
                    [](Abc& a, Code& c) {
                        auto end = c.NewLabel(), def = c.NewLabel(), c0 = c.NewLabel(), c2 = c.NewLabel();
                        // Indexes 0, 1 and 2 go to `c0`, `def` and `c2`, but the code has the
                        // order `def`, `c2`, `c0`. For index 2 the program traces 12 and then 10;
                        // sorting the cases by value would break that fall-through.
                        c.GetLocal(1).LookupSwitch(def, {c0, def, c2});
                        c.Bind(def);
                        Trace(a, c, 9);
                        c.Jump(end).Bind(c2);
                        Trace(a, c, 12);
                        c.Bind(c0);
                        Trace(a, c, 10);
                        // The jump has offset 0 and is still the break of case 0. The case before
                        // it has no jump at all, and the missing break in `case 2:{trace(12);}` is
                        // what keeps the fall into case 0.
                        c.Jump(end).Bind(end).ReturnVoid();
                    },
                    "switch (_loc_1){case 1:default :{trace(9);break;}case 2:{trace(12);}case 0:{trace(10);break;}}"
                    "return;"},
        // the last body breaks the loop around: the loop's test after it and a later
        // switch's break are no part of the switch
        MeaningCase{"last_body_breaking_the_loop_around_ends_the_switch",
                    [](Abc& a, Code& c) {
                        auto top = c.NewLabel(), c0 = c.NewLabel(), def = c.NewLabel(), exit = c.NewLabel();
                        auto none = c.NewLabel(), after = c.NewLabel(), e2 = c.NewLabel();
                        c.Bind(top).Label().GetLocal(1).LookupSwitch(def, {c0});
                        c.Bind(c0);
                        Trace(a, c, 1);
                        // The jump goes behind the loop's closing branch, so it leaves the loop
                        // and not just the switch. Inside the switch that needs `break loop2`.
                        // Case 0 has no jump and falls into this default.
                        c.Bind(def).Jump(exit);
                        c.GetLocal(2).IfTrue(top);
                        // Both table entries and the default share one place, whose code is a jump
                        // of offset 0. The result is `case 0:case 1:{break;}`, a switch of its own
                        // that must not lend its break to the switch inside the loop above.
                        c.Bind(exit).GetLocal(1).LookupSwitch(none, {none, none});
                        c.Bind(none).Jump(after).Bind(after).GetLocal(3).IfFalse(e2);
                        Trace(a, c, 2);
                        c.Jump(e2).Bind(e2).ReturnVoid();
                    },
                    "loop2:do {switch (_loc_1){case 0:{trace(1);}default :{break loop2;}}}while (_loc_2);"
                    "switch (_loc_1){case 0:case 1:{break;}}if (_loc_3){trace(2);}return;"},
        // the last body continues the do-while loop around (walked in line, its test
        // after the switch): the switch ends after that jump, the test stays the loop's
        MeaningCase{"last_body_continuing_a_loop_walked_in_line_ends_the_switch",
                    [](Abc& a, Code& c) {
                        auto top = c.NewLabel(), c0 = c.NewLabel(), def = c.NewLabel(), test = c.NewLabel();
                        auto after = c.NewLabel();
                        c.Bind(top).Label().GetLocal(1).LookupSwitch(def, {c0});
                        c.Bind(def);
                        Trace(a, c, 1);
                        // With _loc_2 true the jump goes to the loop's test and passes over
                        // trace(2), so it is a continue. A break would leave the switch and run
                        // trace(2) first.
                        c.Bind(c0).GetLocal(2).IfFalse(after).Jump(test);
                        c.Bind(after);
                        Trace(a, c, 2);
                        c.Bind(test).GetLocal(3).IfTrue(top).ReturnVoid();
                    },
                    "do {switch (_loc_1){default :{trace(1);}case 0:{if (_loc_2){continue;}}}trace(2);}while (_loc_3);"
                    "return;"},
        // the loop after the switch ends its body with a jump of offset 0 (a continue)
        // and its test branches back: the loop is no part of the last case
        MeaningCase{"loop_after_the_bodies_continuing_by_a_jump_stays_outside_the_switch",
                    [](Abc& a, Code& c) {
                        auto def = c.NewLabel(), c0 = c.NewLabel(), loop = c.NewLabel(), test = c.NewLabel();
                        c.GetLocal(1).LookupSwitch(def, {c0});
                        c.Bind(c0);
                        Trace(a, c, 10);
                        // Default and loop start at the same place: there is no code between the
                        // last case body and the loop's label. The switch ends there with case 0
                        // falling out of it, and no default clause is written.
                        c.Bind(def).Bind(loop).Label();
                        Trace(a, c, 11);
                        // The jump of offset 0 goes to the test of its own loop. Read as a break
                        // of the switch, it would stretch the last case over the loop's body and
                        // tear the test away from it.
                        c.Jump(test).Bind(test).GetLocal(1).PushByte(2).IfLt(loop).ReturnVoid();
                    },
                    "switch (_loc_1){case 0:{trace(10);}}do {trace(11);}while (_loc_1<2);return;"},
        // an empty switch at the top of a do-while loop walked in line, then
        // `if (...) continue; else break;`: the if's jump over its else goes where the
        // continue goes, and the switch ends where its last (empty) body does
        MeaningCase{"empty_switch_before_an_if_continuing_or_breaking_the_loop_around",
                    [](Abc& a, Code& c) {
                        auto top = c.NewLabel(), def = c.NewLabel(), c4 = c.NewLabel(), other = c.NewLabel();
                        auto test = c.NewLabel(), out = c.NewLabel();
                        c.Bind(top).Label();
                        Trace(a, c, 1);
                        c.GetLocal(3).PushByte(4).Branch(Opcode::IfStrictEq, c4).Jump(def);
                        // Default and case 4 have no code between them, so both values reach the
                        // if that follows. The expected text keeps that if in the shared body.
                        c.Bind(def).Label().Bind(c4).Label();
                        // The jump to `test` goes where the loop goes on, and nothing stands
                        // between the end of the switch and that test. A plain break of the switch
                        // therefore has the same effect as a continue here, while the jump to
                        // `out` needs the name loop2.
                        c.GetLocal(2).PushByte(0).IfNlt(other).Jump(test).Jump(test);
                        c.Bind(other).Jump(out);
                        c.Bind(test).GetLocal(1).PushByte(1).IfLt(top);
                        c.Bind(out).ReturnVoid();
                    },
                    "loop2:do {trace(1);switch (_loc_3){default :case 4:{if (_loc_2<0){break;break;}break loop2;}}}"
                    "while (_loc_1<1);return;"},
        // two switches whose every value goes to the body after them, the second's body
        // a `while (true)` loop: the first's break ends it before the second's dispatch
        MeaningCase{"switch_of_one_place_ends_before_the_next_switch",
                    [](Abc& a, Code& c) {
                        auto first = c.NewLabel(), after = c.NewLabel(), second = c.NewLabel();
                        auto top = c.NewLabel(), skip = c.NewLabel(), exit = c.NewLabel(), end = c.NewLabel();
                        // Every index leads to `first`, and its jump of offset 0 is the break. The
                        // switch is complete at `after`, before the value of the second one is
                        // read, so the two stand side by side and not one inside the other.
                        c.GetLocal(1).LookupSwitch(first, {first}).Bind(first).Jump(after).Bind(after);
                        c.GetLocal(1).LookupSwitch(second, {second}).Bind(second);
                        Trace(a, c, 0);
                        c.Bind(top).Label();
                        c.GetLocal(2).IfFalse(skip).Jump(exit).Bind(skip);
                        Trace(a, c, 1);
                        // The jump back closes the endless loop. `exit` is behind it, which makes
                        // the jump under _loc_2 a break of that loop, and the jump of 0 found at
                        // `exit` is the break of the second switch around it.
                        c.Jump(top).Bind(exit).Jump(end).Bind(end).ReturnVoid();
                    },
                    "switch (_loc_1){case 0:{break;}}switch (_loc_1){case 0:default :{trace(0);"
                    "while  ( true ){if (_loc_2){break;}trace(1);}break;}}return;"},
        // do { trace(1); switch (_loc_3) { case 4: } } while (_loc_1 < 4); switch (_loc_2)
        // { case 0: break; }: the jump of 0 after the loop's test is the next switch's
        // break, no end of the first, which cannot reach past the test of the loop around
        MeaningCase{"empty_switch_ending_a_do_while_body_before_another_switch",
                    [](Abc& a, Code& c) {
                        auto top = c.NewLabel(), c4 = c.NewLabel(), test = c.NewLabel();
                        auto zero = c.NewLabel(), end = c.NewLabel();
                        c.Bind(top).Label();
                        Trace(a, c, 1);
                        c.GetLocal(3).PushByte(4).Branch(Opcode::IfStrictEq, c4).Jump(test);
                        // The case's place and the place for other values are one instruction
                        // apart and neither has a statement. `case 4:` stays without braces, and
                        // the loop's test follows at once.
                        c.Bind(c4).Label().Bind(test).GetLocal(1).PushByte(4).IfLt(top);
                        c.GetLocal(2).LookupSwitch(end, {zero}).Bind(zero).Jump(end).Bind(end).ReturnVoid();
                    },
                    "do {trace(1);switch (_loc_3){case 4:}}while (_loc_1<4);switch (_loc_2){case 0:{break;}}return;"},
        // while (_loc_3) { switch (_loc_1) { case 0: trace(1); } switch (_loc_2) { case 0:
        // trace(2); break; case 1: break; } }: the first switch's bodies fall into its
        // default, where the second's dispatch stands; the jump of 0 found after it is the
        // second's break
        MeaningCase{"switch_falling_into_its_default_ends_before_the_next_switch",
                    [](Abc& a, Code& c) {
                        auto top = c.NewLabel(), body = c.NewLabel(), after = c.NewLabel(), test = c.NewLabel();
                        auto c0 = c.NewLabel(), c1 = c.NewLabel();
                        // Index 0 runs trace(1), another value goes straight to `after`. As the
                        // body also falls to `after`, the first switch is complete there, and what
                        // follows runs for every value.
                        c.Jump(test).Bind(top).Label().GetLocal(1).LookupSwitch(after, {body}).Bind(body);
                        Trace(a, c, 1);
                        c.Bind(after).GetLocal(2).LookupSwitch(test, {c0, c1}).Bind(c0);
                        Trace(a, c, 2);
                        // Both jumps go to the loop's test. The second switch is the last thing in
                        // the loop body, so leaving the switch and continuing the loop are the
                        // same, and they are written as breaks.
                        c.Jump(test).Bind(c1).Jump(test);
                        c.Bind(test).GetLocal(3).IfTrue(top).ReturnVoid();
                    },
                    "while  (_loc_3){switch (_loc_1){case 0:{trace(1);}}switch (_loc_2){case 0:{trace(2);break;}"
                    "case 1:{break;}}}return;"},
        // the same with a first switch of strict-equals tests whose one case shares the
        // default's place, and a second switch continuing the loop around from a case
        MeaningCase{"switch_of_tests_sharing_its_default_ends_before_the_next_switch",
                    [](Abc& a, Code& c) {
                        auto top = c.NewLabel(), body = c.NewLabel(), out = c.NewLabel(), c1 = c.NewLabel();
                        auto def = c.NewLabel(), b0 = c.NewLabel(), b1 = c.NewLabel(), cont = c.NewLabel();
                        // A true _loc_3 jumps over the jump to `out`. The if thus guards that jump
                        // with the opposite test, which gives `if (!_loc_3){break;}` at the start
                        // of an endless loop.
                        c.Bind(top).Label().GetLocal(3).IfTrue(body).Jump(out).Bind(body);
                        c.GetLocal(1).PushByte(1).Branch(Opcode::IfStrictEq, c1).Jump(def);
                        c.Bind(c1).Label().Bind(def).Label().GetLocal(2).LookupSwitch(cont, {b0, b1}).Bind(b0);
                        Trace(a, c, 0);
                        c.Jump(cont).Bind(b1);
                        Trace(a, c, 1);
                        // `cont` is the jump back to the top. Case 0 jumps to it and gets a break;
                        // case 1 runs into it and has none. The loop has no test at its jump back,
                        // hence while ( true ).
                        c.Bind(cont).Jump(top).Bind(out).ReturnVoid();
                    },
                    "while  ( true ){if (!_loc_3){break;}switch (_loc_1){case 1:}switch (_loc_2){case 0:{trace(0);break;}"
                    "case 1:{trace(1);}}}return;"}));

// Concatenations whose text no XML literal has stay constructions from that text.
TEST(XmlLiterals, ConcatenationsNoLiteralHoldsStayConstructions)
{
    // In each row the comment names what keeps the sum from being an XML literal. The rows use the
    // piece letters of XmlConstruction; the sums that do become literals are in the Expressions
    // table below, so a change to the rules should be checked against both.
    const std::vector<std::vector<std::string>> cases = {
        {"s<a>"},                                          // no escaped value
        {"s<a>", "v1", "e2", "s</a>"},                     // a value in the content, not escaped
        {"s<a>{", "e1", "s}</a>"},                          // a brace the literal would read as code
        {"s<a b='", "a1", "s'/>"},                         // an attribute escape inside single quotes
        {"s<a b=\"x", "a1", "s\"/>"},                     // an attribute escape after other text
        {"e1", "s<a/>"},                                   // content outside the element
        {"s<a>", "e1", "s</a><b/>"},                       // two elements
        {"s<a><!--", "e1", "s--></a>"},                    // an escape inside a comment
        {"s<a>", "e1"},                                     // an element not closed
        {"s<a>", "a1", "s</a>"},                           // an attribute escape in the content
        {"s<!-- c --><a>", "e1", "s</a>"},                 // markup outside the element
        {"s <a>", "e1", "s</a>"},                          // blanks before the element
    };
    for (const auto& pieces : cases) {
        const std::string text = bodytest::Decompile(XmlConstruction("XML", pieces));
        // rfind with start 0 can match at position 0 alone, so this tests how the text begins and
        // not whether the words occur somewhere. The rest of the construction is left open, apart
        // from the check that follows.
        EXPECT_EQ(text.rfind("return new XML(", 0), 0u) << text;
        // The two escape instructions must not show through as names beginning with esc_, in a
        // construction that stays a construction either.
        EXPECT_EQ(text.find("esc_"), std::string::npos) << text;
    }
}

// Most rows here return their value, so what is tested is the expression behind `return`.
// Parentheses, conversions and quotes are part of the compared text: a row fails if one of them is
// missing and also if one is added.
INSTANTIATE_TEST_SUITE_P(
    Expressions, SameMeaning,
    ::testing::Values(
        MeaningCase{"sum_times_value_keeps_its_parentheses",
                    [](Abc&, Code& c) { c.GetLocal(1).GetLocal(2).Op(Opcode::Add).GetLocal(3).Op(Opcode::Multiply).ReturnValue(); },
                    "return (_loc_1+_loc_2)*_loc_3;"},
        MeaningCase{"value_minus_difference_keeps_its_parentheses",
                    [](Abc&, Code& c) { c.GetLocal(1).GetLocal(2).GetLocal(3).Subtract().Subtract().ReturnValue(); },
                    "return _loc_1-(_loc_2-_loc_3);"},
        MeaningCase{"member_of_a_sum",
                    [](Abc& a, Code& c) { c.GetLocal(1).GetLocal(2).Op(Opcode::Add).GetProperty(Name(a, "x")).ReturnValue(); },
                    "return (_loc_1+_loc_2).x;"},
        MeaningCase{"double_negation_stays_a_boolean",
                    [](Abc&, Code& c) { c.GetLocal(1).Op(Opcode::Not).Op(Opcode::Not).ReturnValue(); },
                    "return !(!_loc_1);"},
        MeaningCase{"negation_of_a_comparison",
                    [](Abc&, Code& c) { c.GetLocal(1).GetLocal(2).Op(Opcode::StrictEquals).Op(Opcode::Not).ReturnValue(); },
                    "return !(_loc_1===_loc_2);"},
        MeaningCase{"conversion_of_a_sum",
                    [](Abc&, Code& c) { c.GetLocal(1).GetLocal(2).Op(Opcode::Add).ConvertI().ReturnValue(); },
                    "return int(_loc_1+_loc_2);"},
        MeaningCase{"conversions_a_literal_already_has_are_left_out",
                    [](Abc& a, Code& c) {
                        // 5 is an int already and "s" a String, so converting them changes nothing
                        // and no call is written.
                        c.PushByte(5).ConvertI().PushString(a.String("s")).Op(Opcode::ConvertS);
                        // true keeps its type as well, but -1 is no uint: the conversion gives
                        // 4294967295. That one has to stay as uint(-1).
                        c.PushTrue().Op(Opcode::ConvertB).PushByte(-1).Op(Opcode::ConvertU).NewArray(4).ReturnValue();
                    },
                    "return [5,\"s\",true,uint(-1)];"},
        MeaningCase{"conversion_of_a_value_converted_already_is_left_out",
                    [](Abc&, Code& c) {
                        // A second conversion to the same type has nothing left to do, so Boolean
                        // and int appear once.
                        c.GetLocal(1).Op(Opcode::ConvertB).Op(Opcode::ConvertB).GetLocal(2).ConvertI().ConvertI();
                        // uint followed by Number is not a repeat, yet it can go too: a Number
                        // holds any uint exactly, so the value stays the same.
                        c.GetLocal(3).Op(Opcode::ConvertU).Op(Opcode::ConvertD).GetLocal(4).Op(Opcode::ConvertS);
                        c.Op(Opcode::ConvertS).NewArray(4).ReturnValue();
                    },
                    "return [Boolean(_loc_1),int(_loc_2),uint(_loc_3),String(_loc_4)];"},
        MeaningCase{"conversion_to_the_type_an_operator_gives_is_left_out",
                    [](Abc&, Code& c) {
                        // The operators decide here. A comparison and `not` give a Boolean, &
                        // gives an int, a subtraction a Number and typeof a String, so converting
                        // to that type is superfluous.
                        c.GetLocal(1).GetLocal(2).Op(Opcode::LessThan).Op(Opcode::ConvertB);
                        c.GetLocal(1).Op(Opcode::Not).Op(Opcode::ConvertB);
                        c.GetLocal(1).GetLocal(2).Op(Opcode::BitAnd).ConvertI();
                        c.GetLocal(1).GetLocal(2).Subtract().Op(Opcode::ConvertD);
                        // >>> gives a uint, and a uint taken as a Number keeps its value.
                        // Converting it to int would be different, as the row for conversions that
                        // are kept shows.
                        c.GetLocal(1).GetLocal(2).Op(Opcode::URShift).Op(Opcode::ConvertD);
                        c.GetLocal(1).Op(Opcode::TypeOf).Op(Opcode::ConvertS).NewArray(6).ReturnValue();
                    },
                    "return [(_loc_1<_loc_2),!_loc_1,_loc_1&_loc_2,_loc_1-_loc_2,_loc_1>>>_loc_2,typeof(_loc_1)];"},
        MeaningCase{"conversion_of_a_global_conversion_call_is_left_out",
                    [](Abc& a, Code& c) {
                        // Number is found through the scope, so this is the global conversion and
                        // its result is a Number already. The conversion after it is dropped.
                        c.FindPropStrict(Name(a, "Number")).GetLocal(1).CallProperty(Name(a, "Number"), 1);
                        c.Op(Opcode::ConvertD);
                        // Nothing is known about the result of f, so Number() has to stay around
                        // the call.
                        c.FindPropStrict(Name(a, "f")).GetLocal(1).CallProperty(Name(a, "f"), 1).Op(Opcode::ConvertD);
                        // This `int` is a method of _loc_2 that happens to have the name of a
                        // conversion. It may return something else, so the outer int() stays.
                        c.GetLocal(2).GetLocal(1).CallProperty(Name(a, "int"), 1).ConvertI().NewArray(3).ReturnValue();
                    },
                    "return [Number(_loc_1),Number(f(_loc_1)),int(_loc_2.int(_loc_1))];"},
        MeaningCase{"conversion_of_a_global_function_result_of_that_type_is_left_out",
                    [](Abc& a, Code& c) {
                        // Math.max gives a Number and isNaN a Boolean, so their conversions go. A
                        // method `max` of _loc_3 could return something else and keeps Number().
                        c.GetLex(Name(a, "Math")).GetLocal(1).GetLocal(2).CallProperty(Name(a, "max"), 2).Op(Opcode::ConvertD);
                        c.FindPropStrict(Name(a, "isNaN")).GetLocal(1).CallProperty(Name(a, "isNaN"), 1);
                        c.Op(Opcode::ConvertB);
                        c.GetLocal(3).GetLocal(1).CallProperty(Name(a, "max"), 1).Op(Opcode::ConvertD);
                        // Math.floor rounds but still gives a Number, which may lie outside the
                        // int range, so int() has to stay.
                        c.GetLex(Name(a, "Math")).GetLocal(1).CallProperty(Name(a, "floor"), 1).ConvertI();
                        // Math is reached here by a scope lookup and a property read instead of
                        // getlex. Both ways name the same global object, so the result of abs is
                        // known as well.
                        c.FindPropStrict(Name(a, "Math")).GetProperty(Name(a, "Math")).GetLocal(1);
                        c.CallProperty(Name(a, "abs"), 1).Op(Opcode::ConvertD).NewArray(5).ReturnValue();
                    },
                    "return [Math.max(_loc_1,_loc_2),isNaN(_loc_1),Number(_loc_3.max(_loc_1)),int(Math.floor(_loc_1)),"
                    "Math.abs(_loc_1)];"},
        MeaningCase{"conversion_that_changes_the_value_is_kept",
                    [](Abc& a, Code& c) {
                        // + may join strings, so its result is not known to be a Number and the
                        // conversion is kept.
                        c.GetLocal(1).GetLocal(2).Add().Op(Opcode::ConvertD);
                        // A difference is a Number: int(7.5-1) is 6, so the conversion changes the
                        // value.
                        c.GetLocal(1).GetLocal(2).Subtract().ConvertI();
                        // For a result of 4294967295 the conversion to int gives -1, which is why
                        // it stays although both are 32-bit integer types.
                        c.GetLocal(1).GetLocal(2).Op(Opcode::URShift).ConvertI();
                        c.GetLocal(1).GetLocal(2).Op(Opcode::AsTypeLate).Op(Opcode::ConvertB);
                        // Two conversions that both matter: -1.5 becomes -1 and then 4294967295.
                        c.GetLocal(1).Op(Opcode::ConvertI).Op(Opcode::ConvertU);
                        // Subtraction turns the two strings into numbers and gives 2; the
                        // conversion makes it the string "2". String operands do not make the
                        // result a string.
                        c.PushString(a.String("5")).PushString(a.String("3")).Subtract().Op(Opcode::ConvertS);
                        c.NewArray(6).ReturnValue();
                    },
                    "return [Number(_loc_1+_loc_2),int(_loc_1-_loc_2),int(_loc_1>>>_loc_2),Boolean((_loc_1 as _loc_2)),"
                    "uint(int(_loc_1)),String(\"5\"-\"3\")];"},
        MeaningCase{"and_of_booleans_converted_again_is_left_alone",
                    [](Abc&, Code& c) {
                        auto rhs = c.NewLabel();
                        c.GetLocal(1).Op(Opcode::ConvertB).Dup().IfFalse(rhs);
                        c.Pop().GetLocal(2).GetLocal(3).Op(Opcode::Equals);
                        // Both ways to this conversion bring a Boolean: the converted _loc_1 when
                        // it is false, or the result of the comparison. The conversion of the
                        // joined value is therefore left out, while the one on _loc_1 stays.
                        c.Bind(rhs).Op(Opcode::ConvertB).ReturnValue();
                    },
                    "return Boolean(_loc_1)&&(_loc_2==_loc_3);"},
        MeaningCase{"or_with_any_value_converted_keeps_the_conversion",
                    [](Abc&, Code& c) {
                        auto rhs = c.NewLabel();
                        c.GetLocal(1).Op(Opcode::Not).Dup().IfTrue(rhs);
                        c.Pop().GetLocal(2);
                        // Here the right side may be anything. With _loc_1 true and _loc_2 = 7 the
                        // || gives 7, and the conversion makes it true, so Boolean() has to
                        // enclose the whole expression.
                        c.Bind(rhs).Op(Opcode::ConvertB).ReturnValue();
                    },
                    "return Boolean((!_loc_1)||_loc_2);"},
        MeaningCase{"a_value_the_stack_lacks_is_marked",
                    [](Abc&, Code& c) { c.PushByte(1).Op(Opcode::Add).ReturnValue(); },
                    "return  /*lost value*/undefined+1;"},
        MeaningCase{"object_keys_quoted_where_no_plain_name",
                    [](Abc& a, Code& c) {
                        c.PushString(a.String("name")).PushString(a.String("x"));
                        c.PushString(a.String("my-key")).PushByte(1);
                        c.PushString(a.String("is")).PushByte(2);
                        c.PushString(a.String("get")).PushByte(3).PushString(a.String("this")).PushByte(4);
                        // Takes ten values, five pairs with the key below its value. `name` may
                        // stand without quotes; a key with a hyphen may not, and the expected text
                        // also quotes `is`, `get` and `this`.
                        c.NewObject(5).ReturnValue();
                    },
                    "return ({name:\"x\",\"my-key\":1,\"is\":2,\"get\":3,\"this\":4});"},
        MeaningCase{"string_holding_source_code_is_quoted_once",
                    [](Abc& a, Code& c) { c.PushString(a.String("f(\"a\");\nvar x = 1;")).CoerceS().SetLocal(1); },
                    "var _loc_1 = \"f(\\\"a\\\");\\nvar x = 1;\";"},
        MeaningCase{"coerced_null_declares_the_type_assigned_null_later",
                    [](Abc& a, Code& c) {
                        // The coercion gives the register its type, and null is what a variable of
                        // a class type starts with. The declaration therefore needs no value: `var
                        // _loc_1:Foo;`.
                        c.PushNull().Coerce(Name(a, "Foo")).SetLocal(1);
                        // The second store is the same code, but by now the variable is declared
                        // and may hold something else. It must remain visible as an assignment of
                        // null.
                        c.PushNull().Coerce(Name(a, "Foo")).SetLocal(1);
                    },
                    "var _loc_1:Foo;_loc_1= null;"},
        MeaningCase{"inclocal_is_an_increment_statement",
                    [](Abc&, Code& c) { c.OpU30(Opcode::IncLocalI, 1).OpU30(Opcode::DecLocal, 2).ReturnVoid(); },
                    "_loc_1++;_loc_2--;return;"},
        MeaningCase{"construct_keeps_its_arguments",
                    [](Abc&, Code& c) { c.GetLocal(1).PushByte(2).OpU30(Opcode::Construct, 1).ReturnValue(); },
                    "return new _loc_1(2);"},
        MeaningCase{"name_from_the_stack_is_an_index",
                    [](Abc& a, Code& c) {
                        // A name of this kind has its namespaces in the constant pool and takes
                        // its local name from the stack when the instruction runs.
                        uint32_t late = a.MultinameL(a.NsSet({a.PackageNs("")}));
                        // The name lies above the object: _loc_1 then _loc_2 for the read, _loc_3
                        // then _loc_4 for the write, with the value 7 on top. A name known only at
                        // run time has to be written in brackets.
                        c.GetLocal(1).GetLocal(2).GetProperty(late).GetLocal(3).GetLocal(4).PushByte(7);
                        c.OpU30(Opcode::SetProperty, late).ReturnValue();
                    },
                    "_loc_3[_loc_4]= 7;return _loc_1[_loc_2];"},
        MeaningCase{"xml_built_with_escaped_values_is_an_xml_literal",
                    XmlConstruction("XML", {"s<t a=\"", "a1", "s\" b='x'>", "e2", "s</t>"}),
                    "return <t a={_loc_1} b='x'>{_loc_2}</t>;"},
        MeaningCase{"xml_with_markup_inside_and_blanks_after_is_an_xml_literal",
                    XmlConstruction("XML", {"s<", "v3", "s ><!-- c --><?p x?><![CDATA[<b>]]>", "e1", "s</", "v3",
                                            "s >\r\n  "}),
                    "return <{_loc_3} ><!-- c --><?p x?><![CDATA[<b>]]>{_loc_1}</{_loc_3} >;"},
        MeaningCase{"xml_list_with_names_from_values_is_an_xml_list_literal",
                    XmlConstruction("XMLList", {"s<", "v3", "s id=\"1\">\r\n\t", "e1", "s</", "v3", "s><b/>"}),
                    "return <><{_loc_3} id=\"1\">\r\n\t{_loc_1}</{_loc_3}><b/></>;"},
        MeaningCase{"default_xml_namespace_is_a_statement",
                    [](Abc& a, Code& c) {
                        // dxns names a string of the constant pool, dxnslate takes the namespace
                        // from the stack. Both work on the function's state and leave no value, so
                        // each is a statement of its own.
                        c.OpU30(Opcode::Dxns, a.String("http://a")).GetLocal(1).Op(Opcode::DxnsLate).ReturnVoid();
                    },
                    "default xml namespace = \"http://a\";default xml namespace = _loc_1;return;"},
        MeaningCase{"name_without_a_local_name_is_any_name",
                    [](Abc& a, Code& c) {
                        // The name entry of this multiname has index 0, which in the constant pool
                        // stands for any name. It is written as * and not as an empty name.
                        c.GetLocal(1).GetProperty(a.RawMultiname(0x07, {a.PackageNs(""), 0})).ReturnValue();
                    },
                    "return _loc_1.*;"},
        MeaningCase{"methods_called_by_number_are_named_by_it",
                    [](Abc&, Code& c) {
                        // The two operands are the number of the method and the count of
                        // arguments. Nothing in this body links the number to a trait, so the
                        // number itself goes into the name. The result is popped, yet the call
                        // must stay as a statement.
                        c.GetLocal(1).PushByte(2).OpU30U30(Opcode::CallStatic, 4, 1).Pop();
                        c.GetLocal(1).PushByte(2).OpU30U30(Opcode::CallMethod, 3, 1).ReturnValue();
                    },
                    "_loc_1.callstatic_4(2);return _loc_1.callmethod_3(2);"},
        MeaningCase{"member_read_for_its_getter_stays_a_statement",
                    [](Abc& a, Code& c) { c.GetLocal(1).GetProperty(Name(a, "size")).Pop().ReturnVoid(); },
                    "_loc_1.size;return;"},
        MeaningCase{"descendants_by_name_and_by_a_name_from_the_stack",
                    [](Abc& a, Code& c) {
                        uint32_t late = a.MultinameL(a.NsSet({a.PackageNs("")}));
                        // A fixed name can follow the two dots directly.
                        c.GetLocal(1).OpU30(Opcode::GetDescendants, Name(a, "item")).SetLocal(3);
                        // The name is a value here, and `..` takes no expression on its right, so
                        // the text calls descendants() with it instead.
                        c.GetLocal(1).GetLocal(2).OpU30(Opcode::GetDescendants, late).ReturnValue();
                    },
                    "var _loc_3 = _loc_1..item;return _loc_1.descendants(_loc_2);"},
        MeaningCase{"call_left_on_the_stack_at_a_return_still_runs",
                    [](Abc& a, Code& c) {
                        // The result is still on the stack when the function returns, and no pop
                        // turns it into a statement. The call may have effects, so it has to be
                        // written before the return.
                        c.FindPropStrict(Name(a, "f")).CallProperty(Name(a, "f"), 0).ReturnVoid();
                    },
                    "f();return;"},
        MeaningCase{"super_member_read_and_written",
                    [](Abc& a, Code& c) {
                        // Register 0 is pushed twice: the upper one is used by getsuper, the lower
                        // one waits for setsuper with the value above it. Neither appears as
                        // `this`, because `super` already names the object.
                        c.GetLocal(0).GetLocal(0).OpU30(Opcode::GetSuper, Name(a, "alpha")).OpU30(Opcode::SetSuper, Name(a, "beta"));
                    },
                    "super.beta= super.alpha;"}));

// for (k in o) and for each (v in o): the store of the key the loop takes next is the
// loop's variable, whatever conversion comes between; the helper registers of hasnext2
// keep their own assignments.
bodytest::Emit ForInStoringTheKey(Opcode next, std::function<void(Abc&, Code&)> store)
{
    // `next` selects between names and values, that is `for` or `for each`; `store` is what the
    // row varies. Both are held by copy until the test runs.
    return [next, store](Abc& a, Code& c) {
        auto cond = c.NewLabel(), body = c.NewLabel();
        // Register 2 is the position, starting at 0, and register 3 a copy of the object. These
        // two stores stay in front of the loop as ordinary declarations, even though the loop's
        // header no longer shows the position.
        c.PushByte(0).SetLocal(2).GetLocal(1).SetLocal(3).Jump(cond);
        c.Bind(body).Label().GetLocal(3).GetLocal(2).Op(next);
        // The key or value lies on the stack at this point and `store` has to take exactly that
        // one. It must also leave registers 2 and 3 alone, or the next step would go on from a
        // wrong place.
        store(a, c);
        // hasnext2 moves both registers forward and pushes whether there is another entry. It is
        // reached first through the entry jump, so an object without entries never enters the
        // body.
        c.Bind(cond).HasNext2(3, 2).IfTrue(body).ReturnVoid();
    };
}

INSTANTIATE_TEST_SUITE_P(
    Statements, SameMeaning,
    ::testing::Values(
        MeaningCase{"for_in_key_converted_into_a_declared_local",
                    ForInStoringTheKey(Opcode::NextName,
                                       [](Abc& a, Code& c) {
                                           // The conversion comes between the key and its store.
                                           // The loop variable is still _loc_4, and neither
                                           // String() nor a separate assignment remains in the
                                           // body.
                                           c.Op(Opcode::ConvertS).SetLocal(4);
                                           c.FindPropStrict(Name(a, "trace")).GetLocal(4).CallPropVoid(Name(a, "trace"), 1);
                                       }),
                    "var _loc_2 = 0;var _loc_3 = _loc_1;for (var _loc_4 in _loc_3 ){trace(_loc_4);}return;"},
        MeaningCase{"for_each_value_into_a_member",
                    ForInStoringTheKey(Opcode::NextValue,
                                       [](Abc& a, Code& c) {
                                           uint32_t member = Name(a, "last");
                                           // The value is there before the object it is stored
                                           // into, so the two have to be swapped for setproperty.
                                           // The target is a member and no register, which is why
                                           // the header says `last` without `var`.
                                           c.FindProperty(member).Swap().SetProperty(member);
                                       }),
                    "var _loc_2 = 0;var _loc_3 = _loc_1;for each (last in _loc_3 ){}return;"},
        // the value is copied before its store and the copy is tested
        MeaningCase{"for_each_value_copied_before_its_store_reads_the_variable",
                    ForInStoringTheKey(Opcode::NextValue,
                                       [](Abc& a, Code& c) {
                                           auto skip = c.NewLabel();
                                           // One copy goes into register 4 and the other is
                                           // compared with null. Both stand for the same value, so
                                           // the test has to read _loc_4; writing the nextvalue
                                           // expression again would name a second fetch.
                                           c.Dup().SetLocal(4).PushNull().Branch(Opcode::IfEq, skip);
                                           Trace(a, c, 1);
                                           c.Bind(skip);
                                       }),
                    "var _loc_2 = 0;var _loc_3 = _loc_1;for each (var _loc_4 in _loc_3 ){if (_loc_4!=null){trace(1);}}"
                    "return;"},
        MeaningCase{"for_in_inside_for_in_keeps_both_headers",
                    [](Abc&, Code& c) {
                        auto outerTest = c.NewLabel(), outerBody = c.NewLabel();
                        auto innerTest = c.NewLabel(), innerBody = c.NewLabel();
                        // The outer loop uses registers 2 and 3, the inner one below uses 5 and 6.
                        // Since they are separate, the inner loop can run to its end without
                        // moving the outer position.
                        c.PushByte(0).SetLocal(2).GetLocal(1).SetLocal(3).Jump(outerTest);
                        c.Bind(outerBody).Label().GetLocal(3).GetLocal(2).NextName().SetLocal(4);
                        // The inner set-up stands inside the outer body and runs again for each
                        // outer key. Its two declarations therefore belong between the headers and
                        // not before the outer loop.
                        c.PushByte(0).SetLocal(5).GetLocal(4).SetLocal(6).Jump(innerTest);
                        c.Bind(innerBody).Label().GetLocal(6).GetLocal(5).NextName().SetLocal(7);
                        c.Bind(innerTest).HasNext2(6, 5).IfTrue(innerBody);
                        c.Bind(outerTest).HasNext2(3, 2).IfTrue(outerBody).ReturnVoid();
                    },
                    "var _loc_2 = 0;var _loc_3 = _loc_1;for (var _loc_4 in _loc_3 ){var _loc_5 = 0;var _loc_6 = _loc_4;"
                    "for (var _loc_7 in _loc_6 ){}}return;"},
        MeaningCase{"throw_keeps_its_value",
                    [](Abc& a, Code& c) { c.FindPropStrict(Name(a, "Error")).PushString(a.String("bad")).ConstructProp(Name(a, "Error"), 1).Throw(); },
                    "throw new Error(\"bad\");"},
        MeaningCase{"parameterised_type_constructed",
                    [](Abc& a, Code& c) {
                        // applytype takes one parameter from the stack together with the type
                        // below it and leaves the finished type, which construct then uses without
                        // arguments. The text has to join the two steps into one `new`.
                        c.GetLex(Name(a, "Vector")).GetLex(Name(a, "int")).OpU30(Opcode::ApplyType, 1);
                        c.OpU30(Opcode::Construct, 0).ReturnValue();
                    },
                    "return new Vector.<int>();"},
        MeaningCase{"number_key_converted_to_a_string_is_that_string",
                    [](Abc& a, Code& c) {
                        // The key is the number 0 turned into a string. As a constant it can be
                        // worked out at once, so the key is written as "0" and not as a call of
                        // String().
                        c.PushByte(0).Op(Opcode::ConvertS).PushString(a.String("A")).NewObject(1).ReturnValue();
                    },
                    "return ({\"0\":\"A\"});"}));

// Try statements rebuilt from the exception records: the try body is the record's
// range, the jump at its end skips the handlers, and each handler starts with the
// caught value on the stack (read through the scope newcatch made, or stored into a
// local). A record whose handler lies outside that jump is walked in line.
struct TryCase {
    // Printed when the row fails. The order of the fields matters to the rows, which are filled by
    // position, with the two flags at the end because most rows leave them out.
    const char* name;
    // Writes the handlers after the try body and its jump to `end`; appends one
    // exception record per handler (from and to are filled in afterwards).
    std::function<void(Abc&, Code&, Code::LabelId end, std::vector<abcasm::ExceptionDef>&)> handlers;
    const char* expected;
    // At most one of the two flags is set in a row. The range is moved by the four bytes of a
    // jump, so with a line record in between it would end in the middle of that jump.
    bool lineRecordBeforeJump = false;  // a debug build's debugline between the range and its jump
    bool rangeTakesInTheJump = false;   // the record's range ends after the jump
};

void PrintTo(const TryCase& c, std::ostream* os) { *os << c.name; }

class TryStatements : public ::testing::TestWithParam<TryCase> {};

// catch (name) { trace(name); } through the catch scope, as compilers write it.
void CatchReadingItsScope(Abc& a, Code& c, uint32_t index)
{
    // When an exception is caught the scope stack is empty, so the handler first puts `this` back.
    // It becomes scope 0, and the catch scope pushed next is scope 1.
    c.GetLocal(0).PushScope();
    // The stack starts with the caught value. newcatch puts its scope object above it; one copy
    // goes to register 1 and one to the scope stack. After the swap the object lies below the
    // value, and setslot stores the value into slot 1 and leaves the stack empty.
    c.OpU30(Opcode::NewCatch, index).Op(Opcode::Dup).SetLocal(1).Op(Opcode::Dup).PushScope().Swap().SetSlot(1);
    // The variable is read from slot 1 of scope object 1. The name in the text comes from the
    // exception record chosen by `index`, not from these instructions, so `index` must match the
    // position of the record pushed for this handler.
    c.FindPropStrict(Name(a, "trace")).OpU30(Opcode::GetScopeObject, 1).GetSlot(1).CallPropVoid(Name(a, "trace"), 1);
    c.PopScope();
}

TEST_P(TryStatements, TextMatches)
{
    Abc abc;
    uint32_t m = abc.Method({});
    Code code;
    code.GetLocal(0).PushScope();
    // Ranges are byte positions in the finished code, so they are taken from the size of what has
    // been written so far. The scope set-up before this point is not protected.
    const uint32_t from = static_cast<uint32_t>(code.Size());
    Trace(abc, code, 1);
    // Taken before the line record and the jump are written, so by default the range ends with the
    // last statement of the try body.
    const uint32_t to = static_cast<uint32_t>(code.Size());
    if (GetParam().lineRecordBeforeJump)
        code.OpU30(Opcode::DebugLine, 7);
    auto end = code.NewLabel();
    code.Jump(end);
    abcasm::BodyDef body;
    // The records go straight into the body being built. `end` is not bound yet, so a handler can
    // jump to it, or simply run into it when it is the last one.
    GetParam().handlers(abc, code, end, body.exceptions);
    code.Bind(end).ReturnVoid();
    // The handlers know where they start but not the range, which is the same for all records of a
    // row. Whatever a row put into the first two fields is overwritten here.
    for (auto& e : body.exceptions) {
        e.from = from;
        // A jump takes one byte for the instruction and three for its offset, so adding 4 places
        // the end just behind it.
        e.to = GetParam().rangeTakesInTheJump ? to + 4 : to;
    }
    body.method = m;
    body.code = code.Finish();
    // Registers 0 to 2: the object, the catch scope or a free register, and the register the rows
    // use to keep the caught value.
    body.localCount = 3;
    abc.Body(body);
    EXPECT_EQ(bodytest::BodyText(abc, m, 3), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TryStatements,
    ::testing::Values(
        TryCase{"catch_reads_its_variable_by_name",
                [](Abc& a, Code& c, Code::LabelId, std::vector<abcasm::ExceptionDef>& records) {
                    // The third field is the handler's start, so the record has to be pushed
                    // before the handler is written. The type 0 catches everything and gives
                    // `catch (e)` without a type.
                    records.push_back({0, 0, static_cast<uint32_t>(c.Size()), 0, Name(a, "e")});
                    CatchReadingItsScope(a, c, 0);
                },
                "try {trace(1);}catch (e){trace(e);}return;"},
        TryCase{"line_record_between_the_range_and_its_jump",
                [](Abc& a, Code& c, Code::LabelId end, std::vector<abcasm::ExceptionDef>& records) {
                    records.push_back({0, 0, static_cast<uint32_t>(c.Size()), Name(a, "ArgumentError"), Name(a, "e")});
                    CatchReadingItsScope(a, c, 0);
                    // A line record before the jump must not hide that this handler ends by
                    // leaving the try statement. The next record begins right behind the jump.
                    c.OpU30(Opcode::DebugLine, 9).Jump(end);
                    records.push_back({0, 0, static_cast<uint32_t>(c.Size()), 0, Name(a, "f")});
                    CatchReadingItsScope(a, c, 1);
                },
                "try {trace(1);}catch (e:ArgumentError){trace(e);}catch (f){trace(f);}return;", true},
        TryCase{"range_that_takes_in_the_jump_over_padded_handlers",
                [](Abc& a, Code& c, Code::LabelId end, std::vector<abcasm::ExceptionDef>& records) {
                    records.push_back({0, 0, static_cast<uint32_t>(c.Size()), Name(a, "Error"), Name(a, "e")});
                    // The handler starts at the first nop, two bytes before the store. The caught
                    // value lies untouched on the stack meanwhile, so the store still becomes `var
                    // _loc_2 = e`.
                    c.Op(0x02).Op(0x02).SetLocal(2);  // nop padding before the handler's code
                    Trace(a, c, 2);
                    c.Jump(end);
                    records.push_back({0, 0, static_cast<uint32_t>(c.Size()), 0, Name(a, "f")});
                    CatchReadingItsScope(a, c, 1);
                },
                "try {trace(1);}catch (e:Error){var _loc_2 = e;trace(2);}catch (f){trace(f);}return;", false, true},
        TryCase{"typed_catches_in_code_order",
                [](Abc& a, Code& c, Code::LabelId end, std::vector<abcasm::ExceptionDef>& records) {
                    records.push_back({0, 0, static_cast<uint32_t>(c.Size()), Name(a, "ArgumentError"), Name(a, "e")});
                    CatchReadingItsScope(a, c, 0);
                    // A handler that is followed by another one has to jump to the end; without it
                    // the first catch would run on into the second with no caught value on the
                    // stack.
                    c.Jump(end);
                    records.push_back({0, 0, static_cast<uint32_t>(c.Size()), Name(a, "Error"), Name(a, "f")});
                    CatchReadingItsScope(a, c, 1);
                },
                "try {trace(1);}catch (e:ArgumentError){trace(e);}catch (f:Error){trace(f);}return;"},
        TryCase{"caught_value_stored_into_a_local",
                [](Abc& a, Code& c, Code::LabelId, std::vector<abcasm::ExceptionDef>& records) {
                    records.push_back({0, 0, static_cast<uint32_t>(c.Size()), 0, Name(a, "e")});
                    // The value is taken from the stack at once and no catch scope is made. The
                    // name from the record is therefore used for the value being stored, and later
                    // code reads _loc_2.
                    c.SetLocal(2);
                    Trace(a, c, 2);
                },
                "try {trace(1);}catch (e){var _loc_2 = e;trace(2);}return;"},
        TryCase{"unnamed_handler_names_its_value",
                [](Abc& a, Code& c, Code::LabelId, std::vector<abcasm::ExceptionDef>& records) {
                    // Type and name are both 0, just as in the record of the next row. What the
                    // handler does with the value decides: here it is kept, so this is a catch,
                    // and its variable needs a name that the record does not give.
                    records.push_back({0, 0, static_cast<uint32_t>(c.Size()), 0, 0});
                    c.SetLocal(2);
                    Trace(a, c, 2);
                },
                "try {trace(1);}catch (error){var _loc_2 = error;trace(2);}return;"},
        TryCase{"finally_handler_is_walked_in_line",
                [](Abc& a, Code& c, Code::LabelId end, std::vector<abcasm::ExceptionDef>& records) {
                    records.push_back({0, 0, static_cast<uint32_t>(c.Size()), 0, 0});
                    c.Pop();
                    Trace(a, c, 2);
                    // The handler drops the exception and ends in a lookupswitch, which no plain
                    // catch in this table does. With index 0 and one shared target it goes on at
                    // `end`, so no switch is written.
                    c.PushByte(0).LookupSwitch(end, {end});
                },
                "trace(1);trace(2);return;"},
        TryCase{"handler_outside_the_jump_is_walked_in_line",
                [](Abc& a, Code& c, Code::LabelId, std::vector<abcasm::ExceptionDef>& records) {
                    // The code behind the jump comes before any handler start known from a record,
                    // so it is written in its place after trace(1).
                    Trace(a, c, 2);
                    // The target 0 lies in front of the protected range. Since it is not inside
                    // the part that the jump passes over, the record forms no try statement here.
                    records.push_back({0, 0, 0, 0, Name(a, "e")});  // target 0: before the try
                },
                "trace(1);trace(2);return;"}));

// try {...} [catch (e) {...}] finally { trace(2); } as compilers emit it: register 1
// holds the way out (0 before the try), the try and catch blocks jump to the finally
// code, the finally record's handler keeps the exception in register 2 and takes way
// out 1, and the lookupswitch after the finally code picks the way out: 0 goes on,
// the default rethrows, 2 returns register 3.
struct FinallyCase {
    // Printed when the row fails; the rows are filled by position, like those of the other tables.
    const char* name;
    bool withCatch;
    // Writes the protected statements. It can leave early by putting a way-out number into
    // register 1 and jumping to `finallyCode`; running off its end keeps the number 0 set before
    // the try.
    std::function<void(Abc&, Code&, Code::LabelId finallyCode)> tryBody;
    const char* expected;
    // the try block is `try { <tryBody> } catch (e) {...} trace(4);`: a catch record of the
    // same start that is not the finally statement's
    bool innerTryCatch = false;
};

void PrintTo(const FinallyCase& c, std::ostream* os) { *os << c.name; }

class TryFinally : public ::testing::TestWithParam<FinallyCase> {};

TEST_P(TryFinally, TextMatches)
{
    const FinallyCase& param = GetParam();
    Abc abc;
    uint32_t m = abc.Method({});
    Code code;
    auto finallyCode = code.NewLabel(), rethrow = code.NewLabel(), after = code.NewLabel(), returns = code.NewLabel();
    // Way out 0 is stored before the range begins, so the assignment stands in front of the try in
    // the text.
    code.GetLocal(0).PushScope().PushByte(0).SetLocal(1);
    abcasm::BodyDef body;
    const uint32_t from = static_cast<uint32_t>(code.Size());
    param.tryBody(abc, code, finallyCode);
    if (param.innerTryCatch) {
        // The inner try is closed by a jump to `over`, which lies inside the outer try block. A
        // catch belonging to the finally statement would be reached past a jump to the finally
        // code instead.
        auto over = code.NewLabel();
        const uint32_t to = static_cast<uint32_t>(code.Size());
        code.Jump(over);
        // The record has the same start as the finally record but ends earlier. The shared start
        // alone must not make it a catch of the outer statement.
        body.exceptions.push_back({from, to, static_cast<uint32_t>(code.Size()), 0, Name(abc, "e")});
        // The caught value waits on the stack while the scope is restored and is then kept in
        // register 4, which gives `var _loc_4 = e` in the inner catch.
        code.GetLocal(0).PushScope().SetLocal(4);
        code.Bind(over);
        Trace(abc, code, 4);
    }
    if (param.withCatch) {
        const uint32_t to = static_cast<uint32_t>(code.Size());
        code.Jump(finallyCode);
        body.exceptions.push_back({from, to, static_cast<uint32_t>(code.Size()), 0, Name(abc, "e")});
        // The index 0 fits because a row with a catch has no inner try, so this is the first
        // record. A row with both flags would need another index.
        CatchReadingItsScope(abc, code, 0);
        // The catch code keeps its scope object in register 1, which is also the register of the
        // way out. It has to be set to 0 again before the finally code reads it; this is the
        // `_loc_1= 0` at the end of the catch in the expected texts.
        code.PushByte(0).SetLocal(1);
    }
    // Measured again, because the finally statement protects the catch block too: an exception
    // thrown there must also pass through the finally code.
    const uint32_t to = static_cast<uint32_t>(code.Size());
    code.Jump(finallyCode);
    body.exceptions.push_back({from, to, static_cast<uint32_t>(code.Size()), 0, 0});
    // The handler stores the exception and sets way out 1, then runs into the finally code without
    // a jump. After trace(2), index 1 leads to the rethrow, so the exception is not lost.
    code.GetLocal(0).PushScope().SetLocal(2).PushByte(1).SetLocal(1);
    code.Bind(finallyCode);
    Trace(abc, code, 2);
    // Index 0 goes to `after`, 1 to `rethrow` and 2 to `returns`; another number rethrows as well.
    // None of this appears as a switch in the text, since it is part of how the finally statement
    // works.
    code.GetLocal(1).ConvertI().LookupSwitch(rethrow, {after, rethrow, returns});
    code.Bind(rethrow).GetLocal(2).Throw();
    // Reached by way out 2 alone. The text shows this return where the try block chose it, not
    // behind the finally.
    code.Bind(returns).GetLocal(3).ReturnValue();
    code.Bind(after);
    Trace(abc, code, 3);
    code.ReturnVoid();
    body.method = m;
    body.code = code.Finish();
    body.localCount = 5;
    abc.Body(body);
    EXPECT_EQ(bodytest::BodyText(abc, m, 5), param.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TryFinally,
    ::testing::Values(
        FinallyCase{"finally_runs_after_the_try_and_the_walk_goes_on",
                    false, [](Abc& a, Code& c, Code::LabelId) { Trace(a, c, 1); },
                    "var _loc_1 = 0;try {trace(1);}finally {trace(2);}trace(3);return;"},
        FinallyCase{"catch_and_finally_of_one_try",
                    true, [](Abc& a, Code& c, Code::LabelId) { Trace(a, c, 1); },
                    "var _loc_1 = 0;try {trace(1);}catch (e){trace(e);_loc_1= 0;}finally {trace(2);}trace(3);return;"},
        FinallyCase{"return_inside_the_try_leaves_through_the_finally",
                    true,
                    [](Abc& a, Code& c, Code::LabelId finallyCode) {
                        auto skip = c.NewLabel();
                        // The value to return is put into register 3 and way out 2 into register
                        // 1; the actual return comes after the finally code. Writing `return
                        // _loc_3` in the try means the same, because a finally block runs before
                        // such a return completes.
                        c.GetLocal(4).IfFalse(skip).PushByte(5).SetLocal(3).PushByte(2).CoerceA().SetLocal(1);
                        c.Jump(finallyCode).Bind(skip);
                        Trace(a, c, 1);
                    },
                    "var _loc_1 = 0;try {if (_loc_4){var _loc_3 = 5;_loc_1= 2;return _loc_3;}trace(1);}"
                    "catch (e){trace(e);_loc_1= 0;}finally {trace(2);}trace(3);return;"},
        FinallyCase{"try_catch_inside_the_try_block_is_no_catch_of_the_finally",
                    false, [](Abc& a, Code& c, Code::LabelId) { Trace(a, c, 1); },
                    "var _loc_1 = 0;try {try {trace(1);}catch (e){var _loc_4 = e;}trace(4);}finally {trace(2);}"
                    "trace(3);return;",
                    true}));

// try { <tryBody> } finally { trace(2); } trace(3); as compilers emit it for a body
// with an activation object: the way-out number travels on the stack (-1 at the end of
// the try block), the finally record's handler keeps the exception in register 3 and
// takes way out 0, whose rethrow code lies in the handler before the finally code; the
// lookupswitch's default goes on, case 1 returns.
struct StackFinallyCase {
    // Printed when the row fails. The row's flag has to agree with its try body, since it tells
    // the test who binds `returns`.
    const char* name;
    // `returns` is the code of way out 1; a try body that puts it in line binds it.
    std::function<void(Abc&, Code&, Code::LabelId finallyCode, Code::LabelId returns)> tryBody;
    const char* expected;
    // If set, the try body has bound `returns` itself and the test must not bind it again; if not
    // set, the test places the return code behind the lookupswitch.
    bool returnCodeInTry = false;
};

void PrintTo(const StackFinallyCase& c, std::ostream* os) { *os << c.name; }

class TryFinallyWayOutOnStack : public ::testing::TestWithParam<StackFinallyCase> {};

TEST_P(TryFinallyWayOutOnStack, TextMatches)
{
    Abc abc;
    uint32_t m = abc.Method({});
    Code code;
    auto finallyCode = code.NewLabel(), rethrow = code.NewLabel(), after = code.NewLabel(), returns = code.NewLabel();
    code.GetLocal(0).PushScope();
    const uint32_t from = static_cast<uint32_t>(code.Size());
    GetParam().tryBody(abc, code, finallyCode, returns);
    // The byte 0xFF is read as a signed number, -1. It lies outside the table, so the lookupswitch
    // takes its default and goes on with trace(3).
    code.PushByte(0xFF);
    // The number pushed for the way out belongs to the range, the jump behind it does not. The
    // push is no statement and must not show up in the try block.
    const uint32_t to = static_cast<uint32_t>(code.Size());
    code.Jump(finallyCode);
    abcasm::BodyDef body;
    body.exceptions.push_back({from, to, static_cast<uint32_t>(code.Size()), 0, 0});
    // The caught value stays at the bottom of the stack while the catch scope is made and kept in
    // register 2. Nothing here reads the exception by name, so no catch clause may come out of it.
    code.GetLocal(0).PushScope().GetLocal(1).PushScope().OpU30(Opcode::NewCatch, 0).Op(Opcode::Dup).SetLocal(2);
    // The catch scope is dropped again and the exception moves to register 3. That leaves the
    // stack empty for the 0 pushed as the way out, so the finally code starts with one number
    // whichever way it was reached.
    code.PushScope().PopScope().Kill(2).CoerceA().SetLocal(3).PushByte(0).Jump(finallyCode);
    code.Bind(rethrow).Label().Pop().Label().GetLocal(3).Kill(3).Throw();
    code.Bind(finallyCode);
    Trace(abc, code, 2);
    // -1 takes the default to `after`, 0 rethrows and 1 returns. The number has lain under
    // trace(2) all the time, so the finally code has to leave the stack as it found it.
    code.LookupSwitch(after, {rethrow, returns});
    if (!GetParam().returnCodeInTry)
        code.Bind(returns).ReturnVoid();
    code.Bind(after);
    Trace(abc, code, 3);
    code.ReturnVoid();
    body.method = m;
    body.code = code.Finish();
    body.localCount = 5;
    abc.Body(body);
    EXPECT_EQ(bodytest::BodyText(abc, m, 5), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TryFinallyWayOutOnStack,
    ::testing::Values(
        StackFinallyCase{"finally_runs_after_the_try_and_the_walk_goes_on",
                         [](Abc& a, Code& c, Code::LabelId, Code::LabelId) { Trace(a, c, 1); },
                         "try {trace(1);}finally {trace(2);}trace(3);return;"},
        StackFinallyCase{"return_inside_the_try_leaves_through_the_finally",
                         [](Abc& a, Code& c, Code::LabelId finallyCode, Code::LabelId) {
                             auto skip = c.NewLabel();
                             // With _loc_4 true, 1 is pushed and the -1 at the end of the try is
                             // passed over. There is no value to return, so the text is a plain
                             // `return` inside the if.
                             c.GetLocal(4).IfFalse(skip).PushByte(1).Jump(finallyCode).Bind(skip);
                             Trace(a, c, 1);
                         },
                         "try {if (_loc_4){return;}trace(1);}finally {trace(2);}trace(3);return;"},
        StackFinallyCase{"return_code_placed_in_the_try_after_its_jump",
                         [](Abc& a, Code& c, Code::LabelId finallyCode, Code::LabelId returns) {
                             auto skip = c.NewLabel();
                             c.GetLocal(4).IfFalse(skip).PushByte(1).Jump(finallyCode);
                             // The return code lies in the middle of the try block, behind a jump,
                             // and is entered from the lookupswitch with number 1. It must not be
                             // written a second time as a statement of the try block between the
                             // if and trace(1).
                             c.Bind(returns).Label().ReturnVoid().Bind(skip);
                             Trace(a, c, 1);
                         },
                         "try {if (_loc_4){return;}trace(1);}finally {trace(2);}trace(3);return;", true}));

// try { trace(1); } catch (e) { trace(e); } finally { trace(2); } trace(3); in the layout
// where the catch and the finally records protect the same range, which ends after the
// try block's jump; the catch block lies between that range and the finally handler, and
// the handler takes way out 0 and jumps past the entry's pushbyte -1 into the finally code.
TEST(TryFinallySharedRange, CatchAndFinallyRebuiltTogether)
{
    Abc abc;
    uint32_t m = abc.Method({});
    Code code;
    auto entry = code.NewLabel(), finallyCode = code.NewLabel(), rethrow = code.NewLabel(), after = code.NewLabel();
    code.GetLocal(0).PushScope();
    const uint32_t from = static_cast<uint32_t>(code.Size());
    Trace(abc, code, 1);
    // Try and catch both leave through `entry`, which pushes their number; the handler brings its
    // own and enters one instruction later, at `finallyCode`. Both then arrive with one number on
    // the stack.
    code.Jump(entry);
    // Taken behind the jump, unlike in the tests above, so that the range includes it. The catch
    // handler starts exactly here, with no gap after the range.
    const uint32_t to = static_cast<uint32_t>(code.Size());
    abcasm::BodyDef body;
    body.exceptions.push_back({from, to, static_cast<uint32_t>(code.Size()), 0, Name(abc, "e")});
    CatchReadingItsScope(abc, code, 0);
    code.Jump(entry);
    // From and to are the same as in the catch record, so the range says nothing about the catch
    // block being protected. The two records are told apart by their names and by what their
    // handlers do.
    body.exceptions.push_back({from, to, static_cast<uint32_t>(code.Size()), 0, 0});
    // The exception is kept in register 3 and 0 is the way out, the table's single entry, which
    // rethrows.
    code.GetLocal(0).PushScope().CoerceA().SetLocal(3).PushByte(0).Jump(finallyCode);
    code.Bind(rethrow).Label().Pop().GetLocal(3).Throw();
    // -1 is outside the one-entry table, so the normal way takes the default. The push has to
    // stand before `finallyCode`, or the handler would arrive with two numbers.
    code.Bind(entry).PushByte(0xFF);
    code.Bind(finallyCode);
    Trace(abc, code, 2);
    // The lookupswitch uses up the copy and the number itself remains, so both `rethrow` and
    // `after` start by popping it. Neither the copy nor the pops may leave a trace in the text.
    code.Op(Opcode::Dup).LookupSwitch(after, {rethrow});
    code.Bind(after).Label().Pop();
    Trace(abc, code, 3);
    code.ReturnVoid();
    body.method = m;
    body.code = code.Finish();
    body.localCount = 5;
    abc.Body(body);
    EXPECT_EQ(bodytest::BodyText(abc, m, 5), "try {trace(1);}catch (e){trace(e);}finally {trace(2);}trace(3);return;");
}

// switch (_loc_3) { case <v>: <body> } try { trace(1); <a jump of 0> } catch (e) {...}:
// every value of the switch goes on to the code after it (no case body jumps past it); the
// jump of 0 inside the try block (a nested switch's break) is no break of that switch.
struct SwitchBeforeTryCase {
    // The table of this type passes a name generator, so the name becomes part of the test's name.
    // It has to be unique and may hold letters, digits and underscores alone.
    const char* name;
    // Must leave the stack empty and let each of its ways arrive at its end, because the try block
    // begins with the next instruction.
    std::function<void(Abc&, Code&)> switchBefore;  // ends where the try block starts
    const char* expected;
};

void PrintTo(const SwitchBeforeTryCase& c, std::ostream* os) { *os << c.name; }

class TryAfterSwitch : public ::testing::TestWithParam<SwitchBeforeTryCase> {};

TEST_P(TryAfterSwitch, JumpOfZeroInsideTheTryIsNoBreakOfTheSwitch)
{
    Abc abc;
    uint32_t m = abc.Method({});
    Code code;
    auto zero = code.NewLabel(), end = code.NewLabel();
    code.GetLocal(0).PushScope();
    GetParam().switchBefore(abc, code);
    const uint32_t from = static_cast<uint32_t>(code.Size());
    Trace(abc, code, 1);
    // The jump goes to the instruction behind it and stays inside the protected range, since the
    // range ends after it. A search for the end of the switch above must stop before the try
    // block, or this jump would look like its break.
    code.Jump(zero).Bind(zero);
    const uint32_t to = static_cast<uint32_t>(code.Size());
    code.Jump(end);
    abcasm::BodyDef body;
    body.exceptions.push_back({from, to, static_cast<uint32_t>(code.Size()), 0, Name(abc, "e")});
    CatchReadingItsScope(abc, code, 0);
    code.Bind(end).ReturnVoid();
    body.method = m;
    body.code = code.Finish();
    // Registers 0 to 3; the last one holds the value of the switch in front of the try.
    body.localCount = 4;
    abc.Body(body);
    EXPECT_EQ(bodytest::BodyText(abc, m, 4), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    EmptySwitches, TryAfterSwitch,
    ::testing::Values(
        SwitchBeforeTryCase{"lookupswitch",
                            [](Abc&, Code& c) {
                                auto after = c.NewLabel();
                                // Table and default lead to the same next instruction, so the
                                // switch chooses nothing. The expected text leaves it out
                                // altogether.
                                c.GetLocal(3).LookupSwitch(after, {after}).Bind(after);
                            },
                            "try {trace(1);}catch (e){trace(e);}return;"},
        SwitchBeforeTryCase{"strict_equals_chain_to_a_label_before_the_try",
                            [](Abc&, Code& c) {
                                auto label = c.NewLabel(), after = c.NewLabel();
                                // A strict-equals test is a case even when its body is empty, so
                                // `case 1:` remains here, while the lookupswitch of the row above
                                // disappears.
                                c.GetLocal(3).PushByte(1).Branch(Opcode::IfStrictEq, label).Jump(after);
                                c.Bind(label).Label().Bind(after);
                            },
                            "switch (_loc_3){case 1:}try {trace(1);}catch (e){trace(e);}return;"},
        SwitchBeforeTryCase{"strict_equals_chain_whose_case_runs_on_into_the_try",
                            [](Abc& a, Code& c) {
                                auto body = c.NewLabel(), after = c.NewLabel();
                                c.GetLocal(3).PushByte(1).Branch(Opcode::IfStrictEq, body).Jump(after);
                                c.Bind(body).Label();
                                // A value of 1 runs trace(0) and then goes on into the try; other
                                // values go there directly. Without a jump at its end the case has
                                // no break, and the try stays outside the switch.
                                Trace(a, c, 0);
                                c.Bind(after);
                            },
                            "switch (_loc_3){case 1:{trace(0);}}try {trace(1);}catch (e){trace(e);}return;"}),
    [](const auto& info) { return std::string(info.param.name); });

// try { <tryBody> } catch (e) { trace(4); } finally { trace(2); } trace(3); as compilers
// write it that copy the finally code (trace(2)) to every way out: the try and catch
// blocks jump to a copy the statement goes on from, a handler without name and type
// runs it and throws again, `tryBody` puts copies before its own ways out.
struct CopiedFinallyCase {
    // Printed when the row fails. The rows differ in what the try block holds; catch, handler and
    // the code after the statement are the same for all.
    const char* name;
    // `finallyCode` writes a copy of the finally code.
    std::function<void(Abc&, Code&, const std::function<void()>& finallyCode)> tryBody;
    const char* expected;
};

void PrintTo(const CopiedFinallyCase& c, std::ostream* os) { *os << c.name; }

class TryFinallyCopies : public ::testing::TestWithParam<CopiedFinallyCase> {};

TEST_P(TryFinallyCopies, TextMatches)
{
    Abc abc;
    uint32_t m = abc.Method({});
    Code code;
    auto resume = code.NewLabel();
    const uint32_t trace = Name(abc, "trace");
    // Captures by reference, which is fine because it is called only while this test body runs.
    // Going through one lambda makes the copies consist of the same instructions, and being alike
    // is how they can be known as copies.
    const std::function<void()> finallyCode = [&] { code.FindPropStrict(trace).PushByte(2).CallPropVoid(trace, 1); };
    code.GetLocal(0).PushScope();
    abcasm::BodyDef body;
    const uint32_t from = static_cast<uint32_t>(code.Size());
    GetParam().tryBody(abc, code, finallyCode);
    // Both the try and the catch block jump to `resume`, where the copy for the normal way stands.
    // The range ends behind this jump.
    code.Jump(resume);
    const uint32_t to = static_cast<uint32_t>(code.Size());
    body.exceptions.push_back({from, to, static_cast<uint32_t>(code.Size()), 0, Name(abc, "e")});
    // The caught value is stored first and the scope restored after, the other way round than in
    // the finally handler below. It becomes `var _loc_2 = e` in the catch.
    code.SetLocal(2).GetLocal(0).PushScope();
    Trace(abc, code, 4);
    code.Jump(resume);
    body.exceptions.push_back({from, to, static_cast<uint32_t>(code.Size()), 0, 0});
    // The caught exception is not stored anywhere: it stays on the stack below the finally code,
    // which leaves the stack as it was, and the throw then takes it.
    code.GetLocal(0).PushScope();
    finallyCode();
    code.Throw();
    code.Bind(resume);
    // This copy runs when try or catch end normally. It is part of the finally block in the text,
    // so trace(2) must not appear again before trace(3).
    finallyCode();
    Trace(abc, code, 3);
    code.ReturnVoid();
    body.method = m;
    body.code = code.Finish();
    body.localCount = 4;
    abc.Body(body);
    EXPECT_EQ(bodytest::BodyText(abc, m, 4), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TryFinallyCopies,
    ::testing::Values(
        CopiedFinallyCase{"finally_code_copied_after_the_statement_is_written_once",
                          [](Abc& a, Code& c, const std::function<void()>&) { Trace(a, c, 1); },
                          "try {trace(1);}catch (e){var _loc_2 = e;trace(4);}finally {trace(2);}trace(3);return;"},
        CopiedFinallyCase{"copy_before_a_return_inside_the_try_is_left_out",
                          [](Abc& a, Code& c, const std::function<void()>& finallyCode) {
                              auto skip = c.NewLabel();
                              c.GetLocal(1).IfFalse(skip);
                              // A return leaves the try here, so the copy has to run first in the
                              // bytecode. In the text the finally block does that, and keeping the
                              // copy would run trace(2) twice.
                              finallyCode();
                              c.ReturnVoid().Bind(skip);
                              Trace(a, c, 5);
                          },
                          "try {if (_loc_1){return;}trace(5);}catch (e){var _loc_2 = e;trace(4);}finally {trace(2);}"
                          "trace(3);return;"}));

// A function with an empty body, for the cases that create or call one.
uint32_t EmptyFunction(Abc& a)
{
    // Returns the method's index with its body already added. One register is enough, since
    // register 0 holds the object and nothing else is used.
    uint32_t f = a.Method({});
    Code body;
    body.ReturnVoid();
    a.Body(f, body, 1);
    return f;
}

// Names the stack, a namespace or a scope give: each written so that it names what
// the bytecode names.
INSTANTIATE_TEST_SUITE_P(
    Names, SameMeaning,
    ::testing::Values(
        MeaningCase{"function_expression_stored_in_its_scope_object_is_named",
                    [](Abc& a, Code& c) {
                        uint32_t f = EmptyFunction(a);
                        // The with scope is an empty object made for the function's own name. One
                        // function value is stored into that object and its copy is left for the
                        // assignment.
                        c.NewObject(0).Op(Opcode::PushWith).NewFunction(f).Dup();
                        // The object is fetched above the function, so they are swapped before the
                        // store. The property's name becomes the name of the function expression;
                        // the helper object itself leaves no text.
                        c.OpU30(Opcode::GetScopeObject, 1).Swap().SetProperty(Name(a, "testFunc"));
                        c.PopScope().SetLocal(1).ReturnVoid();
                    },
                    "var _loc_1 = function testFunc ()\n{\n\treturn;};return;"},
        MeaningCase{"function_literal_called_in_place_is_parenthesized",
                    [](Abc& a, Code& c) { c.NewFunction(EmptyFunction(a)).PushNull().Call(0).Pop().ReturnVoid(); },
                    "(function ()\n{\n\treturn;})();return;"},
        MeaningCase{"callproplex_calls_its_named_function",
                    [](Abc& a, Code& c) {
                        uint32_t f = Name(a, "f");
                        // callproplex takes the found object and the argument like an ordinary
                        // property call and differs in the `this` it passes. The call is written
                        // by name, as f(1).
                        c.FindPropStrict(f).PushByte(1).OpU30U30(Opcode::CallPropLex, f, 1).ReturnValue();
                    },
                    "return f(1);"},
        MeaningCase{"namespace_of_a_namespace_constant_qualifies_by_its_name",
                    [](Abc& a, Code& c) {
                        uint32_t ns = a.Namespace(0x08, "http://example.com");
                        abcasm::ScriptDef script;
                        script.init = EmptyFunction(a);
                        // The constant's value is the namespace itself, so its name `myns` can
                        // stand for the URI. The script has to be part of the file for the body's
                        // text to find that name.
                        script.traits = {abcasm::Trait::Const(Name(a, "myns"), 0, ns, 0x08, 1)};
                        a.Script(script);
                        // The namespace is pushed above the object and consumed by the name, which
                        // holds just the local part `x`.
                        c.GetLocal(1).OpU30(Opcode::PushNamespace, ns).GetProperty(a.RTQName("x")).ReturnValue();
                    },
                    "return _loc_1.myns::x;"},
        MeaningCase{"namespace_without_a_name_qualifies_through_a_qname",
                    [](Abc& a, Code& c) {
                        uint32_t ns = a.Namespace(0x08, "http://example.com");
                        // No constant has this namespace as its value, so there is no name to put
                        // before `::`. The text builds the qualified name as a value and uses it
                        // as an index.
                        c.GetLocal(1).OpU30(Opcode::PushNamespace, ns).PushByte(5).SetProperty(a.RTQName("x"));
                        c.ReturnVoid();
                    },
                    "_loc_1[new QName(new Namespace(\"http://example.com\"),\"x\")]= 5;return;"},
        MeaningCase{"qualified_late_name_of_the_scope_reads_through_this",
                    [](Abc& a, Code& c) {
                        uint32_t late = a.RTQNameL();
                        // This kind of name takes both namespace and local name from the stack, in
                        // that order. The lookup uses up one pair and leaves the object that has
                        // the property; the read then needs the pair again. The object is written
                        // as `this`.
                        c.GetLocal(1).GetLocal(2).FindPropStrict(late).GetLocal(1).GetLocal(2).GetProperty(late);
                        c.ReturnValue();
                    },
                    "return this._loc_1::[_loc_2];"},
        MeaningCase{"object_holding_a_qualified_name_kept_in_a_register_for_the_call",
                    [](Abc& a, Code& c) {
                        uint32_t f = a.RTQName("f");
                        // The object found is needed twice, for reading the function and as the
                        // `this` of the call, so a copy goes to register 5. The text needs neither
                        // the copy nor a declaration of _loc_5.
                        c.GetLocal(1).FindPropStrict(f).Dup().SetLocalGeneric(5);
                        // The stack at the call is the function and then the object from register
                        // 5. As that object is where the function was read from, this is an
                        // ordinary call of the qualified name.
                        c.GetLocal(1).GetProperty(f).GetLocal(5).Call(0).ReturnValue();
                    },
                    "return _loc_1::f();"}));

// class Foo, with its constructor and static initialiser methods.
abcasm::ClassDef ClassFoo(Abc& abc, uint32_t pkg)
{
    // The definition is returned and not added, so that a test can set traits first and then pass
    // it to abc.Class. Both methods are created without a body; the test has to give them one.
    abcasm::ClassDef cls;
    cls.name = abc.QName(pkg, "Foo");
    cls.iinit = abc.Method({});
    cls.cinit = abc.Method({});
    return cls;
}

// class Foo { var count; ... } in a script with `var counter`: setslot and getslot on
// `this` name the instance's slots, on the global object the script's variables.
TEST(SameMeaning, SlotsOfThisAndOfTheGlobalObjectAreNamed)
{
    Abc abc;
    uint32_t pkg = abc.PackageNs("");
    abcasm::ClassDef cls = ClassFoo(abc, pkg);
    // The last argument is the slot number. The instance has `count` in slot 1, while slot 1 of
    // the script below is the class, so the number says nothing without the object it is used on.
    cls.traits = {abcasm::Trait::Slot(abc.QName(pkg, "count"), 0, 0, 0, 1)};
    uint32_t foo = abc.Class(cls);
    abc.Body(cls.cinit, classtest::EmptyBody());
    abcasm::ScriptDef script;
    script.init = EmptyFunction(abc);
    script.traits = {abcasm::Trait::Class(cls.name, foo, 1), abcasm::Trait::Slot(abc.QName(pkg, "counter"), 0, 0, 0, 2)};
    abc.Script(script);
    Code code;
    code.GetLocal(0).PushScope();
    code.GetLocal(0).PushByte(5).SetSlot(1);
    // The global object is pushed twice, first as the target of the store and then to read slot 2.
    // `this` with slot 1 gives `count`, the sum follows, and setslot 2 on the remaining global
    // object gives `counter= counter+this.count`.
    code.Op(Opcode::GetGlobalScope).Op(Opcode::GetGlobalScope).GetSlot(2).GetLocal(0).GetSlot(1).Add().SetSlot(2);
    code.ReturnVoid();
    abc.Body(cls.iinit, code, 1);

    classtest::Parsed parsed(abc);
    // The checks below read the class text, so the test stops here if the built file could not be
    // parsed.
    ASSERT_TRUE(parsed.ok);
    const std::string text = parsed.RawText(0);
    EXPECT_NE(text.find("this.count= 5;counter= counter+this.count;"), std::string::npos) << text;
}

// Register 0 is the object a method runs on: `this` in an instance method, the class
// in a static method and in the static initialiser (where `this` would not compile).
TEST(SameMeaning, RegisterZeroIsThisOrTheClass)
{
    Abc abc;
    uint32_t pkg = abc.PackageNs("");
    abcasm::ClassDef cls = ClassFoo(abc, pkg);
    // One instance method and one static method, so that the same register 0 is read in three
    // kinds of code, counting the static initialiser.
    const uint32_t make = abc.Method({}), link = abc.Method({});
    cls.traits = {abcasm::Trait::Method(abc.QName(pkg, "link"), link)};
    cls.staticTraits = {abcasm::Trait::Method(abc.QName(pkg, "make"), make),
                        abcasm::Trait::Slot(abc.QName(pkg, "count"), 0, 0, 0, 1)};
    uint32_t foo = abc.Class(cls);
    abcasm::ScriptDef script;
    script.init = EmptyFunction(abc);
    script.traits = {abcasm::Trait::Class(cls.name, foo, 1)};
    abc.Script(script);
    abc.Body(cls.iinit, classtest::EmptyBody());
    const uint32_t add = Name(abc, "addCallback");
    Code instanceCode;  // addCallback("f", this);
    instanceCode.GetLocal(0).PushScope().FindPropStrict(add).PushString(abc.String("f")).GetLocal(0)
        .CallPropVoid(add, 2).ReturnVoid();
    abc.Body(link, instanceCode, 1);
    Code staticCode;  // return new Foo();
    // In a static method register 0 is the class, so constructing it has to be written with the
    // class name: new Foo(), not new this().
    staticCode.GetLocal(0).PushScope().GetLocal(0).OpU30(Opcode::Construct, 0).ReturnValue();
    abc.Body(make, staticCode, 1);
    Code initCode;  // trace(Foo);
    const uint32_t trace = Name(abc, "trace");
    // In the static initialiser the argument is the class again. The test of `trace(Foo)` would
    // fail if the register were taken for an instance.
    initCode.GetLocal(0).PushScope().FindPropStrict(trace).GetLocal(0).CallPropVoid(trace, 1).ReturnVoid();
    abc.Body(cls.cinit, initCode, 1);

    classtest::Parsed parsed(abc);
    ASSERT_TRUE(parsed.ok);
    const std::string text = parsed.RawText(0);
    EXPECT_NE(text.find("addCallback(\"f\",this);"), std::string::npos) << text;
    EXPECT_NE(text.find("return new Foo();"), std::string::npos) << text;
    EXPECT_NE(text.find("trace(Foo);"), std::string::npos) << text;
    // Covers the whole class text, including the scope set-up at the start of each body, so
    // register 0 must not slip through under its register name anywhere.
    EXPECT_EQ(text.find("_loc_0"), std::string::npos) << text;
}

// The header writes the stored parameter names; the body reads the same names (a
// repeated or empty stored name is "param" + its number in both).
TEST(SameMeaning, BodyReadsParametersByTheirHeaderNames)
{
    Abc abc;
    abcasm::MethodDef def;
    def.params = {0, 0, 0};
    // The first "t" is kept. The second repeats it and becomes param2, the third is empty and
    // becomes param3; the numbers count from 1.
    def.paramNames = {abc.String("t"), abc.String("t"), abc.String("")};
    uint32_t m = abc.Method(def);
    Code code;
    // Registers 1 to 3 hold the parameters in order, after the object in register 0. The sum
    // returns t+param2 and then param3, so a shift by one register would show in the names.
    code.GetLocal(0).PushScope().GetLocal(1).GetLocal(2).Add().GetLocal(3).Add().ReturnValue();
    abc.Body(m, code, 4);
    // The count is the object and three parameters. No `var` may appear, since parameters are
    // declared by the header.
    EXPECT_EQ(bodytest::BodyText(abc, m, 4), "return (t+param2)+param3;");
}

// Package names from a movie are written part by part in their identifier form.
TEST(SameMeaning, PackagePartsThatAreNoIdentifiersAreEscaped)
{
    Abc abc;
    // The hyphen is character 2D in hexadecimal and becomes $2D, and the part gets the prefix _$.
    // `sub` is a valid identifier and stays as it is, which shows that the parts are treated one
    // by one.
    abcasm::ClassDef cls = ClassFoo(abc, abc.PackageNs("my-pkg.sub"));
    // The superclass lies in another package, so it brings an import, where the same form is
    // needed: the blank is character 20 and becomes $20.
    cls.super = abc.QName(abc.PackageNs("other pkg"), "Base");
    abc.Class(cls);
    abc.Body(cls.iinit, classtest::EmptyBody());
    abc.Body(cls.cinit, classtest::EmptyBody());
    classtest::Parsed parsed(abc);
    ASSERT_TRUE(parsed.ok);
    const std::string text = parsed.RawText(0);
    // The package line has to be the very start of the text, which is why the position is compared
    // with 0.
    EXPECT_EQ(text.rfind("package _$my$2Dpkg.sub\n", 0), 0u) << text;
    EXPECT_NE(text.find("import _$other$20pkg.*;"), std::string::npos) << text;
}

// class Foo { static var count = 5; static var list = [1]; static var copy = [count]; ... }
TEST(SameMeaning, StaticInitialiserGivesInitialValuesAndAStaticBlock)
{
    Abc abc;
    uint32_t pkg = abc.PackageNs("");
    abcasm::ClassDef cls = ClassFoo(abc, pkg);
    uint32_t count = abc.QName(pkg, "count"), list = abc.QName(pkg, "list"), copy = abc.QName(pkg, "copy");
    // The traits are declared in the order copy, count, list, while the initialiser sets count,
    // list, copy. The difference is deliberate input for the check that initial values do not
    // depend on the order of declaration.
    cls.staticTraits = {abcasm::Trait::Slot(copy), abcasm::Trait::Slot(count), abcasm::Trait::Slot(list)};
    abc.Class(cls);
    abc.Body(cls.iinit, classtest::EmptyBody());
    Code code;
    code.GetLocal(0).PushScope();
    // A constant for a member that nothing has read yet can move into the declaration.
    code.OpU30(Opcode::FindProperty, count).PushByte(5).OpU30(Opcode::InitProperty, count);
    code.OpU30(Opcode::FindProperty, list).PushByte(1).NewArray(1).OpU30(Opcode::InitProperty, list);
    // This value reads `count`. As an initial value of `copy`, which is declared first, it would
    // be worked out before count is 5, so it has to stay a statement.
    code.OpU30(Opcode::FindProperty, copy).OpU30(Opcode::GetLex, count).NewArray(1).OpU30(Opcode::InitProperty, copy);
    Trace(abc, code, 1);
    // The second store to `count` comes after trace(1). It must not replace the initial value 5,
    // since the array in `copy` was built while count was still 5.
    code.OpU30(Opcode::FindProperty, count).PushByte(6).OpU30(Opcode::SetProperty, count);
    code.ReturnVoid();
    abcasm::BodyDef body;
    body.method = cls.cinit;
    body.code = code.Finish();
    abc.Body(body);

    classtest::Parsed parsed(abc);
    ASSERT_TRUE(parsed.ok);
    const std::string text = parsed.RawText(0);
    EXPECT_NE(text.find("static public  var count: Object = 5;"), std::string::npos) << text;
    EXPECT_NE(text.find("static public  var list: Object = [1];"), std::string::npos) << text;
    // A value that reads a member, and what follows it, stay statements, in order, in
    // the static block: `copy` comes first in the class but must see `count` set.
    EXPECT_NE(text.find("static public  var copy: Object;"), std::string::npos) << text;
    // The marker comment in the text tells the static block from other braces, so the position
    // found here serves as the starting point for the order checks below.
    const size_t block = text.find("/* static */");
    ASSERT_NE(block, std::string::npos) << text;
    EXPECT_LT(text.find("{", block), text.find("copy= [count];trace(1);count= 6;}", block)) << text;
    EXPECT_LT(block, text.find("function Foo")) << text;
    // The only function named like the class is the constructor.
    EXPECT_EQ(text.find("function Foo"), text.rfind("function Foo")) << text;
}

}  // namespace

// callmethod names the method by its dispatch id among the receiver's methods, known
// when the receiver is the object the body runs on; callstatic by its method index,
// which the trait naming that method gives (not when traits of two names claim it).
TEST(SameMeaning, MethodsCalledByNumberAreNamedWhereTheBlockTells)
{
    Abc abc;
    uint32_t pkg = abc.PackageNs("");
    abcasm::ClassDef cls = ClassFoo(abc, pkg);
    const uint32_t draw = abc.Method({}), size = abc.Method({}), shared = abc.Method({});
    abcasm::Trait drawTrait = abcasm::Trait::Method(abc.QName(pkg, "draw"), draw);
    // The dispatch id is a number of its own, separate from the method's index. callmethod uses
    // this id, callstatic the index.
    drawTrait.id = 2;
    abcasm::Trait sizeTrait = abcasm::Trait::Method(abc.QName(pkg, "size"), size);
    sizeTrait.id = 3;
    // `shared` is named `first` here and `second` in the script, which gives it two possible
    // names.
    cls.traits = {drawTrait, sizeTrait, abcasm::Trait::Method(abc.QName(pkg, "first"), shared)};
    uint32_t foo = abc.Class(cls);
    // The constructor is missing from this list because its body is the code under test, added
    // further down.
    for (uint32_t m : {draw, size, shared, cls.cinit})
        abc.Body(m, classtest::EmptyBody());
    abcasm::ScriptDef script;
    script.init = EmptyFunction(abc);
    script.traits = {abcasm::Trait::Class(cls.name, foo, 1), abcasm::Trait::Method(abc.QName(pkg, "second"), shared)};
    abc.Script(script);
    Code code;
    code.GetLocal(0).PushScope();
    // The receiver is `this`, so the class is known and id 2 is found among its traits:
    // this.draw(1).
    code.GetLocal(0).PushByte(1).OpU30U30(Opcode::CallMethod, 2, 1).Pop();
    // The same id on _loc_1, whose class is not known. Another class may have a different method
    // under that id, so the number is kept.
    code.GetLocal(1).OpU30U30(Opcode::CallMethod, 2, 0).Pop();
    // callstatic gives the method's index, which is the same whatever the receiver is. That makes
    // the name certain even on _loc_1.
    code.GetLocal(1).OpU30U30(Opcode::CallStatic, size, 0).Pop();
    // Two traits with different names point to this method, so neither can be chosen and the text
    // falls back to the number.
    code.GetLocal(1).OpU30U30(Opcode::CallStatic, shared, 0).Pop();
    code.ReturnVoid();
    abc.Body(cls.iinit, code, 2);

    classtest::Parsed parsed(abc);
    ASSERT_TRUE(parsed.ok);
    const std::string text = parsed.RawText(0);
    // The number in the last call is taken from `shared`, because the index depends on how many
    // methods were created before it.
    EXPECT_NE(text.find("this.draw(1);_loc_1.callmethod_2();_loc_1.size();_loc_1.callstatic_" +
                        std::to_string(shared) + "();"),
              std::string::npos)
        << text;
}
