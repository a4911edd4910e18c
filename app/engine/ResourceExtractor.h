// Writes one character of the movie to a file in the format chosen for its kind: a
// picture as PNG or JPEG, a text as plain text, a video as FLV, or a one-character movie.
#pragma once

#include <string>

namespace SWFMovieData {
class CMovie;
class CPicture;
class CSound;
class CTextField;
class CVideo;
}

// The format chosen for each kind of resource.
enum class ExportFormat : int {
    kNative = 0,          // the kind's own format (PNG/JPEG, text, MP3/WAV, FLV)
    kCharacterMovie = 1,  // a movie holding only that character
};

// The format of script nodes.
enum class ScriptFormat : int {
    kSource = 0,    // the decompiled ActionScript text (".as")
    kByteCode = 1,  // the raw bytecode block (".bin")
};

struct CExportFormats {
    ExportFormat image = ExportFormat::kNative;
    ExportFormat text = ExportFormat::kNative;
    ExportFormat sound = ExportFormat::kNative;
    ExportFormat video = ExportFormat::kNative;
    ScriptFormat action = ScriptFormat::kSource;
};

class CSWFResExtractor {
public:
    // symbolIndex: the 1-based position of the character in the movie's symbol list.
    CSWFResExtractor(SWFMovieData::CMovie* movie, int symbolIndex, const CExportFormats& formats);
    virtual ~CSWFResExtractor() = default;

    // Writes the character to path plus the extension of the format it is written in.
    // False, with nothing written, for an index outside the list, an empty slot or a kind
    // that has no file; false when the file cannot be written.
    virtual bool Extract(const std::string& path);

    bool ExtractPicture(const std::string& path, const SWFMovieData::CPicture& picture);
    bool ExtractText(const std::string& path, const SWFMovieData::CTextField& text);
    bool ExtractSound(const std::string& path, SWFMovieData::CSound& sound);
    bool ExtractVideo(const std::string& path, SWFMovieData::CVideo& video);
    bool ExtractOther(const std::string& path);
    // The one-character movie of the symbol at fullPath.
    bool WriteCharacterMovie(int symbolIndex, const std::string& fullPath);

private:
    bool WriteMovieOf(const std::string& path);

    SWFMovieData::CMovie* m_movie;
    int m_symbolIndex;
    CExportFormats m_formats;
};

// Whether the character gives no file in the chosen formats because it holds nothing: a
// video without frame data (a stream the movie fills from outside) in its own format.
bool HoldsNothingToWrite(SWFMovieData::CMovie* movie, int symbolIndex, const CExportFormats& formats);

// The frames per second of a video's stream (numerator over denominator, in single
// precision); 0 for a video without stream data or with a denominator of 0.
float GetVideoFrameRate(const SWFMovieData::CVideo& video);
