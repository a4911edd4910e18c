/*
 * Opens the help book on the first request and keeps it for later ones, turning topics into pages
 * through FindHelpPage.
 */
#include "HelpBook.h"

#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include "HelpTopics.h"
#include "WxText.h"

namespace rwshell {

CHelpBook::CHelpBook(wxWindow* parent) : m_parent(parent) {}

// Defined here because the header only declares wxHtmlHelpController, and unique_ptr needs the
// full type to delete it.
CHelpBook::~CHelpBook() = default;

bool CHelpBook::LoadBook()
{
    if (m_controller)
        return true;
    std::string program = wxStandardPaths::Get().GetExecutablePath().utf8_string();
    wxFileName book(wxString::FromUTF8(HelpBookPath(program)));
    auto controller = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE, m_parent);
    if (!book.FileExists() || !controller->AddBook(book, false)) {
        wxMessageBox(wxString::Format("%s\n%s", Text(IDS_HELP_BOOK_MISSING), book.GetFullPath()),
                     Text(IDS_APP_TITLE), wxOK | wxICON_ERROR, m_parent);
        return false;
    }
    // Kept only once the book has loaded, so after a failure the next request tries again.
    m_controller = std::move(controller);
    return true;
}

bool CHelpBook::ShowTopic(const std::string& topic)
{
    if (!LoadBook())
        return false;
    return m_controller->Display(wxString::FromUTF8(FindHelpPage(topic).page));
}

}  // namespace rwshell
