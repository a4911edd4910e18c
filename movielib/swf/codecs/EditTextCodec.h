// The edit-text codec: a DefineEditText body to a text field (kind 1, or 2 with HTML)
// and back.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "SWFMovieData.h"
#include "SWFTags.h"

class CTextFonts;

// The two flag bytes of a DefineEditText body, first byte high.
enum EditTextFlag : uint16_t {
    kEditHasText = 0x8000,
    kEditWordWrap = 0x4000,
    kEditMultiline = 0x2000,
    kEditPassword = 0x1000,
    kEditReadOnly = 0x0800,
    kEditHasTextColor = 0x0400,
    kEditHasMaxLength = 0x0200,
    kEditHasFont = 0x0100,
    kEditHasFontClass = 0x0080,
    kEditAutoSize = 0x0040,
    kEditHasLayout = 0x0020,
    kEditNoSelect = 0x0010,
    kEditBorder = 0x0008,
    kEditWasStatic = 0x0004,
    kEditHtml = 0x0002,
    kEditUseOutlines = 0x0001,
};

// Line types of a text field.
enum EditLineType : uint8_t {
    kLineSingle = 0,
    kLineMultiWrapped = 1,
    kLineMulti = 2,
    kLinePassword = 3,
};

// The characters of fonts' code tables as locale text, converted once per table for the
// edit texts of one parse that name the font (a table the font changed since is converted
// again).
class CFontCharacterCache {
public:
    const std::string& CharactersOf(const SWFMovieData::FontRecord& font);

private:
    struct Entry {
        std::vector<uint16_t> codes;
        std::string characters;
        bool filled = false;
    };
    std::unordered_map<const SWFMovieData::FontRecord*, Entry> m_entries;
};

// Reads the DefineEditText body of the tag into the field, its font looked up in the
// symbols; the font's characters come from the cache when there is one.
int ParseEditTextInto(TagDefineEditText& tag, SWFMovieData::CTextField* field,
                      std::vector<SWFMovieData::CSymbol*>* symbols, int version, CFontCharacterCache* fonts);

// The family a field gets when it names no font, or a font no font symbol has.
std::string DefaultEditTextFamily();

// The body of a DefineEditText (code 37) for the field; the font id comes from the fonts
// (null: no font is found, and the field is written without one). Answers 1, or 0 when
// memory ran out.
int BuildEditTextTag(TagDefineEditText& tag, const SWFMovieData::CTextField& field, CTextFonts* fonts);
