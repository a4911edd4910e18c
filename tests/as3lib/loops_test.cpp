// Loop shapes that real compilers emit and whose bodies must not get lost: a body
// that ends with a jump (a break at its end) next to a real switch, loops without a
// test of their own, and loops closed by the comparison branches that an if ignores.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "method_body_fixture.h"

using abcasm::Abc;
using abcasm::Code;
using abcasm::Opcode;
using bodytest::Trace;

namespace {

struct LoopCase {
    const char* name;
    bodytest::Emit emit;
    const char* expected;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class LoopShapes : public ::testing::TestWithParam<LoopCase> {};

TEST_P(LoopShapes, KeepTheirBodies)
{
    EXPECT_EQ(bodytest::Decompile(GetParam().emit), GetParam().expected);
}

// while (_loc_1 <op> 0) { trace(1); } with the test after the body, closed by `op`.
bodytest::Emit ClosedBy(abcasm::Opcode op)
{
    return [op](Abc& a, Code& c) {
        auto test = c.NewLabel(), body = c.NewLabel();
        c.Jump(test).Bind(body).Label();
        Trace(a, c, 1);
        c.Bind(test).GetLocal(1).PushByte(0).Branch(op, body);
        c.ReturnVoid();
    };
}

INSTANTIATE_TEST_SUITE_P(
    Review, LoopShapes,
    ::testing::Values(
        // while (_loc_1 < 10) { trace(1); if (_loc_2) break; } -- the jump before the
        // test is a break, not the end of switch case bodies.
        LoopCase{"break_at_the_end_of_the_body",
                 [](Abc& a, Code& c) {
                     auto test = c.NewLabel(), body = c.NewLabel(), exit = c.NewLabel();
                     c.Jump(test).Bind(body).Label();
                     Trace(a, c, 1);
                     c.GetLocal(2).IfFalse(test).Jump(exit);
                     c.Bind(test).GetLocal(1).PushByte(10).IfLt(body);
                     c.Bind(exit).ReturnVoid();
                 },
                 "while  (_loc_1<10){trace(1);if (_loc_2){break;}}return;"},
        // for (;;) { trace(1); } -- the body jumps straight back to its label.
        LoopCase{"loop_without_a_test",
                 [](Abc& a, Code& c) {
                     auto test = c.NewLabel(), body = c.NewLabel();
                     c.Jump(test).Bind(body).Label();
                     Trace(a, c, 1);
                     c.Bind(test).Jump(body);
                     c.ReturnVoid();
                 },
                 "while  ( true ){trace(1);}return;"},
        LoopCase{"closed_by_ifeq", ClosedBy(Opcode::IfEq), "while  (_loc_1==0){trace(1);}return;"},
        LoopCase{"closed_by_ifle", ClosedBy(Opcode::IfLe), "while  (_loc_1<=0){trace(1);}return;"},
        LoopCase{"closed_by_ifgt", ClosedBy(Opcode::IfGt), "while  (_loc_1>0){trace(1);}return;"},
        LoopCase{"closed_by_ifge", ClosedBy(Opcode::IfGe), "while  (_loc_1>=0){trace(1);}return;"},
        LoopCase{"closed_by_ifstricteq", ClosedBy(Opcode::IfStrictEq), "while  (_loc_1===0){trace(1);}return;"},
        // Forward, those branches guard the code they jump over.
        LoopCase{"forward_ifgt_guards_the_code_it_jumps_over",
                 [](Abc& a, Code& c) {
                     auto skip = c.NewLabel();
                     c.GetLocal(1).PushByte(0).Branch(Opcode::IfGt, skip);
                     Trace(a, c, 1);
                     c.Bind(skip).ReturnVoid();
                 },
                 "if (!(_loc_1>0)){trace(1);}return;"},
        // A jump to a label whose target lies past the end of the enclosing block (as in
        // the case bodies of switches dispatched by ifstricteq): nothing inside the block
        // could join a loop body, so the code is written in line.
        LoopCase{"loop_test_outside_the_block",
                 [](Abc& a, Code& c) {
                     auto skip = c.NewLabel(), far = c.NewLabel();
                     c.GetLocal(1).IfFalse(skip);
                     c.Jump(far).Label();
                     Trace(a, c, 1);
                     c.Bind(skip);
                     Trace(a, c, 2);
                     c.Bind(far).ReturnVoid();
                 },
                 "if (_loc_1){trace(1);}trace(2);return;"},
        // A label walked in line and closed by a jump back is a loop without a test (the
        // branch back before that jump continues it).
        LoopCase{"label_closed_by_a_jump_back",
                 [](Abc& a, Code& c) {
                     auto top = c.NewLabel();
                     c.Bind(top).Label();
                     Trace(a, c, 1);
                     c.GetLocal(1).PushByte(0).Branch(Opcode::IfGt, top);
                     c.Jump(top).ReturnVoid();
                 },
                 "while  ( true ){trace(1);}return;"},
        // while (_loc_1 < 1 && _loc_2 < 0) -- the test at the bottom is a jump chain:
        // `a; ifnlt exit; b; iflt body`.
        LoopCase{"bottom_test_joined_by_and",
                 [](Abc& a, Code& c) {
                     auto test = c.NewLabel(), body = c.NewLabel(), exit = c.NewLabel();
                     c.Jump(test).Bind(body).Label();
                     Trace(a, c, 1);
                     c.Bind(test).GetLocal(1).PushByte(1).IfNlt(exit).GetLocal(2).PushByte(0).IfLt(body);
                     c.Bind(exit).ReturnVoid();
                 },
                 "while  ((_loc_1<1)&&(_loc_2<0)){trace(1);}return;"},
        // while (_loc_1 < 1 && (_loc_2 < 0 || _loc_3 < 0)): two branches back.
        LoopCase{"bottom_test_joined_by_and_and_or",
                 [](Abc& a, Code& c) {
                     auto test = c.NewLabel(), body = c.NewLabel(), exit = c.NewLabel();
                     c.Jump(test).Bind(body).Label();
                     Trace(a, c, 1);
                     c.Bind(test).GetLocal(1).PushByte(1).IfNlt(exit).GetLocal(2).PushByte(0).IfLt(body);
                     c.GetLocal(3).PushByte(0).IfLt(body);
                     c.Bind(exit).ReturnVoid();
                 },
                 "while  ((_loc_1<1)&&((_loc_2<0)||(_loc_3<0))){trace(1);}return;"},
        // do { trace(1); } while (_loc_1 < 1 || _loc_2) -- the first branch goes back.
        LoopCase{"do_while_test_joined_by_or",
                 [](Abc& a, Code& c) {
                     auto body = c.NewLabel();
                     c.Bind(body).Label();
                     Trace(a, c, 1);
                     c.GetLocal(1).PushByte(1).IfLt(body).GetLocal(2).IfTrue(body);
                     c.ReturnVoid();
                 },
                 "do {trace(1);}while ((_loc_1<1)||_loc_2);return;"},
        // for (; _loc_1 < 4; _loc_1++) { trace(1); } tested at the top: `L: test; branch
        // exit; body; jump L`.
        LoopCase{"tested_at_the_top",
                 [](Abc& a, Code& c) {
                     auto top = c.NewLabel(), exit = c.NewLabel();
                     c.Bind(top).Label().GetLocal(1).PushByte(4).IfNlt(exit);
                     Trace(a, c, 1);
                     c.OpU30(Opcode::IncLocalI, 1).Jump(top);
                     c.Bind(exit).ReturnVoid();
                 },
                 "while  (_loc_1<4){trace(1);_loc_1++;}return;"},
        // A branch from inside such a loop to its exit is a break, not an if body cut at
        // the loop's end.
        LoopCase{"branch_out_of_the_loop_is_a_break",
                 [](Abc& a, Code& c) {
                     auto top = c.NewLabel(), exit = c.NewLabel();
                     c.Bind(top).Label().GetLocal(1).PushByte(4).IfNlt(exit);
                     Trace(a, c, 0);
                     c.GetLocal(2).IfFalse(exit);
                     Trace(a, c, 1);
                     c.Jump(top);
                     c.Bind(exit).ReturnVoid();
                 },
                 "while  (_loc_1<4){trace(0);if (!_loc_2){break;}trace(1);}return;"}));

// A switch right after such a loop is still rebuilt as a switch: its dispatch code
// never branches back to the first case label.
TEST(LoopShapes, SwitchAfterALoopStaysASwitch)
{
    std::string text = bodytest::Decompile([](Abc& a, Code& c) {
        auto test = c.NewLabel(), body = c.NewLabel(), exit = c.NewLabel();
        c.Jump(test).Bind(body).Label();
        Trace(a, c, 1);
        c.GetLocal(2).IfFalse(test).Jump(exit);
        c.Bind(test).GetLocal(1).PushByte(10).IfLt(body);
        c.Bind(exit);

        Code::LabelId dispatch = c.NewLabel(), end = c.NewLabel(), lookup = c.NewLabel();
        Code::LabelId case0 = c.NewLabel(), case1 = c.NewLabel();
        c.Jump(dispatch);
        c.Bind(case0).Label();
        Trace(a, c, 5);
        c.Jump(end);
        c.Bind(case1).Label();
        Trace(a, c, 6);
        c.Jump(end);
        c.Bind(dispatch);
        auto next = c.NewLabel();
        c.PushShort(7).GetLocal(3).IfStrictNe(next).PushShort(0).Jump(lookup);
        c.Bind(next).PushShort(1).Jump(lookup);
        c.Bind(lookup).LookupSwitch(case1, {case0, case1});
        c.Bind(end).ReturnVoid();
    });
    EXPECT_EQ(text,
              "while  (_loc_1<10){trace(1);if (_loc_2){break;}}"
              "switch (_loc_3){case 7:{trace(5);break;}default :{trace(6);break;}}return;");
}

}  // namespace
