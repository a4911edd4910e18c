// Glyph outlines of installed fonts through FreeType, in units of a 1024 em.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "SWFMovieData.h"
#include "SystemFontList.h"

// The FreeType library and every face opened through it, kept for the process under
// "CFTLibrary" in the library's named-object registry.
class CFTLibrary : public CSingleton {
public:
    static CFTLibrary* GetInstance();
    ~CFTLibrary() override;
    CFTLibrary(const CFTLibrary&) = delete;
    CFTLibrary& operator=(const CFTLibrary&) = delete;

    FT_Library Handle() const { return m_library; }
    // The cached face of that file (path compared ignoring case) and index, opened and
    // cached on first use; null when FreeType cannot open it.
    FT_Face OpenFace(const std::string& path, int faceIndex);

private:
    CFTLibrary();

    struct CachedFace {
        FT_Face face;
        int faceIndex;
        std::string path;
    };
    FT_Library m_library = nullptr;
    std::vector<CachedFace> m_faces;
};

// A glyph source over one installed face. The face is borrowed from CFTLibrary's cache.
class CFontFace {
public:
    // Opens the family's face of the wanted style. *style is cleared when a face of exactly
    // that style exists; otherwise the family's first face is opened and *style is left for
    // the caller to apply synthetically. False for an unknown family or a face that cannot
    // be opened.
    bool OpenSystemFont(const std::string& familyName, unsigned char* style);
    // Opens face faceNumber of the entry, matching its index in the file when unknown, and
    // takes the entry's metrics scaled to ascent + descent = 1024.
    bool OpenEntryFace(SystemFontEntry* entry, int faceNumber);
    bool OpenFaceFile(const char* path, int faceIndex);

    // Replaces *out with the outline of the glyph of *code, y pointing down, in 1024 units;
    // style bit 0 emboldens, bit 1 slants. Answers the advance in 1024 units, 0 when there is
    // no face or the outline cannot be walked. A code the face lacks comes from the installed
    // list's default family, else from the face's glyph 0.
    int GetGlyphOutline(std::vector<SWFMovieData::OutlinePoint>* out, const uint16_t* code, int style);

    std::string family;   // FreeType's family name of the face
    uint8_t style = 0;    // FontStyleBit of the face itself
    int16_t ascent = 0;
    int16_t descent = 0;
    int16_t leading = 0;
    FT_Face face = nullptr;   // borrowed

private:
    bool FaceMatchesFamily(FT_Face candidate, const std::string& familyName) const;
    int OutlineFromDefaultFamily(std::vector<SWFMovieData::OutlinePoint>* out, FT_UInt32 code, int style, bool* found);
};

// What the outline callbacks write into: the point list and the font-unit scale.
struct OutlineSink {
    std::vector<SWFMovieData::OutlinePoint>* points;
    double scale;   // 1024 / units per em
};

// The FT_Outline_Funcs callbacks; user is an OutlineSink. Each answers 0.
int OutlineMoveTo(const FT_Vector* to, void* user);
int OutlineLineTo(const FT_Vector* to, void* user);
int OutlineConicTo(const FT_Vector* control, const FT_Vector* to, void* user);
// A cubic segment becomes two quadratic ones meeting at the midpoint of its controls.
int OutlineCubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user);

// UTF-16 big-endian text (as stored in SFNT name records) converted to the locale's code
// set, in a new zero-filled malloc block (free with std::free); null when byteLength < 0.
char* SfntNameToAnsi(const unsigned short* bigEndianText, int byteLength);
