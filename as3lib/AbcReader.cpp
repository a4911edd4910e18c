/*
 * Decodes the bytes of one ABC block into the lists of an AbcModel and answers bounded lookups on
 * the result. The constructor takes the two version numbers, ReadSections then runs the section
 * readers in the block's order, since each one starts where the one before it stopped. They share
 * one position and one sticky overrun flag: once a read hits the end, later reads give 0 and the
 * record loops stop. A final pass over the finished lists builds the lookup tables and sizes the
 * caches.
 */
#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "AbcModel.h"
#include "Operands.h"
#include "NameText.h"
#include "TextConvert.h"

namespace Ostrelin {

// ---- model lookups ------------------------------------------------------------

int32_t AbcModel::Int(uint32_t index) const
{
    return index < ints.size() ? ints[index] : 0;
}

uint32_t AbcModel::UInt(uint32_t index) const
{
    return index < uints.size() ? uints[index] : 0;
}

double AbcModel::Double(uint32_t index) const
{
    return index < doubles.size() ? doubles[index] : 0.0;
}

const std::string& AbcModel::String(uint32_t index) const
{
    static const std::string kEmpty;
    return index < strings.size() ? strings[index] : kEmpty;
}

// Fills the mutable caches from a const method without a lock, so threads sharing a model must
// serialise their calls. The returned reference points into the cache and holds as long as the
// string pool keeps its size.
const std::string& AbcModel::Name(uint32_t index) const
{
    static const std::string kEmpty;
    if (index >= strings.size())
        return kEmpty;
    // The caches get their size on the first call after the pool is filled; a changed pool size
    // throws away every cached name.
    if (nameKnown.size() != strings.size()) {
        nameKnown.assign(strings.size(), false);
        nameTexts.assign(strings.size(), std::string());
    }
    if (!nameKnown[index]) {
        // An empty UTF-8 entry means that the text in strings has the same bytes, so that text can
        // be converted instead.
        const bool converted = index < utf8Strings.size() && !utf8Strings[index].empty();
        const std::string& utf8 = converted ? utf8Strings[index] : strings[index];
        if (!utf8.empty())
            nameTexts[index] = Utf8ToIdentifier(utf8, ScriptLanguage::kActionScript3);
        // Marked even when the text is empty; an empty cached name alone could not be told from
        // one not yet asked for.
        nameKnown[index] = true;
    }
    return nameTexts[index];
}

const AbcNamespace& AbcModel::Namespace(uint32_t index) const
{
    static const AbcNamespace kNone;
    return index < namespaces.size() ? namespaces[index] : kNone;
}

const AbcMultiname* AbcModel::Multiname(uint32_t number) const
{
    // Zero must be ruled out before the subtraction below, which would wrap. With three entries,
    // number 3 gives entry 2 and number 4 gives null.
    if (number == 0 || number > multinames.size())
        return nullptr;
    return &multinames[number - 1];
}

const AbcMethodInfo* AbcModel::Method(uint32_t index) const
{
    return index < methods.size() ? &methods[index] : nullptr;
}

// ---- cursor -------------------------------------------------------------------

AbcCursor::AbcCursor(const uint8_t* block, const uint8_t* end, int32_t length)
    : m_base(block), m_end(end), m_length(length), m_position(block)
{
    // An end before the start becomes an empty input. Otherwise Remaining would turn a negative
    // distance into a huge size.
    if (m_end < m_base)
        m_end = m_base;
    // The minor version comes first in the block. With fewer than four bytes the overrun flag is
    // set here, and ReadAbc then returns null.
    m_minor = ReadU16();
    m_major = ReadU16();
}

AbcCursor::~AbcCursor() = default;

// Keeps a count taken from the block from forcing a huge allocation. With 100 bytes left and
// records of at least 8 bytes, a count of a million reserves 100 / 8 + 1 = 13. The extra one
// leaves room for a pool's placeholder entry. The result is a reservation and no limit: the lists
// can still grow past it.
size_t AbcCursor::Reservable(uint32_t count, size_t minBytes) const
{
    size_t most = Remaining() / (minBytes ? minBytes : 1) + 1;
    return std::min<size_t>(count, most);
}

// When the block ends inside the list, the failed read still appends one 0. The callers check the
// overrun flag and drop the whole record, so that 0 does not reach the model.
void AbcCursor::ReadIndexList(uint32_t count, std::vector<uint32_t>& list)
{
    list.reserve(Reservable(count, 1));
    for (uint32_t j = 0; j < count && !m_overrun; ++j)
        list.push_back(ReadU30());
}

// The overrun flag is never cleared, so after the first failed read this returns 0 without moving.
// A returned 0 is therefore ambiguous until the flag is checked.
uint8_t AbcCursor::ReadU8()
{
    if (m_overrun || m_position >= m_end) {
        m_overrun = true;
        return 0;
    }
    return *m_position++;
}

uint16_t AbcCursor::ReadU16()
{
    // Low byte first: the bytes 10 00 (hex) give 16. The two separate statements fix the order of
    // the reads, which a single expression would not.
    uint16_t low = ReadU8();
    uint16_t high = ReadU8();
    return static_cast<uint16_t>(low | (high << 8));
}

uint32_t AbcCursor::ReadU30()
{
    uint32_t value = 0;
    // Reports failure to the decoder as soon as the block runs out, so a number cut short comes
    // back as 0 and not as a partial value.
    auto next = [this](uint8_t& byte) {
        byte = ReadU8();
        return !m_overrun;
    };
    return DecodeU30(next, value) ? value : 0;
}

int32_t AbcCursor::ReadS32()
{
    // The U30 encoding; a value shorter than five bytes takes its sign from bit 6 of
    // its last byte.
    uint32_t value = 0;
    int taken = 0;
    uint8_t last = 0;
    auto next = [&](uint8_t& byte) {
        byte = ReadU8();
        ++taken;
        last = byte;
        return !m_overrun;
    };
    if (!DecodeU30(next, value))
        return 0;
    // Fills the bits above those read with ones. The single byte 0x7F has bit 6 set, so 0x7F |
    // (~0u << 7) gives -1, while 0x3F stays 63. Five-byte values are left out because they already
    // reach the top bit, and a shift by 35 is undefined for 32 bits.
    if (taken < 5 && (last & 0x40))
        value |= ~0u << (7 * taken);
    return static_cast<int32_t>(value);
}

double AbcCursor::ReadD64()
{
    // All eight bytes are checked at once, so a double is read whole or not at all and the loop
    // below can index without further checks.
    if (Remaining() < 8) {
        m_overrun = true;
        return 0.0;
    }
    // Assembled low byte first, which gives the same value whatever the byte order of the host.
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(m_position[i]) << (8 * i);
    m_position += 8;
    return std::bit_cast<double>(bits);
}

AbcModel* AbcCursor::ReadAbc()
{
    if (m_overrun || m_minor != 16 || m_major != 46)
        return nullptr;
    return ReadSections();
}

// Starts at the current position, just after the version numbers on a fresh cursor. The cursor
// owns the model: the returned pointer ends with the cursor or with another call, which replaces
// the model. A block cut short still returns a model, with the placeholders of its pools in place.
AbcModel* AbcCursor::ReadSections()
{
    m_model = std::make_unique<AbcModel>();
    ReadConstantPool();
    ReadMethodInfos();
    ReadMetadata();
    ReadInstanceInfos();
    ReadClassInfos();
    ReadScriptInfos();
    ReadMethodBodies();
    uint64_t code = 0;
    for (size_t i = 0; i < m_model->methodBodies.size(); ++i) {
        // try_emplace keeps the first position when several bodies name the same method. The
        // method index is stored as read and may lie outside the method list, so look it up
        // through Method.
        m_model->firstBodyOfMethod.try_emplace(m_model->methodBodies[i].method, i);
        code += m_model->methodBodies[i].codeLength;
    }
    // Grows with the total code kept: 1000 code bytes allow 1048576 + 16 * 1000 = 1064576 steps.
    // The sum is 64 bits wide because many 32-bit lengths could overflow a narrower one.
    m_model->walkAllowance = kWalkAllowanceFloor + kWalkAllowancePerCodeByte * code;
    // Sized from the records actually kept, not from the counts in the block, which can be larger
    // when reading stopped early.
    m_model->sharedByMethod.resize(m_model->methods.size());
    m_model->sharedByBody.resize(m_model->methodBodies.size());
    NameMethodsByTraits();
    return m_model.get();
}

// Needs the instances, classes and scripts to be read already. Getter, setter and function traits
// are passed over, and so are the traits of method bodies.
void AbcCursor::NameMethodsByTraits()
{
    auto note = [this](const std::vector<AbcTrait>& traits) {
        for (const AbcTrait& trait : traits) {
            if ((trait.kind & kTraitKindMask) != kTraitMethod)
                continue;
            const auto [it, added] = m_model->methodTraitName.try_emplace(trait.MethodIndex(), trait.name);
            // A conflict is final. Traits named 5, 5, 9 and 5 for one method leave 5, 5, 0 and 0,
            // since a later nonzero name differs from the stored 0 as well.
            if (!added && it->second != trait.name)
                it->second = 0;
        }
    };
    for (const InstanceInfo& instance : m_model->instances)
        note(instance.traits);
    for (const AbcClassInfo& info : m_model->classes)
        note(info.traits);
    for (const AbcScriptInfo& script : m_model->scripts)
        note(script.traits);
}

void AbcCursor::ReadConstantPool()
{
    AbcModel& m = *m_model;

    // A pool: its count (the placeholder entry 0 included), the placeholder, then the
    // entries, up to where the block ends.
    auto readPool = [this](uint32_t& count, auto& pool, size_t minBytes, auto readEntry) {
        // The count includes the placeholder, so 4 means three stored entries, and both 0 and 1
        // mean none. The placeholder is added even after an overrun, which keeps entry 0 present.
        count = ReadU30();
        pool.reserve(Reservable(count, minBytes));
        pool.emplace_back();
        for (uint32_t i = 1; i < count && !m_overrun; ++i) {
            auto entry = readEntry();
            // An entry cut off by the end of the block holds made-up zeros and is dropped.
            if (!m_overrun)
                pool.push_back(entry);
        }
    };

    // The third argument is the smallest size of an entry in bytes: one for a variable-length
    // number, eight for a double.
    readPool(m.intCount, m.ints, 1, [this] { return ReadS32(); });
    readPool(m.uintCount, m.uints, 1, [this] { return ReadU30(); });
    readPool(m.doubleCount, m.doubles, 8, [this] { return ReadD64(); });

    m.stringCount = ReadU30();
    m.strings.reserve(Reservable(m.stringCount, 1));
    m.strings.emplace_back();
    // Both string lists grow together, one entry each per constant, so that one index serves both.
    m.utf8Strings.emplace_back();
    for (uint32_t i = 1; i < m.stringCount && !m_overrun; ++i) {
        uint32_t size = ReadU30();
        if (m_overrun)
            break;
        // Compared with what is left before the bytes are touched; advancing the pointer first
        // could carry it past the buffer.
        if (size > Remaining()) {
            m_overrun = true;
            break;
        }
        // The text of a constant ends at its first NUL byte; its bytes are all consumed.
        const char* bytes = reinterpret_cast<const char*>(m_position);
        const void* nul = size ? std::memchr(bytes, 0, size) : nullptr;
        size_t textLength = nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : size;
        const std::string_view utf8(bytes, textLength);
        m.strings.push_back(Utf8ToAnsiString(utf8));
        m.utf8Strings.push_back(m.strings.back() == utf8 ? std::string() : std::string(utf8));
        m_position += size;
    }

    readPool(m.namespaceCount, m.namespaces, 2, [this] {
        AbcNamespace ns;
        ns.kind = ReadU8();
        ns.name = ReadU30();
        return ns;
    });

    m.namespaceSetCount = ReadU30();
    m.namespaceSets.reserve(Reservable(m.namespaceSetCount, 1));
    {
        // The placeholder set lists namespace 0 although its count stays 0, so its count and its
        // list size differ.
        AbcNamespaceSet none;
        none.namespaces.push_back(0);
        m.namespaceSets.push_back(std::move(none));
    }
    for (uint32_t i = 1; i < m.namespaceSetCount && !m_overrun; ++i) {
        AbcNamespaceSet set;
        set.count = ReadU30();
        ReadIndexList(set.count, set.namespaces);
        if (!m_overrun)
            m.namespaceSets.push_back(std::move(set));
    }

    // No placeholder is added here, unlike in the other pools. A count of 3 gives numbers 1 and 2,
    // stored at entries 0 and 1, which is the shift that Multiname undoes.
    m.multinameCount = ReadU30();
    m.multinames.reserve(Reservable(m.multinameCount, 1));
    for (uint32_t i = 1; i < m.multinameCount && !m_overrun; ++i) {
        AbcMultiname name;
        uint8_t kind = ReadU8();
        // Each case must consume exactly the operands of its kind, because entries carry no length
        // and a wrong step would misread everything after it. Attribute and plain forms share a
        // case, so the model does not tell them apart.
        switch (kind) {
        case kMnQName:
        case kMnQNameA:
            name.kind = kQName;
            name.first = ReadU30();
            name.second = ReadU30();
            break;
        case kMnMultiname:
        case kMnMultinameA:
            name.kind = kMultiname;
            name.first = ReadU30();
            name.second = ReadU30();
            break;
        case kMnRTQName:
        case kMnRTQNameA:
            name.kind = kRTQName;
            name.first = ReadU30();
            break;
        case kMnRTQNameL:
        case kMnRTQNameLA:
            name.kind = kRTQNameL;
            break;
        case kMnMultinameL:
        case kMnMultinameLA:
            name.kind = kMultinameL;
            name.first = ReadU30();
            break;
        case kMnTypeName:
            // Parameterised type name: base type, parameter count, one parameter.
            name.kind = kTypeName;
            name.first = ReadU30();
            // The parameter count is consumed to reach the parameter and is not kept.
            ReadU30();
            name.second = ReadU30();
            break;
        default:
            // The entry is stored all the same, without reading operands, so that the numbers of
            // later names do not shift.
            name.kind = kOtherName;
            break;
        }
        if (!m_overrun)
            m.multinames.push_back(name);
    }
}

void AbcCursor::ReadMethodInfos()
{
    AbcModel& m = *m_model;
    m.methodCount = ReadU30();
    // Four bytes is the least a record takes: parameter count, return type, name and flags, one
    // byte each.
    m.methods.reserve(Reservable(m.methodCount, 4));
    for (uint32_t i = 0; i < m.methodCount && !m_overrun; ++i) {
        AbcMethodInfo info;
        info.paramCount = ReadU30();
        info.returnType = ReadU30();
        ReadIndexList(info.paramCount, info.paramTypes);
        info.name = ReadU30();
        info.flags = ReadU8();
        info.hasOptional = (info.flags & kMethodHasOptional) != 0;
        info.hasParamNames = (info.flags & kMethodHasParamNames) != 0;
        info.hasParams = info.paramCount != 0;
        // The flags decide which of the remaining fields are present. Default values bring their
        // own count, while parameter names have none and reuse the parameter count.
        if (info.hasOptional) {
            info.optionCount = ReadU30();
            info.options.reserve(Reservable(info.optionCount, 2));
            for (uint32_t j = 0; j < info.optionCount && !m_overrun; ++j) {
                AbcOptionDetail option;
                option.value = ReadU30();
                option.kind = ReadU8();
                info.options.push_back(option);
            }
        }
        if (info.hasParamNames)
            ReadIndexList(info.paramCount, info.paramNames);
        // A record interrupted by the end of the block is dropped whole, so the list holds
        // complete records. The other section readers follow the same rule.
        if (!m_overrun)
            m.methods.push_back(std::move(info));
    }
}

void AbcCursor::ReadMetadata()
{
    AbcModel& m = *m_model;
    m.metadataCount = ReadU30();
    m.metadata.reserve(Reservable(m.metadataCount, 2));
    for (uint32_t i = 0; i < m.metadataCount && !m_overrun; ++i) {
        AbcMetadata meta;
        meta.name = ReadU30();
        meta.itemCount = ReadU30();
        meta.items.reserve(Reservable(meta.itemCount, 2));
        for (uint32_t j = 0; j < meta.itemCount && !m_overrun; ++j) {
            AbcMetadataItem item;
            item.key = ReadU30();
            item.value = ReadU30();
            meta.items.push_back(item);
        }
        if (!m_overrun)
            m.metadata.push_back(std::move(meta));
    }
}

// Returns false when the block ended inside the trait, whose fields are then partly zeros and must
// not be used.
bool AbcCursor::ReadTrait(AbcTrait& trait)
{
    trait.name = ReadU30();
    uint8_t kindByte = ReadU8();
    trait.kind = kindByte & kTraitKindMask;
    switch (trait.kind) {
    case kTraitSlot:
    case kTraitConst:
        trait.first = ReadU30();
        trait.second = ReadU30();
        trait.third = ReadU30();
        // The kind byte is present only for a nonzero value index. Reading it for index 0 would
        // swallow the first byte of what follows.
        trait.valueKind = trait.third != 0 ? ReadU8() : 0;
        break;
    case kTraitMethod:
    case kTraitGetter:
    case kTraitSetter:
        trait.first = ReadU30();
        trait.second = ReadU30();
        trait.third = trait.kind;
        break;
    case kTraitClass:
    case kTraitFunction:
        trait.first = ReadU30();
        trait.second = ReadU30();
        break;
    default:
        break;
    }
    // Tested on the raw byte, since the mask has removed this bit from trait.kind: 0x41 is a
    // method trait (1) with metadata (0x40). The list follows the fields of the kind, whatever the
    // kind was.
    if (kindByte & kTraitHasMetadata) {
        trait.metadataCount = ReadU30();
        ReadIndexList(trait.metadataCount, trait.metadata);
    }
    return !m_overrun;
}

// A free function outside the class, so the caller computes the reservation through the private
// Reservable and passes it in.
static void ReadTraitList(AbcCursor& cursor, uint32_t count, std::vector<AbcTrait>& traits, size_t reservable)
{
    traits.reserve(reservable);
    for (uint32_t j = 0; j < count && !cursor.Overrun(); ++j) {
        AbcTrait trait;
        if (cursor.ReadTrait(trait))
            traits.push_back(std::move(trait));
    }
}

void AbcCursor::ReadInstanceInfos()
{
    AbcModel& m = *m_model;
    m.classCount = ReadU30();
    m.instances.reserve(Reservable(m.classCount, 6));
    for (uint32_t i = 0; i < m.classCount && !m_overrun; ++i) {
        InstanceInfo info;
        info.name = ReadU30();
        info.superName = ReadU30();
        info.flags = ReadU8();
        // The namespace index is in the block only when this flag is set; otherwise the field
        // stays 0.
        if (info.flags & kInstanceProtectedNs)
            info.protectedNs = ReadU30();
        info.interfaceCount = ReadU30();
        ReadIndexList(info.interfaceCount, info.interfaces);
        info.iinit = ReadU30();
        info.traitCount = ReadU30();
        ReadTraitList(*this, info.traitCount, info.traits, Reservable(info.traitCount, 2));
        if (!m_overrun)
            m.instances.push_back(std::move(info));
    }
}

void AbcCursor::ReadClassInfos()
{
    AbcModel& m = *m_model;
    // Class records have no count of their own: there is one per instance, and entry i belongs to
    // instance i. If the instances were cut short the overrun flag is already set and no class is
    // read, so the two lists can differ in length.
    size_t count = m.instances.size();
    m.classes.reserve(count);
    for (size_t i = 0; i < count && !m_overrun; ++i) {
        AbcClassInfo info;
        info.cinit = ReadU30();
        info.traitCount = ReadU30();
        ReadTraitList(*this, info.traitCount, info.traits, Reservable(info.traitCount, 2));
        for (const AbcTrait& trait : info.traits)
            if (trait.IsSlotOrConst())
                info.hasSlotTraits = true;
        if (!m_overrun)
            m.classes.push_back(std::move(info));
    }
}

void AbcCursor::ReadScriptInfos()
{
    AbcModel& m = *m_model;
    m.scriptCount = ReadU30();
    m.scripts.reserve(Reservable(m.scriptCount, 2));
    for (uint32_t i = 0; i < m.scriptCount && !m_overrun; ++i) {
        AbcScriptInfo info;
        info.init = ReadU30();
        info.traitCount = ReadU30();
        ReadTraitList(*this, info.traitCount, info.traits, Reservable(info.traitCount, 2));
        if (!m_overrun)
            m.scripts.push_back(std::move(info));
    }
}

void AbcCursor::ReadMethodBodies()
{
    AbcModel& m = *m_model;
    m.methodBodyCount = ReadU30();
    // Eight bytes is the least a body takes: six numbers before the code, then the exception and
    // trait counts.
    m.methodBodies.reserve(Reservable(m.methodBodyCount, 8));
    for (uint32_t i = 0; i < m.methodBodyCount && !m_overrun; ++i) {
        AbcMethodBody body;
        body.method = ReadU30();
        body.maxStack = ReadU30();
        body.localCount = ReadU30();
        body.initScopeDepth = ReadU30();
        body.maxScopeDepth = ReadU30();
        body.codeLength = ReadU30();
        if (m_overrun)
            break;
        // The length is checked against the bytes left before the pointer moves, which keeps code
        // and codeLength inside the buffer. The code is not copied, so that buffer must outlive
        // the model.
        if (body.codeLength > Remaining()) {
            m_overrun = true;
            break;
        }
        body.code = m_position;
        m_position += body.codeLength;
        body.exceptionCount = ReadU30();
        body.exceptions.reserve(Reservable(body.exceptionCount, 5));
        for (uint32_t j = 0; j < body.exceptionCount && !m_overrun; ++j) {
            AbcException e;
            e.from = ReadU30();
            e.to = ReadU30();
            e.target = ReadU30();
            e.excType = ReadU30();
            e.varName = ReadU30();
            if (!m_overrun)
                body.exceptions.push_back(e);
        }
        body.traitCount = ReadU30();
        ReadTraitList(*this, body.traitCount, body.traits, Reservable(body.traitCount, 2));
        // A body whose code fits but whose exceptions or traits are cut off is dropped too.
        if (!m_overrun)
            m.methodBodies.push_back(std::move(body));
    }
}

}  // namespace Ostrelin
