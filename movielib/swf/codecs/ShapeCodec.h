// The DefineShape family: SHAPEWITHSTYLE records to the flat shape model (one fill and
// one line style list, a table of style combinations, one list of outline points) and
// the model written back as a single style array and its edges.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

#include "SWFMovieData.h"

class CSWFBitStream;

// Fill style types.
enum FillStyleType : uint8_t {
    kFillSolid = 0x00,
    kFillLinearGradient = 0x10,
    kFillRadialGradient = 0x12,
    kFillFocalGradient = 0x13,
    kFillRepeatingBitmap = 0x40,
    kFillClippedBitmap = 0x41,
    kFillHardRepeatingBitmap = 0x42,
    kFillHardClippedBitmap = 0x43,
};

// Flags of a DefineShape4 or DefineMorphShape2 line style (its first flag byte).
enum LineStyleFlag : uint8_t {
    kLineHasFill = 0x08,
    kLineJoinMask = 0x30,
    kLineMiterJoin = 0x20,
};

bool IsBitmapFill(uint8_t type);
bool IsGradientFill(uint8_t type);

// Style-change record bits (the five low bits of a non-edge record).
enum ShapeRecordBit : uint32_t {
    kRecordMoveTo = 0x01,
    kRecordFill0 = 0x02,
    kRecordFill1 = 0x04,
    kRecordLine = 0x08,
    kRecordNewStyles = 0x10,
    kRecordEdge = 0x20,
    kRecordStraight = 0x10,   // of an edge record: a straight edge
};

// Finds style sets of a shape by their three members, appending new ones (to a mirror
// shape too, for morphs). Answers the 1-based position, 0 when the table is full.
class CStyleSetIndex {
public:
    uint16_t FindOrAdd(SWFMovieData::CShape& shape, const SWFMovieData::SWFStyleSet& set,
                       SWFMovieData::CShape* mirror = nullptr);

private:
    struct Entry {
        uint64_t key;
        uint16_t position;
    };
    // Most shapes have a few style sets: they are searched in a small array without a heap
    // block, and the map takes over (holding every set) once there are more.
    static constexpr size_t kFewSets = 16;
    uint16_t Add(SWFMovieData::CShape& shape, const SWFMovieData::SWFStyleSet& set, SWFMovieData::CShape* mirror,
                 uint64_t key);

    std::array<Entry, kFewSets> m_few;
    size_t m_fewCount = 0;
    std::unordered_map<uint64_t, uint16_t> m_positions;
};

// The styles a style-change record selected, until the next point of the outline takes
// them: only style sets that some point carries enter the table.
class CPendingStyleSet {
public:
    void Select(const SWFMovieData::SWFStyleSet& set);
    // The position of the selected set for the point just appended (0 when nothing is
    // pending); the selection is used up.
    uint16_t Take(CStyleSetIndex& index, SWFMovieData::CShape& shape, SWFMovieData::CShape* mirror = nullptr);
    bool Pending() const { return m_pending; }

private:
    SWFMovieData::SWFStyleSet m_set;
    bool m_pending = false;
};

// Decodes one edge record (its 6 leading bits already read) into the outline.
void ReadShapeEdge(SWFMovieData::CShape& shape, CSWFBitStream& s, SWFMovieData::OutlinePoint& point, uint32_t bits);
// A move-to after its record bits: a new absolute position (MoveBits 0 means (0, 0)).
void ReadMoveTo(CSWFBitStream& s, SWFMovieData::OutlinePoint& point);
// The style indices a style-change record carries, into set; answers whether any was read.
bool ReadStyleIndices(CSWFBitStream& s, uint32_t bits, unsigned fillBits, unsigned lineBits,
                      SWFMovieData::SWFStyleSet& set, uint16_t fillBase = 0, uint16_t lineBase = 0);

// The UI8 count of a style array, 255 meaning a UI16 count follows.
uint32_t ReadStyleCount(CSWFBitStream& s);

// A style-change record after its 6 bits: the move-to target (appended to the outline)
// and the style indices (selected for the next point that enters the outline).
void ReadStyleChange(CSWFBitStream& s, SWFMovieData::CShape& shape, SWFMovieData::OutlinePoint& point, uint32_t bits,
                     unsigned fillBits, unsigned lineBits, SWFMovieData::SWFStyleSet& current,
                     CPendingStyleSet& pending, uint16_t fillBase = 0, uint16_t lineBase = 0);

// Answers false for a type the version does not define (nothing more is read then).
bool ReadFillStyle(CSWFBitStream& s, SWFMovieData::SWFFillStyle& fill, int version);
bool ReadLineStyle(CSWFBitStream& s, SWFMovieData::SWFLineStyle& line, int version);
void ReadFillStyleArray(CSWFBitStream& s, SWFMovieData::CShape& shape, int version);
void ReadLineStyleArray(CSWFBitStream& s, SWFMovieData::CShape& shape, int version);
// SHAPEWITHSTYLE of a DefineShape (version 1) ... DefineShape4 (version 4).
void ReadShapeWithStyle(CSWFBitStream& s, SWFMovieData::CShape& shape, int version);

// SHAPEWITHSTYLE for version 1 to 3: one style array, then the edges.
void WriteShapeWithStyle(CSWFBitStream& w, const SWFMovieData::CShape& shape, int version);
// Byte estimate of a DefineShape body (a first buffer size; the writer still grows).
int64_t EstimateShapeSize(const SWFMovieData::CShape& shape);
