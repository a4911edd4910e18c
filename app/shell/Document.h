// The one document of the program: the opened movie file, the working file that is
// parsed and played (the SWF itself or a hidden copy taken out of a projector), the
// parsed movie once a parse finished and the preview movies of its characters.
#pragma once

#include <string>

#include "PreviewFiles.h"

namespace SWFMovieData {
class CMovie;
}

namespace rwshell {

class CReelwrightDoc {
public:
    CReelwrightDoc() = default;
    ~CReelwrightDoc();
    CReelwrightDoc(const CReelwrightDoc&) = delete;
    CReelwrightDoc& operator=(const CReelwrightDoc&) = delete;

    // Opens a ".swf" or ".exe" movie file. On refusal the document stays as it was and
    // error holds the text to show.
    bool OpenDocument(const std::string& path, std::string& error);
    // Back to the empty document.
    void NewDocument();

    // Takes ownership of a parsed movie.
    void SetMovie(SWFMovieData::CMovie* movie);

    const std::string& GetPathName() const { return m_pathName; }
    const std::string& GetWorkingFile() const { return m_workingFile; }
    SWFMovieData::CMovie* GetMovie() const { return m_movie; }
    bool OpenedAsSWF() const { return m_openedAsSWF; }
    // The characters' preview files, deleted whenever the movie changes.
    CPreviewFiles& Previews() { return m_previews; }

private:
    void FreeMovie();
    void DeleteTempFiles();

    std::string m_pathName;
    std::string m_workingFile;
    SWFMovieData::CMovie* m_movie = nullptr;
    bool m_tempCopy = false;
    bool m_openedAsSWF = true;
    CPreviewFiles m_previews;
};

}  // namespace rwshell
