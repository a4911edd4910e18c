// The characters the renderer draws, decoded from their tag bodies the first time they are
// drawn and kept for the movie's lifetime: shapes with their stitched paths, morph shapes,
// bitmaps as cairo image surfaces and the up state of buttons.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "MovieDefinition.h"
#include "ShapeGeometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace rwplayer {

// A character a button shows in a state, placed inside the button.
struct ButtonPart {
    uint16_t characterId = 0;
    uint16_t depth = 0;
    SWFMatrix matrix;
    SWFColorTransform colorTransform;
};

// A decoded bitmap: straight (not premultiplied) ARGB pixels for colour transforms, and
// the cairo surface drawn when no transform applies.
struct BitmapImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    std::shared_ptr<cairo_surface_t> surface;
};

// The pixels after a colour transform, premultiplied into a new cairo surface.
std::shared_ptr<cairo_surface_t> MakeSurface(const BitmapImage& image, const SWFColorTransform* transform);

// The up-state records of a DefineButton or DefineButton2 body (id first), by depth.
std::vector<ButtonPart> ReadButtonUpState(int tagCode, const uint8_t* body, size_t length);

class CharacterCache {
public:
    explicit CharacterCache(const MovieDefinition& movie) : m_movie(movie) {}

    // Null when the id names no character of that kind.
    const DrawableShape* Shape(uint16_t id);
    const MorphGeometry* Morph(uint16_t id);
    const BitmapImage* Bitmap(uint16_t id);
    const std::vector<ButtonPart>* ButtonUpState(uint16_t id);

private:
    const MovieDefinition& m_movie;
    std::unordered_map<uint16_t, std::unique_ptr<DrawableShape>> m_shapes;
    std::unordered_map<uint16_t, std::unique_ptr<MorphGeometry>> m_morphs;
    std::unordered_map<uint16_t, std::unique_ptr<BitmapImage>> m_bitmaps;
    std::unordered_map<uint16_t, std::unique_ptr<std::vector<ButtonPart>>> m_buttons;
};

}  // namespace rwplayer
