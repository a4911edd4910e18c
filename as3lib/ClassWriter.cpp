#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <utility>

#include "Instance.h"
#include "NameText.h"
#include "SourceFormatter.h"

namespace Ostrelin {

namespace {

// A package name as the text writes it: each dotted part in its identifier form
// (NameText.h), so that a part that is no identifier still parses.
std::string PackageText(const std::string& package)
{
    std::string text;
    // Walks from dot to dot; the part after the last dot, or the whole name when it has none, ends
    // the loop. For "a.b" the first part is "a", start moves to 2, and "b" is the last part. An
    // empty name returns an empty text after one pass.
    for (size_t start = 0;;) {
        const size_t dot = package.find('.', start);
        const std::string part = package.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        text += part.empty() ? part : LiteralTextToIdentifier(LocaleToLiteralText(part), ScriptLanguage::kActionScript3);
        if (dot == std::string::npos)
            return text;
        text += '.';
        start = dot + 1;
    }
}

}  // namespace

// ---- one class ----------------------------------------------------------------

Instance::Instance(const AbcModel* abcModel, const InstanceInfo& info, const AbcClassInfo& classInfo)
    : InstanceInfo(info), model(abcModel)
{
    if (classInfo.hasSlotTraits) {
        hasStaticInit = true;
        staticInit = static_cast<int>(classInfo.cinit);
    }
    if (!classInfo.traits.empty()) {
        hasClassTraits = true;
        classTraits = classInfo.traits;
    }
}

void Instance::AccessPrefix(int index, std::string& text)
{
    AppendAccessPrefix(index, text);
}

std::string Instance::ClassAccessPrefix(int namespaceKind)
{
    int index = 0;
    AccessIndex(namespaceKind, false, index);
    std::string text;
    AccessPrefix(index, text);
    return text;
}

// Name number 0 or a failed lookup returns false before a field is changed; ClassText then finds
// nameResolved unset and leaves the class header out.
bool Instance::ResolveName()
{
    if (name == 0)
        return false;
    ResolvedName resolved;
    if (!ResolveMultinameNumber(*model, name, resolved))
        return false;
    resolverModel = model;
    className = resolved.nameText;
    classNamespace = resolved.namespaceText;
    classNamespaceKind = resolved.namespaceKind;
    nameResolved = true;
    return true;
}

bool Instance::ResolveSuper()
{
    if (superName == 0)
        return false;
    ResolvedName resolved;
    if (!ResolveMultinameNumber(*model, superName, resolved))
        return false;
    super = resolved;
    superResolved = true;
    return true;
}

bool Instance::ResolveProtectedNs()
{
    if (protectedNs == 0)
        return false;
    protectedNamespace = model->String(model->Namespace(protectedNs).name);
    protectedNsResolved = true;
    return true;
}

MethodSignature Instance::BuildMethodRecord(uint32_t methodIndex, int kind) const
{
    MethodSignature record;
    record.Read(methodIndex, *model);
    record.SetKind(kind);
    size_t position = 0;
    if (FindMethodBody(*model, methodIndex, position))
        record.CopyBody(position, *model);
    else
        record.bodiless = true;
    return record;
}

bool Instance::AddConstructor()
{
    MethodSignature record = BuildMethodRecord(iinit, 1);
    record.hasName = true;
    record.name = className;
    methods.push_back(std::move(record));
    return true;
}

bool Instance::AddStaticInit()
{
    if (!hasStaticInit)
        return false;
    MethodSignature record = BuildMethodRecord(static_cast<uint32_t>(staticInit), 1);
    record.hasName = true;
    record.name = className;
    record.staticInitialiser = true;
    record.staticSide = true;
    methods.push_back(std::move(record));
    return true;
}

bool Instance::WriteSlots(const AbcTrait& trait, bool isStatic)
{
    ResolvedName member;
    if (trait.name != 0)
        ResolveMultinameNumber(*model, trait.name, member);
    // Pushed on each call, even when the name was not resolved, because slotLines grows by one
    // below and WithInitialValue uses one index for both lists.
    memberNames.push_back(member.nameText);
    (isStatic ? staticSlots : instanceSlots).Add(trait, trait.name, *model);

    int index = 0;
    AccessIndex(member.namespaceKind, isStatic, index);
    std::string line;
    AccessPrefix(index, line);
    line += trait.kind == kTraitConst ? " const " : " var ";
    line += member.nameText;

    ResolvedName type;
    if (trait.TypeName() != 0) {
        ResolveMultinameNumber(*model, trait.TypeName(), type);
        slotTypes.push_back(type);
    }
    if (type.nameText.empty()) {
        line += ": Object";
    } else {
        line += ": ";
        line += type.nameText;
    }
    // WithInitialValue relies on this semicolon being the last character, since it cuts it off to
    // insert the value.
    line += ";";
    slotLines.push_back(std::move(line));
    return true;
}

bool Instance::WriteTraits(const std::vector<AbcTrait>& list, bool isStatic)
{
    for (const AbcTrait& trait : list) {
        // The mask drops the other bits of the kind byte, so a trait that carries attributes still
        // reaches its case. Kinds not listed add nothing to the class.
        switch (trait.kind & kTraitKindMask) {
        case kTraitSlot:
        case kTraitConst:
            WriteSlots(trait, isStatic);
            hasSlots = true;
            break;
        case kTraitMethod:
        case kTraitGetter:
        case kTraitSetter: {
            hasMethods = true;
            MethodSignature record = BuildMethodRecord(trait.MethodIndex(), trait.kind & kTraitKindMask);
            MakeTrait(*model, trait, record);
            record.hasName = true;
            int index = 0;
            AccessIndex(record.namespaceKind, isStatic, index);
            record.accessIndex = index;
            record.staticSide = isStatic;
            methods.push_back(std::move(record));
            break;
        }
        default:
            break;
        }
    }
    return true;
}

// Runs after both WriteTraits calls, since a method may use a member declared later: each record
// gets the full name list plus the traits and slots of its own side, static or instance.
bool Instance::ShareMemberNames()
{
    MemberNameList shared(memberNames);
    const auto globals = ScriptSlotsOfClass(*model, name);
    const auto instanceTraits = std::make_shared<const std::vector<AbcTrait>>(traits);
    const auto staticTraits = std::make_shared<const std::vector<AbcTrait>>(classTraits);
    for (MethodSignature& record : methods) {
        record.memberNames = shared;
        record.ownTraits = record.staticSide ? staticTraits : instanceTraits;
        record.classSlots = (record.staticSide ? staticSlots : instanceSlots).SharedSlots();
        record.globalSlots = globals;
        record.classText = record.staticSide ? className : std::string();
    }
    return true;
}

// The packages of the super class and of the slot types, each once, in the order
// first named.
bool Instance::CollectImports()
{
    std::set<std::string> seen;
    const auto add = [&](const std::string& ns) {
        // insert tells whether the name is new. A super class in flash.display with slot types
        // from flash.display and flash.utils gives two imports, in that order; an empty namespace
        // gives none.
        if (!ns.empty() && seen.insert(ns).second)
            imports.push_back(ns);
    };
    add(super.namespaceText);
    for (const ResolvedName& type : slotTypes)
        add(type.namespaceText);
    importsCollected = true;
    return true;
}

// The order matters: names come first because the constructor records copy className, then the
// traits, which fill methods, memberNames and slotTypes, and last ShareMemberNames and
// CollectImports, which read those lists. A failed lookup does not stop the build; its flag just
// stays unset.
bool Instance::Decompile()
{
    ResolveName();
    ResolveSuper();
    ResolveProtectedNs();
    // For other namespace kinds hasPackage stays unset: ClassText opens an unnamed package and
    // WriteClasses hands out an empty package text.
    if (classNamespaceKind == kNsPackage || classNamespaceKind == kNsPackageInternal) {
        hasPackage = true;
        package = classNamespace;
    }
    AddConstructor();
    AddStaticInit();
    WriteTraits(traits, false);
    if (hasClassTraits)
        WriteTraits(classTraits, true);
    ShareMemberNames();
    CollectImports();
    return true;
}

// ---- methods of one class -----------------------------------------------------

InstanceDecompiler::InstanceDecompiler(const Instance* instance, const AbcModel* model, const Indenter& indenter)
    : m_instance(instance), m_model(model), m_indenter(indenter)
{
}

void InstanceDecompiler::Run()
{
    MethodDecImp writer(m_instance->methods, m_model, m_indenter, 0);
    writer.WriteMethod();
    AppendText(writer.TakeText(0), 0);
    AppendText(writer.TakeText(1), 1);
    AppendText(writer.TakeText(2), 2);
}

// ---- all classes --------------------------------------------------------------

InstanceDecImp::InstanceDecImp(const std::vector<Instance>& instances, const AbcModel* model)
    : m_instances(instances), m_model(model)
{
}

InstanceDecImp::InstanceDecImp(std::vector<Instance>&& instances, const AbcModel* model)
    : m_instances(std::move(instances)), m_model(model)
{
}

std::string InstanceDecImp::ClassText(const Instance& instance, std::string* variant1, std::string* variant2)
{
    Indenter indenter;
    std::string text;
    if (instance.hasPackage)
        text = "package " + PackageText(instance.package) + "\n{" + indenter.Line(0);
    else
        text = "package\n{" + indenter.Line(0);
    for (const std::string& ns : instance.imports)
        text += "import " + PackageText(ns) + ".*;" + indenter.Line(2);
    if (instance.flags == 8)
        text += "dynamic ";
    if (instance.flags == 11)
        text += "final ";
    if (instance.nameResolved) {
        if (instance.flags == 5)
            text += " public interface " + instance.className;
        else
            text += Instance::ClassAccessPrefix(instance.classNamespaceKind) + " class " + instance.className;
    }
    if (instance.superResolved)
        text += " extends " + instance.super.nameText;
    text += indenter.Line(2) + "{";
    text += indenter.Line(0);
    StaticInitialiser init;
    // Walked before the slot lines are written, because its values go into them. With
    // m_writeMethods off, init stays empty and the slots are declared without values.
    if (m_writeMethods)
        init = DecompileStaticInitialiser(instance, indenter);
    if (instance.hasSlots)
        for (size_t i = 0; i < instance.slotLines.size(); ++i)
            text += WithInitialValue(instance, i, init.values) + indenter.Line(2);
    if (!init.statements.empty())
        text += "/* static */" + indenter.Line(2) + "{" + indenter.Line(0) + init.statements + "}" + indenter.Line(2);

    InstanceDecompiler methods(&instance, m_model, indenter);
    if (m_writeMethods)
        methods.Run();

    std::string source = text + methods.TakeText(0) + "}}";
    std::string close1 = indenter.Line(1);
    std::string close2 = indenter.Line(1);
    if (variant1)
        *variant1 = text + methods.GetText(1) + close1 + "}" + close2 + "}";
    if (variant2)
        *variant2 = text + methods.GetText(2) + close1 + "}" + close2 + "}";
    return source;
}

// The static initialiser of a class, walked before the class text is put together:
// its leading simple member assignments become initial values, the rest statements.
InstanceDecImp::StaticInitialiser InstanceDecImp::DecompileStaticInitialiser(const Instance& instance,
                                                                             const Indenter& indenter) const
{
    StaticInitialiser init;
    for (const MethodSignature& r : instance.methods) {
        if (!r.staticInitialiser || r.bodiless || m_model == nullptr)
            continue;
        // A copy, as the instance is const and the walk leaves the values it finds in the record,
        // from where they are moved below.
        MethodSignature record = r;
        MethodDecompiler body(record, m_model, 0);
        body.DecompileBody(indenter);
        init.statements = body.TakeText(0);
        init.values = std::move(record.initialValues);
        // The initialiser's own closing return is no statement of the class.
        static const std::string kReturn = "return;";
        // The size test comes first because the unsigned subtraction would wrap on a shorter text.
        // "a=1;return;" has 11 characters and is cut to the 4 of "a=1;"; a return anywhere else
        // stays.
        if (init.statements.size() >= kReturn.size() &&
            init.statements.compare(init.statements.size() - kReturn.size(), kReturn.size(), kReturn) == 0)
            init.statements.resize(init.statements.size() - kReturn.size());
        break;
    }
    return init;
}

// Slot line `index` of an instance, with the initial value the static initialiser gave it.
std::string InstanceDecImp::WithInitialValue(const Instance& instance, size_t index,
                                             const std::vector<std::pair<std::string, std::string>>& values)
{
    const std::string& line = instance.slotLines[index];
    // Lines without "static " go back unchanged, so an instance slot that shares its name with a
    // static one does not take over its value.
    if (index >= instance.memberNames.size() || line.empty() || line.back() != ';' ||
        line.find("static ") == std::string::npos)
        return line;
    for (const auto& [name, value] : values) {
        // The pair ("count", "5") turns "static var count: int;" into "static var count: int =
        // 5;". The first matching pair wins.
        if (name == instance.memberNames[index])
            return line.substr(0, line.size() - 1) + " = " + value + ";";
    }
    return line;
}

static char* CopyText(const std::string& text)
{
    // Uses malloc because ReleaseEntries gives the text back with free; the extra byte holds the
    // terminating NUL.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

bool InstanceDecImp::WriteClasses(AbcClassList* list)
{
    const size_t count = m_instances.size();
    if (count == 0)
        return true;
    // calloc leaves the pointers null, so when a later copy throws, ReleaseEntries can free a
    // half-filled list.
    list->entries = static_cast<AbcClassEntry*>(std::calloc(count, sizeof(AbcClassEntry)));
    if (!list->entries)
        throw std::bad_alloc();
    // Set before the entries are filled, so that the cleanup after a throw reaches those already
    // written.
    list->count = static_cast<int>(count);

    // Only the formatted texts leave the writer; of the unformatted ones only their
    // total length counts (against kMaxRunText), so they are not kept.
    size_t runText = 0;
    for (size_t i = 0; i < count; ++i) {
        const Instance& instance = m_instances[i];
        std::string source = ClassText(instance, nullptr, nullptr);
        std::string formatted = SourceFormatter::Format(source, 1, 1, 1, 2);
        AbcClassEntry& entry = list->entries[i];
        entry.package = CopyText(instance.hasPackage ? instance.package : std::string());
        entry.name = CopyText(instance.className);
        entry.source = CopyText(formatted);
        runText += source.size();
        // Takes effect from the next class on, as this one is complete already. With a limit of
        // 100 and sources of 60, 50 and 10 characters, the total is 110 after the second, so the
        // third gets its header and slot declarations but no methods.
        if (runText >= kMaxRunText)
            m_writeMethods = false;
    }
    return true;
}

}  // namespace Ostrelin
