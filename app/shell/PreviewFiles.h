// The preview movies made while the user browses a movie's characters: one file per
// character, kept for later selections, in a folder of this run's own. The files go when
// the movie goes; the folder when the owner does.
#pragma once

#include <string>
#include <unordered_map>

#include "CharacterPreview.h"

namespace SWFMovieData {
class CMovie;
class CSymbol;
}

namespace rwshell {

class CPreviewFiles {
public:
    CPreviewFiles() = default;
    ~CPreviewFiles();
    CPreviewFiles(const CPreviewFiles&) = delete;
    CPreviewFiles& operator=(const CPreviewFiles&) = delete;

    // The character's recorded preview; an empty path and no size when there is none.
    CShowMovieContext GetPreviewFile(const SWFMovieData::CSymbol* symbol) const;
    // Replaces the path of the character's record, keeping its size, or records {path, 0, 0}.
    void SetPreviewFile(const SWFMovieData::CSymbol* symbol, const std::string& path);

    // The preview movie of the character at the 1-based symbolIndex, built on first use and
    // then reused; an empty path when the character has none (a sound, an empty slot).
    CShowMovieContext CharacterPreview(SWFMovieData::CMovie* movie, int symbolIndex);
    // The sound file of the sound at symbolIndex, written on first use and then reused;
    // empty when the character is no sound or no file could be made.
    std::string SoundPreview(SWFMovieData::CMovie* movie, int symbolIndex);

    // Deletes every recorded file and forgets the records (the folder stays).
    void DeleteAll();
    // The folder the files go in, made on first use; empty when it cannot be made.
    const std::string& Folder();

private:
    std::unordered_map<const SWFMovieData::CSymbol*, CShowMovieContext> m_records;
    std::string m_folder;
};

}  // namespace rwshell
