// The character information tables over small hand-made movies: the property rows of
// each kind, the tag rows with their offset in the kept file bytes, the folder lists and
// the column widths and copied text of the report lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CharacterInfoRows.h"
#include "SWFMovieData.h"
#include "SWFTags.h"

namespace {

using namespace rwbrowser;
using Rows = std::vector<std::vector<std::string>>;

// A movie whose symbol list the test fills; it owns what it is given.
struct TinyMovie {
    // Declared before the constructor runs, so the movie already exists when the body hangs its
    // property record on it.
    std::unique_ptr<SWFMovieData::CMovie> movie = std::make_unique<SWFMovieData::CMovie>();
    // Add pushes into property->symbols, so the property record must exist before the first symbol
    // is added.
    TinyMovie() { movie->property = new SWFMovieData::CMovieProperty; }
    // Takes a freshly allocated symbol and hands the same pointer back with its own type, so a
    // call can stand inside a case table.
    template <typename Symbol>
    Symbol* Add(Symbol* symbol, int id)
    {
        symbol->characterId = id;
        // The id goes into the defining tag as well as the symbol, so both agree. The cast gives
        // null for a tag that is no definition tag, and that tag is left as it is.
        if (auto* tag = dynamic_cast<CDefinitionTag*>(symbol->definingTag))
            tag->SetCharacterId(static_cast<uint16_t>(id));
        movie->property->symbols.push_back(symbol);
        return symbol;
    }
};

// Takes both x values first, then both y values, in twips, 20 to a pixel: Rect(0, 2000, 0, 1000)
// is shown as 100 x 50.
SWFRect Rect(int xMin, int xMax, int yMin, int yMax)
{
    SWFRect r;
    r.xMin = xMin;
    r.xMax = xMax;
    r.yMin = yMin;
    r.yMax = yMax;
    return r;
}

// The rows after the tag rows (the first tagRows rows).
Rows KindRows(const ReportTable& table, size_t tagRows)
{
    // The clamp keeps the start iterator inside the table: one with fewer than tagRows rows gives
    // an empty result.
    return Rows(table.rows.begin() + static_cast<long>(std::min(tagRows, table.rows.size())), table.rows.end());
}

TEST(ShellCharacterInfo, ShapeAndSoundRowsFollowTheirTagsFields)
{
    TinyMovie m;
    auto* shape3 = new TagDefineShape3;
    shape3->m_shapeBounds = Rect(0, 2000, 0, 1000);
    // Filled in although no row is expected from it: the case below shows that a DefineShape3 tag
    // lists its bounds alone.
    shape3->m_edgeBounds = Rect(20, 1980, 20, 980);
    auto* shape4 = new TagDefineShape4;
    shape4->m_shapeBounds = Rect(-200, 200, 0, 400);
    // In pixels this is -180 / 20 = -9 to 9 across and 1 to 19 down, hence 18 x 18, one pixel
    // inside the bounds on each side.
    shape4->m_edgeBounds = Rect(-180, 180, 20, 380);
    auto* mp3 = new TagDefineSound;
    // 0x2F is 0010 11 1 1 in bits: format 2 (MP3), rate 3 (44 kHz), 16-bit samples, stereo.
    mp3->m_soundFormat = 0x2F;
    // Larger than a signed 32-bit integer can hold (2147483647), so the row is right only if the
    // count stays unsigned up to the text.
    mp3->m_sampleCount = 3000000000u;
    auto* nelly = new TagDefineSound;
    // 0x50 is format 5 with the rate, size and stereo bits all zero: 5.5 kHz, 8 bits, mono. The
    // sample count is not set here and is expected as 0.
    nelly->m_soundFormat = 0x50;

    struct Case {
        const char* what;
        SWFMovieData::CSymbol* symbol;
        Rows rows;
    };
    const Case cases[] = {
        {"DefineShape3: bounds only", m.Add(new SWFMovieData::CShape(shape3), 1),
         {{"Bounds", "(0, 0)-(100, 50), 100 x 50"}}},
        {"DefineShape4: bounds and edge bounds", m.Add(new SWFMovieData::CShape(shape4), 2),
         {{"Bounds", "(-10, 0)-(10, 20), 20 x 20"}, {"Edge Bounds", "(-9, 1)-(9, 19), 18 x 18"}}},
        {"MP3 44 kHz 16 bits stereo", m.Add(new SWFMovieData::CSound(mp3), 3),
         {{"Codec", "MP3"}, {"Sample Rate", "44kHz"}, {"Sample Size", "16bits"}, {"Stereo/Mono", "Stereo"},
          {"Sample Count", "3000000000"}}},
        {"format 5 is named Nellymoser, 5.5 kHz 8 bits mono", m.Add(new SWFMovieData::CSound(nelly), 4),
         {{"Codec", "Nellymoser"}, {"Sample Rate", "5.5kHz"}, {"Sample Size", "8bits"}, {"Stereo/Mono", "Mono"},
          {"Sample Count", "0"}}},
        {"picture without an image", m.Add(new SWFMovieData::CPicture(new TagDefBitsJpeg2), 5),
         {{"Bounds", "(0, 0)-(0, 0), 0 x 0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportTable table = CharacterTable(m.movie.get(), c.symbol);
        ASSERT_EQ(table.columns.size(), 2u);
        EXPECT_EQ(table.columns[0].title, "Property");
        EXPECT_EQ(table.columns[1].title, "Value");
        // Tag Type, Character ID, Size in bytes and Offset come first.
        ASSERT_GE(table.rows.size(), 4u);
        EXPECT_EQ(table.rows[0][0], "Tag Type");
        // The expected text puts the decimal id behind three zeros as the hexadecimal form, which
        // holds for ids 0 to 9 only. A case with a higher id needs its own hexadecimal text.
        EXPECT_EQ(table.rows[1], (std::vector<std::string>{"Character ID",
                                                           std::to_string(c.symbol->characterId) + "(0X000" +
                                                               std::to_string(c.symbol->characterId) + ")"}));
        EXPECT_EQ(KindRows(table, 4), c.rows);
    }

    // A plain symbol adds no rows at all, not even its tag's.
    auto* plain = m.Add(new SWFMovieData::CSymbol(new TagDefineShape), 6);
    EXPECT_TRUE(CharacterTable(m.movie.get(), plain).rows.empty());
}

TEST(ShellCharacterInfo, EditTextRowsDependOnLayoutAndFontFlags)
{
    TinyMovie m;
    // The layout values are set whatever the flags say, so the flags alone decide which rows
    // appear.
    auto makeText = [&m](uint16_t flags, int id) {
        auto* tag = new TagDefineEditText;
        tag->m_flags = flags;
        tag->m_fontId = 77;   // names no symbol
        tag->m_fontHeight = 240;
        tag->m_align = 1;
        tag->m_leftMargin = 2;
        tag->m_rightMargin = 3;
        tag->m_indent = 4;
        tag->m_leading = 5;
        return m.Add(new SWFMovieData::CTextField(tag), id);
    };
    auto titles = [](const ReportTable& table) {
        std::vector<std::string> names;
        for (const auto& row : table.rows)
            names.push_back(row[0]);
        return names;
    };

    ReportTable plain = CharacterTable(m.movie.get(), makeText(0x0000, 1));
    std::vector<std::string> names = titles(plain);
    ASSERT_GE(names.size(), 2u);
    // Only the tail is compared, so rows before it may change freely. The size check above keeps
    // end() - 2 inside the list.
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
              (std::vector<std::string>{"Has Layout", "Variable Name"}));
    EXPECT_EQ(plain.rows[plain.rows.size() - 2][1], "No");

    // Layout, a font and selectable off: the layout rows in order before the variable.
    ReportTable laidOut = CharacterTable(m.movie.get(), makeText(0x0020 | 0x0100 | 0x0010, 2));
    // Flags 0x0130 combine layout (0x0020), font (0x0100) and no-select (0x0010). The five layout
    // rows now stand where "Has Layout" stood.
    names = titles(laidOut);
    ASSERT_GE(names.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 6, names.end()),
              (std::vector<std::string>{"Align", "Left Margin", "Right Margin", "Indent", "Leading", "Variable Name"}));
    // The loop checks a value only where it meets the row, so this flag makes a missing "Using
    // Font" row fail the test.
    bool sawFont = false;
    for (const auto& row : laidOut.rows) {
        if (row[0] == "Using Font") {
            sawFont = true;
            EXPECT_EQ(row[1], "");   // the font id names no symbol
        }
        if (row[0] == "Selectable") {
            EXPECT_EQ(row[1], "No");
        }
        if (row[0] == "Font Height") {
            EXPECT_EQ(row[1], "240(0X00F0)");
        }
    }
    EXPECT_TRUE(sawFont);
}

TEST(ShellCharacterInfo, TagOffsetIsCountedFromTheKeptFileBytesAndLeftEmptyOutsideThem)
{
    TinyMovie m;
    std::vector<unsigned char> file(64, 0);
    // The movie frees its file bytes with the C allocator.
    m.movie->fileImage = static_cast<unsigned char*>(std::calloc(64, 1));
    m.movie->fileImageLength = 64;

    TagDoAction inside;
    // A body of 30 bytes behind a 2-byte header that starts at byte 21 of the image: the size row
    // counts both, 32, and the offset is that of the header.
    inside.SetRaw(12, 30, m.movie->fileImage + 21, 2);
    ReportTable table = TagTable(m.movie.get(), &inside);
    ASSERT_EQ(table.rows.size(), 3u);   // no character id for a control tag
    EXPECT_EQ(table.rows[0], (std::vector<std::string>{"Tag Type", "DoAction(12)"}));
    EXPECT_EQ(table.rows[1], (std::vector<std::string>{"Size in bytes", "32(0X20)"}));
    EXPECT_EQ(table.rows[2], (std::vector<std::string>{"Offset", "21(0X15)"}));

    TagDoAction outside;
    // These bytes lie in a separate buffer, not in the movie's image, so the Offset row stays but
    // its value is empty.
    outside.SetRaw(12, 4, file.data(), 2);
    EXPECT_EQ(TagTable(m.movie.get(), &outside).rows[2][1], "");
    inside.SetRaw(0, 0, nullptr, 0);
    outside.SetRaw(0, 0, nullptr, 0);
}

TEST(ShellCharacterInfo, FoldersListTheirKindNumberedOrTheRootListsEveryCharacterByLabel)
{
    TinyMovie m;
    auto* tagA = new TagDefineShape;
    auto* tagB = new TagDefineShape;
    m.Add(new SWFMovieData::CShape(tagA), 1);
    m.movie->property->symbols.push_back(nullptr);   // an empty slot is skipped
    m.Add(new SWFMovieData::CSound(new TagDefineSound), 3);
    m.Add(new SWFMovieData::CShape(tagB), 4);

    ReportTable root = FolderTable(1, m.movie.get());
    ASSERT_EQ(root.columns.size(), 3u);
    EXPECT_EQ(root.columns[2].title, "Use Characters");
    // The root names each character by kind and id, and the null slot neither adds a row nor
    // shifts an id.
    EXPECT_EQ(root.rows, (Rows{{"shape 1", "1", ""}, {"sound 3", "3", ""}, {"shape 4", "4", ""}}));

    ReportTable shapes = FolderTable(2, m.movie.get());
    EXPECT_EQ(shapes.columns[0].title, "Shape");
    EXPECT_EQ(shapes.columns[2].title, "Use Images");
    // The first column counts within the kind, the second holds the character id: the second shape
    // is character 4.
    EXPECT_EQ(shapes.rows, (Rows{{"1", "1", ""}, {"2", "4", ""}}));

    ReportTable sounds = FolderTable(7, m.movie.get());
    ASSERT_EQ(sounds.columns.size(), 2u);   // no third column for sounds
    EXPECT_EQ(sounds.rows, (Rows{{"1", "3"}}));

    EXPECT_TRUE(FolderTable(11, m.movie.get()).columns.empty());
    // Without a movie the rows are empty, but the columns remain, as the width test below relies
    // on.
    EXPECT_TRUE(FolderTable(2, nullptr).rows.empty());
}

TEST(ShellCharacterInfo, ColumnWidthsFillTheRestAndCopiedRowsAreTabSeparatedLines)
{
    ReportTable folder = FolderTable(2, nullptr);
    // The last column takes what the first two leave: 500 - 90 - 80 = 330. At 150 the rest would
    // be -20.
    EXPECT_EQ(ColumnWidths(folder, 500, {}), (std::vector<int>{90, 80, 330}));
    EXPECT_EQ(ColumnWidths(folder, 150, {}), (std::vector<int>{90, 80, 800}));   // nothing left: 800

    ReportTable property = TagTable(nullptr, nullptr);
    // 400 - 80 = 320 for the value column; at 150 only 70 would be left, so it gets 80.
    EXPECT_EQ(ColumnWidths(property, 400, {}), (std::vector<int>{80, 320}));
    EXPECT_EQ(ColumnWidths(property, 150, {}), (std::vector<int>{80, 80}));      // not more than 80: 80

    // Instance columns widen to four thirds of a long title.
    ReportTable instances = InstanceTable(nullptr);
    // 90 * 4 / 3 = 120 and 60 * 4 / 3 = 80, while 30 gives 40 and is raised to 80. The last column
    // gets 200, not the 620 still free.
    EXPECT_EQ(ColumnWidths(instances, 900, {90, 30, 60, 100}), (std::vector<int>{120, 80, 80, 200}));

    // An empty cell keeps its tab, so columns stay aligned when pasted, and the last row ends with
    // a line break too.
    EXPECT_EQ(RowsAsText({{"a", "b", "c"}, {"d", "", "f"}}), "a\tb\tc\r\nd\t\tf\r\n");
    EXPECT_EQ(RowsAsText({}), "");
}

}  // namespace
