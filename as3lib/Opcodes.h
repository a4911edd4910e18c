// The AVM2 instruction set as the method-body decompiler sees it, generated from
// Opcodes.def: the opcode enum, operand kinds, stack effects and names.
#pragma once

#include <array>
#include <cstdint>

namespace Ostrelin {

enum class Opcode : uint8_t {
#define AVM2_OPCODE(name, mnemonic, code, operands, pops, pushes, handler) name = code,
#include "Opcodes.def"
};

// The operand bytes that follow an opcode.
enum class OperandKind : uint8_t {
    None,
    U30,     // one variable-length unsigned integer
    U30U30,  // two of them (an index and an argument count)
    Byte,    // one byte
    S24,     // a branch offset
    Debug,   // byte kind, u30 name, byte register, u30 extra
    Switch,  // s24 default, u30 case count, case count + 1 offsets of s24
};

// Stack count that an operand of the instruction decides.
constexpr int kVariable = -1;

struct OpcodeInfo {
    const char* mnemonic = nullptr;  // null: not an instruction the decompiler knows
    OperandKind operands = OperandKind::None;
    int pops = 0;
    int pushes = 0;
};

namespace detail {
constexpr std::array<OpcodeInfo, 256> BuildOpcodeInfo()
{
    std::array<OpcodeInfo, 256> table{};
#define AVM2_OPCODE(name, mnemonic, code, operands, pops, pushes, handler) \
    table[code] = OpcodeInfo{mnemonic, OperandKind::operands, pops, pushes};
#include "Opcodes.def"
    return table;
}
}  // namespace detail

inline constexpr std::array<OpcodeInfo, 256> kOpcodeInfo = detail::BuildOpcodeInfo();

constexpr uint8_t OpcodeByte(Opcode op) { return static_cast<uint8_t>(op); }
constexpr const OpcodeInfo& InfoOf(uint8_t code) { return kOpcodeInfo[code]; }
constexpr bool IsKnownOpcode(uint8_t code) { return kOpcodeInfo[code].mnemonic != nullptr; }
// The mnemonic, or "" for a byte that is no known instruction.
constexpr const char* OpcodeName(uint8_t code)
{
    return kOpcodeInfo[code].mnemonic ? kOpcodeInfo[code].mnemonic : "";
}
constexpr bool IsOpcode(int code, Opcode op) { return code == static_cast<int>(op); }
// A branch that depends on a condition (every s24 instruction except jump).
constexpr bool IsConditionalBranch(uint8_t code)
{
    return kOpcodeInfo[code].operands == OperandKind::S24 && code != OpcodeByte(Opcode::Jump);
}

}  // namespace Ostrelin
