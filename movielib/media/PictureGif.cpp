// GIF through giflib, record by record, so that no frame larger than the picture limit is
// ever allocated. The first frame is the picture, placed on the logical screen.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "PictureFormats.h"

namespace rwmedia {

namespace {

struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int ReadGifBytes(GifFileType* gif, GifByteType* dst, int count)
{
    auto* src = static_cast<GifSource*>(gif->UserData);
    const size_t n = std::min(size_t(count < 0 ? 0 : count), src->size - src->pos);
    std::memcpy(dst, src->data + src->pos, n);
    src->pos += n;
    return int(n);
}

class GifFile {
public:
    explicit GifFile(GifSource& source) { m_gif = DGifOpen(&source, ReadGifBytes, &m_error); }
    ~GifFile()
    {
        if (m_gif != nullptr) DGifCloseFile(m_gif, &m_error);
    }
    GifFile(const GifFile&) = delete;
    GifFile& operator=(const GifFile&) = delete;
    GifFileType* get() const { return m_gif; }

private:
    GifFileType* m_gif = nullptr;
    int m_error = 0;
};

// The transparent index of a graphic control extension, or -1.
int ReadTransparentIndex(GifFileType* gif, int current)
{
    int code = 0;
    GifByteType* ext = nullptr;
    if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return current;
    int transparent = current;
    if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4) transparent = (ext[1] & 0x01) ? ext[4] : -1;
    while (ext != nullptr) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) break;
    }
    return transparent;
}

void FillPalette(const ColorMapObject* map, int transparent, PictureRaster& out)
{
    out.palette.clear();
    if (map == nullptr || map->Colors == nullptr) return;
    const int count = std::clamp(map->ColorCount, 0, 256);
    for (int i = 0; i < count; ++i) {
        const GifColorType& c = map->Colors[i];
        out.palette.push_back(PackArgb(i == transparent ? 0 : 255, c.Red, c.Green, c.Blue));
    }
}

// Reads the frame's rows into the screen-sized index plane. False when the data ends early.
bool ReadFrameIndices(GifFileType* gif, int left, int top, int width, int height, PictureRaster& out)
{
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    const bool interlaced = gif->Image.Interlace;
    const int passes = interlaced ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = interlaced ? kStart[pass] : 0;
        const int step = interlaced ? kStep[pass] : 1;
        for (int y = start; y < height; y += step) {
            if (DGifGetLine(gif, line.data(), width) == GIF_ERROR) return false;
            const int sy = top + y;
            if (sy < 0 || sy >= out.height) continue;
            for (int x = 0; x < width; ++x) {
                const int sx = left + x;
                if (sx >= 0 && sx < out.width) out.indices[size_t(sy) * size_t(out.width) + size_t(sx)] = line[size_t(x)];
            }
        }
    }
    return true;
}

}  // namespace

bool HasGifSignature(std::span<const uint8_t> data)
{
    return data.size() >= 6 && std::memcmp(data.data(), "GIF8", 4) == 0;
}

DecodeStatus DecodeGif(std::span<const uint8_t> data, PictureRaster& out)
{
    out.clear();
    GifSource source{data.data(), data.size(), 0};
    GifFile file(source);
    GifFileType* gif = file.get();
    if (gif == nullptr) return DecodeStatus::Empty;
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE) return DecodeStatus::Empty;
        if (type == EXTENSION_RECORD_TYPE) {
            transparent = ReadTransparentIndex(gif, transparent);
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return DecodeStatus::Empty;
        const GifImageDesc& frame = gif->Image;
        if (frame.Width <= 0 || frame.Height <= 0 || uint64_t(frame.Width) * uint64_t(frame.Height) > kMaxPicturePixels) {
            return DecodeStatus::Empty;
        }
        const int screenW = gif->SWidth > 0 ? gif->SWidth : frame.Left + frame.Width;
        const int screenH = gif->SHeight > 0 ? gif->SHeight : frame.Top + frame.Height;
        if (!AllocateRaster(out, uint64_t(screenW), uint64_t(screenH), RasterFormat::Indexed8)) return DecodeStatus::Empty;
        FillPalette(frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap, transparent, out);
        const int background = transparent >= 0 ? transparent : gif->SBackGroundColor;
        out.indices.assign(out.pixels.size(), uint8_t(std::clamp(background, 0, 255)));
        const bool whole = ReadFrameIndices(gif, frame.Left, frame.Top, frame.Width, frame.Height, out);
        bool inPalette = true;
        for (size_t i = 0; i < out.indices.size(); ++i) {
            const uint8_t index = out.indices[i];
            if (index < out.palette.size()) {
                out.pixels[i] = out.palette[index];
            } else {
                inPalette = false;
            }
        }
        return whole && inPalette ? DecodeStatus::Complete : DecodeStatus::Partial;
    }
}

}  // namespace rwmedia
