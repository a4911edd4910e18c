// The movie information pane: the file and movie properties of the open movie in a
// read-only property grid, with a small toolbar (categorized, alphabetical, expand all,
// collapse all).
#pragma once

#include <wx/panel.h>

#include <string>

class wxPropertyGrid;
class wxPGProperty;
class wxToolBar;
namespace SWFMovieData {
class CMovieProperty;
}

namespace rwbrowser {

struct MovieInfoValues;

class CMovieInfoWnd : public wxPanel {
public:
    CMovieInfoWnd(wxWindow* parent, wxWindowID id);

    // header is null when the movie's header could not be read.
    void SetMovieProperty(const SWFMovieData::CMovieProperty* header, const std::string& path);

    // Says in the movie size row that the movie is cut short (its tags run past its end).
    void NoteCutShort();

    // The text a property shows, by its name's string id (for checks).
    wxString GetValueText(unsigned nameId) const;

private:
    void BuildGrid();
    void BuildToolBar();
    void ShowValues(const MovieInfoValues& values);
    void SetAlphabetic(bool alphabetic);

    wxToolBar* m_toolBar = nullptr;
    wxPropertyGrid* m_grid = nullptr;
    bool m_alphabetic = false;
};

}  // namespace rwbrowser
