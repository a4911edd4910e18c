/*
 * Switches the program from one movie file to another. OpenDocument does everything that can be
 * refused first, and only then frees the old movie and its temporary files and takes over the new
 * paths. The parsed movie arrives separately, through SetMovie.
 */
#include "Document.h"

#include "Brimcast.h"
#include "FilePaths.h"
#include "MovieFiles.h"
#include "StringTable.h"

#include <strings.h>
#include <unistd.h>

namespace rwshell {

CReelwrightDoc::~CReelwrightDoc()
{
    FreeMovie();
    DeleteTempFiles();
}

bool CReelwrightDoc::OpenDocument(const std::string& path, std::string& error)
{
    std::string ext = GetFileExtPart(path);
    // Both the extension, in either case, and the file's content must agree.
    bool isSwf = strcasecmp(ext.c_str(), "swf") == 0 && IsSWFFile(path.c_str());
    bool isProjector = !isSwf && strcasecmp(ext.c_str(), "exe") == 0 && IsProjectorFile(path.c_str());
    if (!isSwf && !isProjector) {
        error = FormatResString(IDS_INVALID_MOVIE, {path});
        return false;
    }
    std::string working = path;
    if (isProjector) {
        working = ExtractProjectorMovieBeside(path.c_str());
        if (working.empty()) {
            error = FormatResString(IDS_INVALID_MOVIE, {path});
            return false;
        }
    }
    FreeMovie();
    DeleteTempFiles();
    m_pathName = path;
    m_workingFile = working;
    m_tempCopy = isProjector;
    m_openedAsSWF = isSwf;
    return true;
}

void CReelwrightDoc::NewDocument()
{
    FreeMovie();
    DeleteTempFiles();
    m_pathName.clear();
    m_openedAsSWF = true;
}

void CReelwrightDoc::SetMovie(SWFMovieData::CMovie* movie)
{
    m_movie = movie;
}

void CReelwrightDoc::FreeMovie()
{
    DeleteMovie(m_movie);
    m_movie = nullptr;
}

void CReelwrightDoc::DeleteTempFiles()
{
    m_previews.DeleteAll();
    // Only a copy taken out of a projector is deleted; otherwise the working file is the user's
    // own movie.
    if (m_tempCopy && !m_workingFile.empty())
        unlink(m_workingFile.c_str());
    m_tempCopy = false;
    m_workingFile.clear();
}

}  // namespace rwshell
