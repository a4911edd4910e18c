// Mail to the maker's support through the desktop's mail handler, and the product page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class wxWindow;

namespace rwshell {

inline constexpr const char* kSupportMailAddress = "support@reelwright.example.org";
inline constexpr const char* kProductPageUrl = "https://reelwright.example.org/download/";

// Every byte outside the unreserved characters of a URL (and outside keep) as "%XX".
std::string PercentEncode(std::string_view text, std::string_view keep = {});

// A "mailto:" URL for one recipient; an empty subject or body is left out.
std::string BuildMailUrl(std::string_view address, std::string_view subject, std::string_view body);

// The argument list (program first) that hands a new mail with attachments to the
// desktop's mail program. Each argument is passed as it stands, never through a shell.
std::vector<std::string> BuildMailCommand(std::string_view address, const std::vector<std::string>& attachments);

// Opens a new mail to support, ready to edit. False only when the desktop has no mail
// handler (the user is told); a handler that fails is reported and the result is true.
bool SendSupportMail(const std::vector<std::string>& attachments, wxWindow* parent);

// Opens the product web page in the desktop's browser.
void OpenProductPage();

}  // namespace rwshell
