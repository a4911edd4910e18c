/*
 * Decodes a movie's characters when they are first asked for and keeps the results by id. Shapes,
 * morphs, bitmaps, buttons and texts go through CachedOrDecoded, which remembers failures too;
 * fonts are kept the same way but as shared pointers. Text layouts draw on the font cache, and
 * recoloured bitmaps start from the decoded bitmap. Plain pointers handed out still belong to the
 * cache, while surfaces and fonts are shared with the caller. Gradients and recoloured surfaces
 * are limited in number and dropped when the limit is reached.
 */
#include "CharacterCache.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "PictureCodec.h"
#include "SWFTags.h"
#include "swf/codecs/ButtonCodec.h"
#include "swf/codecs/EditTextCodec.h"
#include "swf/io/BitStream.h"

namespace rwplayer {

namespace {


// Testing kind and body together lets callers dereference the body without a check and keeps a
// decoder from being given another kind's data.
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
    case kTagDefineBitsJPEG4: return rwmedia::PictureTagKind::BitsJpeg4;
    case kTagDefineBitsLossless: return rwmedia::PictureTagKind::BitsLossless;
    case kTagDefineBitsLossless2: return rwmedia::PictureTagKind::BitsLossless2;
    default: return std::nullopt;
    }
}

// What a colour transform makes of each value 0..255 of one channel.
std::array<uint8_t, 256> ChannelTable(float mult, float add)
{
    std::array<uint8_t, 256> table;
    // Rounds first, then clamps, because the narrowing cast would wrap: with a factor of 2, 200
    // becomes 400 and is held at 255. With a factor of 0.5 and 10 added, 101 gives 60.5 and rounds
    // to 61.
    for (int v = 0; v < 256; ++v)
        table[static_cast<size_t>(v)] = static_cast<uint8_t>(std::clamp(std::lround(v * mult + add), 0L, 255L));
    return table;
}

bool SameTransform(const SWFColorTransform& a, const SWFColorTransform& b)
{
    // The comparison is exact, so a kept surface is reused only for the very same factors and
    // offsets.
    return a.redMult == b.redMult && a.greenMult == b.greenMult && a.blueMult == b.blueMult &&
           a.alphaMult == b.alphaMult && a.redAdd == b.redAdd && a.greenAdd == b.greenAdd && a.blueAdd == b.blueAdd &&
           a.alphaAdd == b.alphaAdd;
}

}  // namespace

std::shared_ptr<cairo_surface_t> MakeSurface(const BitmapImage& image, const SWFColorTransform* transform)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    // Ownership is taken before the status check because cairo returns an error surface rather
    // than null, and that has to be destroyed as well.
    std::shared_ptr<cairo_surface_t> owned(surface, cairo_surface_destroy);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    // Cairo requires a flush before its pixels are touched directly and a dirty mark afterwards;
    // otherwise it may go on using stale contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Each channel through a table of what the transform makes of its 256 values.
    const SWFColorTransform identity;
    const SWFColorTransform& t = transform != nullptr ? *transform : identity;
    const std::array<uint8_t, 256> alpha = ChannelTable(t.alphaMult, t.alphaAdd), red = ChannelTable(t.redMult, t.redAdd),
                                   green = ChannelTable(t.greenMult, t.greenAdd), blue = ChannelTable(t.blueMult, t.blueAdd);
    for (int y = 0; y < image.height; ++y) {
        // Rows of the surface are a stride apart, which can exceed the width, while the source
        // pixels are packed without padding.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
            // The alpha used below is the transformed one, so a fade also scales the colours.
            const uint32_t a = alpha[p >> 24], r = red[(p >> 16) & 0xFF], g = green[(p >> 8) & 0xFF], b = blue[p & 0xFF];
            // ARGB32 stores colours multiplied by alpha. Adding 127 rounds the division: colour 50
            // at alpha 100 gives 5127 / 255 = 20, where plain truncation would give 19.
            row[x] = a << 24 | (r * a + 127) / 255 << 16 | (g * a + 127) / 255 << 8 | (b * a + 127) / 255;
        }
    }
    cairo_surface_mark_dirty(surface);
    return owned;
}

namespace {

// Button records up to their end byte; false when the body ended inside them.
bool ReadButtonRecords(CSWFBitStream& s, bool second, size_t length, std::vector<ButtonPart>& parts)
{
    while (!s.AtEnd()) {
        const uint8_t flags = s.ReadUI8();
        // A zero flags byte is the end mark, and reaching it is the only way to return true.
        if (flags == 0)
            return true;
        ButtonPart part;
        part.states = flags & kButtonStateMask;
        part.characterId = s.ReadUI16();
        part.depth = s.ReadUI16();
        s.ReadMatrix(part.matrix);
        // The matrix is packed in bits, and the next field starts on a whole byte.
        s.AlignByte();
        // Only DefineButton2 records carry these fields, and they must be read in this order even
        // when the record is dropped later, or the next one would start at the wrong place.
        if (second) {
            s.ReadCXForm(part.colorTransform, true);
            s.AlignByte();
            if (flags & kButtonHasFilterList) {
                std::vector<DisplayFilter> filters;
                // The length of an unreadable filter list is unknown, so nothing after it can be
                // located. Parts already collected stay in the list.
                if (!ReadFilterList(s, filters))
                    return false;
                part.filters = std::make_shared<const std::vector<DisplayFilter>>(std::move(filters));
            }
            if (flags & kButtonHasBlendMode)
                part.blendMode = s.ReadUI8();
        }
        // A position beyond the body means this record was cut short, so it is not added. One that
        // ends exactly on the last byte is kept.
        if (s.AtEnd() && s.BitPosition() > static_cast<uint64_t>(length) * 8)
            return false;
        // A record that belongs to no state is left out, but only after its bytes have been
        // consumed.
        if (part.states != 0)
            parts.push_back(part);
    }
    return false;
}

// The condition-action blocks of a DefineButton2 from offset on: each gives its size (0
// for the last, which runs to the end of the body).
std::vector<ButtonAction> ReadConditionActions(const uint8_t* body, size_t length, size_t offset)
{
    std::vector<ButtonAction> actions;
    // A block starts with four bytes: a little-endian size, the conditions, and a byte whose upper
    // seven bits are the key.
    while (offset + 4 <= length) {
        const size_t size = static_cast<size_t>(body[offset] | (body[offset + 1] << 8));
        // A size larger than what remains is cut to the end of the body. Comparing with length -
        // offset cannot wrap, since the loop condition keeps offset within length.
        const size_t end = size == 0 || size > length - offset ? length : offset + size;
        // A size of 1 to 3 would end inside the header and give the vector a reversed range.
        // Stopping here also guarantees that offset moves forward on each pass.
        if (end < offset + 4)
            break;
        // The shift drops the lowest bit, which is not part of the key: 0x1A gives 13, the number
        // ButtonKeyCode returns for enter.
        actions.push_back({body[offset + 2], std::vector<uint8_t>(body + offset + 4, body + end),
                           static_cast<uint8_t>(body[offset + 3] >> 1)});
        if (size == 0)
            break;
        offset = end;
    }
    return actions;
}

}  // namespace

uint8_t ButtonKeyCode(int code, int ascii)
{
    // Left, right, home, end, insert, delete, backspace, enter, up, down, page up, page down,
    // tab and escape have codes of their own; other keys go by their character.
    constexpr std::pair<int, uint8_t> kSpecial[] = {{37, 1}, {39, 2}, {36, 3}, {35, 4}, {45, 5}, {46, 6}, {8, 8},
                                                    {13, 13}, {38, 14}, {40, 15}, {33, 16}, {34, 17}, {9, 18}, {27, 19}};
    // The table is searched by key code before the character is considered, because tab, enter,
    // backspace and escape have characters below 32 and would otherwise give 0, meaning no key.
    for (const auto& [key, special] : kSpecial)
        if (key == code)
            return special;
    return ascii >= 32 && ascii < 128 ? static_cast<uint8_t>(ascii) : 0;
}

ButtonDefinition ReadButton(int tagCode, const uint8_t* body, size_t length)
{
    ButtonDefinition button;
    const bool second = tagCode == kTagDefineButton2;
    CSWFBitStream s(body, static_cast<int64_t>(length));
    // Skips the fields before the records: the id alone (2 bytes), or the id, a flags byte and the
    // action offset (5 bytes).
    s.SkipBytes(second ? 5 : 2);
    const bool complete = ReadButtonRecords(s, second, length, button.parts);
    // Parts come out from the lowest depth up, and the stable sort leaves parts of equal depth in
    // file order.
    std::stable_sort(button.parts.begin(), button.parts.end(),
                     [](const ButtonPart& a, const ButtonPart& b) { return a.depth < b.depth; });
    if (second && length >= 5) {
        // The offset counts from its own position at byte 3, so a stored 20 points to byte 23;
        // zero means there are no actions. It finds them even if the records were cut short.
        const size_t actionOffset = static_cast<size_t>(body[3] | (body[4] << 8));
        if (actionOffset != 0)
            button.actions = ReadConditionActions(body, length, 3 + actionOffset);
    } else if (!second && complete) {
        // DefineButton's one action block runs on release.
        const auto start = static_cast<size_t>(s.BytePosition());
        if (start < length)
            button.actions.push_back({kConditionRelease, std::vector<uint8_t>(body + start, body + length)});
    }
    return button;
}

namespace {

// The entry of id, decoded by decode(def) the first time (and kept empty when the id names
// no character of that kind, so a missing one is not looked for again).
template <class T, class Decode>
const T* CachedOrDecoded(std::unordered_map<uint16_t, std::unique_ptr<T>>& cache, const MovieDefinition& movie,
                         uint16_t id, CharacterKind kind, Decode decode)
{
    // The map holds unique pointers, so a returned object keeps its address when later insertions
    // rehash the map. A null entry is a remembered failure.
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
    // Other statuses are accepted as long as there are pixels, so the raster decides rather than
    // the status alone.
    if (status == rwmedia::DecodeStatus::Empty || raster.empty())
        return nullptr;
    auto image = std::make_unique<BitmapImage>();
    image->width = raster.width;
    image->height = raster.height;
    image->pixels = std::move(raster.pixels);
    // These formats have no alpha of their own. The top byte is made opaque, because MakeSurface
    // would multiply the colours by whatever stands there, and zero would make them vanish.
    if (raster.format == rwmedia::RasterFormat::Rgb32 || raster.format == rwmedia::RasterFormat::Rgb555)
        for (uint32_t& p : image->pixels)
            p |= 0xFF000000u;
    image->surface = MakeSurface(*image, nullptr);
    // A bitmap without a surface counts as a failure, so callers that get an image can rely on its
    // surface.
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
    // The JPEG tables belong to the movie as a whole rather than to one picture, so they are
    // passed along with the definition.
    return CachedOrDecoded(m_bitmaps, m_movie, id, CharacterKind::Bitmap,
                           [this](const CharacterDef& def) { return DecodeBitmap(def, m_movie.jpegTables); });
}

std::shared_ptr<cairo_surface_t> CharacterCache::RecolouredBitmap(uint16_t id, const SWFColorTransform& transform,
                                                                   size_t& budget)
{
    const BitmapImage* image = Bitmap(id);
    if (image == nullptr)
        return nullptr;
    std::vector<Recoloured>& kept = m_recoloured[id];
    auto it = std::find_if(kept.begin(), kept.end(), [&](const Recoloured& r) { return SameTransform(r.transform, transform); });
    if (it == kept.end()) {
        // The budget counts pixels of newly made surfaces, and a kept surface costs nothing. With
        // 8000 left, a 100 x 50 bitmap takes 5000, and another new transform of it is then refused
        // with null.
        if (image->pixels.size() > budget)
            return nullptr;
        budget -= image->pixels.size();
        std::shared_ptr<cairo_surface_t> surface = MakeSurface(*image, &transform);
        if (!surface)
            return nullptr;
        // The last entry is the one unused for longest, as hits and new surfaces move to the
        // front. A caller still holding the dropped surface keeps it alive through its shared
        // pointer.
        if (kept.size() >= kRecolouredPerBitmap)
            kept.pop_back();
        kept.insert(kept.begin(), {transform, std::move(surface)});
        return kept.front().surface;
    }
    // The latest first, so that a bitmap shown under a few transforms in turn keeps them all.
    std::rotate(kept.begin(), it, it + 1);
    return kept.front().surface;
}

const ButtonDefinition* CharacterCache::Button(uint16_t id)
{
    return CachedOrDecoded(m_buttons, m_movie, id, CharacterKind::Button, [](const CharacterDef& def) {
        return std::make_unique<ButtonDefinition>(ReadButton(def.tagCode, def.body->data(), def.body->size()));
    });
}

std::shared_ptr<const FontGlyphs> CharacterCache::Font(uint16_t id)
{
    auto it = m_fonts.find(id);
    if (it == m_fonts.end()) {
        const CharacterDef* def = FindWithBody(m_movie, id, CharacterKind::Font);
        std::shared_ptr<const FontGlyphs> font;
        if (def != nullptr)
            font = ReadFontGlyphs(def->tagCode, def->body->data(), def->body->size(), m_movie.version);
        // A missing or unreadable font is stored as null, so it is not parsed again on the next
        // request.
        it = m_fonts.emplace(id, std::move(font)).first;
    }
    return it->second;
}

std::shared_ptr<const FontGlyphs> CharacterCache::FontNamed(const std::string& name, bool bold, bool italic)
{
    auto sameName = [&](const std::string& other) {
        // The form with both ends makes names of different length unequal. The casts are needed
        // because tolower is undefined for negative char values.
        return std::equal(name.begin(), name.end(), other.begin(), other.end(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                      std::tolower(static_cast<unsigned char>(b)); });
    };
    // The lowest id of that name and style wins, so the choice does not depend on map order.
    std::shared_ptr<const FontGlyphs> best;
    uint16_t bestId = 0;
    for (const auto& [id, def] : m_movie.characters) {
        // Once a match is found, higher ids are skipped before Font is called, which saves
        // decoding them.
        if (def.kind != CharacterKind::Font || (best && id > bestId))
            continue;
        std::shared_ptr<const FontGlyphs> font = Font(id);
        // A font without glyphs is passed over even if name and style match, since there is
        // nothing in it to draw with.
        if (font && !font->glyphs.empty() && font->bold == bold && font->italic == italic && sameName(font->name)) {
            best = std::move(font);
            bestId = id;
        }
    }
    return best;
}

std::shared_ptr<cairo_surface_t> CharacterCache::VideoFrame(uint16_t id, int frame, int& maxDecodes)
{
    auto frames = m_movie.videoFrames.find(id);
    if (frames == m_movie.videoFrames.end())
        return nullptr;
    auto it = m_videos.find(id);
    if (it == m_videos.end()) {
        const CharacterDef* def = FindWithBody(m_movie, id, CharacterKind::Video);
        // Bytes up to index 9 are read below, so a shorter body is refused. Unlike in
        // CachedOrDecoded, this failure is not stored and is tested again on the next call.
        if (def == nullptr || def->body->size() < 10)
            return nullptr;
        const std::vector<uint8_t>& body = *def->body;
        // Both sizes are little-endian: bytes 0x40 0x01 give 320.
        const int width = body[4] | body[5] << 8, height = body[6] | body[7] << 8;
        auto configuration = m_movie.videoConfigurations.find(id);
        // One decoder per video is kept between calls, so its state carries over from one frame
        // request to the next. A video without a configuration entry gets an empty one.
        it = m_videos
                 .emplace(id, std::make_unique<VideoDecoder>(body[9], width, height, m_movie.frameRate,
                                                             configuration != m_movie.videoConfigurations.end()
                                                                 ? configuration->second
                                                                 : std::vector<uint8_t>{}))
                 .first;
    }
    return it->second->FrameAt(frame, frames->second, maxDecodes);
}

const TextLayout* CharacterCache::Text(uint16_t id)
{
    // The kind is looked up first because editable and static texts share one cache, while
    // CachedOrDecoded accepts a single kind. Characters of other kinds fall through to the static
    // branch, which stores null for them.
    const CharacterDef* def = m_movie.Find(id);
    if (def == nullptr)
        return nullptr;
    if (def->kind == CharacterKind::EditText) {
        return CachedOrDecoded(m_texts, m_movie, id, CharacterKind::EditText, [this](const CharacterDef& edit) {
            const EditTextFields fields = ReadEditTextFields(edit.body->data(), edit.body->size(), m_movie.version);
            // The font id is used only when its flag is set. The layout also receives a lookup by
            // name, and both ways end in the same font cache.
            const bool hasFont = (fields.flags & kEditHasFont) != 0;
            return std::make_unique<TextLayout>(
                LayOutEditText(fields, hasFont ? Font(fields.fontId) : nullptr,
                               [this](const std::string& name, bool bold, bool italic) { return FontNamed(name, bold, italic); }));
        });
    }
    return CachedOrDecoded(m_texts, m_movie, id, CharacterKind::Text, [this](const CharacterDef& text) {
        return std::make_unique<TextLayout>(ReadStaticText(text.tagCode == kTagDefineText2, text.body->data(),
                                                           text.body->size(), [this](uint16_t fontId) { return Font(fontId); }));
    });
}

cairo_pattern_t* CharacterCache::KeptGradient(const std::string& key) const
{
    // The pointer is borrowed: a caller that needs it after a later KeepGradient must take its own
    // reference, since that call may drop the entry.
    auto it = m_gradients.find(key);
    return it != m_gradients.end() ? it->second.get() : nullptr;
}

void CharacterCache::KeepGradient(const std::string& key, cairo_pattern_t* pattern)
{
    // At the limit the whole map is emptied instead of choosing one entry to drop, and gradients
    // still needed have to be kept anew.
    if (m_gradients.size() >= kKeptGradients)
        m_gradients.clear();
    // The cache takes a reference of its own, so the caller still has to release the one it holds.
    m_gradients[key] = std::shared_ptr<cairo_pattern_t>(cairo_pattern_reference(pattern), cairo_pattern_destroy);
}

}  // namespace rwplayer
