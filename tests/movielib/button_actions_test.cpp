// The handlers of buttons, button sounds and texts inside a parse: symbols filed under
// their ids, fonts and sounds found through the symbol list, and button and clip actions
// bound (and decompiled when importing) like frame actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextButtonModels.h"
#include "swf/codecs/ActionBridge.h"
#include "tagstream_fixture.h"

namespace {

using namespace tagstream;
using namespace SWFMovieData;
using fx::operator+;
using textbutton::ActionBytes;

// The last byte is a whole MATRIX: two zero flags, a zero translation width and padding. There is
// no colour transform here because only DefineButton2 records carry one; Button2Body adds it.
const Bytes kButtonRecord = {0x01, 3, 0, 1, 0, 0x00};   // up state, character 3, depth 1, identity

Bytes Button2Body(uint16_t id, const Bytes& actions)
{
    Bytes body;
    Put16(body, id);
    body.push_back(0);
    // The offset to the actions counts from the offset field itself: 2 bytes for the field, 6 for
    // the record, 1 for the colour transform and 1 for the end mark make 10. Zero says that there
    // are no actions.
    Put16(body, actions.empty() ? 0u : static_cast<uint32_t>(kButtonRecord.size() + 2 + 2));   // record, colour transform, end
    return body + kButtonRecord + Bytes{0x00, 0x00} + actions;
}

// The older form has no flags, no action offset and no colour transform: the actions simply follow
// the zero byte that ends the records.
Bytes Button1Body(uint16_t id, const Bytes& actions)
{
    Bytes body;
    Put16(body, id);
    return body + kButtonRecord + Bytes{0} + actions;
}

// A negative fontId leaves out the font. Otherwise the has-font bit is set in the first flag byte
// and the id and height must follow, because the reader decides by that bit whether to expect
// them.
Bytes EditTextBody(uint16_t id, int fontId = -1)
{
    Bytes body;
    Put16(body, id);
    body = body + Bytes{0x00};   // empty RECT
    body = body + Bytes{static_cast<uint8_t>(fontId >= 0 ? 0x01 : 0x00), 0x00};
    if (fontId >= 0) {
        Put16(body, static_cast<uint32_t>(fontId));
        Put16(body, 240);
    }
    body.push_back(0);   // variable name
    return body;
}

Bytes StaticTextBody(uint16_t id)
{
    Bytes body;
    Put16(body, id);
    return body + Bytes{0x00, 0x00, 0, 0, 0};   // empty RECT, identity MATRIX, bit counts, end
}

CSymbol* At(const Parsed& p, int id)
{
    // Tests look symbols up by id and not by index, since id n sits at index n - 1 and id 0 has a
    // place of its own at the far end.
    return p.movie->property->FindSymbol(id);
}

TEST(TextButtonHandlers, DefinitionsAreFiledUnderTheirIds)
{
    struct Case {
        const char* what;
        int code;
        Bytes body;
        int kind;
    } cases[] = {
        {"DefineButton", kTagDefineButton, Button1Body(5, {0x07, 0x00}), 2},
        {"DefineButton2", kTagDefineButton2, Button2Body(5, {}), 2},
        {"DefineText", kTagDefineText, StaticTextBody(5), 3},
        {"DefineText2", kTagDefineText2, StaticTextBody(5), 3},
        {"DefineEditText", kTagDefineEditText, EditTextBody(5), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stream s;
        s.Tag(c.code, c.body).ShowFrame().End();
        // The list starts with two empty places and must grow to five for id 5. The places for ids
        // 3 and 4, which nothing defines, are then null, so code that walks the list has to expect
        // gaps.
        Parsed p(s.bytes(), 1, 8, {nullptr, nullptr});
        ASSERT_EQ(p.movie->property->symbols.size(), 5u);
        EXPECT_EQ(p.movie->property->symbols[2], nullptr);
        EXPECT_EQ(p.movie->property->symbols[3], nullptr);
        CSymbol* symbol = At(p, 5);
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(symbol->GetType(), c.kind);
        EXPECT_EQ(symbol->characterId, 5);
        ASSERT_NE(symbol->definingTag, nullptr);
        EXPECT_EQ(symbol->definingTag->GetCode(), c.code);
        EXPECT_EQ(p.ids, std::vector<int>{5});
    }
}

TEST(TextButtonHandlers, IdZeroIsFiledLikeAnyOtherAndALaterDefinitionReplacesAnEarlierOne)
{
    Stream s;
    s.Tag(kTagDefineButton2, Button2Body(0, {}))
        .Tag(kTagDefineEditText, EditTextBody(2))
        .Tag(kTagDefineButton2, Button2Body(2, {}))
        .ShowFrame()
        .End();
    Parsed p(s.bytes());
    // Id 0 takes the last place, at index kIdZeroPosition - 1, which stretches the list to that
    // size. Index 0 belongs to id 1 and stays null.
    ASSERT_EQ(p.movie->property->symbols.size(), static_cast<size_t>(SWFMovieData::kIdZeroPosition));
    EXPECT_EQ(p.movie->property->symbols[0], nullptr);
    ASSERT_NE(At(p, 0), nullptr);
    EXPECT_EQ(At(p, 0)->GetType(), 2);
    ASSERT_NE(At(p, 2), nullptr);
    // Id 2 was first a text field, type 3, and then a button, so type 2 shows that the later one
    // won. The ids recorded below still list both definitions.
    EXPECT_EQ(At(p, 2)->GetType(), 2);
    EXPECT_EQ(p.ids, (std::vector<int>{0, 2, 2}));
}

struct DecompileCall {
    int kind;
    int version;
};
// The hook is a plain function pointer and cannot capture anything, so the calls are gathered in a
// global. Each parse must be preceded by a clear, or calls from the last one would be counted
// again.
std::vector<DecompileCall> g_calls;

std::string RecordCall(const unsigned char*, int, int kind, int version, int)
{
    // The action bytes are ignored; the returned text names the kind, so a test can tell from a
    // symbol's text which kind its handler asked for.
    g_calls.push_back({kind, version});
    return "kind " + std::to_string(kind);
}

TEST(TextButtonHandlers, ButtonActionsAreBoundAndDecompiledOnlyWhenImporting)
{
    SetActionScriptSource(&RecordCall);
    // A zero size marks the last condition block; two bytes of condition flags and the actions
    // follow. The whole block is bound, header included, unlike DefineButton, whose actions have
    // no header.
    const Bytes cond = {0x00, 0x00, 0x08, 0x00, 0x07, 0x00};
    Stream s;
    s.Tag(kTagDefineButton, Button1Body(4, {0x07, 0x00})).Tag(kTagDefineButton2, Button2Body(5, cond)).ShowFrame().End();
    // Only a keep-data value of 0 counts as importing. Both 1 and -1 must bind the bytes yet leave
    // the text empty and the hook uncalled.
    for (int keepData : {1, 0, -1}) {
        SCOPED_TRACE("keep data " + std::to_string(keepData));
        g_calls.clear();
        Parsed p(s.bytes(), keepData, 7);
        auto* first = dynamic_cast<CBtn*>(At(p, 4));
        auto* second = dynamic_cast<CBtn*>(At(p, 5));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(ActionBytes(first->actions), (Bytes{0x07, 0x00}));
        EXPECT_EQ(ActionBytes(second->actions), cond);
        if (keepData == 0) {
            EXPECT_EQ(first->actionText, "kind 0");
            EXPECT_EQ(second->actionText, "kind 1");
            ASSERT_EQ(g_calls.size(), 2u);
            EXPECT_EQ(g_calls[0].version, 7);
        } else {
            EXPECT_TRUE(first->actionText.empty());
            EXPECT_TRUE(second->actionText.empty());
            EXPECT_TRUE(g_calls.empty());
        }
    }
    SetActionScriptSource(nullptr);
}

TEST(TextButtonHandlers, ClipActionsAreBoundToTheirElements)
{
    SetActionScriptSource(&RecordCall);
    // Two reserved bytes, the flags of all events, one record (flags, size 2, two action bytes)
    // and an end mark of zero flags. Event flags are four bytes wide from version 6 on, which is
    // why the parse below uses version 6.
    const Bytes clipActions = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0x07, 0x00, 0, 0, 0, 0};
    Bytes place = {kPlaceHasClipActions | kPlaceHasCharacter, 1, 0, 7, 0};
    Stream s;
    // The second placement only moves depth 1 and brings no clip actions, so what its element
    // holds can only come from the first.
    s.Tag(kTagPlaceObject2, place + clipActions).ShowFrame().PlaceObject2(MoveAt(1).At(40, 0)).ShowFrame().End();
    for (int keepData : {1, 0}) {
        SCOPED_TRACE("keep data " + std::to_string(keepData));
        g_calls.clear();
        Parsed p(s.bytes(), keepData, 6);
        LayerRecord* layer = p.Layer("Layer 1");
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->keyframes.size(), 2u);
        for (const KeyFrameRecord* keyframe : layer->keyframes) {
            ASSERT_EQ(keyframe->elements.size(), 1u);
            // The move takes its clip actions over from the element it moves.
            EXPECT_EQ(ActionBytes(keyframe->elements[0]->clipActions), clipActions);
            EXPECT_EQ(keyframe->elements[0]->clipActionText, keepData == 0 ? "kind 2" : "");
        }
    }
    // A placement whose clip actions were cut off binds none.
    Stream cut;
    // The flag promises clip actions but the tag ends before them. The element must still be
    // created, with no bytes and a length that is not negative.
    cut.Tag(kTagPlaceObject2, place).ShowFrame().End();
    Parsed p(cut.bytes());
    ASSERT_NE(p.Layer("Layer 1"), nullptr);
    EXPECT_TRUE(ActionBytes(p.Layer("Layer 1")->keyframes[0]->elements[0]->clipActions).empty());
    EXPECT_GE(p.Layer("Layer 1")->keyframes[0]->elements[0]->clipActions.m_length, 0);
    SetActionScriptSource(nullptr);
}

TEST(TextButtonHandlers, ButtonSoundsAndTextFontsAreFoundThroughTheSymbolList)
{
    // Symbols before the stream: a sound at id 3 and a font "Mono" at id 1.
    auto* font = new FontRecord(nullptr);
    font->characterId = 1;
    font->family = "Mono";
    auto* sound = new CSound(nullptr);
    sound->characterId = 3;
    Bytes sounds;
    Put16(sounds, 5);
    // Four sound slots follow the button id. Sound 3 has one info byte; id 4 has an info byte and
    // a two-byte loop count, which must be consumed although no such sound exists, or the third
    // slot would start at the wrong byte. The last slot is id 0, which has no info at all.
    sounds = sounds + Bytes{3, 0, 0x10} + Bytes{4, 0, 0x04, 2, 0} + Bytes{3, 0, 0x00} + Bytes{0, 0};
    Bytes unknownButton;
    Put16(unknownButton, 9);
    // No button 9 is defined, so these sounds have no owner. The text field after this tag is
    // checked below, which shows that parsing goes on.
    unknownButton = unknownButton + Bytes{3, 0, 0x00, 0, 0, 0, 0, 0, 0};
    Stream s;
    s.Tag(kTagDefineButton2, Button2Body(5, {}))
        .Tag(kTagDefineButtonSound, sounds)
        .Tag(kTagDefineButtonSound, unknownButton)
        .Tag(kTagDefineEditText, EditTextBody(6, 1))
        .ShowFrame()
        .End();
    // The seeded list follows the same rule of id n at index n - 1: the font with id 1 comes
    // first, then a gap, then the sound with id 3.
    Parsed p(s.bytes(), 1, 8, {font, nullptr, sound});
    auto* button = dynamic_cast<CBtn*>(At(p, 5));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->sounds[0].sound, 3);
    EXPECT_EQ(button->sounds[0].noMultiple, 1);
    EXPECT_EQ(button->sounds[1].sound, 0);   // id 4 names nothing; its info was still read
    EXPECT_EQ(button->sounds[2].sound, 3);
    EXPECT_EQ(button->sounds[3].sound, 0);
    auto* field = dynamic_cast<CTextField*>(At(p, 6));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->fontFamily, "Mono");
    EXPECT_EQ(field->fontHeight, 240);
    // The font is also recorded by id as a dependency of the field, besides its family name being
    // copied into the text.
    EXPECT_EQ(field->dependencies, std::vector<int>{1});
}

}  // namespace
