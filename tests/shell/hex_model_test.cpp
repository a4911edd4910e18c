// The hex view's bytes, caret, selection and edits without a window.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "HexModel.h"

namespace {

using namespace rwbrowser;
using Key = CHexModel::Key;

// Each byte equals its offset, so expected values read as positions; from 256 bytes on the values
// wrap round to 0.
std::vector<uint8_t> Bytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

// Some callers pass a temporary vector that is gone once this returns, so the tests rely on the
// model keeping its own copy of the bytes.
CHexModel ModelWith(const std::vector<uint8_t>& bytes, int visibleRows = 4)
{
    CHexModel model;
    model.SetData(bytes.data(), bytes.size());
    model.SetVisibleRows(visibleRows);
    return model;
}

TEST(ShellHexView, NewDataStartsAtTheFirstHighNibbleAndAHighlightShowsItsRowAtTheTop)
{
    CHexModel model = ModelWith(Bytes(200));
    // Gives the model a selection first, so the checks after the second SetData show that it was
    // reset.
    model.SetSelection(3, 5);
    model.SetData(Bytes(16).data(), 16);
    EXPECT_EQ(model.Length(), 16);
    EXPECT_EQ(model.Caret(), 0);
    EXPECT_EQ(model.Area(), HexArea::HighNibble);
    EXPECT_FALSE(model.HasSelection());

    model = ModelWith(Bytes(200));
    model.HighlightRange(100, 120);
    // Rows hold eight bytes here, so byte 100 lies in the row starting at 12 * 8 = 96. The
    // highlight's end is exclusive: 119 is lit, 120 is not.
    EXPECT_EQ(model.Top(), 96);
    EXPECT_EQ(model.Caret(), 100);
    EXPECT_FALSE(model.IsHighlighted(99));
    EXPECT_TRUE(model.IsHighlighted(100));
    EXPECT_TRUE(model.IsHighlighted(119));
    EXPECT_FALSE(model.IsHighlighted(120));
    model.ClearHighlight();
    EXPECT_FALSE(model.IsHighlighted(100));
}

TEST(ShellHexView, TypingReplacesNibblesOrCharactersAndMovesOn)
{
    CHexModel model = ModelWith(std::vector<uint8_t>(4, 0));
    // The first digit fills the high nibble and moves to the low one; the second completes 0x4F
    // and steps to the next byte.
    EXPECT_TRUE(model.Type('4'));
    EXPECT_EQ(model.Area(), HexArea::LowNibble);
    EXPECT_TRUE(model.Type('f'));
    EXPECT_EQ(model.Data()[0], 0x4F);
    EXPECT_EQ(model.Caret(), 1);
    EXPECT_EQ(model.Area(), HexArea::HighNibble);
    EXPECT_FALSE(model.Type('F'));   // only lower-case digits
    EXPECT_FALSE(model.Type('g'));
    EXPECT_EQ(model.Data()[1], 0x00);

    model.SetCaret(2, HexArea::Text);
    EXPECT_TRUE(model.Type('Z'));
    EXPECT_EQ(model.Data()[2], 'Z');
    EXPECT_EQ(model.Caret(), 3);

    // At the end of the data typing changes nothing.
    model.SetCaret(4, HexArea::HighNibble);
    // Offset 4, one past the last byte, is a valid caret position, but typing there does not
    // append.
    EXPECT_FALSE(model.Type('1'));
    EXPECT_EQ(model.Length(), 4);
}

TEST(ShellHexView, ShiftMovesSelectAndCopiesGiveDigitsOrPrintableText)
{
    CHexModel model = ModelWith(Bytes(32));
    model.SetCaret(10, HexArea::HighNibble);
    model.PressKey(Key::Right, true);
    model.PressKey(Key::Right, true);
    // Both ends of a selection are inclusive, so 10 to 11 is two bytes.
    EXPECT_EQ(model.SelectionLow(), 10);
    EXPECT_EQ(model.SelectionHigh(), 11);

    // A drag from byte 5 back to byte 2 selects 2..5.
    model.SetSelection(5, 2);
    EXPECT_EQ(model.SelectedBytes(), (std::vector<uint8_t>{2, 3, 4, 5}));
    // Every byte is followed by a space, the last one included.
    EXPECT_EQ(model.SelectedText(), "02 03 04 05 ");

    CHexModel text = ModelWith({0x41, 0x00, 0x42});
    text.SetCaret(0, HexArea::Text);
    text.SelectAll();
    // The zero byte has no printable character and is copied as a dot.
    EXPECT_EQ(text.SelectedText(), "A.B");

    // In the address column nothing is copied; without a selection neither.
    text.SetCaret(0, HexArea::Address);
    EXPECT_TRUE(text.SelectedBytes().empty());
    // Cleared explicitly and moved back to the text column, so the empty result below comes from
    // the missing selection and not from the address column.
    text.ClearSelection();
    text.SetCaret(0, HexArea::Text);
    EXPECT_EQ(text.SelectedText(), "");

    // Without Shift a move drops the selection.
    model.PressKey(Key::Left, false);
    EXPECT_FALSE(model.HasSelection());
}

TEST(ShellHexView, EditsInsertDeleteAndPasteWithinTheViewsOwnCopy)
{
    CHexModel model = ModelWith({1, 2, 3, 4});
    EXPECT_FALSE(model.Backspace());   // at offset 0
    model.SetCaret(2, HexArea::HighNibble);
    model.InsertZeros();
    // Without a selection one zero goes in before the caret byte, and the caret stays at 2.
    // Backspace then removes offset 1, the value 2, and moves the caret there.
    EXPECT_EQ(model.Data(), (std::vector<uint8_t>{1, 2, 0, 3, 4}));
    EXPECT_TRUE(model.Backspace());
    EXPECT_EQ(model.Data(), (std::vector<uint8_t>{1, 0, 3, 4}));
    EXPECT_EQ(model.Caret(), 1);

    // A selection of two gives two zero bytes; a paste replaces the selection.
    model.SetSelection(2, 3);
    model.InsertZeros();
    // The zeros go in front of the selected bytes 3 and 4, which are kept.
    EXPECT_EQ(model.Data(), (std::vector<uint8_t>{1, 0, 0, 0, 3, 4}));
    model.SetSelection(1, 3);
    model.Paste({9});
    EXPECT_EQ(model.Data(), (std::vector<uint8_t>{1, 9, 3, 4}));
    // On a low nibble the paste goes after the caret byte.
    model.SetCaret(0, HexArea::LowNibble);
    model.Paste({7, 7});
    // The caret is on byte 0, so the two sevens start at offset 1 and the caret does not move.
    EXPECT_EQ(model.Data(), (std::vector<uint8_t>{1, 7, 7, 9, 3, 4}));
    EXPECT_EQ(model.Caret(), 0);

    model.SetCaret(6, HexArea::HighNibble);
    // The range reaches far beyond the six bytes and is cut at the end of the data. The caret, at
    // 6 before, is pulled back to the new end, 4.
    model.DeleteRange(4, 100);
    EXPECT_EQ(model.Length(), 4);
    EXPECT_EQ(model.Caret(), 4);
}

TEST(ShellHexView, CaretMovesStayInsideTheDataAndScrollTheViewByARow)
{
    CHexModel model = ModelWith(Bytes(64), 2);
    model.PressKey(Key::Left, false);   // before byte 0: stays
    EXPECT_EQ(model.Caret(), 0);
    EXPECT_EQ(model.Area(), HexArea::HighNibble);
    model.PressKey(Key::Down, false);
    // With two rows visible, byte 16 is in the row below the view, so the top moves by one row,
    // from 0 to 8.
    model.PressKey(Key::Down, false);   // the third row: the view follows
    EXPECT_EQ(model.Caret(), 16);
    EXPECT_EQ(model.Top(), 8);
    model.PressKey(Key::CtrlEnd, false);
    EXPECT_EQ(model.Caret(), 63);
    // A row down from 63 would be 71, beyond the 64 bytes; the caret stays put instead of being
    // moved to the end.
    model.PressKey(Key::Down, false);   // past the end: undone
    EXPECT_EQ(model.Caret(), 63);
    model.PressKey(Key::Home, false);
    EXPECT_EQ(model.Caret(), 56);
    model.PressKey(Key::Tab, false);
    EXPECT_EQ(model.Area(), HexArea::Text);
}

TEST(ShellHexView, HitTestFindsTheByteAndColumnUnderACell)
{
    CHexModel model = ModelWith(Bytes(16), 4);
    HexGeometry geometry;
    struct Case {
        int column, row;
        bool hit;
        long offset;
        HexArea area;
    };
    // With eight bytes a row the address takes cells 0 to 7, the hex digits start at 9 with three
    // cells a byte, and the text fills 33 to 40. Column 9 + 3 * 7 + 1 = 31 in row 1 is thus the
    // low nibble of byte 8 + 7 = 15. Sixteen bytes fill two rows exactly, so row 2 offers just the
    // end position, 16.
    const Case cases[] = {
        {0, 1, true, 8, HexArea::Address},
        {8, 0, false, 0, HexArea::Address},      // the blank after the address
        {9, 0, true, 0, HexArea::HighNibble},
        {10, 0, true, 0, HexArea::LowNibble},
        {11, 0, true, 1, HexArea::HighNibble},   // the blank: next byte's high nibble
        {9 + 3 * 7 + 1, 1, true, 15, HexArea::LowNibble},
        {33, 0, true, 0, HexArea::Text},
        {40, 1, true, 15, HexArea::Text},
        {41, 0, false, 0, HexArea::Address},     // right of the text column
        {9, 2, true, 16, HexArea::HighNibble},   // the row just after the data: its end
        {9, 3, false, 0, HexArea::Address},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row));
        // No row expects -5, so a hit that leaves the offset unwritten fails.
        long offset = -5;
        HexArea area = HexArea::Address;
        ASSERT_EQ(model.HitTest(c.column, c.row, geometry, offset, area), c.hit);
        // For a miss, the offset and area in the table are only fillers and are not compared.
        if (c.hit) {
            EXPECT_EQ(offset, c.offset);
            EXPECT_EQ(area, c.area);
        }
    }
    // A width of 700 at 8 per cell gives 87 whole cells. A row of n bytes takes 9 + 4n: 19 bytes
    // need 85, 20 would need 89. A width of 100 gives 12 cells, too few for eight bytes, yet the
    // result is still 8.
    EXPECT_EQ(FitBytesPerRow(700, 8, geometry), 19);
    EXPECT_EQ(FitBytesPerRow(100, 8, geometry), 8);
}

}  // namespace
