/*
 * Decodes fonts and text from movie tags and turns text into glyphs with positions, ready to draw.
 * Outlines come from font tags through ReadFontGlyphs or from installed fonts through
 * OpenDeviceFont, whose glyph list starts empty and is filled by DeviceGlyph as characters are
 * needed. Static text brings its own glyph positions and is just decoded. Edit text passes from
 * its fields to styled spans, then to paragraphs, wrapped lines and one run of glyphs per style.
 * Runs name glyphs by index into a shared font, so a font's glyphs must keep their places once
 * laid out.
 */
#include "TextLayout.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

#include "FontFace.h"
#include "StageView.h"
#include "SWFTags.h"
#include "TextCodeSet.h"
#include "swf/codecs/EditTextCodec.h"
#include "swf/codecs/FontCodec.h"
#include "swf/io/BitStream.h"

namespace rwplayer {

namespace {

using SWFMovieData::OutlinePoint;

// Glyph units of one em: DefineFont3 keeps its outlines at twenty times the resolution.
constexpr double kEmUnits = 1024.0;
constexpr double kFont3EmUnits = 20480.0;
// Glyphs one font may hold.
constexpr size_t kMaxFontGlyphs = 65535;

// Flags of a static text's style record.
enum TextRecordFlag : uint8_t {
    kTextRecordStyle = 0x80,
    kTextHasFont = 0x08,
    kTextHasColor = 0x04,
    kTextHasYOffset = 0x02,
    kTextHasXOffset = 0x01,
};

// These numbers come straight from the alignment byte of an edit text tag and are also the
// positions in kAlignNames that AlignOf answers, so all three must agree.
enum TextAlign : uint8_t { kAlignLeft = 0, kAlignRight = 1, kAlignCenter = 2, kAlignJustify = 3 };

// Put together from single bytes, so neither the alignment of p nor the byte order of the machine
// matters. The caller makes sure two bytes are there.
uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Outline points (absolute, move-to and control flags) to contours of edges.
std::vector<Contour> ContoursOf(const std::vector<OutlinePoint>& outline)
{
    // pos is the end of the last edge and the start of the next. A contour ends at the next
    // move-to or at the end of the outline, and no closing edge is added.
    std::vector<Contour> contours;
    Contour current;
    TwipsPoint pos;
    TwipsPoint control;
    bool pendingControl = false;
    for (const OutlinePoint& p : outline) {
        const TwipsPoint at{p.x, p.y};
        if (p.flags & kOutlineMoveTo) {
            if (!current.empty())
                contours.push_back(std::move(current));
            // A moved-from vector has no defined content, so it is cleared before it collects the
            // next contour.
            current.clear();
            pos = at;
            pendingControl = false;
            continue;
        }
        // A control point makes no edge of its own: it waits for the next point on the curve. Of
        // two in a row, the later one counts.
        if (p.flags & kOutlineControl) {
            control = at;
            pendingControl = true;
            continue;
        }
        // Move-to (0,0), control (50,100) and point (100,0) give one curved edge; without the
        // control point the same ends give a straight one.
        ShapeEdge edge{pos, pendingControl ? control : TwipsPoint{}, at, pendingControl};
        current.push_back(edge);
        pos = at;
        pendingControl = false;
    }
    if (!current.empty())
        contours.push_back(std::move(current));
    return contours;
}

GlyphShape GlyphOfShape(const uint8_t* data, size_t length)
{
    SWFMovieData::CShape shape;
    ReadGlyphShape(data, length, &shape);
    // The shape data holds no advance, so it starts at zero; ReadFont2Glyphs fills it in for fonts
    // that have a layout.
    return {ContoursOf(shape.outline), 0};
}

// DefineFont: an offset table (its first offset gives the glyph count) and the glyphs.
void ReadFont1Glyphs(const uint8_t* body, size_t length, FontGlyphs& font)
{
    // The font's id and one table entry take four bytes; a shorter body leaves the font without
    // glyphs.
    if (length < 4)
        return;
    const uint8_t* table = body + 2;
    const size_t tableLength = length - 2;
    // Glyph data begins right after the two-byte offsets, so the first offset is also the size of
    // the table: 20 means ten glyphs. The second bound keeps the count within the data that is
    // there.
    const size_t count = std::min<size_t>(ReadLE16(table) / 2, tableLength / 2);
    for (size_t i = 0; i < count; ++i) {
        const size_t start = ReadLE16(table + 2 * i);
        const size_t end = i + 1 < count ? ReadLE16(table + 2 * (i + 1)) : tableLength;
        // A glyph with bad offsets still takes a place in the list, as texts refer to glyphs by
        // index and all later ones would shift.
        if (start > end || end > tableLength) {
            font.glyphs.emplace_back();
            continue;
        }
        font.glyphs.push_back(GlyphOfShape(table + start, end - start));
    }
}

void ReadFont2Glyphs(int tagCode, const uint8_t* body, size_t length, int movieVersion, FontGlyphs& font)
{
    const FontBody record = ReadFontBody(body, length);
    if (tagCode == kTagDefineFont3)
        font.emSize = kFont3EmUnits;
    // The name is decoded by the rules of version 6 at the earliest, whereas the character codes
    // below follow the movie's own version.
    font.name = DecodeFontName(record.name, std::max(movieVersion, 6));
    font.bold = (record.flags & kFontBold) != 0;
    font.italic = (record.flags & kFontItalic) != 0;
    const size_t count = std::min(record.glyphs.size(), kMaxFontGlyphs);
    for (size_t i = 0; i < count; ++i)
        font.glyphs.push_back(GlyphOfShape(record.glyphs[i].data(), record.glyphs[i].size()));
    font.codes = DecodeFontCodes(record.codes, (record.flags & kFontWideCodes) != 0, movieVersion);
    font.hasLayout = (record.flags & kFontHasLayout) != 0;
    if (font.hasLayout) {
        font.ascent = record.ascent;
        font.descent = record.descent;
        font.leading = record.leading;
        // The advance table may be shorter than the glyph list; glyphs beyond it keep an advance
        // of zero.
        for (size_t i = 0; i < count && i < record.advances.size(); ++i)
            font.glyphs[i].advance = record.advances[i];
        // The left character's code fills the upper 16 bits of the key and the right one's the
        // lower: "A" then "V" is 0x00410056. KerningOf builds the same key.
        for (const FontKerning& k : record.kerning)
            font.kerning[static_cast<uint32_t>(k.code1) << 16 | k.code2] = k.adjustment;
    }
}

// UTF-8 to UTF-16 units (characters past the BMP and broken sequences become U+FFFD).
std::u16string Utf16Of(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size() && out.size() < kMaxTextGlyphs;) {
        const auto c = static_cast<uint8_t>(text[i]);
        // The leading bits of the first byte tell how many bytes follow: 0xC3 shifted right by
        // five is 6, so one follows. A byte that cannot start a character gives -1.
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A bad start byte or a sequence cut off by the end of the text costs one byte and one
        // replacement character, and reading resumes at the next byte.
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the first byte, and each following byte adds six. For
        // 0xC3 0xA9 that is 3 shifted by six, plus 0x29, which makes 0xE9.
        uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            code = (code << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
        out.push_back(code > 0xFFFF ? u'\uFFFD' : static_cast<char16_t>(code));
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// The generic family fontconfig knows for a device font name.
std::string FontconfigFamily(const std::string& family)
{
    if (family == "_sans")
        return "sans-serif";
    // An empty family falls back to serif, so a style without a face still has something to search
    // for.
    if (family.empty() || family == "_serif")
        return "serif";
    if (family == "_typewriter")
        return "monospace";
    return family;
}

}  // namespace

int FontGlyphs::GlyphOf(uint16_t code) const
{
    // The two lists can differ in length, so the search stays within both. The first of several
    // equal codes wins, and a font without codes answers -1.
    const size_t n = std::min(codes.size(), glyphs.size());
    for (size_t i = 0; i < n; ++i)
        if (codes[i] == code)
            return static_cast<int>(i);
    return -1;
}

double FontGlyphs::KerningOf(uint16_t left, uint16_t right) const
{
    // Fonts from the movie carry their pairs in a table; a font with a device path asks its file.
    if (devicePath.empty()) {
        const auto it = kerning.find(static_cast<uint32_t>(left) << 16 | right);
        return it == kerning.end() ? 0.0 : it->second;
    }
    CFontFace face;
    if (!face.OpenFaceFile(devicePath.c_str(), deviceIndex) || !FT_HAS_KERNING(face.face) || face.face->units_per_EM == 0)
        return 0.0;
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(face.face, FT_Get_Char_Index(face.face, left), FT_Get_Char_Index(face.face, right),
                       FT_KERNING_UNSCALED, &delta) != 0)
        return 0.0;
    // The unscaled answer is in the file's own units and is brought to 1024 per em: -100 in a font
    // of 2048 units becomes -50.
    return delta.x * kEmUnits / face.face->units_per_EM;
}

std::shared_ptr<FontGlyphs> ReadFontGlyphs(int tagCode, const uint8_t* body, size_t length, int movieVersion)
{
    auto font = std::make_shared<FontGlyphs>();
    if (tagCode == kTagDefineFont)
        ReadFont1Glyphs(body, length, *font);
    else
        ReadFont2Glyphs(tagCode, body, length, movieVersion, *font);
    return font;
}

TextLayout ReadStaticText(bool text2, const uint8_t* body, size_t length, const FontLookup& fonts)
{
    TextLayout layout;
    CSWFBitStream s(body, static_cast<int64_t>(length));
    s.SkipBytes(2);
    s.ReadRect(layout.bounds);
    s.ReadMatrix(layout.matrix);
    // The rectangle and the matrix are packed in bits, while the two sizes that follow start on a
    // whole byte.
    s.AlignByte();
    const unsigned glyphBits = std::min<unsigned>(s.ReadUI8(), 32);
    const unsigned advanceBits = std::min<unsigned>(s.ReadUI8(), 32);
    std::shared_ptr<const FontGlyphs> font;
    double height = 0, x = 0, y = 0;
    uint32_t rgba = 0x000000FF;
    size_t total = 0;
    while (!s.AtEnd() && total < kMaxTextGlyphs) {
        const uint8_t flags = s.ReadUI8();
        if ((flags & kTextRecordStyle) == 0)
            break;   // the end record (or a glyph record where a style record belongs)
        // Font, height, colour and position live outside the loop: a record changes those its
        // flags name and inherits the others from the record before.
        if (flags & kTextHasFont)
            font = fonts(s.ReadUI16());
        if (flags & kTextHasColor) {
            const uint32_t r = s.ReadUI8(), g = s.ReadUI8(), b = s.ReadUI8();
            const uint32_t a = text2 ? s.ReadUI8() : 0xFF;
            rgba = r << 24 | g << 16 | b << 8 | a;
        }
        if (flags & kTextHasXOffset)
            x = s.ReadSI16();
        if (flags & kTextHasYOffset)
            y = s.ReadSI16();
        // The height belongs to the font flag but is stored after the offsets. Reading it together
        // with the font id would misread everything behind it.
        if (flags & kTextHasFont)
            height = s.ReadUI16();
        const unsigned count = s.ReadUI8();
        TextRun run{font, height, rgba, {}};
        for (unsigned i = 0; i < count && !s.AtEnd(); ++i, ++total) {
            const auto index = static_cast<uint16_t>(s.ReadBits(glyphBits));
            run.glyphs.push_back({index, x, y});
            // Positions follow the advances stored in the text, not those of the font. Without a
            // new x offset the next record goes on where this one stopped.
            x += s.ReadSBits(advanceBits);
        }
        s.AlignByte();
        // Glyphs of a record without a font are still read, which keeps the stream and x in step,
        // but there is nothing to draw them with.
        if (font && !run.glyphs.empty())
            layout.runs.push_back(std::move(run));
    }
    return layout;
}

EditTextFields ReadEditTextFields(const uint8_t* body, size_t length, int movieVersion)
{
    EditTextFields f;
    f.version = movieVersion;
    CSWFBitStream s(body, static_cast<int64_t>(length));
    s.SkipBytes(2);
    s.ReadRect(f.bounds);
    s.AlignByte();
    // The first byte of the tag's flags becomes the upper half of the 16-bit value and the second
    // byte the lower half.
    f.flags = static_cast<uint16_t>(s.ReadUI8() << 8);
    f.flags |= s.ReadUI8();
    // From here each optional field is present just when its flag is set, and in this order.
    // Nothing else marks the fields, so one wrong test would shift all that follow.
    if (f.flags & kEditHasFont)
        f.fontId = s.ReadUI16();
    // The class name is not used, but it has to be read to reach the height behind it.
    if (f.flags & kEditHasFontClass)
        s.ReadString();
    if (f.flags & (kEditHasFont | kEditHasFontClass))
        f.fontHeight = s.ReadUI16();
    if (f.flags & kEditHasTextColor) {
        const uint32_t r = s.ReadUI8(), g = s.ReadUI8(), b = s.ReadUI8(), a = s.ReadUI8();
        f.rgba = r << 24 | g << 16 | b << 8 | a;
    }
    if (f.flags & kEditHasMaxLength)
        f.maxLength = s.ReadUI16();
    if (f.flags & kEditHasLayout) {
        f.align = s.ReadUI8();
        f.leftMargin = s.ReadUI16();
        f.rightMargin = s.ReadUI16();
        f.indent = s.ReadSI16();   // a negative indent hangs the first line
        f.leading = s.ReadSI16();
    }
    f.variable = s.ReadString();
    // Movies before version 6 store strings in the legacy code page; all later steps expect UTF-8.
    // The initial text below gets the same treatment.
    if (movieVersion < 6)
        f.variable = rwplat::ConvertText(f.variable, rwplat::GetLegacyCodePage(), "UTF-8");
    if (f.flags & kEditHasText) {
        std::string text = s.ReadString();
        if (movieVersion < 6)
            text = rwplat::ConvertText(text, rwplat::GetLegacyCodePage(), "UTF-8");
        f.text = std::move(text);
    }
    return f;
}

namespace {

// The value of an attribute of a tag (found in its lowercased text, read from raw, the tag
// as written), "" when absent.
std::string AttributeOf(const std::string& tag, const std::string& raw, const std::string& name)
{
    // Positions found in tag are used in raw, so both must have the same length; lowercasing byte
    // by byte keeps that true. The blank required before the name stops "face" from matching
    // inside "typeface".
    for (size_t at = tag.find(name); at != std::string::npos; at = tag.find(name, at + 1)) {
        if (at == 0 || !std::isspace(static_cast<unsigned char>(tag[at - 1])))
            continue;
        size_t pos = at + name.size();
        while (pos < tag.size() && std::isspace(static_cast<unsigned char>(tag[pos])))
            ++pos;
        if (pos >= tag.size() || tag[pos] != '=')
            continue;
        ++pos;
        while (pos < tag.size() && std::isspace(static_cast<unsigned char>(tag[pos])))
            ++pos;
        if (pos >= tag.size())
            return {};
        const char quote = tag[pos];
        if (quote == '"' || quote == '\'') {
            // A quoted value without its closing quote runs to the end of the tag.
            const size_t end = tag.find(quote, pos + 1);
            return raw.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
        }
        // Without quotes the value ends at the next blank or at the end of the tag.
        return raw.substr(pos, tag.find_first_of(" \t\r\n", pos) - pos);
    }
    return {};
}

// Twips of the largest font size a text may ask for.
constexpr double kMaxFontHeight = 65535;
// Characters of a font name an HTML text may give; tags one text may keep open.
constexpr size_t kMaxFaceName = 64;
constexpr size_t kMaxOpenTags = 64;

// A colour as "#" and hex digits (blanks may follow the "#"): the last six digits before
// anything else; none without a digit.
std::optional<uint32_t> ColorOf(const std::string& text)
{
    if (text.empty() || text[0] != '#')
        return std::nullopt;
    size_t i = 1;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    uint32_t rgb = 0;
    bool any = false;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        // The mask drops the oldest digit once there are more than six, so "#12345678" gives
        // 345678. Shorter values are not stretched: "#F00" is 000F00, a dark green.
        rgb = (rgb << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10)) & 0xFFFFFF;
        any = true;
    }
    return any ? std::optional<uint32_t>(rgb) : std::nullopt;
}

// What a <font> tag changes; its values other than the face read in any case.
void ApplyFontTag(const std::string& tag, const std::string& raw, TextStyle& style)
{
    const auto attribute = [&tag, &raw](const char* name, bool keepCase = false) {
        return AttributeOf(tag, keepCase ? raw : tag, name);
    };
    if (const std::string face = attribute("face", true); !face.empty())
        style.face = face.substr(0, kMaxFaceName);
    if (const std::string size = attribute("size"); !size.empty()) {
        const double pixels = std::strtod(size.c_str(), nullptr);
        const bool relative = size[0] == '+' || size[0] == '-';
        // Sizes come in pixels and are kept in twips: "12" sets 240, and "+2" on a height of 240
        // gives 280.
        const double height = (relative ? style.height : 0) + pixels * 20;
        // strtod also reads words such as "inf" and "nan"; those leave the height unchanged.
        if (std::isfinite(height))
            style.height = std::clamp(height, 0.0, kMaxFontHeight);
    }
    // The low byte is the alpha, which a tag cannot set, so it is carried over. An absent or
    // unreadable colour changes nothing.
    if (const std::optional<uint32_t> rgb = ColorOf(attribute("color")))
        style.rgba = *rgb << 8 | (style.rgba & 0xFF);
    if (const std::string spacing = attribute("letterspacing"); !spacing.empty()) {
        const double pixels = std::strtod(spacing.c_str(), nullptr);
        if (std::isfinite(pixels))
            style.letterSpacing = std::clamp(pixels * 20, -kMaxFontHeight, kMaxFontHeight);
    }
    if (const std::string kerning = attribute("kerning"); !kerning.empty())
        style.kerning = kerning == "1" || kerning == "true";
}

uint8_t AlignOf(const std::string& tag, uint8_t current)
{
    // Values are compared in lower case, as tag has been lowercased already. A missing or unknown
    // alignment keeps the one in force.
    const std::string align = AttributeOf(tag, tag, "align");
    for (uint8_t i = 0; i < std::size(kAlignNames); ++i)
        if (align == kAlignNames[i])
            return i;
    return current;
}

// Decodes the entity at html[i] ('&') into out; the position past it, or i when it is none.
size_t DecodeEntity(const std::string& html, size_t i, std::string& out)
{
    static const struct {
        const char* name;
        const char* text;
    } kEntities[] = {{"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
    const size_t end = html.find(';', i);
    // A lone ampersand may have its next semicolon far away, so the search accepts names of at
    // most seven characters. Answering i makes the caller treat the ampersand as text.
    if (end == std::string::npos || end - i > 8)
        return i;
    const std::string name = html.substr(i + 1, end - i - 1);
    if (!name.empty() && name[0] == '#') {
        // Both "#65" and "#x41" stand for "A". A number outside the range of Unicode falls through
        // to the names, matches none and stays as written.
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        const long code = std::strtol(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10);
        if (code > 0 && code < 0x110000) {
            rwplat::AppendUtf8(out, static_cast<char32_t>(code));
            return end + 1;
        }
    }
    for (const auto& e : kEntities)
        if (name == e.name) {
            out += e.text;
            return end + 1;
        }
    return i;
}

}  // namespace

// Reads the markup in one pass with a current style and a stack of open tags. Each opening tag
// saves the style before it, so a closing tag restores that one and need not undo single changes.
// Tags it does not know are skipped and the text between them is kept.
std::vector<TextSpan> SpansOfHtml(const std::string& html, const TextStyle& base)
{
    std::vector<TextSpan> spans;
    TextStyle style = base;
    // The tags open, each with the style before it.
    std::vector<std::pair<std::string, TextStyle>> open;
    // Text in the same style as the last span joins it, so single characters appended one after
    // another still end up in one span.
    auto append = [&](const std::string& text) {
        if (spans.empty() || !(spans.back().style == style))
            spans.push_back({style, {}});
        spans.back().text += text;
    };
    // Looks for the nearest open tag of that name and closes everything opened inside it too:
    // after bold, then italic, closing bold ends both. A closing tag without a partner changes
    // nothing.
    auto close = [&](const std::string& name) {
        for (size_t k = open.size(); k-- > 0;)
            if (open[k].first == name) {
                style = open[k].second;
                open.resize(k);
                return;
            }
    };
    bool paragraphOpen = false;
    for (size_t i = 0; i < html.size();) {
        const char c = html[i];
        if (c == '<') {
            const size_t end = html.find('>', i);
            // A less-than sign without a later greater-than sign ends the reading; the text from
            // there on is not shown.
            if (end == std::string::npos)
                break;
            const std::string raw = html.substr(i + 1, end - i - 1);
            std::string tag = raw;
            for (char& ch : tag)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            // The search starts behind a leading slash, so "/p" stays whole, while "br/" is cut at
            // its slash to "br".
            const std::string name = tag.substr(0, tag.find_first_of(" \t\r\n/", tag[0] == '/' ? 1 : 0));
            i = end + 1;
            if (name == "br") {
                append("\n");
            } else if (name == "p" || name == "li") {
                // A paragraph that starts before the last one was closed ends that one first.
                if (paragraphOpen)
                    append("\n");
                paragraphOpen = true;
                // Past the limit a paragraph still breaks the line, but its alignment is not
                // taken, as there would be no saved style to return to.
                if (open.size() < kMaxOpenTags) {
                    open.emplace_back(name, style);
                    style.align = AlignOf(tag, style.align);
                }
            } else if (name == "/p" || name == "/li") {
                // The line end is added before the tag is closed, so it carries the style of the
                // paragraph it ends.
                append("\n");
                paragraphOpen = false;
                close(name.substr(1));
            } else if ((name == "font" || name == "b" || name == "i") && open.size() < kMaxOpenTags) {
                open.emplace_back(name, style);
                if (name == "font")
                    ApplyFontTag(tag, raw, style);
                else
                    (name == "b" ? style.bold : style.italic) = true;
            } else if (name == "/font" || name == "/b" || name == "/i") {
                close(name.substr(1));
            }
            continue;
        }
        std::string text;
        const size_t next = c == '&' ? DecodeEntity(html, i, text) : i;
        if (next == i) {
            // Ordinary text is taken one byte at a time; the bytes of a longer UTF-8 character
            // meet again in the same span, as the style cannot change between them.
            text = c;
            ++i;
        } else {
            i = next;
        }
        append(text);
    }
    // The paragraph the text ends with adds no empty line.
    while (!spans.empty()) {
        // Line ends can fill several spans at the end, so emptied spans are dropped until one with
        // text is found. Two closed paragraphs "a" and "b" thus give "a", a line feed and "b".
        std::string& text = spans.back().text;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        if (!text.empty())
            break;
        spans.pop_back();
    }
    return spans;
}

std::vector<TextSpan> SpansOfEditText(const EditTextFields& fields, const TextStyle& base)
{
    // Stretches made beforehand are used as they are; the line breaks of a one-line field were
    // taken out when they were made.
    if (!fields.styled.empty())
        return fields.styled;
    // Gives one span even for empty text, which TextFieldInstance::StyledSpans counts on.
    if (!(fields.flags & kEditHtml))
        return {{base, fields.text}};
    std::vector<TextSpan> spans = SpansOfHtml(fields.text, base);
    if (!(fields.flags & kEditMultiline))
        for (TextSpan& span : spans)
            std::erase(span.text, '\n');
    return spans;
}

std::string PlainTextOfHtml(const std::string& html)
{
    std::string out;
    for (const TextSpan& span : SpansOfHtml(html, TextStyle{}))
        out += span.text;
    return out;
}

std::shared_ptr<FontGlyphs> OpenDeviceFont(const std::string& family, bool bold, bool italic)
{
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return nullptr;
    const std::string name = FontconfigFamily(family);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // The user's configuration and the defaults have to be merged into the pattern before
    // FcFontMatch can compare it with the installed fonts.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr)
        return nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    std::shared_ptr<FontGlyphs> font;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        CFontFace face;
        // A face that is not scalable has no units per em, and the scale below would divide by
        // zero.
        if (face.OpenFaceFile(reinterpret_cast<const char*>(file), index) && face.face->units_per_EM > 0) {
            font = std::make_shared<FontGlyphs>();
            const double scale = kEmUnits / face.face->units_per_EM;
            font->hasLayout = true;
            font->ascent = face.face->ascender * scale;
            // FreeType gives the descender as a negative number below the baseline; here the
            // descent is a positive distance.
            font->descent = -face.face->descender * scale;
            // The height is the distance between baselines, so the leading is what ascent and
            // descent leave of it: 1250 with 950 and 250 leaves 50.
            font->leading = std::max(0.0, face.face->height * scale - font->ascent - font->descent);
            // Keeps the name that was asked for, which may differ from that of the installed font
            // fontconfig chose.
            font->name = family;
            font->nonZeroWinding = true;
            // The file name belongs to the match, so it is copied into the font before the match
            // is destroyed below.
            font->devicePath = reinterpret_cast<const char*>(file);
            font->deviceIndex = index;
        }
    }
    FcPatternDestroy(match);
    return font;
}

int DeviceGlyph(FontGlyphs& font, uint16_t code)
{
    const int known = font.GlyphOf(code);
    // A character met before keeps its glyph. Embedded fonts cannot grow, so for them a missing
    // character stays -1.
    if (known >= 0 || font.devicePath.empty() || font.glyphs.size() >= kMaxFontGlyphs)
        return known;
    CFontFace face;
    if (!face.OpenFaceFile(font.devicePath.c_str(), font.deviceIndex))
        return -1;
    std::vector<OutlinePoint> outline;
    const int advance = face.GetGlyphOutline(&outline, &code, 0);
    font.glyphs.push_back({ContoursOf(outline), static_cast<double>(advance)});
    // Brings the code list to the same length as the glyphs before the new one, so that the code
    // added next has the same index as its glyph.
    font.codes.resize(font.glyphs.size() - 1);
    font.codes.push_back(code);
    return static_cast<int>(font.glyphs.size() - 1);
}

namespace {

struct LineGlyph {
    int glyph = -1;          // -1: none (a space still advances)
    double advance = 0;      // twips
    bool space = false;
    size_t style = 0;        // index into the layout's styles
    // Kept so that the following glyph can look up its kerning with this one.
    char16_t code = 0;
};

// Lays out the lines of one paragraph, wrapped to width when wrap is set: each line's
// glyphs with their advances.
std::vector<std::vector<LineGlyph>> WrapParagraph(const std::vector<LineGlyph>& glyphs, double width, bool wrap)
{
    // Starts with one line, so an empty paragraph still gives an empty line that takes up height.
    std::vector<std::vector<LineGlyph>> lines(1);
    double used = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        std::vector<LineGlyph>& line = lines.back();
        // Spaces do not cause a break and may run past the edge. The test for an empty line lets a
        // glyph wider than the field stand on a line by itself.
        if (wrap && !glyphs[i].space && used + glyphs[i].advance > width && !line.empty()) {
            // Break after the last space of the line, or here when the word fills the line.
            size_t cut = line.size();
            while (cut > 0 && !line[cut - 1].space)
                --cut;
            std::vector<LineGlyph> carried;
            if (cut > 0) {
                // With glyphs of 10 and a width of 50, "ab cdefg" breaks when "e" would reach 60:
                // the line keeps "ab " and "cd" moves down, so the new line starts with 20 used.
                carried.assign(line.begin() + static_cast<ptrdiff_t>(cut), line.end());
                line.resize(cut);
            }
            // Adding a line may move the others in memory, so the reference taken above must not
            // be used from here on.
            lines.push_back(std::move(carried));
            used = 0;
            for (const LineGlyph& g : lines.back())
                used += g.advance;
        }
        lines.back().push_back(glyphs[i]);
        used += glyphs[i].advance;
    }
    return lines;
}

// The glyphs of a line up to its last one that is not a space: spaces at the end of a
// wrapped line take no room.
size_t InkEnd(const std::vector<LineGlyph>& line)
{
    size_t end = line.size();
    while (end > 0 && line[end - 1].space)
        --end;
    return end;
}

double WidthOf(const std::vector<LineGlyph>& line)
{
    double width = 0;
    for (size_t i = 0, end = InkEnd(line); i < end; ++i)
        width += line[i].advance;
    return width;
}

// A style with the font it draws with and its metrics in twips.
struct ResolvedStyle {
    TextStyle style;
    std::shared_ptr<const FontGlyphs> font;   // null: nothing to draw with
    FontGlyphs* device = nullptr;             // the same font when installed (it grows glyphs)
    double scale = 0;                         // twips per font unit
    double ascent = 0, descent = 0;
};

// The em of fonts whose glyphs are in twentieths of the older tags' units.
constexpr double kFineEmSize = 20480;

// Styles one edit text may draw with (each looks its font up once).
constexpr size_t kMaxTextStyles = 64;

struct Paragraph {
    std::vector<LineGlyph> glyphs;
    size_t style = 0;   // where it starts: an empty paragraph's height and alignment
};

// Lays out one edit text: its spans in paragraphs, each wrapped into lines, aligned, and
// drawn as one run per style.
class EditTextLayouter {
public:
    // Keeps references to the fields and the font finder, so both have to outlive the layouter.
    EditTextLayouter(const EditTextFields& fields, std::shared_ptr<const FontGlyphs> embedded, const FontFinder& findFont)
        : m_fields(fields),
          m_embedded(std::move(embedded)),
          m_findFont(findFont),
          m_outlines((fields.flags & kEditUseOutlines) != 0)
    {
    }

    TextLayout LayOut()
    {
        TextLayout layout;
        layout.bounds = m_fields.bounds;
        layout.border = (m_fields.flags & kEditBorder) != 0;
        TextStyle base;
        base.face = m_fields.face;
        base.height = m_fields.fontHeight;
        base.rgba = m_fields.rgba;
        base.align = m_fields.align;
        // HTML text is plain until its tags say otherwise, whatever the field's font.
        const bool html = (m_fields.flags & kEditHtml) != 0;
        base.bold = !html && m_embedded && m_embedded->bold;
        base.italic = !html && m_embedded && m_embedded->italic;
        const std::vector<TextSpan> spans = SpansOfEditText(m_fields, base);
        // Resolved before any other style so that it gets index 0, the one StyleIndex falls back
        // to when the list is full.
        const size_t baseStyle = StyleIndex(base);
        // Without a font for the field's own style, the result holds just the bounds and the
        // border.
        if (!m_styles[baseStyle].font)
            return layout;   // no font to draw with
        const std::vector<Paragraph> paragraphs = ParagraphsOf(spans, baseStyle);
        double top = m_fields.bounds.yMin + kEditTextPadding;
        for (const Paragraph& paragraph : paragraphs)
            top = LayOutParagraph(paragraph, top);
        // Runs come out in the order their styles were first met, not in reading order; styles
        // that drew nothing are left out.
        for (TextRun& run : m_runs)
            if (!run.glyphs.empty())
                layout.runs.push_back(std::move(run));
        layout.lines = std::move(m_lines);
        return layout;
    }

private:
    size_t StyleIndex(const TextStyle& style)
    {
        for (size_t i = 0; i < m_styles.size(); ++i)
            if (m_styles[i].style == style)
                return i;
        if (m_styles.size() >= kMaxTextStyles)
            return 0;   // past the cap, text takes the field's own style
        ResolvedStyle resolved;
        resolved.style = style;
        if (m_outlines) {
            // Embedded glyphs only: a field without them shows nothing.
            const bool embedded = m_embedded && !m_embedded->glyphs.empty();
            if (embedded)
                resolved.font = m_embedded;
            // The embedded font serves as it is if the style names no face and asks for the same
            // weight and slant. Otherwise a closer font is looked up, and the embedded one remains
            // the fallback. The first test also guards the uses of m_embedded behind it.
            const bool other = !embedded || !style.face.empty() || style.bold != m_embedded->bold ||
                               style.italic != m_embedded->italic;
            const std::string face = style.face.empty() && m_embedded ? m_embedded->name : style.face;
            if (other && m_findFont && !face.empty()) {
                auto found = m_findFont(face, style.bold, style.italic);
                if (found && !found->glyphs.empty())
                    resolved.font = std::move(found);
            }
        } else {
            // Kept twice: resolved.font owns the font, and resolved.device allows GlyphOf to add
            // glyphs to it.
            std::shared_ptr<FontGlyphs> device =
                DeviceFont(style.face.empty() && m_embedded ? m_embedded->name : style.face, style.bold, style.italic);
            resolved.device = device.get();
            resolved.font = std::move(device);
        }
        if (resolved.font) {
            const FontGlyphs& font = *resolved.font;
            // At a height of 240 twips in a font of 1024 units per em, an advance of 512 units
            // becomes 120 twips.
            resolved.scale = style.height / font.emSize;
            // Fonts without a layout get the usual proportions of an em.
            resolved.ascent = font.hasLayout ? font.ascent * resolved.scale : style.height * 0.9;
            resolved.descent = font.hasLayout ? font.descent * resolved.scale : style.height * 0.22;
        }
        m_styles.push_back(std::move(resolved));
        // Pushed together with the style, so one index serves both lists.
        m_runs.push_back(TextRun{m_styles.back().font, style.height, style.rgba, {}});
        return m_styles.size() - 1;
    }

    // The installed font of a family and style, opened once per layout.
    std::shared_ptr<FontGlyphs> DeviceFont(const std::string& family, bool bold, bool italic)
    {
        const std::string key = family + '|' + (bold ? 'b' : '-') + (italic ? 'i' : '-');
        auto it = m_deviceFonts.find(key);
        // A family that could not be opened is stored as null and so is not searched for again in
        // this layout.
        if (it == m_deviceFonts.end())
            it = m_deviceFonts.emplace(key, OpenDeviceFont(family, bold, italic)).first;
        return it->second;
    }

    LineGlyph GlyphOf(char16_t code, size_t style)
    {
        const ResolvedStyle& resolved = m_styles[style];
        LineGlyph g;
        g.code = code;
        g.style = style;
        g.space = code == u' ' || code == u'\t' || code == u'\u00A0';
        if (resolved.font)
            g.glyph = resolved.device ? DeviceGlyph(*resolved.device, code) : resolved.font->GlyphOf(code);
        // Embedded glyphs advance by whole twips, those of fonts in the coarser units of
        // the older font tags by whole pixels, rounded up.
        if (g.glyph >= 0)
            g.advance = resolved.font->glyphs[static_cast<size_t>(g.glyph)].advance * resolved.scale;
        // In a coarse embedded font 130.5 twips are 6.525 pixels, rounded up to 7 and so 140
        // twips; a fine one gives 130. Installed fonts keep their fractions, but their spaces take
        // a quarter of the height, as do spaces an embedded font has no glyph for.
        if (g.glyph >= 0 && !resolved.device)
            g.advance = resolved.font->emSize < kFineEmSize ? std::ceil(g.advance / kTwipsPerPixel) * kTwipsPerPixel
                                                             : std::trunc(g.advance);
        else if (g.space)
            g.advance = resolved.style.height / 4;
        // Added after the rounding, so the letter spacing itself keeps its fraction.
        g.advance += resolved.style.letterSpacing;
        return g;
    }

    // The spans' characters in paragraphs ("\r", "\n" and "\r\n" end one); a field that is
    // not multiline shows its first paragraph only.
    std::vector<Paragraph> ParagraphsOf(const std::vector<TextSpan>& spans, size_t baseStyle)
    {
        const bool multiline = (m_fields.flags & kEditMultiline) != 0;
        const bool password = (m_fields.flags & kEditPassword) != 0;
        std::vector<Paragraph> paragraphs(1);
        paragraphs.back().style = baseStyle;
        // Lives outside the loop over spans, so a carriage return that ends one span and a line
        // feed that starts the next still count as one line end.
        bool afterReturn = false;
        size_t total = 0;
        for (size_t s = 0; s < spans.size(); ++s) {
            const size_t style = StyleIndex(spans[s].style);
            if (s == 0)
                paragraphs.back().style = style;
            for (const char16_t code : Utf16Of(spans[s].text)) {
                // Line ends count too. At the limit the paragraphs gathered so far are laid out
                // and the rest is left out.
                if (++total > kMaxTextGlyphs)
                    return paragraphs;
                if (code == u'\n' && afterReturn) {
                    afterReturn = false;
                    continue;
                }
                afterReturn = code == u'\r';
                if (code == u'\r' || code == u'\n') {
                    if (!multiline)
                        return paragraphs;
                    // The new paragraph takes the style of its line end for now; its first
                    // character replaces it, so the style matters just for empty paragraphs.
                    paragraphs.push_back({{}, style});
                    continue;
                }
                std::vector<LineGlyph>& glyphs = paragraphs.back().glyphs;
                if (glyphs.empty())
                    paragraphs.back().style = style;
                // A password is measured and drawn as asterisks, so its lines are as wide as those
                // and not as the text.
                LineGlyph g = GlyphOf(password ? u'*' : code, style);
                // Kerning changes the advance of the glyph before, which moves the new one. It
                // applies within one style, as a pair needs a common font and scale.
                if (!glyphs.empty() && glyphs.back().style == style && m_styles[style].style.kerning &&
                    m_styles[style].font)
                    glyphs.back().advance +=
                        m_styles[style].font->KerningOf(glyphs.back().code, g.code) * m_styles[style].scale;
                glyphs.push_back(g);
            }
        }
        return paragraphs;
    }

    // Lays out a paragraph's lines from top; answers the top of the line after them.
    double LayOutParagraph(const Paragraph& paragraph, double top)
    {
        const double left = m_fields.bounds.xMin + kEditTextPadding + m_fields.leftMargin;
        const double right = m_fields.bounds.xMax - kEditTextPadding - m_fields.rightMargin;
        const bool wrap = (m_fields.flags & kEditWordWrap) != 0;
        const auto lines = WrapParagraph(paragraph.glyphs, std::max(0.0, right - left - m_fields.indent), wrap);
        for (size_t l = 0; l < lines.size(); ++l) {
            const std::vector<LineGlyph>& line = lines[l];
            // An empty line has no glyph to take metrics from, so the paragraph's own style gives
            // its height and alignment.
            const ResolvedStyle& first = m_styles[line.empty() ? paragraph.style : line.front().style];
            double ascent = first.ascent, descent = first.descent;
            for (const LineGlyph& g : line) {
                // The largest ascent and descent of the line count, so a bigger word pushes the
                // whole line down and all its styles share one baseline.
                ascent = std::max(ascent, m_styles[g.style].ascent);
                descent = std::max(descent, m_styles[g.style].descent);
            }
            const double baseline = top + ascent;
            const double indent = l == 0 ? m_fields.indent : 0;
            const double room = right - left - indent;
            // Spaces at the end are left out. With room for 1000 and a width of 600, a line moves
            // by 400 when aligned right and by 200 when centred.
            const double width = WidthOf(line);
            double x = left + indent;
            double spaceExtra = 0;   // justified lines widen their spaces
            const uint8_t align = first.style.align;
            if (align == kAlignRight) {
                x += room - width;
            } else if (align == kAlignCenter) {
                x += (room - width) / 2;
            } else if (align == kAlignJustify && l + 1 < lines.size()) {
                // The last line of a paragraph is not stretched. In the others the free room goes
                // to the spaces between words: 1000 less 940 over three spaces adds 20 to each.
                const size_t end = InkEnd(line);
                const auto spaces = std::count_if(line.begin(), line.begin() + static_cast<ptrdiff_t>(end),
                                                  [](const LineGlyph& g) { return g.space; });
                if (spaces > 0 && room > width)
                    spaceExtra = (room - width) / static_cast<double>(spaces);
            }
            for (const LineGlyph& g : line) {
                // Spaces are not drawn, they just move x. The index fits 16 bits because fonts
                // hold at most kMaxFontGlyphs glyphs.
                if (g.glyph >= 0 && !g.space)
                    m_runs[g.style].glyphs.push_back({static_cast<uint16_t>(g.glyph), x, baseline});
                x += g.advance + (g.space ? spaceExtra : 0);
            }
            top = baseline + descent + m_fields.leading;
            // Measured with its spaces at the end, but for lines aligned right or centred
            // from version 8; an empty text has no lines.
            double advance = 0;
            const bool trailingSpaces = m_fields.version < 8 || (align != kAlignRight && align != kAlignCenter);
            for (size_t i = 0, end = trailingSpaces ? line.size() : InkEnd(line); i < end; ++i)
                advance += line[i].advance;
            // Only measuring uses the rounded ascent and descent; drawing has used the exact ones.
            // An empty line within a text still counts, while a field with no text at all measures
            // zero.
            if (!(m_lines.empty() && lines.size() == 1 && line.empty() && m_fields.text.empty()))
                m_lines.push_back({advance, std::floor(ascent), std::floor(descent), m_fields.leading});
        }
        return top;
    }

    const EditTextFields& m_fields;
    std::shared_ptr<const FontGlyphs> m_embedded;
    const FontFinder& m_findFont;
    const bool m_outlines;
    std::vector<ResolvedStyle> m_styles;
    std::vector<TextRun> m_runs;   // one per style
    std::vector<TextLine> m_lines;
    std::map<std::string, std::shared_ptr<FontGlyphs>> m_deviceFonts;
};

}  // namespace

TextLayout LayOutEditText(const EditTextFields& fields, std::shared_ptr<const FontGlyphs> embedded,
                          const FontFinder& findFont)
{
    // The layouter lives for this one expression, which is why it may hold its arguments by
    // reference.
    return EditTextLayouter(fields, std::move(embedded), findFont).LayOut();
}

}  // namespace rwplayer
