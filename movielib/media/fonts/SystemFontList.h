// The fonts installed on this machine, listed once per process through fontconfig and
// kept in the library's named-object registry under "CSystemFontList".
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "swf/io/BufManager.h"

typedef struct _FcLangSet FcLangSet;
typedef struct FT_FaceRec_* FT_Face;

// Style bits of a face and of a font record.
enum FontStyleBit : uint8_t {
    kFontStyleBold = 0x01,
    kFontStyleItalic = 0x02,
};

// SWF language codes of DefineFont2/3.
enum class SwfLanguage : uint8_t {
    Unknown = 0,
    Latin = 1,
    Japanese = 2,
    Korean = 3,
    SimplifiedChinese = 4,
    TraditionalChinese = 5,
};

struct SystemFontFace {
    std::string path;
    int32_t faceIndex = -1;   // -1 until the face has been matched in its file
    uint8_t style = 0;        // FontStyleBit
};

struct SystemFontEntry {
    std::string family;       // in the locale's code set
    uint8_t languageCode = static_cast<uint8_t>(SwfLanguage::Latin);
    uint8_t defaultChar = 0;
    // Font units of the family's first face; only their ratios are used.
    int16_t ascent = 0;
    int16_t descent = 0;
    int16_t leading = 0;
    std::vector<SystemFontFace> faces;
};

// Ascent, descent and internal leading of a face in font units (the OS/2 Windows metrics,
// else the horizontal header's), and its default character.
struct FaceMetrics {
    int16_t ascent = 0;
    int16_t descent = 0;
    int16_t leading = 0;
    uint8_t defaultChar = 0;
};
FaceMetrics ReadFaceMetrics(FT_Face face);

// The SWF language code of a family from the languages its glyphs cover and the languages
// its localised names are given in (fontconfig's "lang" and "familylang"). A family covering
// several of Japanese, Korean, simplified and traditional Chinese is narrowed to those it
// has names in; what remains is taken in that order. Families covering none are Latin.
SwfLanguage LanguageOfFamily(const FcLangSet* covered, const std::vector<std::string>& nameLanguages);

// Compares two names in the locale's code set character by character, ignoring case.
bool FamilyNamesEqual(const std::string& a, const std::string& b);

class CSystemFontList : public CSingleton {
public:
    enum class Contents { Installed, Empty };

    // The list registered under "CSystemFontList"; when there is none, the installed fonts
    // are listed and the new list is registered as owned by the registry.
    static CSystemFontList* GetInstance();

    explicit CSystemFontList(Contents contents = Contents::Installed);
    ~CSystemFontList() override;

    // The first entry whose family equals family, ignoring case; null when none.
    SystemFontEntry* FindFont(const std::string& family);
    // The entry's SWF language code; 0 for an unknown family.
    int GetLanguageCode(const std::string& family);

    // Adds a face to the family's entry, appending an entry with the given metrics and
    // language when the family is new. Answers the entry.
    SystemFontEntry* AddFace(const SystemFontEntry& family, const SystemFontFace& face);

    // The family fontconfig offers as fallback for "sans-serif" in the current locale.
    void ReadDefaultFont();
    // Lists the installed scalable TrueType and OpenType faces, each under every English
    // family name it carries (so "DejaVu Sans Condensed" is also a face of "DejaVu Sans"),
    // families sorted by name, each family's faces by style and then nearest to normal
    // width and weight. Metrics and language come from the family's first face.
    void Build();

    std::string defaultFamily;             // locale code set; empty when there is none
    std::deque<SystemFontEntry> entries;   // a deque keeps entry pointers valid
};
