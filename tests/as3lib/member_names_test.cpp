// Member names that are no identifiers (control characters, reserved words, blanks)
// are written in one visible identifier form, so that two names stay apart, an
// operator keeps its operand and the text still parses.
#include <gtest/gtest.h>

#include <string>

#include "method_body_fixture.h"

using abcasm::Abc;
using abcasm::Code;
using abcasm::Opcode;
using bodytest::Decompile;
using bodytest::Name;

namespace {

struct NameCase {
    const char* name;
    const char* member;
    const char* expected;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class MemberNameText : public ::testing::TestWithParam<NameCase> {};

// return -_loc_1.<member>;
TEST_P(MemberNameText, NegatedMemberKeepsItsName)
{
    const std::string member = GetParam().member;
    const std::string text = Decompile([&member](Abc& a, Code& c) {
        c.GetLocal(1).GetProperty(Name(a, member)).Op(Opcode::Negate).ReturnValue();
    });
    EXPECT_EQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, MemberNameText,
    ::testing::Values(NameCase{"plain_name", "speed", "return -_loc_1.speed;"},
                      NameCase{"control_characters", "\x01\x02", "return -_loc_1._$$01$02;"},
                      NameCase{"other_control_characters", "\x01\x03", "return -_loc_1._$$01$03;"},
                      NameCase{"reserved_word", "default", "return -_loc_1._$default;"},
                      // parsers refuse `goto` even after a dot
                      NameCase{"goto", "goto", "return -_loc_1._$goto;"},
                      NameCase{"blank_and_dot", "a b.c", "return -_loc_1._$a$20b$2Ec;"},
                      NameCase{"line_separator", "a\xE2\x80\xA8", "return -_loc_1._$a$u2028;"}),
    [](const auto& info) { return std::string(info.param.name); });

// One name is written the same wherever it stands: read, written and called.
TEST(MemberNameText, SameNameSameFormEverywhere)
{
    const std::string text = Decompile([](Abc& a, Code& c) {
        const uint32_t name = Name(a, "\x7f");
        c.GetLocal(1).PushByte(1).SetProperty(name);
        c.GetLocal(1).CallPropVoid(name, 0);
        c.GetLocal(1).GetProperty(name).ReturnValue();
    });
    EXPECT_NE(text.find("_loc_1._$$7F="), std::string::npos) << text;
    EXPECT_NE(text.find("_loc_1._$$7F()"), std::string::npos) << text;
    EXPECT_NE(text.find("return _loc_1._$$7F;"), std::string::npos) << text;
}

}  // namespace
