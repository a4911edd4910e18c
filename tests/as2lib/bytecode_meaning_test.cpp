// Texts that mean what the bytecode does: compiled sequences whose naive text would
// compute something else (a post-decrement loop head, a conditional value whose test
// ends in Not, the SWF 4 comparisons, member names that are no identifiers).
// Each case is a hand-built block and the unformatted text it must decompile to.
#include <gtest/gtest.h>

#include <string>

#include "ActionFixtures.h"

using namespace asmh;

namespace {

class MeaningText : public ::testing::TestWithParam<Case> {};

TEST_P(MeaningText, DecompilesToExactText) {
    Asm a = GetParam().code;
    a.end();
    EXPECT_EQ(Raw(a, GetParam().version), GetParam().expected);
}

Asm Trace(const Asm& value) {
    Asm a = value;
    a.op(kActionTrace);
    return a;
}

// while (<head> > 0) { trace(<shown>); } as the compiler lays it out.
Asm WhileGreaterThanZero(const Asm& head, const Asm& shown) {
    Asm test = head;
    test.push({F64(0)}).op(kActionGreater).op(kActionNot);
    Asm body = Trace(shown);
    const int bodyLength = body.size() + 5;
    Asm a;
    a.raw(test).iff(static_cast<int16_t>(bodyLength)).raw(body);
    a.jump(static_cast<int16_t>(-(test.size() + 5 + bodyLength)));
    return a;
}

// i-- as a value: the old value is read first, then i is stepped and stored.
Asm PostDecrementVariable() {
    Asm a = Get("i");
    a.push({Str("i")}).raw(Get("i")).op(kActionDecrement).op(kActionSetVariable);
    return a;
}

// map.i-- as a value.
Asm PostDecrementMember() {
    Asm a = Get("map");
    a.push({Str("i")}).op(kActionGetMember);
    a.raw(Get("map")).push({Str("i")}).raw(Get("map")).push({Str("i")}).op(kActionGetMember);
    a.op(kActionDecrement).op(kActionSetMember);
    return a;
}

// _local1-- of a DefineFunction2 register as a value.
Asm PostDecrementRegister() {
    Asm a;
    a.push({Reg(1), Reg(1)}).op(kActionDecrement).store(1).op(kActionPop);
    return a;
}

Asm InFunction2(const Asm& body) { return DefineFunction2("f", 2, 0, 0, {}, body); }

const Case kLoopHeads[] = {
    {"variable_post_decrement_is_the_loop_test", WhileGreaterThanZero(PostDecrementVariable(), Get("i")),
     "while((i--) > 0){\r\n\t\ttrace (i);\r\n\t}\r\n"},
    {"member_post_decrement_is_the_loop_test", WhileGreaterThanZero(PostDecrementMember(), Get("map")),
     "while((map.i--) > 0){\r\n\t\ttrace (map);\r\n\t}\r\n"},
    {"register_post_decrement_is_the_loop_test",
     InFunction2(WhileGreaterThanZero(PostDecrementRegister(), Asm().push({Reg(1)}))),
     "function f() {\r\n\twhile((_local1--) > 0){\r\n\t\t\ttrace (_local1);\r\n\t\t}\r\n};\r\n"},
    {"stepped_value_that_is_not_stored_is_the_number_plus_one",
     Trace(Asm().push({Int(0)}).op(kActionIncrement).op(kActionIncrement)), "trace (((0 + 1) + 1));\r\n"},
    {"stepped_variable_that_is_not_stored_converts_to_a_number", Trace(Get("a").op(kActionDecrement)),
     "trace ((Number(a) - 1));\r\n"},
    {"a_step_alone_stays_a_statement", Asm().push({Str("i")}).raw(Get("i")).op(kActionDecrement).op(kActionSetVariable),
     "i--;\r\n"},
};
INSTANTIATE_TEST_SUITE_P(LoopHeads, MeaningText, ::testing::ValuesIn(kLoopHeads),
                         [](const auto& info) { return std::string(info.param.name); });

// x = <test> ? "t" : "f".
Asm ConditionalValue(const Asm& test) { return ConditionalAssignment("x", test, "t", "f"); }

// if (a <op> 1) { trace("y"); } where the comparison itself is the branch test (no Not
// between): the block runs when the comparison is false.
Asm IfOnComparison(uint8_t comparison) {
    Asm body = Trace(Asm().push({Str("y")}));
    Asm a = Get("a");
    a.push({Int(1)}).op(comparison).iff(static_cast<int16_t>(body.size())).raw(body);
    return a;
}

// trace(s + (a == null ? "" : ":" + b)): a conditional value as the right operand of Add2,
// both of its ends bracketed.
Asm ConditionalAsAddOperand() {
    Asm falsePart;
    falsePart.push({Str(":")}).raw(Get("b")).op(kActionAdd2);
    Asm truePart;
    truePart.push({Str("")});
    falsePart.jump(static_cast<int16_t>(truePart.size()));
    Asm a = Get("s");
    a.raw(Get("a")).push({Null()}).op(kActionEquals2).iff(static_cast<int16_t>(falsePart.size()));
    a.raw(falsePart).raw(truePart).op(kActionAdd2);
    return Trace(a);
}

// trace(((x < y) + (z < w)) * c): a sum whose ends are brackets of its own operands.
Asm BracketedSumTimes() {
    Asm a = Get("x");
    a.raw(Get("y")).op(kActionLess2).raw(Get("z")).raw(Get("w")).op(kActionLess2).op(kActionAdd2);
    a.raw(Get("c")).op(kActionMultiply);
    return Trace(a);
}

const Case kTests[] = {
    {"conditional_test_ending_in_not_keeps_its_sense",
     ConditionalValue(Asm().raw(Get("a")).push({Undef()}).op(kActionEquals2).op(kActionNot)),
     "x=(!(a==undefined))?\"t\":\"f\";\r\n"},
    {"conditional_test_without_not", ConditionalValue(Get("a")), "x=a?\"t\":\"f\";\r\n"},
    {"swf4_equals_before_a_branch_is_an_if_not_a_switch", IfOnComparison(kActionEquals),
     "if(Number(a)!=1){\r\n\ttrace (\"y\");\r\n}\r\n", 4},
    {"swf4_less_before_a_branch_is_negated", IfOnComparison(kActionLess),
     "if(Number(a)>=1){\r\n\ttrace (\"y\");\r\n}\r\n", 4},
    {"swf4_equals_converts_the_last_pushed_operand_first", Trace(Get("a").raw(Get("b")).op(kActionEquals)),
     "trace (Number(b)==Number(a));\r\n", 4},
    {"swf4_equals_keeps_the_order_of_operands_with_calls",
     Trace(Get("a").raw(Asm().push({Int(0), Str("f")}).op(kActionCallFunction)).op(kActionEquals)),
     "trace (Number(a)==Number(f()));\r\n", 4},
    {"strict_equals_before_a_statement_is_an_if_not_a_switch", IfOnComparison(kActionStrictEquals),
     "if(!(a===1)){\r\n\ttrace (\"y\");\r\n}\r\n"},
    {"conditional_value_as_an_operand_is_bracketed_whole", ConditionalAsAddOperand(),
     "trace (s + ((a==null)?\"\":(\":\" + b)));\r\n"},
    {"operand_bracketed_only_at_its_ends_is_bracketed_whole", BracketedSumTimes(), "trace (((x<y) + (z<w))*c);\r\n"},
};
INSTANTIATE_TEST_SUITE_P(BranchTests, MeaningText, ::testing::ValuesIn(kTests),
                         [](const auto& info) { return std::string(info.param.name); });

// trace(a <and|or> b): And and Or push a boolean (1 or 0 in SWF 4), not an operand.
Asm TraceLogic(const Asm& first, const Asm& second, uint8_t logic) {
    Asm a = first;
    a.raw(second).op(logic).op(kActionTrace);
    return a;
}

Asm CallF() { return Asm().push({Int(0), Str("f")}).op(kActionCallFunction); }

const Case kLogic[] = {
    {"swf4_and_is_a_boolean_of_both_operands", TraceLogic(Get("a"), Get("b"), kActionAnd),
     "trace (Boolean(a)&&Boolean(b));\r\n", 4},
    {"swf4_or_is_a_boolean_of_both_operands", TraceLogic(Get("a"), Get("b"), kActionOr),
     "trace (Boolean(a)||Boolean(b));\r\n", 4},
    {"operands_keep_the_order_they_were_pushed_in", TraceLogic(CallF(), Get("b"), kActionOr),
     "trace (Boolean(f())||Boolean(b));\r\n"},
    {"negated_and_keeps_its_grouping", Trace(Get("a").raw(Get("b")).op(kActionAnd).op(kActionNot)),
     "trace (!(Boolean(a)&&Boolean(b)));\r\n", 4},
    // the second operand was evaluated before the action: a short circuit would skip it
    {"swf4_and_evaluates_a_second_operand_that_calls", TraceLogic(Get("a"), CallF(), kActionAnd),
     "trace (Boolean(Boolean(a)&Boolean(f())));\r\n", 4},
    {"or_evaluates_a_second_operand_that_assigns",
     TraceLogic(Get("a"), Asm().push({Str("n"), Int(1)}).store(0).op(kActionSetVariable).push({Reg(0)}), kActionOr),
     "trace (Boolean(Boolean(a)|Boolean(n=1)));\r\n", 4},
};
INSTANTIATE_TEST_SUITE_P(LogicActions, MeaningText, ::testing::ValuesIn(kLogic),
                         [](const auto& info) { return std::string(info.param.name); });

// try { trace("t"); } catch (<register 0>) { var e = <register 0>; trace(e); }, as a
// compiler that keeps the caught value in a register lays it out.
Asm TryCatchInRegister() {
    Asm tryBody = Trace(Asm().push({Str("t")}));
    Asm catchBody;
    catchBody.push({Str("e"), Reg(0)}).op(kActionDefineLocal).raw(Trace(Get("e")));
    tryBody.jump(static_cast<int16_t>(catchBody.size()));
    return TryRecord(0x05, tryBody, catchBody);
}

// try { throw 0; } catch (<register 3>) { trace(<register 3>); r1 = 0; throw <register 2>; }
// trace(0): the catch body ends in Pop, Push a register, Throw, the shape of a typed catch
// chain's rethrow, but of another register than the caught one: a throw of its own.
Asm ThrowOfAnotherRegisterEndingACatch() {
    Asm tryBody;
    tryBody.push({Int(0)}).op(kActionThrow);
    Asm catchBody = Trace(Asm().push({Reg(3)}));
    catchBody.push({Int(0)}).store(1).op(kActionPop).push({Reg(2)}).op(kActionThrow);
    tryBody.jump(static_cast<int16_t>(catchBody.size()));
    Asm a = TryRecord(0x05, tryBody, catchBody, Asm(), "e", 3);
    return DefineFunction2("f", 4, 0, 0, {}, a.raw(Trace(Asm().push({Int(0)}))));
}

// try { trace("t"); } catch (e) { trace("c"); } finally { trace("f"); } where each body
// ends in a jump to where the clause ends anyway (MTASC's layout).
Asm TryCatchFinallyWithLeavingJumps() {
    Asm finallyBody = Trace(Asm().push({Str("f")}));
    Asm catchBody = Trace(Asm().push({Str("c")}));
    catchBody.jump(0);
    Asm tryBody = Trace(Asm().push({Str("t")}));
    tryBody.jump(static_cast<int16_t>(catchBody.size()));
    return TryRecord(0x03, tryBody, catchBody, finallyBody);
}

// _global.T = (r0 = function () {}); r0.m = 1;
Asm StoredFunctionUsedAgain() {
    Asm a = Get("_global");
    a.push({Str("T")}).raw(DefineFunction2("", 1, 0, 0, {}, Asm())).store(0).op(kActionSetMember);
    a.push({Reg(0), Str("m"), Int(1)}).op(kActionSetMember);
    return a;
}

// Main = (r0 = function () {}); then r0 read <reads> times as the receiver of r0.m = 1.
Asm FunctionStoredInAVariable(int reads) {
    Asm a;
    a.push({Str("Main")}).raw(DefineFunction2("", 1, 0, 0, {}, Asm())).store(0).op(kActionSetVariable);
    for (int i = 0; i < reads; ++i) a.push({Reg(0), Str(i == 0 ? "a" : "b"), Int(i + 1)}).op(kActionSetMember);
    return a;
}

// for (r in map) trace(r); with SWF 7 enumeration, the body reading the register
// that holds each name (no variable named first).
Asm ForInOverTheRegister(uint8_t r = 0) {
    Asm a = Get("map");
    a.op(kActionEnumerate2);
    Asm head;
    head.store(r).push({Null()}).op(kActionEquals2);
    Asm body = Trace(Asm().push({Reg(r)}));
    a.raw(head).iff(static_cast<int16_t>(body.size() + 5)).raw(body);
    a.jump(static_cast<int16_t>(-(head.size() + 5 + body.size() + 5)));
    return a;
}

// r1 = 5 at the top level, then if (c) trace(r1);
Asm RegisterReadInANestedBlock() {
    Asm body = Trace(Asm().push({Reg(1)}));
    Asm a;
    a.push({Int(5)}).store(1).op(kActionPop).raw(Get("c")).op(kActionNot).iff(static_cast<int16_t>(body.size())).raw(body);
    return a;
}

// try { trace("t"); } with neither a catch nor a finally block.
Asm TryWithoutHandlers() {
    return TryRecord(0x00, Trace(Asm().push({Str("t")})), Asm(), Asm(), "");
}

// A try record with a catch named e (flag 1) and/or a finally block (flag 2); the
// finally's size may be declared shorter than its bytes.
Asm TryStatement(uint8_t flags, const Asm& tryBody, const Asm& catchBody, const Asm& finallyBody,
                 int declaredFinally = -1) {
    return TryRecord(flags, tryBody, catchBody, finallyBody, "e", 0, declaredFinally);
}

Asm TraceText(const char* text) { return Trace(Asm().push({Str(text)})); }

// try { <jump past `skipped`>; trace("t"); } catch (e) { trace("c"); } <skipped>
// trace("after"): the jump leaves the try region, so neither the catch body nor what the
// jump passes over runs.
Asm TryBodyJumpingOut(const Asm& skipped) {
    Asm rest = TraceText("t");
    Asm catchBody = TraceText("c");
    Asm tryBody;
    tryBody.jump(static_cast<int16_t>(rest.size() + catchBody.size() + skipped.size())).raw(rest);
    Asm a = TryStatement(0x01, tryBody, catchBody, Asm());
    return a.raw(skipped).raw(TraceText("after"));
}

// try { <jump to the statement's end>; trace("in"); } catch (e) { trace("c"); }
// trace("out"); then a jump back to trace("in"), into the try body: from there on the
// bytes of both bodies run as plain code, again and again.
Asm JumpBackIntoATryBody() {
    Asm in = TraceText("in");
    Asm catchBody = TraceText("c");
    Asm tryBody;
    tryBody.jump(static_cast<int16_t>(in.size() + catchBody.size())).raw(in);
    Asm a = TryStatement(0x01, tryBody, catchBody, Asm());
    Asm out = TraceText("out");
    a.raw(out).jump(static_cast<int16_t>(-(out.size() + 5 + catchBody.size() + in.size())));
    return a;
}

// try { <jump to X>; trace("in"); } catch (e) { <jump to the statement's end>; X:
// trace("c"); <jump back to trace("in")> } trace("after"): the first jump leaves the try
// before anything runs under it, so "c", "in", "after" run as plain code in that order.
Asm TryBodyJumpingIntoTheCatchBytes() {
    Asm in = TraceText("in");
    Asm c = TraceText("c");
    Asm tryBody;
    tryBody.jump(static_cast<int16_t>(in.size() + 5)).raw(in);
    Asm catchBody;
    catchBody.jump(static_cast<int16_t>(c.size() + 5)).raw(c);
    catchBody.jump(static_cast<int16_t>(-(catchBody.size() + 5 + in.size())));
    return TryStatement(0x01, tryBody, catchBody, Asm()).raw(TraceText("after"));
}

// try { <jump to the statement's end>; trace("t"); } finally { trace("f"); }
// trace("after"): the jump leaves the try without running the finally block.
Asm TryFinallyLeftByAJump() {
    Asm rest = TraceText("t");
    Asm finallyBody = TraceText("f");
    Asm tryBody;
    tryBody.jump(static_cast<int16_t>(rest.size() + finallyBody.size())).raw(rest);
    return TryStatement(0x02, tryBody, Asm(), finallyBody).raw(TraceText("after"));
}

// trace("a"); L: trace("in"); <jump past trace("skipped")>; <jump back to L>;
// trace("skipped"); trace("after"): the endless loop is left by a jump past its end.
Asm EndlessLoopLeftPastItsEnd() {
    Asm skipped = TraceText("skipped");
    Asm body = TraceText("in");
    body.jump(static_cast<int16_t>(5 + skipped.size()));
    Asm a = TraceText("a");
    a.raw(body).jump(static_cast<int16_t>(-(body.size() + 5))).raw(skipped).raw(TraceText("after"));
    return a;
}

// try { trace("t"); } finally { trace("f"); <jump to the finally's end>; trace("dead"); }:
// leaving the finally block ends it, a pending return or error goes on.
Asm FinallyLeftEarly() {
    Asm dead = TraceText("dead");
    Asm finallyBody = TraceText("f");
    finallyBody.jump(static_cast<int16_t>(dead.size())).raw(dead);
    return TryStatement(0x02, TraceText("t"), Asm(), finallyBody);
}

// try { trace("t"); } finally { trace("f"); gotoAndStop(3); } trace("after"), the finally
// declared 2 bytes short: the GotoFrame record starts inside the block and runs whole.
Asm FinallyEndingInsideARecord() {
    Asm finallyBody = TraceText("f");
    finallyBody.rec(kActionGotoFrame, {2, 0});
    Asm a = TryStatement(0x02, TraceText("t"), Asm(), finallyBody, static_cast<int>(finallyBody.size()) - 2);
    return a.raw(TraceText("after"));
}

// o.x = o.y = <value> in a DefineFunction2 whose parameter o is register 2: the value is
// copied through register 1.
Asm ChainedAssignment(const Asm& value = Asm().push({Int(-100)})) {
    Asm body;
    body.push({Reg(2), Str("x"), Reg(2), Str("y")}).raw(value).store(1).op(kActionSetMember);
    body.push({Reg(1)}).op(kActionSetMember);
    return DefineFunction2("f", 3, 0, 0, {{2, "o"}}, body);
}

// function f(a) { var b = a++; trace(b); trace(a); } with the old value of a kept in
// register 0 while a is stepped.
Asm PostIncrementThroughRegisterZero() {
    Asm body;
    body.push({Reg(1)}).store(0).op(kActionIncrement).store(1).op(kActionPop);
    body.push({Reg(0)}).store(2).op(kActionPop);
    body.raw(Trace(Asm().push({Reg(2)}))).raw(Trace(Asm().push({Reg(1)})));
    return DefineFunction2("f", 3, 0, 0, {{1, "a"}}, body);
}

// function () { return this.arr[this.cur++]; } with this preloaded in register 1 and the
// old value of the member kept in register 0.
Asm MemberPostIncrementThroughRegisterZero() {
    Asm body;
    body.push({Reg(1), Str("arr")}).op(kActionGetMember);
    body.push({Reg(1)}).op(kActionPushDuplicate).push({Str("cur")}).op(kActionStackSwap);
    body.push({Str("cur")}).op(kActionGetMember).store(0).op(kActionIncrement).op(kActionSetMember);
    body.push({Reg(0)}).op(kActionGetMember).op(kActionReturn);
    return DefineFunction2("f", 2, 0x01, 0, {}, body);
}

// try { trace("t"); } catch (err:Error) { <clause> } with the caught value in register 0,
// as the ActionScript 2 compiler lays out a typed clause: a value of another type is
// thrown on.
Asm TypedCatch(const Asm& clause) {
    Asm rethrow;
    rethrow.op(kActionPop).push({Reg(0)}).op(kActionThrow);
    Asm matched;
    matched.push({Str("err")}).op(kActionStackSwap).op(kActionDefineLocal).raw(clause);
    matched.jump(static_cast<int16_t>(rethrow.size()));
    Asm catchBody = Get("Error");
    catchBody.push({Reg(0)}).op(kActionCastOp).op(kActionPushDuplicate).push({Null()}).op(kActionEquals2);
    catchBody.iff(static_cast<int16_t>(matched.size())).raw(matched).raw(rethrow);
    Asm tryBody = TraceText("t");
    tryBody.jump(static_cast<int16_t>(catchBody.size()));
    return TryRecord(0x05, tryBody, catchBody);
}

// function () { return ++this.mc.n; } with this preloaded in register 1 and the stepped
// value kept in register 0 for the return.
Asm MemberPreIncrementReturned() {
    Asm body;
    body.push({Reg(1), Str("mc")}).op(kActionGetMember).push({Str("n"), Reg(1), Str("mc")}).op(kActionGetMember);
    body.push({Str("n")}).op(kActionGetMember).op(kActionIncrement).store(0).op(kActionSetMember);
    body.push({Reg(0)}).op(kActionReturn);
    return DefineFunction2("f", 2, 0x01, 0, {}, body);
}

// c ? x : v, the value of its false part built the same way: conditional values nested
// in the false part of one, their tests all inside it.
Asm Conditional(const Asm& test, const Asm& yes, const Asm& no, const std::string& name) {
    Asm a = test;
    a.iffTo("yes" + name).raw(no).jumpTo("end" + name).at("yes" + name).raw(yes).at("end" + name);
    return a;
}

// c ? 0 : (function () { return x; })(): the literal's statements stay inside its braces.
Asm CalledFunctionLiteralAsAFalsePart() {
    Asm literal = Asm().push({Int(0)}).raw(DefineFunction("", {}, Asm().raw(Get("x")).op(kActionReturn)));
    literal.push({Undef()}).op(kActionCallMethod);
    return Trace(Conditional(Get("c"), Asm().push({Int(0)}), literal, "c"));
}

Asm ConditionalsNestedInAFalsePart() {
    const Asm zero = Asm().push({Int(0)});
    Asm inner = Conditional(Get("b"), Conditional(Get("c"), zero, Asm().push({Int(1)}), "c"),
                            Conditional(Get("d"), zero, Asm().push({Int(3)}), "d"), "b");
    return Trace(Conditional(Get("a"), zero, inner, "a"));
}

// function main() { x = 1; for (a in {a: 0, b: 0}) { trace(a); for (b in 0) trace(b); x = x; } }
// main(); with x, a and b in registers 1 to 3: the outer loop ends where its closer
// says in the run (the function body starts past the run's start), so the inner
// loop's test is no break of it.
Asm ForInInsideAForInThenAStore() {
    Asm a;
    a.push({Int(1)}).store(1).op(kActionPop);
    a.push({Str("a")}).push({Int(0)}).push({Str("b")}).push({Int(0)}).push({Int(2)}).op(kActionInitObject);
    a.op(kActionEnumerate2);
    a.at("t1").store(0).push({Null()}).op(kActionEquals2).iffTo("e1");
    a.push({Reg(0)}).store(2).op(kActionPop).raw(Trace(Asm().push({Reg(2)})));
    a.push({Int(0)}).op(kActionEnumerate2);
    a.at("t2").store(0).push({Null()}).op(kActionEquals2).iffTo("e2");
    a.push({Reg(0)}).store(3).op(kActionPop).raw(Trace(Asm().push({Reg(3)}))).jumpTo("t2");
    a.at("e2").push({Reg(1)}).store(1).op(kActionPop).jumpTo("t1").at("e1");
    Asm m = DefineFunction2("main", 5, 0x2A, 0, {}, a);
    m.push({Int(0), Str("main")}).op(kActionCallFunction).op(kActionPop);
    return m;
}

// function f() { for (a in {a: 0, b: 0}) { trace(a); if (c) {} else { for (b in 0)
// trace(b); } } } with a and b in registers 1 and 2: the if body is only the jump over the
// else, to the outer loop's jump back: no break of that loop.
Asm EmptyIfBeforeAnElseHoldingAForInInAForIn() {
    Asm a;
    a.push({Str("a")}).push({Int(0)}).push({Str("b")}).push({Int(0)}).push({Int(2)}).op(kActionInitObject);
    a.op(kActionEnumerate2);
    a.at("t1").store(0).push({Null()}).op(kActionEquals2).iffTo("e1");
    a.push({Reg(0)}).store(1).op(kActionPop).raw(Trace(Asm().push({Reg(1)})));
    a.raw(Get("c")).op(kActionNot).iffTo("else").jumpTo("back");
    a.at("else").push({Int(0)}).op(kActionEnumerate2);
    a.at("t2").store(0).push({Null()}).op(kActionEquals2).iffTo("back");
    a.push({Reg(0)}).store(2).op(kActionPop).raw(Trace(Asm().push({Reg(2)}))).jumpTo("t2");
    a.at("back").jumpTo("t1").at("e1");
    return DefineFunction2("f", 3, 0x2A, 0, {}, a);
}

const Case kBlocksAndValues[] = {
    {"empty_if_before_an_else_holding_a_for_in_in_a_for_in", EmptyIfBeforeAnElseHoldingAForInInAForIn(),
     "function f() {\r\n\tfor(var _local1 in {a : 0, b : 0}){\r\n\t\t\ttrace (_local1);\r\n\t\t\tif(c){\r\n"
     "\t\t\t } else {\r\n\t\t\t\tfor(var _local2 in 0){\r\n\t\t\t\t\t\ttrace (_local2);\r\n\t\t\t\t\t}\r\n"
     "\t\t\t}\r\n\t\t}\r\n};\r\n"},
    {"for_in_inside_a_for_in_then_a_store", ForInInsideAForInThenAStore(),
     "function main() {\r\n\tvar _local1 = 1;\r\n\tfor(var _local2 in {a : 0, b : 0}){\r\n\t\t\ttrace (_local2);\r\n"
     "\t\t\tfor(var _local3 in 0){\r\n\t\t\t\t\ttrace (_local3);\r\n\t\t\t\t}\r\n\t\t\t_local1 = _local1;\r\n"
     "\t\t}\r\n};\r\nmain();\r\n"},
    {"else_part_ending_a_catch_body_with_the_value_in_a_register",
     TryRecord(0x05, Asm().push({Int(0)}).op(kActionThrow),
               Asm().push({Reg(2)}).op(kActionTrace).raw(Get("c")).op(kActionNot).iffTo("else").jumpTo("end")
                   .at("else").raw(Trace(Asm().push({Int(0)}))).at("end"),
               Asm(), "e", 2),
     "try {\r\n\tthrow 0;\r\n}\r\ncatch(_local2){\r\n\ttrace (_local2);\r\n\tif(c){\r\n\t } else {\r\n\t\ttrace (0);\r\n\t}\r\n}\r\n"},
    {"called_function_literal_as_a_false_part", CalledFunctionLiteralAsAFalsePart(),
     "trace (c?0:((function (){\treturn(x) ;\r\n})()));\r\n"},
    {"conditionals_nested_in_a_false_part", ConditionalsNestedInAFalsePart(), "trace (a?0:(b?(c?0:1):(d?0:3)));\r\n"},
    {"typed_catch_clause_that_throws_on_keeps_its_throw",
     DefineFunction("f", {}, TypedCatch(TraceText("c").raw(Get("err")).op(kActionThrow))),
     "function f() {\r\n\ttry {\r\n\t\ttrace (\"t\");\r\n\t}\r\n\tcatch(err:Error){\r\n\t\ttrace (\"c\");\r\n"
     "\t\tthrow err;\r\n\t}\r\n };// End of function\r\n"},
    {"typed_catch_clause_lets_other_values_through", DefineFunction("f", {}, TypedCatch(TraceText("c"))),
     "function f() {\r\n\ttry {\r\n\t\ttrace (\"t\");\r\n\t}\r\n\tcatch(err:Error){\r\n\t\ttrace (\"c\");\r\n\t}\r\n"
     " };// End of function\r\n"},
    {"try_body_jumping_past_the_statement_breaks_out_of_a_block", TryBodyJumpingOut(TraceText("skipped")),
     "label1: {\r\n\ttry {\r\n\t\tbreak label1;\r\n\t\ttrace (\"t\");\r\n\t}\r\n\tcatch(e){\r\n\t\ttrace (\"c\");\r\n"
     "\t}\r\n\ttrace (\"skipped\");\r\n}\r\ntrace (\"after\");\r\n"},
    {"try_body_jumping_to_the_statement_end_skips_the_catch", TryBodyJumpingOut(Asm()),
     "label1: {\r\n\ttry {\r\n\t\tbreak label1;\r\n\t\ttrace (\"t\");\r\n\t}\r\n\tcatch(e){\r\n\t\ttrace (\"c\");\r\n"
     "\t}\r\n}\r\ntrace (\"after\");\r\n"},
    {"try_body_running_on_into_the_catch_bytes_runs_them_as_plain_code",
     TryStatement(0x01, TraceText("t"), TraceText("c"), Asm()).raw(TraceText("after")),
     "label1: {\r\n\ttry {\r\n\t\ttrace (\"t\");\r\n\t}\r\n\tcatch(e){\r\n\t\ttrace (\"c\");\r\n\t\tbreak label1;\r\n"
     "\t}\r\n\ttrace (\"c\");\r\n}\r\ntrace (\"after\");\r\n"},
    {"try_body_ending_in_a_return_skips_the_catch_bytes",
     DefineFunction("f", {}, TryStatement(0x01, TraceText("t").push({Int(1)}).op(kActionReturn), TraceText("c"), Asm())),
     "function f() {\r\n\ttry {\r\n\t\ttrace (\"t\");\r\n\t\treturn(1) ;\r\n\t}\r\n\tcatch(e){\r\n\t\ttrace (\"c\");\r\n"
     "\t}\r\n };// End of function\r\n"},
    {"try_body_jumping_into_the_catch_bytes_at_once_runs_them_in_their_order", TryBodyJumpingIntoTheCatchBytes(),
     "trace (\"c\");\r\ntrace (\"in\");\r\ntrace (\"after\");\r\n"},
    // the player runs a finally block on an error or a return only; an End or a jump out
    // of the try skips it, and where the bodies end its bytes run as plain code
    {"end_in_a_try_body_skips_the_finally_block",
     DefineFunction("f", {}, TryStatement(0x02, TraceText("t").op(kActionEnd), Asm(), TraceText("f"))),
     "function f() {\r\n\ttry {\r\n\t\ttrace (\"t\");\r\n\t\treturn;\r\n\t}\r\n\tcatch(thrown1){\r\n"
     "\t\ttrace (\"f\");\r\n\t\tthrow thrown1;\r\n\t}\r\n\ttrace (\"f\");\r\n };// End of function\r\n"},
    {"jump_out_of_a_try_body_skips_the_finally_block", TryFinallyLeftByAJump(),
     "label1: {\r\n\ttry {\r\n\t\tbreak label1;\r\n\t\ttrace (\"t\");\r\n\t}\r\n\tcatch(thrown1){\r\n"
     "\t\ttrace (\"f\");\r\n\t\tthrow thrown1;\r\n\t}\r\n\ttrace (\"f\");\r\n}\r\ntrace (\"after\");\r\n"},
    {"try_body_jumping_into_the_catch_bytes_skips_the_finally_block",
     TryStatement(0x03, TraceText("t").jump(0), TraceText("c").jump(0), TraceText("f")).raw(TraceText("after")),
     "label1: {\r\n\ttry {\r\n\t\ttry {\r\n\t\t\ttrace (\"t\");\r\n\t\t}\r\n\t\tcatch(e){\r\n"
     "\t\t\ttrace (\"c\");\r\n\t\t\tbreak label1;\r\n\t\t}\r\n\t}\r\n\tcatch(thrown1){\r\n"
     "\t\ttrace (\"f\");\r\n\t\tthrow thrown1;\r\n\t}\r\n\ttrace (\"c\");\r\n}\r\ntrace (\"f\");\r\n"
     "trace (\"after\");\r\n"},
    {"return_in_a_try_body_keeps_the_finally_block",
     DefineFunction("f", {}, TryStatement(0x02, TraceText("t").push({Int(1)}).op(kActionReturn).op(kActionEnd), Asm(),
                                          TraceText("f"))),
     "function f() {\r\n\ttry {\r\n\t\ttrace (\"t\");\r\n\t\treturn(1) ;\r\n\t\treturn;\r\n\t}\r\n"
     "\tfinally {\r\n\t\ttrace (\"f\");\r\n\t}\r\n };// End of function\r\n"},
    {"loop_back_into_a_try_body_keeps_the_statement", JumpBackIntoATryBody(),
     "label1: {\r\n\ttry {\r\n\t\tbreak label1;\r\n\t\ttrace (\"in\");\r\n\t}\r\n\tcatch(e){\r\n\t\ttrace (\"c\");\r\n"
     "\t}\r\n}\r\ntrace (\"out\");\r\nwhile(true){\r\n\ttrace (\"in\");\r\n\ttrace (\"c\");\r\n\ttrace (\"out\");\r\n}\r\n"},
    {"end_closing_a_finally_body_inside_a_function_returns",
     DefineFunction("f", {}, TryStatement(0x02, TraceText("t"), Asm(), TraceText("f").op(kActionEnd)).raw(TraceText("after"))),
     "function f() {\r\n\ttry {\r\n\t\ttrace (\"t\");\r\n\t}\r\n\tfinally {\r\n\t\ttrace (\"f\");\r\n\t\treturn;\r\n\t}\r\n"
     "\ttrace (\"after\");\r\n };// End of function\r\n"},
    {"endless_loop_left_past_its_end_breaks_out_of_a_block", EndlessLoopLeftPastItsEnd(),
     "trace (\"a\");\r\nlabel1: {\r\n\twhile(true){\r\n\t\ttrace (\"in\");\r\n\t\tbreak label1;\r\n\t}\r\n"
     "\ttrace (\"skipped\");\r\n}\r\ntrace (\"after\");\r\n"},
    {"finally_left_by_a_jump_ends_the_block", FinallyLeftEarly(),
     "try {\r\n\ttrace (\"t\");\r\n}\r\nfinally {\r\n\tlabel1: {\r\n\ttrace (\"f\");\r\n\tbreak label1;\r\n"
     "\ttrace (\"dead\");\r\n\t}\r\n}\r\n"},
    {"jump_that_ends_a_finally_body_writes_nothing",
     TryStatement(0x02, TraceText("t"), Asm(), TraceText("f").jump(0)).raw(TraceText("after")),
     "try {\r\n\ttrace (\"t\");\r\n}\r\nfinally {\r\n\ttrace (\"f\");\r\n}\r\ntrace (\"after\");\r\n"},
    {"record_reaching_past_a_finally_block_runs_in_it", FinallyEndingInsideARecord(),
     "try {\r\n\ttrace (\"t\");\r\n}\r\nfinally {\r\n\ttrace (\"f\");\r\n\tgotoAndStop(3);\r\n}\r\n"
     "trace (\"after\");\r\n"},
    {"chained_assignment_keeps_its_value", ChainedAssignment(), "function f(o) {\r\n\to.y=-100;\r\n\to.x=-100;\r\n};\r\n"},
    {"chained_assignment_of_a_call_makes_the_call_once", ChainedAssignment(CallF()),
     "function f(o) {\r\n\tvar _local1 = f();\r\n\to.y=_local1;\r\n\to.x=_local1;\r\n};\r\n"},
    {"try_without_handlers_lets_errors_through", TryWithoutHandlers(),
     "try {\r\n\ttrace (\"t\");\r\n}\r\nfinally {\r\n}\r\n"},
    {"jump_that_ends_a_catch_body_writes_nothing", TryCatchFinallyWithLeavingJumps(),
     "try {\r\n\ttrace (\"t\");\r\n}\r\ncatch(e){\r\n\ttrace (\"c\");\r\n}\r\nfinally {\r\n\ttrace (\"f\");\r\n}\r\n"},
    {"end_inside_a_function_body_returns",
     DefineFunction("f", {}, Trace(Asm().push({Str("a")})).op(kActionEnd).raw(Trace(Asm().push({Str("b")})))),
     "function f() {\r\n\ttrace (\"a\");\r\n\treturn;\r\n\ttrace (\"b\");\r\n };// End of function\r\n"},
    {"constant_past_the_pool_is_undefined", Trace(Asm().constants({"a"}).push({C8(1)})), "trace (undefined);\r\n"},
    {"stored_function_reads_as_the_member_it_was_set_to", StoredFunctionUsedAgain(),
     "_global.T=function (){};\r\n_global.T.m=1;\r\n"},
    {"function_stored_in_a_variable_and_read_twice_is_made_once", FunctionStoredInAVariable(2),
     "Main=function (){};\r\nMain.a=1;\r\nMain.b=2;\r\n"},
    {"chained_variable_assignment_read_once_stays_one_statement",
     Asm().push({Str("x"), Str("y"), Int(5)}).store(0).op(kActionSetVariable).push({Reg(0)}).op(kActionSetVariable),
     "x=y=5;\r\n"},
    {"stored_value_assigned_and_read_later_keeps_the_assignment",
     Asm().push({Str("x"), Int(5)}).store(0).op(kActionSetVariable).raw(TraceText("hello")).raw(Trace(Asm().push({Reg(0)}))),
     "x=5;\r\ntrace (\"hello\");\r\ntrace (x);\r\n"},
    {"for_in_over_a_local_register_of_a_function", DefineFunction2("f", 5, 0, 0, {}, ForInOverTheRegister(4)),
     "function f() {\r\n\tfor(var _local4 in map){\r\n\t\t\ttrace (_local4);\r\n\t\t}\r\n};\r\n"},
    {"for_in_over_the_register_holding_each_name", ForInOverTheRegister(),
     "for(var _local0 in map){\r\n\t\ttrace (_local0);\r\n\t}\r\n"},
    {"register_read_in_a_nested_block_keeps_its_value", RegisterReadInANestedBlock(), "if(c){\r\n\ttrace (5);\r\n}\r\n"},
    {"jump_right_after_a_return_writes_nothing",
     DefineFunction("f", {}, Asm().push({Int(1)}).op(kActionReturn).jump(static_cast<int16_t>(TraceText("dead").size()))
                                 .raw(TraceText("dead"))),
     "function f() {\r\n\treturn(1) ;\r\n\ttrace (\"dead\");\r\n };// End of function\r\n"},
    {"throw_of_another_register_ending_a_catch", ThrowOfAnotherRegisterEndingACatch(),
     "function f() {\r\n\ttry {\r\n\t\tthrow 0;\r\n\t}\r\n\tcatch(_local3){\r\n\t\ttrace (_local3);\r\n"
     "\t\tvar _local1 = 0;\r\n\t\tthrow _local2;\r\n\t}\r\n\ttrace (0);\r\n};\r\n"},
    {"caught_value_in_a_register_reads_as_the_catch_name", InFunction2(TryCatchInRegister()),
     "function f() {\r\n\ttry {\r\n\t\ttrace (\"t\");\r\n\t}\r\n\tcatch(_local0){\r\n\t\tvar e = _local0;\r\n"
     "\t\ttrace (e);\r\n\t}\r\n};\r\n"},
    // function (<no name> in register 2) with this preloaded in register 1: the parameter
    // and the local in register 3 keep names apart.
    {"parameter_without_a_name_differs_from_the_locals",
     DefineFunction2("f", 4, 0x01, 0, {{2, ""}}, Trace(Asm().push({Reg(2)}).store(3).op(kActionPop).push({Reg(3)}))),
     "function f(_local1) {\r\n\tvar _local2 = _local1;\r\n\ttrace (_local2);\r\n};\r\n"},
    {"post_increment_kept_in_a_register_reads_the_old_value", PostIncrementThroughRegisterZero(),
     "function f(a) {\r\n\tvar _local0 = a;\r\n\t++a;\r\n\tvar _local2 = _local0;\r\n\ttrace (_local2);\r\n\ttrace (a);\r\n};\r\n"},
    {"member_pre_increment_kept_in_a_register_is_returned", MemberPreIncrementReturned(),
     "function f() {\r\n\treturn(++this.mc.n) ;\r\n};\r\n"},
    {"member_post_increment_kept_in_a_register_reads_the_old_value", MemberPostIncrementThroughRegisterZero(),
     "function f() {\r\n\tvar _local0 = this.cur;\r\n\tthis.cur++;\r\n\treturn(this.arr[_local0]) ;\r\n};\r\n"},
    {"conditional_value_with_an_object_literal_member",
     [] { Asm a = Get("c"); Asm f; f.push({Str("a"), Int(0), Str("b"), Int(5), Int(2)}).op(kActionInitObject).push({Str("b")}).op(kActionGetMember);
          Asm t = Asm().push({Int(0)});
          a.op(kActionNot).iff(static_cast<int16_t>(f.size() + 5)).raw(f).jump(static_cast<int16_t>(t.size())).raw(t).op(kActionTrace); return a; }(),
     "trace ((!c)?0:(({a : 0, b : 5}).b));\r\n"},
    {"if_else_whose_if_part_stores_a_conditional",
     Asm().raw(Get("a")).op(kActionNot).iffTo("else").push({Str("x")}).raw(Get("b")).iffTo("yes").push({Int(2)})
         .jumpTo("end").at("yes").push({Int(1)}).at("end").op(kActionSetVariable).jumpTo("endif").at("else")
         .raw(Trace(Asm().push({Int(0)}))).at("endif"),
     "if(a){\r\n\tx=b?1:2;\r\n } else {\r\n\ttrace (0);\r\n}\r\n"},
    {"break_of_a_loop_ending_a_catch_body",
     TryRecord(0x05, Asm().push({Int(0)}).op(kActionThrow),
               Asm().at("top").push({Bool(1)}).op(kActionNot).iffTo("end").raw(Get("c")).op(kActionNot).iffTo("skip")
                   .jumpTo("end").at("skip").jumpTo("top").at("end"),
               Asm(), "e", 2),
     "try {\r\n\tthrow 0;\r\n}\r\ncatch(_local2){\r\n\twhile(true){\r\n\t\t\tif(c){\r\n\t\t\t\tbreak;\r\n\t\t\t}\r\n\t\t}\r\n}\r\n"},
    {"conditional_whose_part_assigns",
     Asm().push({Str("x")}).raw(Get("c")).iffTo("yes").push({Str("b"), Int(5)}).store(0).op(kActionSetVariable)
         .push({Reg(0)}).jumpTo("end").at("yes").push({Int(1)}).at("end").op(kActionSetVariable),
     "x=c?1:(b=5);\r\n"},
};
INSTANTIATE_TEST_SUITE_P(BlocksAndValues, MeaningText, ::testing::ValuesIn(kBlocksAndValues),
                         [](const auto& info) { return std::string(info.param.name); });

// trace(<object>[<member>]) read with GetMember.
Asm TraceMember(const Asm& object, Val member) {
    Asm a = object;
    a.push({member}).op(kActionGetMember).op(kActionTrace);
    return a;
}

// <object>[<member>] = 1 written with SetMember.
Asm SetMemberOne(const Asm& object, Val member) {
    Asm a = object;
    a.push({member, Int(1)}).op(kActionSetMember);
    return a;
}

// trace(<object>[<member>]()) called with CallMethod.
Asm TraceMethodCall(const Asm& object, Val member) {
    Asm a;
    a.push({Int(0)}).raw(object).push({member}).op(kActionCallMethod).op(kActionTrace);
    return a;
}

const Case kMemberNames[] = {
    {"get_identifier_after_a_dot", TraceMember(Get("o"), Str("name")), "trace (o.name);\r\n"},
    {"get_name_starting_with_a_digit_keeps_its_quotes", TraceMember(Get("o"), Str("5N2p")), "trace (o[\"5N2p\"]);\r\n"},
    {"get_index_name", TraceMember(Get("o"), Str("3")), "trace (o[3]);\r\n"},
    {"get_negative_number_name", TraceMember(Get("o"), Int(-1)), "trace (o[-1]);\r\n"},
    {"get_empty_name", TraceMember(Get("_root"), Str("")), "trace (_root[\"\"]);\r\n"},
    {"get_name_with_a_dot", TraceMember(Get("o"), Str("a.b")), "trace (o[\"a.b\"]);\r\n"},
    {"get_member_of_a_string_literal", TraceMember(Asm().push({Str("foo")}), Str("length")),
     "trace (\"foo\".length);\r\n"},
    {"get_member_of_a_number", TraceMember(Asm().push({Int(5)}), Str("x")), "trace ((5).x);\r\n"},
    {"get_member_of_a_sum_keeps_the_sum_bracketed",
     TraceMember(Asm().push({Str("")}).raw(Get("x")).op(kActionAdd2), Str("length")), "trace ((\"\" + x).length);\r\n"},
    {"set_identifier_after_a_dot", SetMemberOne(Get("o"), Str("name")), "o.name=1;\r\n"},
    {"set_name_starting_with_a_digit_keeps_its_quotes", SetMemberOne(Get("o"), Str("5N2p")), "o[\"5N2p\"] = 1;\r\n"},
    {"set_name_with_a_dot", SetMemberOne(Get("o"), Str("a.b")), "o[\"a.b\"] = 1;\r\n"},
    {"set_empty_name", SetMemberOne(Get("o"), Str("")), "o[\"\"] = 1;\r\n"},
    {"call_on_a_number", TraceMethodCall(Asm().push({Int(5)}), Str("valueOf")), "trace ((5).valueOf());\r\n"},
    {"call_name_with_a_blank", TraceMethodCall(Get("o"), Str("a b")), "trace (o[\"a b\"]());\r\n"},
    // outside a class no property is known to stand behind the accessor's name
    {"accessor_call_outside_a_class_keeps_its_name", TraceMethodCall(Get("o"), Str("__get__x")),
     "trace (o.__get__x());\r\n"},
    {"variable_path_with_a_number_is_read_by_eval", Trace(Get("_root.3")), "trace (eval(\"_root.3\"));\r\n"},
    {"variable_named_by_a_slash_path_is_read_by_eval", Trace(Get("/mc:v")), "trace (eval(\"/mc:v\"));\r\n"},
    {"assignment_to_a_reserved_name_goes_through_set", Asm().push({Str("this"), Str("a")}).op(kActionSetVariable),
     "set(\"this\",\"a\");\r\n"},
    {"control_character_names_stay_visible", TraceMember(Get("o"), Str("\x01\x7f")), "trace (o[\"\\x01\\x7F\"]);\r\n"},
    {"reserved_word_member_in_brackets", TraceMember(Get("o"), Str("class")), "trace (o[\"class\"]);\r\n"},
    {"reserved_word_inside_a_path_is_read_by_eval", Trace(Get("_root.if")), "trace (eval(\"_root.if\"));\r\n"},
    {"object_key_that_is_no_name",
     Asm().push({Str("o"), Str("5N2p"), Int(1), Str("k"), Int(2), Int(2)}).op(kActionInitObject).op(kActionSetVariable),
     "o={\"5N2p\" : 1, k : 2};\r\n"},
};
INSTANTIATE_TEST_SUITE_P(MemberNames, MeaningText, ::testing::ValuesIn(kMemberNames),
                         [](const auto& info) { return std::string(info.param.name); });

// for (i = 0; i < 10; i++) { if (i == 5) { if (i == 7) continue; trace("hawk"); } trace("end"); }
// without the initial assignment: the continue jumps out of two blocks to the step.
Asm ForWithNestedContinue() {
    Asm step = Asm().push({Str("i")}).raw(Get("i")).op(kActionIncrement).op(kActionSetVariable);
    Asm tail = Trace(Asm().push({Str("end")}));
    Asm hawk = Trace(Asm().push({Str("hawk")}));
    Asm inner = Get("i");
    inner.push({Int(7)}).op(kActionEquals2).op(kActionNot).iff(5);
    inner.jump(static_cast<int16_t>(hawk.size() + tail.size())).raw(hawk);
    Asm body = Get("i");
    body.push({Int(5)}).op(kActionEquals2).op(kActionNot).iff(static_cast<int16_t>(inner.size())).raw(inner);
    body.raw(tail).raw(step);
    Asm test = Get("i");
    test.push({Int(10)}).op(kActionLess2).op(kActionNot);
    Asm a;
    a.raw(test).iff(static_cast<int16_t>(body.size() + 5)).raw(body);
    a.jump(static_cast<int16_t>(-(test.size() + 5 + body.size() + 5)));
    return a;
}

// i = i + 1 and i-- as statements, and trace(i).
Asm StepI() { return Asm().push({Str("i")}).raw(Get("i")).push({Int(1)}).op(kActionAdd2).op(kActionSetVariable); }
Asm DecrementI() { return Asm().push({Str("i")}).raw(Get("i")).op(kActionDecrement).op(kActionSetVariable); }
Asm TraceI() { return Trace(Get("i")); }

// i < 3, or i < 3 && go as a short-circuit chain, ready for the loop's branch.
Asm LoopTest(bool chained) {
    Asm test = Get("i");
    test.push({Int(3)}).op(kActionLess2);
    if (chained) {
        Asm go = Get("go");
        test.op(kActionPushDuplicate).op(kActionNot).iff(static_cast<int16_t>(1 + go.size()));
        test.op(kActionPop).raw(go);
    }
    return test.op(kActionNot);
}

// for (i = 0; <test>; i = i + 1) <body> with the step ahead of the test: the first pass
// jumps over it, and the loop's closing jump goes back to it.
Asm ForWithStepAheadOfTheTest(const Asm& body, bool chained = false) {
    Asm test = LoopTest(chained);
    Asm a;
    a.push({Str("i"), Int(0)}).op(kActionSetVariable);
    a.jump(static_cast<int16_t>(StepI().size())).raw(StepI()).raw(test);
    a.iff(static_cast<int16_t>(body.size() + 5)).raw(body);
    a.jump(static_cast<int16_t>(-(StepI().size() + test.size() + 5 + body.size() + 5)));
    return a;
}

// if (i == 1) continue; trace(i); in that loop: the continue jumps back to the step, which
// starts <toStep> bytes before this body.
Asm ContinueOnOneThenTrace(int toStep) {
    Asm a = Get("i");
    a.push({Int(1)}).op(kActionEquals2).op(kActionNot).iff(5);
    a.jump(static_cast<int16_t>(-(toStep + a.size() + 5)));
    return a.raw(TraceI());
}

// i--; then a loop on i >= 0 whose closing jump goes back to its test: the decrement runs
// once (LoopStep.StepLineMovesIntoTheWhileHeader has the jump back to the decrement).
Asm DecrementThenLoop() {
    Asm test = Get("i");
    test.push({Int(0)}).op(kActionLess2);  // i >= 0 is !(i < 0): the If leaves on i < 0
    Asm a = DecrementI();
    a.raw(test).iff(static_cast<int16_t>(TraceI().size() + 5)).raw(TraceI());
    a.jump(static_cast<int16_t>(-(test.size() + 5 + TraceI().size() + 5)));
    return a;
}

// do { if (c) {} else { for (r in 0) { trace(r); l = 0; } } trace(1); } while (d); in a
// function with registers: the if body is only the jump over the else, to where the
// for-in loop ends (no break of that loop, which starts after the jump).
Asm EmptyIfBeforeAnElseHoldingAForIn() {
    Asm forIn;
    forIn.push({Int(0)}).op(kActionEnumerate2);
    Asm head;
    head.store(0).push({Null()}).op(kActionEquals2);
    Asm each;
    each.push({Reg(0)}).store(3).op(kActionPop).raw(Trace(Asm().push({Reg(3)}))).push({Int(0)}).store(1).op(kActionPop);
    forIn.raw(head).iff(static_cast<int16_t>(each.size() + 5)).raw(each);
    forIn.jump(static_cast<int16_t>(-(head.size() + 5 + each.size() + 5)));
    Asm body = Get("c");
    body.op(kActionNot).iff(5).jump(static_cast<int16_t>(forIn.size())).raw(forIn);
    body.raw(Trace(Asm().push({Int(1)}))).raw(Get("d"));
    body.iff(static_cast<int16_t>(-(body.size() + 5)));
    return DefineFunction2("f", 5, 0, 0, {}, body);
}

const Case kLoopSteps[] = {
    {"empty_if_before_an_else_holding_a_for_in", EmptyIfBeforeAnElseHoldingAForIn(),
     "function f() {\r\ndo {\r\n\t\tif(c){\r\n\t\t } else {\r\n\t\t\tfor(_local3 in 0){\r\n\t\t\t\t\ttrace (_local3);\r\n"
     "\t\t\t\t\tvar _local1 = 0;\r\n\t\t\t\t}\r\n\t\t}\r\n\t\ttrace (1);\r\n\t} while(d);\r\n};\r\n"},
    {"step_ahead_of_the_test_runs_after_the_body", ForWithStepAheadOfTheTest(TraceI()),
     "i=0;\r\nfor(;((i<3));i=i + 1){\r\n\t\ttrace (i);\r\n\t}\r\n"},
    {"continue_in_a_loop_with_the_step_ahead_runs_the_step",
     ForWithStepAheadOfTheTest(ContinueOnOneThenTrace(static_cast<int>(
         StepI().size() + LoopTest(false).size() + 5))),
     "i=0;\r\nfor(;((i<3));i=i + 1){\r\n\t\tif(i==1){\r\n\t\t\tcontinue;\r\n\t\t}\r\n\t\ttrace (i);\r\n\t}\r\n"},
    {"step_ahead_of_a_chained_test_runs_after_the_body", ForWithStepAheadOfTheTest(TraceI(), true),
     "i=0;\r\nfor(;(((i<3)&&go));i=i + 1){\r\n\t\ttrace (i);\r\n\t}\r\n"},
    {"decrement_before_the_loop_runs_once", DecrementThenLoop(),
     "i--;\r\nwhile(i>=0){\r\n\t\ttrace (i);\r\n\t}\r\n"},
    {"continue_out_of_nested_ifs_keeps_the_step", ForWithNestedContinue(),
     "for(;((i<10));i++){\r\n\t\tif(i==5){\r\n\t\t\tif(i==7){\r\n\t\t\t\tcontinue;\r\n\t\t\t}\r\n"
     "\t\t\ttrace (\"hawk\");\r\n\t\t}\r\n\t\ttrace (\"end\");\r\n\t}\r\n"},
};
INSTANTIATE_TEST_SUITE_P(LoopSteps, MeaningText, ::testing::ValuesIn(kLoopSteps),
                         [](const auto& info) { return std::string(info.param.name); });

// switch (k) { default: case 5: trace("5"); case 6: trace("6"); break; case 7: trace("7"); }
// trace("after"); as the compiler lays it out: the jump past the tests goes to the
// label that the default shares with case 5.
Asm SwitchWithDefaultFirst() {
    auto test = [](int value) { return Asm().push({Reg(0), Int(value)}).op(kActionStrictEquals); };
    Asm five = Trace(Asm().push({Str("5")}));
    Asm seven = Trace(Asm().push({Str("7")}));
    Asm six = Trace(Asm().push({Str("6")}));
    six.jump(static_cast<int16_t>(seven.size()));
    Asm a = Get("k");
    a.store(0).push({Int(5)}).op(kActionStrictEquals);
    a.iff(static_cast<int16_t>(test(6).size() + 5 + test(7).size() + 5 + 5));
    a.raw(test(6)).iff(static_cast<int16_t>(test(7).size() + 5 + 5 + five.size()));
    a.raw(test(7)).iff(static_cast<int16_t>(5 + five.size() + six.size()));
    a.jump(0).raw(five).raw(six).raw(seven).raw(Trace(Asm().push({Str("after")})));
    return a;
}

// switch (k) { case 5: trace("5"); break; default: trace("d"); case 6: trace("6"); break;
// case 7: trace("7"); } trace("after"); the default stands between two cases.
Asm SwitchWithDefaultBetweenCases() {
    auto test = [](int value) { return Asm().push({Reg(0), Int(value)}).op(kActionStrictEquals); };
    Asm seven = Trace(Asm().push({Str("7")}));
    Asm six = Trace(Asm().push({Str("6")}));
    six.jump(static_cast<int16_t>(seven.size()));
    Asm other = Trace(Asm().push({Str("d")}));
    Asm five = Trace(Asm().push({Str("5")}));
    five.jump(static_cast<int16_t>(other.size() + six.size() + seven.size()));
    Asm a = Get("k");
    a.store(0).push({Int(5)}).op(kActionStrictEquals);
    a.iff(static_cast<int16_t>(test(6).size() + 5 + test(7).size() + 5 + 5));
    a.raw(test(6)).iff(static_cast<int16_t>(test(7).size() + 5 + 5 + five.size() + other.size()));
    a.raw(test(7)).iff(static_cast<int16_t>(5 + five.size() + other.size() + six.size()));
    a.jump(static_cast<int16_t>(five.size())).raw(five).raw(other).raw(six).raw(seven);
    a.raw(Trace(Asm().push({Str("after")})));
    return a;
}

// switch (t) { case 0: trace("A"); break; case 2: for (key in map) trace(key); }
// trace("after"); the last case ends in the loop's jump back, which is no break.
Asm SwitchWithForInInLastCase() {
    Asm first = Trace(Asm().push({Str("A")}));
    Asm last = ForIn();
    first.jump(static_cast<int16_t>(last.size()));
    Asm test = Asm().push({Reg(0), Int(2)}).op(kActionStrictEquals);
    Asm a = Get("t");
    a.store(0).push({Int(0)}).op(kActionStrictEquals).iff(static_cast<int16_t>(test.size() + 5 + 5));
    a.raw(test).iff(static_cast<int16_t>(5 + first.size()));
    a.jump(static_cast<int16_t>(first.size() + last.size())).raw(first).raw(last);
    a.raw(Trace(Asm().push({Str("after")})));
    return a;
}

// switch (k) { default: trace("d"); break; case 1: trace("1"); } trace("after");
// the default's body comes first, right after the tests.
Asm SwitchWithDefaultBodyFirst() {
    Asm one = Trace(Asm().push({Str("1")}));
    Asm other = Trace(Asm().push({Str("d")}));
    other.jump(static_cast<int16_t>(one.size()));
    Asm a = Get("k");
    a.store(0).push({Int(1)}).op(kActionStrictEquals).iff(static_cast<int16_t>(5 + other.size()));
    a.jump(0).raw(other).raw(one).raw(Trace(Asm().push({Str("after")})));
    return a;
}

// switch (k) { case 1: trace("1"); case 2: default: trace("3"); } trace("after");
// no case breaks out, so what follows the last label runs on every way through: the
// switch ends there.
Asm SwitchWithDefaultOnTheLastLabel() {
    Asm test = Asm().push({Reg(0), Int(2)}).op(kActionStrictEquals);
    Asm one = Trace(Asm().push({Str("1")}));
    Asm a = Get("k");
    a.store(0).push({Int(1)}).op(kActionStrictEquals).iff(static_cast<int16_t>(test.size() + 5 + 5));
    a.raw(test).iff(static_cast<int16_t>(5 + one.size()));
    a.jump(static_cast<int16_t>(one.size())).raw(one).raw(Trace(Asm().push({Str("3")})));
    a.raw(Trace(Asm().push({Str("after")})));
    return a;
}

// switch (true) { case (a == 0 ? "y" : "n"): trace("x"); } trace("after"); the case
// value holds a comparison of its own.
Asm SwitchOnConditionalCaseValue() {
    Asm falsePart = Asm().push({Str("n")});
    Asm truePart = Asm().push({Str("y")});
    falsePart.jump(static_cast<int16_t>(truePart.size()));
    Asm body = Trace(Asm().push({Str("x")}));
    Asm a;
    a.push({Bool(1)}).store(0).raw(Get("a")).push({Int(0)}).op(kActionEquals2);
    a.iff(static_cast<int16_t>(falsePart.size())).raw(falsePart).raw(truePart).op(kActionStrictEquals);
    a.iff(5).jump(static_cast<int16_t>(body.size())).raw(body).raw(Trace(Asm().push({Str("after")})));
    return a;
}

// for (i = 0; i < 3; i++) { switch (i) { case 0: trace("a"); continue; <other two>;
// } trace("x"); } without the initial assignment; <other two> are default: trace("d");
// break; case 1: trace("b"); with the default among the cases, or case 1: trace("b");
// break; default: trace("d"); with the default last. The continue goes farther than the
// breaks, to the loop's step.
Asm SwitchInForWithContinue(bool defaultLast) {
    Asm step = Asm().push({Str("i")}).raw(Get("i")).op(kActionIncrement).op(kActionSetVariable);
    Asm after = Trace(Asm().push({Str("x")}));
    Asm second = Trace(Asm().push({Str(defaultLast ? "b" : "d")}));
    Asm third = Trace(Asm().push({Str(defaultLast ? "d" : "b")}));
    second.jump(static_cast<int16_t>(third.size()));
    Asm a0 = Trace(Asm().push({Str("a")}));
    a0.jump(static_cast<int16_t>(second.size() + third.size() + after.size()));
    Asm test1 = Asm().push({Reg(0), Int(1)}).op(kActionStrictEquals);
    Asm body = Get("i");
    body.store(0).push({Int(0)}).op(kActionStrictEquals).iff(static_cast<int16_t>(test1.size() + 5 + 5));
    // case 1 jumps to the second body when the default is last, else to the third
    body.raw(test1).iff(static_cast<int16_t>(5 + a0.size() + (defaultLast ? 0 : second.size())));
    body.jump(static_cast<int16_t>(a0.size() + (defaultLast ? second.size() : 0)));
    body.raw(a0).raw(second).raw(third).raw(after).raw(step);
    Asm test = Get("i");
    test.push({Int(3)}).op(kActionLess2).op(kActionNot);
    Asm a;
    a.raw(test).iff(static_cast<int16_t>(body.size() + 5)).raw(body);
    a.jump(static_cast<int16_t>(-(test.size() + 5 + body.size() + 5)));
    return a;
}

// function f(p0) { switch (p0 + 3) { case <first>: trace("a"); break; case <second>:
// trace("b"); <trailing> } trace("end"); } as a DefineFunction2 body; trailing is an empty
// "case 7:" whose label is where the switch ends.
Asm SwitchOnASum(int first, int second, bool trailing) {
    Asm b;
    b.push({Reg(1), Int(3)}).op(kActionAdd2).store(2).push({Int(first)}).op(kActionStrictEquals).iffTo("a");
    b.push({Reg(2), Int(second)}).op(kActionStrictEquals).iffTo("b");
    if (trailing) b.push({Reg(2), Int(7)}).op(kActionStrictEquals).iffTo("end");
    b.jumpTo("end");
    b.at("a").raw(Trace(Asm().push({Str("a")}))).jumpTo("end");
    b.at("b").raw(Trace(Asm().push({Str("b")})));
    b.at("end").raw(Trace(Asm().push({Str("end")})));
    return DefineFunction2("f", 3, 0x2A, 0, {{1, "p0"}}, b);
}

// while (i < 4) { switch (i) { case 0: trace("z"); break; case 1: trace("o"); case 2: }
// i++; } with i in register 1: the empty last case stands where the breaks go.
Asm SwitchWithTrailingEmptyCaseInLoop() {
    Asm m;
    m.at("top").push({Reg(1), Int(4)}).op(kActionLess2).op(kActionNot).iffTo("end");
    m.push({Reg(1)}).store(2).push({Int(0)}).op(kActionStrictEquals).iffTo("c0");
    m.push({Reg(2), Int(1)}).op(kActionStrictEquals).iffTo("c1");
    m.push({Reg(2), Int(2)}).op(kActionStrictEquals).iffTo("next").jumpTo("next");
    m.at("c0").raw(Trace(Asm().push({Str("z")}))).jumpTo("next");
    m.at("c1").raw(Trace(Asm().push({Str("o")})));
    m.at("next").push({Reg(1)}).op(kActionIncrement).store(1).op(kActionPop).jumpTo("top").at("end");
    return DefineFunction2("f", 3, 0x2A, 0, {}, m);
}

// switch (k) { default: throw 0; case -1: } trace("after"); the default comes first and
// the last case is empty: no case breaks, so what follows its label runs in it.
Asm SwitchWithDefaultBeforeAnEmptyLastCase() {
    Asm a = Get("k");
    a.store(0).push({Int(-1)}).op(kActionStrictEquals).iffTo("end").jumpTo("default");
    a.at("default").push({Int(0)}).op(kActionThrow).at("end").raw(Trace(Asm().push({Str("after")})));
    return a;
}

// function f() { for (; i < 1; i++) { switch (0) { default: return 0; case 1: }
// switch (0) { case 3: x = 0; } } }: no case of the first switch breaks and what follows
// its empty last case runs on to the loop's step; the second switch's jump to that step
// is its own way out, not a continue written among its cases.
Asm SwitchWithoutBreaksBeforeAnotherInAForLoop() {
    Asm b;
    b.at("top").raw(Get("i")).push({Int(1)}).op(kActionLess2).op(kActionNot).iffTo("end");
    b.push({Int(0)}).store(0).push({Int(1)}).op(kActionStrictEquals).iffTo("c1").jumpTo("d");
    b.at("d").push({Int(0)}).op(kActionReturn);
    b.at("c1").push({Int(0)}).store(0).op(kActionPop).push({Reg(0), Int(3)}).op(kActionStrictEquals).iffTo("c3")
        .jumpTo("step");
    b.at("c3").push({Str("x"), Int(0)}).op(kActionSetVariable);
    b.at("step").raw(StepI()).jumpTo("top").at("end");
    return DefineFunction("f", {}, b);
}

// switch (0) { case 4: default: trace(0); c = 0; do { c++; switch (0) { case 4: break; } }
// while (c < 1); }: no case breaks; the inner switch's break lands inside the do-while,
// which cannot be where the outer switch ends.
Asm DoWhileInACaseWithoutBreaks() {
    Asm a;
    a.push({Int(0)}).store(0).push({Int(4)}).op(kActionStrictEquals).iffTo("c4").jumpTo("c4");
    a.at("c4").raw(Trace(Asm().push({Int(0)}))).push({Str("c"), Int(0)}).op(kActionSetVariable);
    a.at("top").push({Str("c")}).raw(Get("c")).op(kActionIncrement).op(kActionSetVariable);
    a.push({Int(0)}).store(0).op(kActionPop).push({Reg(0), Int(4)}).op(kActionStrictEquals).iffTo("k")
        .jumpTo("next").at("k").jumpTo("next");
    a.at("next").raw(Get("c")).push({Int(1)}).op(kActionLess2).iffTo("top");
    return a;
}

// switch (0) { default: } L: for (; i < 1; i++) { while (true) { if (j > 1) break; break L; }
// throw 0; } trace(5): the switch without cases runs on over the loop, whose break out of
// the inner loop names it (a plain break would leave the inner loop only).
Asm LabelledBreakAfterASwitchWithoutCases() {
    Asm a;
    a.push({Int(0)}).store(0).op(kActionPop).jumpTo("default").at("default");
    a.at("top").raw(Get("i")).push({Int(1)}).op(kActionLess2).op(kActionNot).iffTo("end");
    a.at("inner").push({Bool(1)}).op(kActionNot).iffTo("innerEnd");
    a.raw(Get("j")).push({Int(1)}).op(kActionGreater).op(kActionNot).iffTo("go").jumpTo("innerEnd");
    a.at("go").jumpTo("end").jumpTo("inner");
    a.at("innerEnd").push({Int(0)}).op(kActionThrow).raw(StepI()).jumpTo("top");
    a.at("end").raw(Trace(Asm().push({Int(5)})));
    return a;
}

// switch (k) { default: if ((a ? 1 : 2) != 0) {} break; case 0: [case 1:] trace(0); }: the
// case test jumps to a body that a break's jump stands before, but the records between are
// the other tests and the default's jump and body, no conditional value.
Asm ConditionalValueInADefaultBeforeTheCases(bool twoCases) {
    Asm a = Get("k");
    a.store(0).push({Int(0)}).op(kActionStrictEquals).iffTo("c0");
    if (twoCases) a.push({Reg(0), Int(1)}).op(kActionStrictEquals).iffTo("c0");
    a.jumpTo("default").at("default");
    a.raw(Get("a")).iffTo("yes").push({Int(2)}).jumpTo("value").at("yes").push({Int(1)}).at("value");
    a.push({Int(0)}).op(kActionEquals2).op(kActionNot).op(kActionNot).iffTo("skip").at("skip").jumpTo("end");
    a.at("c0").raw(Trace(Asm().push({Int(0)}))).at("end");
    return a;
}

// do { i = i + 1; switch (0) { default: j = 0; trace(0); } } while (i < 2): the switch
// ends where the value the loop's closing If tests starts (swallowing that value lost
// the loop).
Asm SwitchWithoutCasesEndingADoWhileBody() {
    Asm a;
    a.at("top").raw(StepI());
    a.push({Int(0)}).store(0).op(kActionPop).jumpTo("default").at("default");
    a.push({Str("j"), Int(0)}).op(kActionSetVariable).raw(Trace(Asm().push({Int(0)})));
    a.raw(Get("i")).push({Int(2)}).op(kActionLess2).iffTo("top");
    return a;
}

// for (; i < 1; i++) { switch (0) { case 1: } switch (0) { default: x = c ? 1 : 2; case 2: } }:
// the first switch has no break; the jump after the second one's case test is that
// switch's way to its default, not where the first one ends.
Asm EmptySwitchBeforeASwitchWithADefaultInAForLoop() {
    Asm a;
    a.at("top").raw(Get("i")).push({Int(1)}).op(kActionLess2).op(kActionNot).iffTo("end");
    a.push({Int(0)}).store(0).push({Int(1)}).op(kActionStrictEquals).iffTo("next").jumpTo("next").at("next");
    a.push({Int(0)}).store(0).op(kActionPop).push({Reg(0), Int(2)}).op(kActionStrictEquals).iffTo("step")
        .jumpTo("default");
    a.at("default").push({Str("x")}).raw(Conditional(Get("c"), Asm().push({Int(1)}), Asm().push({Int(2)}), "c"))
        .op(kActionSetVariable);
    a.at("step").raw(StepI()).jumpTo("top").at("end");
    return a;
}

// switch (k) { case 4: break; default: switch (0) { default: } case 2: trace(0); }: the
// inner switch has no case, so its jump to its default is a jump of 0 at the end of the
// outer default: that default runs on into case 2, it does not break.
Asm DefaultOnlySwitchEndingADefault() {
    Asm a = Get("k");
    a.store(0).push({Int(4)}).op(kActionStrictEquals).iffTo("c4");
    a.push({Reg(0), Int(2)}).op(kActionStrictEquals).iffTo("c2").jumpTo("default");
    a.at("c4").jumpTo("end");
    a.at("default").push({Int(0)}).store(0).op(kActionPop).jumpTo("c2");
    a.at("c2").raw(Trace(Asm().push({Int(0)}))).at("end");
    return a;
}

// while (i < 1) { i = i + 1; switch (0) { default: case 3: if (l == 0) break; else continue; }
// trace(0); }: the default shares the case's label; the case's break goes to the trace
// after the switch, its continue to the loop's jump back.
Asm SharedDefaultBreakingOrContinuingInALoop() {
    Asm a;
    a.at("top").raw(Get("i")).push({Int(1)}).op(kActionLess2).op(kActionNot).iffTo("end").raw(StepI());
    a.push({Int(0)}).store(0).op(kActionPop).push({Reg(0), Int(3)}).op(kActionStrictEquals).iffTo("c3").jumpTo("c3");
    a.at("c3").push({Int(0)}).raw(Get("l")).op(kActionEquals2).op(kActionNot).iffTo("else").jumpTo("after")
        .jumpTo("after");
    a.at("else").jumpTo("back");
    a.at("after").raw(Trace(Asm().push({Int(0)})));
    a.at("back").jumpTo("top").at("end");
    return a;
}

// do { i = i + 1; if (a) { switch (k) { case 0: throw 0; case -1: } } else { trace("e"); } }
// while (i < 1): the switch's last case is empty, so its end is the jump over the else.
Asm SwitchWithAnEmptyLastCaseBeforeAnElse(bool inLoop) {
    Asm a;
    if (inLoop) a.at("top").raw(StepI());
    a.raw(Get("a")).op(kActionNot).iffTo("else");
    a.raw(Get("k")).store(0).push({Int(0)}).op(kActionStrictEquals).iffTo("c0");
    a.push({Reg(0), Int(-1)}).op(kActionStrictEquals).iffTo("c1").jumpTo("c1");
    a.at("c0").push({Int(0)}).op(kActionThrow);
    a.at("c1").jumpTo("endif");
    a.at("else").raw(Trace(Asm().push({Str("e")})));
    a.at("endif");
    if (inLoop) a.raw(Get("i")).push({Int(1)}).op(kActionLess2).iffTo("top");
    else a.raw(Trace(Asm().push({Str("after")})));
    return a;
}

// try { switch (k) { case -1: break; default: switch (0) { case 0: break; } case 2: trace(2); } }
// finally {}: the inner switch breaks to its end, the label of case 2; the outer one's
// break goes farther, to the end of the try block, where the outer switch ends.
Asm SwitchInADefaultBreakingToTheNextCaseInATryBlock() {
    Asm b;
    b.raw(Get("k")).store(3).op(kActionPop).push({Reg(3), Int(-1)}).op(kActionStrictEquals).iffTo("c1");
    b.push({Reg(3), Int(2)}).op(kActionStrictEquals).iffTo("c2").jumpTo("d");
    b.at("c1").jumpTo("end");
    b.at("d").push({Int(0)}).store(4).push({Int(0)}).op(kActionStrictEquals).iffTo("k0").jumpTo("c2");
    b.at("k0").jumpTo("c2");
    b.at("c2").raw(Trace(Asm().push({Int(2)}))).at("end");
    return DefineFunction2("f", 5, 0x2A, 0, {}, TryRecord(0x06, b, Asm(), Asm(), "e", 0));
}

// function f() { switch (0) { case 4: do { _local2++; do { _local3++; switch (0) { default: }
// switch (0) { case 3: break; case 2: _local1 = 0; } } while (_local3 < 1); } while (_local2 < 1); } }:
// the switch without cases runs on into the other switch, whose case 2 label stands on the
// straight way to the loop's test: the first switch ends at once.
Asm SwitchWithoutCasesBeforeASwitchEndingADoWhileBody() {
    Asm a;
    a.push({Int(0)}).store(7).op(kActionPop).push({Reg(7), Int(4)}).op(kActionStrictEquals).iffTo("c4").jumpTo("end");
    a.at("c4").push({Int(0)}).store(2).op(kActionPop);
    a.at("top0").push({Reg(2), Int(1)}).op(kActionAdd2).store(2).op(kActionPop);
    a.push({Int(0)}).store(3).op(kActionPop);
    a.at("top1").push({Reg(3), Int(1)}).op(kActionAdd2).store(3).op(kActionPop);
    a.push({Int(0)}).store(8).op(kActionPop).jumpTo("d").at("d");
    a.push({Int(0)}).store(9).push({Int(3)}).op(kActionStrictEquals).iffTo("c3");
    a.push({Reg(9), Int(2)}).op(kActionStrictEquals).iffTo("c2").jumpTo("e");
    a.at("c3").jumpTo("e");
    a.at("c2").push({Int(0)}).store(1).op(kActionPop);
    a.at("e").push({Reg(3), Int(1)}).op(kActionLess2).iffTo("top1");
    a.push({Reg(2), Int(1)}).op(kActionLess2).iffTo("top0").at("end");
    return DefineFunction2("f", 10, 0x2A, 0, {}, a);
}

// function f() { while (_local1 < 1) { _local1++; if (0 < 0) { switch (c ? 1 : 2) { case 2: }
// break; } trace(0); } }: the if block ends in a jump and a push follows it, but the code
// there traces and jumps back, so the block is no false part of a conditional value.
Asm SwitchOnAConditionalValueBeforeABreak() {
    Asm a;
    a.at("top").push({Reg(1), Int(1)}).op(kActionLess2).op(kActionNot).iffTo("end");
    a.push({Reg(1), Int(1)}).op(kActionAdd2).store(1).op(kActionPop);
    a.push({Int(0), Int(0)}).op(kActionLess2).op(kActionNot).iffTo("endif");
    a.raw(Conditional(Get("c"), Asm().push({Int(1)}), Asm().push({Int(2)}), "c"));
    a.store(2).push({Int(2)}).op(kActionStrictEquals).iffTo("exit").jumpTo("exit").at("exit");
    a.jumpTo("end");
    a.at("endif").raw(Trace(Asm().push({Int(0)}))).jumpTo("top").at("end");
    return DefineFunction2("f", 3, 0x2A, 0, {}, a);
}

// function f() { for (; _local1 < 1; _local1++) { switch (0) { default: switch (0) { case 3:
// while (true) { _local2++; if (_local2 > 1) break; } } } } }: the endless loop's jump back
// to the case's label is no break of the switch without cases around.
Asm EndlessLoopInACaseOfASwitchInADefault() {
    Asm a;
    a.at("top").push({Reg(1), Int(1)}).op(kActionLess2).op(kActionNot).iffTo("end");
    a.push({Int(0)}).store(4).op(kActionPop).jumpTo("d").at("d");
    a.push({Int(0)}).store(5).push({Int(3)}).op(kActionStrictEquals).iffTo("c3").jumpTo("step");
    a.at("c3").at("w").push({Reg(2), Int(1)}).op(kActionAdd2).store(2).op(kActionPop);
    a.push({Reg(2), Int(1)}).op(kActionGreater).op(kActionNot).iffTo("cont").jumpTo("step").at("cont").jumpTo("w");
    a.at("step").push({Reg(1), Int(1)}).op(kActionAdd2).store(1).op(kActionPop).jumpTo("top").at("end");
    return DefineFunction2("f", 6, 0x2A, 0, {}, a);
}

const Case kSwitches[] = {
    {"endless_loop_in_a_case_of_a_switch_in_a_default", EndlessLoopInACaseOfASwitchInADefault(),
     "function f() {\r\n\twhile((_local1<1)){\r\n\t\t\tvar _local4 = 0;\r\n\t\t\tswitch (0) {\r\n\t\t\t\tcase 3:\r\n"
     "\t\t\t\t\twhile(true){\r\n\t\t\t\t\t\t_local2 = _local2 + 1;\r\n\t\t\t\t\t\tif((_local2 > 1)){\r\n"
     "\t\t\t\t\t\t\tbreak;\r\n\t\t\t\t\t\t}\r\n\t\t\t\t\t}\r\n\t\t\t}\r\n\t\t\tvar _local1 = _local1 + 1;\r\n"
     "\t\t}\r\n};\r\n"},
    {"switch_on_a_conditional_value_before_a_break", SwitchOnAConditionalValueBeforeABreak(),
     "function f() {\r\n\twhile((_local1<1)){\r\n\t\t\tvar _local1 = _local1 + 1;\r\n\t\t\tif((0<0)){\r\n"
     "\t\t\t\tswitch ((c?1:2)) {\r\n\t\t\t\t\tcase 2:\r\n\t\t\t\t}\r\n\t\t\t\tbreak;\r\n\t\t\t}\r\n"
     "\t\t\ttrace (0);\r\n\t\t}\r\n};\r\n"},
    {"switch_without_cases_before_a_switch_ending_a_do_while_body", SwitchWithoutCasesBeforeASwitchEndingADoWhileBody(),
     "function f() {\r\n\tvar _local7 = 0;\r\n\tswitch (_local7) {\r\n\t\tcase 4:\r\n\t\t\tvar _local2 = 0;\r\n"
     "\tdo {\r\n\t\t\t_local2 = _local2 + 1;\r\n\t\t\t_local3 = 0;\r\n\t\tdo {\r\n\t\t\t\t_local3 = _local3 + 1;\r\n"
     "\t\t\t\t_local8 = 0;\r\n\t\t\t\tswitch (0) {\r\n\t\t\t\t\tcase 3:\r\n\t\t\t\t\t\tbreak;\r\n"
     "\t\t\t\t\tcase 2:\r\n\t\t\t\t\t\tvar _local1 = 0;\r\n\t\t\t\t}\r\n\t\t\t} while((_local3<1));\r\n"
     "\t} while((_local2<1));\r\n\t}\r\n};\r\n"},
    {"switch_in_a_default_breaking_to_the_next_case_in_a_try_block", SwitchInADefaultBreakingToTheNextCaseInATryBlock(),
     "function f() {\r\n\tlabel1: {\r\n\t\ttry {\r\n\t\t\tvar _local3 = k;\r\n\t\t\tswitch (_local3) {\r\n"
     "\t\t\t\tcase (-1):\r\n\t\t\t\t\tbreak;\r\n\t\t\t\tdefault:\r\n\t\t\t\t\tswitch (0) {\r\n"
     "\t\t\t\t\t\tcase 0:\r\n\t\t\t\t\t\t\tbreak;\r\n\t\t\t\t\t}\r\n\t\t\t\tcase 2:\r\n"
     "\t\t\t\t\ttrace (2);\r\n\t\t\t}\r\n\t\t}\r\n\t\tfinally {\r\n\t\t}\r\n\t}\r\n};\r\n"},
    {"shared_default_breaking_or_continuing_in_a_loop", SharedDefaultBreakingOrContinuingInALoop(),
     "while((i<1)){\r\n\t\ti=i + 1;\r\n\t\tswitch (0) {\r\n\t\t\tcase 3:\r\n\t\t\tdefault:\r\n"
     "\t\t\t\tif(0==l){\r\n\t\t\t\t\tbreak;\r\n\t\t\t\t\tbreak;\r\n\t\t\t\t}\r\n\t\t\t\tcontinue;\r\n"
     "\t\t}\r\n\t\ttrace (0);\r\n\t}\r\n"},
    {"switch_with_an_empty_last_case_before_an_else", SwitchWithAnEmptyLastCaseBeforeAnElse(false),
     "if(a){\r\n\tswitch (k) {\r\n\t\tcase 0:\r\n\t\t\tthrow 0;\r\n\t\tcase (-1):\r\n\t}\r\n } else {\r\n"
     "\ttrace (\"e\");\r\n}\r\ntrace (\"after\");\r\n"},
    {"switch_with_an_empty_last_case_before_an_else_in_a_loop", SwitchWithAnEmptyLastCaseBeforeAnElse(true),
     "do {\r\n\ti=i + 1;\r\n\tif(a){\r\n\t\tswitch (k) {\r\n\t\t\tcase 0:\r\n\t\t\t\tthrow 0;\r\n"
     "\t\t\tcase (-1):\r\n\t\t}\r\n\t } else {\r\n\t\ttrace (\"e\");\r\n\t}\r\n} while((i<1));\r\n"},
    {"default_only_switch_ending_a_default", DefaultOnlySwitchEndingADefault(),
     "switch (k) {\r\n\tcase 4:\r\n\t\tbreak;\r\n\tdefault:\r\n\tcase 2:\r\n\t\ttrace (0);\r\n}\r\n"},
    {"empty_switch_before_a_switch_with_a_default_in_a_for_loop", EmptySwitchBeforeASwitchWithADefaultInAForLoop(),
     "while((i<1)){\r\n\t\tswitch (0) {\r\n\t\t\tcase 1:\r\n\t\t}\r\n\t\tswitch (0) {\r\n\t\t\tdefault:\r\n"
     "\t\t\t\tx=c?1:2;\r\n\t\t\tcase 2:\r\n\t\t}\r\n\t\ti=i + 1;\r\n\t}\r\n"},
    {"switch_without_cases_ending_a_do_while_body", SwitchWithoutCasesEndingADoWhileBody(),
     "do {\r\n\ti=i + 1;\r\n\tj=0;\r\n\ttrace (0);\r\n} while((i<2));\r\n"},
    {"conditional_value_in_a_default_before_the_cases", ConditionalValueInADefaultBeforeTheCases(false),
     "switch (k) {\r\n\tdefault:\r\n\t\tif(!((a?1:2)==0)){\r\n\t\t}\r\n\t\tbreak;\r\n\tcase 0:\r\n\t\ttrace (0);\r\n}\r\n"},
    {"conditional_value_in_a_default_before_two_cases", ConditionalValueInADefaultBeforeTheCases(true),
     "switch (k) {\r\n\tdefault:\r\n\t\tif(!((a?1:2)==0)){\r\n\t\t}\r\n\t\tbreak;\r\n\tcase 0:\r\n\tcase 1:\r\n\t\ttrace (0);\r\n}\r\n"},
    {"labelled_break_after_a_switch_without_cases", LabelledBreakAfterASwitchWithoutCases(),
     "switch (0) {\r\n\tdefault:\r\n\t\tlabel1: while((i<1)){\r\n\t\t\t\twhile(true){\r\n"
     "\t\t\t\t\t\tif((j > 1)){\r\n\t\t\t\t\t\t\tbreak;\r\n\t\t\t\t\t\t}\r\n\t\t\t\t\t\tbreak label1;\r\n"
     "\t\t\t\t\t}\r\n\t\t\t\tthrow 0;\r\n\t\t\t\ti=i + 1;\r\n\t\t\t}\r\n\t\ttrace (5);\r\n}\r\n"},
    {"do_while_in_a_case_without_breaks", DoWhileInACaseWithoutBreaks(),
     "switch (0) {\r\n\tcase 4:\r\n\tdefault:\r\n\t\ttrace (0);\r\n\t\tc=0;\r\n\tdo {\r\n\t\t\tc++;\r\n"
     "\t\t\tswitch (0) {\r\n\t\t\t\tcase 4:\r\n\t\t\t\t\tbreak;\r\n\t\t\t}\r\n\t\t} while((c<1));\r\n}\r\n"},
    {"switch_without_breaks_before_another_in_a_for_loop", SwitchWithoutBreaksBeforeAnotherInAForLoop(),
     "function f() {\r\n\twhile((i<1)){\r\n\t\t\tswitch (0) {\r\n\t\t\t\tdefault:\r\n\t\t\t\t\treturn(0) ;\r\n"
     "\t\t\t\tcase 1:\r\n\t\t\t}\r\n\t\t\tswitch (0) {\r\n\t\t\t\tcase 3:\r\n\t\t\t\t\tx=0;\r\n\t\t\t}\r\n"
     "\t\t\ti=i + 1;\r\n\t\t}\r\n };// End of function\r\n"},
    {"trailing_empty_case_ends_the_switch", SwitchOnASum(4, -1, true),
     "function f(p0) {\r\n\tswitch ((p0 + 3)) {\r\n\t\tcase 4:\r\n\t\t\ttrace (\"a\");\r\n"
     "\t\t\tbreak;\r\n\t\tcase (-1):\r\n\t\t\ttrace (\"b\");\r\n\t\tcase 7:\r\n\t}\r\n"
     "\ttrace (\"end\");\r\n};\r\n"},
    {"negative_first_case_value_keeps_its_brackets", SwitchOnASum(-1, 4, false),
     "function f(p0) {\r\n\tswitch ((p0 + 3)) {\r\n\t\tcase (-1):\r\n\t\t\ttrace (\"a\");\r\n"
     "\t\t\tbreak;\r\n\t\tcase 4:\r\n\t\t\ttrace (\"b\");\r\n\t}\r\n\ttrace (\"end\");\r\n};\r\n"},
    {"trailing_empty_case_in_a_loop_ends_the_switch", SwitchWithTrailingEmptyCaseInLoop(),
     "function f() {\r\n\twhile((_local1<4)){\r\n\t\t\tswitch (_local1) {\r\n\t\t\t\tcase 0:\r\n"
     "\t\t\t\t\ttrace (\"z\");\r\n\t\t\t\t\tbreak;\r\n\t\t\t\tcase 1:\r\n\t\t\t\t\ttrace (\"o\");\r\n"
     "\t\t\t\tcase 2:\r\n\t\t\t}\r\n\t\t\t++_local1;\r\n\t\t}\r\n};\r\n"},
    {"switch_in_a_for_loop_with_a_continue_and_the_default_last", SwitchInForWithContinue(true),
     "for(;((i<3));i++){\r\n\t\tswitch (i) {\r\n\t\t\tcase 0:\r\n\t\t\t\ttrace (\"a\");\r\n"
     "\t\t\t\tcontinue;\r\n\t\t\tcase 1:\r\n\t\t\t\ttrace (\"b\");\r\n\t\t\t\tbreak;\r\n"
     "\t\t\tdefault:\r\n\t\t\t\ttrace (\"d\");\r\n\t\t}\r\n\t\ttrace (\"x\");\r\n\t}\r\n"},
    {"switch_in_a_for_loop_with_a_continue", SwitchInForWithContinue(false),
     "for(;((i<3));i++){\r\n\t\tswitch (i) {\r\n\t\t\tcase 0:\r\n\t\t\t\ttrace (\"a\");\r\n"
     "\t\t\t\tcontinue;\r\n\t\t\tdefault:\r\n\t\t\t\ttrace (\"d\");\r\n\t\t\t\tbreak;\r\n"
     "\t\t\tcase 1:\r\n\t\t\t\ttrace (\"b\");\r\n\t\t}\r\n\t\ttrace (\"x\");\r\n\t}\r\n"},
    {"case_value_with_a_comparison_of_its_own", SwitchOnConditionalCaseValue(),
     "switch (true) {\r\n\tcase ((a==0)?\"y\":\"n\"):\r\n\t\ttrace (\"x\");\r\n}\r\ntrace (\"after\");\r\n"},
    {"default_body_before_the_cases", SwitchWithDefaultBodyFirst(),
     "switch (k) {\r\n\tdefault:\r\n\t\ttrace (\"d\");\r\n\t\tbreak;\r\n\tcase 1:\r\n\t\ttrace (\"1\");\r\n}\r\n"
     "trace (\"after\");\r\n"},
    {"default_on_the_last_label_without_breaks", SwitchWithDefaultOnTheLastLabel(),
     "switch (k) {\r\n\tcase 1:\r\n\t\ttrace (\"1\");\r\n\tcase 2:\r\n\tdefault:\r\n"
     "\t\ttrace (\"3\");\r\n\t\ttrace (\"after\");\r\n}\r\n"},
    {"for_in_loop_in_the_last_case", SwitchWithForInInLastCase(),
     "switch (t) {\r\n\tcase 0:\r\n\t\ttrace (\"A\");\r\n\t\tbreak;\r\n\tcase 2:\r\n"
     "\t\tfor(key in map){\r\n\t\t\t\ttrace (key);\r\n\t\t\t}\r\n}\r\ntrace (\"after\");\r\n"},
    {"default_between_two_cases", SwitchWithDefaultBetweenCases(),
     "switch (k) {\r\n\tcase 5:\r\n\t\ttrace (\"5\");\r\n\t\tbreak;\r\n\tdefault:\r\n"
     "\t\ttrace (\"d\");\r\n\tcase 6:\r\n\t\ttrace (\"6\");\r\n\t\tbreak;\r\n\tcase 7:\r\n"
     "\t\ttrace (\"7\");\r\n}\r\ntrace (\"after\");\r\n"},
    {"default_sharing_the_first_case_label", SwitchWithDefaultFirst(),
     "switch (k) {\r\n\tcase 5:\r\n\tdefault:\r\n\t\ttrace (\"5\");\r\n\tcase 6:\r\n"
     "\t\ttrace (\"6\");\r\n\t\tbreak;\r\n\tcase 7:\r\n\t\ttrace (\"7\");\r\n}\r\n"
     "trace (\"after\");\r\n"},
    {"empty_switch_ending_a_try_body",
     TryRecord(0x02, Asm().push({Int(0)}).store(0).push({Int(2)}).op(kActionStrictEquals).iff(5).jump(0), Asm(),
               Trace(Asm().push({Str("f")}))),
     "try {\r\n\tswitch (0) {\r\n\t\tcase 2:\r\n\t}\r\n}\r\nfinally {\r\n\ttrace (\"f\");\r\n}\r\n"},
    {"switch_with_only_a_default",
     Asm().raw(Get("k")).store(0).op(kActionPop).jumpTo("default").at("default").raw(Trace(Asm().push({Str("d")})))
         .jumpTo("end").raw(Trace(Asm().push({Str("x")}))).at("end").raw(Trace(Asm().push({Str("after")}))),
     "switch (0) {\r\n\tdefault:\r\n\t\ttrace (\"d\");\r\n\t\tbreak;\r\n\t\ttrace (\"x\");\r\n}\r\ntrace (\"after\");\r\n"},
    {"case_leaving_the_endless_loop_around_the_switch",
     Asm().at("top").raw(Trace(Asm().push({Str("t")}))).push({Int(0)}).store(0).push({Int(0)}).op(kActionStrictEquals)
         .iffTo("c0").jumpTo("end").at("c0").jumpTo("exit").at("end").jumpTo("top").at("exit"),
     "label1: while(true){\r\n\ttrace (\"t\");\r\n\tswitch (0) {\r\n\t\tcase 0:\r\n\t\t\tbreak label1;\r\n\t}\r\n}\r\n"},
    {"break_of_a_switch_ending_a_catch_body",
     TryRecord(0x05, Asm().push({Int(0)}).op(kActionThrow),
               Asm().push({Reg(2)}).op(kActionTrace).push({Int(4)}).store(3).push({Int(0)}).op(kActionStrictEquals)
                   .iffTo("c0").jumpTo("d").at("d").jumpTo("end").at("c0").raw(Trace(Asm().push({Int(0)}))).at("end"),
               Asm(), "e", 2),
     "try {\r\n\tthrow 0;\r\n}\r\ncatch(_local2){\r\n\ttrace (_local2);\r\n\tswitch (4) {\r\n\t\tdefault:\r\n"
     "\t\t\tbreak;\r\n\t\tcase 0:\r\n\t\t\ttrace (0);\r\n\t}\r\n}\r\n"},
    {"case_and_default_sharing_a_body_that_breaks",
     Asm().raw(Get("k")).store(0).push({Int(3)}).op(kActionStrictEquals).iffTo("body").jumpTo("body").at("body")
         .jumpTo("end").jumpTo("end").at("end").raw(Trace(Asm().push({Str("after")}))),
     "switch (k) {\r\n\tcase 3:\r\n\tdefault:\r\n\t\tbreak;\r\n\t\tbreak;\r\n}\r\ntrace (\"after\");\r\n"},
    {"stored_register_before_a_continue_is_no_switch",
     DefineFunction2("f", 2, 0x2A, 0, {},
                     Asm().at("top").push({Reg(1), Int(1)}).op(kActionAdd2).store(1).op(kActionPop).jumpTo("test")
                         .at("test").push({Reg(1), Int(4)}).op(kActionLess2).iffTo("top")),
     "function f() {\r\ndo {\r\n\t\t_local1 = _local1 + 1;\r\n\t} while((_local1<4));\r\n};\r\n"},
    {"switch_without_breaks_leaves_the_loop_step_out",
     Asm().at("top").raw(Get("i")).push({Int(3)}).op(kActionLess2).op(kActionNot).iffTo("end").jumpTo("step")
         .raw(Get("k")).store(0).push({Int(1)}).op(kActionStrictEquals).iffTo("c1").jumpTo("c1").at("c1")
         .raw(Trace(Asm().push({Str("c")}))).at("step").push({Str("i")}).raw(Get("i")).op(kActionIncrement)
         .op(kActionSetVariable).jumpTo("top").at("end"),
     "for(;((i<3));i++){\r\n\t\tcontinue;\r\n\t\tswitch (k) {\r\n\t\t\tcase 1:\r\n\t\t}\r\n\t\ttrace (\"c\");\r\n\t}\r\n"},
    {"default_last_that_breaks",
     Asm().raw(Get("k")).store(0).push({Int(3)}).op(kActionStrictEquals).iffTo("c3").jumpTo("default").at("c3")
         .raw(Trace(Asm().push({Int(0)}))).at("default").jumpTo("end").jumpTo("end").at("end")
         .raw(Trace(Asm().push({Str("after")}))),
     "switch (k) {\r\n\tcase 3:\r\n\t\ttrace (0);\r\n\tdefault:\r\n\t\tbreak;\r\n\t\tbreak;\r\n}\r\ntrace (\"after\");\r\n"},
    {"conditional_value_after_an_empty_switch",
     Asm().raw(Get("k")).store(0).push({Int(0)}).op(kActionStrictEquals).iffTo("end").jumpTo("end").at("end")
         .raw(Get("a")).iffTo("yes").push({Int(1)}).jumpTo("value").at("yes").push({Int(2)}).at("value")
         .op(kActionTrace),
     "switch (k) {\r\n\tcase 0:\r\n}\r\ntrace (a?2:1);\r\n"},
    {"try_statement_after_an_empty_switch",
     Asm().raw(Get("k")).store(0).push({Int(0)}).op(kActionStrictEquals).iffTo("end").jumpTo("end").at("end")
         .raw(TryRecord(0x01, Trace(Asm().push({Str("t")})).jump(static_cast<int16_t>(Trace(Get("e")).size())),
                        Trace(Get("e")))),
     "switch (k) {\r\n\tcase 0:\r\n}\r\ntry {\r\n\ttrace (\"t\");\r\n}\r\ncatch(e){\r\n\ttrace (e);\r\n}\r\n"},
    {"default_before_an_empty_last_case", SwitchWithDefaultBeforeAnEmptyLastCase(),
     "switch (k) {\r\n\tdefault:\r\n\t\tthrow 0;\r\n\tcase (-1):\r\n\t\ttrace (\"after\");\r\n}\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Switches, MeaningText, ::testing::ValuesIn(kSwitches),
                         [](const auto& info) { return std::string(info.param.name); });

// function g(a, b) { if (<test>) trace("y"); trace("e"); } where the test is a || b
// tested by the If itself (no Not before it): the block runs when the chain is false.
// lastNot puts a Not on b alone, before the chain's end.
Asm OrTestedDirectly(bool lastNot) {
    Asm b;
    b.push({Reg(1)}).op(kActionPushDuplicate).iffTo("test").op(kActionPop).push({Reg(2)});
    if (lastNot) b.op(kActionNot);
    b.at("test").iffTo("end").raw(Trace(Asm().push({Str("y")}))).at("end").raw(Trace(Asm().push({Str("e")})));
    return DefineFunction2("g", 3, 0x2A, 0, {{1, "a"}, {2, "b"}}, b);
}

// function g(a, b, c, d, e) { if ((a > b) && ((c < d) || e)) trace("y"); else trace("n"); }
// with both links going to the last branch, which goes to the true block; stored puts the
// chain's value in register 6 first.
Asm AndOfAnOr(bool stored) {
    Asm b;
    b.push({Reg(1), Reg(2)}).op(kActionGreater).op(kActionPushDuplicate).op(kActionNot).iffTo("test").op(kActionPop);
    b.push({Reg(3), Reg(4)}).op(kActionLess2).op(kActionPushDuplicate).iffTo("test").op(kActionPop).push({Reg(5)});
    b.at("test");
    if (stored) b.store(6).op(kActionPop).push({Reg(6)});
    b.iffTo("then").raw(Trace(Asm().push({Str("n")}))).jumpTo("end").at("then").raw(Trace(Asm().push({Str("y")})));
    b.at("end");
    return DefineFunction2("g", 7, 0x2A, 0, {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}}, b);
}

// while (!(i < 3 && i >= 0)) { trace(i); i++; } with i in register 1 and the chain
// tested by the loop's branch itself.
Asm WhileOnAChainTestedDirectly() {
    Asm m;
    m.at("top").push({Reg(1), Int(3)}).op(kActionLess2).op(kActionPushDuplicate).op(kActionNot).iffTo("test");
    m.op(kActionPop).push({Reg(1), Int(0)}).op(kActionLess2).op(kActionNot).at("test").iffTo("end");
    m.push({Reg(1)}).op(kActionTrace).push({Reg(1)}).op(kActionIncrement).store(1).op(kActionPop).jumpTo("top");
    m.at("end");
    return DefineFunction2("f", 2, 0x2A, 0, {}, m);
}

// function g(a, b) { if (a < 0) {} else { trace((b < 1 && b > -1) ? "t" : "f"); } }:
// a conditional value on an && chain, first thing in an else block.
Asm ConditionalOnAChainInAnElse() {
    Asm b;
    b.push({Reg(1), Int(0)}).op(kActionLess2).op(kActionNot).iffTo("else").jumpTo("end").at("else");
    b.push({Reg(2), Int(1)}).op(kActionLess2).op(kActionPushDuplicate).op(kActionNot).iffTo("test").op(kActionPop);
    b.push({Reg(2), Int(-1)}).op(kActionGreater).at("test").iffTo("yes").push({Str("f")}).jumpTo("value");
    b.at("yes").push({Str("t")}).at("value").op(kActionTrace).at("end");
    return DefineFunction2("g", 3, 0x2A, 0, {{1, "a"}, {2, "b"}}, b);
}

// function g(a, b) { if (a < 1 || b < 0) trace("y"); else trace("n"); } with the first
// test going into the block and the last one past it.
Asm OrIntoTheBlock() {
    Asm b;
    b.push({Reg(1), Int(1)}).op(kActionLess2).iffTo("then").push({Reg(2), Int(0)}).op(kActionLess2);
    b.op(kActionNot).iffTo("else").at("then").raw(Trace(Asm().push({Str("y")}))).jumpTo("end");
    b.at("else").raw(Trace(Asm().push({Str("n")}))).at("end");
    return DefineFunction2("g", 3, 0x2A, 0, {{1, "a"}, {2, "b"}}, b);
}

const Case kChains[] = {
    {"conditional_on_a_chain_first_in_an_else_block", ConditionalOnAChainInAnElse(),
     "function g(a,b) {\r\n\tif((a<0)){\r\n\t } else {\r\n"
     "\t\ttrace (((b<1)&&(b > (-1)))?\"t\":\"f\");\r\n\t}\r\n};\r\n"},
    {"or_whose_first_test_goes_into_the_block", OrIntoTheBlock(),
     "function g(a,b) {\r\n\tif((a<1)||(b<0)){\r\n\t\ttrace (\"y\");\r\n\t } else {\r\n"
     "\t\ttrace (\"n\");\r\n\t}\r\n};\r\n"},
    {"or_tested_by_the_branch_is_negated_whole", OrTestedDirectly(false),
     "function g(a,b) {\r\n\tif(!(a||b)){\r\n\t\ttrace (\"y\");\r\n\t}\r\n\ttrace (\"e\");\r\n"
     "};\r\n"},
    {"not_before_the_chain_end_belongs_to_the_last_operand", OrTestedDirectly(true),
     "function g(a,b) {\r\n\tif(!(a||(!b))){\r\n\t\ttrace (\"y\");\r\n\t}\r\n"
     "\ttrace (\"e\");\r\n};\r\n"},
    {"or_inside_and_keeps_its_brackets", AndOfAnOr(false),
     "function g(a,b,c,d,e) {\r\n\tif(!((a > b)&&((c<d)||e))){\r\n\t\ttrace (\"n\");\r\n"
     "\t } else {\r\n\t\ttrace (\"y\");\r\n\t}\r\n};\r\n"},
    {"or_inside_an_and_value_keeps_its_brackets", AndOfAnOr(true),
     "function g(a,b,c,d,e) {\r\n\tvar _local6 = (a > b)&&((c<d)||e);\r\n\tif(!_local6){\r\n"
     "\t\ttrace (\"n\");\r\n\t } else {\r\n\t\ttrace (\"y\");\r\n\t}\r\n};\r\n"},
    {"loop_on_a_chain_tested_by_the_branch", WhileOnAChainTestedDirectly(),
     "function f() {\r\n\twhile(!((_local1<3)&&(!(_local1<0)))){\r\n\t\t\ttrace (_local1);\r\n"
     "\t\t\t++_local1;\r\n\t\t}\r\n};\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Chains, MeaningText, ::testing::ValuesIn(kChains),
                         [](const auto& info) { return std::string(info.param.name); });

// function f(k) { r2 = k; if (r2 == A) trace("1"); else if (r2 == B) trace("2"); else
// trace("d"); trace("after"); } with the loose tests all first and the block for no
// match right after them, each block jumping to the end (as Haxe lays out a switch).
// A and B are the strings "a" and "b", or the variables A and B.
Asm LooseTestChain(bool variables) {
    Asm second = Trace(Asm().push({Str("2")}));
    Asm first = Trace(Asm().push({Str("1")}));
    first.jump(static_cast<int16_t>(second.size()));
    Asm noMatch = Trace(Asm().push({Str("d")}));
    noMatch.jump(static_cast<int16_t>(first.size() + second.size()));
    Asm test2 = Asm().push({Reg(2), Str(variables ? "B" : "b")});
    if (variables) test2.op(kActionGetVariable);
    test2.op(kActionEquals2);
    Asm body;
    body.push({Reg(1)}).store(2).push({Str(variables ? "A" : "a")});
    if (variables) body.op(kActionGetVariable);
    body.op(kActionEquals2);
    body.iff(static_cast<int16_t>(test2.size() + 5 + noMatch.size()));
    body.raw(test2).iff(static_cast<int16_t>(noMatch.size() + first.size()));
    body.raw(noMatch).raw(first).raw(second).raw(Trace(Asm().push({Str("after")})));
    return DefineFunction2("f", 3, 0, 0, {{1, "k"}}, body);
}

// if (a) { while (b) { trace("x"); } } trace("z"); the if and the loop end at the same
// record, right after the loop's jump back.
Asm IfEndingInALoop() {
    Asm loopBody = Trace(Asm().push({Str("x")}));
    Asm head = Get("b");
    head.op(kActionNot);
    Asm loop = head;
    loop.iff(static_cast<int16_t>(loopBody.size() + 5)).raw(loopBody);
    loop.jump(static_cast<int16_t>(-(head.size() + 5 + loopBody.size() + 5)));
    Asm a = Get("a");
    a.op(kActionNot).iff(static_cast<int16_t>(loop.size())).raw(loop).raw(Trace(Asm().push({Str("z")})));
    return a;
}

const Case kLooseTests[] = {
    {"loose_tests_of_a_stored_register_are_an_else_if_chain", LooseTestChain(false),
     "function f(k) {\r\n\tvar _local2 = k;\r\n\tif (_local2 == \"a\"){\r\n\t\ttrace (\"1\");\r\n"
     "\t} else if (_local2 == \"b\"){\r\n\t\ttrace (\"2\");\r\n\t} else {\r\n\t\ttrace (\"d\");\r\n\t}\r\n"
     "\ttrace (\"after\");\r\n};\r\n"},
    {"loose_tests_against_variables_are_an_else_if_chain", LooseTestChain(true),
     "function f(k) {\r\n\tvar _local2 = k;\r\n\tif (_local2 == A){\r\n\t\ttrace (\"1\");\r\n"
     "\t} else if (_local2 == B){\r\n\t\ttrace (\"2\");\r\n\t} else {\r\n\t\ttrace (\"d\");\r\n\t}\r\n"
     "\ttrace (\"after\");\r\n};\r\n"},
    {"if_whose_block_ends_in_a_loop_stays_an_if", IfEndingInALoop(),
     "if(a){\r\n\twhile(b){\r\n\t\t\ttrace (\"x\");\r\n\t\t}\r\n}\r\ntrace (\"z\");\r\n"},
};
INSTANTIATE_TEST_SUITE_P(LooseTests, MeaningText, ::testing::ValuesIn(kLooseTests),
                         [](const auto& info) { return std::string(info.param.name); });

// Names that cannot stand bare (control characters, reserved words, blanks, no name at
// all) get one visible identifier form, the same wherever the name is written.
Asm DefineLocalThenTrace(const char* name) {
    Asm a;
    a.push({Str(name), Int(1)}).op(kActionDefineLocal).raw(Trace(Get(name)));
    return a;
}

Asm StepVariable(const char* name) {
    Asm a;
    a.push({Str(name)}).raw(Get(name)).op(kActionIncrement).op(kActionSetVariable);
    return a;
}

const Case kBareNames[] = {
    {"control_character_local", DefineLocalThenTrace("\x01\x02"), "var _$$01$02 = 1;\r\ntrace (_$$01$02);\r\n"},
    {"reserved_word_local", DefineLocalThenTrace("class"), "var _$class = 1;\r\ntrace (_$class);\r\n"},
    {"local_named_like_an_escape_stays_apart", DefineLocalThenTrace("_$class"),
     "var _$_$$class = 1;\r\ntrace (_$_$$class);\r\n"},
    {"blank_in_a_variable_name", Asm().push({Str("a b"), Int(1)}).op(kActionSetVariable), "_$a$20b=1;\r\n"},
    {"empty_name_keeps_its_operand", StepVariable(""), "_$++;\r\n"},
    {"reserved_word_parameter", DefineFunction("f", {"enum"}, Trace(Get("enum"))),
     "function f(_$enum) {\r\n\ttrace (_$enum);\r\n };// End of function\r\n"},
    {"reserved_word_register_parameter",
     DefineFunction2("f", 2, 0, 0, {{1, "default"}}, Trace(Asm().push({Reg(1)}))),
     "function f(_$default) {\r\n\ttrace (_$default);\r\n};\r\n"},
    {"control_character_function_name", DefineFunction("\x7f", {}, Asm()), "function _$$7F() {\r\n };// End of function\r\n"},
    {"member_named_by_a_call_is_set_by_its_value",
     Get("o").push({Int(0), Str("f")}).op(kActionCallFunction).push({Int(1)}).op(kActionSetMember),
     "o[f()]=1;\r\n"},
    {"called_function_with_a_blank", Asm().push({Int(0), Str("a b")}).op(kActionCallFunction).op(kActionPop),
     "_$a$20b();\r\n"},
    {"fscommand_of_a_computed_command",
     Asm().push({Str("FSCommand:")}).raw(Get("cmd")).op(kActionAdd2).push({Str("a")}).rec(kActionGetURL2, {0}),
     "fscommand(cmd,\"a\");\r\n"},
    {"fscommand_of_a_sum_keeps_it_a_string", Asm().push({Str("FSCommand:")}).raw(Get("a")).op(kActionAdd2)
                                                  .raw(Get("b")).op(kActionAdd2).push({Str("")}).rec(kActionGetURL2, {0}),
     "fscommand((\"\" + a) + b);\r\n"},
    {"line_separator_in_a_string", Trace(Asm().push({Str("a\xE2\x80\xA8")})), "trace (\"a\\u2028\");\r\n"},
    {"local_with_a_slash_path_outside_a_function_sets_the_variable",
     Asm().push({Str("/:abc"), Str("A")}).op(kActionDefineLocal), "set(\"/:abc\",\"A\");\r\n"},
    {"local_with_a_dot_path_outside_a_function_sets_the_member",
     Asm().push({Str("_root.v"), Int(1)}).op(kActionDefineLocal), "_root.v=1;\r\n"},
    {"local_with_a_path_inside_a_function_is_named_by_the_whole_text",
     DefineFunction("f", {}, Asm().push({Str("_root.v"), Int(1)}).op(kActionDefineLocal)),
     "function f() {\r\n\tvar _$_root$2Ev = 1;\r\n };// End of function\r\n"},
    {"declared_path_outside_a_function_keeps_its_value",
     Asm().push({Str("/:g")}).op(kActionDefineLocal2), "set(\"/:g\",eval(\"/:g\"));\r\n"},
    {"declared_path_inside_a_function_is_named_by_the_whole_text",
     DefineFunction("f", {}, Asm().push({Str("/:g")}).op(kActionDefineLocal2)),
     "function f() {\r\n\tvar _$$2F$3Ag;\r\n };// End of function\r\n"},
};
INSTANTIATE_TEST_SUITE_P(BareNames, MeaningText, ::testing::ValuesIn(kBareNames),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
