/*
 * Tests the program's texts and the helpers that build on them. Texts are looked up by numeric id,
 * and other functions fill in their arguments, turn them into file dialog filters or pick one name
 * out of a list for a button caption. The expected strings are spelled out in full, so a change to
 * the wording of a tested text has to be made here too.
 */
#include <gtest/gtest.h>

#include "StringTable.h"

using namespace rwshell;

TEST(ShellStringTable, TextsAreLookedUpByIdAndUnknownIdsAreEmpty)
{
    EXPECT_EQ(LoadResString(IDS_READY), "Ready");
    EXPECT_EQ(LoadResString(IDS_PARSING_MOVIE), "Parsing movie...");
    EXPECT_EQ(LoadResString(IDS_APP_TITLE), "Orvane Reelwright");
    EXPECT_EQ(LoadResString(IDS_OPEN_FILTER), "SWF Files(*.swf)|*.swf|Flash Projector(*.exe)|*.exe||");
    EXPECT_TRUE(HasResString(IDS_BUSY_REFUSAL));
    EXPECT_FALSE(HasResString(1));
    // An unknown id gives an empty text and no error; HasResString is the way to tell whether an
    // id exists.
    EXPECT_TRUE(LoadResString(99999).empty());
}

TEST(ShellStringTable, ArgumentsAreInsertedVerbatimNeverReadAsFormats)
{
    // A movie path full of format characters stays as it is.
    EXPECT_EQ(FormatResString(IDS_INVALID_MOVIE, {"/tmp/%s%n%d.swf"}),
              "Failed to load \"/tmp/%s%n%d.swf\"; it is an invalid SWF movie.");
    EXPECT_EQ(FormatResString(IDS_CREATE_FOLDER_QUESTION, {"/out/b.swf"}),
              "Directory /out/b.swf does not exist. Would you like to create it now?");
    // Missing arguments leave the place empty rather than reading past the list.
    EXPECT_EQ(FormatResString(IDS_MODULE_MISSING, {}),
              "The moudle \"\" was not found, Please reinstall Orvane Reelwright.");
}

TEST(ShellStringTable, YesNoAndDecimalTexts)
{
    EXPECT_EQ(YesNoText(true), "Yes");
    EXPECT_EQ(YesNoText(false), "No");
    struct Case {
        double value;
        const char* text;
    };
    // Trailing zeros and a bare decimal point are dropped, so 3 does not become "3.0". A value too
    // small for the decimals kept comes out as a plain "0".
    const Case cases[] = {
        {12.5, "12.5"}, {-0.25, "-0.25"}, {3, "3"}, {29.97, "29.97"}, {-3, "-3"}, {0, "0"}, {0.00001, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDecimal(c.value), c.text) << c.value;
}

TEST(ShellStringTable, FileFiltersListTheirPairsWithAllFilesLast)
{
    // The stored filter ends in two bars, which must not reach the result. The flag adds the All
    // Files pair after the stored ones.
    EXPECT_EQ(FileDialogFilter(IDS_OPEN_FILTER, true),
              "SWF Files(*.swf)|*.swf|Flash Projector(*.exe)|*.exe|All Files (*.*)|*");
    EXPECT_EQ(FileDialogFilter(IDS_SAVE_SWF_FILTER, false), "SWF Files(*.swf)|*.swf");
    EXPECT_EQ(FileDialogFilter(IDS_SAVE_EXE_FILTER, true), "Flash Projector(*.exe)|*.exe|All Files (*.*)|*");
}

TEST(ShellStringTable, FormatButtonCaptionsNameTheCurrentValue)
{
    struct Case {
        const char* caption;
        unsigned names;
        int value;
        const char* text;
    };
    // The part up to the colon stays and the name at the given position replaces the rest,
    // whatever it was: position 1 of the image formats turns "Image:Bitmap" into "Image:SWF". A
    // caption with no colon is replaced whole.
    const Case cases[] = {
        {"Image:Bitmap", IDS_IMAGE_FORMATS, 1, "Image:SWF"},
        {"Image:SWF", IDS_IMAGE_FORMATS, 0, "Image:Bitmap"},
        {"ActionScript:AS", IDS_ACTION_FORMATS, 1, "ActionScript:Bin"},
        {"Video:SWF", IDS_VIDEO_FORMATS, 0, "Video:FLV"},
        {"NoColon", IDS_SOUND_FORMATS, 0, "MP3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatButtonCaption(c.caption, c.names, c.value), c.text) << c.caption;
}
