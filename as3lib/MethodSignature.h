// Method records (one per constructor, static initialiser, method, getter, setter or
// nested function) and the method writer that prints them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "AbcModel.h"
#include "DecBase.h"
#include "Multiname.h"
#include "TextUtil.h"

namespace Ostrelin {

struct BodyWalkRun;

struct MethodParam {
    std::string name;
    std::string typeText;
    std::string defaultText;
};

// Activation slots of a method body, by slot id.
class SlotNameTable {
public:
    struct Entry {
        uint32_t slotId = 0;
        ResolvedName name;
        uint32_t valueIndex = 0;
        uint8_t valueKind = 0;
    };

    // Registers a slot or const trait under its slot id; the first trait with an id wins.
    void Add(const AbcTrait& trait, uint32_t nameNumber, const AbcModel& model);
    // False (name emptied, seenBefore untouched) for an unknown id. For a known id: its
    // name text, and seenBefore = 0 on the first lookup of the id, 1 on later ones.
    bool Lookup(uint32_t slotId, std::string& name, int& seenBefore);
    size_t Size() const { return m_slots ? m_slots->size() : 0; }

    // The slots are shared between copies of a table (and between the records of one
    // method body); Add copies them first when they are shared. The lookups made so far
    // belong to each table alone.
    using SlotMap = std::map<uint32_t, Entry>;
    std::shared_ptr<SlotMap> SharedSlots() const { return m_slots; }
    void ShareSlots(std::shared_ptr<SlotMap> slots) { m_slots = std::move(slots); }

private:
    std::shared_ptr<SlotMap> m_slots;
    std::set<uint32_t> m_seen;
};

// A read-only list of names shared between copies (copying shares, never duplicates).
class MemberNameList {
public:
    using const_iterator = std::vector<std::string>::const_iterator;
    MemberNameList() = default;
    explicit MemberNameList(std::vector<std::string> names)
        : m_shared(std::make_shared<const Shared>(std::move(names)))
    {
    }
    const_iterator begin() const { return List().begin(); }
    const_iterator end() const { return List().end(); }
    size_t size() const { return List().size(); }
    bool empty() const { return List().empty(); }
    const std::string& operator[](size_t i) const { return List()[i]; }
    const std::vector<std::string>& List() const
    {
        static const std::vector<std::string> kNone;
        return m_shared ? m_shared->names : kNone;
    }
    // Constant-time membership test.
    bool Contains(const std::string& name) const { return m_shared && m_shared->lookup.count(name) != 0; }

private:
    struct Shared {
        explicit Shared(std::vector<std::string> list) : names(std::move(list)), lookup(names.begin(), names.end()) {}
        std::vector<std::string> names;
        std::unordered_set<std::string> lookup;
    };
    std::shared_ptr<const Shared> m_shared;
};

class MethodSignature {
public:
    // Fills the signature from method_info[index]; false (nothing filled) when the
    // index is not below the model's method count.
    bool Read(uint32_t index, const AbcModel& model);
    void SetKind(int value) { kind = value; }
    // Copies method body `bodyPosition` of the model and registers its slot traits.
    bool CopyBody(size_t bodyPosition, const AbcModel& model);
    // " get " for getters, " set " for setters, else "".
    std::string AccessorWord() const;

    // Option kinds 1/3/4/6 give "String", "Int", "UInt", "Double"; others "" (type kept).
    static std::string ValueKindName(uint8_t kind);
    // Default text of an optional value (empty for true/false/null/undefined/namespaces).
    static std::string DefaultText(const AbcOptionDetail& option, const AbcModel& model);

    int paramCount = 0;
    int methodFlags = 0;
    int methodIndex = 0;
    int maxStack = 0;
    int localCount = 0;   // local_count as read (may be huge in a hostile block)
    int initScopeDepth = 0;
    int maxScopeDepth = 0;
    const uint8_t* code = nullptr;  // borrowed, inside the caller's buffer
    uint32_t codeLength = 0;
    int exceptionCount = 0;
    // The body's exception records and traits stay in the model, which outlives every
    // record of a run (null without a body).
    const std::vector<AbcException>* exceptions = nullptr;
    int bodyTraitCount = 0;
    const std::vector<AbcTrait>* bodyTraits = nullptr;
    std::string returnType;
    std::string name;
    std::string namespaceText;
    int namespaceKind = 0;
    int accessIndex = 0;
    // The parameters, shared by every record made from the same method_info.
    const std::vector<MethodParam>& Params() const;
    // The class's slot and const names, one list shared by all records of a class.
    MemberNameList memberNames;
    bool IsMemberName(const std::string& text) const;
    bool hasReturnType = false;
    bool hasParams = false;
    bool hasName = false;
    bool bodiless = false;
    SlotNameTable slotNames;
    // Slots of the other objects a body names by slot id: the class's instances (or
    // the class itself, for the static side) and the global object of the script that
    // defines the class. Null where there is none (functions written inside a body
    // have no class side).
    std::shared_ptr<const SlotNameTable::SlotMap> classSlots;
    std::shared_ptr<const SlotNameTable::SlotMap> globalSlots;
    // The traits of the object the body runs on: the instance traits, or the class
    // traits on the static side (null where there is none).
    std::shared_ptr<const std::vector<AbcTrait>> ownTraits;
    bool staticSide = false;  // the static initialiser and the static methods
    // What register 0 holds in the body: the class on the static side ("" stands for
    // `this`: the instance, the global object of a script, the receiver of a function).
    std::string classText;
    int kind = 0;  // kTraitMethod, kTraitGetter or kTraitSetter
    // The class's static initialiser: written as the static members' initial values
    // and a static block, never as a method.
    bool staticInitialiser = false;
    // Filled by the walk of a static initialiser: member name and initial value of each
    // simple assignment to a member that comes before any other statement.
    std::vector<std::pair<std::string, std::string>> initialValues;

private:
    static std::vector<MethodParam> ReadParams(const AbcMethodInfo& info, const AbcModel& model);
    std::shared_ptr<const std::vector<MethodParam>> m_params;
};

// The slots of the global object of the script that defines the class named by
// multiname `className`; null when no script defines it.
std::shared_ptr<const SlotNameTable::SlotMap> ScriptSlotsOfClass(const AbcModel& model, uint32_t className);

// Position of the first method body whose method index is `methodIndex`; false when none.
bool FindMethodBody(const AbcModel& model, uint32_t methodIndex, size_t& position);

// Method texts of one list (one class) stop growing beyond this: a block of a few
// kilobytes whose traits all name one method with thousands of parameters must not
// ask for gigabytes of headers. Records after the limit are left out.
constexpr size_t kMaxMethodListText = 16u << 20;

// Writes a list of method records: header, and for records with a body the body text.
class MethodDecImp : public DecBase {
public:
    MethodDecImp(const std::vector<MethodSignature>& records, const AbcModel* model,
                 const Indenter& indenter, int nested);
    // `run`: the body walk that writes these methods as nested functions, if any.
    MethodDecImp(const std::vector<MethodSignature>& records, const AbcModel* model, int nested,
                 BodyWalkRun* run = nullptr);
    ~MethodDecImp() override = default;

    bool WriteMethod();
    // Header text of one record (access words up to the return type, no ";" or body).
    static std::string Header(const MethodSignature& record, bool functionLiteral = false);

private:
    std::vector<MethodSignature> m_records;
    const AbcModel* m_model;
    int m_nested;
    Indenter m_indenter;
    BodyWalkRun* m_run = nullptr;
};

// Runs the body decompiler over one record's code.
class MethodDecompiler : public DecBase {
public:
    MethodDecompiler(MethodSignature& record, const AbcModel* model, int nested, BodyWalkRun* run = nullptr);
    ~MethodDecompiler() override = default;
    bool DecompileBody(const Indenter& indenter);

private:
    const AbcModel* m_model;
    MethodSignature* m_record;
    uint32_t m_registerCount;  // the body's local count; registers are named on demand
    std::string m_methodName;
    int m_nested;
    BodyWalkRun* m_run;
};

// Statement text of one method body: a top-level DecompilerModule over record.code /
// record.codeLength with `registerCount` registers, walked at level 0 (nested = 1 for
// functions created by newfunction, which skips no prologue). `run` is the body walk
// that writes the function, null for a top-level body. Never throws except
// std::bad_alloc.
std::string DecompileBodyText(const AbcModel& model, MethodSignature& record,
                              uint32_t registerCount, int nested, BodyWalkRun* run = nullptr);

}  // namespace Ostrelin
