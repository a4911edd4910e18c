// The program's help book, shown in the HTML help window.
#pragma once

#include <memory>
#include <string>

class wxWindow;
class wxHtmlHelpController;

namespace rwshell {

class CHelpBook {
public:
    explicit CHelpBook(wxWindow* parent);
    ~CHelpBook();

    // Shows the page of a topic path (the start page for an unknown topic). The book is
    // read on first use from beside the program; a missing book is reported once per
    // request and the result is false.
    bool ShowTopic(const std::string& topic);

private:
    bool LoadBook();

    wxWindow* m_parent;
    std::unique_ptr<wxHtmlHelpController> m_controller;
};

}  // namespace rwshell
