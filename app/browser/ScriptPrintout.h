// Printing of the script view's text, page by page with its colours.
#pragma once

#include <wx/print.h>

#include <functional>
#include <vector>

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

struct PrintRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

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

// Asks for a printer and prints the text; a failure other than a cancel is reported.
void PrintScript(wxStyledTextCtrl& text, wxConfigBase& config, wxWindow* parent);

}  // namespace rwbrowser
