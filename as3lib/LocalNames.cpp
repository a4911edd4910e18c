/*
 * Gives the registers of a method body their names in the written text and tells which store to a
 * register is its first, so that a caller can declare it there. NameLocals fills the table from
 * the method record, and GetName and IsFirstAssignment then answer from it. Both rely on one order
 * of registers: 0 is the object, the parameters follow, and the rest are the body's own locals.
 * StoresRegisterZero scans the raw bytes instead, since a body that overwrites register 0 needs a
 * local in its place.
 */
#include "MethodBody.h"
#include <string>

namespace Ostrelin {

void LocalTable::Reset(uint32_t registerCount, uint32_t parameterCount, const std::vector<MethodParam>* parameters,
                       const std::string& object)
{
    m_count = registerCount;
    m_parameterCount = parameterCount;
    m_parameters = parameters;
    m_object = object.empty() ? std::string("this") : object;
    m_zeroIsLocal = false;
    m_declared.reset();
}

bool LocalTable::Declare(uint32_t reg)
{
    // A repeat is answered here, before the sharing test below, so that a register already known
    // does not cause the set to be copied.
    if (m_declared && m_declared->count(reg) != 0)
        return false;
    if (!m_declared)
        m_declared = std::make_shared<std::set<uint32_t>>();
    else if (m_declared.use_count() > 1)
        m_declared = std::make_shared<std::set<uint32_t>>(*m_declared);  // shared: change a copy
    return m_declared->insert(reg).second;
}

void LocalTable::MakeRegisterZeroLocal()
{
    m_zeroIsLocal = true;
    Declare(0);
}

bool LocalTable::GetName(uint32_t reg, std::string& name) const
{
    if (reg == 0) {
        name = m_zeroIsLocal ? kRegisterZeroLocal : m_object;
        return true;
    }
    // With 4 registers and one parameter, register 1 takes the parameter's name, register 2
    // becomes _loc_2, and register 5 is refused with name left as it was.
    if (reg >= m_count)
        return false;
    // Registers 1..parameter count are parameters.
    if (reg <= m_parameterCount && m_parameters != nullptr && reg <= m_parameters->size())
        name = (*m_parameters)[reg - 1].name;
    else if (reg <= m_parameterCount)
        name = "param" + std::to_string(reg);
    else
        name = "_loc_" + std::to_string(reg);
    return true;
}

bool LocalTable::IsFirstAssignment(uint32_t reg)
{
    // register 0 is never declared by a store: it holds the object, or a local
    // declared at the start of the body
    if (reg == 0 || reg >= m_count || reg <= m_parameterCount)
        return false;
    return Declare(reg);
}

void DecompilerModule::NameLocals(uint32_t registerCount, const MethodSignature* method)
{
    uint32_t parameters = method ? static_cast<uint32_t>(method->paramCount) : 0;
    m_locals.Reset(registerCount, parameters, method ? &method->Params() : nullptr,
                   method ? method->classText : std::string());
}

// Instructions that write a register named by their first operand.
static bool StoresFirstOperandRegister(int code)
{
    return IsOpcode(code, Opcode::SetLocal) || IsOpcode(code, Opcode::Kill) || IsOpcode(code, Opcode::IncLocal) ||
           IsOpcode(code, Opcode::DecLocal) || IsOpcode(code, Opcode::IncLocalI) ||
           IsOpcode(code, Opcode::DecLocalI) || IsOpcode(code, Opcode::HasNext2);
}

bool DecompilerModule::StoresRegisterZero() const
{
    for (int64_t p = 0; p < static_cast<int64_t>(m_codeLength); p = SkipInstructionAt(p)) {
        const int code = ByteAt(p);
        if (IsOpcode(code, Opcode::SetLocal0))
            return true;
        // U30At moves operand on, so for hasnext2 the second test below reads the register that
        // follows the one read by the first.
        int64_t operand = p + 1;
        uint32_t reg = 1;
        if (StoresFirstOperandRegister(code) && U30At(operand, reg) && reg == 0)
            return true;
        // hasnext2 writes its second register too
        if (IsOpcode(code, Opcode::HasNext2) && U30At(operand, reg) && reg == 0)
            return true;
    }
    return false;
}

}  // namespace Ostrelin
