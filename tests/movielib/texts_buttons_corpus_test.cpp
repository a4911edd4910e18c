// Every button and edit text of the corpus movies, decoded, written by its codec and
// decoded again, gives the same model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brimcast.h"
#include "CorpusWalk.h"
#include "SWFMovieData.h"
#include "SWFTags.h"
#include "TextButtonModels.h"
#include "swf/codecs/ButtonCodec.h"
#include "swf/codecs/EditTextCodec.h"
#include "swf/codecs/WriterLookup.h"

using namespace SWFMovieData;
using textbutton::BodyOf;
using textbutton::ExpectSameButton;
using textbutton::ExpectSameEditText;

namespace {

// Walks the symbols of each parsed corpus movie and sends its buttons and edit texts through a
// second decode. The parsed model is written into a new tag by the codec's Build function, Reread
// copies that tag's body into a fresh tag object, and the result is parsed into an empty model and
// compared with the first. Ids are resolved through the movie's own symbol list, so a movie is
// deleted only after its symbols have been compared. The totals are kept so that a run that
// compared nothing fails.
struct Counts {
    int buttons = 0;
    int editTexts = 0;
    int fieldsWithoutWritableFont = 0;
};

// A copy of a tag's body read by a fresh tag object of the same class.
template <class Tag>
struct Reread {
    // Declared before tag, so the bytes handed to SetRaw exist before the tag and are destroyed
    // after it.
    std::vector<uint8_t> raw;
    Tag tag;
    explicit Reread(const TagBase& written) : raw(fx::Tag(written.GetCode(), BodyOf(written), true))
    {
        tag.SetRaw(written.GetCode(), written.GetLength(), raw.data(), 6);
    }
};

void RoundTripButton(CBtn& button, std::vector<CSymbol*>& symbols, int version, Counts& counts)
{
    const int code = button.definingTag->GetCode();
    CSymbolListLookup ids(&symbols);
    // The parameter again only supplies the tag class for Reread; its value is not read. An ASSERT
    // in here leaves the lambda alone, not RoundTripButton, so the button is still counted after a
    // failure.
    auto check = [&](auto& out, auto& again) {
        ASSERT_EQ(BuildButtonTag(out, code, button, &ids), 1);
        Reread<std::remove_reference_t<decltype(again)>> reread(out);
        CBtn copy(nullptr);
        reread.tag.ParseInto(&copy, nullptr, version, 0);
        // The sound slots, through a symbol list that holds the copy in the button's place.
        std::vector<CSymbol*> withCopy = symbols;
        // Ids start at 1 and slots at 0: button 5 sits in slot 4. Only the local vector changes,
        // so the movie keeps its own button.
        withCopy[static_cast<size_t>(button.characterId) - 1] = &copy;
        TagDefineButtonSound sounds;
        ASSERT_EQ(BuildButtonSoundTag(sounds, button, &ids, static_cast<uint16_t>(button.characterId)), 1);
        Reread<TagDefineButtonSound> soundsAgain(sounds);
        soundsAgain.tag.ParseIntoButton(&withCopy);
        ExpectSameButton(copy, button);
        // The tag that filled the copy is a member of reread on this stack frame, so the copy must
        // not keep a pointer to it when it is destroyed.
        copy.definingTag = nullptr;
        FreeTagBuffer(out.GetRawTag());
        FreeTagBuffer(sounds.GetRawTag());
    };
    if (code == kTagDefineButton2) {
        TagDefineButton2 out, again;
        out.SetCharacterId(static_cast<uint16_t>(button.characterId));
        check(out, again);
    } else {
        TagDefineButton out, again;
        out.SetCharacterId(static_cast<uint16_t>(button.characterId));
        check(out, again);
    }
    ++counts.buttons;
}

// The font a field names can be written only when it has a family and is the first font
// of that family and style (fonts are written by family and style).
bool FontIsWritable(const CTextField& field, std::vector<CSymbol*>& symbols)
{
    if (field.dependencies.empty())
        return true;
    CSymbolListLookup fonts(&symbols);
    uint16_t id = 0;
    // With fonts 3 and 8 of one family and style the lookup yields 3, so a field that depends on 8
    // would come back with another font and is not compared.
    return !field.fontFamily.empty() && fonts.GetFontSymbol(field.fontFamily, field.fontStyle, &id) != nullptr &&
           id == field.dependencies[0];
}

void RoundTripEditText(CTextField& field, std::vector<CSymbol*>& symbols, int version, Counts& counts)
{
    if (!FontIsWritable(field, symbols)) {
        ++counts.fieldsWithoutWritableFont;
        return;
    }
    CSymbolListLookup fonts(&symbols);
    TagDefineEditText out;
    out.SetCharacterId(static_cast<uint16_t>(field.characterId));
    ASSERT_EQ(BuildEditTextTag(out, field, &fonts), 1);
    Reread<TagDefineEditText> reread(out);
    CTextField copy(nullptr);
    reread.tag.ParseInto(&copy, &symbols, version);
    ExpectSameEditText(copy, field);
    copy.definingTag = nullptr;
    FreeTagBuffer(out.GetRawTag());
    ++counts.editTexts;
}

TEST(TextsButtonsCorpus, EveryButtonAndEditTextSurvivesItsWriter)
{
    const std::vector<std::string> movies = rwtest::CorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "corpus not present";
    Counts counts;
    for (const std::string& path : movies) {
        SCOPED_TRACE(path);
        CMovie* movie = nullptr;
        if (ParseSWF(&movie, path.c_str(), nullptr, 1) == 1 && movie != nullptr && movie->property != nullptr) {
            std::vector<CSymbol*>& symbols = movie->property->symbols;
            const int version = movie->property->version;
            for (CSymbol* symbol : symbols) {
                // Slots can be empty and symbols can lack a tag; the code below dereferences both.
                if (symbol == nullptr || symbol->definingTag == nullptr)
                    continue;
                const int code = symbol->definingTag->GetCode();
                if (auto* button = dynamic_cast<CBtn*>(symbol))
                    RoundTripButton(*button, symbols, version, counts);
                else if (auto* field = dynamic_cast<CTextField*>(symbol); field != nullptr && code == kTagDefineEditText)
                    RoundTripEditText(*field, symbols, version, counts);
            }
        }
        DeleteMovie(movie);
        // An ASSERT in a helper returns from that helper only, so the loop has to ask. It asks
        // after DeleteMovie, so the movie is released first.
        if (HasFatalFailure())
            return;
    }
    RecordProperty("buttons", counts.buttons);
    RecordProperty("edit_texts", counts.editTexts);
    RecordProperty("fields_without_writable_font", counts.fieldsWithoutWritableFont);
    EXPECT_GT(counts.buttons, 0);
    EXPECT_GT(counts.editTexts, 0);
}

}  // namespace
