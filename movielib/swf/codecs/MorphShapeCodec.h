// The DefineMorphShape family: the start and end edges decoded into two shape models
// whose styles, style sets and points correspond entry by entry, and a morph written
// back as a DefineMorphShape.
#pragma once

#include "SWFMovieData.h"

class CSWFBitStream;

void ReadMorphFillStyle(SWFMovieData::SWFFillStyle& start, SWFMovieData::SWFFillStyle& end, CSWFBitStream& s);
void ReadMorphGradient(CSWFBitStream& s, SWFGradient& start, SWFGradient& end);
void ReadMorphFillStyleArray(SWFMovieData::CShape& start, SWFMovieData::CShape& end, CSWFBitStream& s);
// version 1 (DefineMorphShape) or 2 (DefineMorphShape2).
void ReadMorphLineStyleArray(SWFMovieData::CShape& start, SWFMovieData::CShape& end, CSWFBitStream& s, int version);
// Walks the start edges; each start edge takes the next end edge (after an end move-to).
void ReadMorphEdges(SWFMovieData::CShape& start, CSWFBitStream& startStream, SWFMovieData::CShape& end,
                    CSWFBitStream& endStream);
