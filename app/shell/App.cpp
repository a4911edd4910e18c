#include "App.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/msgdlg.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <vector>
#include <cstdlib>

#include "CommandIds.h"
#include "CommandLine.h"
#include "MainFrame.h"
#include "StringTable.h"
#include "WxText.h"

namespace rwshell {

namespace {

// Ends the modal dialogs that are up: the toolkit's own (message boxes, file choosers) get a
// Cancel answer, the program's own leave their modal loops. Answers how many were found.
int EndModalDialogs()
{
    int found = 0;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog != nullptr && dialog->IsModal() && !GTK_IS_DIALOG(dialog->GetHandle())) {
            dialog->EndModal(wxID_CANCEL);
            ++found;
        }
    }
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        if (GTK_IS_DIALOG(item->data) && gtk_window_get_modal(GTK_WINDOW(item->data))) {
            gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_CANCEL);
            ++found;
        }
    }
    g_list_free(windows);
    return found;
}

}  // namespace

// SIGTERM and SIGINT arrive through the main loop (whichever loop runs, a modal dialog's
// included). The dialogs that are up are answered with Cancel first; once none is left the
// frame is closed as if the user closed it, and the program ends.
gboolean CReelwrightApp::OnQuitSignal(gpointer app)
{
    auto* self = static_cast<CReelwrightApp*>(app);
    if (self->m_quitStep == 0)
        self->m_quitStep = g_timeout_add(50, QuitStep, app);
    return G_SOURCE_CONTINUE;
}

gboolean CReelwrightApp::QuitStep(gpointer app)
{
    if (EndModalDialogs() > 0)
        return G_SOURCE_CONTINUE;
    auto* self = static_cast<CReelwrightApp*>(app);
    if (!self->m_quitClosing && self->GetTopWindow() != nullptr) {
        self->m_quitClosing = true;
        self->GetTopWindow()->Close(true);
    } else if (self->GetTopWindow() == nullptr) {
        self->ExitMainLoop();
    }
    // The frame is deleted in idle time; make sure that idle time comes. The step stays, so
    // that a dialog opened on the way out is answered too.
    wxWakeUpIdle();
    return G_SOURCE_CONTINUE;
}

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
    g_unix_signal_add(SIGTERM, OnQuitSignal, this);
    g_unix_signal_add(SIGINT, OnQuitSignal, this);
    m_frame->AnswerMessagesFromTheStart();
    if (!toOpen.empty())
        OpenDocumentFile(toOpen);
    return true;
}

int CReelwrightApp::OnExit()
{
    if (m_quitStep != 0)
        g_source_remove(m_quitStep);
    m_quitStep = 0;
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

wxIMPLEMENT_APP_NO_MAIN(rwshell::CReelwrightApp);

int main(int argc, char** argv)
{
    // --help and --version answer before any window (or display) is needed.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (const std::optional<std::string> text = rwshell::InformationRequested(arguments, RW_PROGRAM_VERSION)) {
        std::fputs(text->c_str(), stdout);
        return 0;
    }
    return wxEntry(argc, argv);
}
