// Value texts of the character information pane: numbers, bounds, colours and the
// names of codes found in character definitions. An index outside a name table gives
// an empty name.
#pragma once

#include <cstdint>
#include <string>

struct SWFRect;

// The whole part, then the fraction as "%g" writes it without its leading "0"
// (29.97 -> "29.97", -3 -> "-3", 0.5 -> "0.5").
std::string FormatDecimal(double value);
std::string YesNoText(bool flag);

// Twips as pixels (value / 20) through FormatDecimal.
std::string FormatTwips(int twips);
// "(xmin, ymin)-(xmax, ymax), width x height" in pixels.
std::string FormatBounds(const SWFRect& bounds);
// "RRGGBBAA(R:r G:g B:b A:a)".
std::string FormatRGBA(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
// "0X%02X(name)".
std::string FormatTextAlign(int code);
std::string FormatYesNo(bool flag);
// "%d(name)".
std::string FormatLanguageCode(int code);

std::string GetSoundFormatName(int index);
std::string GetSoundTypeName(int index);
std::string GetVideoCodecName(int index);
std::string GetVideoDeblockingName(int index);
std::string GetVideoSmoothingName(int index);

// The code ranges of a font's code table: runs of consecutive codes as
// "[0X0041-0X0043, 'A'-'C']", single codes as "[0X0046, 'F']", no separators. The
// characters are in the locale's code set; 8-bit codes above 127 are read in the legacy
// code page, and control characters show as '?'.
std::string FormatGlyphCodes(int count, const uint8_t* codes);
std::string FormatGlyphCodesWide(const uint16_t* codes, int count);
