// A tiny assembler for SWF action records, for hand-built test fixtures.
//
//   Asm a;
//   a.push({Str("x"), Int(3)}).op(kActionAdd).op(kActionTrace).end();   // trace("x" + 3)
//   ReadAS(a.data(), a.size(), 0, 7, 2);
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "ActionCodes.h"

namespace asmh {

using enum quillon::ActionCode;

// One ActionPush value: its type byte and payload.
struct Val {
    uint8_t type;
    std::vector<uint8_t> payload;
};

inline void PutU16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}
inline std::vector<uint8_t> CStr(const std::string& s) {
    std::vector<uint8_t> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

inline Val Str(const std::string& s) { return {0, CStr(s)}; }
inline Val F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Val v{1, {}};
    PutU32(v.payload, bits);
    return v;
}
inline Val Null() { return {2, {}}; }
inline Val Undef() { return {3, {}}; }
inline Val Reg(uint8_t r) { return {4, {r}}; }
inline Val Bool(uint8_t b) { return {5, {b}}; }
inline Val F64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    Val v{6, {}};
    PutU32(v.payload, static_cast<uint32_t>(bits >> 32));  // high half first
    PutU32(v.payload, static_cast<uint32_t>(bits));
    return v;
}
inline Val Int(int32_t i) {
    Val v{7, {}};
    PutU32(v.payload, static_cast<uint32_t>(i));
    return v;
}
inline Val C8(uint8_t i) { return {8, {i}}; }
inline Val C16(uint16_t i) {
    Val v{9, {}};
    PutU16(v.payload, i);
    return v;
}
inline Val Type(uint8_t t) { return {t, {}}; }

class Asm {
public:
    // A one-byte action (codes up to 0x80).
    Asm& op(uint8_t code) {
        b.push_back(code);
        return *this;
    }
    // A record with a length field and data.
    Asm& rec(uint8_t code, const std::vector<uint8_t>& data) {
        b.push_back(code);
        PutU16(b, static_cast<unsigned>(data.size()));
        b.insert(b.end(), data.begin(), data.end());
        return *this;
    }
    Asm& push(std::initializer_list<Val> values) {
        std::vector<uint8_t> data;
        for (const Val& v : values) {
            data.push_back(v.type);
            data.insert(data.end(), v.payload.begin(), v.payload.end());
        }
        return rec(kActionPush, data);
    }
    Asm& constants(std::initializer_list<std::string> strings) {
        std::vector<uint8_t> data;
        PutU16(data, static_cast<unsigned>(strings.size()));
        for (const std::string& s : strings) {
            auto c = CStr(s);
            data.insert(data.end(), c.begin(), c.end());
        }
        return rec(kActionConstantPool, data);
    }
    Asm& store(uint8_t r) { return rec(kActionStoreRegister, {r}); }
    Asm& jump(int16_t offset) { return rec(kActionJump, {static_cast<uint8_t>(offset & 0xFF), static_cast<uint8_t>((offset >> 8) & 0xFF)}); }
    Asm& iff(int16_t offset) { return rec(kActionIf, {static_cast<uint8_t>(offset & 0xFF), static_cast<uint8_t>((offset >> 8) & 0xFF)}); }
    Asm& raw(const std::vector<uint8_t>& bytes) {
        b.insert(b.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Asm& raw(const Asm& other) { return raw(other.b); }
    Asm& end() { return op(kActionEnd); }

    // Branches to a named place, laid out as the compilers lay them out; a place may be
    // named before or after the branches to it (`at("top")`).
    Asm& at(const std::string& name) {
        places[name] = size();
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->second == name) {
                Patch(it->first, size());
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
        return *this;
    }
    Asm& jumpTo(const std::string& name) { return BranchTo(kActionJump, name); }
    Asm& iffTo(const std::string& name) { return BranchTo(kActionIf, name); }

    const unsigned char* data() const { return b.data(); }
    int size() const { return static_cast<int>(b.size()); }
    std::vector<uint8_t> b;

private:
    // Writes the branch offset of the record that ends at `recordEnd`.
    void Patch(int recordEnd, int target) {
        const int offset = target - recordEnd;
        b[static_cast<size_t>(recordEnd - 2)] = static_cast<uint8_t>(offset & 0xFF);
        b[static_cast<size_t>(recordEnd - 1)] = static_cast<uint8_t>((offset >> 8) & 0xFF);
    }
    Asm& BranchTo(uint8_t code, const std::string& name) {
        rec(code, {0, 0});
        auto known = places.find(name);
        if (known != places.end()) Patch(size(), known->second);
        else pending.emplace_back(size(), name);
        return *this;
    }
    std::map<std::string, int> places;
    std::vector<std::pair<int, std::string>> pending;
};

// One condition record of a DefineButton2: size (0 for the last), flags, key byte, body.
inline std::vector<uint8_t> ButtonRecord(uint8_t flags, uint8_t keyByte, const Asm& body, bool last) {
    std::vector<uint8_t> out;
    PutU16(out, last ? 0 : static_cast<unsigned>(body.b.size() + 4));
    out.push_back(flags);
    out.push_back(keyByte);
    out.insert(out.end(), body.b.begin(), body.b.end());
    return out;
}

// One clip-action record; flags are given as 4 bytes and written 4 wide above version 5,
// else 2 wide. keyCode >= 0 adds the key byte (versions above 5 only).
struct ClipRecord {
    uint8_t flags[4];
    Asm body;
    int keyCode = -1;
};

inline std::vector<uint8_t> ClipBlock(int version, const std::vector<ClipRecord>& records) {
    const bool wide = version > 5;
    std::vector<uint8_t> out;
    PutU16(out, 0);  // reserved
    uint8_t all[4] = {0, 0, 0, 0};
    for (const ClipRecord& r : records)
        for (int i = 0; i < 4; ++i) all[i] |= r.flags[i];
    out.insert(out.end(), all, all + (wide ? 4 : 2));
    for (const ClipRecord& r : records) {
        out.insert(out.end(), r.flags, r.flags + (wide ? 4 : 2));
        bool key = wide && r.keyCode >= 0;
        PutU32(out, static_cast<uint32_t>(r.body.b.size() + (key ? 1 : 0)));
        if (key) out.push_back(static_cast<uint8_t>(r.keyCode));
        out.insert(out.end(), r.body.b.begin(), r.body.b.end());
    }
    for (int i = 0; i < (wide ? 4 : 2); ++i) out.push_back(0);  // end record
    return out;
}

}  // namespace asmh
