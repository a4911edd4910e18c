// Shared pieces of the exact-text tests: decompiling a hand-built block through ReadAS,
// function records, and the named case rows of the parameterised tables.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "AsmHelper.h"
#include "Quillon.h"

namespace asmh {

inline std::string Decompile(const Asm& a, int version = 7, int mode = kRawSource, int kind = 0) {
    char* text = ReadAS(a.data(), a.size(), kind, version, mode);
    if (!text) return "<null>";
    std::string out = text;
    FreeAS(text);
    return out;
}

// The unformatted source of an action block.
inline std::string Raw(const Asm& a, int version = 7) { return Decompile(a, version); }

inline std::vector<uint8_t> U16(unsigned v) { return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)}; }

inline void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& part) {
    out.insert(out.end(), part.begin(), part.end());
}

// Pushes a variable's value: Push name, GetVariable.
inline Asm Get(const char* name) {
    Asm a;
    a.push({Str(name)}).op(kActionGetVariable);
    return a;
}

inline Asm DefineFunction(const char* name, std::initializer_list<const char*> params, const Asm& body) {
    std::vector<uint8_t> data = CStr(name);
    Append(data, U16(static_cast<unsigned>(params.size())));
    for (const char* p : params) Append(data, CStr(p));
    Append(data, U16(static_cast<unsigned>(body.size())));
    Asm a;
    a.rec(kActionDefineFunction, data).raw(body);
    return a;
}

// DefineFunction2: preloaded registers take the first numbers, the remaining registers
// are locals, parameters name their own register.
inline Asm DefineFunction2(const std::string& name, uint8_t registers, uint8_t flags1, uint8_t flags2,
                           const std::vector<std::pair<uint8_t, std::string>>& params, const Asm& body) {
    std::vector<uint8_t> data = CStr(name);
    Append(data, U16(static_cast<unsigned>(params.size())));
    data.push_back(registers);
    data.push_back(flags1);
    data.push_back(flags2);
    for (const auto& p : params) {
        data.push_back(p.first);
        Append(data, CStr(p.second));
    }
    Append(data, U16(static_cast<unsigned>(body.size())));
    Asm a;
    a.rec(kActionDefineFunction2, data).raw(body);
    return a;
}
inline Asm DefineFunction2(const char* name, uint8_t registers, uint8_t flags1, uint8_t flags2,
                           std::initializer_list<std::pair<uint8_t, const char*>> params, const Asm& body) {
    std::vector<std::pair<uint8_t, std::string>> named;
    for (const auto& p : params) named.push_back({p.first, p.second});
    return DefineFunction2(std::string(name), registers, flags1, flags2, named, body);
}

// An ActionTry record and its bodies as given. flags: 1 catch, 2 finally, 4 the caught value
// kept in a register; the catch variable is catchName, or with flag 4 register catchRegister.
// declaredFinally, when not negative, is the finally size the record declares.
inline Asm TryRecord(uint8_t flags, const Asm& tryBody, const Asm& catchBody, const Asm& finallyBody = Asm(),
                     const char* catchName = "e", uint8_t catchRegister = 0, int declaredFinally = -1) {
    std::vector<uint8_t> data = {flags};
    Append(data, U16(static_cast<unsigned>(tryBody.size())));
    Append(data, U16(static_cast<unsigned>(catchBody.size())));
    Append(data, U16(static_cast<unsigned>(declaredFinally >= 0 ? declaredFinally : finallyBody.size())));
    if (flags & 0x04)
        data.push_back(catchRegister);
    else
        Append(data, CStr(catchName));
    Asm a;
    a.rec(kActionTry, data).raw(tryBody).raw(catchBody).raw(finallyBody);
    return a;
}

// for (key in map) { trace(key); } with SWF 7 enumeration (Enumerate2, register 0).
inline Asm ForIn() {
    Asm a = Get("map");
    a.op(kActionEnumerate2);
    Asm head;
    head.store(0).push({Null()}).op(kActionEquals2);
    Asm body;
    body.push({Str("key"), Reg(0)}).op(kActionSetVariable).raw(Get("key")).op(kActionTrace);
    a.raw(head).iff(static_cast<int16_t>(body.size() + 5)).raw(body);
    a.jump(static_cast<int16_t>(-(head.size() + 5 + body.size() + 5)));
    return a;
}

// name = test ? "yes" : "no" as the compiler lays it out: the branch goes to the true
// part when the test holds; the false part jumps over it.
inline Asm ConditionalAssignment(const char* name, const Asm& test, const char* yes, const char* no) {
    Asm falsePart;
    falsePart.push({Str(no)});
    Asm truePart;
    truePart.push({Str(yes)});
    falsePart.jump(static_cast<int16_t>(truePart.size()));
    Asm a;
    a.push({Str(name)}).raw(test).iff(static_cast<int16_t>(falsePart.size())).raw(falsePart).raw(truePart);
    a.op(kActionSetVariable);
    return a;
}

// One row of a table of exact texts; the block gets its end action before decompiling.
struct Case {
    const char* name;
    Asm code;
    const char* expected;
    int version = 7;
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

}  // namespace asmh
