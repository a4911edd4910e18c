// Statement and expression texts of single instructions and short sequences.
#include <gtest/gtest.h>

#include <string>

#include "method_body_fixture.h"

using abcasm::Abc;
using abcasm::Code;
using abcasm::Opcode;
using bodytest::Decompile;
using bodytest::Name;

namespace {

// One row of the tables below. The last two fields have defaults, so most rows stop after the
// expected text; a row ending in "5, 2" asks for five registers, two of them parameters.
struct TextCase {
    const char* name;
    // Writes the instructions under test: names and constants go into the Abc, whose indexes the
    // Code then refers to.
    bodytest::Emit emit;
    const char* expected;
    // Size of the register table, with `this` in register 0 and the parameters straight after it.
    // A higher register can still be named but is never declared with var.
    uint32_t registers = 8;
    uint32_t params = 0;
};

// GoogleTest finds this overload through the namespace of TextCase and shows the row's name on a
// failure instead of a dump of the struct's bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class BodyText : public ::testing::TestWithParam<TextCase> {};

TEST_P(BodyText, MatchesExactly)
{
    const TextCase& c = GetParam();
    // The comparison covers every space. A first store reads "var _loc_1 = 0;", a later one
    // "_loc_1= 0;" with no space before the sign, and the mark for a lost value begins with a
    // space of its own.
    EXPECT_EQ(Decompile(c.emit, c.registers, c.params), c.expected);
}

// Pushes two locals and applies a binary opcode, returning the result.
bodytest::Emit Binary(abcasm::Opcode op)
{
    // The opcode is captured by value because the lambda runs long after this function has
    // returned. Local 1 is pushed first and so becomes the left operand: Subtract gives
    // _loc_1-_loc_2.
    return [op](Abc&, Code& c) { c.GetLocal(1).GetLocal(2).Op(op).ReturnValue(); };
}

bodytest::Emit Unary(abcasm::Opcode op)
{
    return [op](Abc&, Code& c) { c.GetLocal(1).Op(op).ReturnValue(); };
}

// These rows fix when a store declares its register: the first store to a local writes var, later
// ones do not, and parameters and registers beyond the table never get it. A store with nothing on
// the stack still makes a statement, with the lost-value mark as its right side. Storing into
// register 0 anywhere in the body moves `this` into _this from the first statement on, even for
// reads that come before the store.
INSTANTIATE_TEST_SUITE_P(
    Statements, BodyText,
    ::testing::Values(
        TextCase{"only_prologue", [](Abc&, Code&) {}, ""},
        TextCase{"return_void", [](Abc&, Code& c) { c.ReturnVoid(); }, "return;"},
        TextCase{"local_then_return",
                 [](Abc&, Code& c) { c.PushByte(0).SetLocal(1).GetLocal(1).ReturnValue(); },
                 "var _loc_1 = 0;return _loc_1;"},
        TextCase{"pop_from_empty_stack",
                 [](Abc&, Code& c) { c.SetLocal(1).SetLocal(1); },
                 "var _loc_1 =  /*lost value*/undefined;_loc_1=  /*lost value*/undefined;"},
        // register 0 is `this`; a body that stores into it keeps `this` in a local first
        TextCase{"register_zero_is_this",
                 [](Abc&, Code& c) { c.GetLocal(0).SetLocal(1).GetLocal(0).ReturnValue(); },
                 "var _loc_1 = this;return this;"},
        TextCase{"register_zero_stored_into_becomes_a_local",
                 [](Abc&, Code& c) { c.GetLocal(0).ReturnValue().PushTrue().SetLocal(0).PushFalse().SetLocal(0); },
                 "var _this = this;return _this;_this= true;_this= false;"},
        TextCase{"parameters_are_never_declared",
                 [](Abc&, Code& c) {
                     // With two parameters, registers 1 and 2 are param1 and param2, and 3 and 4
                     // are locals. The store to 1 gets no var, the first store to 3 does and the
                     // second does not; reading 4, which is never stored, declares nothing.
                     c.GetLocal(2).SetLocal(1).GetLocal(1).SetLocal(3).GetLocal(4).SetLocal(3);
                 },
                 "param1= param2;var _loc_3 = param1;_loc_3= _loc_4;", 5, 2},
        TextCase{"register_outside_the_table",
                 [](Abc&, Code& c) { c.GetLocal(9).ReturnValue().PushByte(1).SetLocal(9); },
                 "return _loc_9;_loc_9= 1;", 4},
        // obfuscators put code that nothing reaches behind a jump, to mislead
        TextCase{"code_jumped_over_that_nothing_reaches_is_left_out",
                 [](Abc&, Code& c) {
                     // The value pushed before the jump must still be on the stack at the label.
                     // Were the three skipped instructions read, Subtract would consume it and
                     // _loc_3 would turn up in the text.
                     auto over = c.NewLabel();
                     c.GetLocal(1).Jump(over).Op(Opcode::Subtract).OpU30(Opcode::IncLocalI, 3).Kill(3);
                     c.Bind(over).SetLocal(2).GetLocal(2).ReturnValue();
                 },
                 "var _loc_2 = _loc_1;return _loc_2;"},
        TextCase{"generic_register_forms",
                 [](Abc&, Code& c) { c.PushByte(7).SetLocalGeneric(300).GetLocal(300).ReturnValue(); },
                 "var _loc_300 = 7;return _loc_300;", 400}));

// Index 0 of a constant pool is a reserved entry that reads as 0 or the empty string, while an
// index past the end gives the lost-value mark; the two must not be mixed up. 4294967295 is the
// largest 32-bit unsigned value and would come out as -1 if read as signed. A null coerced to a
// type and stored gives a typed declaration with no initializer, "var _loc_1:Foo;".
INSTANTIATE_TEST_SUITE_P(
    Constants, BodyText,
    ::testing::Values(
        TextCase{"pushbyte_is_signed", [](Abc&, Code& c) { c.PushByte(-1).ReturnValue(); }, "return -1;"},
        TextCase{"pushshort", [](Abc&, Code& c) { c.PushShort(300).ReturnValue(); }, "return 300;"},
        TextCase{"pushint", [](Abc& a, Code& c) { c.PushInt(a.Int(-5)).ReturnValue(); }, "return -5;"},
        TextCase{"pushuint",
                 [](Abc& a, Code& c) { c.PushUint(a.Uint(4294967295u)).ReturnValue(); }, "return 4294967295;"},
        TextCase{"pushstring", [](Abc& a, Code& c) { c.PushString(a.String("abc")).ReturnValue(); },
                 "return \"abc\";"},
        TextCase{"pushstring_escapes_quotes",
                 [](Abc& a, Code& c) { c.PushString(a.String("say \"hi\"\n")).ReturnValue(); },
                 "return \"say \\\"hi\\\"\\n\";"},
        TextCase{"coerce_s_keeps_a_string_quoted_once",
                 [](Abc& a, Code& c) { c.PushString(a.String("abc")).CoerceS().ReturnValue(); },
                 "return \"abc\";"},
        TextCase{"coerce_s_of_null", [](Abc&, Code& c) { c.PushNull().CoerceS().ReturnValue(); },
                 "return null;"},
        TextCase{"pool_index_outside_pools",
                 [](Abc&, Code& c) { c.PushInt(40).PushUint(41).PushString(42).NewArray(3).ReturnValue(); },
                 "return [ /*lost value*/undefined, /*lost value*/undefined, /*lost value*/undefined];"},
        TextCase{"pool_placeholders",
                 [](Abc&, Code& c) { c.PushInt(0).PushUint(0).PushString(0).NewArray(3).ReturnValue(); },
                 "return [0,0,\"\"];"},
        TextCase{"null_undefined_nan",
                 [](Abc&, Code& c) { c.PushNull().PushUndefined().Op(Opcode::PushNaN).NewArray(3).ReturnValue(); },
                 "return [null,undefined,NaN];"},
        TextCase{"coerce_of_null_names_the_type",
                 [](Abc& a, Code& c) { c.PushNull().Coerce(Name(a, "Foo")).SetLocal(1); }, "var _loc_1:Foo;"},
        TextCase{"coerce_a_keeps_undefined",
                 [](Abc&, Code& c) { c.PushUndefined().CoerceA().ReturnValue(); }, "return undefined;"},
        TextCase{"double_written_with_its_digits_namespace_without_text",
                 [](Abc& a, Code& c) { c.PushDouble(a.Double(2.5)).OpU30(Opcode::PushNamespace, 1).NewArray(2).ReturnValue(); },
                 "return [2.5, /*lost value*/undefined];"}));

// Comparisons and type tests come with their own parentheses, plain arithmetic does not, and the
// integer form of subtract is wrapped in int(). dxnslate uses up its operand and writes a
// statement, so the return after it finds an empty stack and gets the lost-value mark. Dup on an
// empty stack yields two lost values, which is why the array made from it has two elements.
INSTANTIATE_TEST_SUITE_P(
    Operators, BodyText,
    ::testing::Values(
        TextCase{"add", Binary(Opcode::Add), "return _loc_1+_loc_2;"},
        TextCase{"subtract", Binary(Opcode::Subtract), "return _loc_1-_loc_2;"},
        TextCase{"subtract_i", Binary(Opcode::SubtractI), "return int(_loc_1-_loc_2);"},
        TextCase{"multiply", Binary(Opcode::Multiply), "return _loc_1*_loc_2;"},
        TextCase{"divide", Binary(Opcode::Divide), "return _loc_1/_loc_2;"},
        TextCase{"modulo", Binary(Opcode::Modulo), "return _loc_1%_loc_2;"},
        TextCase{"lshift", Binary(Opcode::LShift), "return _loc_1<<_loc_2;"},
        TextCase{"rshift", Binary(Opcode::RShift), "return _loc_1>>_loc_2;"},
        TextCase{"urshift", Binary(Opcode::URShift), "return _loc_1>>>_loc_2;"},
        TextCase{"bitand", Binary(Opcode::BitAnd), "return _loc_1&_loc_2;"},
        TextCase{"bitor", Binary(Opcode::BitOr), "return _loc_1|_loc_2;"},
        TextCase{"bitxor", Binary(Opcode::BitXor), "return _loc_1^_loc_2;"},
        TextCase{"equals", Binary(Opcode::Equals), "return (_loc_1==_loc_2);"},
        TextCase{"strictequals", Binary(Opcode::StrictEquals), "return (_loc_1===_loc_2);"},
        TextCase{"lessthan", Binary(Opcode::LessThan), "return (_loc_1<_loc_2);"},
        TextCase{"lessequals", Binary(Opcode::LessEquals), "return (_loc_1<=_loc_2);"},
        TextCase{"greaterthan", Binary(Opcode::GreaterThan), "return (_loc_1>_loc_2);"},
        TextCase{"greaterequals", Binary(Opcode::GreaterEquals), "return (_loc_1>=_loc_2);"},
        TextCase{"istypelate", Binary(Opcode::IsTypeLate), "return (_loc_1 is _loc_2);"},
        TextCase{"instanceof", Binary(Opcode::InstanceOf), "return (_loc_1 instanceof _loc_2);"},
        TextCase{"convert_s", Unary(Opcode::ConvertS), "return String(_loc_1);"},
        TextCase{"convert_i", Unary(Opcode::ConvertI), "return int(_loc_1);"},
        TextCase{"convert_u", Unary(Opcode::ConvertU), "return uint(_loc_1);"},
        TextCase{"convert_d", Unary(Opcode::ConvertD), "return Number(_loc_1);"},
        TextCase{"convert_b", Unary(Opcode::ConvertB), "return Boolean(_loc_1);"},
        TextCase{"dxnslate", Unary(Opcode::DxnsLate), "default xml namespace = _loc_1;return  /*lost value*/undefined;"},
        // outside an XML literal an escape is a function that escapes as it does
        TextCase{"esc_xelem", Unary(Opcode::EscXElem),
                 R"(return (function (v:*):String {return (v is XML || v is XMLList) ? v.toXMLString() : String(v))"
                 R"(.split("&").join("&amp;").split("<").join("&lt;").split(">").join("&gt;");})(_loc_1);)"},
        TextCase{"esc_xattr", Unary(Opcode::EscXAttr),
                 R"(return (function (v:*):String {return String(v).split("&").join("&amp;").split("\"").join("&quot;"))"
                 R"(.split("<").join("&lt;").split("\n").join("&#xA;").split("\r").join("&#xD;"))"
                 R"(.split("\t").join("&#x9;");})(_loc_1);)"},
        TextCase{"typeof", Unary(Opcode::TypeOf), "return typeof(_loc_1);"},
        TextCase{"not", Unary(Opcode::Not), "return !_loc_1;"},
        TextCase{"bitnot", Unary(Opcode::BitNot), "return ~_loc_1;"},
        TextCase{"negate", Unary(Opcode::Negate), "return -_loc_1;"},
        TextCase{"increment_is_the_value_plus_one",
                 [](Abc&, Code& c) { c.GetLocal(1).Increment().SetLocal(1); },
                 "var _loc_1 = _loc_1+1;"},
        TextCase{"decrement_is_the_value_minus_one",
                 [](Abc&, Code& c) { c.GetLocal(1).Op(Opcode::Decrement).SetLocal(2); }, "var _loc_2 = _loc_1-1;"},
        TextCase{"swap_then_subtract",
                 [](Abc&, Code& c) { c.GetLocal(1).GetLocal(2).Swap().Subtract().ReturnValue(); },
                 "return _loc_2-_loc_1;"},
        TextCase{"dup_on_empty_stack", [](Abc&, Code& c) { c.Dup().NewArray(2).ReturnValue(); },
                 "return [ /*lost value*/undefined, /*lost value*/undefined];"},
        TextCase{"debug_instruction_read_whole",
                 [](Abc& a, Code& c) {
                     // The operands of debug are a byte, a u30, a byte and a u30, written here one
                     // by one. If the reader skipped too few or too many, it would take an operand
                     // for an opcode or swallow part of the pushstring, and "x" would be lost.
                     c.Op(Opcode::Debug).Op(1).U30(4).Op(0).U30(8).PushString(a.String("x")).ReturnValue();
                 },
                 "return \"x\";"},
        TextCase{"no_op_bytes_leave_the_stack_alone",
                 [](Abc&, Code& c) { c.PushByte(1).Label().PopScope().Op(0xFE).Op(0x00).ReturnValue(); },
                 "return 1;"}));

// Arguments are popped from the top, so when values run short it is the leading ones, and then the
// receiver, that are lost; the values that exist stay last. At most 16 lost arguments are written
// out. For a count of 1000000 with one value present, 999999 are lost, 16 are marked and the note
// gives the remaining 999983.
INSTANTIATE_TEST_SUITE_P(
    Calls, BodyText,
    ::testing::Values(
        TextCase{"trace_through_findpropstrict",
                 [](Abc& a, Code& c) {
                     // The object that findpropstrict pushes is the implied receiver of a call by
                     // the same name, so it is taken off the stack but not written: trace("hi").
                     uint32_t trace = Name(a, "trace");
                     c.FindPropStrict(trace).PushString(a.String("hi")).CallPropVoid(trace, 1);
                 },
                 "trace(\"hi\");"},
        TextCase{"callproperty_on_receiver",
                 [](Abc& a, Code& c) {
                     c.GetLocal(1).PushByte(1).PushByte(2).CallProperty(Name(a, "f"), 2).ReturnValue();
                 },
                 "return _loc_1.f(1,2);"},
        TextCase{"late_name_and_namespace_qualify_an_index",
                 [](Abc& a, Code& c) {
                     // The stack holds receiver, namespace, name and argument in that order. The
                     // name takes its two parts from between receiver and argument, so the
                     // argument has to be popped first and the receiver last.
                     c.GetLocal(1).GetLocal(2).GetLocal(3).PushByte(1).CallProperty(a.RTQNameL(), 1).ReturnValue();
                 },
                 "return _loc_1._loc_2::[_loc_3](1);"},
        TextCase{"runtime_namespace_qualifies_the_name",
                 [](Abc& a, Code& c) {
                     // This name form takes only its namespace from the stack. Local 3 is
                     // therefore the qualifier and local 2 the receiver, while local 1 stays on
                     // the stack unused and leaves no text.
                     c.GetLocal(1).GetLocal(2).GetLocal(3).GetProperty(a.RTQName("x")).ReturnValue();
                 },
                 "return _loc_2._loc_3::x;"},
        TextCase{"more_arguments_than_values",
                 [](Abc& a, Code& c) { c.PushByte(5).CallPropVoid(Name(a, "f"), 3); },
                 " /*lost value*/undefined.f( /*lost value*/undefined, /*lost value*/undefined,5);"},
        // a hostile count: a few marked, then their number; the receiver is lost too
        TextCase{"arguments_lost_by_the_million",
                 [](Abc& a, Code& c) { c.PushByte(5).CallPropVoid(Name(a, "f"), 1000000); },
                 " /*lost value*/undefined.f( /*lost value*/undefined, /*lost value*/undefined, /*lost value*/undefined,"
                 " /*lost value*/undefined, /*lost value*/undefined, /*lost value*/undefined, /*lost value*/undefined,"
                 " /*lost value*/undefined, /*lost value*/undefined, /*lost value*/undefined, /*lost value*/undefined,"
                 " /*lost value*/undefined, /*lost value*/undefined, /*lost value*/undefined, /*lost value*/undefined,"
                 " /*lost value*/undefined/*and 999983 more lost*/,5);"},
        TextCase{"discarded_call_results_are_statements",
                 [](Abc& a, Code& c) {
                     // A popped call result must still be written, since the call has effects.
                     uint32_t trace = Name(a, "trace");
                     c.FindPropStrict(trace).PushString(a.String("x")).CallProperty(trace, 1).Pop();
                     // The call sits on the stack twice after Dup. The store writes it once, and
                     // popping the other copy must not write it again, or the source would call f
                     // twice.
                     c.GetLocal(1).PushByte(1).CallProperty(Name(a, "f"), 1).Dup().SetLocal(2).Pop();
                     // Reading a local or pushing a number has no effect, so popping either writes
                     // nothing.
                     c.GetLocal(1).Pop().PushByte(3).Pop();
                 },
                 "trace(\"x\");var _loc_2 = _loc_1.f(1);"},
        TextCase{"base_constructor_arguments",
                 [](Abc& a, Code& c) {
                     // A base constructor call without arguments is left out of the text; only the
                     // one below, which has arguments, shows in the expected string.
                     c.GetLocal(0).ConstructSuper(0);
                     c.GetLocal(0).PushString(a.String("rect")).PushByte(2).ConstructSuper(2);
                 },
                 "super(\"rect\",2);"},
        TextCase{"constructprop",
                 [](Abc& a, Code& c) {
                     // As with calls, the object found for the name is consumed but not written,
                     // which leaves "new Point(1,2)".
                     uint32_t point = Name(a, "Point");
                     c.FindPropStrict(point).PushByte(1).PushByte(2).ConstructProp(point, 2).SetLocal(1);
                 },
                 "var _loc_1 = new Point(1,2);"},
        TextCase{"call_and_construct",
                 [](Abc&, Code& c) {
                     // Call takes a function, a receiver and the arguments. Local 2 is the
                     // receiver: it has to be popped but has no place in "_loc_1(3)".
                     c.GetLocal(1).GetLocal(2).PushByte(3).Call(1).SetLocal(4);
                     // Construct has no receiver slot, so the value directly under the argument is
                     // what gets constructed.
                     c.GetLocal(1).PushByte(3).Op(Opcode::Construct).U30(1).SetLocal(5);
                 },
                 "var _loc_4 = _loc_1(3);var _loc_5 = new _loc_1(3);"},
        TextCase{"callsuper_forms",
                 [](Abc& a, Code& c) {
                     // Register 0 is the receiver in both forms and is replaced by "super". The
                     // void form is a statement at once, while the other leaves its result for the
                     // return.
                     c.GetLocal(0).OpU30U30(Opcode::CallSuperVoid, Name(a, "init"), 0);
                     c.GetLocal(0).PushByte(4).OpU30U30(Opcode::CallSuper, Name(a, "f"), 1).ReturnValue();
                 },
                 "super.init();return super.f(4);"},
        TextCase{"setproperty_and_initproperty",
                 [](Abc& a, Code& c) {
                     c.GetLocal(1).PushByte(1).SetProperty(Name(a, "x"));
                     // The found object is dropped from the text, giving "y= 2" with no receiver.
                     c.FindProperty(Name(a, "y")).PushByte(2).SetProperty(Name(a, "y"));
                     // initproperty on register 0 is written without "this.", unlike setproperty
                     // on it, which keeps the prefix in MemberStoresAndReadsAreWritten below.
                     c.GetLocal(0).PushByte(3).InitProperty(Name(a, "z"));
                 },
                 "_loc_1.x= 1;y= 2;z= 3;"},
        TextCase{"setproperty_without_name", [](Abc&, Code& c) { c.GetLocal(1).PushByte(1).SetProperty(0); },
                 "_loc_1[ /*lost value*/undefined]= 1;"},
        // `13.x` would read as the number `13.`
        TextCase{"integer_receiver_is_parenthesized",
                 [](Abc& a, Code& c) { c.PushByte(13).GetLocal(2).SetProperty(Name(a, "Score")); },
                 "(13).Score= _loc_2;"},
        // a sign after an object literal's brace reads as a signed number
        TextCase{"object_literal_left_of_an_operator_is_parenthesized",
                 [](Abc& a, Code& c) {
                     // Code after a return is still written as long as no jump skips it, so one
                     // body can hold three samples. Increment counts as an operator here because
                     // it is written as "+1".
                     c.PushString(a.String("a")).PushByte(1).NewObject(1).Increment().ReturnValue();
                     c.PushString(a.String("a")).PushByte(1).NewObject(1).PushByte(1).Subtract().ReturnValue();
                     // On the right of the operator the object literal needs no parentheses.
                     c.PushByte(1).PushString(a.String("a")).PushByte(1).NewObject(1).Add().ReturnValue();
                 },
                 "return ({a:1})+1;return ({a:1})-1;return 1+{a:1};"},
        // `new f(1)(2)` constructs f and calls the result
        TextCase{"constructed_call_result_is_parenthesized",
                 [](Abc& a, Code& c) {
                     // Both typeof(...) and f(1) end in an argument list, so without parentheses
                     // `new` would take that list as its own.
                     c.GetLocal(1).Op(Opcode::TypeOf).PushByte(2).OpU30(Opcode::Construct, 1).ReturnValue();
                     c.FindPropStrict(Name(a, "f")).PushByte(1).CallProperty(Name(a, "f"), 1);
                     c.OpU30(Opcode::Construct, 0).ReturnValue();
                     // A plain name has no such list and stays bare.
                     c.GetLex(Name(a, "C")).OpU30(Opcode::Construct, 0).ReturnValue();
                 },
                 "return new (typeof(_loc_1))(2);return new (f(1))();return new C();"},
        // only type names can stand in a parameterised type; obfuscated code applies
        // types to other values
        TextCase{"type_applied_to_values_is_a_lost_type",
                 [](Abc& a, Code& c) {
                     // A named base with a named argument is written as it stands.
                     c.GetLex(Name(a, "Vector")).GetLex(Name(a, "int")).OpU30(Opcode::ApplyType, 1);
                     // A null argument stands for the any type, `*`, and is not marked as lost.
                     c.GetLex(Name(a, "Vector")).PushNull().OpU30(Opcode::ApplyType, 1).NewArray(2).ReturnValue();
                     // The base is the difference Vector-1, which is no type name. It is replaced
                     // by Vector behind a lost-type mark, and the valid argument T is kept.
                     c.GetLex(Name(a, "Vector")).PushByte(1).Subtract().GetLex(Name(a, "T")).OpU30(Opcode::ApplyType, 1);
                     // Here the base is fine and the argument is not: false becomes `*`, and the
                     // mark tells this result apart from the one made from null.
                     c.GetLex(Name(a, "Vector")).PushFalse().OpU30(Opcode::ApplyType, 1).NewArray(2).ReturnValue();
                 },
                 "return [Vector.<int>,Vector.<*>];"
                 "return [/*lost type*/Vector.<T>,/*lost type*/Vector.<*>];"},
        TextCase{"operand_of_a_unary_operator_lost",
                 [](Abc&, Code& c) { c.Op(Opcode::BitNot).PushByte(1).Add().ReturnValue(); },
                 "return (~ /*lost value*/undefined)+1;"},
        TextCase{"getlex_and_descendants",
                 [](Abc& a, Code& c) { c.GetLex(Name(a, "xml")).OpU30(Opcode::GetDescendants, 1).ReturnValue(); },
                 "return xml..xml;"},
        TextCase{"newarray_in_source_order",
                 [](Abc&, Code& c) { c.PushByte(1).PushByte(2).PushByte(3).NewArray(3).ReturnValue(); },
                 "return [1,2,3];"},
        TextCase{"empty_array_and_object",
                 [](Abc&, Code& c) { c.NewArray(0).NewObject(0).NewArray(2).ReturnValue(); }, "return [[],{}];"},
        TextCase{"newobject_strips_key_quotes_and_a_returned_one_is_parenthesized",
                 [](Abc& a, Code& c) {
                     // Keys and values alternate on the stack, each key pushed before its value,
                     // and pairs are written in push order. The outer parentheses belong to the
                     // return; an object inside an array, as in the row above, goes without.
                     c.PushString(a.String("a")).PushByte(1).PushString(a.String("b")).PushByte(2);
                     c.NewObject(2).ReturnValue();
                 },
                 "return ({a:1,b:2});"},
        // lost pairs are marked and bounded (a count of millions is one short text); a key
        // that is no name, string or number is no key an object literal can write
        TextCase{"newobject_with_lost_pairs_and_keys",
                 [](Abc& a, Code& c) {
                     // The first object asks for two pairs but finds one, whose key is a
                     // constructed object. It is popped at once and leaves no text, so this part
                     // only has to be survived.
                     c.FindPropStrict(Name(a, "X")).OpU30U30(Opcode::ConstructProp, Name(a, "X"), 0);
                     c.PushString(a.String("write")).NewObject(2).Pop();
                     // The count asks for 1073741823 pairs and one is on the stack, so 1073741822
                     // are lost. Sixteen are marked, the note gives the remaining 1073741806, and
                     // the pair that exists comes last.
                     c.PushString(a.String("k")).PushByte(1).NewObject(0x3FFFFFFF).ReturnValue();
                 },
                 "return ({ /*lost value*/undefined: /*lost value*/undefined, /*lost value*/undefined:"
                 " /*lost value*/undefined, /*lost value*/undefined: /*lost value*/undefined,"
                 " /*lost value*/undefined: /*lost value*/undefined, /*lost value*/undefined: /*lost value*/undefined,"
                 " /*lost value*/undefined: /*lost value*/undefined, /*lost value*/undefined: /*lost value*/undefined,"
                 " /*lost value*/undefined: /*lost value*/undefined, /*lost value*/undefined: /*lost value*/undefined,"
                 " /*lost value*/undefined: /*lost value*/undefined, /*lost value*/undefined: /*lost value*/undefined,"
                 " /*lost value*/undefined: /*lost value*/undefined, /*lost value*/undefined: /*lost value*/undefined,"
                 " /*lost value*/undefined: /*lost value*/undefined, /*lost value*/undefined: /*lost value*/undefined,"
                 " /*lost value*/undefined: /*lost value*/undefined/*and 1073741806 more lost*/,k:1});"}));

// Stores into the class's members and reads of them are written like those of any
// other name (a method that sets `this.count` must say so); only the object that
// findproperty found for a member is no value of its own.
TEST(BodyMembers, MemberStoresAndReadsAreWritten)
{
    // The same code is run twice below, with and without `count` listed as a member, and has to
    // give the same text.
    auto emit = [](Abc& a, Code& c) {
        uint32_t count = Name(a, "count");
        c.FindProperty(count).PushByte(1).SetProperty(count);
        c.GetLocal(0).GetProperty(count).SetLocal(1);
        // The generic store names the same register as the short form above, so it must not
        // declare _loc_1 a second time.
        c.GetLocal(0).GetProperty(count).SetLocalGeneric(1);
        // Popping the second copy of a plain property read adds no statement; only the store
        // remains.
        c.GetLocal(0).GetProperty(count).Dup().SetLocal(2).Pop();
        // No "_loc_3" appears in the expected text: the found object is only a lookup result, so
        // storing it is not written at all.
        c.FindProperty(count).SetLocal(3);  // the found object
        // `this` was pushed explicitly here, so it stays in the text as "this.other".
        c.GetLocal(0).PushByte(2).SetProperty(Name(a, "other"));
    };
    const char* expected =
        "count= 1;var _loc_1 = this.count;_loc_1= this.count;var _loc_2 = this.count;this.other= 2;";
    EXPECT_EQ(bodytest::Decompile(emit, 4, 0, {"count"}), expected);
    EXPECT_EQ(bodytest::Decompile(emit, 4, 0, {}), expected);
}

TEST(BodyActivation, SlotsAreDeclaredOnTheirFirstStore)
{
    Abc abc;
    uint32_t m = abc.Method({});
    Code c;
    c.GetLocal(0).PushScope();
    // One copy of the activation goes into register 1, through which the slots are reached, and
    // the other onto the scope stack. The store to register 1 must not appear as a variable.
    c.NewActivation().Dup().SetLocal(1).PushScope();
    // Slot 1 is x. This first store carries the var, and the next one is a plain assignment.
    c.GetLocal(1).PushByte(1).SetSlot(1);
    c.GetLocal(1).PushByte(2).SetSlot(1);
    // The value 3 is still written; only the target's name is replaced by the lost-value mark.
    c.GetLocal(1).PushByte(3).SetSlot(9);  // no such slot
    abcasm::BodyDef body;
    body.method = m;
    body.code = c.Finish();
    // Two registers: `this` and the one that holds the activation.
    body.localCount = 2;
    // The last argument is the slot id that SetSlot refers to. k has slot 2, which nothing stores
    // to, so no declaration of it appears.
    body.traits = {abcasm::Trait::Slot(Name(abc, "x"), 0, 0, 0, 1),
                   abcasm::Trait::Const(Name(abc, "k"), 0, 0, 0, 2)};
    abc.Body(body);
    // The register that keeps the activation is no variable of the source.
    EXPECT_EQ(bodytest::BodyText(abc, m, 2), "var x = 1;x= 2; /*lost value*/undefined= 3;");
}

TEST(BodyStack, DeepStackLosesNothing)
{
    std::string text = bodytest::Decompile([](Abc&, Code& c) {
        // pushshort is used because pushbyte reaches only 127. The 300 values have to be on the
        // stack together, so any fixed limit below that would lose the first ones or mark them as
        // lost.
        for (int i = 0; i < 300; ++i)
            c.PushShort(static_cast<uint32_t>(i));
        c.NewArray(300).ReturnValue();
    });
    std::string expected = "return [";
    for (int i = 0; i < 300; ++i)
        expected += (i ? "," : "") + std::to_string(i);
    EXPECT_EQ(text, expected + "];");
}

TEST(BodyLocals, TableNamesAndDeclarations)
{
    Ostrelin::LocalTable table;
    table.Reset(5, 2);
    std::string names;
    // Runs one past the table of five to see the refusal too. In the collected text "!" stands for
    // a false return, and a "?" that survives shows that the name was left untouched: register 5
    // gives "?!".
    for (uint32_t r = 0; r < 6; ++r) {
        std::string name = "?";
        bool inside = table.GetName(r, name);
        names += name + (inside ? " " : "! ");
    }
    EXPECT_EQ(names, "this param1 param2 _loc_3 _loc_4 ?! ");
    // `this` and the parameters exist before the body starts, so a store to them is never a first
    // one.
    EXPECT_FALSE(table.IsFirstAssignment(0));
    EXPECT_FALSE(table.IsFirstAssignment(1));
    EXPECT_TRUE(table.IsFirstAssignment(4));
    // Outside the table the answer is no as well, which is why such a register is stored to
    // without var.
    EXPECT_FALSE(table.IsFirstAssignment(5));

    // on the static side register 0 is the class, whatever the register count says
    table.Reset(0, 0, nullptr, "Game");
    std::string name;
    // Register 0 has a name even with a register count of 0, while register 1 is refused below.
    EXPECT_TRUE(table.GetName(0, name));
    EXPECT_EQ(name, "Game");
    EXPECT_FALSE(table.GetName(1, name));
    EXPECT_FALSE(table.IsFirstAssignment(0));

    // A hostile register count costs nothing: names are made when asked for.
    table.Reset(0xFFFFFFFFu, 0);
    // 4000000000 lies inside a table of 4294967295 registers. A table that built its names up
    // front would have to make billions of strings in Reset.
    EXPECT_TRUE(table.GetName(4000000000u, name));
    EXPECT_EQ(name, "_loc_4000000000");
}

}  // namespace
