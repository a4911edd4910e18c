// Expression operators and push values: the text and origin tag each action leaves on
// the value stack, for small hand-built record sequences.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ContextRunner.h"

using namespace asmh;

namespace {

// One row of the operator table. The name becomes part of the gtest name, so it must be unique and
// hold only letters and digits.
struct OperatorCase {
    const char* name;
    Asm code;
    const char* text;  // expected top of the value stack
    const char* tag;   // expected top origin tag
};

std::vector<OperatorCase> OperatorCases() {
    // The first value is pushed first and so becomes the left operand: 7 and 1 under 0x0B read
    // "7-1".
    auto two = [](Val a, Val b, uint8_t op) { return Asm().push({a, b}).op(op); };
    auto one = [](Val a, uint8_t op) { return Asm().push({a}).op(op); };
    // Pushes "a+b" via Add2 so an operand that needs parentheses is on the stack.
    auto sum = [] { return Asm().push({Str("a"), Str("b")}).op(kActionAdd2); };
    // Pushes a variable's value.
    auto Get = [](const char* name) { return Asm().push({Str(name)}).op(kActionGetVariable); };
    // The rows fix more than the operator signs. An operand that is itself an expression gets
    // parentheses, as in "(1 + 2)*3" and "!(1==2)". Two forms are shortened: zero minus a value
    // becomes a negation, and an exclusive or with -1 becomes "~6". "010" is not taken as a plain
    // decimal, so it keeps its Number() call. Register 9 was never stored, so its empty text is
    // shown as an empty string literal in the comparison.
    return {
        // The SWF 4 Add, Equals and Less work on numbers: a quoted decimal is that number,
        // anything else that is no number yet goes through Number().
        {"AddQuotedNumberAndText", two(Str("5"), Str("x"), 0x0A), "5 + Number(\"x\")", "ActionAdd result"},
        {"AddTextWithBlank", two(Str("a b"), Str("x"), 0x0A), "Number(\"a b\") + Number(\"x\")", "ActionAdd result"},
        {"AddOfVariableAndSum",
         Asm().push({Int(1), Str("2")}).op(kActionAdd).raw(Get("v")).op(kActionAdd),
         "(1 + 2) + Number(v)", "ActionAdd result"},
        {"AddOctalLookingTextStaysConverted", two(Str("010"), Int(1), 0x0A), "Number(\"010\") + 1", "ActionAdd result"},
        {"Add2KeepsQuotes", two(Str("5"), Str("x"), 0x47), "\"5\" + \"x\"", "ActionAdd2 result"},
        {"SubtractFromZeroIsNegation", two(Int(0), Str("y"), 0x0B), "-\"y\"", "ActionSubtract result"},
        {"SubtractPlain", two(Int(7), Int(1), 0x0B), "7-1", "ActionSubtract result"},
        {"Multiply", two(Int(2), Int(3), 0x0C), "2*3", "ActionMultiply result"},
        {"MultiplyParensSum", Asm().push({Int(1), Int(2)}).op(kActionAdd2).push({Int(3)}).op(kActionMultiply), "(1 + 2)*3",
         "ActionMultiply result"},
        {"Divide", two(Int(6), Int(3), 0x0D), "6/3", "ActionDivide result"},
        {"Equals", two(Int(1), Int(2), 0x0E), "1==2", "ActionEquals result"},
        {"EqualsComparesNumbers", Asm().raw(Get("a")).push({Str("5")}).op(kActionEquals), "Number(a)==5",
         "ActionEquals result"},
        {"Less", two(Int(1), Int(2), 0x0F), "1<2", "ActionLess result"},
        {"LessComparesNumbers", Asm().push({Str("10")}).raw(Get("b")).op(kActionLess), "10<Number(b)",
         "ActionLess result"},
        {"AndIsABooleanInPushOrder", two(Int(1), Int(2), 0x10), "Boolean(1)&&Boolean(2)", "ActionAnd result"},
        {"OrIsABooleanInPushOrder", two(Int(1), Int(2), 0x11), "Boolean(1)||Boolean(2)", "ActionOr result"},
        {"Not", one(Int(1), 0x12), "!1", "ActonNot result"},
        {"NotParens", Asm().push({Int(1), Int(2)}).op(kActionEquals).op(kActionNot), "!(1==2)", "ActonNot result"},
        {"StringEquals", two(Str("a"), Str("b"), 0x13), "(\"a\"==\"b\")", "ActionStringEquals result"},
        {"StringEqualsComparesStrings", Asm().raw(Get("a")).push({Int(5)}).op(kActionStringEquals),
         "(String(a)==String(5))", "ActionStringEquals result"},
        {"StringLessComparesStrings", Asm().raw(Get("a")).push({Str("b")}).op(kActionStringLess),
         "(String(a)<\"b\")", "ActionStringLess result"},
        {"StringLength", one(Str("s"), 0x14), "length(\"s\")", "ActionStringLength result"},
        {"StringExtract", Asm().push({Str("s"), Int(1), Int(2)}).op(kActionStringExtract), "substring(\"s\",1,2)",
         "ActionStringExtract result"},
        {"ToInteger", one(Int(5), 0x18), "int(5)", "ActionToInteger result"},
        {"StringAdd", two(Str("a"), Str("b"), 0x21), "\"a\".concat(\"b\")", "ActionStringAdd result"},
        {"StringLess", two(Str("a"), Str("b"), 0x29), "(\"a\"<\"b\")", "ActionStringLess result"},
        {"CastOp", two(Str("T"), Str("o"), 0x2B), "\"T\"(\"o\")", "ActionCastOp result"},
        {"Random", one(Int(10), 0x30), "random (10)", "ActionRandomNumber result"},
        {"MBLength", one(Str("s"), 0x31), "mblength (\"s\")", "ActionMBStringLength result"},
        {"Ord", one(Str("s"), 0x32), "ord (\"s\")", "ActionCharToAscii result"},
        {"Chr", one(Int(65), 0x33), "chr (65)", "ActionAsciiToChar result"},
        {"GetTime", Asm().op(kActionGetTime), "getTimer()", "ActionGetTime result"},
        {"MBSubstring", Asm().push({Str("s"), Int(1), Int(2)}).op(kActionMBStringExtract), "mbsubstring (\"s\",1,2)",
         "ActionMBStringExtract result"},
        {"MBOrd", one(Str("s"), 0x36), "mbord(\"s\")", "ActionMBCharToAscii result"},
        {"MBChr", one(Int(65), 0x37), "mbchr (65)", "ActionMBAsciiToChar result"},
        {"Modulo", two(Int(7), Int(2), 0x3F), "7%2", "ActionModulo result"},
        {"TypeOf", one(Int(1), 0x44), "typeof (1)", "ActionTypeOf result"},
        {"Less2", two(Int(1), Int(2), 0x48), "(1<2)", "ActionLess2 result"},
        {"Equals2", two(Int(1), Int(2), 0x49), "1==2", "ActionEquals2 result"},
        {"Equals2EmptyOperand", Asm().push({Reg(9), Int(2)}).op(kActionEquals2), "\"\"==2", "ActionEquals2 result"},
        {"ToNumber", one(Str("5"), 0x4A), "Number(\"5\")", "ActionToNumber result"},
        {"ToString", one(Int(5), 0x4B), "String(5)", "ActionToString result"},
        {"InstanceOf", two(Null(), Undef(), 0x54), "null instanceof undefined", "ActionInstanceOf result"},
        {"BitAnd", two(Int(1), Int(2), 0x60), "1&2", "ActionBitAnd result"},
        {"BitOr", two(Int(1), Int(2), 0x61), "1|2", "ActionBitOr result"},
        {"BitXor", two(Int(1), Int(3), 0x62), "1 ^ 3", "ActionBitXor result"},
        {"BitXorMinusOneIsComplement", two(Int(6), Int(-1), 0x62), "~6", "ActionBitXor result"},
        {"LShift", two(Int(1), Int(2), 0x63), "1<<2", "ActionBitLShift result"},
        {"RShift", two(Int(1), Int(2), 0x64), "1>>2", "ActionBitRShift result"},
        {"URShift", two(Int(1), Int(2), 0x65), "1>>>2", "ActionBitURShift result"},
        {"StrictEqualsThreeSigns", two(Int(1), Int(2), 0x66), "1===2", "ActionStrictEquals result"},
        {"Greater", two(Int(1), Int(2), 0x67), "1 > 2", "ActionGreater result"},
        {"StringGreater", two(Str("a"), Str("b"), 0x68), "(\"a\">\"b\")", "ActionStringGreater result"},
        {"PushDuplicate", one(Int(4), 0x4C), "4", "ActionPushDuplicate result"},
        {"SumOperandParens", Asm().raw(sum()).push({Int(2)}).op(kActionDivide), "(\"a\" + \"b\")/2", "ActionDivide result"},
    };
}

class OperatorText : public ::testing::TestWithParam<OperatorCase> {};

TEST_P(OperatorText, LeavesTextAndTag) {
    const OperatorCase& c = GetParam();
    // With its default arguments the runner walks the whole block while it is constructed. Tests
    // that pass false as the third argument prepare the context first and start the walk
    // themselves.
    ContextRun run(c.code);
    EXPECT_EQ(run.Top(), c.text);
    EXPECT_EQ(run.TopTag(), c.tag);
    EXPECT_EQ(run.Source(), "") << "operators write no statements";
}

// The table is built when the tests are registered, and each row's name is used as the suffix of
// its test.
INSTANTIATE_TEST_SUITE_P(Operators, OperatorText, ::testing::ValuesIn(OperatorCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Operators, TooFewValuesLeaveTheStacksAlone) {
    // One value under a binary, two under a ternary: only the listing line is written.
    for (uint8_t op : {0x0A, 0x0B, 0x10, 0x49, 0x4D, 0x62}) {
        ContextRun run(Asm().push({Int(1)}).op(op));
        // An operator must check the count before it takes anything. One that popped first and
        // then found the stack too short would lose the value or its tag.
        EXPECT_EQ(run.Values(), std::vector<std::string>{"1"}) << std::hex << int(op);
        EXPECT_EQ(run.Tags(), std::vector<std::string>{"ActionPush result"});
        // The action is still named in the listing, so a short stack affects only the values and
        // not the listing.
        EXPECT_NE(run.Listing().find(quillon::CActionNameList::NameOf(op)), std::string::npos);
    }
    ContextRun ternary(Asm().push({Str("s"), Int(1)}).op(kActionStringExtract));
    EXPECT_EQ(ternary.Values().size(), 2u);
}

TEST(Operators, StackSwapExchangesValuesAndTagsTwice) {
    ContextRun run(Asm().push({Str("a"), Str("b")}).op(kActionStackSwap));
    // Values are listed from the bottom up, so "a" is on top after the swap. Both entries take the
    // swap's tag and lose the one that the push gave them.
    EXPECT_EQ(run.Values(), (std::vector<std::string>{"\"b\"", "\"a\""}));
    EXPECT_EQ(run.Tags(), (std::vector<std::string>{"ActionStackSwap result", "ActionStackSwap result"}));
}

TEST(Operators, SilentModeRefusesOnlyTheMarkedOperators) {
    // StringLess, CastOp, RandomNumber and GetTime refuse; the rest work.
    for (uint8_t op : {0x29, 0x2B, 0x30, 0x34}) {
        ContextRun run(Asm().push({Int(1), Int(2)}), 7, false);
        // The two pushes run before silent mode is switched on, so a refusal cannot be mistaken
        // for a stack that was too short.
        run.ctx->DecompileActionRange(nullptr, run.ctx->m_input.Capacity());
        run.ctx->m_silent = 1;
        // In silent mode false means refused, and the operands must still be there afterwards.
        // Each code gets a fresh context, so one refusal cannot affect the next.
        EXPECT_FALSE(run.ctx->DispatchAction(op)) << std::hex << int(op);
        EXPECT_EQ(run.ctx->m_valueStack.Count(), 2);
    }
    ContextRun run(Asm().push({Int(1), Int(2)}), 7, false);
    run.ctx->DecompileActionRange(nullptr, run.ctx->m_input.Capacity());
    run.ctx->m_silent = 1;
    // Add is not among the marked operators, so it returns true and replaces both values with its
    // result even in silent mode.
    EXPECT_TRUE(run.ctx->DispatchAction(0x0A));
    EXPECT_EQ(run.Top(), "1 + 2");
}

// ---- push values ------------------------------------------------------------------------

struct PushCase {
    const char* name;
    Val value;
    const char* text;
};

class PushText : public ::testing::TestWithParam<PushCase> {};

TEST_P(PushText, FormatsTheValue) {
    const PushCase& c = GetParam();
    // Each case pushes one value in a record of its own, so comparing the whole stack also catches
    // an extra or missing entry.
    ContextRun run(Asm().push({c.value}));
    EXPECT_EQ(run.Values(), std::vector<std::string>{c.text});
    EXPECT_EQ(run.TopTag(), "ActionPush result");
}

// Whole numbers written from a float or double keep a trailing point, as in "1." and "100.", but
// zero is plain "0" and integers have no point. Exponents have three digits. A float is widened
// before it is printed, so 0.1f needs 17 digits where the double 0.1 gives "0.1". A Boolean byte
// of 2 counts as true. A constant index without a pool and an unknown type both give undefined
// instead of being dropped, which keeps the number of values right for later actions.
INSTANTIATE_TEST_SUITE_P(
    Push, PushText,
    ::testing::Values(PushCase{"String", Str("hi"), "\"hi\""}, PushCase{"EmptyString", Str(""), "\"\""},
                      PushCase{"StringEscapes", Str("a\tb\"c\\d'\n"), "\"a\\tb\\\"c\\\\d\\'\\n\""},
                      PushCase{"FloatOne", F32(1.0f), "1."}, PushCase{"FloatZero", F32(0.0f), "0"},
                      PushCase{"FloatHalf", F32(2.5f), "2.5"}, // a float is the double the player computes with: every digit it needs
                      PushCase{"FloatTenth", F32(0.1f), "0.10000000149011612"},
                      PushCase{"FloatExponent", F32(1e20f), "1.0000000200408773e+020"},
                      PushCase{"FloatSmall", F32(0.00001f), "9.999999747378752e-006"},
                      PushCase{"FloatFromPlayerTrace", F32(0.0145843913778663f), "0.014584391377866268"},
                      PushCase{"FloatInfinity", F32(std::numeric_limits<float>::infinity()),
                               "Number.POSITIVE_INFINITY"},
                      PushCase{"FloatNegInfinity", F32(-std::numeric_limits<float>::infinity()),
                               "Number.NEGATIVE_INFINITY"},
                      PushCase{"FloatNaN", F32(std::numeric_limits<float>::quiet_NaN()), "Number.NaN"},
                      PushCase{"Null", Null(), "null"}, PushCase{"Undefined", Undef(), "undefined"},
                      PushCase{"True", Bool(2), "true"}, PushCase{"False", Bool(0), "false"},
                      PushCase{"DoubleHalf", F64(2.5), "2.5"}, PushCase{"DoubleInt", F64(100.0), "100."},
                      PushCase{"DoubleZero", F64(0.0), "0"}, PushCase{"DoubleBig", F64(1e22), "1.e+022"},
                      // the fewest digits that read back as the same double
                      PushCase{"DoubleTenth", F64(0.1), "0.1"},
                      PushCase{"DoubleSixteenDigits", F64(0.0145843913778663), "0.0145843913778663"},
                      PushCase{"DoubleSeventeenDigits", F64(0.30000000000000004), "0.30000000000000004"},
                      PushCase{"IntNegative", Int(-3), "-3"}, PushCase{"IntMax", Int(2147483647), "2147483647"},
                      PushCase{"MissingConstantIsUndefined", C8(0), "undefined"}, PushCase{"UnknownTypeIsUndefined", Type(11),
                                                                       "undefined"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Push, TypeTenAndAboveConsumeNoPayload) {
    // The 4 between the two unknown types is the real check: if type 10 took even one byte of
    // payload, the integer's type byte would be lost and the rest misread.
    ContextRun run(Asm().push({Type(10), Int(4), Type(200)}));
    EXPECT_EQ(run.Values(), (std::vector<std::string>{"undefined", "4", "undefined"}));
}

TEST(Push, ListingShowsEveryValue) {
    ContextRun run(Asm().push({Str("a"), Int(2)}));
    // One record with two values gives one name line. Its length of 8 is three bytes for the
    // string (type, letter, terminator) and five for the integer (type and four bytes).
    EXPECT_EQ(run.Listing(), "//96 08 00 00 61 00 07 02 00 00 00 \r\nActionPush \"a\" 2 \r\n");
}

TEST(Push, ConstantPoolIndexesAndASecondPoolReplacesTheFirst) {
    ContextRun run(Asm().constants({"a", "b"}).push({C8(1), C16(0)}).constants({"z"}).push({C8(0), C8(1)}));
    // The first two values were turned into text while the first pool was active, so the second
    // pool does not change them. Index 1 then lies outside the new pool and must give undefined,
    // not the old "b".
    EXPECT_EQ(run.Values(), (std::vector<std::string>{"\"b\"", "\"a\"", "\"z\"", "undefined"}));
    EXPECT_NE(run.Listing().find("ActionConstantPool \"a\" \"b\" \r\n"), std::string::npos);
}

TEST(Push, TruncatedPushEndsTheWalk) {
    // The record claims 9 bytes but the block ends inside the int; nothing after it runs.
    Asm a;
    a.push({Int(1)});
    // The push is eight bytes long: code, two length bytes, type and a four-byte integer. Six
    // remain, so only half of the integer is there.
    a.b.resize(a.b.size() - 2);
    ContextRun run(a);
    EXPECT_TRUE(run.Values().empty());
    // The cursor may end beyond the last byte, so a loop that walks the input has to stop on an
    // offset greater than the capacity as well as on an equal one.
    EXPECT_GT(run.ctx->m_input.Offset(), run.ctx->m_input.Capacity());
}

TEST(Push, PushPayloadRunningIntoTheNextRecordIsBounded) {
    // The length field says 1 byte, but the string runs on: reading stays in the bytes.
    Asm a;
    // The bytes are 96 01 00 00, then 'a', 'b', 0, then 4C. The declared end is offset 4, but the
    // string ends at offset 7, and the duplicate found there runs. The cursor therefore follows
    // what was read and not the length field; otherwise 'a' would be taken for an action code.
    a.rec(kActionPush, {0x00}).raw({'a', 'b', 0}).op(kActionPushDuplicate);
    ContextRun run(a);
    EXPECT_EQ(run.Values(), (std::vector<std::string>{"\"ab\"", "\"ab\""}));
    // Without its 0 the string reaches the end of the bytes: nothing is pushed.
    Asm cut;
    cut.rec(kActionPush, {0x00}).raw({'a', 'b'});
    ContextRun truncated(cut);
    EXPECT_TRUE(truncated.Values().empty());
}

TEST(Registers, StoreThenPushShowsTheStoredExpression) {
    // The register keeps the text of the expression, so pushing it after the Pop brings back the
    // whole sum even though the stack was empty in between.
    ContextRun run(Asm().push({Str("a"), Str("b")}).op(kActionAdd2).store(0).op(kActionPop).push({Reg(0)}));
    // Pop (0x17) belongs to the variables family; the last value is the register text.
    EXPECT_EQ(run.Top(), "\"a\" + \"b\"");
    EXPECT_EQ(run.TopTag(), "ActionPush register");
    // Beside its text and tag, an entry carries a number. It is 1 for this stored register and -1
    // for the unknown function register tested further down.
    EXPECT_EQ(run.ctx->m_valueStack.TopValue(), 1);
}

// Inside such a function, a store followed by Pop becomes a statement on the register's name.
// Register 3 starts with a last argument of 0 and gets "var" on its first assignment only;
// register 2 has 1 there and never gets it. Adding one to a register and storing it back into the
// same register is written as "++n".
TEST(Registers, Function2StoreFollowedByPopIsAnAssignment) {
    Asm a;
    a.push({Int(1)}).store(3).op(kActionPop);               // var n = 1;
    a.push({Int(2)}).store(3).op(kActionPop);               // n = 2;
    a.push({Reg(3)}).op(kActionIncrement).store(3).op(kActionPop);      // ++n;
    a.push({Int(5)}).store(2).op(kActionPop);               // a parameter: x = 5;
    a.push({Int(9)}).store(3);                        // no Pop: the value stays in use
    ContextRun run(a, 7, false);
    // The flag and the register names must be in place before the walk starts, because the
    // handlers look them up as each record is read.
    run.ctx->m_inFunction2 = 1;
    run.ctx->m_function2Registers.AppendEntryAt(2, "x", 1, 1);
    run.ctx->m_function2Registers.AppendEntryAt(3, "n", -1, 0);
    run.ctx->DecompileActionRange(nullptr, run.ctx->m_input.Capacity());
    EXPECT_EQ(run.Source(), "var n = 1;\r\nn = 2;\r\n++n;\r\nx = 5;\r\n");
    EXPECT_EQ(run.Top(), "9");
}

TEST(Registers, StoreRegisterListingAndTag) {
    ContextRun run(Asm().push({Int(1)}).store(3));
    EXPECT_NE(run.Listing().find("ActionStoreRegister @ 0x03\r\n"), std::string::npos);
    // The store leaves the value on the stack but replaces its tag, so code that looks at the tag
    // sees the store and no longer the push.
    EXPECT_EQ(run.Tags().back(), "ActionStoreRegister result");
    EXPECT_EQ(run.Values(), std::vector<std::string>{"1"}) << "the stored value stays on the stack";
}

// Even with nothing to store, the action has to move past its register byte. If it did not, the 01
// would be read as the next action code.
TEST(Registers, StoreWithEmptyStackStepsOverItsData) {
    ContextRun run(Asm().store(1).push({Int(5)}));
    EXPECT_EQ(run.Values(), std::vector<std::string>{"5"});
}

TEST(Registers, Function2RegistersGiveNamesAndKinds) {
    ContextRun run(Asm().push({Reg(2), Reg(1), Reg(7)}), 7, false);
    run.ctx->m_inFunction2 = 1;
    run.ctx->m_function2Registers.AppendEntryAt(2, "x", 1, 1);
    run.ctx->m_function2Registers.AppendEntryAt(1, "this", -1, 1);
    run.ctx->DecompileActionRange(nullptr, run.ctx->m_input.Capacity());
    // Register names appear without quotes because they are identifiers. Register 7 has no entry,
    // so it gives an empty text but still takes its place on the stack.
    EXPECT_EQ(run.Values(), (std::vector<std::string>{"x", "this", ""}));
    // This number belongs to register 7, the last one pushed.
    EXPECT_EQ(run.ctx->m_valueStack.TopValue(), -1);
}

TEST(Registers, StoreAfterEnumerate2RecordsTheLoopStart) {
    ContextRun run(Asm().raw({2}), 7, false);  // the record data: register 2
    run.ctx->m_valueStack.Push("k");
    // The handler is called directly, so the test sets by hand the fields that it depends on: the
    // previous action code, the length of its data and the current offset.
    run.ctx->m_prevActionCode = quillon::kActionEnumerate2;
    run.ctx->m_actionLength = 1;
    run.ctx->m_run.asCodeOffset = 40;
    run.ctx->ActionStoreRegister();
    ASSERT_EQ(run.ctx->m_run.loopStarts.size(), 1u);
    // The recorded loop start is three less than the offset of 40 set above.
    EXPECT_EQ(run.ctx->m_run.loopStarts[0], 37);
}

TEST(Registers, ClassModeBuildsTheClassPath) {
    // The class set-up block stores _global.a.B in a register; later pushes of the
    // register show the class path.
    ContextRun run(Asm().raw({1}).push({Reg(1)}), 7, false);
    run.ctx->m_inClass = 1;
    // The stack holds source text, so both strings carry their quotes. The handler has to strip
    // them before it joins the two parts with a dot.
    run.ctx->m_valueStack.Push("\"_global.a\"");
    run.ctx->m_valueStack.Push("\"B\"");
    run.ctx->m_actionLength = 1;
    run.ctx->ActionStoreRegister();
    EXPECT_EQ(run.ctx->m_run.classHeader, "_global.a.B");
    // Building the path uses up both strings. Left behind, they would be taken as operands by
    // later actions.
    EXPECT_TRUE(run.ctx->m_valueStack.IsEmpty());
    // The direct call has already read the register byte, so the walk below starts at the push
    // record. Its result shows that the register now stands for the path.
    run.ctx->m_actionLength = 0;
    run.ctx->DecompileActionRange(nullptr, run.ctx->m_input.Capacity());
    EXPECT_EQ(run.Top(), "_global.a.B");
}

// ---- the dispatcher's common frame ---------------------------------------------------------

TEST(Dispatcher, PendingStatementIsFlushedWithIndentation) {
    ContextRun run(Asm(), 7, false);
    run.ctx->m_indent = 2;
    run.ctx->m_statement = "stop()";
    EXPECT_TRUE(run.ctx->DispatchAction(0x19));  // unlisted code: only the flush
    EXPECT_EQ(run.Source(), "\t\tstop();\r\n");
    EXPECT_TRUE(run.ctx->m_statement.empty());
    // Unlisted codes are also remembered as the previous action, which handlers such as
    // ActionStoreRegister look at.
    EXPECT_EQ(run.ctx->m_prevActionCode, 0x19);
    EXPECT_EQ(run.Listing(), "") << "no listing line for unlisted codes";
    run.ctx->m_statement = "x()";
    // A code above 0x80 takes the same path, and the new line is added behind the earlier one.
    EXPECT_TRUE(run.ctx->DispatchAction(0xA5));
    EXPECT_EQ(run.Source(), "\t\tstop();\r\n\t\tx();\r\n");
}

TEST(Dispatcher, ConstantPoolEndsWithoutTheFlush) {
    ContextRun run(Asm().constants({"a"}), 7, false);
    run.ctx->m_statement = "pending()";
    run.ctx->DecompileActionRange(nullptr, run.ctx->m_input.Capacity());
    // A constant pool record leaves the pending statement where it is, so the text must be neither
    // written nor lost here; a later action can still flush it.
    EXPECT_EQ(run.ctx->m_statement, "pending()");
    EXPECT_EQ(run.Source(), "");
}

// This is stricter than a handler that finds too few values, because that one still writes its
// listing line. Here the refusal comes first, so the listing has to stay the same too.
TEST(Dispatcher, SilentModeRefusesStatementActionsBeforeTheirHandlers) {
    // Trace, Stop, GetURL2, With, DefineFunction, ConstantPool: refused with the stacks untouched.
    for (int code : {0x26, 0x07, 0x9A, 0x94, 0x9B, 0x88, 0x8E, 0x8F, 0x53}) {
        ContextRun run(Asm().push({Int(1), Int(2)}), 7, false);
        run.ctx->DecompileActionRange(nullptr, run.ctx->m_input.Capacity());
        // Taken after the pushes have been listed, so the comparison below covers only the refused
        // action.
        std::string listingBefore = run.Listing();
        run.ctx->m_silent = 1;
        EXPECT_FALSE(run.ctx->DispatchAction(code)) << std::hex << code;
        EXPECT_EQ(run.ctx->m_valueStack.Count(), 2);
        EXPECT_EQ(run.Listing(), listingBefore);
    }
}

TEST(Dispatcher, WalkAlwaysMovesForward) {
    // A handler that would leave the cursor before its record cannot make the walk spin.
    ContextRun run(Asm().push({Int(1)}).op(kActionPushDuplicate), 7, false);
    run.ctx->m_input.Skip(2, 1);
    // The cursor stands at 2 and the record started at 5, so it is moved to 6, one byte past the
    // start. Each step of a walk thus gains at least one byte and the loop must end.
    run.ctx->StepPastRecordStart(5);
    EXPECT_EQ(run.ctx->m_input.Offset(), 6);
}

TEST(Children, InheritClampAndStopAtTheNestingCap) {
    // Each push takes eight bytes, so the first record ends at offset 8 and the block at 16. The
    // range checks below rely on these two numbers.
    ContextRun run(Asm().push({Int(1)}).push({Int(2)}), 7, false);
    auto& parent = *run.ctx;
    parent.m_indent = 3;
    parent.m_inLoop = 1;
    parent.m_inFunction = 1;
    parent.m_inFunction2 = 1;
    parent.m_localNames.AppendAt(1, "a");
    parent.m_function2Registers.AppendEntryAt(2, "x", 1, 0);
    // The requested end of 1000 lies far past the 16 bytes, so the child must be cut to what the
    // parent holds and cannot read beyond it.
    auto child = parent.MakeChild(1000);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->m_input.Capacity(), parent.m_input.Capacity()) << "clamped to the parent's bytes";
    // The parent is at level 3 with its loop flag set, so the child starts at 4.
    EXPECT_EQ(child->m_indent, 4) << "a loop body is one level deeper";
    EXPECT_EQ(child->m_childOfLoop, 1);
    EXPECT_EQ(child->m_isChild, 1);
    EXPECT_EQ(child->m_inFunction2, 1);
    std::string t;
    // Local names are passed on as well, so a nested body can tell names already known in the
    // outer one.
    EXPECT_TRUE(child->m_localNames.GetText(1, t));
    EXPECT_TRUE(child->m_function2Registers.GetText(2, t));
    EXPECT_EQ(t, "x") << "registers keep their numbers in nested bodies";

    // The nested walk appends the child's listing and moves the parent past the range.
    parent.DecompileNestedBlock(nullptr, 8);
    // The end passed in is the end of the first record, so the parent continues exactly at the
    // second push, which must not be listed yet.
    EXPECT_EQ(parent.m_input.Offset(), 8);
    EXPECT_NE(parent.m_listing.Str().find("ActionPush 1"), std::string::npos);
    EXPECT_EQ(parent.m_listing.Str().find("ActionPush 2"), std::string::npos);

    // At the cap MakeChild returns an empty pointer, so its callers have to test the result before
    // using it.
    parent.m_depth = quillon::kMaxNestingDepth;
    EXPECT_FALSE(parent.MakeChild(8));
    parent.DecompileNestedBlock(nullptr, 100);
    EXPECT_EQ(parent.m_input.Offset(), 16) << "too deep: the body is stepped over";
    EXPECT_EQ(parent.m_listing.Str().find("ActionPush 2"), std::string::npos);
}

}  // namespace
