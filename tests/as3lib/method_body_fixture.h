// Helpers of the method-body tests: assemble a block, read it, and decompile one
// method body into its unformatted statement text.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AbcAssembler.h"
#include "AbcModel.h"
#include "MethodBody.h"
#include "MethodSignature.h"

namespace bodytest {

struct ReadBlock {
    explicit ReadBlock(const abcasm::Abc& abc) : bytes(abc.Block())
    {
        cursor = std::make_unique<Ostrelin::AbcCursor>(bytes.data(), bytes.data() + bytes.size(),
                                                       static_cast<int32_t>(bytes.size()));
        model = cursor->ReadAbc();
    }
    std::vector<uint8_t> bytes;
    std::unique_ptr<Ostrelin::AbcCursor> cursor;
    Ostrelin::AbcModel* model = nullptr;
};

// Text of the body of `method`, as the method writer gets it.
inline std::string BodyText(const abcasm::Abc& abc, uint32_t method, uint32_t registers, int nested = 0,
                            const std::vector<std::string>& members = {})
{
    ReadBlock block(abc);
    if (block.model == nullptr)
        return "<no model>";
    Ostrelin::MethodSignature record;
    record.Read(method, *block.model);
    size_t position = 0;
    if (!Ostrelin::FindMethodBody(*block.model, method, position))
        return "<no body>";
    record.CopyBody(position, *block.model);
    record.memberNames = Ostrelin::MemberNameList(members);
    return Ostrelin::DecompileBodyText(*block.model, record, registers, nested);
}

// One method without parameters (unless given) whose code starts with the usual
// getlocal_0, pushscope prologue followed by what `emit` writes.
using Emit = std::function<void(abcasm::Abc&, abcasm::Code&)>;

inline std::string Decompile(const Emit& emit, uint32_t registers = 8, uint32_t params = 0,
                             const std::vector<std::string>& members = {},
                             const std::vector<abcasm::Trait>& bodyTraits = {})
{
    abcasm::Abc abc;
    abcasm::MethodDef method;
    method.params.assign(params, 0);
    uint32_t m = abc.Method(method);
    abcasm::Code code;
    code.GetLocal(0).PushScope();
    emit(abc, code);
    abcasm::BodyDef body;
    body.method = m;
    body.code = code.Finish();
    body.localCount = registers;
    body.traits = bodyTraits;
    abc.Body(body);
    return BodyText(abc, m, registers, 0, members);
}

// A public name in the unnamed package.
inline uint32_t Name(abcasm::Abc& abc, const std::string& text)
{
    return abc.QName(abc.PackageNs(""), text);
}

// trace(value) as a statement.
inline void Trace(abcasm::Abc& abc, abcasm::Code& code, int8_t value)
{
    uint32_t trace = Name(abc, "trace");
    code.FindPropStrict(trace).PushByte(value).CallPropVoid(trace, 1);
}

}  // namespace bodytest
