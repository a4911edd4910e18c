// The text field that previews a font: every character the font defines, written in that
// font, in a square-ish block of cells sized from a measurement of the text.
#pragma once

#include <memory>
#include <string>

#include "SWFMovieData.h"

class CFontTagBase;

// The font's characters as 8-bit text of the program's code set, from the code table of
// the bound font-information tag when there is one, else of the font tag itself. Wide
// codes are UTF-16 units; byte codes end at the first zero byte. A code table that
// runs past its tag is read as far as the tag goes.
std::string GetFontGlyphText(const CFontTagBase* fontTag);
// The glyph count of the bound font-information tag when there is one, else the tag's.
int GetFontGlyphCount(const CFontTagBase* fontTag);

// The size of one cell in twips, from the text measured in a 30-point face of the font
// name (or the system's substitute): width = ceil(extent width x 20 / glyphCount x 1.1),
// height = extent height x 20 x 1.1. A font without glyphs gets a square cell of the
// line height.
struct CellSize {
    int width = 0;
    int height = 0;
};
CellSize MeasureFontText(const std::string& text, int glyphCount, const std::string& fontName);

// The cells per side of the block: ceil(sqrt(glyphCount)) + 1.
int FontPreviewCellsPerSide(int glyphCount);

// A new text field of plain text in the font (left aligned, leading 40, indent 200,
// margins 40), laid out into its line records.
std::unique_ptr<SWFMovieData::CTextField> CreatePreviewTextField(const std::string& text, const std::string& fontName,
                                                                 int fontFlags, int height, const SWFRect& bounds);

// Lays a field's plain text out: one line record with one text run per non-empty line of
// the initial text. 1 when laid out; -1 when the field does not hold plain text waiting
// for layout.
int LayoutPlainText(SWFMovieData::CTextField* field);

// The number of characters of 8-bit text in the program's code set (code points for
// UTF-8; for other code sets a byte of 0x80 or above takes the next byte with it).
int CountTextCharacters(const std::string& text);

// The side of the square cell of a glyph of a font without advances, in twips: an em at the
// font height and the one-pixel step of a glyph without an advance.
int FontPreviewFixedCell(int fontHeight);

// How the glyphs of a preview stand: the font height of the text, the cell each glyph
// takes in the block, and the letter spacing of the text's runs.
struct FontPreviewCells {
    int fontHeight = 0;
    CellSize cell;
    int letterSpacing = 0;
};
// The cells of a preview, from the measured cell and the widest step the writer gives a
// glyph of the font at the measured height. Glyphs of a font without advances (the writer
// steps them by 20 twips) are spaced into square cells; others step by their advances, in
// cells as wide as the widest step. A cell is as high as a line of the text and at least
// as wide as a line's start, so rows of one cell less than the block's side fit across and
// the rows fit down.
FontPreviewCells FontPreviewCellsOf(CellSize measured, int widestStep);

// The whole preview field of a font: its text, its measured cells and its bounds
// (0, k x cell width, 0, k x cell height). A DefineFont2/3 without layout data gets the
// advances a write estimates for it first.
std::unique_ptr<SWFMovieData::CTextField> BuildFontPreviewField(SWFMovieData::FontRecord& font);
