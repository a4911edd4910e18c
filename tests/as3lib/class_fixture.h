// Shared helpers of the front-end tests: read an assembled block into a model and
// build the raw (unformatted) class texts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AbcAssembler.h"
#include "Decompiler.h"
#include "Instance.h"

namespace classtest {

// A DoABC body read by the driver; keeps the bytes alive as long as the model.
struct Parsed {
    explicit Parsed(const abcasm::Abc& abc) : Parsed(abc.DoAbc()) {}
    explicit Parsed(std::vector<uint8_t> body) : bytes(std::move(body))
    {
        const uint8_t* p = bytes.data() + 4;
        while (*p)
            ++p;
        driver = std::make_unique<Ostrelin::Decompiler>(p + 1, bytes.data() + bytes.size(),
                                                        static_cast<int32_t>(bytes.size()));
        ok = driver->ParseAbc();
        if (ok)
            driver->BuildInstances();
    }
    const Ostrelin::AbcModel& model() const { return *driver->Model(); }
    const std::vector<Ostrelin::Instance>& instances() const { return driver->Instances(); }

    // Unformatted text of class i, exactly as handed to the source formatter.
    std::string RawText(size_t i) const
    {
        Ostrelin::InstanceDecImp writer(instances(), driver->Model());
        return writer.ClassText(instances().at(i), nullptr, nullptr);
    }

    std::vector<uint8_t> bytes;
    std::unique_ptr<Ostrelin::Decompiler> driver;
    bool ok = false;
};

// Bare prologue (getlocal_0, pushscope): a body the decompiler turns into no statements.
inline abcasm::Bytes EmptyBody()
{
    return {abcasm::OpcodeByte(abcasm::Opcode::GetLocal0), abcasm::OpcodeByte(abcasm::Opcode::PushScope)};
}

}  // namespace classtest
