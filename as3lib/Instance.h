// Class writer: one Instance per instance_info record, and the writers that turn the
// instances into class texts and class entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AbcModel.h"
#include "DecBase.h"
#include "MethodSignature.h"
#include "Multiname.h"
#include "Ostrelin.h"
#include "TextUtil.h"

namespace Ostrelin {

class Instance : public InstanceInfo {
public:
    Instance(const AbcModel* model, const InstanceInfo& info, const AbcClassInfo& classInfo);
    ~Instance() override = default;
    Instance(const Instance&) = default;
    Instance(Instance&&) noexcept = default;
    Instance& operator=(const Instance&) = default;
    Instance& operator=(Instance&&) noexcept = default;

    bool Decompile();

    // Access words of an access index: 0 "public ", 1 "", 2 "private ", 3 "protect ",
    // 4 "static public ", 5 "static ", 6 "static private ", 7 "static protect ".
    static void AccessPrefix(int index, std::string& text);
    // Access words of a class's namespace kind (never static).
    static std::string ClassAccessPrefix(int namespaceKind);

    bool ResolveName();
    bool ResolveSuper();
    bool ResolveProtectedNs();
    bool AddConstructor();
    bool AddStaticInit();
    bool WriteSlots(const AbcTrait& trait, bool isStatic);
    bool WriteTraits(const std::vector<AbcTrait>& traits, bool isStatic);
    bool ShareMemberNames();
    bool CollectImports();
    MethodSignature BuildMethodRecord(uint32_t methodIndex, int kind) const;

    const AbcModel* model = nullptr;
    const AbcModel* resolverModel = nullptr;
    std::string className;
    std::string classNamespace;
    ResolvedName super;
    std::string protectedNamespace;
    std::string package;
    bool nameResolved = false;
    bool superResolved = false;
    bool protectedNsResolved = false;
    bool hasMethods = false;
    bool hasSlots = false;
    bool importsCollected = false;
    bool hasPackage = false;
    bool hasStaticInit = false;
    bool hasClassTraits = false;
    int staticInit = -1;
    int classNamespaceKind = 0;
    std::vector<MethodSignature> methods;
    std::vector<std::string> slotLines;
    std::vector<ResolvedName> slotTypes;
    std::vector<std::string> imports;
    std::vector<AbcTrait> classTraits;
    std::vector<std::string> memberNames;
    SlotNameTable instanceSlots;  // slot and const traits by slot id, instance side
    SlotNameTable staticSlots;    // and class side
};

// Assembles, formats and delivers the class texts.
class InstanceDecImp : public DecBase {
public:
    InstanceDecImp(const std::vector<Instance>& instances, const AbcModel* model);
    // Takes over a list that its owner no longer needs (no copy of every class).
    InstanceDecImp(std::vector<Instance>&& instances, const AbcModel* model);
    ~InstanceDecImp() override = default;
    // Fills `list` (count, entry array, three strings per entry). Throws only
    // std::bad_alloc; entries filled so far stay releasable by FreeABC.
    bool WriteClasses(AbcClassList* list);
    // Unformatted class text of one instance (buffer-0 variant).
    std::string ClassText(const Instance& instance, std::string* variant1, std::string* variant2);

private:
    struct StaticInitialiser {
        std::string statements;
        std::vector<std::pair<std::string, std::string>> values;
    };
    StaticInitialiser DecompileStaticInitialiser(const Instance& instance, const Indenter& indenter) const;
    static std::string WithInitialValue(const Instance& instance, size_t index,
                                        const std::vector<std::pair<std::string, std::string>>& values);

    std::vector<Instance> m_instances;
    const AbcModel* m_model;
    bool m_writeMethods = true;  // cleared once the run's texts reach kMaxRunText
};

// All class texts of one run together: beyond this, later classes are written without
// their methods (hostile blocks with many classes that each name one huge method).
constexpr size_t kMaxRunText = 64u << 20;

// Writes the methods of one instance.
class InstanceDecompiler : public DecBase {
public:
    InstanceDecompiler(const Instance* instance, const AbcModel* model, const Indenter& indenter);
    ~InstanceDecompiler() override = default;
    void Run();

private:
    const Instance* m_instance;
    const AbcModel* m_model;
    Indenter m_indenter;
};

}  // namespace Ostrelin
