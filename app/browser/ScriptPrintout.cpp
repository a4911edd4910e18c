#include "ScriptPrintout.h"

#include <wx/confbase.h>
#include <wx/msgdlg.h>
#include <wx/stc/stc.h>

#include <algorithm>

namespace rwbrowser {
namespace {

constexpr const char* kPageSetupSection = "/PageSetup";
constexpr double kHundredthsMmPerInch = 2540.0;

int MarginPixels(int hundredthsMm, int ppi)
{
    return static_cast<int>(static_cast<double>(hundredthsMm) * ppi / kHundredthsMmPerInch);
}

}  // namespace

PrintMargins LoadPrintMargins(wxConfigBase& config)
{
    PrintMargins margins;
    const std::pair<const char*, int*> fields[] = {
        {"LeftMargin", &margins.left},
        {"RightMargin", &margins.right},
        {"TopMargin", &margins.top},
        {"BottomMargin", &margins.bottom},
    };
    for (auto [name, field] : fields) {
        long value = *field;
        config.Read(wxString(kPageSetupSection) + "/" + name, &value, value);
        if (value >= 0 && value <= 100000)
            *field = static_cast<int>(value);
    }
    return margins;
}

PrintRect PrintableArea(int pageWidth, int pageHeight, int ppiX, int ppiY, const PrintMargins& margins)
{
    PrintRect area;
    area.x = std::min(MarginPixels(margins.left, ppiX), std::max(pageWidth, 0));
    area.y = std::min(MarginPixels(margins.top, ppiY), std::max(pageHeight, 0));
    area.width = std::max(0, pageWidth - area.x - MarginPixels(margins.right, ppiX));
    area.height = std::max(0, pageHeight - area.y - MarginPixels(margins.bottom, ppiY));
    return area;
}

std::vector<int> PaginateText(int length, const std::function<int(int)>& layOutPage)
{
    std::vector<int> starts;
    int start = 0;
    do {
        starts.push_back(start);
        int next = layOutPage(start);
        if (next <= start)
            break;
        start = next;
    } while (start < length);
    return starts;
}

CScriptPrintout::CScriptPrintout(wxStyledTextCtrl& text, const PrintMargins& margins)
    : wxPrintout("Reelwright"), m_text(text), m_margins(margins)
{
}

int CScriptPrintout::FormatPage(int start, bool draw)
{
    wxDC* dc = GetDC();
    int pageWidth = 0;
    int pageHeight = 0;
    GetPageSizePixels(&pageWidth, &pageHeight);
    int ppiX = 0;
    int ppiY = 0;
    GetPPIPrinter(&ppiX, &ppiY);
    PrintRect area = PrintableArea(pageWidth, pageHeight, ppiX, ppiY, m_margins);
    wxRect render(area.x, area.y, area.width, area.height);
    return m_text.FormatRange(draw, start, m_text.GetLength(), dc, dc, render, wxRect(0, 0, pageWidth, pageHeight));
}

void CScriptPrintout::OnPreparePrinting()
{
    m_pageStarts = PaginateText(m_text.GetLength(), [this](int start) { return FormatPage(start, false); });
}

bool CScriptPrintout::HasPage(int page)
{
    return page >= 1 && page <= static_cast<int>(m_pageStarts.size());
}

void CScriptPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo)
{
    *minPage = 1;
    *maxPage = static_cast<int>(m_pageStarts.size());
    *pageFrom = 1;
    *pageTo = *maxPage;
}

bool CScriptPrintout::OnPrintPage(int page)
{
    if (!HasPage(page))
        return false;
    FormatPage(m_pageStarts[static_cast<size_t>(page - 1)], true);
    return true;
}

void PrintScript(wxStyledTextCtrl& text, wxConfigBase& config, wxWindow* parent)
{
    wxPrinter printer;
    CScriptPrintout printout(text, LoadPrintMargins(config));
    if (!printer.Print(parent, &printout, true) && wxPrinter::GetLastError() == wxPRINTER_ERROR)
        wxMessageBox(_("There was a problem printing."), wxString(), wxOK | wxICON_ERROR, parent);
}

}  // namespace rwbrowser
