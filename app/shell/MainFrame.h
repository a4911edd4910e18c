// The program's single top-level window: the ribbon, four docking panes, the caption
// line, the status bar, and the road of a movie from opening to its parse.
#pragma once

#include <wx/aui/aui.h>
#include <wx/frame.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BrowserHost.h"
#include "DesktopAlert.h"
#include "NotifyTarget.h"
#include "Options.h"
#include "WorkContexts.h"

class wxRibbonBar;
class wxRibbonButtonBar;
class wxGauge;
class wxColourPickerCtrl;
class wxBitmapButton;
class wxComboBox;
class wxStaticText;
class wxThreadEvent;
class wxConfigBase;
class CSWFResExportContext;

namespace SWFMovieData {
class CMovie;
}
namespace rwbrowser {
class CExplorerView;
class CMovieInfoWnd;
class CResourceView;
struct SelectionPlan;
}
namespace ResourceTreeItem {
class CScriptItem;
class CTreeItem;
}

namespace rwshell {

class CReelwrightApp;
class CReelwrightDoc;

class CMainFrame : public wxFrame, public rwbrowser::IBrowserHost {
public:
    CMainFrame(CReelwrightApp& app, CReelwrightDoc& document, wxConfigBase& config);
    ~CMainFrame() override;

    // A movie file became the document.
    void OnMovieOpened(const std::string& path);
    // Starts the parse worker on path; false when it could not start (nothing is left
    // set in that case).
    bool StartParse(const std::string& path);
    // May another movie be opened now? Shows the refusal when asked to.
    bool QueryOpenMovie(bool showRefusal);

    void SetStatusText(unsigned stringId);
    void ShowProgressBar(bool show);
    bool IsParsing() const { return m_parsing; }
    bool IsExtracting() const { return m_extracting; }

    // The recent movies list is shown in the quick-open box and the application menu.
    void AttachRecentFileList(CMRUList* recentFiles);

    // --- Resource browser: tree, explorer, movie information, selection, extraction ---
    void OnParseMovie() override;
    void OnResourceSelected(ResourceTreeItem::CTreeItem* node) override;
    bool QueryOpenMovie(bool showRefusal, bool reselect) override;
    void PostRefusedOpen() override;
    void OpenMovie(const std::string& path) override;
    std::string GetOpenMoviePath() const override;
    // Writes the nodes below the export folder on the extraction worker; false when no
    // worker started (the nodes are then dropped).
    bool StartExtract(std::vector<ResourceTreeItem::CTreeItem*> items);
    // --- end resource browser ---

private:
    void CreateRibbon();
    void CreateStatusBarElements();
    void CreatePanes();
    void BindCommands();
    void RunCommand(int id);
    void UpdateCheck(int id, wxUpdateUIEvent& event);
    void ShowRefusal(unsigned textId, unsigned linkTextId, int linkCommand, RefusalImage image);
    void SaveAs(bool projector);
    void ShowFormatCaption(int buttonId, unsigned namesId, int value);
    void ApplyLook(int look);
    void ApplyLayoutDirection();
    void PlaceStatusControls();
    void ShowMovieBackground(const std::string& path);
    void ShowApplicationMenu();
    void ShowRibbonDropDown(int id, wxRibbonButtonBar* bar);
    void OnRibbonPageChanged();

    void OnWorkProgress(wxThreadEvent& event);
    void OnParseDone(wxThreadEvent& event);
    void OnParseFailed(wxThreadEvent& event);
    void EndParse();
    void OnClose(wxCloseEvent& event);
    void TogglePane(const char* name);
    void ShowAllPanes(bool show);
    void ResetWindowLayout();
    void ReportStatus(const std::string& text);

    // --- Resource browser ---
    wxWindow* CreateBrowserPane(int paneId, const wxSize& size);
    void ClearMoviePanes();
    void FillMoviePanes(SWFMovieData::CMovie* movie, const std::string& path);
    void ExtractNodes(bool checkedOnly);
    void PromptExportFolder();
    void OnExtractDone(wxThreadEvent& event);
    void EndExtract();
    void SetCaptionText(const std::string& text);
    void ShowWholeMovie();
    void ShowCentre(const rwbrowser::SelectionPlan& plan);
    void ShowInspectors(const rwbrowser::SelectionPlan& plan);
    void ShowScriptItem(ResourceTreeItem::CScriptItem& script);
    void ShowScriptText(const std::string& text);
    void ShowCharacterPreview(int characterIndex, const std::string& target, bool sound);
    void ShowFramePreview(int timelineIndex, int frame, const std::string& target);
    void StartGuiSteps();
    void RunNextGuiStep();
    // --- end resource browser ---

    CReelwrightApp& m_app;
    CReelwrightDoc& m_document;
    wxConfigBase& m_config;
    wxAuiManager m_aui;
    wxString m_initialLayout;
    wxRibbonBar* m_ribbon = nullptr;
    wxGauge* m_progress = nullptr;
    wxColourPickerCtrl* m_backgroundColour = nullptr;
    wxBitmapButton* m_fitButton = nullptr;
    wxStaticText* m_zoomLabel = nullptr;
    wxWindow* m_playerArea = nullptr;
    wxStaticText* m_caption = nullptr;
    std::map<int, wxComboBox*> m_combos;
    std::map<int, wxRibbonButtonBar*> m_buttonBars;
    std::map<int, std::function<void()>> m_commands;
    std::map<int, std::function<bool()>> m_checkStates;

    CExportFormats m_exportFormats;
    int m_openFolder = 1;
    CScriptSearchOptions m_searchOptions;
    std::unique_ptr<CMRUList> m_scriptSearches;
    std::unique_ptr<CMRUList> m_exportDirs;
    CMRUList* m_recentFiles = nullptr;

    bool m_parsing = false;
    bool m_extracting = false;
    bool m_closing = false;
    CWxNotifyTarget m_notify{this};
    CWorkerThread m_worker;
    CSWFParseContext* m_parseContext = nullptr;

    // --- Resource browser ---
    rwbrowser::CResourceView* m_resourceView = nullptr;
    rwbrowser::CExplorerView* m_explorerView = nullptr;
    rwbrowser::CMovieInfoWnd* m_movieInfo = nullptr;
    CWorkerThread m_extractWorker;
    CSWFResExportContext* m_extractContext = nullptr;
    std::vector<std::string> m_guiSteps;  // driven steps still to run (REELWRIGHT_GUI_STEPS)
    std::string m_guiWaitFor;             // the status line the current step waits for
    // --- end resource browser ---
};

}  // namespace rwshell
