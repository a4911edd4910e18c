// The names the program shows for characters, frames and sounds. Tree texts, and
// through them the names of extracted files, are built from these labels.
#pragma once

#include <string>
#include <vector>

#include "SWFMovieData.h"

// The kinds a symbol answers from GetType.
using SWFMovieData::SymbolKind;

// The label format of a kind ("shape %d", "sprite %d", ...); empty for other kinds.
std::string LoadCharacterLabelFormat(int kind);
// "Main Movie" for a movie clip with id 0, "streaming sound" for a sound with id 0,
// else the kind's format with the id; empty for a kind without a format.
std::string FormatCharacterLabel(int kind, int characterId);
// The label of a symbol by its kind and character id; empty for null.
std::string GetCharacterLabel(const SWFMovieData::CSymbol* symbol);
// The label of the symbol a placed element shows (its 1-based index into the movie's
// symbol list); empty for an index outside the list or an empty slot.
std::string GetElementCharacterLabel(const SWFMovieData::CMovie* movie, const SWFMovieData::ElementRecord* element);
// "frame %d".
std::string FormatFrameLabel(int frame);
// The sound's label with ".mp3" for MP3 data (format 2), else ".wav".
std::string GetSoundFileName(const SWFMovieData::CSound* sound);
// The extension a sound's own file takes: "mp3" for MP3 data, else "wav".
const char* GetSoundFileExtension(const SWFMovieData::CSound& sound);
// The sound-player movie "mp3Player.swf" in the program folder.
std::string GetSoundPlayerPath();
// The labels of the characters a symbol uses, in its order, joined with ", "; ids that
// name no symbol of the list are left out.
std::string GetUsedCharacters(const SWFMovieData::CSymbol* symbol, const std::vector<SWFMovieData::CSymbol*>& symbols);
