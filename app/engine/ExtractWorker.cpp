/*
 * Walks a list of tree nodes on a worker thread and writes a file for each character or script
 * node. For every such node the emitter works out its segments, opens its folder and passes the
 * resulting path to the extractor or to WriteExportFile. A node that fails is noted by its
 * relative path and the walk continues. ExtractWorkerProc copies the results into the context
 * before it posts the end, since the receiver reads them from there.
 */
#include "ExtractWorker.h"

#include <cmath>
#include <new>

#include "ExportFiles.h"
#include "ExportPaths.h"
#include "ResourceTreeItems.h"
#include "SWFBinaryCode.h"

using ResourceTreeItem::ItemType;

namespace {

// This relies on the order of the ItemType values: whatever lies between these two is cast to
// CScriptItem in WriteItem, so a new type put there must be a script item.
bool IsScriptType(ItemType type)
{
    return type >= ItemType::kScripts && type <= ItemType::kAS3Class;
}

bool GivesFile(ItemType type)
{
    return type == ItemType::kCharacter || IsScriptType(type);
}

std::string JoinRelative(const std::vector<std::string>& segments)
{
    std::string path;
    for (const std::string& segment : segments)
        path += (path.empty() ? "" : "/") + segment;
    return path;
}

}  // namespace

CSWFResExportContext::CSWFResExportContext(CNotifyTarget* notifyWindowIn, const char* exportFolder)
    : CEngineWorkContext(notifyWindowIn), m_exportFolder(exportFolder != nullptr ? exportFolder : "")
{
}

// The item list and the movie are borrowed and must outlive the emitter.
CSWFResEmitter::CSWFResEmitter(const CExportFormats& formats, SWFMovieData::CMovie* movie,
                               const std::vector<ResourceTreeItem::CTreeItem*>* items, std::string exportFolder)
    : m_movie(movie), m_folder(std::move(exportFolder)), m_items(items), m_formats(formats)
{
}

bool CSWFResEmitter::Run()
{
    if (m_items == nullptr || m_items->empty())
        return true;
    const int rangeMin = m_context != nullptr ? m_context->rangeMin : 0;
    const int rangeMax = m_context != nullptr ? m_context->rangeMax : 0;
    // The division drops the remainder: a range of 0 to 100 with 30 items gives steps of 3 and
    // ends the walk at 90. With more items than the range has units the step is 0 and the progress
    // stays at its start.
    const int step = (rangeMax - rangeMin) / static_cast<int>(m_items->size());
    float accumulator = static_cast<float>(rangeMin);
    for (ResourceTreeItem::CTreeItem* item : *m_items) {
        // Cancelling is looked at between items, so an item already begun is finished first.
        // ExtractWorkerProc catches the CWorkCancel that ends a stopped run.
        if (m_context != nullptr && m_context->IsCancelled())
            m_context->Abort();
        if (item != nullptr)
            WriteItem(*item);
        // A null entry still advances the progress, as it was counted in the step.
        accumulator += static_cast<float>(step);
        if (m_context != nullptr)
            m_context->SetProgress(static_cast<int>(std::trunc(accumulator)), 1);
    }
    return true;
}

// The casts below are unchecked and depend on GetType matching the node's class.
void CSWFResEmitter::WriteItem(ResourceTreeItem::CTreeItem& item)
{
    const ItemType type = item.GetType();
    if (!GivesFile(type))
        return;
    // A video the movie fills from outside has no frames to write: no file, and no failure.
    if (type == ItemType::kCharacter &&
        HoldsNothingToWrite(m_movie, static_cast<const ResourceTreeItem::CCharacterItem&>(item).GetCharacterIndex(),
                            m_formats))
        return;
    // Counted before the attempt, so the total includes the items that then fail.
    ++m_fileItems;
    const bool written = type == ItemType::kCharacter
                             ? ExtractCharacter(static_cast<ResourceTreeItem::CCharacterItem&>(item))
                             : WriteScript(static_cast<ResourceTreeItem::CScriptItem&>(item));
    if (!written)
        m_failed.push_back(JoinRelative(m_names.SegmentsOf(item)));
}

// The caller must keep folder open until its file is written, because the returned path may lead
// through that descriptor.
std::string CSWFResEmitter::PrepareItem(const ResourceTreeItem::CTreeItem& item, UniqueFd& folder)
{
    const std::vector<std::string> segments = m_names.SegmentsOf(item);
    // The root has no segments; leaving here also keeps size() - 1 below from wrapping around.
    if (segments.empty())
        return {};
    folder = m_folder.OpenFolders(segments, segments.size() - 1);
    return folder.IsOpen() ? m_folder.FilePath(folder, segments) : std::string();
}

bool CSWFResEmitter::ExtractCharacter(const ResourceTreeItem::CCharacterItem& node)
{
    UniqueFd folder;
    const std::string path = PrepareItem(node, folder);
    if (path.empty())
        return false;
    CSWFResExtractor extractor(m_movie, node.GetCharacterIndex(), m_formats);
    return extractor.Extract(path);
}

bool CSWFResEmitter::WriteScript(ResourceTreeItem::CScriptItem& node)
{
    UniqueFd folder;
    const std::string path = PrepareItem(node, folder);
    if (path.empty())
        return false;
    if (m_formats.action == ScriptFormat::kByteCode) {
        // The block borrows the model's bytes; it never frees them.
        SWF_BinaryCode code;
        node.GetByteCode(&code);
        // Missing data or a length that is not positive counts as zero bytes, which gives an empty
        // ".bin" file rather than a failure.
        const std::size_t length = code.m_data != nullptr && code.m_length > 0 ? static_cast<std::size_t>(code.m_length) : 0;
        const bool written = WriteExportFile(path + ".bin", code.m_data, length);
        code.m_data = nullptr;
        return written;
    }
    const std::string text = node.GetScript();
    return WriteExportFile(path + ".as", text.data(), text.size());
}

std::string CSWFResEmitter::GetItemPath(const ResourceTreeItem::CTreeItem& item)
{
    return JoinExportPath(m_folder.Path(), m_names.SegmentsOf(item));
}

unsigned ExtractWorkerProc(void* param)
{
    // The pointer must have been passed as a CSWFResExportContext, since a cast from void* adjusts
    // nothing.
    auto* context = static_cast<CSWFResExportContext*>(param);
    if (context == nullptr)
        return 0;
    try {
        CSWFResEmitter emitter(context->formats, context->movie, &context->items, context->GetPath());
        emitter.SetWorkContext(context);
        const bool ran = emitter.Run();
        // These are set before PostDone, so that they are in place when the final message is
        // handled.
        context->fileItems = emitter.FileItems();
        context->failedItems = emitter.FailedItems();
        if (ran)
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

// With shown 2, the failures a, b and c give the lines "a", "b" and "..."; no failures give an
// empty string.
std::string ListFailedItems(const std::vector<std::string>& failed, std::size_t shown)
{
    std::string list;
    for (std::size_t i = 0; i < failed.size() && i < shown; ++i)
        list += (i > 0 ? "\n" : "") + failed[i];
    if (failed.size() > shown)
        list += "\n...";
    return list;
}
