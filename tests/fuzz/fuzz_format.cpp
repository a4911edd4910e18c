// Fuzz target for the shared source formatter: any text must format without fault, and
// the layout may only change white space: the words and symbols of the code are those of
// the input, so no code ever ends up inside a comment, is lost or glued to a neighbour.
#include "SourceFormatter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The words and single symbols of the code tokens: a layout that glued two words
// together or pulled code into a comment changes this list.
std::vector<std::string> CodePieces(const std::string& text)
{
    std::vector<std::string> tokens, pieces;
    std::string trailing;
    SourceFormatter::SplitLine(text, tokens, trailing);
    for (const std::string& t : tokens) {
        if (t.size() >= 2 && t[0] == '/' && (t[1] == '/' || t[1] == '*')) continue;
        std::string word;
        for (char c : t) {
            const bool wordChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                  c == '_' || c == '$' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
            if (wordChar) {
                word += c;
                continue;
            }
            if (!word.empty()) pieces.push_back(std::move(word));
            word.clear();
            pieces.emplace_back(1, c);
        }
        if (!word.empty()) pieces.push_back(std::move(word));
    }
    return pieces;
}

std::string NonBlank(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 18)) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string out = SourceFormatter::Format(text, 1, 1, 1, 2);
    if (NonBlank(out) != NonBlank(text)) __builtin_trap();
    if (CodePieces(out) != CodePieces(text)) __builtin_trap();
    return 0;
}
