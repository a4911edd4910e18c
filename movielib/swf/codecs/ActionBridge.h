// The movie library's way to the ActionScript 1/2 library: libQuillon.so is loaded from
// the movie library's own folder for each call and unloaded again.
#pragma once

#include <string>

// The text of one action block (kind 0 action records, 1 button condition actions,
// 2 clip actions); empty when the library or its entry points cannot be used.
std::string DecompileActionScript(const unsigned char* data, int length, int kind, int version, int outMode);

// Replaces the script library for this process (null restores it). Used by tests that
// check where script texts go without depending on the decompiler.
typedef std::string (*ActionScriptSource)(const unsigned char* data, int length, int kind, int version,
                                          int outMode);
void SetActionScriptSource(ActionScriptSource source);

