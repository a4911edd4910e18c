// The MovieClip class scripts call methods of: timeline control, clips placed and removed
// by scripts, depths, bounds and coordinates.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>

#include "ClipInstance.h"
#include "DisplayBounds.h"
#include "ScriptRunner.h"
#include "StageView.h"
#include "avm1/LoadVarsClass.h"
#include "avm1/TextCodes.h"

namespace rwplayer {

namespace {

using avm1::Machine;
using avm1::Object;
using avm1::Value;
using avm1::Arg;
using avm1::Args;


// Null when the value is no object, when the object shows nothing on the stage, or when it stands
// for something other than a clip, such as a button. Callers rely on this to tell a clip argument
// from a number or a missing one.
ClipInstance* ClipOf(const Value& self)
{
    Object* o = self.AsObject();
    return o ? dynamic_cast<ClipInstance*>(o->display) : nullptr;
}

// A method that acts on the clip it is called on; undefined when called on anything else.
using ClipMethod = Value (*)(Machine&, ClipInstance&, Args&);

// Registers a clip method behind a check of the object it is called on, so the methods themselves
// get a valid clip reference and need no test. ClipMethod is a plain function pointer, so the
// lambdas passed in can't capture anything.
void Method(Machine& m, Object* proto, const char* name, ClipMethod method)
{
    m.Method(proto, name, [method](Machine& m, Value self, Args& args) -> Value {
        ClipInstance* clip = ClipOf(self);
        return clip ? method(m, *clip, args) : Value();
    });
}

// The cast is unchecked: this class may only be installed on a machine whose host is a
// ScriptRunner.
ScriptRunner& RunnerOf(Machine& m) { return static_cast<ScriptRunner&>(m.Host()); }

Value Goto(Machine& m, ClipInstance& clip, const Value& frame, bool play)
{
    avm1::GotoFrameOrLabel(m, clip, frame, play, 0);
    return Value();
}

// Copies the properties of an init object onto a new clip.
void Initialise(Machine& m, ClipInstance* clip, const Value& init)
{
    // Does nothing when no clip was placed or the argument is not an object, so callers can pass
    // both on untested.
    if (clip && init.AsObject())
        CopyInitObject(m, clip->ScriptObject(m), init.AsObject());
}

// attachMovie(export name, instance name, depth, init object). The export name leads to a
// character id and that to its definition, both looked up in the movie of the clip called on. An
// unknown name, a depth that is not finite or a character that can't be attached gives undefined
// and places nothing.
Value Attach(Machine& m, ClipInstance& clip, Args& args)
{
    const MovieDefinition& movie = clip.Movie();
    auto it = movie.exports.find(m.ToString(Arg(args, 0)));
    if (it == movie.exports.end())
        return Value();
    const CharacterDef* def = movie.Find(it->second);
    const double depth = m.ToNumber(Arg(args, 2));
    if (def == nullptr || !std::isfinite(depth))
        return Value();
    // A button takes no init object: the fourth argument is not read.
    if (def->kind == CharacterKind::Button) {
        const DisplayObject* button = clip.PlaceScriptObject(it->second, m.ToString(Arg(args, 1)), avm1::ClampToInt(depth));
        return button && button->button ? Value(button->button->ScriptObject(m)) : Value();
    }
    if (def->kind != CharacterKind::Sprite || !def->timeline)
        return Value();
    ClipInstance* placed = clip.PlaceScriptClip(it->second, def->timeline, m.ToString(Arg(args, 1)), avm1::ClampToInt(depth));
    // Construction comes before the return, so the calling script gets a clip that has already
    // been given its init object.
    if (placed)
        RunnerOf(m).ConstructNow(*placed, Arg(args, 3).AsObject());
    return placed ? Value(placed->ScriptObject(m)) : Value();
}

Value CreateEmpty(Machine& m, ClipInstance& clip, Args& args)
{
    // One timeline of a single blank frame, built on the first call and shared by every clip made
    // here. It is const, so no clip can change it for the others.
    static const auto kEmpty = std::make_shared<const Timeline>(Timeline{{Frame()}, {}, 1, std::nullopt});
    const double depth = m.ToNumber(Arg(args, 1));
    if (!std::isfinite(depth))
        return Value();
    ClipInstance* placed = clip.PlaceScriptClip(0, kEmpty, m.ToString(Arg(args, 0)), avm1::ClampToInt(depth));
    if (placed)
        RunnerOf(m).ConstructNow(*placed);
    return placed ? Value(placed->ScriptObject(m)) : Value();
}

// The bounds of a clip in its own space, in pixels.
TwipsRect OwnBounds(ClipInstance& clip)
{
    // A clip that covers nothing counts as a zero rectangle at its own origin. getBounds then
    // reports a point instead of failing, and hitTest treats the clip as that point.
    std::optional<TwipsRect> bounds = DisplayBounds(clip, clip.Movie());
    return bounds ? *bounds : TwipsRect{0, 0, 0, 0};
}

// Moves a point object's x and y (pixels) through a matrix of twips.
void MapPoint(Machine& m, const Value& pointValue, const SWFMatrix& s)
{
    Object* point = pointValue.AsObject();
    if (point == nullptr)
        return;
    // Both coordinates are read before either is written, since each result depends on both. With
    // 20 twips to a pixel and a matrix that only moves by (200, 100) twips, the point (10, 5)
    // becomes (400, 200) twips and is stored as (20, 10).
    const StagePoint moved = TransformPoint(s, m.ToNumber(m.Get(point, "x")) * kTwipsPerPixel,
                                            m.ToNumber(m.Get(point, "y")) * kTwipsPerPixel);
    m.Set(point, "x", moved.x / kTwipsPerPixel);
    m.Set(point, "y", moved.y / kTwipsPerPixel);
}

// The division keeps fractions, so an edge at 30 twips comes out as 1.5 pixels.
Value BoundsObject(Machine& m, const TwipsRect& r)
{
    Object* o = m.NewObject();
    m.Set(o, "xMin", r.left / kTwipsPerPixel);
    m.Set(o, "xMax", r.right / kTwipsPerPixel);
    m.Set(o, "yMin", r.top / kTwipsPerPixel);
    m.Set(o, "yMax", r.bottom / kTwipsPerPixel);
    return o;
}

// Only files the request and returns undefined at once; the script goes on before anything has
// been loaded. The clip is both the one that asks and the target.
Value LoadInto(Machine& m, ClipInstance& clip, const std::string& url, avm1::LoadRequest::Kind kind)
{
    avm1::RequestClipLoad(m, &clip, url, clip.ScriptObject(m), kind, nullptr);
    return Value();
}

void InstallTimelineMethods(Machine& m, Object* proto)
{
    Method(m, proto, "play", [](Machine&, ClipInstance& c, Args&) -> Value { c.Play(true); return Value(); });
    Method(m, proto, "stop", [](Machine&, ClipInstance& c, Args&) -> Value { c.Play(false); return Value(); });
    Method(m, proto, "gotoAndPlay", [](Machine& m, ClipInstance& c, Args& a) { return Goto(m, c, Arg(a, 0), true); });
    Method(m, proto, "gotoAndStop", [](Machine& m, ClipInstance& c, Args& a) { return Goto(m, c, Arg(a, 0), false); });
    Method(m, proto, "nextFrame", [](Machine&, ClipInstance& c, Args&) -> Value {
        c.GotoFrame(c.CurrentFrame() + 1, false, true);
        return Value();
    });
    Method(m, proto, "prevFrame", [](Machine&, ClipInstance& c, Args&) -> Value {
        c.GotoFrame(c.CurrentFrame() - 1, false, true);
        return Value();
    });
    // Serves both getBytesLoaded and getBytesTotal, so the two are equal and a script that waits
    // for them to match goes on at once. When the file size is not known, a clip with frames
    // reports 1000, which makes loaded / total come out as 1 instead of 0 / 0.
    const auto bytes = [](Machine&, ClipInstance& c, Args&) -> Value {
        return c.Movie().fileBytes > 0 ? c.Movie().fileBytes : c.FrameCount() > 0 ? 1000.0 : 0.0;
    };
    Method(m, proto, "getBytesLoaded", bytes);
    Method(m, proto, "getBytesTotal", bytes);
    Method(m, proto, "getSWFVersion", [](Machine&, ClipInstance& c, Args&) -> Value { return c.Movie().version; });
    // Loads into this clip, served by the player at a later frame.
    Method(m, proto, "loadMovie", [](Machine& m, ClipInstance& c, Args& a) {
        return LoadInto(m, c, m.ToString(Arg(a, 0)), avm1::LoadRequest::Kind::Movie);
    });
    Method(m, proto, "unloadMovie", [](Machine& m, ClipInstance& c, Args&) {
        return LoadInto(m, c, std::string(), avm1::LoadRequest::Kind::Movie);
    });
    Method(m, proto, "getURL", [](Machine& m, ClipInstance& c, Args& a) -> Value {
        const std::string url = m.ToString(Arg(a, 0)), window = a.size() > 1 ? m.ToString(a[1]) : "";
        // A window name that starts with _level means a level of the player, so this becomes a
        // movie load with the name as its target and never reaches the host's GetUrl.
        if (window.rfind("_level", 0) == 0) {
            avm1::RequestClipLoad(m, &c, url, Value(window), avm1::LoadRequest::Kind::Movie, nullptr);
            return Value();
        }
        // The method is compared in lower case, so "POST" and "post" are the same. The timeline's
        // variables are gathered only for get and post; any other word sends none.
        const std::string method = a.size() > 2 ? avm1::AsciiLower(m.ToString(a[2])) : "";
        const std::string name = method == "get" ? "GET" : method == "post" ? "POST" : "";
        m.Host().GetUrl(url, window, name, name.empty() ? avm1::MachineHost::Variables{} : avm1::TimelineVariables(m, &c));
        return Value();
    });
    Method(m, proto, "loadVariables", [](Machine& m, ClipInstance& c, Args& a) {
        return LoadInto(m, c, m.ToString(Arg(a, 0)), avm1::LoadRequest::Kind::Variables);
    });
}

// duplicateMovieClip(name, depth, init object) on a clip. A clip without a parent has nowhere to
// put a copy and gives undefined. The copy is looked up by its name in the parent after Duplicate,
// and the init properties are put on it last.
Value DuplicateClip(Machine& m, ClipInstance& c, Args& a)
{
    const double depth = m.ToNumber(Arg(a, 1));
    if (!std::isfinite(depth) || c.Parent() == nullptr)
        return Value();
    const std::string name = m.ToString(Arg(a, 0));
    ClipInstance* parent = c.Parent();
    c.Duplicate(m, name, avm1::ClampToInt(depth));
    ClipInstance* placed = parent->FindChild(name);
    Initialise(m, placed, Arg(a, 2));
    return placed ? Value(placed->ScriptObject(m)) : Value();
}

// A button, text field or video copied: the copy's object (no init object is taken).
Value DuplicatePlaced(Machine& m, PlacedHost& original, Args& a)
{
    // The original is named to its parent by its depth. A placed object holds its button, text
    // field or video in separate members, so the first one set is taken; the casts give the
    // branches one common type. If none is set, the result is undefined.
    const double depth = m.ToNumber(Arg(a, 1));
    if (!std::isfinite(depth))
        return Value();
    const DisplayObject* copy =
        original.Parent().DuplicatePlaced(original.Depth(), m.ToString(Arg(a, 0)), avm1::ClampToInt(depth));
    PlacedHost* host = copy == nullptr       ? nullptr
                       : copy->button        ? static_cast<PlacedHost*>(copy->button.get())
                       : copy->textField     ? static_cast<PlacedHost*>(copy->textField.get())
                                             : copy->video.get();
    return host ? Value(host->ScriptObject(m)) : Value();
}

void InstallPlacementMethods(Machine& m, Object* proto)
{
    Method(m, proto, "attachMovie", Attach);
    Method(m, proto, "createEmptyMovieClip", CreateEmpty);
    // Registered directly on the machine because the Method helper would answer undefined for
    // buttons, text fields and videos, which can be copied too.
    m.Method(proto, "duplicateMovieClip", [](Machine& m, Value self, Args& a) -> Value {
        Object* o = self.AsObject();
        if (auto* clip = o ? dynamic_cast<ClipInstance*>(o->display) : nullptr)
            return DuplicateClip(m, *clip, a);
        if (auto* placed = o ? dynamic_cast<PlacedHost*>(o->display) : nullptr)
            return DuplicatePlaced(m, *placed, a);
        return Value();
    });
    Method(m, proto, "removeMovieClip", [](Machine&, ClipInstance& c, Args&) -> Value {
        c.Remove();
        return Value();
    });
    // Clips are stored at the script's depth plus kScriptDepthOffset, and this takes the offset
    // off again. A clip stored below the offset therefore shows a negative depth.
    // getInstanceAtDepth and swapDepths add the offset on the way in, so all three must agree.
    Method(m, proto, "getDepth", [](Machine&, ClipInstance& c, Args&) -> Value {
        return static_cast<double>(c.Depth()) - kScriptDepthOffset;
    });
    Method(m, proto, "getNextHighestDepth", [](Machine&, ClipInstance& c, Args&) -> Value {
        return static_cast<double>(c.NextHighestScriptDepth());
    });
    Method(m, proto, "getInstanceAtDepth", [](Machine& m, ClipInstance& c, Args& a) -> Value {
        // Removed clips waiting for their unload handlers stand below the script depths.
        const double depth = m.ToNumber(Arg(a, 0));
        // Written as a negated range so that NaN, which fails both comparisons, is turned away
        // before the cast to int. With the offset added, the lower bound becomes -1 -
        // (kScriptDepthOffset + kMaxScriptDepth), the mirror image below zero of the highest
        // depth. Fractions are cut off, so 3.7 asks for depth 3.
        if (!(depth >= -1 - 2 * kScriptDepthOffset - kMaxScriptDepth && depth <= kMaxScriptDepth))
            return Value();
        ClipInstance* child = c.ChildAt(static_cast<int>(depth) + kScriptDepthOffset);
        return child ? Value(child->ScriptObject(m)) : Value();
    });
    Method(m, proto, "swapDepths", [](Machine& m, ClipInstance& c, Args& a) -> Value {
        // A removed clip waiting for its unload handlers keeps its depth.
        ClipInstance* parent = c.Parent();
        if (parent == nullptr || c.Depth() < 0)
            return Value();
        // The argument is either a clip or a depth. A clip must be a sibling that has not been
        // removed; if it isn't, nothing happens, and it is not tried as a number.
        if (ClipInstance* other = ClipOf(Arg(a, 0))) {
            if (other->Parent() == parent && other->Depth() >= 0)
                parent->SwapChildren(c.Depth(), other->Depth());
            return Value();
        }
        const double depth = m.ToNumber(Arg(a, 0));
        // The check comes before the cast, so only depths open to scripts are converted and
        // shifted.
        if (IsScriptDepth(depth))
            parent->SwapChildren(c.Depth(), static_cast<int>(depth) + kScriptDepthOffset);
        return Value();
    });
}

void InstallGeometryMethods(Machine& m, Object* proto)
{
    Method(m, proto, "getBounds", [](Machine& m, ClipInstance& c, Args& a) -> Value {
        TwipsRect r = OwnBounds(c);
        ClipInstance* space = ClipOf(Arg(a, 0));
        // Asked for its own space, the clip's bounds need no matrix. Otherwise they go to the
        // stage first, and they stay in stage coordinates when the argument is no clip or its
        // matrix has no inverse, as with a scale of zero.
        if (space != &c) {
            r = TransformRect(r, c.StageMatrix());
            // Into the other clip's space through the inverse of its stage matrix.
            if (const std::optional<SWFMatrix> inverse = space ? InverseMatrix(space->StageMatrix()) : std::nullopt)
                r = TransformRect(r, *inverse);
        }
        return BoundsObject(m, r);
    });
    // This and globalToLocal change the script's point object in place and return undefined.
    Method(m, proto, "localToGlobal", [](Machine& m, ClipInstance& c, Args& a) -> Value {
        MapPoint(m, Arg(a, 0), c.StageMatrix());
        return Value();
    });
    Method(m, proto, "globalToLocal", [](Machine& m, ClipInstance& c, Args& a) -> Value {
        // Without an inverse the point is left as it was.
        if (const std::optional<SWFMatrix> inverse = InverseMatrix(c.StageMatrix()))
            MapPoint(m, Arg(a, 0), *inverse);
        return Value();
    });
    Method(m, proto, "hitTest", [](Machine& m, ClipInstance& c, Args& a) -> Value {
        const TwipsRect mine = TransformRect(OwnBounds(c), c.StageMatrix());
        // Between two clips only the upright boxes on the stage are compared, and boxes that
        // merely share an edge count as touching.
        if (ClipInstance* other = ClipOf(Arg(a, 0))) {
            const TwipsRect theirs = TransformRect(OwnBounds(*other), other->StageMatrix());
            return mine.left <= theirs.right && theirs.left <= mine.right && mine.top <= theirs.bottom &&
                   theirs.top <= mine.bottom;
        }
        const double x = m.ToNumber(Arg(a, 0)) * kTwipsPerPixel;
        const double y = m.ToNumber(Arg(a, 1)) * kTwipsPerPixel;
        // With the shape flag, the point must lie in what the clip's shapes fill.
        if (m.ToBoolean(Arg(a, 2)) && c.Budget().scripts)
            return std::isfinite(x) && std::isfinite(y) && c.Budget().scripts->Covers(c, x, y);
        return x >= mine.left && x <= mine.right && y >= mine.top && y <= mine.bottom;
    });
}

// The drawing API: coordinates in the clip's pixels, colours as 0xRRGGBB with alpha 0..100.

constexpr double kMaxDrawnTwips = 1e8;
constexpr size_t kMaxGradientEntries = 15;

// Reads the arguments i and i + 1 as x and y. The limit of 1e8 twips lies well inside an int32_t,
// so the cast can't overflow, and NaN or infinity becomes 0. Parts of a twip are cut off toward
// zero: 1.99 pixels are 39.8 twips and give 39.
TwipsPoint PointArg(Machine& m, const Args& args, size_t i)
{
    const auto twips = [&](size_t k) {
        const double n = m.ToNumber(Arg(args, k)) * kTwipsPerPixel;
        return static_cast<int32_t>(std::isfinite(n) ? std::clamp(n, -kMaxDrawnTwips, kMaxDrawnTwips) : 0.0);
    };
    return {twips(i), twips(i + 1)};
}

// A missing alpha means opaque, and so does one that is not finite. Others are held to 0..100 and
// rounded: 50 gives 127.5 + 0.5 = 128, and 33 gives 84.15 + 0.5, cut to 84.
uint8_t AlphaArg(Machine& m, const Value& alpha)
{
    const double n = alpha.IsUndefined() ? 100 : m.ToNumber(alpha);
    return static_cast<uint8_t>(std::isfinite(n) ? std::clamp(n, 0.0, 100.0) * 255 / 100 + 0.5 : 255);
}

// Bits above the lower 24 of the colour are dropped by the casts. GradientFill also uses this to
// read the colour and alpha of each of its stops.
SWFMovieData::SWFFillStyle SolidFill(Machine& m, const Value& rgb, const Value& alpha)
{
    const auto color = static_cast<uint32_t>(m.ToInt(rgb));
    SWFMovieData::SWFFillStyle fill;
    fill.red = static_cast<uint8_t>(color >> 16);
    fill.green = static_cast<uint8_t>(color >> 8);
    fill.blue = static_cast<uint8_t>(color);
    fill.alpha = AlphaArg(m, alpha);
    return fill;
}

// The gradient square (32768 twips a side about the origin) onto a box or through a matrix
// object ({a, b, c, d, tx, ty}, or the older {a, b, d, e, g, h}).
SWFMatrix GradientMatrix(Machine& m, const Value& value)
{
    SWFMatrix matrix;
    Object* o = value.AsObject();
    if (o == nullptr)
        return matrix;
    const auto number = [&](const char* name) {
        const double n = m.ToNumber(m.Get(o, name));
        return std::isfinite(n) ? std::clamp(n, -kMaxDrawnTwips, kMaxDrawnTwips) : 0.0;
    };
    if (m.ToString(m.Get(o, "matrixType")) == "box") {
        // The gradient square is 32768 / 20 = 1638.4 pixels wide, so a box 819.2 pixels wide needs
        // a scale of 0.5.
        const double w = number("w") / 1638.4, h = number("h") / 1638.4, r = number("r");
        matrix.scaleX = static_cast<float>(std::cos(r) * w);
        matrix.rotateSkew0 = static_cast<float>(std::sin(r) * w);
        matrix.rotateSkew1 = static_cast<float>(-std::sin(r) * h);
        matrix.scaleY = static_cast<float>(std::cos(r) * h);
        // The square lies about the origin, so it is moved to the middle of the box and not to its
        // corner: x = 10 and w = 100 give (10 + 50) * 20 = 1200 twips.
        matrix.translateX = static_cast<float>((number("x") + number("w") / 2) * kTwipsPerPixel);
        matrix.translateY = static_cast<float>((number("y") + number("h") / 2) * kTwipsPerPixel);
        return matrix;
    }
    // The two forms share names with different meanings: d is the fourth matrix value in the newer
    // one but the third in the older, where e is the fourth. The presence of tx decides which is
    // read.
    const bool older = !m.HasProperty(o, "tx");
    matrix.scaleX = static_cast<float>(number("a"));
    matrix.rotateSkew0 = static_cast<float>(number("b"));
    matrix.rotateSkew1 = static_cast<float>(number(older ? "d" : "c"));
    matrix.scaleY = static_cast<float>(number(older ? "e" : "d"));
    matrix.translateX = static_cast<float>(number(older ? "g" : "tx") * kTwipsPerPixel);
    matrix.translateY = static_cast<float>(number(older ? "h" : "ty") * kTwipsPerPixel);
    return matrix;
}

// beginGradientFill(type, colors, alphas, ratios, matrix); nullopt when the arguments
// make no gradient.
std::optional<SWFMovieData::SWFFillStyle> GradientFill(Machine& m, const Args& args)
{
    const std::string type = m.ToString(Arg(args, 0));
    Object* colors = Arg(args, 1).AsObject();
    Object* alphas = Arg(args, 2).AsObject();
    Object* ratios = Arg(args, 3).AsObject();
    if ((type != "linear" && type != "radial") || !colors || !alphas || !ratios)
        return std::nullopt;
    SWFMovieData::SWFFillStyle fill;
    fill.type = type == "linear" ? 0x10 : 0x12;
    fill.matrix = GradientMatrix(m, Arg(args, 4));
    // A negative length counts as 0; otherwise the conversion to size_t would turn it into a huge
    // count.
    const auto count = [&](Object* o) { return static_cast<size_t>(std::max(0, m.ToInt(m.Get(o, "length")))); };
    // Stops need a value from all three arrays, so the shortest sets the count: 3 colours, 3
    // alphas and 2 ratios give 2 stops. Entries past the fifteenth are ignored.
    const size_t n = std::min({count(colors), count(alphas), count(ratios), kMaxGradientEntries});
    for (size_t i = 0; i < n; ++i) {
        const std::string index = std::to_string(i);
        const SWFMovieData::SWFFillStyle stop = SolidFill(m, m.Get(colors, index), m.Get(alphas, index));
        const double ratio = m.ToNumber(m.Get(ratios, index));
        const auto r = static_cast<uint8_t>(std::isfinite(ratio) ? std::clamp(ratio, 0.0, 255.0) : 0);
        fill.gradient.entries.push_back({r, stop.red, stop.green, stop.blue, stop.alpha});
    }
    if (fill.gradient.entries.empty())
        return std::nullopt;
    return fill;
}

void InstallDrawingMethods(Machine& m, Object* proto)
{
    Method(m, proto, "clear", [](Machine&, ClipInstance& c, Args&) -> Value {
        c.Drawing().Clear();
        return Value();
    });
    Method(m, proto, "lineStyle", [](Machine& m, ClipInstance& c, Args& a) -> Value {
        const double thickness = m.ToNumber(Arg(a, 0));
        if (!std::isfinite(thickness)) {
            c.Drawing().SetLineStyle(std::nullopt);   // no lines from here
            return Value();
        }
        LineStyle line;
        // A thickness of 0 is still a line style, of width 0; only one that is not finite turns
        // lines off.
        line.width = std::clamp(thickness, 0.0, 255.0) * kTwipsPerPixel;
        line.fill = SolidFill(m, Arg(a, 1), Arg(a, 2));
        c.Drawing().SetLineStyle(line);
        return Value();
    });
    Method(m, proto, "beginFill", [](Machine& m, ClipInstance& c, Args& a) -> Value {
        // Called without a colour, this ends the current fill instead of starting a black one.
        if (Arg(a, 0).IsUndefined())
            c.Drawing().EndFill();
        else
            c.Drawing().BeginFill(SolidFill(m, Arg(a, 0), Arg(a, 1)));
        return Value();
    });
    Method(m, proto, "beginGradientFill", [](Machine& m, ClipInstance& c, Args& a) -> Value {
        // Arguments that make no gradient end the fill, so what is drawn next does not go on with
        // the earlier one.
        if (const std::optional<SWFMovieData::SWFFillStyle> fill = GradientFill(m, a))
            c.Drawing().BeginFill(*fill);
        else
            c.Drawing().EndFill();
        return Value();
    });
    Method(m, proto, "endFill", [](Machine&, ClipInstance& c, Args&) -> Value {
        c.Drawing().EndFill();
        return Value();
    });
    Method(m, proto, "moveTo", [](Machine& m, ClipInstance& c, Args& a) -> Value {
        c.Drawing().MoveTo(PointArg(m, a, 0));
        return Value();
    });
    Method(m, proto, "lineTo", [](Machine& m, ClipInstance& c, Args& a) -> Value {
        c.Drawing().LineTo(PointArg(m, a, 0));
        return Value();
    });
    Method(m, proto, "curveTo", [](Machine& m, ClipInstance& c, Args& a) -> Value {
        // The control point comes first, from arguments 0 and 1, and then the end point, from 2
        // and 3.
        c.Drawing().CurveTo(PointArg(m, a, 0), PointArg(m, a, 2));
        return Value();
    });
    Method(m, proto, "setMask", [](Machine&, ClipInstance& c, Args& a) -> Value {
        // Anything that is not a clip, null included, reaches SetMask as a null pointer.
        c.SetMask(ClipOf(Arg(a, 0)));
        return Value();
    });
}


// startDrag(lockCenter, left, top, right, bottom): the bounds in the parent's pixels.
Value StartDrag(Machine& m, ClipInstance& clip, Args& args)
{
    std::optional<TwipsRect> bounds;
    // The bounds need all four edges, and each must be finite; otherwise the whole rectangle is
    // dropped and the drag goes on without limits. The edges start at argument 1, after the lock
    // flag.
    if (args.size() >= 5) {
        double edges[4];
        for (size_t i = 0; i < 4; ++i)
            edges[i] = m.ToNumber(args[i + 1]) * kTwipsPerPixel;
        if (std::all_of(std::begin(edges), std::end(edges), [](double e) { return std::isfinite(e); }))
            bounds = TwipsRect{edges[0], edges[1], edges[2], edges[3]};
    }
    RunnerOf(m).StartDrag(clip, m.ToBoolean(Arg(args, 0)), bounds);
    return Value();
}

void InstallDragMethods(Machine& m, Object* proto)
{
    Method(m, proto, "startDrag", StartDrag);
    Method(m, proto, "stopDrag", [](Machine& m, ClipInstance&, Args&) -> Value {
        // The runner is not told which clip asked, so calling this on a clip other than the
        // dragged one has the same effect.
        RunnerOf(m).StopDrag();
        return Value();
    });
}

}  // namespace

// Builds the prototype clips take their methods from and publishes it as MovieClip.
// m.objectPrototype and m.global are used here, so both must be set up before the call.
void InstallMovieClipClass(Machine& m)
{
    Object* proto = m.NewObject(m.objectPrototype);
    m.movieClipPrototype = proto;
    // The constructor does nothing: calling it places no clip, which is the work of attachMovie,
    // createEmptyMovieClip and duplicateMovieClip. It exists to carry the prototype, so scripts
    // can reach and extend it.
    Object* constructor = m.NewFunction([](Machine&, Value, Args&) -> Value { return Value(); }, proto);
    m.SetHidden(m.global, "MovieClip", constructor);
    InstallTimelineMethods(m, proto);
    InstallPlacementMethods(m, proto);
    InstallGeometryMethods(m, proto);
    InstallDragMethods(m, proto);
    InstallDrawingMethods(m, proto);
}

}  // namespace rwplayer
