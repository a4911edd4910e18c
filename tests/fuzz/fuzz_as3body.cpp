// Method-body decompiler under arbitrary code bytes: the input becomes the code of
// a class's methods inside an otherwise well-formed block (pools with every
// multiname kind, a class member, an activation slot, functions to create), and
// the whole block goes through ParseABC.
#include <cstddef>
#include <cstdint>

#include "../as3lib/AbcAssembler.h"
#include "Ostrelin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    abcasm::Abc abc;
    uint32_t ns = abc.PackageNs("");
    uint32_t name = abc.QName(ns, "Body");
    uint32_t count = abc.QName(ns, "count");
    abc.QName(ns, "trace");
    abc.RTQName("late");
    abc.RTQNameL();
    abc.Multiname("any", abc.NsSet({ns}));
    abc.MultinameL(1);
    abc.TypeName(name, count);
    abc.Int(-5);
    abc.Uint(7);
    abc.Double(2.5);
    abc.String("quote \" inside");

    abcasm::MethodDef withParams;
    withParams.params = {0, 0};
    uint32_t init = abc.Method(withParams);
    uint32_t method = abc.Method({});
    uint32_t closure = abc.Method(withParams);
    abc.Method({});  // no body

    abcasm::Bytes code(data, data + size);
    size_t half = size / 2;
    abcasm::BodyDef body;
    body.method = init;
    body.code = code;
    body.localCount = size ? data[0] : 0;
    body.traits = {abcasm::Trait::Slot(abc.QName(ns, "slot"), 0, 0, 0, 1)};
    abc.Body(body);
    abc.Body(method, abcasm::Bytes(code.begin() + static_cast<std::ptrdiff_t>(half), code.end()), 0xFFFFFFFFu);
    abc.Body(closure, abcasm::Bytes(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(half)), 3);

    abcasm::ClassDef cls;
    cls.name = name;
    cls.iinit = init;
    cls.cinit = method;
    cls.traits = {abcasm::Trait::Slot(count), abcasm::Trait::Method(abc.QName(ns, "run"), method)};
    abc.Class(cls);

    abcasm::Bytes tag = abc.DoAbc();
    AbcClassList* list = ParseABC(tag.data(), static_cast<int>(tag.size()));
    FreeABC(list);
    return 0;
}
