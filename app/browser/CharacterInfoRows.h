// What the character information pane's lists show for a selection, as plain tables:
// the columns (title and width) and the rows of cell texts. The pane only displays them.
#pragma once

#include <string>
#include <vector>

class TagBase;

namespace SWFMovieData {
class CMovie;
class CMovieClip;
class CSymbol;
}

namespace rwbrowser {

// A column's width: a positive width as it is; kFillColumn takes the rest of the list's
// width (and ends the columns); kNoColumn is not inserted.
inline constexpr int kFillColumn = 0;
inline constexpr int kNoColumn = -1;
// Widths of these tables are minimums: a title that needs more gets more.
struct ReportColumn {
    std::string title;
    int width = 0;
};

struct ReportTable {
    std::vector<ReportColumn> columns;
    std::vector<std::vector<std::string>> rows;
    // The frame, instance and label tables widen a column to fit its title.
    bool widenToTitles = false;
    // The folder tables fit their last column when the rows need a scroll bar.
    bool fitLastColumn = false;
    // A fill column narrower than fillFloor gets fillFallback instead.
    int fillFloor = 0;
    int fillFallback = 800;
};

// A category folder of the resource tree (root 1, shapes 2 ... buttons 10): one row per
// character of the folder's kind (the root: every character). Other kinds give no table.
ReportTable FolderTable(int folderKind, const SWFMovieData::CMovie* movie);
// The scripts folder: one row per timeline with scripts and per button with actions.
ReportTable ActionFolderTable(const SWFMovieData::CMovie* movie);
// One character: the rows of its defining tag, then those of its kind.
ReportTable CharacterTable(const SWFMovieData::CMovie* movie, const SWFMovieData::CSymbol* symbol);
// One tag: type, character id (definition tags), size and offset in the file bytes.
ReportTable TagTable(const SWFMovieData::CMovie* movie, const TagBase* tag);
// One 1-based frame of a timeline: a row per placed element of each layer.
ReportTable FrameTable(const SWFMovieData::CMovie* movie, const SWFMovieData::CMovieClip* clip, int frame);
// Every named instance and every frame label of the movie.
ReportTable InstanceTable(const SWFMovieData::CMovie* movie);
ReportTable LabelTable(const SWFMovieData::CMovie* movie);

// The widths the columns get in a list of clientWidth pixels: a fill column takes what
// the earlier ones leave (800 when nothing is left) and ends the list; titleWidths (the
// titles' text widths, may be empty) widen columns of tables that fit their titles.
std::vector<int> ColumnWidths(const ReportTable& table, int clientWidth, const std::vector<int>& titleWidths);

// The selected rows as text: cells separated by tabs, each row ended by CR LF.
std::string RowsAsText(const std::vector<std::vector<std::string>>& rows);

}  // namespace rwbrowser
