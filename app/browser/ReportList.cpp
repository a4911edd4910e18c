/*
 * Fills a report list from tables of UTF-8 text and gives its selection to the clipboard. The
 * context menu and the keyboard share one set of commands, built anew for each event, whose tests
 * decide what is offered. A full show replaces columns and rows, while a row show reuses the
 * columns already there. The menu and key functions take any control's commands and don't depend
 * on the list.
 */
#include "ReportList.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/menu.h>

#include "StringTable.h"

namespace rwbrowser {

namespace {

enum MenuId { kMenuCopy = wxID_COPY, kMenuSelectAll = wxID_SELECTALL, kMenuHide = 149 };

}  // namespace

// The tests run once, before the menu opens, and a command without a test is greyed. The chosen
// command runs after the menu closes; closing it without a choice runs nothing.
void ShowEditContextMenu(wxWindow* control, const EditMenuCommands& commands)
{
    wxMenu menu;
    menu.Append(kMenuCopy, "&Copy");
    menu.Append(kMenuSelectAll, "&Select All");
    menu.AppendSeparator();
    menu.Append(kMenuHide, wxString::FromUTF8(std::string(rwshell::LoadResString(rwshell::IDS_INFO_HIDE))));
    menu.Enable(kMenuCopy, commands.canCopy && commands.canCopy());
    menu.Enable(kMenuSelectAll, commands.canSelectAll && commands.canSelectAll());
    control->SetFocus();
    switch (control->GetPopupMenuSelectionFromUser(menu)) {
    case kMenuCopy: if (commands.copy) commands.copy(); break;
    case kMenuSelectAll: if (commands.selectAll) commands.selectAll(); break;
    case kMenuHide: if (commands.hide) commands.hide(); break;
    default: break;
    }
}

// The modifiers must be Control alone, so Ctrl+Shift+C is not taken. When a test fails the answer
// is false and the caller can pass the key on. Commands that set a test must set its action too,
// as it is called unchecked.
bool HandleEditKeys(const wxKeyEvent& event, const EditMenuCommands& commands)
{
    if (event.GetModifiers() != wxMOD_CONTROL)
        return false;
    if (event.GetKeyCode() == 'C' && commands.canCopy && commands.canCopy()) {
        commands.copy();
        return true;
    }
    if (event.GetKeyCode() == 'A' && commands.canSelectAll && commands.canSelectAll()) {
        commands.selectAll();
        return true;
    }
    return false;
}

CMFCReportCtr::CMFCReportCtr(wxWindow* parent)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_HRULES | wxLC_VRULES)
{
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) { ShowEditContextMenu(this, Commands()); });
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (!HandleEditKeys(event, Commands()))
            event.Skip();
    });
}

// The functions capture this list and must not be kept beyond its life. onHide is looked up when
// the command runs, so it may be set after construction.
EditMenuCommands CMFCReportCtr::Commands()
{
    EditMenuCommands commands;
    commands.canCopy = [this] { return GetSelectedItemCount() > 0; };
    commands.copy = [this] { Copy(); };
    commands.canSelectAll = [this] { return GetItemCount() > 0; };
    commands.selectAll = [this] { SelectAll(); };
    commands.hide = [this] {
        if (onHide)
            onHide();
    };
    return commands;
}

void CMFCReportCtr::ClearAll_()
{
    DeleteAllItems();
    // The columns behind move down after each removal, so column 0 is deleted until none is left.
    while (GetColumnCount() > 0)
        DeleteColumn(0);
}

// Titles are measured in the list's own font before the widths are worked out. There must be no
// more widths than columns, since both are read with the same index.
void CMFCReportCtr::AddColumns(const ReportTable& table)
{
    std::vector<int> titleWidths;
    for (const ReportColumn& column : table.columns)
        titleWidths.push_back(GetTextExtent(wxString::FromUTF8(column.title)).x);
    std::vector<int> widths = ColumnWidths(table, GetClientSize().x, titleWidths);
    for (size_t i = 0; i < widths.size(); ++i)
        AppendColumn(wxString::FromUTF8(table.columns[i].title), wxLIST_FORMAT_LEFT, widths[i]);
}

// With three columns, a row of two cells leaves the third blank and a row of five loses its last
// two. An empty row still takes a line.
void CMFCReportCtr::AddRows(const ReportTable& table)
{
    const int columns = GetColumnCount();
    for (const std::vector<std::string>& row : table.rows) {
        long item = InsertItem(GetItemCount(), row.empty() ? wxString() : wxString::FromUTF8(row[0]));
        for (int column = 1; column < columns && static_cast<size_t>(column) < row.size(); ++column)
            SetItem(item, column, wxString::FromUTF8(row[static_cast<size_t>(column)]));
    }
}

void CMFCReportCtr::ShowTable(const ReportTable& table)
{
    Freeze();
    ClearAll_();
    AddColumns(table);
    AddRows(table);
    // A list whose rows need a scroll bar fits its last column to what is left.
    if (table.fitLastColumn && GetItemCount() > GetCountPerPage())
        FitLastColumn();
    Thaw();
    Refresh();
}

// Columns are made only on the first call, so later tables must have the same columns. Their
// widths stay as they are.
void CMFCReportCtr::ShowRows(const ReportTable& table)
{
    if (GetColumnCount() == 0)
        AddColumns(table);
    DeleteAllItems();
    AddRows(table);
}

// The client width leaves out the scroll bar, so the rows must be in place before this is called.
// At 300 pixels with other columns of 80 and 100, the last gets 120.
void CMFCReportCtr::FitLastColumn()
{
    const int count = GetColumnCount();
    if (count == 0)
        return;
    int others = 0;
    for (int i = 0; i < count - 1; ++i)
        others += GetColumnWidth(i);
    SetColumnWidth(count - 1, GetClientSize().x - others);
}

std::string CMFCReportCtr::SelectedRowsText() const
{
    std::vector<std::vector<std::string>> rows;
    const int columns = GetColumnCount();
    // The search starts before the first row and ends at -1, so rows are copied in list order, not
    // in the order they were selected.
    for (long item = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item != -1;
         item = GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        std::vector<std::string> row;
        for (int column = 0; column < columns; ++column)
            row.push_back(GetItemText(item, column).utf8_string());
        rows.push_back(std::move(row));
    }
    return RowsAsText(rows);
}

void CMFCReportCtr::Copy()
{
    // The locker closes the clipboard again on leaving the function. If it can't be opened,
    // nothing is copied.
    wxClipboardLocker lock;
    if (!lock)
        return;
    // The clipboard takes ownership of the data object, so it isn't deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(SelectedRowsText())));
}

void CMFCReportCtr::SelectAll()
{
    for (long item = 0; item < GetItemCount(); ++item)
        SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

}  // namespace rwbrowser
