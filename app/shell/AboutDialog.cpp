/*
 * Builds the two information boxes out of nested sizers, sharing helpers for links and the program
 * picture. Each constructor creates its controls, lays them out and fits the dialog to them last.
 * The controls are made with plain new because their parent window deletes them. The version text
 * in the About heading is also available to other code through GetFileVersionText.
 */
#include "AboutDialog.h"

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "ProgramIcon.h"
#include "WebAddresses.h"

namespace rwshell {

namespace {

// The address serves as both the visible label and the target, so the user sees where the link
// leads.
wxHyperlinkCtrl* Link(wxWindow* parent, int id, const char* url, const char* tip)
{
    auto* link = new wxHyperlinkCtrl(parent, id, url, url);
    link->SetToolTip(tip);
    return link;
}

wxStaticBitmap* ProgramIcon(wxWindow* parent)
{
    return new wxStaticBitmap(parent, wxID_ANY, wxBitmap(ProgramIconImage(48)));
}

}  // namespace

std::string GetFileVersionText()
{
#ifdef RW_PROGRAM_VERSION
    // The build gives two or more parts; the text always has four.
    std::string version = RW_PROGRAM_VERSION;
    int parts = 1;
    for (char c : version)
        parts += c == '.' ? 1 : 0;
    for (; parts < 4; ++parts)
        version += ".0";
    return version;
#else
    return std::string();
#endif
}

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About Reelwright")
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(ProgramIcon(this), 0, wxALL, 8);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    auto* heading = new wxStaticText(this, 1024, wxString::Format("Orvane Reelwright %s", GetFileVersionText()));
    // Starts from the control's own font, so the heading keeps the desktop's typeface and is just
    // one point larger and heavier. It is set before the final fit, which then measures the larger
    // text.
    wxFont font = heading->GetFont();
    font.SetPointSize(font.GetPointSize() + 1);
    font.SetWeight(wxFONTWEIGHT_HEAVY);
    heading->SetFont(font);
    texts->Add(heading, 0, wxBOTTOM, 6);
    texts->Add(Link(this, 1023, kHomePageUrl, "View the official home page"), 0, wxBOTTOM, 6);
    texts->Add(new wxStaticText(this, wxID_ANY, "Made by Orvane Inc."), 0);
    // Proportion 1 gives the texts the spare width, while the picture keeps its own size.
    row->Add(texts, 1, wxALL, 8);
    column->Add(row, 0, wxEXPAND);
    column->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    column->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALIGN_RIGHT | wxALL, 8);
    // Must come after all controls are added, as it sizes the dialog to what the sizer holds at
    // that moment.
    SetSizerAndFit(column);
}

CAboutLibsDlg::CAboutLibsDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About third-party libraries")
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* intro = new wxBoxSizer(wxHORIZONTAL);
    intro->Add(ProgramIcon(this), 0, wxALL, 8);
    intro->Add(new wxStaticText(this, wxID_ANY, "Orvane Reelwright uses LAME and Zlib."), 0,
               wxALIGN_CENTER_VERTICAL | wxALL, 8);
    column->Add(intro);
    struct Library {
        const char* name;
        const char* licence;
        int homeId, licenseId;
        const char* homeUrl;
        const char* licenseUrl;
        const char* homeTip;
        const char* licenseTip;
    };
    // Each row yields one group box in the loop below, so another library needs only another row,
    // with control ids of its own.
    const Library libraries[] = {
        {"LAME", "LAME is distributed under the GNU library General Public License.", 1025, 1028, kLameHomeUrl,
         kLameLicenseUrl, "View the home page of LAME", "View the license page of LAME"},
        {"Zlib", "Zlib is distributed under the Zlib License.", 1026, 1027, kZlibHomeUrl, kZlibLicenseUrl,
         "View the home page of Zlib", "View the license page of Zlib"},
    };
    for (const Library& library : libraries) {
        auto* group = new wxStaticBoxSizer(wxVERTICAL, this, library.name);
        // Controls laid out in a static box sizer are made children of the box itself, not of the
        // dialog, as wxWidgets advises.
        wxWindow* box = group->GetStaticBox();
        group->Add(new wxStaticText(box, wxID_ANY, library.licence), 0, wxALL, 4);
        // Two columns, with 4 pixels between rows and 8 between columns. Cells fill from left to
        // right, so the order of the four Add calls pairs each label with its link.
        auto* grid = new wxFlexGridSizer(2, 4, 8);
        grid->Add(new wxStaticText(box, wxID_ANY, "Website:"));
        grid->Add(Link(box, library.homeId, library.homeUrl, library.homeTip));
        grid->Add(new wxStaticText(box, wxID_ANY, "License:"));
        grid->Add(Link(box, library.licenseId, library.licenseUrl, library.licenseTip));
        group->Add(grid, 0, wxALL, 4);
        column->Add(group, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    }
    column->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(column);
}

}  // namespace rwshell
