#include "TextLayout.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "FontFace.h"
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
// Edit texts keep this gap (2 pixels) between their bounds and their text.
constexpr double kEditTextPadding = 40.0;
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

enum TextAlign : uint8_t { kAlignLeft = 0, kAlignRight = 1, kAlignCenter = 2, kAlignJustify = 3 };

uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Outline points (absolute, move-to and control flags) to contours of edges.
std::vector<Contour> ContoursOf(const std::vector<OutlinePoint>& outline)
{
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
            current.clear();
            pos = at;
            pendingControl = false;
            continue;
        }
        if (p.flags & kOutlineControl) {
            control = at;
            pendingControl = true;
            continue;
        }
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
    return {ContoursOf(shape.outline), 0};
}

// DefineFont: an offset table (its first offset gives the glyph count) and the glyphs.
void ReadFont1Glyphs(const uint8_t* body, size_t length, FontGlyphs& font)
{
    if (length < 4)
        return;
    const uint8_t* table = body + 2;
    const size_t tableLength = length - 2;
    const size_t count = std::min<size_t>(ReadLE16(table) / 2, tableLength / 2);
    for (size_t i = 0; i < count; ++i) {
        const size_t start = ReadLE16(table + 2 * i);
        const size_t end = i + 1 < count ? ReadLE16(table + 2 * (i + 1)) : tableLength;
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
        for (size_t i = 0; i < count && i < record.advances.size(); ++i)
            font.glyphs[i].advance = record.advances[i];
    }
}

// UTF-8 to UTF-16 units (characters past the BMP and broken sequences become U+FFFD).
std::u16string Utf16Of(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size() && out.size() < kMaxTextGlyphs;) {
        const auto c = static_cast<uint8_t>(text[i]);
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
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
    if (family.empty() || family == "_serif")
        return "serif";
    if (family == "_typewriter")
        return "monospace";
    return family;
}

struct LineGlyph {
    int glyph = -1;          // -1: none (a space still advances)
    double advance = 0;      // twips
    bool space = false;
};

}  // namespace

int FontGlyphs::GlyphOf(uint16_t code) const
{
    const size_t n = std::min(codes.size(), glyphs.size());
    for (size_t i = 0; i < n; ++i)
        if (codes[i] == code)
            return static_cast<int>(i);
    return -1;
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
        if (flags & kTextHasFont)
            height = s.ReadUI16();
        const unsigned count = s.ReadUI8();
        TextRun run{font, height, rgba, {}};
        for (unsigned i = 0; i < count && !s.AtEnd(); ++i, ++total) {
            const auto index = static_cast<uint16_t>(s.ReadBits(glyphBits));
            run.glyphs.push_back({index, x, y});
            x += s.ReadSBits(advanceBits);
        }
        s.AlignByte();
        if (font && !run.glyphs.empty())
            layout.runs.push_back(std::move(run));
    }
    return layout;
}

EditTextFields ReadEditTextFields(const uint8_t* body, size_t length, int movieVersion)
{
    EditTextFields f;
    CSWFBitStream s(body, static_cast<int64_t>(length));
    s.SkipBytes(2);
    s.ReadRect(f.bounds);
    s.AlignByte();
    f.flags = static_cast<uint16_t>(s.ReadUI8() << 8);
    f.flags |= s.ReadUI8();
    if (f.flags & kEditHasFont)
        f.fontId = s.ReadUI16();
    if (f.flags & kEditHasFontClass)
        s.ReadString();
    if (f.flags & (kEditHasFont | kEditHasFontClass))
        f.fontHeight = s.ReadUI16();
    if (f.flags & kEditHasTextColor) {
        const uint32_t r = s.ReadUI8(), g = s.ReadUI8(), b = s.ReadUI8(), a = s.ReadUI8();
        f.rgba = r << 24 | g << 16 | b << 8 | a;
    }
    if (f.flags & kEditHasMaxLength)
        s.ReadUI16();
    if (f.flags & kEditHasLayout) {
        f.align = s.ReadUI8();
        f.leftMargin = s.ReadUI16();
        f.rightMargin = s.ReadUI16();
        f.indent = s.ReadUI16();
        f.leading = s.ReadSI16();
    }
    s.ReadString();   // the variable name
    if (f.flags & kEditHasText) {
        std::string text = s.ReadString();
        if (movieVersion < 6)
            text = rwplat::ConvertText(text, rwplat::GetLegacyCodePage(), "UTF-8");
        f.text = (f.flags & kEditHtml) ? PlainTextOfHtml(text) : text;
    }
    return f;
}

std::string PlainTextOfHtml(const std::string& html)
{
    static const struct {
        const char* name;
        const char* text;
    } kEntities[] = {{"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
    std::string out;
    bool paragraphOpen = false;
    for (size_t i = 0; i < html.size();) {
        const char c = html[i];
        if (c == '<') {
            const size_t end = html.find('>', i);
            if (end == std::string::npos)
                break;
            std::string tag = html.substr(i + 1, end - i - 1);
            for (char& ch : tag)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            const std::string name = tag.substr(0, tag.find_first_of(" \t\r\n/", tag[0] == '/' ? 1 : 0));
            if (name == "br" || name == "br/")
                out += '\n';
            else if (name == "p" || name == "li") {
                if (paragraphOpen)
                    out += '\n';
                paragraphOpen = true;
            } else if (name == "/p" || name == "/li") {
                out += '\n';
                paragraphOpen = false;
            }
            i = end + 1;
            continue;
        }
        if (c == '&') {
            const size_t end = html.find(';', i);
            if (end != std::string::npos && end - i <= 8) {
                const std::string name = html.substr(i + 1, end - i - 1);
                bool known = false;
                if (!name.empty() && name[0] == '#') {
                    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
                    const long code = std::strtol(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10);
                    if (code > 0 && code < 0x110000) {
                        rwplat::AppendUtf8(out, static_cast<char32_t>(code));
                        known = true;
                    }
                }
                for (const auto& e : kEntities)
                    if (name == e.name) {
                        out += e.text;
                        known = true;
                    }
                if (known) {
                    i = end + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    // The paragraph the text ends with adds no empty line.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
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
        if (face.OpenFaceFile(reinterpret_cast<const char*>(file), index) && face.face->units_per_EM > 0) {
            font = std::make_shared<FontGlyphs>();
            const double scale = kEmUnits / face.face->units_per_EM;
            font->hasLayout = true;
            font->ascent = face.face->ascender * scale;
            font->descent = -face.face->descender * scale;
            font->leading = std::max(0.0, face.face->height * scale - font->ascent - font->descent);
            font->name = family;
            font->nonZeroWinding = true;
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
    if (known >= 0 || font.devicePath.empty() || font.glyphs.size() >= kMaxFontGlyphs)
        return known;
    CFontFace face;
    if (!face.OpenFaceFile(font.devicePath.c_str(), font.deviceIndex))
        return -1;
    std::vector<OutlinePoint> outline;
    const int advance = face.GetGlyphOutline(&outline, &code, 0);
    font.glyphs.push_back({ContoursOf(outline), static_cast<double>(advance)});
    font.codes.resize(font.glyphs.size() - 1);
    font.codes.push_back(code);
    return static_cast<int>(font.glyphs.size() - 1);
}

namespace {

// Lays out the lines of one paragraph, wrapped to width when wrap is set: each line's
// glyphs with their advances.
std::vector<std::vector<LineGlyph>> WrapParagraph(const std::vector<LineGlyph>& glyphs, double width, bool wrap)
{
    std::vector<std::vector<LineGlyph>> lines(1);
    double used = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        std::vector<LineGlyph>& line = lines.back();
        if (wrap && !glyphs[i].space && used + glyphs[i].advance > width && !line.empty()) {
            // Break after the last space of the line, or here when the word fills the line.
            size_t cut = line.size();
            while (cut > 0 && !line[cut - 1].space)
                --cut;
            std::vector<LineGlyph> carried;
            if (cut > 0) {
                carried.assign(line.begin() + static_cast<ptrdiff_t>(cut), line.end());
                line.resize(cut);
            }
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

double WidthOf(const std::vector<LineGlyph>& line)
{
    // Spaces at the end of a wrapped line take no room.
    size_t end = line.size();
    while (end > 0 && line[end - 1].space)
        --end;
    double width = 0;
    for (size_t i = 0; i < end; ++i)
        width += line[i].advance;
    return width;
}

}  // namespace

TextLayout LayOutEditText(const EditTextFields& fields, std::shared_ptr<const FontGlyphs> embedded)
{
    TextLayout layout;
    layout.bounds = fields.bounds;
    layout.border = (fields.flags & kEditBorder) != 0;
    const bool outlines = (fields.flags & kEditUseOutlines) != 0 && embedded && !embedded->glyphs.empty();
    std::shared_ptr<FontGlyphs> device;
    if (!outlines) {
        device = OpenDeviceFont(embedded ? embedded->name : std::string(), embedded && embedded->bold,
                                embedded && embedded->italic);
        if (!device)
            return layout;
    }
    const FontGlyphs& font = outlines ? *embedded : *device;
    const double height = fields.fontHeight;
    const double scale = height / font.emSize;
    auto glyphFor = [&](char16_t code) {
        return outlines ? font.GlyphOf(code) : DeviceGlyph(*device, code);
    };

    // Metrics in twips; fonts without a layout get the usual proportions of an em.
    const double ascent = font.hasLayout ? font.ascent * scale : height * 0.9;
    const double descent = font.hasLayout ? font.descent * scale : height * 0.22;
    const double lineHeight = ascent + descent + fields.leading;
    const double left = fields.bounds.xMin + kEditTextPadding + fields.leftMargin;
    const double right = fields.bounds.xMax - kEditTextPadding - fields.rightMargin;
    const bool wrap = (fields.flags & kEditWordWrap) != 0;
    const bool multiline = (fields.flags & kEditMultiline) != 0;
    const bool password = (fields.flags & kEditPassword) != 0;

    TextRun run{outlines ? embedded : std::shared_ptr<const FontGlyphs>(device), height, fields.rgba, {}};
    double baseline = fields.bounds.yMin + kEditTextPadding + ascent;
    const std::u16string text = Utf16Of(fields.text);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos)
            end = text.size();
        std::vector<LineGlyph> glyphs;
        for (size_t i = start; i < end; ++i) {
            const char16_t code = password ? u'*' : text[i];
            LineGlyph g;
            g.space = code == u' ' || code == u'\t' || code == u'\u00A0';
            g.glyph = glyphFor(code);
            if (g.glyph >= 0)
                g.advance = font.glyphs[static_cast<size_t>(g.glyph)].advance * scale;
            else if (g.space)
                g.advance = height / 4;
            glyphs.push_back(g);
        }
        const auto lines = WrapParagraph(glyphs, std::max(0.0, right - left - fields.indent), wrap);
        for (size_t l = 0; l < lines.size(); ++l) {
            const double indent = l == 0 ? fields.indent : 0;
            const double room = right - left - indent;
            double x = left + indent;
            if (fields.align == kAlignRight)
                x += room - WidthOf(lines[l]);
            else if (fields.align == kAlignCenter)
                x += (room - WidthOf(lines[l])) / 2;
            for (const LineGlyph& g : lines[l]) {
                if (g.glyph >= 0 && !g.space)
                    run.glyphs.push_back({static_cast<uint16_t>(g.glyph), x, baseline});
                x += g.advance;
            }
            baseline += lineHeight;
        }
        if (end >= text.size() || !multiline)
            break;
        // "\r\n" is one line break.
        start = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
    }
    if (!run.glyphs.empty())
        layout.runs.push_back(std::move(run));
    return layout;
}

}  // namespace rwplayer
