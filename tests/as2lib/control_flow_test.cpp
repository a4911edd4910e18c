// Control structures rebuilt from branches: if / else if / else, while, do-while, for-in,
// switch, with, try/catch/finally, conditional and short-circuit values, break and
// continue, ActionScript 2 classes and interfaces; and hostile branch layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "ActionFixtures.h"

using namespace asmh;

namespace {

Asm Trace(const char* text) {
    Asm a;
    a.push({Str(text)}).op(kActionTrace);
    return a;
}

// if (cond) { then } [else { otherwise }] as the compiler lays it out: the negated test
// jumps over the then part, which ends with a jump over the else part.
Asm If(const Asm& cond, const Asm& then, const Asm* otherwise = nullptr) {
    Asm thenPart = then;
    if (otherwise) thenPart.jump(static_cast<int16_t>(otherwise->size()));
    Asm a;
    a.raw(cond).op(kActionNot).iff(static_cast<int16_t>(thenPart.size())).raw(thenPart);
    if (otherwise) a.raw(*otherwise);
    return a;
}

// while (cond) { body }: the negated test jumps past the closing backward jump.
Asm While(const Asm& cond, const Asm& body) {
    Asm head;
    head.raw(cond).op(kActionNot);
    Asm a;
    int bodyLength = body.size() + 5;
    a.raw(head).iff(static_cast<int16_t>(bodyLength)).raw(body).jump(static_cast<int16_t>(-(head.size() + 5 + bodyLength)));
    return a;
}

Asm Less(const char* var, int value) {
    Asm a = Get(var);
    a.push({Int(value)}).op(kActionLess2);
    return a;
}

class Structure : public ::testing::TestWithParam<Case> {};

TEST_P(Structure, RebuildsExactText) {
    Asm a = GetParam().code;
    a.end();
    EXPECT_EQ(Decompile(a), GetParam().expected);
}

Asm Seq(std::initializer_list<Asm> parts) {
    Asm a;
    for (const Asm& p : parts) a.raw(p);
    return a;
}

const Asm kThen = Trace("y");
const Asm kElse = Trace("n");

Asm ElseIfChain() {
    Asm last = If(Get("b"), Trace("b"), &kElse);
    return If(Get("a"), Trace("a"), &last);
}

Asm IncrementI() {
    Asm a;
    a.push({Str("i")}).raw(Get("i")).op(kActionIncrement).op(kActionSetVariable);
    return a;
}

Asm DoWhile() {
    Asm body = Seq({Trace("d"), IncrementI()});
    Asm cond = Less("i", 3);
    Asm a = Seq({body, cond});
    a.iff(static_cast<int16_t>(-(body.size() + cond.size() + 5)));
    return a;
}

// do { i++; [if (a)] continue; trace("x"); } while (i < 3): the continue jumps to the
// test (in an if block it is the jump over the else part that the rest of the body is).
Asm DoWhileWithContinue(bool inIf) {
    const Asm rest = Trace("x");
    Asm jump;
    jump.jump(static_cast<int16_t>(rest.size()));
    Asm body = IncrementI();
    body.raw(inIf ? If(Get("a"), jump) : jump).raw(rest);
    Asm a = Seq({body, Less("i", 3)});
    a.iff(static_cast<int16_t>(-(a.size() + 5)));
    return a;
}

// while (i < 3) { while (j < 2) { break <outer or inner>; } i++; }: the break leaves
// both loops, or the inner one (its end is where the outer one's step starts).
Asm BreakOutOfTwoLoops(bool outer) {
    Asm a;
    a.at("outer").raw(Less("i", 3)).op(kActionNot).iffTo("end");
    a.at("inner").raw(Less("j", 2)).op(kActionNot).iffTo("innerEnd").jumpTo(outer ? "end" : "innerEnd").jumpTo("inner");
    a.at("innerEnd").raw(IncrementI()).jumpTo("outer").at("end");
    return a;
}

// for (; i < 3; i++) { while (j < 2) { continue <outer>; } trace("x"); }: the step the
// outer loop's continue goes to stays in its header (at the end of the body the
// continue would skip it).
Asm ContinueOfTheOuterLoopFromAnInnerOne() {
    Asm a;
    a.at("outer").raw(Less("i", 3)).op(kActionNot).iffTo("end");
    a.at("inner").raw(Less("j", 2)).op(kActionNot).iffTo("innerEnd").jumpTo("step").jumpTo("inner");
    a.at("innerEnd").raw(Trace("x"));
    a.at("step").raw(IncrementI()).jumpTo("outer").at("end");
    return a;
}

// for (; i < 3; i++) { if (a) { trace("y"); } else { continue; } }: the else part's
// continue jumps to the step right after it.
Asm ContinueAsAnElsePart() {
    Asm a;
    a.at("top").raw(Less("i", 3)).op(kActionNot).iffTo("end");
    a.raw(Get("a")).op(kActionNot).iffTo("else").raw(Trace("y")).jumpTo("step").at("else").jumpTo("step");
    a.at("step").raw(IncrementI()).jumpTo("top").at("end");
    return a;
}

// while (i < 3) { if (a) { trace("y"); } else { continue; } trace("z"); i++; }: the
// continue ends the else part and goes to the loop's closing jump.
Asm ContinueEndingAnElsePart() {
    Asm a;
    a.at("top").raw(Less("i", 3)).op(kActionNot).iffTo("end");
    a.raw(Get("a")).op(kActionNot).iffTo("else").raw(Trace("y")).jumpTo("rest").at("else").jumpTo("back");
    a.at("rest").raw(Trace("z")).raw(IncrementI()).at("back").jumpTo("top").at("end");
    return a;
}

Asm SwitchOn(const char* subject, const Asm& c0, const Asm& c12 = Trace("c12"), const Asm& d = Trace("d")) {
    // switch (subject) { case 0: <c0> break; case 1: case 2: trace("c12"); break; default: trace("d"); }
    const int c0Len = c0.size() + 5, c12Len = c12.size() + 5, dLen = d.size();
    Asm test1;
    test1.push({Reg(0), Int(1)}).op(kActionStrictEquals);
    Asm test2;
    test2.push({Reg(0), Int(2)}).op(kActionStrictEquals);
    const int jumpDefault = 5;
    // Offsets of the If records count from their ends.
    const int afterTests = test1.size() + 5 + test2.size() + 5 + jumpDefault;
    Asm a = Get(subject);
    a.store(0).push({Int(0)}).op(kActionStrictEquals);
    a.iff(static_cast<int16_t>(afterTests));
    a.raw(test1).iff(static_cast<int16_t>(test2.size() + 5 + jumpDefault + c0Len));
    a.raw(test2).iff(static_cast<int16_t>(jumpDefault + c0Len));
    a.jump(static_cast<int16_t>(c0Len + c12Len));
    a.raw(c0).jump(static_cast<int16_t>(c12Len + dLen));
    a.raw(c12).jump(static_cast<int16_t>(dLen));
    a.raw(d);
    return a;
}

Asm Switch() { return SwitchOn("i", Trace("c0")); }

Asm With() {
    Asm body = Trace("w");
    Asm a = Get("mc");
    a.rec(kActionWith, {static_cast<uint8_t>(body.size()), 0}).raw(body);
    return a;
}

Asm TryCatchFinally() {
    Asm tryBody = Trace("t");
    Asm catchBody = Trace("c");
    Asm finallyBody = Trace("f");
    tryBody.jump(static_cast<int16_t>(catchBody.size()));
    return TryRecord(0x03, tryBody, catchBody, finallyBody);
}

// x = a ? "y" : "n";
Asm Conditional() { return ConditionalAssignment("x", Get("a"), "y", "n"); }

Asm ShortCircuit(bool isAnd) {
    // x = a && b;  /  x = a || b;
    Asm rest;
    rest.op(kActionPop).raw(Get("b"));
    Asm a;
    a.push({Str("x")}).raw(Get("a")).op(kActionPushDuplicate);
    if (isAnd) a.op(kActionNot);
    a.iff(static_cast<int16_t>(rest.size())).raw(rest).op(kActionSetVariable);
    return a;
}

Asm BreakAndContinue() {
    // while (i < 9) { if (i == 5) break; if (i == 2) continue; trace(i); }
    // The body's jumps: break goes past the loop's closing jump, continue back to the test.
    Asm head = Less("i", 9);
    head.op(kActionNot);
    Asm traceI = Get("i");
    traceI.op(kActionTrace);
    // Lay out the body first with placeholder offsets, then fix them.
    auto eq = [](int v) {
        Asm c = Get("i");
        c.push({Int(v)}).op(kActionEquals2).op(kActionNot);
        return c;
    };
    Asm test5 = eq(5), test2 = eq(2);
    const int bodyLength = (test5.size() + 5 + 5) + (test2.size() + 5 + 5) + traceI.size();
    const int loopLength = head.size() + 5 + bodyLength + 5;
    Asm body;
    body.raw(test5).iff(5);
    int afterBreakJump = body.size() + 5;
    body.jump(static_cast<int16_t>(bodyLength - afterBreakJump + 5));  // past the closing jump
    body.raw(test2).iff(5);
    int afterContinueJump = head.size() + 5 + body.size() + 5;
    body.jump(static_cast<int16_t>(-afterContinueJump));  // back to the test
    body.raw(traceI);
    Asm a;
    a.raw(head).iff(static_cast<int16_t>(bodyLength + 5)).raw(body).jump(static_cast<int16_t>(-loopLength));
    return a;
}

Asm EndlessLoopWithBreak() {
    // for (;;) { trace("e"); if (i < 2) ... else break; } : the body ends in a jump back to its start.
    Asm breakJump;
    breakJump.jump(5);  // over the closing backward jump
    Asm body = Trace("e");
    body.raw(Less("i", 2)).iff(static_cast<int16_t>(breakJump.size())).raw(breakJump);
    Asm a = body;
    a.jump(static_cast<int16_t>(-(body.size() + 5)));
    return a;
}

Asm DoWhileWithBreak() {
    // do { if (i > 2) break; i++; } while (true);
    Asm rest = IncrementI();
    rest.push({Bool(1)});
    Asm test = Get("i");
    test.push({Int(2)}).op(kActionGreater).op(kActionNot);
    Asm body = test;
    body.iff(5).jump(static_cast<int16_t>(rest.size() + 5)).raw(rest);
    Asm a = body;
    a.iff(static_cast<int16_t>(-(body.size() + 5)));
    return a;
}

Asm ForInWithBreak(bool after = true) {
    // for (key in map) { if (key == "b") break; trace(key); }  with the SWF 6 drain after the loop.
    Asm a = Get("map");
    a.op(kActionEnumerate2);
    Asm head;
    head.store(0).push({Null()}).op(kActionEquals2);
    Asm drain;
    drain.push({Null()}).op(kActionEquals2).op(kActionNot).iff(-11);
    Asm tail = Get("key");
    tail.op(kActionTrace);
    Asm test = Get("key");
    test.push({Str("b")}).op(kActionStrictEquals).op(kActionNot);
    Asm body;
    body.push({Str("key"), Reg(0)}).op(kActionSetVariable).raw(test).iff(5);
    const int breakAt = body.size() + 5;
    const int bodyLength = breakAt + tail.size();
    body.jump(static_cast<int16_t>(bodyLength - breakAt + 5)).raw(tail);
    a.raw(head).iff(static_cast<int16_t>(body.size() + 5 + drain.size())).raw(body);
    a.jump(static_cast<int16_t>(-(head.size() + 5 + body.size() + 5))).raw(drain);
    if (after) a.raw(Trace("after"));
    return a;
}

// do { trace("d"); i++; } while (i < 3 && i != 5); the second operand ends in a Not of
// its own, right before the loop's branch.
Asm DoWhileOnAnAndChain() {
    Asm a;
    a.at("top").raw(Trace("d")).raw(IncrementI()).raw(Less("i", 3));
    a.op(kActionPushDuplicate).op(kActionNot).iffTo("test").op(kActionPop);
    a.raw(Get("i")).push({Int(5)}).op(kActionEquals2).op(kActionNot).at("test").iffTo("top");
    return a;
}

// while (i < 3) { trace("w"); i++; } as the whole try body: its jump back is the last
// record of the body, and no jump over handlers.
Asm LoopEndingATryBody() {
    Asm body;
    body.at("top").raw(Less("i", 3)).op(kActionNot).iffTo("end").raw(Trace("w")).raw(IncrementI()).jumpTo("top");
    body.at("end");
    return TryRecord(0x02, body, Asm(), Trace("f"));
}

// while (i < 3 && j < 2) { trace("w"); i++; } with each operand tested by a branch of
// its own to the loop's end; switch (0) { default: } leaves a jump to the next record.
Asm LoopTestInTwoBranches() {
    Asm a;
    a.at("top").raw(Less("i", 3)).op(kActionNot).iffTo("end").raw(Less("j", 2)).op(kActionNot).iffTo("end");
    a.raw(Trace("w")).raw(IncrementI()).jumpTo("top").at("end");
    a.push({Int(0)}).store(0).op(kActionPop).jump(0);
    return a;
}

// for (; i < 2; i++) { switch (0) { case 2: } } with the case's If and the jump past the
// tests both going to the loop's step, right after them.
Asm EmptySwitchEndingALoopBody() {
    Asm a;
    a.at("top").raw(Less("i", 2)).op(kActionNot).iffTo("end");
    a.push({Int(0)}).store(0).push({Int(2)}).op(kActionStrictEquals).iffTo("step").jumpTo("step");
    a.at("step").raw(IncrementI()).jumpTo("top").at("end");
    return a;
}

// for (a = 0; a < 1; a = a + 1) { for (b = 0; b < 2; b = b + 1) { v = 0; continue; } }
// with the locals in registers: the continue is a jump to the next record, the inner
// loop's step, after a stored and dropped value (no switch without cases).
Asm ContinueJumpingToTheNextRecordStep() {
    auto forLoop = [](uint8_t reg, int bound, const Asm& body, const std::string& name) {
        Asm a;
        a.push({Int(0)}).store(reg).op(kActionPop).at(name + "top");
        a.push({Reg(reg), Int(bound)}).op(kActionLess2).op(kActionNot).iffTo(name + "end").raw(body);
        a.push({Reg(reg), Int(1)}).op(kActionAdd2).store(reg).op(kActionPop).jumpTo(name + "top").at(name + "end");
        return a;
    };
    Asm inner = forLoop(3, 2, Asm().push({Int(0)}).store(1).op(kActionPop).jump(0), "inner");
    return DefineFunction2("f", 4, 0, 0, {}, forLoop(2, 1, inner, "outer"));
}

const Case kStructures[] = {
    {"continue_jumping_to_the_next_record_step", ContinueJumpingToTheNextRecordStep(),
     "function f() {\r\n\tvar _local2 = 0;\r\n\twhile((_local2<1)){\r\n\t\t\tvar _local3 = 0;\r\n"
     "\t\t\twhile((_local3<2)){\r\n\t\t\t\t\tvar _local1 = 0;\r\n\t\t\t\t\t_local3 = _local3 + 1;\r\n"
     "\t\t\t\t}\r\n\t\t\t_local2 = _local2 + 1;\r\n\t\t}\r\n};\r\n"},
    {"empty_switch_ending_a_loop_body", EmptySwitchEndingALoopBody(),
     "while((i<2)){\r\n\t\tswitch (0) {\r\n\t\t\tcase 2:\r\n\t\t}\r\n\t\ti++;\r\n\t}\r\n"},
    {"loop_test_in_two_branches", DefineFunction("f", {}, LoopTestInTwoBranches()),
     "function f() {\r\n\twhile((i<3)){\r\n\t\t\tif(!(j<2)){\r\n\t\t\t\tbreak;\r\n\t\t\t}\r\n"
     "\t\t\ttrace (\"w\");\r\n\t\t\ti++;\r\n\t\t}\r\n };// End of function\r\n"},
    {"do_while_on_an_and_chain", DoWhileOnAnAndChain(),
     "do {\r\n\ttrace (\"d\");\r\n\ti++;\r\n} while((i<3)&&!(i==5));\r\n"},
    {"do_while_on_an_and_chain_ending_a_try_body", TryRecord(0x02, DoWhileOnAnAndChain(), Asm(), Trace("f")),
     "try {\r\ndo {\r\n\t\ttrace (\"d\");\r\n\t\ti++;\r\n\t} while((i<3)&&!(i==5));\r\n}\r\n"
     "finally {\r\n\ttrace (\"f\");\r\n}\r\n"},
    {"loop_ending_a_try_body", LoopEndingATryBody(),
     "try {\r\n\twhile((i<3)){\r\n\t\t\ttrace (\"w\");\r\n\t\t\ti++;\r\n\t\t}\r\n}\r\n"
     "finally {\r\n\ttrace (\"f\");\r\n}\r\n"},
    {"endless_loop_with_break", EndlessLoopWithBreak(),
     "while(true){\r\n\ttrace (\"e\");\r\n\tif(i>=2){\r\n\t\tbreak;\r\n\t}\r\n}\r\n"},
    {"do_while_with_break", DoWhileWithBreak(),
     "do {\r\n\tif((i > 2)){\r\n\t\tbreak;\r\n\t}\r\n\ti++;\r\n} while(true);\r\n"},
    {"for_in_with_break", ForInWithBreak(),
     "for(key in map){\r\n\tif(key===\"b\"){\r\n\t\tbreak;\r\n\t}\r\n\ttrace (key);\r\n\t}\r\ntrace (\"after\");\r\n"},
    {"if", If(Get("a"), kThen), "if(a){\r\n\ttrace (\"y\");\r\n}\r\n"},
    {"if_else", If(Get("a"), kThen, &kElse), "if(a){\r\n\ttrace (\"y\");\r\n } else {\r\n\ttrace (\"n\");\r\n}\r\n"},
    {"else_if_chain", ElseIfChain(),
     "if(a){\r\n\ttrace (\"a\");\r\n } else if (b){\r\n\ttrace (\"b\");\r\n } else {\r\n\ttrace (\"n\");\r\n}\r\n"},
    {"if_followed_by_more_in_an_else_part_stays_inside_it",
     [] {
         const Asm otherwise = Seq({If(Get("b"), Trace("b")), Trace("n")});
         return If(Get("a"), Trace("a"), &otherwise);
     }(),
     "if(a){\r\n\ttrace (\"a\");\r\n } else {\r\n\tif(b){\r\n\t\ttrace (\"b\");\r\n\t}\r\n\ttrace (\"n\");\r\n}\r\n"},
    {"if_comparison", If(Less("i", 3), kThen), "if((i<3)){\r\n\ttrace (\"y\");\r\n}\r\n"},
    {"if_condition_starting_with_a_group",
     Seq({Get("o"), Asm().push({Int(3)}).op(kActionGetMember).push({Int(1)}).op(kActionEquals2).iff(static_cast<int16_t>(kThen.size())), kThen}),
     "if((o[3])!=1){\r\n\ttrace (\"y\");\r\n}\r\n"},
    {"nested_if", If(Get("a"), If(Get("b"), kThen)), "if(a){\r\n\tif(b){\r\n\t\ttrace (\"y\");\r\n\t}\r\n}\r\n"},
    {"while", While(Less("i", 2), Seq({Trace("w"), IncrementI()})),
     "while((i<2)){\r\n\t\ttrace (\"w\");\r\n\t\ti++;\r\n\t}\r\n"},
    {"do_while_with_continue_in_an_if", DoWhileWithContinue(true),
     "do {\r\n\ti++;\r\n\tif(a){\r\n\t } else {\r\n\t\ttrace (\"x\");\r\n\t}\r\n} while((i<3));\r\n"},
    {"continue_in_nested_ifs_of_a_do_while",
     [] {
         Asm jump;
         jump.jump(static_cast<int16_t>(Trace("x").size()));
         Asm body = Seq({IncrementI(), If(Get("a"), If(Get("b"), jump)), Trace("x"), Less("i", 3)});
         return body.iff(static_cast<int16_t>(-(body.size() + 5)));
     }(),
     "do {\r\n\ti++;\r\n\tif(a){\r\n\t\tif(b){\r\n\t\t\tcontinue;\r\n\t\t}\r\n\t}\r\n\ttrace (\"x\");\r\n} while((i<3));\r\n"},
    {"do_while_with_continue", DoWhileWithContinue(false),
     "do {\r\n\ti++;\r\n\tcontinue;\r\n\ttrace (\"x\");\r\n} while((i<3));\r\n"},
    {"break_out_of_the_inner_loop_before_the_outer_step", BreakOutOfTwoLoops(false),
     "while((i<3)){\r\n\t\twhile((j<2)){\r\n\t\t\t\tbreak;\r\n\t\t\t}\r\n\t\ti++;\r\n\t}\r\n"},
    {"break_out_of_two_loops_names_the_outer_loop", BreakOutOfTwoLoops(true),
     "label1: while((i<3)){\r\n\t\twhile((j<2)){\r\n\t\t\t\tbreak label1;\r\n\t\t\t}\r\n\t\ti++;\r\n\t}\r\n"},
    {"continue_of_the_outer_loop_from_an_inner_one_keeps_the_step", ContinueOfTheOuterLoopFromAnInnerOne(),
     "label1: for(;((i<3));i++){\r\n\t\twhile((j<2)){\r\n\t\t\t\tcontinue label1;\r\n\t\t\t}\r\n\t\ttrace (\"x\");\r\n\t}\r\n"},
    {"continue_as_an_else_part", ContinueAsAnElsePart(),
     "while((i<3)){\r\n\t\tif(a){\r\n\t\t\ttrace (\"y\");\r\n\t\t } else {\r\n\t\t}\r\n\t\ti++;\r\n\t}\r\n"},
    {"continue_ending_an_else_part", ContinueEndingAnElsePart(),
     "while((i<3)){\r\n\t\tif(a){\r\n\t\t\ttrace (\"y\");\r\n\t\t } else {\r\n\t\t\tcontinue;\r\n\t\t}\r\n"
     "\t\ttrace (\"z\");\r\n\t\ti++;\r\n\t}\r\n"},
    {"do_while", DoWhile(), "do {\r\n\ttrace (\"d\");\r\n\ti++;\r\n} while((i<3));\r\n"},
    {"for_in", ForIn(), "for(key in map){\r\n\t\ttrace (key);\r\n\t}\r\n"},
    {"switch", Switch(),
     "switch (i) {\r\n\tcase 0:\r\n\t\ttrace (\"c0\");\r\n\t\tbreak;\r\n\tcase 1:\r\n\tcase 2:\r\n"
     "\t\ttrace (\"c12\");\r\n\t\tbreak;\r\n\tdefault:\r\n\t\ttrace (\"d\");\r\n}\r\n"},
    {"switch_in_a_case", SwitchOn("i", SwitchOn("j", Trace("c0"))),
     "switch (i) {\r\n\tcase 0:\r\n\t\tswitch (j) {\r\n\t\t\tcase 0:\r\n\t\t\t\ttrace (\"c0\");\r\n"
     "\t\t\t\tbreak;\r\n\t\t\tcase 1:\r\n\t\t\tcase 2:\r\n\t\t\t\ttrace (\"c12\");\r\n"
     "\t\t\t\tbreak;\r\n\t\t\tdefault:\r\n\t\t\t\ttrace (\"d\");\r\n\t\t}\r\n\t\tbreak;\r\n"
     "\tcase 1:\r\n\tcase 2:\r\n\t\ttrace (\"c12\");\r\n\t\tbreak;\r\n\tdefault:\r\n"
     "\t\ttrace (\"d\");\r\n}\r\n"},
    {"with", With(), "with (mc) {\r\n\ttrace (\"w\");\r\n}\r\n"},
    {"try_catch_finally", TryCatchFinally(),
     "try {\r\n\ttrace (\"t\");\r\n}\r\ncatch(e){\r\n\ttrace (\"c\");\r\n}\r\nfinally {\r\n\ttrace (\"f\");\r\n}\r\n"},
    {"conditional_value", Conditional(), "x=a?\"y\":\"n\";\r\n"},
    {"and_value", ShortCircuit(true), "x=a&&b;\r\n"},
    {"or_value", ShortCircuit(false), "x=a||b;\r\n"},
    {"break_and_continue", BreakAndContinue(),
     "while((i<9)){\r\n\t\tif(i==5){\r\n\t\t\tbreak;\r\n\t\t}\r\n\t\tif(i==2){\r\n\t\t\tcontinue;\r\n\t\t}\r\n"
     "\t\ttrace (i);\r\n\t}\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Branches, Structure, ::testing::ValuesIn(kStructures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

std::vector<uint8_t> Function2Record(uint8_t registers, uint8_t flags1, std::initializer_list<std::pair<uint8_t, const char*>> params,
                                     int bodySize, const char* name = "") {
    std::vector<uint8_t> data = CStr(name);
    PutU16(data, static_cast<unsigned>(params.size()));
    data.push_back(registers);
    data.push_back(flags1);
    data.push_back(0);
    for (const auto& p : params) {
        data.push_back(p.first);
        auto s = CStr(p.second);
        data.insert(data.end(), s.begin(), s.end());
    }
    PutU16(data, static_cast<unsigned>(bodySize));
    return data;
}

Asm GlobalMember(const char* name) {
    Asm a = Get("_global");
    a.push({Str(name)}).op(kActionGetMember);
    return a;
}

// The guard "if (!_global.Name)" around a class or interface set-up block, as the
// ActionScript 2 compiler lays it out: the block ends with a call whose result the
// Pop at the branch target discards.
Asm Guarded(const char* name, const Asm& setup) {
    Asm a = GlobalMember(name);
    a.op(kActionNot).op(kActionNot).iff(static_cast<int16_t>(setup.size())).raw(setup).op(kActionPop).end();
    return a;
}

// class C extends B { var v; function C(a) { v = a; } function m(p) { <method> } } as
// the ActionScript 2 compiler lays it out: this preloaded in register 1 of both.
std::string ClassWithMethod(const Asm& methodBody) {
    Asm ctorBody;
    ctorBody.push({Reg(1), Str("v"), Reg(2)}).op(kActionSetMember);
    Asm setup = Get("_global");
    setup.push({Str("C")}).rec(kActionDefineFunction2, Function2Record(3, 0x01, {{2, "a"}}, ctorBody.size())).raw(ctorBody);
    setup.store(1).op(kActionSetMember);
    setup.raw(GlobalMember("C")).raw(Get("B")).op(kActionExtends);
    setup.push({Reg(1), Str("prototype")}).op(kActionGetMember).store(2).op(kActionPop);
    setup.push({Reg(2), Str("m")})
        .rec(kActionDefineFunction2, Function2Record(4, 0x01, {{2, "p"}}, methodBody.size()))
        .raw(methodBody)
        .op(kActionSetMember);
    setup.push({Int(1), Null()}).raw(GlobalMember("C")).push({Str("prototype")}).op(kActionGetMember);
    setup.push({Int(3), Str("ASSetPropFlags")}).op(kActionCallFunction);
    return Decompile(Guarded("C", setup));
}

struct ClassCase {
    const char* name;
    Asm method;
    const char* fields;  // declared after v, from what the method reads of this
    const char* methodText;
};

void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

class ClassRebuild : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ClassRebuild, MethodTextMeansTheBytecode) {
    EXPECT_EQ(ClassWithMethod(GetParam().method),
              std::string("class C extends B{\r\n\tvar v;\r\n") + GetParam().fields +
                  "\tfunction C(a) {\r\n\t\tv=a;\r\n\t };// End of function\r\n" + GetParam().methodText + "}\r\n");
}

// var c = this.kids[p]; c.owner = this; p.n = 1; (c in register 3)
Asm MembersOfLocalsAndParameters() {
    Asm a;
    a.push({Reg(1), Str("kids")}).op(kActionGetMember).push({Reg(2)}).op(kActionGetMember).store(3).op(kActionPop);
    a.push({Reg(3), Str("owner"), Reg(1)}).op(kActionSetMember);
    a.push({Reg(2), Str("n"), Int(1)}).op(kActionSetMember);
    return a;
}

// this.__get__x() / this.__set__x(v) calls, with <object> as the receiver:
// x = 2; trace(x); trace(x++); ++x;
Asm AccessorCalls(const Asm& object) {
    Asm get;
    get.push({Int(0)}).raw(object).push({Str("__get__x")}).op(kActionCallMethod);
    auto set = [&](const Asm& value) {
        Asm a = value;
        a.push({Int(1)}).raw(object).push({Str("__set__x")}).op(kActionCallMethod).op(kActionPop);
        return a;
    };
    Asm a = set(Asm().push({Int(2)}));
    a.raw(get).op(kActionTrace);
    a.raw(get).raw(set(Asm().raw(get).op(kActionIncrement))).op(kActionTrace);
    a.raw(set(Asm().raw(get).op(kActionIncrement)));
    return a;
}

// p.f = function () { this.n = 1; trace(this.n); } inside a method
Asm FunctionLiteralInAMethod() {
    Asm inner;
    inner.push({Reg(1), Str("n"), Int(1)}).op(kActionSetMember).push({Reg(1), Str("n")}).op(kActionGetMember).op(kActionTrace);
    Asm a;
    a.push({Reg(2), Str("f")}).rec(kActionDefineFunction2, Function2Record(2, 0x01, {}, inner.size())).raw(inner);
    a.op(kActionSetMember);
    return a;
}

const ClassCase kClassMethods[] = {
    {"method_body_and_field", Trace("m"), "", "\tfunction m(p) {\r\n\t\ttrace (\"m\");\r\n\t};\r\n"},
    {"members_of_locals_and_parameters_are_assigned", MembersOfLocalsAndParameters(), "\tvar kids;\r\n",
     "\tfunction m(p) {\r\n\t\tvar _local2 = kids[p];\r\n\t\t_local2.owner=this;\r\n\t\tp.n=1;\r\n\t};\r\n"},
    {"member_of_this_set_in_a_method_is_no_local", Asm().push({Reg(1), Str("message"), Reg(2)}).op(kActionSetMember),
     "\tvar message;\r\n", "\tfunction m(p) {\r\n\t\tmessage=p;\r\n\t};\r\n"},
    {"member_named_like_a_parameter_keeps_this",
     Asm().push({Reg(1), Str("p"), Reg(2)}).op(kActionSetMember).push({Int(0), Reg(1), Str("p")}).op(kActionCallMethod)
         .op(kActionPop).push({Reg(1), Str("p")}).op(kActionGetMember).op(kActionTrace)
         .push({Int(1), Int(1), Reg(1), Str("__set__p")}).op(kActionCallMethod).op(kActionPop),
     "\tvar p;\r\n", "\tfunction m(p) {\r\n\t\tthis.p=p;\r\n\t\tthis.p();\r\n\t\ttrace (this.p);\r\n\t\tthis.p = 1;\r\n\t};\r\n"},
    {"function_literal_in_a_method_keeps_its_own_this", FunctionLiteralInAMethod(), "",
     "\tfunction m(p) {\r\n\t\tp.f=function (){\t\t\tthis.n=1;\r\n\t\t\ttrace (this.n);\r\n\t\t};\r\n\t};\r\n"},
    {"parameter_stays_in_scope_after_a_function_literal",
     FunctionLiteralInAMethod().push({Reg(1), Str("p"), Reg(2)}).op(kActionSetMember), "\tvar p;\r\n",
     "\tfunction m(p) {\r\n\t\tp.f=function (){\t\t\tthis.n=1;\r\n\t\t\ttrace (this.n);\r\n\t\t};\r\n"
     "\t\tthis.p=p;\r\n\t};\r\n"},
    {"accessors_of_this_read_and_assign_the_property", AccessorCalls(Asm().push({Reg(1)})), "",
     "\tfunction m(p) {\r\n\t\tx = 2;\r\n\t\ttrace (x);\r\n\t\ttrace (x++);\r\n\t\t++x;\r\n\t};\r\n"},
    {"accessors_of_a_parameter_read_and_assign_its_property", AccessorCalls(Asm().push({Reg(2)})), "",
     "\tfunction m(p) {\r\n\t\tp.x = 2;\r\n\t\ttrace (p.x);\r\n\t\ttrace (p.x++);\r\n\t\t++p.x;\r\n\t};\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Methods, ClassRebuild, ::testing::ValuesIn(kClassMethods),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClassHeader, PrototypeMadeByNewNamesTheSuperclass) {
    // _global.C = function () {}; C.prototype = new B(); as SWF 6 compilers lay out
    // class C extends B
    Asm setup = Get("_global");
    setup.push({Str("C")}).rec(kActionDefineFunction2, Function2Record(1, 0, {}, 0)).store(1).op(kActionSetMember);
    setup.push({Reg(1), Str("prototype"), Int(0), Str("B")}).op(kActionNewObject).store(2).op(kActionSetMember);
    setup.push({Int(1), Null()}).raw(GlobalMember("C")).push({Str("prototype")}).op(kActionGetMember);
    setup.push({Int(3), Str("ASSetPropFlags")}).op(kActionCallFunction);
    const std::string text = Decompile(Guarded("C", setup));
    EXPECT_EQ(text.substr(0, text.find('{')), "class C extends B");
}

int Depth(const std::string& text) {
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (text[i] == '{') {
            ++depth;
        } else if (text[i] == '}' && --depth < 0) {
            return -1;
        }
    }
    return depth;
}

TEST(NestedSwitch, EveryPlacementKeepsBracesBalanced) {
    Asm inner = SwitchOn("j", Trace("x"));
    Asm innerLast;  // an inner switch whose last case ends with a jump to its end
    innerLast.raw(inner).jump(0);
    const Asm outers[] = {SwitchOn("i", inner), SwitchOn("i", Trace("a"), inner), SwitchOn("i", Trace("a"), Trace("b"), inner),
                          SwitchOn("i", Trace("a"), Trace("b"), innerLast), While(Less("i", 3), inner),
                          If(Get("c"), inner, &kElse)};
    for (size_t i = 0; i < std::size(outers); ++i) {
        Asm a = outers[i];
        a.end();
        for (int mode : {kFormattedSource, kRawSource}) {
            const std::string text = Decompile(a, 7, mode);
            EXPECT_EQ(Depth(text), 0) << "placement " << i << "\n" << text;
            const bool inner = text.find("switch (j)") != std::string::npos || text.find("switch ( j )") != std::string::npos;
            EXPECT_TRUE(inner) << "placement " << i << "\n" << text;
        }
    }
}

// The last condition record of a button is walked after the text of the records before
// it: a loop rebuilt at its first record must not cut that text away.
TEST(ButtonLoop, LoopAtTheStartOfTheLastRecordKeepsEarlierHandlers) {
    Asm first = Trace("first");
    first.end();
    Asm last = DoWhile();
    last.end();
    std::vector<uint8_t> block = ButtonRecord(0x04, 0, first, false);
    std::vector<uint8_t> tail = ButtonRecord(0x08, 0, last, true);
    block.insert(block.end(), tail.begin(), tail.end());
    char* text = ReadAS(block.data(), static_cast<int>(block.size()), kButtonCondActions, 7, kRawSource);
    ASSERT_NE(text, nullptr);
    const std::string out = text;
    FreeAS(text);
    EXPECT_EQ(out.find("on(press){\r\n\ttrace (\"first\");\r\n}\r\non(release){\r\n"), 0u) << out;
    EXPECT_NE(out.find("do {"), std::string::npos) << out;
    EXPECT_NE(out.find("} while((i<3));"), std::string::npos) << out;
    EXPECT_EQ(Depth(out), 0) << out;
    // The same loop at the start of a plain block is rebuilt without the linear copy.
    Asm plain = DoWhile();
    plain.end();
    EXPECT_EQ(Decompile(plain).find("do {"), 0u);
}

// Loops nested deeper than any script: every statement is written once and the braces
// stay balanced, whether or not the innermost loops are rebuilt.
TEST(NestedLoops, DeepNestingKeepsEveryStatementOnce) {
    for (bool endless : {true, false}) {
        for (int levels : {3, 12}) {
            Asm body = Trace("x");
            for (int i = 0; i < levels; ++i) {
                Asm outer = Trace("y");
                outer.raw(body);
                if (endless) {
                    outer.jump(static_cast<int16_t>(-(outer.size() + 5)));
                } else {
                    outer.push({Bool(1)});
                    outer.iff(static_cast<int16_t>(-(outer.size() + 5)));
                }
                body = outer;
            }
            body.end();
            const std::string text = Decompile(body);
            size_t traces = 0;
            for (size_t at = 0; (at = text.find("trace (", at)) != std::string::npos; ++at) ++traces;
            EXPECT_EQ(traces, static_cast<size_t>(levels + 1)) << text;
            EXPECT_EQ(Depth(text), 0) << text;
            EXPECT_NE(text.find(endless ? "while(true){" : "do {"), std::string::npos) << text;
        }
    }
}

// SWF 6 compilers return through a register: the value is stored, then a jump goes to
// the shared "StoreRegister; Return" tail of the function. Only version 6 reads it so.
TEST(ReturnPattern, Version6JumpToTheStoredReturnIsAReturn) {
    Asm tail;
    tail.store(1).op(kActionPop).push({Reg(1)}).op(kActionReturn);
    Asm later = Trace("later");
    Asm body = Get("a");
    body.op(kActionNot).iff(static_cast<int16_t>(8 + 5)).push({Int(1)}).jump(static_cast<int16_t>(later.size())).raw(later).raw(tail);
    std::vector<uint8_t> record = CStr("f");
    PutU16(record, 0);
    PutU16(record, static_cast<unsigned>(body.size()));
    Asm a;
    a.rec(kActionDefineFunction, record).raw(body).end();
    const std::string v6 = Decompile(a, 6);
    const std::string v7 = Decompile(a, 7);
    EXPECT_NE(v6.find("return 1;"), std::string::npos) << v6;
    EXPECT_EQ(v7.find("return 1;"), std::string::npos) << v7;
    EXPECT_EQ(Decompile(a, 5).find("return 1;"), std::string::npos);
}

// A loop whose condition counts with <= or >= takes the step written just before it when
// its closing jump goes back to that step (the step runs on every pass).
TEST(LoopStep, StepLineMovesIntoTheWhileHeader) {
    Asm step;
    step.push({Str("i")}).raw(Get("i")).op(kActionDecrement).op(kActionSetVariable);  // i--;
    // while (i >= 0): the compiler tests i < 0 and leaves the loop when it holds.
    Asm head = Less("i", 0);
    Asm body = Trace("w");
    const int bodyLength = body.size() + 5;
    Asm a = step;
    a.raw(head).iff(static_cast<int16_t>(bodyLength)).raw(body).jump(static_cast<int16_t>(-(step.size() + head.size() + 5 + bodyLength)));
    a.end();
    EXPECT_EQ(Decompile(a), "while(i--,(i>=0)){\r\n\t\ttrace (\"w\");\r\n\t}\r\n");
}

TEST(ForIn, LoopThatEndsAFunctionBodyIsStillALoop) {
    // function f() { for (key in map) { if (key == "b") break; trace(key); } }
    Asm body = ForInWithBreak(false);
    Asm a;
    a.rec(kActionDefineFunction2, Function2Record(1, 0, {}, body.size(), "f")).raw(body).end();
    const std::string text = Decompile(a);
    EXPECT_NE(text.find("\tfor(key in "), std::string::npos) << text;
    EXPECT_NE(text.find("\t\t\tbreak;\r\n\t\t}\r\n\t\ttrace (key);\r\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '{'), std::count(text.begin(), text.end(), '}')) << text;
}

TEST(ClassRebuild, InterfaceFromItsGuard) {
    // interface I {}  — the set-up stores an empty function and ends with a SetMember.
    Asm setup = Get("_global");
    setup.push({Str("I")}).rec(kActionDefineFunction, {0x00, 0x00, 0x00, 0x00, 0x00}).op(kActionSetMember);
    EXPECT_EQ(Decompile(Guarded("I", setup)), "interface I{}\r\n");
}

// Branch layouts that no compiler writes: the walk must end, stay inside the bytes and
// keep the output bounded.
TEST(HostileBranches, EndWithBoundedOutput) {
    std::vector<Asm> blocks;
    {  // jumps and ifs onto themselves, before the block and far past it
        Asm a;
        a.jump(-5).push({Bool(1)}).iff(-12).push({Bool(1)}).iff(-32768).jump(32767).push({Bool(1)}).iff(30000);
        blocks.push_back(a);
    }
    {  // with blocks nested far deeper than any script, each claiming the rest of the bytes
        Asm a;
        for (int i = 0; i < 500; ++i) a.push({Str("o")}).rec(kActionWith, {0xFF, 0xFF});
        blocks.push_back(a);
    }
    {  // a chain of frame-loaded tests, each guarding the next
        Asm a;
        for (int i = 0; i < 2000; ++i) a.rec(kActionWaitForFrame, {0x01, 0x00, 0x01});
        blocks.push_back(a);
    }
    {  // many do-while loops: each one re-reads everything before it
        Asm a;
        for (int i = 0; i < 1000; ++i) a.push({Bool(1)}).iff(-10);
        blocks.push_back(a);
    }
    {  // function definitions with absurd counts and sizes
        Asm a;
        a.rec(kActionDefineFunction, {0x66, 0x00, 0xFF, 0xFF});
        a.rec(kActionDefineFunction2, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        a.push({Str("x")}).rec(kActionTry, {0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
        blocks.push_back(a);
    }
    {  // switch-like tests whose targets run backwards and past the end
        Asm a;
        for (int i = 0; i < 500; ++i) a.push({Reg(0), Int(i)}).op(kActionStrictEquals).iff(static_cast<int16_t>(-i * 7)).jump(9999);
        blocks.push_back(a);
    }
    {  // conditional-value probes whose parts overlap the branch records
        Asm a;
        for (int i = 0; i < 500; ++i) a.push({Str("a")}).iff(7).push({Str("b")}).jump(-3).push({Str("c")});
        blocks.push_back(a);
    }
    {  // try statements nested in each other's finally block, each left by a jump past its
       // end: every finally is written twice, once for errors and once as plain code
        Asm inner = Asm().push({Str("f")}).op(kActionTrace);
        for (int i = 0; i < 40; ++i) {
            const auto size = static_cast<uint8_t>(inner.size() & 0xFF), high = static_cast<uint8_t>(inner.size() >> 8);
            Asm a;
            a.rec(kActionTry, {0x02, 0x05, 0x00, 0x00, 0x00, size, high, 'e', 0x00}).jump(static_cast<int16_t>(inner.size()));
            inner = a.raw(inner);
        }
        blocks.push_back(inner);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        for (int version : {5, 6, 7}) {
            for (int mode : {0, 1, 2}) {
                const Asm& a = blocks[i];
                char* text = ReadAS(a.data(), a.size(), 0, version, mode);
                ASSERT_NE(text, nullptr) << "block " << i;
                EXPECT_LT(std::string(text).size(), 256u << 20) << "block " << i;
                FreeAS(text);
            }
        }
    }
}

}  // namespace
