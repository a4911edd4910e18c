// Exact texts of small hand-built blocks, decompiled through ReadAS as unformatted source:
// the worked examples of the operator and property actions, and block shapes met in real
// movies (nested named functions, empty catch clauses, computed members).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ActionFixtures.h"

using namespace asmh;

namespace {

// ActionTry with a named catch variable; the try block ends with the jump over the handlers.
Asm Try(uint8_t flags, const Asm& tryBody, const Asm& catchBody, const Asm& finallyBody, const char* var) {
    Asm body = tryBody;
    body.jump(static_cast<int16_t>(catchBody.size() + finallyBody.size()));
    return TryRecord(flags, body, catchBody, finallyBody, var);
}

class ExampleText : public ::testing::TestWithParam<Case> {};

TEST_P(ExampleText, DecompilesToExactText) {
    Asm a = GetParam().code;
    a.end();
    EXPECT_EQ(Raw(a), GetParam().expected);
}

// Operators and properties: the texts the actions leave, seen through an assignment.
const Case kOperators[] = {
    {"negation_of_a_sum", Asm().push({Str("r"), Int(0)}).raw(Get("a")).raw(Get("b")).op(kActionAdd2).op(kActionSubtract).op(kActionSetVariable),
     "r=-(a + b);\r\n"},
    {"xor_with_minus_one_is_bit_not", Asm().push({Str("r")}).raw(Get("mask")).push({Int(-1)}).op(kActionBitXor).op(kActionSetVariable),
     "r=~mask;\r\n"},
    {"xor", Asm().push({Str("r")}).raw(Get("a")).push({Int(3)}).op(kActionBitXor).op(kActionSetVariable), "r=a ^ 3;\r\n"},
    {"start_drag_with_rectangle",
     Asm().push({Int(0), Int(0), Int(100), Int(200), Str("1"), Str("1"), Str("_root.mc")}).op(kActionGetVariable).op(kActionStartDrag),
     "startDrag (_root.mc,true,0,0,100,200);\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Operators, ExampleText, ::testing::ValuesIn(kOperators),
                         [](const auto& info) { return std::string(info.param.name); });

// Members of objects held in registers (SWF 7 functions).
const Case kMembers[] = {
    // function f(o) { var k; o[k] = 5; }
    {"member_from_a_local_register_keeps_brackets",
     DefineFunction2("f", 3, 0x00, 0, {{1, "o"}}, Asm().push({Reg(1), Reg(2), Int(5)}).op(kActionSetMember)),
     "function f(o) {\r\n\to[_local2] = 5;\r\n};\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Members, ExampleText, ::testing::ValuesIn(kMembers),
                         [](const auto& info) { return std::string(info.param.name); });

// Shapes from real movies. Each fixture is the smallest block that shows the shape.
const Case kShapes[] = {
    // function A() { function B(x) { return x*x; } return B; }
    {"named_function_inside_a_function",
     DefineFunction("A", {},
                    DefineFunction2("B", 2, 0x2A, 0, {{1, "x"}}, Asm().push({Reg(1), Reg(1)}).op(kActionMultiply).op(kActionReturn))
                        .raw(Get("B"))
                        .op(kActionReturn)),
     "function A() {\r\n\tfunction B(x) {\r\n\t\treturn(x*x) ;\r\n\t};\r\n\treturn(B) ;\r\n };// End of function\r\n"},
    // function Point(x) { this.x = x; }  (SWF 7: this and x live in registers)
    {"member_named_by_a_literal_on_a_register_object",
     DefineFunction2("Point", 3, 0x01, 0, {{2, "x"}}, Asm().push({Reg(1), Str("x"), Reg(2)}).op(kActionSetMember)),
     "function Point(x) {\r\n\tthis.x=x;\r\n};\r\n"},
    // try { f(); } catch (e) {}
    {"empty_catch_clause_is_kept",
     Try(0x01, Asm().push({Int(0), Str("f")}).op(kActionCallFunction).op(kActionPop), Asm(), Asm(), "e"),
     "try {\r\n\tf();\r\n}\r\ncatch(e){\r\n}\r\n"},
    // r = new c[i]();
    {"new_with_computed_constructor",
     Asm().push({Str("r"), Int(0)}).raw(Get("c")).raw(Get("i")).op(kActionNewMethod).op(kActionSetVariable), "r=new c[i]();\r\n"},
    // r = new o();  (no method name: the object itself is the constructor)
    {"new_without_method_name",
     Asm().push({Str("r"), Int(0)}).raw(Get("o")).push({Undef()}).op(kActionNewMethod).op(kActionSetVariable), "r=new o();\r\n"},
    // r = o[k]();
    {"call_of_computed_method", Asm().push({Str("r"), Int(0)}).raw(Get("o")).raw(Get("k")).op(kActionCallMethod).op(kActionSetVariable),
     "r=o[k]();\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Shapes, ExampleText, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

const Case kSteps[] = {
    // depth = ++o.m;  The member is stepped once: no separate statement for the SetMember.
    {"pre_increment_of_a_member_used_as_a_value",
     Asm().push({Str("depth"), Str("o")}).op(kActionGetVariable).op(kActionPushDuplicate).push({Str("m")}).op(kActionStackSwap).push({Str("m")}).op(kActionGetMember)
         .op(kActionIncrement).store(0).op(kActionSetMember).push({Reg(0)}).op(kActionSetVariable),
     "depth=++o.m;\r\n"},
    // ../mc:v = 1;  and  set("a" + i, 2);  A name that is no identifier is set with set().
    {"assignment_to_a_path_or_computed_name",
     Asm().push({Str("../mc:v"), Int(1)}).op(kActionSetVariable).push({Str("a")}).raw(Get("i")).op(kActionAdd2).push({Int(2)}).op(kActionSetVariable),
     "set(\"../mc:v\",1);\r\nset(\"a\" + i,2);\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Steps, ExampleText, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return std::string(info.param.name); });

// function f(o) { for (var k in o) trace(k); }  (SWF 7: the compiler enumerates into register 0)
// The header names the enumerated object, not the scratch register.
TEST(ForInInRegisterFunction, HeaderShowsTheEnumeratedObject) {
    Asm body;
    body.push({Reg(1)}).op(kActionEnumerate2);                              // Enumerate2 o
    body.store(0).push({Null()}).op(kActionEquals2).iff(21);              // loop head: r0 == null -> end
    body.push({Reg(0)}).store(2).op(kActionPop);                      // k = r0
    body.push({Reg(2)}).op(kActionTrace);                               // trace(k)
    body.jump(-35);                                             // back to the loop head
    Asm a = DefineFunction2("f", 3, 0x00, 0, {{1, "o"}}, body);
    a.end();
    const std::string text = Raw(a);
    EXPECT_NE(text.find("for(var _local2 in o){"), std::string::npos) << text;
    EXPECT_NE(text.find("trace (_local2);"), std::string::npos) << text;
}

}  // namespace
