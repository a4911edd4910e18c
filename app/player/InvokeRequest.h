// The external-call requests a host hands to the player: <invoke name="f" returntype="xml">
// <arguments>...</arguments></invoke>. Read leniently (attributes need no blank between
// them, entities are decoded), as the program writes them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rwplayer {

struct InvokeRequest {
    std::string name;
    std::vector<std::string> arguments;   // strings and numbers as their text; true, false,
                                          // null and undefined as those words
};

// The request, or nullopt with error set to a sentence saying what is wrong.
std::optional<InvokeRequest> ParseInvokeRequest(const std::string& text, std::string& error);

// Text with the five XML entities and numeric character references decoded (UTF-8).
std::string DecodeXmlEntities(const std::string& text);

}  // namespace rwplayer
