// Matrix and colour-transform tests, and the linear-motion test with which the
// placement handlers merge per-frame placements into tweened key frames.
#pragma once

#include "SWFMovieData.h"
#include "SWFTypes.h"

bool MatrixEquals(const SWFMatrix& a, const SWFMatrix& b);
bool ColorTransformEquals(const SWFColorTransform& a, const SWFColorTransform& b);
// False when both are null or both are present and equal; true otherwise.
bool MatricesDiffer(const SWFMatrix* a, const SWFMatrix* b);
bool ColorTransformsDiffer(const SWFColorTransform* a, const SWFColorTransform* b);
// A matrix as rotation and skew (in degrees) and x and y scale.
struct MatrixDecomposition {
    float rotation = 0.0f;
    float skew = 0.0f;
    float xScale = 0.0f;
    float yScale = 0.0f;
};
MatrixDecomposition DecomposeMatrix(const SWFMatrix& m);
bool IsLinearMotion(const SWFMatrix* m1, const SWFMatrix* m2, const SWFMatrix* m3, int frames);
// Whether the last elements of previous and current and the new element move (and change
// colour) evenly enough to be one motion tween.
bool IsLinearTween(const SWFMovieData::KeyFrameRecord* previous, const SWFMovieData::KeyFrameRecord* current,
                   const SWFMovieData::ElementRecord* next);
