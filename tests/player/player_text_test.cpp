// What the player draws of texts: static texts from their fonts' glyphs, edit texts laid
// out with embedded glyphs or an installed font, aligned, justified and wrapped, HTML text in
// its styles and read as plain text; each read back from the drawn pixels.
#include <gtest/gtest.h>

#include "DrawingChecks.h"
#include "TextFieldEditing.h"
#include "TextFieldHtml.h"
#include "TextFixtures.h"
#include "TextLayout.h"

using namespace dc;
using tf::EditText;
using tf::TextRecord;

namespace {

// Edit text flags the tests add.
constexpr uint16_t kWordWrap = 0x4000;
constexpr uint16_t kMultiline = 0x2000;
constexpr uint16_t kBorder = 0x0008;
constexpr uint16_t kHtml = 0x0002;
constexpr uint16_t kUseOutlines = 0x0001;

// The leftmost column in row y whose pixel is not white, or -1.
int FirstInkIn(const pr::Surface& s, int y)
{
    for (int x = 0; x < 550; ++x)
        if (!pr::Near(Pixel(s, x, y), kWhitePixel, 40))
            return x;
    return -1;
}

// The rightmost such column, or -1.
int LastInkIn(const pr::Surface& s, int y)
{
    for (int x = 549; x >= 0; --x)
        if (!pr::Near(Pixel(s, x, y), kWhitePixel, 40))
            return x;
    return -1;
}

}  // namespace

// Each record's glyphs stand at its position, one after the other by their advances, in
// its colour, under the text's matrix; a glyph's hole stays empty.
TEST(PlayerText, StaticTextsPlaceGlyphsByTheirAdvancesInTheirColours)
{
    const std::vector<TextRecord> records = {
        {kRed, 100, 200, 40, {{0, 60}, {1, 60}}},   // 'A' at 100..140, 'B' at 160..200, above y 200
        {kBlue, 100, 300, 40, {{0, 60}}},
    };
    const pr::Surface s = Draw(tf::TestFont(1) + tf::StaticTextDef(2, 1, records, 10, 0) + df::PlaceDef({1, 2}));
    EXPECT_TRUE(Near(Pixel(s, 130, 180), Argb(kRed)));      // inside 'A'
    EXPECT_TRUE(Near(Pixel(s, 160, 180), kWhitePixel));     // between the glyphs
    EXPECT_TRUE(Near(Pixel(s, 175, 165), Argb(kRed)));      // the frame of 'B'
    EXPECT_TRUE(Near(Pixel(s, 190, 180), kWhitePixel));     // its hole
    EXPECT_TRUE(Near(Pixel(s, 130, 280), Argb(kBlue)));     // the second record
    EXPECT_TRUE(Near(Pixel(s, 130, 150), kWhitePixel));     // above the first line
    EXPECT_TRUE(Near(Pixel(s, 105, 180), kWhitePixel));     // left of the translated text
}

// An edit text with its font's outlines: the line starts at the left padding, ends at the
// right one or sits in the middle; words that do not fit move to the next line.
TEST(PlayerText, EditTextsAlignAndWrapTheirLines)
{
    struct Case {
        const char* name;
        uint8_t align;
        uint16_t extraFlags;
        int right;            // the field's right edge, pixels
        const char* text;
        int firstInkLine1;    // leftmost ink of the first line (y 120)
        int firstInkLine2;    // and of the second (y 160), -1 for none
        int lastInkLine1 = -1;   // the rightmost ink of the first line, -1: not checked
    } cases[] = {
        // "AA" is 100 px wide (two 50 px advances); the field spans 100..400 with 2 px padding.
        {"left", 0, 0, 400, "AA", 102, -1, 191},
        {"right", 1, 0, 400, "AA", 298, -1},
        {"centre", 2, 0, 400, "AA", 200, -1},
        {"wrapped", 0, kWordWrap | kMultiline, 260, "AA AA", 102, 102},
        {"line break", 0, kMultiline, 400, "A\rA", 102, 102},
        {"unwrapped", 0, 0, 260, "AA AA", 102, -1},
        // The wrapped line widens its space to end at the right padding; the last line stays.
        {"justified", 3, kWordWrap | kMultiline, 400, "AA AA AA", 102, 102, 388},
        {"justified last line", 3, kWordWrap | kMultiline, 400, "AA AA", 102, -1, 341},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditText e;
        e.x0 = 100, e.y0 = 100, e.x1 = c.right, e.y1 = 300;
        e.flags |= kUseOutlines | c.extraFlags;
        e.align = c.align;
        e.text = c.text;
        const pr::Surface s = Draw(tf::TestFont(1) + tf::EditTextDef(2, e) + df::PlaceDef({1, 2}));
        EXPECT_NEAR(FirstInkIn(s, 120), c.firstInkLine1, 1);
        if (c.lastInkLine1 >= 0) {
            EXPECT_NEAR(LastInkIn(s, 120), c.lastInkLine1, 1);
        }
        if (c.firstInkLine2 < 0)
            EXPECT_EQ(FirstInkIn(s, 160), -1);
        else
            EXPECT_NEAR(FirstInkIn(s, 160), c.firstInkLine2, 1);
    }
}

// Without outlines the text is drawn with the installed font its font names, in its colour,
// inside the border box.
TEST(PlayerText, EditTextsWithoutOutlinesUseAnInstalledFont)
{
    if (!rwplayer::OpenDeviceFont("_sans", false, false))
        GTEST_SKIP() << "no installed font";
    EditText e;
    e.x0 = 100, e.y0 = 100, e.x1 = 400, e.y1 = 200;
    e.flags |= kBorder;
    e.color = kRed;
    e.text = "HHHH";
    const pr::Surface s = Draw(tf::TestFont(1, "_sans", false) + tf::EditTextDef(2, e) + df::PlaceDef({1, 2}));
    EXPECT_TRUE(Near(Pixel(s, 100, 150), Argb(kBlack), 60));   // the border
    EXPECT_TRUE(Near(Pixel(s, 395, 150), kWhitePixel));         // the box inside
    int red = 0;
    for (int y = 100; y < 160; ++y)
        for (int x = 100; x < 250; ++x)
            red += Near(Pixel(s, x, y), Argb(kRed), 10) ? 1 : 0;
    EXPECT_GT(red, 200);
}

// HTML fields in the regular test font (40 px, red; 'A' is 40 px wide and advances 50),
// beside a bold font of the same name:
// <b> draws with the bold font's glyphs, <font> changes size and colour, <p> aligns, and
// kerning pairs move glyphs closer where the text asks for kerning. Pixels along y 120 (the
// 40 px glyphs span y 106..138).
TEST(PlayerText, HtmlStylesChooseFontsSizesColoursAndKerning)
{
    struct Check {
        int x, y;
        uint32_t expected;
    };
    const uint32_t red = Argb(kRed), blue = Argb(kBlue);
    struct Case {
        const char* name;
        const char* html;
        std::vector<Check> checks;
    } cases[] = {
        // Bold 'A' at 102..142 with its hole at 112..132, then a solid 'A' at 152..192.
        {"bold font", "<b>A</b>A", {{105, 120, red}, {122, 122, kWhitePixel}, {172, 122, red}}},
        // A blue 20 px 'A' at 102..122 on the baseline (y 113..133), then a red 40 px one at 127.
        {"size and colour", "<font size=\"20\" color=\"#0000FF\">A</font>A",
         {{110, 128, blue}, {110, 110, kWhitePixel}, {140, 120, red}}},
        {"paragraph alignment", "<p align=\"right\">A</p>", {{105, 120, kWhitePixel}, {380, 120, red}}},
        // A pair of -256 units pulls the second 'A' 10 px closer: 142..182.
        {"kerning", "<font kerning=\"1\">AA</font>", {{145, 120, red}, {187, 120, kWhitePixel}}},
        {"no kerning", "AA", {{145, 120, kWhitePixel}, {187, 120, red}}},
    };
    const Bytes fonts = tf::TestFont(1, "Test", true, 0, {{'A', 'A', -256}}) + tf::TestFont(3, "Test", true, tf::kFontBold);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditText e;
        e.x0 = 100, e.y0 = 100, e.x1 = 400, e.y1 = 300;
        e.flags |= kUseOutlines | kHtml;
        e.color = kRed;
        e.text = c.html;
        const pr::Surface s = Draw(fonts + tf::EditTextDef(2, e) + df::PlaceDef({1, 2}));
        for (const Check& check : c.checks)
            EXPECT_TRUE(Near(Pixel(s, check.x, check.y), check.expected)) << check.x << "," << check.y;
    }
}

TEST(PlayerText, HtmlTextReadsAsPlainTextWithItsLineBreaks)
{
    const struct {
        const char* html;
        const char* text;
    } cases[] = {
        {"<p align=\"left\"><font face=\"Arial\" color=\"#FF0000\">red</font> and <b>bold</b></p>", "red and bold"},
        {"<p>one</p><p>two</p>", "one\ntwo"},
        {"a<br>b<BR/>c", "a\nb\nc"},
        {"&lt;tag&gt; &amp; &quot;q&quot; &#65;&#x42; &unknown; &", "<tag> & \"q\" AB &unknown; &"},
        {"cut <unclosed", "cut "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rwplayer::PlainTextOfHtml(c.html), c.text) << c.html;
}

// A restrict pattern keeps the typed characters it allows; an ASCII letter it refuses
// comes in its other case when that one is allowed.
TEST(PlayerText, RestrictPatternsAdmitTheirCharactersRangesAndExceptions)
{
    const std::u32string typed = U"abcABC012^\\-* &\u0105\u03b4\u0142";
    const struct {
        std::u32string pattern;
        std::u32string admitted;
    } cases[] = {
        {U"aB*\u0394", U"aBaB*"},                       // other case for ASCII only
        {U"a-z", U"abcabc"},
        {U"b-a", U"bb"},                                 // a reversed range keeps its start
        {U"-b", U"abCABC012^\\-* &"},                  // a range from the first character
        {U"a-b-A", U"abAb012-* &"},                      // after a range, a dash starts anew
        {U"-----", U""},
        {U"b-----", U"bb"},                              // a dash with nothing after it
        {U"\\\\-\\^", U"^\\"},                   // escaped ends of a range
        {U"^", typed},                                   // refusing nothing allows all
        {U"^a\u0105", U"AbcABC012^\\-* &\u03b4\u0142"},
        {U"a^b^c^A^B", U"aBcaBc"},                       // later entries win
        {U"a\\-z", U"aa-"},
        {U"a\\", U"aa"},                               // a lone last backslash
        {U"\u03b1-\u03c9", U"\u03b4"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const rwplayer::TextRestriction restriction(std::vector<uint32_t>(c.pattern.begin(), c.pattern.end()));
        std::u32string admitted;
        for (char32_t ch : typed)
            if (const uint32_t kept = restriction.Admit(ch))
                admitted += static_cast<char32_t>(kept);
        EXPECT_TRUE(admitted == c.admitted) << "case " << i;
    }
}

// Each line of an edit text is measured with the spaces it ends with, its tallest style's
// ascent and descent in whole twips and the field's leading; an empty text has no lines.
TEST(PlayerText, EditTextLinesMeasureTheirAdvancesAndHeights)
{
    auto font = std::make_shared<rwplayer::FontGlyphs>();
    font->glyphs = {{{}, 1280}, {{}, 640}};   // 'A' and ' ', font units of a 1024 em
    font->codes = {u'A', u' '};
    font->hasLayout = true;
    font->ascent = 820;
    font->descent = 204;
    rwplayer::EditTextFields fields;
    fields.bounds.xMax = 8000;
    fields.bounds.yMax = 8000;
    fields.flags = kUseOutlines | kMultiline;
    fields.fontHeight = 800;   // 40 px: 'A' advances 1000 twips, ' ' 500
    fields.leading = 100;
    const struct {
        const char* text;
        std::vector<double> widths;
    } cases[] = {
        {"AA \rA", {2500, 1000}},
        {"A\r\rA", {1000, 0, 1000}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        fields.text = c.text;
        const rwplayer::TextLayout layout = rwplayer::LayOutEditText(fields, font);
        ASSERT_EQ(layout.lines.size(), c.widths.size());
        for (size_t i = 0; i < c.widths.size(); ++i) {
            EXPECT_DOUBLE_EQ(layout.lines[i].width, c.widths[i]);
            EXPECT_DOUBLE_EQ(layout.lines[i].ascent, 640);   // 640.6 twips
            EXPECT_DOUBLE_EQ(layout.lines[i].descent, 159);  // 159.4 twips
            EXPECT_DOUBLE_EQ(layout.lines[i].leading, 100);
        }
    }
}

// Text written back as HTML: a paragraph per line with its alignment, a font tag for each
// stretch of one font, bold and italic inside it, markup characters escaped, and the
// field's leading and margins in a text format tag around each paragraph.
TEST(PlayerText, StyledTextIsWrittenAsTheFlashPlayerWritesHtml)
{
    rwplayer::TextStyle base;
    base.face = "F";
    rwplayer::TextStyle bold = base;
    bold.bold = true;
    rwplayer::TextStyle red = base;
    red.rgba = 0xFF0000FF;
    red.align = 2;
    rwplayer::TextStyle italicRed = red;
    italicRed.italic = true;
    const std::string font = R"(<FONT FACE="F" SIZE="12" COLOR="#000000" LETTERSPACING="0" KERNING="0">)";
    const std::string redFont = R"(<FONT FACE="F" SIZE="12" COLOR="#FF0000" LETTERSPACING="0" KERNING="0">)";
    const struct {
        const char* name;
        std::vector<rwplayer::TextSpan> spans;
        double leading;   // twips
        std::string html;
    } cases[] = {
        {"bold inside the font", {{base, "regular "}, {bold, "html"}}, 0,
         R"(<P ALIGN="LEFT">)" + font + "regular <B>html</B></FONT></P>"},
        {"a new font and paragraph", {{base, "a<b&\n"}, {italicRed, "c"}, {red, "d"}}, 0,
         R"(<P ALIGN="LEFT">)" + font + R"(a&lt;b&amp;</FONT></P><P ALIGN="CENTER">)" + redFont +
             "<I>c</I>d</FONT></P>"},
        {"leading", {{base, "x"}}, 40, R"(<TEXTFORMAT LEADING="2"><P ALIGN="LEFT">)" + font + "x</FONT></P></TEXTFORMAT>"},
        {"no text", {}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rwplayer::EditTextFields fields;
        fields.leading = c.leading;
        EXPECT_EQ(rwplayer::HtmlOfSpans(c.spans, base, fields), c.html);
    }
}

// A font colour is "#" and hex digits, blanks allowed after the "#": the last six digits
// before anything else count; without a digit the colour stays.
TEST(PlayerText, HtmlColoursTakeTheLastSixHexDigits)
{
    const struct {
        const char* color;
        uint32_t rgb;
    } cases[] = {
        {"#2", 0x2},           {"#234567", 0x234567}, {"#2345678", 0x345678}, {"#abfg", 0xabf},
        {"#   234567 ", 0x234567}, {"#g101010", 0x123456}, {"202020", 0x123456},
    };
    rwplayer::TextStyle base;
    base.rgba = 0x123456FF;
    for (const auto& c : cases) {
        const auto spans =
            rwplayer::SpansOfHtml(std::string("<font color=\"") + c.color + "\">x</font>", base);
        ASSERT_EQ(spans.size(), 1u) << c.color;
        EXPECT_EQ(spans[0].style.rgba, c.rgb << 8 | 0xFF) << c.color;
    }
}
