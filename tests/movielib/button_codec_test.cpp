// The button codecs: DefineButton and DefineButton2 bodies to button symbols and back,
// their action blocks, and DefineButtonSound to the four sound slots and back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SWFMovieData.h"
#include "SWFTags.h"
#include "TextButtonModels.h"
#include "swf/codecs/ActionBridge.h"
#include "swf/codecs/ButtonCodec.h"
#include "swf/codecs/WriterLookup.h"

namespace {

using namespace textbutton;
using fx::operator+;
using fx::Put16;
using SWFMovieData::ButtonRecord;
using SWFMovieData::CBtn;
using SWFMovieData::CSymbol;

// Allocated with new and not deleted here: the tests push the result straight into a CBtn's
// records and leave it there. A call that names no matrix or colour transform gets
// default-constructed ones.
ButtonRecord* Record(uint8_t flags, uint16_t character, uint16_t depth, const SWFMatrix& m = {},
                     const SWFColorTransform& c = {})
{
    auto* r = new ButtonRecord();
    r->flags = flags;
    r->character = character;
    r->depth = depth;
    r->matrix = m;
    r->colorTransform = c;
    return r;
}

SWFMatrix Translate(float x, float y)
{
    SWFMatrix m;
    m.translateX = x;
    m.translateY = y;
    return m;
}

// Sets one multiplier and one added term so that both halves of a colour transform have to be
// encoded. 0.5 is 128/256, so it comes through 8.8 fixed point without rounding.
SWFColorTransform HalfRedLessAlpha()
{
    SWFColorTransform c;
    c.redMult = 0.5f;
    c.alphaAdd = -10.0f;
    return c;
}

// Flags come first, then character and depth as 16-bit values, then the matrix. A DefineButton
// record ends there; only a DefineButton2 record goes on with a colour transform, so a wrong
// secondForm shifts whatever follows the record. Filter lists and blend modes are not written,
// even if the flags announce them.
Bytes RecordBytes(const ButtonRecord& r, bool secondForm)
{
    Bytes b{r.flags};
    Put16(b, r.character);
    Put16(b, r.depth);
    b = b + MatrixBytes(r.matrix);
    if (secondForm)
        b = b + ColorTransformBytes(r.colorTransform);
    return b;
}

// A button parsed from a body; the tag stays with the test.
template <class Tag>
struct ParsedButton {
    RawTag<Tag> t;
    CBtn button{nullptr};
    ParsedButton(int code, const Bytes& body, int version = 6, int decompile = 0) : t(code, body)
    {
        // gtest's fatal assertions cannot be used in a constructor, so a failed parse is recorded
        // and the test carries on with whatever the button holds. The cut bodies further down rely
        // on this too: a truncated body, even an empty one, must still return 1.
        EXPECT_EQ(t.tag.ParseInto(&button, nullptr, version, decompile), 1);
    }
    // The tag is a member of t, not something the button may own. This body runs before the
    // members are destroyed, so CBtn's destructor finds a null definingTag.
    ~ParsedButton() { button.definingTag = nullptr; }
};

const Bytes kCondActions = {0x00, 0x00, 0x08, 0x00, 0x07, 0x00};   // last record: on release, play
const Bytes kPlainActions = {0x07, 0x00};                           // play, end

// {code, record, bytes}: the reader turns the bytes into the button and the writer turns
// the button into the same bytes.
struct ButtonRow {
    const char* what;
    int code;
    // Must run before bytes, which reads the filled model; the first-form row even indexes
    // records[0].
    std::function<void(CBtn&)> fill;
    std::function<Bytes(const CBtn&)> bytes;
};

// Lays out id 5, the menu flag, ActionOffset, the records, a closing 0 and the actions.
// ActionOffset counts from its own first byte at index 3, so it is the size of the records plus
// its own 2 bytes. With 20 record bytes, closing 0 included, it is 22, and the actions start at
// index 3 + 22 = 25. Without actions it is 0.
Bytes Button2Bytes(const CBtn& b, const Bytes& actions)
{
    Bytes records;
    for (const ButtonRecord* r : b.records)
        records = records + RecordBytes(*r, true);
    // A 0 where the next record's flags would stand ends the record list, and it counts towards
    // the offset below.
    records.push_back(0);
    Bytes body = {5, 0, static_cast<uint8_t>(b.trackAsMenu)};
    Put16(body, actions.empty() ? 0u : static_cast<uint32_t>(records.size() + 2));
    return body + records + actions;
}

const ButtonRow kButtonRows[] = {
    {"menu button with two records and condition actions", kTagDefineButton2,
     [](CBtn& b) {
         b.trackAsMenu = 1;
         b.records.push_back(Record(kButtonStateUp, 3, 1, Translate(20, -40)));
         b.records.push_back(Record(kButtonStateOver | kButtonStateDown | kButtonStateHitTest, 4, 2, SWFMatrix{},
                                    HalfRedLessAlpha()));
         b.actions.SetCopy(kCondActions.data(), static_cast<int32_t>(kCondActions.size()));
     },
     [](const CBtn& b) { return Button2Bytes(b, kCondActions); }},
    {"push button without actions has ActionOffset 0", kTagDefineButton2,
     [](CBtn& b) { b.records.push_back(Record(kButtonStateUp | kButtonStateHitTest, 7, 3)); },
     [](const CBtn& b) { return Button2Bytes(b, {}); }},
    {"first-form button with its action records", kTagDefineButton,
     [](CBtn& b) {
         b.records.push_back(Record(kButtonStateUp, 3, 1, Translate(100, 0)));
         b.actions.SetCopy(kPlainActions.data(), static_cast<int32_t>(kPlainActions.size()));
     },
     [](const CBtn& b) {
         // The first form has neither a menu flag nor an ActionOffset: records follow the id
         // directly, and the actions begin right after the closing 0.
         Bytes body = {5, 0};
         body = body + RecordBytes(*b.records[0], false);
         body.push_back(0);
         return body + kPlainActions;
     }},
};

// Gives a hand-made model what a parsed button gets from its body, so that the two can be
// compared. It walks the records, so call it after they are filled in; 5 is the id the expected
// bytes start with.
void FillCharacterDependencies(CBtn& b)
{
    b.characterId = 5;
    for (const ButtonRecord* r : b.records)
        b.AddDependency(r->character);
}

// The writer is fed the model and not the button just read, so a mistake in the reader cannot be
// cancelled by a matching one in the writer.
template <class Tag>
void CheckBothWays(int code, const CBtn& model, const Bytes& bytes)
{
    ParsedButton<Tag> read(code, bytes);
    ExpectSameButton(read.button, model);
    // A DefineButton body has no menu flag, so its tag must report 0 whatever the model says.
    EXPECT_EQ(read.t.tag.m_trackAsMenu, code == kTagDefineButton2 ? model.trackAsMenu : 0);
    Tag out;
    // BuildButtonTag has no id parameter; the id goes on the tag beforehand so that the body
    // starts with 5, 0.
    out.SetCharacterId(5);
    ASSERT_EQ(BuildButtonTag(out, code, model, nullptr), 1);
    EXPECT_EQ(out.GetCode(), code);
    EXPECT_EQ(BodyOf(out), bytes);
    // The built tag's buffer is released by hand once the body has been compared, as with the
    // other tags built in this file.
    FreeTagBuffer(out.GetRawTag());
}

TEST(ButtonCodec, RowsReadAndWriteBothWays)
{
    for (const ButtonRow& row : kButtonRows) {
        SCOPED_TRACE(row.what);
        CBtn model(nullptr);
        row.fill(model);
        FillCharacterDependencies(model);
        const Bytes bytes = row.bytes(model);

        if (row.code == kTagDefineButton2)
            CheckBothWays<TagDefineButton2>(row.code, model, bytes);
        else
            CheckBothWays<TagDefineButton>(row.code, model, bytes);
    }
}

TEST(ButtonCodec, ActionOffsetOutsideTheBodyMeansNoActions)
{
    CBtn model(nullptr);
    model.records.push_back(Record(kButtonStateUp, 3, 1));
    const Bytes good = Button2Bytes(model, kCondActions);
    struct Case {
        const char* what;
        uint16_t offset;
        size_t actions;
    } cases[] = {
        {"offset to the condition records", static_cast<uint16_t>(good[3] | good[4] << 8), kCondActions.size()},
        {"offset 0", 0, 0},
        {"offset to the body's end", static_cast<uint16_t>(good.size() - 3), 0},
        {"offset past the body", 0xFFFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes body = good;
        // Overwrites ActionOffset in place, low byte first, leaving records and actions as they
        // were. The differences between the cases therefore come from the offset alone.
        body[3] = static_cast<uint8_t>(c.offset & 0xFF);
        body[4] = static_cast<uint8_t>(c.offset >> 8);
        ParsedButton<TagDefineButton2> read(kTagDefineButton2, body);
        EXPECT_EQ(ActionBytes(read.button.actions).size(), c.actions);
        // m_length is signed, and a body size minus an offset of 0xFFFF would be negative, so the
        // stored length is checked as well as the bytes.
        EXPECT_GE(read.button.actions.m_length, 0);
        // Records are found by walking from index 5 to the closing 0, so a bad offset must not
        // cost the button its record.
        EXPECT_EQ(read.button.records.size(), 1u);
    }
}

TEST(ButtonCodec, CutBodiesStopAtTheirEnd)
{
    CBtn model(nullptr);
    model.records.push_back(Record(kButtonStateUp, 3, 1, Translate(20, -40)));
    model.records.push_back(Record(kButtonStateDown, 4, 2, SWFMatrix{}, HalfRedLessAlpha()));
    const Bytes second = Button2Bytes(model, kCondActions);
    Bytes first = {5, 0};
    for (const ButtonRecord* r : model.records)
        first = first + RecordBytes(*r, false);
    first.push_back(0);
    first = first + kPlainActions;
    // Every prefix: the record loop ends at the body's end and no block runs past it.
    for (size_t n = 0; n <= second.size(); ++n) {
        // Runs from an empty body up to the complete one, so cuts fall inside the id, the offset,
        // a matrix, a colour transform and the actions. The bounds are loose because what survives
        // depends on where the cut falls.
        ParsedButton<TagDefineButton2> read(kTagDefineButton2, Bytes(second.begin(), second.begin() + n));
        EXPECT_LE(read.button.records.size(), 2u);
        EXPECT_LE(ActionBytes(read.button.actions).size(), n);
    }
    for (size_t n = 0; n <= first.size(); ++n) {
        ParsedButton<TagDefineButton> read(kTagDefineButton, Bytes(first.begin(), first.begin() + n));
        EXPECT_LE(read.button.records.size(), 2u);
        EXPECT_LE(ActionBytes(read.button.actions).size(), n);
    }
}

TEST(ButtonCodec, FilterListAndBlendModeAreReadPastAndNotWritten)
{
    // Version 8 records: a blurred record with a blend mode, then a plain one.
    CBtn model(nullptr);
    model.records.push_back(Record(kButtonStateUp, 3, 1));
    model.records.push_back(Record(kButtonStateOver, 4, 2));
    Bytes records = RecordBytes(*model.records[0], true);
    // RecordBytes puts the flags in byte 0, so the two bits can be added after encoding. The data
    // they announce is appended by hand below.
    records[0] |= kButtonHasFilterList | kButtonHasBlendMode;
    // After the count and the filter id, a blur takes 9 bytes: two 4-byte fixed-point radii and
    // one byte for the passes. With the blend mode that makes 12 bytes to skip.
    records = records + Bytes{1, 1} + Bytes(9, 0x11) + Bytes{3};   // one blur filter; blend mode 3
    records = records + RecordBytes(*model.records[1], true) + Bytes{0};
    Bytes body = {5, 0, 0, 0, 0};
    ParsedButton<TagDefineButton2> read(kTagDefineButton2, body + records);
    ASSERT_EQ(read.button.records.size(), 2u);
    EXPECT_EQ(read.button.records[0]->flags, kButtonStateUp | kButtonHasFilterList | kButtonHasBlendMode);
    // This is the check on the skipped length: one byte too few or too many would shift the second
    // record and change its character and depth.
    EXPECT_EQ(read.button.records[1]->character, 4);
    EXPECT_EQ(read.button.records[1]->depth, 2);

    // Written back with the state bits alone: what follows each record is what the flags say.
    TagDefineButton2 out;
    out.SetCharacterId(5);
    ASSERT_EQ(BuildButtonTag(out, kTagDefineButton2, read.button, nullptr), 1);
    const Bytes written = BodyOf(out);
    // Index 5 is the first record's flags, after the id (2), menu flag (1) and ActionOffset (2).
    // If the filter and blend bits were still set, a reader would take the next record for filter
    // data.
    EXPECT_EQ(written[5], kButtonStateUp);
    ParsedButton<TagDefineButton2> again(kTagDefineButton2, written);
    ExpectSameButton(again.button, read.button);
    FreeTagBuffer(out.GetRawTag());
}

TEST(ButtonCodec, FirstFormActionsKeepExactlyOneEndAction)
{
    struct Case {
        const char* what;
        Bytes actions;
        // What the body must end with. In the push case 0x96 is followed by the 16-bit length 2
        // and the data 07 00, so the final 0 is data and not an end action. Looking at the last
        // byte is not enough; the writer has to step from action to action.
        Bytes written;
    } cases[] = {
        {"ended stream written as it is", {0x07, 0x00}, {0x07, 0x00}},
        {"push whose data ends in 0 still needs its end", {0x96, 0x02, 0x00, 0x07, 0x00}, {0x96, 0x02, 0x00, 0x07, 0x00, 0x00}},
        {"stream without its end gets one", {0x07}, {0x07, 0x00}},
        {"no actions: the end action alone, read as no actions", {}, {0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBtn button(nullptr);
        button.records.push_back(Record(kButtonStateUp, 3, 1));
        button.actions.SetCopy(c.actions.data(), static_cast<int32_t>(c.actions.size()));
        TagDefineButton out;
        out.SetCharacterId(5);
        ASSERT_EQ(BuildButtonTag(out, kTagDefineButton, button, nullptr), 1);
        const Bytes body = BodyOf(out);
        // Cut to the expected length, so the comparison covers the end of the block and not the
        // records before it.
        const Bytes tail(body.end() - static_cast<std::ptrdiff_t>(c.written.size()), body.end());
        EXPECT_EQ(tail, c.written);
        // Read and written again: the block does not grow.
        ParsedButton<TagDefineButton> read(kTagDefineButton, body);
        // A lone end action reads back as an empty block, which is why the empty case expects no
        // bytes here although one was written.
        EXPECT_EQ(ActionBytes(read.button.actions), c.actions.empty() ? Bytes{} : c.written);
        TagDefineButton again;
        again.SetCharacterId(5);
        ASSERT_EQ(BuildButtonTag(again, kTagDefineButton, read.button, nullptr), 1);
        EXPECT_EQ(BodyOf(again), body);
        FreeTagBuffer(out.GetRawTag());
        FreeTagBuffer(again.GetRawTag());
    }
}

TEST(ButtonCodec, RecordsNameEachCharacterOnceAndAreWrittenUnderTheWrittenIds)
{
    CBtn model(nullptr);
    model.records.push_back(Record(kButtonStateUp, 3, 1));
    model.records.push_back(Record(kButtonStateOver, 3, 2));
    model.records.push_back(Record(kButtonStateHitTest, 4, 3));
    ParsedButton<TagDefineButton2> read(kTagDefineButton2, Button2Bytes(model, {}));
    // Three records using 3, 3 and 4 give two dependencies, not three.
    EXPECT_EQ(read.button.dependencies, (std::vector<int>{3, 4}));

    // The symbol at position 3 is written as character 30, at position 4 as 40.
    std::vector<CSymbol*> symbols(4, nullptr);
    CBtn three(nullptr), four(nullptr);
    three.characterId = 30;
    four.characterId = 40;
    // Position n is kept at index n - 1. A record naming 3 is looked up at symbols[2] and written
    // with that symbol's characterId, 30. The two buttons are locals, so the list just borrows
    // them.
    symbols[2] = &three;
    symbols[3] = &four;
    CSymbolListLookup ids(&symbols);
    TagDefineButton2 out;
    ASSERT_EQ(BuildButtonTag(out, kTagDefineButton2, read.button, &ids), 1);
    ParsedButton<TagDefineButton2> written(kTagDefineButton2, BodyOf(out));
    ASSERT_EQ(written.button.records.size(), 3u);
    EXPECT_EQ(written.button.records[0]->character, 30);
    EXPECT_EQ(written.button.records[1]->character, 30);
    EXPECT_EQ(written.button.records[2]->character, 40);
    FreeTagBuffer(out.GetRawTag());
}

// ---- actions decompiled while parsing ----

struct DecompileCall {
    int length;
    int kind;
    int version;
};
// The source is installed as a plain function pointer and cannot carry state, so its calls are
// collected here. Clear it before each case, or the counts add up across cases.
std::vector<DecompileCall> g_calls;

std::string RecordCall(const unsigned char*, int length, int kind, int version, int)
{
    g_calls.push_back({length, kind, version});
    return "text of kind " + std::to_string(kind);
}

TEST(ButtonCodec, ActionsBecomeTextOnlyWithTheDecompileFlag)
{
    SetActionScriptSource(&RecordCall);
    CBtn model(nullptr);
    model.records.push_back(Record(kButtonStateUp, 3, 1));
    Bytes first = {5, 0};
    first = first + RecordBytes(*model.records[0], false) + Bytes{0} + kPlainActions;
    const Bytes second = Button2Bytes(model, kCondActions);
    struct Case {
        const char* what;
        int code;
        const Bytes* body;
        int decompile;
        std::string text;
        // The kind the source must be asked for: 0 for first-form actions, 1 for condition
        // actions. -1 means that no call may happen.
        int kind;
    } cases[] = {
        {"first form, decompiled", kTagDefineButton, &first, 1, "text of kind 0", 0},
        {"second form, decompiled", kTagDefineButton2, &second, 1, "text of kind 1", 1},
        {"first form, kept as bytes", kTagDefineButton, &first, 0, "", -1},
        {"second form, kept as bytes", kTagDefineButton2, &second, 0, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_calls.clear();
        CBtn button(nullptr);
        if (c.code == kTagDefineButton) {
            ParsedButton<TagDefineButton> read(c.code, *c.body, 7, c.decompile);
            EXPECT_EQ(read.button.actionText, c.text);
            // The bytes stay in the button whether or not text was made from them.
            EXPECT_FALSE(ActionBytes(read.button.actions).empty());
        } else {
            ParsedButton<TagDefineButton2> read(c.code, *c.body, 7, c.decompile);
            EXPECT_EQ(read.button.actionText, c.text);
            EXPECT_EQ(ActionBytes(read.button.actions), kCondActions);
        }
        if (c.kind < 0) {
            EXPECT_TRUE(g_calls.empty());
        } else {
            ASSERT_EQ(g_calls.size(), 1u);
            EXPECT_EQ(g_calls[0].kind, c.kind);
            // 7 differs from ParsedButton's default of 6, so this shows the caller's version
            // reaching the source.
            EXPECT_EQ(g_calls[0].version, 7);
        }
    }
    // The source outlives the test, so it is reset to keep RecordCall from answering later tests.
    SetActionScriptSource(nullptr);
}

// ---- DefineButtonSound ----

// A symbol list with the button at id 5, a sound at id 9 and a button at id 2 (no sound).
struct SoundSymbols {
    // Nine entries for ids 1 to 9, with id n at index n - 1.
    std::vector<CSymbol*> list = std::vector<CSymbol*>(9, nullptr);
    CBtn* button = new CBtn(nullptr);
    SoundSymbols()
    {
        button->characterId = 5;
        list[4] = button;
        auto* sound = new SWFMovieData::CSound(nullptr);
        sound->characterId = 9;
        list[8] = sound;
        auto* other = new CBtn(nullptr);
        other->characterId = 2;
        list[1] = other;
    }
    // The list owns its symbols. The button member points to the same object as list[4], so it
    // must not be deleted separately; the empty entries are null, which delete accepts.
    ~SoundSymbols()
    {
        for (CSymbol* s : list)
            delete s;
    }
};

// The tag is gone when this returns, so later checks see just what was stored in the symbols.
void ParseButtonSound(SoundSymbols& symbols, const Bytes& body)
{
    RawTag<TagDefineButtonSound> t(kTagDefineButtonSound, body);
    EXPECT_EQ(t.tag.ParseIntoButton(&symbols.list), 1);
}

TEST(ButtonSoundCodec, SlotWithLoopCountOneHasItsExactBytes)
{
    SoundSymbols symbols;
    symbols.button->sounds[0].sound = 9;
    symbols.button->sounds[0].sync = 1;
    symbols.button->sounds[0].loopCount = 1;
    symbols.button->sounds[2].sound = 9;
    symbols.button->sounds[2].inPoint = 44;
    symbols.button->sounds[2].envelope.push_back({10, 1000, 2000});
    // Each slot starts with a sound id, and an id of 0 has no sound info after it. Flags 0x24 are
    // stop (0x20) plus loops (0x04); 0x09 is envelope (0x08) plus in point (0x01). The in point 44
    // and the position 10 take 4 bytes each, and the levels 1000 and 2000 are 0x03E8 and 0x07D0,
    // low byte first.
    const Bytes bytes = {5, 0,
                         9, 0, 0x24, 1, 0,                                  // stop, loops 1
                         0, 0,
                         9, 0, 0x09, 44, 0, 0, 0, 1, 10, 0, 0, 0, 0xE8, 3, 0xD0, 7,
                         0, 0};
    TagDefineButtonSound out;
    // Here the button's id is passed as an argument. With a null lookup the sound id is written as
    // it is stored, 9.
    ASSERT_EQ(BuildButtonSoundTag(out, *symbols.button, nullptr, 5), 1);
    EXPECT_EQ(out.GetCode(), kTagDefineButtonSound);
    EXPECT_EQ(BodyOf(out), bytes);
    FreeTagBuffer(out.GetRawTag());

    SoundSymbols read;
    ParseButtonSound(read, bytes);
    ExpectSameButton(*read.button, *symbols.button);
}

TEST(ButtonSoundCodec, BodiesThatNameNoButtonOrNoSoundChangeOnlyWhatTheyMay)
{
    const Bytes slotInfo = {0x04, 3, 0};   // loops 3
    struct Case {
        const char* what;
        Bytes body;
        // Expected per slot. When slot 0 names a button or an unknown id it stays 0, yet its 3
        // info bytes must be consumed, or the 9 of a later slot would be read from the wrong
        // place. In the cut body, flags 0x0F promise four fields that are not there: the sound is
        // kept and the loop count stays 0.
        uint16_t sounds[4];
        uint16_t loops[4];
    } cases[] = {
        {"button id 0", Bytes{0, 0, 9, 0} + slotInfo, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"button id past the list", Bytes{40, 0, 9, 0} + slotInfo, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"id of a sound, not a button", Bytes{9, 0, 9, 0} + slotInfo, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"slot naming a button still consumes its sound info", Bytes{5, 0, 2, 0} + slotInfo + Bytes{9, 0} + slotInfo,
         {0, 9, 0, 0}, {0, 3, 0, 0}},
        {"slot naming an unknown id", Bytes{5, 0, 77, 0} + slotInfo + Bytes{0, 0, 9, 0} + slotInfo, {0, 0, 9, 0},
         {0, 0, 3, 0}},
        {"body cut inside a slot", Bytes{5, 0, 9, 0, 0x0F}, {9, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundSymbols symbols;
        ParseButtonSound(symbols, c.body);
        for (int slot = 0; slot < 4; ++slot) {
            EXPECT_EQ(symbols.button->sounds[slot].sound, c.sounds[slot]) << "slot " << slot;
            EXPECT_EQ(symbols.button->sounds[slot].loopCount, c.loops[slot]) << "slot " << slot;
        }
        // The button with id 2 is named as a sound in one case and must never receive one itself.
        EXPECT_EQ(static_cast<CBtn*>(symbols.list[1])->sounds[0].sound, 0);
    }
}

TEST(ButtonSoundCodec, EnvelopeCountsStayWithinTheBodyAndOneByte)
{
    // A count of 200 points with one point present: the one point, nothing read past it.
    SoundSymbols read;
    // Flags 0x08 announce just an envelope. After the count of 200 come one position (1) in 4
    // bytes and the levels 2 and 3, and the body ends there, before the other three slots.
    ParseButtonSound(read, {5, 0, 9, 0, 0x08, 200, 1, 0, 0, 0, 2, 0, 3, 0});
    ASSERT_EQ(read.button->sounds[0].envelope.size(), 1u);
    EXPECT_EQ(read.button->sounds[0].envelope[0].rightLevel, 3);

    // 300 points in the model: the count byte holds 255, and 255 points follow.
    SoundSymbols symbols;
    symbols.button->sounds[1].sound = 9;
    // Positions equal their index, so position 254 at the end proves that the first 255 points
    // were kept in order. A count merely cut to its low byte would be 300 - 256 = 44.
    for (uint32_t i = 0; i < 300; ++i)
        symbols.button->sounds[1].envelope.push_back({i, 1, 1});
    TagDefineButtonSound out;
    ASSERT_EQ(BuildButtonSoundTag(out, *symbols.button, nullptr, 5), 1);
    SoundSymbols again;
    ParseButtonSound(again, BodyOf(out));
    ASSERT_EQ(again.button->sounds[1].envelope.size(), 255u);
    EXPECT_EQ(again.button->sounds[1].envelope[254].position, 254u);
    // If more points were written than the count says, the surplus bytes would be read as the next
    // slot's sound id.
    EXPECT_EQ(again.button->sounds[2].sound, 0);
    FreeTagBuffer(out.GetRawTag());
}

}  // namespace
