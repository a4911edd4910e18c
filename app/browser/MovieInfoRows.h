// The values the movie information pane shows for a movie file: from its header when the
// header could be read, and the file's name, path and size in every case.
#pragma once

#include <cstdint>
#include <string>

namespace SWFMovieData {
class CMovieProperty;
}

namespace rwbrowser {

struct MovieInfoValues {
    std::string name;
    std::string path;
    std::string version;
    std::string compressed;
    std::string movieSize;
    std::string sceneSize;
    std::string frameRate;
    std::string frameCount;
    uint32_t background = 0xFFFFFF;  // 0x00BBGGRR
};

// header may be null (the header could not be read).
MovieInfoValues MakeMovieInfoValues(const SWFMovieData::CMovieProperty* header, const std::string& path);

// Whether the tags of an uncompressed movie image (header included) run past its end: a
// tag whose header or declared length reaches beyond the last byte. A movie cut short.
bool TagsRunPastEnd(const unsigned char* image, int64_t length);

// A colour 0x00BBGGRR as "0xrrggbb".
std::string FormatColourValue(uint32_t colour);

}  // namespace rwbrowser
