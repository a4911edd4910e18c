// The static-text codec: DefineText/DefineText2 text records to lines of styled runs,
// and lines laid out again from the fonts' metrics when a tag is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SWFMovieData.h"
#include "SWFTypes.h"

class CSWFBitStream;
class CStaticTextTagBase;
class CCharacterBuilder;

// What the text writer needs of the fonts being written.
class CStaticTextFonts {
public:
    virtual ~CStaticTextFonts() = default;
    // The font record of that family and style, with the character id it is written
    // under; null when the movie has no such font.
    virtual SWFMovieData::FontRecord* GetFontSymbol(const std::string& family, int style, uint16_t* characterId) = 0;
    // The largest code count among the movie's font records.
    virtual int MaxFontCodeCount() = 0;
    // The widest glyph advance of any font at that height (twips).
    virtual int MaxGlyphWidth(int height) = 0;
};

// The font source of a character builder (null when it offers none).
CStaticTextFonts* StaticTextFontsOf(CCharacterBuilder* builder);

// Decodes the text records that follow the glyph and advance bit counts.
void ReadTextRecords(CSWFBitStream& stream, std::vector<SWFMovieData::CSymbol*>* symbols,
                     SWFMovieData::CTextField* field, const SWFMatrix& matrix, int glyphBits, int advanceBits,
                     int version);

// Common body of TagDefineText::ParseInto and TagDefineText2::ParseInto.
int ParseStaticText(CStaticTextTagBase* tag, SWFMovieData::CTextField* field,
                    std::vector<SWFMovieData::CSymbol*>* symbols, int textVersion);

// Writes a DefineText (code 11, text version 1) or DefineText2 (code 33, version 2) tag
// for the field into tag. Answers 1 (0 only when memory ran out).
int BuildStaticText(CStaticTextTagBase* tag, int code, SWFMovieData::CTextField* field, CStaticTextFonts* fonts,
                    int textVersion);

// Number of bits needed for the unsigned value (0 for 0).
int SignificantBits(uint32_t value);
