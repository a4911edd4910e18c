// The "Tag Information" pane: four tabs at the bottom, the General list (rebuilt for
// every selection), the Instance and label lists (filled once per parsed movie) and the
// hex view of the movie's file bytes.
#pragma once

#include <wx/panel.h>

#include <functional>

class TagBase;
class wxNotebook;

namespace SWFMovieData {
class CMovie;
class CMovieClip;
class CSymbol;
}

namespace rwbrowser {

class CMFCReportCtr;
class CHexEditCtr;

class CTagInfWnd : public wxPanel {
public:
    CTagInfWnd(wxWindow* parent, int id);

    // The General list for a selection; the folder operations answer their row count.
    int ShowFolder(int folderKind, const SWFMovieData::CMovie* movie);
    int ShowActionFolder(const SWFMovieData::CMovie* movie);
    void ShowCharacter(const SWFMovieData::CMovie* movie, const SWFMovieData::CSymbol* symbol);
    void ShowFrame(const SWFMovieData::CMovie* movie, const SWFMovieData::CMovieClip* clip, int frame);
    void ShowTag(const SWFMovieData::CMovie* movie, const TagBase* tag);
    void ClearGeneralList();

    // After a parse: the movie's instances, labels and file bytes; before another movie:
    // rows and bytes go.
    void FillInstanceList(const SWFMovieData::CMovie* movie);
    void FillLabelList(const SWFMovieData::CMovie* movie);
    void SetHexData(const SWFMovieData::CMovie* movie);
    void ClearMovie();

    CHexEditCtr* HexView() const { return m_hex; }
    CMFCReportCtr* GeneralList() const { return m_general; }
    CMFCReportCtr* InstanceList() const { return m_instances; }
    CMFCReportCtr* LabelList() const { return m_labels; }

    // Hides the pane (from any of its controls' context menus).
    std::function<void()> onHide;

private:
    wxNotebook* m_tabs = nullptr;
    CMFCReportCtr* m_general = nullptr;
    CMFCReportCtr* m_instances = nullptr;
    CMFCReportCtr* m_labels = nullptr;
    CHexEditCtr* m_hex = nullptr;
};

}  // namespace rwbrowser
