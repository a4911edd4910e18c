// The bounding rectangle of any character, found by walking down to the shapes it is
// drawn from: every shape is collected with the transformation it is drawn under, its
// transformed path gives its extremes (with the bulge of curves and the width of lines),
// and the extremes are united. All values are in twips.
//
// Movies are outside input: a clip that (indirectly) places itself is not entered again
// on its own path, nesting stops at a depth limit, and the amount of collected work is
// capped, so any movie gives an answer in bounded time and memory.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "SWFMovieData.h"

class CBoundBoxCalculator {
public:
    static constexpr int kMaxNesting = 64;              // clips and buttons inside each other
    static constexpr size_t kMaxShapeBounds = 100000;   // collected shape copies
    static constexpr size_t kMaxCollectedPoints = size_t(1) << 24;
    static constexpr size_t kMaxVisits = size_t(1) << 20;  // symbols entered in one computation
    static constexpr int kCoordinateLimit = 1 << 30;    // transformed values are clamped to this
    static constexpr int kCurveSampleStep = 40;         // twips of chord per curve sample
    static constexpr int kMaxCurveSamples = 4096;

    // One collected shape: a copy of its path and widest line, the matrix it is drawn
    // under and, once computed, its extremes.
    struct CShapeBound {
        CShapeBound(const SWFMovieData::CShape& shape, const SWFMatrix& matrix);
        CShapeBound(std::vector<SWFMovieData::OutlinePoint> points, int lineWidth, const SWFMatrix& matrix);

        std::vector<SWFMovieData::OutlinePoint> points;
        int lineWidth = 0;
        SWFMatrix matrix;
        SWFRect bounds;
    };

    CBoundBoxCalculator() = default;
    CBoundBoxCalculator(const SWFMovieData::CMovie* movie, const SWFMovieData::CSymbol* symbol)
        : movie(movie), symbol(symbol)
    {
    }

    // frame: the frame of a movie clip to measure, 1 the first, any negative value its
    // last; nested clips are measured at their first frame. 0, 0, 0, 0 when nothing is
    // drawn.
    SWFRect GetBounds(int frame);
    void Clear();
    const std::vector<std::unique_ptr<CShapeBound>>& ShapeBounds() const { return m_shapeBounds; }

    const SWFMovieData::CMovie* movie = nullptr;    // gives the symbol list, not owned
    const SWFMovieData::CSymbol* symbol = nullptr;  // the character to measure, not owned
    SWFRect bounds;

private:
    void Collect(const SWFMovieData::CSymbol* what, const SWFMatrix& matrix, int frame, int depth);
    void CollectClip(const SWFMovieData::CMovieClip& clip, const SWFMatrix& matrix, int frame, int depth);
    void CollectButton(const SWFMovieData::CBtn& button, const SWFMatrix& matrix, int depth);
    void AddShape(const SWFMovieData::CShape* shape, const SWFMatrix& matrix);
    void AddRectangle(int64_t width, int64_t height, const SWFMatrix& matrix);
    bool HasRoomFor(size_t points) const;

    std::vector<std::unique_ptr<CShapeBound>> m_shapeBounds;
    std::vector<const SWFMovieData::CSymbol*> m_path;  // symbols being collected, outermost first
    size_t m_collectedPoints = 0;
    size_t m_visits = 0;
};

// Applies the matrix to every point in place; results are truncated and clamped.
void TransformPoints(std::vector<SWFMovieData::OutlinePoint>& points, const SWFMatrix& matrix);
// The extremes of a path, widened by the line width.
SWFRect ComputePathExtremes(const std::vector<SWFMovieData::OutlinePoint>& points, int lineWidth);
