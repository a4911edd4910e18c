#include <cstdlib>
#include <cstring>
#include <utility>

#include "Decompiler.h"
#include "Ostrelin.h"

namespace Ostrelin {

Decompiler::Decompiler(const uint8_t* block, const uint8_t* end, int32_t length)
    : m_block(block), m_length(length), m_cursor(block, end, length)
{
}

Decompiler::~Decompiler()
{
    m_instances.clear();
}

bool Decompiler::ParseAbc()
{
    m_model = m_cursor.ReadAbc();
    return m_model != nullptr;
}

bool Decompiler::BuildInstances()
{
    static const AbcClassInfo kNoClassInfo;
    const size_t count = m_model->instances.size();
    m_instances.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // The classes list may be shorter than the instances: with 3 instances and 2 classes, the
        // third gets the shared default record.
        const AbcClassInfo& classInfo = i < m_model->classes.size() ? m_model->classes[i] : kNoClassInfo;
        Instance instance(m_model, m_model->instances[i], classInfo);
        instance.Decompile();
        m_instances.push_back(std::move(instance));
    }
    return true;
}

bool Decompiler::WriteClassList(AbcClassList* list)
{
    // The instances are not used again after their texts are written: the writer
    // takes them over instead of copying every class.
    InstanceDecImp writer(std::move(m_instances), m_model);
    m_instances.clear();
    writer.WriteClasses(list);
    return true;
}

}  // namespace Ostrelin

namespace {

// Handed out when not even the list itself can be allocated.
AbcClassList g_emptyList = {nullptr, 0};

// Works on a half-filled list too, as free ignores null. The list struct itself stays allocated
// and is reset to empty.
void ReleaseEntries(AbcClassList* list)
{
    if (list->entries) {
        for (int i = 0; i < list->count; ++i) {
            std::free(list->entries[i].package);
            std::free(list->entries[i].name);
            std::free(list->entries[i].source);
        }
        std::free(list->entries);
    }
    list->entries = nullptr;
    list->count = 0;
}

}  // namespace

extern "C" OSTRELIN_API AbcClassList* ParseABC(const unsigned char* doAbcBody, int length)
{
    auto* list = static_cast<AbcClassList*>(std::malloc(sizeof(AbcClassList)));
    if (!list) {
        g_emptyList.entries = nullptr;
        g_emptyList.count = 0;
        return &g_emptyList;
    }
    list->entries = nullptr;
    list->count = 0;
    // Four flag bytes and the NUL of an empty name make 5 bytes the minimum; a negative length is
    // caught here too.
    if (!doAbcBody || length < 5)
        return list;

    // UI32 flags, then the NUL-terminated name; the ABC block follows the NUL.
    const uint8_t* end = doAbcBody + length;
    const uint8_t* name = doAbcBody + 4;
    const void* nul = std::memchr(name, 0, static_cast<size_t>(end - name));
    if (!nul)
        return list;
    const uint8_t* block = static_cast<const uint8_t*>(nul) + 1;

    try {
        Ostrelin::Decompiler decompiler(block, end, length);
        if (decompiler.ParseAbc()) {
            decompiler.BuildInstances();
            decompiler.WriteClassList(list);
        }
    } catch (...) {
        // No exception may cross the C interface: the classes written so far are dropped and the
        // caller gets an empty list.
        ReleaseEntries(list);
    }
    return list;
}

extern "C" OSTRELIN_API void FreeABC(AbcClassList* list)
{
    // g_emptyList is a static object, so it must never reach free.
    if (!list || list == &g_emptyList)
        return;
    ReleaseEntries(list);
    std::free(list);
}
