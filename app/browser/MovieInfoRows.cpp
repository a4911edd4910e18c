/*
 * Turns a movie file's path and parsed header into display strings, and walks the bytes of a raw
 * movie image to see whether its tags fit. MakeMovieInfoValues fills the path-based values first,
 * so a null header still yields those and leaves the rest at their defaults. TagsRunPastEnd needs
 * only the bytes and shares no state with the other functions.
 */
#include "MovieInfoRows.h"

#include <sys/stat.h>

#include <cstdio>

#include "BrowserTexts.h"
#include "FilePaths.h"
#include "SWFMovieData.h"
#include "StringTable.h"

namespace rwbrowser {

using namespace rwshell;

namespace {

// The file's length; false when it cannot be read.
bool ReadFileLength(const std::string& path, uint32_t& length)
{
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // The size field holds 32 bits; longer files show their length modulo 2^32.
    length = static_cast<uint32_t>(info.st_size);
    return true;
}

}  // namespace

MovieInfoValues MakeMovieInfoValues(const SWFMovieData::CMovieProperty* header, const std::string& path)
{
    MovieInfoValues values;
    values.name = GetFileNamePart(path);
    values.path = path;
    if (uint32_t length = 0; ReadFileLength(path, length))
        values.movieSize = FormatIntText(IDS_MOVIE_SIZE_BYTES, length);
    if (header == nullptr)
        return values;
    values.version = std::to_string(header->version);
    values.compressed = rwshell::YesNoText(header->compressed != 0);
    // Stage sizes are held in twips, 20 to the pixel: a width of 11000 shows as 550.
    values.sceneSize = FormatIntPairText(IDS_SCENE_SIZE_PIXELS, header->width / 20, header->height / 20);
    values.frameRate = FormatDoubleText(IDS_FRAME_RATE_FPS, header->frameRate);
    values.frameCount = std::to_string(header->frameCount);
    values.background = header->background;
    return values;
}

std::string FormatColourValue(uint32_t colour)
{
    char text[16];
    // The low byte is red and is printed first, so 0x00336699 gives "0x996633".
    std::snprintf(text, sizeof text, "0x%02x%02x%02x", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    return text;
}

bool TagsRunPastEnd(const unsigned char* image, int64_t length)
{
    constexpr int64_t kFileHeader = 8;
    if (image == nullptr || length <= kFileHeader)
        return false;
    // The stage rectangle's bit fields, then the frame rate and count.
    const int64_t rectBytes = (5 + 4 * (image[kFileHeader] >> 3) + 7) / 8;
    // The rectangle is 5 bits plus four equal fields, rounded up to whole bytes: with 15-bit
    // fields, 65 bits take 9 bytes and the tags start at 8 + 9 + 4 = 21.
    int64_t at = kFileHeader + rectBytes + 4;
    while (at < length) {
        if (length - at < 2)
            return true;
        // The low six bits are the length and the rest the tag code: 0x0243 is code 9 with 3
        // bytes. A length of 0x3F means that a four-byte length follows.
        const unsigned field = image[at] | static_cast<unsigned>(image[at + 1]) << 8;
        int64_t tagLength = field & 0x3F;
        at += 2;
        if (tagLength == 0x3F) {
            if (length - at < 4)
                return true;
            // The top byte is widened before its shift so that a length of 2^31 or more stays
            // positive.
            tagLength = image[at] | image[at + 1] << 8 | image[at + 2] << 16 | static_cast<int64_t>(image[at + 3]) << 24;
            at += 4;
        }
        if (tagLength > length - at)
            return true;
        if ((field >> 6) == 0)
            return false;   // End
        at += tagLength;
    }
    return false;
}

}  // namespace rwbrowser
