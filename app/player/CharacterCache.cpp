#include "CharacterCache.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "PictureCodec.h"
#include "SWFTags.h"
#include "swf/io/BitStream.h"

namespace rwplayer {

namespace {

// Button record flags: the states a record shows in, and the extras of DefineButton2.
enum ButtonRecordFlag : uint8_t {
    kButtonStateUp = 0x01,
    kButtonHasFilterList = 0x10,
    kButtonHasBlendMode = 0x20,
};

const CharacterDef* FindWithBody(const MovieDefinition& movie, uint16_t id, CharacterKind kind)
{
    const CharacterDef* def = movie.Find(id);
    return def != nullptr && def->kind == kind && def->body ? def : nullptr;
}

std::optional<rwmedia::PictureTagKind> PictureKindOf(int tagCode)
{
    switch (tagCode) {
    case kTagDefineBits: return rwmedia::PictureTagKind::Bits;
    case kTagDefineBitsJPEG2: return rwmedia::PictureTagKind::BitsJpeg2;
    case kTagDefineBitsJPEG3: return rwmedia::PictureTagKind::BitsJpeg3;
    case kTagDefineBitsLossless: return rwmedia::PictureTagKind::BitsLossless;
    case kTagDefineBitsLossless2: return rwmedia::PictureTagKind::BitsLossless2;
    default: return std::nullopt;
    }
}

uint8_t Transformed(uint8_t value, float mult, float add)
{
    return static_cast<uint8_t>(std::clamp(std::lround(value * mult + add), 0L, 255L));
}

// Skips a filter list of a button record (the player draws no filters yet).
void SkipFilterList(CSWFBitStream& s)
{
    const unsigned count = s.ReadUI8();
    for (unsigned i = 0; i < count && !s.AtEnd(); ++i) {
        const unsigned type = s.ReadUI8();
        // Fixed sizes of the filters after their type byte; gradient filters have a count.
        static constexpr int kFixedSize[] = {15, 22, 27, 22, -1, 23, 24, -1};
        if (type >= std::size(kFixedSize))
            return;
        if (kFixedSize[type] >= 0) {
            s.SkipBytes(static_cast<uint64_t>(kFixedSize[type]));
            continue;
        }
        const unsigned colours = s.ReadUI8();
        s.SkipBytes(colours * 5u + 19u);
    }
}

}  // namespace

std::shared_ptr<cairo_surface_t> MakeSurface(const BitmapImage& image, const SWFColorTransform* transform)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    std::shared_ptr<cairo_surface_t> owned(surface, cairo_surface_destroy);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
            uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (transform != nullptr) {
                a = Transformed(static_cast<uint8_t>(a), transform->alphaMult, transform->alphaAdd);
                r = Transformed(static_cast<uint8_t>(r), transform->redMult, transform->redAdd);
                g = Transformed(static_cast<uint8_t>(g), transform->greenMult, transform->greenAdd);
                b = Transformed(static_cast<uint8_t>(b), transform->blueMult, transform->blueAdd);
            }
            row[x] = a << 24 | (r * a + 127) / 255 << 16 | (g * a + 127) / 255 << 8 | (b * a + 127) / 255;
        }
    }
    cairo_surface_mark_dirty(surface);
    return owned;
}

std::vector<ButtonPart> ReadButtonUpState(int tagCode, const uint8_t* body, size_t length)
{
    std::vector<ButtonPart> parts;
    const bool second = tagCode == kTagDefineButton2;
    CSWFBitStream s(body, static_cast<int64_t>(length));
    s.SkipBytes(second ? 5 : 2);
    while (!s.AtEnd()) {
        const uint8_t flags = s.ReadUI8();
        if (flags == 0)
            break;
        ButtonPart part;
        part.characterId = s.ReadUI16();
        part.depth = s.ReadUI16();
        s.ReadMatrix(part.matrix);
        if (second) {
            s.ReadCXForm(part.colorTransform, true);
            s.AlignByte();
            if (flags & kButtonHasFilterList)
                SkipFilterList(s);
            if (flags & kButtonHasBlendMode)
                s.ReadUI8();
        }
        if (s.AtEnd() && s.BitPosition() > static_cast<uint64_t>(length) * 8)
            break;
        if (flags & kButtonStateUp)
            parts.push_back(part);
    }
    std::stable_sort(parts.begin(), parts.end(), [](const ButtonPart& a, const ButtonPart& b) { return a.depth < b.depth; });
    return parts;
}

namespace {

// The entry of id, decoded by decode(def) the first time (and kept empty when the id names
// no character of that kind, so a missing one is not looked for again).
template <class T, class Decode>
const T* CachedOrDecoded(std::unordered_map<uint16_t, std::unique_ptr<T>>& cache, const MovieDefinition& movie,
                         uint16_t id, CharacterKind kind, Decode decode)
{
    auto it = cache.find(id);
    if (it == cache.end()) {
        const CharacterDef* def = FindWithBody(movie, id, kind);
        it = cache.emplace(id, def != nullptr ? decode(*def) : nullptr).first;
    }
    return it->second.get();
}

std::unique_ptr<BitmapImage> DecodeBitmap(const CharacterDef& def, const std::vector<uint8_t>& jpegTables)
{
    const auto kind = PictureKindOf(def.tagCode);
    if (!kind)
        return nullptr;
    rwmedia::PictureRaster raster;
    const auto status = rwmedia::ReadPictureBody(*kind, *def.body, jpegTables, raster);
    if (status == rwmedia::DecodeStatus::Empty || raster.empty())
        return nullptr;
    auto image = std::make_unique<BitmapImage>();
    image->width = raster.width;
    image->height = raster.height;
    image->pixels = std::move(raster.pixels);
    if (raster.format == rwmedia::RasterFormat::Rgb32 || raster.format == rwmedia::RasterFormat::Rgb555)
        for (uint32_t& p : image->pixels)
            p |= 0xFF000000u;
    image->surface = MakeSurface(*image, nullptr);
    return image->surface ? std::move(image) : nullptr;
}

}  // namespace

const DrawableShape* CharacterCache::Shape(uint16_t id)
{
    return CachedOrDecoded(m_shapes, m_movie, id, CharacterKind::Shape, [](const CharacterDef& def) {
        return std::make_unique<DrawableShape>(
            MakeDrawable(ReadShapeGeometry(def.tagCode, def.body->data(), def.body->size())));
    });
}

const MorphGeometry* CharacterCache::Morph(uint16_t id)
{
    return CachedOrDecoded(m_morphs, m_movie, id, CharacterKind::MorphShape, [](const CharacterDef& def) {
        return std::make_unique<MorphGeometry>(ReadMorphGeometry(def.tagCode, def.body->data(), def.body->size()));
    });
}

const BitmapImage* CharacterCache::Bitmap(uint16_t id)
{
    return CachedOrDecoded(m_bitmaps, m_movie, id, CharacterKind::Bitmap,
                           [this](const CharacterDef& def) { return DecodeBitmap(def, m_movie.jpegTables); });
}

const std::vector<ButtonPart>* CharacterCache::ButtonUpState(uint16_t id)
{
    return CachedOrDecoded(m_buttons, m_movie, id, CharacterKind::Button, [](const CharacterDef& def) {
        return std::make_unique<std::vector<ButtonPart>>(
            ReadButtonUpState(def.tagCode, def.body->data(), def.body->size()));
    });
}

}  // namespace rwplayer
