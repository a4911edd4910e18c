#include "App.h"

#include <glib-unix.h>
#include <wx/filedlg.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/msgdlg.h>

#include <csignal>
#include <cstdlib>

#include "CommandIds.h"
#include "CommandLine.h"
#include "MainFrame.h"
#include "StringTable.h"
#include "WxText.h"

namespace rwshell {

namespace {


// Runs in the main loop when SIGTERM arrived.
gboolean CloseOnSignal(gpointer)
{
    if (wxTheApp != nullptr && wxTheApp->GetTopWindow() != nullptr)
        wxTheApp->GetTopWindow()->Close();
    // The frame is deleted in idle time; make sure that idle time comes.
    wxWakeUpIdle();
    return G_SOURCE_CONTINUE;
}

}  // namespace

bool CReelwrightApp::OnInit()
{
    SetAppName("Reelwright");
    SetVendorName("Orvane");
    wxInitAllImageHandlers();

    m_config = OpenUserConfig();
    m_lookOptions.Load(*m_config);
    m_startupOptions.Load(*m_config);
    m_optionsLoaded = true;
    if (m_startupOptions.SavMRUFiles) {
        m_recentFiles = std::make_unique<CMRUList>(kRecentFileSection, "File%d",
                                                   m_startupOptions.RecentFileCapacity(), true);
        m_recentFiles->ReadList(*m_config);
    }

    std::string toOpen;
    if (argc > 1)
        toOpen = UnquoteArgument(argv[1].utf8_string());
    else if (m_startupOptions.Operation == static_cast<int>(StartupOperation::ReopenLastMovie) && m_recentFiles)
        toOpen = m_recentFiles->GetFirstEntry();

    m_frame = new CMainFrame(*this, m_document, *m_config);
    m_frame->AttachRecentFileList(m_recentFiles.get());
    m_frame->Show();
    SetTopWindow(m_frame);
    // A polite end on SIGTERM: the frame closes as if the user closed it.
    g_unix_signal_add(SIGTERM, CloseOnSignal, nullptr);
    if (!toOpen.empty())
        OpenDocumentFile(toOpen);
    return true;
}

int CReelwrightApp::OnExit()
{
    if (m_optionsLoaded && m_config) {
        m_startupOptions.Save(*m_config);
        m_lookOptions.Save(*m_config);
        if (m_recentFiles)
            m_recentFiles->WriteList(*m_config);
        m_config->Flush();
    }
    m_config.reset();
    return wxApp::OnExit();
}

bool CReelwrightApp::OpenDocumentFile(const std::string& rawPath, bool addToRecentList)
{
    std::string path = MakeFullPath(UnquoteArgument(rawPath));
    if (path == m_document.GetPathName() && !path.empty()) {
        m_frame->Raise();
        return true;
    }
    std::string error;
    if (!m_document.OpenDocument(path, error)) {
        wxMessageBox(wxString::FromUTF8(error), Text(IDS_APP_TITLE), wxOK, m_frame);
        return false;
    }
    if (addToRecentList && m_recentFiles)
        m_recentFiles->AddEntry(path);
    m_frame->OnMovieOpened(path);
    return true;
}

void CReelwrightApp::OnFileOpen()
{
    if (!m_frame->QueryOpenMovie(true))
        return;
    wxFileDialog prompt(m_frame, Text(IDS_OPEN_TITLE), wxString(), wxString(), wxString::FromUTF8(FileDialogFilter(IDS_OPEN_FILTER, true)),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (prompt.ShowModal() == wxID_OK)
        OpenDocumentFile(prompt.GetPath().utf8_string());
}

}  // namespace rwshell

wxIMPLEMENT_APP(rwshell::CReelwrightApp);
