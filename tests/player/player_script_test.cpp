// The ActionScript 1/2 machine inside the player: numbers read as the Flash Player writes
// them, scripts in the order of the frames, and the bounds that keep a hostile script from
// hanging the player (each stops with a line in the trace log, and the movie plays on).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "DrawingFixtures.h"
#include <filesystem>
#include <fstream>

#include "ContentLoader.h"
#include "DrawingChecks.h"
#include "Player.h"
#include "PlayerMovies.h"
#include "TextFixtures.h"
#include "RenderCompare.h"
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

// object.method(args...), its result left on the stack.
Bytes CallMethod(const std::string& object, const std::string& method, const std::vector<Bytes>& args = {})
{
    Bytes out;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        out = out + *it;
    return out + PushNumber(static_cast<double>(args.size())) + PushText(object) +
           Record(quillon::kActionGetVariable) + PushText(method) + Record(quillon::kActionCallMethod);
}

Bytes Drop(const Bytes& value) { return value + Record(quillon::kActionPop); }
Bytes TraceOf(const Bytes& value) { return value + Record(quillon::kActionTrace); }
Bytes Variable(const std::string& name) { return PushText(name) + Record(quillon::kActionGetVariable); }
Bytes Member(const std::string& object, const std::string& name)
{
    return Variable(object) + PushText(name) + Record(quillon::kActionGetMember);
}

// object.name = function() { body }
Bytes SetHandler(const std::string& object, const std::string& name, const Bytes& body)
{
    return Variable(object) + PushText(name) + DefineFunction("", body) + Record(quillon::kActionSetMember);
}

// object.name = value
Bytes SetMember(const std::string& object, const std::string& name, const Bytes& value)
{
    return Variable(object) + PushText(name) + value + Record(quillon::kActionSetMember);
}

// A clip made at depth 1 that shows a red square from (from, from) to (to, to).
Bytes SquareClip(const char* name, double from, double to)
{
    const auto call = [name](const char* method, std::vector<double> args) {
        std::vector<Bytes> pushed;
        for (double a : args)
            pushed.push_back(PushNumber(a));
        return Drop(CallMethod(name, method, pushed));
    };
    return Drop(CallMethod("_root", "createEmptyMovieClip", {PushText(name), PushNumber(1)})) +
           call("beginFill", {0xFF0000}) + call("moveTo", {from, from}) + call("lineTo", {to, from}) +
           call("lineTo", {to, to}) + call("lineTo", {from, to}) + call("endFill", {});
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

// setTextFormat on a stretch (begin and end, or one index) formats those characters alone:
// the format read back over a character inside, outside and across the stretch tells them
// apart; new text takes the field's own format again.
TEST(PlayerScript, TextFormatsSetOnAStretchFormatThatStretchAlone)
{
    const auto boldAt = [](std::vector<Bytes> range) {
        return TraceOf(CallMethod("t", "getTextFormat", std::move(range)) + PushText("bold") +
                       Record(quillon::kActionGetMember));
    };
    const Bytes script =
        Drop(CallMethod("_root", "createTextField",
                        {PushText("t"), PushNumber(3), PushNumber(0), PushNumber(0), PushNumber(200), PushNumber(20)})) +
        SetMember("t", "text", PushText("abcdef")) + PushText("f") + PushNumber(0) + PushText("TextFormat") +
        Record(quillon::kActionNewObject) + Record(quillon::kActionSetVariable) +
        SetMember("f", "bold", PushNumber(1) + Record(quillon::kActionNot) + Record(quillon::kActionNot)) +
        Drop(CallMethod("t", "setTextFormat", {PushNumber(1), PushNumber(3), Variable("f")})) +
        Drop(CallMethod("t", "setTextFormat", {PushNumber(5), Variable("f")})) + boldAt({PushNumber(0)}) +
        boldAt({PushNumber(1)}) + boldAt({PushNumber(2)}) + boldAt({PushNumber(3)}) + boldAt({PushNumber(5)}) +
        boldAt({PushNumber(0), PushNumber(6)}) + boldAt({PushNumber(1), PushNumber(3)}) +
        SetMember("t", "text", PushText("xyz")) + boldAt({PushNumber(1)}) + Record(quillon::kActionStop);
    MovieFile movie(TwoFrameMovie(script));
    CPlayer player;
    player.PutMovie(movie.path());
    EXPECT_EQ(player.TraceLog(),
              (std::vector<std::string>{"false", "true", "true", "false", "true", "null", "true", "false"}));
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
        // The Flash Player stops a recursion without a word in the log.
        {"recursion without end", DefineFunction("f", CallFunction("f")) + CallFunction("f"), nullptr},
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
        const std::vector<std::string> expected =
            c.message ? std::vector<std::string>{c.message, "next"} : std::vector<std::string>{"next"};
        EXPECT_EQ(player.TraceLog(), expected);
        EXPECT_EQ(player.CurrentFrame(), 1);
    }
}

// Scripts place clips at depths far past the timeline's (up to 1048575, down to -16384)
// and read them back; a depth past the range places nothing.
TEST(PlayerScript, ScriptDepthsSpanTheirWholeRange)
{
    const auto create = [](const char* name, double depth) {
        return Drop(CallMethod("_root", "createEmptyMovieClip", {PushText(name), PushNumber(depth)}));
    };
    const Bytes script = create("a", 100000) + create("b", -5000) + TraceOf(CallMethod("a", "getDepth")) +
                         TraceOf(CallMethod("b", "getDepth")) + TraceOf(CallMethod("_root", "getNextHighestDepth")) +
                         Drop(CallMethod("b", "swapDepths", {PushNumber(1048575)})) +
                         TraceOf(CallMethod("b", "getDepth")) +
                         TraceOf(CallMethod("_root", "getInstanceAtDepth", {PushNumber(100000)}) + PushText("_name") +
                                 Record(quillon::kActionGetMember)) +
                         create("c", 1048576) + TraceOf(Variable("c"));
    MovieFile movie(TwoFrameMovie(script));
    CPlayer player;
    player.PutMovie(movie.path());
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"100000", "-5000", "100001", "1048575", "a", "undefined"}));
}

// A clip removed by a script runs its onUnload handler once the running script is done.
// Until then it stands below every script depth (depth d at -32769 - d) where it stood, and
// its handler still reaches _root; a reference to it stays a movie clip once it is gone, whose
// valueOf is null.
TEST(PlayerScript, RemovedClipsRunTheirUnloadHandler)
{
    const Bytes handler = Trace("unloaded") + TraceOf(CallMethod("this", "getDepth")) + TraceMember("this", "_x") +
                          TraceMember("_root", "marker");
    const Bytes script = SetText("marker", "root") +
                         Drop(CallMethod("_root", "createEmptyMovieClip", {PushText("a"), PushNumber(1)})) +
                         SetMember("a", "_x", PushNumber(7)) + SetHandler("a", "onUnload", handler) +
                         SetMember("_root", "kept", Variable("a")) + Drop(CallMethod("a", "removeMovieClip")) +
                         Trace("removed") + TraceOf(CallMethod("a", "getDepth"));
    const Bytes keptType = TraceOf(Member("_root", "kept") + Record(quillon::kActionTypeOf));
    MovieFile movie(MovieWith(2, DoAction(script) + ShowFrame() +
                                     DoAction(keptType + TraceOf(CallMethod("kept", "valueOf")) +
                                              TraceMember("_root", "a") + Record(quillon::kActionStop)) +
                                     ShowFrame()));
    CPlayer player;
    player.PutMovie(movie.path());
    PlayFrames(player, 1);
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"removed", "-32770", "unloaded", "-32770", "7", "root",
                                                           "movieclip", "null", "undefined"}));
}

// startDrag: the clip's centre follows the pointer within the bounds given, the pointer
// reads in _xmouse, and each move runs onMouseMove.
TEST(PlayerScript, DraggedClipsFollowThePointerWithinTheirBounds)
{
    const Bytes script = Drop(CallMethod("_root", "createEmptyMovieClip", {PushText("a"), PushNumber(1)})) +
                         Drop(CallMethod("a", "startDrag", {PushNumber(1), PushNumber(0), PushNumber(0), PushNumber(80),
                                                            PushNumber(80)})) +
                         SetHandler("_root", "onMouseMove",
                                    TraceOf(Member("a", "_x")) + TraceOf(Member("a", "_y")) +
                                        TraceOf(Member("_root", "_xmouse")));
    MovieFile movie(TwoFrameMovie(script));
    CPlayer player;
    player.PutMovie(movie.path());
    pr::RenderPlayer(player, 550, 400);   // the stage at one pixel per pixel
    player.MouseMove(100, 50);
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"80", "50", "100"}));
}

// The drawing API draws through the shape path: a fill closed where it ends, a line over
// it. A black square drawn in a clip above covers a corner, until it masks the first clip
// (setMask): then that shows only where the square covers, and the square is not drawn.
TEST(PlayerScript, ClipsDrawWithTheDrawingApiAndMaskEachOther)
{
    const auto call = [](const char* clip, const char* method, std::vector<double> args) {
        std::vector<Bytes> pushed;
        for (double a : args)
            pushed.push_back(PushNumber(a));
        return Drop(CallMethod(clip, method, pushed));
    };
    const auto square = [&](const char* clip, double from, double to) {
        return call(clip, "moveTo", {from, from}) + call(clip, "lineTo", {to, from}) + call(clip, "lineTo", {to, to}) +
               call(clip, "lineTo", {from, to}) + call(clip, "endFill", {});
    };
    const Bytes drawing = Drop(CallMethod("_root", "createEmptyMovieClip", {PushText("d"), PushNumber(1)})) +
                          Drop(CallMethod("_root", "createEmptyMovieClip", {PushText("m"), PushNumber(2)})) +
                          call("d", "beginFill", {0xFF0000, 100}) + square("d", 10, 110) +
                          call("d", "lineStyle", {4, 0x0000FF, 100}) + call("d", "moveTo", {10, 150}) +
                          call("d", "lineTo", {110, 150}) + call("m", "beginFill", {0x000000, 100}) + square("m", 0, 60);
    const Bytes masking = Drop(CallMethod("d", "setMask", {Variable("m")}));
    constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;
    const struct {
        bool masked;
        uint32_t inside, outside, line, maskOnly;
    } cases[] = {{false, kBlack, kRed, kBlue, kBlack}, {true, kRed, kWhite, kWhite, kWhite}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.masked);
        MovieFile movie(TwoFrameMovie(drawing + (c.masked ? masking : Bytes{})));
        CPlayer player;
        player.PutMovie(movie.path());
        const pr::Surface s = pr::RenderPlayer(player, 550, 400);
        EXPECT_TRUE(pr::Near(pr::PixelAt(s.get(), 30, 30), c.inside, 8));
        EXPECT_TRUE(pr::Near(pr::PixelAt(s.get(), 90, 90), c.outside, 8));
        EXPECT_TRUE(pr::Near(pr::PixelAt(s.get(), 60, 150), c.line, 8));
        EXPECT_TRUE(pr::Near(pr::PixelAt(s.get(), 5, 5), c.maskOnly, 8));
    }
}

// A clip with pointer handlers answers the pointer over what it shows as a button does:
// roll over, press and release inside; pressed and released outside it, onReleaseOutside
// (moving off while pressed is a drag out, not a roll out).
TEST(PlayerScript, ClipsWithPointerHandlersActAsButtons)
{
    const Bytes script = SquareClip("a", 0, 100) + SetHandler("a", "onRollOver", Trace("over")) +
                         SetHandler("a", "onRollOut", Trace("out")) + SetHandler("a", "onPress", Trace("press")) +
                         SetHandler("a", "onRelease", Trace("release")) +
                         SetHandler("a", "onReleaseOutside", Trace("outside"));
    MovieFile movie(TwoFrameMovie(script));
    CPlayer player;
    player.PutMovie(movie.path());
    pr::RenderPlayer(player, 550, 400);
    player.MouseMove(50, 50);
    player.MouseDown();
    player.MouseUp();
    player.MouseDown();
    player.MouseMove(300, 300);
    player.MouseUp();
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"over", "press", "release", "press", "outside"}));
}

// Object.registerClass: a clip of the linked symbol, placed by the timeline or attached,
// takes the class's prototype and runs its constructor before the frame's scripts see it
// (attachMovie returns a constructed clip). The class may be registered by init actions of
// the very frame that places the clip.
TEST(PlayerScript, ClipsOfARegisteredSymbolAreMadeByTheirClass)
{
    Bytes exportTag;
    Put16(exportTag, 1);
    Put16(exportTag, 1);
    exportTag = exportTag + Bytes{'S', 'y', 'm', 0};
    Bytes initBody;
    Put16(initBody, 1);
    const Bytes classScript =
        DefineFunction("C", Trace("ctor") + TraceOf(Variable("this") + PushText("_name") + Record(quillon::kActionGetMember))) +
        Member("C", "prototype") + PushText("kind") + PushText("made by C") + Record(quillon::kActionSetMember) +
        Drop(CallMethod("Object", "registerClass", {PushText("Sym"), Variable("C")}));
    const Bytes rootScript = TraceMember("a", "kind") +
                             Drop(CallMethod("_root", "attachMovie", {PushText("Sym"), PushText("b"), PushNumber(5)})) +
                             Trace("attached") + TraceMember("b", "kind") + Record(quillon::kActionStop);
    const Bytes tags = Sprite(1, 1, ShowFrame()) + Tag(56, exportTag) + Tag(59, initBody + classScript + Bytes{0}) +
                       Place(1, 1, "a") + DoAction(rootScript) + ShowFrame();
    MovieFile movie(MovieWith(1, tags));
    CPlayer player;
    player.PutMovie(movie.path());
    EXPECT_EQ(player.TraceLog(),
              (std::vector<std::string>{"ctor", "a", "made by C", "ctor", "b", "attached", "made by C"}));
}

namespace {

// name(args...), its result left on the stack.
Bytes CallGlobal(const std::string& name, const std::vector<Bytes>& args = {})
{
    Bytes out;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        out = out + *it;
    return out + PushNumber(static_cast<double>(args.size())) + PushText(name) + Record(quillon::kActionCallFunction);
}

Bytes LengthOf(const Bytes& value) { return value + PushText("length") + Record(quillon::kActionGetMember); }

// The first line a one-frame movie of that version traces for a value, with s = "hello
// world", t = "a,b c" and a = ["x"] set first.
std::string FirstTraceOf(uint8_t version, const Bytes& value)
{
    const Bytes array = PushText("a") + PushText("x") + PushNumber(1) + Record(quillon::kActionInitArray) +
                        Record(quillon::kActionSetVariable);
    const Bytes script = SetText("s", "hello world") + SetText("t", "a,b c") + array + TraceOf(value);
    Bytes file = MovieWith(1, DoAction(script) + ShowFrame());
    file[3] = version;
    MovieFile movie(file);
    CPlayer player;
    player.PutMovie(movie.path());
    return player.TraceLog().empty() ? "<none>" : player.TraceLog().front();
}

}  // namespace

// The core natives given missing, extra or out-of-range arguments answer as the Flash
// Player does, by the movie's version.
TEST(PlayerScript, CoreNativesTakeOddArgumentsAsTheFlashPlayerDoes)
{
    struct Case {
        uint8_t version;
        Bytes value;
        const char* expected;
    };
    const Case cases[] = {
        // substr: a negative count counts from the end, nothing once it reaches the last
        // character; positions wrap as 32-bit integers; no argument, no text.
        {8, CallMethod("s", "substr", {PushNumber(3), PushNumber(-4)}), "lo worl"},
        {8, CallMethod("s", "substr", {PushNumber(3), PushNumber(-3)}), ""},
        {8, CallMethod("s", "substr", {PushNumber(4294967296.0), PushNumber(-4294967294.0)}), "he"},
        {8, CallMethod("s", "substr"), "undefined"},
        {8, CallMethod("s", "substring", {PushNumber(4294967297.0)}), "ello world"},
        {5, CallMethod("s", "charCodeAt", {PushNumber(-1)}), "NaN"},
        {5, CallMethod("s", "charCodeAt", {PushNumber(20)}), "0"},
        // split before version 6: commas without a separator, a limit below 1 gives nothing.
        {5, LengthOf(CallMethod("t", "split")), "2"},
        {8, LengthOf(CallMethod("t", "split")), "1"},
        {5, LengthOf(CallMethod("t", "split", {PushText(","), PushNumber(-1)})), "0"},
        // Numbers from text: octal only at the very start, as a 32-bit integer; blanks are NaN.
        {6, CallGlobal("Number", {PushText("037777777777")}), "-1"},
        {6, CallGlobal("Number", {PushText(" 010")}), "10"},
        {5, CallGlobal("Number", {PushText(" ")}), "NaN"},
        {8, CallGlobal("isNaN"), "true"},
        {8, CallGlobal("isFinite"), "false"},
        {8, CallGlobal("Boolean"), "undefined"},
        // Math: a missing operand is NaN (pow(1, NaN) is 1), min and max of nothing are the
        // infinities.
        {8, CallMethod("Math", "pow", {PushNumber(1)}), "1"},
        {8, CallMethod("Math", "max", {PushNumber(5)}), "NaN"},
        {8, CallMethod("Math", "max"), "-Infinity"},
        // Arrays: written elements are own properties; a display property's number is
        // truncated; version 5 knows no _global; before 7 NaN equals itself.
        {8, CallMethod("a", "hasOwnProperty", {PushNumber(0)}), "true"},
        {8, CallMethod("a", "hasOwnProperty", {PushNumber(1)}), "false"},
        {8, PushText("") + PushNumber(-0.8) + Record(quillon::kActionGetProperty), "0"},
        {5, Variable("_global"), "undefined"},
        {5, PushNumber(NAN) + PushNumber(NAN) + Record(quillon::kActionEquals2), "true"},
        {6, PushNumber(NAN) + PushNumber(NAN) + Record(quillon::kActionEquals2), "true"},
        {7, PushNumber(NAN) + PushNumber(NAN) + Record(quillon::kActionEquals2), "false"},
        // A String object's length is its own property, and writable.
        {8, PushText("b") + PushText("blah") + PushNumber(1) + PushText("String") + Record(quillon::kActionNewObject) +
                Record(quillon::kActionSetVariable) + CallMethod("b", "hasOwnProperty", {PushText("length")}),
         "true"},
        {8, PushText("b") + PushText("blah") + PushNumber(1) + PushText("String") + Record(quillon::kActionNewObject) +
                Record(quillon::kActionSetVariable) + Variable("b") + PushText("length") + PushText("hmm") +
                Record(quillon::kActionSetMember) + Member("b", "length"),
         "hmm"},
        // Version 5 compares objects by their valueOf: two Number objects of one value are equal.
        {5, PushNumber(0) + PushText("Number") + Record(quillon::kActionNewObject) + PushNumber(0) +
                PushText("Number") + Record(quillon::kActionNewObject) + Record(quillon::kActionEquals2), "true"},
        {6, PushNumber(0) + PushText("Number") + Record(quillon::kActionNewObject) + PushNumber(0) +
                PushText("Number") + Record(quillon::kActionNewObject) + Record(quillon::kActionEquals2), "false"},
        // sort: a first argument neither a function nor flags sorts nothing; NaN sorts last.
        {8, CallMethod("a", "sort", {Record(quillon::kActionPush, {3})}), "undefined"},
        {8, Drop(CallMethod("a", "push", {PushNumber(NAN), PushNumber(-INFINITY)})) +
                CallMethod("a", "sort", {PushNumber(16)}), "-Infinity,NaN,x"},
        // ASnative(200, i)(-3): Math's abs at 0; a number past Math's functions answers NaN.
        {8, PushNumber(-3) + PushNumber(1) + CallGlobal("ASnative", {PushNumber(200), PushNumber(0)}) +
                Record(quillon::kActionPush, {3}) + Record(quillon::kActionCallMethod), "3"},
        {8, PushNumber(-3) + PushNumber(1) + CallGlobal("ASnative", {PushNumber(200), PushNumber(50)}) +
                Record(quillon::kActionPush, {3}) + Record(quillon::kActionCallMethod), "NaN"},
        // A __resolve that is not an object is passed over for one up the prototype chain.
        {8, PushText("p") + PushNumber(0) + PushText("Object") + Record(quillon::kActionNewObject) +
                Record(quillon::kActionSetVariable) + SetHandler("p", "__resolve", PushText("r") + Record(quillon::kActionReturn)) +
                PushText("o") + PushNumber(0) + PushText("Object") + Record(quillon::kActionNewObject) +
                Record(quillon::kActionSetVariable) + SetMember("o", "__proto__", Variable("p")) +
                SetMember("o", "__resolve", PushNumber(42)) + Member("o", "zz"), "r"},
        // Texts compare by character, a surrogate pair as the character it stands for.
        {8, PushText("\xEF\xBD\xA1") + PushText("\xED\xA0\x80\xED\xB0\x82") + Record(quillon::kActionLess2), "true"},
        // Outside functions var in with(m) writes m's own variable of that name.
        {8, PushText("m") + PushNumber(0) + PushText("Object") + Record(quillon::kActionNewObject) +
                Record(quillon::kActionSetVariable) + SetMember("m", "b", PushNumber(20)) + Variable("m") +
                Record(quillon::kActionWith, {19, 0}) + PushText("b") + PushNumber(10) +
                Record(quillon::kActionDefineLocal) + Member("m", "b"), "10"},
        // + takes an object through its valueOf only: a plain object and a number are NaN,
        // with a text the object's toString joins.
        {8, PushNumber(0) + PushText("Object") + Record(quillon::kActionNewObject) + PushNumber(1) +
                Record(quillon::kActionAdd2), "NaN"},
        {8, PushNumber(0) + PushText("Object") + Record(quillon::kActionNewObject) + PushText("!") +
                Record(quillon::kActionAdd2), "[object Object]!"},
        // A version 4 movie writes a comparison as 1, but its functions run as version 5.
        {4, PushText("") + PushNumber(1) + PushNumber(1) + Record(quillon::kActionEquals2) + Record(quillon::kActionAdd2), "1"},
        {4, DefineFunction("f", PushText("") + PushNumber(1) + PushNumber(1) + Record(quillon::kActionEquals2) +
                                    Record(quillon::kActionAdd2) + Record(quillon::kActionReturn)) + CallGlobal("f"),
         "true"},
        // Function() makes an object without a prototype.
        {8, CallGlobal("Function") + PushText("__proto__") + Record(quillon::kActionGetMember), "undefined"},
        // Outside functions a var with a path defines the variable where the path leads, also
        // through objects that are not clips.
        {8, PushText("/:p") + PushText("v") + Record(quillon::kActionDefineLocal) + Variable("p"), "v"},
        {8, PushText("o") + PushNumber(0) + PushText("Object") + Record(quillon::kActionNewObject) +
                Record(quillon::kActionSetVariable) + SetText("/o/:q", "w") + Member("o", "q"), "w"},
        // addProperty wants a setter function or null.
        {8, CallMethod("Math", "addProperty", {PushText("p"), Variable("isNaN")}), "false"},
        {8, CallMethod("Math", "addProperty", {PushText("p"), Variable("isNaN"), Record(quillon::kActionPush, {2})}), "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstTraceOf(c.version, c.value), c.expected) << "case " << (&c - cases) << ", version " << int(c.version);
}

// sortOn compares by each field in turn with that field's flags; a flags list of another
// length than the fields is not used; uniqueness and indices follow the first field's flags.
// rows is [{n: "b", k: 2}, {n: "B", k: 1}, {n: "a", k: 3}].
TEST(PlayerScript, SortOnOrdersByEachFieldWithItsFlags)
{
    constexpr double kCaseInsensitive = 1, kUnique = 4, kIndexed = 8, kNumeric = 16;
    const auto row = [](const char* n, double k) {
        return PushText("n") + PushText(n) + PushText("k") + PushNumber(k) + PushNumber(2) +
               Record(quillon::kActionInitObject);
    };
    const auto list = [](std::initializer_list<Bytes> items) {
        Bytes out;
        for (auto it = std::rbegin(items); it != std::rend(items); ++it)
            out = out + *it;
        return out + PushNumber(static_cast<double>(items.size())) + Record(quillon::kActionInitArray);
    };
    const Bytes rows = PushText("rows") + list({row("b", 2), row("B", 1), row("a", 3)}) + Record(quillon::kActionSetVariable);
    const auto sortOn = [](const Bytes& fields, const Bytes& flags) { return CallMethod("rows", "sortOn", {fields, flags}); };
    const struct {
        Bytes call;
        const char* expected;
    } cases[] = {
        {sortOn(PushText("k"), PushNumber(kNumeric + kIndexed)), "1,0,2"},
        {sortOn(list({PushText("n"), PushText("k")}), list({PushNumber(kCaseInsensitive + kIndexed), PushNumber(kNumeric)})),
         "2,1,0"},
        {sortOn(PushText("n"), PushNumber(kCaseInsensitive + kUnique)), "0"},
        {sortOn(list({PushText("n"), PushText("k")}), list({PushNumber(kIndexed)})),
         "[object Object],[object Object],[object Object]"},
        {sortOn(list({PushText("n"), PushText("k")}), list({PushNumber(0), PushNumber(kIndexed)})),
         "[object Object],[object Object],[object Object]"},
    };
    for (const auto& c : cases) {
        MovieFile movie(TwoFrameMovie(rows + TraceOf(c.call)));
        CPlayer player;
        player.PutMovie(movie.path());
        ASSERT_FALSE(player.TraceLog().empty());
        EXPECT_EQ(player.TraceLog().front(), c.expected) << (&c - cases);
    }
}

// An array's length is a 32-bit integer kept apart from its elements: any whole number
// written as a name moves it on (wrapping past 2^31, which cuts the elements), a length
// set past what the elements may hold or below zero allocates nothing, and a grown
// length makes no elements. a is ["x"] at the start.
TEST(PlayerScript, ArraysKeepTheirLengthApartFromTheirElements)
{
    struct Case {
        Bytes script;
        const char* expected;
    };
    const Bytes huge = SetMember("a", "length", PushNumber(4e9));
    const Bytes wrapped = SetMember("a", "2147483647", PushText("y"));
    const Case cases[] = {
        {huge + LengthOf(Variable("a")), "-294967296"},
        {huge + Member("a", "0"), "undefined"},
        {SetMember("a", "length", PushNumber(3e9)) + SetMember("a", "length", PushNumber(1e9)) +
             LengthOf(Variable("a")), "1000000000"},
        {wrapped + LengthOf(Variable("a")), "-2147483648"},
        {wrapped + Member("a", "0"), "undefined"},
        {wrapped + Member("a", "2147483647"), "y"},
        // After a wrap, whole numbers of any size count by their low 32 bits.
        {wrapped + SetMember("a", "-4294967296", PushText("z")) + LengthOf(Variable("a")), "1"},
        {wrapped + SetMember("a", "302231454903659441160191", PushText("z")) + LengthOf(Variable("a")), "-2147483648"},
        // Below the length nothing moves, and a name past 2^32 is not the element it wraps to.
        {SetMember("a", "4294967296", PushText("z")) + Member("a", "0"), "x"},
        {SetMember("a", "-1", PushText("z")) + LengthOf(Variable("a")), "1"},
        {SetMember("a", "length", PushNumber(0)) + SetMember("a", "length", PushNumber(2)) +
             CallMethod("a", "hasOwnProperty", {PushNumber(1)}), "false"},
        {SetMember("a", "length", PushNumber(-2)) + SetMember("a", "3", PushText("z")) + LengthOf(Variable("a")), "4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstTraceOf(8, c.script), c.expected) << "case " << (&c - cases);
}

// Names by version: version 4 knows variables and display properties only; a path with two
// slashes in a row names nothing.
TEST(PlayerScript, VariableNamesAndPathsResolveByVersion)
{
    struct Case {
        uint8_t version;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {4, "this", "undefined"}, {4, "_root", "undefined"}, {4, "s", "hello world"}, {4, "_quality", "HIGH"},
        {8, "this", "_level0"},   {8, "/:s", "hello world"}, {8, "//:s", "undefined"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstTraceOf(c.version, Variable(c.name)), c.expected) << c.name << ", version " << int(c.version);
}

// arguments.caller names the script function that called (null from a frame script); a
// function's prototype cannot be deleted; delete on a path deletes the member it ends in.
TEST(PlayerScript, ArgumentsCallerAndDeleteFollowTheFlashPlayer)
{
    const Bytes traceCaller = TraceOf(Variable("arguments") + PushText("caller") + Record(quillon::kActionGetMember));
    const Bytes newObject = PushNumber(0) + PushText("Object") + Record(quillon::kActionNewObject);
    const Bytes script =
        DefineFunction("f", traceCaller) + DefineFunction("g", CallFunction("f")) + CallFunction("f") +
        CallFunction("g") +
        TraceOf(Variable("Object") + PushText("prototype") + Record(quillon::kActionDelete)) +
        TraceOf(Variable("f") + PushText("prototype") + Record(quillon::kActionDelete)) +
        PushText("o") + newObject + Record(quillon::kActionSetVariable) + SetHandler("o", "a", {}) +
        TraceOf(PushText("o.a") + Record(quillon::kActionDelete2)) + TraceMember("o", "a");
    MovieFile movie(TwoFrameMovie(script));
    CPlayer player;
    player.PutMovie(movie.path());
    EXPECT_EQ(player.TraceLog(),
              (std::vector<std::string>{"null", "[type Function]", "false", "false", "true", "undefined"}));
}

// A key goes down: first the object with the focus hears it (until the pointer moves), then
// Key's listeners, which read the key and whether it is held; then the first button whose
// keyPress names it. Tab moves the focus from the top of the stage down: the clips set
// tabEnabled above the buttons.
TEST(PlayerScript, KeysReachTheFocusListenersAndButtonsAndTabMovesTheFocus)
{
    const Bytes listener = TraceOf(CallMethod("Key", "getCode")) + TraceOf(CallMethod("Key", "getAscii")) +
                           TraceOf(CallMethod("Key", "isDown", {PushNumber(65)})) +
                           TraceOf(CallMethod("Selection", "getFocus"));
    Bytes script;
    for (const auto& [name, depth, y] : {std::tuple{"a", 1, -50}, std::tuple{"b", 2, -100}}) {
        script = script + Drop(CallMethod("_root", "createEmptyMovieClip", {PushText(name), PushNumber(depth)})) +
                 SetMember(name, "_y", PushNumber(y)) + SetMember(name, "tabEnabled", PushNumber(1)) +
                 SetHandler(name, "onKeyDown", Trace(std::string(name) + " heard"));
    }
    script = script + SetHandler("_root", "onKeyDown", listener) +
             Drop(CallMethod("Key", "addListener", {Variable("_root")}));
    const Bytes end = {0};
    const Bytes tags = df::ButtonDef(9, {}, 0, Trace("keyPress a") + end, 'a') +
                       df::ButtonDef(8, {}, 0, Trace("second") + end, 'a') +
                       df::PlaceDef({1, 9}) + df::PlaceDef({2, 8}) + DoAction(script + Record(quillon::kActionStop)) +
                       ShowFrame();
    MovieFile movie(MovieWith(1, tags));
    CPlayer player;
    player.PutMovie(movie.path());
    player.KeyDown(65, 'a');
    player.KeyUp(65, 'a');
    for (int i = 0; i < 2; ++i) {
        player.KeyDown(9, 9);
        player.KeyUp(9, 9);
    }
    player.KeyDown(39, 0);
    pr::RenderPlayer(player, 550, 400);
    player.MouseMove(5, 5);   // the focus keeps its object but no longer shows: keys pass it by
    player.KeyDown(40, 0);
    EXPECT_EQ(player.TraceLog(),
              (std::vector<std::string>{"65", "97", "true", "null", "keyPress a",     // no focus yet
                                        "9", "9", "false", "null",                     // to b, the higher
                                        "b heard", "9", "9", "false", "_level0.b",     // to a
                                        "a heard", "39", "0", "false", "_level0.a",
                                        "40", "0", "false", "_level0.a"}));
}

// A sprite a button's state shows has the button as its parent and a name of its own, as
// every unnamed object scripts can address has ("instance" and a count over the movie,
// shapes not counted); the button is as wide as what its state shows.
TEST(PlayerScript, SpritesInButtonStatesHaveTheButtonAsParent)
{
    const Bytes end = {0};
    const Bytes spriteScript = TraceOf(Variable("this")) + TraceOf(Variable("_parent")) +
                               TraceOf(Member("_parent", "_width")) + Record(quillon::kActionStop);
    const Bytes tags = df::ShapeDef(1, {df::Solid({0, 0, 255})}, {}, df::Rectangle(0, 0, 50, 30, 1), 3, false,
                                    {0, 0, 50, 30}) +
                       Sprite(2, 1, Place(1, 1) + DoAction(spriteScript) + ShowFrame()) +
                       df::ButtonDef(3, {{0x0F, 2, 1}}) + Place(1, 2) + Place(2, 3, "b") + ShowFrame();
    MovieFile movie(MovieWith(1, tags));
    CPlayer player;
    player.PutMovie(movie.path());
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"_level0.instance1", "_level0", "50",
                                                           "_level0.b.instance2", "_level0.b", "50"}));
}

// addProperty defines the property on the object itself: a setter the object inherits for
// that name is not called.
TEST(PlayerScript, AddPropertyDoesNotCallAnInheritedSetter)
{
    const Bytes newObject = PushNumber(0) + PushText("Object") + Record(quillon::kActionNewObject);
    const Bytes pushNull = Record(quillon::kActionPush, {2});
    const Bytes script =
        PushText("P") + newObject + Record(quillon::kActionSetVariable) +
        Drop(CallMethod("P", "addProperty", {PushText("x"), DefineFunction("", Trace("get")), DefineFunction("", Trace("set"))})) +
        PushText("O") + newObject + Record(quillon::kActionSetVariable) +
        Variable("O") + PushText("__proto__") + Variable("P") + Record(quillon::kActionSetMember) +
        Drop(CallMethod("O", "addProperty",
                        {PushText("x"), DefineFunction("", PushText("own") + Record(quillon::kActionReturn)), pushNull})) +
        TraceMember("O", "x");
    MovieFile movie(TwoFrameMovie(script));
    CPlayer player;
    player.PutMovie(movie.path());
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"own"}));
}

namespace {

// A folder of its own for a movie and the files it loads, removed at the end.
class LoadFolder {
public:
    LoadFolder()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "rwloadXXXXXX").string();
        if (mkdtemp(templ.data()))
            m_root = templ;
        std::filesystem::create_directories(Movies());
    }
    ~LoadFolder()
    {
        std::error_code ec;
        if (!m_root.empty())
            std::filesystem::remove_all(m_root, ec);
    }
    // The movies' folder, below the root, so that "../" leads somewhere real.
    std::filesystem::path Movies() const { return m_root / "movies"; }
    std::string Write(const std::filesystem::path& path, const Bytes& bytes) const
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    std::string Write(const std::filesystem::path& path, const std::string& text) const
    {
        return Write(path, Bytes(text.begin(), text.end()));
    }

private:
    std::filesystem::path m_root;
};

// name = new cls()
Bytes MakeNew(const std::string& name, const std::string& cls)
{
    return PushText(name) + PushNumber(0) + PushText(cls) + Record(quillon::kActionNewObject) +
           Record(quillon::kActionSetVariable);
}

// trace(this.a.b...)
Bytes TraceThisPath(const std::vector<std::string>& names)
{
    Bytes out = Variable("this");
    for (const std::string& name : names)
        out = out + PushText(name) + Record(quillon::kActionGetMember);
    return out + Record(quillon::kActionTrace);
}

// try { body } catch (e) { caught } finally { last }; without a catch when caught is empty.
Bytes TryBlock(const Bytes& body, const Bytes& caught, const Bytes& last)
{
    const bool hasCatch = !caught.empty();
    const Bytes guarded = hasCatch ? body + Jump(static_cast<int16_t>(caught.size())) : body;
    Bytes data = {static_cast<uint8_t>((hasCatch ? 1 : 0) | 2)};
    Put16(data, static_cast<uint16_t>(guarded.size()));
    Put16(data, static_cast<uint16_t>(caught.size()));
    Put16(data, static_cast<uint16_t>(last.size()));
    data = data + Bytes{'e', 0};
    return Record(quillon::kActionTry, data) + guarded + caught + last;
}

}  // namespace

// Files beside the movie arrive at the start of the next frame, in the order asked: LoadVars
// and XML text through onData into onLoad, a movie into a clip with the loader's events
// around the loaded movie's first frame. A name outside the movie's folder, an address or a
// text longer than scripts may hold answers as a failed load.
TEST(PlayerScript, ScriptsLoadFilesBesideTheMovieOnTheNextFrame)
{
    LoadFolder folder;
    folder.Write(folder.Movies() / "vars.txt", std::string("a=1&b=two%20words"));
    folder.Write(folder.Movies() / "data.xml", std::string("\xEF\xBB\xBF<r v=\"5\"/>"));
    folder.Write(folder.Movies().parent_path() / "outside.txt", std::string("b=outside"));
    folder.Write(folder.Movies() / "huge.txt", std::string((16u << 20) + 1, 'a'));   // past a script's texts
    folder.Write(folder.Movies() / "child.swf",
                 MovieWith(1, DoAction(Trace("child frame") + SetText("fromChild", "child ran")) + ShowFrame()));
    const Bytes script =
        MakeNew("lv", "LoadVars") + SetHandler("lv", "onLoad", TraceThisPath({"b"})) +
        Drop(CallMethod("lv", "load", {PushText("vars.txt")})) + MakeNew("far", "LoadVars") +
        SetHandler("far", "onLoad", TraceThisPath({"loaded"})) +
        TraceOf(CallMethod("far", "load", {PushText("../outside.txt")})) + MakeNew("huge", "LoadVars") +
        SetHandler("huge", "onLoad", TraceThisPath({"loaded"})) +
        Drop(CallMethod("huge", "load", {PushText("huge.txt")})) + MakeNew("x", "XML") +
        SetHandler("x", "onLoad", TraceThisPath({"firstChild", "attributes", "v"})) +
        Drop(CallMethod("x", "load", {PushText("data.xml")})) +
        Drop(CallMethod("_root", "createEmptyMovieClip", {PushText("holder"), PushNumber(1)})) +
        Drop(CallMethod("_root", "createEmptyMovieClip", {PushText("other"), PushNumber(2)})) +
        MakeNew("mcl", "MovieClipLoader") + SetHandler("mcl", "onLoadStart", Trace("start")) +
        SetHandler("mcl", "onLoadInit", TraceMember("holder", "fromChild")) +
        SetHandler("mcl", "onLoadError", Trace("error")) +
        Drop(CallMethod("mcl", "loadClip", {PushText("child.swf"), Variable("holder")})) +
        Drop(CallMethod("mcl", "loadClip", {PushText("http://example.com/child.swf"), Variable("other")})) +
        Trace("asked");
    const std::string path = folder.Write(folder.Movies() / "main.swf", TwoFrameMovie(script));
    CPlayer player;
    player.PutMovie(path);
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"true", "asked"}));
    PlayFrames(player, 1);
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"true", "asked", "two words", "false", "false", "5",
                                                            "start", "child frame", "child ran", "error", "next"}));
    EXPECT_EQ(player.TGetPropertyNum("_root.holder", rwplayer::kPropertyTotalFrames), 1);
}

// Which names a script may load: plain relative names inside the movie's folder.
TEST(PlayerScript, LoadsReadOnlyPlainNamesInsideTheMovieFolder)
{
    LoadFolder folder;
    std::filesystem::create_directories(folder.Movies() / "sub");
    folder.Write(folder.Movies() / "a.txt", std::string("x"));
    folder.Write(folder.Movies() / "sub" / "b.txt", std::string("x"));
    folder.Write(folder.Movies().parent_path() / "c.txt", std::string("x"));
    const struct {
        const char* url;
        const char* file;   // below the movies' folder; null: refused
    } cases[] = {
        {"a.txt", "a.txt"},          {"sub/b.txt", "sub/b.txt"},     {"sub\\b.txt", "sub/b.txt"},
        {"a.txt?nocache=1", "a.txt"}, {"../c.txt", nullptr},          {"sub/../a.txt", nullptr},
        {"./a.txt", nullptr},        {"/etc/passwd", nullptr},       {"file:///a.txt", nullptr},
        {"http://host/a.txt", nullptr}, {"C:a.txt", nullptr},        {"", nullptr},
        {"missing.txt", nullptr},    {"sub", nullptr},               {"sub//b.txt", nullptr},
    };
    for (const auto& c : cases) {
        const auto found = rwplayer::LocalFileFor(folder.Movies().string(), c.url);
        if (c.file)
            EXPECT_EQ(found, folder.Movies() / c.file) << c.url;
        else
            EXPECT_FALSE(found) << c.url;
    }
    EXPECT_FALSE(rwplayer::LocalFileFor("", "a.txt"));
}

// Loaded text as scripts see it, by the movie's version and System.useCodepage.
TEST(PlayerScript, LoadedTextIsReadByItsMarkAndTheMovieVersion)
{
    const struct {
        Bytes bytes;
        int version;
        std::string text;
        bool codepage = false;
    } cases[] = {
        {{0xEF, 0xBB, 0xBF, 'a', 0xC3, 0x84}, 6, "a\xC3\x84"},   // UTF-8 without its mark
        // Not UTF-8: a two-byte lead takes any next byte less 0x80 (one at the end is
        // dropped); another byte stands for itself.
        {{0xC4, 0xD6, 0xDC, ' ', 0x95, 0xD0, 0x89, 0xC4}, 6, "\xC5\x96\xDA\xA0\xC2\x95\xD0\x89"},
        {{'a', 0xC4, 0x80}, 5, "a\xC3\x84\xE2\x82\xAC"},          // before version 6: Windows-1252
        {{0xC3, 0x84}, 5, "\xC3\x83\xE2\x80\x9E"},                // even UTF-8
        // The code page the text fits: UTF-8, Shift-JIS with double-byte characters, else
        // Windows-1252 (single bytes that are half-width kana in Shift-JIS too).
        {{0xC3, 0x84}, 6, "\xC3\x84", true},
        {{0x95, 0xD0, 0x89, 0xBC}, 6, "\xE7\x89\x87\xE4\xBB\xAE", true},
        {{0xC4, 0xD6}, 5, "\xC3\x84\xC3\x96", true},
        {{0xFF, 0xFE, 'a', 0, 0xC4, 0}, 7, "a\xC3\x84"},          // UTF-16 by its mark
        {{0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}, 8, "\xF0\x9F\x98\x80"},
        {{0xE2, 0x82}, 6, "\xC3\xA2\xC2\x82"},                    // a cut sequence
    };
    for (const auto& c : cases)
        EXPECT_EQ(rwplayer::ScriptTextOf(c.bytes, c.version, c.codepage), c.text) << c.text;
}

// A movie loaded into a clip or a level draws its own characters, though the movie that
// loaded it has others under the same ids, and its scripts see where it stands; unloaded, the clip and the level show nothing,
// while level 0 (the movie put) stays.
TEST(PlayerScript, LoadedMoviesDrawTheirOwnCharactersUntilUnloaded)
{
    using df::Rectangle;
    using df::ShapeDef;
    using df::Solid;
    LoadFolder folder;
    const auto square = [](dc::Rgba colour, int left) {
        return ShapeDef(1, {Solid(colour)}, {}, Rectangle(left, 0, left + 100, 100, 1)) + df::PlaceDef({});
    };
    const auto getUrl2 = [](const std::string& url, const std::string& target) {
        return PushText(url) + PushText(target) + Record(quillon::kActionGetURL2, Bytes{0});
    };
    const Bytes traceTarget = DoAction(TraceOf(Variable("_target")));
    folder.Write(folder.Movies() / "red.swf", MovieWith(1, square(dc::kRed, 200) + traceTarget + ShowFrame()));
    folder.Write(folder.Movies() / "green.swf", MovieWith(1, square(dc::kGreen, 400) + traceTarget + ShowFrame()));
    const Bytes load = Drop(CallMethod("_root", "createEmptyMovieClip", {PushText("holder"), PushNumber(5)})) +
                       Drop(CallMethod("holder", "loadMovie", {PushText("red.swf")})) + getUrl2("green.swf", "_level2");
    const Bytes unload = Drop(CallMethod("holder", "unloadMovie")) + getUrl2("", "_level2") + getUrl2("", "_level0") +
                         Record(quillon::kActionStop);
    const std::string path = folder.Write(
        folder.Movies() / "main.swf",
        MovieWith(3, fx::BackgroundTag(255, 255, 255) + square(dc::kBlue, 0) + DoAction(load) + ShowFrame() +
                         ShowFrame() + DoAction(unload) + ShowFrame()));
    CPlayer player;
    player.PutMovie(path);
    PlayFrames(player, 1);
    const pr::Surface loaded = pr::RenderPlayer(player, 550, 400);
    EXPECT_EQ(pr::PixelAt(loaded.get(), 50, 50), 0xFF0000FFu);    // the loading movie's own square
    EXPECT_EQ(pr::PixelAt(loaded.get(), 250, 50), 0xFFFF0000u);   // in the clip
    EXPECT_EQ(pr::PixelAt(loaded.get(), 450, 50), 0xFF00FF00u);   // on level 2
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"/holder", "_level2"}));
    PlayFrames(player, 2);
    const pr::Surface unloaded = pr::RenderPlayer(player, 550, 400);
    EXPECT_EQ(pr::PixelAt(unloaded.get(), 50, 50), 0xFF0000FFu);
    EXPECT_EQ(pr::PixelAt(unloaded.get(), 250, 50), 0xFFFFFFFFu);
    EXPECT_EQ(pr::PixelAt(unloaded.get(), 450, 50), 0xFFFFFFFFu);
}

// The focus: Space presses and releases the focused button (its press actions, then its
// onRelease); Tab follows the tab indexes given, round; pressing the pointer on a selectable
// text field focuses it and pressing elsewhere takes the focus away. Selection's listeners
// hear each change.
TEST(PlayerScript, FocusFollowsTabIndexesAndPressesAndSpacePressesTheFocusedButton)
{
    const Bytes end = {0};
    const Bytes script =
        Drop(CallMethod("_root", "createEmptyMovieClip", {PushText("c"), PushNumber(2)})) +
        Drop(CallMethod("_root", "createTextField",
                        {PushText("t"), PushNumber(3), PushNumber(100), PushNumber(100), PushNumber(100), PushNumber(20)})) +
        SetMember("b", "tabIndex", PushNumber(1)) + SetMember("c", "tabIndex", PushNumber(2)) +
        SetHandler("b", "onRelease", Trace("b.onRelease")) +
        SetHandler("_root", "onSetFocus", TraceOf(CallMethod("Selection", "getFocus"))) +
        Drop(CallMethod("Selection", "addListener", {Variable("_root")})) +
        Drop(CallMethod("Selection", "setFocus", {Variable("b")})) + Record(quillon::kActionStop);
    const Bytes tags = df::ShapeDef(1, {df::Solid({0, 0, 255})}, {}, df::Rectangle(0, 0, 50, 30, 1), 3, false,
                                    {0, 0, 50, 30}) +
                       df::ButtonDef(4, {{0x0F, 1, 1}}, 0x04, Trace("on press") + end) + Place(1, 4, "b") +
                       DoAction(script) + ShowFrame();
    MovieFile movie(MovieWith(1, tags));
    CPlayer player;
    player.PutMovie(movie.path());
    pr::RenderPlayer(player, 550, 400);
    player.KeyDown(32, 32);
    player.KeyUp(32, 32);
    for (int i = 0; i < 2; ++i) {
        player.KeyDown(9, 9);
        player.KeyUp(9, 9);
    }
    for (const auto& [x, y] : {std::pair{150, 110}, std::pair{400, 300}}) {
        player.MouseMove(x, y);
        player.MouseDown();
        player.MouseUp();
    }
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"_level0.b", "on press", "b.onRelease", "_level0.c",
                                                           "_level0.b", "_level0.t", "null"}));
}

// A clip removed or hidden gives up the focus, and Selection's listeners hear it at once;
// a listener that removes the clip meanwhile leaves nothing behind that the player uses.
TEST(PlayerScript, RemovedOrHiddenClipsGiveUpTheFocusEvenToListenersThatRemoveThem)
{
    for (const Bytes& leave : {Drop(CallMethod("a", "removeMovieClip")), SetMember("a", "_visible", PushNumber(0))}) {
        const Bytes script =
            Drop(CallMethod("_root", "createEmptyMovieClip", {PushText("a"), PushNumber(1)})) +
            SetMember("a", "focusEnabled", PushNumber(1)) + Drop(CallMethod("Selection", "setFocus", {Variable("a")})) +
            SetHandler("_root", "onSetFocus",
                       TraceOf(CallMethod("Selection", "getFocus")) + Drop(CallMethod("a", "removeMovieClip"))) +
            Drop(CallMethod("Selection", "addListener", {Variable("_root")})) + leave +
            TraceOf(CallMethod("Selection", "getFocus")) + Record(quillon::kActionStop);
        MovieFile movie(MovieWith(1, DoAction(script) + ShowFrame()));
        CPlayer player;
        player.PutMovie(movie.path());
        PlayFrames(player, 2);
        EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"null", "null"}));
    }
}

// A clip set trackAsMenu takes a press begun elsewhere: moving onto it with the pointer
// held is a drag over it; a plain clip hears nothing of that press but its roll over.
TEST(PlayerScript, MenuClipsTakeAPressBegunElsewhere)
{
    for (const bool menu : {true, false}) {
        SCOPED_TRACE(menu);
        const Bytes script = SquareClip("a", 100, 200) + SetMember("a", "trackAsMenu", PushNumber(menu ? 1 : 0)) +
                             SetHandler("a", "onRollOver", Trace("over")) +
                             SetHandler("a", "onDragOver", Trace("drag over"));
        MovieFile movie(TwoFrameMovie(script));
        CPlayer player;
        player.PutMovie(movie.path());
        pr::RenderPlayer(player, 550, 400);
        player.MouseMove(20, 20);
        player.MouseDown();
        player.MouseMove(150, 150);
        EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{menu ? "drag over" : "over"}));
    }
}

// A throw that reaches finally code run for a return: straight from that code it is caught
// around; from an inner try or a called function it is not, and the return goes on (with
// its value lost when the throw came from a call).
TEST(PlayerScript, ThrowsInFinallyCodeRunForAReturnFollowTheFlashPlayer)
{
    const Bytes returnOk = PushText("ok") + Record(quillon::kActionReturn);
    const Bytes throwX = PushText("x") + Record(quillon::kActionThrow);
    const std::pair<Bytes, std::vector<std::string>> cases[] = {
        {throwX, {"caught", "end", "end"}},
        {TryBlock(throwX, {}, Trace("inner finally")), {"inner finally", "ok"}},
        {CallFunction("thrower"), {"undefined"}},
    };
    for (const auto& [inFinally, expected] : cases) {
        const Bytes main = TryBlock(TryBlock(returnOk, {}, inFinally), Trace("caught"), {}) + Trace("end") +
                           PushText("end") + Record(quillon::kActionReturn);
        const Bytes script = DefineFunction("thrower", throwX) + DefineFunction("main", main) +
                             TraceOf(PushNumber(0) + PushText("main") + Record(quillon::kActionCallFunction));
        MovieFile movie(TwoFrameMovie(script));
        CPlayer player;
        player.PutMovie(movie.path());
        EXPECT_EQ(player.TraceLog(), expected);
    }
}

// Finally code declared longer than the actions left runs to their end and ends the throw
// that led into it, as an End action would.
TEST(PlayerScript, FinallyCodeRunningOffTheEndEndsTheThrow)
{
    const Bytes body = CallFunction("thrower");
    const Bytes last = Trace("in finally");
    Bytes data = {2};
    Put16(data, static_cast<uint16_t>(body.size()));
    Put16(data, 0);
    Put16(data, 256);
    data = data + Bytes{'e', 0};
    const Bytes actions = DefineFunction("thrower", PushText("x") + Record(quillon::kActionThrow)) +
                          Record(quillon::kActionTry, data) + body + last;   // no End
    MovieFile movie(MovieWith(1, Tag(12, actions) + ShowFrame()));
    CPlayer player;
    player.SetScriptWarnings(true);
    player.PutMovie(movie.path());
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"in finally"}));
}

// Typing into the focused input field: its restrict pattern and maxChars hold back what
// they refuse, editing keys move the caret and delete, Paste types the clipboard over the
// selection; each change calls onChanged, and Selection reads the caret. A character key
// a button's keyPress names goes to the button, not the field.
TEST(PlayerScript, TypedTextGoesIntoTheFocusedInputFieldWithinItsSettings)
{
    const Bytes end = {0};
    const Bytes script =
        Drop(CallMethod("_root", "createTextField",
                        {PushText("t"), PushNumber(3), PushNumber(0), PushNumber(0), PushNumber(100), PushNumber(20)})) +
        SetMember("t", "type", PushText("input")) + SetMember("t", "restrict", PushText("a-z")) +
        SetMember("t", "maxChars", PushNumber(4)) +
        SetHandler("t", "onChanged", TraceOf(Member("t", "text")) + TraceOf(CallMethod("Selection", "getCaretIndex"))) +
        Drop(CallMethod("Selection", "setFocus", {Variable("t")})) + Record(quillon::kActionStop);
    // A button whose keyPress is "q".
    const Bytes tags = df::ShapeDef(1, {df::Solid({0, 0, 255})}, {}, df::Rectangle(0, 0, 50, 30, 1), 3, false,
                                    {0, 0, 50, 30}) +
                       df::ButtonDef(4, {{0x0F, 1, 1}}, 0, Trace("key q") + end, 'q') +
                       Place(1, 4, "b") + DoAction(script) + ShowFrame();
    MovieFile movie(MovieWith(1, tags));
    CPlayer player;
    player.PutMovie(movie.path());
    player.TypeText("aqC1de");
    std::string clipboard;
    player.EditText(rwplayer::TextEdit::Left, clipboard);
    player.EditText(rwplayer::TextEdit::Backspace, clipboard);
    player.EditText(rwplayer::TextEdit::SelectAll, clipboard);
    player.EditText(rwplayer::TextEdit::Copy, clipboard);
    EXPECT_EQ(clipboard, "ace");
    clipboard = "x-y";
    player.EditText(rwplayer::TextEdit::Paste, clipboard);
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"a", "1", "key q", "ac", "2", "acd", "3", "acde", "4",
                                                           "ace", "2", "xy", "2"}));
}

// A setter that assigns its own property: version 6 runs no accessor of a property inside
// another of the same property, version 7 up to 65 deep; a skipped accessor reads and writes
// the value under the property, which the outermost write leaves last. A watcher counts as
// one of the property's accessors and gets that value as the old one.
TEST(PlayerScript, AccessorsOfAPropertyRunInsideEachOtherByVersion)
{
    const Bytes setter = DefineFunction("", Trace("set") + Variable("this") + PushText("p") + PushText("f") +
                                                Record(quillon::kActionSetMember));
    const Bytes getter = DefineFunction("", Variable("this") + PushText("p") + Record(quillon::kActionGetMember) +
                                                Record(quillon::kActionReturn));
    const Bytes accessors = MakeNew("o", "Object") + Drop(CallMethod("o", "addProperty", {PushText("p"), getter, setter})) +
                            SetMember("o", "p", PushText("b")) + TraceMember("o", "p");
    // w.watch("q", function(name, old, value) { trace(old); w.q = "c"; return value; })
    const Bytes watcher = DefineFunction("", Variable("arguments") + PushText("1") + Record(quillon::kActionGetMember) +
                                                 Record(quillon::kActionTrace) + SetMember("w", "q", PushText("c")) +
                                                 Variable("arguments") + PushText("2") +
                                                 Record(quillon::kActionGetMember) + Record(quillon::kActionReturn));
    const Bytes watched = MakeNew("w", "Object") + SetMember("w", "q", PushText("a")) +
                          Drop(CallMethod("w", "watch", {PushText("q"), watcher})) + SetMember("w", "q", PushText("b")) +
                          TraceMember("w", "q");
    for (const uint8_t version : {6, 7}) {
        SCOPED_TRACE(version);
        Bytes file = MovieWith(1, DoAction(accessors + watched) + ShowFrame());
        file[3] = version;
        MovieFile movie(file);
        CPlayer player;
        player.PutMovie(movie.path());
        const size_t depth = version == 6 ? 1 : 65;
        std::vector<std::string> expected(depth, "set");
        expected.push_back("b");
        // The watcher runs as deep, each sees "a"; the innermost write stores "c" as it is.
        expected.insert(expected.end(), depth, "a");
        expected.push_back("b");
        EXPECT_EQ(player.TraceLog(), expected);
    }
}

// tellTarget names a clip by a value's text (an object's toString) and a name that finds no
// clip leaves the variables and the frame actions to the root.
TEST(PlayerScript, TellTargetReachesClipsByTextAndFallsBackToTheRoot)
{
    const Bytes setTarget2 = Record(quillon::kActionSetTarget2);
    const Bytes back = Record(quillon::kActionSetTarget, Bytes{0});
    const Bytes nowhere = Record(quillon::kActionSetTarget, Bytes{'n', 'o', 0});
    const Bytes script =
        Drop(CallMethod("_root", "createEmptyMovieClip", {PushText("c"), PushNumber(1)})) + MakeNew("o", "Object") +
        SetHandler("o", "toString", PushText("c") + Record(quillon::kActionReturn)) +
        Variable("o") + setTarget2 + TraceOf(Variable("_name")) + SetText("v", "in c") + back +
        nowhere + SetText("w", "in root") + back + TraceMember("c", "v") + TraceOf(Variable("w"));
    MovieFile movie(TwoFrameMovie(script));
    CPlayer player;
    player.PutMovie(movie.path());
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"c", "in c", "in root"}));
}

// Array elements are properties like the named ones: a for-in loop visits both, the latest
// made first; the array methods write the elements they move anew, except one that cannot be
// deleted, which keeps its place.
TEST(PlayerScript, ArrayElementsEnumerateWithNamedPropertiesInCreationOrder)
{
    const auto names = [](const std::string& array, int count) {
        Bytes out = Variable(array) + Record(quillon::kActionEnumerate2);
        for (int i = 0; i < count; ++i)
            out = out + Record(quillon::kActionTrace);
        return out;
    };
    const auto numbers = [](std::initializer_list<double> values) {
        Bytes out;
        for (auto it = std::rbegin(values); it != std::rend(values); ++it)
            out = out + PushNumber(*it);
        return out + PushNumber(static_cast<double>(values.size())) + Record(quillon::kActionInitArray);
    };
    const Bytes mixed = PushText("a") + numbers({7}) + Record(quillon::kActionSetVariable) +
                        SetMember("a", "foo", PushText("f")) + SetMember("a", "2", PushText("y")) + names("a", 3);
    const Bytes reversed = PushText("b") + numbers({1, 2, 3, 4, 5}) + Record(quillon::kActionSetVariable) +
                           Drop(CallGlobal("ASSetPropFlags", {Variable("b"), PushText("0"), PushNumber(2), PushNumber(0)})) +
                           Drop(CallMethod("b", "reverse")) + names("b", 5);
    MovieFile movie(TwoFrameMovie(mixed + reversed));
    CPlayer player;
    player.PutMovie(movie.path());
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"2", "foo", "0", "3", "1", "4", "2", "0"}));
}

namespace {

// name = new flash.display.BitmapData(args...)
Bytes NewBitmap(const std::string& name, const std::vector<double>& args)
{
    Bytes out = PushText(name);
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        out = out + PushNumber(*it);
    return out + PushNumber(static_cast<double>(args.size())) + Member("flash", "display") + PushText("BitmapData") +
           Record(quillon::kActionNewMethod) + Record(quillon::kActionSetVariable);
}

// name = {x: 0, y: 0}
Bytes SetOrigin(const std::string& name)
{
    return PushText(name) + PushText("x") + PushNumber(0) + PushText("y") + PushNumber(0) + PushNumber(2) +
           Record(quillon::kActionInitObject) + Record(quillon::kActionSetVariable);
}

}  // namespace

// The generating and mapping BitmapData methods: noise draws from the Park-Miller generator
// in channel order, threshold counts what it replaces, paletteMap adds what its arrays give,
// and pixelDissolve reaches every pixel of its area once its count covers it.
TEST(PlayerScript, BitmapPixelsAreGeneratedAndMappedAsTheFlashPlayerDoes)
{
    const Bytes opaque = NewBitmap("b", {3, 3, 0, 0xFF000000}) + SetOrigin("o");
    const Bytes rectangle = Member("b", "rectangle");
    const auto pixel = [](double x, double y) { return CallMethod("b", "getPixel32", {PushNumber(x), PushNumber(y)}); };
    // threshold(b, b.rectangle, o, "==", colour, 0, mask): how many pixels have the colour.
    const auto count = [&](double colour) {
        return CallMethod("b", "threshold", {Variable("b"), rectangle, Variable("o"), PushText("=="), PushNumber(colour),
                                             PushNumber(0), PushNumber(0xFFFFFFFF)});
    };
    struct Case {
        Bytes value;
        const char* expected;
    };
    const Case cases[] = {
        // noise(128): red, green and blue draws of the first pixel; a seed below 1 starts
        // from 1 - seed, so -1 and 2 are one sequence.
        {opaque + Drop(CallMethod("b", "noise", {PushNumber(128)})) + pixel(0, 0), "-8351520"},   // 0xff8090e0
        {opaque + Drop(CallMethod("b", "noise", {PushNumber(-1), PushNumber(0), PushNumber(255), PushNumber(1)})) +
             pixel(1, 0),
         "-1966080"},   // 0xffe20000
        // Alpha draws only into a transparent bitmap, after the grey.
        {NewBitmap("b", {3, 3, 1, 0}) +
             Drop(CallMethod("b", "noise", {PushNumber(128), PushNumber(0), PushNumber(255), PushNumber(15),
                                            Record(quillon::kActionPush, {5, 1})})) +
             pixel(0, 0),
         "-1870692481"},   // 0x907f7f7f
        {opaque + Drop(CallMethod("b", "setPixel32", {PushNumber(1), PushNumber(1), PushNumber(0xFFFFFFFF)})) + count(0xFF000000),
         "8"},
        // A missing array keeps its channel; an array's entries are summed whole.
        {opaque + PushText("r") + PushNumber(0x10) + PushNumber(0x20) + PushNumber(2) + Record(quillon::kActionInitArray) +
             Record(quillon::kActionSetVariable) +
             Drop(CallMethod("b", "setPixel32", {PushNumber(0), PushNumber(0), PushNumber(0xFF010203)})) +
             Drop(CallMethod("b", "paletteMap", {Variable("b"), rectangle, Variable("o"), Variable("r")})) + pixel(0, 0),
         "-16776685"},   // red 1 maps to 0x10: 0xff000213
        // A count past the area dissolves all of it; the answer is the seed to go on from.
        {opaque +
             Drop(CallMethod("b", "pixelDissolve", {Variable("b"), rectangle, Variable("o"), PushNumber(0),
                                                    PushNumber(100), PushNumber(0xFFFF0000)})) +
             count(0xFFFF0000),
         "9"},
        {opaque + PushText("seed") + PushNumber(0) + Record(quillon::kActionSetVariable) +
             PushText("seed") +
             CallMethod("b", "pixelDissolve", {Variable("b"), rectangle, Variable("o"), Variable("seed"), PushNumber(3),
                                               PushNumber(0xFFFF0000)}) +
             Record(quillon::kActionSetVariable) +
             Drop(CallMethod("b", "pixelDissolve", {Variable("b"), rectangle, Variable("o"), Variable("seed"),
                                                    PushNumber(3), PushNumber(0xFFFF0000)})) +
             count(0xFFFF0000),
         "7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstTraceOf(8, c.value), c.expected) << "case " << (&c - cases);
}

namespace {

// An MP3 file: an ID3 (2.3) tag naming the song, then frames of silence (MPEG-1 layer III,
// 128 kbit/s, 44.1 kHz: 1,152 samples each).
Bytes SilentMp3(const std::string& title, int frames)
{
    Bytes frame = {'T', 'I', 'T', '2', 0, 0, 0, static_cast<uint8_t>(title.size() + 1), 0, 0, 0};
    frame.insert(frame.end(), title.begin(), title.end());
    Bytes file = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, static_cast<uint8_t>(frame.size())};
    file = file + frame;
    for (int i = 0; i < frames; ++i) {
        Bytes mp3 = {0xFF, 0xFB, 0x90, 0xC4};
        mp3.resize(417, 0);
        file = file + mp3;
    }
    return file;
}

}  // namespace

// A Sound object loads an MP3 beside the movie on the next frame: its ID3 tag first (the
// length still 0), then onLoad with the length; starts given while it loads play then, and
// each play that ends tells onSoundComplete, at the sound's length. A name outside the
// folder fails.
TEST(PlayerScript, SoundsLoadBesideTheMovieAndTellWhenTheirPlaysEnd)
{
    LoadFolder folder;
    folder.Write(folder.Movies() / "tune.mp3", SilentMp3("Tune", 40));   // 1,045 ms
    folder.Write(folder.Movies().parent_path() / "outside.mp3", SilentMp3("Outside", 40));
    const Bytes script = MakeNew("s", "Sound") +
                         SetHandler("s", "onID3", TraceThisPath({"id3", "songname"}) + TraceOf(CallMethod("this", "getDuration"))) +
                         SetHandler("s", "onLoad", TraceOf(CallMethod("this", "getDuration"))) +
                         SetHandler("s", "onSoundComplete", TraceOf(CallMethod("this", "getPosition"))) +
                         Drop(CallMethod("s", "start")) +   // before any load: nothing
                         Drop(CallMethod("s", "loadSound", {PushText("tune.mp3")})) + Drop(CallMethod("s", "start")) +
                         Drop(CallMethod("s", "start")) + MakeNew("far", "Sound") +
                         SetHandler("far", "onLoad", TraceOf(CallMethod("this", "getDuration"))) +
                         Drop(CallMethod("far", "loadSound", {PushText("../outside.mp3")})) + Trace("asked");
    const std::string path = folder.Write(folder.Movies() / "main.swf", TwoFrameMovie(script));
    CPlayer player;
    player.PutMovie(path);
    PlayFrames(player, 1);
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"asked", "Tune", "0", "1045", "undefined", "next"}));
    PlayFrames(player, 40);
    EXPECT_EQ(player.TraceLog(),
              (std::vector<std::string>{"asked", "Tune", "0", "1045", "undefined", "next", "1045", "1045"}));
}

// Within a tick the clips play newest first and before their parent; within a frame the
// scripts wait in the order of the tags, a script before a placement ahead of the first
// frame of the clip it places. A sprite whose tags stop after an unfinished frame stays
// there; one whose header claims fewer frames than its tags make plays them all.
TEST(PlayerScript, ClipsPlayTheirFramesInTheFlashPlayersOrder)
{
    const Bytes loops = DoAction(Trace("a1")) + ShowFrame() + DoAction(Trace("a2")) + ShowFrame() + Tag(0, {});
    const Bytes unfinished = DoAction(Trace("b1")) + ShowFrame() + DoAction(Trace("b2"));
    const Bytes tags = Sprite(1, 1, loops) + Sprite(2, 5, unfinished) + DoAction(Trace("root1")) + Place(1, 1, "a") +
                       Place(2, 2, "b") + ShowFrame() + DoAction(Trace("root2") + Record(quillon::kActionStop)) +
                       ShowFrame();
    MovieFile movie(MovieWith(2, tags));
    CPlayer player;
    player.PutMovie(movie.path());
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"root1", "a1", "b1"}));
    player.ClearTraceLog();
    PlayFrames(player, 3);
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"b2", "a2", "root2", "a1", "a2"}));
}

// gotoAndStop: whole numbers are frames (wrapping as 32-bit integers), other numbers and
// texts that are no whole number are labels; past the end shows the last frame without
// running its script.
TEST(PlayerScript, GotoTakesFramesAndLabelsAsTheFlashPlayerDoes)
{
    struct Case {
        const char* what;
        Bytes frame;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        {"a frame", PushNumber(3), {"3", "f3"}},
        {"a wrapped frame", PushNumber(4294967298.0), {"2", "f2"}},
        {"a fraction", PushNumber(2.5), {"1"}},
        {"before the first", PushNumber(0), {"1"}},
        {"past the end", PushNumber(99), {"4"}},
        {"a label", PushText("LBL"), {"3", "f3"}},
        {"a number in text", PushText("2"), {"2", "f2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes script = Drop(CallMethod("_root", "gotoAndStop", {c.frame})) + TraceMember("_root", "_currentframe");
        const Bytes tags = DoAction(script) + ShowFrame() + DoAction(Trace("f2")) + ShowFrame() + Label("lbl") +
                           DoAction(Trace("f3")) + ShowFrame() + DoAction(Trace("f4")) + ShowFrame();
        MovieFile movie(MovieWith(4, tags));
        CPlayer player;
        player.PutMovie(movie.path());
        EXPECT_EQ(player.TraceLog(), c.trace);
    }
}

// A removed clip's children hear its unload too, under the paths they had; attachMovie's
// init object is on the clip before its class's constructor runs; new movie clips run
// MovieClip.prototype.onConstruct.
TEST(PlayerScript, ClipsAreMadeAndRemovedInTheFlashPlayersOrder)
{
    const Bytes unload = Drop(CallMethod("_root", "createEmptyMovieClip", {PushText("a"), PushNumber(1)})) +
                         Drop(CallMethod("a", "createEmptyMovieClip", {PushText("b"), PushNumber(1)})) +
                         Variable("a") + PushText("b") + Record(quillon::kActionGetMember) + PushText("onUnload") +
                         DefineFunction("", TraceOf(Variable("this"))) + Record(quillon::kActionSetMember) +
                         Drop(CallMethod("a", "removeMovieClip")) + Trace("removed");
    MovieFile unloading(TwoFrameMovie(unload));
    CPlayer player;
    player.PutMovie(unloading.path());
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"removed", "_level0.a.b"}));

    Bytes exportTag;
    Put16(exportTag, 1);
    Put16(exportTag, 1);
    exportTag = exportTag + Bytes{'S', 'y', 'm', 0};
    const Bytes init = PushText("given") + PushText("x") + PushNumber(1) + Record(quillon::kActionInitObject);
    const Bytes script =
        DefineFunction("C", TraceMember("this", "given")) +
        Drop(CallMethod("Object", "registerClass", {PushText("Sym"), Variable("C")})) +
        Member("MovieClip", "prototype") + PushText("onConstruct") + DefineFunction("", Trace("onConstruct")) +
        Record(quillon::kActionSetMember) +
        Drop(CallMethod("_root", "attachMovie", {PushText("Sym"), PushText("c"), PushNumber(2), init})) +
        Drop(CallMethod("_root", "createEmptyMovieClip", {PushText("d"), PushNumber(3)})) + Record(quillon::kActionStop);
    MovieFile attaching(MovieWith(1, Sprite(1, 1, ShowFrame()) + Tag(56, exportTag) + DoAction(script) + ShowFrame()));
    player.PutMovie(attaching.path());
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"x", "onConstruct"}));
}

// Mouse events reach the clips latest placed first, children before their parents.
TEST(PlayerScript, MouseEventsReachChildrenBeforeTheirParents)
{
    const Bytes script = Drop(CallMethod("_root", "createEmptyMovieClip", {PushText("a"), PushNumber(1)})) +
                         Drop(CallMethod("_root", "createEmptyMovieClip", {PushText("b"), PushNumber(2)})) +
                         Drop(CallMethod("a", "createEmptyMovieClip", {PushText("c"), PushNumber(1)})) +
                         SetHandler("_root", "onMouseDown", Trace("root")) + SetHandler("a", "onMouseDown", Trace("a")) +
                         SetHandler("b", "onMouseDown", Trace("b")) +
                         Variable("a") + PushText("c") + Record(quillon::kActionGetMember) + PushText("onMouseDown") +
                         DefineFunction("", Trace("a.c")) + Record(quillon::kActionSetMember);
    MovieFile movie(TwoFrameMovie(script));
    CPlayer player;
    player.PutMovie(movie.path());
    pr::RenderPlayer(player, 550, 400);
    player.MouseMove(50, 50);
    player.MouseDown();
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"b", "a.c", "a", "root"}));
}

// _root names the nearest clip above (or the clip itself) whose _lockroot is set, else the
// level's root.
TEST(PlayerScript, LockrootMakesAClipTheRootOfWhatIsInIt)
{
    const Bytes script = Drop(CallMethod("_root", "createEmptyMovieClip", {PushText("c"), PushNumber(1)})) +
                         Drop(CallMethod("c", "createEmptyMovieClip", {PushText("d"), PushNumber(1)})) +
                         TraceOf(Member("c", "d") + PushText("_root") + Record(quillon::kActionGetMember)) +
                         SetMember("c", "_lockroot", PushNumber(1)) +
                         TraceOf(Member("c", "d") + PushText("_root") + Record(quillon::kActionGetMember)) +
                         TraceOf(Member("c", "_root")) + SetMember("c", "_lockroot", PushText("")) +
                         TraceOf(Member("c", "_root"));
    MovieFile movie(MovieWith(1, DoAction(script) + ShowFrame()));
    CPlayer player;
    player.PutMovie(movie.path());
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"_level0", "_level0.c", "_level0.c", "_level0"}));
}

namespace {

// A PNG file of one colour.
Bytes FlatPng(int width, int height, uint32_t argb)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, (argb >> 16 & 0xFF) / 255.0, (argb >> 8 & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    Bytes png;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* out = static_cast<Bytes*>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    return png;
}

}  // namespace

// A picture file loaded into a clip shows at its size from the clip's top left, as a movie
// of version -1 whose size is the file's.
TEST(PlayerScript, PicturesLoadIntoClipsAsMoviesOfTheirOwn)
{
    LoadFolder folder;
    const Bytes png = FlatPng(40, 30, 0xFFFF0000);
    folder.Write(folder.Movies() / "pic.png", png);
    folder.Write(folder.Movies() / "fake.png", std::string("not a picture"));
    const Bytes script = Drop(CallMethod("_root", "createEmptyMovieClip", {PushText("holder"), PushNumber(1)})) +
                         SetMember("holder", "_x", PushNumber(100)) +
                         Drop(CallMethod("holder", "loadMovie", {PushText("pic.png")})) +
                         Drop(CallMethod("_root", "createEmptyMovieClip", {PushText("other"), PushNumber(2)})) +
                         Drop(CallMethod("other", "loadMovie", {PushText("fake.png")}));
    const Bytes next = TraceOf(CallMethod("holder", "getSWFVersion")) + TraceOf(CallMethod("holder", "getBytesTotal")) +
                       TraceOf(Member("holder", "_width")) + TraceOf(CallMethod("other", "getSWFVersion"));
    const std::string path = folder.Write(folder.Movies() / "main.swf",
                                          MovieWith(2, DoAction(script) + ShowFrame() +
                                                           DoAction(next + Record(quillon::kActionStop)) + ShowFrame()));
    CPlayer player;
    player.PutMovie(path);
    PlayFrames(player, 1);
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"-1", std::to_string(png.size()), "40", "8"}));
    const pr::Surface s = pr::RenderPlayer(player, 550, 400);
    EXPECT_TRUE(pr::Near(pr::PixelAt(s.get(), 120, 15), 0xFFFF0000, 8));
    EXPECT_FALSE(pr::Near(pr::PixelAt(s.get(), 90, 15), 0xFFFF0000, 8));
    EXPECT_FALSE(pr::Near(pr::PixelAt(s.get(), 120, 35), 0xFFFF0000, 8));
}

// getURL into a window reaches the player's outside (the player opens nothing itself): a
// method sends the timeline's variables, newest first, "blank" in any case is "_blank", and
// an fscommand goes elsewhere. Without an outside the request is dropped.
TEST(PlayerScript, GetUrlIntoAWindowGoesToTheOutsideWithItsVariables)
{
    struct Navigation {
        std::string url, target, method;
        std::vector<std::pair<std::string, std::string>> variables;
    };
    class Recorder : public rwplayer::ScriptOutside {
    public:
        void NavigateToUrl(const std::string& url, const std::string& target, const std::string& method,
                           const std::vector<std::pair<std::string, std::string>>& variables) override
        {
            asked.push_back({url, target, method, variables});
        }
        std::vector<Navigation> asked;
    };
    const auto getUrl = [](const std::string& url, const std::string& target, uint8_t method) {
        return PushText(url) + PushText(target) + Record(quillon::kActionGetURL2, {method});
    };
    const Bytes script = SetText("first", "1") + SetText("second", "two") + getUrl("http://a/", "BLANK", 2) +
                         getUrl("http://b/", "frame", 0) + getUrl("FSCommand:quit", "", 0);
    MovieFile movie(TwoFrameMovie(script));
    auto recorder = std::make_shared<Recorder>();
    CPlayer player;
    player.SetScriptOutside(recorder);
    player.PutMovie(movie.path());
    ASSERT_EQ(recorder->asked.size(), 2u);
    EXPECT_EQ(recorder->asked[0].url, "http://a/");
    EXPECT_EQ(recorder->asked[0].target, "_blank");
    EXPECT_EQ(recorder->asked[0].method, "POST");
    EXPECT_EQ(recorder->asked[0].variables,
              (std::vector<std::pair<std::string, std::string>>{
                  {"second", "two"}, {"first", "1"}, {"$version", "LNX 32,0,0,0"}}));
    EXPECT_EQ(recorder->asked[1].target, "frame");
    EXPECT_TRUE(recorder->asked[1].method.empty() && recorder->asked[1].variables.empty());

    CPlayer alone;
    alone.PutMovie(movie.path());
    PlayFrames(alone, 1);
    EXPECT_EQ(alone.TraceLog(), std::vector<std::string>{"next"});
}

// A field's style sheet and filters may be reached only through the field: after the
// garbage collection at a frame's end (forced by thousands of dropped objects) they still
// read back.
TEST(PlayerScript, ObjectsAFieldKeepsOutliveGarbageCollection)
{
    const Bytes newObject = PushNumber(0) + PushText("Object") + Record(quillon::kActionNewObject);
    const Bytes marked = PushText("o") + newObject + Record(quillon::kActionSetVariable) +
                         SetMember("o", "mark", PushText("kept"));
    // for (i = 0; i < 20000; i++) new Object();
    const Bytes step = Drop(newObject) + PushText("i") + Variable("i") + Record(quillon::kActionIncrement) +
                       Record(quillon::kActionSetVariable);
    const Bytes test = Variable("i") + PushNumber(20000) + Record(quillon::kActionLess2) + Record(quillon::kActionNot);
    Bytes skip;
    Put16(skip, static_cast<uint16_t>(step.size() + 5));
    const Bytes loop = test + Record(quillon::kActionIf, skip) + step;
    const Bytes frame0 =
        Drop(CallMethod("_root", "createTextField",
                        {PushText("t"), PushNumber(1), PushNumber(0), PushNumber(0), PushNumber(100), PushNumber(20)})) +
        marked + SetMember("t", "styleSheet", Variable("o")) + marked +
        SetMember("t", "filters", Variable("o") + PushNumber(1) + Record(quillon::kActionInitArray)) + PushText("o") +
        PushNumber(0) + Record(quillon::kActionSetVariable) +
        // The setters leave the last value written on the prototype: another field's goes there.
        Drop(CallMethod("_root", "createTextField",
                        {PushText("u"), PushNumber(2), PushNumber(0), PushNumber(0), PushNumber(100), PushNumber(20)})) +
        SetMember("u", "styleSheet", PushNumber(0)) + SetMember("u", "filters", PushNumber(0)) +
        PushText("i") + PushNumber(0) +
        Record(quillon::kActionSetVariable) + loop + Jump(static_cast<int16_t>(-static_cast<int>(loop.size() + 5)));
    const Bytes frame1 = TraceOf(Member("t", "styleSheet") + PushText("mark") + Record(quillon::kActionGetMember)) +
                         TraceOf(Member("t", "filters") + PushNumber(0) + Record(quillon::kActionGetMember) +
                                 PushText("mark") + Record(quillon::kActionGetMember)) +
                         Record(quillon::kActionStop);
    MovieFile movie(MovieWith(2, DoAction(frame0) + ShowFrame() + DoAction(frame1) + ShowFrame()));
    CPlayer player;
    player.PutMovie(movie.path());
    PlayFrames(player, 1);
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"kept", "kept"}));
}

// A style sheet's text whose selectors times their properties pass the bound is refused
// whole (as malformed text is) instead of making each selector's copy of a large block.
TEST(PlayerScript, StyleSheetTextGivingTooMuchIsRefused)
{
    std::string selectors, block;
    for (int i = 0; i < 1000; ++i) {
        selectors += "s" + std::to_string(i) + ",";
        block += "p" + std::to_string(i) + ":v;";
    }
    const std::string tooMuch = selectors + "last{" + block + "}";
    const Bytes newSheet = PushText("s") + PushNumber(0) + PushText("TextField") + Record(quillon::kActionGetVariable) +
                           PushText("StyleSheet") + Record(quillon::kActionNewMethod) +
                           Record(quillon::kActionSetVariable);
    const auto parse = [](const std::string& css) { return TraceOf(CallMethod("s", "parseCSS", {PushText(css)})); };
    MovieFile movie(TwoFrameMovie(newSheet + parse(tooMuch) + parse("a, b {p: v}") +
                                  TraceOf(CallMethod("s", "getStyleNames")) + Record(quillon::kActionStop)));
    CPlayer player;
    player.PutMovie(movie.path());
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"false", "true", "a,b"}));
}
