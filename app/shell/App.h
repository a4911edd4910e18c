// The application object: start-up, the one road by which movies are opened, and
// shut-down.
#pragma once

#include <wx/app.h>

#include <memory>
#include <string>

#include "Document.h"
#include "Options.h"

class wxFileConfig;

namespace rwshell {

class CMainFrame;

class CReelwrightApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;

    // Opens a movie file and tells the frame; false when the document refused it.
    bool OpenDocumentFile(const std::string& path, bool addToRecentList = true);
    // File/Open: asks the frame, prompts for a file and opens it.
    void OnFileOpen();

    CAppLookOptions& LookOptions() { return m_lookOptions; }
    CStartupOptions& StartupOptions() { return m_startupOptions; }
    CMRUList* RecentFiles() { return m_recentFiles.get(); }

private:
    static int OnQuitSignal(void* app);
    static int QuitStep(void* app);

    std::unique_ptr<wxFileConfig> m_config;
    CAppLookOptions m_lookOptions;
    CStartupOptions m_startupOptions;
    bool m_optionsLoaded = false;
    std::unique_ptr<CMRUList> m_recentFiles;
    CReelwrightDoc m_document;
    CMainFrame* m_frame = nullptr;
    // The main-loop source that ends the program after a signal (0 before one came).
    unsigned m_quitStep = 0;
    bool m_quitClosing = false;
};

}  // namespace rwshell
