#include "ExtractWorker.h"

#include <cmath>
#include <new>

#include "ExportFiles.h"
#include "ExportPaths.h"
#include "FilePaths.h"
#include "ResourceTreeItems.h"
#include "SWFBinaryCode.h"

using ResourceTreeItem::ItemType;

namespace {

bool IsScriptType(ItemType type)
{
    return type >= ItemType::kScripts && type <= ItemType::kAS3Class;
}

// Creates the folders above the file path; a failure shows when the file is created.
void CreateFolderOf(const std::string& path)
{
    CreateDirectoryChain(GetFolderPart(path));
}

}  // namespace

CSWFResExportContext::CSWFResExportContext(CNotifyTarget* notifyWindowIn, const char* exportFolder)
    : CEngineWorkContext(notifyWindowIn), m_exportFolder(exportFolder != nullptr ? exportFolder : "")
{
}

CSWFResEmitter::CSWFResEmitter(const CExportFormats& formats, SWFMovieData::CMovie* movie,
                               const std::vector<ResourceTreeItem::CTreeItem*>* items, std::string exportFolder)
    : m_movie(movie), m_exportFolder(std::move(exportFolder)), m_items(items), m_formats(formats)
{
}

bool CSWFResEmitter::Run()
{
    if (m_items == nullptr || m_items->empty())
        return true;
    const int rangeMin = m_context != nullptr ? m_context->rangeMin : 0;
    const int rangeMax = m_context != nullptr ? m_context->rangeMax : 0;
    const int step = (rangeMax - rangeMin) / static_cast<int>(m_items->size());
    float accumulator = static_cast<float>(rangeMin);
    for (ResourceTreeItem::CTreeItem* item : *m_items) {
        if (m_context != nullptr && m_context->IsCancelled())
            m_context->Abort();
        if (item != nullptr)
            WriteItem(*item);
        accumulator += static_cast<float>(step);
        if (m_context != nullptr)
            m_context->SetProgress(static_cast<int>(std::trunc(accumulator)), 1);
    }
    return true;
}

void CSWFResEmitter::WriteItem(ResourceTreeItem::CTreeItem& item)
{
    const ItemType type = item.GetType();
    if (type == ItemType::kCharacter)
        ExtractCharacter(static_cast<ResourceTreeItem::CCharacterItem&>(item));
    else if (IsScriptType(type))
        WriteScript(static_cast<ResourceTreeItem::CScriptItem&>(item));
}

bool CSWFResEmitter::ExtractCharacter(const ResourceTreeItem::CCharacterItem& node)
{
    const std::string path = GetItemPath(node);
    if (path.empty() || path == m_exportFolder)
        return false;
    CreateFolderOf(path);
    CSWFResExtractor extractor(m_movie, node.GetCharacterIndex(), m_formats);
    return extractor.Extract(path);
}

bool CSWFResEmitter::WriteScript(ResourceTreeItem::CScriptItem& node)
{
    const std::string path = GetItemPath(node);
    if (path.empty() || path == m_exportFolder)
        return true;
    CreateFolderOf(path);
    if (m_formats.action == ScriptFormat::kByteCode) {
        // The block borrows the model's bytes; it never frees them.
        SWF_BinaryCode code;
        node.GetByteCode(&code);
        const std::size_t length = code.m_data != nullptr && code.m_length > 0 ? static_cast<std::size_t>(code.m_length) : 0;
        WriteExportFile(path + ".bin", code.m_data, length);
    } else {
        const std::string text = node.GetScript();
        WriteExportFile(path + ".as", text.data(), text.size());
    }
    return true;
}

std::string CSWFResEmitter::GetItemPath(const ResourceTreeItem::CTreeItem& item) const
{
    return MakeExportPath(m_exportFolder, GetTreePathSegments(&item));
}

unsigned ExtractWorkerProc(void* param)
{
    auto* context = static_cast<CSWFResExportContext*>(param);
    if (context == nullptr)
        return 0;
    try {
        CSWFResEmitter emitter(context->formats, context->movie, &context->items, context->GetPath());
        emitter.SetWorkContext(context);
        if (emitter.Run())
            context->PostDone();
    } catch (CWorkCancel* cancel) {
        // A stopped run posts nothing more; the context stays with its starter.
        cancel->Delete();
    } catch (const std::bad_alloc&) {
        // Memory ran out in the walk: what was written stays, and the run still ends once.
        context->PostDone();
    }
    return 0;
}
