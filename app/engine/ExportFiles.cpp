/*
 * Produces the contents of extracted files and puts finished blocks on disk. The picture encoders
 * check that the pixel array matches the stated size and then fill a byte vector in memory, so a
 * failed encoding touches no file. WriteExportFile takes such a block, or script text or bytecode,
 * and reports success only after the target has been committed.
 */
#include "ExportFiles.h"

#include <png.h>

#include "FileIo.h"
#include "FilePaths.h"
#include "PictureFormats.h"
#include "ReplacingFile.h"
#include "SWFMovieData.h"

namespace {

// What the JPEG encoder uses when it is given no quality of its own.
constexpr int kDefaultJpegQuality = 75;

// The factors are widened before they are multiplied, so a large width and height cannot overflow
// int. The encoders index rows from width and height alone, so this equality is what keeps them
// inside the array.
bool HasPixels(const SWFMovieData::CBitmapImage& picture)
{
    return picture.width > 0 && picture.height > 0 &&
           picture.pixels.size() == static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
}

// libpng calls this for each block it has ready. The io pointer is the output vector that
// EncodePicturePng registered with png_set_write_fn.
void AppendPngBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A flush function has to be given even though a vector needs none: with a null one libpng falls
// back to its stdio flush, which would treat the io pointer as a FILE.
void FlushNothing(png_structp) {}

// One row of ARGB words as R, G, B, A bytes.
void ToRgbaRow(const uint32_t* argb, int width, std::vector<png_byte>& row)
{
    for (int x = 0; x < width; ++x) {
        // Alpha is in the top byte: 0x80FF4020 becomes the bytes FF, 40, 20, 80.
        const uint32_t p = argb[x];
        row[static_cast<std::size_t>(x) * 4 + 0] = static_cast<png_byte>(p >> 16);
        row[static_cast<std::size_t>(x) * 4 + 1] = static_cast<png_byte>(p >> 8);
        row[static_cast<std::size_t>(x) * 4 + 2] = static_cast<png_byte>(p);
        row[static_cast<std::size_t>(x) * 4 + 3] = static_cast<png_byte>(p >> 24);
    }
}

}  // namespace

bool WriteExportFile(const std::string& path, const void* data, std::size_t length)
{
    CReplacingFile target;
    if (!target.Open(path.c_str(), 0644))
        return false;
    // An empty block skips the write but still commits, so it gives an empty file and data may be
    // null.
    if (length != 0 && !target.Write(data, length))
        return false;
    return target.Commit();
}

std::string ToCrLfText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

bool EncodePicturePng(const SWFMovieData::CBitmapImage& picture, std::vector<unsigned char>& out)
{
    out.clear();
    if (!HasPixels(picture))
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(static_cast<std::size_t>(picture.width) * 4);
    // libpng reports errors by longjmp; nothing with a destructor is created below it.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        // This also serves the case where info could not be created, as libpng accepts a null info
        // here. The bytes collected before the error are dropped, so the caller never sees half a
        // PNG.
        png_destroy_write_struct(&png, &info);
        out.clear();
        return false;
    }
    png_set_write_fn(png, &out, AppendPngBytes, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
        ToRgbaRow(picture.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width),
                  picture.width, row);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool EncodePictureJpeg(const SWFMovieData::CBitmapImage& picture, std::vector<unsigned char>& out)
{
    out.clear();
    return HasPixels(picture) &&
           rwmedia::EncodeJpeg(picture.pixels.data(), picture.width, picture.height, kDefaultJpegQuality, out);
}
