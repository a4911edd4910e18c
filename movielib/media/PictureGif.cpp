// GIF through giflib, record by record, so that no frame larger than the picture limit is
// ever allocated. The first frame is the picture, placed on the logical screen.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "PictureFormats.h"

namespace rwmedia {

namespace {

// A read cursor over the caller's bytes, which it does not own. `pos` never passes `size`, so
// `size - pos` is always what is left and cannot wrap.
struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int ReadGifBytes(GifFileType* gif, GifByteType* dst, int count)
{
    auto* src = static_cast<GifSource*>(gif->UserData);
    // A negative count becomes 0, and a request past the end is cut to the bytes left: with 3
    // left, asking for 10 copies 3 and returns 3. giflib takes a short count as a read error,
    // which is how cut-short data surfaces.
    const size_t n = std::min(size_t(count < 0 ? 0 : count), src->size - src->pos);
    std::memcpy(dst, src->data + src->pos, n);
    src->pos += n;
    return int(n);
}

class GifFile {
public:
    // giflib keeps the address of `source` as its user data and already reads the header through
    // it here, so the source must outlive this object. The handle is null when the header cannot
    // be read.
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
    // giflib puts the block's length in `ext[0]`, so the flags are in `ext[1]` and the index in
    // `ext[4]`. A control block with the flag clear resets the index to -1; other extensions leave
    // the earlier value.
    if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4) transparent = (ext[1] & 0x01) ? ext[4] : -1;
    // The remaining sub-blocks must be drained, or the next record type would be read from the
    // middle of this extension.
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
        // The transparent entry keeps its red, green and blue and loses only its alpha.
        out.palette.push_back(PackArgb(i == transparent ? 0 : 255, c.Red, c.Green, c.Blue));
    }
}

// The palette's colour of an index; false (and transparent black) past the palette.
bool PaletteColour(const PictureRaster& out, uint8_t index, uint32_t& colour)
{
    const bool known = index < out.palette.size();
    colour = known ? out.palette[index] : 0;
    return known;
}

// The screen before the frame: every pixel (and kept index) the background.
void FillBackground(uint8_t background, PictureRaster& out)
{
    uint32_t colour = 0;
    PaletteColour(out, background, colour);
    std::fill(out.pixels.begin(), out.pixels.end(), colour);
    // The index is stored even when it lies past the palette, where the pixel colour is 0.
    if (!out.indices.empty()) std::fill(out.indices.begin(), out.indices.end(), background);
}

// Reads the frame's rows onto the screen: pixels from the palette and, when the layout is
// kept, the indices. False when the data end early; `inPalette` is cleared by an index
// past the palette.
bool ReadFrameRows(GifFileType* gif, int left, int top, int width, int height, PictureRaster& out, bool& inPalette)
{
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    const bool interlaced = gif->Image.Interlace;
    const int passes = interlaced ? 4 : 1;
    const bool keepIndices = !out.indices.empty();
    for (int pass = 0; pass < passes; ++pass) {
        const int start = interlaced ? kStart[pass] : 0;
        const int step = interlaced ? kStep[pass] : 1;
        // Rows arrive in stream order and `y` is their place in the frame. An interlaced frame of
        // 10 rows comes as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
        for (int y = start; y < height; y += step) {
            // Each row is decoded before the screen test, because the compressed rows follow one
            // another and one off the screen cannot be skipped unread.
            if (DGifGetLine(gif, line.data(), width) == GIF_ERROR) return false;
            const int sy = top + y;
            if (sy < 0 || sy >= out.height) continue;
            for (int x = 0; x < width; ++x) {
                const int sx = left + x;
                if (sx < 0 || sx >= out.width) continue;
                const size_t at = size_t(sy) * size_t(out.width) + size_t(sx);
                const uint8_t index = line[size_t(x)];
                if (keepIndices) out.indices[at] = index;
                // The lookup stands left of `&&` so that it runs for every pixel on the screen;
                // the other way round, the first bad index would stop all later pixels from being
                // written.
                inPalette = PaletteColour(out, index, out.pixels[at]) && inPalette;
            }
        }
    }
    return true;
}

bool CoversScreen(const GifImageDesc& frame, const PictureRaster& out)
{
    return frame.Left <= 0 && frame.Top <= 0 && frame.Left + frame.Width >= out.width && frame.Top + frame.Height >= out.height;
}

}  // namespace

bool HasGifSignature(std::span<const uint8_t> data)
{
    // The size is tested before the bytes are compared. Four characters are enough to accept both
    // GIF87a and GIF89a.
    return data.size() >= 6 && std::memcmp(data.data(), "GIF8", 4) == 0;
}

// Walks the records until the first image, carrying the transparent index from the extensions
// before it, and returns once that frame is drawn. Data that end or fail before then give Empty.
DecodeStatus DecodeGif(std::span<const uint8_t> data, PictureRaster& out, SourceLayout layout)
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
        // The product is taken in 64 bits so it cannot overflow, and is checked before any row
        // buffer is allocated.
        if (frame.Width <= 0 || frame.Height <= 0 || uint64_t(frame.Width) * uint64_t(frame.Height) > kMaxPicturePixels) {
            return DecodeStatus::Empty;
        }
        // A screen side of 0 falls back to the frame's far edge: left 5 and width 20 give 25.
        const int screenW = gif->SWidth > 0 ? gif->SWidth : frame.Left + frame.Width;
        const int screenH = gif->SHeight > 0 ? gif->SHeight : frame.Top + frame.Height;
        if (!AllocateRaster(out, uint64_t(screenW), uint64_t(screenH), RasterFormat::Indexed8, layout)) return DecodeStatus::Empty;
        // The frame's own colour map wins over the screen's. The palette must be filled before the
        // background, which looks its colour up there.
        FillPalette(frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap, transparent, out);
        // With a transparent index, the area around the frame becomes see-through instead of
        // taking the screen's background colour.
        const uint8_t background = uint8_t(std::clamp(transparent >= 0 ? transparent : gif->SBackGroundColor, 0, 255));
        FillBackground(background, out);
        // Background left showing beside the frame counts as its index does.
        bool inPalette = background < out.palette.size() || CoversScreen(frame, out);
        const bool whole = ReadFrameRows(gif, frame.Left, frame.Top, frame.Width, frame.Height, out, inPalette);
        return whole && inPalette ? DecodeStatus::Complete : DecodeStatus::Partial;
    }
}

}  // namespace rwmedia
