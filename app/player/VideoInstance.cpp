/*
 * Gives scripts an object for a video on the timeline: ForCharacter makes it for video characters
 * only, and Extent reads its size from the character's definition whenever asked.
 */
#include "VideoInstance.h"

#include "ClipInstance.h"
#include "StageView.h"
#include "avm1/Machine.h"

namespace rwplayer {

std::unique_ptr<VideoInstance> VideoInstance::ForCharacter(ClipInstance& parent, int depth, uint16_t characterId)
{
    const CharacterDef* def = parent.Movie().Find(characterId);
    if (def == nullptr || def->kind != CharacterKind::Video)
        return nullptr;
    return std::make_unique<VideoInstance>(parent, depth);
}

avm1::Object* VideoInstance::MakeScriptObject(avm1::Machine& machine)
{
    avm1::Object* o = machine.NewObject(machine.objectPrototype);
    o->className = "Video";
    return o;
}

// The placement is looked up anew each time; without one the size is 0. Widening to double before
// subtracting avoids integer overflow.
double VideoInstance::Extent(bool width)
{
    const DisplayObject* placement = Placement();
    const CharacterDef* def = placement ? Parent().Movie().Find(placement->characterId) : nullptr;
    if (def == nullptr)
        return 0;
    const SWFRect& b = def->bounds;
    return (width ? double(b.xMax) - b.xMin : double(b.yMax) - b.yMin) / kTwipsPerPixel;
}

}  // namespace rwplayer
