// The Color and Sound classes. Both act on a clip named when they are made (a clip or a
// path, found again at each call from where the calling code runs; no clip: the root). Color reads and writes the clip's
// colour transform; Sound keeps a volume and a stereo transform per clip for scripts to read
// back (the sounds are heard at their own level), and times and plays through the player's
// mixer a sound it attached or loaded.
#include <cmath>

#include "ClipInstance.h"
#include "ScriptRunner.h"
#include "ScriptSound.h"
#include "SoundDecoding.h"
#include "avm1/Machine.h"

namespace rwplayer {

namespace {

using avm1::Machine;
using avm1::Object;
using avm1::Value;
using avm1::Arg;
using avm1::Args;

// Where Color and Sound objects keep the target they were made for: Color as its own
// "target" property.
constexpr const char* kColorTarget = "target";
constexpr const char* kSoundTarget = "__target";

// The clip a Color or Sound object was made for, found again now (a clip, or a path from the
// timeline of the code that calls: an object other than a clip is read as its text at each
// call); null when it is gone.
ClipInstance* TargetClip(Machine& m, const Value& self, const char* property = kSoundTarget)
{
    Object* o = self.AsObject();
    if (o == nullptr)
        return nullptr;
    const Value target = m.Get(o, property);
    avm1::DisplayHost* root = m.Host().Level(0);
    avm1::DisplayHost* from = m.CurrentTarget() ? m.CurrentTarget() : root;
    Object* object = target.AsObject();
    avm1::DisplayHost* host = target.IsUndefined()           ? root
                              : object && !object->display ? m.ResolveTarget(from, m.ToString(target))
                                                           : m.TargetOf(from, target);
    return dynamic_cast<ClipInstance*>(host);
}

// A constructor that keeps its first argument as the target, in the property given.
Object* TargetedClass(Machine& m, const char* name, const char* property)
{
    Object* proto = m.NewObject();
    Object* constructor = m.NewFunction(
        [property](Machine& m, Value self, Args& args) -> Value {
            if (Object* o = self.AsObject(); o && o != m.global)
                m.SetHidden(o, property, Arg(args, 0));
            return Value();
        },
        proto);
    m.SetHidden(m.global, name, constructor);
    return proto;
}

SWFColorTransform* TransformOf(Machine& m, const Value& self)
{
    ClipInstance* clip = TargetClip(m, self, kColorTarget);
    DisplayObject* placement = clip ? clip->Placement() : nullptr;
    return placement ? &placement->colorTransform : nullptr;
}

// Colour offsets stay within what a transform can hold.
float Offset(Machine& m, const Value& v) { return static_cast<float>(std::clamp(m.ToInt(v), -65536, 65535)); }

// A transform's parts as Color.getTransform names them: percentages and offsets.
struct ColorPart {
    const char* percent;
    const char* offset;
    float SWFColorTransform::*mult;
    float SWFColorTransform::*add;
};
constexpr ColorPart kColorParts[] = {
    {"ra", "rb", &SWFColorTransform::redMult, &SWFColorTransform::redAdd},
    {"ga", "gb", &SWFColorTransform::greenMult, &SWFColorTransform::greenAdd},
    {"ba", "bb", &SWFColorTransform::blueMult, &SWFColorTransform::blueAdd},
    {"aa", "ab", &SWFColorTransform::alphaMult, &SWFColorTransform::alphaAdd},
};

void InstallColor(Machine& m)
{
    Object* proto = TargetedClass(m, "Color", kColorTarget);
    m.Method(proto, "setRGB", [](Machine& m, Value self, Args& args) -> Value {
        if (SWFColorTransform* t = TransformOf(m, self)) {
            const uint32_t rgb = static_cast<uint32_t>(m.ToInt(Arg(args, 0)));
            t->redMult = t->greenMult = t->blueMult = 0;
            t->redAdd = static_cast<float>(rgb >> 16 & 0xFF);
            t->greenAdd = static_cast<float>(rgb >> 8 & 0xFF);
            t->blueAdd = static_cast<float>(rgb & 0xFF);
        }
        return Value();
    });
    m.Method(proto, "getRGB", [](Machine& m, Value self, Args&) -> Value {
        const SWFColorTransform* t = TransformOf(m, self);
        if (t == nullptr)
            return Value();
        const auto part = [](float add) { return static_cast<int>(add) & 0xFF; };
        return static_cast<double>(part(t->redAdd) << 16 | part(t->greenAdd) << 8 | part(t->blueAdd));
    });
    m.Method(proto, "getTransform", [](Machine& m, Value self, Args&) -> Value {
        const SWFColorTransform* t = TransformOf(m, self);
        if (t == nullptr)
            return Value();
        Object* o = m.NewObject();
        for (const ColorPart& part : kColorParts) {
            m.Set(o, part.percent, static_cast<double>(t->*part.mult) * 100);
            m.Set(o, part.offset, static_cast<double>(t->*part.add));
        }
        return o;
    });
    m.Method(proto, "setTransform", [](Machine& m, Value self, Args& args) -> Value {
        SWFColorTransform* t = TransformOf(m, self);
        Object* from = Arg(args, 0).AsObject();
        if (t == nullptr || from == nullptr)
            return Value();
        for (const ColorPart& part : kColorParts) {
            if (m.HasProperty(from, part.percent)) {
                t->*part.mult = avm1::ColorFactor(m.ToNumber(m.Get(from, part.percent)));
            }
            if (m.HasProperty(from, part.offset))
                t->*part.add = Offset(m, m.Get(from, part.offset));
        }
        return Value();
    });
}

// The volume and stereo transform scripts gave a clip's sounds, kept on its object.
Object* SoundState(Machine& m, ClipInstance& clip)
{
    Object* o = clip.ScriptObject(m);
    if (Object* state = m.Get(o, "__soundTransform").AsObject())
        return state;
    Object* state = m.NewObject();
    const std::pair<const char*, int> initial[] = {{"volume", 100}, {"ll", 100}, {"lr", 0}, {"rr", 100}, {"rl", 0}};
    for (const auto& [name, value] : initial)
        m.Set(state, name, value);
    m.SetHidden(o, "__soundTransform", state);
    return state;
}

using SoundMethod = Value (*)(Machine&, Object* state, Args&);

// A method on the sound state of the Sound object's clip; undefined when the clip is gone or
// the object was not made by the Sound constructor.
void SoundStateMethod(Machine& m, Object* proto, const char* name, SoundMethod method)
{
    m.Method(proto, name, [method](Machine& m, Value self, Args& args) -> Value {
        Object* o = self.AsObject();
        ClipInstance* clip = o && m.FindOwn(o, kSoundTarget) ? TargetClip(m, self) : nullptr;
        return clip ? method(m, SoundState(m, *clip), args) : Value();
    });
}

double Percent(Machine& m, const Value& v)
{
    const double n = m.ToNumber(v);
    return std::isfinite(n) ? std::trunc(std::clamp(n, -1e9, 1e9)) : 0;
}

void InstallSoundState(Machine& m, Object* proto)
{
    SoundStateMethod(m, proto, "getVolume", [](Machine& m, Object* state, Args&) -> Value { return m.Get(state, "volume"); });
    SoundStateMethod(m, proto, "setVolume", [](Machine& m, Object* state, Args& args) -> Value {
        m.Set(state, "volume", Percent(m, Arg(args, 0)));
        return Value();
    });
    SoundStateMethod(m, proto, "getPan", [](Machine& m, Object* state, Args&) -> Value {
        const double ll = m.ToNumber(m.Get(state, "ll"));
        return ll != 100 ? 100 - ll : m.ToNumber(m.Get(state, "rr")) - 100;
    });
    SoundStateMethod(m, proto, "setPan", [](Machine& m, Object* state, Args& args) -> Value {
        const double pan = Percent(m, Arg(args, 0));
        m.Set(state, "ll", pan > 0 ? 100 - pan : 100.0);
        m.Set(state, "rr", pan < 0 ? 100 + pan : 100.0);
        m.Set(state, "lr", 0);
        m.Set(state, "rl", 0);
        return Value();
    });
    SoundStateMethod(m, proto, "getTransform", [](Machine& m, Object* state, Args&) -> Value {
        Object* o = m.NewObject();
        for (const char* name : {"ll", "lr", "rr", "rl"})
            m.Set(o, name, m.Get(state, name));
        return o;
    });
    SoundStateMethod(m, proto, "setTransform", [](Machine& m, Object* state, Args& args) -> Value {
        if (Object* from = Arg(args, 0).AsObject())
            for (const char* name : {"ll", "lr", "rr", "rl"})
                if (m.HasProperty(from, name))
                    m.Set(state, name, Percent(m, m.Get(from, name)));
        return Value();
    });
}

// The sound a movie exports under a name (null: none).
const CharacterDef* ExportedSound(const MovieDefinition& movie, const std::string& name)
{
    auto it = movie.exports.find(name);
    const CharacterDef* def = it == movie.exports.end() ? nullptr : movie.Find(it->second);
    return def && def->kind == CharacterKind::Sound && def->body && def->body->size() >= 7 ? def : nullptr;
}

// The length of an exported sound in milliseconds.
double SoundLength(const CharacterDef& def)
{
    const std::vector<uint8_t>& body = *def.body;
    static const int kRates[] = {5512, 11025, 22050, 44100};
    const int rate = kRates[body[2] >> 2 & 3];
    const uint32_t samples = body[3] | body[4] << 8 | body[5] << 16 | static_cast<uint32_t>(body[6]) << 24;
    return std::round(samples * 1000.0 / rate);
}

// Sound(target): the target is kept as a path (a clip by its path when made), so a clip
// renamed or removed is not found and one made again under the path is.
Object* SoundClass(Machine& m)
{
    Object* proto = m.NewObject();
    Object* constructor = m.NewFunction(
        [](Machine& m, Value self, Args& args) -> Value {
            Object* o = self.AsObject();
            if (o == nullptr || o == m.global)
                return Value();
            if (o->className == "Object" && o->nativeData == nullptr) {   // not a clip of a registered class
                o->className = "Sound";
                o->nativeData = std::make_shared<ScriptSound>();
            }
            const Value target = Arg(args, 0);
            avm1::DisplayHost* clip = target.AsObject() ? target.AsObject()->display : nullptr;
            m.SetHidden(o, kSoundTarget, target.IsNullish() ? Value() : clip ? clip->TargetPath() : m.ToString(target));
            return Value();
        },
        proto);
    m.SetHidden(m.global, "Sound", constructor);
    return proto;
}

using SoundFigure = Value (*)(Machine&, ScriptSound&);

// A method reading the sound's figures: undefined until a sound was loaded or attached.
void FigureMethod(Machine& m, Object* proto, const char* name, SoundFigure figure)
{
    m.Method(proto, name, [figure](Machine& m, Value self, Args&) -> Value {
        const std::shared_ptr<ScriptSound> sound = ScriptSoundOf(self.AsObject());
        return sound && sound->known ? figure(m, *sound) : Value();
    });
}

// The loader follows the object's plays from the next frame on, to tell it when they end.
void FollowPlays(Machine& m, Object* o)
{
    avm1::LoadRequest request;
    request.kind = avm1::LoadRequest::Kind::Sound;
    request.listener = o;
    m.Host().Load(request);
}

Value AttachSound(Machine& m, Value self, Args& args)
{
    Object* o = self.AsObject();
    const std::shared_ptr<ScriptSound> sound = ScriptSoundOf(o);
    ClipInstance* clip = TargetClip(m, self);
    if (sound == nullptr || clip == nullptr)
        return Value();
    if (const CharacterDef* def = ExportedSound(clip->Movie(), m.ToString(Arg(args, 0)))) {
        sound->StopAll(m.Host().Timer());
        sound->known = sound->loaded = true;
        sound->durationMs = SoundLength(*def);
        sound->positionMs = 0;
        if (auto* runner = dynamic_cast<ScriptRunner*>(&m.Host()))
            runner->MakeHeard(*sound, runner->HeardSound("character@" + std::to_string(reinterpret_cast<uintptr_t>(def)),
                                                         [def] { return DecodeDefineSound(def->body->data(), def->body->size()); }));
        ExposeSoundProperties(m, o, nullptr);
    }
    return Value();
}

// start([offset seconds, loops]): plays the sound; before a load it waits for it, before
// any it does nothing.
Value StartSound(Machine& m, Value self, Args& args)
{
    const std::shared_ptr<ScriptSound> sound = ScriptSoundOf(self.AsObject());
    if (sound == nullptr)
        return Value();
    const double offset = args.empty() ? 0 : m.ToNumber(args[0]) * 1000;
    const int loops = args.size() < 2 ? 1 : m.ToInt(args[1]);
    const double offsetMs = std::isfinite(offset) ? offset : 0;
    if (sound->loadsWaiting > 0) {
        if (sound->startsWaiting.size() < ScriptSound::kMaxPlays)
            sound->startsWaiting.push_back({0, offsetMs, loops});
    } else if (sound->loaded) {
        sound->Start(m.Host().Timer(), offsetMs, loops);
        FollowPlays(m, self.AsObject());
    }
    return Value();
}

// loadSound(url, streaming): the file comes on the next frame; a later call replaces it.
Value LoadSound(Machine& m, Value self, Args& args)
{
    Object* o = self.AsObject();
    const std::shared_ptr<ScriptSound> sound = ScriptSoundOf(o);
    if (sound == nullptr || args.empty())
        return Value();
    sound->StopAll(m.Host().Timer());
    sound->startsWaiting.clear();
    sound->streaming = args.size() > 1 && m.ToBoolean(args[1]);
    avm1::LoadRequest request;
    request.kind = avm1::LoadRequest::Kind::Sound;
    request.url = m.ToString(args[0]);
    request.listener = o;
    if (!request.url.empty() && m.Host().Load(request))
        ++sound->loadsWaiting;
    return Value();
}

void InstallSound(Machine& m)
{
    Object* proto = SoundClass(m);
    InstallSoundState(m, proto);
    m.Method(proto, "attachSound", AttachSound);
    m.Method(proto, "start", StartSound);
    m.Method(proto, "stop", [](Machine& m, Value self, Args&) -> Value {
        if (const std::shared_ptr<ScriptSound> sound = ScriptSoundOf(self.AsObject()))
            sound->StopAll(m.Host().Timer());
        return Value();
    });
    if (m.Version() < 6)
        return;   // the rest came with version 6
    FigureMethod(m, proto, "getDuration", [](Machine&, ScriptSound& s) -> Value { return s.durationMs; });
    FigureMethod(m, proto, "getPosition",
                 [](Machine& m, ScriptSound& s) -> Value { return s.PositionNow(m.Host().Timer()); });
    FigureMethod(m, proto, "getBytesLoaded", [](Machine&, ScriptSound& s) -> Value { return s.bytes; });
    FigureMethod(m, proto, "getBytesTotal", [](Machine&, ScriptSound& s) -> Value { return s.bytes; });
    m.Method(proto, "loadSound", LoadSound);
    for (const char* name : {"setPosition", "setDuration"})
        m.Method(proto, name, [](Machine&, Value, Args&) -> Value { return Value(); });
}

}  // namespace

void InstallColorAndSoundClasses(Machine& m)
{
    InstallColor(m);
    InstallSound(m);
}

}  // namespace rwplayer
