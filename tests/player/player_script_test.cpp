// The ActionScript 1/2 machine inside the player: numbers read as the Flash Player writes
// them, scripts in the order of the frames, and the bounds that keep a hostile script from
// hanging the player (each stops with a line in the trace log, and the movie plays on).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Player.h"
#include "PlayerMovies.h"
#include "TextFixtures.h"
#include "avm1/Value.h"

using namespace pm;
using fx::operator+;
using rwplayer::CPlayer;

namespace {

// A tiny assembler for action records.
Bytes Record(uint8_t code, const Bytes& data = {})
{
    Bytes out = {code};
    if (code >= 0x80) {
        Put16(out, static_cast<uint16_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

Bytes PushText(const std::string& text)
{
    Bytes data = {0};
    data.insert(data.end(), text.begin(), text.end());
    data.push_back(0);
    return Record(quillon::kActionPush, data);
}

Bytes PushNumber(double n)
{
    uint64_t bits;
    std::memcpy(&bits, &n, 8);
    Bytes data = {6};
    fx::Put32(data, static_cast<uint32_t>(bits >> 32));
    fx::Put32(data, static_cast<uint32_t>(bits));
    return Record(quillon::kActionPush, data);
}

Bytes Jump(int16_t offset)
{
    Bytes data;
    Put16(data, static_cast<uint16_t>(offset));
    return Record(quillon::kActionJump, data);
}

Bytes Trace(const std::string& text) { return PushText(text) + Record(quillon::kActionTrace); }

// function name() { body }
Bytes DefineFunction(const std::string& name, const Bytes& body)
{
    Bytes data(name.begin(), name.end());
    data.push_back(0);
    Put16(data, 0);   // no parameters
    Put16(data, static_cast<uint16_t>(body.size()));
    return Record(quillon::kActionDefineFunction, data) + body;
}

// trace(object.member)
Bytes TraceMember(const std::string& object, const std::string& member)
{
    return PushText(object) + Record(quillon::kActionGetVariable) + PushText(member) +
           Record(quillon::kActionGetMember) + Record(quillon::kActionTrace);
}

// name = text
Bytes SetText(const std::string& name, const std::string& text)
{
    return PushText(name) + PushText(text) + Record(quillon::kActionSetVariable);
}

// name() with no arguments, its result dropped.
Bytes CallFunction(const std::string& name)
{
    return PushNumber(0) + PushText(name) + Record(quillon::kActionCallFunction) + Record(quillon::kActionPop);
}

Bytes DoAction(const Bytes& actions)
{
    return Tag(12, actions + Bytes{0});
}

// A two-frame movie: the script under test in frame 0, a trace of "next" in frame 1.
Bytes TwoFrameMovie(const Bytes& script)
{
    return MovieWith(2, DoAction(script) + ShowFrame() + DoAction(Trace("next") + Record(quillon::kActionStop)) +
                            ShowFrame());
}

void PlayFrames(CPlayer& player, int frames)
{
    for (int i = 0; i < frames; ++i)
        player.AdvanceTime(player.FrameInterval());
}

}  // namespace

TEST(PlayerScript, NumbersReadAsTheFlashPlayerWritesThem)
{
    const std::pair<double, const char*> cases[] = {
        {0, "0"},           {-0.0, "0"},          {1, "1"},
        {-2.5, "-2.5"},     {0.1 + 0.2, "0.3"},   {1.0 / 3, "0.333333333333333"},
        {1e15, "1e+15"},    {123456789012345.0, "123456789012345"},
        {0.0001, "0.0001"}, {0.00001, "0.00001"}, {0.000002, "2e-6"},
        {NAN, "NaN"},       {INFINITY, "Infinity"}, {-INFINITY, "-Infinity"},
        // The last digit as the player's own digit-by-digit conversion gives it.
        {-6.9419986896747545e-286, "-6.94199868967476e-286"}, {4.763303099125815e-125, "4.76330309912582e-125"},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(rwplayer::avm1::NumberToText(n), text) << n;
}

TEST(PlayerScript, TextFieldsShowTheirVariableAndScriptsWriteThroughThem)
{
    tf::EditText edit;
    edit.flags = 0x8000;   // text only: no font of the movie
    edit.text = "start";
    edit.variable = "v";
    // Frame 0: the variable took the field's text; a new value shows in the field. Frame 1:
    // the text a script gives the field goes to the variable.
    const Bytes frame0 = Trace("v") + PushText("v") + Record(quillon::kActionGetVariable) + Record(quillon::kActionTrace) +
                         SetText("v", "changed");
    const Bytes frame1 = TraceMember("field", "text") + PushText("field") + Record(quillon::kActionGetVariable) +
                         PushText("text") + PushText("typed") + Record(quillon::kActionSetMember) +
                         PushText("v") + Record(quillon::kActionGetVariable) + Record(quillon::kActionTrace) +
                         Record(quillon::kActionStop);
    MovieFile movie(MovieWith(2, tf::EditTextDef(2, edit) + Place(1, 2, "field") + DoAction(frame0) + ShowFrame() +
                                     DoAction(frame1) + ShowFrame()));
    CPlayer player;
    player.PutMovie(movie.path());
    PlayFrames(player, 1);
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"v", "start", "changed", "typed"}));
}

TEST(PlayerScript, AccessorsThatCallThemselvesStopAtTheirDepthAndTheScriptGoesOn)
{
    // o.addProperty("p", g, null) with g() { return this.p; }: each read calls g again; the
    // reads inside the 65th call find no getter run and give undefined.
    const Bytes getter = DefineFunction("g", PushText("this") + Record(quillon::kActionGetVariable) + PushText("p") +
                                                 Record(quillon::kActionGetMember) + Record(quillon::kActionReturn));
    const Bytes makeObject = PushText("o") + PushNumber(0) + PushText("Object") + Record(quillon::kActionNewObject) +
                             Record(quillon::kActionSetVariable);
    const Bytes addProperty = Record(quillon::kActionPush, Bytes{2}) + PushText("g") +
                              Record(quillon::kActionGetVariable) + PushText("p") + PushNumber(3) + PushText("o") +
                              Record(quillon::kActionGetVariable) + PushText("addProperty") +
                              Record(quillon::kActionCallMethod) + Record(quillon::kActionPop);
    MovieFile movie(TwoFrameMovie(getter + makeObject + addProperty + TraceMember("o", "p") + Trace("after")));
    CPlayer player;
    player.PutMovie(movie.path());
    PlayFrames(player, 1);
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"undefined", "after", "next"}));
}

TEST(PlayerScript, FrameScriptsRunInFrameOrderAndTraceIntoTheLog)
{
    // Frame 0 defines and calls a function and adds numbers to texts; frame 1 traces.
    const Bytes script = DefineFunction("f", Trace("in f")) + CallFunction("f") + PushText("a") + PushNumber(1.5) +
                         Record(quillon::kActionAdd2) + Record(quillon::kActionTrace);
    MovieFile movie(TwoFrameMovie(script));
    CPlayer player;
    player.PutMovie(movie.path());
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"in f", "a1.5"}));
    PlayFrames(player, 3);
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"in f", "a1.5", "next"}));
    EXPECT_EQ(player.CurrentFrame(), 1);
    player.ClearTraceLog();
    EXPECT_TRUE(player.TraceLog().empty());
    // A seek back runs the shown frame's scripts again and says that variables are kept.
    player.GotoFrame(0);
    EXPECT_EQ(player.TraceLog(),
              (std::vector<std::string>{"A seek back replays the frames without their scripts; script variables keep their values.",
                                        "in f", "a1.5"}));
}

TEST(PlayerScript, HostileScriptsStopWithAMessageAndTheMoviePlaysOn)
{
    struct Case {
        const char* what;
        Bytes script;
        const char* message;
    };
    const Bytes start = PushText("s") + PushText("ab") + Record(quillon::kActionSetVariable);
    const Bytes doubling = PushText("s") + PushText("s") + Record(quillon::kActionGetVariable) + PushText("s") +
                           Record(quillon::kActionGetVariable) + Record(quillon::kActionAdd2) +
                           Record(quillon::kActionSetVariable);
    const int16_t back = static_cast<int16_t>(-static_cast<int>(doubling.size() + 5));
    const Case cases[] = {
        {"a loop without end", Jump(-5), "A script ran too long and was stopped."},
        {"recursion without end", DefineFunction("f", CallFunction("f")) + CallFunction("f"),
         "256 levels of recursion were exceeded in one action list."},
        // s = "ab"; then s = s + s for ever: the text outgrows its bound before the budget ends.
        {"a text that doubles for ever", start + doubling + Jump(back),
         "A script made a text too long and was stopped."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MovieFile movie(TwoFrameMovie(c.script + Trace("never")));
        CPlayer player;
        player.PutMovie(movie.path());
        PlayFrames(player, 1);
        EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{c.message, "next"}));
        EXPECT_EQ(player.CurrentFrame(), 1);
    }
}
