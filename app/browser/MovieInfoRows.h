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

// A colour 0x00BBGGRR as "0xrrggbb".
std::string FormatColourValue(uint32_t colour);

}  // namespace rwbrowser
