/*
 * Turns numbered multiname records of the model into printable names, and copies the names of
 * method traits into method records. ResolveMultiname chooses a resolver by record kind, and the
 * functions that take a number look the record up first. Resolvers leave alone what they cannot
 * supply, so a caller that wants empty text on failure must pass a fresh ResolvedName. MakeTrait
 * creates a short-lived trait object that resolves into its own m_name before anything reaches the
 * record.
 */
#include "Multiname.h"

#include "MethodSignature.h"

namespace Ostrelin {

namespace {

// The name part of a QName. "void" is a reserved word and also the name of the type of
// no value.
std::string QNameText(const AbcMultiname& name, const AbcModel& model)
{
    return model.String(name.second) == "void" ? std::string("void") : model.Name(name.second);
}

}  // namespace

bool QNameMultiname::Resolve(const AbcMultiname& name, ResolvedName& result, const AbcModel& model)
{
    std::string nameText = QNameText(name, model);
    const AbcNamespace& ns = model.Namespace(name.first);
    std::string namespaceText = model.String(ns.name);
    result.nameText = std::move(nameText);
    result.namespaceKind = ns.kind;
    result.namespaceText = std::move(namespaceText);
    return true;
}

bool MultinameMultiname::Resolve(const AbcMultiname& name, ResolvedName& result, const AbcModel& model)
{
    // This kind keeps its name number in first, whereas a QName has its namespace there and its
    // name in second. The namespace fields of result are not written.
    result.nameText = model.Name(name.first);
    return true;
}

bool RTQNameLMultiname::Resolve(const AbcMultiname&, ResolvedName&, const AbcModel&)
{
    // Nothing is written, so result keeps what the caller put there; with a fresh result the name
    // is empty.
    return true;
}

namespace {

// Nested type parameters written out (Vector.<Vector.<int>>); deeper ones, and a type
// name that names itself, stop there.
constexpr int kMaxTypeNameDepth = 8;

// "Base.<Parameter>", as the source writes a parameterised type.
std::string TypeNameText(const AbcModel& model, const AbcMultiname& name, int depth)
{
    // Both parts can recurse, so the limit bounds the width as well: a record that names itself
    // twice ends in at most 2^8 = 256 stars.
    if (depth >= kMaxTypeNameDepth)
        return "*";
    auto part = [&](uint32_t number) {
        const AbcMultiname* mn = model.Multiname(number);
        if (mn == nullptr)
            return std::string("*");
        // Recurses directly because ResolveMultiname would restart the depth at 0, and a type that
        // names itself would never end.
        if (mn->kind == kTypeName)
            return TypeNameText(model, *mn, depth + 1);
        // A fresh result for each part, so a kind that resolves to nothing shows as "*" and not as
        // the name of the other part.
        ResolvedName resolved;
        const AbcModel* holder = nullptr;
        ResolveMultiname(holder, *mn, model, resolved);
        return resolved.nameText.empty() ? std::string("*") : resolved.nameText;
    };
    // Base Vector with parameter int gives "Vector.<int>"; a parameter number without a record
    // gives "Vector.<*>".
    return part(name.first) + ".<" + part(name.second) + ">";
}

}  // namespace

void ResolveMultiname(const AbcModel*& holder, const AbcMultiname& name, const AbcModel& model,
                      ResolvedName& result)
{
    holder = &model;
    switch (name.kind) {
    case kTypeName: {
        result.nameText = TypeNameText(model, name, 0);
        const AbcMultiname* base = model.Multiname(name.first);
        // A parameterised type has no namespace of its own and takes that of its base. If the base
        // is not a QName, the namespace fields keep their values.
        if (base != nullptr && base->kind == kQName) {
            const AbcNamespace& ns = model.Namespace(base->first);
            result.namespaceKind = ns.kind;
            result.namespaceText = model.String(ns.name);
        }
        break;
    }
    case kQName: {
        QNameMultiname resolver;
        resolver.Resolve(name, result, model);
        break;
    }
    case kRTQName: {
        RTQNameLMultiname resolver;
        resolver.Resolve(name, result, model);
        break;
    }
    case kMultiname: {
        MultinameMultiname resolver;
        resolver.Resolve(name, result, model);
        break;
    }
    // Kinds without a case leave result as it was; only holder has been set.
    default:
        break;
    }
}

bool ResolveMultinameNumber(const AbcModel& model, uint32_t number, ResolvedName& result)
{
    const AbcMultiname* name = model.Multiname(number);
    if (!name)
        return false;
    // ResolveMultiname requires a holder to write to; the value is not needed here.
    const AbcModel* holder = nullptr;
    ResolveMultiname(holder, *name, model, result);
    return true;
}

std::string MultinameText(const AbcModel& model, uint32_t number)
{
    // The two common kinds straight from their name, without the namespace text.
    if (const AbcMultiname* name = model.Multiname(number); name != nullptr && name->kind == kQName)
        return QNameText(*name, model);
    else if (name != nullptr && name->kind == kMultiname)
        return model.Name(name->first);
    // Parameterised types, other kinds and numbers without a record end up here; the last two
    // leave the text empty. The shortcuts above must keep giving the same text as ResolveMultiname
    // does for their kinds.
    ResolvedName resolved;
    ResolveMultinameNumber(model, number, resolved);
    return resolved.nameText;
}

bool TraitSlot::Describe(const AbcTrait& trait, MethodSignature&)
{
    ResolveName(trait);
    return true;
}

bool TraitSlot::ResolveName(const AbcTrait& trait)
{
    // Only number 0 reports failure. A nonzero number without a record returns true and leaves
    // m_name unchanged.
    if (trait.name == 0)
        return false;
    if (const AbcMultiname* name = m_model->Multiname(trait.name))
        ResolveMultiname(m_holder, *name, *m_model, m_name);
    return true;
}

bool TraitClass::Describe(const AbcTrait&, MethodSignature&)
{
    return true;
}

bool TraitFunction::Describe(const AbcTrait&, MethodSignature&)
{
    return true;
}

bool TraitMethod::Describe(const AbcTrait& trait, MethodSignature& record)
{
    // m_name starts empty in each new trait object, so a failed lookup puts an empty name into the
    // record.
    ResolveName(trait);
    record.methodIndex = static_cast<int>(trait.MethodIndex());
    // Replaces a name that Read took from the method_info; calling Read afterwards would overwrite
    // it again if the method_info has one. hasName is not set here, and Header prints the name
    // only when it is.
    record.name = m_name.nameText;
    record.namespaceText = m_name.namespaceText;
    record.namespaceKind = m_name.namespaceKind;
    return true;
}

bool TraitMethod::ResolveName(const AbcTrait& trait)
{
    if (const AbcMultiname* name = m_model->Multiname(trait.name))
        ResolveMultiname(m_holder, *name, *m_model, m_name);
    return true;
}

bool MakeTrait(const AbcModel& model, const AbcTrait& trait, MethodSignature& record)
{
    // The kind shares its byte with attribute bits such as final and override, which the mask
    // removes; otherwise a final method would match no case.
    switch (trait.kind & kTraitKindMask) {
    case kTraitSlot:
    case kTraitConst: {
        TraitSlot object(model);
        object.Describe(trait, record);
        break;
    }
    case kTraitMethod:
    case kTraitGetter:
    case kTraitSetter: {
        TraitMethod object(model);
        object.Describe(trait, record);
        break;
    }
    case kTraitClass: {
        TraitClass object(model);
        object.Describe(trait, record);
        break;
    }
    case kTraitFunction: {
        TraitFunction object(model);
        object.Describe(trait, record);
        break;
    }
    default:
        break;
    }
    return true;
}

}  // namespace Ostrelin
