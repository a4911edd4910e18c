// Printing of the script view's text, page by page with its colours.
#pragma once

#include <wx/cmndata.h>
#include <wx/print.h>
#include <wx/weakref.h>

#include <functional>
#include <vector>

#include "LayoutRect.h"

class wxConfigBase;
class wxStyledTextCtrl;
class wxWindow;

namespace rwbrowser {

// Page margins in hundredths of a millimetre.
struct PrintMargins {
    int left = 2000;
    int right = 2000;
    int top = 2000;
    int bottom = 2000;
};

// The margins kept in the "PageSetup" group; missing or negative values give the defaults.
PrintMargins LoadPrintMargins(wxConfigBase& config);
void SavePrintMargins(wxConfigBase& config, const PrintMargins& margins);

// The page setup dialog's margins are whole millimetres (left and top, right and bottom).
PrintMargins MarginsFromMillimetres(int left, int top, int right, int bottom);
void MarginsToMillimetres(const PrintMargins& margins, int& left, int& top, int& right, int& bottom);

using PrintRect = LayoutRect;

// The part of a page (in printer pixels at ppi dots per inch) inside the margins; never
// negative, margins wider than the page leave an empty area.
PrintRect PrintableArea(int pageWidth, int pageHeight, int ppiX, int ppiY, const PrintMargins& margins);

// The first text position of each page. layOutPage(start) lays out one page from start
// and returns where the next page starts; a page that takes nothing ends the count, so
// text that does not fit on any page cannot loop forever.
std::vector<int> PaginateText(int length, const std::function<int(int)>& layOutPage);

class CScriptPrintout : public wxPrintout {
public:
    CScriptPrintout(wxStyledTextCtrl& text, const PrintMargins& margins);

    void OnPreparePrinting() override;
    bool HasPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
    bool OnPrintPage(int page) override;

private:
    int FormatPage(int start, bool draw);

    wxStyledTextCtrl& m_text;
    PrintMargins m_margins;
    std::vector<int> m_pageStarts;
};

// Printing, print preview and page setup of the script view. While a preview is open,
// Print prints from it and Print Preview closes it.
class CScriptPrinting {
public:
    CScriptPrinting(wxStyledTextCtrl& text, wxConfigBase& config, wxWindow* parent);

    // Asks for a printer first unless direct; a failure other than a cancel is reported.
    void Print(bool direct);
    void Preview();
    // Paper, orientation and margins; the margins are kept in the "PageSetup" group.
    void PageSetup();
    bool IsPreviewOpen() const { return m_preview.get() != nullptr; }

private:
    wxStyledTextCtrl& m_text;
    wxConfigBase& m_config;
    wxWindow* m_parent;
    wxPrintData m_printData;
    wxWeakRef<wxPreviewFrame> m_preview;
    // Owned by the preview frame; valid while the frame is.
    wxPrintPreview* m_previewPages = nullptr;
};

}  // namespace rwbrowser
