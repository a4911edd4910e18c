// The driver of one ParseABC call.
#pragma once

#include <cstdint>
#include <vector>

#include "AbcModel.h"
#include "DecBase.h"
#include "Instance.h"
#include "Ostrelin.h"

namespace Ostrelin {

class Decompiler : public DecBase {
public:
    // block: first byte of the ABC block; end: one past the last byte of the tag body.
    Decompiler(const uint8_t* block, const uint8_t* end, int32_t length);
    ~Decompiler() override;

    bool ParseAbc();
    bool BuildInstances();
    bool WriteClassList(AbcClassList* list);

    const AbcModel* Model() const { return m_model; }
    const uint8_t* Block() const { return m_block; }
    int32_t Length() const { return m_length; }
    const std::vector<Instance>& Instances() const { return m_instances; }

private:
    const uint8_t* m_block;
    int32_t m_length;
    AbcCursor m_cursor;
    const AbcModel* m_model = nullptr;
    std::vector<Instance> m_instances;
};

}  // namespace Ostrelin
