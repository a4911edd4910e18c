// The small font the text fuzz targets give their texts: id 1, three codes (ASCII, Latin-1,
// CJK) with a positive, a negative and a wide advance.
#pragma once

#include <cstdint>

#include "SWFMovieData.h"

inline SWFMovieData::FontRecord* MakeFuzzFont()
{
    auto* font = new SWFMovieData::FontRecord(nullptr);
    font->characterId = 1;
    font->codeCount = 3;
    font->ResizeCodes();
    font->codes[0] = 'a';
    font->codes[1] = 0xE9;
    font->codes[2] = 0x4E00;
    font->advances = new int16_t[3]{512, -300, 2048};
    font->ascent = 900;
    font->descent = 300;
    return font;
}
