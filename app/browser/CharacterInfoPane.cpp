/*
 * Fills a pane of four tabs with facts about a movie: a general list, an instance list, a label
 * list and a hex view. The general list gets a whole new table, columns included, for each folder,
 * character, frame or tag shown. The instance and label lists get their columns once, in the
 * constructor, and later just new rows. ClearMovie empties all four.
 */
#include "CharacterInfoPane.h"

#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "CharacterInfoRows.h"
#include "HexView.h"
#include "ReportList.h"
#include "SWFMovieData.h"
#include "StringTable.h"

namespace rwbrowser {

namespace {

wxString TabTitle(unsigned id)
{
    return wxString::FromUTF8(std::string(rwshell::LoadResString(id)));
}

}  // namespace

CTagInfWnd::CTagInfWnd(wxWindow* parent, int id) : wxPanel(parent, id)
{
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    m_tabs = new wxNotebook(this, 1, wxDefaultPosition, wxDefaultSize, wxNB_BOTTOM);
    m_general = new CMFCReportCtr(m_tabs);
    m_instances = new CMFCReportCtr(m_tabs);
    m_labels = new CMFCReportCtr(m_tabs);
    m_hex = new CHexEditCtr(m_tabs);
    // The handler reads onHide when it is called, so the owner may set it after the pane is built,
    // and an unset one is skipped.
    auto hide = [this] {
        if (onHide)
            onHide();
    };
    m_general->onHide = hide;
    m_instances->onHide = hide;
    m_labels->onHide = hide;
    m_hex->onHide = hide;
    m_tabs->AddPage(m_general, TabTitle(rwshell::IDS_INFO_GENERAL), true);
    m_tabs->AddPage(m_instances, TabTitle(rwshell::IDS_INFO_INSTANCE));
    m_tabs->AddPage(m_labels, TabTitle(rwshell::IDS_INFO_LABLE));
    m_tabs->AddPage(m_hex, TabTitle(rwshell::IDS_INFO_HEX));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_tabs, 1, wxEXPAND);
    SetSizer(sizer);
    // The two lists keep their columns for the life of the pane.
    m_instances->ShowTable(InstanceTable(nullptr));
    m_labels->ShowTable(LabelTable(nullptr));
}

// Returns the number of rows shown, as ShowActionFolder does.
int CTagInfWnd::ShowFolder(int folderKind, const SWFMovieData::CMovie* movie)
{
    ReportTable table = FolderTable(folderKind, movie);
    m_general->ShowTable(table);
    return static_cast<int>(table.rows.size());
}

int CTagInfWnd::ShowActionFolder(const SWFMovieData::CMovie* movie)
{
    ReportTable table = ActionFolderTable(movie);
    m_general->ShowTable(table);
    return static_cast<int>(table.rows.size());
}

void CTagInfWnd::ShowCharacter(const SWFMovieData::CMovie* movie, const SWFMovieData::CSymbol* symbol)
{
    m_general->ShowTable(CharacterTable(movie, symbol));
}

void CTagInfWnd::ShowFrame(const SWFMovieData::CMovie* movie, const SWFMovieData::CMovieClip* clip, int frame)
{
    m_general->ShowTable(FrameTable(movie, clip, frame));
}

void CTagInfWnd::ShowTag(const SWFMovieData::CMovie* movie, const TagBase* tag)
{
    m_general->ShowTable(TagTable(movie, tag));
}

void CTagInfWnd::ClearGeneralList()
{
    m_general->ClearAll_();
}

void CTagInfWnd::FillInstanceList(const SWFMovieData::CMovie* movie)
{
    // ShowRows relies on the columns that the constructor set up.
    m_instances->ShowRows(InstanceTable(movie));
    m_instances->FitLastColumn();
}

void CTagInfWnd::FillLabelList(const SWFMovieData::CMovie* movie)
{
    m_labels->ShowRows(LabelTable(movie));
    m_labels->FitLastColumn();
}

void CTagInfWnd::SetHexData(const SWFMovieData::CMovie* movie)
{
    // The length is tested before the cast, since a negative one would become a huge size_t. A
    // movie without an image empties the view, so the bytes of an earlier movie do not stay.
    if (movie == nullptr || movie->fileImage == nullptr || movie->fileImageLength <= 0) {
        m_hex->ResetData();
        return;
    }
    m_hex->SetData(movie->fileImage, static_cast<size_t>(movie->fileImageLength));
}

void CTagInfWnd::ClearMovie()
{
    // These two lists lose their rows but keep their columns, which the fill methods do not set
    // again. The general list can be cleared entirely, as its next table brings its own.
    m_instances->DeleteAllItems();
    m_labels->DeleteAllItems();
    m_general->ClearAll_();
    m_hex->ResetData();
}

}  // namespace rwbrowser
