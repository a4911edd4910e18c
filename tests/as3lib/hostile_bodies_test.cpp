// Malformed and hostile method bodies: every read stays inside the body, the walk
// only moves forward and ends, nesting and text stay bounded.
#include <gtest/gtest.h>

#include <string>

#include "method_body_fixture.h"

using abcasm::Abc;
using abcasm::Bytes;
using abcasm::Code;
using abcasm::Opcode;
using abcasm::OpcodeByte;

namespace {

// One body and what to demand of it. The cases list fields by position, so a case that pins text
// has to spell out the register count too.
struct HostileCase {
    const char* name;
    // A function rather than ready bytes, so the large bodies are built when their test runs and
    // not while the cases are being registered.
    std::function<Bytes()> code;  // the whole body, prologue included where wanted
    // Used twice, as the register count stored with the body and as the one handed to the text
    // writer, so the two agree.
    uint32_t registers = 4;
    // Null leaves only the size checks. An empty string is a real expectation: the body must give
    // no text at all.
    const char* expected = nullptr;  // exact text when it is worth pinning
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of HostileCase.
// The suite is instantiated without a name generator, so test names carry just an index, and this
// is what puts the case's name into a failure message.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// Upper bound on the text of the bodies below that are not larger than a few bytes.
constexpr size_t kTextBound = 4u << 20;

class BodyHostile : public ::testing::TestWithParam<HostileCase> {};

// Coming back at all is part of the test: a walk that loops would hang here before any expectation
// is reached. The size limits hold for each case, the exact text just where one is given.
TEST_P(BodyHostile, EndsWithBoundedText)
{
    const HostileCase& c = GetParam();
    Abc abc;
    uint32_t m = abc.Method({});
    // Kept in a variable because the limit below grows with the body's byte count.
    Bytes code = c.code();
    abc.Body(m, code, c.registers);
    std::string text = bodytest::BodyText(abc, m, c.registers);
    // The text work of a body is bounded by its size.
    EXPECT_LE(text.size(), Ostrelin::kWorkBudgetFloor + Ostrelin::kWorkBudgetPerCodeByte * code.size() +
                               4 * Ostrelin::kMaxExpressionText);
    // The limit above moves with the budget constants. Bodies under 64 bytes also get a fixed
    // ceiling of 4,194,304 characters, which stays put if those constants are raised.
    if (code.size() < 64) {
        EXPECT_LE(text.size(), kTextBound);
    }
    // Tests the pointer and not the length, so an expected "" is still compared.
    if (c.expected) {
        EXPECT_EQ(text, c.expected);
    }
}

// Puts the two usual opening instructions before the given bytes. Branch offsets are relative, so
// the prefix does not change where branches inside the given bytes land, but one that points back
// far enough can reach the prefix or go before it.
Bytes Prologue(Bytes rest)
{
    Bytes out = {OpcodeByte(Opcode::GetLocal0), OpcodeByte(Opcode::PushScope)};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// Writes the opening instructions once, then the unit the given number of times, then the tail.
// Relative branches in the unit keep the same distance in every copy. A four-byte unit repeated
// 4000 times with no tail gives 16,002 bytes.
Bytes Repeat(Bytes unit, size_t times, Bytes tail = {})
{
    Bytes out = {OpcodeByte(Opcode::GetLocal0), OpcodeByte(Opcode::PushScope)};
    for (size_t i = 0; i < times; ++i)
        out.insert(out.end(), unit.begin(), unit.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// A jump over "case bodies" to dispatch code whose lookupswitch carries the given
// case offsets (relative to the lookupswitch opcode).
Bytes SwitchWithOffsets(const std::vector<int32_t>& offsets)
{
    Code c;
    c.GetLocal(0).PushScope();
    auto dispatch = c.NewLabel();
    // Each of the two case bodies ends in a jump of 0, which goes to the very next instruction. So
    // the first body runs on into the second and the second into the dispatch code; neither leaves
    // the switch.
    c.Jump(dispatch).Label().PushByte(1).SetLocal(1).Op(Opcode::Jump).S24(0);
    c.Label().PushByte(2).SetLocal(1).Op(Opcode::Jump).S24(0);
    // With an offset of 0 both outcomes of the test continue at the next instruction.
    c.Bind(dispatch).PushByte(1).GetLocal(1).BranchRaw(Opcode::IfStrictNe, 0);
    // The format stores the number of case offsets minus one, so five offsets are announced as 4.
    // The list must not be empty, or the subtraction would wrap. The default offset of 0 points at
    // the lookupswitch itself, and a case offset of -100 falls before the first byte of the body.
    c.PushByte(0).Op(Opcode::LookupSwitch).S24(0).U30(static_cast<uint32_t>(offsets.size() - 1));
    for (int32_t o : offsets)
        c.S24(o);
    c.ReturnVoid();
    return c.Finish();
}

// In the raw bytes a branch offset is three bytes, low byte first, and signed: 0xF6, 0xFF, 0xFF is
// -10 and 0xFF, 0xFF, 0x7F is 0x7FFFFF. Large bodies pass a null text and are held to the size
// limit alone.
INSTANTIATE_TEST_SUITE_P(
    Bodies, BodyHostile,
    ::testing::Values(
        HostileCase{"empty_body", [] { return Bytes{}; }, 4, ""},
        // A scope stack far deeper than any compiler builds, each scope a long text,
        // read back from inside nested if bodies.
        HostileCase{"deep_scope_stack_of_long_texts",
                    [] {
                        Bytes unit = {OpcodeByte(Opcode::GetLocal1)};
                        // Each dup and add doubles the expression, so after 40 rounds the full
                        // text would name the local 2^40 times. The unit is still just 82 bytes.
                        for (int i = 0; i < 40; ++i) {
                            unit.push_back(OpcodeByte(Opcode::Dup));
                            unit.push_back(OpcodeByte(Opcode::Add));
                        }
                        unit.push_back(OpcodeByte(Opcode::PushScope));
                        // The branch offset of 3 skips exactly the scope read, its index byte and
                        // the return, so the if body ends where the method body ends. Scope 0 is
                        // the one from the prologue, which makes index 70 the seventieth long
                        // scope.
                        Bytes tail = {OpcodeByte(Opcode::GetLocal1), OpcodeByte(Opcode::IfFalse), 3, 0, 0,
                                      OpcodeByte(Opcode::GetScopeObject), 70, OpcodeByte(Opcode::ReturnValue)};
                        return Repeat(unit, 4000, tail);
                    }},
        HostileCase{"one_byte", [] { return Bytes{0x47}; }, 4, ""},
        HostileCase{"no_prologue_is_walked_from_the_first_byte",
                    [] { return Bytes{0xD1, 0x80, 0x00, 0xD6, 0xD2, 0x48}; }, 4,
                    "var _loc_2 = _loc_1;return _loc_2;"},
        HostileCase{"backward_loop_opener", [] { return Prologue({0x10, 0xF6, 0xFF, 0xFF, 0x09, 0x47}); }, 4,
                    "return;"},
        HostileCase{"loop_opener_offset_zero", [] { return Prologue({0x10, 0, 0, 0, 0x09, 0x47}); }, 4, "return;"},
        HostileCase{"loop_body_past_the_end",
                    [] { return Prologue({0x10, 0xFF, 0xFF, 0x7F, 0x09, 0xD1, 0x48}); }, 4, "return _loc_1;"},
        HostileCase{"if_body_past_the_end", [] { return Prologue({0xD1, 0x12, 0xFF, 0xFF, 0x7F, 0x47}); }, 4,
                    "if (_loc_1){return;}"},
        HostileCase{"backward_if_without_block", [] { return Prologue({0xD1, 0x12, 0xF0, 0xFF, 0xFF, 0x47}); }, 4,
                    "while  (!_loc_1){}return;"},
        HostileCase{"else_length_past_the_end",
                    [] {
                        // iffalse over a body that ends with a jump of 0x7FFFFF
                        return Prologue({0xD1, 0x12, 0x04, 0, 0, 0x10, 0xFF, 0xFF, 0x7F, 0x24, 0x05, 0x48});
                    },
                    4, nullptr},
        HostileCase{"lookupswitch_count_without_offsets",
                    [] { return Prologue({0x24, 0x00, 0x1B, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}); }, 4, ""},
        HostileCase{"lookupswitch_outside_a_switch",
                    [] { return Prologue({0x24, 0x00, 0x1B, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0x47}); }, 4,
                    "return;"},
        HostileCase{"case_offsets_backward_and_overlapping",
                    [] { return SwitchWithOffsets({-3, -100, -20, -20, 50}); }, 4, nullptr},
        HostileCase{"case_offsets_far_outside",
                    [] { return SwitchWithOffsets({-0x7FFFFF, 0x7FFFFF}); }, 4, nullptr},
        HostileCase{"skip_to_next_test_backwards",
                    [] {
                        // dispatch: ifstrictne to a jump whose offset points back
                        return Prologue({0x10, 0x06, 0, 0, 0x09, 0x47, 0x10, 0x00, 0x00, 0x00, 0x24, 0x01, 0xD1,
                                         0x1A, 0x00, 0x00, 0x00, 0x10, 0xF0, 0xFF, 0xFF, 0x47});
                    },
                    4, nullptr},
        HostileCase{"switch_jump_past_the_end",
                    [] { return Prologue({0x10, 0x06, 0, 0, 0x09, 0x24, 0x01, 0x10, 0x00, 0x00, 0x00}); }, 4, nullptr},
        // Jumps into do-while loops that never close, each followed by an if: the
        // loops kept open stay bounded, and so does what every if body copies of them.
        HostileCase{"do_while_loops_that_never_close",
                    [] { return Repeat({0x10, 0x01, 0, 0, 0x09, 0xD1, 0x12, 0, 0, 0}, 20000, {0x47}); }, 4, nullptr},
        HostileCase{"operand_cut_short_pushstring", [] { return Prologue({0x2C}); }, 4, ""},
        HostileCase{"operand_cut_short_u30", [] { return Prologue({0x46, 0x80, 0x80}); }, 4, ""},
        HostileCase{"operand_cut_short_pushbyte", [] { return Prologue({0x24}); }, 4, ""},
        HostileCase{"operand_cut_short_jump", [] { return Prologue({0x10, 0x01}); }, 4, ""},
        HostileCase{"operand_cut_short_debug", [] { return Prologue({0xEF, 0x01, 0x80}); }, 4, ""},
        HostileCase{"operand_cut_short_lookupswitch", [] { return Prologue({0x1B, 0x00, 0x00, 0x00, 0x02, 0x01}); },
                    4, ""},
        HostileCase{"huge_argument_count",
                    [] { return Prologue({0x4F, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x47}); }, 4, nullptr},
        HostileCase{"huge_array_and_object",
                    [] {
                        // FF FF FF FF 0F is the variable-length form of 0xFFFFFFFF, seven bits to
                        // a byte. Four instructions in a row ask for that many operands while the
                        // stack holds next to nothing, so work done per requested operand would
                        // not end in reasonable time.
                        return Prologue({0x56, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x55, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F,
                                         0x49, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x42, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F,
                                         0xA0, 0x48});
                    },
                    4, nullptr},
        HostileCase{"dup_add_doubling", [] { return Repeat({0x2A, 0xA0}, 64, {0xD1, 0xA0, 0x2A, 0x48}); }, 4,
                    nullptr},
        HostileCase{"dup_add_written_many_times",
                    [] { return Repeat({0x2A, 0xA0, 0x2A, 0x48}, 4000, {}); }, 4, nullptr},
        HostileCase{"deeply_nested_ifs",
                    [] {
                        // 6000 ifs, each over all the ones after it
                        Code c;
                        c.GetLocal(0).PushScope();
                        auto end = c.NewLabel();
                        for (int i = 0; i < 6000; ++i)
                            c.GetLocal(1).IfFalse(end);
                        // The shared label sits between the two returns, so all 6000 ifs close at
                        // the same point, just before the last one.
                        c.ReturnVoid().Bind(end).ReturnVoid();
                        return c.Finish();
                    },
                    4, nullptr},
        // Tests that branch into each other's code: every branch starts a run that
        // could join the tests after it.
        HostileCase{"tests_branching_past_the_next_test",
                    [] {
                        Code c;
                        c.GetLocal(0).PushScope();
                        std::vector<Code::LabelId> tests;
                        // Test i branches to test i + 2, so the last one, 5999, needs label 6001.
                        // The labels exist up front because every branch points forward.
                        for (int i = 0; i < 6002; ++i)
                            tests.push_back(c.NewLabel());
                        // Test 0 jumps to test 2 or falls into test 1, which jumps to test 3 or
                        // falls into test 2. The ways to the end add up like Fibonacci numbers: 2
                        // from test 5999, 3 from 5998, 5 from 5997. Following each path separately
                        // would never finish.
                        for (size_t i = 0; i < 6000; ++i)
                            c.Bind(tests[i]).GetLocal(1).Branch(i % 3 ? Opcode::IfTrue : Opcode::IfFalse, tests[i + 2]);
                        c.Bind(tests[6000]).ReturnVoid().Bind(tests[6001]).ReturnVoid();
                        return c.Finish();
                    },
                    4, nullptr},
        HostileCase{"deeply_nested_loops",
                    [] {
                        Code c;
                        c.GetLocal(0).PushScope();
                        std::vector<Code::LabelId> conds;
                        // Each loop opens with a jump to its condition, over all the loops opened
                        // after it.
                        for (int i = 0; i < 3000; ++i) {
                            conds.push_back(c.NewLabel());
                            c.Jump(conds.back()).Label();
                        }
                        // Conditions come in reverse, innermost first, so that loop 0 encloses
                        // loop 1 and so on. The index counts down past zero to stop, so it has to
                        // be signed.
                        for (int i = 2999; i >= 0; --i)
                            c.Bind(conds[static_cast<size_t>(i)]).GetLocal(1).BranchRaw(Opcode::IfTrue, -4);
                        return c.Finish();
                    },
                    4, nullptr},
        HostileCase{"huge_register_count",
                    [] {
                        // Reads register 4294967294 and writes 4294967293, both below the declared
                        // count of 4294967295. Storage set aside per declared register would run
                        // to billions of entries.
                        return Prologue({0x62, 0xFE, 0xFF, 0xFF, 0xFF, 0x0F, 0x63, 0xFD, 0xFF, 0xFF, 0xFF, 0x0F});
                    },
                    0xFFFFFFFFu, "var _loc_4294967293 = _loc_4294967294;"},
        HostileCase{"register_count_zero", [] { return Prologue({0xD0, 0xD5, 0xD0, 0x48}); }, 0, "_loc_1= this;return this;"},
        HostileCase{"opcode_index_wraps",
                    [] { return Repeat({0x02}, 40000, {0xD1, 0xD2, 0xAB, 0x2A, 0x12, 0x00, 0x00, 0x00, 0x47}); }, 4,
                    nullptr}));

// Functions that create themselves, directly or through each other, and a fan of
// closures that would be exponential to write out in full.
TEST(BodyHostileFunctions, SelfCreatingAndFanningFunctionsStayBounded)
{
    {
        Abc abc;
        // The index is handed out before the body exists, which is what lets the code refer to its
        // own method.
        uint32_t m = abc.Method({});
        Code c;
        c.GetLocal(0).PushScope().NewFunction(m).ReturnValue();
        abc.Body(m, c);
        std::string text = bodytest::BodyText(abc, m, 1);
        // The method is written out once inside itself; the creation within that copy becomes the
        // lost value marker, which ends the recursion.
        EXPECT_EQ(text, "return function ()\n{\n\treturn  /*lost value*/undefined;};");
    }
    {
        Abc abc;
        uint32_t a = abc.Method({}), b = abc.Method({});
        Code ca, cb;
        ca.NewFunction(b).ReturnValue();
        cb.NewFunction(a).ReturnValue();
        abc.Body(a, ca);
        abc.Body(b, cb);
        std::string text = bodytest::BodyText(abc, a, 1, 1);
        // Neither method names itself, so a check against the immediate parent alone would miss
        // this cycle. The exact depth is left open: some function must be written, and the text
        // must stay short.
        EXPECT_NE(text.find("function"), std::string::npos);
        EXPECT_LE(text.size(), 1000u);
    }
    {
        // Method k creates method k+1 forty times.
        Abc abc;
        // All indexes are taken first, since each body refers to the method after it.
        std::vector<uint32_t> methods;
        for (int k = 0; k < 14; ++k)
            methods.push_back(abc.Method({}));
        for (int k = 0; k < 14; ++k) {
            Code c;
            // The last method has no successor and just returns. Popping each closure keeps the
            // stack from growing across the forty creations.
            if (k + 1 < 14)
                for (int i = 0; i < 40; ++i)
                    c.NewFunction(methods[static_cast<size_t>(k + 1)]).Pop();
            c.ReturnVoid();
            abc.Body(methods[static_cast<size_t>(k)], c);
        }
        std::string text = bodytest::BodyText(abc, methods[0], 1, 1);
        // Written in full, the innermost method would appear 40^13 times, about 6.7 * 10^20.
        EXPECT_LE(text.size(), kTextBound);
    }
    {
        // A newfunction index without method_info or without a body.
        Abc abc;
        uint32_t m = abc.Method({});
        uint32_t bodiless = abc.Method({});
        Code c;
        // Index 999 is far beyond the two methods declared here, and the second one is declared
        // but never given a body. The array gathers both results, so a single return shows that
        // each turns into the same marker.
        c.NewFunction(999).NewFunction(bodiless).NewArray(2).ReturnValue();
        abc.Body(m, c);
        EXPECT_EQ(bodytest::BodyText(abc, m, 1, 1), "return [ /*lost value*/undefined, /*lost value*/undefined];");
    }
}

}  // namespace
