#include "MethodBody.h"
#include <string>

namespace Ostrelin {

void LocalTable::Reset(uint32_t registerCount, uint32_t parameterCount, const std::vector<MethodParam>* parameters)
{
    m_count = registerCount;
    m_parameterCount = parameterCount;
    m_parameters = parameters;
    m_declared.clear();
}

bool LocalTable::GetName(uint32_t reg, std::string& name) const
{
    if (reg >= m_count)
        return false;
    // Register 0 is always a local; registers 1..parameter count are parameters.
    if (reg != 0 && reg <= m_parameterCount && m_parameters != nullptr && reg <= m_parameters->size())
        name = (*m_parameters)[reg - 1].name;
    else if (reg != 0 && reg <= m_parameterCount)
        name = "param" + std::to_string(reg);
    else
        name = "_loc_" + std::to_string(reg);
    return true;
}

bool LocalTable::IsFirstAssignment(uint32_t reg)
{
    if (reg >= m_count)
        return false;
    if (reg != 0 && reg <= m_parameterCount)
        return false;
    return m_declared.insert(reg).second;
}

void DecompilerModule::NameLocals(uint32_t registerCount, const MethodSignature* method)
{
    uint32_t parameters = method ? static_cast<uint32_t>(method->paramCount) : 0;
    m_locals.Reset(registerCount, parameters, method ? &method->Params() : nullptr);
}

}  // namespace Ostrelin
