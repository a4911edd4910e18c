// Tags the parser keeps as they were read, for the writer to carry over. Some note a fact
// about one character and open with its id (a font's name and alignment zones, a text's
// anti-aliasing settings, a clip's scaling grid); the imports name the characters another
// movie lends; the debugger and product tags name no character at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// True for the codes whose body opens with the id of the character they are about.
bool NotesACharacter(int code);
// True for ImportAssets and ImportAssets2.
bool IsImportTag(int code);
// True for the tags that tell players about debugging, telemetry and the producing tool.
bool IsDebuggerOrProductTag(int code);

// A tag about one character: its id, then the rest of the body as read.
struct CharacterNoteRecord {
    uint16_t characterId = 0;
    std::vector<uint8_t> rest;
};
// False when the body cannot hold the id.
bool ReadCharacterNote(const uint8_t* body, size_t length, CharacterNoteRecord& record);
std::vector<uint8_t> WriteCharacterNote(const CharacterNoteRecord& record);

// ImportAssets / ImportAssets2: the lending movie's URL, then (id, name) entries. The
// second form has two reserved bytes after the URL.
struct ImportRecord {
    std::string url;
    bool secondForm = false;
    uint8_t reserved[2] = {1, 0};
    std::vector<std::pair<uint16_t, std::string>> entries;
};
// False when the body ends inside a field (strings unterminated, fewer entries than counted).
bool ReadImports(int code, const uint8_t* body, size_t length, ImportRecord& record);
std::vector<uint8_t> WriteImports(const ImportRecord& record);

// SymbolClass: the (id, class name) entries, as many as its count names and its body holds.
std::vector<std::pair<uint16_t, std::string>> ReadClassBindings(const uint8_t* body, size_t length);
