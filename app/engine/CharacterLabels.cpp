/*
 * Builds the display texts for characters, frames and sounds from a table of printf formats
 * indexed by symbol kind. The symbol, element and sound-file functions pass through
 * FormatCharacterLabel, which settles the two names for id 0 before it turns to the table. A null
 * symbol or a kind outside the table gives an empty string, not an error.
 */
#include "CharacterLabels.h"

#include <array>
#include <cstdio>

#include "FilePaths.h"
#include "ModelQueries.h"
#include "SWFMovieData.h"

namespace {

// Label formats by symbol kind, kShape to kFont.
constexpr std::array<const char*, 9> kLabelFormats = {
    "shape %d", "sprite %d", "button %d", "text %d", "sound %d",
    "image %d", "video %d", "morph shape %d", "font %d",
};

constexpr const char* kMainMovieLabel = "Main Movie";
constexpr const char* kStreamingSoundLabel = "streaming sound";
constexpr const char* kFrameLabelFormat = "frame %d";
constexpr const char* kSoundPlayerName = "mp3Player.swf";
constexpr int kMp3SoundFormat = 2;

std::string FormatWithNumber(const char* format, int number)
{
    // The longest format, "morph shape %d", needs 12 characters, at most 11 for the number and a
    // final zero, 24 in all. A longer format would be cut at 64 by snprintf.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, number);
    return buffer;
}

}  // namespace

std::string LoadCharacterLabelFormat(int kind)
{
    if (kind < 0 || static_cast<size_t>(kind) >= kLabelFormats.size())
        return std::string();
    return kLabelFormats[static_cast<size_t>(kind)];
}

std::string FormatCharacterLabel(int kind, int characterId)
{
    if (characterId == 0 && kind == static_cast<int>(SymbolKind::kMovieClip))
        return kMainMovieLabel;
    if (characterId == 0 && kind == static_cast<int>(SymbolKind::kSound))
        return kStreamingSoundLabel;
    const std::string format = LoadCharacterLabelFormat(kind);
    return format.empty() ? std::string() : FormatWithNumber(format.c_str(), characterId);
}

std::string GetCharacterLabel(const SWFMovieData::CSymbol* symbol)
{
    return symbol == nullptr ? std::string() : FormatCharacterLabel(symbol->GetType(), symbol->characterId);
}

std::string GetElementCharacterLabel(const SWFMovieData::CMovie* movie, const SWFMovieData::ElementRecord* element)
{
    if (movie == nullptr || element == nullptr)
        return std::string();
    // The element's characterId is a position in the symbol list; the number shown in the label is
    // the found symbol's own characterId.
    return GetCharacterLabel(SymbolAtIndex(movie->property, element->characterId));
}

std::string FormatFrameLabel(int frame)
{
    return FormatWithNumber(kFrameLabelFormat, frame);
}

std::string GetSoundFileName(const SWFMovieData::CSound* sound)
{
    if (sound == nullptr)
        return std::string();
    return GetCharacterLabel(sound) + "." + GetSoundFileExtension(*sound);
}

const char* GetSoundFileExtension(const SWFMovieData::CSound& sound)
{
    return sound.format == kMp3SoundFormat ? "mp3" : "wav";
}

std::string GetSoundPlayerPath()
{
    return MakeProgramPath(nullptr, kSoundPlayerName);
}

std::string GetUsedCharacters(const SWFMovieData::CSymbol* symbol, const std::vector<SWFMovieData::CSymbol*>& symbols)
{
    std::string result;
    if (symbol == nullptr)
        return result;
    // Unknown ids are skipped before the separator is added, so shapes 4 and 7 with an unknown 99
    // between them give "shape 4, shape 7". A repeated id is listed again.
    for (const int id : symbol->dependencies) {
        const SWFMovieData::CSymbol* used = FindSymbolById(&symbols, id);
        if (used == nullptr)
            continue;
        if (!result.empty())
            result += ", ";
        result += GetCharacterLabel(used);
    }
    return result;
}
