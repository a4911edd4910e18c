// Writing one extracted file: whole byte blocks, display texts with CR LF line ends, and
// pictures encoded as PNG or JPEG.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace SWFMovieData {
class CBitmapImage;
}

// Creates path (or empties the existing file) and writes the bytes. False when the file
// cannot be opened, a write fails or closing reports an error; a partial file may stay.
bool WriteExportFile(const std::string& path, const void* data, std::size_t length);

// The text with every line feed written as carriage return plus line feed.
std::string ToCrLfText(std::string_view text);

// The picture as a PNG with its alpha channel, or as a baseline JPEG (alpha dropped).
// False for a picture without pixels or when encoding fails.
bool EncodePicturePng(const SWFMovieData::CBitmapImage& picture, std::vector<unsigned char>& out);
bool EncodePictureJpeg(const SWFMovieData::CBitmapImage& picture, std::vector<unsigned char>& out);
