#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "MethodSignature.h"

namespace Ostrelin {

// ---- activation slots ---------------------------------------------------------

void SlotNameTable::Add(const AbcTrait& trait, uint32_t nameNumber, const AbcModel& model)
{
    // Testing for a duplicate first also avoids copying a shared map for an entry that would be
    // dropped.
    if (m_slots && m_slots->count(trait.SlotId()))
        return;
    // The map is created by the first Add, so SharedSlots stays null for a table without slots.
    // ScriptSlotsOfClass and CopyBody both test for that.
    if (!m_slots)
        m_slots = std::make_shared<SlotMap>();
    else if (m_slots.use_count() > 1)
        m_slots = std::make_shared<SlotMap>(*m_slots);  // shared: change a copy
    Entry entry;
    entry.slotId = trait.SlotId();
    // The result is ignored on purpose of the id: when the name number has no record, the slot is
    // still registered, and Lookup later returns true with an empty name.
    ResolveMultinameNumber(model, nameNumber, entry.name);
    entry.valueIndex = trait.ValueIndex();
    entry.valueKind = trait.valueKind;
    m_slots->emplace(trait.SlotId(), std::move(entry));
}

bool SlotNameTable::Lookup(uint32_t slotId, std::string& name, int& seenBefore)
{
    if (!m_slots) {
        name.clear();
        return false;
    }
    auto it = m_slots->find(slotId);
    if (it == m_slots->end()) {
        name.clear();
        return false;
    }
    name = it->second.name.nameText;
    // insert tells whether the id is new to this table. The lookup history is kept outside the
    // shared map, so a lookup needs no private copy of the slots.
    seenBefore = m_seen.insert(slotId).second ? 0 : 1;
    return true;
}

// The first call builds the tables for the whole model, later calls are a single hash lookup.
// Classes are matched by multiname number, not by text, so the caller must pass the same number
// that the script's class trait uses.
std::shared_ptr<const SlotNameTable::SlotMap> ScriptSlotsOfClass(const AbcModel& model, uint32_t className)
{
    using ByClass = std::unordered_map<uint32_t, std::shared_ptr<const SlotNameTable::SlotMap>>;
    if (!model.scriptSlotsByClass) {
        auto byClass = std::make_shared<ByClass>();
        for (const AbcScriptInfo& script : model.scripts) {
            SlotNameTable table;
            for (const AbcTrait& trait : script.traits) {
                if ((trait.IsSlotOrConst() || trait.kind == kTraitClass) && trait.SlotId() != 0)  // id 0: the player numbers it
                    table.Add(trait, trait.name, model);
            }
            // This needs its own pass after the table is complete. Once a class holds the map,
            // another Add would see it as shared and switch to a copy, leaving that class with
            // only the slots added so far.
            for (const AbcTrait& trait : script.traits) {
                // The pointer is null when no trait of the script has a nonzero slot id; its
                // classes then stay out of the map. emplace keeps the first script that defines a
                // class.
                if (trait.kind == kTraitClass && table.SharedSlots())
                    byClass->emplace(trait.name, table.SharedSlots());
            }
        }
        // Stored even when it is empty, so a model without script slots is not scanned again.
        model.scriptSlotsByClass = byClass;
    }
    // The model keeps the cache without its type, so this cast must name the same map type as the
    // make_shared above.
    const auto& byClass = *std::static_pointer_cast<const ByClass>(model.scriptSlotsByClass);
    const auto found = byClass.find(className);
    return found == byClass.end() ? nullptr : found->second;
}

// ---- method records -----------------------------------------------------------

std::string MethodSignature::ValueKindName(uint8_t kind)
{
    switch (kind) {
    case kConstString: return "String";
    case kConstInt: return "Int";
    case kConstUInt: return "UInt";
    case kConstDouble: return "Double";
    default: return std::string();
    }
}

std::string MethodSignature::DefaultText(const AbcOptionDetail& option, const AbcModel& model)
{
    switch (option.kind) {
    case kConstString:
        // Quoted and escaped, so a quote inside the value cannot end the literal.
        return QuoteLiteral(model.String(option.value));
    case kConstInt:
        return IntToText(model.Int(option.value));
    case kConstUInt:
        return IntToText(static_cast<int32_t>(model.UInt(option.value)));
    case kConstDouble:
        return IntToText(DoubleToInt32(model.Double(option.value)));
    default:
        return std::string();
    }
}

// The index is checked before any field is written, so a failed call leaves the record as it was.
// Fields for absent items are not reset either, so start from a fresh record.
bool MethodSignature::Read(uint32_t index, const AbcModel& model)
{
    const AbcMethodInfo* info = model.Method(index);
    if (!info)
        return false;
    methodIndex = static_cast<int>(index);
    paramCount = static_cast<int>(info->paramCount);
    methodFlags = info->flags;
    // Type number 0 means no declared type: the flag stays false and Header writes no return type.
    if (info->returnType != 0) {
        hasReturnType = true;
        returnType = MultinameText(model, info->returnType);
    }
    if (info->paramCount != 0)
        hasParams = true;
    // This is a reference to the model's own cache entry, so the assignment below keeps the list
    // for the next record read from the same method_info.
    std::shared_ptr<void>& shared = model.sharedByMethod[index];
    if (!shared)
        shared = std::make_shared<std::vector<MethodParam>>(ReadParams(*info, model));
    // Records see the list as const because a change made through one would show in all that share
    // it.
    m_params = std::static_pointer_cast<const std::vector<MethodParam>>(shared);
    if (info->name != 0) {
        hasName = true;
        name = model.Name(info->name);
    }
    return true;
}

const std::vector<MethodParam>& MethodSignature::Params() const
{
    // Gives a record that was never read a valid empty list, so callers can loop over the
    // reference without a null test.
    static const std::vector<MethodParam> kNone;
    return m_params ? *m_params : kNone;
}

std::vector<MethodParam> MethodSignature::ReadParams(const AbcMethodInfo& methodInfo, const AbcModel& model)
{
    const AbcMethodInfo* info = &methodInfo;
    std::vector<MethodParam> params;
    if (info->paramCount != 0) {
        // The loop is bounded by the types actually stored, not by paramCount, so the index stays
        // valid if the two differ.
        const size_t count = info->paramTypes.size();
        params.reserve(count);
        std::unordered_set<std::string> storedNames;
        for (size_t i = 0; i < count; ++i) {
            MethodParam param;
            // The name list may be shorter than the type list; parameters past its end get a
            // numbered name. Stored names a, a and an empty one become a, param2 and param3.
            if (info->hasParamNames && i < info->paramNames.size())
                param.name = model.Name(info->paramNames[i]);
            // The body names a parameter as its header does. One without a stored name (or
            // with an empty one, or one an earlier parameter has) is "param" + its number.
            if (param.name.empty() || !storedNames.insert(param.name).second)
                param.name = "param" + IntToText(static_cast<int32_t>(i + 1));
            if (info->paramTypes[i] != 0)
                param.typeText = MultinameText(model, info->paramTypes[i]);
            params.push_back(std::move(param));
        }
    }
    if (info->hasOptional) {
        // Signed arithmetic, because there may be more options than parameters and the target
        // below then goes negative.
        const int64_t optionCount = static_cast<int64_t>(info->options.size());
        for (int64_t j = 0; j < optionCount; ++j) {
            // Optional values belong to the last parameters. With 3 parameters and 2 options, j =
            // 0 gives target 1 and j = 1 gives target 2. With 5 options the first two targets are
            // -2 and -1 and are skipped.
            int64_t target = static_cast<int64_t>(info->paramCount) - optionCount + j;
            if (target < 0 || target >= static_cast<int64_t>(params.size()))
                continue;
            const AbcOptionDetail& option = info->options[static_cast<size_t>(j)];
            MethodParam& param = params[static_cast<size_t>(target)];
            std::string typeName = ValueKindName(option.kind);
            // A constant kind with a name replaces the declared type text. The same four kinds are
            // the ones that DefaultText writes out, so a parameter with a default text also has a
            // type text.
            if (!typeName.empty())
                param.typeText = typeName;
            param.defaultText = DefaultText(option, model);
        }
    }
    return params;
}

bool MethodSignature::CopyBody(size_t bodyPosition, const AbcModel& model)
{
    if (bodyPosition >= model.methodBodies.size())
        return false;
    const AbcMethodBody& body = model.methodBodies[bodyPosition];
    maxStack = static_cast<int>(body.maxStack);
    localCount = static_cast<int>(std::min<uint32_t>(body.localCount, INT32_MAX));
    initScopeDepth = static_cast<int>(body.initScopeDepth);
    maxScopeDepth = static_cast<int>(body.maxScopeDepth);
    code = body.code;
    codeLength = body.codeLength;
    exceptionCount = static_cast<int>(body.exceptionCount);
    exceptions = &body.exceptions;
    bodyTraitCount = static_cast<int>(body.traitCount);
    bodyTraits = &body.traits;
    // The slot table of a body is built once and shared by every record made from it.
    std::shared_ptr<void>& shared = model.sharedByBody[bodyPosition];
    // A body without slots stores an empty map instead of null, so its traits are scanned only
    // once.
    if (!shared) {
        SlotNameTable table;
        for (const AbcTrait& trait : body.traits)
            if (trait.IsSlotOrConst())
                table.Add(trait, trait.name, model);
        std::shared_ptr<SlotNameTable::SlotMap> slots = table.SharedSlots();
        shared = slots ? slots : std::make_shared<SlotNameTable::SlotMap>();
    }
    // The cache holds a reference too, so a later Add through this record copies the map and
    // leaves the cached one unchanged.
    slotNames.ShareSlots(std::static_pointer_cast<SlotNameTable::SlotMap>(shared));
    return true;
}

std::string MethodSignature::AccessorWord() const
{
    if (kind == kTraitGetter)
        return " get ";
    if (kind == kTraitSetter)
        return " set ";
    return std::string();
}

bool MethodSignature::IsMemberName(const std::string& text) const
{
    return memberNames.Contains(text);
}

// position is written only on success, and can then be passed to CopyBody.
bool FindMethodBody(const AbcModel& model, uint32_t methodIndex, size_t& position)
{
    auto it = model.firstBodyOfMethod.find(methodIndex);
    if (it == model.firstBodyOfMethod.end())
        return false;
    position = it->second;
    return true;
}

// ---- method writer ------------------------------------------------------------

MethodDecImp::MethodDecImp(const std::vector<MethodSignature>& records, const AbcModel* model,
                           const Indenter& indenter, int nested)
    : m_records(records), m_model(model), m_nested(nested), m_indenter(indenter)
{
}

// The records are copied because walking a body writes into its record, for example the slot
// lookups; the caller's list stays unchanged.
MethodDecImp::MethodDecImp(const std::vector<MethodSignature>& records, const AbcModel* model, int nested,
                           BodyWalkRun* run)
    : m_records(records), m_model(model), m_nested(nested), m_run(run)
{
}

// A method add with two parameters, the second defaulting to 5, gives "function add(a : int,b :
// Int = 5): int" after the access prefix.
std::string MethodDecImp::Header(const MethodSignature& r, bool functionLiteral)
{
    // A function written inside a body is a function expression: no access word, and
    // no name (the stored one is a debug name such as "Foo.as$0:anonymous").
    std::string header;
    if (!functionLiteral)
        AppendAccessPrefix(r.accessIndex, header);
    header += "function ";
    if (r.kind == kTraitGetter || r.kind == kTraitSetter)
        header += r.AccessorWord();
    if (r.hasName && !functionLiteral)
        header += r.name;
    if (r.hasParams) {
        header += "(";
        bool first = true;
        for (const MethodParam& param : r.Params()) {
            if (!first)
                header += ",";
            first = false;
            header += param.name;
            // The default can sit inside the type test because ReadParams sets a type text
            // whenever it sets a default text.
            if (!param.typeText.empty()) {
                header += " : ";
                header += param.typeText;
                if (!param.defaultText.empty()) {
                    header += " = ";
                    header += param.defaultText;
                }
            }
        }
        header += ")";
    } else {
        header += "()";
    }
    if (r.hasReturnType) {
        header += ": ";
        header += r.returnType;
    }
    return header;
}

bool MethodDecImp::WriteMethod()
{
    std::string text0, text1, text2;
    for (MethodSignature& r : m_records) {
        // Tested before a record is added, so the text may pass the limit by one record but is
        // never cut inside one.
        if (text0.size() >= kMaxMethodListText)
            break;
        if (r.staticInitialiser)
            continue;  // the class writer writes it as initial values and a static block
        std::string header = Header(r, m_nested != 0);
        // Without a body or a model only a declaration ending in ";" is possible.
        if (r.bodiless || !m_model) {
            header += ";";
            text0 += header;
            std::string line = m_indenter.Line(2);
            text1 += header + line;
            text2 += header + line;
            continue;
        }
        header += m_indenter.Line(2);
        header += "{";
        header += m_indenter.Line(0);
        MethodDecompiler body(r, m_model, m_nested, m_run);
        body.DecompileBody(m_indenter);
        // Texts 1 and 2 end each record with the indenter's line text, while text 0 gets the bare
        // brace.
        std::string close = m_indenter.Line(1) + "}" + m_indenter.Line(2);
        text0 += header;
        text0 += body.TakeText(0);
        text0 += "}";
        text1 += header + body.GetText(1) + close;
        text2 += header + body.GetText(2) + close;
    }
    AppendText(std::move(text0), 0);
    AppendText(std::move(text1), 1);
    AppendText(std::move(text2), 2);
    return true;
}

// A negative count becomes 0 here; cast directly, -1 would ask for 4294967295 registers.
MethodDecompiler::MethodDecompiler(MethodSignature& record, const AbcModel* model, int nested, BodyWalkRun* run)
    : m_model(model), m_record(&record), m_registerCount(static_cast<uint32_t>(std::max(record.localCount, 0))),
      m_nested(nested), m_run(run)
{
}

bool MethodDecompiler::DecompileBody(const Indenter&)
{
    m_methodName = m_record->hasName ? m_record->name : std::string();
    if (!m_model)
        return true;
    // The test looks only at code already counted, so the body that crosses the allowance is still
    // walked in full. With an allowance of 100 and 90 walked, a body of 50 is written and brings
    // the total to 140; the next one gets empty braces.
    if (m_model->walkedCode > m_model->walkAllowance)
        return true;  // the run has walked its allowance: this body stays empty
    // Counted before the walk, so functions nested in this body already see its length in the
    // total.
    m_model->walkedCode += m_record->codeLength;
    AppendText(DecompileBodyText(*m_model, *m_record, m_registerCount, m_nested, m_run), 0);
    return true;
}

}  // namespace Ostrelin
