// The writers' view of the character builder, and the same lookups over a symbol list.
#include "swf/codecs/WriterLookup.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "SWFTags.h"

using SWFMovieData::CSymbol;
using SWFMovieData::FontRecord;

namespace {

// Finds fonts and character ids in a movie's symbol list and measures glyph cells for the text
// writers. Fonts are reached by id or by family and style, and AsFont decides in each case whether
// a symbol counts as one. For the widest cell, GlyphAdvance first brings an advance to the
// 1024-unit square, and the result is then scaled to the height. The list is borrowed, so it must
// outlive a lookup built on it, and a null list acts as an empty one.
constexpr int kFontKind = 8;

// Family names compare without regard to ASCII case; other bytes (UTF-8 sequences) must
// match exactly.
bool SameFamily(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        // Lowering only when both bytes are ASCII keeps the locale from altering bytes of UTF-8
        // sequences.
        if (x < 0x80 && y < 0x80) {
            x = static_cast<unsigned char>(std::tolower(x));
            y = static_cast<unsigned char>(std::tolower(y));
        }
        if (x != y)
            return false;
    }
    return true;
}

FontRecord* AsFont(CSymbol* symbol)
{
    // The kind test spares other symbols the dynamic_cast, which still yields null if kind and
    // class disagree.
    return symbol != nullptr && symbol->GetType() == kFontKind ? dynamic_cast<FontRecord*>(symbol) : nullptr;
}

// The widest cell of one font at a height: (height * advance) / 1024 cut to 16 bits,
// then / 20 * 20 + 20.
int MaxAdvanceAt(const FontRecord* font, int height)
{
    if (font->advances == nullptr || font->codeCount <= 0)
        return 0;
    int widest = 0;
    for (int i = 0; i < font->codeCount; ++i) {
        const int64_t scaled = static_cast<int64_t>(height) * GlyphAdvance(font, i) / 1024;
        // Height 240 and advance 1000 scale to 234, which gives a cell of 240. The 16-bit cut can
        // turn a large value negative: 40000 becomes -25536, and such a cell never wins because
        // widest starts at 0.
        const int w = static_cast<int16_t>(static_cast<uint16_t>(scaled & 0xFFFF)) / 20 * 20 + 20;
        widest = std::max(widest, w);
    }
    return widest;
}

}  // namespace

FontRecord* FindFontRecord(const std::vector<CSymbol*>* symbols, int id)
{
    if (symbols != nullptr)
        for (CSymbol* symbol : *symbols) {
            // The id first: it rules out nearly every symbol without a type check.
            if (symbol == nullptr || symbol->characterId != id)
                continue;
            if (FontRecord* font = AsFont(symbol))
                return font;
        }
    return nullptr;
}

FontRecord* FindFontRecordInSymbolList(const std::vector<CSymbol*>* symbols, int id)
{
    // A negative position turns into a huge unsigned one and fails the range test below.
    const size_t position = static_cast<size_t>(SWFMovieData::SymbolPositionOfId(id));
    if (symbols != nullptr && position >= 1 && position <= symbols->size()) {
        CSymbol* symbol = (*symbols)[position - 1];
        if (symbol != nullptr && symbol->characterId == id)
            if (FontRecord* font = AsFont(symbol))
                return font;
    }
    // The full scan covers a symbol that does not stand at its id's position, or a position held
    // by something other than a font.
    return FindFontRecord(symbols, id);
}

uint16_t WrittenCharacterId(CCharacterIds* ids, int index)
{
    if (ids != nullptr)
        return ids->GetCharacterId(index);
    // Out-of-range positions are pinned, not wrapped: -1 gives 0 and 70000 gives 65535.
    return static_cast<uint16_t>(std::clamp(index, 0, 0xFFFF));
}

int GlyphAdvance(const FontRecord* font, int index)
{
    if (font == nullptr || font->advances == nullptr || index < 0 || index >= font->codeCount)
        return 0;
    const bool largeSquare = font->definingTag != nullptr && font->definingTag->GetCode() == kTagDefineFont3;
    // The integer division drops the remainder, so a DefineFont3 advance of 10250 becomes 512.
    return largeSquare ? font->advances[index] / 20 : font->advances[index];
}

int GlyphCellWidth(int height, int advance)
{
    // Floor rounds negative values down, unlike the integer division in MaxAdvanceAt: height 240
    // with advance -100 gives -24 and a cell of -20, where MaxAdvanceAt gets 0.
    const double w = std::floor(static_cast<double>(height) * advance / 1024.0);
    return static_cast<int>(std::floor(w / 20.0)) * 20 + 20;
}

FontRecord* CSymbolListLookup::GetFontSymbol(const std::string& family, int style, uint16_t* characterId)
{
    if (m_symbols == nullptr)
        return nullptr;
    for (CSymbol* symbol : *m_symbols) {
        FontRecord* font = AsFont(symbol);
        // The style must match exactly, with no fallback to another style of the family. On a miss
        // the caller's characterId is left untouched.
        if (font != nullptr && font->style == style && SameFamily(font->family, family)) {
            if (characterId != nullptr)
                *characterId = static_cast<uint16_t>(font->characterId);
            return font;
        }
    }
    return nullptr;
}

int CSymbolListLookup::MaxFontCodeCount()
{
    int largest = 0;
    if (m_symbols != nullptr)
        for (CSymbol* symbol : *m_symbols)
            if (const FontRecord* font = AsFont(symbol))
                largest = std::max(largest, font->codeCount);
    return largest;
}

int CSymbolListLookup::MaxGlyphWidth(int height)
{
    int widest = 0;
    if (m_symbols != nullptr)
        for (CSymbol* symbol : *m_symbols)
            if (const FontRecord* font = AsFont(symbol))
                widest = std::max(widest, MaxAdvanceAt(font, height));
    return widest;
}

uint16_t CSymbolListLookup::GetCharacterId(int index)
{
    if (m_symbols != nullptr && index >= 1 && static_cast<size_t>(index) <= m_symbols->size()) {
        const CSymbol* symbol = (*m_symbols)[static_cast<size_t>(index) - 1];
        if (symbol != nullptr)
            return static_cast<uint16_t>(symbol->characterId);
    }
    // An empty slot or a position beyond the list falls back to the position itself, as
    // WrittenCharacterId does without a lookup.
    return static_cast<uint16_t>(std::clamp(index, 0, 0xFFFF));
}
