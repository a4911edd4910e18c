// Buttons placed by the timeline as scripts see them: Button objects with their placement's
// properties and the settings scripts give them.
#include "ButtonInstance.h"

#include "ClipInstance.h"
#include "avm1/Machine.h"

namespace rwplayer {

namespace {

using avm1::Machine;
using avm1::Object;
using avm1::Value;
using avm1::Args;

constexpr double kTwipsPerPixel = 20.0;

}  // namespace

std::unique_ptr<ButtonInstance> ButtonInstance::ForCharacter(ClipInstance& parent, int depth, uint16_t characterId)
{
    const CharacterDef* def = parent.Movie().Find(characterId);
    if (def == nullptr || def->kind != CharacterKind::Button)
        return nullptr;
    return std::make_unique<ButtonInstance>(parent, depth);
}

Object* ButtonInstance::MakeScriptObject(Machine& machine)
{
    Object* o = machine.NewObject(machine.buttonPrototype);
    o->className = "Button";
    return o;
}

double ButtonInstance::Extent(bool width)
{
    const DisplayObject* placement = Placement();
    const CharacterDef* def = placement ? Parent().Movie().Find(placement->characterId) : nullptr;
    if (def == nullptr)
        return 0;
    return (width ? def->bounds.xMax - def->bounds.xMin : def->bounds.yMax - def->bounds.yMin) / kTwipsPerPixel;
}

void InstallButtonClass(Machine& m)
{
    Object* proto = m.NewObject(m.objectPrototype);
    m.buttonPrototype = proto;
    Object* button = m.NewFunction([](Machine&, Value, Args&) -> Value { return Value(); }, proto);
    m.SetHidden(m.global, "Button", button);
    // Settings of buttons and clips scripts read and give; the player's pointer does not use them.
    const std::pair<const char*, Value> settings[] = {
        {"enabled", true}, {"useHandCursor", true}, {"trackAsMenu", false}};
    for (Object* on : {proto, m.movieClipPrototype})
        for (const auto& [name, value] : settings)
            if (on)
                m.SetHidden(on, name, value);
    // The display settings of version 8, which the player keeps at what they start as.
    if (m.Version() >= 8)
        for (Object* on : {proto, m.movieClipPrototype})
            for (const auto& [name, value] : {std::pair<const char*, Value>{"blendMode", "normal"}, {"cacheAsBitmap", false}})
                if (on)
                    m.SetHidden(on, name, value);
    if (m.Version() >= 7 && m.movieClipPrototype)
        m.SetHidden(m.movieClipPrototype, "_lockroot", false);
    m.Method(proto, "getDepth", [](Machine&, Value self, Args&) -> Value {
        Object* o = self.AsObject();
        auto* host = o ? dynamic_cast<ButtonInstance*>(o->display) : nullptr;
        return host ? Value(static_cast<double>(host->Depth()) - kScriptDepthOffset) : Value();
    });
}

}  // namespace rwplayer
