// The lists of the character information pane: a report list that shows one table,
// copies its selected rows as tab-separated lines, and offers Copy, Select All and Hide
// in its context menu (Ctrl+C and Ctrl+A as keys). The hex view shares the menu.
#pragma once

#include <wx/listctrl.h>

#include <functional>

#include "CharacterInfoRows.h"

namespace rwbrowser {

// The context menu of the pane's controls. Each command is offered while its test holds.
struct EditMenuCommands {
    std::function<bool()> canCopy;
    std::function<void()> copy;
    std::function<bool()> canSelectAll;
    std::function<void()> selectAll;
    std::function<void()> hide;
};
void ShowEditContextMenu(wxWindow* control, const EditMenuCommands& commands);
// Ctrl+C and Ctrl+A: true when the key was one of them and its command ran.
bool HandleEditKeys(const wxKeyEvent& event, const EditMenuCommands& commands);

class CMFCReportCtr : public wxListCtrl {
public:
    explicit CMFCReportCtr(wxWindow* parent);

    // Replaces columns and rows by the table's.
    void ShowTable(const ReportTable& table);
    // Keeps the columns and replaces the rows (the instance and label lists).
    void ShowRows(const ReportTable& table);
    void ClearAll_();
    // The last column takes the width the others leave.
    void FitLastColumn();
    void Copy();
    void SelectAll();
    std::string SelectedRowsText() const;

    // Hides the pane that owns the list.
    std::function<void()> onHide;

private:
    void AddColumns(const ReportTable& table);
    void AddRows(const ReportTable& table);
    EditMenuCommands Commands();
};

}  // namespace rwbrowser
