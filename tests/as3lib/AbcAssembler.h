// Tiny ABC (AVM2 bytecode 46.16) assembler for the decompiler's tests.
//
// Builds the body of a DoABC tag (UI32 flags, NUL-terminated name, ABC block)
// from a short C++ description: constant pools, method signatures, metadata,
// classes with their traits, scripts and method bodies. Method code is written
// with the small emitter `Code`, which knows the operand encodings and patches
// branch offsets from labels.
//
//   abcasm::Abc abc;
//   auto ns = abc.PackageNs("");
//   auto foo = abc.QName(ns, "Foo");
//   auto m = abc.Method({});
//   abcasm::Code c;
//   c.GetLocal(0).PushScope().ReturnVoid();
//   abc.Body(m, c);
//   std::vector<uint8_t> tag = abc.DoAbc();
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Opcodes.h"

namespace abcasm {

using Ostrelin::Opcode;
using Ostrelin::OpcodeByte;

using Bytes = std::vector<uint8_t>;

// ---- encodings ------------------------------------------------------------

inline void PutU8(Bytes& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }

inline void PutU16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void PutU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Unsigned variable-length number (u30/u32): 1 to 5 bytes, low bits first.
inline void PutU30(Bytes& out, uint32_t v) {
  for (int i = 0; i < 5; ++i) {
    uint8_t b = v & 0x7F;
    v >>= 7;
    if (v == 0 || i == 4) {
      out.push_back(b);
      return;
    }
    out.push_back(b | 0x80);
  }
}

// Signed variable-length number (s32): shortest form whose last byte carries
// the sign in bit 6; five bytes give the full 32 bits.
inline void PutS32(Bytes& out, int32_t value) {
  int64_t v = value;
  for (int i = 0; i < 5; ++i) {
    uint8_t b = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
    bool done = (v == 0 && !(b & 0x40)) || (v == -1 && (b & 0x40));
    if (done || i == 4) {
      out.push_back(b);
      return;
    }
    out.push_back(b | 0x80);
  }
}

// Signed 24-bit little-endian number (branch offsets).
inline void PutS24(Bytes& out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  out.push_back(static_cast<uint8_t>(u));
  out.push_back(static_cast<uint8_t>(u >> 8));
  out.push_back(static_cast<uint8_t>(u >> 16));
}

inline void PutD64(Bytes& out, double d) {
  uint8_t raw[8];
  std::memcpy(raw, &d, 8);
  out.insert(out.end(), raw, raw + 8);
}

inline void PutStr(Bytes& out, const std::string& s) {
  PutU30(out, static_cast<uint32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

// ---- method code ----------------------------------------------------------

// Emits AVM2 instructions. Branch targets are labels; `Bind` places a label
// at the current position (it emits no byte: the `label` instruction is
// `Label()`). Offsets are patched by `Finish`. Opcodes come from the library's
// opcode table (Opcodes.h).
class Code {
 public:
  using LabelId = int;

  LabelId NewLabel() {
    labelPos_.push_back(-1);
    return static_cast<LabelId>(labelPos_.size() - 1);
  }
  Code& Bind(LabelId l) {
    labelPos_.at(static_cast<size_t>(l)) = static_cast<int>(bytes_.size());
    return *this;
  }
  size_t Size() const { return bytes_.size(); }

  // Raw bytes, for hand-made (also hostile) sequences.
  Code& Op(uint8_t op) { PutU8(bytes_, op); return *this; }
  Code& Raw(const Bytes& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); return *this; }
  Code& U30(uint32_t v) { PutU30(bytes_, v); return *this; }
  Code& S24(int32_t v) { PutS24(bytes_, v); return *this; }
  Code& OpU30(uint8_t op, uint32_t v) { return Op(op).U30(v); }
  Code& OpU30U30(uint8_t op, uint32_t a, uint32_t b) { return Op(op).U30(a).U30(b); }
  // The same by opcode name.
  Code& Op(Opcode op) { return Op(OpcodeByte(op)); }
  Code& OpU30(Opcode op, uint32_t v) { return Op(op).U30(v); }
  Code& OpU30U30(Opcode op, uint32_t a, uint32_t b) { return Op(op).U30(a).U30(b); }

  // Branch with a label target: offset from the byte after the instruction.
  Code& Branch(Opcode op, LabelId target) {
    Op(op);
    fixups_.push_back({bytes_.size(), bytes_.size() + 3, target});
    return S24(0);
  }
  // Branch with a literal offset (for offsets that no label can express).
  Code& BranchRaw(Opcode op, int32_t offset) { return Op(op).S24(offset); }

  // lookupswitch: offsets count from the position of the opcode itself.
  Code& LookupSwitch(LabelId def, const std::vector<LabelId>& cases) {
    size_t base = bytes_.size();
    Op(Opcode::LookupSwitch);
    fixups_.push_back({bytes_.size(), base, def});
    S24(0);
    U30(static_cast<uint32_t>(cases.empty() ? 0 : cases.size() - 1));
    for (LabelId l : cases) {
      fixups_.push_back({bytes_.size(), base, l});
      S24(0);
    }
    return *this;
  }

  // Common instructions.
  Code& Label() { return Op(Opcode::Label); }
  Code& Jump(LabelId l) { return Branch(Opcode::Jump, l); }
  Code& IfTrue(LabelId l) { return Branch(Opcode::IfTrue, l); }
  Code& IfFalse(LabelId l) { return Branch(Opcode::IfFalse, l); }
  Code& IfNe(LabelId l) { return Branch(Opcode::IfNe, l); }
  Code& IfLt(LabelId l) { return Branch(Opcode::IfLt, l); }
  Code& IfNlt(LabelId l) { return Branch(Opcode::IfNlt, l); }
  Code& IfNge(LabelId l) { return Branch(Opcode::IfNge, l); }
  Code& IfStrictNe(LabelId l) { return Branch(Opcode::IfStrictNe, l); }
  Code& GetLocal(uint32_t r) { return r < 4 ? Op(static_cast<uint8_t>(OpcodeByte(Opcode::GetLocal0) + r)) : OpU30(Opcode::GetLocal, r); }
  Code& SetLocal(uint32_t r) { return r < 4 ? Op(static_cast<uint8_t>(OpcodeByte(Opcode::SetLocal0) + r)) : OpU30(Opcode::SetLocal, r); }
  Code& SetLocalGeneric(uint32_t r) { return OpU30(Opcode::SetLocal, r); }
  Code& PushScope() { return Op(Opcode::PushScope); }
  Code& PopScope() { return Op(Opcode::PopScope); }
  Code& ReturnVoid() { return Op(Opcode::ReturnVoid); }
  Code& ReturnValue() { return Op(Opcode::ReturnValue); }
  Code& Pop() { return Op(Opcode::Pop); }
  Code& Dup() { return Op(Opcode::Dup); }
  Code& Swap() { return Op(Opcode::Swap); }
  Code& PushByte(int8_t v) { return Op(Opcode::PushByte).Op(static_cast<uint8_t>(v)); }
  Code& PushShort(uint32_t v) { return OpU30(Opcode::PushShort, v); }
  Code& PushInt(uint32_t idx) { return OpU30(Opcode::PushInt, idx); }
  Code& PushUint(uint32_t idx) { return OpU30(Opcode::PushUint, idx); }
  Code& PushDouble(uint32_t idx) { return OpU30(Opcode::PushDouble, idx); }
  Code& PushString(uint32_t idx) { return OpU30(Opcode::PushString, idx); }
  Code& PushNull() { return Op(Opcode::PushNull); }
  Code& PushUndefined() { return Op(Opcode::PushUndefined); }
  Code& PushTrue() { return Op(Opcode::PushTrue); }
  Code& PushFalse() { return Op(Opcode::PushFalse); }
  Code& FindPropStrict(uint32_t mn) { return OpU30(Opcode::FindPropStrict, mn); }
  Code& FindProperty(uint32_t mn) { return OpU30(Opcode::FindProperty, mn); }
  Code& GetLex(uint32_t mn) { return OpU30(Opcode::GetLex, mn); }
  Code& GetProperty(uint32_t mn) { return OpU30(Opcode::GetProperty, mn); }
  Code& SetProperty(uint32_t mn) { return OpU30(Opcode::SetProperty, mn); }
  Code& InitProperty(uint32_t mn) { return OpU30(Opcode::InitProperty, mn); }
  Code& GetSlot(uint32_t id) { return OpU30(Opcode::GetSlot, id); }
  Code& SetSlot(uint32_t id) { return OpU30(Opcode::SetSlot, id); }
  Code& CallProperty(uint32_t mn, uint32_t n) { return OpU30U30(Opcode::CallProperty, mn, n); }
  Code& CallPropVoid(uint32_t mn, uint32_t n) { return OpU30U30(Opcode::CallPropVoid, mn, n); }
  Code& ConstructProp(uint32_t mn, uint32_t n) { return OpU30U30(Opcode::ConstructProp, mn, n); }
  Code& ConstructSuper(uint32_t n) { return OpU30(Opcode::ConstructSuper, n); }
  Code& Call(uint32_t n) { return OpU30(Opcode::Call, n); }
  Code& NewFunction(uint32_t method) { return OpU30(Opcode::NewFunction, method); }
  Code& NewObject(uint32_t n) { return OpU30(Opcode::NewObject, n); }
  Code& NewArray(uint32_t n) { return OpU30(Opcode::NewArray, n); }
  Code& NewActivation() { return Op(Opcode::NewActivation); }
  Code& Coerce(uint32_t mn) { return OpU30(Opcode::Coerce, mn); }
  Code& CoerceA() { return Op(Opcode::CoerceA); }
  Code& CoerceS() { return Op(Opcode::CoerceS); }
  Code& ConvertI() { return Op(Opcode::ConvertI); }
  Code& Add() { return Op(Opcode::Add); }
  Code& Subtract() { return Op(Opcode::Subtract); }
  Code& Multiply() { return Op(Opcode::Multiply); }
  Code& Equals() { return Op(Opcode::Equals); }
  Code& LessThan() { return Op(Opcode::LessThan); }
  Code& GreaterThan() { return Op(Opcode::GreaterThan); }
  Code& Increment() { return Op(Opcode::Increment); }
  Code& Not() { return Op(Opcode::Not); }
  Code& Kill(uint32_t r) { return OpU30(Opcode::Kill, r); }
  Code& HasNext2(uint32_t obj, uint32_t idx) { return OpU30U30(Opcode::HasNext2, obj, idx); }
  Code& NextName() { return Op(Opcode::NextName); }
  Code& NextValue() { return Op(Opcode::NextValue); }
  Code& Throw() { return Op(Opcode::Throw); }

  // The finished bytes with every branch offset patched.
  Bytes Finish() const {
    Bytes out = bytes_;
    for (const Fixup& f : fixups_) {
      int target = labelPos_.at(static_cast<size_t>(f.label));
      if (target < 0) throw std::logic_error("abcasm: unbound label");
      int32_t off = target - static_cast<int32_t>(f.base);
      uint32_t u = static_cast<uint32_t>(off);
      out[f.at] = static_cast<uint8_t>(u);
      out[f.at + 1] = static_cast<uint8_t>(u >> 8);
      out[f.at + 2] = static_cast<uint8_t>(u >> 16);
    }
    return out;
  }

 private:
  struct Fixup {
    size_t at;    // where the s24 goes
    size_t base;  // position the offset counts from
    LabelId label;
  };
  Bytes bytes_;
  std::vector<int> labelPos_;
  std::vector<Fixup> fixups_;
};

// ---- records --------------------------------------------------------------

// Namespace kinds.
enum : uint8_t {
  kNsNamespace = 0x08,
  kNsPackage = 0x16,
  kNsPackageInternal = 0x17,
  kNsProtected = 0x18,
  kNsExplicit = 0x19,
  kNsStaticProtected = 0x1A,
  kNsPrivate = 0x05,
};

// Constant kinds of default values and slot values.
enum : uint8_t {
  kCUndefined = 0x00,
  kCString = 0x01,
  kCInt = 0x03,
  kCUint = 0x04,
  kCDouble = 0x06,
  kCFalse = 0x0A,
  kCTrue = 0x0B,
  kCNull = 0x0C,
};

struct Trait {
  uint32_t name = 0;        // multiname number
  uint8_t kind = 0;         // 0 slot, 1 method, 2 getter, 3 setter, 4 class, 5 function, 6 const
  uint8_t attrs = 0;        // 0x1 final, 0x2 override (0x4 metadata is set from `metadata`)
  uint32_t id = 0;          // slot_id or disp_id
  uint32_t index = 0;       // type_name (slot/const), method, classi or function
  uint32_t vindex = 0;      // slot/const value index
  uint8_t vkind = 0;        // slot/const value kind (written when vindex != 0)
  std::vector<uint32_t> metadata;
  bool forceVkind = false;  // write the vkind byte even for vindex 0 (malformed blocks)

  static Trait Slot(uint32_t name, uint32_t type = 0, uint32_t vindex = 0, uint8_t vkind = 0,
                    uint32_t slotId = 0) {
    Trait t;
    t.name = name; t.kind = 0; t.index = type; t.vindex = vindex; t.vkind = vkind; t.id = slotId;
    return t;
  }
  static Trait Const(uint32_t name, uint32_t type = 0, uint32_t vindex = 0, uint8_t vkind = 0,
                     uint32_t slotId = 0) {
    Trait t = Slot(name, type, vindex, vkind, slotId);
    t.kind = 6;
    return t;
  }
  static Trait Method(uint32_t name, uint32_t method, uint8_t kind = 1) {
    Trait t;
    t.name = name; t.kind = kind; t.index = method;
    return t;
  }
  static Trait Getter(uint32_t name, uint32_t method) { return Method(name, method, 2); }
  static Trait Setter(uint32_t name, uint32_t method) { return Method(name, method, 3); }
  static Trait Class(uint32_t name, uint32_t classIndex, uint32_t slotId = 0) {
    Trait t;
    t.name = name; t.kind = 4; t.index = classIndex; t.id = slotId;
    return t;
  }
  static Trait Function(uint32_t name, uint32_t method, uint32_t slotId = 0) {
    Trait t;
    t.name = name; t.kind = 5; t.index = method; t.id = slotId;
    return t;
  }
};

struct MethodDef {
  std::vector<uint32_t> params;                       // multiname numbers (0: any)
  uint32_t ret = 0;                                   // multiname number (0: any)
  uint32_t name = 0;                                  // string index
  uint8_t flags = 0;                                  // extra flags; 0x08/0x80 are set below
  std::vector<std::pair<uint32_t, uint8_t>> options;  // {value index, kind}
  std::vector<uint32_t> paramNames;                   // string indices
  bool paramNamesFlag = false;                        // set 0x80 even with no names
};

struct ExceptionDef {
  uint32_t from = 0, to = 0, target = 0, type = 0, var = 0;
};

struct BodyDef {
  uint32_t method = 0;
  uint32_t maxStack = 4;
  uint32_t localCount = 1;
  uint32_t initScope = 0;
  uint32_t maxScope = 1;
  Bytes code;
  std::vector<ExceptionDef> exceptions;
  std::vector<Trait> traits;
};

struct ClassDef {
  uint32_t name = 0;       // multiname number
  uint32_t super = 0;      // multiname number
  uint8_t flags = 0;       // 0x01 sealed, 0x02 final, 0x04 interface, 0x08 protected ns
  uint32_t protectedNs = 0;
  std::vector<uint32_t> interfaces;
  uint32_t iinit = 0;      // method index
  std::vector<Trait> traits;
  uint32_t cinit = 0;      // method index of the class_info record
  std::vector<Trait> staticTraits;
};

struct ScriptDef {
  uint32_t init = 0;
  std::vector<Trait> traits;
};

struct MetadataDef {
  uint32_t name = 0;
  std::vector<std::pair<uint32_t, uint32_t>> items;  // {key, value} string indices
};

// ---- the block --------------------------------------------------------------

class Abc {
 public:
  // Pool entries return their number in the block (pools count from 1).
  uint32_t Int(int32_t v) { ints_.push_back(v); return static_cast<uint32_t>(ints_.size()); }
  uint32_t Uint(uint32_t v) { uints_.push_back(v); return static_cast<uint32_t>(uints_.size()); }
  uint32_t Double(double v) { doubles_.push_back(v); return static_cast<uint32_t>(doubles_.size()); }
  // Strings are shared: the same text gives the same number.
  uint32_t String(const std::string& s) {
    auto it = stringIndex_.find(s);
    if (it != stringIndex_.end()) return it->second;
    strings_.push_back(s);
    uint32_t n = static_cast<uint32_t>(strings_.size());
    stringIndex_[s] = n;
    return n;
  }
  // A string entry that is never shared (for raw bytes such as embedded NULs).
  uint32_t RawString(const std::string& s) {
    strings_.push_back(s);
    return static_cast<uint32_t>(strings_.size());
  }
  uint32_t Namespace(uint8_t kind, const std::string& name) {
    return NamespaceIdx(kind, String(name));
  }
  uint32_t NamespaceIdx(uint8_t kind, uint32_t nameIdx) {
    namespaces_.push_back({kind, nameIdx});
    return static_cast<uint32_t>(namespaces_.size());
  }
  uint32_t PackageNs(const std::string& pkg) { return Namespace(kNsPackage, pkg); }
  uint32_t NsSet(const std::vector<uint32_t>& nss) {
    nsSets_.push_back(nss);
    return static_cast<uint32_t>(nsSets_.size());
  }

  // Multinames: every helper returns the multiname number.
  uint32_t QName(uint32_t ns, const std::string& name, bool attr = false) {
    return AddMn({static_cast<uint8_t>(attr ? 0x0D : 0x07), {ns, String(name)}});
  }
  uint32_t Multiname(const std::string& name, uint32_t nsSet, bool attr = false) {
    return AddMn({static_cast<uint8_t>(attr ? 0x0E : 0x09), {String(name), nsSet}});
  }
  uint32_t RTQName(const std::string& name, bool attr = false) {
    return AddMn({static_cast<uint8_t>(attr ? 0x10 : 0x0F), {String(name)}});
  }
  uint32_t RTQNameL(bool attr = false) { return AddMn({static_cast<uint8_t>(attr ? 0x12 : 0x11), {}}); }
  uint32_t MultinameL(uint32_t nsSet, bool attr = false) {
    return AddMn({static_cast<uint8_t>(attr ? 0x1C : 0x1B), {nsSet}});
  }
  uint32_t TypeName(uint32_t base, uint32_t param) { return AddMn({0x1D, {base, 1, param}}); }
  // Any kind byte followed by the given u30 values, exactly as given.
  uint32_t RawMultiname(uint8_t kind, const std::vector<uint32_t>& operands) {
    return AddMn({kind, operands});
  }

  // Methods, metadata, classes, scripts, bodies: each returns its index.
  uint32_t Method(const MethodDef& m) {
    methods_.push_back(m);
    return static_cast<uint32_t>(methods_.size() - 1);
  }
  uint32_t Metadata(const MetadataDef& m) {
    metadata_.push_back(m);
    return static_cast<uint32_t>(metadata_.size() - 1);
  }
  uint32_t Class(const ClassDef& c) {
    classes_.push_back(c);
    return static_cast<uint32_t>(classes_.size() - 1);
  }
  uint32_t Script(const ScriptDef& s) {
    scripts_.push_back(s);
    return static_cast<uint32_t>(scripts_.size() - 1);
  }
  uint32_t Body(const BodyDef& b) {
    bodies_.push_back(b);
    return static_cast<uint32_t>(bodies_.size() - 1);
  }
  uint32_t Body(uint32_t method, const Code& code, uint32_t localCount = 1) {
    BodyDef b;
    b.method = method;
    b.code = code.Finish();
    b.localCount = localCount;
    return Body(b);
  }
  uint32_t Body(uint32_t method, const Bytes& code, uint32_t localCount = 1) {
    BodyDef b;
    b.method = method;
    b.code = code;
    b.localCount = localCount;
    return Body(b);
  }

  uint16_t minor = 16;
  uint16_t major = 46;

  // The ABC block alone.
  Bytes Block() const {
    Bytes out;
    PutU16(out, minor);
    PutU16(out, major);
    PutU30(out, PoolCount(ints_.size()));
    for (int32_t v : ints_) PutS32(out, v);
    PutU30(out, PoolCount(uints_.size()));
    for (uint32_t v : uints_) PutU30(out, v);
    PutU30(out, PoolCount(doubles_.size()));
    for (double v : doubles_) PutD64(out, v);
    PutU30(out, PoolCount(strings_.size()));
    for (const auto& s : strings_) PutStr(out, s);
    PutU30(out, PoolCount(namespaces_.size()));
    for (const auto& ns : namespaces_) {
      PutU8(out, ns.first);
      PutU30(out, ns.second);
    }
    PutU30(out, PoolCount(nsSets_.size()));
    for (const auto& set : nsSets_) {
      PutU30(out, static_cast<uint32_t>(set.size()));
      for (uint32_t n : set) PutU30(out, n);
    }
    PutU30(out, PoolCount(multinames_.size()));
    for (const auto& mn : multinames_) {
      PutU8(out, mn.kind);
      for (uint32_t v : mn.operands) PutU30(out, v);
    }

    PutU30(out, static_cast<uint32_t>(methods_.size()));
    for (const auto& m : methods_) {
      PutU30(out, static_cast<uint32_t>(m.params.size()));
      PutU30(out, m.ret);
      for (uint32_t p : m.params) PutU30(out, p);
      PutU30(out, m.name);
      uint8_t flags = m.flags;
      if (!m.options.empty()) flags |= 0x08;
      if (!m.paramNames.empty() || m.paramNamesFlag) flags |= 0x80;
      PutU8(out, flags);
      if (flags & 0x08) {
        PutU30(out, static_cast<uint32_t>(m.options.size()));
        for (const auto& o : m.options) {
          PutU30(out, o.first);
          PutU8(out, o.second);
        }
      }
      if (flags & 0x80) {
        for (size_t i = 0; i < m.params.size(); ++i)
          PutU30(out, i < m.paramNames.size() ? m.paramNames[i] : 0);
      }
    }

    PutU30(out, static_cast<uint32_t>(metadata_.size()));
    for (const auto& md : metadata_) {
      PutU30(out, md.name);
      PutU30(out, static_cast<uint32_t>(md.items.size()));
      for (const auto& kv : md.items) {
        PutU30(out, kv.first);
        PutU30(out, kv.second);
      }
    }

    PutU30(out, static_cast<uint32_t>(classes_.size()));
    for (const auto& c : classes_) {
      PutU30(out, c.name);
      PutU30(out, c.super);
      uint8_t flags = c.flags;
      if (c.protectedNs) flags |= 0x08;
      PutU8(out, flags);
      if (flags & 0x08) PutU30(out, c.protectedNs);
      PutU30(out, static_cast<uint32_t>(c.interfaces.size()));
      for (uint32_t i : c.interfaces) PutU30(out, i);
      PutU30(out, c.iinit);
      PutTraits(out, c.traits);
    }
    for (const auto& c : classes_) {
      PutU30(out, c.cinit);
      PutTraits(out, c.staticTraits);
    }

    PutU30(out, static_cast<uint32_t>(scripts_.size()));
    for (const auto& s : scripts_) {
      PutU30(out, s.init);
      PutTraits(out, s.traits);
    }

    PutU30(out, static_cast<uint32_t>(bodies_.size()));
    for (const auto& b : bodies_) {
      PutU30(out, b.method);
      PutU30(out, b.maxStack);
      PutU30(out, b.localCount);
      PutU30(out, b.initScope);
      PutU30(out, b.maxScope);
      PutU30(out, static_cast<uint32_t>(b.code.size()));
      out.insert(out.end(), b.code.begin(), b.code.end());
      PutU30(out, static_cast<uint32_t>(b.exceptions.size()));
      for (const auto& e : b.exceptions) {
        PutU30(out, e.from);
        PutU30(out, e.to);
        PutU30(out, e.target);
        PutU30(out, e.type);
        PutU30(out, e.var);
      }
      PutTraits(out, b.traits);
    }
    return out;
  }

  // The body of a DoABC tag: UI32 flags, NUL-terminated name, the block.
  Bytes DoAbc(uint32_t flags = 1, const std::string& name = "") const {
    Bytes out;
    PutU32(out, flags);
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    Bytes block = Block();
    out.insert(out.end(), block.begin(), block.end());
    return out;
  }

 private:
  struct Mn {
    uint8_t kind;
    std::vector<uint32_t> operands;
  };
  uint32_t AddMn(Mn mn) {
    multinames_.push_back(std::move(mn));
    return static_cast<uint32_t>(multinames_.size());
  }
  static uint32_t PoolCount(size_t entries) {
    return entries == 0 ? 0 : static_cast<uint32_t>(entries + 1);
  }
  static void PutTraits(Bytes& out, const std::vector<Trait>& traits) {
    PutU30(out, static_cast<uint32_t>(traits.size()));
    for (const Trait& t : traits) {
      PutU30(out, t.name);
      uint8_t kindByte = static_cast<uint8_t>((t.kind & 0x0F) | (t.attrs << 4));
      if (!t.metadata.empty()) kindByte |= 0x40;
      PutU8(out, kindByte);
      switch (t.kind) {
        case 0:
        case 6:
          PutU30(out, t.id);
          PutU30(out, t.index);
          PutU30(out, t.vindex);
          if (t.vindex != 0 || t.forceVkind) PutU8(out, t.vkind);
          break;
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
          PutU30(out, t.id);
          PutU30(out, t.index);
          break;
        default:
          break;
      }
      if (!t.metadata.empty()) {
        PutU30(out, static_cast<uint32_t>(t.metadata.size()));
        for (uint32_t m : t.metadata) PutU30(out, m);
      }
    }
  }

  std::vector<int32_t> ints_;
  std::vector<uint32_t> uints_;
  std::vector<double> doubles_;
  std::vector<std::string> strings_;
  std::map<std::string, uint32_t> stringIndex_;
  std::vector<std::pair<uint8_t, uint32_t>> namespaces_;
  std::vector<std::vector<uint32_t>> nsSets_;
  std::vector<Mn> multinames_;
  std::vector<MethodDef> methods_;
  std::vector<MetadataDef> metadata_;
  std::vector<ClassDef> classes_;
  std::vector<ScriptDef> scripts_;
  std::vector<BodyDef> bodies_;
};

}  // namespace abcasm
