// The extraction run: the context the starter fills, the walker that writes every
// collected tree node below the export folder, and the worker's thread function.
//
// Layout: the export folder (the export directory joined with the movie's file name),
// then the texts of the node's ancestors below the tree root and the node's own text, one
// segment each as ExportPaths maps them, then the extension of the format the node is
// written in. An item that should give a file and does not is named in the run's list of
// failures, which the receiver of the final message shows as an error.
#pragma once

#include <string>
#include <vector>

#include "ExportPaths.h"
#include "ResourceExtractor.h"
#include "WorkContexts.h"

namespace ResourceTreeItem {
class CCharacterItem;
class CScriptItem;
class CTreeItem;
}

// The context of one extraction run. The starter fills movie, items and formats, sets
// progressMessage (WM_WORK_PROGRESS) and doneMessage (WM_EXTRACT_DONE) and creates the
// export folder. A run that was stopped through CWorkerThread::Cancel posts nothing:
// after Join the context stays with the starter.
class CSWFResExportContext : public CEngineWorkContext {
public:
    CSWFResExportContext(CNotifyTarget* notifyWindow, const char* exportFolder);

    std::string GetPath() const { return m_exportFolder; }

    SWFMovieData::CMovie* movie = nullptr;           // not owned
    std::vector<ResourceTreeItem::CTreeItem*> items;  // in tree order; the nodes are not owned
    CExportFormats formats;

    // Filled by the worker before its final message.
    int fileItems = 0;                       // items that should give a file
    std::vector<std::string> failedItems;    // those that gave none: paths below the export folder

private:
    std::string m_exportFolder;
};

// Walks the collected nodes in order and writes each one: characters through the
// extractor, script nodes as source text or bytecode; folders, frames and unknown tags
// give no file. A node that cannot be written is noted and the walk goes on.
class CSWFResEmitter {
public:
    CSWFResEmitter(const CExportFormats& formats, SWFMovieData::CMovie* movie,
                   const std::vector<ResourceTreeItem::CTreeItem*>* items, std::string exportFolder);
    virtual ~CSWFResEmitter() = default;

    void SetWorkContext(CWorkContext* context) { m_context = context; }

    // Writes every item and reports progress by equal steps. Ends the run through
    // CWorkContext::Abort when the context was cancelled.
    bool Run();
    // Each false when no file was written.
    bool ExtractCharacter(const ResourceTreeItem::CCharacterItem& node);
    bool WriteScript(ResourceTreeItem::CScriptItem& node);
    // The item's file path without extension; the export folder itself for the root.
    std::string GetItemPath(const ResourceTreeItem::CTreeItem& item);

    // After Run: how many items should have given a file, and the paths (below the export
    // folder, without extension) of those that did not, in walk order.
    int FileItems() const { return m_fileItems; }
    const std::vector<std::string>& FailedItems() const { return m_failed; }

private:
    void WriteItem(ResourceTreeItem::CTreeItem& item);
    // Opens the folder the item's file goes to (made when missing) and answers the path a
    // writer opens for it, without extension; empty when the folder cannot be had.
    std::string PrepareItem(const ResourceTreeItem::CTreeItem& item, UniqueFd& folder);

    SWFMovieData::CMovie* m_movie;
    CExportFolder m_folder;
    CExportNames m_names;
    const std::vector<ResourceTreeItem::CTreeItem*>* m_items;
    CExportFormats m_formats;
    CWorkContext* m_context = nullptr;
    int m_fileItems = 0;
    std::vector<std::string> m_failed;
};

// The extraction worker's thread function; param is the CSWFResExportContext. Fills the
// context's counts and failures, then posts the final progress and WM_EXTRACT_DONE when
// the walk ends. Returns 0.
unsigned ExtractWorkerProc(void* param);

// The failed items of a run for a message: the first `shown` paths, one a line, and a
// last line "..." when more were left out.
std::string ListFailedItems(const std::vector<std::string>& failed, std::size_t shown = 20);
