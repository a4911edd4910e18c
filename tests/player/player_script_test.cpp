// The ActionScript 1/2 machine inside the player: numbers read as the Flash Player writes
// them, scripts in the order of the frames, and the bounds that keep a hostile script from
// hanging the player (each stops with a line in the trace log, and the movie plays on).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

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
TEST(PlayerScript, RemovedClipsRunTheirUnloadHandler)
{
    const Bytes script = Drop(CallMethod("_root", "createEmptyMovieClip", {PushText("a"), PushNumber(1)})) +
                         SetHandler("a", "onUnload", Trace("unloaded")) + Drop(CallMethod("a", "removeMovieClip")) +
                         Trace("removed");
    MovieFile movie(TwoFrameMovie(script));
    CPlayer player;
    player.PutMovie(movie.path());
    PlayFrames(player, 1);
    EXPECT_EQ(player.TraceLog(), (std::vector<std::string>{"removed", "unloaded", "next"}));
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
    const auto call = [](const char* method, std::vector<double> args) {
        std::vector<Bytes> pushed;
        for (double a : args)
            pushed.push_back(PushNumber(a));
        return Drop(CallMethod("a", method, pushed));
    };
    const Bytes script = Drop(CallMethod("_root", "createEmptyMovieClip", {PushText("a"), PushNumber(1)})) +
                         call("beginFill", {0xFF0000}) + call("moveTo", {0, 0}) + call("lineTo", {100, 0}) +
                         call("lineTo", {100, 100}) + call("lineTo", {0, 100}) + call("endFill", {}) +
                         SetHandler("a", "onRollOver", Trace("over")) + SetHandler("a", "onRollOut", Trace("out")) +
                         SetHandler("a", "onPress", Trace("press")) + SetHandler("a", "onRelease", Trace("release")) +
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
        // truncated; version 5 knows no _global and takes NaN as equal to itself.
        {8, CallMethod("a", "hasOwnProperty", {PushNumber(0)}), "true"},
        {8, CallMethod("a", "hasOwnProperty", {PushNumber(1)}), "false"},
        {8, PushText("") + PushNumber(-0.8) + Record(quillon::kActionGetProperty), "0"},
        {5, Variable("_global"), "undefined"},
        {5, PushNumber(NAN) + PushNumber(NAN) + Record(quillon::kActionEquals2), "true"},
        {6, PushNumber(NAN) + PushNumber(NAN) + Record(quillon::kActionEquals2), "false"},
        // A String object's length is its own property, and writable.
        {8, PushText("b") + PushText("blah") + PushNumber(1) + PushText("String") + Record(quillon::kActionNewObject) +
                Record(quillon::kActionSetVariable) + CallMethod("b", "hasOwnProperty", {PushText("length")}),
         "true"},
        {8, PushText("b") + PushText("blah") + PushNumber(1) + PushText("String") + Record(quillon::kActionNewObject) +
                Record(quillon::kActionSetVariable) + Variable("b") + PushText("length") + PushText("hmm") +
                Record(quillon::kActionSetMember) + Member("b", "length"),
         "hmm"},
        // addProperty wants a setter function or null.
        {8, CallMethod("Math", "addProperty", {PushText("p"), Variable("isNaN")}), "false"},
        {8, CallMethod("Math", "addProperty", {PushText("p"), Variable("isNaN"), Record(quillon::kActionPush, {2})}), "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstTraceOf(c.version, c.value), c.expected) << "case " << (&c - cases) << ", version " << int(c.version);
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
