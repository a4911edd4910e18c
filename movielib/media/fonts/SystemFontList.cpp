/*
 * Builds a list of the installed font families, each with its faces, vertical metrics and SWF
 * language code, from fontconfig's patterns and FreeType's reading of the font files. GetInstance
 * constructs the list on first use and registers it; the constructor reads the default family,
 * then runs Build. Build groups faces by UTF-8 family name, sorts each group, takes metrics and
 * language from its front face and passes the faces to AddFace, which merges them into entries
 * through FindFont. Names are stored in the locale's code set, which is also what lookups must be
 * given.
 */
#include "SystemFontList.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <limits>
#include <map>
#include <string_view>
#include <tuple>

#include "RwPlatform.h"

namespace {

// Font metrics can exceed the signed range: a Windows ascent of 40000 becomes 32767 here, where a
// plain cast would turn it into -25536.
int16_t ClampToInt16(long value)
{
    return static_cast<int16_t>(std::clamp<long>(value, std::numeric_limits<int16_t>::min(),
                                                 std::numeric_limits<int16_t>::max()));
}

bool IsAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text as 32-bit code points (host order), so that no byte of a multibyte character
// is folded on its own.
std::u32string ToCodePoints(const std::string& localeText)
{
    const std::string wide = rwplat::ConvertText(localeText, rwplat::LocaleCodeSet(), "UTF-32LE");
    // The division drops trailing bytes that do not make up a whole code point.
    std::u32string out(wide.size() / 4, U'\0');
    for (size_t i = 0; i < out.size(); ++i) {
        const auto* b = reinterpret_cast<const unsigned char*>(wide.data() + i * 4);
        // The top byte is widened to unsigned before the shift, since shifting it by 24 as an int
        // could reach the sign bit.
        out[i] = static_cast<char32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
    }
    return out;
}

char32_t FoldCase(char32_t c)
{
    // ASCII letters bypass towlower, whose answer depends on the C locale, so they fold the same
    // way everywhere.
    if (c < 0x80)
        return static_cast<char32_t>(AsciiLower(static_cast<char>(c)));
    return static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
}

std::string LocaleFromUtf8(const char* utf8)
{
    return rwplat::ConvertText(utf8 != nullptr ? utf8 : "", "UTF-8", rwplat::LocaleCodeSet());
}

// The pattern's English family names (all family names when none is marked English).
std::vector<std::string> EnglishFamilies(FcPattern* pattern)
{
    std::vector<std::string> english;
    std::vector<std::string> all;
    FcChar8* family = nullptr;
    // Family names and their languages are parallel lists in the pattern: value i of FC_FAMILYLANG
    // describes value i of FC_FAMILY.
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        FcChar8* lang = nullptr;
        // Copied because the string belongs to the pattern, which ReadDefaultFont destroys while
        // it still needs the names.
        const std::string name = reinterpret_cast<const char*>(family);
        if (name.empty())
            continue;
        if (FcPatternGetString(pattern, FC_FAMILYLANG, i, &lang) == FcResultMatch &&
            std::strcmp(reinterpret_cast<const char*>(lang), "en") == 0)
            english.push_back(name);
        all.push_back(name);
    }
    // With no name marked "en", just the first non-empty name is taken, so such a face is listed
    // under a single family.
    if (english.empty() && !all.empty())
        english.push_back(all.front());
    // Build adds the face once per name returned, so a repeated name would put the same face into
    // its family twice. The search keeps the names in pattern order.
    std::vector<std::string> unique;
    for (const std::string& name : english)
        if (std::find(unique.begin(), unique.end(), name) == unique.end())
            unique.push_back(name);
    return unique;
}

std::vector<std::string> FamilyNameLanguages(FcPattern* pattern)
{
    std::vector<std::string> langs;
    FcChar8* lang = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILYLANG, i, &lang) == FcResultMatch; ++i)
        langs.emplace_back(reinterpret_cast<const char*>(lang));
    return langs;
}

// One installed face as fontconfig lists it.
struct FoundFace {
    FcPattern* pattern = nullptr;   // owned by the font set
    SystemFontFace face;
    double weight = FC_WEIGHT_REGULAR;
    double width = FC_WIDTH_NORMAL;
    int slant = FC_SLANT_ROMAN;
};

// "CFF" is fontconfig's name for OpenType fonts with PostScript outlines. Other formats are left
// out, as is a pattern that states no format.
bool IsListedFormat(FcPattern* pattern)
{
    FcChar8* format = nullptr;
    if (FcPatternGetString(pattern, FC_FONTFORMAT, 0, &format) != FcResultMatch)
        return false;
    const std::string_view name(reinterpret_cast<const char*>(format));
    return name == "TrueType" || name == "CFF";
}

// Fontconfig marks the pattern that stands for a variable font's whole range with FC_VARIABLE; its
// named instances have patterns of their own, which stay listed.
bool IsVariableDefault(FcPattern* pattern)
{
    FcBool variable = FcFalse;
    return FcPatternGetBool(pattern, FC_VARIABLE, 0, &variable) == FcResultMatch && variable;
}

// Fills the face from its pattern and derives the style bits. Only a missing file name rejects it:
// for other absent properties the fontconfig getters leave the output untouched, so index 0 and
// the defaults of FoundFace remain.
bool ReadFoundFace(FcPattern* pattern, FoundFace* out)
{
    FcChar8* file = nullptr;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch)
        return false;
    int index = 0;
    FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
    out->pattern = pattern;
    out->face.path = reinterpret_cast<const char*>(file);
    out->face.faceIndex = index;
    FcPatternGetDouble(pattern, FC_WEIGHT, 0, &out->weight);
    FcPatternGetDouble(pattern, FC_WIDTH, 0, &out->width);
    FcPatternGetInteger(pattern, FC_SLANT, 0, &out->slant);
    out->face.style = 0;
    // Style has only a bold bit, so demibold and anything heavier count as bold, while medium
    // counts as regular.
    if (out->weight >= FC_WEIGHT_DEMIBOLD)
        out->face.style |= kFontStyleBold;
    if (out->slant != FC_SLANT_ROMAN)
        out->face.style |= kFontStyleItalic;
    return true;
}

// Faces of one family in the order the glyph source prefers them: by style, then the face
// nearest to normal width and to the style's normal weight, italic before oblique.
bool PreferredFirst(const FoundFace& a, const FoundFace& b)
{
    auto key = [](const FoundFace& f) {
        const double nominal = (f.face.style & kFontStyleBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
        // Tuples compare from left to right, so width outweighs weight. Among bold faces of equal
        // width, FC_WEIGHT_BOLD has distance 0 and sorts before demibold. Path and index come last
        // to settle ties, which keeps the order independent of how fontconfig lists the faces.
        return std::make_tuple(f.face.style, std::fabs(f.width - FC_WIDTH_NORMAL), std::fabs(f.weight - nominal),
                               f.slant, f.face.path, f.face.faceIndex);
    };
    return key(a) < key(b);
}

// All metrics stay zero when the library is null or the file cannot be opened. The values are
// copied out before the face is closed.
FaceMetrics MetricsOfFile(FT_Library library, const SystemFontFace& face)
{
    FaceMetrics metrics;
    FT_Face ftFace = nullptr;
    if (library != nullptr && FT_New_Face(library, face.path.c_str(), face.faceIndex, &ftFace) == 0) {
        metrics = ReadFaceMetrics(ftFace);
        FT_Done_Face(ftFace);
    }
    return metrics;
}

}  // namespace

FaceMetrics ReadFaceMetrics(FT_Face face)
{
    FaceMetrics metrics;
    if (face == nullptr)
        return metrics;
    long ascent = face->ascender;
    // FreeType gives the descender as negative below the baseline; here descent is a positive
    // distance, like usWinDescent.
    long descent = -static_cast<long>(face->descender);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType sets version 0xFFFF when the font has no usable OS/2 table.
    if (os2 != nullptr && os2->version != 0xFFFF) {
        // If both Windows values are zero, the horizontal header's values stay in place.
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            ascent = os2->usWinAscent;
            descent = os2->usWinDescent;
        }
        // usDefaultChar exists only from version 2 of the table on. Its low byte is kept because
        // the field holds one byte.
        if (os2->version >= 2)
            metrics.defaultChar = static_cast<uint8_t>(os2->usDefaultChar & 0xFF);
    }
    metrics.ascent = ClampToInt16(ascent);
    metrics.descent = ClampToInt16(descent);
    // Leading is what the line height exceeds the em square by: 1854 + 434 - 2048 gives 240. A
    // font shorter than its em gets 0.
    metrics.leading = ClampToInt16(std::max(0L, ascent + descent - static_cast<long>(face->units_per_EM)));
    return metrics;
}

SwfLanguage LanguageOfFamily(const FcLangSet* covered, const std::vector<std::string>& nameLanguages)
{
    // The order of the rows is the priority when names do not decide.
    static const struct {
        const char* lang;
        SwfLanguage code;
    } kCjk[] = {
        {"ja", SwfLanguage::Japanese},
        {"ko", SwfLanguage::Korean},
        {"zh-cn", SwfLanguage::SimplifiedChinese},
        {"zh-tw", SwfLanguage::TraditionalChinese},
    };
    if (covered == nullptr)
        return SwfLanguage::Latin;
    SwfLanguage first = SwfLanguage::Latin;
    for (const auto& cjk : kCjk) {
        // Only an exact match counts: for "zh-cn", a set holding just "zh-tw" answers
        // FcLangDifferentTerritory, which would otherwise mix up the two kinds of Chinese.
        if (FcLangSetHasLang(covered, reinterpret_cast<const FcChar8*>(cjk.lang)) != FcLangEqual)
            continue;
        // A covered language that also has a name wins at once, even over an earlier row. Coverage
        // of "ja" and "zh-cn" with a "zh-cn" name gives SimplifiedChinese; without either name it
        // gives Japanese.
        if (std::find(nameLanguages.begin(), nameLanguages.end(), cjk.lang) != nameLanguages.end())
            return cjk.code;
        if (first == SwfLanguage::Latin)
            first = cjk.code;
    }
    return first;
}

bool FamilyNamesEqual(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    // Plain ASCII names are compared bytewise, which spares two conversions for each entry
    // FindFont visits.
    if (IsAscii(a) && IsAscii(b)) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
    }
    const std::u32string wa = ToCodePoints(a);
    const std::u32string wb = ToCodePoints(b);
    return wa.size() == wb.size() &&
           std::equal(wa.begin(), wa.end(), wb.begin(), [](char32_t x, char32_t y) { return FoldCase(x) == FoldCase(y); });
}

CSystemFontList* CSystemFontList::GetInstance()
{
    if (void* found = CSingletonRegistry::Find("CSystemFontList"))
        return static_cast<CSystemFontList*>(found);
    auto* created = new CSystemFontList(Contents::Installed);
    // Registration follows construction, so a list found in the registry has already been filled.
    CSingletonRegistry::RegisterSingleton(created, "CSystemFontList", 1);
    return created;
}

CSystemFontList::CSystemFontList(Contents contents)
{
    // Contents::Empty makes no fontconfig call and leaves the entries to AddFace.
    if (contents == Contents::Installed) {
        ReadDefaultFont();
        Build();
    }
}

CSystemFontList::~CSystemFontList() = default;

SystemFontEntry* CSystemFontList::FindFont(const std::string& family)
{
    for (SystemFontEntry& entry : entries)
        if (FamilyNamesEqual(entry.family, family))
            return &entry;
    return nullptr;
}

int CSystemFontList::GetLanguageCode(const std::string& family)
{
    const SystemFontEntry* entry = FindFont(family);
    return entry != nullptr ? entry->languageCode : 0;
}

// When the family exists, only its name is used and its metrics and language stay as first added.
// Families that Build keeps apart by case therefore merge here, the later one's faces following
// the earlier one's.
SystemFontEntry* CSystemFontList::AddFace(const SystemFontEntry& family, const SystemFontFace& face)
{
    SystemFontEntry* entry = FindFont(family.family);
    if (entry == nullptr) {
        entries.push_back(family);
        entry = &entries.back();
        // The copied entry may bring faces of its own; only the face passed in is to be listed.
        entry->faces.clear();
    }
    entry->faces.push_back(face);
    return entry;
}

void CSystemFontList::ReadDefaultFont()
{
    if (!FcInit())
        return;
    FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (wanted == nullptr)
        return;
    // FcFontMatch expects both substitutions to have been applied: the first adds the configured
    // aliases, the second fills in defaults such as the locale's language.
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, wanted, &result);
    if (match != nullptr) {
        const std::vector<std::string> names = EnglishFamilies(match);
        if (!names.empty())
            defaultFamily = LocaleFromUtf8(names.front().c_str());
        FcPatternDestroy(match);
    }
    FcPatternDestroy(wanted);
}

void CSystemFontList::Build()
{
    if (!FcInit())
        return;
    FcPattern* scalable = FcPatternBuild(nullptr, FC_SCALABLE, FcTypeBool, FcTrue, FC_OUTLINE, FcTypeBool, FcTrue,
                                         static_cast<char*>(nullptr));
    // The listed patterns carry only the properties named here, so anything the helpers read has
    // to be in this set.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FILE, FC_INDEX, FC_WEIGHT, FC_WIDTH, FC_SLANT,
                                            FC_LANG, FC_FONTFORMAT, FC_VARIABLE, static_cast<char*>(nullptr));
    FcFontSet* set = (scalable != nullptr && objects != nullptr) ? FcFontList(nullptr, scalable, objects) : nullptr;

    // Faces grouped by family name, families sorted by name so that the list does not
    // depend on the order of fontconfig's caches.
    std::map<std::string, std::vector<FoundFace>> families;
    for (int i = 0; set != nullptr && i < set->nfont; ++i) {
        FcPattern* pattern = set->fonts[i];
        // Declared inside the loop so that no weight, width or slant carries over from the
        // previous pattern.
        FoundFace found;
        if (!IsListedFormat(pattern) || IsVariableDefault(pattern) || !ReadFoundFace(pattern, &found))
            continue;
        for (const std::string& name : EnglishFamilies(pattern))
            families[name].push_back(found);
    }

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        library = nullptr;
    for (auto& [name, faces] : families) {
        std::sort(faces.begin(), faces.end(), PreferredFirst);
        // A group exists only once a face has been pushed into it, so front is valid; it must be
        // read after the sort.
        const FoundFace& first = faces.front();
        // The language set belongs to the pattern and is not freed here. It stays null when the
        // pattern has none, which yields Latin.
        FcLangSet* covered = nullptr;
        FcPatternGetLangSet(first.pattern, FC_LANG, 0, &covered);
        const FaceMetrics metrics = MetricsOfFile(library, first.face);

        SystemFontEntry entry;
        entry.family = LocaleFromUtf8(name.c_str());
        entry.languageCode = static_cast<uint8_t>(LanguageOfFamily(covered, FamilyNameLanguages(first.pattern)));
        entry.defaultChar = metrics.defaultChar;
        entry.ascent = metrics.ascent;
        entry.descent = metrics.descent;
        entry.leading = metrics.leading;
        for (const FoundFace& face : faces)
            AddFace(entry, face.face);
    }
    if (library != nullptr)
        FT_Done_FreeType(library);
    // This also destroys the patterns that the FoundFace records point to, so it has to come after
    // the loop over families.
    if (set != nullptr)
        FcFontSetDestroy(set);
    if (objects != nullptr)
        FcObjectSetDestroy(objects);
    if (scalable != nullptr)
        FcPatternDestroy(scalable);
}
