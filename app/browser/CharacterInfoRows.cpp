/*
 * Builds the report tables for a selection as plain strings, without touching a control. The
 * public builders set the columns first and then return early when their input is missing, so a
 * list still gets its headers; FolderTable alone gives no columns for a folder kind it does not
 * know. CharacterTable writes the rows of the defining tag and then picks a helper by symbol kind,
 * and the helpers append through PropertyRows to the table being built. ColumnWidths and
 * RowsAsText work on finished tables. Nothing is kept between calls, so the movie data needs to
 * live only as long as the call.
 */
#include "CharacterInfoRows.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "BoundBoxCalculator.h"
#include "CharacterLabels.h"
#include "ModelQueries.h"
#include "SWFMovieData.h"
#include "SWFTags.h"
#include "StringTable.h"
#include "ValueTexts.h"

namespace rwbrowser {

namespace {

using namespace rwshell;
using SWFMovieData::CMovie;
using SWFMovieData::CSymbol;

std::string Title(unsigned id)
{
    return std::string(LoadResString(id));
}

// The attribute lets the compiler check the arguments against the format string, which a plain
// variadic function would not get.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...)
{
    char buffer[128];
    va_list args;
    va_start(args, format);
    // The result is cut to 127 characters when it is longer, so use this for numbers and short
    // names and not for free text such as a text field's content.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// "%u(0X%04X)" of a 16-bit value (a negative one is widened with its sign first).
std::string Word(int value)
{
    // The hexadecimal part is padded to at least four digits: 300 gives "300(0X012C)", while -1
    // gives "4294967295(0XFFFFFFFF)".
    return Printf("%u(0X%04X)", static_cast<unsigned>(value), static_cast<unsigned>(value));
}

// Same layout as Word but padded to two digits: 10 gives "10(0X0A)".
std::string Byte(unsigned value)
{
    return Printf("%u(0X%02X)", value, value);
}

std::string Count(long value)
{
    return Printf("%ld", value);
}

// A table of two columns, property and value, filled row by row.
class PropertyRows {
public:
    // Holds a reference, so the table must outlive this object; the builders keep both as locals
    // of the same function.
    explicit PropertyRows(ReportTable& table) : m_table(table) {}
    void Add(unsigned titleId, std::string value) { m_table.rows.push_back({Title(titleId), std::move(value)}); }

private:
    ReportTable& m_table;
};

// The value column takes what the 80 pixels of the property column leave, but not less than 80. A
// list 300 wide gives it 220; one 150 wide would leave 70, so it gets 80.
ReportTable PropertyTable()
{
    ReportTable table;
    table.columns = {{Title(IDS_INFO_PROPERTY), 80}, {Title(IDS_INFO_VALUE), kFillColumn}};
    table.fillFloor = 80;
    table.fillFallback = 80;
    return table;
}

void AddTagRows(PropertyRows& rows, const CMovie* movie, const TagBase* tag)
{
    rows.Add(IDS_INFO_TAG_TYPE, Printf("%s(%d)", tag->GetName(), tag->GetCode()));
    auto* definition = dynamic_cast<const CDefinitionTag*>(tag);
    // The class alone does not decide: the tag must also report itself as a definition before its
    // character id is shown. The const_cast serves just to make that call.
    if (definition != nullptr && const_cast<CDefinitionTag*>(definition)->IsDefinitionTag())
        rows.Add(IDS_INFO_CHARACTER_ID, Word(definition->GetCharacterId()));
    const int size = tag->GetTotalLength();
    rows.Add(IDS_INFO_SIZE_IN_BYTES, Printf("%d(0X%X)", size, static_cast<unsigned>(size)));
    // A tag outside the kept file bytes (or a movie kept without them) has no offset.
    std::string offset;
    // The null tests must come before the pointer comparisons. The range is half open, so a tag
    // pointer equal to the end of the image counts as outside.
    if (movie != nullptr && movie->fileImage != nullptr && tag->GetRawTag() >= movie->fileImage &&
        tag->GetRawTag() < movie->fileImage + movie->fileImageLength) {
        // The distance from the start of the image: a tag 21 bytes in shows "21(0X15)".
        const long at = tag->GetRawTag() - movie->fileImage;
        offset = Printf("%ld(0X%lX)", at, static_cast<unsigned long>(at));
    }
    // The row is added even when the offset is empty, so the list keeps the same rows for tags
    // with and without one.
    rows.Add(IDS_INFO_OFFSET, offset);
}

// Sprites and buttons have their bounds calculated on each call, whereas shapes and texts show a
// rectangle already stored with them.
SWFRect CharacterBounds(const CMovie* movie, const CSymbol* symbol)
{
    CBoundBoxCalculator calculator(movie, symbol);
    return calculator.GetBounds(1);
}

// Converts pixels to twips, 20 to the pixel, so that pictures and videos can go through the same
// FormatBounds as shapes. A size of 100 by 50 gives xMax 2000 and yMax 1000; the minimum corner
// stays as SWFRect initialises it.
SWFRect PixelBounds(int width, int height)
{
    SWFRect rect;
    rect.xMax = width * 20;
    rect.yMax = height * 20;
    return rect;
}

void AddShapeRows(PropertyRows& rows, const TagBase* tag)
{
    // CharacterTable may pass a null tag. A dynamic_cast of null yields null, so that case and a
    // tag of another class both end here without rows. The morph shape, sound and video helpers
    // rely on the same rule.
    auto* shape = dynamic_cast<const CShapeTagBase*>(tag);
    if (shape == nullptr)
        return;
    rows.Add(IDS_INFO_BOUNDS, FormatBounds(shape->m_shapeBounds));
    // Edge bounds exist only in the DefineShape4 form of the tag, so the row is left out for the
    // older shape tags.
    if (const_cast<CShapeTagBase*>(shape)->IsDefineShape4())
        rows.Add(IDS_INFO_EDGE_BOUNDS, FormatBounds(shape->m_edgeBounds));
}

void AddMorphShapeRows(PropertyRows& rows, const TagBase* tag)
{
    auto* morph = dynamic_cast<const CMorphShapeTagBase*>(tag);
    if (morph == nullptr)
        return;
    rows.Add(IDS_INFO_START_BOUNDS, FormatBounds(morph->m_startBounds));
    rows.Add(IDS_INFO_END_BOUNDS, FormatBounds(morph->m_endBounds));
    // The edge rectangles belong to the second version of the morph shape tag; the first version
    // shows just the start and end bounds.
    if (const_cast<CMorphShapeTagBase*>(morph)->IsDefineMorphShape2()) {
        rows.Add(IDS_INFO_START_EDGE_BOUNDS, FormatBounds(morph->m_startEdgeBounds));
        rows.Add(IDS_INFO_END_EDGE_BOUNDS, FormatBounds(morph->m_endEdgeBounds));
    }
}

void AddSpriteRows(PropertyRows& rows, const CMovie* movie, const CSymbol* symbol)
{
    rows.Add(IDS_INFO_BOUNDS, FormatBounds(CharacterBounds(movie, symbol)));
    rows.Add(IDS_INFO_FRAME_COUNT,
             Count(GetSpriteFrameCount(dynamic_cast<const SWFMovieData::CMovieClip*>(symbol))));
}

void AddButtonRows(PropertyRows& rows, const CMovie* movie, const CSymbol* symbol)
{
    rows.Add(IDS_INFO_BOUNDS, FormatBounds(CharacterBounds(movie, symbol)));
    auto* tag = dynamic_cast<const CButtonTagBase*>(symbol->definingTag);
    // A button whose defining tag is missing or of another class is reported as a normal button.
    const bool menu = tag != nullptr && tag->m_trackAsMenu != 0;
    rows.Add(IDS_INFO_TRACK_MODE, Title(menu ? IDS_INFO_MENU_BUTTON : IDS_INFO_NORMAL_BUTTON));
}

// Reads the flag word of an edit text tag bit by bit. Optional parts (colour, font, font class,
// layout) get their value rows only when their bit is set, while maximum length and font height
// are shown regardless. Flags of 0x6000, for example, give yes for word wrap and for multi-line
// and no for password and read-only.
void AddEditTextRows(PropertyRows& rows, const CMovie* movie, const CDynamicTextTagBase& text)
{
    const unsigned flags = text.m_flags;
    auto yesNo = [flags](unsigned bit) { return FormatYesNo((flags & bit) != 0); };
    rows.Add(IDS_INFO_INITIAL_TEXT, GetEditTextInitialText(&text));
    rows.Add(IDS_INFO_WORD_WRAP, yesNo(0x4000));
    rows.Add(IDS_INFO_MULTI_LINE, yesNo(0x2000));
    rows.Add(IDS_INFO_PASSWORD, yesNo(0x1000));
    rows.Add(IDS_INFO_READ_ONLY, yesNo(0x0800));
    if (flags & 0x0400)
        rows.Add(IDS_INFO_TEXT_COLOR, FormatRGBA(text.m_red, text.m_green, text.m_blue, text.m_alpha));
    rows.Add(IDS_INFO_MAX_LENGTH, Word(text.m_maxLength));
    if (flags & 0x0100) {
        const CSymbol* font =
            FindSymbolById(movie && movie->property ? &movie->property->symbols : nullptr, text.m_fontId);
        // The value stays empty when the font id matches no symbol of the movie, so the row still
        // tells that the text refers to a font.
        std::string value;
        if (font != nullptr)
            value = GetCharacterLabel(font) + "(" + GetFontName(dynamic_cast<const CFontTagBase*>(font->definingTag)) + ")";
        rows.Add(IDS_INFO_USING_FONT, value);
    }
    rows.Add(IDS_INFO_HAS_FONT_CLASS, yesNo(0x0080));
    if (flags & 0x0080)
        rows.Add(IDS_INFO_FONT_CLASS_NAME, GetEditTextFont(&text));
    rows.Add(IDS_INFO_FONT_HEIGHT, Word(text.m_fontHeight));
    rows.Add(IDS_INFO_AUTO_SIZE, yesNo(0x0040));
    // This bit has the opposite sense of its neighbours: when set it forbids selection, so the
    // test is for zero.
    rows.Add(IDS_INFO_SELECTABLE, FormatYesNo((flags & 0x0010) == 0));
    rows.Add(IDS_INFO_HAS_BORDER, yesNo(0x0008));
    rows.Add(IDS_INFO_WAS_STATIC, yesNo(0x0004));
    rows.Add(IDS_INFO_IS_HTML, yesNo(0x0002));
    rows.Add(IDS_INFO_USE_OUTLINES, yesNo(0x0001));
    // With layout data the five values stand for themselves and no "has layout" row is written;
    // without it a single row says no.
    if (flags & 0x0020) {
        rows.Add(IDS_INFO_ALIGN, FormatTextAlign(text.m_align));
        rows.Add(IDS_INFO_LEFT_MARGIN, Word(text.m_leftMargin));
        rows.Add(IDS_INFO_RIGHT_MARGIN, Word(text.m_rightMargin));
        rows.Add(IDS_INFO_INDENT, Word(text.m_indent));
        rows.Add(IDS_INFO_LEADING, Word(text.m_leading));
    } else {
        rows.Add(IDS_INFO_HAS_LAYOUT, FormatYesNo(false));
    }
    rows.Add(IDS_INFO_VARIABLE_NAME, GetEditTextVariableName(&text));
}

void AddTextRows(PropertyRows& rows, const CMovie* movie, const CSymbol* symbol)
{
    // Static and edit texts share this symbol class, so the bounds come from the symbol and the
    // class of the defining tag then decides which rows follow. If it is neither kind, the bounds
    // row stands alone.
    auto* field = dynamic_cast<const SWFMovieData::CTextField*>(symbol);
    if (field == nullptr)
        return;
    rows.Add(IDS_INFO_BOUNDS, FormatBounds(field->bounds));
    if (auto* staticText = dynamic_cast<const CStaticTextTagBase*>(symbol->definingTag)) {
        rows.Add(IDS_INFO_TEXT, GetTextFieldText(field));
        rows.Add(IDS_INFO_GLYPH_BITS, Byte(staticText->m_glyphBits));
        rows.Add(IDS_INFO_ADVANCE_BITS, Byte(staticText->m_advanceBits));
    } else if (auto* editText = dynamic_cast<const CDynamicTextTagBase*>(symbol->definingTag)) {
        AddEditTextRows(rows, movie, *editText);
    }
}

void AddSoundRows(PropertyRows& rows, const TagBase* tag)
{
    auto* sound = dynamic_cast<const CSoundTagBase*>(tag);
    if (sound == nullptr)
        return;
    // One value packs four fields: codec from bit 4 up, sample rate in bits 2 and 3, sample size
    // in bit 1, channels in bit 0. For 0x2F that is codec 2, rate index 3 (44 kHz), 16 bits and
    // sound type 1.
    const unsigned format = sound->m_soundFormat;
    const unsigned codec = format >> 4;
    // Codecs 0 to 3 are looked up by their own number; all higher ones share the name at index 6.
    rows.Add(IDS_INFO_CODEC, GetSoundFormatName(codec <= 3 ? static_cast<int>(codec) : 6));
    static const double kRates[] = {5.5, 11, 22, 44};
    // The mask keeps the index within the four entries of kRates whatever the format value is.
    rows.Add(IDS_INFO_SAMPLE_RATE, FormatResString(IDS_INFO_KHZ_FORMAT, {::FormatDecimal(kRates[(format >> 2) & 3])}));
    rows.Add(IDS_INFO_SAMPLE_SIZE, FormatResString(IDS_INFO_BITS_FORMAT, {::FormatDecimal((format & 2) ? 16 : 8)}));
    rows.Add(IDS_INFO_STEREO_MONO, GetSoundTypeName(static_cast<int>(format & 1)));
    rows.Add(IDS_INFO_SAMPLE_COUNT, ::FormatDecimal(static_cast<double>(sound->m_sampleCount)));
}

void AddPictureRows(PropertyRows& rows, const CSymbol* symbol)
{
    auto* picture = dynamic_cast<const SWFMovieData::CPicture*>(symbol);
    // A picture without a bitmap keeps zero for both sizes, so its bounds row is present but
    // describes an empty rectangle.
    int width = 0;
    int height = 0;
    if (picture != nullptr && picture->bitmap != nullptr) {
        width = picture->bitmap->width;
        height = picture->bitmap->height;
    }
    rows.Add(IDS_INFO_BOUNDS, FormatBounds(PixelBounds(width, height)));
}

void AddVideoRows(PropertyRows& rows, const TagBase* tag)
{
    auto* video = dynamic_cast<const CVideoTagBase*>(tag);
    if (video == nullptr)
        return;
    rows.Add(IDS_INFO_CODEC, GetVideoCodecName(video->m_codecId));
    rows.Add(IDS_INFO_FRAME_COUNT, ::FormatDecimal(video->m_frameCount));
    rows.Add(IDS_INFO_BOUNDS, FormatBounds(PixelBounds(video->m_width, video->m_height)));
    // Bits 1 to 3 hold the deblocking mode and bit 0 the smoothing flag: a value of 5 gives
    // deblocking 2 and smoothing 1.
    rows.Add(IDS_INFO_DEBLOCKING_MODE, GetVideoDeblockingName((video->m_videoFlags >> 1) & 7));
    rows.Add(IDS_INFO_SMOOTHING_MODE, GetVideoSmoothingName(video->m_videoFlags & 1));
}

void AddFontRows(PropertyRows& rows, const CSymbol* symbol)
{
    auto* font = dynamic_cast<const CFontTagBase*>(symbol->definingTag);
    if (font == nullptr)
        return;
    // When a font info tag is attached to the font, its glyph count, language, style flags and
    // code width take precedence over those in the font tag. The name lookup is given the font tag
    // in both cases.
    const CFontInfTagBase* info = font->m_fontInfo;
    const int glyphCount = info ? info->m_glyphCount : font->m_glyphCount;
    rows.Add(IDS_INFO_FONT_NAME, GetFontName(font));
    rows.Add(IDS_INFO_GLYPH_COUNT, Word(glyphCount));
    rows.Add(IDS_INFO_LANGUAGE_CODE, FormatLanguageCode(info ? info->m_languageCode : font->m_languageCode));
    // The two tags lay out their flag bytes differently, so each source needs its own mask: italic
    // is 0x04 in the info tag and 0x02 in the font tag, bold is 0x02 and 0x01. Small text happens
    // to be 0x20 in both.
    rows.Add(IDS_INFO_IS_ITALIC, FormatYesNo(info ? (info->m_fontFlags & 0x04) : (font->m_fontFlags & 0x02)));
    rows.Add(IDS_INFO_IS_BOLD, FormatYesNo(info ? (info->m_fontFlags & 0x02) : (font->m_fontFlags & 0x01)));
    rows.Add(IDS_INFO_IS_SMALL_TEXT, FormatYesNo(((info ? info->m_fontFlags : font->m_fontFlags) & 0x20) != 0));
    // The metrics are stored in the font tag, so its own flags are tested here even when an info
    // tag is present.
    if (font->m_fontFlags & 0x80) {
        rows.Add(IDS_INFO_FONT_ASCENT, Word(font->m_ascent));
        rows.Add(IDS_INFO_FONT_DESCENT, Word(font->m_descent));
        rows.Add(IDS_INFO_FONT_LEADING, Word(font->m_leading));
    }
    // The code table as the parse decoded it; never more codes than it holds.
    auto* record = dynamic_cast<const SWFMovieData::FontRecord*>(symbol);
    // With no record or no codes the count is zero, and that is what keeps the copy loop below
    // from reading through a null record.
    const int codeCount = record != nullptr && record->codes != nullptr ? std::min(glyphCount, record->codeCount) : 0;
    const bool wide = info ? (info->m_fontFlags & 0x01) : (font->m_fontFlags & 0x04);
    std::string table;
    if (wide) {
        table = FormatGlyphCodesWide(record ? record->codes : nullptr, codeCount);
    } else {
        // The record's codes are narrowed to single bytes, the form in which FormatGlyphCodes
        // takes them.
        std::vector<uint8_t> narrow;
        for (int i = 0; i < codeCount; ++i)
            narrow.push_back(static_cast<uint8_t>(record->codes[i]));
        table = FormatGlyphCodes(codeCount, narrow.data());
    }
    rows.Add(IDS_INFO_CODE_TABLE, table);
}

// The symbol kinds of the category folders 2..10.
int FolderSymbolKind(int folderKind)
{
    using K = SymbolKind;
    // Indexed by folder kind. Entries 0 and 1 are -1 because neither stands for a single symbol
    // kind; FolderTable does not compare kinds for the root folder.
    static const int kKinds[] = {-1, -1, static_cast<int>(K::kShape), static_cast<int>(K::kMorphShape),
                                 static_cast<int>(K::kPicture), static_cast<int>(K::kFont),
                                 static_cast<int>(K::kTextField), static_cast<int>(K::kSound),
                                 static_cast<int>(K::kVideo), static_cast<int>(K::kMovieClip),
                                 static_cast<int>(K::kButton)};
    return folderKind >= 0 && folderKind <= 10 ? kKinds[folderKind] : -1;
}

// The kind indexes the table without a check, so the caller must have limited it to 0..10, as
// FolderTable does. The entries must stay in the same order as those in FolderSymbolKind, or
// headers and rows would describe different kinds.
std::vector<ReportColumn> FolderColumns(int folderKind)
{
    struct Columns {
        unsigned first, third;   // third 0: two columns
    };
    static const Columns kColumns[] = {
        {0, 0},
        {IDS_INFO_CHARACTER, IDS_INFO_USE_CHARACTERS},
        {IDS_INFO_SHAPE, IDS_INFO_USE_IMAGES},
        {IDS_INFO_MORPH_SHAPE, IDS_INFO_USE_IMAGES},
        {IDS_INFO_IMAGE, 0},
        {IDS_INFO_FONT, 0},
        {IDS_INFO_TEXT, IDS_INFO_USE_FONTS},
        {IDS_INFO_SOUND, 0},
        {IDS_INFO_VIDEO, 0},
        {IDS_INFO_SPRITE, IDS_INFO_USE_CHARACTERS},
        {IDS_INFO_BUTTON, IDS_INFO_USE_CHARACTERS},
    };
    const Columns& c = kColumns[folderKind];
    // The last column is the one that fills, so the id column has a fixed width only when a third
    // follows. FolderTable reads the number of columns to decide whether a third cell is needed.
    if (c.third == 0)
        return {{Title(c.first), 90}, {Title(IDS_INFO_CHARACTER_ID), kFillColumn}};
    return {{Title(c.first), 90}, {Title(IDS_INFO_CHARACTER_ID), 80}, {Title(c.third), kFillColumn}};
}

// Counts tags and not frames: a frame with two DoAction tags adds two. Null frame entries are
// passed over.
int CountDoActions(const SWFMovieData::CMovieClip& clip)
{
    int count = 0;
    for (const SWFMovieData::CFrameTagContext* frame : clip.frames) {
        if (frame == nullptr)
            continue;
        for (const TagBase* tag : frame->actionTags)
            count += dynamic_cast<const TagDoAction*>(tag) != nullptr ? 1 : 0;
    }
    return count;
}

std::vector<std::string> ClipScriptRow(const SWFMovieData::CMovieClip& clip)
{
    // The cells must follow the column order of ActionFolderTable: label, init, do, clip, button.
    // The init cell is just 1 or 0 for present or absent, while the next two are real counts; a
    // clip has no button actions, hence the fixed "0".
    return {GetCharacterLabel(&clip), Count(clip.initActions.m_length > 0 ? 1 : 0), Count(CountDoActions(clip)),
            Count(CountClipActions(&clip)), "0"};
}

const std::vector<CSymbol*>* SymbolList(const CMovie* movie)
{
    return movie != nullptr && movie->property != nullptr ? &movie->property->symbols : nullptr;
}

std::string FrameLayerText(int frame, int layer)
{
    // The format comes from the string table, so the compiler cannot check it: the resource must
    // take two integers, frame first and layer second. The result is cut to 63 characters.
    std::string format(LoadResString(IDS_INFO_FRAME_LAYER_LOCATION));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format.c_str(), frame, layer);
    return buffer;
}

}  // namespace

ReportTable FolderTable(int folderKind, const CMovie* movie)
{
    ReportTable table;
    // Must stay ahead of FolderColumns, which would otherwise read outside its table.
    if (folderKind < 1 || folderKind > 10)
        return table;
    table.columns = FolderColumns(folderKind);
    table.fitLastColumn = true;
    const std::vector<CSymbol*>* symbols = SymbolList(movie);
    if (symbols == nullptr)
        return table;
    const bool root = folderKind == 1;
    const int kind = FolderSymbolKind(folderKind);
    for (const CSymbol* symbol : *symbols) {
        // The root folder takes symbols of every kind, so the kind test is skipped for it.
        if (symbol == nullptr || (!root && symbol->GetType() != kind))
            continue;
        std::vector<std::string> row;
        // Category folders number their rows from 1 by the rows already added, so skipped symbols
        // leave no gaps: with two rows in the table the next one is "3".
        row.push_back(root ? GetCharacterLabel(symbol) : Count(static_cast<long>(table.rows.size()) + 1));
        row.push_back(Count(symbol->characterId));
        if (table.columns.size() == 3)
            row.push_back(GetUsedCharacters(symbol, *symbols));
        table.rows.push_back(std::move(row));
    }
    return table;
}

ReportTable ActionFolderTable(const CMovie* movie)
{
    ReportTable table;
    table.columns = {{Title(IDS_INFO_CHARACTER), 90},
                     {Title(IDS_INFO_INIT_ACTION), 80},
                     {Title(IDS_INFO_DO_ACTION), 80},
                     {Title(IDS_INFO_CLIP_ACTION), 80},
                     {Title(IDS_INFO_BUTTON_ACTION), kFillColumn}};
    table.fitLastColumn = true;
    if (movie == nullptr)
        return table;
    // Scenes are kept apart from the symbol list, so they are walked separately and their rows
    // come first.
    for (const SWFMovieData::CMovieClip* clip : movie->scenes)
        if (clip != nullptr && ClipHasScripts(clip))
            table.rows.push_back(ClipScriptRow(*clip));
    if (const std::vector<CSymbol*>* symbols = SymbolList(movie)) {
        for (const CSymbol* symbol : *symbols) {
            if (symbol == nullptr)
                continue;
            const int kind = symbol->GetType();
            auto* button = dynamic_cast<const SWFMovieData::CBtn*>(symbol);
            auto* clip = dynamic_cast<const SWFMovieData::CMovieClip*>(symbol);
            // Both the reported kind and the actual class must agree before the members are read.
            // The "1" marks that the button has actions and is not a count of them.
            if (kind == static_cast<int>(SymbolKind::kButton) && button != nullptr && button->actions.m_length > 0)
                table.rows.push_back({GetCharacterLabel(button), "0", "0", "0", "1"});
            else if (kind == static_cast<int>(SymbolKind::kMovieClip) && clip != nullptr && ClipHasScripts(clip))
                table.rows.push_back(ClipScriptRow(*clip));
        }
    }
    return table;
}

ReportTable TagTable(const CMovie* movie, const TagBase* tag)
{
    ReportTable table = PropertyTable();
    if (tag == nullptr)
        return table;
    PropertyRows rows(table);
    AddTagRows(rows, movie, tag);
    return table;
}

ReportTable CharacterTable(const CMovie* movie, const CSymbol* symbol)
{
    ReportTable table = PropertyTable();
    if (symbol == nullptr)
        return table;
    const int kind = symbol->GetType();
    // Must come before the cast to SymbolKind and before the tag rows, so a symbol with a number
    // outside 0..8 shows just the column headers.
    if (kind < 0 || kind > 8)
        return table;
    PropertyRows rows(table);
    const TagBase* tag = symbol->definingTag;
    if (tag != nullptr)
        AddTagRows(rows, movie, tag);
    // There is no default case, which lets the compiler warn when a new SymbolKind has no branch.
    switch (static_cast<SymbolKind>(kind)) {
    case SymbolKind::kShape: AddShapeRows(rows, tag); break;
    case SymbolKind::kMovieClip: AddSpriteRows(rows, movie, symbol); break;
    case SymbolKind::kButton: AddButtonRows(rows, movie, symbol); break;
    case SymbolKind::kTextField: AddTextRows(rows, movie, symbol); break;
    case SymbolKind::kSound: AddSoundRows(rows, tag); break;
    case SymbolKind::kPicture: AddPictureRows(rows, symbol); break;
    case SymbolKind::kVideo: AddVideoRows(rows, tag); break;
    case SymbolKind::kMorphShape: AddMorphShapeRows(rows, tag); break;
    case SymbolKind::kFont: AddFontRows(rows, symbol); break;
    case SymbolKind::kPlain: break;
    }
    return table;
}

ReportTable FrameTable(const CMovie* movie, const SWFMovieData::CMovieClip* clip, int frame)
{
    ReportTable table;
    table.columns = {{Title(IDS_INFO_LAYER), 80},    {Title(IDS_INFO_CHARACTER), 80},
                     {Title(IDS_INFO_NAME), 80},     {Title(IDS_INFO_POSITION), 80},
                     {Title(IDS_INFO_SCALE), 120},   {Title(IDS_INFO_ROTATE_SKEW), 200}};
    table.widenToTitles = true;
    // Frames count from 1, and the test also keeps a zero or negative number from turning into a
    // huge one in the unsigned cast below.
    if (clip == nullptr || frame < 1)
        return table;
    int layerNumber = 0;
    for (const SWFMovieData::LayerRecord* layer : clip->layers) {
        // Counted before the layer is looked at, so the number is the layer's position in the
        // clip: if layer 2 has nothing at this frame, the next rows still say 3.
        ++layerNumber;
        const SWFMovieData::KeyFrameRecord* record = FindLayerFrame(layer, static_cast<unsigned>(frame));
        if (record == nullptr)
            continue;
        for (const SWFMovieData::ElementRecord* element : record->elements) {
            if (element == nullptr)
                continue;
            // Position, scale and rotation start empty and are filled only where they differ from
            // the identity matrix, so an unmoved element shows blank cells.
            std::vector<std::string> row = {::FormatDecimal(layerNumber), GetElementCharacterLabel(movie, element),
                                            element->instanceName, "", "", ""};
            if (const SWFMatrix* m = element->matrix) {
                // Translation is stored in twips; dividing by 20 gives pixels, so 200 and -100
                // show as 10 and -5. One non-zero part is enough to print both.
                if (m->translateX != 0 || m->translateY != 0)
                    row[3] = ::FormatDecimal(m->translateX / 20) + ", " + ::FormatDecimal(m->translateY / 20);
                if (m->scaleX != 1 || m->scaleY != 1)
                    row[4] = ::FormatDecimal(m->scaleX) + ", " + ::FormatDecimal(m->scaleY);
                if (m->rotateSkew0 != 0 || m->rotateSkew1 != 0)
                    row[5] = ::FormatDecimal(m->rotateSkew0) + ", " + ::FormatDecimal(m->rotateSkew1);
            }
            table.rows.push_back(std::move(row));
        }
    }
    return table;
}

ReportTable InstanceTable(const CMovie* movie)
{
    ReportTable table;
    table.columns = {{Title(IDS_INFO_INSTANCE_NAME), 80},
                     {Title(IDS_INFO_CHARACTER), 80},
                     {Title(IDS_INFO_PARENT_CHARACTER), 80},
                     {Title(IDS_INFO_LOCATION), 200}};
    table.widenToTitles = true;
    if (movie == nullptr)
        return table;
    for (const SWFMovieData::CElementContext* instance : movie->namedInstances) {
        if (instance == nullptr || instance->element == nullptr)
            continue;
        // The second cell names the character that was placed and the third the timeline it was
        // placed on. The layer number in the location is taken from the depth member here, but
        // from labelLayer in LabelTable.
        table.rows.push_back({instance->element->instanceName, GetElementCharacterLabel(movie, instance->element),
                              GetCharacterLabel(instance->timeline), FrameLayerText(instance->frame, instance->depth)});
    }
    return table;
}

ReportTable LabelTable(const CMovie* movie)
{
    ReportTable table;
    table.columns = {{Title(IDS_INFO_FRAME_LABEL), 80},
                     {Title(IDS_INFO_PARENT_CHARACTER), 80},
                     {Title(IDS_INFO_LOCATION), 200}};
    table.widenToTitles = true;
    if (movie == nullptr)
        return table;
    for (const SWFMovieData::CFrameContext* label : movie->frameLabels) {
        if (label == nullptr)
            continue;
        // A label entry without a keyframe keeps its row with an empty name, so its location can
        // still be read.
        table.rows.push_back({label->keyframe != nullptr ? label->keyframe->label : std::string(),
                              GetCharacterLabel(label->timeline), FrameLayerText(label->frame, label->labelLayer)});
    }
    return table;
}

std::vector<int> ColumnWidths(const ReportTable& table, int clientWidth, const std::vector<int>& titleWidths)
{
    std::vector<int> widths;
    int used = 0;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        int width = table.columns[i].width;
        // Skipped columns get no entry, so the result can be shorter than table.columns and its
        // indexes need not match; titleWidths, by contrast, is read with the table's own index.
        if (width == kNoColumn)
            continue;
        if (width == kFillColumn) {
            int rest = clientWidth - used;
            // With the default floor of 0 and fallback of 800, columns of 90 and 80 in a list of
            // 240 leave 70 for the fill column; in a list of 150 the rest is -20, so it gets 800
            // and the list has to scroll.
            widths.push_back(rest > table.fillFloor ? rest : table.fillFallback);
            break;
        }
        if (table.widenToTitles && i < titleWidths.size())
            width = std::max(width, titleWidths[i] * 4 / 3);
        widths.push_back(width);
        used += width;
    }
    return widths;
}

std::string RowsAsText(const std::vector<std::vector<std::string>>& rows)
{
    std::string text;
    for (const std::vector<std::string>& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            // The tab goes before all cells but the first, so empty cells still hold their place
            // and the columns line up when the text is pasted into a spreadsheet.
            if (i > 0)
                text += '\t';
            text += row[i];
        }
        text += "\r\n";
    }
    return text;
}

}  // namespace rwbrowser
