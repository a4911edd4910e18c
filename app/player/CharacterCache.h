// The characters the renderer draws, decoded from their tag bodies the first time they are
// drawn and kept for the movie's lifetime: shapes with their stitched paths, morph shapes,
// bitmaps as cairo image surfaces, the records and actions of buttons, fonts' glyphs, texts laid out and
// video decoders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "DisplayEffects.h"
#include "PixelBuffer.h"
#include "MovieDefinition.h"
#include "ShapeGeometry.h"
#include "TextLayout.h"
#include "VideoDecoding.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace rwplayer {

// A character a button shows in the states of its flags, placed inside the button.
struct ButtonPart {
    uint8_t states = 0;          // ButtonRecordFlag state bits
    uint16_t characterId = 0;
    uint16_t depth = 0;
    SWFMatrix matrix;
    SWFColorTransform colorTransform;
    uint8_t blendMode = 0;
    std::shared_ptr<const std::vector<DisplayFilter>> filters;   // null: none
};

// An action block a button runs on the pointer transitions of its condition bits (the
// first byte of a DefineButton2 condition).
enum ButtonCondition : uint8_t {
    kConditionRollOver = 0x01,
    kConditionRollOut = 0x02,
    kConditionPress = 0x04,
    kConditionRelease = 0x08,
    kConditionDragOut = 0x10,
    kConditionDragOver = 0x20,
};

struct ButtonAction {
    uint8_t conditions = 0;
    std::vector<uint8_t> actions;
    uint8_t keyPress = 0;   // the key code that runs the block (0: none): 1-19 special keys, else a character
};

// The key code of a button's keyPress condition for a key (as Key.getCode answers it, with
// its character), 0 for a key no condition names.
uint8_t ButtonKeyCode(int code, int ascii);

struct ButtonDefinition {
    std::vector<ButtonPart> parts;   // by depth
    std::vector<ButtonAction> actions;
};

// A decoded bitmap: straight (not premultiplied) ARGB pixels for colour transforms, and
// the cairo surface drawn when no transform applies.
struct BitmapImage {
    int width = 0;
    int height = 0;
    PixelBuffer pixels;
    std::shared_ptr<cairo_surface_t> surface;
};

// The pixels after a colour transform, premultiplied into a new cairo surface.
std::shared_ptr<cairo_surface_t> MakeSurface(const BitmapImage& image, const SWFColorTransform* transform);

// The records (by depth) and action blocks of a DefineButton or DefineButton2 body (id first).
ButtonDefinition ReadButton(int tagCode, const uint8_t* body, size_t length);

class CharacterCache {
public:
    explicit CharacterCache(const MovieDefinition& movie) : m_movie(movie) {}

    // Null when the id names no character of that kind.
    const DrawableShape* Shape(uint16_t id);
    const MorphGeometry* Morph(uint16_t id);
    const BitmapImage* Bitmap(uint16_t id);
    // The bitmap's pixels under a colour transform: made the first time they are asked for
    // (when the bitmap's pixels fit in the budget, counted down) and kept while the bitmap
    // is drawn under that transform; null when none could be made.
    std::shared_ptr<cairo_surface_t> RecolouredBitmap(uint16_t id, const SWFColorTransform& transform, size_t& budget);
    // Gradient patterns kept between drawings by a key the renderer makes of what shapes
    // their colours (their matrix and spread are set at each use): null when none is kept
    // (the pattern is borrowed). Keeping takes a reference; past kKeptGradients all go.
    static constexpr size_t kKeptGradients = 512;
    cairo_pattern_t* KeptGradient(const std::string& key) const;
    void KeepGradient(const std::string& key, cairo_pattern_t* pattern);
    const ButtonDefinition* Button(uint16_t id);
    // Static texts and edit texts, laid out once.
    const TextLayout* Text(uint16_t id);
    std::shared_ptr<const FontGlyphs> Font(uint16_t id);
    // The embedded font of a name (any case), boldness and slant that has glyphs.
    std::shared_ptr<const FontGlyphs> FontNamed(const std::string& name, bool bold, bool italic);
    // The picture of a video stream's frame (null when none could be decoded); at most
    // maxDecodes frames are decoded, counted down.
    std::shared_ptr<cairo_surface_t> VideoFrame(uint16_t id, int frame, int& maxDecodes);

private:
    const MovieDefinition& m_movie;
    std::unordered_map<uint16_t, std::unique_ptr<DrawableShape>> m_shapes;
    std::unordered_map<uint16_t, std::unique_ptr<MorphGeometry>> m_morphs;
    std::unordered_map<uint16_t, std::unique_ptr<BitmapImage>> m_bitmaps;
    // The last few transforms each bitmap was drawn under, the latest first, with their pixels.
    static constexpr size_t kRecolouredPerBitmap = 4;
    struct Recoloured {
        SWFColorTransform transform;
        std::shared_ptr<cairo_surface_t> surface;
    };
    std::unordered_map<uint16_t, std::vector<Recoloured>> m_recoloured;
    std::unordered_map<std::string, std::shared_ptr<cairo_pattern_t>> m_gradients;
    std::unordered_map<uint16_t, std::unique_ptr<ButtonDefinition>> m_buttons;
    std::unordered_map<uint16_t, std::unique_ptr<TextLayout>> m_texts;
    std::unordered_map<uint16_t, std::shared_ptr<const FontGlyphs>> m_fonts;
    std::unordered_map<uint16_t, std::unique_ptr<VideoDecoder>> m_videos;
};

}  // namespace rwplayer
