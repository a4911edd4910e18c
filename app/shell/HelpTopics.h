// The help book's topics: the paths the program asks for and the pages that answer them.
#pragma once

#include <string>
#include <string_view>

namespace rwshell {

// Topic paths as the program's windows ask for them (spaces written as "%20").
inline constexpr const char* kHelpIntroduction = "welcome/introduction.htm";
inline constexpr const char* kHelpResourcePane = "interface/resource%20panel.html";
inline constexpr const char* kHelpExplorerPane = "interface/Explorer%20window.html";
inline constexpr const char* kHelpTagInfoPane = "interface/tag%20information.html";
inline constexpr const char* kHelpMovieInfoPane = "interface/movie%20information.html";

struct HelpTopic {
    const char* path;  // the topic path, as asked for
    const char* page;  // the page inside the book folder
};

// Every topic the book answers; the first one is the start page.
std::basic_string_view<HelpTopic> HelpTopics();

struct HelpPage {
    std::string page;  // page inside the book folder
    bool found;        // false: the topic is unknown and the start page stands in
};

// The page for a topic path. Paths compare without regard to case and with "%XX"
// escapes decoded, as a help file's paths do.
HelpPage FindHelpPage(std::string_view topic);

// The topic of a pane (by its layout name), or the start page for anything else.
const char* HelpTopicForPane(std::string_view paneName);

// The help book's project file for a program: <program folder>/help/<program name>.hhp.
std::string HelpBookPath(const std::string& programPath);

// "%XX" escapes decoded; a "%" not followed by two hex digits stays as it is.
std::string DecodePercentEscapes(std::string_view text);

}  // namespace rwshell
