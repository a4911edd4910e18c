/*
 * Builds a panel with a tool bar above a read-only property grid, and fills the grid with facts
 * about a movie. The rows are created once, each under a key made by PropertyName from its string
 * id; later updates find them by that key and replace only the values. SetMovieProperty turns the
 * header and path into texts and hands them to ShowValues, after which NoteCutShort may add a
 * remark to the size. The tool bar switches between grouped and flat display through
 * SetAlphabetic, and m_alphabetic decides how its buttons look.
 */
#include "MovieInfoPane.h"

#include <wx/artprov.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/propgrid.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

#include "BrowserTexts.h"
#include "StringTable.h"
#include "MovieInfoRows.h"
#include "WxText.h"

namespace rwbrowser {

using namespace rwshell;


namespace {

constexpr int kGridId = 2;
constexpr int kToolBarId = 183;

enum ToolId : int {
    ID_PROPERTIES_ALPHABETIC = 151,
    ID_EXPAND_ALL = 152,
    ID_COLLAPSE_ALL = 153,
    ID_SORT_PROPERTY = 154,
};

// A colour shown as "0xrrggbb", never edited.
class CColourTextProperty : public wxColourProperty {
public:
    CColourTextProperty(const wxString& label, const wxString& name)
        : wxColourProperty(label, name, *wxWHITE)
    {
    }
    // Supplies the text for both the grid cell and GetValueText. Red goes into the lowest byte, so
    // red 255, green 128, blue 0 becomes 0x0080FF before formatting; an invalid colour counts as
    // white.
    wxString ValueToString(wxVariant& value, int) const override
    {
        const wxColour c = GetVal(&value).m_colour;
        const uint32_t bgr = c.IsOk() ? static_cast<uint32_t>(c.Red() | (c.Green() << 8) | (c.Blue() << 16)) : 0xFFFFFF;
        return wxString::FromUTF8(FormatColourValue(bgr));
    }
};

// Both members are string table ids. The name id has a second role as the source of the row's key,
// so it may occur only once among the rows.
struct PropertyRow {
    unsigned name;
    unsigned description;
};
const PropertyRow kFileRows[] = {
    {IDS_PROP_NAME, IDS_PROP_NAME_DESC},
    {IDS_PROP_PATH, IDS_PROP_PATH_DESC},
    {IDS_PROP_VERSION, IDS_PROP_VERSION_DESC},
    {IDS_PROP_COMPRESSED, IDS_PROP_COMPRESSED_DESC},
    {IDS_PROP_MOVIE_SIZE, IDS_PROP_MOVIE_SIZE_DESC},
};
const PropertyRow kMovieRows[] = {
    {IDS_PROP_SCENE_SIZE, IDS_PROP_SCENE_SIZE_DESC},
    {IDS_PROP_FRAME_RATE, IDS_PROP_FRAME_RATE_DESC},
    {IDS_INFO_FRAME_COUNT, IDS_PROP_FRAME_COUNT_DESC},
};

// Keys come from the id and not from the displayed label, so lookups don't depend on the wording
// of the label.
wxString PropertyName(unsigned nameId)
{
    return wxString::Format("p%u", nameId);
}

}  // namespace

CMovieInfoWnd::CMovieInfoWnd(wxWindow* parent, wxWindowID id) : wxPanel(parent, id)
{
    // Both builders must run before the sizer is filled, as they create the windows it receives.
    // The tool bar keeps its height and the grid takes the rest.
    BuildToolBar();
    BuildGrid();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_toolBar, 0, wxEXPAND);
    sizer->Add(m_grid, 1, wxEXPAND);
    SetSizer(sizer);
    // The panel itself has nothing to operate by keyboard, so it passes the focus on to the grid.
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent&) { m_grid->SetFocus(); });
}

void CMovieInfoWnd::BuildToolBar()
{
    m_toolBar = new wxToolBar(this, kToolBarId, wxDefaultPosition, wxDefaultSize, wxTB_FLAT | wxTB_HORIZONTAL);
    const wxSize size(16, 16);
    m_toolBar->AddCheckTool(ID_SORT_PROPERTY, wxString(), wxArtProvider::GetBitmap(wxART_LIST_VIEW, wxART_TOOLBAR, size),
                            wxNullBitmap, "Categorized");
    m_toolBar->AddCheckTool(ID_PROPERTIES_ALPHABETIC, wxString(),
                            wxArtProvider::GetBitmap(wxART_REPORT_VIEW, wxART_TOOLBAR, size), wxNullBitmap,
                            "Alphabetical");
    m_toolBar->AddTool(ID_EXPAND_ALL, wxString(), wxArtProvider::GetBitmap(wxART_PLUS, wxART_TOOLBAR, size), "Expand All");
    m_toolBar->AddTool(ID_COLLAPSE_ALL, wxString(), wxArtProvider::GetBitmap(wxART_MINUS, wxART_TOOLBAR, size),
                       "Collapse all");
    m_toolBar->Realize();
    m_toolBar->Bind(wxEVT_TOOL, [this](wxCommandEvent&) { SetAlphabetic(false); }, ID_SORT_PROPERTY);
    m_toolBar->Bind(wxEVT_TOOL, [this](wxCommandEvent&) { SetAlphabetic(true); }, ID_PROPERTIES_ALPHABETIC);
    m_toolBar->Bind(wxEVT_TOOL, [this](wxCommandEvent&) { m_grid->ExpandAll(true); }, ID_EXPAND_ALL);
    m_toolBar->Bind(wxEVT_TOOL, [this](wxCommandEvent&) { m_grid->ExpandAll(false); }, ID_COLLAPSE_ALL);
    // The two display buttons are separate check tools, and a click toggles only the one hit.
    // Setting both from m_alphabetic makes them act as a pair, and a click on the active one
    // leaves it pressed. Expanding and collapsing work on categories, so they are disabled while
    // these are hidden.
    m_toolBar->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        switch (event.GetId()) {
        case ID_SORT_PROPERTY: event.Check(!m_alphabetic); break;
        case ID_PROPERTIES_ALPHABETIC: event.Check(m_alphabetic); break;
        case ID_EXPAND_ALL:
        case ID_COLLAPSE_ALL: event.Enable(!m_alphabetic); break;
        default: event.Skip();
        }
    });
}

void CMovieInfoWnd::BuildGrid()
{
    m_grid = new wxPropertyGrid(this, kGridId, wxDefaultPosition, wxDefaultSize,
                                wxPG_SPLITTER_AUTO_CENTER | wxPG_BOLD_MODIFIED | wxPG_DESCRIPTION);
    // Taking the rows as auto& keeps the array type and its length, which the loop needs and which
    // differs between the two tables. The "g" prefix keeps category keys apart from the "p" keys
    // of the rows.
    auto addGroup = [this](unsigned title, auto& rows) {
        m_grid->Append(new wxPropertyCategory(Text(title), wxString::Format("g%u", title)));
        for (const PropertyRow& row : rows) {
            wxPGProperty* property = m_grid->Append(new wxStringProperty(Text(row.name), PropertyName(row.name)));
            property->SetHelpString(Text(row.description));
            // Stops only editing by the user; SetPropertyValue can still change the row from code.
            property->ChangeFlag(wxPG_PROP_READONLY, true);
        }
    };
    addGroup(IDS_FILE_PROPERTY, kFileRows);
    addGroup(IDS_MOVIE_PROPERTY, kMovieRows);
    // Added apart from the table because it needs a colour property instead of a string one. Being
    // appended last, it falls under the movie category.
    wxPGProperty* colour = m_grid->Append(new CColourTextProperty(Text(IDS_PROP_BACKGROUND),
                                                                  PropertyName(IDS_PROP_BACKGROUND)));
    colour->SetHelpString(Text(IDS_PROP_BACKGROUND_DESC));
    colour->ChangeFlag(wxPG_PROP_READONLY, true);
}

void CMovieInfoWnd::SetAlphabetic(bool alphabetic)
{
    m_alphabetic = alphabetic;
    if (alphabetic)
        m_grid->EnableCategories(false);
    else
        m_grid->EnableCategories(true);
}

void CMovieInfoWnd::SetMovieProperty(const SWFMovieData::CMovieProperty* header, const std::string& path)
{
    ShowValues(MakeMovieInfoValues(header, path));
}

// Each id listed here needs a row made by BuildGrid, since the values are set by key. The pointers
// refer to strings in values, which outlives the loop, so nothing is copied.
void CMovieInfoWnd::ShowValues(const MovieInfoValues& values)
{
    const std::pair<unsigned, const std::string*> texts[] = {
        {IDS_PROP_NAME, &values.name},           {IDS_PROP_PATH, &values.path},
        {IDS_PROP_VERSION, &values.version},     {IDS_PROP_COMPRESSED, &values.compressed},
        {IDS_PROP_MOVIE_SIZE, &values.movieSize}, {IDS_PROP_SCENE_SIZE, &values.sceneSize},
        {IDS_PROP_FRAME_RATE, &values.frameRate}, {IDS_INFO_FRAME_COUNT, &values.frameCount},
    };
    for (auto [id, text] : texts)
        m_grid->SetPropertyValue(PropertyName(id), wxString::FromUTF8(*text));
    const uint32_t bgr = values.background;
    wxVariant variant;
    // Unpacks the order that CColourTextProperty packs, with red lowest: 0x0080FF gives red 255,
    // green 128, blue 0.
    variant << wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    m_grid->SetPropertyValue(PropertyName(IDS_PROP_BACKGROUND), variant);
}

// Appends to the size text already shown, so it belongs after ShowValues, which writes that text
// anew and thereby drops the remark. A second call without a new ShowValues would add the remark
// twice.
void CMovieInfoWnd::NoteCutShort()
{
    const wxString name = PropertyName(IDS_PROP_MOVIE_SIZE);
    m_grid->SetPropertyValue(name, m_grid->GetPropertyValueAsString(name) + " - " + Text(IDS_TAGS_PAST_END));
}

// Returns the text as displayed, so for the background row it is the formatted colour value.
wxString CMovieInfoWnd::GetValueText(unsigned nameId) const
{
    return m_grid->GetPropertyValueAsString(PropertyName(nameId));
}

}  // namespace rwbrowser
