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
class wxStaticBitmap;
class wxThreadEvent;
class wxConfigBase;
class wxSimplebook;
class wxSlider;
class wxModalDialogHook;
class CSWFResExportContext;
struct CShowMovieContext;

namespace SWFMovieData {
class CMovie;
}
namespace rwbrowser {
class CExplorerView;
class CMovieInfoWnd;
class CReelwrightView;
class CResourceView;
class CScriptPrinting;
class CScriptView;
class CTagInfWnd;
struct SelectionPlan;
}
namespace ResourceTreeItem {
class CScriptItem;
class CTreeItem;
}

namespace rwshell {

class CHelpBook;
class CReelwrightApp;
class CReelwrightDoc;

class CMainFrame : public wxFrame, public rwbrowser::IBrowserHost {
public:
    CMainFrame(CReelwrightApp& app, CReelwrightDoc& document, wxConfigBase& config);
    ~CMainFrame() override;

    // A movie file became the document.
    void OnMovieOpened(const std::string& path);
    // Driven runs whose steps begin with "answer-messages": answers message boxes from now
    // on, before a movie is open (a movie of the command line that cannot be opened).
    void AnswerMessagesFromTheStart();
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

    // The main area's views. The player view takes a movie, preview or sound; the script
    // view a script's text. Each call brings its view to the front.
    void PlayMovie(const std::string& path, int widthTwips = 0, int heightTwips = 0,
                   const std::string& target = std::string());
    void ShowMovieFrame(const std::string& path, int frame, const std::string& target, int widthTwips,
                        int heightTwips);
    void PlaySound(const std::string& soundPath, const std::string& soundName);
    void ShowScript(const std::string& text);
    void ShowPlayerView();
    bool IsPlayerViewActive() const;
    bool IsScriptViewActive() const;
    rwbrowser::CReelwrightView* PlayerView() const { return m_playerView; }
    rwbrowser::CScriptView* ScriptView() const { return m_scriptView; }
    rwbrowser::CTagInfWnd* TagInfoPane() const { return m_tagInfo; }
    // The options sheet at a page (0 start-up, 1 appearance, 2 resources); true after OK.
    bool OpenOptionsSheet(int page);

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
    // Writes the movie (or a projector of it) to target; a failure is shown in a box.
    bool SaveDocumentAs(const std::string& target, bool projector);
    void ShowFormatCaption(int buttonId, unsigned namesId, int value);
    void ApplyLook(int look);
    void ApplyLayoutDirection();
    void PlaceStatusControls();
    void ShowOpenedMovie(const std::string& path);
    // Status-bar zoom: the slider, the label (reset) and the fit button.
    void ResetZoomControls();
    void OnZoomSlider();
    void ResetZoom();
    void FitToPlayerArea();
    void UpdateZoomControls();
    void SearchScripts();
    void SaveOptionsScreenshot(const std::string& path);
    void ShowApplicationMenu();
    void BindPrintCommands();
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
    // The settings section of the explorer pane's own layout.
    static std::string ExplorerStateSection();
    // Help, support mail and the layout kept across restarts.
    void BindHelpCommands();
    void ShowHelpTopic(const char* topic);
    void ShowContextHelp();
    void RestoreWindowLayout();
    void StoreWindowLayout();
    void ReportStatus(const std::string& text);

    // --- Resource browser ---
    wxWindow* CreateBrowserPane(int paneId, const wxSize& size);
    void ClearMoviePanes();
    // abcClasses: the classes of the movie's ActionScript 3 blocks, as the parse read them.
    void FillMoviePanes(SWFMovieData::CMovie* movie, const std::string& path, const ResourceTreeItem::AbcClassLists& abcClasses);
    void ExtractNodes(bool checkedOnly);
    void PromptExportFolder();
    void OnExtractDone(wxThreadEvent& event);
    void EndExtract();
    void SetCaptionText(const std::string& text);
    // The caption's picture: the node's tree picture, or the program's icon for none.
    void SetCaptionIcon(const ResourceTreeItem::CTreeItem* node);
    void ShowWholeMovie();
    // The working movie file with its stage size from the header.
    CShowMovieContext WorkingMovieFile() const;
    void ShowCentre(const rwbrowser::SelectionPlan& plan);
    void ShowInspectors(const rwbrowser::SelectionPlan& plan);
    void ShowScriptItem(ResourceTreeItem::CScriptItem& script);
    void ShowScriptText(const std::string& text);
    void ShowCharacterPreview(int characterIndex, const std::string& target, bool sound);
    void ShowFramePreview(int timelineIndex, int frame, const std::string& target);
    void StartGuiSteps();
    void AnswerMessages();
    void RunNextGuiStep();
    // Selects the first node of the tree, depth first, that wanted accepts; false when none.
    bool SelectFirstNode(const std::function<bool(const ResourceTreeItem::CTreeItem&)>& wanted);
    // Selects the first node of a kind named by a driven step ("sound", "frame", ...).
    void SelectDrivenNode(const std::string& what);
    // Runs a driven step that may start a worker; the steps go on once the worker's run
    // ended, or at once when none started or the workers are held.
    void RunParseStep(const std::function<void()>& start);
    void RunExtractStep(int command);
    // Writes the script view's text as the control holds it (UTF-8) to path.
    void SaveScriptViewText(const std::string& path);
    // Driven steps about the workers: held posts, refused threads, message boxes answered.
    bool RunWorkerStep(const std::string& step);
    void ReportWorkState();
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
    wxSimplebook* m_mainArea = nullptr;
    rwbrowser::CReelwrightView* m_playerView = nullptr;
    rwbrowser::CScriptView* m_scriptView = nullptr;
    rwbrowser::CTagInfWnd* m_tagInfo = nullptr;
    wxSlider* m_zoomSlider = nullptr;
    int m_zoomPosition = 0;
    wxStaticText* m_caption = nullptr;
    wxStaticBitmap* m_captionIcon = nullptr;
    long m_parseRepaintsBefore = 0;   // the stage's drawings when the parse started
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
    CHeldNotifyTarget m_workerPosts{m_notify};  // what the workers post goes through here
    CWorkerThread m_worker;
    CSWFParseContext* m_parseContext = nullptr;
    std::unique_ptr<CHelpBook> m_helpBook;
    std::unique_ptr<rwbrowser::CScriptPrinting> m_printing;

    // --- Resource browser ---
    rwbrowser::CResourceView* m_resourceView = nullptr;
    rwbrowser::CExplorerView* m_explorerView = nullptr;
    rwbrowser::CMovieInfoWnd* m_movieInfo = nullptr;
    CWorkerThread m_extractWorker;
    CSWFResExportContext* m_extractContext = nullptr;
    std::vector<std::string> m_guiSteps;  // driven steps still to run (REELWRIGHT_GUI_STEPS)
    std::string m_guiWaitFor;             // the status line the current step waits for
    std::unique_ptr<wxModalDialogHook> m_messageAnswers;  // answers message boxes in driven runs
    // --- end resource browser ---
};

}  // namespace rwshell
