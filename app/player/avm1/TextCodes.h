// Characters of script texts: UTF-8 from version 6, bytes before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rwplayer::avm1 {

// The characters of a text.
std::vector<uint32_t> Characters(const std::string& text, int version);
std::string FromCharacters(const std::vector<uint32_t>& codes, size_t from, size_t to, int version);
size_t CharacterCount(const std::string& text, int version);
// count < 0: to the end. A start before 0 counts as 0.
std::string Substring(const std::string& text, long long start, long long count, int version);
uint32_t FirstCharacterCode(const std::string& text, int version);
std::string CharacterFromCode(uint32_t code, int version);

// The text with its ASCII letters in lower case.
std::string AsciiLower(std::string text);

// Every byte but letters, digits and those in keep as %XX (upper-case hex digits).
std::string PercentEscape(const std::string& text, std::string_view keep);
// %XX back to its byte and '+' to a space; a '%' without two hex digits stays.
std::string PercentUnescape(const std::string& text);

}  // namespace rwplayer::avm1
