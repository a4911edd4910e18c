/*
 * Prints the script view's text, previews it and keeps its page margins in the configuration.
 * Margins are stored in hundredths of a millimetre, shown in the dialog as whole millimetres and
 * turned into printer pixels when a page is laid out. A printout first measures the whole text to
 * find where each page starts, then draws single pages from those positions, so measuring and
 * drawing must use the same rectangle. CScriptPrinting creates the printouts and carries the
 * chosen printer settings from one job to the next.
 */
#include "ScriptPrintout.h"

#include <wx/confbase.h>
#include <wx/generic/prntdlgg.h>
#include <wx/msgdlg.h>
#include <wx/stc/stc.h>

#include <algorithm>

namespace rwbrowser {
namespace {

constexpr const char* kPageSetupSection = "/PageSetup";
constexpr double kHundredthsMmPerInch = 2540.0;
constexpr int kHundredthsPerMm = 100;
// In hundredths of a millimetre, so the largest accepted margin is 1000 mm.
constexpr long kLargestMargin = 100000;

// Ties a configuration key to its field, so that loading and saving walk the same table and cannot
// disagree on names.
struct MarginKey {
    const char* name;
    int PrintMargins::*field;
};
constexpr MarginKey kMarginKeys[] = {
    {"LeftMargin", &PrintMargins::left},
    {"RightMargin", &PrintMargins::right},
    {"TopMargin", &PrintMargins::top},
    {"BottomMargin", &PrintMargins::bottom},
};

wxString MarginPath(const char* name)
{
    return wxString(kPageSetupSection) + "/" + name;
}

// Returns -1 for a value out of range. The limit is tested before multiplying, so a huge input
// cannot overflow: 1000 gives 100000, 1001 gives -1.
int FromMillimetres(int mm)
{
    return mm >= 0 && mm <= kLargestMargin / kHundredthsPerMm ? mm * kHundredthsPerMm : -1;
}

// Computed in double and cut down to whole pixels: 2000 at 600 ppi is 472.44, so 472.
int MarginPixels(int hundredthsMm, int ppi)
{
    return static_cast<int>(static_cast<double>(hundredthsMm) * ppi / kHundredthsMmPerInch);
}

}  // namespace

PrintMargins LoadPrintMargins(wxConfigBase& config)
{
    PrintMargins margins;
    for (const MarginKey& key : kMarginKeys) {
        // The default goes in as the fallback for a missing key. The range is checked while the
        // value is still a long, before it is narrowed to int.
        long value = margins.*key.field;
        config.Read(MarginPath(key.name), &value, value);
        if (value >= 0 && value <= kLargestMargin)
            margins.*key.field = static_cast<int>(value);
    }
    return margins;
}

void SavePrintMargins(wxConfigBase& config, const PrintMargins& margins)
{
    for (const MarginKey& key : kMarginKeys)
        config.Write(MarginPath(key.name), static_cast<long>(margins.*key.field));
    config.Flush();
}

// A margin out of range keeps the default.
PrintMargins MarginsFromMillimetres(int left, int top, int right, int bottom)
{
    PrintMargins margins;
    // The parameters run left, top, right, bottom but the struct's fields do not, so each value is
    // paired with its field explicitly.
    const std::pair<int, int PrintMargins::*> given[] = {
        {left, &PrintMargins::left}, {top, &PrintMargins::top}, {right, &PrintMargins::right}, {bottom, &PrintMargins::bottom}};
    for (auto [mm, field] : given) {
        int value = FromMillimetres(mm);
        if (value >= 0)
            margins.*field = value;
    }
    return margins;
}

void MarginsToMillimetres(const PrintMargins& margins, int& left, int& top, int& right, int& bottom)
{
    // Rounds to the nearest millimetre: 2049 becomes 20 and 2050 becomes 21. A stored margin that
    // is not a whole millimetre therefore changes once the dialog is accepted.
    auto mm = [](int hundredths) { return (hundredths + kHundredthsPerMm / 2) / kHundredthsPerMm; };
    left = mm(margins.left);
    top = mm(margins.top);
    right = mm(margins.right);
    bottom = mm(margins.bottom);
}

// The origin is held within the page and the size at zero or more. A page 5100 pixels wide at 600
// ppi with 2000 on both sides gives x 472 and width 5100 - 472 - 472 = 4156.
PrintRect PrintableArea(int pageWidth, int pageHeight, int ppiX, int ppiY, const PrintMargins& margins)
{
    PrintRect area;
    area.x = std::min(MarginPixels(margins.left, ppiX), std::max(pageWidth, 0));
    area.y = std::min(MarginPixels(margins.top, ppiY), std::max(pageHeight, 0));
    area.width = std::max(0, pageWidth - area.x - MarginPixels(margins.right, ppiX));
    area.height = std::max(0, pageHeight - area.y - MarginPixels(margins.bottom, ppiY));
    return area;
}

// The body runs before the length is tested, so empty text still yields one page starting at 0.
// With length 250 and pages ending at 100, 200 and 250, the starts are 0, 100 and 200.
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

// Lays out one page from start and returns the position where the next begins. With draw false it
// only measures, which is how OnPreparePrinting finds the breaks. It needs the printout's DC, so
// it can run only once wx has set one.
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

// wx calls this before it asks for the page range, so the count is known by the time GetPageInfo
// runs.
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
    // Pages count from 1, the vector from 0.
    FormatPage(m_pageStarts[static_cast<size_t>(page - 1)], true);
    return true;
}

CScriptPrinting::CScriptPrinting(wxStyledTextCtrl& text, wxConfigBase& config, wxWindow* parent)
    : m_text(text), m_config(config), m_parent(parent)
{
}

void CScriptPrinting::Print(bool direct)
{
    if (IsPreviewOpen()) {
        m_previewPages->Print(true);
        return;
    }
    wxPrintDialogData data(m_printData);
    wxPrinter printer(&data);
    CScriptPrintout printout(m_text, LoadPrintMargins(m_config));
    // The dialog is shown unless direct. Settings are kept only after a successful print, and a
    // cancel is told apart from an error by GetLastError, so it shows no message.
    if (printer.Print(m_parent, &printout, !direct))
        m_printData = printer.GetPrintDialogData().GetPrintData();
    else if (wxPrinter::GetLastError() == wxPRINTER_ERROR)
        wxMessageBox(_("There was a problem printing."), wxString(), wxOK | wxICON_ERROR, m_parent);
}

void CScriptPrinting::Preview()
{
    if (IsPreviewOpen()) {
        m_preview->Close();
        return;
    }
    const PrintMargins margins = LoadPrintMargins(m_config);
    wxPrintDialogData data(m_printData);
    // One printout serves the screen and the other the Print command. The preview owns both, so
    // deleting it on failure frees them too.
    auto* preview = new wxPrintPreview(new CScriptPrintout(m_text, margins), new CScriptPrintout(m_text, margins), &data);
    if (!preview->IsOk()) {
        delete preview;
        wxMessageBox(_("There was a problem previewing."), wxString(), wxOK | wxICON_ERROR, m_parent);
        return;
    }
    auto* frame = new wxPreviewFrame(preview, m_parent, _("Print Preview"), wxDefaultPosition, m_parent->GetSize());
    // The main window stays usable: its Print and Print Preview commands act on the preview.
    frame->InitializeWithModality(wxPreviewFrame_NonModal);
    frame->Show();
    // The frame is held by a weak reference that becomes null when it is destroyed; IsPreviewOpen
    // relies on this, and m_previewPages may be used only after that test.
    m_preview = frame;
    m_previewPages = preview;
}

void CScriptPrinting::PageSetup()
{
    wxPageSetupDialogData data(m_printData);
    int left = 0, top = 0, right = 0, bottom = 0;
    MarginsToMillimetres(LoadPrintMargins(m_config), left, top, right, bottom);
    data.SetMarginTopLeft(wxPoint(left, top));
    data.SetMarginBottomRight(wxPoint(right, bottom));
    // The desktop's own page setup has no margins; the generic one has.
    wxGenericPageSetupDialog dialog(m_parent, &data);
    // A cancel leaves both the printer settings and the stored margins untouched.
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxPageSetupDialogData& chosen = dialog.GetPageSetupDialogData();
    m_printData = chosen.GetPrintData();
    SavePrintMargins(m_config, MarginsFromMillimetres(chosen.GetMarginTopLeft().x, chosen.GetMarginTopLeft().y,
                                                      chosen.GetMarginBottomRight().x, chosen.GetMarginBottomRight().y));
}

}  // namespace rwbrowser
