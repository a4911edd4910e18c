// The script view's two keyword lists, blank-separated, in the lexer's order.
#pragma once

namespace rwbrowser {

extern const char* const kScriptKeywords;
extern const char* const kScriptBuiltIns;

}  // namespace rwbrowser
