// Texts as the renderer draws them: runs of glyph outlines at positions in the text's own
// space. Static texts (DefineText, DefineText2) give their glyphs and advances; edit texts
// (DefineEditText) are laid out here from their initial text (HTML text in the fonts, sizes,
// colours and alignment its tags give), with the embedded glyphs of their font or with an
// installed font's outlines, aligned, justified, kerned and wrapped inside their bounds.
// Everything is read through the bounded bit stream; counts are capped so a hostile movie
// lays out a bounded amount of text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ShapeGeometry.h"
#include "SWFTypes.h"

namespace rwplayer {

// One glyph's outline in font units (y down, the baseline at 0) and its advance.
struct GlyphShape {
    std::vector<Contour> contours;
    double advance = 0;
};

// The glyphs of an embedded font, or those of an installed font a text uses.
struct FontGlyphs {
    double emSize = 1024;            // font units of one em
    std::vector<GlyphShape> glyphs;
    std::vector<uint16_t> codes;     // the UTF-16 code of each glyph (may be shorter)
    bool hasLayout = false;          // advances and metrics below are given
    double ascent = 0, descent = 0, leading = 0;   // font units
    std::string name;                // the family the font names (device fonts)
    bool bold = false, italic = false;
    bool nonZeroWinding = false;     // outlines of installed fonts overlap, embedded ones do not
    std::string devicePath;          // the installed font's file and face, for more glyphs
    int deviceIndex = 0;
    std::unordered_map<uint32_t, double> kerning;   // (left << 16 | right) code pairs, font units

    // The glyph of a UTF-16 code, or -1.
    int GlyphOf(uint16_t code) const;
    // The advance adjustment between two codes, font units (installed fonts: FreeType's).
    double KerningOf(uint16_t left, uint16_t right) const;
};

// DefineFont, DefineFont2 or DefineFont3 body (id first). DefineFontInfo names of DefineFont
// are not needed: its texts always draw with its glyphs.
std::shared_ptr<FontGlyphs> ReadFontGlyphs(int tagCode, const uint8_t* body, size_t length, int movieVersion);

// A glyph at its place: the pen position of its origin in the text's space (twips).
struct PlacedGlyph {
    uint16_t index = 0;
    double x = 0, y = 0;
};

// Glyphs of one font at one size and colour.
struct TextRun {
    std::shared_ptr<const FontGlyphs> font;
    double height = 0;               // twips per em
    uint32_t rgba = 0x000000FF;      // 0xRRGGBBAA
    std::vector<PlacedGlyph> glyphs;
};

// The measures of one laid-out line of an edit text, in twips.
struct TextLine {
    double width = 0;                // from its first glyph to the end of its last one that is not a space
    double ascent = 0, descent = 0;  // of its tallest style
    double leading = 0;              // added below it
};

struct TextLayout {
    SWFMatrix matrix;                // static texts place their records through it
    std::vector<TextRun> runs;
    std::vector<TextLine> lines;     // edit texts
    bool border = false;             // a white box with a black frame behind the text
    SWFRect bounds;
};

// The gap between an edit text's bounds and its text on every side (twips).
constexpr double kEditTextPadding = 40.0;

// Upper bounds of one text: glyph records read and characters laid out.
constexpr size_t kMaxTextGlyphs = 1u << 16;

// Finds the embedded font of an id (null when there is none).
using FontLookup = std::function<std::shared_ptr<const FontGlyphs>(uint16_t fontId)>;

// DefineText (2 false) or DefineText2 body (id first).
TextLayout ReadStaticText(bool text2, const uint8_t* body, size_t length, const FontLookup& fonts);

// How a stretch of an edit text looks. Sizes in twips.
struct TextStyle {
    std::string face;                // "" : the field's own font
    double height = 240;
    uint32_t rgba = 0x000000FF;
    bool bold = false, italic = false;
    bool kerning = false;
    double letterSpacing = 0;
    uint8_t align = 0;               // of the paragraph: 0 left, 1 right, 2 centre, 3 justify

    bool operator==(const TextStyle&) const = default;
};

// The alignments' names as HTML and scripts write them, by their number.
inline constexpr const char* kAlignNames[] = {"left", "right", "center", "justify"};

struct TextSpan {
    TextStyle style;
    std::string text;                // UTF-8; "\n" ends a paragraph
};

// The parts of a DefineEditText body the layout needs.
struct EditTextFields {
    SWFRect bounds;
    uint16_t flags = 0;              // EditTextFlag bits
    uint16_t fontId = 0;
    uint16_t fontHeight = 240;
    uint32_t rgba = 0x000000FF;
    uint8_t align = 0;               // 0 left, 1 right, 2 centre, 3 justify
    double leftMargin = 0, rightMargin = 0, indent = 0, leading = 0;
    std::string text;                // UTF-8, HTML in HTML fields
    std::string variable;            // the variable the field shows, "" for none
    uint16_t maxLength = 0;
    std::string face;                // the font's name where the field has no font ("": the default)
    int version = 0;                 // of the movie the field belongs to
    // Not empty once a script formatted part of the text: the text in its stretches of one
    // style, standing for text and the styles its markup gives.
    std::vector<TextSpan> styled;
};

EditTextFields ReadEditTextFields(const uint8_t* body, size_t length, int movieVersion);

// The characters of an HTML text as plain text with its line breaks: tags dropped
// (paragraph ends and <br> break the line), entities decoded.
std::string PlainTextOfHtml(const std::string& html);
// An HTML text in stretches of one style each, starting from base: <font> (face, size,
// color, letterSpacing, kerning), <b>, <i> and the alignment of <p>.
std::vector<TextSpan> SpansOfHtml(const std::string& html, const TextStyle& base);
// An edit text's text in stretches of one style: its HTML's (a field of one line runs the
// paragraphs together), or all of it in base.
std::vector<TextSpan> SpansOfEditText(const EditTextFields& fields, const TextStyle& base);

// The glyphs of an installed font for a family name ("_sans", "_serif" and "_typewriter"
// name the generic families); null when no font is installed.
std::shared_ptr<FontGlyphs> OpenDeviceFont(const std::string& family, bool bold, bool italic);
// Adds the glyph of code to a device font the first time it is asked for; its index, or -1.
int DeviceGlyph(FontGlyphs& font, uint16_t code);

// Finds the movie's embedded font of a name and style (null when there is none).
using FontFinder = std::function<std::shared_ptr<const FontGlyphs>(const std::string& name, bool bold, bool italic)>;

// Lays out an edit text with its font (embedded glyphs when the field asks for its outlines
// and the font has them, else the installed font); the styles of an HTML text choose their
// fonts by name, boldness and slant among the embedded ones (findFont) or the installed ones.
TextLayout LayOutEditText(const EditTextFields& fields, std::shared_ptr<const FontGlyphs> embedded,
                          const FontFinder& findFont = {});

}  // namespace rwplayer
