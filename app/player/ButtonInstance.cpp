// Buttons placed by the timeline as scripts see them: Button objects with their placement's
// properties and the settings scripts give them.
#include "ButtonInstance.h"

#include <strings.h>

#include <string_view>

#include "CharacterCache.h"
#include "ClipInstance.h"
#include "DisplayBounds.h"
#include "StageView.h"
#include "avm1/Machine.h"
#include "swf/codecs/ButtonCodec.h"

namespace rwplayer {

namespace {

using avm1::Machine;
using avm1::Object;
using avm1::Value;
using avm1::Args;

}  // namespace

// The kind is checked before anything is built, so an id the movie does not know and an id of
// another kind both give null.
std::unique_ptr<ButtonInstance> ButtonInstance::ForCharacter(ClipInstance& parent, int depth, uint16_t characterId)
{
    const CharacterDef* def = parent.Movie().Find(characterId);
    if (def == nullptr || def->kind != CharacterKind::Button)
        return nullptr;
    return std::make_unique<ButtonInstance>(parent, depth);
}

Object* ButtonInstance::MakeScriptObject(Machine& machine)
{
    // The prototype is the one InstallButtonClass stores in the machine, so that has to run first
    // for the object to inherit the class's settings and getDepth.
    Object* o = machine.NewObject(machine.buttonPrototype);
    o->className = "Button";
    return o;
}

avm1::DisplayHost* ButtonInstance::ChildNamed(const std::string& name, bool caseSensitive)
{
    DisplayObject* placement = Placement();
    if (placement == nullptr || !placement->buttonSprites)
        return nullptr;
    // A record counts when it has a clip and its state bits overlap the state the button is in
    // now. A sprite of another state is therefore not found, and of two with the same name the
    // first in record order wins.
    for (ButtonSprites::Record& record : placement->buttonSprites->records) {
        if (!record.clip || !(record.states & placement->buttonSprites->state))
            continue;
        const std::string clipName = record.clip->Name();
        if (caseSensitive ? clipName == name : strcasecmp(clipName.c_str(), name.c_str()) == 0)
            return record.clip.get();
    }
    return nullptr;
}

std::vector<std::string> ButtonInstance::ChildNames()
{
    std::vector<std::string> names;
    DisplayObject* placement = Placement();
    // Uses the same filter as ChildNamed, so a name listed here can be looked up there while the
    // state stays the same.
    if (placement && placement->buttonSprites)
        for (ButtonSprites::Record& record : placement->buttonSprites->records)
            if (record.clip && (record.states & placement->buttonSprites->state))
                names.push_back(record.clip->Name());
    return names;
}

namespace {

// A record's character bounds: a sprite's as it shows now, other characters' from their tags.
std::optional<TwipsRect> PartBounds(const DisplayObject& placement, const ButtonPart& part, const CharacterDef& def)
{
    // Bounds from the tag do not change, whereas a sprite's depend on its current contents and
    // need its live clip.
    if (def.kind != CharacterKind::Sprite) {
        const SWFRect& b = def.bounds;
        return TwipsRect{double(b.xMin), double(b.yMin), double(b.xMax), double(b.yMax)};
    }
    // The clip is matched by character id, whatever state its record belongs to. Without a clip
    // there is nothing to measure and the caller leaves the part out.
    if (placement.buttonSprites)
        for (const ButtonSprites::Record& record : placement.buttonSprites->records)
            if (record.clip && record.characterId == part.characterId)
                return DisplayBounds(*record.clip, record.clip->Movie());
    return std::nullopt;
}

}  // namespace

// The size of what its up state shows: its records' characters through their matrices.
double ButtonInstance::Extent(bool width)
{
    // The definition is parsed again on each call, and a button without a placement or a body
    // measures 0.
    const DisplayObject* placement = Placement();
    const MovieDefinition& movie = Parent().Movie();
    const CharacterDef* def = placement ? movie.Find(placement->characterId) : nullptr;
    if (def == nullptr || !def->body)
        return 0;
    std::optional<TwipsRect> all;
    for (const ButtonPart& part : ReadButton(def->tagCode, def->body->data(), def->body->size()).parts) {
        const CharacterDef* partDef = movie.Find(part.characterId);
        // Parts outside the up state, unknown characters and nested buttons do not add to the
        // size.
        if (partDef == nullptr || !(part.states & kButtonStateUp) || partDef->kind == CharacterKind::Button)
            continue;
        const std::optional<TwipsRect> own = PartBounds(*placement, part, *partDef);
        if (!own)
            continue;
        // The part's matrix is applied before the union, so the boxes are joined in the button's
        // own coordinates. The matrix of the placement is not applied here.
        const TwipsRect r = TransformRect(*own, part.matrix);
        if (!all)
            all = r;
        // Joining 0..100 with 60..180 gives 0..180, a width of 180 twips; the result is turned
        // into pixels at the end.
        all = TwipsRect{std::min(all->left, r.left), std::min(all->top, r.top), std::max(all->right, r.right),
                        std::max(all->bottom, r.bottom)};
    }
    return all ? (width ? all->Width() : all->Height()) / kTwipsPerPixel : 0;
}

void InstallButtonClass(Machine& m)
{
    // The prototype is stored in the machine before the constructor and settings are made, since
    // MakeScriptObject reads it from there. The movie clip prototype may be null, which is why the
    // loops below test their target.
    Object* proto = m.NewObject(m.objectPrototype);
    m.buttonPrototype = proto;
    // The constructor does nothing when called: buttons get their objects through
    // MakeScriptObject.
    Object* button = m.NewFunction([](Machine&, Value, Args&) -> Value { return Value(); }, proto);
    m.SetHidden(m.global, "Button", button);
    // Settings of buttons and clips scripts read and give; the player's pointer does not use them.
    const std::pair<const char*, Value> settings[] = {
        {"enabled", true}, {"useHandCursor", true}, {"trackAsMenu", false}};
    // A button's enabled is listed by for-in (a clip's is not).
    for (Object* on : {proto, m.movieClipPrototype})
        for (const auto& [name, value] : settings)
            if (on == proto && std::string_view(name) == "enabled")
                m.Set(on, name, value);
            else if (on)
                m.SetHidden(on, name, value);
    // The display settings of version 8, which the player keeps at what they start as.
    if (m.Version() >= 8)
        for (Object* on : {proto, m.movieClipPrototype})
            for (const auto& [name, value] : {std::pair<const char*, Value>{"blendMode", "normal"}, {"cacheAsBitmap", false}})
                if (on)
                    m.SetHidden(on, name, value);
    if (m.Version() >= 7 && m.movieClipPrototype)
        m.SetHidden(m.movieClipPrototype, "_lockroot", false);
    // Scripts count depths from a different origin than the timeline, hence the offset. Called on
    // something that is not a placed button, it gives undefined.
    m.Method(proto, "getDepth", [](Machine&, Value self, Args&) -> Value {
        Object* o = self.AsObject();
        auto* host = o ? dynamic_cast<ButtonInstance*>(o->display) : nullptr;
        return host ? Value(static_cast<double>(host->Depth()) - kScriptDepthOffset) : Value();
    });
}

}  // namespace rwplayer
