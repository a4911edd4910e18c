/*
 * Builds mailto URLs and argument lists and starts the desktop's opener programs with them,
 * without waiting for them to end. A mail with attachments becomes an option list with the URL as
 * its last argument, while one without needs only the URL. SendSupportMail first checks that the
 * opener it will use is in PATH, so a missing program and a failed start get different messages.
 */
#include "SupportMail.h"

#include <wx/msgdlg.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "WxText.h"

namespace rwshell {
namespace {

constexpr const char* kUrlOpener = "xdg-open";
constexpr const char* kMailOpener = "xdg-email";

bool IsUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Whether a program of that name lies in one of the PATH folders.
bool ProgramInPath(const char* name)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return false;
    std::stringstream folders(path);
    std::string folder;
    // With an error code passed in, a folder that cannot be read counts as not holding the program
    // instead of throwing.
    std::error_code error;
    while (std::getline(folders, folder, ':')) {
        if (!folder.empty() && std::filesystem::is_regular_file(std::filesystem::path(folder) / name, error))
            return true;
    }
    return false;
}

bool RunWithoutShell(const std::vector<std::string>& arguments)
{
    // The argument array points into these strings, so the list must be complete before the first
    // pointer is taken and must outlive the call.
    std::vector<wxString> texts;
    for (const std::string& argument : arguments)
        texts.push_back(wxString::FromUTF8(argument));
    std::vector<const wchar_t*> argv;
    for (const wxString& text : texts)
        argv.push_back(text.wc_str());
    argv.push_back(nullptr);
    return wxExecute(argv.data(), wxEXEC_ASYNC) > 0;
}

}  // namespace

std::string PercentEncode(std::string_view text, std::string_view keep)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char c : text) {
        if (IsUnreserved(c) || keep.find(c) != std::string_view::npos) {
            encoded += c;
        } else {
            // A plain char may be negative, and shifting it would give a negative index; as an
            // unsigned byte, 0xC3 gives the digits C and 3.
            auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string BuildMailUrl(std::string_view address, std::string_view subject, std::string_view body)
{
    std::string url = "mailto:" + PercentEncode(address, "@");
    // The first field that is present takes "?" and a later one "&": subject "Hi there" and body
    // "x" give "?subject=Hi%20there&body=x", a body alone "?body=x".
    char separator = '?';
    if (!subject.empty()) {
        url += separator + std::string("subject=") + PercentEncode(subject);
        separator = '&';
    }
    if (!body.empty())
        url += separator + std::string("body=") + PercentEncode(body);
    return url;
}

std::vector<std::string> BuildMailCommand(std::string_view address, const std::vector<std::string>& attachments)
{
    std::vector<std::string> arguments{kMailOpener, "--utf8"};
    for (const std::string& file : attachments) {
        // Each file is the value of its own option, so a name starting with "-" stays a name.
        arguments.push_back("--attach");
        arguments.push_back(file);
    }
    arguments.push_back(BuildMailUrl(address, {}, {}));
    return arguments;
}

bool SendSupportMail(const std::vector<std::string>& attachments, wxWindow* parent)
{
    const char* handler = attachments.empty() ? kUrlOpener : kMailOpener;
    if (!ProgramInPath(handler)) {
        wxMessageBox(Text(IDS_NO_MAIL_SYSTEM), Text(IDS_APP_TITLE), wxOK | wxICON_ERROR, parent);
        return false;
    }
    std::vector<std::string> command = attachments.empty()
                                           ? std::vector<std::string>{kUrlOpener, BuildMailUrl(kSupportMailAddress, {}, {})}
                                           : BuildMailCommand(kSupportMailAddress, attachments);
    bool started = RunWithoutShell(command);
    if (!started)
        wxMessageBox(Text(IDS_MAIL_FAILED), Text(IDS_APP_TITLE), wxOK | wxICON_ERROR, parent);
    if (parent != nullptr)
        parent->Raise();
    return true;
}

void OpenProductPage()
{
    // The URL goes in as it stands; PercentEncode would turn its ":" and "/" into "%3A" and "%2F".
    RunWithoutShell({kUrlOpener, kProductPageUrl});
}

}  // namespace rwshell
