/*
 * Opens installed fonts through FreeType and turns their glyphs into point lists on a 1024-unit
 * em. OpenSystemFont picks a face of the family, OpenEntryFace finds it in its file and scales the
 * metrics, and GetGlyphOutline loads a glyph, adds synthetic styles and lets FreeType walk the
 * outline through the callbacks. The faces belong to the CFTLibrary cache, so font objects opened
 * on the same file and index share one FT_Face, with its selected charmap and its single glyph
 * slot.
 */
#include "FontFace.h"

#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "RwPlatform.h"

namespace {

// Load flags: outlines in font units for ordinary faces; tricky faces (whose glyphs are
// assembled by their hinting program) need a size and the autohinter.
constexpr FT_Int32 kLoadUnscaled = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP |
                                   FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_LOAD_IGNORE_TRANSFORM;
constexpr FT_Int32 kLoadTricky = FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH |
                                 FT_LOAD_IGNORE_TRANSFORM;
// Stops the build if the FreeType headers in use give these flags other values.
static_assert(kLoadUnscaled == 0xA0B && kLoadTricky == 0xA28);

// Synthetic italic: a shear of 0x4E00 / 65536 with a diagonal just under 1.
constexpr FT_Fixed kItalicShear = 0x4E00;
constexpr FT_Fixed kItalicDiagonal = 0xFFFF;
// Synthetic bold strength: units per em / 56.
constexpr int kEmboldenDivisor = 56;

constexpr double kEmUnits = 1024.0;

int16_t ClampToInt16(double value)
{
    return static_cast<int16_t>(std::clamp<double>(value, std::numeric_limits<int16_t>::min(),
                                                   std::numeric_limits<int16_t>::max()));
}

void AppendPoint(void* user, const FT_Vector& v, uint8_t flags)
{
    auto* sink = static_cast<OutlineSink*>(user);
    SWFMovieData::OutlinePoint point;
    // Both casts cut toward zero, and y is negated because font outlines point up. With 2048 units
    // per em the scale is 0.5, so (300, 701) becomes (150, -350).
    point.x = static_cast<int32_t>(sink->scale * static_cast<double>(v.x));
    point.y = -static_cast<int32_t>(sink->scale * static_cast<double>(v.y));
    point.flags = flags;
    sink->points->push_back(point);
}

// Selects the Windows Unicode (BMP) map when the face has none selected, else its first map.
void SelectCharmap(FT_Face face)
{
    // A map that is already selected stays, which also keeps the choice stable for everyone
    // sharing the cached face.
    if (face->charmap != nullptr || face->num_charmaps <= 0)
        return;
    for (int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap map = face->charmaps[i];
        if (map->platform_id == TT_PLATFORM_MICROSOFT && map->encoding_id == TT_MS_ID_UNICODE_CS) {
            FT_Set_Charmap(face, map);
            return;
        }
    }
    FT_Set_Charmap(face, face->charmaps[0]);
}

bool LoadGlyph(FT_Face face, FT_UInt glyph)
{
    if (FT_IS_TRICKY(face)) {
        // At 72 dpi a point is a pixel, so these 26.6 sizes set the em directly in outline units:
        // a height of 1000 gives an em 870 wide and 895 high.
        const double height = face->height;
        FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(height * 0.87), static_cast<FT_F26Dot6>(height * 0.895), 72,
                         72);
        return FT_Load_Glyph(face, glyph, kLoadTricky) == 0;
    }
    return FT_Load_Glyph(face, glyph, kLoadUnscaled) == 0;
}

uint8_t StyleOfFace(FT_Face face)
{
    uint8_t style = 0;
    if (face->style_flags & FT_STYLE_FLAG_BOLD)
        style |= kFontStyleBold;
    if (face->style_flags & FT_STYLE_FLAG_ITALIC)
        style |= kFontStyleItalic;
    return style;
}

}  // namespace

// ---- FreeType library ----

CFTLibrary::CFTLibrary()
{
    if (FT_Init_FreeType(&m_library) != 0)
        m_library = nullptr;
}

CFTLibrary::~CFTLibrary()
{
    // Faces must go before the library, since FT_Done_FreeType destroys those still open and their
    // pointers would then be stale.
    while (!m_faces.empty()) {
        FT_Done_Face(m_faces.back().face);
        m_faces.pop_back();
    }
    if (m_library != nullptr)
        FT_Done_FreeType(m_library);
}

CFTLibrary* CFTLibrary::GetInstance()
{
    // The lookup and the registration must use the same name, or each call would create another
    // library with an empty cache.
    if (void* found = CSingletonRegistry::Find("CFTLibrary"))
        return static_cast<CFTLibrary*>(found);
    auto* created = new CFTLibrary();
    CSingletonRegistry::RegisterSingleton(created, "CFTLibrary", 1);
    return created;
}

FT_Face CFTLibrary::OpenFace(const std::string& path, int faceIndex)
{
    if (m_library == nullptr || faceIndex < 0)
        return nullptr;
    // Path and index must match exactly, so two spellings of one path give two faces. Failures are
    // not cached and are tried again on the next call.
    for (const CachedFace& cached : m_faces)
        if (cached.faceIndex == faceIndex && cached.path == path)
            return cached.face;
    FT_Face face = nullptr;
    if (FT_New_Face(m_library, path.c_str(), faceIndex, &face) != 0 || face == nullptr)
        return nullptr;
    m_faces.push_back(CachedFace{face, faceIndex, path});
    return face;
}

// ---- glyph source ----

bool CFontFace::OpenSystemFont(const std::string& familyName, unsigned char* style)
{
    SystemFontEntry* entry = CSystemFontList::GetInstance()->FindFont(familyName);
    if (entry == nullptr || entry->faces.empty() || style == nullptr)
        return false;
    int chosen = 0;
    // Without an exact match, face 0 is opened and *style keeps its bits, which the caller passes
    // on to GetGlyphOutline to be synthesized.
    const auto exact = std::find_if(entry->faces.begin(), entry->faces.end(),
                                    [&](const SystemFontFace& f) { return f.style == *style; });
    if (exact != entry->faces.end()) {
        chosen = static_cast<int>(exact - entry->faces.begin());
        *style = 0;
    }
    return OpenEntryFace(entry, chosen);
}

bool CFontFace::OpenEntryFace(SystemFontEntry* entry, int faceNumber)
{
    if (entry == nullptr || faceNumber < 0 || faceNumber >= static_cast<int>(entry->faces.size()))
        return false;
    SystemFontFace& wanted = entry->faces[static_cast<size_t>(faceNumber)];
    if (wanted.faceIndex >= 0) {
        if (!OpenFaceFile(wanted.path.c_str(), wanted.faceIndex))
            return false;
    } else {
        // Find the face of the file that carries the family's name.
        long faceCount = 1;
        // The search starts with a count of 1 and learns the real one from the first face opened,
        // so a collection of four faces is tried from 0 to 3. A matching index is stored in the
        // list entry, which spares later opens the search.
        bool matched = false;
        for (long i = 0; i < faceCount; ++i) {
            if (!OpenFaceFile(wanted.path.c_str(), static_cast<int>(i)))
                return false;
            faceCount = std::max<long>(1, face->num_faces);
            if (FaceMatchesFamily(face, entry->family)) {
                wanted.faceIndex = static_cast<int32_t>(i);
                matched = true;
                break;
            }
        }
        if (!matched)
            wanted.faceIndex = 0;
    }
    style = StyleOfFace(face);

    // The family's cell height becomes 1024; a family listed without metrics takes the
    // face's own.
    FaceMetrics metrics{entry->ascent, entry->descent, entry->leading, entry->defaultChar};
    if (metrics.ascent + metrics.descent <= 0)
        metrics = ReadFaceMetrics(face);
    // With ascent 1638 and descent 410 the cell is 2048 and k is 0.5, giving 819 and 205. An empty
    // cell makes k 0, so all three metrics become 0 and nothing is divided by zero.
    const int cell = metrics.ascent + metrics.descent;
    const double k = cell > 0 ? kEmUnits / cell : 0.0;
    ascent = ClampToInt16(static_cast<int>(k * metrics.ascent));
    descent = ClampToInt16(static_cast<int>(k * metrics.descent));
    leading = ClampToInt16(static_cast<int>(k * metrics.leading));

    family = face->family_name != nullptr ? face->family_name : "";
    return true;
}

bool CFontFace::OpenFaceFile(const char* path, int faceIndex)
{
    // A failed open leaves face null, and GetGlyphOutline then answers 0.
    face = path != nullptr ? CFTLibrary::GetInstance()->OpenFace(path, faceIndex) : nullptr;
    return face != nullptr;
}

bool CFontFace::FaceMatchesFamily(FT_Face candidate, const std::string& familyName) const
{
    if (candidate->family_name != nullptr && FamilyNamesEqual(familyName, candidate->family_name))
        return true;
    // FreeType's own family name is a single spelling, so the Windows Unicode name records are
    // tried too, which lets localized names match. Their name IDs are not looked at.
    if (!FT_IS_SFNT(candidate))
        return false;
    const FT_UInt count = FT_Get_Sfnt_Name_Count(candidate);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(candidate, i, &name) != 0 || name.platform_id != TT_PLATFORM_MICROSOFT ||
            name.encoding_id != TT_MS_ID_UNICODE_CS)
            continue;
        char* text = SfntNameToAnsi(reinterpret_cast<const unsigned short*>(name.string),
                                    static_cast<int>(name.string_len));
        const bool equal = text != nullptr && FamilyNamesEqual(familyName, text);
        std::free(text);
        if (equal)
            return true;
    }
    return false;
}

int CFontFace::OutlineFromDefaultFamily(std::vector<SWFMovieData::OutlinePoint>* out, FT_UInt32 code, int style,
                                        bool* found)
{
    *found = false;
    const std::string defaultFamily = CSystemFontList::GetInstance()->defaultFamily;
    if (defaultFamily.empty())
        return 0;
    CFontFace fallback;
    unsigned char fallbackStyle = static_cast<unsigned char>(style);
    if (!fallback.OpenSystemFont(defaultFamily, &fallbackStyle))
        return 0;
    SelectCharmap(fallback.face);
    // This check also ends the recursion: GetGlyphOutline on the fallback finds a nonzero glyph
    // and does not look for another fallback.
    if (FT_Get_Char_Index(fallback.face, code) == 0)
        return 0;
    *found = true;
    const uint16_t fallbackCode = static_cast<uint16_t>(code);
    out->clear();
    return fallback.GetGlyphOutline(out, &fallbackCode, fallbackStyle);
}

int CFontFace::GetGlyphOutline(std::vector<SWFMovieData::OutlinePoint>* out, const uint16_t* code, int style)
{
    if (face == nullptr || out == nullptr || code == nullptr)
        return 0;
    SelectCharmap(face);
    FT_UInt glyph = FT_Get_Char_Index(face, *code);
    // Glyph 0 means the face lacks the code. The found flag decides, not the advance, because 0 is
    // also a valid advance. If the default family lacks the code as well, glyph 0 itself is drawn.
    if (glyph == 0) {
        bool found = false;
        const int advance = OutlineFromDefaultFamily(out, *code, style, &found);
        if (found)
            return advance;
    }
    out->clear();
    const long unitsPerEm = face->units_per_EM;
    if (unitsPerEm <= 0 || !LoadGlyph(face, glyph) || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return 0;

    // This is the outline in the face's glyph slot, so the changes below are made in place and
    // last until the next glyph is loaded.
    FT_Outline* outline = &face->glyph->outline;
    // The strength is in font units: 2048 / 56 gives 36. The advance is not widened.
    if (style & kFontStyleBold)
        FT_Outline_Embolden(outline, unitsPerEm / kEmboldenDivisor);
    if (style & kFontStyleItalic) {
        // x grows by about 0.305 * y, so a point 1000 units above the baseline moves some 305 to
        // the right while the baseline stays.
        FT_Matrix shear{kItalicDiagonal, kItalicShear, 0, kItalicDiagonal};
        FT_Outline_Transform(outline, &shear);
    }

    // The two zeros are shift and delta, so the callbacks get the coordinates unchanged.
    static const FT_Outline_Funcs kCallbacks = {OutlineMoveTo, OutlineLineTo, OutlineConicTo, OutlineCubicTo, 0, 0};
    OutlineSink sink{out, kEmUnits / static_cast<double>(unitsPerEm)};
    if (FT_Outline_Decompose(outline, &kCallbacks, &sink) != 0) {
        out->clear();
        return 0;
    }
    // Multiplying first keeps precision in the integer division: 1229 at 2048 units per em gives
    // 614.
    return static_cast<int>(face->glyph->advance.x * 1024 / unitsPerEm);
}

// ---- outline callbacks ----

int OutlineMoveTo(const FT_Vector* to, void* user)
{
    // FreeType stops the walk at a nonzero answer, hence the 0 from each callback.
    AppendPoint(user, *to, kOutlineMoveTo);
    return 0;
}

int OutlineLineTo(const FT_Vector* to, void* user)
{
    AppendPoint(user, *to, kOutlineOnCurve);
    return 0;
}

int OutlineConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    // The curve starts at the point appended last, so the control must come before the end point.
    AppendPoint(user, *control, kOutlineControl);
    AppendPoint(user, *to, kOutlineOnCurve);
    return 0;
}

int OutlineCubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
{
    FT_Vector middle;
    // The two quadratics approximate the cubic. Controls (0, 100) and (100, 100) meet at (50,
    // 100), which is added as an on-curve point between them.
    middle.x = (control1->x + control2->x) / 2;
    middle.y = (control1->y + control2->y) / 2;
    AppendPoint(user, *control1, kOutlineControl);
    AppendPoint(user, middle, kOutlineOnCurve);
    AppendPoint(user, *control2, kOutlineControl);
    AppendPoint(user, *to, kOutlineOnCurve);
    return 0;
}

char* SfntNameToAnsi(const unsigned short* bigEndianText, int byteLength)
{
    if (byteLength < 0)
        return nullptr;
    std::string converted;
    if (bigEndianText != nullptr && byteLength >= 2) {
        // Clearing the lowest bit drops an odd last byte, which is only half a UTF-16 unit.
        const std::string_view utf16(reinterpret_cast<const char*>(bigEndianText),
                                     static_cast<size_t>(byteLength) & ~static_cast<size_t>(1));
        converted = rwplat::ConvertText(utf16, "UTF-16BE", rwplat::LocaleCodeSet());
    }
    // Room for the converted text even where the locale's code set needs more bytes per
    // character than UTF-16 does.
    const size_t size = std::max(static_cast<size_t>(byteLength), converted.size()) + 2;
    // Five characters in 10 bytes of UTF-16 may take 15 bytes in UTF-8, giving a block of 17. The
    // two spare zero bytes end the string, and empty text gives an empty string, not null.
    char* buffer = static_cast<char*>(std::calloc(size, 1));
    if (buffer != nullptr && !converted.empty())
        std::memcpy(buffer, converted.data(), converted.size());
    return buffer;
}
