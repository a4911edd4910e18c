/*
 * Maps help topics and pane names to pages of the help book, and finds the book's file. The tables
 * are fixed, and lookups that find nothing fall back to the introduction, so callers get a usable
 * answer either way.
 */
#include "HelpTopics.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

namespace rwshell {
namespace {

// The first entry doubles as the start page that FindHelpPage gives for an unknown topic, so it
// must stay first.
constexpr std::array kTopics{
    HelpTopic{kHelpIntroduction, "welcome/introduction.htm"},
    HelpTopic{kHelpResourcePane, "interface/resource-panel.html"},
    HelpTopic{kHelpExplorerPane, "interface/explorer-window.html"},
    HelpTopic{kHelpTagInfoPane, "interface/tag-information.html"},
    HelpTopic{kHelpMovieInfoPane, "interface/movie-information.html"},
};

struct PaneTopic {
    const char* pane;
    const char* topic;
};
constexpr PaneTopic kPaneTopics[] = {
    {"explorer", kHelpExplorerPane},
    {"resource", kHelpResourcePane},
    {"movieinfo", kHelpMovieInfoPane},
    {"taginfo", kHelpTagInfoPane},
};

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Ignores case. The casts matter because tolower is undefined for negative char values, which
// bytes above 127 can be.
bool SameTopic(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::basic_string_view<HelpTopic> HelpTopics()
{
    return {kTopics.data(), kTopics.size()};
}

std::string DecodePercentEscapes(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // "%2F" gives 2 * 16 + 15 = 47, a slash. A percent sign without two hex digits after it is
        // copied unchanged, so "100%" stays as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = HexDigitValue(text[i + 1]);
            int low = HexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

HelpPage FindHelpPage(std::string_view topic)
{
    // Both sides are decoded before comparing, so an escaped and a plain spelling of a topic
    // match.
    std::string wanted = DecodePercentEscapes(topic);
    for (const HelpTopic& entry : kTopics) {
        if (SameTopic(DecodePercentEscapes(entry.path), wanted))
            return {entry.page, true};
    }
    return {kTopics.front().page, false};
}

const char* HelpTopicForPane(std::string_view paneName)
{
    for (const PaneTopic& entry : kPaneTopics) {
        // Unlike topics, pane names must match exactly, case included.
        if (paneName == entry.pane)
            return entry.topic;
    }
    return kHelpIntroduction;
}

std::string HelpBookPath(const std::string& programPath)
{
    std::filesystem::path program(programPath);
    // The book is named after the program without its extension: "/opt/app/show.bin" gives
    // "/opt/app/help/show.hhp".
    return (program.parent_path() / "help" / program.stem()).string() + ".hhp";
}

}  // namespace rwshell
