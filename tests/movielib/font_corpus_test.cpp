// Every font of the corpus, decoded, written as a DefineFont2 from its model and glyph
// outlines and decoded again, gives the same family, style, codes, layout and outlines.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Brimcast.h"
#include "CorpusWalk.h"
#include "SWFMovieData.h"
#include "SWFTags.h"
#include "SwfFixture.h"
#include "swf/CodePage.h"
#include "swf/codecs/FontCodec.h"

using SWFMovieData::CShape;
using SWFMovieData::FontRecord;

namespace {

// Decodes the glyphs through the tag that defined the font. The cast is checked, so a font whose
// defining tag is missing or of another kind gives an empty list and is compared by its model
// alone.
std::vector<std::unique_ptr<CShape>> Glyphs(const FontRecord* font)
{
    std::vector<std::unique_ptr<CShape>> glyphs;
    if (auto* tag = dynamic_cast<CFontTagBase*>(font->definingTag))
        tag->DecodeGlyphShapes(&glyphs);
    return glyphs;
}

struct Written {
    // Declared before the tag so that it is destroyed after it, since the tag is given a pointer
    // to these bytes.
    fx::Bytes raw;
    TagDefineFont2 tag;
    FontRecord font;
};

// The font as a DefineFont2 body built from its model, read back into a new symbol.
std::unique_ptr<Written> WriteAndRead(const FontRecord* font, const std::vector<std::unique_ptr<CShape>>& glyphs,
                                      std::vector<uint16_t>& codes)
{
    FontBody r;
    r.characterId = static_cast<uint16_t>(font->characterId);
    // Bold and italic are taken over from the style; wide codes are set so that a code above 255
    // keeps its value.
    r.flags = static_cast<uint8_t>(font->style & (kFontBold | kFontItalic)) | kFontWideCodes;
    // The model holds the family in the local encoding while the body wants UTF-8; ParseInto turns
    // it back.
    r.name = ConvertAnsiToUtf8(font->family);
    codes.assign(font->codes, font->codes + font->codeCount);
    // A DefineFont2 has one count for codes and glyphs, but a model can have different numbers of
    // them. The shorter list is padded, codes with 0 and glyphs with empty ones: 3 codes and 5
    // glyphs are written as 5 of both. The caller gets the padded codes to compare with.
    codes.resize(std::max(codes.size(), glyphs.size()), 0);
    r.codes = codes;
    for (const auto& g : glyphs)
        r.glyphs.push_back(WriteGlyphShape(g->outline));
    r.glyphs.resize(codes.size());
    if (font->advances != nullptr) {
        r.flags |= kFontHasLayout;
        r.ascent = font->ascent;
        r.descent = font->descent;
        r.leading = font->leading;
        r.advances.assign(font->advances, font->advances + font->codeCount);
    }
    auto out = std::make_unique<Written>();
    out->raw = fx::Tag(kTagDefineFont2, WriteFontBody(r), true);
    // The long tag header is 6 bytes, a UI16 and a UI32 length, so the body is 6 bytes shorter
    // than the tag and starts at offset 6.
    out->tag.SetRaw(kTagDefineFont2, static_cast<int>(out->raw.size() - 6), out->raw.data(), 6);
    out->tag.ParseInto(&out->font, 6);
    out->font.definingTag = nullptr;   // the tag is a member here
    return out;
}

void ExpectSameOutline(const CShape& a, const CShape& b, const std::string& where)
{
    // Different sizes end this helper before the loop could read past the shorter outline; the
    // calling test goes on with its next glyph.
    ASSERT_EQ(a.outline.size(), b.outline.size()) << where;
    for (size_t i = 0; i < a.outline.size(); ++i) {
        EXPECT_EQ(a.outline[i].x, b.outline[i].x) << where << " point " << i;
        EXPECT_EQ(a.outline[i].y, b.outline[i].y) << where << " point " << i;
        EXPECT_EQ(a.outline[i].flags, b.outline[i].flags) << where << " point " << i;
    }
}

TEST(FontCorpus, EveryFontRoundTripsThroughItsCodec)
{
    const std::vector<std::string> movies = rwtest::CorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "corpus not present";
    int fonts = 0;
    int glyphCount = 0;
    for (const std::string& path : movies) {
        SWFMovieData::CMovie* movie = nullptr;
        // A movie that does not parse is left out, not counted as a failure; what the parse may
        // have made is still released.
        if (ParseSWF(&movie, path.c_str(), nullptr, -1) != 1 || movie == nullptr) {
            DeleteMovie(movie);
            continue;
        }
        for (const auto* symbol : movie->property->symbols) {
            const auto* font = dynamic_cast<const FontRecord*>(symbol);
            // Null entries and symbols of other kinds both end up here, as the cast gives null for
            // either.
            if (font == nullptr)
                continue;
            const std::string where = path + " font " + std::to_string(font->characterId);
            const auto glyphs = Glyphs(font);
            std::vector<uint16_t> codes;
            const auto again = WriteAndRead(font, glyphs, codes);
            EXPECT_EQ(again->font.characterId, font->characterId) << where;
            EXPECT_EQ(again->font.family, font->family) << where;
            EXPECT_EQ(again->font.style, font->style) << where;
            // Must hold before the comparison below, which reads codes.size() entries from the new
            // table.
            ASSERT_EQ(again->font.codeCount, static_cast<int>(codes.size())) << where;
            EXPECT_TRUE(std::equal(codes.begin(), codes.end(), again->font.codes)) << where;
            if (font->advances != nullptr) {
                EXPECT_EQ(again->font.ascent, font->ascent) << where;
                EXPECT_EQ(again->font.descent, font->descent) << where;
                EXPECT_EQ(again->font.leading, font->leading) << where;
                ASSERT_NE(again->font.advances, nullptr) << where;
                EXPECT_TRUE(std::equal(font->advances, font->advances + font->codeCount, again->font.advances)) << where;
            }
            std::vector<std::unique_ptr<CShape>> glyphsAgain;
            again->tag.DecodeGlyphShapes(&glyphsAgain);
            // More glyphs than before are allowed: a font with more codes than glyphs was padded
            // with empty ones when written.
            ASSERT_GE(glyphsAgain.size(), glyphs.size()) << where;
            for (size_t i = 0; i < glyphs.size(); ++i)
                ExpectSameOutline(*glyphs[i], *glyphsAgain[i], where + " glyph " + std::to_string(i));
            ++fonts;
            glyphCount += static_cast<int>(glyphs.size());
        }
        DeleteMovie(movie);
    }
    // Without these minimums the test would pass on a corpus where no movie parsed or no font was
    // found.
    EXPECT_GT(fonts, 100);
    EXPECT_GT(glyphCount, 1000);
}

}  // namespace
