// In-memory form of one ABC block: the constant pools and every record of the block
// in file order, plus the cursor that reads it.
//
// Records keep the block's numbers exactly as read. Multiname number n is entry n-1
// of the multiname pool (0 means no name); every other pool keeps the block's
// numbering with a placeholder at entry 0. Use the bounded accessors of AbcModel:
// an index outside its pool yields the placeholder (0, 0.0, "", kind 0).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Ostrelin {

// Namespace kind bytes.
enum NamespaceKind : uint8_t {
    kNsPrivate = 0x05,
    kNsNamespace = 0x08,
    kNsPackage = 0x16,
    kNsPackageInternal = 0x17,
    kNsProtected = 0x18,
    kNsExplicit = 0x19,
    kNsStaticProtected = 0x1A,
};

// Multiname kind bytes (the A forms are attribute names).
enum MultinameKindByte : uint8_t {
    kMnQName = 0x07,
    kMnQNameA = 0x0D,
    kMnRTQName = 0x0F,
    kMnRTQNameA = 0x10,
    kMnRTQNameL = 0x11,
    kMnRTQNameLA = 0x12,
    kMnMultiname = 0x09,
    kMnMultinameA = 0x0E,
    kMnMultinameL = 0x1B,
    kMnMultinameLA = 0x1C,
    kMnTypeName = 0x1D,
};

// Constant kinds of optional parameter values and slot values.
enum ConstantKind : uint8_t {
    kConstString = 0x01,
    kConstInt = 0x03,
    kConstUInt = 0x04,
    kConstDouble = 0x06,
};

// method_info flags.
enum MethodFlag : uint8_t {
    kMethodHasOptional = 0x08,
    kMethodHasParamNames = 0x80,
};

// instance_info flags.
enum InstanceFlag : uint8_t {
    kInstanceSealed = 0x01,
    kInstanceFinal = 0x02,
    kInstanceInterface = 0x04,
    kInstanceProtectedNs = 0x08,
};

// A trait's kind byte: the kind in the low four bits, attributes above.
constexpr uint8_t kTraitKindMask = 0x0F;
constexpr uint8_t kTraitHasMetadata = 0x40;

struct AbcNamespace {
    uint8_t kind = 0;   // NamespaceKind byte as read
    uint32_t name = 0;  // string index
};

struct AbcNamespaceSet {
    uint32_t count = 0;
    std::vector<uint32_t> namespaces;  // namespace indices
};

enum MultinameKind : uint32_t {
    kQName = 0,       // 0x07, 0x0D: first namespace index, second string index
    kRTQName = 1,     // 0x0F, 0x10: first string index
    kRTQNameL = 2,    // 0x11, 0x12
    kMultiname = 3,   // 0x09, 0x0E: first string index, second namespace-set index
    kMultinameL = 4,  // 0x1B, 0x1C: first namespace-set index
    kOtherName = 5,   // unknown kind bytes: resolves to nothing
    kTypeName = 6,    // 0x1D: first base type, second its one type parameter (multiname numbers)
};

struct AbcMultiname {
    uint32_t kind = kOtherName;
    uint32_t first = 0;
    uint32_t second = 0;
};

struct AbcOptionDetail {
    uint32_t value = 0;  // index into the pool named by kind
    uint8_t kind = 0;    // constant kind byte (0x01 string, 0x03 int, 0x04 uint, 0x06 double, ...)
};

struct AbcMethodInfo {
    uint32_t paramCount = 0;
    uint32_t returnType = 0;             // multiname number, 0 = any
    std::vector<uint32_t> paramTypes;    // multiname numbers
    uint32_t name = 0;                   // string index
    uint8_t flags = 0;
    bool hasOptional = false;            // flags & 0x08
    bool hasParamNames = false;          // flags & 0x80
    bool hasParams = false;              // paramCount != 0
    uint32_t optionCount = 0;
    std::vector<AbcOptionDetail> options;
    std::vector<uint32_t> paramNames;    // string indices
};

struct AbcMetadataItem {
    uint32_t key = 0;
    uint32_t value = 0;
};

struct AbcMetadata {
    uint32_t name = 0;
    uint32_t itemCount = 0;
    std::vector<AbcMetadataItem> items;
};

// Trait kinds: the low four bits of a trait's kind byte.
enum TraitKind : uint8_t {
    kTraitSlot = 0,
    kTraitMethod = 1,
    kTraitGetter = 2,
    kTraitSetter = 3,
    kTraitClass = 4,
    kTraitFunction = 5,
    kTraitConst = 6,
};

// One trait. The three numbers keep the block's fields in their order; what they
// mean depends on the kind, so read them through the accessor named for the kind.
struct AbcTrait {
    uint32_t name = 0;       // multiname number
    uint8_t kind = 0;        // TraitKind (low four bits of the kind byte)
    uint32_t first = 0;      // slot_id (slot, const, class, function) or disp_id (methods)
    uint32_t second = 0;     // type_name, method index, class index or function index
    uint32_t third = 0;      // vindex (slot, const); the kind again (methods)
    uint8_t valueKind = 0;   // vkind of a slot/const with vindex != 0
    uint32_t metadataCount = 0;
    std::vector<uint32_t> metadata;

    bool IsSlotOrConst() const { return kind == kTraitSlot || kind == kTraitConst; }
    bool IsMethodKind() const { return kind == kTraitMethod || kind == kTraitGetter || kind == kTraitSetter; }

    // Slot, const, class and function traits.
    uint32_t SlotId() const { return first; }
    // Slot and const traits: the type's multiname number and the value's pool index.
    uint32_t TypeName() const { return second; }
    uint32_t ValueIndex() const { return third; }
    // Method, getter and setter traits.
    uint32_t DispId() const { return first; }
    // Method, getter, setter and function traits.
    uint32_t MethodIndex() const { return second; }
    // Class traits.
    uint32_t ClassIndex() const { return second; }
};

class InstanceInfo {
public:
    InstanceInfo() = default;
    virtual ~InstanceInfo() = default;
    InstanceInfo(const InstanceInfo&) = default;
    InstanceInfo(InstanceInfo&&) noexcept = default;
    InstanceInfo& operator=(const InstanceInfo&) = default;
    InstanceInfo& operator=(InstanceInfo&&) noexcept = default;
    uint32_t name = 0;            // multiname number
    uint32_t superName = 0;       // multiname number, 0 = none
    uint32_t flags = 0;           // 0x01 sealed, 0x02 final, 0x04 interface, 0x08 protected ns
    uint32_t protectedNs = 0;     // namespace index
    uint32_t interfaceCount = 0;
    std::vector<uint32_t> interfaces;
    uint32_t iinit = 0;           // method index
    uint32_t traitCount = 0;
    std::vector<AbcTrait> traits;
};

struct AbcClassInfo {
    uint32_t cinit = 0;           // method index
    uint32_t traitCount = 0;
    std::vector<AbcTrait> traits;
    bool hasSlotTraits = false;   // a slot or const trait is among the traits
};

struct AbcScriptInfo {
    uint32_t init = 0;
    uint32_t traitCount = 0;
    std::vector<AbcTrait> traits;
};

struct AbcException {
    uint32_t from = 0, to = 0, target = 0, excType = 0, varName = 0;
};

struct AbcMethodBody {
    uint32_t method = 0;              // method_info index
    uint32_t maxStack = 0;
    uint32_t localCount = 0;
    uint32_t initScopeDepth = 0;
    uint32_t maxScopeDepth = 0;
    const uint8_t* code = nullptr;    // borrowed: inside the caller's DoABC buffer
    uint32_t codeLength = 0;          // always within the caller's buffer
    uint32_t exceptionCount = 0;
    std::vector<AbcException> exceptions;
    uint32_t traitCount = 0;
    std::vector<AbcTrait> traits;
};

constexpr uint64_t kWalkAllowanceFloor = 1u << 20;
constexpr uint64_t kWalkAllowancePerCodeByte = 16;

class AbcModel {
public:
    std::vector<int32_t> ints;
    std::vector<uint32_t> uints;
    std::vector<double> doubles;
    std::vector<std::string> strings;
    // The UTF-8 bytes of each string whose text in the locale's code set differs from
    // them (empty for the others): names are written from the UTF-8.
    std::vector<std::string> utf8Strings;
    std::vector<AbcNamespace> namespaces;
    std::vector<AbcNamespaceSet> namespaceSets;
    std::vector<AbcMultiname> multinames;   // entry n-1 = multiname number n
    std::vector<AbcMethodInfo> methods;
    std::vector<AbcMetadata> metadata;
    std::vector<InstanceInfo> instances;
    std::vector<AbcClassInfo> classes;
    std::vector<AbcScriptInfo> scripts;
    std::vector<AbcMethodBody> methodBodies;

    // Counts as the block gives them (pool counts include the placeholder). The lists
    // may be shorter when the block was cut short: index through the accessors.
    uint32_t intCount = 0;
    uint32_t uintCount = 0;
    uint32_t doubleCount = 0;
    uint32_t stringCount = 0;
    uint32_t namespaceCount = 0;
    uint32_t namespaceSetCount = 0;
    uint32_t multinameCount = 0;
    uint32_t methodCount = 0;
    uint32_t metadataCount = 0;
    uint32_t classCount = 0;
    uint32_t scriptCount = 0;
    uint32_t methodBodyCount = 0;

    // Method index -> position of its first method body (filled after reading).
    std::unordered_map<uint32_t, size_t> firstBodyOfMethod;
    // Method index -> multiname number of the method trait (of a class, its instances or
    // a script) that names it; 0 when traits of different names name it.
    std::unordered_map<uint32_t, uint32_t> methodTraitName;

    // What the method writer derives from one method_info (its parameter list) or one
    // method body (its activation-slot table), made once and shared by every method
    // record built from it: a block whose many traits name one large method must not
    // cost traits x parameters (or traits x slots) of memory.
    // Indexed by method index and by body position (sized when the block is read).
    mutable std::vector<std::shared_ptr<void>> sharedByMethod;
    mutable std::vector<std::shared_ptr<void>> sharedByBody;
    // The slot tables of the scripts' global objects, by the name of each class a script
    // defines; made once, on first use.
    mutable std::shared_ptr<void> scriptSlotsByClass;
    // The names of the scripts' namespace constants, by namespace index; made once.
    mutable std::shared_ptr<void> namespaceConstNames;
    // Name(index) of each string once asked for (nameKnown[index] set then).
    mutable std::vector<std::string> nameTexts;
    mutable std::vector<bool> nameKnown;

    // Code bytes the body decompiler may walk in one run: every body a few times over.
    // Many traits naming one large method would otherwise walk it once per trait
    // (traits x code length steps); bodies beyond the allowance are written empty.
    uint64_t walkAllowance = kWalkAllowanceFloor;
    mutable uint64_t walkedCode = 0;

    // Bounded lookups: an index outside its pool gives the placeholder value.
    int32_t Int(uint32_t index) const;
    uint32_t UInt(uint32_t index) const;
    double Double(uint32_t index) const;
    const std::string& String(uint32_t index) const;
    // String `index` written as a name: its identifier form (NameText.h); the empty
    // name stays empty. Each name is converted once, on first use.
    const std::string& Name(uint32_t index) const;
    const AbcNamespace& Namespace(uint32_t index) const;
    // Multiname number n (from 1); null for 0 and for numbers outside the pool.
    const AbcMultiname* Multiname(uint32_t number) const;
    // method_info record; null outside the list.
    const AbcMethodInfo* Method(uint32_t index) const;
};

// Reads one ABC block front to back into an AbcModel. Every read is bounded by the
// end of the caller's buffer; reading past it stops the reading of the block (the
// records read so far stay in the model).
class AbcCursor {
public:
    // block: first byte of the ABC block; end: one past the last byte of the input.
    AbcCursor(const uint8_t* block, const uint8_t* end, int32_t length);
    ~AbcCursor();
    AbcCursor(const AbcCursor&) = delete;
    AbcCursor& operator=(const AbcCursor&) = delete;

    // Version gate (46.16 only), then ReadSections. Null for other versions.
    AbcModel* ReadAbc();
    AbcModel* ReadSections();

    uint32_t ReadU30();
    int32_t ReadS32();
    uint8_t ReadU8();
    uint16_t ReadU16();
    double ReadD64();
    void ReadConstantPool();
    void ReadMethodInfos();
    void ReadMetadata();
    void ReadInstanceInfos();
    void ReadClassInfos();
    void ReadScriptInfos();
    void ReadMethodBodies();
    void NameMethodsByTraits();
    bool ReadTrait(AbcTrait& trait);

    uint32_t MinorVersion() const { return m_minor; }
    uint32_t MajorVersion() const { return m_major; }
    bool Overrun() const { return m_overrun; }
    int32_t Length() const { return m_length; }
    const uint8_t* Base() const { return m_base; }
    const AbcModel* Model() const { return m_model.get(); }

private:
    size_t Remaining() const { return m_overrun ? 0 : static_cast<size_t>(m_end - m_position); }
    // A count of records that each take at least `minBytes`: what may be reserved.
    size_t Reservable(uint32_t count, size_t minBytes) const;
    // `count` U30 indices appended to `list`, up to where the block ends.
    void ReadIndexList(uint32_t count, std::vector<uint32_t>& list);

    const uint8_t* m_base;
    const uint8_t* m_end;
    int32_t m_length;
    const uint8_t* m_position;
    std::unique_ptr<AbcModel> m_model;
    uint32_t m_minor = 0;
    uint32_t m_major = 0;
    bool m_overrun = false;
};

}  // namespace Ostrelin
