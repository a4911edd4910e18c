// The static-text codec: DefineText/DefineText2 text records to lines of styled runs,
// and lines laid out again from the fonts' metrics when a tag is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SWFMovieData.h"
#include "SWFTypes.h"
#include "swf/codecs/WriterLookup.h"

class CSWFBitStream;
class CStaticTextTagBase;

// Decodes the text records that follow the glyph and advance bit counts.
void ReadTextRecords(CSWFBitStream& stream, std::vector<SWFMovieData::CSymbol*>* symbols,
                     SWFMovieData::CTextField* field, const SWFMatrix& matrix, int glyphBits, int advanceBits,
                     int version);

// Common body of TagDefineText::ParseInto and TagDefineText2::ParseInto.
int ParseStaticText(CStaticTextTagBase* tag, SWFMovieData::CTextField* field,
                    std::vector<SWFMovieData::CSymbol*>* symbols, int textVersion);

// Writes a DefineText (code 11, text version 1) or DefineText2 (code 33, version 2) tag
// for the field into tag. Runs whose font the write does not hold are left out; the
// records always end with their end byte. Answers 1 (0 only when memory ran out).
int BuildStaticText(CStaticTextTagBase* tag, int code, SWFMovieData::CTextField* field, CTextFonts* fonts,
                    int textVersion);

// Number of bits needed for the unsigned value (0 for 0).
int SignificantBits(uint32_t value);
