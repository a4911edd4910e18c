// Outline writers the shape, morph-shape and font builders share: the bounds of an
// outline, the SHAPE records of an outline with or without style changes, a glyph's
// SHAPE, the morph style arrays, and a tag body writer whose buffer grows as needed.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "SWFMovieData.h"
#include "SWFTypes.h"

class CSWFBitStream;
class TagBase;

// Widest delta an edge record carries (its field is at most 17 bits, signed).
constexpr int32_t kMaxEdgeDelta = 65535;

// The outline's bounds: every move-to and edge end, curves sampled every 40 twips of
// their chord when the control point lies outside, grown by the widest line + 1.
void ComputeOutlineBounds(const SWFMovieData::CShape& shape, SWFRect* bounds);
// The point of a quadratic curve at t, rounded.
void QuadraticPoint(float x0, float x1, float x2, float y0, float y1, float y2, float t, int32_t* x, int32_t* y);

// The SHAPE records of the shape's outline (fill and line bit counts first), the end
// record and padding. With styles every style-set change of the outline is written;
// without, the records carry no style indices and both bit counts are 0. Answers 1.
int WriteStyledEdges(const SWFMovieData::CShape& shape, CSWFBitStream& w, bool withStyles);
// A complete SHAPE for one glyph outline: fill 0 set to 1 once, then its sub-paths.
void WriteGlyphShape(CSWFBitStream& w, const std::vector<SWFMovieData::OutlinePoint>& outline);

// Byte estimate of a DefineMorphShape body (a first buffer size; writers still grow).
int64_t EstimateMorphSize(const SWFMovieData::CMorphShape& morph);
void WriteMorphFillStyles(const SWFMovieData::CShape& start, const SWFMovieData::CShape& end, CSWFBitStream& w);
void WriteMorphFillStyle(const SWFMovieData::SWFFillStyle& start, const SWFMovieData::SWFFillStyle& end,
                         CSWFBitStream& w);
void WriteMorphGradient(CSWFBitStream& w, const SWFGradient& start, const SWFGradient& end);
void WriteMorphLineStyles(const SWFMovieData::CShape& start, const SWFMovieData::CShape& end, CSWFBitStream& w,
                          int version);

// The count of a style array: UI8 below 255, else 0xFF and a UI16 (at most 65,535).
void WriteStyleCount(CSWFBitStream& w, size_t count);

void ReadRGBA(CSWFBitStream& r, uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha);
void WriteRGBA(CSWFBitStream& w, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

