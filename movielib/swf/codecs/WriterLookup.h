// What the tag writers ask of the character builder of a write: the ids characters are
// written under and the fonts that texts name. Without a builder (null) the writers write
// ids as they stand and no fonts. The lookup over a movie's own symbol list serves writes
// that keep the ids.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SWFMovieData.h"

class CCharacterBuilder;

// The fonts of a write.
class CTextFonts {
public:
    virtual ~CTextFonts() = default;
    // The font record of that family and style, with the character id it is written
    // under; null when the movie has no such font.
    virtual SWFMovieData::FontRecord* GetFontSymbol(const std::string& family, int style, uint16_t* characterId) = 0;
    // The largest code count among the movie's font records.
    virtual int MaxFontCodeCount() = 0;
    // The widest glyph cell of any font at that height (twips).
    virtual int MaxGlyphWidth(int height) = 0;
};

// The ids of a write.
class CCharacterIds {
public:
    virtual ~CCharacterIds() = default;
    // The id the character at model position index (from 1) is written under.
    virtual uint16_t GetCharacterId(int index) = 0;
};

// The builder's fonts and ids (null for a null builder); defined by the builder.
CTextFonts* TextFontsOf(CCharacterBuilder* builder);
CCharacterIds* CharacterIdsOf(CCharacterBuilder* builder);

// The first font record of the list with that character id, or null.
SWFMovieData::FontRecord* FindFontRecord(const std::vector<SWFMovieData::CSymbol*>* symbols, int id);
// The same in a movie's symbol list, where a symbol stands at the position of its id: the
// font is looked up there first.
SWFMovieData::FontRecord* FindFontRecordInSymbolList(const std::vector<SWFMovieData::CSymbol*>* symbols, int id);

// The id a character is written under: the lookup's, or the model position itself.
uint16_t WrittenCharacterId(CCharacterIds* ids, int index);

// Cell width of a glyph at a height: floor(floor(height * advance / 1024) / 20) * 20 + 20.
int GlyphCellWidth(int height, int advance);

// The advance of glyph index of a font on an em square of 1024 units (0 outside its
// table): a DefineFont3 lays its glyphs out on a square twenty times as large.
int GlyphAdvance(const SWFMovieData::FontRecord* font, int index);

// Fonts and ids of a movie's own symbol list, ids as they stand: a font is found by its
// family (ignoring case) and style, the first such record in list order.
class CSymbolListLookup : public CTextFonts, public CCharacterIds {
public:
    explicit CSymbolListLookup(const std::vector<SWFMovieData::CSymbol*>* symbols) : m_symbols(symbols) {}

    SWFMovieData::FontRecord* GetFontSymbol(const std::string& family, int style, uint16_t* characterId) override;
    int MaxFontCodeCount() override;
    // The largest cell (GlyphCellWidth with the advance as a signed 16-bit value) over
    // every code of every font.
    int MaxGlyphWidth(int height) override;
    uint16_t GetCharacterId(int index) override;

private:
    const std::vector<SWFMovieData::CSymbol*>* m_symbols;
};
