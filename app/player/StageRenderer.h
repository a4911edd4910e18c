// Draws a display list with cairo: shapes, morph shapes, texts, videos and buttons under
// their placement matrices and colour transforms, sprites with their own display lists,
// clip-depth masks over the depths they cover, blend modes and filters. The work of one drawing is bounded, so a hostile movie
// draws part of a frame rather than hang the caller.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "CharacterCache.h"
#include "ClipInstance.h"

namespace rwplayer {

// A colour transform in effect: per channel, value * mult + add (0..255 scale).
struct ColorXform {
    double mult[4] = {1, 1, 1, 1};   // r, g, b, a
    double add[4] = {0, 0, 0, 0};

    static ColorXform From(const SWFColorTransform& cx);
    // This transform applied after inner.
    ColorXform After(const ColorXform& inner) const;
    bool IsIdentity() const;
    SWFColorTransform ToRecord() const;
};

cairo_matrix_t MatrixOf(const SWFMatrix& m);

// Where the pointer is, in device pixels, and whether its button is held.
struct PointerState {
    double x = 0, y = 0;
    bool down = false;
};

// The button the pointer is over: the depths leading to it from the drawn list (the last is
// the button's own) and its character.
struct ButtonHit {
    std::vector<int> depths;
    uint16_t buttonId = 0;
};

class StageRenderer {
public:
    // What one drawing may do in all: edges stroked or filled, characters drawn (buttons
    // may place themselves) and masks composed; what lies past a limit is left out.
    static constexpr size_t kEdgeBudget = 4u << 20;
    static constexpr int kObjectBudget = 100000;
    static constexpr int kMaskBudget = 1000;
    // Bitmap pixels recoloured for colour transforms; past it bitmaps keep their colours.
    static constexpr size_t kRecolourBudget = 32u << 20;
    static constexpr int kMaxNesting = 64;
    // Pixel passes filters may make in one drawing (FilterWork per pixel); past it objects
    // are drawn unfiltered.
    static constexpr size_t kFilterWorkBudget = 64u << 20;
    // Video frames decoded in one drawing (a seek far into a stream decodes the rest later).
    static constexpr int kVideoDecodeBudget = 120;

    // The context's transform when the renderer is made is the drawing area's (a window's
    // offset in its toplevel, say); everything is drawn through it.
    StageRenderer(cairo_t* cr, CharacterCache& cache, const MovieDefinition& movie, double stageScale)
        : m_cr(cr), m_cache(&cache), m_movie(&movie), m_stageScale(stageScale)
    {
        cairo_get_matrix(cr, &m_area);
    }

    // Draws the display list under matrix (twips of the list -> pixels of the area).
    void DrawList(const DepthMap& list, const cairo_matrix_t& matrix,
                  const ColorXform& color, int nesting);

    // Buttons under the pointer show their over state (down while it is held); the topmost
    // of them is kept as the button under the pointer.
    void SetPointer(const PointerState& pointer) { m_pointer = pointer; }
    // Where the characters of movies loaded into clips are decoded (null: they are not drawn).
    void SetCacheSource(std::function<CharacterCache*(const MovieDefinition&)> source)
    {
        m_cacheSource = std::move(source);
    }
    const std::optional<ButtonHit>& ButtonUnderPointer() const { return m_buttonHit; }

    // Whether a point of the stage (twips) lies in what a clip shows: in the fills of its
    // shapes by their fill rule, in the bounds of its other characters. Masks do not count;
    // the same budgets as drawing hold.
    bool Covers(const ClipInstance& clip, double x, double y);

private:
    using ListIt = DepthMap::const_iterator;
    struct Context {
        cairo_matrix_t matrix;
        ColorXform color;
        bool mask = false;   // drawing a mask: only coverage counts
        int nesting = 0;
        bool insideLayer = false;   // drawing into an object of the layer blend mode
    };

    void DrawRange(ListIt begin, ListIt end, const Context& context);
    void DrawMasked(const DisplayObject& mask, ListIt begin, ListIt end, const Context& context);
    void DrawThroughMask(const DisplayObject& object, const ClipInstance& mask, const Context& context);
    void DrawClip(const ClipInstance& clip, const Context& context);
    // Draws the content, then shows it only where what the mask draws covers.
    void ShowThroughCoverage(const std::function<void()>& drawContent, const std::function<void()>& drawMask);
    // Clips to the object's bounds on the device, margin pixels more on each side, where its
    // bounds are known.
    void ClipToBoundsOf(const DisplayObject& object, const Context& context, double margin = 0);
    // Device pixels per filter pixel (filter sizes are in stage pixels of 20 twips).
    double FilterScale() const { return m_stageScale * 20; }
    // Draws the object; a sprite shows the clip given (a button record's), else its own.
    void DrawObject(const DisplayObject& object, const Context& context, const ClipInstance* clip = nullptr);
    void DrawWithEffects(const DisplayObject& object, const ClipInstance* clip, const Context& inner,
                         const Context& outer);
    void InvertBelow(cairo_pattern_t* coverage);
    void ComposeByInversion(cairo_pattern_t* group, bool subtract);
    void FilterGroup(cairo_pattern_t* group, const std::vector<DisplayFilter>& filters);
    void DrawCharacter(const DisplayObject& object, const ClipInstance* clip, const Context& context);
    void DrawShape(const DrawableShape& shape, const Context& context);
    void DrawFills(const DrawableShape& shape, size_t begin, size_t end, const Context& context);
    void FillPath(const DrawableShape& shape, const StyledPath& path, const Context& context);
    void StrokePath(const DrawableShape& shape, const StyledPath& path, const Context& context);
    void ClipToContours(const DrawableShape& shape, size_t begin, size_t end, const cairo_matrix_t& matrix);
    void DrawButton(uint16_t id, const ButtonDefinition& button, const ButtonSprites* sprites, const Context& context);
    bool HitsButton(const ButtonDefinition& button, const Context& context);
    bool HitsCharacter(uint16_t id, const cairo_matrix_t& matrix);
    bool ClipCovers(const ClipInstance& clip, const cairo_matrix_t& matrix, double x, double y, int nesting);
    bool ObjectCovers(const DisplayObject& object, const cairo_matrix_t& matrix, double x, double y, int nesting);
    bool ShapeCovers(const DrawableShape& shape, const cairo_matrix_t& matrix, double x, double y);
    void DrawText(const TextLayout& text, const Context& context);
    void DrawVideo(uint16_t id, uint16_t frame, const CharacterDef& def, const Context& context);
    void DrawTextBox(const TextLayout& text);
    void DrawRun(const TextRun& run, const cairo_matrix_t& matrix, const Context& context);
    void AddContours(const std::vector<Contour>& contours, bool close);
    bool SetFillSource(const SWFMovieData::SWFFillStyle& fill, const Context& context);
    bool SetGradientSource(const SWFMovieData::SWFFillStyle& fill, const Context& context);
    bool SetBitmapSource(const SWFMovieData::SWFFillStyle& fill, const Context& context);
    // Makes the pattern the source (and releases it); false when it is unusable.
    bool UsePattern(cairo_pattern_t* pattern);
    void Stroke(const LineStyle& line, const std::vector<Contour>& contours, const Context& context);
    void CapEnds(const Contour& contour, const LineStyle& line, const cairo_matrix_t& matrix);

    // Sets the context's transform to matrix (into area pixels), or to the area's own.
    void SetAreaMatrix(const cairo_matrix_t& matrix);
    void ResetToArea();

    cairo_t* m_cr;
    cairo_matrix_t m_area;
    cairo_matrix_t m_stage{1, 0, 0, 1, 0, 0};   // the stage's twips into area pixels
    CharacterCache* m_cache;
    const MovieDefinition* m_movie;
    std::function<CharacterCache*(const MovieDefinition&)> m_cacheSource;
    int m_foreign = 0;   // clips of loaded movies being drawn (their buttons are not hit)
    double m_stageScale;
    size_t m_edgesLeft = kEdgeBudget;
    int m_objectsLeft = kObjectBudget;
    int m_masksLeft = kMaskBudget;
    size_t m_recolourLeft = kRecolourBudget;
    int m_videoDecodesLeft = kVideoDecodeBudget;
    size_t m_filterWorkLeft = kFilterWorkBudget;
    std::optional<PointerState> m_pointer;
    std::optional<ButtonHit> m_buttonHit;
    std::vector<int> m_depths;   // of the objects being drawn, outermost first
};

}  // namespace rwplayer
