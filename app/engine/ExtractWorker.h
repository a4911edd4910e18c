// The extraction run: the context the starter fills, the walker that writes every
// collected tree node below the export folder, and the worker's thread function.
//
// Layout: the export folder (the export directory joined with the movie's file name),
// then the texts of the node's ancestors below the tree root and the node's own text, one
// sanitised segment each, then the extension of the format the node is written in.
#pragma once

#include <string>
#include <vector>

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

private:
    std::string m_exportFolder;
};

// Walks the collected nodes in order and writes each one: characters through the
// extractor, script nodes as source text or bytecode; folders, frames and unknown tags
// give no file. A node that cannot be written is skipped.
class CSWFResEmitter {
public:
    CSWFResEmitter(const CExportFormats& formats, SWFMovieData::CMovie* movie,
                   const std::vector<ResourceTreeItem::CTreeItem*>* items, std::string exportFolder);
    virtual ~CSWFResEmitter() = default;

    void SetWorkContext(CWorkContext* context) { m_context = context; }

    // Writes every item and reports progress by equal steps. Ends the run through
    // CWorkContext::Abort when the context was cancelled.
    bool Run();
    bool ExtractCharacter(const ResourceTreeItem::CCharacterItem& node);
    bool WriteScript(ResourceTreeItem::CScriptItem& node);
    // The item's file path without extension; the export folder itself for the root;
    // empty when the path would be too long.
    std::string GetItemPath(const ResourceTreeItem::CTreeItem& item) const;

private:
    void WriteItem(ResourceTreeItem::CTreeItem& item);

    SWFMovieData::CMovie* m_movie;
    std::string m_exportFolder;
    const std::vector<ResourceTreeItem::CTreeItem*>* m_items;
    CExportFormats m_formats;
    CWorkContext* m_context = nullptr;
};

// The extraction worker's thread function; param is the CSWFResExportContext. Posts the
// final progress and WM_EXTRACT_DONE when the walk ends. Returns 0.
unsigned ExtractWorkerProc(void* param);
