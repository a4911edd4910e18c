// Name resolution: every name the library prints goes through ResolveMultiname.
#pragma once

#include <cstdint>
#include <string>

#include "AbcModel.h"

namespace Ostrelin {

class MethodSignature;

// A resolved name. Resolvers write only what they know; the rest keeps its value.
struct ResolvedName {
    uint8_t namespaceKind = 0;
    std::string namespaceText;
    std::string nameText;
};

class BaseMultiname {
public:
    virtual bool Resolve(const AbcMultiname& name, ResolvedName& result, const AbcModel& model) = 0;

protected:
    ~BaseMultiname() = default;
};

class QNameMultiname : public BaseMultiname {
public:
    bool Resolve(const AbcMultiname& name, ResolvedName& result, const AbcModel& model) override;
};

class MultinameMultiname : public BaseMultiname {
public:
    bool Resolve(const AbcMultiname& name, ResolvedName& result, const AbcModel& model) override;
};

class RTQNameLMultiname : public BaseMultiname {
public:
    bool Resolve(const AbcMultiname& name, ResolvedName& result, const AbcModel& model) override;
};

// Resolves one multiname record into `result`; keeps the model pointer in `holder`.
void ResolveMultiname(const AbcModel*& holder, const AbcMultiname& name, const AbcModel& model,
                      ResolvedName& result);

// Resolves multiname number `number` (from 1) into `result`; 0 and numbers outside the
// pool leave `result` alone. Returns whether a record was found.
bool ResolveMultinameNumber(const AbcModel& model, uint32_t number, ResolvedName& result);

// Name text of multiname number `number`; empty for 0, out-of-pool and runtime names.
std::string MultinameText(const AbcModel& model, uint32_t number);

class TraitBase {
public:
    explicit TraitBase(const AbcModel& model) : m_holder(&model), m_model(&model) {}
    virtual ~TraitBase() = default;
    virtual bool Describe(const AbcTrait& trait, MethodSignature& record) = 0;
    virtual bool ResolveName(const AbcTrait& trait) = 0;

protected:
    const AbcModel* m_holder;
    ResolvedName m_name;
    const AbcModel* m_model;
};

class TraitSlot : public TraitBase {
public:
    using TraitBase::TraitBase;
    bool Describe(const AbcTrait& trait, MethodSignature& record) override;
    bool ResolveName(const AbcTrait& trait) override;
};

class TraitClass : public TraitSlot {
public:
    using TraitSlot::TraitSlot;
    bool Describe(const AbcTrait& trait, MethodSignature& record) override;
};

class TraitFunction : public TraitSlot {
public:
    using TraitSlot::TraitSlot;
    bool Describe(const AbcTrait& trait, MethodSignature& record) override;
};

class TraitMethod : public TraitBase {
public:
    using TraitBase::TraitBase;
    bool Describe(const AbcTrait& trait, MethodSignature& record) override;
    bool ResolveName(const AbcTrait& trait) override;
};

// Builds the trait object for the trait's kind and lets it describe the trait into
// `record` (only method, getter and setter traits write into it). Returns true.
bool MakeTrait(const AbcModel& model, const AbcTrait& trait, MethodSignature& record);

}  // namespace Ostrelin
