// MovieClip.blendMode: the blend mode of a clip's placement, read as its name and written as
// a name or a number; anything else leaves it.
#include <array>
#include <cmath>
#include <string>

#include "ClipInstance.h"
#include "DisplayEffects.h"
#include "ScriptRunner.h"
#include "avm1/Machine.h"

namespace rwplayer {

namespace {

using avm1::Args;
using avm1::Machine;
using avm1::Value;

// By blend mode number, from 1 (normal) on.
constexpr std::array<const char*, 14> kBlendModeNames = {
    "normal", "layer",    "multiply", "screen", "lighten", "darken",  "difference",
    "add",    "subtract", "invert",   "alpha",  "erase",   "overlay", "hardlight"};

ClipInstance* ClipOf(const Value& self)
{
    avm1::Object* o = self.AsObject();
    return o ? dynamic_cast<ClipInstance*>(o->display) : nullptr;
}

DisplayObject* PlacementOf(const Value& self)
{
    ClipInstance* clip = ClipOf(self);
    return clip ? clip->Placement() : nullptr;
}

// The mode a value names: 0 for none. Undefined and null are normal; a number counts in its
// low byte.
uint8_t BlendModeOf(const Value& v)
{
    const auto normal = static_cast<uint8_t>(BlendMode::Normal);
    if (v.IsNullish())
        return normal;
    if (v.IsNumber()) {
        const double n = v.Number();
        if (!std::isfinite(n) || n < 0)
            return 0;
        const auto mode = static_cast<uint8_t>(avm1::ToInt32(n) & 0xFF);
        return mode >= normal && mode <= kBlendModeNames.size() ? mode : 0;
    }
    if (!v.IsString())
        return 0;
    for (size_t i = 0; i < kBlendModeNames.size(); ++i)
        if (v.String() == kBlendModeNames[i])
            return static_cast<uint8_t>(i + 1);
    return 0;
}

}  // namespace

void InstallBlendModeProperty(Machine& m)
{
    if (m.movieClipPrototype == nullptr)
        return;
    avm1::Property& p = m.DefineOwn(m.movieClipPrototype, "blendMode", Value());
    p.flags |= avm1::kDontEnum;
    p.versions = avm1::FromVersionFlag(8);
    p.getter = m.NewFunction([](Machine&, Value self, Args&) -> Value {
        if (ClipOf(self) == nullptr)
            return Value();
        // A level's root has no placement of its own: it draws normally.
        const DisplayObject* placement = PlacementOf(self);
        const size_t mode = placement ? placement->blendMode : 0;
        return mode >= 1 && mode <= kBlendModeNames.size() ? kBlendModeNames[mode - 1] : "normal";
    });
    p.setter = m.NewFunction([](Machine&, Value self, Args& args) -> Value {
        DisplayObject* placement = PlacementOf(self);
        if (placement)
            if (const uint8_t mode = BlendModeOf(avm1::Arg(args, 0)))
                placement->blendMode = mode;
        return Value();
    });
}

}  // namespace rwplayer
